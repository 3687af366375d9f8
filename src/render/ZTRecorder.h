#pragma once

#include "v/app/application/v_App.h"
#include "v/core/events/v_Event.h"
#include "v/gpu/device/v_RenderContext.h"

#include <Poco/Buffer.h>
#include <Poco/Logger.h>
#include <Poco/Runnable.h>
#include <Poco/Thread.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace v {
class Texture2D;
class TextureResource;
}

// Turns rendered frames into something kept: the renderer starts it with the output size, hands it
// the output texture every frame and stops it once CaptureFrame returns false.
class ZTRecorder {
public:
    virtual ~ZTRecorder() = default;

    virtual void Start(int32_t width, int32_t height) = 0;
    virtual void Stop() = 0;
    // False when recording should end.
    virtual bool CaptureFrame(v::Texture2D* texture) = 0;
    // The program ends at once: what is not yet written is left as no file, and nothing waits for it.
    virtual void Abandon() {}
    // Frames the recording still has to capture before it ends by itself; none for one without an end.
    virtual bool HasFramesDue() const { return false; }
    // True while captured frames are not yet all on disk.
    virtual bool IsWriting() const { return false; }

    // Filled by the owner before Start.
    v::PropertyMap mProperties;
};

// Writes one numbered PNG, TGA or BMP file per captured frame into the documents folder, or into the
// user's pictures folder when the program has no documents folder. The frame loop only starts each read-back
// and takes it a frame or more later, once the device has it; a writer thread of the recorder's own converts,
// encodes and writes it. A frame due before its read-back can start is copied on the device in its own frame
// and read later, so every picture is the frame it was due in. The frame loop never waits for the writer: a
// writer that has ended is joined when the next recording starts or the recorder goes. Pictures are made under a
// new hidden name of the writer's own, never through an entry someone else made, and renamed when whole.
class ZTRecorderIMG : public ZTRecorder, public Poco::Runnable {
public:
    enum Format : int32_t { FORMAT_PNG = 0, FORMAT_TGA = 1, FORMAT_BMP = 2 };

    // At most about 30 frames a second are captured.
    static constexpr double CAPTURE_INTERVAL_MS = 1000.0 / 30.0;
    // Bytes of frames waiting for the writer; frames beyond it are dropped so a slow disk cannot
    // exhaust memory. A single frame is always taken when nothing waits.
    static constexpr size_t DEFAULT_QUEUE_BUDGET = size_t{512} << 20;
    // Read-backs the device may hold at once.
    static constexpr size_t MAX_READS_IN_FLIGHT = 3;
    // Read-back buffers from this size on are made and touched by the writer before the capture.
    static constexpr size_t PREPARED_READ_BYTES = size_t{1} << 20;

    ZTRecorderIMG();
    ZTRecorderIMG(const ZTRecorderIMG&) = delete;
    ZTRecorderIMG& operator=(const ZTRecorderIMG&) = delete;
    // Waits for the writer: every captured frame is on disk once it returns, unless abandoned.
    ~ZTRecorderIMG() override;

    // Does nothing while a recording runs. A "fmt" or "max" that is not an integer refuses the start.
    void Start(int32_t width, int32_t height) override;
    // Takes the read-backs still in flight (waiting for the device if it must) and lets the writer finish on
    // its own; never waits for the writer.
    void Stop() override;
    // Stops and returns once every captured frame is on disk.
    void Finish();
    bool CaptureFrame(v::Texture2D* texture) override;
    // Nothing more is written: the file being written is removed, or never takes its name.
    void Abandon() override;
    void run() override;

    bool IsRecording() const;
    bool HasFramesDue() const override;
    // True while the writer has frames to write.
    bool IsWriting() const override;
    void SetQueueBudget(size_t bytes);
    // Frames dropped by the queue bound since Start.
    int64_t GetDroppedFrameCount() const;

    // The path of every file written; on the main thread through the application's deferred queue,
    // or at once on the writer thread without one.
    v::Event<std::string> mFileWrittenEvent;
    // Why a due frame could not be captured, in words that name the back end, or why the writer could not
    // write it (once while its writes keep failing); delivered as mFileWrittenEvent is. The capture that
    // fails ends the recording; a write that fails does not.
    v::Event<std::string> mFailedEvent;

    // ".png", ".tga" or ".bmp"; any other format writes PNG.
    static const char* GetExtension(int32_t format);
    // The picture encoded in the format; false, and why, when it cannot be.
    static bool EncodeImage(const Poco::Buffer<char>* buffer, int32_t width, int32_t height, int32_t channels,
                            int32_t format, std::string& data, std::string* reason = nullptr);
    // Appends the format's extension to the name; false when nothing could be written, and then why.
    static bool WriteImage(const std::string& name, const Poco::Buffer<char>* buffer, int32_t width, int32_t height,
                           int32_t channels, int32_t format, std::string* reason = nullptr);
    // "Zentrope YYYY-MM-DD at HH.MM.SS " in the given folder.
    static std::string MakePrefix(const std::string& directory);
    // The prefix followed by the frame number, at least four digits.
    static std::string MakeFileName(const std::string& prefix, int64_t number);

protected:
    struct Frame {
        std::unique_ptr<Poco::Buffer<char>> mPixels;
        int32_t mWidth = 0;
        int32_t mHeight = 0;
        int32_t mChannels = 4;
    };

    // The writer's one file write; a seam so tests can stand in for a slow disk. A class that overrides
    // it finishes the recording in its own destructor, while the override still exists.
    virtual bool WriteFrame(const std::string& name, const Frame& frame, int32_t format, std::string& reason);

private:
    // What one recording writes under: read at Start, the prefix made on the writer thread.
    struct Session {
        std::string mDocumentFolder;
        int32_t mFormat = FORMAT_PNG;
        bool mPrefixMade = false;
        std::string mPrefix;
        int64_t mNumber = 0;
        // Said once while the writes keep failing (a full disk): a recording would say it at every frame.
        bool mFailing = false;
    };
    // A read-back the device still holds.
    struct Capture {
        uint64_t mRead = 0;
        v::RenderContext* mContext = nullptr;
        int32_t mWidth = 0;
        int32_t mHeight = 0;
        int32_t mChannels = 4;
        size_t mBytes = 0;
    };
    // A read-back taken, for the writer to convert and write.
    struct Job {
        v::TextureReadBack mPixels;
        int32_t mWidth = 0;
        int32_t mHeight = 0;
        int32_t mChannels = 4;
        size_t mBytes = 0;
        std::shared_ptr<Session> mSession;
    };

    // Logs the reason, tells the failed event and returns false.
    bool Fail(const std::string& reason);
    static std::optional<int32_t> ReadIntProperty(const v::PropertyMap& properties, const std::string& key);
    // The file-name prefix in the folder the files go to, made on the writer thread; empty, with the failure
    // in words, when there is no folder to write to.
    static std::string MakeWriterPrefix(const std::string& documentFolder, std::string& failure);
    // Takes the oldest read-back in flight when the device has it; false when it failed.
    bool TakeCapture(bool wait);
    // True when the capture may read now; otherwise the writer is asked to make the read's buffer ready.
    bool RequestReadBuffer(size_t size);
    void CancelCaptures();
    void WriteJob(Job& job);
    // Copies the due frame on the device into a texture of the recorder's own; false where it cannot.
    bool TakeSnapshot(v::RenderContext* context, v::TextureResource* source);
    // Starts the read-back of the copied frame once its buffer is ready, or at once when forced; false when it
    // failed.
    bool ReadSnapshot(bool force);
    // Writes the data under a hidden name beside the path and renames it into place when whole, unless the
    // recorder was abandoned meanwhile.
    bool WriteWhole(const std::string& path, const std::string& data, std::string& reason);
    // Makes a new hidden file beside the path, open for writing and locked while it is filled; -1 and why when
    // none can be made. Its name goes to temp.
    static int MakeHiddenFile(const std::string& path, std::string& temp, std::string& reason);
    // Removes the hidden files of the folder that a write cut short by a kill left: this user's, and locked by
    // nobody.
    static void RemoveLeftHiddenFiles(const std::string& folder);
    void JoinWriter();

    // The frame loop's own.
    double mLastCaptureTime = 0.0;
    int32_t mFrameLimit = 0;
    int32_t mFrameCount = 0;
    bool mReadFailed = false;
    std::deque<Capture> mInFlight;
    size_t mInFlightBytes = 0;
    std::shared_ptr<Session> mSession;
    // The copy of a frame whose read-back waits for its buffer; mRead unused.
    std::unique_ptr<v::Texture2D> mSnapshot;
    std::string mSnapshotId;
    std::optional<Capture> mSnapshotDue;

    // Shared with the writer, under the mutex.
    int64_t mDroppedFrames = 0;
    size_t mQueueBudget = DEFAULT_QUEUE_BUDGET;
    size_t mQueuedBytes = 0;
    std::deque<Job> mQueue;
    // The size of the read-back buffer the writer is asked to make, 0 for none; one it could not make.
    size_t mPrepareSize = 0;
    size_t mUnpreparedSize = 0;
    // A job taken by the writer and not yet done.
    bool mJobTaken = false;
    bool mRunning = false;
    bool mWriterActive = false;
    bool mAbandoned = false;
    // The hidden file the writer is filling.
    std::string mTempPath;
    mutable std::mutex mMutex;
    std::condition_variable mQueueCondition;
    Poco::Thread mThread;
    Poco::Logger& mLogger;
};
