// Dialogs, the alert and the about box as modal views of the current display's root: which button a
// completed click reports, what Escape and presses outside do, and the layout of the button row.
#include "WidgetTestSupport.h"

#include "v/gui/dialogs/v_GUIDialog.h"
#include "v/gui/dialogs/v_GUIDialogAbout.h"
#include "v/gui/dialogs/v_GUIDialogPreferences.h"
#include "v/gui/editor/v_GUITextArea.h"
#include "v/gui/views/v_GUI.h"
#include "v/gui/widgets/v_GUIButton.h"
#include "v/gui/widgets/v_GUILabel.h"
#include "v/gui/widgets/v_GUIStandardIcon.h"
#include "v/gui/widgets/v_GUITabPanel.h"

namespace widgettest {
namespace {

// Shows dialogs as modal views on the root of the fixture's display and checks which button they
// report and which dialog is modal afterwards. Clicks and keys are sent through the display's
// events, so they take the root's path to the modal view. A dialog shown while another is up waits
// in a queue and becomes modal when the first one closes, which many checks use to prove that one
// input does not also act on the next dialog. Positions have to be taken after a frame has been
// drawn, because that is when the modal view is laid out and placed.
constexpr int32_t kEscape = 256;

class DialogTest : public WidgetTest {
protected:
    void SetUp() override
    {
        WidgetTest::SetUp();
        mDisplay->mFocused = true;
        mGUI = v::GUI::Get(mDisplay.get());
        ASSERT_NE(mGUI, nullptr);
    }
    void Send(int32_t type, float x, float y) { mDisplay->mPointerEvent.Notify(mDisplay.get(), Sample(type, x, y)); }
    void Key(int32_t key, int32_t action = v::Display::KEY_ACTION_DOWN)
    {
        mDisplay->mKeyEvent.Notify(mDisplay.get(), {key, action, 0, 0.0});
    }
    // The centre of a view in window coordinates, after a frame has laid out and placed the modal view.
    glm::vec2 CentreOf(const v::GUIView* view)
    {
        // Without this frame a dialog that was only just shown would still have its old position.
        mGUI->Draw();
        const v::Rectangle<float>& f = view->GetFrame();
        return view->ConvertToWindow({f.x + f.width / 2, f.y + f.height / 2});
    }
    void Click(const v::GUIView* view)
    {
        // The point is taken once, before the press, so press and release land on the same spot
        // even if the press changes the layout.
        const glm::vec2 p = CentreOf(view);
        Send(v::Pointer::DOWN, p.x, p.y);
        Send(v::Pointer::UP, p.x, p.y);
    }

public:
    bool OnButton(void* sender, v::GUIDialogButton::Type& type)
    {
        mSenders.push_back(sender);
        mButtons.push_back(type);
        if (mShowAgain) {
            // Cleared before Show so that the dialog is shown again once and not after every
            // click.
            mShowAgain = false;
            static_cast<v::GUIDialog*>(sender)->Show();
        }
        return false;
    }

protected:
    // The caller owns the dialog and must release it; the root's hold on it ends when it closes.
    v::GUIDialog* NewDialog()
    {
        auto* dialog = new v::GUIDialog();
        dialog->mButtonEvent.AddHandler(
            v::EventHandler<DialogTest, v::GUIDialogButton::Type>(this, &DialogTest::OnButton));
        return dialog;
    }

    v::GUI* mGUI = nullptr;
    std::vector<void*> mSenders;
    std::vector<int32_t> mButtons;
    bool mShowAgain = false;
};

TEST_F(DialogTest, ACompletedClickReportsItsButtonOnceAndCloses)
{
    v::GUIDialog* dialog = NewDialog();
    // One dialog is shown three times in a row, so the rows also prove that it can be reused after
    // closing.
    const std::pair<v::GUIButton*, int32_t> rows[] = {
        {dialog->mOKButton, v::GUIDialogButton::OK},
        {dialog->mCancelButton, v::GUIDialogButton::CANCEL},
        {dialog->mOtherButton, v::GUIDialogButton::OTHER},
    };
    for (const auto& [button, expected] : rows) {
        mButtons.clear();
        dialog->Show();
        ASSERT_EQ(mGUI->GetModalView(), dialog);
        Click(button);
        EXPECT_EQ(mButtons, (std::vector<int32_t>{expected})) << button->mName;
        EXPECT_EQ(mGUI->GetModalView(), nullptr) << button->mName;
    }
    EXPECT_EQ(mSenders.front(), dialog);

    // Pressed on OK, released outside it: no click.
    mButtons.clear();
    dialog->Show();
    const glm::vec2 ok = CentreOf(dialog->mOKButton);
    Send(v::Pointer::DOWN, ok.x, ok.y);
    // 5, 5 is away from the OK button, so the release does not complete the click and the dialog
    // has to stay.
    Send(v::Pointer::DRAG, 5, 5);
    Send(v::Pointer::UP, 5, 5);
    EXPECT_TRUE(mButtons.empty());
    EXPECT_EQ(mGUI->GetModalView(), dialog);

    // A disabled event reports nothing, and the click still closes the dialog.
    dialog->mButtonEvent.SetEnabled(false);
    Click(dialog->mOKButton);
    EXPECT_TRUE(mButtons.empty());
    EXPECT_EQ(mGUI->GetModalView(), nullptr);
    dialog->Release();
}

TEST_F(DialogTest, EscapeReportsCancelOnceAndClosesOnlyThatDialog)
{
    v::GUIDialog* first = NewDialog();
    v::GUIDialog* second = NewDialog();
    // Escape has to report CANCEL even when there is no visible Cancel button to press.
    first->mCancelButton->SetVisible(false);
    first->Show();
    second->Show();
    Key(kEscape);
    EXPECT_EQ(mButtons, (std::vector<int32_t>{v::GUIDialogButton::CANCEL}));
    EXPECT_EQ(mGUI->GetModalView(), second);
    // The key's release arrives when the second dialog is already modal and must not close that
    // one too.
    Key(kEscape, v::Display::KEY_ACTION_UP);
    EXPECT_EQ(mGUI->GetModalView(), second);

    // Close acts only on the shown dialog.
    first->Close();
    EXPECT_EQ(mGUI->GetModalView(), second);
    second->Close();
    EXPECT_EQ(mGUI->GetModalView(), nullptr);
    first->Release();
    second->Release();
}

TEST_F(DialogTest, AHandlerThatShowsTheDialogAgainGetsItBackFromTheQueue)
{
    v::GUIDialog* dialog = NewDialog();
    dialog->Show();
    mShowAgain = true;
    Click(dialog->mOKButton);
    // The handler runs while the dialog is still modal, so its Show puts the dialog in the queue.
    // The close that follows takes it out again, which leaves it modal and the queue empty.
    EXPECT_EQ(mButtons, (std::vector<int32_t>{v::GUIDialogButton::OK}));
    EXPECT_EQ(mGUI->GetModalView(), dialog);
    EXPECT_EQ(mGUI->GetModalQueueSize(), 0u);
    mGUI->CloseModal(nullptr);
    dialog->Release();
}

TEST_F(DialogTest, HeaderIconAndContentAreaFollowTheirSetters)
{
    v::GUIDialog* dialog = NewDialog();
    dialog->SetIcon(v::GUIStandardIcon::WARNING);
    EXPECT_TRUE(dialog->mIcon->IsVisible());
    EXPECT_EQ(dialog->mHeaderView->IndexOfView(dialog->mIcon), 0u) << "the icon comes before the title";
    dialog->SetIcon(0);
    EXPECT_FALSE(dialog->mIcon->IsVisible());

    auto* a = new v::GUIView();
    auto* b = new v::GUIView();
    dialog->SetContentView(a);
    dialog->SetContentView(b);
    // Setting a second content view replaces the first one instead of adding to it.
    EXPECT_EQ(dialog->mContentView->GetChildren(), (std::vector<v::GUIView*>{b}));
    a->Release();
    b->Release();
    dialog->Release();
}

TEST_F(DialogTest, TheAlertIsAWarningWithItsButtonsAtTheRightEnd)
{
    auto* alert = new v::GUIDialogAlert();
    EXPECT_EQ(alert->mTitleLabel->GetText(), "Warning");
    EXPECT_EQ(alert->mAlertIcon->mType, v::GUIStandardIcon::WARNING);
    EXPECT_FALSE(alert->mTextArea->mEditable);

    // Hidden before the layout runs, so the row is arranged as if Other were not there.
    alert->mOtherButton->SetVisible(false);
    alert->Show();
    mGUI->Draw();
    const v::GUIView* row = alert->mButtonsView;
    const v::Rectangle<float>& ok = alert->mOKButton->GetFrame();
    const v::Rectangle<float>& cancel = alert->mCancelButton->GetFrame();
    // The row keeps 20 units free at its right end and 10 between buttons, with OK outermost.
    EXPECT_FLOAT_EQ(ok.x + ok.width, row->GetWidth() - 20.0f);
    EXPECT_FLOAT_EQ(cancel.x + cancel.width, ok.x - 10.0f) << "Cancel sits next to OK once Other is hidden";
    EXPECT_FLOAT_EQ(alert->GetWidth(), 400.0f);
    mGUI->CloseModal(nullptr);
    alert->Release();
}

TEST_F(DialogTest, TheAboutBoxTreeIsReachedByName)
{
    auto* about = new v::GUIDialogAbout();
    // Each level is checked before it is searched for the next name, and the last one after the
    // loop, so a missing view fails the test instead of being called through null.
    v::GUIView* left = about->FindChild("root");
    for (const char* name : {"header", "headerContent", "headerContentLeft"}) {
        ASSERT_NE(left, nullptr) << name;
        left = left->FindChild(name);
    }
    ASSERT_NE(left, nullptr);
    EXPECT_NE(about->FindChild("root")->FindChild("content"), nullptr);
    EXPECT_EQ(about->GetFrame(), (v::Rectangle<float>{0, 0, 644, 387}));
    about->Release();
}

TEST_F(DialogTest, TheAboutBoxClosesOnTheFirstPressAndOnlyItself)
{
    auto* about = new v::GUIDialogAbout();
    // A label does not take the pointer, so a press on it falls through to the box itself.
    auto* text = new v::GUILabel("Version");
    about->FindChild("root")->FindChild("content")->AddView(text);
    text->Release();
    auto* control = new v::GUIButton();
    control->SetFrame({0, 0, 50, 20});
    about->FindChild("root")->FindChild("header")->FindChild("headerContent")->FindChild("headerContentRight")->AddView(
        control);
    control->Release();
    v::GUIDialog* next = NewDialog();

    // The window is smaller than the box, so the root fits the box into it; a press on the plain text
    // closes the box, and the release that follows leaves the queued dialog alone.
    about->Show();
    next->Show();
    const glm::vec2 p = CentreOf(text);
    Send(v::Pointer::DOWN, p.x, p.y);
    EXPECT_EQ(mGUI->GetModalView(), next);
    // The press closed the box, so this release arrives with the next dialog modal and must
    // neither click nor close it.
    Send(v::Pointer::UP, p.x, p.y);
    EXPECT_EQ(mGUI->GetModalView(), next);
    about->Close();
    EXPECT_EQ(mGUI->GetModalView(), next) << "Close leaves another dialog shown";
    mGUI->CloseModal(nullptr);

    // A child that takes pointers gets the press instead.
    about->Show();
    Click(control);
    EXPECT_EQ(mGUI->GetModalView(), about);
    // Escape closes it, and so does a press outside, without any button event.
    Key(kEscape);
    EXPECT_EQ(mGUI->GetModalView(), nullptr);
    // Made smaller than the window so that there is an outside to press: at 1, 1 the pointer
    // misses the box.
    about->SetSize(100, 50);
    about->Show();
    mGUI->Draw();
    Send(v::Pointer::DOWN, 1, 1);
    EXPECT_EQ(mGUI->GetModalView(), nullptr);
    // The handler hangs on the other dialog, so an empty list proves that no press or key meant
    // for the box reached its buttons.
    EXPECT_TRUE(mButtons.empty());
    next->Release();
    about->Release();
}

TEST_F(DialogTest, PreferencePagesAreFoundByIndexAndSelectedByTheirOwnName)
{
    auto* dialog = new v::GUIDialogPreferences();
    EXPECT_EQ(dialog->GetPage(0), nullptr);
    dialog->SelectPage("general");
    EXPECT_EQ(dialog->mTabPanel->GetSelectedIndex(), -1);

    // The caller gets the reference that came with new; the three pages are released at the end of
    // the test.
    const auto page = [](const char* name) {
        auto* view = new v::GUIView();
        view->mName = name;
        return view;
    };
    v::GUIView* general = page("general");
    v::GUIView* audio = page("audio");
    v::GUIView* twin = page("general");
    dialog->AddPage("General", general);
    dialog->AddPage("Audio", audio);
    dialog->AddPage("Twin", twin);
    // Adding pages selects none of them; the index stays at -1 until a name matches.
    EXPECT_EQ(dialog->mTabPanel->GetSelectedIndex(), -1);
    EXPECT_EQ(dialog->GetPage(1), audio);
    // The tab holds a scroll view around the page, while GetPage looks through it and returns the
    // page that was added.
    EXPECT_EQ(dialog->mTabPanel->GetTabContent(1)->mName, "scrollView");
    // Valid indexes are 0 to 2 here, so these are the nearest ones outside at either end.
    for (int32_t index : {-1, 3})
        EXPECT_EQ(dialog->GetPage(index), nullptr) << index;

    // The rows build on each other: after "audio" selects 1, a name without a match must leave the
    // selection at 1. The last row moves it to 0 and not to 2, where the twin sits.
    const std::pair<const char*, int32_t> rows[] = {
        {"audio", 1},
        {"Audio", 1},       // names match exactly, titles not at all
        {"scrollView", 1},
        {"", 1},
        {"general", 0},     // the first of two pages with one name
    };
    for (const auto& [name, selected] : rows) {
        dialog->SelectPage(name);
        EXPECT_EQ(dialog->mTabPanel->GetSelectedIndex(), selected) << name;
    }

    // Only "Done" shows, at the right end of the row, and it closes the dialog as OK.
    EXPECT_FALSE(dialog->mCancelButton->IsVisible());
    EXPECT_FALSE(dialog->mOtherButton->IsVisible());
    EXPECT_EQ(dialog->mOKButton->mLabel->GetText(), "Done");
    EXPECT_EQ(dialog->GetWidth(), 550.0f);
    EXPECT_EQ(dialog->GetHeight(), 500.0f);
    dialog->mButtonEvent.AddHandler(v::EventHandler<DialogTest, v::GUIDialogButton::Type>(this, &DialogTest::OnButton));
    dialog->Show();
    mGUI->Draw();
    const v::Rectangle<float>& row = dialog->mButtonsView->GetFrame();
    const v::Rectangle<float>& done = dialog->mOKButton->GetFrame();
    // The button's frame is relative to the row, so only the row's width counts and not its
    // position.
    EXPECT_NEAR(done.x + done.width, row.width - 20.0f, 0.5f);
    Click(dialog->mOKButton);
    EXPECT_EQ(mButtons, (std::vector<int32_t>{v::GUIDialogButton::OK}));
    EXPECT_EQ(mGUI->GetModalView(), nullptr);
    for (v::GUIView* view : {general, audio, twin})
        view->Release();
    dialog->Release();
}

} // namespace
} // namespace widgettest
