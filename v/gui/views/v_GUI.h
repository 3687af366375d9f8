#pragma once

#include "v/app/displays/v_Display.h"
#include "v/core/events/v_Event.h"
#include "v/core/events/v_Link.h"
#include "v/core/math/v_Color.h"
#include "v/core/math/v_Geometry.h"
#include "v/core/notifications/v_Notification.h"
#include "v/core/events/v_RefCounted.h"
#include "v/gui/views/v_GUIView.h"

#include <Poco/Logger.h>

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace v {

class Graphics2D;
class GUIFrameCache;

// Root view of one display. Routes the display's pointer samples (to the capturing view, through the
// open popups and the modal view, else by hit test), scroll steps, keys and text (to the keyboard
// focus), keeps the hovered view and the focus, shows popups and one modal view at a time, and draws
// the frame as one 2D batch. Views it refers to without a reference (captures, popup owner, queued
// modal views, popups) are held by weak links. Main thread only.
class GUI : public GUIView, public DisplayRoot {
public:
    static constexpr int32_t POPUP_BESIDE = 0;
    static constexpr int32_t POPUP_BELOW = 1;

    // Sized to the display; subscribes to its input events and to its own resize event.
    explicit GUI(Display* display);
    GUI(const GUI&) = delete;
    GUI& operator=(const GUI&) = delete;
    ~GUI() override;

    // The display's root GUI, created on first use; null when its construction failed. Installs the
    // factory that displays make their root with.
    static GUI* Get(Display* display);
    // The one hovered view of the program, or null.
    static GUIView* GetHoveredView() { return sHoveredView; }

    bool OnPointersEvent(void* sender, std::vector<Pointer>& pointers);
    void OnPointerEvent(const Pointer& pointer);
    void SendPointer(GUIView* view, int32_t type, const Pointer& pointer);
    bool OnScrollEvent(void* sender, Display::ScrollEventData& scroll);
    bool OnKeyEvent(void* sender, Display::KeyEventData& key);
    bool OnTextEvent(void* sender, std::string& text);
    bool OnTextEditEvent(void* sender, Display::TextEditEventData& edit);
    bool OnOrientationEvent(void* sender, DisplayOrientation::Type& orientation);
    bool OnResizeEvent(void* sender, VoidEventArg& arg);

    // A view without FLAG_FOCUSABLE is ignored; null clears the focus. Pending composed text of the
    // old focus is committed before it loses the focus.
    void SetFocus(GUIView* view);
    GUIView* GetFocus() const { return mFocus; }
    bool HasMarkedText() const;
    // Tab traversal among the text inputs of the focus's group.
    void FocusNext(bool forward);
    void CollectTabTargets(GUIView* view, std::vector<GUIView*>& targets);
    // Sends a cancel sample to every capturing view and forgets the captures.
    void CancelPointers();
    // Cancels the captures and drops the focus.
    void ResetInput() override;
    // Undo, redo, select, select all, delete and clipboard commands for a focused text responder.
    bool OnEditNotification(Notification* notification);

    // Opens a popup over everything, placed beside or below the anchor (window coordinates) or at the
    // window origin, and kept inside the window.
    void ShowPopup(GUIView* view, GUIView* owner, const Rectangle<float>& anchor, int32_t placement,
                   bool ownerGetsPointers);
    void ClosePopup();
    void CloseAllPopups() override;
    const std::vector<Link<GUIView>>& GetPopups() const { return mPopups; }
    GUIView* GetPopupLayer() const { return mPopupLayer.get(); }

    // Shows the view centred over the dimmed window, or queues it while another is shown.
    void ShowModal(GUIView* view, bool closeOnOutsidePress, bool closeOnEscape);
    // Closes the shown modal view and shows the next queued one.
    void CloseModalView();
    // As CloseModalView when the view is the shown one or null.
    void CloseModal(GUIView* view);
    GUIView* GetModalView() const { return mModalView; }
    size_t GetModalQueueSize() const { return mModalQueue.size(); }

    // Lays out, draws the tree, the modal view over the dimmed window and the popups, tracks the
    // hovered view and flushes the batch through the current render context.
    void Draw();
    using GUIView::Draw;
    // Keeps the window's size: only the contents are scaled.
    void SetScale(float scale) override;
    // Keeps the frame in a texture of its own, drawn again only where it changed, with the live views drawn
    // every frame (GUIFrameCache). Off for a new root. The background is the colour the window is cleared to
    // before each frame.
    void SetFrameCached(bool cached, const ColorRGBA& background = {0.0f, 0.0f, 0.0f, 0.0f});
    // Null while the frame is not cached.
    const GUIFrameCache* GetFrameCache() const { return mFrameCache.get(); }

    Graphics2D* GetGraphics() const { return mGraphics.get(); }
    Display* GetDisplay() const { return mDisplay; }

    static const ColorRGBA kDimColor;

    // Fired with the pressed view while learn mode is on; the view sees no press then.
    Event<GUIView*> mLearnEvent;
    bool mLearnEnabled = false;
    // Property key that marks a view as learnable.
    std::string mLearnKey;
    bool mModalCloseOnOutsidePress = false;
    bool mModalCloseOnEscape = true;

private:
    struct ModalRequest {
        Link<GUIView> view;
        bool closeOnOutsidePress;
        bool closeOnEscape;
    };

    void DropFocus(bool commit);
    void CommitMarkedText(GUIView* view);
    void TrackHover();
    void CenterModal();
    GUIView* HitTestWindow(GUIView* root, float x, float y, size_t flag);

    static GUIView* sHoveredView;
    // The root whose tracking chose the hovered view; it lets go of the view when it dies.
    static GUI* sHoverRoot;
    friend class GUIView;

    Display* mDisplay;
    std::unique_ptr<Graphics2D> mGraphics;
    std::unique_ptr<GUIFrameCache> mFrameCache;
    std::deque<ModalRequest> mModalQueue;
    // Holds one reference while shown.
    GUIView* mModalView = nullptr;
    std::vector<Link<GUIView>> mPopups;
    RefOwner<GUIView> mPopupLayer;
    Link<GUIView> mPopupOwner;
    // The focus when the first popup opened, given back when Escape closes the last one.
    Link<GUIView> mFocusBeforePopups;
    bool mPopupOwnerGetsPointers = false;
    bool mPopupPressed = false;
    // Holds one reference while it is the focus.
    GUIView* mFocus = nullptr;
    bool mFocusTakesText = false;
    std::map<int32_t, Link<GUIView>> mCaptures;
    Poco::Logger& mLogger;
};

} // namespace v
