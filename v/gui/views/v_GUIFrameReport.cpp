#include "v/gui/views/v_GUIFrameReport.h"

#include "v/core/files/v_Util.h"
#include "v/core/logging/v_Log.h"
#include "v/core/text/v_Text.h"
#include "v/gui/editor/v_GUITextArea.h"
#include "v/gui/views/v_GUI.h"
#include "v/gui/views/v_GUILayout.h"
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

// The place the whole text of a label needs, as a "cut" line when the label's room or its clipping
// ancestors (shown from shownLeft to shownRight) are narrower; empty otherwise. The width is the one the
// label measured when last drawn.
std::string CutLine(const GUILabel& label, float left, float top, float shownLeft, float shownRight)
{
    const float width = label.GetTextWidth();
    if (!(width > 0.0f))
        return {};
    const float* padding = label.GetPadding();
    const float room = label.GetWidth() - padding[2] - padding[3];
    float x = left + padding[2];
    if (label.GetTextAlignment().h == GUIAlign::CENTER)
        x += (room - width) * 0.5f;
    else if (label.GetTextAlignment().h == GUIAlign::END)
        x += room - width;
    // Half a unit of slack: laid-out widths are rounded to whole units.
    constexpr float kSlack = 0.5f;
    if (width <= room + kSlack && x >= shownLeft - kSlack && x + width <= shownRight + kSlack)
        return {};
    return "cut " + std::to_string(std::lround(x)) + " " + std::to_string(std::lround(top)) + " " +
           std::to_string(std::lround(width)) + " " + std::to_string(std::lround(label.GetHeight())) + " " +
           OneLine(label.GetText()) + "\n";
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
            mLines += CutLine(*label, left, top, shown.left, shown.right);
        }
        if (const auto* area = dynamic_cast<const GUITextArea*>(&view); area && !area->mEditable)
            DescribeLines(*area, left, top, shown);
        if (&view == mFocus)
            mFocusLine = "focus " + place + " " + OneLine(view.mName) + "\n";
    }
    // Children outside a view that does not clip still show.
    const Clip inner = view.GetFlag(GUIView::FLAG_CLIP) ? shown : clip;
    for (const GUIView* child : view.GetChildren())
        Describe(*child, left, top, inner);
}

void GUIFrameReport::DescribeLines(const GUITextArea& area, float left, float top, Clip shown)
{
    const auto [first, end] = area.GetRecordsInView();
    // The records of one line, wrapped or not, make one entry.
    std::string text;
    Rectangle<float> band;
    for (size_t i = first; i < end; ++i) {
        const GUITextLine& record = area.mLines[i];
        const Rectangle<float> piece = area.GetRecordBand(i);
        band = text.empty() ? piece : Rectangle<float>{band.x, band.y, band.width, piece.y + piece.height - band.y};
        text += record.text;
        if (record.noBreak && i + 1 < end)
            continue;
        const long x0 = std::lround(std::max(left + band.x, shown.left));
        const long y0 = std::lround(std::max(top + band.y, shown.top));
        const long x1 = std::lround(std::min(left + band.x + band.width, shown.right));
        const long y1 = std::lround(std::min(top + band.y + band.height, shown.bottom));
        if (!text.empty() && x1 > x0 && y1 > y0) {
            const std::string place = std::to_string(x0) + " " + std::to_string(y0) + " " + std::to_string(x1 - x0) +
                                      " " + std::to_string(y1 - y0);
            mLines += "text " + place + " " + OneLine(text) + "\n";
            mPlaces += "text " + place + "\n";
        }
        text.clear();
    }
}

} // namespace v
