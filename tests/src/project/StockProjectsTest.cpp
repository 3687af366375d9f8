// The stock list and the packed stock projects, without a render device.
#include "project/ZTStockProjects.h"

#include "v/core/files/v_Util.h"

#include <Poco/AutoPtr.h>
#include <Poco/DOM/DOMParser.h>
#include <Poco/DOM/Document.h>
#include <Poco/DOM/Element.h>
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

namespace {

struct GroupShape {
    const char* name;
    size_t links;
    const char* separator; // nullptr: the group has none
    size_t projects;
};

// The order and shape of the list: links first, then a separator, then the projects.
const GroupShape kGroups[] = {
    {"Templates", 0, nullptr, 2},
    {"Zentrope", 0, nullptr, 4},
    {"Patterns and Tilings", 3, "---------", 14},
    {"Light and Colour", 3, "---------", 15},
    {"Sketchbook", 1, "---------", 50},
    {"Shapes and Distance Fields", 2, "-----------------", 16},
};

bool IsLink(const ZTStockEntry& entry)
{
    return entry.file.rfind("http", 0) == 0;
}

TEST(StockProjects, ListHasEveryGroupInOrderWithLinksSeparatorAndProjects)
{
    const std::vector<ZTStockEntry> list = GetStockProjectList();
    ASSERT_EQ(list.size(), 114u);
    size_t at = 0;
    for (const GroupShape& group : kGroups) {
        SCOPED_TRACE(group.name);
        for (size_t i = 0; i < group.links; ++i, ++at) {
            ASSERT_LT(at, list.size());
            EXPECT_EQ(list[at].group, group.name);
            EXPECT_TRUE(IsLink(list[at])) << list[at].file;
            EXPECT_EQ(list[at].file.rfind("https://zentrope.org/", 0), 0u) << list[at].file;
        }
        if (group.separator) {
            ASSERT_LT(at, list.size());
            EXPECT_EQ(list[at].group, group.name);
            EXPECT_EQ(list[at].file, "separator");
            EXPECT_EQ(list[at].title, group.separator);
            ++at;
        }
        for (size_t i = 0; i < group.projects; ++i, ++at) {
            ASSERT_LT(at, list.size());
            EXPECT_EQ(list[at].group, group.name);
            EXPECT_FALSE(IsLink(list[at]));
            EXPECT_NE(list[at].file, "separator");
        }
    }
    EXPECT_EQ(at, list.size());
}

TEST(StockProjects, InputDemonstrationsAndKeysFollowTheNamingScheme)
{
    const std::vector<ZTStockEntry> list = GetStockProjectList();
    ASSERT_EQ(list.size(), 114u);
    const std::pair<const char*, const char*> demonstrations[] = {
        {"Audio Input", "ZT - Audio Input.ztproj"},
        {"MIDI Input", "ZT - MIDI Input.ztproj"},
        {"Gamepad Input", "ZT - Gamepad Input.ztproj"},
        {"Compute Mandelbrot", "ZT - Compute Mandelbrot.ztproj"},
    };
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(list[2 + i].title, demonstrations[i].first);
        EXPECT_EQ(list[2 + i].file, demonstrations[i].second);
        EXPECT_EQ(list[2 + i].group, "Zentrope");
    }

    const std::regex plain(R"(([A-Z]+) - (.+)\.ztproj)");
    const std::regex numbered(R"(SB - (\d{3}) - (.+)\.ztproj)");
    int sketch = 0;
    for (const ZTStockEntry& entry : list) {
        if (IsLink(entry) || entry.file == "separator")
            continue;
        std::smatch match;
        if (entry.group == "Sketchbook") {
            ASSERT_TRUE(std::regex_match(entry.file, match, numbered)) << entry.file;
            EXPECT_EQ(std::stoi(match[1]), ++sketch);
        } else {
            ASSERT_TRUE(std::regex_match(entry.file, match, plain)) << entry.file;
        }
        EXPECT_EQ(match[2], entry.title);
    }
    EXPECT_EQ(sketch, 50);
}

TEST(StockProjects, ListIsBuiltAfreshOnEveryCall)
{
    std::vector<ZTStockEntry> first = GetStockProjectList();
    first.front().title = "changed";
    first.pop_back();
    const std::vector<ZTStockEntry> second = GetStockProjectList();
    ASSERT_EQ(second.size(), 114u);
    EXPECT_EQ(second.front().title, "Shader Service");
    EXPECT_EQ(second.front().group, "Templates");
    EXPECT_EQ(second[1].group, "Templates");
}

TEST(StockProjects, LookupMatchesTheKeyExactly)
{
    const struct {
        const char* name;
        bool found;
    } cases[] = {
        {"ZT - Audio Input.ztproj", true},
        {"zt - audio input.ztproj", false},
        {"ZT - AUDIO INPUT.ztproj", false},
        {"ZT - Audio Input.ZTPROJ", false},
        {"ZT - Audio Input", false},
        {" ZT - Audio Input.ztproj", false},
        {"ZT - Audio Input.ztproj ", false},
        {"", false},
        {"separator", false},
        {"https://zentrope.org/examples/patterns", false},
        {"SB - 001 - Waves.ztproj", true},
        {"SB - 1 - Waves.ztproj", false},
    };
    for (const auto& row : cases) {
        const auto [data, size] = FindStockProject(row.name);
        EXPECT_EQ(data != nullptr, row.found) << row.name;
        EXPECT_EQ(size != 0, row.found) << row.name;
    }
}

// Each project is one zlib stream of a project file in an earlier format version with a line break after
// every element; only the templates name a back end.
TEST(StockProjects, EveryProjectInflatesToAnOlderVersionProjectFile)
{
    int projects = 0;
    for (const ZTStockEntry& entry : GetStockProjectList()) {
        if (IsLink(entry) || entry.file == "separator")
            continue;
        SCOPED_TRACE(entry.file);
        ++projects;
        const auto [data, size] = FindStockProject(entry.file);
        ASSERT_NE(data, nullptr);
        ASSERT_GT(size, 0u);
        EXPECT_EQ(data[0], 0x78);
        const std::string text = v::InflateData(data, size);
        EXPECT_EQ(text.rfind("<?xml version='1.0' encoding='UTF-8'?>\n<ztxml v='", 0), 0u);
        EXPECT_NE(text.find(">\n<document>\n"), std::string::npos);

        Poco::XML::DOMParser parser;
        Poco::AutoPtr<Poco::XML::Document> xml = parser.parseString(text);
        const Poco::XML::Element* root = xml->documentElement();
        ASSERT_NE(root, nullptr);
        const std::string version = root->getAttribute("v");
        EXPECT_TRUE(version == "16" || version == "18") << version;
        const std::string backEnd = root->getAttribute("a");
        if (entry.group == "Templates")
            EXPECT_EQ(backEnd, entry.title == "Shader Service" ? "GL3" : "GL2");
        else
            EXPECT_EQ(backEnd, "");
        EXPECT_NE(root->getChildElement("document"), nullptr);
    }
    EXPECT_EQ(projects, 101);
}

} // namespace
