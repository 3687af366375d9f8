#pragma once

#include <cstdint>
#include <string>

namespace v {

// major.minor.patch.build; a version made without text is 0.0.0.1.
class Version {
public:
    Version() = default;
    explicit Version(std::string text);
    Version(uint32_t major, uint32_t minor, uint32_t patch, uint32_t build)
        : mMajor(major), mMinor(minor), mPatch(patch), mBuild(build)
    {
    }

    std::string ToString() const;
    bool operator==(const Version&) const = default;

    uint32_t mMajor = 0;
    uint32_t mMinor = 0;
    uint32_t mPatch = 0;
    uint32_t mBuild = 1;
};

} // namespace v
