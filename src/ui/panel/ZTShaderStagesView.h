#pragma once

#include "v/core/events/v_Event.h"
#include "v/core/events/v_Link.h"
#include "v/gpu/shaders/v_Shader.h"
#include "v/gui/views/v_GUIView.h"

#include <array>
#include <cstdint>

class ZTDocument;
class ZTPass;

namespace v {
class ConfigNotification;
}

// The stage slots of the selected pass, one row each: select the stage, and switch its hidden,
// enabled and locked flags. The six rows live as long as the list; a refresh only retints their ticks,
// retargets their mapping tags and shows the rows the pass and the renderer have. Handlers come off
// the document, the pass and the notification centre when the list dies. Main thread only.
class ZTShaderStagesView : public v::GUIView {
public:
    static constexpr size_t kSlotCount = 6;

    ZTShaderStagesView();
    ~ZTShaderStagesView() override;

    // The same document again does nothing; null unbinds.
    void SetDocument(ZTDocument* document);
    // Nothing without a shown pass: the rows keep what they showed.
    void UpdateRows();

    bool OnSelectedPassChanged(void* sender, v::VoidEventArg& arg);
    bool OnStageSelected(void* sender, v::VoidEventArg& arg);
    bool OnStageChanged(void* sender, v::ShaderStage::Type& stage);
    bool OnStageCheckbox(void* sender, v::VoidEventArg& arg);
    bool OnStageNameButton(void* sender, bool& pressed);
    void OnConfigNotification(v::ConfigNotification* notification);

    ZTDocument* GetDocument() const { return mDocument.Get(); }
    ZTPass* GetPass() const { return mPass.Get(); }
    // The row of a slot, 0 vertex to 5 compute.
    v::GUIView* GetRow(size_t slot) const { return slot < kSlotCount ? mRows[slot] : nullptr; }

private:
    void BindPass(ZTPass* pass, bool bind);
    void ShowRenderRows();

    v::Link<ZTDocument> mDocument;
    v::Link<ZTPass> mPass;
    std::array<v::GUIView*, kSlotCount> mRows{};
};
