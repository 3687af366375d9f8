#pragma once

#include <cstdint>

namespace v {

enum BufferUsage : int32_t {
    BUFFER_USAGE_STATIC = 0,
    BUFFER_USAGE_DYNAMIC = 1,
};

// The CPU side of a GPU buffer. The render device keys its GL buffers by the address and uploads the
// bytes at the next bind while mWritten is set.
class Buffer {
public:
    enum LockMode : int32_t {
        LOCK_READ = 0,
        LOCK_WRITE = 1,
        LOCK_READ_WRITE = 2,
    };

    Buffer(uint64_t size, BufferUsage usage, int32_t bufferCount);
    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;
    ~Buffer();

    void* Lock(int32_t mode);
    void Unlock();

    uint64_t mSize;
    BufferUsage mUsage;
    // GL buffers the device cycles through for this buffer.
    int32_t mBufferCount;
    bool mLocked = false;
    bool mWritten = true;
    uint8_t* mData = nullptr;
};

class VertexBuffer : public Buffer {
public:
    VertexBuffer(int32_t elementCount, int32_t elementSize, BufferUsage usage, int32_t bufferCount = 1);
    ~VertexBuffer();

    int32_t mElementCount;
    // The vertex stride.
    int32_t mElementSize;
};

class IndexBuffer : public Buffer {
public:
    IndexBuffer(int32_t elementCount, int32_t elementSize, BufferUsage usage, int32_t bufferCount = 1);
    ~IndexBuffer();

    int32_t mElementCount;
    // 1, 2 or 4: selects the index type.
    int32_t mElementSize;
};

} // namespace v
