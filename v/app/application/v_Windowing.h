#pragma once

#include <string>

// The window system under the displays, behind three calls so that the application base stays portable.
namespace v {

// False when no window system can be reached; reason then says why.
bool InitWindowing(std::string& reason);
// Delivers pending window and input events to the displays' callbacks.
void PollWindowEvents();
// Does nothing once a thread was left inside the driver.
void TerminateWindowing();
// A thread is left inside the driver that the windowing library loaded, in a call nobody can stop: the
// library, the driver and what their code may touch stay until the process ends, which then ends without
// unloading or destroying anything.
void LeaveThreadInDriver();
bool IsThreadLeftInDriver();

} // namespace v
