#include "tests/v/audio/AudioTestSupport.h"

#include "v/audio/files/v_AudioFiles.h"

#include "tests/support/LogCapture.h"
#include "tests/support/TempFolder.h"
#include "tests/support/WideText.h"

#include <gtest/gtest.h>

#include <numbers>

namespace {

// A device set-up naming a device that does not exist: no device opens, so only the test pulls blocks.
const char* const kNoDevice =
    "<DEVICESETUP deviceType=\"JACK\" audioOutputDeviceName=\"none\" audioInputDeviceName=\"none\"/>";

constexpr double kRate = 44100.0;
constexpr size_t kToneBin = 20; // 20 x 44100 / 512 Hz

class AudioTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        zt::test::EnsureMessageManager();
        // No JACK server of anyone else's is reached, and none is started.
        setenv("JACK_DEFAULT_SERVER", ("zt-no-server-" + std::to_string(getpid())).c_str(), 1);
        setenv("JACK_NO_START_SERVER", "1", 1);
        v::Audio::sSettings = {{"deviceSetup", std::string(kNoDevice)}};
        mAudio = v::Audio::getInstance();
        ASSERT_NE(mAudio, nullptr);
        mAudio->prepareToPlay(512, kRate);
    }
    void TearDown() override
    {
        v::Audio::deleteInstance();
        v::Audio::sSettings.clear();
    }

    // One device block of a sine on bin k at the test rate, pulled through the audio callback.
    void Pull(juce::AudioBuffer<float>& buffer, float amplitude = 0.0f, size_t bin = 0)
    {
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample(c, i, amplitude * static_cast<float>(std::sin(2.0 * std::numbers::pi * bin * i / 512.0)));
        mAudio->getNextAudioBlock(juce::AudioSourceChannelInfo(&buffer, 0, buffer.getNumSamples()));
    }

    v::Audio* mAudio = nullptr;
};

TEST_F(AudioTest, WithoutADeviceNothingBlocksAndTheSpectrumIsZero)
{
    EXPECT_EQ(mAudio->GetSampleRate(), 0.0);
    EXPECT_FALSE(mAudio->IsCaptureEnabled());
    for (size_t k = 0; k < v::SpectrumAnalyser::kBins; ++k)
        EXPECT_EQ(mAudio->GetSpectrumValue(k), 0.0f);
    EXPECT_TRUE(mAudio->mFormatManager.getNumKnownFormats() >= 5);
}

TEST_F(AudioTest, WithoutADeviceTheStartLogWarns)
{
    v::Audio::deleteInstance();
    zt::test::ScopedLogCapture log("v.Audio", Poco::Message::PRIO_WARNING);
    mAudio = v::Audio::getInstance();
    EXPECT_FALSE(mAudio->HasDevice());
    EXPECT_TRUE(log->Contains("v.Audio", "No audio device is open: input and file playback stay silent"));
}

TEST_F(AudioTest, ASetupNoParserShouldMeetIsSetAsideInWords)
{
    std::string nested;
    for (int i = 0; i < 40000; ++i)
        nested += "<DEVICESETUP>";
    const struct {
        const char* name;
        std::string setup;
        std::string said; // empty: read
    } rows[] = {
        {"UTF-8 with its mark", "\xEF\xBB\xBF" + std::string(kNoDevice), ""},
        // JUCE's reader is recursive: this depth would end the process.
        {"40,000 nested elements", nested, "elements nested too deeply"},
        {"UTF-16", zt::test::Utf16LE(kNoDevice), "it is UTF-16 (little-endian); only UTF-8 settings files are read"},
        {"a document type", "<!DOCTYPE D [<!ENTITY e 'x'>]>" + std::string(kNoDevice),
         "document type declarations are not accepted"},
        {"not XML", "DEVICESETUP", "Setting aside 'audio.cfg': "},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        v::Audio::deleteInstance();
        v::Audio::sSettings = {{"deviceSetup", row.setup}};
        zt::test::ScopedLogCapture log("v.Audio", Poco::Message::PRIO_WARNING);
        mAudio = v::Audio::getInstance();
        EXPECT_EQ(log->Mentions("Setting aside 'audio.cfg': "), !row.said.empty());
        if (!row.said.empty()) {
            EXPECT_TRUE(log->Mentions(row.said)) << testing::PrintToString(log->Texts("v.Audio"));
            // Nothing was chosen: the program saves no state over the file.
            EXPECT_EQ(mAudio->mDeviceManager->createStateXml(), nullptr);
        }
    }
}

TEST_F(AudioTest, InputIsAnalysedOnlyWhileCaptureIsOnAndNeverHeard)
{
    juce::AudioBuffer<float> buffer(2, 512);
    Pull(buffer, 1.0f, 12);
    EXPECT_EQ(mAudio->GetSpectrumValue(12), 0.0f);
    EXPECT_EQ(mAudio->GetAnalyser().GetQueuedCount(), 0u);
    EXPECT_EQ(buffer.getMagnitude(0, 512), 0.0f); // live input goes to no output

    mAudio->SetCaptureEnabled(true);
    Pull(buffer, 1.0f, 12);
    EXPECT_NEAR(mAudio->GetSpectrumValue(12), 1.0f, 1e-3);
    EXPECT_EQ(buffer.getMagnitude(0, 512), 0.0f);

    mAudio->SetCaptureEnabled(false);
    EXPECT_EQ(mAudio->GetSpectrumValue(12), 0.0f);
}

// Numbers as files store them: little-endian (WAV) or big-endian (AIFF).
std::string Bytes(uint32_t value, int count, bool bigEndian = false)
{
    std::string out;
    for (int i = 0; i < count; ++i)
        out += static_cast<char>((value >> (8 * (bigEndian ? count - 1 - i : i))) & 0xff);
    return out;
}

// A 16-bit WAV file: its format chunk, the given chunks, then a data chunk that claims the given bytes and holds
// no more than 4000 of them.
std::string Wav(uint32_t rate, uint16_t channels, const std::string& chunks, uint32_t dataBytes)
{
    const std::string body = "WAVEfmt " + Bytes(16, 4) + Bytes(1, 2) + Bytes(channels, 2) + Bytes(rate, 4) +
                             Bytes(rate * channels * 2, 4) + Bytes(channels * 2, 2) + Bytes(16, 2) + chunks + "data" +
                             Bytes(dataBytes, 4) + std::string(std::min(dataBytes, 4000u), '\x01');
    return "RIFF" + Bytes(static_cast<uint32_t>(body.size()), 4) + body;
}

// A 16-bit AIFF file at 44.1 kHz of 100 frames with the given chunks.
std::string Aiff(uint16_t channels, const std::string& chunks)
{
    const bool be = true;
    const std::string rate("\x40\x0e\xac\x44\0\0\0\0\0\0", 10);
    const std::string body = "AIFFCOMM" + Bytes(18, 4, be) + Bytes(channels, 2, be) + Bytes(100, 4, be) +
                             Bytes(16, 2, be) + rate + chunks + "SSND" + Bytes(8 + 200u * channels, 4, be) +
                             std::string(8 + 200u * channels, '\0');
    return "FORM" + Bytes(static_cast<uint32_t>(body.size()), 4, be) + body;
}

TEST_F(AudioTest, PlayFileRefusesWhatItCannotPlay)
{
    const std::string dir = zt::test::MakeTempDir("audio-refused");
    const auto sox = [&](std::vector<std::string> args) {
        return zt::test::RunProgram("sox", args, dir + "/sox.log") == 0;
    };
    ASSERT_TRUE(sox({"-n", "-t", "mp2", dir + "/layer2.mp3", "synth", "0.2", "sine", "440"}));
    ASSERT_TRUE(sox({"-n", "-c", "2", dir + "/channels.ogg", "synth", "0.2", "sine", "440"}));
    ASSERT_TRUE(sox({"-n", "-c", "1", dir + "/mono.ogg", "synth", "0.2", "sine", "440"}));
    // 2000 empty metadata blocks after the stream information, which is always the first.
    ASSERT_TRUE(sox({"-n", dir + "/blocks.flac", "synth", "0.2", "sine", "440"}));
    std::string flac = zt::test::ReadAll(dir + "/blocks.flac");
    ASSERT_EQ(flac.substr(0, 5), std::string("fLaC\0", 5)) << "the stream information is the last block";
    std::string padding;
    for (int i = 0; i < 2000; ++i)
        padding += std::string("\x01\0\0\0", 4);
    flac.insert(42, padding);
    const std::pair<const char*, std::string> files[] = {
        {"notes.wav", "these are not samples\n"},
        {"empty.wav", Wav(44100, 2, "", 0)},
        {"bext.wav", Wav(44100, 2, "bext" + Bytes(0xf0000000u, 4) + std::string(8, '\0'), 16)},
        {"fast.wav", Wav(2000000000u, 2, "", 4000)},
        {"channels.aiff", Aiff(2049, "")},
        {"markers.aiff", Aiff(2, "MARK" + Bytes(4, 4, true) + Bytes(0xfffe, 2, true) + std::string(2, '\0'))},
        {"blocks.flac", flac},
        {"channels.ogg", zt::test::ReadAll(dir + "/channels.ogg") + zt::test::ReadAll(dir + "/mono.ogg")},
        {"large.wav", Wav(44100, 2, "", 0xffffff00u)},
        // What the files above are refused for, and nothing else: these play.
        {"fits.wav", Wav(48000, 2, "bext" + Bytes(8, 4) + std::string(8, '\0'), 4000)},
        {"fits.aiff", Aiff(2, "MARK" + Bytes(10, 4, true) + Bytes(1, 2, true) + std::string(8, '\0'))},
    };
    for (const auto& [name, bytes] : files)
        zt::test::WriteAll(dir + "/" + name, bytes);
    std::filesystem::resize_file(dir + "/large.wav", v::kMaxAudioFileBytes + 1);
    EXPECT_TRUE(mAudio->PlayFile(dir + "/fits.wav"));
    EXPECT_TRUE(mAudio->PlayFile(dir + "/fits.aiff"));
    struct Case {
        std::string mPath;
        const char* mReason;
    };
    const Case cases[] = {
        {dir, "Can't read or does not exist."},
        {dir + "/missing.wav", "Can't read or does not exist."},
        {"", "Can't read or does not exist."},
        {dir + "/notes.wav", "Unsupported format."},
        // Looping over no samples divided by zero on the audio thread.
        {dir + "/empty.wav", "Unsupported format."},
        // A chunk that claims 4 GB was allocated whole before it was read.
        {dir + "/bext.wav", "Unsupported format."},
        // Resampling from 2 GHz took hundreds of megabytes a block.
        {dir + "/fast.wav", "Unsupported format."},
        // Frames larger than the reader's buffer: a read never ended.
        {dir + "/channels.aiff", "Unsupported format."},
        // 65534 markers claimed by a chunk of 4 bytes took seconds.
        {dir + "/markers.aiff", "Unsupported format."},
        // Each metadata block costs the FLAC library time; files carry a handful.
        {dir + "/blocks.flac", "Unsupported format."},
        // A stereo stream and then a mono one: the second was read with two channels, past its end.
        {dir + "/channels.ogg", "Unsupported format."},
        // MPEG layer II is not offered, whatever the file is called.
        {dir + "/layer2.mp3", "Unsupported format."},
        {dir + "/large.wav", "Larger than 1 GiB."},
    };
    mAudio->SetLooping(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mPath);
        zt::test::ScopedLogCapture log("v.Audio", Poco::Message::PRIO_DEBUG);
        EXPECT_FALSE(mAudio->PlayFile(c.mPath));
        EXPECT_TRUE(log->Contains("v.Audio", "Can't play file: '" + c.mPath + "'. " + c.mReason));
        EXPECT_FALSE(mAudio->mTransport.isPlaying());
        EXPECT_FALSE(mAudio->IsBufferingThreadRunning());
    }
}

// Files of one tone, made by the test: WAV with Python, the others from it with sox.
class AudioFileTest : public AudioTest {
protected:
    static void SetUpTestSuite()
    {
        sDir = zt::test::MakeTempDir("audio-files");
        const std::string log = sDir + "/make.log";
        const double frequency = kToneBin * kRate / 512.0;
        const std::string script =
            "import math, struct, sys, wave\n"
            "w = wave.open(sys.argv[1], 'wb')\n"
            "w.setnchannels(2); w.setsampwidth(2); w.setframerate(44100)\n"
            "f = float(sys.argv[2])\n"
            "w.writeframes(b''.join(struct.pack('<hh', *(2 * [int(16000 * math.sin(2 * math.pi * f * i / 44100))]))"
            " for i in range(44100)))\n"
            "w.close()\n";
        sMade = zt::test::RunProgram("python3", {"-c", script, sDir + "/tone.wav", std::to_string(frequency)}, log) == 0;
        for (const char* ext : {"aiff", "flac", "ogg", "mp3"})
            sMade = sMade && zt::test::RunProgram("sox", {sDir + "/tone.wav", sDir + "/tone." + ext}, log) == 0;
        // An ID3v2 tag before a FLAC file, and two Ogg streams of their own serial numbers one after the other.
        sMade = sMade && zt::test::RunProgram("sox", {sDir + "/tone.wav", sDir + "/again.ogg"}, log) == 0;
        const std::string tag = std::string("ID3\x04\0\0\0\0\0\x0aTIT2\0\0\0\0\0\0", 20);
        zt::test::WriteAll(sDir + "/tagged.flac", tag + zt::test::ReadAll(sDir + "/tone.flac"));
        zt::test::WriteAll(sDir + "/chained.ogg",
                           zt::test::ReadAll(sDir + "/tone.ogg") + zt::test::ReadAll(sDir + "/again.ogg"));
    }

    // Pulls blocks until the playing file's tone shows in the spectrum, bounded in time.
    bool ToneShows()
    {
        juce::AudioBuffer<float> buffer(2, 512);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < deadline) {
            Pull(buffer);
            if (zt::test::PeakBin(*mAudio) == kToneBin && mAudio->GetSpectrumValue(kToneBin) > 0.2f)
                return buffer.getMagnitude(0, 512) > 0.1f; // the file is heard too
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }

    static inline std::string sDir;
    static inline bool sMade = false;
};

TEST_F(AudioFileTest, EveryBasicFormatDecodesItsTone)
{
    ASSERT_TRUE(sMade) << "see " << sDir << "/make.log";
    mAudio->SetCaptureEnabled(true);
    mAudio->SetLooping(true);
    struct Case {
        const char* mName;
        juce::int64 mSamples;
    };
    // sox's MP3 files do not say how much of their first and last frames is the encoder's: they are read whole,
    // 40 frames of 1152 samples.
    const Case cases[] = {{"tone.wav", 44100},  {"tone.aiff", 44100},   {"tone.flac", 44100},  {"tone.ogg", 44100},
                          {"tone.mp3", 46080},  {"tagged.flac", 44100}, {"chained.ogg", 88200}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mName);
        ASSERT_TRUE(mAudio->PlayFile(sDir + "/" + c.mName));
        EXPECT_EQ(mAudio->mTransport.getTotalLength(), c.mSamples);
        EXPECT_TRUE(mAudio->IsBufferingThreadRunning());
        EXPECT_TRUE(ToneShows());
    }
    mAudio->StopFile();
    EXPECT_FALSE(mAudio->mTransport.isPlaying());
    EXPECT_FALSE(mAudio->IsBufferingThreadRunning());
    // Back to the live input, which is silent here and never heard.
    juce::AudioBuffer<float> buffer(2, 512);
    Pull(buffer);
    EXPECT_EQ(buffer.getMagnitude(0, 512), 0.0f);
}

TEST_F(AudioFileTest, RelativePathsAndLoopingFollowTheFile)
{
    ASSERT_TRUE(sMade);
    mAudio->SetCaptureEnabled(true);
    const std::string cwd = std::filesystem::current_path().string();
    std::filesystem::current_path(sDir);
    const bool played = mAudio->PlayFile("tone.wav");
    std::filesystem::current_path(cwd);
    ASSERT_TRUE(played);
    EXPECT_TRUE(ToneShows());
    // One second without looping: the transport stops at the file's end and the callback falls silent.
    juce::AudioBuffer<float> buffer(2, 512);
    EXPECT_TRUE(zt::test::WaitFor(
        [&] {
            Pull(buffer);
            return !mAudio->mTransport.isPlaying();
        },
        std::chrono::seconds(10)));
    Pull(buffer);
    EXPECT_EQ(buffer.getMagnitude(0, 512), 0.0f);
}

} // namespace
