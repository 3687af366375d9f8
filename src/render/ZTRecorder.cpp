#include "render/ZTRecorder.h"

#include "app/ZTApplicationServices.h"
#include "v/app/platform/v_Platform.h"
#include "v/core/logging/v_Log.h"
#include "v/gpu/device/v_RenderContext.h"
#include "v/gpu/device/v_RenderDevice.h"
#include "v/gpu/textures/v_Texture.h"
#include "v/core/files/v_Util.h"
#include "v/assets/resources/v_Resources.h"

#include <Poco/DateTimeFormatter.h>
#include <Poco/Exception.h>
#include <Poco/File.h>
#include <Poco/Format.h>
#include <Poco/LocalDateTime.h>
#include <Poco/Path.h>

#include <stb/stb_image_write.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The hidden files pictures are written under: "." and the picture's name, perhaps a random part, ".part".
const std::string kHiddenPrefix = ".Zentrope ";
const std::string kHiddenSuffix = ".part";

// Held while a hidden file is made and locked, and while left ones are looked for: no writer of this
// program has its file taken for a left one between the two steps.
std::mutex& HiddenFileMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::string RandomName()
{
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    thread_local std::mt19937_64 engine{std::random_device{}()};
    std::uniform_int_distribution<size_t> pick(0, sizeof(kLetters) - 2);
    std::string name(12, ' ');
    for (char& letter : name)
        letter = kLetters[pick(engine)];
    return name;
}

// The process's file-creation mask, read without setting it: umask() would change it for every thread a moment.
mode_t FileCreationMask()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("Umask:", 0) == 0)
            try {
                return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8)) & 0777;
            } catch (const std::exception&) {
                break;
            }
    return 022;
}

} // namespace

ZTRecorderIMG::ZTRecorderIMG() : mLogger(v::GetLogger("zt.recorder.IMG"))
{
    mFileWrittenEvent.SetEventQueue(ZTApplicationServices::Get().GetDeferredEventQueue());
    mFailedEvent.SetEventQueue(ZTApplicationServices::Get().GetDeferredEventQueue());
}

ZTRecorderIMG::~ZTRecorderIMG()
{
    Finish();
    mSnapshot.reset();
    if (!mSnapshotId.empty())
        v::Resources::GetInstance().RemoveResource(mSnapshotId);
}

std::optional<int32_t> ZTRecorderIMG::ReadIntProperty(const v::PropertyMap& properties, const std::string& key)
{
    const auto it = properties.find(key);
    if (it == properties.end())
        return 0;
    const Poco::Dynamic::Var& value = it->second;
    try {
        if (value.isEmpty())
            return std::nullopt;
        if (value.isNumeric() && !value.isInteger()) {
            // The conversion of a float to an int is not range-checked for NaN, so do it here.
            const double number = value.convert<double>();
            if (!std::isfinite(number) || number < std::numeric_limits<int32_t>::min() ||
                number > std::numeric_limits<int32_t>::max())
                return std::nullopt;
            return static_cast<int32_t>(number);
        }
        return value.convert<int32_t>();
    } catch (const Poco::Exception&) {
        return std::nullopt;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Frames are written at the size they are captured with, so the start size is not kept.
void ZTRecorderIMG::Start(int32_t, int32_t)
{
    {
        std::lock_guard<std::mutex> lock(mMutex);
        if (mRunning)
            return;
    }
    mLogger.debug("Starting...");

    // Called from the render step: a bad value must refuse the recording, not throw through it.
    const std::optional<int32_t> limit = ReadIntProperty(mProperties, "max");
    const std::optional<int32_t> format = ReadIntProperty(mProperties, "fmt");
    if (!limit || !format) {
        mLogger.error("Cannot start recording: \"fmt\" and \"max\" must be integers");
        return;
    }
    auto session = std::make_shared<Session>();
    // Without a documents folder the program keeps its documents in its working folder, which is no
    // place for pictures: the writer finds the user's pictures folder then. Read here, since the writer
    // thread must not read the application's properties.
    v::App* app = v::App::GetInstance();
    session->mDocumentFolder = app ? app->GetDocPath() : std::string();
    if (app && session->mDocumentFolder == app->GetResPath())
        session->mDocumentFolder.clear();
    session->mFormat = *format;

    mFrameLimit = *limit;
    mFrameCount = 0;
    mReadFailed = false;
    // The first frame is due at once, however soon after an earlier recording.
    mLastCaptureTime = -std::numeric_limits<double>::infinity();
    mSession = std::move(session);
    std::unique_lock<std::mutex> lock(mMutex);
    mDroppedFrames = 0;
    mUnpreparedSize = 0;
    mAbandoned = false;
    mRunning = true;
    // A writer still writing the last recording takes this one's frames too; one that has ended is joined,
    // at once, before a new one starts.
    if (mWriterActive)
        return;
    lock.unlock();
    JoinWriter();
    lock.lock();
    try {
        mThread.start(*this);
        mWriterActive = true;
    } catch (const Poco::Exception& e) {
        mRunning = false;
        mLogger.error("Cannot start the recording's writer thread: " + e.displayText());
    }
}

void ZTRecorderIMG::Stop()
{
    {
        std::lock_guard<std::mutex> lock(mMutex);
        if (!mRunning)
            return;
        mLogger.debug("Stopping...");
    }
    // A recording switched off by hand keeps the frames the device still holds: at most a frame's wait.
    if (mSnapshotDue && !ReadSnapshot(true))
        CancelCaptures();
    while (!mInFlight.empty()) {
        const size_t before = mInFlight.size();
        if (!TakeCapture(true) || mInFlight.size() == before)
            CancelCaptures();
    }
    int64_t dropped = 0;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mRunning = false;
        dropped = mDroppedFrames;
    }
    mQueueCondition.notify_all();
    if (dropped > 0)
        mLogger.warning("Recording dropped " + std::to_string(dropped) + " frames: the writer fell behind");
}

void ZTRecorderIMG::Finish()
{
    Stop();
    JoinWriter();
}

void ZTRecorderIMG::JoinWriter()
{
    try {
        mThread.join();
    } catch (const Poco::Exception&) {
        // Never started.
    }
}

void ZTRecorderIMG::Abandon()
{
    CancelCaptures();
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mAbandoned = true;
        mRunning = false;
        mQueue.clear();
        mQueuedBytes = 0;
        // The writer renames under the lock, so the file it fills is either whole under its name or gone.
        if (!mTempPath.empty()) {
            std::error_code error;
            std::filesystem::remove(mTempPath, error);
            mTempPath.clear();
        }
    }
    mQueueCondition.notify_all();
}

bool ZTRecorderIMG::IsRecording() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mRunning;
}

bool ZTRecorderIMG::HasFramesDue() const
{
    if (!IsRecording() || mFrameLimit <= 0 || mReadFailed)
        return false;
    return mFrameCount < mFrameLimit || !mInFlight.empty() || mSnapshotDue;
}

bool ZTRecorderIMG::IsWriting() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return !mQueue.empty() || mJobTaken;
}

void ZTRecorderIMG::SetQueueBudget(size_t bytes)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mQueueBudget = bytes;
}

int64_t ZTRecorderIMG::GetDroppedFrameCount() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mDroppedFrames;
}

bool ZTRecorderIMG::CaptureFrame(v::Texture2D* texture)
{
    {
        std::lock_guard<std::mutex> lock(mMutex);
        if (!mRunning)
            return false;
    }
    // The reads of earlier frames first, in order, as far as the device has them.
    while (!mInFlight.empty() && !mReadFailed) {
        const size_t before = mInFlight.size();
        if (!TakeCapture(false)) {
            mReadFailed = true;
            CancelCaptures();
        } else if (mInFlight.size() == before) {
            break;
        }
    }
    // A copied frame is read before any later one is captured.
    if (mSnapshotDue && !mReadFailed && !ReadSnapshot(false)) {
        mReadFailed = true;
        CancelCaptures();
    }
    const auto more = [this] {
        return !mReadFailed &&
               (mFrameLimit == 0 || mFrameCount < mFrameLimit || !mInFlight.empty() || mSnapshotDue);
    };
    // A caller that keeps capturing past the limit gets no more frames than it asked for.
    if (mReadFailed || (mFrameLimit > 0 && mFrameCount >= mFrameLimit) || mSnapshotDue)
        return more();

    const double now = v::GetElapsedMilliseconds();
    if (now - mLastCaptureTime < CAPTURE_INTERVAL_MS || mInFlight.size() >= MAX_READS_IN_FLIGHT)
        return more();

    v::RenderContext* context = v::RenderContext::GetCurrent();
    v::TextureResource* resource = texture ? texture->mResource.Get() : nullptr;
    if (!context)
        return Fail("no render context is current");
    const std::string backEnd = context->mDevice ? context->mDevice->GetName() : std::string("this");
    if (!resource)
        return Fail("the picture has no texture on the " + backEnd + " back end");
    const int32_t width = texture->GetWidth();
    const int32_t height = texture->GetHeight();
    const int32_t channels = texture->GetChannelCount();
    if (width <= 0 || height <= 0 || channels < 1 || channels > 4)
        return Fail(Poco::format("the %s back end holds a picture of %dx%d with %d channels", backEnd, width, height,
                                 channels));
    const auto bytes = static_cast<size_t>(int64_t(width) * height * channels);
    // The buffer the read goes into has its pages touched by the writer first: the frame loop would fault in
    // a large picture's pages for longer than a frame. Until it is ready, a few frames at most, the frame waits
    // as a copy on the device.
    const size_t readSize = context->GetTextureReadSize(resource);
    const bool ready = readSize < PREPARED_READ_BYTES || v::HasReadBuffer(readSize) || RequestReadBuffer(readSize);
    mLastCaptureTime = now;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        const bool waiting = !mQueue.empty() || mJobTaken || !mInFlight.empty();
        if (waiting && mQueuedBytes + mInFlightBytes + bytes > mQueueBudget) {
            if (mDroppedFrames++ == 0)
                mLogger.warning("The recording's writer falls behind: frames are dropped");
            return more();
        }
    }
    if (!ready) {
        if (TakeSnapshot(context, resource)) {
            mSnapshotDue = Capture{0, context, width, height, channels, bytes};
            ++mFrameCount;
            return more();
        }
        // A device that cannot copy it reads the frame now, faults and all: the picture is still the frame's.
        mLogger.debug("The frame is read at once: the device cannot copy it");
    }
    const uint64_t read = context->StartTextureRead(resource);
    if (!read) {
        mReadFailed = true;
        CancelCaptures();
        return Fail("the " + backEnd + " back end could not read the picture back");
    }
    // Each frame keeps its own size, so a resize during the recording never misreads a buffer.
    mInFlight.push_back(Capture{read, context, width, height, channels, bytes});
    mInFlightBytes += bytes;
    ++mFrameCount;
    // Back ends that read at once have it now.
    if (!TakeCapture(false)) {
        mReadFailed = true;
        CancelCaptures();
    }
    return more();
}

bool ZTRecorderIMG::TakeSnapshot(v::RenderContext* context, v::TextureResource* source)
{
    v::TextureResource* held = mSnapshot ? mSnapshot->mResource.Get() : nullptr;
    if (!held || held->mFormat != source->mFormat || held->mWidth != source->mWidth ||
        held->mHeight != source->mHeight) {
        v::Resources& resources = v::Resources::GetInstance();
        mSnapshot.reset();
        if (mSnapshotId.empty())
            mSnapshotId = "ZTRecorder." + v::GetObjectId(this) + ".Snapshot";
        resources.RemoveResource(mSnapshotId);
        resources.CreateTextureResource(mSnapshotId, source->mFormat, source->mWidth, source->mHeight,
                                        source->mChannelCount, 0, false, 0);
        mSnapshot.reset(resources.GetTexture2D(mSnapshotId));
        held = mSnapshot ? mSnapshot->mResource.Get() : nullptr;
    }
    return held && context->CopyTexture(source, held);
}

bool ZTRecorderIMG::ReadSnapshot(bool force)
{
    v::RenderContext* context = v::RenderContext::GetCurrent();
    v::TextureResource* resource = mSnapshot ? mSnapshot->mResource.Get() : nullptr;
    const std::string backEnd = context && context->mDevice ? context->mDevice->GetName() : std::string("this");
    // The copy lives on the device it was made on.
    if (!resource || !context || context != mSnapshotDue->mContext) {
        mSnapshotDue.reset();
        return Fail("the " + backEnd + " back end could not read the picture back");
    }
    const size_t readSize = context->GetTextureReadSize(resource);
    if (!force && readSize >= PREPARED_READ_BYTES && !v::HasReadBuffer(readSize) && !RequestReadBuffer(readSize))
        return true;
    Capture capture = *mSnapshotDue;
    mSnapshotDue.reset();
    capture.mRead = context->StartTextureRead(resource);
    // The read holds what it needs: the copy's storage goes back now rather than stay for a next export.
    resource->Release();
    if (!capture.mRead)
        return Fail("the " + backEnd + " back end could not read the picture back");
    mInFlight.push_back(capture);
    mInFlightBytes += capture.mBytes;
    return TakeCapture(false);
}

bool ZTRecorderIMG::RequestReadBuffer(size_t size)
{
    {
        std::lock_guard<std::mutex> lock(mMutex);
        // Memory that could not be had is not asked for again: the read tries on its own.
        if (mUnpreparedSize == size)
            return true;
        if (mPrepareSize == size)
            return false;
        mPrepareSize = size;
    }
    mQueueCondition.notify_one();
    return false;
}

bool ZTRecorderIMG::TakeCapture(bool wait)
{
    Capture& capture = mInFlight.front();
    v::RenderContext* context = v::RenderContext::GetCurrent();
    const std::string backEnd = context && context->mDevice ? context->mDevice->GetName() : std::string("this");
    Job job;
    // A read is taken on the context it was started on; another context knows nothing of it.
    const v::RenderContext::ReadState state = context == capture.mContext
                                                  ? context->TakeTextureRead(capture.mRead, job.mPixels, wait)
                                                  : v::RenderContext::ReadState::Failed;
    if (state == v::RenderContext::ReadState::Pending)
        return true;
    mInFlightBytes -= capture.mBytes;
    job.mWidth = capture.mWidth;
    job.mHeight = capture.mHeight;
    job.mChannels = capture.mChannels;
    job.mBytes = capture.mBytes;
    job.mSession = mSession;
    mInFlight.pop_front();
    if (state == v::RenderContext::ReadState::Failed)
        return Fail("the " + backEnd + " back end could not read the picture back");
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mQueuedBytes += job.mBytes;
        mQueue.push_back(std::move(job));
    }
    mQueueCondition.notify_one();
    return true;
}

void ZTRecorderIMG::CancelCaptures()
{
    v::RenderContext* context = v::RenderContext::GetCurrent();
    for (const Capture& capture : mInFlight)
        if (context && context == capture.mContext)
            context->CancelTextureRead(capture.mRead);
    mInFlight.clear();
    mInFlightBytes = 0;
    mSnapshotDue.reset();
}

bool ZTRecorderIMG::Fail(const std::string& reason)
{
    std::string message = "No image saved: " + reason;
    mLogger.error(message);
    mFailedEvent.Notify(this, message);
    return false;
}

std::string ZTRecorderIMG::MakeWriterPrefix(const std::string& documentFolder, std::string& failure)
{
    // Asking for the pictures folder runs a program: not a thing for the frame loop to wait on.
    const std::string folder = documentFolder.empty() ? v::Platform::GetPicturesFolder() : documentFolder;
    if (folder.empty()) {
        failure = "neither a documents nor a pictures folder";
        return {};
    }
    try {
        Poco::File(folder).createDirectories();
    } catch (const Poco::Exception& e) {
        failure = Poco::format("cannot make the folder '%s': %s", folder, v::FailureReason(e));
        return {};
    }
    return MakePrefix(folder);
}

void ZTRecorderIMG::run()
{
    mLogger.debug("Writer thread starting...");
    for (;;) {
        Job job;
        {
            std::unique_lock<std::mutex> lock(mMutex);
            mJobTaken = false;
            mQueueCondition.wait(lock,
                                 [this] { return !mQueue.empty() || mPrepareSize != 0 || !mRunning || mAbandoned; });
            // Stop lets the queue drain before the thread ends; an abandoned recorder writes nothing more.
            if (mAbandoned || (mQueue.empty() && !mRunning)) {
                mPrepareSize = 0;
                mWriterActive = false;
                break;
            }
            // Before the frames that wait: the next capture waits for it.
            if (mPrepareSize != 0) {
                const size_t size = mPrepareSize;
                lock.unlock();
                const bool prepared = v::PrepareReadBuffer(size);
                lock.lock();
                if (!prepared)
                    mUnpreparedSize = size;
                if (mPrepareSize == size)
                    mPrepareSize = 0;
                continue;
            }
            job = std::move(mQueue.front());
            mQueue.pop_front();
            mQueuedBytes -= job.mBytes;
            mJobTaken = true;
        }
        WriteJob(job);
    }
    mLogger.debug("Writer thread exiting");
}

void ZTRecorderIMG::WriteJob(Job& job)
{
    Session& session = *job.mSession;
    if (!session.mPrefixMade) {
        session.mPrefixMade = true;
        std::string failure;
        session.mPrefix = MakeWriterPrefix(session.mDocumentFolder, failure);
        if (session.mPrefix.empty())
            Fail(failure);
        else
            RemoveLeftHiddenFiles(std::filesystem::path(session.mPrefix).parent_path().string());
    }
    if (session.mPrefix.empty())
        return;

    // The conversion of the read-back is left to this thread, off the frame loop.
    Frame frame{v::FinishTextureRead(job.mPixels), job.mWidth, job.mHeight, job.mChannels};
    v::RecycleReadBuffer(std::move(job.mPixels.mData));
    const size_t n = job.mBytes;
    const size_t bytesPerValue = frame.mPixels && n > 0 ? frame.mPixels->size() / n : 0;
    if (bytesPerValue == 4) {
        // Float pixels: out-of-range and NaN values are clamped rather than wrapped.
        char* data = frame.mPixels->begin();
        for (size_t i = 0; i < n; ++i) {
            float value = 0.0f;
            std::memcpy(&value, data + i * 4, sizeof(float));
            const float scaled = std::isnan(value) ? 0.0f : std::clamp(value * 255.0f, 0.0f, 255.0f);
            data[i] = static_cast<char>(static_cast<uint8_t>(scaled));
        }
        frame.mPixels->resize(n, true);
    } else if (bytesPerValue == 1) {
        if (frame.mPixels->size() != n)
            frame.mPixels->resize(n, true);
    } else {
        Fail(Poco::format("the read-back gave %s bytes for a picture of %s values",
                          std::to_string(frame.mPixels ? frame.mPixels->size() : size_t{0}), std::to_string(n)));
        return;
    }

    // Recordings started within the same second share their prefix: none writes over another's files.
    std::string name;
    std::string path;
    std::error_code error;
    do {
        name = MakeFileName(session.mPrefix, session.mNumber++);
        path = name + GetExtension(session.mFormat);
    } while (std::filesystem::exists(std::filesystem::symlink_status(path, error)));
    std::string reason;
    if (!WriteFrame(name, frame, session.mFormat, reason)) {
        {
            std::lock_guard<std::mutex> lock(mMutex);
            if (mAbandoned)
                return;
        }
        if (!session.mFailing)
            Fail(Poco::format("cannot write '%s': %s", path, reason));
        session.mFailing = true;
        return;
    }
    session.mFailing = false;
    mLogger.information(Poco::format("Image saved to '%s'", path));
    std::string written = path;
    mFileWrittenEvent.Notify(this, written);
}

bool ZTRecorderIMG::WriteFrame(const std::string& name, const Frame& frame, int32_t format, std::string& reason)
{
    std::string data;
    if (!EncodeImage(frame.mPixels.get(), frame.mWidth, frame.mHeight, frame.mChannels, format, data, &reason))
        return false;
    return WriteWhole(name + GetExtension(format), data, reason);
}

bool ZTRecorderIMG::WriteWhole(const std::string& path, const std::string& data, std::string& reason)
{
    std::string temp;
    int fd = -1;
    {
        // Made under the lock, so an abandon either finds it to remove or stops it being made.
        std::lock_guard<std::mutex> lock(mMutex);
        if (mAbandoned) {
            reason = "the program is ending";
            return false;
        }
        fd = MakeHiddenFile(path, temp, reason);
        if (fd < 0)
            return false;
        mTempPath = temp;
    }
    int error = 0;
    size_t written = 0;
    while (written < data.size() && error == 0) {
        const ssize_t n = ::write(fd, data.data() + written, std::min<size_t>(data.size() - written, size_t{1} << 20));
        if (n < 0 && errno != EINTR)
            error = errno;
        else if (n > 0)
            written += static_cast<size_t>(n);
    }
    // Private while it is filled; the picture then gets the mode any new file of the person's gets.
    if (error == 0 && ::fchmod(fd, 0666 & ~FileCreationMask()) != 0)
        error = errno;
    if (error == 0 && ::fsync(fd) != 0)
        error = errno;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        if (mAbandoned) {
            // Abandon removed it.
            ::close(fd);
            reason = "the program is ending";
            return false;
        }
        mTempPath.clear();
        // Renamed while still open and locked: nobody takes it for a file a kill left.
        if (error == 0 && ::rename(temp.c_str(), path.c_str()) != 0)
            error = errno;
        if (error != 0)
            ::unlink(temp.c_str());
    }
    if (::close(fd) != 0 && error == 0)
        error = errno;
    if (error != 0) {
        reason = std::strerror(error);
        return false;
    }
    return true;
}

int ZTRecorderIMG::MakeHiddenFile(const std::string& path, std::string& temp, std::string& reason)
{
    const std::filesystem::path target(path);
    const std::string hidden = (target.parent_path() / ("." + target.filename().string())).string();
    // The name beside the picture first. One that any entry holds, a link planted there included, is never
    // opened: another name, which nobody can foresee, is tried instead.
    static constexpr int kTries = 16;
    for (int attempt = 0; attempt < kTries; ++attempt) {
        temp = hidden + (attempt == 0 ? std::string() : "." + RandomName()) + kHiddenSuffix;
        std::lock_guard<std::mutex> lock(HiddenFileMutex());
        const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::flock(fd, LOCK_EX);
            return fd;
        }
        if (errno != EEXIST) {
            reason = std::strerror(errno);
            return -1;
        }
    }
    reason = std::strerror(EEXIST);
    return -1;
}

void ZTRecorderIMG::RemoveLeftHiddenFiles(const std::string& folder)
{
    std::lock_guard<std::mutex> lock(HiddenFileMutex());
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::filesystem::path& path = it->path();
        const std::string name = path.filename().string();
        if (!name.starts_with(kHiddenPrefix) || !name.ends_with(kHiddenSuffix))
            continue;
        // Neither followed nor waited for: only a file of this user's that no writer holds is a left one.
        const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat status {};
        if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_uid == ::geteuid() &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::unlink(path.c_str()) == 0)
            v::GetLogger("zt.recorder.IMG")
                .information(Poco::format("Removed '%s', left by a write that was cut short", path.string()));
        ::close(fd);
    }
}

bool ZTRecorderIMG::EncodeImage(const Poco::Buffer<char>* buffer, int32_t width, int32_t height, int32_t channels,
                                int32_t format, std::string& data, std::string* reason)
{
    const auto refuse = [&](const std::string& why) {
        if (reason)
            *reason = why;
        return false;
    };
    if (!buffer || width <= 0 || height <= 0 || channels < 1 || channels > 4)
        return refuse("the picture cannot be encoded");
    const int64_t stride = int64_t(width) * channels;
    if (stride * height > std::numeric_limits<int>::max() || buffer->size() < static_cast<size_t>(stride * height))
        return refuse("the picture cannot be encoded");

    data.clear();
    const auto append = [](void* context, void* bytes, int size) {
        static_cast<std::string*>(context)->append(static_cast<const char*>(bytes), static_cast<size_t>(size));
    };
    int written = 0;
    if (format == FORMAT_TGA) {
        written = stbi_write_tga_to_func(append, &data, width, height, channels, buffer->begin());
    } else if (format == FORMAT_BMP) {
        written = stbi_write_bmp_to_func(append, &data, width, height, channels, buffer->begin());
    } else {
        written = stbi_write_png_to_func(append, &data, width, height, channels, buffer->begin(),
                                         static_cast<int>(stride));
    }
    if (!written || data.empty())
        return refuse("the picture cannot be encoded");
    return true;
}

bool ZTRecorderIMG::WriteImage(const std::string& name, const Poco::Buffer<char>* buffer, int32_t width,
                               int32_t height, int32_t channels, int32_t format, std::string* reason)
{
    std::string data;
    if (!EncodeImage(buffer, width, height, channels, format, data, reason))
        return false;
    try {
        v::WriteFileData(data.data(), data.size(), name + GetExtension(format));
    } catch (const Poco::Exception& e) {
        if (reason)
            *reason = v::FailureReason(e);
        return false;
    }
    return true;
}

const char* ZTRecorderIMG::GetExtension(int32_t format)
{
    return format == FORMAT_TGA ? ".tga" : format == FORMAT_BMP ? ".bmp" : ".png";
}

std::string ZTRecorderIMG::MakePrefix(const std::string& directory)
{
    Poco::Path path(directory);
    path.makeDirectory();
    path.setFileName("Zentrope " + Poco::DateTimeFormatter::format(Poco::LocalDateTime(), "%Y-%m-%d at %H.%M.%S "));
    return path.toString();
}

std::string ZTRecorderIMG::MakeFileName(const std::string& prefix, int64_t number)
{
    std::string digits = std::to_string(number);
    if (digits.size() < 4)
        digits.insert(0, 4 - digits.size(), '0');
    return prefix + digits;
}
