#include "v/gui/editor/v_SyntaxHighlighting.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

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

} // namespace
