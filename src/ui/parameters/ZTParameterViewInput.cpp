/*
 * Builds the editor rows for the mouse, noise, MIDI-channel and gamepad parameters and keeps rows
 * and parameter in step. Constructors create the rows, attach a handler to the controls the user
 * edits, then copy the parameter's state in. From there data runs two ways: the Update methods
 * copy the parameter into the widgets, and the On... handlers write an edit back through the
 * parameter's setters. The callbacks cast the base class's parameter link to the type they expect
 * and leave the parameter untouched when that cast gives null. Rows are found again by their
 * localized title, so creation and lookup must use the same text.
 */
#include "ui/parameters/ZTParameterViewInput.h"

#include "app/ZTLocalization.h"
#include "parameters/ZTParameterGamePad.h"
#include "parameters/ZTParameterMIDI.h"
#include "parameters/ZTParameterMouse.h"
#include "parameters/ZTParameterNoise.h"
#include "ui/parameters/ZTEditViewTexture.h"

#include "v/core/text/v_NumberReader.h"
#include "v/gpu/shaders/v_Shader.h"
#include "v/gpu/textures/v_Texture.h"
#include "v/gui/editor/v_GUITextField.h"
#include "v/gui/widgets/v_GUICheckbox.h"
#include "v/gui/widgets/v_GUILabel.h"
#include "v/gui/widgets/v_GUIPopup.h"
#include "v/gui/widgets/v_GUIRows.h"
#include "v/gui/widgets/v_GUIStepper.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Keeps the array's order, which matters because the noise view converts enum values directly to
// popup indices: the name at position 2 is the one shown for enum value 2.
template <size_t N>
std::vector<std::string> Items(const std::array<const char*, N>& names)
{
    return std::vector<std::string>(names.begin(), names.end());
}

// Gives the row both its caption and its lookup key. The constructor and UpdateInfo must both take
// the text from here, or FindChild would no longer find the row to show or hide.
std::string XYStartRow()
{
    return "XY " + ZTLocalize(ZTText::MOUSE_START);
}

} // namespace

// Mouse.

using MouseHandler = v::EventHandler<ZTParameterViewMouseSimple, v::VoidEventArg>;

// The order of the Add calls is the order in which the rows are created, and the update calls at
// the end need them finished because they write through the stored widget pointers.
ZTParameterViewMouseSimple::ZTParameterViewMouseSimple(ZTParameter* parameter) : ZTParameterView(parameter)
{
    const std::string drag = ZTLocalize(ZTText::DRAG);
    mVariant = v::AddPopupRow(this, ZTLocalize(ZTText::VARIANT), {drag, drag + " + " + ZTLocalize(ZTText::MOUSE_START)});
    mNormalize = v::AddCheckboxRow(this, ZTLocalize(ZTText::NORMALIZE));
    mInvertX = v::AddCheckboxRow(this, ZTLocalize(ZTText::INVERT) + " X");
    mInvertY = v::AddCheckboxRow(this, ZTLocalize(ZTText::INVERT) + " Y");
    // Popups report through mChangeEvent and checkboxes through mActionEvent, but both lead to
    // OnValueChanged, which tells the controls apart by the sender.
    mVariant->mChangeEvent.AddHandler(MouseHandler(this, &ZTParameterViewMouseSimple::OnValueChanged));
    for (v::GUICheckbox* box : {mNormalize, mInvertX, mInvertY})
        box->mActionEvent.AddHandler(MouseHandler(this, &ZTParameterViewMouseSimple::OnValueChanged));
    const auto xy = v::AddLabelPairRow(this, "XY");
    mXY[0] = xy[0];
    mXY[1] = xy[1];
    const auto start = v::AddLabelPairRow(this, XYStartRow());
    mXYStart[0] = start[0];
    mXYStart[1] = start[1];

    // The class name in front of these calls fixes which version runs, since a further derived
    // class would not be constructed yet. UpdateInfo also sets the start row's first visibility.
    v::VoidEventArg arg;
    ZTParameterViewMouseSimple::UpdateValue(this, arg);
    ZTParameterViewMouseSimple::UpdateLists(this, arg);
    ZTParameterViewMouseSimple::UpdateInfo(this, arg);
}

ZTParameterViewMouseSimple::~ZTParameterViewMouseSimple() = default;

// Copies the uniform's raw bytes into floats and shows them as text. Elements 0 and 1 go to the XY
// labels, 2 and 3 to the start labels.
bool ZTParameterViewMouseSimple::UpdateValue(void*, v::VoidEventArg&)
{
    auto* mouse = dynamic_cast<ZTParameterMouseSimple*>(mParameter.Get());
    if (!mouse)
        return false;
    // A variant other than the two the popup offers leaves the labels with their previous text.
    const int variant = mouse->GetVariant();
    if (variant != 0 && variant != 1)
        return false;
    // The uniform's own size bounds the read: its type follows the variant only once switched.
    const std::vector<uint8_t>& bytes = mouse->GetUniform()->mValue;
    float value[4] = {};
    // Takes the smaller of what the uniform holds and what the variant needs. With variant 1 and a
    // uniform still 8 bytes long, 8 / 4 = 2 floats are read instead of 4, so the copy stays inside
    // the vector and the start labels keep their old text.
    const size_t count = std::min<size_t>(bytes.size() / sizeof(float), variant == 1 ? 4 : 2);
    std::memcpy(value, bytes.data(), count * sizeof(float));
    for (size_t i = 0; i < std::min<size_t>(count, 2); ++i)
        mXY[i]->SetText(v::FormatShortest(value[i]));
    // Starts at 2, so the loop body does not run when two floats or fewer were read; i - 2 maps
    // elements 2 and 3 to labels 0 and 1.
    for (size_t i = 2; i < count; ++i)
        mXYStart[i - 2]->SetText(v::FormatShortest(value[i]));
    return false;
}

bool ZTParameterViewMouseSimple::UpdateLists(void*, v::VoidEventArg&)
{
    auto* mouse = dynamic_cast<ZTParameterMouseSimple*>(mParameter.Get());
    if (!mouse)
        return false;
    mVariant->SetSelectedIndex(mouse->GetVariant());
    mNormalize->SetChecked(mouse->GetNormalize());
    mInvertX->SetChecked(mouse->GetInvert()[0]);
    mInvertY->SetChecked(mouse->GetInvert()[1]);
    return false;
}

bool ZTParameterViewMouseSimple::UpdateInfo(void* sender, v::VoidEventArg& arg)
{
    auto* mouse = dynamic_cast<ZTParameterMouseSimple*>(mParameter.Get());
    if (!mouse)
        return false;
    // Variant 0 carries no start position, so its row is hidden. The base class still runs
    // afterwards and supplies the result.
    if (v::GUIView* row = FindChild(XYStartRow()))
        row->SetVisible(mouse->GetVariant() != 0);
    return ZTParameterView::UpdateInfo(sender, arg);
}

// Shared by the popup and the three checkboxes. It writes just the setting whose control sent the
// event, so the others are not stored again from possibly outdated widgets.
bool ZTParameterViewMouseSimple::OnValueChanged(void* sender, v::VoidEventArg&)
{
    auto* mouse = dynamic_cast<ZTParameterMouseSimple*>(mParameter.Get());
    if (!mouse)
        return true;
    if (sender == mVariant) {
        mouse->SetVariant(mVariant->GetSelectedIndex());
    } else if (sender == mNormalize) {
        mouse->SetNormalize(mNormalize->mChecked);
    } else if (sender == mInvertX) {
        // SetInvert takes both axes at once, so the axis that was not clicked is read back from
        // the parameter. Ticking X while Y is already inverted therefore passes {true, true} and
        // does not reset Y.
        const bool invert[2] = {mInvertX->mChecked, mouse->GetInvert()[1]};
        mouse->SetInvert(invert);
    } else if (sender == mInvertY) {
        const bool invert[2] = {mouse->GetInvert()[0], mInvertY->mChecked};
        mouse->SetInvert(invert);
    }
    return true;
}

// Noise.

using NoiseHandler = v::EventHandler<ZTParameterViewNoise, v::VoidEventArg>;

// One handler serves the text fields, popups, checkbox and stepper, and OnValueChanged sorts them
// out by sender. A new control needs its event attached here, a branch there and a line in
// UpdateValue.
ZTParameterViewNoise::ZTParameterViewNoise(ZTParameter* parameter) : ZTParameterView(parameter)
{
    const NoiseHandler handler(this, &ZTParameterViewNoise::OnValueChanged);
    const auto resolution = v::AddTextFieldPairRow(this, ZTLocalize(ZTText::RESOLUTION));
    mWidth = resolution[0];
    mHeight = resolution[1];
    mInvert = v::AddCheckboxRow(this, ZTLocalize(ZTText::INVERT));
    mInvert->mActionEvent.AddHandler(handler);
    mType = v::AddPopupRow(this, ZTLocalize(ZTText::NOISE_TYPE), Items(ZTNoiseGenerator::NoiseTypeNames));
    mSeed = v::AddTextFieldRow(this, ZTLocalize(ZTText::SEED));
    mFrequency = v::AddTextFieldRow(this, ZTLocalize(ZTText::FREQUENCY));
    mInterpolation = v::AddPopupRow(this, ZTLocalize(ZTText::INTERPOLATION), Items(ZTNoiseGenerator::InterpolationNames));
    mFractalType = v::AddPopupRow(this, ZTLocalize(ZTText::FRACTAL_TYPE), Items(ZTNoiseGenerator::FractalTypeNames));
    mOctaves = new v::GUIStepper<int32_t>();
    // The limits come from the parameter class, so the stepper's range follows those constants if
    // they change.
    mOctaves->SetMinimum(ZTParameterNoise::MIN_OCTAVES);
    mOctaves->SetMaximum(ZTParameterNoise::MAX_OCTAVES);
    mOctaves->SetStep(1);
    mOctaves->SetValue(ZTParameterNoise::MIN_OCTAVES);
    mOctaves->mChangedEvent.AddHandler(handler);
    v::AddRow(this, ZTLocalize(ZTText::OCTAVES), mOctaves);
    mLacunarity = v::AddTextFieldRow(this, ZTLocalize(ZTText::LACUNARITY));
    mGain = v::AddTextFieldRow(this, ZTLocalize(ZTText::GAIN));
    // Tags the rows so that UpdateValue can find them as a group. FindChild is used without a null
    // check because these rows were added just above under the same titles; keep this loop after
    // them.
    for (ZTText::Row row : {ZTText::FRACTAL_TYPE, ZTText::OCTAVES, ZTText::LACUNARITY, ZTText::GAIN})
        FindChild(ZTLocalize(row))->mProperties["fractal"] = true;
    mCellReturn = v::AddPopupRow(this, ZTLocalize(ZTText::CELL_RETURN), Items(ZTNoiseGenerator::CellularReturnTypeNames));
    mCellDistance =
        v::AddPopupRow(this, ZTLocalize(ZTText::CELL_DISTANCE), Items(ZTNoiseGenerator::CellularDistanceFunctionNames));
    for (ZTText::Row row : {ZTText::CELL_RETURN, ZTText::CELL_DISTANCE})
        FindChild(ZTLocalize(row))->mProperties["cellular"] = true;
    for (v::GUIPopup* popup : {mType, mInterpolation, mFractalType, mCellReturn, mCellDistance})
        popup->mChangeEvent.AddHandler(handler);
    for (v::GUITextField* field : {mWidth, mHeight, mSeed, mFrequency, mLacunarity, mGain})
        field->mChangeEvent.AddHandler(handler);
    v::AddImageRow(this, ZTLocalize(ZTText::IMAGE));
    mSamplerEditor = new ZTEditViewTextureSampler(parameter);
    AddView(mSamplerEditor);
    // Gives up the reference held since new; the editor then lives through the view it was added
    // to, and mSamplerEditor is a plain pointer into that tree.
    mSamplerEditor->Release();

    v::VoidEventArg arg;
    ZTParameterViewNoise::UpdateValue(this, arg);
}

// The handler is rebuilt from the same object and method so that it matches the one added in the
// constructor. The list of fields must stay the same as there: a text field added to one list
// belongs in the other.
ZTParameterViewNoise::~ZTParameterViewNoise()
{
    // Focused fields can commit on their blur after the view is gone.
    const NoiseHandler handler(this, &ZTParameterViewNoise::OnValueChanged);
    for (v::GUITextField* field : {mWidth, mHeight, mSeed, mFrequency, mLacunarity, mGain})
        field->mChangeEvent.RemoveHandler(handler);
}

// Refreshes the whole view in one pass, first the image and the settings, then which rows are
// visible. The visibility part reads the type popup, so it has to follow the SetSelectedIndex call
// on mType.
bool ZTParameterViewNoise::UpdateValue(void*, v::VoidEventArg&)
{
    auto* noise = dynamic_cast<ZTParameterNoise*>(mParameter.Get());
    if (!noise)
        return false;
    v::Texture* texture = noise->GetTexture();
    v::SetRowTexture(this, ZTLocalize(ZTText::IMAGE), texture);
    // Null for a missing texture and for one that is not 2D; both size fields are then emptied.
    const auto* texture2D = dynamic_cast<v::Texture2D*>(texture);
    ZTSetRowTextPair(this, ZTLocalize(ZTText::RESOLUTION), texture2D ? std::to_string(texture2D->GetWidth()) : "",
                     texture2D ? std::to_string(texture2D->GetHeight()) : "");
    mInvert->SetChecked(noise->GetInvert());
    const ZTNoiseGenerator& generator = noise->GetGenerator();
    mType->SetSelectedIndex(static_cast<int32_t>(generator.mNoiseType));
    mSeed->SetText(std::to_string(generator.GetSeed()));
    mFrequency->SetText(v::FormatShortest(generator.mFrequency));
    mInterpolation->SetSelectedIndex(static_cast<int32_t>(generator.mInterpolation));
    mFractalType->SetSelectedIndex(static_cast<int32_t>(generator.mFractalType));
    mCellReturn->SetSelectedIndex(static_cast<int32_t>(generator.mCellularReturnType));
    mCellDistance->SetSelectedIndex(static_cast<int32_t>(generator.mCellularDistanceFunction));
    mOctaves->SetValue(generator.mOctaves);
    mLacunarity->SetText(v::FormatShortest(generator.mLacunarity));
    mGain->SetText(v::FormatShortest(generator.mGain));

    // Row visibility is decided from the type's displayed name, not from its enum value. A title
    // such as "PerlinFractal" would show the interpolation and the fractal rows and hide the
    // cellular ones, so renaming an entry of NoiseTypeNames can change what is visible.
    const std::string title = mType->GetSelectedTitle();
    const auto startsWith = [&](const std::string& prefix) { return title.rfind(prefix, 0) == 0; };
    const std::string fractal = "Fractal";
    // The length test must come first. For "Value", 5 - 7 would wrap around to a huge unsigned
    // position and compare would throw std::out_of_range.
    const bool isFractal = title.size() >= fractal.size() && title.compare(title.size() - fractal.size(), fractal.size(), fractal) == 0;
    if (v::GUIView* row = FindChild(ZTLocalize(ZTText::INTERPOLATION)))
        row->SetVisible(startsWith("Value") || startsWith("Perlin"));
    std::vector<v::GUIView*> rows;
    FindViewsWithProperty("fractal", rows);
    for (v::GUIView* row : rows)
        row->SetVisible(isFractal);
    // Emptied before reuse so that fractal rows cannot be left in the list and have their
    // visibility overwritten by the cellular test.
    rows.clear();
    FindViewsWithProperty("cellular", rows);
    for (v::GUIView* row : rows)
        row->SetVisible(title == "Cellular");
    return false;
}

// Writes one edited setting to the parameter. Text that cannot be read as a number is replaced by
// the stored value, so the field does not keep showing something the parameter lacks. Row
// visibility is left to UpdateValue.
bool ZTParameterViewNoise::OnValueChanged(void* sender, v::VoidEventArg&)
{
    auto* noise = dynamic_cast<ZTParameterNoise*>(mParameter.Get());
    if (!noise)
        return true;
    const ZTNoiseGenerator& generator = noise->GetGenerator();
    float number = 0.0f;
    int32_t whole = 0;
    if (sender == mWidth || sender == mHeight) {
        auto* field = static_cast<v::GUITextField*>(sender);
        // Sides outside 1 .. the device's largest texture are refused, not clamped.
        int64_t side = 0;
        // The number is read as 64 bits and narrowed only after the range check. An entry of
        // 4294967297 is thus compared at full size and refused, where a cast to 32 bits would have
        // turned it into 1.
        const bool ok = v::ReadTypedNumber(field->GetText(), side) && side >= 1 &&
                        side <= ZTParameterNoise::GetMaxResolution();
        // A refused side puts back the stored one. An accepted side is passed on together with the
        // parameter's other side, because SetResolution takes both.
        if (!ok)
            field->SetText(std::to_string(sender == mWidth ? noise->GetWidth() : noise->GetHeight()));
        else if (sender == mWidth)
            noise->SetResolution(static_cast<int32_t>(side), noise->GetHeight());
        else
            noise->SetResolution(noise->GetWidth(), static_cast<int32_t>(side));
    } else if (sender == mInvert) {
        noise->SetInvert(mInvert->mChecked);
    } else if (sender == mType) {
        noise->SetNoiseType(mType->GetSelectedIndex());
    } else if (sender == mSeed) {
        if (v::ReadTypedNumber(mSeed->GetText(), whole))
            noise->SetSeed(whole);
        else
            mSeed->SetText(std::to_string(generator.GetSeed()));
    } else if (sender == mFrequency) {
        if (v::ReadTypedNumber(mFrequency->GetText(), number))
            noise->SetFrequency(number);
        else
            mFrequency->SetText(v::FormatShortest(generator.mFrequency));
    } else if (sender == mInterpolation) {
        noise->SetInterpolation(mInterpolation->GetSelectedIndex());
    } else if (sender == mFractalType) {
        noise->SetFractalType(mFractalType->GetSelectedIndex());
    } else if (sender == mOctaves) {
        noise->SetFractalOctaves(mOctaves->mValue);
    } else if (sender == mLacunarity) {
        if (v::ReadTypedNumber(mLacunarity->GetText(), number))
            noise->SetFractalLacunarity(number);
        else
            mLacunarity->SetText(v::FormatShortest(generator.mLacunarity));
    } else if (sender == mGain) {
        if (v::ReadTypedNumber(mGain->GetText(), number))
            noise->SetFractalGain(number);
        else
            mGain->SetText(v::FormatShortest(generator.mGain));
    } else if (sender == mCellReturn) {
        noise->SetCellularReturnType(mCellReturn->GetSelectedIndex());
    } else if (sender == mCellDistance) {
        noise->SetCellularDistanceFunction(mCellDistance->GetSelectedIndex());
    }
    return true;
}

// MIDI channel and gamepad.

namespace {

// Both ends are included, so NumberItems(1, 4) gives "1" to "4"; a first above last gives an empty
// list.
std::vector<std::string> NumberItems(int first, int last)
{
    std::vector<std::string> items;
    for (int i = first; i <= last; ++i)
        items.push_back(std::to_string(i));
    return items;
}

// Returns a plain pointer after giving up its own reference, so the result is good for as long as
// the view keeps the editor as a child.
ZTEditViewTexture2D* AddDeviceTextureEditor(v::GUIView* view, ZTParameter* parameter)
{
    auto* editor = new ZTEditViewTexture2D(parameter);
    // The image comes from a device, not from a file.
    editor->SetFileRowVisible(false);
    view->AddView(editor);
    editor->Release();
    return editor;
}

} // namespace

ZTParameterViewMIDIChannel::ZTParameterViewMIDIChannel(ZTParameter* parameter) : ZTParameterView(parameter)
{
    // Putting "Any" in front makes the popup index equal to the stored channel: index 0 is "Any"
    // and index 10 is channel 10. Both directions rely on this and convert nothing.
    std::vector<std::string> items = NumberItems(1, 16);
    items.insert(items.begin(), "Any");
    mPopup = v::AddPopupRow(this, ZTLocalize(ZTText::CHANNEL), items);
    mPopup->mChangeEvent.AddHandler(
        v::EventHandler<ZTParameterViewMIDIChannel, v::VoidEventArg>(this, &ZTParameterViewMIDIChannel::OnChannelSelected));
    mTextureEditor = AddDeviceTextureEditor(this, parameter);
    v::VoidEventArg arg;
    ZTParameterViewMIDIChannel::UpdateLists(this, arg);
}

ZTParameterViewMIDIChannel::~ZTParameterViewMIDIChannel() = default;

bool ZTParameterViewMIDIChannel::UpdateLists(void*, v::VoidEventArg&)
{
    if (auto* midi = dynamic_cast<ZTParameterMIDIChannel*>(mParameter.Get()))
        v::SetRowPopupIndex(this, ZTLocalize(ZTText::CHANNEL), midi->GetChannel());
    return false;
}

bool ZTParameterViewMIDIChannel::OnChannelSelected(void*, v::VoidEventArg&)
{
    if (auto* midi = dynamic_cast<ZTParameterMIDIChannel*>(mParameter.Get()))
        midi->SetChannel(mPopup->GetSelectedIndex());
    return true;
}

ZTParameterViewGamePad::ZTParameterViewGamePad(ZTParameter* parameter) : ZTParameterView(parameter)
{
    // Titles count from 1 while the stored index counts from 0, so "1" stands for gamepad index 0.
    mPopup = v::AddPopupRow(this, ZTLocalize(ZTText::GAMEPAD), NumberItems(1, 4));
    mPopup->mChangeEvent.AddHandler(
        v::EventHandler<ZTParameterViewGamePad, v::VoidEventArg>(this, &ZTParameterViewGamePad::OnGamePadSelected));
    mTextureEditor = AddDeviceTextureEditor(this, parameter);
    v::VoidEventArg arg;
    ZTParameterViewGamePad::UpdateLists(this, arg);
}

ZTParameterViewGamePad::~ZTParameterViewGamePad() = default;

bool ZTParameterViewGamePad::UpdateLists(void*, v::VoidEventArg&)
{
    if (auto* pad = dynamic_cast<ZTParameterGamePad*>(mParameter.Get())) {
        // An index beyond the list (a hand-edited project) selects nothing.
        const uint32_t index = pad->GetGamePadIndex();
        // Stored index 3 selects the title "4", and 4 or more becomes -1. The comparison is made
        // on the unsigned value, so very large numbers are caught before the cast to a signed
        // index.
        v::SetRowPopupIndex(this, ZTLocalize(ZTText::GAMEPAD), index > 3 ? -1 : static_cast<int32_t>(index));
    }
    return false;
}

bool ZTParameterViewGamePad::OnGamePadSelected(void*, v::VoidEventArg&)
{
    auto* pad = dynamic_cast<ZTParameterGamePad*>(mParameter.Get());
    const int32_t index = mPopup->GetSelectedIndex();
    // With nothing selected the index is -1, which the cast would turn into 4294967295; the stored
    // gamepad is kept instead.
    if (pad && index >= 0)
        pad->SetGamePadIndex(static_cast<uint32_t>(index));
    return true;
}
