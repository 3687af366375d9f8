/*
 * Turns single values into XML elements and back: numbers, vectors, matrices, enum words, sampler
 * and image settings, and the constants and properties of a parameter. Enum values travel as words
 * from tables in which the position of a word is its stored integer. Vectors nest one child per
 * component and matrices one child per column, built on the same scalar routines. The readers of
 * floating-point numbers, vectors and matrices fill a temporary and assign it only when the whole
 * value was read, so a failed read leaves the caller's value as it was.
 */
#include "project/ZTLoader.h"

#include "document/ZTDocument.h"
#include "parameters/ZTParameter.h"

#include "v/gpu/shaders/v_Shader.h"
#include "v/gpu/textures/v_Texture.h"
#include "v/core/xml/v_XML.h"

#include <Poco/DOM/Element.h>
#include <Poco/DOM/Node.h>

#include <glm/gtc/type_ptr.hpp>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <system_error>

namespace {

// Words are compared after an ASCII-only upper-casing, so no locale can change a match.
std::string ToUpperASCII(const std::string& text)
{
    // Bytes outside a to z, including those of UTF-8 sequences, pass through unchanged.
    std::string upper = text;
    for (char& c : upper)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return upper;
}

// Gives the index of the word equal to the text, ignoring ASCII case, or the caller's unknown
// value when none matches. Only the text is upper-cased, so a table entry with a lower-case letter
// could never match. In kWraps "clamp" becomes "CLAMP" and gives 1. Nothing is trimmed, so "
// CLAMP" gives unknown.
template <size_t N>
int32_t FindWord(const std::array<const char*, N>& words, const std::string& text, int32_t unknown)
{
    const std::string upper = ToUpperASCII(text);
    for (size_t i = 0; i < N; ++i)
        if (upper == words[i])
            return static_cast<int32_t>(i);
    return unknown;
}

// The inverse of FindWord. An index outside the table gives the word at fallback, or an empty
// string when fallback is negative; any other fallback must itself be below N. In kCompareFuncs,
// value 8 is one past the end, so with fallback 2 it gives "LESS".
template <size_t N>
const char* WordOf(const std::array<const char*, N>& words, int32_t value, int32_t fallback)
{
    if (value < 0 || static_cast<size_t>(value) >= N)
        return fallback < 0 ? "" : words[static_cast<size_t>(fallback)];
    return words[static_cast<size_t>(value)];
}

// The order must match v::PrimitiveType, whose values are cast straight to and from these indices.
const std::array<const char*, 7> kPrimitiveTypes = {"POINTS", "LINES", "LINE_STRIP", "TRIANGLES", "TRIANGLE_STRIP", "TRIANGLE_FAN",
                                                    "PATCHES"};
// Catches an enumerator added without a word here. It compares only the counts, so the order has
// to be kept by hand.
static_assert(kPrimitiveTypes.size() == v::PRIMITIVE_COUNT);
// An index from this table must not be looked up in the destination table: 2 is DST_COLOR here but
// SRC_COLOR there, and 8 exists only here.
const std::array<const char*, 9> kSrcBlendFactors = {"ZERO",      "ONE",                 "DST_COLOR", "ONE_MINUS_DST_COLOR",
                                                     "SRC_ALPHA", "ONE_MINUS_SRC_ALPHA", "DST_ALPHA", "ONE_MINUS_DST_ALPHA",
                                                     "SRC_ALPHA_SATURATE"};
const std::array<const char*, 8> kDstBlendFactors = {"ZERO",      "ONE",                 "SRC_COLOR", "ONE_MINUS_SRC_COLOR",
                                                     "SRC_ALPHA", "ONE_MINUS_SRC_ALPHA", "DST_ALPHA", "ONE_MINUS_DST_ALPHA"};
const std::array<const char*, 5> kBlendEquations = {"ADD", "SUBTRACT", "REVERSE_SUBTRACT", "MIN", "MAX"};
const std::array<const char*, 8> kCompareFuncs = {"NEVER", "ALWAYS", "LESS", "LESS_EQUAL", "EQUAL", "GREATER_EQUAL", "GREATER", "NOT_EQUAL"};
const std::array<const char*, 6> kMinFilters = {"NEAREST", "LINEAR", "NEAREST_NEAREST", "NEAREST_LINEAR", "LINEAR_NEAREST", "LINEAR_LINEAR"};
const std::array<const char*, 2> kMagFilters = {"NEAREST", "LINEAR"};
const std::array<const char*, 2> kWraps = {"REPEAT", "CLAMP"};
const std::array<const char*, 3> kImageAccess = {"READ_ONLY", "WRITE_ONLY", "READ_WRITE"};

// Position of LESS in kCompareFuncs, so the two must change together. Falling back to entry 0, as
// the blend factors do, would give NEVER.
constexpr int32_t kCompareLess = 2;
// Tags for vector components and matrix columns alike, so neither may number more than four.
const char* const kComponents[4] = {"x", "y", "z", "w"};

// Numbers are formatted without the stream's locale; floats and doubles in the shortest form that
// reads back as the same value.
template <class T>
std::string NumberText(T value)
{
    // Large enough for each type passed in: a uint64_t needs at most 20 digits and a double about
    // 24 characters. The conversion therefore cannot run out of room.
    char buffer[64];
    const std::to_chars_result result = std::to_chars(buffer, buffer + sizeof(buffer), value);
    // to_chars writes no terminating zero; its end pointer gives the length.
    return std::string(buffer, result.ptr);
}

// The tag goes out unescaped, so it must already be a valid element name. The line end follows the
// closing tag only, which keeps padding out of the text that is read back.
template <class T>
void WriteScalar(const std::string& tag, T value, std::ostream& out, const std::string& lineEnd)
{
    out << '<' << tag << '>' << NumberText(value) << "</" << tag << '>' << lineEnd;
}

// Gives the value of the first child only, or null when there is no element or it has no children.
// The string belongs to the DOM node, so the pointer must not outlive the document. A first child
// that is itself an element has an empty value, which ReadReal rejects.
const std::string* FirstChildText(const Poco::XML::Element* element)
{
    if (!element)
        return nullptr;
    const Poco::XML::Node* child = element->firstChild();
    if (!child)
        return nullptr;
    return &child->nodeValue();
}

// Finite values only: NaN and infinities from a file would travel on into integer conversions and
// the GPU. Text written by this program parses exactly; other spellings the general parser accepts
// are read through it and range-checked before narrowing.
template <class T>
bool ReadReal(const Poco::XML::Element* element, T& out)
{
    const std::string* text = FirstChildText(element);
    if (!text || text->empty())
        return false;
    // from_chars skips no leading white space, and the test below wants it to stop exactly at the
    // end, so padding is cut off on both sides first.
    const size_t first = text->find_first_not_of(" \t\n\r\f\v");
    if (first == std::string::npos)
        return false;
    const size_t last = text->find_last_not_of(" \t\n\r\f\v");
    const char* begin = text->data() + first;
    const char* end = text->data() + last + 1;
    T value{};
    const std::from_chars_result result = std::from_chars(begin, end, value);
    // The whole trimmed text must be consumed: "1.5abc" stops after 1.5 and is not accepted on
    // this path.
    if (result.ec == std::errc() && result.ptr == end) {
        // from_chars parses "nan" and "inf" without an error, so they have to be caught here.
        if (!std::isfinite(value))
            return false;
        out = value;
        return true;
    }
    // A well-formed number too large for T, such as 1e50 for a float, ends here and is not tried
    // again.
    if (result.ec == std::errc::result_out_of_range)
        return false;
    // Reached by text from_chars does not take whole, such as a number with a leading plus sign.
    // Parsing into a double first lets the range be checked before narrowing: 1e39 exceeds the
    // largest float, about 3.4e38, and is refused. When T is double, the range test can never
    // fail.
    double wide = 0.0;
    if (!v::GetXMLValue(element, wide) || !std::isfinite(wide))
        return false;
    if (std::fabs(wide) > static_cast<double>(std::numeric_limits<T>::max()))
        return false;
    out = static_cast<T>(wide);
    return true;
}

// One name for the component types, so that ReadVector picks the parser by overload. Floats get
// the finite and range checks of ReadReal; integers and bools go straight to v::GetXMLValue.
bool ReadScalar(const Poco::XML::Element* element, float& out) { return ReadReal(element, out); }
bool ReadScalar(const Poco::XML::Element* element, int32_t& out) { return v::GetXMLValue(element, out); }
bool ReadScalar(const Poco::XML::Element* element, uint32_t& out) { return v::GetXMLValue(element, out); }
bool ReadScalar(const Poco::XML::Element* element, bool& out) { return v::GetXMLValue(element, out); }

// The static length() of the glm type sets the number of children, and the component type picks
// the v::WriteXMLElement overload. A uvec2 of (3, 4) gives an outer element holding x with 3 and y
// with 4.
template <class Vector>
void WriteVector(const std::string& tag, const Vector& value, std::ostream& out, const std::string& lineEnd)
{
    out << '<' << tag << '>' << lineEnd;
    for (int i = 0; i < Vector::length(); ++i)
        v::WriteXMLElement(kComponents[i], value[i], out, lineEnd);
    out << "</" << tag << '>' << lineEnd;
}

// All components or none: a vec3 with x and y but no z returns false and leaves out untouched.
// Children beyond the vector's length, such as a w under a vec3, are ignored.
template <class Vector>
bool ReadVector(const Poco::XML::Element* element, Vector& out)
{
    if (!element)
        return false;
    Vector value{};
    for (int i = 0; i < Vector::length(); ++i) {
        typename Vector::value_type component{};
        if (!ReadScalar(element->getChildElement(kComponents[i]), component))
            return false;
        value[i] = component;
    }
    out = value;
    return true;
}

// glm indexes a matrix by column, so each child is a column. For mat2(1, 2, 3, 4), child x holds 1
// and 2 and child y holds 3 and 4. ReadMatrix relies on this layout; changing one side alone would
// transpose saved matrices.
template <class Matrix>
void WriteMatrix(const std::string& tag, const Matrix& value, std::ostream& out, const std::string& lineEnd)
{
    out << '<' << tag << '>' << lineEnd;
    for (int i = 0; i < Matrix::length(); ++i)
        WriteVector(kComponents[i], value[i], out, lineEnd);
    out << "</" << tag << '>' << lineEnd;
}

// Columns land in a temporary, so a matrix with a broken second column does not leave its first
// one in out.
template <class Matrix>
bool ReadMatrix(const Poco::XML::Element* element, Matrix& out)
{
    if (!element)
        return false;
    Matrix value{};
    for (int i = 0; i < Matrix::length(); ++i)
        if (!ReadVector(element->getChildElement(kComponents[i]), value[i]))
            return false;
    out = value;
    return true;
}

// The uniform's bytes as a value of the type; zeros where the buffer is shorter.
template <class T>
T UniformValue(const v::ShaderParameter* uniform)
{
    // The copy takes the smaller of the two sizes, so it stays inside both. With an 8-byte buffer
    // and a vec3 of 12 bytes, x and y are filled and z stays 0.
    T value{};
    std::memcpy(&value, uniform->mValue.data(), std::min(sizeof(T), uniform->mValue.size()));
    return value;
}

// The text of a child word element, when present and not empty.
bool ReadWord(const Poco::XML::Element* element, const std::string& name, std::string& out)
{
    // The local string keeps out unchanged on failure. An empty word counts as absent, so the
    // setting it stands for keeps its current value.
    std::string text;
    if (!element || !v::GetXMLText(element->getChildElement(name), text) || text.empty())
        return false;
    out = text;
    return true;
}

// Stores the child called name in two places, out and mProperties under the same key, where it
// replaces an earlier value. Both are written only after the full vector was read. A null
// parameter gives false even if the element holds a valid value.
template <class Vector>
bool ReadProperty(ZTParameter* parameter, const std::string& name, const Poco::XML::Element* element, Vector& out)
{
    if (!parameter || !element)
        return false;
    Vector value{};
    if (!ReadVector(element->getChildElement(name), value))
        return false;
    parameter->mProperties[name] = value;
    out = value;
    return true;
}

} // namespace

namespace v {

void WriteXMLElement(const std::string& tag, bool value, std::ostream& out, const std::string& lineEnd)
{
    // Writes the digit itself, so the stream's boolalpha setting has no effect.
    out << '<' << tag << '>' << (value ? '1' : '0') << "</" << tag << '>' << lineEnd;
}

// WriteVector calls back into these scalar overloads for its components, so a vector with a new
// component type needs a matching one here.
void WriteXMLElement(const std::string& tag, int32_t value, std::ostream& out, const std::string& lineEnd) { WriteScalar(tag, value, out, lineEnd); }
void WriteXMLElement(const std::string& tag, uint32_t value, std::ostream& out, const std::string& lineEnd) { WriteScalar(tag, value, out, lineEnd); }
void WriteXMLElement(const std::string& tag, uint64_t value, std::ostream& out, const std::string& lineEnd) { WriteScalar(tag, value, out, lineEnd); }
void WriteXMLElement(const std::string& tag, float value, std::ostream& out, const std::string& lineEnd) { WriteScalar(tag, value, out, lineEnd); }
void WriteXMLElement(const std::string& tag, double value, std::ostream& out, const std::string& lineEnd) { WriteScalar(tag, value, out, lineEnd); }
void WriteXMLElement(const std::string& tag, const glm::uvec2& value, std::ostream& out, const std::string& lineEnd) { WriteVector(tag, value, out, lineEnd); }
void WriteXMLElement(const std::string& tag, const glm::uvec3& value, std::ostream& out, const std::string& lineEnd) { WriteVector(tag, value, out, lineEnd); }
void WriteXMLElement(const std::string& tag, const glm::vec2& value, std::ostream& out, const std::string& lineEnd) { WriteVector(tag, value, out, lineEnd); }
void WriteXMLElement(const std::string& tag, const glm::vec3& value, std::ostream& out, const std::string& lineEnd) { WriteVector(tag, value, out, lineEnd); }
void WriteXMLElement(const std::string& tag, const glm::vec4& value, std::ostream& out, const std::string& lineEnd) { WriteVector(tag, value, out, lineEnd); }
void WriteXMLElement(const std::string& tag, const glm::bvec2& value, std::ostream& out, const std::string& lineEnd) { WriteVector(tag, value, out, lineEnd); }
void WriteXMLElement(const std::string& tag, const glm::ivec2& value, std::ostream& out, const std::string& lineEnd) { WriteVector(tag, value, out, lineEnd); }
void WriteXMLElement(const std::string& tag, const glm::ivec3& value, std::ostream& out, const std::string& lineEnd) { WriteVector(tag, value, out, lineEnd); }
void WriteXMLElement(const std::string& tag, const glm::ivec4& value, std::ostream& out, const std::string& lineEnd) { WriteVector(tag, value, out, lineEnd); }
void WriteXMLElement(const std::string& tag, const glm::mat2& value, std::ostream& out, const std::string& lineEnd) { WriteMatrix(tag, value, out, lineEnd); }
void WriteXMLElement(const std::string& tag, const glm::mat3& value, std::ostream& out, const std::string& lineEnd) { WriteMatrix(tag, value, out, lineEnd); }
void WriteXMLElement(const std::string& tag, const glm::mat4& value, std::ostream& out, const std::string& lineEnd) { WriteMatrix(tag, value, out, lineEnd); }

// Matrices have no counterpart in this group: ReadMatrix serves ReadParameterValue alone.
bool GetXMLVector(const Poco::XML::Element* element, glm::ivec2& out) { return ReadVector(element, out); }
bool GetXMLVector(const Poco::XML::Element* element, glm::ivec3& out) { return ReadVector(element, out); }
bool GetXMLVector(const Poco::XML::Element* element, glm::ivec4& out) { return ReadVector(element, out); }
bool GetXMLVector(const Poco::XML::Element* element, glm::bvec2& out) { return ReadVector(element, out); }
bool GetXMLVector(const Poco::XML::Element* element, glm::vec2& out) { return ReadVector(element, out); }
bool GetXMLVector(const Poco::XML::Element* element, glm::vec3& out) { return ReadVector(element, out); }
bool GetXMLVector(const Poco::XML::Element* element, glm::vec4& out) { return ReadVector(element, out); }
bool GetXMLVector(const Poco::XML::Element* element, glm::uvec2& out) { return ReadVector(element, out); }
bool GetXMLVector(const Poco::XML::Element* element, glm::uvec3& out) { return ReadVector(element, out); }

// These apply the finite and range checks of ReadReal; on false, out keeps its value.
bool GetXMLNumber(const Poco::XML::Element* element, float& out) { return ReadReal(element, out); }
bool GetXMLNumber(const Poco::XML::Element* element, double& out) { return ReadReal(element, out); }

} // namespace v

// A value outside its table is written as entry 0 and does not survive a round trip: source factor
// 99 is saved as ZERO and read back as 0.
std::string SrcBlendFactorToString(int32_t value) { return WordOf(kSrcBlendFactors, value, 0); }
std::string DstBlendFactorToString(int32_t value) { return WordOf(kDstBlendFactors, value, 0); }
std::string BlendEquationToString(int32_t value) { return WordOf(kBlendEquations, value, 0); }
std::string PrimitiveTypeToString(v::PrimitiveType value)
{
    return WordOf(kPrimitiveTypes, static_cast<int32_t>(value), 0);
}
std::string CompareFuncToString(int32_t value) { return WordOf(kCompareFuncs, value, kCompareLess); }

// An unknown word gives the same entry as the writer's fallback, so a caller cannot tell it from a
// genuine ZERO.
int32_t SrcBlendFactorFromString(const std::string& text) { return FindWord(kSrcBlendFactors, text, 0); }
int32_t DstBlendFactorFromString(const std::string& text) { return FindWord(kDstBlendFactors, text, 0); }
int32_t BlendEquationFromString(const std::string& text) { return FindWord(kBlendEquations, text, 0); }
int32_t CompareFuncFromString(const std::string& text) { return FindWord(kCompareFuncs, text, kCompareLess); }
v::PrimitiveType PrimitiveTypeFromString(const std::string& text)
{
    // The cast needs no range check: FindWord returns either 0 or an index below the table size,
    // which the static_assert ties to PRIMITIVE_COUNT.
    return static_cast<v::PrimitiveType>(FindWord(kPrimitiveTypes, text, 0));
}
int32_t TextureWrapFromString(const std::string& text) { return FindWord(kWraps, text, 0); }

// All four settings are written each time, and out-of-range values become NEAREST or REPEAT, so no
// empty word is produced here.
void ZTLoader::WriteSamplerState(const v::SamplerState& state, std::ostream& out, const std::string& lineEnd)
{
    out << "<samplerState>" << lineEnd;
    v::WriteXMLCDATAElement("minFilter", WordOf(kMinFilters, state.minFilter, 0), out, lineEnd);
    v::WriteXMLCDATAElement("magFilter", WordOf(kMagFilters, state.magFilter, 0), out, lineEnd);
    v::WriteXMLCDATAElement("wrapS", WordOf(kWraps, state.wrapS, 0), out, lineEnd);
    v::WriteXMLCDATAElement("wrapT", WordOf(kWraps, state.wrapT, 0), out, lineEnd);
    out << "</samplerState>" << lineEnd;
}

// Changes only the settings whose word is present and not empty, so defaults must be in state
// before the call. A word that is present but unknown does overwrite: "mirror" for wrapS sets
// REPEAT.
void ZTLoader::ReadSamplerState(v::SamplerState& state, const Poco::XML::Element* element)
{
    const Poco::XML::Element* sampler = element ? element->getChildElement("samplerState") : nullptr;
    if (!sampler)
        return;
    std::string word;
    if (ReadWord(sampler, "minFilter", word))
        state.minFilter = TextureMinFilterFromString(word);
    if (ReadWord(sampler, "magFilter", word))
        state.magFilter = FindWord(kMagFilters, word, 0);
    if (ReadWord(sampler, "wrapS", word))
        state.wrapS = TextureWrapFromString(word);
    if (ReadWord(sampler, "wrapT", word))
        state.wrapT = TextureWrapFromString(word);
}

// A mode outside 0 to 2 is written as an empty word, unlike the sampler settings. ReadWord treats
// that as absent, so reading it back leaves the caller's mode alone instead of making it
// READ_ONLY.
void ZTLoader::WriteImageParams(int32_t accessMode, std::ostream& out, const std::string& lineEnd)
{
    out << "<imageParams>" << lineEnd;
    v::WriteXMLCDATAElement("accessMode", WordOf(kImageAccess, accessMode, -1), out, lineEnd);
    out << "</imageParams>" << lineEnd;
}

void ZTLoader::ReadImageParams(int32_t& accessMode, const Poco::XML::Element* element)
{
    const Poco::XML::Element* params = element ? element->getChildElement("imageParams") : nullptr;
    std::string word;
    // A missing imageParams element arrives here as null, for which ReadWord returns false.
    if (ReadWord(params, "accessMode", word))
        accessMode = FindWord(kImageAccess, word, 0);
}

// Each constant is written in the form its uniform type reads back.
void ZTLoader::WriteParameterValue(ZTParameter* parameter, std::ostream& out, const std::string& lineEnd)
{
    if (!parameter)
        return;
    const v::ShaderParameter* uniform = parameter->GetUniform();
    // The type itself is not written, so the value must be read into a uniform of the same type.
    // INT1 and FLOAT1 put the number directly in the value element; the others nest components or
    // columns.
    switch (uniform->mType) {
    case v::ShaderParameter::INT1: v::WriteXMLElement("value", UniformValue<int32_t>(uniform), out, lineEnd); break;
    case v::ShaderParameter::INT2: v::WriteXMLElement("value", UniformValue<glm::ivec2>(uniform), out, lineEnd); break;
    case v::ShaderParameter::INT3: v::WriteXMLElement("value", UniformValue<glm::ivec3>(uniform), out, lineEnd); break;
    case v::ShaderParameter::INT4: v::WriteXMLElement("value", UniformValue<glm::ivec4>(uniform), out, lineEnd); break;
    case v::ShaderParameter::FLOAT1: v::WriteXMLElement("value", UniformValue<float>(uniform), out, lineEnd); break;
    case v::ShaderParameter::FLOAT2: v::WriteXMLElement("value", UniformValue<glm::vec2>(uniform), out, lineEnd); break;
    case v::ShaderParameter::FLOAT3: v::WriteXMLElement("value", UniformValue<glm::vec3>(uniform), out, lineEnd); break;
    case v::ShaderParameter::FLOAT4: v::WriteXMLElement("value", UniformValue<glm::vec4>(uniform), out, lineEnd); break;
    case v::ShaderParameter::FLOAT_MAT22: v::WriteXMLElement("value", UniformValue<glm::mat2>(uniform), out, lineEnd); break;
    case v::ShaderParameter::FLOAT_MAT33: v::WriteXMLElement("value", UniformValue<glm::mat3>(uniform), out, lineEnd); break;
    case v::ShaderParameter::FLOAT_MAT44: v::WriteXMLElement("value", UniformValue<glm::mat4>(uniform), out, lineEnd); break;
    // Other types write no value element, and ReadParameterValue skips them likewise.
    default: break;
    }
}

// Parses the value child by the uniform's current type and hands it to the matching setter. A
// value of another shape, such as a bare number where FLOAT3 needs x, y and z, fails to read,
// leaves the uniform as it was and sends no change notice.
void ZTLoader::ReadParameterValue(ZTParameter* parameter, const Poco::XML::Element* element)
{
    if (!parameter || !element)
        return;
    const Poco::XML::Element* value = element->getChildElement("value");
    if (!value)
        return;
    v::ShaderParameter* uniform = parameter->GetUniform();
    bool read = false;
    switch (uniform->mType) {
    case v::ShaderParameter::INT1: {
        int32_t x = 0;
        // The assignment is intended: it tests the outcome and keeps it for the notice at the end.
        if ((read = ReadScalar(value, x)))
            uniform->SetInt(x);
        break;
    }
    case v::ShaderParameter::INT2: {
        // May start out uninitialised; ReadVector assigns it in full before returning true, the
        // only case in which it is used.
        glm::ivec2 x;
        if ((read = ReadVector(value, x)))
            uniform->SetInt2(glm::value_ptr(x));
        break;
    }
    case v::ShaderParameter::INT3: {
        glm::ivec3 x;
        if ((read = ReadVector(value, x)))
            uniform->SetInt3(glm::value_ptr(x));
        break;
    }
    case v::ShaderParameter::INT4: {
        glm::ivec4 x;
        if ((read = ReadVector(value, x)))
            uniform->SetInt4(glm::value_ptr(x));
        break;
    }
    case v::ShaderParameter::FLOAT1: {
        float x = 0.0f;
        if ((read = ReadScalar(value, x)))
            uniform->SetFloat(x);
        break;
    }
    case v::ShaderParameter::FLOAT2: {
        glm::vec2 x;
        if ((read = ReadVector(value, x)))
            uniform->SetFloat2(glm::value_ptr(x));
        break;
    }
    case v::ShaderParameter::FLOAT3: {
        glm::vec3 x;
        if ((read = ReadVector(value, x)))
            uniform->SetFloat3(glm::value_ptr(x));
        break;
    }
    case v::ShaderParameter::FLOAT4: {
        glm::vec4 x;
        if ((read = ReadVector(value, x)))
            uniform->SetFloat4(glm::value_ptr(x));
        break;
    }
    case v::ShaderParameter::FLOAT_MAT22: {
        glm::mat2 x;
        // value_ptr exposes the four floats first column first, the order in which ReadMatrix
        // filled them.
        if ((read = ReadMatrix(value, x)))
            uniform->SetMat2(glm::value_ptr(x));
        break;
    }
    case v::ShaderParameter::FLOAT_MAT33: {
        glm::mat3 x;
        if ((read = ReadMatrix(value, x)))
            uniform->SetMat3(glm::value_ptr(x));
        break;
    }
    case v::ShaderParameter::FLOAT_MAT44: {
        glm::mat4 x;
        if ((read = ReadMatrix(value, x)))
            uniform->SetMat4(glm::value_ptr(x));
        break;
    }
    default: break;
    }
    // One place for all types, reached after the setter has run, so listeners are not told before
    // the new value is in place.
    if (read)
        parameter->FireValueChangedIfDirty();
}

bool ZTLoader::ReadParameterProperty(ZTParameter* parameter, const std::string& name, const Poco::XML::Element* element,
                                     glm::ivec2& out)
{
    // The type of out decides whether integers or floats are parsed and put into mProperties.
    return ReadProperty(parameter, name, element, out);
}

bool ZTLoader::ReadParameterProperty(ZTParameter* parameter, const std::string& name, const Poco::XML::Element* element,
                                     glm::vec2& out)
{
    // Components pass through ReadReal here, so a NaN in either one rejects the whole property.
    return ReadProperty(parameter, name, element, out);
}
