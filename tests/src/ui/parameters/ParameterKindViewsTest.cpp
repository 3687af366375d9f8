// The views of the parameter kinds with views of their own: textures and their editors, clocks, time
// and date, the mouse, noise, MIDI channels and gamepads.
#include "tests/src/ui/UITestSupport.h"

#include "parameters/ZTParameterAudio.h"
#include "parameters/ZTParameterAVPlayer.h"
#include "parameters/ZTParameterClock.h"
#include "parameters/ZTParameterGamePad.h"
#include "parameters/ZTParameterMIDI.h"
#include "parameters/ZTParameterMouse.h"
#include "parameters/ZTParameterNoise.h"
#include "parameters/ZTParameterTexture.h"
#include "tests/support/TempFolder.h"
#include "ui/parameters/ZTEditViewTexture.h"
#include "ui/parameters/ZTParameterViewClock.h"
#include "ui/parameters/ZTParameterViewInput.h"
#include "ui/parameters/ZTParameterViewSpectrum.h"
#include "ui/parameters/ZTParameterViewTexture.h"

#include "v/assets/resources/v_Resources.h"
#include "v/core/files/v_Util.h"
#include "v/core/text/v_Text.h"
#include "v/gpu/shaders/v_Shader.h"
#include "v/gpu/textures/v_Texture.h"
#include "v/gui/editor/v_GUITextArea.h"
#include "v/gui/editor/v_GUITextField.h"
#include "v/gui/widgets/v_GUIButton.h"
#include "v/gui/widgets/v_GUICheckbox.h"
#include "v/gui/widgets/v_GUILabel.h"
#include "v/gui/widgets/v_GUIPopup.h"
#include "v/gui/widgets/v_GUISlider.h"
#include "v/gui/widgets/v_GUIStepper.h"

#include <Poco/Buffer.h>

#include <cstring>
#include <memory>
#include <typeinfo>

namespace uitest {
namespace {

using SP = v::ShaderParameter;

// Checks that each parameter kind gets its view and that view and parameter stay in step in both
// directions. Choose, Click and Tick act as the user by changing a widget where needed and then
// sending its event; LabelText, RowVisible and FileRowOf find rows by name and read what is shown.
// A test builds a parameter, puts a view or editor over it, acts on one and checks the other. Some
// changes show at once, while others wait for the parameter's Update, which the tests then call by
// hand. Parameters are declared before their views, so the views are released first.
void Choose(v::GUIPopup* popup, int32_t index)
{
    popup->SetSelectedIndex(index);
    v::VoidEventArg arg;
    popup->mChangeEvent.Notify(popup, arg);
}

// Sends the press and then the release. The clock test shows that a press alone acts on nothing,
// so both are needed for a click.
void Click(v::GUIButton* button)
{
    button->mActionEvent.Notify(button, true);
    button->mActionEvent.Notify(button, false);
}

void Tick(v::GUICheckbox* box)
{
    // The state is flipped before the event goes out, because the event argument carries none and
    // a handler can only read it from the box.
    box->mChecked = !box->mChecked;
    v::VoidEventArg arg;
    box->mActionEvent.Notify(box, arg);
}

// Looks up the row first and then the label inside it; rows with two numbers name the second one
// "value2". A missing row or label gives "<missing>" and not an empty string, so a check for an
// empty label cannot pass because the row is absent.
std::string LabelText(v::GUIView* view, const std::string& row, const std::string& name = "value")
{
    v::GUIView* found = view->FindChild(row);
    auto* label = found ? dynamic_cast<v::GUILabel*>(found->FindChild(name)) : nullptr;
    return label ? label->GetText() : "<missing>";
}

// A row that does not exist counts as not visible.
bool RowVisible(v::GUIView* view, const std::string& row)
{
    v::GUIView* found = view->FindChild(row);
    return found && found->IsVisible();
}

// The "File" row of a view's texture editor, or null when the view has none.
v::GUIView* FileRowOf(ZTParameterView* view)
{
    // Only direct children are searched, and the first texture editor found decides.
    for (v::GUIView* child : view->GetChildren())
        if (auto* editor = dynamic_cast<ZTEditViewTexture2D*>(child))
            return editor->FindChild("File");
    return nullptr;
}

using KindViewsTest = UITest;

TEST_F(KindViewsTest, EachKindGetsItsViewAndFileRowsShowOnlyForFiles)
{
    struct Row {
        std::unique_ptr<ZTParameter> parameter;
        // A reference is enough here, since type_info objects live until the program ends.
        const std::type_info& view;
        int fileRow; // -1 no texture editor, 0 hidden, 1 shown
    };
    Row rows[] = {
        {std::make_unique<ZTParameterTexture2D>("T", "uT"), typeid(ZTParameterViewTexture2D), 1},
        {std::make_unique<ZTParameterAudioSpectrumFull>("S", "uS"), typeid(ZTParameterViewTexture2D), 0},
        {std::make_unique<ZTParameterEditorFrame>("E", "uE"), typeid(ZTParameterViewTexture2D), 0},
        {std::make_unique<ZTParameterPrevFrame>("P", "uP", nullptr), typeid(ZTParameterViewTexture2D), 0},
        {std::make_unique<ZTParameterMIDIChannel>("M", "uM"), typeid(ZTParameterViewMIDIChannel), 0},
        {std::make_unique<ZTParameterGamePad>("G", "uG"), typeid(ZTParameterViewGamePad), 0},
        // The video view has its own file row; its editor's is hidden.
        {std::make_unique<ZTParameterAVPlayer>("V", "uV"), typeid(ZTParameterViewAVPlayer), 0},
        {std::make_unique<ZTParameterClock>("C", "uC"), typeid(ZTParameterClockView), -1},
        {std::make_unique<ZTParameterTime>("Ti", "uTi"), typeid(ZTParameterTimeView), -1},
        {std::make_unique<ZTParameterDate>("D", "uD"), typeid(ZTParameterDateView), -1},
        {std::make_unique<ZTParameterMouseSimple>("Mo", "uMo"), typeid(ZTParameterViewMouseSimple), -1},
        {std::make_unique<ZTParameterNoise>("N", "uN"), typeid(ZTParameterViewNoise), -1},
        {std::make_unique<ZTParameterAudioSpectrumSplit>("Sp", "uSp"), typeid(ZTParameterSpectrumSplitView), -1},
    };
    for (Row& row : rows) {
        v::RefOwner<ZTParameterView> view(ZTCreateParameterView(row.parameter.get()));
        const std::string trace = row.parameter->GetUniform()->mName;
        // typeid on a reference to a polymorphic object gives the type that was really created.
        // The comparison is exact, so a view merely derived from the expected one would fail.
        const ZTParameterView& made = *view;
        EXPECT_EQ(typeid(made), row.view) << trace;
        v::GUIView* fileRow = FileRowOf(view.get());
        if (row.fileRow < 0) {
            EXPECT_EQ(fileRow, nullptr) << trace;
        } else {
            // Stops the test when there is no row, because the next line dereferences it.
            ASSERT_NE(fileRow, nullptr) << trace;
            EXPECT_EQ(fileRow->IsVisible(), row.fileRow == 1) << trace;
        }
    }
}

TEST_F(KindViewsTest, TextureEditorShowsSamplingSwitchesToImageAndKeepsWhatItDoesNotEdit)
{
    ZTParameterTexture2D parameter("T", "uT");
    v::RefOwner<ZTEditViewTexture2D> editor(new ZTEditViewTexture2D(&parameter));
    ZTEditViewTextureSampler* sampler = editor->GetSamplerEditor();
    EXPECT_EQ(editor->GetVariantPopup()->GetSelectedTitle(), "Sampler");
    EXPECT_EQ(sampler->GetWrapSPopup()->GetSelectedTitle(), "CLAMP");
    EXPECT_EQ(sampler->GetWrapTPopup()->GetSelectedTitle(), "CLAMP");
    EXPECT_EQ(sampler->GetMinFilterPopup()->GetSelectedTitle(), "LINEAR");
    EXPECT_EQ(sampler->GetMagFilterPopup()->GetSelectedTitle(), "LINEAR");
    EXPECT_TRUE(sampler->IsVisible());
    EXPECT_FALSE(editor->GetImageEditor()->IsVisible());
    EXPECT_EQ(editor->GetFileField()->GetText(), "");
    EXPECT_EQ(LabelText(editor.get(), "Resolution"), "");

    // A stored mipmapped filter and the fifth field survive a change of wrap T alone.
    v::SamplerState stored = parameter.GetSamplerState();
    stored.minFilter = 5;
    stored.compareFunc = 7;
    parameter.SetSamplerState(stored);
    // Only wrap T is chosen. An editor that rebuilt the whole state from its popups would lose the
    // 5 and the 7 stored above, so it has to change one field of the stored state.
    Choose(sampler->GetWrapTPopup(), 0);
    EXPECT_EQ(parameter.GetSamplerState().wrapT, 0);
    EXPECT_EQ(parameter.GetSamplerState().wrapS, 1);
    EXPECT_EQ(parameter.GetSamplerState().minFilter, 5);
    EXPECT_EQ(parameter.GetSamplerState().magFilter, 1);
    EXPECT_EQ(parameter.GetSamplerState().compareFunc, 7);
    // The minification popup itself does write the filter.
    Choose(sampler->GetMinFilterPopup(), 0);
    EXPECT_EQ(parameter.GetSamplerState().minFilter, 0);
    EXPECT_EQ(parameter.GetSamplerState().compareFunc, 7);

    Choose(editor->GetVariantPopup(), 1);
    // Changing the variant does more than swap the two sub-editors: the uniform's type becomes an
    // image too.
    EXPECT_EQ(parameter.GetVariant(), 1);
    EXPECT_EQ(parameter.GetUniform()->mType, SP::IMAGE);
    EXPECT_FALSE(sampler->IsVisible());
    ASSERT_TRUE(editor->GetImageEditor()->IsVisible());
    v::GUIPopup* access = editor->GetImageEditor()->GetAccessPopup();
    EXPECT_EQ(access->GetSelectedTitle(), "Read");
    // Level 3 with access mode 0. The popup must replace the mode and carry the level over.
    parameter.SetImageParams({3, 0});
    Choose(access, 2);
    EXPECT_EQ(parameter.GetImageParams().accessMode, 2);
    EXPECT_EQ(parameter.GetImageParams().level, 3);

    // Without its parameter the editor does nothing.
    v::RefOwner<ZTEditViewTexture2D> orphan(new ZTEditViewTexture2D(nullptr));
    // There is nothing to compare afterwards; the test passes if both choices are handled without
    // a parameter to write to.
    Choose(orphan->GetVariantPopup(), 1);
    Choose(orphan->GetSamplerEditor()->GetWrapSPopup(), 0);
}

TEST_F(KindViewsTest, ALoadedImageShowsItsPathAndSizeUnlessTheFileRowIsHidden)
{
    const std::string folder = zt::test::MakeTempDir("kind-views-png");
    const std::string path = folder + "/three-by-two.png";
    // Three by two with four bytes a pixel. The unequal sides would reveal a swapped width and
    // height.
    const uint8_t pixels[3 * 2 * 4] = {};
    // The encoder hands over a buffer that the caller owns, so it goes straight into a unique_ptr.
    std::unique_ptr<Poco::Buffer<char>> png(v::EncodePNG(pixels, 3, 2, 4));
    v::WriteFileData(png->begin(), png->size(), path);

    ZTParameterTexture2D parameter("T", "uT");
    v::RefOwner<ZTEditViewTexture2D> shown(new ZTEditViewTexture2D(&parameter));
    v::RefOwner<ZTEditViewTexture2D> hidden(new ZTEditViewTexture2D(&parameter));
    // Hiding the row also keeps the path out of its field, while the size is still shown.
    hidden->SetFileRowVisible(false);
    // Both editors were built before the texture was set, so they must refresh from this call
    // alone; no Update follows.
    parameter.SetOwnedTexture(v::Resources::GetInstance().GetTexture2D(path));
    EXPECT_EQ(shown->GetFileField()->GetText(), path);
    EXPECT_EQ(LabelText(shown.get(), "Resolution"), "3");
    EXPECT_EQ(LabelText(shown.get(), "Resolution", "value2"), "2");
    EXPECT_EQ(hidden->GetFileField()->GetText(), "");
    EXPECT_EQ(LabelText(hidden.get(), "Resolution"), "3");

    // A generated texture has no file.
    ZTParameterNoise noise("N", "uN");
    v::RefOwner<ZTEditViewTexture2D> generated(new ZTEditViewTexture2D(&noise));
    EXPECT_EQ(generated->GetFileField()->GetText(), "");
    EXPECT_NE(LabelText(generated.get(), "Resolution"), "");
    // The resource store is a singleton that outlives the test, so the entry for this temporary
    // file is taken out by hand.
    v::Resources::GetInstance().RemoveResource(path);
}

TEST_F(KindViewsTest, APictureThatCannotBeReadSaysWhyAndShowsNoSize)
{
    const std::string folder = zt::test::MakeTempDir("kind-views-refused");
    const std::string readable = folder + "/three-by-two.png";
    const uint8_t pixels[3 * 2 * 4] = {};
    std::unique_ptr<Poco::Buffer<char>> png(v::EncodePNG(pixels, 3, 2, 4));
    v::WriteFileData(png->begin(), png->size(), readable);
    // A format the program does not offer, whatever its name says.
    const std::string portable = folder + "/portable.png";
    // A binary pixmap of 2 by 2 with a maximum of 65535, which means two bytes a channel: 2 * 2 *
    // 6 = 24 bytes of pixels. The data matches its header, so the refusal concerns the format and
    // not a damaged file.
    v::WriteFileText("P6\n2 2\n65535\n" + std::string(2 * 2 * 6, '\x7f'), portable);

    struct Row {
        const char* what;
        std::string path;
        // Refused after it was bound: its decode failed, or did not fit the budget.
        const char* laterReason;
        const char* shownReason;
    } rows[] = {
        {"refused before decoding", portable, nullptr, "portable.png"},
        {"refused by its decode", readable, "the picture needs 300 MiB", "the picture needs 300 MiB"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ZTParameterTexture2D parameter("T", "uT");
        v::RefOwner<ZTEditViewTexture2D> editor(new ZTEditViewTexture2D(&parameter));
        // The label's parent is the row that is shown or hidden, so visibility is asked of the
        // parent.
        EXPECT_FALSE(editor->GetStatusLabel()->GetParent()->IsVisible());
        parameter.SetOwnedTexture(v::Resources::GetInstance().GetTexture2D(row.path));
        auto* texture = dynamic_cast<v::Texture2D*>(parameter.GetTexture());
        // Even a refused picture yields a texture object; the refusal is a state of its resource.
        ASSERT_NE(texture, nullptr);
        if (row.laterReason) {
            // The size is there before the refusal, so the empty labels checked below prove that
            // it was cleared and not just never filled in.
            EXPECT_EQ(LabelText(editor.get(), "Resolution"), "3");
            texture->mResource->Refuse(row.laterReason);
            // The refusal is made on the resource, behind the parameter's back, and Update is what
            // brings it to the editor. The first row needs no such step.
            parameter.Update();
        }
        // The path stays in the field, so the user can see which file was refused.
        EXPECT_EQ(editor->GetFileField()->GetText(), row.path);
        EXPECT_TRUE(editor->GetStatusLabel()->GetParent()->IsVisible());
        EXPECT_EQ(editor->GetStatusLabel()->GetText(), "This picture cannot be read");
        EXPECT_TRUE(editor->GetReasonArea()->GetParent()->IsVisible());
        // Only a part of the text is searched for: the file's name in the first row, the given
        // reason in the second.
        EXPECT_NE(editor->GetReasonArea()->GetText().find(row.shownReason), std::string::npos)
            << editor->GetReasonArea()->GetText();
        EXPECT_EQ(LabelText(editor.get(), "Resolution"), "");
        EXPECT_EQ(LabelText(editor.get(), "Resolution", "value2"), "");
        v::Resources::GetInstance().RemoveResource(row.path);
    }
}

TEST_F(KindViewsTest, ClockTransportPausesRewindsReversesAndLoops)
{
    ZTParameterClock parameter("C", "uC");
    v::RefOwner<ZTParameterClockView> view(new ZTParameterClockView(&parameter));
    // A reference to the parameter's own clock, so each check reads what the buttons really
    // changed.
    ZTClock& clock = parameter.GetClock();
    EXPECT_TRUE(view->GetForwardButton()->IsSelected());
    EXPECT_FALSE(view->GetBackwardButton()->IsSelected());
    EXPECT_FALSE(view->GetPauseButton()->IsSelected());
    EXPECT_FALSE(view->GetLoopButton()->IsSelected());
    EXPECT_EQ(view->GetSpeedField()->GetText(), "1.0000");
    // The slider spans speeds from 0 to 10, so speed 1 rests at 0.1.
    EXPECT_FLOAT_EQ(view->GetSpeedSlider()->mValue, 0.1f);
    EXPECT_EQ(view->GetLoopStartField()->GetText(), "0");
    EXPECT_EQ(view->GetLoopEndField()->GetText(), "6.283185");
    EXPECT_EQ(view->GetValueField()->GetText(), "0.00");

    clock.SetTime(3.0f);
    Click(view->GetPauseButton());
    EXPECT_FALSE(clock.IsRunning());
    // SetTime takes seconds and GetTime returns microseconds: 3.0 becomes 3000000.
    EXPECT_EQ(clock.GetTime(), 3000000) << "the first pause keeps the time";
    EXPECT_TRUE(view->GetPauseButton()->IsSelected());
    Click(view->GetPauseButton());
    // With the loop off, the rewind goes to 0. The clock stays stopped, as the next check shows.
    EXPECT_EQ(clock.GetTime(), 0) << "a pause while paused rewinds";
    EXPECT_FALSE(clock.IsRunning());

    Click(view->GetBackwardButton());
    // A direction button also starts a stopped clock. GetDirection is false for backward.
    EXPECT_TRUE(clock.IsRunning());
    EXPECT_FALSE(clock.GetDirection());
    EXPECT_TRUE(view->GetBackwardButton()->IsSelected());
    EXPECT_FALSE(view->GetForwardButton()->IsSelected());

    Click(view->GetLoopButton());
    EXPECT_TRUE(clock.GetLoop());
    EXPECT_TRUE(view->GetLoopButton()->IsSelected());
    Type(view->GetLoopStartField(), "1.5");
    EXPECT_EQ(clock.GetLoopStart(), 1500000);
    // Stopped directly and not with the button, so that the next click already counts as a pause
    // while paused.
    clock.SetRunning(false);
    Click(view->GetPauseButton());
    EXPECT_EQ(clock.GetTime(), 1500000) << "with the loop on, a rewind goes to the loop start";

    // A press alone acts on nothing.
    view->GetForwardButton()->mActionEvent.Notify(view->GetForwardButton(), true);
    // The clock runs backward since the earlier click, so a press that took effect would turn this
    // to true.
    EXPECT_FALSE(clock.GetDirection());

    // Mapping tags: function and toggle mode per control.
    const struct {
        v::GUIView* control;
        int function;
        bool toggle;
    } tags[] = {{view->GetSpeedSlider(), 1, false},
                {view->GetPauseButton(), 2, true},
                {view->GetForwardButton(), 3, true},
                {view->GetBackwardButton(), 4, true},
                {view->GetLoopButton(), 5, true}};
    for (const auto& tag : tags) {
        // The default of 0 is none of the expected numbers, so a control without the tag fails the
        // check.
        EXPECT_EQ(tag.control->GetProperty<int>("tag_map_function", 0), tag.function);
        // The mode tag is checked by its presence: the four buttons have it and the speed slider
        // must not.
        EXPECT_EQ(tag.control->mProperties.count("tag_map_mode"), tag.toggle ? 1u : 0u) << tag.function;
    }
}

TEST_F(KindViewsTest, ClockFieldsReadTypedNumbersAndRestoreRefusedText)
{
    ZTParameterClock parameter("C", "uC");
    v::RefOwner<ZTParameterClockView> view(new ZTParameterClockView(&parameter));
    ZTClock& clock = parameter.GetClock();
    const struct {
        const char* typed;
        double speed;
        const char* shown;
    } speeds[] = {{"2", 2.0, "2.0000"}, {"-2", 0.0, "0.0000"}, {"abc", 0.0, "0.0000"}, {" 1,000 ", 1000.0, "1000.0000"}};
    // The rows share one clock. "-2" is raised to 0, and "abc" then leaves that 0 in place; the
    // last row shows that outer spaces and the comma are dropped.
    for (const auto& row : speeds) {
        Type(view->GetSpeedField(), row.typed);
        EXPECT_EQ(clock.GetSpeed(), row.speed) << row.typed;
        EXPECT_EQ(view->GetSpeedField()->GetText(), row.shown) << row.typed;
    }
    // 1000 / 10 would be 100, far beyond the slider's end at 1. The clock keeps the full speed,
    // and only the knob is limited.
    EXPECT_FLOAT_EQ(view->GetSpeedSlider()->mValue, 1.0f) << "speeds above 10 fill the slider";
    view->GetSpeedSlider()->SetValue(0.25f);
    v::VoidEventArg arg;
    view->GetSpeedSlider()->mChangeEvent.Notify(view->GetSpeedSlider(), arg);
    // The same scale read the other way: 0.25 * 10 = 2.5.
    EXPECT_DOUBLE_EQ(clock.GetSpeed(), 2.5);

    // A running clock could move on between the typing and the exact comparison.
    clock.SetRunning(false);
    Type(view->GetValueField(), "2,5");
    EXPECT_EQ(clock.GetTime(), 25000000) << "the comma is a thousands separator";
    EXPECT_EQ(view->GetValueField()->GetText(), "0.00") << "the uniform follows with the next update";
    parameter.Update();
    EXPECT_EQ(view->GetValueField()->GetText(), "25.00");
    // Seconds far beyond the microsecond range stay finite.
    Type(view->GetValueField(), "1e30");
    // 1e30 seconds would be 1e36 microseconds, far more than 64 bits can count. Only the sign is
    // checked, since an overflow could turn the time negative.
    EXPECT_GT(clock.GetTime(), 0);
    Type(view->GetLoopEndField(), "nope");
    // The loop end was never changed, so the refused word gives way to the default.
    EXPECT_EQ(view->GetLoopEndField()->GetText(), "6.283185");
}

TEST_F(KindViewsTest, TimeAndDateShowTheirComponentsInTheirForms)
{
    ZTParameterTime time("Ti", "uTi");
    ZTParameterDate date("D", "uD");
    const float clockValue[4] = {13.0f, 7.0f, 59.0f, 5.9f};
    // Written before the views exist, so the labels must be right from construction, without an
    // update.
    time.GetUniform()->SetFloat4(clockValue);
    const float dateValue[4] = {2026.0f, 12.0f, 14.0f, 61.25f};
    date.GetUniform()->SetFloat4(dateValue);
    v::RefOwner<ZTParameterTimeView> timeView(new ZTParameterTimeView(&time));
    v::RefOwner<ZTParameterDateView> dateView(new ZTParameterDateView(&date));
    EXPECT_EQ(LabelText(timeView.get(), "Hour"), "13");
    EXPECT_EQ(LabelText(timeView.get(), "Second"), "59");
    // 5.9 is cut to 5 and not rounded to 6, then padded with spaces to three places.
    EXPECT_EQ(LabelText(timeView.get(), "Millisecond"), "  5");
    EXPECT_EQ(LabelText(dateView.get(), "Year"), "2026");
    // The seconds of the day keep three decimals, so 61.25 gains a zero.
    EXPECT_EQ(LabelText(dateView.get(), "Time (sec.)"), "61.250");
}

TEST_F(KindViewsTest, MouseVariantShowsTheStartRowAndInvertBoxesAreIndependent)
{
    ZTParameterMouseSimple parameter("Mo", "uMo");
    v::RefOwner<ZTParameterViewMouseSimple> view(new ZTParameterViewMouseSimple(&parameter));
    EXPECT_FALSE(RowVisible(view.get(), "XY Start"));
    EXPECT_EQ(view->GetVariantPopup()->GetSelectedTitle(), "Drag");
    Choose(view->GetVariantPopup(), 1);
    EXPECT_EQ(parameter.GetVariant(), 1);
    EXPECT_TRUE(RowVisible(view.get(), "XY Start"));
    EXPECT_EQ(view->GetTypeField()->GetText(), "Float 4");
    const float value[4] = {1.5f, 2.0f, 3.0f, 4.25f};
    parameter.GetUniform()->SetFloat4(value);
    v::VoidEventArg arg;
    // The uniform was written directly, so the view is told by hand, with the parameter as sender.
    view->UpdateValue(&parameter, arg);
    EXPECT_EQ(LabelText(view.get(), "XY"), "1.5");
    // XY shows components 0 and 1 and the start row components 2 and 3, so the second start value
    // is the fourth number, 4.25.
    EXPECT_EQ(LabelText(view.get(), "XY Start", "value2"), "4.25");

    // A uniform smaller than the variant says is read by its own size.
    parameter.SetUniformType(SP::FLOAT2, 0);
    // The variant is still 1, but the uniform now has two floats and no start components to read.
    // The start label therefore keeps its old 4.25.
    view->UpdateValue(&parameter, arg);
    EXPECT_EQ(LabelText(view.get(), "XY Start", "value2"), "4.25");

    Tick(view->GetInvertXBox());
    EXPECT_TRUE(parameter.GetInvert()[0]);
    EXPECT_FALSE(parameter.GetInvert()[1]);
    Tick(view->GetInvertYBox());
    // X is switched back off while Y is on, so the result differs from both boxes on and from both
    // off, and a mixed-up index would show.
    Tick(view->GetInvertXBox());
    EXPECT_FALSE(parameter.GetInvert()[0]);
    EXPECT_TRUE(parameter.GetInvert()[1]);
}

TEST_F(KindViewsTest, NoiseRowsFollowTheTypeAndTypedValuesAreChecked)
{
    ZTParameterNoise parameter("N", "uN");
    v::RefOwner<ZTParameterViewNoise> view(new ZTParameterViewNoise(&parameter));
    const struct {
        const char* type;
        bool interpolation, fractal, cellular;
    } types[] = {{"Perlin Fractal", true, true, false}, {"Cellular", false, false, true}, {"White", false, false, false},
                 {"Value", true, false, false}, {"Simplex Fractal", false, true, false}};
    // One view goes through the types in turn, so rows have to disappear again as well as appear.
    // Octaves and Gain stand for the group of fractal rows.
    for (const auto& row : types) {
        // Selecting by title does not stand for a choice by itself; the change event is sent
        // separately below.
        view->GetTypePopup()->SelectByTitle(row.type);
        v::VoidEventArg arg;
        view->GetTypePopup()->mChangeEvent.Notify(view->GetTypePopup(), arg);
        // The new image, and with it the refresh, comes with the next frame's update.
        parameter.Update();
        EXPECT_EQ(view->GetTypePopup()->GetSelectedTitle(), row.type);
        EXPECT_EQ(RowVisible(view.get(), "Interpolation"), row.interpolation) << row.type;
        EXPECT_EQ(RowVisible(view.get(), "Octaves"), row.fractal) << row.type;
        EXPECT_EQ(RowVisible(view.get(), "Gain"), row.fractal) << row.type;
        EXPECT_EQ(RowVisible(view.get(), "Cell Return"), row.cellular) << row.type;
    }

    // Noted before the width is edited, to show later that the height did not follow.
    const int32_t height = parameter.GetHeight();
    const int32_t max = ZTParameterNoise::GetMaxResolution();
    // The largest allowed size is asked for and not assumed, so the typed width drops to 2 where
    // 1024 would be too much.
    Type(view->GetWidthField(), max >= 1024 ? "1,024" : "2");
    EXPECT_EQ(parameter.GetWidth(), max >= 1024 ? 1024 : 2);
    const int32_t width = parameter.GetWidth();
    // One above the limit is the smallest width that is too large. The sum is made in 64 bits, so
    // it cannot overflow even at the top of the 32-bit range.
    for (const std::string& refused : std::vector<std::string>{"0", "-5", "word", std::to_string(int64_t(max) + 1)}) {
        Type(view->GetWidthField(), refused);
        EXPECT_EQ(parameter.GetWidth(), width) << refused;
        // A refused width is also replaced in the field, so the text and the parameter agree
        // again.
        EXPECT_EQ(view->GetWidthField()->GetText(), std::to_string(width)) << refused;
    }
    EXPECT_EQ(parameter.GetHeight(), height);

    Type(view->GetFrequencyField(), "0.5");
    // The generator's frequency and the field are read after an update, as with the noise type.
    parameter.Update();
    EXPECT_EQ(parameter.GetGenerator().mFrequency, 0.5f);
    EXPECT_EQ(view->GetFrequencyField()->GetText(), "0.5");
    view->GetOctavesStepper()->SetValue(25);
    // The octaves run from 1 to 20, and the stepper itself holds a value to the nearer end.
    EXPECT_EQ(view->GetOctavesStepper()->mValue, 20);
    view->GetOctavesStepper()->SetValue(0);
    EXPECT_EQ(view->GetOctavesStepper()->mValue, 1);
    view->GetCellReturnPopup()->SelectByTitle("Distance");
    v::VoidEventArg arg;
    view->GetCellReturnPopup()->mChangeEvent.Notify(view->GetCellReturnPopup(), arg);
    // Compared as a number, so the test depends on "Distance" matching value 1 of the generator's
    // type.
    EXPECT_EQ(static_cast<int>(parameter.GetGenerator().mCellularReturnType), 1);
}

TEST_F(KindViewsTest, ChannelAndGamepadPopupsShowTheStoredChoice)
{
    ZTParameterMIDIChannel midi("M", "uM");
    v::RefOwner<ZTParameterViewMIDIChannel> midiView(new ZTParameterViewMIDIChannel(&midi));
    EXPECT_EQ(midiView->GetChannelPopup()->GetSelectedTitle(), "Any");
    // "Any" takes item 0, so from there on an item's index is the channel number.
    Choose(midiView->GetChannelPopup(), 10);
    EXPECT_EQ(midi.GetChannel(), 10);
    EXPECT_EQ(midiView->GetChannelPopup()->GetSelectedTitle(), "10");

    ZTParameterGamePad pad("G", "uG");
    pad.SetGamePadIndex(2);
    v::RefOwner<ZTParameterViewGamePad> padView(new ZTParameterViewGamePad(&pad));
    // The stored index counts from 0 and the titles from 1, so index 2 reads "3".
    EXPECT_EQ(padView->GetGamePadPopup()->GetSelectedTitle(), "3");
    Choose(padView->GetGamePadPopup(), 0);
    EXPECT_EQ(pad.GetGamePadIndex(), 0u);
    pad.SetGamePadIndex(7);
    EXPECT_EQ(padView->GetGamePadPopup()->GetSelectedIndex(), -1) << "out of range selects nothing";
    // The popup has no item for 7, but showing nothing must not write anything back: the parameter
    // keeps its index.
    EXPECT_EQ(pad.GetGamePadIndex(), 7u);
}

TEST_F(KindViewsTest, SpectrumMarkersAreGrabbedWithinReachAndDragged)
{
    ZTParameterAudioSpectrumSplit parameter("S", "uS");
    // With the low split at 0 first, the high one can be set to 0.4 above it, whatever the
    // defaults are; the low one then moves to its real place.
    parameter.SetLowSplit(0.0f);
    parameter.SetHighSplit(0.4f);
    parameter.SetLowSplit(0.1f);
    // The scale along the display is not linear: a split of 0.1 already lies past the middle.
    // SplitAt undoes Position, as the third check shows.
    EXPECT_NEAR(ZTSpectrumView::Position(0.1f), 0.5187f, 1e-4f);
    EXPECT_NEAR(ZTSpectrumView::Position(0.4f), 0.8043f, 1e-4f);
    EXPECT_NEAR(ZTSpectrumView::SplitAt(ZTSpectrumView::Position(0.4f)), 0.4f, 1e-5f);

    v::RefOwner<ZTSpectrumView> display(new ZTSpectrumView(&parameter));
    // A width of 1000 makes the conversion easy: x divided by 1000 is the position, so the high
    // marker lies near 804 and the low one near 519.
    display->SetFrame({0.0f, 0.0f, 1000.0f, 100.0f});
    const float high = ZTSpectrumView::Position(0.4f) * 1000.0f;
    // GetGrab gives 0 for nothing, 1 for the low marker and 2 for the high one. A press 24 away
    // still takes a marker and one 30 away does not, so the reach lies between the two.
    const struct {
        float x;
        int grab;
    } presses[] = {{high + 20.0f, 2}, {high + 30.0f, 0}, {518.7f + 24.0f, 1}};
    for (const auto& press : presses) {
        // A press that takes a marker also moves it there.
        parameter.SetHighSplit(0.4f);
        parameter.SetLowSplit(0.1f);
        display->HandlePointers(widgettest::Sample(v::Pointer::DOWN, press.x, 50.0f));
        EXPECT_EQ(display->GetGrab(), press.grab) << press.x;
        // Ends the hold, so the next row starts with nothing grabbed.
        display->HandlePointers(widgettest::Sample(v::Pointer::UP, press.x, 50.0f));
    }
    // Nothing held: a drag moves nothing.
    parameter.SetHighSplit(0.4f);
    parameter.SetLowSplit(0.1f);
    display->HandlePointers(widgettest::Sample(v::Pointer::DOWN, high + 30.0f, 50.0f));
    display->HandlePointers(widgettest::Sample(v::Pointer::DRAG, 900.0f, 50.0f));
    EXPECT_FLOAT_EQ(parameter.GetHighSplit(), 0.4f);
    display->HandlePointers(widgettest::Sample(v::Pointer::UP, 900.0f, 50.0f));

    // Both markers within reach: the low one wins.
    parameter.SetLowSplit(0.4f);
    display->HandlePointers(widgettest::Sample(v::Pointer::DOWN, high, 50.0f));
    EXPECT_EQ(display->GetGrab(), 1);
    display->HandlePointers(widgettest::Sample(v::Pointer::DRAG, 100.0f, 50.0f));
    // x = 100 is position 0.1, and the split stored is the one SplitAt gives for that place, not
    // 0.1 itself.
    EXPECT_NEAR(parameter.GetLowSplit(), ZTSpectrumView::SplitAt(0.1f), 1e-6f);
    // A cancelled pointer lets the marker go just as a release does.
    display->HandlePointers(widgettest::Sample(v::Pointer::CANCEL, 100.0f, 50.0f));
    EXPECT_EQ(display->GetGrab(), 0);
}

TEST_F(KindViewsTest, SpectrumFieldsAndSlidersSetGainsSplitsAndDecay)
{
    ZTParameterAudioSpectrumSplit parameter("S", "uS");
    v::RefOwner<ZTParameterSpectrumSplitView> view(new ZTParameterSpectrumSplitView(&parameter));
    // Each band has its own full scale, 10, 50 and 100, so the same half-way knob gives three
    // different gains.
    const char* expected[3] = {"5.00", "25.00", "50.00"};
    v::VoidEventArg arg;
    for (int band = 0; band < 3; ++band) {
        v::GUISlider* slider = view->GetGainSlider(band);
        slider->mValue = 0.5f;
        // The position is written straight into the slider, so this event is what tells the view
        // about it.
        slider->mChangeEvent.Notify(slider, arg);
        EXPECT_EQ(view->GetGainField(band)->GetText(), expected[band]) << band;
    }
    EXPECT_EQ(parameter.GetMidScale(), 25.0f);

    Type(view->GetLowFrequencyField(), "1,500");
    EXPECT_EQ(parameter.GetLowFrequency(), 1500.0f);
    EXPECT_EQ(view->GetLowFrequencyField()->GetText(), "1500");
    // "+-3" is among the refused texts because a parser that skips a leading plus might go on to
    // read -3. Each refusal must leave the 1500 in both the parameter and the field.
    for (const char* refused : {"-5", "abc", "+-3"}) {
        Type(view->GetLowFrequencyField(), refused);
        EXPECT_EQ(parameter.GetLowFrequency(), 1500.0f) << refused;
        EXPECT_EQ(view->GetLowFrequencyField()->GetText(), "1500") << refused;
    }
    Type(view->GetGainField(0), "12.5");
    // The typed gain is kept in full. On the scale of 10 it would put the knob at 1.25, so only
    // the slider is limited to 1.
    EXPECT_EQ(parameter.GetLowScale(), 12.5f);
    EXPECT_FLOAT_EQ(view->GetGainSlider(0)->mValue, 1.0f) << "a gain beyond full scale rests at the right end";
    Type(view->GetDecayField(), "0.25");
    EXPECT_EQ(parameter.GetDecay(), 0.25f);
    EXPECT_FLOAT_EQ(view->GetDecaySlider()->mValue, 0.25f);
    // A dragged meter writes nothing.
    v::GUISlider* meter = view->GetMeter(0);
    meter->mValue = 0.9f;
    meter->mChangeEvent.Notify(meter, arg);
    // Read as a gain, the meter's 0.9 would have set 9, so the 12.5 typed earlier shows that
    // nothing was written.
    EXPECT_EQ(parameter.GetLowScale(), 12.5f);
    // The meters and the gain sliders carry mapping tags with different numbers: the first meter
    // has 1 and the third gain slider 6.
    EXPECT_EQ(meter->GetProperty<int>("tag_map_function", 0), 1);
    EXPECT_EQ(view->GetGainSlider(2)->GetProperty<int>("tag_map_function", 0), 6);
}

} // namespace
} // namespace uitest
