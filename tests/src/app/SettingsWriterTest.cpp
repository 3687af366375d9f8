// The settings writer: the newest text reaches the disk, whole, however many come; a wait for it is bounded
// and says whether it is there.
#include "app/ZTSettingsWriter.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <iterator>
#include <string>

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

std::string ReadText(const fs::path& path)
{
    return zt::test::ReadAll(path.string());
}

TEST(SettingsWriter, TheNewestTextIsWrittenAndTextsHandedEveryFrameAreWrittenAsFew)
{
    const fs::path folder = zt::test::MakeTempDir("settings-writer");
    const fs::path path = folder / "app.cfg";
    ZTSettingsWriter writer(path.string());
    EXPECT_TRUE(writer.Flush(0ms)) << "nothing handed, nothing waits";

    writer.Hand("general.recent.0: /a\n");
    ASSERT_TRUE(writer.Flush(10s));
    EXPECT_EQ(ReadText(path), "general.recent.0: /a\n");

    // A window dragged hands a text a frame: a few writes, the last text on disk, no temporary left.
    const uint64_t before = writer.GetWritten();
    for (int x = 0; x < 100; ++x)
        writer.Hand("general.ui.window.position.x: " + std::to_string(x) + "\n");
    ASSERT_TRUE(writer.Flush(10s));
    EXPECT_EQ(ReadText(path), "general.ui.window.position.x: 99\n");
    EXPECT_LE(writer.GetWritten() - before, 10u);
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
}

TEST(SettingsWriter, TheTextThatWaitsIsWrittenWhenTheWriterGoes)
{
    const fs::path folder = zt::test::MakeTempDir("settings-writer");
    const fs::path path = folder / "app.cfg";
    {
        ZTSettingsWriter writer(path.string());
        writer.Hand("first\n");
        ASSERT_TRUE(writer.Flush(10s));
        // Within the pause after a write: it waits.
        writer.Hand("second\n");
    }
    EXPECT_EQ(ReadText(path), "second\n");
}

TEST(SettingsWriter, AWriteThatFailsIsSaidAndTheNextOneThatWorksClearsIt)
{
    const fs::path missing = fs::path(zt::test::MakeTempDir("settings-writer")) / "gone";
    const fs::path path = missing / "app.cfg";
    ZTSettingsWriter writer(path.string());
    writer.Hand("general.debug: false\n");
    EXPECT_FALSE(writer.Flush(10s));
    EXPECT_NE(writer.GetLastError().find("No such file or directory"), std::string::npos) << writer.GetLastError();
    EXPECT_EQ(writer.GetWritten(), 0u);

    fs::create_directories(missing);
    writer.Hand("general.debug: false\n");
    EXPECT_TRUE(writer.Flush(10s));
    EXPECT_EQ(writer.GetLastError(), "");
    EXPECT_EQ(ReadText(path), "general.debug: false\n");
}

} // namespace
