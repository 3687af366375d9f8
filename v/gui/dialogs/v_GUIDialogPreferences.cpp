/*
 * Reshapes the basic dialog into a settings window: the title is centred, one button is left and a
 * tab panel fills the content area. Each page is wrapped in a scroll panel when it is added, and
 * lookups go back through that wrapper to the page. Selection by name walks the tabs and compares
 * the pages' view names, not their titles.
 */
#include "v/gui/dialogs/v_GUIDialogPreferences.h"

#include "v/gui/widgets/v_GUIButton.h"
#include "v/gui/widgets/v_GUILabel.h"
#include "v/gui/widgets/v_GUIScrollPanel.h"
#include "v/gui/widgets/v_GUITabBar.h"
#include "v/gui/widgets/v_GUITabPanel.h"

namespace v {

namespace {
using namespace GUISizingMode;
const ColorRGBA kTabColumnColor{0.17f, 0.17f, 0.17f, 1.0f};
} // namespace

GUIDialogPreferences::GUIDialogPreferences()
{
    SetSize(550.0f, 500.0f);
    // Replaces the FIT height of the base dialog, which would otherwise override the 500 set
    // above.
    SetSizing({DEFAULT, DEFAULT, 1.0f, 1.0f});
    SetTitle("Preferences");

    auto* header = new GUILayoutStack();
    header->SetDefaultSizing({DEFAULT, STRETCH, 1.0f, 1.0f});
    header->SetDefaultAlignment({GUIAlign::CENTER, GUIAlign::CENTER});
    mHeaderView->SetLayout(header);

    mCancelButton->SetVisible(false);
    mOtherButton->SetVisible(false);
    mOKButton->mLabel->SetText("Done");

    // The tabs start right below the header and reach both side edges.
    mContentView->SetSizing({STRETCH, STRETCH, 1.0f, 1.0f});
    // The top margin of -20 takes back the 20 units of spacing the base layout puts below the
    // header, and the zero sides replace its 20-unit side margins.
    mContentView->SetMargins({-20.0f, 0.0f, 0.0f, 0.0f});

    auto* box = new GUIView();
    box->SetLayout(new GUILayoutVertical());
    box->SetSizing({STRETCH, STRETCH, 1.0f, 1.0f});
    SetContentView(box);
    box->Release();

    auto* separator = new GUIView();
    separator->SetSizing({STRETCH, FIXED, 1.0f, 1.0f});
    separator->SetHeight(GetScale());
    separator->mBackgroundColor = kTabColumnColor;
    box->AddView(separator);
    separator->Release();

    mTabPanel = new GUITabPanel();
    mTabPanel->mName = "tabPanel";
    mTabPanel->SetSizing({STRETCH, STRETCH, 1.0f, 1.0f});
    mTabPanel->SetTabPosition(3);
    mTabPanel->mTabBar->mBackgroundColor = kTabColumnColor;
    box->AddView(mTabPanel);
    mTabPanel->Release();
}

// The title is only the tab's caption. SelectPage compares the page's mName, so that must be set
// for the page to be found by name.
void GUIDialogPreferences::AddPage(const std::string& title, GUIView* page)
{
    auto* scroll = new GUIScrollPanel();
    scroll->mName = "scrollView";
    scroll->SetContentView(page);
    mTabPanel->AddTab(title, scroll);
    scroll->Release();
}

GUIView* GUIDialogPreferences::GetPage(int32_t index) const
{
    // The sign is tested before the cast, so only values that fit are converted to size_t.
    if (index < 0 || static_cast<size_t>(index) >= mTabPanel->mTabBar->GetTabCount())
        return nullptr;
    // A tab added straight to mTabPanel with other content than a scroll panel yields null here,
    // and SelectPage passes over it.
    auto* scroll = dynamic_cast<GUIScrollPanel*>(mTabPanel->GetTabContent(static_cast<size_t>(index)));
    return scroll ? scroll->GetContentView() : nullptr;
}

void GUIDialogPreferences::SelectPage(const std::string& name)
{
    // Without this test an empty name would match the first page that was never named.
    if (name.empty())
        return;
    const size_t count = mTabPanel->mTabBar->GetTabCount();
    for (size_t i = 0; i < count; ++i) {
        const GUIView* page = GetPage(static_cast<int32_t>(i));
        if (page && page->mName == name) {
            mTabPanel->SetSelectedTab(static_cast<int32_t>(i));
            return;
        }
    }
}

} // namespace v
