/*
 * Keeps file writes off the calling thread: Hand stores a text and raises a counter under the
 * mutex, and Run takes that text on the writer's own thread, writes it with the mutex released and
 * then settles its count. Flush waits for that count and, like the destructor, cuts short the
 * pause between writes.
 */
#include "app/ZTSettingsWriter.h"

#include "v/core/files/v_Util.h"
#include "v/core/logging/v_Log.h"
#include "v/core/text/v_Text.h"

#include <Poco/Format.h>

#include <atomic>
#include <exception>
#include <optional>

namespace {

std::atomic<ZTSettingsWriter*> sForStop{nullptr};

} // namespace

// mThread is declared last, so the mutex, conditions and counters exist before Run uses them.
ZTSettingsWriter::ZTSettingsWriter(std::string path) : mPath(std::move(path)), mThread([this] { Run(); }) {}

ZTSettingsWriter::~ZTSettingsWriter()
{
    {
        const std::lock_guard<std::mutex> lock(mMutex);
        mStop = true;
    }
    mWake.notify_all();
    mThread.join();
}

void ZTSettingsWriter::Hand(std::string text)
{
    {
        const std::lock_guard<std::mutex> lock(mMutex);
        mText = std::move(text);
        ++mHanded;
    }
    mWake.notify_all();
}

bool ZTSettingsWriter::Flush(std::chrono::milliseconds bound)
{
    std::unique_lock<std::mutex> lock(mMutex);
    // Fixed at entry, so texts handed during the wait do not prolong it.
    const uint64_t target = mHanded;
    if (mSettled < target) {
        mHurry = true;
        mWake.notify_all();
        mDone.wait_for(lock, bound, [&] { return mSettled >= target; });
    }
    return mSettled >= target && mLastError.empty();
}

uint64_t ZTSettingsWriter::GetWritten() const
{
    const std::lock_guard<std::mutex> lock(mMutex);
    return mWritten;
}

std::string ZTSettingsWriter::GetLastError() const
{
    const std::lock_guard<std::mutex> lock(mMutex);
    return mLastError;
}

void ZTSettingsWriter::SetForStop(ZTSettingsWriter* writer)
{
    sForStop.store(writer);
}

ZTSettingsWriter* ZTSettingsWriter::GetForStop()
{
    return sForStop.load();
}

void ZTSettingsWriter::Run()
{
    using Clock = std::chrono::steady_clock;
    std::optional<Clock::time_point> lastWrite;
    bool failing = false;
    std::unique_lock<std::mutex> lock(mMutex);
    for (;;) {
        mWake.wait(lock, [this] { return mStop || mHanded != mSettled; });
        // Reached with nothing pending only on a stop; a pending text is written first.
        if (mHanded == mSettled)
            return;
        // After a write ending at 1000 ms, a text handed at 1050 waits until 1200, and one handed
        // at 1100 replaces it.
        if (lastWrite)
            mWake.wait_until(lock, *lastWrite + kGap, [this] { return mStop || mHurry; });
        // Cleared before the write, so a Flush during it still hurries the next one.
        mHurry = false;
        const uint64_t taking = mHanded;
        const std::string text = std::move(mText);
        lock.unlock();
        std::string error;
        try {
            // It may hold service keys.
            v::WriteFile(text, mPath, v::FileReaders::kUserOnly);
        } catch (const std::exception& e) {
            error = v::FailureReason(e);
        }
        lastWrite = Clock::now();
        // Said once while the writes fail: the next one that succeeds says so.
        if (!error.empty() && !failing)
            v::GetLogger("zt.SettingsWriter")
                .error(Poco::format("Cannot save the settings in '%s': %s", v::EscapeControlChars(mPath), error));
        else if (error.empty() && failing)
            v::GetLogger("zt.SettingsWriter").notice("The settings are saved again");
        failing = !error.empty();
        lock.lock();
        // Not mHanded: if text 4 arrives while 3 is written, 3 != 4 keeps the loop going.
        mSettled = taking;
        mLastError = error;
        if (!failing)
            ++mWritten;
        mDone.notify_all();
    }
}
