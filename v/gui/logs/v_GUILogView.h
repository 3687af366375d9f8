#pragma once

#include "v/gui/editor/v_GUITextArea.h"

#include <Poco/Timestamp.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace v {

// A read-only text area holding a rolling log: each entry is appended at the end and the oldest go
// once there are more than the maximum. Main thread only.
class GUILogView : public GUITextArea {
public:
    GUILogView();
    ~GUILogView() override;

    // Text from outside cannot reach the drawing as markup: control characters (line breaks
    // included) and invalid UTF-8 become U+FFFD. For names and values written into one log line.
    static std::string CleanValue(const std::string& text);

    // A line built from outside data (a datagram's arguments, a SysEx message) could run to megabytes, which
    // no one reads and the log would keep: such lines are cut to this many bytes and end in "...".
    static constexpr std::size_t kMaxLineLength = 1024;
    // Cuts the line at a character boundary and marks the cut.
    static void CapLine(std::string& line);

    // Every line of the text (split at CR, LF or CRLF) is one entry, so the cap counts the lines shown;
    // each carries the time prefix when it is on. The line-added event fires once per call.
    void AddLine(const std::string& text, const Poco::Timestamp& time);
    void Clear();
    // Drops the oldest entries beyond the new maximum at once.
    void SetMaxLines(uint64_t maxLines);
    // Removes the first text line and its line break; the entry count is the caller's.
    void RemoveFirstLine();
    // Later entries only.
    void SetShowTime(bool show) { mShowTime = show; }

    uint64_t GetMaxLines() const { return mMaxLines; }
    uint64_t GetLineCount() const { return mLineCount; }
    bool GetShowTime() const { return mShowTime; }

    // Deferred to the application's queue when there is one.
    Event<VoidEventArg> mLineAddedEvent;

private:
    void AddEntry(const std::string& line, const std::string& prefix);

    uint64_t mMaxLines = 100;
    uint64_t mLineCount = 0;
    bool mShowTime = false;
};

} // namespace v
