// The video parameter's view on a clip the test makes: transport, speed and position.
#include "tests/src/ui/UITestSupport.h"

#include "parameters/ZTParameterAVPlayer.h"
#include "tests/support/TempFolder.h"
#include "tests/v/video/VideoTestSupport.h"
#include "ui/parameters/ZTParameterViewTexture.h"

#include "v/gui/editor/v_GUITextField.h"
#include "v/gui/widgets/v_GUIButton.h"
#include "v/gui/widgets/v_GUILabel.h"
#include "v/gui/widgets/v_GUISlider.h"

#include <Poco/NumberFormatter.h>

namespace uitest {
namespace {

// A test starts with its own parameter and view, the suite's clip already chosen and a first
// texture on the player, so its body can check state at once. The tests act through the view's
// widgets and read the outcome from both the widgets and the player behind the parameter.
class VideoViewTest : public UITest {
protected:
    static void SetUpTestSuite()
    {
        UITest::SetUpTestSuite();
        sFolder = zt::test::MakeTempDir("video-view");
        // Only stored here. SetUp asserts it, so a clip that could not be made fails a test before
        // any view is built.
        sMade = videotest::MakeClip(sFolder + "/clip.ogv", 64, 48, 20, 10);
    }

    void SetUp() override
    {
        UITest::SetUp();
        ASSERT_TRUE(sMade);
        mParameter = std::make_unique<ZTParameterAVPlayer>("V", "uV");
        mView = v::RefOwner<ZTParameterViewAVPlayer>(new ZTParameterViewAVPlayer(mParameter.get()));
        Type(mView->GetFileField(), sFolder + "/clip.ogv");
        mPlayer = mParameter->GetPlayer()->GetImpl();
        // The texture arrives through the player's updates, not with the typed path. A failed wait
        // ends SetUp, and the test body is skipped.
        ASSERT_TRUE(videotest::UpdateUntil(mPlayer, [&] { return mPlayer->GetTexture() != nullptr; }));
    }

    void TearDown() override
    {
        // The view was built on a raw pointer to the parameter, so it is let go first; the other
        // order would leave it pointing at a destroyed object.
        mView = v::RefOwner<ZTParameterViewAVPlayer>();
        mParameter.reset();
        UITest::TearDown();
    }

    static void Click(v::GUIButton* button)
    {
        // Notifies the event directly, with true and then false, so neither mouse position nor
        // layout plays a part.
        button->mActionEvent.Notify(button, true);
        button->mActionEvent.Notify(button, false);
    }

    // A slider moved to the value, held or let go.
    static void Slide(v::GUISlider* slider, float value, bool held)
    {
        // Value and held state are set before the event, because the event's argument carries
        // neither and a handler has to read them from the slider.
        slider->mValue = value;
        slider->mPressed = held;
        slider->mChangeEvent.Notify(slider, v::VoidEventArg());
    }

    static inline std::string sFolder;
    static inline bool sMade = false;
    std::unique_ptr<ZTParameterAVPlayer> mParameter;
    v::RefOwner<ZTParameterViewAVPlayer> mView;
    // Borrowed from the parameter's player, so not to be used once TearDown has reset mParameter.
    v::AVPlayerImpl* mPlayer = nullptr;
};

TEST_F(VideoViewTest, TransportPlaysReversesPausesAndRewinds)
{
    EXPECT_EQ(mView->GetSpeedField()->GetText(), "1.00");
    // The slider runs from 0 to 1 for speeds from 0 to 2, so a speed of 1.00 sits at 0.5.
    EXPECT_FLOAT_EQ(mView->GetSpeedSlider()->mValue, 0.5f);
    EXPECT_EQ(mView->GetFileField()->GetText(), sFolder + "/clip.ogv");
    EXPECT_TRUE(mView->GetPauseButton()->IsSelected());

    Click(mView->GetPlayButton());
    EXPECT_EQ(mPlayer->GetRate(), 1.0f);
    EXPECT_TRUE(mView->GetPlayButton()->IsSelected());
    EXPECT_FALSE(mView->GetPauseButton()->IsSelected());
    Click(mView->GetReverseButton());
    // Whether the reverse rate is taken is left to the pipeline. The test goes by the rate the
    // player reports and checks that the selected button agrees with it.
    if (mPlayer->GetRate() < 0.0f) {
        EXPECT_TRUE(mView->GetReverseButton()->IsSelected());
    } else {
        // A refused rate keeps the old button.
        EXPECT_TRUE(mView->GetPlayButton()->IsSelected());
    }
    // The position has to leave 0 before the pause, or the wait for the rewind below would be met
    // without any rewind.
    ASSERT_TRUE(videotest::UpdateUntil(mPlayer, [&] { return mPlayer->GetPosition() > 0.0f; }));
    Click(mView->GetPauseButton());
    EXPECT_EQ(mPlayer->GetRate(), 0.0f);
    EXPECT_TRUE(mView->GetPauseButton()->IsSelected());
    // Pause clicked while already paused is what rewinds. The first click only stopped the video.
    Click(mView->GetPauseButton());
    ASSERT_TRUE(videotest::UpdateUntil(mPlayer, [&] { return mPlayer->GetPosition() == 0.0f; }));
    EXPECT_EQ(mPlayer->GetRate(), 0.0f) << "a rewind stays paused";
}

TEST_F(VideoViewTest, SpeedIsClampedAndAppliesOnReleaseKeepingTheDirection)
{
    const struct {
        const char* typed;
        const char* shown;
    } rows[] = {{"3", "2.00"}, {"-1", "0.00"}, {"word", "0.00"}, {"0.5", "0.50"}};
    // The rows run on one view, so the 0.50 of the last row is the speed the checks below start
    // from: 0.5 / 2 puts the slider at 0.25.
    for (const auto& row : rows) {
        Type(mView->GetSpeedField(), row.typed);
        EXPECT_EQ(mView->GetSpeedField()->GetText(), row.shown) << row.typed;
    }
    EXPECT_FLOAT_EQ(mView->GetSpeedSlider()->mValue, 0.25f);
    EXPECT_EQ(mPlayer->GetRate(), 0.0f) << "a paused video stays paused";

    Click(mView->GetPlayButton());
    // Play starts at the speed set while paused, not at 1.
    EXPECT_EQ(mPlayer->GetRate(), 0.5f);
    // A rate change is taken once the pipeline plays.
    ASSERT_TRUE(videotest::UpdateUntil(mPlayer, [&] { return mPlayer->GetPosition() > 0.0f; }));
    // While held, the slider only moves the text: 0.75 * 2 shows 1.50, and the player stays at
    // 0.5.
    Slide(mView->GetSpeedSlider(), 0.75f, true);
    EXPECT_EQ(mView->GetSpeedField()->GetText(), "1.50");
    EXPECT_EQ(mPlayer->GetRate(), 0.5f) << "nothing while dragging";
    // The value is the same as before and only the held state changes, so it is the release that
    // applies the speed.
    Slide(mView->GetSpeedSlider(), 0.75f, false);
    EXPECT_EQ(mPlayer->GetRate(), 1.5f);

    // A speed of 0 stops the video, and a speed again plays it on, by the field or the slider.
    Type(mView->GetSpeedField(), "0");
    EXPECT_EQ(mPlayer->GetRate(), 0.0f);
    EXPECT_TRUE(mView->GetPauseButton()->IsSelected());
    Type(mView->GetSpeedField(), "1");
    EXPECT_EQ(mPlayer->GetRate(), 1.0f);
    EXPECT_TRUE(mView->GetPlayButton()->IsSelected());
    Slide(mView->GetSpeedSlider(), 0.0f, false);
    EXPECT_EQ(mPlayer->GetRate(), 0.0f);
    Slide(mView->GetSpeedSlider(), 0.25f, false);
    EXPECT_EQ(mPlayer->GetRate(), 0.5f);
    // Paused with its button, the video stays paused whatever the speed.
    Click(mView->GetPauseButton());
    // The same step from 0 to a speed resumed the video above. The Pause button is selected in
    // both cases, so the view has to tell a stop by speed from a stop by button.
    Type(mView->GetSpeedField(), "0");
    Type(mView->GetSpeedField(), "2");
    EXPECT_EQ(mPlayer->GetRate(), 0.0f);
}

TEST_F(VideoViewTest, PositionSliderSeeksAndSnapsToTheReportedPositionOnRelease)
{
    Slide(mView->GetPositionSlider(), 0.5f, true);
    EXPECT_FLOAT_EQ(mView->GetPositionSlider()->mValue, 0.5f);
    Slide(mView->GetPositionSlider(), 0.7f, false);
    // On release the slider shows what the player reports, not the 0.7 it was let go at. Comparing
    // with GetPosition keeps the check independent of how far the seek has come.
    EXPECT_FLOAT_EQ(mView->GetPositionSlider()->mValue, mPlayer->GetPosition());
    // Text that is no number is replaced by the player's position, with two decimals.
    Type(mView->GetPositionField(), "nonsense");
    EXPECT_EQ(mView->GetPositionField()->GetText(), Poco::NumberFormatter::format(double(mPlayer->GetPosition()), 2));
}

TEST_F(VideoViewTest, AFileThatCannotPlayIsSaidInWordsAndTheTransportIsDisabled)
{
    zt::test::WriteAll(sFolder + "/notes.mp4", "these are notes, not a video\n");
    // Visibility is asked of the label's parent, since the label keeps its text even while no
    // failure is shown; the rows below check that text in every case.
    const auto said = [&] { return mView->GetStatusLabel()->GetParent()->IsVisible(); };
    const auto transport = [&] {
        std::vector<bool> enabled;
        for (const v::GUIView* control : std::initializer_list<const v::GUIView*>{
                 mView->GetReverseButton(), mView->GetPauseButton(), mView->GetPlayButton(), mView->GetSpeedSlider(),
                 mView->GetSpeedField(), mView->GetPositionSlider(), mView->GetPositionField()})
            enabled.push_back(control->IsEnabled());
        return enabled;
    };
    // The 7 must match the number of controls listed in transport, as vectors of different lengths
    // never compare equal.
    const std::vector<bool> on(7, true);
    const std::vector<bool> off(7, false);
    EXPECT_FALSE(said()) << "the clip plays";
    EXPECT_EQ(transport(), on);

    const struct {
        const char* name;
        std::string path;
        bool cannotPlay;
        // In the player's words; GStreamer's own are only logged.
        std::string reason;
    } rows[] = {
        {"text named as a video", sFolder + "/notes.mp4", true,
         "its content is none of the video formats the player offers"},
        {"missing file", sFolder + "/missing.mp4", true, "there is no such file"},
        {"folder", sFolder, true, "it is not a regular file"},
        {"no file chosen", "", false, ""},
        {"the clip again", sFolder + "/clip.ogv", false, ""},
    };
    // The rows share one view and their order counts: after three failures, the empty path must
    // clear the message yet leave the transport off, and the clip must turn it on again.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Type(mView->GetFileField(), row.path);
        // GStreamer finds out on its own threads; the player hears of it in its update.
        ASSERT_TRUE(videotest::UpdateUntil(mPlayer, [&] {
            // What ends the wait depends on the row: the message for a file that cannot play,
            // nothing for an empty path, a texture for the clip.
            return row.cannotPlay ? said() : (row.path.empty() || mPlayer->GetTexture() != nullptr);
        }));
        EXPECT_EQ(said(), row.cannotPlay);
        EXPECT_EQ(mView->GetStatusLabel()->GetText(), "This file cannot be played");
        // And why, below it.
        EXPECT_EQ(mView->GetReasonArea()->GetParent()->IsVisible(), row.cannotPlay);
        EXPECT_EQ(mPlayer->GetFailReason(), row.reason);
        EXPECT_EQ(mView->GetReasonArea()->GetText(), row.reason + "\n");
        EXPECT_EQ(transport(), row.cannotPlay || row.path.empty() ? off : on);
        // The file can always be chosen again.
        EXPECT_TRUE(mView->GetFileField()->IsEnabled());
        EXPECT_TRUE(mView->GetBrowseButton()->IsEnabled());
    }
}

} // namespace
} // namespace uitest
