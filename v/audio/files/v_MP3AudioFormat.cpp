/*
 * Reads MP3 through libmpg123 behind JUCE's format and reader interfaces. createReaderFor builds a
 * reader and calls Open, which limits the output to floats, walks the frames to check them, scans
 * for the exact length and rewinds; only then is the reader handed out. readSamples then pulls
 * interleaved floats and spreads them over the caller's channels. mPosition mirrors where the
 * decoder stands, so reads that follow one another need no seek, and calls on one reader must not
 * overlap.
 */
#include "v/audio/files/v_MP3AudioFormat.h"

#include <mpg123.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <memory>
#include <mutex>
#include <vector>

namespace v {

namespace {

const char* const kFormatName = "MP3 file";
// The rates of MPEG-1, MPEG-2 and MPEG-2.5.
constexpr long kRates[] = {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000};
// Samples per channel asked of the decoder at a time.
constexpr int kChunk = 4096;
// Fifteen hours of MPEG-1 at 44.1 kHz. Opening walks every frame twice: a file of a gigabyte of the smallest frames
// kept the caller for seconds.
constexpr int kMaxFrames = 1 << 21;

mpg123_ssize_t ReadStream(void* handle, void* buffer, size_t bytes)
{
    // The handle is the reader's input stream, as given to mpg123_open_handle.
    auto* stream = static_cast<juce::InputStream*>(handle);
    return stream->read(buffer, static_cast<int>(std::min<size_t>(bytes, INT_MAX)));
}

// Turns the three seek origins into an absolute position: -128 from the end of a 1000-byte stream
// gives 872. An unknown length, a negative target or a refused move returns -1, which libmpg123
// takes as failure.
off_t SeekStream(void* handle, off_t offset, int whence)
{
    auto* stream = static_cast<juce::InputStream*>(handle);
    juce::int64 target = offset;
    if (whence == SEEK_CUR) {
        target += stream->getPosition();
    } else if (whence == SEEK_END) {
        const juce::int64 total = stream->getTotalLength();
        if (total < 0)
            return -1;
        target += total;
    } else if (whence != SEEK_SET) {
        return -1;
    }
    if (target < 0 || !stream->setPosition(target))
        return -1;
    return static_cast<off_t>(stream->getPosition());
}

struct HandleDeleter {
    void operator()(mpg123_handle* handle) const { mpg123_delete(handle); }
};

class MP3Reader : public juce::AudioFormatReader {
public:
    explicit MP3Reader(juce::InputStream* stream) : juce::AudioFormatReader(stream, kFormatName) {}

    // Must succeed before readSamples is called. After a false the reader is only fit to be
    // destroyed.
    bool Open()
    {
        static std::once_flag initialised;
        // The library is initialised once per process, also when several threads open files at the
        // same time.
        std::call_once(initialised, [] { mpg123_init(); });
        int error = MPG123_OK;
        mHandle.reset(mpg123_new(nullptr, &error));
        mpg123_handle* handle = mHandle.get();
        // Tags are not read: ID3v2 is skipped unparsed.
        if (!handle || mpg123_param(handle, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_SKIP_ID3V2, 0.0) != MPG123_OK ||
            mpg123_format_none(handle) != MPG123_OK)
            return false;
        // All output formats were cleared above; only floats at these rates, mono or stereo, are
        // allowed back, so the decoder cannot settle on another encoding.
        for (long rate : kRates)
            if (mpg123_format(handle, rate, MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32) != MPG123_OK)
                return false;
        // The null cleanup callback leaves the stream to the reader. The layer check stands last
        // here so that it runs before anything below can decode.
        if (mpg123_replace_reader_handle(handle, ReadStream, SeekStream, nullptr) != MPG123_OK ||
            mpg123_open_handle(handle, input) != MPG123_OK || !OnlyLayerThree())
            return false;
        long rate = 0;
        int channels = 0;
        int encoding = 0;
        // The scan goes through all frames, so that mpg123_length gives a counted length and not
        // an estimate.
        if (mpg123_getformat(handle, &rate, &channels, &encoding) != MPG123_OK || encoding != MPG123_ENC_FLOAT_32 ||
            channels < 1 || channels > 2 || mpg123_scan(handle) != MPG123_OK)
            return false;
        const off_t length = mpg123_length(handle);
        if (length <= 0 || mpg123_seek(handle, 0, SEEK_SET) != 0)
            return false;
        sampleRate = static_cast<double>(rate);
        numChannels = static_cast<unsigned int>(channels);
        bitsPerSample = 32;
        // Tells JUCE that the int buffers passed to readSamples carry float bits, which is why
        // they are cast there.
        usesFloatingPointData = true;
        lengthInSamples = length;
        mInterleaved.resize(static_cast<size_t>(kChunk) * numChannels);
        return true;
    }

    bool readSamples(int* const* destSamples, int numDestChannels, int startOffsetInDestBuffer,
                     juce::int64 startSampleInFile, int numSamples) override
    {
        // Nothing past the length is decoded: the frames that hold it are the ones that were walked.
        clearSamplesBeyondAvailableLength(destSamples, numDestChannels, startOffsetInDestBuffer, startSampleInFile,
                                          numSamples, lengthInSamples);
        // The call above lowered the count to what the length still holds: with 10000 samples, 500
        // from 9900 becomes 100. It is zero or negative when the whole request lies past the end.
        if (numSamples <= 0)
            return true;
        // A seek that lands elsewhere counts as the end, giving silence instead of samples from
        // the wrong place. The next read that is not contiguous seeks again and can recover.
        if (startSampleInFile != mPosition) {
            mPosition = startSampleInFile;
            mEnded = mpg123_seek(mHandle.get(), static_cast<off_t>(startSampleInFile), SEEK_SET) != startSampleInFile;
        }
        const int channels = static_cast<int>(numChannels);
        bool readPastFormat = false;
        while (numSamples > 0) {
            int frames = 0;
            if (!mEnded) {
                size_t bytes = 0;
                // A request for 10000 samples is asked for as 4096, 4096 and 1808, as mInterleaved
                // holds one chunk.
                const int wanted = std::min(numSamples, kChunk);
                const int result = mpg123_read(mHandle.get(), mInterleaved.data(),
                                               static_cast<size_t>(wanted * channels) * sizeof(float), &bytes);
                // Counted from the bytes, not the result, since a read may deliver samples along
                // with a status other than OK. In stereo 32768 bytes are 4096 samples per channel.
                frames = static_cast<int>(bytes / (static_cast<size_t>(channels) * sizeof(float)));
                // The walk fixed the format; its announcement, should it come without samples, is read past once.
                if (frames == 0 && result == MPG123_NEW_FORMAT && !readPastFormat) {
                    readPastFormat = true;
                    continue;
                }
                mEnded = frames == 0;
            }
            for (int c = 0; c < numDestChannels; ++c) {
                if (!destSamples[c])
                    continue;
                float* out = reinterpret_cast<float*>(destSamples[c]) + startOffsetInDestBuffer;
                if (frames == 0) {
                    std::fill(out, out + numSamples, 0.0f);
                    continue;
                }
                // Sample i of channel c lies at i * channels + c: in stereo, sample 3 of the
                // second channel is at index 7.
                for (int i = 0; i < frames; ++i)
                    out[i] = mInterleaved[static_cast<size_t>(i * channels + c)];
            }
            // Without frames the rest was filled with silence, so the whole remainder is counted
            // off and the loop ends.
            const int advanced = frames == 0 ? numSamples : frames;
            startOffsetInDestBuffer += advanced;
            numSamples -= advanced;
            mPosition += advanced;
        }
        return true;
    }

private:
    // Walks every frame up to the end of the stream, parsing headers without decoding: each must be layer III
    // with the first frame's rate and channel count.
    bool OnlyLayerThree()
    {
        mpg123_handle* handle = mHandle.get();
        mpg123_frameinfo2 first{};
        bool any = false;
        for (int frames = 0;; ++frames) {
            if (frames == kMaxFrames)
                return false;
            const int result = mpg123_framebyframe_next(handle);
            // Both results bring a frame, the second one with a format announcement, as for the
            // first frame. Any other result ends the walk.
            if (result != MPG123_OK && result != MPG123_NEW_FORMAT)
                break;
            mpg123_frameinfo2 info{};
            if (mpg123_info2(handle, &info) != MPG123_OK || info.layer != 3)
                return false;
            // Only mono against not mono is compared: stereo, joint stereo and dual channel all
            // have two channels, so a file may switch between them.
            if (!any) {
                first = info;
                any = true;
            } else if (info.rate != first.rate || (info.mode == MPG123_M_MONO) != (first.mode == MPG123_M_MONO)) {
                return false;
            }
        }
        // A stream without a single frame is refused.
        return any;
    }

    // Reads the stream, which the base class deletes after the members are gone.
    std::unique_ptr<mpg123_handle, HandleDeleter> mHandle;
    std::vector<float> mInterleaved;
    // The sample the decoder delivers next; it also moves on through silence.
    juce::int64 mPosition = 0;
    bool mEnded = false;
};

} // namespace

MP3AudioFormat::MP3AudioFormat() : juce::AudioFormat(kFormatName, ".mp3") {}

juce::Array<int> MP3AudioFormat::getPossibleSampleRates()
{
    juce::Array<int> rates;
    for (long rate : kRates)
        rates.add(static_cast<int>(rate));
    return rates;
}

juce::Array<int> MP3AudioFormat::getPossibleBitDepths()
{
    return {32};
}

juce::AudioFormatReader* MP3AudioFormat::createReaderFor(juce::InputStream* stream, bool deleteStreamIfOpeningFails)
{
    auto reader = std::make_unique<MP3Reader>(stream);
    if (reader->Open())
        return reader.release();
    // The reader took the stream on construction and its base class would delete it; clearing
    // input leaves it with the caller.
    if (!deleteStreamIfOpeningFails)
        reader->input = nullptr;
    return nullptr;
}

} // namespace v
