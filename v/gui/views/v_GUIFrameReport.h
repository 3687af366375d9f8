#pragma once

#include <cstdint>
#include <string>

namespace v {

class GUI;
class GUITextArea;
class GUIView;

// Where a window's views stand, for tests that drive the whole program from outside: they click a
// control once its place has settled, at the place the program drew it, rather than at coordinates
// guessed in advance. Lists the visible named views, the texts of visible labels and the lines that
// read-only text areas (messages, logs) show whole (a wrapped line as one entry of its pieces in view),
// in window coordinates, cut to their clipping ancestors; the window's tree comes first, then the modal
// view, then the popups, so that the last line matching a name is the topmost; the view with the
// keyboard focus closes the list. A label whose text is wider than the room inside its padding, or runs
// past a clipping ancestor, is followed by a "cut" line with the place its whole text needs. Main thread
// only.
//
//     frame <frames taken>
//     steady <frames in a row before the latest that showed every line at the same place>
//     view <x> <y> <width> <height> <name>
//     text <x> <y> <width> <height> <label text, or a line of a read-only text area>
//     cut <x> <y> <width> <height> <label text>
//     focus <x> <y> <width> <height> <name, may be empty>
class GUIFrameReport {
public:
    // With a path the report is rewritten there after every frame taken; with an empty one, never.
    explicit GUIFrameReport(std::string path = "");

    // Takes the places of the frame the GUI drew last.
    void Update(GUI& gui);

    uint64_t GetFrameCount() const { return mFrames; }
    uint64_t GetSteadyFrames() const { return mSteady; }
    const std::string& GetText() const { return mText; }

private:
    struct Clip {
        float left, top, right, bottom;
    };

    void Describe(const GUIView& view, float originX, float originY, Clip clip);
    void DescribeLines(const GUITextArea& area, float left, float top, Clip shown);

    std::string mPath;
    const GUIView* mFocus = nullptr;
    std::string mFocusLine;
    uint64_t mFrames = 0;
    uint64_t mSteady = 0;
    // Lines without the label texts: a counter that changes its text every frame stays steady.
    std::string mPlaces;
    std::string mPreviousPlaces;
    std::string mLines;
    std::string mText;
    bool mWriteFailed = false;
};

} // namespace v
