#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace v {

// A reader of a FLAC stream through libFLAC, or null when the stream has no readable stream information. It
// takes the stream, also when it fails. Every frame must have the channels and sample size the stream
// information gives: a frame that does not ends the stream, and what follows reads as silence. JUCE's own
// reader took the missing channels of a frame with fewer from pointers libFLAC never set.
std::unique_ptr<juce::AudioFormatReader> CreateFLACReader(juce::InputStream* stream);

} // namespace v
