// A pass whose program draws a frame for longer than the frame bound gives way: typed into the running
// program, a shader that passes the compile worker's test draw and is slow only once its clock passes 3 s
// holds the window for one frame, then the pass draws its last program again and the message area names
// it. Killed during such a frame, the next start holds the pass back instead of freezing again.
#include "tests/src/app/ProgramTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace zt_program_test;

// A fragment stage slow for every frame after its clock's first 3 s, red until then. The test draw sees the
// clock at 0. Short, as each key typed costs a frame.
const std::vector<std::string> kSlowLater = {
    "#version 150", "out vec4 f;", "uniform float time;",
    "void main(){vec2 uv=gl_FragCoord.xy/64.0;float c=uv.x;int n=(time>3.0)?5000:0;"
    "for(int i=0;i<n;i++)c=sin(c*1.0001+uv.y);f=vec4(c,0.2,0.2,1);}"};

bool IsRed(const std::array<int, 3>& c)
{
    return c[0] > 200 && c[1] < 80 && c[2] < 80;
}

const char* const kGaveWay = "Pass 1 ('A') took ";
const char* const kDrawsItsLast = "It draws its last program that drew in time";
const char* const kHeldAtStart = "Pass 1 ('A') is held back (not drawn): the last run ended while it drew a frame";

// Replaces the stage editor's text. The last line goes out without waiting for the window to take it: it
// completes the text, and a window stuck in its first frame would take the keys only after that frame.
testing::AssertionResult TypeOver(const zt_test::XSession& session, const zt_test::ProgramProcess& program,
                                  ProgramWindow& window, const std::vector<std::string>& lines, bool waitForLast)
{
    if (testing::AssertionResult clicked = ClickIntoTheEditor(session, program, window); !clicked)
        return clicked;
    if (testing::AssertionResult selected = window.Key({"ctrl+a"}); !selected)
        return selected;
    for (size_t i = 0; i + 1 < lines.size(); ++i) {
        if (testing::AssertionResult typed = window.Type(lines[i]); !typed)
            return typed;
        if (testing::AssertionResult ended = window.Key({"Return"}); !ended)
            return ended;
    }
    return waitForLast ? window.Type(lines.back()) : session.XDo({"type", "--delay", "30", lines.back()});
}

// A suite of its own: its slow frames keep the processors busy on purpose, so it runs beside none of the other
// suites that do.
struct SlowPassesProgram : ProgramTest {};

TEST_F(SlowPassesProgram, APassSlowOnlyLaterGivesWayAndAKillDuringItsFrameHoldsItBackAtTheNextStart)
{
    const std::string home = mHome.path();
    const std::string note = home + "/.Zentrope/slow-pass.txt";
    const std::vector<std::string> arguments = {"--general.ui.window.size.width=1200",
                                                "--general.ui.window.size.height=760", "--general.debug=true"};
    // Mesa draws with its threads, as for a person: the slow frame takes what it takes on this machine, not
    // the many times that of the one thread the other tests draw with.
    const std::vector<std::string> threads = {"LP_NUM_THREADS=" + std::to_string(std::thread::hardware_concurrency())};
    {
        Program program(home, mInstance, arguments, threads);
        ProgramWindow window(mSession, program, "Zentrope - Untitled");
        ASSERT_TRUE(window.WaitUntilShown());
        // The default project's program draws first (a start on busy processors takes its time): it is the way
        // back of the slow one. Debug logging says when it has drawn; the preview alone may show something
        // before. Its colours are never black all over.
        const auto black = [](const std::array<int, 3>& c) { return c[0] < 24 && c[1] < 24 && c[2] < 24; };
        ASSERT_TRUE(mSession.WaitUntil("the default project draws", [&] {
            return program.Count("drawn with every pass built") > 0 && !PreviewMiddleIs(program, window, black);
        }));
        ASSERT_TRUE(TypeOver(mSession, program, window, kSlowLater, false));

        // Its first frame holds the window; within 20 s the frames flow again, and the message says so.
        const auto typed = std::chrono::steady_clock::now();
        const Watched held = WatchUntil(
            program, [&] { return program.Output().find(kGaveWay) != std::string::npos; }, 60s);
        ASSERT_NE(program.Output().find(kDrawsItsLast), std::string::npos)
            << "frames stopped for " << held.longestGap.count() << " ms\n" << program.Output();
        ASSERT_TRUE(window.Frames(10));
        EXPECT_LT(std::chrono::steady_clock::now() - typed, 20s);
        mSession.Screenshot("program-slow-pass-gave-way");
        // Once: the pass draws the default project's program again, and frames come as before.
        const Watched after = Watch(program, 3s);
        EXPECT_LT(after.longestGap, 2500ms) << program.Output();
        EXPECT_EQ(program.Count(kGaveWay), 1u) << program.Output();
        EXPECT_TRUE(
            mSession.WaitUntil("the note of the slow pass is gone", [&] { return !Poco::File(note).exists(); }));

        // The editor kept the slow text; a fix typed over it draws.
        const std::vector<std::string> blue = {"#version 150", "out vec4 f;", "void main(){f=vec4(0,0,1,1);}"};
        ASSERT_TRUE(TypeOver(mSession, program, window, blue, true));
        const auto blueDrawn = [](const std::array<int, 3>& c) { return c[0] < 60 && c[1] < 60 && c[2] > 200; };
        EXPECT_TRUE(
            mSession.WaitUntil("the fix draws blue", [&] { return PreviewMiddleIs(program, window, blueDrawn); }));

        // The slow text once more, and a kill while its first frame draws: the pass is noted on disk before that
        // frame has drawn for the bound, so that a kill at any moment past it finds the note.
        ASSERT_TRUE(TypeOver(mSession, program, window, kSlowLater, false));
        uint64_t frame = program.Places().frame;
        auto lastFrame = std::chrono::steady_clock::now();
        ASSERT_TRUE(mSession.WaitUntil("the slow pass is noted", [&] {
            if (const uint64_t latest = program.Places().frame; latest != frame) {
                frame = latest;
                lastFrame = std::chrono::steady_clock::now();
            }
            return Poco::File(note).exists();
        }));
        EXPECT_LT(std::chrono::steady_clock::now() - lastFrame, 950ms);
        program.Signal(SIGKILL);
        EXPECT_EQ(program.Wait(), 128 + SIGKILL);
    }
    ASSERT_TRUE(Poco::File(home + "/.Zentrope/autosave.ztproj").exists());

    // The restored project holds the pass back: nothing freezes, and the message says why.
    Program program(home, mInstance, arguments, threads);
    ProgramWindow window(mSession, program, "Zentrope - Untitled");
    ASSERT_TRUE(window.WaitUntilShown());
    EXPECT_TRUE(WaitForOutput(program, "Restored the unsaved project of the last run"));
    EXPECT_TRUE(WaitForOutput(program, kHeldAtStart));
    // Watched from the first frames on (a start on busy processors takes its time) until past the moment its
    // clock would make the pass slow, were it drawn.
    ASSERT_TRUE(window.Frames(3));
    const Watched restored = Watch(program, 4s);
    EXPECT_LT(restored.longestGap, 2500ms) << program.Output();
    EXPECT_GT(restored.frames, 3u);
    // Held back, it draws nothing: drawn, it would be red until its clock passed 3 s.
    EXPECT_FALSE(PreviewMiddleIs(program, window, IsRed));
    EXPECT_FALSE(Poco::File(note).exists()) << "a start spends the note";
    mSession.Screenshot("program-slow-pass-held-at-start");
    const std::optional<std::chrono::milliseconds> stopped = StopTime(program);
    ASSERT_TRUE(stopped) << program.Output();
}

// Two passes on GL3 that cover their targets: A red, B slow for every frame after its clock's first 3 s.
std::string TwoPassProject()
{
    const std::string place =
        "#version 150\nin vec4 a_position;\nvoid main() { gl_Position = vec4(a_position.xy, 0.0, 1.0); }\n";
    const auto pass = [&](const std::string& label, const std::string& fragment) {
        return "<pass><label><![CDATA[" + label + "]]></label><stages><stage type='VERTEX'><shader><source "
               "profile='GL3'><![CDATA[" + place + "]]></source></shader></stage><stage type='FRAGMENT'><shader>"
               "<source profile='GL3'><![CDATA[" + fragment + "]]></source></shader></stage></stages></pass>";
    };
    std::string slow;
    for (const std::string& line : kSlowLater)
        slow += line + "\n";
    return "<ztxml v='20' a='GL3'><document><params><param type='CLOCK'><displayName><![CDATA[Clock]]></displayName>"
           "<variableName><![CDATA[time]]></variableName></param></params><passes>" +
           pass("A", "#version 150\nout vec4 f;\nvoid main() { f = vec4(1.0, 0.0, 0.0, 1.0); }\n") + pass("B", slow) +
           "</passes></document></ztxml>";
}

bool Inside(const Box& inner, const Box& outer)
{
    return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.width <= outer.x + outer.width &&
           inner.y + inner.height <= outer.y + outer.height;
}

// Pass B's editor is in front: of the two texts only its own has a line wider than the code area, which then
// shows its horizontal scroll bar.
bool SecondPassInFront(const zt_test::ViewPlaces& places)
{
    const std::optional<Box> code = places.View("code");
    const std::optional<Box> bar = places.View("scrollH");
    return code && bar && Inside(*bar, *code);
}

// Pass B of two gives way while pass A's editor is in front: the message names it there, and in B's own editor
// once its tab is chosen, made only then. Killed during another such frame, the next start holds B back and
// says so in both places again.
TEST_F(SlowPassesProgram, APassBehindAnotherThatGivesWayIsNamedInTheWindowWhicheverTabIsShown)
{
    const std::string home = mHome.path();
    const std::string project = home + "/two.ztproj";
    const std::string note = home + "/.Zentrope/slow-pass.txt";
    WriteText(project, TwoPassProject());
    const std::vector<std::string> arguments = {"--general.ui.window.size.width=1200",
                                                "--general.ui.window.size.height=760", project};
    // Two drawing threads on every machine: a slow frame lasts the seconds it takes to catch it in the act.
    const std::vector<std::string> threads = {"LP_NUM_THREADS=2"};
    // The message in the message area in front, and the tab that is in front.
    const auto readIn = [&](const Program& program, ProgramWindow& window, const std::string& message,
                            const std::string& tab, const std::string& shot) {
        if (testing::AssertionResult clicked = window.ClickText(tab); !clicked)
            return clicked;
        testing::AssertionResult read = mSession.WaitUntil("'" + message + "' shows with pass " + tab + " in front", [&] {
            const zt_test::ViewPlaces places = program.Places();
            return SecondPassInFront(places) == (tab == "B") && places.TextStarting(message).has_value();
        });
        mSession.Screenshot(shot);
        return read;
    };
    const std::string gaveWay = "Pass 2 ('B') took ";
    {
        Program program(home, mInstance, arguments, threads);
        ProgramWindow window(mSession, program, "Zentrope - two");
        ASSERT_TRUE(window.WaitUntilShown());
        ASSERT_TRUE(WaitForOutput(program, gaveWay));
        EXPECT_NE(program.Output().find("It is held back (not drawn) until its next edit"), std::string::npos);
        EXPECT_TRUE(readIn(program, window, gaveWay, "A", "program-second-pass-gave-way-first-tab"));
        EXPECT_TRUE(readIn(program, window, gaveWay, "B", "program-second-pass-gave-way-second-tab"));
        EXPECT_TRUE(readIn(program, window, gaveWay, "A", "program-second-pass-gave-way-first-tab-again"));

        // Turned on again in its tab, it draws slow frames again: killed during one, it is noted.
        const zt_test::ViewPlaces places = program.Places();
        const std::optional<Box> title = places.Text("B");
        ASSERT_TRUE(title);
        std::optional<Box> check;
        for (const zt_test::ViewPlaces::Entry& entry : places.entries)
            if (!entry.text && entry.name == "check" && Inside(entry.box, *title))
                check = entry.box;
        ASSERT_TRUE(check) << mSession.Evidence();
        // The release turns it on, and is not waited for: the frame after it is the slow one.
        const std::optional<Box> shown = window.Place();
        ASSERT_TRUE(shown);
        ASSERT_TRUE(mSession.XDo({"mousemove", "--sync", std::to_string(shown->x + check->CentreX()),
                                  std::to_string(shown->y + check->CentreY())}));
        ASSERT_TRUE(mSession.XDo({"mousedown", "1"}));
        ASSERT_TRUE(window.Frames(2));
        ASSERT_TRUE(mSession.XDo({"mouseup", "1"}));
        ASSERT_TRUE(mSession.WaitUntil("the slow pass is noted", [&] { return Poco::File(note).exists(); }));
        program.Signal(SIGKILL);
        EXPECT_EQ(program.Wait(), 128 + SIGKILL);
    }

    Program program(home, mInstance, arguments, threads);
    ProgramWindow window(mSession, program, "Zentrope - two");
    ASSERT_TRUE(window.WaitUntilShown());
    const std::string held = "Pass 2 ('B') is held back (not drawn): the last run ended while it drew a frame";
    ASSERT_TRUE(WaitForOutput(program, held));
    EXPECT_TRUE(readIn(program, window, held, "A", "program-second-pass-held-at-start-first-tab"));
    EXPECT_TRUE(readIn(program, window, held, "B", "program-second-pass-held-at-start-second-tab"));
    const std::optional<std::chrono::milliseconds> stopped = StopTime(program);
    ASSERT_TRUE(stopped) << program.Output();
}

} // namespace
