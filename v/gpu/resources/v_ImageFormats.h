#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace v {

// The picture formats the program reads. Each is recognised by its content, never by the file's name.
enum class ImageFormat { UNKNOWN, JPEG, PNG, TGA, BMP, PSD, GIF, HDR, PIC };

const char* GetImageFormatName(ImageFormat format);

// Pictures are decoded whole into memory: larger ones are refused on their header's word.
constexpr int32_t kMaxImageSide = 16384;
constexpr uint64_t kMaxImagePixels = 8192ull * 8192ull;

// False with the reason when a picture (or a video frame) of that size is past the limits above.
bool CheckImageSize(int64_t width, int64_t height, std::string& reason);

// What a file's header says, checked against the limits and the file's size.
struct ImageHeader {
    ImageFormat mFormat = ImageFormat::UNKNOWN;
    int32_t mWidth = 0;
    int32_t mHeight = 0;
    // As the decoded pixels have them when no other count is asked for.
    int32_t mComponents = 0;
    // The fewest bytes of a file of this format that hold the pixels the header claims.
    uint64_t mLeastFileBytes = 0;
    uint64_t mFileBytes = 0;
    // The most the decoder takes at once, its output at mComponents and the file's bytes included.
    uint64_t mDecodeBytes = 0;
};

// Reads up to count bytes at offset into to; fewer only at the end of the data.
using ImageByteReader = std::function<size_t(uint64_t offset, uint8_t* to, size_t count)>;

// Finds the format by content among the ones offered and reads its header without decoding: false with the
// reason when the format is another, the header is broken, the picture is past the limits, or fileSize
// bytes cannot hold the pixels it claims. Reads only the header's bytes.
bool ReadImageHeader(const ImageByteReader& read, uint64_t fileSize, ImageHeader& header, std::string& reason);
bool ReadImageHeader(std::string_view bytes, ImageHeader& header, std::string& reason);

// The same for a file, opened only when it is a regular file and without waiting on a pipe or device.
// unreadable: the file cannot be opened at all, rather than holding something wrong.
bool ReadImageFileHeader(const std::string& path, ImageHeader& header, std::string& reason, bool& unreadable);

// The reason given for content in none of the formats offered, naming the file.
std::string DescribeUnknownFormat(const std::string& path);

// The most memory a decode of the header's picture to wanted components (0: the file's own) takes at once.
uint64_t EstimateDecodeBytes(const ImageHeader& header, int wanted);

// Walks the whole file's data where a decoder would otherwise read memory that holds no pixels of the file
// (past the end, or past a palette) or loop on data that ends early. False with the reason.
bool CheckImageData(const ImageHeader& header, std::string_view bytes, std::string& reason);

// The decoder of the rest sizes the palette of a BMP with the old 12-byte header 12 bytes short and takes
// the colours it leaves out from memory that holds none. Such a file is handed to it with the 40-byte header
// instead: the same palette in entries of four bytes, and the same rows. Empty for every other file.
std::string WidenOldBMPHeader(const ImageHeader& header, std::string_view bytes);

} // namespace v
