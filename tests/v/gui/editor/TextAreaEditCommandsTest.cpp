// The application's Edit commands reaching a focused text area through its GUI root: paste, cut and undo
// obey the read-only flag, the Edit menu's delete does not.
#include "tests/v/gui/editor/TextAreaTestSupport.h"

#include "v/app/displays/v_Display.h"
#include "v/core/notifications/v_Notification.h"
#include "v/gui/views/v_GUI.h"

namespace {

// A display whose Recreate does nothing, so a GUI root can be built on it in a plain unit test.
class WindowlessDisplay : public v::Display {
public:
    WindowlessDisplay() : v::Display(400, 300) {}
    void Recreate() override {}
};

TEST(TextAreaEditCommands, ClipboardAndDeleteRespectEditable)
{
    // Each pass builds its own display, GUI and area, so no text or undo step carries over from
    // the editable pass to the read-only one.
    for (bool editable : {true, false}) {
        SCOPED_TRACE(editable ? "editable" : "read-only");
        WindowlessDisplay display;
        v::RefOwner<v::GUI> gui(new v::GUI(&display));
        auto* area = new v::GUITextArea();
        gui->AddView(area);
        // The test gives up its own reference here but goes on using the pointer, so it relies on
        // the GUI keeping the added view alive.
        area->Release();
        gui->SetFocus(area);
        ASSERT_EQ(gui->GetFocus(), area);
        area->SetText("one two");
        area->SetSelection({{0, 0}, {3, 0}, v::GUITextRange::FORWARD});
        area->mEditable = editable;

        v::ClipboardNotification copy(v::ClipboardNotification::kCopy, "");
        EXPECT_TRUE(gui->OnEditNotification(&copy));
        EXPECT_EQ(area->GetText(), "one two\n");

        v::ClipboardNotification cut(v::ClipboardNotification::kCut, "");
        EXPECT_TRUE(gui->OnEditNotification(&cut));
        EXPECT_EQ(area->GetText(), editable ? " two\n" : "one two\n") << "a read-only cut only copies";

        // The escape byte 0x1B arrives in the text as U+FFFD, which is EF BF BD in UTF-8. The cut
        // left the cursor at column 0, so the X lands before " two".
        v::ClipboardNotification paste(v::ClipboardNotification::kPaste, "X\x1B");
        EXPECT_TRUE(gui->OnEditNotification(&paste));
        EXPECT_EQ(area->GetText(), editable ? "X\xEF\xBF\xBD two\n" : "one two\n");

        // One undo takes back the paste alone; the cut before it stays done.
        v::UndoNotification undo;
        EXPECT_TRUE(gui->OnEditNotification(&undo));
        EXPECT_EQ(area->GetText(), editable ? " two\n" : "one two\n");

        // The first character is the space in " two" when editable, but the o of "one two" when
        // read-only, hence the two results.
        area->SetSelection({{0, 0}, {1, 0}, v::GUITextRange::FORWARD});
        v::DeleteNotification erase;
        EXPECT_TRUE(gui->OnEditNotification(&erase));
        EXPECT_EQ(area->GetText(), editable ? "two\n" : "ne two\n") << "delete acts on read-only text too";
        gui->SetFocus(nullptr);
    }
}

} // namespace
