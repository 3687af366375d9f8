#pragma once

#include <Poco/RegularExpression.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace v::textarea {

// Code-point arithmetic on the document's text, which is always valid UTF-8.

// Text entering the document is valid UTF-8: invalid bytes (a Latin-1 file, a clipboard) become U+FFFD,
// with a warning naming the operation.
std::string RepairedUTF8(const std::string& text, const char* operation);

// Byte index of the code point at column; the size when the column is at or past the end.
size_t ByteIndex(std::string_view text, uint64_t column);
uint64_t CountCodePoints(std::string_view text);
// The first code point; 0 for an empty text.
uint32_t FirstCodePoint(std::string_view text);
// A space character (Unicode separator category).
bool IsSeparator(uint32_t codePoint);
uint64_t LeadingSpaces(std::string_view text);
uint64_t TrailingSpaces(std::string_view text);

// The word patterns, compiled once: a word, a word character or the end, a non-word character or the end.
const Poco::RegularExpression& WordPattern();
const Poco::RegularExpression& WordCharOrEndPattern();
const Poco::RegularExpression& NonWordCharOrEndPattern();
// The first match at or after byte offset: true with its byte start and end.
bool FindMatch(const Poco::RegularExpression& pattern, const std::string& subject, size_t offset, size_t& start,
               size_t& end);

} // namespace v::textarea
