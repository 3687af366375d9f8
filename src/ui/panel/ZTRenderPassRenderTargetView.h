#pragma once

#include "v/core/events/v_Event.h"
#include "v/core/events/v_Link.h"
#include "v/gui/views/v_GUIView.h"

#include <cstdint>

class ZTDocument;
class ZTRenderPass;

namespace v {
class GUIColorChooser;
class GUIImage;
class GUIPanelList;
class GUIPopup;
class GUITextField;
}

// The largest width or height a target may take: what the render device can allocate as a texture
// and as a render buffer, and never more than a document allows.
uint32_t ZTMaxTargetSize();

// Colour format, clear colour and texture of a render pass's target. Writes go straight into the pass.
class ZTRenderTargetAttachmentColorView : public v::GUIView {
public:
    ZTRenderTargetAttachmentColorView();

    // Re-links and shows; none shows no selection, a transparent colour and no image.
    void SetRenderPass(ZTRenderPass* pass);
    void Refresh();
    bool OnControlChanged(void* sender, v::VoidEventArg& arg);

    ZTRenderPass* GetPass() const { return mPass.Get(); }

    v::GUIColorChooser* mClearColorChooser = nullptr;
    // Item names are the decimal format codes.
    v::GUIPopup* mFormatPopup = nullptr;
    v::GUIImage* mImage = nullptr;

private:
    v::Link<ZTRenderPass> mPass;
};

// Depth clear value and texture of a render pass's target.
class ZTRenderTargetAttachmentDepthView : public v::GUIView {
public:
    ZTRenderTargetAttachmentDepthView();

    void SetRenderPass(ZTRenderPass* pass);
    void Refresh();
    bool OnClearValueCommitted(void* sender, v::VoidEventArg& arg);

    ZTRenderPass* GetPass() const { return mPass.Get(); }

    v::GUITextField* mClearValueField = nullptr;
    v::GUIImage* mImage = nullptr;

private:
    v::Link<ZTRenderPass> mPass;
};

// The "Render Target" panel of the pass section: how the selected render pass's size is chosen, the
// size itself, and its two attachments as collapsible sub-panels that reopen as each pass left them.
class ZTRenderPassRenderTargetView : public v::GUIView {
public:
    ZTRenderPassRenderTargetView();
    ~ZTRenderPassRenderTargetView() override;

    void SetDocument(ZTDocument* document);
    // Without a pass the size fields and the mode keep what they last showed.
    void Refresh();

    bool OnSelectedPassChanged(void* sender, v::VoidEventArg& arg);
    bool OnRenderTargetChanged(void* sender, v::VoidEventArg& arg);
    bool OnControlChanged(void* sender, v::VoidEventArg& arg);
    bool OnPanelToggled(void* sender, v::VoidEventArg& arg);

    ZTDocument* GetDocument() const { return mDocument.Get(); }
    ZTRenderPass* GetPass() const { return mPass.Get(); }

    v::GUIPopup* mModePopup = nullptr;
    v::GUITextField* mWidthField = nullptr;
    v::GUITextField* mHeightField = nullptr;
    v::GUIPanelList* mPanelList = nullptr;
    ZTRenderTargetAttachmentColorView* mColorView = nullptr;
    ZTRenderTargetAttachmentDepthView* mDepthView = nullptr;

private:
    void UnbindPass();

    v::Link<ZTDocument> mDocument;
    v::Link<ZTRenderPass> mPass;
};
