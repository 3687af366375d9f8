// The update checker's dialog on a display without a window: which views and buttons each state shows,
// and the Download button opening the release page.
#include "ui/dialogs/ZTUpdaterDialog.h"

#include "tests/v/gui/widgets/WidgetTestSupport.h"

#include "v/gui/editor/v_GUITextArea.h"
#include "v/gui/editor/v_GUITextAreaHTML.h"
#include "v/gui/views/v_GUI.h"
#include "v/gui/widgets/v_GUIButton.h"
#include "v/gui/widgets/v_GUILabel.h"

#include <gtest/gtest.h>

namespace updaterdialogtest {

using Kind = v::UpdaterDialogState::Kind;

// Runs a real updater and its dialog on the base fixture's display. The callback that would open a
// page only notes the address in mOpened.
class UpdaterDialogTest : public widgettest::WidgetTest {
protected:
    void SetUp() override
    {
        WidgetTest::SetUp();
        v::Updater::Setup setup;
        setup.appName = "Zentrope";
        setup.siteURL = "https://zentrope.org";
        // The lambda holds the fixture's address, so the updater must not outlive the fixture;
        // TearDown releases it in time.
        setup.openURL = [this](const std::string& url) { mOpened.push_back(url); };
        mUpdater = std::make_unique<v::Updater>(setup);
        // The dialog is built on a reference to the updater, hence made after it and released
        // before it, with the base fixture's part torn down last.
        mDialog = std::make_unique<ZTUpdaterDialog>(*mUpdater);
    }
    void TearDown() override
    {
        mDialog.reset();
        mUpdater.reset();
        WidgetTest::TearDown();
    }
    // Looks by name among the direct children of the content view's first child, not deeper. An
    // unknown name gives null, which Shown does not check, so a renamed view has to be renamed
    // here too.
    v::GUIView* Child(const char* name) const
    {
        v::GUIView* content = mDialog->GetDialog()->mContentView;
        for (v::GUIView* view : content->GetChildren().front()->GetChildren())
            if (view->mName == name)
                return view;
        return nullptr;
    }
    // Visibility of spinner, message, changelog, then OK, Cancel and Download.
    std::vector<bool> Shown() const
    {
        v::GUIDialog* dialog = mDialog->GetDialog();
        return {Child("spinner")->IsVisible(), Child("message")->IsVisible(), Child("changelog")->IsVisible(),
                dialog->mOKButton->IsVisible(), dialog->mCancelButton->IsVisible(), dialog->mOtherButton->IsVisible()};
    }

    std::vector<std::string> mOpened;
    std::unique_ptr<v::Updater> mUpdater;
    std::unique_ptr<ZTUpdaterDialog> mDialog;
};

} // namespace updaterdialogtest

using namespace updaterdialogtest;

TEST_F(UpdaterDialogTest, EachStateShowsItsViewsAndButtons)
{
    v::GUIDialog* dialog = mDialog->GetDialog();
    EXPECT_EQ(dialog->mOKButton->mLabel->GetText(), "Close");
    EXPECT_EQ(dialog->mCancelButton->mLabel->GetText(), "Cancel");
    EXPECT_EQ(dialog->mOtherButton->mLabel->GetText(), "Download");
    EXPECT_EQ(dialog->mOtherButton->GetFrame().width, 100.0f);

    // The two FOUND rows differ only in the changelog text: with "" its view stays hidden, with
    // "<p>notes</p>" it shows, and the buttons are the same in both.
    struct Row {
        v::UpdaterDialogState state;
        std::vector<bool> shown;
    } rows[] = {
        {{Kind::CHECKING, "Checking for Updates...", "", ""}, {true, false, false, false, true, false}},
        {{Kind::ERROR, "Update Error!", "An error occurred", ""}, {false, true, false, true, false, false}},
        {{Kind::UP_TO_DATE, "You're up to date!", "Zentrope 1 is", ""}, {false, true, false, true, false, false}},
        {{Kind::FOUND, "A new version", "Zentrope 2 is", ""}, {false, true, false, true, false, true}},
        {{Kind::FOUND, "A new version", "Zentrope 2 is", "<p>notes</p>"}, {false, true, true, true, false, true}},
    };
    // One dialog goes through all the rows, so each also checks that the state before it leaves
    // nothing visible: Cancel, shown while checking, must be gone in the error row.
    for (const Row& row : rows) {
        mDialog->ShowState(row.state);
        EXPECT_EQ(Shown(), row.shown) << row.state.title;
        EXPECT_EQ(dialog->mTitleLabel->GetText(), row.state.title);
        if (row.state.kind != Kind::CHECKING) {
            // The text area gives its text back with a closing line break, so "An error occurred"
            // is read as "An error occurred\n".
            EXPECT_EQ(static_cast<v::GUITextArea*>(Child("message"))->GetText(), row.state.message + "\n");
        }
    }
    // The checking state keeps the message shown before.
    mDialog->ShowState({Kind::CHECKING, "Checking for Updates...", "", ""});
    // This is the message of the table's last row, so it depends on which row comes last.
    EXPECT_EQ(static_cast<v::GUITextArea*>(Child("message"))->GetText(), "Zentrope 2 is\n");
}

TEST_F(UpdaterDialogTest, DownloadOpensTheReleasePageAndCloses)
{
    v::GUI* gui = v::GUI::Get(mDisplay.get());
    ASSERT_NE(gui, nullptr);
    mDialog->Open();
    EXPECT_EQ(gui->GetModalView(), mDialog->GetDialog());
    v::GUIDialogButton::Type close = v::GUIDialogButton::OK;
    // Notifies the button event directly instead of clicking. OK is the button labelled "Close".
    mDialog->GetDialog()->mButtonEvent.Notify(mDialog->GetDialog(), close);
    // Closing must open no page; the empty list also proves that the single address expected below
    // came from Download.
    EXPECT_TRUE(mOpened.empty());
    v::GUIDialogButton::Type download = v::GUIDialogButton::OTHER;
    mDialog->GetDialog()->mButtonEvent.Notify(mDialog->GetDialog(), download);
    // The expected address starts with the siteURL given in SetUp, so the two have to change
    // together.
    EXPECT_EQ(mOpened, std::vector<std::string>{"https://zentrope.org/zentrope/releases/"});
}
