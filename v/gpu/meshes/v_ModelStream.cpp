/*
 * Carries a mesh, or the reason there is none, as one flat run of bytes through callbacks that
 * either move the exact size asked for or report failure. Both writers chain their calls with &&,
 * so the first failed write stops the rest. ReadModelAnswer takes the fields back in the order
 * they were written and checks each count before it sizes an array by it. The layout is spread
 * over the writers and the reader, so a change on one side needs the same change on the other.
 */
#include "v/gpu/meshes/v_ModelStream.h"

#include "v/gpu/meshes/v_Mesh.h"

#include <cstring>
#include <string>
#include <vector>

namespace v {

namespace {

// Eight characters with no terminating zero, so it is written and compared by sizeof and must not
// be used as a C string.
constexpr char kMagic[8] = {'Z', 'T', 'M', 'O', 'D', 'E', 'L', '1'};
constexpr uint32_t kKindGeometry = 0;
constexpr uint32_t kKindRefused = 1;
// The flags are single bits that combine: 3 announces both arrays, 0 neither.
constexpr uint32_t kNormals = 1;
constexpr uint32_t kTexCoords = 2;

bool WriteWord(const ModelStreamWrite& write, uint32_t value)
{
    return write(&value, sizeof(value));
}

template <class T>
bool WriteArray(const ModelStreamWrite& write, const std::vector<T>& values)
{
    // An empty array writes nothing and succeeds; the reader learns of its absence from the flags
    // or from a count of zero.
    return values.empty() || write(values.data(), values.size() * sizeof(T));
}

template <class T>
bool ReadArray(const ModelStreamRead& read, std::vector<T>& values, uint64_t count)
{
    // count is in elements, not bytes, and the memory is taken before anything is read, so the
    // caller must have bounded it.
    values.resize(count);
    return count == 0 || read(values.data(), count * sizeof(T));
}

} // namespace

bool WriteModelGeometry(const MeshGeometry& geometry, const ModelStreamWrite& write)
{
    const uint64_t vertices = geometry.GetVertexCount();
    const uint64_t indices = geometry.mIndices.size();
    const bool normals = !geometry.mNormals.empty();
    const bool texCoords = !geometry.mTexCoords.empty();
    // The stream holds a vertex count but no array lengths, so each array present must match it: 4
    // vertices need 12 position floats and 8 texture coordinates. The bounds also make the casts
    // to 32 bits below lossless. A mesh that fails here is turned down before its first byte is
    // written.
    if (geometry.mPositions.size() != vertices * 3 || (normals && geometry.mNormals.size() != vertices * 3) ||
        (texCoords && geometry.mTexCoords.size() != vertices * 2) || vertices > kMaxModelVertices ||
        indices > kMaxModelIndices)
        return false;
    return write(kMagic, sizeof(kMagic)) && WriteWord(write, kKindGeometry) &&
           WriteWord(write, static_cast<uint32_t>(vertices)) && WriteWord(write, static_cast<uint32_t>(indices)) &&
           WriteWord(write, (normals ? kNormals : 0) | (texCoords ? kTexCoords : 0)) &&
           WriteArray(write, geometry.mPositions) && WriteArray(write, geometry.mNormals) &&
           WriteArray(write, geometry.mTexCoords) && WriteArray(write, geometry.mIndices);
}

bool WriteModelRefusal(std::string_view reason, const ModelStreamWrite& write)
{
    // Cut before the length is written, so that length and bytes agree and the reader's bound
    // holds.
    reason = reason.substr(0, kMaxModelReasonBytes);
    return write(kMagic, sizeof(kMagic)) && WriteWord(write, kKindRefused) &&
           WriteWord(write, static_cast<uint32_t>(reason.size())) && (reason.empty() || write(reason.data(), reason.size()));
}

ModelAnswer ReadModelAnswer(const ModelStreamRead& read, MeshGeometry& geometry, std::string& text)
{
    geometry = MeshGeometry();
    // Drops arrays already filled, so a malformed answer leaves no partial mesh with the caller.
    const auto malformed = [&](const std::string& what) {
        geometry = MeshGeometry();
        text = what;
        return ModelAnswer::MALFORMED;
    };
    char magic[sizeof(kMagic)] = {};
    uint32_t kind = 0;
    if (!read(magic, sizeof(magic)) || !read(&kind, sizeof(kind)))
        return malformed("it ended before its header");
    if (std::memcmp(magic, kMagic, sizeof(kMagic)) != 0)
        return malformed("it does not begin as an answer");

    if (kind == kKindRefused) {
        uint32_t length = 0;
        if (!read(&length, sizeof(length)))
            return malformed("it ended before the reason's length");
        // Tested before the string is made, as a 32-bit length could otherwise ask for almost 4
        // GiB.
        if (length > kMaxModelReasonBytes)
            return malformed("its reason is " + std::to_string(length) + " bytes long");
        std::string reason(length, '\0');
        if (length > 0 && !read(reason.data(), length))
            return malformed("it ended inside the reason");
        text = reason;
        return ModelAnswer::REFUSED;
    }
    if (kind != kKindGeometry)
        return malformed("its kind is " + std::to_string(kind));

    uint32_t vertices = 0;
    uint32_t indices = 0;
    uint32_t flags = 0;
    if (!read(&vertices, sizeof(vertices)) || !read(&indices, sizeof(indices)) || !read(&flags, sizeof(flags)))
        return malformed("it ended before its counts");
    if (vertices > kMaxModelVertices)
        return malformed(std::to_string(vertices) + " vertices, above the bound");
    if (indices > kMaxModelIndices)
        return malformed(std::to_string(indices) + " indices, above the bound");
    if (indices % 3 != 0)
        return malformed(std::to_string(indices) + " indices, not whole triangles");
    // An unknown bit may announce data this code would not read: flags 4 leave 4 after the mask
    // and are turned down.
    if ((flags & ~(kNormals | kTexCoords)) != 0)
        return malformed("its flags are " + std::to_string(flags));
    // The order must be that of WriteModelGeometry. An array whose flag is clear stays empty.
    if (!ReadArray(read, geometry.mPositions, uint64_t{vertices} * 3) ||
        ((flags & kNormals) && !ReadArray(read, geometry.mNormals, uint64_t{vertices} * 3)) ||
        ((flags & kTexCoords) && !ReadArray(read, geometry.mTexCoords, uint64_t{vertices} * 2)) ||
        !ReadArray(read, geometry.mIndices, indices))
        return malformed("it ended inside the geometry");
    // The cast lets one comparison catch negative indices too: -1 becomes 4294967295, which is
    // above any vertex count allowed here.
    for (const int32_t index : geometry.mIndices)
        if (static_cast<uint32_t>(index) >= vertices)
            return malformed("index " + std::to_string(static_cast<uint32_t>(index)) + " names no vertex of " +
                             std::to_string(vertices));
    return ModelAnswer::GEOMETRY;
}

} // namespace v
