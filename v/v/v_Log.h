#pragma once

#include <Poco/Logger.h>

#include <string>

namespace v {

// The named logger through which a class logs ("v.<Class>" in the framework, "zt.<Class>" in the app).
Poco::Logger& GetLogger(const std::string& name);

} // namespace v
