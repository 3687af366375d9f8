#pragma once

// The driver's own compile, link and first draw of a fragment text: the floor the edit benchmarks measure the
// program's compile against. Needs a current GL 3 context.
#include <GLFW/glfw3.h>

#include <string>

namespace zt::bench {

// The few driver entry points of the plain compile, looked up like any GL program would.
struct Driver {
    using CreateShader = unsigned (*)(unsigned);
    using ShaderSource = void (*)(unsigned, int, const char* const*, const int*);
    using CompileShader = void (*)(unsigned);
    using CreateProgram = unsigned (*)();
    using AttachShader = void (*)(unsigned, unsigned);
    using LinkProgram = void (*)(unsigned);
    using GetProgramiv = void (*)(unsigned, unsigned, int*);
    using DeleteShader = void (*)(unsigned);
    using DeleteProgram = void (*)(unsigned);
    using Finish = void (*)();
    using UseProgram = void (*)(unsigned);
    using GenVertexArrays = void (*)(int, unsigned*);
    using BindVertexArray = void (*)(unsigned);
    using DeleteVertexArrays = void (*)(int, const unsigned*);
    using DrawArrays = void (*)(unsigned, int, int);

    template <class F>
    static F Get(const char* name)
    {
        return reinterpret_cast<F>(glfwGetProcAddress(name));
    }

    CreateShader createShader = Get<CreateShader>("glCreateShader");
    ShaderSource shaderSource = Get<ShaderSource>("glShaderSource");
    CompileShader compileShader = Get<CompileShader>("glCompileShader");
    CreateProgram createProgram = Get<CreateProgram>("glCreateProgram");
    AttachShader attachShader = Get<AttachShader>("glAttachShader");
    LinkProgram linkProgram = Get<LinkProgram>("glLinkProgram");
    GetProgramiv getProgramiv = Get<GetProgramiv>("glGetProgramiv");
    DeleteShader deleteShader = Get<DeleteShader>("glDeleteShader");
    DeleteProgram deleteProgram = Get<DeleteProgram>("glDeleteProgram");
    Finish finish = Get<Finish>("glFinish");
    UseProgram useProgram = Get<UseProgram>("glUseProgram");
    GenVertexArrays genVertexArrays = Get<GenVertexArrays>("glGenVertexArrays");
    BindVertexArray bindVertexArray = Get<BindVertexArray>("glBindVertexArray");
    DeleteVertexArrays deleteVertexArrays = Get<DeleteVertexArrays>("glDeleteVertexArrays");
    DrawArrays drawArrays = Get<DrawArrays>("glDrawArrays");

    unsigned Shader(unsigned type, const std::string& text) const
    {
        const unsigned shader = createShader(type);
        const char* source = text.c_str();
        shaderSource(shader, 1, &source, nullptr);
        compileShader(shader);
        return shader;
    }

    // Compile and link with a minimal vertex shader, then one point drawn with it: the driver leaves
    // the machine code of a program to its first draw. True when it linked.
    bool CompileAndLink(const std::string& fragment) const
    {
        static const std::string kVertex = "#version 150\nin vec2 p;\nvoid main() { gl_Position = vec4(p, 0.0, 1.0); }\n";
        const unsigned vertex = Shader(0x8B31, kVertex);
        const unsigned pixel = Shader(0x8B30, fragment);
        const unsigned program = createProgram();
        attachShader(program, vertex);
        attachShader(program, pixel);
        linkProgram(program);
        int linked = 0;
        getProgramiv(program, 0x8B82, &linked);
        unsigned vertexArray = 0;
        genVertexArrays(1, &vertexArray);
        bindVertexArray(vertexArray);
        useProgram(program);
        drawArrays(0x0000, 0, 1);
        finish();
        useProgram(0);
        bindVertexArray(0);
        deleteVertexArrays(1, &vertexArray);
        deleteProgram(program);
        deleteShader(vertex);
        deleteShader(pixel);
        return linked != 0;
    }
};

} // namespace zt::bench
