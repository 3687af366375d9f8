#pragma once

#include "v/gpu/device/v_PrimitiveType.h"
#include "v/gpu/shaders/v_Shader.h"
#include "v/gpu/textures/v_TextureFormat.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace v {

// What a compile context made of one program's stage texts. Its device keeps it (RenderDevice::AddShaderBuild)
// and draws those stages with it instead of compiling and linking them again.
class ShaderBuild {
public:
    virtual ~ShaderBuild() = default;
};

// Compiles and links stage texts for a render device, on whichever one thread has it attached, so
// that the thread drawing frames need not wait for the driver. Made and destroyed on the main thread,
// before its device goes.
class ShaderCompileContext {
public:
    virtual ~ShaderCompileContext() = default;

    // False when its work must stay on the thread that draws (it then needs no attaching).
    virtual bool IsThreaded() const = 0;
    // False when LinkProgram checks nothing: a link of the new texts would then only compile the others
    // again for nothing.
    virtual bool LinksPrograms() const { return true; }
    // Binds the context to the calling thread; Detach gives the thread back what it had before.
    virtual void Attach() = 0;
    virtual void Detach() = 0;

    // As RenderDevice::CompileShader, for the text as the device draws it: stage slot 0 (vertex) to
    // 5 (compute); on failure the log holds the compiler's text.
    virtual bool CompileShader(int stage, const std::string& source, std::string& log) = 0;
    // Links the stage texts (by slot, empty where the program has no such stage), each compiled as
    // CompileShader does; null on failure, with the link log (or the failing stage's log). The program is
    // not validated against GL state: the drawing context binds its samplers itself.
    virtual std::unique_ptr<ShaderBuild> LinkProgram(const std::string (&sources)[ShaderStage::COUNT],
                                                     std::string& log) = 0;

    // Tiles are at most this wide and high, drawn into the corner of a target of this size: one bin of Mesa's
    // software rasterizer, whose timer times only one bin of each of its threads.
    static constexpr int32_t kLargestTile = 64;
    // A tile of a pass's target, drawn over with the pass's full-target quad (as patches when the program
    // tessellates), or with a sample of the pass's own draw.
    struct Tile {
        int32_t mWidth = 0;
        int32_t mHeight = 0;
        // What the program's "resolution" reads: the whole target's size.
        int32_t mTargetWidth = 0;
        int32_t mTargetHeight = 0;
        TextureFormat mFormat = TextureFormat::RGBA8;
        // The sample: the first mVertices of the pass's draw (its first indices when mIndices is set),
        // mInstances times, with the attributes at their defaults, which the mesh's data is not at hand for.
        bool mSample = false;
        PrimitiveType mPrimitive = PrimitiveType::TRIANGLES;
        int32_t mVertices = 0;
        int32_t mInstances = 1;
        std::shared_ptr<const std::vector<uint32_t>> mIndices;
    };
    // What a tile draw cost the device.
    struct TileTime {
        std::chrono::nanoseconds mTime{};
        // mTime is the draw's own: timed by the device, or the processor time of a driver that draws on the
        // calling thread, with the vertex work a software driver does on that thread before its threads draw.
        // Otherwise it is the wall time until the draw ended, with whatever the draw waited for.
        bool mOwn = false;
        // How many tiles of a target the device draws at once: a software driver draws them on each of its
        // threads, while a tile of a test draw takes one of them.
        int32_t mThreads = 1;
    };
    // Issues one draw of a linked program over the tile, in the target's format so that a driver that builds
    // its code at the first draw builds it here; returns once the driver took the draw. False when this context
    // draws nothing (no programs of its own, or stages that need other input).
    virtual bool StartTileDraw(const ShaderBuild&, const Tile&) { return false; }
    // Waits until the started draw has ended on the device, then leaves the context as it was. A draw cannot
    // be cancelled: this waits as long as the draw takes.
    virtual TileTime FinishTileDraw() { return {}; }
};

} // namespace v
