#include "v/gui/views/v_GUIFrameReport.h"

#include "v/core/files/v_Util.h"
#include "v/core/logging/v_Log.h"
#include "v/core/text/v_Text.h"
#include "v/gui/views/v_GUI.h"
#include "v/gui/widgets/v_GUILabel.h"

#include <Poco/Exception.h>

#include <algorithm>
#include <cmath>
#include <utility>

namespace v {

namespace {

// More than a label in any window shows: a label holding megabytes must not make the report as long
// after every frame.
constexpr size_t kMaxReportedText = 1024;

// The text as it shows, on one line: colour markup (between two ESCs) is left out, and texts from outside
// must not split the report's line.
std::string OneLine(const std::string& text)
{
    std::string start = text.substr(0, kMaxReportedText + 1);
    UTF8Truncate(start, kMaxReportedText);
    std::string line;
    bool markup = false;
    for (const char c : start) {
        if (c == '\x1b')
            markup = !markup;
        else if (!markup)
            line += static_cast<unsigned char>(c) < 0x20 || c == 0x7f ? ' ' : c;
    }
    return line;
}

} // namespace

GUIFrameReport::GUIFrameReport(std::string path) : mPath(std::move(path)) {}

void GUIFrameReport::Update(GUI& gui)
{
    mPlaces.clear();
    mLines.clear();
    mFocusLine.clear();
    mFocus = gui.GetFocus();
    const Clip window{0.0f, 0.0f, gui.GetWidth(), gui.GetHeight()};
    Describe(gui, 0.0f, 0.0f, window);
    if (GUIView* modal = gui.GetModalView())
        Describe(*modal, 0.0f, 0.0f, window);
    if (GUIView* popups = gui.GetPopupLayer())
        Describe(*popups, 0.0f, 0.0f, window);
    mLines += mFocusLine;
    mPlaces += mFocusLine;

    ++mFrames;
    mSteady = mFrames > 1 && mPlaces == mPreviousPlaces ? mSteady + 1 : 0;
    std::swap(mPlaces, mPreviousPlaces);
    mText = "frame " + std::to_string(mFrames) + "\nsteady " + std::to_string(mSteady) + "\n" + mLines;
    if (mPath.empty())
        return;
    try {
        WriteFile(mText, mPath);
    } catch (const Poco::Exception& e) {
        // Once: the next frames would only repeat it.
        if (!mWriteFailed)
            GetLogger("v.GUIFrameReport").error("Cannot write the frame report: " + e.displayText());
        mWriteFailed = true;
    }
}

void GUIFrameReport::Describe(const GUIView& view, float originX, float originY, Clip clip)
{
    if (!view.IsVisible())
        return;
    const Rectangle<float>& frame = view.GetFrame();
    const float left = originX + frame.x;
    const float top = originY + frame.y;
    const Clip shown{std::max(left, clip.left), std::max(top, clip.top), std::min(left + frame.width, clip.right),
                     std::min(top + frame.height, clip.bottom)};
    const long x0 = std::lround(shown.left);
    const long y0 = std::lround(shown.top);
    const long x1 = std::lround(shown.right);
    const long y1 = std::lround(shown.bottom);
    if (x1 > x0 && y1 > y0) {
        const std::string place =
            std::to_string(x0) + " " + std::to_string(y0) + " " + std::to_string(x1 - x0) + " " + std::to_string(y1 - y0);
        if (!view.mName.empty()) {
            const std::string line = "view " + place + " " + OneLine(view.mName) + "\n";
            mLines += line;
            mPlaces += line;
        }
        if (const auto* label = dynamic_cast<const GUILabel*>(&view); label && !label->GetText().empty()) {
            mLines += "text " + place + " " + OneLine(label->GetText()) + "\n";
            mPlaces += "text " + place + "\n";
        }
        if (&view == mFocus)
            mFocusLine = "focus " + place + " " + OneLine(view.mName) + "\n";
    }
    // Children outside a view that does not clip still show.
    const Clip inner = view.GetFlag(GUIView::FLAG_CLIP) ? shown : clip;
    for (const GUIView* child : view.GetChildren())
        Describe(*child, left, top, inner);
}

} // namespace v
