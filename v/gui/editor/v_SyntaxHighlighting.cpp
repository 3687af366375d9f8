/*
 * Colours a line of source code by putting inline markup around the spans that a language's
 * regular expressions match. Highlight first cuts the comments, and for Lua the strings too, out
 * of the line and leaves a placeholder byte for each, so that the later passes cannot colour
 * inside them. Each Colour pass then rewrites the whole line, working on text that already carries
 * the markup of the passes before it. At the end RestoreMatches puts the cut spans back in green,
 * which relies on the placeholders still standing in their old order.
 */
#include "v/gui/editor/v_SyntaxHighlighting.h"

namespace v {

namespace {

constexpr char kEsc = '\x1b';
// Stands for one cut-out span. The input must not hold this byte itself, since RestoreMatches
// fills the first ones it finds. It is no word character, so \b still works for a word right
// beside it.
constexpr char kPlaceholder = '\x1a';

// The colours are bare hex digits, which the markup puts directly behind its 'c'. "cffff00ff" is
// thus a single word, and the \b patterns of later passes find no number or keyword inside it.
constexpr const char* kKeywordColor = "ffff00ff";
constexpr const char* kTypeColor = "ee61c9ff";
constexpr const char* kGreenColor = "78c76aff";
constexpr const char* kBuiltInColor = "66D9EFFF";
constexpr const char* kNumberColor = "AE81FFFF";

// The decimal form is tried first, so "1.5" is one match and not two. The \b in front keeps the
// digit of a name such as "vec3" out.
constexpr const char* kNumbers = R"(\b([0-9]*\.[0-9]+|[0-9]+)\b)";
// Everything from the first '#' or "//" to the end of the line: comments and preprocessor lines.
constexpr const char* kComments = R"((\#|//)(.*)$)";
// The group is needed although it spans the whole match: punctuation is coloured with the keyword
// replacement, which writes back "$1".
constexpr const char* kPunctuation = R"((;|,))";

// Builds a replacement for Colour: body holds "$n" references that AppendReplacement fills in for
// each match, with the colour markup before them and the reset behind.
std::string Wrap(const char* color, const char* body)
{
    return SyntaxHighlighting::ColorMarkup(color) + body + SyntaxHighlighting::kColorReset;
}

} // namespace

// The markup form without digits. Its 'c' stands alone as a word between two escapes, so no word
// list may contain a plain "c", or a later pass would colour the resets. Wrap reads this string,
// so highlighters must be constructed after it has been initialised.
const std::string SyntaxHighlighting::kColorReset{kEsc, 'c', kEsc};

std::string SyntaxHighlighting::ColorMarkup(const char* rrggbbaa)
{
    return std::string(1, kEsc) + 'c' + rrggbbaa + kEsc;
}

// The keyword and type replacements write back "$1", so each pattern used with them must capture
// its word in group 1; without that group the matched word would vanish from the line. Numbers use
// "$0", the whole match.
SyntaxHighlighting::SyntaxHighlighting(std::string language, std::string builtInReplacement)
    : mKeywordReplacement(Wrap(kKeywordColor, "$1")),
      mTypeReplacement(Wrap(kTypeColor, "$1")),
      mBuiltInReplacement(std::move(builtInReplacement)),
      mNumberReplacement(Wrap(kNumberColor, "$0")),
      mLanguage(std::move(language))
{
}

// Option 0 means no multiline mode: "$" matches only at the end of the text or before a final
// newline, so the comment patterns expect a single line. An invalid pattern makes Poco throw,
// which leaves the highlighter's constructor.
SyntaxHighlighting::Expression SyntaxHighlighting::Compile(const char* pattern)
{
    return std::make_unique<const Poco::RegularExpression>(pattern, 0, true);
}

// The rewrites below build a new text in one pass instead of editing the line in place, which costs the square
// of its length: a line of 64 KB took over a minute. The search goes on in the rest of the old text with the
// character the rewritten text would have in front of it put there, so that a word boundary is seen as the
// in-place rewrite sees it; no pattern looks further back than one character.
void SyntaxHighlighting::Colour(std::string& text, const Poco::RegularExpression& expression,
                                const std::string& replacement)
{
    std::string out;
    Poco::RegularExpression::MatchVec groups;
    std::string::size_type position = 0;
    while (position < text.size() && expression.match(text, position, groups) > 0) {
        const Poco::RegularExpression::Match whole = groups[0];
        // An empty match would not move position forward, and the loop would never end.
        if (whole.offset == std::string::npos || whole.length == 0)
            break;
        out.append(text, position, whole.offset - position);
        // Must come before text is altered below, since the groups are offsets into text and the
        // matched characters are copied from there.
        AppendReplacement(out, text, groups, replacement);
        position = whole.offset + whole.length;
        // Position is at least 1 here, as the match was not empty. For ";" in "a;b" the output now
        // ends with the escape of the reset, so text[1] becomes that escape and "b" is searched
        // with it in front.
        if (!out.empty())
            text[position - 1] = out.back();
    }
    if (position < text.size())
        out.append(text, position, std::string::npos);
    text = std::move(out);
}

void SyntaxHighlighting::AppendReplacement(std::string& out, const std::string& text,
                                           const Poco::RegularExpression::MatchVec& groups,
                                           const std::string& replacement)
{
    // "$n" stands for group n, as in the regular expression's own substitution.
    for (size_t i = 0; i < replacement.size(); ++i) {
        const char c = replacement[i];
        // Only one digit is read, so "$10" means group 1 followed by a "0". A "$" without a digit
        // behind it is copied as it is.
        if (c == '$' && i + 1 < replacement.size() && replacement[i + 1] >= '0' && replacement[i + 1] <= '9') {
            const size_t group = static_cast<size_t>(replacement[++i] - '0');
            // A group that took no part in the match is either missing from the vector or has no
            // offset, and adds nothing.
            if (group < groups.size() && groups[group].offset != std::string::npos)
                out.append(text, groups[group].offset, groups[group].length);
        } else {
            out += c;
        }
    }
}

void SyntaxHighlighting::ExtractMatches(std::string& text, const Poco::RegularExpression& expression,
                                        std::vector<std::string>& matches)
{
    // No span starts with the placeholder, so the search goes on after it.
    std::string out;
    Poco::RegularExpression::Match match;
    std::string::size_type position = 0;
    while (position < text.size()) {
        if (expression.match(text, position, match) == 0 || match.offset == std::string::npos || match.length == 0)
            break;
        // Saved before the last character of the span is overwritten below, otherwise the stored
        // copy would end in a placeholder.
        matches.push_back(text.substr(match.offset, match.length));
        out.append(text, position, match.offset - position);
        out += kPlaceholder;
        position = match.offset + match.length;
        // Keeps the search text in step with out, which ends in the placeholder too, so that the
        // next match sees the same character in front of it.
        text[position - 1] = kPlaceholder;
    }
    if (position < text.size())
        out.append(text, position, std::string::npos);
    text = std::move(out);
}

void SyntaxHighlighting::RestoreMatches(std::string& text, const std::vector<std::string>& matches,
                                        const std::string& prefix, const std::string& suffix)
{
    std::string out;
    std::string::size_type position = 0;
    // Pairs the first match with the first placeholder, the second with the second, and so on, so
    // the matches must be in the order in which they were extracted. Placeholders beyond the last
    // match stay in the text for a later call, which Lua needs.
    for (const std::string& match : matches) {
        const std::string::size_type found = text.find(kPlaceholder, position);
        if (found == std::string::npos)
            break;
        out.append(text, position, found - position);
        out += prefix;
        out += match;
        out += suffix;
        // The search goes on in the old text, so what has just been restored is not scanned for
        // placeholders in this call.
        position = found + 1;
    }
    if (position < text.size())
        out.append(text, position, std::string::npos);
    text = std::move(out);
}

// The four required lists are compiled as they come, but attributes may be null, which leaves
// mAttributes empty and makes Highlight skip that pass.
SyntaxHighlightingCLike::SyntaxHighlightingCLike(std::string language, const char* keywords, const char* types,
                                                 const char* builtIns, const char* attributes)
    : SyntaxHighlighting(std::move(language), Wrap(kBuiltInColor, "$0")),
      mKeywords(Compile(keywords)),
      mTypes(Compile(types)),
      mPunctuation(Compile(kPunctuation)),
      mComments(Compile(kComments)),
      mBuiltIns(Compile(builtIns)),
      mNumbers(Compile(kNumbers)),
      mAttributes(attributes ? Compile(attributes) : nullptr)
{
}

// For "if (x) y = 2; // if 3" the comment is cut first, leaving "if (x) y = 2; " and a
// placeholder. The passes then colour 2, "if" and ";", and the comment returns in one colour with
// its own "if" and 3 untouched. A word found in two lists is wrapped twice, with the markup of the
// later pass nearest to it.
void SyntaxHighlightingCLike::Highlight(std::string& text) const
{
    std::vector<std::string> comments;
    ExtractMatches(text, *mComments, comments);
    Colour(text, *mNumbers, mNumberReplacement);
    Colour(text, *mKeywords, mKeywordReplacement);
    Colour(text, *mTypes, mTypeReplacement);
    Colour(text, *mPunctuation, mKeywordReplacement);
    Colour(text, *mBuiltIns, mBuiltInReplacement);
    if (mAttributes) {
        Colour(text, *mAttributes, mBuiltInReplacement);
    }
    // Must stay last: any pass after it would colour words inside the comment.
    RestoreMatches(text, comments, ColorMarkup(kGreenColor), kColorReset);
}

// The closing \b makes the order of alternatives harmless: for "atan2" the shorter "atan" fails at
// the boundary and the engine goes on to "atan2". The same holds for additions to these lists, as
// long as they stay inside the one group.
SyntaxHighlightingGLSL::SyntaxHighlightingGLSL()
    : SyntaxHighlightingCLike(
          "GLSL",
          R"(\b(attribute|const|uniform|varying|continue|do|for|while|switch|case|break|default|if|else|true|false|discard|return|lowp|mediump|highp|precision|in|out|layout|struct)\b)",
          R"(\b(void|int|float|bool|vec[234]|[ib]vec[234]|mat[234]|mat[234]x[234]|sampler[123]D|sampler[12]DShadow|samplerCube|image[123]D)\b)",
          R"(\b(sin|cos|tan|main|atan|atan2|abs|mod|fract|step|saturate|mix|dot|cross|radians|degrees|asin|acos|pow|exp|log|log2|exp2|sqrt|inversesqrt|sign|floor|ceil|min|max|clamp|smoothstep|length|distance|normalize|reflect|refract|any|all|not|dFdx|dFdy|fwidth|texture|texture[123]D|texelFetch|imageLoad|imageStore|gl_Position|gl_PointSize|gl_ClipVertex|gl_FragColor|gl_FragCoord|gl_FragData|gl_FragDepth|gl_VertexID|gl_InstanceID|gl_DrawID|gl_BaseVertex|gl_BaseInstance|gl_InvocationID|gl_GlobalInvocationID|gl_TessLevelInner|gl_TessLevelOuter|gl_TessCoord|push_constant|binding|location|readonly|writeonly|coherent|volatile|restrict|local_size_x|local_size_y|local_size_z|EmitVertex|EndPrimitive)\b)")
{
}

// The one C-like language here with an attribute list. "sampler" is both a type and an attribute,
// and as the attribute pass runs later, its colour ends up next to the word. For "float4x4" the
// plain float alternative stops at the "x", where \b fails, and the matrix form takes over.
SyntaxHighlightingMTLSL::SyntaxHighlightingMTLSL()
    : SyntaxHighlightingCLike(
          "MTLSL",
          R"(\b(vertex|fragment|kernel|const|constant|struct|template|continue|do|for|while|switch|case|break|default|if|else|true|false|discard|return|device|thread|threadgroup|inline)\b)",
          R"(\b(using|namespace|void|bool[234]*|int[234]*|uint[234]*|float[234]*|float[234]x[234]|sampler|texture[123]d|texture[123]d_array|texturecube|texturecube_array|typename)\b)",
          R"(\b(sin|cos|tan|main|atan|atan2|abs|fmod|fract|step|saturate|mix|dot|cross|radians|degrees|asin|acos|pow|exp|log|log2|exp2|sqrt|inversesqrt|sign|floor|ceil|min|max|clamp|smoothstep|length|distance|normalize|reflect|refract|any|all|not|dFdx|dFdy|fwidth)\b)",
          R"(\b(stage_in|position|color|buffer|texture|sampler|patch|function_constant|attribute|raster_order_group|viewport_array_index|thread_position_in_grid|thread_position_in_threadgroup|threads_per_threadgroup|threads_per_simdgroup|thread_index_in_simdgroup|simdgroup_index_in_threadgroup|access::read|access::write|access::read_write)\b)")
{
}

// TEXCOORD and COLOR need a digit from 0 to 4 behind them to match, so the bare names stay plain.
SyntaxHighlightingHLSL::SyntaxHighlightingHLSL()
    : SyntaxHighlightingCLike(
          "HLSL",
          R"(\b(const|struct|continue|do|for|while|switch|case|break|default|if|else|true|false|discard|return|precision|in|out|inout|static)\b)",
          R"(\b(void|bool[234]*|int[234]*|float[234]*|float[234]x[234]|sampler[123]D|sampler[12]DShadow|samplerCube)\b)",
          R"(\b(sin|cos|tan|main|atan2|abs|fmod|fract|step|saturate|lerp|dot|cross|radians|degrees|asin|acos|atan|pow|exp|log|log2|exp2|sqrt|inversesqrt|sign|floor|ceil|min|max|clamp|smoothstep|length|distance|normalize|reflect|refract|any|all|not|frac|tex[123]D|POSITION|TEXCOORD[01234]|COLOR[01234]|NORMAL|BLENDWEIGHT)\b)")
{
}

// Opcodes are matched by shape and not by a list: "Op" and what follows up to white space, drawn
// back to the last word boundary. The enumerants are whole words, so "Function" does not match
// inside "OpFunction".
SyntaxHighlightingSPV::SyntaxHighlightingSPV()
    : SyntaxHighlighting("SPV", Wrap(kBuiltInColor, "$0")),
      mKeywords(Compile(R"(\b(Shader|GLSL|GLSL450|Position|PointSize|ClipDistance)\b)")),
      mEnumerants(Compile(
          R"(\b(Fragment|Vertex|Logical|Function|Unknown|UniformConstant|Location|DescriptorSet|OriginUpperLeft|Input|Output|None|Normalize|BuiltIn|ColMajor|Offset|MatrixStride|Block|PushConstant)\b)")),
      mComments(Compile(kComments)),
      mOpcodes(Compile(R"(\b(Op\S+)\b)")),
      mNumbers(Compile(kNumbers))
{
}

// Same scheme as the C-like languages, with enumerants in the type colour and opcodes in the
// built-in colour.
void SyntaxHighlightingSPV::Highlight(std::string& text) const
{
    std::vector<std::string> comments;
    ExtractMatches(text, *mComments, comments);
    Colour(text, *mNumbers, mNumberReplacement);
    Colour(text, *mKeywords, mKeywordReplacement);
    Colour(text, *mEnumerants, mTypeReplacement);
    Colour(text, *mOpcodes, mBuiltInReplacement);
    RestoreMatches(text, comments, ColorMarkup(kGreenColor), kColorReset);
}

// The built-in pattern has no \b and instead ends with a second group for the character after the
// name, which also stops the lazy library forms: "math.sin(" gives "math.sin" and "(". The
// replacement colours "$1" and writes "$2" back behind the reset; without "$2" the bracket would
// be lost. The string pattern is lazy as well, so two quoted strings on a line are two matches.
SyntaxHighlightingLua::SyntaxHighlightingLua()
    : SyntaxHighlighting("Lua", Wrap(kBuiltInColor, "$1") + "$2"),
      mKeywords(Compile(
          R"(\b(local|nil|function|end|do|for|while|break|if|else|elseif|then|true|false|return|not|or|and|repeat|until)\b)")),
      mTypes(Compile(
          R"(\b(vec[234]|mat[234]|ColorRGBA|Colors|Rectangle[fi]|Point[234][fi]|VertexBuffer|VertexFormat|VertexAttribute|VertexAttributeType|IndexBuffer|BufferUsage|ClearState|RenderState|DrawState|BlendState|DepthState|CullState|TextureWrap|TextureMinFilter|TextureMagFilter|PrimitiveType)\b)")),
      mComments(Compile(R"((--.*)$)")),
      // A string ends at the next quote of its kind on the line; escaped quotes are not honoured.
      mStrings(Compile(R"((\'.*?\'|\".*?\"))")),
      mNumbers(Compile(kNumbers)),
      mBuiltIns(Compile(
          R"((print|tonumber|tostring|type|assert|error|ipairs|pairs|next|select|unpack|require|\:sub|\:len|math\..*?|table\..*?|string\..*?)(\W))"))
{
}

void SyntaxHighlightingLua::Highlight(std::string& text) const
{
    std::vector<std::string> comments;
    std::vector<std::string> strings;
    ExtractMatches(text, *mComments, comments);
    // Runs on the line without its comment, so quotes in a comment start no string.
    ExtractMatches(text, *mStrings, strings);
    Colour(text, *mNumbers, mNumberReplacement);
    Colour(text, *mKeywords, mKeywordReplacement);
    Colour(text, *mTypes, mTypeReplacement);
    Colour(text, *mBuiltIns, mBuiltInReplacement);
    const std::string green = ColorMarkup(kGreenColor);
    // Strings go back before comments. A comment reaches the end of the line, so its placeholder
    // is the last one: in x = "a" -- b the first placeholder belongs to the string and the second
    // to the comment. The other way round, the comment would land in the string's place.
    RestoreMatches(text, strings, green, kColorReset);
    RestoreMatches(text, comments, green, kColorReset);
}

} // namespace v
