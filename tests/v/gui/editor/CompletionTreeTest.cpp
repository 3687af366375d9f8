/*
 * Checks that a completion tree is built for one language tag and answers prefix lookups from that
 * language's words. Find makes a new tree for each call and confirms that it keeps the tag and the
 * prefix it was given. An unknown tag still gives a usable tree, with no words in it.
 */
#include "v/gui/editor/v_CompletionTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

std::vector<std::string> Sorted(std::vector<std::string> words)
{
    std::sort(words.begin(), words.end());
    return words;
}

std::vector<std::string> Find(const std::string& language, const std::string& prefix)
{
    const std::unique_ptr<v::CompletionTree> record = v::CreateCompletionTree(language);
    EXPECT_EQ(record->mLanguage, language);
    record->Lookup(prefix);
    EXPECT_EQ(record->mPrefix, prefix);
    // The matches are sorted, so the tests don't depend on the order in which the tree finds them.
    return Sorted(record->mMatches);
}

TEST(CompletionTreeTest, TagsSelectTheirLanguageAndWholeListsLoad)
{
    // Tags match exactly: Lua has 84 words and lua none, and M is not taken as the start of MTL.
    const struct {
        const char* language;
        size_t words;
    } cases[] = {
        {"GL", 225}, {"GL2", 225}, {"GL3", 225}, {"DX9", 142}, {"MTL", 170}, {"Lua", 84},
        {"ES3", 0},  {"lua", 0},   {"", 0},      {"M", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Find(c.language, "").size(), c.words) << c.language;
    }
}

TEST(CompletionTreeTest, LookupsAreCaseSensitivePrefixesIncludingTheWordItself)
{
    EXPECT_EQ(Find("GL", "mix"), std::vector<std::string>{"mix"});
    EXPECT_TRUE(Find("GL", "Tex").empty());
    EXPECT_EQ(Find("GL", "texel"), (std::vector<std::string>{"texelFetch", "texelFetchOffset"}));
    EXPECT_EQ(Find("Lua", "mat"), (std::vector<std::string>{"match", "math."}));
    EXPECT_EQ(Find("DX9", "texCUBE"),
              (std::vector<std::string>{"texCUBE", "texCUBEbias", "texCUBEgrad", "texCUBElod", "texCUBEproj"}));

    // A second lookup replaces the first one's matches.
    const std::unique_ptr<v::CompletionTree> record = v::CreateCompletionTree("GL");
    record->Lookup("tex");
    EXPECT_GT(record->mMatches.size(), 30u);
    record->Lookup("mix");
    EXPECT_EQ(record->mMatches, std::vector<std::string>{"mix"});
}

} // namespace
