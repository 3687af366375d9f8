/*
 * Builds one tab per stage slot of a pass and keeps tabs and pass in step in both directions.
 * Events from the pass and a change of renderer lead to UpdateTabs, which reads the whole state
 * back from the pass, while tab clicks and check boxes reach the pass through OnControlChanged.
 * Tab index and stage slot are the same number throughout, so a tab that does not apply is hidden,
 * not removed. The pass is held by a link that can become null, which the handlers that use it
 * test first.
 */
#include "ui/editor/ZTEditorPassView.h"

#include "app/ZTApplicationServices.h"
#include "app/ZTConfigKeys.h"
#include "app/ZTUtil.h"
#include "document/ZTPass.h"
#include "mapping/ZTMapping.h"
#include "ui/editor/ZTEditorServices.h"
#include "ui/editor/ZTEditorShaderStageView.h"

#include "v/app/application/v_App.h"
#include "v/gui/editor/v_GUITextArea.h"
#include "v/gui/views/v_GUI.h"
#include "v/gui/widgets/v_GUICheckbox.h"
#include "v/gui/widgets/v_GUIStandardIcon.h"
#include "v/gui/widgets/v_GUITabBar.h"

namespace {

// Slots run from 0 to 5; the last is the compute slot and those below it belong to render passes.
constexpr size_t kSlotCount = 6;
constexpr size_t kComputeSlot = 5;
const v::ColorRGBA kBarBackground{0.0f, 0.0f, 0.0f, 0.25f};
const v::ColorRGBA kTransparent{0.0f, 0.0f, 0.0f, 0.0f};
// The constructor gives these names to the controls and UpdateTabs finds them again by name, so
// both places must use the same constants.
const char* const kEnabledName = "enabled";
const char* const kLockedName = "locked";

// Needs a running v::App, as the instance is used untested.
bool ReadTabBarSetting()
{
    return v::App::GetInstance()->GetConfig().Get<bool>(kConfigEditorTabbar, false);
}

// Null when no app runs; the constructor and destructor then skip the observer.
v::NotificationCenter* Center()
{
    v::App* app = v::App::GetInstance();
    return app ? app->GetNotificationCenter() : nullptr;
}

using Handler = v::EventHandler<ZTEditorPassView, v::VoidEventArg>;
using StageHandler = v::EventHandler<ZTEditorPassView, v::ShaderStage::Type>;

} // namespace

// The pass must not be null. The tabs are made before any handler is added, so a selection change
// during AddTab cannot overwrite the stage selected in the pass.
ZTEditorPassView::ZTEditorPassView(ZTPass* pass) : mPass(pass)
{
    mContentArea->mBackgroundColor = kTransparent;
    mTabBar->SetVisible(ReadTabBarSetting());
    mTabBar->SetBackgroundColor(kBarBackground);
    mTabBar->SetSelectedColor(ZTUtil::kColorGrey37);

    for (size_t slot = 0; slot < kSlotCount; ++slot) {
        auto* editor = new ZTEditorShaderStageTextView(pass->GetShaderStage(slot));
        AddTab(ZTUtil::GetShaderStageName(static_cast<int>(slot)), editor);
        // Drops the reference that came with new; the tab panel holds the editor from here on. The
        // check box and the lock below are handed over the same way.
        editor->Release();
        v::GUIView* button = mTabBar->GetTabButton(slot);
        // Slots 0, 4 and 5 get no check box, which is why UpdateTabs tests the result of its
        // search.
        if (slot >= 1 && slot <= 3) {
            auto* check = new v::GUICheckbox();
            check->mName = kEnabledName;
            // One handler serves all three boxes and reads this property to learn which slot was
            // clicked.
            check->mProperties["stage"] = static_cast<uint64_t>(slot);
            check->SetSize(13.0f, 13.0f);
            check->SetMargins({0.0f, 0.0f, 5.0f, 0.0f});
            check->mBackgroundColor = {0.6f, 0.6f, 0.6f, 0.6f};
            check->mHoverColor = {0.7f, 0.7f, 0.7f, 0.7f};
            check->SetSizing({1, 1, 1.0f, 1.0f});
            check->SetAlignment({1, 2});
            // The cast to ZTMappable comes before the one to an integer because a base class may
            // lie at another address than the pass itself. Code that turns the number back into a
            // pointer must use ZTMappable too.
            check->mProperties[ZTMappingTag::TARGET] =
                static_cast<int64_t>(reinterpret_cast<intptr_t>(static_cast<ZTMappable*>(pass)));
            check->mProperties[ZTMappingTag::FUNCTION] =
                static_cast<signed char>(ZTPass::GetStageEnableFunctionIndex(static_cast<int32_t>(slot)));
            check->mProperties[ZTMappingTag::MODE] = static_cast<int32_t>(ZTMappingMode::TOGGLE);
            check->mActionEvent.AddHandler(Handler(this, &ZTEditorPassView::OnControlChanged));
            button->AddView(check);
            check->Release();
        }
        auto* lock = new v::GUIStandardIcon(v::GUIStandardIcon::PADLOCK);
        lock->mName = kLockedName;
        lock->SetSize(10.0f, 10.0f);
        lock->SetMargins({0.0f, 0.0f, 0.0f, 5.0f});
        lock->SetSizing({1, 1, 1.0f, 1.0f});
        lock->SetAlignment({3, 2});
        button->AddView(lock);
        lock->Release();
    }

    // Each handler added to the pass here has its counterpart in Unbind. Add and remove them in
    // pairs, or a pass that outlives this view would call into a destroyed object.
    pass->mShaderStageEnabledEvent.AddHandler(StageHandler(this, &ZTEditorPassView::OnStageEnabled));
    pass->mShaderStageHiddenEvent.AddHandler(StageHandler(this, &ZTEditorPassView::OnStageHidden));
    pass->mSelectedShaderStageEvent.AddHandler(Handler(this, &ZTEditorPassView::OnStageSelected));
    pass->mShaderStageLockedEvent.AddHandler(StageHandler(this, &ZTEditorPassView::OnStageLocked));
    // Shares its handler with the check boxes; OnControlChanged tells them apart by the sender.
    mSelectionChangedEvent.AddHandler(Handler(this, &ZTEditorPassView::OnControlChanged));
    UpdateTabs();
    if (v::NotificationCenter* center = Center())
        center->AddObserver(
            v::NotificationHandler<ZTEditorPassView, v::ConfigNotification>(this, &ZTEditorPassView::OnConfigNotification));
}

// Handlers are removed by building an equal one from the same object and method, so no handler
// needs to be stored.
ZTEditorPassView::~ZTEditorPassView()
{
    if (v::NotificationCenter* center = Center())
        center->RemoveObserver(
            v::NotificationHandler<ZTEditorPassView, v::ConfigNotification>(this, &ZTEditorPassView::OnConfigNotification));
    Unbind();
}

// Does nothing when the pass has already gone, since its events went with it. Clearing the link
// makes a second call harmless.
void ZTEditorPassView::Unbind()
{
    ZTPass* pass = mPass.Get();
    if (!pass)
        return;
    pass->mShaderStageEnabledEvent.RemoveHandler(StageHandler(this, &ZTEditorPassView::OnStageEnabled));
    pass->mShaderStageHiddenEvent.RemoveHandler(StageHandler(this, &ZTEditorPassView::OnStageHidden));
    pass->mSelectedShaderStageEvent.RemoveHandler(Handler(this, &ZTEditorPassView::OnStageSelected));
    pass->mShaderStageLockedEvent.RemoveHandler(StageHandler(this, &ZTEditorPassView::OnStageLocked));
    mPass.Set(nullptr);
}

// Null when the tab has no content or content of another type.
ZTEditorShaderStageView* ZTEditorPassView::GetStageView(size_t slot) const
{
    return dynamic_cast<ZTEditorShaderStageView*>(GetTabContent(slot));
}

// Safe to call at any time after the tabs exist, because it derives everything from the pass and
// the current stage mask and keeps no state of its own.
void ZTEditorPassView::UpdateTabs()
{
    ZTPass* pass = mPass.Get();
    if (!pass)
        return;
    const uint32_t mask = ZTApplicationServices::Get().GetStageMask();
    const ZTPass::Type type = pass->GetType();
    for (size_t slot = 0; slot < kSlotCount; ++slot) {
        v::GUIView* button = mTabBar->GetTabButton(slot);
        if (!button)
            continue;
        if (auto* check = dynamic_cast<v::GUICheckbox*>(button->FindChild(kEnabledName)))
            check->SetChecked(pass->IsShaderStageEnabled(slot));
        if (v::GUIView* lock = button->FindChild(kLockedName))
            lock->SetVisible(pass->IsShaderStageLocked(slot));
        bool visible = false;
        if (!pass->IsShaderStageHidden(slot)) {
            // A render pass shows the slots whose bit is set: mask 17 (binary 10001) shows slots 0
            // and 4. A compute pass shows slot 5 whatever the mask says, and a pass of any other
            // type shows no tab. A hidden stage stays hidden in all cases.
            if (type == ZTPass::RENDER)
                visible = slot < kComputeSlot && (mask & (1u << slot)) != 0;
            else if (type == ZTPass::COMPUTE)
                visible = slot == kComputeSlot;
        }
        SetTabVisible(slot, visible);
    }
    // If this fires the selection event, OnControlChanged hands the pass the index it already has.
    SetSelectedTab(static_cast<int32_t>(pass->GetSelectedShaderStageIndex()));
}

bool ZTEditorPassView::OnStageEnabled(void*, v::ShaderStage::Type&)
{
    UpdateTabs();
    return false;
}

bool ZTEditorPassView::OnStageHidden(void*, v::ShaderStage::Type&)
{
    UpdateTabs();
    return false;
}

// Besides refreshing the tabs it moves the keyboard focus to the selected stage's text, so firing
// the event again for the same stage brings the focus back.
bool ZTEditorPassView::OnStageSelected(void*, v::VoidEventArg&)
{
    UpdateTabs();
    // The sign is tested before the cast, as -1 would turn into a huge size_t.
    ZTEditorShaderStageView* editor = GetSelectedIndex() >= 0 ? GetStageView(static_cast<size_t>(GetSelectedIndex())) : nullptr;
    if (v::GUI* gui = editor ? editor->GetGUI() : nullptr)
        gui->SetFocus(editor->GetTextArea());
    return false;
}

// UpdateTabs only shows or hides the padlock; whether the text can be edited is set here.
bool ZTEditorPassView::OnStageLocked(void*, v::ShaderStage::Type& slot)
{
    UpdateTabs();
    ZTPass* pass = mPass.Get();
    const auto index = static_cast<size_t>(slot);
    if (ZTEditorShaderStageView* editor = pass ? GetStageView(index) : nullptr)
        editor->SetEditable(!pass->IsShaderStageLocked(index));
    return false;
}

// Any sender other than this view is taken to be a check box made in the constructor. The cast
// from void* is unchecked, so connect no other kind of control to this handler.
bool ZTEditorPassView::OnControlChanged(void* sender, v::VoidEventArg&)
{
    ZTPass* pass = mPass.Get();
    if (!pass)
        return false;
    if (sender == this) {
        if (GetSelectedIndex() >= 0)
            pass->SetSelectedShaderStageIndex(static_cast<uint64_t>(GetSelectedIndex()));
        return false;
    }
    auto* check = static_cast<v::GUICheckbox*>(sender);
    const int slot = check->GetProperty<int>("stage", 0);
    pass->SetShaderStageEnabled(static_cast<uint64_t>(slot), check->mChecked);
    return false;
}

// The renderer decides the stage mask and with it the visible tabs; the other key only shows or
// hides the bar.
void ZTEditorPassView::OnConfigNotification(v::ConfigNotification* notification)
{
    if (!notification)
        return;
    if (notification->mKey == kConfigGeneralRenderer)
        UpdateTabs();
    else if (notification->mKey == kConfigEditorTabbar)
        mTabBar->SetVisible(ReadTabBarSetting());
}
