#pragma once

#include <string>

// The window system under the displays, behind three calls so that the application base stays portable.
namespace v {

// False when no window system can be reached; reason then says why.
bool InitWindowing(std::string& reason);
// Delivers pending window and input events to the displays' callbacks.
void PollWindowEvents();
void TerminateWindowing();

} // namespace v
