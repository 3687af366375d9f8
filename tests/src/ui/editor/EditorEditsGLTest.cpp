// What becomes of a stage's text in the running application once it changes: every way of changing it
// is an edit that compiles, asks before the project goes and is saved; the error mark follows the
// latest compile; a new back end and a watched file's new text reach the stages as compiled text.
#include "tests/src/ui/EditorTestSupport.h"
#include "tests/src/ui/editor/EditorInputSupport.h"

#include "app/ZTConfigKeys.h"
#include "app/ZTNotification.h"
#include "document/ZTComputePass.h"
#include "document/ZTShaderStage.h"

#include "v/app/platform/v_Platform.h"
#include "v/core/time/v_Clock.h"
#include "v/gpu/shaders/v_Shader.h"
#include "v/gui/dialogs/v_GUIDialog.h"
#include "v/gui/editor/v_GUITextAreaSearchView.h"
#include "v/gui/views/v_GUI.h"
#include "v/gui/widgets/v_GUIButton.h"

#include <Poco/String.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace zt_test {
namespace {

namespace fs = std::filesystem;

constexpr int32_t kControl = v::Display::MODIFIER_CONTROL;
constexpr int32_t kTabKey = 258;
constexpr int32_t kEnterKey = 257;
const std::array<int, 4> kRedCentre{255, 0, 0, 255};
const std::array<int, 4> kGreenCentre{0, 255, 0, 255};

v::ShaderResource* StageResource(ZTPass* pass, size_t slot)
{
    return pass->GetShaderStage(slot)->GetShader()->mShaderResource;
}

std::string MessagesOf(ZTEditorShaderStageView* view)
{
    return static_cast<ZTEditorShaderStageTextView*>(view)->GetMessageArea()->GetText();
}

class EditorEdits : public EditorApp {
protected:
    // Start-up's own settings notifications reload the editors from their stages first.
    void SetUp() override
    {
        EditorApp::SetUp();
        Turns(2);
    }

    // A request that replaces the project asks first when there are changes; a file of no known kind
    // would change nothing if it went ahead. The question is answered Cancel.
    bool AsksBeforeReplacing()
    {
        mApp->RequestAction(Zentrope::ACTION_OPEN, (fs::path(std::getenv("HOME")) / "none.unknown").string());
        v::GUIDialogAlert* alert = mApp->GetUnsavedChangesAlert();
        const bool asked = mApp->GetPendingAction() == Zentrope::ACTION_OPEN && alert &&
                           mApp->GetGUI()->GetModalView() == alert;
        if (asked) {
            bool released = false;
            alert->OnButton(alert->mCancelButton, released);
        }
        Turns(1);
        return asked;
    }

    // The find bar stands with the code in the editor's column.
    static v::GUITextAreaSearchView* FindBarOf(ZTEditorShaderStageView* editor)
    {
        for (v::GUIView* view : editor->GetTextArea()->GetParent()->GetChildren())
            if (auto* bar = dynamic_cast<v::GUITextAreaSearchView*>(view))
                return bar;
        return nullptr;
    }
};

// A click on the view, or a file dropped on the window, among the keys and text.
struct Dropped {
    std::string path;
};
using Step = std::variant<Press, std::string, v::GUIView*, Dropped>;

TEST_F(EditorEdits, EveryWayTheTextChangesIsCompiledAskedAboutAndSaved)
{
    ZTPass* pass = Document()->GetPasses()[0];
    ZTEditorShaderStageView* editor = StageView(0, kFragmentSlot);
    v::GUITextArea* area = editor->GetTextArea();
    v::GUITextAreaSearchView* bar = FindBarOf(editor);
    ASSERT_NE(bar, nullptr);
    v::GUIView* replaceAll = bar->mReplaceAllButton;

    const std::string home = std::getenv("HOME");
    const std::string shader = SolidFragment("1.0, 0.5, 0.0, 1.0");
    // Text typed after the closing brace.
    const auto after = [&](const std::string& tail) { return shader.substr(0, shader.size() - 1) + tail + "\n"; };
    const std::string dropped = SolidFragment("0.0, 0.0, 1.0, 1.0");
    std::ofstream(home + "/dropped.frag") << dropped;
    const Press undo{'Z', kControl}, redo{'Y', kControl}, paste{'V', kControl}, replace{'H', kControl},
        tab{kTabKey}, enter{kEnterKey};

    const struct {
        const char* name;
        // Done and saved before the steps.
        std::vector<Step> before;
        std::vector<Step> steps;
        std::string text;
    } rows[] = {
        {"typing", {}, {std::string("// typed")}, after("// typed")},
        {"paste", {}, {paste}, after("// pasted")},
        {"undo", {std::string("// a")}, {undo}, shader},
        {"redo", {std::string("// a"), undo}, {redo}, after("// a")},
        {"replace", {}, {replace, std::string("0.5"), tab, std::string("0.25"), enter}, SolidFragment("1.0, 0.25, 0.0, 1.0")},
        {"replace all", {}, {replace, std::string("1.0"), tab, std::string("0.75"), replaceAll},
         SolidFragment("0.75, 0.5, 0.0, 0.75")},
        {"drop", {}, {Dropped{home + "/dropped.frag"}}, dropped},
    };
    const auto run = [&](const std::vector<Step>& steps) {
        for (const Step& step : steps) {
            if (const auto* press = std::get_if<Press>(&step))
                Give(*mApp, *press);
            else if (const auto* text = std::get_if<std::string>(&step))
                Give(*mApp, *text);
            else if (const auto* view = std::get_if<v::GUIView*>(&step))
                GiveClick(*mApp, *view);
            else
                mApp->GetMainDisplay()->mDropEvent.Notify(mApp->GetMainDisplay(),
                                                          std::vector<std::string>{std::get<Dropped>(step).path});
            Turns(1);
        }
        Turns(2);
    };

    // Immediate: compiled at once. Manual: held back until the command, and still asked about and saved.
    for (const int mode : {1, 0}) {
        mApp->GetConfig().Set<int>(kConfigShaderEval, mode);
        for (const auto& row : rows) {
            SCOPED_TRACE(std::string(row.name) + (mode == 1 ? ", immediate" : ", manual"));
            ASSERT_TRUE(v::Platform::SetClipboardText("// pasted"));
            editor->SetText(shader);
            mApp->GetGUI()->SetFocus(area);
            area->MoveToEndOfDocument();
            run(row.before);
            ASSERT_TRUE(mApp->SaveDocument(home + "/edits"));
            mApp->FinishWrites();
            Turns(1);
            const std::string saved = StageResource(pass, kFragmentSlot)->GetSource("");
            ASSERT_FALSE(AsksBeforeReplacing());

            run(row.steps);
            ASSERT_EQ(editor->GetText(), row.text);
            ASSERT_NE(row.text, saved);
            EXPECT_EQ(StageResource(pass, kFragmentSlot)->GetSource(""), mode == 1 ? row.text : saved);
            EXPECT_TRUE(AsksBeforeReplacing());
            ASSERT_TRUE(mApp->SaveDocument(home + "/edits"));
            mApp->FinishWrites();
            EXPECT_EQ(StageResource(pass, kFragmentSlot)->GetSource(""), row.text);
            EXPECT_FALSE(Document()->IsModified());
        }
    }
}

// A locked stage's code takes no keys; the find bar, opened from the menu, finds in it but replaces
// nothing.
TEST_F(EditorEdits, ALockedStageIsNotChangedThroughTheFindBar)
{
    ZTPass* pass = Document()->GetPasses()[0];
    ZTEditorShaderStageView* editor = StageView(0, kFragmentSlot);
    const std::string shader = SolidFragment("1.0, 0.5, 0.0, 1.0");
    editor->SetText(shader);
    Turns(2);
    pass->SetShaderStageLocked(kFragmentSlot, true);
    mApp->GetGUI()->SetFocus(editor->GetTextArea());
    mApp->GetNotificationCenter()->PostNotification(new ZTFindNotification(1));
    Turns(1);
    for (const Input& input : std::vector<Input>{std::string("1.0"), Press{kTabKey}, std::string("0.75"), Press{kEnterKey}}) {
        Give(*mApp, input);
        Turns(1);
    }
    EXPECT_EQ(editor->GetTextArea()->GetSelectedText(), "1.0") << "the search runs";
    GiveClick(*mApp, FindBarOf(editor)->mReplaceAllButton);
    Turns(2);
    EXPECT_EQ(editor->GetText(), shader);
    EXPECT_EQ(StageResource(pass, kFragmentSlot)->GetSource(""), shader);
}

// The mark follows the latest result: moved by an error on another line, taken away by an error that
// names no line (the stages do not link) and by a text that compiles.
TEST_F(EditorEdits, TheErrorMarkFollowsTheLatestResult)
{
    Turns(1);
    ZTEditorShaderStageView* fragment = StageView(0, kFragmentSlot);
    v::GUITextArea* area = fragment->GetTextArea();
    const std::string shader = fragment->GetText();
    const auto lineOf = [&](const std::string& text, const std::string& part) {
        return static_cast<int32_t>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(text.find(part)), '\n'));
    };
    const auto replaced = [](std::string text, const std::string& from, const std::string& to, bool all) {
        for (size_t at = text.find(from); at != std::string::npos; at = all ? text.find(from, at + to.size()) : std::string::npos)
            text.replace(at, from.size(), to);
        return text;
    };
    // A member of the block that the vertex stage writes, renamed where it is declared, then also where
    // it is read: the compile error becomes a link error.
    ASSERT_NE(shader.find("inData.v_texcoord"), std::string::npos) << shader;
    const std::string declared = replaced(shader, "v_texcoord;", "v_uv;", false);
    const std::string renamed = replaced(shader, "v_texcoord", "v_uv", true);
    const std::string early = replaced(shader, "\n", "\nfloat early = undeclared;\n", false);
    const struct {
        const char* name;
        const std::string& text;
        int32_t line;
        const char* logged;
    } rows[] = {
        {"compile error", declared, lineOf(declared, "inData.v_texcoord"), "v_texcoord"},
        {"link error", renamed, -1, "VertexData"},
        {"compile error again", declared, lineOf(declared, "inData.v_texcoord"), "v_texcoord"},
        {"error on another line", early, lineOf(early, "undeclared"), "undeclared"},
        {"link error after it", renamed, -1, "VertexData"},
        {"compiles", shader, -1, ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        fragment->SetText(row.text);
        Turns(2);
        const std::string log = MessagesOf(fragment);
        if (*row.logged)
            ASSERT_NE(log.find(row.logged), std::string::npos) << log;
        else
            ASSERT_EQ(Poco::toLower(log).find("error"), std::string::npos) << log;
        EXPECT_EQ(area->mErrorLine, row.line) << log;
        EXPECT_EQ(area->mShowErrorLine, row.line >= 0) << log;
    }
}

// A compute stage that leaves its thread counts to the pass runs on a new device at once, whatever the
// evaluation mode: the counts come with the compile step, which a back-end switch starts as an edit does.
TEST_F(EditorEdits, AComputePassRunsOnAfterABackEndSwitch)
{
    if ((mApp->GetStageMask() & (1u << kComputeSlot)) == 0)
        GTEST_SKIP() << "no compute on GL3";
    // The delayed mode waits for a pause that never comes.
    v::ManualClock clock;
    clock.SetMilliseconds(1.0e7);
    v::SetClockSource(&clock);
    struct ClockBack {
        ~ClockBack() { v::SetClockSource(nullptr); }
    } clockBack;
    const std::string compute = "#version 430\n"
                                "layout(local_size_x = LOCAL_SIZE_X, local_size_y = LOCAL_SIZE_Y) in;\n"
                                "layout(rgba32f, binding = 0) uniform writeonly image2D prevPass;\n"
                                "void main() { imageStore(prevPass, ivec2(gl_GlobalInvocationID.xy), vec4(1.0, 0.0, 0.0, 1.0)); }\n";
    for (const int mode : {0, 1, 2}) {
        SCOPED_TRACE(mode);
        Start({"--shader.eval=" + std::to_string(mode)});
        Turns(2);
        // The render pass paints green; the compute pass after it paints its picture red.
        Document()->AddComputePass();
        auto* pass = static_cast<ZTComputePass*>(Document()->GetPasses()[1]);
        pass->SetThreads({8, 8, 1});
        pass->SetGroups({static_cast<int32_t>(Document()->GetWidth() + 7) / 8, static_cast<int32_t>(Document()->GetHeight() + 7) / 8, 1});
        Turns(1);
        StageView(0, kFragmentSlot)->SetText(SolidFragment("0.0, 1.0, 0.0, 1.0"));
        StageView(1, kComputeSlot)->SetText(compute);
        mApp->CompileDocument();
        FinishCompiles();
        Turns(2);
        ASSERT_EQ(MasterCentre(), kRedCentre) << MessagesOf(StageView(1, kComputeSlot));

        mApp->SetRenderer("ES3");
        Turns(2);
        mApp->SetRenderer("GL3");
        ASSERT_EQ(mApp->GetRendererName(), "GL3");
        Turns(3);
        EXPECT_EQ(MasterCentre(), kRedCentre) << MessagesOf(StageView(1, kComputeSlot));
        EXPECT_EQ(StageResource(pass, kComputeSlot)->GetSource(""), compute);
    }
}

// A watched file that changes while its stage's text compiles: the stage stores and draws the text that
// was compiled, and the file's text waits in the editor as an edit for the next compile.
TEST_F(EditorEdits, AFileChangedDuringACompileWaitsForTheNextOne)
{
    mApp->GetConfig().Set<int>(kConfigShaderEval, 0);
    Turns(1);
    ZTPass* pass = Document()->GetPasses()[0];
    ZTEditorShaderStageView* fragment = StageView(0, kFragmentSlot);
    const std::string red = SolidFragment("1.0, 0.0, 0.0, 1.0");
    const std::string green = SolidFragment("0.0, 1.0, 0.0, 1.0");
    fragment->SetText(red);
    mApp->CompileDocument();
    // The file's text reaches the editor before the compile's result is taken.
    mApp->GetNotificationCenter()->PostNotification(
        new ZTFileWatcherNotification(Document(), pass, static_cast<int32_t>(kFragmentSlot), green, 0));
    mApp->Update();
    ASSERT_EQ(fragment->GetText(), green);
    FinishCompiles();
    Turns(1);
    EXPECT_EQ(StageResource(pass, kFragmentSlot)->GetSource(""), red);
    EXPECT_EQ(MasterCentre(), kRedCentre);
    EXPECT_TRUE(fragment->IsChanged());

    mApp->CompileDocument();
    FinishCompiles();
    Turns(1);
    EXPECT_EQ(StageResource(pass, kFragmentSlot)->GetSource(""), green);
    EXPECT_EQ(MasterCentre(), kGreenCentre);
}

} // namespace
} // namespace zt_test
