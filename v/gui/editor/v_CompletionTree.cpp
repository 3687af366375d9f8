/*
 * Supplies the word lists for code completion and looks up words by prefix. A language tag picks
 * one bar-separated list, which is split into words and added to the prefix tree of a new record.
 * Each lookup then overwrites the record's own prefix and match list, so results last only until
 * the next lookup on the same record. The lists are shared by all records, while each record has a
 * tree of its own.
 */
#include "v/gui/editor/v_CompletionTree.h"

#include <Poco/StringTokenizer.h>

namespace v {

namespace {

// Each list is built once per run, on first use.
const std::string& GLWords()
{
    // The literals are joined without anything between them, so each piece but the last has to end
    // in a bar. Without the one after "return" on the first break between types, the list would
    // hold "returnmat2" instead of two words. Order does not matter for finding a word.
    static const std::string words =
        "attribute|const|uniform|varying|layout|centroid|flat|smooth|noperspective|break|continue|do|for|"
        "while|switch|case|default|if|else|in|out|inout|float|double|int|void|bool|true|false|discard|return|"
        "mat2|mat3|mat4|mat2x2|mat2x3|mat2x4|mat3x2|mat3x3|mat3x4|mat4x2|mat4x3|mat4x4|vec2|vec3|vec4|ivec2|"
        "ivec3|ivec4|bvec2|bvec3|bvec4|uint|uvec2|uvec3|uvec4|lowp|mediump|highp|precision|sampler1D|"
        "sampler2D|sampler3D|samplerCube|sampler1DShadow|sampler2DShadow|samplerCubeShadow|sampler1DArray|"
        "sampler2DArray|sampler1DArrayShadow|sampler2DArrayShadow|sampler2DRect|sampler2DRectShadow|"
        "samplerCubeArray|samplerCubeArrayShadow|struct|gl_VertexID|gl_InstanceID|gl_DrawID|gl_BaseVertex|"
        "gl_BaseInstance|gl_PerVertex|gl_Position|gl_PointSize|gl_ClipDistance|gl_CullDistance|"
        "gl_PrimitiveIDIn|gl_InvocationID|gl_PrimitiveID|gl_Layer|gl_ViewportIndex|gl_PatchVerticesIn|"
        "gl_TessLevelOuter|gl_TessLevelInner|gl_TessCoord|gl_FragCoord|gl_FrontFacing|gl_PointCoord|"
        "gl_SampleID|gl_SamplePosition|gl_SampleMaskIn|gl_HelperInvocation|gl_FragDepth|gl_SampleMask|"
        "radians|degrees|sin|cos|tan|asin|acos|atan|sinh|cosh|tanh|asinh|acosh|atanh|pow|exp|log|exp2|log2|"
        "sqrt|inversesqrt|abs|sign|floor|trunc|round|roundEven|ceil|fract|mod|modf|min|max|clamp|mix|step|"
        "smoothstep|isnan|isinf|floatBitsToInt|floatBitsToUint|intBitsToFloat|uintBitsToFloat|fma|frexp|"
        "ldexp|length|distance|dot|cross|normalize|ftransform|faceforward|reflect|refract|matrixCompMult|"
        "outerProduct|transpose|determinant|inverse|lessThan|lessThanEqual|greaterThan|greaterThanEqual|"
        "equal|notEqual|any|all|not|textureSize|textureQueryLod|textureQueryLevels|textureSamples|texture|"
        "textureProj|textureLod|textureOffset|texelFetch|texelFetchOffset|textureProjOffset|textureLodOffset|"
        "textureProjLod|textureProjLodOffset|textureGrad|textureGradOffset|textureProjGrad|"
        "textureProjGradOffset|textureGather|textureGatherOffset|textureGatherOffsets|texture1D|"
        "texture1DProj|texture1DLod|texture1DProjLod|texture2D|texture2DProj|texture2DLod|texture2DProjLod|"
        "texture3D|texture3DProj|texture3DLod|texture3DProjLod|textureCube|textureCubeLod|shadow1D|shadow2D|"
        "shadow1DProj|shadow2DProj|shadow1DLod|shadow2DLod|shadow1DProjLod|shadow2DProjLod|dFdx|dFdy|fwidth|"
        "EmitVertex|EndPrimitive|EmitStreamVertex|EndStreamPrimitive|location|push_constant";
    return words;
}

// Holds the HLSL spellings, such as lerp and frac where the GL list has mix and fract, but shares
// the sampler names with that list. A word that both languages need must be added to both lists,
// since a tag selects exactly one.
const std::string& DXWords()
{
    static const std::string words =
        "break|continue|do|for|while|switch|case|default|if|else|in|out|inout|float|double|int|void|bool|"
        "true|false|discard|return|float2x2|float3x3|float4x4|float2x3|float2x4|float3x2|float3x4|float4x2|"
        "float4x3|float2|float3|float4|int2|int3|int4|bool2|bool3|bool4|sampler1D|sampler2D|sampler3D|"
        "samplerCube|sampler1DShadow|sampler2DShadow|samplerCubeShadow|sampler1DArray|sampler2DArray|"
        "sampler1DArrayShadow|sampler2DArrayShadow|sampler2DRect|sampler2DRectShadow|samplerCubeArray|"
        "samplerCubeArrayShadow|struct|radians|degrees|sin|cos|tan|asin|acos|atan|sinh|cosh|tanh|pow|exp|log|"
        "exp2|log2|log10|sqrt|inversesqrt|abs|sign|floor|trunc|round|ceil|frac|fmod|modf|mad|min|max|clamp|"
        "clip|lerp|step|smoothstep|isnan|isinf|saturate|fma|frexp|ldexp|length|distance|dot|cross|normalize|"
        "faceforward|reflect|refract|transpose|determinant|any|all|tex1D|tex1Dbias|tex1Dgrad|tex1Dlod|"
        "tex1Dproj|tex2D|tex2Dbias|tex2Dgrad|tex2Dlod|tex2Dproj|tex3D|tex3Dbias|tex3Dgrad|tex3Dlod|tex3Dproj|"
        "texCUBE|texCUBEbias|texCUBEgrad|texCUBElod|texCUBEproj|fwidth|noise|ddx|ddx_coarse|ddx_fine|ddy|"
        "ddy_coarse|ddy_fine|asdouble|asfloat|asint|asuint";
    return words;
}

// Typing "float2" with this list finds four words: float2, float2x2, float2x3 and float2x4. The
// plain vector type is itself a match, because a prefix that is a whole word counts too.
const std::string& MTLWords()
{
    static const std::string words =
        "break|continue|do|for|while|switch|case|default|if|else|return|float|size_t|ptrdiff_t|void|true|"
        "false|bool|bool2|bool3|bool4|char|char2|char3|char4|uchar|uchar2|uchar3|uchar4|short|short2|short3|"
        "short4|ushort|ushort2|ushort3|ushort4|int|int2|int3|int4|uint|uint2|uint3|uint4|half2|half3|half4|"
        "float2|float3|float4|float2x2|float2x3|float2x4|float3x2|float3x3|float3x4|float4x2|float4x3|"
        "float4x4|texture1d|texture1d_array|texture2d|texture2d_array|texture3d|texturecube|"
        "texturecube_array|depth2d|depth2d_array|depthcube|depthcube_array|sampler|struct|clamp|mix|saturate|"
        "sign|smoothstep|step|abs|absdiff|addsat|clz|ctz|hadd|mad24|madhi|madsat|max|min|mulhi|popcount|"
        "rhadd|rotate|subsat|all|any|isfinite|isinf|isnan|isnormal|isordered|isunordered|not|select|signbit|"
        "acos|acosh|asin|asinh|atan|atan2|atanh|ceil|copysign|cos|cosh|cospi|divide|exp|exp2|exp10|fabs|fdim|"
        "floor|fma|fmax|fmin|fmod|fract|frexp|ilogb|ldexp|log|log2|log10|modf|nextafter|pow|powr|rint|round|"
        "rsqrt|sin|sincos|sinh|sinpi|sqrt|tan|tanh|tanpi|trunc|determinant|transpose|cross|distance|"
        "distance_squared|dot|faceforward|length|length_squared|normalize|reflect|refract|dfdx|dfdy|fwidth|"
        "get_num_samples|get_sample_position|discard_fragment";
    return words;
}

// Library names carry their dot ("table.", "math.", "string."), and their functions are separate
// words. The prefix "mat" therefore finds "math." and "match", and a function name is offered
// whether or not its library was typed before it.
const std::string& LuaWords()
{
    static const std::string words =
        "local|nil|function|end|do|for|while|break|if|else|elseif|then|true|false|return|not|or|and|repeat|"
        "until|print|tonumber|tostring|type|assert|error|ipairs|pairs|next|select|unpack|require|table.|"
        "concat|insert|maxn|remove|sort|math.|abs|acos|asin|atan|atan2|ceil|cos|cosh|deg|exp|floor|fmod|"
        "frexp|huge|ldexp|log|log10|max|min|modf|pi|pow|rad|random|randomseed|sin|sinh|sqrt|tan|tanh|string.|"
        "byte|char|dump|find|format|gmatch|gsub|len|lower|match|rep|reverse|sub|upper";
    return words;
}

// The list a tag selects; none for an unknown tag.
const std::string* WordsFor(const std::string& language)
{
    // The shader tags are matched by their start, so a suffix such as a version does not matter,
    // but upper and lower case do: "gl" selects nothing.
    if (language.starts_with("GL")) {
        return &GLWords();
    }
    if (language.starts_with("DX")) {
        return &DXWords();
    }
    if (language.starts_with("MTL")) {
        return &MTLWords();
    }
    // Compared as a whole, unlike the tags above: "Lua" followed by anything else falls through to
    // null.
    if (language == "Lua") {
        return &LuaWords();
    }
    // Null is no error; CreateCompletionTree then leaves the tree empty.
    return nullptr;
}

} // namespace

// The tree is made here so that Lookup never meets a null pointer, but it starts without words. A
// record built directly, and not through CreateCompletionTree, finds nothing until words are
// added.
CompletionTree::CompletionTree(std::string language)
    : mLanguage(std::move(language)), mTree(std::make_unique<PrefixTree>())
{
}

void CompletionTree::Lookup(const std::string& prefix)
{
    // Copied before the matches are cleared, so the caller may pass one of the record's own
    // mMatches as the new prefix.
    mPrefix = prefix;
    // Removes the results of the previous lookup; references into the list that a caller kept are
    // invalid from here on.
    mMatches.clear();
    mTree->FindWords(mPrefix, mMatches);
}

std::unique_ptr<CompletionTree> CreateCompletionTree(const std::string& language)
{
    auto record = std::make_unique<CompletionTree>(language);
    if (const std::string* words = WordsFor(language)) {
        // Empty tokens are dropped and blanks around words trimmed, so a doubled or trailing bar
        // in a list adds no empty word to the tree.
        const Poco::StringTokenizer tokens(
            *words, "|", Poco::StringTokenizer::TOK_IGNORE_EMPTY | Poco::StringTokenizer::TOK_TRIM);
        for (const std::string& word : tokens) {
            record->mTree->AddWord(word);
        }
    }
    // An unknown tag still gives a usable record, so callers need no null test; its lookups just
    // return no matches.
    return record;
}

} // namespace v
