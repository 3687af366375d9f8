#include "v/core/text/v_Text.h"

#include "v/core/logging/v_Log.h"
#include "v/core/files/v_Util.h"

#include <Poco/LineEndingConverter.h>
#include <Poco/NumberFormatter.h>
#include <Poco/StreamCopier.h>
#include <Poco/UnicodeConverter.h>

#include <iterator>
#include <sstream>

namespace v {

uint32_t HashDJB2(const char* text)
{
    uint32_t hash = 5381;
    for (const char* p = text; *p; ++p)
        hash = hash * 33u + static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(*p)));
    return hash;
}

uint32_t HashSDBM(const char* text)
{
    uint32_t hash = 0;
    for (const char* p = text; *p; ++p)
        hash = hash * 65599u + static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(*p)));
    return hash;
}

bool UTF8IsValid(const std::string& text)
{
    return utf8::is_valid(text.begin(), text.end());
}

uint64_t UTF8Length(const std::string& text)
{
    try {
        return static_cast<uint64_t>(utf8::distance(text.begin(), text.end()));
    } catch (const utf8::exception&) {
        return 0;
    }
}

utf8::iterator<std::string::iterator> UTF8Begin(std::string& text)
{
    return utf8::iterator<std::string::iterator>(text.begin(), text.begin(), text.end());
}

utf8::iterator<std::string::const_iterator> UTF8Begin(const std::string& text)
{
    return utf8::iterator<std::string::const_iterator>(text.begin(), text.begin(), text.end());
}

utf8::iterator<std::string::iterator> UTF8End(std::string& text)
{
    return utf8::iterator<std::string::iterator>(text.end(), text.begin(), text.end());
}

utf8::iterator<std::string::const_iterator> UTF8End(const std::string& text)
{
    return utf8::iterator<std::string::const_iterator>(text.end(), text.begin(), text.end());
}

namespace {

// Walks count code points from position; false when the text ends first or is invalid on the way.
bool Advance(const std::string& text, std::string::const_iterator& position, uint64_t count)
{
    try {
        for (uint64_t i = 0; i < count; ++i)
            utf8::next(position, text.end());
        return true;
    } catch (const utf8::exception&) {
        return false;
    }
}

} // namespace

std::string UTF8Substr(const std::string& text, int64_t start, int64_t count)
{
    if (start < 0)
        return {};
    auto from = text.begin();
    if (!Advance(text, from, static_cast<uint64_t>(start)))
        return {};
    if (count == -1 || static_cast<uint64_t>(count) >= UTF8Length(text))
        return std::string(from, text.end());
    auto to = from;
    if (!Advance(text, to, static_cast<uint64_t>(count)))
        return {};
    return std::string(from, to);
}

void UTF8Erase(std::string& text, int64_t start, int64_t count)
{
    if (start < 0 || count < -1)
        return;
    std::string::const_iterator from = text.begin();
    if (!Advance(text, from, static_cast<uint64_t>(start)))
        return;
    const auto offset = static_cast<size_t>(from - text.cbegin());
    if (count == -1) {
        text.erase(offset);
        return;
    }
    auto to = from;
    if (!Advance(text, to, static_cast<uint64_t>(count)))
        return;
    text.erase(offset, static_cast<size_t>(to - from));
}

void UTF8Insert(std::string& text, const std::string& insert, int64_t index)
{
    if (index < 0)
        return;
    std::string::const_iterator at = text.begin();
    if (!Advance(text, at, static_cast<uint64_t>(index)))
        return;
    text.insert(static_cast<size_t>(at - text.cbegin()), insert);
}

std::string UTF8Reverse(const std::string& text)
{
    if (text.size() < 2)
        return text;
    std::string out;
    out.reserve(text.size());
    auto end = text.end();
    while (end != text.begin()) {
        auto start = end;
        utf8::prior(start, text.begin());
        out.append(start, end);
        end = start;
    }
    return out;
}

std::string UTF8ToLatin1(const std::string& text)
{
    std::string out;
    out.reserve(UTF8Length(text));
    auto it = text.begin();
    try {
        while (it != text.end()) {
            const uint32_t c = utf8::next(it, text.end());
            if (c < 128)
                out.push_back(static_cast<char>(c));
        }
    } catch (const utf8::exception&) {
    }
    return out;
}

std::string ReplaceInvalidUTF8(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    utf8::replace_invalid(text.begin(), text.end(), std::back_inserter(out), 0xFFFD);
    return out;
}

bool UTF8Truncate(std::string& text, uint64_t maxBytes)
{
    if (text.size() <= maxBytes)
        return false;
    size_t end = static_cast<size_t>(maxBytes);
    // A character is at most four bytes: the first one cut off is never more than three past its lead.
    for (int step = 0; step < 3 && end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80; ++step)
        --end;
    text.resize(end);
    return true;
}

Poco::UTF16String UTF8ToUTF16(const std::string& text)
{
    Poco::UTF16String out;
    Poco::UnicodeConverter::toUTF16(text, out);
    return out;
}

std::string UTF16ToUTF8(const Poco::UTF16String& text)
{
    std::string out;
    Poco::UnicodeConverter::toUTF8(text, out);
    return out;
}

uint64_t CountLeadingChars(const std::string& text, char c)
{
    const size_t first = text.find_first_not_of(c);
    return first == std::string::npos ? text.size() : first;
}

std::string ExpandTabs(const std::string& text, uint64_t tabWidth, uint64_t startColumn)
{
    if (tabWidth == 0)
        tabWidth = 1;
    std::string out;
    out.reserve(text.size());
    uint64_t column = startColumn;
    for (char c : text) {
        if (c == '\t') {
            const uint64_t spaces = tabWidth - column % tabWidth;
            out.append(spaces, ' ');
            column += spaces;
        } else {
            out.push_back(c);
            column = c == '\n' ? 0 : column + 1;
        }
    }
    return out;
}

std::string PadString(const std::string& text, char fill, uint64_t width, bool atEnd)
{
    std::string out = text;
    PadStringInPlace(out, fill, width, atEnd);
    return out;
}

void PadStringInPlace(std::string& text, char fill, uint64_t width, bool atEnd)
{
    if (text.size() >= width)
        return;
    const size_t missing = static_cast<size_t>(width - text.size());
    if (atEnd)
        text.append(missing, fill);
    else
        text.insert(0, missing, fill);
}

std::vector<std::string> SplitIntoChunks(const std::string& text, uint64_t chunkSize)
{
    std::vector<std::string> chunks;
    if (chunkSize == 0)
        return chunks;
    for (size_t i = 0; i < text.size(); i += chunkSize)
        chunks.push_back(text.substr(i, chunkSize));
    return chunks;
}

int HexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::string BytesToHex(const std::string& bytes)
{
    std::string out;
    out.reserve(bytes.size() * 2);
    for (char c : bytes)
        Poco::NumberFormatter::appendHex(out, static_cast<unsigned char>(c), 2);
    return out;
}

namespace {

// C escapes for the control bytes, the backslash and the quote, if any; other bytes stay as they are.
void AppendEscaped(std::string& out, const std::string& bytes, char quote)
{
    for (char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        switch (b) {
        case 7: out += "\\a"; break;
        case 8: out += "\\b"; break;
        case 9: out += "\\t"; break;
        case 10: out += "\\n"; break;
        case 11: out += "\\v"; break;
        case 12: out += "\\f"; break;
        case 13: out += "\\r"; break;
        case '\\': out += "\\\\"; break;
        default:
            if (b < 32 || b == 127) {
                out.push_back('\\');
                out.push_back(static_cast<char>('0' + (b >> 6)));
                out.push_back(static_cast<char>('0' + ((b >> 3) & 7)));
                out.push_back(static_cast<char>('0' + (b & 7)));
            } else {
                if (quote && c == quote)
                    out.push_back('\\');
                out.push_back(c);
            }
        }
    }
}

} // namespace

std::string QuoteString(const std::string& bytes)
{
    std::string out;
    out.reserve(bytes.size() + 2);
    out.push_back('"');
    AppendEscaped(out, bytes, '"');
    out.push_back('"');
    return out;
}

std::string EscapeControlChars(const std::string& bytes)
{
    std::string out;
    out.reserve(bytes.size());
    AppendEscaped(out, bytes, 0);
    return out;
}

std::string ConvertLineEndingsToLF(const std::string& text)
{
    std::istringstream in(text);
    Poco::InputLineEndingConverter converter(in, Poco::LineEnding::NEWLINE_LF);
    std::string out;
    Poco::StreamCopier::copyToString(converter, out, 8192);
    return out;
}

std::string ConvertLineEndingsToNative(const std::string& text)
{
    std::ostringstream out;
    Poco::OutputLineEndingConverter converter(out, Poco::LineEnding::NEWLINE_DEFAULT);
    converter << text;
    converter.flush();
    return out.str();
}

std::string ReadFileText(const std::string& path, uint64_t maxSize)
{
    std::string bytes = ReadFile(path, maxSize);
    if (Poco::LineEnding::NEWLINE_DEFAULT == Poco::LineEnding::NEWLINE_LF)
        return bytes;
    Poco::Logger& logger = GetLogger("v");
    if (logger.debug())
        logger.debug("v::ReadFileText: Converting line endings");
    return ConvertLineEndingsToLF(bytes);
}

void WriteFileText(const std::string& text, const std::string& path)
{
    if (Poco::LineEnding::NEWLINE_DEFAULT == Poco::LineEnding::NEWLINE_LF) {
        WriteFile(text, path);
        return;
    }
    Poco::Logger& logger = GetLogger("v");
    if (logger.debug())
        logger.debug("v::WriteFileText: Converting line endings");
    WriteFile(ConvertLineEndingsToNative(text), path);
}

} // namespace v
