#include "v/gui/views/v_GUIFactory.h"

namespace v {

void RegisterGUIFactories()
{
    // Views of later widget families add their factories here.
    static viewViewFactory view;
    static GUILayoutLayoutFactory layout;
    static GUILayoutHorizontalLayoutFactory horizontal;
    static GUILayoutRowsLayoutFactory rows;
    static GUILayoutStackLayoutFactory stack;
    static GUILayoutVerticalLayoutFactory vertical;
}

const GUIFactoryRegistry<GUIView>::Factories& GetViewFactories()
{
    RegisterGUIFactories();
    return GUIFactoryRegistry<GUIView>::RawFactories();
}

const GUIFactoryRegistry<GUIView>::TypeNames& GetViewTypeNames()
{
    RegisterGUIFactories();
    return GUIFactoryRegistry<GUIView>::RawTypeNames();
}

const GUIFactoryRegistry<GUILayout>::Factories& GetLayoutFactories()
{
    RegisterGUIFactories();
    return GUIFactoryRegistry<GUILayout>::RawFactories();
}

const GUIFactoryRegistry<GUILayout>::TypeNames& GetLayoutTypeNames()
{
    RegisterGUIFactories();
    return GUIFactoryRegistry<GUILayout>::RawTypeNames();
}

} // namespace v
