// The registries hold exactly the built-in tags, and each makes a default instance of its class.
#include "v/gui/editor/v_GUITextArea.h"
#include "v/gui/editor/v_GUITextAreaHTML.h"
#include "v/gui/editor/v_GUITextField.h"
#include "v/gui/views/v_GUIFactory.h"
#include "v/gui/widgets/v_GUIButton.h"
#include "v/gui/widgets/v_GUICheckbox.h"
#include "v/gui/widgets/v_GUIColorChooser.h"
#include "v/gui/widgets/v_GUIImage.h"
#include "v/gui/widgets/v_GUILabel.h"
#include "v/gui/widgets/v_GUIList.h"
#include "v/gui/widgets/v_GUIMenu.h"
#include "v/gui/widgets/v_GUIMenubar.h"
#include "v/gui/widgets/v_GUIPanelList.h"
#include "v/gui/widgets/v_GUIPopup.h"
#include "v/gui/widgets/v_GUIScrollPanel.h"
#include "v/gui/widgets/v_GUIScrollbar.h"
#include "v/gui/widgets/v_GUISection.h"
#include "v/gui/widgets/v_GUISlider.h"
#include "v/gui/widgets/v_GUISliderInput.h"
#include "v/gui/widgets/v_GUISplitView.h"
#include "v/gui/widgets/v_GUIStandardIcon.h"
#include "v/gui/widgets/v_GUITabPanel.h"
#include "v/gui/widgets/v_GUIXY.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <typeindex>

namespace {

// The test compares the registered tags with a fixed table in both directions, so a missing tag
// fails as well as an extra one. It then makes one view per row through its factory and checks the
// object's class, its reference count and the lookup from class back to tag. A new control
// therefore needs a row here and a new total. The layout registry is compared by its names only.
TEST(WidgetFactory, EveryControlTagIsRegisteredForItsClass)
{
    const std::pair<const char*, std::type_index> rows[] = {
        {"button", typeid(v::GUIButton)},         {"checkBox", typeid(v::GUICheckbox)},
        {"hyperlink", typeid(v::GUIHyperlink)},   {"image", typeid(v::GUIImage)},
        {"label", typeid(v::GUILabel)},           {"scrollbar", typeid(v::GUIScrollbar)},
        {"standardIcon", typeid(v::GUIStandardIcon)}, {"slider", typeid(v::GUISlider)},
        {"sliderInput", typeid(v::GUISliderInput)}, {"xy", typeid(v::GUIXY)},
        {"textField", typeid(v::GUITextField)},       {"textArea", typeid(v::GUITextArea)},
        {"scrollPanel", typeid(v::GUIScrollPanel)},   {"section", typeid(v::GUISection)},
        {"splitview", typeid(v::GUISplitView)},       {"tabPanel", typeid(v::GUITabPanel)},
        {"menu", typeid(v::GUIMenu)},                 {"menubar", typeid(v::GUIMenubar)},
        {"popup", typeid(v::GUIPopup)},               {"list", typeid(v::GUIList)},
        {"panelList", typeid(v::GUIPanelList)},       {"textAreaHTML", typeid(v::GUITextAreaHTML)},
        {"colorChooser", typeid(v::GUIColorChooser)}, {"view", typeid(v::GUIView)},
    };
    const auto& factories = v::GetViewFactories();
    const auto& names = v::GetViewTypeNames();
    std::set<std::string> expected;
    for (const auto& row : rows)
        expected.insert(row.first);
    std::set<std::string> registered;
    for (const auto& entry : factories)
        registered.insert(entry.first);
    // The set would swallow a tag listed twice, so the total is checked apart from the comparison.
    EXPECT_EQ(expected.size(), 24u);
    EXPECT_EQ(registered, expected);
    std::set<std::string> layouts;
    for (const auto& entry : v::GetLayoutFactories())
        layouts.insert(entry.first);
    EXPECT_EQ(layouts, (std::set<std::string>{"horizontal", "layout", "rows", "stack", "vertical"}));

    for (const auto& [tag, type] : rows) {
        // Checked before at(), which would throw for an unknown tag and hide which row failed.
        ASSERT_TRUE(factories.count(tag)) << tag;
        v::GUIView* view = factories.at(tag)->Create();
        // typeid of the dereferenced pointer gives the class of the object itself, so a factory
        // that makes a base class or a subclass fails.
        EXPECT_EQ(std::type_index(typeid(*view)), type) << tag;
        // A new view carries one reference that belongs to the caller; the Release below gives it
        // back and so ends the view.
        EXPECT_EQ(view->GetRefCount(), 1) << tag;
        view->Release();
        ASSERT_TRUE(names.count(type)) << tag;
        // Names are keyed by class, so two tags for one class could not both pass here.
        EXPECT_EQ(names.at(type), tag);
    }
}

} // namespace
