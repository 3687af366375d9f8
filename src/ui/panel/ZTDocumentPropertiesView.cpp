/*
 * Builds the panel that edits a document's own settings and keeps its widgets in step with that
 * document. The constructor makes the rows once and hooks the input widgets to OnValueChanged and
 * the buttons to OnButton, which tell them apart by sender. An edit is applied and then followed
 * by Refresh, which reads the values back, so a rejected entry gives way to the stored one.
 * Changes made elsewhere come in through the document's events, hooked by SetDocument and unhooked
 * by Unbind. The renderer popup is updated by an observer of configuration notifications instead.
 */
#include "ui/panel/ZTDocumentPropertiesView.h"

#include "app/ZTApplicationServices.h"
#include "app/ZTLocalization.h"
#include "app/ZTNotification.h"
#include "app/Zentrope.h"
#include "document/ZTDocument.h"
#include "ui/editor/ZTEditorServices.h"
#include "ui/panel/ZTRenderPassRenderTargetView.h"

#include "v/app/application/v_App.h"
#include "v/core/notifications/v_NotificationCenter.h"
#include "v/core/text/v_NumberReader.h"
#include "v/gpu/device/v_RenderDevice.h"
#include "v/gui/editor/v_GUITextField.h"
#include "v/gui/editor/v_SyntaxHighlighting.h"
#include "v/gui/views/v_GUI.h"
#include "v/gui/views/v_GUILayout.h"
#include "v/gui/widgets/v_GUIButton.h"
#include "v/gui/widgets/v_GUICheckbox.h"
#include "v/gui/widgets/v_GUIColorChooser.h"
#include "v/gui/widgets/v_GUILabel.h"
#include "v/gui/widgets/v_GUIMenu.h"
#include "v/gui/widgets/v_GUIPopup.h"
#include "v/gui/widgets/v_GUIRows.h"

#include <Poco/Format.h>

#include <algorithm>
#include <unordered_map>

namespace {

using PropertiesHandler = v::EventHandler<ZTDocumentPropertiesView, v::VoidEventArg>;
using PropertiesButtonHandler = v::EventHandler<ZTDocumentPropertiesView, bool>;
using PropertiesConfigHandler = v::NotificationHandler<ZTDocumentPropertiesView, v::ConfigNotification>;

// The lookup is exact and case-sensitive, so the keys must be spelled as
// v::RenderDevice::GetFactories gives them: "GL3" shows as "OpenGL Core", while "gl3" would come
// back as it is.
const std::unordered_map<std::string, std::string> kRendererDisplayNames{
    {"GL2", "OpenGL Legacy"}, {"GL3", "OpenGL Core"}, {"ES3", "OpenGL ES 3"},
    {"ES2", "OpenGL ES 2"},   {"MTL", "Metal"},       {"DX9", "DirectX 9"},
};

// A translucent star after "Show" marks a document with an author or a comment.
std::string CommentsMarker()
{
    return " " + v::SyntaxHighlighting::ColorMarkup("ffffff77") + "\xe2\x98\x85" + v::SyntaxHighlighting::kColorReset;
}

v::NotificationCenter* PropertiesCenter()
{
    v::App* app = v::App::GetInstance();
    return app ? app->GetNotificationCenter() : nullptr;
}

v::GUIButton* MakeIconButton(const char* glyph)
{
    auto* button = new v::GUIButton();
    button->SetSizing({v::GUISizingMode::FIXED, v::GUISizingMode::STRETCH, 1.0f, 1.0f});
    button->SetWidth(24.0f);
    button->SetForegroundColorOff({1.0f, 1.0f, 1.0f, 1.0f});
    button->UpdateColors();
    if (const int32_t iconFont = ZTEditorServices::Get().GetIconFont(); iconFont > 0)
        button->mLabel->SetFont(iconFont);
    button->mLabel->SetText(glyph);
    return button;
}

// Whole numbers above 0, held to what the device can allocate.
bool ReadSize(const std::string& text, uint32_t& size)
{
    int64_t value = 0;
    if (!v::ReadTypedNumber(text, value) || value <= 0)
        return false;
    // The limit is applied before the cast: 4294967297 is held to ZTMaxTargetSize(), whereas cast
    // first it would wrap to 1.
    size = static_cast<uint32_t>(std::min<int64_t>(value, ZTMaxTargetSize()));
    return true;
}

} // namespace

std::string ZTRendererDisplayName(const std::string& key)
{
    const auto it = kRendererDisplayNames.find(key);
    return it != kRendererDisplayNames.end() ? it->second : key;
}

// A function-local static, so the reference stays valid and the order is the same at each call.
// The constructor fills the menu from it and OnValueChanged indexes it by the chosen item.
const std::vector<std::pair<uint32_t, uint32_t>>& ZTProjectSizePresets()
{
    static const std::vector<std::pair<uint32_t, uint32_t>> presets{
        {3840, 2160}, {2560, 1440}, {1920, 1080}, {1440, 900}, {1280, 720},
        {1024, 768},  {800, 600},   {640, 480},   {640, 360}};
    return presets;
}

// Child views made here with new are released once their parent has them; the parent's reference
// keeps them alive, and the member pointers do not own them.
ZTDocumentPropertiesView::ZTDocumentPropertiesView()
{
    v::SetupRowPanel(this);
    const PropertiesHandler changed(this, &ZTDocumentPropertiesView::OnValueChanged);
    const PropertiesButtonHandler button(this, &ZTDocumentPropertiesView::OnButton);

    auto* rendererRow = new v::GUIView();
    auto* layout = new v::GUILayoutHorizontal();
    layout->SetSpacing({1.0f, 0.0f});
    layout->SetDefaultSizing({v::GUISizingMode::DEFAULT, v::GUISizingMode::STRETCH, 1.0f, 1.0f});
    rendererRow->SetLayout(layout);
    mRendererPopup = new v::GUIPopup();
    mRendererPopup->SetSizing({v::GUISizingMode::STRETCH, v::GUISizingMode::STRETCH, 1.0f, 1.0f});
    mRendererPopup->mChangeEvent.AddHandler(changed);
    for (const auto& entry : v::RenderDevice::GetFactories())
        mRendererKeys.push_back(entry.first);
    // Sorted before the items are added, since a choice is mapped back by index: with the keys
    // GL2, GL3 and MTL, item 1 shows "OpenGL Core" and stands for GL3.
    std::sort(mRendererKeys.begin(), mRendererKeys.end());
    for (const std::string& key : mRendererKeys)
        mRendererPopup->AddItem(ZTRendererDisplayName(key), "");
    rendererRow->AddView(mRendererPopup);
    mRendererPopup->Release();
    mRendererInfoButton = MakeIconButton("\xe2\x84\xb9");
    mRendererInfoButton->mActionEvent.AddHandler(button);
    rendererRow->AddView(mRendererInfoButton);
    mRendererInfoButton->Release();
    v::AddRow(this, ZTLocalize(ZTText::RENDERER), rendererRow);

    mEnabledBox = v::AddCheckboxRow(this, ZTLocalize(ZTText::ENABLED));
    mEnabledBox->mActionEvent.AddHandler(changed);

    const auto fields = v::AddTextFieldPairRow(this, ZTLocalize(ZTText::RESOLUTION));
    mWidthField = fields[0];
    mHeightField = fields[1];
    for (v::GUITextField* field : fields)
        field->mChangeEvent.AddHandler(changed);
    mSizePresetButton = MakeIconButton("\xee\xa6\xbb");
    mSizePresetButton->mActionEvent.AddHandler(button);
    if (v::GUIView* row = FindChild(ZTLocalize(ZTText::RESOLUTION)))
        row->AddView(mSizePresetButton);
    mSizePresetButton->Release();

    // No Release follows as it does for the buttons: this reference is the panel's own and is
    // given back in the destructor.
    mSizePresetMenu = new v::GUIMenu();
    mSizePresetMenu->SetSize(115.0f, mSizePresetMenu->GetHeight());
    mSizePresetMenu->mChooseEvent.AddHandler(changed);
    // The width is padded to four places, so 800 gets a leading space and takes as many characters
    // as 1024.
    const std::string pattern =
        "%4u " + v::SyntaxHighlighting::ColorMarkup("ffffff77") + "x" + v::SyntaxHighlighting::kColorReset + " %u";
    for (const auto& [width, height] : ZTProjectSizePresets())
        mSizePresetMenu->AddItem(Poco::format(pattern, width, height), "", "");

    // An item's name is the decimal number of its v::TextureFormat value. Refresh selects by that
    // name and OnValueChanged casts it back, so these numbers have to follow the enum.
    mFormatPopup = v::AddPopupRow(this, ZTLocalize(ZTText::FORMAT), {});
    for (const auto& [title, name] : {std::pair{"RGBA8", "7"}, std::pair{"RGBA16F", "14"}, std::pair{"RGBA32F", "17"}})
        mFormatPopup->AddItem(title, name);
    mFormatPopup->mChangeEvent.AddHandler(changed);

    mClearColorChooser = v::AddColorChooserRow(this, ZTLocalize(ZTText::CLEAR_COLOR));
    mClearColorChooser->mChangedEvent.AddHandler(changed);

    mCommentsButton = v::AddButtonRow(this, ZTLocalize(ZTText::COMMENTS));
    mCommentsButton->SetForegroundColorOff({0.71f, 0.71f, 0.71f, 1.0f});
    mCommentsButton->UpdateColors();
    mCommentsButton->mLabel->SetText(ZTLocalize(ZTText::SHOW));
    mCommentsButton->mActionEvent.AddHandler(button);

    SelectCurrentRenderer();
    // Registered last, when the popup and its keys are there for the handler to use.
    if (v::NotificationCenter* center = PropertiesCenter())
        center->AddObserver(PropertiesConfigHandler(this, &ZTDocumentPropertiesView::OnConfigNotification));
}

ZTDocumentPropertiesView::~ZTDocumentPropertiesView()
{
    // A handler with the same object and method stands for the one that was added. Without the
    // removal the centre would go on calling a destroyed panel.
    if (v::NotificationCenter* center = PropertiesCenter())
        center->RemoveObserver(PropertiesConfigHandler(this, &ZTDocumentPropertiesView::OnConfigNotification));
    Unbind();
    mSizePresetMenu->Release();
}

// Leaves mDocument as it is: SetDocument replaces it right after, and the destructor needs it no
// more. A handler added in SetDocument needs its removal here.
void ZTDocumentPropertiesView::Unbind()
{
    ZTDocument* document = mDocument.Get();
    if (!document)
        return;
    document->mEnabledEvent.RemoveHandler(PropertiesHandler(this, &ZTDocumentPropertiesView::OnEnabledChanged));
    document->mSizeEvent.RemoveHandler(PropertiesHandler(this, &ZTDocumentPropertiesView::OnSizeChanged));
    document->mInfoEvent.RemoveHandler(PropertiesHandler(this, &ZTDocumentPropertiesView::OnCommentsChanged));
}

void ZTDocumentPropertiesView::SetDocument(ZTDocument* document)
{
    // The same document again changes nothing, which keeps the handlers from being added twice.
    // Unbind below has to come before Set, because it takes the old document from mDocument.
    if (document == mDocument.Get())
        return;
    Unbind();
    mDocument.Set(document);
    if (document) {
        document->mEnabledEvent.AddHandler(PropertiesHandler(this, &ZTDocumentPropertiesView::OnEnabledChanged));
        document->mSizeEvent.AddHandler(PropertiesHandler(this, &ZTDocumentPropertiesView::OnSizeChanged));
        document->mInfoEvent.AddHandler(PropertiesHandler(this, &ZTDocumentPropertiesView::OnCommentsChanged));
    }
    Refresh();
}

void ZTDocumentPropertiesView::Refresh()
{
    ZTDocument* document = mDocument.Get();
    if (!document) {
        mEnabledBox->SetChecked(false);
        mWidthField->SetText("");
        mHeightField->SetText("");
        mFormatPopup->SetSelectedIndex(-1);
        mClearColorChooser->SetColor({0.0f, 0.0f, 0.0f, 1.0f});
        mCommentsButton->mLabel->SetText(ZTLocalize(ZTText::SHOW));
        return;
    }
    mEnabledBox->SetChecked(document->IsEnabled());
    mWidthField->SetText(std::to_string(document->GetWidth()));
    mHeightField->SetText(std::to_string(document->GetHeight()));
    mFormatPopup->SelectByName(std::to_string(static_cast<int32_t>(document->mFormat)));
    mClearColorChooser->SetColor(document->mClearState.mColor);
    // An author or a comment alone is enough. The caption is built anew from the plain word each
    // time, so markers do not pile up.
    const bool commented = !document->mAuthor.empty() || !document->mComment.empty();
    mCommentsButton->mLabel->SetText(ZTLocalize(ZTText::SHOW) + (commented ? CommentsMarker() : std::string()));
}

// Turns the key into an item index by its position in mRendererKeys. A key that is not in the list
// leaves the selection as it was.
void ZTDocumentPropertiesView::SelectCurrentRenderer()
{
    const std::string key = ZTApplicationServices::Get().GetRendererName();
    const auto it = std::find(mRendererKeys.begin(), mRendererKeys.end(), key);
    if (it != mRendererKeys.end())
        mRendererPopup->SetSelectedIndex(static_cast<int32_t>(it - mRendererKeys.begin()));
}

bool ZTDocumentPropertiesView::OnValueChanged(void* sender, v::VoidEventArg&)
{
    ZTDocument* document = mDocument.Get();
    if (!document)
        return false;
    if (sender == mEnabledBox) {
        document->SetEnabled(mEnabledBox->mChecked);
    } else if (sender == mRendererPopup) {
        const int32_t index = mRendererPopup->GetSelectedIndex();
        if (index >= 0 && static_cast<size_t>(index) < mRendererKeys.size())
            ZTApplicationServices::Get().SetRenderer(mRendererKeys[static_cast<size_t>(index)]);
    } else if (sender == mClearColorChooser) {
        document->mClearState.mColor = mClearColorChooser->GetColor();
    } else if (sender == mFormatPopup) {
        int32_t code = 0;
        // The item name carries the number, "14" for RGBA16F. The format is stored before
        // UpdateTextures, so that the call finds the new one.
        if (v::ReadTypedNumber(mFormatPopup->GetSelectedName(), code) && code >= 0) {
            document->mFormat = static_cast<v::TextureFormat>(code);
            document->UpdateTextures();
        }
    } else if (sender == mWidthField || sender == mHeightField) {
        uint32_t width = 0;
        uint32_t height = 0;
        // Both fields are read whichever was edited, as SetSize takes the pair. If one holds 0,
        // neither value is applied.
        if (ReadSize(mWidthField->GetText(), width) && ReadSize(mHeightField->GetText(), height))
            document->SetSize(width, height);
    } else if (sender == mSizePresetMenu) {
        const int32_t index = mSizePresetMenu->GetHighlightedIndex();
        const auto& presets = ZTProjectSizePresets();
        if (index >= 0 && static_cast<size_t>(index) < presets.size())
            document->SetSize(presets[static_cast<size_t>(index)].first, presets[static_cast<size_t>(index)].second);
    }
    // Puts the document's values back in the widgets, so a field with 0 returns to the number it
    // had before.
    Refresh();
    return true;
}

bool ZTDocumentPropertiesView::OnButton(void* sender, bool& pressed)
{
    // The event carries the button's state. The call with true is passed over and the work is done
    // at the one with false.
    if (pressed)
        return true;
    if (sender == mRendererInfoButton) {
        if (auto* app = dynamic_cast<Zentrope*>(v::App::GetInstance()))
            app->ShowRendererInfo();
    } else if (sender == mCommentsButton) {
        if (v::NotificationCenter* center = PropertiesCenter())
            center->PostNotification(new ZTCommentsDialogNotification());
    } else if (sender == mSizePresetButton) {
        if (v::GUI* gui = GetGUI()) {
            // The popup is anchored in window coordinates, so the button's own corner is converted
            // first.
            const auto origin = mSizePresetButton->ConvertToWindow({0.0f, 0.0f});
            gui->ShowPopup(mSizePresetMenu, mSizePresetButton,
                           {origin.x, origin.y, mSizePresetButton->GetWidth(), mSizePresetButton->GetHeight()}, 1, 0);
        }
    }
    return true;
}

// Returns false so that the event goes on to the document's other listeners; the two handlers
// below do the same.
bool ZTDocumentPropertiesView::OnEnabledChanged(void*, v::VoidEventArg&)
{
    Refresh();
    return false;
}

bool ZTDocumentPropertiesView::OnSizeChanged(void*, v::VoidEventArg&)
{
    Refresh();
    return false;
}

bool ZTDocumentPropertiesView::OnCommentsChanged(void*, v::VoidEventArg&)
{
    Refresh();
    return false;
}

// Notifications for other keys are ignored. The name is asked of the application services again,
// not taken from the notification.
void ZTDocumentPropertiesView::OnConfigNotification(v::ConfigNotification* notification)
{
    if (notification && notification->mKey == "general.renderer")
        SelectCurrentRenderer();
}
