/*
 * Checks compression, encodings, paths, file access, PNG output and the clock. Where Python is
 * installed it serves as a second implementation: the fixture's tests pass inputs through files in
 * a temporary folder and compare both directions. The other tests need no tools and fix the edges,
 * above all which exception each kind of bad input raises. Files are made in folders of their own,
 * but the clock source is shared by the process and must be put back.
 */
#include "tests/v/core/TestTools.h"

#include "v/core/time/v_Clock.h"
#include "v/core/files/v_Util.h"

#include <gtest/gtest.h>

#include <Poco/Exception.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <random>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The same seed gives the same bytes on each run and platform, because the standard fixes the
// sequence of mt19937. That is also why the engine is used directly and not through a
// distribution.
std::string RandomBytes(size_t size, unsigned seed)
{
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes)
        c = static_cast<char>(random() & 0xFF);
    return bytes;
}

// Runs a Python expression over each input in one process; "data" is the input, "out" the result.
std::vector<std::string> Python(const std::string& dir, const std::vector<std::string>& inputs, const std::string& code)
{
    for (size_t i = 0; i < inputs.size(); ++i)
        zt::test::WriteAll(dir + "/in" + std::to_string(i), inputs[i]);
    // The code is pasted into the script, so it must be an expression that yields bytes, as the
    // output is written in binary. The file names start from 0 again on each call; the results are
    // read before returning, so a later call may overwrite them.
    zt::test::WriteAll(dir + "/script.py", "import sys, zlib, base64, hashlib\n"
                                         "for i in range(int(sys.argv[2])):\n"
                                         "    data = open(sys.argv[1] + '/in' + str(i), 'rb').read()\n"
                                         "    out = " + code + "\n"
                                         "    open(sys.argv[1] + '/out' + str(i), 'wb').write(out)\n");
    EXPECT_EQ(zttest::Run(zttest::Python3() + " '" + dir + "/script.py' '" + dir + "' " + std::to_string(inputs.size())), 0);
    std::vector<std::string> outputs;
    for (size_t i = 0; i < inputs.size(); ++i)
        outputs.push_back(zt::test::ReadAll(dir + "/out" + std::to_string(i)));
    return outputs;
}

} // namespace

class UtilWithPython : public testing::Test {
protected:
    void SetUp() override
    {
        // A skip in SetUp keeps the test body from running at all, so mDir is not used while
        // empty.
        if (!zttest::HaveTool("python3"))
            GTEST_SKIP() << "python3 is not installed";
        mDir = zt::test::MakeTempDir("util-python");
    }
    std::string mDir;
};

TEST_F(UtilWithPython, ZlibStreamsGoBothWays)
{
    // One input shrinks well, one is random and hardly shrinks, and one is a single byte.
    const std::vector<std::string> inputs = {"<ztxml v='20'>" + std::string(5000, 'a') + "</ztxml>",
                                             RandomBytes(100000, 1), "x"};
    std::vector<std::string> compressed;
    for (const std::string& input : inputs) {
        compressed.push_back(v::Deflate(input));
        // The zlib header for a 32 KiB window and the default level.
        EXPECT_EQ(compressed.back().substr(0, 2), "\x78\x9C");
    }
    EXPECT_EQ(Python(mDir, compressed, "zlib.decompress(data)"), inputs);
    // These levels write different second header bytes, so Inflate must not insist on the one that
    // Deflate writes.
    for (size_t level : {1, 6, 9}) {
        const auto python = Python(mDir, inputs, "zlib.compress(data, " + std::to_string(level) + ")");
        for (size_t i = 0; i < inputs.size(); ++i)
            EXPECT_EQ(v::Inflate(python[i]), inputs[i]) << level;
    }
}

TEST_F(UtilWithPython, EncodingsAndDigestMatchPython)
{
    std::vector<std::string> inputs;
    // 0 to 5 go through the padding cases of Base64 and Base32; 53 to 55 lie around the 54 bytes
    // that fill one line of 72 characters.
    for (size_t size : {0, 1, 2, 3, 4, 5, 53, 54, 55, 1000, 20000})
        inputs.push_back(RandomBytes(size, static_cast<unsigned>(size)));
    const auto base64 = Python(mDir, inputs, "base64.b64encode(data)");
    const auto base64Lines = Python(mDir, inputs, "base64.encodebytes(data)");
    const auto base32 = Python(mDir, inputs, "base64.b32encode(data)");
    const auto md5 = Python(mDir, inputs, "hashlib.md5(data).hexdigest().encode()");
    for (size_t i = 0; i < inputs.size(); ++i) {
        std::string ours = v::EncodeBase64(inputs[i]);
        // EncodeBase64 breaks its lines with CR LF and b64encode has no breaks, so they are taken
        // out before comparing.
        ours.erase(std::remove(ours.begin(), ours.end(), '\r'), ours.end());
        ours.erase(std::remove(ours.begin(), ours.end(), '\n'), ours.end());
        EXPECT_EQ(ours, base64[i]) << inputs[i].size();
        // encodebytes breaks lines with a bare LF and at another length than ours, so this also
        // shows that the decoder takes line breaks wherever they are.
        EXPECT_EQ(v::DecodeBase64(base64Lines[i]), inputs[i]) << inputs[i].size();
        EXPECT_EQ(v::EncodeBase32(inputs[i]), base32[i]) << inputs[i].size();
        EXPECT_EQ(v::DecodeBase32(base32[i]), inputs[i]) << inputs[i].size();
        EXPECT_EQ(v::GetMD5Hex(inputs[i]), md5[i]) << inputs[i].size();
    }
}

TEST(Util, DeflateAndInflateEdges)
{
    // Empty stays empty both ways, without even a zlib header.
    EXPECT_EQ(v::Deflate(""), "");
    EXPECT_EQ(v::Inflate(""), "");
    // Plain text is refused, not passed through, so a caller that may hold either form has to tell
    // them apart first.
    EXPECT_THROW(v::Inflate("<?xml version='1.0'?><ztxml/>"), Poco::IOException);

    const std::string input = RandomBytes(20000, 7);
    const std::string compressed = v::Deflate(input);
    // Cut short, or with bytes after the end: an error, never a silent partial result.
    EXPECT_THROW(v::Inflate(compressed.substr(0, compressed.size() / 2)), Poco::IOException);
    // Cuts into the checksum that ends a zlib stream: all the data is there, but it can no longer
    // be confirmed.
    EXPECT_THROW(v::Inflate(compressed.substr(0, compressed.size() - 1)), Poco::IOException);
    EXPECT_THROW(v::Inflate(compressed + "junk"), Poco::IOException);
    std::string corrupt = compressed;
    // The flipped bits may still decode to something; the checksum at the end then gives the
    // change away.
    corrupt[corrupt.size() / 2] ^= 0x55;
    EXPECT_THROW(v::Inflate(corrupt), Poco::IOException);

    // A small bomb stays bounded by the cap.
    const std::string bomb = v::Deflate(std::string(1 << 20, '\0'));
    // Going over the cap raises another exception type than a damaged stream, so callers can tell
    // them apart.
    EXPECT_THROW(v::Inflate(bomb, 1000), Poco::DataFormatException);
    // The cap is inclusive: a result of exactly that size is accepted.
    EXPECT_EQ(v::InflateData(bomb.data(), bomb.size(), 1 << 20).size(), size_t(1) << 20);
}

TEST(Util, Base64LineBreaksAndDecodingErrors)
{
    const std::string line(72, '.');
    // 53 and 54 bytes both give 72 characters, but a break follows just the 54. It is written
    // after 54 bytes of input, even at the very end of the text, and not on reaching 72
    // characters.
    struct Row {
        size_t inputSize;
        std::vector<size_t> lineLengths; // of the output split at CR LF; an empty last line means a trailing CR LF
    } rows[] = {
        {3, {4}}, {53, {72}}, {54, {72, 0}}, {55, {72, 4}}, {108, {72, 72, 0}},
    };
    for (const Row& row : rows) {
        const std::string text = v::EncodeBase64(std::string(row.inputSize, 'q'));
        std::vector<size_t> lengths;
        size_t start = 0;
        for (size_t at; (at = text.find("\r\n", start)) != std::string::npos; start = at + 2)
            lengths.push_back(at - start);
        // What follows the last break, which is 0 when the text ends with one.
        lengths.push_back(text.size() - start);
        EXPECT_EQ(lengths, row.lineLengths) << row.inputSize;
    }
    // 53 is 17 groups of three and two bytes over. The groups fill 68 characters, and "qq" becomes
    // "cXE=".
    EXPECT_EQ(v::EncodeBase64(std::string(53, 'q')).substr(68), "cXE=");

    EXPECT_EQ(v::DecodeBase64("SGV s\r\nbG8\t="), "Hello");
    // In order: missing padding, a foreign character, data after the padding, a single character
    // that cannot make up a byte, and padding in front.
    for (const char* bad : {"SGVsbG8", "SG!sbG8=", "SGVsbG8=QQ==", "S===", "=AAA"})
        EXPECT_THROW(v::DecodeBase64(bad), Poco::DataFormatException) << bad;
    // Data after the padding, padding inside a group, too much padding, and small letters, which
    // are not accepted for capitals.
    for (const char* bad : {"MZXW6===X", "MZXW6Y=A", "MZXW6YQ=======", "mzxw6==="})
        EXPECT_THROW(v::DecodeBase32(bad), Poco::DataFormatException) << bad;
    EXPECT_EQ(v::EncodeBase32("foob"), "MZXW6YQ=");
    EXPECT_EQ(v::GetMD5Hex(""), "d41d8cd98f00b204e9800998ecf8427e");
}

TEST(Util, JoinPath)
{
    // Exactly one slash stands at the joint, whichever side brings it. A second part that starts
    // with a slash is still put below the first, and an empty one leaves the slash at the end.
    struct Row {
        const char* first;
        const char* second;
        const char* joined;
    } rows[] = {
        {"/a/b", "c.txt", "/a/b/c.txt"}, {"/a/b/", "c.txt", "/a/b/c.txt"}, {"/a/b", "/c", "/a/b/c"},
        {"a", "b/c", "a/b/c"},           {"/a", "", "/a/"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(v::JoinPath(row.first, row.second), row.joined) << row.first << " + " << row.second;
    EXPECT_EQ(v::JoinPath("/base", std::vector<std::string>{"x", "y/z.cfg"}), "/base/x/y/z.cfg");
}

TEST(Util, FilesAreTestedReadAndReplacedWhole)
{
    const std::string dir = zt::test::MakeTempDir("util-files");
    const std::string path = dir + "/data.bin";
    // A missing file, a folder and an empty path answer false without throwing, while ReadFile
    // throws for the missing one.
    EXPECT_FALSE(v::IsFileReadable(path));
    EXPECT_FALSE(v::IsFileReadable(dir));
    EXPECT_FALSE(v::IsFileReadable(""));
    EXPECT_THROW(v::ReadFile(path), Poco::FileNotFoundException);

    const std::string bytes = RandomBytes(70000, 3);
    v::WriteFile(bytes, path);
    EXPECT_TRUE(v::IsFileReadable(path));
    EXPECT_TRUE(v::IsFileWritable(path));
    EXPECT_EQ(v::ReadFile(path), bytes);

    // Replacing keeps the file's mode and writes through a symbolic link to its target.
    std::filesystem::permissions(path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    std::filesystem::create_symlink(path, dir + "/link.bin");
    v::WriteFileData("abc", 3, dir + "/link.bin");
    // Both sides are looked at: the link must still be a link, and the new bytes must be found
    // under the target's own name.
    EXPECT_TRUE(std::filesystem::is_symlink(dir + "/link.bin"));
    EXPECT_EQ(v::ReadFile(path), "abc");
    EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

    EXPECT_THROW(v::WriteFile("x", dir + "/missing/file"), Poco::FileNotFoundException);
    EXPECT_THROW(v::WriteFile("x", dir), Poco::FileException); // a directory is not replaced
    EXPECT_TRUE(std::filesystem::is_directory(dir));
}

// Only a regular file within its cap is read. The rest is refused at once, with the reason in words: a
// FIFO without waiting for a writer, a device or a huge file without reading it.
TEST(Util, ReadFileTakesOnlyARegularFileWithinItsCap)
{
    const std::string dir = zt::test::MakeTempDir("util-bounded");
    v::WriteFile(std::string(1000, 'a'), dir + "/full.txt");
    const std::string huge = dir + "/huge.glsl";
    const int fd = ::open(huge.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    // Sets the size without writing, so the file claims 600 MiB while its data takes up no such
    // space.
    ASSERT_EQ(::ftruncate(fd, 600ll << 20), 0);
    ::close(fd);
    const std::string pipe = dir + "/x.glsl";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    // A reader that waits in open() for a writer is let go, so that the fault fails the test instead of
    // hanging it.
    std::atomic<bool> done{false};
    // Started after the last ASSERT, because an early return with a joinable thread would end the
    // program.
    std::thread rescuer([&] {
        while (!done) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            // Opening a FIFO for writing with O_NONBLOCK fails while nobody has it open for
            // reading, so this succeeds just when a reader is there to be let go.
            if (const int writer = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC); writer >= 0)
                ::close(writer);
        }
    });

    const struct {
        std::string path;
        uint64_t cap;
        std::string reason;
    } refused[] = {
        {dir + "/full.txt", 999, "1000 bytes, over the limit of 999 bytes"},
        {huge, 1 << 20, "600 MiB, over the limit of 1 MiB"},
        {pipe, 1 << 20, "a named pipe, not a regular file"},
        {dir, 1 << 20, "a folder, not a regular file"},
        {"/dev/null", 1 << 20, "a device, not a regular file"},
        // Files of /proc report no size; the cap holds for what is read.
        {"/proc/self/status", 16, "larger than the limit of 16 bytes"},
    };
    for (const auto& row : refused) {
        SCOPED_TRACE(row.path);
        try {
            v::ReadFile(row.path, row.cap);
            ADD_FAILURE() << "read";
        } catch (const Poco::FileException& e) {
            // Poco's file exceptions are standard exceptions too, so this handler must come before
            // the general one.
            EXPECT_NE(e.displayText().find(row.path + ": " + row.reason), std::string::npos) << e.displayText();
        } catch (const std::exception& e) {
            ADD_FAILURE() << "no reason in words: " << e.what();
        }
    }
    done = true;
    rescuer.join();

    // A file exactly as long as the cap is read; with 999 above, the limit is fixed to the byte.
    EXPECT_EQ(v::ReadFile(dir + "/full.txt", 1000), std::string(1000, 'a'));
    // Although the file reports no size, its content must come back, so the reported size cannot
    // decide how much is read.
    EXPECT_NE(v::ReadFile("/proc/self/status", 1 << 20).find("VmRSS"), std::string::npos);
    EXPECT_EQ(v::DescribeSize(1), "1 byte");
    // 1536 / 1024 is 1.5, shown with its fraction; a whole number such as 3 GiB is shown without
    // one.
    EXPECT_EQ(v::DescribeSize(1536), "1.5 KiB");
    EXPECT_EQ(v::DescribeSize(3ull << 30), "3 GiB");
}

TEST(Util, EncodePNGMakesAPNGOrNothing)
{
    const unsigned char pixels[2 * 3 * 4] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255,
                                             0, 0, 0, 0,     9, 9, 9, 9,     1, 2, 3, 4};
    std::unique_ptr<Poco::Buffer<char>> png(v::EncodePNG(pixels, 3, 2, 4));
    // The signature takes 8 bytes and the IHDR chunk 25, so more than 33 means that something
    // follows the header.
    ASSERT_GT(png->size(), 33u);
    const std::string data(png->begin(), png->size());
    EXPECT_EQ(data.substr(0, 8), "\x89PNG\r\n\x1A\n");
    EXPECT_EQ(data.substr(12, 4), "IHDR");
    // Width 3 and height 2 as big-endian numbers of four bytes. The length is given because the
    // text starts with zero bytes.
    EXPECT_EQ(data.substr(16, 8), std::string("\0\0\0\x03\0\0\0\x02", 8));

    // A zero width, a negative height and five channels each give an empty buffer, not null and
    // not an exception, so callers must check the size. The buffer is theirs to delete.
    for (auto [w, h, c] : {std::tuple{0, 2, 4}, {3, -1, 4}, {3, 2, 5}}) {
        std::unique_ptr<Poco::Buffer<char>> refused(v::EncodePNG(pixels, w, h, c));
        EXPECT_EQ(refused->size(), 0u);
    }
}

TEST(Util, TheClockCanBeDriven)
{
    // Read from the real clock first, so that the end of the test can show it going on from there.
    const double first = v::GetElapsedMilliseconds();
    EXPECT_GE(first, 0.0);
    EXPECT_LT(first, 60000.0);

    v::ManualClock clock;
    v::SetClockSource(&clock);
    clock.SetMilliseconds(1500.0);
    EXPECT_EQ(v::GetElapsedMilliseconds(), 1500.0);
    EXPECT_EQ(v::GetElapsedMicroseconds(), 1500000.0);
    clock.AdvanceMilliseconds(0.25);
    // 0.25 has an exact binary form, so the sum can be compared without a tolerance.
    EXPECT_EQ(v::GetElapsedMilliseconds(), 1500.25);
    // The clock lives on this stack frame while the source is shared by the process, so it must be
    // taken out before the test returns. Null brings back the real clock.
    v::SetClockSource(nullptr);

    const double later = v::GetElapsedMilliseconds();
    EXPECT_GE(later, first);
    EXPECT_LT(later, first + 60000.0);
}
