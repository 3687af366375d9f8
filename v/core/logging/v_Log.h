#pragma once

#include <Poco/Channel.h>
#include <Poco/Logger.h>

#include <string>

namespace v {

// The named logger through which a class logs ("v.<Class>" in the framework, "zt.<Class>" in the app).
// The first call builds the shared chain: root logger -> pattern formatter -> splitter -> outputs.
Poco::Logger& GetLogger(const std::string& name);

// Attaches another output to the shared chain (building it first); takes over the caller's reference. An
// output that fails drops the line, said once on standard error, and is opened again for the next one.
void AddLogChannel(Poco::Channel* channel);

// Standard error output of the chain: one formatted line per message.
class DebugChannel : public Poco::Channel {
public:
    void log(const Poco::Message& message) override;

protected:
    ~DebugChannel() override = default;
};

} // namespace v
