#pragma once

#include "v/core/files/v_Util.h"

#include <Poco/UTFString.h>

#include <utf8.h>

#include <cstdint>
#include <string>
#include <vector>

namespace v {

// Each including file has its own copy, so no initialisation order between files matters.
const std::string kEmptyString;
const std::string kBlankString = " ";

// Hashes over a NUL-terminated byte string; each byte counts as a signed 8-bit value.
uint32_t HashDJB2(const char* text);
uint32_t HashSDBM(const char* text);

// Code points. Indices and counts are in code points; a count of -1 means "to the end".
bool UTF8IsValid(const std::string& text);
uint64_t UTF8Length(const std::string& text); // 0 for text that is not valid UTF-8
utf8::iterator<std::string::iterator> UTF8Begin(std::string& text);
utf8::iterator<std::string::const_iterator> UTF8Begin(const std::string& text);
utf8::iterator<std::string::iterator> UTF8End(std::string& text);
utf8::iterator<std::string::const_iterator> UTF8End(const std::string& text);
std::string UTF8Substr(const std::string& text, int64_t start, int64_t count);
void UTF8Erase(std::string& text, int64_t start, int64_t count);
void UTF8Insert(std::string& text, const std::string& insert, int64_t index);
std::string UTF8Reverse(const std::string& text); // raises utf8::exception for invalid text
std::string UTF8ToLatin1(const std::string& text); // keeps ASCII only
std::string ReplaceInvalidUTF8(const std::string& text);
// Cuts the text to at most maxBytes bytes, never inside a character: the bytes of a character that would
// be split go with it. True when anything was cut.
bool UTF8Truncate(std::string& text, uint64_t maxBytes);
Poco::UTF16String UTF8ToUTF16(const std::string& text);
std::string UTF16ToUTF8(const Poco::UTF16String& text);

// Byte strings.
uint64_t CountLeadingChars(const std::string& text, char c);
std::string ExpandTabs(const std::string& text, uint64_t tabWidth, uint64_t startColumn);
std::string PadString(const std::string& text, char fill, uint64_t width, bool atEnd);
void PadStringInPlace(std::string& text, char fill, uint64_t width, bool atEnd);
std::vector<std::string> SplitIntoChunks(const std::string& text, uint64_t chunkSize);
std::string BytesToHex(const std::string& bytes);
// The value of a hexadecimal digit in either case; -1 for any other character.
int HexDigitValue(char c);
std::string QuoteString(const std::string& bytes);
// The bytes with control characters and the backslash as C escapes ("\n", "\033", "\\"), so that text
// from outside takes one line of a log and reads back unambiguously.
std::string EscapeControlChars(const std::string& bytes);

// Line ends and text files. In memory lines end with LF.
std::string ConvertLineEndingsToLF(const std::string& text);
std::string ConvertLineEndingsToNative(const std::string& text);
// Reads as v::ReadFile does: a regular file of at most maxSize bytes.
std::string ReadFileText(const std::string& path, uint64_t maxSize = kDefaultReadLimit);
void WriteFileText(const std::string& text, const std::string& path);

} // namespace v
