#pragma once

#include <cstdint>
#include <string>

namespace v {

// Numbers typed by a person: '.' is the decimal point, ',' a thousands separator that is dropped
// ("1,000" is 1000), blanks around the number are accepted. Text without a digit, NaN and infinity
// are refused, and the float form is checked again after narrowing ("1e39" is refused, not stored
// as infinity). On refusal the output is left alone.
bool ReadTypedNumber(const std::string& text, double& value);
bool ReadTypedNumber(const std::string& text, float& value);
// Whole numbers with the same separator rule; text beyond the 64-bit range is refused.
bool ReadTypedNumber(const std::string& text, int64_t& value);
// The same, refusing numbers beyond the 32-bit range; a fraction is refused too ("3.7").
bool ReadTypedNumber(const std::string& text, int32_t& value);

// The shortest text that reads back as the same float: plain from 1e-6 up to below 1e6, else with a
// signed exponent ("1e+6", "1.5e-7"); both zeros are "0".
std::string FormatShortest(float value);

} // namespace v
