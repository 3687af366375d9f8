#pragma once

#include "document/ZTPass.h"

#include "v/core/events/v_Event.h"
#include "v/core/events/v_Link.h"
#include "v/gpu/device/v_RenderContext.h"

#include <glm/glm.hpp>

#include <string>

// A pass that dispatches one compute stage over a grid of work groups.
class ZTComputePass : public ZTPass, public v::LinkTarget<ZTComputePass> {
public:
    // The smallest limits every compute-capable device guarantees; documents cannot ask for more.
    static constexpr int32_t MAX_GROUPS = 65535;
    static constexpr int32_t MAX_THREADS_XY = 1024;
    static constexpr int32_t MAX_THREADS_Z = 64;

    explicit ZTComputePass(ZTDocument* document);
    ~ZTComputePass() override;

    // Components are clamped into what a device accepts (at least 1) before they are stored.
    void SetGroups(const glm::ivec3& groups);
    void SetThreads(const glm::ivec3& threads);
    glm::ivec3 GetGroups() const;
    glm::ivec3 GetThreads() const;
    const v::ComputeState& GetComputeState() const { return mComputeState; }

    void Render(v::RenderContext* context) override;

    // GLSL for the device: the thread counts as LOCAL_SIZE_X/Y/Z defines right after the first
    // "#version" line, then a "#line" that keeps the compiler's line numbers those of the text as
    // written. A text without "#version" comes back unchanged.
    static std::string InsertLocalSize(const std::string& text, const glm::ivec3& threads);
    // The text as written: the block InsertLocalSize added, when it is there, taken out again.
    static std::string StripLocalSize(const std::string& text);

    v::Event<v::VoidEventArg> mGroupsEvent;
    v::Event<v::VoidEventArg> mThreadsEvent;

private:
    static bool Store(uint32_t* stored, const glm::ivec3& value, const glm::ivec3& limit);

    v::ComputeState mComputeState;
};
