/*
 * Gives loader tests a log recorder and small file helpers. While a LogCapture lives, its
 * collector stands in for the channel of the logger "v" and keeps each message's text; its
 * destructor puts the former channel and level back. The file helpers work in binary mode, so
 * bytes compare exactly on every platform.
 */
#pragma once

#include "v/core/logging/v_Log.h"

#include <Poco/AutoPtr.h>
#include <Poco/Channel.h>
#include <Poco/Logger.h>
#include <Poco/Message.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// Collects what the loader's logger says while it is alive.
class LogCapture {
public:
    LogCapture() : mLogger(v::GetLogger("v")), mOldChannel(mLogger.getChannel()), mOldLevel(mLogger.getLevel())
    {
        // The AutoPtr takes over the new object's first reference, so the lines stay readable
        // through mChannel whatever the logger holds.
        mChannel = new Collector();
        mLogger.setChannel(mChannel);
        mLogger.setLevel(Poco::Message::PRIO_INFORMATION);
    }
    ~LogCapture()
    {
        mLogger.setChannel(mOldChannel);
        mLogger.setLevel(mOldLevel);
    }
    const std::vector<std::string>& Lines() const { return mChannel->mLines; }
    bool Contains(const std::string& part) const
    {
        for (const std::string& line : Lines()) {
            if (line.find(part) != std::string::npos)
                return true;
        }
        return false;
    }

private:
    struct Collector : Poco::Channel {
        void log(const Poco::Message& message) override { mLines.push_back(message.getText()); }
        std::vector<std::string> mLines;
    };
    Poco::Logger& mLogger;
    Poco::Channel::Ptr mOldChannel;
    int mOldLevel;
    Poco::AutoPtr<Collector> mChannel;
};

// A fresh folder below the test's temporary HOME.
inline std::string MakeTempDir(const std::string& name)
{
    // Clearing the folder first keeps files of an earlier run with the same name from leaking into
    // this one.
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("zt-loader-" + name);
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir.string();
}

inline void WriteBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
