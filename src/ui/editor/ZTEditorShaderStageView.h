#pragma once

#include "v/core/events/v_Link.h"
#include "v/core/events/v_RefCounted.h"
#include "v/core/notifications/v_Notification.h"
#include "v/gui/views/v_GUIView.h"

#include <cstdint>
#include <string>

namespace v {
class GUISplitView;
class GUITextArea;
} // namespace v
class ZTComputePass;
class ZTPass;
class ZTShaderStage;

// The editor of one shader stage as the application sees it: text in and out, the changed flag and the
// time of the latest edit, and the compiler's report. The stage may be null or die first; the link
// then reads null.
class ZTEditorShaderStageView : public v::GUIView {
public:
    explicit ZTEditorShaderStageView(ZTShaderStage* stage);

    virtual void SetText(const std::string& text) = 0;
    virtual std::string GetText() const = 0;
    virtual void ReloadFromStage() = 0;
    virtual void CommitToStage() = 0;
    virtual bool IsChanged() const = 0;
    // Microseconds on the program's clock.
    virtual double GetLastEditTime() const = 0;
    virtual void SetChanged(bool changed) = 0;
    virtual void SetEditable(bool editable) = 0;
    virtual void SetMessages(const std::string& log) = 0;
    virtual void SetErrorMarker(bool) {}
    // 0-based; -1 none.
    virtual void SetErrorLine(int32_t) {}
    virtual v::GUITextArea* GetTextArea() const = 0;

    ZTShaderStage* GetStage() const { return mStage.Get(); }

protected:
    v::Link<ZTShaderStage> mStage;
};

// The source text area with its settings, over a message area that shows the compiler's log.
class ZTEditorShaderStageTextView : public ZTEditorShaderStageView {
public:
    explicit ZTEditorShaderStageTextView(ZTShaderStage* stage);
    ~ZTEditorShaderStageTextView() override;

    void SetText(const std::string& text) override;
    std::string GetText() const override;
    void ReloadFromStage() override;
    void CommitToStage() override;
    bool IsChanged() const override;
    double GetLastEditTime() const override;
    void SetChanged(bool changed) override;
    void SetEditable(bool editable) override;
    void SetMessages(const std::string& log) override;
    void SetErrorMarker(bool on) override;
    void SetErrorLine(int32_t line) override;
    v::GUITextArea* GetTextArea() const override { return mTextArea; }

    void OnConfigNotification(v::ConfigNotification* notification);
    bool OnThreadsChanged(void* sender, v::VoidEventArg& arg);
    void ShowMessagePanel(bool show);

    v::GUITextArea* GetMessageArea() const { return mMessageArea.get(); }
    bool IsMessagePanelShown() const;

private:
    // with construction true the values are taken as read (no lower bound on the font size, all four paddings).
    void ApplySetting(const std::string& key, bool construction);
    void ApplyBackground();
    void ApplyMessagePanelRule();
    // The stage's pass when it is a compute pass, or null.
    ZTComputePass* GetComputePass() const;
    // Shows the text and remembers it: the area shows tabs as spaces and ends every line with a break,
    // which is no edit, so until the text shown changes GetText gives the text as it was given.
    void ShowText(const std::string& text);

    v::RefOwner<v::GUISplitView> mSplit;
    v::RefOwner<v::GUIView> mEditorColumn;
    // Owned by the editor column.
    v::GUITextArea* mTextArea = nullptr;
    v::RefOwner<v::GUITextArea> mMessageArea;
    bool mMessagePanelOn = true;
    bool mMessagePanelAutomatic = false;
    // The pass whose thread counts are watched, for the unbinding when the stage has gone first.
    v::Link<ZTPass> mWatchedPass;
    std::string mGivenText;
    std::string mGivenTextShown;
};
