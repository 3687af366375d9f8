#pragma once

#include <Poco/RegularExpression.h>

#include <memory>
#include <string>
#include <vector>

namespace v {

// Colours one line of text in place by inserting colour markup (ESC c RRGGBBAA ESC before a span,
// ESC c ESC after it) around the words it recognises. Immutable after construction, so one instance
// serves any number of views; users hold it by a plain pointer and do not own it.
class SyntaxHighlighting {
public:
    SyntaxHighlighting(const SyntaxHighlighting&) = delete;
    SyntaxHighlighting& operator=(const SyntaxHighlighting&) = delete;
    virtual ~SyntaxHighlighting() = default;

    // One line without its line break; an empty line stays empty.
    virtual void Highlight(std::string& text) const = 0;

    const std::string& GetLanguage() const { return mLanguage; }

    // Cuts every match out of the text, leaving one SUB (0x1A) per cut span, and appends the spans
    // in text order.
    static void ExtractMatches(std::string& text, const Poco::RegularExpression& expression,
                               std::vector<std::string>& matches);
    // Puts the cut spans back at the SUB placeholders, each wrapped in prefix and suffix.
    static void RestoreMatches(std::string& text, const std::vector<std::string>& matches,
                               const std::string& prefix, const std::string& suffix);

    // The markup the highlighters write.
    static std::string ColorMarkup(const char* rrggbbaa);
    static const std::string kColorReset;

protected:
    using Expression = std::unique_ptr<const Poco::RegularExpression>;

    static Expression Compile(const char* pattern);
    // Global substitution: the search goes on after each inserted replacement.
    static void Colour(std::string& text, const Poco::RegularExpression& expression, const std::string& replacement);
    // Appends the replacement with "$n" standing for group n of the match.
    static void AppendReplacement(std::string& out, const std::string& text,
                                  const Poco::RegularExpression::MatchVec& groups, const std::string& replacement);

    // The built-in replacement differs only for Lua, which puts the character after the name back.
    SyntaxHighlighting(std::string language, std::string builtInReplacement);

    // Palette replacements, in palette order.
    const std::string mKeywordReplacement;
    const std::string mTypeReplacement;
    const std::string mBuiltInReplacement;
    const std::string mNumberReplacement;

private:
    std::string mLanguage;
};

// GLSL and HLSL share their steps; they differ only in their word lists.
class SyntaxHighlightingCLike : public SyntaxHighlighting {
public:
    void Highlight(std::string& text) const override;

protected:
    SyntaxHighlightingCLike(std::string language, const char* keywords, const char* types, const char* builtIns,
                            const char* attributes = nullptr);

private:
    Expression mKeywords;
    Expression mTypes;
    Expression mPunctuation;
    Expression mComments;
    Expression mBuiltIns;
    Expression mNumbers;
    // Metal only.
    Expression mAttributes;
};

class SyntaxHighlightingGLSL : public SyntaxHighlightingCLike {
public:
    SyntaxHighlightingGLSL();
};

class SyntaxHighlightingMTLSL : public SyntaxHighlightingCLike {
public:
    SyntaxHighlightingMTLSL();
};

class SyntaxHighlightingHLSL : public SyntaxHighlightingCLike {
public:
    SyntaxHighlightingHLSL();
};

// SPIR-V assembly text.
class SyntaxHighlightingSPV : public SyntaxHighlighting {
public:
    SyntaxHighlightingSPV();
    void Highlight(std::string& text) const override;

private:
    Expression mKeywords;
    Expression mEnumerants;
    Expression mComments;
    Expression mOpcodes;
    Expression mNumbers;
};

class SyntaxHighlightingLua : public SyntaxHighlighting {
public:
    SyntaxHighlightingLua();
    void Highlight(std::string& text) const override;

private:
    Expression mKeywords;
    Expression mTypes;
    Expression mComments;
    Expression mStrings;
    Expression mNumbers;
    Expression mBuiltIns;
};

} // namespace v
