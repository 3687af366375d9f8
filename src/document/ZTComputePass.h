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
    // More invocations than an image of 8192 by 8192 texels takes: a frame of them would hold the window for
    // seconds. The project file and the properties page take the same.
    static constexpr uint64_t MAX_INVOCATIONS = uint64_t(1) << 26;
    // Each group costs llvmpipe more than a thousand invocations inside one: on two processors this many take
    // about a second, even with nothing to run.
    static constexpr uint64_t MAX_GROUP_COUNT = uint64_t(1) << 24;

    explicit ZTComputePass(ZTDocument* document);
    ~ZTComputePass() override;

    // Components are clamped into what a device accepts (at least 1) before they are stored. Groups and threads
    // that together make more invocations than MAX_INVOCATIONS, and groups more than MAX_GROUP_COUNT in all, are
    // refused, and kept in words (the event of what was asked fires) until the next change taken.
    void SetGroups(const glm::ivec3& groups);
    void SetThreads(const glm::ivec3& threads);
    // Why the last groups or threads asked for were refused; empty when they were taken.
    const std::string& GetDispatchRefusal() const { return mDispatchRefusal; }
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
    // Stores the value clamped; false when nothing changed, or when it was refused (event then tells whether it
    // should fire).
    bool Store(uint32_t* stored, const glm::ivec3& value, const glm::ivec3& limit, bool& refused);

    v::ComputeState mComputeState;
    std::string mDispatchRefusal;
};
