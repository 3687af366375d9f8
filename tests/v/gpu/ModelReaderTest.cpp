// Model files are read by the reader program in a process of its own: formats by content, hostile files
// refused in words, and the program's side checking every answer before it takes anything from it.
#include "tests/support/LogCapture.h"
#include "tests/support/ModelReaderForTests.h"
#include "tests/v/gpu/ModelFileMakers.h"

#include "v/core/files/v_Util.h"
#include "v/core/text/v_Text.h"
#include "v/gpu/meshes/v_Mesh.h"
#include "v/gpu/meshes/v_ModelFormats.h"
#include "v/gpu/meshes/v_ModelReader.h"
#include "v/gpu/meshes/v_ModelStream.h"

#include <Poco/Path.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

using namespace zt_models;
using namespace std::chrono_literals;

// Files go into the home directory under the exact name given, so a test can choose an ending that
// contradicts the content.
std::string WriteModel(const std::string& name, const Bytes& bytes)
{
    // The home directory is also where the tests look for missing files, so no test may write a
    // name that another row expects to be absent.
    const std::string path = v::JoinPath(Poco::Path::home(), name);
    // The stream is a temporary that is flushed and closed at the end of this statement, so the
    // file is whole before another process opens it.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

// The positions of the triangle, whatever order the importer left them in.
std::multiset<std::vector<float>> Corners(const v::MeshGeometry& geometry)
{
    // A multiset ignores the order of the corners but still counts duplicates, so a corner that
    // appears twice does not pass for two different ones.
    std::multiset<std::vector<float>> corners;
    // The bound is written as i + 2 < size because size - 2 would wrap around for an empty vector.
    // Nine floats give i = 0, 3 and 6; an empty geometry gives no corners.
    for (size_t i = 0; i + 2 < geometry.mPositions.size(); i += 3)
        corners.insert({geometry.mPositions[i], geometry.mPositions[i + 1], geometry.mPositions[i + 2]});
    return corners;
}

// Compared as a whole string with the reason that comes back, so a change to the list of formats
// or to the wording has to be made here too.
const char* const kNotOffered = "its content is not in a model format the program reads (obj, fbx, dae, gltf, glb, ply, x)";

// Only bytes are passed to the detection, never a file name, so a wrong answer here can only come
// from the content.
TEST(ModelFormatsTest, TheContentAloneDecidesTheFormat)
{
    for (const ModelFile& file : TriangleModels())
        EXPECT_EQ(v::DetectModelFormat(file.bytes), file.format) << file.name;

    // Rows that contain zero bytes give Bytes an explicit length, because a plain literal would
    // end at its first zero. "v 0 0 0\n\0" needs 9: eight characters of text and the zero that
    // makes it no longer text.
    const struct {
        const char* name;
        Bytes bytes;
        v::ModelFormat format;
    } rows[] = {
        {"OBJ after a byte-order mark and blank lines", "\xEF\xBB\xBF\n\n  v 0 0 0\nf 1 1 1\n", v::ModelFormat::OBJ},
        {"OBJ statements continued on the next line", "g a \\\n b\nv 0 0 0\n", v::ModelFormat::OBJ},
        // The head ends inside a line, which is not judged.
        {"OBJ cut by the head", "v 0 0 0\n" + Bytes(v::kModelHeadBytes, '#'), v::ModelFormat::OBJ},
        {"Collada without a declaration", "<COLLADA version=\"1.4.1\"/>", v::ModelFormat::DAE},
        {"binary X", "xof 0303bin 0064", v::ModelFormat::X},
        {"PLY with CR LF lines", "ply\r\nformat ascii 1.0\r\n", v::ModelFormat::PLY},
        {"glTF 1 binary", Bytes("glTF\1\0\0\0\0\0\0\0", 12), v::ModelFormat::GLB},
        {"Object File Format", HugeOFF(), v::ModelFormat::NONE},
        {"ASCII STL", "solid t\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\n", v::ModelFormat::NONE},
        {"PNG", Bytes("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), v::ModelFormat::NONE},
        {"nothing", "", v::ModelFormat::NONE},
        {"only comments", "# v 0 0 0\n", v::ModelFormat::NONE},
        {"an OBJ line the format has no statement for", "v 0 0 0\nsolid 1\n", v::ModelFormat::NONE},
        {"text with a zero byte", Bytes("v 0 0 0\n\0", 9), v::ModelFormat::NONE},
        {"JSON that names nothing of glTF", "{\"version\": 2}", v::ModelFormat::NONE},
        {"XML that is not Collada", "<?xml version=\"1.0\"?><svg/>", v::ModelFormat::NONE},
        {"X of an unknown encoding", "xof 0303xml 0032", v::ModelFormat::NONE},
        {"PLY without its format line", "ply\nelement vertex 3\n", v::ModelFormat::NONE},
        {"GLB of an unknown version", Bytes("glTF\3\0\0\0\0\0\0\0", 12), v::ModelFormat::NONE},
        {"FBX text that begins otherwise", "; FBX\nObjects:  {\n}\n", v::ModelFormat::NONE},
    };
    // Each row carries its name into the failure message, since the bytes themselves would be
    // unreadable there.
    for (const auto& row : rows)
        EXPECT_EQ(v::DetectModelFormat(row.bytes), row.format) << row.name;
}

// Goes the whole way through Mesh::LoadGeometry, so the detection, the reader process and the
// check of its answer all have to agree for a row to pass.
TEST(ModelReaderTest, EveryOfferedFormatIsReadWhateverTheFileIsCalled)
{
    // Stops the test at once if another program is configured, because the results below would
    // then say nothing about the reader that belongs to this build.
    ASSERT_EQ(v::ModelReader::GetInstance().GetProgram(), ZT_MODEL_READER_PATH);
    // Named as a picture, with no extension, and as another format the program reads.
    const char* const endings[] = {".png", "", ".ply", ".OBJ"};
    // Zeros and ones are exact as floats, so the corners can be compared for equality without a
    // tolerance, even after an importer has parsed them from text.
    const std::multiset<std::vector<float>> triangle = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    size_t row = 0;
    for (const ModelFile& file : TriangleModels()) {
        // The row number keeps two files of the same format from overwriting each other, since
        // their extension alone would give both the same base name.
        const std::string base = std::string("model-") + v::ModelFormatExtension(file.format) + std::to_string(row);
        // The endings are dealt out in turn: row 0 gets .png, row 1 none, row 2 .ply, row 3 .OBJ
        // and row 4 .png again.
        const std::string name = base + endings[row++ % std::size(endings)];
        const std::string path = WriteModel(name, file.bytes);
        v::MeshGeometry geometry;
        std::string reason;
        EXPECT_TRUE(v::Mesh::LoadGeometry(path, geometry, &reason)) << file.name << " as " << name << ": " << reason;
        EXPECT_EQ(Corners(geometry), triangle) << file.name;
        // Three indices are one triangle. Nine normal floats and six texture coordinate floats are
        // three and two for each of three vertices, so the arrays must stay in step with the
        // positions.
        EXPECT_EQ(geometry.mIndices.size(), 3u) << file.name;
        EXPECT_EQ(geometry.mNormals.size(), 9u) << file.name;
        EXPECT_EQ(geometry.mTexCoords.size(), 6u) << file.name;
    }
}

// Every row has to fail with its exact reason, leave the geometry empty, and put the same reason
// in the log beside the path.
TEST(ModelReaderTest, WhatCannotBeReadIsRefusedInWordsNamingTheFile)
{
    // Made before the rows run, so the row of the same name finds a pipe already there and not a
    // regular file.
    const std::string fifo = v::JoinPath(Poco::Path::home(), "pipe.obj");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const struct {
        const char* name;
        Bytes bytes;
        std::string reason;
    } rows[] = {
        // Formats the program does not offer, named as one it does and with no extension at all.
        {"off-named.obj", HugeOFF(), kNotOffered},
        {"off-unnamed", HugeOFF(), kNotOffered},
        {"stl-named.ply", "solid t\nfacet normal 0 0 1\n", kNotOffered},
        {"picture.fbx", Bytes("\x89PNG\r\n\x1a\n", 8), kNotOffered},
        {"empty.obj", "", kNotOffered},
        // The importer's own faults end the reader, not the test.
        {"crash.x", CrashingX(), "the model reader crashed on it (SIGSEGV)"},
        {"huge.ply", HugePLY(), "reading it needed more than 1024 MiB"},
        // A pipe is never opened for reading: it would hold the reader until its deadline.
        {"pipe.obj", "", "not a regular file"},
        {"", "", "not a regular file"},
        {"missing.obj", "", "the file cannot be opened: No such file or directory"},
        // A name that would forge a log line of its own.
        {"missing\n[00:00:00.000][N][zt] forged.obj", "", "the file cannot be opened: No such file or directory"},
    };
    // Captures from before the first row, so the refusals of all rows collect in one log. The path
    // in each expected message tells them apart.
    zt::test::ScopedLogCapture log;
    for (const auto& row : rows) {
        const std::string name = row.name;
        const std::string path = v::JoinPath(Poco::Path::home(), name);
        // Only rows with bytes are written, plus empty.obj, which must exist with no content.
        // Writing pipe.obj would block, as opening a pipe for writing waits for a reader, and
        // writing a missing file would make it exist.
        if (!row.bytes.empty() || name.rfind("empty", 0) == 0)
            WriteModel(name, row.bytes);
        const auto start = std::chrono::steady_clock::now();
        v::MeshGeometry geometry;
        std::string reason;
        EXPECT_FALSE(v::Mesh::LoadGeometry(path, geometry, &reason)) << name;
        EXPECT_EQ(reason, row.reason) << name;
        // Eight seconds lies below the 10 s that the reader is allowed, so a refusal that came
        // only from running out of time fails here even if its words were right.
        EXPECT_LT(std::chrono::steady_clock::now() - start, 8s) << name << " waited for the deadline";
        EXPECT_EQ(geometry.GetVertexCount(), 0u);
        // The log holds the path with its control characters escaped while the returned reason has
        // no path at all. For the forged name this means the line break never reaches the log as a
        // real one.
        EXPECT_TRUE(log->Contains("v.ModelReader", "'" + v::EscapeControlChars(path) + "' cannot be read: " + row.reason))
            << name;
    }
}

// What the program makes of the reader's answers, hostile ones among them.
struct AnswerBytes {
    // Stands in for the pipe: the answer is held in memory and offset marks how much of it has
    // been consumed.
    Bytes bytes;
    size_t offset = 0;
    // Gives all the bytes asked for or none. A failed read leaves both the offset and the caller's
    // data as they were.
    bool Read(void* data, size_t size)
    {
        // Subtracting keeps the test free of overflow for a huge size, and offset never passes the
        // end, so the difference cannot wrap. With 24 bytes and offset 20, a read of 8 fails
        // because only 4 are left.
        if (size > bytes.size() - offset)
            return false;
        std::memcpy(data, bytes.data() + offset, size);
        offset += size;
        return true;
    }
};

// Runs one of the stream writers against a sink that accepts everything and returns what it wrote,
// so the tests start from answers in the real format and damage those.
Bytes Written(const std::function<bool(const v::ModelStreamWrite&)>& write)
{
    Bytes bytes;
    EXPECT_TRUE(write([&](const void* data, size_t size) {
        bytes.append(static_cast<const char*>(data), size);
        return true;
    }));
    return bytes;
}

// The text serves two outcomes: for a refusal it holds the reader's own words, for a malformed
// answer the problem that was found.
v::ModelAnswer Answer(const Bytes& bytes, v::MeshGeometry& geometry, std::string& text)
{
    // A fresh source for each call, so every answer is read from its first byte.
    AnswerBytes source{bytes};
    return v::ReadModelAnswer([&](void* data, size_t size) { return source.Read(data, size); }, geometry, text);
}

// Four bytes with the lowest first, the form of the counts and indices in an answer: Word(3) is 03
// 00 00 00.
Bytes Word(uint32_t value)
{
    Bytes out;
    PutLE(out, value, 4);
    return out;
}

// First a round trip of both kinds of answer, then every shorter prefix of them, then single
// fields changed one at a time so that each row can only fail for its own reason.
TEST(ModelAnswerTest, AnAnswerIsTakenOnlyWhenEveryCountAndIndexHolds)
{
    v::MeshGeometry sent;
    // All optional arrays are filled, so the cuts below fall inside each of them as well as inside
    // the header.
    sent.mPositions = TrianglePositions();
    sent.mNormals = {0, 0, 1, 0, 0, 1, 0, 0, 1};
    sent.mTexCoords = {0, 0, 1, 0, 0, 1};
    sent.mIndices = {0, 1, 2};
    const Bytes geometry = Written([&](const v::ModelStreamWrite& write) { return v::WriteModelGeometry(sent, write); });
    const Bytes refusal = Written([](const v::ModelStreamWrite& write) { return v::WriteModelRefusal("no", write); });

    v::MeshGeometry got;
    std::string text;
    // An assertion, not an expectation: the damaged answers below prove nothing unless the
    // undamaged one is accepted.
    ASSERT_EQ(Answer(geometry, got, text), v::ModelAnswer::GEOMETRY);
    EXPECT_EQ(got.mPositions, sent.mPositions);
    EXPECT_EQ(got.mNormals, sent.mNormals);
    EXPECT_EQ(got.mTexCoords, sent.mTexCoords);
    EXPECT_EQ(got.mIndices, sent.mIndices);
    // The same geometry and text are passed again, so the refusal is read over the results of the
    // answer before it.
    ASSERT_EQ(Answer(refusal, got, text), v::ModelAnswer::REFUSED);
    EXPECT_EQ(text, "no");

    // Every answer cut short is refused, whatever it was cut after.
    for (const Bytes& whole : {geometry, refusal})
        for (size_t length = 0; length < whole.size(); ++length)
            ASSERT_EQ(Answer(whole.substr(0, length), got, text), v::ModelAnswer::MALFORMED) << length;

    // The counts stand after the magic and the kind: vertices at 12, indices at 16, flags at 20.
    const auto with = [&](size_t at, uint32_t value) { return Bytes(geometry).replace(at, 4, Word(value)); };
    // The magic takes 8 bytes and the kind 4. The rows that append three words to this supply only
    // the counts and flags, with no data behind them, so the bound must be checked before any data
    // is read.
    const Bytes header = geometry.substr(0, 12);
    const struct {
        const char* name;
        Bytes bytes;
        std::string problem;
    } rows[] = {
        {"another magic", "ZTMODEL2" + geometry.substr(8), "it does not begin as an answer"},
        {"an unknown kind", with(8, 7), "its kind is 7"},
        // Refused from the counts alone: nothing is allocated for them.
        {"too many vertices", header + Word(v::kMaxModelVertices + 1) + Word(3) + Word(0),
         "1048577 vertices, above the bound"},
        {"too many indices", header + Word(3) + Word(v::kMaxModelIndices + 3) + Word(0), "6291459 indices, above the bound"},
        {"part of a triangle", with(16, 2), "2 indices, not whole triangles"},
        {"unknown flags", with(20, 4), "its flags are 4"},
        {"an index past the vertices", geometry.substr(0, geometry.size() - 4) + Word(3), "index 3 names no vertex of 3"},
        {"a negative index", geometry.substr(0, geometry.size() - 4) + Word(0xffffffff),
         "index 4294967295 names no vertex of 3"},
        {"a reason past its bound", refusal.substr(0, 12) + Word(v::kMaxModelReasonBytes + 1) + Bytes(1025, 'r'),
         "its reason is 1025 bytes long"},
    };
    // The index bound is exceeded by 3 and not by 1: 6291459 is still a multiple of three, so the
    // row meets the bound and not the rule about whole triangles. The overlong reason likewise
    // brings all its 1025 bytes, so it is not merely cut short.
    for (const auto& row : rows) {
        EXPECT_EQ(Answer(row.bytes, got, text), v::ModelAnswer::MALFORMED) << row.name;
        EXPECT_EQ(text, row.problem) << row.name;
        // Even when only the last index is wrong and the positions before it were sound, nothing
        // of the geometry is handed out.
        EXPECT_TRUE(got.mPositions.empty() && got.mIndices.empty()) << row.name;
    }
}

// The program's side with stand-ins for the reader, scripts that answer as the row says.
class ModelReaderProcess : public testing::Test {
protected:
    // Writes an executable Python script into the home directory and returns its path, to be run
    // where the reader program would be. The row names are used as file names, spaces included.
    std::string Script(const std::string& name, const std::string& body)
    {
        const std::string path = v::JoinPath(Poco::Path::home(), name);
        // No core file from the rows that die of a signal.
        std::ofstream(path) << "#!/usr/bin/env python3\nimport os, sys, struct, time, signal, resource\n"
                               "resource.setrlimit(resource.RLIMIT_CORE, (0, 0))\n"
                            << body;
        // The script is started directly through its first line, so it needs the execute
        // permission. The stream above is already closed by now.
        chmod(path.c_str(), 0700);
        return path;
    }
};

// Python that writes this answer to the answer descriptor.
std::string Send(const std::string& bytes)
{
    // Every byte becomes a hexadecimal escape, so quotes, backslashes, line breaks and zeros
    // cannot end or alter the Python literal. A Z, 0x5a, is written as \x5a.
    std::string literal;
    // Unsigned, so that c >> 4 stays within 0 to 15. A signed 0xff would shift to -1 and index
    // before the digits.
    for (unsigned char c : bytes)
        literal += "\\x" + std::string(1, "0123456789abcdef"[c >> 4]) + "0123456789abcdef"[c & 15];
    // The script writes to descriptor 3, where the reader's end of the answer pipe is expected.
    return "os.write(3, b'" + literal + "')\n";
}

TEST_F(ModelReaderProcess, TheReaderStartsWithItsArgumentsAloneAndOnlyItsAnswerPipe)
{
    // A descriptor of the program's own that is not closed on exec, above any the script opens itself.
    const int opened = ::open("/dev/null", O_RDONLY);
    // F_DUPFD takes the lowest free descriptor from 200 upwards and leaves its close-on-exec flag
    // clear, so the child would inherit it unless the launch closes it.
    const int leaked = ::fcntl(opened, F_DUPFD, 200);
    ::close(opened);
    // Also catches a failed open or duplication, which gives -1 and would make the search for it
    // in the child meaningless.
    ASSERT_GE(leaked, 200);
    // The reason carries what the reader found.
    const std::string program = Script("describe",
                                       "fds = sorted(int(f) for f in os.listdir('/proc/self/fd'))\n"
                                       "text = repr([sys.argv[1:], " + std::to_string(leaked) + " in fds, "
                                       "[os.readlink('/proc/self/fd/%d' % f)[:5] for f in range(4)], "
                                       "os.getpgrp() == os.getpid(), os.getppid() == int(sys.argv[1])]).encode()\n"
                                       "os.write(3, b'ZTMODEL1' + struct.pack('=II', 1, len(text)) + text)\n");
    // A shell would split this name or run what it names.
    const std::string path = "/tmp/it's \"a\" model; touch x $(id).obj";
    // The script builds a refusal by hand: the magic, kind 1, the length and then the text. That
    // is why its findings arrive as the reason of a refused reading.
    const v::ModelReading reading = v::RunModelReaderProcess(program, path, nullptr);
    ::close(leaked);
    ASSERT_EQ(reading.mOutcome, v::ModelReading::REFUSED) << reading.mReason;
    // The list in order: the arguments are the parent's process id and the untouched path, the
    // extra descriptor is absent, descriptors 0 to 2 lead into /dev and 3 is a pipe, and the child
    // leads its own process group under this process. The quote is escaped because Python's repr
    // does so for text holding both kinds.
    EXPECT_EQ(reading.mReason, "[['" + std::to_string(getpid()) + "', '/tmp/it\\'s \"a\" model; touch x $(id).obj'], False, "
                               "['/dev/', '/dev/', '/dev/', 'pipe:'], True, True]");
}

// The outcome depends on both the answer and the way the process ended: a complete geometry counts
// only if nothing follows it and the reader then exits with status 0.
TEST_F(ModelReaderProcess, EveryWayTheReaderEndsGivesItsReason)
{
    // Without normals and texture coordinates, so this also sends an answer in which the optional
    // arrays are absent.
    v::MeshGeometry triangle;
    triangle.mPositions = TrianglePositions();
    triangle.mIndices = {0, 1, 2};
    const Bytes geometry = Written([&](const v::ModelStreamWrite& write) { return v::WriteModelGeometry(triangle, write); });
    const struct {
        const char* name;
        std::string body;
        v::ModelReading::Outcome outcome;
        std::string reason;
    } rows[] = {
        {"geometry", Send(geometry), v::ModelReading::READ, ""},
        {"refusal", Send(Written([](const v::ModelStreamWrite& w) { return v::WriteModelRefusal("its words", w); })),
         v::ModelReading::REFUSED, "its words"},
        {"crash", "os.kill(os.getpid(), signal.SIGABRT)\n", v::ModelReading::REFUSED,
         "the model reader crashed on it (SIGABRT)"},
        {"crash after its answer", Send(geometry) + "os.kill(os.getpid(), signal.SIGSEGV)\n", v::ModelReading::REFUSED,
         "the model reader crashed on it (SIGSEGV)"},
        {"processor time", "os.kill(os.getpid(), signal.SIGXCPU)\n", v::ModelReading::REFUSED,
         "reading it took longer than 10 s"},
        {"memory", "sys.exit(3)\n", v::ModelReading::REFUSED, "reading it needed more than 1024 MiB"},
        {"no answer", "sys.exit(0)\n", v::ModelReading::REFUSED,
         "the model reader's answer is malformed: it ended before its header"},
        {"another status", Send(geometry) + "sys.exit(5)\n", v::ModelReading::REFUSED,
         "the model reader ended with status 5"},
        // Not waited for: the reader that writes on is ended at once.
        {"more after its answer", Send(geometry + "x") + "time.sleep(60)\n", v::ModelReading::REFUSED,
         "the model reader's answer is malformed: something follows it"},
        {"an index past the vertices", Send(geometry.substr(0, geometry.size() - 4) + Word(9)) + "time.sleep(60)\n",
         v::ModelReading::REFUSED, "the model reader's answer is malformed: index 9 names no vertex of 3"},
    };
    for (const auto& row : rows) {
        const auto start = std::chrono::steady_clock::now();
        // The scripts never open model.obj, so it need not exist.
        const v::ModelReading reading = v::RunModelReaderProcess(Script(row.name, row.body), "model.obj", nullptr);
        EXPECT_EQ(reading.mOutcome, row.outcome) << row.name;
        EXPECT_EQ(reading.mReason, row.reason) << row.name;
        // A reader that sent a whole triangle and then crashed or exited with status 5 must still
        // yield no vertices.
        EXPECT_EQ(reading.mGeometry.GetVertexCount(), row.outcome == v::ModelReading::READ ? 3u : 0u) << row.name;
        // The scripts that sleep for 60 s after a bad answer pass only if they are ended as soon
        // as the fault is seen.
        EXPECT_LT(std::chrono::steady_clock::now() - start, 8s) << row.name;
    }
    // A program that does not exist is reported as a failure to start, with the system's words,
    // and not as an answer that is missing.
    EXPECT_EQ(v::RunModelReaderProcess(v::JoinPath(Poco::Path::home(), "none"), "model.obj", nullptr).mReason,
              "the model reader cannot be started: No such file or directory");
}

TEST_F(ModelReaderProcess, ACancelledReadEndsItsReaderAndTheNextOneRunsAtOnce)
{
    // A reader that never answers for one file and answers at once for the other.
    const Bytes refusal = Written([](const v::ModelStreamWrite& write) { return v::WriteModelRefusal("quick", write); });
    // One script plays both parts, told apart by its second argument, the path: slow sleeps for 60
    // s before answering and quick goes straight to the answer.
    v::ModelReader reader(Script("reader", "if sys.argv[2] == 'slow':\n    time.sleep(60)\n" + Send(refusal)));
    std::vector<std::string> delivered;
    // Records the path with the reason, so the order and the number of deliveries can be compared
    // at the end.
    const auto done = [&](v::ModelReadJob& job) { delivered.push_back(job.GetPath() + ": " + job.GetReading().mReason); };
    const std::shared_ptr<v::ModelReadJob> slow = reader.Submit("slow", done);
    const std::shared_ptr<v::ModelReadJob> quick = reader.Submit("quick", done);
    // Gives the first reader time to start, so that the cancel below is meant to end a running
    // process and not just drop a waiting job.
    std::this_thread::sleep_for(200ms);
    EXPECT_FALSE(slow->IsDone());
    const auto start = std::chrono::steady_clock::now();
    slow->Cancel();
    // Polls with a limit, so a reader that is not ended makes the test fail after 8 s instead of
    // holding it for the full sleep.
    while (!quick->IsDone() && std::chrono::steady_clock::now() - start < 8s)
        std::this_thread::sleep_for(10ms);
    EXPECT_TRUE(quick->IsDone());
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    // The callbacks have run by the time this returns, as the list is compared directly after it.
    reader.Deliver();
    EXPECT_EQ(delivered, std::vector<std::string>{"quick: quick"}) << "a cancelled job is never delivered";
}

} // namespace
