#pragma once

#include <Poco/Dynamic/Var.h>
#include <Poco/Logger.h>
#include <Poco/Mutex.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

namespace Poco::Util {
class AbstractConfiguration;
}

namespace v {

class NotificationCenter;

// The settings store: one flat map of dotted keys to values of five types (bool, int, unsigned int,
// double, std::string). A change that really changes a value posts a ConfigNotification with the
// key to every registered centre. Loads and saves a properties file ("app.cfg").
class Config {
public:
    // Current key -> the name under which older files stored that setting.
    using FormerNames = std::unordered_map<std::string, std::string>;

    Config();
    Config(const Config&) = delete;
    Config& operator=(const Config&) = delete;

    // The stored value converted to T; the default when the key is absent. Conversion errors propagate.
    template <class T>
    T Get(const std::string& key, const T& defaultValue) const
    {
        CheckType<T>();
        Poco::Mutex::ScopedLock lock(mMutex);
        auto it = mValues.find(key);
        if (it == mValues.end())
            return defaultValue;
        return it->second.convert<T>();
    }

    // Stores the value; an equal value changes nothing and posts nothing.
    template <class T>
    void Set(const std::string& key, const T& value)
    {
        CheckType<T>();
        Poco::Mutex::ScopedLock lock(mMutex);
        auto it = mValues.find(key);
        if (it != mValues.end() && !it->second.isEmpty() && IsEqual(it->second.convert<T>(), value))
            return;
        mValues[key] = Poco::Dynamic::Var(value);
        ++mRevision;
        if (mNotificationsEnabled)
            PostConfigNotification(key);
    }

    void Set(const std::string& key, const char* value) { Set<std::string>(key, value); }

    bool HasKey(const std::string& key) const;
    // Every key held, in no particular order.
    std::vector<std::string> GetKeys() const;
    void Remove(const std::string& key);

    bool GetNotificationsEnabled() const;
    void SetNotificationsEnabled(bool enabled);
    void AddNotificationCenter(NotificationCenter* center);
    void RemoveNotificationCenter(NotificationCenter* center);
    // Caller holds the lock.
    void PostConfigNotification(const std::string& key);

    // A settings file holds a few kilobytes; a file past this, or no regular file, is not read.
    static constexpr uint64_t kMaxFileSize = 1024 * 1024;
    // Overlay a properties file or text onto the keys already held; unknown keys are ignored.
    void LoadFromFile(const std::string& path, const FormerNames& formerNames);
    void LoadFromString(const std::string& text, const FormerNames& formerNames);
    void Apply(const Poco::Util::AbstractConfiguration& configuration, const FormerNames& formerNames);

    // Sets one held key from its value text, read with the key's stored type (used for command-line
    // settings, which must never be re-read as properties text). False for an unknown key or a value
    // that does not convert; the latter is logged and the old value kept.
    bool SetFromText(const std::string& key, const std::string& text);

    // Writes every key, replacing the file only once the new contents are complete; false on failure.
    bool SaveToFile(const std::string& path);
    // The text SaveToFile writes, with the values of replaced standing in for those held (keys not held are
    // left out). Throws when a value cannot be written.
    std::string SaveToString(const std::unordered_map<std::string, Poco::Dynamic::Var>& replaced = {}) const;
    // Counts the changes made: a new number means a new text to save.
    uint64_t GetRevision() const;

private:
    template <class T>
    static constexpr void CheckType()
    {
        static_assert(std::is_same_v<T, bool> || std::is_same_v<T, int> || std::is_same_v<T, unsigned int> ||
                          std::is_same_v<T, double> || std::is_same_v<T, std::string>,
                      "settings hold bool, int, unsigned int, double or std::string");
    }

    template <class T>
    static bool IsEqual(const T& a, const T& b)
    {
        if constexpr (std::is_same_v<T, double>)
            return !std::isnan(a) && !std::isnan(b) && a == b;
        else
            return a == b;
    }

    // Reads text as the type of the held value and stores it; throws Poco::Exception when it does not convert.
    void SetTextAsStoredType(const std::string& key, const Poco::Dynamic::Var& stored, const std::string& text);

    std::unordered_map<std::string, Poco::Dynamic::Var> mValues;
    std::vector<NotificationCenter*> mNotificationCenters;
    bool mNotificationsEnabled = true;
    uint64_t mRevision = 0;
    mutable Poco::Mutex mMutex;
    Poco::Logger& mLogger;
};

} // namespace v
