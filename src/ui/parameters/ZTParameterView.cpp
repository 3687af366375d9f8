/*
 * Chooses and builds the editor for a shader parameter, and supplies the behaviour those editors
 * inherit. ZTCreateParameterView goes by the parameter's kind code, tests the object's class for
 * many kinds, and falls back to the type of the uniform. The base view then makes the row with
 * type and name and subscribes its virtual update methods to the parameter's events, so a change
 * reaches the override of the chosen view. Rows are found again by the localized title they were
 * created with, which is why the row helpers take a string instead of a pointer.
 */
#include "ui/parameters/ZTParameterView.h"

#include "app/ZTLocalization.h"
#include "parameters/ZTParameter.h"
#include "parameters/ZTParameterAudio.h"
#include "parameters/ZTParameterAVPlayer.h"
#include "parameters/ZTParameterClock.h"
#include "parameters/ZTParameterFrame.h"
#include "parameters/ZTParameterGamePad.h"
#include "parameters/ZTParameterMIDI.h"
#include "parameters/ZTParameterMouse.h"
#include "parameters/ZTParameterNoise.h"
#include "parameters/ZTParameterShared.h"
#include "parameters/ZTParameterTexture.h"
#include "ui/parameters/ZTEditViewTexture.h"
#include "ui/parameters/ZTParameterViewClock.h"
#include "ui/parameters/ZTParameterViewFrame.h"
#include "ui/parameters/ZTParameterViewInput.h"
#include "ui/parameters/ZTParameterViewShared.h"
#include "ui/parameters/ZTParameterViewSpectrum.h"
#include "ui/parameters/ZTParameterViewTexture.h"
#include "ui/parameters/ZTParameterViewValue.h"

#include "v/gpu/shaders/v_Shader.h"
#include "v/gui/editor/v_GUITextField.h"
#include "v/gui/views/v_GUILayout.h"
#include "v/gui/widgets/v_GUILabel.h"
#include "v/gui/widgets/v_GUIRows.h"

#include <array>
#include <iterator>

namespace {

using Handler = v::EventHandler<ZTParameterView, v::VoidEventArg>;

} // namespace

// Needs a parameter that has a uniform, since both are dereferenced without a test. Derived
// constructors run after this one and append their own rows below the variable row.
ZTParameterView::ZTParameterView(ZTParameter* parameter) : mParameter(parameter)
{
    v::SetupRowPanel(this);
    const std::string& variable = ZTLocalize(ZTText::VARIABLE);
    const std::array<v::GUITextField*, 2> fields = v::AddTextFieldPairRow(this, variable);
    const v::ShaderParameter* uniform = parameter->GetUniform();
    ZTSetRowTextPair(this, variable, GetUniformTypeName(uniform->mType), uniform->mName);
    mTypeField = fields[0];
    mVariableNameField = fields[1];
    mVariableNameField->mChangeEvent.AddHandler(Handler(this, &ZTParameterView::OnVariableNameCommitted));
    // The type is display only; the name is the one field of this row with a commit handler.
    mTypeField->SetEnabled(false);
    mTypeField->SetAlignment(2, 2);
    BindParameter(true);
    v::VoidEventArg arg;
    // Names the base version outright, because an override cannot run while the base is still
    // under construction. Derived views such as the clock make their own first update.
    ZTParameterView::UpdateInfo(parameter, arg);
}

ZTParameterView::~ZTParameterView()
{
    // A focused field can outlive the view and commit on its blur; it must not reach this view.
    mVariableNameField->mChangeEvent.RemoveHandler(Handler(this, &ZTParameterView::OnVariableNameCommitted));
    BindParameter(false);
}

// Adds or removes the three update handlers from one table, so both directions stay matched.
// Removal works with newly built handlers that name the same object and method. The methods are
// virtual, so a handler bound here calls the derived override.
void ZTParameterView::BindParameter(bool bind)
{
    // Once the parameter is gone there are no events left to detach from, so a late teardown ends
    // here.
    ZTParameter* parameter = mParameter.Get();
    if (!parameter)
        return;
    const Handler handlers[3] = {Handler(this, &ZTParameterView::UpdateValue),
                                 Handler(this, &ZTParameterView::UpdateLists),
                                 Handler(this, &ZTParameterView::UpdateInfo)};
    // Paired with the handlers by position: a value change runs UpdateValue, a settings change
    // UpdateLists and a uniform change UpdateInfo. Reordering one array means reordering the
    // other.
    v::Event<v::VoidEventArg>* events[3] = {&parameter->mValueChangedEvent, &parameter->mSettingsChangedEvent,
                                           &parameter->mUniformChangedEvent};
    for (size_t i = 0; i < 3; ++i) {
        if (bind)
            events[i]->AddHandler(handlers[i]);
        else
            events[i]->RemoveHandler(handlers[i]);
    }
}

// The base shows no value, so there is nothing to refresh. Update handlers return false, while
// handlers of the user's own input return true.
bool ZTParameterView::UpdateValue(void*, v::VoidEventArg&)
{
    return false;
}

// Empty because the base has no lists; the views with a pass popup override it to refill theirs.
bool ZTParameterView::UpdateLists(void*, v::VoidEventArg&)
{
    return false;
}

// Rewrites both fields from the uniform, which is fetched anew on each call rather than kept, so a
// new name or type shows up.
bool ZTParameterView::UpdateInfo(void*, v::VoidEventArg&)
{
    ZTParameter* parameter = mParameter.Get();
    if (!parameter)
        return false;
    const v::ShaderParameter* uniform = parameter->GetUniform();
    ZTSetRowTextPair(this, ZTLocalize(ZTText::VARIABLE), GetUniformTypeName(uniform->mType), uniform->mName);
    return false;
}

// Hands the typed name to the parameter and leaves the field alone; UpdateInfo rewrites the row
// when the uniform's change event fires.
bool ZTParameterView::OnVariableNameCommitted(void*, v::VoidEventArg&)
{
    if (ZTParameter* parameter = mParameter.Get())
        parameter->SetVariableName(mVariableNameField->GetText(), 0);
    return true;
}

// Uses the type code as an index, so the names must follow the numeric order of the
// ShaderParameter types. IMAGE is 13, the last of 14 entries: 13 gives "Image", while 14 and -1
// fail the range test and give an empty string.
std::string ZTParameterView::GetUniformTypeName(int32_t type)
{
    static const char* const kNames[] = {"",        "Integer",   "Integer 2", "Integer 3", "Integer 4",
                                         "Float",   "Float 2",   "Float 3",   "Float 4",   "Float 2x2",
                                         "Float 3x3", "Float 4x4", "Sampler", "Image"};
    // Stops the build when the table and the type codes up to IMAGE differ in number. It compares
    // counts only, so the order must be kept by hand.
    static_assert(std::size(kNames) == v::ShaderParameter::IMAGE + 1);
    if (type < 0 || type > v::ShaderParameter::IMAGE)
        return std::string();
    return kNames[type];
}

// Finds the row by its title, then the children by fixed names. A child that is not a text field
// comes out of the cast as null, just like a missing one, and the two halves are independent, so
// one can be set without the other.
void ZTSetRowTextPair(v::GUIView* view, const std::string& row, const std::string& first, const std::string& second)
{
    v::GUIView* found = view->FindChild(row);
    if (!found)
        return;
    if (auto* field = dynamic_cast<v::GUITextField*>(found->FindChild("value")))
        field->SetText(first);
    if (auto* field = dynamic_cast<v::GUITextField*>(found->FindChild("value2")))
        field->SetText(second);
}

// Works like ZTSetRowTextPair but casts to labels, so it serves the rows made with
// AddLabelPairRow.
void ZTSetRowLabelPair(v::GUIView* view, const std::string& row, const std::string& first, const std::string& second)
{
    v::GUIView* found = view->FindChild(row);
    if (!found)
        return;
    if (auto* label = dynamic_cast<v::GUILabel*>(found->FindChild("value")))
        label->SetText(first);
    if (auto* label = dynamic_cast<v::GUILabel*>(found->FindChild("value2")))
        label->SetText(second);
}

void ZTSetRowValueLabel(v::GUIView* view, const std::string& row, const std::string& text)
{
    v::GUIView* found = view->FindChild(row);
    // Folds a missing row, a missing child and a child of another type into one null test.
    if (auto* label = found ? dynamic_cast<v::GUILabel*>(found->FindChild("value")) : nullptr)
        label->SetText(text);
}

namespace {

// Gives each numeric uniform type the editor of its shape. Types outside the list, samplers and
// images among them, end in the base view with just its variable row.
ZTParameterView* CreateByUniformType(ZTParameter* parameter)
{
    switch (parameter->GetUniform()->mType) {
    case v::ShaderParameter::INT1: return new ZTParameterViewInt1(parameter);
    case v::ShaderParameter::INT2: return new ZTParameterViewInt2(parameter);
    case v::ShaderParameter::INT3: return new ZTParameterViewInt3(parameter);
    case v::ShaderParameter::INT4: return new ZTParameterViewInt4(parameter);
    case v::ShaderParameter::FLOAT1: return new ZTParameterViewFloat1(parameter);
    case v::ShaderParameter::FLOAT2: return new ZTParameterViewFloat2(parameter);
    case v::ShaderParameter::FLOAT3: return new ZTParameterViewFloat3(parameter);
    case v::ShaderParameter::FLOAT4: return new ZTParameterViewFloat4(parameter);
    case v::ShaderParameter::FLOAT_MAT22: return new ZTParameterViewFloat22(parameter);
    case v::ShaderParameter::FLOAT_MAT33: return new ZTParameterViewFloat33(parameter);
    case v::ShaderParameter::FLOAT_MAT44: return new ZTParameterViewFloat44(parameter);
    default: return new ZTParameterView(parameter);
    }
}

// SetEditable is called on the concrete type before the view is returned as a base pointer, so
// View must provide it. The parameter's class is not tested here, only its kind code was.
template <class View>
ZTParameterView* ReadOnly(ZTParameter* parameter)
{
    auto* view = new View(parameter);
    view->SetEditable(false);
    return view;
}

// The kind's own view when the parameter is of the kind's class; a bare parameter carrying a kind's
// code (hand-made or foreign) gets the view of its uniform type instead.
template <class Kind, class View>
ZTParameterView* KindView(ZTParameter* parameter)
{
    // The cast is only a test; the view still receives the base pointer. The clock view and the
    // pass views cast to their kind again in their constructors and use the result at once, so
    // they depend on this test having passed.
    if (!dynamic_cast<Kind*>(parameter))
        return CreateByUniformType(parameter);
    return new View(parameter);
}

// The texture kinds routed here share one view and differ only in whether the editor shows its
// file row.
ZTParameterView* TextureView(ZTParameter* parameter, bool fileRow)
{
    if (!dynamic_cast<ZTParameterTexture2D*>(parameter))
        return CreateByUniformType(parameter);
    auto* view = new ZTParameterViewTexture2D(parameter);
    view->GetTextureEditor()->SetFileRowVisible(fileRow);
    return view;
}

} // namespace

// Goes by the kind code first, the object's class second and the uniform's type last. For example,
// a parameter with the code TIME that is not a ZTParameterTime but has a FLOAT4 uniform fails the
// cast in KindView and gets a ZTParameterViewFloat4. A new kind without a case here lands in the
// default and is edited by its uniform type.
ZTParameterView* ZTCreateParameterView(ZTParameter* parameter)
{
    switch (parameter->GetType()) {
    case ZTParameter::CONSTANT_TEXTURE_2D:
        return TextureView(parameter, true);
    case ZTParameter::AUDIO_SPECTRUM_FULL:
    case ZTParameter::FRAME_EDITOR_FRAME:
    case ZTParameter::FRAME_PREV_FRAME:
        return TextureView(parameter, false);
    case ZTParameter::CONSTANT_AVPLAYER:
        return KindView<ZTParameterAVPlayer, ZTParameterViewAVPlayer>(parameter);
    case ZTParameter::AUDIO_SPECTRUM_SPLIT:
        return KindView<ZTParameterAudioSpectrumSplit, ZTParameterSpectrumSplitView>(parameter);
    case ZTParameter::FRAME_NUMBER:
        return KindView<ZTParameterFrameNumber, ZTParameterViewFrameNumber>(parameter);
    case ZTParameter::FRAME_RESOLUTION:
        return KindView<ZTParameterFrameResolution, ZTParameterViewFrameResolution>(parameter);
    case ZTParameter::FRAME_PREV_PASS:
        return KindView<ZTParameterPrevPass, ZTParameterViewPrevPass>(parameter);
    case ZTParameter::CLOCK:
        return KindView<ZTParameterClock, ZTParameterClockView>(parameter);
    case ZTParameter::TIME:
        return KindView<ZTParameterTime, ZTParameterTimeView>(parameter);
    case ZTParameter::DATE:
        return KindView<ZTParameterDate, ZTParameterDateView>(parameter);
    case ZTParameter::INPUT_MOUSE_SIMPLE:
        return KindView<ZTParameterMouseSimple, ZTParameterViewMouseSimple>(parameter);
    case ZTParameter::NOISE:
        return KindView<ZTParameterNoise, ZTParameterViewNoise>(parameter);
    case ZTParameter::INPUT_MIDI_CHANNEL:
        return KindView<ZTParameterMIDIChannel, ZTParameterViewMIDIChannel>(parameter);
    case ZTParameter::INPUT_GAMEPAD_RAW:
        return KindView<ZTParameterGamePad, ZTParameterViewGamePad>(parameter);
    case ZTParameter::AUDIO_SAMPLE_RATE:
    case ZTParameter::FRAME_DELTA:
        return ReadOnly<ZTParameterViewFloat1>(parameter);
    case ZTParameter::TRANSFORM_MODEL:
    case ZTParameter::TRANSFORM_VIEW:
    case ZTParameter::TRANSFORM_PROJECTION:
    case ZTParameter::TRANSFORM_MVP:
        return ReadOnly<ZTParameterViewFloat44>(parameter);
    // The one matrix kind here with a three by three view; the four above it use four by four.
    case ZTParameter::TRANSFORM_NORMAL:
        return ReadOnly<ZTParameterViewFloat33>(parameter);
    case ZTParameter::CONSTANT_COLOR:
        return new ZTParameterViewColor(parameter);
    case ZTParameter::SHARED:
        // Written out instead of using KindView because this view is given the derived pointer
        // that the cast yields.
        if (auto* shared = dynamic_cast<ZTParameterShared*>(parameter))
            return new ZTParameterViewShared(shared);
        return CreateByUniformType(parameter);
    default:
        return CreateByUniformType(parameter);
    }
}
