// Popups and modal views of the root: placement, routing through them, the modal queue, Escape, and
// the frame drawn as one batch.
#include "RootTestSupport.h"

#include "v/gui/views/v_GUIRootClients.h"

#include <cmath>
#include <stdexcept>

namespace roottest {
namespace {

using v::Pointer;

TEST_F(RootTest, PopupsFlipNearTheEdgesAndAreClampedIntoTheWindow)
{
    // Window 320 x 200.
    struct Row {
        const char* why;
        v::Rectangle<float> anchor;
        // As the rows show, 1 opens below the anchor and 0 beside it.
        int32_t mode;
        // The size of the popup, followed by the position it must end up at.
        float w, h;
        float x, y;
    };
    // Below, y is the anchor's bottom: 10 + 20 = 30. Near the bottom, 170 + 60 passes 200, so the
    // popup ends at the anchor's top: 150 - 60 = 90. Right edges aligned give 280 + 30 - 80 = 230.
    // In the fourth row 60 units are free below and 120 above, so it goes above, and 120 - 150 =
    // -30 is clamped to 0. A popup of 260 cannot fit and keeps its bottom at the window's: 200 -
    // 260 = -60.
    const Row rows[] = {
        {"below, room", {10, 10, 50, 20}, 1, 80, 60, 10, 30},
        {"below near the bottom: above", {10, 150, 50, 20}, 1, 80, 60, 10, 90},
        {"below near the right edge: right edges aligned", {280, 10, 30, 20}, 1, 80, 60, 230, 30},
        {"below, more room above than below though it does not fit", {10, 120, 50, 20}, 1, 80, 150, 10, 0},
        {"beside, room", {10, 10, 50, 20}, 0, 80, 60, 60, 10},
        {"beside near the right edge: left of the anchor", {250, 10, 50, 20}, 0, 80, 60, 170, 10},
        {"beside near the bottom: bottom edges aligned", {10, 170, 50, 20}, 0, 80, 60, 60, 130},
        {"taller than the window: starts above it", {10, 10, 50, 20}, 1, 80, 260, 10, -60},
        {"any other mode: the origin", {100, 100, 50, 20}, 2, 80, 60, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        auto* popup = new Probe("popup", {0, 0, row.w, row.h});
        mGUI->ShowPopup(popup, nullptr, row.anchor, row.mode, false);
        EXPECT_EQ(popup->GetX(), row.x);
        EXPECT_EQ(popup->GetY(), row.y);
        mGUI->CloseAllPopups();
        // The creator's reference from new is still held here, so the popup survives the closing
        // and is destroyed now.
        popup->Release();
    }
}

// A menu that records what the root asks of it. It measures nothing: its scroll overflow is simply
// the last value passed to SetScrollable, and FitWidth reports no change of width.
class Menu : public Probe, public v::GUIPopupMenu {
public:
    using Probe::Probe;
    bool IsMenu() const override { return true; }
    void SetScrollable(bool on) override { mScrollable = on; }
    bool HasScrollOverflow() const override { return mScrollable; }
    bool FitWidth(v::Graphics2D&, float) override { return false; }
    bool mScrollable = false;
};

TEST_F(RootTest, AMenuTallerThanTheWindowScrollsAndFitsIt)
{
    auto* menu = new Menu("menu", {0, 0, 100, 500});
    mGUI->ShowPopup(menu, nullptr, {10, 10, 10, 10}, 1, false);
    EXPECT_TRUE(menu->mScrollable);
    EXPECT_EQ(menu->GetHeight(), 200.0f);
    EXPECT_EQ(menu->GetY(), 0.0f);
    mGUI->CloseAllPopups();
    // Fitting cut the menu's own height from 500 to 200, so the test sets a new one. From y 20 a
    // height of 100 ends at 120, inside the window, and scrolling must be switched off again.
    menu->SetHeight(100);
    mGUI->ShowPopup(menu, nullptr, {10, 10, 10, 10}, 1, false);
    EXPECT_FALSE(menu->mScrollable) << "shown again where it fits";
    mGUI->CloseAllPopups();
    menu->Release();
}

// The menu opens below the owner at 0,20 and the submenu beside the menu at 50,20, each 50 x 50.
// So the point 5,5 is over the owner only, and 10,30 is over the menu only.
TEST_F(RootTest, PointersThroughPopupsFollowOwnerMenuAndCaptureRules)
{
    Probe* owner = Add(new Probe("owner", {0, 0, 50, 20}));
    auto* list = new Probe("list", {0, 0, 50, 50});
    auto* menu = new Menu("menu", {0, 0, 50, 50});
    auto* submenu = new Menu("submenu", {0, 0, 50, 50});

    // The press that opens the popup is cancelled at the owner; its release over the owner keeps it open.
    Pointer(Pointer::DOWN, 5, 5);
    // The last argument is true for this popup and false for the submenu. With it the owner goes
    // on getting pointers that hit no popup, as its release and the later press at 300,190 show.
    mGUI->ShowPopup(menu, owner, owner->GetFrame(), 1, true);
    mGUI->ShowPopup(submenu, owner, menu->GetFrame(), 0, false);
    Pointer(Pointer::UP, 5, 5);
    EXPECT_EQ(mGUI->GetPopups().size(), 2u);
    EXPECT_EQ(TakeLog(), (Strings{"owner focus", "owner down 0 5,5", "menu attached", "menu cancel 0", "owner cancel 0",
                                  "submenu attached", "submenu cancel 0", "submenu cancel 0", "owner up 0 5,5",
                                  "owner blur"}));

    // A press on the lower menu closes the submenu above it; the menu gets it without a capture.
    Pointer(Pointer::DOWN, 10, 30);
    ASSERT_EQ(mGUI->GetPopups().size(), 1u);
    EXPECT_EQ(TakeLog(), (Strings{"submenu detached", "menu down 0 10,30"}));
    // A press outside everything reaches the owner (forwarding) and closes the popups.
    Pointer(Pointer::DOWN, 300, 190);
    EXPECT_TRUE(mGUI->GetPopups().empty());
    EXPECT_EQ(TakeLog(), (Strings{"menu cancel 0", "owner down 0 300,190", "menu detached"}));

    // A drag entering a popup that is not a menu is captured there and starts as a press.
    mGUI->ShowPopup(list, nullptr, {200, 100, 10, 10}, 1, false);
    TakeLog();
    // The list stands at 200,110, so this point is inside it. The one drag arrives as a press
    // followed by a drag, and the next one at 10,10 still reaches the list through the capture.
    Pointer(Pointer::DRAG, 205, 115);
    Pointer(Pointer::DRAG, 10, 10);
    EXPECT_EQ(TakeLog(), (Strings{"list focus", "list down 0 205,115", "list drag 0 205,115", "list drag 0 10,10"}));
    mDisplay->OnSize(300, 300);
    mGUI->SetSize(300, 300);
    EXPECT_TRUE(mGUI->GetPopups().empty()) << "a resize closes every popup";

    list->Release();
    menu->Release();
    submenu->Release();
}

// A dialog as the dialog family behaves: Escape reports Cancel, and the dialog closes itself after its
// button event.
class Dialog : public Probe, public v::GUIModalDialog {
public:
    // The root pointer is borrowed, so a dialog must not handle Escape after the display is gone.
    Dialog(const std::string& name, v::GUI* root) : Probe(name, {0, 0, 100, 50}), mRoot(root) {}
    void OnEscapeCancel() override
    {
        Log().push_back(mName + " cancelled");
        // Closing by name from inside the root's own key handling: the next queued view is shown
        // before the key returns.
        mRoot->CloseModal(this);
    }
    v::GUI* mRoot;
};

// The test holds a reference to each dialog, so closing one only detaches it and its log entries
// stay readable until the releases at the end.
TEST_F(RootTest, ModalViewsQueueAndOneEscapeClosesOneDialog)
{
    auto* first = new Dialog("first", mGUI);
    auto* second = new Dialog("second", mGUI);
    auto* third = new Dialog("third", mGUI);
    mGUI->SetScale(2.0f);
    mGUI->ShowModal(first, false, true);
    mGUI->ShowModal(second, false, true);
    mGUI->ShowModal(third, true, true);
    EXPECT_EQ(mGUI->GetModalView(), first);
    EXPECT_EQ(mGUI->GetModalQueueSize(), 2u);
    EXPECT_EQ(first->GetScale(), 2.0f);
    EXPECT_EQ(second->GetScale(), 1.0f) << "scaled when shown, not when queued";

    Key(256);
    EXPECT_EQ(mGUI->GetModalView(), second);
    EXPECT_EQ(second->GetScale(), 2.0f);
    Key(256, v::Display::KEY_ACTION_UP);
    EXPECT_EQ(mGUI->GetModalView(), second) << "the release of Escape closes nothing";
    EXPECT_EQ(TakeLog(), (Strings{"first attached", "first cancelled", "first detached", "second attached"}));

    // A queued view destroyed while it waits is skipped.
    third->Release();
    third = nullptr;
    auto* fourth = new Dialog("fourth", mGUI);
    mGUI->ShowModal(fourth, true, false);
    // The call changes nothing, neither for the shown view nor for the queue: the fourth dialog
    // still gets its turn when the second closes.
    mGUI->CloseModal(fourth);
    EXPECT_EQ(mGUI->GetModalView(), second) << "only the shown view is closed by name";
    mGUI->CloseModal(second);
    EXPECT_EQ(mGUI->GetModalView(), fourth);

    // Shown with close-on-outside-press: a press on the frame's edge keeps it, one outside closes it.
    mGUI->Draw();
    const v::Rectangle<float> frame = fourth->GetFrame();
    Pointer(Pointer::DOWN, frame.x, frame.y);
    Pointer(Pointer::UP, frame.x, frame.y);
    EXPECT_EQ(mGUI->GetModalView(), fourth);
    Pointer(Pointer::DOWN, 1, 1);
    EXPECT_EQ(mGUI->GetModalView(), nullptr);
    // With no modal view left, Escape adds no entry to the log.
    Key(256);
    EXPECT_EQ(TakeLog(), (Strings{"third destroyed", "second detached", "fourth attached", "fourth focus",
                                  "fourth down 0 60,50", "fourth up 0 60,50", "fourth detached", "fourth blur"}));

    first->Release();
    second->Release();
    fourth->Release();
}

// Menus never take the focus: once Escape has closed them one by one, keys reach the focus again.
TEST_F(RootTest, EscapeClosesTheInnermostMenuBeforeTheDialogUnderIt)
{
    auto* field = Add(new Field("field", {0, 0, 50, 20}));
    mGUI->SetFocus(field);
    auto* dialog = new Probe("dialog", {100, 50, 100, 100});
    mGUI->ShowModal(dialog, false, true);
    // The root now holds the only reference, so closing the dialog also destroys it. The two menus
    // are kept by the test until the end and are only detached.
    dialog->Release();
    auto* menu = new Menu("menu", {0, 0, 60, 40});
    auto* submenu = new Menu("submenu", {0, 0, 60, 40});
    mGUI->ShowPopup(menu, nullptr, {10, 10, 10, 10}, 1, false);
    mGUI->ShowPopup(submenu, menu, {10, 10, 10, 10}, 0, false);
    TakeLog();

    Key(256);
    Key(256, v::Display::KEY_ACTION_UP); // the release closes nothing more
    ASSERT_EQ(mGUI->GetPopups().size(), 1u);
    EXPECT_EQ(mGUI->GetPopups().back().Get(), menu);
    Key(256);
    EXPECT_TRUE(mGUI->GetPopups().empty());
    EXPECT_EQ(mGUI->GetModalView(), dialog);
    EXPECT_EQ(mGUI->GetFocus(), field);
    // The dialog is a plain Probe without OnEscapeCancel, so the root closes it itself and no
    // "cancelled" is logged.
    Key(256);
    EXPECT_EQ(mGUI->GetModalView(), nullptr);
    Key(65);
    EXPECT_EQ(TakeLog(), (Strings{"submenu detached", "menu detached", "dialog detached", "dialog destroyed", "field key 65"}));
    menu->Release();
    submenu->Release();
}

TEST_F(RootTest, TheFrameDimsBehindTheModalViewAndFitsItIntoTheWindow)
{
    auto* wide = new Probe("wide", {0, 0, 500, 51});
    mGUI->ShowModal(wide, false, true);
    mGUI->Draw();
    // The width of 500 is cut to the window's 320, which puts x at 0. The height stays, and (200 -
    // 51) / 2 = 74.5 is rounded to 75.
    EXPECT_EQ(wide->GetFrame(), (v::Rectangle<float>{0, 75, 320, 51})) << "as wide as the window, centred in whole units";
    EXPECT_EQ(wide->GetSizing().modeH, 1);

    // The dimming rectangle is the first thing drawn after the (transparent) tree.
    const auto& draws = mContext->mDraws;
    ASSERT_FALSE(draws.empty());
    const auto vertices = draws.back().GetVertices<v::Graphics2D::Vertex>();
    ASSERT_FALSE(vertices.empty());
    EXPECT_EQ(vertices[0].color, v::PackColorRGBA8(v::GUI::kDimColor));
    mGUI->CloseModalView();
    wide->Release();

    auto* stretch = new Probe("stretch", {0, 0, 10, 10});
    stretch->SetSizing({2, 2, 1.0f, 1.0f});
    mGUI->ShowModal(stretch, false, true);
    // No frame is drawn between the resize and the check: setting the root's size alone must lay
    // the modal view out again.
    mGUI->SetSize(300, 250);
    EXPECT_EQ(stretch->GetFrame(), (v::Rectangle<float>{0, 0, 300, 250}));
    mGUI->CloseModalView();
    stretch->Release();
}

// One view throws in the tree and one in a popup, so both ways of drawing have to catch the
// exception themselves.
TEST_F(RootTest, AViewThatThrowsWhileDrawingLeavesTheFrameWhole)
{
    class Broken : public Probe {
    public:
        using Probe::Probe;
        void DrawChildren(v::Graphics2D&) override { throw std::runtime_error("broken"); }
    };
    auto* popup = new Broken("popup", {0, 0, 10, 10});
    mGUI->ShowPopup(popup, nullptr, {0, 0, 10, 10}, 1, false);
    Probe* view = Add(new Broken("view", {0, 0, 10, 10}));
    // An opaque background gives the batch something to draw, and clearing the recorded draws
    // makes sure that what is checked comes from this frame.
    view->mBackgroundColor = {1, 1, 1, 1};
    mContext->mDraws.clear();
    EXPECT_NO_THROW(mGUI->Draw());
    EXPECT_FALSE(mContext->mDraws.empty()) << "the batch is still flushed";
    const v::Graphics2D& graphics = *mGUI->GetGraphics();
    // A translation or clip left behind by the exception would shift or cut whatever is drawn
    // next.
    EXPECT_TRUE(graphics.mTranslationStack.empty());
    EXPECT_TRUE(graphics.mClipStack.empty());
    mGUI->CloseAllPopups();
    popup->Release();
}

} // namespace
} // namespace roottest
