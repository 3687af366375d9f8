#include "v/gpu/resources/v_ImageDecoder.h"

#include "v/core/files/v_Util.h"

#include <Poco/Exception.h>
#include <stb/stb_image.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace v {

namespace {

// Reads the bytes of a Radiance picture as the decoder does: past the end it gets zeros.
class RadianceReader {
public:
    explicit RadianceReader(std::string_view bytes) : mBytes(bytes) {}

    bool AtEnd() const { return mAt >= mBytes.size(); }
    uint64_t Left() const { return AtEnd() ? 0 : mBytes.size() - mAt; }
    int Get() { return AtEnd() ? 0 : static_cast<unsigned char>(mBytes[mAt++]); }
    void Skip(uint64_t count) { mAt += static_cast<size_t>(std::min(count, Left())); }

    // A header line as the decoder cuts it: at most 1023 characters, the rest of a longer line skipped.
    std::string Token()
    {
        std::string token;
        char c = static_cast<char>(Get());
        while (!AtEnd() && c != '\n') {
            token += c;
            if (token.size() == 1023) {
                while (!AtEnd() && Get() != '\n') {
                }
                break;
            }
            c = static_cast<char>(Get());
        }
        // Read as a C string: a line that starts with a zero byte ends the header.
        token.resize(std::strlen(token.c_str()));
        return token;
    }

private:
    std::string_view mBytes;
    size_t mAt = 0;
};

// The decoder's own limit of a side; larger pictures it refuses itself.
constexpr int kDecoderMaxSide = 1 << 24;

bool StartsWith(std::string_view bytes, std::string_view prefix)
{
    return bytes.substr(0, prefix.size()) == prefix;
}

// Walks the pixel data of a Radiance picture the way the decoder reads it, without decoding. Data the
// decoder refuses on its own is left to it; data that ends early is refused here, because the decoder
// reads zeros past the end, and in a run-length scanline a zero count makes no progress: it would loop for
// ever. The check costs one pass over the file's bytes.
bool IsRadianceDataComplete(std::string_view bytes, std::string& error)
{
    if (!StartsWith(bytes, "#?RADIANCE\n") && !StartsWith(bytes, "#?RGBE\n"))
        return true;
    RadianceReader reader(bytes);
    reader.Token();
    bool known = false;
    for (std::string token = reader.Token(); !token.empty(); token = reader.Token())
        known = known || token == "FORMAT=32-bit_rle_rgbe";
    if (!known)
        return true;
    const std::string size = reader.Token();
    if (size.compare(0, 3, "-Y ") != 0)
        return true;
    char* at = nullptr;
    // Cut to int as the decoder does.
    const int height = static_cast<int>(std::strtol(size.c_str() + 3, &at, 10));
    while (*at == ' ')
        ++at;
    if (std::strncmp(at, "+X ", 3) != 0)
        return true;
    const int width = static_cast<int>(std::strtol(at + 3, nullptr, 10));
    if (width <= 0 || height <= 0 || width > kDecoderMaxSide || height > kDecoderMaxSide)
        return true;
    const uint64_t pixels = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
    const auto endsEarly = [&](const char* where) {
        error = std::string("the Radiance picture's pixel data ends early, ") + where;
        return false;
    };

    // Too narrow or too wide for run-length scanlines: four bytes a pixel.
    if (width < 8 || width >= 32768)
        return reader.Left() >= pixels * 4 || endsEarly("in its flat pixels");
    for (int row = 0; row < height; ++row) {
        if (reader.Left() < 4)
            return endsEarly("at the start of a scanline");
        const int c1 = reader.Get();
        const int c2 = reader.Get();
        const int high = reader.Get();
        if (c1 != 2 || c2 != 2 || (high & 0x80)) {
            // Not run-length: the decoder takes this pixel and every following one as flat data.
            reader.Get();
            return reader.Left() >= (pixels - 1) * 4 || endsEarly("in its flat pixels");
        }
        if (((high << 8) | reader.Get()) != width)
            return true;
        for (int component = 0; component < 4; ++component) {
            for (int filled = 0; filled < width;) {
                if (reader.AtEnd())
                    return endsEarly("inside a run-length scanline");
                const int count = reader.Get();
                const int length = count > 128 ? count - 128 : count;
                if (length > width - filled)
                    return true;
                if (reader.Left() < static_cast<uint64_t>(count > 128 ? 1 : count))
                    return endsEarly("inside a run-length scanline");
                reader.Skip(count > 128 ? 1 : static_cast<uint64_t>(count));
                filled += length;
            }
        }
    }
    return true;
}

// The whole file, when it is a regular file within the cap: a pipe or a device would block the reader.
bool ReadImageBytes(const std::string& path, std::string& bytes, DecodedImage& image)
{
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

} // namespace

void DecodedImage::Deleter::operator()(uint8_t* pixels) const
{
    stbi_image_free(pixels);
}

DecodedImage DecodeImageFile(const std::string& path, int wanted)
{
    DecodedImage image;
    std::string bytes;
    if (!ReadImageBytes(path, bytes, image) || !IsRadianceDataComplete(bytes, image.mError))
        return image;
    int width = 0;
    int height = 0;
    int components = 0;
    stbi_uc* pixels = stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(bytes.data()), static_cast<int>(bytes.size()),
                                            &width, &height, &components, wanted);
    if (!pixels) {
        const char* reason = stbi_failure_reason();
        image.mError = reason ? reason : "the decoder gives no reason";
        return image;
    }
    image.mPixels.reset(pixels);
    image.mWidth = width;
    image.mHeight = height;
    image.mComponents = components;
    image.mSize = static_cast<uint64_t>(width) * static_cast<uint64_t>(height) *
                  static_cast<uint64_t>(wanted ? wanted : components);
    return image;
}

ImageDecodeJob::ImageDecodeJob(std::string path, int wanted)
    : mPath(std::move(path))
    , mWanted(wanted)
{
}

ImageDecoder::ImageDecoder(DecodeFunction decode)
    : mDecode(std::move(decode))
    , mThread(&ImageDecoder::Run, this)
{
}

ImageDecoder::~ImageDecoder()
{
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mStop = true;
    }
    mWake.notify_all();
    mThread.join();
    // Whoever waits for them is told, rather than left waiting.
    for (const std::shared_ptr<ImageDecodeJob>& job : mQueue) {
        job->mResult.mError = "the image decoder stopped";
        job->mDone.store(true, std::memory_order_release);
    }
}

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
            if (mStop)
                return;
            job = std::move(mQueue.front());
            mQueue.pop_front();
        }
        if (!job->mCancelled.load(std::memory_order_relaxed)) {
            DecodedImage image = mDecode(job->mPath, job->mWanted);
            if (!job->mCancelled.load(std::memory_order_relaxed))
                job->mResult = std::move(image);
        }
        job->mDone.store(true, std::memory_order_release);
    }
}

namespace {
ImageDecoder* gDecoderInPlace = nullptr;
}

ImageDecoder& ImageDecoder::GetInstance()
{
    if (gDecoderInPlace)
        return *gDecoderInPlace;
    static ImageDecoder* sProcessDecoder = new ImageDecoder();
    return *sProcessDecoder;
}

void ImageDecoder::SetInstance(ImageDecoder* decoder)
{
    gDecoderInPlace = decoder;
}

} // namespace v
