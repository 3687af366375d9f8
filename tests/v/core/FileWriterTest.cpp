/*
 * Checks a writer that carries out file writes and removals on its own thread and reports each
 * outcome under the ticket returned for the request. A test queues requests, calls Wait or lets
 * the writer's destructor finish them, then compares the results and the files on disk. Where
 * requests must pile up, a HeldWrite blocks the first one until its promise is set.
 */
#include "tests/v/core/TestTools.h"

#include "v/core/files/v_FileWriter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <stdexcept>
#include <string>

namespace {

// The writer's thread holds the first request in its encoding until the test lets it go.
struct HeldWrite {
    std::promise<void> mRelease;
    // Shared because the lambda from Encode is stored in a copyable function, and a plain
    // std::future cannot be copied. It is initialized from mRelease, which must therefore stay
    // declared above it.
    std::shared_future<void> mReleased = mRelease.get_future().share();
    v::FileWriter::Encode Encode() const
    {
        return [released = mReleased](const std::string& content) {
            released.wait();
            return content;
        };
    }
};

TEST(FileWriter, ANewerRequestForATargetReplacesTheOneThatWaits)
{
    const std::string dir = zt::test::MakeTempDir("file-writer-latest");
    HeldWrite held;
    v::FileWriter writer;
    const uint64_t first = writer.Write(dir + "/a", "held", held.Encode());
    const uint64_t older = writer.Write(dir + "/b", "older");
    const uint64_t other = writer.Write(dir + "/c", "other");
    // Takes over the place of the waiting "older", so b is still written before c and the results
    // come as first, newer, other.
    const uint64_t newer = writer.Write(dir + "/b", "newer");
    EXPECT_TRUE(writer.IsPending(first));
    EXPECT_FALSE(writer.IsPending(older));
    EXPECT_TRUE(writer.IsPending(newer));
    held.mRelease.set_value();
    writer.Wait();
    EXPECT_FALSE(writer.IsPending(newer));

    // In the order they were asked for, the replaced one without a result of its own.
    const std::vector<v::FileWriter::Result> results = writer.TakeResults();
    ASSERT_EQ(results.size(), 3u);
    EXPECT_EQ(results[0].mTicket, first);
    EXPECT_EQ(results[1].mTicket, newer);
    EXPECT_EQ(results[2].mTicket, other);
    for (const v::FileWriter::Result& result : results)
        EXPECT_TRUE(result.mDone) << result.mPath << ": " << result.mError;
    EXPECT_EQ(zt::test::ReadAll(dir + "/a"), "held");
    EXPECT_EQ(zt::test::ReadAll(dir + "/b"), "newer");
    // The earlier call already took the results out.
    EXPECT_TRUE(writer.TakeResults().empty());
}

TEST(FileWriter, FailuresAreReportedAndRemovalsFollowTheWritesBeforeThem)
{
    const std::string dir = zt::test::MakeTempDir("file-writer-failures");
    v::FileWriter writer;
    const uint64_t missing = writer.Write(dir + "/missing/file", "x");
    const uint64_t throwing = writer.Write(dir + "/kept", "new", [](const std::string&) -> std::string {
        throw std::runtime_error("no room");
    });
    // Whether the writer reaches this target before or after this line, its failing encoder must
    // leave "old" in place.
    zt::test::WriteAll(dir + "/kept", "old");
    writer.Write(dir + "/gone", "written first");
    // Makes sure the file exists on disk before its removal is requested.
    writer.Wait();
    writer.Remove(dir + "/gone");
    const uint64_t absent = writer.Remove(dir + "/never");
    writer.Wait();
    for (const v::FileWriter::Result& result : writer.TakeResults()) {
        SCOPED_TRACE(result.mPath);
        // Only the write into the missing directory and the one with the throwing encoder may
        // fail.
        EXPECT_EQ(result.mDone, result.mTicket != missing && result.mTicket != throwing);
        EXPECT_EQ(result.mError.empty(), result.mDone);
        if (result.mTicket == absent) {
            EXPECT_TRUE(result.mDone) << "a missing file counts as removed";
        }
    }
    EXPECT_EQ(zt::test::ReadAll(dir + "/kept"), "old");
    EXPECT_FALSE(std::filesystem::exists(dir + "/gone"));
}

TEST(FileWriter, WhatWaitsIsWrittenBeforeTheWriterEnds)
{
    const std::string dir = zt::test::MakeTempDir("file-writer-end");
    {
        HeldWrite held;
        // Declared after held, so it is destroyed first, and its destructor has to finish both
        // writes without a call to Wait.
        v::FileWriter writer;
        writer.Write(dir + "/first", "1", held.Encode());
        writer.Write(dir + "/second", "2");
        // Must happen inside the scope: otherwise the writer would be destroyed while its thread
        // still waits for the release.
        held.mRelease.set_value();
    }
    EXPECT_EQ(zt::test::ReadAll(dir + "/first"), "1");
    EXPECT_EQ(zt::test::ReadAll(dir + "/second"), "2");
}

} // namespace
