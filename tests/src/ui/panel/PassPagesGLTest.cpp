// The control panel's pass and stage pages, built alone on a document of the model.
#include "tests/src/document/DocumentTestSupport.h"
#include "tests/support/ModelReaderForTests.h"
#include "tests/support/TempFolder.h"
#include "tests/v/gpu/ModelFileMakers.h"

#include "app/ZTApplicationServices.h"
#include "app/ZTConfigKeys.h"
#include "app/ZTNotification.h"
#include "document/ZTComputePass.h"
#include "document/ZTRenderPass.h"
#include "mapping/ZTMapping.h"
#include "ui/editor/ZTEditorServices.h"
#include "ui/panel/ZTPassesView.h"
#include "ui/panel/ZTPassPropertiesView.h"
#include "ui/panel/ZTShaderStagePropertiesView.h"
#include "ui/panel/ZTShaderStagesView.h"

#include "v/core/notifications/v_Notification.h"
#include "v/core/notifications/v_NotificationCenter.h"
#include "v/gpu/meshes/v_ModelReader.h"
#include "v/gui/editor/v_GUITextArea.h"
#include "v/gui/editor/v_GUITextField.h"
#include "v/gui/widgets/v_GUIButton.h"
#include "v/gui/widgets/v_GUICheckbox.h"
#include "v/gui/widgets/v_GUILabel.h"
#include "v/gui/widgets/v_GUIMenu.h"
#include "v/gui/widgets/v_GUIPopup.h"
#include "v/gui/widgets/v_GUIStandardIcon.h"
#include "v/gui/widgets/v_GUIStepper.h"

#include <glm/glm.hpp>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

// The application's shared confirmation menu, without the application.
class ConfirmServices : public ZTEditorServices {
public:
    // Builds the three entries the tests rely on: item 0 is a disabled heading whose title a view
    // rewrites when it arms the menu, then come a separator and the OK item.
    // RemovingTakesTheConfirmationMenuAndRowsAreReused reads item 0 back as "Remove Pass...", so
    // the heading has to stay at index 0.
    ConfirmServices()
    {
        mMenu->AddItem("Confirm...", "", "");
        mMenu->SetItemEnabled(0, false);
        mMenu->AddSeparator("");
        mMenu->AddItem("OK", "", "");
    }
    v::GUIMenu* GetConfirmMenu() override { return mMenu.get(); }
    // File requests stay here instead of reaching the main loop.
    void PostToMainLoop(v::Notification* notification) override { mPosted.emplace_back(notification); }
    v::RefOwner<v::GUIMenu> mMenu{new v::GUIMenu()};
    // Each posted request is owned here until the fixture dies, so a test can inspect its fields
    // after the click that made it.
    std::vector<v::RefOwner<v::Notification>> mPosted;
};

// The renderer's supported stages, switchable as a change of back end would.
class StageMaskServices : public ZTApplicationServices {
public:
    uint32_t GetStageMask() const override { return mMask; }
    // Bit n stands for stage slot n. The default 0x3f sets bits 0 to 5, one for each of the six
    // slots; a test writes a smaller mask to play a renderer with fewer stages.
    uint32_t mMask = 0x3f;
};

class PassPagesTest : public DocumentTest {
protected:
    // The editor services are registered before the document exists and before a derived fixture
    // creates its view, so code that asks for the confirmation menu finds this fixture's one. No
    // view is bound here; each test calls SetDocument itself.
    void SetUp() override
    {
        DocumentTest::SetUp();
        ZTEditorServices::Set(&mServices);
        mDocument = ZTDocument::CreateDefault();
    }

    // Derived fixtures drop their view before calling this, so the view lets go of a document that
    // is still alive. DrainEvents runs after the document is released and before the base fixture
    // is taken down, so that work left pending by the release is finished first.
    void TearDown() override
    {
        ZTEditorServices::Set(nullptr);
        mDocument.reset();
        DrainEvents();
        DocumentTest::TearDown();
    }

    // Returns a borrowed pointer and does not check the index. The pointer follows the pass, not
    // the position: after a move or a removal the same index can give another pass.
    ZTPass* Pass(size_t index) const { return mDocument->GetPasses()[index]; }

    // Fires the control's action event directly. A check box reports once and its mChecked is not
    // touched, so what it shows afterwards is the view's doing. A button reports true and then
    // false, as a press and its release. The enabled state is not consulted, so a click on a
    // disabled control still reaches its handler, and the tests use this to check that the handler
    // refuses too. A control of another kind, or null, is ignored.
    static void Click(v::GUIView* control)
    {
        if (auto* box = dynamic_cast<v::GUICheckbox*>(control)) {
            box->mActionEvent.Notify(box, v::VoidEventArg());
        } else if (auto* button = dynamic_cast<v::GUIButton*>(control)) {
            button->mActionEvent.Notify(button, true);
            button->mActionEvent.Notify(button, false);
        }
    }

    // Reads the tick from the icon's colour, not from mChecked, because these list boxes stay
    // checked and show their state by tint. Only the red channel is compared. The cast is
    // unchecked, so the control must be a check box.
    static bool White(v::GUIView* box)
    {
        return static_cast<v::GUICheckbox*>(box)->mIcon->mForegroundColor.r >= 1.0f;
    }

    // Gives the number a control carries as its mapping target. The cast to ZTMappable comes first
    // because a base part of an object may lie at another address than the object itself;
    // converting the ZTPass pointer directly could give a different number.
    static int64_t Target(ZTPass* pass)
    {
        return static_cast<int64_t>(reinterpret_cast<intptr_t>(static_cast<ZTMappable*>(pass)));
    }

    // As a person's Enter in the field: the text, then the field's commit event.
    static void Commit(v::GUITextField* field, const std::string& text)
    {
        // The event argument carries nothing, so a handler can learn the new text only from the
        // field; the text must be in place before the event fires.
        field->SetText(text);
        field->mChangeEvent.Notify(field, v::VoidEventArg());
    }
    // A pick in the drop-down's menu.
    static void Choose(v::GUIPopup* popup, int32_t index)
    {
        // As in Commit, the selection is set first because the event itself does not say which
        // entry was picked.
        popup->SetSelectedIndex(index);
        popup->mChangeEvent.Notify(popup, v::VoidEventArg());
    }
    // A click on an ordinary check box: it toggles, then reports while holding itself.
    static void Toggle(v::GUICheckbox* box)
    {
        box->SetChecked(!box->mChecked);
        // RefOwner takes over a reference without adding one, so Retain supplies the one that
        // keepAlive gives back at the end of the scope. Without it the box could be destroyed
        // inside its own Notify when a handler drops the page that holds it.
        box->Retain();
        const v::RefOwner<v::GUICheckbox> keepAlive(box);
        box->mActionEvent.Notify(box, v::VoidEventArg());
    }
    // Looks at the direct parent only, as that is the row a page shows or hides. For a control
    // nested one level deeper, such as the path field, the caller passes the control's parent
    // instead.
    static bool RowShown(v::GUIView* control) { return control->GetParent()->IsVisible(); }

    ConfirmServices mServices;
    std::unique_ptr<ZTDocument> mDocument;
};

class PassesViewTest : public PassPagesTest {
protected:
    // The view is created after the base fixture has set the services and the document, and it
    // starts unbound.
    void SetUp() override
    {
        PassPagesTest::SetUp();
        mView.reset(new ZTPassesView());
    }

    void TearDown() override
    {
        mView.reset();
        PassPagesTest::TearDown();
    }

    // Row i shows pass i. The lookup uses at(), so an index past the children throws instead of
    // reading out of bounds; hidden spare rows count as children too.
    v::GUIView* Row(size_t index) const { return mView->GetChildren().at(index); }
    v::GUIView* Control(size_t row, const char* name) const { return Row(row)->FindChild(name); }
    // Counts shown rows instead of children, because a row without a pass is hidden and kept for
    // later use.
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
    // The default document holds a single pass, and a lone pass can be neither removed nor moved,
    // so all three buttons start disabled.
    ASSERT_EQ(VisibleRows(), 1u);
    for (const char* name : {"delete", "move_up", "move_down"})
        EXPECT_FALSE(Control(0, name)->IsEnabled()) << name;

    // The passes are added while the view is bound, and no update is called: the list has to
    // follow the document's own events. The order is now render, compute, render.
    mDocument->AddComputePass();
    mDocument->AddRenderPass();
    ASSERT_EQ(VisibleRows(), 3u);
    struct Case {
        size_t row;
        const char* name;
        bool enabled;
    };
    // With three passes, only the first row's move_up and the last row's move_down are off; the
    // middle row has both, and delete is available again because more than one pass is left.
    for (const Case& c : std::vector<Case>{{0, "move_up", false}, {0, "move_down", true}, {1, "move_up", true},
                                           {1, "move_down", true}, {2, "move_up", true}, {2, "move_down", false},
                                           {0, "delete", true}, {2, "delete", true}})
        EXPECT_EQ(Control(c.row, c.name)->IsEnabled(), c.enabled) << c.row << " " << c.name;
    auto type = [&](size_t row) { return static_cast<v::GUILabel*>(Control(row, "type"))->GetText(); };
    EXPECT_EQ(type(0), "R");
    EXPECT_EQ(type(1), "C");

    // The passes are remembered by pointer, since the move is about to change which index each one
    // has.
    ZTPass* first = Pass(0);
    ZTPass* second = Pass(1);
    // Swaps passes 0 and 1, turning render, compute, render into compute, render, render. The
    // type, name and mapping target of the rows must all follow, otherwise a learned control would
    // drive the wrong pass.
    Click(Control(0, "move_down"));
    EXPECT_EQ(Pass(0), second);
    EXPECT_EQ(Pass(1), first);
    EXPECT_EQ(type(0), "C");
    EXPECT_EQ(static_cast<v::GUIButton*>(Control(1, "name"))->mLabel->GetText(), first->GetLabel());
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
    // Adding a pass has not moved the selection: pass 0 is still the selected one when the view
    // binds.
    EXPECT_TRUE(White(Control(0, "select")));
    EXPECT_FALSE(White(Control(1, "select")));
    EXPECT_TRUE(White(Control(0, "enabled")));

    // The pass is switched off, yet the box stays checked and only its icon loses the white. A
    // view that unchecked the box would break the tint convention that White reads.
    Click(Control(0, "enabled"));
    EXPECT_FALSE(Pass(0)->IsEnabled());
    EXPECT_TRUE(static_cast<v::GUICheckbox*>(Control(0, "enabled"))->mChecked);
    EXPECT_FALSE(White(Control(0, "enabled")));

    Click(Control(1, "select"));
    EXPECT_EQ(mDocument->GetSelectedPassIndex(), 1u);
    EXPECT_FALSE(White(Control(0, "select")));
    EXPECT_TRUE(White(Control(1, "select")));
    // The name button selects a pass just as the select box does, and the ticks of both rows
    // change with it.
    Click(Control(0, "name"));
    EXPECT_EQ(mDocument->GetSelectedPassIndex(), 0u);
    EXPECT_TRUE(White(Control(0, "select")));

    // Each row's controls carry their own pass as target, with function 2 on the select box and 1
    // on the enabled box. The selection does not matter here: row 1 is checked while pass 0 is
    // selected.
    EXPECT_EQ(Control(1, "select")->GetProperty<int64_t>(ZTMappingTag::TARGET, 0), Target(Pass(1)));
    EXPECT_EQ(Control(1, "select")->GetProperty<int>(ZTMappingTag::FUNCTION, 0), 2);
    EXPECT_EQ(Control(1, "enabled")->GetProperty<int>(ZTMappingTag::FUNCTION, 0), 1);
}

TEST_F(PassesViewTest, RemovingTakesTheConfirmationMenuAndRowsAreReused)
{
    // Three added passes and the default one make four, so four rows are created when the view
    // binds.
    for (int i = 0; i < 3; ++i)
        mDocument->AddRenderPass();
    mView->SetDocument(mDocument.get());
    v::GUIMenu* menu = mServices.mMenu.get();

    // The click only arms the shared menu: it retitles the heading and waits. The pass goes away
    // later, when the menu's choose event arrives.
    Click(Control(2, "delete"));
    ASSERT_EQ(mDocument->GetPasses().size(), 4u) << "the button alone removes nothing";
    EXPECT_EQ(menu->GetItemTitle(0), "Remove Pass...");

    // Armed by someone else afterwards: the choice is not ours.
    menu->mName = "other";
    // The menu is shared, so its choose event also reaches a view that armed it earlier. The view
    // recognises its own request by the menu's name, and with another name it must remove nothing.
    menu->mChooseEvent.Notify(menu, v::VoidEventArg());
    EXPECT_EQ(mDocument->GetPasses().size(), 4u);

    // Taken before the removal, because afterwards index 2 gives the pass that used to be at index
    // 3.
    ZTPass* third = Pass(2);
    Click(Control(2, "delete"));
    menu->mChooseEvent.Notify(menu, v::VoidEventArg());
    ASSERT_EQ(mDocument->GetPasses().size(), 3u);
    // Three rows are visible out of four children: the surplus row is hidden, not destroyed.
    EXPECT_EQ(VisibleRows(), 3u);
    EXPECT_EQ(mView->GetChildren().size(), 4u);
    EXPECT_EQ(third->mEnabledEvent.GetHandlerCount(), 0u) << "a removed pass keeps no handler of the list";

    // The new pass must take over this very row object, which is why pointers are compared. Its
    // label must also change to "C", since the row last showed a render pass.
    v::GUIView* hidden = Row(3);
    mDocument->AddComputePass();
    EXPECT_EQ(Row(3), hidden);
    EXPECT_TRUE(hidden->IsVisible());
    EXPECT_EQ(static_cast<v::GUILabel*>(Control(3, "type"))->GetText(), "C");
}

TEST_F(PassesViewTest, BindingSubscribesOnceAndEveryUnbindingLetsGo)
{
    // The document may have handlers of its own on this event, so the counts below are compared
    // with this value and not with zero.
    const size_t baseline = mDocument->mSelectedPassEvent.GetHandlerCount();
    mView->SetDocument(mDocument.get());
    // Binding the same document a second time must not subscribe again; a double handler would
    // make the count baseline + 2 here, and one of the two could outlive the unbinding.
    mView->SetDocument(mDocument.get());
    EXPECT_EQ(mDocument->mSelectedPassEvent.GetHandlerCount(), baseline + 1);
    EXPECT_EQ(Pass(0)->mLabelEvent.GetHandlerCount(), 1u);

    // Unbinding hides all the rows and removes the handlers from both the document and its passes.
    mView->SetDocument(nullptr);
    EXPECT_EQ(VisibleRows(), 0u);
    EXPECT_EQ(mDocument->mSelectedPassEvent.GetHandlerCount(), baseline);
    EXPECT_EQ(Pass(0)->mLabelEvent.GetHandlerCount(), 0u);

    mView->SetDocument(mDocument.get());
    // Here the view is destroyed while still bound, so its destructor has to do the unsubscribing.
    // The SetEnabled call further down fires the pass's event once more; a handler left behind
    // would run on a destroyed view.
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
    // Updating with no document must be harmless and leave no row visible.
    mView->UpdateRows();
    EXPECT_EQ(VisibleRows(), 0u);
}

// A model handler that drops the last reference of a page while the page's own change is running.
template <class Page>
struct PageDropper {
    // Empties the referenced owner in the middle of the event, so the page dies while its own
    // handler is still further up the call stack.
    bool Drop(void*, v::VoidEventArg&)
    {
        page.reset();
        return false;
    }
    // A reference to the fixture's own owner, not a second owner: a copy would hold another
    // reference and keep the page alive through Drop.
    v::RefOwner<Page>& page;
};

class PassPropertiesViewTest : public PassPagesTest {
protected:
    void SetUp() override
    {
        PassPagesTest::SetUp();
        mView.reset(new ZTPassPropertiesView());
    }

    void TearDown() override
    {
        mView.reset();
        PassPagesTest::TearDown();
    }

    // Gives null when the pass at this index is of the other kind, so each test picks indices that
    // match the order in which it added its passes.
    ZTRenderPass* Render(size_t index) const { return dynamic_cast<ZTRenderPass*>(Pass(index)); }
    ZTComputePass* Compute(size_t index) const { return dynamic_cast<ZTComputePass*>(Pass(index)); }

    v::RefOwner<ZTPassPropertiesView> mView;
};

TEST_F(PassPropertiesViewTest, RowsFollowTheKindOfTheSelectedPass)
{
    mDocument->AddComputePass();
    mDocument->SetSelectedPassIndex(0);
    mView->SetDocument(mDocument.get());
    ZTRenderPass* render = Render(0);
    // The path is set while another primitive is in use, so the pass keeps it but the page does
    // not show its row. Choosing entry 5, "File...", then reveals the row with the path already
    // filled in.
    render->SetPrimitivePath("/nowhere/model.obj");
    EXPECT_FALSE(RowShown(mView->mPathField->GetParent()));
    Choose(mView->mPrimitivePopup, 5);
    EXPECT_EQ(mView->mPrimitivePopup->GetSelectedTitle(), "File...");
    EXPECT_EQ(render->mPrimitiveIndex, 5u);
    EXPECT_EQ(mView->mPathField->GetText(), "/nowhere/model.obj");

    struct Row {
        v::GUIView* control;
        bool render;
        bool compute;
    };
    // Lists, for each control, whether its row belongs to a render pass and to a compute pass. The
    // path field sits one level deeper than the others, so its parent is given here. Its row
    // counts as shown for the render pass only because "File..." is still chosen.
    const std::vector<Row> rows{
        {mView->mTypeLabel, true, true},           {mView->mEnabledBox, true, true},
        {mView->mNameField, true, true},           {mView->mPrimitivePopup, true, false},
        {mView->mPathField->GetParent(), true, false}, {mView->mPrimitiveTypePopup, true, false},
        {mView->mInstancesStepper, true, false},   {mView->mGroupSteppers[0], false, true},
        {mView->mGroupSteppers[2], false, true},   {mView->mThreadSteppers[1], false, true},
    };
    // The compute pass first, while the render pass shows its mesh file.
    for (uint64_t selected : {1u, 0u}) {
        // Changing the selection is enough; the page is not bound again. Going to the compute pass
        // first checks that the file row is hidden there even though the render pass uses a file,
        // and going back checks that it returns.
        mDocument->SetSelectedPassIndex(selected);
        const bool compute = selected == 1;
        EXPECT_EQ(mView->mTypeLabel->GetText(), compute ? "COMPUTE" : "RENDER");
        for (size_t i = 0; i < rows.size(); ++i)
            EXPECT_EQ(RowShown(rows[i].control), compute ? rows[i].compute : rows[i].render)
                << "row " << i << ", pass " << selected;
    }

    // Picking a built-in primitive writes index 1 to the pass and hides the path row again.
    Choose(mView->mPrimitivePopup, 1);
    EXPECT_EQ(render->mPrimitiveIndex, 1u);
    EXPECT_FALSE(RowShown(mView->mPathField->GetParent()));
}

// The model reader's answers reach the view through the pass's primitive event.
TEST_F(PassPropertiesViewTest, AModelThatCannotBeReadSaysWhyUntilAnotherPrimitiveOrFile)
{
    const std::string folder = zt::test::MakeTempDir("models");
    const std::string crash = folder + "/crash.x";
    const std::string good = folder + "/good.obj";
    // The content is made to crash the model reader. The crash is expected back as text on the
    // page, while the test itself carries on.
    zt::test::WriteAll(crash, zt_models::CrashingX());
    zt::test::WriteAll(good, zt_models::TriangleOBJ());
    mView->SetDocument(mDocument.get());
    ZTRenderPass* render = Render(0);
    // Waits for the reader by polling every 5 ms and delivering finished models on this thread,
    // for at most 30 seconds. The result is false on a timeout, so ASSERT_TRUE(read()) fails
    // instead of hanging. When nothing is being read it returns true at once.
    const auto read = [&] {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (render->IsReadingMesh() && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            v::ModelReader::DeliverReadModels();
        }
        return !render->IsReadingMesh();
    };
    // The message takes two rows, a label and a reason, and counts as shown only when both are
    // visible.
    const auto says = [&] { return RowShown(mView->mMeshReadError.mLabel) && RowShown(mView->mMeshReadError.mReason); };
    EXPECT_FALSE(says());

    Choose(mView->mPrimitivePopup, 5);
    Commit(mView->mPathField, crash);
    EXPECT_FALSE(says()) << "nothing is known while the file is read";
    ASSERT_TRUE(read());
    EXPECT_TRUE(says());
    EXPECT_EQ(mView->mMeshReadError.mLabel->GetText(), "This model cannot be read");
    EXPECT_EQ(mView->mMeshReadError.mReason->GetText(), "the model reader crashed on it (SIGSEGV)\n");

    // Another primitive hides it; the file again brings it back.
    Choose(mView->mPrimitivePopup, 2);
    EXPECT_FALSE(says());
    Choose(mView->mPrimitivePopup, 5);
    // Choosing the file again may start a new read, so the result is awaited before the message is
    // checked.
    ASSERT_TRUE(read());
    EXPECT_TRUE(says());

    Commit(mView->mPathField, good);
    ASSERT_TRUE(read());
    EXPECT_FALSE(says());
    // A file that can be read also clears the error kept by the pass, not just the rows on the
    // page.
    EXPECT_EQ(render->GetMeshReadError(), "");
}

TEST_F(PassPropertiesViewTest, PrimitiveTypesWithoutAnEntryLeaveThePopupAlone)
{
    mView->SetDocument(mDocument.get());
    ZTRenderPass* render = Render(0);
    render->SetPrimitiveType(v::PrimitiveType::LINES);
    EXPECT_EQ(mView->mPrimitiveTypePopup->GetSelectedTitle(), "LINES");
    // The menu has no entry for these two types, so the popup keeps the last title it could show,
    // LINES, although the pass itself has changed.
    for (v::PrimitiveType type : {v::PrimitiveType::PATCHES, v::PrimitiveType::TRIANGLE_FAN}) {
        render->SetPrimitiveType(type);
        EXPECT_EQ(mView->mPrimitiveTypePopup->GetSelectedTitle(), "LINES");
    }
    Choose(mView->mPrimitiveTypePopup, 4);
    EXPECT_EQ(render->mPrimitiveType, v::PrimitiveType::TRIANGLE_STRIP);
    // A code past the table shows as its first entry.
    render->mPrimitiveType = static_cast<v::PrimitiveType>(42);
    mView->UpdateValues();
    EXPECT_EQ(mView->mPrimitiveTypePopup->GetSelectedTitle(), "POINTS");

    // The stepper takes a thousands separator: "1,001" is read as 1001, and one step down then
    // gives 1000, the count that the refusals below must keep.
    Commit(mView->mInstancesStepper->mTextField, "1,001");
    EXPECT_EQ(render->mInstanceCount, 1001);
    Click(mView->mInstancesStepper->mButtonDown);
    EXPECT_EQ(render->mInstanceCount, 1000);
    // A count past the pass's limit is refused in words under the field, which shows the count kept, until a
    // count is taken.
    EXPECT_FALSE(mView->mInstancesRefused.mLabel->GetParent()->IsVisible());
    // The words name the count typed, also past what the field holds, and what it is weighed against.
    for (const char* typed : {"2147483648", "1165"}) {
        SCOPED_TRACE(typed);
        Commit(mView->mInstancesStepper->mTextField, typed);
        EXPECT_EQ(render->mInstanceCount, 1000);
        EXPECT_EQ(mView->mInstancesStepper->mValue, 1000);
        EXPECT_TRUE(mView->mInstancesRefused.mLabel->GetParent()->IsVisible());
        EXPECT_EQ(mView->mInstancesRefused.mReason->GetText(),
                  std::string(typed) + " instances are more than the 1164 this pass may draw in a frame (6 vertices each, "
                                       "on a 1280 x 720 target); it keeps drawing 1000.\n");
    }
    // The limit itself is allowed: 1164 is accepted, 1165 was not. Taking a valid count also hides
    // the message.
    Commit(mView->mInstancesStepper->mTextField, "1164");
    EXPECT_EQ(render->mInstanceCount, 1164);
    EXPECT_FALSE(mView->mInstancesRefused.mLabel->GetParent()->IsVisible());
}

TEST_F(PassPropertiesViewTest, DispatchSteppersWriteAllThreeAxes)
{
    mDocument->AddComputePass();
    mDocument->SetSelectedPassIndex(1);
    ZTComputePass* compute = Compute(1);
    // The values are set before the page is bound, so the steppers have to read them at binding
    // and not from a change event.
    compute->SetGroups({2, 3, 4});
    compute->SetThreads({8, 8, 1});
    mView->SetDocument(mDocument.get());
    EXPECT_EQ(mView->mGroupSteppers[1]->mValue, 3);
    EXPECT_EQ(mView->mThreadSteppers[0]->mValue, 8);

    // Only the y axis moves, from 3 to 4. The pass takes all three axes as one vector, so the page
    // must write x and z back unchanged.
    Click(mView->mGroupSteppers[1]->mButtonUp);
    EXPECT_EQ(compute->GetGroups(), glm::ivec3(2, 4, 4));
    Commit(mView->mThreadSteppers[0]->mTextField, "16");
    EXPECT_EQ(compute->GetThreads(), glm::ivec3(16, 8, 1));
    // The pass caps what the stepper allows; the stepper then shows the pass's value.
    Commit(mView->mGroupSteppers[2]->mTextField, "99999999");
    // The z axis is capped, not refused. With 2 x 4 x 65535 groups of 16 x 8 x 1 threads the pass
    // is at 524280 x 128 = 67107840 invocations, just under the limit of 67108864, so nearly any
    // further increase is too much.
    EXPECT_EQ(compute->GetGroups(), glm::ivec3(2, 4, ZTComputePass::MAX_GROUPS));
    EXPECT_EQ(mView->mGroupSteppers[2]->mValue, ZTComputePass::MAX_GROUPS);
    // A render pass's steppers do not reach the compute pass.
    Click(mView->mInstancesStepper->mButtonUp);
    EXPECT_EQ(compute->GetGroups(), glm::ivec3(2, 4, ZTComputePass::MAX_GROUPS));
    // Groups and threads that together would make more invocations than a frame may take are refused in words.
    EXPECT_FALSE(mView->mDispatchRefused.mLabel->GetParent()->IsVisible());
    // 65535 on the x axis is within the range of one axis, but the product with the other axes and
    // the threads is far past the limit. The pass keeps its groups and the stepper goes back to 2.
    Commit(mView->mGroupSteppers[0]->mTextField, "65535");
    EXPECT_EQ(compute->GetGroups(), glm::ivec3(2, 4, ZTComputePass::MAX_GROUPS));
    EXPECT_EQ(mView->mGroupSteppers[0]->mValue, 2);
    EXPECT_TRUE(mView->mDispatchRefused.mLabel->GetParent()->IsVisible());
    // Doubling the x threads from 16 to 32 gives 524280 x 256 = 134215680, over 67108864, so it is
    // refused; the reason names this total and the 67107840 that stays in force. Groups and
    // threads share this one message.
    Commit(mView->mThreadSteppers[0]->mTextField, "32");
    EXPECT_EQ(compute->GetThreads(), glm::ivec3(16, 8, 1));
    EXPECT_EQ(mView->mDispatchRefused.mReason->GetText(),
              "134215680 invocations (groups times threads) are more than the 67108864 a pass may run in a frame; it "
              "keeps 67107840.\n");
    // With 8 threads on x the total falls to 524280 x 64 = 33553920, which is accepted, and the
    // message left by the earlier refusals disappears.
    Commit(mView->mThreadSteppers[0]->mTextField, "8");
    EXPECT_EQ(compute->GetThreads(), glm::ivec3(8, 8, 1));
    EXPECT_FALSE(mView->mDispatchRefused.mLabel->GetParent()->IsVisible());
}

TEST_F(PassPropertiesViewTest, NameAndEnabledWriteToTheSelectedPassOnly)
{
    mDocument->AddRenderPass();
    mDocument->SetSelectedPassIndex(0);
    const std::string label = Pass(0)->GetLabel();
    // Unbound, the controls change nothing.
    Toggle(mView->mEnabledBox);
    Commit(mView->mNameField, "Unbound");
    EXPECT_TRUE(Pass(0)->IsEnabled());
    EXPECT_EQ(Pass(0)->GetLabel(), label);
    // The fallback is -1, so reading 0 shows that the target property is present and holds zero,
    // rather than being absent.
    EXPECT_EQ(mView->mEnabledBox->GetProperty<int64_t>(ZTMappingTag::TARGET, -1), 0);

    // A pass list is bound next to the page to check that a name typed on the page reaches other
    // views through the pass.
    v::RefOwner<ZTPassesView> list(new ZTPassesView());
    list->SetDocument(mDocument.get());
    mView->SetDocument(mDocument.get());
    EXPECT_TRUE(mView->mEnabledBox->mChecked);
    EXPECT_EQ(mView->mEnabledBox->GetProperty<int64_t>(ZTMappingTag::TARGET, 0), Target(Pass(0)));
    EXPECT_EQ(mView->mEnabledBox->GetProperty<int>(ZTMappingTag::FUNCTION, 0), 1);
    EXPECT_EQ(mView->mEnabledBox->GetProperty<int32_t>(ZTMappingTag::MODE, 0), 1);

    Commit(mView->mNameField, "Blur");
    EXPECT_EQ(Pass(0)->GetLabel(), "Blur");
    EXPECT_EQ(static_cast<v::GUIButton*>(list->GetChildren()[0]->FindChild("name"))->mLabel->GetText(), "Blur");

    // The page must move its target and its writes to the newly selected pass without being bound
    // again; pass 0 stays enabled when the box is toggled.
    mDocument->SetSelectedPassIndex(1);
    EXPECT_EQ(mView->mEnabledBox->GetProperty<int64_t>(ZTMappingTag::TARGET, 0), Target(Pass(1)));
    Toggle(mView->mEnabledBox);
    EXPECT_FALSE(Pass(1)->IsEnabled());
    EXPECT_TRUE(Pass(0)->IsEnabled());
    // The change now comes from the model, and the box has to follow it.
    Pass(1)->SetEnabled(true);
    EXPECT_TRUE(mView->mEnabledBox->mChecked);
    list->SetDocument(nullptr);
}

TEST_F(PassPropertiesViewTest, APageDroppedByTheModelDuringItsOwnChangeFinishesSafely)
{
    mView->SetDocument(mDocument.get());
    // The dropper refers to the fixture's mView, so the page loses its owner as soon as the pass
    // reports a change.
    PageDropper<ZTPassPropertiesView> dropper{mView};
    // Kept in a variable because the same handler is needed again to remove it. It points at the
    // local dropper, so it must be off the event before this function returns; the pass lives on
    // until TearDown.
    const v::EventHandler<PageDropper<ZTPassPropertiesView>, v::VoidEventArg> drop(
        &dropper, &PageDropper<ZTPassPropertiesView>::Drop);
    Pass(0)->mEnabledEvent.AddHandler(drop);
    // The chain is: the box reports, the page switches the pass off, the pass fires its event, and
    // Drop releases the page. The calls then return through the handler of a page nobody else
    // owns, which must therefore hold itself until it is done.
    Toggle(mView->mEnabledBox);
    EXPECT_EQ(mView.get(), nullptr);
    EXPECT_FALSE(Pass(0)->IsEnabled());
    Pass(0)->mEnabledEvent.RemoveHandler(drop);
    EXPECT_EQ(Pass(0)->mEnabledEvent.GetHandlerCount(), 0u) << "the dropped page let go of the pass";
    EXPECT_EQ(Pass(0)->mLabelEvent.GetHandlerCount(), 0u);
}

class ShaderStagesViewTest : public PassPagesTest {
protected:
    // The stage services are set before the view is created, so the view can ask for the mask from
    // the start. TearDown goes the other way and removes them only after the view is gone.
    void SetUp() override
    {
        PassPagesTest::SetUp();
        ZTApplicationServices::Set(&mStageMask);
        mView.reset(new ZTShaderStagesView());
    }

    void TearDown() override
    {
        mView.reset();
        ZTApplicationServices::Set(nullptr);
        PassPagesTest::TearDown();
    }

    v::GUIView* Box(size_t slot, const char* name) const { return mView->GetRow(slot)->FindChild(name); }
    // Lists the visibility of the rows in slot order, so a test can compare the whole list in one
    // step: Vertex is first, Fragment fifth and Compute last.
    std::vector<bool> Shown() const
    {
        std::vector<bool> shown;
        for (size_t slot = 0; slot < ZTShaderStagesView::kSlotCount; ++slot)
            shown.push_back(mView->GetRow(slot)->IsVisible());
        return shown;
    }
    // Posting only queues the notification; Dispatch delivers it before this returns, so the
    // caller can check the rows right away.
    void PostConfig(const std::string& key)
    {
        v::NotificationCenter* center = mApp->GetNotificationCenter();
        center->PostNotification(new v::ConfigNotification(key));
        center->Dispatch();
    }

    StageMaskServices mStageMask;
    v::RefOwner<ZTShaderStagesView> mView;
};

TEST_F(ShaderStagesViewTest, RowsFollowThePassKindAndTheRenderersStages)
{
    using Rows = std::vector<bool>;
    // 17 is 16 + 1, that is bits 0 and 4, so a render pass shows only its vertex and fragment
    // rows. The compute row does not depend on the mask: it appears for the compute pass although
    // bit 5 is not set.
    mStageMask.mMask = 17;
    mDocument->AddComputePass();
    mDocument->SetSelectedPassIndex(0);
    mView->SetDocument(mDocument.get());
    EXPECT_EQ(Shown(), Rows({true, false, false, false, true, false}));
    mDocument->SetSelectedPassIndex(1);
    EXPECT_EQ(Shown(), Rows({false, false, false, false, false, true}));
    EXPECT_EQ(mView->GetRow(5)->mName, "Compute");
    EXPECT_EQ(static_cast<v::GUIButton*>(Box(5, "stage_name"))->mLabel->GetText(), "Compute");

    // 31 sets bits 0 to 4, all the stages of a render pass. The selected pass is a compute pass,
    // so the larger mask must not bring up any of those rows.
    mStageMask.mMask = 31;
    PostConfig(kConfigGeneralRenderer);
    EXPECT_EQ(Shown(), Rows({false, false, false, false, false, true})) << "a compute pass keeps its one row";
    mDocument->SetSelectedPassIndex(0);
    // Brings the rows back to the two-stage state, then changes the mask without telling the view.
    // An unrelated setting must leave the rows as they are; only the renderer's key makes the view
    // read the mask again.
    mStageMask.mMask = 17;
    mView->UpdateRows();
    mStageMask.mMask = 31;
    PostConfig("general.ui.scale");
    EXPECT_EQ(Shown(), Rows({true, false, false, false, true, false}));
    PostConfig(kConfigGeneralRenderer);
    EXPECT_EQ(Shown(), Rows({true, true, true, true, true, false}));
}

TEST_F(ShaderStagesViewTest, TicksShowTheFlagsAndAClickAsksForTheOpposite)
{
    mView->SetDocument(mDocument.get());
    ZTPass* pass = Pass(0);
    ASSERT_EQ(pass->GetSelectedShaderStageIndex(), 4u);
    EXPECT_TRUE(White(Box(4, "stage_selected")));
    EXPECT_FALSE(White(Box(0, "stage_selected")));

    struct Flag {
        size_t slot;
        const char* box;
        bool (ZTPass::*query)(uint64_t) const;
        // The hidden box works the other way round: its icon is white while the stage is visible.
        // The locked and enabled boxes are white while their flag is set.
        bool whiteWhenSet;
    };
    for (const Flag& flag : std::vector<Flag>{{0, "stage_hidden", &ZTPass::IsShaderStageHidden, false},
                                              {1, "stage_locked", &ZTPass::IsShaderStageLocked, true},
                                              {3, "stage_enabled", &ZTPass::IsShaderStageEnabled, true}}) {
        // Two clicks take each flag to the opposite value and back, so both directions are checked
        // whatever the flag was at the start. The box stays checked throughout.
        for (int click = 0; click < 2; ++click) {
            const bool before = (pass->*flag.query)(flag.slot);
            Click(Box(flag.slot, flag.box));
            const bool after = (pass->*flag.query)(flag.slot);
            EXPECT_NE(after, before) << flag.box;
            EXPECT_EQ(White(Box(flag.slot, flag.box)), after == flag.whiteWhenSet) << flag.box;
            EXPECT_TRUE(static_cast<v::GUICheckbox*>(Box(flag.slot, flag.box))->mChecked) << flag.box;
        }
    }

    // The vertex, fragment and compute stages cannot be switched from the list, so their enabled
    // boxes are disabled and carry no function that a mapping could learn.
    for (size_t slot : {0u, 4u, 5u}) {
        EXPECT_FALSE(Box(slot, "stage_enabled")->IsEnabled()) << slot;
        EXPECT_FALSE(Box(slot, "stage_enabled")->mProperties.count(ZTMappingTag::FUNCTION)) << slot;
    }
    // Click gets past the disabled state, so this checks that the handler or the pass refuses as
    // well.
    Click(Box(0, "stage_enabled"));
    EXPECT_TRUE(pass->IsShaderStageEnabled(0)) << "the vertex stage cannot be switched off";

    Click(Box(3, "stage_name"));
    EXPECT_EQ(pass->GetSelectedShaderStageIndex(), 3u);
    EXPECT_TRUE(White(Box(3, "stage_selected")));
    EXPECT_FALSE(White(Box(4, "stage_selected")));
    Click(Box(1, "stage_selected"));
    EXPECT_EQ(pass->GetSelectedShaderStageIndex(), 1u);

    struct Tag {
        size_t slot;
        const char* box;
        int function;
    };
    // For the stages of a render pass the numbers rise with the slot: selecting is 3 + slot, so
    // slot 3 gives 6, and enabling is 7 + slot, so slot 1 gives 8 and slot 3 gives 10. The compute
    // slot has no select function and carries -1.
    for (const Tag& tag : std::vector<Tag>{{3, "stage_selected", 6}, {3, "stage_name", 6}, {3, "stage_enabled", 10},
                                           {1, "stage_enabled", 8}, {0, "stage_selected", 3}, {5, "stage_selected", -1}}) {
        v::GUIView* control = Box(tag.slot, tag.box);
        EXPECT_EQ(control->GetProperty<int>(ZTMappingTag::FUNCTION, 0), tag.function) << tag.slot << tag.box;
        EXPECT_EQ(control->GetProperty<int32_t>(ZTMappingTag::MODE, 0), 1) << tag.slot << tag.box;
        EXPECT_EQ(control->GetProperty<int64_t>(ZTMappingTag::TARGET, 0), Target(pass)) << tag.slot << tag.box;
    }
}

TEST_F(ShaderStagesViewTest, AWatchedStageStaysLockedAndUnboundRowsChangeNothing)
{
    const std::string file = zt::test::MakeTempDir("stage-list-watch") + "/watched.frag";
    // The file has to exist before the watch is turned on; the pass refuses to watch a path where
    // there is none.
    zt::test::WriteAll(file, "void main() {}\n");
    ZTPass* pass = Pass(0);
    pass->SetShaderStageFileWatchPath(4, file);
    pass->SetShaderStageFileWatch(4, true);
    ASSERT_TRUE(pass->IsShaderStageFileWatch(4));
    mView->SetDocument(mDocument.get());
    EXPECT_TRUE(White(Box(4, "stage_locked")));
    // Watching has locked the stage, and this click asks for the opposite. The pass must refuse,
    // and the tick must stay white instead of showing the state that was asked for.
    Click(Box(4, "stage_locked"));
    EXPECT_TRUE(pass->IsShaderStageLocked(4));
    EXPECT_TRUE(White(Box(4, "stage_locked")));
    pass->SetShaderStageFileWatch(4, false);

    mView->SetDocument(nullptr);
    EXPECT_TRUE(White(Box(4, "stage_locked"))) << "the rows keep what they showed";
    // Without a document the rows are still there and their handlers still run, but they must not
    // reach the pass they showed before.
    Click(Box(0, "stage_hidden"));
    Click(Box(2, "stage_name"));
    EXPECT_FALSE(pass->IsShaderStageHidden(0));
    EXPECT_EQ(pass->GetSelectedShaderStageIndex(), 4u);
}

class StagePropertiesViewTest : public PassPagesTest {
protected:
    void SetUp() override
    {
        PassPagesTest::SetUp();
        mView.reset(new ZTShaderStagePropertiesView());
    }

    void TearDown() override
    {
        mView.reset();
        PassPagesTest::TearDown();
    }

    v::RefOwner<ZTShaderStagePropertiesView> mView;
};

TEST_F(StagePropertiesViewTest, TheEnabledBoxCanBeLearnedForOptionalStagesOnly)
{
    mDocument->AddComputePass();
    mDocument->SetSelectedPassIndex(0);
    mView->SetDocument(mDocument.get());
    ZTPass* pass = Pass(0);
    // Marks the stages whose box must have no target at all; it is never compared with a property
    // value.
    constexpr int kNoTarget = -2;
    struct Case {
        uint64_t slot;
        const char* name;
        bool interactive;
        int function;
    };
    // The fragment stage first: it is the one a new pass selects.
    for (const Case& c : std::vector<Case>{{4, "Fragment", false, kNoTarget},
                                           {1, "Tess.Control", true, 8},
                                           {2, "Tess.Eval", true, 9},
                                           {3, "Geometry", true, 10},
                                           {0, "Vertex", false, kNoTarget}}) {
        // Selecting a stage on the pass is enough for the page to show it. Going from Fragment to
        // Tess.Control and at last from Geometry to Vertex also checks that the target is added
        // and then taken away again.
        pass->SetSelectedShaderStageIndex(c.slot);
        EXPECT_EQ(mView->mNameLabel->GetText(), c.name);
        EXPECT_EQ(mView->mEnabledBox->mChecked, pass->IsShaderStageEnabled(c.slot)) << c.name;
        EXPECT_EQ(mView->mEnabledBox->IsEnabled(), c.interactive) << c.name;
        EXPECT_EQ(mView->mEnabledBox->GetProperty<int32_t>(ZTMappingTag::MODE, 0), 1) << c.name;
        if (c.function == kNoTarget) {
            EXPECT_TRUE(mView->mEnabledBox->mChecked) << c.name;
            EXPECT_FALSE(mView->mEnabledBox->mProperties.count(ZTMappingTag::TARGET)) << c.name;
        } else {
            EXPECT_EQ(mView->mEnabledBox->GetProperty<int64_t>(ZTMappingTag::TARGET, 0), Target(pass)) << c.name;
            EXPECT_EQ(mView->mEnabledBox->GetProperty<int>(ZTMappingTag::FUNCTION, 0), c.function) << c.name;
        }
    }
    pass->SetSelectedShaderStageIndex(1);
    Toggle(mView->mEnabledBox);
    EXPECT_EQ(pass->IsShaderStageEnabled(1), mView->mEnabledBox->mChecked);

    // The compute stage's box does carry a target, unlike those of the vertex and fragment stages,
    // even though the pass refuses to switch that stage.
    mDocument->SetSelectedPassIndex(1);
    EXPECT_EQ(mView->mNameLabel->GetText(), "Compute");
    EXPECT_EQ(mView->mEnabledBox->GetProperty<int64_t>(ZTMappingTag::TARGET, 0), Target(Pass(1)));
    // The pass refuses to switch its compute stage and fires nothing: the box goes back by itself.
    Toggle(mView->mEnabledBox);
    EXPECT_TRUE(Pass(1)->IsShaderStageEnabled(5));
    EXPECT_TRUE(mView->mEnabledBox->mChecked);
}

TEST_F(StagePropertiesViewTest, WatchingAFileLocksTheStageAndARefusedPathUnchecks)
{
    const std::string folder = zt::test::MakeTempDir("stage-properties-watch");
    mView->SetDocument(mDocument.get());
    ZTPass* pass = Pass(0);

    // The pass stores the path even though no such file exists; the check comes only when the
    // watch is turned on. It then fails, the watch box unchecks itself, and the stage is left
    // unlocked.
    Commit(mView->mWatchPathField, folder + "/missing.frag");
    EXPECT_EQ(pass->GetShaderStageFileWatchPath(4), folder + "/missing.frag");
    Toggle(mView->mWatchBox);
    EXPECT_FALSE(pass->IsShaderStageFileWatch(4));
    EXPECT_FALSE(mView->mWatchBox->mChecked);
    EXPECT_FALSE(mView->mLockedBox->mChecked);

    const std::string file = folder + "/watched.frag";
    zt::test::WriteAll(file, "void main() {}\n");
    Commit(mView->mWatchPathField, file);
    Toggle(mView->mWatchBox);
    EXPECT_TRUE(pass->IsShaderStageFileWatch(4));
    EXPECT_TRUE(mView->mLockedBox->mChecked);
    Toggle(mView->mLockedBox);
    EXPECT_TRUE(pass->IsShaderStageLocked(4)) << "a watched stage stays locked";
    EXPECT_TRUE(mView->mLockedBox->mChecked);
    // Ending the watch does not unlock the stage. The lock box is therefore still checked, and the
    // next toggle is the one that unlocks it, now that no watch holds the lock.
    Toggle(mView->mWatchBox);
    Toggle(mView->mLockedBox);
    EXPECT_FALSE(pass->IsShaderStageLocked(4));

    // The browse button does not open a file itself; it posts an open request to the editor
    // services, which this fixture keeps. The "file_watch" property marks what the chosen file is
    // for. The path is left empty although the stage already has a watch path.
    Click(mView->mBrowseButton);
    ASSERT_EQ(mServices.mPosted.size(), 1u);
    auto* request = dynamic_cast<ZTFileNotification*>(mServices.mPosted[0].get());
    ASSERT_NE(request, nullptr);
    EXPECT_EQ(request->mFileType, 1);
    EXPECT_EQ(request->mAction, v::FileNotification::kOpen);
    EXPECT_TRUE(request->mPath.empty());
    ASSERT_TRUE(request->mProperties.count("file_watch"));
    EXPECT_TRUE(request->mProperties.at("file_watch").convert<bool>());
}

// Every page of the pass and stage tabs, bound together as the control panel binds them.
TEST_F(PassPagesTest, PagesLetGoOfARemovedPassAndOfTheirDocument)
{
    // Adds up the handlers on nine events of a pass, so a handler left on any of them shows as a
    // difference from the baseline.
    auto handlers = [](ZTRenderPass* pass) {
        return pass->mEnabledEvent.GetHandlerCount() + pass->mLabelEvent.GetHandlerCount() +
               pass->mPrimitiveEvent.GetHandlerCount() + pass->mInstanceCountEvent.GetHandlerCount() +
               pass->mSelectedShaderStageEvent.GetHandlerCount() + pass->mShaderStageEnabledEvent.GetHandlerCount() +
               pass->mShaderStageHiddenEvent.GetHandlerCount() + pass->mShaderStageLockedEvent.GetHandlerCount() +
               pass->mShaderStageFileWatchEvent.GetHandlerCount();
    };
    mDocument->AddRenderPass();
    mDocument->SetSelectedPassIndex(1);
    auto* first = dynamic_cast<ZTRenderPass*>(Pass(0));
    auto* second = dynamic_cast<ZTRenderPass*>(Pass(1));
    // Both passes are counted before any page exists, so the comparisons hold even if a pass has
    // handlers of its own.
    const size_t passBaseline = handlers(second);
    const size_t firstBaseline = handlers(first);
    const size_t documentBaseline = mDocument->mSelectedPassEvent.GetHandlerCount();

    v::RefOwner<ZTPassPropertiesView> properties(new ZTPassPropertiesView());
    v::RefOwner<ZTShaderStagesView> stages(new ZTShaderStagesView());
    v::RefOwner<ZTShaderStagePropertiesView> stageProperties(new ZTShaderStagePropertiesView());
    auto bind = [&](ZTDocument* document) {
        properties->SetDocument(document);
        stages->SetDocument(document);
        stageProperties->SetDocument(document);
    };
    bind(mDocument.get());
    // Bound twice on purpose: the three pages together must still add only 12 handlers to the
    // selected pass, and one each to the document's selection event.
    bind(mDocument.get());
    EXPECT_EQ(handlers(second), passBaseline + 12);
    EXPECT_EQ(mDocument->mSelectedPassEvent.GetHandlerCount(), documentBaseline + 3);

    // Removes the selected pass. The pages must let go of it at once and move to the pass that is
    // left, and the removed one is read only before the events are drained.
    mDocument->RemovePass(1);
    EXPECT_EQ(handlers(second), passBaseline);
    EXPECT_EQ(properties->GetPass(), first);
    EXPECT_EQ(stages->GetPass(), first);
    EXPECT_EQ(stageProperties->GetPass(), first);
    DrainEvents();

    bind(nullptr);
    EXPECT_EQ(handlers(first), firstBaseline);
    EXPECT_EQ(mDocument->mSelectedPassEvent.GetHandlerCount(), documentBaseline);
    bind(mDocument.get());
    // The pages are destroyed while bound, so their destructors have to bring both counts back to
    // the baselines.
    properties.reset();
    stages.reset();
    stageProperties.reset();
    EXPECT_EQ(handlers(first), firstBaseline);
    EXPECT_EQ(mDocument->mSelectedPassEvent.GetHandlerCount(), documentBaseline);

    // The document dying first clears the links; the pages then hold nothing and change nothing.
    properties.reset(new ZTPassPropertiesView());
    stages.reset(new ZTShaderStagesView());
    stageProperties.reset(new ZTShaderStagePropertiesView());
    bind(mDocument.get());
    // The document goes away while three pages still refer to it; after draining, their document
    // and pass must read as null, not as stale pointers.
    mDocument.reset();
    DrainEvents();
    EXPECT_EQ(properties->GetDocument(), nullptr);
    EXPECT_EQ(properties->GetPass(), nullptr);
    EXPECT_EQ(stageProperties->GetPass(), nullptr);
    // The pages' own handlers and updates run once more with neither document nor pass, and each
    // has to cope with the null pass.
    Toggle(properties->mEnabledBox);
    Toggle(stageProperties->mLockedBox);
    properties->UpdateValues();
    stageProperties->UpdateValues();
}

} // namespace
