#pragma once

#include "v/core/system/v_Factory.h"
#include "v/gui/views/v_GUILayout.h"
#include "v/gui/views/v_GUIView.h"

#include <string>
#include <typeindex>
#include <unordered_map>

namespace v {

// The tag registries of one base class (views or layouts): tag to factory, class to tag.
template <class T>
class GUIFactoryRegistry {
public:
    using Factories = std::unordered_map<std::string, FactoryBase<T>*>;
    using TypeNames = std::unordered_map<std::type_index, std::string>;

    // Filled by the factories' constructors; read them through the Get functions below, which make
    // sure every built-in factory exists first.
    static Factories& RawFactories()
    {
        static Factories factories;
        return factories;
    }
    static TypeNames& RawTypeNames()
    {
        static TypeNames names;
        return names;
    }
};

// Registers itself under its tag when constructed; one instance of each exists for the whole run.
template <class T, class C>
class GUIFactory : public FactoryBase<T> {
public:
    explicit GUIFactory(const std::string& tag)
    {
        GUIFactoryRegistry<T>::RawTypeNames()[std::type_index(typeid(C))] = tag;
        GUIFactoryRegistry<T>::RawFactories()[tag] = this;
    }
    GUIFactory(const GUIFactory&) = delete;
    GUIFactory& operator=(const GUIFactory&) = delete;

    T* Create() override { return new C(); }

protected:
    ~GUIFactory() = default;
};

class viewViewFactory final : public GUIFactory<GUIView, GUIView> {
public:
    viewViewFactory() : GUIFactory("view") {}
};

class GUILayoutLayoutFactory final : public GUIFactory<GUILayout, GUILayout> {
public:
    GUILayoutLayoutFactory() : GUIFactory("layout") {}
};

class GUILayoutHorizontalLayoutFactory final : public GUIFactory<GUILayout, GUILayoutHorizontal> {
public:
    GUILayoutHorizontalLayoutFactory() : GUIFactory("horizontal") {}
};

class GUILayoutRowsLayoutFactory final : public GUIFactory<GUILayout, GUILayoutRows> {
public:
    GUILayoutRowsLayoutFactory() : GUIFactory("rows") {}
};

class GUILayoutStackLayoutFactory final : public GUIFactory<GUILayout, GUILayoutStack> {
public:
    GUILayoutStackLayoutFactory() : GUIFactory("stack") {}
};

class GUILayoutVerticalLayoutFactory final : public GUIFactory<GUILayout, GUILayoutVertical> {
public:
    GUILayoutVerticalLayoutFactory() : GUIFactory("vertical") {}
};

// Creates every built-in factory once; explicit, because a static object of a static library is
// dropped by the linker when nothing refers to its file. Nothing in the program looks a factory up;
// the registries are complete once this has run.
void RegisterGUIFactories();

const GUIFactoryRegistry<GUIView>::Factories& GetViewFactories();
const GUIFactoryRegistry<GUIView>::TypeNames& GetViewTypeNames();
const GUIFactoryRegistry<GUILayout>::Factories& GetLayoutFactories();
const GUIFactoryRegistry<GUILayout>::TypeNames& GetLayoutTypeNames();

} // namespace v
