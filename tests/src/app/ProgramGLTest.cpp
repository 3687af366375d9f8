// The whole program, started as a user would: single instance, forwarding, window and quit.
#include "tests/src/app/ProgramTestSupport.h"
#include "tests/support/WebFixture.h"
#include "tests/support/XSession.h"
#include "v/core/text/v_Text.h"

#include <Poco/File.h>
#include <Poco/Path.h>
#include <Poco/TemporaryFile.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <iostream>
#include <optional>
#include <set>
#include <spawn.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using namespace zt_program_test;
using zt_test::Box;
using zt_test::Deadline;
using zt_test::ProgramWindow;

TEST_F(ProgramTest, FirstInstanceRunsSecondForwardsItsPathAndQuitSavesSettings)
{
    Program first(mHome.path(), mInstance, {"--general.renderer.noprobe=true"});
    ASSERT_TRUE(WaitForOutput(first, "Init... DONE!"));
    EXPECT_NE(ReadAll(mHome.path() + "/.Zentrope/app.log").find("APP NAME         : 'Zentrope'"), std::string::npos);

    ASSERT_TRUE(WaitUntilListening(first));
    const std::string forwarded = mHome.path() + "/forwarded.ztproj";
    std::ofstream(forwarded) << "<ztxml v='20'><document/></ztxml>";
    Program second(mHome.path(), mInstance, {forwarded, "/tmp/ignored.ztproj"});
    EXPECT_EQ(second.Wait(), 0);
    EXPECT_TRUE(WaitForOutput(first, "OnFileNotification: 0 '" + forwarded + "'"));
    // The first window opens it.
    ProgramWindow window(mSession, first, "Zentrope - forwarded");
    EXPECT_TRUE(window.WaitUntilShown());
    EXPECT_EQ(first.Output().find("ignored"), std::string::npos);

    // A long path is refused, not cut to another; an empty message holds nothing back; paths arrive
    // one per turn, in order.
    const std::string longPath = "/" + std::string(299, 'p');
    Send(longPath);
    Send("");
    for (const char* path : {"/one", "/two", "/three"})
        Send(path);
    EXPECT_TRUE(WaitForOutput(first, "OnFileNotification: 0 '/three'"));
    const std::string output = first.Output();
    EXPECT_NE(output.find("Refused a forwarded path of 300 bytes"), std::string::npos);
    EXPECT_EQ(output.find("OnFileNotification: 0 '" + longPath.substr(0, 255)), std::string::npos);
    EXPECT_EQ(output.find(longPath.substr(0, 256)), std::string::npos);
    EXPECT_LT(output.find("'/one'"), output.find("'/two'"));
    EXPECT_LT(output.find("'/two'"), output.find("'/three'"));

    ASSERT_TRUE(window.Close());
    EXPECT_EQ(first.Wait(), 0) << first.Output();
    const std::string config = ReadAll(mHome.path() + "/.Zentrope/app.cfg");
    EXPECT_NE(config.find("general.ui.window.size.width"), std::string::npos);
    EXPECT_NE(config.find("run.count.1.2.9"), std::string::npos);
}

TEST_F(ProgramTest, ASecondInstanceForwardsNoSettingsOnlyItsFirstOtherArgument)
{
    Program first(mHome.path(), mInstance, {"--general.renderer.noprobe=true"});
    ASSERT_TRUE(WaitForOutput(first, "Init... DONE!"));
    ASSERT_TRUE(WaitUntilListening(first));
    // Every start here also carries settings of its own (audio and updates off).
    const struct {
        std::vector<std::string> arguments;
        std::string forwarded;
    } starts[] = {
        {{}, ""},
        {{"--general.renderer.noprobe=true", "--general.debug=true"}, ""},
        {{"--general.debug=true", "/after-a-setting", "/not-this"}, "/after-a-setting"},
    };
    for (const auto& start : starts) {
        Program second(mHome.path(), mInstance, start.arguments);
        EXPECT_EQ(second.Wait(20s), 0);
        // A path of this test marks where the second instance's would have arrived.
        const std::string marker = "/marker-" + std::to_string(&start - starts);
        Send(marker);
        ASSERT_TRUE(WaitForOutput(first, "'" + marker + "'"));
        if (!start.forwarded.empty()) {
            EXPECT_NE(first.Output().find("OnFileNotification: 0 '" + start.forwarded + "'"), std::string::npos);
        }
    }
    const std::string output = first.Output();
    EXPECT_EQ(output.find("OnFileNotification: 0 ''"), std::string::npos) << output;
    EXPECT_EQ(output.find("OnFileNotification: 0 '--"), std::string::npos) << output;
    EXPECT_EQ(output.find("/not-this"), std::string::npos) << output;
    ProgramWindow window(mSession, first, "Zentrope - Untitled");
    ASSERT_TRUE(window.Close());
    EXPECT_EQ(first.Wait(), 0);
}

TEST_F(ProgramTest, ACrashedInstanceLeavesNoLockBehind)
{
    {
        Program crashed(mHome.path(), mInstance, {"--general.renderer.noprobe=true"});
        ASSERT_TRUE(WaitForOutput(crashed, "Init... DONE!"));
        crashed.Kill();
    }
    Program next(mHome.path(), mInstance, {"--general.renderer.noprobe=true"});
    ASSERT_TRUE(WaitForOutput(next, "Init... DONE!"));
    ProgramWindow window(mSession, next, "Zentrope - Untitled");
    ASSERT_TRUE(window.Close());
    EXPECT_EQ(next.Wait(), 0) << next.Output();
}


TEST_F(ProgramTest, FreshSettingsOpenTheUntitledWindowAndClosingItWritesTheDefaults)
{
    Program program(mHome.path(), mInstance, {"--general.debug=true"});
    ProgramWindow window(mSession, program, "Zentrope - Untitled");
    const std::optional<Box> frame = Shown(window);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->x, 100);
    EXPECT_EQ(frame->y, 50);
    EXPECT_EQ(frame->width, 1280);
    EXPECT_EQ(frame->height, 720);
    ASSERT_TRUE(window.Close());
    EXPECT_EQ(program.Wait(), 0) << program.Output();
    const std::string settings = Settings(mHome.path());
    EXPECT_TRUE(HasLine(settings, "general.renderer: GL3")) << settings;
    // Debug logging and full screen hold for one run only.
    EXPECT_TRUE(HasLine(settings, "general.debug: false")) << settings;
    EXPECT_TRUE(HasLine(settings, "general.ui.fullscreen: false")) << settings;
    EXPECT_TRUE(HasLine(settings, "general.first.run: false")) << settings;
}

TEST_F(ProgramTest, CommandLineSetsKeysIgnoresTheRestAndOpensAProject)
{
    const std::string project = mHome.path() + "/x.ztproj";
    WriteText(project, "<ztxml v='20'><document/></ztxml>");
    Program program(mHome.path(), mInstance,
                    {"--general.renderer=GL2", "--general.ui.window.size.width=640", "--no.such.key=1", "foo",
                     project});
    ProgramWindow window(mSession, program, "Zentrope - x");
    const std::optional<Box> frame = Shown(window);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->width, 640);
    // A stop signal ends the program through its normal exit, which writes the settings, once the loop
    // turns: a stop that start-up does not answer in time ends the program without them.
    ASSERT_TRUE(window.Frames(3));
    program.Signal(SIGTERM);
    EXPECT_EQ(program.Wait(), 0) << program.Output();
    const std::string output = program.Output();
    EXPECT_NE(output.find("Ignoring argument: 'foo'"), std::string::npos) << output;
    const size_t unknown = output.find("Ignoring argument: ");
    ASSERT_NE(unknown, std::string::npos);
    EXPECT_NE(output.find(": '--no.such.key=1'", unknown), std::string::npos) << output;
    // Every start passes "--general.update=false": a whole key is never ambiguous with the longer keys it
    // begins.
    EXPECT_EQ(output.find("'--general.update=false'"), std::string::npos) << output;
    EXPECT_NE(output.find("Stop requested"), std::string::npos);
    EXPECT_TRUE(HasLine(Settings(mHome.path()), "general.renderer: GL2")) << Settings(mHome.path());
}

TEST_F(ProgramTest, OldKeysMigrateAndGeometryAndScaleAreClamped)
{
    const std::string config = mHome.path() + "/.Zentrope/app.cfg";
    WriteText(config, "editor.fontSize: 20\ngeneral.ui.window.position.x: 20\ngeneral.ui.window.position.y: 20\n"
                      "general.ui.window.size.width: 100\ngeneral.ui.window.size.height: 500\ngeneral.ui.scale: 7\n");
    {
        Program program(mHome.path(), mInstance);
        ProgramWindow window(mSession, program, "Zentrope - Untitled");
        const std::optional<Box> frame = Shown(window);
        ASSERT_TRUE(frame);
        EXPECT_EQ(frame->width, 640);
        EXPECT_EQ(frame->height, 500);
        ASSERT_TRUE(window.Close());
        EXPECT_EQ(program.Wait(), 0) << program.Output();
        EXPECT_NE(program.Output().find("Setting UI scale to 5"), std::string::npos) << program.Output();
    }
    std::string settings = Settings(mHome.path());
    EXPECT_TRUE(HasLine(settings, "editor.font.size: 20")) << settings;
    EXPECT_TRUE(HasLine(settings, "general.ui.scale: 5")) << settings;

    // A scale below 1 is left alone and not applied.
    WriteText(config, "general.ui.scale: 0.5\n");
    Program program(mHome.path(), mInstance);
    ProgramWindow window(mSession, program, "Zentrope - Untitled");
    ASSERT_TRUE(window.WaitUntilShown());
    ASSERT_TRUE(window.Close());
    EXPECT_EQ(program.Wait(), 0);
    EXPECT_EQ(program.Output().find("Setting UI scale"), std::string::npos);
    EXPECT_TRUE(HasLine(Settings(mHome.path()), "general.ui.scale: 0.5"));
}

TEST_F(ProgramTest, TheOutputWindowOpensFromItsSettingAndClosingItClearsTheSetting)
{
    Program program(mHome.path(), mInstance,
                    {"--output.ext.type=2", "--general.ui.window.output.size.width=50",
                     "--general.ui.window.output.position.x=30", "--general.ui.window.output.position.y=40"});
    ProgramWindow output(mSession, program, "Output");
    const std::optional<Box> frame = Shown(output);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->width, 160); // clamped
    EXPECT_EQ(frame->x, 30);
    ASSERT_TRUE(output.Close());
    EXPECT_TRUE(output.WaitUntilGone());
    ProgramWindow window(mSession, program, "Zentrope - Untitled");
    ASSERT_TRUE(window.WaitUntilShown());
    ASSERT_TRUE(window.Close());
    EXPECT_EQ(program.Wait(), 0);
    const std::string settings = Settings(mHome.path());
    EXPECT_TRUE(HasLine(settings, "output.ext.type: 0")) << settings;
    EXPECT_TRUE(HasLine(settings, "general.ui.window.output.size.width: 160")) << settings;
    EXPECT_TRUE(HasLine(settings, "general.ui.window.output.position.y: 40")) << settings;
}

// The middle of the control panel's project preview, where the picture shows whatever its shape, read
// from the window.
zt_test::Image Preview(const zt_test::ProgramProcess& program, const ProgramWindow& window)
{
    const std::optional<Box> preview = program.Places().View("preview_master");
    if (!preview)
        return {};
    return window.Read({preview->x + preview->width / 4, preview->y + preview->height / 4, preview->width / 2,
                        preview->height / 2});
}

TEST_F(ProgramTest, AnExampleChosenFromTheExamplesMenuRenders)
{
    Program program(mHome.path(), mInstance, {"--general.debug=true"});
    ProgramWindow window(mSession, program, "Zentrope - Untitled");
    ASSERT_TRUE(window.WaitUntilShown());
    // Help, Examples, the group of patterns, then its checkerboard, each menu opened by a click as a person
    // would.
    ASSERT_TRUE(window.ClickText("Help"));
    ASSERT_TRUE(window.ClickText("Examples"));
    ASSERT_TRUE(window.ClickText("Patterns and Tilings"));
    ASSERT_TRUE(window.Click("PT - Checkerboard.ztproj"));
    ASSERT_TRUE(WaitForOutput(program, "LoadStock: 'PT - Checkerboard.ztproj'"));
    // The window names the example.
    ASSERT_TRUE(window.Retitle("Zentrope - Checkerboard"));

    // The control panel's preview shows the checkerboard: dark and light grey squares in about equal
    // parts, which the default document (no blue at all) never shows.
    zt_test::Image pixels;
    EXPECT_TRUE(mSession.WaitUntil("the preview shows the squares", [&] {
        pixels = Preview(program, window);
        size_t dark = 0, light = 0;
        for (size_t i = 0; i + 2 < pixels.rgb.size(); i += 3) {
            const int r = pixels.rgb[i], g = pixels.rgb[i + 1], b = pixels.rgb[i + 2];
            dark += r < 70 && g < 70 && b < 70;
            light += r > 90 && g > 90 && b > 90;
        }
        const size_t count = pixels.rgb.size() / 3;
        return count > 0 && dark * 5 > count && light * 5 > count;
    }));
    mSession.Screenshot("examples-menu-checkerboard");
}

TEST_F(ProgramTest, TheLastProjectIsReopenedAndUnusableSettingsFallBackToTheirDefaults)
{
    const std::string project = mHome.path() + "/last.ztproj";
    WriteText(project, "<ztxml v='20'><document/></ztxml>");
    const std::string config = mHome.path() + "/.Zentrope/app.cfg";
    WriteText(config, "general.autosaveload: true\ngeneral.autosaveload.path: " + project +
                          "\nshader.eval: 9\ngeneral.lang: 4\noutput.ext.type: 7\n");
    {
        Program program(mHome.path(), mInstance);
        ProgramWindow window(mSession, program, "Zentrope - last");
        ASSERT_TRUE(window.WaitUntilShown());
        ASSERT_TRUE(window.Close());
        EXPECT_EQ(program.Wait(), 0);
        const std::string output = program.Output();
        for (const char* key : {"shader.eval", "general.lang", "output.ext.type"})
            EXPECT_NE(output.find(std::string("Setting '") + key + "' is unusable"), std::string::npos) << key;
    }
    std::string settings = Settings(mHome.path());
    EXPECT_TRUE(HasLine(settings, "general.autosaveload.path: " + project)) << settings;
    EXPECT_TRUE(HasLine(settings, "shader.eval: 1")) << settings;
    EXPECT_TRUE(HasLine(settings, "general.lang: 0")) << settings;
    EXPECT_TRUE(HasLine(settings, "output.ext.type: 0")) << settings;

    // A project that is gone leaves the default document.
    Poco::File(project).remove();
    Program program(mHome.path(), mInstance);
    ProgramWindow window(mSession, program, "Zentrope - Untitled");
    ASSERT_TRUE(window.WaitUntilShown());
    ASSERT_TRUE(window.Close());
    EXPECT_EQ(program.Wait(), 0);
    EXPECT_NE(program.Output().find("Cannot open the project '" + project + "': no such file"), std::string::npos);
}


TEST_F(ProgramTest, QuittingAsksAboutChangesAndSavingAskedByKeysWritesTheProject)
{
    const std::string home = mHome.path();
    ScriptedDialogs dialogs(home + "/dialogs");
    Program program(home, mInstance, {"--general.ui.window.size.width=800", "--general.ui.window.size.height=600"},
                    {dialogs.PathEntry()});
    ProgramWindow window(mSession, program, "Zentrope - Untitled");
    ASSERT_TRUE(window.WaitUntilShown());
    const auto quitAsks = [&](size_t times) {
        ASSERT_TRUE(window.Key({"ctrl+q"}));
        ASSERT_TRUE(mSession.WaitUntil("the quit asks, time " + std::to_string(times),
                                       [&] { return program.Count("RequestAction: 1 waits") == times; }));
    };
    // The alert's buttons: "ok" is Save, "other" is "Don't Save".
    const auto withdrawn = [&](size_t times) {
        ASSERT_TRUE(mSession.WaitUntil("the quit is withdrawn, time " + std::to_string(times),
                                       [&] { return program.Count("CancelPendingAction: 1") == times; }));
        // The program goes on drawing.
        EXPECT_TRUE(window.Frames(10)) << "the program quit";
    };

    // Escape cancels the alert.
    ASSERT_TRUE(AddLine(mSession, program, window, "// first edit"));
    quitAsks(1);
    ASSERT_TRUE(window.Shows("other"));
    mSession.Screenshot("program-unsaved-alert");
    ASSERT_TRUE(window.Key({"Escape"}));
    withdrawn(1);

    // Save on the untitled project asks for a name; a cancelled dialog withdraws the quit.
    quitAsks(2);
    ASSERT_TRUE(window.Click("ok"));
    withdrawn(2);
    EXPECT_NE(dialogs.Calls().find("--save"), std::string::npos) << dialogs.Calls();

    // A folder nobody can write, root included: the error shows, nothing quits, the title stays.
    dialogs.Answer("/proc/zentrope-test/p");
    quitAsks(3);
    ASSERT_TRUE(window.Click("ok"));
    withdrawn(3);
    EXPECT_TRUE(mSession.WaitUntil("the error shows", [&] { return dialogs.Calls().find("--error") != std::string::npos; }))
        << dialogs.Calls();
    ASSERT_TRUE(window.WaitUntilShown());

    // Ctrl+S on the untitled project: ".ztproj" is added to the name given; the title follows.
    dialogs.Answer(home + "/scene");
    ASSERT_TRUE(window.Key({"ctrl+s"}));
    ASSERT_TRUE(window.Retitle("Zentrope - scene")) << dialogs.Calls();
    const std::string saved = ReadAll(home + "/scene.ztproj");
    ASSERT_FALSE(saved.empty());
    EXPECT_EQ(static_cast<unsigned char>(saved[0]), 0x78);
    const std::string xml = Inflated(home + "/scene.ztproj");
    EXPECT_EQ(xml.rfind("<?xml version='1.0' encoding='UTF-8'?><ztxml v='20' a='GL3'>", 0), 0u) << xml.substr(0, 80);
    EXPECT_NE(xml.find("// first edit"), std::string::npos);

    // "Don't Save" quits; the saved project heads the recent files.
    ASSERT_TRUE(AddLine(mSession, program, window, "// second edit"));
    quitAsks(4);
    ASSERT_TRUE(window.Click("other"));
    EXPECT_EQ(program.Wait(), 0) << program.Output();
    EXPECT_TRUE(HasLine(Settings(home), "general.recent.0: " + home + "/scene.ztproj")) << Settings(home);
}

// The mean blue of the preview, -1 when it cannot be read.
int PreviewBlue(const zt_test::ProgramProcess& program, const ProgramWindow& window)
{
    const zt_test::Image pixels = Preview(program, window);
    if (pixels.Empty())
        return -1;
    long blue = 0;
    for (size_t i = 2; i < pixels.rgb.size(); i += 3)
        blue += pixels.rgb[i];
    return int(blue / long(pixels.rgb.size() / 3));
}

// The preview's blue swings from dark to bright, as a clock through sin() makes it.
testing::AssertionResult BlueSwings(const zt_test::XSession& session, const zt_test::ProgramProcess& program,
                                    const ProgramWindow& window)
{
    int low = 255, high = 0;
    testing::AssertionResult swings = session.WaitUntil("the preview's blue swings", [&] {
        const int blue = PreviewBlue(program, window);
        if (blue >= 0) {
            low = std::min(low, blue);
            high = std::max(high, blue);
        }
        return low < 80 && high > 180;
    });
    if (!swings)
        swings << "\nblue from " << low << " to " << high;
    return swings;
}

// The number in the title of the parameters' panel, "Parameters (4)"; -1 when none shows.
int ParameterCount(const zt_test::ProgramProcess& program)
{
    for (const zt_test::ViewPlaces::Entry& entry : program.Places().entries)
        if (entry.text && entry.name.rfind("Parameters (", 0) == 0)
            return std::atoi(entry.name.c_str() + 12);
    return -1;
}

TEST_F(ProgramTest, AShaderDrivenByAnAddedClockIsSavedAndRunsAgainAfterTheNextStart)
{
    const std::string home = mHome.path();
    ScriptedDialogs dialogs(home + "/dialogs");
    const std::vector<std::string> size = {"--general.debug=true", "--general.ui.window.size.width=1200",
                                           "--general.ui.window.size.height=760"};
    const std::string project = home + "/clock.ztproj";
    {
        Program program(home, mInstance, size, {dialogs.PathEntry()});
        ProgramWindow window(mSession, program, "Zentrope - Untitled");
        ASSERT_TRUE(window.WaitUntilShown());

        // A still blue picture, typed in place of the example shader.
        ASSERT_TRUE(TypeShader(mSession, program, window, {"#version 150", "out vec4 fragColor;", "void main()", "{",
                                        "fragColor = vec4(0.0, 0.0, 1.0, 1.0);", "}"}));
        ASSERT_TRUE(mSession.WaitUntil("the preview turns blue", [&] { return PreviewBlue(program, window) > 200; }));

        // A second clock from the parameters' "+" menu: Built-in, then Clock. Its variable is "time1", the
        // example's clock holding "time".
        int parameters = -1;
        ASSERT_TRUE(mSession.WaitUntil("the parameters' panel shows",
                                       [&] { return (parameters = ParameterCount(program)) > 0; }));
        ASSERT_TRUE(window.Click("param_add_document"));
        ASSERT_TRUE(window.ClickText("Built-in"));
        ASSERT_TRUE(window.ClickText("Clock"));
        ASSERT_TRUE(mSession.WaitUntil("the clock is added", [&] { return ParameterCount(program) == parameters + 1; }));
        ASSERT_TRUE(TypeShader(mSession, program, window, {"#version 150", "out vec4 fragColor;", "uniform float time1;", "void main()", "{",
                                        "fragColor = vec4(0.0, 0.0, 0.5 + 0.5 * sin(time1 * 4.0), 1.0);", "}"}));
        // The new clock runs: the blue swings, which an unfed uniform (always 0.5) never does.
        EXPECT_TRUE(BlueSwings(mSession, program, window));
        mSession.Screenshot("program-clock-typed");

        dialogs.Answer(home + "/clock");
        ASSERT_TRUE(window.Key({"ctrl+s"}));
        ASSERT_TRUE(window.Retitle("Zentrope - clock")) << dialogs.Calls();
        // Saved: quitting asks nothing.
        ASSERT_TRUE(window.Key({"ctrl+q"}));
        EXPECT_EQ(program.Wait(), 0) << program.Output();
    }
    const std::string xml = Inflated(project);
    EXPECT_NE(xml.find("sin(time1 * 4.0)"), std::string::npos) << xml.substr(0, 400);
    EXPECT_NE(xml.find("<variableName><![CDATA[time1]]></variableName>"), std::string::npos) << xml.substr(0, 400);

    // Opened again from the command line: the same picture runs.
    Program program(home, mInstance, {size[0], size[1], size[2], project});
    ProgramWindow window(mSession, program, "Zentrope - clock");
    ASSERT_TRUE(window.WaitUntilShown());
    EXPECT_TRUE(BlueSwings(mSession, program, window));
    mSession.Screenshot("program-clock-reopened");
    ASSERT_TRUE(window.Close());
    EXPECT_EQ(program.Wait(), 0) << program.Output();
}

// A loop bound typed as a person types it: the program that would hold each frame for minutes is refused
// before it replaces the last good one, the frames go on, the editor says why, and the next text draws.
TEST_F(ProgramTest, AShaderTooSlowToDrawIsRefusedWhileTheFramesGoOn)
{
    const std::string home = mHome.path();
    Program program(home, mInstance, {"--general.ui.window.size.width=1200", "--general.ui.window.size.height=760"});
    ProgramWindow window(mSession, program, "Zentrope - Untitled");
    ASSERT_TRUE(window.WaitUntilShown());
    ASSERT_TRUE(TypeShader(mSession, program, window, {"#version 150", "out vec4 fragColor;"}));
    // The last line's keys go out without waiting for the window to take them: a window stuck in the draw
    // would take them only minutes later.
    ASSERT_TRUE(mSession.XDo({"type", "--delay", "30",
                              "void main() { float s = 0.0; for (int i = 0; i < 200000000; i++) { s += sin(float(i) * "
                              "0.001); } fragColor = vec4(s, 0.0, 0.0, 1.0); }"}));

    // Watched until the refusal shows, or given up on as soon as the frames stop for 2 s: a window stuck in
    // such a draw would not answer for minutes.
    const std::string refused = "This shader takes too long to draw: ";
    const auto start = std::chrono::steady_clock::now();
    auto lastFrame = start;
    uint64_t frame = program.Places().frame;
    std::chrono::milliseconds longestGap{0};
    while (program.Output().find(refused) == std::string::npos && longestGap < 2s &&
           std::chrono::steady_clock::now() - start < zt_test::Deadline()) {
        std::this_thread::sleep_for(50ms);
        const auto now = std::chrono::steady_clock::now();
        if (const uint64_t latest = program.Places().frame; latest != frame) {
            frame = latest;
            lastFrame = now;
        }
        longestGap = std::max(longestGap, std::chrono::duration_cast<std::chrono::milliseconds>(now - lastFrame));
    }
    mSession.Screenshot("program-slow-shader-refused");
    ASSERT_LT(longestGap, 2s) << "the frames stopped at frame " << frame;
    ASSERT_NE(program.Output().find(refused), std::string::npos) << program.Output();
    // The frames go on after the refusal too.
    ASSERT_TRUE(window.Frames(10));

    ASSERT_TRUE(TypeShader(mSession, program, window,
                           {"#version 150", "out vec4 fragColor;",
                            "void main() { fragColor = vec4(0.0, 0.0, 1.0, 1.0); }"}));
    EXPECT_TRUE(mSession.WaitUntil("the corrected text draws blue", [&] { return PreviewBlue(program, window) > 200; }));
    mSession.Screenshot("program-slow-shader-corrected");
    const std::optional<std::chrono::milliseconds> stopped = StopTime(program);
    ASSERT_TRUE(stopped) << program.Output();
    EXPECT_LT(*stopped, 2s) << program.Output();
}


// An opened description's image comes from a server that keeps silent or flows slowly: the window goes on
// drawing frames, Escape cancels, and a stop signal ends the program at once with its settings saved.
TEST_F(ProgramSessionTest, ImageDownloadsKeepTheWindowDrawingAndGiveWayToCancelAndStop)
{
    zt::test::WebFixture web("service");
    web.Put("/media/a/silent.png", "late");
    web.SetDelay("/media/a/silent.png", 300);
    // 40 kB/s, twenty times the import's minimum rate: only Cancel or the stop ends it, however slow the
    // machine.
    web.Put("/media/a/flow.png", std::string(8 << 20, 'f'));
    web.Put("/media/a/flow.png.drip", "40000");
    // The silent server is ended by the minimum rate 10 s after the request, so its row stops the program
    // after one frame, while the worker surely still waits.
    const struct {
        std::string src;
        bool cancel;
        uint64_t frames;
    } rows[] = {{"/media/a/silent.png", false, 1}, {"/media/a/flow.png", false, 5}, {"/media/a/flow.png", true, 5}};
    const std::string home = mHome.path();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.src + (row.cancel ? ", cancelled" : ""));
        const std::string json = home + "/shader.json";
        WriteText(json, R"({"Shader": {"renderpass": [{"type": "image",
            "code": "void mainImage(out vec4 c, in vec2 p) { c = vec4(0.0, 0.0, 1.0, 1.0); }", "inputs": [
            {"channel": 0, "ctype": "texture", "src": ")" + row.src + R"("}]}]}})");
        zt_test::ProgramProcess program(ZT_PROGRAM_PATH, home, Arguments({"--import.service.url=" + web.Address()}),
                                        Environment());
        zt_test::ProgramWindow window(mSession, program, "Zentrope - Untitled");
        ASSERT_TRUE(window.WaitUntilShown());
        ASSERT_TRUE(Forward(program, json));
        ASSERT_TRUE(mSession.WaitUntil("the download starts", [&] {
            return program.Output().find("Load_SHT: Downloading '" + web.Address() + row.src) != std::string::npos;
        }));

        // Frames while the server holds the answer back; the import's dialog shows.
        ASSERT_TRUE(window.Frames(row.frames));
        EXPECT_EQ(program.Output().find("Load_SHT: Error downloading media"), std::string::npos);
        EXPECT_TRUE(program.Places().View("import")) << mSession.Evidence();
        mSession.Screenshot("program-import-downloading");

        if (row.cancel) {
            ASSERT_TRUE(window.Key({"Escape"}));
            ASSERT_TRUE(mSession.WaitUntil("the import ends without its image", [&] {
                return program.Output().find("Load_SHT: Imported without 1 of 1 images") != std::string::npos;
            }));
            // The imported document, blue all over, takes the place of the one before.
            EXPECT_TRUE(mSession.WaitUntil("the imported picture shows", [&] {
                const zt_test::Image image = window.Read({300, 480, 400, 80});
                for (int y = 0; y < image.height; y += 8)
                    for (int x = 0; x < image.width; x += 8)
                        if (const auto rgb = image.At(x, y); rgb[2] < 0x80 || rgb[0] > 0x60 || rgb[1] > 0x60)
                            return false;
                return !image.Empty();
            }));
            mSession.Screenshot("program-import-cancelled");
        }
        const auto stop = std::chrono::steady_clock::now();
        program.Signal(SIGTERM);
        // A program that waited for the server would still be there after the deadline.
        EXPECT_EQ(program.Wait(20s), 0) << mSession.Evidence();
        std::cout << "ended " << std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - stop).count()
                  << " ms after SIGTERM" << std::endl;
        EXPECT_NE(program.Output().find("Stop requested"), std::string::npos);
        EXPECT_TRUE(HasLine(Settings(home), "import.service.url: " + web.Address())) << Settings(home);
        Poco::File(home + "/.Zentrope/app.cfg").remove();
    }
}

// A description whose common code holds the colour function that its buffer and its image pass both call,
// handed over as a second start hands it: the preview shows red and green from the buffer and blue from the
// image pass, each made by that function.
TEST_F(ProgramSessionTest, AnImportedDescriptionDrawsWithItsCommonCode)
{
    const std::string home = mHome.path();
    const std::string json = home + "/common.json";
    WriteText(json, R"({"Shader": {"renderpass": [
        {"name": "Image", "type": "image", "inputs": [{"id": 257, "channel": 0, "ctype": "buffer"}],
         "code": "void mainImage(out vec4 c, in vec2 p) { c = vec4(texture(iChannel0, p / iResolution.xy).rg, Colour(0.25).b, 1.0); }"},
        {"name": "Buffer A", "type": "buffer", "outputs": [{"id": 257}],
         "code": "void mainImage(out vec4 c, in vec2 p) { c = Colour(1.0); }"},
        {"name": "Common", "type": "common", "code": "vec4 Colour(float k) { return vec4(k, 0.5, 1.0 - k, 1.0); }"}]}})");
    zt_test::ProgramProcess program(ZT_PROGRAM_PATH, home, Arguments({}), Environment());
    zt_test::ProgramWindow window(mSession, program, "Zentrope - Untitled");
    ASSERT_TRUE(window.WaitUntilShown());
    ASSERT_TRUE(Forward(program, json));
    ASSERT_TRUE(mSession.WaitUntil("the description is read", [&] {
        return program.Output().find("Load_SHT: Loading ShaderToy: '" + json + "'") != std::string::npos;
    }));

    // The middle of the project's preview, (1.0, 0.5, 0.75) all over.
    const auto drawn = [&] {
        const zt_test::Image image = PreviewMiddle(program, window);
        if (image.Empty())
            return false;
        const std::array<int, 3> expected = {255, 128, 191};
        for (int y = 0; y < image.height; y += 4)
            for (int x = 0; x < image.width; x += 4)
                for (int i = 0; i < 3; ++i)
                    if (std::abs(image.At(x, y)[i] - expected[i]) > 2)
                        return false;
        return true;
    };
    EXPECT_TRUE(mSession.WaitUntil("the preview shows the colour both passes made", drawn)) << mSession.Evidence();
    mSession.Screenshot("program-import-common");

    // The imported document counts as changed: a stop, not a close that would ask about saving it.
    program.Signal(SIGTERM);
    EXPECT_EQ(program.Wait(20s), 0) << mSession.Evidence();
}

// A message box of the desktop runs beside the program: frames keep coming and a stop signal ends it.
TEST_F(ProgramSessionTest, AStopSignalEndsTheProgramWhileAMessageBoxIsUp)
{
    const std::string home = mHome.path();
    ScriptedDialogs dialogs(home + "/dialogs", true);
    zt_test::ProgramProcess program(ZT_PROGRAM_PATH, home, Arguments({}), Environment({dialogs.PathEntry()}));
    zt_test::ProgramWindow window(mSession, program, "Zentrope - Untitled");
    ASSERT_TRUE(window.WaitUntilShown());
    // Saving into a folder nobody can write shows the error box.
    dialogs.Answer("/proc/zentrope-test/p");
    ASSERT_TRUE(window.Key({"ctrl+s"}));
    ASSERT_TRUE(mSession.WaitUntil("the error box is up", [&] { return dialogs.IsBoxUp(); })) << dialogs.Calls();
    EXPECT_NE(dialogs.Calls().find("--error"), std::string::npos);
    ASSERT_TRUE(window.Frames(3));

    program.Signal(SIGTERM);
    EXPECT_EQ(program.Wait(20s), 0) << mSession.Evidence();
    EXPECT_NE(program.Output().find("Stop requested"), std::string::npos);
    EXPECT_TRUE(HasLine(Settings(home), "general.first.run: false")) << Settings(home);
}

} // namespace
