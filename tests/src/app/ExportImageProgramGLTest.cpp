// Export -> Image in the whole program on OpenGL ES 2, whose picture comes back through a framebuffer.
#include "tests/src/app/ProgramTestSupport.h"
#include "tests/support/XSession.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using namespace zt_program_test;

namespace fs = std::filesystem;

TEST_F(ProgramSessionTest, ExportImageOnES2WritesThePictureAndSaysWhere)
{
    const fs::path home = mHome.path();
    zt_test::ProgramProcess program(ZT_PROGRAM_PATH, home.string(), Arguments({"--general.renderer=ES2"}),
                                    Environment());
    zt_test::ProgramWindow window(mSession, program, "Zentrope - Untitled");
    ASSERT_TRUE(window.WaitUntilShown());
    mSession.SetLog([&] { return program.Output(); });
    ASSERT_TRUE(window.Frames(5));

    // Without ~/Documents the picture goes to ~/Pictures.
    const fs::path pictures = home / "Pictures";
    // A picture on its way is written under a hidden name, which a person's folder view does not show.
    const auto written = [&] {
        std::vector<fs::path> shown = FolderEntries(pictures);
        std::erase_if(shown, [](const fs::path& entry) { return entry.filename().string().starts_with("."); });
        return shown;
    };
    ASSERT_TRUE(window.Key({"ctrl+alt+s"}));
    const auto refused = [&] { return program.Output().find("No image saved") != std::string::npos; };
    ASSERT_TRUE(mSession.WaitUntil("a picture is in ~/Pictures", [&] { return written().size() == 1 || refused(); }));
    ASSERT_FALSE(refused()) << mSession.Evidence();
    const fs::path picture = written().front();
    EXPECT_EQ(picture.extension(), ".png");
    const std::string saved = "Image saved to '" + picture.string() + "'";
    EXPECT_TRUE(mSession.WaitUntil("the program says where the picture went",
                                   [&] { return program.Output().find(saved) != std::string::npos; }));
    ASSERT_TRUE(window.Frames(3));
    mSession.Screenshot("program-export-image-es2");

    // The default shader's pattern, not an empty picture.
    const std::string decoded = (home / "decoded.txt").string();
    ASSERT_EQ(zt_test::RunTool({"python3", ZT_DECODER, picture.string()}, decoded), 0);
    std::istringstream text(ReadAll(decoded));
    int width = 0;
    int height = 0;
    text >> width >> height;
    EXPECT_GT(width, 0);
    EXPECT_GT(height, 0);
    std::set<std::string> colours;
    for (std::string row; text >> row;)
        for (size_t i = 0; i + 8 <= row.size(); i += 8)
            colours.insert(row.substr(i, 8));
    EXPECT_GT(colours.size(), 100u);

    program.Signal(SIGTERM);
    EXPECT_EQ(program.Wait(20s), 0) << mSession.Evidence();
}

} // namespace
