// Where the views of a window stand, as tests that drive the whole program read it: named views, label
// texts and the keyboard focus in window coordinates, cut by their clipping ancestors, topmost last,
// with a count of the frames the places stayed the same.
#include "RootTestSupport.h"
#include "tests/support/FixedTextMetrics.h"
#include "tests/support/TempFolder.h"

#include "v/gui/editor/v_GUITextArea.h"
#include "v/gui/views/v_GUIFrameReport.h"
#include "v/gui/widgets/v_GUILabel.h"

#include <sstream>

namespace roottest {
namespace {

v::GUIView* Named(const std::string& name, const v::Rectangle<float>& frame)
{
    auto* view = new v::GUIView(frame, {0.0f, 0.0f, 0.0f, 0.0f});
    view->mName = name;
    return view;
}

// The lines after the frame and steady counts.
std::string Places(const v::GUIFrameReport& report)
{
    const std::string& text = report.GetText();
    return text.substr(text.find('\n', text.find("steady")) + 1);
}

TEST_F(RootTest, TheReportListsNamedViewsAndLabelsWhereTheyShowTopmostLast)
{
    v::GUIView* panel = Add(Named("panel", {10, 20, 100, 50}));
    mGUI->SetFocus(Add(Named("button", {5, 5, 20, 10}), panel));
    // Shown without its colour markup, on one line.
    Add(new v::GUILabel("Two\n\x1b" "cff0000ff\x1b" "lines\x1b" "c\x1b"), panel)->SetFrame({30, 5, 40, 10});
    Add(Named("hidden", {0, 0, 10, 10}), panel)->SetVisible(false);
    Add(new v::GUIView({0, 0, 10, 10}, {0, 0, 0, 0}), panel); // neither named nor a label

    // A clipping view shows its children only inside itself: one is cut, one is out of sight.
    v::GUIView* scroll = Add(Named("scroll", {0, 100, 50, 40}));
    scroll->SetFlag(v::GUIView::FLAG_CLIP, true);
    Add(Named("cut", {30, 30, 40, 40}), scroll);
    Add(Named("scrolled away", {0, 60, 10, 10}), scroll);
    // Beyond the window's edge (320 x 200).
    Add(Named("edge", {300, 190, 50, 50}));

    auto* modal = Named("dialog", {100, 60, 120, 80});
    mGUI->ShowModal(modal, false, true);
    modal->Release();
    auto* popup = Named("menu", {0, 0, 80, 60});
    mGUI->ShowPopup(popup, nullptr, {10, 10, 50, 20}, v::GUI::POPUP_BELOW, false);
    popup->Release();

    v::GUIFrameReport report;
    report.Update(*mGUI);
    EXPECT_EQ(Places(report), "view 10 20 100 50 panel\n"
                              "view 15 25 20 10 button\n"
                              "text 40 25 40 10 Two lines\n"
                              "view 0 100 50 40 scroll\n"
                              "view 30 130 20 10 cut\n"
                              "view 300 190 20 10 edge\n"
                              "view 100 60 120 80 dialog\n"
                              "view 10 30 80 60 menu\n"
                              "focus 15 25 20 10 button\n");
    mGUI->CloseAllPopups();
    mGUI->CloseModalView();
}

TEST_F(RootTest, TheReportCountsTheFramesThePlacesStayedTheSame)
{
    v::GUIView* box = Add(Named("box", {10, 10, 20, 20}));
    auto* label = Add(new v::GUILabel("0 fps"));
    label->SetFrame({50, 10, 40, 10});
    v::GUIFrameReport report;
    report.Update(*mGUI);
    EXPECT_EQ(report.GetFrameCount(), 1u);
    EXPECT_EQ(report.GetSteadyFrames(), 0u);
    report.Update(*mGUI);
    EXPECT_EQ(report.GetSteadyFrames(), 1u);

    // A text that changes every frame leaves the places steady; the report shows the latest.
    label->SetText("60 fps");
    report.Update(*mGUI);
    EXPECT_EQ(report.GetSteadyFrames(), 2u);
    EXPECT_NE(report.GetText().find("text 50 10 40 10 60 fps\n"), std::string::npos) << report.GetText();

    // A move, a view that comes and one that goes start the count again.
    box->SetX(11);
    report.Update(*mGUI);
    EXPECT_EQ(report.GetSteadyFrames(), 0u);
    report.Update(*mGUI);
    Add(Named("new", {0, 0, 5, 5}));
    report.Update(*mGUI);
    EXPECT_EQ(report.GetSteadyFrames(), 0u);
    report.Update(*mGUI);
    box->SetVisible(false);
    report.Update(*mGUI);
    EXPECT_EQ(report.GetSteadyFrames(), 0u);
    EXPECT_EQ(report.GetFrameCount(), 8u);
}

// A message area or a log lists the lines it shows whole, a wrapped line as one; an editor's text is no such
// line.
TEST_F(RootTest, AReadOnlyTextAreaReportsTheLinesItShows)
{
    v::test::FixedTextMetrics metrics;
    const auto area = [&](const v::Rectangle<float>& frame, const std::string& text, bool editable) {
        auto* made = Add(new v::GUITextArea());
        made->SetTextMetrics(&metrics);
        made->SetFrame(frame);
        made->mEditable = editable;
        made->SetText(text);
        made->ScrollToEnd();
        return made;
    };
    // Four lines of 16 units show, twelve characters wide beside the scroll bar: "one" is scrolled away.
    area({10, 20, 120, 72}, "one\ntwo words that wrap\nthree\nfour\n", false);
    area({150, 20, 120, 72}, "code\n", true);
    mGUI->Draw();
    mGUI->Draw();

    v::GUIFrameReport report;
    report.Update(*mGUI);
    std::string lines;
    std::istringstream places(Places(report));
    for (std::string line; std::getline(places, line);)
        if (line.rfind("text ", 0) == 0)
            lines += line + "\n";
    EXPECT_EQ(lines, "text 14 24 99 32 two words that wrap\n"
                     "text 14 56 99 16 three\n"
                     "text 14 72 99 16 four\n");
}

// A label holding megabytes shows a window's width of them: the report, rewritten after every frame, takes
// no more, and never ends inside a character.
TEST_F(RootTest, TheReportTakesOfALongLabelNoMoreThanAWindowShows)
{
    std::string text = "ab";
    for (int i = 0; i < 1000000; ++i)
        text += "\xE2\x82\xAC";
    Add(new v::GUILabel(text))->SetFrame({0, 0, 300, 20});
    v::GUIFrameReport report;
    report.Update(*mGUI);
    const std::string line = Places(report);
    EXPECT_LT(line.size(), 1100u);
    ASSERT_EQ(line.rfind("text 0 0 300 20 ab\xE2\x82\xAC", 0), 0u) << line.substr(0, 40);
    EXPECT_EQ(line.substr(line.size() - 4), "\xE2\x82\xAC\n");
}

TEST_F(RootTest, TheReportIsWrittenAfterEveryFrameAndAFailedWriteIsNoFault)
{
    Add(Named("box", {1, 2, 3, 4}));
    const std::string path = zt::test::MakeTempDir("frame-report") + "/frames.txt";
    v::GUIFrameReport report(path);
    report.Update(*mGUI);
    report.Update(*mGUI);
    EXPECT_EQ(zt::test::ReadAll(path), "frame 2\nsteady 1\nview 1 2 3 4 box\n");

    v::GUIFrameReport nowhere(path + "/not-a-folder/frames.txt");
    nowhere.Update(*mGUI);
    nowhere.Update(*mGUI);
    EXPECT_EQ(nowhere.GetFrameCount(), 2u);
}

} // namespace
} // namespace roottest
