/*
 * Sends real input through an X server and checks what a PdrDisplay window reports. xdotool
 * produces the keys, clicks and wheel turns, the window turns them into events on a queue, and
 * draining that queue calls the InputLog handlers. Input arrives asynchronously, so each test
 * sends it, polls until the awaited entries are logged and only then compares. The server is
 * shared by the suite, while every test gets its own window and log.
 */
#include "tests/v/app/DisplayTestSupport.h"

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

using zt_test::RunTool;

// Everything the window reports, in the order the handlers see it.
struct InputLog {
    // Writes code, action and modifiers, so "key 83 2 2" is S going down with Control held and
    // "key 83 0 0" is its release.
    bool OnKey(void*, v::Display::KeyEventData& key)
    {
        mLines.push_back("key " + std::to_string(key.key) + " " + std::to_string(key.action) + " " +
                         std::to_string(key.modifiers));
        return false;
    }
    bool OnShortcut(void*, v::Shortcut& shortcut)
    {
        mLines.push_back("shortcut " + std::to_string(shortcut.mCode));
        return false;
    }
    bool OnText(void*, std::string& text)
    {
        // The text goes into its own list, and a bare "text" line marks its place among the keys.
        mTexts.push_back(text);
        mLines.push_back("text");
        return false;
    }
    bool OnPointer(void*, std::vector<v::Pointer>& pointers)
    {
        // Keeps one entry per notification, not per pointer, so the size of mPointers counts
        // deliveries.
        mPointers.push_back(pointers);
        return false;
    }
    bool OnScroll(void*, v::Display::ScrollEventData& scroll)
    {
        mScrolls.push_back(scroll);
        return false;
    }

    // Returns mLines.size() when the line is absent. Callers must compare with the size before
    // comparing two positions, or a missing line would pass as a late one.
    size_t IndexOf(const std::string& line) const
    {
        for (size_t i = 0; i < mLines.size(); ++i)
            if (mLines[i] == line)
                return i;
        return mLines.size();
    }

    std::vector<std::string> mLines;
    std::vector<std::string> mTexts;
    std::vector<std::vector<v::Pointer>> mPointers;
    std::vector<v::Display::ScrollEventData> mScrolls;
};

// Builds the failure message that shows the whole log.
std::string Joined(const std::vector<std::string>& lines)
{
    std::string all;
    for (const std::string& line : lines)
        all += line + "; ";
    return all;
}

// Input through the X server as a user gives it, with xdotool, into a focused window at (100, 100).
class DisplayInput : public zt_test::WindowTest {
protected:
    static void SetUpTestSuite() { sServer = new zt_test::XServer(); }

    static void TearDownTestSuite()
    {
        delete sServer;
        sServer = nullptr;
    }

    void SetUp() override
    {
        // Comes first because the window needs the server. A failed assertion here skips the test
        // body but still runs TearDown(), where resetting an empty mDisplay does no harm.
        ASSERT_TRUE(sServer->IsRunning()) << "Xvfb did not start";
        zt_test::WindowTest::SetUp();
        mDisplay = std::make_unique<v::PdrDisplay>(400, 300, &mQueue);
        // The handlers are attached before Show(), so no input can arrive unrecorded.
        mDisplay->mKeyEvent.AddHandler(v::EventHandler<InputLog, v::Display::KeyEventData>(&mLog, &InputLog::OnKey));
        mDisplay->mTextEvent.AddHandler(v::EventHandler<InputLog, std::string>(&mLog, &InputLog::OnText));
        mDisplay->mPointerEvent.AddHandler(
            v::EventHandler<InputLog, std::vector<v::Pointer>>(&mLog, &InputLog::OnPointer));
        mDisplay->mScrollEvent.AddHandler(
            v::EventHandler<InputLog, v::Display::ScrollEventData>(&mLog, &InputLog::OnScroll));
        mDisplay->Show();
        // xdotool sends keys to whichever window has the focus, so no test may begin before this
        // one has it.
        ASSERT_TRUE(PollUntil([&] { return mDisplay->mFocused; })) << "the window never got the focus";
    }

    void TearDown() override
    {
        // The window goes before the base fixture takes down what SetUp() prepared for it.
        mDisplay.reset();
        zt_test::WindowTest::TearDown();
    }

    // Lets the events arrive and reach the handlers, as the update step does.
    template <class F>
    bool Deliver(F condition)
    {
        // Drains on every poll, because handlers run only inside Dispatch() and the condition
        // usually reads what they logged. Gives false when PollUntil() gives up.
        return PollUntil([&] {
            mQueue.Dispatch();
            return condition();
        });
    }

    static zt_test::XServer* sServer;
    std::unique_ptr<v::PdrDisplay> mDisplay;
    InputLog mLog;
};

zt_test::XServer* DisplayInput::sServer = nullptr;

TEST_F(DisplayInput, ControlSGivesTheKeyThenShortcut1330AndNoText)
{
    // The code is 83 * 16 + 2 for S with Control, which is 1330.
    mDisplay->AddShortcutHandler(v::Shortcut(true, false, false, false, 83),
                                 v::EventHandler<InputLog, v::Shortcut>(&mLog, &InputLog::OnShortcut));
    ASSERT_EQ(RunTool({"xdotool", "key", "ctrl+s"}), 0);
    // The release of Control is the last event of the key stroke. Once it is logged, everything
    // before it has arrived, and the check that no text came means something.
    ASSERT_TRUE(Deliver([&] { return mLog.IndexOf("key 341 0 0") < mLog.mLines.size(); }));
    const size_t key = mLog.IndexOf("key 83 2 2");
    const size_t shortcut = mLog.IndexOf("shortcut 1330");
    ASSERT_LT(key, mLog.mLines.size());
    ASSERT_LT(shortcut, mLog.mLines.size());
    EXPECT_LT(key, shortcut);
    EXPECT_TRUE(mLog.mTexts.empty());
    EXPECT_LT(mLog.IndexOf("key 83 0 0"), mLog.mLines.size()); // the release carries no modifiers
}

TEST_F(DisplayInput, TypedTextArrivesAsUTF8)
{
    // A layout with the letter on a key of its own, as a French keyboard has it.
    ASSERT_EQ(RunWhilePolling({"setxkbmap", "fr"}), 0);
    // The two bytes C3 A9 are one letter in UTF-8 and must arrive together as one text.
    ASSERT_EQ(RunWhilePolling({"xdotool", "type", "--delay", "50", "A\xC3\xA9"}), 0);
    ASSERT_TRUE(Deliver([&] { return mLog.mTexts.size() >= 2; })) << Joined(mLog.mLines);
    EXPECT_EQ(mLog.mTexts, (std::vector<std::string>{"A", "\xC3\xA9"}));
}

TEST_F(DisplayInput, TwoClicksAThirdOfASecondApartMakeADoubleClick)
{
    ASSERT_EQ(RunTool({"xdotool", "mousemove", "150", "160"}), 0);
    // The window sits at (100, 100), so screen position (150, 160) is (50, 60) inside it. Waiting
    // here makes sure the clicks land there.
    ASSERT_TRUE(PollUntil([&] { return mDisplay->mMouseX == 50.0f && mDisplay->mMouseY == 60.0f; }));
    // Polling goes on while the tool runs, so the window handles the clicks as they come, 300 ms
    // apart, instead of all at once afterwards.
    ASSERT_EQ(RunWhilePolling({"xdotool", "click", "--repeat", "2", "--delay", "300", "1"}), 0);
    ASSERT_TRUE(Deliver([&] { return mLog.mPointers.size() >= 4; }));
    ASSERT_EQ(mLog.mPointers.size(), 4u);
    const int32_t types[] = {v::Pointer::DOWN, v::Pointer::UP, v::Pointer::DOWN, v::Pointer::UP};
    for (size_t i = 0; i < 4; ++i) {
        ASSERT_EQ(mLog.mPointers[i].size(), 1u);
        const v::Pointer& p = mLog.mPointers[i][0];
        EXPECT_EQ(p.type, types[i]) << i;
        EXPECT_EQ(p.button, 0) << i;
        EXPECT_FLOAT_EQ(p.x, 50.0f) << i;
        EXPECT_FLOAT_EQ(p.y, 60.0f) << i;
    }
    EXPECT_EQ(mLog.mPointers[2][0].clickCount, 2); // second press
    EXPECT_EQ(mLog.mPointers[3][0].clickCount, 2); // second release, against the first release
    // No button may stay marked as held after the last release.
    EXPECT_EQ(mDisplay->mPressedButtons, 0u);
}

TEST_F(DisplayInput, DraggingWithTwoButtonsReportsBothLeftFirst)
{
    // Gives five notifications: two presses, one drag and two releases. The first move, with no
    // button down, adds none, so the drag is entry 2.
    ASSERT_EQ(RunTool({"xdotool", "mousemove", "150", "150", "mousedown", "1", "mousedown", "3", "mousemove",
                          "170", "155", "mouseup", "3", "mouseup", "1"}),
              0);
    ASSERT_TRUE(Deliver([&] { return mLog.mPointers.size() >= 5; }));
    const std::vector<v::Pointer>& drag = mLog.mPointers[2];
    ASSERT_EQ(drag.size(), 2u);
    // X button 1 is reported as 0 and X button 3 as 2. A drag carries one pointer per held button,
    // both at the same position.
    EXPECT_EQ(drag[0].button, 0);
    EXPECT_EQ(drag[1].button, 2);
    EXPECT_EQ(drag[0].type, v::Pointer::DRAG);
    EXPECT_FLOAT_EQ(drag[1].x, 70.0f);
    EXPECT_FLOAT_EQ(mDisplay->mMouseX, 70.0f);
}

TEST_F(DisplayInput, OneNotchUpScrollsByATenth)
{
    // Button 4 is how X reports one wheel notch up.
    ASSERT_EQ(RunTool({"xdotool", "mousemove", "130", "140", "click", "4"}), 0);
    ASSERT_TRUE(Deliver([&] { return !mLog.mScrolls.empty(); }));
    const v::Display::ScrollEventData& scroll = mLog.mScrolls[0];
    EXPECT_FLOAT_EQ(scroll.dy, 0.1f);
    EXPECT_FLOAT_EQ(scroll.dx, 0.0f);
    EXPECT_FLOAT_EQ(scroll.x, 30.0f);
    EXPECT_FLOAT_EQ(scroll.y, 40.0f);
    EXPECT_TRUE(mLog.mPointers.empty()); // wheel buttons make no pointers
}

} // namespace
