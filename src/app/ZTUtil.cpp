/*
 * Helpers for the views and project code: shared panel colours, shader-stage names, file-dialog
 * filters and path handling. Opening a stored path searches a fixed list of places and falls back
 * on the path as given, so callers must still expect a file that is missing. A path to save passes
 * through unchanged and is only logged. The functions keep no state beyond tables and a documents
 * folder set up on first use.
 */
#include "app/ZTUtil.h"
#include "app/ZTLocalization.h"

#include "v/app/application/v_App.h"
#include "v/core/logging/v_Log.h"
#include "v/core/files/v_Util.h"

#include <Poco/File.h>
#include <Poco/Format.h>
#include <Poco/Path.h>

#include <array>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <system_error>
#include <vector>

namespace ZTUtil {

const v::ColorRGBA kColorGrey21{0.21f, 0.21f, 0.21f, 1.0f};
const v::ColorRGBA kColorGrey37{0.37f, 0.37f, 0.37f, 1.0f};
// Worked out while static objects are initialised, so a static initialiser in another source file
// cannot count on this value being set yet.
const v::ColorRGBA kColorParameterHeader = v::ColorFromHexString("394c4c");
const v::ColorRGBA kColorRenderPassHeader = v::ColorFromHexString("4c394c");
const v::ColorRGBA kColorGrey10{0.1f, 0.1f, 0.1f, 1.0f};
const v::ColorRGBA kColorDarkRed{0.2f, 0.1f, 0.1f, 1.0f};
const v::ColorRGBA kColorGrey35{0.35f, 0.35f, 0.35f, 1.0f};

std::string GetShaderStageName(int slot)
{
    // The position in the array is the slot number, so the order must stay vertex 0 to compute 5.
    // Slots outside that range, negative ones included, give an empty string.
    static constexpr std::array<ZTText::Row, 6> kRows{ZTText::VERTEX,   ZTText::TESS_CONTROL, ZTText::TESS_EVAL,
                                                      ZTText::GEOMETRY, ZTText::FRAGMENT,     ZTText::COMPUTE};
    return slot >= 0 && slot < static_cast<int>(kRows.size()) ? ZTLocalize(kRows[slot]) : std::string();
}

using Filters = std::vector<std::pair<std::string, std::string>>;

v::FileDialogOptions GetFileTypeFilters(int type)
{
    // Built once, at the first call, and only read afterwards; each request gets its own copy of a
    // list.
    static const std::map<int, Filters> table = [] {
        // Every extension of a kind carries the kind's name, which names the dialog's filter.
        auto kind = [](const char* name, std::initializer_list<const char*> extensions) {
            Filters filters;
            // The extension comes first and the name second, as in the PROJECT pairs below.
            for (const char* e : extensions)
                filters.emplace_back(e, name);
            return filters;
        };
        std::map<int, Filters> t;
        t[ZTFileType::SHADER] =
            kind("Shaders", {"txt", "glsl", "fs", "fsh", "fragment", "frag", "vs", "vsh", "vertex", "vert"});
        t[ZTFileType::PROJECT] = {{"ztproj", "Zentrope Project"}, {"xml", "Zentrope XML Project"}};
        t[ZTFileType::IMAGE] = kind("Images", {"jpg", "jpeg", "png", "tga", "bmp", "psd", "gif", "hdr", "pic"});
        t[ZTFileType::VIDEO] = kind("Videos", {"avi", "mp4", "m4v", "mov", "mpg", "mpeg"});
        t[ZTFileType::MODEL] = kind("Models", {"fbx", "dae", "gltf", "glb", "obj", "ply", "x"});
        t[ZTFileType::AUDIO] = kind("Audio", {"wav", "aif", "aiff", "flac", "ogg", "mp3"});
        return t;
    }();
    v::FileDialogOptions options;
    // A type without a row, such as NONE, leaves the options as they were constructed.
    if (const auto it = table.find(type); it != table.end())
        options.mFilters = it->second;
    return options;
}

namespace {

// A folder counts as existing too, not only a file.
bool Exists(const std::string& path)
{
    return !path.empty() && Poco::File(path).exists();
}

} // namespace

std::string TransformFileOpenPath(const std::string& path, const std::string& projectPath)
{
    Poco::Logger& logger = v::GetLogger("v");
    logger.debug(Poco::format("TransformFileOpenPath: < '%s'", path));
    static const std::string docPath = v::App::GetInstance() ? v::App::GetInstance()->GetDocPath() : std::string();

    std::string result = path;
    try {
        if (path.empty())
            throw std::invalid_argument("empty path");
        // PATH_GUESS accepts either separator style, so a stored "C:\img\a.png" still yields
        // "a.png" here.
        const std::string fileName = Poco::Path(path, Poco::Path::PATH_GUESS).getFileName();
        std::vector<std::string> candidates;
        if (!projectPath.empty()) {
            const std::string projectFolder = Poco::Path(projectPath).parent().toString();
            candidates.push_back(v::JoinPath(projectFolder, path));
            candidates.push_back(v::JoinPath(projectFolder, fileName));
        }
        candidates.push_back(v::JoinPath(docPath, path));
        candidates.push_back(v::JoinPath(docPath, fileName));
        // Each turn tests the previous choice before moving on, so the stored path is tried first
        // and the last candidate is tested only after the loop. For "tex/a.png" and a project in
        // "/p", the order is "tex/a.png", "/p/tex/a.png", "/p/a.png", then the same two forms in
        // the documents folder.
        for (const std::string& candidate : candidates) {
            if (Exists(result))
                break;
            result = candidate;
        }
        if (!Exists(result))
            result = path;
    } catch (const std::exception&) {
        // The empty path thrown above ends here as well, and comes back empty.
        result = path;
    }
    logger.debug(Poco::format("TransformFileOpenPath: > '%s'", result));
    return result;
}

std::string TransformFileSavePath(const std::string& path)
{
    Poco::Logger& logger = v::GetLogger("v");
    logger.debug(Poco::format("TransformFileSavePath: < '%s'", path));
    const std::string result = path;
    logger.debug(Poco::format("TransformFileSavePath: > '%s'", result));
    return result;
}

std::string AbsolutePath(const std::string& path)
{
    if (path.empty())
        return path;
    // With an error code the call reports a failure here instead of throwing. The file need not
    // exist.
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    return error ? path : absolute.string();
}

} // namespace ZTUtil
