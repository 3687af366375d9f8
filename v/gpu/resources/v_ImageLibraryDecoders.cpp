// PNG and JPEG go to the libraries made for them. Both report errors through callbacks that must not
// return; they jump back to the decode that called the library, which frees what it took and says why.
// Locals that live across such a jump are plain pointers, volatile where they change after the jump is set.
#include "v/gpu/resources/v_ImageLibraryDecoders.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>
#include <png.h>

namespace v {

namespace {

// Ancillary chunks a picture can be drawn without; their decompressed texts and profiles are never read.
constexpr png_byte kIgnoredChunks[] = "iCCP\0iTXt\0tEXt\0zTXt\0sPLT\0eXIf\0";
constexpr png_size_t kMaxPNGChunkBytes = 1u << 20;

struct PNGState {
    const uint8_t* mData;
    size_t mSize;
    size_t mAt = 0;
    std::string* mReason;
    DecoderWarnings* mWarnings;
};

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
    *state->mReason = std::string("the PNG decoder refuses it: ") + message;
    png_longjmp(png, 1);
}

void OnPNGWarning(png_structp png, png_const_charp message)
{
    static_cast<PNGState*>(png_get_error_ptr(png))->mWarnings->Add(message);
}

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

void OnJPEGOutput(j_common_ptr) {}

} // namespace

uint8_t* DecodePNG(std::string_view bytes, const ImageHeader& header, std::string& reason, DecoderWarnings& warnings)
{
    PNGState state{reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), 0, &reason, &warnings};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &state, OnPNGError, OnPNGWarning);
    if (!png) {
        reason = "the PNG decoder cannot start";
        return nullptr;
    }
    png_infop info = png_create_info_struct(png);
    uint8_t* volatile pixels = nullptr;
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
        std::free(pixels);
        if (reason.empty())
            reason = "the PNG decoder cannot start";
        return nullptr;
    }
    png_set_read_fn(png, &state, ReadPNGBytes);
    png_set_user_limits(png, kMaxImageSide, kMaxImageSide);
    png_set_chunk_malloc_max(png, kMaxPNGChunkBytes);
    png_set_chunk_cache_max(png, 256);
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, 0);
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, kIgnoredChunks, 6);
    png_read_info(png, info);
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
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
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
    png_destroy_read_struct(&png, &info, nullptr);
    return pixels;
}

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
    jpeg_create_decompress(&info);
    // Coefficient buffers past this are refused rather than taken.
    info.mem->max_memory_to_use = static_cast<long>(std::min<uint64_t>(memoryLimit, 0x7fffffffffffll));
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
    const bool cmyk = info.num_components == 4;
    info.out_color_space = cmyk ? JCS_CMYK : info.num_components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_start_decompress(&info);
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
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = pixels + static_cast<size_t>(info.output_scanline) * stride;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_destroy_decompress(&info);
    if (cmyk) {
        // Stored inverted, as Adobe writes it: each colour is its ink times the black.
        const size_t count = static_cast<size_t>(header.mWidth) * static_cast<size_t>(header.mHeight);
        uint8_t* p = pixels;
        for (size_t i = 0; i < count; ++i) {
            const unsigned k = p[4 * i + 3];
            for (int c = 0; c < 3; ++c)
                p[3 * i + c] = static_cast<uint8_t>((p[4 * i + c] * k + 127) / 255);
        }
        if (void* smaller = std::realloc(pixels, count * 3))
            pixels = static_cast<uint8_t*>(smaller);
    }
    return pixels;
}

} // namespace v
