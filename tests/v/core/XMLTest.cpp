/*
 * Pins down how the XML helpers write, check and read text. Awkward input goes through the
 * writers, and the output is compared byte for byte or parsed again with Poco and read back
 * through the GetXML readers. Two of the tests also hand the output to xmllint, through a file in
 * a temporary directory, and are skipped where that tool is not installed. The scan and the
 * encoding check are fed raw strings directly, because they have to judge a text before a parser
 * sees it. Tests share no state, so they can run in any order.
 */
#include "tests/v/core/TestTools.h"

#include "tests/support/WideText.h"
#include "v/core/xml/v_XML.h"

#include <gtest/gtest.h>

#include <Poco/AutoPtr.h>
#include <Poco/DOM/DOMParser.h>
#include <Poco/DOM/Document.h>

#include <cmath>
#include <sstream>

namespace {

// The AutoPtr takes over the reference that parseString returns, so the document outlives the
// local parser. Element pointers taken from it are not owned and die with it: keep the AutoPtr in
// a variable, or finish with the element within the same full expression. Malformed text makes
// Poco throw, which fails the calling test.
Poco::AutoPtr<Poco::XML::Document> Parse(const std::string& xml)
{
    Poco::XML::DOMParser parser;
    return parser.parseString(xml);
}

} // namespace

TEST(XML, WrittenTextIsWellFormedAndReadsBack)
{
    if (!zttest::HaveTool("xmllint"))
        GTEST_SKIP() << "xmllint is not installed";
    // 0xFF can begin no UTF-8 character and 0xC3 lacks its second byte, so each comes back as its
    // own U+FFFD, while the form feed and the zero byte are dropped. The zero byte is appended as
    // a counted string because a plain literal would end there.
    const std::string text = "a < b && c ]]> d \"q\" 'p' bad:\xFF\xC3 tab:\t ff:\f nul:" + std::string(1, '\0') + " end";
    const std::string expected = "a < b && c ]]> d \"q\" 'p' bad:\xEF\xBF\xBD\xEF\xBF\xBD tab:\t ff: nul: end";

    std::ostringstream out;
    // The same text goes into an attribute, escaped text and CDATA, as each has its own hazard. In
    // the attribute the double quote would end the value, and a parser turns a raw tab into a
    // space, so the tab survives there only as a character reference.
    out << "<?xml version='1.0' encoding='UTF-8'?>\n<root name=\"" << v::EscapeXML(text) << "\">\n";
    v::WriteXMLTextElement("plain", text, out, "\n");
    v::WriteXMLCDATAElement("cdata", text, out, "\n");
    // Two terminators with a spare bracket before the second: a writer that misjudges where "]]>"
    // starts in "]]]>" would close the section early or lose a bracket.
    v::WriteXMLCDATAElement("edge", "]]>]]]>", out, "\n");
    out << "</root>\n";

    const std::string dir = zt::test::MakeTempDir("xml-lint");
    zt::test::WriteAll(dir + "/doc.xml", out.str());
    std::string lint;
    // With --noout xmllint prints nothing but its complaints, and 2>&1 brings those into lint so
    // that a failure shows them beside the document.
    EXPECT_EQ(zttest::Run("xmllint --noout '" + dir + "/doc.xml' 2>&1", &lint), 0) << lint << out.str();

    auto document = Parse(out.str());
    const Poco::XML::Element* root = document->documentElement();
    std::string value;
    // The reads are asserted rather than expected because value is reused: after a failed read it
    // could still hold the previous, equal text and let the next comparison pass.
    ASSERT_TRUE(v::GetXMLAttribute(root, "name", value));
    EXPECT_EQ(value, expected);
    ASSERT_TRUE(v::GetXMLText(root->getChildElement("plain"), value));
    EXPECT_EQ(value, expected);
    ASSERT_TRUE(v::GetXMLText(root->getChildElement("cdata"), value));
    EXPECT_EQ(value, expected);
    ASSERT_TRUE(v::GetXMLText(root->getChildElement("edge"), value));
    EXPECT_EQ(value, "]]>]]]>");
}

TEST(XML, StripControlCharsKeepsTextBytes)
{
    // Runs through all 256 byte values in order. Of the 32 below 0x20 only tab, line feed and
    // carriage return stay, so 3 + 224 = 227 bytes are kept. Bytes from 0x80 up pass untouched,
    // though in this order they are not valid UTF-8: stripping, unlike sanitizing, does not look
    // at characters.
    std::string all;
    for (int b = 0; b < 256; ++b)
        all.push_back(static_cast<char>(b));
    std::string kept = "\t\n\r";
    for (int b = 0x20; b < 256; ++b)
        kept.push_back(static_cast<char>(b));
    EXPECT_EQ(v::StripXMLControlChars(all), kept);

    std::ostringstream out;
    v::WriteXMLCDATAElement("c", "x\f\ty" + std::string(1, '\0'), out, "\n");
    EXPECT_EQ(out.str(), "<c><![CDATA[x\ty]]></c>\n");
}

TEST(XML, CleanTextIsWrittenAsItIsAndEveryForbiddenCharacterIsSeen)
{
    // Dropping and replacing are different outcomes here. Characters that XML forbids, such as
    // 0x01, U+FFFE and U+FFFF, vanish, while bytes that form no character become U+FFFD. A cut-off
    // sequence counts once: the two bytes EF BF at the end give one U+FFFD. U+FFFD already in the
    // text is clean, and so is 0x7F.
    const struct {
        std::string text;
        bool clean;
        // Equals text wherever clean is true: sanitizing must not alter what the check accepts.
        std::string sanitized;
    } cases[] = {
        {"void main() {\t}\n", true, "void main() {\t}\n"},
        {"\xC3\xBC \xE2\x82\xAC \xF0\x9D\x84\x9E \xEF\xBF\xBD \xEF\xBF\xBD", true,
         "\xC3\xBC \xE2\x82\xAC \xF0\x9D\x84\x9E \xEF\xBF\xBD \xEF\xBF\xBD"},
        {"a\x01" "b\x7F", false, "ab\x7F"},
        {"bad\xFF", false, "bad\xEF\xBF\xBD"},
        {"x\xEF\xBF\xBEy\xEF\xBF\xBFz", false, "xyz"},
        {"end\xEF\xBF", false, "end\xEF\xBF\xBD"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(v::IsXMLText(c.text), c.clean);
        EXPECT_EQ(v::SanitizeXMLText(c.text), c.sanitized);
        std::ostringstream out;
        v::WriteXMLCDATA(c.text, out);
        // One section is enough for these rows because none of them contains "]]>".
        EXPECT_EQ(out.str(), "<![CDATA[" + c.sanitized + "]]>");
    }
}

// Inside CDATA every parser reads a carriage return as a line feed: a text that holds one is written as
// escaped text, which the scan takes and parsers give back whole.
TEST(XML, TextWithCarriageReturnsReadsBackFromEveryParser)
{
    if (!zttest::HaveTool("xmllint"))
        GTEST_SKIP() << "xmllint is not installed";
    // Each carriage return grows to the five bytes of "&#13;", so a run that would just fit one
    // section is five times the limit once escaped.
    const std::string returns(v::MAX_CDATA_SECTION, '\r');
    const struct {
        std::string text;
        // Left empty where the output is too long to spell out; such a row is still scanned and
        // read back.
        std::string written;
    } rows[] = {
        {"a\rb", "a&#13;b"},
        {"a\r\nb\r\n", "a&#13;\nb&#13;\n"},
        {"\r", "&#13;"},
        {" \r]]> <![CDATA[ & <b>\t", " &#13;]]&gt; &lt;![CDATA[ &amp; &lt;b&gt;\t"},
        {"\xF0\x9D\x84\x9E\r\xC3\xBC\x01\xFF", "\xF0\x9D\x84\x9E&#13;\xC3\xBC\xEF\xBF\xBD"},
        // Five bytes a character as references: runs of at most a section's length.
        {returns + "\xE2\x82\xAC" + returns, ""},
    };
    const std::string dir = zt::test::MakeTempDir("xml-returns");
    for (const auto& row : rows) {
        // The last row is longer than two full sections, so the trace shows just the start of a
        // text.
        SCOPED_TRACE(row.text.substr(0, 40));
        std::ostringstream out;
        v::WriteXMLCDATAElement("e", row.text, out, "");
        const std::string written = out.str();
        if (!row.written.empty()) {
            EXPECT_EQ(written, "<e>" + row.written + "</e>");
        }
        EXPECT_EQ(v::ScanXML(written, v::XMLScanLimits()), v::XMLScanResult::OK);
        // The writer sanitizes as it escapes, so what comes back is the sanitized text and not the
        // raw input.
        const std::string expected = v::SanitizeXMLText(row.text);
        std::string read;
        EXPECT_TRUE(v::GetXMLText(Parse(written)->documentElement(), read));
        // Compared inside EXPECT_TRUE so that a mismatch reports two sizes instead of printing
        // both long texts.
        EXPECT_TRUE(read == expected) << read.size() << " bytes read of " << expected.size();
        // libxml2, a parser of another making.
        zt::test::WriteAll(dir + "/e.xml", written);
        std::string lint;
        EXPECT_EQ(zttest::Run("xmllint --xpath 'string(/e)' '" + dir + "/e.xml'", &lint), 0);
        // xmllint may end the printed string with a line feed of its own, so both forms pass.
        EXPECT_TRUE(lint == expected || lint == expected + "\n") << lint.size() << " bytes from xmllint";
    }
}

TEST(XML, AttributeReaders)
{
    // The numbers cover the accepted and the refused spellings: a thousands comma is read, so
    // "1,000" gives 1000, while a hex prefix or a trailing letter refuses the whole value instead
    // of yielding the digits before it.
    auto document = Parse("<e s='text' empty='' n='1,000' hex='0x10' neg='-4' b='On' f='2.5' inf='inf' bad='4x'/>");
    const Poco::XML::Element* e = document->documentElement();

    int n = 0;
    EXPECT_TRUE(v::GetXMLAttribute(e, "n", n));
    EXPECT_EQ(n, 1000);
    // A value that none of the attributes holds, to show that a failed read leaves the caller's
    // variable alone. Callers can therefore preset a default and ignore the result.
    n = 9;
    EXPECT_FALSE(v::GetXMLAttribute(e, "hex", n));
    EXPECT_FALSE(v::GetXMLAttribute(e, "bad", n));
    EXPECT_FALSE(v::GetXMLAttribute(e, "missing", n));
    EXPECT_EQ(n, 9);
    unsigned int u = 3;
    // A negative number is refused for an unsigned target, not wrapped round to a huge one.
    EXPECT_FALSE(v::GetXMLAttribute(e, "neg", u));
    EXPECT_EQ(u, 3u);

    std::string s = "kept";
    EXPECT_FALSE(v::GetXMLAttribute(e, "empty", s)); // empty reads as missing
    EXPECT_EQ(s, "kept");
    EXPECT_TRUE(v::GetXMLAttribute(e, "s", s));
    EXPECT_EQ(s, "text");
    bool b = false;
    EXPECT_TRUE(v::GetXMLAttribute(e, "b", b));
    EXPECT_TRUE(b);
    float f = 0;
    EXPECT_TRUE(v::GetXMLAttribute(e, "f", f));
    EXPECT_EQ(f, 2.5f);
    EXPECT_FALSE(v::GetXMLAttribute(nullptr, "f", f));
}

TEST(XML, ValueTextAndChildren)
{
    // GetXMLText gathers text from nested elements, while GetXMLValue wants the element's own
    // first child to be text. The <w/> between the <v> elements shows that children are picked by
    // name, wherever they stand.
    auto document = Parse("<r><deep><x>12</x></deep><v>7</v><v><![CDATA[8]]></v><w/><v>9</v></r>");
    const Poco::XML::Element* root = document->documentElement();
    int value = 0;
    // The first child of <deep> is an element: no value, though text lies deeper.
    EXPECT_FALSE(v::GetXMLValue(root->getChildElement("deep"), value));
    std::string text;
    EXPECT_TRUE(v::GetXMLText(root->getChildElement("deep"), text));
    EXPECT_EQ(text, "12");
    EXPECT_FALSE(v::GetXMLValue(root->getChildElement("w"), value));
    EXPECT_FALSE(v::GetXMLText(nullptr, text));

    std::vector<int> values;
    for (const Poco::XML::Element* child : v::GetXMLChildElements(root, "v")) {
        ASSERT_TRUE(v::GetXMLValue(child, value));
        values.push_back(value);
    }
    // The order is that of the document, and the 8 shows that a number inside CDATA is read like
    // plain text.
    EXPECT_EQ(values, (std::vector<int>{7, 8, 9}));
    EXPECT_TRUE(v::GetXMLChildElements(nullptr, "v").empty());
}

TEST(XML, ColorAlignmentAndSizing)
{
    v::ColorRGBA color{0.1f, 0.2f, 0.3f, 0.4f};
    // Only r and a are given: the reader overwrites those two and leaves g and b as the caller set
    // them. An element with no children at all returns false instead.
    auto partial = Parse("<c><r>1</r><a>0.5</a></c>");
    EXPECT_TRUE(v::GetXMLColor(partial->documentElement(), color));
    EXPECT_EQ(color.r, 1.0f);
    EXPECT_EQ(color.g, 0.2f);
    EXPECT_EQ(color.a, 0.5f);
    auto childless = Parse("<c/>");
    EXPECT_FALSE(v::GetXMLColor(childless->documentElement(), color));

    std::ostringstream out;
    // Quarters are exact in binary, so the written text is short and the value read back can be
    // compared for equality.
    v::WriteXMLColor("color", v::ColorRGBA{0.25f, 0.5f, 0.75f, 1.0f}, out, "\n");
    EXPECT_EQ(out.str(), "<color>\n<r>0.25</r>\n<g>0.5</g>\n<b>0.75</b>\n<a>1</a>\n</color>\n");
    v::ColorRGBA back;
    EXPECT_TRUE(v::GetXMLColor(Parse(out.str())->documentElement(), back));
    EXPECT_EQ(back.b, 0.75f);

    // Empties the stream, otherwise the color written above would precede the alignment in the
    // comparison.
    out.str("");
    v::WriteXMLAlignment("align", v::Alignment{2, 0}, out, "\n");
    EXPECT_EQ(out.str(), "<align>\n<h>CENTER</h>\n<v>NONE</v>\n</align>\n");
    // Starts from values that differ from those written, so both fields must really be read.
    v::Alignment alignment{3, 3};
    EXPECT_TRUE(v::GetXMLAlignment(Parse(out.str())->documentElement(), alignment));
    EXPECT_EQ(alignment.h, 2);
    EXPECT_EQ(alignment.v, 0);
    // The children may come in either order and in any case, so "bottom" gives 3. An unknown word
    // is not skipped: " LEFT" with its blank sets h to 0 instead of leaving the 2 from before.
    EXPECT_TRUE(v::GetXMLAlignment(Parse("<a><v>bottom</v><h> LEFT</h></a>")->documentElement(), alignment));
    EXPECT_EQ(alignment.h, 0); // blanks are not trimmed
    EXPECT_EQ(alignment.v, 3);

    v::Sizing sizing{9, 9, 9.0f, 9.0f};
    // Only the mode of one axis and the value of the other are given; the two fields without an
    // element keep their 9.
    EXPECT_TRUE(v::GetXMLSizing(Parse("<s><h>fill</h><vw>0.5</vw></s>")->documentElement(), sizing));
    EXPECT_EQ(sizing.modeH, 2);
    EXPECT_EQ(sizing.modeV, 9);
    EXPECT_EQ(sizing.valueH, 9.0f);
    EXPECT_EQ(sizing.valueV, 0.5f);
    EXPECT_EQ(v::SizingModeFromString("Wrap"), 3);
    EXPECT_EQ(v::SizingModeFromString("FIXED"), 1);
    EXPECT_EQ(v::SizingModeFromString("none"), 0);
}

TEST(XML, ScanRefusesWhatTheLimitsForbidBeforeAnyParse)
{
    // Builds depth elements inside one another. The quoted '>' in each start tag must not be taken
    // for the end of the tag, or the rest would be counted as text.
    auto nested = [](int depth) {
        std::string text;
        for (int i = 0; i < depth; ++i)
            text += "<a x='>'>";
        for (int i = 0; i < depth; ++i)
            text += "</a>";
        return text;
    };
    v::XMLScanLimits strict;
    strict.maxDepth = 3;
    // Four elements are allowed but only three levels, so nested(4) stays within the count and
    // must fail on depth alone. The sibling row has the root and four children, five elements, and
    // fails on the count at depth two.
    strict.maxElements = 4;
    strict.refuseDocumentType = true;
    v::XMLScanLimits lenient;
    // The other limits keep their defaults, under which the scan itself lets a document type pass.
    lenient.maxDepth = 3;
    using R = v::XMLScanResult;
    const struct {
        const char* name;
        std::string text;
        R strict;
        R lenient;
    } rows[] = {
        {"at the depth limit", nested(3), R::OK, R::OK},
        {"one level deeper", nested(4), R::TOO_DEEP, R::TOO_DEEP},
        // Empty elements, comments, CDATA and processing instructions add no level.
        {"flat markup", "<?xml version='1.0'?><r><e/><!-- <a><a><a><a> --><![CDATA[<a><a><a><a>]]></r>", R::OK, R::OK},
        {"siblings counted", "<r><e/><e/><e/><e/></r>", R::TOO_MANY_ELEMENTS, R::OK},
        {"document type", "<!DOCTYPE r [<!ENTITY e 'x'>]><r/>", R::DOCUMENT_TYPE, R::OK},
        // An unfinished tag is left for the parser to report.
        {"unfinished tag", "<r><a", R::OK, R::OK},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(v::ScanXML(row.text, strict), row.strict);
        EXPECT_EQ(v::ScanXML(row.text, lenient), row.lenient);
    }
}

// The scan and the parsers meet markup as UTF-8 bytes: in any other encoding the scan would see none of
// it, so the check refuses the text first, in words that name what it is.
TEST(XML, OnlyUTF8TextReachesTheScanAndAnyParser)
{
    using zt::test::Widened;
    const std::string doc = "<?xml version='1.0'?><r>text</r>";
    // The explicit length keeps the zero bytes. As plain literals the first would shrink to FF FE,
    // the UTF-16 little-endian mark, and the second to an empty string.
    const std::string utf32le("\xFF\xFE\0\0", 4), utf32be("\0\0\xFE\xFF", 4);
    const std::string refused = "; only UTF-8 project files are read";
    const struct {
        const char* name;
        std::string text;
        // Offsets in the messages are counted in bytes from zero: in "<r>a" followed by a zero
        // byte, that byte is at 4.
        std::string expected; // empty: read
    } rows[] = {
        {"ASCII", doc, ""},
        {"UTF-8", "<r>\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80</r>", ""},
        {"UTF-8 with its mark", "\xEF\xBB\xBF<r>\xC3\xA9</r>", ""},
        {"UTF-8 declared", "<?xml version='1.0' encoding = \"utf-8\"?><r>\xC3\xA9</r>", ""},
        {"US-ASCII declared over ASCII", "<?xml version='1.0' encoding='US-ASCII'?><r/>", ""},
        {"US-ASCII declared over UTF-8", "<?xml version='1.0' encoding='US-ASCII'?><r>\xC3\xA9</r>",
         "it is US-ASCII by its XML declaration" + refused},
        {"UTF-16 LE with its mark", Widened(doc, 2, false, "\xFF\xFE"), "it is UTF-16 (little-endian)" + refused},
        {"UTF-16 LE without a mark", Widened(doc, 2, false, ""), "it is UTF-16 (little-endian)" + refused},
        {"UTF-16 BE with its mark", Widened(doc, 2, true, "\xFE\xFF"), "it is UTF-16 (big-endian)" + refused},
        {"UTF-16 BE without a mark", Widened(doc, 2, true, ""), "it is UTF-16 (big-endian)" + refused},
        {"UTF-32 LE with its mark", Widened(doc, 4, false, utf32le), "it is UTF-32 (little-endian)" + refused},
        {"UTF-32 LE without a mark", Widened(doc, 4, false, ""), "it is UTF-32 (little-endian)" + refused},
        {"UTF-32 BE with its mark", Widened(doc, 4, true, utf32be), "it is UTF-32 (big-endian)" + refused},
        {"UTF-32 BE without a mark", Widened(doc, 4, true, ""), "it is UTF-32 (big-endian)" + refused},
        {"ISO-8859-1 declared", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r>\xE9</r>",
         "it is ISO-8859-1 by its XML declaration" + refused},
        // The declared name goes into a log line: only the characters a name may hold stay.
        {"a declared name with an escape sequence", "<?xml version='1.0' encoding='x\x1B[31m'?><r/>",
         "it is X??31M by its XML declaration" + refused},
        {"a zero byte", std::string("<r>a\0b</r>", 9), "it is not UTF-8 (a zero byte at offset 4)" + refused},
        {"invalid UTF-8", "<r>\xE9t\xE9</r>", "it is not UTF-8 (no UTF-8 character at offset 3)" + refused},
        {"EBCDIC", "\x4C\x6F\xA7\x94\x93\x40", "it is EBCDIC" + refused},
        // Past the encoding the scan follows, with document types refused whatever the limits say.
        {"a document type in UTF-8", "<!DOCTYPE r [<!ENTITY e 'x'>]><r>&e;</r>",
         "document type declarations are not accepted"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The last argument names the kind of file and reappears in the refusal, as in "only UTF-8
        // project files are read".
        EXPECT_EQ(v::CheckXMLText(row.text, v::XMLScanLimits(), "project files"), row.expected);
    }
}

// The parser takes a piece of markup whole and scans it again as more text comes, so a long one costs the
// square of its length; text and CDATA it takes in pieces. The scan bounds both before the parser runs.
TEST(XML, ScanBoundsOnePieceOfMarkupOrOneTextBeforeAnyParse)
{
    v::XMLScanLimits limits;
    // The markup limit covers the whole tag with its brackets: "<r a='" is 6 bytes, seven digits
    // make 13 and "'/>" makes 16, which still passes. The text limit covers content alone, so a
    // CDATA section of 8 bytes passes although its delimiters bring it to 20.
    limits.maxMarkupBytes = 16;
    limits.maxTextBytes = 8;
    // Longer than both limits, so the unfinished rows show that a piece is refused for its length
    // even when its end never comes.
    const std::string over(20, 'x');
    using R = v::XMLScanResult;
    const struct {
        const char* name;
        std::string text;
        R expected;
    } rows[] = {
        {"a tag of 16 bytes", "<r a='1234567'/>", R::OK},
        {"an attribute one byte longer", "<r a='12345678'/>", R::MARKUP_TOO_LONG},
        {"an unfinished attribute", "<r a='" + over, R::MARKUP_TOO_LONG},
        {"a comment", "<r><!--" + over + "--></r>", R::MARKUP_TOO_LONG},
        {"a processing instruction", "<r><?p " + over + "?></r>", R::MARKUP_TOO_LONG},
        {"an end tag", "<r></r" + over + ">", R::MARKUP_TOO_LONG},
        {"a text of 8 bytes", "<r>12345678</r>", R::OK},
        {"a text of 9 bytes", "<r>123456789</r>", R::TEXT_TOO_LONG},
        {"text after the root", "<r/>" + over, R::TEXT_TOO_LONG},
        {"a CDATA section of 8 bytes", "<r><![CDATA[<<<<>>>>]]></r>", R::OK},
        {"a CDATA section of 9 bytes", "<r><![CDATA[123456789]]></r>", R::TEXT_TOO_LONG},
        {"an unfinished CDATA section", "<r><![CDATA[" + over, R::TEXT_TOO_LONG},
        // As the writer splits long texts: each section counts alone.
        {"two sections of 8 bytes", "<r><![CDATA[12345678]]><![CDATA[12345678]]></r>", R::OK},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(v::ScanXML(row.text, limits), row.expected);
    }
    // The message quotes the limit it is given, so it must receive the same limits as the scan.
    EXPECT_EQ(v::DescribeXMLScanResult(R::MARKUP_TOO_LONG, limits),
              "a tag, comment or declaration is longer than 16 bytes");
    EXPECT_EQ(v::DescribeXMLScanResult(R::TEXT_TOO_LONG, limits), "a text is longer than 8 bytes");
}

// A text longer than one section is written as several that the scan takes, split between characters and
// around "]]>", and reads back whole.
TEST(XML, LongCDATAIsWrittenInSectionsTheScanTakesAndReadsBackWhole)
{
    // Three bytes a character: a section of exactly the limit would end inside one.
    std::string text;
    for (size_t i = 0; i < v::MAX_CDATA_SECTION; ++i)
        text += "\xE2\x82\xAC";
    // The division rounds down to whole three-byte characters, so the insertion never cuts one.
    // With a limit of 10, for example, a section holds at most 9 bytes of such text and the
    // position is 10 / 3 * 3 * 2 = 18, just where two full sections end. The terminator thus meets
    // a split made for length.
    text.insert(v::MAX_CDATA_SECTION / 3 * 3 * 2, "]]>");
    std::ostringstream out;
    v::WriteXMLCDATAElement("e", text, out, "");
    const std::string written = out.str();
    EXPECT_EQ(v::ScanXML(written, v::XMLScanLimits()), v::XMLScanResult::OK);
    // The text holds no "<![CDATA[" of its own, so each match is a section the writer opened.
    for (size_t at = written.find("<![CDATA["); at != std::string::npos; at = written.find("<![CDATA[", at + 1)) {
        const size_t end = written.find("]]>", at);
        // 9 is the length of "<![CDATA[", which leaves the content alone. If no "]]>" followed,
        // end would be npos and the difference far above the limit, so an unclosed section fails
        // here too.
        EXPECT_LE(end - at - 9, v::MAX_CDATA_SECTION);
        // UTF-8 continuation bytes have 10 as their top bits. The lead byte 0xE2 masks to 0xC0 and
        // passes; 0x82 or 0xAC masks to 0x80 and would mean a split character.
        EXPECT_NE(static_cast<unsigned char>(written[at + 9]) & 0xC0, 0x80u) << "a section begins inside a character";
    }
    std::string read;
    EXPECT_TRUE(v::GetXMLText(Parse(written)->documentElement(), read));
    EXPECT_TRUE(read == text) << read.size() << " bytes read of " << text.size();
}

// WriteXMLCDATA writes no tags, so a caller can put out a start tag with attributes first. Its
// result must match what the element writer puts between its tags.
TEST(XML, CDATAOfAnElementWithAttributesSplitsLikeTheElementWriter)
{
    std::ostringstream section;
    v::WriteXMLCDATA("a]]>b\x01", section);
    std::ostringstream element;
    v::WriteXMLCDATAElement("e", "a]]>b\x01", element, "");
    // The terminator is split after its brackets: the first section holds "a]]" and the second
    // ">b", which a parser joins to "a]]>b". The 0x01 is dropped on the way.
    EXPECT_EQ(section.str(), "<![CDATA[a]]]]><![CDATA[>b]]>");
    EXPECT_EQ(element.str(), "<e>" + section.str() + "</e>");
}
