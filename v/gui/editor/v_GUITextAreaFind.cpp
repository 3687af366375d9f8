#include "v/core/logging/v_Log.h"
#include "v/gui/editor/v_GUITextArea.h"
#include "v/gui/editor/v_GUITextAreaText.h"

#include <Poco/Format.h>

#include <string_view>

namespace v {

using namespace textarea;

namespace {

Poco::Logger& Logger()
{
    return GetLogger("v");
}

// Only ASCII letters fold: a search without case never matches across other scripts' cases.
std::string LowerASCII(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

} // namespace

bool GUITextArea::SetSearchText(const std::string& text)
{
    if (mSearchCaseSensitive) {
        if (text == mSearchText)
            return false;
        mSearchText = text;
    } else {
        std::string lower = LowerASCII(text);
        if (lower == LowerASCII(mSearchText))
            return false;
        mSearchText = std::move(lower);
    }
    mSearchResults.clear();
    return true;
}

void GUITextArea::Search(const std::string& text)
{
    if (IsComposing() || text.empty())
        return;
    if (!SetSearchText(text) && !mSearchResults.empty()) {
        FindNext();
        ShowSearchResult();
        return;
    }
    mSearchIndex = 0;
    mSearchResults.clear();
    if (Logger().debug())
        Logger().debug(Poco::format("Starting search for '%s'", mSearchText), __FILE__, __LINE__);
    ClampCursorColumn();

    bool currentFound = false;
    uint64_t lineOffset = 0;
    std::string folded;
    for (size_t i = 0; i < mLines.size(); ++i) {
        const std::string& stored = mLines[i].text;
        if (!mSearchCaseSensitive)
            folded = LowerASCII(stored);
        const std::string& text = mSearchCaseSensitive ? stored : folded;
        // Columns advance from the previous hit so a long line is counted once, not once per hit.
        size_t countedTo = 0;
        uint64_t column = 0;
        for (size_t at = text.find(mSearchText); at != std::string::npos; at = text.find(mSearchText, at + 1)) {
            column += CountCodePoints(std::string_view(text).substr(countedTo, at - countedTo));
            countedTo = at;
            const uint64_t offset = lineOffset + column;
            if (!currentFound && offset >= mSearchStart) {
                mSearchIndex = mSearchResults.size();
                currentFound = true;
            }
            mSearchResults.push_back(offset);
        }
        lineOffset += Span(i);
    }
    if (Logger().debug())
        Logger().debug(Poco::format("Found %?d results", mSearchResults.size()), __FILE__, __LINE__);
    ShowSearchResult();
}

void GUITextArea::ShowSearchResult()
{
    if (mSearchResults.empty()) {
        ClearSelection();
        SetCursorOffset(mSearchStart, true);
        return;
    }
    if (mSearchIndex >= mSearchResults.size())
        mSearchIndex = 0;
    const uint64_t offset = mSearchResults[mSearchIndex];
    SetCursorOffset(offset, true);
    SetSelectionByOffset(offset, CountCodePoints(mSearchText));
}

void GUITextArea::FindNext()
{
    if (mSearchText.empty())
        return;
    if (mSearchResults.empty()) {
        mSearchStart = GetCursorOffset();
        Search(mSearchText);
        return;
    }
    mSearchIndex = mSearchIndex + 1 < mSearchResults.size() ? mSearchIndex + 1 : 0;
    ShowSearchResult();
}

void GUITextArea::FindPrevious()
{
    if (mSearchText.empty())
        return;
    if (mSearchResults.empty()) {
        mSearchStart = GetCursorOffset();
        Search(mSearchText);
        return;
    }
    const bool wrap = mSearchIndex == 0 || mSearchIndex >= mSearchResults.size();
    mSearchIndex = wrap ? mSearchResults.size() - 1 : mSearchIndex - 1;
    ShowSearchResult();
}

void GUITextArea::Replace(const std::string& searchText, const std::string& replacement)
{
    // A read-only area takes its text only from its owner, through SetText; it may still be searched.
    if (IsComposing() || !mEditable)
        return;
    SetSearchText(searchText);
    if (mSearchText.empty())
        return;
    if (mSearchResults.empty()) {
        mSearchStart = GetCursorOffset();
        Search(mSearchText);
        if (mSearchResults.empty())
            return;
    }
    ShowSearchResult();
    // Typing over a selection is a deletion and an insertion; one replacement is one step to undo.
    BeginEditGroup();
    if (!replacement.empty())
        InsertText(replacement);
    else
        DeleteBackward();
    EndEditGroup();
    HideCompletion();
    mSearchStart = GetCursorOffset();
    Search(mSearchText);
}

void GUITextArea::ReplaceAll(const std::string&, const std::string& replacement)
{
    if (IsComposing() || !mEditable || mSearchResults.empty() || mSearchText.empty())
        return;
    const uint64_t length = CountCodePoints(mSearchText);
    // Occurrences may overlap ("aa" in "aaaa"); take them leftmost first without overlap, as a reader
    // would, then replace from the last so the offsets of the others stay valid.
    std::vector<uint64_t> hits;
    for (const uint64_t offset : mSearchResults)
        if (hits.empty() || offset >= hits.back() + length)
            hits.push_back(offset);
    BeginEditGroup();
    for (auto it = hits.rbegin(); it != hits.rend(); ++it) {
        SetCursorOffset(*it, true);
        SetSelectionByOffset(*it, length);
        if (!replacement.empty())
            InsertText(replacement);
        else
            DeleteBackward();
    }
    EndEditGroup();
    HideCompletion();
}

} // namespace v
