#pragma once

#include "v/app/platform/v_Platform.h"

#include <string>

// File types of the application's file requests.
namespace ZTFileType {
enum Type : int32_t { NONE = 0, SHADER = 1, PROJECT = 2, IMAGE = 3, VIDEO = 4, MODEL = 5, AUDIO = 6 };
}

namespace ZTUtil {

// The dialog request for a file type: its filter list (types 1 to 6), no name and no folder.
v::FileDialogOptions GetFileTypeFilters(int type);

// The file to open for a path stored in a project: tried as stored, beside the project, then in the
// documents folder; a path found nowhere comes back unchanged.
std::string TransformFileOpenPath(const std::string& path, const std::string& projectPath);
std::string TransformFileSavePath(const std::string& path);

} // namespace ZTUtil
