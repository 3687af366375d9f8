#pragma once

#include "v/core/math/v_Color.h"
#include "v/app/displays/v_Display.h"
#include "v/gui/views/v_GUIView.h"

#include <cstdint>

#include <string>
#include <vector>

namespace v {

// Root view of one display: takes the display's input events and routes them to its views.
class GUI : public DisplayRoot {
public:
    // Binds to the display's pointer, key, text, text-edit, scroll and orientation events.
    explicit GUI(Display* display);
    GUI(const GUI&) = delete;
    GUI& operator=(const GUI&) = delete;
    ~GUI() override;

    // The display's root GUI, created on first use; null when its construction failed. Installs the
    // factory that displays make their root with.
    static GUI* Get(Display* display);

    void CloseAllPopups() override;
    void ResetInput() override;

    Display* mDisplay;
    int32_t mWidth;
    int32_t mHeight;
    float mContentScale;

private:
    bool OnPointerEvent(void* sender, std::vector<Pointer>& pointers);
    bool OnKeyEvent(void* sender, Display::KeyEventData& key);
    bool OnTextEvent(void* sender, std::string& text);
    bool OnTextEditEvent(void* sender, Display::TextEditEventData& edit);
    bool OnScrollEvent(void* sender, Display::ScrollEventData& scroll);
    bool OnOrientationEvent(void* sender, DisplayOrientation::Type& orientation);
};

} // namespace v

namespace v {

class SyntaxHighlighting;

// A position in a text: zero-based line and column (in bytes).
struct TextPosition {
    int64_t line = 0;
    int64_t column = 0;

    bool operator==(const TextPosition&) const = default;
};

// The multi-line text view: text, cursor, selection and the display settings the editor applies.
// Lines are laid out without wrapping, so positions follow the text's line breaks.
class GUITextArea : public GUIView {
public:
    GUITextArea() = default;

    const std::string& GetText() const { return mText; }
    void SetText(const std::string& text);

    // Offsets are clamped into the text.
    void SetCursorOffset(int64_t offset);
    int64_t GetCursorOffset() const { return mCursorOffset; }
    TextPosition GetCursorPos() const { return GetPosFromOffset(mCursorOffset); }
    void SetSelection(const TextPosition& start, const TextPosition& end);
    TextPosition GetSelectionStart() const { return mSelectionStart; }
    TextPosition GetSelectionEnd() const { return mSelectionEnd; }

    // Lines and columns beyond the text are clamped to its last line and a line's end.
    int64_t GetOffsetFromPos(const TextPosition& position) const;
    TextPosition GetPosFromOffset(int64_t offset) const;
    // Bytes of the line, without its break; 0 for a line outside the text.
    int64_t GetLineLength(int64_t line) const;

    void SetFontSize(int32_t points) { mFontSize = points; }
    int32_t GetFontSize() const { return mFontSize; }
    void SetFont(int32_t font) { mFont = font; }
    int32_t GetFont() const { return mFont; }
    void SetWordWrap(bool wrap) { mWordWrap = wrap; }
    bool GetWordWrap() const { return mWordWrap; }
    void SetPadding(float top, float bottom, float left, float right);
    // Top, bottom, left, right.
    const float* GetPadding() const { return mPadding; }
    void SetShowGutter(bool show) { mShowGutter = show; }
    bool GetShowGutter() const { return mShowGutter; }

    bool mLineHighlight = false;
    ColorRGBA mLineHighlightColor;
    bool mLineHighlightType = false;
    bool mLineHighlightPulse = false;
    ColorRGBA mGutterColor;
    bool mShowLineNumbers = false;
    bool mShowErrorLine = false;
    ColorRGBA mErrorLineColor;
    int64_t mErrorLine = -1;
    bool mTextBackground = false;
    bool mTextBackgroundType = false;
    ColorRGBA mTextBackgroundColor;
    bool mTextShadow = false;
    ColorRGBA mTextShadowColor;
    float mCursorWidth = 1.0f;
    ColorRGBA mCursorFillColor{1.0f, 1.0f, 1.0f, 1.0f};
    // Not owned; none draws plain text.
    SyntaxHighlighting* mSyntaxHighlighter = nullptr;
    int32_t mScrollV = 0;
    int32_t mScrollH = 0;
    bool mScrollUpdatePending = false;

private:
    std::string mText;
    // Offset of the first byte of each line; never empty.
    std::vector<int64_t> mLineStarts{0};
    int64_t mCursorOffset = 0;
    TextPosition mSelectionStart;
    TextPosition mSelectionEnd;
    int32_t mFontSize = 12;
    int32_t mFont = 0;
    bool mWordWrap = false;
    float mPadding[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    bool mShowGutter = false;
};

} // namespace v
