#include "tests/v/core/TestTools.h"

#include "v/core/logging/v_Log.h"

#include <gtest/gtest.h>

#include <Poco/AutoPtr.h>
#include <Poco/FormattingChannel.h>
#include <Poco/SimpleFileChannel.h>

#include <cctype>
#include <thread>

namespace {

struct LogLine {
    std::string mPriority;
    std::string mLogger;
    std::string mText;
};

// Matches "[HH:MM:SS.mmm][P][logger] text".
bool ParseLine(const std::string& line, LogLine& out)
{
    const std::string shape = "[00:00:00.000][";
    if (line.size() < shape.size() + 5)
        return false;
    for (size_t i = 0; i < shape.size(); ++i) {
        const bool digit = shape[i] == '0';
        if (digit ? !std::isdigit(static_cast<unsigned char>(line[i])) : line[i] != shape[i])
            return false;
    }
    const size_t priority = shape.size();
    if (std::string("FCEWNIDT").find(line[priority]) == std::string::npos || line.compare(priority + 1, 2, "][") != 0)
        return false;
    const size_t nameEnd = line.find("] ", priority + 3);
    if (nameEnd == std::string::npos)
        return false;
    out = {line.substr(priority, 1), line.substr(priority + 3, nameEnd - priority - 3), line.substr(nameEnd + 2)};
    return true;
}

// Lines of text as they went out.
std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

} // namespace

TEST(Log, FirstUseBuildsOneChainEvenWhenRacing)
{
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([i] { v::GetLogger("v.Race" + std::to_string(i)); });
    for (auto& thread : threads)
        thread.join();

    testing::internal::CaptureStderr();
    v::GetLogger("v.Race0").information("once");
    const std::vector<std::string> lines = SplitLines(testing::internal::GetCapturedStderr());
    // A second debug channel would print the line twice.
    ASSERT_EQ(lines.size(), 1u);
    LogLine line;
    ASSERT_TRUE(ParseLine(lines[0], line)) << lines[0];
    EXPECT_EQ(line.mPriority, "I");
    EXPECT_EQ(line.mLogger, "v.Race0");
    EXPECT_EQ(line.mText, "once");
}

TEST(Log, LinesReachStandardErrorAndTheLogFileAlike)
{
    const std::string dir = zt::test::MakeTempDir("log-file");
    // Attached before any logger exists: attaching builds the chain.
    Poco::AutoPtr<Poco::SimpleFileChannel> file(new Poco::SimpleFileChannel);
    file->setProperty("path", dir + "/app.log");
    file->setProperty("rotation", "256 K");
    file->open();
    file->duplicate();
    v::AddLogChannel(file.get());

    testing::internal::CaptureStderr();
    v::GetLogger("zt.ZTDocument").warning("Loading: 'a.ztproj'...");
    v::GetLogger("v.Config").error("Saving Config: FAILED: 'x'");
    const std::string err = testing::internal::GetCapturedStderr();

    const std::vector<std::string> stderrLines = SplitLines(err);
    const std::vector<std::string> fileLines = SplitLines(zt::test::ReadAll(dir + "/app.log"));
    EXPECT_EQ(stderrLines, fileLines);
    ASSERT_EQ(fileLines.size(), 2u);
    LogLine line;
    ASSERT_TRUE(ParseLine(fileLines[0], line)) << fileLines[0];
    EXPECT_EQ(line.mPriority, "W");
    EXPECT_EQ(line.mLogger, "zt.ZTDocument");
    EXPECT_EQ(line.mText, "Loading: 'a.ztproj'...");
    ASSERT_TRUE(ParseLine(fileLines[1], line)) << fileLines[1];
    EXPECT_EQ(line.mPriority, "E");
}

TEST(Log, TheFileRotatesAt256K)
{
    const std::string dir = zt::test::MakeTempDir("log-rotate");
    Poco::AutoPtr<Poco::SimpleFileChannel> file(new Poco::SimpleFileChannel);
    file->setProperty("path", dir + "/app.log");
    file->setProperty("rotation", "256 K");
    file->open();
    file->duplicate();
    v::AddLogChannel(file.get());

    Poco::Logger& logger = v::GetLogger("v.Rotate");
    const std::string text(100, 'x');
    testing::internal::CaptureStderr();
    for (int i = 0; i < 3000; ++i) // about 400 KiB of lines
        logger.information(text);
    testing::internal::GetCapturedStderr();

    // The channel switches between two files whenever the current one reaches 256 KiB.
    ASSERT_TRUE(std::filesystem::exists(dir + "/app.log.0"));
    const auto first = std::filesystem::file_size(dir + "/app.log");
    const auto second = std::filesystem::file_size(dir + "/app.log.0");
    EXPECT_GE(first, 256u * 1024u);
    EXPECT_LT(first, 256u * 1024u + 200u);
    EXPECT_LT(second, 256u * 1024u);
    EXPECT_GE(first + second, 3000u * 100u);
}

TEST(Log, DebugLevelFollowsTheTopLoggers)
{
    Poco::AutoPtr<zt::test::LogCapture> capture(new zt::test::LogCapture);
    capture->duplicate();
    v::AddLogChannel(capture.get());

    Poco::Logger& before = v::GetLogger("v.Before");
    testing::internal::CaptureStderr();
    before.debug("hidden");
    // What the application does when "general.debug" turns on.
    v::GetLogger("v").setLevel(Poco::Message::PRIO_DEBUG);
    v::GetLogger("zt").setLevel(Poco::Message::PRIO_DEBUG);
    v::GetLogger("v.After").debug("shown v");
    v::GetLogger("zt.After").debug("shown zt");
    v::GetLogger("v").debug("shown top");
    before.debug("still hidden");
    testing::internal::GetCapturedStderr();
    v::GetLogger("v").setLevel(Poco::Message::PRIO_INFORMATION);
    v::GetLogger("zt").setLevel(Poco::Message::PRIO_INFORMATION);

    EXPECT_FALSE(capture->Mentions("hidden"));
    EXPECT_TRUE(capture->Mentions("[D][v.After] shown v"));
    EXPECT_TRUE(capture->Mentions("[D][zt.After] shown zt"));
    EXPECT_TRUE(capture->Mentions("[D][v] shown top"));
}
