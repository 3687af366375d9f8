// What a person meets in the window: the comments dialog of one stock project while a second start opens
// another, and a failed open told in the Japanese interface.
#include "tests/src/app/ProgramTestSupport.h"

#include "project/ZTStockProjects.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace zt_program_test;

// A stock project as the file it is packed as: its bytes are a project file.
void WriteStockProject(const std::string& name, const std::string& path)
{
    const auto [data, size] = FindStockProject(name);
    ASSERT_NE(data, nullptr) << name;
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data), size);
}

// The author and comment a project file holds, read with Python's zlib and xml modules, one to a line.
std::string SavedComments(const std::string& project)
{
    const std::string out = project + ".comments";
    zt_test::RunTool({"python3", "-c",
                      "import sys, zlib, xml.etree.ElementTree as et\n"
                      "data = open(sys.argv[1], 'rb').read()\n"
                      "root = et.fromstring(zlib.decompress(data) if data[:1] == b'x' else data)\n"
                      "properties = root.find('document/properties')\n"
                      "sys.stdout.write(properties.findtext('author') + '\\n' + properties.findtext('comment'))\n",
                      project},
                     out);
    return ReadAll(out);
}

struct InterfaceProgram : ProgramTest {
    testing::AssertionResult CommentsShow(const Program& program)
    {
        return mSession.WaitUntil("the comments dialog shows", [&] { return program.Places().Text("Author:").has_value(); });
    }
};

// The first start opens the checkerboard, whose comments show; a second start opens the circle while they
// are up. The dialog then shows the circle's own texts, and OK leaves the circle as it was: the program
// quits without asking to save it, and its file keeps its author and comment.
TEST_F(InterfaceProgram, TheCommentsDialogShowsTheProjectItBelongsTo)
{
    const std::string checkerboard = mHome.path() + "/Checkerboard.ztproj";
    const std::string circle = mHome.path() + "/Circle.ztproj";
    WriteStockProject("PT - Checkerboard.ztproj", checkerboard);
    WriteStockProject("SF - Circle.ztproj", circle);
    const std::string circleComments = SavedComments(circle);
    ASSERT_EQ(circleComments, "Shapes and Distance Fields\nThe signed distance to a circle.");

    Program program(mHome.path(), mInstance, {checkerboard});
    ProgramWindow window(mSession, program, "Zentrope - Checkerboard");
    ASSERT_TRUE(window.WaitUntilShown());
    ASSERT_TRUE(CommentsShow(program)) << "the checkerboard's comments show after loading";
    mSession.Screenshot("comments-first-project");

    Program second(mHome.path(), mInstance, {circle});
    ASSERT_EQ(second.Wait(), 0) << second.Output();
    ASSERT_TRUE(window.Retitle("Zentrope - Circle"));
    // Frames drawn since the circle came: the report no longer shows the window as it was before.
    ASSERT_TRUE(window.Frames(5));
    ASSERT_TRUE(CommentsShow(program)) << "the circle's comments show after loading";
    mSession.Screenshot("comments-second-project");
    // OK, as often as the dialog comes back (a showing asked for while it was up waits for it to close).
    for (int shown = 0; shown < 3 && program.Places().Text("Author:"); ++shown) {
        ASSERT_TRUE(window.Click("ok"));
        ASSERT_TRUE(window.Frames(5));
    }

    // A modified project would be asked about.
    ASSERT_TRUE(window.Close());
    ASSERT_TRUE(mSession.WaitUntil("the program ends or asks to save the circle", [&] {
        return program.Ended() || program.Places().Text("Don't Save");
    }));
    if (!program.Ended()) {
        mSession.Screenshot("comments-circle-modified");
        ADD_FAILURE() << "OK changed the circle: the program asks to save it";
        // Saved, its file shows what OK wrote into it.
        ASSERT_TRUE(window.Click("ok"));
    }
    EXPECT_EQ(program.Wait(), 0);
    EXPECT_EQ(SavedComments(circle), circleComments);
}

// A project that cannot be opened is told in a box whose title and text are Japanese, the reason included.
TEST_F(InterfaceProgram, AFailedOpenIsToldInJapanese)
{
    const std::string broken = mHome.path() + "/broken.ztproj";
    WriteText(broken, std::string("<\0?\0x\0m\0l\0", 10));
    const std::string folder = mHome.path() + "/dialogs";
    // The desktop's dialog program, noting its calls: the box shows as a person sees it.
    const std::string path = InstallDialogProgram(folder, "#!/bin/sh\n"
                                                          "printf '%s\\n' \"$*\" >> \"$(dirname \"$0\")/calls\"\n"
                                                          "exec /usr/bin/zenity \"$@\"\n");
    Program program(mHome.path(), mInstance, {"--general.lang=1", broken}, {path});
    ProgramWindow window(mSession, program, "Zentrope - Untitled");
    ASSERT_TRUE(window.WaitUntilShown());
    std::string calls;
    ASSERT_TRUE(mSession.WaitUntil("the box is shown", [&] {
        calls = ReadAll(folder + "/calls");
        return calls.find("--error") != std::string::npos;
    }));
    EXPECT_NE(calls.find("--title エラー"), std::string::npos) << calls;
    EXPECT_NE(calls.find("「" + broken + "」を開けませんでした: UTF-16（リトルエンディアン）です。UTF-8 の"
                         "プロジェクトファイルしか読み込めません。"),
              std::string::npos)
        << calls;
    EXPECT_NE(calls.find("開いているプロジェクトはそのままです。"), std::string::npos) << calls;
    if (std::filesystem::exists("/usr/bin/zenity")) {
        EXPECT_TRUE(mSession.WaitUntil("the box is on the screen", [&] {
            return zt_test::RunTool({"xdotool", "search", "--onlyvisible", "--class", "zenity"}, folder + "/window") == 0;
        }));
        ASSERT_TRUE(window.Frames(10));
        mSession.Screenshot("failed-open-japanese");
    }
    ASSERT_TRUE(window.Close());
    EXPECT_EQ(program.Wait(), 0);
}

} // namespace
