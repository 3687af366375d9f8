// The audio source panel on the real audio object with files the test writes: what it shows for a
// document, what its controls do to the document and the transport, and the times it prints.
#include "tests/src/ui/UITestSupport.h"

#include "app/ZTApplicationServices.h"
#include "app/ZTNotification.h"
#include "app/ZTUtil.h"
#include "document/ZTDocument.h"
#include "ui/editor/ZTEditorServices.h"
#include "ui/panel/ZTAudioPlayerView.h"

#include "tests/support/TempFolder.h"
#include "tests/v/audio/AudioTestSupport.h"

#include "v/audio/devices/v_Audio.h"
#include "v/core/notifications/v_NotificationCenter.h"
#include "v/gui/widgets/v_GUIButton.h"
#include "v/gui/widgets/v_GUILabel.h"
#include "v/gui/widgets/v_GUIMenu.h"
#include "v/gui/widgets/v_GUIPopup.h"
#include "v/gui/widgets/v_GUISlider.h"

#include <juce_events/juce_events.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

// The environment is added while tests are already running, after gtest has set its environments
// up, so only TearDown is overridden. gtest calls it once when all the tests are done, which lets
// the audio object live on from test to test.
class PlayerAudioEnvironment : public testing::Environment {
public:
    void TearDown() override
    {
        // The audio object goes first because it holds JUCE objects such as the transport. The
        // message manager goes last, since the objects deleted before it may still use it while
        // they are destroyed.
        v::Audio::deleteInstance();
        juce::DeletedAtShutdown::deleteAll();
        juce::MessageManager::deleteInstance();
    }
};

// One object stands in for both service interfaces of the program. The notification centre is a
// real one, but what is posted to the main loop is only collected, so a test can look at a request
// without anything acting on it.
class PlayerServices : public ZTApplicationServices, public ZTEditorServices {
public:
    // Null comes back when audio is switched off and also when the caller passes false for create,
    // even if the audio object already exists.
    v::Audio* GetAudio(bool create) override { return mAudioOn && create ? v::Audio::getInstance() : nullptr; }
    v::GUI* GetGUI() override { return mGUI; }
    v::NotificationCenter* GetNotificationCenter() override { return &mCenter; }
    void PostToMainLoop(v::Notification* notification) override
    {
        // The pointer is stored without taking a reference of its own. The destructor releases
        // each entry once, so a posted notification stays valid for as long as this object lives.
        mMainLoop.push_back(notification);
    }
    ~PlayerServices() override
    {
        for (v::Notification* notification : mMainLoop)
            notification->Release();
    }

    // Turning this off hides the audio object from the panel only. The object itself stays, and
    // the tests still reach it through v::Audio::getInstance().
    bool mAudioOn = true;
    v::GUI* mGUI = nullptr;
    v::NotificationCenter mCenter;
    std::vector<v::Notification*> mMainLoop;
};

// The handlers turn each notification into a string at once, so nothing is kept of the
// notification itself. Path and file type are joined, as in "/music/b.ogg|6", and one comparison
// then covers both.
struct PlayerPosted {
    void OnFile(ZTFileNotification* notification)
    {
        files.push_back(notification->mPath + "|" + std::to_string(notification->mFileType));
    }
    void OnPreferences(v::PreferencesNotification* notification) { pages.push_back(notification->mPage); }
    std::vector<std::string> files;
    std::vector<std::string> pages;
};

// A mono 16-bit WAV of a 440 Hz tone.
void WriteToneWav(const std::string& path, uint32_t frames)
{
    const uint32_t rate = 44100;
    std::string bytes;
    // Writes the lowest byte first, as WAV needs: put(44100, 4) is 0xAC44 and gives the bytes 44
    // AC 00 00.
    const auto put = [&bytes](uint32_t value, int size) {
        for (int i = 0; i < size; ++i)
            bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    };
    bytes += "RIFF";
    // The RIFF size counts what follows this field: 36 bytes of remaining header plus two bytes a
    // frame. Four seconds are 176400 frames, so it is 36 + 352800 = 352836.
    put(36 + frames * 2, 4);
    bytes += "WAVEfmt ";
    // The format chunk has 16 bytes: PCM, one channel, the rate, bytes per second (88200), bytes
    // per frame and bits per sample. The last four must agree with one another.
    put(16, 4);
    put(1, 2);
    put(1, 2);
    put(rate, 4);
    put(rate * 2, 4);
    put(2, 2);
    put(16, 2);
    bytes += "data";
    // With no frames this size is 0 and the file is a bare header of 44 bytes, which the test with
    // the empty file relies on.
    put(frames * 2, 4);
    // The sample goes through int16_t first, because converting a negative double straight to an
    // unsigned type is undefined. A sample of -1 becomes 0xFFFF and is written as FF FF.
    for (uint32_t i = 0; i < frames; ++i)
        put(static_cast<uint16_t>(static_cast<int16_t>(8000.0 * std::sin(i * 2.0 * M_PI * 440.0 / rate))), 2);
    zt::test::WriteAll(path, bytes);
}

// Each test gets its own services, document and view, but they share the one audio object of the
// process. The helpers notify the widgets' events directly, without a mouse, and the tests then
// read the widgets, the document and the transport.
class AudioPlayerViewTest : public uitest::UITest {
protected:
    static void SetUpTestSuite()
    {
        UITest::SetUpTestSuite();
        // The derived device suite inherits this function and runs it again. The static makes the
        // body run once per process, so only one environment is registered; gtest takes ownership
        // of it.
        static const bool made = [] {
            testing::AddGlobalTestEnvironment(new PlayerAudioEnvironment);
            juce::MessageManager::getInstance();
            return true;
        }();
        (void)made;
    }
    void SetUp() override
    {
        UITest::SetUp();
        mServices.mGUI = mGUI;
        // The services are in place before the view is made below, so the view finds them from its
        // constructor on.
        ZTApplicationServices::Set(&mServices);
        ZTEditorServices::Set(&mServices);
        mServices.mCenter.AddObserver(
            v::NotificationHandler<PlayerPosted, ZTFileNotification>(&mPosted, &PlayerPosted::OnFile));
        mServices.mCenter.AddObserver(
            v::NotificationHandler<PlayerPosted, v::PreferencesNotification>(&mPosted, &PlayerPosted::OnPreferences));
        mFolder = zt::test::MakeTempDir("audio-player");
        mDocument = std::make_unique<ZTDocument>();
        mView.reset(new ZTAudioPlayerView());
    }
    void TearDown() override
    {
        // The view goes while its document and the services still exist.
        mView.reset();
        mDocument.reset();
        // The audio object outlives the test, so a playing file or a changed gain would carry over
        // into the next one. The test with audio switched off counts on a gain of 1.
        v::Audio::getInstance()->StopFile();
        v::Audio::getInstance()->mTransport.setGain(1.0f);
        ZTEditorServices::Set(nullptr);
        ZTApplicationServices::Set(nullptr);
        UITest::TearDown();
    }

    static void Click(v::GUIButton* button)
    {
        // A click is a press followed by a release. The event is raised directly, so this helper
        // does not check whether the button is visible or enabled.
        for (bool pressed : {true, false})
            button->mActionEvent.Notify(button, pressed);
    }
    static void Pick(v::GUIPopup* popup, int32_t index)
    {
        // The choose event carries no index, so the highlight has to be set before it is raised.
        popup->GetMenu()->SetHighlightedIndex(index);
        popup->GetMenu()->mChooseEvent.Notify(popup->GetMenu(), v::VoidEventArg());
    }
    static void Slide(v::GUISlider* slider, float value, bool pressed)
    {
        // Both fields are set before the event, since the handler tells a drag from a release by
        // mPressed. The flag keeps its value afterwards, so a drag lasts until a later call passes
        // false.
        slider->mPressed = pressed;
        slider->mValue = value;
        slider->mChangeEvent.Notify(slider, v::VoidEventArg());
    }
    // The order is file row, control row, position row; the expected lists depend on it.
    std::vector<bool> RowsVisible() const
    {
        return {mView->mFileRow->IsVisible(), mView->mControlRow->IsVisible(), mView->mPositionRow->IsVisible()};
    }
    std::string Tone(const std::string& name, uint32_t frames)
    {
        const std::string path = mFolder + "/" + name;
        WriteToneWav(path, frames);
        return path;
    }
    // This asks the singleton and not the services, so it also works while mAudioOn is false. It
    // makes the audio object if there is none.
    juce::AudioTransportSource& Transport() { return v::Audio::getInstance()->mTransport; }

    PlayerServices mServices;
    PlayerPosted mPosted;
    std::string mFolder;
    std::unique_ptr<ZTDocument> mDocument;
    v::RefOwner<ZTAudioPlayerView> mView;
};

// These are the private-use characters U+EA1C and U+EA1E in UTF-8.
const std::string kPlayCaption = "\xee\xa8\x9c";
const std::string kStopCaption = "\xee\xa8\x9e";

TEST_F(AudioPlayerViewTest, TheRowsFollowTheDocumentsSource)
{
    EXPECT_FALSE(v::Audio::getInstance()->IsLooping()) << "a new panel starts with looping off";
    EXPECT_EQ(mView->mSourcePopup->GetSelectedIndex(), 0);
    EXPECT_EQ(RowsVisible(), (std::vector<bool>{false, false, false}));
    Pick(mView->mSourcePopup, 1);
    EXPECT_EQ(RowsVisible(), (std::vector<bool>{false, false, false})) << "no document, no change";

    // The test writes no file at this path. Binding is expected to show the path as text and to
    // leave both times at zero.
    mDocument->SetAudioSourceType(1);
    mDocument->SetAudioFilePath("/music/a.wav");
    mView->SetDocument(mDocument.get());
    EXPECT_EQ(RowsVisible(), (std::vector<bool>{true, true, true}));
    EXPECT_EQ(mView->mSourcePopup->GetSelectedIndex(), 1);
    EXPECT_EQ(mView->mPathField->GetText(), "/music/a.wav");
    EXPECT_EQ(mView->mElapsedLabel->GetText(), "00:00");
    EXPECT_EQ(mView->mTotalLabel->GetText(), "00:00");

    // The pick goes to the document; its event brings the rows.
    Pick(mView->mSourcePopup, 0);
    EXPECT_EQ(mDocument->GetAudioSourceType(), 0u);
    EXPECT_EQ(RowsVisible(), (std::vector<bool>{false, false, false}));

    // A destroyed document leaves a panel that still works.
    mDocument.reset();
    // The view has to drop its pointer by itself when the document dies. The pick and the click
    // after this have no expectation of their own; they must merely get through without a
    // document.
    EXPECT_EQ(mView->GetDocument(), nullptr);
    Pick(mView->mSourcePopup, 1);
    Click(mView->mPlayButton);
}

TEST_F(AudioPlayerViewTest, TheVolumeSetsItsIconAndTwiceItsValueAsGain)
{
    struct Row {
        float volume;
        const char* icon;
        float gain;
    };
    // There is one value for each icon, and the gain is twice the volume, so 0.7 gives 1.4 and 0.5
    // leaves the sound unchanged. The rows do not fix the exact volume at which one icon gives way
    // to the next.
    const Row rows[] = {
        {0.7f, "\xee\xa8\xa6", 1.4f}, // U+EA26
        {0.5f, "\xee\xa8\xa7", 1.0f}, // U+EA27
        {0.2f, "\xee\xa8\xa8", 0.4f}, // U+EA28
        {0.0f, "\xee\xa8\xa9", 0.0f}, // U+EA29
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.volume);
        Slide(mView->mVolumeSlider, row.volume, false);
        EXPECT_EQ(mView->mVolumeButton->mLabel->GetText(), row.icon);
        EXPECT_FLOAT_EQ(Transport().getGain(), row.gain);
    }

    // The button shows the slider below itself over everything.
    Click(mView->mVolumeButton);
    // This has to be an ASSERT, because the next line reads the first element.
    ASSERT_EQ(mGUI->GetPopups().size(), 1u);
    EXPECT_EQ(mGUI->GetPopups()[0].Get(), mView->mVolumePopup.get());
}

TEST_F(AudioPlayerViewTest, PlayStopAndAPositionDragThatSeeksOnRelease)
{
    mDocument->SetAudioSourceType(1);
    mView->SetDocument(mDocument.get());
    Click(mView->mPlayButton);
    EXPECT_FALSE(Transport().isPlaying()) << "no path, nothing to play";

    // Four seconds make the slider easy to check: 0.5 is 2 seconds and 0.75 is 3 seconds.
    mDocument->SetAudioFilePath(Tone("four.wav", 4 * 44100));
    Click(mView->mPlayButton);
    ASSERT_TRUE(Transport().isPlaying());
    // The panel is drawn by hand before the caption and the times are read, as drawing is where it
    // takes up the state of the transport.
    mView->DrawContent(*mGraphics);
    EXPECT_EQ(mView->mPlayButton->mLabel->GetText(), kStopCaption);
    EXPECT_EQ(mView->mTotalLabel->GetText(), "00:04");

    // Dragging previews the time only; there is no device here, so the position moves only by seeking.
    Slide(mView->mPositionSlider, 0.5f, true);
    // The transport still stands at 0 here. A draw that copied its position into the slider during
    // the drag would put the slider back to 0 and the time to 00:00.
    mView->DrawContent(*mGraphics);
    EXPECT_EQ(mView->mElapsedLabel->GetText(), "00:02");
    EXPECT_FLOAT_EQ(mView->mPositionSlider->mValue, 0.5f);
    EXPECT_EQ(Transport().getCurrentPosition(), 0.0);
    // The release seeks to 0.75 * 4 = 3 seconds. The tolerance of 0.01 seconds leaves room for a
    // position rounded to whole samples.
    Slide(mView->mPositionSlider, 0.75f, false);
    EXPECT_NEAR(Transport().getCurrentPosition(), 3.0, 0.01);
    mView->DrawContent(*mGraphics);
    EXPECT_EQ(mView->mElapsedLabel->GetText(), "00:03");

    Click(mView->mPlayButton);
    EXPECT_FALSE(Transport().isPlaying());
    mView->DrawContent(*mGraphics);
    EXPECT_EQ(mView->mPlayButton->mLabel->GetText(), kPlayCaption);

    // A new path elsewhere stops playback and resets the times.
    Click(mView->mPlayButton);
    // Playback must really be running here, or the stop expected after the change of path would
    // prove nothing.
    ASSERT_TRUE(Transport().isPlaying());
    // The new file lasts one second, yet the total is expected to be 00:00 and not 00:01: its
    // length is not shown before it is played.
    mDocument->SetAudioFilePath(Tone("other.wav", 44100));
    EXPECT_FALSE(Transport().isPlaying());
    EXPECT_EQ(mView->mElapsedLabel->GetText(), "00:00");
    EXPECT_EQ(mView->mTotalLabel->GetText(), "00:00");
}

TEST_F(AudioPlayerViewTest, AFileOfLengthZeroLeavesTheBarAlone)
{
    mDocument->SetAudioSourceType(1);
    mDocument->SetAudioFilePath(Tone("empty.wav", 0));
    mView->SetDocument(mDocument.get());
    // A value other than 0 is set first, so that a draw which wrote 0, or the result of dividing
    // by the zero length, would be noticed.
    mView->mPositionSlider->SetValue(0.25f);
    Click(mView->mPlayButton);
    // The test leaves open whether a file without samples starts at all. If it does, the draw must
    // keep the slider where it was.
    if (Transport().isPlaying()) {
        mView->DrawContent(*mGraphics);
        EXPECT_FLOAT_EQ(mView->mPositionSlider->mValue, 0.25f);
        EXPECT_EQ(mView->mTotalLabel->GetText(), "00:00");
    }
    // Half of a length of zero is still zero, so the release must leave the position at the start.
    Slide(mView->mPositionSlider, 0.5f, false);
    EXPECT_EQ(Transport().getCurrentPosition(), 0.0);
}

TEST_F(AudioPlayerViewTest, LoopOptionsAndFileRequests)
{
    Click(mView->mLoopButton);
    EXPECT_TRUE(v::Audio::getInstance()->IsLooping());
    EXPECT_TRUE(mView->mLoopButton->IsSelected());
    Click(mView->mLoopButton);
    EXPECT_FALSE(v::Audio::getInstance()->IsLooping());
    EXPECT_FALSE(mView->mLoopButton->IsSelected());

    Click(mView->mOptionsButton);
    // No document is bound in this test, so the typed path is looked for in a notification and not
    // in a document.
    uitest::Type(mView->mPathField, "/music/b.ogg");
    // The observers are called from here; the expectations on mPosted have to come after it.
    mServices.mCenter.Dispatch();
    EXPECT_EQ(mPosted.pages, std::vector<std::string>{"audio"});
    EXPECT_EQ(mPosted.files, std::vector<std::string>{"/music/b.ogg|6"});

    // The browse request goes to the main loop and not to the centre, so it is found in the
    // collected queue. Its path is empty because no file has been chosen yet.
    Click(mView->mBrowseButton);
    ASSERT_EQ(mServices.mMainLoop.size(), 1u);
    // The queue still owns the notification, so the cast pointer must not be released here.
    auto* request = dynamic_cast<ZTFileNotification*>(mServices.mMainLoop[0]);
    ASSERT_NE(request, nullptr);
    EXPECT_EQ(request->mAction, v::FileNotification::kOpen);
    EXPECT_EQ(request->mPath, "");
    EXPECT_EQ(request->mFileType, ZTFileType::AUDIO);
}

TEST_F(AudioPlayerViewTest, WithAudioOffOnlyTheDocumentControlsWork)
{
    // The view was built in SetUp with audio on. The test therefore also shows that the view does
    // not go on using an audio object it was given earlier.
    mServices.mAudioOn = false;
    mDocument->SetAudioFilePath(Tone("off.wav", 44100));
    mView->SetDocument(mDocument.get());
    Click(mView->mPlayButton);
    Click(mView->mLoopButton);
    Slide(mView->mVolumeSlider, 0.9f, false);
    mView->DrawContent(*mGraphics);
    // The transport is read past the switch. A volume of 0.9 that got through would have made the
    // gain 1.8.
    EXPECT_FALSE(Transport().isPlaying());
    EXPECT_FALSE(mView->mLoopButton->IsSelected());
    EXPECT_FLOAT_EQ(Transport().getGain(), 1.0f);
    Pick(mView->mSourcePopup, 1);
    EXPECT_EQ(mDocument->GetAudioSourceType(), 1u);
    EXPECT_TRUE(mView->mFileRow->IsVisible());
}

// The audio object made anew from a device set-up, as the program makes it from "audio.cfg", with JACK
// as the driver, on a server of the test's own name that nothing else starts.
class AudioPlayerDeviceTest : public AudioPlayerViewTest {
protected:
    void SetUp() override
    {
        // The process id keeps test programs running side by side apart, and the counter does the
        // same for the tests within one program.
        static int count = 0;
        mServer = "zt-player-" + std::to_string(getpid()) + "-" + std::to_string(count++);
        // The variables are set in this process for the JACK client library and also handed to the
        // child programs, so both sides mean the same server. JACK_NO_START_SERVER keeps the
        // library from starting a server by itself.
        mEnv = {{"JACK_DEFAULT_SERVER", mServer}, {"JACK_NO_START_SERVER", "1"}};
        for (const auto& [name, value] : mEnv)
            setenv(name.c_str(), value.c_str(), 1);
        AudioPlayerViewTest::SetUp();
    }
    void TearDown() override
    {
        // The audio object is deleted twice on purpose. The first call closes its device while the
        // server still runs; the base TearDown then makes a new object through getInstance(), now
        // without settings, and the second call removes that one too.
        v::Audio::deleteInstance();
        v::Audio::sSettings.clear();
        AudioPlayerViewTest::TearDown();
        v::Audio::deleteInstance();
        // The server ends only after the last audio object is gone, and the variables are unset
        // last.
        mJack.reset();
        for (const auto& [name, value] : mEnv)
            unsetenv(name.c_str());
    }
    // The settings have to be in place before getInstance() makes the new object, so the old one
    // is deleted first. The same name serves for output and input.
    v::Audio* RemakeAudio(const std::string& output)
    {
        v::Audio::deleteInstance();
        v::Audio::sSettings = {{"deviceSetup", "<DEVICESETUP deviceType=\"JACK\" audioOutputDeviceName=\"" + output +
                                                   "\" audioInputDeviceName=\"" + output + "\"/>"}};
        return v::Audio::getInstance();
    }
    // The panel bound anew, as a switch of documents does, then drawn once.
    void Rebind()
    {
        // Going through null makes the second call a real change of document, although it is the
        // same document as before.
        mView->SetDocument(nullptr);
        mView->SetDocument(mDocument.get());
        mView->DrawContent(*mGraphics);
    }
    std::vector<bool> PlayerControlsEnabled() const
    {
        std::vector<bool> enabled;
        // Play, loop, volume and position are the four controls that need a working audio object;
        // the callers compare them with a list of four equal values.
        for (const v::GUIView* control : std::initializer_list<const v::GUIView*>{
                 mView->mPlayButton, mView->mLoopButton, mView->mVolumeButton, mView->mPositionSlider})
            enabled.push_back(control->IsEnabled());
        return enabled;
    }

    std::string mServer;
    Poco::Process::Env mEnv;
    std::unique_ptr<zt::test::ChildProcess> mJack;
};

TEST_F(AudioPlayerDeviceTest, WithoutADeviceOrWithAudioOffItSaysSoAndWhatCannotPlayIsDisabled)
{
    mDocument->SetAudioSourceType(1);
    mDocument->SetAudioFilePath(Tone("quiet.wav", 44100));
    const struct {
        const char* name;
        bool audioOn;
        const char* said;
    } rows[] = {
        {"no device", true, "No audio device"},
        {"audio switched off", false, "Audio is switched off"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The device is missing in both rows. The second row therefore also shows that the message
        // about audio being switched off wins over the one about the missing device.
        ASSERT_FALSE(RemakeAudio("none")->HasDevice());
        mServices.mAudioOn = row.audioOn;
        Rebind();
        EXPECT_TRUE(mView->mStatusRow->IsVisible());
        EXPECT_EQ(mView->mStatusLabel->GetText(), row.said);
        EXPECT_EQ(PlayerControlsEnabled(), std::vector<bool>(4, false));
        // Where the audio comes from can still be chosen.
        for (const v::GUIView* control : std::initializer_list<const v::GUIView*>{
                 mView->mSourcePopup, mView->mPathField, mView->mBrowseButton, mView->mOptionsButton})
            EXPECT_TRUE(control->IsEnabled());
        EXPECT_EQ(mView->mPlayButton->mLabel->GetText(), kPlayCaption);
    }
}

TEST_F(AudioPlayerDeviceTest, WithADeviceItSaysNothingAndTheFilePlays)
{
    const std::string folder = zt::test::MakeTempDir(mServer);
    // The dummy driver needs no sound hardware. It runs at 48000 Hz in periods of 512 frames,
    // about 10.7 ms each, while the tone files are at 44100 Hz.
    mJack = std::make_unique<zt::test::ChildProcess>(
        "jackd", std::vector<std::string>{"--no-realtime", "--name", mServer, "-d", "dummy", "-r", "48000", "-p", "512"},
        folder + "/jackd.log", mEnv);
    // The audio object must not look for its device before the server answers, so this waits for
    // up to 10 seconds.
    ASSERT_EQ(zt::test::RunProgram("jack_wait", {"--server", mServer, "--wait", "--timeout", "10"},
                                   folder + "/wait.log", mEnv),
              0)
        << "see " << folder;
    ASSERT_TRUE(RemakeAudio("system")->HasDevice());

    mDocument->SetAudioSourceType(1);
    const std::string wav = Tone("three.wav", 3 * 44100);
    mDocument->SetAudioFilePath(wav);
    Rebind();
    EXPECT_FALSE(mView->mStatusRow->IsVisible());
    EXPECT_EQ(PlayerControlsEnabled(), std::vector<bool>(4, true));

    // The device pulls the file: the time moves on. MP3 goes to its own decoder and plays the same way.
    const std::string mp3 = mFolder + "/three.mp3";
    // The MP3 is made from the same tone, so both files have to show the same total.
    ASSERT_EQ(zt::test::RunProgram("sox", {wav, mp3}, folder + "/sox.log"), 0);
    for (const std::string& path : {wav, mp3}) {
        SCOPED_TRACE(path);
        mDocument->SetAudioFilePath(path);
        Click(mView->mPlayButton);
        ASSERT_TRUE(Transport().isPlaying());
        // The label prints whole seconds, so it first changes once a full second has been played.
        // The draw inside the condition is what refreshes it on each try.
        EXPECT_TRUE(zt::test::WaitFor(
            [&] {
                mView->DrawContent(*mGraphics);
                return mView->mElapsedLabel->GetText() != "00:00";
            },
            std::chrono::seconds(20)));
        EXPECT_EQ(mView->mTotalLabel->GetText(), "00:03");
    }

    // A file no format reads is said as such, and the panel can still play another.
    zt::test::WriteAll(mFolder + "/notes.wav", "not samples\n");
    // The name ends in .wav but the content is 12 bytes of text without a RIFF header, so the
    // content must decide and not the extension.
    mDocument->SetAudioFilePath(mFolder + "/notes.wav");
    Click(mView->mPlayButton);
    EXPECT_FALSE(Transport().isPlaying());
    EXPECT_TRUE(mView->mStatusRow->IsVisible());
    EXPECT_EQ(mView->mStatusLabel->GetText(), "This file cannot be played");
    mDocument->SetAudioFilePath(Tone("again.wav", 44100));
    // Choosing another path is enough to clear the message; nothing has been played in between.
    EXPECT_FALSE(mView->mStatusRow->IsVisible());
}

TEST(AudioPlayerTimeTest, MinutesAndSecondsWithoutHours)
{
    // Fractions are cut off and not rounded: 125.9 is 2 * 60 + 5.9 and prints 02:05. Minutes run
    // on past 99, so 6000 / 60 prints 100:00. Negative and non-finite values give 00:00.
    const std::pair<double, const char*> rows[] = {
        {0.0, "00:00"},
        {125.9, "02:05"},
        {6000.0, "100:00"},
        {7200.0, "120:00"}, // two hours
        {-3.0, "00:00"},
        {std::numeric_limits<double>::quiet_NaN(), "00:00"},
        {std::numeric_limits<double>::infinity(), "00:00"},
    };
    for (const auto& [seconds, text] : rows)
        EXPECT_EQ(ZTAudioPlayerView::FormatPlaybackTime(seconds), text) << seconds;
}

} // namespace
