/*
 * Shows a two-level list of stock entries as a column of buttons, rebuilt whenever the user moves
 * between levels. mCurrentGroup is the only navigation state: empty means the top level. Each row
 * carries its meaning in its own button, the value in mName and the title in the label, and
 * OnButton reads them back to decide between changing level and posting the choice. Since rows
 * hold handlers that point at this view, they are unhooked before a rebuild and on destruction.
 */
#include "ui/dialogs/ZTStockBrowserView.h"

#include "app/ZTLocalization.h"
#include "app/ZTNotification.h"
#include "project/ZTStockProjects.h"
#include "ui/editor/ZTEditorServices.h"

#include "v/core/notifications/v_NotificationCenter.h"
#include "v/gui/views/v_GUILayout.h"
#include "v/gui/widgets/v_GUIButton.h"
#include "v/gui/widgets/v_GUILabel.h"
#include "v/gui/widgets/v_GUIScrollPanel.h"

#include <set>

namespace {

constexpr const char* kGroupSymbol = "\xee\xa4\xaf";   // U+E92F
constexpr const char* kLinkSymbol = "\xe2\x86\x97";    // U+2197
constexpr const char* kProjectSymbol = "\xee\xa4\xa4"; // U+E924
constexpr const char* kUpTitle = "..";
constexpr v::Sizing kStockStretch{2, 2, 1.0f, 1.0f};
constexpr v::Sizing kStockRowChild{2, 0, 1.0f, 1.0f};
constexpr float kStockRowHeight = 28.0f;

using StockButtonHandler = v::EventHandler<ZTStockBrowserView, bool>;

// The order matters: an empty value is a group or the ".." row, and only then is the text looked
// at. Four characters are compared, so https links match as well.
const char* RowSymbol(const std::string& value)
{
    if (value.empty())
        return kGroupSymbol;
    if (value.size() >= 4 && value.compare(0, 4, "http") == 0)
        return kLinkSymbol;
    return kProjectSymbol;
}

} // namespace

ZTStockBrowserView::ZTStockBrowserView()
{
    mName = "stock_browser";
    mBackgroundColor = {0.21f, 0.21f, 0.21f, 1.0f};
    SetSizing(kStockStretch);
    auto* layout = new v::GUILayoutVertical();
    layout->SetSpacing({0.0f, 1.0f});
    layout->SetPadding({0.0f, 0.0f, 1.0f, 0.0f});
    SetLayout(layout);

    auto* scroll = new v::GUIScrollPanel();
    scroll->SetSizing(kStockStretch);
    mList = new v::GUIView();
    mList->SetSizing({2, 3, 1.0f, 1.0f});
    auto* listLayout = new v::GUILayoutVertical();
    listLayout->SetSpacing({0.0f, 1.0f});
    listLayout->SetDefaultSizing(kStockRowChild);
    mList->SetLayout(listLayout);
    scroll->SetContentView(mList);
    mList->Release();
    AddView(scroll);
    scroll->Release();

    mCancelButton = new v::GUIButton();
    mCancelButton->SetBackgroundColorOff({0.25f, 0.25f, 0.25f, 1.0f});
    mCancelButton->UpdateColors();
    mCancelButton->SetSizing({2, 1, 1.0f, 1.0f});
    mCancelButton->SetHeight(kStockRowHeight);
    mCancelButton->mLabel->SetText(ZTLocalize(ZTText::CANCEL));
    mCancelButton->mActionEvent.AddHandler(StockButtonHandler(this, &ZTStockBrowserView::OnButton));
    AddView(mCancelButton);
    mCancelButton->Release();

    // Comes last because it fills mList, which must exist by now.
    RebuildList();
}

ZTStockBrowserView::~ZTStockBrowserView()
{
    // Someone else may still hold a button (a capture, a pending event): it must not call back into us.
    mCancelButton->mActionEvent.RemoveHandler(StockButtonHandler(this, &ZTStockBrowserView::OnButton));
    for (v::GUIView* row : mList->GetChildren())
        if (auto* button = dynamic_cast<v::GUIButton*>(row))
            button->mActionEvent.RemoveHandler(StockButtonHandler(this, &ZTStockBrowserView::OnButton));
}

void ZTStockBrowserView::RebuildList()
{
    // Rows may outlive their removal from the list, so each is unhooked while the list can still
    // reach it.
    for (v::GUIView* row : mList->GetChildren())
        if (auto* button = dynamic_cast<v::GUIButton*>(row))
            button->mActionEvent.RemoveHandler(StockButtonHandler(this, &ZTStockBrowserView::OnButton));
    mList->RemoveAllViews();
    if (!mCurrentGroup.empty())
        AddRow(kUpTitle, "");
    // Names the groups already given a row, so entries of groups A, B, A make two rows, A and B,
    // in the order first met. Entries without a group match the empty mCurrentGroup and are listed
    // directly at the top level.
    std::set<std::string> groupsMet;
    for (const ZTStockEntry& entry : GetStockProjectList()) {
        if (entry.group == mCurrentGroup) {
            // Separator entries get no row of their own.
            if (entry.file != "separator")
                AddRow(entry.title, entry.file);
        } else if (mCurrentGroup.empty() && groupsMet.insert(entry.group).second) {
            AddRow(entry.group, "");
        }
    }
}

void ZTStockBrowserView::AddRow(const std::string& title, const std::string& value)
{
    auto* row = new v::GUIButton();
    auto* layout = new v::GUILayoutHorizontal();
    layout->SetDefaultSizing(kStockStretch);
    row->SetLayout(layout);
    row->mLabel->SetTextAlignment({1, 2});
    row->SetHeight(kStockRowHeight);
    row->mLabel->SetText(title);
    // OnButton tells rows apart by this name, so an entry with an empty file would behave as a
    // group.
    row->mName = value;
    row->mActionEvent.AddHandler(StockButtonHandler(this, &ZTStockBrowserView::OnButton));

    auto* icon = new v::GUILabel(RowSymbol(value));
    icon->mBackgroundColor = {0.0f, 0.0f, 0.0f, 0.0f};
    if (const int32_t iconFont = ZTEditorServices::Get().GetIconFont(); iconFont > 0)
        icon->SetFont(iconFont);
    icon->SetTextAlignment({2, 2});
    icon->SetSizing({1, 2, 1.0f, 1.0f});
    icon->SetWidth(kStockRowHeight);
    // Goes in ahead of the button's own label, which puts the symbol to the left of the title.
    row->AddViewFirst(icon);
    icon->Release();

    mList->AddView(row);
    row->Release();
}

bool ZTStockBrowserView::OnButton(void* sender, bool& pressed)
{
    // The choice happens on the release.
    if (pressed)
        return true;
    auto* button = static_cast<v::GUIButton*>(sender);
    if (button != mCancelButton) {
        if (button->mName.empty()) {
            // The label is the key here: the ".." title leads back to the top level, and another
            // title must equal the entries' group for the rebuild to find them. The rebuild takes
            // the sending row out of the list, so button is not used after it.
            mCurrentGroup = button->mLabel->GetText() == kUpTitle ? std::string() : button->mLabel->GetText();
            RebuildList();
            return true;
        }
        // Without a notification center the choice is dropped, but the browser still closes below,
        // as it does for Cancel.
        if (v::NotificationCenter* center = ZTEditorServices::Get().GetNotificationCenter())
            center->PostNotification(new ZTStockMenuNotification(button->mName));
    }
    ZTEditorServices::Get().ShowStockBrowser(false);
    return true;
}
