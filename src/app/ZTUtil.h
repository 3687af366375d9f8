#pragma once

#include "v/app/platform/v_Platform.h"
#include "v/core/math/v_Color.h"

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

// The path made absolute against the working folder, so that it names the same file from another
// process or folder; an empty path, or one when the working folder cannot be told, comes back as it is.
std::string AbsolutePath(const std::string& path);

// The display name of a shader-stage slot (0 vertex .. 5 compute) in the interface language; "" for
// any other slot.
std::string GetShaderStageName(int slot);

// Panel colours shared by several views.
extern const v::ColorRGBA kColorGrey21;
extern const v::ColorRGBA kColorGrey37;
extern const v::ColorRGBA kColorParameterHeader;
extern const v::ColorRGBA kColorRenderPassHeader;
extern const v::ColorRGBA kColorGrey10;
extern const v::ColorRGBA kColorDarkRed;
extern const v::ColorRGBA kColorGrey35;

} // namespace ZTUtil
