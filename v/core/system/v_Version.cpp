#include "v/core/system/v_Version.h"

#include <Poco/NumberParser.h>
#include <Poco/String.h>

namespace v {

Version::Version(std::string text)
{
    Poco::trimInPlace(text);
    if (const size_t space = text.find(' '); space != std::string::npos)
        text.erase(space);
    uint32_t* fields[] = {&mMajor, &mMinor, &mPatch, &mBuild};
    size_t start = 0;
    for (uint32_t* field : fields) {
        const size_t dot = text.find('.', start);
        const std::string part = text.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        unsigned value = 0;
        if (Poco::NumberParser::tryParseUnsigned(part, value, ','))
            *field = value;
        if (dot == std::string::npos)
            break;
        start = dot + 1;
    }
}

std::string Version::ToString() const
{
    return std::to_string(mMajor) + "." + std::to_string(mMinor) + "." + std::to_string(mPatch) + "." +
           std::to_string(mBuild);
}

} // namespace v
