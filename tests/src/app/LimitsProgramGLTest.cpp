// Small files that ask for megabytes of one name or one XML token, handed to a running program as a
// desktop's "open with" does (a second start forwards the path): the window goes on drawing with bounded
// memory, the refusal or the cut is said in words, and a stop ends the program at once.
#include "ProgramTestSupport.h"

#include "v/core/files/v_Util.h"

#include <iostream>

namespace {

using namespace zt_program_test;

struct LimitsProgramTest : ProgramSessionTest {};

// The rows of the hostile-file table, each made here; the description comes last, so that the pass list
// shows its cut name when the program is stopped.
TEST_F(LimitsProgramTest, HugeNamesAndTokensKeepTheWindowDrawingAndAStopEndsTheProgram)
{
    const std::string home = mHome.path();
    const std::string code = "void mainImage(out vec4 c, in vec2 p) { c = vec4(0.2, 0.4, 0.8, 1.0); }";
    const struct {
        const char* name;
        std::string file;
        std::string bytes;
        std::string said;
    } rows[] = {
        // About 58 kB compressed, inflated within the 64 MiB cap.
        {"a project with one 60 MB attribute", home + "/attribute.ztproj",
         v::Deflate("<?xml version='1.0' encoding='UTF-8'?><ztxml v='20' a='" + std::string(60'000'000, 'a') +
                    "'><document/></ztxml>"),
         "ZTLoader: Error parsing XML: 'a tag, comment or declaration is longer than 65536 bytes'"},
        {"a project whose label is 30 MB of CDATA", home + "/label.ztproj",
         v::Deflate("<?xml version='1.0' encoding='UTF-8'?><ztxml v='20'><document><passes><pass><properties>"
                    "<label><![CDATA[" + std::string(30'000'000, 'l') + "]]></label></properties></pass></passes>"
                    "</document></ztxml>"),
         "ZTLoader: Error parsing XML: 'a text is longer than 4194304 bytes'"},
        // 15 MB, under the description's 16 MiB cap.
        {"a description whose pass name is 15,000,000 characters", home + "/name.json",
         R"({"Shader": {"renderpass": [{"name": ")" + std::string(15'000'000, 'n') +
             R"(", "type": "image", "code": ")" + code + R"("}]}})",
         "Load_SHT: The name of pass 1 is cut to 4096 of its 15000000 bytes"},
    };
    // The refused projects are said in message boxes, which the scripted dialog program takes.
    ScriptedDialogs dialogs(home + "/dialogs");
    zt_test::ProgramProcess program(ZT_PROGRAM_PATH, home, Arguments({}), Environment({dialogs.PathEntry()}));
    zt_test::ProgramWindow window(mSession, program, "Zentrope - Untitled");
    ASSERT_TRUE(window.WaitUntilShown());
    // The start-up's own work (first shaders and glyphs) is over before the first file comes.
    ASSERT_TRUE(mSession.WaitUntil("the window has settled", [&] { return program.Places().steady >= 30; }));
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        WriteText(row.file, row.bytes);
        ASSERT_TRUE(Forward(program, row.file));
        // The work a row asks for is done, or refused, well within the first watch; the second one follows
        // the refusal or the cut.
        const Watched during = Watch(program, 10s);
        std::cout << row.name << ": " << during.frames << " frames in 10 s, longest gap " << during.longestGap.count()
                  << " ms, peak " << (during.peakBytes >> 20) << " MiB" << std::endl;
        ASSERT_TRUE(mSession.WaitUntil("the program says '" + row.said + "'",
                                       [&] { return program.Output().find(row.said) != std::string::npos; }));
        const Watched after = Watch(program, 2s);
        for (const Watched& watched : {during, after}) {
            EXPECT_GT(watched.frames, 0u);
            EXPECT_LT(watched.longestGap, 2000ms) << mSession.Evidence();
            EXPECT_LT(watched.peakBytes, 1536ull << 20);
        }
    }

    // The description opened: its pass's tab and, on the control panel's pass page, the pass list show the
    // start of the cut name, and frames go on.
    ASSERT_TRUE(window.ClickText("Pass"));
    const auto labelsNamingThePass = [&] {
        size_t count = 0;
        for (const zt_test::ViewPlaces::Entry& entry : program.Places().entries)
            count += entry.text && entry.name.rfind(std::string(64, 'n'), 0) == 0;
        return count;
    };
    EXPECT_TRUE(mSession.WaitUntil("the pass list shows the cut name", [&] { return labelsNamingThePass() >= 2; }));
    mSession.Screenshot("limits-15mb-name-opened");
    const Watched after = Watch(program, 2000ms);
    EXPECT_GT(after.frames, 0u);
    EXPECT_LT(after.longestGap, 2000ms);

    const std::optional<std::chrono::milliseconds> stopped = StopTime(program);
    ASSERT_TRUE(stopped) << mSession.Evidence();
    std::cout << "ended " << stopped->count() << " ms after SIGTERM" << std::endl;
    EXPECT_LT(*stopped, 2000ms);
}

} // namespace
