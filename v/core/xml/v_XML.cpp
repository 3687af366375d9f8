/*
 * Reads typed values out of Poco DOM elements, writes XML fragments straight to a stream, and
 * examines raw XML text before a parser gets it. The readers report by their result whether a
 * value was found, so callers can fill in defaults first and let the document override them. On
 * the way out, text passes through SanitizeXMLText and then goes either into CDATA sections or
 * through escaping. The check before parsing settles the encoding first and only then scans for
 * size and nesting, because the scan looks for markup as single ASCII bytes.
 */
#include "v/core/xml/v_XML.h"

#include "v/core/text/v_Text.h"

#include <Poco/DOM/Node.h>
#include <Poco/DOM/NodeList.h>
#include <Poco/NumberParser.h>
#include <Poco/String.h>

#include <algorithm>
#include <cctype>
#include <string_view>

namespace v {

namespace {

// The overloads of Parse give ParseInto one name for each type it serves. This one cannot fail, so
// for strings only the emptiness tests of the callers decide.
bool Parse(const std::string& text, std::string& out)
{
    out = text;
    return true;
}

bool Parse(const std::string& text, bool& out)
{
    return Poco::NumberParser::tryParseBool(text, out);
}

// The comma is the thousands separator: "1,234" reads as 1234.
bool Parse(const std::string& text, int& out)
{
    return Poco::NumberParser::tryParse(text, out, ',');
}

bool Parse(const std::string& text, unsigned int& out)
{
    return Poco::NumberParser::tryParseUnsigned(text, out, ',');
}

bool Parse(const std::string& text, double& out)
{
    return Poco::NumberParser::tryParseFloat(text, out, '.', ',');
}

bool Parse(const std::string& text, float& out)
{
    double value = 0.0;
    if (!Poco::NumberParser::tryParseFloat(text, value, '.', ','))
        return false;
    out = static_cast<float>(value);
    return true;
}

template <class T>
bool ParseInto(const std::string& text, T& out)
{
    // Scalars other than double are stored only on success.
    if constexpr (std::is_same_v<T, double>) {
        return Parse(text, out);
    } else {
        // The temporary leaves out as the caller set it when the text does not parse, so a default
        // put there beforehand survives.
        T value{};
        if (!Parse(text, value))
            return false;
        out = value;
        return true;
    }
}

template <class T>
bool GetAttribute(const Poco::XML::Element* element, const std::string& name, T& out)
{
    if (!element)
        return false;
    const std::string& text = element->getAttribute(name);
    // Poco gives an empty string for a missing attribute, so a missing and an empty one are
    // treated alike: false, with out untouched, even where out is a string.
    if (text.empty())
        return false;
    return ParseInto(text, out);
}

template <class T>
bool GetValue(const Poco::XML::Element* element, T& out)
{
    if (!element)
        return false;
    // Only the first child node is looked at. An element has no node value, so a nested element in
    // that place ends in false; text further on is not searched for.
    const Poco::XML::Node* child = element->firstChild();
    if (!child)
        return false;
    const std::string& text = child->nodeValue();
    if (text.empty())
        return false;
    return ParseInto(text, out);
}

bool HasChildren(const Poco::XML::Element* element)
{
    // Any node counts, blank text between tags included, so true does not promise that there are
    // child elements.
    return element && element->hasChildNodes();
}

// The inverse of the words GetXMLAlignment reads. A value outside 1 to 3 is written as "NONE" and
// so comes back as 0.
const char* HorizontalName(int32_t value)
{
    switch (value) {
    case 1: return "LEFT";
    case 2: return "CENTER";
    case 3: return "RIGHT";
    default: return "NONE";
    }
}

const char* VerticalName(int32_t value)
{
    switch (value) {
    case 1: return "TOP";
    case 2: return "MIDDLE";
    case 3: return "BOTTOM";
    default: return "NONE";
    }
}

// Element text with the markup characters and carriage returns as references, in runs of at most one
// section's length: an empty section between two runs lets the scan take each, and parsers join them.
void WriteEscapedRuns(std::string_view safe, std::ostream& out)
{
    std::string run;
    for (size_t at = 0; at < safe.size(); ++at) {
        const char c = safe[at];
        const bool continuation = (static_cast<unsigned char>(c) & 0xC0) == 0x80;
        // 5 is the length of the longest reference below. If the bound were 100, a run of 95 bytes
        // would still take one more character and a run of 96 would be closed first. Continuation
        // bytes are exempt so that no character is split; at most three follow a lead byte, which
        // still fits in those 5.
        if (run.size() + 5 > MAX_CDATA_SECTION && !continuation) {
            out << run << "<![CDATA[]]>";
            run.clear();
        }
        switch (c) {
        case '&': run += "&amp;"; break;
        case '<': run += "&lt;"; break;
        case '>': run += "&gt;"; break;
        case '\r': run += "&#13;"; break;
        default: run.push_back(c);
        }
    }
    out << run;
}

} // namespace

bool GetXMLAttribute(const Poco::XML::Element* element, const std::string& name, std::string& out) { return GetAttribute(element, name, out); }
bool GetXMLAttribute(const Poco::XML::Element* element, const std::string& name, bool& out) { return GetAttribute(element, name, out); }
bool GetXMLAttribute(const Poco::XML::Element* element, const std::string& name, int& out) { return GetAttribute(element, name, out); }
bool GetXMLAttribute(const Poco::XML::Element* element, const std::string& name, unsigned int& out) { return GetAttribute(element, name, out); }
bool GetXMLAttribute(const Poco::XML::Element* element, const std::string& name, double& out) { return GetAttribute(element, name, out); }
bool GetXMLAttribute(const Poco::XML::Element* element, const std::string& name, float& out) { return GetAttribute(element, name, out); }

bool GetXMLText(const Poco::XML::Element* element, std::string& out)
{
    // Only a null element fails. An empty one gives true and an empty string, unlike an empty
    // attribute in GetXMLAttribute.
    if (!element)
        return false;
    out = element->innerText();
    return true;
}

bool GetXMLValue(const Poco::XML::Element* element, bool& out) { return GetValue(element, out); }
bool GetXMLValue(const Poco::XML::Element* element, int& out) { return GetValue(element, out); }
bool GetXMLValue(const Poco::XML::Element* element, unsigned int& out) { return GetValue(element, out); }
bool GetXMLValue(const Poco::XML::Element* element, double& out) { return GetValue(element, out); }
bool GetXMLValue(const Poco::XML::Element* element, float& out) { return GetValue(element, out); }

bool GetXMLColor(const Poco::XML::Element* element, ColorRGBA& out)
{
    if (!HasChildren(element))
        return false;
    // The channels are read independently, and |= on the results skips none of them. With only "a"
    // present and holding 0.5, out.a changes, r, g and b keep the caller's values, and the result
    // is true.
    bool any = false;
    any |= GetXMLValue(element->getChildElement("r"), out.r);
    any |= GetXMLValue(element->getChildElement("g"), out.g);
    any |= GetXMLValue(element->getChildElement("b"), out.b);
    any |= GetXMLValue(element->getChildElement("a"), out.a);
    return any;
}

bool GetXMLAlignment(const Poco::XML::Element* element, Alignment& out)
{
    if (!HasChildren(element))
        return false;
    bool any = false;
    if (const Poco::XML::Element* h = element->getChildElement("h")) {
        const std::string text = Poco::toUpper(h->innerText());
        // The case of the word does not matter, but blanks do: " left" matches nothing. An unknown
        // word sets 0 and still counts as found, whereas a colour channel that does not parse is
        // left alone.
        out.h = text == "LEFT" ? 1 : text == "CENTER" ? 2 : text == "RIGHT" ? 3 : 0;
        any = true;
    }
    if (const Poco::XML::Element* v = element->getChildElement("v")) {
        const std::string text = Poco::toUpper(v->innerText());
        out.v = text == "TOP" ? 1 : text == "MIDDLE" ? 2 : text == "BOTTOM" ? 3 : 0;
        any = true;
    }
    return any;
}

bool GetXMLSizing(const Poco::XML::Element* element, Sizing& out)
{
    if (!HasChildren(element))
        return false;
    // The four parts are independent: a mode can be given without its value and the other way
    // round, and whatever is missing keeps what the caller had there.
    bool any = false;
    if (const Poco::XML::Element* h = element->getChildElement("h")) {
        out.modeH = SizingModeFromString(h->innerText());
        any = true;
    }
    if (const Poco::XML::Element* v = element->getChildElement("v")) {
        out.modeV = SizingModeFromString(v->innerText());
        any = true;
    }
    any |= GetXMLValue(element->getChildElement("hw"), out.valueH);
    any |= GetXMLValue(element->getChildElement("vw"), out.valueV);
    return any;
}

// Direct children only, in document order. The pointers hold no reference, so the nodes still
// belong to their document and must not be used after it is gone.
std::vector<Poco::XML::Element*> GetXMLChildElements(const Poco::XML::Element* element, const std::string& tag)
{
    std::vector<Poco::XML::Element*> children;
    if (!element)
        return children;
    for (Poco::XML::Node* node = element->firstChild(); node; node = node->nextSibling()) {
        if (node->nodeType() == Poco::XML::Node::ELEMENT_NODE && node->nodeName() == tag)
            children.push_back(static_cast<Poco::XML::Element*>(node));
    }
    return children;
}

void WriteXMLCDATA(const std::string& text, std::ostream& out)
{
    // Stage texts are long and almost always clean: those are written without a copy.
    std::string sanitized;
    // A view of either text or sanitized; this is why sanitized is declared outside the block that
    // fills it.
    std::string_view safe = text;
    if (!IsXMLText(text)) {
        sanitized = SanitizeXMLText(text);
        safe = sanitized;
    }
    // Every parser reads a carriage return inside CDATA, alone or before a line feed, as a line feed; as a
    // reference in element text it stays what it was.
    if (safe.find('\r') != std::string_view::npos) {
        WriteEscapedRuns(safe, out);
        return;
    }
    // The position of the next "]]>" is kept across sections and searched for again only once
    // begin has passed it, so a long text is not searched anew for each section.
    size_t marker = safe.find("]]>");
    for (size_t begin = 0;;) {
        size_t end = std::min<size_t>(safe.size(), begin + MAX_CDATA_SECTION);
        if (marker != std::string::npos && marker < begin)
            marker = safe.find("]]>", begin);
        // "a]]>b" has its marker at 1, so the first section holds "a]]" and the second ">b". A
        // marker that the length bound already cuts in two needs no such care, as neither section
        // then holds it whole.
        if (marker != std::string::npos && marker + 2 <= end) {
            // "]]>" would end the section early: this one ends after "]]", the next begins with ">".
            end = marker + 2;
        } else {
            // safe[end] would open the next section; while it is a continuation byte the cut lies
            // inside a character and moves back. With one byte of a three-byte character inside
            // the bound, end drops by one and the whole character goes to the next section.
            while (end < safe.size() && end > begin && (static_cast<unsigned char>(safe[end]) & 0xC0) == 0x80)
                --end;
        }
        out << "<![CDATA[";
        out.write(safe.data() + begin, static_cast<std::streamsize>(end - begin));
        out << "]]>";
        // Tested after writing, so that empty text still yields one empty section.
        if (end >= safe.size())
            break;
        begin = end;
    }
}

// The tag is written as it stands, here and in the other writers, so it has to be a valid element
// name already. Only the text is made fit for XML.
void WriteXMLCDATAElement(const std::string& tag, const std::string& text, std::ostream& out, const std::string& lineEnd)
{
    out << '<' << tag << '>';
    WriteXMLCDATA(text, out);
    out << "</" << tag << '>' << lineEnd;
}

// Walks the text once, without building a tree, and returns the first limit found exceeded. The
// limits are inclusive: a piece of exactly the permitted length passes. OK speaks of the limits
// alone; tags that do not match or never end are not reported here.
XMLScanResult ScanXML(const std::string& text, const XMLScanLimits& limits)
{
    int64_t depth = 0;
    uint64_t elements = 0;
    const size_t size = text.size();
    size_t at = 0;
    // Without the end mark, the rest of the text counts as part of the piece, so an unterminated
    // comment is still measured against maxMarkupBytes.
    auto skipPast = [&](const char* end) {
        const size_t found = text.find(end, at);
        at = found == std::string::npos ? size : found + std::char_traits<char>::length(end);
    };
    while (at < size) {
        const size_t textStart = at;
        at = text.find('<', at);
        // Measures the text between two pieces of markup, or up to the end of the input when no
        // further "<" comes.
        if ((at == std::string::npos ? size : at) - textStart > limits.maxTextBytes)
            return XMLScanResult::TEXT_TOO_LONG;
        if (at == std::string::npos)
            break;
        const size_t start = at;
        // Comments and CDATA sections also begin with "<!", so they must be tried before the
        // general case of a declaration.
        if (text.compare(at, 4, "<!--") == 0) {
            // Steps over the opening first, so that its own dashes cannot serve as the end: in
            // "<!-->" the comment is still open.
            at += 4;
            skipPast("-->");
        } else if (text.compare(at, 9, "<![CDATA[") == 0) {
            const size_t content = at + 9;
            // Each section is measured by itself and against the text limit, not the markup limit.
            // This is what lets WriteXMLCDATA pass a long text through in several sections.
            const size_t end = std::min(text.find("]]>", content), size);
            if (end - content > limits.maxTextBytes)
                return XMLScanResult::TEXT_TOO_LONG;
            at = end == size ? size : end + 3;
            continue;
        } else if (text.compare(at, 2, "<?") == 0) {
            at += 2;
            skipPast("?>");
        } else if (text.compare(at, 2, "<!") == 0) {
            // Refused at the opening characters, before anything inside the declaration is looked
            // at.
            if (limits.refuseDocumentType)
                return XMLScanResult::DOCUMENT_TYPE;
            at += 2;
            skipPast(">");
        } else if (text.compare(at, 2, "</") == 0) {
            --depth;
            at += 2;
            skipPast(">");
        } else {
            ++at;
            // Tracks the open quote character, because a ">" within an attribute value does not
            // end the tag: in a="x>y" it is passed over, and so is an apostrophe between double
            // quotes.
            char quote = 0;
            bool closed = false;
            // Past the bound the rest of the piece need not be walked.
            while (at < size && !closed && at - start <= limits.maxMarkupBytes) {
                const char c = text[at];
                if (quote) {
                    if (c == quote)
                        quote = 0;
                } else if (c == '\'' || c == '"') {
                    quote = c;
                } else if (c == '<') {
                    // An unquoted "<" cannot belong to this tag. The walk stops on it, and the
                    // outer loop takes it as the start of the next piece.
                    break;
                } else if (c == '>') {
                    closed = true;
                    // A self-closing tag has no closing tag to lower depth again, so it must not
                    // raise it. It still counts as an element below.
                    if (text[at - 1] != '/')
                        ++depth;
                }
                ++at;
            }
            // The length includes both angle brackets: with a limit of 5, "<abc>" passes and
            // "<abcd>" does not.
            if (at - start > limits.maxMarkupBytes)
                return XMLScanResult::MARKUP_TOO_LONG;
            // Stopped by another "<" or by the end of the input: neither the element count nor the
            // depth has been touched.
            if (!closed)
                continue;
            if (++elements > limits.maxElements)
                return XMLScanResult::TOO_MANY_ELEMENTS;
            if (depth > limits.maxDepth)
                return XMLScanResult::TOO_DEEP;
            continue;
        }
        // Reached by comments, processing instructions, declarations and closing tags; CDATA
        // sections and opening tags have made their own checks and gone on.
        if (at - start > limits.maxMarkupBytes)
            return XMLScanResult::MARKUP_TOO_LONG;
    }
    return XMLScanResult::OK;
}

std::string DescribeXMLScanResult(XMLScanResult result, const XMLScanLimits& limits)
{
    switch (result) {
    case XMLScanResult::OK:
        // Empty stands for acceptance, which CheckXMLText passes on to its caller.
        return {};
    case XMLScanResult::DOCUMENT_TYPE:
        return "document type declarations are not accepted";
    case XMLScanResult::TOO_MANY_ELEMENTS:
        return "too many elements";
    case XMLScanResult::TOO_DEEP:
        return "elements nested too deeply";
    case XMLScanResult::MARKUP_TOO_LONG:
        return "a tag, comment or declaration is longer than " + std::to_string(limits.maxMarkupBytes) + " bytes";
    case XMLScanResult::TEXT_TOO_LONG:
        return "a text is longer than " + std::to_string(limits.maxTextBytes) + " bytes";
    }
    // Only for a value that no case names. With no default in the switch, compilers can warn about
    // an enumerator left out.
    return {};
}

namespace {

// An ASCII character as these encodings write it, where no byte-order mark comes first: XML begins with
// "<" or a blank.
const char* EncodingByZeroBytes(std::string_view text)
{
    if (text.size() < 4)
        return nullptr;
    // The position of the zeros tells width and byte order: "<?" is 3C 00 3F 00 in little-endian
    // UTF-16, while "<" alone is 3C 00 00 00 in little-endian UTF-32. The four patterns exclude
    // each other, so their order does not matter.
    const bool zero[4] = {text[0] == '\0', text[1] == '\0', text[2] == '\0', text[3] == '\0'};
    if (!zero[0] && zero[1] && zero[2] && zero[3])
        return "UTF-32 (little-endian)";
    if (zero[0] && zero[1] && zero[2] && !zero[3])
        return "UTF-32 (big-endian)";
    if (!zero[0] && zero[1] && !zero[2] && zero[3])
        return "UTF-16 (little-endian)";
    if (zero[0] && !zero[1] && zero[2] && !zero[3])
        return "UTF-16 (big-endian)";
    return nullptr;
}

// The name the XML declaration gives the encoding, cut and kept to the characters such a name may hold;
// empty when there is no declaration or it names none.
std::string DeclaredEncoding(std::string_view text)
{
    // The blank after "<?xml" tells the declaration from other instructions that begin alike, such
    // as "<?xml-stylesheet".
    if (text.substr(0, 5) != "<?xml" || text.size() < 6 || !std::isspace(static_cast<unsigned char>(text[5])))
        return {};
    const std::string_view declaration = text.substr(0, text.find("?>"));
    for (size_t name = declaration.find("encoding"); name != std::string_view::npos;
         name = declaration.find("encoding", name + 1)) {
        size_t at = declaration.find_first_not_of(" \t\r\n", name + 8);
        // The word without "=" after it is not the attribute, so the search goes on to its next
        // occurrence. 8 is the length of "encoding".
        if (at == std::string_view::npos || declaration[at] != '=')
            continue;
        at = declaration.find_first_not_of(" \t\r\n", at + 1);
        if (at == std::string_view::npos || (declaration[at] != '"' && declaration[at] != '\''))
            return {};
        const size_t close = declaration.find(declaration[at], at + 1);
        // Without a closing quote the name runs to the end of the declaration; the cut to 40
        // characters then bounds it.
        std::string encoding(declaration.substr(at + 1, close == std::string_view::npos ? close : close - at - 1));
        encoding.resize(std::min<size_t>(encoding.size(), 40));
        // The name ends up in a message, so anything unusual in it is replaced: "latin 1" becomes
        // "latin?1".
        for (char& c : encoding)
            if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '_' && c != '-')
                c = '?';
        return encoding;
    }
    return {};
}

} // namespace

// Returns a description of the foreign encoding, or an empty string for text that can be read as
// UTF-8. The tests go from the surest sign to the weakest: byte-order marks, the pattern of zeros,
// any zero byte, the declared name and last the validity of the bytes.
std::string DescribeNonUTF8XML(std::string_view text)
{
    // The marks of four-byte encodings begin with those of two-byte ones: they are tried first.
    static const struct {
        // The marks that hold zero bytes are given with their length, because a string_view made
        // from a plain literal ends at the first zero. For the big-endian UTF-32 mark that would
        // leave an empty view, which matches every text.
        std::string_view mark;
        const char* encoding;
    } kMarks[] = {
        {{"\xFF\xFE\x00\x00", 4}, "UTF-32 (little-endian)"},
        {{"\x00\x00\xFE\xFF", 4}, "UTF-32 (big-endian)"},
        {"\xFF\xFE", "UTF-16 (little-endian)"},
        {"\xFE\xFF", "UTF-16 (big-endian)"},
        // "<?xm" in EBCDIC.
        {"\x4C\x6F\xA7\x94", "EBCDIC"},
    };
    for (const auto& [mark, encoding] : kMarks)
        if (text.substr(0, mark.size()) == mark)
            return encoding;
    if (const char* encoding = EncodingByZeroBytes(text))
        return encoding;
    // A zero byte is valid UTF-8, so the validity check at the end would let it pass.
    if (const size_t zero = text.find('\0'); zero != std::string_view::npos)
        return "not UTF-8 (a zero byte at offset " + std::to_string(zero) + ")";
    // The declaration has to be sought behind a UTF-8 byte-order mark. The offsets in the messages
    // still count from the start of text, mark included.
    const std::string_view start = text.substr(0, 3) == "\xEF\xBB\xBF" ? text.substr(3) : text;
    const std::string declared = Poco::toUpper(DeclaredEncoding(start));
    // ASCII declared as such is UTF-8 as well.
    const auto isASCII = [](char c) { return static_cast<unsigned char>(c) < 0x80; };
    // The name decides even where the bytes would do: a document declared as ISO-8859-1 is refused
    // although it may hold nothing but ASCII. Asking this before the validity check lets the
    // message name the encoding instead of an offset.
    if (!declared.empty() && declared != "UTF-8" && !(declared == "US-ASCII" && std::ranges::all_of(text, isASCII)))
        return declared + " by its XML declaration";
    if (const auto invalid = utf8::find_invalid(text.begin(), text.end()); invalid != text.end())
        return "not UTF-8 (no UTF-8 character at offset " + std::to_string(invalid - text.begin()) + ")";
    return {};
}

// Gives the reason for refusing the text, or an empty string when it may go to the parser. kind is
// put into the sentence as a plural, as in "only UTF-8 documents are read".
std::string CheckXMLText(const std::string& text, XMLScanLimits limits, const std::string& kind)
{
    if (const std::string encoding = DescribeNonUTF8XML(text); !encoding.empty())
        return "it is " + encoding + "; only UTF-8 " + kind + " are read";
    // limits is a copy, so document types are refused here whatever the caller had set, and the
    // caller's own limits stay as they were.
    limits.refuseDocumentType = true;
    return DescribeXMLScanResult(ScanXML(text, limits), limits);
}

void WriteXMLTextElement(const std::string& tag, const std::string& text, std::ostream& out, const std::string& lineEnd)
{
    out << '<' << tag << '>' << EscapeXML(text) << "</" << tag << '>' << lineEnd;
}

// Writes the "h" and "v" children that GetXMLAlignment looks for.
void WriteXMLAlignment(const std::string& tag, const Alignment& alignment, std::ostream& out, const std::string& lineEnd)
{
    out << '<' << tag << '>' << lineEnd;
    WriteXMLTextElement("h", HorizontalName(alignment.h), out, lineEnd);
    WriteXMLTextElement("v", VerticalName(alignment.v), out, lineEnd);
    out << "</" << tag << '>' << lineEnd;
}

void WriteXMLColor(const std::string& tag, const ColorRGBA& color, std::ostream& out, const std::string& lineEnd)
{
    out << '<' << tag << '>' << lineEnd;
    WriteXMLElement("r", &color.r, out, lineEnd);
    WriteXMLElement("g", &color.g, out, lineEnd);
    WriteXMLElement("b", &color.b, out, lineEnd);
    WriteXMLElement("a", &color.a, out, lineEnd);
    out << "</" << tag << '>' << lineEnd;
}

void WriteXMLElement(const std::string& tag, const float* value, std::ostream& out, const std::string& lineEnd)
{
    // value must not be null. The number takes the format of the stream: at the default precision
    // 0.123456789 is written as 0.123457. The stream's locale has to use a decimal point, since
    // the readers here take a comma as a thousands separator.
    out << '<' << tag << '>' << *value << "</" << tag << '>' << lineEnd;
}

std::string StripXMLControlChars(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        const auto b = static_cast<unsigned char>(c);
        // Tab, line feed and carriage return are the only characters below 0x20 that XML 1.0
        // admits. Going byte by byte cannot damage a longer character, as all bytes of those are
        // 0x80 or above.
        if (b < 0x20 && b != '\t' && b != '\n' && b != '\r')
            continue;
        out.push_back(c);
    }
    return out;
}

bool IsXMLText(std::string_view text)
{
    for (size_t at = 0; at < text.size(); ++at) {
        const auto b = static_cast<unsigned char>(text[at]);
        if (b < 0x20 && b != '\t' && b != '\n' && b != '\r')
            return false;
        // U+FFFE and U+FFFF are EF BF BE and EF BF BF; the mask 0xFE makes the two last bytes
        // equal. U+FFFD, ending in BD, is let through.
        if (b == 0xEF && at + 2 < text.size() && static_cast<unsigned char>(text[at + 1]) == 0xBF &&
            (static_cast<unsigned char>(text[at + 2]) & 0xFE) == 0xBE)
            return false;
    }
    return utf8::is_valid(text.begin(), text.end());
}

std::string SanitizeXMLText(const std::string& text)
{
    if (IsXMLText(text))
        return text;
    std::string valid = StripXMLControlChars(ReplaceInvalidUTF8(text));
    // U+FFFE and U+FFFF are valid UTF-8 but no XML characters.
    for (size_t at = valid.find("\xEF\xBF"); at != std::string::npos; at = valid.find("\xEF\xBF", at)) {
        // After an erase, at stays where it is, so a second such character directly behind the
        // first is found too. Otherwise the two bytes just matched are stepped over, or the search
        // would find them again for ever.
        const auto last = at + 2 < valid.size() ? static_cast<unsigned char>(valid[at + 2]) : 0;
        if (last == 0xBE || last == 0xBF)
            valid.erase(at, 3);
        else
            at += 2;
    }
    return valid;
}

std::string EscapeXML(const std::string& text)
{
    // Sanitized first, because XML 1.0 does not admit control characters even as references. Each
    // character is then replaced at most once, so the ampersands added here are not escaped again;
    // text that arrives already escaped, however, is escaped a second time.
    const std::string safe = SanitizeXMLText(text);
    std::string out;
    out.reserve(safe.size());
    for (char c : safe) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        // As references, these survive the normalisation parsers apply to attribute values and CR.
        case '\t': out += "&#9;"; break;
        case '\n': out += "&#10;"; break;
        case '\r': out += "&#13;"; break;
        default: out.push_back(c);
        }
    }
    return out;
}

int32_t SizingModeFromString(const std::string& text)
{
    // The whole text has to match, in any case: "Fill" gives 2, while " fill" with a blank, an
    // empty text or an unknown word gives 0.
    const std::string upper = Poco::toUpper(text);
    if (upper == "FIXED")
        return 1;
    if (upper == "FILL")
        return 2;
    if (upper == "WRAP")
        return 3;
    return 0;
}

} // namespace v
