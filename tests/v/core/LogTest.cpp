/*
 * Checks the logging chain from outside: lines go in through loggers from v::GetLogger and are
 * read back from captured standard error, from log files or from a channel made by the test.
 * Loggers and chain belong to the whole process and no test takes its channel out again, so a line
 * also reaches outputs that earlier tests added. For that reason the tests log under names of
 * their own and look in fresh folders. A test that adds an output makes the channel, takes an
 * extra reference, adds it, logs while standard error is captured, then inspects what came out.
 */
#include "tests/support/MountedFolder.h"
#include "tests/v/core/TestTools.h"

#include "v/core/logging/v_Log.h"

#include <gtest/gtest.h>

#include <Poco/AutoPtr.h>
#include <Poco/Exception.h>
#include <Poco/FormattingChannel.h>

#include <algorithm>
#include <cctype>
#include <cstring>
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
    // A 0 stands for any digit; the other characters must match as they are. Ranges are not
    // checked, so 99:99:99.999 would pass as a time.
    const std::string shape = "[00:00:00.000][";
    // The 5 are the shortest possible rest: the priority letter, "][" and "] ". Logger name and
    // text may thus both be empty. The check also keeps the indexing below inside the line.
    if (line.size() < shape.size() + 5)
        return false;
    for (size_t i = 0; i < shape.size(); ++i) {
        const bool digit = shape[i] == '0';
        if (digit ? !std::isdigit(static_cast<unsigned char>(line[i])) : line[i] != shape[i])
            return false;
    }
    const size_t priority = shape.size();
    // The letter must be one of Poco's eight priorities, from fatal down to trace.
    if (std::string("FCEWNIDT").find(line[priority]) == std::string::npos || line.compare(priority + 1, 2, "][") != 0)
        return false;
    // The first "] " after the name's start ends the name, so a later one belongs to the text. In
    // "[12:00:00.123][I][v.Race0] once" the letter is at 15, the name fills 18 to 24, nameEnd is
    // 25 and the text starts at 27.
    const size_t nameEnd = line.find("] ", priority + 3);
    if (nameEnd == std::string::npos)
        return false;
    // Written once everything has matched, so a failed parse leaves out as it was.
    out = {line.substr(priority, 1), line.substr(priority + 3, nameEnd - priority - 3), line.substr(nameEnd + 2)};
    return true;
}

// Lines of text as they went out.
std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    // getline drops the line end, and a final line end adds no empty entry, so the tests can
    // compare exact line counts.
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

} // namespace

// The threads race to build the chain only while no logger exists yet, so this test has to run
// before those below.
TEST(Log, FirstUseBuildsOneChainEvenWhenRacing)
{
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([i] { v::GetLogger("v.Race" + std::to_string(i)); });
    for (auto& thread : threads)
        thread.join();

    // Starts after the join because the capture redirects standard error for the whole process,
    // and Google Test allows one capture at a time.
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
    Poco::AutoPtr<v::LogFileChannel> file(new v::LogFileChannel(dir + "/app.log", 256 * 1024));
    file->open();
    // The AutoPtr gives back one reference when the test ends. This second one keeps the channel
    // alive for the chain, which goes on using it in later tests.
    file->duplicate();
    v::AddLogChannel(file.get());

    testing::internal::CaptureStderr();
    v::GetLogger("zt.ZTDocument").warning("Loading: 'a.ztproj'...");
    v::GetLogger("v.Config").error("Saving Config: FAILED: 'x'");
    const std::string err = testing::internal::GetCapturedStderr();

    const std::vector<std::string> stderrLines = SplitLines(err);
    const std::vector<std::string> fileLines = SplitLines(zt::test::ReadAll(dir + "/app.log"));
    // Whole lines are compared, times included, so both outputs must show the same milliseconds
    // for a message.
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
    Poco::AutoPtr<v::LogFileChannel> file(new v::LogFileChannel(dir + "/app.log", 256 * 1024));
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
    // The limit is passed by the last line written, so the full file is over it by less than one
    // line; 200 is a bound above the line length.
    EXPECT_GE(first, 256u * 1024u);
    EXPECT_LT(first, 256u * 1024u + 200u);
    EXPECT_LT(second, 256u * 1024u);
    // Counts the text alone, without prefixes: less than this would mean that lines were lost in
    // the switch.
    EXPECT_GE(first + second, 3000u * 100u);
    // The user's alone: it may hold paths and names of their work.
    EXPECT_EQ(std::filesystem::status(dir + "/app.log").permissions(), std::filesystem::perms::owner_read |
                                                                          std::filesystem::perms::owner_write);
}

// The next file's name taken by a folder stands for a folder the user may not write: the rotation cannot
// begin it, as root too.
TEST(Log, ARotationThatCannotBeginItsNextFileGoesOnInTheCurrentOneThenDropsLinesAndEndsNothing)
{
    const std::string dir = zt::test::MakeTempDir("log-stuck");
    std::filesystem::create_directories(dir + "/app.log.0");
    // Something inside the folder keeps it from being removed the way an empty one could be.
    zt::test::WriteAll(dir + "/app.log.0/kept", "");
    // Leaves 262135 bytes, nine short of the limit, so the first line logged crosses it and the
    // second already asks for the next file.
    zt::test::WriteAll(dir + "/app.log", std::string(256 * 1024 - 10, '.') + "\n");
    Poco::AutoPtr<v::LogFileChannel> file(new v::LogFileChannel(dir + "/app.log", 256 * 1024));
    file->open();
    file->duplicate();
    v::AddLogChannel(file.get());
    Poco::Logger& logger = v::GetLogger("v.Stuck");

    const std::string text(100, 'x');
    // Counts the places where a message occurs, so that a message repeated for each dropped line
    // would show.
    const auto count = [](const std::string& said, const std::string& text) {
        size_t n = 0;
        for (size_t at = said.find(text); at != std::string::npos; at = said.find(text, at + 1))
            ++n;
        return n;
    };
    testing::internal::CaptureStderr();
    for (int i = 0; i < 6000; ++i) // about 800 KiB of lines
        logger.information(text);
    std::string said = testing::internal::GetCapturedStderr();
    // The path in the message tells this channel from those that earlier tests left in the chain.
    EXPECT_EQ(count(said, "Cannot begin the log file '" + dir + "/app.log.0': Is a directory. Its lines go on in '" +
                              dir + "/app.log' while there is room."),
              1u);
    EXPECT_EQ(count(said, "Cannot write the log file '" + dir + "/app.log': File too large."), 1u);
    // The current file may grow to twice the limit. With lines of 128 bytes, 2049 of them bring it
    // from 262135 to 524407 bytes, 119 over 512 KiB, and the remaining 3951 are dropped.
    const auto size = std::filesystem::file_size(dir + "/app.log");
    EXPECT_GE(size, 512u * 1024u);
    EXPECT_LT(size, 512u * 1024u + 200u);

    // Once the name is free the next line begins it.
    std::filesystem::remove_all(dir + "/app.log.0");
    testing::internal::CaptureStderr();
    logger.information("rotated");
    testing::internal::GetCapturedStderr();
    EXPECT_NE(zt::test::ReadAll(dir + "/app.log.0").find("rotated"), std::string::npos);
    file->close();
}

TEST(Log, DebugLevelFollowsTheTopLoggers)
{
    Poco::AutoPtr<zt::test::LogCapture> capture(new zt::test::LogCapture);
    capture->duplicate();
    v::AddLogChannel(capture.get());

    // A Poco logger copies its level from its nearest ancestor when it is created, and a later
    // change to the ancestor does not reach it. This one therefore stays at the level it starts
    // with, while the loggers named After are created under the new level.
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
    // Put back because the levels outlive the test; loggers created later start from these two
    // again.
    v::GetLogger("v").setLevel(Poco::Message::PRIO_INFORMATION);
    v::GetLogger("zt").setLevel(Poco::Message::PRIO_INFORMATION);

    EXPECT_FALSE(capture->Mentions("hidden"));
    EXPECT_TRUE(capture->Mentions("[D][v.After] shown v"));
    EXPECT_TRUE(capture->Mentions("[D][zt.After] shown zt"));
    EXPECT_TRUE(capture->Mentions("[D][v] shown top"));
}

namespace {

// An output that fails while told to, as a file on a full disk does.
class FailingChannel : public Poco::Channel {
public:
    void log(const Poco::Message& message) override
    {
        // Thrown before the line is stored, so mLines holds just the lines that were taken.
        if (mFailing)
            throw Poco::WriteFileException("Cannot write file", "app.log");
        mLines.push_back(message.getText());
    }
    // Counted so that a test can see the logging code open the output again after a failure.
    void open() override { ++mOpens; }
    bool mFailing = false;
    int mOpens = 0;
    std::vector<std::string> mLines;

protected:
    // Protected as for other reference-counted Poco objects: release() destroys the channel, so it
    // cannot live on the stack.
    ~FailingChannel() override = default;
};

} // namespace

TEST(Log, AFailingOutputDropsItsLinesSaysSoOnceAndTakesLinesAgainOnceItWorks)
{
    Poco::AutoPtr<FailingChannel> output(new FailingChannel);
    output->duplicate();
    v::AddLogChannel(output.get());
    Poco::Logger& logger = v::GetLogger("v.Failing");

    output->mFailing = true;
    testing::internal::CaptureStderr();
    for (int i = 0; i < 3; ++i)
        EXPECT_NO_THROW(logger.error("unwritten " + std::to_string(i)));
    const std::vector<std::string> said = SplitLines(testing::internal::GetCapturedStderr());
    // The lines still reach standard error; the failure is said there once.
    EXPECT_EQ(std::count_if(said.begin(), said.end(),
                            [](const std::string& line) { return line.rfind("Cannot write the log", 0) == 0; }),
              1)
        << testing::PrintToString(said);
    // Each of the three errors must still come out on standard error, although the output threw on
    // it.
    EXPECT_EQ(std::count_if(said.begin(), said.end(),
                            [](const std::string& line) { return line.find("unwritten") != std::string::npos; }),
              3);

    // Opened again for the next line, which it takes once it works.
    output->mFailing = false;
    // Taken as a starting point because the number of openings during the failures is left open.
    const int opens = output->mOpens;
    testing::internal::CaptureStderr();
    logger.error("kept");
    testing::internal::GetCapturedStderr();
    EXPECT_GT(output->mOpens, opens);
    ASSERT_FALSE(output->mLines.empty());
    EXPECT_NE(output->mLines.back().find("kept"), std::string::npos);
}

TEST(Log, TheLogFileOnAFullDiskDropsLinesAndGoesOnWhenThereIsRoomAgain)
{
    const std::string dir = zt::test::MakeTempDir("log-full");
    // Declared before the channel, so it is destroyed after the test's own reference to the
    // channel is gone.
    zt::test::MountedFolder disk(dir + "/disk", 256 * 1024);
    if (!disk.IsMounted())
        GTEST_SKIP() << "this test may not mount a small disk: " << std::strerror(disk.MountError());
    Poco::AutoPtr<v::LogFileChannel> file(new v::LogFileChannel(disk.Path() + "/app.log", 256 * 1024));
    file->open();
    file->duplicate();
    v::AddLogChannel(file.get());
    Poco::Logger& logger = v::GetLogger("v.FullDisk");

    // Filled after the channel was opened, so what fails is the writing of a line and not the
    // creation of the file.
    ASSERT_TRUE(disk.Fill());
    testing::internal::CaptureStderr();
    for (int i = 0; i < 3; ++i)
        EXPECT_NO_THROW(logger.error("on a full disk " + std::to_string(i)));
    const std::string said = testing::internal::GetCapturedStderr();
    const std::string failure =
        "Cannot write the log file '" + disk.Path() + "/app.log': No space left on device.";
    EXPECT_NE(said.find(failure), std::string::npos) << said;
    // First and last place being equal means that the message was said exactly once for the three
    // lines.
    EXPECT_EQ(said.find(failure), said.rfind(failure)) << said;

    disk.Free();
    testing::internal::CaptureStderr();
    logger.error("room again");
    testing::internal::GetCapturedStderr();
    EXPECT_NE(zt::test::ReadAll(disk.Path() + "/app.log").find("room again"), std::string::npos);
    // The channel stays in the chain: the lines of the tests after this one go to the folder under the disk.
    file->close();
}
