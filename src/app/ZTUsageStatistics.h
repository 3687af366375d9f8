#pragma once

namespace v {
class App;
}

// Starts the usage-statistics session with the machine's facts, the server and the key of the settings;
// false when no session starts (statistics off, no server or no valid key). Main thread, once.
bool ZTStartUsageStatistics(v::App& app);
// Ends a started session (one end request, bounded in time) and stops its worker.
void ZTStopUsageStatistics();
