#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace v {

struct MeshGeometry;

// What reading one model file may take and bring. The reader process holds to them and the program checks
// them again in what comes back.
constexpr uint64_t kMaxModelFileBytes = 512ull << 20;
constexpr uint64_t kMaxModelVertices = 1ull << 20;
constexpr uint64_t kMaxModelIndices = 6ull << 20;
// The reader's address space and processor time, and the wall-clock time the program gives it.
constexpr uint64_t kModelReaderMemoryMiB = 1024;
constexpr int kModelReaderSeconds = 10;
// A refusal's reason is cut to this length.
constexpr size_t kMaxModelReasonBytes = 1024;
// The reader's exit status when its memory ran out.
constexpr int kModelReaderOutOfMemory = 3;

// The descriptor the reader writes its answer to.
constexpr int kModelAnswerDescriptor = 3;

// The reader's answer, in the machine's byte order: "ZTMODEL1", a 32-bit kind, then
// for a refusal the reason's length and bytes, for geometry the vertex count, the index count and the flags
// (1 normals, 2 texture coordinates), then positions, normals and texture coordinates as 32-bit floats and
// the indices as 32-bit unsigned integers, and nothing after.
using ModelStreamWrite = std::function<bool(const void* data, size_t size)>;
// Reads exactly size bytes; false when they do not come.
using ModelStreamRead = std::function<bool(void* data, size_t size)>;

bool WriteModelGeometry(const MeshGeometry& geometry, const ModelStreamWrite& write);
bool WriteModelRefusal(std::string_view reason, const ModelStreamWrite& write);

enum class ModelAnswer {
    GEOMETRY,
    REFUSED,
    // The answer breaks the format or a bound; the text says how.
    MALFORMED,
};
// Reads one answer. Counts are checked against the bounds before anything is allocated for them, and every
// index against the vertex count. text gets the refusal's reason or what is malformed. Whether anything
// follows the answer is the caller's to check.
ModelAnswer ReadModelAnswer(const ModelStreamRead& read, MeshGeometry& geometry, std::string& text);

} // namespace v
