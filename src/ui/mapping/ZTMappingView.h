#pragma once

#include "mapping/ZTMapping.h"

#include "v/app/displays/v_Display.h"
#include "v/core/events/v_Event.h"
#include "v/gui/widgets/v_GUISplitView.h"
#include "v/gui/widgets/v_GUITabPanel.h"

#include <Poco/Net/SocketAddress.h>

#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>

namespace v {
class GUIButton;
class GUICheckbox;
class GUIGamePadLogView;
class GUILabel;
class GUIList;
class GUILogView;
class GUIMIDILogView;
class GUIOSCLogView;
class GUIPopup;
class MIDIMessage;
} // namespace v

// One page of the mapping panel: the mappings of one input kind as a list over a log of that kind's
// traffic. The page follows the manager's changes and lets go of it when the manager goes first.
// Main thread only.
class ZTMappingPage : public v::GUISplitView {
public:
    ~ZTMappingPage() override;

    void UpdateList();
    bool OnMappingsChanged(void* sender, v::VoidEventArg& arg);
    bool OnMappingDeleted(void* sender, v::VoidEventArg& arg);
    bool OnCheckbox(void* sender, v::VoidEventArg& arg);
    bool OnButton(void* sender, bool& pressed);
    bool OnModeChanged(void* sender, v::VoidEventArg& arg);
    bool OnListKey(void* sender, v::Display::KeyEventData& key);

    // Children, owned by their parents.
    v::GUIView* mTopPane = nullptr;
    v::GUICheckbox* mEnabledCheckbox = nullptr;
    v::GUICheckbox* mShowActivityCheckbox = nullptr;
    v::GUIButton* mLearnButton = nullptr;
    v::GUIList* mList = nullptr;
    v::GUICheckbox* mLogEnabledCheckbox = nullptr;
    v::GUIButton* mMarkerButton = nullptr;
    v::GUIButton* mClearButton = nullptr;

    static const char* const kHashProperty;

protected:
    using Changed = v::Event<v::VoidEventArg> ZTMapping::*;
    ZTMappingPage(ZTMapping* mapping, Changed changed);
    // The second half of construction, once the kind's log view exists.
    void Build(const std::array<const char*, 4>& columns, bool sorted, v::GUIView* logView);
    // The target text and mode popup shared by every kind's rows.
    static std::string TargetText(const ZTMapping::Binding& binding);
    v::GUIPopup* MakeModePopup(ZTMappingMode::Type mode);

    virtual void AddRows() = 0;
    virtual bool& KindEnabled() = 0;
    virtual void SetMode(uint64_t key, int mode) = 0;
    virtual void Remove(uint64_t key) = 0;
    virtual void SetLogEnabled(bool on) = 0;
    virtual v::GUILogView* LogArea() const = 0;
    virtual void OnShowActivity(bool) {}
    // The tool bar's "Enabled" box was ticked or cleared by the user.
    virtual void OnEnabledBox(bool on) { KindEnabled() = on; }
    virtual void OnMappingGone() {}

    ZTMapping* mMapping;
    Changed mChanged;
};

class ZTMappingMIDIView : public ZTMappingPage {
public:
    explicit ZTMappingMIDIView(ZTMapping* mapping);
    ~ZTMappingMIDIView() override;

    bool OnMappingActivity(void* sender, unsigned long& key);
    void DrawContent(v::Graphics2D& graphics) override;
    // Darkens the rows lit 100 ms or more ago; every draw calls it.
    void ExpireActivity();

    v::GUIMIDILogView* mLogView = nullptr;

    static std::string TypeName(uint32_t type);

private:
    void AddRows() override;
    bool& KindEnabled() override { return mMapping->mMIDIEnabled; }
    void SetMode(uint64_t key, int mode) override { mMapping->SetMIDIMappingMode(key, mode); }
    void Remove(uint64_t key) override { mMapping->RemoveMIDIMapping(key); }
    void SetLogEnabled(bool on) override;
    v::GUILogView* LogArea() const override;
    void OnShowActivity(bool on) override;
    void OnMappingGone() override;

    // Rows by mapping key; the list owns the rows.
    std::unordered_map<uint64_t, v::GUIView*> mRowsByKey;
};

// Its "Enabled" box is the switch of the OSC input ("mapping.osc.enable"): ticked only while the
// input listens, with the port beside it.
class ZTMappingOSCView : public ZTMappingPage {
public:
    explicit ZTMappingOSCView(ZTMapping* mapping);
    ~ZTMappingOSCView() override;

    void LogSend(const Poco::Net::SocketAddress& address, const std::string& pattern, float value);
    bool OnOSCInputChanged(void* sender, v::VoidEventArg& arg);

    v::GUIOSCLogView* mLogView = nullptr;
    v::GUILabel* mPortLabel = nullptr;

private:
    void AddRows() override;
    bool& KindEnabled() override { return mMapping->mOSCEnabled; }
    void SetMode(uint64_t key, int mode) override { mMapping->SetOSCMappingMode(key, mode); }
    void Remove(uint64_t key) override { mMapping->RemoveOSCMapping(key); }
    void SetLogEnabled(bool on) override;
    v::GUILogView* LogArea() const override;
    void OnEnabledBox(bool on) override;
    void OnMappingGone() override;
    // The box, the port and the log's socket as the input stands.
    void ShowOSCInput();
};

class ZTMappingGamePadView : public ZTMappingPage {
public:
    explicit ZTMappingGamePadView(ZTMapping* mapping);

    v::GUIGamePadLogView* mLogView = nullptr;

private:
    void AddRows() override;
    bool& KindEnabled() override { return mMapping->mGamePadEnabled; }
    void SetMode(uint64_t key, int mode) override { mMapping->SetGamePadMappingMode(key, mode); }
    void Remove(uint64_t key) override { mMapping->RemoveGamePadMapping(key); }
    void SetLogEnabled(bool on) override;
    v::GUILogView* LogArea() const override;
};

// The mapping panel: the MIDI, OSC and gamepad pages as tabs. It is where the manager's feedback
// shows up, in the log of the matching page.
class ZTMappingView : public v::GUITabPanel, public ZTMappingSendLog {
public:
    // Without a manager the application's is used; none at all gives empty pages.
    explicit ZTMappingView(ZTMapping* mapping = nullptr);
    ~ZTMappingView() override;

    void LogMIDISend(const std::string& port, const v::MIDIMessage& message) override;
    void LogOSCSend(const Poco::Net::SocketAddress& address, const std::string& pattern, float value) override;

    bool OnMappingDeleted(void* sender, v::VoidEventArg& arg);

    // Pages, owned by the tab panel.
    ZTMappingMIDIView* mMIDIView = nullptr;
    ZTMappingOSCView* mOSCView = nullptr;
    ZTMappingGamePadView* mGamePadView = nullptr;

private:
    ZTMapping* mMapping;
};
