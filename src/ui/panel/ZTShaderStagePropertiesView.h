#pragma once

#include "v/core/events/v_Event.h"
#include "v/core/events/v_Link.h"
#include "v/gpu/shaders/v_Shader.h"
#include "v/gui/views/v_GUIView.h"

class ZTDocument;
class ZTPass;

namespace v {
class GUIButton;
class GUICheckbox;
class GUILabel;
class GUITextField;
} // namespace v

// The selected stage of the selected pass: its name, enabled and locked flags and the watching of its
// source file. Controls write through the pass's stage setters and the pass's events bring the values
// back. A selection that names no stage shows nothing that can be changed or learned. Handlers come
// off the document and the pass when the page is unbound or dies. Main thread only.
class ZTShaderStagePropertiesView : public v::GUIView {
public:
    ZTShaderStagePropertiesView();
    ~ZTShaderStagePropertiesView() override;

    // The same document again does nothing; null unbinds.
    void SetDocument(ZTDocument* document);
    // Shows the stage; nothing without a shown pass.
    void UpdateValues();

    bool OnSelectedPassChanged(void* sender, v::VoidEventArg& arg);
    bool OnStageSelected(void* sender, v::VoidEventArg& arg);
    bool OnStageChanged(void* sender, v::ShaderStage::Type& stage);
    bool OnValueChanged(void* sender, v::VoidEventArg& arg);
    // A release asks the application for a shader source file to watch.
    bool OnBrowseWatchFile(void* sender, bool& pressed);

    ZTDocument* GetDocument() const { return mDocument.Get(); }
    ZTPass* GetPass() const { return mPass.Get(); }

    v::GUILabel* mNameLabel = nullptr;
    v::GUICheckbox* mEnabledBox = nullptr;
    v::GUICheckbox* mLockedBox = nullptr;
    v::GUICheckbox* mWatchBox = nullptr;
    v::GUITextField* mWatchPathField = nullptr;
    v::GUIButton* mBrowseButton = nullptr;

private:
    void BindPass(ZTPass* pass, bool bind);

    v::Link<ZTDocument> mDocument;
    v::Link<ZTPass> mPass;
};
