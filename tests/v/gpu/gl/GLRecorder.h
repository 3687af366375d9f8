#pragma once

// Recording stubs for chosen GL commands: each records its name and arguments, then calls the driver.
// They are installed through the loader's injected lookup, so the back end calls them as it would the
// driver's own entry points.
#include "v/gpu/gl/v_GL.h"

#include <GLFW/glfw3.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

namespace recorder {

namespace b = v::V_GL_NAMESPACE;

inline std::vector<std::string> sCalls;
// The GL context that was current for each call, in step with sCalls.
inline std::vector<GLFWwindow*> sContexts;
inline std::unordered_map<std::string, b::gl::sys::ProcAddress> sStubs;

template <class T>
void Append(std::ostringstream& out, T value)
{
    // Buffer offsets travel as pointers, so their value is part of the record.
    if constexpr (std::is_pointer_v<T>)
        out << "p" << reinterpret_cast<std::uintptr_t>(value);
    else if constexpr (std::is_floating_point_v<T>)
        out << value;
    else
        out << static_cast<long long>(value);
}

template <class... A>
void Record(const char* name, A... args)
{
    std::ostringstream out;
    out << name << "(";
    bool first = true;
    ((out << (first ? "" : ","), Append(out, args), first = false), ...);
    out << ")";
    sCalls.push_back(out.str());
    sContexts.push_back(glfwGetCurrentContext());
}

template <int I, class F>
struct Stub;

template <int I, class R, class... A>
struct Stub<I, R (*)(A...)> {
    static inline const char* sName = nullptr;
    static inline R (*sReal)(A...) = nullptr;
    static R Call(A... args)
    {
        Record(sName, args...);
        return sReal(args...);
    }
};

template <int I, class F>
void Install(const char* name)
{
    using S = Stub<I, F>;
    S::sName = name;
    S::sReal = reinterpret_cast<F>(glfwGetProcAddress(name));
    if (S::sReal)
        sStubs[name] = reinterpret_cast<b::gl::sys::ProcAddress>(&S::Call);
}

inline b::gl::sys::ProcAddress Lookup(const char* name)
{
    auto it = sStubs.find(name);
    return it != sStubs.end() ? it->second : glfwGetProcAddress(name);
}

#define V_RECORD(i, n) Install<i, decltype(b::n)>(#n)

// Loads the back end's entry points with the stubs in place of the listed commands.
inline void Start()
{
    sStubs.clear();
    V_RECORD(0, glEnable);
    V_RECORD(1, glDisable);
    V_RECORD(2, glBlendFuncSeparate);
    V_RECORD(3, glBlendEquationSeparate);
    V_RECORD(4, glUseProgram);
    V_RECORD(5, glBindBuffer);
    V_RECORD(6, glBindTexture);
    V_RECORD(7, glActiveTexture);
    V_RECORD(8, glUniform4fv);
    V_RECORD(9, glUniform1iv);
    V_RECORD(10, glEnableVertexAttribArray);
    V_RECORD(11, glDisableVertexAttribArray);
    V_RECORD(12, glScissor);
    V_RECORD(13, glViewport);
    V_RECORD(14, glColorMask);
    V_RECORD(15, glDepthMask);
    V_RECORD(16, glVertexAttribPointer);
    V_RECORD(17, glBufferData);
    V_RECORD(18, glDrawArrays);
    V_RECORD(19, glClear);
    V_RECORD(20, glDepthFunc);
    V_RECORD(21, glCullFace);
#if defined(V_GL_API_GL2)
    V_RECORD(22, glBindFramebufferEXT);
    V_RECORD(28, glDeleteFramebuffersEXT);
#else
    V_RECORD(22, glBindFramebuffer);
    V_RECORD(28, glDeleteFramebuffers);
#endif
    V_RECORD(29, glDrawElements);
    V_RECORD(31, glStencilOpSeparate);
    V_RECORD(32, glStencilFuncSeparate);
    V_RECORD(33, glPolygonOffset);
#if defined(V_GL_API_ES2) || defined(V_GL_API_ES3)
    V_RECORD(34, glDepthRangef);
#else
    V_RECORD(34, glDepthRange);
#endif
#if defined(V_GL_API_GL2)
    V_RECORD(30, glDrawElementsInstancedARB);
#elif defined(V_GL_API_ES2)
    V_RECORD(30, glDrawElementsInstancedEXT);
#else
    V_RECORD(30, glDrawElementsInstanced);
#endif
#if defined(V_GL_API_GL3) || defined(V_GL_API_ES3)
    V_RECORD(23, glDrawArraysInstanced);
    V_RECORD(24, glBindBufferBase);
    V_RECORD(25, glDispatchCompute);
    V_RECORD(26, glMemoryBarrier);
    V_RECORD(27, glBindImageTexture);
#endif
    V_RECORD(35, glCompileShader);
    V_RECORD(36, glLinkProgram);
    b::gl::sys::LoadFunctions(&Lookup);
    sCalls.clear();
    sContexts.clear();
}

// Back to the driver's own entry points.
inline void Stop()
{
    b::gl::sys::LoadFunctions();
    sStubs.clear();
}

inline bool Has(const std::string& prefix)
{
    for (const std::string& call : sCalls) {
        if (call.compare(0, prefix.size(), prefix) == 0)
            return true;
    }
    return false;
}

#undef V_RECORD

} // namespace recorder
