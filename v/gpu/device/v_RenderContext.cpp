/*
 * Carries the part of a render context that needs no graphics API: fallbacks for back ends that
 * read textures at once, a shared pool of read-back buffers, draw timing and the render target
 * stack. A texture read is started for a number, taken once with that number, and its pixels are
 * then brought into their final layout by FinishTextureRead. Draw timing takes the wall time and
 * subtracts what the thread did itself and what side draws on other contexts may have held up. The
 * buffer pool and the side draw records are shared between threads, each under its own mutex.
 */
#include "v/gpu/device/v_RenderContext.h"

#include "v/gpu/device/v_RenderDevice.h"
#include "v/gpu/textures/v_Texture.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <limits>
#include <mutex>
#include <new>

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace v {

// One pointer per thread, so making a context current on one thread leaves the others' alone.
Poco::ThreadLocal<RenderContext*> RenderContext::sCurrent;

namespace {
// One pointer for the whole process, unlike sCurrent.
RenderSurface* sRenderingSurface = nullptr;
}

RenderSurface* RenderSurface::GetRendering()
{
    return sRenderingSurface;
}

void RenderSurface::SetRendering(RenderSurface* surface)
{
    sRenderingSurface = surface;
}

RenderContext::RenderContext(RenderDevice* device, const RenderContextSettings& settings)
    : mDevice(device)
    , mCapabilities(device->mCapabilities)
    , mSettings(settings)
{
}

RenderContext::~RenderContext()
{
    // The thread's current context never names a dead one.
    if (GetCurrent() == this)
        SetCurrent(nullptr);
}

Poco::Buffer<char>* RenderContext::ReadTexture(TextureResource*)
{
    return nullptr;
}

uint64_t RenderContext::NextReadNumber()
{
    static std::atomic<uint64_t> sNumber{0};
    // Incrementing first makes 1 the first number, which leaves 0 free as StartTextureRead's
    // answer for no read.
    return ++sNumber;
}

uint64_t RenderContext::StartTextureRead(TextureResource* texture)
{
    // ReadTexture gives up ownership of a raw pointer, so it is wrapped at once.
    std::unique_ptr<Poco::Buffer<char>> pixels(ReadTexture(texture));
    if (!pixels)
        return 0;
    const uint64_t read = NextReadNumber();
    mFinishedReads.emplace(read, std::move(pixels));
    return read;
}

size_t RenderContext::GetTextureReadSize(TextureResource*)
{
    return 0;
}

RenderContext::ReadState RenderContext::TakeTextureRead(uint64_t read, TextureReadBack& out, bool)
{
    const auto it = mFinishedReads.find(read);
    if (it == mFinishedReads.end())
        return ReadState::Failed;
    // The reset leaves mStride at 0, which tells FinishTextureRead to pass the data through
    // unconverted.
    out = TextureReadBack();
    out.mData = std::move(it->second);
    out.mBottomUp = false;
    mFinishedReads.erase(it);
    return ReadState::Done;
}

void RenderContext::CancelTextureRead(uint64_t read)
{
    mFinishedReads.erase(read);
}

bool RenderContext::CopyTexture(TextureResource*, TextureResource*)
{
    return false;
}

namespace {

// 96 MiB, the bound on what the pool keeps together.
constexpr size_t kKeptReadBytes = size_t{96} << 20;
std::mutex sReadBufferMutex;
// Ordered by age: buffers are added at the back and dropped from the front.
std::vector<std::unique_ptr<Poco::Buffer<char>>> sReadBuffers;

} // namespace

std::unique_ptr<Poco::Buffer<char>> TakeReadBuffer(size_t size)
{
    {
        std::lock_guard<std::mutex> lock(sReadBufferMutex);
        // Only an exact size matches, so a buffer's size() still tells how many bytes the picture
        // has.
        for (auto it = sReadBuffers.begin(); it != sReadBuffers.end(); ++it)
            if ((*it)->size() == size) {
                std::unique_ptr<Poco::Buffer<char>> buffer = std::move(*it);
                sReadBuffers.erase(it);
                return buffer;
            }
    }
    // Allocated after the lock is released, so a slow allocation holds up no other thread.
    return std::make_unique<Poco::Buffer<char>>(size);
}

void RecycleReadBuffer(std::unique_ptr<Poco::Buffer<char>> buffer)
{
    if (!buffer)
        return;
    std::lock_guard<std::mutex> lock(sReadBufferMutex);
    // The count starts with the incoming buffer. With 40 and 50 MiB held, another 30 make 120, so
    // the 40 goes and 80 remain.
    size_t kept = buffer->size();
    for (const auto& held : sReadBuffers)
        kept += held->size();
    // The newest is kept: the next read-back is most likely of its size.
    while (kept > kKeptReadBytes && !sReadBuffers.empty()) {
        kept -= sReadBuffers.front()->size();
        sReadBuffers.erase(sReadBuffers.begin());
    }
    // A buffer larger than the bound by itself has emptied the pool by now and is freed here
    // instead of kept.
    if (kept <= kKeptReadBytes)
        sReadBuffers.push_back(std::move(buffer));
}

bool PrepareReadBuffer(size_t size)
{
    // HasReadBuffer takes the pool's mutex itself, so it has to be called before this function
    // locks it: std::mutex is not recursive.
    if (size == 0 || HasReadBuffer(size))
        return true;
    std::unique_ptr<Poco::Buffer<char>> buffer;
    try {
        buffer = std::make_unique<Poco::Buffer<char>>(size);
    } catch (const std::bad_alloc&) {
        return false;
    }
    // Writing every byte makes the system map the pages now. It happens before the lock, so other
    // threads can use the pool meanwhile.
    std::memset(buffer->begin(), 0, size);
    std::lock_guard<std::mutex> lock(sReadBufferMutex);
    // Kept beyond the bound, which the older buffers make room for: it is taken at the next read.
    size_t kept = size;
    for (const auto& held : sReadBuffers)
        kept += held->size();
    while (kept > kKeptReadBytes && !sReadBuffers.empty()) {
        kept -= sReadBuffers.front()->size();
        sReadBuffers.erase(sReadBuffers.begin());
    }
    sReadBuffers.push_back(std::move(buffer));
    return true;
}

bool HasReadBuffer(size_t size)
{
    std::lock_guard<std::mutex> lock(sReadBufferMutex);
    return std::any_of(sReadBuffers.begin(), sReadBuffers.end(),
                       [size](const auto& held) { return held->size() == size; });
}

std::unique_ptr<Poco::Buffer<char>> FinishTextureRead(TextureReadBack& read)
{
    if (!read.mData)
        return nullptr;
    // The data is already final; ownership moves to the caller and read.mData is left empty.
    if (read.mStride == 0)
        return std::move(read.mData);
    const int64_t width = std::max(read.mWidth, 0);
    const int64_t height = std::max(read.mHeight, 0);
    const int64_t valueSize = read.mFloats ? 4 : 1;
    // Input and output rows differ in length: two pixels of four floats take 32 bytes, and as
    // three bytes each they give 6.
    const int64_t inRow = width * read.mStride * valueSize;
    const int64_t outRow = width * read.mCount;
    // mSource has four entries, which limits mCount, and the length check keeps every row read
    // below inside mData.
    if (read.mCount < 1 || read.mCount > 4 || read.mStride < read.mCount ||
        static_cast<int64_t>(read.mData->size()) < inRow * height)
        return nullptr;
    // Each component must come from within its own pixel, or the last pixel would read past the
    // data.
    for (int32_t c = 0; c < read.mCount; ++c)
        if (read.mSource[c] < 0 || read.mSource[c] >= read.mStride)
            return nullptr;
    auto result = std::make_unique<Poco::Buffer<char>>(static_cast<size_t>(outRow * height));
    for (int64_t y = 0; y < height; ++y) {
        // With three rows stored bottom up, output row 0 comes from input row 2.
        const char* in = read.mData->begin() + (read.mBottomUp ? height - 1 - y : y) * inRow;
        char* out = result->begin() + y * outRow;
        // Bytes already in the wanted order need no work per component, so the row is copied
        // whole.
        if (!read.mFloats && read.mStride == read.mCount &&
            std::equal(read.mSource, read.mSource + read.mCount, std::array<int32_t, 4>{0, 1, 2, 3}.begin())) {
            std::memcpy(out, in, static_cast<size_t>(outRow));
            continue;
        }
        for (int64_t x = 0; x < width; ++x, in += read.mStride * valueSize)
            for (int32_t c = 0; c < read.mCount; ++c) {
                if (!read.mFloats) {
                    *out++ = in[read.mSource[c]];
                    continue;
                }
                // As GL turns a float into a normalised byte.
                float value = 0.0f;
                // Copied because char storage promises no alignment for a float. Below, 0.5 gives
                // 127.5 and rounds to 128, values above 1 give 255, and negative values and NaN
                // fail the comparison and give 0.
                std::memcpy(&value, in + read.mSource[c] * 4, sizeof(float));
                *out++ = static_cast<char>(value > 0.0f ? std::lround(std::min(value, 1.0f) * 255.0f) : 0);
            }
    }
    return result;
}

bool RenderContext::PrepareTexture(TextureResource*)
{
    return true;
}

bool RenderContext::MakeCurrent()
{
    return false;
}

void RenderContext::FinishFrame()
{
}

void RenderContext::Dispatch(ComputeState*)
{
}

void RenderContext::StartDrawTimer(bool threadWork)
{
    // Must be set before NotCounted is called, which reads it to choose what the start value
    // holds.
    mDrawTimerThreadWork = threadWork;
    mDrawTimerStart = std::chrono::steady_clock::now();
    mDrawTimerBusyStart = NotCounted(CallingThreadTimes());
    // The same start as a plain count, comparable with the begin and end times of side draws,
    // which use the same clock.
    mDrawTimerSince =
        std::chrono::duration_cast<std::chrono::nanoseconds>(mDrawTimerStart.time_since_epoch()).count();
}

uint64_t RenderContext::StopDrawTimer()
{
    // There is no device to wait for here, so the thread's time is taken up to this moment and
    // loadWait stays zero.
    return DrawTimeWithoutThreadWork(NotCounted(CallingThreadTimes()));
}

namespace {

// The last side draws: when each began and ended (nanoseconds of the steady clock; 0 while it draws), its own
// drawing time plus what its thread waited for a processor meanwhile, and its thread. A frame's draws waited
// behind one for at most the part of that time that fell in the frame; of one still drawing, at most what its
// thread has run or waited to run since it began, which is the draw where the driver draws on that thread,
// and nothing while it sleeps behind the frame.
struct SideDraw {
    uint64_t mTicket = 0;
    int64_t mBegun = 0;
    int64_t mEnded = 0;
    int64_t mHeld = 0;
    pid_t mThread = 0;
    int64_t mBusyBefore = 0;
    int64_t mWaitedBefore = 0;
};
// Guards both the records and the ticket counter.
std::mutex sSideMutex;
// A ring indexed by ticket modulo 32: ticket 33 takes the place of ticket 1.
std::array<SideDraw, 32> sSideDraws;
// Incremented before use, so ticket 0 marks a place that was never filled.
uint64_t sSideTickets = 0;

int64_t SteadyNow()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Linux's scheduler statistics of a thread: how long it ran and waited to run. Read into room of its own:
// nothing is allocated in the frame loop.
bool ReadSchedStat(const char* path, std::chrono::nanoseconds& ran, std::chrono::nanoseconds& waited)
{
    char text[128];
    const int file = ::open(path, O_RDONLY | O_CLOEXEC);
    if (file < 0)
        return false;
    const ssize_t size = ::read(file, text, sizeof(text) - 1);
    ::close(file);
    unsigned long long ranNs = 0;
    unsigned long long waitedNs = 0;
    if (size <= 0)
        return false;
    // The read left one byte free for this terminator, which sscanf needs.
    text[size] = '\0';
    if (std::sscanf(text, "%llu %llu", &ranNs, &waitedNs) != 2)
        return false;
    ran = std::chrono::nanoseconds(ranNs);
    waited = std::chrono::nanoseconds(waitedNs);
    return true;
}

} // namespace

RenderContext::ThreadTimes RenderContext::CallingThreadTimes()
{
    ThreadTimes times;
    // The path names whichever thread opens it, so this must run on the thread being measured.
    if (ReadSchedStat("/proc/thread-self/schedstat", times.mRan, times.mWaited))
        return times;
    timespec time{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &time);
    return {std::chrono::seconds(time.tv_sec) + std::chrono::nanoseconds(time.tv_nsec), std::chrono::nanoseconds(0)};
}

uint64_t RenderContext::BeginSideDraw()
{
    SideDraw draw;
    draw.mBegun = SteadyNow();
    // The kernel's thread id, because /proc/self/task lists threads by it; a pthread handle would
    // not do.
    draw.mThread = static_cast<pid_t>(::syscall(SYS_gettid));
    // Sampled before locking, so a wait for the mutex is not part of the starting values.
    const ThreadTimes times = CallingThreadTimes();
    draw.mBusyBefore = times.Busy().count();
    draw.mWaitedBefore = times.mWaited.count();
    const std::lock_guard<std::mutex> lock(sSideMutex);
    draw.mTicket = ++sSideTickets;
    sSideDraws[draw.mTicket % sSideDraws.size()] = draw;
    return draw.mTicket;
}

void RenderContext::EndSideDraw(uint64_t ticket, std::chrono::nanoseconds own)
{
    // A frame held up behind the draw also waited while the draw's thread waited for a processor.
    const int64_t waited = CallingThreadTimes().mWaited.count();
    const std::lock_guard<std::mutex> lock(sSideMutex);
    SideDraw& draw = sSideDraws[ticket % sSideDraws.size()];
    // A draw that outlasted as many later ones has no place left.
    if (draw.mTicket != ticket)
        return;
    draw.mEnded = SteadyNow();
    // With 5 ms of its own and a wait that grew from 2 to 3 ms, the draw held 6 ms. The floor
    // covers a wait that reads as 0 because the statistics could not be read this time.
    draw.mHeld = own.count() + std::max<int64_t>(waited - draw.mWaitedBefore, 0);
}

std::chrono::nanoseconds RenderContext::SideDrawTimeSince(int64_t since)
{
    const std::lock_guard<std::mutex> lock(sSideMutex);
    const int64_t now = SteadyNow();
    int64_t held = 0;
    for (const SideDraw& draw : sSideDraws) {
        if (draw.mTicket == 0)
            continue;
        // Still drawing: the time is bounded by what the thread has run or waited since it began.
        // If its statistics cannot be read, it adds nothing.
        if (draw.mEnded == 0) {
            char path[64];
            std::snprintf(path, sizeof(path), "/proc/self/task/%d/schedstat", static_cast<int>(draw.mThread));
            std::chrono::nanoseconds ran{};
            std::chrono::nanoseconds waited{};
            if (ReadSchedStat(path, ran, waited))
                held += std::min(now - std::max(draw.mBegun, since), (ran + waited).count() - draw.mBusyBefore);
        } else if (draw.mEnded > since) {
            // A draw from 10 to 30 that held 15 counts min(30 - 20, 15) = 10 for a frame that
            // began at 20.
            held += std::min(draw.mEnded - std::max(draw.mBegun, since), draw.mHeld);
        }
    }
    return std::chrono::nanoseconds(std::max<int64_t>(held, 0));
}

uint64_t RenderContext::DrawTimeWithoutThreadWork(std::chrono::nanoseconds busyUntilWait,
                                                  std::chrono::nanoseconds loadWait) const
{
    const auto wall = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() -
                                                                           mDrawTimerStart);
    // Of 20 ms wall time, 4 ms busy, 1 ms load wait and 5 ms of side draws leave 10 ms.
    // busyUntilWait must come from NotCounted, as the start value did, or the difference mixes two
    // measures.
    const auto time = wall - (busyUntilWait - mDrawTimerBusyStart) - loadWait - SideDrawTimeSince(mDrawTimerSince);
    // The parts come from different clocks and may sum to more than the wall time; without the
    // floor the unsigned result would be huge.
    return static_cast<uint64_t>(std::max<int64_t>(time.count(), 0));
}

bool RenderContext::BeginFrame()
{
    mStopwatch.restart();
    mVertexCount = 0;
    mDrawCount = 0;
    // The base MakeCurrent returns false, so drawing is refused unless a back end overrides it.
    return MakeCurrent();
}

void RenderContext::EndFrame()
{
    // Finishing comes first so that its cost is part of the frame time.
    FinishFrame();
    // Poco's stopwatch counts microseconds; 16667 becomes 16.667 ms.
    mFrameTime = static_cast<double>(mStopwatch.elapsed()) / 1000.0;
}

void RenderContext::PushRenderTarget(RenderTarget* target)
{
    // Null, the window, is not stacked; an empty stack stands for it. Pushing A and then B stacks
    // only A, so the pops give A and then null.
    if (mRenderTarget)
        mRenderTargetStack.push_back(mRenderTarget);
    mRenderTarget = target;
}

void RenderContext::PopRenderTarget()
{
    if (mRenderTargetStack.empty()) {
        mRenderTarget = nullptr;
        return;
    }
    mRenderTarget = mRenderTargetStack.back();
    mRenderTargetStack.pop_back();
}

RenderContext* RenderContext::GetCurrent()
{
    return *sCurrent;
}

void RenderContext::SetCurrent(RenderContext* context)
{
    *sCurrent = context;
}

RenderTarget::~RenderTarget()
{
    if (RenderDevice* device = RenderDevice::GetDefaultRenderDevice(false))
        device->ReleaseRenderTarget(this);
}

void RenderTarget::SetColorTexture(int index, Texture2D* texture, bool draw)
{
    // index must be from 0 to 15; neither store checks it.
    mColorTextures[index] = texture;
    mDraw[static_cast<size_t>(index)] = draw;
}

void RenderTarget::SetDrawAll(bool draw)
{
    if (draw)
        mDraw.set();
    else
        mDraw.reset();
}

bool RenderTarget::HasColorTexture() const
{
    return std::any_of(std::begin(mColorTextures), std::end(mColorTextures), [](Texture2D* t) { return t; });
}

void RenderTarget::GetSize(int32_t& width, int32_t& height) const
{
    // Starting at the maximum lets the first attachment set the size. Attachments of 1024 x 512
    // and 800 x 600 give 800 x 512.
    width = std::numeric_limits<int32_t>::max();
    height = std::numeric_limits<int32_t>::max();
    bool found = false;
    for (Texture2D* texture : mColorTextures) {
        if (!texture)
            continue;
        width = std::min(width, texture->GetWidth());
        height = std::min(height, texture->GetHeight());
        found = true;
    }
    if (mDepthTexture) {
        width = std::min(width, mDepthTexture->GetWidth());
        height = std::min(height, mDepthTexture->GetHeight());
    } else if (!found) {
        // Without any attachment the starting maximum would otherwise be returned as the size.
        width = 0;
        height = 0;
    }
}

} // namespace v
