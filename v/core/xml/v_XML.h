#pragma once

#include "v/core/math/v_Color.h"
#include "v/core/math/v_Geometry.h"

#include <Poco/DOM/Element.h>

#include <cstdint>
#include <limits>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace v {

// Readers take an element that may be null and report success; numbers use "," as thousands and
// "." as decimal separator.
bool GetXMLAttribute(const Poco::XML::Element* element, const std::string& name, std::string& out);
bool GetXMLAttribute(const Poco::XML::Element* element, const std::string& name, bool& out);
bool GetXMLAttribute(const Poco::XML::Element* element, const std::string& name, int& out);
bool GetXMLAttribute(const Poco::XML::Element* element, const std::string& name, unsigned int& out);
bool GetXMLAttribute(const Poco::XML::Element* element, const std::string& name, double& out);
bool GetXMLAttribute(const Poco::XML::Element* element, const std::string& name, float& out);
// All descendant text joined.
bool GetXMLText(const Poco::XML::Element* element, std::string& out);
// The value of the element's first child node (text or CDATA).
bool GetXMLValue(const Poco::XML::Element* element, bool& out);
bool GetXMLValue(const Poco::XML::Element* element, int& out);
bool GetXMLValue(const Poco::XML::Element* element, unsigned int& out);
bool GetXMLValue(const Poco::XML::Element* element, double& out);
bool GetXMLValue(const Poco::XML::Element* element, float& out);
bool GetXMLColor(const Poco::XML::Element* element, ColorRGBA& out);
bool GetXMLAlignment(const Poco::XML::Element* element, Alignment& out);
bool GetXMLSizing(const Poco::XML::Element* element, Sizing& out);
std::vector<Poco::XML::Element*> GetXMLChildElements(const Poco::XML::Element* element, const std::string& tag);

// Writers append one element and the line end. Text is made safe to read back: invalid UTF-8 becomes
// U+FFFD, characters XML cannot hold are dropped, markup characters are escaped, and a CDATA
// section is split wherever the text holds "]]>" and into pieces of at most MAX_CDATA_SECTION bytes,
// which the scan's text limit takes. A text with a carriage return, which no parser gives back from
// CDATA, is written as escaped element text in runs of at most that length instead.
constexpr uint64_t MAX_CDATA_SECTION = 1024 * 1024;
void WriteXMLCDATAElement(const std::string& tag, const std::string& text, std::ostream& out, const std::string& lineEnd);
// The text as CDATA, "<![CDATA[" to "]]>", made safe and written the same way; for elements that carry
// attributes.
void WriteXMLCDATA(const std::string& text, std::ostream& out);
void WriteXMLTextElement(const std::string& tag, const std::string& text, std::ostream& out, const std::string& lineEnd);
void WriteXMLAlignment(const std::string& tag, const Alignment& alignment, std::ostream& out, const std::string& lineEnd);
void WriteXMLColor(const std::string& tag, const ColorRGBA& color, std::ostream& out, const std::string& lineEnd);
// The number as the stream's current formatting writes a float.
void WriteXMLElement(const std::string& tag, const float* value, std::ostream& out, const std::string& lineEnd);

// What text from outside may ask of the parser, checked before it builds a tree: the tree is built and
// torn down recursively, and every element costs memory.
struct XMLScanLimits {
    int32_t maxDepth = 256;
    uint64_t maxElements = std::numeric_limits<uint64_t>::max();
    // The parser takes a tag with its attributes, a comment, a processing instruction or a declaration
    // whole and scans it again from its start whenever more text arrives, so its time grows with the
    // square of the length: one such piece may not be longer than this.
    uint64_t maxMarkupBytes = 64 * 1024;
    // One run of text or one CDATA section; stage texts (1 MiB) and their binary forms in Base64 fit.
    uint64_t maxTextBytes = 4 * 1024 * 1024;
    // Document type declarations are the door to external and exponentially expanding entities.
    bool refuseDocumentType = false;
};
enum class XMLScanResult {
    OK,
    DOCUMENT_TYPE,
    TOO_MANY_ELEMENTS,
    TOO_DEEP,
    MARKUP_TOO_LONG,
    TEXT_TOO_LONG,
};
// Walks the markup without building anything. Markup the walk cannot follow is left for the parser,
// which stops at the same point.
XMLScanResult ScanXML(const std::string& text, const XMLScanLimits& limits);
// Why the scan refused a text, in words; empty for OK.
std::string DescribeXMLScanResult(XMLScanResult result, const XMLScanLimits& limits);

// The scan reads bytes as UTF-8 does: markup in another encoding would pass it unseen. What a text that is
// not UTF-8 is, as far as its bytes show it ("UTF-16 (little-endian)", "ISO-8859-1 by its XML
// declaration", "not UTF-8 (a zero byte at offset 50)"); empty for UTF-8, ASCII included, with or
// without the UTF-8 byte-order mark.
std::string DescribeNonUTF8XML(std::string_view text);
// The one check for every XML text from a file or the network, before any parser sees it: UTF-8 only,
// then the scan with document types refused. Why the text is refused, in words; empty when it may be
// parsed. kind names what the reader reads, in the plural: "it is UTF-16 (little-endian); only UTF-8
// project files are read".
std::string CheckXMLText(const std::string& text, XMLScanLimits limits, const std::string& kind);

// Drops the control bytes 0x00-0x08, 0x0B, 0x0C and 0x0E-0x1F.
std::string StripXMLControlChars(const std::string& text);
// Text that XML 1.0 can hold: valid UTF-8, no forbidden control characters or U+FFFE/U+FFFF.
bool IsXMLText(std::string_view text);
std::string SanitizeXMLText(const std::string& text);
// Sanitized text with &, <, >, ", ' and tab, line feed and carriage return escaped, for element text
// and attribute values alike.
std::string EscapeXML(const std::string& text);
// 1 "FIXED", 2 "FILL", 3 "WRAP" (any letter case), else 0.
int32_t SizingModeFromString(const std::string& text);

} // namespace v
