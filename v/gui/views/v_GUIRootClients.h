#pragma once

namespace v {

class Graphics2D;

// What the root asks of a pop-up menu it places: a menu taller than the window scrolls instead, and one
// narrower than its items widens.
class GUIPopupMenu {
public:
    virtual ~GUIPopupMenu() = default;
    virtual void SetScrollable(bool scrollable) = 0;
    // True when the menu's scroll panel has content beyond its frame in either direction.
    virtual bool HasScrollOverflow() const = 0;
    // Widens the menu, up to maxWidth, so that every item shows whole; true when its width changed.
    virtual bool FitWidth(Graphics2D& graphics, float maxWidth) = 0;
};

// What the root asks of a modal dialog that Escape closes.
class GUIModalDialog {
public:
    virtual ~GUIModalDialog() = default;
    // Reports Cancel through the dialog's own button event; the root closes the view afterwards.
    virtual void OnEscapeCancel() = 0;
};

} // namespace v
