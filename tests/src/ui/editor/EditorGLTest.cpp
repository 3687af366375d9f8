// The code editor of documents, passes and stages inside the running application, and the live
// recompilation that takes its text to the GPU.
#include "tests/src/ui/EditorTestSupport.h"

#include "app/ZTConfigKeys.h"
#include "app/ZTNotification.h"
#include "document/ZTComputePass.h"
#include "document/ZTShaderStage.h"
#include "mapping/ZTMapping.h"

#include "v/assets/resources/v_Resources.h"
#include "v/core/time/v_Clock.h"
#include "v/gpu/shaders/v_Shader.h"
#include "v/gui/views/v_GUI.h"
#include "v/gui/widgets/v_GUIButton.h"
#include "v/gui/widgets/v_GUICheckbox.h"
#include "v/gui/widgets/v_GUIMenu.h"
#include "v/gui/widgets/v_GUITabBar.h"

#include <unistd.h>

#include <filesystem>

namespace {

using zt_test::EditorApp;
using zt_test::kComputeSlot;
using zt_test::kFragmentSlot;
using zt_test::SolidFragment;

using Pixel = std::array<int, 4>;
const Pixel kRed{255, 0, 0, 255};
const Pixel kGreen{0, 255, 0, 255};
const Pixel kBlue{0, 0, 255, 255};

std::string Log(ZTEditorShaderStageView* view)
{
    return static_cast<ZTEditorShaderStageTextView*>(view)->GetMessageArea()->GetText();
}

v::ShaderResource* ResourceOf(ZTPass* pass, size_t slot)
{
    return pass->GetShaderStage(slot)->GetShader()->mShaderResource;
}

// Twelve lines; the twelfth holds the error.
std::string ErrorOnLine12()
{
    std::string extra;
    for (int i = 0; i < 8; ++i)
        extra += "// filler\n";
    // Lines 1-2 from the template, 3-10 filler, 11 "void main()", 12 "{ ... }".
    return "#version 150\nout vec4 fragColor;\n" + extra + "void main()\n{ fragColor = undeclared; }\n";
}

class Editor : public EditorApp {
protected:
    // The document saved and opened again as a project from a file, as a person opens one.
    bool SaveAndOpenAgain()
    {
        const std::string path = (std::filesystem::temp_directory_path() /
                                  ("editor-opened-" + std::to_string(getpid()) + ".ztproj")).string();
        const bool saved = mApp->SaveDocument(path);
        mApp->FinishWrites();
        const bool opened = saved && mApp->OpenProject(path);
        std::filesystem::remove(path);
        return opened;
    }
};

TEST_F(Editor, TabsFollowThePassesAndTheStagesTheBackEndRuns)
{
    ZTDocument* document = Document();
    ZTEditorDocumentView* view = DocumentView();
    ASSERT_NE(view, nullptr);
    // One pass tab and the add button.
    ASSERT_EQ(view->mTabBar->GetTabButtons().size(), 2u);
    EXPECT_EQ(view->mTabBar->GetTabTitle(0), "A");
    EXPECT_EQ(view->GetSelectedIndex(), 0);
    auto* check = dynamic_cast<v::GUICheckbox*>(view->mTabBar->GetTabButton(0)->FindChild("check"));
    ASSERT_NE(check, nullptr);
    EXPECT_TRUE(check->mChecked);
    EXPECT_EQ(check->GetProperty<int>(ZTMappingTag::MODE, 0), ZTMappingMode::TOGGLE);
    EXPECT_EQ(check->GetProperty<int>(ZTMappingTag::FUNCTION, 0), 1);

    // GL3 runs the five render stages; the check boxes sit on the three optional ones.
    EXPECT_EQ(VisibleTabs(0), (std::vector<size_t>{0, 1, 2, 3, 4}));
    for (size_t slot = 0; slot < 6; ++slot) {
        v::GUIView* button = PassView(0)->mTabBar->GetTabButton(slot);
        EXPECT_EQ(button->FindChild("enabled") != nullptr, slot >= 1 && slot <= 3) << slot;
        ASSERT_NE(button->FindChild("locked"), nullptr);
        EXPECT_FALSE(button->FindChild("locked")->IsVisible());
    }

    // A compute pass shows only its compute tab; the add button stays last.
    document->AddComputePass();
    ASSERT_EQ(view->mTabBar->GetTabButtons().size(), 3u);
    EXPECT_EQ(dynamic_cast<v::GUITabBarButton*>(view->mTabBar->GetTabButtons().back()), nullptr);
    EXPECT_EQ(VisibleTabs(1), (std::vector<size_t>{5}));

    // Swapping, relabelling and switching passes elsewhere are mirrored.
    document->SetSelectedPassIndex(1);
    EXPECT_EQ(view->GetSelectedIndex(), 1);
    document->GetPasses()[0]->SetLabel("First");
    EXPECT_EQ(view->mTabBar->GetTabTitle(0), "First");
    document->GetPasses()[0]->SetEnabled(false);
    EXPECT_FALSE(check->mChecked);

    // Hidden stages and a back end without tessellation or geometry hide their tabs.
    document->GetPasses()[0]->SetShaderStageHidden(3, true);
    EXPECT_EQ(VisibleTabs(0), (std::vector<size_t>{0, 1, 2, 4}));
    mApp->SetRenderer("ES2");
    mApp->GetConfig().Set<std::string>(kConfigGeneralRenderer, "ES2");
    Turns(1);
    EXPECT_EQ(VisibleTabs(0), (std::vector<size_t>{0, 4}));
    EXPECT_EQ(VisibleTabs(1), (std::vector<size_t>{5}));
}

TEST_F(Editor, CheckBoxesAndTabsDriveTheModel)
{
    ZTDocument* document = Document();
    ZTPass* pass = document->GetPasses()[0];
    ZTEditorPassView* passView = PassView(0);

    // A click toggles the box; the handler hands its state to the pass.
    auto* tessControl = dynamic_cast<v::GUICheckbox*>(passView->mTabBar->GetTabButton(1)->FindChild("enabled"));
    auto* tessEval = dynamic_cast<v::GUICheckbox*>(passView->mTabBar->GetTabButton(2)->FindChild("enabled"));
    tessControl->mChecked = true;
    tessControl->mActionEvent.Notify(tessControl, v::VoidEventArg());
    EXPECT_TRUE(pass->IsShaderStageEnabled(1));
    EXPECT_TRUE(pass->IsShaderStageEnabled(2));
    EXPECT_TRUE(tessEval->mChecked);
    tessEval->mChecked = false;
    tessEval->mActionEvent.Notify(tessEval, v::VoidEventArg());
    EXPECT_FALSE(pass->IsShaderStageEnabled(1));
    EXPECT_FALSE(tessControl->mChecked);

    // Picking a tab selects the stage; selecting a stage elsewhere selects the tab.
    passView->SetSelectedTab(0);
    passView->mSelectionChangedEvent.Notify(passView, v::VoidEventArg());
    EXPECT_EQ(pass->GetSelectedShaderStageIndex(), 0u);
    pass->SetSelectedShaderStageIndex(kFragmentSlot);
    EXPECT_EQ(passView->GetSelectedIndex(), static_cast<int32_t>(kFragmentSlot));

    auto* passCheck = dynamic_cast<v::GUICheckbox*>(DocumentView()->mTabBar->GetTabButton(0)->FindChild("check"));
    passCheck->mChecked = false;
    passCheck->mActionEvent.Notify(passCheck, v::VoidEventArg());
    EXPECT_FALSE(pass->IsEnabled());

    // The "+" button opens the shared add-pass menu on release; its choice adds the pass.
    auto* add = dynamic_cast<v::GUIButton*>(DocumentView()->mTabBar->GetTabButtons().back());
    ASSERT_NE(add, nullptr);
    v::GUI* gui = mApp->GetGUI();
    const size_t popups = gui->GetPopups().size();
    bool pressed = true;
    add->mActionEvent.Notify(add, pressed);
    EXPECT_EQ(gui->GetPopups().size(), popups);
    pressed = false;
    add->mActionEvent.Notify(add, pressed);
    ASSERT_EQ(gui->GetPopups().size(), popups + 1);
    auto* menu = dynamic_cast<v::GUIMenu*>(gui->GetPopups().back().Get());
    ASSERT_NE(menu, nullptr);
    menu->SetHighlightedIndex(menu->FindItemByName("computepass_add"));
    menu->mChooseEvent.Notify(menu, v::VoidEventArg());
    ASSERT_EQ(document->GetPasses().size(), 2u);
    EXPECT_EQ(document->GetPasses()[1]->GetType(), ZTPass::COMPUTE);
    // Items that are not passes add nothing.
    DocumentView()->OnAddMenu("separator");
    EXPECT_EQ(document->GetPasses().size(), 2u);
}

TEST_F(Editor, LockingShowsThePadlockAndMakesTheTextReadOnly)
{
    ZTPass* pass = Document()->GetPasses()[0];
    v::GUIView* lock = PassView(0)->mTabBar->GetTabButton(kFragmentSlot)->FindChild("locked");
    v::GUITextArea* area = StageView(0, kFragmentSlot)->GetTextArea();
    pass->SetShaderStageLocked(kFragmentSlot, true);
    EXPECT_TRUE(lock->IsVisible());
    EXPECT_FALSE(area->mEditable);
    pass->SetShaderStageLocked(kFragmentSlot, false);
    EXPECT_FALSE(lock->IsVisible());
    EXPECT_TRUE(area->mEditable);
}

TEST_F(Editor, ImmediateModeCompilesEveryEditAndAFailureKeepsTheLastGoodProgram)
{
    ZTPass* pass = Document()->GetPasses()[0];
    ZTEditorShaderStageView* fragment = StageView(0, kFragmentSlot);
    // A new editor holds the stage's source and compiles it once.
    EXPECT_EQ(fragment->GetText(), ResourceOf(pass, kFragmentSlot)->GetSource(""));
    Turns(1);
    EXPECT_FALSE(fragment->IsChanged());

    fragment->SetText(SolidFragment("1.0, 0.0, 0.0, 1.0"));
    Turns(2);
    EXPECT_EQ(MasterCentre(), kRed);
    EXPECT_EQ(fragment->GetTextArea()->mErrorLine, -1);

    const std::string good = ResourceOf(pass, kFragmentSlot)->GetSource("");
    fragment->SetText(ErrorOnLine12());
    Turns(2);
    EXPECT_EQ(MasterCentre(), kRed);
    EXPECT_EQ(ResourceOf(pass, kFragmentSlot)->GetSource(""), good);
    EXPECT_EQ(fragment->GetTextArea()->mErrorLine, 11);
    EXPECT_TRUE(fragment->GetTextArea()->mShowErrorLine);
    EXPECT_NE(Log(fragment).find("undeclared"), std::string::npos);

    // With error lines off the line is set but not shown.
    mApp->GetConfig().Set<bool>(kConfigEditorLineError, false);
    Turns(1);
    fragment->SetText(ErrorOnLine12());
    Turns(1);
    EXPECT_EQ(fragment->GetTextArea()->mErrorLine, 11);
    EXPECT_FALSE(fragment->GetTextArea()->mShowErrorLine);

    // A disabled pass is not compiled, whatever its editors hold.
    pass->SetEnabled(false);
    fragment->SetText(SolidFragment("0.0, 1.0, 0.0, 1.0"));
    Turns(1);
    EXPECT_TRUE(fragment->IsChanged());
    pass->SetEnabled(true);
    Turns(2);
    EXPECT_EQ(MasterCentre(), kGreen);
    EXPECT_EQ(fragment->GetTextArea()->mErrorLine, -1);
    EXPECT_FALSE(fragment->GetTextArea()->mShowErrorLine);
    // A successful compile still shows the device's log (empty here), and the panel follows the rule.
    EXPECT_EQ(Log(fragment).find("undeclared"), std::string::npos);
}

TEST_F(Editor, DelayedModeWaitsForAPauseAndManualModeForTheCommand)
{
    v::ManualClock clock;
    clock.SetMilliseconds(1.0e7);
    v::SetClockSource(&clock);
    mApp->GetConfig().Set<int>(kConfigShaderEval, 2);
    Turns(1);
    ZTEditorShaderStageView* fragment = StageView(0, kFragmentSlot);
    clock.AdvanceMilliseconds(2000.0);
    Turns(1);
    ASSERT_FALSE(fragment->IsChanged());

    // Typing continuously compiles nothing.
    for (int i = 0; i < 5; ++i) {
        fragment->SetText(SolidFragment(i % 2 ? "0.0, 0.0, 1.0, 1.0" : "1.0, 0.0, 0.0, 1.0"));
        clock.AdvanceMilliseconds(600.0);
        Turns(1);
        EXPECT_TRUE(fragment->IsChanged()) << i;
    }
    // Red was the last; more than a second after the last key it compiles once.
    clock.AdvanceMilliseconds(401.0);
    Turns(1);
    EXPECT_FALSE(fragment->IsChanged());
    Turns(1);
    EXPECT_EQ(MasterCentre(), kRed);

    // Manual: frames leave the edit alone; the compile command takes it.
    mApp->GetConfig().Set<int>(kConfigShaderEval, 0);
    Turns(1);
    fragment->SetText(SolidFragment("0.0, 0.0, 1.0, 1.0"));
    clock.AdvanceMilliseconds(5000.0);
    Turns(3);
    EXPECT_TRUE(fragment->IsChanged());
    EXPECT_EQ(MasterCentre(), kRed);
    mApp->CompileDocument();
    FinishCompiles();
    Turns(1);
    EXPECT_EQ(MasterCentre(), kBlue);
    v::SetClockSource(nullptr);
}

// A stage that compiles but does not link with the rest of its pass is refused as a compile error is:
// the linker's log under it, its text not stored, the last good program drawing on.
struct LinkCase {
    const char* backEnd;
    const char* red;
    const char* unlinked;
    const char* logged;
    // The master image reads back (desktop GL); elsewhere the stored text stands for the picture.
    bool readsBack;
};

class LinkFailure : public EditorApp, public testing::WithParamInterface<LinkCase> {};

TEST_P(LinkFailure, IsShownAndTheLastGoodProgramDrawsOn)
{
    const LinkCase& c = GetParam();
    mApp->SetRenderer(c.backEnd);
    ASSERT_EQ(mApp->GetRendererName(), c.backEnd);
    Turns(1);
    ZTPass* pass = Document()->GetPasses()[0];
    ZTEditorShaderStageView* fragment = StageView(0, kFragmentSlot);
    fragment->SetText(c.red);
    Turns(2);
    const std::string good = fragment->GetText();
    ASSERT_EQ(ResourceOf(pass, kFragmentSlot)->GetSource(""), good) << Log(fragment);
    if (c.readsBack) {
        ASSERT_EQ(MasterCentre(), kRed);
    }

    fragment->SetText(c.unlinked);
    Turns(2);
    if (c.readsBack) {
        EXPECT_EQ(MasterCentre(), kRed);
    }
    EXPECT_EQ(ResourceOf(pass, kFragmentSlot)->GetSource(""), good);
    EXPECT_NE(Log(fragment).find(c.logged), std::string::npos) << Log(fragment);
    EXPECT_TRUE(static_cast<ZTEditorShaderStageTextView*>(fragment)->IsMessagePanelShown());
}

INSTANTIATE_TEST_SUITE_P(
    BackEnds, LinkFailure,
    testing::Values(
        // The vertex stage's output block with other members.
        LinkCase{"GL3", "#version 150\nout vec4 fragColor;\nvoid main() { fragColor = vec4(1.0, 0.0, 0.0, 1.0); }\n",
                 "#version 150\nin VertexData { vec4 v_position; } inData;\nout vec4 fragColor;\n"
                 "void main() { fragColor = inData.v_position; }\n",
                 "VertexData", true},
        // Another language version than the vertex stage's "#version 320 es".
        LinkCase{"ES3",
                 "#version 320 es\nprecision mediump float;\nout vec4 fragColor;\n"
                 "void main() { fragColor = vec4(1.0, 0.0, 0.0, 1.0); }\n",
                 "#version 300 es\nprecision mediump float;\nout vec4 fragColor;\n"
                 "void main() { fragColor = vec4(0.0, 1.0, 0.0, 1.0); }\n",
                 "version", false}),
    [](const testing::TestParamInfo<LinkCase>& info) { return std::string(info.param.backEnd); });

TEST_F(Editor, AStageWaitingForItsPartnerIsTakenWithIt)
{
    ZTPass* pass = Document()->GetPasses()[0];
    ZTEditorShaderStageView* vertex = StageView(0, 0);
    ZTEditorShaderStageView* fragment = StageView(0, kFragmentSlot);
    Turns(1);
    // The fragment stage reads a member that only the vertex stage's next text writes.
    const std::string reading = SolidFragment(
        "inData.v_channel, 1.0",
        "in VertexData {\n    vec4 v_position;\n    vec3 v_normal;\n    vec2 v_texcoord;\n    vec3 v_channel;\n} inData;\n");
    fragment->SetText(reading);
    Turns(2);
    EXPECT_NE(ResourceOf(pass, kFragmentSlot)->GetSource(""), reading);
    EXPECT_NE(Log(fragment).find("VertexData"), std::string::npos) << Log(fragment);

    std::string writing = vertex->GetText();
    writing.insert(writing.find("} outData;"), "    vec3 v_channel;\n");
    writing.insert(writing.rfind('}'), "    outData.v_channel = vec3(0.0, 0.0, 1.0);\n");
    vertex->SetText(writing);
    Turns(2);
    EXPECT_EQ(ResourceOf(pass, 0)->GetSource(""), writing) << Log(vertex);
    EXPECT_EQ(ResourceOf(pass, kFragmentSlot)->GetSource(""), reading);
    EXPECT_EQ(Log(fragment).find("VertexData"), std::string::npos) << Log(fragment);
    EXPECT_EQ(MasterCentre(), kBlue);
}

TEST(ComputeDefines, GoAfterTheFirstVersionLineAndComeOutAgain)
{
    struct Row {
        std::string text;
        std::string injected;
    };
    const std::string defines = "\n#define LOCAL_SIZE_X 1\n#define LOCAL_SIZE_Y 2\n#define LOCAL_SIZE_Z 3\n#line ";
    const Row rows[] = {
        {"#version 430\nvoid main() {}\n", "#version 430" + defines + "2\nvoid main() {}\n"},
        // The line count is taken at the first "#version", where the defines go.
        {"// a\n\n#version 430\n#version 430\n", "// a\n\n#version 430" + defines + "4\n#version 430\n"},
        {"#version 430", "#version 430" + defines + "2"},
        {"void main() {}\n", "void main() {}\n"},
    };
    for (const Row& row : rows) {
        const std::string injected = ZTComputePass::InsertLocalSize(row.text, {1, 2, 3});
        EXPECT_EQ(injected, row.injected) << row.text;
        EXPECT_EQ(ZTComputePass::StripLocalSize(injected), row.text) << row.text;
    }
    // Text that only looks similar stays as it is.
    const std::string own = "#version 430\n#define LOCAL_SIZE_X 8\nvoid main() {}\n";
    EXPECT_EQ(ZTComputePass::StripLocalSize(own), own);
}

// The line marked in the editor is the line the person wrote, on desktop GL and on GLES.
class ComputeErrorLine : public EditorApp, public testing::WithParamInterface<const char*> {};

TEST_P(ComputeErrorLine, IsTheLineAsWritten)
{
    mApp->SetRenderer(GetParam());
    ASSERT_EQ(mApp->GetRendererName(), GetParam());
    if ((mApp->GetStageMask() & (1u << kComputeSlot)) == 0)
        GTEST_SKIP() << "no compute on " << GetParam();
    Document()->AddComputePass();
    ZTPass* compute = Document()->GetPasses()[1];
    ZTEditorShaderStageView* editor = StageView(1, kComputeSlot);
    const std::string version = std::string(GetParam()) == "GL3" ? "#version 430\n" : "#version 310 es\n";
    const std::string body = "layout(local_size_x = LOCAL_SIZE_X, local_size_y = LOCAL_SIZE_Y) in;\n"
                             "\n"
                             "void main()\n"
                             "{\n"
                             "    int a = undeclared;\n"
                             "}\n";
    for (const std::string& prefix : {std::string(), std::string("// one\n// two\n")}) {
        editor->SetText(prefix + version + body);
        mApp->CompileDocument();
        FinishCompiles();
        // "int a" is on line 6 after the version line.
        const int32_t expected = static_cast<int32_t>(std::count(prefix.begin(), prefix.end(), '\n')) + 5;
        EXPECT_EQ(editor->GetTextArea()->mErrorLine, expected) << prefix << Log(editor);
    }

    // Good text compiles with the thread counts and is stored as written.
    const std::string good = version + "layout(local_size_x = LOCAL_SIZE_X) in;\nvoid main() {}\n";
    editor->SetText(good);
    mApp->CompileDocument();
    FinishCompiles();
    EXPECT_EQ(editor->GetTextArea()->mErrorLine, -1) << Log(editor);
    EXPECT_EQ(ResourceOf(compute, kComputeSlot)->GetSource(""), good);
    editor->ReloadFromStage();
    EXPECT_EQ(editor->GetText(), good);

    // New thread counts compile the stage again.
    editor->SetChanged(false);
    static_cast<ZTComputePass*>(compute)->SetThreads({4, 1, 1});
    EXPECT_TRUE(editor->IsChanged());
}

INSTANTIATE_TEST_SUITE_P(BackEnds, ComputeErrorLine, testing::Values("GL3", "ES3"));

TEST_F(Editor, StageEditorSettingsApplyAtOnceAndOnChange)
{
    v::Config& settings = mApp->GetConfig();
    settings.Set<int>(kConfigEditorFontSize, 5);
    settings.Set<bool>(kConfigEditorMessagepanelAuto, true);
    Turns(1);
    v::RefOwner<ZTEditorShaderStageTextView> editor(new ZTEditorShaderStageTextView(nullptr));
    v::GUITextArea* area = editor->GetTextArea();
    EXPECT_EQ(area->mFontSize, 5);
    EXPECT_EQ(editor->GetMessageArea()->mFontSize, 5);
    EXPECT_TRUE(area->mEditable);
    EXPECT_TRUE(editor->GetText().empty() || editor->GetText() == "\n");
    editor->ReloadFromStage();
    editor->CommitToStage();
    EXPECT_TRUE(editor->GetText().empty() || editor->GetText() == "\n");

    // The automatic message panel shows only while there is a log.
    EXPECT_FALSE(editor->IsMessagePanelShown());
    editor->SetMessages("ERROR: 0:3: oops");
    EXPECT_TRUE(editor->IsMessagePanelShown());
    editor->SetMessages("");
    EXPECT_FALSE(editor->IsMessagePanelShown());
    settings.Set<bool>(kConfigEditorMessagepanelAuto, false);
    Turns(1);
    EXPECT_TRUE(editor->IsMessagePanelShown());
    settings.Set<bool>(kConfigEditorMessagepanel, false);
    Turns(1);
    editor->SetMessages("ERROR: 0:3: oops");
    EXPECT_FALSE(editor->IsMessagePanelShown());

    settings.Set<int>(kConfigEditorFontSize, 6);
    Turns(1);
    EXPECT_EQ(area->mFontSize, 8);
    EXPECT_EQ(editor->GetMessageArea()->mFontSize, 8);

    const std::pair<int, uint64_t> tabs[] = {{0, 1}, {16, 16}, {17, 16}, {-3, 16}, {2, 2}};
    for (const auto& [stored, width] : tabs) {
        settings.Set<int>(kConfigEditorTabSize, stored);
        Turns(1);
        EXPECT_EQ(area->mTabWidth, width) << stored;
    }

    const v::GUIMargins before = area->mPadding;
    settings.Set<int>(kConfigEditorPaddingLeft, 10);
    Turns(1);
    EXPECT_EQ(area->mPadding.left, 10.0f);
    EXPECT_EQ(area->mPadding.top, before.top);
    EXPECT_EQ(area->mPadding.right, before.right);

    // Over the output the editor is see-through; in the split modes it has its colour.
    settings.Set<std::string>(kConfigEditorBackgroundColor, "102030FF");
    Turns(1);
    EXPECT_EQ(area->mBackgroundColor.a, 0.0f);
    settings.Set<int>(kConfigGeneralDisplayMode, 1);
    Turns(1);
    EXPECT_NEAR(area->mBackgroundColor.g, 0x20 / 255.0f, 1e-6f);
    EXPECT_EQ(area->mBackgroundColor.a, 1.0f);

    // Switching to manual evaluation keeps the flag; any other mode asks for a compile.
    area->mModified = false;
    settings.Set<int>(kConfigShaderEval, 0);
    Turns(1);
    EXPECT_FALSE(editor->IsChanged());
    settings.Set<int>(kConfigShaderEval, 2);
    Turns(1);
    EXPECT_TRUE(editor->IsChanged());
}

// Messages come under the ones there and the newest is in view, unless the person scrolled up to read; a
// compile's report replaces them and is read from its start.
TEST_F(Editor, TheMessageAreaShowsTheNewestMessageUnlessThePersonScrolledUp)
{
    // After the report of the first compile, which would replace them.
    Turns(2);
    auto* editor = static_cast<ZTEditorShaderStageTextView*>(StageView(0, kFragmentSlot));
    v::GUITextArea* area = editor->GetMessageArea();
    const auto endInView = [&] { return area->GetRecordsInView().second == area->mLines.size(); };
    for (int i = 0; i < 40; ++i)
        editor->AppendMessage("Image saved to 'picture " + std::to_string(i) + ".png'");
    Turns(1);
    ASSERT_GT(area->GetRecordsInView().first, 0u) << "the area shows every line";
    EXPECT_TRUE(endInView());

    area->OnScroll(0.0f, 0.0f, 0.0f, 1.0f);
    Turns(1);
    editor->AppendMessage("No image saved: cannot write 'picture 40.png': No space left on device");
    Turns(1);
    EXPECT_FALSE(endInView());

    area->OnScroll(0.0f, 0.0f, 0.0f, -1000.0f);
    Turns(1);
    editor->AppendMessage("Image saved to 'picture 41.png'");
    Turns(1);
    EXPECT_TRUE(endInView());

    std::string report;
    for (int i = 0; i < 40; ++i)
        report += "ERROR: 0:" + std::to_string(i + 1) + ": oops\n";
    editor->SetMessages(report);
    Turns(1);
    EXPECT_EQ(area->GetRecordsInView().first, 0u);
    editor->AppendMessage("Image saved to 'picture 42.png'");
    Turns(1);
    EXPECT_TRUE(endInView());
}

TEST_F(Editor, WatchedFileTextGoesIntoTheStageEditor)
{
    ZTPass* pass = Document()->GetPasses()[0];
    const std::string text = SolidFragment("0.0, 1.0, 0.0, 1.0");
    mApp->GetNotificationCenter()->PostNotification(
        new ZTFileWatcherNotification(Document(), pass, static_cast<int32_t>(kFragmentSlot), text, 0));
    Turns(2);
    EXPECT_EQ(StageView(0, kFragmentSlot)->GetText(), text);
    EXPECT_EQ(ResourceOf(pass, kFragmentSlot)->GetSource(""), text);
    EXPECT_EQ(MasterCentre(), kGreen);
}

// An opened project's pass editors are made when their tabs are first shown, however the pass is reached.
TEST_F(Editor, AnOpenedPassGetsItsEditorWhenItsTabIsFirstShown)
{
    for (int i = 0; i < 3; ++i)
        Document()->AddRenderPass();
    ASSERT_TRUE(SaveAndOpenAgain());
    Turns(1);
    ZTEditorDocumentView* view = DocumentView();
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->mTabBar->GetTabButtons().size(), 5u);
    EXPECT_NE(PassView(0), nullptr);
    for (size_t pass = 1; pass < 4; ++pass)
        EXPECT_EQ(PassView(pass), nullptr) << pass;

    // Removing a pass never shown takes its tab.
    Document()->RemovePass(3);
    EXPECT_EQ(view->mTabBar->GetTabButtons().size(), 4u);

    // A watched file's text reaches a pass that was never shown.
    ZTPass* third = Document()->GetPasses()[2];
    const std::string text = SolidFragment("0.0, 1.0, 0.0, 1.0");
    mApp->GetNotificationCenter()->PostNotification(
        new ZTFileWatcherNotification(Document(), third, static_cast<int32_t>(kFragmentSlot), text, 0));
    Turns(2);
    ASSERT_NE(StageView(2, kFragmentSlot), nullptr);
    EXPECT_EQ(ResourceOf(third, kFragmentSlot)->GetSource(""), text);

    // A click on the tab shows the pass's editor with its stored text.
    unsigned long tab = 1;
    view->mTabBar->mTabSelectedEvent.Notify(view->mTabBar, tab);
    ZTPass* second = Document()->GetPasses()[1];
    EXPECT_EQ(Document()->GetSelectedPassIndex(), 1u);
    ASSERT_NE(PassView(1), nullptr);
    EXPECT_TRUE(PassView(1)->IsVisible());
    EXPECT_FALSE(PassView(0)->IsVisible());
    EXPECT_EQ(StageView(1, kFragmentSlot)->GetText(), ResourceOf(second, kFragmentSlot)->GetSource(""));
}

// A pass of an opened project that does not build shows its log and mark although its tab was never shown.
TEST_F(Editor, AnOpenedPassThatFailsShowsItsLogBeforeItsTabIsShown)
{
    for (int i = 0; i < 2; ++i)
        Document()->AddRenderPass();
    StageView(2, kFragmentSlot)->SetText(ErrorOnLine12());
    ASSERT_TRUE(SaveAndOpenAgain());
    Turns(2);
    EXPECT_EQ(PassView(1), nullptr);
    ZTEditorShaderStageView* failing = StageView(2, kFragmentSlot);
    ASSERT_NE(failing, nullptr);
    EXPECT_NE(Log(failing).find("undeclared"), std::string::npos) << Log(failing);
    EXPECT_EQ(failing->GetTextArea()->mErrorLine, 11);
    EXPECT_FALSE(failing->IsChanged());
}

TEST_F(Editor, TheRendererMirrorsTheStageInFront)
{
    ZTDocument* document = Document();
    auto* front = dynamic_cast<ZTEditorShaderStageView*>(mApp->FindEditorStageView(document));
    ASSERT_NE(front, nullptr);
    EXPECT_EQ(front, StageView(0, document->GetPasses()[0]->GetSelectedShaderStageIndex()));
    front->SetText(SolidFragment("0.0, 0.0, 0.0, 1.0") + std::string(40, 'W'));
    document->GetPasses()[0]->SetShaderStageLocked(kFragmentSlot, true); // nothing else changes the picture
    Turns(1);

    document->mCombinedRequestFrame = document->mFrameNumber;
    Turns(1);
    v::RenderContext* context = mApp->GetMainDisplay()->mRenderContext;
    context->MakeCurrent();
    std::unique_ptr<Poco::Buffer<char>> master(context->ReadTexture(document->GetMasterTexture()->mResource.Get()));
    std::unique_ptr<Poco::Buffer<char>> combined(context->ReadTexture(document->GetCombinedTexture()->mResource.Get()));
    ASSERT_TRUE(master && combined);
    ASSERT_EQ(master->size(), combined->size());
    EXPECT_NE(std::vector<char>(master->begin(), master->end()), std::vector<char>(combined->begin(), combined->end()));
}

TEST_F(Editor, RemovedPassesAndDocumentsLeaveNoHandlerBehind)
{
    ZTDocument* document = Document();
    document->AddRenderPass();
    document->AddComputePass();
    ZTPass* render = document->GetPasses()[1];
    auto* compute = static_cast<ZTComputePass*>(document->GetPasses()[2]);
    ASSERT_EQ(DocumentView()->mTabBar->GetTabButtons().size(), 4u);

    document->RemovePass(2);
    document->RemovePass(1);
    // The passes live until the queue drains; none of their events reaches a view any more.
    EXPECT_EQ(DocumentView()->mTabBar->GetTabButtons().size(), 2u);
    EXPECT_EQ(render->mEnabledEvent.GetHandlerCount(), 0u);
    EXPECT_EQ(render->mLabelEvent.GetHandlerCount(), 0u);
    EXPECT_EQ(render->mSelectedShaderStageEvent.GetHandlerCount(), 0u);
    EXPECT_EQ(render->mShaderStageLockedEvent.GetHandlerCount(), 0u);
    EXPECT_EQ(compute->mThreadsEvent.GetHandlerCount(), 0u);
    render->SetEnabled(false);
    render->SetShaderStageLocked(kFragmentSlot, true);
    compute->SetThreads({2, 2, 2});
    Turns(2);

    // A second document, closed while its editor is shown.
    mApp->AddDocument(ZTDocument::CreateDefault());
    ZTDocument* second = mApp->GetDocuments()[1];
    mApp->SelectDocument(1);
    EXPECT_EQ(Root()->mEditorTabPanel->GetSelectedIndex(), 1);
    EXPECT_GT(second->mPassAddedEvent.GetHandlerCount(), 0u);
    mApp->RemoveDocument(1);
    EXPECT_EQ(Root()->mEditorTabPanel->GetSelectedIndex(), 0);
    EXPECT_EQ(mApp->GetDocuments().size(), 1u);
    Turns(2);
}

TEST_F(Editor, AViewDestroyedWhileADocumentEventIsDeliveredIsSkipped)
{
    auto owned = ZTDocument::CreateDefault();
    ZTDocument* document = owned.get();
    // Bound before the editor, so it runs first and takes the editor away mid-delivery.
    struct Closer {
        ZTRootView* root;
        int calls = 0;
        bool OnPassAdded(void*, ZTPass*&)
        {
            ++calls;
            root->mEditorTabPanel->RemoveTab(1);
            return false;
        }
    } closer{Root()};
    document->mPassAddedEvent.AddHandler(v::EventHandler<Closer, ZTPass*>(&closer, &Closer::OnPassAdded));
    mApp->AddDocument(std::move(owned));
    ASSERT_NE(Root()->FindEditorDocumentView(document), nullptr);
    document->AddRenderPass();
    EXPECT_EQ(closer.calls, 1);
    EXPECT_EQ(Root()->FindEditorDocumentView(document), nullptr);
    document->mPassAddedEvent.RemoveHandler(v::EventHandler<Closer, ZTPass*>(&closer, &Closer::OnPassAdded));
}

} // namespace
