/*
 * Checks how shortcuts pack and print, using a fixed table in place of a real keyboard layout.
 * Tests on the ShortcutText fixture run with the table installed and turn codes into names and
 * back. The plain Shortcut tests cover packing, equality, hashing and modifier text, which need no
 * key names.
 */
#include "v/app/displays/v_Shortcut.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <unordered_set>

namespace {

// A US layout's names of a few keys; every other code has none.
std::string TableKeyName(int32_t key)
{
    static const std::map<int32_t, std::string> kNames = {
        {49, "1"}, {65, "a"}, {81, "q"}, {82, "r"}, {83, "s"}, {44, ","}, {320, "0"},
    };
    const auto it = kNames.find(key);
    return it == kNames.end() ? std::string() : it->second;
}

class ShortcutText : public testing::Test {
protected:
    // The name function is shared state: the setter returns the one it replaces, and TearDown puts
    // that back for later tests.
    void SetUp() override { mPrevious = v::Shortcut::SetKeyNameFunction(&TableKeyName); }
    void TearDown() override { v::Shortcut::SetKeyNameFunction(mPrevious); }

    v::Shortcut::KeyNameFunction mPrevious = nullptr;
};

TEST(Shortcut, PacksIntoOneWord)
{
    EXPECT_EQ(v::Shortcut(true, false, false, true, 83).mCode, 1331u);
    EXPECT_EQ(v::Shortcut::Make(true, true, false, 49).mCode, 790u);
    const v::Shortcut f5(false, false, false, false, 294);
    EXPECT_EQ(f5.GetKey(), 294);
    EXPECT_EQ(f5.GetModifiers(), 0u);
    EXPECT_EQ(v::Shortcut(true, false, false, true, 83), v::Shortcut::Make(true, false, true, 83));
    // Equal shortcuts must also hash alike, or the set would keep both.
    std::unordered_set<v::Shortcut> set{f5, v::Shortcut(false, false, false, false, 294)};
    EXPECT_EQ(set.size(), 1u);
}

TEST_F(ShortcutText, PrintsModifiersInMenuOrderThenTheKey)
{
    struct Row {
        v::Shortcut shortcut;
        const char* text;
    };
    // The flags are given as Ctrl, Cmd, Alt, Shift, which differs from the printed order Shift,
    // Alt, Ctrl, Cmd.
    const Row rows[] = {
        {{true, false, false, true, 83}, "Shift+Ctrl+S"},
        {{true, false, true, false, 294}, "Alt+Ctrl+F5"},
        {{false, true, false, false, 81}, "Cmd+Q"},
        {{true, true, true, true, 65}, "Shift+Alt+Ctrl+Cmd+A"},
        {{false, false, false, false, 290}, "F1"},
        {{false, false, false, false, 314}, "F25"},
        {{false, false, false, false, 44}, ","},
        {{true, false, false, false, 256}, "Ctrl+"}, // Escape has no name
        {{false, false, false, false, 315}, ""},
    };
    for (const Row& row : rows)
        EXPECT_EQ(row.shortcut.ToString(), row.text) << row.shortcut.mCode;
}

TEST_F(ShortcutText, KeyNamesAndTheirReverse)
{
    // The table has no entry for 290, so this name is built from the code: 290 to 314 give F1 to
    // F25, as 314 - 289 = 25.
    EXPECT_EQ(v::Shortcut::GetKeyName(290), "F1");
    EXPECT_EQ(v::Shortcut::GetKeyName(314), "F25");
    EXPECT_EQ(v::Shortcut::GetKeyName(315), "");
    EXPECT_EQ(v::Shortcut::GetKeyName(65), "a");

    EXPECT_EQ(v::Shortcut::KeyFromName("s", 0), 83);
    EXPECT_EQ(v::Shortcut::KeyFromName("S", 0), 83);
    // The table leaves 48 unnamed, so the search goes on to 320; the second argument is returned
    // only when nothing matches.
    EXPECT_EQ(v::Shortcut::KeyFromName("0", 7), 320) << "found on the keypad";
    EXPECT_EQ(v::Shortcut::KeyFromName("ß", 82), 82);
    EXPECT_EQ(v::Shortcut::KeyFromName("F1", 5), 5) << "function-key names are never matched";
    EXPECT_EQ(v::Shortcut::KeyFromName("", 5), 32) << "the first nameless code";
}

TEST(Shortcut, ModifierNamesJoinedByBars)
{
    EXPECT_EQ(v::ModifiersToString(0), "");
    EXPECT_EQ(v::ModifiersToString(v::Shortcut::CONTROL | v::Shortcut::SHIFT), "Shift|Ctrl");
    EXPECT_EQ(v::ModifiersToString(15), "Shift|Alt|Ctrl|Cmd");
}

} // namespace
