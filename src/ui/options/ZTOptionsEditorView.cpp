/*
 * Builds the editor page of the preferences, from font and tab size through appearance, behaviour
 * and text padding to the scrollbar modes. The constructor does it in one pass: it opens a
 * section, adds a control with one of the shared builders, then passes that control to Bind with
 * its config key and the kind of mapping between the two. Views land on the page in the order they
 * are added, so the order of the statements is the layout. Observe closes the constructor, when
 * every control exists and has been bound.
 */
#include "ui/options/ZTOptionsView.h"

#include "app/ZTConfigKeys.h"
#include "app/ZTLocalization.h"
#include "ui/options/ZTOptionsParts.h"

#include "v/gui/widgets/v_GUICheckbox.h"
#include "v/gui/widgets/v_GUIColorChooser.h"
#include "v/gui/widgets/v_GUILabel.h"
#include "v/gui/widgets/v_GUIPopup.h"
#include "v/gui/widgets/v_GUISection.h"
#include "v/gui/widgets/v_GUIStepper.h"

using namespace v::GUISizingMode;

namespace {

constexpr v::Alignment kCaptionAlignment{v::GUIAlign::END, v::GUIAlign::CENTER};

v::GUIView* AddEditorRow(v::GUIView* parent)
{
    return ZTAddOptionsRow(parent, {STRETCH, FIT, 1.0f, 1.0f}, 10.0f);
}

// A labelled row holding a stepper of 100 x 22.
v::GUIStepper<int32_t>* AddEditorStepperRow(v::GUIView* parent, ZTText::Row caption, float labelWidth, int32_t minimum,
                                            int32_t maximum)
{
    v::GUIView* row = AddEditorRow(parent);
    ZTAddOptionsLabel(row, ZTLocalize(caption) + ":", labelWidth, 20.0f, kCaptionAlignment);
    return ZTAddOptionsStepper<int32_t>(row, minimum, maximum, 100.0f, 22.0f);
}

// For options that refine the one above them: Pulse under the line highlight, Line Numbers under
// the gutter, Auto Hide under the message panel. The margin of 25 sets them in.
v::GUICheckbox* AddIndentedCheckbox(v::GUIView* parent, ZTText::Row caption)
{
    v::GUICheckbox* box = ZTAddOptionsCheckbox(parent, ZTLocalize(caption), 200.0f, 18.0f);
    box->SetMargins({0.0f, 0.0f, 25.0f, 0.0f});
    return box;
}

// Japanese captions need the wider popup.
float FitFillWidth()
{
    return ZTCurrentLanguage == ZTLanguage::ENGLISH ? 50.0f : 75.0f;
}

// The Japanese "Font Size:" is wider than the English column; both size rows share it so that their
// steppers line up.
float SizeCaptionWidth()
{
    // With the row spacing of 10, the steppers start at 90 + 10 = 100 in English and at 100 + 10 =
    // 110 in any other language.
    return ZTCurrentLanguage == ZTLanguage::ENGLISH ? 90.0f : 100.0f;
}

} // namespace

// The variable section is reused for each new section, so a control belongs to whichever one was
// opened last before it was added. The variable content keeps hold of the appearance section for
// the rows built by switchRow.
ZTOptionsEditorView::ZTOptionsEditorView() : ZTOptionsPage("editor")
{
    v::GUISection* section = ZTAddOptionsSection(this, "");
    mFontSizeStepper = AddEditorStepperRow(section->mContent, ZTText::FONT_SIZE, SizeCaptionWidth(), 8, 66);
    Bind(kConfigEditorFontSize, ZTOptionBinding::INT, mFontSizeStepper);
    mTabSizeStepper = AddEditorStepperRow(section->mContent, ZTText::TAB_SIZE, SizeCaptionWidth(), 1, 16);
    Bind(kConfigEditorTabSize, ZTOptionBinding::INT, mTabSizeStepper);

    section = ZTAddOptionsSection(this, ZTLocalize(ZTText::APPEARANCE));
    v::GUIView* content = section->mContent;
    v::GUIView* row = AddEditorRow(content);
    // The editor background has no on/off switch, so its row starts with a plain label. At 150
    // wide, the same as the checkboxes below, it keeps the colour choosers in one column.
    v::GUILabel* label = ZTAddOptionsLabel(row, ZTLocalize(ZTText::EDITOR_BACKGROUND), 150.0f, 18.0f,
                                           {v::GUIAlign::START, v::GUIAlign::CENTER});
    label->SetPadding(0.0f, 0.0f, 24.0f, 0.0f);
    mBackgroundChooser = ZTAddOptionsColorChooser(row, 50.0f, 18.0f, false);
    Bind(kConfigEditorBackgroundColor, ZTOptionBinding::COLOR, mBackgroundChooser);

    const float fitFillWidth = FitFillWidth();
    const std::vector<std::string> fitFill = {ZTLocalize(ZTText::FIT), ZTLocalize(ZTText::FILL)};
    // Starts a row with a checkbox and returns the row, so that the caller can append the colour
    // controls. The checkbox goes out through box, a reference to the page's member, which has to
    // be set before the Bind that follows each call.
    const auto switchRow = [&](ZTText::Row caption, v::GUICheckbox*& box) {
        v::GUIView* switchRow = AddEditorRow(content);
        box = ZTAddOptionsCheckbox(switchRow, ZTLocalize(caption), 150.0f, 18.0f);
        return switchRow;
    };
    // Holds a colour chooser and its popup side by side, and wraps the popup below the chooser
    // when the row is too narrow. One line needs 50 + 10 + 50 = 110 in English and 135 with the
    // wider popup.
    const auto group = [](v::GUIView* parent) {
        auto* view = new v::GUIView();
        view->mBackgroundColor = v::kColorTransparent;
        view->SetSizing({STRETCH, FIT, 1.0f, 1.0f});
        auto* layout = new v::GUILayoutRows();
        layout->SetSpacing({10.0f, 10.0f});
        view->SetLayout(layout);
        parent->AddView(view);
        view->Release();
        return view;
    };

    row = switchRow(ZTText::TEXT_SHADOW, mTextShadowCheckbox);
    Bind(kConfigEditorTextShadow, ZTOptionBinding::CHECK, mTextShadowCheckbox);
    mTextShadowChooser = ZTAddOptionsColorChooser(row, 50.0f, 18.0f, true);
    Bind(kConfigEditorTextShadowColor, ZTOptionBinding::COLOR, mTextShadowChooser);

    // The two fit / fill popups map opposite ways: "Fill" is true for the text background but false for
    // the line highlight.
    row = switchRow(ZTText::TEXT_BACKGROUND, mTextBackgroundCheckbox);
    Bind(kConfigEditorTextBackground, ZTOptionBinding::CHECK, mTextBackgroundCheckbox);
    v::GUIView* holder = group(row);
    mTextBackgroundChooser = ZTAddOptionsColorChooser(holder, 50.0f, 18.0f, true);
    Bind(kConfigEditorTextBackgroundColor, ZTOptionBinding::COLOR, mTextBackgroundChooser);
    mTextBackgroundTypePopup = ZTAddOptionsPopup(holder, fitFill, fitFillWidth, 18.0f);
    // The last argument is the index of the item that stands for true. The items are Fit then
    // Fill, so 1 makes Fill true here, while the 0 given for the line highlight makes Fit true.
    Bind(kConfigEditorTextBackgroundType, ZTOptionBinding::BOOL_ITEM, mTextBackgroundTypePopup, 1);

    row = switchRow(ZTText::HIGHLIGHT_CURRENT_LINE, mHighlightCheckbox);
    Bind(kConfigEditorLineHighlight, ZTOptionBinding::CHECK, mHighlightCheckbox);
    holder = group(row);
    mHighlightChooser = ZTAddOptionsColorChooser(holder, 50.0f, 18.0f, true);
    Bind(kConfigEditorLineHighlightColor, ZTOptionBinding::COLOR, mHighlightChooser);
    mHighlightTypePopup = ZTAddOptionsPopup(holder, fitFill, fitFillWidth, 18.0f);
    Bind(kConfigEditorLineHighlightType, ZTOptionBinding::BOOL_ITEM, mHighlightTypePopup, 0);

    mPulseCheckbox = AddIndentedCheckbox(content, ZTText::PULSE);
    Bind(kConfigEditorLineHighlightPulse, ZTOptionBinding::CHECK, mPulseCheckbox);

    row = switchRow(ZTText::INDICATE_ERROR_LINE, mErrorLineCheckbox);
    Bind(kConfigEditorLineError, ZTOptionBinding::CHECK, mErrorLineCheckbox);
    mErrorLineChooser = ZTAddOptionsColorChooser(row, 50.0f, 18.0f, true);
    Bind(kConfigEditorLineErrorColor, ZTOptionBinding::COLOR, mErrorLineChooser);

    row = switchRow(ZTText::GUTTER, mGutterCheckbox);
    Bind(kConfigEditorGutter, ZTOptionBinding::CHECK, mGutterCheckbox);
    mGutterChooser = ZTAddOptionsColorChooser(row, 50.0f, 20.0f, true);
    Bind(kConfigEditorGutterColor, ZTOptionBinding::COLOR, mGutterChooser);

    mLineNumbersCheckbox = AddIndentedCheckbox(content, ZTText::LINE_NUMBERS);
    Bind(kConfigEditorGutterLineNumbers, ZTOptionBinding::CHECK, mLineNumbersCheckbox);
    mTabBarCheckbox = ZTAddOptionsCheckbox(content, ZTLocalize(ZTText::SHOW_TAB_BAR), 200.0f, 18.0f);
    Bind(kConfigEditorTabbar, ZTOptionBinding::CHECK, mTabBarCheckbox);
    mMessagePanelCheckbox = ZTAddOptionsCheckbox(content, ZTLocalize(ZTText::SHOW_MESSAGE_PANEL), 200.0f, 18.0f);
    Bind(kConfigEditorMessagepanel, ZTOptionBinding::CHECK, mMessagePanelCheckbox);
    mAutoHideCheckbox = AddIndentedCheckbox(content, ZTText::AUTO_HIDE);
    Bind(kConfigEditorMessagepanelAuto, ZTOptionBinding::CHECK, mAutoHideCheckbox);

    section = ZTAddOptionsSection(this, ZTLocalize(ZTText::BEHAVIOUR));
    mWordWrapCheckbox = ZTAddOptionsCheckbox(section->mContent, ZTLocalize(ZTText::WORD_WRAP), 200.0f, 18.0f);
    Bind(kConfigEditorWordWrap, ZTOptionBinding::CHECK, mWordWrapCheckbox);
    mHighlightingCheckbox =
        ZTAddOptionsCheckbox(section->mContent, ZTLocalize(ZTText::CODE_HIGHLIGHTING), 200.0f, 18.0f);
    Bind(kConfigEditorCodeHighlight, ZTOptionBinding::CHECK, mHighlightingCheckbox);
    mCompletionCheckbox = ZTAddOptionsCheckbox(section->mContent, ZTLocalize(ZTText::CODE_COMPLETION), 200.0f, 18.0f);
    Bind(kConfigEditorCodeComplete, ZTOptionBinding::CHECK, mCompletionCheckbox);

    section = ZTAddOptionsSection(this, ZTLocalize(ZTText::TEXT_PADDING));
    // The position in this table is also the index into mPaddingSteppers: 0 top, 1 bottom, 2 left,
    // 3 right. Caption and key sit in one entry so that a stepper cannot be labelled for one side
    // and bound to another.
    const std::pair<ZTText::Row, const std::string*> paddings[4] = {
        {ZTText::TOP, &kConfigEditorPaddingTop},
        {ZTText::BOTTOM, &kConfigEditorPaddingBottom},
        {ZTText::LEFT, &kConfigEditorPaddingLeft},
        {ZTText::RIGHT, &kConfigEditorPaddingRight},
    };
    for (size_t i = 0; i < 4; ++i) {
        mPaddingSteppers[i] = AddEditorStepperRow(section->mContent, paddings[i].first, 60.0f, 0, 10000);
        Bind(*paddings[i].second, ZTOptionBinding::INT, mPaddingSteppers[i]);
    }

    section = ZTAddOptionsSection(this, ZTLocalize(ZTText::SCROLLBARS));
    // Bound by index below: Auto is 0, Always 1, Never 2. Changing the order would change the
    // meaning of settings already saved.
    const std::vector<std::string> modes = {ZTLocalize(ZTText::AUTO), ZTLocalize(ZTText::ALWAYS),
                                            ZTLocalize(ZTText::NEVER)};
    // Reads section when called, not when defined, so both calls have to come before section is
    // pointed anywhere else.
    const auto scrollRow = [&](ZTText::Row caption) {
        v::GUIView* scroll = AddEditorRow(section->mContent);
        scroll->GetLayout()->SetDefaultAlignment({v::GUIAlign::START, v::GUIAlign::CENTER});
        ZTAddOptionsLabel(scroll, ZTLocalize(caption) + ":", 70.0f, 20.0f, kCaptionAlignment);
        return ZTAddOptionsPopup(scroll, modes, 80.0f, 23.0f);
    };
    mScrollVPopup = scrollRow(ZTText::VERTICAL);
    Bind(kConfigEditorScrollV, ZTOptionBinding::INDEX, mScrollVPopup);
    mScrollHPopup = scrollRow(ZTText::HORIZONTAL);
    Bind(kConfigEditorScrollH, ZTOptionBinding::INDEX, mScrollHPopup);

    Observe();
}
