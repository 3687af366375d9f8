#pragma once

#include "v/gui/editor/v_SyntaxHighlighting.h"

#include <string>
#include <unordered_set>

// Greys the lines and the token of the dialogs' own texts. Text areas obey colour markup only from a
// highlighter, so these texts are shown plain and coloured here.
class ZTMarkedTextHighlighter : public v::SyntaxHighlighting {
public:
    // Marked lines are greyed whole; elsewhere every occurrence of token is greyed (none when empty).
    ZTMarkedTextHighlighter(std::unordered_set<std::string> markedLines, std::string token);

    void Highlight(std::string& text) const override;
    void SetMarkedLines(std::unordered_set<std::string> lines) { mMarkedLines = std::move(lines); }

    static const std::string kGrey;
    static const std::string kReset;

private:
    std::unordered_set<std::string> mMarkedLines;
    std::string mToken;
};
