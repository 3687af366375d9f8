#pragma once

#include "v/core/events/v_RefCounted.h"
#include "v/core/notifications/v_Notification.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace v {
class GUITextArea;
class RenderContext;
class Shader;
class SyntaxHighlighting;
class Texture2D;
class TextureBuffer;
class VertexBuffer;
class VertexFormat;
}
class ZTDocument;
class ZTPass;
class ZTRecorder;
class ZTTextureCopy;

// Turns the current document into pictures once per frame: passes in order with previous-pass
// textures, the master image, the editor mirror and combined image on request, and recording.
class ZTRenderer {
public:
    // The code editor's text area of the stage shown for a document, or null.
    using EditorTextAreaLookup = v::GUITextArea* (*)(ZTDocument* document);

    ZTRenderer();
    ZTRenderer(const ZTRenderer&) = delete;
    ZTRenderer& operator=(const ZTRenderer&) = delete;
    ~ZTRenderer();

    // A pass whose program drew a frame for longer than the frame bound; it was held back at once.
    struct SlowPass {
        uint64_t mPass = 0; // its serial
        uint64_t mNanoseconds = 0;
    };

    // The renderer whose quad and vertex format render passes draw with; null before Init.
    static ZTRenderer* GetInstance();

    // Needs the render device: makes a shader instance and the offscreen text area.
    void Init();
    void Render(v::RenderContext* context, ZTDocument* document);
    void SetRecording(bool on);
    void OnConfigNotification(v::ConfigNotification* notification);
    // The passes found slow since the last call.
    std::vector<SlowPass> TakeSlowPasses();

    std::unique_ptr<v::VertexFormat> mVertexFormat;
    std::unique_ptr<v::VertexBuffer> mQuad;
    v::RefOwner<v::GUITextArea> mTextArea;
    std::unique_ptr<v::Shader> mFXAAShader;
    bool mAntiAliasing = false;
    ZTTextureCopy* mTextureCopy = nullptr;
    // Not owned; set by the application and the recorder panel.
    ZTRecorder* mRecorder = nullptr;
    bool mRecording = false;

    // Services of the code editor, set by the application; none until the editor exists.
    EditorTextAreaLookup mEditorTextAreaLookup = nullptr;
    v::SyntaxHighlighting* mSyntaxHighlighter = nullptr;
    int32_t mCodeFont = 0;
    // The longest a pass may take to draw a frame; zero leaves the passes untimed.
    std::chrono::nanoseconds mFrameBound{0};

private:
    void ApplyConfig(const std::string& key, bool handler);
    void RefreshMirror(v::RenderContext* context, ZTDocument* document, v::GUITextArea* editor, float width,
                       float height);
    void Compose(ZTDocument* document);
    static void ClearDirtyFlags(ZTDocument* document);
    // Before a document's first frame: clears the new targets of its enabled render passes that this frame's
    // allowance has room for, and tells whether every enabled pass can now draw with its program.
    static bool PrepareFirstFrame(v::RenderContext* context, ZTDocument* document, uint64_t& allowance);
    // Whether a draw of this device frame sampled a texture of the ring.
    static bool WasReadByPasses(const v::TextureBuffer* history, int32_t frame);
    static bool SameShape(const v::Texture2D* a, const v::Texture2D* b);
    static void KeepStorage(ZTDocument* document, bool historyDrawn, bool masterDrawn);
    // Draws the pass, timed when the renderer has a frame bound. One that takes longer is held back and reported,
    // one that takes less keeps its program as its way back.
    void RenderPass(v::RenderContext* context, ZTPass* pass);

    std::vector<SlowPass> mSlowPasses;
};
