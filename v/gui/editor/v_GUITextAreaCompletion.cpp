/*
 * Offers completions for the word before the cursor in a popup menu. Text edits such as InsertText
 * end in UpdateCompletion, which looks the word up and refills the menu; drawing then calls
 * PlaceCompletion to keep it beside the cursor, and AcceptCompletion swaps the typed word for the
 * highlighted one. The matches live in a source that other areas may share, so the menu's titles
 * are checked against it before a match is used.
 */
#include "v/gui/editor/v_CompletionTree.h"
#include "v/gui/editor/v_GUITextArea.h"
#include "v/gui/editor/v_TextMetrics.h"
#include "v/gui/widgets/v_GUIMenu.h"

namespace v {

namespace {

// From this many words on, the menu keeps a fixed height and scrolls.
constexpr size_t kScrollingWordCount = 5;

} // namespace

bool GUITextArea::IsCompletionShown() const
{
    return mCompletionMenu && mCompletionMenu->IsVisible();
}

void GUITextArea::HideCompletion()
{
    if (IsCompletionShown())
        mCompletionMenu->SetVisible(false);
}

void GUITextArea::UpdateCompletion()
{
    if (!mCompletionSource || mUndoing || HasSelection()) {
        HideCompletion();
        return;
    }
    const std::string prefix = GetWordBeforeCursor();
    if (prefix.empty()) {
        HideCompletion();
        return;
    }
    mCompletionSource->Lookup(prefix);
    const std::vector<std::string>& matches = mCompletionSource->mMatches;
    if (matches.empty()) {
        HideCompletion();
        return;
    }
    mCompletionMenu->RemoveAllItems();
    mCompletionMenu->SetVisible(true);
    for (const std::string& word : matches)
        mCompletionMenu->AddItem(word, "", "");
    mCompletionMenu->SetHighlightedIndex(0);
    // Four matches leave the menu unscrolled; five turn scrolling on and fix its height, 100 units
    // at font size 12 and scale 1.
    const bool scrollable = matches.size() >= kScrollingWordCount;
    mCompletionMenu->SetScrollable(scrollable);
    if (scrollable)
        mCompletionMenu->SetHeight(static_cast<float>(mCompletionMenu->GetFontSize()) / 12.0f * 100.0f * GetScale());
}

void GUITextArea::AcceptCompletion()
{
    if (!IsCompletionShown() || !mCompletionSource)
        return;
    const int32_t index = mCompletionMenu->GetHighlightedIndex();
    const std::vector<std::string>& matches = mCompletionSource->mMatches;
    // Another area sharing the source may have looked up since this menu was filled.
    if (index < 0 || static_cast<size_t>(index) >= matches.size() ||
        static_cast<size_t>(index) >= mCompletionMenu->GetItemCount())
        return;
    // Copied, because InsertText ends in UpdateCompletion, whose lookup may change the list this
    // reference points into.
    const std::string word = matches[static_cast<size_t>(index)];
    if (mCompletionMenu->GetItemTitle(static_cast<size_t>(index)) != word)
        return;
    const GUITextRange range = GetWordRangeBeforeCursor();
    // With the typed word selected, InsertText deletes it before inserting, so the match replaces
    // it.
    SetSelection({range.start, range.end, GUITextRange::FORWARD});
    InsertText(word);
    HideCompletion();
}

bool GUITextArea::OnCompletionChosen(void*, VoidEventArg&)
{
    AcceptCompletion();
    return true;
}

void GUITextArea::PlaceCompletion(float cx, float cy)
{
    const float h = mFontLineHeight;
    if (cx < 0.0f || cx > GetWidth() || cy < 0.0f || cy + h > GetHeight()) {
        HideCompletion();
        return;
    }
    const float scale = GetScale();
    const float w = mTextMetrics && mCompletionSource
                        ? mTextMetrics->GetTextWidth(static_cast<float>(mFontSize), mCompletionSource->mPrefix, mFontId)
                        : 0.0f;
    // Moving left by the width of the looked-up prefix ties the menu to the start of the word, not
    // to the moving cursor.
    float x = cx - 20.0f * scale - w;
    float y = cy + h + 2.0f * scale;
    const float menuHeight = mCompletionMenu->GetHeight();
    // The menu flips above the line when it would overflow the bottom and fits above; otherwise it
    // stays below.
    if (y + menuHeight > GetHeight() && cy > menuHeight)
        y = cy - menuHeight - 2.0f * scale;
    // The margins keep the place through the next layout of this view's stack.
    mCompletionMenu->SetMargins({y, 0.0f, x, 0.0f});
    mCompletionMenu->SetPosition(x, y);
}

} // namespace v
