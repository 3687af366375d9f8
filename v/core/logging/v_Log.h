#pragma once

#include <Poco/Channel.h>
#include <Poco/Logger.h>

#include <cstdint>
#include <mutex>
#include <string>

namespace v {

// The named logger through which a class logs ("v.<Class>" in the framework, "zt.<Class>" in the app).
// The first call builds the shared chain: root logger -> pattern formatter -> splitter -> outputs.
Poco::Logger& GetLogger(const std::string& name);

// Attaches another output to the shared chain (building it first); takes over the caller's reference. An
// output that fails drops the line, said once on standard error, and is opened again for the next one.
void AddLogChannel(Poco::Channel* channel);

// The log file: lines go to the path, or to the path with ".0", the newer of the two, and each time the
// current one reaches the rotation size the other is begun anew. A rotation that cannot make the next file
// goes on in the current one, said once on standard error, up to twice the size; beyond that its lines are
// dropped. No failure leaves the channel unusable: the next line opens the file again. The files are the
// user's alone.
class LogFileChannel : public Poco::Channel {
public:
    LogFileChannel(const std::string& path, uint64_t rotationBytes);

    void open() override;
    void close() override;
    // Raises Poco's file exceptions when the line cannot be written.
    void log(const Poco::Message& message) override;
    // "path"; anything else is Poco's error.
    std::string getProperty(const std::string& name) const override;

protected:
    ~LogFileChannel() override;

private:
    void OpenLocked();
    void CloseLocked();
    void Rotate();

    const std::string mPath;
    const std::string mSecondaryPath;
    const uint64_t mRotationBytes;
    mutable std::mutex mMutex;
    int mFile = -1;
    std::string mCurrentPath;
    uint64_t mSize = 0;
    // The last rotation failed; said again only after one works.
    bool mRotationFailing = false;
};

// Standard error output of the chain: one formatted line per message.
class DebugChannel : public Poco::Channel {
public:
    void log(const Poco::Message& message) override;

protected:
    ~DebugChannel() override = default;
};

} // namespace v
