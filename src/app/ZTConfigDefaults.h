#pragma once

namespace v {
class Config;
}

// Gives every settings key its type and default value, without posting change notifications.
// Notifications are on afterwards, whatever they were before.
void ZTSetConfigDefaults(v::Config& config);
