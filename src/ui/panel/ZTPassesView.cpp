/*
 * Lists the document's passes as rows and turns clicks on them into changes of the document. A
 * click does not recolour ticks or reorder rows itself: it calls the document or a pass, whose
 * events come back to the handlers here and end in UpdateRows, which refills the rows from the
 * document. SetDocument moves the handlers from the old document and its passes to the new ones,
 * and Rebind repeats that for the same document when a pass comes or goes. Controls carry their
 * row's position in an "index" property, which is how a click finds its pass.
 */
#include "ui/panel/ZTPassesView.h"

#include "app/ZTLocalization.h"
#include "app/ZTUtil.h"
#include "document/ZTDocument.h"
#include "document/ZTPass.h"
#include "mapping/ZTMapping.h"
#include "ui/editor/ZTEditorServices.h"

#include "v/gui/views/v_GUI.h"
#include "v/gui/views/v_GUILayout.h"
#include "v/gui/widgets/v_GUIButton.h"
#include "v/gui/widgets/v_GUICheckbox.h"
#include "v/gui/widgets/v_GUILabel.h"
#include "v/gui/widgets/v_GUIMenu.h"
#include "v/gui/widgets/v_GUIStandardIcon.h"

namespace {

namespace Mode = v::GUISizingMode;
constexpr float kRowHeight = 24.0f;
const v::ColorRGBA kTickOn{1.0f, 1.0f, 1.0f, 1.0f};
constexpr int8_t kFunctionEnable = 1;
constexpr int8_t kFunctionSelect = 2;

using Handler = v::EventHandler<ZTPassesView, v::VoidEventArg>;
using PassHandler = v::EventHandler<ZTPassesView, ZTPass*>;
using SwapHandler = v::EventHandler<ZTPassesView, std::pair<unsigned long, unsigned long>>;
using ButtonHandler = v::EventHandler<ZTPassesView, bool>;

// The cast to ZTMappable comes first because the address of a base part can differ from that of
// the whole object. Code that turns the number back into a pointer must treat it as a ZTMappable*,
// not a ZTPass*. The number keeps no reference to the pass.
int64_t TargetOf(ZTPass* pass)
{
    return static_cast<int64_t>(reinterpret_cast<intptr_t>(static_cast<ZTMappable*>(pass)));
}

// Only the icon's colour changes. The checked state of the box is left alone, so it does not tell
// whether a pass is on or selected.
void SetTick(v::GUICheckbox* box, bool on)
{
    if (box && box->mIcon)
        box->mIcon->mForegroundColor = on ? kTickOn : ZTUtil::kColorGrey35;
}

void SetInsets(v::GUIStandardIcon* icon, float inset)
{
    for (float& side : icon->mInsets)
        side = inset;
}

// A check box that always shows its tick; the tick's colour carries the state.
v::GUICheckbox* AddTickBox(v::GUIView* row, const char* name, int32_t iconType, float inset)
{
    auto* box = new v::GUICheckbox(true);
    box->mName = name;
    box->mManualState = true;
    box->SetWidth(kRowHeight);
    box->SetSizing({Mode::DEFAULT, Mode::STRETCH, 1.0f, 1.0f});
    if (iconType != 0)
        box->mIcon->mType = iconType;
    SetInsets(box->mIcon, inset);
    SetTick(box, false);
    row->AddView(box);
    // The row holds its own reference after AddView, so the one from new is given up here. The
    // returned pointer is good for as long as the row keeps the box.
    box->Release();
    return box;
}

// A width of zero or less makes the button stretch, and a font size of zero or less keeps the
// label's own size; the name button passes zero for both.
v::GUIButton* AddRowButton(v::GUIView* row, const char* name, float width, const std::string& caption, int32_t fontSize)
{
    auto* button = new v::GUIButton();
    button->mName = name;
    if (width > 0.0f) {
        button->SetWidth(width);
        button->SetSizing({Mode::DEFAULT, Mode::STRETCH, 1.0f, 1.0f});
    } else {
        button->SetSizing({Mode::STRETCH, Mode::STRETCH, 1.0f, 1.0f});
    }
    button->mLabel->SetText(caption);
    if (fontSize > 0)
        button->mLabel->SetFontSize(fontSize);
    row->AddView(button);
    button->Release();
    return button;
}

// The position is stored as uint64_t, the type the click handlers ask GetProperty for. A null pass
// writes no target, which is how the move and delete buttons are tagged.
void Tag(v::GUIView* view, uint64_t index, ZTPass* pass)
{
    view->mProperties["index"] = index;
    if (pass)
        view->mProperties[ZTMappingTag::TARGET] = TargetOf(pass);
}

// These two tags do not depend on the pass, so MakeRow sets them once, while index and target are
// written again at each refresh.
void Tag(v::GUIView* view, int8_t function)
{
    view->mProperties[ZTMappingTag::FUNCTION] = static_cast<signed char>(function);
    view->mProperties[ZTMappingTag::MODE] = static_cast<int32_t>(ZTMappingMode::TOGGLE);
}

} // namespace

ZTPassesView::ZTPassesView()
{
    SetSizing({Mode::STRETCH, Mode::FIT, 1.0f, 1.0f});
    auto* layout = new v::GUILayoutVertical();
    layout->SetSpacing({0.0f, 1.0f});
    layout->SetDefaultSizing({Mode::STRETCH, Mode::DEFAULT, 1.0f, 1.0f});
    SetLayout(layout);
}

ZTPassesView::~ZTPassesView()
{
    SetDocument(nullptr);
}

// Removal walks the pass list as it stands now, not as it was when the handlers were added, so a
// Rebind must follow whenever passes come or go. The same document again returns at once, which
// keeps handlers from being added twice.
void ZTPassesView::SetDocument(ZTDocument* document)
{
    ZTDocument* old = mDocument.Get();
    if (document == old)
        return;
    if (old) {
        old->mPassAddedEvent.RemoveHandler(PassHandler(this, &ZTPassesView::OnPassAdded));
        old->mPassRemovedEvent.RemoveHandler(PassHandler(this, &ZTPassesView::OnPassRemoved));
        old->mPassesSwappedEvent.RemoveHandler(SwapHandler(this, &ZTPassesView::OnPassesSwapped));
        old->mSelectedPassEvent.RemoveHandler(Handler(this, &ZTPassesView::OnSelectedPassChanged));
        for (ZTPass* pass : old->GetPasses()) {
            pass->mEnabledEvent.RemoveHandler(Handler(this, &ZTPassesView::OnPassEnabledChanged));
            pass->mLabelEvent.RemoveHandler(Handler(this, &ZTPassesView::OnPassLabelChanged));
        }
    }
    mDocument.Set(document);
    if (document) {
        document->mPassAddedEvent.AddHandler(PassHandler(this, &ZTPassesView::OnPassAdded));
        document->mPassRemovedEvent.AddHandler(PassHandler(this, &ZTPassesView::OnPassRemoved));
        document->mPassesSwappedEvent.AddHandler(SwapHandler(this, &ZTPassesView::OnPassesSwapped));
        document->mSelectedPassEvent.AddHandler(Handler(this, &ZTPassesView::OnSelectedPassChanged));
        for (ZTPass* pass : document->GetPasses()) {
            pass->mEnabledEvent.AddHandler(Handler(this, &ZTPassesView::OnPassEnabledChanged));
            pass->mLabelEvent.AddHandler(Handler(this, &ZTPassesView::OnPassLabelChanged));
        }
    }
    // Runs for a null document too, and then hides all the rows.
    UpdateRows();
}

// SetDocument ignores the document it already has, so the detour through null is what forces the
// handlers off and on again over the current list. The pointer is read first because the first
// call clears mDocument.
void ZTPassesView::Rebind()
{
    ZTDocument* document = mDocument.Get();
    SetDocument(nullptr);
    SetDocument(document);
}

// Appends the new row as the last child, so its place among the children is its pass's index. The
// child names matter: UpdateRows finds the controls by them and the click handlers branch on them.
// The row knows no pass yet; UpdateRows fills it in.
v::GUIView* ZTPassesView::MakeRow()
{
    auto* layout = new v::GUILayoutHorizontal();
    layout->SetSpacing({1.0f, 0.0f});
    layout->SetDefaultSizing({Mode::DEFAULT, Mode::STRETCH, 1.0f, 1.0f});
    auto* row = new v::GUIView();
    row->SetLayout(layout);
    row->SetHeight(kRowHeight);

    v::GUICheckbox* select = AddTickBox(row, "select", v::GUIStandardIcon::TRIANGLE_RIGHT, 2.0f);
    Tag(select, kFunctionSelect);

    auto* type = new v::GUILabel();
    type->mName = "type";
    type->SetWidth(kRowHeight);
    type->SetSizing({Mode::DEFAULT, Mode::STRETCH, 1.0f, 1.0f});
    type->SetFontSize(10);
    type->SetTextAlignment({2, 2});
    type->SetEnabled(false);
    row->AddView(type);
    type->Release();

    v::GUICheckbox* enabled = AddTickBox(row, "enabled", 0, 1.5f);
    Tag(enabled, kFunctionEnable);

    v::GUIButton* name = AddRowButton(row, "name", 0.0f, "", 0);
    name->mLabel->SetTextAlignment({1, 2});
    name->mLabel->SetPadding(0.0f, 0.0f, 4.0f, 4.0f);
    // The name and the triangle carry the same function tag, and a click on either selects the
    // row's pass.
    Tag(name, kFunctionSelect);

    AddRowButton(row, "move_down", 0.75f * kRowHeight, "\u25BC", 7);
    AddRowButton(row, "move_up", 0.75f * kRowHeight, "\u25B2", 7);
    v::GUIButton* remove = AddRowButton(row, "delete", kRowHeight, "x", 11);
    const v::ColorRGBA red = ZTUtil::kColorDarkRed;
    remove->SetBackgroundColorOff(red);
    // Half as bright again as the resting colour: a channel of 0.4 would become 0.6.
    remove->mHoverColor = {red.r * 1.5f, red.g * 1.5f, red.b * 1.5f, 1.0f};

    // Handlers are attached once for the row's life. Rows are reused for other passes, so the
    // handlers read the index at click time instead of being tied to one pass.
    for (v::GUIView* child : row->GetChildren()) {
        if (auto* box = dynamic_cast<v::GUICheckbox*>(child))
            box->mActionEvent.AddHandler(Handler(this, &ZTPassesView::OnRowCheckbox));
        else if (auto* button = dynamic_cast<v::GUIButton*>(child))
            button->mActionEvent.AddHandler(ButtonHandler(this, &ZTPassesView::OnRowButton));
    }
    AddView(row);
    row->Release();
    return row;
}

// Row i shows pass i; missing rows are made on the way. Going from four passes to two refills rows
// 0 and 1 and hides 2 and 3, and a third pass later brings row 2 back.
void ZTPassesView::UpdateRows()
{
    ZTDocument* document = mDocument.Get();
    size_t count = 0;
    if (document) {
        const auto passes = document->GetPasses();
        const uint64_t selected = document->GetSelectedPassIndex();
        for (ZTPass* pass : passes) {
            const uint64_t i = count++;
            v::GUIView* row = i < GetChildren().size() ? GetChildren()[i] : MakeRow();
            row->SetVisible(true);
            auto* select = dynamic_cast<v::GUICheckbox*>(row->FindChild("select"));
            auto* enabled = dynamic_cast<v::GUICheckbox*>(row->FindChild("enabled"));
            auto* type = dynamic_cast<v::GUILabel*>(row->FindChild("type"));
            auto* name = dynamic_cast<v::GUIButton*>(row->FindChild("name"));
            v::GUIView* down = row->FindChild("move_down");
            v::GUIView* up = row->FindChild("move_up");
            v::GUIView* remove = row->FindChild("delete");
            // A row that lacks one of the named controls is not filled but still counts, so the
            // rows after it keep their positions.
            if (!select || !enabled || !type || !name || !down || !up || !remove)
                continue;
            Tag(select, i, pass);
            SetTick(select, i == selected);
            type->SetText(pass->GetType() == ZTPass::COMPUTE ? "C" : "R");
            Tag(enabled, i, pass);
            SetTick(enabled, pass->IsEnabled());
            Tag(name, i, pass);
            name->mLabel->SetText(pass->GetLabel());
            Tag(down, i, nullptr);
            // Off on the last row: with three passes, i = 2 gives 3 < 3, which is false.
            down->SetEnabled(i + 1 < passes.size());
            Tag(up, i, nullptr);
            up->SetEnabled(i != 0);
            Tag(remove, i, nullptr);
            // A single remaining pass cannot be deleted from its row.
            remove->SetEnabled(passes.size() >= 2);
        }
    }
    for (size_t i = count; i < GetChildren().size(); ++i)
        GetChildren()[i]->SetVisible(false);
}

bool ZTPassesView::OnPassAdded(void*, ZTPass*&)
{
    Rebind();
    return false;
}

bool ZTPassesView::OnPassRemoved(void*, ZTPass*& pass)
{
    // The document has already dropped the pass from its list, so the rebind would miss it.
    if (pass) {
        pass->mEnabledEvent.RemoveHandler(Handler(this, &ZTPassesView::OnPassEnabledChanged));
        pass->mLabelEvent.RemoveHandler(Handler(this, &ZTPassesView::OnPassLabelChanged));
    }
    Rebind();
    return false;
}

// A swap keeps the same set of passes, so the handlers on them stay as they are and only the rows
// need refilling.
bool ZTPassesView::OnPassesSwapped(void*, std::pair<unsigned long, unsigned long>&)
{
    UpdateRows();
    return false;
}

bool ZTPassesView::OnSelectedPassChanged(void*, v::VoidEventArg&)
{
    UpdateRows();
    return false;
}

bool ZTPassesView::OnPassEnabledChanged(void*, v::VoidEventArg&)
{
    UpdateRows();
    return false;
}

bool ZTPassesView::OnPassLabelChanged(void*, v::VoidEventArg&)
{
    UpdateRows();
    return false;
}

// The box is set back to checked before anything else, even without a document, so its tick stays
// on show. The tick's colour waits for UpdateRows.
bool ZTPassesView::OnRowCheckbox(void* sender, v::VoidEventArg&)
{
    auto* box = static_cast<v::GUICheckbox*>(sender);
    box->SetChecked(true);
    ZTDocument* document = mDocument.Get();
    if (!document)
        return true;
    const uint64_t index = box->GetProperty<uint64_t>("index", 0);
    const auto passes = document->GetPasses();
    if (box->mName == "enabled") {
        if (index < passes.size())
            passes[index]->SetEnabled(!passes[index]->IsEnabled());
    } else if (box->mName == "select") {
        document->SetSelectedPassIndex(index);
    }
    return true;
}

// Acts on the release, when pressed is false.
bool ZTPassesView::OnRowButton(void* sender, bool& pressed)
{
    ZTDocument* document = mDocument.Get();
    if (pressed || !document)
        return true;
    auto* button = static_cast<v::GUIButton*>(sender);
    const uint64_t index = button->GetProperty<uint64_t>("index", 0);
    const uint64_t count = document->GetPasses().size();
    if (button->mName == "name") {
        document->SetSelectedPassIndex(index);
    } else if (button->mName == "move_down") {
        if (index + 1 < count)
            document->SwapPasses(index, index + 1);
    } else if (button->mName == "move_up") {
        // The zero test is needed because index is unsigned: 0 - 1 would wrap round to a huge
        // number.
        if (index != 0 && index < count)
            document->SwapPasses(index, index - 1);
    } else if (button->mName == "delete") {
        // The menu comes from the editor services and is set up afresh for each request. Old
        // handlers go first, or an earlier user's would run as well when an item is chosen. Its
        // name and index carry the request to OnRemovePassConfirmed, and no pass is removed before
        // that.
        v::GUIMenu* menu = ZTEditorServices::Get().GetConfirmMenu();
        v::GUI* gui = button->GetGUI();
        if (!menu)
            return true;
        menu->SetItemTitle(0, ZTLocalize(ZTText::REMOVE_PASS) + "...");
        menu->mName = button->mName;
        menu->mProperties["index"] = index;
        menu->mChooseEvent.RemoveAllHandlers();
        menu->mChooseEvent.AddHandler(Handler(this, &ZTPassesView::OnRemovePassConfirmed));
        if (gui) {
            const v::Rectangle<float>& frame = button->GetFrame();
            const glm::vec2 origin = button->ConvertToWindow({frame.x, frame.y});
            gui->ShowPopup(menu, button, {origin.x, origin.y, frame.width, frame.height}, v::GUI::POPUP_BELOW, false);
        }
    }
    return true;
}

// The sender is the menu, not the row's button, so the index is the one copied to it when it was
// opened. The name test ignores a menu that was set up for something else.
bool ZTPassesView::OnRemovePassConfirmed(void* sender, v::VoidEventArg&)
{
    auto* menu = static_cast<v::GUIView*>(sender);
    ZTDocument* document = mDocument.Get();
    if (!document || menu->mName != "delete")
        return true;
    document->RemovePass(menu->GetProperty<uint64_t>("index", 0));
    return true;
}
