// libFuzzer entry points for the model path: every input is written to a file and read the way a render pass
// reads its mesh file, by the reader program in a process of its own, and what comes back is made into the
// pass's mesh. The reader's crashes, hangs and floods are its limits at work, counted by reason; a finding is
// an answer the program cannot take, a reader that fails in a way of its own, an input that outlasts the
// deadline, geometry past the bounds, or this process's memory growing (libFuzzer's -rss_limit_mb). The
// reader's own memory is held by its address-space limit: a child started without a copy of this process
// reports this process's peak as its own, so it is not measured here. With --keep-crashes=<folder>, the first
// inputs that crash the reader are kept there, to be made into fixtures.

#include "tests/fuzz/FuzzArguments.h"
#include "tests/v/gpu/ModelFileMakers.h"

#include "v/core/logging/v_Log.h"
#include "v/gpu/buffers/v_Buffer.h"
#include "v/gpu/meshes/v_Mesh.h"
#include "v/gpu/meshes/v_ModelFormats.h"
#include "v/gpu/meshes/v_ModelReader.h"
#include "v/gpu/meshes/v_ModelStream.h"

#include <Poco/Logger.h>
#include <Poco/NullChannel.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <unistd.h>

namespace {

std::string gInputPath;
v::ModelReader* gReader = nullptr;
// Inputs by what became of them, and the longest one so far.
std::map<std::string, uint64_t> gOutcomes;
uint64_t gInputs = 0;
std::chrono::steady_clock::duration gLongest{};
std::string gKeepFolder;
constexpr uint64_t kMaxKept = 100;
uint64_t gKept = 0;

void Fail(const std::string& what)
{
    std::fprintf(stderr, "zt_model_fuzz: %s\n", what.c_str());
    std::abort();
}

// The reason with its numbers and what the importer said left out, so that like refusals count together.
std::string Kind(const std::string& reason)
{
    std::string kind = reason.substr(0, reason.find(": "));
    for (size_t at = kind.find_first_of("0123456789"); at != std::string::npos; at = kind.find_first_of("0123456789", at + 1))
        kind.replace(at, kind.find_first_not_of("0123456789", at) - at, "N");
    return kind;
}

void PrintOutcomes()
{
    std::fprintf(stderr, "zt_model_fuzz: %llu inputs; the longest took %lld ms\n",
                 static_cast<unsigned long long>(gInputs),
                 static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(gLongest).count()));
    for (const auto& [kind, count] : gOutcomes)
        std::fprintf(stderr, "zt_model_fuzz: %8llu %s\n", static_cast<unsigned long long>(count), kind.c_str());
}

void RemoveScratchFolder()
{
    std::error_code error;
    std::filesystem::remove_all(std::filesystem::path(gInputPath).parent_path(), error);
}

bool WriteSeeds(const std::string& folder)
{
    const std::filesystem::path seeds = std::filesystem::path(folder) / "seeds";
    std::filesystem::create_directories(seeds);
    std::vector<zt_models::ModelFile> files = zt_models::TriangleModels();
    // Refused quickly, by the crash and by the memory limit; the endless PLY would cost the deadline each run.
    files.push_back({"crash.x", v::ModelFormat::X, zt_models::CrashingX()});
    files.push_back({"huge.ply", v::ModelFormat::PLY, zt_models::HugePLY()});
    for (const zt_models::ModelFile& file : files) {
        std::ofstream out(seeds / file.name, std::ios::binary);
        out.write(file.bytes.data(), static_cast<std::streamsize>(file.bytes.size()));
        if (!out) {
            std::fprintf(stderr, "zt_model_fuzz: cannot write %s\n", file.name);
            return false;
        }
    }
    // The words the formats are made of, for mutations that coverage of the reader's process cannot steer.
    std::ofstream dictionary(std::filesystem::path(folder) / "model.dict");
    for (const char* word : {"v ", "vn ", "vt ", "f ", "o ", "g ", "usemtl ", "mtllib ", "ply", "format ascii 1.0",
                             "format binary_little_endian 1.0", "element vertex ", "element face ", "property float ",
                             "property list uchar int vertex_indices", "end_header", "xof 0303txt 0032",
                             "xof 0303bin 0032", "Mesh {", "MeshNormals {", "MeshTextureCoords {", "SkinWeights {",
                             "Frame ", "<COLLADA", "<float_array", "<triangles", "<polylist", "<vcount>", "<p>",
                             "\\\"accessors\\\"", "\\\"bufferViews\\\"", "\\\"componentType\\\"", "\\\"count\\\"",
                             "glTF", "Kaydara FBX Binary  ", "FBXHeaderExtension:", "Vertices:", "PolygonVertexIndex:",
                             "Connections:", "Objects:"})
        dictionary << '"' << word << "\"\n";
    return static_cast<bool>(dictionary);
}

// What the pass does with a read model, and the bounds every read must keep.
void CheckGeometry(const v::MeshGeometry& geometry)
{
    const size_t vertices = geometry.GetVertexCount();
    if (vertices > v::kMaxModelVertices || geometry.mIndices.size() > v::kMaxModelIndices ||
        geometry.mIndices.size() % 3 != 0)
        Fail("geometry past the bounds: " + std::to_string(vertices) + " vertices, " +
             std::to_string(geometry.mIndices.size()) + " indices");
    if ((!geometry.mNormals.empty() && geometry.mNormals.size() != vertices * 3) ||
        (!geometry.mTexCoords.empty() && geometry.mTexCoords.size() != vertices * 2))
        Fail("normals or texture coordinates for only some vertices");
    for (int32_t index : geometry.mIndices)
        if (index < 0 || static_cast<size_t>(index) >= vertices)
            Fail("index " + std::to_string(index) + " of " + std::to_string(vertices) + " vertices");
    const v::Mesh mesh(geometry);
    if (mesh.mVertexBuffer->mElementCount != static_cast<int32_t>(vertices) ||
        mesh.mIndexBuffer->mElementCount != static_cast<int32_t>(geometry.mIndices.size()))
        Fail("the mesh does not hold the geometry");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    WriteSeedsWhenAsked(*argc, *argv, WriteSeeds);
    if (const char* keep = FuzzArgument(*argc, *argv, "--keep-crashes="))
        gKeepFolder = keep;
    // Refusals are composed but go nowhere: they are counted instead.
    v::GetLogger("v.ModelFuzz");
    Poco::Logger::setChannel("", new Poco::NullChannel);

    std::string folder = (std::filesystem::temp_directory_path() / "zt-model-fuzz-XXXXXX").string();
    if (!mkdtemp(folder.data())) {
        std::perror("zt_model_fuzz: no scratch folder");
        std::exit(EXIT_FAILURE);
    }
    // No extension: the content alone decides the format.
    gInputPath = folder + "/input";
    gReader = new v::ModelReader(ZT_MODEL_READER_PATH);
    std::atexit(RemoveScratchFolder);
    std::atexit(PrintOutcomes);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    {
        std::ofstream input(gInputPath, std::ios::binary | std::ios::trunc);
        input.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        if (!input)
            Fail("cannot write the input file");
    }
    const auto start = std::chrono::steady_clock::now();
    const v::ModelReading reading = gReader->Read(gInputPath);
    const auto took = std::chrono::steady_clock::now() - start;
    if (took > std::chrono::seconds(v::kModelReaderSeconds + 5))
        Fail("an input took " + std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()) +
             " ms, past the reader's deadline");
    gLongest = std::max(gLongest, took);

    const std::string format =
        v::ModelFormatExtension(v::DetectModelFormat(std::string_view(reinterpret_cast<const char*>(data), size)));
    std::string kind;
    if (reading.mOutcome == v::ModelReading::READ) {
        CheckGeometry(reading.mGeometry);
        kind = "read";
    } else if (reading.mOutcome == v::ModelReading::REFUSED) {
        kind = Kind(reading.mReason);
        // The reader's own ways of failing: never its limits at work.
        for (const char* own : {"the model reader's answer is malformed", "the model reader ended with status",
                                "the model reader cannot be started"})
            if (reading.mReason.rfind(own, 0) == 0)
                Fail(reading.mReason);
        if (reading.mReason.empty())
            Fail("a refusal without a reason");
        if (!gKeepFolder.empty() && gKept < kMaxKept && reading.mReason.rfind("the model reader crashed on it", 0) == 0) {
            // Named by content: an input libFuzzer repeats is kept once.
            const std::string bytes(reinterpret_cast<const char*>(data), size);
            const std::string name = gKeepFolder + "/crash-" + std::to_string(std::hash<std::string>{}(bytes)) + "." +
                                     (format.empty() ? "bin" : format);
            if (!std::filesystem::exists(name)) {
                std::ofstream(name, std::ios::binary) << bytes;
                ++gKept;
            }
        }
    } else {
        Fail("a read nobody cancelled was cancelled");
    }
    ++gOutcomes["[" + (format.empty() ? std::string("none") : format) + "] " + kind];
    if (++gInputs % 5000 == 0)
        PrintOutcomes();
    return 0;
}
