#include "v/gui/editor/v_SyntaxHighlighting.h"

#include "tests/support/TempFolder.h"

#include <Poco/Pipe.h>
#include <Poco/PipeStream.h>
#include <Poco/Process.h>
#include <Poco/StreamCopier.h>
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Readable form of highlighted text: ESC c RRGGBBAA ESC becomes "[RRGGBBAA:", the reset "]".
std::string Readable(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\x1b') {
            out += text[i];
            continue;
        }
        const size_t close = text.find('\x1b', i + 1);
        const std::string command = text.substr(i + 1, close - i - 1);
        out += command == "c" ? "]" : "[" + command.substr(1) + ":";
        i = close;
    }
    return out;
}

struct Case {
    const char* line;
    const char* expected;
};

void ExpectHighlights(const v::SyntaxHighlighting& highlighter, std::initializer_list<Case> cases)
{
    for (const Case& c : cases) {
        std::string text = c.line;
        highlighter.Highlight(text);
        EXPECT_EQ(Readable(text), c.expected) << highlighter.GetLanguage() << ": " << c.line;
    }
}

TEST(SyntaxHighlightingTest, GLSLColoursWordClassesAndLeavesCommentsGreen)
{
    const v::SyntaxHighlightingGLSL glsl;
    ExpectHighlights(glsl, {
        {"", ""},
        {"foo bar", "foo bar"},
        {"#version 330 core", "[78c76aff:#version 330 core]"},
        {"// return", "[78c76aff:// return]"},
        {"a; // x, 1", "a[ffff00ff:;] [78c76aff:// x, 1]"},
        // No word boundary follows the 5, so only the 1 is a number.
        {"x = 1.5f;", "x = [AE81FFFF:1].5f[ffff00ff:;]"},
        {"vec3(1.0)", "[ee61c9ff:vec3]([AE81FFFF:1.0])"},
        // Block comments are not recognised.
        {"/* return */", "/* [ffff00ff:return] */"},
        {"gl_FragColor = texture(s, uv);",
         "[66D9EFFF:gl_FragColor] = [66D9EFFF:texture](s[ffff00ff:,] uv)[ffff00ff:;]"},
        // Bytes above 0x7f are not word characters.
        {"\xc3\xa9in", "\xc3\xa9[ffff00ff:in]"},
        // A SUB already in the line takes the first cut span; the span's own place keeps its SUB.
        {"\x1a x // c", "[78c76aff:// c] x \x1a"},
    });
}

TEST(SyntaxHighlightingTest, OtherLanguagesFollowTheirOwnSteps)
{
    ExpectHighlights(v::SyntaxHighlightingHLSL(), {
        {"float4 c : COLOR0;", "[ee61c9ff:float4] c : [66D9EFFF:COLOR0][ffff00ff:;]"},
    });
    ExpectHighlights(v::SyntaxHighlightingMTLSL(), {
        {"float4 p [[position]]", "[ee61c9ff:float4] p [[[66D9EFFF:position]]]"},
    });
    ExpectHighlights(v::SyntaxHighlightingSPV(), {
        {"OpCapability Shader ; 1", "[66D9EFFF:OpCapability] [ffff00ff:Shader] ; [AE81FFFF:1]"},
        {"# OpName", "[78c76aff:# OpName]"},
    });
    ExpectHighlights(v::SyntaxHighlightingLua(), {
        {"local x = \"end\" -- if", "[ffff00ff:local] x = [78c76aff:\"end\"] [78c76aff:-- if]"},
        // The comment is cut first, so the string loses its closing quote and is not recognised.
        {"print('a--b')", "[66D9EFFF:print]('a[78c76aff:--b')]"},
        {"myprint(x)", "my[66D9EFFF:print](x)"},
        {"v = vec3(2)", "v = [ee61c9ff:vec3]([AE81FFFF:2])"},
    });
}

// Lines chosen to cross the word classes: comments after code, numbers touching words and dots, swizzles,
// keywords as parts of longer names, bytes above 0x7f and a SUB already in the line.
const char* const kSampleShader = R"(#version 330 core
// A sample shader: return, vec3 and 1.0 inside a comment stay plain
uniform float time; uniform vec2 resolution;
in vec2 uv; out vec4 fragColor;
layout(location = 0) out vec4 color2; // trailing # and // comment
const mat3x3 m = mat3x3(1.0, .5, 2.);
float f(float x) { return fract(sin(x * 12.9898) * 43758.5453); }
void main() {
    vec2 p = (gl_FragCoord.xy * 2.0 - resolution) / min(resolution.x, resolution.y);
    float d = length(p) - 0.5 + 1.5f + 0x1F + 1e3 + 1.5.3;
    ivec3 i = ivec3(1, 2, 3); bvec2 b = bvec2(true, false);
    if (d < 0.0) discard; else for (int k = 0; k < 4; ++k) { d += texture(tex0, uv).r; }
    /* block comments are not recognised: return */ fragColor = vec4(vec3(smoothstep(0.0, 0.01, d)), 1.0);
    inout_value = Ã©in + vec3x + _in + in_;
     before // the SUB
})";

// Long lines of words, numbers and punctuation packed together, so that many matches touch each other: a line
// is rewritten once per match, and the boundary a match leaves must be seen as the reference sees it.
std::string PackedLines()
{
    static const char* const kTokens[] = {"1.0", ".5", "2.", "1.5.3", "0x1F", "12", "in", "inout", "in_", "vec3",
                                          "vec3x", "ivec2", ";", ",", " ", "(", ")", ".", "sin", "_in", "float",
                                          "texture2D", "a", "=", "\x1a", "return", "2e3", "mat3x3", "gl_FragCoord"};
    std::string lines;
    uint32_t state = 12345;
    for (int line = 0; line < 4; ++line) {
        for (int i = 0; i < 3000; ++i) {
            state = state * 1103515245u + 12345u;
            lines += kTokens[(state >> 16) % std::size(kTokens)];
        }
        if (line % 2 == 1)
            lines += " // the rest, 1.0 in vec3;";
        lines += '\n';
    }
    return lines;
}

TEST(SyntaxHighlightingTest, GLSLMatchesAReferenceOnAnotherRegularExpressionEngine)
{
    const std::string sample = kSampleShader + std::string("\n") + PackedLines();
    const std::string folder = zt::test::MakeTempDir("highlight");
    const std::string path = folder + "/sample.glsl";
    zt::test::WriteAll(path, sample);

    Poco::Pipe out;
    Poco::ProcessHandle process =
        Poco::Process::launch("/usr/bin/env", {"python3", ZT_HIGHLIGHT_REFERENCE, path}, nullptr, &out, nullptr);
    Poco::PipeInputStream stream(out);
    std::string reference;
    Poco::StreamCopier::copyToString(stream, reference);
    ASSERT_EQ(process.wait(), 0);

    const v::SyntaxHighlightingGLSL glsl;
    std::istringstream lines(sample);
    std::istringstream expected(reference);
    std::string line;
    std::string expectedLine;
    size_t count = 0;
    while (std::getline(lines, line)) {
        ASSERT_TRUE(std::getline(expected, expectedLine));
        const std::string plain = line;
        glsl.Highlight(line);
        EXPECT_EQ(line, expectedLine) << "line " << count + 1 << ": " << plain.substr(0, 200);
        ++count;
    }
    EXPECT_EQ(count, 20u);
}

} // namespace
