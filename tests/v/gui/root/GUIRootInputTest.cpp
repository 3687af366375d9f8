// The root's input routing: captures, focus and Tab, keys and shortcuts, text, edit commands, learn
// mode, hover, and views that die while the root still knows them.
#include "RootTestSupport.h"

#include "v/core/notifications/v_Notification.h"

namespace roottest {
namespace {

using v::Pointer;

// The logged points are the window points sent, although the button starts at 10,10: the handlers
// get window coordinates, not coordinates inside the view. The focus comes before the press, and
// the drag and release at points far outside the frame still arrive because the press captured the
// pointer.
TEST_F(RootTest, PressDragOffAndReleaseOutsideAllReachThePressedView)
{
    Add(new Probe("button", {10, 10, 40, 20}));
    Pointer(Pointer::DOWN, 20, 15);
    Pointer(Pointer::DRAG, 200, 150);
    Pointer(Pointer::UP, 250, 180);
    EXPECT_EQ(TakeLog(), (Strings{"button focus", "button down 0 20,15", "button drag 0 200,150", "button up 0 250,180"}));
    // The capture ended with the release: the next drag finds no view and only clears the focus.
    Pointer(Pointer::DRAG, 20, 15);
    // The button kept the focus after its release, so the only entry here is the blur from a drag
    // that hits nothing.
    EXPECT_EQ(TakeLog(), (Strings{"button blur"}));
    EXPECT_EQ(mGUI->GetFocus(), nullptr);
}

TEST_F(RootTest, PressesMoveTheFocusOnlyToFocusableViews)
{
    Field* field = Add(new Field("field", {0, 0, 50, 20}));
    Probe* plain = Add(new Probe("plain", {100, 0, 50, 20}));
    // The view stays a pointer target, so the press still lands on it. Only the focus passes it
    // by.
    plain->SetFlag(v::GUIView::FLAG_FOCUSABLE, false);
    Pointer(Pointer::DOWN, 10, 10);
    Pointer(Pointer::UP, 10, 10);
    EXPECT_EQ(mGUI->GetFocus(), field);
    Pointer(Pointer::DOWN, 110, 10);
    EXPECT_EQ(mGUI->GetFocus(), field) << "a press on a view that takes no focus leaves it";
    Pointer(Pointer::UP, 110, 10);
    Pointer(Pointer::DOWN, 300, 190);
    EXPECT_EQ(mGUI->GetFocus(), nullptr) << "a press on no view clears it";
}

// Tab order is the order of adding. From b the walk goes c, d and round to b, and Shift+Tab from b
// wraps backwards to d.
TEST_F(RootTest, TabCyclesInsideTheFocusGroupAndCommitsComposedText)
{
    Field* a = Add(new Field("a"));
    Probe* group = Add(new Probe("group", {0, 50, 300, 100}, false));
    group->SetFlag(v::GUIView::FLAG_FOCUS_GROUP, true);
    Field* b = Add(new Field("b"), group);
    Add(new Field("c"), group);
    Field* hidden = Add(new Field("hidden"), group);
    hidden->SetVisible(false);
    Field* disabled = Add(new Field("disabled"), group);
    disabled->SetEnabled(false);
    Field* d = Add(new Field("d"), group);
    (void)a;

    mGUI->SetFocus(b);
    // Pending composed text is set straight into the field, as if an input method had left "ka"
    // unfinished.
    b->mMarked = "ka";
    TakeLog();
    Key(258);
    // Field's InsertText does not touch mMarked, so the clearing shows up as its own call with
    // empty text. Both must reach b before its blur, or the composed text would be lost or land in
    // c.
    EXPECT_EQ(TakeLog(), (Strings{"b insert ka", "b marked ''", "b blur", "c focus"})) << "composition committed first";
    EXPECT_EQ(mDisplay->mTextInputResets, 1);
    Key(258);
    Key(258);
    EXPECT_EQ(mGUI->GetFocus(), b) << "d, then back to b: a stays outside the group, hidden and disabled are skipped";
    Key(258, v::Display::KEY_ACTION_DOWN, v::Display::MODIFIER_SHIFT);
    EXPECT_EQ(mGUI->GetFocus(), d);
    Key(258, v::Display::KEY_ACTION_UP);
    EXPECT_EQ(mGUI->GetFocus(), d) << "the release of Tab moves nothing";

    // From here d takes Tab for itself, so the log holds the key and no blur.
    d->mAcceptsTab = true;
    TakeLog();
    Key(258);
    EXPECT_EQ(TakeLog(), (Strings{"d key 258"})) << "a view that takes Tab gets it as a key";
}

TEST_F(RootTest, ShortcutsStillFireWhileATextViewHasTheFocus)
{
    Field* field = Add(new Field("field"));
    mGUI->SetFocus(field);
    struct Listener {
        int fired = 0;
        // The comma expression counts the call and then returns false.
        bool On(void*, v::Shortcut&) { return ++fired, false; }
    } listener;
    const int32_t keyS = 83;
    const v::Shortcut save(true, false, false, false, keyS);
    mDisplay->AddShortcutHandler(save, v::EventHandler<Listener, v::Shortcut>(&listener, &Listener::On));
    TakeLog();
    // This enters through OnKeyDown because the Key helper only fires mKeyEvent. The one call must
    // lead both to the focused field and to the shortcut handler, even though Field::OnKey returns
    // true.
    mDisplay->OnKeyDown(keyS, v::Display::MODIFIER_CONTROL);
    EXPECT_EQ(TakeLog(), (Strings{"field key 83"}));
    EXPECT_EQ(listener.fired, 1) << "the focused view's handling does not swallow the shortcut";
    // The handler points at the listener on this stack, so it is taken off again, with an equal
    // shortcut and handler, before the listener goes.
    mDisplay->RemoveShortcutHandler(save, v::EventHandler<Listener, v::Shortcut>(&listener, &Listener::On));
}

// The same text is sent three times: to an editable field, to a read-only one and to a hidden one.
// Only the first is inserted, and hiding the field also costs it the focus.
TEST_F(RootTest, TextGoesToAVisibleTextFocusOnly)
{
    Field* field = Add(new Field("field"));
    mGUI->SetFocus(field);
    TakeLog();
    std::string text = "é";
    mDisplay->mTextEvent.Notify(mDisplay.get(), text);
    mDisplay->mTextEditEvent.Notify(mDisplay.get(), v::Display::TextEditEventData{"x", 1, 0});
    field->mEditable = false;
    mDisplay->mTextEvent.Notify(mDisplay.get(), text);
    field->mEditable = true;
    field->SetVisible(false);
    mDisplay->mTextEvent.Notify(mDisplay.get(), text);
    EXPECT_EQ(TakeLog(), (Strings{"field insert é", "field marked 'x'", "field blur"}));
    EXPECT_EQ(mGUI->GetFocus(), nullptr);
}

TEST_F(RootTest, EditCommandsReachTheFocusedTextView)
{
    Field* field = Add(new Field("field"));
    // A null notification is refused like an unknown one, with false and no crash.
    EXPECT_FALSE(mGUI->OnEditNotification(nullptr));
    v::UndoNotification undo;
    EXPECT_FALSE(mGUI->OnEditNotification(&undo)) << "no focus";
    mGUI->SetFocus(field);
    TakeLog();
    v::RedoNotification redo;
    v::SelectNotification select;
    v::SelectAllNotification selectAll;
    v::DeleteNotification del;
    v::ClipboardNotification paste(v::ClipboardNotification::kPaste, "p");
    v::ClipboardNotification cut(v::ClipboardNotification::kCut, "");
    v::HelpNotification other;
    // The return value tells whether the command was taken, not whether it changed something: the
    // cut returns true although nothing is selected, and it leaves no log entry.
    for (v::Notification* n : std::vector<v::Notification*>{&undo, &redo, &select, &selectAll, &del, &paste, &cut})
        EXPECT_TRUE(mGUI->OnEditNotification(n));
    EXPECT_FALSE(mGUI->OnEditNotification(&other));
    EXPECT_EQ(TakeLog(), (Strings{"field undo", "field redo", "field select", "field select all", "field delete",
                                  "field insert p"}))
        << "a cut with nothing selected deletes nothing";
    // Two cuts follow with the same selection, the first editable and the second read-only. Both
    // return true, but the log shows a single delete, which is the first one's.
    field->mSelected = "sel";
    EXPECT_TRUE(mGUI->OnEditNotification(&cut));
    field->mEditable = false;
    EXPECT_TRUE(mGUI->OnEditNotification(&cut));
    EXPECT_EQ(TakeLog(), (Strings{"field delete"})) << "a read-only view's cut only copies";
}

TEST_F(RootTest, LearnModeTakesThePressInsteadOfTheView)
{
    Probe* knob = Add(new Probe("knob", {0, 0, 20, 20}));
    // The property name must equal mLearnKey below for the view to be offered to the learn event.
    knob->mProperties["mappable"] = 1;
    mGUI->mLearnEnabled = true;
    mGUI->mLearnKey = "mappable";
    struct Listener {
        std::vector<v::GUIView*> views;
        bool On(void*, v::GUIView*& view) { return views.push_back(view), false; }
    } listener;
    mGUI->mLearnEvent.AddHandler(v::EventHandler<Listener, v::GUIView*>(&listener, &Listener::On));
    Pointer(Pointer::DOWN, 5, 5);
    Pointer(Pointer::UP, 5, 5);
    // One entry for a press and a release: the press alone reports the view.
    EXPECT_EQ(listener.views, (std::vector<v::GUIView*>{knob}));
    EXPECT_EQ(TakeLog(), Strings{}) << "the view sees neither press nor release, and gets no focus";
}

TEST_F(RootTest, APanelRebuiltFromItsOwnPressHandlerLeavesNoDanglingCapture)
{
    // The press removes the whole panel; the button dies with it once the root lets go of it.
    class Rebuilder : public Probe {
    public:
        using Probe::Probe;
        void OnPointerDown(int32_t id, float x, float y, int32_t button) override
        {
            Probe::OnPointerDown(id, x, y, button);
            // The grandparent is the root, so this takes the panel out of the tree while the
            // button's own handler is still running. The panel's last reference goes here, so the
            // call must stay the last thing the handler does with its parents.
            GetParent()->GetParent()->RemoveView(GetParent());
        }
    };
    Probe* panel = Add(new Probe("panel", {0, 0, 100, 100}, false));
    Rebuilder* button = Add(new Rebuilder("button", {0, 0, 20, 20}), panel);
    // Without the flag the press gives the button no focus, and so no focus reference that would
    // outlive the panel.
    button->SetFlag(v::GUIView::FLAG_FOCUSABLE, false);
    Pointer(Pointer::DOWN, 5, 5);
    Pointer(Pointer::DRAG, 6, 6);
    Pointer(Pointer::UP, 6, 6);
    // The drag and the release leave no entry: the capture went with the panel and no call reaches
    // the dead button. Only the panel logs a detach, as it is the view that was removed.
    EXPECT_EQ(TakeLog(), (Strings{"button down 0 5,5", "panel detached", "panel destroyed", "button destroyed"}));

    // Focused this time: the focus keeps the button alive, so its release still arrives.
    panel = Add(new Probe("panel", {0, 0, 100, 100}, false));
    button = Add(new Rebuilder("button", {0, 0, 20, 20}), panel);
    Pointer(Pointer::DOWN, 5, 5);
    Pointer(Pointer::UP, 6, 6);
    // A press on empty space clears the focus, which was the last hold on the button, so blur and
    // destruction follow at once.
    Pointer(Pointer::DOWN, 300, 190);
    EXPECT_EQ(TakeLog(), (Strings{"button focus", "button down 0 5,5", "panel detached", "panel destroyed", "button up 0 6,6",
                                  "button blur", "button destroyed"}));
}

// Two pointers are down at the same time, 0 on a and 3 on b. Each capture is cancelled under its
// own id, and the focus is dropped after both.
TEST_F(RootTest, CancellingAndResettingInputSendCancelsAndDropTheFocus)
{
    Add(new Probe("a", {0, 0, 20, 20}));
    Probe* b = Add(new Probe("b", {50, 0, 20, 20}));
    Pointer(Pointer::DOWN, 5, 5, 0);
    Pointer(Pointer::DOWN, 55, 5, 3);
    EXPECT_EQ(mGUI->GetFocus(), b);
    TakeLog();
    // The display starts without input focus, so it has to gain it before it can lose it.
    mDisplay->SetFocused(true);
    mDisplay->SetFocused(false);
    EXPECT_EQ(TakeLog(), (Strings{"a cancel 0", "b cancel 3", "b blur"}));
    Pointer(Pointer::UP, 55, 5, 3);
    EXPECT_EQ(TakeLog(), Strings{}) << "no capture is left";
}

TEST_F(RootTest, HoverFollowsThePointerWhileTheWindowHasFocus)
{
    Probe* a = Add(new Probe("a", {0, 0, 20, 20}));
    a->SetFlag(v::GUIView::FLAG_HOVER_TARGET, true);
    mDisplay->mMouseX = 5;
    mDisplay->mMouseY = 5;
    // No pointer event is sent in this test: drawing a frame reads the mouse position from the
    // display and updates the hover.
    mGUI->Draw();
    EXPECT_EQ(v::GUI::GetHoveredView(), nullptr) << "no input focus: no hover";
    mDisplay->mFocused = true;
    mGUI->Draw();
    EXPECT_EQ(v::GUI::GetHoveredView(), a);
    mDisplay->mMouseX = 100;
    mGUI->Draw();
    EXPECT_EQ(TakeLog(), (Strings{"a enter", "a exit"}));
    mDisplay->mMouseX = 5;
    mGUI->Draw();
    mGUI->RemoveView(a);
    // Removal logs neither an exit nor a destruction, since the hover still holds a reference to
    // the detached view.
    EXPECT_EQ(TakeLog(), (Strings{"a enter", "a detached"})) << "the hover holds the view";
    // The display goes before the test ends, so mGUI must not be used after this line. The reset
    // in TearDown then finds an empty pointer and does nothing.
    mDisplay.reset();
    EXPECT_EQ(v::GUI::GetHoveredView(), nullptr);
    EXPECT_EQ(TakeLog(), (Strings{"a destroyed"})) << "the window's root lets go of the view it hovered";
}

} // namespace
} // namespace roottest
