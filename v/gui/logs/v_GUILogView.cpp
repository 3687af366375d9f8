/*
 * Keeps a rolling log by driving the text area's own editing commands. AddLine cleans the text and
 * splits it, and AddEntry appends each piece, first removing the oldest line once the maximum is
 * reached. mLineCount has to stay in step with the text lines, because it decides both when to
 * remove one and whether a line break is needed before the next entry.
 */
#include "v/gui/logs/v_GUILogView.h"

#include "v/app/application/v_App.h"
#include "v/core/text/v_Text.h"

#include <Poco/DateTimeFormatter.h>
#include <Poco/LocalDateTime.h>
#include <Poco/String.h>

namespace v {

namespace {

const char* const kReplacement = "\xEF\xBF\xBD";

bool IsControl(unsigned char byte)
{
    return byte < 0x20 || byte == 0x7F;
}

// Invalid UTF-8 repaired, control characters other than the line breaks replaced.
std::string CleanLines(const std::string& text)
{
    std::string clean;
    const std::string valid = UTF8IsValid(text) ? text : ReplaceInvalidUTF8(text);
    clean.reserve(valid.size());
    for (char c : valid) {
        // Bytes of multi-byte UTF-8 characters are all 0x80 or above, so testing byte by byte
        // cannot split one. Tabs are replaced too, as is ESC, which opens colour markup.
        if (IsControl(static_cast<unsigned char>(c)) && c != '\n' && c != '\r')
            clean += kReplacement;
        else
            clean += c;
    }
    return clean;
}

} // namespace

GUILogView::GUILogView()
{
    mEditable = false;
    mUndoManager.SetEnabled(false);
    mUndoManager.Clear();
    if (App* app = App::GetInstance())
        mLineAddedEvent.SetEventQueue(app->GetEventQueue());
}

GUILogView::~GUILogView() = default;

void GUILogView::CapLine(std::string& line)
{
    if (!UTF8Truncate(line, kMaxLineLength))
        return;
    Poco::trimRightInPlace(line);
    line += "...";
}

std::string GUILogView::CleanValue(const std::string& text)
{
    std::string clean;
    const std::string valid = UTF8IsValid(text) ? text : ReplaceInvalidUTF8(text);
    clean.reserve(valid.size());
    for (char c : valid) {
        if (IsControl(static_cast<unsigned char>(c)))
            clean += kReplacement;
        else
            clean += c;
    }
    return clean;
}

void GUILogView::AddLine(const std::string& text, const Poco::Timestamp& time)
{
    std::string prefix;
    if (mShowTime)
        prefix = Poco::DateTimeFormatter::format(Poco::LocalDateTime(time), "%H:%M:%S.%i | ");
    const std::string clean = CleanLines(text);
    size_t start = 0;
    for (;;) {
        const size_t end = clean.find_first_of("\r\n", start);
        AddEntry(clean.substr(start, end == std::string::npos ? std::string::npos : end - start), prefix);
        if (end == std::string::npos)
            break;
        // CRLF counts as one break: in "a\r\nb" the break is at 1 and the next piece starts at 3.
        // A trailing break yields a last, empty entry.
        start = end + (clean.compare(end, 2, "\r\n") == 0 ? 2 : 1);
    }
    mLineAddedEvent.Notify(this, VoidEventArg());
}

void GUILogView::AddEntry(const std::string& line, const std::string& prefix)
{
    ClearSelection();
    const uint64_t count = mLineCount + 1;
    if (count > mMaxLines) {
        // With 100 of 100 entries the count would become 101, so it stays at 100 and the oldest
        // line goes before the new one is added.
        mLineCount = mMaxLines;
        RemoveFirstLine();
    } else {
        mLineCount = count;
    }
    MoveToEndOfDocument();
    if (mLineCount > 1)
        InsertNewline();
    if (!prefix.empty())
        InsertText(prefix);
    InsertText(line);
}

void GUILogView::Clear()
{
    mLineCount = 0;
    SetText(std::string());
}

void GUILogView::SetMaxLines(uint64_t maxLines)
{
    if (maxLines == mMaxLines)
        return;
    mMaxLines = maxLines;
    while (mLineCount > mMaxLines) {
        RemoveFirstLine();
        --mLineCount;
    }
}

void GUILogView::RemoveFirstLine()
{
    MoveToBeginningOfDocument();
    // The whole logical line, across its soft-wrapped pieces. On an empty line that command would
    // take the line break itself, and the next delete a character of the next entry.
    if (mLines[0].length > 0 || mLines[0].noBreak)
        DeleteToEndOfLine(true);
    // Takes the break left by the emptied line: "a\nb" became "\nb" and now becomes "b".
    DeleteForward();
}

} // namespace v
