/*
 * Turns picture files or bytes into 8-bit pixels, at once or on a background thread.
 * DecodeImageBytes does the central work: it checks the header and data, reserves the estimated
 * memory, decodes at the file's own component count and then converts to the count asked for.
 * ImageDecoder queues jobs for one worker, which takes the oldest first. The mutex covers the
 * queue and the stop flag, while a job's result is handed over through mDone: a waiter must see it
 * true, with an acquire load, before reading mResult.
 */
#include "v/gpu/resources/v_ImageDecoder.h"

#include "v/core/files/v_Util.h"
#include "v/core/logging/v_Log.h"
#include "v/gpu/resources/v_ImageFormats.h"
#include "v/gpu/resources/v_ImageLibraryDecoders.h"

#include <Poco/Exception.h>
#include <Poco/Format.h>
#include <stb/stb_image.h>

#include <cstdlib>
#include <string_view>

namespace v {

namespace {

Poco::Logger& DecoderLogger()
{
    static Poco::Logger& sLogger = GetLogger("v.ImageDecoder");
    return sLogger;
}

// The whole file, when it is a regular file within the cap: a pipe or a device would block the reader.
bool ReadImageBytes(const std::string& path, std::string& bytes, DecodedImage& image)
{
    // The two specific exceptions derive from Poco::Exception, so their handlers must stand before
    // the general one. They alone set mUnreadable, which tells a file that cannot be opened from
    // one that is turned down.
    try {
        bytes = ReadFile(path, kMaxImageFileBytes);
        return true;
    } catch (const Poco::FileNotFoundException&) {
        image.mUnreadable = true;
        image.mError = "the file cannot be opened";
    } catch (const Poco::FileAccessDeniedException&) {
        image.mUnreadable = true;
        image.mError = "the file cannot be opened";
    } catch (const Poco::Exception& e) {
        // Not a regular file, or over the limit: said in words by the reader.
        image.mError = e.message().empty() ? e.displayText() : e.message();
    }
    return false;
}

// In place, with the rules the decoders of the old contract used (grey is 77 R + 150 G + 29 B over 256,
// alpha 255 where there was none): growing from the last pixel, shrinking from the first, so that no pixel
// is overwritten before it is read.
void ConvertComponents(uint8_t* pixels, size_t count, int from, int to)
{
    // The source pixel is copied to locals before anything is written, because source and
    // destination overlap in the first pixels.
    const auto convert = [&](size_t i) {
        const uint8_t* s = pixels + i * static_cast<size_t>(from);
        uint8_t r = s[0], g = s[0], b = s[0], a = 255;
        if (from >= 3) {
            g = s[1];
            b = s[2];
        }
        if (from == 2)
            a = s[1];
        if (from == 4)
            a = s[3];
        // The weights add up to 256, so white stays 255; pure red gives 255 * 77 >> 8 = 76.
        const uint8_t grey = from >= 3 ? static_cast<uint8_t>((r * 77 + g * 150 + b * 29) >> 8) : r;
        uint8_t* d = pixels + i * static_cast<size_t>(to);
        switch (to) {
        case 1:
            d[0] = grey;
            break;
        case 2:
            d[0] = grey;
            d[1] = a;
            break;
        default:
            d[0] = r;
            d[1] = g;
            d[2] = b;
            if (to == 4)
                d[3] = a;
            break;
        }
    };
    // Going from 1 to 3 components, pixel 0 fills bytes 0 to 2. Written first, it would destroy
    // pixel 1, still waiting in byte 1.
    if (to > from) {
        for (size_t i = count; i-- > 0;)
            convert(i);
    } else {
        for (size_t i = 0; i < count; ++i)
            convert(i);
    }
}

// The pixels at the file's own components, or null with the reason.
uint8_t* DecodeNative(std::string_view bytes, const ImageHeader& header, uint64_t reserved, std::string& reason,
                      DecoderWarnings& warnings)
{
    // Widened before multiplying: 50000 x 50000 pixels of 4 components are 10,000,000,000 bytes,
    // too many for 32 bits.
    const uint64_t output = static_cast<uint64_t>(header.mWidth) * static_cast<uint64_t>(header.mHeight) *
                            static_cast<uint64_t>(header.mComponents);
    switch (header.mFormat) {
    case ImageFormat::PNG: {
        // What the estimate leaves the library for itself beside the pixels and the file.
        const uint64_t held = output + header.mFileBytes;
        // What remains of the reservation is passed on as the library's allowance, and becomes 0
        // rather than wrapping when the pixels and file already use it up.
        return DecodePNG(bytes, header, reserved > held ? reserved - held : 0, reason, warnings);
    }
    case ImageFormat::JPEG:
        return DecodeJPEG(bytes, header, reserved > output ? reserved - output : 0, reason, warnings);
    case ImageFormat::GIF:
        return DecodeGIF(bytes, header, reason);
    default:
        break;
    }
    // bytes may point into this string from here on, so it must live until the decoder has
    // returned.
    const std::string widened = WidenOldBMPHeader(header, bytes);
    if (!widened.empty())
        bytes = widened;
    int width = 0;
    int height = 0;
    int components = 0;
    // The final 0 asks for the file's own component count; ConvertComponents does any conversion
    // later.
    stbi_uc* pixels = stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(bytes.data()), static_cast<int>(bytes.size()),
                                            &width, &height, &components, 0);
    if (!pixels) {
        const char* failure = stbi_failure_reason();
        reason = std::string("the ") + GetImageFormatName(header.mFormat) + " decoder refuses it: " +
                 (failure ? failure : "it gives no reason");
        return nullptr;
    }
    // The caller computes pixel counts and buffer sizes from the header, so a buffer of another
    // shape would be read or written past its end.
    if (width != header.mWidth || height != header.mHeight || components != header.mComponents) {
        std::free(pixels);
        reason = std::string("the ") + GetImageFormatName(header.mFormat) +
                 " decoder read another size or layout than the header gives";
        return nullptr;
    }
    return pixels;
}

} // namespace

// The pixels must come from the malloc family, since they are also resized with realloc before
// they get here.
void DecodedImage::Deleter::operator()(uint8_t* pixels) const
{
    std::free(pixels);
}

// A wanted of 0 keeps the file's components, and a null budget decodes without accounting. Failure
// is told by mError and the absence of pixels. The share sits inside the result, so the pixels and
// their reservation are handed on together.
DecodedImage DecodeImageBytes(std::string_view bytes, const std::string& name, int wanted, ImageMemoryBudget* budget)
{
    DecodedImage image;
    if (wanted < 0 || wanted > 4) {
        image.mError = "asked for " + std::to_string(wanted) + " components";
        return image;
    }
    ImageHeader header;
    if (!ReadImageHeader(bytes, header, image.mError)) {
        // Only an unrecognised format gets this wording; for other header faults the reason from
        // ReadImageHeader stands.
        if (header.mFormat == ImageFormat::UNKNOWN)
            image.mError = DescribeUnknownFormat(name);
        return image;
    }
    if (!CheckImageData(header, bytes, image.mError))
        return image;
    // The decode's own peak counts against the budget until the pixels are all that is left.
    const uint64_t estimate = EstimateDecodeBytes(header, wanted);
    if (budget && !budget->TryReserve(estimate, image.mShare)) {
        image.mError = budget->DescribeRefusal(estimate);
        return image;
    }
    DecoderWarnings warnings;
    uint8_t* pixels = DecodeNative(bytes, header, estimate, image.mError, warnings);
    // Logged before the result is looked at, so warnings are kept for a failed decode too.
    if (warnings.mCount > 0) {
        DecoderLogger().information(Poco::format("'%s': %d warnings of the %s decoder, the first: %s", name,
                                                 warnings.mCount, std::string(GetImageFormatName(header.mFormat)),
                                                 warnings.mFirst));
    }
    if (!pixels) {
        // The caller may keep a failed result for its message; it must not go on holding budget.
        image.mShare.Reset();
        return image;
    }
    const size_t count = static_cast<size_t>(header.mWidth) * static_cast<size_t>(header.mHeight);
    const int components = wanted ? wanted : header.mComponents;
    // When shrinking, conversion comes first, as realloc would cut off pixels not yet read. Should
    // realloc fail, the old block is still valid and is kept.
    if (components < header.mComponents) {
        ConvertComponents(pixels, count, header.mComponents, components);
        if (void* smaller = std::realloc(pixels, count * static_cast<size_t>(components)))
            pixels = static_cast<uint8_t*>(smaller);
    } else if (components > header.mComponents) {
        // When growing, the block must be enlarged first, because the conversion writes beyond the
        // old end. A failed realloc leaves the old block allocated, so it is freed here.
        void* larger = std::realloc(pixels, count * static_cast<size_t>(components));
        if (!larger) {
            std::free(pixels);
            image.mShare.Reset();
            image.mError = "out of memory";
            return image;
        }
        pixels = static_cast<uint8_t*>(larger);
        ConvertComponents(pixels, count, header.mComponents, components);
    }
    image.mPixels.reset(pixels);
    image.mWidth = header.mWidth;
    image.mHeight = header.mHeight;
    // This is the file's own count, while mSize follows the count delivered: an RGB file of 100
    // pixels decoded with wanted 4 gives mComponents 3 and mSize 400.
    image.mComponents = header.mComponents;
    image.mSize = static_cast<uint64_t>(count) * static_cast<uint64_t>(components);
    if (budget)
        image.mShare.ShrinkTo(image.mSize);
    return image;
}

DecodedImage DecodeImageFile(const std::string& path, int wanted, ImageMemoryBudget& budget)
{
    DecodedImage image;
    std::string bytes;
    if (!ReadImageBytes(path, bytes, image))
        return image;
    return DecodeImageBytes(bytes, path, wanted, &budget);
}

DecodedImage DecodeImageFile(const std::string& path, int wanted)
{
    return DecodeImageFile(path, wanted, ImageMemoryBudget::GetInstance());
}

DecodedImage DecodeImageMemory(const void* data, size_t size, int wanted)
{
    return DecodeImageBytes(std::string_view(static_cast<const char*>(data), size), "the built-in picture", wanted,
                            nullptr);
}

ImageDecodeJob::ImageDecodeJob(std::string path, int wanted)
    : mPath(std::move(path))
    , mWanted(wanted)
{
}

// The thread starts during construction and Run uses the other members at once, so mThread must be
// declared after them in the class.
ImageDecoder::ImageDecoder(DecodeFunction decode)
    : mDecode(std::move(decode))
    , mThread(&ImageDecoder::Run, this)
{
}

ImageDecoder::~ImageDecoder()
{
    {
        std::lock_guard<std::mutex> lock(mMutex);
        // Set under the lock, or the worker could test the condition, miss the notification and
        // then sleep for good.
        mStop = true;
    }
    mWake.notify_all();
    // Waits for a decode in progress to finish. After that the worker is gone, so the queue is
    // read without the lock; no Submit may run at the same time.
    mThread.join();
    // Whoever waits for them is told, rather than left waiting.
    for (const std::shared_ptr<ImageDecodeJob>& job : mQueue) {
        job->mResult.mError = "the image decoder stopped";
        job->mDone.store(true, std::memory_order_release);
    }
}

// The caller and the queue share the job, so it stays alive if the caller drops it before the
// worker is done.
std::shared_ptr<ImageDecodeJob> ImageDecoder::Submit(const std::string& path, int wanted)
{
    auto job = std::make_shared<ImageDecodeJob>(path, wanted);
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mQueue.push_back(job);
    }
    mWake.notify_one();
    return job;
}

void ImageDecoder::Run()
{
    for (;;) {
        std::shared_ptr<ImageDecodeJob> job;
        {
            std::unique_lock<std::mutex> lock(mMutex);
            mWake.wait(lock, [this] { return mStop || !mQueue.empty(); });
            // Stopping goes before queued work; the destructor completes the jobs left over with
            // an error.
            if (mStop)
                return;
            // Taken out under the lock but decoded after it is released, so Submit does not wait
            // for a decode.
            job = std::move(mQueue.front());
            mQueue.pop_front();
        }
        // Checked before the decode to save the work and again after it to drop the pixels. A
        // cancel does not interrupt a running decode, and the job is marked done either way.
        if (!job->mCancelled.load(std::memory_order_relaxed)) {
            DecodedImage image = mDecode(job->mPath, job->mWanted);
            if (!job->mCancelled.load(std::memory_order_relaxed))
                job->mResult = std::move(image);
        }
        // The release store makes the result written above visible to a thread that loads mDone
        // with acquire.
        job->mDone.store(true, std::memory_order_release);
    }
}

namespace {
// A plain pointer without a lock, so it must be set while no other thread calls GetInstance.
ImageDecoder* gDecoderInPlace = nullptr;
}

ImageDecoder& ImageDecoder::GetInstance()
{
    if (gDecoderInPlace)
        return *gDecoderInPlace;
    // Made on first use, and only if no replacement is set by then. It is not destroyed, so its
    // thread is not joined at exit.
    static ImageDecoder* sProcessDecoder = new ImageDecoder();
    return *sProcessDecoder;
}

void ImageDecoder::SetInstance(ImageDecoder* decoder)
{
    // Ownership stays with the caller, who must set null again before destroying the decoder; null
    // brings back the one of the process.
    gDecoderInPlace = decoder;
}

} // namespace v
