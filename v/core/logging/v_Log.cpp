#include "v/core/logging/v_Log.h"

#include <Poco/AutoPtr.h>
#include <Poco/FormattingChannel.h>
#include <Poco/Message.h>
#include <Poco/Mutex.h>
#include <Poco/PatternFormatter.h>
#include <Poco/SplitterChannel.h>

#include <iostream>

namespace v {

namespace {

Poco::Mutex sLogMutex;
// Built once and kept for the life of the process; the root logger holds further references.
Poco::FormattingChannel* sFormattingChannel = nullptr;
Poco::SplitterChannel* sSplitterChannel = nullptr;

void SetUpChain()
{
    Poco::AutoPtr<Poco::PatternFormatter> formatter(new Poco::PatternFormatter("[%L%H:%M:%S.%i][%q][%s] %t"));
    sSplitterChannel = new Poco::SplitterChannel;
    sFormattingChannel = new Poco::FormattingChannel(formatter, sSplitterChannel);
    Poco::Logger::root().setChannel(sFormattingChannel);
    Poco::AutoPtr<DebugChannel> debugChannel(new DebugChannel);
    sSplitterChannel->addChannel(debugChannel);
}

} // namespace

Poco::Logger& GetLogger(const std::string& name)
{
    Poco::Mutex::ScopedLock lock(sLogMutex);
    if (!sFormattingChannel)
        SetUpChain();
    return Poco::Logger::get(name);
}

void AddLogChannel(Poco::Channel* channel)
{
    Poco::AutoPtr<Poco::Channel> owned(channel);
    GetLogger("v");
    Poco::Mutex::ScopedLock lock(sLogMutex);
    sSplitterChannel->addChannel(owned);
}

void DebugChannel::log(const Poco::Message& message)
{
    // One insertion per line so that lines of different threads do not interleave.
    std::clog << (message.getText() + '\n') << std::flush;
}

} // namespace v
