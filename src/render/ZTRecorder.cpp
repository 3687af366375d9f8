#include "render/ZTRecorder.h"

#include "app/ZTApplicationServices.h"
#include "v/app/platform/v_Platform.h"
#include "v/core/logging/v_Log.h"
#include "v/gpu/device/v_RenderContext.h"
#include "v/gpu/device/v_RenderDevice.h"
#include "v/gpu/textures/v_Texture.h"
#include "v/core/files/v_Util.h"

#include <Poco/DateTimeFormatter.h>
#include <Poco/Exception.h>
#include <Poco/File.h>
#include <Poco/Format.h>
#include <Poco/LocalDateTime.h>
#include <Poco/Path.h>

#include <stb/stb_image_write.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>

ZTRecorderIMG::ZTRecorderIMG() : mLogger(v::GetLogger("zt.recorder.IMG"))
{
    mFileWrittenEvent.SetEventQueue(ZTApplicationServices::Get().GetDeferredEventQueue());
    mFailedEvent.SetEventQueue(ZTApplicationServices::Get().GetDeferredEventQueue());
}

ZTRecorderIMG::~ZTRecorderIMG() { Stop(); }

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
    // Without a documents folder the program keeps its documents in its working folder, which is no
    // place for pictures: the writer finds the user's pictures folder then. Read here, since the writer
    // thread must not read the application's properties.
    v::App* app = v::App::GetInstance();
    mDocumentFolder = app ? app->GetDocPath() : std::string();
    if (app && mDocumentFolder == app->GetResPath())
        mDocumentFolder.clear();

    mFrameLimit = *limit;
    mFormat = *format;

    std::lock_guard<std::mutex> lock(mMutex);
    mFrameCount = 0;
    mDroppedFrames = 0;
    mQueuedBytes = 0;
    mRunning = true;
    try {
        mThread.start(*this);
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
        mRunning = false;
    }
    mQueueCondition.notify_all();
    mThread.join();

    int64_t dropped = 0;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        dropped = mDroppedFrames;
    }
    if (dropped > 0)
        mLogger.warning("Recording dropped " + std::to_string(dropped) + " frames: the writer fell behind");
}

bool ZTRecorderIMG::IsRecording() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mRunning;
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
        // A caller that keeps capturing past the limit gets no more frames than it asked for.
        std::lock_guard<std::mutex> lock(mMutex);
        if (!mRunning || (mFrameLimit > 0 && mFrameCount >= mFrameLimit))
            return false;
    }

    const double now = v::GetElapsedMilliseconds();
    if (now - mLastCaptureTime >= CAPTURE_INTERVAL_MS) {
        v::RenderContext* context = v::RenderContext::GetCurrent();
        v::TextureResource* resource = texture ? texture->mResource.Get() : nullptr;
        if (!context)
            return Fail("no render context is current");
        const std::string backEnd = context->mDevice ? context->mDevice->GetName() : std::string("this");
        if (!resource)
            return Fail("the picture has no texture on the " + backEnd + " back end");
        std::unique_ptr<Poco::Buffer<char>> pixels(context->ReadTexture(resource));
        if (!pixels)
            return Fail("the " + backEnd + " back end could not read the picture back");

        const int32_t width = texture->GetWidth();
        const int32_t height = texture->GetHeight();
        const int32_t channels = texture->GetChannelCount();
        if (width <= 0 || height <= 0 || channels < 1 || channels > 4)
            return Fail(Poco::format("the %s back end holds a picture of %dx%d with %d channels", backEnd, width,
                                     height, channels));
        const auto n = static_cast<size_t>(int64_t(width) * height * channels);
        const size_t bytesPerValue = pixels->size() / n;
        if (bytesPerValue == 4) {
            // Float pixels: out-of-range and NaN values are clamped rather than wrapped.
            char* data = pixels->begin();
            for (size_t i = 0; i < n; ++i) {
                float value = 0.0f;
                std::memcpy(&value, data + i * 4, sizeof(float));
                const float scaled = std::isnan(value) ? 0.0f : std::clamp(value * 255.0f, 0.0f, 255.0f);
                data[i] = static_cast<char>(static_cast<uint8_t>(scaled));
            }
            pixels->resize(n, true);
        } else if (bytesPerValue == 1) {
            if (pixels->size() != n)
                pixels->resize(n, true);
        } else {
            return Fail(Poco::format("the %s back end read %z bytes back for a picture of %z values", backEnd,
                                     pixels->size(), n));
        }

        std::lock_guard<std::mutex> lock(mMutex);
        mLastCaptureTime = now;
        if (!mQueue.empty() && mQueuedBytes + n > mQueueBudget) {
            if (mDroppedFrames++ == 0)
                mLogger.warning("The recording's writer falls behind: frames are dropped");
        } else {
            // Each frame keeps its own size, so a resize during the recording never misreads a buffer.
            mQueue.push_back(Frame{std::move(pixels), width, height, channels});
            mQueuedBytes += n;
            ++mFrameCount;
            mQueueCondition.notify_one();
        }
    }

    std::lock_guard<std::mutex> lock(mMutex);
    return mFrameLimit == 0 || mFrameCount < mFrameLimit;
}

bool ZTRecorderIMG::Fail(const std::string& reason)
{
    std::string message = "No image saved: " + reason;
    mLogger.error(message);
    mFailedEvent.Notify(this, message);
    return false;
}

std::string ZTRecorderIMG::MakeWriterPrefix(std::string& failure) const
{
    // Asking for the pictures folder runs a program: not a thing for the frame loop to wait on.
    const std::string folder = mDocumentFolder.empty() ? v::Platform::GetPicturesFolder() : mDocumentFolder;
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
    std::string failure;
    const std::string prefix = MakeWriterPrefix(failure);
    if (prefix.empty())
        Fail(failure);
    // Said once while the writes keep failing (a full disk): a recording would say it at every frame.
    bool failing = false;
    int64_t number = 0;
    for (;;) {
        Frame frame;
        {
            std::unique_lock<std::mutex> lock(mMutex);
            mQueueCondition.wait(lock, [this] { return !mQueue.empty() || !mRunning; });
            // Stop lets the queue drain before the thread ends.
            if (mQueue.empty())
                break;
            frame = std::move(mQueue.front());
            mQueue.pop_front();
            mQueuedBytes -= frame.mPixels->size();
        }
        if (prefix.empty())
            continue;
        // Recordings started within the same second share their prefix: none writes over another's files.
        std::string name;
        std::string path;
        std::error_code error;
        do {
            name = MakeFileName(prefix, number++);
            path = name + GetExtension(mFormat);
        } while (std::filesystem::exists(path, error));
        std::string reason;
        if (!WriteFrame(name, frame, mFormat, reason)) {
            if (!failing)
                Fail(Poco::format("cannot write '%s': %s", path, reason));
            failing = true;
            continue;
        }
        failing = false;
        mLogger.information(Poco::format("Image saved to '%s'", path));
        std::string written = path;
        mFileWrittenEvent.Notify(this, written);
    }
    mLogger.debug("Writer thread exiting");
}

bool ZTRecorderIMG::WriteFrame(const std::string& name, const Frame& frame, int32_t format, std::string& reason)
{
    return WriteImage(name, frame.mPixels.get(), frame.mWidth, frame.mHeight, frame.mChannels, format, &reason);
}

bool ZTRecorderIMG::WriteImage(const std::string& name, const Poco::Buffer<char>* buffer, int32_t width,
                               int32_t height, int32_t channels, int32_t format, std::string* reason)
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

    std::string data;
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
    try {
        v::WriteFileData(data.data(), data.size(), name + GetExtension(format));
    } catch (const Poco::Exception& e) {
        return refuse(v::FailureReason(e));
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
