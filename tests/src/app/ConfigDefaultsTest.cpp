#include "app/ZTConfigDefaults.h"

#include "v/core/settings/v_Config.h"
#include "app/ZTConfigKeys.h"
#include "v/core/notifications/v_NotificationCenter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

class Counter {
public:
    void OnConfig(v::ConfigNotification* notification) { mKeys.push_back(notification->mKey); }
    std::vector<std::string> mKeys;
};

struct Listener {
    Listener() { mCenter.AddObserver(v::NotificationHandler<Counter, v::ConfigNotification>(&mCounter, &Counter::OnConfig)); }
    std::vector<std::string> Take()
    {
        mCenter.Dispatch();
        std::vector<std::string> keys;
        keys.swap(mCounter.mKeys);
        return keys;
    }
    v::NotificationCenter mCenter;
    Counter mCounter;
};

std::string TempPath(const std::string& name)
{
    const std::filesystem::path dir = std::filesystem::path(std::getenv("HOME")) / "settings";
    std::filesystem::create_directories(dir);
    return (dir / name).string();
}

std::vector<std::string> ReadLines(const std::string& path)
{
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

} // namespace

TEST(ConfigDefaults, EveryKeyGetsItsDefaultSilently)
{
    v::Config config;
    Listener listener;
    config.AddNotificationCenter(&listener.mCenter);
    ZTSetConfigDefaults(config);
    EXPECT_TRUE(listener.Take().empty());
    EXPECT_TRUE(config.GetNotificationsEnabled());

    const std::string path = TempPath("defaults.cfg");
    ASSERT_TRUE(config.SaveToFile(path));
    const std::vector<std::string> lines = ReadLines(path);
    EXPECT_EQ(lines.size(), 104u);
    auto has = [&](const std::string& line) { return std::find(lines.begin(), lines.end(), line) != lines.end(); };
    for (int i = 0; i < 10; ++i)
        EXPECT_TRUE(has("general.recent." + std::to_string(i) + ": "));
    for (const char* line : {"general.renderer: ", "general.autosaveload.path: ", "editor.background.color: 545454FF",
                             "editor.line.highlight.color: FFFFFF26", "output.filter.min: LINEAR",
                             "general.update.interval: 86400", "general.ui.window.split.2: 0.75",
                             "general.first.run: true", "mapping.osc.udp.port: 12321", "run.count.1.2.9: 0",
                             "general.usage.server: ", "general.usage.key: ",
                             "general.update.url: ", "import.service.url: ", "import.service.key: ",
                             "general.renderer.targets.budget: 1024", "general.renderer.images.budget: 1024"})
        EXPECT_TRUE(has(line)) << line;
}

TEST(ConfigDefaults, KeysHoldTheirTypes)
{
    v::Config config;
    ZTSetConfigDefaults(config);
    struct Row {
        const std::string& key;
        const char* text;
        bool accepted;
    } rows[] = {
        {kConfigGeneralUpdateInterval, "-1", false}, // unsigned
        {kConfigGeneralUpdateLast, "4000000000", true},
        {kConfigRunCount, "-1", false},
        {kConfigMappingMidiInputPort, "yes", true}, // bool
        {kConfigMappingMidiInputPort, "2x", false},
        {kConfigGeneralLang, "-3", true},           // int
        {kConfigGeneralLang, "1.5", false},
        {kConfigGeneralUiScale, "1.5", true},       // double
        {kConfigEditorGutterColor, "anything", true}, // string
    };
    for (const Row& row : rows)
        EXPECT_EQ(config.SetFromText(row.key, row.text), row.accepted) << row.key << " " << row.text;
    EXPECT_TRUE(config.Get<bool>(kConfigMappingMidiInputPort, false));
    EXPECT_EQ(config.Get<unsigned int>(kConfigGeneralUpdateLast, 0), 4000000000u);
}

TEST(ConfigDefaults, ResetsKnownKeysKeepsOthersAndTurnsPostingOn)
{
    v::Config config;
    Listener listener;
    config.AddNotificationCenter(&listener.mCenter);
    config.Set<int>(kConfigEditorFontSize, 30);
    config.Set<std::string>("custom.key", "kept");
    config.SetNotificationsEnabled(false);
    listener.Take();

    ZTSetConfigDefaults(config);
    EXPECT_TRUE(listener.Take().empty());
    EXPECT_EQ(config.Get<int>(kConfigEditorFontSize, 0), 13);
    EXPECT_EQ(config.Get<std::string>("custom.key", ""), "kept");
    EXPECT_TRUE(config.GetNotificationsEnabled());

    config.Set<int>(kConfigEditorFontSize, 14);
    EXPECT_EQ(listener.Take(), std::vector<std::string>{kConfigEditorFontSize});
}

TEST(ConfigDefaults, OlderSettingsFilesLoadAndSaveUnderCurrentNames)
{
    const std::string path = TempPath("app.cfg");
    std::ofstream(path) << "editor.fontSize: 20\n"
                           "shader.liveEval: 2\n"
                           "editor.tab.size: 8\n"
                           "editor.tabSize: 2\n"
                           "editor.gutterColor: 112233FF\n"
                           "no.such.key: 1\n";
    v::Config config;
    ZTSetConfigDefaults(config);
    Listener listener;
    config.AddNotificationCenter(&listener.mCenter);
    config.LoadFromFile(path, GetConfigFormerKeyNames());

    EXPECT_EQ(config.Get<int>(kConfigEditorFontSize, 0), 20);
    EXPECT_EQ(config.Get<int>(kConfigShaderEval, 0), 2);
    EXPECT_EQ(config.Get<int>(kConfigEditorTabSize, 0), 8); // the current name wins
    EXPECT_EQ(config.Get<std::string>(kConfigEditorGutterColor, ""), "112233FF");
    EXPECT_FALSE(config.HasKey("no.such.key"));
    std::vector<std::string> posted = listener.Take();
    std::sort(posted.begin(), posted.end());
    EXPECT_EQ(posted, (std::vector<std::string>{"editor.font.size", "editor.gutter.color", "editor.tab.size", "shader.eval"}));

    ASSERT_TRUE(config.SaveToFile(path));
    const std::vector<std::string> lines = ReadLines(path);
    EXPECT_EQ(lines.size(), 104u);
    std::vector<std::string> keys;
    for (const std::string& line : lines) {
        keys.push_back(line.substr(0, line.find(": ")));
        EXPECT_EQ(line.find("fontSize"), std::string::npos);
        EXPECT_EQ(line.find("liveEval"), std::string::npos);
        EXPECT_EQ(line.find("no.such.key"), std::string::npos);
    }
    EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
}
