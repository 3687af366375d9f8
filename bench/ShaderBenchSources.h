#pragma once

#include <string>

// The two fragment shaders every stage is timed with: a small one and one of about 500 lines.
namespace zt::bench {

inline const std::string& SmallShader()
{
    static const std::string sText = R"(#version 450
layout(location = 0) in vec2 v_texcoord;
layout(location = 0) out vec4 fragColor;
layout(binding = 0) uniform sampler2D texture0;
layout(binding = 1) uniform Parameters { vec4 tint; float time; } fs_pcs;
void main()
{
    vec2 uv = v_texcoord * 2.0 - 1.0;
    fragColor = texture(texture0, v_texcoord) * fs_pcs.tint + vec4(abs(sin(fs_pcs.time + uv.x)), 0.0, 0.0, 1.0);
}
)";
    return sText;
}

// Many small functions chained into the colour.
inline const std::string& LargeShader()
{
    static const std::string sText = [] {
        std::string text = "#version 450\n"
                           "layout(location = 0) in vec2 v_texcoord;\n"
                           "layout(location = 0) out vec4 fragColor;\n"
                           "layout(binding = 0) uniform sampler2D texture0;\n"
                           "layout(binding = 1) uniform Parameters { vec4 tint; float time; } fs_pcs;\n";
        const int functions = 80;
        for (int i = 0; i < functions; ++i) {
            const std::string n = std::to_string(i);
            text += "vec3 f" + n + "(vec3 p)\n{\n";
            text += "    p = p * " + std::to_string(1.0 + i * 0.01) + " + vec3(" + n + ".0);\n";
            text += "    p.xy = mat2(cos(p.z), -sin(p.z), sin(p.z), cos(p.z)) * p.xy;\n";
            text += "    return fract(abs(p) * 0.5);\n}\n";
        }
        text += "void main()\n{\n    vec3 p = vec3(v_texcoord, fs_pcs.time);\n";
        for (int i = 0; i < functions; ++i)
            text += "    p = f" + std::to_string(i) + "(p);\n";
        text += "    fragColor = texture(texture0, p.xy) * fs_pcs.tint;\n}\n";
        return text;
    }();
    return sText;
}

// Argument 0 of a benchmark is the small shader, 1 the large one.
inline const std::string& Shader(long size)
{
    return size == 0 ? SmallShader() : LargeShader();
}

} // namespace zt::bench
