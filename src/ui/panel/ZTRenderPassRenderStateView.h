#pragma once

#include "ui/panel/ZTRenderPassEditorView.h"

namespace v {
class GUICheckbox;
class GUIPopup;
}

// Blending of the selected render pass: the whole blend record is written on every change.
class ZTRenderPassBlendStateView : public ZTRenderPassEditorView {
public:
    ZTRenderPassBlendStateView();

    void UpdateValues() override;
    bool OnValueChanged(void* sender, v::VoidEventArg& arg);
    // A click (false) restores the blend state of a new pass.
    bool OnResetClicked(void* sender, bool& pressed);

    v::GUIButton* mResetButton = nullptr;
    v::GUICheckbox* mEnabledBox = nullptr;
    v::GUIPopup* mSrcRGBPopup = nullptr;
    v::GUIPopup* mDstRGBPopup = nullptr;
    v::GUIPopup* mSrcAlphaPopup = nullptr;
    v::GUIPopup* mDstAlphaPopup = nullptr;
    v::GUIPopup* mEquationRGBPopup = nullptr;
    v::GUIPopup* mEquationAlphaPopup = nullptr;
};

class ZTRenderPassColorMaskView : public ZTRenderPassEditorView {
public:
    ZTRenderPassColorMaskView();

    void UpdateValues() override;
    bool OnValueChanged(void* sender, v::VoidEventArg& arg);

    v::GUICheckbox* mRedBox = nullptr;
    v::GUICheckbox* mGreenBox = nullptr;
    v::GUICheckbox* mBlueBox = nullptr;
    v::GUICheckbox* mAlphaBox = nullptr;
};

class ZTRenderPassCullStateView : public ZTRenderPassEditorView {
public:
    ZTRenderPassCullStateView();

    void UpdateValues() override;
    bool OnValueChanged(void* sender, v::VoidEventArg& arg);

    v::GUICheckbox* mEnabledBox = nullptr;
    // Item 1 is counter-clockwise front faces.
    v::GUIPopup* mFrontFacePopup = nullptr;
};

// The depth members have no setter of their own: the whole render state is written back with only
// them changed.
class ZTRenderPassDepthStateView : public ZTRenderPassEditorView {
public:
    ZTRenderPassDepthStateView();

    void UpdateValues() override;
    bool OnValueChanged(void* sender, v::VoidEventArg& arg);

    v::GUICheckbox* mEnabledBox = nullptr;
    v::GUICheckbox* mWriteBox = nullptr;
    v::GUIPopup* mComparisonPopup = nullptr;
};

// The "Render State" panel of the pass section: culling, depth, blending and colour mask.
class ZTRenderPassRenderStateView : public ZTRenderPassPanelList {
public:
    ZTRenderPassRenderStateView();

    ZTRenderPassColorMaskView* mColorMaskView = nullptr;
    ZTRenderPassBlendStateView* mBlendView = nullptr;
    ZTRenderPassCullStateView* mCullView = nullptr;
    ZTRenderPassDepthStateView* mDepthView = nullptr;

protected:
    void SetSubViewDocument(ZTDocument* document) override;
};
