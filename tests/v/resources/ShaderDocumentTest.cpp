/*
 * Sends shader documents through the resource registry in both directions: XML, plain or
 * zlib-compressed, becomes shader resources, and shader resources become XML again. The reading
 * tests build a document in memory or in a temporary file, load it, and compare the stored type,
 * parameters, profiles and sources, or the log lines for bad input. The writing tests fill a
 * shader through the registry, write its node and pass the result to the loader, to xmllint or to
 * Python. The fixture's device counts releases, which shows when old contents are given up.
 */
#include "ResourceTestSupport.h"

#include "TestShaders.h"
#include "v/assets/shaders/v_SPIRVCross.h"
#include "v/gpu/textures/v_Texture.h"

#include <Poco/Pipe.h>
#include <Poco/PipeStream.h>
#include <Poco/Process.h>
#include <Poco/StreamCopier.h>

#include <cstring>
#include <map>

using v::ShaderParameter;
using v::ShaderResource;
using v::ShaderStage;

namespace {

// Portable GLSL that the tests store under profile "V"; asking for "SPV" afterwards makes the
// registry compile it, so the text has to stay valid for a real compiler.
const char* const kVertex = R"(#version 450
layout(push_constant) uniform PushConstants { mat4 mvp; } vs_pcs;
layout(location = 0) in vec3 position;
void main() { gl_Position = vs_pcs.mvp * vec4(position, 1.0); }
)";

// Runs a program with arguments; its exit code, with standard output and error in output.
int RunProgram(const std::string& program, const std::vector<std::string>& arguments, std::string& output)
{
    // One pipe serves both output streams, so error text lands in the same string and can be shown
    // when a check fails.
    Poco::Pipe out;
    Poco::ProcessHandle handle = Poco::Process::launch(program, arguments, nullptr, &out, &out);
    Poco::PipeInputStream stream(out);
    // copyToString appends, so text from an earlier run has to go first.
    output.clear();
    // Reads to the end of the stream before waiting. With the order reversed, a child that fills
    // the pipe would block on its write while this side waits for its exit.
    Poco::StreamCopier::copyToString(stream, output);
    return handle.wait();
}

} // namespace

// Rules checked here: shaders are found at any of these nesting depths whatever the outer elements
// are called, both quote styles work, the first parameter of an id wins, and the last source of a
// profile wins.
TEST_F(ResourceTest, ReaderStoresSourcesAndParametersAsTheFormatSays)
{
    const std::string id = Id("read");
    const std::string document =
        "<?xml version='1.0' encoding='UTF-8'?>\n<anything><group>\n"
        "<shader id=\"" + id + "\" type='FRAGMENT'>\n"
        "  <source profile='GL3'><![CDATA[\n  void main() {}\n]]></source>\n"
        "  <parameter id='time' type='FLOAT1' name='Time'/>\n"
        "  <parameter id=\"texture0\" type=\"SAMPLER\" name=\"\"/>\n"
        "  <parameter id='time' type='INT4' name='again'/>\n"
        "  <!-- <source profile='GL2'>commented out</source> -->\n"
        "  <source profile='ES3-300'>first</source>\n"
        "  <source profile='ES3-300'>\t second <![CDATA[& more]]> </source>\n"
        "  <parameter id='odd' type='float4' name='Odd'/>\n"
        "</shader></group></anything>\n";
    mResources.LoadShadersFromString(document);

    ShaderResource* shader = mResources.GetShaderResource(id);
    ASSERT_NE(shader, nullptr);
    EXPECT_EQ(shader->mType, ShaderStage::FRAGMENT);
    // ES3-300 comes first although the document gives GL3 first, so the list doesn't follow
    // document order. GL2 is absent because its source sits inside an XML comment.
    EXPECT_EQ(mResources.GetShaderProfiles(id), (std::vector<std::string>{"ES3-300", "GL3"}));
    // Leading white space is dropped but the tail is kept: "\n  void main() {}\n" loses its first
    // newline and two spaces and keeps the last newline.
    EXPECT_EQ(mResources.GetShaderSource(id, "GL3"), "void main() {}\n");
    // Plain text and CDATA of one element are joined before trimming: "\t second ", "& more" and "
    // " give "second & more ". The earlier source "first" is replaced, not extended.
    EXPECT_EQ(mResources.GetShaderSource(id, "ES3-300"), "second & more ");
    // Four parameters are declared and three are kept, because the second 'time' is ignored along
    // with its type INT4 and its name.
    ASSERT_EQ(shader->mParameters.size(), 3u);
    EXPECT_EQ(shader->mParameters[0].mName, "Time");
    EXPECT_EQ(shader->mParameters[0].mType, ShaderParameter::FLOAT1);
    EXPECT_EQ(shader->mParameters[1].mType, ShaderParameter::SAMPLER);
    // Type names are case-sensitive: 'float4' is not FLOAT4. The parameter still gets its place in
    // the list, with type NONE.
    EXPECT_EQ(shader->mParameters[2].mType, ShaderParameter::NONE);
    // The document format has no count attribute, so parameters that are read get a count of 1.
    for (const auto& parameter : shader->mParameters)
        EXPECT_EQ(parameter.mCount, 1);
    mResources.RemoveResource(id);
}

// A second document with the same id and type must refill the existing object, since callers may
// still hold its pointer. Parameters and sources are replaced as a whole, not merged.
TEST_F(ResourceTest, ReadingAgainReloadsInPlace)
{
    const std::string id = Id("reload");
    // The two documents differ just in the parameter id. The SPIR-V is binary and therefore
    // travels as Base64 inside the source element.
    auto document = [&](const std::string& parameter, const std::string& text) {
        return "<root><shader id='" + id + "' type='FRAGMENT'><parameter id='" + parameter +
               "' type='FLOAT2' name=''/><source profile='SPV'>" + v::EncodeBase64(text) +
               "</source></shader></root>";
    };
    sc::SPIRVCross compiler;
    std::vector<uint32_t> words;
    std::string log;
    // Real SPIR-V is needed, because the GL3 text requested below is translated from it.
    ASSERT_TRUE(compiler.GLSLToSPV(2, "#version 450\nlayout(location=0) out vec4 c;\nvoid main(){c=vec4(1);}\n",
                                   words, log));
    const std::string spv = sc::SPIRVCross::SPVToBytes(words);

    mResources.LoadShadersFromString(document("first", spv));
    ShaderResource* shader = mResources.GetShaderResource(id);
    ASSERT_NE(shader, nullptr);
    EXPECT_EQ(mResources.GetShaderSource(id, "SPV"), spv);
    // This request has a side effect: the translation is stored as a second profile next to SPV,
    // which the next check counts.
    ASSERT_FALSE(mResources.GetShaderSource(id, "GL3").empty());
    EXPECT_EQ(mResources.GetShaderProfiles(id).size(), 2u);
    // Taken after the first load, so that releases caused by loading and translating don't count
    // towards the reload.
    const size_t releases = static_cast<size_t>(mDevice->CountReleases(shader));

    mResources.LoadShadersFromString(document("second", spv));
    EXPECT_EQ(mResources.GetShaderResource(id), shader);
    ASSERT_EQ(shader->mParameters.size(), 1u);
    EXPECT_EQ(shader->mParameters[0].mId, "second");
    // The GL3 text was derived from the old SPIR-V, so the reload must drop it even though the
    // SPIR-V bytes are the same this time.
    EXPECT_EQ(mResources.GetShaderProfiles(id), std::vector<std::string>{"SPV"});
    // A lower bound is enough here: the reload has to release the shader at least twice more, and
    // further releases do no harm.
    EXPECT_GE(static_cast<size_t>(mDevice->CountReleases(shader)), releases + 2);
    mResources.RemoveResource(id);
}

// The type of an existing shader is fixed. A node that disagrees is logged and leaves the old
// shader as it was, while the nodes after it are still read.
TEST_F(ResourceTest, TypeMismatchSkipsOnlyThatShader)
{
    const std::string kept = Id("kept");
    const std::string added = Id("added");
    mResources.LoadShadersFromString("<root><shader id='" + kept +
                                     "' type='VERTEX'><source profile='GL3'>old</source></shader></root>");
    ShaderResource* shader = mResources.GetShaderResource(kept);
    // The conflicting node comes first on purpose: if it stopped the whole document, the second
    // shader would never appear.
    mResources.LoadShadersFromString("<root><shader id='" + kept +
                                     "' type='FRAGMENT'><source profile='GL3'>new</source></shader>"
                                     "<shader id='" + added + "' type='FRAGMENT'/></root>");
    EXPECT_EQ(Count("ReadShaderNode: Shader type differs from existing resource! Bailing reload!"), 1u);
    EXPECT_EQ(mResources.GetShaderResource(kept), shader);
    EXPECT_EQ(shader->mType, ShaderStage::VERTEX);
    EXPECT_EQ(mResources.GetShaderSource(kept, "GL3"), "old");
    // A shader without parameters or sources is still registered.
    EXPECT_NE(mResources.GetShaderResource(added), nullptr);
    mResources.RemoveResource(kept);
    mResources.RemoveResource(added);
}

// Broken input must end in a log line of a known form and never in an exception, and a document
// that fails to parse or inflate must leave no shader behind.
TEST_F(ResourceTest, BadDocumentsAreReportedNotThrown)
{
    const std::string id = Id("never");
    const std::string valid = "<root><shader id='" + id + "' type='VERTEX'/></root>";
    // Builds a shader wrapped in depth elements. The '>' in the attribute value is legal XML, so
    // code that measures depth by looking for the next '>' would misjudge these tags.
    auto nested = [&](int depth) {
        std::string text;
        for (int i = 0; i < depth; ++i)
            text += "<a x='>'>";
        text += "<shader id='" + id + "' type='VERTEX'/>";
        for (int i = 0; i < depth; ++i)
            text += "</a>";
        return text;
    };
    // Pairs of input and the start of the expected message. "xml-ish" begins with 'x', which is
    // 0x78, the usual first byte of a zlib stream, so it is taken for compressed data; "plain
    // text" is not and goes to the XML parser. The truncated case keeps the first 10 bytes, enough
    // to look compressed but not to inflate.
    const struct {
        const char* mName;
        std::string mData;
        const char* mLogPrefix;
    } cases[] = {
        {"not XML", "plain text, no markup", "Error parsing XML: '"},
        {"unclosed", "<root><shader id='" + id + "' type='VERTEX'>", "Error parsing XML: '"},
        {"empty", "", "Error parsing XML: '"},
        {"starts like zlib", "xml-ish but no zlib stream", "Error inflating shader document: '"},
        {"truncated zlib", v::Deflate(valid).substr(0, 10), "Error inflating shader document: '"},
        {"nested too deep", nested(100000), "Error parsing XML: '"},
        {"bad Base64", "<root><shader id='" + id + "' type='VERTEX'><source profile='SPV'>@@@</source></shader></root>",
         "ReadShaderNode: Bad Base64 in '"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mName);
        // Otherwise a message from the previous case with the same prefix could satisfy this one.
        mLog->mEntries.clear();
        EXPECT_NO_THROW(mResources.LoadShadersFromMemory(c.mData.data(), c.mData.size()));
        const auto texts = mLog->Texts("v.Resources");
        // Just the prefix and the closing quote are compared, since the text between them depends
        // on the case. The prefix test runs first, so back() is not reached for an empty text.
        EXPECT_TRUE(std::any_of(texts.begin(), texts.end(),
                                [&](const std::string& t) { return t.rfind(c.mLogPrefix, 0) == 0 && t.back() == '\''; }));
        // Bad Base64 is found after the document has parsed, so the shader exists but lacks that
        // profile. In the other cases nothing may be registered.
        if (std::string(c.mName) != "bad Base64")
            EXPECT_FALSE(mResources.HasResource(id));
        else
            EXPECT_TRUE(mResources.GetShaderProfiles(id).empty());
        // Clears the shader left by the Base64 case too, so the check after the loop proves that
        // the 200-level document created its own.
        mResources.RemoveResource(id);
    }

    // Documents of a sane depth still load.
    const std::string deep = nested(200);
    mResources.LoadShadersFromString(deep);
    EXPECT_TRUE(mResources.HasResource(id));
    mResources.RemoveResource(id);

    mResources.LoadShadersFromFile(TempPath("no-such-file.xml"));
    EXPECT_EQ(Count("Can't find file: '" + TempPath("no-such-file.xml") + "'"), 1u);
    // The home path exists but is a folder, and it gets the same message as a missing file.
    mResources.LoadShadersFromFile(Poco::Path::home());
    EXPECT_EQ(Count("Can't find file: '" + Poco::Path::home() + "'"), 1u);
}

// Inflating repeats until plain XML appears, so a document that was compressed twice loads like
// one compressed once.
TEST_F(ResourceTest, CompressedDocumentsAreInflatedLayerByLayer)
{
    const std::string id = Id("packed");
    const std::string plain = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><root><shader id='" + id +
                              "' type='COMPUTE'><source profile='GL3'>text</source></shader></root>";
    for (const std::string& data : {v::Deflate(plain), v::Deflate(v::Deflate(plain))}) {
        mResources.LoadShadersFromMemory(data.data(), data.size());
        EXPECT_EQ(mResources.GetShaderSource(id, "GL3"), "text");
        // Both rounds use the same id; without the removal the second could pass on the text of
        // the first.
        mResources.RemoveResource(id);
    }
    const std::string path = TempPath("packed.xml.z");
    // WriteFile takes the data first and the path second. Both are strings, so swapped arguments
    // would still compile.
    v::WriteFile(v::Deflate(plain), path);
    mResources.LoadShadersFromFile(path);
    EXPECT_EQ(mResources.GetShaderResource(id)->mType, ShaderStage::COMPUTE);
    mResources.RemoveResource(id);
}

// An id names one resource whatever its kind: loading a shader under a texture's id replaces the
// texture.
TEST_F(ResourceTest, ShaderOverATextureIdReleasesTheTextureFirst)
{
    const std::string id = Id("both");
    mResources.CreateTextureResource(id, v::TextureFormat::RGBA8, 4, 4, 4, 0, true, 0);
    // After the load this pointer serves just as a key for the release count and must not be
    // dereferenced.
    auto* texture = static_cast<v::TextureResource*>(mResources.GetResource(id));
    std::unique_ptr<v::Texture2D> view(mResources.GetTexture2D(id));
    mResources.LoadShadersFromString("<root><shader id='" + id + "' type='FRAGMENT'/></root>");
    EXPECT_EQ(mDevice->CountReleases(texture), 1);
    // The view outlives the resource it was made from and reports width 0 instead of 4, so it no
    // longer refers to the replaced texture.
    EXPECT_EQ(view->GetWidth(), 0);
    ASSERT_NE(mResources.GetShaderResource(id), nullptr);
    mResources.RemoveResource(id);
}

TEST_F(ResourceTest, WriterProducesTheDocumentFragment)
{
    // A fixed id, because the expected text below spells it out; anything already stored under it
    // is removed first.
    const std::string id = "v.Test.Writer";
    mResources.RemoveResource(id);
    mResources.CreateShaderResource(id, ShaderStage::FRAGMENT);
    ShaderResource* shader = mResources.GetShaderResource(id);
    // The count of 3 is not written, as the format has no place for it, so it does not survive a
    // write and read.
    shader->AddParameter("texture0", "Image", ShaderParameter::SAMPLER, 3);
    mResources.SetShaderSource(id, "void main() {}\n", "GL3");
    // These four bytes are the SPIR-V magic number 0x07230203 in little-endian order. The writer
    // puts them out as Base64, AwIjBw==, while the GL3 text stays readable.
    mResources.SetShaderSource(id, std::string("\x03\x02\x23\x07", 4), "SPV");
    EXPECT_EQ(mResources.WriteShaderNode(id),
              "\n<shader id='v.Test.Writer' type='FRAGMENT'>\n"
              "<parameter id='texture0' type='SAMPLER' name='Image'/>\n"
              "<source profile='GL3'><![CDATA[void main() {}\n]]></source>\n"
              "<source profile='SPV'><![CDATA[AwIjBw==]]></source>\n"
              "</shader>\n");
    // An unknown id gives an empty string, so the result can be joined to other nodes without a
    // test.
    EXPECT_EQ(mResources.WriteShaderNode(Id("missing")), "");
    mResources.RemoveResource(id);
}

// Quotes, markup and "]]>" in what the writer puts out survive a read back.
TEST_F(ResourceTest, WriterOutputReadsBackUnchanged)
{
    const std::string id = Id("it's <odd> & \"quoted\"");
    // The explicit length keeps the bytes after the embedded zero; without it the string would end
    // after "MTLB". Neither the zero byte nor a lone 0xff can stand in UTF-8 XML as it is.
    const std::string metal = std::string("MTLB\x00\x01\xff", 7);
    mResources.CreateShaderResource(id, ShaderStage::VERTEX);
    ShaderResource* shader = mResources.GetShaderResource(id);
    shader->AddParameter("vs_pcs.mvp", "a 'name' <with> & marks", ShaderParameter::FLOAT_MAT44, 1);
    shader->AddParameter("second", "", ShaderParameter::INT2, 1);
    // "]]>" ends a CDATA section, and it occurs three times here: in a[b[0]]>1 and twice in the
    // comment.
    mResources.SetShaderSource(id, "if (a[b[0]]>1) {}\n// ]]> twice ]]>\n", "GL3");
    mResources.SetShaderSource(id, kVertex, "V");
    mResources.SetShaderSource(id, metal, "MTL");
    // Asking for SPV compiles the "V" text and stores the result, so the node written next holds a
    // compiled profile as well. The check looks for the SPIR-V magic number at the start.
    ASSERT_EQ(mResources.GetShaderSource(id, "SPV").rfind(std::string("\x03\x02\x23\x07", 4), 0), 0u);

    const std::string written = mResources.WriteShaderNode(id);
    const auto profiles = mResources.GetShaderProfiles(id);
    std::map<std::string, std::string> texts;
    for (const std::string& p : profiles)
        texts[p] = mResources.GetShaderSource(id, p);
    // A copy, because the shader and its list are gone after the removal on the next line.
    const auto parameters = shader->mParameters;
    mResources.RemoveResource(id);

    // Wrapped in a root element, as the writer returns a bare node.
    mResources.LoadShadersFromString("<root>" + written + "</root>");
    ShaderResource* read = mResources.GetShaderResource(id);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->mType, ShaderStage::VERTEX);
    ASSERT_EQ(read->mParameters.size(), parameters.size());
    // Order matters as well as content. Counts are not compared, because the document doesn't
    // carry them.
    for (size_t i = 0; i < parameters.size(); ++i) {
        EXPECT_EQ(read->mParameters[i].mId, parameters[i].mId);
        EXPECT_EQ(read->mParameters[i].mName, parameters[i].mName);
        EXPECT_EQ(read->mParameters[i].mType, parameters[i].mType);
    }
    EXPECT_EQ(mResources.GetShaderProfiles(id), profiles);
    for (const auto& [profile, text] : texts)
        EXPECT_EQ(mResources.GetShaderSource(id, profile), text) << profile;
    mResources.RemoveResource(id);
}

// Outside readers accept what the writer produces: xmllint the XML, Python's zlib and base64 the rest.
TEST_F(ResourceTest, WrittenDocumentsAreReadableByOtherTools)
{
    const std::string vertex = Id("vertex");
    // The id itself holds a CDATA end and a quote, so attribute escaping is tested by looking the
    // shader up under it in Python.
    const std::string fragment = Id("fragment]]>'");
    mResources.CreateShaderResource(vertex, ShaderStage::VERTEX);
    mResources.SetShaderSource(vertex, kVertex, "V");
    // Called for its side effect: it stores the compiled SPIR-V, which the Python script expects
    // to find in the document.
    mResources.GetShaderSource(vertex, "SPV");
    mResources.CreateShaderResource(fragment, ShaderStage::FRAGMENT);
    mResources.GetShaderResource(fragment)->AddParameter("p", "<&>", ShaderParameter::FLOAT4, 1);
    mResources.SetShaderSource(fragment, "x ]]> y", "GL2");

    const std::string document = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<root>" +
                                 mResources.WriteShaderNode(vertex) + mResources.WriteShaderNode(fragment) +
                                 "</root>\n";
    const std::string plainPath = TempPath("shaders.xml");
    const std::string packedPath = TempPath("shaders.xml.z");
    v::WriteFile(document, plainPath);
    v::WriteFile(v::Deflate(document), packedPath);

    std::string output;
    // With --noout xmllint parses the file and prints nothing but errors; a nonzero exit code
    // means the XML is not well-formed.
    EXPECT_EQ(RunProgram("/usr/bin/xmllint", {"--noout", plainPath}, output), 0) << output;

    // Under "python3 -c" the first extra argument is sys.argv[1], here the packed file, followed
    // by the two ids. A failed assert ends Python with a nonzero code and a trace on the error
    // stream. SPIR-V consists of 32-bit words, hence the length test.
    const std::string script = R"(
import base64, struct, sys, zlib
import xml.etree.ElementTree as ET
root = ET.fromstring(zlib.decompress(open(sys.argv[1], 'rb').read()))
shaders = {s.get('id'): s for s in root.iter('shader')}
spv = base64.b64decode(shaders[sys.argv[2]].find("source[@profile='SPV']").text)
assert struct.unpack('<I', spv[:4])[0] == 0x07230203 and len(spv) % 4 == 0
fragment = shaders[sys.argv[3]]
assert fragment.get('type') == 'FRAGMENT'
assert fragment.find('parameter').get('name') == '<&>'
assert fragment.find("source[@profile='GL2']").text == 'x ]]> y'
print('ok')
)";
    EXPECT_EQ(RunProgram("/usr/bin/env", {"python3", "-c", script, packedPath, vertex, fragment}, output), 0) << output;
    // Error output shares this string, so a warning from Python would fail the check too.
    EXPECT_EQ(output, "ok\n");
    mResources.RemoveResource(vertex);
    mResources.RemoveResource(fragment);
}

// Loads the document that is built into the test program and checks that its parameters and both
// stored profiles arrive, so that no GLSL has to be compiled at run time.
TEST_F(ResourceTest, EmbeddedDocumentBuiltFromGLSL)
{
    const unsigned char* bytes = v::embedded::TestShaders();
    ASSERT_GT(v::embedded::TestShaders_size(), 2u);
    EXPECT_EQ(bytes[0], 0x78); // stored compressed

    mResources.LoadShadersFromMemory(bytes, v::embedded::TestShaders_size());
    const std::string id = "v.Test.Shader.Fragment.Tint";
    ShaderResource* shader = mResources.GetShaderResource(id);
    ASSERT_NE(shader, nullptr);
    EXPECT_EQ(shader->mType, ShaderStage::FRAGMENT);
    ASSERT_EQ(shader->mParameters.size(), 2u);
    EXPECT_EQ(shader->mParameters[0].mId, "fs_pcs.tint");
    EXPECT_EQ(shader->mParameters[0].mType, ShaderParameter::FLOAT4);
    EXPECT_EQ(shader->mParameters[1].mType, ShaderParameter::SAMPLER);
    EXPECT_EQ(mResources.GetShaderProfiles(id), (std::vector<std::string>{"SPV", "V"}));

    std::vector<uint32_t> words;
    std::string error;
    // The decoded bytes must convert back to SPIR-V words, which shows that the Base64 step lost
    // nothing.
    EXPECT_TRUE(sc::SPIRVCross::SPVFromBytes(mResources.GetShaderSource(id, "SPV"), words, error)) << error;
    // The SPIR-V is used as built; the portable text is not compiled again.
    const std::string gl3 = mResources.GetShaderSource(id, "");
    EXPECT_NE(gl3.find("#version 330"), std::string::npos) << gl3;
    EXPECT_EQ(Count("Compiling [" + id + "]: V -> SPV"), 0u);
    mResources.RemoveResource(id);
}
