// A count that alone would hold the window for seconds and take gigabytes is refused before it is drawn: the
// frames keep flowing, the memory stays small, and the count is said in words, from a file or typed. A typed
// count is kept through a kill like typed text; one that was refused is not.
#include "tests/src/app/ProgramTestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <optional>
#include <string>

namespace {

using namespace zt_program_test;

std::string Cdata(const std::string& text)
{
    return "<![CDATA[" + text + "]]>";
}

std::string Source(const std::string& backEnd, const std::string& text)
{
    return "<shader><source profile='" + backEnd + "'>" + Cdata(text) + "</source></shader>";
}

// The quad drawn as many times as the file asks.
std::string InstancesProject(const std::string& backEnd, const std::string& count)
{
    const std::string version = backEnd == "ES3" ? "#version 300 es\n" : "#version 150\n";
    const std::string vertex = version + "in vec4 a_position;\nvoid main() { gl_Position = vec4(a_position.xy, 0.0, 1.0); }\n";
    const std::string fragment = version + (backEnd == "ES3" ? "precision mediump float;\n" : "") +
                                 "out vec4 f;\nvoid main() { f = vec4(1.0, 0.0, 0.0, 1.0); }\n";
    return "<ztxml v='20' a='" + backEnd + "'><document><passes><pass type='RENDER'><properties><label>" + Cdata("Many") +
           "</label><instanceCount>" + count + "</instanceCount></properties><stages><stage type='VERTEX'>" +
           Source(backEnd, vertex) + "</stage><stage type='FRAGMENT'>" + Source(backEnd, fragment) +
           "</stage></stages></pass></passes></document></ztxml>";
}

// An empty compute stage run over as many groups as the file asks.
std::string GroupsProject(const std::string& backEnd, const std::string& groups)
{
    const std::string compute = std::string(backEnd == "ES3" ? "#version 310 es\n" : "#version 430\n") +
                                "layout(local_size_x = 1, local_size_y = 1) in;\nvoid main() {}\n";
    return "<ztxml v='20' a='" + backEnd + "'><document><passes><pass type='COMPUTE'><properties><label>" +
           Cdata("Many") + "</label><groups><x>" + groups + "</x><y>" + groups +
           "</y><z>1</z></groups><threads><x>1</x><y>1</y><z>1</z></threads></properties><stages>"
           "<stage type='COMPUTE'>" + Source(backEnd, compute) + "</stage></stages></pass></passes></document></ztxml>";
}

struct HugeCount {
    const char* name;
    const char* backEnd;
    std::string project;
    std::string words; // how the refusal starts
};

const HugeCount kHugeCounts[] = {
    {"FileInstances", "ES3", InstancesProject("ES3", "1048576"), "1048576 instances are more than the 1164 this pass"},
    // Each copy of the quad covers the whole target: far fewer than the bare cap would hold the window.
    {"FileQuadInstances", "GL3", InstancesProject("GL3", "65536"), "65536 instances are more than the 1164 this pass"},
    {"FileGroups", "GL3", GroupsProject("GL3", "65535"), "4294836225 invocations (groups times threads) are more than"},
};

struct HugeCountsProgram : ProgramTest, testing::WithParamInterface<HugeCount> {};

TEST_P(HugeCountsProgram, RefusedInWordsWhileFramesFlow)
{
    const HugeCount& huge = GetParam();
    const std::string project = mHome.path() + "/huge.ztproj";
    WriteText(project, huge.project);
    Program program(mHome.path(), mInstance,
                    {"--general.renderer=" + std::string(huge.backEnd), "--general.ui.window.size.width=1000",
                     "--general.ui.window.size.height=700", project});
    ProgramWindow window(mSession, program, "Zentrope - huge");
    ASSERT_TRUE(window.WaitUntilShown());
    ASSERT_TRUE(WaitForOutput(program, huge.words));
    const Watched watched = Watch(program, 8s);
    EXPECT_LT(watched.longestGap, 6s) << program.Output();
    EXPECT_GT(watched.frames, 0u);
    EXPECT_LT(watched.peakBytes, uint64_t(1) << 30);
    EXPECT_TRUE(StopTime(program)) << program.Output();
}

INSTANTIATE_TEST_SUITE_P(Counts, HugeCountsProgram, testing::ValuesIn(kHugeCounts),
                         [](const testing::TestParamInfo<HugeCount>& info) { return std::string(info.param.name); });

// The row of the pass page's Instances field, not the label of its caption or of a refusal.
std::optional<Box> InstancesRow(const zt_test::ViewPlaces& places)
{
    for (const zt_test::ViewPlaces::Entry& entry : places.entries)
        if (!entry.text && entry.name == "Instances")
            return entry.box;
    return std::nullopt;
}

// The count typed into the field, as a person does: click, select what it shows, type, Return.
testing::AssertionResult TypeInstances(ProgramWindow& window, const Program& program, const std::string& count)
{
    if (testing::AssertionResult shown = window.Shows("Instances"); !shown)
        return shown;
    const std::optional<Box> row = InstancesRow(program.Places());
    if (!row)
        return testing::AssertionFailure() << "no Instances row";
    // The stepper fills the row's right 195 pixels; its field lies between the two buttons.
    if (testing::AssertionResult clicked = window.ClickAt(row->x + row->width - 97, row->y + row->height / 2); !clicked)
        return clicked;
    if (testing::AssertionResult selected = window.Key({"End", "shift+Home"}); !selected)
        return selected;
    if (testing::AssertionResult typed = window.Type(count); !typed)
        return typed;
    return window.Key({"Return"});
}

struct TypedCountsProgram : ProgramTest {};

// The default project: a count within the limit, then one past what the field holds, typed into the field.
TEST_F(TypedCountsProgram, HugeInstanceCountIsRefusedInWordsAndOnlyTheCountTakenOutlivesAKill)
{
    const std::string recovery = mHome.path() + "/.Zentrope/autosave.ztproj";
    const std::vector<std::string> arguments = {"--general.renderer=GL3", "--general.ui.window.size.width=1000",
                                                "--general.ui.window.size.height=700"};
    ScriptedDialogs dialogs(mHome.path() + "/dialogs");
    {
        Program program(mHome.path(), mInstance, arguments, {dialogs.PathEntry()});
        ProgramWindow window(mSession, program, "Zentrope - Untitled");
        ASSERT_TRUE(window.WaitUntilShown());
        ASSERT_TRUE(window.ClickText("Pass"));
        ASSERT_TRUE(TypeInstances(window, program, "7"));
        ASSERT_TRUE(mSession.WaitUntil("the recovery project holds the count", [&] {
            return Poco::File(recovery).exists() && Inflated(recovery).find("<instanceCount>7<") != std::string::npos;
        }));
        ASSERT_TRUE(TypeInstances(window, program, "2147483648"));
        const std::string words = "2147483648 instances are more than the 1164 this pass may draw in a frame (6 "
                                  "vertices each, on a 1280 x 720 target); it keeps drawing 7.";
        ASSERT_TRUE(WaitForOutput(program, words));
        EXPECT_TRUE(mSession.WaitUntil("the window says it", [&] {
            return program.Places().TextStarting("2147483648 instances are more than").has_value();
        }));
        mSession.Screenshot("program-huge-typed-instances");
        const Watched watched = Watch(program, 6s);
        EXPECT_LT(watched.longestGap, 6s) << program.Output();
        EXPECT_GT(watched.frames, 0u);
        EXPECT_LT(watched.peakBytes, uint64_t(1) << 30);
        EXPECT_NE(Inflated(recovery).find("<instanceCount>7<"), std::string::npos);
        program.Signal(SIGKILL);
        EXPECT_EQ(program.Wait(), 128 + SIGKILL);
    }
    // The next start without a file restores the count taken, which a save then writes.
    Program program(mHome.path(), mInstance, arguments, {dialogs.PathEntry()});
    ProgramWindow window(mSession, program, "Zentrope - Untitled");
    ASSERT_TRUE(window.WaitUntilShown());
    ASSERT_TRUE(WaitForOutput(program, "Restored the unsaved project of the last run"));
    dialogs.Answer(mHome.path() + "/kept");
    ASSERT_TRUE(window.Key({"ctrl+s"}));
    ASSERT_TRUE(window.Retitle("Zentrope - kept")) << dialogs.Calls();
    EXPECT_NE(Inflated(mHome.path() + "/kept.ztproj").find("<instanceCount>7<"), std::string::npos);
    EXPECT_TRUE(StopTime(program)) << program.Output();
}

} // namespace
