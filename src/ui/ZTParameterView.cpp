/*
 * Builds the row that shows a parameter's uniform type and variable name, and chooses which view
 * class a parameter gets. The view subscribes to three change events of its parameter: a uniform
 * change rewrites both text fields, and a committed edit of the name travels back through
 * SetVariableName. ZTCreateParameterView decides by parameter type first and by uniform type
 * otherwise, with the plain ZTParameterView as the last resort. Callbacks fetch the parameter
 * through mParameter.Get() and leave it alone once that yields null.
 */
#include "ui/ZTParameterView.h"

#include "app/ZTLocalization.h"
#include "parameters/ZTParameter.h"
#include "parameters/ZTParameterShared.h"
#include "ui/ZTParameterViewShared.h"
#include "ui/ZTParameterViewValue.h"

#include "v/gpu/shaders/v_Shader.h"
#include "v/gui/editor/v_GUITextField.h"
#include "v/gui/views/v_GUILayout.h"
#include "v/gui/widgets/v_GUIRows.h"

#include <array>
#include <iterator>

namespace {

using Handler = v::EventHandler<ZTParameterView, v::VoidEventArg>;

} // namespace

ZTParameterView::ZTParameterView(ZTParameter* parameter) : mParameter(parameter)
{
    v::SetupRowPanel(this);
    const std::string& variable = ZTLocalize(ZTText::VARIABLE);
    // The localized label also names the row: ZTSetRowTextPair finds the row again by this text,
    // here and in UpdateInfo, so all three places must use the same ZTText entry.
    const std::array<v::GUITextField*, 2> fields = v::AddTextFieldPairRow(this, variable);
    const v::ShaderParameter* uniform = parameter->GetUniform();
    ZTSetRowTextPair(this, variable, GetUniformTypeName(uniform->mType), uniform->mName);
    mTypeField = fields[0];
    mVariableNameField = fields[1];
    mVariableNameField->mChangeEvent.AddHandler(Handler(this, &ZTParameterView::OnVariableNameCommitted));
    // The type comes from the uniform and cannot be edited here; only the name field has a commit
    // handler.
    mTypeField->SetEnabled(false);
    mTypeField->SetAlignment(2, 2);
    BindParameter(true);
    v::VoidEventArg arg;
    // Runs this class's own version, as the derived part of the view is not constructed yet.
    ZTParameterView::UpdateInfo(parameter, arg);
}

ZTParameterView::~ZTParameterView()
{
    // A focused field can outlive the view and commit on its blur; it must not reach this view.
    mVariableNameField->mChangeEvent.RemoveHandler(Handler(this, &ZTParameterView::OnVariableNameCommitted));
    // Must run while the view is still whole, so that no event of the parameter keeps a handler to
    // a destroyed view. If the parameter is already gone, there is nothing to detach from and the
    // call returns early.
    BindParameter(false);
}

// Adds or removes the same three handlers, so the constructor and the destructor cannot drift
// apart. Removal uses newly built handlers, which therefore have to name the same object and
// methods as the added ones.
void ZTParameterView::BindParameter(bool bind)
{
    ZTParameter* parameter = mParameter.Get();
    if (!parameter)
        return;
    const Handler handlers[3] = {Handler(this, &ZTParameterView::UpdateValue),
                                 Handler(this, &ZTParameterView::UpdateLists),
                                 Handler(this, &ZTParameterView::UpdateInfo)};
    // Paired by index with the handlers above: value changes go to UpdateValue, settings changes
    // to UpdateLists, uniform changes to UpdateInfo. Reordering one array alone would cross them.
    v::Event<v::VoidEventArg>* events[3] = {&parameter->mValueChangedEvent, &parameter->mSettingsChangedEvent,
                                           &parameter->mUniformChangedEvent};
    for (size_t i = 0; i < 3; ++i) {
        if (bind)
            events[i]->AddHandler(handlers[i]);
        else
            events[i]->RemoveHandler(handlers[i]);
    }
}

// The base row shows no value, so a value change leaves it untouched.
bool ZTParameterView::UpdateValue(void*, v::VoidEventArg&)
{
    return false;
}

bool ZTParameterView::UpdateLists(void*, v::VoidEventArg&)
{
    return false;
}

bool ZTParameterView::UpdateInfo(void*, v::VoidEventArg&)
{
    ZTParameter* parameter = mParameter.Get();
    if (!parameter)
        return false;
    const v::ShaderParameter* uniform = parameter->GetUniform();
    ZTSetRowTextPair(this, ZTLocalize(ZTText::VARIABLE), GetUniformTypeName(uniform->mType), uniform->mName);
    return false;
}

bool ZTParameterView::OnVariableNameCommitted(void*, v::VoidEventArg&)
{
    // The text is handed on just as the field holds it. With the parameter gone the edit is
    // dropped, and the event is answered the same way.
    if (ZTParameter* parameter = mParameter.Get())
        parameter->SetVariableName(mVariableNameField->GetText(), 0);
    return true;
}

std::string ZTParameterView::GetUniformTypeName(int32_t type)
{
    // Indexed by the ShaderParameter type, so the order must follow that enumeration. The
    // assertion ties the 14 entries to IMAGE being 13, but it cannot notice two swapped names.
    static const char* const kNames[] = {"",        "Integer",   "Integer 2", "Integer 3", "Integer 4",
                                         "Float",   "Float 2",   "Float 3",   "Float 4",   "Float 2x2",
                                         "Float 3x3", "Float 4x4", "Sampler", "Image"};
    static_assert(std::size(kNames) == v::ShaderParameter::IMAGE + 1);
    // Out-of-range types such as -1 or 14 give an empty string, the same text as type 0.
    if (type < 0 || type > v::ShaderParameter::IMAGE)
        return std::string();
    return kNames[type];
}

void ZTSetRowTextPair(v::GUIView* view, const std::string& row, const std::string& first, const std::string& second)
{
    v::GUIView* found = view->FindChild(row);
    if (!found)
        return;
    // A dynamic_cast of null yields null, so a missing child and a child of another kind are both
    // skipped.
    if (auto* field = dynamic_cast<v::GUITextField*>(found->FindChild("value")))
        field->SetText(first);
    if (auto* field = dynamic_cast<v::GUITextField*>(found->FindChild("value2")))
        field->SetText(second);
}

namespace {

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
    // Uniform types without a value editor, IMAGE for one, still get the row with type and name.
    default: return new ZTParameterView(parameter);
    }
}

template <class View>
ZTParameterView* ReadOnly(ZTParameter* parameter)
{
    auto* view = new View(parameter);
    // Editing is turned off before the view is handed out, so callers of ReadOnly never hold an
    // editable one.
    view->SetEditable(false);
    return view;
}

} // namespace

ZTParameterView* ZTCreateParameterView(ZTParameter* parameter)
{
    // The kinds with views of their own (clocks, devices, media, textures) fall back on the uniform
    // type until their views exist.
    switch (parameter->GetType()) {
    case ZTParameter::AUDIO_SAMPLE_RATE:
    case ZTParameter::FRAME_DELTA:
        return ReadOnly<ZTParameterViewFloat1>(parameter);
    // The parameter type alone picks the matrix view here; the uniform's own type is not
    // consulted.
    case ZTParameter::TRANSFORM_MODEL:
    case ZTParameter::TRANSFORM_VIEW:
    case ZTParameter::TRANSFORM_PROJECTION:
    case ZTParameter::TRANSFORM_MVP:
        return ReadOnly<ZTParameterViewFloat44>(parameter);
    case ZTParameter::TRANSFORM_NORMAL:
        return ReadOnly<ZTParameterViewFloat33>(parameter);
    case ZTParameter::CONSTANT_COLOR:
        return new ZTParameterViewColor(parameter);
    case ZTParameter::SHARED:
        // The type tag is confirmed by the cast, because ZTParameterViewShared needs the derived
        // object. If the cast fails, the uniform type decides.
        if (auto* shared = dynamic_cast<ZTParameterShared*>(parameter))
            return new ZTParameterViewShared(shared);
        return CreateByUniformType(parameter);
    default:
        return CreateByUniformType(parameter);
    }
}
