/*
 * Holds a project's passes, parameters and shared output textures, and brings them together in
 * Update. Adding a pass, or adding or removing a parameter, only marks the bindings dirty; the
 * next Update declares the parameters anew in the shaders and then applies changed values to the
 * passes. Removed passes and parameters move to pending lists and are freed by the handlers of the
 * delete events, so listeners can still use the pointer they are given. Unsaved changes are found
 * by comparing a digest of the project text with the one taken at the last SetModified(false).
 */
#include "document/ZTDocument.h"

#include "mapping/ZTMapping.h"
#include "app/ZTApplicationServices.h"
#include "document/ZTComputePass.h"
#include "document/ZTDeferredDeletion.h"
#include "project/ZTLoader.h"
#include "parameters/ZTParameter.h"
#include "parameters/ZTParameterClock.h"
#include "parameters/ZTParameterFrame.h"
#include "parameters/ZTParameterMouse.h"
#include "parameters/ZTParameterTexture.h"
#include "parameters/ZTParameterTransform.h"
#include "document/ZTRenderPass.h"
#include "document/ZTShaderStage.h"
#include "document/ZTTargetBudget.h"

#include "v/app/application/v_App.h"
#include "v/core/logging/v_Log.h"
#include "v/assets/resources/v_Resources.h"
#include "v/gpu/shaders/v_Shader.h"
#include "v/gpu/textures/v_Texture.h"
#include "v/assets/textures/v_TextureBuffer.h"
#include "v/core/files/v_Util.h"

#include <Poco/Format.h>
#include <Poco/Path.h>
#include <Poco/String.h>

#include <algorithm>
#include <utility>

namespace {

constexpr int32_t kTextureOption = 1;
constexpr uint32_t kTextureUsage = 52;

std::string ReadFilterSetting(const std::string& key)
{
    // Without an application the setting reads as empty, which both filter parsers below turn into
    // 0.
    v::App* app = v::App::GetInstance();
    return app ? app->GetConfig().Get<std::string>(key, "") : std::string();
}

} // namespace

int32_t TextureMinFilterFromString(const std::string& text)
{
    // The position in this list is the code put into the sampler state, so the order must stay and
    // the loop bound must follow the length. "linear_nearest" gives 4; an unknown name gives 0, as
    // NEAREST does.
    static const char* kNames[] = {"NEAREST", "LINEAR", "NEAREST_NEAREST", "NEAREST_LINEAR", "LINEAR_NEAREST",
                                   "LINEAR_LINEAR"};
    const std::string upper = Poco::toUpper(text);
    for (int32_t i = 0; i < 6; ++i)
        if (upper == kNames[i])
            return i;
    return 0;
}

int32_t TextureMagFilterFromString(const std::string& text)
{
    // Only LINEAR, in upper or lower case, gives 1. Two-part names such as LINEAR_LINEAR give 0
    // here.
    return Poco::toUpper(text) == "LINEAR" ? 1 : 0;
}

ZTDocument::ZTDocument() : mLogger(v::GetLogger("zt.ZTDocument"))
{
    mClearState.mDepthWrite = false;
    mClearState.mStencilMask = 255;
    mLogger.notice("Init...");
    // The id names the three texture resources, so it has to be there before UpdateTextures runs.
    mId = v::GetObjectId(this);
    v::App* app = v::App::GetInstance();
    // The application's queue is what defers deletion: the handlers added below then run from the
    // queue and not in the middle of the removal.
    if (app) {
        mDeleteParameterEvent.SetEventQueue(app->GetEventQueue());
        mDeletePassEvent.SetEventQueue(app->GetEventQueue());
    }
    mDeleteParameterEvent.AddHandler(
        v::EventHandler<ZTDocument, ZTParameter*>(this, &ZTDocument::OnDeleteParameterEvent));
    mDeletePassEvent.AddHandler(v::EventHandler<ZTDocument, ZTPass*>(this, &ZTDocument::OnDeletePassEvent));
    // Both filters are read before UpdateTextures, which copies them into the new master texture.
    mMinFilter = static_cast<uint32_t>(TextureMinFilterFromString(ReadFilterSetting("output.filter.min")));
    mMagFilter = static_cast<uint32_t>(TextureMagFilterFromString(ReadFilterSetting("output.filter.mag")));
    UpdateTextures();
    if (app && app->GetNotificationCenter())
        app->GetNotificationCenter()->AddObserver(
            v::NotificationHandler<ZTDocument, v::ConfigNotification>(this, &ZTDocument::OnConfigNotification));
    mLogger.notice("Init... DONE!");
}

ZTDocument::~ZTDocument()
{
    v::App* app = v::App::GetInstance();
    // The handler is built from the same object and method as in the constructor, which is how the
    // registration is found. Left in place, it would let a later settings change call into a
    // deleted document.
    if (app && app->GetNotificationCenter())
        app->GetNotificationCenter()->RemoveObserver(
            v::NotificationHandler<ZTDocument, v::ConfigNotification>(this, &ZTDocument::OnConfigNotification));
    mParameters.clear();
    // Objects whose delete event has not been handled yet still belong to this document and go
    // with it.
    mPendingParameters.clear();
    mPasses.clear();
    mPendingPasses.clear();
    delete mMasterTexture;
    delete mEditorTexture;
    delete mCombinedTexture;
    mMasterTexture = mEditorTexture = mCombinedTexture = nullptr;
    delete mTextureBuffer;
    mTextureBuffer = nullptr;
    v::Resources& resources = v::Resources::GetInstance();
    resources.RemoveResource(mId + ".Master");
    resources.RemoveResource(mId + ".Editor");
    resources.RemoveResource(mId + ".Combined");
}

std::string ZTDocument::GetName() const
{
    // The title counts only while the project has no file. Afterwards the name is the file name up
    // to its last dot: "scene.v2.txt" gives "scene.v2".
    if (mFilePath.empty())
        return mTitle.empty() ? "Untitled" : mTitle;
    const std::string file = Poco::Path(mFilePath).getFileName();
    const size_t dot = file.rfind('.');
    return dot == std::string::npos ? file : file.substr(0, dot);
}

void ZTDocument::SetEnabled(bool enabled)
{
    // As in the other setters, an unchanged value returns before the event, so a listener that
    // writes the value back does not start a loop.
    if (enabled == mEnabled)
        return;
    mEnabled = enabled;
    mEnabledEvent.Notify(this, v::VoidEventArg());
}

void ZTDocument::SetSize(uint32_t width, uint32_t height)
{
    // A size of zero is ignored without a word, like an unchanged one; only a size over the
    // maximum is logged.
    if ((width == mWidth && height == mHeight) || width == 0 || height == 0)
        return;
    if (width > MAX_SIZE || height > MAX_SIZE) {
        mLogger.warning("Refused project size " + std::to_string(width) + " x " + std::to_string(height));
        return;
    }
    mWidth = width;
    mHeight = height;
    // The textures are replaced before the event, so listeners that fetch them get those of the
    // new size. Pointers to the old ones are no longer valid.
    UpdateTextures();
    mSizeEvent.Notify(this, v::VoidEventArg());
}

void ZTDocument::SetAudioSourceType(uint32_t type)
{
    if (type == mAudioSourceType)
        return;
    mAudioSourceType = type;
    mAudioSourceTypeEvent.Notify(this, v::VoidEventArg());
}

void ZTDocument::SetAudioFilePath(const std::string& path)
{
    if (path == mAudioFilePath)
        return;
    mAudioFilePath = path;
    mAudioFilePathEvent.Notify(this, v::VoidEventArg());
}

void ZTDocument::AddPass(std::unique_ptr<ZTPass> owned)
{
    // The plain pointer is taken before the move, since the owning one is empty afterwards.
    ZTPass* pass = owned.get();
    mPasses.push_back(std::move(owned));
    // A pass that does not fit in the budget still joins the list and is announced like the
    // others.
    if (mTargetBudget && !pass->JoinTargetBudget())
        mLogger.warning(Poco::format("Pass '%s' is disabled: its render targets do not fit in what is left of the "
                                     "%Lu MiB budget for render targets",
                                     pass->GetLabel(), static_cast<Poco::UInt64>(mTargetBudget->GetLimit() / ZTTargetBudget::MEBIBYTE)));
    mPassAddedEvent.Notify(this, pass);
    // The shaders are bound again at the next Update, so several additions in a row cost one
    // rebuild.
    mBindingsDirty = true;
}

void ZTDocument::Select(uint64_t index)
{
    // The index is stored and announced without a range check or a comparison with the old one;
    // SetSelectedPassIndex and SelectPass do those checks. Past the end, only the events of the
    // pass are left out.
    mSelectedPassIndex = index;
    mSelectedPassEvent.Notify(this, v::VoidEventArg());
    if (index >= mPasses.size())
        return;
    ZTPass* pass = mPasses[index].get();
    pass->mSelectedShaderStageEvent.Notify(pass, v::VoidEventArg());
    pass->mFunctionChangedEvent.Notify(pass, static_cast<signed char>(2));
}

void ZTDocument::RemovePass(uint64_t index)
{
    // The last remaining pass cannot be removed, which also means that a selected pass has a
    // neighbour to hand the selection to.
    if (mPasses.size() <= 1 || index >= mPasses.size())
        return;
    // The selection leaves the pass while it is still in the list: to the one before it, or to
    // pass 1 when pass 0 goes.
    if (index == mSelectedPassIndex) {
        const uint64_t neighbour = index == 0 ? 1 : index - 1;
        if (neighbour < mPasses.size())
            Select(neighbour);
    }
    std::unique_ptr<ZTPass> owned = std::move(mPasses[index]);
    mPasses.erase(mPasses.begin() + static_cast<std::ptrdiff_t>(index));
    ZTPass* pass = owned.get();
    // It never draws again: what it reserved is free for the others at once.
    pass->LeaveTargetBudget();
    // Its deletion is deferred; no mapping may drive it meanwhile.
    if (ZTMapping* mapping = ZTApplicationServices::Get().GetMapping())
        mapping->RemoveMappable(pass);
    // The pass is out of the list by now but still alive, so listeners may read it.
    mPassRemovedEvent.Notify(this, pass);
    // The pending list must own the pass before the delete event is sent, because the handler
    // deletes only what it finds there.
    mPendingPasses.push_back(std::move(owned));
    mDeletePassEvent.Notify(this, pass);
    // The passes behind the removed one have moved down by one, and the selection follows its
    // pass. Removing pass 1 while 3 is selected selects 2. Removing the selected pass 0 first
    // selected 1, and here selects 0, the same pass in its new place.
    if (index < mSelectedPassIndex)
        Select(mSelectedPassIndex - 1);
}

void ZTDocument::SwapPasses(uint64_t first, uint64_t second)
{
    if (first == second || first >= mPasses.size() || second >= mPasses.size())
        return;
    std::swap(mPasses[first], mPasses[second]);
    mPassesSwappedEvent.Notify(this, std::pair<unsigned long, unsigned long>(first, second));
    // The selection stays with the pass and not with the position. The swap event has gone out
    // before this, so its listeners still read the old index.
    if (mSelectedPassIndex == first)
        SetSelectedPassIndex(second);
    else if (mSelectedPassIndex == second)
        SetSelectedPassIndex(first);
}

void ZTDocument::SetSelectedPassIndex(uint64_t index)
{
    if (index == mSelectedPassIndex || index >= mPasses.size())
        return;
    Select(index);
}

void ZTDocument::SelectPass(ZTPass* pass)
{
    // The pointer is only compared, not read, so one that is not in the list does nothing.
    auto it = std::find_if(mPasses.begin(), mPasses.end(),
                           [&](const std::unique_ptr<ZTPass>& owned) { return owned.get() == pass; });
    if (it == mPasses.end())
        return;
    const uint64_t index = static_cast<uint64_t>(it - mPasses.begin());
    if (index != mSelectedPassIndex)
        Select(index);
}

bool ZTDocument::HasPassLabel(const std::string& label) const
{
    return std::ranges::any_of(GetPasses(), [&](const ZTPass* pass) { return pass->GetLabel() == label; });
}

void ZTDocument::AddParameter(std::unique_ptr<ZTParameter> parameter)
{
    mParameters.push_back(std::move(parameter));
    mParameterAddedEvent.Notify(this, v::VoidEventArg());
    mBindingsDirty = true;
}

void ZTDocument::RemoveParameter(uint64_t index)
{
    if (index >= mParameters.size())
        return;
    std::unique_ptr<ZTParameter> owned = std::move(mParameters[index]);
    mParameters.erase(mParameters.begin() + static_cast<std::ptrdiff_t>(index));
    // Deletion is deferred as it is for a pass, so the mapping has to let go of the parameter
    // first.
    if (ZTMapping* mapping = ZTApplicationServices::Get().GetMapping())
        mapping->RemoveMappable(owned.get());
    mParameterRemovedEvent.Notify(this, v::VoidEventArg());
    ZTParameter* parameter = owned.get();
    // As in RemovePass, ownership moves to the pending list before the event whose handler
    // searches it.
    mPendingParameters.push_back(std::move(owned));
    mDeleteParameterEvent.Notify(this, parameter);
    // Until the next Update the shaders still declare the removed parameter.
    mBindingsDirty = true;
}

bool ZTDocument::OnDeletePassEvent(void*, ZTPass*& pass)
{
    return ZTDeletePending(mPendingPasses, pass);
}

bool ZTDocument::OnDeleteParameterEvent(void*, ZTParameter*& parameter)
{
    return ZTDeletePending(mPendingParameters, parameter);
}

namespace {

template <class Parameters>
bool HasVariableName(const Parameters& parameters, const std::string& name)
{
    return std::ranges::any_of(parameters, [&](const ZTParameter* parameter) {
        // Only the first uniform gives a parameter its variable name. The test for an empty list
        // has to come first, since front() needs an element.
        return !parameter->GetUniforms().empty() && parameter->GetUniforms().front()->mName == name;
    });
}

template <class Parameters>
void Declare(std::vector<v::ShaderResourceParameter>& declared, const Parameters& parameters)
{
    for (ZTParameter* parameter : parameters)
        for (v::ShaderParameter* value : parameter->GetUniforms()) {
            // Marked even when the name is declared already: the shaders are about to be reloaded,
            // and the mark makes Update send a document parameter's value again.
            value->mDirty = true;
            // The first declaration of a name wins, and later ones are dropped whatever their
            // type.
            if (std::ranges::none_of(declared, [&](const auto& known) { return known.mId == value->mName; }))
                declared.push_back({value->mName, "", value->mType, 1});
        }
}

} // namespace

bool ZTDocument::HasParameterVariableName(const std::string& name) const
{
    // The search covers the document, its passes and their stages, because
    // RebuildParameterBindings puts all three into one list of declarations per shader, where a
    // repeated name would be left out.
    if (HasVariableName(GetParameters(), name))
        return true;
    for (const ZTPass* pass : GetPasses())
        if (HasVariableName(pass->GetParameters(), name))
            return true;
    for (const ZTPass* pass : GetPasses())
        for (uint64_t slot = 0; slot < ZTPass::STAGE_COUNT; ++slot)
            if (const ZTShaderStage* stage = pass->GetShaderStage(slot))
                if (HasVariableName(stage->GetParameters(), name))
                    return true;
    return false;
}

void ZTDocument::UpdateTextures()
{
    mLogger.debug("UpdateTextures...");
    // The format is written from project files; a code no texture has falls back to the default.
    if (v::ToInt(mFormat) < 0 || v::ToInt(mFormat) >= v::TEXTURE_FORMAT_COUNT)
        mFormat = v::TextureFormat::RGBA32F;
    const std::string ids[3] = {mId + ".Master", mId + ".Editor", mId + ".Combined"};
    v::Resources& resources = v::Resources::GetInstance();
    // The old entries go first, since the new textures are registered under the same ids.
    for (const std::string& id : ids)
        resources.RemoveResource(id);
    v::Texture2D** textures[3] = {&mMasterTexture, &mEditorTexture, &mCombinedTexture};
    for (v::Texture2D** texture : textures) {
        delete *texture;
        *texture = nullptr;
    }
    const int32_t width = static_cast<int32_t>(mWidth);
    const int32_t height = static_cast<int32_t>(mHeight);
    for (int i = 0; i < 3; ++i) {
        resources.CreateTextureResource(ids[i], mFormat, width, height, 4, kTextureOption, false, kTextureUsage);
        *textures[i] = resources.GetTexture2D(ids[i]);
        // The filter settings apply to the master texture alone; the editor and combined textures
        // keep what they were created with.
        if (i == 0 && mMasterTexture) {
            mMasterTexture->mSamplerState.minFilter = static_cast<int32_t>(mMinFilter);
            mMasterTexture->mSamplerState.magFilter = static_cast<int32_t>(mMagFilter);
        }
    }
    // Remembers the master's own image, so that SetMasterImage can bring it back after another one
    // has taken its place.
    mMasterResource.Set(mMasterTexture ? mMasterTexture->mResource.Get() : nullptr);
    // Nothing has been drawn into the new textures yet.
    mHistoryDrawn = false;
    mMasterDrawn = false;
    delete mTextureBuffer;
    mTextureBuffer = nullptr;
    // The buffer takes its format and size from the master texture, so it comes last. Without a
    // master it stays null, which Update checks for.
    if (mMasterTexture)
        mTextureBuffer = new v::TextureBuffer(
            2, mMasterTexture->mFormat,
            {mMasterTexture->GetWidth(), mMasterTexture->GetHeight(), mMasterTexture->GetChannelCount()},
            kTextureOption, false, kTextureUsage);
    mLogger.debug("UpdateTextures... DONE!");
}

size_t ZTDocument::SetTargetBudget(ZTTargetBudget* budget)
{
    // Setting the same budget again returns 0 without asking the passes, even if some were refused
    // the first time.
    if (budget == mTargetBudget)
        return 0;
    // The passes leave before the pointer changes, so each gives up its share while the old budget
    // is still set.
    for (ZTPass* pass : GetPasses())
        pass->LeaveTargetBudget();
    mTargetBudget = budget;
    if (!budget)
        return 0;
    size_t refused = 0;
    // Passes ask in list order, so the earlier ones have first call on the space. The result
    // counts those turned away; without a budget nobody is refused.
    for (ZTPass* pass : GetPasses())
        if (!pass->JoinTargetBudget())
            ++refused;
    return refused;
}

uint64_t ZTDocument::GetTargetBytes() const
{
    uint64_t bytes = 0;
    // Disabled passes add nothing to the sum.
    for (const ZTPass* pass : GetPasses())
        if (pass->IsEnabled())
            bytes += pass->GetTargetBytes();
    return bytes;
}

void ZTDocument::SetMasterImage(v::TextureResource* image)
{
    // Swaps only the image behind the texture, so pointers to the master texture stay valid. Null
    // puts back the image that UpdateTextures remembered.
    if (mMasterTexture)
        mMasterTexture->mResource.Set(image ? image : mMasterResource.Get());
}

void ZTDocument::OnConfigNotification(v::ConfigNotification* notification)
{
    if (notification->mKey == "output.filter.min") {
        // The value is read from the settings again, and the sampler state is changed in place, so
        // the textures and what is drawn in them stay.
        mMinFilter = static_cast<uint32_t>(TextureMinFilterFromString(ReadFilterSetting(notification->mKey)));
        if (mMasterTexture)
            mMasterTexture->mSamplerState.minFilter = static_cast<int32_t>(mMinFilter);
    } else if (notification->mKey == "output.filter.mag") {
        mMagFilter = static_cast<uint32_t>(TextureMagFilterFromString(ReadFilterSetting(notification->mKey)));
        if (mMasterTexture)
            mMasterTexture->mSamplerState.magFilter = static_cast<int32_t>(mMagFilter);
    }
}

void ZTDocument::Update()
{
    if (mTextureBuffer)
        mTextureBuffer->Advance();
    if (mBindingsDirty) {
        // Cleared before the rebuild, so that a change made during it asks for another one at the
        // next Update.
        mBindingsDirty = false;
        // The rebuild comes before the loop below because it marks the declared values dirty, and
        // the loop then passes them to the reloaded shaders.
        RebuildParameterBindings();
    }
    for (ZTParameter* parameter : GetParameters()) {
        parameter->Update();
        // Checked after the parameter's own update, which may have changed its values. One dirty
        // uniform is enough to apply the whole parameter to the passes.
        const bool dirty = std::any_of(parameter->GetUniforms().begin(), parameter->GetUniforms().end(),
                                       [](const v::ShaderParameter* value) { return value->mDirty; });
        if (!dirty)
            continue;
        for (ZTPass* pass : GetPasses())
            pass->ApplyParameter(parameter);
    }
}

void ZTDocument::RebuildParameterBindings()
{
    for (ZTPass* pass : GetPasses()) {
        for (uint64_t slot = 0; slot < ZTPass::STAGE_COUNT; ++slot) {
            ZTShaderStage* stage = pass->GetShaderStage(slot);
            // Empty slots, and stages without a shader or a shader resource, have nothing to
            // declare into.
            if (!stage || !stage->GetShader() || !stage->GetShader()->mShaderResource)
                continue;
            // Set at once: every change of the list drops the stage's compiled shader, long texts included.
            std::vector<v::ShaderResourceParameter> declared;
            // The order settles clashes: a document parameter comes before a pass parameter of the
            // same name, and that before one of the stage.
            Declare(declared, GetParameters());
            Declare(declared, pass->GetParameters());
            Declare(declared, stage->GetParameters());
            stage->GetShader()->mShaderResource->SetParameters(std::move(declared));
        }
        // Reloaded once per pass, after all its stages have their new declarations.
        pass->ReloadShaders();
    }
}

void ZTDocument::AddRenderPass()
{
    auto pass = std::make_unique<ZTRenderPass>(this, mPasses.empty());
    // Each of these stages gets a matrix parameter of its own, under the same variable name and
    // tied to this pass. The slots must be filled as soon as the pass is constructed, since the
    // result is not checked.
    for (uint64_t slot : {0u, 2u, 3u})
        pass->GetShaderStage(slot)->AddParameter(
            std::make_unique<ZTParameterTransformMVP>("Model View Projection Matrix", "mvp", pass.get()));
    ZTShaderStage* fragment = pass->GetShaderStage(4);
    fragment->AddParameter(std::make_unique<ZTParameterPrevFrame>("Previous Frame", "prevFrame", this));
    fragment->AddParameter(std::make_unique<ZTParameterPrevPass>("Previous Pass", "prevPass", this));
    // Added only now, so that listeners of the added event find the pass with its parameters in
    // place.
    AddPass(std::move(pass));
}

void ZTDocument::AddComputePass()
{
    auto prevPass = std::make_unique<ZTParameterPrevPass>("Previous Pass", "prevPass", this);
    prevPass->SetVariant(1);
    // The parameters are changed on a copy, so they must be set again to take effect.
    v::ImageParams image = prevPass->GetImageParams();
    image.accessMode = 1;
    prevPass->SetImageParams(image);
    auto pass = std::make_unique<ZTComputePass>(this);
    // The index has to be the slot that the ZTComputePass constructor fills.
    pass->GetShaderStage(5)->AddParameter(std::move(prevPass));
    AddPass(std::move(pass));
}

std::unique_ptr<ZTDocument> ZTDocument::CreateDefault()
{
    auto document = std::make_unique<ZTDocument>();
    document->AddRenderPass();
    // The document owns the pass; this pointer only serves to finish setting it up.
    ZTPass* pass = document->mPasses.front().get();
    pass->SetSelectedShaderStageIndex(4);
    document->AddParameter(std::make_unique<ZTParameterClock>("Clock", "time"));
    document->AddParameter(
        std::make_unique<ZTParameterFrameResolution>("Frame Resolution", "resolution", document.get()));
    document->AddParameter(std::make_unique<ZTParameterMouseSimple>("Mouse", "mouse"));
    // The spectrum kind comes with audio input; until it exists the factory gives none.
    if (std::unique_ptr<ZTParameter> spectrum = ZTParameter::Create(
            ZTParameter::AUDIO_SPECTRUM_SPLIT, "Audio Spectrum Split", "spectrum", document.get(), nullptr))
        document->AddParameter(std::move(spectrum));
    ZTShaderStage* fragment = pass->GetShaderStage(4);
    for (int i = 0; i < 4; ++i) {
        // Labels count from 1 and variable names from 0: "Texture 1" is texture0 and "Texture 4"
        // is texture3.
        auto texture =
            std::make_unique<ZTParameterTexture2D>("Texture " + std::to_string(i + 1), "texture" + std::to_string(i));
        texture->mUIExpanded = false;
        fragment->AddParameter(std::move(texture));
    }
    // Has to stay last: the digest is taken of the finished project, and anything added after it
    // would count as an unsaved change.
    document->SetModified(false);
    return document;
}

namespace {

// The project text with the control panel's page left at the first: the file keeps the page, but showing
// another one is looking, not a change that asks to be saved. Its shader texts stay shared.
ZTLoader::DocumentText StateDocument(const ZTDocument& shown)
{
    // The real document is changed for a moment although callers see a const one, so no other
    // thread may use it meanwhile.
    ZTDocument& document = const_cast<ZTDocument&>(shown);
    struct Restore {
        ZTDocument& document;
        uint32_t page;
        // Puts the page back after the text has been written, and also when writing throws.
        ~Restore() { document.mUISelectedKontrolPanelIndex = page; }
    } restore{document, std::exchange(document.mUISelectedKontrolPanelIndex, 0u)};
    return ZTLoader::WriteSharedDocument(&document);
}

} // namespace

std::string ZTDocument::StateText() const
{
    return StateDocument(*this).Join();
}

std::function<bool(const std::string&)> ZTDocument::TakeModifiedJudge() const
{
    // The returned function works on copies and does not touch the document, so it can outlive it.
    // It judges by the digest of this moment; a later SetModified does not reach it.
    std::string digest = mSavedDigest;
    // On the first page the project text equals the state text, so the text handed in can be
    // hashed as it is.
    if (mUISelectedKontrolPanelIndex == 0)
        return [digest](const std::string& projectText) { return v::GetMD5Hex(projectText) != digest; };
    // On another page the text handed in would differ by the page number alone, so the state is
    // taken now and the argument ignored. Joining and hashing wait until the call, and copies of
    // the function share one text.
    auto state = std::make_shared<const ZTLoader::DocumentText>(StateDocument(*this));
    return [digest, state](const std::string&) { return v::GetMD5Hex(state->Join()) != digest; };
}

bool ZTDocument::IsModified() const
{
    // Compares contents, so an edit that was taken back counts as no change. Each call writes and
    // hashes the whole project text.
    return v::GetMD5Hex(StateText()) != mSavedDigest;
}

bool ZTDocument::IsModified(const std::string& projectText) const
{
    // The given text serves only on the first page and must be that of the current state;
    // otherwise the state is written anew.
    if (mUISelectedKontrolPanelIndex != 0)
        return IsModified();
    return v::GetMD5Hex(projectText) != mSavedDigest;
}

void ZTDocument::SetModified(bool modified)
{
    // An empty digest stands for modified: no MD5 in hex is empty, so comparisons differ until the
    // next SetModified(false).
    mSavedDigest = modified ? std::string() : v::GetMD5Hex(StateText());
}
