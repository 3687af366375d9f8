/*
 * Logs what the program asks of the desktop and replies from the test's script without showing
 * anything. File dialogs run on their own thread, so a test queues its answers before one opens
 * and calls WaitForFileDialogAnswer before reading the calls.
 */
#include "tests/support/TestDesktop.h"

#include "v/app/platform/v_FileDialogThread.h"

#include <chrono>
#include <thread>

namespace v {

void TestDesktop::ShowMessageBox(const std::string& title, const std::string& message, MessageKind kind)
{
    mCalls.push_back({"message", title, message, {}, {}, kind});
    mMessageBoxUp = mHoldMessageBoxes;
}

void TestDesktop::CloseMessageBox()
{
    mCalls.push_back({"close", {}, {}, {}, {}});
    mMessageBoxUp = false;
}

std::string TestDesktop::ShowFileDialog(bool save, const std::string& title, const std::string& defaultPath,
                                        const std::string& filterName, const std::vector<std::string>& patterns)
{
    mCalls.push_back({save ? "save" : "open", title, defaultPath, patterns, filterName});
    // Running out of scripted answers counts as cancelling.
    if (mAnswers.empty())
        return {};
    std::string answer = mAnswers.front();
    mAnswers.pop_front();
    return answer;
}

bool TestDesktop::OpenURL(const std::string& url)
{
    mCalls.push_back({"url", {}, url, {}, {}});
    return mOpenerAvailable;
}

bool WaitForFileDialogAnswer()
{
    // The steady clock keeps the deadline unaffected by changes to the system time.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (FileDialogThread::IsShowing()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

} // namespace v
