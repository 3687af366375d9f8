// The control panel's pass and stage pages, built alone on a document of the model.
#include "tests/src/document/DocumentTestSupport.h"

#include "document/ZTComputePass.h"
#include "mapping/ZTMapping.h"
#include "ui/ZTEditorServices.h"
#include "ui/ZTPassesView.h"

#include "v/gui/widgets/v_GUIButton.h"
#include "v/gui/widgets/v_GUICheckbox.h"
#include "v/gui/widgets/v_GUILabel.h"
#include "v/gui/widgets/v_GUIMenu.h"
#include "v/gui/widgets/v_GUIStandardIcon.h"

namespace {

// The application's shared confirmation menu, without the application.
class ConfirmServices : public ZTEditorServices {
public:
    // Item 0 is a disabled line that serves as the title; whoever asks for confirmation puts its
    // question there, as the pass list does with "Remove Pass...". OK is the item that can be
    // chosen.
    ConfirmServices()
    {
        mMenu->AddItem("Confirm...", "", "");
        mMenu->SetItemEnabled(0, false);
        mMenu->AddSeparator("");
        mMenu->AddItem("OK", "", "");
    }
    // Lends the menu; mMenu keeps it alive as long as the services exist.
    v::GUIMenu* GetConfirmMenu() override { return mMenu.get(); }
    v::RefOwner<v::GUIMenu> mMenu{new v::GUIMenu()};
};

// Gives the pages a default document and the confirmation services, with no application running.
// The services are set before a page is built, so a page finds them from the start.
class PassPagesTest : public DocumentTest {
protected:
    void SetUp() override
    {
        DocumentTest::SetUp();
        ZTEditorServices::Set(&mServices);
        mDocument = ZTDocument::CreateDefault();
    }

    // The global pointer is cleared first, since mServices dies with the fixture. Draining after
    // the document has gone lets anything queued by its destruction be handled before the base
    // fixture is taken down.
    void TearDown() override
    {
        ZTEditorServices::Set(nullptr);
        mDocument.reset();
        DrainEvents();
        DocumentTest::TearDown();
    }

    ZTPass* Pass(size_t index) const { return mDocument->GetPasses()[index]; }

    // Fires the control's action event directly, without a pointer. A button gets true and then
    // false, like a press and its release. Null or another kind of view is ignored, so a misspelt
    // control name shows up only as a click without effect.
    static void Click(v::GUIView* control)
    {
        if (auto* box = dynamic_cast<v::GUICheckbox*>(control)) {
            box->mActionEvent.Notify(box, v::VoidEventArg());
        } else if (auto* button = dynamic_cast<v::GUIButton*>(control)) {
            button->mActionEvent.Notify(button, true);
            button->mActionEvent.Notify(button, false);
        }
    }

    // The tick's state is read from its icon's colour, not from mChecked: full red counts as on.
    // The view must be a checkbox, as the cast isn't checked.
    static bool White(v::GUIView* box)
    {
        return static_cast<v::GUICheckbox*>(box)->mIcon->mForegroundColor.r >= 1.0f;
    }

    // The cast to ZTMappable comes before the cast to a number, because that base may lie at
    // another address than the pass itself. Without it the value could differ from the one in the
    // mapping tag.
    static int64_t Target(ZTPass* pass)
    {
        return static_cast<int64_t>(reinterpret_cast<intptr_t>(static_cast<ZTMappable*>(pass)));
    }

    ConfirmServices mServices;
    std::unique_ptr<ZTDocument> mDocument;
};

class PassesViewTest : public PassPagesTest {
protected:
    void SetUp() override
    {
        PassPagesTest::SetUp();
        mView.reset(new ZTPassesView());
    }

    // The view goes before the document, so it lets go of its handlers while the passes still
    // exist.
    void TearDown() override
    {
        mView.reset();
        PassPagesTest::TearDown();
    }

    // Counts hidden rows too, and at() throws for an index beyond the last row.
    v::GUIView* Row(size_t index) const { return mView->GetChildren().at(index); }
    v::GUIView* Control(size_t row, const char* name) const { return Row(row)->FindChild(name); }
    // The list hides rows it doesn't need instead of deleting them, so the number of children may
    // exceed the number of passes.
    size_t VisibleRows() const
    {
        size_t count = 0;
        for (v::GUIView* row : mView->GetChildren())
            count += row->IsVisible() ? 1 : 0;
        return count;
    }

    v::RefOwner<ZTPassesView> mView;
};

TEST_F(PassesViewTest, ButtonsFollowThePassCountAndMoveDownSwaps)
{
    mView->SetDocument(mDocument.get());
    ASSERT_EQ(VisibleRows(), 1u);
    // With a single pass there is nowhere to move it, and the last pass can't be removed.
    for (const char* name : {"delete", "move_up", "move_down"})
        EXPECT_FALSE(Control(0, name)->IsEnabled()) << name;

    // Added after binding, so the rows must follow the document without another SetDocument.
    mDocument->AddComputePass();
    mDocument->AddRenderPass();
    ASSERT_EQ(VisibleRows(), 3u);
    struct Case {
        size_t row;
        const char* name;
        bool enabled;
    };
    for (const Case& c : std::vector<Case>{{0, "move_up", false}, {0, "move_down", true}, {1, "move_up", true},
                                           {1, "move_down", true}, {2, "move_up", true}, {2, "move_down", false},
                                           {0, "delete", true}, {2, "delete", true}})
        EXPECT_EQ(Control(c.row, c.name)->IsEnabled(), c.enabled) << c.row << " " << c.name;
    // Looks the label up on each call, because a row may show another pass after a move.
    auto type = [&](size_t row) { return static_cast<v::GUILabel*>(Control(row, "type"))->GetText(); };
    EXPECT_EQ(type(0), "R");
    EXPECT_EQ(type(1), "C");

    ZTPass* first = Pass(0);
    ZTPass* second = Pass(1);
    Click(Control(0, "move_down"));
    EXPECT_EQ(Pass(0), second);
    EXPECT_EQ(Pass(1), first);
    EXPECT_EQ(type(0), "C");
    EXPECT_EQ(static_cast<v::GUIButton*>(Control(1, "name"))->mLabel->GetText(), first->GetLabel());
    // The mapping tag has to move along with the pass; otherwise the row would still name the pass
    // it showed before.
    EXPECT_EQ(Control(0, "enabled")->GetProperty<int64_t>(ZTMappingTag::TARGET, 0), Target(second));
    // Moving past either end is refused.
    Click(Control(0, "move_up"));
    Click(Control(2, "move_down"));
    EXPECT_EQ(Pass(0), second);
}

TEST_F(PassesViewTest, TicksShowEnabledAndSelectedWhileTheBoxesStayChecked)
{
    mDocument->AddRenderPass();
    mView->SetDocument(mDocument.get());
    EXPECT_TRUE(White(Control(0, "select")));
    EXPECT_FALSE(White(Control(1, "select")));
    EXPECT_TRUE(White(Control(0, "enabled")));

    Click(Control(0, "enabled"));
    EXPECT_FALSE(Pass(0)->IsEnabled());
    // The box remains checked whether the pass is on or off; the state shows only in the icon's
    // colour.
    EXPECT_TRUE(static_cast<v::GUICheckbox*>(Control(0, "enabled"))->mChecked);
    EXPECT_FALSE(White(Control(0, "enabled")));

    Click(Control(1, "select"));
    EXPECT_EQ(mDocument->GetSelectedPassIndex(), 1u);
    EXPECT_FALSE(White(Control(0, "select")));
    EXPECT_TRUE(White(Control(1, "select")));
    Click(Control(0, "name"));
    EXPECT_EQ(mDocument->GetSelectedPassIndex(), 0u);
    EXPECT_TRUE(White(Control(0, "select")));

    EXPECT_EQ(Control(1, "select")->GetProperty<int64_t>(ZTMappingTag::TARGET, 0), Target(Pass(1)));
    // Both boxes of a row aim at the same pass, so the function number has to tell them apart: 2
    // for select, 1 for enabled.
    EXPECT_EQ(Control(1, "select")->GetProperty<int>(ZTMappingTag::FUNCTION, 0), 2);
    EXPECT_EQ(Control(1, "enabled")->GetProperty<int>(ZTMappingTag::FUNCTION, 0), 1);
}

TEST_F(PassesViewTest, RemovingTakesTheConfirmationMenuAndRowsAreReused)
{
    // Together with the default document's own pass this makes four.
    for (int i = 0; i < 3; ++i)
        mDocument->AddRenderPass();
    mView->SetDocument(mDocument.get());
    v::GUIMenu* menu = mServices.mMenu.get();

    Click(Control(2, "delete"));
    ASSERT_EQ(mDocument->GetPasses().size(), 4u) << "the button alone removes nothing";
    EXPECT_EQ(menu->GetItemTitle(0), "Remove Pass...");

    // Armed by someone else afterwards: the choice is not ours.
    menu->mName = "other";
    menu->mChooseEvent.Notify(menu, v::VoidEventArg());
    EXPECT_EQ(mDocument->GetPasses().size(), 4u);

    ZTPass* third = Pass(2);
    Click(Control(2, "delete"));
    menu->mChooseEvent.Notify(menu, v::VoidEventArg());
    ASSERT_EQ(mDocument->GetPasses().size(), 3u);
    EXPECT_EQ(VisibleRows(), 3u);
    // Three rows show and four exist: the spare one is hidden and kept for the next pass.
    EXPECT_EQ(mView->GetChildren().size(), 4u);
    EXPECT_EQ(third->mEnabledEvent.GetHandlerCount(), 0u) << "a removed pass keeps no handler of the list";

    v::GUIView* hidden = Row(3);
    mDocument->AddComputePass();
    EXPECT_EQ(Row(3), hidden);
    EXPECT_TRUE(hidden->IsVisible());
    EXPECT_EQ(static_cast<v::GUILabel*>(Control(3, "type"))->GetText(), "C");
}

TEST_F(PassesViewTest, BindingSubscribesOnceAndEveryUnbindingLetsGo)
{
    // The document may have handlers of its own on this event, so the counts below are compared
    // with this number.
    const size_t baseline = mDocument->mSelectedPassEvent.GetHandlerCount();
    mView->SetDocument(mDocument.get());
    // Binding the same document again must not subscribe twice, or each event would be handled
    // twice.
    mView->SetDocument(mDocument.get());
    EXPECT_EQ(mDocument->mSelectedPassEvent.GetHandlerCount(), baseline + 1);
    EXPECT_EQ(Pass(0)->mLabelEvent.GetHandlerCount(), 1u);

    mView->SetDocument(nullptr);
    EXPECT_EQ(VisibleRows(), 0u);
    EXPECT_EQ(mDocument->mSelectedPassEvent.GetHandlerCount(), baseline);
    EXPECT_EQ(Pass(0)->mLabelEvent.GetHandlerCount(), 0u);

    mView->SetDocument(mDocument.get());
    // Destroying a view that is still bound must unsubscribe as SetDocument(nullptr) does. The
    // SetEnabled below would otherwise call into a deleted view.
    mView.reset();
    EXPECT_EQ(mDocument->mSelectedPassEvent.GetHandlerCount(), baseline);
    EXPECT_EQ(Pass(0)->mEnabledEvent.GetHandlerCount(), 0u);
    Pass(0)->SetEnabled(false);

    // The document dying first clears the link; the view then holds nothing.
    mView.reset(new ZTPassesView());
    mView->SetDocument(mDocument.get());
    mDocument.reset();
    DrainEvents();
    EXPECT_EQ(mView->GetDocument(), nullptr);
    // Updating with no document bound has to be harmless and leave no row visible.
    mView->UpdateRows();
    EXPECT_EQ(VisibleRows(), 0u);
}

} // namespace
