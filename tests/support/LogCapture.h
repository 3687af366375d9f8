#pragma once

#include "v/core/logging/v_Log.h"

#include <Poco/AutoPtr.h>
#include <Poco/Channel.h>
#include <Poco/Logger.h>
#include <Poco/Message.h>
#include <Poco/Mutex.h>

#include <algorithm>
#include <string>
#include <vector>

namespace zt::test {

// Records every message that reaches it; loggers may write from other threads.
class LogCapture : public Poco::Channel {
public:
    struct Entry {
        std::string mLogger;
        std::string mText;
        int mPriority;
    };

    void log(const Poco::Message& message) override
    {
        Poco::Mutex::ScopedLock lock(mMutex);
        mEntries.push_back({message.getSource(), message.getText(), static_cast<int>(message.getPriority())});
    }

    std::vector<Entry> Entries() const
    {
        Poco::Mutex::ScopedLock lock(mMutex);
        return mEntries;
    }

    // Every text, in order.
    std::vector<std::string> Lines() const
    {
        std::vector<std::string> lines;
        for (const Entry& e : Entries())
            lines.push_back(e.mText);
        return lines;
    }

    // Texts of one logger, in order.
    std::vector<std::string> Texts(const std::string& logger) const
    {
        std::vector<std::string> texts;
        for (const Entry& e : Entries())
            if (e.mLogger == logger)
                texts.push_back(e.mText);
        return texts;
    }

    // Whether the logger wrote exactly this text.
    bool Contains(const std::string& logger, const std::string& text) const
    {
        const std::vector<std::string> texts = Texts(logger);
        return std::find(texts.begin(), texts.end(), text) != texts.end();
    }

    // Whether any text holds this part.
    bool Mentions(const std::string& part) const
    {
        for (const Entry& e : Entries())
            if (e.mText.find(part) != std::string::npos)
                return true;
        return false;
    }

    void Clear()
    {
        Poco::Mutex::ScopedLock lock(mMutex);
        mEntries.clear();
    }

private:
    mutable Poco::Mutex mMutex;
    std::vector<Entry> mEntries;
};

// Installs a capture for its lifetime: on every logger, or on one logger alone (its previous channel and
// level come back afterwards). The log chain is set up first so it cannot replace ours later.
class ScopedLogCapture {
public:
    explicit ScopedLogCapture(int level = Poco::Message::PRIO_DEBUG)
        : mCapture(new LogCapture)
    {
        v::GetLogger("v");
        Poco::Logger::setChannel("", mCapture);
        Poco::Logger::setLevel("", level);
    }
    ScopedLogCapture(const std::string& logger, int level)
        : mCapture(new LogCapture), mLogger(&v::GetLogger(logger)), mOldChannel(mLogger->getChannel()),
          mOldLevel(mLogger->getLevel())
    {
        mLogger->setChannel(mCapture);
        mLogger->setLevel(level);
    }
    ~ScopedLogCapture()
    {
        if (mLogger) {
            mLogger->setChannel(mOldChannel);
            mLogger->setLevel(mOldLevel);
        } else {
            Poco::Logger::setChannel("", Poco::Channel::Ptr());
            Poco::Logger::setLevel("", Poco::Message::PRIO_INFORMATION);
        }
    }
    ScopedLogCapture(const ScopedLogCapture&) = delete;
    ScopedLogCapture& operator=(const ScopedLogCapture&) = delete;

    LogCapture& operator*() { return *mCapture; }
    LogCapture* operator->() { return mCapture.get(); }

private:
    Poco::AutoPtr<LogCapture> mCapture;
    Poco::Logger* mLogger = nullptr;
    Poco::Channel::Ptr mOldChannel;
    int mOldLevel = 0;
};

} // namespace zt::test
