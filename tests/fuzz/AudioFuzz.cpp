// libFuzzer entry points for the audio player's file reading: every input is written to a file under the
// extension of each format the player offers, opened the way the player opens a file and played the way the
// player plays it: a reader source in a transport that corrects for the file's rate, from the start, after
// a seek and looping over the end. Each input's peak heap and time are counted: an input that takes more
// than kMaxHeapPerInput of heap is a finding, and the largest and slowest inputs are told at the end.

#include "tests/fuzz/FuzzArguments.h"
#include "tests/fuzz/HeapPeak.h"
#include "v/audio/files/v_AudioFiles.h"
#include "v/core/files/v_Util.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int64_t kMaxHeapPerInput = 256ll << 20;
// The device the transport plays into; blocks of the size the player's device asks for.
constexpr double kDeviceRate = 44100.0;
constexpr int kBlock = 512;
// About 24 s of output from the start: all of any seed, and bounded for a file that claims hours.
constexpr int kMaxBlocks = 2048;

juce::AudioFormatManager* gManager = nullptr;
std::string gFolder;
std::vector<std::string> gInputPaths;

zt_fuzz::Costliest gCostliest;

void TellTotals()
{
    gCostliest.Tell("zt_audio_fuzz");
    std::error_code error;
    std::filesystem::remove_all(gFolder, error);
}

bool WriteBytes(const std::filesystem::path& path, const void* data, size_t size)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    const bool written = size == 0 || std::fwrite(data, 1, size, file) == size;
    return std::fclose(file) == 0 && written;
}

// Tiny files made with sox's MP3 writer (there is no MP3 writer here): mono at 8 kHz, joint stereo at
// 44.1 kHz and noise at 22.05 kHz.
const char* const kMP3Seeds[][2] = {
    {"mono8k.mp3",
     "/+MYxAANQJbMeUgAAA9tvwHd3d3v4RERP3d3f5SRcFYA4AMAOC8+oIHMTh/gg67l/Ocv5zp5cEHSgJh/Jghy7+7pJoiwyxM//+MY"
     "xAYOmPK8AZRQAOOaK1HKFbf4WeEcgd4wBjwknAO+SEaSHgdCKJ/CSAyBRFYRQiv/yEej04mIgV/wkDQlCQNK/////////+MYxAYO"
     "aKZkAd4AAP//////+NIhGAKAEkkFwCjArBeMH0GowhxSDELpYMb4TQw2QWjA9A+BQF4hADAwCqEltO3//+MBLnGB/+MYxAcMuKZM"
     "AAb+RAeYqLGXmRpCmcXTGCqBH5ly6HaYz4DgmCOgQRgNABKUAHRUABwCAEFkS/1IDwM1u34//+gm/XqTcwIA/+MYxA8QqQrduVEY"
     "AgcYYzJ830/00EP4AAE7n7gAgtYIco7hjiQ5wQ5Q5wxyjpQaCGGChyUcCGGChypwY2FHcMUkSTHASyVS/+MYxAcO2OrAAZRYAF49"
     "jMDwLGsySX4YoC3wDWuAGF5SMk0fGYaAjm5MJ6NTP//vNDd4JiRv8LgmJAuK/+LC4qLKTEFNRTMu/+MYxAYAAANIAcAAADEwMKqq"
     "qqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqq"},
    {"stereo44.mp3",
     "//sQRAAAAHYE14UwAAoLIAuooIABQlAXahmQAAA+g25DMAABAmO7QgACAAAEEQ8eHh48AAwAADw/AAAw8/a0jfHT9MEqTE7r+1pX"
     "8ILHq3V1lFuT+k70H7hGKgSuytHaUCd5kAAAAAD/+xJEBAcwlAbjdzAADBIg6sDtgAECLBlUjW0iYD+DamAB7ARo6xMGNRhY6ddx"
     "7VNnES8oKATnhEIHo7PQzAdWygHfZkb8GTlC8Q0NvIuGCAjUNIwBwCnYYfnBKgfuV1GGZkAtwABGX6f/+xBEA4cwmwZUo1tgiBFA"
     "6sQDbAUCCBVUhO0gaDqDa+AGaA4UzN8TxWLDFGOhwhtCEMcADCnqOGcY3t+TFlwrPLkB2kIWaSYTjgctcYDJMzQMaRgF1jYcHJqR"
     "SN0+D8W6QEvoAEMtyf/7EkQDg3CkBtSjmkiYEKDq5ANMBQJIF1iN4SIoOIOsEA0kFEVBsrOMHfZpMeLtjprBiIOABUldR4zidYuY"
     "LLi9R7Al2AAlL4NjFMMD/iADkBG2wsORRXmNwQZu1SCtHgQbynBFpmEIqf/7EGQDD/CPBtMA3IAoESDagBtvBQIcGV4VoAAgRwNr"
     "QrQABLDAamJkKkvupj4LbOCMjMGzQGRpoGY+jsP7xBQbl+bdDCCQzuXfBNBaDqRCck0/daMYwuEr5EFuaGbN4Di7350N4AHo//sS"
     "ZAIAAJgKWgZIQAAOwNsQzAgAAAABpBwAACAAADSDgAAEmk8ARRcpY5NGtWJHwg3vfIz81l/n0zjVcf+lfS6lTEFNRTMuMTAwVVVV"
     "VVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVV"},
    {"noise22.mp3",
     "//MwZAAEOCt4jKMEAQAAA0gBQAAA8ATl2Au7u7vfERERDkwAACAIcTnw/lAxlwf5R05wTflwQQJBByhc3iAwrvUGqQaxUQQ3SmCV"
     "0DfE//MyZBcHaGtiFMpQAAAAA0gBgAAAQtiIKg2bHEagKnx3MQ4gxFvyZIqRUy/y8XkUTH4iCoK/yx4FVf///+/jVxbsrqNCIEzC"
     "gIzCASzEBv/zMGQVBNg3QgDujACAAANIAcAAACD6+NjN0bjEUHFjqlXTUpqYFQ4wAHtv+Op142/8YjEs/Onht/x0kByivH8nM29/"
     "PFnbe4BwPk9Rp//zMmQnCQSHZywHTBmAAANIAAAAAGZmZmZr/uvXr1795y973X3mlF69+7wADD/AAAf8AA/8BCo8AA//gD/yaRIk"
     "cc0Ff12XFlJKIcuQs6v/8zBkGAdUYVjcGyw0gAADSAAAAADZTFdoHSae9ZatWu16h0SiSJJitrjS5ctW14FBQrwoKf8IbZOYc06M"
     "iaFTXVjImiEAocQqBtCGYIL/8zBkFgQoPO4ABZgSAAADSAAAAAAXbSsWuyRx3cjFfBVMQU1FMy4xMDBVVVVVVVVVVVVVVVVVVVVV"
     "VVVVVVVVVVVVVVVVVVVVVVVVVVU="},
};

// Files that found faults, kept as they were found.
const char* const kFoundSeeds[][2] = {
    // A joint-stereo frame whose intensity-stereo bands start at the end of the spectrum: JUCE's own MP3
    // decoder wrote past its array.
    {"intensity-stereo.mp3", "+//7pX0upUwDR8INVVVV"},
    // A WAV file without samples: looping over it divided by zero.
    {"empty.wav", "UklGRiQAAABXQVZFZm10IBAAAAABAAIARKwAABCxAgAEABAAZGF0YQAAAAA="},
    // A FLAC file whose stream information comes again, of no length, once decoding has begun: JUCE's reader took
    // that length, and looping over it divided by zero.
    {"again.flac",
     "ZkxhQwAAACIQABAAAAfrAAfrYWKH4mvJ5Ivy5r2t6P+W61BSSUZGAAIAAAAAAAAAAE4xdjE0TVAzQXVkaW9Gb3JtYXRFcwAAAAAB"
     "gD4AAAAAAACAuwAAAAAAAKkBT2dnUwAAAAAA/////////wNgAWItqdVaKCalJCKg5GY+9vWDYWNBdcYZcAEAAAAAz/190PB40gGR"
     "0zAX1HtIdWRpb0Zvcik50PB40gGR0zAX1HtI1eJiLanVWigmpQGR0zAX1HtI1eJiLanVWigmpSQioORm9vWD"},
    // A FLAC file whose frames have fewer channels than its stream information names: JUCE's reader took the
    // missing channels from pointers the library never set.
    {"fewer-channels.flac",
     "ZkxhQwAAACIQABAAAAfrAAfrCsQt0kwZF9HGHCDQESBHzycjjc4EJvPNoih5zf4qH80ULebM3y7NzF4w1syOMf/MbTJIzfkgbGli"
     "RkxBQyAxLjQuMiAyMDIyMTAyMgAAAAD/+HmoAAUqCRQAAANTAeHkZWhqa25vcXJ09Xb3+Xl6+3r7+/v7e3r5efh3dfVy8vBu7Ovp"
     "5+Zj4mBgo6SmKCoqrK2usLCyMjMzs7Q0NDO0MrIysLCvLi0rqykoJqUkIqCgIeLj5WbnaGlqaursbOxsbO1r7Otraupo6GdmZeNi"
     "4eBhIaQkpagnqisrLS2uL68wsLCxMTCwsK+vLq4sq6qpp6clI6IgoWLkZmfp6uzub/FydHR2dnh4ePl5efp4+fh39/b1dHNx8G5t"
     "a2lm5mNh4SIkpqiqrK4wsjK1trc5Ojq7vLw9PT09PDy7uro5N7a1MzKwLywrqKcloyEg4uRmaGlsbO5wcXJz8/V19nZ293b29nX1"
     "9HPzcfDvb2xr6mhn5WRiYWAiIySmJqipqissrC2tri6uri6tri0tLCsqqainJySkoqGgIGLi5WVm5+lp6uvr7O3tbm5t7e5t7Ozr"
     "62pp5+dmZGNiYOGiJCUnKSmrLa4vMTGzs7S1tjY3tre3Nre1tbUzs7Gwr64sKqknJaOhICJkZejp6+3v8PL09Xd4eXr6e/x8/H18"
     "fPv7+nn5d/b0dHJwbmzraObk42DhoySnqSqtLq+yMjU1Nzc4OTk5ujq5Ojm4OTa3NTUysjCvLawqKKcloyKgYOLk5edo6ersbW3u"
     "7+9wcPBxb/Dv7+7ubexsampn5+Zk42JhYCGjI6UmJ6gpqasrLCwtLK0trKwtK6sqqqinp6WlI6IgoCJi5GZnaGnrbO1ucG/x8fJz"
     "c/Nz8/PzcvJxce9vbW1q6efnZOLiYKIkJSgpKy2uMLGzNTY3OLk5uzs8O7w8O7u7Ojk5Nza1M7GwrqyrKSYloyCh4mZm6ertb3Dx"
     "dPT2d/h5+nr6/Ht8evt7efn493Z1QAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAABXAAAAAAAAAAAAAAAAAAAAAAAAAAAA"
     "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAGSAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"
     "ALy/t62tn5mVi4WEiJCanKKurLi2wMTEyMzOzNDSztDOzMrIxsK8urayqqainpSSioaAg4uNlZWfoaGrp6+tsbOxs7Ozr7GtraWp"
     "oZ2dk5WJiYOChoyQmJqgpqiusrS6uMC+wsTCxMLEwMK6vra0sKqqnp6WkoaGgYuPlZ+hrbG1v8HLy9PV293h4+Xl5enl5eXf4dnX"
     "1c3Hxbu3raufl5GJgIaQmJ6osLTAxsrS2Nzk5Ojw7vL09PL09PDw6urk4NzU0srCvLispp6YjoaAh4+ZnaWtsbm9xcfL0dPX2dfd"
     "29vb29nT1dHNx8e/u7WvraOhlZWLhYGEjJCUnpykqK6ssra0uLq6try4triwsrCoqKSenJSSjoiAgYeLj5mXn6Olq62vtbG3ube5"
     "ube1t7OxrampoZ+ZlY2Lg4KGjpSYoqSurrq6wsbK0M7W2Njc3Nzc3NzY2NTQzsbIvLq0qqiemJCIgoePlZ+lrbO/wcnP1dvf5efr"
     "7fHx8/Pz8+/v6+nl4dvX0cnDv7OvpaGTj4eEiJKaoKyuuL7Eys7W1t7g4uTm6Obo6OTm4Nze1tTOxsa+trSqpJ6YkIiEg4mRk52h"
     "pauvtbO9u7/BwcPBw8HBv725t7Oxramhn5uVj4uFg4iGkJCamqCipqysrrKysrK2tLKysKyqrKKinJqWjIyEgIONj5eZoaerr7W5"
     "vb/HxcvJz8/N0c3NzcnJw8G/t7OvqaOdk5OFgYSMlpqkqrK4vsTM0tTe3uLo6ury7PDw8Ozu6Oji4NrWzsrEvLaupJ6YjISAjZGb"
     "o6uxu7/HzdXV3ePj6ent7+/t7+3t5+nj3d3X08nHv7mzqaeZl4+FgIiMlpygqrCwurrEwsrKzM7Q0M7Q0EoAAH+eP56ft7/Qh+Lq"
     "0qe63a6BPE/digCtFESZCkixQkkiJQkVCI4J1SnKjyHJt9s+bTHpz1PlZLFJEIogiJBEhAiQREEFBEBQSBYkFEUiULWlV0ycfR3D"
     "W6zymyT1F8JrKKyEmRWLIqSqFNEXi8l5EZLImoLYSKgpIKIiJBILEgWJBZCFkKglkXIo6I/vfs9B+xkPeN0zYh1HEyi0JYRQiIkE"
     "KEIQiIREISQQoFkhRCtEVpYiPioyRomy5OKa1qyKZRStFSWS0ThGYSGoyvtlDMJ/wQ2hNpLLKJFCKIQkIkIJBIggoILEELCQkKEh"
     "cIpkLNdbo3xuZuNv3M5P+vheSoopCLEREoIWRKBRQqElCyJZUWiYpRMipRC2SJogvCKwioJSUEyUii8SddrbJvTfHOZzxkf7vL0m"
     "KRSEoQUgUQQoICkBCChBCQSEhCLEJiQpiEaWpyfb5mn5r3Ne0ycyTxJ6QmpEmImSLyCeLLJIyLonCQyWVYk0LkSkJFIRFCCkCRCL"
     "AkQhIkSCyRKUVpOiH0OcPczfjjzm2m02iGsmkVFEKQiERIIgiQiCJAkiAqESFFIiuCl6KcSa2S8n4vVojQswrSxS0qpLRGpZDLxb"
     "XRk+Ia6mvRDFUkIxJIKQhJCEhBQhEERCCKBCRBSIixCaKwo8nacbo25t45xujfcavTFrUkoUKEiIoRISJEJRElEliUS0SpJWVKE4"
     "pkLSUFSEYJKSBeQlkFxF0lNLcW7/PexSaw=="},
};

// A file written by a format's own writer: a few hundredths of a second of two tones and a click.
bool WriteWithFormat(const std::filesystem::path& path, juce::AudioFormat& format, double rate, int channels,
                     int bits, const juce::StringPairArray& metadata = {}, int quality = 0)
{
    std::filesystem::remove(path);
    auto stream = std::make_unique<juce::FileOutputStream>(juce::File(path.string()));
    if (!stream->openedOk())
        return false;
    std::unique_ptr<juce::AudioFormatWriter> writer(format.createWriterFor(
        stream.get(), rate, static_cast<unsigned>(channels), bits, metadata, quality));
    if (!writer)
        return false;
    stream.release();
    const int samples = static_cast<int>(rate * 0.03);
    juce::AudioBuffer<float> buffer(channels, samples);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < samples; ++i)
            buffer.setSample(c, i, 0.4f * std::sin(static_cast<float>(i) * (0.05f + 0.03f * static_cast<float>(c))) +
                                       (i == samples / 2 ? 0.5f : 0.0f));
    return writer->writeFromAudioSampleBuffer(buffer, 0, samples);
}

// Files kept in the source as Base64, by name.
template <size_t N>
bool WriteEmbedded(const std::filesystem::path& folder, const char* const (&files)[N][2])
{
    for (const auto& [name, text] : files) {
        const std::string bytes = v::DecodeBase64(text);
        if (!WriteBytes(folder / name, bytes.data(), bytes.size())) {
            std::fprintf(stderr, "zt_audio_fuzz: cannot write %s\n", name);
            return false;
        }
    }
    return true;
}

bool Append(const std::filesystem::path& path, const std::filesystem::path& tail)
{
    juce::MemoryBlock bytes;
    return juce::File(tail.string()).loadFileAsData(bytes) &&
           juce::File(path.string()).appendData(bytes.getData(), bytes.getSize());
}

bool WriteSeeds(const std::string& folder)
{
    const std::filesystem::path seeds = std::filesystem::path(folder) / "seeds";
    std::filesystem::create_directories(seeds);
    juce::WavAudioFormat wav;
    juce::AiffAudioFormat aiff;
    juce::FlacAudioFormat flac;
    juce::OggVorbisAudioFormat ogg;

    juce::StringPairArray wavMetadata = juce::WavAudioFormat::createBWAVMetadata(
        "seed", "zt", "ref", juce::Time(2020, 1, 2, 3, 4), 1234, "A=PCM,F=44100,W=16,M=stereo");
    wavMetadata.set("NumSampleLoops", "1");
    wavMetadata.set("Loop0Start", "10");
    wavMetadata.set("Loop0End", "200");
    wavMetadata.set("NumCuePoints", "1");
    wavMetadata.set("Cue0Identifier", "1");
    wavMetadata.set("Cue0Offset", "100");
    wavMetadata.set("NumCueLabels", "1");
    wavMetadata.set("CueLabel0Identifier", "1");
    wavMetadata.set("CueLabel0Text", "start");
    wavMetadata.set(juce::WavAudioFormat::acidTempo, "120");
    wavMetadata.set(juce::WavAudioFormat::riffInfoTitle, "seed");
    juce::StringPairArray aiffMetadata;
    aiffMetadata.set("NumCuePoints", "1");
    aiffMetadata.set("CueLabel0Identifier", "1");
    aiffMetadata.set("Cue0Identifier", "1");
    aiffMetadata.set("Cue0Offset", "50");
    aiffMetadata.set("CueLabel0Text", "mark");
    aiffMetadata.set("NumSampleLoops", "1");
    aiffMetadata.set("Loop0StartIdentifier", "1");
    aiffMetadata.set("Loop0EndIdentifier", "1");
    aiffMetadata.set(juce::AiffAudioFormat::appleTag, "seed");

    const std::vector<std::pair<std::string, std::function<bool(const std::filesystem::path&)>>> written = {
        {"pcm16.wav", [&](const auto& p) { return WriteWithFormat(p, wav, 44100, 2, 16); }},
        {"pcm24.wav", [&](const auto& p) { return WriteWithFormat(p, wav, 8000, 1, 24); }},
        {"float.wav", [&](const auto& p) { return WriteWithFormat(p, wav, 22050, 2, 32); }},
        {"pcm8.wav", [&](const auto& p) { return WriteWithFormat(p, wav, 11025, 1, 8); }},
        {"chunks.wav", [&](const auto& p) { return WriteWithFormat(p, wav, 44100, 1, 16, wavMetadata); }},
        {"pcm16.aiff", [&](const auto& p) { return WriteWithFormat(p, aiff, 44100, 2, 16); }},
        {"marks.aiff", [&](const auto& p) { return WriteWithFormat(p, aiff, 32000, 1, 24, aiffMetadata); }},
        {"pcm16.flac", [&](const auto& p) { return WriteWithFormat(p, flac, 44100, 2, 16); }},
        {"pcm24.flac", [&](const auto& p) { return WriteWithFormat(p, flac, 96000, 1, 24); }},
        {"stereo.ogg", [&](const auto& p) { return WriteWithFormat(p, ogg, 44100, 2, 16, {}, 0); }},
        {"mono.ogg", [&](const auto& p) { return WriteWithFormat(p, ogg, 16000, 1, 16, {}, 3); }},
        // Two streams one after the other, each with a serial number of its own.
        {"chained.ogg", [&](const auto& p) {
             return WriteWithFormat(p, ogg, 44100, 2, 16) && WriteWithFormat(seeds / "link", ogg, 44100, 2, 16) &&
                    Append(p, seeds / "link") && std::filesystem::remove(seeds / "link");
         }},
    };
    for (const auto& [name, write] : written) {
        if (!write(seeds / name)) {
            std::fprintf(stderr, "zt_audio_fuzz: cannot write %s\n", name.c_str());
            return false;
        }
    }
    if (!WriteEmbedded(seeds, kMP3Seeds))
        return false;
    // Every made seed plays, or it would start the fuzzer nowhere.
    juce::AudioFormatManager manager;
    v::RegisterAudioFileFormats(manager);
    for (const auto& entry : std::filesystem::directory_iterator(seeds)) {
        v::AudioFileRefusal refusal = v::AudioFileRefusal::None;
        if (!v::OpenAudioFile(manager, entry.path().string(), refusal)) {
            std::fprintf(stderr, "zt_audio_fuzz: the player does not open the seed %s\n", entry.path().c_str());
            return false;
        }
    }
    // A stereo stream and then a mono one: JUCE's reader read the second with two channels.
    if (!WriteWithFormat(seeds / "chained-channels.ogg", ogg, 44100, 2, 16) ||
        !Append(seeds / "chained-channels.ogg", seeds / "mono.ogg")) {
        std::fprintf(stderr, "zt_audio_fuzz: cannot write chained-channels.ogg\n");
        return false;
    }
    return WriteEmbedded(seeds, kFoundSeeds);
}

void Pull(juce::AudioTransportSource& transport, juce::AudioBuffer<float>& buffer, int blocks)
{
    const juce::AudioSourceChannelInfo info(&buffer, 0, kBlock);
    for (int i = 0; i < blocks && transport.isPlaying(); ++i)
        transport.getNextAudioBlock(info);
}

// The player's transport without its read-ahead thread, so that every read happens here.
void Play(std::unique_ptr<juce::AudioFormatReader> reader)
{
    const double rate = reader->sampleRate;
    const juce::int64 length = reader->lengthInSamples;
    juce::AudioFormatReaderSource source(reader.release(), true);
    juce::AudioTransportSource transport;
    transport.setSource(&source, 0, nullptr, rate, 2);
    transport.prepareToPlay(kBlock, kDeviceRate);
    juce::AudioBuffer<float> buffer(2, kBlock);
    transport.start();
    Pull(transport, buffer, kMaxBlocks);
    // The position slider's seek, then the loop button at the end of the file.
    transport.setPosition(transport.getLengthInSeconds() * 0.5);
    transport.start();
    Pull(transport, buffer, 4);
    source.setLooping(true);
    transport.setPosition(static_cast<double>(std::max<juce::int64>(0, length - kBlock)) / rate);
    transport.start();
    Pull(transport, buffer, 4);
    // Not stop(): it waits for an audio thread to see the stop, and there is none.
    transport.setSource(nullptr);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    WriteSeedsWhenAsked(*argc, *argv, WriteSeeds);
    gManager = new juce::AudioFormatManager;
    v::RegisterAudioFileFormats(*gManager);
    std::string pattern = (std::filesystem::temp_directory_path() / "zt-audio-fuzz-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        std::perror("zt_audio_fuzz: cannot make a scratch folder");
        std::exit(EXIT_FAILURE);
    }
    gFolder = pattern;
    for (int i = 0; i < gManager->getNumKnownFormats(); ++i) {
        const juce::String extension = gManager->getKnownFormat(i)->getFileExtensions()[0];
        gInputPaths.push_back(gFolder + "/input" + extension.toStdString());
    }
    std::atexit(TellTotals);
    zt_fuzz::HeapPeak::Install();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto start = std::chrono::steady_clock::now();
    zt_fuzz::HeapPeak::Start();
    for (const std::string& path : gInputPaths) {
        if (!WriteBytes(path, data, size)) {
            std::perror("zt_audio_fuzz: cannot write the input file");
            std::abort();
        }
        v::AudioFileRefusal refusal = v::AudioFileRefusal::None;
        if (auto reader = v::OpenAudioFile(*gManager, path, refusal))
            Play(std::move(reader));
    }
    const int64_t peak = zt_fuzz::HeapPeak::Bytes();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    gCostliest.Add(peak, seconds);
    if (peak > kMaxHeapPerInput) {
        std::fprintf(stderr, "zt_audio_fuzz: an input of %zu bytes took %.1f MiB of heap\n", size,
                     static_cast<double>(peak) / (1 << 20));
        std::abort();
    }
    return 0;
}
