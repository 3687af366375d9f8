/*
 * Runs a web server as a child process and steers it through files alone: bodies, statuses and
 * delays are written into its folder, and the requests are read back from its log. The folder is
 * emptied on construction, so fixtures alive together need different names.
 */
#pragma once

#include "tests/support/TempFolder.h"

#include <Poco/Pipe.h>
#include <Poco/PipeStream.h>
#include <Poco/Process.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace zt::test {

// A Python web server on 127.0.0.1 (web_fixture.py): files of a folder by request path, every request
// path logged.
class WebFixture {
public:
    explicit WebFixture(const std::string& name = "web")
        : mFolder(MakeTempDir(name)), mLog(mFolder + "/requests.log")
    {
        mProcess = std::make_unique<Poco::ProcessHandle>(
            Poco::Process::launch("/usr/bin/python3", {ZT_WEB_FIXTURE, mFolder, mLog}, nullptr, &mOut, nullptr));
        Poco::PipeInputStream stream(mOut);
        // Blocks until the child's first output line, taken as the port, so the address is known
        // once the constructor returns.
        std::getline(stream, mPort);
    }
    ~WebFixture()
    {
        Poco::Process::kill(*mProcess);
        // Collects the killed child, which would otherwise linger as a zombie.
        mProcess->wait();
    }

    std::string Address() const { return "http://127.0.0.1:" + mPort; }
    int Port() const { return std::stoi(mPort); }
    // Served for the request path, e.g. "/feed/linux/".
    void Put(const std::string& path, const std::string& body) const { WriteAll(File(path), body); }
    void SetStatus(const std::string& path, int status) const { WriteAll(File(path) + ".status", std::to_string(status)); }
    void SetDelay(const std::string& path, double seconds) const { WriteAll(File(path) + ".delay", std::to_string(seconds)); }
    std::vector<std::string> Requests() const
    {
        std::vector<std::string> lines;
        std::istringstream in(ReadAll(mLog));
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

private:
    std::string File(const std::string& path) const
    {
        // Drops the leading slash: "/feed/linux/" becomes "feed_linux_". "/a/b" and "/a_b"
        // therefore share one file.
        std::string name = path.substr(1);
        std::replace(name.begin(), name.end(), '/', '_');
        return mFolder + "/" + name;
    }

    // Must stay declared before mLog, whose initialiser reads it.
    std::string mFolder;
    std::string mLog;
    Poco::Pipe mOut;
    std::unique_ptr<Poco::ProcessHandle> mProcess;
    std::string mPort;
};

} // namespace zt::test
