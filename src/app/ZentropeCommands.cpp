/*
 * Turns menu notifications, buttons and shortcuts into calls on the GUI, the root view, the
 * settings, the renderer and the open documents. Quit, new and stock project requests go through
 * RequestAction, which runs them at once or holds them while the question about unsaved changes is
 * open. A quit that goes ahead is still held back for as long as WaitForPictures reports work. The
 * kontrol panel, mapping panel and font size commands only change stored settings. Targets such as
 * the GUI, the displays and the renderer may be null and are checked before use.
 */
#include "app/Zentrope.h"

#include "app/ZTConfigKeys.h"
#include "app/ZTLocalization.h"
#include "app/ZTNotification.h"
#include "app/ZTWebAddresses.h"
#include "document/ZTDocument.h"
#include "document/ZTPass.h"
#include "render/ZTRecorder.h"
#include "render/ZTRenderer.h"
#include "ui/dialogs/ZTAboutView.h"
#include "ui/dialogs/ZTDialogComments.h"
#include "ui/dialogs/ZTDialogRendererInfo.h"
#include "ui/editor/ZTEditorShaderStageView.h"
#include "ui/options/ZTOptionsView.h"

#include "v/app/platform/v_Platform.h"
#include "v/core/files/v_Util.h"
#include "v/gui/editor/v_GUITextArea.h"
#include "v/gui/logs/v_GUILogView.h"
#include "v/gui/views/v_GUI.h"
#include "v/gui/widgets/v_GUITabPanel.h"

namespace {

// A position, not a name: it has to follow the order of the tabs in the options view.
constexpr int32_t kAudioOptionsPage = 5;
constexpr int kDefaultEditorFontSize = 13;
constexpr int kMinEditorFontSize = 8;
constexpr int32_t kKeyF5 = 294;

template <class N>
using Handler = v::NotificationHandler<Zentrope, N>;

} // namespace

// One list serves both adding and removing, so the two cannot drift apart. Removal passes a newly
// built handler, not the one that was added, so both have to name the same object and method.
void Zentrope::RegisterCommandHandlers(bool add)
{
    v::NotificationCenter* center = GetNotificationCenter();
    if (!center)
        return;
    auto both = [&](const auto& handler) {
        if (add)
            center->AddObserver(handler);
        else
            center->RemoveObserver(handler);
    };
    both(Handler<ZTToggleEditorNotification>(this, &Zentrope::OnToggleEditor));
    both(Handler<ZTToggleKontrolPanelNotification>(this, &Zentrope::OnToggleKontrolPanel));
    both(Handler<ZTToggleInterfaceNotification>(this, &Zentrope::OnToggleInterface));
    both(Handler<ZTExportProjectXMLNotification>(this, &Zentrope::OnExportProjectXML));
    both(Handler<ZTFileMenuNotification>(this, &Zentrope::OnFileMenu));
    both(Handler<ZTFindNotification>(this, &Zentrope::OnFind));
}

// Nothing quits here yet: RunAction posts a QuitNotification of 1 once no picture is pending, and
// a cancelled request posts one of 0.
void Zentrope::OnQuitNotification(v::QuitNotification*)
{
    RequestAction(ACTION_QUIT, "");
}

void Zentrope::OnNewNotification(v::NewNotification*)
{
    RequestAction(ACTION_NEW, "");
}

// Without a GUI the command is dropped. Redo, select all, delete and clipboard take the same
// route.
void Zentrope::OnUndoNotification(v::UndoNotification* notification)
{
    if (mGUI)
        mGUI->OnEditNotification(notification);
}

void Zentrope::OnRedoNotification(v::RedoNotification* notification)
{
    if (mGUI)
        mGUI->OnEditNotification(notification);
}

void Zentrope::OnSelectAllNotification(v::SelectAllNotification* notification)
{
    if (mGUI)
        mGUI->OnEditNotification(notification);
}

void Zentrope::OnDeleteNotification(v::DeleteNotification* notification)
{
    if (mGUI)
        mGUI->OnEditNotification(notification);
}

void Zentrope::OnClipboardNotification(v::ClipboardNotification* notification)
{
    if (mGUI)
        mGUI->OnEditNotification(notification);
}

void Zentrope::OnHelpNotification(v::HelpNotification*)
{
    v::Platform::OpenURL(ZTUserManualURL);
}

void Zentrope::OnContactNotification(v::ContactNotification* notification)
{
    const std::string id = v::App::GetProperty<std::string>(mProperties, "countlyDeviceID", std::string());
    if (!id.empty())
        notification->mText += "\n" + id;
    // The base class comes last, so that the text it receives already ends with the device id.
    v::App::OnContactNotification(notification);
}

void Zentrope::OnToggleEditor(ZTToggleEditorNotification*)
{
    ToggleEditor();
}

void Zentrope::OnToggleKontrolPanel(ZTToggleKontrolPanelNotification*)
{
    ToggleKontrolPanel();
}

void Zentrope::OnToggleInterface(ZTToggleInterfaceNotification*)
{
    ToggleInterface();
}

// Needs a text editor in front: the cast gives null for another kind of view or for none, and the
// command is dropped. Actions 0 and 1 raise the same find event, with replace false or true; 2 and
// 3 step through the matches.
void Zentrope::OnFind(ZTFindNotification* notification)
{
    auto* editor = dynamic_cast<ZTEditorShaderStageTextView*>(GetFrontStageEditor());
    v::GUITextArea* area = editor ? editor->GetTextArea() : nullptr;
    if (!area)
        return;
    switch (notification->mAction) {
    case 0:
    case 1: {
        bool replace = notification->mAction == 1;
        area->mFindEvent.Notify(area, replace);
        break;
    }
    case 2:
        area->FindNext();
        break;
    case 3:
        area->FindPrevious();
        break;
    default:
        break;
    }
}

void Zentrope::ShowAudioOptions()
{
    if (mGUI)
        mGUI->CloseModalView();
    v::PreferencesNotification request;
    // Called directly, not posted, so the handler has finished before mOptionsView is tested and
    // its tab chosen. The request lives on this stack frame and must not be kept.
    OnPreferencesNotification(&request);
    if (mOptionsView)
        mOptionsView->mTabPanel->SetSelectedTab(kAudioOptionsPage);
}

void Zentrope::ToggleFullscreen()
{
    if (!mMainDisplay)
        return;
    // The main display alone decides the new state. The output display is set to it, not flipped,
    // so two displays that differed end up alike.
    const bool on = !mMainDisplay->mFullscreen;
    mMainDisplay->SetFullscreen(on);
    if (mOutputDisplay)
        mOutputDisplay->SetFullscreen(on);
}

void Zentrope::ToggleInterface()
{
    ZTRootViewInterface* root = GetRootView();
    if (!root)
        return;
    v::GUIView* view = root->GetView();
    const bool show = !view->IsVisible();
    view->SetVisible(show);
    // The output view takes the opposite state: hiding the interface reveals the output, and
    // showing it hides the output again.
    if (v::GUIView* output = GetOutputView())
        output->SetVisible(!show);
    if (show)
        ReselectStage();
}

bool Zentrope::OnOutputButton(void*, bool& pressed)
{
    if (pressed)
        ToggleInterface();
    return true;
}

void Zentrope::ToggleEditor()
{
    if (ZTRootViewInterface* root = GetRootView())
        root->ToggleEditor();
}

void Zentrope::ToggleKontrolPanel()
{
    // A missing setting counts as hidden, so the first toggle shows the panel.
    mConfig.Set<bool>(kConfigGeneralUiKontrolpanel, !mConfig.Get<bool>(kConfigGeneralUiKontrolpanel, false));
}

void Zentrope::ToggleMappingPanel()
{
    mConfig.Set<bool>(kConfigGeneralUiMappingpanel, !mConfig.Get<bool>(kConfigGeneralUiMappingpanel, false));
}

void Zentrope::IncreaseEditorFontSize()
{
    // With no stored size the first step up writes 14.
    mConfig.Set<int>(kConfigEditorFontSize, mConfig.Get<int>(kConfigEditorFontSize, kDefaultEditorFontSize) + 1);
}

void Zentrope::DecreaseEditorFontSize()
{
    const int size = mConfig.Get<int>(kConfigEditorFontSize, kDefaultEditorFontSize);
    // A size of 9 still goes down to 8; at 8 or below nothing is written.
    if (size > kMinEditorFontSize)
        mConfig.Set<int>(kConfigEditorFontSize, size - 1);
}

// An export is a recording switched on, so a second request while one still runs switches it off.
void Zentrope::OnExportImageNotification(ZTExportImageNotification*)
{
    ToggleRecording();
}

bool Zentrope::OnImageExported(void*, std::string& path)
{
    AppendEditorMessage(ZTMessage("Image saved to '%s'", {v::GUILogView::CleanValue(path)}));
    return true;
}

bool Zentrope::OnImageExportFailed(void*, std::string& reason)
{
    AppendEditorMessage(ZTLocalizeText(v::GUILogView::CleanValue(reason)));
    return true;
}

// Returns true while a quit has to wait. The time limit ends only the capture of frames; a picture
// already being written is waited for however long it takes.
bool Zentrope::WaitForPictures()
{
    // The frame of an export is drawn within a few frames; one that is not drawn by then never will be.
    constexpr double kCaptureWaitMilliseconds = 3000.0;
    const double now = v::GetElapsedMilliseconds();
    ZTRecorder* recorder = mRenderer ? mRenderer->mRecorder : nullptr;
    // False until a wait has begun. With a start at 10000 ms, it turns true once the clock passes
    // 13000.
    const bool late = mQuitWaitStart && now - *mQuitWaitStart > kCaptureWaitMilliseconds;
    // Has to come before pending is worked out, which reads the recording state this call leaves
    // behind.
    if (mRenderer && mRenderer->mRecording && (!recorder || !recorder->HasFramesDue() || late))
        mRenderer->SetRecording(false);
    const bool pending = (mRenderer && mRenderer->mRecording) || (recorder && recorder->IsWriting()) ||
                         (mRecorder && mRecorder->IsWriting());
    // The start is stamped once, by the first call that finds work pending; later calls neither
    // extend the limit nor repeat the message.
    if (pending && !mQuitWaitStart) {
        mQuitWaitStart = now;
        mZTLogger.notice("Quit: waiting for the pictures being written");
        AppendEditorMessage(ZTMessage("Quitting once the pictures asked for are written..."));
    }
    return pending;
}

void Zentrope::OnToggleMappingPanel(ZTToggleMappingPanelNotification*)
{
    ToggleMappingPanel();
}

void Zentrope::OnStockMenuNotification(ZTStockMenuNotification* notification)
{
    const std::string& name = notification->mEntry;
    if (name == "separator")
        return;
    // Searching backwards from position 0 tests the prefix only. A link leaves the project alone,
    // so it skips the question about unsaved changes; a stock project's name must not begin with
    // these letters.
    if (name.rfind("http", 0) == 0) {
        v::Platform::OpenURL(name);
        return;
    }
    RequestAction(ACTION_STOCK, name);
}

void Zentrope::ToggleRecording()
{
    if (mRenderer)
        mRenderer->SetRecording(!mRenderer->mRecording);
}

// R and F5 compile whatever the modifiers. Digits 1 to 9 choose a document with Alt and Shift, a
// pass with Alt, and otherwise a stage of the selected pass.
bool Zentrope::OnShortcut(void*, v::Shortcut& shortcut)
{
    const int32_t key = shortcut.GetKey();
    if (key == 'R' || key == kKeyF5) {
        CompileDocument();
        return true;
    }
    if (key < '1' || key > '9')
        return true;
    const size_t n = static_cast<size_t>(key - '1');
    const uint32_t modifiers = shortcut.GetModifiers();
    const bool alt = modifiers & v::Shortcut::ALT;
    const bool shift = modifiers & v::Shortcut::SHIFT;
    ZTDocument* document = GetCurrentDocument();
    if (!document)
        return true;
    if (alt && shift) {
        // A digit past the end picks the last document: with three open, 9 gives n = 8, cut to
        // index 2.
        SelectDocument(std::min(n, mDocuments.size() - 1));
    } else if (alt) {
        document->SetSelectedPassIndex(std::min<uint64_t>(n, document->GetPasses().size() - 1));
    } else if (document->GetSelectedPassIndex() < document->GetPasses().size()) {
        // The n-th of the stages the editor shows: supported by the device and not hidden.
        ZTPass* pass = document->GetPasses()[document->GetSelectedPassIndex()];
        // Counts down over the visible stages only. If slots 0 and 4 are shown, key 2 gives wanted
        // = 1: slot 0 lowers it to 0 and slot 4 is selected. Digits 6 to 9 all ask for the sixth
        // visible stage, and when there are too few the selection stays as it was.
        size_t wanted = std::min<size_t>(n, 5);
        for (uint64_t slot = 0; slot < ZTPass::STAGE_COUNT; ++slot) {
            if (!(mSupportedStages & (1u << slot)) || !pass->GetShaderStage(slot) || pass->IsShaderStageHidden(slot))
                continue;
            if (wanted-- == 0) {
                pass->SetSelectedShaderStageIndex(slot);
                break;
            }
        }
    }
    return true;
}

void Zentrope::OnAboutNotification(v::AboutNotification*)
{
    ShowAboutPage(ZTAboutView::kTabCredits);
}

void Zentrope::ShowAboutPage(int32_t tab)
{
    // A dialog already shown (the preferences) would hold the about box back in the queue.
    if (mGUI)
        mGUI->CloseModalView();
    if (!mAboutView)
        mAboutView.reset(new ZTAboutView());
    // The view is kept between showings, so the tab is set each time, or it could open on the page
    // left from before.
    mAboutView->mTabPanel->SetSelectedTab(tab);
    mAboutView->Show();
}

// Also reached when a project with an author or a comment is opened and the setting for showing
// comments is on.
void Zentrope::OnCommentsDialogNotification(ZTCommentsDialogNotification*)
{
    if (!mGUI)
        return;
    if (!mCommentsDialog)
        mCommentsDialog.reset(new ZTDialogComments());
    // The GUI gets a bare pointer while the member keeps ownership, so the dialog must not be
    // reset while it is shown.
    mGUI->ShowModal(mCommentsDialog.get(), false, true);
}

void Zentrope::ShowRendererInfo()
{
    if (!mGUI)
        return;
    // Made on first use and reused afterwards, like the comments dialog.
    if (!mRendererInfoDialog)
        mRendererInfoDialog.reset(new ZTDialogRendererInfo());
    mGUI->ShowModal(mRendererInfoDialog.get(), false, true);
}
