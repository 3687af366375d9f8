#include "v/app/platform/v_FileDialogThread.h"

#include "v/core/logging/v_Log.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

namespace v {

namespace {

struct DialogState {
    std::mutex mutex;
    std::condition_variable ended;
    std::thread thread;
    bool showing = false;
};

// Never destroyed: a thread still joinable at exit would end the process with an error.
DialogState& State()
{
    static DialogState* state = new DialogState();
    return *state;
}

Poco::Logger& Log()
{
    return GetLogger("v");
}

} // namespace

bool FileDialogThread::Show(bool save, const FileDialogOptions& options, Answer answer)
{
    DialogState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    if (state.showing) {
        Log().information("A file dialog is up already: the new request is not shown");
        return false;
    }
    // The last dialog's thread has given its answer and is ending, if it has not ended.
    if (state.thread.joinable())
        state.thread.join();
    try {
        state.thread = std::thread([save, options, answer = std::move(answer), &state] {
            answer(save ? Platform::ShowSaveFileDialog(options) : Platform::ShowOpenFileDialog(options));
            std::lock_guard<std::mutex> ended(state.mutex);
            state.showing = false;
            state.ended.notify_all();
        });
    } catch (const std::system_error& e) {
        Log().error(std::string("No thread for a file dialog: ") + e.what());
        return false;
    }
    state.showing = true;
    return true;
}

bool FileDialogThread::IsShowing()
{
    DialogState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    return state.showing;
}

void FileDialogThread::Close()
{
    DialogState& state = State();
    std::unique_lock<std::mutex> lock(state.mutex);
    // Asked again until the thread answers: the dialog program may not have started at the first ask.
    while (state.showing) {
        lock.unlock();
        GetDesktop().CloseFileDialog();
        lock.lock();
        state.ended.wait_for(lock, std::chrono::milliseconds(50), [&] { return !state.showing; });
    }
    if (state.thread.joinable())
        state.thread.join();
}

} // namespace v
