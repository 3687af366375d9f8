#pragma once

#include "v/core/events/v_Event.h"
#include "v/core/notifications/v_Notification.h"
#include "v/gui/dialogs/v_GUIDialogPreferences.h"
#include "v/gui/views/v_GUIView.h"

#include <cstdint>
#include <string>
#include <vector>

namespace v {
class Config;
class GUIAudioPreferences;
class GUIButton;
class GUICheckbox;
class GUIColorChooser;
class GUIHyperlink;
class GUILabel;
class GUIPopup;
template <class T>
class GUIStepper;
class MIDIEndpoint;
} // namespace v

// One settings key shown by one control: how the control reads the stored value and what it writes
// back. Setting a control from code fires nothing, so showing a value never writes it back.
struct ZTOptionBinding {
    enum Kind {
        INDEX,     // popup: the selected index as int
        TITLE,     // popup: the selected item's title as text
        BOOL_ITEM, // popup of a bool key: mTrueItem stands for true, any other item for false
        CHECK,     // check box: its state as bool
        INT,       // whole-number stepper
        DOUBLE,    // decimal stepper
        COLOR,     // colour chooser: RRGGBBAA text
    };
    const std::string* mKey;
    Kind mKind;
    v::GUIView* mControl;
    int32_t mTrueItem = 1;

    // Reads the key (missing: 0, false or "") into the control. A value of another type is logged and
    // leaves the control as it was.
    void Show(v::Config& config) const;
    // Stores the control's value; an equal value posts nothing.
    void Write(v::Config& config) const;
};

// The bindings of one page and the handlers every page shares: a change writes the sender's key, a
// settings notification refreshes the control of its key. The page registers with the application's
// notification centre last in its constructor and leaves it first in its destructor.
class ZTOptionsPage : public v::GUIView {
public:
    // The page's column: stretched across, as tall as its sections.
    explicit ZTOptionsPage(const std::string& name);
    ~ZTOptionsPage() override;

    virtual bool OnValueChanged(void* sender, v::VoidEventArg& arg);
    virtual void OnConfigNotification(v::ConfigNotification* notification);

protected:
    // Shows the key's value and binds the control's change event to OnValueChanged.
    void Bind(const std::string& key, ZTOptionBinding::Kind kind, v::GUIView* control, int32_t trueItem = 1);
    void Observe();
    const ZTOptionBinding* FindByControl(const void* control) const;
    const ZTOptionBinding* FindByKey(const std::string& key) const;

    std::vector<ZTOptionBinding> mBindings;

private:
    bool mObserving = false;
};

// Interface language, scale and window layout, updates with a check-now button, usage statistics
// with the privacy policy, and debug logging with the log folder. Language, scale and statistics take
// effect at the next start.
class ZTOptionsGeneralView : public ZTOptionsPage {
public:
    ZTOptionsGeneralView();

    bool OnValueChanged(void* sender, v::VoidEventArg& arg) override;
    bool OnButton(void* sender, bool& pressed);

    v::GUIPopup* mLanguagePopup = nullptr;
    v::GUIStepper<double>* mScaleStepper = nullptr;
    v::GUIPopup* mLayoutPopup = nullptr;
    v::GUICheckbox* mUpdateCheckbox = nullptr;
    v::GUIPopup* mChannelPopup = nullptr;
    v::GUIButton* mCheckNowButton = nullptr;
    v::GUICheckbox* mUsageCheckbox = nullptr;
    v::GUIHyperlink* mPrivacyLink = nullptr;
    v::GUICheckbox* mDebugCheckbox = nullptr;
    v::GUIHyperlink* mLogsLink = nullptr;
};

// The code editor's look and behaviour: every "editor." key shown on a page.
class ZTOptionsEditorView : public ZTOptionsPage {
public:
    ZTOptionsEditorView();

    v::GUIStepper<int32_t>* mFontSizeStepper = nullptr;
    v::GUIStepper<int32_t>* mTabSizeStepper = nullptr;
    v::GUIColorChooser* mBackgroundChooser = nullptr;
    v::GUICheckbox* mTextShadowCheckbox = nullptr;
    v::GUIColorChooser* mTextShadowChooser = nullptr;
    v::GUICheckbox* mTextBackgroundCheckbox = nullptr;
    v::GUIColorChooser* mTextBackgroundChooser = nullptr;
    v::GUIPopup* mTextBackgroundTypePopup = nullptr;
    v::GUICheckbox* mHighlightCheckbox = nullptr;
    v::GUIColorChooser* mHighlightChooser = nullptr;
    v::GUIPopup* mHighlightTypePopup = nullptr;
    v::GUICheckbox* mPulseCheckbox = nullptr;
    v::GUICheckbox* mErrorLineCheckbox = nullptr;
    v::GUIColorChooser* mErrorLineChooser = nullptr;
    v::GUICheckbox* mGutterCheckbox = nullptr;
    v::GUIColorChooser* mGutterChooser = nullptr;
    v::GUICheckbox* mLineNumbersCheckbox = nullptr;
    v::GUICheckbox* mTabBarCheckbox = nullptr;
    v::GUICheckbox* mMessagePanelCheckbox = nullptr;
    v::GUICheckbox* mAutoHideCheckbox = nullptr;
    v::GUICheckbox* mWordWrapCheckbox = nullptr;
    v::GUICheckbox* mHighlightingCheckbox = nullptr;
    v::GUICheckbox* mCompletionCheckbox = nullptr;
    v::GUIStepper<int32_t>* mPaddingSteppers[4] = {};
    v::GUIPopup* mScrollVPopup = nullptr;
    v::GUIPopup* mScrollHPopup = nullptr;
};

// How the output image is shown in the main window and in the separate output window.
class ZTOptionsOutputView : public ZTOptionsPage {
public:
    ZTOptionsOutputView();

    v::GUIPopup* mScalingPopup = nullptr;
    v::GUIPopup* mFilterMinPopup = nullptr;
    v::GUIPopup* mFilterMagPopup = nullptr;
    v::GUIPopup* mAntiAliasingPopup = nullptr;
    v::GUIColorChooser* mBackgroundChooser = nullptr;
    v::GUIPopup* mExtTypePopup = nullptr;
    v::GUIPopup* mExtScalingPopup = nullptr;
    v::GUIColorChooser* mExtBackgroundChooser = nullptr;
};

// When edited shader source is compiled, with a line that explains the chosen mode, and the
// validation before the driver.
class ZTOptionsShaderView : public ZTOptionsPage {
public:
    ZTOptionsShaderView();

    void OnConfigNotification(v::ConfigNotification* notification) override;

    // The explanation of a mode in the current language; empty outside the three modes.
    static std::string GetModeDescription(int32_t mode);

    v::GUIPopup* mEvaluationPopup = nullptr;
    v::GUILabel* mDescriptionLabel = nullptr;
    v::GUICheckbox* mValidationCheckbox = nullptr;

private:
    void ShowMode();
};

// The program's own virtual MIDI input, and one box per system MIDI port that switches the port on
// or off. The lists follow the MIDI manager's port events; outputs are kept but never shown. The
// virtual ports the program made are not listed.
class ZTOptionsMIDIView : public ZTOptionsPage {
public:
    ZTOptionsMIDIView();
    ~ZTOptionsMIDIView() override;

    // The create-input box writes its key; a port box sets its port's active flag, which the
    // manager's next port scan acts on.
    bool OnValueChanged(void* sender, v::VoidEventArg& arg) override;
    bool OnEndpointsChanged(void* sender, v::MIDIEndpoint*& endpoint);
    // Without a MIDI manager both lists keep what they hold.
    void UpdateEndpointLists();

    v::GUICheckbox* mCreateInputCheckbox = nullptr;
    v::GUIView* mInputList = nullptr;
    v::GUIView* mOutputList = nullptr;
};

// The audio device page in the interface language: the device settings are the device manager's own
// and are saved with the application's settings, not as keys.
class ZTOptionsAudioView : public ZTOptionsPage {
public:
    ZTOptionsAudioView();

    v::GUIAudioPreferences* mAudioPreferences = nullptr;
};

// The application's preferences: pages "general", "editor", "output", "shader", "midi" and "audio" in
// that order. Closing it keeps it and its pages as they are, so it is made once and shown again on
// each request.
class ZTOptionsView : public v::GUIDialogPreferences {
public:
    ZTOptionsView();

    void OnDetached() override {}
};
