/*
 * Decodes FLAC through libFLAC behind JUCE's reader interface, holding one decoded block at a
 * time. Construction reads the stream information, counting the samples when their number is not
 * given, and CreateFLACReader hands the reader out only if that worked. From then on readSamples
 * copies out of the held block and calls Fill when it needs another; Fill runs the decoder, which
 * calls back into the static functions, and Write replaces the block. Decoder, stream position and
 * block are shared by these calls without a lock, so reads on one reader must not overlap.
 */
#include "v/audio/files/v_FLACReader.h"

#include <FLAC/stream_decoder.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace v {

namespace {

class FLACReader : public juce::AudioFormatReader {
public:
    // Each early return leaves mOk false, so a failed set-up shows through IsOk alone.
    explicit FLACReader(juce::InputStream* stream) : juce::AudioFormatReader(stream, "FLAC file")
    {
        // Metadata overwrites this; a zero that is still there afterwards means the length is
        // unknown and has to be counted.
        lengthInSamples = 0;
        mDecoder = FLAC__stream_decoder_new();
        if (!mDecoder)
            return;
        if (FLAC__stream_decoder_init_stream(mDecoder, &Read, &Seek, &Tell, &Length, &Eof, &Write, &Metadata, &Error,
                                             this) != FLAC__STREAM_DECODER_INIT_STATUS_OK)
            return;
        // A damaged block after the stream information ends the metadata early; the stream information counts.
        FLAC__stream_decoder_process_until_end_of_metadata(mDecoder);
        mOk = mHasInfo;
        if (mOk && lengthInSamples == 0) {
            // A stream that does not give its length is counted through once.
            mCounting = true;
            // With mCounting set, Write adds up block sizes and stores nothing: blocks of 4096,
            // 4096 and 1000 samples give 9192.
            FLAC__stream_decoder_process_until_end_of_stream(mDecoder);
            mCounting = false;
            // The reset rewinds the stream through Seek, so the metadata comes by again; mHasInfo
            // is already set, so Metadata ignores it and the counted length stays.
            mOk = !mFailed && FLAC__stream_decoder_reset(mDecoder);
            FLAC__stream_decoder_process_until_end_of_metadata(mDecoder);
            lengthInSamples = mCounted;
        }
    }

    ~FLACReader() override
    {
        // The base class deletes the stream after this body has run, so the decoder goes while its
        // stream still exists.
        if (mDecoder)
            FLAC__stream_decoder_delete(mDecoder);
    }

    FLACReader(const FLACReader&) = delete;
    FLACReader& operator=(const FLACReader&) = delete;

    bool IsOk() const { return mOk; }

    // Copies block by block. With samples 4096 to 8191 held, a request for 500 from 8000 copies
    // 192 from index 3904, then has Fill decode the block at 8192 for the other 308. What Fill
    // cannot supply is zeroed and the call still succeeds.
    bool readSamples(int* const* dest, int destChannels, int destOffset, juce::int64 start, int count) override
    {
        if (!mOk)
            return false;
        while (count > 0) {
            if (start < mBufferStart || start >= mBufferStart + mBuffered) {
                if (!Fill(start))
                    break;
                continue;
            }
            const int from = static_cast<int>(start - mBufferStart);
            const int n = std::min(count, mBuffered - from);
            for (int c = 0; c < destChannels; ++c) {
                // A null destination is a channel the caller does not want.
                if (!dest[c])
                    continue;
                if (c < static_cast<int>(numChannels))
                    std::memcpy(dest[c] + destOffset, mReservoir[size_t(c)].data() + from, size_t(n) * sizeof(int));
                else
                    std::memset(dest[c] + destOffset, 0, size_t(n) * sizeof(int));
            }
            start += n;
            destOffset += n;
            count -= n;
        }
        if (count > 0)
            for (int c = 0; c < destChannels; ++c)
                if (dest[c])
                    std::memset(dest[c] + destOffset, 0, size_t(count) * sizeof(int));
        return true;
    }

private:
    // Decodes the frame that holds the sample: the next one when it follows what is held, through a seek
    // otherwise. False past the end, after a frame that did not fit the stream, or when the decoder fails.
    bool Fill(juce::int64 start)
    {
        if (mFailed || start < 0 || start >= lengthInSamples)
            return false;
        // Worked out before mBuffered is cleared, as it depends on the old block. Nothing is held
        // at first, so the first read seeks even when it starts at sample 0.
        const bool next = mBuffered > 0 && start == mBufferStart + mBuffered;
        // Cleared first, so that a decode that delivers nothing cannot leave the old block passing
        // for the new one.
        mBuffered = 0;
        const bool decoded = next ? FLAC__stream_decoder_process_single(mDecoder)
                                  : FLAC__stream_decoder_seek_absolute(mDecoder, static_cast<FLAC__uint64>(start));
        if (!decoded) {
            // A failed seek leaves the decoder unusable until it is flushed.
            FLAC__stream_decoder_flush(mDecoder);
            return false;
        }
        // The decoder can succeed without delivering a frame, as at the end of the stream. True is
        // returned only when the sample is really held, or the loop in readSamples would never
        // end.
        return !mFailed && start >= mBufferStart && start < mBufferStart + mBuffered;
    }

    static FLACReader& Of(void* data) { return *static_cast<FLACReader*>(data); }

    static FLAC__StreamDecoderReadStatus Read(const FLAC__StreamDecoder*, FLAC__byte buffer[], size_t* bytes, void* data)
    {
        // JUCE reads take an int, so the request is capped; libFLAC asks again for the rest.
        const int wanted = static_cast<int>(std::min<size_t>(*bytes, 1 << 20));
        const int read = Of(data).input->read(buffer, wanted);
        *bytes = read > 0 ? size_t(read) : 0;
        return read > 0 ? FLAC__STREAM_DECODER_READ_STATUS_CONTINUE : FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
    }

    static FLAC__StreamDecoderSeekStatus Seek(const FLAC__StreamDecoder*, FLAC__uint64 offset, void* data)
    {
        return Of(data).input->setPosition(static_cast<juce::int64>(offset)) ? FLAC__STREAM_DECODER_SEEK_STATUS_OK
                                                                             : FLAC__STREAM_DECODER_SEEK_STATUS_ERROR;
    }

    static FLAC__StreamDecoderTellStatus Tell(const FLAC__StreamDecoder*, FLAC__uint64* offset, void* data)
    {
        *offset = static_cast<FLAC__uint64>(std::max<juce::int64>(Of(data).input->getPosition(), 0));
        return FLAC__STREAM_DECODER_TELL_STATUS_OK;
    }

    static FLAC__StreamDecoderLengthStatus Length(const FLAC__StreamDecoder*, FLAC__uint64* length, void* data)
    {
        const juce::int64 total = Of(data).input->getTotalLength();
        // A negative total means the stream does not know its length.
        if (total < 0)
            return FLAC__STREAM_DECODER_LENGTH_STATUS_UNSUPPORTED;
        *length = static_cast<FLAC__uint64>(total);
        return FLAC__STREAM_DECODER_LENGTH_STATUS_OK;
    }

    static FLAC__bool Eof(const FLAC__StreamDecoder*, void* data) { return Of(data).input->isExhausted(); }

    static FLAC__StreamDecoderWriteStatus Write(const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                                const FLAC__int32* const buffer[], void* data)
    {
        FLACReader& reader = Of(data);
        const unsigned blocksize = frame->header.blocksize;
        // Checked before any channel is touched: the loop below indexes both buffer and mReservoir
        // by the stream's channel count.
        if (frame->header.channels != reader.numChannels || frame->header.bits_per_sample != reader.bitsPerSample) {
            reader.mFailed = true;
            return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
        }
        if (reader.mCounting) {
            reader.mCounted += blocksize;
            return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
        }
        // Samples as the other readers give them: at the top of a 32-bit integer.
        const unsigned shift = 32 - reader.bitsPerSample;
        for (unsigned c = 0; c < reader.numChannels; ++c) {
            std::vector<int>& samples = reader.mReservoir[c];
            samples.resize(blocksize);
            // At 16 bits the shift is 16, so 1 becomes 65536. The shift is done unsigned because
            // samples can be negative.
            for (unsigned i = 0; i < blocksize; ++i)
                samples[i] = static_cast<int>(static_cast<uint32_t>(buffer[c][i]) << shift);
        }
        // libFLAC gives the frame's position as a sample number here, also for streams that number
        // their frames.
        reader.mBufferStart = static_cast<juce::int64>(frame->header.number.sample_number);
        reader.mBuffered = static_cast<int>(blocksize);
        return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
    }

    static void Metadata(const FLAC__StreamDecoder*, const FLAC__StreamMetadata* metadata, void* data)
    {
        FLACReader& reader = Of(data);
        // The first stream information holds: the length found at the start holds for as long as the file plays.
        if (metadata->type != FLAC__METADATA_TYPE_STREAMINFO || reader.mHasInfo)
            return;
        const FLAC__StreamMetadata_StreamInfo& info = metadata->data.stream_info;
        reader.sampleRate = info.sample_rate;
        reader.bitsPerSample = info.bits_per_sample;
        reader.numChannels = info.channels;
        reader.lengthInSamples = static_cast<juce::int64>(std::min<FLAC__uint64>(info.total_samples, INT64_MAX));
        reader.mReservoir.assign(info.channels, {});
        // A size of 1 to 32 bits keeps the shift in Write between 31 and 0.
        reader.mHasInfo = info.channels > 0 && info.bits_per_sample > 0 && info.bits_per_sample <= 32;
    }

    // A damaged frame is skipped by the decoder itself.
    static void Error(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void*) {}

    FLAC__StreamDecoder* mDecoder = nullptr;
    std::vector<std::vector<int>> mReservoir;
    // The block covers mBufferStart up to but not including mBufferStart + mBuffered; with
    // mBuffered at 0 nothing is held.
    juce::int64 mBufferStart = 0;
    int mBuffered = 0;
    juce::int64 mCounted = 0;
    bool mOk = false;
    bool mHasInfo = false;
    bool mCounting = false;
    // Set by Write on a mismatched frame and never cleared, so Fill refuses from then on.
    bool mFailed = false;
};

} // namespace

std::unique_ptr<juce::AudioFormatReader> CreateFLACReader(juce::InputStream* stream)
{
    // The reader owns the stream from here, so dropping a failed reader deletes the stream too.
    auto reader = std::make_unique<FLACReader>(stream);
    if (!reader->IsOk())
        return nullptr;
    return reader;
}

} // namespace v
