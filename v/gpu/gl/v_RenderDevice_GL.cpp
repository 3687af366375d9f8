/*
 * Runs the GL back end's device: it owns a native GL context and maps framework buffers, textures,
 * shaders and sampler states to GL-side records, made at first request. Init must load the GL
 * functions and detect capabilities before the rest can work. Render contexts cache raw pointers
 * to these records, so a release first walks the contexts to make them forget a record, then
 * erases it while a context of the share group is current. Shader objects built ahead of time wait
 * in lists of their own until GetShader and GetProgram adopt them. The end of the file probes for
 * the API and registers the device's factory.
 */
#include "v/gpu/gl/v_RenderDevice_GL.h"

#include "v/gpu/buffers/v_Buffer.h"
#include "v/core/logging/v_Log.h"

#include <Poco/Format.h>
#include <Poco/NumberParser.h>
#include <Poco/StringTokenizer.h>

#include <algorithm>
#include <cstdlib>

namespace v::V_GL_NAMESPACE {

namespace {

const std::string sRule(80, '/');

// glGetString returns null on an error, and a std::string must not be built from null, so that
// case becomes an empty string.
std::string GetGLString(GLenum name)
{
    const GLubyte* text = glGetString(name);
    return text ? reinterpret_cast<const char*>(text) : std::string();
}

// Exits the process at once. std::exit does not unwind the stack, so destructors of the callers'
// local objects do not run; noreturn lets callers go on without a return after it.
[[noreturn]] void Fatal(Poco::Logger& logger, const std::string& message)
{
    logger.fatal(message);
    std::exit(1);
}

} // namespace

// Skips the 10 characters of "OpenGL ES " and cuts at the next space, so "OpenGL ES 3.2 Mesa"
// leaves "3.2" and gives major 3 and minor 2. A text that is too short or has no dot leaves both
// at 0.
void ParseESVersion(const std::string& version, int& major, int& minor)
{
    major = 0;
    minor = 0;
    if (version.size() < 10)
        return;
    std::string text = version.substr(10);
    text = text.substr(0, text.find(' '));
    const size_t dot = text.find('.');
    if (dot == std::string::npos)
        return;
    Poco::NumberParser::tryParse(text.substr(0, dot), major, ',');
    Poco::NumberParser::tryParse(text.substr(dot + 1), minor, ',');
}

// Turns a dotted version into one number by taking out the dot: "4.60 vendor text" with prefix
// length 0 becomes "460" and gives 460. With prefix length 18, "OpenGL ES GLSL ES 3.20" gives 320.
// A text shorter than the prefix gives 0.
int ParseShadingVersion(const std::string& text, size_t prefixLength)
{
    if (text.size() < prefixLength)
        return 0;
    std::string number = text.substr(prefixLength);
    number = number.substr(0, number.find(' '));
    const size_t dot = number.find('.');
    if (dot != std::string::npos)
        number.erase(dot, 1);
    int value = 0;
    Poco::NumberParser::tryParse(number, value, ',');
    return value;
}

PdrRenderDevice::PdrRenderDevice()
    : RenderDevice(backend::KEY)
    , mLogger(GetLogger(std::string("v.") + backend::NAMESPACE + ".PdrRenderDevice"))
{
    if (mLogger.debug())
        mLogger.debug(Poco::format("CONSTRUCT: ID[%?d]", reinterpret_cast<intptr_t>(this)));
    Init();
}

PdrRenderDevice::~PdrRenderDevice()
{
    if (mLogger.debug())
        mLogger.debug(Poco::format("DESTRUCT: ID[%?d]", reinterpret_cast<intptr_t>(this)));
    // Released while the device's own context is current, so the deletions reach its objects.
    if (mNativeContext)
        mNativeContext->MakeCurrent();
    // Must run while mNativeContext exists: ReleaseAll switches between contexts and falls back to
    // this one for the deletions.
    ReleaseAll();
    // The maker was given the raw mNativeContext pointer, so it goes before that context is
    // deleted below.
    mStorageMaker.reset();
    // Contexts that outlive the device (a back-end switch) no longer reach it.
    for (RenderContext* context : mRenderContexts)
        static_cast<PdrRenderContext*>(context)->DetachDevice();
    mRenderContexts.clear();
    delete mNativeContext;
    mNativeContext = nullptr;
}

// The order matters: native context, then function loading, then queries, then capability
// detection, which needs the parsed version and, on ES, the extension list. A failure to load the
// functions ends the process through Fatal.
void PdrRenderDevice::Init()
{
    mLogger.notice("Init...");
    // GL functions can only be loaded and called with a GL context, so the device makes its own
    // before any render context exists.
    mNativeContext = new PdrNativeRenderContext(sDefaultContextSettings, nullptr);
    mProperties["api"] = std::string(backend::ES ? "ES" : "GL");

    if (!gl::sys::LoadFunctions().mLoaded)
        Fatal(mLogger, backend::ES ? "LoadFunctions failed" : "gl::sys::LoadFunctions failed");

    // The window pointer is stored as a plain 64-bit integer; a reader has to cast it back.
    mProperties["window"] = static_cast<Poco::Int64>(reinterpret_cast<intptr_t>(mNativeContext->mWindow));
    mInfo["VERSION"] = GetGLString(GL_VERSION);
    mInfo["VENDOR"] = GetGLString(GL_VENDOR);
    mInfo["RENDERER"] = GetGLString(GL_RENDERER);
    mInfo["SHADING_LANGUAGE_VERSION"] = GetGLString(GL_SHADING_LANGUAGE_VERSION);
#if defined(V_GL_API_ES2) || defined(V_GL_API_GL2)
    mInfo["EXTENSIONS"] = GetGLString(GL_EXTENSIONS);
#else
    // A core profile rejects glGetString(GL_EXTENSIONS), so the names are fetched one by one and
    // joined with single spaces, which gives the same form as the single string of the other
    // branch.
    GLint extensionCount = 0;
    glGetIntegerv(GL_NUM_EXTENSIONS, &extensionCount);
    std::string extensions;
    for (GLint i = 0; i < extensionCount; ++i) {
        const GLubyte* name = glGetStringi(GL_EXTENSIONS, static_cast<GLuint>(i));
        if (!name)
            continue;
        if (!extensions.empty())
            extensions += ' ';
        extensions += reinterpret_cast<const char*>(name);
    }
    mInfo["EXTENSIONS"] = extensions;
#endif

    if (mLogger.notice()) {
        mLogger.notice(sRule);
        mLogger.notice(Poco::format("VERSION                  : %s", mInfo["VERSION"]));
        mLogger.notice(Poco::format("VENDOR                   : %s", mInfo["VENDOR"]));
        mLogger.notice(Poco::format("RENDERER                 : %s", mInfo["RENDERER"]));
        mLogger.notice(Poco::format("SHADING_LANGUAGE_VERSION : %s", mInfo["SHADING_LANGUAGE_VERSION"]));
        mLogger.notice(sRule);
    }

    QueryLimits();

    int major = 0;
    int minor = 0;
#if defined(V_GL_API_ES2) || defined(V_GL_API_ES3)
    ParseESVersion(mInfo["VERSION"], major, minor);
#else
    major = gl::sys::GetMajorVersion();
    minor = gl::sys::GetMinorVersion();
#endif
    mProperties["majorversion"] = major;
    mProperties["minorversion"] = minor;
    if (mLogger.debug())
        mLogger.debug(Poco::format("Parsed version: %?d.%?d", major, minor));

#if !defined(V_GL_API_ES2)
    // The ES text starts with the 18 characters of "OpenGL ES GLSL ES ".
    const int shadingVersion = ParseShadingVersion(mInfo["SHADING_LANGUAGE_VERSION"], backend::ES ? 18 : 0);
    mProperties["shadingversion"] = shadingVersion;
    if (mLogger.debug())
        mLogger.debug(Poco::format("Parsed shadingLanguageVersion: %?d", shadingVersion));
#endif

    // Filled on ES only; a desktop build hands DetectCapabilities an empty list.
    std::vector<std::string> esExtensions;
    if constexpr (backend::ES) {
        Poco::StringTokenizer tokens(GetGLString(GL_EXTENSIONS), " ",
                                     Poco::StringTokenizer::TOK_IGNORE_EMPTY | Poco::StringTokenizer::TOK_TRIM);
        esExtensions.assign(tokens.begin(), tokens.end());
        if (mLogger.notice()) {
            mLogger.notice("OpenGL ES Extensions:");
            mLogger.notice(sRule);
            for (const std::string& token : esExtensions)
                mLogger.notice(token);
            mLogger.notice(sRule);
        }
    }

    DetectCapabilities(mCapabilities, major, minor, esExtensions);
#if defined(V_GL_API_GL2)
    // Asked only after DetectCapabilities has set the flag: without array textures this enum is
    // unknown to GL, and the query would raise an error instead of writing a value.
    if (mCapabilities.TEXTURE_ARRAY)
        glGetIntegerv(GL_MAX_ARRAY_TEXTURE_LAYERS, &mCapabilities.TEXTURE_ARRAY_MAX_LAYERS);
    // Framebuffer objects are an extension in GL 2, and the device does not run without them.
    if (!mCapabilities.FRAMEBUFFER_OBJECT)
        Fatal(mLogger, "FRAMEBUFFER OBJECT NOT SUPPORTED!");
    glGetIntegerv(GL_MAX_DRAW_BUFFERS, &mCapabilities.MAX_DRAW_BUFFERS);
    glGetIntegerv(GL_MAX_SAMPLES, &mCapabilities.MAX_SAMPLES);
#endif

    LogCapabilities(mLogger);
    mLogger.notice(sRule);
    mLogger.notice("Init... DONE!");
}

namespace {

// Restores the GL context that was current when it was made.
class CurrentContextGuard {
public:
    // Remembers the window, which may be null when no context is current; the destructor then
    // makes none current again. It must outlive the deletions done in its scope, since its
    // destructor may switch away from the share group.
    CurrentContextGuard() : mPrevious(glfwGetCurrentContext()) {}
    ~CurrentContextGuard()
    {
        if (glfwGetCurrentContext() != mPrevious)
            glfwMakeContextCurrent(mPrevious);
    }
    GLFWwindow* mPrevious;
};

} // namespace

// Lays the caller's settings over the defaults, key by key, so a key the caller leaves out keeps
// its default. The caller owns the returned context; the device lists it by raw pointer only, so
// it has to be unregistered before it dies. Returns null when no window could be made.
RenderContext* PdrRenderDevice::CreateRenderContext(const RenderContextSettings& settings)
{
    RenderContextSettings merged = sDefaultContextSettings;
    for (const auto& [key, value] : settings)
        merged[key] = value;
    auto context = std::make_unique<PdrRenderContext>(this, merged);
    // A context without a window would draw nowhere and hand its display nothing to adopt.
    if (!context->HasWindow())
        return nullptr;
    // Registered only after the window check, so a refused context is destroyed without ever being
    // in the list.
    RegisterContext(context.get());
    return context.release();
}

void PdrRenderDevice::ForgetBufferEverywhere(PdrBuffer* buffer)
{
    CurrentContextGuard guard;
    ForEachContext([buffer](PdrRenderContext* c) { c->ForgetBuffer(buffer); });
}

void PdrRenderDevice::RegisterContext(PdrRenderContext* context)
{
    mRenderContexts.push_back(context);
}

void PdrRenderDevice::UnregisterContext(PdrRenderContext* context)
{
    mRenderContexts.remove(context);
}

// Runs fn for each registered context with that context's GL context current, as the Forget hooks
// require. It does not go back to a foreign context afterwards but leaves one of the share group
// current, so that the caller can delete GL objects next. Callers that must restore the original
// context hold a CurrentContextGuard around both steps.
void PdrRenderDevice::ForEachContext(const std::function<void(PdrRenderContext*)>& fn)
{
    GLFWwindow* previous = glfwGetCurrentContext();
    // Iterates over a copy, so the loop stays valid if fn registers or unregisters a context.
    const std::list<RenderContext*> contexts = mRenderContexts;
    for (RenderContext* context : contexts) {
        auto* pdr = static_cast<PdrRenderContext*>(context);
        pdr->MakeNativeCurrent();
        fn(pdr);
    }
    MakeShareGroupCurrent(previous);
}

// Keeps previous if it is the device's own window or that of a registered context. Otherwise, null
// included, it takes the device's window. GL object names mean something only inside their share
// group, so a deletion issued in a foreign context would miss the object or hit another one.
void PdrRenderDevice::MakeShareGroupCurrent(GLFWwindow* previous)
{
    // Deletions go to a context of the share group: the one that was current when it is ours.
    bool previousIsOurs = previous && previous == mNativeContext->mWindow;
    for (RenderContext* context : mRenderContexts)
        previousIsOurs = previousIsOurs ||
                         (previous && static_cast<PdrRenderContext*>(context)->mNativeContext->mWindow == previous);
    GLFWwindow* target = previousIsOurs ? previous : mNativeContext->mWindow;
    if (glfwGetCurrentContext() != target)
        glfwMakeContextCurrent(target);
}

// Returns the GL buffer to use now and moves to the next one of the ring when the framework buffer
// was written. A ring of three goes 0, 1, 2, 0 over successive writes, so new data does not land
// in the buffer used just before. Each call while mWritten is set advances again; the first call
// makes the ring and returns slot 0.
PdrBuffer* PdrRenderDevice::GetBuffer(const Buffer* buffer)
{
    auto it = mBuffers.find(buffer);
    if (it != mBuffers.end()) {
        PdrBufferRing& ring = it->second;
        if (buffer->mWritten && ++ring.mCurrent >= ring.mCount)
            ring.mCurrent = 0;
        return ring.mRing[ring.mCurrent].get();
    }
    PdrBufferRing ring;
    // A count of zero or less still makes a ring of one, so front() below is valid.
    ring.mCount = static_cast<uint64_t>(std::max<int32_t>(buffer->mBufferCount, 1));
    ring.mRing.reserve(ring.mCount);
    for (uint64_t i = 0; i < ring.mCount; ++i)
        ring.mRing.push_back(std::make_unique<PdrBuffer>(this, buffer));
    PdrBuffer* first = ring.mRing.front().get();
    mBuffers.emplace(buffer, std::move(ring));
    return first;
}

namespace {
// Null and empty are the same text.
bool SameText(const std::shared_ptr<const std::string>& a, const std::shared_ptr<const std::string>& b)
{
    if (a == b)
        return true;
    const bool aEmpty = !a || a->empty();
    const bool bEmpty = !b || b->empty();
    return aEmpty == bEmpty && (aEmpty || *a == *b);
}
} // namespace

// Looks in the cache, then among the shaders built ahead, and only then makes a shader from the
// resource. A built shader is adopted only if the resource's source still equals the one it was
// built from; otherwise its build is dropped.
PdrShader* PdrRenderDevice::GetShader(const ShaderResource* resource)
{
    auto it = mShaders.find(resource);
    if (it != mShaders.end())
        return it->second.get();
    std::unique_ptr<PdrShader> shader;
    if (auto built = mBuiltShaders.find(resource); built != mBuiltShaders.end()) {
        if (SameText(built->second.mSource, resource->GetSharedSource("")))
            shader = std::make_unique<PdrShader>(resource, built->second.mText, built->second.mShader);
        else
            DropBuilt(resource);
    }
    if (!shader)
        shader = std::make_unique<PdrShader>(this, resource);
    return mShaders.emplace(resource, std::move(shader)).first->second.get();
}

// The key is the array of shader pointers, one per stage, with null for an absent stage. On a miss
// it looks for a program linked ahead of time and shares its GL object; with no match, linked
// stays null. The built entry stays in its list, so the GL object outlives the removal of this
// PdrProgram.
PdrProgram* PdrRenderDevice::GetProgram(const PdrProgram::Stages& stages)
{
    auto it = mPrograms.find(stages);
    if (it != mPrograms.end())
        return it->second.get();
    std::shared_ptr<GLProgramObject> linked;
    for (const BuiltProgram& built : mBuiltPrograms) {
        bool same = true;
        // The pass's own resources too: two passes with the same texts keep programs of their own, since
        // each program keeps its uniforms' values.
        for (size_t i = 0; i < stages.size() && same; ++i)
            same = built.mResources[i] == (stages[i] ? stages[i]->mResource : nullptr) &&
                   SameText(built.mTexts[i], stages[i] ? stages[i]->mText : nullptr);
        if (same) {
            linked = built.mProgram;
            break;
        }
    }
    auto program = std::make_unique<PdrProgram>(stages, std::move(linked));
    return mPrograms.emplace(stages, std::move(program)).first->second.get();
}

// Without a window for the compile context, the base class's version is used instead.
std::unique_ptr<ShaderCompileContext> PdrRenderDevice::CreateShaderCompileContext()
{
    auto context = std::make_unique<PdrShaderCompileContext>(*this);
    if (!context->HasWindow())
        return RenderDevice::CreateShaderCompileContext();
    return context;
}

// Takes over a finished build: its texts, shaders and program are kept by shared reference, so
// they survive the build object, which dies on return. A build of another type, or one without a
// program, is ignored and changes nothing.
void PdrRenderDevice::AddShaderBuild(std::unique_ptr<ShaderBuild> build,
                                     const ShaderResource* const (&resources)[ShaderStage::COUNT])
{
    const auto* built = dynamic_cast<const PdrShaderBuild*>(build.get());
    if (!built || !built->mProgram)
        return;
    // What the new build replaces may hold the last reference to a GL object.
    CurrentContextGuard guard;
    MakeShareGroupCurrent(guard.mPrevious);
    BuiltProgram program;
    program.mProgram = built->mProgram;
    for (size_t i = 0; i < program.mTexts.size(); ++i) {
        const ShaderResource* resource = resources[i];
        const PdrShaderBuild::Stage& stage = built->mStages[i];
        program.mTexts[i] = stage.mText;
        program.mResources[i] = resource;
        if (!resource)
            continue;
        // The same source may be built into another text (a compute stage's thread counts): what the
        // device made from the old one must not go on drawing.
        if (auto cached = mShaders.find(resource); cached != mShaders.end() && !SameText(cached->second->mText, stage.mText))
            ForgetShader(resource);
        // Removes earlier builds of this resource. The new program is added only after the loop,
        // because it names the same resources and DropBuilt would remove it too.
        DropBuilt(resource);
        if (stage.mShader)
            mBuiltShaders[resource] = {resource->GetSharedSource(""), stage.mText, stage.mShader};
    }
    mBuiltPrograms.push_back(std::move(program));
}

// Removes the built shader and each built program that has the resource in any stage, even if its
// other stages are unchanged. Shaders and programs already handed out hold references of their own
// and stay. If a last reference goes here, its GL object goes with it, so a context of the share
// group should be current.
void PdrRenderDevice::DropBuilt(const ShaderResource* resource)
{
    mBuiltShaders.erase(resource);
    std::erase_if(mBuiltPrograms, [resource](const BuiltProgram& program) {
        return std::find(program.mResources.begin(), program.mResources.end(), resource) != program.mResources.end();
    });
}

// Only makes the contexts forget the texture; the caller still has to erase the record. The guard
// has put the caller's context back by then, so the erase runs in that one.
void PdrRenderDevice::DropTexture(PdrTexture* texture)
{
    CurrentContextGuard guard;
    ForEachContext([texture](PdrRenderContext* c) { c->ForgetTexture(texture); });
}

// The map is keyed by address, and an address can be reused after its resource has died. IsAlive
// tells the two apart, so a new resource does not get the old picture.
PdrTexture2D* PdrRenderDevice::GetTexture2D(TextureResource* resource)
{
    auto it = mTextures2D.find(resource);
    if (it != mTextures2D.end()) {
        if (it->second->IsAlive())
            return it->second.get();
        // The resource this entry was made for has died; a new one at its address gets its own texture.
        DropTexture(it->second.get());
        mTextures2D.erase(it);
    }
    auto texture = std::make_unique<PdrTexture2D>(this, resource);
    return mTextures2D.emplace(resource, std::move(texture)).first->second.get();
}

PdrTextureCube* PdrRenderDevice::GetTextureCube(TextureCube* texture)
{
    // Same steps as GetTexture2D: a dead entry is forgotten by the contexts first, then replaced.
    auto it = mTexturesCube.find(texture);
    if (it != mTexturesCube.end()) {
        if (it->second->IsAlive())
            return it->second.get();
        DropTexture(it->second.get());
        mTexturesCube.erase(it);
    }
    auto gpu = std::make_unique<PdrTextureCube>(this, texture);
    return mTexturesCube.emplace(texture, std::move(gpu)).first->second.get();
}

PdrTexture2DArray* PdrRenderDevice::GetTexture2DArray(Texture2DArray* texture)
{
    auto it = mTextures2DArray.find(texture);
    if (it != mTextures2DArray.end()) {
        if (it->second->IsAlive())
            return it->second.get();
        DropTexture(it->second.get());
        mTextures2DArray.erase(it);
    }
    auto gpu = std::make_unique<PdrTexture2DArray>(this, texture);
    return mTextures2DArray.emplace(texture, std::move(gpu)).first->second.get();
}

// With create false it only reports the maker, null if none has been needed yet.
PdrTextureStorageMaker* PdrRenderDevice::GetStorageMaker(bool create)
{
    if (!mStorageMaker && create)
        mStorageMaker = std::make_unique<PdrTextureStorageMaker>(mNativeContext);
    return mStorageMaker.get();
}

// A 2-D texture is looked up by its resource, so textures on one resource share one GPU texture;
// arrays and cubes are looked up by the texture itself. Returns null for a 2-D texture without a
// resource and for other kinds.
PdrTexture* PdrRenderDevice::GetTexture(Texture* texture)
{
    switch (texture->mKind) {
    case Texture::KIND_2D: {
        TextureResource* resource = static_cast<Texture2D*>(texture)->mResource.Get();
        return resource ? GetTexture2D(resource) : nullptr;
    }
    case Texture::KIND_2D_ARRAY:
        return GetTexture2DArray(static_cast<Texture2DArray*>(texture));
    case Texture::KIND_CUBE:
        return GetTextureCube(static_cast<TextureCube*>(texture));
    default:
        return nullptr;
    }
}

// States are told apart by their hash alone, so a field that matters to sampling has to be part of
// GetHash.
PdrSampler* PdrRenderDevice::GetSampler(const SamplerState& state)
{
    const uint64_t hash = state.GetHash();
    auto it = mSamplers.find(hash);
    if (it != mSamplers.end())
        return it->second.get();
    auto sampler = std::make_unique<PdrSampler>(this, state);
    return mSamplers.emplace(hash, std::move(sampler)).first->second.get();
}

// The contexts drop their pointers first, then the records go. The inner block keeps the guard
// alive until the last map is empty, so the deletions run in the share group context that
// ForEachContext left current.
void PdrRenderDevice::ReleaseAll()
{
    if (mLogger.debug())
        mLogger.debug("ReleaseAll...");
    {
        CurrentContextGuard guard;
        ForEachContext([](PdrRenderContext* c) { c->ReleaseAll(); });
        mBuffers.clear();
        // Programs go before shaders, because their keys hold raw pointers to the shaders.
        mPrograms.clear();
        mShaders.clear();
        mTextures2D.clear();
        mTextures2DArray.clear();
        mTexturesCube.clear();
        mSamplers.clear();
        // The built lists share GL objects with the maps above, so some objects lose their last
        // reference only here.
        mBuiltPrograms.clear();
        mBuiltShaders.clear();
    }
    if (mLogger.debug())
        mLogger.debug("ReleaseAll... DONE!");
}

void PdrRenderDevice::ReleaseBuffer(const Buffer* buffer)
{
    auto it = mBuffers.find(buffer);
    if (it == mBuffers.end())
        return;
    CurrentContextGuard guard;
    // A context may have any buffer of the ring bound, so all of them are forgotten before the
    // ring is erased.
    for (const std::unique_ptr<PdrBuffer>& record : it->second.mRing) {
        PdrBuffer* r = record.get();
        ForEachContext([r](PdrRenderContext* c) { c->ForgetBuffer(r); });
    }
    mBuffers.erase(it);
}

void PdrRenderDevice::ReleaseVertexBuffer(VertexBuffer* buffer)
{
    ReleaseBuffer(buffer);
}

void PdrRenderDevice::ReleaseIndexBuffer(IndexBuffer* buffer)
{
    ReleaseBuffer(buffer);
}

// Covers 2-D textures only. Cube and array entries are replaced when a lookup finds their texture
// dead.
void PdrRenderDevice::ReleaseTexture(TextureResource* texture)
{
    auto it = mTextures2D.find(texture);
    if (it == mTextures2D.end())
        return;
    CurrentContextGuard guard;
    PdrTexture* gpu = it->second.get();
    ForEachContext([gpu](PdrRenderContext* c) { c->ForgetTexture(gpu); });
    mTextures2D.erase(it);
}

void PdrRenderDevice::RenewTexture(TextureResource* texture)
{
    // An entry whose resource has died is left alone; the next GetTexture2D replaces it.
    auto it = mTextures2D.find(texture);
    if (it != mTextures2D.end() && it->second->IsAlive())
        it->second->Renew();
}

void PdrRenderDevice::BeginFrame()
{
    // A context binds a texture again only when its unit or sampler state changed.
    for (auto& [resource, texture] : mTextures2D)
        if (texture->IsUploading())
            texture->mSamplerDirty = true;
}

// Forgets the cached shader and its programs but keeps a build whose source is unchanged, so the
// next GetShader can adopt it without compiling again. DropShader discards the build as well.
void PdrRenderDevice::ReleaseShader(ShaderResource* shader)
{
    // A resource given another text leaves nothing that a build of it could draw.
    if (auto built = mBuiltShaders.find(shader);
        built != mBuiltShaders.end() && !SameText(built->second.mSource, shader->GetSharedSource("")))
        DropBuilt(shader);
    ForgetShader(shader);
}

void PdrRenderDevice::DropShader(ShaderResource* shader)
{
    // The built objects may go with their last reference: deleted in a context of the share group.
    CurrentContextGuard guard;
    MakeShareGroupCurrent(guard.mPrevious);
    DropBuilt(shader);
    ForgetShader(shader);
}

// Removes a shader with the programs that use it. The contexts forget the programs first, then the
// programs are erased, and the shader goes last since the program keys point to it. Built objects
// are not touched; that is DropBuilt's part.
void PdrRenderDevice::ForgetShader(const ShaderResource* shader)
{
    auto found = mShaders.find(shader);
    if (found == mShaders.end())
        return;
    CurrentContextGuard guard;
    PdrShader* s = found->second.get();
    // Collected up front so that the contexts are walked once for all the programs, not once per
    // program, which saves context switches.
    std::vector<PdrProgram*> programs;
    for (const auto& [key, program] : mPrograms) {
        if (std::find(key.begin(), key.end(), s) != key.end())
            programs.push_back(program.get());
    }
    ForEachContext([&programs](PdrRenderContext* c) {
        for (PdrProgram* program : programs)
            c->ForgetProgram(program);
    });
    for (auto it = mPrograms.begin(); it != mPrograms.end();) {
        if (std::find(it->first.begin(), it->first.end(), s) != it->first.end())
            it = mPrograms.erase(it);
        else
            ++it;
    }
    mShaders.erase(found);
}

// Counts records, not GL objects: a buffer ring counts as one, and a program adopted from a build
// counts in both lists. Samplers are left out.
RenderDevice::LiveObjects PdrRenderDevice::CountLiveObjects() const
{
    LiveObjects live;
    live.textures = mTextures2D.size() + mTexturesCube.size() + mTextures2DArray.size();
    live.programs = mPrograms.size() + mBuiltPrograms.size();
    live.shaders = mShaders.size() + mBuiltShaders.size();
    live.buffers = mBuffers.size();
    return live;
}

void PdrRenderDevice::ReleaseRenderTarget(RenderTarget* target)
{
    // Framebuffer objects belong to single contexts, so with no context there is nothing to
    // forget.
    if (mRenderContexts.empty())
        return;
    CurrentContextGuard guard;
    ForEachContext([target](PdrRenderContext* c) { c->ForgetRenderTarget(target); });
}

void PdrRenderDevice::ReleaseVertexFormat(VertexFormat*)
{
}

// A trial compile: the shader object is deleted at once, and only the result and the log remain. A
// source that AcceptsShaderSource refuses never reaches GL. A context must be current.
bool PdrRenderDevice::CompileShader(int stage, const std::string& source, std::string& log)
{
    if (!AcceptsShaderSource(mCapabilities, stage, source, log))
        return false;
    const GLuint shader = CompileShaderObject(stage, source, log);
    if (!shader)
        return false;
    glDeleteShader(shader);
    return true;
}

// A trial build of a whole program; nothing of it is kept. Vertex and fragment sources are
// required, and an empty one fails with a message in that stage's log. Other stages are skipped
// when empty and refused when the capabilities lack them. Compile errors go to the stage's log,
// link and validation errors to programLog.
bool PdrRenderDevice::CompileProgram(const std::string (&sources)[ShaderStage::COUNT],
                                     std::string (&logs)[ShaderStage::COUNT], std::string& programLog)
{
    const GLuint program = glCreateProgram();
    for (int i = 0; i < STAGE_COUNT; ++i) {
        const std::string& source = sources[i];
        if (i == VERTEX_SLOT || i == FRAGMENT_SLOT) {
            if (source.empty()) {
                logs[i] = kEmptySource;
                glDeleteProgram(program);
                return false;
            }
        } else {
            if (source.empty())
                continue;
            if (const char* message = UnsupportedStageMessage(mCapabilities, i)) {
                logs[i] = message;
                glDeleteProgram(program);
                return false;
            }
        }
        const GLuint shader = CompileShaderObject(i, source, logs[i]);
        if (!shader) {
            glDeleteProgram(program);
            return false;
        }
        glAttachShader(program, shader);
        // An attached shader is only marked for deletion and goes with the program, so the early
        // returns need to delete nothing but the program.
        glDeleteShader(shader);
    }
    glLinkProgram(program);
    GLint status = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &status);
    if (status == GL_TRUE) {
        glValidateProgram(program);
        // Overwrites the link status, so the check below catches a failed link and a failed
        // validation alike.
        glGetProgramiv(program, GL_VALIDATE_STATUS, &status);
    }
    if (status != GL_TRUE)
        ReadProgramInfoLog(program, programLog);
    glDeleteProgram(program);
    return status == GL_TRUE;
}

namespace {

class RenderDeviceFactory : public FactoryBase<RenderDevice> {
public:
    RenderDevice* Create() override { return new PdrRenderDevice(); }
};

} // namespace

void RegisterFactory()
{
    // Once per process: a later call leaves the registry as it is.
    static RenderDeviceFactory sFactory;
    // The comma expression stores the factory as a side effect and yields true; a static
    // initializer runs once, even with several threads calling. The factory is static too, so the
    // registered pointer stays valid.
    static const bool sRegistered = (RenderDevice::GetFactories()[backend::KEY] = &sFactory, true);
    (void)sRegistered;
}

// Registers the device only if a context of the probed version can be made, or at once with
// noProbe. The probe needs GLFW to be initialised and must run on the main thread, as window
// creation does. A failed probe returns false and leaves the registry unchanged.
bool CheckAndRegisterRenderDevice(bool noProbe)
{
    Poco::Logger& logger = GetLogger("v");
    const std::string prefix = std::string("v.") + backend::NAMESPACE + ".CheckAndRegisterRenderDevice...";
    if (logger.information())
        logger.information(prefix);
    if (noProbe) {
        if (logger.information())
            logger.information(prefix + " Not probing!");
    } else {
        // Window hints keep their values after this function until they are set again or reset to
        // the defaults, so they also apply to windows made later.
        glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
        if constexpr (backend::SETS_PROFILE)
            glfwWindowHint(GLFW_OPENGL_PROFILE, backend::PROFILE);
        glfwWindowHint(GLFW_CLIENT_API, backend::CLIENT_API);
        glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, backend::PROBE_VERSION[0]);
        glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, backend::PROBE_VERSION[1]);
        // A tiny hidden window is enough: GLFW returns null when it cannot make a context that
        // fits the hints.
        GLFWwindow* window = glfwCreateWindow(2, 2, "", nullptr, nullptr);
        if (!window)
            return false;
        glfwDestroyWindow(window);
    }
    RegisterFactory();
    if (logger.information())
        logger.information(prefix + " SUCCESS!");
    return true;
}

} // namespace v::V_GL_NAMESPACE
