#pragma once

#include "v/core/events/v_Link.h"
#include "v/core/notifications/v_Notification.h"
#include "v/gpu/shaders/v_Shader.h"
#include "v/gui/widgets/v_GUITabPanel.h"

class ZTEditorShaderStageView;
class ZTPass;

// The code editor of one pass: tab j holds the stage editor of stage slot j, shown or not, so the
// application reaches any stage's text by position. Only the stages the pass can run on the active
// back end have visible tabs.
class ZTEditorPassView : public v::GUITabPanel {
public:
    explicit ZTEditorPassView(ZTPass* pass);
    ~ZTEditorPassView() override;

    // Check boxes, lock icons, visible tabs and the selected tab from the pass.
    void UpdateTabs();
    ZTPass* GetPass() const { return mPass.Get(); }
    ZTEditorShaderStageView* GetStageView(size_t slot) const;

    bool OnStageEnabled(void* sender, v::ShaderStage::Type& slot);
    bool OnStageHidden(void* sender, v::ShaderStage::Type& slot);
    bool OnStageSelected(void* sender, v::VoidEventArg& arg);
    bool OnStageLocked(void* sender, v::ShaderStage::Type& slot);
    bool OnControlChanged(void* sender, v::VoidEventArg& arg);
    void OnConfigNotification(v::ConfigNotification* notification);

private:
    void Unbind();

    v::Link<ZTPass> mPass;
};
