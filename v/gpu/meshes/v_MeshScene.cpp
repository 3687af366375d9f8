// What a mesh takes from an imported scene. No logging and nothing of the framework beyond the geometry: the
// model reader's process is built from this file too.
#include "v/gpu/meshes/v_Mesh.h"
#include "v/gpu/meshes/v_ModelStream.h"

#include <assimp/scene.h>

#include <algorithm>
#include <limits>
#include <string>

namespace v {

void MeshGeometry::GenerateTexCoords()
{
    const size_t n = GetVertexCount();
    mTexCoords.clear();
    float minX = std::numeric_limits<float>::max();
    float minY = std::numeric_limits<float>::max();
    float maxX = std::numeric_limits<float>::lowest();
    float maxY = std::numeric_limits<float>::lowest();
    for (size_t i = 0; i < n; ++i) {
        minX = std::min(minX, mPositions[i * 3]);
        maxX = std::max(maxX, mPositions[i * 3]);
        minY = std::min(minY, mPositions[i * 3 + 1]);
        maxY = std::max(maxY, mPositions[i * 3 + 1]);
    }
    // A flat extent maps to 0 rather than dividing by zero.
    const float extentX = maxX - minX;
    const float extentY = maxY - minY;
    mTexCoords.reserve(n * 2);
    for (size_t i = 0; i < n; ++i) {
        mTexCoords.push_back(extentX > 0.0f ? (mPositions[i * 3] - minX) / extentX : 0.0f);
        mTexCoords.push_back(extentY > 0.0f ? (mPositions[i * 3 + 1] - minY) / extentY : 0.0f);
    }
}

bool Mesh::ReadScene(const aiScene* scene, MeshGeometry& geometry, std::string* refusal)
{
    if (!scene || scene->mNumMeshes == 0 || !scene->mMeshes)
        return true;

    // The n-gon flag only tells how polygons were split into the triangles; it is no primitive type.
    auto taken = [](const aiMesh* mesh) {
        return mesh && (mesh->mPrimitiveTypes & ~aiPrimitiveType_NGONEncodingFlag) == aiPrimitiveType_TRIANGLE &&
               mesh->mVertices;
    };
    // When only some meshes carry normals or coordinates, the others get zeros so that every vertex has one.
    bool anyNormals = false;
    bool anyTexCoords = false;
    uint64_t vertices = geometry.GetVertexCount();
    uint64_t indices = geometry.mIndices.size();
    for (unsigned m = 0; m < scene->mNumMeshes; ++m) {
        const aiMesh* mesh = scene->mMeshes[m];
        if (!taken(mesh))
            continue;
        anyNormals = anyNormals || mesh->mNormals;
        anyTexCoords = anyTexCoords || mesh->mTextureCoords[0];
        vertices += mesh->mNumVertices;
        for (unsigned f = 0; f < mesh->mNumFaces; ++f)
            indices += mesh->mFaces[f].mNumIndices;
    }
    // Counted before anything is copied: a model past the bounds brings nothing.
    if (vertices > kMaxModelVertices || indices > kMaxModelIndices) {
        if (refusal)
            *refusal = "it has " + std::to_string(vertices) + " vertices and " + std::to_string(indices) +
                       " indices; at most " + std::to_string(kMaxModelVertices) + " and " +
                       std::to_string(kMaxModelIndices) + " are read";
        return false;
    }
    // Geometry already in the output counts as well, so appending keeps the arrays in step.
    anyNormals = anyNormals || !geometry.mNormals.empty();
    anyTexCoords = anyTexCoords || !geometry.mTexCoords.empty();
    const size_t before = geometry.GetVertexCount();
    if (anyNormals)
        geometry.mNormals.resize(before * 3, 0.0f);
    if (anyTexCoords)
        geometry.mTexCoords.resize(before * 2, 0.0f);
    // Sized once: growing by doubling would take up to twice the memory under the reader's limit.
    geometry.mPositions.reserve(vertices * 3);
    geometry.mIndices.reserve(indices);
    if (anyNormals)
        geometry.mNormals.reserve(vertices * 3);
    if (anyTexCoords)
        geometry.mTexCoords.reserve(vertices * 2);

    for (unsigned m = 0; m < scene->mNumMeshes; ++m) {
        const aiMesh* mesh = scene->mMeshes[m];
        if (!taken(mesh))
            continue;
        const size_t offset = geometry.GetVertexCount();
        for (unsigned i = 0; i < mesh->mNumVertices; ++i) {
            if (anyNormals) {
                const aiVector3D n = mesh->mNormals ? mesh->mNormals[i] : aiVector3D(0.0f, 0.0f, 0.0f);
                geometry.mNormals.insert(geometry.mNormals.end(), {n.x, n.y, n.z});
            }
            if (anyTexCoords) {
                const aiVector3D t = mesh->mTextureCoords[0] ? mesh->mTextureCoords[0][i] : aiVector3D(0.0f, 0.0f, 0.0f);
                geometry.mTexCoords.insert(geometry.mTexCoords.end(), {t.x, t.y});
            }
            const aiVector3D& p = mesh->mVertices[i];
            geometry.mPositions.insert(geometry.mPositions.end(), {p.x, p.y, p.z});
        }
        for (unsigned f = 0; f < mesh->mNumFaces; ++f) {
            const aiFace& face = mesh->mFaces[f];
            for (unsigned k = 0; k < face.mNumIndices; ++k)
                geometry.mIndices.push_back(static_cast<int32_t>(offset + face.mIndices[k]));
        }
    }
    if (geometry.mTexCoords.empty())
        geometry.GenerateTexCoords();
    return true;
}

} // namespace v
