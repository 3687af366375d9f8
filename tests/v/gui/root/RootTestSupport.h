/*
 * Lets tests feed input to a real GUI root and compare the calls its views receive, as one ordered
 * list of strings. The fixture fires the display's pointer and key events, the root routes them,
 * and the logging views append to a log shared by the whole program, which a test takes and
 * compares. The log keeps order across views, so it also proves which of two views was called
 * first. The root belongs to the display, and the display borrows the render context, so they are
 * built and torn down in opposite orders.
 */
#pragma once

// A GUI root on a display without a window, over the null render device with the framework's shaders,
// and a view that logs what reaches it.
#include "tests/support/NullRenderDevice.h"

#include "v/assets/resources/v_Resources.h"
#include "v/graphics2d/render/v_Graphics2D.h"
#include "v/gui/views/v_GUI.h"
#include "v/gui/views/v_GUITextResponder.h"

#include <VShaders.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace roottest {

// Events are delivered at once (no queue), as a test fires them.
class TestDisplay : public v::Display {
public:
    // The size of 320 x 200 is part of the contract: the positions expected in the tests are
    // worked out from it.
    TestDisplay() : v::Display(320, 200, nullptr) {}
    void Recreate() override {}
    void ResetTextInput() override { ++mTextInputResets; }

    int mTextInputResets = 0;
};

inline std::vector<std::string>& Log()
{
    // One static in an inline function is shared by all files that include this header. It must be
    // reachable from destructors too, since views log their own end.
    static std::vector<std::string> log;
    return log;
}

// Logs "<name> <what>" for every slot the root calls.
class Probe : public v::GUIView {
public:
    Probe(const std::string& name, const v::Rectangle<float>& frame, bool pointerTarget = true)
        : v::GUIView(frame, {0.0f, 0.0f, 0.0f, 0.0f})
    {
        mName = name;
        // With false, pointers do not land on the view itself, which suits a view that only groups
        // others.
        SetFlag(FLAG_POINTER_TARGET, pointerTarget);
    }
    // The name is a member of the base class, so it is still valid here.
    ~Probe() override { Log().push_back(mName + " destroyed"); }

    void OnPointerDown(int32_t id, float x, float y, int32_t) override { Add("down", id, x, y); }
    void OnPointerDrag(int32_t id, float x, float y, int32_t) override { Add("drag", id, x, y); }
    void OnPointerUp(int32_t id, float x, float y, int32_t) override { Add("up", id, x, y); }
    void OnPointerMove(int32_t id, float x, float y, int32_t) override { Add("move", id, x, y); }
    void OnPointerCancel(int32_t id, float, float, int32_t) override { Log().push_back(mName + " cancel " + std::to_string(id)); }
    void OnScroll(float, float, float, float dy) override { Log().push_back(mName + " scroll " + std::to_string(int(dy))); }
    void OnPointerEnter() override { Log().push_back(mName + " enter"); }
    void OnPointerExit() override { Log().push_back(mName + " exit"); }
    void OnFocus() override { Log().push_back(mName + " focus"); }
    void OnBlur() override { Log().push_back(mName + " blur"); }
    void OnAttached() override { Log().push_back(mName + " attached"); }
    void OnDetached() override { Log().push_back(mName + " detached"); }
    bool OnKey(v::Display::KeyEventData& key) override
    {
        Log().push_back(mName + " key " + std::to_string(key.key));
        // The key counts as handled, which lets a test show what still happens after that.
        return true;
    }

private:
    void Add(const char* what, int32_t id, float x, float y)
    {
        // Coordinates are cut to whole numbers, so 10.9 is logged as 10.
        Log().push_back(mName + " " + what + " " + std::to_string(id) + " " + std::to_string(int(x)) + "," +
                        std::to_string(int(y)));
    }
};

// A text responder that logs its commands and keeps pending composed text.
class Field : public v::GUITextResponder {
public:
    explicit Field(const std::string& name, const v::Rectangle<float>& frame = {0, 0, 50, 20})
        : v::GUITextResponder(frame, {0.0f, 0.0f, 0.0f, 0.0f})
    {
        mName = name;
        SetFlag(FLAG_POINTER_TARGET, true);
        SetFlag(FLAG_TEXT_INPUT, true);
    }
    // The text is logged but not stored, and mMarked stays as it is.
    void InsertText(const std::string& text) override { Log().push_back(mName + " insert " + text); }
    void SetMarkedText(const v::Display::TextEditEventData& edit) override
    {
        // Stored as well as logged, so that an empty edit really ends the composition for the next
        // GetMarkedText.
        mMarked = edit.text;
        Log().push_back(mName + " marked '" + edit.text + "'");
    }
    std::string GetMarkedText() const override { return mMarked; }
    std::string GetSelectedText() const override { return mSelected; }
    void DeleteBackward() override { Log().push_back(mName + " delete"); }
    void Undo() override { Log().push_back(mName + " undo"); }
    void Redo() override { Log().push_back(mName + " redo"); }
    void Select() override { Log().push_back(mName + " select"); }
    void SelectAll() override { Log().push_back(mName + " select all"); }
    bool AcceptsTab() const override { return mAcceptsTab; }
    void OnFocus() override { Log().push_back(mName + " focus"); }
    void OnBlur() override { Log().push_back(mName + " blur"); }
    bool OnKey(v::Display::KeyEventData& key) override
    {
        Log().push_back(mName + " key " + std::to_string(key.key));
        return true;
    }

    // Tests set these directly to put the field into a state, without going through the root.
    std::string mMarked;
    std::string mSelected;
    bool mAcceptsTab = false;
};

class RootTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // This has to come first: SetUp takes the default render device and casts its context to
        // the null one, which is only valid once the null device is installed.
        v::test::NullRenderDevice::Install();
        v::Resources::GetInstance().LoadShadersFromMemory(v::embedded::VShaders(), v::embedded::VShaders_size());
    }

    void SetUp() override
    {
        Log().clear();
        mContext.reset(static_cast<v::test::NullRenderContext*>(
            v::RenderDevice::GetDefaultRenderDevice(false)->CreateRenderContext({})));
        mContext->MakeCurrent();
        mDisplay = std::make_unique<TestDisplay>();
        // A borrowed pointer: the context stays with the fixture and has to outlive the display.
        mDisplay->mRenderContext = mContext.get();
        mGUI = v::GUI::Get(mDisplay.get());
        ASSERT_NE(mGUI, nullptr);
    }

    void TearDown() override
    {
        // The display goes first, while its context is still alive and current. Views that die
        // here still log, which is why SetUp clears the log.
        mDisplay.reset();
        v::test::NullRenderContext::ClearCurrent();
        mContext.reset();
    }

    // Adds the view to the parent (the root by default) and gives up the creator's reference; the log
    // starts afresh.
    template <class V>
    V* Add(V* view, v::GUIView* parent = nullptr)
    {
        (parent ? parent : mGUI)->AddView(view);
        // The parent now holds the view. The returned pointer is valid only as long as something
        // in the root keeps a reference.
        view->Release();
        Log().clear();
        return view;
    }

    void Pointer(int32_t type, float x, float y, int32_t id = 0)
    {
        // The qualified name is needed, because inside the fixture a plain Pointer finds this
        // method.
        v::Pointer p;
        p.id = id;
        p.x = x;
        p.y = y;
        p.type = type;
        // The event is fired directly with a single pointer, so several fingers are sent as
        // separate calls with different ids.
        mDisplay->mPointerEvent.Notify(mDisplay.get(), std::vector<v::Pointer>{p});
    }

    void Key(int32_t key, int32_t action = v::Display::KEY_ACTION_DOWN, int32_t modifiers = 0)
    {
        mDisplay->mKeyEvent.Notify(mDisplay.get(), v::Display::KeyEventData{key, action, modifiers, 0.0});
    }

    std::vector<std::string> TakeLog()
    {
        std::vector<std::string> log;
        // Swapping leaves the shared log empty, so each call returns only what happened since the
        // last one.
        log.swap(Log());
        return log;
    }

    std::unique_ptr<v::test::NullRenderContext> mContext;
    std::unique_ptr<TestDisplay> mDisplay;
    v::GUI* mGUI = nullptr;
};

using Strings = std::vector<std::string>;

} // namespace roottest
