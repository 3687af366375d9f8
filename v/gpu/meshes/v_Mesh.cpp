/*
 * Builds triangle meshes from model files, from model data in memory or from computed shapes. The
 * static creators fill a MeshGeometry on the CPU and hand it to the Mesh constructor, which
 * interleaves it into a vertex buffer and copies its indices into an index buffer. Files go
 * through ModelReader, while data in memory is imported here with assimp and copied by ReadScene.
 * A failed load leaves the geometry empty, so the creators still return a mesh, owned by the
 * caller.
 */
#include "v/gpu/meshes/v_Mesh.h"

#include "v/gpu/buffers/v_Buffer.h"
#include "v/core/logging/v_Log.h"
#include "v/gpu/buffers/v_VertexFormat.h"
#include "v/gpu/meshes/v_ModelReader.h"

#include <Poco/Path.h>

#include <assimp/cimport.h>
#include <assimp/scene.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace v {

namespace {

Poco::Logger& Logger()
{
    return GetLogger("v");
}

// Reads element i of a per-vertex array of `width` floats, or 0 where the array falls short.
float At(const std::vector<float>& values, size_t vertex, size_t width, size_t component)
{
    const size_t index = vertex * width + component;
    return index < values.size() ? values[index] : 0.0f;
}

// Appends three floats in either case, so normals stay in step with positions; a zero vector stays
// zero instead of becoming NaN.
void AppendNormalised(std::vector<float>& out, float x, float y, float z)
{
    const float length = std::sqrt(x * x + y * y + z * z);
    if (length > 0.0f) {
        out.insert(out.end(), {x / length, y / length, z / length});
    } else {
        out.insert(out.end(), {0.0f, 0.0f, 0.0f});
    }
}

} // namespace

Visual::Visual(PrimitiveType primitiveType)
    : mPrimitiveType(primitiveType)
{
}

// Deleting needs the complete types, which the header only forward-declares. A default Mesh holds
// null pointers, and deleting null does nothing.
Visual::~Visual()
{
    delete mVertexFormat;
    delete mVertexBuffer;
    delete mIndexBuffer;
}

Mesh::Mesh()
    : Visual(PrimitiveType::TRIANGLES)
{
}

Mesh::Mesh(const MeshGeometry& geometry)
    : Visual(PrimitiveType::TRIANGLES)
{
    const size_t n = geometry.GetVertexCount();
    const bool normals = !geometry.mNormals.empty();
    const bool texCoords = !geometry.mTexCoords.empty();
    // Bytes per vertex: 12 for the position, 12 for a normal, 8 for a texture coordinate, so 32
    // with both. It must match the floats written below.
    const int32_t stride = 12 + (normals ? 12 : 0) + (texCoords ? 8 : 0);

    mVertexBuffer = new VertexBuffer(static_cast<int32_t>(n), stride, BUFFER_USAGE_STATIC);
    if (float* out = static_cast<float*>(mVertexBuffer->Lock(Buffer::LOCK_WRITE))) {
        // Short normal or texture-coordinate arrays are read as zeros, never past their end.
        for (size_t i = 0; i < n; ++i) {
            for (size_t c = 0; c < 3; ++c)
                *out++ = geometry.mPositions[i * 3 + c];
            if (normals)
                for (size_t c = 0; c < 3; ++c)
                    *out++ = At(geometry.mNormals, i, 3, c);
            if (texCoords)
                for (size_t c = 0; c < 2; ++c)
                    *out++ = At(geometry.mTexCoords, i, 2, c);
        }
    }
    mVertexBuffer->Unlock();

    const size_t indexCount = geometry.mIndices.size();
    // 65534 vertices still use 2-byte indices, the highest being 65533; from 65535 vertices on,
    // each index takes 4 bytes.
    const bool wide = n > MAX_16BIT_VERTICES;
    mIndexBuffer = new IndexBuffer(static_cast<int32_t>(indexCount), wide ? 4 : 2, BUFFER_USAGE_STATIC);
    if (void* data = mIndexBuffer->Lock(Buffer::LOCK_WRITE)) {
        // An index naming no vertex would make the GPU read past the vertex buffer.
        auto valid = [n](int32_t index) { return index >= 0 && static_cast<size_t>(index) < n ? index : 0; };
        // A bad index becomes 0 instead of being dropped, so the count stays as allocated and
        // later triangles keep their grouping by three.
        if (wide) {
            uint32_t* out = static_cast<uint32_t*>(data);
            for (size_t i = 0; i < indexCount; ++i)
                out[i] = static_cast<uint32_t>(valid(geometry.mIndices[i]));
        } else {
            uint16_t* out = static_cast<uint16_t*>(data);
            for (size_t i = 0; i < indexCount; ++i)
                out[i] = static_cast<uint16_t>(valid(geometry.mIndices[i]));
        }
    }
    mIndexBuffer->Unlock();

    mVertexFormat = new VertexFormat();
    // Attributes follow the same conditions and order as the interleaved floats above; the two
    // must change together.
    mVertexFormat->AddAttribute("a_position", VAT_FLOAT3, 0, 0, false);
    if (normals)
        mVertexFormat->AddAttribute("a_normal", VAT_FLOAT3, 1, 0, false);
    if (texCoords)
        mVertexFormat->AddAttribute("a_texcoord", VAT_FLOAT2, 4, 0, false);
}

Mesh* Mesh::CreateFromFile(const std::string& path)
{
    MeshGeometry geometry;
    LoadGeometry(path, geometry);
    return new Mesh(geometry);
}

Mesh* Mesh::CreateFromMemory(const void* data, size_t size)
{
    MeshGeometry geometry;
    LoadGeometry(data, size, geometry);
    return new Mesh(geometry);
}

// Geometry is assigned only on success, so a failed read leaves the caller's content as it was.
bool Mesh::LoadGeometry(const std::string& path, MeshGeometry& geometry, std::string* reason)
{
    const std::string expanded = Poco::Path::expand(path);
    Poco::Logger& logger = Logger();
    if (logger.debug())
        logger.debug("v.Mesh: LoadGeometry: '" + expanded + "'");
    ModelReading reading = ModelReader::GetInstance().Read(expanded);
    if (reading.mOutcome != ModelReading::READ) {
        if (logger.debug())
            logger.debug("FAILED!");
        if (reason)
            *reason = reading.mReason;
        return false;
    }
    geometry = std::move(reading.mGeometry);
    return true;
}

// Unlike the file overload, this appends to what geometry already holds, because ReadScene does;
// on failure nothing is added.
bool Mesh::LoadGeometry(const void* data, size_t size, MeshGeometry& geometry)
{
    Poco::Logger& logger = Logger();
    if (logger.debug())
        logger.debug("v.Mesh: LoadGeometry: From Memory");
    const aiScene* scene = nullptr;
    // The importer takes the length as unsigned, so a larger size is turned away rather than cut
    // by the cast. Null or empty data ends in the failure branch too.
    if (data && size > 0 && size <= std::numeric_limits<unsigned>::max())
        scene = aiImportFileFromMemory(static_cast<const char*>(data), static_cast<unsigned>(size), IMPORT_FLAGS, "");
    if (!scene) {
        if (logger.debug())
            logger.debug("FAILED!");
        return false;
    }
    if (logger.debug() && scene->mNumMeshes > 0)
        logger.debug("Number of meshes: " + std::to_string(scene->mNumMeshes));
    const bool read = ReadScene(scene, geometry);
    // ReadScene has copied what it takes, so the scene can go, whether it was read or refused.
    aiReleaseImport(scene);
    return read;
}

// Lays rings from z = -radius to +radius. Each ring ends with a vertex almost on its first one,
// but with u = 1 instead of 0, so a texture can close. Rings 2 and segments 4 give 3 x 5 = 15
// vertices and 8 triangles; negative rings give an empty mesh.
Mesh* Mesh::CreateSphere(bool normals, bool texCoords, float radius, float rings, float segments)
{
    MeshGeometry geometry;
    if (rings >= 0.0f) {
        const float stride = segments + 1.0f;
        for (int32_t i = 0; static_cast<float>(i) <= rings; ++i) {
            // One ring (or one segment) has no step to divide by: it stays at angle 0.
            const double t = rings > 0.0f ? i * 3.1415 / rings : 0.0;
            const float ringRadius = radius * static_cast<float>(std::sin(t));
            const float z = -radius * static_cast<float>(std::cos(t));
            for (int32_t j = 0; static_cast<float>(j) <= segments; ++j) {
                const double p = segments > 0.0f ? j * 6.283 / segments : 0.0;
                const float x = ringRadius * static_cast<float>(std::cos(p));
                const float y = ringRadius * static_cast<float>(std::sin(p));
                geometry.mPositions.insert(geometry.mPositions.end(), {x, y, z});
                if (normals)
                    AppendNormalised(geometry.mNormals, x, y, z);
                if (texCoords)
                    geometry.mTexCoords.insert(geometry.mTexCoords.end(),
                                               {segments > 0.0f ? static_cast<float>(j) / segments : 0.0f,
                                                rings > 0.0f ? static_cast<float>(i) / rings : 0.0f});
                // Triangles reach back to the previous ring and segment, which the first of either
                // lacks.
                if (i < 1 || j < 1)
                    continue;
                // c is this vertex and q its neighbour on the previous ring: with segments 4, i =
                // 2 and j = 3 give c = 13 and q = 8.
                const int32_t c = static_cast<int32_t>(static_cast<float>(i) * stride + static_cast<float>(j));
                const int32_t q = static_cast<int32_t>(static_cast<float>(i - 1) * stride + static_cast<float>(j));
                // On the last ring c and c - 1 nearly coincide at the pole, so one triangle is
                // enough.
                if (static_cast<float>(i) == rings) {
                    geometry.mIndices.insert(geometry.mIndices.end(), {c, q - 1, q});
                } else if (i == 1) {
                    // Ring 0 is a single point, so a triangle using both q and q - 1 would have no
                    // area.
                    geometry.mIndices.insert(geometry.mIndices.end(), {c, c - 1, q - 1});
                } else {
                    // Elsewhere the quad is split in two: c = 13 and q = 8 give 13, 12, 7 and 13,
                    // 7, 8.
                    geometry.mIndices.insert(geometry.mIndices.end(), {c, c - 1, q - 1, c, q - 1, q});
                }
            }
        }
    }
    return new Mesh(geometry);
}

// Three faces share each corner, so a normal cannot belong to one face: it points from the centre
// through the corner, about 0.577 in size on each axis for a cube.
Mesh* Mesh::CreateBox(float halfX, float halfY, float halfZ, bool normals)
{
    MeshGeometry geometry;
    const float corners[8][3] = {{-halfX, -halfY, -halfZ}, {halfX, -halfY, -halfZ}, {halfX, halfY, -halfZ},
                                 {-halfX, halfY, -halfZ},  {-halfX, -halfY, halfZ}, {halfX, -halfY, halfZ},
                                 {halfX, halfY, halfZ},    {-halfX, halfY, halfZ}};
    for (const auto& corner : corners) {
        geometry.mPositions.insert(geometry.mPositions.end(), {corner[0], corner[1], corner[2]});
        if (normals)
            AppendNormalised(geometry.mNormals, corner[0], corner[1], corner[2]);
    }
    // Six triangles fan out from corner 0 and six from the opposite corner 6. With positive half
    // sizes they run counter-clockwise seen from outside.
    geometry.mIndices = {0, 2, 1, 0, 3, 2, 0, 1, 5, 0, 5, 4, 0, 4, 7, 0, 7, 3,
                         6, 4, 5, 6, 7, 4, 6, 5, 1, 6, 1, 2, 6, 2, 3, 6, 3, 7};
    return new Mesh(geometry);
}

// columns and rows count vertices, not cells: 3 columns give u = 0, 0.5, 1 and x = -halfWidth, 0,
// halfWidth.
Mesh* Mesh::CreatePlane(int32_t columns, int32_t rows, bool normals, bool texCoords, float halfWidth,
                        float halfHeight)
{
    MeshGeometry geometry;
    // A single column or row has no step between vertices; its coordinate stays 0.
    const float stepU = columns > 1 ? 1.0f / static_cast<float>(columns - 1) : 0.0f;
    const float stepV = rows > 1 ? 1.0f / static_cast<float>(rows - 1) : 0.0f;
    for (int32_t i = 0; i < rows; ++i) {
        for (int32_t j = 0; j < columns; ++j) {
            const float u = static_cast<float>(j) * stepU;
            const float v = static_cast<float>(i) * stepV;
            geometry.mPositions.insert(geometry.mPositions.end(),
                                       {(2.0f * u - 1.0f) * halfWidth, (2.0f * v - 1.0f) * halfHeight, 0.0f});
            if (normals)
                geometry.mNormals.insert(geometry.mNormals.end(), {0.0f, 0.0f, 1.0f});
            if (texCoords)
                geometry.mTexCoords.insert(geometry.mTexCoords.end(), {u, v});
        }
    }
    // A cell needs a next row and column, so fewer than two of either give vertices but no
    // triangles.
    for (int32_t i = 0; i + 1 < rows; ++i) {
        for (int32_t j = 0; j + 1 < columns; ++j) {
            // g and f start the cell's two rows: with 3 columns, i = 1 and j = 0 give g = 3 and f
            // = 6, hence triangles 3, 4, 7 and 3, 7, 6.
            const int32_t g = i * columns + j;
            const int32_t f = (i + 1) * columns + j;
            geometry.mIndices.insert(geometry.mIndices.end(), {g, g + 1, f + 1, g, f + 1, f});
        }
    }
    return new Mesh(geometry);
}

} // namespace v
