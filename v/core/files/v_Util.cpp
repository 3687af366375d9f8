/*
 * Reads and replaces whole files, compresses and encodes bytes held in memory, joins paths and
 * tells elapsed time. A write fills a temporary file beside the target and renames it into place,
 * so readers meet the old content or the complete new one. File and decoding failures are thrown
 * as Poco exceptions, those from system calls with the error number as their code, and
 * FailureReason turns them into text for display. Elapsed time comes from a replaceable source
 * shared by the whole program, with the system clock as the fallback.
 */
#include "v/core/files/v_Util.h"

#include "v/core/time/v_Clock.h"

#include <Poco/Base32Encoder.h>
#include <Poco/Base64Encoder.h>
#include <Poco/DigestEngine.h>
#include <Poco/Exception.h>
#include <Poco/File.h>
#include <Poco/MD5Engine.h>
#include <Poco/Path.h>
#include <Poco/Timestamp.h>

#include <stb/stb_image_write.h>
#include <zlib.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <random>
#include <sstream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace v {

// ---- Files ----

bool IsFileReadable(const std::string& path)
{
    // Poco::File refuses an empty path with an assertion; an empty path names no readable file.
    if (path.empty())
        return false;
    Poco::File file(path);
    // Poco's isFile() throws for a path that names nothing, so exists() is asked first.
    return file.exists() && file.isFile() && file.canRead();
}

bool IsFileWritable(const std::string& path)
{
    if (path.empty())
        return false;
    Poco::File file(path);
    return file.exists() && file.isFile() && file.canWrite();
}

namespace {

enum class FileAccess { Read, Write };

// The error number is the exception's code, as in Poco's own file errors: FailureReason reads it.
[[noreturn]] void ThrowFileError(int error, const std::string& path, FileAccess access = FileAccess::Write)
{
    const std::string reason = std::strerror(error);
    // The number picks the exception's class, so that a caller can catch a missing file or a
    // refused access by type. The access kind decides just the remaining errors: a full disk
    // during a write becomes a WriteFileException.
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        throw Poco::FileNotFoundException(path, reason, error);
    case EACCES:
    case EPERM:
        throw Poco::FileAccessDeniedException(path, reason, error);
    case EROFS:
        throw Poco::FileReadOnlyException(path, reason, error);
    default:
        if (access == FileAccess::Read)
            throw Poco::ReadFileException(path, reason, error);
        throw Poco::WriteFileException(path, reason, error);
    }
}

std::string FileKind(mode_t mode)
{
    if (S_ISFIFO(mode))
        return "a named pipe";
    if (S_ISDIR(mode))
        return "a folder";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "a device";
    if (S_ISSOCK(mode))
        return "a socket";
    return "a special file";
}

// ".<target name>.tmp-<hex>-<decimal>", as MakeTempName makes them.
bool IsTempName(const std::string& name)
{
    // Searched from the end, because the target's own name may contain the tag too. In
    // ".a.txt.tmp-3f-7" the tag is at 6, the hex digits start at 11 and the dash is at 13. A tag
    // below 2 would leave no target name between the leading dot and itself.
    const size_t tag = name.rfind(".tmp-");
    if (name.size() < 2 || name[0] != '.' || tag == std::string::npos || tag < 2)
        return false;
    const size_t dash = name.find('-', tag + 5);
    if (dash == std::string::npos || dash == tag + 5 || dash + 1 == name.size())
        return false;
    const auto all = [&](size_t from, size_t to, const char* digits) {
        // With nothing but digits up to the end of the name the search gives npos, which is larger
        // than any end. For the first number it stops at the dash, which is exactly its end.
        return name.find_first_not_of(digits, from) >= to;
    };
    return all(tag + 5, dash, "0123456789abcdef") && all(dash + 1, name.size(), "0123456789");
}

std::string MakeTempName(const std::filesystem::path& target)
{
    static std::atomic<unsigned> sCounter{0};
    std::random_device device;
    std::ostringstream name;
    name << '.' << target.filename().string() << ".tmp-" << std::hex << device() << '-' << ++sCounter;
    // Placed in the target's own folder, since rename() can't move a file to another file system.
    return (target.parent_path() / name.str()).string();
}

} // namespace

std::string ReadFile(const std::string& path, uint64_t maxSize)
{
    // Opened without blocking, so that a FIFO never waits for a writer; the checks below hold for what was
    // opened, not for whatever the path named a moment before.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        ThrowFileError(errno, path, FileAccess::Read);
    // Closes the descriptor on each way out below, the throwing ones included.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat status {};
    if (::fstat(fd, &status) != 0)
        ThrowFileError(errno, path, FileAccess::Read);
    if (!S_ISREG(status.st_mode))
        throw Poco::OpenFileException(path, FileKind(status.st_mode) + ", not a regular file");
    const uint64_t size = static_cast<uint64_t>(status.st_size);
    if (size > maxSize) {
        std::string told = DescribeSize(size), limit = DescribeSize(maxSize);
        // A size just past the limit reads the same when rounded.
        if (told == limit) {
            told = std::to_string(size) + " bytes";
            limit = std::to_string(maxSize) + " bytes";
        }
        throw Poco::ReadFileException(path, told + ", over the limit of " + limit);
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);

    // Read to the end rather than to the size seen: a file may grow meanwhile, and some report none.
    std::string data;
    // Reserved after the limit check, so the size the file reports can't ask for more than
    // maxSize.
    data.reserve(size);
    std::array<char, 65536> chunk;
    for (;;) {
        const ssize_t n = ::read(fd, chunk.data(), chunk.size());
        // A signal interrupted the read before any byte came; it is simply repeated.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            ThrowFileError(errno, path, FileAccess::Read);
        if (n == 0)
            return data;
        // Tested before the append, so the data never passes maxSize. This catches a file that
        // grew after fstat() or that reported a size of 0.
        if (data.size() + static_cast<uint64_t>(n) > maxSize)
            throw Poco::ReadFileException(path, "larger than the limit of " + DescribeSize(maxSize));
        data.append(chunk.data(), static_cast<size_t>(n));
    }
}

std::string FailureReason(const std::exception& error)
{
    // Poco's what() gives just the exception's class description, the same as name(), so the more
    // telling message is fetched through the Poco type.
    const auto* poco = dynamic_cast<const Poco::Exception*>(&error);
    if (!poco)
        return error.what();
    // Poco's file errors and ours carry the system's error number.
    if (dynamic_cast<const Poco::IOException*>(poco) && poco->code() > 0)
        return std::strerror(poco->code());
    return poco->message().empty() ? poco->name() : poco->message();
}

std::string DescribeSize(uint64_t bytes)
{
    static const char* const kUnits[] = {"KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
    if (bytes < 1024)
        return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
    double value = static_cast<double>(bytes) / 1024;
    size_t unit = 0;
    // The last unit ends the loop whatever the value. For 1536 bytes the value is 1.5 at once and
    // gives "1.5 KiB"; for 2048 the text is "2.0", which is cut below to "2 KiB".
    for (; value >= 1024 && unit + 1 < std::size(kUnits); ++unit)
        value /= 1024;
    char number[32];
    std::snprintf(number, sizeof number, "%.1f", value);
    std::string text = number;
    if (text.size() > 2 && text.compare(text.size() - 2, 2, ".0") == 0)
        text.resize(text.size() - 2);
    return text + " " + kUnits[unit];
}

void WriteFile(const std::string& data, const std::string& path, FileReaders readers)
{
    WriteFileData(data.data(), data.size(), path, readers);
}

void WriteFileData(const void* data, uint64_t size, const std::string& path, FileReaders readers)
{
    if (path.empty())
        throw Poco::FileNotFoundException("empty path");
    // realpath() fails for a file that does not exist yet, and the path is then used as given.
    std::string target = path;
    // A symbolic link keeps pointing at the file it names: write that file, not the link.
    if (char* resolved = ::realpath(path.c_str(), nullptr)) {
        target = resolved;
        std::free(resolved);
    }

    std::string temp;
    int fd = -1;
    // O_EXCL refuses a name that is already taken, and that is the one error that leads to another
    // attempt with a fresh name. After sixteen taken names the write fails with EEXIST.
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        temp = MakeTempName(target);
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                    readers == FileReaders::kUserOnly ? 0600 : 0666);
        if (fd < 0 && errno != EEXIST)
            ThrowFileError(errno, path);
    }
    if (fd < 0)
        ThrowFileError(EEXIST, path);

    int error = 0;
    const char* bytes = static_cast<const char*>(data);
    uint64_t written = 0;
    while (written < size && error == 0) {
        // write() may take fewer bytes than offered, so the position moves by what it returned.
        // Each call offers at most 1 MiB: 2.5 MiB need at least three calls. An interrupted call
        // changes neither the position nor the error and is repeated.
        ssize_t n = ::write(fd, bytes + written, static_cast<size_t>(std::min<uint64_t>(size - written, 1 << 20)));
        if (n < 0 && errno != EINTR)
            error = errno;
        else if (n > 0)
            written += static_cast<uint64_t>(n);
    }
    // The mode is set before the rename, so the target never shows up with the wrong one. fchmod()
    // is needed because the process's umask narrows the mode given to open(). A replaced file
    // passes on its permission bits; a new one keeps what open() gave it.
    struct stat old {};
    if (readers == FileReaders::kUserOnly)
        ::fchmod(fd, 0600);
    else if (error == 0 && ::stat(target.c_str(), &old) == 0)
        ::fchmod(fd, old.st_mode & 07777);
    // The data must reach the disk before the rename does, or a crash could leave the target's
    // name on an incomplete file.
    if (error == 0 && ::fsync(fd) != 0)
        error = errno;
    // Closed after a failure too, but the first error is the one that gets reported. close() can
    // itself bring a late write error, which must stop the rename.
    if (::close(fd) != 0 && error == 0)
        error = errno;
    if (error == 0 && ::rename(temp.c_str(), target.c_str()) != 0)
        error = errno;
    // The target has not been touched at this point, so dropping the temporary file leaves the old
    // content in place.
    if (error != 0) {
        ::unlink(temp.c_str());
        ThrowFileError(error, path);
    }
}

std::vector<std::string> RemoveStaleTemporaryFiles(const std::string& folder)
{
    // Files are judged by name alone, not by age, so this must not run while a write into the
    // folder is under way.
    std::vector<std::string> removed;
    std::error_code error;
    // A folder that can't be opened yields no entries, and the result is then empty rather than an
    // exception.
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        std::error_code entryError;
        if (!entry.is_regular_file(entryError) || !IsTempName(entry.path().filename().string()))
            continue;
        // A file that can't be removed is passed over and left out of the result.
        if (std::filesystem::remove(entry.path(), entryError))
            removed.push_back(entry.path().string());
    }
    return removed;
}

// ---- Compression ----

std::string Deflate(const std::string& data)
{
    // No byte in, no stream out: an empty input gives an empty result, not an empty zlib stream.
    if (data.empty())
        return {};
    z_stream stream{};
    if (deflateInit(&stream, Z_DEFAULT_COMPRESSION) != Z_OK)
        throw Poco::IOException("deflateInit failed");
    // Through a small buffer: a result sized to the bound would be written over whole (each fresh page a fault)
    // before deflate fills a fraction of it.
    std::string out;
    std::array<char, 65536> chunk;
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    int result = Z_OK;
    while (result == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef*>(chunk.data());
        stream.avail_out = static_cast<uInt>(chunk.size());
        // With Z_FINISH, deflate returns Z_OK while it has more output than the chunk can hold and
        // Z_STREAM_END once it is done. Each pass therefore empties the chunk and offers it again.
        result = deflate(&stream, Z_FINISH);
        out.append(chunk.data(), chunk.size() - stream.avail_out);
    }
    deflateEnd(&stream);
    if (result != Z_STREAM_END)
        throw Poco::IOException("deflate failed");
    return out;
}

std::string InflateData(const void* data, uint64_t size, uint64_t maxSize, const InflateCheck& check)
{
    // The counterpart of Deflate, which turns empty data into an empty result.
    if (size == 0)
        return {};
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK)
        throw Poco::IOException("inflateInit failed");
    // Frees zlib's state on each way out: the throws, the early return after the check and the
    // normal end.
    struct Ender {
        z_stream& mStream;
        ~Ender() { inflateEnd(&mStream); }
    } ender{stream};

    std::string out;
    std::array<char, 65536> chunk;
    const Bytef* in = static_cast<const Bytef*>(data);
    uint64_t remaining = size;
    int result = Z_OK;
    while (result != Z_STREAM_END) {
        if (stream.avail_in == 0 && remaining > 0) {
            // zlib counts its input in a 32-bit field, while size has 64 bits, so the input is
            // handed over in steps of at most 1 GiB: 2.5 GiB take three.
            const uInt step = static_cast<uInt>(std::min<uint64_t>(remaining, 1u << 30));
            stream.next_in = const_cast<Bytef*>(in);
            stream.avail_in = step;
            in += step;
            remaining -= step;
        }
        stream.next_out = reinterpret_cast<Bytef*>(chunk.data());
        stream.avail_out = static_cast<uInt>(chunk.size());
        result = inflate(&stream, Z_NO_FLUSH);
        if (result == Z_NEED_DICT || result == Z_DATA_ERROR || result == Z_MEM_ERROR || result == Z_STREAM_ERROR)
            throw Poco::IOException(stream.msg ? stream.msg : "invalid zlib stream");
        const size_t produced = chunk.size() - stream.avail_out;
        // Tested before the append, so the output never passes maxSize, however far a small input
        // expands.
        if (out.size() + produced > maxSize)
            throw Poco::DataFormatException("inflated data exceeds the size limit");
        out.append(chunk.data(), produced);
        // zlib reports this when it can make no progress. The chunk was empty and the input is
        // refilled above whenever it runs out, so the stream must have ended early.
        if (result == Z_BUF_ERROR)
            throw Poco::IOException("truncated zlib stream");
        // The check sees all the output so far after each pass. When it returns false, the partial
        // output is returned as a normal result and the rest of the input is not examined. It is
        // not asked after the pass that ends the stream, so it can't serve as a final test of the
        // whole.
        if (check && result != Z_STREAM_END && !check(out))
            return out;
    }
    // The input must be exactly one stream; bytes after its end are an error, not ignored.
    if (stream.avail_in > 0 || remaining > 0)
        throw Poco::IOException("data after the end of the zlib stream");
    return out;
}

std::string Inflate(const std::string& data, uint64_t maxSize, const InflateCheck& check)
{
    return InflateData(data.data(), data.size(), maxSize, check);
}

// ---- Encodings and digest ----

std::string EncodeBase64Data(const void* data, uint64_t size)
{
    std::ostringstream out;
    Poco::Base64Encoder encoder(out, 0);
    encoder.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    // close() writes out the last incomplete group with its padding, so it must come before the
    // text is taken.
    encoder.close();
    return out.str();
}

std::string EncodeBase64(const std::string& data)
{
    return EncodeBase64Data(data.data(), data.size());
}

std::string DecodeBase64(const std::string& text)
{
    static const std::string kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string symbols;
    symbols.reserve(text.size());
    for (char c : text) {
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n')
            symbols.push_back(c);
    }
    // Counted without the white space, so text broken into lines is accepted.
    if (symbols.size() % 4 != 0)
        throw Poco::DataFormatException("Base64: incomplete group");

    std::string out;
    out.reserve(symbols.size() / 4 * 3);
    for (size_t i = 0; i < symbols.size(); i += 4) {
        const bool last = i + 4 == symbols.size();
        uint32_t bits = 0;
        int padding = 0;
        for (size_t j = 0; j < 4; ++j) {
            const char c = symbols[i + j];
            if (c == '=') {
                // Padding only at the end of the last group, at most two characters.
                if (!last || j < 2)
                    throw Poco::DataFormatException("Base64: misplaced padding");
                ++padding;
                bits <<= 6;
                continue;
            }
            const size_t value = kAlphabet.find(c);
            // A symbol after padding is refused as well: "QQ=A" fails at its last character.
            if (value == std::string::npos || padding > 0)
                throw Poco::DataFormatException("Base64: invalid character");
            bits = (bits << 6) | static_cast<uint32_t>(value);
        }
        // Four symbols of 6 bits make 24 bits, or three bytes, less one for each padding
        // character. "TWE=" has the values 19, 22 and 4, which give 0x4D6100; with one padding
        // character the bytes 0x4D and 0x61 come out, "Ma".
        out.push_back(static_cast<char>(bits >> 16));
        if (padding < 2)
            out.push_back(static_cast<char>(bits >> 8));
        if (padding < 1)
            out.push_back(static_cast<char>(bits));
    }
    return out;
}

std::string EncodeBase32(const std::string& data)
{
    std::ostringstream out;
    // Padding is switched on because DecodeBase32 accepts only text whose length is a multiple of
    // eight.
    Poco::Base32Encoder encoder(out, true);
    encoder.write(data.data(), static_cast<std::streamsize>(data.size()));
    encoder.close();
    return out.str();
}

std::string DecodeBase32(const std::string& text)
{
    static const std::string kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
    if (text.size() % 8 != 0)
        throw Poco::DataFormatException("Base32: incomplete group");
    std::string out;
    out.reserve(text.size() / 8 * 5);
    for (size_t i = 0; i < text.size(); i += 8) {
        const bool last = i + 8 == text.size();
        size_t padding = 0;
        while (padding < 8 && text[i + 7 - padding] == '=')
            ++padding;
        // Padding lengths that a whole number of bytes can leave.
        static const int kBytesForPadding[8] = {5, 4, -1, 3, 2, -1, 1, -1};
        const int bytes = kBytesForPadding[padding];
        if (bytes < 0 || (padding > 0 && !last))
            throw Poco::DataFormatException("Base32: invalid padding");
        uint64_t bits = 0;
        for (size_t j = 0; j < 8; ++j) {
            uint64_t value = 0;
            if (j < 8 - padding) {
                const size_t found = kAlphabet.find(text[i + j]);
                if (found == std::string::npos)
                    throw Poco::DataFormatException("Base32: invalid character");
                value = found;
            }
            bits = (bits << 5) | value;
        }
        // Eight symbols of 5 bits fill 40 bits, so the first byte is at bit 32. "ME======" has the
        // values 12 and 4, and its six padding characters leave one byte, 97, which is "a".
        for (int b = 0; b < bytes; ++b)
            out.push_back(static_cast<char>(bits >> (32 - 8 * b)));
    }
    return out;
}

std::string GetMD5Hex(const std::string& data)
{
    Poco::MD5Engine engine;
    engine.update(data);
    // The 16 bytes of the digest become 32 lower-case hex digits, for empty data too.
    return Poco::DigestEngine::digestToHex(engine.digest());
}

// ---- PNG ----

Poco::Buffer<char>* EncodePNG(const void* pixels, int width, int height, int components)
{
    // This is a global variable of the stb library, so the level also holds for later PNG encoding
    // elsewhere in the program.
    stbi_write_png_compression_level = 9;
    auto* buffer = new Poco::Buffer<char>(0);
    const int64_t stride = int64_t(width) * components;
    // Unusable arguments give an empty buffer, not null. The caller owns the buffer in both cases
    // and has to delete it.
    if (!pixels || width <= 0 || height <= 0 || components < 1 || components > 4 || stride * height > INT_MAX)
        return buffer;
    stbi_write_png_to_func(
        [](void* context, void* data, int size) {
            // stb delivers the finished PNG in a single call, so assign() is enough and nothing
            // needs to be appended.
            static_cast<Poco::Buffer<char>*>(context)->assign(static_cast<const char*>(data), static_cast<size_t>(size));
        },
        buffer, width, height, components, pixels, static_cast<int>(stride));
    return buffer;
}

// ---- Paths ----

std::string JoinPath(const std::string& first, const std::string& second)
{
    Poco::Path path(first);
    // append() first makes the path a folder, so the first part needs no separator at its end:
    // "/a" and "b/c" give "/a/b/c".
    path.append(Poco::Path(second));
    return path.toString();
}

std::string JoinPath(const std::string& base, const std::vector<std::string>& parts)
{
    Poco::Path path(base);
    for (const std::string& part : parts)
        path.append(Poco::Path(part));
    return path.toString();
}

// ---- Clock ----

namespace {
// Null stands for the system clock. The pointer is not owned, so a source must outlive its use
// here.
std::atomic<ClockSource*> sClockSource{nullptr};
}

double SystemClock::GetElapsedMicroseconds()
{
    // Set on the first call, so time counts from then and not from the start of the program.
    static const Poco::Timestamp sStart;
    return static_cast<double>(Poco::Timestamp() - sStart);
}

void SetClockSource(ClockSource* source)
{
    sClockSource.store(source);
}

double GetElapsedMicroseconds()
{
    static SystemClock sSystemClock;
    // Loaded once, so that a change of source on another thread can't fall between the test for
    // null and the call.
    ClockSource* source = sClockSource.load();
    return (source ? source : &sSystemClock)->GetElapsedMicroseconds();
}

double GetElapsedMilliseconds()
{
    return GetElapsedMicroseconds() / 1000.0;
}

} // namespace v
