#include "v/core/text/v_NumberReader.h"

#include <Poco/NumberFormatter.h>
#include <Poco/NumberParser.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace v {

namespace {

bool HasDigit(const std::string& text)
{
    return std::any_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

} // namespace

bool ReadTypedNumber(const std::string& text, double& value)
{
    // The parser takes "," alone or "nan" as numbers; a person's number has at least one digit.
    if (!HasDigit(text))
        return false;
    double parsed = 0.0;
    try {
        if (!Poco::NumberParser::tryParseFloat(text, parsed, '.', ','))
            return false;
    } catch (...) {
        return false;
    }
    if (!std::isfinite(parsed))
        return false;
    value = parsed;
    return true;
}

bool ReadTypedNumber(const std::string& text, float& value)
{
    double parsed = 0.0;
    if (!ReadTypedNumber(text, parsed))
        return false;
    // Beyond the float range the narrowing itself would be undefined, so it is checked first.
    if (std::fabs(parsed) > std::numeric_limits<float>::max())
        return false;
    const float narrowed = static_cast<float>(parsed);
    if (!std::isfinite(narrowed))
        return false;
    value = narrowed;
    return true;
}

bool ReadTypedNumber(const std::string& text, int64_t& value)
{
    // A lone sign reads as 0 in the parser; a person's number has a digit.
    if (!HasDigit(text))
        return false;
    // The whole-number parser skips leading blanks only.
    const size_t end = text.find_last_not_of(" \t\r\n");
    Poco::Int64 parsed = 0;
    try {
        if (!Poco::NumberParser::tryParse64(text.substr(0, end + 1), parsed, ','))
            return false;
    } catch (...) {
        return false;
    }
    value = parsed;
    return true;
}

bool ReadTypedNumber(const std::string& text, int32_t& value)
{
    int64_t wide = 0;
    if (!ReadTypedNumber(text, wide))
        return false;
    if (wide < std::numeric_limits<int32_t>::min() || wide > std::numeric_limits<int32_t>::max())
        return false;
    value = static_cast<int32_t>(wide);
    return true;
}

std::string FormatShortest(float value)
{
    // Not every formatter version drops the sign of negative zero.
    if (value == 0.0f)
        return "0";
    return Poco::NumberFormatter::format(value);
}

} // namespace v
