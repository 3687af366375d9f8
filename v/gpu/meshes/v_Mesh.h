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

    // Never null: a file that cannot be read gives an empty mesh. Files are read by the model reader's
    // process (v_ModelReader.h), waiting for it: never on the frame loop.
    static Mesh* CreateFromFile(const std::string& path);
    // The program's own model texts: they are imported in this process.
    static Mesh* CreateFromMemory(const void* data, size_t size);
    // Replaces the geometry by the file's; false, with the reason, when it cannot be read.
    static bool LoadGeometry(const std::string& path, MeshGeometry& geometry, std::string* reason = nullptr);
    static bool LoadGeometry(const void* data, size_t size, MeshGeometry& geometry);
    // Appends the scene's pure triangle meshes; node transforms are not applied. A scene whose triangles
    // would take the geometry past the bounds of v_ModelStream.h adds nothing and gives false and why.
    static bool ReadScene(const aiScene* scene, MeshGeometry& geometry, std::string* refusal = nullptr);

    static Mesh* CreateSphere(bool normals, bool texCoords, float radius, float rings, float segments);
    static Mesh* CreateBox(float halfX, float halfY, float halfZ, bool normals);
    static Mesh* CreatePlane(int32_t columns, int32_t rows, bool normals, bool texCoords, float halfWidth,
                             float halfHeight);
};

} // namespace v
