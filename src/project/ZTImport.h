#pragma once

#include "v/net/http/v_HTTPClient.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class ZTDocument;

// A shader-sharing service's description as it was read, before anything is built from it.
struct SHTInput {
    int32_t id = 0;
    int32_t channel = -1;
    std::string ctype;
    std::string src;
    std::string filter;
    std::string wrap;
};

struct SHTOutput {
    int32_t id = 0;
};

struct SHTRenderPass {
    std::string name;
    std::string type;
    std::string code;
    std::vector<SHTInput> inputs;
    std::vector<SHTOutput> outputs;
};

struct SHTShader {
    std::vector<SHTRenderPass> passes;
};

// One import of a description: read and checked at once, its images fetched into the media cache (on the
// calling thread or on a worker of its own), then built into a document. The worker never touches the
// document or the GPU; a failed or cancelled fetch leaves that image out of the document.
class ZTImport {
public:
    // An image the description samples that is not in the cache yet.
    struct Medium {
        std::string src;     // path on the service
        std::string address; // where it is fetched from
        std::string local;   // file in the cache
        bool arrived = false;
        std::string problem; // why it did not arrive, in words
    };

    // What one image download may cost.
    static v::HTTPClient::Limits GetMediaLimits();
    // What the description's own download may cost.
    static v::HTTPClient::Limits GetDescriptionLimits();
    // The folder of cached images and descriptions; empty when there is no home for it.
    static std::string GetCacheFolder();

    // Reads and checks the description; null, after its log line, when it is refused. Any thread: the
    // parse takes time that grows with the file.
    static std::unique_ptr<ZTImport> Read(const std::string& path);
    // Cancels the fetch and waits for the worker.
    ~ZTImport();
    ZTImport(const ZTImport&) = delete;
    ZTImport& operator=(const ZTImport&) = delete;

    // Fetches on the calling thread.
    void Fetch();
    // Fetches on a worker thread; poll IsDone.
    void Start();
    // Stops the download in flight and the ones after it. Any thread.
    void Cancel();
    bool IsDone() const { return mDone.load(); }

    // Any thread.
    size_t GetMediaCount() const { return mMedia.size(); }
    size_t GetFinishedCount() const { return mFinished.load(); }
    // The service path of the image at index in the order of fetching; empty past the last.
    std::string GetMediumSource(size_t index) const { return index < mMedia.size() ? mMedia[index].src : ""; }
    // The images that did not arrive, once done: "src: problem" each.
    std::vector<std::string> GetMissing() const;
    // The described passes the document goes without, "'name' (type)" each: those played as audio or drawn
    // into a cube map, and those another pass replaces as the image. Common passes are not passes of their
    // own: their code goes after the header of every pass made.
    const std::vector<std::string>& GetLeftOutPasses() const { return mLeftOut; }
    // Whether a described pass is drawn as the image: the last of type "image", else the last of a type the
    // import does not know. Without one the document holds the buffer passes, or one default pass.
    bool HasImagePass() const { return mImagePass.has_value(); }

    // The document, after the fetch; switches the program to a desktop GL back end. Main thread, once.
    std::unique_ptr<ZTDocument> MakeDocument();

private:
    explicit ZTImport(SHTShader shader);
    void FetchAll();
    // True when the image arrived in the cache; else problem says why not.
    bool Download(const Medium& medium, std::string& problem);

    SHTShader mShader;
    std::optional<size_t> mImagePass; // index of the described pass drawn as the image
    std::vector<std::string> mLeftOut;
    std::map<std::string, std::string> mLocalFiles; // src of every image to its cache file; empty: refused
    std::vector<Medium> mMedia;
    mutable std::mutex mMutex; // guards the arrival and problem of mMedia while the worker runs
    std::atomic<size_t> mFinished{0};
    std::atomic<bool> mDone{false};
    v::HTTPClient mHTTP;
    std::thread mWorker;
};
