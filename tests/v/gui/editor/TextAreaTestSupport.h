#pragma once

#include "v/gui/editor/v_GUITextArea.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace v {

inline std::ostream& operator<<(std::ostream& out, const GUITextPosition& p)
{
    return out << "{" << p.column << ", " << p.line << "}";
}

} // namespace v

namespace v::test {

// The records' texts, a "+" after each that continues without a line break.
inline std::vector<std::string> Records(const GUITextArea& area)
{
    std::vector<std::string> records;
    for (const GUITextLine& record : area.mLines)
        records.push_back(record.text + (record.noBreak ? "+" : ""));
    return records;
}

// A text area holding the text with the cursor at the position; no wrap unless asked.
inline void Prepare(GUITextArea& area, const std::string& text, GUITextPosition cursor = {}, bool wrap = false)
{
    area.SetWordWrap(wrap);
    area.SetText(text);
    area.SetCursorPosition(cursor, false);
}

inline uint64_t UndoSteps(const GUITextArea& area)
{
    return static_cast<uint64_t>(area.mUndoManager.GetIndex() + 1);
}

} // namespace v::test
