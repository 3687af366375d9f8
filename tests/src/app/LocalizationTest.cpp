/*
 * Checks the application's two-language texts from both ends: the tables themselves and the
 * functions that look things up in them. Fixed labels sit in a flat array indexed by row, while
 * messages are pairs of an English and a Japanese form with %s arguments. Finished English reasons
 * are collected from the code that makes them or written out by hand, then passed through the
 * localizer, which has to find the matching message and carry its arguments over. The chosen
 * language is state that outlives a test, so the tests that change it hold a guard that sets
 * English again.
 */
#include "app/ZTLocalization.h"
#include "app/ZTShaderCompiler.h"
#include "app/ZTUtil.h"

#include "v/core/files/v_Util.h"
#include "v/core/xml/v_XML.h"
#include "v/gpu/meshes/v_Mesh.h"
#include "v/gpu/meshes/v_ModelStream.h"
#include "v/gpu/resources/v_ImageBudget.h"
#include "v/gpu/resources/v_ImageFormats.h"

#include <Poco/Exception.h>
#include <Poco/TemporaryFile.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace {

// Restores English for the tests that follow.
struct LanguageGuard {
    // Being a destructor, this also runs when a failed ASSERT leaves the test early. Without it a
    // later test that expects English stage names would see Japanese ones.
    ~LanguageGuard() { ZTSetLanguage(ZTLanguage::ENGLISH); }
};

// Returns each placeholder whole and in text order, so "%s samples (%s ms)" gives "%s" twice. The
// letter run is greedy and a space counts as a flag: "%5.2fms" is one match including its "ms",
// and "100% of" yields "% of". Both languages go through the same pattern, so only a difference
// between them matters.
std::vector<std::string> Placeholders(const std::string& text)
{
    static const std::regex placeholder("%[-+ #0-9.]*[a-zA-Z?]+");
    std::vector<std::string> found;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), placeholder); it != std::sregex_iterator(); ++it)
        found.push_back(it->str());
    return found;
}

TEST(LocalizationTest, EveryRowHasBothLanguagesWithTheSamePlaceholders)
{
    // Row r keeps its English at index 2r and its Japanese at 2r + 1.
    for (int row = 0; row < ZTText::ROW_COUNT; ++row) {
        const std::string& english = ZTLocalizedText[row * 2];
        const std::string& japanese = ZTLocalizedText[row * 2 + 1];
        EXPECT_FALSE(english.empty()) << row;
        EXPECT_FALSE(japanese.empty()) << row;
        // Comparing the vectors compares order as well as content, so a translation that swaps two
        // different placeholders fails.
        EXPECT_EQ(Placeholders(english), Placeholders(japanese)) << row << ": " << english;
    }
    // A row added or removed needs this number changed too.
    EXPECT_EQ(ZTText::ROW_COUNT, 328);
    // Ties one row name to its text. If the names and the table slipped by a row, the pairs above
    // would still agree with each other, but this line would fail.
    EXPECT_EQ(ZTLocalizedText[ZTText::SAMPLES_MS * 2], "%s samples (%s ms)");
}

TEST(LocalizationTest, TheStoredChoiceSelectsTheColumnAndOtherValuesKeepEnglish)
{
    LanguageGuard guard;
    const struct {
        int64_t stored;
        const char* output;
        const char* fragment;
    } rows[] = {
        {0, "Output", "Fragment"},
        {1, "最終画像", "フラグメント"},
        {2, "Output", "Fragment"},
        {-1, "Output", "Fragment"},
    };
    // The order of the rows matters: 2 comes straight after 1, so it shows that an unknown value
    // goes back to English and does not just leave Japanese in force.
    for (const auto& row : rows) {
        ZTSetLanguage(row.stored);
        EXPECT_EQ(ZTLocalize(ZTText::OUTPUT_IMAGE), row.output) << row.stored;
        EXPECT_EQ(ZTUtil::GetShaderStageName(4), row.fragment) << row.stored;
    }
    ZTSetLanguage(ZTLanguage::JAPANESE);
    // Rows that share an English text keep their own Japanese.
    EXPECT_EQ(ZTLocalize(ZTText::OUTPUT_PAGE), "出力");
    // Some rows are meant to read the same in both languages, which is why the row test asks only
    // for text that is not empty.
    EXPECT_EQ(ZTLocalize(ZTText::MIDI), "MIDI");
    EXPECT_EQ(ZTUtil::GetShaderStageName(1), "テッセ‥制御");
}

// The letter after each "%" of a message.
std::string Arguments(const std::string& text)
{
    std::string letters;
    // The search resumes one character after each percent sign, so "%%" is counted twice: "50%% of
    // %s" gives "%", a space and "s". A percent sign that ends the text is recorded as "%" itself.
    // Either case fails the check that the letters are all "s".
    for (size_t at = text.find('%'); at != std::string::npos; at = text.find('%', at + 1))
        letters.push_back(at + 1 < text.size() ? text[at + 1] : '%');
    return letters;
}

// Every message has a Japanese form of its own with the same arguments, and a text that fits it fits it alone.
TEST(LocalizationTest, EveryMessageHasAJapaneseFormWithItsArguments)
{
    // An empty table would let the loop below pass without checking anything.
    ASSERT_GT(ZTMessageTextCount, 0u);
    std::set<std::string> seen;
    for (size_t row = 0; row < ZTMessageTextCount; ++row) {
        const std::string english = ZTMessageTexts[row].english;
        const std::string japanese = ZTMessageTexts[row].japanese;
        SCOPED_TRACE(english);
        EXPECT_TRUE(seen.insert(english).second) << "twice in the table";
        EXPECT_EQ(Arguments(english), Arguments(japanese));
        // A message without arguments gives an empty string, for which the search also returns
        // npos, so it passes.
        EXPECT_EQ(Arguments(english).find_first_not_of('s'), std::string::npos) << "arguments come as text, %s";
        EXPECT_EQ(english.find("%s%s"), std::string::npos) << "two arguments side by side cannot be told apart";
        EXPECT_TRUE(std::regex_search(english, std::regex("[A-Za-z]{2,}"))) << "a text of arguments alone fits anything";
        // In UTF-8 each byte of a character outside ASCII has its high bit set, so one such byte
        // is enough to show that the text is not plain English.
        EXPECT_TRUE(std::any_of(japanese.begin(), japanese.end(), [](char c) { return c & 0x80; }))
            << "the Japanese form is still English: " << japanese;
    }
}

// The words of a text that are English still: lower-case words of three letters or more, outside quoted
// names and setting keys.
std::vector<std::string> EnglishWords(const std::string& text)
{
    // Quoted names and dotted keys such as general.renderer are taken out first, because they stay
    // as they are in any language. Each is replaced by a space so that the words on either side do
    // not run together.
    static const std::regex names("'[^']*'|[a-z]+(\\.[a-z]+)+");
    // There is no word boundary here, so the tail of a capitalised word counts as well: "Refused"
    // gives "efused". Short units such as "MiB" have no run of three lower-case letters and pass.
    static const std::regex word("[a-z]{3,}");
    const std::string words = std::regex_replace(text, names, " ");
    std::vector<std::string> found;
    for (auto it = std::sregex_iterator(words.begin(), words.end(), word); it != std::sregex_iterator(); ++it)
        found.push_back(it->str());
    return found;
}

// Why the reader refuses a file before reading it, as the open command shows it: without the path.
std::string ReadRefusal(const std::string& path, uint64_t limit)
{
    // Only Poco exceptions count as refusals; anything else escapes and fails the test. A file
    // that is read after all gives "read", which matches none of the exact texts expected further
    // down.
    try {
        v::ReadFile(path, limit);
    } catch (const Poco::Exception& e) {
        const std::string reason = v::FailureReason(e);
        return reason.starts_with(path + ": ") ? reason.substr(path.size() + 2) : reason;
    }
    return "read";
}

// Reasons as the framework makes them, nested in messages as the application shows them: Japanese through
// and through, the arguments kept; what a compiler or a library said stays as it is.
TEST(LocalizationTest, ReasonsAndMessagesShowInJapanese)
{
    LanguageGuard guard;
    // Positions in this list matter: entries 0 and 7 are compared with exact Japanese texts below.
    // A new reason belongs after those, and before the count taken for the file refusals.
    std::vector<std::string> reasons;
    // The length is given because the text holds zero bytes; without it the string would end after
    // "<".
    const std::string utf16("<\0?\0x\0m\0l\0", 10);
    reasons.push_back(v::CheckXMLText(utf16, v::XMLScanLimits(), "project files"));
    reasons.push_back(v::CheckXMLText("<!DOCTYPE x><x/>", v::XMLScanLimits(), "project files"));
    std::string reason;
    v::ImageHeader header;
    EXPECT_FALSE(v::ReadImageHeader(std::string_view("\x89PNG\r\n\x1a\n\0\0", 10), header, reason));
    reasons.push_back(reason);
    EXPECT_FALSE(v::ReadImageHeader(std::string_view("\xff\xd8\xff\xc0\0\x0b\x0c\0\x10\0\x10\x01\x01\x11\0", 15),
                                    header, reason));
    reasons.push_back(reason);
    EXPECT_FALSE(v::CheckImageSize(20000, 10, reason));
    reasons.push_back(reason);
    reasons.push_back("its frames are 9000 x 9000 pixels: " + v::ImageMemoryBudget::GetInstance().DescribeRefusal(1ull << 40));
    v::MeshGeometry geometry;
    std::string text;
    // The callback hands out these 20 bytes and returns false once more is asked for than is left,
    // without moving on. The reader then ends with a reason in text instead of running past the
    // string.
    const std::string garbage = "not an answer at all";
    size_t at = 0;
    v::ReadModelAnswer(
        [&](void* data, size_t size) {
            if (at + size > garbage.size())
                return false;
            std::memcpy(data, garbage.data() + at, size);
            at += size;
            return true;
        },
        geometry, text);
    reasons.push_back("the model reader's answer is malformed: " + text);
    reasons.push_back(std::string(ZTShaderCompiler::kTooSlow) +
                      "a 1280x720 frame would take about 3.2 s (a 32x32 part of it took 4.1 ms)");
    reasons.push_back("Refused a stream 'video/x-h265': it is not one of the video formats the player offers");
    reasons.push_back("the JPEG decoder refuses it: its size is not the one its header gave");
    // The system's own wording is taken at run time, so the localizer has to know what strerror
    // returns, not a copy typed here.
    reasons.push_back("No image saved: cannot write '/1/2 3': " + std::string(std::strerror(ENOSPC)));
    reasons.push_back("decoding its MPEG-4 part 2 frames of 5792 x 5792 pixels: " +
                      v::ImageMemoryBudget::GetInstance().DescribeRefusal(1ull << 40));
    reasons.push_back("the picture of 64 x 48 pixels is coded in frames of 16384 x 16384 pixels; at most 16384 a side "
                      "and 67108864 in all are read");
    reasons.push_back("its VP9 frames cannot all be counted before they are decoded: its frames' lengths run past "
                      "their data");
    reasons.push_back("its MPEG-4 part 2 decoder makes frames of 8192 x 4096 pixels in I420_10LE, more than the 64 x 48 "
                      "pixels counted for it");
    reasons.push_back("its content is none of the video formats the player offers");
    reasons.push_back("neither its name nor its content is of a kind this program opens (projects, shader texts, "
                      "pictures, videos, sounds and models)");
    // Text files the open command refuses before reading them: 600 MiB without a byte written, one byte past
    // the limit, a pipe and a folder.
    Poco::TemporaryFile folder;
    // Poco's temporary file only reserves a name, so the folder is made here. Its destructor
    // removes the folder with everything in it.
    std::filesystem::create_directories(folder.path());
    const std::string huge = folder.path() + "/huge.glsl";
    const std::string justOver = folder.path() + "/over.glsl";
    const std::string pipe = folder.path() + "/pipe.glsl";
    std::ofstream(huge).close();
    std::filesystem::resize_file(huge, 600ull << 20);
    std::ofstream(justOver).close();
    // This makes 1048577 bytes against a limit of 1048576. The refusal is expected in bytes, since
    // rounded to MiB the size and the limit would look equal.
    std::filesystem::resize_file(justOver, (1u << 20) + 1);
    // Nothing ever opens the writing end, so a plain blocking open for reading would hang the
    // test. The refusal has to come before that.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    // Marks where the four file refusals start: the huge file at +0, the one just over the limit
    // at +1, the pipe at +2 and the folder at +3.
    const size_t refusals = reasons.size();
    for (const std::string& path : {huge, justOver, pipe, folder.path()})
        reasons.push_back(ReadRefusal(path, 1u << 20));

    ZTSetLanguage(ZTLanguage::ENGLISH);
    // In English every reason has to come back unchanged, which also covers those built from
    // nested messages.
    for (const std::string& english : reasons)
        EXPECT_EQ(ZTLocalizeText(english), english);
    ZTSetLanguage(ZTLanguage::JAPANESE);
    for (const std::string& english : reasons) {
        SCOPED_TRACE(english);
        const std::string japanese = ZTLocalizeText(english);
        // Comparing with an empty list, not just asking whether it is empty, makes a failure print
        // the words left in English.
        EXPECT_EQ(EnglishWords(japanese), std::vector<std::string>()) << japanese;
    }
    // The English format is the key that finds the message. Its arguments go in as given, so the
    // nested reason is localized first and the path is passed untouched.
    EXPECT_EQ(ZTMessage("Could not open '%s': %s.\nThe open project stays as it was.",
                        {huge, ZTLocalizeText(reasons[refusals])}),
              "「" + huge + "」を開けませんでした: 600 MiB で、上限の 1 MiB を超えています。\n"
              "開いているプロジェクトはそのままです。");
    EXPECT_EQ(ZTLocalizeText(reasons[refusals + 1]), "1048577 バイトで、上限の 1048576 バイトを超えています");
    EXPECT_EQ(ZTLocalizeText(reasons[refusals + 2]), "名前付きパイプで、通常のファイルではありません");
    EXPECT_EQ(ZTLocalizeText(reasons[refusals + 3]), "フォルダーで、通常のファイルではありません");
    EXPECT_EQ(ZTLocalizeText(reasons[0]), "UTF-16（リトルエンディアン）です。UTF-8 のプロジェクトファイルしか読み込めません");
    EXPECT_EQ(ZTLocalizeText(reasons[7]),
              "このシェーダーは描画に時間がかかりすぎます: 1280x720 のフレームの描画に約 3.2 秒かかります（その 32x32 "
              "の部分に 4.1 ミリ秒かかりました）");
    // Only the known outer part is translated; the parser's words after the inner colon stay in
    // English.
    EXPECT_EQ(ZTMessage("Could not open '%s': %s.\nThe open project stays as it was.",
                        {"/tmp/a b.ztproj", ZTLocalizeText("it is not a project: not well-formed (invalid token)")}),
              "「/tmp/a b.ztproj」を開けませんでした: プロジェクトではありません: not well-formed (invalid token)。\n"
              "開いているプロジェクトはそのままです。");
    // The system's words for a failed write, in a save's box.
    EXPECT_EQ(ZTMessage("Could not write '%s': %s.\nNothing was saved.",
                        {"/tmp/a.ztproj", ZTLocalizeText(std::strerror(EROFS))}),
              "「/tmp/a.ztproj」に書き込めませんでした: 読み取り専用のファイルシステムです。\n何も保存されていません。");
    // Words from outside stay as they were said.
    const std::string compiler = "ERROR: 0:3: 'colour' : undeclared identifier\nERROR: 1 compilation errors.";
    EXPECT_EQ(ZTLocalizeText(compiler), compiler);
    EXPECT_EQ(ZTLocalizeText(""), "");
    // A name from outside that repeats the pieces of a message many times over costs each message a bounded
    // number of tries: the text still shows, as its own message where one fits.
    std::string name;
    // The piece is 27 bytes long, so it is added 304 times and the name ends at 8208 bytes.
    while (name.size() < 8192)
        name += " would take about 1 s (a 1x";
    EXPECT_EQ(ZTLocalizeText("'" + name + "' is not a picture in a format this program reads (JPEG, PNG, TGA, BMP, PSD, GIF, "
                             "HDR, PIC)"),
              "「" + name + "」は、このプログラムが読み込める形式（JPEG、PNG、TGA、BMP、PSD、GIF、HDR、PIC）の画像ではありません");
    // Twice the name without a message around it matches no row, so the whole text has to come
    // back as it was.
    EXPECT_EQ(ZTLocalizeText(name + name), name + name);
    // A message that is no row stays English, its arguments in place.
    EXPECT_EQ(ZTMessage("Not a row: %s", {"x"}), "Not a row: x");
}

// Takes no guard because it only reads, and it relies on English being in force. Stages 0 to 5
// have names; an index on either side of that range gives an empty string, not an error.
TEST(LocalizationTest, StageNamesAndSharedColours)
{
    EXPECT_EQ(ZTUtil::GetShaderStageName(0), "Vertex");
    EXPECT_EQ(ZTUtil::GetShaderStageName(1), "Tess.Control");
    EXPECT_EQ(ZTUtil::GetShaderStageName(5), "Compute");
    EXPECT_EQ(ZTUtil::GetShaderStageName(6), "");
    EXPECT_EQ(ZTUtil::GetShaderStageName(-1), "");
    EXPECT_FLOAT_EQ(ZTUtil::kColorRenderPassHeader.r, 76.0f / 255.0f);
    EXPECT_FLOAT_EQ(ZTUtil::kColorRenderPassHeader.g, 57.0f / 255.0f);
    EXPECT_FLOAT_EQ(ZTUtil::kColorRenderPassHeader.a, 1.0f);
}

} // namespace
