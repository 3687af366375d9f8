/*
 * Connects preference controls to settings keys and supplies the building blocks the pages are
 * made of. A user change reaches OnValueChanged, which finds the binding by the sending control
 * and writes its key; a settings notification reaches OnConfigNotification, which finds the
 * binding by key and shows the stored value. Because showing a value fires no change event, the
 * two directions do not feed each other. A page calls Bind for its controls first and Observe
 * last, and the dialog at the end collects the pages as tabs.
 */
#include "ui/options/ZTOptionsView.h"

#include "app/ZTLocalization.h"
#include "ui/options/ZTOptionsParts.h"
#include "ui/options/ZTOptionsServices.h"

#include "v/core/logging/v_Log.h"
#include "v/core/math/v_Color.h"
#include "v/core/notifications/v_NotificationCenter.h"
#include "v/core/settings/v_Config.h"
#include "v/gui/widgets/v_GUIButton.h"
#include "v/gui/widgets/v_GUICheckbox.h"
#include "v/gui/widgets/v_GUIColorChooser.h"
#include "v/gui/widgets/v_GUILabel.h"
#include "v/gui/widgets/v_GUIPopup.h"
#include "v/gui/widgets/v_GUISection.h"
#include "v/gui/widgets/v_GUIStepper.h"
#include "v/gui/widgets/v_GUITabPanel.h"

#include <Poco/Exception.h>

using namespace v::GUISizingMode;

namespace {

Poco::Logger& OptionsLogger()
{
    return v::GetLogger("zt.ZTOptionsView");
}

} // namespace

// mKind alone decides the cast and nothing checks it, so the control must be of the class that
// belongs to its kind. The value is read as the setter's argument: when the read throws, the
// setter has not run yet and the control is unchanged.
void ZTOptionBinding::Show(v::Config& config) const
{
    try {
        switch (mKind) {
        case INDEX:
            static_cast<v::GUIPopup*>(mControl)->SetSelectedIndex(config.Get<int>(*mKey, 0));
            break;
        case TITLE:
            static_cast<v::GUIPopup*>(mControl)->SelectByTitle(config.Get<std::string>(*mKey, ""));
            break;
        case BOOL_ITEM: {
            const bool on = config.Get<bool>(*mKey, false);
            // The comparison turns the index round when item 0 stands for true. With mTrueItem 0,
            // a stored true gives true == false, so index 0; a stored false gives false == false,
            // so index 1. With mTrueItem 1, true selects 1 and false selects 0.
            static_cast<v::GUIPopup*>(mControl)->SetSelectedIndex(on == (mTrueItem == 1) ? 1 : 0);
            break;
        }
        case CHECK:
            static_cast<v::GUICheckbox*>(mControl)->SetChecked(config.Get<bool>(*mKey, false));
            break;
        case INT:
            static_cast<v::GUIStepper<int32_t>*>(mControl)->SetValue(config.Get<int>(*mKey, 0));
            break;
        case DOUBLE:
            static_cast<v::GUIStepper<double>*>(mControl)->SetValue(config.Get<double>(*mKey, 0.0));
            break;
        case COLOR:
            static_cast<v::GUIColorChooser*>(mControl)->SetColor(
                v::ColorFromHexString(config.Get<std::string>(*mKey, "")));
            break;
        }
    } catch (const Poco::Exception& e) {
        // Settings are edited by hand; a value of the wrong type must not take the dialog down.
        OptionsLogger().warning("Cannot show setting " + *mKey + ": " + e.displayText());
    }
}

// Mirrors Show kind by kind; both switches must use the same value type for a kind, or a setting
// written here could not be read back.
void ZTOptionBinding::Write(v::Config& config) const
{
    switch (mKind) {
    case INDEX:
        config.Set<int>(*mKey, static_cast<v::GUIPopup*>(mControl)->GetSelectedIndex());
        break;
    case TITLE:
        config.Set<std::string>(*mKey, static_cast<v::GUIPopup*>(mControl)->GetSelectedTitle());
        break;
    case BOOL_ITEM: {
        const int32_t index = static_cast<v::GUIPopup*>(mControl)->GetSelectedIndex();
        // Inverse of the choice in Show: with mTrueItem 0, index 0 stores true and index 1 stores
        // false; with mTrueItem 1 it is the other way round.
        config.Set<bool>(*mKey, mTrueItem == 0 ? index == 0 : index != 0);
        break;
    }
    case CHECK:
        config.Set<bool>(*mKey, static_cast<v::GUICheckbox*>(mControl)->mChecked);
        break;
    case INT:
        config.Set<int>(*mKey, static_cast<v::GUIStepper<int32_t>*>(mControl)->mValue);
        break;
    case DOUBLE:
        config.Set<double>(*mKey, static_cast<v::GUIStepper<double>*>(mControl)->mValue);
        break;
    case COLOR:
        config.Set<std::string>(*mKey, v::ColorToHexString(static_cast<v::GUIColorChooser*>(mControl)->GetColor()));
        break;
    }
}

ZTOptionsPage::ZTOptionsPage(const std::string& name)
{
    mName = name;
    SetSizing({STRETCH, FIT, 1.0f, 1.0f});
    auto* layout = new v::GUILayoutVertical();
    // The second component is the gap down the column, so sections stand 15 units apart.
    layout->SetSpacing({0.0f, 15.0f});
    layout->SetDefaultSizing({STRETCH, DEFAULT, 1.0f, 1.0f});
    layout->SetPadding({10.0f, 20.0f, 20.0f, 20.0f});
    SetLayout(layout);
}

ZTOptionsPage::~ZTOptionsPage()
{
    // A page that did not register, for want of a notification centre or of a call to Observe, has
    // nothing to remove.
    if (!mObserving)
        return;
    // The handler is built anew from the same object and method as in Observe; that pair
    // identifies the registration. Leaving it in place would let the centre call a destroyed page.
    if (v::NotificationCenter* center = ZTOptionsServices::Get().GetNotificationCenter())
        center->RemoveObserver(v::NotificationHandler<ZTOptionsPage, v::ConfigNotification>(
            this, &ZTOptionsPage::OnConfigNotification));
}

// The kind must match the control's real class, since it selects the casts here and in the
// binding. A key should be bound once per page, because FindByKey stops at its first match.
void ZTOptionsPage::Bind(const std::string& key, ZTOptionBinding::Kind kind, v::GUIView* control, int32_t trueItem)
{
    // The binding keeps the address of the key, not a copy, so the string must outlive the page; a
    // temporary would leave a dangling pointer.
    const ZTOptionBinding binding{&key, kind, control, trueItem};
    mBindings.push_back(binding);
    // Without a config the control keeps its initial state, but the binding and the handler are
    // still set up.
    if (v::Config* config = ZTOptionsServices::Get().GetConfig())
        binding.Show(*config);
    const v::EventHandler<ZTOptionsPage, v::VoidEventArg> handler(this, &ZTOptionsPage::OnValueChanged);
    switch (kind) {
    case ZTOptionBinding::INDEX:
    case ZTOptionBinding::TITLE:
    case ZTOptionBinding::BOOL_ITEM:
        static_cast<v::GUIPopup*>(control)->mChangeEvent.AddHandler(handler);
        break;
    case ZTOptionBinding::CHECK:
        static_cast<v::GUICheckbox*>(control)->mActionEvent.AddHandler(handler);
        break;
    case ZTOptionBinding::INT:
        static_cast<v::GUIStepper<int32_t>*>(control)->mChangedEvent.AddHandler(handler);
        break;
    case ZTOptionBinding::DOUBLE:
        static_cast<v::GUIStepper<double>*>(control)->mChangedEvent.AddHandler(handler);
        break;
    case ZTOptionBinding::COLOR:
        static_cast<v::GUIColorChooser*>(control)->mChangedEvent.AddHandler(handler);
        break;
    }
}

void ZTOptionsPage::Observe()
{
    v::NotificationCenter* center = ZTOptionsServices::Get().GetNotificationCenter();
    // A second call must not register twice, or each notification would be handled twice. Without
    // a centre mObserving stays false, so a later call can still register.
    if (!center || mObserving)
        return;
    // OnConfigNotification is virtual, so the call through this member pointer reaches a derived
    // page's override, as in ZTOptionsShaderView.
    center->AddObserver(v::NotificationHandler<ZTOptionsPage, v::ConfigNotification>(
        this, &ZTOptionsPage::OnConfigNotification));
    mObserving = true;
}

// Compares addresses, so the sender must be the bound control itself and not one of its child
// views. The result points into mBindings and is valid until the next Bind, which may move the
// vector's storage.
const ZTOptionBinding* ZTOptionsPage::FindByControl(const void* control) const
{
    for (const ZTOptionBinding& binding : mBindings)
        if (binding.mControl == control)
            return &binding;
    return nullptr;
}

const ZTOptionBinding* ZTOptionsPage::FindByKey(const std::string& key) const
{
    for (const ZTOptionBinding& binding : mBindings)
        if (*binding.mKey == key)
            return &binding;
    return nullptr;
}

bool ZTOptionsPage::OnValueChanged(void* sender, v::VoidEventArg&)
{
    v::Config* config = ZTOptionsServices::Get().GetConfig();
    // A sender without a binding is ignored, which lets a page attach this handler to controls
    // that store no key.
    if (const ZTOptionBinding* binding = FindByControl(sender); binding && config)
        binding->Write(*config);
    return true;
}

void ZTOptionsPage::OnConfigNotification(v::ConfigNotification* notification)
{
    v::Config* config = ZTOptionsServices::Get().GetConfig();
    if (!notification || !config)
        return;
    // Keys that belong to other pages arrive here too and find no binding.
    if (const ZTOptionBinding* binding = FindByKey(notification->mKey))
        binding->Show(*config);
}

// An empty title hides the whole header instead of leaving a blank bar.
v::GUISection* ZTAddOptionsSection(v::GUIView* page, const std::string& title)
{
    auto* section = new v::GUISection();
    if (title.empty())
        section->mHeader->SetVisible(false);
    else
        section->mTitleLabel->SetText(title);
    page->AddView(section);
    // Drops the reference held since construction; the page holds its own from AddView, so the
    // returned pointer stays valid while the section remains in the page. The helpers below follow
    // the same pattern, and their callers must not release the result.
    section->Release();
    return section;
}

// The caller's sizing applies to the row itself; spacing is the horizontal gap between its
// children.
v::GUIView* ZTAddOptionsRow(v::GUIView* parent, const v::Sizing& sizing, float spacing)
{
    auto* row = new v::GUIView();
    row->mBackgroundColor = v::kColorTransparent;
    row->SetSizing(sizing);
    auto* layout = new v::GUILayoutHorizontal();
    layout->SetSpacing({spacing, 0.0f});
    row->SetLayout(layout);
    parent->AddView(row);
    row->Release();
    return row;
}

v::GUILabel* ZTAddOptionsLabel(v::GUIView* parent, const std::string& text, float width, float height,
                               const v::Alignment& alignment)
{
    auto* label = new v::GUILabel(text);
    label->mBackgroundColor = v::kColorTransparent;
    label->SetTextAlignment(alignment);
    // Sizing is FIXED in both directions so that the layout keeps the width and height set next.
    label->SetSizing({FIXED, FIXED, 1.0f, 1.0f});
    label->SetSize(width, height);
    parent->AddView(label);
    label->Release();
    return label;
}

v::GUIPopup* ZTAddOptionsPopup(v::GUIView* parent, const std::vector<std::string>& items, float width, float height)
{
    auto* popup = new v::GUIPopup();
    popup->SetFlag(v::GUIView::FLAG_ROUNDED, true);
    popup->SetSizing({FIXED, FIXED, 1.0f, 1.0f});
    popup->SetSize(width, height);
    for (const std::string& item : items)
        popup->AddItem(item, "");
    parent->AddView(popup);
    popup->Release();
    return popup;
}

v::GUICheckbox* ZTAddOptionsCheckbox(v::GUIView* parent, const std::string& caption, float width, float height)
{
    auto* box = new v::GUICheckbox();
    box->SetFlag(v::GUIView::FLAG_ROUNDED, true);
    box->mText = caption;
    box->SetSizing({FIXED, FIXED, 1.0f, 1.0f});
    box->SetSize(width, height);
    parent->AddView(box);
    box->Release();
    return box;
}

v::GUIColorChooser* ZTAddOptionsColorChooser(v::GUIView* parent, float width, float height, bool alphaEditable)
{
    auto* chooser = new v::GUIColorChooser();
    chooser->SetFlag(v::GUIView::FLAG_ROUNDED, true);
    chooser->SetFlag(v::GUIView::FLAG_OUTLINE, true);
    chooser->SetSizing({FIXED, FIXED, 1.0f, 1.0f});
    chooser->SetSize(width, height);
    // The setting belongs to the chooser's dialog, not to the chooser view.
    chooser->mDialog->SetAlphaEditable(alphaEditable);
    parent->AddView(chooser);
    chooser->Release();
    return chooser;
}

// The body is in a source file, so other files can use just the types instantiated explicitly
// below; a further value type needs its own line there.
template <class T>
v::GUIStepper<T>* ZTAddOptionsStepper(v::GUIView* parent, T minimum, T maximum, float width, float height)
{
    auto* stepper = new v::GUIStepper<T>();
    stepper->SetMinimum(minimum);
    stepper->SetMaximum(maximum);
    stepper->SetFlag(v::GUIView::FLAG_ROUNDED, true);
    stepper->SetSizing({FIXED, FIXED, 1.0f, 1.0f});
    stepper->SetSize(width, height);
    parent->AddView(stepper);
    stepper->Release();
    return stepper;
}

template v::GUIStepper<int32_t>* ZTAddOptionsStepper<int32_t>(v::GUIView*, int32_t, int32_t, float, float);
template v::GUIStepper<double>* ZTAddOptionsStepper<double>(v::GUIView*, double, double, float, float);

ZTOptionsView::ZTOptionsView()
{
    SetTitle(ZTLocalize(ZTText::PREFERENCES));
    mOKButton->mLabel->SetText(ZTLocalize(ZTText::DONE));
    // Creating a page builds and binds its controls at once. AddPage takes its own reference, so
    // the one from new is dropped here.
    const auto add = [this](ZTText::Row title, v::GUIView* page) {
        AddPage(ZTLocalize(title), page);
        page->Release();
    };
    add(ZTText::GENERAL, new ZTOptionsGeneralView());
    add(ZTText::EDITOR, new ZTOptionsEditorView());
    add(ZTText::OUTPUT_PAGE, new ZTOptionsOutputView());
    add(ZTText::SHADER, new ZTOptionsShaderView());
    add(ZTText::MIDI, new ZTOptionsMIDIView());
    add(ZTText::AUDIO, new ZTOptionsAudioView());
    // Comes after the pages are added, since index 0 needs a first tab to select.
    mTabPanel->SetSelectedTab(0);
}
