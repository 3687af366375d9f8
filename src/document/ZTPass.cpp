#include "document/ZTPass.h"

#include "mapping/ZTMapping.h"
#include "app/ZTApplicationServices.h"
#include "document/ZTDeferredDeletion.h"
#include "document/ZTDocument.h"
#include "document/ZTFileWatcher.h"
#include "parameters/ZTParameter.h"
#include "document/ZTShaderStage.h"

#include "v/app/application/v_App.h"
#include "v/gpu/textures/v_Texture.h"

#include <algorithm>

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
    mId = v::GetObjectId(this);
    static const char* kLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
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
    if (enabled == IsEnabled())
        return;
    if (enabled && !TakeTargets()) {
        // Views that ticked the pass show it disabled again.
        mEnabledEvent.Notify(this, v::VoidEventArg());
        return;
    }
    mEnabled = enabled;
    mHeldBack = false;
    mEnabledEvent.Notify(this, v::VoidEventArg());
    FireFunctionChanged(1);
    if (enabled)
        MarkBindingsDirty();
}

void ZTPass::SetHeldBack(bool held)
{
    const bool drawn = IsEnabled();
    mHeldBack = held;
    if (IsEnabled() == drawn)
        return;
    mEnabledEvent.Notify(this, v::VoidEventArg());
    FireFunctionChanged(1);
    if (IsEnabled())
        MarkBindingsDirty();
}

void ZTPass::SetSelectedShaderStageIndex(uint64_t slot)
{
    if (slot == mSelectedShaderStageIndex || !GetShaderStage(slot))
        return;
    mSelectedShaderStageIndex = slot;
    mSelectedShaderStageEvent.Notify(this, v::VoidEventArg());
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
    mShaderStageFileWatchEvent.Notify(this, SlotArg(slot));
}

void ZTPass::SetShaderStageFileWatchPath(uint64_t slot, const std::string& path)
{
    ZTShaderStage* stage = GetShaderStage(slot);
    if (!stage || stage->mFileWatchPath == path)
        return;
    stage->mFileWatchPath = path;
    if (stage->mFileWatch) {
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

int32_t ZTPass::GetStageSelectFunctionIndex(int32_t position)
{
    return position >= 0 && position <= 4 ? position + 3 : -1;
}

int32_t ZTPass::GetStageEnableFunctionIndex(int32_t position)
{
    return position >= 1 && position <= 3 ? position + 7 : -1;
}
