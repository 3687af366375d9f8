#pragma once

#include "v/gui/editor/v_GUITextArea.h"

#include <cstddef>
#include <string>

namespace v {

// A read-only text area showing simple HTML as plain lines: paragraphs and list items become lines,
// headings get larger glyphs through size markup, every other tag goes. No parser: a fixed sequence of
// substitutions. Main thread only.
class GUITextAreaHTML : public GUITextArea {
public:
    // Bounds the substitutions' work on downloaded text; the rest is dropped.
    static constexpr size_t kMaxSourceSize = 256 * 1024;

    GUITextAreaHTML();
    ~GUITextAreaHTML() override;

    // Converts the HTML and shows the result.
    void SetText(const std::string& html) override;
    // Unconverted; an ESC in the text is shown as U+FFFD, since only the conversion makes markup here.
    void InsertText(const std::string& text) override;

    static std::string Convert(const std::string& html, bool preformatted);

    // The source's own line breaks and blank lines stay; headings get no line break after them.
    bool mPreformatted = false;
};

class textAreaHTMLViewFactory final : public GUIFactory<GUIView, GUITextAreaHTML> {
public:
    textAreaHTMLViewFactory() : GUIFactory("textAreaHTML") {}
};

} // namespace v
