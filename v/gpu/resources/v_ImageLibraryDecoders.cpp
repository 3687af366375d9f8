// PNG, JPEG and GIF go to the libraries made for them. libpng and libjpeg report errors through callbacks that
// must not return; they jump back to the decode that called the library, which frees what it took and says
// why. Locals that live across such a jump are plain pointers, volatile where they change after the jump is set.
#include "v/gpu/resources/v_ImageLibraryDecoders.h"

#include <algorithm>
#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>

namespace v {

namespace {

// The chunks libpng knows that the pixels do not need. They, and the chunks it does not know, are skipped as
// they are read and never held: the size, palette, transparency, pixel data and end chunks are all it reads.
constexpr png_byte kSkippedChunks[] = "bKGD\0cHRM\0eXIf\0gAMA\0hIST\0iCCP\0iTXt\0oFFs\0pCAL\0pHYs\0sBIT\0sCAL\0"
                                      "sPLT\0sRGB\0tEXt\0tIME\0zTXt\0";
constexpr int kSkippedChunkCount = 17;
// Four letters and a NUL make a name, and the literal ends with a NUL of its own: 17 names give 5
// x 17 + 1 = 86 bytes. libpng steps through the list five bytes at a time, so a name added here
// needs its own NUL and a higher count.
static_assert(sizeof kSkippedChunks == 5 * kSkippedChunkCount + 1);
// Bounds one chunk at 1 MiB; mMemoryLimit bounds everything held together.
constexpr png_size_t kMaxPNGChunkBytes = 1u << 20;

// One object behind libpng's memory, input and error pointers alike. It must outlive the png
// struct, whose destruction still calls GivePNGMemory. mAt stays within mSize and mMemoryHeld
// within mMemoryLimit, so the subtractions in the callbacks cannot wrap.
struct PNGState {
    const uint8_t* mData;
    size_t mSize;
    size_t mAt = 0;
    std::string* mReason;
    DecoderWarnings* mWarnings;
    // What libpng holds, zlib's state included, against what the decode's estimate leaves it.
    uint64_t mMemoryLimit = 0;
    uint64_t mMemoryHeld = 0;
    // libpng sees only a null pointer when a block is refused; this flag lets OnPNGError name the
    // limit as the cause.
    bool mMemoryRefused = false;
};

// Each block libpng takes starts with its size, so that what it gives back is counted off.
constexpr size_t kPNGBlockHeader = alignof(std::max_align_t);

// Compares the request with what is left instead of adding it to what is held, a sum that could
// overflow. With a limit of 1000 and 900 held, 100 bytes are given and 101 refused. The block's
// own header is not counted.
png_voidp TakePNGMemory(png_structp png, png_alloc_size_t size)
{
    auto* state = static_cast<PNGState*>(png_get_mem_ptr(png));
    if (size > state->mMemoryLimit - state->mMemoryHeld) {
        state->mMemoryRefused = true;
        return nullptr;
    }
    // The header is a whole maximum alignment long, though the size needs less, so the address
    // libpng gets is as well aligned as malloc's own.
    auto* block = static_cast<unsigned char*>(std::malloc(kPNGBlockHeader + size));
    if (!block)
        return nullptr;
    std::memcpy(block, &size, sizeof size);
    state->mMemoryHeld += size;
    return block + kPNGBlockHeader;
}

// Steps back over the header to the address malloc gave, so only blocks from TakePNGMemory may
// come here.
void GivePNGMemory(png_structp png, png_voidp pointer)
{
    if (!pointer)
        return;
    unsigned char* block = static_cast<unsigned char*>(pointer) - kPNGBlockHeader;
    png_alloc_size_t size = 0;
    std::memcpy(&size, block, sizeof size);
    static_cast<PNGState*>(png_get_mem_ptr(png))->mMemoryHeld -= size;
    std::free(block);
}

// libpng takes the full count as delivered and knows no short read. Data that runs out therefore
// leaves through png_error, which does not return, and the copy below is not reached.
void ReadPNGBytes(png_structp png, png_bytep to, png_size_t count)
{
    auto* state = static_cast<PNGState*>(png_get_io_ptr(png));
    if (count > state->mSize - state->mAt)
        png_error(png, "the file ends early");
    std::memcpy(to, state->mData + state->mAt, count);
    state->mAt += count;
}

[[noreturn]] void OnPNGError(png_structp png, png_const_charp message)
{
    auto* state = static_cast<PNGState*>(png_get_error_ptr(png));
    *state->mReason = state->mMemoryRefused ? "the PNG decoder needs more memory than the picture's estimate leaves it"
                                            : std::string("the PNG decoder refuses it: ") + message;
    // The jump runs no destructors: the temporary string above is gone by the end of its
    // statement, and nothing that owns memory may be alive here.
    png_longjmp(png, 1);
}

void OnPNGWarning(png_structp png, png_const_charp message)
{
    static_cast<PNGState*>(png_get_error_ptr(png))->mWarnings->Add(message);
}

// mLibrary has to stay the first member: the callbacks get a pointer to it from info->err and cast
// that to the whole struct.
struct JPEGErrors {
    jpeg_error_mgr mLibrary;
    std::jmp_buf mJump;
    std::string* mReason;
    DecoderWarnings* mWarnings;
};

[[noreturn]] void OnJPEGError(j_common_ptr info)
{
    auto* errors = reinterpret_cast<JPEGErrors*>(info->err);
    char text[JMSG_LENGTH_MAX] = {};
    // The library holds a message code and its parameters; this makes the text, in a buffer that
    // must have JMSG_LENGTH_MAX bytes.
    info->err->format_message(info, text);
    *errors->mReason = std::string("the JPEG decoder refuses it: ") + text;
    std::longjmp(errors->mJump, 1);
}

// Level -1 is a warning about the data; the rest is tracing.
void OnJPEGMessage(j_common_ptr info, int level)
{
    if (level >= 0)
        return;
    char text[JMSG_LENGTH_MAX] = {};
    info->err->format_message(info, text);
    reinterpret_cast<JPEGErrors*>(info->err)->mWarnings->Add(text);
}

// Takes the place of the library's printing to standard error. Errors and warnings are kept by the
// two callbacks above.
void OnJPEGOutput(j_common_ptr) {}

} // namespace

// Follows libpng's fixed order: limits and chunk rules, png_read_info, the transforms,
// png_read_update_info, then the rows. Once the jump is set, any png_error, whether from the
// library or from the checks here, ends in the setjmp branch, which does all the cleaning up.
uint8_t* DecodePNG(std::string_view bytes, const ImageHeader& header, uint64_t memoryLimit, std::string& reason,
                   DecoderWarnings& warnings)
{
    PNGState state{reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), 0, &reason, &warnings, memoryLimit};
    png_structp png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, &state, OnPNGError, OnPNGWarning, &state,
                                               TakePNGMemory, GivePNGMemory);
    if (!png) {
        reason = "the PNG decoder cannot start";
        return nullptr;
    }
    png_infop info = png_create_info_struct(png);
    uint8_t* volatile pixels = nullptr;
    // setjmp gives 0 when it is set and 1 when OnPNGError jumps back. An error before the rows are
    // allocated finds pixels still null, which free accepts.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
        std::free(pixels);
        // Still empty when png_create_info_struct gave null without calling the error callback.
        if (reason.empty())
            reason = "the PNG decoder cannot start";
        return nullptr;
    }
    png_set_read_fn(png, &state, ReadPNGBytes);
    png_set_user_limits(png, kMaxImageSide, kMaxImageSide);
    png_set_chunk_malloc_max(png, kMaxPNGChunkBytes);
    png_set_chunk_cache_max(png, 256);
    // A null list with a count of 0 sets the rule for chunks libpng does not know; the second call
    // sets it for the listed ones it does know.
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, 0);
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, kSkippedChunks, kSkippedChunkCount);
    png_read_info(png, info);
    // The buffer is sized from the header, so a picture of another size would be written past its
    // end.
    if (png_get_image_width(png, info) != static_cast<png_uint_32>(header.mWidth) ||
        png_get_image_height(png, info) != static_cast<png_uint_32>(header.mHeight))
        png_error(png, "its size is not the one its header gave");

    // Eight bits a component, palettes and small greys expanded, transparency as alpha.
    png_set_strip_16(png);
    png_set_packing(png);
    png_set_palette_to_rgb(png);
    png_set_expand_gray_1_2_4_to_8(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS))
        png_set_tRNS_to_alpha(png);
    // Seven passes for an interlaced picture, one otherwise. Asked before png_read_update_info,
    // which settles the row layout checked below.
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    // A palette picture with transparency comes out with 4 channels, so at 100 pixels wide its
    // stride is 400 bytes. libpng writes its own row size at each row pointer; if that were larger
    // than the stride, the last row would overrun the buffer.
    const size_t stride = static_cast<size_t>(header.mWidth) * static_cast<size_t>(header.mComponents);
    if (png_get_channels(png, info) != header.mComponents || png_get_rowbytes(png, info) != stride)
        png_error(png, "its pixels are not laid out as its header gave");

    pixels = static_cast<uint8_t*>(std::malloc(stride * static_cast<size_t>(header.mHeight)));
    if (!pixels)
        png_error(png, "out of memory");
    // Row by row into the output; interlaced passes fill in the rows they already left.
    for (int pass = 0; pass < passes; ++pass) {
        for (int32_t y = 0; y < header.mHeight; ++y)
            png_read_row(png, pixels + static_cast<size_t>(y) * stride, nullptr);
    }
    // png_read_end is not called, so whatever follows the last row is left unread and cannot fail
    // the decode.
    png_destroy_read_struct(&png, &info, nullptr);
    return pixels;
}

// Fails in two ways: the library's errors jump to the setjmp branch, while the checks made here
// return directly and destroy info themselves. Keep that call in any early return added after
// jpeg_create_decompress.
uint8_t* DecodeJPEG(std::string_view bytes, const ImageHeader& header, uint64_t memoryLimit, std::string& reason,
                    DecoderWarnings& warnings)
{
    jpeg_decompress_struct info;
    JPEGErrors errors;
    info.err = jpeg_std_error(&errors.mLibrary);
    errors.mLibrary.error_exit = OnJPEGError;
    errors.mLibrary.emit_message = OnJPEGMessage;
    errors.mLibrary.output_message = OnJPEGOutput;
    errors.mReason = &reason;
    errors.mWarnings = &warnings;
    uint8_t* volatile pixels = nullptr;
    if (setjmp(errors.mJump)) {
        jpeg_destroy_decompress(&info);
        std::free(pixels);
        return nullptr;
    }
    // Comes after setjmp because it can already report an error. It clears the struct but keeps
    // the err pointer set above.
    jpeg_create_decompress(&info);
    // Coefficient buffers past this are refused rather than taken.
    info.mem->max_memory_to_use = static_cast<long>(std::min<uint64_t>(memoryLimit, 0x7fffffffffffll));
    // The library reads from these bytes in place, so they must stay valid until info is
    // destroyed.
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&info, TRUE);
    if (info.arith_code) {
        reason = "arithmetic-coded JPEG is not read";
        jpeg_destroy_decompress(&info);
        return nullptr;
    }
    if (info.image_width != static_cast<JDIMENSION>(header.mWidth) ||
        info.image_height != static_cast<JDIMENSION>(header.mHeight)) {
        reason = "the JPEG's size is not the one its header gave";
        jpeg_destroy_decompress(&info);
        return nullptr;
    }
    // The library turns YCCK into CMYK but neither into RGB, so four-component pictures are
    // converted after the last row.
    const bool cmyk = info.num_components == 4;
    info.out_color_space = cmyk ? JCS_CMYK : info.num_components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_start_decompress(&info);
    // What the library must write, not what is returned: CMYK rows arrive with 4 bytes a pixel and
    // leave with 3.
    const int produced = cmyk ? 4 : header.mComponents;
    if (info.output_components != produced || info.output_width != info.image_width ||
        info.output_height != info.image_height) {
        reason = "the JPEG's components are not the ones its header gave";
        jpeg_destroy_decompress(&info);
        return nullptr;
    }
    const size_t stride = static_cast<size_t>(header.mWidth) * static_cast<size_t>(produced);
    pixels = static_cast<uint8_t*>(std::malloc(stride * static_cast<size_t>(header.mHeight)));
    if (!pixels) {
        reason = "out of memory";
        jpeg_destroy_decompress(&info);
        return nullptr;
    }
    // jpeg_read_scanlines advances output_scanline itself. Data that ends early is only a warning
    // to the library, so the picture is still returned and the warning counted.
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = pixels + static_cast<size_t>(info.output_scanline) * stride;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_destroy_decompress(&info);
    if (cmyk) {
        // Stored inverted, as Adobe writes it: each colour is its ink times the black.
        const size_t count = static_cast<size_t>(header.mWidth) * static_cast<size_t>(header.mHeight);
        // Converts in place: pixel i is read from 4i and written to 3i, so a write never reaches a
        // byte still to be read.
        uint8_t* p = pixels;
        for (size_t i = 0; i < count; ++i) {
            // Adding 127 rounds the division to the nearest. A colour of 200 with a black of 128
            // gives (25600 + 127) / 255 = 100.
            const unsigned k = p[4 * i + 3];
            for (int c = 0; c < 3; ++c)
                p[3 * i + c] = static_cast<uint8_t>((p[4 * i + c] * k + 127) / 255);
        }
        // If shrinking fails the larger block is still valid and is returned as it is.
        if (void* smaller = std::realloc(pixels, count * 3))
            pixels = static_cast<uint8_t*>(smaller);
    }
    return pixels;
}

namespace {

struct GIFInput {
    const uint8_t* mData;
    size_t mSize;
    size_t mAt = 0;
};

// Hands over what is left when fewer bytes remain than asked for; giflib treats the short count as
// a read error.
int ReadGIFBytes(GifFileType* gif, GifByteType* to, int count)
{
    auto* input = static_cast<GIFInput*>(gif->UserData);
    const size_t n = std::min<size_t>(static_cast<size_t>(std::max(count, 0)), input->mSize - input->mAt);
    std::memcpy(to, input->mData + input->mAt, n);
    input->mAt += n;
    return static_cast<int>(n);
}

std::string GIFRefusal(int error)
{
    const char* text = GifErrorString(error);
    return std::string("the GIF decoder refuses it: ") + (text ? text : "it gives no reason");
}

// The rows of a frame in the order they are stored: interlaced, every eighth from the first, every eighth from
// the fifth, every fourth from the third, then every second.
int32_t StoredRow(int32_t index, int32_t height, bool interlaced)
{
    if (!interlaced)
        return index;
    constexpr int32_t kStart[] = {0, 4, 2, 1};
    constexpr int32_t kStep[] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass) {
        // Rows in this pass, rounded up. A height of 10 gives 2, 1, 2 and 5 rows. Index 4 passes
        // over the first 2 and the next 1, is 1 in the third pass, and lands on row 2 + 1 x 4 = 6.
        const int32_t rows = kStart[pass] < height ? (height - kStart[pass] + kStep[pass] - 1) / kStep[pass] : 0;
        if (index < rows)
            return kStart[pass] + index * kStep[pass];
        index -= rows;
    }
    // Reached only by an index at or past the height, which DecodeGIF does not pass.
    return -1;
}

} // namespace

// Reads records up to the first image and paints it on a cleared canvas; later frames are not
// read. giflib reports by return value instead of jumping, so Closer and the vector can clean up
// through destructors here.
uint8_t* DecodeGIF(std::string_view bytes, const ImageHeader& header, std::string& reason)
{
    GIFInput input{reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()};
    int error = 0;
    GifFileType* gif = DGifOpen(&input, ReadGIFBytes, &error);
    if (!gif) {
        reason = GIFRefusal(error);
        return nullptr;
    }
    struct Closer {
        GifFileType* gif;
        ~Closer() { DGifCloseFile(gif, nullptr); }
    } closer{gif};
    if (gif->SWidth != header.mWidth || gif->SHeight != header.mHeight) {
        reason = "the GIF's size is not the one its header gave";
        return nullptr;
    }
    // Of the extensions before the frame only the last graphic control counts: its transparent colour.
    int transparent = NO_TRANSPARENT_COLOR;
    for (GifRecordType record = UNDEFINED_RECORD_TYPE; record != IMAGE_DESC_RECORD_TYPE;) {
        if (DGifGetRecordType(gif, &record) == GIF_ERROR) {
            reason = GIFRefusal(gif->Error);
            return nullptr;
        }
        if (record == TERMINATE_RECORD_TYPE) {
            reason = "the GIF holds no frame";
            return nullptr;
        }
        if (record != EXTENSION_RECORD_TYPE)
            continue;
        int code = 0;
        GifByteType* block = nullptr;
        if (DGifGetExtension(gif, &code, &block) == GIF_ERROR) {
            reason = GIFRefusal(gif->Error);
            return nullptr;
        }
        if (code == GRAPHICS_EXT_FUNC_CODE && block) {
            // block[0] is the length of the bytes behind it. A control block giflib cannot read
            // also cancels the transparent colour of an earlier one.
            GraphicsControlBlock control;
            transparent = DGifExtensionToGCB(block[0], block + 1, &control) == GIF_OK ? control.TransparentColor
                                                                                      : NO_TRANSPARENT_COLOR;
        }
        // An extension's remaining sub-blocks must be read up to the null that ends them before
        // the next record type can be read.
        while (block) {
            if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) {
                reason = GIFRefusal(gif->Error);
                return nullptr;
            }
        }
    }
    if (DGifGetImageDesc(gif) == GIF_ERROR) {
        reason = GIFRefusal(gif->Error);
        return nullptr;
    }
    const GifImageDesc& frame = gif->Image;
    // The writes below are not clipped and rely on this. On a canvas 10 wide, a frame at 4 with
    // width 7 reaches 11 and is refused.
    if (frame.Left + frame.Width > gif->SWidth || frame.Top + frame.Height > gif->SHeight) {
        reason = "the GIF's first frame reaches past its canvas";
        return nullptr;
    }
    const ColorMapObject* colours = frame.ColorMap ? frame.ColorMap : gif->SColorMap;
    if (!colours) {
        reason = "the GIF has no colours";
        return nullptr;
    }
    const size_t stride = static_cast<size_t>(header.mWidth) * 4;
    // Zeroed memory is the transparent black that uncovered and skipped pixels keep.
    auto* pixels = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(header.mHeight), stride));
    if (!pixels) {
        reason = "out of memory";
        return nullptr;
    }
    std::vector<GifPixelType> indices(static_cast<size_t>(frame.Width));
    for (int32_t i = 0; i < frame.Height && frame.Width > 0; ++i) {
        // A frame that breaks off refuses the whole picture, rows already painted included.
        if (DGifGetLine(gif, indices.data(), frame.Width) == GIF_ERROR) {
            std::free(pixels);
            reason = GIFRefusal(gif->Error);
            return nullptr;
        }
        uint8_t* row = pixels + static_cast<size_t>(frame.Top + StoredRow(i, frame.Height, frame.Interlace)) * stride +
                       static_cast<size_t>(frame.Left) * 4;
        for (int32_t x = 0; x < frame.Width; ++x) {
            const int index = indices[static_cast<size_t>(x)];
            // A colour the palette does not hold is left transparent, as the transparent one is.
            if (index == transparent || index >= colours->ColorCount)
                continue;
            const GifColorType& colour = colours->Colors[index];
            uint8_t* pixel = row + static_cast<size_t>(x) * 4;
            pixel[0] = colour.Red;
            pixel[1] = colour.Green;
            pixel[2] = colour.Blue;
            pixel[3] = 255;
        }
    }
    return pixels;
}

} // namespace v
