// The about box, the comments dialog and the renderer information dialog of the running application.
#include "tests/src/ui/EditorTestSupport.h"
#include "tests/src/ui/ViewReadback.h"

#include "app/ZTConfigKeys.h"
#include "app/ZTNotification.h"
#include "ui/dialogs/ZTAboutView.h"
#include "ui/dialogs/ZTDialogComments.h"
#include "ui/dialogs/ZTDialogRendererInfo.h"

#include "v/app/platform/v_Platform.h"
#include "v/core/notifications/v_NotificationCenter.h"
#include "v/core/time/v_Clock.h"
#include "v/gui/editor/v_GUITextAreaHTML.h"
#include "v/gui/editor/v_GUITextField.h"
#include "v/gui/views/v_GUI.h"
#include "v/gui/widgets/v_GUIButton.h"
#include "v/gui/widgets/v_GUICheckbox.h"
#include "v/gui/widgets/v_GUITabBar.h"
#include "v/gui/widgets/v_GUITabPanel.h"

#include <cmath>

namespace zt_test {
namespace {

// Opens the application's about box, comments dialog and renderer information dialog, and checks
// what they show, store and copy. A dialog is opened by a direct call or by a notification, which
// takes effect only once the centre dispatches it. The tests then look at the GUI's modal view to
// tell whether it is up, press its buttons through their action events and close it with Escape.
// They also reach state outside the dialogs, such as the clipboard, the settings, the clock source
// and the render device's info.
constexpr int32_t kDialogsEscapeKey = 256;

class DialogsTest : public EditorApp {
protected:
    // Sends the key to the GUI and not to a dialog, so the GUI itself has to find the modal view
    // and close it.
    void Escape()
    {
        v::Display::KeyEventData key{kDialogsEscapeKey, v::Display::KEY_ACTION_DOWN, 0, 0.0};
        mApp->GetGUI()->OnKeyEvent(nullptr, key);
    }
    // A completed click, as the button reports its release.
    void Release(v::GUIButton* button)
    {
        // False stands for the release. It is sent with no press before it, so the buttons used
        // here must act on the release alone.
        bool pressed = false;
        button->mActionEvent.Notify(button, pressed);
    }
    // Null when no dialog is up, which is how the tests tell a closed dialog from an open one,
    // since the dialog objects outlive their closing.
    v::GUIView* Modal() const { return mApp->GetGUI()->GetModalView(); }
};

TEST_F(DialogsTest, AboutBoxOpensOnCreditsOrPrivacyAndKeepsOneInstance)
{
    // Posting only queues the notification; the dialog is not up until the dispatch on the next
    // line.
    mApp->GetNotificationCenter()->PostNotification(new v::AboutNotification());
    mApp->GetNotificationCenter()->Dispatch();
    ZTAboutView* about = mApp->GetAboutView();
    ASSERT_NE(about, nullptr);
    EXPECT_EQ(Modal(), about);
    EXPECT_EQ(about->GetFrame().width, 644.0f);
    EXPECT_EQ(about->GetFrame().height, 387.0f);
    EXPECT_EQ(about->mTabPanel->mTabBar->GetTabCount(), 4u);
    const char* titles[] = {"Credits", "License Agreement", "Privacy Policy", "Acknowledgements"};
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(about->mTabPanel->mTabBar->GetTabTitle(i), titles[i]);
    EXPECT_EQ(about->mTabPanel->GetSelectedIndex(), ZTAboutView::kTabCredits);
    Turns(2);
    Escape();
    EXPECT_EQ(Modal(), nullptr) << "one Escape closes it";

    mApp->ShowAboutPage(ZTAboutView::kTabPrivacy);
    // The same pointer as at the first showing: closing hides the view and keeps it, so it can be
    // shown again.
    EXPECT_EQ(mApp->GetAboutView(), about);
    // The plain 2 ties the constant to the third title checked above, "Privacy Policy".
    EXPECT_EQ(about->mTabPanel->GetSelectedIndex(), 2);
    Escape();
    // The privacy page was the last one shown, so index 0 proves that the command selects the
    // credits and does not keep the last page. The handler is called with null and so must not
    // need its argument.
    mApp->OnAboutNotification(nullptr);
    EXPECT_EQ(about->mTabPanel->GetSelectedIndex(), 0) << "the about command shows the credits again";
    Escape();
}

TEST_F(DialogsTest, AboutPagesCarryTheirStoredTexts)
{
    EXPECT_NE(ZTAboutView::CreditsText().find("Thank you"), std::string::npos);
    // A search backwards from position 0 can match only at the very start, so this checks that the
    // text begins with the heading tag.
    for (const std::string& html : {ZTAboutView::LicenseHTML(), ZTAboutView::PrivacyHTML()})
        EXPECT_EQ(html.rfind("<h1>", 0), 0u);
    const std::string acknowledgements = ZTAboutView::AcknowledgementsHTML();
    for (const char* library : {"POCO", "GLFW", "zlib", "FreeType", "JUCE", "SPIRV-Cross", "glslang"})
        EXPECT_NE(acknowledgements.find(library), std::string::npos) << library;
}

// The pages' headings are drawn as headings: larger than the text, with none of their markup shown.
TEST_F(DialogsTest, PrivacyPolicyHeadingsAreDrawnLargerThanItsText)
{
    mApp->ShowAboutPage(ZTAboutView::kTabPrivacy);
    ZTAboutView* about = mApp->GetAboutView();
    // The cast gives null if the tab holds another kind of view, and the test stops before using
    // it.
    auto* page = dynamic_cast<v::GUITextAreaHTML*>(about->mTabPanel->GetTabContent(ZTAboutView::kTabPrivacy));
    ASSERT_NE(page, nullptr);
    // With wrapping off a long paragraph stays one line, so an index into the lines also gives the
    // row where the text is drawn.
    page->SetWordWrap(false);
    Turns(3);
    // An empty line, the heading, an empty line, then the first paragraph.
    ASSERT_GE(page->mLines.size(), 4u);
    ASSERT_NE(page->mLines[1].text.find("Privacy Policy"), std::string::npos);
    ASSERT_EQ(page->mLines[3].text.rfind("Zentrope is", 0), 0u) << page->mLines[3].text;

    // Read on an opaque ground; the background is the page's own, not what it draws.
    page->mBackgroundColor = {0.0f, 0.0f, 0.0f, 1.0f};
    // The page is drawn and read back in this constructor, so the wrapping and the background must
    // be set before it.
    const ViewReadback drawn(page, mApp->GetMainDisplay()->mRenderContext);
    ASSERT_TRUE(drawn.IsValid());
    const v::Rectangle<float>& text = page->mTextRect;
    // Rows of ink of the record's first letter ("P", "Z": no descender), from the line above its band on.
    const auto firstLetterHeight = [&](size_t record) {
        const float lineHeight = page->mLineHeight;
        // The bottom edge of the record's band. With a line height of 20, text at y 10 and no
        // scrolling, record 1 ends at 10 + 2 * 20 = 50 and record 3 at 90.
        const float bottom = text.y + page->mScrollOffset.y + static_cast<float>(record + 1) * lineHeight;
        int32_t top = -1, last = -1;
        // Two line heights are scanned, rows 10 to 49 for record 1 in that example, because a
        // large heading can reach above its own band. This works only because the lines before
        // records 1 and 3 are empty and add no ink. The columns stop at 0.6 of a line height, 12
        // pixels here, to keep to the first letter.
        for (auto y = static_cast<int32_t>(bottom - 2.0f * lineHeight); y < static_cast<int32_t>(bottom); ++y)
            for (auto x = static_cast<int32_t>(text.x); x < static_cast<int32_t>(text.x + 0.6f * lineHeight); ++x)
                if (drawn.IsWhite(x, y)) {
                    // The first white row is kept as the top, while the last row moves down with
                    // each further one.
                    top = top < 0 ? y : top;
                    last = y;
                }
        // Both ends count, so ink from row 34 to row 47 is 14 rows high. No ink at all gives 0.
        return top < 0 ? 0 : last - top + 1;
    };
    const int32_t heading = firstLetterHeight(1);
    const int32_t body = firstLetterHeight(3);
    // Without this a page that drew nothing would pass, as 0 is at least 0.
    ASSERT_GT(body, 0);
    // One and a half times in whole numbers: a text 11 rows high asks for a heading of at least 33
    // / 2 = 16 rows.
    EXPECT_GE(heading, body * 3 / 2) << "heading " << heading << " rows high, text " << body;
}

TEST_F(DialogsTest, AboutCopyIsTheSystemInformationAndTheDeviceIdWhenThereIsOne)
{
    mApp->ShowAboutPage(0);
    ZTAboutView* about = mApp->GetAboutView();
    Release(about->mCopyButton);
    std::string copied;
    ASSERT_TRUE(v::Platform::GetClipboardText(copied));
    // No device id is stored at this point, so the copy has neither an extra line nor a trailing
    // newline.
    EXPECT_EQ(copied, mApp->GetSystemInfo());

    mApp->GetProperties()["countlyDeviceID"] = std::string("device-42");
    Release(about->mCopyButton);
    ASSERT_TRUE(v::Platform::GetClipboardText(copied));
    EXPECT_EQ(copied, mApp->GetSystemInfo() + "\ndevice-42");
    // Takes the id out again, so that it does not outlast this check.
    mApp->GetProperties().erase("countlyDeviceID");
    Escape();
}

TEST_F(DialogsTest, AboutHeaderPulsesBetweenThreeQuartersAndFull)
{
    EXPECT_DOUBLE_EQ(ZTAboutView::PulseFactor(0.0), 0.75);
    // The argument is in milliseconds: the factor climbs from 0.75 to 1 at about 1571 and is back
    // at 0.75 at about 3142. The tolerance allows for pi being rounded.
    EXPECT_NEAR(ZTAboutView::PulseFactor(M_PI * 500.0), 1.0, 1e-6);
    EXPECT_NEAR(ZTAboutView::PulseFactor(M_PI * 1000.0), 0.75, 1e-6);
    // Steps of 37 ms fall on changing points of the pulse over more than six such rises and falls.
    // The assertions stop at the first value out of range, so a broken pulse is reported once and
    // not hundreds of times.
    for (double t = 0.0; t < 20000.0; t += 37.0) {
        const double f = ZTAboutView::PulseFactor(t);
        ASSERT_GE(f, 0.75);
        ASSERT_LE(f, 1.0);
    }
    v::ManualClock clock;
    // The time is fixed at the peak of the pulse before the box is shown, so the frame drawn next
    // should carry the full tint whatever the real time is.
    v::SetClockSource(&clock);
    clock.SetMilliseconds(M_PI * 500.0);
    mApp->ShowAboutPage(0);
    Turns(1);
    const v::ColorRGBA tint = mApp->GetAboutView()->FindChild("root")->FindChild("header")->FindChild("image")->mForegroundColor;
    // The clock is a local held by pointer, so it must be taken out before it goes out of scope.
    v::SetClockSource(nullptr);
    EXPECT_NEAR(tint.r, 1.0f, 1e-4);
    EXPECT_EQ(tint.a, 1.0f);
    Escape();
}

TEST_F(DialogsTest, CommentsAreTrimmedAndEachChangeFiresOnce)
{
    struct Row {
        const char* typed;
        const char* stored;
    };
    // Only the end is trimmed: leading blanks and inner line breaks stay, and vertical tab and
    // form feed count as blanks. The last row guards the two bytes of the accented letter, which
    // must not be taken for white space.
    const Row rows[] = {
        {" Ann  ", " Ann"},
        {"   ", ""},
        {"line\ninside\n\n\r\t", "line\ninside"},
        {"caf\xc3\xa9 \x0b\x0c", "caf\xc3\xa9"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(ZTDialogComments::TrimTrailing(row.typed), row.stored) << row.typed;

    ZTDocument* document = Document();
    document->mAuthor = "Ann";
    document->mComment = "old";
    int fired = 0;
    struct Counter {
        int* count;
        bool On(void*, v::VoidEventArg&) { ++*count; return false; }
    } counting{&fired};
    // The handler points at the local counter, so an equal one, built from the same object and
    // method, is removed at the end of the test.
    document->mCommentsEvent.AddHandler(v::EventHandler<Counter, v::VoidEventArg>(&counting, &Counter::On));

    // One full round: show the dialog, check that it took the author from the document, type both
    // texts and press OK. The assertion inside leaves only this lambda, not the test.
    auto ok = [&](const std::string& author, const std::string& comment) {
        mApp->GetNotificationCenter()->PostNotification(new ZTCommentsDialogNotification());
        mApp->GetNotificationCenter()->Dispatch();
        ZTDialogComments* dialog = mApp->GetCommentsDialog();
        ASSERT_EQ(Modal(), dialog);
        EXPECT_EQ(dialog->mAuthorField->GetText(), document->mAuthor) << "each showing refills";
        dialog->mAuthorField->SetText(author);
        dialog->mCommentArea->SetText(comment);
        Release(dialog->mOKButton);
        EXPECT_EQ(Modal(), nullptr);
    };
    fired = 0;
    ok("Ann  ", "old\n");
    EXPECT_EQ(fired, 0) << "unchanged after trimming";
    ok("Ann", "new");
    // Only the comment differs from the stored one, so there is a single firing.
    EXPECT_EQ(fired, 1);
    ok("Bob", "newer");
    // Author and comment both changed, which adds two to the earlier one: the event fires once per
    // changed text, not once per OK.
    EXPECT_EQ(fired, 3);
    EXPECT_EQ(document->mAuthor, "Bob");
    EXPECT_EQ(document->mComment, "newer");
    document->mCommentsEvent.RemoveHandler(v::EventHandler<Counter, v::VoidEventArg>(&counting, &Counter::On));
}

TEST_F(DialogsTest, CommentsSettingHoldsAfterEscapeAndTextsDoNot)
{
    mApp->GetConfig().Set<bool>(kConfigGeneralCommentsShow, false);
    Document()->mAuthor = "Ann";
    mApp->GetNotificationCenter()->PostNotification(new ZTCommentsDialogNotification());
    mApp->GetNotificationCenter()->Dispatch();
    ZTDialogComments* dialog = mApp->GetCommentsDialog();
    EXPECT_FALSE(dialog->mShowCheckbox->mChecked);
    // Toggles the box from off to on. This setting is written at once, while the author typed next
    // waits for OK and is dropped by Escape.
    dialog->mShowCheckbox->OnPointerUp(0, 1.0f, 1.0f, 0);
    dialog->mAuthorField->SetText("Changed");
    Escape();
    EXPECT_EQ(Modal(), nullptr);
    // The fallback passed is false, so true can only come from the stored setting.
    EXPECT_TRUE(mApp->GetConfig().Get<bool>(kConfigGeneralCommentsShow, false));
    EXPECT_EQ(Document()->mAuthor, "Ann");
}

// The dialog shows the texts of the project it was shown for: another project that becomes current closes
// it, and shows it again with its own texts when it has some; OK stores only into the project it showed.
TEST_F(DialogsTest, CommentsFollowTheProjectTheyBelongTo)
{
    // With this setting on, loading a project that has comments brings the dialog up by itself at
    // the next dispatch.
    mApp->GetConfig().Set<bool>(kConfigGeneralCommentsShow, true);
    ASSERT_TRUE(mApp->LoadStock("PT - Checkerboard.ztproj"));
    mApp->GetNotificationCenter()->Dispatch();
    ZTDialogComments* dialog = mApp->GetCommentsDialog();
    ASSERT_NE(dialog, nullptr);
    ASSERT_EQ(Modal(), dialog);
    EXPECT_EQ(dialog->mAuthorField->GetText(), "Patterns and Tilings");
    // Trimmed before comparing, so a line end that the text area may add does not matter.
    EXPECT_EQ(ZTDialogComments::TrimTrailing(dialog->mCommentArea->GetText()), "Squares of two colours, sliding slowly.");

    ASSERT_TRUE(mApp->LoadStock("SF - Circle.ztproj"));
    ZTDocument* circle = mApp->GetCurrentDocument();
    // There has been no dispatch since the load: closing happens during the load itself, and
    // showing the new texts waits for the queue.
    EXPECT_EQ(Modal(), nullptr) << "the replaced project's texts are no longer shown";
    // A press that reached the closed dialog stores nothing anywhere.
    Release(dialog->mOKButton);
    EXPECT_EQ(circle->mComment, "The signed distance to a circle.");
    mApp->GetNotificationCenter()->Dispatch();
    ASSERT_EQ(Modal(), dialog);
    EXPECT_EQ(dialog->mAuthorField->GetText(), circle->mAuthor);
    EXPECT_EQ(ZTDialogComments::TrimTrailing(dialog->mCommentArea->GetText()), "The signed distance to a circle.");
    Release(dialog->mOKButton);
    EXPECT_EQ(Modal(), nullptr);
    EXPECT_EQ(circle->mComment, "The signed distance to a circle.");
    // OK with untouched texts must not mark the project as modified.
    EXPECT_FALSE(circle->IsModified());

    // A project without texts closes it and does not show it again.
    mApp->GetNotificationCenter()->PostNotification(new ZTCommentsDialogNotification());
    mApp->GetNotificationCenter()->Dispatch();
    ASSERT_EQ(Modal(), dialog);
    // A new project has no comment, so the dispatch after it must not bring the dialog back,
    // although the setting is still on.
    mApp->OnNewNotification(nullptr);
    mApp->GetNotificationCenter()->Dispatch();
    EXPECT_EQ(Modal(), nullptr);
    EXPECT_EQ(mApp->GetCurrentDocument()->mComment, "");
}

TEST_F(DialogsTest, RendererInformationListsKeysDescendingAndCopiesWithoutMarkup)
{
    const std::unordered_map<std::string, std::string> info = {
        {"VERSION", "4.5 (Core Profile) Mesa"}, {"api", "gl"}, {"EXTENSIONS", "GL_A GL_B GL_C"}, {"RENDERER", "llvmpipe"}};
    const std::string plain = ZTDialogRendererInfo::StripMarkup(ZTDialogRendererInfo::BuildText("GL3", info));
    // The order goes by character code, so lower case "api" precedes the capitals when descending,
    // then V, R and E. The extensions are split at the blanks, one to a line.
    EXPECT_EQ(plain, "api\ngl\n\nVERSION\n4.5 (Core Profile) Mesa\n\nRENDERER\nllvmpipe\n\nEXTENSIONS\nGL_A\nGL_B\nGL_C\n\n");
    EXPECT_EQ(ZTDialogRendererInfo::StripMarkup(ZTDialogRendererInfo::BuildText("MTL", {{"B", "1"}, {"a", "2"}})),
              "B\n1\n\na\n2\n\n")
        << "the one back end listed ascending";
    EXPECT_EQ(ZTDialogRendererInfo::BuildText("GL3", {}), "");

    mApp->ShowRendererInfo();
    ZTDialogRendererInfo* dialog = mApp->GetRendererInfoDialog();
    ASSERT_EQ(Modal(), dialog);
    const std::string shown = dialog->mInfoView->GetText();
    EXPECT_NE(shown.find("RENDERER"), std::string::npos);
    Release(dialog->mCopyButton);
    EXPECT_EQ(Modal(), dialog) << "copying keeps it open";
    std::string copied;
    ASSERT_TRUE(v::Platform::GetClipboardText(copied));
    EXPECT_EQ(copied.find('\x1b'), std::string::npos);
    EXPECT_EQ(copied, shown);

    // Only a change of back end rebuilds the list (start-up's own settings changes are delivered first).
    mApp->GetNotificationCenter()->Dispatch();
    ASSERT_EQ(dialog->mInfoView->GetText(), shown);
    v::RenderDevice* device = v::RenderDevice::GetDefaultRenderDevice(false);
    // Changes the info behind the dialog's back, so that a rebuilt list can be told from the old
    // one.
    device->mInfo["zz_marker"] = "1";
    mApp->GetNotificationCenter()->PostNotification(new v::ConfigNotification("general.renderer.x"));
    mApp->GetNotificationCenter()->Dispatch();
    EXPECT_EQ(dialog->mInfoView->GetText(), shown);
    mApp->GetNotificationCenter()->PostNotification(new v::ConfigNotification(kConfigGeneralRenderer));
    mApp->GetNotificationCenter()->Dispatch();
    // "zz_marker" sorts before the other keys in descending order, so a rebuilt list starts with
    // it.
    EXPECT_EQ(dialog->mInfoView->GetText().find("zz_marker\n1\n\n"), 0u);
    EXPECT_EQ(dialog->mInfoView->GetCursorPosition().line, 0u);
    device->mInfo.erase("zz_marker");
    Escape();
    EXPECT_EQ(Modal(), nullptr);
}

TEST_F(DialogsTest, RendererInformationWithoutADeviceIsEmpty)
{
    // A device switch in progress: the default device is gone for a moment.
    mApp.reset();
    // The application is already destroyed, and the dialog built below must not reach it through
    // this pointer.
    gZentrope = nullptr;
    v::RenderDevice::DestroyDefaultRenderDevice();
    ZTDialogRendererInfo orphan;
    orphan.UpdateInfo();
    // Finding nothing but line breaks covers both an empty text and one that holds a bare final
    // newline.
    EXPECT_EQ(orphan.mInfoView->GetText().find_first_not_of('\n'), std::string::npos) << "no entries";
}

} // namespace
} // namespace zt_test
