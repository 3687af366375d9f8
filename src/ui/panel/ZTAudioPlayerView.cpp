/*
 * Builds the audio source panel and keeps it in step with the current document and the audio
 * device. Source changes go to the document and a typed path goes out as a file notification; the
 * document's own events then lead to Refresh, which stops playback and refills the rows. Playback
 * is polled instead: DrawContent reads the transport at each draw to update the status, the play
 * symbol, the bar and the times. SetDocument moves the event handlers from one document to the
 * next, and the destructor removes them.
 */
#include "ui/panel/ZTAudioPlayerView.h"

#include "app/ZTApplicationServices.h"
#include "app/ZTLocalization.h"
#include "app/ZTNotification.h"
#include "app/ZTUtil.h"
#include "document/ZTDocument.h"
#include "ui/editor/ZTEditorServices.h"

#include "v/audio/devices/v_Audio.h"
#include "v/core/notifications/v_NotificationCenter.h"
#include "v/gui/editor/v_GUITextField.h"
#include "v/gui/views/v_GUI.h"
#include "v/gui/views/v_GUILayout.h"
#include "v/gui/widgets/v_GUIButton.h"
#include "v/gui/widgets/v_GUILabel.h"
#include "v/gui/widgets/v_GUIPopup.h"
#include "v/gui/widgets/v_GUIRows.h"
#include "v/gui/widgets/v_GUISlider.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

using namespace v::GUISizingMode;

namespace {

using PlayerHandler = v::EventHandler<ZTAudioPlayerView, v::VoidEventArg>;
using PlayerButtonHandler = v::EventHandler<ZTAudioPlayerView, bool>;

// Glyphs of the icon font.
constexpr const char* kOptionsSymbol = "\xee\xa6\x94";      // U+E994
constexpr const char* kPlaySymbol = "\xee\xa8\x9c";         // U+EA1C
constexpr const char* kStopSymbol = "\xee\xa8\x9e";         // U+EA1E
constexpr const char* kLoopSymbol = "\xee\xa8\xae";         // U+EA2E
constexpr const char* kVolumeHighSymbol = "\xee\xa8\xa6";   // U+EA26
constexpr const char* kVolumeMediumSymbol = "\xee\xa8\xa7"; // U+EA27
constexpr const char* kVolumeLowSymbol = "\xee\xa8\xa8";    // U+EA28
constexpr const char* kVolumeMutedSymbol = "\xee\xa8\xa9";  // U+EA29
constexpr const char* kZeroTime = "00:00";
const std::string kNoStatus;
const v::ColorRGBA kCaptionWhite{1.0f, 1.0f, 1.0f, 1.0f};

// The audio object is asked for at each use and not stored, so the panel follows it when it comes
// or goes. Callers treat null as audio being off.
v::Audio* GetAudio()
{
    return ZTApplicationServices::Get().GetAudio(true);
}

// The default sizing decides how children without their own sizing share the row: with STRETCH
// across, the three control buttons divide the width, while with DEFAULT one child is told to
// stretch and the rest keep their width.
v::GUIView* MakeRowContainer(const v::Sizing& defaultSizing)
{
    auto* container = new v::GUIView();
    auto* layout = new v::GUILayoutHorizontal();
    layout->SetSpacing({1.0f, 0.0f});
    layout->SetDefaultSizing(defaultSizing);
    container->SetLayout(layout);
    return container;
}

// The row view that AddRow makes around the container.
v::GUIView* AddContainerRow(v::GUIView* panel, ZTText::Row title, v::GUIView* container)
{
    // The container has no parent until AddRow has run. Callers keep the returned row in order to
    // hide the title together with the controls.
    v::AddRow(panel, ZTLocalize(title), container);
    return container->GetParent();
}

// A width of 0 leaves the sizing to the container's layout, as for the play, loop and volume
// buttons; a positive one, such as 24, fixes it.
v::GUIButton* AddButton(v::GUIView* container, const char* caption, bool icon, float width)
{
    auto* button = new v::GUIButton();
    if (width > 0.0f) {
        button->SetSizing({FIXED, STRETCH, 1.0f, 1.0f});
        button->SetWidth(width);
    }
    button->SetForegroundColorOff(kCaptionWhite);
    button->mLabel->SetText(caption);
    // Without a valid icon font the label keeps its normal font.
    if (icon)
        if (const int32_t iconFont = ZTEditorServices::Get().GetIconFont(); iconFont > 0)
            button->mLabel->SetFont(iconFont);
    container->AddView(button);
    button->Release();
    return button;
}

// UpdateStatus runs at each draw, so views already in the wanted state are left alone.
void SetEnabledIfChanged(v::GUIView* view, bool enabled)
{
    if (view->IsEnabled() != enabled)
        view->SetEnabled(enabled);
}

v::GUILabel* AddTimeLabel(v::GUIView* container, float width)
{
    auto* label = new v::GUILabel();
    // A fixed width keeps the position bar from shifting as the digits change.
    label->SetSizing({FIXED, STRETCH, 1.0f, 1.0f});
    label->SetWidth(width);
    label->SetTextAlignment({v::GUIAlign::CENTER, v::GUIAlign::CENTER});
    label->SetText(kZeroTime);
    container->AddView(label);
    label->Release();
    return label;
}

} // namespace

// Gives minutes and seconds without hours, cutting off fractions: 125.7 has 2 whole minutes and a
// rest of 5.7, so "02:05", and 3600 gives "60:00".
std::string ZTAudioPlayerView::FormatPlaybackTime(double seconds)
{
    // Times from a file's header are untrusted: no NaN, no negative, no overflow of the minutes.
    if (!std::isfinite(seconds) || seconds < 0.0)
        seconds = 0.0;
    // Keeps the cast to long long in range, since converting a larger double would be undefined.
    // At the limit the text is "16666666666:40", well within the buffer.
    seconds = std::min(seconds, 1.0e12);
    const auto whole = static_cast<long long>(seconds);
    const long long minutes = whole / 60;
    const auto rest = static_cast<long long>(seconds - 60.0 * static_cast<double>(minutes));
    char text[48];
    std::snprintf(text, sizeof(text), "%02lld:%02lld", minutes, rest);
    return text;
}

// Makes the rows from top to bottom: source, status, file, controls and position. All but the
// source row start hidden; UpdateStatus shows the status row when there is something to report,
// and Refresh shows the others for a file source.
ZTAudioPlayerView::ZTAudioPlayerView()
{
    v::SetupRowPanel(this);

    v::GUIView* container = MakeRowContainer({DEFAULT, STRETCH, 1.0f, 1.0f});
    mSourcePopup = new v::GUIPopup();
    mSourcePopup->SetSizing({STRETCH, STRETCH, 1.0f, 1.0f});
    mSourcePopup->AddItem(ZTLocalize(ZTText::DEFAULT_INPUT), "");
    mSourcePopup->AddItem(ZTLocalize(ZTText::FILE_PLAYER), "");
    // Selected before the handler is attached, so this first choice cannot reach OnValueChanged.
    mSourcePopup->SetSelectedIndex(0);
    mSourcePopup->mChangeEvent.AddHandler(PlayerHandler(this, &ZTAudioPlayerView::OnValueChanged));
    container->AddView(mSourcePopup);
    mSourcePopup->Release();
    mOptionsButton = AddButton(container, kOptionsSymbol, true, 24.0f);
    mOptionsButton->mActionEvent.AddHandler(PlayerButtonHandler(this, &ZTAudioPlayerView::OnButton));
    AddContainerRow(this, ZTText::SOURCE, container);

    mStatusLabel = new v::GUILabel();
    mStatusLabel->SetTextAlignment({v::GUIAlign::START, v::GUIAlign::CENTER});
    mStatusLabel->mForegroundColor = v::kStatusColor;
    v::AddRow(this, "", mStatusLabel);
    // AddRow wraps the label in a row view; that row is hidden, so an empty status takes up no
    // line.
    mStatusRow = mStatusLabel->GetParent();
    mStatusRow->SetVisible(false);

    container = MakeRowContainer({DEFAULT, STRETCH, 1.0f, 1.0f});
    mPathField = new v::GUITextField();
    mPathField->SetSizing({STRETCH, STRETCH, 1.0f, 1.0f});
    mPathField->SetAlignment(v::GUIAlign::END, v::GUIAlign::CENTER);
    mPathField->mChangeEvent.AddHandler(PlayerHandler(this, &ZTAudioPlayerView::OnValueChanged));
    container->AddView(mPathField);
    mPathField->Release();
    mBrowseButton = AddButton(container, "...", false, 24.0f);
    mBrowseButton->mActionEvent.AddHandler(PlayerButtonHandler(this, &ZTAudioPlayerView::OnButton));
    mFileRow = AddContainerRow(this, ZTText::FILE, container);
    mFileRow->SetVisible(false);

    container = MakeRowContainer({STRETCH, STRETCH, 1.0f, 1.0f});
    mPlayButton = AddButton(container, kPlaySymbol, true, 0.0f);
    mLoopButton = AddButton(container, kLoopSymbol, true, 0.0f);
    mLoopButton->mLabel->SetClipping(false);
    mVolumeButton = AddButton(container, kVolumeMediumSymbol, true, 0.0f);
    for (v::GUIButton* button : {mPlayButton, mLoopButton, mVolumeButton}) {
        // The label inside each button keeps its own size and is centred, while the button itself
        // stretches with the row.
        button->GetLayout()->SetDefaultSizing({DEFAULT, DEFAULT, 1.0f, 1.0f});
        button->GetLayout()->SetDefaultAlignment({v::GUIAlign::CENTER, v::GUIAlign::CENTER});
        button->mActionEvent.AddHandler(PlayerButtonHandler(this, &ZTAudioPlayerView::OnButton));
    }
    mControlRow = AddContainerRow(this, ZTText::CONTROL, container);
    mControlRow->SetVisible(false);

    container = MakeRowContainer({DEFAULT, STRETCH, 1.0f, 1.0f});
    mElapsedLabel = AddTimeLabel(container, 51.5f);
    mPositionSlider = new v::GUISlider();
    mPositionSlider->SetSizing({STRETCH, DEFAULT, 1.0f, 1.0f});
    mPositionSlider->mChangeEvent.AddHandler(PlayerHandler(this, &ZTAudioPlayerView::OnValueChanged));
    container->AddView(mPositionSlider);
    mPositionSlider->Release();
    mTotalLabel = AddTimeLabel(container, 52.0f);
    mPositionRow = AddContainerRow(this, ZTText::POSITION, container);
    mPositionRow->SetVisible(false);

    // Kept by this view but not added to its rows; OnButton hands it to the GUI when the volume
    // button is clicked.
    mVolumePopup.reset(new v::GUIView());
    mVolumePopup->mBackgroundColor = {0.3f, 0.3f, 0.3f, 1.0f};
    mVolumePopup->SetSize(107.0f, 27.0f);
    auto* stack = new v::GUILayoutStack();
    stack->SetDefaultSizing({STRETCH, STRETCH, 1.0f, 1.0f});
    stack->SetPadding({2.0f, 2.0f, 2.0f, 2.0f});
    mVolumePopup->SetLayout(stack);
    mVolumeSlider = new v::GUISlider();
    // The middle of the bar agrees with the medium symbol given to the button above and
    // corresponds to a gain of 1. It is set before the handler is attached, so the transport's
    // gain is not written here.
    mVolumeSlider->SetValue(0.5f);
    mVolumeSlider->mChangeEvent.AddHandler(PlayerHandler(this, &ZTAudioPlayerView::OnValueChanged));
    mVolumePopup->AddView(mVolumeSlider);
    mVolumeSlider->Release();

    v::Audio* audio = GetAudio();
    // The loop button is not marked as selected above, so looping is switched off to agree with
    // it.
    if (audio)
        audio->SetLooping(false);
    UpdateStatus(audio);
}

ZTAudioPlayerView::~ZTAudioPlayerView()
{
    Unbind();
    // The slider sits in the popup, outside this view's own tree, and the GUI may have been given
    // that popup. Its handler points at this view, so it is removed while the members still exist.
    mVolumeSlider->mChangeEvent.RemoveHandler(PlayerHandler(this, &ZTAudioPlayerView::OnValueChanged));
}

// Builds handlers equal to those SetDocument added, so both lists must name the same events and
// methods. It has to run while mDocument still refers to the old document.
void ZTAudioPlayerView::Unbind()
{
    ZTDocument* document = mDocument.Get();
    if (!document)
        return;
    document->mAudioSourceTypeEvent.RemoveHandler(PlayerHandler(this, &ZTAudioPlayerView::OnAudioSourceTypeChanged));
    document->mAudioFilePathEvent.RemoveHandler(PlayerHandler(this, &ZTAudioPlayerView::OnAudioFilePathChanged));
}

void ZTAudioPlayerView::SetDocument(ZTDocument* document)
{
    // Setting the same document again would otherwise stop its playback and reset the times.
    if (document == mDocument.Get())
        return;
    Unbind();
    // The order matters: the old document's handlers are gone before the reference changes, and
    // the new ones are in place before the panel is filled.
    mDocument.Set(document);
    if (document) {
        document->mAudioSourceTypeEvent.AddHandler(PlayerHandler(this, &ZTAudioPlayerView::OnAudioSourceTypeChanged));
        document->mAudioFilePathEvent.AddHandler(PlayerHandler(this, &ZTAudioPlayerView::OnAudioFilePathChanged));
    }
    Refresh();
}

// Brings the panel back to a stopped state for the current document, after a change of document,
// source or path. Without a document it stops playback and updates the status, and the rows keep
// what they showed.
void ZTAudioPlayerView::Refresh()
{
    v::Audio* audio = GetAudio();
    if (audio)
        audio->StopFile();
    // A failure belongs to the previous file, so it is cleared before UpdateStatus reads it.
    mFileFailed = false;
    UpdateStatus(audio);
    ZTDocument* document = mDocument.Get();
    if (!document)
        return;
    // Type 0 is the default input; any higher type is shown as the file player, the popup's second
    // item.
    const bool file = document->GetAudioSourceType() > 0;
    mSourcePopup->SetSelectedIndex(file ? 1 : 0);
    for (v::GUIView* row : {mFileRow, mControlRow, mPositionRow})
        row->SetVisible(file);
    mPathField->SetText(document->GetAudioFilePath());
    mElapsedLabel->SetText(kZeroTime);
    mPositionSlider->SetValue(0.0f);
    mTotalLabel->SetText(kZeroTime);
}

// Reports the first problem that applies: no audio, then no device, then a file that could not be
// played. Null is accepted.
void ZTAudioPlayerView::UpdateStatus(v::Audio* audio)
{
    const bool device = audio && audio->HasDevice();
    const std::string& text = !audio    ? ZTLocalize(ZTText::AUDIO_OFF)
                              : !device ? ZTLocalize(ZTText::NO_AUDIO_DEVICE)
                              : mFileFailed ? ZTLocalize(ZTText::CANNOT_PLAY_FILE)
                                            : kNoStatus;
    // Runs at every draw: a label set to its own text would be measured again.
    if (mStatusLabel->GetText() != text)
        mStatusLabel->SetText(text);
    mStatusRow->SetVisible(!text.empty());
    const ZTDocument* document = mDocument.Get();
    // Playing also needs a document with a path, whereas loop, volume and position need just a
    // device.
    SetEnabledIfChanged(mPlayButton, device && document && !document->GetAudioFilePath().empty());
    for (v::GUIView* control : {static_cast<v::GUIView*>(mLoopButton), static_cast<v::GUIView*>(mVolumeButton),
                                static_cast<v::GUIView*>(mPositionSlider)})
        SetEnabledIfChanged(control, device);
}

// Polling also catches a file that ends by itself: the transport is no longer playing at the next
// draw, and the play symbol returns.
void ZTAudioPlayerView::DrawContent(v::Graphics2D&)
{
    v::Audio* audio = GetAudio();
    UpdateStatus(audio);
    if (!audio)
        return;
    juce::AudioTransportSource& transport = audio->mTransport;
    // The bar and both times stay at their last values when playback stops; Refresh is what resets
    // them.
    if (!transport.isPlaying()) {
        mPlayButton->mLabel->SetText(kPlaySymbol);
        return;
    }
    const double length = transport.getLengthInSeconds();
    const double position = transport.getCurrentPosition();
    // While the user holds the bar, its value must not be overwritten by the transport, so the
    // time is computed from the bar: 0.25 of a 200 second file shows "00:50".
    if (mPositionSlider->mPressed) {
        mElapsedLabel->SetText(FormatPlaybackTime(mPositionSlider->mValue * length));
    } else {
        // A file without length keeps the bar where it is.
        if (length > 0.0)
            mPositionSlider->SetValue(static_cast<float>(position / length));
        mElapsedLabel->SetText(FormatPlaybackTime(position));
    }
    mTotalLabel->SetText(FormatPlaybackTime(length));
    mPlayButton->mLabel->SetText(kStopSymbol);
}

// Shared by the popup, both sliders and the path field, which are told apart by the sender's
// address.
bool ZTAudioPlayerView::OnValueChanged(void* sender, v::VoidEventArg&)
{
    if (sender == mSourcePopup) {
        // The popup's index is the source type. A negative index is raised to 0, since the cast
        // would turn -1 into 4294967295, which Refresh would take for a file. The rows change in
        // Refresh, through the document's event.
        if (ZTDocument* document = mDocument.Get())
            document->SetAudioSourceType(static_cast<uint32_t>(std::max(mSourcePopup->GetSelectedIndex(), 0)));
    } else if (sender == mVolumeSlider) {
        // The bar from 0 to 1 maps to a gain from 0 to 2: 0.5 shows the medium symbol at gain 1,
        // 0.7 the high one at 1.4, and 0 the muted one at silence. Without audio neither the
        // symbol nor the gain changes.
        if (v::Audio* audio = GetAudio()) {
            const float volume = mVolumeSlider->mValue;
            const char* symbol = volume > 0.66f   ? kVolumeHighSymbol
                                 : volume > 0.33f ? kVolumeMediumSymbol
                                 : volume > 0.0f  ? kVolumeLowSymbol
                                                  : kVolumeMutedSymbol;
            mVolumeButton->mLabel->SetText(symbol);
            audio->mTransport.setGain(2.0f * volume);
        }
    } else if (sender == mPositionSlider) {
        // While the bar is dragged only the elapsed time follows it; the release seeks.
        if (!mPositionSlider->mPressed)
            if (v::Audio* audio = GetAudio())
                audio->mTransport.setPosition(audio->mTransport.getLengthInSeconds() * mPositionSlider->mValue);
    } else if (sender == mPathField) {
        // The path is not stored in the document here; it goes out as a request to open an audio
        // file, and mAudioFilePathEvent brings an accepted change back to the panel.
        if (v::NotificationCenter* center = ZTEditorServices::Get().GetNotificationCenter())
            center->PostNotification(
                new ZTFileNotification(v::FileNotification::kOpen, mPathField->GetText(), ZTFileType::AUDIO));
    }
    return true;
}

bool ZTAudioPlayerView::OnButton(void* sender, bool& pressed)
{
    // The event comes with the button's pressed state; acting when it is false makes the buttons
    // work on release.
    if (pressed)
        return true;
    if (sender == mOptionsButton) {
        if (v::NotificationCenter* center = ZTEditorServices::Get().GetNotificationCenter())
            center->PostNotification(new v::PreferencesNotification("audio"));
    } else if (sender == mBrowseButton) {
        // Posted to the main loop, so that the request is not handled inside this click.
        ZTEditorServices::Get().PostToMainLoop(
            new ZTFileNotification(v::FileNotification::kOpen, "", ZTFileType::AUDIO));
    } else if (sender == mPlayButton) {
        v::Audio* audio = GetAudio();
        if (!audio)
            return true;
        // One button both starts and stops, decided by the transport's state at this moment and
        // not by the symbol shown.
        if (audio->mTransport.isPlaying()) {
            audio->mTransport.stop();
        } else {
            const ZTDocument* document = mDocument.Get();
            // Without a path nothing is tried and mFileFailed keeps its value. Otherwise the
            // result replaces it, so a successful retry clears an earlier failure.
            if (document && !document->GetAudioFilePath().empty())
                mFileFailed = !audio->PlayFile(document->GetAudioFilePath());
        }
        // Shows a failure at once instead of at the next draw.
        UpdateStatus(audio);
    } else if (sender == mLoopButton) {
        v::Audio* audio = GetAudio();
        if (!audio)
            return true;
        audio->SetLooping(!audio->IsLooping());
        // The state is read back from the audio object, so the button shows what is really in
        // force.
        mLoopButton->SetSelected(audio->IsLooping());
    } else if (sender == mVolumeButton) {
        v::GUI* gui = ZTEditorServices::Get().GetGUI();
        if (!gui)
            return true;
        // The popup is anchored to the button's rectangle in window coordinates: the origin is
        // converted, while width and height are taken over as they are.
        const v::Rectangle<float>& frame = mVolumeButton->GetFrame();
        const glm::vec2 origin = mVolumeButton->ConvertToWindow({frame.x, frame.y});
        gui->ShowPopup(mVolumePopup.get(), this, {origin.x, origin.y, frame.width, frame.height}, 1, false);
    }
    return true;
}

// Reached for a choice in this panel's popup as well as for a change made elsewhere, so the
// document stays the one source of what the rows show.
bool ZTAudioPlayerView::OnAudioSourceTypeChanged(void*, v::VoidEventArg&)
{
    Refresh();
    return false;
}

// A new path also stops the file that is playing; the user starts the new one with the play
// button.
bool ZTAudioPlayerView::OnAudioFilePathChanged(void*, v::VoidEventArg&)
{
    Refresh();
    return false;
}
