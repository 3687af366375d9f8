/*
 * Builds the built-in view and layout factories on demand and hands out the registries they fill.
 * Each getter first runs the registration function, then returns a reference to the shared map
 * itself, so callers need no set-up call of their own.
 */
#include "v/gui/views/v_GUIFactory.h"

#include "v/gui/editor/v_GUITextArea.h"
#include "v/gui/editor/v_GUITextAreaHTML.h"
#include "v/gui/editor/v_GUITextField.h"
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

namespace v {

// The factories are function-local statics: the first call constructs them in the order written,
// and later calls find them built and change nothing. A factory constructor must use the Raw maps,
// not the getters below, since a getter would re-enter this function while a static is still being
// initialised.
void RegisterGUIFactories()
{
    // Views of later widget families add their factories here.
    static viewViewFactory view;
    // Layouts register under GUILayout, whose maps are separate from those of the views, so a
    // layout tag can't displace an equal view tag. Here "layout" maps to this object, and
    // typeid(GUILayout) maps to "layout".
    static GUILayoutLayoutFactory layout;
    static GUILayoutHorizontalLayoutFactory horizontal;
    static GUILayoutRowsLayoutFactory rows;
    static GUILayoutStackLayoutFactory stack;
    static GUILayoutVerticalLayoutFactory vertical;
    static buttonViewFactory button;
    static checkBoxViewFactory checkBox;
    static colorChooserViewFactory colorChooser;
    static hyperlinkViewFactory hyperlink;
    static imageViewFactory image;
    static labelViewFactory label;
    static scrollbarViewFactory scrollbar;
    static standardIconViewFactory standardIcon;
    static sliderViewFactory slider;
    static sliderInputViewFactory sliderInput;
    static xyViewFactory xy;
    static textFieldViewFactory textField;
    static textAreaViewFactory textArea;
    static textAreaHTMLViewFactory textAreaHTML;
    static scrollPanelViewFactory scrollPanel;
    static sectionViewFactory section;
    static splitviewViewFactory splitview;
    static tabPanelViewFactory tabPanel;
    static menuViewFactory menu;
    static menubarViewFactory menubar;
    static popupViewFactory popup;
    static listViewFactory list;
    static panelListViewFactory panelList;
}

const GUIFactoryRegistry<GUIView>::Factories& GetViewFactories()
{
    // Must come before the read: the raw map holds only what constructed factories have put there.
    RegisterGUIFactories();
    return GUIFactoryRegistry<GUIView>::RawFactories();
}

const GUIFactoryRegistry<GUIView>::TypeNames& GetViewTypeNames()
{
    // Keys are exact classes: typeid(GUIView) gives "view", but a subclass is found only if it was
    // registered itself.
    RegisterGUIFactories();
    return GUIFactoryRegistry<GUIView>::RawTypeNames();
}

const GUIFactoryRegistry<GUILayout>::Factories& GetLayoutFactories()
{
    // Registers the views as well, since one function fills both families.
    RegisterGUIFactories();
    return GUIFactoryRegistry<GUILayout>::RawFactories();
}

const GUIFactoryRegistry<GUILayout>::TypeNames& GetLayoutTypeNames()
{
    RegisterGUIFactories();
    return GUIFactoryRegistry<GUILayout>::RawTypeNames();
}

} // namespace v
