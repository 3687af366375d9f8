/*
 * Checks the text functions mostly through tables of inputs and expected results, where the rows
 * at the edges fix the rules. UTF-8 positions and counts are in code points, while tabs, padding,
 * chunks and hex work on bytes. Bad input is treated differently from function to function: some
 * give an empty or unchanged result, some repair it and some throw, so a change must keep the way
 * of each.
 */
#include "tests/v/core/TestTools.h"

#include "v/core/text/v_NumberReader.h"
#include "v/core/text/v_Text.h"

#include <gtest/gtest.h>

#include <tuple>
#include <utility>

namespace {

// Six bytes but five code points, so an index counted in bytes gives a different result from "é"
// on.
const std::string kHello = "h\xC3\xA9llo"; // "héllo"

} // namespace

// DJB2 starts at 5381 and does hash * 33 + byte, with the byte signed: "a" gives 177573 + 97 =
// 177670, and 0xE9 counts as -23 and gives 177550. The remainder below keeps the port between
// 10035 and 65534.
TEST(Text, Hashes)
{
    struct Row {
        std::string text;
        uint32_t djb2;
    } rows[] = {{"", 5381u}, {"a", 177670u}, {"abc", 193485963u}, {"\xE9", 177550u}};
    for (const Row& row : rows)
        EXPECT_EQ(v::HashDJB2(row.text.c_str()), row.djb2) << row.text;
    EXPECT_EQ(v::HashSDBM(""), 0u);
    EXPECT_EQ(v::HashSDBM("abc"), 807794786u);
    // The single-instance port of the product.
    EXPECT_EQ(v::HashDJB2("Zentrope") % 55500 + 10035, 20351u);
}

TEST(Text, LengthValidityAndIteration)
{
    EXPECT_EQ(v::UTF8Length("\xC3\xA9"), 1u);
    // Invalid text has length 0, just like empty text; UTF8IsValid tells the two apart.
    EXPECT_EQ(v::UTF8Length("\xC3"), 0u);
    EXPECT_EQ(v::UTF8Length(""), 0u);
    EXPECT_TRUE(v::UTF8IsValid(""));
    EXPECT_FALSE(v::UTF8IsValid("\xED\xA0\x80")); // a surrogate
    EXPECT_FALSE(v::UTF8IsValid("\xC0\xAF"));     // overlong

    std::vector<uint32_t> codePoints;
    for (auto it = v::UTF8Begin(kHello); it != v::UTF8End(kHello); ++it)
        codePoints.push_back(*it);
    EXPECT_EQ(codePoints, (std::vector<uint32_t>{'h', 0xE9, 'l', 'l', 'o'}));
    // Stepping over the valid "a" works. The bad byte throws when it is read, not when the
    // iterator arrives at it.
    const std::string broken = "a\xFF";
    auto it = v::UTF8Begin(broken);
    ++it;
    EXPECT_THROW(*it, utf8::invalid_utf8);
}

TEST(Text, Substr)
{
    // A negative count takes the rest, and so does one at least as long as the text: 6 on "abcdef"
    // from 4 gives "ef". A smaller count that runs past the end gives nothing, as 4 + 3 does.
    struct Row {
        std::string text;
        int64_t start;
        int64_t count;
        std::string result;
    } rows[] = {
        {kHello, 1, 2, "\xC3\xA9l"},
        {kHello, 0, 0, ""},
        {kHello, 6, -1, ""},
        {kHello, 5, -1, ""},
        {kHello, -1, 2, ""},
        {"abcdef", 4, 3, ""},
        {"abcdef", 4, 6, "ef"},
        {"abcdef", 4, -5, "ef"},
        {"ab\xFF", 0, 1, "ab\xFF"}, // invalid text has length 0, so every count takes the rest
        {"a\xFF" "bc", 2, -1, ""},
    };
    for (const Row& row : rows)
        EXPECT_EQ(v::UTF8Substr(row.text, row.start, row.count), row.result) << row.text << " " << row.start << " " << row.count;
}

TEST(Text, EraseAndInsert)
{
    // A range that runs past the end erases nothing. Unlike in UTF8Substr, a count of 5 on five
    // code points does not stand for the rest; a negative one does.
    struct EraseRow {
        int64_t start;
        int64_t count;
        std::string result;
    } erases[] = {{1, 2, "hlo"}, {2, -1, "h\xC3\xA9"}, {4, 5, kHello}, {0, 0, kHello}, {-1, 1, kHello}, {6, -1, kHello}};
    for (const EraseRow& row : erases) {
        std::string text = kHello;
        v::UTF8Erase(text, row.start, row.count);
        EXPECT_EQ(text, row.result) << row.start << " " << row.count;
    }

    // The index may equal the length, which appends. The invalid text has length 0, so 0 is the
    // one place it offers.
    struct InsertRow {
        std::string text;
        int64_t index;
        std::string result;
    } inserts[] = {{"ab", 2, "abX"}, {"ab", 3, "ab"}, {"ab", -1, "ab"}, {"\xFF", 0, "X\xFF"}, {"\xC3\xA9z", 1, "\xC3\xA9Xz"}};
    for (const InsertRow& row : inserts) {
        std::string text = row.text;
        v::UTF8Insert(text, "X", row.index);
        EXPECT_EQ(text, row.result) << row.text << " " << row.index;
    }
}

TEST(Text, ReverseLatin1AndRepair)
{
    // The literal is split because a hex escape takes in all hex digits that follow, and "a" is
    // one.
    EXPECT_EQ(v::UTF8Reverse("a\xC3\xA9"), "\xC3\xA9" "a");
    EXPECT_EQ(v::UTF8Reverse("\xC3"), "\xC3");
    // A lone lead byte comes back unchanged, but one followed by a letter throws, so callers must
    // expect both.
    EXPECT_THROW(v::UTF8Reverse("\xC3\x41"), utf8::not_enough_room);

    // "é" and the euro sign are left out without a substitute.
    EXPECT_EQ(v::UTF8ToLatin1("a\xC3\xA9\xE2\x82\xAC" "b"), "ab");
    // An invalid byte ends the conversion, so the "b" after it is lost.
    EXPECT_EQ(v::UTF8ToLatin1("a\xFF" "b"), "a");

    // A sequence cut short becomes one replacement character, however many of its bytes were
    // there, and the letter that broke it is kept.
    struct Row {
        std::string text;
        std::string repaired;
    } rows[] = {
        {"a\xFF" "b", "a\xEF\xBF\xBD" "b"},
        {"\xE2\x82\x41", "\xEF\xBF\xBD\x41"},
        {"\x61\xE2\x82", "\x61\xEF\xBF\xBD"},
        {kHello, kHello},
    };
    for (const Row& row : rows)
        EXPECT_EQ(v::ReplaceInvalidUTF8(row.text), row.repaired);

    const Poco::UTF16String wide = v::UTF8ToUTF16("a\xF0\x9F\x98\x80");
    EXPECT_EQ(wide.size(), 3u); // one surrogate pair
    EXPECT_EQ(v::UTF16ToUTF8(wide), "a\xF0\x9F\x98\x80");
}

TEST(Text, ByteStringHelpers)
{
    // Tabs go to the next multiple of 4, counted from start: one at column 2 gives two spaces. A
    // line end sets the column back to 0, and "é" counts as two columns because bytes are counted.
    struct TabRow {
        std::string text;
        uint64_t start;
        std::string result;
    } tabs[] = {{"a\tb", 0, "a   b"}, {"\t", 2, "  "}, {"ab\n\tc", 0, "ab\n    c"}, {"\xC3\xA9\t", 0, "\xC3\xA9  "}};
    for (const TabRow& row : tabs)
        EXPECT_EQ(v::ExpandTabs(row.text, 4, row.start), row.result);

    // Control bytes and 0x7F become three octal digits, while 0xC8 passes through as it is.
    EXPECT_EQ(v::QuoteString(std::string("a\x01\t\"\xC8\x7F\\", 7)), "\"a\\001\\t\\\"\xC8\\177\\\\\"");
    EXPECT_EQ(v::SplitIntoChunks("abcde", 2), (std::vector<std::string>{"ab", "cd", "e"}));
    EXPECT_EQ(v::SplitIntoChunks("abcde", 5), (std::vector<std::string>{"abcde"}));
    // A chunk size of 0 gives no chunks instead of a loop without progress.
    EXPECT_TRUE(v::SplitIntoChunks("abcde", 0).empty());
    EXPECT_EQ(v::PadString("7", '0', 3, false), "007");
    EXPECT_EQ(v::PadString("7", '0', 3, true), "700");
    EXPECT_EQ(v::PadString("1234", '0', 3, true), "1234");
    EXPECT_EQ(v::CountLeadingChars("   x", ' '), 3u);
    EXPECT_EQ(v::CountLeadingChars("xxx", 'x'), 3u);
    EXPECT_EQ(v::CountLeadingChars("", 'x'), 0u);
    // The length is given because the first byte is zero and would end a plain literal.
    EXPECT_EQ(v::BytesToHex(std::string("\x00\xAB\x7F", 3)), "00AB7F");
}

TEST(Text, LineEndsAndTextFiles)
{
    // CR LF is one line end and a lone CR another, so "\r\n\r" gives two.
    EXPECT_EQ(v::ConvertLineEndingsToLF("a\r\n\rb\n"), "a\n\nb\n");
    EXPECT_EQ(v::ConvertLineEndingsToNative("a\r\n\rb\n"), "a\n\nb\n");

    const std::string dir = zt::test::MakeTempDir("text-files");
    zt::test::WriteAll(dir + "/crlf.txt", "a\r\nb");
    EXPECT_EQ(v::ReadFileText(dir + "/crlf.txt"), "a\r\nb"); // byte for byte on this platform
    v::WriteFileText("x\ny\n", dir + "/out.txt");
    EXPECT_EQ(zt::test::ReadAll(dir + "/out.txt"), "x\ny\n");
}

TEST(Text, ShortestFloatTextAndWholeNumbersOf32Bits)
{
    // The exponent form starts at a million and is used again below 0.000001. Negative zero loses
    // its sign.
    const std::pair<float, const char*> floats[] = {
        {1000000.0f, "1e+6"}, {100000.0f, "100000"}, {0.000001f, "0.000001"}, {1.5e-7f, "1.5e-7"},
        {-0.0f, "0"},         {0.0f, "0"},           {0.1f, "0.1"},           {-2.5f, "-2.5"},
    };
    for (const auto& [value, text] : floats)
        EXPECT_EQ(v::FormatShortest(value), text) << text;

    const std::tuple<const char*, bool, int32_t> wholes[] = {
        {"1,000", true, 1000},        {" -4 ", true, -4},           {"2147483647", true, 2147483647},
        {"2147483648", false, 0},     {"-2147483649", false, 0},    {"3.7", false, 0},
        {"", false, 0},               {"-", false, 0},
    };
    for (const auto& [text, accepted, expected] : wholes) {
        // Set to a value no row expects, to show that a refused text leaves the caller's number
        // alone.
        int32_t value = 7;
        EXPECT_EQ(v::ReadTypedNumber(text, value), accepted) << text;
        EXPECT_EQ(value, accepted ? expected : 7) << text;
    }
}
