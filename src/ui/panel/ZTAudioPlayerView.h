#pragma once

#include "v/core/events/v_Event.h"
#include "v/core/events/v_Link.h"
#include "v/core/events/v_RefCounted.h"
#include "v/gui/views/v_GUIView.h"

#include <string>

class ZTDocument;

namespace v {
class Audio;
class GUIButton;
class GUILabel;
class GUIPopup;
class GUISlider;
class GUITextField;
} // namespace v

// Where the document's audio comes from, the default input or a file, and for a file a small player:
// play and stop, loop, volume and a position bar. Source and path belong to the document; playback,
// looping and volume to the application's audio object. Main thread only.
class ZTAudioPlayerView : public v::GUIView {
public:
    ZTAudioPlayerView();
    ~ZTAudioPlayerView() override;

    // Null unbinds; every switch stops file playback.
    void SetDocument(ZTDocument* document);
    ZTDocument* GetDocument() const { return mDocument.Get(); }
    // Stops file playback and shows the bound document's source.
    void Refresh();
    // Mirrors the transport into the play caption, the position bar and the times.
    void DrawContent(v::Graphics2D& graphics) override;
    // Says what keeps the panel from playing, and disables the controls that cannot act.
    void UpdateStatus(v::Audio* audio);

    bool OnValueChanged(void* sender, v::VoidEventArg& arg);
    bool OnButton(void* sender, bool& pressed);
    bool OnAudioSourceTypeChanged(void* sender, v::VoidEventArg& arg);
    bool OnAudioFilePathChanged(void* sender, v::VoidEventArg& arg);

    // Whole minutes and seconds, "mm:ss", minutes not wrapped into hours.
    static std::string FormatPlaybackTime(double seconds);

    v::GUIPopup* mSourcePopup = nullptr;
    v::GUIButton* mOptionsButton = nullptr;
    v::GUIView* mFileRow = nullptr;
    v::GUITextField* mPathField = nullptr;
    v::GUIButton* mBrowseButton = nullptr;
    v::GUIView* mControlRow = nullptr;
    v::GUIButton* mPlayButton = nullptr;
    v::GUIButton* mLoopButton = nullptr;
    v::GUIButton* mVolumeButton = nullptr;
    // Shown as a pop-up, never a child.
    v::RefOwner<v::GUIView> mVolumePopup;
    v::GUISlider* mVolumeSlider = nullptr;
    v::GUIView* mPositionRow = nullptr;
    v::GUISlider* mPositionSlider = nullptr;
    v::GUILabel* mElapsedLabel = nullptr;
    v::GUILabel* mTotalLabel = nullptr;
    // Shown only while something keeps the panel from playing: audio off, no device, a file that failed.
    v::GUIView* mStatusRow = nullptr;
    v::GUILabel* mStatusLabel = nullptr;

private:
    void Unbind();

    // The document's file did not start at the last Play; cleared by every refresh.
    bool mFileFailed = false;
    v::Link<ZTDocument> mDocument;
};
