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
// component; null with the reason for data the library refuses. Neither prints nor ends the process.
uint8_t* DecodePNG(std::string_view bytes, const ImageHeader& header, std::string& reason, DecoderWarnings& warnings);
// memoryLimit bounds what the library takes for its own buffers.
uint8_t* DecodeJPEG(std::string_view bytes, const ImageHeader& header, uint64_t memoryLimit, std::string& reason,
                    DecoderWarnings& warnings);

} // namespace v
