#pragma once

#include "v/gui/views/v_GUIFactory.h"
#include "v/gui/views/v_GUIView.h"

namespace v {

class GUILabel;

// A titled group box for option pages: a header row with a title label above a rounded grey box that
// holds the owner's rows. Its height follows its contents.
class GUISection : public GUIView {
public:
    GUISection();

    // Children, held by the child lists. Owners set the title's text, hide it, and add rows to the content.
    GUIView* mHeader = nullptr;
    GUILabel* mTitleLabel = nullptr;
    GUIView* mContent = nullptr;
};

class sectionViewFactory final : public GUIFactory<GUIView, GUISection> {
public:
    sectionViewFactory() : GUIFactory("section") {}
};

} // namespace v
