#pragma once

#include <Poco/Buffer.h>

#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <vector>

namespace v {

// Files. Writes go to a temporary file beside the target that is renamed over it once complete,
// so a failed write leaves the old file as it was; failures raise Poco's file exceptions.
bool IsFileReadable(const std::string& path);
bool IsFileWritable(const std::string& path);
// Reads only a regular file of at most maxSize bytes. A FIFO, device or folder is refused at once,
// without waiting for a writer (Poco::OpenFileException), and so is a larger file
// (Poco::ReadFileException); the reason is told in words.
constexpr uint64_t kDefaultReadLimit = 256ull * 1024 * 1024;
std::string ReadFile(const std::string& path, uint64_t maxSize = kDefaultReadLimit);
// Why a file operation failed, in the system's words where it gave an error number ("No space left on
// device", "Read-only file system"), else the error's own message.
std::string FailureReason(const std::exception& error);
// "900 bytes", "1 MiB", "1.5 GiB".
std::string DescribeSize(uint64_t bytes);
// Who may read a written file: the user alone for files that may hold keys or unsaved work; otherwise a file
// keeps the rights it had.
enum class FileReaders { kAsBefore, kUserOnly };
void WriteFile(const std::string& data, const std::string& path, FileReaders readers = FileReaders::kAsBefore);
void WriteFileData(const void* data, uint64_t size, const std::string& path,
                   FileReaders readers = FileReaders::kAsBefore);
// Removes the temporary files that writes left in the folder when the process died before renaming them;
// the paths removed. Only for a folder no other process writes into.
std::vector<std::string> RemoveStaleTemporaryFiles(const std::string& folder);

// zlib streams (default level). Inflation raises Poco::IOException for data that is not one complete
// zlib stream, and Poco::DataFormatException when the output would exceed maxSize bytes. A check, when
// given, sees the output so far after every piece; when it returns false, inflation ends there and that
// start is returned, so that a caller who refuses what the start already shows inflates no more.
constexpr uint64_t kDefaultInflateLimit = 256ull * 1024 * 1024;
using InflateCheck = std::function<bool(const std::string& output)>;
std::string Deflate(const std::string& data);
std::string Inflate(const std::string& data, uint64_t maxSize = kDefaultInflateLimit, const InflateCheck& check = {});
std::string InflateData(const void* data, uint64_t size, uint64_t maxSize = kDefaultInflateLimit,
                        const InflateCheck& check = {});

// Base64 with CR LF after every 72 characters of complete groups; Base32 padded, unbroken.
// Decoding raises Poco::DataFormatException for text that is not valid in the encoding.
std::string EncodeBase64(const std::string& data);
std::string EncodeBase64Data(const void* data, uint64_t size);
std::string DecodeBase64(const std::string& text);
std::string EncodeBase32(const std::string& data);
std::string DecodeBase32(const std::string& text);
std::string GetMD5Hex(const std::string& data);

// A PNG file in memory (8 bits per component, top row first); the caller owns the buffer.
// Empty when the arguments are refused.
Poco::Buffer<char>* EncodePNG(const void* pixels, int width, int height, int components);

// The first path always acts as a directory; only directories and file name of the second are taken.
std::string JoinPath(const std::string& first, const std::string& second);
std::string JoinPath(const std::string& base, const std::vector<std::string>& parts);

// The program's clock (see v_Clock.h for the seam behind it).
double GetElapsedMicroseconds();
double GetElapsedMilliseconds();

} // namespace v
