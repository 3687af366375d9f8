/*
 * Turns an HTML string into plain text for the text area by running regular-expression
 * substitutions in a fixed order. Convert first cleans and shortens the source, then estimates
 * what the matching would cost. Text within the limit goes through the substitutions, with
 * leftover tags removed last; costlier text, or a substitution that throws, goes through a
 * single-pass tag stripper instead. Both ways end in the same decoding and trimming, and the
 * result starts with one line break.
 */
#include "v/gui/editor/v_GUITextAreaHTML.h"

#include "v/core/logging/v_Log.h"

#include <Poco/Exception.h>
#include <Poco/RegularExpression.h>
#include <Poco/String.h>

#include <array>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <memory>

namespace v {

namespace {

using Expression = Poco::RegularExpression;

// Characters the matcher may scan: under a second at the worst measured rate.
constexpr uint64_t kMaxWork = 16000000;

constexpr int kWide = Expression::RE_CASELESS | Expression::RE_MULTILINE | Expression::RE_DOTALL;

// The pattern's one group is the heading's inner text, which the replacement puts back as $1
// between the size markup.
struct Heading {
    const char* pattern;
    const char* replacement;
};

// Level 5 is as large as levels 1 and 2 on purpose.
constexpr std::array<Heading, 6> kHeadings{{
    {"<h1.*?>(.*?)</h1>", "\n\033s+8\033$1\033s\033"},
    {"<h2.*?>(.*?)</h2>", "\n\033s+8\033$1\033s\033"},
    {"<h3.*?>(.*?)</h3>", "\n\033s+6\033$1\033s\033"},
    {"<h4.*?>(.*?)</h4>", "\n\033s+3\033$1\033s\033"},
    {"<h5.*?>(.*?)</h5>", "\n\033s+8\033$1\033s\033"},
    {"<h6.*?>(.*?)</h6>", "\n\033s+2\033$1\033s\033"},
}};

// Compiled on first use and kept for the program's life.
const Expression& BlankLines()
{
    // The break that ends a text line stays, since it isn't at a line start: "a\n\n \nb" becomes
    // "a\nb".
    static const Expression expression("^(?:[\\t ]*(?:\\r?\\n|\\r))+", Expression::RE_MULTILINE, true);
    return expression;
}

const Expression& ParagraphEnds()
{
    static const Expression expression("<p/>|</p>", Expression::RE_MULTILINE, true);
    return expression;
}

const Expression& Outside()
{
    // The greedy .* drops everything up to the last opening body tag. Comments, scripts and styles
    // go with their contents, which Tags would leave behind as text.
    static const Expression expression(
        "^.*<body.*?>|</body>.*$|<!.*?\\-\\->|<script.*?/script>|<style.*?/style>", kWide, true);
    return expression;
}

const Expression& ListItems()
{
    static const Expression expression("\\w*?<li>(.*?)</li>", kWide, true);
    return expression;
}

const std::array<std::unique_ptr<Expression>, 6>& Headings()
{
    // Same order as kHeadings, so Convert can pair the two by index.
    static const std::array<std::unique_ptr<Expression>, 6> expressions = [] {
        std::array<std::unique_ptr<Expression>, 6> result;
        for (size_t i = 0; i < kHeadings.size(); ++i)
            result[i] = std::make_unique<Expression>(kHeadings[i].pattern, kWide, true);
        return result;
    }();
    return expressions;
}

const Expression& Tags()
{
    static const Expression expression("<.*?>", kWide, true);
    return expression;
}

void Substitute(std::string& text, const Expression& expression, const std::string& replacement)
{
    expression.subst(text, replacement, Expression::RE_GLOBAL);
}

// Cut to the cap at a code-point boundary; control characters other than tab and line breaks removed,
// so the only markup shown is the headings' own.
std::string Cleaned(const std::string& html)
{
    size_t size = html.size();
    if (size > GUITextAreaHTML::kMaxSourceSize) {
        size = GUITextAreaHTML::kMaxSourceSize;
        // html[size] is the first byte dropped. While it continues a character the cut moves back,
        // so a character straddling the cap is dropped whole.
        while (size > 0 && (static_cast<unsigned char>(html[size]) & 0xC0) == 0x80)
            --size;
    }
    std::string text;
    text.reserve(size);
    for (size_t i = 0; i < size; ++i) {
        const auto byte = static_cast<unsigned char>(html[i]);
        if ((byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r') || byte == 0x7F)
            continue;
        text += html[i];
    }
    return text;
}

// Must run after the tags are gone: "&lt;b&gt;" then shows as "<b>" instead of being removed as a
// tag.
void DecodeAndTrim(std::string& text)
{
    Poco::replaceInPlace(text, std::string("&lt;"), std::string("<"));
    Poco::replaceInPlace(text, std::string("&gt;"), std::string(">"));
    Poco::replaceInPlace(text, std::string("\xE2\x80\xA2"), std::string("-"));
    Poco::trimInPlace(text);
}

size_t FindCaseless(const std::string& text, const char* token, size_t from)
{
    const size_t length = std::strlen(token);
    for (size_t i = from; i + length <= text.size(); ++i)
        if (Poco::icompare(text, i, length, token) == 0)
            return i;
    return std::string::npos;
}

// The lazy patterns scan from every opening token to its closing one, or to the end when there is
// none, so hostile text (many openers, no closers; long words; many lines) costs quadratic time. This
// counts those scans' characters so such text is shown stripped instead.
uint64_t EstimatedWork(const std::string& text)
{
    static const std::array<std::pair<const char*, const char*>, 7> kPairs{{
        {"<!", "-->"}, {"<script", "/script>"}, {"<style", "/style>"}, {"<li>", "</li>"}, {"<h", "</h"},
        {"<", ">"}, {"<body", ">"},
    }};
    const uint64_t size = text.size();
    uint64_t work = 0;
    for (const auto& [opener, closer] : kPairs) {
        size_t close = 0;
        for (size_t open = FindCaseless(text, opener, 0); open != std::string::npos;
             open = FindCaseless(text, opener, open + 1)) {
            // A closer found once serves all openers before it, and a missing one is never looked
            // for again, so this count stays cheap. "<li><li>" has no closer and costs 8 + 4 = 12
            // for its pair.
            if (close != std::string::npos && close <= open)
                close = FindCaseless(text, closer, open + 1);
            work += (close == std::string::npos ? size : close) - open;
        }
    }
    uint64_t run = 0;
    for (size_t i = 0; i <= text.size(); ++i) {
        const bool word = i < text.size() && (std::isalnum(static_cast<unsigned char>(text[i])) || text[i] == '_');
        if (word) {
            ++run;
        } else {
            // ListItems retries its leading \w*? from each character of a word, so a run of 10
            // costs 50. The loop goes one past the end to count a final run.
            work += run * run / 2;
            run = 0;
        }
    }
    // Outside's ^.* can run from each line start to the end of the text: "a\nb\nc" costs 5 + 3 + 1
    // = 9.
    for (size_t i = 0; i < text.size(); ++i)
        if (i == 0 || text[i - 1] == '\n')
            work += size - i;
    return work;
}

// When a substitution fails (the matcher's limits on hostile text), the text without its tags.
std::string StrippedText(const std::string& source)
{
    std::string text;
    text.reserve(source.size());
    // An unclosed '<' drops the rest of the text, while a '>' outside a tag is kept.
    bool inTag = false;
    for (char c : source) {
        if (c == '<')
            inTag = true;
        else if (c == '>' && inTag)
            inTag = false;
        else if (!inTag)
            text += c;
    }
    DecodeAndTrim(text);
    return text;
}

} // namespace

GUITextAreaHTML::GUITextAreaHTML()
{
    mEditable = false;
    mOwnMarkup = true;
    SetFlag(FLAG_FOCUSABLE, false);
}

GUITextAreaHTML::~GUITextAreaHTML() = default;

void GUITextAreaHTML::SetText(const std::string& html)
{
    // mPreformatted is read here, so set it before the call; changing it later leaves the shown
    // text as it is.
    GUITextArea::SetText(Convert(html, mPreformatted));
}

void GUITextAreaHTML::InsertText(const std::string& text)
{
    std::string shown = text;
    Poco::replaceInPlace(shown, std::string("\x1b"), std::string("\xEF\xBF\xBD"));
    GUITextArea::InsertText(shown);
}

std::string GUITextAreaHTML::Convert(const std::string& html, bool preformatted)
{
    const std::string source = Cleaned(html);
    std::string text = source;
    Poco::Logger& logger = GetLogger("v.GUITextAreaHTML");
    if (EstimatedWork(source) > kMaxWork) {
        logger.warning("GUITextAreaHTML: text too costly to convert, showing it without tags");
        return "\n" + StrippedText(source);
    }
    try {
        if (!preformatted) {
            // Blank lines go before paragraph ends become breaks; the other way round, the empty
            // line made by two paragraph ends in a row would be lost.
            Substitute(text, BlankLines(), "");
            Substitute(text, ParagraphEnds(), "\n");
        }
        Substitute(text, Outside(), "");
        Substitute(text, ListItems(), " - $1");
        const std::string suffix = preformatted ? "" : "\n";
        for (size_t i = 0; i < kHeadings.size(); ++i)
            Substitute(text, *Headings()[i], kHeadings[i].replacement + suffix);
        // Last of the patterns, because the ones above need their tags still in place.
        Substitute(text, Tags(), "");
        DecodeAndTrim(text);
    } catch (const Poco::Exception& e) {
        logger.warning("GUITextAreaHTML: conversion failed, showing the text without tags: " + e.displayText());
        // Starts again from the source, as text may already be partly converted.
        text = StrippedText(source);
    }
    return "\n" + text;
}

} // namespace v
