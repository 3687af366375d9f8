#include "tests/v/audio/AudioTestSupport.h"

#include "v/audio/files/v_AudioFiles.h"

#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

namespace {

// Reads as the player's reader source does: float channels, the rest of a short file as zeros.
juce::AudioBuffer<float> ReadWindow(juce::AudioFormatReader& reader, juce::int64 start, int count)
{
    juce::AudioBuffer<float> buffer(static_cast<int>(reader.numChannels), count);
    buffer.clear();
    EXPECT_TRUE(reader.read(&buffer, 0, count, start, true, true));
    return buffer;
}

// Reads in any order give the samples of one read from the start; the position bar seeks this way.
TEST(AudioFilesTest, MP3ReadsAfterSeeksMatchOneReadFromTheStart)
{
    const std::string dir = zt::test::MakeTempDir("audio-files-mp3");
    const std::string path = dir + "/sweep.mp3";
    ASSERT_EQ(zt::test::RunProgram("sox", {"-n", "-r", "44100", "-c", "2", path, "synth", "0.5", "sine", "200-3000",
                                           "sine", "3000-200"},
                                   dir + "/sox.log"),
              0)
        << zt::test::ReadAll(dir + "/sox.log");
    juce::AudioFormatManager manager;
    v::RegisterAudioFileFormats(manager);
    v::AudioFileRefusal refusal = v::AudioFileRefusal::None;
    const std::unique_ptr<juce::AudioFormatReader> reader = v::OpenAudioFile(manager, path, refusal);
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->sampleRate, 44100.0);
    ASSERT_EQ(reader->numChannels, 2u);
    const int length = static_cast<int>(reader->lengthInSamples);
    ASSERT_GE(length, 22050);
    const juce::AudioBuffer<float> whole = ReadWindow(*reader, 0, length);
    EXPECT_GT(whole.getMagnitude(0, length), 0.3f);

    struct Window {
        juce::int64 mStart;
        int mCount;
    };
    const Window windows[] = {
        {10000, 300},        // forwards, inside a frame
        {1151, 2},           // backwards, across a frame's edge
        {1153, 5000},        // on from where the last read ended
        {0, 4096},           // back to the start
        {length - 100, 400}, // over the end
        {length + 10, 50},   // past the end
        {17, 1},
    };
    for (const Window& w : windows) {
        SCOPED_TRACE(testing::Message() << w.mStart << " + " << w.mCount);
        const juce::AudioBuffer<float> part = ReadWindow(*reader, w.mStart, w.mCount);
        for (int c = 0; c < 2; ++c) {
            for (int i = 0; i < w.mCount; ++i) {
                const juce::int64 at = w.mStart + i;
                const float expected = at < length ? whole.getSample(c, static_cast<int>(at)) : 0.0f;
                ASSERT_EQ(part.getSample(c, i), expected) << "channel " << c << ", sample " << at;
            }
        }
    }
}

} // namespace
