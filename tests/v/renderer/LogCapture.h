#pragma once

#include "v/core/logging/v_Log.h"

#include <Poco/AutoPtr.h>
#include <Poco/Channel.h>
#include <Poco/Logger.h>
#include <Poco/Message.h>

#include <algorithm>
#include <string>
#include <vector>

// Records every message of every logger while it is installed.
class LogCapture : public Poco::Channel {
public:
    struct Entry {
        std::string mLogger;
        std::string mText;
        int mPriority;
    };

    void log(const Poco::Message& message) override
    {
        mEntries.push_back({message.getSource(), message.getText(), static_cast<int>(message.getPriority())});
    }

    // Texts of one logger, in order.
    std::vector<std::string> Texts(const std::string& logger) const
    {
        std::vector<std::string> texts;
        for (const Entry& e : mEntries)
            if (e.mLogger == logger)
                texts.push_back(e.mText);
        return texts;
    }

    bool Contains(const std::string& logger, const std::string& text) const
    {
        const std::vector<std::string> texts = Texts(logger);
        return std::find(texts.begin(), texts.end(), text) != texts.end();
    }

    std::vector<Entry> mEntries;
};

// Installs a capture on every logger (the log chain is set up first so it cannot replace ours later).
class ScopedLogCapture {
public:
    explicit ScopedLogCapture(int level = Poco::Message::PRIO_DEBUG)
        : mCapture(new LogCapture)
    {
        v::GetLogger("v");
        Poco::Logger::setChannel("", mCapture);
        Poco::Logger::setLevel("", level);
    }
    ~ScopedLogCapture()
    {
        Poco::Logger::setChannel("", Poco::Channel::Ptr());
        Poco::Logger::setLevel("", Poco::Message::PRIO_INFORMATION);
    }
    ScopedLogCapture(const ScopedLogCapture&) = delete;
    ScopedLogCapture& operator=(const ScopedLogCapture&) = delete;

    LogCapture& operator*() { return *mCapture; }
    LogCapture* operator->() { return mCapture.get(); }

private:
    Poco::AutoPtr<LogCapture> mCapture;
};
