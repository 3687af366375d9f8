#pragma once

// The widget fixture with a GUI root on the windowless display, for views that open pop-ups, and
// small helpers to drive text fields and read rows.
#include "tests/v/gui/widgets/WidgetTestSupport.h"

#include "v/gui/editor/v_GUITextField.h"
#include "v/gui/views/v_GUI.h"

#include <string>
#include <vector>

namespace uitest {

using widgettest::Settle;

constexpr int32_t kEnter = 257;

class UITest : public widgettest::WidgetTest {
protected:
    void SetUp() override
    {
        WidgetTest::SetUp();
        mDisplay->mFocused = true;
        mGUI = v::GUI::Get(mDisplay.get());
        ASSERT_NE(mGUI, nullptr);
    }
    void TearDown() override
    {
        mGUI->CloseAllPopups();
        mGUI->SetFocus(nullptr);
        WidgetTest::TearDown();
    }

    v::GUI* mGUI = nullptr;
};

// Types the text over the field's content and presses Enter, as a person does.
inline void Type(v::GUITextField* field, const std::string& text)
{
    field->OnFocus();
    field->SelectAll();
    if (text.empty())
        field->DeleteBackward();
    else
        field->InsertText(text);
    v::Display::KeyEventData enter{kEnter, v::Display::KEY_ACTION_DOWN, 0, 0.0};
    field->OnKey(enter);
}

// Names of the direct children, in order.
inline std::vector<std::string> ChildNames(const v::GUIView* view)
{
    std::vector<std::string> names;
    for (const v::GUIView* child : view->GetChildren())
        names.push_back(child->mName);
    return names;
}

// Records the firings of events in order, under a name per event.
struct EventLog {
    bool Record(void* sender, v::VoidEventArg&)
    {
        entries.push_back(sender);
        return false;
    }
    std::vector<void*> entries;
};

} // namespace uitest
