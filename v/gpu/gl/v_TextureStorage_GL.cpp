/*
 * Makes texture storage on a worker thread whose hidden context shares its objects with the
 * drawing one. Submit queues a request, Run works the queue off in order of arrival, and the name
 * then leaves through Take or is deleted after Abandon. One mutex guards the queue, the stop flag
 * and the result fields of a job; the GL calls run outside it, so that Take does not block behind
 * a slow allocation.
 */
#include "v/gpu/gl/v_TextureStorage_GL.h"

#include <utility>

namespace v::V_GL_NAMESPACE {

PdrTextureStorageMaker::PdrTextureStorageMaker(PdrNativeRenderContext* shareWith)
{
    GLFWwindow* previous = glfwGetCurrentContext();
    mNative = std::make_unique<PdrNativeRenderContext>(RenderContextSettings(), shareWith);
    // Run makes the hidden context current on its own thread, and a GLFW context can be current on
    // one thread only, so it must not stay current here.
    glfwMakeContextCurrent(previous);
    if (IsAvailable())
        mThread = std::thread(&PdrTextureStorageMaker::Run, this);
}

PdrTextureStorageMaker::~PdrTextureStorageMaker()
{
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mStop = true;
    }
    mWake.notify_all();
    if (mThread.joinable())
        mThread.join();
    // The hidden window goes on the thread that made it.
    GLFWwindow* previous = glfwGetCurrentContext();
    mNative.reset();
    glfwMakeContextCurrent(previous);
}

std::shared_ptr<PdrStorageJob> PdrTextureStorageMaker::Submit(const PdrStorageRequest& request)
{
    auto job = std::make_shared<PdrStorageJob>();
    job->mRequest = request;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mQueue.push_back(job);
    }
    mWake.notify_one();
    return job;
}

GLuint PdrTextureStorageMaker::Take(PdrStorageJob& job)
{
    std::lock_guard<std::mutex> lock(mMutex);
    if (!job.mDone)
        return 0;
    // Clearing the name hands it over once: a second Take gives 0, and a later Abandon deletes
    // nothing.
    return std::exchange(job.mName, 0);
}

void PdrTextureStorageMaker::Abandon(PdrStorageJob& job)
{
    GLuint name = 0;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        job.mAbandoned = true;
        name = std::exchange(job.mName, 0);
    }
    // Made already: deleted here, in the share group that the drawing thread has current.
    if (name)
        glDeleteTextures(1, &name);
}

void PdrTextureStorageMaker::Run()
{
    mNative->MakeCurrent();
    for (;;) {
        std::shared_ptr<PdrStorageJob> job;
        {
            std::unique_lock<std::mutex> lock(mMutex);
            mWake.wait(lock, [this] { return mStop || !mQueue.empty(); });
            // Stopping goes before the queue, so jobs still waiting are dropped unmade.
            if (mStop)
                break;
            job = std::move(mQueue.front());
            mQueue.pop_front();
            if (job->mAbandoned)
                continue;
        }
        const PdrStorageRequest& r = job->mRequest;
        GLuint name = 0;
        glGenTextures(1, &name);
        glBindTexture(r.mTarget, name);
#if defined(V_GL_API_GL3) || defined(V_GL_API_ES3)
        if (r.mImmutable)
            glTexStorage2D(r.mTarget, 1, r.mInternalFormat, r.mWidth, r.mHeight);
        else
#endif
            glTexImage2D(r.mTarget, 0, static_cast<GLint>(r.mInternalFormat), r.mWidth, r.mHeight, 0, r.mFormat,
                         r.mType, nullptr);
        glBindTexture(r.mTarget, 0);
        // The drawing context binds the name only after this: then it sees the storage whole.
        glFinish();
        bool abandoned = false;
        {
            std::lock_guard<std::mutex> lock(mMutex);
            // Abandon may have come during the GL calls, when there was no name to delete; the
            // name is then deleted below instead of stored.
            abandoned = job->mAbandoned;
            if (!abandoned)
                job->mName = name;
            job->mDone = true;
        }
        if (abandoned)
            glDeleteTextures(1, &name);
    }
    // The destructor destroys the window from another thread, which needs the context to be
    // current on none.
    glfwMakeContextCurrent(nullptr);
}

} // namespace v::V_GL_NAMESPACE
