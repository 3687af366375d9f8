/*
 * Keeps one running total of the bytes pictures hold and compares it with a limit. TryReserve adds
 * to the total and ties the amount to a share, which hands it back through GiveBack when it
 * shrinks, is assigned to or dies. The mutex guards the limit and the total but not a share's own
 * fields, so one share must not be used by two threads at once.
 */
#include "v/gpu/resources/v_ImageBudget.h"

#include <utility>

namespace v {

namespace {

uint64_t MiB(uint64_t bytes)
{
    // Rounds up, so that one byte shows as 1 MiB rather than 0.
    return (bytes + (1u << 20) - 1) >> 20;
}

} // namespace

// The source is left empty, so its destructor gives nothing back and the bytes are counted once.
ImageMemoryShare::ImageMemoryShare(ImageMemoryShare&& other) noexcept
    : mBudget(std::exchange(other.mBudget, nullptr))
    , mBytes(std::exchange(other.mBytes, 0))
{
}

ImageMemoryShare& ImageMemoryShare::operator=(ImageMemoryShare&& other) noexcept
{
    if (this != &other) {
        Reset();
        mBudget = std::exchange(other.mBudget, nullptr);
        mBytes = std::exchange(other.mBytes, 0);
    }
    return *this;
}

ImageMemoryShare::~ImageMemoryShare()
{
    Reset();
}

void ImageMemoryShare::ShrinkTo(uint64_t bytes)
{
    // A share only shrinks: from 100 bytes, ShrinkTo(60) gives back 40 and ShrinkTo(200) does
    // nothing.
    if (!mBudget || bytes >= mBytes)
        return;
    mBudget->GiveBack(mBytes - bytes);
    mBytes = bytes;
    if (mBytes == 0)
        mBudget = nullptr;
}

ImageMemoryBudget::ImageMemoryBudget(uint64_t limitBytes)
    : mLimit(limitBytes)
{
}

ImageMemoryBudget& ImageMemoryBudget::GetInstance()
{
    static ImageMemoryBudget* sBudget = new ImageMemoryBudget();
    return *sBudget;
}

void ImageMemoryBudget::SetLimit(uint64_t bytes)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mLimit = bytes;
}

uint64_t ImageMemoryBudget::GetLimit() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mLimit;
}

uint64_t ImageMemoryBudget::GetUsed() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mUsed;
}

bool ImageMemoryBudget::TryReserve(uint64_t bytes, ImageMemoryShare& share)
{
    // Must come before the lock: it may call GiveBack, which takes the same non-recursive mutex.
    share.Reset();
    if (bytes == 0)
        return true;
    std::lock_guard<std::mutex> lock(mMutex);
    // Subtracting avoids the overflow that mUsed + bytes could have. The first test covers a limit
    // lowered below what is held, where the difference would wrap round to a huge number.
    if (mUsed > mLimit || bytes > mLimit - mUsed)
        return false;
    mUsed += bytes;
    share.mBudget = this;
    share.mBytes = bytes;
    return true;
}

std::string ImageMemoryBudget::DescribeRefusal(uint64_t bytes) const
{
    uint64_t limit = 0;
    uint64_t used = 0;
    {
        // Both figures are copied under one lock, so they belong to the same moment.
        std::lock_guard<std::mutex> lock(mMutex);
        limit = mLimit;
        used = mUsed;
    }
    return "the picture needs " + std::to_string(MiB(bytes)) + " MiB, and pictures may take " +
           std::to_string(limit >> 20) + " MiB together (" + SETTING + "), of which " + std::to_string(MiB(used)) +
           " MiB are taken";
}

void ImageMemoryBudget::GiveBack(uint64_t bytes)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mUsed -= bytes < mUsed ? bytes : mUsed;
}

} // namespace v
