#pragma once

#include "document/ZTDeferredDeletion.h"

#include "v/core/events/v_Event.h"
#include "v/core/events/v_Link.h"
#include "v/core/notifications/v_Notification.h"
#include "v/gpu/device/v_RenderContext.h"

#include <Poco/Logger.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace v {
class Texture2D;
class TextureBuffer;
class TextureResource;
}
class ZTParameter;
class ZTPass;
class ZTTargetBudget;

int32_t TextureMinFilterFromString(const std::string& text);
int32_t TextureMagFilterFromString(const std::string& text);

// The project the user edits: passes in render order, document parameters, the project size and
// output format, and the output textures the renderer composes each frame into.
class ZTDocument : public v::LinkTarget<ZTDocument> {
public:
    // Largest project or target side accepted; larger sizes never reach the GPU.
    static constexpr uint32_t MAX_SIZE = 16384;

    ZTDocument();
    ZTDocument(const ZTDocument&) = delete;
    ZTDocument& operator=(const ZTDocument&) = delete;
    ~ZTDocument() override;

    // The new-project document.
    static std::unique_ptr<ZTDocument> CreateDefault();

    const std::string& GetId() const { return mId; }
    // The file's base name; without a file the title, else "Untitled".
    std::string GetName() const;
    bool IsEnabled() const { return mEnabled; }
    uint32_t GetWidth() const { return mWidth; }
    uint32_t GetHeight() const { return mHeight; }
    v::TextureFormat GetFormat() const { return mFormat; }
    uint32_t GetAudioSourceType() const { return mAudioSourceType; }
    const std::string& GetAudioFilePath() const { return mAudioFilePath; }
    auto GetPasses() const { return ZTPointers(mPasses); }
    auto GetParameters() const { return ZTPointers(mParameters); }
    uint64_t GetSelectedPassIndex() const { return mSelectedPassIndex; }
    // Null when the document has no pass at the selected index.
    ZTPass* GetSelectedPass() const
    {
        return mSelectedPassIndex < mPasses.size() ? mPasses[mSelectedPassIndex].get() : nullptr;
    }
    // The texture of the document's final picture, with the output's filters. Its pixels are its own, or a
    // pass's output that the renderer shows through it without a copy (SetMasterImage).
    v::Texture2D* GetMasterTexture() const { return mMasterTexture; }
    v::Texture2D* GetEditorTexture() const { return mEditorTexture; }
    v::Texture2D* GetCombinedTexture() const { return mCombinedTexture; }
    v::TextureBuffer* GetTextureBuffer() const { return mTextureBuffer; }
    uint32_t GetMinFilter() const { return mMinFilter; }
    uint32_t GetMagFilter() const { return mMagFilter; }

    void SetEnabled(bool enabled);
    void SetSize(uint32_t width, uint32_t height);
    void SetAudioSourceType(uint32_t type);
    void SetAudioFilePath(const std::string& path);

    void AddPass(std::unique_ptr<ZTPass> pass);
    void AddRenderPass();
    void AddComputePass();
    void RemovePass(uint64_t index);
    void SwapPasses(uint64_t first, uint64_t second);
    void SetSelectedPassIndex(uint64_t index);
    void SelectPass(ZTPass* pass);
    bool HasPassLabel(const std::string& label) const;

    void AddParameter(std::unique_ptr<ZTParameter> parameter);
    void RemoveParameter(uint64_t index);
    bool HasParameterVariableName(const std::string& name) const;

    void UpdateTextures();
    // The budget the render passes reserve their targets from: the application's while it holds the
    // document, none before (then nothing is reserved). The enabled passes join it in pass order; the
    // number of those it had no room for, which are disabled, is returned.
    size_t SetTargetBudget(ZTTargetBudget* budget);
    // What the targets of the enabled passes take of a budget together.
    uint64_t GetTargetBytes() const;
    ZTTargetBudget* GetTargetBudget() const { return mTargetBudget; }
    // Makes the master texture show the pixels of another texture resource; null gives it its own again.
    void SetMasterImage(v::TextureResource* image);
    v::TextureResource* GetMasterResource() const { return mMasterResource.Get(); }
    // Unsaved changes: the project text differs from the one last saved or loaded.
    bool IsModified() const;
    // The same, judged from the project text as ZTLoader::WriteDocument gives it: a caller that writes that text
    // anyway saves writing it twice, which takes long for a large project.
    bool IsModified(const std::string& projectText) const;
    // The same judgement made later on another thread, of the project text joined from
    // ZTLoader::WriteSharedDocument: what it needs is taken now, in time that does not grow with the texts.
    std::function<bool(const std::string& projectText)> TakeModifiedJudge() const;
    void SetModified(bool modified);
    // The start of every frame: history, rebuilt bindings when needed, document parameters.
    void Update();
    void RebuildParameterBindings();

    void OnConfigNotification(v::ConfigNotification* notification);

    v::Event<v::VoidEventArg> mEnabledEvent;
    v::Event<v::VoidEventArg> mSizeEvent;
    v::Event<v::VoidEventArg> mSelectedPassEvent;
    v::Event<ZTPass*> mPassAddedEvent;
    v::Event<ZTPass*> mPassRemovedEvent;
    v::Event<std::pair<unsigned long, unsigned long>> mPassesSwappedEvent;
    v::Event<v::VoidEventArg> mParameterAddedEvent;
    v::Event<v::VoidEventArg> mParameterRemovedEvent;
    v::Event<v::VoidEventArg> mAudioSourceTypeEvent;
    v::Event<v::VoidEventArg> mAudioFilePathEvent;
    v::Event<v::VoidEventArg> mInfoEvent;
    // Fired by the comments dialog once for each of author and comment that it changed.
    v::Event<v::VoidEventArg> mCommentsEvent;

    std::string mFilePath;
    // Names a document that has no file, as an example project; never saved.
    std::string mTitle;
    std::string mAuthor;
    std::string mComment;
    bool mUIExpandedPreviewDocument = true;
    bool mUIExpandedPreviewRenderPass = true;
    bool mUIExpandedProperties = true;
    bool mUIExpandedAudio = true;
    bool mUIExpandedParameters = true;
    // The control panel's page shown with this document: 0 project, 1 pass, 2 shader stage.
    uint32_t mUISelectedKontrolPanelIndex = 0;
    static constexpr uint32_t kKontrolPanelPages = 3;
    uint32_t mFrameNumber = 0;
    bool mBindingsDirty = true;
    v::ClearState mClearState;
    // Written directly by the project reader and the properties panel, then UpdateTextures.
    v::TextureFormat mFormat = v::TextureFormat::RGBA32F;
    uint32_t mEditorRequestFrame = 0xFFFFFFFFu;
    uint32_t mCombinedRequestFrame = 0xFFFFFFFFu;
    // Kept by the renderer: whether it drew the history ring, and the master's own pixels, in the last
    // frame; storage it stops drawing is given back.
    bool mHistoryDrawn = false;
    bool mMasterDrawn = false;
    // Kept by the renderer: whether the passes have drawn a frame. Before that, a frame in which an enabled
    // pass cannot draw with its program draws none of them and is not counted.
    bool mFirstFrameDrawn = false;
    // When a person last changed a pass's properties, in microseconds of the clock: such an edit is kept in the
    // recovery project as a typed text is.
    double mPropertyEditTime = 0.0;
    // MD5 of the document element as last saved or loaded; empty counts as modified.
    std::string mSavedDigest;

private:
    // The project text that the judgement of a change reads.
    std::string StateText() const;
    // The project reader fills the lists of a document under construction directly.
    friend class ZTLoader;

    void Select(uint64_t index);
    bool OnDeletePassEvent(void* sender, ZTPass*& pass);
    bool OnDeleteParameterEvent(void* sender, ZTParameter*& parameter);

    uint32_t mAudioSourceType = 0;
    std::string mAudioFilePath;
    std::string mId;
    bool mEnabled = true;
    uint32_t mWidth = 1280;
    uint32_t mHeight = 720;
    ZTOwnedList<ZTPass> mPasses;
    uint64_t mSelectedPassIndex = 0;
    ZTOwnedList<ZTParameter> mParameters;
    v::Texture2D* mMasterTexture = nullptr;
    // The master texture's own pixels.
    v::Link<v::TextureResource> mMasterResource;
    v::Texture2D* mEditorTexture = nullptr;
    v::Texture2D* mCombinedTexture = nullptr;
    v::TextureBuffer* mTextureBuffer = nullptr;
    ZTTargetBudget* mTargetBudget = nullptr;
    uint32_t mMinFilter = 0;
    uint32_t mMagFilter = 0;
    // Removed objects still waiting for their deferred deletion are deleted with the document.
    ZTOwnedList<ZTPass> mPendingPasses;
    ZTOwnedList<ZTParameter> mPendingParameters;
    v::Event<ZTParameter*> mDeleteParameterEvent;
    v::Event<ZTPass*> mDeletePassEvent;
    Poco::Logger& mLogger;
};
