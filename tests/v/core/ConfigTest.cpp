/*
 * These tests drive v::Config as a typed key store, as a reader and writer of properties text, and
 * as a source of change notifications. A Listener's centre is registered with the store, and the
 * posted keys are collected when Take dispatches them. Log messages go to one capture channel
 * shared by the tests, so a test clears it before the step whose messages it checks. Loading fills
 * only keys the store already holds and converts to their types, which is why tests set
 * placeholder values before they load.
 */
#include "tests/support/MountedFolder.h"
#include "tests/v/core/TestTools.h"

#include "v/core/settings/v_Config.h"
#include "v/core/logging/v_Log.h"
#include "v/core/notifications/v_NotificationCenter.h"
#include "v/core/files/v_Util.h"

#include <gtest/gtest.h>

#include <Poco/Exception.h>

#include <cmath>
#include <csignal>
#include <functional>
#include <iostream>
#include <limits>
#include <map>
#include <thread>

#include <sys/resource.h>

namespace {

// Keeps the key of each delivered notification in arrival order, repeats included, so a test can
// check how often a change was posted as well as which one.
class Recorder {
public:
    void OnConfig(v::ConfigNotification* notification) { mKeys.push_back(notification->mKey); }
    std::vector<std::string> mKeys;
};

// A centre with a recorder attached; Take() dispatches and returns the keys seen since the last call.
struct Listener {
    // The handler is given the address of mRecorder, so a Listener has to stay where it was built;
    // a copy's centre would not be tied to the copy's own recorder.
    Listener() { mCenter.AddObserver(v::NotificationHandler<Recorder, v::ConfigNotification>(&mRecorder, &Recorder::OnConfig)); }
    std::vector<std::string> Take()
    {
        mCenter.Dispatch();
        std::vector<std::string> keys;
        // Swapping with an empty vector clears the recorder, so the next Take starts from nothing.
        keys.swap(mRecorder.mKeys);
        return keys;
    }
    v::NotificationCenter mCenter;
    Recorder mRecorder;
};

// The static initialiser runs once, so the channel is added to the log a single time however many
// tests ask for it. The extra reference from duplicate() keeps the object alive for the static
// pointer. Captured text carries over from test to test until Clear is called.
zt::test::LogCapture& LogCapture()
{
    static zt::test::LogCapture* sChannel = [] {
        auto* channel = new zt::test::LogCapture;
        channel->duplicate();
        v::AddLogChannel(channel);
        return channel;
    }();
    return *sChannel;
}

using Keys = std::vector<std::string>;

} // namespace

TEST(Config, RealChangesPostOncePerCentreEqualValuesPostNothing)
{
    v::Config config;
    Listener first, second;
    config.AddNotificationCenter(&first.mCenter);
    config.AddNotificationCenter(&second.mCenter);

    config.Set<int>("a.int", 1);
    EXPECT_EQ(first.Take(), Keys{"a.int"});
    EXPECT_EQ(second.Take(), Keys{"a.int"});

    config.Set<int>("a.int", 1);
    config.Set<std::string>("a.text", "1");
    // Drains the post for a.text, so the next Take shows only what storing the int causes.
    first.Take();
    // The text "1" equals the int 1: nothing posted and the stored type stays text.
    config.Set<int>("a.text", 1);
    EXPECT_EQ(first.Take(), Keys{});
    EXPECT_EQ(config.Get<std::string>("a.text", ""), "1");

    // NaN never equals itself, so storing it always counts as a change.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    config.Set<double>("a.double", nan);
    config.Set<double>("a.double", nan);
    EXPECT_EQ(first.Take(), (Keys{"a.double", "a.double"}));

    // A centre registered twice hears each change twice; after one removal, once.
    config.AddNotificationCenter(&first.mCenter);
    config.Set<bool>("a.bool", true);
    EXPECT_EQ(first.Take(), (Keys{"a.bool", "a.bool"}));
    config.RemoveNotificationCenter(&first.mCenter);
    config.Set<bool>("a.bool", false);
    EXPECT_EQ(first.Take(), Keys{"a.bool"});
}

TEST(Config, PostingOffStoresSilently)
{
    v::Config config;
    Listener listener;
    config.AddNotificationCenter(&listener.mCenter);
    config.SetNotificationsEnabled(false);
    config.Set<unsigned int>("k", 5u);
    // Posting is on again before Take, so the empty result shows that the change was dropped and
    // not held back for later.
    config.SetNotificationsEnabled(true);
    EXPECT_EQ(listener.Take(), Keys{});
    EXPECT_EQ(config.Get<unsigned int>("k", 0u), 5u);
}

TEST(Config, GetConvertsAndReportsBadConversions)
{
    v::Config config;
    EXPECT_EQ(config.Get<int>("absent", 7), 7);
    // Asking for an absent key returns the given default without adding the key.
    EXPECT_FALSE(config.HasKey("absent"));

    config.Set<int>("n", 42);
    EXPECT_EQ(config.Get<double>("n", 0.0), 42.0);
    EXPECT_EQ(config.Get<std::string>("n", ""), "42");

    config.Set<std::string>("word", "abc");
    EXPECT_THROW(config.Get<int>("word", 0), Poco::Exception);
    // The comparison in Set converts too: a failed one leaves the store unchanged.
    EXPECT_THROW(config.Set<int>("word", 3), Poco::Exception);
    EXPECT_EQ(config.Get<std::string>("word", ""), "abc");

    config.Remove("word");
    EXPECT_FALSE(config.HasKey("word"));
}

TEST(Config, SaveWritesEscapedSortedLinesThatLoadBack)
{
    const std::string dir = zt::test::MakeTempDir("config-save");
    const std::string path = dir + "/app.cfg";
    // Holds each control character that gets a backslash escape, the backslash itself, and a
    // two-byte UTF-8 letter that is written unescaped.
    const std::string tricky = "tab\there\nline\ffeed\rreturn\\back \xC3\xA9";

    v::Config config;
    config.Set<std::string>("z.text", tricky);
    config.Set<bool>("b.flag", true);
    config.Set<int>("m.int", -12);
    // This value is above the largest 32-bit signed int, 2147483647, so a path through int would
    // damage it.
    config.Set<unsigned int>("c.uint", 4000000000u);
    // 0.1 has no exact binary form, yet the loaded value is compared with plain equality below:
    // the written text must convert back to the very same double.
    config.Set<double>("d.double", 0.1);
    ASSERT_TRUE(config.SaveToFile(path));

    // Lines come out in key order, although the keys were set in the order z, b, m, c, d.
    EXPECT_EQ(zt::test::ReadAll(path), "b.flag: true\n"
                                     "c.uint: 4000000000\n"
                                     "d.double: 0.1\n"
                                     "m.int: -12\n"
                                     "z.text: tab\\there\\nline\\ffeed\\rreturn\\\\back \xC3\xA9\n");

    // The placeholders give each key its type and differ from the saved values, so a key that the
    // load skipped would fail its check.
    v::Config loaded;
    loaded.Set<std::string>("z.text", "");
    loaded.Set<bool>("b.flag", false);
    loaded.Set<int>("m.int", 0);
    loaded.Set<unsigned int>("c.uint", 0u);
    loaded.Set<double>("d.double", 0.0);
    loaded.LoadFromFile(path, {});
    EXPECT_EQ(loaded.Get<std::string>("z.text", ""), tricky);
    EXPECT_TRUE(loaded.Get<bool>("b.flag", false));
    EXPECT_EQ(loaded.Get<int>("m.int", 0), -12);
    EXPECT_EQ(loaded.Get<unsigned int>("c.uint", 0u), 4000000000u);
    EXPECT_EQ(loaded.Get<double>("d.double", 0.0), 0.1);
}

// The text a run's settings writer gets: what a save writes, with the values that last only a run replaced,
// and a new revision for each real change and none for a set that changes nothing.
TEST(Config, TheSavedTextStandsInReplacedValuesAndChangesCountRevisions)
{
    v::Config config;
    config.Set<bool>("general.debug", true);
    config.Set<std::string>("general.recent.0", "/a.ztproj");
    const uint64_t revision = config.GetRevision();
    config.Set<std::string>("general.recent.0", "/a.ztproj");
    config.SetFromText("general.debug", "true");
    // Both calls above store what is already there, one as a typed value and one as text, and
    // neither may move the revision.
    EXPECT_EQ(config.GetRevision(), revision);

    // The replacement for general.debug appears in the text, while not.held gets no line because
    // the store has no such key.
    EXPECT_EQ(config.SaveToString({{"general.debug", Poco::Dynamic::Var(false)}, {"not.held", Poco::Dynamic::Var(1)}}),
              "general.debug: false\ngeneral.recent.0: /a.ztproj\n");
    EXPECT_TRUE(config.Get<bool>("general.debug", false)) << "the store keeps its own value";

    // The rows run in order on one store, and each has to be a real change from what the row
    // before left: general.recent.0 goes from /a to /b to /c and is then removed, while
    // general.debug goes from true to false.
    const struct {
        const char* change;
        std::function<void()> make;
    } changes[] = {
        {"set", [&] { config.Set<std::string>("general.recent.0", "/b.ztproj"); }},
        {"set from text", [&] { config.SetFromText("general.debug", "false"); }},
        {"loaded", [&] { config.LoadFromString("general.recent.0: /c.ztproj\n", {}); }},
        {"removed", [&] { config.Remove("general.recent.0"); }},
    };
    for (const auto& change : changes) {
        const uint64_t before = config.GetRevision();
        change.make();
        // Only growth is required, so a change may raise the revision by more than one.
        EXPECT_GT(config.GetRevision(), before) << change.change;
    }
}

TEST(Config, AnIndependentPropertiesReaderReadsTheSavedValues)
{
    if (!zttest::HaveTool("java"))
        GTEST_SKIP() << "java is not installed";
    const std::string dir = zt::test::MakeTempDir("config-java");
    // The map iterates in key order, as the TreeSet in the Java program does, so the expected
    // lines and the printed lines match in order. The c.hash value checks that '#', ':' and '='
    // inside a value are not taken for a comment or a separator.
    const std::map<std::string, std::string> values = {
        {"a.text", "tab\there\nline\ffeed\rreturn\\back"},
        {"b.utf8", "caf\xC3\xA9 \xE2\x82\xAC"},
        {"c.hash", "#not a comment: x = y"},
    };
    v::Config config;
    for (const auto& [key, value] : values)
        config.Set<std::string>(key, value);
    ASSERT_TRUE(config.SaveToFile(dir + "/app.cfg"));

    // Properties.load reads ISO-8859-1, one char per byte; the bytes go back out as Base64.
    zt::test::WriteAll(dir + "/Reader.java",
                     "import java.util.*; import java.io.*;\n"
                     "public class Reader { public static void main(String[] a) throws Exception {\n"
                     "  Properties p = new Properties(); try (InputStream in = new FileInputStream(a[0])) { p.load(in); }\n"
                     "  for (String k : new TreeSet<>(p.stringPropertyNames()))\n"
                     "    System.out.println(k + \"=\" + Base64.getEncoder().encodeToString(p.getProperty(k).getBytes(\"ISO-8859-1\")));\n"
                     "} }\n");
    std::string output;
    ASSERT_EQ(zttest::Run("cd '" + dir + "' && java Reader.java app.cfg", &output), 0);

    std::string expected;
    // Base64 keeps line feeds and other control characters in a value from breaking the
    // one-line-per-key output.
    for (const auto& [key, value] : values)
        expected += key + "=" + v::EncodeBase64(value) + "\n";
    EXPECT_EQ(output, expected);
}

TEST(Config, LoadOverlaysHeldKeysOnly)
{
    const std::string dir = zt::test::MakeTempDir("config-load");
    const std::string path = dir + "/app.cfg";
    zt::test::WriteAll(path, "# a comment\n"
                           "! another\n"
                           "flag = yes\n"
                           "count: twelve\n"
                           "size:   14  \n"
                           "old.name: 3\n"
                           "old.both: 1\n"
                           "new.both: 2\n"
                           "unknown.key: 9\n"
                           "long: first\\\n"
                           "second\n"
                           "size: 15\n");
    // The starting values differ from what the file would give, so each key shows whether its line
    // was applied. unknown.key and the old names are deliberately not set.
    v::Config config;
    config.Set<bool>("flag", false);
    config.Set<int>("count", 5);
    config.Set<int>("size", 10);
    config.Set<int>("new.name", 0);
    config.Set<int>("new.both", 0);
    config.Set<std::string>("long", "");
    Listener listener;
    config.AddNotificationCenter(&listener.mCenter);
    LogCapture().Clear();

    // Each pair maps a current key to its former name. A value under the former name is used when
    // the file lacks the current one, so new.name takes 3 from old.name.
    config.LoadFromFile(path, {{"new.name", "old.name"}, {"new.both", "old.both"}});

    EXPECT_TRUE(config.Get<bool>("flag", false));
    // "twelve" does not convert to int, so count keeps 5; the error is logged and the other lines
    // still load.
    EXPECT_EQ(config.Get<int>("count", 0), 5);
    EXPECT_TRUE(LogCapture().Mentions("[E][v.Config] Processing Config: FAILED: 'count': Syntax error"));
    // The file gives size twice, first 14 and then 15, and the later line wins.
    EXPECT_EQ(config.Get<int>("size", 0), 15);
    EXPECT_EQ(config.Get<int>("new.name", 0), 3);
    EXPECT_EQ(config.Get<int>("new.both", 0), 2); // the current name wins over the former one
    // A backslash at the end of a line joins the next line to the value.
    EXPECT_EQ(config.Get<std::string>("long", ""), "firstsecond");
    EXPECT_FALSE(config.HasKey("unknown.key"));
    EXPECT_FALSE(config.HasKey("old.name"));

    Keys posted = listener.Take();
    // Sorting takes the posting order out of the comparison. count is missing because its value
    // did not change, and size appears once despite its two lines.
    std::sort(posted.begin(), posted.end());
    EXPECT_EQ(posted, (Keys{"flag", "long", "new.both", "new.name", "size"}));
    EXPECT_TRUE(LogCapture().Mentions("[N][v.Config] Loading Config: DONE!"));

    // The next save writes only the current names.
    ASSERT_TRUE(config.SaveToFile(path));
    const std::string saved = zt::test::ReadAll(path);
    EXPECT_NE(saved.find("new.name: 3\n"), std::string::npos);
    EXPECT_EQ(saved.find("old."), std::string::npos);
    EXPECT_EQ(saved.find("unknown"), std::string::npos);
}

TEST(Config, MissingOrUnreadableFilesChangeNothing)
{
    const std::string dir = zt::test::MakeTempDir("config-missing");
    v::Config config;
    config.Set<int>("k", 1);
    LogCapture().Clear();
    config.LoadFromFile(dir + "/absent.cfg", {});
    EXPECT_TRUE(LogCapture().Mentions("File does not exist... bailing!"));
    // A directory where the file should be cannot be read.
    config.LoadFromFile(dir, {});
    // A missing file and one that cannot be read are reported with different messages, and neither
    // call throws.
    EXPECT_TRUE(LogCapture().Mentions("Loading Config: FAILED:"));
    EXPECT_EQ(config.Get<int>("k", 0), 1);
    // Nor is a settings file past its cap, however well formed.
    const std::string big = dir + "/app.cfg";
    // The first line is valid and the rest is one long comment, so k would become 2 if the file
    // were parsed.
    zt::test::WriteAll(big, "k: 2\n" + std::string(2 * v::Config::kMaxFileSize, '#'));
    LogCapture().Clear();
    config.LoadFromFile(big, {});
    EXPECT_TRUE(LogCapture().Mentions("over the limit of 1 MiB"));
    EXPECT_EQ(config.Get<int>("k", 0), 1);
}

TEST(Config, StringValuesAreTakenAsWrittenWithoutExpansion)
{
    v::Config config;
    config.Set<std::string>("path", "");
    // Here other is a held key with a value, and the file sets it too, so an expanded reference
    // would show up as x/file or y/file.
    config.Set<std::string>("other", "x");
    config.LoadFromString("path: ${other}/file\nother: y\n", {});
    EXPECT_EQ(config.Get<std::string>("path", ""), "${other}/file");
}

TEST(Config, SetFromTextUsesTheKeysTypeAndNeverAddsKeys)
{
    v::Config config;
    config.Set<std::string>("general.text", "");
    config.Set<bool>("general.flag", false);
    config.Set<int>("general.number", 4);
    config.Set<unsigned int>("general.count", 1u);
    LogCapture().Clear();

    // A line feed or backslash in a command-line value is part of the value, not properties syntax.
    EXPECT_TRUE(config.SetFromText("general.text", "a\ngeneral.flag: true\\"));
    EXPECT_EQ(config.Get<std::string>("general.text", ""), "a\ngeneral.flag: true\\");
    // The default passed here is true, so a false result can only come from the stored value.
    EXPECT_FALSE(config.Get<bool>("general.flag", true));

    EXPECT_TRUE(config.SetFromText("general.flag", "on"));
    EXPECT_TRUE(config.Get<bool>("general.flag", false));
    // The whole text has to convert; a valid number at the start is not enough.
    EXPECT_FALSE(config.SetFromText("general.number", "4x"));
    EXPECT_EQ(config.Get<int>("general.number", 0), 4);
    EXPECT_TRUE(LogCapture().Mentions("Processing Config: FAILED: 'general.number'"));
    // A negative number is refused for an unsigned key and does not wrap round to 4294967295.
    EXPECT_FALSE(config.SetFromText("general.count", "-1"));
    EXPECT_EQ(config.Get<unsigned int>("general.count", 0), 1u);
    config.Set<double>("general.scale", 1.0);
    // A double set from text has to be finite. 1e999 is beyond the largest double, about 1.8e308,
    // and is refused like the written infinities.
    for (const char* text : {"nan", "inf", "-inf", "1e999"})
        EXPECT_FALSE(config.SetFromText("general.scale", text)) << text;
    EXPECT_TRUE(config.SetFromText("general.scale", "2.5"));
    EXPECT_EQ(config.Get<double>("general.scale", 0.0), 2.5);
    // A key the store does not hold is reported by the return value and is not created.
    EXPECT_FALSE(config.SetFromText("not.a.key", "1"));
    EXPECT_FALSE(config.HasKey("not.a.key"));
}

TEST(Config, AFailedSaveKeepsTheOldFile)
{
    const std::string dir = zt::test::MakeTempDir("config-fail");
    const std::string path = dir + "/app.cfg";
    v::Config config;
    config.Set<std::string>("k", "old");
    ASSERT_TRUE(config.SaveToFile(path));
    const std::string before = zt::test::ReadAll(path);

    // Cut the write short: files may grow to 16 bytes only, so the new contents never complete.
    config.Set<std::string>("k", std::string(4096, 'n'));
    // Writing past the file size limit raises SIGXFSZ, which ends the process by default. With the
    // signal ignored, the write call fails with an error that SaveToFile can report.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old {};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit limited = old;
    // Only the soft limit is lowered. The hard limit stays, so the process may raise the soft one
    // again without special rights.
    limited.rlim_cur = 16;
    setrlimit(RLIMIT_FSIZE, &limited);
    LogCapture().Clear();
    const bool saved = config.SaveToFile(path);
    // The limit holds for the whole process, so it is lifted before the checks; otherwise any file
    // the test run itself writes would be cut short too.
    setrlimit(RLIMIT_FSIZE, &old);

    EXPECT_FALSE(saved);
    EXPECT_TRUE(LogCapture().Mentions("Saving Config: FAILED:"));
    EXPECT_FALSE(LogCapture().Mentions("Saving Config: DONE!"));
    EXPECT_EQ(zt::test::ReadAll(path), before);
    size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir))
        ++files;
    EXPECT_EQ(files, 1u); // no temporary file left behind
}

TEST(Config, ASaveThatCannotBeWrittenSaysWhyAndNotThatItIsDone)
{
    const std::string dir = zt::test::MakeTempDir("config-causes");
    v::Config config;
    config.Set<std::string>("k", "new");
    // Each row pairs one way to block a save with the system's error text that the log has to
    // contain.
    const struct {
        const char* name;
        const char* cause;
        // Makes the folder refuse the save after an old file was written; false where the test cannot.
        std::function<bool(zt::test::MountedFolder&, const std::string& path)> refuse;
    } rows[] = {
        {"a folder in the file's place", "Is a directory",
         [](zt::test::MountedFolder&, const std::string& path) {
             std::filesystem::remove(path);
             return std::filesystem::create_directory(path);
         }},
        {"a read-only folder", "Read-only file system",
         [](zt::test::MountedFolder& folder, const std::string&) { return folder.MakeReadOnly(); }},
        {"a full disk", "No space left on device",
         [](zt::test::MountedFolder& folder, const std::string&) { return folder.Fill(); }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        zt::test::MountedFolder folder(dir + "/" + row.name, 64 * 1024);
        const std::string path = folder.Path() + "/app.cfg";
        // The file is first written by a second store holding "old", while config holds "new". A
        // save that got through would therefore change the file's contents.
        v::Config old;
        old.Set<std::string>("k", "old");
        ASSERT_TRUE(old.SaveToFile(path));
        const std::string before = zt::test::ReadAll(path);
        // A row that cannot be set up on this machine is reported and skipped, so the other rows
        // still run.
        if (!row.refuse(folder, path)) {
            std::cout << row.name << ": not tried, this test may not mount a small disk\n";
            continue;
        }
        LogCapture().Clear();
        EXPECT_FALSE(config.SaveToFile(path));
        EXPECT_TRUE(LogCapture().Mentions(std::string("Saving Config: FAILED: '")));
        EXPECT_TRUE(LogCapture().Mentions(row.cause));
        EXPECT_FALSE(LogCapture().Mentions("Saving Config: DONE!"));
        // In the first row a directory has replaced the file, so there is no old text to compare;
        // the check applies where the file still exists.
        if (std::filesystem::is_regular_file(path)) {
            EXPECT_EQ(zt::test::ReadAll(path), before);
        }
    }
}

TEST(Config, ThreadsShareTheStore)
{
    const std::string path = zt::test::MakeTempDir("config-threads") + "/app.cfg";
    v::Config config;
    Listener listener;
    config.AddNotificationCenter(&listener.mCenter);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&config, t] {
            const std::string key = "thread." + std::to_string(t);
            // Each thread writes only its own key, and the values 0 to 199 all differ from the one
            // before, so each Set is a real change that posts once.
            for (int i = 0; i < 200; ++i) {
                config.Set<int>(key, i);
                EXPECT_GE(config.Get<int>(key, -1), 0);
            }
        });
    }
    // This thread saves while the others write, so a save has to succeed at any point between
    // their changes.
    threads.emplace_back([&config, &path] {
        for (int i = 0; i < 20; ++i)
            EXPECT_TRUE(config.SaveToFile(path));
    });
    for (auto& thread : threads)
        thread.join();
    // Take runs after the joins, when all posts are queued: four writers with 200 changes each
    // make 800. The recorder is thus filled from the main thread only.
    EXPECT_EQ(listener.Take().size(), 4u * 200u);
    v::Config loaded;
    // The placeholder -1 is never written by a thread, so a key missing from the file would show.
    for (int t = 0; t < 4; ++t)
        loaded.Set<int>("thread." + std::to_string(t), -1);
    // Saves made during the run may hold intermediate values. This one comes after the joins and
    // has to contain the last value, 199, for each key.
    ASSERT_TRUE(config.SaveToFile(path));
    loaded.LoadFromFile(path, {});
    for (int t = 0; t < 4; ++t)
        EXPECT_EQ(loaded.Get<int>("thread." + std::to_string(t), -1), 199);
}
