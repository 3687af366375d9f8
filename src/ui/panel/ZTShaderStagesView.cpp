/*
 * Builds a fixed table of stage rows and uses the colour of each tick as the displayed state.
 * SetDocument and OnSelectedPassChanged move the event subscriptions to the current pass, and its
 * events lead to UpdateRows, which repaints from the pass. A click goes the other way: the handler
 * finds the slot in the control's "index" property, reads the old state from the tick's colour and
 * calls a setter on the pass, without repainting anything itself. Which rows are visible depends
 * on the pass type and, for passes other than compute, on the application's stage mask, reread
 * when the renderer setting changes.
 */
#include "ui/panel/ZTShaderStagesView.h"

#include "app/ZTApplicationServices.h"
#include "app/ZTConfigKeys.h"
#include "app/ZTUtil.h"
#include "document/ZTDocument.h"
#include "document/ZTPass.h"
#include "mapping/ZTMapping.h"

#include "v/app/application/v_App.h"
#include "v/core/notifications/v_Notification.h"
#include "v/core/notifications/v_NotificationCenter.h"
#include "v/gui/views/v_GUILayout.h"
#include "v/gui/widgets/v_GUIButton.h"
#include "v/gui/widgets/v_GUICheckbox.h"
#include "v/gui/widgets/v_GUILabel.h"
#include "v/gui/widgets/v_GUIStandardIcon.h"

namespace {

namespace Mode = v::GUISizingMode;

constexpr float kStageRowHeight = 24.0f;
// Also the end of the render stages: loops that stop below it cover slots 0 to 4.
constexpr size_t kComputeSlot = 5;
// OnStageCheckbox takes a red of 1.0 or more to mean "on", so this colour must keep full red and
// the off colour must stay below it.
const v::ColorRGBA kStageTickOn{1.0f, 1.0f, 1.0f, 1.0f};

using StagesHandler = v::EventHandler<ZTShaderStagesView, v::VoidEventArg>;
using StagesSlotHandler = v::EventHandler<ZTShaderStagesView, v::ShaderStage::Type>;
using StagesButtonHandler = v::EventHandler<ZTShaderStagesView, bool>;
using StagesConfigHandler = v::NotificationHandler<ZTShaderStagesView, v::ConfigNotification>;

// Null when there is no application; the constructor and destructor then skip the observer.
v::NotificationCenter* StagesCenter()
{
    v::App* app = v::App::GetInstance();
    return app ? app->GetNotificationCenter() : nullptr;
}

int64_t StagesTargetOf(ZTPass* pass)
{
    return static_cast<int64_t>(reinterpret_cast<intptr_t>(static_cast<ZTMappable*>(pass)));
}

// The dynamic_cast also lets a null view through as a no-op, so a FindChild result can be passed
// in unchecked.
void SetStageTick(v::GUIView* view, bool on)
{
    if (auto* box = dynamic_cast<v::GUICheckbox*>(view); box && box->mIcon)
        box->mIcon->mForegroundColor = on ? kStageTickOn : ZTUtil::kColorGrey35;
}

// Sets no target, since no pass is known while the rows are built; UpdateRows adds it.
void SetMappingTags(v::GUIView* view, int32_t function)
{
    view->mProperties[ZTMappingTag::FUNCTION] = static_cast<signed char>(function);
    view->mProperties[ZTMappingTag::MODE] = static_cast<int32_t>(ZTMappingMode::TOGGLE);
}

// Always checked: the tick's colour shows the state, and the handler decides what a click does.
v::GUICheckbox* AddStageBox(v::GUIView* row, const char* name, float width, int32_t iconType, float inset)
{
    auto* box = new v::GUICheckbox(true);
    box->mName = name;
    box->mManualState = true;
    box->SetWidth(width);
    box->SetSizing({Mode::DEFAULT, Mode::STRETCH, 1.0f, 1.0f});
    // Type 0 leaves the checkbox its own icon, and a negative inset below leaves the icon's own
    // insets.
    if (iconType != 0)
        box->mIcon->mType = iconType;
    if (inset >= 0.0f)
        for (float& side : box->mIcon->mInsets)
            side = inset;
    SetStageTick(box, false);
    row->AddView(box);
    // The row now keeps the box alive, so the returned pointer is borrowed and must not be
    // released by the caller.
    box->Release();
    return box;
}

} // namespace

ZTShaderStagesView::ZTShaderStagesView()
{
    SetSizing({Mode::STRETCH, Mode::FIT, 1.0f, 1.0f});
    auto* layout = new v::GUILayoutVertical();
    layout->SetSpacing({0.0f, 1.0f});
    layout->SetDefaultSizing({Mode::STRETCH, Mode::DEFAULT, 1.0f, 1.0f});
    SetLayout(layout);

    const StagesHandler boxHandler(this, &ZTShaderStagesView::OnStageCheckbox);
    for (size_t slot = 0; slot < kSlotCount; ++slot) {
        const std::string name = ZTUtil::GetShaderStageName(static_cast<int>(slot));
        const int32_t position = static_cast<int32_t>(slot);
        auto* rowLayout = new v::GUILayoutHorizontal();
        rowLayout->SetSpacing({1.0f, 0.0f});
        rowLayout->SetDefaultSizing({Mode::DEFAULT, Mode::STRETCH, 1.0f, 1.0f});
        auto* row = new v::GUIView();
        row->mName = name;
        row->SetHeight(kStageRowHeight);
        row->SetLayout(rowLayout);

        v::GUICheckbox* selected =
            AddStageBox(row, "stage_selected", kStageRowHeight, v::GUIStandardIcon::TRIANGLE_RIGHT, 2.0f);
        SetMappingTags(selected, ZTPass::GetStageSelectFunctionIndex(position));
        AddStageBox(row, "stage_hidden", kStageRowHeight, v::GUIStandardIcon::EYE, -1.0f);
        v::GUICheckbox* enabled = AddStageBox(row, "stage_enabled", kStageRowHeight, 0, 1.5f);
        // Vertex, fragment and compute stages are always on.
        if (slot == 0 || slot == 4 || slot == kComputeSlot)
            enabled->SetEnabled(false);
        else
            SetMappingTags(enabled, ZTPass::GetStageEnableFunctionIndex(position));
        // Not quite the row height, as the lock's glyph sits better a little wider.
        AddStageBox(row, "stage_locked", 24.1f, v::GUIStandardIcon::PADLOCK, 0.0f);

        auto* button = new v::GUIButton();
        button->mName = "stage_name";
        button->SetSizing({Mode::STRETCH, Mode::STRETCH, 1.0f, 1.0f});
        button->mLabel->SetText(name);
        button->mLabel->SetTextAlignment({1, 2});
        button->mLabel->SetPadding(0.0f, 0.0f, 4.0f, 4.0f);
        // The same function index as the arrow box, so a mapping on either control selects this
        // stage.
        SetMappingTags(button, ZTPass::GetStageSelectFunctionIndex(position));
        button->mActionEvent.AddHandler(StagesButtonHandler(this, &ZTShaderStagesView::OnStageNameButton));
        row->AddView(button);
        button->Release();

        // Runs after the row's controls have been added; one added later would get no slot number.
        // The handlers read the number as uint64_t and fall back to 0, the vertex slot, if it is
        // absent. The name button has its own handler and takes only the index here.
        for (v::GUIView* child : row->GetChildren()) {
            child->mProperties["index"] = static_cast<uint64_t>(slot);
            if (auto* box = dynamic_cast<v::GUICheckbox*>(child))
                box->mActionEvent.AddHandler(boxHandler);
        }
        AddView(row);
        row->Release();
        // A plain pointer, good because the list holds the row as a child; removing a row from the
        // list would leave it dangling.
        mRows[slot] = row;
    }

    if (v::NotificationCenter* center = StagesCenter())
        center->AddObserver(StagesConfigHandler(this, &ZTShaderStagesView::OnConfigNotification));
}

ZTShaderStagesView::~ZTShaderStagesView()
{
    // Removal is given an equal handler built from the same object and method, so it must name the
    // method used in the constructor.
    if (v::NotificationCenter* center = StagesCenter())
        center->RemoveObserver(StagesConfigHandler(this, &ZTShaderStagesView::OnConfigNotification));
    SetDocument(nullptr);
}

void ZTShaderStagesView::SetDocument(ZTDocument* document)
{
    ZTDocument* old = mDocument.Get();
    if (document == old)
        return;
    const StagesHandler selected(this, &ZTShaderStagesView::OnSelectedPassChanged);
    if (old)
        old->mSelectedPassEvent.RemoveHandler(selected);
    mDocument.Set(document);
    if (document)
        document->mSelectedPassEvent.AddHandler(selected);
    v::VoidEventArg arg;
    OnSelectedPassChanged(nullptr, arg);
}

void ZTShaderStagesView::BindPass(ZTPass* pass, bool bind)
{
    const StagesHandler selected(this, &ZTShaderStagesView::OnStageSelected);
    const StagesSlotHandler changed(this, &ZTShaderStagesView::OnStageChanged);
    if (bind) {
        pass->mShaderStageEnabledEvent.AddHandler(changed);
        pass->mShaderStageHiddenEvent.AddHandler(changed);
        pass->mSelectedShaderStageEvent.AddHandler(selected);
        pass->mShaderStageLockedEvent.AddHandler(changed);
    } else {
        pass->mShaderStageEnabledEvent.RemoveHandler(changed);
        pass->mShaderStageHiddenEvent.RemoveHandler(changed);
        pass->mSelectedShaderStageEvent.RemoveHandler(selected);
        pass->mShaderStageLockedEvent.RemoveHandler(changed);
    }
}

bool ZTShaderStagesView::OnSelectedPassChanged(void*, v::VoidEventArg&)
{
    // Unbinds even if the same pass comes back, so that binding again below doesn't register the
    // handlers twice.
    if (ZTPass* old = mPass.Get())
        BindPass(old, false);
    ZTDocument* document = mDocument.Get();
    ZTPass* pass = document ? document->GetSelectedPass() : nullptr;
    if (pass != mPass.Get())
        mPass.Set(pass);
    if (pass)
        BindPass(pass, true);
    UpdateRows();
    return false;
}

bool ZTShaderStagesView::OnStageSelected(void*, v::VoidEventArg&)
{
    UpdateRows();
    return false;
}

bool ZTShaderStagesView::OnStageChanged(void*, v::ShaderStage::Type&)
{
    UpdateRows();
    return false;
}

void ZTShaderStagesView::UpdateRows()
{
    ZTPass* pass = mPass.Get();
    if (!pass)
        return;
    const uint64_t selected = pass->GetSelectedShaderStageIndex();
    const int64_t target = StagesTargetOf(pass);
    for (size_t slot = 0; slot < kSlotCount; ++slot) {
        v::GUIView* row = mRows[slot];
        // A selection outside 0 to 5 matches no row and leaves all the arrows grey.
        SetStageTick(row->FindChild("stage_selected"), slot == selected);
        SetStageTick(row->FindChild("stage_enabled"), pass->IsShaderStageEnabled(slot));
        // Inverted: a bright eye means the stage is visible, a grey one that it is hidden.
        SetStageTick(row->FindChild("stage_hidden"), !pass->IsShaderStageHidden(slot));
        SetStageTick(row->FindChild("stage_locked"), pass->IsShaderStageLocked(slot));
        for (const char* name : {"stage_selected", "stage_name"})
            if (v::GUIView* control = row->FindChild(name))
                control->mProperties[ZTMappingTag::TARGET] = target;
        // Slots 1 to 3 are the ones whose enabled box got a function and mode in the constructor,
        // so only they take a target.
        if (slot >= 1 && slot <= 3)
            if (v::GUIView* enabled = row->FindChild("stage_enabled"))
                enabled->mProperties[ZTMappingTag::TARGET] = target;
    }
    if (pass->GetType() == ZTPass::COMPUTE) {
        for (size_t slot = 0; slot < kSlotCount; ++slot)
            mRows[slot]->SetVisible(slot == kComputeSlot);
    } else {
        ShowRenderRows();
    }
}

void ZTShaderStagesView::ShowRenderRows()
{
    const uint32_t mask = ZTApplicationServices::Get().GetStageMask();
    // Bit n of the mask shows slot n. A mask of 17, binary 10001, shows slots 0 and 4 and hides 1
    // to 3. The compute row is hidden whatever the mask says.
    for (size_t slot = 0; slot < kComputeSlot; ++slot)
        mRows[slot]->SetVisible((mask >> slot) & 1u);
    mRows[kComputeSlot]->SetVisible(false);
}

bool ZTShaderStagesView::OnStageCheckbox(void* sender, v::VoidEventArg&)
{
    auto* box = static_cast<v::GUICheckbox*>(sender);
    ZTPass* pass = mPass.Get();
    if (!pass)
        return true;
    // Undoes whatever the click did to the check itself, as the state lives in the colour.
    box->SetChecked(true);
    // The state before the click. A grey enabled tick gives false, so the stage is switched on
    // with !on. The eye is inverted, so its value is passed as it is: a bright eye gives true and
    // hides the stage.
    const bool on = box->mIcon && box->mIcon->mForegroundColor.r >= 1.0f;
    const uint64_t slot = box->GetProperty<uint64_t>("index", 0);
    // These names must match the ones given in the constructor. The ticks change only when the
    // pass's events reach UpdateRows.
    if (box->mName == "stage_selected")
        pass->SetSelectedShaderStageIndex(slot);
    else if (box->mName == "stage_enabled")
        pass->SetShaderStageEnabled(slot, !on);
    else if (box->mName == "stage_hidden")
        pass->SetShaderStageHidden(slot, on);
    else if (box->mName == "stage_locked")
        pass->SetShaderStageLocked(slot, !on);
    return true;
}

bool ZTShaderStagesView::OnStageNameButton(void* sender, bool& pressed)
{
    ZTPass* pass = mPass.Get();
    if (pressed || !pass)
        return true;
    pass->SetSelectedShaderStageIndex(static_cast<v::GUIView*>(sender)->GetProperty<uint64_t>("index", 0));
    return true;
}

void ZTShaderStagesView::OnConfigNotification(v::ConfigNotification* notification)
{
    ZTPass* pass = mPass.Get();
    // Only row visibility depends on the renderer, so the ticks are left alone. A compute pass is
    // skipped, as ShowRenderRows would hide its single row.
    if (notification && notification->mKey == kConfigGeneralRenderer && pass && pass->GetType() == ZTPass::RENDER)
        ShowRenderRows();
}
