/*
 * Hands out Poco loggers by name, creating them on first use.
 */
#include "v_Log.h"

namespace v {

Poco::Logger& GetLogger(const std::string& name)
{
    return Poco::Logger::get(name);
}

} // namespace v
