#pragma once

#include "v/core/events/v_Event.h"
#include "v/core/events/v_Link.h"
#include "v/gui/views/v_GUIView.h"
#include "v/gui/widgets/v_GUIRows.h"

#include <array>
#include <cstdint>

class ZTDocument;
class ZTPass;

namespace v {
class GUIButton;
class GUICheckbox;
class GUILabel;
class GUIPopup;
class GUITextField;
template <class T>
class GUIStepper;
} // namespace v

// The selected pass's own settings: kind, enabled switch and name for every pass, the primitive,
// primitive type and instance count of a render pass, the dispatch size of a compute pass. Every
// control writes straight into the pass; the pass's events bring the values back. Handlers come off
// the document and the pass when the page is unbound or dies. Main thread only.
class ZTPassPropertiesView : public v::GUIView {
public:
    ZTPassPropertiesView();
    ~ZTPassPropertiesView() override;

    // The same document again does nothing; null unbinds.
    void SetDocument(ZTDocument* document);
    // Shows the bound pass; nothing without one.
    void UpdateValues();

    bool OnSelectedPassChanged(void* sender, v::VoidEventArg& arg);
    // The shown pass's enabled, label, primitive and instance events.
    bool OnPassChanged(void* sender, v::VoidEventArg& arg);
    bool OnValueChanged(void* sender, v::VoidEventArg& arg);
    // A release asks the application for a mesh file.
    bool OnBrowsePrimitiveFile(void* sender, bool& pressed);

    ZTDocument* GetDocument() const { return mDocument.Get(); }
    ZTPass* GetPass() const { return mPass.Get(); }

    v::GUILabel* mTypeLabel = nullptr;
    v::GUICheckbox* mEnabledBox = nullptr;
    v::GUITextField* mNameField = nullptr;
    // Items follow the pass's primitive indices; the last one is the mesh file.
    v::GUIPopup* mPrimitivePopup = nullptr;
    v::GUITextField* mPathField = nullptr;
    v::GUIButton* mBrowseButton = nullptr;
    // Say that the mesh file cannot be read, and why; hidden while nothing is wrong.
    v::GUIStatusRows mMeshReadError;
    v::GUIStatusRows mInstancesRefused;
    v::GUIStatusRows mDispatchRefused;
    v::GUIPopup* mPrimitiveTypePopup = nullptr;
    v::GUIStepper<int32_t>* mInstancesStepper = nullptr;
    std::array<v::GUIStepper<int32_t>*, 3> mGroupSteppers{};
    std::array<v::GUIStepper<int32_t>*, 3> mThreadSteppers{};

private:
    void BindPass(ZTPass* pass, bool bind);

    v::Link<ZTDocument> mDocument;
    v::Link<ZTPass> mPass;
};
