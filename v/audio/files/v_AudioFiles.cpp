#include "v/audio/files/v_AudioFiles.h"

#include "v/audio/files/v_FLACReader.h"
#include "v/audio/files/v_MP3AudioFormat.h"
#include "v/core/files/v_Util.h"

#include <Poco/Exception.h>
#include <Poco/File.h>
#include <Poco/Path.h>

// Only the callback-taking open is used.
#define OV_EXCLUDE_STATIC_CALLBACKS
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace v {

namespace {

constexpr int kReadBufferBytes = 1 << 16;
// The highest rate recordings are made at, and more channels than recordings carry.
constexpr double kMaxSampleRate = 768000.0;
constexpr unsigned int kMaxChannels = 64;
// libFLAC takes long over each metadata block, and a file of them kept the caller for most of a minute;
// files carry a handful.
constexpr int kMaxFLACMetadataBlocks = 1024;

// A FLAC file starts with its marker, or with one ID3v2 tag and then the marker, and its metadata blocks
// end within the bound. Leaves the stream where it was.
bool FLACMetadataIsBounded(juce::InputStream& stream)
{
    const juce::int64 start = stream.getPosition();
    uint8_t header[10] = {};
    bool bounded = false;
    if (stream.read(header, 10) == 10 && std::memcmp(header, "ID3", 3) == 0) {
        // The tag's size is stored seven bits a byte; a footer of ten more bytes may follow.
        const juce::int64 size = (header[6] & 0x7f) << 21 | (header[7] & 0x7f) << 14 | (header[8] & 0x7f) << 7 |
                                 (header[9] & 0x7f);
        stream.setPosition(start + 10 + size + ((header[5] & 0x10) ? 10 : 0));
    } else {
        stream.setPosition(start);
    }
    if (stream.read(header, 4) == 4 && std::memcmp(header, "fLaC", 4) == 0) {
        for (int block = 0; block < kMaxFLACMetadataBlocks && !bounded; ++block) {
            if (stream.read(header, 4) != 4)
                break;
            bounded = (header[0] & 0x80) != 0;
            stream.setPosition(stream.getPosition() + (header[1] << 16 | header[2] << 8 | header[3]));
        }
    }
    stream.setPosition(start);
    return bounded;
}

// WAV and AIFF files are lists of chunks. JUCE's readers allocate what a chunk claims to hold before reading it
// (4 GB for a WAV file of 76 bytes), loop over the marker counts an AIFF chunk claims (15 s for a file of 1 KB),
// turn each label into entries many times its size and walk any number of chunks. So before a reader sees the
// file: every chunk but the samples fits the file, there are at most kMaxChunks, the chunks the reader parses
// hold at most kMaxParsedBytes together, and an AIFF file's marker and comment chunks can hold their counts.
constexpr int kMaxChunks = 1024;
constexpr juce::int64 kMaxParsedBytes = 1 << 20;

struct ChunkList {
    const char* mForms[2];
    const char* mTypes[2];
    bool mBigEndian;
    const char* mSamples;
    std::vector<std::string> mParsed;
    // The chunks that start with a 16-bit count of entries of at least 8 bytes.
    std::vector<std::string> mCounted;
};

const ChunkList kWavChunks{{"RIFF", "RF64"}, {"WAVE", "WAVE"}, false, "data",
                           {"bext", "smpl", "inst", "INST", "cue ", "axml", "iXML", "LIST", "acid", "Trkn"}, {}};
const ChunkList kAiffChunks{{"FORM", "FORM"}, {"AIFF", "AIFC"}, true, "SSND",
                            {"MARK", "COMT", "INST", "basc", "cate"}, {"MARK", "COMT"}};

uint32_t Number(const uint8_t* bytes, int count, bool bigEndian)
{
    uint32_t value = 0;
    for (int i = 0; i < count; ++i)
        value |= static_cast<uint32_t>(bytes[i]) << (8 * (bigEndian ? count - 1 - i : i));
    return value;
}

// Leaves the stream where it was. A file that is no such list is left to the reader to refuse.
bool ChunksAreBounded(juce::InputStream& stream, const ChunkList& list)
{
    const juce::int64 start = stream.getPosition();
    const juce::int64 size = stream.getTotalLength();
    uint8_t header[12] = {};
    const auto is = [&](const uint8_t* bytes, const char* name) { return std::memcmp(bytes, name, 4) == 0; };
    if (stream.read(header, 12) != 12 || !(is(header, list.mForms[0]) || is(header, list.mForms[1])) ||
        !(is(header + 8, list.mTypes[0]) || is(header + 8, list.mTypes[1]))) {
        stream.setPosition(start);
        return true;
    }
    bool bounded = true;
    juce::int64 parsed = 0;
    int chunks = 0;
    for (juce::int64 at = start + 12; bounded && at + 8 <= size;) {
        stream.setPosition(at);
        if (stream.read(header, 10) < 8)
            break;
        const std::string name(reinterpret_cast<const char*>(header), 4);
        const juce::int64 length = Number(header + 4, 4, list.mBigEndian);
        const juce::int64 end = at + 8 + length;
        bounded = ++chunks <= kMaxChunks;
        if (name != list.mSamples) {
            const bool isParsed = std::find(list.mParsed.begin(), list.mParsed.end(), name) != list.mParsed.end();
            const bool isCounted = std::find(list.mCounted.begin(), list.mCounted.end(), name) != list.mCounted.end();
            parsed += isParsed ? length : 0;
            bounded = bounded && end <= size && parsed <= kMaxParsedBytes &&
                      (!isCounted || (length >= 2 && Number(header + 8, 2, true) * 8 <= length - 2));
        }
        // The readers step over a pad byte after a chunk of odd length (WAV) or to an even offset (AIFF).
        at = list.mBigEndian ? end + (end & 1) : end + (length & 1);
    }
    stream.setPosition(start);
    return bounded;
}

// An Ogg file of several Vorbis streams one after another is read through all of them: JUCE's reader reads
// every link with the channel count of the first, past the end of a later link's channels, and opening one
// link after another took time and memory without end (757 MB and 40 s for a file of 64 MB).
constexpr int kMaxOggLinks = 64;
// A file of one stream needs some tens of kilobytes to be opened.
constexpr juce::int64 kMaxOggOpenBytes = 16ll << 20;

struct OggSource {
    juce::InputStream& mStream;
    juce::int64 mBudget;
    bool mExhausted;
};

size_t ReadOgg(void* out, size_t size, size_t count, void* source)
{
    auto& ogg = *static_cast<OggSource*>(source);
    if (size == 0)
        return 0;
    const juce::int64 wanted = static_cast<juce::int64>(std::min<size_t>(size * count, INT_MAX));
    // A spent budget is a read error: the library takes a plain end of data in the middle of a file it knows
    // the size of as a reason to try again.
    if (wanted > ogg.mBudget) {
        ogg.mExhausted = true;
        errno = EIO;
        return 0;
    }
    const int got = std::max(ogg.mStream.read(out, static_cast<int>(wanted)), 0);
    ogg.mBudget -= got;
    return static_cast<size_t>(got) / size;
}

int SeekOgg(void* source, ogg_int64_t offset, int whence)
{
    juce::InputStream& stream = static_cast<OggSource*>(source)->mStream;
    const juce::int64 base = whence == SEEK_CUR   ? stream.getPosition()
                             : whence == SEEK_END ? stream.getTotalLength()
                                                  : 0;
    return base + offset >= 0 && stream.setPosition(base + offset) ? 0 : -1;
}

long TellOgg(void* source)
{
    return static_cast<long>(static_cast<OggSource*>(source)->mStream.getPosition());
}

// The file's links as the Vorbis library sees them, opened within a budget of bytes: at most kMaxOggLinks,
// all with the first one's channel count and rate. Leaves the stream where it was.
bool OggLinksAreAlike(juce::InputStream& stream)
{
    const juce::int64 start = stream.getPosition();
    OggSource source{stream, kMaxOggOpenBytes, false};
    const ov_callbacks callbacks{ReadOgg, SeekOgg, nullptr, TellOgg};
    OggVorbis_File file;
    bool alike = false;
    if (ov_open_callbacks(&source, &file, nullptr, 0, callbacks) == 0) {
        const long links = ov_streams(&file);
        const vorbis_info* first = ov_info(&file, 0);
        alike = !source.mExhausted && first && links >= 1 && links <= kMaxOggLinks;
        for (long link = 1; alike && link < links; ++link) {
            const vorbis_info* info = ov_info(&file, static_cast<int>(link));
            alike = info && info->channels == first->channels && info->rate == first->rate;
        }
        ov_clear(&file);
    }
    stream.setPosition(start);
    return alike;
}

} // namespace

void RegisterAudioFileFormats(juce::AudioFormatManager& manager)
{
    manager.registerFormat(new juce::WavAudioFormat(), true);
    manager.registerFormat(new juce::AiffAudioFormat(), false);
    manager.registerFormat(new juce::FlacAudioFormat(), false);
    manager.registerFormat(new juce::OggVorbisAudioFormat(), false);
    manager.registerFormat(new MP3AudioFormat(), false);
}

std::unique_ptr<juce::AudioFormatReader> OpenAudioFile(juce::AudioFormatManager& manager, const std::string& path,
                                                       AudioFileRefusal& refusal)
{
    refusal = AudioFileRefusal::Unreadable;
    std::string absolute;
    try {
        if (!IsFileReadable(path))
            return nullptr;
        if (Poco::File(path).getSize() > static_cast<Poco::File::FileSize>(kMaxAudioFileBytes)) {
            refusal = AudioFileRefusal::TooLarge;
            return nullptr;
        }
        // JUCE takes absolute paths only.
        absolute = Poco::Path(path).absolute().toString();
    } catch (const Poco::Exception&) {
        return nullptr;
    }
    const juce::File file(juce::String::fromUTF8(absolute.c_str()));
    refusal = AudioFileRefusal::Unsupported;
    juce::AudioFormat* format = manager.findFormatForFileExtension(file.getFileExtension());
    if (!format)
        return nullptr;
    auto stream = std::make_unique<juce::FileInputStream>(file);
    if (!stream->openedOk()) {
        refusal = AudioFileRefusal::Unreadable;
        return nullptr;
    }
    // The readers read a few bytes at a time while they open a file; unbuffered, each is a system call, and a
    // file of many small chunks kept the caller for minutes.
    auto buffered = std::make_unique<juce::BufferedInputStream>(stream.release(), kReadBufferBytes, true);
    if ((dynamic_cast<juce::WavAudioFormat*>(format) && !ChunksAreBounded(*buffered, kWavChunks)) ||
        (dynamic_cast<juce::AiffAudioFormat*>(format) && !ChunksAreBounded(*buffered, kAiffChunks)) ||
        (dynamic_cast<juce::FlacAudioFormat*>(format) && !FLACMetadataIsBounded(*buffered)) ||
        (dynamic_cast<juce::OggVorbisAudioFormat*>(format) && !OggLinksAreAlike(*buffered)))
        return nullptr;
    // FLAC goes through a reader of our own that checks each frame against the stream information.
    std::unique_ptr<juce::AudioFormatReader> reader =
        dynamic_cast<juce::FlacAudioFormat*>(format)
            ? CreateFLACReader(buffered.release())
            : std::unique_ptr<juce::AudioFormatReader>(format->createReaderFor(buffered.release(), true));
    // A reader without a sensible rate or length cannot be played or resampled; looping over no samples
    // would divide by zero. Resampling a rate of gigahertz took hundreds of megabytes a block, and JUCE's WAV and
    // AIFF readers never finish a read of frames larger than their buffer (thousands of channels).
    if (!reader || !(reader->sampleRate > 0.0) || reader->sampleRate > kMaxSampleRate || reader->numChannels == 0 ||
        reader->numChannels > kMaxChannels || reader->bitsPerSample > 64 || reader->lengthInSamples <= 0)
        return nullptr;
    refusal = AudioFileRefusal::None;
    return reader;
}

} // namespace v
