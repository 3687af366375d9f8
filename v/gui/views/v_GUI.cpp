/*
 * Runs the root view of one window: display events arrive through handlers and are offered to open
 * popups first, then to the modal view or, without one, to the normal tree. Popups and the modal
 * view live outside the child tree, so their scale, layout, drawing and hit testing are driven
 * from here. A press captures its pointer for the view it hit, and later samples of that pointer
 * skip the hit test. Handlers may remove views or open others, hence the Hold objects and the
 * state changes made ahead of calls into views.
 */
#include "v/gui/views/v_GUI.h"

#include "v/app/platform/v_Platform.h"
#include "v/core/logging/v_Log.h"
#include "v/graphics2d/render/v_Graphics2D.h"
#include "v/gui/views/v_GUIFrameCache.h"
#include "v/gui/views/v_GUIRootClients.h"
#include "v/gui/views/v_GUITextResponder.h"

#include <Poco/Format.h>

#include <algorithm>
#include <cmath>
#include <exception>

namespace v {

namespace {

constexpr int32_t kKeyEscape = 256;
constexpr int32_t kKeyTab = 258;

// The static cast relies on IsTextResponder being true for nothing but a GUITextResponder. A null
// view gives null, so callers test only the result.
GUITextResponder* AsResponder(GUIView* view)
{
    return view && view->IsTextResponder() ? static_cast<GUITextResponder*>(view) : nullptr;
}

// Edges count as inside; a NaN coordinate counts as outside.
bool Contains(const Rectangle<float>& frame, float x, float y)
{
    return x >= frame.x && x <= frame.x + frame.width && y >= frame.y && y <= frame.y + frame.height;
}

int32_t ToInt(float value)
{
    if (!std::isfinite(value))
        return 0;
    return static_cast<int32_t>(std::clamp(value, -2147483520.0f, 2147483520.0f));
}

// Keeps a view alive while code it calls may remove it from the tree.
class Hold {
public:
    explicit Hold(GUIView* view) : mView(view)
    {
        if (mView)
            mView->Retain();
    }
    ~Hold()
    {
        if (mView)
            mView->Release();
    }
    // A copy would release the view a second time.
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;

private:
    GUIView* mView;
};

} // namespace

const ColorRGBA GUI::kDimColor{0.25f, 0.25f, 0.25f, 0.6f};
// One hover for the whole program, shared by all windows. The view is held by a reference unless
// it is the root that set it; sHoverRoot names that root, so its destructor knows whether to clear
// both.
GUIView* GUI::sHoveredView = nullptr;
GUI* GUI::sHoverRoot = nullptr;

GUI* GUI::Get(Display* display)
{
    Display::SetRootFactory([](Display* owner) -> DisplayRoot* { return new GUI(owner); });
    // Null when the display's root is of another kind.
    return dynamic_cast<GUI*>(display->GetRoot());
}

GUI::GUI(Display* display) : mDisplay(display), mLogger(GetLogger("v.GUI"))
{
    if (mLogger.debug())
        mLogger.debug(Poco::format("CONSTRUCT: ID[%?d]", reinterpret_cast<intptr_t>(this)));
    // Makes the root the last stop for FocusNext, which climbs to the nearest focus group.
    SetFlag(FLAG_FOCUS_GROUP, true);
    SetSize(static_cast<float>(display->mWidth), static_cast<float>(display->mHeight));
    mGraphics = std::make_unique<Graphics2D>(ToInt(GetWidth()), ToInt(GetHeight()), 16384, 65536);
    mGraphics->SetScale(display->GetContentScale());
    // Not a child of this root: it is drawn after everything else and hit tested before everything
    // else.
    mPopupLayer.reset(new GUIView());

    mResizeEvent.AddHandler(EventHandler<GUI, VoidEventArg>(this, &GUI::OnResizeEvent));
    mDisplay->mOrientationEvent.AddHandler(
        EventHandler<GUI, DisplayOrientation::Type>(this, &GUI::OnOrientationEvent));
    mDisplay->mKeyEvent.AddHandler(EventHandler<GUI, Display::KeyEventData>(this, &GUI::OnKeyEvent));
    mDisplay->mTextEvent.AddHandler(EventHandler<GUI, std::string>(this, &GUI::OnTextEvent));
    mDisplay->mTextEditEvent.AddHandler(EventHandler<GUI, Display::TextEditEventData>(this, &GUI::OnTextEditEvent));
    mDisplay->mScrollEvent.AddHandler(EventHandler<GUI, Display::ScrollEventData>(this, &GUI::OnScrollEvent));
    mDisplay->mPointerEvent.AddHandler(EventHandler<GUI, std::vector<Pointer>>(this, &GUI::OnPointersEvent));
}

GUI::~GUI()
{
    if (mLogger.debug())
        mLogger.debug(Poco::format("Destruct: ID[%?d]", reinterpret_cast<intptr_t>(this)));
    // The display's events outlive this view; a handler left behind would call a dead object.
    mResizeEvent.RemoveHandler(EventHandler<GUI, VoidEventArg>(this, &GUI::OnResizeEvent));
    mDisplay->mOrientationEvent.RemoveHandler(
        EventHandler<GUI, DisplayOrientation::Type>(this, &GUI::OnOrientationEvent));
    mDisplay->mKeyEvent.RemoveHandler(EventHandler<GUI, Display::KeyEventData>(this, &GUI::OnKeyEvent));
    mDisplay->mTextEvent.RemoveHandler(EventHandler<GUI, std::string>(this, &GUI::OnTextEvent));
    mDisplay->mTextEditEvent.RemoveHandler(
        EventHandler<GUI, Display::TextEditEventData>(this, &GUI::OnTextEditEvent));
    mDisplay->mScrollEvent.RemoveHandler(EventHandler<GUI, Display::ScrollEventData>(this, &GUI::OnScrollEvent));
    mDisplay->mPointerEvent.RemoveHandler(EventHandler<GUI, std::vector<Pointer>>(this, &GUI::OnPointersEvent));

    mGraphics.reset();
    // Needs mPopupLayer, which is dropped further down.
    CloseAllPopups();
    // Emptied first, because CloseModalView would otherwise bring up the next waiting dialog.
    mModalQueue.clear();
    CloseModalView();
    // The program-wide hover must not keep a view of this window alive, nor point into it.
    if (sHoverRoot == this) {
        GUIView* hovered = sHoveredView;
        // Both statics are cleared before the release, which may destroy the view and run its
        // code.
        sHoveredView = nullptr;
        sHoverRoot = nullptr;
        if (hovered && hovered != this)
            hovered->Release();
    }
    mCaptures.clear();
    // The focus may be this root itself; its reference is part of the one being destroyed.
    if (mFocus && mFocus != this)
        mFocus->Release();
    mFocus = nullptr;
    mPopupLayer.reset();
    mPopups.clear();
}

bool GUI::OnPointersEvent(void*, std::vector<Pointer>& pointers)
{
    if (!IsVisible())
        return false;
    // Handlers that ask for the current display get the one the event came from.
    Display::SetCurrentDisplay(mDisplay);
    // A handler may close the window's last reference holder; the root stays until the batch is done.
    Hold self(this);
    for (const Pointer& pointer : pointers)
        OnPointerEvent(pointer);
    return false;
}

// The flag picks which views count as a hit, so the same point may give one view for a press and
// another for scrolling or hover.
GUIView* GUI::HitTestWindow(GUIView* root, float x, float y, size_t flag)
{
    return root ? root->HitTest({x, y}, flag) : nullptr;
}

// Three stages, each ending the call when it applies: a captured pointer goes to its view, open
// popups take or judge the pointer, and last the modal view or the tree is hit tested. In the last
// stage only a DOWN reaches a view.
void GUI::OnPointerEvent(const Pointer& pointer)
{
    const auto captured = mCaptures.find(pointer.id);
    if (captured != mCaptures.end()) {
        GUIView* view = captured->second.Get();
        // Erased before the view is called, since its handler may change mCaptures and leave the
        // iterator dangling.
        if (pointer.type == Pointer::UP || pointer.type == Pointer::CANCEL || !view)
            mCaptures.erase(captured);
        // A capturing view that died takes its pointer's remaining samples with it.
        if (view)
            SendPointer(view, pointer.type, pointer);
        return;
    }

    // While a modal view is up, nothing in the tree under it can be hit.
    GUIView* root = mModalView ? mModalView : this;
    Hold holdRoot(root);

    if (!mPopups.empty()) {
        // Tells a new press from the release of the press that opened the popup. ShowPopup clears
        // the flag, so that first release over the owner leaves the popup open, while a later
        // press on the owner closes it.
        if (pointer.type == Pointer::DOWN)
            mPopupPressed = true;
        GUIView* hit = HitTestWindow(mPopupLayer.get(), pointer.x, pointer.y, FLAG_POINTER_TARGET);
        if (hit) {
            Hold hold(hit);
            mPopupPressed = true;
            if (!hit->IsMenu()) {
                mCaptures[pointer.id].Set(hit);
                SetFocus(hit);
                // A pointer may slide into the popup without a press of its own; the view gets a
                // DOWN first, so it sees a complete gesture.
                if (pointer.type != Pointer::DOWN)
                    SendPointer(hit, Pointer::DOWN, pointer);
                SendPointer(hit, pointer.type, pointer);
            } else {
                // Closes the submenus opened above the menu that was hit: with A, B and C open, a
                // hit on B removes C. A menu is not captured here, so the pointer can move on to
                // another one.
                while (!mPopups.empty() && mPopups.back().Get() != hit) {
                    GUIView* top = mPopups.back().Get();
                    mPopups.pop_back();
                    if (top)
                        mPopupLayer->RemoveView(top);
                }
                SendPointer(hit, pointer.type, pointer);
            }
            return;
        }

        if (GUIView* top = mPopups.back().Get()) {
            Hold hold(top);
            top->OnPointerCancel(0, 0.0f, 0.0f, 0);
        }
        GUIView* owner = mPopupOwner.Get();
        if (mPopupOwnerGetsPointers && owner)
            SendPointer(owner, pointer.type, pointer);
        if (pointer.type == Pointer::DRAG) {
            SetFocus(nullptr);
            return;
        }
        GUIView* target = HitTestWindow(root, pointer.x, pointer.y, FLAG_POINTER_TARGET);
        // Looked up again, because the owner's own handler has just run and may have destroyed it.
        owner = mPopupOwner.Get();
        // Two nulls match as well: with no owner and nothing under the pointer, the popups close
        // only after a press.
        if (target == owner) {
            if (mPopupPressed)
                CloseAllPopups();
        } else {
            CloseAllPopups();
        }
        SetFocus(nullptr);
        return;
    }

    if (pointer.type != Pointer::DOWN) {
        SetFocus(nullptr);
        return;
    }
    GUIView* hit = HitTestWindow(root, pointer.x, pointer.y, FLAG_POINTER_TARGET);
    if (!hit) {
        // A press inside the dialog's frame that hits no pointer target leaves the dialog open.
        if (mModalView && mModalCloseOnOutsidePress && !Contains(mModalView->GetFrame(), pointer.x, pointer.y))
            CloseModalView();
        SetFocus(nullptr);
        return;
    }
    // In learn mode the press only reports the view. It takes no focus and no capture, so the rest
    // of the gesture does not reach the view either.
    if (mLearnEnabled && hit->mProperties.count(mLearnKey) != 0) {
        mLearnEvent.Notify(this, hit);
        return;
    }
    Hold hold(hit);
    SetFocus(hit);
    // Captured before the press is delivered, so a handler that opens a popup can cancel the
    // capture again through CancelPointers.
    mCaptures[pointer.id].Set(hit);
    SendPointer(hit, pointer.type, pointer);
}

void GUI::SendPointer(GUIView* view, int32_t type, const Pointer& pointer)
{
    if (!view)
        return;
    // The view's own handlers may remove it from the tree (a panel rebuilt from a press).
    Hold hold(view);
    // The type is passed apart from the sample so that callers can send a DOWN or CANCEL that the
    // display never reported.
    std::vector<Pointer> batch{pointer};
    batch[0].type = type;
    view->HandlePointers(batch);
}

bool GUI::OnScrollEvent(void*, Display::ScrollEventData& scroll)
{
    if (!IsVisible())
        return false;
    // With popups open, scrolling outside them goes nowhere instead of reaching the views beneath.
    GUIView* root = !mPopups.empty() ? mPopupLayer.get() : (mModalView ? mModalView : this);
    GUIView* target = HitTestWindow(root, scroll.x, scroll.y, FLAG_SCROLL_TARGET);
    if (!target)
        return false;
    Hold hold(target);
    target->OnScroll(scroll.x, scroll.y, scroll.dx, scroll.dy);
    return false;
}

bool GUI::OnKeyEvent(void*, Display::KeyEventData& key)
{
    if (!IsVisible())
        return false;
    // Escape closes the innermost open menu, before any dialog under it; after the last one the keys go
    // where they went before the menus opened.
    if (key.key == kKeyEscape && !mPopups.empty() && mPopups.back().Get() && mPopups.back().Get()->IsMenu()) {
        if (key.action == Display::KEY_ACTION_DOWN) {
            ClosePopup();
            // The release of the press that opened the menus cleared the focus; the keys go back to it.
            if (GUIView* before = mFocusBeforePopups.Get(); mPopups.empty() && before && before->IsVisibleInHierarchy())
                SetFocus(before);
        }
        return true;
    }
    if (mModalView && mModalCloseOnEscape && key.key == kKeyEscape) {
        // Only the press acts: the release that follows must not close a dialog the press brought up.
        if (key.action == Display::KEY_ACTION_DOWN) {
            GUIView* modal = mModalView;
            Hold hold(modal);
            if (auto* dialog = dynamic_cast<GUIModalDialog*>(modal))
                dialog->OnEscapeCancel();
            // The dialog may have closed itself from its button event; then the next one stays.
            CloseModal(modal);
        }
        return true;
    }
    if (!mFocus)
        return false;
    if (!mFocus->IsVisibleInHierarchy()) {
        // Without commit: text still being composed is not entered into a view that is no longer
        // visible.
        DropFocus(false);
        return false;
    }
    // Tab moves the focus, backwards with Shift, unless the responder wants tabs itself; then it
    // goes on as an ordinary key.
    if (mFocusTakesText && key.key == kKeyTab && key.action == Display::KEY_ACTION_DOWN) {
        GUITextResponder* responder = AsResponder(mFocus);
        if (responder && !responder->AcceptsTab()) {
            FocusNext((key.modifiers & Display::MODIFIER_SHIFT) == 0);
            return true;
        }
    }
    // Copied, because the key handler may move the focus and change mFocus during the call.
    GUIView* focus = mFocus;
    Hold hold(focus);
    return focus->OnKey(key);
}

bool GUI::OnTextEvent(void*, std::string& text)
{
    if (!IsVisible())
        return true;
    if (!mFocus || !mFocusTakesText)
        return false;
    if (!mFocus->IsVisibleInHierarchy()) {
        DropFocus(false);
        return false;
    }
    GUIView* focus = mFocus;
    Hold hold(focus);
    focus->OnTextInput(text);
    return false;
}

bool GUI::OnTextEditEvent(void*, Display::TextEditEventData& edit)
{
    if (!IsVisible())
        return true;
    if (!mFocus || !mFocusTakesText)
        return false;
    if (!mFocus->IsVisibleInHierarchy()) {
        DropFocus(false);
        return false;
    }
    GUIView* focus = mFocus;
    Hold hold(focus);
    focus->SetMarkedText(edit);
    return false;
}

bool GUI::OnOrientationEvent(void*, DisplayOrientation::Type&)
{
    // Popup positions were computed for the old window size.
    CloseAllPopups();
    return false;
}

bool GUI::HasMarkedText() const
{
    const GUITextResponder* responder = AsResponder(mFocus);
    return mFocusTakesText && responder && responder->mEditable && !responder->GetMarkedText().empty();
}

void GUI::CommitMarkedText(GUIView* view)
{
    GUITextResponder* responder = AsResponder(view);
    if (!responder)
        return;
    // Entered before the mark is emptied by the next call, and before the display's own input
    // state is reset.
    responder->OnTextInput(responder->GetMarkedText());
    responder->SetMarkedText(Display::TextEditEventData{std::string(), 0, 0});
    mDisplay->ResetTextInput();
}

// With commit, text still being composed is entered into the old view first; without it, that text
// is not entered.
void GUI::DropFocus(bool commit)
{
    GUIView* old = mFocus;
    if (!old)
        return;
    // Committing runs the view's input code, which may move the focus itself. The comparison below
    // then leaves the new focus alone, and the old view stays valid until the end.
    Hold hold(old);
    if (commit && HasMarkedText())
        CommitMarkedText(old);
    // Cleared before the blur runs, so a blur handler that sets a new focus is not undone.
    if (mFocus == old) {
        mFocus = nullptr;
        mFocusTakesText = false;
        old->OnBlur();
        if (old != this)
            old->Release();
    }
}

// Null clears the focus. A view that is not focusable changes nothing, so the old focus stays.
void GUI::SetFocus(GUIView* view)
{
    if (view && !view->GetFlag(FLAG_FOCUSABLE))
        return;
    if (view == mFocus)
        return;
    // The blur of the old view may remove the new one from the tree before it is retained.
    Hold hold(view);
    DropFocus(true);
    if (mFocus)
        return; // a blur handler chose the next focus itself
    mFocus = view;
    // Read once: a later change of the flag takes effect when the view is focused again.
    mFocusTakesText = view && view->GetFlag(FLAG_TEXT_INPUT);
    if (view) {
        // The root holds itself through the display, not through its own focus.
        if (view != this)
            view->Retain();
        view->OnFocus();
    }
}

// Moves among the text views of the nearest enclosing focus group, or of the whole root when there
// is none nearer.
void GUI::FocusNext(bool forward)
{
    if (!IsVisible() || !mFocus || !mFocusTakesText)
        return;
    GUIView* group = mFocus;
    while (!group->GetFlag(FLAG_FOCUS_GROUP) && group != this && group->GetParent())
        group = group->GetParent();
    std::vector<GUIView*> targets;
    CollectTabTargets(group, targets);
    if (targets.size() < 2)
        return;
    if (!forward)
        std::reverse(targets.begin(), targets.end());
    auto it = std::find(targets.begin(), targets.end(), mFocus);
    // Wraps around. With A, B, C and the focus on C, forward gives A; backward searches C, B, A,
    // so A leads to C. A focus that is not in the list also leads to the first entry.
    GUIView* next = (it == targets.end() || it + 1 == targets.end()) ? targets.front() : *(it + 1);
    SetFocus(next);
}

// Depth first, parent before children, so the order of the child lists is the tab order. A view
// that does not qualify is still searched, so a disabled container does not exclude its children.
void GUI::CollectTabTargets(GUIView* view, std::vector<GUIView*>& targets)
{
    if (!view)
        return;
    if (view->GetFlag(FLAG_ENABLED) && view->GetFlag(FLAG_TEXT_INPUT) && view->IsVisibleInHierarchy())
        targets.push_back(view);
    for (GUIView* child : view->GetChildren())
        CollectTabTargets(child, targets);
}

void GUI::CancelPointers()
{
    // Taken out first: a cancel handler may press, capture or close again.
    std::vector<std::pair<int32_t, GUIView*>> entries;
    for (const auto& [id, link] : mCaptures)
        entries.emplace_back(id, link.Get());
    mCaptures.clear();
    // A cancel handler may destroy a view that is still waiting for its turn. Its link then reads
    // null and the view is skipped, which the raw pointers in entries could not show.
    std::vector<Link<GUIView>> alive;
    alive.reserve(entries.size());
    for (const auto& [id, view] : entries)
        alive.emplace_back(view);
    for (size_t i = 0; i < entries.size(); ++i) {
        GUIView* view = alive[i].Get();
        if (!view)
            continue;
        Pointer cancel;
        cancel.id = entries[i].first;
        cancel.type = Pointer::CANCEL;
        // A view that holds two pointers gets one cancel for each id.
        SendPointer(view, Pointer::CANCEL, cancel);
    }
}

void GUI::ResetInput()
{
    CancelPointers();
    DropFocus(true);
}

// Returns false when no text view has the focus or the command is unknown. A copy without a
// selection counts as handled and leaves the clipboard as it was.
bool GUI::OnEditNotification(Notification* notification)
{
    GUITextResponder* responder = AsResponder(mFocus);
    if (!responder || !notification)
        return false;
    Hold hold(responder);
    if (dynamic_cast<UndoNotification*>(notification)) {
        responder->Undo();
    } else if (dynamic_cast<RedoNotification*>(notification)) {
        responder->Redo();
    } else if (dynamic_cast<SelectNotification*>(notification)) {
        responder->Select();
    } else if (dynamic_cast<SelectAllNotification*>(notification)) {
        responder->SelectAll();
    } else if (dynamic_cast<DeleteNotification*>(notification)) {
        responder->DeleteBackward();
    } else if (auto* clipboard = dynamic_cast<ClipboardNotification*>(notification)) {
        switch (clipboard->mOperation) {
        case ClipboardNotification::kPaste:
            responder->OnTextInput(clipboard->mText);
            break;
        case ClipboardNotification::kCopy:
        case ClipboardNotification::kCut: {
            const std::string text = responder->GetSelectedText();
            if (text.empty())
                break;
            // The text was taken above, before the deletion removes it. In a view that is not
            // editable, cut acts as copy.
            if (clipboard->mOperation == ClipboardNotification::kCut && responder->mEditable)
                responder->DeleteBackward();
            // At once, not between turns: a paste that follows in the same turn reads this text.
            Platform::SetClipboardText(text);
            break;
        }
        default:
            return false;
        }
    } else {
        return false;
    }
    return true;
}

void GUI::ShowPopup(GUIView* view, GUIView* owner, const Rectangle<float>& anchor, int32_t placement,
                    bool ownerGetsPointers)
{
    if (!view)
        return;
    // Owner, earlier focus and the press flag belong to the whole stack: the first popup sets them
    // and nested ones leave them alone. Showing the top popup again does nothing.
    if (mPopups.empty()) {
        mPopupPressed = false;
        mFocusBeforePopups.Set(mFocus);
        mPopupOwner.Set(owner);
        mPopupOwnerGetsPointers = ownerGetsPointers;
    } else if (mPopups.back().Get() == view) {
        return;
    }
    Hold hold(view);
    mPopupLayer->AddView(view);
    mPopups.emplace_back(view);
    // The size must be known before the popup can be placed.
    view->UpdateLayout();

    const float windowWidth = GetWidth();
    const float windowHeight = GetHeight();
    if (auto* menu = dynamic_cast<GUIPopupMenu*>(view)) {
        if (mGraphics && menu->FitWidth(*mGraphics, windowWidth))
            view->UpdateLayout();
        // A menu taller than the window is cut to the window's height and made to scroll.
        if (view->GetHeight() > windowHeight) {
            menu->SetScrollable(true);
            view->SetHeight(windowHeight);
        } else if (view->GetHeight() < windowHeight && menu->HasScrollOverflow()) {
            menu->SetScrollable(false);
        }
    }
    const float w = view->GetWidth();
    const float h = view->GetHeight();
    const Rectangle<float>& a = anchor;
    // Also the result for any placement other than the two below: the window's top left corner.
    float x = 0.0f;
    float y = 0.0f;
    // Right of the anchor with tops aligned, otherwise left of it or with bottoms aligned. In a
    // window 800 wide, an anchor at x 700 of width 60 and a popup of 200 would end at 960, so x
    // becomes 500. When neither side fits, the one with more room wins.
    if (placement == POPUP_BESIDE) {
        y = a.y;
        if (a.y + h > windowHeight) {
            const float above = a.y + a.height - h;
            if (above >= 0.0f || a.y > windowHeight - (a.y + a.height))
                y = above;
        }
        x = a.x + a.width;
        if (x + w > windowWidth) {
            const float left = a.x - w;
            if (left >= 0.0f || windowWidth - (a.x + a.width) < a.x)
                x = left;
        }
    } else if (placement == POPUP_BELOW) {
        // In a window 600 high, an anchor at y 500 of height 30 and a popup of 100 would end at
        // 630, so it goes above, at 400.
        y = a.y + a.height;
        if (y + h > windowHeight) {
            const float above = a.y - h;
            if (above >= 0.0f || a.y > windowHeight - (a.y + a.height))
                y = above;
        }
        x = a.x;
        // Here the right edges are aligned instead: an anchor at x 700 of width 60 and a popup of
        // 200 give x 560.
        if (a.x + w > windowWidth) {
            const float aligned = a.x + a.width - w;
            if (aligned >= 0.0f || a.x > windowWidth - (a.x + a.width))
                x = aligned;
        }
    }
    // The larger side may still be too small and give a negative position; this moves the popup
    // back to the window's edge.
    x = std::min(windowWidth - w, std::max(0.0f, x));
    y = std::min(windowHeight - h, std::max(0.0f, y));
    // Placement was worked out in window coordinates, while a view's position is relative to its
    // parent.
    const glm::vec2 local = view->ConvertFromWindow({x, y});
    view->SetPosition(local.x, local.y);

    view->OnPointerCancel(0, 0.0f, 0.0f, 0);
    // The press that opened the popup must not stay captured by the view under it; the popup would
    // then see none of that pointer's further samples.
    CancelPointers();
}

void GUI::ClosePopup()
{
    if (mPopups.empty())
        return;
    GUIView* top = mPopups.back().Get();
    // Taken off the stack before the view is removed, so code run by the removal sees the popup as
    // closed already. A popup that has died is only dropped.
    mPopups.pop_back();
    if (top)
        mPopupLayer->RemoveView(top);
}

void GUI::CloseAllPopups()
{
    while (!mPopups.empty())
        ClosePopup();
}

// One modal view at a time; others wait in order. The queue does not keep them alive, so their
// holder has to, while the view on show is retained here.
void GUI::ShowModal(GUIView* view, bool closeOnOutsidePress, bool closeOnEscape)
{
    if (mModalView) {
        mModalQueue.push_back({Link<GUIView>(view), closeOnOutsidePress, closeOnEscape});
        return;
    }
    CloseAllPopups();
    mModalView = view;
    mModalCloseOnOutsidePress = closeOnOutsidePress;
    mModalCloseOnEscape = closeOnEscape;
    if (view) {
        view->Retain();
        // The view is not added to the child tree, so the scale and the attach call are given to
        // it directly.
        view->SetScale(GetScale());
        view->OnAttached();
    }
}

void GUI::CloseModalView()
{
    CloseAllPopups();
    if (GUIView* modal = mModalView) {
        // Cleared before the detach call, so a handler that shows another modal view gets it at
        // once, and the queue then waits for that one to close.
        mModalView = nullptr;
        modal->OnDetached();
        modal->Release();
    }
    // A queued view that died while it waited is skipped; the next live one is shown.
    while (!mModalQueue.empty() && !mModalView) {
        ModalRequest request = mModalQueue.front();
        mModalQueue.pop_front();
        if (GUIView* next = request.view.Get()) {
            ShowModal(next, request.closeOnOutsidePress, request.closeOnEscape);
            break;
        }
    }
}

// Null closes whatever is shown. A view that is not the one on show, even one still waiting in the
// queue, is left alone.
void GUI::CloseModal(GUIView* view)
{
    if (!view || view == mModalView)
        CloseModalView();
}

// Needs a modal view. Rounding keeps it on whole units: a spare width of 499 gives 250, not 249.5.
void GUI::CenterModal()
{
    const float x = std::round((GetWidth() - mModalView->GetWidth()) * 0.5f);
    const float y = std::round((GetHeight() - mModalView->GetHeight()) * 0.5f);
    mModalView->SetPosition(x, y);
}

void GUI::SetFrameCached(bool cached, const ColorRGBA& background)
{
    // Dropped even when caching stays on, so a new background starts with a fresh cache.
    mFrameCache.reset();
    if (cached)
        mFrameCache = std::make_unique<GUIFrameCache>(background);
}

void GUI::Draw()
{
    if (!IsVisible())
        return;
    Graphics2D& graphics = *mGraphics;
    RenderContext* context = RenderContext::GetCurrent();
    const bool cached = mFrameCache && mFrameCache->Begin(graphics, context);
    // Nothing thrown by a view may leave the frame half drawn or reach the render loop.
    try {
        UpdateLayout();
        graphics.Begin();
        GUIView::Draw(graphics);
        if (GUIView* modal = mModalView) {
            Hold hold(modal);
            graphics.FillRect(GetFrame(), kDimColor);
            // A view that fits its content knows its size only after its layout; centre that size.
            modal->UpdateLayout();
            Sizing sizing = modal->GetSizing();
            if (modal->GetWidth() > GetWidth()) {
                modal->SetWidth(GetWidth());
                sizing.modeH = 1;
            }
            if (modal->GetHeight() > GetHeight()) {
                modal->SetHeight(GetHeight());
                sizing.modeV = 1;
            }
            modal->SetSizing(sizing);
            CenterModal();
            modal->Draw(graphics);
        }
        mPopupLayer->Draw(graphics);
        // Runs after layout, so it sees this frame's positions. The hover therefore also changes
        // when a view moves under a resting pointer.
        TrackHover();
    } catch (const std::exception& e) {
        mLogger.error(std::string("Drawing the frame failed: ") + e.what());
    } catch (...) {
        mLogger.error("Drawing the frame failed");
    }
    try {
        if (cached)
            mFrameCache->End(graphics, context);
        else
            graphics.Flush();
    } catch (const std::exception& e) {
        // The failed frame may have left the recorder open and the cache half filled; both are
        // reset so that neither carries over into the next frame.
        graphics.StopRecording();
        if (mFrameCache)
            mFrameCache->Invalidate();
        mLogger.error(std::string("Drawing the frame failed: ") + e.what());
    }
}

void GUI::TrackHover()
{
    // A window without the focus leaves the shared hover as it is.
    if (!mDisplay->mFocused)
        return;
    GUIView* candidate = nullptr;
    const float x = mDisplay->mMouseX;
    const float y = mDisplay->mMouseY;
    if (Contains(GetFrame(), x, y)) {
        GUIView* root = !mPopupLayer->GetChildren().empty() ? mPopupLayer.get() : (mModalView ? mModalView : this);
        candidate = HitTestWindow(root, x, y, FLAG_HOVER_TARGET);
    }
    if (candidate == sHoveredView)
        return;
    // The new view is retained before the exit handler of the old one runs, as that handler may
    // remove it from the tree.
    if (candidate && candidate != this)
        candidate->Retain();
    GUIView* old = sHoveredView;
    sHoveredView = candidate;
    sHoverRoot = this;
    if (old) {
        old->OnPointerExit();
        if (old != this)
            old->Release();
    }
    // The exit handler may have changed the hover already; the enter call is then left out.
    if (candidate && sHoveredView == candidate)
        candidate->OnPointerEnter();
}

bool GUI::OnResizeEvent(void*, VoidEventArg&)
{
    if (mGraphics) {
        mGraphics->SetScale(mDisplay->GetContentScale());
        const Rectangle<float>& frame = GetFrame();
        mGraphics->SetViewport({ToInt(frame.x), ToInt(frame.y), ToInt(frame.width), ToInt(frame.height)});
    }
    // Popups are placed against the old window size, so they are closed rather than moved.
    CloseAllPopups();
    if (GUIView* modal = mModalView) {
        const Sizing& sizing = modal->GetSizing();
        // Mode 2 follows the window in both directions. Any other mode only shrinks: a dialog 700
        // wide becomes 600 in a window of 600 and is not widened here when the window grows again.
        if (sizing.modeH == 2)
            modal->SetWidth(GetWidth());
        if (sizing.modeV == 2)
            modal->SetHeight(GetHeight());
        if (modal->GetWidth() > GetWidth())
            modal->SetWidth(GetWidth());
        if (modal->GetHeight() > GetHeight())
            modal->SetHeight(GetHeight());
        CenterModal();
    }
    return true;
}

void GUI::SetScale(float scale)
{
    // The root has to keep covering the window, so the frame is put back in case the base class
    // changes it with the scale.
    const Rectangle<float> saved = GetFrame();
    GUIView::SetScale(scale);
    SetFrame(saved);
    if (mPopupLayer)
        mPopupLayer->SetScale(GetScale());
}

} // namespace v
