/*
 * Checks the base view: its defaults, which setters fire a resize or mark layouts dirty, child
 * order and reference counts, lookup, flags, scaling and coordinates. A new view starts with one
 * reference for its creator and gains another from the parent it is added to, so the tests release
 * their own once the parent should be the owner. Probe logs attachment, detachment and
 * destruction, which lets the tests check the order of these steps too. Several tests change the
 * tree from inside a resize handler, where the view code must cope with children moving or
 * vanishing.
 */
#include "v/gui/views/v_GUIView.h"

#include "v/gui/views/v_GUITheme.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Counts its hooks and resize events, and notes its own destruction.
class Probe : public v::GUIView {
public:
    // The log is borrowed and has to outlive the probe, since the destructor writes to it too.
    // Tests therefore declare the log before the views, so that it is destroyed after them.
    explicit Probe(std::vector<std::string>* log = nullptr, std::string name = "") : mLog(log)
    {
        mName = std::move(name);
        mResizeEvent.AddHandler(v::EventHandler<Probe, v::VoidEventArg>(this, &Probe::OnResize));
    }
    ~Probe() override { Note("destroyed"); }
    void OnAttached() override { Note("attached"); }
    void OnDetached() override { Note("detached"); }
    bool OnResize(void* sender, v::VoidEventArg&)
    {
        // The event must name the view itself as its sender.
        EXPECT_EQ(sender, this);
        ++mResizes;
        return false;
    }
    void Note(const std::string& what)
    {
        // Probes made without a log only count resizes.
        if (mLog)
            mLog->push_back(mName + " " + what);
    }

    std::vector<std::string>* mLog;
    int mResizes = 0;
};

// A parent with a child, both laid out, so a test sees exactly which layouts a change makes dirty.
struct Family {
    // Adding the child marks layouts dirty and may resize it, so both are settled here: the update
    // makes the parent's and the child's layout valid, and the counter goes back to 0. What a test
    // sees afterwards comes from its own change.
    Family()
    {
        parent.AddView(child);
        parent.UpdateLayout();
        child->mResizes = 0;
    }
    // Drops the creator's reference. The parent is destroyed as a member after this body has run
    // and then lets go of the last one.
    ~Family() { child->Release(); }
    bool ParentDirty() const { return !parent.GetLayout()->IsValid(); }
    bool OwnDirty() const { return !child->GetLayout()->IsValid(); }

    // Declared before the child, so it is already built when the constructor body adds the child
    // to it.
    v::GUIView parent;
    Probe* child = new Probe;
};

TEST(GUIView, DefaultViewStartsWithTheDocumentedState)
{
    v::GUIView view;
    EXPECT_EQ(view.GetFrame(), (v::Rectangle<float>{0, 0, 100, 10}));
    EXPECT_EQ(view.GetFlags(), 0x24803u);
    EXPECT_EQ(view.GetScale(), 1.0f);
    EXPECT_EQ(view.GetSizing().modeH, 0);
    EXPECT_EQ(view.GetSizing().modeV, 0);
    EXPECT_EQ(view.GetSizing().valueH, 1.0f);
    EXPECT_EQ(view.GetSizing().valueV, 1.0f);
    EXPECT_EQ(view.GetAlignment().h, 0);
    EXPECT_EQ(view.GetAlignment().v, 0);
    EXPECT_EQ(view.GetMargins(), v::GUIMargins{});
    EXPECT_EQ(view.GetRefCount(), 1);
    EXPECT_EQ(view.GetParent(), nullptr);
    // A new layout counts as dirty, so the first update is sure to run it.
    EXPECT_FALSE(view.GetLayout()->IsValid()) << "laid out on first use";
    v::GUITheme& theme = v::GUITheme::Get();
    EXPECT_EQ(view.mBackgroundColor, theme.GetColor("default.background"));
    EXPECT_EQ(view.mForegroundColor, theme.GetColor("default.foreground"));
    EXPECT_EQ(view.mHoverColor, theme.GetColor("default.hover"));
    EXPECT_EQ(view.mOutlineColor, theme.GetColor("default.outline"));
    EXPECT_EQ(view.mHighlightColor, theme.GetColor("default.highlight"));
    EXPECT_EQ(view.mHighlightOutlineColor, theme.GetColor("default.highlight.outline"));

    // The second constructor takes the frame and background as given, in place of the defaults.
    v::GUIView framed({1, 2, 3, 4}, {1, 0, 0, 1});
    EXPECT_EQ(framed.GetFrame(), (v::Rectangle<float>{1, 2, 3, 4}));
    EXPECT_EQ(framed.mBackgroundColor, (v::ColorRGBA{1, 0, 0, 1}));
}

TEST(GUIView, SettersFireAndMarkOnlyOnChange)
{
    // One setter call with the effects expected of it. Setting an equal value has none. SetFrame
    // fires a resize even if only the position changed, while SetPosition, SetX and SetY do not.
    // Alignment and hiding concern only the parent's layout, and enabling or disabling concerns
    // neither.
    struct Row {
        const char* name;
        // The lambdas capture nothing, so they convert to a plain function pointer.
        void (*apply)(v::GUIView&);
        int resizes;
        bool parentDirty;
        bool ownDirty;
    };
    // The child starts at {0, 0, 100, 10} with default hints.
    const Row rows[] = {
        {"equal width", [](v::GUIView& k) { k.SetWidth(100); }, 0, false, false},
        {"equal frame", [](v::GUIView& k) { k.SetFrame({0, 0, 100, 10}); }, 0, false, false},
        {"equal position", [](v::GUIView& k) { k.SetPosition(0, 0); }, 0, false, false},
        {"equal margins", [](v::GUIView& k) { k.SetMargins({}); }, 0, false, false},
        {"equal sizing", [](v::GUIView& k) { k.SetSizing({0, 0, 1, 1}); }, 0, false, false},
        {"equal alignment", [](v::GUIView& k) { k.SetAlignment({0, 0}); }, 0, false, false},
        {"width", [](v::GUIView& k) { k.SetWidth(50); }, 1, true, true},
        {"height", [](v::GUIView& k) { k.SetHeight(50); }, 1, true, true},
        {"size", [](v::GUIView& k) { k.SetSize(50, 50); }, 1, true, true},
        {"frame", [](v::GUIView& k) { k.SetFrame({1, 1, 50, 50}); }, 1, true, true},
        {"frame moved only", [](v::GUIView& k) { k.SetFrame({1, 1, 100, 10}); }, 1, true, true},
        {"position", [](v::GUIView& k) { k.SetPosition(5, 6); }, 0, true, true},
        {"x", [](v::GUIView& k) { k.SetX(5); }, 0, true, true},
        {"y", [](v::GUIView& k) { k.SetY(5); }, 0, true, true},
        {"margins", [](v::GUIView& k) { k.SetMargins({1, 0, 0, 0}); }, 0, true, true},
        {"sizing value", [](v::GUIView& k) { k.SetSizing({0, 0, 2, 1}); }, 0, true, true},
        {"alignment", [](v::GUIView& k) { k.SetAlignment({2, 0}); }, 0, true, false},
        {"hidden", [](v::GUIView& k) { k.SetVisible(false); }, 0, true, false},
        {"shown again", [](v::GUIView& k) { k.SetVisible(true); }, 0, false, false},
        {"disabled", [](v::GUIView& k) { k.SetEnabled(false); }, 0, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new pair for each row, because dirty marks and resize counts would otherwise carry
        // over to the next.
        Family f;
        row.apply(*f.child);
        EXPECT_EQ(f.child->mResizes, row.resizes);
        EXPECT_EQ(f.ParentDirty(), row.parentDirty);
        EXPECT_EQ(f.OwnDirty(), row.ownDirty);
    }
}

TEST(GUIView, ChildrenKeepTheirInsertionOrderAndReferences)
{
    std::vector<std::string> log;
    v::GUIView parent;
    Probe* a = new Probe(&log, "a");
    Probe* b = new Probe(&log, "b");
    Probe* c = new Probe(&log, "c");
    Probe* d = new Probe(&log, "d");
    parent.AddView(a);
    parent.AddViewFirst(b);
    parent.InsertView(1, c);
    // The order grows step by step: a, then b a, then b c a, then b c a d.
    parent.InsertView(3, d); // at the count: appended
    EXPECT_EQ(parent.GetChildren(), (std::vector<v::GUIView*>{b, c, a, d}));
    EXPECT_EQ(log, (std::vector<std::string>{"a attached", "b attached", "c attached", "d attached"}));
    // One reference belongs to the creator and one to the parent.
    EXPECT_EQ(a->GetRefCount(), 2);
    EXPECT_EQ(a->GetParent(), &parent);
    EXPECT_EQ(parent.IndexOfView(a), 2u);
    // The largest 32-bit value stands for a view that is not a child.
    EXPECT_EQ(parent.IndexOfView(&parent), 0xFFFFFFFFu);
    // From here on the parent is the only owner, so removing a child destroys it unless somebody
    // retains it first.
    for (Probe* p : {a, b, c, d})
        p->Release();
    log.clear();

    // Neither call finds anything to remove, and both leave the four children as they are.
    parent.RemoveView(&parent); // not a child
    parent.RemoveViewAt(4);     // past the end
    EXPECT_EQ(parent.GetChildren().size(), 4u);
    parent.RemoveViewAt(1);
    // The child is detached while it is still alive, and the parent's reference is dropped after
    // that.
    EXPECT_EQ(log, (std::vector<std::string>{"c detached", "c destroyed"}));
    a->Retain();
    parent.RemoveView(a);
    EXPECT_EQ(a->GetParent(), nullptr);
    EXPECT_EQ(a->GetRefCount(), 1) << "the caller's reference keeps it";
    log.clear();
    parent.RemoveAllViews();
    EXPECT_TRUE(parent.GetChildren().empty());
    // Each child is detached and destroyed before the next one is touched, in child order.
    EXPECT_EQ(log, (std::vector<std::string>{"b detached", "b destroyed", "d detached", "d destroyed"}));
    a->Release();
}

TEST(GUIView, ASecondParentOrACycleIsRefused)
{
    zt::test::ScopedLogCapture capture;
    v::GUIView first;
    v::GUIView second;
    auto* child = new v::GUIView;
    first.AddView(child);
    second.AddView(child);
    EXPECT_EQ(child->GetParent(), &first);
    EXPECT_EQ(first.GetChildren().size(), 1u);
    EXPECT_TRUE(second.GetChildren().empty());
    // Still the creator's and the first parent's references; the refused call must not keep one of
    // its own.
    EXPECT_EQ(child->GetRefCount(), 2);
    EXPECT_TRUE(capture->Contains("v", "v::GUIView::AddView: Adding view that already has parent!"));

    second.AddViewFirst(child);
    second.InsertView(0, child);
    // The count of three includes the line logged by AddView above.
    EXPECT_EQ(capture->Texts("v").size(), 3u) << "all three insertions log the same line";
    EXPECT_TRUE(second.GetChildren().empty());

    // A view into its own subtree would never be released.
    auto* grandchild = new v::GUIView;
    child->AddView(grandchild);
    // The first view has no parent, so the check for an existing parent would let it through; only
    // a look at the ancestors of the new parent finds the cycle.
    grandchild->AddView(&first);
    grandchild->AddView(grandchild);
    EXPECT_TRUE(grandchild->GetChildren().empty());
    EXPECT_EQ(first.GetParent(), nullptr);
    grandchild->Release();
    child->Release();
    // A null view is ignored.
    second.AddView(nullptr);
    EXPECT_TRUE(second.GetChildren().empty());
}

TEST(GUIView, AViewAttachedElsewhereWhileBeingScaledStaysThere)
{
    // Its resize handler, run by the scaling on attachment, moves it under another parent first.
    struct Hopper : v::GUIView {
        explicit Hopper(v::GUIView* other) : mOther(other)
        {
            mResizeEvent.AddHandler(v::EventHandler<Hopper, v::VoidEventArg>(this, &Hopper::OnResize));
        }
        bool OnResize(void*, v::VoidEventArg&)
        {
            if (!mHopped) {
                // Set before AddView, because joining the other parent can scale and resize the
                // view again and so re-enter this handler.
                mHopped = true;
                mOther->AddView(this);
            }
            return false;
        }
        v::GUIView* mOther;
        bool mHopped = false;
    };
    v::GUIView first;
    // The scales must differ, or attaching would not scale the view and its handler would not run.
    first.SetScale(2.0f);
    v::GUIView second;
    auto* hopper = new Hopper(&second);
    // By the time the scaling returns, the view already belongs to the second parent. AddView has
    // to notice that, or the view would be listed under both.
    first.AddView(hopper);
    EXPECT_TRUE(first.GetChildren().empty());
    EXPECT_EQ(hopper->GetParent(), &second);
    EXPECT_EQ(second.GetChildren().size(), 1u);
    // The creator's and the second parent's; the interrupted call must leave no reference behind.
    EXPECT_EQ(hopper->GetRefCount(), 2);
    hopper->Release();
}

TEST(GUIView, DestructionLeavesTheParentAndReleasesTheChildren)
{
    std::vector<std::string> log;
    auto* parent = new Probe(&log, "parent");
    auto* kept = new Probe(&log, "kept");
    auto* dropped = new Probe(&log, "dropped");
    auto* direct = new Probe(&log, "direct");
    parent->AddView(kept);
    parent->AddView(dropped);
    parent->AddView(direct);
    // Two children now belong to the parent alone, while the test keeps its own reference to the
    // third.
    dropped->Release();
    direct->Release();

    // The destructor must take the view out of the parent's list itself; a pointer left there
    // would be released again when the parent goes.
    delete direct; // destroyed directly while attached
    EXPECT_EQ(parent->GetChildren(), (std::vector<v::GUIView*>{kept, dropped}));

    log.clear();
    parent->Release();
    // Children are released without a detach call; the one held elsewhere survives unparented.
    EXPECT_EQ(log, (std::vector<std::string>{"parent destroyed", "dropped destroyed"}));
    EXPECT_EQ(kept->GetParent(), nullptr);
    EXPECT_EQ(kept->GetRefCount(), 1);
    kept->Release();
}

TEST(GUIView, LookUpsByNameAndProperty)
{
    v::GUIView root;
    // Returns a borrowed pointer: the parent holds the only reference after the release.
    auto add = [](v::GUIView& parent, const std::string& name) {
        auto* view = new v::GUIView;
        view->mName = name;
        parent.AddView(view);
        view->Release();
        return view;
    };
    v::GUIView* label = add(root, "label");
    v::GUIView* unnamed = add(root, "");
    v::GUIView* value = add(root, "value");
    v::GUIView* inner = add(*label, "inner");
    v::GUIView* deep = add(*inner, "deep");
    add(root, "label");

    EXPECT_EQ(root.FindChild("label"), label) << "the first of two";
    EXPECT_EQ(root.FindChild(""), unnamed);
    EXPECT_EQ(root.FindChild("inner"), nullptr) << "direct children only";
    EXPECT_EQ(root.FindChild("Label"), nullptr);

    // The root carries the property as well, so the search has to leave its starting view out on
    // purpose.
    root.mProperties["tag"] = 1;
    // Set in an order unlike that of the tree, so the result's order can only come from the walk.
    for (v::GUIView* view : {deep, value, label})
        view->mProperties["tag"] = 2;
    std::vector<v::GUIView*> found;
    root.FindViewsWithProperty("tag", found);
    EXPECT_EQ(found, (std::vector<v::GUIView*>{label, deep, value})) << "pre-order, without the root";

    value->mProperties["index"] = 7;
    value->mProperties["text"] = std::string("seven");
    // The value was stored as an int and is converted to the type asked for, here an unsigned
    // number and below a string.
    EXPECT_EQ(value->GetProperty<uint64_t>("index", 0), 7u);
    EXPECT_EQ(value->GetProperty<uint64_t>("missing", 3), 3u);
    EXPECT_EQ(value->GetProperty<std::string>("index", ""), "7");
    EXPECT_EQ(value->GetProperty<int>("text", -1), -1) << "a value that does not convert gives the default";
}

TEST(GUIView, FlagsAndEnabledState)
{
    v::GUIView root;
    auto* child = new v::GUIView;
    auto* grandchild = new v::GUIView;
    root.AddView(child);
    child->AddView(grandchild);
    // Disabled on its own beforehand, to see whether that survives the round trip through the
    // root. It does not: SetEnabled writes the state into the whole subtree and remembers no
    // earlier one.
    grandchild->SetFlag(v::GUIView::FLAG_ENABLED, false);

    root.SetEnabled(false);
    EXPECT_FALSE(child->IsEnabled());
    EXPECT_FALSE(grandchild->IsEnabled());
    root.SetEnabled(true);
    EXPECT_TRUE(grandchild->IsEnabled()) << "enabled again with the rest";

    EXPECT_TRUE(grandchild->IsVisibleInHierarchy());
    // Visibility works the other way round: the child's own state is untouched, and the ancestors
    // are consulted only by IsVisibleInHierarchy.
    child->SetVisible(false);
    EXPECT_FALSE(grandchild->IsVisibleInHierarchy());
    EXPECT_TRUE(grandchild->IsVisible());

    // None of these bits is among the defaults 0x24803. Bits 6 and 7 make up 0xC0 and survive the
    // reset; bits 2 and 9 are cleared by it.
    for (size_t bit : {2, 6, 7, 9})
        child->SetFlag(bit, true);
    child->SetFlag(v::GUIView::FLAG_HOVER_FILL, false);
    child->ResetFlags();
    EXPECT_EQ(child->GetFlags(), 0x24803u | 0xC0u) << "defaults, keeping the highlight bits";
    // Bit 17 is part of the defaults, and 18 is the first index past the end.
    EXPECT_THROW(child->SetFlag(18, true), std::out_of_range);

    grandchild->Release();
    child->Release();
}

TEST(GUIView, AttachingScalesTheChildAndItsLayout)
{
    v::GUIView parent;
    parent.SetScale(2.0f);
    auto* child = new Probe;
    child->SetFrame({1, 2, 30, 40});
    child->SetMargins({1, 2, 3, 4});
    child->SetSizing({2, 2, 0.5f, 1});
    child->SetAlignment({3, 3});
    auto* layout = new v::GUILayoutHorizontal;
    layout->SetPadding({5, 5, 5, 5});
    layout->SetSpacing({3, 4});
    child->SetLayout(layout);
    // The setters above have already fired resizes, which should not count.
    child->mResizes = 0;
    parent.AddView(child);

    EXPECT_EQ(child->GetScale(), 2.0f);
    EXPECT_EQ(child->GetFrame(), (v::Rectangle<float>{2, 4, 60, 80}));
    EXPECT_EQ(child->GetMargins(), (v::GUIMargins{2, 4, 6, 8}));
    EXPECT_EQ(child->GetSizing().valueH, 0.5f) << "hints are not scaled";
    EXPECT_EQ(child->GetAlignment().h, 3);
    EXPECT_EQ(layout->GetPadding(), (v::GUIMargins{10, 10, 10, 10}));
    EXPECT_EQ(layout->GetSpacing(), (v::GUISpacing{6, 8}));
    // Frame, margins and layout all change, yet the handler must run just once.
    EXPECT_EQ(child->mResizes, 1) << "one resize for the scaling";

    // The same scale again still reaches a child that differs (set behind the parent's back).
    auto* grandchild = new v::GUIView;
    child->AddView(grandchild);
    // Attaching gave the grandchild scale 2; this puts it out of step with its parents.
    grandchild->SetScale(1.0f);
    parent.SetScale(2.0f);
    EXPECT_EQ(grandchild->GetScale(), 2.0f);

    // 1.5: padding 5 becomes 7.5, rounded away from zero.
    parent.SetScale(3.0f);
    // The ratio is taken from the current scale: 10 * 3 / 2 = 15.
    EXPECT_EQ(layout->GetPadding().top, 15.0f);
    auto* other = new v::GUILayout;
    other->SetPadding({5, 5, 5, 5});
    other->SetScale(1.5f);
    EXPECT_EQ(other->GetPadding(), (v::GUIMargins{8, 8, 8, 8}));
    other->Release();

    // A zero, negative or undefined scale would poison every later ratio.
    for (float bad : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()})
        parent.SetScale(bad);
    // Rejected values leave the old scale in force, and the child's frame is still three times its
    // original {1, 2, 30, 40}.
    EXPECT_EQ(parent.GetScale(), 3.0f);
    EXPECT_EQ(child->GetFrame(), (v::Rectangle<float>{3, 6, 90, 120}));
    layout->SetScale(0.0f);
    EXPECT_EQ(layout->GetScale(), 3.0f);

    grandchild->Release();
    child->Release();
}

TEST(GUIView, CoordinatesRoundTripThroughNestedScaledViews)
{
    v::GUIView root({10, 20, 500, 500}, {});
    // Scaling applies to the root's own frame too, moving its origin from {10, 20} to {15, 30}.
    root.SetScale(1.5f);
    auto* middle = new v::GUIView({4, 6, 200, 200}, {});
    auto* inner = new v::GUIView({3, 5, 50, 50}, {});
    // The inner view is attached first, so the root's scale has to travel down two levels when the
    // middle one is added.
    middle->AddView(inner);
    root.AddView(middle); // both scaled by 1.5 on the way in
    EXPECT_EQ(middle->GetFrame(), (v::Rectangle<float>{6, 9, 300, 300}));
    EXPECT_EQ(inner->GetFrame(), (v::Rectangle<float>{4.5f, 7.5f, 75, 75}));

    const glm::vec2 window{100.0f, 80.0f};
    // Inner's frame space is middle's own space: window minus root's and middle's origins.
    const glm::vec2 local = inner->ConvertFromWindow(window);
    // This comes to {79, 41}. The values are all multiples of 0.5, which floats hold exactly, so
    // comparing with == is fine.
    EXPECT_EQ(local, glm::vec2(100 - 15 - 6, 80 - 30 - 9));
    EXPECT_EQ(inner->ConvertToWindow(local), window);
    EXPECT_EQ(inner->ConvertFromParent(local), glm::vec2(local.x - 4.5f, local.y - 7.5f));
    EXPECT_EQ(inner->ConvertToParent(inner->ConvertFromParent(local)), local);
    EXPECT_EQ(root.ConvertFromWindow(window), window) << "a root's frame is in window coordinates";
    EXPECT_EQ(inner->GetGUI(), nullptr) << "the root is no GUI";
    inner->Release();
    middle->Release();
}

TEST(GUIView, RebuildingTheParentFromAResizeHandlerIsSafe)
{
    // A child that, on its first resize, empties its parent: the layout pass must not touch freed views.
    struct Rebuilder : v::GUIView {
        Rebuilder() { mResizeEvent.AddHandler(v::EventHandler<Rebuilder, v::VoidEventArg>(this, &Rebuilder::OnResize)); }
        bool OnResize(void*, v::VoidEventArg&)
        {
            if (v::GUIView* parent = GetParent())
                parent->RemoveAllViews();
            return false;
        }
    };
    v::GUIView parent({0, 0, 300, 40}, {});
    // A layout that sizes its children is needed here, since the handler runs only when the pass
    // changes a frame.
    parent.SetLayout(new v::GUILayoutHorizontal);
    for (int i = 0; i < 3; ++i) {
        // The rebuilder sits in the middle, so the pass has already handled one child and still
        // has another ahead when the list is emptied.
        v::GUIView* child = i == 1 ? new Rebuilder : new v::GUIView;
        child->SetSizing({2, 2, 1, 1});
        parent.AddView(child);
        // With the creator's reference gone, RemoveAllViews drops the parent's only one, even for
        // the view whose handler is running. The pass has to keep the children alive itself until
        // it is done.
        child->Release();
    }
    parent.UpdateLayout();
    EXPECT_TRUE(parent.GetChildren().empty());
    // Removing the children during the pass must not leave the layout marked dirty.
    EXPECT_TRUE(parent.GetLayout()->IsValid());
}

} // namespace
