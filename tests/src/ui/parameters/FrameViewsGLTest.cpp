// The frame views on a document of the model, and the texture editor's file requests to the
// application's notification centres.
#include "tests/src/document/DocumentTestSupport.h"

#include "app/ZTNotification.h"
#include "document/ZTRenderPass.h"
#include "parameters/ZTParameterFrame.h"
#include "parameters/ZTParameterTexture.h"
#include "ui/parameters/ZTEditViewTexture.h"
#include "ui/parameters/ZTParameterViewFrame.h"

#include "v/core/notifications/v_NotificationCenter.h"
#include "v/gui/editor/v_GUITextField.h"
#include "v/gui/widgets/v_GUIButton.h"
#include "v/gui/widgets/v_GUILabel.h"
#include "v/gui/widgets/v_GUIPopup.h"

#include <tuple>

namespace {

// Runs the frame and previous-pass views against a document with two render passes, A and B, and
// checks that choices reach the parameter and that changes in the document come back to the view.
// Choose acts as the user by selecting an item and then notifying the popup, while Titles reads a
// popup's list back. The document is made after the base fixture is up and destroyed before it
// goes down; the parameters and views are locals of the tests, so they are gone before the
// document they point to. The last test needs no document: it records file requests at two
// notification centres with FileRequests.
class FrameViewsTest : public DocumentTest {
protected:
    void SetUp() override
    {
        DocumentTest::SetUp();
        mDocument = std::make_unique<ZTDocument>();
        mDocument->AddRenderPass();
        mDocument->AddRenderPass();
        mDocument->GetPasses()[0]->SetLabel("A");
        mDocument->GetPasses()[1]->SetLabel("B");
    }

    void TearDown() override
    {
        mDocument.reset();
        // Drained after the document is gone and before the base fixture goes down, so that
        // whatever its destruction queued is handled while the fixture still stands.
        DrainEvents();
        DocumentTest::TearDown();
    }

    // Finds the length of the list by trying: it selects 0, 1, 2 and so on until an index does not
    // read back. With three items, index 3 is not kept and the loop ends with three titles. It
    // sends no change event itself, so the walk does not count as a choice.
    static std::vector<std::string> Titles(v::GUIPopup* popup)
    {
        std::vector<std::string> titles;
        const int32_t selected = popup->GetSelectedIndex();
        for (int32_t i = 0;; ++i) {
            popup->SetSelectedIndex(i);
            if (popup->GetSelectedIndex() != i)
                break;
            titles.push_back(popup->GetSelectedTitle());
        }
        // The walk ends on a refused index, so the selection found at the start is put back for
        // the checks that follow.
        popup->SetSelectedIndex(selected);
        return titles;
    }

    // Selecting and notifying are separate steps, and the notification is what stands for the
    // user's choice.
    static void Choose(v::GUIPopup* popup, int32_t index)
    {
        popup->SetSelectedIndex(index);
        popup->mChangeEvent.Notify(popup, v::VoidEventArg());
    }

    std::unique_ptr<ZTDocument> mDocument;
};

TEST_F(FrameViewsTest, ResolutionPopupFollowsThePassListAndShowsTheChosenSize)
{
    // Declared before the view, so the view is released while its parameter still exists.
    ZTParameterFrameResolution parameter("R", "uR", mDocument.get());
    v::RefOwner<ZTParameterViewFrameResolution> view(new ZTParameterViewFrameResolution(&parameter));
    v::GUIPopup* popup = view->GetPassPopup();
    EXPECT_EQ(Titles(popup), (std::vector<std::string>{"Project", "A", "B"}));
    EXPECT_EQ(popup->GetSelectedIndex(), 0);

    auto* b = dynamic_cast<ZTRenderPass*>(mDocument->GetPasses()[1]);
    b->SetRenderTargetResolutionMode(ZTRenderPass::CUSTOM);
    b->SetRenderTargetSize(320, 200);
    // Item 0 is "Project", so a pass sits one place further down than in the document: item 2 is
    // pass 1, B.
    Choose(popup, 2);
    EXPECT_EQ(parameter.GetRenderPass(), b);
    parameter.Update();
    auto* width = dynamic_cast<v::GUILabel*>(view->FindChild("Resolution")->FindChild("value"));
    EXPECT_EQ(width->GetText(), "320");
    b->SetRenderTargetSize(640, 200);
    // The label is read after Update, the step that brings a new pass size to the view.
    parameter.Update();
    EXPECT_EQ(width->GetText(), "640");

    // Renames, additions and removals rebuild the list; the selection follows the pass.
    b->SetLabel("Bee");
    mDocument->AddComputePass();
    mDocument->GetPasses()[2]->SetLabel("C");
    EXPECT_EQ(Titles(popup), (std::vector<std::string>{"Project", "A", "Bee", "C"}));
    EXPECT_EQ(popup->GetSelectedIndex(), 2);
    // A compute pass is no choice: the popup returns to item 0.
    Choose(popup, 3);
    // "C" is listed as item 3 but is not kept when chosen. Item 0 goes with a null render pass, as
    // the next line checks.
    EXPECT_EQ(popup->GetSelectedIndex(), 0);
    EXPECT_EQ(parameter.GetRenderPass(), nullptr);
    Choose(popup, 2);
    // Removes the chosen pass. C moves up into item 2, and the selection must go to 0 and not pass
    // to C just because it now has the old index.
    mDocument->RemovePass(1);
    EXPECT_EQ(Titles(popup), (std::vector<std::string>{"Project", "A", "C"}));
    EXPECT_EQ(popup->GetSelectedIndex(), 0);
    // Drained here as well as in TearDown, because the parameter and the view are still alive at
    // this point.
    DrainEvents();
}

TEST_F(FrameViewsTest, PrevPassChoosesAPassAndAttachmentWithoutAFileRow)
{
    ZTParameterPrevPass parameter("P", "uP", mDocument.get());
    v::RefOwner<ZTParameterViewPrevPass> first(new ZTParameterViewPrevPass(&parameter));
    // A second view on the same parameter shows whether a choice made in the first one reaches the
    // others.
    v::RefOwner<ZTParameterViewPrevPass> second(new ZTParameterViewPrevPass(&parameter));
    EXPECT_EQ(Titles(first->GetPassPopup()), (std::vector<std::string>{"Previous", "A", "B"}));
    EXPECT_FALSE(first->GetTextureEditor()->FindChild("File")->IsVisible());
    EXPECT_EQ(first->GetAttachmentPopup()->GetSelectedTitle(), "Color");

    int settings = 0;
    // Counts through a pointer, so the test can read the total from its own variable.
    struct Counter {
        int* count;
        bool On(void*, v::VoidEventArg&)
        {
            ++*count;
            return false;
        }
    } counter{&settings};
    parameter.mSettingsChangedEvent.AddHandler(v::EventHandler<Counter, v::VoidEventArg>(&counter, &Counter::On));
    // Item 0 is "Depth" and reads as false; item 1 is "Color", the starting choice.
    Choose(first->GetAttachmentPopup(), 0);
    EXPECT_FALSE(parameter.GetAttachment());
    EXPECT_EQ(second->GetAttachmentPopup()->GetSelectedTitle(), "Depth");
    Choose(first->GetAttachmentPopup(), 1);
    Choose(first->GetAttachmentPopup(), 1);
    // Three choices give two events: Color to Depth, Depth to Color, then Color again, which
    // changes nothing.
    EXPECT_EQ(settings, 2) << "choosing the shown attachment again fires nothing";

    Choose(first->GetPassPopup(), 1);
    EXPECT_EQ(parameter.GetRenderPass(), mDocument->GetPasses()[0]);
    mDocument->GetPasses()[0]->SetLabel("Renamed");
    EXPECT_EQ(second->GetPassPopup()->GetSelectedTitle(), "Renamed");
    // The counter is declared after the parameter and so is destroyed first. Removing the handler
    // keeps the parameter from being left with a pointer to it. A newly built handler with the
    // same object and method identifies the one to remove.
    parameter.mSettingsChangedEvent.RemoveHandler(v::EventHandler<Counter, v::VoidEventArg>(&counter, &Counter::On));
}

TEST_F(FrameViewsTest, ResetSetsTheFrameNumberToZeroAndTypedNumbersAreIgnored)
{
    ZTParameterFrameNumber parameter("F", "uF", mDocument.get());
    v::RefOwner<ZTParameterViewFrameNumber> view(new ZTParameterViewFrameNumber(&parameter));
    mDocument->mFrameNumber = 41;
    parameter.Update();
    EXPECT_EQ(view->GetValueField()->GetText(), "41");
    view->GetValueField()->SetText("7");
    // Text plus change event is what a committed edit looks like, yet the document keeps its 41.
    view->GetValueField()->mChangeEvent.Notify(view->GetValueField(), v::VoidEventArg());
    EXPECT_EQ(mDocument->mFrameNumber, 41u);
    view->GetResetButton()->mActionEvent.Notify(view->GetResetButton(), true);
    EXPECT_EQ(mDocument->mFrameNumber, 41u) << "a press alone does nothing";
    // The false argument is the release, and the reset happens on it.
    view->GetResetButton()->mActionEvent.Notify(view->GetResetButton(), false);
    EXPECT_EQ(mDocument->mFrameNumber, 0u);
    parameter.Update();
    EXPECT_EQ(view->GetValueField()->GetText(), "0");
}

// Copies the path, type and parameter out of each request, so the checks can run after the
// dispatch without holding on to the notification.
struct FileRequests {
    void On(ZTFileNotification* request)
    {
        requests.emplace_back(request->mPath, request->mFileType, GetFileRequestParameter(*request));
    }
    std::vector<std::tuple<std::string, int32_t, ZTParameter*>> requests;
};

TEST_F(FrameViewsTest, TypedPathsGoStraightToTheAppAndBrowsingGoesThroughTheDialogLoop)
{
    ZTParameterTexture2D parameter("T", "uT");
    v::RefOwner<ZTEditViewTexture2D> editor(new ZTEditViewTexture2D(&parameter));
    FileRequests direct;
    FileRequests dialog;
    // Both handlers are kept in variables because the same ones are needed again to remove the
    // observers.
    const v::NotificationHandler<FileRequests, ZTFileNotification> directHandler(&direct, &FileRequests::On);
    const v::NotificationHandler<FileRequests, ZTFileNotification> dialogHandler(&dialog, &FileRequests::On);
    // The main loop's centre, whose helper would show the dialog.
    v::NotificationCenter mainLoop;
    // SetNotificationCenter does not replace what GetNotificationCenter returns. The app keeps its
    // own centre for direct requests and is given this one for requests that need a dialog.
    mApp->SetNotificationCenter(&mainLoop);
    mApp->GetNotificationCenter()->AddObserver(directHandler);
    mainLoop.AddObserver(dialogHandler);

    editor->GetFileField()->SetText("/tmp/picture.png");
    editor->GetFileField()->mChangeEvent.Notify(editor->GetFileField(), v::VoidEventArg());
    editor->GetBrowseButton()->mActionEvent.Notify(editor->GetBrowseButton(), true);
    editor->GetBrowseButton()->mActionEvent.Notify(editor->GetBrowseButton(), false);
    // Both centres are dispatched before anything is counted, so a request sent to the wrong one
    // would show up as well.
    mApp->GetNotificationCenter()->Dispatch();
    mainLoop.Dispatch();
    ASSERT_EQ(direct.requests.size(), 1u);
    EXPECT_EQ(std::get<0>(direct.requests[0]), "/tmp/picture.png");
    EXPECT_EQ(std::get<1>(direct.requests[0]), 3);
    EXPECT_EQ(std::get<2>(direct.requests[0]), &parameter);
    ASSERT_EQ(dialog.requests.size(), 1u);
    // No file has been picked when Browse is released, so the request carries an empty path. The
    // type is 3 in both requests.
    EXPECT_EQ(std::get<0>(dialog.requests[0]), "");
    EXPECT_EQ(std::get<1>(dialog.requests[0]), 3);
    mApp->GetNotificationCenter()->RemoveObserver(directHandler);
    mainLoop.RemoveObserver(dialogHandler);
    // mainLoop is a local, so the app must let go of its address before the test returns.
    mApp->SetNotificationCenter(nullptr);
}

} // namespace
