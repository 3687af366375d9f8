#include "app/Zentrope.h"

#include "app/ZTNotification.h"
#include "app/ZTWebAddresses.h"
#include "ui/ZTEditorShaderStageView.h"
#include "ui/ZTOptionsView.h"

#include "v/app/platform/v_Platform.h"
#include "v/gui/editor/v_GUITextArea.h"
#include "v/gui/views/v_GUI.h"
#include "v/gui/widgets/v_GUITabPanel.h"

namespace {

constexpr int32_t kAudioOptionsPage = 5;

template <class N>
using Handler = v::NotificationHandler<Zentrope, N>;

} // namespace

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

void Zentrope::OnQuitNotification(v::QuitNotification*)
{
    RequestAction(ACTION_QUIT, "");
}

void Zentrope::OnNewNotification(v::NewNotification*)
{
    RequestAction(ACTION_NEW, "");
}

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
    OnPreferencesNotification(&request);
    if (mOptionsView)
        mOptionsView->mTabPanel->SetSelectedTab(kAudioOptionsPage);
}
