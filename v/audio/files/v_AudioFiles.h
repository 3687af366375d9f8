#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdint>
#include <memory>
#include <string>

namespace v {

// The audio file formats the player offers and the one way it opens a file: the player and the audio fuzz
// target both go through here, so that what the fuzz target reaches is what a file can reach.

// Opening walks the whole file on the calling thread (chunk lists, frame scans), so its size is bounded.
constexpr int64_t kMaxAudioFileBytes = 1ll << 30;

// WAV, AIFF, FLAC, Ogg Vorbis and MP3, in that order. A reader is picked by the file's extension only.
void RegisterAudioFileFormats(juce::AudioFormatManager& manager);

enum class AudioFileRefusal { None, Unreadable, TooLarge, Unsupported };

// A reader for a readable regular file within the size bound whose format, chosen by its extension,
// opens it with a rate, channel count and length that can be played; null with the reason otherwise.
std::unique_ptr<juce::AudioFormatReader> OpenAudioFile(juce::AudioFormatManager& manager, const std::string& path,
                                                       AudioFileRefusal& refusal);

} // namespace v
