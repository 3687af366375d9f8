/*
 * Measures drawing time with one reusable GL query, and separately how long the software
 * rasterizer's threads waited for a processor. The preprocessor picks one of two sets of small
 * query helpers, for ES or desktop GL, and PdrDrawTimer uses either through the same names. A
 * measurement runs Begin, End, then Read; for the threads it runs Mark, then LeastWaitSinceMark.
 */
#include "v/gpu/gl/v_DrawTimer_GL.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace v::V_GL_NAMESPACE {

namespace {

#if defined(V_GL_API_ES2) || defined(V_GL_API_ES3)
// OpenGL ES times draws through GL_EXT_disjoint_timer_query, which the back end's entry-point list leaves
// out: its few entry points are looked up here.
constexpr GLenum kGPUDisjoint = 0x8FBB;

struct TimerQueries {
    PFN_glGenQueries mGen = nullptr;
    PFN_glDeleteQueries mDelete = nullptr;
    PFN_glBeginQuery mBegin = nullptr;
    PFN_glEndQuery mEnd = nullptr;
    PFN_glGetQueryObjectuiv mGetAvailable = nullptr;
    PFN_glGetQueryObjectui64v mGetTime = nullptr;

    // One missing entry point makes the whole set unusable, so the timer then makes no query and
    // the wrappers below are not called through null.
    bool Complete() const { return mGen && mDelete && mBegin && mEnd && mGetAvailable && mGetTime; }
};

template <class F>
F LookUp(const char* name)
{
    return reinterpret_cast<F>(glfwGetProcAddress(name));
}

// The lookup happens once, on the first call, and the result is kept for the whole process. GLFW
// needs a current context for it.
const TimerQueries& Queries()
{
    static const TimerQueries queries = [] {
        TimerQueries q;
        q.mGen = LookUp<PFN_glGenQueries>("glGenQueriesEXT");
        q.mDelete = LookUp<PFN_glDeleteQueries>("glDeleteQueriesEXT");
        q.mBegin = LookUp<PFN_glBeginQuery>("glBeginQueryEXT");
        q.mEnd = LookUp<PFN_glEndQuery>("glEndQueryEXT");
        q.mGetAvailable = LookUp<PFN_glGetQueryObjectuiv>("glGetQueryObjectuivEXT");
        q.mGetTime = LookUp<PFN_glGetQueryObjectui64v>("glGetQueryObjectui64vEXT");
        return q;
    }();
    return queries;
}

// Matches whole names only: looking for GL_EXT_texture skips GL_EXT_texture_storage, because the
// match is followed by an underscore and not by a space or the end. The search then goes on behind
// the rejected match.
bool Advertised(const char* name)
{
    const auto* list = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    if (!list)
        return false;
    const size_t length = std::strlen(name);
    for (const char* at = std::strstr(list, name); at; at = std::strstr(at + length, name))
        if ((at == list || at[-1] == ' ') && (at[length] == ' ' || at[length] == '\0'))
            return true;
    return false;
}

bool HasTimerQuery()
{
    return Advertised("GL_EXT_disjoint_timer_query") && Queries().Complete();
}

void GenQuery(GLuint* query) { Queries().mGen(1, query); }
void DeleteQuery(GLuint* query) { Queries().mDelete(1, query); }
void BeginQuery(GLuint query) { Queries().mBegin(GL_TIME_ELAPSED, query); }
void EndQuery() { Queries().mEnd(GL_TIME_ELAPSED); }
void GetAvailable(GLuint query, GLuint* available) { Queries().mGetAvailable(query, GL_QUERY_RESULT_AVAILABLE, available); }
void GetTime(GLuint query, GLuint64* time) { Queries().mGetTime(query, GL_QUERY_RESULT, time); }

// Reading the flag clears it.
bool Disjoint()
{
    GLint disjoint = 0;
    glGetIntegerv(kGPUDisjoint, &disjoint);
    return disjoint != 0;
}
#else
bool HasTimerQuery()
{
#if defined(V_GL_API_GL2)
    // Both tests are needed, as the loader marks an extension loaded even when some of its entry
    // points were not found.
    return gl::ext::GL_EXT_timer_query.mLoaded && glGetQueryObjectui64vEXT;
#else
    return gl::ext::GL_ARB_timer_query.mLoaded && glGetQueryObjectui64v;
#endif
}

void GenQuery(GLuint* query) { glGenQueries(1, query); }
void DeleteQuery(GLuint* query) { glDeleteQueries(1, query); }
void BeginQuery(GLuint query) { glBeginQuery(GL_TIME_ELAPSED, query); }
void EndQuery() { glEndQuery(GL_TIME_ELAPSED); }
void GetAvailable(GLuint query, GLuint* available) { glGetQueryObjectuiv(query, GL_QUERY_RESULT_AVAILABLE, available); }
void GetTime(GLuint query, GLuint64* time)
{
#if defined(V_GL_API_GL2)
    glGetQueryObjectui64vEXT(query, GL_QUERY_RESULT, time);
#else
    glGetQueryObjectui64v(query, GL_QUERY_RESULT, time);
#endif
}

// Desktop timer queries have no such flag, so no reading is dropped on its account.
bool Disjoint() { return false; }
#endif

} // namespace

PdrDrawTimer::PdrDrawTimer()
{
    // Without a timer query mQuery stays 0, the value the other methods test before touching GL.
    if (HasTimerQuery())
        GenQuery(&mQuery);
    const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    mWholeTargets = !renderer || !std::strstr(renderer, "llvmpipe");
}

PdrDrawTimer::~PdrDrawTimer()
{
    if (mQuery)
        DeleteQuery(&mQuery);
}

void PdrDrawTimer::Begin()
{
    if (!mQuery)
        return;
    // Called only to clear the flag, so that a disturbance before this span does not spoil its
    // reading.
    Disjoint();
    BeginQuery(mQuery);
    mEnded = false;
}

void PdrDrawTimer::End()
{
    if (!mQuery)
        return;
    EndQuery();
    mEnded = true;
}

std::optional<std::chrono::nanoseconds> PdrDrawTimer::Read(bool wait)
{
    if (!mQuery || !mEnded)
        return std::nullopt;
    // A result that is not ready leaves mEnded set, so the caller can poll again later.
    if (!wait) {
        GLuint available = 0;
        GetAvailable(mQuery, &available);
        if (!available)
            return std::nullopt;
    }
    GLuint64 time = 0;
    // Asking for the result blocks until the device has it, which is how wait takes effect.
    GetTime(mQuery, &time);
    // Each span is read once: a further Read gives nothing until the next Begin and End, even if
    // this one is discarded below.
    mEnded = false;
    if (Disjoint())
        return std::nullopt;
    return std::chrono::nanoseconds(static_cast<std::chrono::nanoseconds::rep>(time));
}

// Linux lists each thread of the process as a folder here. Only threads that exist now are found,
// so the driver must have started its own before this runs.
PdrRasterizerThreads::PdrRasterizerThreads()
{
    DIR* tasks = ::opendir("/proc/self/task");
    if (!tasks)
        return;
    while (const dirent* entry = ::readdir(tasks)) {
        if (entry->d_name[0] == '.')
            continue;
        const std::string folder = std::string("/proc/self/task/") + entry->d_name;
        char name[32] = {};
        // A thread can end between the listing and this open; it is then simply left out.
        const int comm = ::open((folder + "/comm").c_str(), O_RDONLY | O_CLOEXEC);
        if (comm < 0)
            continue;
        // Reading at most 31 bytes into the zeroed 32 keeps a terminator at the end.
        const ssize_t size = ::read(comm, name, sizeof(name) - 1);
        ::close(comm);
        // Mesa names them after the driver and their number.
        if (size <= 0 || std::strncmp(name, "llvmpipe-", 9) != 0)
            continue;
        Thread thread;
        // The file stays open until destruction, so later readings need no path lookup.
        thread.mFile = ::open((folder + "/schedstat").c_str(), O_RDONLY | O_CLOEXEC);
        if (thread.mFile >= 0)
            mThreads.push_back(thread);
    }
    ::closedir(tasks);
}

PdrRasterizerThreads::~PdrRasterizerThreads()
{
    for (const Thread& thread : mThreads)
        ::close(thread.mFile);
}

bool PdrRasterizerThreads::Read(const Thread& thread, int64_t& ran, int64_t& waited)
{
    char text[128];
    // Reading at offset 0 each time fetches fresh counters without having to rewind the file.
    const ssize_t size = ::pread(thread.mFile, text, sizeof(text) - 1, 0);
    if (size <= 0)
        return false;
    text[size] = '\0';
    long long r = 0;
    long long w = 0;
    // The first two numbers are the nanoseconds spent running and spent waiting to run. The
    // outputs are written only when both parse.
    if (std::sscanf(text, "%lld %lld", &r, &w) != 2)
        return false;
    ran = r;
    waited = w;
    return true;
}

void PdrRasterizerThreads::Mark()
{
    // A running time of -1 marks a thread that could not be read, and LeastWaitSinceMark skips it.
    for (Thread& thread : mThreads)
        if (!Read(thread, thread.mRan, thread.mWaited))
            thread.mRan = thread.mWaited = -1;
}

std::chrono::nanoseconds PdrRasterizerThreads::LeastWaitSinceMark()
{
    int64_t least = std::numeric_limits<int64_t>::max();
    for (const Thread& thread : mThreads) {
        int64_t ran = 0;
        int64_t waited = 0;
        // A thread that did not draw meanwhile (one of another device, or one without a part of this work)
        // tells nothing.
        if (thread.mRan < 0 || !Read(thread, ran, waited) || ran <= thread.mRan)
            continue;
        // If two threads drew and waited 300 and 120 nanoseconds since Mark, the result is 120.
        least = std::min(least, waited - thread.mWaited);
    }
    // A value still at the maximum means no thread qualified, which is reported as no wait.
    return std::chrono::nanoseconds(least == std::numeric_limits<int64_t>::max() ? 0 : std::max<int64_t>(least, 0));
}

} // namespace v::V_GL_NAMESPACE
