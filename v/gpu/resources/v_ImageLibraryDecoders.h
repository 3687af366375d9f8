#pragma once

#include "v/gpu/resources/v_ImageFormats.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace v {

// What a decoding library said besides an error: kept out of standard error, told once a decode.
struct DecoderWarnings {
    int mCount = 0;
    std::string mFirst;
    void Add(const std::string& text)
    {
        if (mCount++ == 0)
            mFirst = text;
    }
};

// Each returns a malloc'd buffer of the header's width x height x components, top row first, 8 bits a
// component; null with the reason for data the library refuses. None prints or ends the process.
// memoryLimit bounds what the library takes for its own use, beside the pixels.
uint8_t* DecodePNG(std::string_view bytes, const ImageHeader& header, uint64_t memoryLimit, std::string& reason,
                   DecoderWarnings& warnings);
uint8_t* DecodeJPEG(std::string_view bytes, const ImageHeader& header, uint64_t memoryLimit, std::string& reason,
                    DecoderWarnings& warnings);
// The first frame on its canvas; what the frame leaves uncovered, and its transparent colour, stay transparent
// black.
uint8_t* DecodeGIF(std::string_view bytes, const ImageHeader& header, std::string& reason);

} // namespace v
