#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace v {

// The model formats the program reads. The importer behind them picks a reader by a file's name and falls
// back to its content, so a format is found here by content alone, before any importer sees the file.
enum class ModelFormat {
    NONE = 0,
    OBJ = 1,
    FBX = 2,
    DAE = 3,
    GLTF = 4,
    GLB = 5,
    PLY = 6,
    X = 7,
};
constexpr size_t MODEL_FORMAT_COUNT = 8;

// How much of a file's start the format is found from.
constexpr size_t kModelHeadBytes = 64 * 1024;

// The format whose content the file's first bytes (at most kModelHeadBytes of them) begin; NONE for any other.
ModelFormat DetectModelFormat(std::string_view head);
// The file-name extension the importer's reader of that format answers to; "" for NONE.
const char* ModelFormatExtension(ModelFormat format);
// "obj, fbx, dae, gltf, glb, ply, x": what messages name as the formats read.
const std::string& ModelFormatList();

} // namespace v
