/*
 * Shows a list of parameters as expandable panels, each with an editor view and a remove button in
 * its header. SetParameters rebuilds the list and stores the position, and for headers the
 * parameter's address, as properties that the click handlers read back from their sender. Removal
 * runs from the button through a shared confirmation menu to mRemoveRequestEvent; the owner of the
 * parameters does the actual removing.
 */
#include "ui/parameters/ZTParameterPanel.h"

#include "app/ZTApplicationServices.h"
#include "app/ZTLocalization.h"
#include "parameters/ZTParameter.h"
#include "ui/parameters/ZTParameterView.h"

#include "v/gui/views/v_GUI.h"
#include "v/gui/widgets/v_GUIButton.h"
#include "v/gui/widgets/v_GUILabel.h"
#include "v/gui/widgets/v_GUIMenu.h"

#include <Poco/Types.h>

#include <cstdint>

namespace {

constexpr v::ColorRGBA kHeaderColor{0x39 / 255.0f, 0x4c / 255.0f, 0x4c / 255.0f, 1.0f};
constexpr v::ColorRGBA kRemoveColor{0.2f, 0.1f, 0.1f, 1.0f};

v::ColorRGBA Brighter(const v::ColorRGBA& color, float factor)
{
    return {color.r * factor, color.g * factor, color.b * factor, color.a};
}

} // namespace

ZTParameterPanel::ZTParameterPanel() : v::GUIPanelList(1)
{
    SetSizing({v::GUISizingMode::STRETCH, v::GUISizingMode::FIT, 1.0f, 1.0f});
}

// Takes just this panel's handler off the menu, because another panel may have installed its own
// there since.
ZTParameterPanel::~ZTParameterPanel()
{
    // The shared menu outlives the panel; a choice made after a dismissed request must not reach it.
    if (v::GUIMenu* menu = ZTApplicationServices::Get().GetConfirmationMenu())
        menu->mChooseEvent.RemoveHandler(
            v::EventHandler<ZTParameterPanel, v::VoidEventArg>(this, &ZTParameterPanel::OnRemoveConfirmed));
    UnbindHeaders();
}

void ZTParameterPanel::UnbindHeaders()
{
    // Headers can outlive their panels (hovered, captured); their parameters may not.
    for (size_t i = 0; i < GetPanelCount(); ++i) {
        v::GUIPanelHeader* header = GetPanelHeader(i);
        header->mClickEvent.RemoveHandler(
            v::EventHandler<ZTParameterPanel, v::VoidEventArg>(this, &ZTParameterPanel::OnHeaderClicked));
        // The panel keeps no pointers to its remove buttons, so it finds them among the header's
        // children by type.
        for (v::GUIView* child : header->GetChildren())
            if (auto* button = dynamic_cast<v::GUIButton*>(child))
                button->mActionEvent.RemoveHandler(
                    v::EventHandler<ZTParameterPanel, bool>(this, &ZTParameterPanel::OnRemoveClicked));
    }
}

void ZTParameterPanel::SetParameters(const std::vector<ZTParameter*>& parameters)
{
    // Has to precede RemoveAllPanels, after which the old headers can no longer be reached by
    // index.
    UnbindHeaders();
    RemoveAllPanels();
    for (size_t i = 0; i < parameters.size(); ++i) {
        ZTParameter* parameter = parameters[i];
        // The entries must not be null, since the parameter is dereferenced right below.
        ZTParameterView* view = ZTCreateParameterView(parameter);
        AddPanel(parameter->GetDisplayName(), view);
        // The list was emptied above, so i is also the index of the new panel. The expanded state
        // lives in the parameter and thus survives a rebuild.
        ExpandPanel(i, parameter->mUIExpanded, false);
        view->Release();

        v::GUIPanelHeader* header = GetPanelHeader(GetPanelCount() - 1);
        header->mBackgroundColor = kHeaderColor;
        header->mHoverColor = Brighter(kHeaderColor, 1.2f);
        header->mProperties["index"] = static_cast<Poco::UInt64>(i);
        // A plain address that keeps nothing alive: the parameter must exist for as long as the
        // header's click handler is connected.
        header->mProperties["param"] = static_cast<Poco::Int64>(reinterpret_cast<intptr_t>(parameter));
        header->mClickEvent.AddHandler(
            v::EventHandler<ZTParameterPanel, v::VoidEventArg>(this, &ZTParameterPanel::OnHeaderClicked));

        auto* button = new v::GUIButton();
        button->mLabel->SetText("x");
        button->mLabel->SetFontSize(11);
        button->SetWidth(25.0f);
        button->SetSizing({v::GUISizingMode::DEFAULT, v::GUISizingMode::STRETCH, 1.0f, 1.0f});
        button->SetBackgroundColorOff(kRemoveColor);
        button->mHoverColor = Brighter(kRemoveColor, 1.5f);
        button->UpdateColors();
        button->mProperties["index"] = static_cast<Poco::UInt64>(i);
        button->mActionEvent.AddHandler(v::EventHandler<ZTParameterPanel, bool>(this, &ZTParameterPanel::OnRemoveClicked));
        header->AddView(button);
        button->Release();
    }
}

bool ZTParameterPanel::OnHeaderClicked(void* sender, v::VoidEventArg&)
{
    auto* header = static_cast<v::GUIView*>(sender);
    // Without the property the default 0 becomes a null pointer, and the click changes nothing.
    auto* parameter = reinterpret_cast<ZTParameter*>(static_cast<intptr_t>(header->GetProperty<Poco::Int64>("param", 0)));
    if (parameter)
        parameter->mUIExpanded = IsPanelExpanded(header->GetProperty<Poco::UInt64>("index", 0));
    return true;
}

bool ZTParameterPanel::OnRemoveClicked(void* sender, bool& pressed)
{
    if (pressed)
        return true;
    v::GUIMenu* menu = ZTApplicationServices::Get().GetConfirmationMenu();
    if (!menu)
        return true;
    auto* button = static_cast<v::GUIButton*>(sender);
    menu->SetItemTitle(0, ZTLocalize(ZTText::REMOVE_PARAMETER) + "...");
    // Drops the handler of an earlier request that was dismissed, so one choice confirms just the
    // latest request.
    menu->mChooseEvent.RemoveAllHandlers();
    menu->mChooseEvent.AddHandler(
        v::EventHandler<ZTParameterPanel, v::VoidEventArg>(this, &ZTParameterPanel::OnRemoveConfirmed));
    // The choose event's sender is the menu, not the button, so the index travels on the menu.
    menu->mProperties["index"] = button->GetProperty<Poco::UInt64>("index", 0);
    if (v::GUI* root = GetGUI()) {
        const glm::vec2 origin = button->ConvertToWindow({button->GetX(), button->GetY()});
        root->ShowPopup(menu, button, {origin.x, origin.y, button->GetWidth(), button->GetHeight()},
                        v::GUI::POPUP_BESIDE, false);
    }
    return true;
}

bool ZTParameterPanel::OnRemoveConfirmed(void* sender, v::VoidEventArg&)
{
    auto* menu = static_cast<v::GUIMenu*>(sender);
    unsigned long index = menu->GetProperty<Poco::UInt64>("index", 0);
    // The confirmation works once; the next request installs its handler again.
    menu->mChooseEvent.RemoveAllHandlers();
    // The owner's handler removes the parameter and may rebuild this panel at once.
    Retain();
    // Takes over the reference just retained and gives it back on return, so the panel outlives
    // the notification even if the owner drops it.
    const v::RefOwner<v::GUIView> keepAlive(this);
    // The index counts from 0 in the vector last given to SetParameters: the third parameter is
    // reported as 2.
    mRemoveRequestEvent.Notify(this, index);
    return true;
}
