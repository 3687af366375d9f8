#include "app/ZTLocalization.h"
#include "app/ZTUtil.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

namespace {

// Restores English for the tests that follow.
struct LanguageGuard {
    ~LanguageGuard() { ZTSetLanguage(ZTLanguage::ENGLISH); }
};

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
    for (int row = 0; row < ZTText::ROW_COUNT; ++row) {
        const std::string& english = ZTLocalizedText[row * 2];
        const std::string& japanese = ZTLocalizedText[row * 2 + 1];
        EXPECT_FALSE(english.empty()) << row;
        EXPECT_FALSE(japanese.empty()) << row;
        EXPECT_EQ(Placeholders(english), Placeholders(japanese)) << row << ": " << english;
    }
    EXPECT_EQ(ZTText::ROW_COUNT, 328);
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
    for (const auto& row : rows) {
        ZTSetLanguage(row.stored);
        EXPECT_EQ(ZTLocalize(ZTText::OUTPUT_IMAGE), row.output) << row.stored;
        EXPECT_EQ(ZTUtil::GetShaderStageName(4), row.fragment) << row.stored;
    }
    ZTSetLanguage(ZTLanguage::JAPANESE);
    // Rows that share an English text keep their own Japanese.
    EXPECT_EQ(ZTLocalize(ZTText::OUTPUT_PAGE), "出力");
    EXPECT_EQ(ZTLocalize(ZTText::MIDI), "MIDI");
    EXPECT_EQ(ZTUtil::GetShaderStageName(1), "テッセ‥制御");
}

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
