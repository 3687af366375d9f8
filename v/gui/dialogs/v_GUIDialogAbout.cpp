/*
 * Lays out a fixed-size black box with a header band of two columns and an empty content area for
 * a subclass to fill. The constructor nests named views through AddChild, each held by its parent,
 * so a subclass can find them in the tree. Show makes the box the modal view of the current
 * display's root, and whatever pointer input reaches it leads to Close.
 */
#include "v/gui/dialogs/v_GUIDialogAbout.h"

#include "v/graphics2d/render/v_Graphics2D.h"
#include "v/gui/views/v_GUI.h"

namespace v {

namespace {

using namespace GUISizingMode;

GUI* CurrentRoot()
{
    Display* display = Display::GetCurrentDisplay();
    return display ? GUI::Get(display) : nullptr;
}

// The returned pointer is borrowed: after the Release only the parent holds the view, and it lives
// as long as it stays there.
template <class Layout>
GUIView* AddChild(GUIView* parent, const char* name, const Sizing& defaultSizing)
{
    auto* view = new GUIView();
    view->mName = name;
    auto* layout = new Layout();
    layout->SetDefaultSizing(defaultSizing);
    view->SetLayout(layout);
    parent->AddView(view);
    view->Release();
    return view;
}

} // namespace

GUIDialogAbout::GUIDialogAbout()
{
    constexpr Sizing kStretch{STRETCH, STRETCH, 1.0f, 1.0f};
    auto* layout = new GUILayoutStack();
    layout->SetDefaultSizing(kStretch);
    SetLayout(layout);
    mBackgroundColor = kColorBlack;
    SetFlag(FLAG_OUTLINE, true);
    SetFlag(FLAG_POINTER_TARGET, true);
    SetSize(644.0f, 387.0f);

    // Rows keep their own heights by default; the header and separator set theirs, and the content
    // opts out below.
    GUIView* root = AddChild<GUILayoutVertical>(this, "root", {STRETCH, FIXED, 1.0f, 1.0f});

    GUIView* header = AddChild<GUILayoutStack>(root, "header", kStretch);
    header->mBackgroundColor = {0.17f, 0.17f, 0.17f, 1.0f};
    header->SetHeight(135.0f);

    GUIView* headerContent = AddChild<GUILayoutHorizontal>(header, "headerContent", kStretch);
    headerContent->SetMargins({12.0f, 12.0f, 30.0f, 30.0f});
    AddChild<GUILayoutVertical>(headerContent, "headerContentLeft", {STRETCH, DEFAULT, 1.0f, 1.0f});
    GUIView* right =
        AddChild<GUILayoutVertical>(headerContent, "headerContentRight", {STRETCH, DEFAULT, 1.0f, 1.0f});
    right->GetLayout()->SetDefaultAlignment({GUIAlign::END, GUIAlign::START});

    auto* separator = new GUIView();
    separator->SetHeight(1.0f);
    separator->mBackgroundColor = kColorTransparent;
    root->AddView(separator);
    separator->Release();

    GUIView* content = AddChild<GUILayoutStack>(root, "content", kStretch);
    content->mBackgroundColor = kColorTransparent;
    // Overrides the FIXED default of the column so the content takes the remaining height: 387 -
    // 135 - 1 = 251 units, if the layout adds no spacing.
    content->SetSizing(kStretch);
}

void GUIDialogAbout::Show()
{
    if (GUI* root = CurrentRoot())
        root->ShowModal(this, true, true);
}

void GUIDialogAbout::Close()
{
    // Only itself: the release that follows a closing press must not close the next queued dialog.
    if (GUI* root = CurrentRoot())
        root->CloseModal(this);
}

// The pointers are not looked at, neither position nor phase, so a subclass that needs clicks
// inside the box must override this.
void GUIDialogAbout::HandlePointers(const std::vector<Pointer>&)
{
    Close();
}

void GUIDialogAbout::DrawContent(Graphics2D& g)
{
    g.DrawShadow(GetFrame(), 3.0f);
}

} // namespace v
