#pragma once

#include <Poco/Channel.h>
#include <Poco/Message.h>
#include <Poco/Mutex.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <sys/wait.h>

namespace zttest {

// A fresh folder below the test's temporary HOME.
inline std::string MakeTempDir(const std::string& name)
{
    std::filesystem::path dir = std::filesystem::path(std::getenv("HOME")) / name;
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir.string();
}

inline std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

inline void WriteAll(const std::string& path, const std::string& data)
{
    std::ofstream(path, std::ios::binary) << data;
}

// Runs a shell command line built only from the test's own fixed text; returns its exit status
// and puts its standard output into output.
inline int Run(const std::string& command, std::string* output = nullptr)
{
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return -1;
    std::string text;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        text.append(buffer, n);
    const int status = ::pclose(pipe);
    if (output)
        *output = text;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline bool HaveTool(const std::string& name)
{
    return Run("command -v " + name + " >/dev/null 2>&1") == 0;
}

// Debian's interpreter when present: it starts much faster than a version-manager shim.
inline std::string Python3()
{
    return std::filesystem::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
}

// Collects every formatted log line that reaches it.
class CaptureChannel : public Poco::Channel {
public:
    void log(const Poco::Message& message) override
    {
        Poco::Mutex::ScopedLock lock(mMutex);
        mLines.push_back(message.getText());
    }
    std::vector<std::string> Lines()
    {
        Poco::Mutex::ScopedLock lock(mMutex);
        return mLines;
    }
    bool Contains(const std::string& text)
    {
        for (const std::string& line : Lines())
            if (line.find(text) != std::string::npos)
                return true;
        return false;
    }
    void Clear()
    {
        Poco::Mutex::ScopedLock lock(mMutex);
        mLines.clear();
    }

private:
    Poco::Mutex mMutex;
    std::vector<std::string> mLines;
};

} // namespace zttest
