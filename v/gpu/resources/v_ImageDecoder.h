#pragma once

#include "v/gpu/resources/v_ImageBudget.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace v {

// The pixels of an image file, 8 bits per component and top row first, or none and the reason why.
struct DecodedImage {
    struct Deleter {
        void operator()(uint8_t* pixels) const;
    };
    std::unique_ptr<uint8_t, Deleter> mPixels;
    int32_t mWidth = 0;
    int32_t mHeight = 0;
    // As the file has them; the pixels hold the components asked for, or these when none were asked for.
    int32_t mComponents = 0;
    uint64_t mSize = 0;
    // The file could not be opened: it is missing or unreadable rather than wrong.
    bool mUnreadable = false;
    std::string mError;
    // What the pixels take of the picture budget while they, or the texture made from them, are kept.
    ImageMemoryShare mShare;
};

// Reads a regular file of at most kMaxImageFileBytes and decodes it, asking for `wanted` components (0: the
// file's own). The format is found by content; the header and data are checked before a decoder sees them,
// so that a file that cannot hold the pixels it claims is refused before anything is allocated. The decode's
// estimated peak is reserved from the budget (the process's unless one is given) while it runs, and the
// pixels keep their share in mShare; a picture that does not fit is refused naming the budget.
constexpr uint64_t kMaxImageFileBytes = 1024ull * 1024 * 1024;
DecodedImage DecodeImageFile(const std::string& path, int wanted);
DecodedImage DecodeImageFile(const std::string& path, int wanted, ImageMemoryBudget& budget);
// The same for bytes in memory; name is what messages call them, and without a budget none is taken.
DecodedImage DecodeImageBytes(std::string_view bytes, const std::string& name, int wanted, ImageMemoryBudget* budget);
// A picture built into the program: no budget, as the program chose it.
DecodedImage DecodeImageMemory(const void* data, size_t size, int wanted);

// One file to decode, shared by the thread that asked and the worker.
class ImageDecodeJob {
public:
    ImageDecodeJob(std::string path, int wanted);

    const std::string& GetPath() const { return mPath; }
    int GetWanted() const { return mWanted; }
    // Any thread.
    bool IsDone() const { return mDone.load(std::memory_order_acquire); }
    // A cancelled job that waits is skipped; one that runs is finished and its pixels are dropped.
    void Cancel() { mCancelled.store(true, std::memory_order_relaxed); }
    // The asking thread, once the job is done.
    bool IsRefused() const { return !mResult.mPixels; }
    DecodedImage Take() { return std::move(mResult); }

private:
    friend class ImageDecoder;
    const std::string mPath;
    const int mWanted;
    std::atomic<bool> mCancelled{false};
    std::atomic<bool> mDone{false};
    DecodedImage mResult;
};

// Decodes image files on a thread of its own, one after the other in the order they were asked for, so
// that the frame loop never waits for a decoder.
class ImageDecoder {
public:
    using DecodeFunction = std::function<DecodedImage(const std::string& path, int wanted)>;

    explicit ImageDecoder(DecodeFunction decode = static_cast<DecodedImage (*)(const std::string&, int)>(DecodeImageFile));
    ImageDecoder(const ImageDecoder&) = delete;
    ImageDecoder& operator=(const ImageDecoder&) = delete;
    // Waits for the decode in flight; jobs still waiting end undone, refused.
    ~ImageDecoder();

    std::shared_ptr<ImageDecodeJob> Submit(const std::string& path, int wanted);

    // The decoder of the process, made on first use. It is never destroyed: a decode in flight must not
    // hold up the end of the process.
    static ImageDecoder& GetInstance();
    // A decoder of the caller's in place of the process's (tests); null returns to the process's.
    static void SetInstance(ImageDecoder* decoder);

private:
    void Run();

    DecodeFunction mDecode;
    std::mutex mMutex;
    std::condition_variable mWake;
    std::deque<std::shared_ptr<ImageDecodeJob>> mQueue;
    bool mStop = false;
    std::thread mThread;
};

} // namespace v
