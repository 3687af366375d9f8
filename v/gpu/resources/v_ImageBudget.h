#pragma once

#include <cstdint>
#include <mutex>
#include <string>

namespace v {

class ImageMemoryBudget;

// Bytes of the picture budget held by one decode or one open picture; given back when it dies.
class ImageMemoryShare {
public:
    ImageMemoryShare() = default;
    ImageMemoryShare(const ImageMemoryShare&) = delete;
    ImageMemoryShare& operator=(const ImageMemoryShare&) = delete;
    ImageMemoryShare(ImageMemoryShare&& other) noexcept;
    ImageMemoryShare& operator=(ImageMemoryShare&& other) noexcept;
    ~ImageMemoryShare();

    uint64_t GetBytes() const { return mBytes; }
    // Keeps at most bytes; the rest goes back at once.
    void ShrinkTo(uint64_t bytes);
    void Reset() { ShrinkTo(0); }

private:
    friend class ImageMemoryBudget;

    ImageMemoryBudget* mBudget = nullptr;
    uint64_t mBytes = 0;
};

// The memory that pictures decoded from files take together, their decoding included, so that a few
// small files can never take gigabytes. Any thread.
class ImageMemoryBudget {
public:
    static constexpr uint64_t DEFAULT_LIMIT_MIB = 1024;
    // The setting that holds the limit in MiB.
    static constexpr const char* SETTING = "general.renderer.images.budget";

    explicit ImageMemoryBudget(uint64_t limitBytes = DEFAULT_LIMIT_MIB << 20);
    ImageMemoryBudget(const ImageMemoryBudget&) = delete;
    ImageMemoryBudget& operator=(const ImageMemoryBudget&) = delete;
    // Every share must be gone by then.
    ~ImageMemoryBudget() = default;

    // The budget of the process. It is never destroyed: shares live in objects that outlive main's scope.
    static ImageMemoryBudget& GetInstance();

    // Shares already held stay; later ones must fit below the new limit.
    void SetLimit(uint64_t bytes);
    uint64_t GetLimit() const;
    uint64_t GetUsed() const;

    // Takes bytes into share (which gives back what it held first); false, with share empty, when they do
    // not fit beside what is held.
    bool TryReserve(uint64_t bytes, ImageMemoryShare& share);
    // Why a picture of that many bytes was refused, naming the budget and its setting.
    std::string DescribeRefusal(uint64_t bytes) const;

private:
    friend class ImageMemoryShare;
    void GiveBack(uint64_t bytes);

    mutable std::mutex mMutex;
    uint64_t mLimit;
    uint64_t mUsed = 0;
};

} // namespace v
