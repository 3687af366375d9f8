/*
 * Builds model files as byte strings, without touching the disk. Text formats are written out as
 * literals, while binary ones are put together from small little-endian writers. Both glTF forms
 * share one JSON builder and one geometry buffer, and binary FBX is described as a tree of nodes
 * that is then written recursively. TriangleModels gathers the valid files with their names and
 * formats; the hostile ones are not in that list and have to be called one by one.
 */
#pragma once
// Small model files of every format the program reads, each holding one triangle, and hostile ones, made in
// code: the model reader's tests, the whole-program test and the model fuzz target's seeds share them.

#include "v/gpu/meshes/v_ModelFormats.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace zt_models {

using Bytes = std::string;

// Appends the low count bytes of value, lowest first, whatever the byte order of the machine: 7400
// in four bytes becomes e8 1c 00 00. Higher bytes are dropped silently, and count must not exceed
// 8, the width of value.
inline void PutLE(Bytes& out, uint64_t value, int count)
{
    for (int i = 0; i < count; ++i)
        out += static_cast<char>((value >> (8 * i)) & 0xff);
}

inline void PutFloats(Bytes& out, const std::vector<float>& values)
{
    for (float value : values) {
        uint32_t bits = 0;
        // Copies the bit pattern rather than converting the number: 1.0f becomes 0x3f800000 and is
        // written as 00 00 80 3f.
        std::memcpy(&bits, &value, 4);
        PutLE(out, bits, 4);
    }
}

inline Bytes Base64(const Bytes& bytes)
{
    static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    Bytes out;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        // The cast to an unsigned byte matters where char is signed: a byte above 0x7f would
        // otherwise be extended with ones and spoil the neighbouring bits of the group.
        uint32_t group = static_cast<uint8_t>(bytes[i]) << 16;
        if (i + 1 < bytes.size())
            group |= static_cast<uint8_t>(bytes[i + 1]) << 8;
        if (i + 2 < bytes.size())
            group |= static_cast<uint8_t>(bytes[i + 2]);
        // A group with n bytes yields n + 1 digits and is filled up with '='. For a single byte, k
        // = 0 and 1 pass the test and k = 2 and 3 give "==".
        for (size_t k = 0; k < 4; ++k)
            out += i + k <= bytes.size() ? kDigits[(group >> (18 - 6 * k)) & 63] : '=';
    }
    return out;
}

// The triangle (0, 0, 0), (1, 0, 0), (0, 1, 0).
inline const std::vector<float>& TrianglePositions()
{
    static const std::vector<float> positions = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    return positions;
}

// Corners are written position//normal, with the coordinate left out, so this file has normals but
// no texture coordinates.
inline Bytes TriangleOBJ()
{
    return "# one triangle\nv 0 0 0\nv 1 0 0\nv 0 1 0\nvn 0 0 1\nf 1//1 2//1 3//1\n";
}

// Both encodings share the header except for the format word, so the property list there has to
// match both bodies.
inline Bytes TrianglePLY(bool binary)
{
    Bytes out = std::string("ply\nformat ") + (binary ? "binary_little_endian" : "ascii") +
                " 1.0\nelement vertex 3\nproperty float x\nproperty float y\nproperty float z\n"
                "element face 1\nproperty list uchar int vertex_indices\nend_header\n";
    if (!binary)
        return out + "0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n";
    PutFloats(out, TrianglePositions());
    // The face list starts with a one-byte count, then 4-byte indices, as "list uchar int"
    // declares. The binary body is 36 + 1 + 12 = 49 bytes.
    out += '\3';
    for (uint32_t index : {0, 1, 2})
        PutLE(out, index, 4);
    return out;
}

inline Bytes TriangleX()
{
    return "xof 0303txt 0032\nMesh {\n3;\n0.0;0.0;0.0;,\n1.0;0.0;0.0;,\n0.0;1.0;0.0;;\n1;\n3;0,1,2;;\n}\n";
}

// The parts find each other by id: scene to visual scene s, its node to geometry g, the triangles
// to vertices v, those to source p and its accessor to array pa. Renaming an id means changing its
// "#" reference too.
inline Bytes TriangleDAE()
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
           "<COLLADA xmlns=\"http://www.collada.org/2005/11/COLLADASchema\" version=\"1.4.1\">\n"
           "<library_geometries><geometry id=\"g\"><mesh>\n"
           "<source id=\"p\"><float_array id=\"pa\" count=\"9\">0 0 0 1 0 0 0 1 0</float_array>\n"
           "<technique_common><accessor source=\"#pa\" count=\"3\" stride=\"3\"><param name=\"X\" type=\"float\"/>"
           "<param name=\"Y\" type=\"float\"/><param name=\"Z\" type=\"float\"/></accessor></technique_common></source>\n"
           "<vertices id=\"v\"><input semantic=\"POSITION\" source=\"#p\"/></vertices>\n"
           "<triangles count=\"1\"><input semantic=\"VERTEX\" source=\"#v\" offset=\"0\"/><p>0 1 2</p></triangles>\n"
           "</mesh></geometry></library_geometries>\n"
           "<library_visual_scenes><visual_scene id=\"s\"><node id=\"n\"><instance_geometry url=\"#g\"/></node>"
           "</visual_scene></library_visual_scenes>\n"
           "<scene><instance_visual_scene url=\"#s\"/></scene>\n"
           "</COLLADA>\n";
}

// Positions as three floats each, then three 16-bit indices: 42 bytes.
inline Bytes TriangleBuffer()
{
    Bytes out;
    PutFloats(out, TrianglePositions());
    for (uint32_t index : {0, 1, 2})
        PutLE(out, index, 2);
    return out;
}

// The lengths are fixed numbers that must follow TriangleBuffer: 36 bytes of positions, then 6
// bytes of indices at offset 36, 42 together. An empty bufferURI leaves the "uri" member out, the
// form used when the buffer travels in the GLB file itself.
inline Bytes TriangleGLTFJSON(const Bytes& bufferURI)
{
    return "{\"asset\":{\"version\":\"2.0\"},\"scene\":0,\"scenes\":[{\"nodes\":[0]}],\"nodes\":[{\"mesh\":0}],"
           "\"meshes\":[{\"primitives\":[{\"attributes\":{\"POSITION\":0},\"indices\":1}]}],"
           "\"buffers\":[{\"byteLength\":42" + (bufferURI.empty() ? "" : ",\"uri\":\"" + bufferURI + "\"") + "}],"
           "\"bufferViews\":[{\"buffer\":0,\"byteOffset\":0,\"byteLength\":36},"
           "{\"buffer\":0,\"byteOffset\":36,\"byteLength\":6}],"
           "\"accessors\":[{\"bufferView\":0,\"componentType\":5126,\"count\":3,\"type\":\"VEC3\","
           "\"min\":[0,0,0],\"max\":[1,1,0]},{\"bufferView\":1,\"componentType\":5123,\"count\":3,\"type\":\"SCALAR\"}]}";
}

// The buffer is embedded as a data URI, so the file needs no second one beside it. Its 42 bytes
// become 56 digits without padding.
inline Bytes TriangleGLTF()
{
    return TriangleGLTFJSON("data:application/octet-stream;base64," + Base64(TriangleBuffer()));
}

inline Bytes TriangleGLB()
{
    Bytes json = TriangleGLTFJSON("");
    // GLB chunks must end on a multiple of four bytes. JSON is padded with spaces so that it still
    // parses, the buffer with zeros from 42 to 44 bytes. Both are padded before any length is
    // written, because the chunk lengths include the padding.
    json.resize((json.size() + 3) / 4 * 4, ' ');
    Bytes buffer = TriangleBuffer();
    buffer.resize((buffer.size() + 3) / 4 * 4, '\0');
    Bytes out = "glTF";
    PutLE(out, 2, 4);
    // The total covers the 12-byte file header and an 8-byte header in front of each of the two
    // chunks.
    PutLE(out, 12 + 8 + json.size() + 8 + buffer.size(), 4);
    PutLE(out, json.size(), 4);
    out += "JSON" + json;
    PutLE(out, buffer.size(), 4);
    // The explicit length keeps the zero that belongs to the chunk type; built from the bare
    // literal, the string would stop after three characters.
    out += Bytes("BIN\0", 4) + buffer;
    return out;
}

// The last corner of a polygon is stored as its bitwise complement, so -3 means index 2 and closes
// the triangle. The connections attach geometry 1 to model 2 and model 2 to the root, 0.
inline Bytes TriangleASCIIFBX()
{
    return "; FBX 7.4.0 project file\n"
           "FBXHeaderExtension:  {\n\tFBXHeaderVersion: 1003\n\tFBXVersion: 7400\n}\n"
           "Objects:  {\n"
           "\tGeometry: 1, \"Geometry::tri\", \"Mesh\" {\n"
           "\t\tVertices: *9 {\n\t\t\ta: 0,0,0,1,0,0,0,1,0\n\t\t}\n"
           "\t\tPolygonVertexIndex: *3 {\n\t\t\ta: 0,1,-3\n\t\t}\n"
           "\t}\n"
           "\tModel: 2, \"Model::tri\", \"Mesh\" {\n\t}\n"
           "}\n"
           "Connections:  {\n\tC: \"OO\",1,2\n\tC: \"OO\",2,0\n}\n";
}

// Binary FBX of version 7400: node records with 32-bit offsets, each list of children closed by an empty
// record.
struct FBXNode {
    // Its length is written as a single byte, so a name can have at most 255 characters.
    std::string name;
    // Each property as its type code followed by its data.
    std::vector<Bytes> properties;
    std::vector<FBXNode> children;
};

inline Bytes FBXLong(int64_t value)
{
    Bytes out = "L";
    PutLE(out, static_cast<uint64_t>(value), 8);
    return out;
}

inline Bytes FBXInt(int32_t value)
{
    Bytes out = "I";
    PutLE(out, static_cast<uint32_t>(value), 4);
    return out;
}

// The text is preceded by its length and has no terminator, so it may contain zero bytes, as the
// object names in TriangleBinaryFBX do.
inline Bytes FBXString(const Bytes& text)
{
    Bytes out = "S";
    PutLE(out, text.size(), 4);
    return out + text;
}

// The type code has to agree with T, as nothing checks it: 'd' goes with double and 'i' with
// int32_t here. T can be at most 8 bytes wide, the size of bits. Nine doubles give 1 + 12 + 72 =
// 85 bytes.
template <class T>
Bytes FBXArray(char type, const std::vector<T>& values)
{
    Bytes data;
    for (T value : values) {
        uint64_t bits = 0;
        std::memcpy(&bits, &value, sizeof(T));
        PutLE(data, bits, sizeof(T));
    }
    Bytes out(1, type);
    PutLE(out, values.size(), 4);
    PutLE(out, 0, 4); // not compressed
    PutLE(out, data.size(), 4);
    return out + data;
}

// Writes a node and, recursively, its children. The end offset in the record counts from the start
// of the file, so out must already hold everything that comes before the node; a node written to a
// separate string and appended later would have wrong offsets.
inline void PutFBXNode(Bytes& out, const FBXNode& node)
{
    const size_t start = out.size();
    Bytes properties;
    for (const Bytes& property : node.properties)
        properties += property;
    // Room for the three 4-byte numbers of the head. The end offset is known only after the
    // children are written, so the head is filled in last, at the same length, and nothing moves.
    out += Bytes(12, '\0');
    out += static_cast<char>(node.name.size());
    out += node.name + properties;
    for (const FBXNode& child : node.children)
        PutFBXNode(out, child);
    // The closing record is a 12-byte head and a name length, all zero. A node without children
    // gets none: "C" with "OO", 1 and 2 takes 12 + 1 + 1 + 25 = 39 bytes.
    if (!node.children.empty())
        out += Bytes(13, '\0');
    Bytes head;
    PutLE(head, out.size(), 4);
    PutLE(head, node.properties.size(), 4);
    PutLE(head, properties.size(), 4);
    out.replace(start, 12, head);
}

inline Bytes TriangleBinaryFBX()
{
    const std::vector<double> vertices = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    const std::vector<int32_t> polygon = {0, 1, -3};
    // Object names hold the name, a zero byte, a one byte and the class. The lengths 13 and 10 are
    // given by hand because of that zero and must change with the text.
    const std::vector<FBXNode> nodes = {
        {"FBXHeaderExtension", {}, {{"FBXHeaderVersion", {FBXInt(1003)}, {}}, {"FBXVersion", {FBXInt(7400)}, {}}}},
        {"Objects",
         {},
         {{"Geometry",
           {FBXLong(1), FBXString(Bytes("tri\0\1Geometry", 13)), FBXString("Mesh")},
           {{"Vertices", {FBXArray('d', vertices)}, {}}, {"PolygonVertexIndex", {FBXArray('i', polygon)}, {}}}},
          {"Model", {FBXLong(2), FBXString(Bytes("tri\0\1Model", 10)), FBXString("Mesh")}, {{"Version", {FBXInt(232)}, {}}}}}},
        {"Connections",
         {},
         {{"C", {FBXString("OO"), FBXLong(1), FBXLong(2)}, {}}, {"C", {FBXString("OO"), FBXLong(2), FBXLong(0)}, {}}}},
    };
    // 23 bytes of signature and 4 of version put the first node at offset 27. They must be in out
    // before any node is written, since the nodes' end offsets include them.
    Bytes out("Kaydara FBX Binary  \0\x1a\0", 23);
    PutLE(out, 7400, 4);
    for (const FBXNode& node : nodes)
        PutFBXNode(out, node);
    return out + Bytes(13, '\0');
}

struct ModelFile {
    const char* name;
    v::ModelFormat format;
    Bytes bytes;
};

// One triangle in every format and encoding the program reads.
inline std::vector<ModelFile> TriangleModels()
{
    // PLY and FBX have two rows each because text and binary encodings share one format value,
    // whereas glTF and GLB are separate formats.
    return {
        {"triangle.obj", v::ModelFormat::OBJ, TriangleOBJ()},
        {"ascii.ply", v::ModelFormat::PLY, TrianglePLY(false)},
        {"binary.ply", v::ModelFormat::PLY, TrianglePLY(true)},
        {"text.x", v::ModelFormat::X, TriangleX()},
        {"triangle.dae", v::ModelFormat::DAE, TriangleDAE()},
        {"embedded.gltf", v::ModelFormat::GLTF, TriangleGLTF()},
        {"binary.glb", v::ModelFormat::GLB, TriangleGLB()},
        {"ascii.fbx", v::ModelFormat::FBX, TriangleASCIIFBX()},
        {"binary.fbx", v::ModelFormat::FBX, TriangleBinaryFBX()},
    };
}

// ---- hostile files

// A skin weight naming vertex 1,000,000,000 of a three-vertex mesh: the importer writes the weight that far
// past its array.
inline Bytes CrashingX()
{
    // The mesh part is the same as in TriangleX, so the skin weights are the sole difference: one
    // bone, one index, its weight of 1 and an identity matrix.
    return "xof 0303txt 0032\nMesh {\n3;\n0.0;0.0;0.0;,\n1.0;0.0;0.0;,\n0.0;1.0;0.0;;\n1;\n3;0,1,2;;\n"
           "SkinWeights {\n\"b\";\n1;\n1000000000;\n1.0;\n"
           "1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,0.0,0.0,1.0;;\n}\n}\n";
}

// Found by the model fuzz target and reduced: a binary PLY header cut inside its format line crashes the
// importer.
inline Bytes CrashingPLY()
{
    // The length of 20 takes in the 18 visible characters and line break plus both zero bytes,
    // which a plain literal would lose.
    return Bytes("ply\nformat binary_\0\0", 20);
}

// An ASCII PLY whose header never ends: the importer looks for its end for ever.
inline Bytes DamagedEndHeaderPLY()
{
    Bytes ply = TrianglePLY(false);
    // Both texts are ten characters long, the new one thanks to its trailing space, so the file
    // keeps its size and the rest stays in place.
    ply.replace(ply.find("end_header"), 10, "end_headr ");
    return ply;
}

// A binary PLY header claiming 353,535,235 vertices in front of none.
inline Bytes HugePLY()
{
    // At 12 bytes a vertex, the claim amounts to 4,242,422,820 bytes, just below what 32 bits can
    // count. A reader that trusts the header would reserve that much for a file of a few hundred
    // bytes.
    return "ply\nformat binary_little_endian 1.0\nelement vertex 353535235\nproperty float x\nproperty float y\n"
           "property float z\nelement face 1\nproperty list uchar int vertex_indices\nend_header\n";
}

// An Object File Format header claiming 353,535,235,358 vertices.
inline Bytes HugeOFF()
{
    // This count does not fit in 32 bits; cut down to them it would read as 1,347,917,086, still
    // far more than the three vertices that follow.
    return "OFF\n353535235358 1 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n";
}

} // namespace zt_models
