/*
 * Helpers that count code points in UTF-8 text and find words with regular expressions. The
 * counting, decoding and matching functions do not check their input, so text has to pass through
 * RepairedUTF8 first. Columns count code points, whereas FindMatch takes and returns byte offsets;
 * ByteIndex turns a column into a byte offset, and CountCodePoints of the text before a byte
 * offset gives the column back.
 */
#include "v/gui/editor/v_GUITextAreaText.h"

#include "v/core/logging/v_Log.h"
#include "v/core/text/v_Text.h"

#include <Poco/Exception.h>
#include <Poco/Unicode.h>

namespace v::textarea {

namespace {

bool IsContinuation(char c)
{
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// The no-check option makes PCRE skip its own UTF-8 validation, so a subject with broken sequences
// must not reach these patterns.
constexpr int kPatternOptions = Poco::RegularExpression::RE_UTF8 | Poco::RegularExpression::RE_NO_UTF8_CHECK;

} // namespace

std::string RepairedUTF8(const std::string& text, const char* operation)
{
    if (UTF8IsValid(text))
        return text;
    GetLogger("v").warning(std::string("GUITextArea::") + operation + ": invalid UTF-8 replaced by U+FFFD");
    return ReplaceInvalidUTF8(text);
}

size_t ByteIndex(std::string_view text, uint64_t column)
{
    // Each step passes one lead byte and its continuation bytes: in "aéb" (61 C3 A9 62) column 2
    // gives byte 3.
    size_t i = 0;
    for (; i < text.size() && column > 0; --column)
        for (++i; i < text.size() && IsContinuation(text[i]); ++i) {
        }
    return i;
}

uint64_t CountCodePoints(std::string_view text)
{
    uint64_t count = 0;
    for (char c : text)
        count += IsContinuation(c) ? 0 : 1;
    return count;
}

uint32_t FirstCodePoint(std::string_view text)
{
    if (text.empty())
        return 0;
    const auto lead = static_cast<unsigned char>(text[0]);
    int extra = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
    // Keeps the payload bits of the lead byte; the loop adds six bits per continuation byte, so E2
    // 82 AC gives 0x20AC.
    uint32_t cp = extra == 3 ? lead & 0x07 : extra == 2 ? lead & 0x0F : extra == 1 ? lead & 0x1F : lead;
    for (size_t i = 1; i <= static_cast<size_t>(extra) && i < text.size(); ++i)
        cp = (cp << 6) | (static_cast<unsigned char>(text[i]) & 0x3F);
    return cp;
}

bool IsSeparator(uint32_t codePoint)
{
    return Poco::Unicode::isSpace(static_cast<int>(codePoint));
}

uint64_t LeadingSpaces(std::string_view text)
{
    const size_t end = text.find_first_not_of(' ');
    return end == std::string_view::npos ? text.size() : end;
}

uint64_t TrailingSpaces(std::string_view text)
{
    const size_t last = text.find_last_not_of(' ');
    return last == std::string_view::npos ? text.size() : text.size() - last - 1;
}

const Poco::RegularExpression& WordPattern()
{
    static const Poco::RegularExpression pattern("\\w+", kPatternOptions, true);
    return pattern;
}

const Poco::RegularExpression& WordCharOrEndPattern()
{
    static const Poco::RegularExpression pattern("\\w|$", kPatternOptions, true);
    return pattern;
}

const Poco::RegularExpression& NonWordCharOrEndPattern()
{
    static const Poco::RegularExpression pattern("\\W|$", kPatternOptions, true);
    return pattern;
}

bool FindMatch(const Poco::RegularExpression& pattern, const std::string& subject, size_t offset, size_t& start,
               size_t& end)
{
    Poco::RegularExpression::Match match;
    try {
        if (pattern.match(subject, offset, match, Poco::RegularExpression::RE_NO_UTF8_CHECK) == 0 ||
            match.offset == std::string::npos)
            return false;
    } catch (const Poco::RegularExpressionException&) {
        return false;
    }
    // An empty match counts as found: when only the end is left, the patterns with $ give start
    // and end equal to the subject's size.
    start = match.offset;
    end = match.offset + match.length;
    return true;
}

} // namespace v::textarea
