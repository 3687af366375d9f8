#include "v/core/settings/v_Config.h"

#include "v/core/logging/v_Log.h"
#include "v/core/notifications/v_NotificationCenter.h"
#include "v/core/files/v_Util.h"

#include <Poco/AutoPtr.h>
#include <Poco/Exception.h>
#include <Poco/File.h>
#include <Poco/Format.h>
#include <Poco/NumberParser.h>
#include <Poco/Util/PropertyFileConfiguration.h>

#include <algorithm>
#include <cmath>
#include <sstream>

namespace v {

namespace {

// The typed parsers of the configuration classes, without their reference expansion.
struct TextParser : Poco::Util::AbstractConfiguration {
    using AbstractConfiguration::parseBool;
    using AbstractConfiguration::parseInt;
    using AbstractConfiguration::parseUInt;
};

std::string ExceptionText(const std::exception& e)
{
    if (auto* pe = dynamic_cast<const Poco::Exception*>(&e))
        return pe->displayText();
    return e.what();
}

} // namespace

Config::Config() : mLogger(GetLogger("v.Config")) {}

std::vector<std::string> Config::GetKeys() const
{
    Poco::Mutex::ScopedLock lock(mMutex);
    std::vector<std::string> keys;
    keys.reserve(mValues.size());
    for (const auto& entry : mValues)
        keys.push_back(entry.first);
    return keys;
}

bool Config::HasKey(const std::string& key) const
{
    Poco::Mutex::ScopedLock lock(mMutex);
    return mValues.count(key) != 0;
}

void Config::Remove(const std::string& key)
{
    Poco::Mutex::ScopedLock lock(mMutex);
    if (mValues.erase(key) != 0)
        ++mRevision;
}

uint64_t Config::GetRevision() const
{
    Poco::Mutex::ScopedLock lock(mMutex);
    return mRevision;
}

bool Config::GetNotificationsEnabled() const
{
    Poco::Mutex::ScopedLock lock(mMutex);
    return mNotificationsEnabled;
}

void Config::SetNotificationsEnabled(bool enabled)
{
    Poco::Mutex::ScopedLock lock(mMutex);
    mNotificationsEnabled = enabled;
}

void Config::AddNotificationCenter(NotificationCenter* center)
{
    Poco::Mutex::ScopedLock lock(mMutex);
    mNotificationCenters.push_back(center);
}

void Config::RemoveNotificationCenter(NotificationCenter* center)
{
    Poco::Mutex::ScopedLock lock(mMutex);
    auto it = std::find(mNotificationCenters.begin(), mNotificationCenters.end(), center);
    if (it != mNotificationCenters.end())
        mNotificationCenters.erase(it);
}

void Config::PostConfigNotification(const std::string& key)
{
    for (NotificationCenter* center : mNotificationCenters)
        center->PostNotification(new ConfigNotification(key));
}

void Config::SetTextAsStoredType(const std::string& key, const Poco::Dynamic::Var& stored, const std::string& text)
{
    // bool counts as an integer type too, so it is tested first.
    if (stored.isBoolean())
        Set<bool>(key, TextParser::parseBool(text));
    else if (stored.isString())
        Set<std::string>(key, text);
    else if (stored.isInteger() && stored.isSigned())
        Set<int>(key, TextParser::parseInt(text));
    else if (stored.isInteger())
        Set<unsigned int>(key, TextParser::parseUInt(text));
    else if (stored.isNumeric()) {
        // Settings feed sizes and scales: text never brings in NaN or infinity.
        const double value = Poco::NumberParser::parseFloat(text);
        if (!std::isfinite(value))
            throw Poco::SyntaxException("Not a finite number", text);
        Set<double>(key, value);
    }
}

void Config::Apply(const Poco::Util::AbstractConfiguration& configuration, const FormerNames& formerNames)
{
    Poco::Mutex::ScopedLock lock(mMutex);
    std::vector<std::string> keys;
    keys.reserve(mValues.size());
    for (const auto& entry : mValues)
        keys.push_back(entry.first);

    for (const std::string& key : keys) {
        std::string fileKey = key;
        if (!configuration.hasProperty(fileKey)) {
            auto former = formerNames.find(key);
            if (former != formerNames.end())
                fileKey = former->second;
        }
        const Poco::Dynamic::Var stored = mValues[key];
        if (!configuration.hasProperty(fileKey) || stored.isEmpty())
            continue;
        try {
            // Raw text: a string setting never expands ${...} references.
            SetTextAsStoredType(key, stored, configuration.getRawString(fileKey));
        } catch (const Poco::Exception& e) {
            poco_error_f2(mLogger, "Processing Config: FAILED: '%s': %s", fileKey, e.displayText());
        }
    }
}

bool Config::SetFromText(const std::string& key, const std::string& text)
{
    Poco::Mutex::ScopedLock lock(mMutex);
    auto it = mValues.find(key);
    if (it == mValues.end() || it->second.isEmpty())
        return false;
    const Poco::Dynamic::Var stored = it->second;
    try {
        SetTextAsStoredType(key, stored, text);
        return true;
    } catch (const Poco::Exception& e) {
        poco_error_f2(mLogger, "Processing Config: FAILED: '%s': %s", key, e.displayText());
        return false;
    }
}

void Config::LoadFromFile(const std::string& path, const FormerNames& formerNames)
{
    Poco::Mutex::ScopedLock lock(mMutex);
    poco_notice_f1(mLogger, "Loading Config: '%s'...", path);
    try {
        if (!Poco::File(path).exists()) {
            mLogger.notice("File does not exist... bailing!");
            return;
        }
        // Read whole first: a read error is reported instead of parsed as an endless stream.
        std::istringstream stream(ReadFile(path, kMaxFileSize));
        Poco::AutoPtr<Poco::Util::PropertyFileConfiguration> configuration(
            new Poco::Util::PropertyFileConfiguration(stream));
        Apply(*configuration, formerNames);
    } catch (const std::exception& e) {
        poco_error_f1(mLogger, "Loading Config: FAILED: '%s'", ExceptionText(e));
    }
    mLogger.notice("Loading Config: DONE!");
}

void Config::LoadFromString(const std::string& text, const FormerNames& formerNames)
{
    Poco::Mutex::ScopedLock lock(mMutex);
    mLogger.notice("Loading Config from string: ...");
    try {
        std::istringstream stream(text);
        Poco::AutoPtr<Poco::Util::PropertyFileConfiguration> configuration(
            new Poco::Util::PropertyFileConfiguration(stream));
        Apply(*configuration, formerNames);
    } catch (const std::exception& e) {
        poco_error_f1(mLogger, "Loading Config: FAILED: '%s'", ExceptionText(e));
    }
    mLogger.notice("Loading Config from string: DONE!");
}

std::string Config::SaveToString(const std::unordered_map<std::string, Poco::Dynamic::Var>& replaced) const
{
    Poco::Mutex::ScopedLock lock(mMutex);
    Poco::AutoPtr<Poco::Util::PropertyFileConfiguration> configuration(new Poco::Util::PropertyFileConfiguration);
    for (const auto& [key, held] : mValues) {
        const auto stand = replaced.find(key);
        const Poco::Dynamic::Var& value = stand != replaced.end() ? stand->second : held;
        if (value.isEmpty())
            continue;
        if (value.isBoolean())
            configuration->setBool(key, value.extract<bool>());
        else if (value.isString())
            configuration->setString(key, value.extract<std::string>());
        else if (value.isInteger() && value.isSigned())
            configuration->setInt(key, value.extract<int>());
        else if (value.isInteger())
            configuration->setUInt(key, value.extract<unsigned int>());
        else if (value.isNumeric())
            configuration->setDouble(key, value.extract<double>());
    }
    std::ostringstream text;
    configuration->save(text);
    return text.str();
}

bool Config::SaveToFile(const std::string& path)
{
    Poco::Mutex::ScopedLock lock(mMutex);
    poco_notice_f1(mLogger, "Saving Config: '%s'...", path);
    bool saved = false;
    try {
        // Written beside the target and renamed over it, so a failed save keeps the old file. Settings may
        // hold service keys: the user's alone.
        WriteFile(SaveToString(), path, FileReaders::kUserOnly);
        saved = true;
    } catch (const std::exception& e) {
        poco_error_f1(mLogger, "Saving Config: FAILED: '%s'", ExceptionText(e));
    }
    // A failed save is not also reported as done.
    if (saved)
        mLogger.notice("Saving Config: DONE!");
    return saved;
}

} // namespace v
