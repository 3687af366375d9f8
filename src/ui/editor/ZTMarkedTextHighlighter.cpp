/*
 * Puts grey colour markup round marked lines or the token in a text passed by reference.
 */
#include "ui/editor/ZTMarkedTextHighlighter.h"

#include <Poco/String.h>

const std::string ZTMarkedTextHighlighter::kGrey = "\x1b" "cffffff77" "\x1b";
const std::string ZTMarkedTextHighlighter::kReset = "\x1b" "c" "\x1b";

ZTMarkedTextHighlighter::ZTMarkedTextHighlighter(std::unordered_set<std::string> markedLines, std::string token)
    : v::SyntaxHighlighting("text", ""), mMarkedLines(std::move(markedLines)), mToken(std::move(token))
{
}

void ZTMarkedTextHighlighter::Highlight(std::string& text) const
{
    if (text.empty())
        return;
    // Returning after a whole-line match keeps a token inside the line from adding its own reset
    // and ending the grey early.
    if (mMarkedLines.count(text)) {
        text = kGrey + text + kReset;
        return;
    }
    if (!mToken.empty())
        Poco::replaceInPlace(text, mToken, kGrey + mToken + kReset);
}
