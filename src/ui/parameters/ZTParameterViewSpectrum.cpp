/*
 * Shows and edits the three-band split of an audio spectrum. One view draws the live curve, the
 * band levels and the two split markers, and a drag on a marker writes the split straight to the
 * parameter. The other places that display above rows for frequencies, gains and decay; edits
 * there arrive at one handler, which tells them apart by sender, writes to the parameter and
 * rewrites the texts from it. Levels are refreshed separately from texts and sliders. The
 * parameter is looked up again on each call, since it may be gone or of another type.
 */
#include "ui/parameters/ZTParameterViewSpectrum.h"

#include "app/ZTApplicationServices.h"
#include "app/ZTLocalization.h"
#include "mapping/ZTMapping.h"
#include "parameters/ZTParameterAudio.h"

#include "v/app/displays/v_Display.h"
#include "v/audio/devices/v_Audio.h"
#include "v/core/math/v_Geometry.h"
#include "v/core/text/v_NumberReader.h"
#include "v/graphics2d/render/v_Graphics2D.h"
#include "v/gui/editor/v_GUITextField.h"
#include "v/gui/views/v_GUILayout.h"
#include "v/gui/widgets/v_GUIRows.h"
#include "v/gui/widgets/v_GUISlider.h"

#include <Poco/NumberFormatter.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// Natural logarithm of 100. Dividing ln(1 + 99 s) by it puts s = 0 at 0 and s = 1 at 1, the full
// width.
constexpr float kLn100 = 4.6051702f;
// Grab distance on either side of a marker as a share of the width: 10 units on a display 400
// wide.
constexpr float kReach = 0.025f;
// Full scale of each band's gain slider.
constexpr float kGainScale[3] = {10.0f, 50.0f, 100.0f};

ZTParameterAudioSpectrumSplit* Split(ZTParameter* parameter)
{
    // A dynamic_cast of null gives null, so one test of the result covers both a missing parameter
    // and one of another type.
    return dynamic_cast<ZTParameterAudioSpectrumSplit*>(parameter);
}

std::string TwoDecimals(float value)
{
    // The cast picks Poco's double overload, whose second argument counts decimals; its integer
    // overloads take a width there. 0.5 becomes "0.50".
    return Poco::NumberFormatter::format(static_cast<double>(value), 2);
}

// Whole Hz, halves away from zero, without decimals.
std::string Hertz(float frequency)
{
    // A stored 99.6 shows as 100, so committing the text as shown stores the rounded number.
    return v::FormatShortest(std::round(frequency));
}

// Unsigned whole numbers: blanks and one '+' allowed, ',' dropped, a '-' refused.
bool ReadHertz(const std::string& text, float& value)
{
    // A '-' anywhere in the text refuses it, before any parsing. On refusal the caller's value
    // stays as it was.
    if (text.find('-') != std::string::npos)
        return false;
    // Parsed in 64 bits so that a number too large for 32 bits is seen and refused: 4294967295
    // passes, 4294967296 does not.
    int64_t whole = 0;
    if (!v::ReadTypedNumber(text, whole) || whole > 0xFFFFFFFFll)
        return false;
    // A float holds whole numbers exactly up to 16777216; above that the typed number may be
    // rounded.
    value = static_cast<float>(whole);
    return true;
}

void Tag(v::GUIView* control, ZTParameter* parameter, int8_t function)
{
    // The address is taken as a ZTMappable pointer, which can differ from the ZTParameter address,
    // so it must be read back as ZTMappable. It is a plain number and does not keep the parameter
    // alive.
    control->mProperties[ZTMappingTag::TARGET] =
        static_cast<Poco::Int64>(reinterpret_cast<intptr_t>(static_cast<ZTMappable*>(parameter)));
    control->mProperties[ZTMappingTag::FUNCTION] = static_cast<Poco::Int8>(function);
}

} // namespace

// The display.

ZTSpectrumView::ZTSpectrumView(ZTParameter* parameter) : mParameter(parameter)
{
    SetFlag(FLAG_POINTER_TARGET, true);
}

ZTSpectrumView::~ZTSpectrumView() = default;

float ZTSpectrumView::Position(float split)
{
    // The curve gives low frequencies more room: a split of 0.1 gives ln(10.9) / ln(100), about
    // 0.52, just past the middle.
    return std::log(1.0f + 99.0f * split) / kLn100;
}

float ZTSpectrumView::SplitAt(float fraction)
{
    // Inverse of Position: a fraction of 0.5 gives (10 - 1) / 99, about 0.09. Change both
    // together, or a marker will not stay under the pointer that drags it.
    return (std::exp(fraction * kLn100) - 1.0f) / 99.0f;
}

// A press picks a marker and stores it in mGrab; later events move that marker until the pointer
// is lifted or cancelled. Pointers after the first are ignored.
void ZTSpectrumView::HandlePointers(const std::vector<v::Pointer>& pointers)
{
    ZTParameterAudioSpectrumSplit* parameter = Split(mParameter.Get());
    if (pointers.empty() || !parameter)
        return;
    const v::Pointer& pointer = pointers.front();
    const float width = GetWidth();
    // Made relative to the view's left edge, the same origin DrawContent translates to.
    const float x = ConvertFromWindow({pointer.x, pointer.y}).x - GetX();
    // The clamp holds a drag beyond the edges at split 0 or 1, and a view without width gives 0
    // instead of a division by zero.
    const float t = width > 0.0f ? std::clamp(x / width, 0.0f, 1.0f) : 0.0f;
    // A press within reach does not return, so the marker jumps to the pointer at once. The low
    // marker is tested first and wins where both are in reach.
    if (pointer.type == v::Pointer::DOWN) {
        mGrab = 0;
        if (std::fabs(t - Position(parameter->GetLowSplit())) < kReach)
            mGrab = 1;
        else if (std::fabs(t - Position(parameter->GetHighSplit())) < kReach)
            mGrab = 2;
        else
            return;
    } else if (pointer.type == v::Pointer::UP || pointer.type == v::Pointer::CANCEL) {
        mGrab = 0;
        return;
    }
    if (mGrab == 1)
        parameter->SetLowSplit(SplitAt(t));
    else if (mGrab == 2)
        parameter->SetHighSplit(SplitAt(t));
}

void ZTSpectrumView::DrawContent(v::Graphics2D& g)
{
    ZTParameterAudioSpectrumSplit* parameter = Split(mParameter.Get());
    v::Audio* audio = ZTApplicationServices::Get().GetAudio(true);
    // Leaving here, before PushTranslation, keeps push and pop paired.
    if (!parameter || !audio)
        return;
    const float w = GetWidth();
    const float h = GetHeight();
    const float k = GetScale();
    g.PushTranslation();
    g.Translate({GetX(), GetY()});

    // One consistent set of values per draw, on the stack.
    std::array<float, v::SpectrumAnalyser::kBins> spectrum{};
    audio->GetSpectrum(spectrum);
    std::array<v::Point2f, v::SpectrumAnalyser::kBins> points;
    const float step = 1.0f / static_cast<float>(spectrum.size());
    float fraction = 0.0f;
    for (size_t i = 0; i < spectrum.size(); ++i) {
        // Bin i stands at i / kBins of the frequency range, bent by the same curve as the markers.
        // Loud bins are cut at the top edge, where y is 0.
        points[i] = {Position(fraction) * w, std::max(h - spectrum[i] * h, 0.0f)};
        fraction += step;
    }
    g.DrawPolyline(points, {0.66f, 0.66f, 0.66f, 1.0f}, 0, 1, k);

    const float xL = Position(parameter->GetLowSplit()) * w;
    const float xH = Position(parameter->GetHighSplit()) * w;
    const v::ColorRGBA band{1.0f, 1.0f, 0.0f, 0.33f};
    const float low = parameter->GetLowValue() * h;
    const float mid = parameter->GetMidValue() * h;
    const float high = parameter->GetHighValue() * h;
    // Rectangles are given by their top edge, so a level of 0.25 in a height of 100 starts at 75
    // and is 25 high.
    g.FillRect({0.0f, h - low, xL, low}, band);
    g.FillRect({xL, h - mid, xH - xL, mid}, band);
    g.FillRect({xH, h - high, w - xH, high}, band);

    // Whole units and at least 1, so the line stays visible at small scales: a scale of 1.5 gives
    // 2, a scale of 0.5 gives 1.
    const float line = std::max(std::ceil(k), 1.0f);
    const v::ColorRGBA white{1.0f, 1.0f, 1.0f, 1.0f};
    g.FillRect({xL, 0.0f, line, h}, mGrab == 1 ? white : v::ColorRGBA{0.21f, 0.21f, 0.21f, 1.0f});
    g.FillRect({xH, 0.0f, line, h}, mGrab == 2 ? white : v::ColorRGBA{0.21f, 0.21f, 0.21f, 1.0f});
    // The tab starts 5 units left of the line and is 11 wide, which centres it on a line of width
    // 1 at scale 1.
    g.FillRect({xL - 5.0f * k, 0.0f, 11.0f * k, 7.0f * k}, mGrab == 1 ? white : v::ColorRGBA{0.37f, 0.37f, 0.37f, 1.0f});
    g.FillRect({xH - 5.0f * k, 0.0f, 11.0f * k, 7.0f * k}, mGrab == 2 ? white : v::ColorRGBA{0.37f, 0.37f, 0.37f, 1.0f});
    g.PopTranslation();
}

// The split view.

using SpectrumHandler = v::EventHandler<ZTParameterSpectrumSplitView, v::VoidEventArg>;

namespace {

// A meter of height 5 over a slider of height 19, and a field of width 50 beside them.
v::GUIView* MeterRow(v::GUISlider*& meter, v::GUISlider*& slider, v::GUITextField*& field)
{
    // Each child is released once its parent holds it, so the pointers handed out through the
    // references own nothing and last as long as the row.
    auto* column = new v::GUIView();
    column->SetSizing({v::GUISizingMode::STRETCH, v::GUISizingMode::STRETCH, 1.0f, 1.0f});
    auto* vertical = new v::GUILayoutVertical();
    vertical->SetDefaultSizing({v::GUISizingMode::STRETCH, v::GUISizingMode::DEFAULT, 1.0f, 1.0f});
    column->SetLayout(vertical);
    meter = new v::GUISlider();
    meter->SetHeight(5.0f);
    column->AddView(meter);
    meter->Release();
    slider = new v::GUISlider();
    slider->SetHeight(19.0f);
    slider->mShowTicks = true;
    column->AddView(slider);
    slider->Release();

    auto* content = new v::GUIView();
    auto* horizontal = new v::GUILayoutHorizontal();
    horizontal->SetDefaultSizing({v::GUISizingMode::DEFAULT, v::GUISizingMode::STRETCH, 1.0f, 1.0f});
    horizontal->SetSpacing({1.0f, 0.0f});
    content->SetLayout(horizontal);
    content->AddView(column);
    column->Release();
    field = new v::GUITextField();
    field->SetWidth(50.0f);
    field->SetAlignment(3, 2);
    content->AddView(field);
    field->Release();
    // The returned view still carries the reference from its creation; the callers pass it on to
    // v::AddRow and do not release it.
    return content;
}

} // namespace

ZTParameterSpectrumSplitView::ZTParameterSpectrumSplitView(ZTParameter* parameter) : ZTParameterView(parameter)
{
    const SpectrumHandler handler(this, &ZTParameterSpectrumSplitView::OnControlChanged);
    auto* display = new ZTSpectrumView(parameter);
    display->mBackgroundColor = {0.0f, 0.0f, 0.0f, 1.0f};
    const std::string spectrum = ZTLocalize(ZTText::SPECTRUM);
    v::AddRow(this, spectrum, display);
    // The row is found by its caption, so the same localized string must serve for adding and
    // finding it.
    FindChild(spectrum)->SetHeight(100.0f);

    const auto split = v::AddTextFieldPairRow(this, ZTLocalize(ZTText::SPLIT) + " (Hz)");
    mLowFrequency = split[0];
    mHighFrequency = split[1];

    const ZTText::Row gains[3] = {ZTText::LOW_GAIN, ZTText::MID_GAIN, ZTText::HIGH_GAIN};
    for (int band = 0; band < 3; ++band) {
        v::AddRow(this, ZTLocalize(gains[band]), MeterRow(mMeters[band], mGainSliders[band], mGainFields[band]));
        // Mapping functions 1 to 3 are the meters of the low, mid and high band, 4 to 6 their gain
        // sliders. The band order here must match kGainScale and setGain.
        Tag(mMeters[band], parameter, static_cast<int8_t>(1 + band));
        Tag(mGainSliders[band], parameter, static_cast<int8_t>(4 + band));
        mGainSliders[band]->mChangeEvent.AddHandler(handler);
    }
    // Decay has no level to show, so its row's meter is built but not kept, and its controls get
    // no mapping tag.
    v::GUISlider* unused = nullptr;
    v::AddRow(this, ZTLocalize(ZTText::DECAY), MeterRow(unused, mDecaySlider, mDecayField));
    mDecaySlider->mChangeEvent.AddHandler(handler);
    for (v::GUITextField* field : {mLowFrequency, mHighFrequency, mGainFields[0], mGainFields[1], mGainFields[2], mDecayField})
        field->mChangeEvent.AddHandler(handler);

    v::VoidEventArg arg;
    ZTParameterSpectrumSplitView::UpdateValue(this, arg);
    ZTParameterSpectrumSplitView::UpdateLists(this, arg);
}

ZTParameterSpectrumSplitView::~ZTParameterSpectrumSplitView()
{
    // An equal handler, same view and same method, is built again for removal. It keeps a field's
    // late change event from calling into a destroyed view.
    const SpectrumHandler handler(this, &ZTParameterSpectrumSplitView::OnControlChanged);
    for (v::GUITextField* field : {mLowFrequency, mHighFrequency, mGainFields[0], mGainFields[1], mGainFields[2], mDecayField})
        field->mChangeEvent.RemoveHandler(handler);
}

bool ZTParameterSpectrumSplitView::UpdateValue(void*, v::VoidEventArg&)
{
    if (const ZTParameterAudioSpectrumSplit* parameter = Split(mParameter.Get())) {
        mMeters[0]->SetValue(parameter->GetLowValue());
        mMeters[1]->SetValue(parameter->GetMidValue());
        mMeters[2]->SetValue(parameter->GetHighValue());
    }
    return false;
}

void ZTParameterSpectrumSplitView::ShowTexts()
{
    const ZTParameterAudioSpectrumSplit* parameter = Split(mParameter.Get());
    if (!parameter)
        return;
    // The pair is addressed by its row title, which must be built exactly as in the constructor.
    ZTSetRowTextPair(this, ZTLocalize(ZTText::SPLIT) + " (Hz)", Hertz(parameter->GetLowFrequency()),
                     Hertz(parameter->GetHighFrequency()));
    mGainFields[0]->SetText(TwoDecimals(parameter->GetLowScale()));
    mGainFields[1]->SetText(TwoDecimals(parameter->GetMidScale()));
    mGainFields[2]->SetText(TwoDecimals(parameter->GetHighScale()));
    mDecayField->SetText(TwoDecimals(parameter->GetDecay()));
}

bool ZTParameterSpectrumSplitView::UpdateLists(void*, v::VoidEventArg&)
{
    const ZTParameterAudioSpectrumSplit* parameter = Split(mParameter.Get());
    if (!parameter)
        return false;
    ShowTexts();
    // The slider holds a share of the band's full scale: a low gain of 2.5 gives 2.5 / 10 = 0.25.
    // OnControlChanged multiplies by the same factor.
    mGainSliders[0]->SetValue(parameter->GetLowScale() / kGainScale[0]);
    mGainSliders[1]->SetValue(parameter->GetMidScale() / kGainScale[1]);
    mGainSliders[2]->SetValue(parameter->GetHighScale() / kGainScale[2]);
    mDecaySlider->SetValue(parameter->GetDecay());
    return false;
}

bool ZTParameterSpectrumSplitView::OnControlChanged(void* sender, v::VoidEventArg&)
{
    ZTParameterAudioSpectrumSplit* parameter = Split(mParameter.Get());
    if (!parameter)
        return true;
    const auto setGain = [parameter](int band, float gain) {
        if (band == 0)
            parameter->SetLowScale(gain);
        else if (band == 1)
            parameter->SetMidScale(gain);
        else
            parameter->SetHighScale(gain);
    };
    float value = 0.0f;
    // Text that cannot be read changes nothing in the parameter; ShowTexts at the end then puts
    // the stored value back in the field.
    if (sender == mLowFrequency) {
        if (ReadHertz(mLowFrequency->GetText(), value))
            parameter->SetLowFrequency(value);
    } else if (sender == mHighFrequency) {
        if (ReadHertz(mHighFrequency->GetText(), value))
            parameter->SetHighFrequency(value);
    } else if (sender == mDecaySlider) {
        parameter->SetDecay(mDecaySlider->mValue);
    } else if (sender == mDecayField) {
        if (v::ReadTypedNumber(mDecayField->GetText(), value))
            parameter->SetDecay(value);
    } else {
        // At most one band matches the sender. The mid slider at 0.5 sets a gain of 50 * 0.5 = 25,
        // while a number typed in the field is the gain itself and is not scaled.
        for (int band = 0; band < 3; ++band) {
            if (sender == mGainSliders[band])
                setGain(band, kGainScale[band] * mGainSliders[band]->mValue);
            else if (sender == mGainFields[band] && v::ReadTypedNumber(mGainFields[band]->GetText(), value))
                setGain(band, value);
        }
    }
    // Read back from the parameter, so the fields show what it holds and not what was typed.
    ShowTexts();
    return true;
}
