#pragma once

// The GL entry points of one back end. Compiled once per back end; v_GLBackend.h and v_GLCommands.inc
// come from the back end's own folder.
#include V_GL_BACKEND_HEADER
#include "v/gpu/gl/v_GLTypes.h"

#include <cstdint>
#include <vector>

namespace v::V_GL_NAMESPACE {

using namespace v::glc;

#define V_GL_COMMAND(n) extern PFN_##n n;
#define V_GL_ENTRY(n) extern PFN_##n n;
#define V_GL_EXTENSION_GROUP(n, entries) entries
#include V_GL_COMMANDS
#undef V_GL_COMMAND
#undef V_GL_ENTRY
#undef V_GL_EXTENSION_GROUP

namespace gl {

// Result of a load, and the flag of one listed extension: advertised, and how many entry points were null.
struct LoadStatus {
    bool mLoaded = false;
    int32_t mMissingCount = 0;

    bool operator==(const LoadStatus&) const = default;
};

namespace ext {
#define V_GL_EXTENSION(n) extern LoadStatus n;
#define V_GL_EXTENSION_GROUP(n, entries) extern LoadStatus n;
#include V_GL_COMMANDS
#undef V_GL_EXTENSION
#undef V_GL_EXTENSION_GROUP
} // namespace ext

namespace sys {

using ProcAddress = void (*)();
using ProcLookup = ProcAddress (*)(const char* name);
// Resolves the entry points of one extension; returns how many came back null.
using ExtensionLoader = int (*)();

struct ExtensionEntry {
    const char* mName;
    LoadStatus* mFlag;
    ExtensionLoader mLoader;
};

// Resolves every command and extension flag through glfwGetProcAddress for the current context.
LoadStatus LoadFunctions();
// The same through another lookup; tests hand in recording stubs.
LoadStatus LoadFunctions(ProcLookup lookup);
std::vector<ExtensionEntry> BuildExtensionTable();
#if defined(V_GL_API_ES2) || defined(V_GL_API_GL2)
// Records every space-separated name of the string that is in the table.
void ScanExtensionString(const char* extensions, const std::vector<ExtensionEntry>& table);
#endif

#if defined(V_GL_API_GL2) || defined(V_GL_API_GL3)
// The current context's version, queried once and cached.
int GetMajorVersion();
int GetMinorVersion();
#endif
#if defined(V_GL_API_GL2)
// Reads "major.minor[.release][ vendor]"; false, with both 0, when there is no dot.
bool ParseVersionString(const char* version, int& major, int& minor);
#endif

} // namespace sys
} // namespace gl
} // namespace v::V_GL_NAMESPACE
