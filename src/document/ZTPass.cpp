/*
 * Keeps the state that render and compute passes share and tells views and mappings when it
 * changes. Setters compare first, store the value, then fire the matching event and, for functions
 * that can be mapped, a number through FireFunctionChanged. Whether a pass is drawn follows from
 * three flags, the project's own and two holds, and SetHold reports only a change of the result.
 * Stage texts that drew in time are remembered, so that a slow program can give way to an earlier
 * one. Update passes changed parameter values on to the shaders of the stages.
 */
#include "document/ZTPass.h"

#include "mapping/ZTMapping.h"
#include "app/ZTApplicationServices.h"
#include "document/ZTDeferredDeletion.h"
#include "document/ZTDocument.h"
#include "document/ZTFileWatcher.h"
#include "parameters/ZTParameter.h"
#include "document/ZTShaderStage.h"

#include "v/app/application/v_App.h"
#include "v/gpu/resources/v_Resource.h"
#include "v/gpu/textures/v_Texture.h"

#include <algorithm>
#include <atomic>
#include <utility>

namespace {

const std::string kEmpty;

v::ShaderStage::Type SlotArg(uint64_t slot)
{
    // The stage events carry the slot, not the stage type.
    return static_cast<v::ShaderStage::Type>(slot);
}

} // namespace

ZTPass::ZTPass(Type type, ZTDocument* document) : mType(type), mDocument(document)
{
    static std::atomic<uint64_t> sSerials{0};
    mSerial = ++sSerials;
    mId = v::GetObjectId(this);
    static const char* kLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    // The search starts at the number of passes in the document and goes on to the first free
    // label: with 2 passes it tries C, then D if C is taken; from 26 on the labels are plain
    // numbers such as 26.
    uint64_t n = document ? document->GetPasses().size() : 0;
    do {
        mLabel = n < 26 ? std::string(1, kLetters[n]) : std::to_string(n);
        ++n;
    } while (document && document->HasPassLabel(mLabel));
    if (v::App* app = v::App::GetInstance())
        mDeleteParameterEvent.SetEventQueue(app->GetEventQueue());
    mDeleteParameterEvent.AddHandler(v::EventHandler<ZTPass, ZTParameter*>(this, &ZTPass::OnDeleteParameterEvent));
}

ZTPass::~ZTPass()
{
    // The watcher is given the pass by its address and slot, so the watches go first, while the
    // stages can still say which slots are watched.
    for (uint64_t slot = 0; slot < STAGE_COUNT; ++slot)
        if (mShaderStages[slot] && mShaderStages[slot]->mFileWatch)
            ZTFileWatcher::GetInstance().RemoveWatch(mDocument, this, static_cast<int32_t>(slot));
    mParameters.clear();
    mPendingDeletions.clear();
    for (std::unique_ptr<ZTShaderStage>& stage : mShaderStages)
        stage.reset();
}

ZTShaderStage* ZTPass::GetShaderStage(uint64_t slot) const
{
    return slot < STAGE_COUNT ? mShaderStages[slot].get() : nullptr;
}

bool ZTPass::SetShaderStage(uint64_t slot, std::unique_ptr<ZTShaderStage> stage)
{
    if (slot >= STAGE_COUNT)
        return false;
    mShaderStages[slot] = std::move(stage);
    return true;
}

void ZTPass::FireFunctionChanged(signed char function)
{
    mFunctionChangedEvent.Notify(this, function);
}

void ZTPass::MarkBindingsDirty()
{
    if (mDocument)
        mDocument->mBindingsDirty = true;
}

void ZTPass::SetLabel(const std::string& label)
{
    if (label == mLabel)
        return;
    mLabel = label;
    mLabelEvent.Notify(this, v::VoidEventArg());
}

void ZTPass::SetEnabled(bool enabled)
{
    // Compared with what is drawn, not with mEnabled: turning on a pass that is held back gets
    // through, asks for its targets again and clears both holds.
    if (enabled == IsEnabled())
        return;
    if (enabled && !TakeTargets()) {
        // Views that ticked the pass show it disabled again.
        mEnabledEvent.Notify(this, v::VoidEventArg());
        return;
    }
    mEnabled = enabled;
    mHeldBack = false;
    mHeldSlow = false;
    mEnabledEvent.Notify(this, v::VoidEventArg());
    FireFunctionChanged(1);
    if (enabled)
        MarkBindingsDirty();
}

void ZTPass::SetHeldBack(bool held)
{
    SetHold(mHeldBack, held);
}

void ZTPass::SetHeldSlow(bool held)
{
    // A build of the same texts, as at a restore or when the editor only marks its text changed, draws them
    // no faster.
    if (held)
        mHeldSlowTexts = GetStageTexts();
    SetHold(mHeldSlow, held);
}

bool ZTPass::HasNewTextsSinceHeldSlow() const
{
    return mHeldSlow && GetStageTexts() != mHeldSlowTexts;
}

void ZTPass::SetHold(bool& reason, bool held)
{
    // Read before the assignment, because reason is one of the two hold flags that IsEnabled looks
    // at. A pass that is disabled or already held for the other reason stays undrawn, so no event
    // is sent for it.
    const bool drawn = IsEnabled();
    reason = held;
    if (IsEnabled() == drawn)
        return;
    mEnabledEvent.Notify(this, v::VoidEventArg());
    FireFunctionChanged(1);
    if (IsEnabled())
        MarkBindingsDirty();
}

// Bit n of stageMask stands for slot n, so slot 3 is tested against 8. The enabled check comes
// first and ends the test for an empty slot or one out of range, which lets GetDrawnResource index
// the slot directly.
bool ZTPass::IsDrawnStage(uint64_t slot, uint32_t stageMask) const
{
    // As the device draws the pass: the enabled stages it can run; a compute pass has its one.
    return IsShaderStageEnabled(slot) && (mType == COMPUTE || (stageMask & (1u << slot)) != 0);
}

const v::ShaderResource* ZTPass::GetDrawnResource(uint64_t slot, uint32_t stageMask) const
{
    if (!IsDrawnStage(slot, stageMask))
        return nullptr;
    const v::Shader* shader = mShaderStages[slot]->GetShader();
    return shader ? shader->mShaderResource : nullptr;
}

uint64_t ZTPass::GetProgramVersion() const
{
    // Resource versions are counted over the whole run, so the newest one names the texts and declarations of
    // all; the low bits say which stages take part.
    const uint32_t mask = ZTApplicationServices::Get().GetStageMask();
    uint64_t newest = 0;
    uint64_t drawn = 0;
    for (uint64_t slot = 0; slot < STAGE_COUNT; ++slot) {
        if (const v::ShaderResource* resource = GetDrawnResource(slot, mask)) {
            newest = std::max(newest, resource->mVersion);
            drawn |= uint64_t(1) << slot;
        }
    }
    // The drawn slots fill the low six bits: version 5 with slots 0 and 4 gives 5 * 64 + 17 = 337.
    // Switching a stage off therefore changes the number even when the newest version stays.
    // Without a drawn stage it is 0, which mKeptProgram uses for none.
    return newest << STAGE_COUNT | drawn;
}

bool ZTPass::StageTexts::operator==(const StageTexts& other) const
{
    for (size_t slot = 0; slot < size(); ++slot) {
        const std::shared_ptr<const std::string>& a = (*this)[slot];
        const std::shared_ptr<const std::string>& b = other[slot];
        // The same text is mostly the same object; the sizes tell most others apart.
        if (a == b)
            continue;
        const bool aEmpty = !a || a->empty();
        const bool bEmpty = !b || b->empty();
        if (aEmpty != bEmpty || (!aEmpty && *a != *b))
            return false;
    }
    return true;
}

ZTPass::StageTexts ZTPass::GetStageTexts() const
{
    const uint32_t mask = ZTApplicationServices::Get().GetStageMask();
    StageTexts texts;
    for (uint64_t slot = 0; slot < STAGE_COUNT; ++slot)
        if (const v::ShaderResource* resource = GetDrawnResource(slot, mask))
            texts[slot] = resource->GetSharedSource("");
    return texts;
}

void ZTPass::KeepDrawnProgram()
{
    const uint64_t program = GetProgramVersion();
    if (std::exchange(mKeptProgram, program) == program)
        return;
    StageTexts texts = GetStageTexts();
    if (!mWaysBack.empty() && mWaysBack.front() == texts)
        return;
    // The newest and the one before: when the newest turns out slow later, the one before is the way back.
    constexpr size_t kWaysBack = 2;
    // Taken out before it is put in front, so that no program stands twice: with B, A kept,
    // drawing A gives A, B, and drawing C after that gives C, A.
    std::erase(mWaysBack, texts);
    mWaysBack.insert(mWaysBack.begin(), std::move(texts));
    if (mWaysBack.size() > kWaysBack)
        mWaysBack.resize(kWaysBack);
}

std::optional<ZTPass::StageTexts> ZTPass::TakeWayBack()
{
    std::erase(mWaysBack, GetStageTexts());
    // Should it draw in time again, it is kept again.
    mKeptProgram = 0;
    if (mWaysBack.empty())
        return std::nullopt;
    return mWaysBack.front();
}

void ZTPass::SetSelectedShaderStageIndex(uint64_t slot)
{
    if (slot == mSelectedShaderStageIndex || !GetShaderStage(slot))
        return;
    mSelectedShaderStageIndex = slot;
    mSelectedShaderStageEvent.Notify(this, v::VoidEventArg());
    // All five select functions are reported, because the one of the former slot falls back to 0
    // as the new one rises to 1.
    for (signed char function = 3; function <= 7; ++function)
        FireFunctionChanged(function);
}

void ZTPass::AddParameter(std::unique_ptr<ZTParameter> parameter)
{
    mParameters.push_back(std::move(parameter));
    mParameterAddedEvent.Notify(this, v::VoidEventArg());
    MarkBindingsDirty();
}

void ZTPass::RemoveParameter(uint64_t index)
{
    if (index >= mParameters.size())
        return;
    // The parameter is taken off the list and out of the mapping before listeners are told. It
    // stays owned by mPendingDeletions until OnDeleteParameterEvent deletes it; the raw pointer is
    // read before the move, which empties owned.
    std::unique_ptr<ZTParameter> owned = std::move(mParameters[index]);
    mParameters.erase(mParameters.begin() + static_cast<std::ptrdiff_t>(index));
    if (ZTMapping* mapping = ZTApplicationServices::Get().GetMapping())
        mapping->RemoveMappable(owned.get());
    mParameterRemovedEvent.Notify(this, v::VoidEventArg());
    ZTParameter* parameter = owned.get();
    mPendingDeletions.push_back(std::move(owned));
    mDeleteParameterEvent.Notify(this, parameter);
    MarkBindingsDirty();
}

bool ZTPass::OnDeleteParameterEvent(void*, ZTParameter*& parameter)
{
    return ZTDeletePending(mPendingDeletions, parameter);
}

bool ZTPass::IsShaderStageEnabled(uint64_t slot) const
{
    const ZTShaderStage* stage = GetShaderStage(slot);
    return stage && stage->mEnabled;
}

bool ZTPass::IsShaderStageHidden(uint64_t slot) const
{
    const ZTShaderStage* stage = GetShaderStage(slot);
    return stage && stage->mHidden;
}

bool ZTPass::IsShaderStageLocked(uint64_t slot) const
{
    const ZTShaderStage* stage = GetShaderStage(slot);
    return stage && stage->mLocked;
}

bool ZTPass::IsShaderStageFileWatch(uint64_t slot) const
{
    const ZTShaderStage* stage = GetShaderStage(slot);
    return stage && stage->mFileWatch;
}

const std::string& ZTPass::GetShaderStageFileWatchPath(uint64_t slot) const
{
    const ZTShaderStage* stage = GetShaderStage(slot);
    return stage ? stage->mFileWatchPath : kEmpty;
}

// Only slots 1 to 3 can be switched; the others are ignored. Tessellation control (1) does not
// stand without evaluation (2): turning 1 on turns 2 on, firing functions 8 and 9, and turning 2
// off turns 1 off. Evaluation may stand alone. Each flag is set before the nested call, and that
// call finds nothing further to switch, so the recursion ends after one step.
void ZTPass::SetShaderStageEnabled(uint64_t slot, bool enabled)
{
    ZTShaderStage* stage = GetShaderStage(slot);
    if (!stage || slot == 0 || slot >= 4 || stage->mEnabled == enabled)
        return;
    stage->mEnabled = enabled;
    mShaderStageEnabledEvent.Notify(this, SlotArg(slot));
    if (slot == 2) {
        FireFunctionChanged(9);
        if (!enabled)
            SetShaderStageEnabled(1, false);
    } else if (slot == 3) {
        FireFunctionChanged(10);
    } else {
        FireFunctionChanged(8);
        if (enabled)
            SetShaderStageEnabled(2, true);
    }
}

void ZTPass::SetShaderStageHidden(uint64_t slot, bool hidden)
{
    ZTShaderStage* stage = GetShaderStage(slot);
    if (!stage || stage->mHidden == hidden)
        return;
    stage->mHidden = hidden;
    mShaderStageHiddenEvent.Notify(this, SlotArg(slot));
}

void ZTPass::SetShaderStageLocked(uint64_t slot, bool locked)
{
    ZTShaderStage* stage = GetShaderStage(slot);
    if (!stage || stage->mLocked == locked)
        return;
    // A watched stage stays locked.
    stage->mLocked = locked ? true : stage->mFileWatch;
    // Sent also when unlocking was turned down, so that a view which already shows the stage
    // unlocked can correct itself.
    mShaderStageLockedEvent.Notify(this, SlotArg(slot));
}

void ZTPass::SetShaderStageFileWatch(uint64_t slot, bool on)
{
    ZTShaderStage* stage = GetShaderStage(slot);
    if (!stage || stage->mFileWatch == on)
        return;
    ZTFileWatcher& watcher = ZTFileWatcher::GetInstance();
    if (!on) {
        stage->mFileWatch = false;
        watcher.RemoveWatch(mDocument, this, static_cast<int32_t>(slot));
    } else {
        stage->mFileWatch = watcher.AddWatch(mDocument, this, static_cast<int32_t>(slot), stage->mFileWatchPath);
        if (stage->mFileWatch) {
            stage->mLocked = true;
            mShaderStageLockedEvent.Notify(this, SlotArg(slot));
        }
    }
    // Sent even when AddWatch failed: the flag is then still false, and views can show the switch
    // off again.
    mShaderStageFileWatchEvent.Notify(this, SlotArg(slot));
}

void ZTPass::SetShaderStageFileWatchPath(uint64_t slot, const std::string& path)
{
    ZTShaderStage* stage = GetShaderStage(slot);
    if (!stage || stage->mFileWatchPath == path)
        return;
    stage->mFileWatchPath = path;
    if (stage->mFileWatch) {
        // The watch was added for the old path, so it is replaced; if the new path cannot be
        // watched, the stage keeps the path but loses its watch.
        ZTFileWatcher& watcher = ZTFileWatcher::GetInstance();
        watcher.RemoveWatch(mDocument, this, static_cast<int32_t>(slot));
        stage->mFileWatch = watcher.AddWatch(mDocument, this, static_cast<int32_t>(slot), path);
        if (stage->mFileWatch) {
            stage->mLocked = true;
            mShaderStageLockedEvent.Notify(this, SlotArg(slot));
        }
    }
    mShaderStageFileWatchEvent.Notify(this, SlotArg(slot));
}

void ZTPass::Update()
{
    for (ZTParameter* parameter : GetParameters()) {
        parameter->Update();
        ApplyParameter(parameter);
    }
    for (const std::unique_ptr<ZTShaderStage>& stage : mShaderStages)
        if (stage)
            stage->Update();
}

void ZTPass::ApplyParameter(ZTParameter* parameter)
{
    for (v::ShaderParameter* value : parameter->GetUniforms()) {
        // Values go to disabled stages as well. Only changed ones are passed on, so a stage
        // switched on later would otherwise miss them.
        if (!value->mDirty)
            continue;
        for (const std::unique_ptr<ZTShaderStage>& stage : mShaderStages)
            if (stage && stage->GetShader())
                stage->GetShader()->SetParameter(*value);
    }
}

void ZTPass::ReloadShaders()
{
    for (const std::unique_ptr<ZTShaderStage>& stage : mShaderStages)
        if (stage)
            stage->ReloadShader();
}

// Position 0 to 4 is the stage slot and gives functions 3 to 7, so the fragment stage at 4 is 7;
// anything else gives -1.
int32_t ZTPass::GetStageSelectFunctionIndex(int32_t position)
{
    return position >= 0 && position <= 4 ? position + 3 : -1;
}

int32_t ZTPass::GetStageEnableFunctionIndex(int32_t position)
{
    return position >= 1 && position <= 3 ? position + 7 : -1;
}
