/*
 * Turns the render device's key-value map into a sorted, read-only list and puts it on the
 * clipboard on request. UpdateInfo drives the work: BuildText lays the map out with colour marks,
 * StripMarkup takes them out for the view, and the highlighter receives the bare keys. The
 * constructor runs this once, and a configuration notification for the renderer key runs it again.
 * The notification centre and the text area both hold pointers into this object, so the destructor
 * withdraws them.
 */
#include "ui/dialogs/ZTDialogRendererInfo.h"

#include "app/ZTConfigKeys.h"
#include "app/ZTLocalization.h"
#include "ui/editor/ZTEditorServices.h"
#include "ui/editor/ZTMarkedTextHighlighter.h"

#include "v/app/application/v_App.h"
#include "v/app/platform/v_Platform.h"
#include "v/core/notifications/v_NotificationCenter.h"
#include "v/gpu/device/v_RenderDevice.h"
#include "v/gui/editor/v_GUITextArea.h"
#include "v/gui/widgets/v_GUIButton.h"
#include "v/gui/widgets/v_GUILabel.h"

#include <Poco/String.h>

#include <algorithm>
#include <unordered_set>
#include <vector>

namespace {

// References rather than copies: binding them reads nothing, so it does not matter whether the
// highlighter's strings are constructed yet at start-up.
const std::string& kKeyColor = ZTMarkedTextHighlighter::kGrey;
const std::string& kColorReset = ZTMarkedTextHighlighter::kReset;
constexpr const char* kCopySymbol = "\xee\xa4\xac";  // U+E92C
constexpr const char* kInfoSymbol = "\xe2\x84\xb9";  // U+2139

v::NotificationCenter* RendererInfoCenter()
{
    v::App* app = v::App::GetInstance();
    return app ? app->GetNotificationCenter() : nullptr;
}

using RendererInfoConfigHandler = v::NotificationHandler<ZTDialogRendererInfo, v::ConfigNotification>;

} // namespace

ZTDialogRendererInfo::ZTDialogRendererInfo() : mLogger(Poco::Logger::get("ZTDialogRendererInfo"))
{
    SetWidth(400.0f);
    mContentView->SetHeight(240.0f);
    SetTitle(ZTLocalize(ZTText::RENDERER));
    mOtherButton->SetVisible(false);
    mCancelButton->SetVisible(false);

    const int32_t iconFont = ZTEditorServices::Get().GetIconFont();
    auto* icon = new v::GUILabel(kInfoSymbol);
    icon->SetFont(iconFont);
    icon->SetFitWidth(true);
    mHeaderView->AddViewFirst(icon);
    icon->Release();

    // Each AddViewFirst goes in front of the last, so the row ends up as copy button, stretching
    // spacer, then the standard buttons, which the spacer pushes to the far side.
    auto* spacer = new v::GUIView();
    spacer->SetSizing({2, 2, 1.0f, 1.0f});
    mButtonsView->AddViewFirst(spacer);
    spacer->Release();

    mCopyButton = new v::GUIButton();
    mCopyButton->SetSizing({1, 2, 1.0f, 1.0f});
    mCopyButton->SetWidth(25.0f);
    mCopyButton->SetFlag(FLAG_ROUNDED, true);
    mCopyButton->mLabel->SetFont(iconFont);
    mCopyButton->mLabel->SetText(kCopySymbol);
    mCopyButton->mActionEvent.AddHandler(
        v::EventHandler<ZTDialogRendererInfo, bool>(this, &ZTDialogRendererInfo::OnButton));
    mButtonsView->AddViewFirst(mCopyButton);
    mCopyButton->Release();

    mInfoView = new v::GUITextArea();
    mInfoView->SetSizing({2, 2, 1.0f, 1.0f});
    mInfoView->mEditable = false;
    mInfoView->SetWordWrap(false);
    mInfoView->SetFont(ZTEditorServices::Get().GetCodeFont());
    mKeyColors = std::make_unique<ZTMarkedTextHighlighter>(std::unordered_set<std::string>(), std::string());
    mInfoView->mHighlighter = mKeyColors.get();
    SetContentView(mInfoView);
    mInfoView->Release();

    // Needs both mKeyColors and mInfoView, so it comes after they are made.
    UpdateInfo();

    if (v::NotificationCenter* center = RendererInfoCenter())
        center->AddObserver(RendererInfoConfigHandler(this, &ZTDialogRendererInfo::OnConfigNotification));
}

ZTDialogRendererInfo::~ZTDialogRendererInfo()
{
    // The text area has a plain pointer to the highlighter. Members of this class are destroyed
    // before the base class lets go of its views, so the pointer would otherwise dangle in
    // between.
    mInfoView->mHighlighter = nullptr;
    if (v::NotificationCenter* center = RendererInfoCenter())
        center->RemoveObserver(RendererInfoConfigHandler(this, &ZTDialogRendererInfo::OnConfigNotification));
}

std::string ZTDialogRendererInfo::BuildText(const std::string& deviceName,
                                            const std::unordered_map<std::string, std::string>& info)
{
    std::vector<std::string> keys;
    keys.reserve(info.size());
    for (const auto& [key, value] : info)
        keys.push_back(key);
    // The map has no order of its own. Keys run upwards for "MTL" and downwards for other device
    // names: RENDERER, VENDOR, VERSION is then listed as VERSION, VENDOR, RENDERER.
    std::sort(keys.begin(), keys.end());
    if (deviceName != "MTL")
        std::reverse(keys.begin(), keys.end());

    std::string text;
    for (const std::string& key : keys) {
        std::string value = info.at(key);
        // Puts each extension on its own line, "a b" becoming "a\nb". The value is a copy, so the
        // device's map keeps its spaces.
        if (key == "EXTENSIONS")
            std::replace(value.begin(), value.end(), ' ', '\n');
        text += kKeyColor + key + kColorReset + "\n" + value + "\n\n";
    }
    return text;
}

std::string ZTDialogRendererInfo::StripMarkup(std::string text)
{
    // Replaces each occurrence, also inside values; text without marks comes back unchanged, so
    // stripping twice does no harm.
    Poco::replaceInPlace(text, kKeyColor, std::string());
    Poco::replaceInPlace(text, kColorReset, std::string());
    return text;
}

void ZTDialogRendererInfo::UpdateInfo()
{
    // No device (start-up failed or the back end is being switched): an empty list, never a crash.
    v::RenderDevice* device = v::RenderDevice::GetDefaultRenderDevice(false);
    const std::string text = device ? BuildText(device->GetName(), device->mInfo) : std::string();
    // The view shows it plain and greys the key lines itself: text areas drop markup they are given.
    std::unordered_set<std::string> keys;
    if (device)
        for (const auto& entry : device->mInfo)
            keys.insert(entry.first);
    // The keys go in ahead of the text, so colouring set off by SetText already finds the new set.
    mKeyColors->SetMarkedLines(std::move(keys));
    mInfoView->SetText(StripMarkup(text));
    mInfoView->MoveToBeginningOfDocument();
}

bool ZTDialogRendererInfo::OnButton(void* sender, bool& pressed)
{
    if (!pressed && sender == mCopyButton) {
        if (!v::Platform::SetClipboardText(StripMarkup(mInfoView->GetText())))
            mLogger.information("Cannot copy the renderer information");
        // Returns without the base handler, so a copy press is not treated as one of the dialog's
        // own buttons.
        return true;
    }
    return v::GUIDialog::OnButton(sender, pressed);
}

void ZTDialogRendererInfo::OnConfigNotification(v::ConfigNotification* notification)
{
    if (notification && notification->mKey == kConfigGeneralRenderer)
        UpdateInfo();
}
