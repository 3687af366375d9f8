/*
 * Shared support for the socket, OSC and logging tests. A test fixture directs network events into
 * its own queue, and the test thread runs them by draining it, so handlers reached this way need
 * no locking. A Python child process plays the other end of a connection and reports back through
 * its standard output. A process-wide log channel keeps message texts for later searches, and two
 * helpers turn bytes into hex and back. Tests usually read the peer's port first, then connect,
 * then wait on a condition.
 */
#pragma once

#include "v/core/events/v_Event.h"
#include "v/core/logging/v_Log.h"
#include "v/net/sockets/v_NetworkEvents.h"

#include <Poco/Channel.h>
#include <Poco/Message.h>
#include <Poco/Mutex.h>
#include <Poco/Pipe.h>
#include <Poco/PipeStream.h>
#include <Poco/Process.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace nettest {

// Socket and OSC events made during a test post to this queue; the test drains it.
class NetTest : public ::testing::Test {
protected:
    void SetUp() override { v::SetNetworkEventQueue(&mQueue); }
    // The queue is unset before the fixture and its mQueue are destroyed, so no later event is
    // posted to a dead queue.
    void TearDown() override { v::SetNetworkEventQueue(nullptr); }

    // Drains the queue until the condition holds; false after the time-out.
    bool WaitFor(const std::function<bool()>& done, int milliseconds = 5000)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        for (;;) {
            // Dispatching comes before the check, since the condition usually depends on handlers
            // that run here. The condition is tested at least once, even with a time-out of zero.
            mQueue.Dispatch();
            if (done())
                return true;
            if (std::chrono::steady_clock::now() > end)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    v::EventQueue mQueue;
};

// A Python program as the independent peer: its standard output is read line by line.
class PythonPeer {
public:
    PythonPeer(const std::string& script, const std::vector<std::string>& arguments = {})
    {
        // -u turns off Python's output buffering; otherwise a line printed by a script that keeps
        // running would stay in the child and ReadLine would block.
        std::vector<std::string> args{"-u", "-c", script};
        args.insert(args.end(), arguments.begin(), arguments.end());
        mHandle = std::make_unique<Poco::ProcessHandle>(Poco::Process::launch("python3", args, nullptr, &mOut, nullptr));
        mStream = std::make_unique<Poco::PipeInputStream>(mOut);
    }
    ~PythonPeer()
    {
        // A script may still be sleeping or blocked in accept when the test ends, so it is killed
        // and then reaped.
        if (mHandle && !mWaited) {
            Poco::Process::kill(*mHandle);
            mHandle->wait();
        }
    }

    std::string ReadLine()
    {
        std::string line;
        std::getline(*mStream, line);
        return line;
    }
    // Blocks until the script prints its port. The scripts print it after listen(), so a connect
    // that follows cannot come too early. If the script dies first, the line is empty and stoi
    // throws.
    int ReadPort() { return std::stoi(ReadLine()); }
    int Wait()
    {
        // Tells the destructor that the process is already reaped and its id must not be killed or
        // waited for again.
        mWaited = true;
        return mHandle->wait();
    }

private:
    Poco::Pipe mOut;
    std::unique_ptr<Poco::ProcessHandle> mHandle;
    std::unique_ptr<Poco::PipeInputStream> mStream;
    bool mWaited = false;
};

// Collects the formatted lines of the shared log chain.
class CaptureChannel : public Poco::Channel {
public:
    void log(const Poco::Message& message) override
    {
        // Log lines can come from socket threads while the test thread searches, so the three
        // methods share this lock.
        Poco::FastMutex::ScopedLock lock(mMutex);
        mLines.push_back(message.getText());
    }
    bool Contains(const std::string& text)
    {
        Poco::FastMutex::ScopedLock lock(mMutex);
        for (const auto& line : mLines)
            if (line.find(text) != std::string::npos)
                return true;
        return false;
    }
    void Clear()
    {
        Poco::FastMutex::ScopedLock lock(mMutex);
        mLines.clear();
    }

private:
    Poco::FastMutex mMutex;
    std::vector<std::string> mLines;
};

// One capture attached for the whole test process (attached channels stay for the process's life).
inline CaptureChannel& Capture()
{
    static CaptureChannel* capture = [] {
        auto* channel = new CaptureChannel;
        // A new Poco channel starts with one reference; the second one belongs to the static
        // pointer, which is not released.
        channel->duplicate();
        v::AddLogChannel(channel);
        return channel;
    }();
    return *capture;
}

// Takes two digits per byte, so "2f61" gives "/a". A single digit left at the end is ignored.
inline std::string FromHex(const std::string& hex)
{
    std::string bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

inline std::string ToHex(const std::string& bytes)
{
    static const char* digits = "0123456789abcdef";
    std::string hex;
    // The unsigned type keeps the shift in range: 0xc0 gives the indices 12 and 0, thus "c0",
    // where a negative char would index before the table.
    for (unsigned char c : bytes) {
        hex.push_back(digits[c >> 4]);
        hex.push_back(digits[c & 15]);
    }
    return hex;
}

} // namespace nettest
