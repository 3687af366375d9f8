/*
 * Holds one back end's GL function pointers and extension flags, and fills them for the current
 * context. The list in V_GL_COMMANDS is included again and again under different macros, so
 * pointers, flags, group loaders and the name table all come from the same entries. A load clears
 * the flags, scans the advertised extensions, running the loader of each group it finds, and then
 * resolves the plain commands. All of this is shared state without locking, so loads must not
 * overlap.
 */
#include "v/gpu/gl/v_GL.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace v::V_GL_NAMESPACE {

// Commands and group entries alike become null pointers at this level, outside the gl namespace,
// so callers use the usual GL names.
#define V_GL_COMMAND(n) PFN_##n n = nullptr;
#define V_GL_ENTRY(n) PFN_##n n = nullptr;
#define V_GL_EXTENSION_GROUP(n, entries) entries
#include V_GL_COMMANDS
#undef V_GL_COMMAND
#undef V_GL_ENTRY
#undef V_GL_EXTENSION_GROUP

namespace gl {

namespace ext {
#define V_GL_EXTENSION(n) LoadStatus n;
#define V_GL_EXTENSION_GROUP(n, entries) LoadStatus n;
#include V_GL_COMMANDS
#undef V_GL_EXTENSION
#undef V_GL_EXTENSION_GROUP
} // namespace ext

namespace sys {

namespace {

// The lookup of the load in progress; the extension groups take no arguments.
ProcLookup sLookup = nullptr;

// The pointer is overwritten even when the lookup fails, so nothing from an earlier load stays
// behind.
template <class F>
bool Resolve(const char* name, F& pointer)
{
    pointer = reinterpret_cast<F>(sLookup(name));
    return pointer != nullptr;
}

// Each group turns into a function that resolves its entries and returns how many were not found:
// three entries with one missing give 1.
#define V_GL_ENTRY(n) missing += Resolve(#n, n) ? 0 : 1;
#define V_GL_EXTENSION_GROUP(n, entries) \
    int Load_##n()                       \
    {                                    \
        int missing = 0;                 \
        entries return missing;          \
    }
#include V_GL_COMMANDS
#undef V_GL_ENTRY
#undef V_GL_EXTENSION_GROUP

// Needed before each scan, because the scan only touches flags of extensions the context has;
// others would keep their state from an earlier load.
void ResetFlags()
{
#define V_GL_EXTENSION(n) ext::n = LoadStatus();
#define V_GL_EXTENSION_GROUP(n, entries) ext::n = LoadStatus();
#include V_GL_COMMANDS
#undef V_GL_EXTENSION
#undef V_GL_EXTENSION_GROUP
}

// A missing command does not stop the pass; the caller gets the count.
int ResolveCommands()
{
    int missing = 0;
#define V_GL_COMMAND(n) missing += Resolve(#n, n) ? 0 : 1;
#include V_GL_COMMANDS
#undef V_GL_COMMAND
    return missing;
}

// Names that are not in the table are ignored. Extensions without entry points have no loader and
// record 0 missing.
void RecordExtension(const char* name, const std::vector<ExtensionEntry>& table)
{
    for (const ExtensionEntry& entry : table) {
        if (std::strcmp(entry.mName, name) != 0)
            continue;
        *entry.mFlag = LoadStatus{true, entry.mLoader ? entry.mLoader() : 0};
        return;
    }
}

// Advertised extension names, read from the current context.
bool ScanExtensions(const std::vector<ExtensionEntry>& table)
{
#if defined(V_GL_API_ES2) || defined(V_GL_API_GL2)
    // The scan runs before the commands are resolved, so it has to fetch the function it needs
    // itself. Failure here ends the load with a default status.
    if (!Resolve("glGetString", glGetString))
        return false;
    ScanExtensionString(reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS)), table);
#else
    // Core profiles no longer offer the single extension string, so the names are read one by one
    // by index.
    if (!Resolve("glGetIntegerv", glGetIntegerv) || !Resolve("glGetStringi", glGetStringi))
        return false;
    GLint count = 0;
    glGetIntegerv(GL_NUM_EXTENSIONS, &count);
    for (GLint i = 0; i < count; ++i) {
        // A conforming driver never returns null here; skipping the index is the safe reading.
        if (const GLubyte* name = glGetStringi(GL_EXTENSIONS, static_cast<GLuint>(i)))
            RecordExtension(reinterpret_cast<const char*>(name), table);
    }
#endif
    return true;
}

ProcAddress GlfwLookup(const char* name)
{
    return glfwGetProcAddress(name);
}

} // namespace

// The entries point at the flags in ext, which live as long as the program, so the table itself
// can be temporary.
std::vector<ExtensionEntry> BuildExtensionTable()
{
    std::vector<ExtensionEntry> table;
#define V_GL_EXTENSION(n) table.push_back({#n, &ext::n, nullptr});
#define V_GL_EXTENSION_GROUP(n, entries) table.push_back({#n, &ext::n, &Load_##n});
#include V_GL_COMMANDS
#undef V_GL_EXTENSION
#undef V_GL_EXTENSION_GROUP
    return table;
}

#if defined(V_GL_API_ES2) || defined(V_GL_API_GL2)
// Splits the list at spaces and records each name; "GL_A GL_B " gives two names, and the trailing
// space ends the loop.
void ScanExtensionString(const char* extensions, const std::vector<ExtensionEntry>& table)
{
    // A missing string reads as an empty one.
    if (!extensions || !*extensions)
        return;
    const char* position = extensions;
    for (;;) {
        const char* space = std::strchr(position, ' ');
        const size_t length = space ? static_cast<size_t>(space - position) : std::strlen(position);
        // The buffer holds 255 characters and a terminator; a longer name ends the scan, leaving
        // the names after it unrecorded.
        if (length > 255)
            return;
        char name[256];
        std::memcpy(name, position, length);
        name[length] = '\0';
        RecordExtension(name, table);
        if (!space || space[1] == '\0')
            return;
        position = space + 1;
    }
}
#endif

LoadStatus LoadFunctions()
{
    return LoadFunctions(&GlfwLookup);
}

LoadStatus LoadFunctions(ProcLookup lookup)
{
    ResetFlags();
    const std::vector<ExtensionEntry> table = BuildExtensionTable();
    // Must be set before the scan, since the group loaders it runs read the lookup from here.
    sLookup = lookup;
    LoadStatus status;
    // Unresolved commands do not make the load fail; their number is passed on in the status.
    if (ScanExtensions(table))
        status = LoadStatus{true, ResolveCommands()};
    sLookup = nullptr;
    return status;
}

#if defined(V_GL_API_GL2)
// For "2.1.0 Mesa" the major part is "2" and the minor part "1.0", which atoi reads as 1. A null
// string or one without a dot returns false with both numbers 0.
bool ParseVersionString(const char* version, int& major, int& minor)
{
    major = 0;
    minor = 0;
    const char* dot = version ? std::strchr(version, '.') : nullptr;
    if (!dot)
        return false;
    // Each part goes through a bounded work buffer; longer parts are cut, never overrun.
    char buffer[10];
    size_t length = std::min<size_t>(static_cast<size_t>(dot - version), sizeof(buffer) - 1);
    std::memcpy(buffer, version, length);
    buffer[length] = '\0';
    major = std::atoi(buffer);
    const char* minorText = dot + 1;
    const char* space = std::strchr(minorText, ' ');
    length = space ? static_cast<size_t>(space - minorText) : std::strlen(minorText);
    length = std::min(length, sizeof(buffer) - 1);
    std::memcpy(buffer, minorText, length);
    buffer[length] = '\0';
    minor = std::atoi(buffer);
    return true;
}
#endif

#if defined(V_GL_API_GL2) || defined(V_GL_API_GL3)
namespace {

// A major version of 0 means not asked yet; once known, the numbers are kept for later calls.
int sMajorVersion = 0;
int sMinorVersion = 0;

void QueryVersion()
{
#if defined(V_GL_API_GL3)
    glGetIntegerv(GL_MAJOR_VERSION, &sMajorVersion);
    glGetIntegerv(GL_MINOR_VERSION, &sMinorVersion);
#else
    ParseVersionString(reinterpret_cast<const char*>(glGetString(GL_VERSION)), sMajorVersion, sMinorVersion);
#endif
}

} // namespace

int GetMajorVersion()
{
    if (sMajorVersion == 0)
        QueryVersion();
    return sMajorVersion;
}

int GetMinorVersion()
{
    // The major number is tested here too, because 0 is a valid minor version, as in 4.0.
    if (sMajorVersion == 0)
        QueryVersion();
    return sMinorVersion;
}
#endif

} // namespace sys
} // namespace gl
} // namespace v::V_GL_NAMESPACE
