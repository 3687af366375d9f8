#pragma once
// Test programs stand apart from the program: the ones that read model files use the reader program built
// beside it. Including this header is enough.
#include "v/gpu/meshes/v_ModelReader.h"

namespace zt_test {

inline const bool kModelReaderForTests = (v::ModelReader::SetProgram(ZT_MODEL_READER_PATH), true);

} // namespace zt_test
