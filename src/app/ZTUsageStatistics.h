#pragma once

#include "v/app/application/v_App.h"

#include <string>

// Starts the usage-statistics session with the machine's facts, the server and the key of the settings;
// false when no session starts (statistics off, no server or no valid key). Main thread, once.
// The device identifier goes into properties under "countlyDeviceID".
bool ZTStartUsageStatistics(v::Config& config, const std::string& confPath, const std::string& appVersion,
                            v::PropertyMap& properties);
// Ends a started session (one end request, bounded in time) and stops its worker.
void ZTStopUsageStatistics();
