#pragma once

#include "v/gpu/shaders/v_Shader.h"

#include <memory>
#include <string>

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
};

} // namespace v
