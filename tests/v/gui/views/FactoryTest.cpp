/*
 * Checks the tables that map tags to view and layout factories, and the reverse tables from class
 * to tag. The first test compares the registered tags and names with fixed lists; the second
 * creates objects through the factories and maps their dynamic type back to the tag. Each created
 * object starts with one reference, which the test releases.
 */
#include "v/gui/views/v_GUIFactory.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <typeindex>

namespace {

template <class Map>
std::set<std::string> Tags(const Map& factories)
{
    std::set<std::string> tags;
    for (const auto& entry : factories)
        tags.insert(entry.first);
    return tags;
}

// Fails when a tag goes missing, for instance because the linker dropped a factory's file.
TEST(GUIFactory, EveryBuiltInTagIsRegistered)
{
    EXPECT_EQ(Tags(v::GetLayoutFactories()), (std::set<std::string>{"horizontal", "layout", "rows", "stack", "vertical"}));
    // Other view tags may be registered too, so only membership is tested here.
    EXPECT_TRUE(Tags(v::GetViewFactories()).count("view"));

    const auto& layoutNames = v::GetLayoutTypeNames();
    const std::pair<std::type_index, const char*> classes[] = {
        {typeid(v::GUILayout), "layout"},
        {typeid(v::GUILayoutHorizontal), "horizontal"},
        {typeid(v::GUILayoutVertical), "vertical"},
        {typeid(v::GUILayoutRows), "rows"},
        {typeid(v::GUILayoutStack), "stack"},
    };
    for (const auto& [type, tag] : classes) {
        // Asserted first, because at() would throw on a missing class.
        ASSERT_TRUE(layoutNames.count(type)) << tag;
        EXPECT_EQ(layoutNames.at(type), tag);
    }
    EXPECT_EQ(v::GetViewTypeNames().at(typeid(v::GUIView)), "view");
}

TEST(GUIFactory, CreateMakesADefaultInstanceOfTheTaggedClass)
{
    v::GUIView* view = v::GetViewFactories().at("view")->Create();
    EXPECT_EQ(typeid(*view), typeid(v::GUIView));
    EXPECT_EQ(view->GetFrame(), (v::Rectangle<float>{0, 0, 100, 10}));
    EXPECT_EQ(view->GetFlags(), 0x24803u);
    EXPECT_EQ(view->GetRefCount(), 1);
    view->Release();

    for (const auto& [tag, factory] : v::GetLayoutFactories()) {
        v::GUILayout* layout = factory->Create();
        // Round trip: the tag picks the factory, and the class of the object it makes must lead
        // back to that tag.
        EXPECT_EQ(v::GetLayoutTypeNames().at(typeid(*layout)), tag);
        EXPECT_EQ(layout->GetDefaultAlignment().h, 1) << tag;
        EXPECT_EQ(layout->GetDefaultAlignment().v, 1) << tag;
        EXPECT_EQ(layout->GetRefCount(), 1) << tag;
        layout->Release();
    }
}

} // namespace
