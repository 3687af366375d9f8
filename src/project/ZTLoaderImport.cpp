// Import of a shader-sharing service's JSON description: one render pass per described pass, the service's
// standard inputs as document parameters, sampled images fetched into a local cache.
#include "project/ZTLoader.h"
#include "app/ZTApplicationServices.h"
#include "app/ZTConfigKeys.h"
#include "app/ZTWebAddresses.h"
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
#include "v/gpu/resources/v_Resource.h"
#include "v/gpu/shaders/v_Shader.h"
#include <juce_core/juce_core.h>
#include <Poco/Format.h>
#include <Poco/JSON/JSONException.h>
#include <Poco/JSON/Parser.h>
#include <Poco/NumberParser.h>
#include <Poco/RegularExpression.h>
#include <Poco/URI.h>
#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <system_error>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Poco::JSON::Array;
using Poco::JSON::Object;

// One input of a described pass. The defaults stay when the description leaves a member out or
// holds an unreadable number, so a missing id reads as 0 and a missing channel as -1.
struct SHTInput {
    // For a buffer input this is compared with the output ids of the passes to find the pass it
    // samples; texture inputs don't use it.
    int32_t id = 0;
    int32_t channel = -1;
    // Decides how Load_SHT treats the input: "texture" becomes an image parameter at once,
    // "buffer" a pass reference resolved later, and other kinds add no parameter.
    std::string ctype;
    std::string src;
    std::string filter;
    std::string wrap;
};

// One output of a pass. Its id is the key by which the buffer inputs of other passes, or of the
// same pass, find this pass.
struct SHTOutput {
    int32_t id = 0;
};

// One described pass as plain data, copied out of the JSON so that building the document no longer
// depends on the parser's objects.
struct SHTRenderPass {
    std::string name;
    std::string type;
    std::string code;
    std::vector<SHTInput> inputs;
    std::vector<SHTOutput> outputs;
};

struct SHTShader {
    std::vector<SHTRenderPass> passes;
};

// Eighty slashes, which GLSL reads as a comment line. It has to stay above the two headers,
// because constants of one source file are initialised in order and both headers append it.
const std::string kRule(80, '/');

// Put in front of the described code, which supplies the body of mainImage. The main function here
// scales the texture coordinate to pixels: 0.5 across a width of 1920 passes 960. The uniform
// names must match the variable names Load_SHT gives its document parameters and Channel gives its
// inputs.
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

// The counterpart for the older GLSL dialect, with the same uniforms. The macros turn the newer
// texture calls in the described code into texture2D; textureLod loses its level argument on the
// way, so the requested level has no effect.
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

// Milliseconds, so 15 seconds for connecting.
constexpr int kTimeoutMs = 15000;
// 16 MiB for a description and, below, 64 MiB for an image. Get compares against these before it
// stores a block, so an answer of exactly the limit is still accepted.
constexpr size_t kMaxDescriptionBytes = 16u << 20;
constexpr size_t kMaxMediaBytes = 64u << 20;

Poco::Logger& Logger()
{
    return v::GetLogger("v");
}

// Reads a configuration text and gives the fallback both when no application instance exists and
// when the configuration throws a Poco exception, so callers need no error handling of their own.
std::string Setting(const std::string& key, const std::string& fallback)
{
    v::App* app = v::App::GetInstance();
    if (!app)
        return fallback;
    try {
        return app->GetConfig().Get<std::string>(key, fallback);
    } catch (const Poco::Exception&) {
        return fallback;
    }
}

// The service's base address; empty when the setting is no http(s) address with a host.
Poco::URI ServiceBase()
{
    // The URI constructor throws on malformed text. That case and an unsuitable scheme both end in
    // the empty URI below, which callers test with empty() before they ask for anything.
    try {
        Poco::URI base(Setting(kConfigImportServiceUrl, ZTShaderServiceURL));
        if ((base.getScheme() == "https" || base.getScheme() == "http") && !base.getHost().empty())
            return base;
    } catch (const Poco::Exception&) {
    }
    return {};
}

// Empty without an application instance; CacheFile passes that on as an empty path, which stops a
// description download and leaves an image unbound.
std::string CacheFolder()
{
    v::App* app = v::App::GetInstance();
    return app ? v::JoinPath(app->GetDocPath(), "shadertoy") : std::string();
}

// A member as text, as the description stores it: strings unchanged, numbers in decimal.
void ReadString(const Object& object, const std::string& name, std::string& out)
{
    // An absent member leaves the output as it was, so the defaults of the structs survive. A
    // value that cannot become text throws a Poco exception, which ends the import in Load_SHT.
    if (object.has(name))
        out = object.get(name).convert<std::string>();
}

// Taken only when the whole text is a decimal integer.
void ReadInt(const Object& object, const std::string& name, int32_t& out)
{
    // Going through text accepts both a JSON number 3 and a quoted "3". A text such as "1.5" or
    // "abc" is no error here: the output just keeps its previous value.
    std::string text;
    ReadString(object, name, text);
    int value = 0;
    if (!text.empty() && Poco::NumberParser::tryParse(text, value, ','))
        out = value;
}

// The objects of a list member; none when the member is absent. A member of another kind is an error.
std::vector<Object::Ptr> ReadList(const Object& object, const std::string& name)
{
    std::vector<Object::Ptr> objects;
    if (!object.has(name))
        return objects;
    // Throws when the member is not an array. Like the exception below, this reaches the handlers
    // in Load_SHT, so a list of the wrong kind rejects the whole description instead of importing
    // part of it.
    const Array::Ptr array = object.get(name).extract<Array::Ptr>();
    for (size_t i = 0; array && i < array->size(); ++i) {
        Object::Ptr element = array->getObject(static_cast<unsigned int>(i));
        if (!element)
            throw Poco::BadCastException("'" + name + "' holds something other than objects");
        objects.push_back(element);
    }
    return objects;
}

// Copies the parsed JSON into the plain structs without touching the document or the back end. An
// exception from any helper leaves nothing half built, because the caller assigns the result only
// after this returns.
SHTShader ReadShader(const Object& shader)
{
    SHTShader result;
    for (const Object::Ptr& passObject : ReadList(shader, "renderpass")) {
        // The reference stays valid for the whole loop body because the next element is added only
        // in the next round; adding a pass inside the body could move the vector's storage and
        // leave it dangling. The same holds for the input reference below.
        SHTRenderPass& pass = result.passes.emplace_back();
        ReadString(*passObject, "name", pass.name);
        ReadString(*passObject, "type", pass.type);
        ReadString(*passObject, "code", pass.code);
        for (const Object::Ptr& inputObject : ReadList(*passObject, "inputs")) {
            SHTInput& input = pass.inputs.emplace_back();
            ReadInt(*inputObject, "id", input.id);
            ReadInt(*inputObject, "channel", input.channel);
            ReadString(*inputObject, "ctype", input.ctype);
            ReadString(*inputObject, "src", input.src);
            // The sampler is optional. Without it filter and wrap stay empty, and MakeTexture then
            // picks linear filtering and clamping.
            if (inputObject->has("sampler")) {
                const Object::Ptr sampler = inputObject->getObject("sampler");
                if (!sampler)
                    throw Poco::BadCastException("'sampler' is not an object");
                ReadString(*sampler, "filter", input.filter);
                ReadString(*sampler, "wrap", input.wrap);
            }
        }
        for (const Object::Ptr& outputObject : ReadList(*passObject, "outputs"))
            ReadInt(*outputObject, "id", pass.outputs.emplace_back().id);
    }
    return result;
}

// A media path as the service names its files: "/" and segments of letters, digits, '.', '_' and '-', none of
// them "." or "..". Anything else could leave the cache or change the request.
bool IsServicePath(const std::string& src)
{
    static const Poco::RegularExpression form("^(/[A-Za-z0-9._-]+)+$");
    if (!form.match(src))
        return false;
    // The form above still lets "." and ".." through, since dots are allowed characters, so each
    // segment is checked alone. For "/a/b.png" the loop takes "a" from position 1 and "b.png" from
    // position 3; then start becomes 9, past the length of 8, and the loop ends.
    for (size_t start = 1; start <= src.size();) {
        const size_t end = std::min(src.find('/', start), src.size());
        const std::string segment = src.substr(start, end - start);
        if (segment == "." || segment == "..")
            return false;
        start = end + 1;
    }
    return true;
}

// Exactly six letters or digits. Download_SHT builds both the cache file name and the request path
// from the id, so separators and dots must not get through.
bool IsShaderId(const std::string& id)
{
    static const Poco::RegularExpression form("^[A-Za-z0-9]{6}$");
    return form.match(id);
}

// The file below the cache folder for a relative path, its folders made; empty when the path would leave the
// cache or pass through a symbolic link.
std::string CacheFile(const std::string& relative)
{
    const std::string folder = CacheFolder();
    if (folder.empty())
        return {};
    std::error_code error;
    fs::create_directories(folder, error);
    // canonical needs an existing folder, hence the creation just before. Resolving links in the
    // root first means that links above the cache folder are allowed, while those below it are
    // refused in the loop.
    const fs::path root = fs::canonical(folder, error);
    if (error)
        return {};
    // Normalising folds "a/../b" into "b" and leaves a leading ".." in the relative path, where
    // the loop finds it.
    const fs::path target = (root / relative).lexically_normal();
    fs::create_directories(target.parent_path(), error);
    if (error)
        return {};
    // Walks down one component at a time. For "media/a.png" it first requires root/media to be a
    // real directory, then looks at root/media/a.png, which may be missing because it has not been
    // fetched yet but must not be a link.
    fs::path walked = root;
    for (const fs::path& part : target.lexically_relative(root)) {
        if (part == ".." || part == ".")
            return {};
        walked /= part;
        const fs::file_status status = fs::symlink_status(walked, error);
        if (fs::is_symlink(status))
            return {};
        if (walked != target && !fs::is_directory(status))
            return {};
    }
    const fs::path canonical = fs::weakly_canonical(target, error);
    // The trailing slash matters: without it a sibling folder whose name merely begins with the
    // cache folder's name would also match the prefix.
    const std::string prefix = root.string() + "/";
    if (error || canonical.string().compare(0, prefix.size(), prefix) != 0)
        return {};
    return target.string();
}

// What Get brings back. When the limit is exceeded the body is empty and tooLarge is set, while
// the status may still be 200, so callers have to check both.
struct Answer {
    int status = 0;
    std::string body;
    bool tooLarge = false;
};

// One GET without redirects (they could lead to another host), bounded in time and size.
Answer Get(const std::string& address, size_t maxBytes)
{
    Answer answer;
    juce::WebInputStream stream(juce::URL(juce::String::fromUTF8(address.c_str())), false);
    stream.withConnectionTimeout(kTimeoutMs).withNumRedirectsToFollow(0);
    if (!stream.connect(nullptr)) {
        answer.status = stream.getStatusCode();
        return answer;
    }
    answer.status = stream.getStatusCode();
    char buffer[16384];
    while (!stream.isExhausted()) {
        const int read = stream.read(buffer, sizeof(buffer));
        if (read <= 0)
            break;
        // Tested before the block is appended, so the body never grows beyond maxBytes. What has
        // arrived so far is dropped, so a truncated answer is not mistaken for a complete one.
        if (answer.body.size() + static_cast<size_t>(read) > maxBytes) {
            answer.tooLarge = true;
            answer.body.clear();
            break;
        }
        answer.body.append(buffer, static_cast<size_t>(read));
    }
    return answer;
}

// Channel 2 gives "iChannel2", the sampler name that both headers declare. Callers use the text
// for both names of a parameter.
std::string Channel(int32_t channel)
{
    return "iChannel" + std::to_string(channel);
}

// Fetches the image into the cache unless it is there, and binds it with the input's sampler state.
std::unique_ptr<ZTParameterTexture2D> MakeTexture(const SHTInput& input)
{
    std::string local;
    if (IsServicePath(input.src))
        local = CacheFile(input.src.substr(1));
    else
        Logger().information(Poco::format("Load_SHT: Ignoring media path: '%s'", input.src));
    const Poco::URI base = ServiceBase();
    // An image already in the cache is not requested again. No path, no service address or a
    // failed download does not stop the import: the parameter is still made, with its sampler
    // state.
    if (!local.empty() && !v::IsFileReadable(local) && !base.empty()) {
        Poco::URI address(base);
        // Replaces the path of the base address, so the host comes from the configuration and only
        // the checked path from the description.
        address.setPath(input.src);
        Logger().information(Poco::format("Load_SHT: Downloading '%s' to '%s' ...", address.toString(), local));
        const Answer answer = Get(address.toString(), kMaxMediaBytes);
        if (answer.status != 200 || answer.tooLarge) {
            Logger().information(Poco::format("Load_SHT: Error downloading media. Status code '%?d'.", answer.status));
        } else if (answer.body.empty()) {
            Logger().information("Load_SHT: Error downloading media. Empty response.");
        } else {
            v::WriteFileData(answer.body.data(), answer.body.size(), local);
            Logger().information("Load_SHT: Download DONE!");
        }
    }
    // Nearest or linear filtering, repeat or clamp wrapping; anything unknown takes the second.
    v::SamplerState sampler;
    sampler.minFilter = sampler.magFilter = input.filter == "nearest" ? 0 : 1;
    sampler.wrapS = sampler.wrapT = input.wrap == "repeat" ? 0 : 1;
    sampler.compareFunc = 0;
    auto parameter = std::make_unique<ZTParameterTexture2D>(Channel(input.channel), Channel(input.channel));
    if (!local.empty())
        parameter->Bind(v::Resources::GetInstance().GetTexture2D(local));
    parameter->SetSamplerState(sampler);
    return parameter;
}

} // namespace

// Works in two stages: the description is first read completely into plain structs, then the
// document is built from them. Failures in the first stage return null before the back end is
// switched, so a bad file leaves the running program as it was.
std::unique_ptr<ZTDocument> ZTLoader::Load_SHT(const std::string& path)
{
    if (path.empty())
        return nullptr;
    Poco::Logger& logger = Logger();
    if (!v::IsFileReadable(path)) {
        logger.information(Poco::format("Load_SHT: Can't read file: '%s'", path));
        return nullptr;
    }
    const std::string text = v::ReadFile(path);
    logger.information(Poco::format("Load_SHT: Loading ShaderToy: '%s'...", path));

    SHTShader shader;
    try {
        Poco::JSON::Parser parser;
        // extract throws when the top level is something other than an object, such as an array;
        // the general handler below logs that and gives null.
        const Object::Ptr root = parser.parse(text).extract<Object::Ptr>();
        if (!root || root->size() == 0) {
            logger.information("Load_SHT: Empty JSON!");
            return nullptr;
        }
        if (!root->has("Shader")) {
            logger.information("Load_SHT: No Shader!");
            return nullptr;
        }
        const Object::Ptr shaderObject = root->getObject("Shader");
        if (!shaderObject)
            throw Poco::BadCastException("'Shader' is not an object");
        shader = ReadShader(*shaderObject);
    } catch (const Poco::JSON::JSONException& e) {
        logger.information(Poco::format("Load_SHT: Error parsing JSON: '%s'", e.message()));
        return nullptr;
    } catch (const Poco::Exception& e) {
        logger.information(Poco::format("Load_SHT: Error reading JSON: '%s'", e.displayText()));
        return nullptr;
    }

    ZTApplicationServices& services = ZTApplicationServices::Get();
    // The newer back end is tried first and the name asked for afterwards to see whether the
    // switch took effect; if not, GL2 is requested. The header is chosen from the name in force
    // after that, so that the shader dialect fits the back end.
    services.SetRenderer("GL3");
    if (services.GetRendererName() != "GL3")
        services.SetRenderer("GL2");
    const std::string& header = services.GetRendererName() == "GL3" ? kHeaderGL3 : kHeaderGL2;

    auto document = std::make_unique<ZTDocument>();
    // A plain pointer for the parameters and passes that refer back to their document. It stays
    // valid when the unique_ptr is returned, since only ownership moves, not the object.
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

    // Output id to the pass that writes it, without ownership. When two passes name the same id,
    // the later one wins.
    std::map<int32_t, ZTRenderPass*> outputs;
    // Buffer inputs wait here until every pass exists, because a pass may sample one described
    // after it, or itself.
    std::vector<std::pair<ZTRenderPass*, std::vector<SHTInput>>> bufferInputs;
    // The pass that is not a buffer is held back so that it is added after all buffer passes,
    // wherever it stands in the description. Only one is kept: a later one replaces it.
    std::unique_ptr<ZTRenderPass> final;
    for (const SHTRenderPass& described : shader.passes) {
        auto pass = std::make_unique<ZTRenderPass>(owner, true);
        pass->SetSelectedShaderStageIndex(4);
        pass->SetLabel(described.name);
        pass->GetShaderStage(0)->AddParameter(
            std::make_unique<ZTParameterTransformMVP>("Model View Projection Matrix", "mvp", pass.get()));
        ZTShaderStage* fragment = pass->GetShaderStage(4);
        if (v::Shader* shaderObject = fragment->GetShader(); shaderObject && shaderObject->mShaderResource)
            shaderObject->mShaderResource->SetSource(header + described.code, "");
        for (const SHTOutput& output : described.outputs)
            outputs[output.id] = pass.get();
        std::vector<SHTInput> buffers;
        for (const SHTInput& input : described.inputs) {
            if (input.ctype == "buffer")
                buffers.push_back(input);
            else if (input.ctype == "texture")
                fragment->AddParameter(MakeTexture(input));
        }
        // Recorded before the pass is moved away below, since pass.get() would be null afterwards.
        // The stored pointer stays good because the move hands over ownership and leaves the pass
        // in place.
        bufferInputs.emplace_back(pass.get(), std::move(buffers));
        if (described.type == "buffer") {
            document->AddPass(std::move(pass));
            continue;
        }
        if (described.name.empty())
            pass->SetLabel("Image");
        if (final) {
            // The replaced pass is freed: nothing may keep pointing at it.
            ZTRenderPass* replaced = final.get();
            std::erase_if(outputs, [replaced](const auto& entry) { return entry.second == replaced; });
            std::erase_if(bufferInputs, [replaced](const auto& entry) { return entry.first == replaced; });
        }
        final = std::move(pass);
    }
    if (final)
        document->AddPass(std::move(final));
    // Every document the program holds has a pass to draw and select.
    if (document->GetPasses().empty())
        document->AddPass(std::make_unique<ZTRenderPass>(owner, true));

    // Every surviving pass now belongs to the document and the id map is complete. If one pass
    // lists output 7 and another has a buffer input with id 7 on channel 0, the second gets a
    // parameter iChannel0 that refers to the first.
    for (const auto& [pass, inputs] : bufferInputs) {
        for (const SHTInput& input : inputs) {
            auto previous = std::make_unique<ZTParameterPrevPass>(Channel(input.channel), Channel(input.channel), owner);
            const auto found = outputs.find(input.id);
            // An id that no remaining pass writes gives a parameter without a pass, so the
            // variable still appears in the stage's list.
            previous->SetRenderPass(found != outputs.end() ? found->second : nullptr);
            pass->GetShaderStage(4)->AddParameter(std::move(previous));
        }
    }
    return document;
}

// Only the id is taken from the given address; the request itself is built from the configured
// base. A fresh description is stored in the cache and then read by Load_SHT, the same way as a
// cached one.
std::unique_ptr<ZTDocument> ZTLoader::Download_SHT(const std::string& address, bool useCache)
{
    const Poco::URI base = ServiceBase();
    std::string id;
    try {
        const Poco::URI page(address);
        std::vector<std::string> segments;
        page.getPathSegments(segments);
        if (base.empty() || page.getHost() != base.getHost() || segments.empty() || segments.front() != "view")
            return nullptr;
        // For the path "/view/Abc123" the segments are "view" and "Abc123". A bare "/view" makes
        // the last segment "view" too, which the check below refuses because it has four
        // characters.
        id = segments.back();
    } catch (const Poco::Exception&) {
        return nullptr;
    }
    if (!IsShaderId(id))
        return nullptr;
    const std::string file = CacheFile(id + ".json");
    if (file.empty())
        return nullptr;
    // Comes before the key is looked up, so a cached description can be imported without one. With
    // useCache false the description is fetched again and overwrites the file.
    if (useCache && v::IsFileReadable(file))
        return Load_SHT(file);

    Poco::Logger& logger = Logger();
    const std::string key = Setting(kConfigImportServiceKey, "");
    if (key.empty()) {
        logger.information("Download_SHT: No key for the service is set");
        return nullptr;
    }
    Poco::URI request(base);
    request.setPath("/api/v1/shaders/" + id);
    // Copied before the key is added to the request; the order keeps the real key out of the
    // address that is logged.
    Poco::URI shown(request);
    request.addQueryParameter("key", key);
    // The key is never written to the log.
    shown.addQueryParameter("key", "REDACTED");
    logger.information(Poco::format("Download_SHT: Downloading '%s' to '%s' ...", shown.toString(), file));
    const Answer answer = Get(request.toString(), kMaxDescriptionBytes);
    if (answer.status != 200 || answer.tooLarge) {
        logger.information(Poco::format("Download_SHT: Error downloading JSON. Status code '%?d'.", answer.status));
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
    // Reached only after the checks above, so a refused answer does not replace a description
    // cached earlier.
    v::WriteFile(answer.body, file);
    logger.information("Download_SHT: Download DONE!");
    return Load_SHT(file);
}
