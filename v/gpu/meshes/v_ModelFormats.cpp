/*
 * Recognises a model format from the first bytes of a file and maps formats to file extensions.
 * DetectModelFormat tries one predicate after another and the first match wins: fixed signatures
 * are tested on the raw bytes, then text formats once a byte-order mark and leading blanks are
 * skipped. OBJ comes last because it has no signature and is judged line by line. The ModelFormat
 * values index the extension table, so the two must keep the same order.
 */
#include "v/gpu/meshes/v_ModelFormats.h"

#include <algorithm>
#include <cctype>
#include <cstdint>

namespace v {

namespace {

constexpr const char* kExtensions[] = {"", "obj", "fbx", "dae", "gltf", "glb", "ply", "x"};
// Catches a missing or extra entry, but not two entries in the wrong order.
static_assert(std::size(kExtensions) == MODEL_FORMAT_COUNT);

bool StartsWith(std::string_view text, std::string_view prefix)
{
    // substr clamps to the text's length, so a text shorter than the prefix simply compares
    // unequal.
    return text.substr(0, prefix.size()) == prefix;
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

bool IsSpace(char c)
{
    return IsBlank(c) || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

// Text formats may begin with a byte-order mark and blank lines.
std::string_view SkipLeadingSpace(std::string_view text)
{
    if (StartsWith(text, "\xEF\xBB\xBF"))
        text.remove_prefix(3);
    while (!text.empty() && IsSpace(text.front()))
        text.remove_prefix(1);
    return text;
}

bool ContainsNoCase(std::string_view text, std::string_view part)
{
    return std::search(text.begin(), text.end(), part.begin(), part.end(), [](char a, char b) {
               // tolower is undefined for negative values, which a plain char above 127 can have,
               // hence the casts.
               return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
           }) != text.end();
}

bool IsGLB(std::string_view head)
{
    // The GLB header is 12 bytes: the magic, the version and the total length, four bytes each.
    if (head.size() < 12 || !StartsWith(head, "glTF"))
        return false;
    // Going through unsigned char keeps a byte such as 0x80 from being sign-extended to
    // 0xFFFFFF80.
    const auto byte = [&](size_t i) { return static_cast<uint32_t>(static_cast<unsigned char>(head[i])); };
    // The version is little-endian and is put together by shifts, whatever the host's byte order:
    // 02 00 00 00 gives 2.
    const uint32_t version = byte(4) | byte(5) << 8 | byte(6) << 16 | byte(7) << 24;
    return version == 1 || version == 2;
}

// "xof ", a four-digit version, the encoding and the float width.
bool IsX(std::string_view head)
{
    // The length check covers the fixed offsets below. In "xof 0303txt 0032" the version is bytes
    // 4 to 7, the encoding 8 to 11 and the width 12 to 15.
    if (head.size() < 16 || !StartsWith(head, "xof "))
        return false;
    if (!std::all_of(head.begin() + 4, head.begin() + 8, [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    const std::string_view encoding = head.substr(8, 4);
    const std::string_view width = head.substr(12, 4);
    return (encoding == "txt " || encoding == "bin " || encoding == "tzip" || encoding == "bzip") &&
           (width == "0032" || width == "0064");
}

bool IsPLY(std::string_view head)
{
    return StartsWith(head, "ply\nformat ") || StartsWith(head, "ply\r\nformat ") || StartsWith(head, "ply\rformat ");
}

// Each line of text as far as the head reaches, the last one only when it is complete.
template <class Visit>
void ForEachLine(std::string_view text, bool headIsWhole, Visit&& visit)
{
    while (!text.empty()) {
        // Either character ends a line, so "a\r\nb" gives "a", an empty line and "b". The visitor
        // returns false to stop early.
        const size_t end = text.find_first_of("\r\n");
        if (end == std::string_view::npos) {
            if (headIsWhole)
                visit(text);
            return;
        }
        if (!visit(text.substr(0, end)))
            return;
        text.remove_prefix(end + 1);
    }
}

// The text's lines up to the first statement, comments (';') and blank lines skipped, name the FBX header.
bool IsASCIIFBX(std::string_view text)
{
    bool found = false;
    // The head may be cut, yet its last line is visited too: only a prefix is tested, so a cut can
    // hide a match but not make one.
    ForEachLine(text, true, [&](std::string_view line) {
        while (!line.empty() && IsBlank(line.front()))
            line.remove_prefix(1);
        if (line.empty() || line.front() == ';')
            return true;
        found = StartsWith(line, "FBXHeaderExtension:");
        return false;
    });
    return found;
}

bool IsCollada(std::string_view text)
{
    // The root element may follow an XML declaration or comments, so it is searched for in the
    // whole head.
    return !text.empty() && text.front() == '<' && ContainsNoCase(text, "<collada");
}

// A JSON object that names one of the properties every glTF asset has at its top.
bool IsGLTF(std::string_view text)
{
    if (text.empty() || text.front() != '{')
        return false;
    // The head may end in the middle of the JSON, so keys are searched as text, not parsed. The
    // quotes make each match a whole string.
    static constexpr std::string_view kKeys[] = {"\"asset\"", "\"accessors\"", "\"bufferViews\"", "\"buffers\"",
                                                 "\"meshes\"", "\"nodes\"", "\"scenes\""};
    return std::any_of(std::begin(kKeys), std::end(kKeys),
                       [&](std::string_view key) { return text.find(key) != std::string_view::npos; });
}

// Every line is a comment, blank, or a statement the OBJ format has; at least one statement is found.
bool IsOBJ(std::string_view text, bool headIsWhole)
{
    static constexpr std::string_view kStatements[] = {
        "v", "vt", "vn", "vp", "f", "fo", "l", "p", "o", "g", "s", "mg", "usemtl", "mtllib", "cstype", "deg", "bmat",
        "step", "curv", "curv2", "surf", "parm", "trim", "hole", "scrv", "sp", "end", "con", "bevel", "c_interp",
        "d_interp", "lod", "shadow_obj", "trace_obj", "ctech", "stech", "maplib", "usemap"};
    // A zero byte marks the content as binary rather than OBJ text.
    if (text.find('\0') != std::string_view::npos)
        return false;
    bool statement = false;
    bool valid = true;
    bool continued = false;
    ForEachLine(text, headIsWhole, [&](std::string_view line) {
        const bool continues = !line.empty() && line.back() == '\\';
        // A line after a trailing backslash carries on the statement before it, so it has no
        // keyword to check.
        if (continued) {
            continued = continues;
            return true;
        }
        continued = continues;
        while (!line.empty() && IsBlank(line.front()))
            line.remove_prefix(1);
        if (line.empty() || line.front() == '#')
            return true;
        // The keyword runs to the first blank or the line's end and is compared whole: "vn 0 0 1"
        // gives "vn", while "vx 1" is rejected.
        const std::string_view keyword = line.substr(0, std::find_if(line.begin(), line.end(), IsBlank) - line.begin());
        valid = std::find(std::begin(kStatements), std::end(kStatements), keyword) != std::end(kStatements);
        statement = true;
        return valid;
    });
    // A text of nothing but comments and blank lines stays valid but has no statement, so it is
    // not OBJ.
    return valid && statement;
}

} // namespace

ModelFormat DetectModelFormat(std::string_view head)
{
    // The last line of a cut head may be cut itself.
    const bool headIsWhole = head.size() < kModelHeadBytes;
    // A head of exactly 65536 bytes counts as cut, since nothing here tells whether the file goes
    // on.
    head = head.substr(0, kModelHeadBytes);
    if (IsGLB(head))
        return ModelFormat::GLB;
    // The length is given because the signature's 21st byte is a zero, where a view made from the
    // bare literal would end.
    if (StartsWith(head, std::string_view("Kaydara FBX Binary  \0", 21)))
        return ModelFormat::FBX;
    if (IsX(head))
        return ModelFormat::X;
    if (IsPLY(head))
        return ModelFormat::PLY;
    const std::string_view text = SkipLeadingSpace(head);
    if (IsASCIIFBX(text))
        return ModelFormat::FBX;
    if (IsCollada(text))
        return ModelFormat::DAE;
    if (IsGLTF(text))
        return ModelFormat::GLTF;
    if (IsOBJ(text, headIsWhole))
        return ModelFormat::OBJ;
    return ModelFormat::NONE;
}

const char* ModelFormatExtension(ModelFormat format)
{
    const auto index = static_cast<size_t>(format);
    // A value outside the enum gives "" instead of reading past the table.
    return index < MODEL_FORMAT_COUNT ? kExtensions[index] : "";
}

const std::string& ModelFormatList()
{
    // Built once, on the first call; index 0 is left out because NONE has no extension.
    static const std::string list = [] {
        std::string names;
        for (size_t i = 1; i < MODEL_FORMAT_COUNT; ++i)
            names += (names.empty() ? "" : ", ") + std::string(kExtensions[i]);
        return names;
    }();
    return list;
}

} // namespace v
