/*
 * Runs the audio singleton against a real JACK server and checks that a tone sent to its input
 * reaches the spectrum. The fixture starts a dummy server, waits for it, then starts a metronome
 * as signal source. The test stores a device set-up in the shared settings before the singleton is
 * first created, connects the metronome to its input port and polls the spectrum. Tear-down
 * deletes the singleton before the server stops.
 */
#include "tests/v/audio/AudioTestSupport.h"

#include "tests/support/LogCapture.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

// Holds only while the rate and the tone passed to the two child processes below stay at 48000 and
// 1500: bins are 93.75 Hz apart.
constexpr size_t kMetronomeBin = 16; // 16 x 48000 / 512 = 1500 Hz

// A private dummy JACK server with a metronome, named uniquely so parallel tests never meet.
class AudioJackTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        zt::test::EnsureMessageManager();
        // The process id separates test processes running at once; the counter separates fixtures
        // within one process.
        static std::atomic<int> counter{0};
        mServer = "zt-audio-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
        mDir = zt::test::MakeTempDir(mServer);
        // Set in this process for the JACK client that the audio singleton opens; mEnv hands the
        // same two values to the child processes.
        setenv("JACK_DEFAULT_SERVER", mServer.c_str(), 1);
        setenv("JACK_NO_START_SERVER", "1", 1);
        mEnv = {{"JACK_DEFAULT_SERVER", mServer}, {"JACK_NO_START_SERVER", "1"}};
        mJack = std::make_unique<zt::test::ChildProcess>(
            "jackd", std::vector<std::string>{"--no-realtime", "--name", mServer, "-d", "dummy", "-r", "48000", "-p", "512"},
            mDir + "/jackd.log", mEnv);
        // A failed assertion leaves SetUp here with no metronome started, which is why TearDown
        // checks its pointers.
        ASSERT_EQ(zt::test::RunProgram("jack_wait", {"--server", mServer, "--wait", "--timeout", "10"}, mDir + "/wait.log", mEnv), 0)
            << "see " << mDir;
        mMetronome = std::make_unique<zt::test::ChildProcess>(
            "jack_metro", std::vector<std::string>{"-n", "metro", "-b", "240", "-f", "1500", "-A", "0.8"},
            mDir + "/metro.log", mEnv);
    }

    void TearDown() override
    {
        v::Audio::deleteInstance();
        v::Audio::sSettings.clear();
        if (mMetronome)
            mMetronome->Stop();
        if (mJack)
            mJack->Stop();
        unsetenv("JACK_DEFAULT_SERVER");
    }

    std::string mServer;
    std::string mDir;
    Poco::Process::Env mEnv;
    std::unique_ptr<zt::test::ChildProcess> mJack;
    std::unique_ptr<zt::test::ChildProcess> mMetronome;
};

TEST_F(AudioJackTest, MetronomeShowsInTheSpectrumOfTheSavedDevice)
{
    // What "audio.cfg" holds for the JACK device.
    v::Audio::sSettings["deviceSetup"] = std::string(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<DEVICESETUP deviceType=\"JACK\" audioOutputDeviceName=\"system\"\r\n"
        "             audioInputDeviceName=\"system\" audioDeviceRate=\"48000.0\" audioDeviceBufferSize=\"512\"/>\r\n");
    // Capture starts before getInstance, because the device is opened, and would be warned about,
    // while the instance is created.
    zt::test::ScopedLogCapture log("v.Audio", Poco::Message::PRIO_WARNING);
    v::Audio* audio = v::Audio::getInstance();
    ASSERT_NE(audio->mDeviceManager->getCurrentAudioDevice(), nullptr);
    EXPECT_TRUE(log->Texts("v.Audio").empty()) << "an open device warns of nothing";
    EXPECT_EQ(audio->mDeviceManager->getCurrentAudioDeviceType(), "JACK");
    EXPECT_EQ(audio->GetSampleRate(), 48000.0);
    audio->SetCaptureEnabled(true);

    // The ports of both clients may not be registered yet, so the connection is retried until
    // jack_connect exits with 0; each try is limited to 5 seconds.
    ASSERT_TRUE(zt::test::WaitFor(
        [&] {
            return zt::test::RunProgram("jack_connect", {"metro:240_bpm", "JUCEJack:in_1"}, mDir + "/connect.log", mEnv,
                                        std::chrono::seconds(5)) == 0;
        },
        std::chrono::seconds(10)))
        << "see " << mDir;

    float loudest = 0.0f;
    bool peakAtTone = false;
    // At 240 beats a minute a click comes every 12000 samples, about 23 blocks of 512, so many
    // readings fall between clicks. Keeping the loudest reading, and whether the peak bin matched
    // at that moment, stops a later quiet one from undoing a good one. The expectations below
    // judge the outcome, so a timeout needs no check here.
    zt::test::WaitFor(
        [&] {
            const float value = audio->GetSpectrumValue(kMetronomeBin);
            if (value > loudest) {
                loudest = value;
                peakAtTone = zt::test::PeakBin(*audio) == kMetronomeBin;
            }
            return loudest > 0.1f && peakAtTone;
        },
        std::chrono::seconds(10));
    // Lists the ports and their connections while the clients are still up, for the failure
    // message below.
    zt::test::RunProgram("jack_lsp", {"-c"}, mDir + "/lsp.log", mEnv);
    EXPECT_GT(audio->GetAnalyser().GetAnalysisCount(), 0u);
    EXPECT_GT(loudest, 0.1f) << zt::test::ReadAll(mDir + "/lsp.log") << zt::test::ReadAll(mDir + "/metro.log");
    EXPECT_TRUE(peakAtTone);
}

} // namespace
