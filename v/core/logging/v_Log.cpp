#include "v/core/logging/v_Log.h"

#include <Poco/AutoPtr.h>
#include <Poco/FormattingChannel.h>
#include <Poco/Message.h>
#include <Poco/Mutex.h>
#include <Poco/PatternFormatter.h>
#include <Poco/SplitterChannel.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <mutex>

namespace v {

namespace {

Poco::Mutex sLogMutex;
// Built once and kept for the life of the process; the root logger holds further references.
Poco::FormattingChannel* sFormattingChannel = nullptr;
Poco::SplitterChannel* sSplitterChannel = nullptr;

// An output that fails (the log file on a full disk or in a folder made read-only) drops the line instead of
// raising into whatever code logged it: no log line may end the program. The failure is said once on
// standard error; the next line opens the output again, so the file goes on once it can be written.
class GuardedChannel : public Poco::Channel {
public:
    explicit GuardedChannel(Poco::Channel* channel) : mChannel(channel) {}

    void log(const Poco::Message& message) override
    {
        const std::lock_guard<std::mutex> lock(mMutex);
        try {
            if (mFailing) {
                mChannel->close();
                mChannel->open();
            }
            errno = 0;
            mChannel->log(message);
            mFailing = false;
        } catch (const std::exception& e) {
            // The stream that failed keeps its error number only this far.
            const int error = errno;
            if (!mFailing)
                SayFailure(error != 0 ? std::string(std::strerror(error)) : std::string(e.what()));
            mFailing = true;
        } catch (...) {
            if (!mFailing)
                SayFailure("unknown error");
            mFailing = true;
        }
    }
    void open() override { mChannel->open(); }
    void close() override { mChannel->close(); }
    void setProperty(const std::string& name, const std::string& value) override
    {
        mChannel->setProperty(name, value);
    }
    std::string getProperty(const std::string& name) const override { return mChannel->getProperty(name); }

protected:
    ~GuardedChannel() override = default;

private:
    // Straight to standard error: the chain that failed is no place to say it.
    void SayFailure(const std::string& reason) const
    {
        std::string output = "the log output";
        try {
            output = "the log file '" + mChannel->getProperty("path") + "'";
        } catch (const Poco::Exception&) {
        }
        std::clog << ("Cannot write " + output + ": " + reason +
                      ". Its lines are dropped until it can be written again.\n")
                  << std::flush;
    }

    Poco::AutoPtr<Poco::Channel> mChannel;
    std::mutex mMutex;
    bool mFailing = false;
};

void SetUpChain()
{
    Poco::AutoPtr<Poco::PatternFormatter> formatter(new Poco::PatternFormatter("[%L%H:%M:%S.%i][%q][%s] %t"));
    sSplitterChannel = new Poco::SplitterChannel;
    sFormattingChannel = new Poco::FormattingChannel(formatter, sSplitterChannel);
    Poco::Logger::root().setChannel(sFormattingChannel);
    Poco::AutoPtr<DebugChannel> debugChannel(new DebugChannel);
    sSplitterChannel->addChannel(debugChannel);
}

} // namespace

Poco::Logger& GetLogger(const std::string& name)
{
    Poco::Mutex::ScopedLock lock(sLogMutex);
    if (!sFormattingChannel)
        SetUpChain();
    return Poco::Logger::get(name);
}

void AddLogChannel(Poco::Channel* channel)
{
    Poco::AutoPtr<Poco::Channel> owned(new GuardedChannel(channel));
    GetLogger("v");
    Poco::Mutex::ScopedLock lock(sLogMutex);
    sSplitterChannel->addChannel(owned);
}

void DebugChannel::log(const Poco::Message& message)
{
    // A line standard error could not take (a full disk under a redirection) costs that line only: the
    // stream would otherwise stay failed and drop every line after it.
    std::clog.clear();
    // One insertion per line so that lines of different threads do not interleave.
    std::clog << (message.getText() + '\n') << std::flush;
}

} // namespace v
