#pragma once

#include "document/ZTDeferredDeletion.h"
#include "mapping/ZTMappable.h"

#include "v/core/events/v_Event.h"
#include "v/core/events/v_Link.h"
#include "v/gpu/shaders/v_Shader.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace v {
class RenderContext;
class ShaderResource;
}
class ZTDocument;
class ZTParameter;
class ZTShaderStage;

// What render and compute passes share: label, enabled flag, pass parameters, six stage slots
// (slot i holds the stage of type i + 1) and the per-stage switches.
class ZTPass : public ZTMappable, public v::LinkTarget<ZTPass> {
public:
    enum Type : int32_t {
        RENDER = 0,
        COMPUTE = 1,
    };
    static constexpr uint64_t STAGE_COUNT = v::ShaderStage::COUNT;

    ZTPass(const ZTPass&) = delete;
    ZTPass& operator=(const ZTPass&) = delete;
    ~ZTPass() override;

    Type GetType() const { return mType; }
    const std::string& GetId() const { return mId; }
    const std::string& GetLabel() const { return mLabel; }
    // Tells passes apart over the whole run, where an address may come again.
    uint64_t GetSerial() const { return mSerial; }
    // Drawn: enabled, and held back neither by the budget of render targets nor for its drawing time.
    bool IsEnabled() const { return mEnabled && !mHeldBack && !mHeldSlow; }
    // As the project has it: a pass held back stays enabled in the file.
    bool IsEnabledInProject() const { return mEnabled; }
    // Drawn once it has a program that draws in time: enabled, and not held back by the budget. Its edits are
    // built.
    bool WantsProgram() const { return mEnabled && !mHeldBack; }
    ZTDocument* GetDocument() const { return mDocument; }
    auto GetParameters() const { return ZTPointers(mParameters); }
    // Null for an empty slot or one outside 0..5.
    ZTShaderStage* GetShaderStage(uint64_t slot) const;
    uint64_t GetSelectedShaderStageIndex() const { return mSelectedShaderStageIndex; }

    void SetLabel(const std::string& label);
    void SetEnabled(bool enabled);
    void SetSelectedShaderStageIndex(uint64_t slot);

    void AddParameter(std::unique_ptr<ZTParameter> parameter);
    void RemoveParameter(uint64_t index);

    bool IsShaderStageEnabled(uint64_t slot) const;
    // Whether the device draws the stage: enabled, and one the device runs (stageMask); a compute pass its one.
    bool IsDrawnStage(uint64_t slot, uint32_t stageMask) const;
    bool IsShaderStageHidden(uint64_t slot) const;
    bool IsShaderStageLocked(uint64_t slot) const;
    bool IsShaderStageFileWatch(uint64_t slot) const;
    const std::string& GetShaderStageFileWatchPath(uint64_t slot) const;
    void SetShaderStageEnabled(uint64_t slot, bool enabled);
    void SetShaderStageHidden(uint64_t slot, bool hidden);
    void SetShaderStageLocked(uint64_t slot, bool locked);
    void SetShaderStageFileWatch(uint64_t slot, bool on);
    void SetShaderStageFileWatchPath(uint64_t slot, const std::string& path);

    virtual void Update();
    virtual void Render(v::RenderContext* context) = 0;
    // Draws more than a quad's vertices once, or through geometry or tessellation stages: work a driver may do on
    // the thread that draws.
    virtual bool HasVertexWork() const { return false; }

    // Render targets come from the document's budget. When the document gets one or the pass joins such a
    // document: an enabled pass reserves its targets, and one that does not fit is disabled and false is
    // returned; a disabled pass gives its targets up until it is enabled again. Leaving gives back what was
    // reserved. Passes without targets of their own have nothing to reserve.
    virtual bool JoinTargetBudget() { return true; }
    virtual void LeaveTargetBudget() {}
    // What the pass's targets take of the budget at its size and format.
    virtual uint64_t GetTargetBytes() const { return 0; }

    // Where the program of an opened pass stands, as the application builds it away from the frame loop.
    // Until it is built no pass of its document draws and the document's frames are not counted; a program
    // that could not be built is not drawn either (the device would refuse it), while the other passes draw.
    enum class Build { READY, PENDING, FAILED };
    Build GetBuild() const { return mBuild; }
    void SetBuild(Build build) { mBuild = build; }

    // A frame of the pass may take only so long to draw. A program that drew one within that time is kept as
    // the way back for a later program that does not; the stage texts it was built from, by slot, shared with
    // the stages (null where there is none). Two are the same when their texts are.
    struct StageTexts : std::array<std::shared_ptr<const std::string>, STAGE_COUNT> {
        bool operator==(const StageTexts& other) const;
    };
    // Changes whenever the program drawn may change: a stage's texts or declarations, or a stage switched.
    uint64_t GetProgramVersion() const;
    // The texts of the stages the device draws, by slot; empty for the others.
    StageTexts GetStageTexts() const;
    // The program drawn now drew a frame in time: the way back from later ones. Its texts are taken once.
    void KeepDrawnProgram();
    // The program drawn now has drawn a frame in time before.
    bool HasDrawnProgram() const { return mKeptProgram != 0 && mKeptProgram == GetProgramVersion(); }
    // The program drawn now did not draw in time, and is no way back any more: the texts of the newest
    // program that did, other than it; none when there is none.
    std::optional<StageTexts> TakeWayBack();
    // Held back (not drawn) while its program does not draw in time, until it takes a new program or is
    // turned on. Drawn or not as views and mappings see it.
    bool IsHeldSlow() const { return mHeldSlow; }
    void SetHeldSlow(bool held);
    // Held back for its drawing time, and its texts changed since.
    bool HasNewTextsSinceHeldSlow() const;
    void ApplyParameter(ZTParameter* parameter);
    void ReloadShaders();

    static int32_t GetStageSelectFunctionIndex(int32_t position);
    static int32_t GetStageEnableFunctionIndex(int32_t position);

    v::Event<v::VoidEventArg> mEnabledEvent;
    v::Event<v::VoidEventArg> mLabelEvent;
    v::Event<v::VoidEventArg> mParameterAddedEvent;
    v::Event<v::VoidEventArg> mParameterRemovedEvent;
    v::Event<v::VoidEventArg> mSelectedShaderStageEvent;
    v::Event<v::ShaderStage::Type> mShaderStageEnabledEvent;
    v::Event<v::ShaderStage::Type> mShaderStageHiddenEvent;
    v::Event<v::ShaderStage::Type> mShaderStageLockedEvent;
    v::Event<v::ShaderStage::Type> mShaderStageFileWatchEvent;

    bool mUIExpandedProperties = true;
    bool mUIExpandedRenderState = true;
    bool mUIExpandedColorMask = false;
    bool mUIExpandedDepthState = false;
    bool mUIExpandedBlendState = false;
    bool mUIExpandedCullState = false;
    bool mUIExpandedTransform = true;
    bool mUIExpandedModel = false;
    bool mUIExpandedView = false;
    bool mUIExpandedProjection = false;
    bool mUIExpandedRenderTarget = true;
    bool mUIExpandedRenderTargetColor = false;
    bool mUIExpandedRenderTargetDepth = false;
    bool mUIExpandedParameters = true;

protected:
    // The project reader fills the parameter list of a pass under construction directly.
    friend class ZTLoader;
    ZTPass(Type type, ZTDocument* document);
    // Puts a stage into a slot. Slots outside 0..5 are refused.
    bool SetShaderStage(uint64_t slot, std::unique_ptr<ZTShaderStage> stage);
    void FireFunctionChanged(signed char function);
    // Whether the pass may be drawn: a pass without its targets takes them from the budget first.
    virtual bool TakeTargets() { return true; }
    // Holds the pass back for the budget, or lets it go: drawn or not, as views and mappings see it.
    void SetHeldBack(bool held);

    Type mType;
    std::string mId;
    std::string mLabel;
    bool mEnabled = true;
    ZTDocument* mDocument;
    ZTOwnedList<ZTParameter> mParameters;
    std::array<std::unique_ptr<ZTShaderStage>, STAGE_COUNT> mShaderStages;
    uint64_t mSelectedShaderStageIndex = 0;
    Build mBuild = Build::READY;
    // Enabled in the project, but without room in the budget for its targets.
    bool mHeldBack = false;
    // Enabled in the project, but its program did not draw a frame in time.
    bool mHeldSlow = false;

private:
    bool OnDeleteParameterEvent(void* sender, ZTParameter*& parameter);
    void MarkBindingsDirty();
    // Sets one reason to hold the pass back, telling views and mappings when that changes whether it is drawn.
    void SetHold(bool& reason, bool held);
    // The resource of a stage the device draws; null for the others.
    const v::ShaderResource* GetDrawnResource(uint64_t slot, uint32_t stageMask) const;

    uint64_t mSerial;
    // The program kept last as a way back.
    uint64_t mKeptProgram = 0;
    // The ways back, newest first.
    std::vector<StageTexts> mWaysBack;
    // The texts the pass was held back with for its drawing time.
    StageTexts mHeldSlowTexts;

    // Removed parameters still waiting here are deleted with the pass, not leaked.
    ZTOwnedList<ZTParameter> mPendingDeletions;
    v::Event<ZTParameter*> mDeleteParameterEvent;
};
