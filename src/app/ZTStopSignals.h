#pragma once

#include <chrono>

// SIGINT and SIGTERM ask the main loop to end after the frame it is drawing, so that the exit saves the
// settings. The handler only notes the request; a watchdog thread of its own ends the process when it still
// runs kEndTime after the signal, so a frame stuck in a decoder, a parser or a driver call cannot outlive a
// stop. A forced end first lets the settings writer finish the last settings handed to it (they are written
// as they change, so a stuck frame loses none), is logged and ends the message box that is up; the process
// then dies of the signal it was sent, or ends with status 0 when only the tearing down after the saved
// settings was cut short.
class ZTStopSignals {
public:
    // Well inside the 2 s a stop may take: the system needs a few hundred milliseconds more to take a
    // large process down.
    static constexpr std::chrono::milliseconds kEndTime{1000};
    // How long a forced end waits for the settings writer to put the last settings on disk: they are a
    // few kilobytes, written long before unless they changed in the frame that stalled.
    static constexpr std::chrono::milliseconds kFlushTime{300};

    ZTStopSignals() = delete;

    // Installs the handlers and starts the watchdog; once per process, on the main thread.
    static void Install();
    // True once a stop signal has arrived; the main loop reads it every turn.
    static bool IsRequested();
    // The main loop has ended, for a stop or otherwise. Logs "Stop requested: exiting" when a stop ended it.
    static void MainLoopEnded();
    // The exit has written what must outlive the run; what follows only tears down.
    static void SettingsSaved();
};
