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

// Reads in any order give the samples of one read from the start; the position bar seeks this way. MP3 and FLAC
// go through readers of our own.
TEST(AudioFilesTest, ReadsAfterSeeksMatchOneReadFromTheStart)
{
    for (const std::string extension : {"mp3", "flac"}) {
        SCOPED_TRACE(extension);
        const std::string dir = zt::test::MakeTempDir("audio-files-" + extension);
        const std::string path = dir + "/sweep." + extension;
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
}

// After its stream information, a FLAC file with a block that says it holds none, then a second stream information
// of no length: the library stops reading the metadata at the empty block and reads the rest once decoding has
// begun. JUCE's reader took that length of zero, and looping over it divided by zero on the buffering thread.
TEST(AudioFilesTest, FLACLengthHoldsWhenStreamInformationComesAgain)
{
    const std::string dir = zt::test::MakeTempDir("audio-files-flac");
    ASSERT_EQ(zt::test::RunProgram("sox", {"-n", "-r", "44100", "-c", "2", dir + "/tone.flac", "synth", "0.5", "sine",
                                           "440"},
                                   dir + "/sox.log"),
              0)
        << zt::test::ReadAll(dir + "/sox.log");
    const std::string flac = zt::test::ReadAll(dir + "/tone.flac");
    ASSERT_EQ(flac.substr(0, 8), std::string("fLaC\0\0\0\x22", 8)) << "the stream information is not the last block";
    std::string unknown = flac.substr(8, 34);
    // The 36-bit count of samples.
    unknown[13] = static_cast<char>(unknown[13] & 0xf0);
    unknown.replace(14, 4, 4, '\0');
    // The empty block's reader takes 34 bytes all the same: a block of 30 that the file's own walk steps over.
    const std::string empty("\0\0\0\0\0\0\0\x1e", 8);
    zt::test::WriteAll(dir + "/again.flac", flac.substr(0, 42) + empty + std::string(30, '\0') +
                                                std::string("\0\0\0\x22", 4) + unknown + flac.substr(42));

    juce::AudioFormatManager manager;
    v::RegisterAudioFileFormats(manager);
    v::AudioFileRefusal refusal = v::AudioFileRefusal::None;
    std::unique_ptr<juce::AudioFormatReader> reader = v::OpenAudioFile(manager, dir + "/again.flac", refusal);
    ASSERT_NE(reader, nullptr);
    ASSERT_EQ(reader->lengthInSamples, 22050);
    // The player's source, looping, read three times round the file.
    juce::AudioFormatReaderSource source(reader.release(), true);
    source.setLooping(true);
    juce::AudioBuffer<float> buffer(2, 512);
    for (int block = 0; block < 3 * 22050 / 512; ++block) {
        source.getNextAudioBlock(juce::AudioSourceChannelInfo(&buffer, 0, 512));
        ASSERT_EQ(source.getTotalLength(), 22050) << "block " << block;
    }
}

} // namespace
