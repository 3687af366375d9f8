#include "app/ZTUsageStatistics.h"

#include "app/ZTConfigKeys.h"

#include "v/app/displays/v_Monitor.h"
#include "v/app/platform/v_Platform.h"
#include "v/core/logging/v_Log.h"
#include "v/net/usagestats/UsageStatsClient.h"

#include <Poco/Format.h>
#include <Poco/Path.h>

namespace {

// The port of an https server whose address names none; plain http goes to port 80.
constexpr int kStatisticsPort = 443;
constexpr int kMaxEventsPerRequest = 40;
constexpr int kUpdatePeriodMs = 2000;

std::string PrimaryResolution()
{
    v::Monitors* monitors = v::Monitors::GetInstance(false);
    if (!monitors)
        return {};
    const std::vector<v::Monitor*> list = monitors->GetMonitors();
    if (list.empty() || !list.front())
        return {};
    return Poco::format("%?dx%?d", list.front()->mRect.width, list.front()->mRect.height);
}

} // namespace

bool ZTStartUsageStatistics(v::Config& config, const std::string& confPath, const std::string& appVersion,
                            v::PropertyMap& properties)
{
    if (!config.Get<bool>(kConfigGeneralUsage, false))
        return false;
    const std::string server = config.Get<std::string>(kConfigGeneralUsageServer, "");
    const std::string key = config.Get<std::string>(kConfigGeneralUsageKey, "");
    // Nothing is made, read or written while no statistics server is configured.
    if (server.empty() || key.empty()) {
        v::GetLogger("zt.UsageStatistics").information("No statistics server or key configured; no usage session.");
        return false;
    }
    UsageStatsClient* client = UsageStatsClient::GetInstance();
    // The store appends the file name to this as it stands, so it must end with a separator.
    client->SetDataPath(Poco::Path::forDirectory(confPath).toString());
    client->SetMetrics(v::Platform::GetPlatformName(), v::Platform::GetOSDescription(), v::Platform::GetArchitecture(),
                       PrimaryResolution(), "", appVersion);
    if (!client->Start(key, server, kStatisticsPort)) {
        UsageStatsClient::Release();
        return false;
    }
    client->SetMaxEventsPerRequest(kMaxEventsPerRequest);
    client->SetUpdatePeriod(kUpdatePeriodMs);
    const std::string id = client->GetDeviceID();
    if (!id.empty())
        properties["countlyDeviceID"] = id;
    return true;
}

void ZTStopUsageStatistics()
{
    UsageStatsClient::Release();
}
