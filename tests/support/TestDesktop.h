#pragma once

#include "v/app/platform/v_Platform.h"

#include <deque>
#include <string>
#include <vector>

namespace v {

// Records every request and answers file dialogs from a list of scripted paths (empty: cancelled).
class TestDesktop : public Desktop {
public:
    struct Call {
        std::string mKind; // "message", "close", "save", "open" or "url"
        std::string mTitle;
        std::string mText; // message, default path or URL
        std::vector<std::string> mPatterns;
        std::string mFilterName;
        MessageKind mMessageKind = MessageKind::Information;
    };

    void ShowMessageBox(const std::string& title, const std::string& message, MessageKind kind) override;
    bool IsMessageBoxUp() override { return mMessageBoxUp; }
    void CloseMessageBox() override;
    std::string ShowFileDialog(bool save, const std::string& title, const std::string& defaultPath,
                               const std::string& filterName, const std::vector<std::string>& patterns) override;
    bool OpenURL(const std::string& url) override;

    std::vector<Call> mCalls;
    std::deque<std::string> mAnswers;
    bool mOpenerAvailable = true;
    // A box stays up, as a person who has not read it leaves it, until the test clears the flag or the
    // box is closed; otherwise it is closed at once.
    bool mHoldMessageBoxes = false;
    bool mMessageBoxUp = false;
};

// File dialogs run on a thread of their own: returns once the one shown, if any, has posted its answer
// (a test desktop answers at once); false when it has not within the deadline.
bool WaitForFileDialogAnswer();

} // namespace v
