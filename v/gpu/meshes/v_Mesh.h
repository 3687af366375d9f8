#pragma once

#include "v/gpu/device/v_PrimitiveType.h"

#include <glm/mat4x4.hpp>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct aiScene;

namespace v {

class VertexFormat;
class VertexBuffer;
class IndexBuffer;

// Something drawable: a vertex format with its vertex and index buffers, all owned.
class Visual {
public:
    explicit Visual(PrimitiveType primitiveType);
    Visual(const Visual&) = delete;
    Visual& operator=(const Visual&) = delete;
    virtual ~Visual();

    glm::mat4 mTransform{1.0f};
    PrimitiveType mPrimitiveType;
    VertexFormat* mVertexFormat = nullptr;
    VertexBuffer* mVertexBuffer = nullptr;
    IndexBuffer* mIndexBuffer = nullptr;
};

// What a mesh is built from. Normals and texture coordinates are meant for every vertex or none.
struct MeshGeometry {
    // Replaces the texture coordinates by x and y each mapped into 0..1 over the positions' extent.
    void GenerateTexCoords();
    size_t GetVertexCount() const { return mPositions.size() / 3; }

    std::vector<float> mPositions;
    std::vector<float> mNormals;
    std::vector<float> mTexCoords;
    std::vector<int32_t> mIndices;
};

// Triangle geometry in one interleaved vertex buffer: position, then normal and texture coordinate
// when the geometry has them.
class Mesh : public Visual {
public:
    // Post-processing preset of the importer for real-time use at maximum quality.
    static constexpr unsigned IMPORT_FLAGS = 0x379ECB;
    // Above this vertex count indices need 32 bits.
    static constexpr size_t MAX_16BIT_VERTICES = 65534;

    Mesh();
    explicit Mesh(const MeshGeometry& geometry);

    // Never null: a file that cannot be imported gives an empty mesh.
    static Mesh* CreateFromFile(const std::string& path);
    static Mesh* CreateFromMemory(const void* data, size_t size);
    static bool LoadGeometry(const std::string& path, MeshGeometry& geometry);
    static bool LoadGeometry(const void* data, size_t size, MeshGeometry& geometry);
    // Appends the scene's pure triangle meshes; node transforms are not applied.
    static void ReadScene(const aiScene* scene, MeshGeometry& geometry);

    static Mesh* CreateSphere(bool normals, bool texCoords, float radius, float rings, float segments);
    static Mesh* CreateBox(float halfX, float halfY, float halfZ, bool normals);
    static Mesh* CreatePlane(int32_t columns, int32_t rows, bool normals, bool texCoords, float halfWidth,
                             float halfHeight);
};

} // namespace v
