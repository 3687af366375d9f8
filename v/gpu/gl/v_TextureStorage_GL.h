#pragma once

#include "v/gpu/gl/native/v_NativeRenderContext_GLFW.h"
#include "v/gpu/gl/v_GL.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

namespace v::V_GL_NAMESPACE {

// The storage of one texture, as the storage thread makes it.
struct PdrStorageRequest {
    GLenum mTarget = 0;
    GLenum mInternalFormat = 0;
    GLenum mFormat = 0;
    GLenum mType = 0;
    int32_t mWidth = 0;
    int32_t mHeight = 0;
    // Immutable storage of one level, else a level 0 of mutable storage.
    bool mImmutable = false;
};

class PdrStorageJob;

// Makes the storage of large textures on a thread of its own, in a hidden context of the device's share
// group. The driver clears a new texture's memory as it makes it: for a picture of 256 MiB that alone
// takes the better part of a second, which the frame loop must not wait for. Made and used on the thread
// that draws; the storage thread does nothing else.
class PdrTextureStorageMaker {
public:
    explicit PdrTextureStorageMaker(PdrNativeRenderContext* shareWith);
    PdrTextureStorageMaker(const PdrTextureStorageMaker&) = delete;
    PdrTextureStorageMaker& operator=(const PdrTextureStorageMaker&) = delete;
    // Waits for the storage in the making; names made and not taken go with the share group.
    ~PdrTextureStorageMaker();

    // False when no hidden context could be made: storage is then made on the drawing thread.
    bool IsAvailable() const { return mNative && mNative->mWindow; }
    std::shared_ptr<PdrStorageJob> Submit(const PdrStorageRequest& request);
    // The texture name with its storage once it is made (the caller owns it from then on), else 0.
    GLuint Take(PdrStorageJob& job);
    // The storage is no longer wanted: a name made already, or made later, is deleted.
    void Abandon(PdrStorageJob& job);

private:
    void Run();

    std::unique_ptr<PdrNativeRenderContext> mNative;
    std::mutex mMutex;
    std::condition_variable mWake;
    std::deque<std::shared_ptr<PdrStorageJob>> mQueue;
    bool mStop = false;
    std::thread mThread;
};

class PdrStorageJob {
private:
    friend class PdrTextureStorageMaker;
    PdrStorageRequest mRequest;
    // Guarded by the maker's mutex.
    GLuint mName = 0;
    bool mDone = false;
    bool mAbandoned = false;
};

} // namespace v::V_GL_NAMESPACE
