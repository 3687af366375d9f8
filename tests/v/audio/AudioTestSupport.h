#pragma once

#include "v/audio/devices/v_Audio.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <Poco/Process.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace zt::test {

// JUCE's shared objects go before the process ends, as they do in the program.
class JuceEnvironment : public ::testing::Environment {
public:
    void TearDown() override
    {
        v::Audio::deleteInstance();
        juce::DeletedAtShutdown::deleteAll();
        juce::MessageManager::deleteInstance();
    }
};

// The JUCE message thread is the test's main thread; the audio object needs it at construction.
inline void EnsureMessageManager()
{
    static const bool registered = [] {
        ::testing::AddGlobalTestEnvironment(new JuceEnvironment);
        return true;
    }();
    (void)registered;
    juce::MessageManager::getInstance();
}

// Runs a program with its output in a log file; the child is ended by its id and waited for.
class ChildProcess {
public:
    ChildProcess(const std::string& program, const std::vector<std::string>& args, const std::string& log,
                 const Poco::Process::Env& env = {})
    {
        std::string script = "exec \"$0\"";
        for (size_t i = 0; i < args.size(); ++i)
            script += " \"${" + std::to_string(i + 1) + "}\"";
        script += " >>\"" + log + "\" 2>&1";
        Poco::Process::Args shellArgs = {"-c", script, program};
        shellArgs.insert(shellArgs.end(), args.begin(), args.end());
        mPid = Poco::Process::launch("/bin/sh", shellArgs, std::string(), nullptr, nullptr, nullptr, env).id();
    }
    ~ChildProcess() { Stop(); }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // SIGTERM, then SIGKILL after the grace period.
    void Stop(std::chrono::milliseconds grace = std::chrono::milliseconds(3000))
    {
        if (mPid <= 0)
            return;
        ::kill(mPid, SIGTERM);
        const auto deadline = std::chrono::steady_clock::now() + grace;
        int status = 0;
        while (::waitpid(mPid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                ::kill(mPid, SIGKILL);
                ::waitpid(mPid, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        mPid = -1;
    }

    // Exit code of a child that ends by itself within the time, else -1.
    int Wait(std::chrono::milliseconds limit)
    {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        int status = 0;
        while (std::chrono::steady_clock::now() < deadline) {
            if (::waitpid(mPid, &status, WNOHANG) == mPid) {
                mPid = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        Stop();
        return -1;
    }

    int GetPid() const { return mPid; }

private:
    int mPid = -1;
};

// Runs a program to its end, bounded in time; its exit code or -1.
inline int RunProgram(const std::string& program, const std::vector<std::string>& args, const std::string& log,
                      const Poco::Process::Env& env = {}, std::chrono::milliseconds limit = std::chrono::seconds(20))
{
    ChildProcess child(program, args, log, env);
    return child.Wait(limit);
}

// Steps the message loop until the condition holds or the time is up.
inline bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (condition())
            return true;
        juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
    }
    return condition();
}

inline size_t PeakBin(const v::Audio& audio)
{
    size_t best = 1;
    for (size_t k = 1; k < v::SpectrumAnalyser::kBins; ++k)
        if (audio.GetSpectrumValue(k) > audio.GetSpectrumValue(best))
            best = k;
    return best;
}

} // namespace zt::test
