#pragma once

#include "v/core/events/v_Link.h"
#include "v/core/events/v_RefCounted.h"
#include "v/core/notifications/v_Notification.h"
#include "v/core/text/v_SharedText.h"
#include "v/gui/views/v_GUIView.h"

#include <cstdint>
#include <string>

namespace v {
class GUISplitView;
class GUITextArea;
class GUITextAreaSearchView;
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
    // GetText's text without a copy, for a worker to read.
    virtual v::SharedText GetSharedText() const = 0;
    // Changes with every change of the text.
    virtual uint64_t GetTextVersion() const = 0;
    virtual void ReloadFromStage() = 0;
    virtual void CommitToStage() = 0;
    // The stage took the text of that version (a compile of it was accepted).
    virtual void NoteStageHolds(uint64_t version) = 0;
    // True while the editor shows text that its stage does not hold: not compiled yet, or refused by
    // the compiler. Text as loaded from the stage is no difference, however the editor laid it out.
    // Known from versions, without comparing the texts.
    virtual bool DiffersFromStage() const = 0;
    virtual bool IsChanged() const = 0;
    // Microseconds on the program's clock.
    virtual double GetLastEditTime() const = 0;
    virtual void SetChanged(bool changed) = 0;
    virtual void SetEditable(bool editable) = 0;
    virtual void SetMessages(const std::string& log) = 0;
    // A line that stays under whatever the messages say until it is taken back with an empty one: a state
    // of the program, not of one compile.
    virtual void SetNotice(const std::string&) {}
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
    v::SharedText GetSharedText() const override;
    uint64_t GetTextVersion() const override;
    void ReloadFromStage() override;
    void CommitToStage() override;
    void NoteStageHolds(uint64_t version) override;
    bool DiffersFromStage() const override;
    bool IsChanged() const override;
    double GetLastEditTime() const override;
    void SetChanged(bool changed) override;
    void SetEditable(bool editable) override;
    void SetMessages(const std::string& log) override;
    // A message under those there, which the next compile replaces with its own report.
    void AppendMessage(const std::string& text);
    void SetNotice(const std::string& notice) override;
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
    void ShowMessages();
    // The stage's source as the editor shows it (a compute pass's thread counts taken out).
    void LoadFromStage(const ZTShaderStage* stage);
    // The stage's pass when it is a compute pass, or null.
    ZTComputePass* GetComputePass() const;

    v::RefOwner<v::GUISplitView> mSplit;
    v::RefOwner<v::GUIView> mEditorColumn;
    // Both owned by the editor column.
    v::GUITextArea* mTextArea = nullptr;
    v::GUITextAreaSearchView* mFindBar = nullptr;
    v::RefOwner<v::GUITextArea> mMessageArea;
    std::string mMessages;
    std::string mNotice;
    bool mMessagePanelOn = true;
    bool mMessagePanelAutomatic = false;
    // The stage's source when it was last loaded, and the text area's version made of it: the text area
    // expands tabs and ends the last line, so the two may differ without an edit, and until an edit
    // GetText gives the source as loaded.
    std::shared_ptr<const std::string> mLoadedSource = std::make_shared<const std::string>();
    uint64_t mLoadedVersion = 0;
    // The text area's version the stage holds, and the stage's text object then: a new object of the same
    // text (a reload, a text stored again) is looked at once and taken.
    uint64_t mStageVersion = 0;
    mutable std::shared_ptr<const std::string> mStageSource;
    // The pass whose thread counts are watched, for the unbinding when the stage has gone first.
    v::Link<ZTPass> mWatchedPass;
};
