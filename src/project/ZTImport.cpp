// Import of a shader-sharing service's JSON description: one render pass per described pass, the service's
// standard inputs as document parameters, sampled images fetched into a local cache.
#include "project/ZTImport.h"
#include "project/ZTLoader.h"
#include "app/ZTApplicationServices.h"
#include "app/ZTConfigKeys.h"
#include "document/ZTDocument.h"
#include "document/ZTRenderPass.h"
#include "document/ZTShaderStage.h"
#include "parameters/ZTParameterClock.h"
#include "parameters/ZTParameterFrame.h"
#include "parameters/ZTParameterMouse.h"
#include "parameters/ZTParameterTexture.h"
#include "parameters/ZTParameterTransform.h"
#include "v/app/application/v_App.h"
#include "v/assets/resources/v_Resources.h"
#include "v/core/files/v_Util.h"
#include "v/core/logging/v_Log.h"
#include "v/core/text/v_Text.h"
#include "v/gpu/resources/v_Resource.h"
#include "v/gpu/shaders/v_Shader.h"
#include <Poco/Format.h>
#include <Poco/JSON/JSONException.h>
#include <Poco/JSON/Parser.h>
#include <Poco/NumberParser.h>
#include <Poco/RegularExpression.h>
#include <Poco/URI.h>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Poco::JSON::Array;
using Poco::JSON::Object;

// Eighty slashes read as a GLSL line comment, so the rule marks where the header ends and the
// imported code begins. It stands before both headers because constants of one source file are
// built in order and the headers append it.
const std::string kRule(80, '/');

// Goes in front of the common code and the pass's own code when GL3 is the renderer. mainImage is
// declared here and defined by the imported code further down, so main can call it first. The
// pixel position comes from the texture coordinate: 0.5, 0.5 at a resolution of 800 by 600 gives
// 400, 300.
const std::string kHeaderGL3 = "#version 150\n"
                               "in VertexData {\n"
                               "    vec4 v_position;\n"
                               "    vec3 v_normal;\n"
                               "    vec2 v_texcoord;\n"
                               "} inData;\n"
                               "out vec4 fragColor;\n"
                               "uniform vec2 iResolution;\n"
                               "uniform float iTime;\n"
                               "uniform float iTimeDelta;\n"
                               "uniform int iFrame;\n"
                               "uniform vec4 iMouse;\n"
                               "uniform vec4 iDate;\n"
                               "uniform sampler2D iChannel0;\n"
                               "uniform sampler2D iChannel1;\n"
                               "uniform sampler2D iChannel2;\n"
                               "uniform sampler2D iChannel3;\n"
                               "void mainImage(out vec4, in vec2);\n"
                               "void main(void) { mainImage(fragColor,inData.v_texcoord * iResolution.xy); }\n"
                               "\n" +
                               kRule + "\n" + kRule + "\n\n";

// The GL2 counterpart offers the same uniforms, so the document's parameters fit both headers. The
// two macros turn the newer sampling calls of the imported code into texture2D; textureLod loses
// its level argument on the way. They have to precede the imported code to take effect on it.
const std::string kHeaderGL2 = "#ifdef GL_ES\n"
                               "precision highp float;\n"
                               "#endif\n"
                               "\n"
                               "varying vec3 v_normal;\n"
                               "varying vec2 v_texcoord;\n"
                               "\n"
                               "uniform vec2 iResolution;\n"
                               "uniform float iTime;\n"
                               "uniform float iTimeDelta;\n"
                               "uniform int iFrame;\n"
                               "uniform vec4 iMouse;\n"
                               "uniform vec4 iDate;\n"
                               "uniform sampler2D iChannel0;\n"
                               "uniform sampler2D iChannel1;\n"
                               "uniform sampler2D iChannel2;\n"
                               "uniform sampler2D iChannel3;\n"
                               "#define texture(a,b) texture2D(a,b)\n"
                               "#define textureLod(a,b,c) texture2D(a,b)\n"
                               "void mainImage(out vec4, in vec2);\n"
                               "void main(void) { mainImage(gl_FragColor,v_texcoord * iResolution.xy); }\n"
                               "\n" +
                               kRule + "\n" + kRule + "\n\n";

// Fifteen seconds, for media and descriptions alike.
constexpr int kConnectTimeoutMs = 15000;
// 16 MiB, or 16777216 bytes. The same bound holds for a downloaded description, for a file given
// to Read and for the sum of the assembled pass codes, so raising it loosens all three.
constexpr uint64_t kMaxDescriptionBytes = 16u << 20;
// 64 MiB for one image; the images of an import have no common bound.
constexpr uint64_t kMaxMediaBytes = 64u << 20;

// What a description may not be; the import refuses it whole.
class DescriptionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

Poco::Logger& Logger()
{
    return v::GetLogger("v");
}

std::string Setting(const std::string& key, const std::string& fallback)
{
    // Without a running application there is no configuration to ask, and callers get their
    // fallback.
    v::App* app = v::App::GetInstance();
    if (!app)
        return fallback;
    try {
        // A Poco exception from the configuration counts as an unset value, so callers need no
        // handling of their own.
        return app->GetConfig().Get<std::string>(key, fallback);
    } catch (const Poco::Exception&) {
        return fallback;
    }
}

// The service's base address; empty when none is set or the setting is no http(s) address with a host.
Poco::URI ServiceBase()
{
    try {
        // The URI constructor throws on malformed text. That is caught below and ends in the same
        // empty address as an unset value, so callers test empty() and nothing else.
        Poco::URI base(Setting(kConfigImportServiceUrl, ""));
        if ((base.getScheme() == "https" || base.getScheme() == "http") && !base.getHost().empty())
            return base;
    } catch (const Poco::Exception&) {
    }
    return {};
}

bool IsDirectory(const std::string& path)
{
    // The overload with an error code does not throw; a path that cannot be examined counts as no
    // directory.
    std::error_code error;
    return !path.empty() && fs::is_directory(path, error);
}

// What a JSON value is, in words.
std::string KindOf(const Poco::Dynamic::Var& value)
{
    if (value.isEmpty())
        return "null";
    if (value.type() == typeid(Object::Ptr))
        return "an object";
    if (value.type() == typeid(Array::Ptr))
        return "a list";
    if (value.isString())
        return "text";
    if (value.isBoolean())
        return "true or false";
    return value.isNumeric() ? "a number" : "of an unknown kind";
}

// A member as text, as the description stores it: strings unchanged, numbers in decimal.
void ReadString(const Object& object, const std::string& name, std::string& out)
{
    // An absent member leaves the target as it was, so the default of the record stands. A JSON
    // null counts as present and is refused below.
    if (!object.has(name))
        return;
    const Poco::Dynamic::Var value = object.get(name);
    if (!value.isString() && !value.isNumeric() && !value.isBoolean())
        throw DescriptionError("\"" + name + "\" is " + KindOf(value) + ", not text or a number");
    out = value.convert<std::string>();
}

// A one-line member that names something (a kind, a path, a filter): a longer one is no such name, and a
// cut one would name something else.
void ReadWord(const Object& object, const std::string& name, std::string& out)
{
    ReadString(object, name, out);
    // Checked after reading, so the target may already hold the long text when this throws; the
    // whole import is given up then.
    if (out.size() > ZTLoader::MAX_FIELD_TEXT)
        throw DescriptionError(Poco::format("\"%s\" is longer than %z bytes", name, ZTLoader::MAX_FIELD_TEXT));
}

// Taken only when the whole text is a decimal integer.
void ReadInt(const Object& object, const std::string& name, int32_t& out)
{
    // Going through text accepts both 3 and "3". Text such as "abc" or "1.5" leaves the target
    // unchanged, while a list, an object or null still throws in ReadString. The last argument of
    // tryParse is the thousands separator it accepts.
    std::string text;
    ReadString(object, name, text);
    int value = 0;
    if (!text.empty() && Poco::NumberParser::tryParse(text, value, ','))
        out = value;
}

Object::Ptr AsObject(const Poco::Dynamic::Var& value, const std::string& what)
{
    // The type is compared first because extract throws on another type. The second test refuses a
    // null pointer, so callers may dereference the result without a check.
    if (value.type() != typeid(Object::Ptr) || !value.extract<Object::Ptr>())
        throw DescriptionError(what + " is " + KindOf(value) + ", not an object");
    return value.extract<Object::Ptr>();
}

// The objects of a list member; none when the member is absent.
std::vector<Object::Ptr> ReadList(const Object& object, const std::string& name)
{
    std::vector<Object::Ptr> objects;
    if (!object.has(name))
        return objects;
    const Poco::Dynamic::Var value = object.get(name);
    // An absent list is accepted above, but a member of another kind refuses the description. One
    // element that is not an object does the same through AsObject.
    if (value.type() != typeid(Array::Ptr) || !value.extract<Array::Ptr>())
        throw DescriptionError("\"" + name + "\" is " + KindOf(value) + ", not a list");
    const Array::Ptr array = value.extract<Array::Ptr>();
    for (size_t i = 0; i < array->size(); ++i)
        objects.push_back(AsObject(array->get(static_cast<unsigned int>(i)), "an element of \"" + name + "\""));
    return objects;
}

// Every count is checked as the records grow, so a hostile description is refused before anything is built.
SHTShader ReadShader(const Object& shader)
{
    // Turns the parsed JSON into plain records and keeps nothing of the parser. The two counters
    // run across all passes, not per pass, so 10 passes with 5 inputs each count as 50 against the
    // limit.
    SHTShader result;
    size_t inputs = 0;
    size_t outputs = 0;
    for (const Object::Ptr& passObject : ReadList(shader, "renderpass")) {
        // Tested before the record is added, so exactly MAX_PASSES passes are still accepted.
        if (result.passes.size() >= ZTLoader::MAX_PASSES)
            throw DescriptionError(Poco::format("the description has more than %u passes", ZTLoader::MAX_PASSES));
        SHTRenderPass& pass = result.passes.emplace_back();
        ReadString(*passObject, "name", pass.name);
        // The size is taken before the name is cut, so the message can give both lengths. A name
        // is for display only and may be shortened, unlike the words read below, whose meaning
        // would change.
        if (const size_t size = pass.name.size(); v::UTF8Truncate(pass.name, ZTLoader::MAX_FIELD_TEXT))
            Logger().information(Poco::format("Load_SHT: The name of pass %z is cut to %z of its %z bytes",
                                              result.passes.size(), pass.name.size(), size));
        ReadWord(*passObject, "type", pass.type);
        ReadString(*passObject, "code", pass.code);
        // Code gets its own limit instead of the one for words and is refused, not cut, since half
        // a shader would not compile. The common code is not yet added here; CheckStageTexts
        // measures the sum later.
        if (pass.code.size() > ZTLoader::MAX_STAGE_TEXT)
            throw DescriptionError(Poco::format("the code of pass %z is longer than %z bytes", result.passes.size(),
                                                ZTLoader::MAX_STAGE_TEXT));
        for (const Object::Ptr& inputObject : ReadList(*passObject, "inputs")) {
            // Counts first and compares after: the input that brings the total to the limit still
            // passes, the next one throws.
            if (++inputs > ZTLoader::MAX_PARAMETERS)
                throw DescriptionError(
                    Poco::format("the description has more than %z inputs", ZTLoader::MAX_PARAMETERS));
            SHTInput& input = pass.inputs.emplace_back();
            ReadInt(*inputObject, "id", input.id);
            ReadInt(*inputObject, "channel", input.channel);
            ReadWord(*inputObject, "ctype", input.ctype);
            ReadWord(*inputObject, "src", input.src);
            // Without a sampler the filter and wrap texts keep their defaults, and MakeTexture
            // picks the state from those.
            if (inputObject->has("sampler")) {
                const Object::Ptr sampler = AsObject(inputObject->get("sampler"), "\"sampler\"");
                ReadWord(*sampler, "filter", input.filter);
                ReadWord(*sampler, "wrap", input.wrap);
            }
        }
        for (const Object::Ptr& outputObject : ReadList(*passObject, "outputs")) {
            if (++outputs > ZTLoader::MAX_PARAMETERS)
                throw DescriptionError(
                    Poco::format("the description has more than %z outputs", ZTLoader::MAX_PARAMETERS));
            // The record is added even when the output has no id; it then keeps the default id.
            ReadInt(*outputObject, "id", pass.outputs.emplace_back().id);
        }
    }
    return result;
}

// Kinds of pass the service draws in ways the program cannot: played as audio, or drawn into a cube map.
bool IsUndrawable(const std::string& type)
{
    return type == "sound" || type == "cubemap";
}

// The pass drawn as the image: the last of type "image"; without one, the last of a type the import does not
// know, as older descriptions without types have it. None when nothing is left to draw.
std::optional<size_t> FindImagePass(const SHTShader& shader)
{
    // Both searches run in one pass over the list and later finds overwrite earlier ones. Types
    // "image", "", "image" give index 2; types "buffer", "", "sound" give index 1; a lone "sound"
    // gives none.
    std::optional<size_t> image;
    std::optional<size_t> other;
    for (size_t i = 0; i < shader.passes.size(); ++i) {
        const std::string& type = shader.passes[i].type;
        if (type == "image")
            image = i;
        else if (type != "buffer" && type != "common" && !IsUndrawable(type))
            other = i;
    }
    return image ? image : other;
}

bool IsMade(const SHTShader& shader, size_t index, std::optional<size_t> image)
{
    // An empty optional equals no index, so without an image pass just the buffers are made. The
    // size check, the image list and the document all ask this one function, which keeps them in
    // agreement on which passes count.
    return shader.passes[index].type == "buffer" || index == image;
}

// The code of the common passes in description order, each ending its last line, so that what follows starts
// on a fresh one.
std::string CommonCode(const SHTShader& shader)
{
    // Two common passes "a" and "b\n" become "a\nb\n". Without the added line end, a last line
    // that is a comment or a preprocessor directive would swallow the start of the next code.
    std::string common;
    for (const SHTRenderPass& pass : shader.passes) {
        if (pass.type != "common" || pass.code.empty())
            continue;
        common += pass.code;
        if (common.back() != '\n')
            common += '\n';
    }
    return common;
}

// The common code goes into every pass that is made: each text stays within a stage text's limit, and all of
// them within what a description may hold, so a small file cannot repeat its common code into gigabytes.
void CheckStageTexts(const SHTShader& shader)
{
    // Works from the same choice of image pass as the constructor, since both call FindImagePass
    // on the same records. The fixed header is not part of the sums.
    const std::optional<size_t> image = FindImagePass(shader);
    const size_t common = CommonCode(shader).size();
    uint64_t total = 0;
    for (size_t i = 0; i < shader.passes.size(); ++i) {
        if (!IsMade(shader, i, image))
            continue;
        // The common code is counted once for each pass that is made: 1000 bytes of it with two
        // buffers and an image add 3000 to the total, besides the codes themselves.
        const size_t size = common + shader.passes[i].code.size();
        if (size > ZTLoader::MAX_STAGE_TEXT)
            throw DescriptionError(Poco::format("the common code and the code of pass %z are longer than %z bytes",
                                                i + 1, ZTLoader::MAX_STAGE_TEXT));
        total += size;
    }
    if (total > kMaxDescriptionBytes)
        throw DescriptionError(Poco::format("the codes of the passes with the common code are longer than %Lu bytes",
                                            static_cast<Poco::UInt64>(kMaxDescriptionBytes)));
}

// A name or kind from the description as a message shows it: on one line, and short.
std::string Shown(std::string text)
{
    constexpr size_t kShownBytes = 64;
    // Cut before control characters are replaced. Each replacement takes three bytes, so 64
    // control characters end up as 192 bytes, or 195 with the dots when the text was longer.
    const bool cut = v::UTF8Truncate(text, kShownBytes);
    std::string shown;
    for (const char c : text) {
        // The cast matters where char is signed: bytes of multi-byte UTF-8 characters would be
        // negative there and count as control characters. A line feed in a name becomes the
        // replacement character and cannot start a new log line.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            shown += "\xEF\xBF\xBD";
        else
            shown += c;
    }
    return cut ? shown + "..." : shown;
}

std::string Joined(const std::vector<std::string>& lines)
{
    // The separator goes before each line but the first; an empty list gives an empty text.
    std::string list;
    for (const std::string& line : lines)
        list += (list.empty() ? "" : "; ") + line;
    return list;
}

// A media path as the service names its files: "/" and segments of letters, digits, '.', '_' and '-', none of
// them "." or "..". Anything else could leave the cache or change the request.
bool IsServicePath(const std::string& src)
{
    static const Poco::RegularExpression form("^(/[A-Za-z0-9._-]+)+$");
    if (!form.match(src))
        return false;
    // The pattern lets dots through, so segments made of dots alone need this walk. For "/a/../b"
    // it takes "a" from position 1, then ".." from position 3, and refuses. At the last segment
    // find returns npos, min turns that into the size, and the next start lies past the end.
    for (size_t start = 1; start <= src.size();) {
        const size_t end = std::min(src.find('/', start), src.size());
        const std::string segment = src.substr(start, end - start);
        if (segment == "." || segment == "..")
            return false;
        start = end + 1;
    }
    return true;
}

bool IsShaderId(const std::string& id)
{
    // The id becomes both a file name in the cache and a part of the request path, so nothing but
    // six letters or digits may pass: no slash, no dot.
    static const Poco::RegularExpression form("^[A-Za-z0-9]{6}$");
    return form.match(id);
}

// Whether the folders that exist on the way from the cache folder to the file are real folders: a symbolic
// link among them could lead the file out of the cache.
bool StaysInCache(const fs::path& root, const fs::path& target)
{
    std::error_code error;
    // The cache folder itself is not examined and may be a link; the checks begin with the first
    // part below it.
    fs::path walked = root;
    for (const fs::path& part : target.lexically_relative(root)) {
        // A target outside the root shows up as ".." in the relative path, and the root itself as
        // ".". Neither is a file below the cache.
        if (part == ".." || part == ".")
            return false;
        walked /= part;
        // symlink_status looks at the link itself; status would follow it and report the folder
        // behind it.
        const fs::file_status status = fs::symlink_status(walked, error);
        // Below a part that does not exist there can be no link either, so the walk may end early.
        if (!fs::exists(status))
            return true;
        // Parts on the way must be folders. The last part may be an ordinary file, which is the
        // case for an image already cached, but not a link.
        if (fs::is_symlink(status) || (walked != target && !fs::is_directory(status)))
            return false;
    }
    return true;
}

// The file below the cache folder for a relative path of service segments; empty when there is no cache
// folder or the way there is not plain folders. Nothing is made here.
std::string CacheFile(const std::string& relative)
{
    // An empty result is the signal used throughout for "no local file": the constructor then
    // fetches nothing and MakeTexture binds nothing. The argument must not begin with a slash,
    // because joining an absolute path replaces the root.
    const std::string folder = ZTImport::GetCacheFolder();
    if (folder.empty())
        return {};
    const fs::path root = fs::path(folder).lexically_normal();
    const fs::path target = (root / relative).lexically_normal();
    return StaysInCache(root, target) ? target.string() : std::string();
}

// Writes what arrived, making its folders first; false, and nothing left behind, when it cannot, with the
// reason in the system's words.
bool StoreInCache(const std::string& local, const std::string& data, std::string& reason)
{
    const fs::path root = fs::path(ZTImport::GetCacheFolder()).lexically_normal();
    const fs::path target(local);
    std::error_code error;
    std::vector<fs::path> made;
    // Notes the missing folders before they are made, deepest first. For media/a/b.png with
    // neither folder present the list is media/a, then media, which is the order in which they can
    // be removed again.
    for (fs::path folder = target.parent_path(); !fs::exists(folder, error); folder = folder.parent_path())
        made.push_back(folder);
    fs::create_directories(target.parent_path(), error);
    // Checked again after the folders are made: CacheFile looked at the path before the download,
    // and the folders may have changed while it ran.
    bool stored = !error && StaysInCache(root, target);
    // Filled in even when all went well; callers read it only after a false result.
    reason = error ? error.message() : "the path leaves the cache";
    if (stored) {
        try {
            v::WriteFileData(data.data(), data.size(), local);
        } catch (const Poco::Exception& e) {
            reason = v::FailureReason(e);
            Logger().information(Poco::format("Load_SHT: Cannot write '%s': %s", local, reason));
            stored = false;
        }
    }
    if (!stored)
        for (const fs::path& folder : made)
            fs::remove(folder, error);
    return stored;
}

std::string Channel(int32_t channel)
{
    // Serves as label and as uniform name, so channel 2 feeds the sampler iChannel2 declared in
    // both headers.
    return "iChannel" + std::to_string(channel);
}

// The image's texture parameter with the input's sampler state; the image is bound when the cache holds it.
std::unique_ptr<ZTParameterTexture2D> MakeTexture(const SHTInput& input, const std::string& local)
{
    // Nearest or linear filtering, repeat or clamp wrapping; anything unknown takes the second.
    v::SamplerState sampler;
    sampler.minFilter = sampler.magFilter = input.filter == "nearest" ? 0 : 1;
    sampler.wrapS = sampler.wrapT = input.wrap == "repeat" ? 0 : 1;
    sampler.compareFunc = 0;
    auto parameter = std::make_unique<ZTParameterTexture2D>(Channel(input.channel), Channel(input.channel));
    // Looks at the disk instead of the download result. An image that was cached earlier is bound
    // as well, and one that failed leaves a parameter without a texture instead of failing the
    // import.
    if (!local.empty() && v::IsFileReadable(local))
        parameter->SetOwnedTexture(v::Resources::GetInstance().GetTexture2D(local));
    parameter->SetSamplerState(sampler);
    return parameter;
}

// The local file of a texture input; empty for a path the service would not name.
std::string LocalFile(const SHTInput& input)
{
    if (!IsServicePath(input.src)) {
        Logger().information(Poco::format("Load_SHT: Ignoring media path: '%s'", input.src));
        return {};
    }
    // Drops the leading slash, since CacheFile needs a relative path; IsServicePath has made sure
    // there is one and that more follows.
    return CacheFile(input.src.substr(1));
}

} // namespace

v::HTTPClient::Limits ZTImport::GetMediaLimits()
{
    // The rate of 2048 bytes a second over a window of 10000 ms comes to 20480 bytes per window.
    // The deadline of 120000 ms is two minutes.
    v::HTTPClient::Limits limits;
    limits.connectTimeoutMs = kConnectTimeoutMs;
    limits.deadlineMs = 120000;
    limits.maxBytes = kMaxMediaBytes;
    limits.minBytesPerSecond = 2048;
    limits.rateWindowMs = 10000;
    return limits;
}

v::HTTPClient::Limits ZTImport::GetDescriptionLimits()
{
    // Starts from the media limits, so connect timeout and minimum rate are shared and change
    // together. The size bound equals the one in Read, so a description that was accepted for
    // download is not too large to load.
    v::HTTPClient::Limits limits = GetMediaLimits();
    limits.deadlineMs = 60000;
    limits.maxBytes = kMaxDescriptionBytes;
    return limits;
}

std::string ZTImport::GetCacheFolder()
{
    v::App* app = v::App::GetInstance();
    if (!app)
        return {};
    const char* home = std::getenv("HOME");
    const std::string homeFolder = home ? home : "";
    // The slash at the end keeps a neighbour from matching: with HOME at /home/u, a document path
    // of /home/u/Documents2/x does not begin with /home/u/Documents/, while /home/u/Documents/x
    // does.
    const std::string documents = v::JoinPath(homeFolder, "Documents") + "/";
    const std::string docPath = app->GetDocPath();
    if (!homeFolder.empty() && docPath.compare(0, documents.size(), documents) == 0 && IsDirectory(docPath))
        return v::JoinPath(docPath, "shadertoy");
    // Without a documents folder the cache goes where caches belong, never into the working folder.
    const char* xdg = std::getenv("XDG_CACHE_HOME");
    // A relative XDG_CACHE_HOME is ignored, since it would depend on the working folder.
    std::string cache = xdg && xdg[0] == '/' ? std::string(xdg) : std::string();
    if (cache.empty() && !homeFolder.empty())
        cache = v::JoinPath(homeFolder, ".cache");
    // With neither variable usable there is no cache, and CacheFile passes the empty answer on.
    if (cache.empty())
        return {};
    return v::JoinPath(v::JoinPath(cache, app->GetAppName()), "shadertoy");
}

// Decides what is left out and lists the images to fetch, without any network access; that waits
// for Fetch or Start. FindImagePass reads the member, as the argument has been moved from, so
// mShader must stay declared before mImagePass in the class: members are initialised in that
// order.
ZTImport::ZTImport(SHTShader shader) : mShader(std::move(shader)), mImagePass(FindImagePass(mShader))
{
    for (size_t i = 0; i < mShader.passes.size(); ++i) {
        const SHTRenderPass& pass = mShader.passes[i];
        // Besides sound and cube map passes this catches what lost the choice of the image: of two
        // "image" passes the first is listed. Common passes are not listed, since their code goes
        // into the others.
        if (pass.type != "common" && !IsMade(mShader, i, mImagePass))
            mLeftOut.push_back("'" + Shown(pass.name) + "' (" + (pass.type.empty() ? "no type" : Shown(pass.type)) +
                               ")");
    }
    const Poco::URI base = ServiceBase();
    for (size_t i = 0; i < mShader.passes.size(); ++i) {
        // Images of passes that are not made are not fetched.
        if (!IsMade(mShader, i, mImagePass))
            continue;
        for (const SHTInput& input : mShader.passes[i].inputs) {
            // Keyed by path, so an image used by several passes is fetched once and a refused path
            // is logged once.
            if (input.ctype != "texture" || mLocalFiles.contains(input.src))
                continue;
            const std::string local = LocalFile(input);
            // Stored even when empty: MakeDocument looks up each texture input here and takes
            // empty as "no image".
            mLocalFiles[input.src] = local;
            if (local.empty() || v::IsFileReadable(local))
                continue;
            Medium medium;
            medium.src = input.src;
            medium.local = local;
            // The image is still listed without an address, so that GetMissing can name it with
            // this reason.
            if (base.empty()) {
                medium.problem = "no service address is set (import.service.url)";
            } else {
                Poco::URI address(base);
                // Replaces the whole path of the base address instead of appending to it; a path
                // in the setting has no effect here.
                address.setPath(input.src);
                medium.address = address.toString();
            }
            mMedia.push_back(std::move(medium));
        }
    }
    if (base.empty() && !mMedia.empty())
        Logger().information("Load_SHT: No service address is set (import.service.url): images are not downloaded.");
}

ZTImport::~ZTImport()
{
    // The worker uses members of this object, so it must end before they are destroyed, and
    // destroying a joinable std::thread would terminate the program. Cancelling first tells the
    // client to give up, so that the join need not wait for the remaining images.
    Cancel();
    if (mWorker.joinable())
        mWorker.join();
}

std::unique_ptr<ZTImport> ZTImport::Read(const std::string& path)
{
    // Each failure ends in null with a line in the log, except an empty path, which is silent. A
    // result means that the description passed all limits; its images are not fetched yet.
    if (path.empty())
        return nullptr;
    Poco::Logger& logger = Logger();
    if (!v::IsFileReadable(path)) {
        logger.information(Poco::format("Load_SHT: Can't read file: '%s'", path));
        return nullptr;
    }
    std::error_code error;
    // The size is asked before the file is read, so an oversized file does not get into memory.
    const uintmax_t size = fs::file_size(path, error);
    if (error || size > kMaxDescriptionBytes) {
        logger.information(Poco::format("Load_SHT: Error reading JSON: 'the file is larger than %Lu bytes'",
                                        static_cast<Poco::UInt64>(kMaxDescriptionBytes)));
        return nullptr;
    }
    std::string text;
    try {
        text = v::ReadFile(path);
    } catch (const Poco::Exception&) {
        logger.information(Poco::format("Load_SHT: Can't read file: '%s'", path));
        return nullptr;
    }
    logger.information(Poco::format("Load_SHT: Loading ShaderToy: '%s'...", path));

    SHTShader shader;
    try {
        Poco::JSON::Parser parser;
        const Poco::Dynamic::Var parsed = parser.parse(text);
        const Object::Ptr root = AsObject(parsed, "the description");
        if (root->size() == 0) {
            logger.information("Load_SHT: Empty JSON!");
            return nullptr;
        }
        if (!root->has("Shader")) {
            logger.information("Load_SHT: No Shader!");
            return nullptr;
        }
        shader = ReadShader(*AsObject(root->get("Shader"), "\"Shader\""));
        // Runs after all passes are known, because a common pass may come after the passes that
        // include it.
        CheckStageTexts(shader);
    } catch (const Poco::JSON::JSONException& e) {
        logger.information(Poco::format("Load_SHT: Error parsing JSON: '%s'", e.message()));
        return nullptr;
    } catch (const DescriptionError& e) {
        logger.information(Poco::format("Load_SHT: Error reading JSON: '%s'", std::string(e.what())));
        return nullptr;
    } catch (const Poco::Exception& e) {
        logger.information(Poco::format("Load_SHT: Error reading JSON: '%s'", e.displayText()));
        return nullptr;
    }
    return std::unique_ptr<ZTImport>(new ZTImport(std::move(shader)));
}

void ZTImport::Fetch()
{
    // Works on the calling thread and returns when each image has a result. Unlike Start it does
    // not look for a running worker, so use one or the other for an import.
    FetchAll();
}

void ZTImport::Start()
{
    // The thread stays joinable after its work until someone joins it, so a second call does
    // nothing, whether the worker is busy or finished.
    if (mWorker.joinable() || mDone.load())
        return;
    // Nothing to fetch: FetchAll just sets the done flag, and no thread is made for that.
    if (mMedia.empty()) {
        FetchAll();
        return;
    }
    try {
        mWorker = std::thread(&ZTImport::FetchAll, this);
    } catch (const std::system_error&) {
        // Without a thread of its own the import goes without the images it would have fetched.
        Cancel();
        FetchAll();
    }
}

void ZTImport::Cancel()
{
    // Does not wait. The worker goes on through the list, but the images still to come get "the
    // import was cancelled", or keep their reason if they had no address.
    mHTTP.Cancel();
}

void ZTImport::FetchAll()
{
    for (size_t i = 0; i < mMedia.size(); ++i) {
        // A copy, so that the download runs without the lock. Reading the entry unlocked works
        // because entries change nowhere but in this loop after construction.
        const Medium medium = mMedia[i];
        // Without an address the reason it has none stands.
        std::string problem = medium.problem;
        // Download leaves the problem alone on success, so an image that arrived keeps the empty
        // text it started with.
        const bool arrived = !medium.address.empty() && Download(medium, problem);
        {
            // Held just for the two writes, as GetMissing may read the list from another thread
            // meanwhile.
            std::lock_guard<std::mutex> lock(mMutex);
            mMedia[i].arrived = arrived;
            mMedia[i].problem = problem;
        }
        // Counted after the result is stored, and for failures too: three images of which one has
        // no address still end at 3.
        mFinished.fetch_add(1);
    }
    // Set last, so whoever sees it finds all results in place.
    mDone.store(true);
}

bool ZTImport::Download(const Medium& medium, std::string& problem)
{
    // Asked before each request, so a cancel between two images does not start another one.
    if (mHTTP.IsCancelled()) {
        problem = "the import was cancelled";
        return false;
    }
    Poco::Logger& logger = Logger();
    logger.information(Poco::format("Load_SHT: Downloading '%s' to '%s' ...", medium.address, medium.local));
    const v::HTTPClient::Answer answer = mHTTP.Get(medium.address, GetMediaLimits());
    if (!answer.IsOK()) {
        problem = answer.Describe();
        // Tells an answer with an unwanted status from a transfer that failed. The problem text
        // comes from Describe in both cases; just the log line differs.
        if (answer.failure == v::HTTPClient::Failure::NONE && answer.connected)
            logger.information(Poco::format("Load_SHT: Error downloading media. Status code '%?d'.", answer.status));
        else
            logger.information("Load_SHT: Error downloading media: " + problem + ".");
        return false;
    }
    // An empty file in the cache would pass as readable and keep the image from being fetched
    // again, so it is not stored.
    if (answer.body.empty()) {
        logger.information("Load_SHT: Error downloading media. Empty response.");
        problem = "the answer is empty";
        return false;
    }
    if (std::string reason; !StoreInCache(medium.local, answer.body, reason)) {
        problem = "it could not be stored in the cache: " + reason;
        return false;
    }
    logger.information("Load_SHT: Download DONE!");
    return true;
}

std::vector<std::string> ZTImport::GetMissing() const
{
    std::vector<std::string> missing;
    // Allowed while the worker runs. An image still waiting has no problem text yet and is not
    // listed; one without an address is listed from the start.
    std::lock_guard<std::mutex> lock(mMutex);
    for (const Medium& medium : mMedia)
        if (!medium.arrived && !medium.problem.empty())
            missing.push_back(medium.src + ": " + medium.problem);
    return missing;
}

std::unique_ptr<ZTDocument> ZTImport::MakeDocument()
{
    // Waits for the worker, so the cache is complete before textures are looked up. Fetch or Start
    // should have been called before; otherwise just images already in the cache are bound.
    if (mWorker.joinable())
        mWorker.join();
    Poco::Logger& logger = Logger();
    const std::vector<std::string> missing = GetMissing();
    if (!missing.empty())
        logger.information(Poco::format("Load_SHT: Imported without %z of %z images: %s", missing.size(),
                                        mMedia.size(), Joined(missing)));
    if (!mLeftOut.empty()) {
        const auto isPass = [](const SHTRenderPass& pass) { return pass.type != "common"; };
        // Common passes count neither as described nor as left out: common, buffer, image and
        // sound give "1 of 3".
        const auto described = static_cast<size_t>(std::count_if(mShader.passes.begin(), mShader.passes.end(), isPass));
        logger.information(Poco::format("Load_SHT: Imported without %z of %z passes: %s", mLeftOut.size(), described,
                                        Joined(mLeftOut)));
    }
    if (!mImagePass)
        logger.information("Load_SHT: The description has no image pass");

    ZTApplicationServices& services = ZTApplicationServices::Get();
    services.SetRenderer("GL3");
    // The name is read back to see whether GL3 was taken. This has to be settled before the header
    // is chosen, because the sources below are built for that renderer.
    if (services.GetRendererName() != "GL3")
        services.SetRenderer("GL2");
    const std::string& header = services.GetRendererName() == "GL3" ? kHeaderGL3 : kHeaderGL2;

    auto document = std::make_unique<ZTDocument>();
    // Parameters and passes take the document as a plain pointer. Returning the unique_ptr does
    // not move the document itself, so the pointer holds.
    ZTDocument* owner = document.get();
    document->AddParameter(std::make_unique<ZTParameterClock>("Time", "iTime"));
    document->AddParameter(std::make_unique<ZTParameterFrameDelta>("Time Delta", "iTimeDelta"));
    document->AddParameter(std::make_unique<ZTParameterFrameNumber>("Frame Number", "iFrame", owner));
    document->AddParameter(std::make_unique<ZTParameterFrameResolution>("Resolution", "iResolution", owner));
    auto mouse = std::make_unique<ZTParameterMouseSimple>("Mouse", "iMouse");
    mouse->SetNormalize(false);
    mouse->SetVariant(1);
    document->AddParameter(std::move(mouse));
    document->AddParameter(std::make_unique<ZTParameterDate>("Date", "iDate"));

    // From output id to the pass that writes it; when two passes name the same id, the later one
    // stays.
    std::map<int32_t, ZTRenderPass*> outputs;
    // Buffer inputs wait until all passes exist, since a pass may read itself or one described
    // after it.
    std::vector<std::pair<ZTRenderPass*, std::vector<SHTInput>>> bufferInputs;
    const std::string common = CommonCode(mShader);
    // Holds the image pass back so that it ends up behind all buffers, wherever the description
    // has it.
    std::unique_ptr<ZTRenderPass> final;
    for (size_t index = 0; index < mShader.passes.size(); ++index) {
        const SHTRenderPass& described = mShader.passes[index];
        if (!IsMade(mShader, index, mImagePass))
            continue;
        auto pass = std::make_unique<ZTRenderPass>(owner, true);
        pass->SetSelectedShaderStageIndex(4);
        pass->SetLabel(described.name);
        // Stage 0 gets the matrix, stage 4 the imported code and its channels.
        pass->GetShaderStage(0)->AddParameter(
            std::make_unique<ZTParameterTransformMVP>("Model View Projection Matrix", "mvp", pass.get()));
        ZTShaderStage* fragment = pass->GetShaderStage(4);
        if (v::Shader* shaderObject = fragment->GetShader(); shaderObject && shaderObject->mShaderResource)
            shaderObject->mShaderResource->SetSource(header + common + described.code, "");
        for (const SHTOutput& output : described.outputs)
            outputs[output.id] = pass.get();
        std::vector<SHTInput> buffers;
        // Other kinds of input get no parameter, though the header still declares their sampler.
        for (const SHTInput& input : described.inputs) {
            if (input.ctype == "buffer")
                buffers.push_back(input);
            else if (input.ctype == "texture")
                fragment->AddParameter(MakeTexture(input, mLocalFiles[input.src]));
        }
        // The pointer is taken before the pass is moved on. It stays valid afterwards, since
        // moving a unique_ptr leaves the object where it is.
        bufferInputs.emplace_back(pass.get(), std::move(buffers));
        if (described.type == "buffer") {
            document->AddPass(std::move(pass));
            continue;
        }
        if (described.name.empty())
            pass->SetLabel("Image");
        final = std::move(pass);
    }
    if (final)
        document->AddPass(std::move(final));
    // Every document the program holds has a pass to draw and select.
    if (document->GetPasses().empty())
        document->AddPass(std::make_unique<ZTRenderPass>(owner, true));

    for (const auto& [pass, inputs] : bufferInputs) {
        for (const SHTInput& input : inputs) {
            // With a buffer writing id 7 and the image reading id 7 on channel 0, the image's
            // iChannel0 is tied to that buffer's pass. An id that no made pass writes gives a
            // parameter with no pass.
            auto previous = std::make_unique<ZTParameterPrevPass>(Channel(input.channel), Channel(input.channel), owner);
            const auto found = outputs.find(input.id);
            previous->SetRenderPass(found != outputs.end() ? found->second : nullptr);
            pass->GetShaderStage(4)->AddParameter(std::move(previous));
        }
    }
    return document;
}

std::unique_ptr<ZTDocument> ZTLoader::Load_SHT(const std::string& path)
{
    // Blocks until the images have been tried. Images that fail do not fail the import; null means
    // that the description itself was refused.
    std::unique_ptr<ZTImport> import = ZTImport::Read(path);
    if (!import)
        return nullptr;
    import->Fetch();
    return import->MakeDocument();
}

std::unique_ptr<ZTDocument> ZTLoader::Download_SHT(const std::string& address, bool useCache)
{
    // Takes the address of a shader's page, turns it into an id and loads from the cache file of
    // that id, downloading it first when needed. Null covers an address of another host, a bad id
    // and each failure on the way.
    const Poco::URI base = ServiceBase();
    std::string id;
    try {
        const Poco::URI page(address);
        std::vector<std::string> segments;
        page.getPathSegments(segments);
        // The path must begin with "view"; the last segment is the id, so /view/Ab12Cd gives
        // Ab12Cd. Comparing the host keeps pages of other sites from being taken for the
        // service's.
        if (base.empty() || page.getHost() != base.getHost() || segments.empty() || segments.front() != "view")
            return nullptr;
        id = segments.back();
    } catch (const Poco::Exception&) {
        return nullptr;
    }
    if (!IsShaderId(id))
        return nullptr;
    // Found out before the request: without a place to store the answer there is nothing to load
    // from.
    const std::string file = CacheFile(id + ".json");
    if (file.empty())
        return nullptr;
    if (useCache && v::IsFileReadable(file))
        return Load_SHT(file);

    Poco::Logger& logger = Logger();
    // Asked after the cache, so a cached description loads without a key.
    const std::string key = Setting(kConfigImportServiceKey, "");
    if (key.empty()) {
        logger.information("Download_SHT: No key for the service is set");
        return nullptr;
    }
    Poco::URI request(base);
    request.setPath("/api/v1/shaders/" + id);
    // Copied before the key is added, so the logged address does not contain it.
    Poco::URI shown(request);
    request.addQueryParameter("key", key);
    // The key is never written to the log.
    shown.addQueryParameter("key", "REDACTED");
    logger.information(Poco::format("Download_SHT: Downloading '%s' to '%s' ...", shown.toString(), file));
    v::HTTPClient http;
    const v::HTTPClient::Answer answer = http.Get(request.toString(), ZTImport::GetDescriptionLimits());
    // An answer with another status is logged by its number; failures without an answer are
    // described in words by the next test.
    if (answer.failure == v::HTTPClient::Failure::NONE && answer.connected && answer.status != 200) {
        logger.information(Poco::format("Download_SHT: Error downloading JSON. Status code '%?d'.", answer.status));
        return nullptr;
    }
    if (!answer.IsOK()) {
        logger.information("Download_SHT: Error downloading JSON: " + answer.Describe() + ".");
        return nullptr;
    }
    if (answer.body.empty()) {
        logger.information("Download_SHT: Error downloading JSON. Empty response.");
        return nullptr;
    }
    if (answer.body.find("Error") != std::string::npos) {
        logger.information(Poco::format("Download_SHT: Error downloading JSON. Response: '%s'", answer.body));
        return nullptr;
    }
    // Loading goes through the file, so a failed write ends the download as well.
    if (std::string reason; !StoreInCache(file, answer.body, reason))
        return nullptr;
    logger.information("Download_SHT: Download DONE!");
    // The stored file takes the same way as one opened by the user, with all the checks of Read.
    return Load_SHT(file);
}
