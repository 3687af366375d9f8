#pragma once

#include <string>

// The window system under the displays, behind three calls so that the application base stays portable.
namespace v {

// False when no window system can be reached; reason then says why.
bool InitWindowing(std::string& reason);
// Delivers pending window and input events to the displays' callbacks.
void PollWindowEvents();
// Does nothing once KeepWindowingToTheEnd was called.
void TerminateWindowing();
// A thread is left inside the driver that the windowing library loaded: both stay until the process ends, as
// unloading them would pull the code from under that thread.
void KeepWindowingToTheEnd();

} // namespace v
