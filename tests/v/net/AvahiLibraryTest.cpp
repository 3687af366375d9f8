#include "tests/support/LogCapture.h"

#include "v/net/native/v_AvahiLibrary.h"
#include "v/net/zeroconf/v_ZeroConf.h"

#include <Poco/Message.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Strings = std::vector<std::string>;

// The installed client library itself. No avahi daemon runs on the machines that build this, so the
// client cannot be made and nothing is published; the program logs that and goes on.
TEST(AvahiLibraryTest, RealLibraryLoadsOnceAndReportsTheMissingDaemon)
{
    v::SetAvahiLibraryOpener(nullptr);
    zt::test::ScopedLogCapture log;
    {
        v::ZeroConfAdvertiser advertiser("_osc._udp.", 9000, "", "", {});
        advertiser.Start();
    }
    EXPECT_EQ(log->Texts("v"), (Strings{"Loading avahi shared library...", "Trying 'libavahi-client.so'...", "SUCCESS!",
                                        "Loading avahi functions...", "Loading avahi shared library... DONE!"}));
    EXPECT_EQ(log->Texts("v.avahi.PdrZeroConfAdvertiser(_osc._udp.:9000)"),
              (Strings{"Failed to create client: Daemon not running", "Start...", "Stop..."}));

    log->Clear();
    v::ZeroConfAdvertiser advertiser("_osc._udp.", 9001, "", "", {});
    v::ZeroConfBrowser browser("_osc._udp.");
    browser.Start();
    browser.Stop();
    EXPECT_TRUE(log->Texts("v").empty());
    EXPECT_TRUE(log->Contains("v.avahi.PdrZeroConfBrowser(_osc._udp.)", "Failed to create client: Daemon not running"));
}

} // namespace
