/*
 * Keeps a pass's work group and thread counts within limits and dispatches its compute stage with
 * them. Both setters go through Store, which clamps, checks the totals, and either writes into
 * mComputeState or keeps a refusal in words; Render later hands that same state to the context.
 * The two static text functions are a pair: one puts the thread counts into GLSL as defines, the
 * other takes that block out again.
 */
#include "document/ZTComputePass.h"

#include "document/ZTShaderStage.h"

#include "v/assets/resources/v_Resources.h"
#include "v/core/logging/v_Log.h"
#include "v/core/text/v_Text.h"
#include "v/gpu/shaders/v_Shader.h"

#include <Poco/Format.h>

#include <algorithm>
#include <regex>
#include <utility>

namespace {

constexpr uint64_t kComputeSlot = v::ShaderStage::SlotOf(v::ShaderStage::COMPUTE);
// The invocations asked for, the limit and the invocations the pass keeps.
const char* const kTooManyInvocations =
    "%s invocations (groups times threads) are more than the %s a pass may run in a frame; it keeps %s.";
// The same for the work groups.
const char* const kTooManyGroups = "%s work groups are more than the %s a pass may run in a frame; it keeps %s.";

uint64_t Invocations(const uint32_t* groups, const uint32_t* threads)
{
    // Each factor is below 2^16 or 2^11: the product stays within 64 bits.
    uint64_t count = 1;
    for (int i = 0; i < 3; ++i)
        count *= uint64_t(groups[i]) * threads[i];
    return count;
}

uint64_t GroupCount(const uint32_t* groups)
{
    // Widening the first factor makes the whole product 64 bits wide; three counts of at most
    // 65535 stay below 2^48.
    return uint64_t(groups[0]) * groups[1] * groups[2];
}

} // namespace

ZTComputePass::ZTComputePass(ZTDocument* document) : ZTPass(COMPUTE, document)
{
    // The pass works on a resource under an id of its own, because the document later sets the
    // declared parameters on the stage's resource.
    const std::string id = "Zentrope.Shader.Compute." + mId;
    v::Resources& resources = v::Resources::GetInstance();
    resources.DuplicateShaderResource("Zentrope.Shader.Compute", id);
    v::ShaderResource* resource = resources.GetShaderResource(id);
    SetShaderStage(kComputeSlot,
                   std::make_unique<ZTShaderStage>(document, this, resource ? new v::Shader(resource) : nullptr));
    mSelectedShaderStageIndex = kComputeSlot;
    // The pointer is borrowed from the stage, so the stage has to be set first.
    mComputeState.mShader = mShaderStages[kComputeSlot]->GetShader();
}

ZTComputePass::~ZTComputePass() = default;

bool ZTComputePass::Store(uint32_t* stored, const glm::ivec3& value, const glm::ivec3& limit, bool& refused)
{
    uint32_t clamped[3];
    // Zero and negative counts become 1. Threads of (2000, 0, 70) are taken as (1024, 1, 64).
    for (int i = 0; i < 3; ++i)
        clamped[i] = static_cast<uint32_t>(std::clamp(value[i], 1, limit[i]));
    // The address tells which array is being set, so callers must pass mGroups or mThreads of
    // mComputeState itself. The totals combine the new counts with the other array as it is
    // stored.
    const bool groups = stored == mComputeState.mGroups;
    const uint64_t kept = Invocations(mComputeState.mGroups, mComputeState.mThreads);
    const uint64_t asked = Invocations(groups ? clamped : mComputeState.mGroups, groups ? mComputeState.mThreads : clamped);
    const uint64_t askedGroups = GroupCount(groups ? clamped : mComputeState.mGroups);
    // 1024 x 1024 x 1 groups of 8 x 8 x 1 threads make 2^26 invocations and are still taken. 4096
    // x 4096 x 2 groups of one thread make only 2^25 invocations, but are refused for being more
    // than 2^24 groups.
    if (asked > MAX_INVOCATIONS || askedGroups > MAX_GROUP_COUNT) {
        mDispatchRefusal = asked > MAX_INVOCATIONS
                               ? Poco::format(kTooManyInvocations, std::to_string(asked),
                                              std::to_string(MAX_INVOCATIONS), std::to_string(kept))
                               : Poco::format(kTooManyGroups, std::to_string(askedGroups),
                                              std::to_string(MAX_GROUP_COUNT),
                                              std::to_string(GroupCount(mComputeState.mGroups)));
        v::GetLogger("zt.ZTComputePass")
            .warning(Poco::format("Pass '%s': %s", v::EscapeControlChars(GetLabel()), mDispatchRefusal));
        refused = true;
        return false;
    }
    // A request that is taken ends an earlier refusal. Reporting that through the same flag makes
    // the setter notify even when the counts equal the stored ones, so listeners learn that the
    // refusal is gone.
    refused = !std::exchange(mDispatchRefusal, std::string()).empty();
    if (std::equal(clamped, clamped + 3, stored))
        return false;
    std::copy(clamped, clamped + 3, stored);
    return true;
}

void ZTComputePass::SetGroups(const glm::ivec3& groups)
{
    // Fires for stored counts that changed, for a new refusal and for one that ended. A refusal
    // left by SetThreads and ended here is announced by mGroupsEvent alone.
    bool refused = false;
    if (Store(mComputeState.mGroups, groups, glm::ivec3(MAX_GROUPS), refused) || refused)
        mGroupsEvent.Notify(this, v::VoidEventArg());
}

void ZTComputePass::SetThreads(const glm::ivec3& threads)
{
    bool refused = false;
    if (Store(mComputeState.mThreads, threads, glm::ivec3(MAX_THREADS_XY, MAX_THREADS_XY, MAX_THREADS_Z), refused) ||
        refused)
        mThreadsEvent.Notify(this, v::VoidEventArg());
}

glm::ivec3 ZTComputePass::GetGroups() const
{
    const uint32_t* g = mComputeState.mGroups;
    return glm::ivec3(static_cast<int32_t>(g[0]), static_cast<int32_t>(g[1]), static_cast<int32_t>(g[2]));
}

glm::ivec3 ZTComputePass::GetThreads() const
{
    const uint32_t* t = mComputeState.mThreads;
    return glm::ivec3(static_cast<int32_t>(t[0]), static_cast<int32_t>(t[1]), static_cast<int32_t>(t[2]));
}

void ZTComputePass::Render(v::RenderContext* context)
{
    ZTPass::Update();
    // The stage makes a new instance whenever its bindings are rebuilt.
    mComputeState.mShader = mShaderStages[kComputeSlot] ? mShaderStages[kComputeSlot]->GetShader() : nullptr;
    // A pass whose build is not READY dispatches nothing, though the update and the shader pointer
    // above are still brought up to date.
    if (context && mBuild == Build::READY)
        context->DispatchCompute(&mComputeState);
}

namespace {

// Where the line after the first "#version" line begins (the text's end when there is none), or npos.
size_t AfterVersionLine(const std::string& text)
{
    const size_t version = text.find("#version");
    if (version == std::string::npos)
        return std::string::npos;
    // The position is that of the line break itself. A block inserted there therefore starts with
    // a break of its own, and the original one ends the block's last line.
    const size_t lineEnd = text.find('\n', version);
    return lineEnd == std::string::npos ? text.size() : lineEnd;
}

} // namespace

std::string ZTComputePass::InsertLocalSize(const std::string& text, const glm::ivec3& threads)
{
    const size_t at = AfterVersionLine(text);
    if (at == std::string::npos)
        return text;
    // "#line N" numbers the line after it N: the first line after "#version" is its 0-based index plus 2.
    const auto versionLine = std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(at), '\n');
    std::string result = text;
    result.insert(at, Poco::format("\n#define LOCAL_SIZE_X %d\n#define LOCAL_SIZE_Y %d\n#define LOCAL_SIZE_Z %d\n#line %d",
                                   threads.x, threads.y, threads.z, static_cast<int>(versionLine + 2)));
    return result;
}

std::string ZTComputePass::StripLocalSize(const std::string& text)
{
    const size_t at = AfterVersionLine(text);
    if (at == std::string::npos || at == text.size())
        return text;
    // The pattern must follow the format in InsertLocalSize piece by piece; if only one of them
    // changes, the block stays in the text. Signs are accepted because %d can print a negative
    // count.
    static const std::regex kBlock(
        "^\n#define LOCAL_SIZE_X -?[0-9]+\n#define LOCAL_SIZE_Y -?[0-9]+\n#define LOCAL_SIZE_Z -?[0-9]+\n#line [0-9]+");
    std::smatch match;
    const std::string rest = text.substr(at);
    // Matching only at the start of the rest leaves similar defines further down alone.
    if (!std::regex_search(rest, match, kBlock, std::regex_constants::match_continuous))
        return text;
    // The break after the "#line" is not part of the match, so it stays and again separates the
    // version line from what follows.
    return text.substr(0, at) + rest.substr(static_cast<size_t>(match.length(0)));
}
