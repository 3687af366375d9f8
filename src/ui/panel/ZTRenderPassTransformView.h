#pragma once

#include "ui/panel/ZTRenderPassEditorView.h"

#include <array>

namespace v {
class GUIPopup;
}

// Scale, rotation (radians) and translation of the selected render pass, one field per component.
class ZTRenderPassTransformModelView : public ZTRenderPassEditorView {
public:
    ZTRenderPassTransformModelView();

    // Empties the fields without a pass.
    void UpdateValues() override;
    bool OnValueCommitted(void* sender, v::VoidEventArg& arg);
    bool OnResetClicked(void* sender, bool& pressed);

    v::GUIButton* mResetButton = nullptr;
    std::array<v::GUITextField*, 3> mTranslateFields{};
    std::array<v::GUITextField*, 3> mRotateFields{};
    std::array<v::GUITextField*, 3> mScaleFields{};
};

// Eye, point looked at and up vector of the selected render pass.
class ZTRenderPassTransformViewView : public ZTRenderPassEditorView {
public:
    ZTRenderPassTransformViewView();

    // Empties the fields without a pass.
    void UpdateValues() override;
    bool OnFieldCommitted(void* sender, v::VoidEventArg& arg);
    bool OnReset(void* sender, bool& pressed);

    v::GUIButton* mResetButton = nullptr;
    std::array<v::GUITextField*, 3> mEyeFields{};
    std::array<v::GUITextField*, 3> mCenterFields{};
    std::array<v::GUITextField*, 3> mUpFields{};
};

// Orthographic or perspective projection of the selected render pass; only the active kind's rows
// show. The pass keeps both kinds' values, and an entry changes the active kind's only.
class ZTRenderPassTransformProjectionView : public ZTRenderPassEditorView {
public:
    ZTRenderPassTransformProjectionView();

    // Without a pass the fields are emptied and the popup and rows stay as they were.
    void UpdateValues() override;
    bool OnValueCommitted(void* sender, v::VoidEventArg& arg);
    bool OnResetClicked(void* sender, bool& pressed);

    v::GUIButton* mResetButton = nullptr;
    v::GUIPopup* mProjectionPopup = nullptr;
    v::GUITextField* mLeftField = nullptr;
    v::GUITextField* mRightField = nullptr;
    v::GUITextField* mBottomField = nullptr;
    v::GUITextField* mTopField = nullptr;
    v::GUITextField* mFovField = nullptr;
    v::GUITextField* mNearField = nullptr;
    v::GUITextField* mFarField = nullptr;
};

// The "Transform" panel of the pass section: projection, view and model.
class ZTRenderPassTransformView : public ZTRenderPassPanelList {
public:
    ZTRenderPassTransformView();

    ZTRenderPassTransformProjectionView* mProjectionView = nullptr;
    ZTRenderPassTransformViewView* mViewView = nullptr;
    ZTRenderPassTransformModelView* mModelView = nullptr;

protected:
    void SetSubViewDocument(ZTDocument* document) override;
};
