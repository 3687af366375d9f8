/*
 * Checks how models become vertex and index buffers, starting from model text, from importer
 * scenes assembled in memory, or from the sphere, box and plane generators. Scene tests go through
 * v::Mesh::ReadScene, which appends to a v::MeshGeometry that a v::Mesh is then built from, so the
 * arrays can be checked before they are interleaved. The other tests look at the finished mesh:
 * helpers copy its raw buffer bytes back into floats and 32-bit indices. Meshes from the Create
 * functions are held in unique_ptr, and a hand-built scene owns the meshes passed to it.
 */
#include "tests/support/LogCapture.h"
#include "tests/support/ModelReaderForTests.h"

#include "model_box.h"
#include "model_monkey.h"
#include "model_teapot.h"
#include "v/gpu/buffers/v_Buffer.h"
#include "v/gpu/meshes/v_Mesh.h"
#include "v/gpu/meshes/v_ModelStream.h"
#include "v/core/files/v_Util.h"
#include "v/gpu/buffers/v_VertexFormat.h"

#include <Poco/Path.h>
#include <assimp/scene.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <memory>
#include <vector>

namespace {

// Writes into the home directory and returns the full path. The stream is a temporary, so it is
// flushed and closed at the end of its statement, before a test opens the file. Binary mode keeps
// line ends as given, and a second call with the same name replaces the first file.
std::string WriteText(const std::string& name, const std::string& text)
{
    const std::string path = v::JoinPath(Poco::Path::home(), name);
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

// Copies the vertex bytes out as one flat run of floats. Callers find a vertex by multiplying its
// number by the floats per vertex: 8 for the 32-byte layout, 6 for 24 bytes, 3 for 12.
std::vector<float> Vertices(const v::Mesh& mesh)
{
    const v::VertexBuffer* buffer = mesh.mVertexBuffer;
    std::vector<float> values(buffer->mSize / sizeof(float));
    // An empty vector may return a null data(), and memcpy must not be given a null pointer even
    // for zero bytes.
    if (!values.empty())
        std::memcpy(values.data(), buffer->mData, buffer->mSize);
    return values;
}

// Widens 16-bit and 32-bit index buffers to one type, so tests can compare values without caring
// which width the mesh chose. Offsets count bytes: index 3 of a 2-byte buffer starts at byte 6.
// Copying with memcpy avoids reading through a pointer that may not be aligned for the wider type.
std::vector<uint32_t> Indices(const v::Mesh& mesh)
{
    const v::IndexBuffer* buffer = mesh.mIndexBuffer;
    std::vector<uint32_t> indices;
    for (int32_t i = 0; i < buffer->mElementCount; ++i) {
        if (buffer->mElementSize == 2) {
            uint16_t index;
            std::memcpy(&index, buffer->mData + i * 2, 2);
            indices.push_back(index);
        } else {
            uint32_t index;
            std::memcpy(&index, buffer->mData + i * 4, 4);
            indices.push_back(index);
        }
    }
    return indices;
}

// Names come back in the order of the vertex format, so comparing the list pins the attribute
// order as well as which attributes exist.
std::vector<std::string> AttributeNames(const v::Mesh& mesh)
{
    std::vector<std::string> names;
    for (const v::VertexAttribute& attribute : mesh.mVertexFormat->mAttributes)
        names.push_back(attribute.mName);
    return names;
}

// The texture coordinates repeat x and y of their vertices and one normal serves all three
// corners. Face corners read position/coordinate/normal and count from 1, so corner 1/1/1 becomes
// index 0.
const char* const kTriangleOBJ = "v 0 0 0\nv 1 0 0\nv 0 1 0\n"
                                 "vt 0 0\nvt 1 0\nvt 0 1\n"
                                 "vn 0 0 1\n"
                                 "f 1/1/1 2/2/1 3/3/1\n";

TEST(MeshTest, OneTriangleFileGivesTheFullInterleavedLayout)
{
    const std::string path = WriteText("triangle.obj", kTriangleOBJ);
    std::unique_ptr<v::Mesh> fromFile(v::Mesh::CreateFromFile(path));
    std::unique_ptr<v::Mesh> fromMemory(v::Mesh::CreateFromMemory(kTriangleOBJ, std::strlen(kTriangleOBJ)));
    for (v::Mesh* mesh : {fromFile.get(), fromMemory.get()}) {
        EXPECT_EQ(mesh->mPrimitiveType, v::PrimitiveType::TRIANGLES);
        // A hard stop: the loop below reads 24 floats, which an emptier buffer would not hold.
        ASSERT_EQ(mesh->mVertexBuffer->mElementCount, 3);
        // 3 position floats, 3 normal floats and 2 coordinate floats make 8 * 4 = 32 bytes. The
        // offsets below follow from the same sum: 0, then 12, then 12 + 12 = 24.
        EXPECT_EQ(mesh->mVertexBuffer->mElementSize, 32);
        EXPECT_EQ(mesh->mIndexBuffer->mElementSize, 2);
        EXPECT_EQ(Indices(*mesh), (std::vector<uint32_t>{0, 1, 2}));
        EXPECT_EQ(AttributeNames(*mesh), (std::vector<std::string>{"a_position", "a_normal", "a_texcoord"}));
        const auto& attributes = mesh->mVertexFormat->mAttributes;
        EXPECT_EQ((std::vector{attributes[0].mOffset, attributes[1].mOffset, attributes[2].mOffset}),
                  (std::vector{0, 12, 24}));
        EXPECT_EQ((std::vector{attributes[0].mSemantic, attributes[1].mSemantic, attributes[2].mSemantic}),
                  (std::vector{0, 1, 4}));
        EXPECT_EQ(mesh->mVertexFormat->mStrides[0], 32);

        // Every vertex: position, normal (0, 0, 1), texture coordinate equal to its x and y.
        const std::vector<float> v = Vertices(*mesh);
        for (size_t i = 0; i < 3; ++i) {
            const float* vertex = &v[i * 8];
            EXPECT_EQ((std::vector<float>(vertex + 3, vertex + 6)), (std::vector<float>{0, 0, 1})) << i;
            // Floats 6 and 7 are the texture coordinate. Flipping the vertical one on import would
            // give 1 for the vertex at y = 0 and fail on the first vertex.
            EXPECT_FLOAT_EQ(vertex[6], vertex[0]);
            EXPECT_FLOAT_EQ(vertex[7], vertex[1]);
        }
    }
}

// Failure is reported through the log and an empty mesh, not a null pointer: the buffers and the
// vertex format still exist and can be read, with the position as sole attribute.
TEST(MeshTest, UnreadableInputGivesAnEmptyMesh)
{
    // The capture has to be in place before the loads below, since it is their messages that are
    // looked up at the end.
    zt::test::ScopedLogCapture log;
    // This file is well-formed and has three vertices, but its elements are points and a line.
    // With no triangle to draw, the mesh must end up as empty as for a missing file.
    const std::string points = WriteText("points.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\np 1\np 2\np 3\nl 1 2\n");
    const std::string missing = v::JoinPath(Poco::Path::home(), "missing.obj");
    std::vector<std::unique_ptr<v::Mesh>> meshes;
    meshes.emplace_back(v::Mesh::CreateFromFile(missing));
    meshes.emplace_back(v::Mesh::CreateFromFile(points));
    meshes.emplace_back(v::Mesh::CreateFromMemory("not a model", 11));
    meshes.emplace_back(v::Mesh::CreateFromMemory(nullptr, 0));
    for (const auto& mesh : meshes) {
        EXPECT_EQ(mesh->mVertexBuffer->mElementCount, 0);
        EXPECT_EQ(mesh->mIndexBuffer->mElementCount, 0);
        EXPECT_EQ(AttributeNames(*mesh), (std::vector<std::string>{"a_position"}));
    }
    // A failed file load names the full path, while a load from memory has none to name and says
    // so instead.
    EXPECT_TRUE(log->Contains("v", "v.Mesh: LoadGeometry: '" + missing + "'"));
    EXPECT_TRUE(log->Contains("v", "v.Mesh: LoadGeometry: From Memory"));
    EXPECT_TRUE(log->Contains("v", "FAILED!"));
}

// The file is written through Poco's home path and read back through "~", so the test passes only
// if both lead to the same directory. A path left unexpanded would give 0 vertices, not an
// exception.
TEST(MeshTest, FilePathsExpandTheHomeDirectory)
{
    WriteText("home.obj", kTriangleOBJ);
    std::unique_ptr<v::Mesh> mesh(v::Mesh::CreateFromFile("~/home.obj"));
    EXPECT_EQ(mesh->mVertexBuffer->mElementCount, 3);
}

// Scenes built by hand: the importer's post-processing would join or drop what these cases need.
aiMesh* MakeMesh(unsigned vertexCount, bool normals, bool texCoords, float firstX,
                 unsigned primitive = aiPrimitiveType_TRIANGLE)
{
    // The importer's own destructors free these arrays with delete[], so they must come from
    // new[]. The caller receives a raw pointer and hands it to MakeScene, whose scene then owns
    // it.
    auto* mesh = new aiMesh();
    mesh->mPrimitiveTypes = primitive;
    mesh->mNumVertices = vertexCount;
    mesh->mVertices = new aiVector3D[vertexCount];
    // x climbs by 1 from firstX while y alternates between 0 and 1: firstX = 10 with three
    // vertices gives (10, 0, 0), (11, 1, 0), (12, 0, 0). A distinct firstX shows later which mesh
    // a vertex came from.
    for (unsigned i = 0; i < vertexCount; ++i)
        mesh->mVertices[i] = aiVector3D(firstX + static_cast<float>(i), static_cast<float>(i % 2), 0.0f);
    if (normals) {
        mesh->mNormals = new aiVector3D[vertexCount];
        for (unsigned i = 0; i < vertexCount; ++i)
            mesh->mNormals[i] = aiVector3D(0.0f, 0.0f, 1.0f);
    }
    if (texCoords) {
        mesh->mTextureCoords[0] = new aiVector3D[vertexCount];
        mesh->mNumUVComponents[0] = 2;
        for (unsigned i = 0; i < vertexCount; ++i)
            mesh->mTextureCoords[0][i] = aiVector3D(0.25f, 0.5f, 0.75f);
    }
    // Any mix of primitive flags other than exactly LINE gets three corners. Vertices left over by
    // the division below belong to no face of their own.
    const unsigned corners = primitive == aiPrimitiveType_LINE ? 2u : 3u;
    mesh->mNumFaces = vertexCount / corners;
    mesh->mFaces = new aiFace[mesh->mNumFaces];
    for (unsigned f = 0; f < mesh->mNumFaces; ++f) {
        mesh->mFaces[f].mNumIndices = corners;
        mesh->mFaces[f].mIndices = new unsigned[corners];
        // Indices are shifted by one, so a reader that numbers corners itself instead of copying
        // them is caught. Three vertices give 1, 2, 0; the remainder brings the last one back into
        // range.
        for (unsigned k = 0; k < corners; ++k)
            mesh->mFaces[f].mIndices[k] = (f * corners + k + 1) % vertexCount;
    }
    return mesh;
}

// The scene takes over the meshes and deletes them with itself, so a mesh must not be put in two
// scenes or freed by the test.
std::unique_ptr<aiScene> MakeScene(std::vector<aiMesh*> meshes)
{
    auto scene = std::make_unique<aiScene>();
    scene->mNumMeshes = static_cast<unsigned>(meshes.size());
    scene->mMeshes = new aiMesh*[meshes.size()];
    std::copy(meshes.begin(), meshes.end(), scene->mMeshes);
    return scene;
}

TEST(MeshSceneTest, MeshesAppendWithOffsetIndicesAndSkipNonTriangles)
{
    // Lines and meshes mixing triangles with points are skipped; split polygons count as triangles.
    auto scene = MakeScene({MakeMesh(6, true, true, 0.0f), MakeMesh(4, true, true, 0.0f, aiPrimitiveType_LINE),
                            MakeMesh(3, true, true, 0.0f, aiPrimitiveType_TRIANGLE | aiPrimitiveType_POINT),
                            MakeMesh(3, true, true, 10.0f, aiPrimitiveType_TRIANGLE | aiPrimitiveType_NGONEncodingFlag)});
    // Leaves mesh 0 with six vertices but three indices. An offset taken from the number of
    // indices would then be 3 for the last mesh instead of the right 6.
    scene->mMeshes[0]->mNumFaces = 1;
    v::MeshGeometry geometry;
    v::Mesh::ReadScene(scene.get(), geometry);
    ASSERT_EQ(geometry.GetVertexCount(), 9u);
    // Mesh 0 brings 1, 2, 3 unchanged. The last mesh holds 1, 2, 0, and adding the 6 vertices
    // before it gives 7, 8, 6; the two skipped meshes add nothing to the offset.
    EXPECT_EQ(geometry.mIndices, (std::vector<int32_t>{1, 2, 3, 7, 8, 6}));
    EXPECT_FLOAT_EQ(geometry.mPositions[6 * 3], 10.0f);
    // The third texture-coordinate component is dropped.
    EXPECT_EQ(geometry.mTexCoords.size(), 18u);
    EXPECT_FLOAT_EQ(geometry.mTexCoords[1], 0.5f);

    v::MeshGeometry none;
    // A null scene and one without meshes are both accepted and leave the geometry empty, with no
    // coordinates generated for zero vertices.
    v::Mesh::ReadScene(nullptr, none);
    auto empty = MakeScene({});
    v::Mesh::ReadScene(empty.get(), none);
    EXPECT_TRUE(none.mPositions.empty());
    EXPECT_TRUE(none.mTexCoords.empty());
}

TEST(MeshSceneTest, AModelPastTheBoundsBringsNothing)
{
    // One vertex too many, in the second mesh: the first is not taken either.
    auto scene = MakeScene({MakeMesh(3, false, false, 0.0f), MakeMesh(v::kMaxModelVertices - 2, false, false, 0.0f)});
    v::MeshGeometry geometry;
    std::string refusal;
    // The count is 3 + 1048574 = 1048577. The second mesh has 1048574 / 3 = 349524 whole faces, so
    // the indices are 3 + 1048572 = 1048575, within their own bound; the vertices alone cause the
    // refusal.
    EXPECT_FALSE(v::Mesh::ReadScene(scene.get(), geometry, &refusal));
    EXPECT_TRUE(geometry.mPositions.empty());
    EXPECT_EQ(refusal, "it has 1048577 vertices and 1048575 indices; at most 1048576 and 6291456 are read");

    // Now 2 + 1048574 is exactly the maximum, which is still accepted. The geometry is reused on
    // purpose: the count below would be too high had the refused call left anything in it.
    scene->mMeshes[0]->mNumVertices = 2;
    EXPECT_TRUE(v::Mesh::ReadScene(scene.get(), geometry, &refusal));
    EXPECT_EQ(geometry.GetVertexCount(), v::kMaxModelVertices);
}

TEST(MeshSceneTest, PartlyPresentNormalsAndCoordinatesAreZeroFilled)
{
    // Normals on the second mesh only, coordinates on the first only.
    auto scene = MakeScene({MakeMesh(3, false, true, 0.0f), MakeMesh(3, true, false, 5.0f)});
    v::MeshGeometry geometry;
    v::Mesh::ReadScene(scene.get(), geometry);
    ASSERT_EQ(geometry.GetVertexCount(), 6u);
    // Once one mesh has normals or coordinates, the arrays must cover all six vertices: 6 * 3 = 18
    // and 6 * 2 = 12 floats. Without the zero filling, the second mesh's normals would land on the
    // first mesh's vertices.
    ASSERT_EQ(geometry.mNormals.size(), 18u);
    ASSERT_EQ(geometry.mTexCoords.size(), 12u);
    EXPECT_EQ((std::vector<float>(geometry.mNormals.begin(), geometry.mNormals.begin() + 9)), std::vector<float>(9, 0));
    EXPECT_EQ(geometry.mNormals[17], 1.0f);
    EXPECT_EQ(geometry.mTexCoords[0], 0.25f);
    EXPECT_EQ((std::vector<float>(geometry.mTexCoords.begin() + 6, geometry.mTexCoords.end())),
              std::vector<float>(6, 0));

    std::unique_ptr<v::Mesh> mesh(new v::Mesh(geometry));
    EXPECT_EQ(mesh->mVertexBuffer->mElementSize, 32);
}

TEST(MeshSceneTest, MeshBuildsFromShortArraysWithoutReadingPastThem)
{
    v::MeshGeometry geometry;
    // Three positions, but one normal and one coordinate pair. Vertices 1 and 2 must therefore get
    // zeros for their last five floats, as the comparison from float 8 onwards shows.
    geometry.mPositions = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    geometry.mNormals = {0, 0, 1};
    geometry.mTexCoords = {0.5f, 0.5f};
    // An index naming no vertex becomes 0 rather than sending the GPU past the buffer.
    geometry.mIndices = {0, 1, 2, 2, 7, -1};
    v::Mesh mesh(geometry);
    const std::vector<float> v = Vertices(mesh);
    ASSERT_EQ(v.size(), 24u);
    EXPECT_EQ((std::vector<float>(v.begin() + 8, v.end())),
              (std::vector<float>{1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(Indices(mesh), (std::vector<uint32_t>{0, 1, 2, 2, 0, 0}));
}

// A coordinate is the distance from the axis minimum divided by the axis extent. For x from -4 to
// -2, the vertex at -3 gets (-3 + 4) / 2 = 0.5.
TEST(MeshSceneTest, MissingCoordinatesMapEachAxisOverTheExtent)
{
    struct Row {
        std::vector<float> xs;
        std::vector<float> us;
    };
    const Row rows[] = {
        {{-1.0f, 0.0f, 1.0f}, {0.0f, 0.5f, 1.0f}},
        // All negative: still 0 to 1.
        {{-4.0f, -3.0f, -2.0f}, {0.0f, 0.5f, 1.0f}},
        // No extent: 0 rather than a division by zero.
        {{2.0f, 2.0f, 2.0f}, {0.0f, 0.0f, 0.0f}},
    };
    for (const Row& row : rows) {
        v::MeshGeometry geometry;
        // y takes 0, 2, 4 and so maps to 0, 0.5, 1, whatever x does. z is the same throughout and
        // has no part in the result.
        for (size_t i = 0; i < row.xs.size(); ++i)
            geometry.mPositions.insert(geometry.mPositions.end(), {row.xs[i], static_cast<float>(i) * 2.0f, 7.0f});
        // Old coordinates must be replaced, not appended to: keeping this pair would give 8 floats
        // instead of 6.
        geometry.mTexCoords = {9.0f, 9.0f};
        geometry.GenerateTexCoords();
        ASSERT_EQ(geometry.mTexCoords.size(), row.xs.size() * 2);
        for (size_t i = 0; i < row.xs.size(); ++i) {
            EXPECT_FLOAT_EQ(geometry.mTexCoords[i * 2], row.us[i]) << row.xs[0] << " vertex " << i;
            EXPECT_FLOAT_EQ(geometry.mTexCoords[i * 2 + 1], static_cast<float>(i) / 2.0f);
        }
    }

    // A scene without coordinates gets them from the mapping.
    auto scene = MakeScene({MakeMesh(3, true, false, -1.0f)});
    v::MeshGeometry geometry;
    v::Mesh::ReadScene(scene.get(), geometry);
    // x runs -1, 0, 1 and y runs 0, 1, 0, which gives the pairs (0, 0), (0.5, 1) and (1, 0).
    EXPECT_EQ(geometry.mTexCoords, (std::vector<float>{0.0f, 0.0f, 0.5f, 1.0f, 1.0f, 0.0f}));
}

TEST(MeshTest, IndexWidthFollowsTheVertexCount)
{
    struct Row {
        size_t vertices;
        int32_t indexSize;
    };
    // The rows sit on both sides of the switch: 65534 vertices still use 16-bit indices, 65535
    // already use 32-bit ones.
    for (const Row row : {Row{3, 2}, Row{65534, 2}, Row{65535, 4}, Row{70000, 4}}) {
        v::MeshGeometry geometry;
        geometry.mPositions.assign(row.vertices * 3, 0.0f);
        // The last index names the last vertex, the largest value the chosen width must carry. Cut
        // to 16 bits, 69999 would come back as 4463.
        geometry.mIndices = {0, 1, static_cast<int32_t>(row.vertices - 1)};
        v::Mesh mesh(geometry);
        EXPECT_EQ(mesh.mIndexBuffer->mElementSize, row.indexSize) << row.vertices;
        // With positions alone the vertex stays at 12 bytes: building a mesh straight from a
        // geometry adds no coordinates, unlike reading a scene.
        EXPECT_EQ(mesh.mVertexBuffer->mElementSize, 12);
        EXPECT_EQ(Indices(mesh).back(), row.vertices - 1);
    }
}

TEST(MeshPrimitiveTest, SphereOfThePass)
{
    std::unique_ptr<v::Mesh> sphere(v::Mesh::CreateSphere(true, true, 1.0f, 32.0f, 48.0f));
    // 32 rings and 48 segments need (32 + 1) * (48 + 1) = 1617 vertices, as both directions repeat
    // their closing edge. The triangles come to 62 per segment, two fewer than two in each of 32
    // bands would make.
    EXPECT_EQ(sphere->mVertexBuffer->mElementCount, 1617);
    EXPECT_EQ(sphere->mIndexBuffer->mElementCount, 2976 * 3);
    EXPECT_EQ(sphere->mIndexBuffer->mElementSize, 2);
    EXPECT_EQ(sphere->mVertexBuffer->mElementSize, 32);
    const std::vector<float> v = Vertices(*sphere);
    // Ring 0 sits at z = -r; every normal is the unit position.
    EXPECT_FLOAT_EQ(v[2], -1.0f);
    for (size_t i = 0; i < 1617; ++i) {
        const float* vertex = &v[i * 8];
        EXPECT_NEAR(std::sqrt(vertex[0] * vertex[0] + vertex[1] * vertex[1] + vertex[2] * vertex[2]), 1.0f, 1e-5f);
        EXPECT_NEAR(vertex[3] * vertex[3] + vertex[4] * vertex[4] + vertex[5] * vertex[5], 1.0f, 1e-4f);
    }
    for (uint32_t index : Indices(*sphere))
        ASSERT_LT(index, 1617u);
}

TEST(MeshPrimitiveTest, SphereEdgeCases)
{
    // One band: only the closing triangles.
    std::unique_ptr<v::Mesh> band(v::Mesh::CreateSphere(false, false, 2.0f, 1.0f, 4.0f));
    EXPECT_EQ(band->mVertexBuffer->mElementCount, 10);
    // Vertices 0 to 4 form the first ring and 5 to 9 the second. Each triangle joins an edge of
    // the first ring to one vertex of the second, four in all for four segments.
    EXPECT_EQ(Indices(*band), (std::vector<uint32_t>{6, 0, 1, 7, 1, 2, 8, 2, 3, 9, 3, 4}));
    EXPECT_EQ(band->mVertexBuffer->mElementSize, 12);

    // Minus one ring means (-1 + 1) * (4 + 1) = 0 vertices, which must give an empty mesh.
    std::unique_ptr<v::Mesh> none(v::Mesh::CreateSphere(true, true, 1.0f, -1.0f, 4.0f));
    EXPECT_EQ(none->mVertexBuffer->mElementCount, 0);

    // No rings or no segments to divide by: finite values, no triangles.
    for (auto [rings, segments] : {std::pair{0.0f, 4.0f}, std::pair{2.0f, 0.0f}}) {
        std::unique_ptr<v::Mesh> flat(v::Mesh::CreateSphere(true, true, 1.0f, rings, segments));
        for (float value : Vertices(*flat))
            EXPECT_TRUE(std::isfinite(value)) << rings << " " << segments;
    }
}

TEST(MeshPrimitiveTest, BoxAndPlane)
{
    std::unique_ptr<v::Mesh> box(v::Mesh::CreateBox(1.0f, 2.0f, 3.0f, true));
    EXPECT_EQ(box->mVertexBuffer->mElementCount, 8);
    EXPECT_EQ(box->mVertexBuffer->mElementSize, 24);
    EXPECT_EQ(Indices(*box).size(), 36u);
    const std::vector<float> b = Vertices(*box);
    // Vertex 6 starts at float 6 * 6 = 36. Its position shows that the sizes are used whole, not
    // halved, and its normal is the position scaled to length 1: x is 1 / sqrt(1 + 4 + 9).
    EXPECT_EQ((std::vector<float>(b.begin() + 36, b.begin() + 39)), (std::vector<float>{1, 2, 3}));
    EXPECT_NEAR(b[39], 1.0f / std::sqrt(14.0f), 1e-6f);

    std::unique_ptr<v::Mesh> plane(v::Mesh::CreatePlane(3, 2, true, true, 2.0f, 1.0f));
    EXPECT_EQ(plane->mVertexBuffer->mElementCount, 6);
    // The arguments count vertices, not cells: 3 by 2 vertices make two cells. Vertices 0 to 2 are
    // the bottom row and 3 to 5 the top, and the first cell splits into 0, 1, 4 and 0, 4, 3.
    EXPECT_EQ(Indices(*plane), (std::vector<uint32_t>{0, 1, 4, 0, 4, 3, 1, 2, 5, 1, 5, 4}));
    const std::vector<float> p = Vertices(*plane);
    // Vertex 5: last column of the top row.
    EXPECT_EQ((std::vector<float>(p.begin() + 40, p.end())), (std::vector<float>{2, 1, 0, 0, 0, 1, 1, 1}));

    // One column or one row: a line of vertices at coordinate 0, no cells, nothing divided by zero.
    for (auto [columns, rows] : {std::pair{1, 3}, std::pair{3, 1}}) {
        std::unique_ptr<v::Mesh> line(v::Mesh::CreatePlane(columns, rows, false, true, 1.0f, 1.0f));
        EXPECT_EQ(line->mVertexBuffer->mElementCount, 3);
        EXPECT_TRUE(Indices(*line).empty());
        for (float value : Vertices(*line))
            EXPECT_TRUE(std::isfinite(value));
    }
}

TEST(MeshBuiltInTest, ModelTextsImportAsIndexedTriangles)
{
    struct Row {
        const char* name;
        const unsigned char* data;
        size_t size;
        // Upper bound for the largest absolute coordinate, which must also exceed half of it. For
        // the box that means above 0.375 and at most 0.75, so a model imported at the wrong scale
        // fails.
        float extent;
    };
    const Row rows[] = {
        {"box", v::embedded::model_box(), v::embedded::model_box_size(), 0.75f},
        {"teapot", v::embedded::model_teapot(), v::embedded::model_teapot_size(), 1.7f},
        {"monkey", v::embedded::model_monkey(), v::embedded::model_monkey_size(), 1.4f},
    };
    for (const Row& row : rows) {
        std::unique_ptr<v::Mesh> mesh(v::Mesh::CreateFromMemory(row.data, row.size));
        const int32_t count = mesh->mVertexBuffer->mElementCount;
        EXPECT_GT(count, 0) << row.name;
        // The monkey head carries no coordinates of its own; it gets planar ones.
        EXPECT_EQ(mesh->mVertexBuffer->mElementSize, 32) << row.name;
        EXPECT_EQ(mesh->mIndexBuffer->mElementSize, 2) << row.name;
        const std::vector<uint32_t> indices = Indices(*mesh);
        EXPECT_EQ(indices.size() % 3, 0u);
        EXPECT_GT(indices.size(), 0u);
        for (uint32_t index : indices)
            ASSERT_LT(index, static_cast<uint32_t>(count)) << row.name;
        const std::vector<float> v = Vertices(*mesh);
        float largest = 0.0f;
        for (size_t i = 0; i < v.size(); i += 8)
            for (size_t c = 0; c < 3; ++c)
                largest = std::max(largest, std::fabs(v[i + c]));
        EXPECT_GT(largest, row.extent * 0.5f) << row.name;
        EXPECT_LE(largest, row.extent + 1e-5f) << row.name;
    }
}

} // namespace
