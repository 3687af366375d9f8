#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

namespace v {

// MP3 ("MP3 file", ".mp3") read by libmpg123, the maintained decoder made for it, in place of JUCE's own.
// Only MPEG layer III is offered: a file is walked frame by frame before anything is decoded, and one with
// a frame of another layer, or whose rate or channel count changes, is refused, so that the library's
// layer I and II decoders cannot be reached by a file's content; so is one of more than 2^21 frames.
// Decoded as 32-bit floats.
class MP3AudioFormat : public juce::AudioFormat {
public:
    MP3AudioFormat();

    juce::Array<int> getPossibleSampleRates() override;
    juce::Array<int> getPossibleBitDepths() override;
    bool canDoStereo() override { return true; }
    bool canDoMono() override { return true; }
    bool isCompressed() override { return true; }

    juce::AudioFormatReader* createReaderFor(juce::InputStream* stream, bool deleteStreamIfOpeningFails) override;
    // Reading only.
    using juce::AudioFormat::createWriterFor;
    juce::AudioFormatWriter* createWriterFor(juce::OutputStream*, double, unsigned int, int,
                                             const juce::StringPairArray&, int) override
    {
        return nullptr;
    }
};

} // namespace v
