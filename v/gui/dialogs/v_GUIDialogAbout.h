#pragma once

#include "v/gui/views/v_GUIView.h"

namespace v {

// The frame of the about box: a black panel with a dark header band split into a left and a right
// column, and a content area below, which a subclass fills (views named "root", "header",
// "headerContent", "headerContentLeft", "headerContentRight", "content"). It has no buttons and no
// event: the first press on it or outside it, or Escape, closes it. Main thread only.
class GUIDialogAbout : public GUIView {
public:
    GUIDialogAbout();

    // Shown as the current display's modal view, closed by a press outside and by Escape.
    virtual void Show();
    // Closes the box when it is the shown modal view; another dialog shown or queued is left alone.
    virtual void Close();

    // A press on the box or on a child that takes no pointers closes it.
    void HandlePointers(const std::vector<Pointer>& pointers) override;
    void DrawContent(Graphics2D& g) override;
};

} // namespace v
