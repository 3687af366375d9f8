/*
 * Checks how project values turn into XML text and back: scalars, vectors, matrices, enumeration
 * words, sampler states and image access modes. Most tests write a value to a string stream, parse
 * that text with ParsedXML and hand the element to the matching reader. Targets are filled
 * beforehand with values the reader should not produce, so a field left alone can be told from one
 * that was set. The rules pinned down are that numbers survive bit for bit, that a refused number
 * or vector leaves its target untouched, and that unknown words fall back to a fixed default.
 */
#include "LoaderXMLSupport.h"

#include "project/ZTLoader.h"
#include "parameters/ZTParameter.h"

#include "v/gpu/textures/v_Texture.h"
#include "v/core/xml/v_XML.h"

#include <glm/gtc/type_ptr.hpp>
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <locale>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The last argument of WriteXMLElement is text put after the closing tag; it is empty here so the
// result is the bare element.
template <class T>
std::string Written(const T& value)
{
    std::ostringstream out;
    v::WriteXMLElement("e", value, out, "");
    return out.str();
}

// Comparing bytes tells -0.0f from 0.0f, which == would treat as equal.
template <class T>
bool SameBits(const T& a, const T& b)
{
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

// Writes, reads back through the matching reader and compares bit for bit.
template <class T, class Read>
void ExpectRoundTrip(const T& value, Read read)
{
    // A failed ASSERT leaves only this helper, so a caller's loop still goes on to its next value;
    // the text is printed to show which one failed.
    const std::string text = Written(value);
    ParsedXML xml(text);
    T back{};
    ASSERT_TRUE(read(xml.First(), back)) << text;
    EXPECT_TRUE(SameBits(value, back)) << text;
}

// Plain functions with a fixed type, because the name of an overloaded or templated reader could
// not be passed as the Read argument.
bool ReadFloat(const Poco::XML::Element* e, float& out) { return v::GetXMLNumber(e, out); }
bool ReadDouble(const Poco::XML::Element* e, double& out) { return v::GetXMLNumber(e, out); }

// Groups digits by three with dots and uses a decimal comma, so a stream that obeyed it would
// print 1234567 as 1.234.567.
struct CommaLocale : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    std::string do_grouping() const override { return "\3"; }
};

} // namespace

TEST(LoaderValues, ScalarTexts)
{
    // The smallest int32 is spelled as a subtraction because 2147483648 does not fit an int before
    // the minus is applied. The mat2 row shows the nesting: glm stores columns, so the outer x
    // holds the first column, 1 and 2, and the outer y holds 3 and 4.
    const std::pair<std::string, std::string> rows[] = {
        {Written(true), "<e>1</e>"},
        {Written(false), "<e>0</e>"},
        {Written(int32_t(-2147483647 - 1)), "<e>-2147483648</e>"},
        {Written(uint32_t(4294967295u)), "<e>4294967295</e>"},
        {Written(uint64_t(18446744073709551615ull)), "<e>18446744073709551615</e>"},
        {Written(1280.0f), "<e>1280</e>"},
        {Written(0.1f), "<e>0.1</e>"},
        {Written(1e-7f), "<e>1e-07</e>"},
        {Written(-2.5), "<e>-2.5</e>"},
        {Written(glm::bvec2(true, false)), "<e><x>1</x><y>0</y></e>"},
        {Written(glm::ivec3(1, -2, 3)), "<e><x>1</x><y>-2</y><z>3</z></e>"},
        {Written(glm::mat2(1.0f, 2.0f, 3.0f, 4.0f)), "<e><x><x>1</x><y>2</y></x><y><x>3</x><y>4</y></y></e>"},
    };
    for (const auto& [written, expected] : rows)
        EXPECT_EQ(written, expected);

    std::ostringstream out;
    v::WriteXMLElement("e", 0.5f, out, "\n");
    EXPECT_EQ(out.str(), "<e>0.5</e>\n");
}

TEST(LoaderValues, NumbersIgnoreTheStreamLocale)
{
    std::ostringstream out;
    // The locale owns the facet and deletes it, so the bare new needs no matching delete.
    out.imbue(std::locale(std::locale::classic(), new CommaLocale));
    v::WriteXMLElement("e", 1234.5f, out, "");
    v::WriteXMLElement("e", int32_t(1234567), out, "");
    EXPECT_EQ(out.str(), "<e>1234.5</e><e>1234567</e>");
}

TEST(LoaderValues, FloatsAndDoublesReadBackExactly)
{
    // The edges of the type: a negative zero whose sign must survive, the smallest normal and
    // subnormal values, both ends of the range, and fractions with no exact binary form.
    const float floats[] = {0.1f, 1.0f / 3.0f, -0.0f, FLT_MIN, FLT_MAX, -FLT_MAX, FLT_TRUE_MIN, 16777215.0f, 6.2831855f, 123456.79f};
    for (float value : floats)
        ExpectRoundTrip(value, ReadFloat);
    const double doubles[] = {0.1, 1.0 / 3.0, DBL_MIN, DBL_MAX, 2.5e-300, 1e21};
    for (double value : doubles)
        ExpectRoundTrip(value, ReadDouble);
}

TEST(LoaderValues, VectorsAndMatricesRoundTrip)
{
    // 4294967295 fails if it passes through a signed 32-bit integer on the way. The generic
    // lambdas let each glm type pick its own GetXMLVector.
    ExpectRoundTrip(glm::uvec2(0, 4294967295u), [](auto e, auto& o) { return v::GetXMLVector(e, o); });
    ExpectRoundTrip(glm::uvec3(1, 2, 3), [](auto e, auto& o) { return v::GetXMLVector(e, o); });
    ExpectRoundTrip(glm::ivec2(-1, 2), [](auto e, auto& o) { return v::GetXMLVector(e, o); });
    ExpectRoundTrip(glm::ivec3(-1, 2, -3), [](auto e, auto& o) { return v::GetXMLVector(e, o); });
    ExpectRoundTrip(glm::ivec4(2147483647, -2147483647 - 1, 0, 5), [](auto e, auto& o) { return v::GetXMLVector(e, o); });
    ExpectRoundTrip(glm::bvec2(false, true), [](auto e, auto& o) { return v::GetXMLVector(e, o); });
    ExpectRoundTrip(glm::vec2(0.1f, -7.25f), [](auto e, auto& o) { return v::GetXMLVector(e, o); });
    ExpectRoundTrip(glm::vec3(1e-7f, 3e38f, -1.0f / 3.0f), [](auto e, auto& o) { return v::GetXMLVector(e, o); });
    ExpectRoundTrip(glm::vec4(0.2f, 0.4f, 0.6f, 0.8f), [](auto e, auto& o) { return v::GetXMLVector(e, o); });

    // Matrices are read as the constant reader reads them: through a matrix parameter.
    const glm::mat3 m3(0.1f, 0.2f, 0.3f, 1.1f, 1.2f, 1.3f, 2.1f, 2.2f, 2.3f);
    // ReadParameterValue is given the parent of the value element, hence Root() and not First().
    // The nine floats are then compared with the bytes held by the parameter's uniform.
    std::unique_ptr<ZTParameter> parameter(ZTParameter::Create(ZTParameter::CONSTANT_FLOAT33, "m", "m", nullptr, nullptr));
    std::ostringstream body;
    v::WriteXMLElement("value", m3, body, "");
    ParsedXML param(body.str());
    ZTLoader::ReadParameterValue(parameter.get(), param.Root());
    EXPECT_EQ(0, std::memcmp(parameter->GetUniform()->mValue.data(), glm::value_ptr(m3), sizeof(m3)));
}

TEST(LoaderValues, ScalarReadingRules)
{
    struct Row {
        const char* text;
        bool parses;
        bool value;
    };
    // Words are accepted in either case and a number other than 0, such as 7, counts as true.
    const Row bools[] = {
        {"1", true, true}, {"true", true, true}, {"YES", true, true}, {"on", true, true}, {"7", true, true},
        {"0", true, false}, {"false", true, false}, {"No", true, false}, {"off", true, false}, {"maybe", false, false},
    };
    for (const Row& row : bools) {
        ParsedXML xml(std::string("<e>") + row.text + "</e>");
        // Starts as the opposite of the expected value, so a parsed row must really write it. For
        // "maybe" it starts true and has to stay true.
        bool value = !row.value;
        EXPECT_EQ(v::GetXMLValue(xml.First(), value), row.parses) << row.text;
        EXPECT_EQ(value, row.parses ? row.value : !row.value) << row.text;
    }

    // Refused texts leave the target as it was.
    const char* badFloats[] = {"nan", "NaN", "inf", "-inf", "1e39", "-1e39", "1e400", "abc", "1.5x", "", " "};
    for (const char* text : badFloats) {
        ParsedXML xml(std::string("<e>") + text + "</e>");
        float f = 42.0f;
        double d = 42.0;
        EXPECT_FALSE(v::GetXMLNumber(xml.First(), f)) << text;
        EXPECT_EQ(f, 42.0f) << text;
        // 1e39 is beyond the largest float, about 3.4e38, but fits a double, so only the float
        // reader must refuse it; 1e400 is too large for both.
        if (std::string(text) != "1e39" && std::string(text) != "-1e39") {
            EXPECT_FALSE(v::GetXMLNumber(xml.First(), d)) << text;
            EXPECT_EQ(d, 42.0) << text;
        }
    }
    // The first two are one step outside the int32 range. The y child is valid in each row, so a
    // target still at (5, 6) proves that y is not stored when x is refused.
    const char* badInts[] = {"2147483648", "-2147483649", "99999999999999999999", "1.5", "x"};
    for (const char* text : badInts) {
        ParsedXML xml(std::string("<v><x>") + text + "</x><y>1</y></v>");
        glm::ivec2 target(5, 6);
        EXPECT_FALSE(v::GetXMLVector(xml.First(), target)) << text;
        EXPECT_EQ(target, glm::ivec2(5, 6)) << text;
    }
    // A minus sign is refused for unsigned targets instead of wrapping -1 round to 4294967295.
    ParsedXML negative("<v><x>-1</x><y>1</y></v>");
    glm::uvec2 unsignedTarget(3, 4);
    EXPECT_FALSE(v::GetXMLVector(negative.First(), unsignedTarget));
    EXPECT_EQ(unsignedTarget, glm::uvec2(3, 4));

    // Spellings other programs write still read: spaces, a plus sign.
    ParsedXML loose("<a> 2.5 </a><b>+0.5</b>");
    float a = 0.0f;
    float b = 0.0f;
    EXPECT_TRUE(v::GetXMLNumber(loose.Root()->getChildElement("a"), a));
    EXPECT_TRUE(v::GetXMLNumber(loose.Root()->getChildElement("b"), b));
    EXPECT_EQ(a, 2.5f);
    EXPECT_EQ(b, 0.5f);
}

TEST(LoaderValues, VectorsAreAllOrNothing)
{
    const std::pair<const char*, bool> rows[] = {
        {"<v><z>3</z><y>2</y><x>1</x></v>", true}, // order of the children does not matter
        {"<v><x>1</x><y>2</y></v>", false},
        {"<v><x>1</x><y>2</y><z>nan</z></v>", false},
        {"<v><x>1</x><y></y><z>3</z></v>", false},
        {"<v><x>1</x><y>2</y><q><z>3</z></q></v>", false}, // only direct children count
        {"<v/>", false},
    };
    for (const auto& [text, parses] : rows) {
        ParsedXML xml(text);
        // None of these components appears in the rows, so a partly stored vector such as (1, 2,
        // 9) would show.
        glm::vec3 target(7.0f, 8.0f, 9.0f);
        EXPECT_EQ(v::GetXMLVector(xml.First(), target), parses) << text;
        EXPECT_EQ(target, parses ? glm::vec3(1.0f, 2.0f, 3.0f) : glm::vec3(7.0f, 8.0f, 9.0f)) << text;
    }
    glm::vec2 none(1.0f, 2.0f);
    // A missing element counts as a failed read, so callers may pass the result of a child lookup
    // unchecked.
    EXPECT_FALSE(v::GetXMLVector(nullptr, none));
}

TEST(LoaderValues, EnumerationWords)
{
    // One table per enumeration: a word's position in words is its number in both directions.
    // writtenForOther is the word for numbers outside the table, and unknown is the number for
    // words outside it.
    struct Row {
        std::function<std::string(int32_t)> write;
        std::function<int32_t(const std::string&)> read;
        std::vector<std::string> words;
        std::string writtenForOther;
        int32_t unknown;
    };
    // The fallback need not be entry 0: compare functions fall back to LESS, which is number 2, in
    // both directions.
    const Row tables[] = {
        // Primitive types keep their numbers in files: the words are written and read in this order.
        {[](int32_t value) { return PrimitiveTypeToString(static_cast<v::PrimitiveType>(value)); },
         [](const std::string& text) { return static_cast<int32_t>(PrimitiveTypeFromString(text)); },
         {"POINTS", "LINES", "LINE_STRIP", "TRIANGLES", "TRIANGLE_STRIP", "TRIANGLE_FAN", "PATCHES"}, "POINTS", 0},
        {SrcBlendFactorToString, SrcBlendFactorFromString,
         {"ZERO", "ONE", "DST_COLOR", "ONE_MINUS_DST_COLOR", "SRC_ALPHA", "ONE_MINUS_SRC_ALPHA", "DST_ALPHA",
          "ONE_MINUS_DST_ALPHA", "SRC_ALPHA_SATURATE"},
         "ZERO", 0},
        {DstBlendFactorToString, DstBlendFactorFromString,
         {"ZERO", "ONE", "SRC_COLOR", "ONE_MINUS_SRC_COLOR", "SRC_ALPHA", "ONE_MINUS_SRC_ALPHA", "DST_ALPHA",
          "ONE_MINUS_DST_ALPHA"},
         "ZERO", 0},
        {BlendEquationToString, BlendEquationFromString, {"ADD", "SUBTRACT", "REVERSE_SUBTRACT", "MIN", "MAX"}, "ADD", 0},
        {CompareFuncToString, CompareFuncFromString,
         {"NEVER", "ALWAYS", "LESS", "LESS_EQUAL", "EQUAL", "GREATER_EQUAL", "GREATER", "NOT_EQUAL"}, "LESS", 2},
    };
    for (const Row& table : tables) {
        for (size_t i = 0; i < table.words.size(); ++i) {
            const std::string& word = table.words[i];
            EXPECT_EQ(table.write(static_cast<int32_t>(i)), word);
            std::string lower = word;
            // std::tolower is undefined for negative values, which a plain char may hold, hence
            // the cast to unsigned char.
            for (char& c : lower)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            EXPECT_EQ(table.read(word), static_cast<int32_t>(i)) << word;
            EXPECT_EQ(table.read(lower), static_cast<int32_t>(i)) << lower;
        }
        // Probes just below the table, just past its end and far beyond. With five blend
        // equations, -1, 5 and the int32 maximum must each give "ADD".
        EXPECT_EQ(table.write(-1), table.writtenForOther);
        EXPECT_EQ(table.write(static_cast<int32_t>(table.words.size())), table.writtenForOther);
        EXPECT_EQ(table.write(std::numeric_limits<int32_t>::max()), table.writtenForOther);
        EXPECT_EQ(table.read("bogus"), table.unknown);
        // Words are matched without trimming, unlike numbers, which may have spaces around them.
        EXPECT_EQ(table.read(" " + table.words[1]), table.unknown);
        EXPECT_EQ(table.read(""), table.unknown);
    }
    // SRC_ALPHA_SATURATE exists only as a source factor, number 8; as a destination it is unknown
    // and becomes 0, ZERO.
    EXPECT_EQ(DstBlendFactorFromString("src_alpha_saturate"), 0);
    EXPECT_EQ(SrcBlendFactorFromString("src_alpha_saturate"), 8);
    EXPECT_EQ(TextureWrapFromString("clamp"), 1);
    EXPECT_EQ(TextureWrapFromString("Repeat"), 0);
    EXPECT_EQ(TextureWrapFromString("MIRROR"), 0);
}

TEST(LoaderValues, SamplerStateRoundTripsThroughWords)
{
    struct Row {
        v::SamplerState written;
        v::SamplerState read;
    };
    // The fields are minFilter, magFilter, wrapS, wrapT and compareFunc. In the last row 6, 2, 2
    // and -1 lie outside their tables, so the writer stores its default words and the reader
    // returns zeros.
    const Row rows[] = {
        {{0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}},
        {{5, 1, 1, 0, 0}, {5, 1, 1, 0, 0}},
        {{3, 1, 0, 1, 0}, {3, 1, 0, 1, 0}},
        // Values outside the tables come back as the writer's defaults.
        {{6, 2, 2, -1, 0}, {0, 0, 0, 0, 0}},
    };
    for (const Row& row : rows) {
        std::ostringstream out;
        ZTLoader::WriteSamplerState(row.written, out, "");
        ParsedXML xml(out.str());
        // No valid entry is 9, so a field the reader skipped would stand out. compareFunc has no
        // element in the file and must keep its 4.
        v::SamplerState state{9, 9, 9, 9, 4};
        ZTLoader::ReadSamplerState(state, xml.Root());
        EXPECT_EQ(state.minFilter, row.read.minFilter) << out.str();
        EXPECT_EQ(state.magFilter, row.read.magFilter) << out.str();
        EXPECT_EQ(state.wrapS, row.read.wrapS) << out.str();
        EXPECT_EQ(state.wrapT, row.read.wrapT) << out.str();
        EXPECT_EQ(state.compareFunc, 4) << "never stored";
    }

    std::ostringstream out;
    ZTLoader::WriteSamplerState({4, 0, 1, 0, 0}, out, "");
    EXPECT_EQ(out.str(), "<samplerState><minFilter><![CDATA[LINEAR_NEAREST]]></minFilter><magFilter><![CDATA[NEAREST]]></magFilter>"
                         "<wrapS><![CDATA[CLAMP]]></wrapS><wrapT><![CDATA[REPEAT]]></wrapT></samplerState>");

    // Lower-case words read; absent or empty children and unknown words keep or default their field.
    ParsedXML partial("<samplerState><minFilter>linear_linear</minFilter><magFilter></magFilter><wrapT>Clamp</wrapT>"
                      "<wrapS>spiral</wrapS></samplerState>");
    // Traced by field: minFilter goes from 1 to 5, magFilter keeps 1 because its element is empty,
    // wrapS drops from 1 to 0 for the unknown word, and wrapT goes from 0 to 1.
    v::SamplerState state{1, 1, 1, 0, 0};
    ZTLoader::ReadSamplerState(state, partial.Root());
    EXPECT_EQ(state.minFilter, 5);
    EXPECT_EQ(state.magFilter, 1);
    EXPECT_EQ(state.wrapS, 0);
    EXPECT_EQ(state.wrapT, 1);
    // There is nothing to compare here: the call only has to return when the element is missing.
    ZTLoader::ReadSamplerState(state, nullptr);
}

TEST(LoaderValues, ImageAccessRoundTripsThroughWords)
{
    // 3 and -1 have no word, so an empty accessMode is written, and reading that back leaves mode
    // at its starting 7.
    const std::pair<int32_t, int32_t> rows[] = {{0, 0}, {1, 1}, {2, 2}, {3, 7}, {-1, 7}};
    for (const auto& [written, read] : rows) {
        std::ostringstream out;
        ZTLoader::WriteImageParams(written, out, "");
        ParsedXML xml(out.str());
        int32_t mode = 7;
        ZTLoader::ReadImageParams(mode, xml.Root());
        EXPECT_EQ(mode, read) << out.str();
    }
    std::ostringstream out;
    ZTLoader::WriteImageParams(9, out, "");
    EXPECT_EQ(out.str(), "<imageParams><accessMode><![CDATA[]]></accessMode></imageParams>");

    ParsedXML lower("<imageParams><accessMode>read_write</accessMode></imageParams>");
    int32_t mode = 0;
    ZTLoader::ReadImageParams(mode, lower.Root());
    EXPECT_EQ(mode, 2);
    ParsedXML unknown("<imageParams><accessMode>EXECUTE</accessMode></imageParams>");
    // An unknown word resets the mode, here from 2 to 0, whereas an empty one keeps it.
    ZTLoader::ReadImageParams(mode, unknown.Root());
    EXPECT_EQ(mode, 0);
}
