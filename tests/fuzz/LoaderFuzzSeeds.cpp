#include "tests/fuzz/LoaderFuzzSeeds.h"

#include "document/ZTDocument.h"
#include "project/ZTLoader.h"
#include "parameters/ZTParameter.h"
#include "parameters/ZTParameterFrame.h"
#include "parameters/ZTParameterTexture.h"
#include "document/ZTPass.h"
#include "document/ZTRenderPass.h"

#include "v/core/files/v_Util.h"
#include "v/core/text/v_Text.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

const char* kDeclaration = "<?xml version='1.0' encoding='UTF-8'?>";
const char* kRoot = "<ztxml v='20' a='GL3'>";

bool WriteBytes(const std::filesystem::path& path, const std::string& bytes)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    file.close();
    if (!file)
        std::fprintf(stderr, "zt_loader_fuzz: cannot write %s\n", path.c_str());
    return static_cast<bool>(file);
}

// The plain export form around other roots or more than one document element.
std::string Export(const std::string& documents, const std::string& root = kRoot,
                   const std::string& rootName = "ztxml")
{
    return std::string(kDeclaration) + "\n" + root + "\n" + documents + "\n</" + rootName + ">\n";
}

// A document with both pass types, several render passes and every parameter kind the factory makes,
// on the document and on a pass.
std::unique_ptr<ZTDocument> MakeFullDocument()
{
    std::unique_ptr<ZTDocument> document = ZTDocument::CreateDefault();
    document->AddRenderPass();
    document->AddComputePass();
    ZTPass* pass = document->GetPasses()[1];
    pass->SetLabel("Second <pass> & \"more\" ]]>");
    for (int type = 0; type < ZTParameter::TYPE_COUNT; ++type) {
        if (std::unique_ptr<ZTParameter> parameter = ZTParameter::CreateDefault(type, document.get(), nullptr))
            document->AddParameter(std::move(parameter));
        if (std::unique_ptr<ZTParameter> parameter = ZTParameter::CreateDefault(type, document.get(), pass))
            pass->AddParameter(std::move(parameter));
    }
    // Parameters that follow a pass store its index, which the reader resolves once every pass exists.
    auto* target = static_cast<ZTRenderPass*>(document->GetPasses()[0]);
    std::vector<ZTParameter*> parameters;
    std::ranges::copy(document->GetParameters(), std::back_inserter(parameters));
    std::ranges::copy(pass->GetParameters(), std::back_inserter(parameters));
    for (ZTParameter* parameter : parameters) {
        if (parameter->GetType() == ZTParameter::FRAME_RESOLUTION)
            static_cast<ZTParameterFrameResolution*>(parameter)->SetRenderPass(target);
        else if (parameter->GetType() == ZTParameter::FRAME_PREV_PASS)
            static_cast<ZTParameterPrevPass*>(parameter)->SetRenderPass(target);
    }
    return document;
}

bool IsWordChar(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.';
}

// Every free-standing number of the text (attribute values, element text, numbers in lists)
// replaced by one value; names with digits in them stay as they are.
std::string ReplaceNumbers(const std::string& text, const std::string& value)
{
    std::string result;
    result.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        const bool digit = std::isdigit(static_cast<unsigned char>(text[i]));
        const bool sign = text[i] == '-' && i + 1 < text.size() && std::isdigit(static_cast<unsigned char>(text[i + 1]));
        if ((digit || sign) && (i == 0 || !IsWordChar(text[i - 1]))) {
            size_t end = i + 1;
            while (end < text.size() && (std::isdigit(static_cast<unsigned char>(text[end])) || text[end] == '.' ||
                                         text[end] == 'e' || text[end] == 'E' || text[end] == '+' || text[end] == '-'))
                ++end;
            if (end == text.size() || !IsWordChar(text[end]))
                result += value;
            else
                result.append(text, i, end - i);
            i = end;
            continue;
        }
        result += text[i++];
    }
    return result;
}

// Long character data (the shader sources) cut short: mutations of the small rest reach more of the reader.
std::string ShortenSources(const std::string& text)
{
    const std::string open = "<![CDATA[";
    std::string result;
    size_t from = 0;
    for (size_t begin = text.find(open); begin != std::string::npos; begin = text.find(open, from)) {
        const size_t content = begin + open.size();
        const size_t end = text.find("]]>", content);
        if (end == std::string::npos)
            break;
        result.append(text, from, content - from);
        result.append(text, content, end - content > 64 ? 0 : end - content);
        from = end;
    }
    return result + text.substr(from);
}

// The text without the first element of that name (and what it holds).
std::string RemoveElement(const std::string& text, const std::string& name)
{
    const size_t begin = text.find("<" + name + ">");
    const std::string close = "</" + name + ">";
    const size_t end = text.find(close, begin);
    if (begin == std::string::npos || end == std::string::npos)
        return text;
    return text.substr(0, begin) + text.substr(end + close.size());
}

std::string Repeat(const std::string& piece, size_t count)
{
    std::string result;
    result.reserve(piece.size() * count);
    for (size_t i = 0; i < count; ++i)
        result += piece;
    return result;
}

// Element names, attribute names and upper-case words (the enumeration words) of the text.
std::set<std::string> CollectWords(const std::string& text)
{
    std::set<std::string> words;
    auto nameEnd = [&](size_t from) {
        while (from < text.size() &&
               (std::isalnum(static_cast<unsigned char>(text[from])) || text[from] == '_' || text[from] == '-'))
            ++from;
        return from;
    };
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '<' && i + 1 < text.size() && std::isalpha(static_cast<unsigned char>(text[i + 1]))) {
            const std::string name = text.substr(i + 1, nameEnd(i + 1) - i - 1);
            words.insert("<" + name);
            words.insert("</" + name + ">");
        } else if (text[i] == '=' && i + 1 < text.size() && text[i + 1] == '\'') {
            size_t begin = i;
            while (begin > 0 && std::isalnum(static_cast<unsigned char>(text[begin - 1])))
                --begin;
            if (begin < i)
                words.insert(" " + text.substr(begin, i - begin) + "='");
        } else if (std::isupper(static_cast<unsigned char>(text[i])) && (i == 0 || !IsWordChar(text[i - 1]))) {
            size_t end = i;
            while (end < text.size() && (std::isupper(static_cast<unsigned char>(text[end])) ||
                                         std::isdigit(static_cast<unsigned char>(text[end])) || text[end] == '_'))
                ++end;
            if (end - i >= 2 && (end == text.size() || !IsWordChar(text[end])))
                words.insert(text.substr(i, end - i));
        }
    }
    return words;
}

// The text in UTF-16 or UTF-32 of either byte order, with or without its byte-order mark.
std::string Encoded(const std::string& text, size_t width, bool bigEndian, bool mark)
{
    std::vector<uint32_t> units;
    if (width == 2)
        utf8::utf8to16(text.begin(), text.end(), std::back_inserter(units));
    else
        utf8::utf8to32(text.begin(), text.end(), std::back_inserter(units));
    if (mark)
        units.insert(units.begin(), 0xFEFF);
    std::string bytes;
    for (const uint32_t unit : units)
        for (size_t i = 0; i < width; ++i)
            bytes += static_cast<char>(unit >> (8 * (bigEndian ? width - 1 - i : i)));
    return bytes;
}

// An export that declares another encoding and a document type whose internal entity its document holds
// as text, referenced the given number of times: in UTF-8 the scan refuses the document type, in
// another encoding only the encoding check stands between it and the parser.
std::string WithDocumentType(const std::string& documentElement, const std::string& encoding, size_t references)
{
    std::string document = documentElement;
    const size_t open = document.find("<document");
    const size_t content = document.find('>', open);
    if (content != std::string::npos)
        document.insert(content + 1, Repeat("&e;", references));
    return "<?xml version='1.0' encoding='" + encoding + "'?>\n<!DOCTYPE ztxml [<!ENTITY e \"" +
           std::string(500, 'e') + "\">]>\n" + kRoot + "\n" + document + "\n</ztxml>\n";
}

bool WriteDictionary(const std::filesystem::path& path, const std::string& text)
{
    // Words of the XML syntax itself, escaped for the dictionary format by hand.
    std::string dictionary = "\"<?xml version='1.0' encoding='UTF-8'?>\"\n"
                             "\"<ztxml v='20' a='GL3'>\"\n"
                             "\"<![CDATA[\"\n\"]]>\"\n\"<!DOCTYPE \"\n\"<!ENTITY \"\n\"SYSTEM \"\n"
                             "\"&#x\"\n\"&amp;\"\n\"/>\"\n\"\\x78\\x9c\"\n";
    for (const std::string& word : CollectWords(text))
        dictionary += "\"" + word + "\"\n";
    return WriteBytes(path, dictionary);
}

} // namespace

bool WriteLoaderSeeds(const std::string& folder)
{
    namespace fs = std::filesystem;
    const fs::path root(folder);
    const fs::path seeds = root / "seeds";
    std::error_code error;
    fs::create_directories(seeds, error);
    if (error) {
        std::fprintf(stderr, "zt_loader_fuzz: cannot create %s: %s\n", seeds.c_str(), error.message().c_str());
        return false;
    }

    bool ok = true;
    std::string savedPath = (seeds / "default").string();
    std::unique_ptr<ZTDocument> defaultDocument = ZTDocument::CreateDefault();
    if (!ZTLoader::Save(defaultDocument.get(), savedPath)) {
        std::fprintf(stderr, "zt_loader_fuzz: the default project was not saved\n");
        ok = false;
    }
    const std::string defaultElement = ZTLoader::WriteDocument(defaultDocument.get());
    std::unique_ptr<ZTDocument> fullDocument = MakeFullDocument();
    std::string fullPath = (seeds / "full").string();
    if (!ZTLoader::Save(fullDocument.get(), fullPath)) {
        std::fprintf(stderr, "zt_loader_fuzz: the full project was not saved\n");
        ok = false;
    }
    const std::string fullElement = ZTLoader::WriteDocument(fullDocument.get());
    const std::string shortElement = ShortenSources(fullElement);

    const std::string defaultExport = ZTLoader::WriteExport(defaultDocument.get());
    const std::string fullExport = ZTLoader::WriteExport(fullDocument.get());
    const std::string saved = v::ReadFile(savedPath);
    const std::pair<const char*, std::string> files[] = {
        {"default.xml", defaultExport},
        {"full.xml", fullExport},
        {"short-sources.xml", Export(shortElement)},
        {"two-documents.xml", Export(ShortenSources(defaultElement) + shortElement)},
        {"other-root.xml", Export(defaultElement, "<project v='20'>", "project")},
        {"version-3.xml", Export(defaultElement, "<ztxml v='3' a='GL3'>")},
        {"no-version.xml", Export(defaultElement, "<ztxml a='ES2'>")},
        {"no-passes.xml", Export(RemoveElement(defaultElement, "passes"))},
        // Sizes, counts, indices and codes out of every range.
        {"numbers-negative.xml", Export(ReplaceNumbers(shortElement, "-1"))},
        {"numbers-int-overflow.xml", Export(ReplaceNumbers(shortElement, "2147483648"))},
        {"numbers-huge.xml", Export(ReplaceNumbers(shortElement, "99999999999999999999"))},
        {"numbers-float-overflow.xml", Export(ReplaceNumbers(shortElement, "1e39"))},
        {"numbers-nan.xml", Export(ReplaceNumbers(shortElement, "nan"))},
        {"truncated.ztproj", saved.substr(0, saved.size() / 2)},
        {"not-zlib.ztproj", "xThis file starts like a zlib stream and is none."},
        {"deep.ztproj", v::Deflate(std::string(kDeclaration) + kRoot + "<document>" + Repeat("<a>", 200000) +
                                   Repeat("</a>", 200000) + "</document></ztxml>")},
        {"padded.ztproj", v::Deflate(std::string(kDeclaration) + kRoot + defaultElement +
                                     std::string(64 * 1024, ' ') + "</ztxml>")},
        {"external-entity.xml", std::string(kDeclaration) +
                                    "<!DOCTYPE ztxml [<!ENTITY e SYSTEM \"file:///etc/passwd\">]>" + kRoot +
                                    "<document><name>&e;</name></document></ztxml>"},
        {"entity-expansion.xml",
         std::string(kDeclaration) +
             "<!DOCTYPE ztxml [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
             "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\"><!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">"
             "<!ENTITY e \"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\"><!ENTITY f \"&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;\">"
             "<!ENTITY g \"&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;\"><!ENTITY h \"&g;&g;&g;&g;&g;&g;&g;&g;&g;&g;\">]>" +
             kRoot + "<document><name>&h;</name></document></ztxml>"},
        // Other encodings, each with a document type.
        {"utf16le-document-type.xml", Encoded(WithDocumentType(shortElement, "UTF-16", 4), 2, false, true)},
        {"utf16be-document-type.xml", Encoded(WithDocumentType(shortElement, "UTF-16", 4), 2, true, true)},
        {"utf16le-no-mark.xml", Encoded(WithDocumentType(defaultElement, "UTF-16LE", 1), 2, false, false)},
        {"utf32le-document-type.xml", Encoded(WithDocumentType(defaultElement, "UTF-32", 4), 4, false, true)},
        {"utf32be-no-mark.xml", Encoded(WithDocumentType(defaultElement, "UTF-32BE", 1), 4, true, false)},
        // A few kilobytes that the parser would expand to gigabytes.
        {"utf16le-amplified.ztproj",
         v::Deflate(Encoded(WithDocumentType("<document></document>", "UTF-16", 700000), 2, false, true))},
    };
    for (const auto& [name, bytes] : files)
        ok = WriteBytes(seeds / name, bytes) && ok;
    return WriteDictionary(root / "loader.dict", fullExport) && ok;
}
