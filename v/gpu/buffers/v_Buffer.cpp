/*
 * Holds the CPU-side bytes of vertex and index buffers and tells the render device when one is
 * destroyed. Element count and stride are turned into a byte size once, at construction, and Lock
 * hands out the storage itself, not a copy.
 */
#include "v/gpu/buffers/v_Buffer.h"

#include "v/core/logging/v_Log.h"
#include "v/gpu/device/v_RenderDevice.h"

#include <algorithm>

namespace v {

namespace {

uint64_t ElementBytes(int32_t count, int32_t size)
{
    // Widening before the multiplication keeps large buffers from wrapping: 70000 elements of
    // 70000 bytes give 4,900,000,000. A negative count or size gives 0.
    return static_cast<uint64_t>(std::max(count, 0)) * static_cast<uint64_t>(std::max(size, 0));
}

} // namespace

Buffer::Buffer(uint64_t size, BufferUsage usage, int32_t bufferCount)
    : mSize(size)
    , mUsage(usage)
    , mBufferCount(bufferCount == 0 ? 1 : bufferCount)
{
    // An empty buffer keeps mData null, so Lock returns null for it. Otherwise the bytes start
    // uninitialised.
    if (mSize != 0)
        mData = new uint8_t[mSize];
}

Buffer::~Buffer()
{
    delete[] mData;
}

void* Buffer::Lock(int32_t mode)
{
    if (mLocked) {
        Poco::Logger& logger = GetLogger("v");
        if (logger.information())
            logger.information("v::Buffer::Lock: Locking buffer that is already locked!");
    }
    mLocked = true;
    mWritten = mode == LOCK_WRITE || mode == LOCK_READ_WRITE;
    return mData;
}

void Buffer::Unlock()
{
    mLocked = false;
}

VertexBuffer::VertexBuffer(int32_t elementCount, int32_t elementSize, BufferUsage usage, int32_t bufferCount)
    : Buffer(ElementBytes(elementCount, elementSize), usage, bufferCount)
    , mElementCount(elementCount)
    , mElementSize(elementSize)
{
}

VertexBuffer::~VertexBuffer()
{
    // This runs before ~Buffer frees mData, so the device drops its record while the object is
    // still whole.
    if (RenderDevice* device = RenderDevice::GetDefaultRenderDevice(false))
        device->ReleaseVertexBuffer(this);
}

IndexBuffer::IndexBuffer(int32_t elementCount, int32_t elementSize, BufferUsage usage, int32_t bufferCount)
    : Buffer(ElementBytes(elementCount, elementSize), usage, bufferCount)
    , mElementCount(elementCount)
    , mElementSize(elementSize)
{
}

IndexBuffer::~IndexBuffer()
{
    if (RenderDevice* device = RenderDevice::GetDefaultRenderDevice(false))
        device->ReleaseIndexBuffer(this);
}

} // namespace v
