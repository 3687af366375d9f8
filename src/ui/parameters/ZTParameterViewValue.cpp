/*
 * Edits shader uniforms as numbers: vectors with a field and a slider for each component, matrices
 * with a grid of fields, colours with a chooser. Each view reads the uniform's raw bytes into its
 * controls and, on input, changes one component or the whole colour, writes the complete value
 * back and notifies the parameter's listeners if the uniform is marked dirty. Slider ranges are
 * not part of the uniform; they are kept among the parameter's properties. Handlers are bound in
 * the constructors and removed in the destructors, since events must not reach a view that is
 * gone.
 */
#include "ui/parameters/ZTParameterViewValue.h"

#include "app/ZTLocalization.h"
#include "mapping/ZTMappable.h"
#include "parameters/ZTParameter.h"

#include "v/core/logging/v_Log.h"
#include "v/core/text/v_NumberReader.h"
#include "v/gpu/shaders/v_Shader.h"
#include "v/gui/editor/v_GUITextField.h"
#include "v/gui/widgets/v_GUIColorChooser.h"
#include "v/gui/widgets/v_GUIRows.h"
#include "v/gui/widgets/v_GUISlider.h"

#include <Poco/Format.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <typeinfo>

namespace {

// Labels are what the user sees, keys are the property names of the stored ranges. A range saved
// under an old key is no longer found if the key changes.
const char* const kComponentLabels[4] = {"X", "Y", "Z", "W"};
const char* const kComponentKeys[4] = {"x", "y", "z", "w"};

// The two overloads let the templates below write Format(value) for either number type.
std::string Format(int32_t value)
{
    return std::to_string(value);
}

std::string Format(float value)
{
    return v::FormatShortest(value);
}

// The leading values of the uniform; a shorter buffer (a uniform of another type) leaves the rest 0.
template <class Number, std::size_t Count>
std::array<Number, Count> ReadUniform(const ZTParameter* parameter)
{
    std::array<Number, Count> values{};
    const std::vector<uint8_t>& bytes = parameter->GetUniform()->mValue;
    // Bytes are copied as they are, so Number must be the type the uniform holds. A single float
    // read as three gives (x, 0, 0); bytes beyond Count values are ignored.
    std::memcpy(values.data(), bytes.data(), std::min(bytes.size(), sizeof(values)));
    return values;
}

void AnnounceIfChanged(ZTParameter* parameter)
{
    // Call this after the setter, as it goes by the uniform's dirty flag and not by a comparison
    // of values. A flag still up from an earlier write also notifies.
    if (parameter->GetUniform()->mDirty)
        parameter->mValueChangedEvent.Notify(parameter, v::VoidEventArg());
}

// Frameless, uneditable text for values the program produces.
void SetFieldEditable(v::GUITextField* field, bool editable)
{
    field->mEditable = editable;
    field->SetFlag(v::GUIView::FLAG_SHADE, editable);
    field->SetFlag(v::GUIView::FLAG_TEXT_INPUT, editable);
}

template <class Range>
bool IsUsableRange(const Range& range)
{
    // Integers have no infinity or NaN, so only float pairs are tested.
    if constexpr (std::is_same_v<Range, glm::vec2>)
        return std::isfinite(range.x) && std::isfinite(range.y);
    else
        return true;
}

} // namespace

template <class Number, std::size_t N>
ZTParameterViewVector<Number, N>::ZTParameterViewVector(ZTParameter* parameter) : ZTParameterView(parameter)
{
    // The parameter must not be null here, because StoredRange reads its properties without a
    // test.
    for (std::size_t k = 0; k < N; ++k) {
        // A single value is captioned with the localized word; its range is still stored under
        // "x".
        const std::string label = N == 1 ? ZTLocalize(ZTText::VALUE) : std::string(kComponentLabels[k]);
        mFields[k] = v::AddTextFieldRow(this, label);
        auto* slider = new Slider();
        mSliders[k] = slider;
        // Before any handler is bound, so the value event this may fire reaches none.
        slider->SetRange(StoredRange(k));
        slider->SetLabel("");
        AddView(slider);
        slider->Release();
    }
    // Comes after the loop because Bind goes through all N fields and sliders.
    Bind(true);
    v::VoidEventArg arg;
    ZTParameterViewVector::UpdateValue(parameter, arg);
}

template <class Number, std::size_t N>
ZTParameterViewVector<Number, N>::~ZTParameterViewVector()
{
    Bind(false);
}

template <class Number, std::size_t N>
void ZTParameterViewVector<Number, N>::Bind(bool bind)
{
    using Self = ZTParameterViewVector<Number, N>;
    // Adding and removing use equal handlers from this one place, so the two cannot drift apart.
    // Fields and sliders share the value handler.
    const v::EventHandler<Self, v::VoidEventArg> value(this, &Self::OnValueChanged);
    const v::EventHandler<Self, v::VoidEventArg> range(this, &Self::OnRangeChanged);
    for (std::size_t k = 0; k < N; ++k) {
        if (bind) {
            mFields[k]->mChangeEvent.AddHandler(value);
            mSliders[k]->mRangeEvent.AddHandler(range);
            mSliders[k]->mValueEvent.AddHandler(value);
        } else {
            mFields[k]->mChangeEvent.RemoveHandler(value);
            mSliders[k]->mRangeEvent.RemoveHandler(range);
            mSliders[k]->mValueEvent.RemoveHandler(value);
        }
    }
}

template <class Number, std::size_t N>
typename ZTParameterViewVector<Number, N>::Range ZTParameterViewVector<Number, N>::StoredRange(std::size_t component) const
{
    // Whole numbers get -10 to 10, floats -1 to 1.
    const Range fallback = std::is_integral_v<Number> ? Range(-10, 10) : Range(-1, 1);
    const ZTParameter* parameter = mParameter.Get();
    const auto it = parameter->mProperties.find(kComponentKeys[component]);
    // A missing key is the normal case before a range was changed, so it gives the fallback
    // without a warning.
    if (it == parameter->mProperties.end())
        return fallback;
    // Anything else under the key (an empty value, another type, an unusable pair) came from outside.
    if (it->second.type() == typeid(Range)) {
        // extract throws if the held type is not exactly Range, hence the type test before it.
        const Range range = it->second.template extract<Range>();
        if (IsUsableRange(range))
            return range;
    }
    // Poco::format goes by exact argument types: %s needs a std::string and %d an int, hence the
    // wrapped key and the casts. The unusable property stays as it is until OnRangeChanged
    // overwrites it.
    v::GetLogger("zt.ZTParameterView")
        .warning(Poco::format("%s: the range under \"%s\" is not a usable pair, using (%d, %d)", parameter->GetDisplayName(),
                              std::string(kComponentKeys[component]), static_cast<int>(fallback.x),
                              static_cast<int>(fallback.y)));
    return fallback;
}

template <class Number, std::size_t N>
std::array<Number, N> ZTParameterViewVector<Number, N>::ReadValue() const
{
    return ReadUniform<Number, N>(mParameter.Get());
}

template <class Number, std::size_t N>
void ZTParameterViewVector<Number, N>::WriteValue(const std::array<Number, N>& value)
{
    // Not tested for null; OnValueChanged has done so before it calls.
    ZTParameter* parameter = mParameter.Get();
    v::ShaderParameter* uniform = parameter->GetUniform();
    // The branches must be if constexpr: the pointer setters of the other number type would not
    // compile with this array. Every setter takes the whole vector.
    if constexpr (std::is_integral_v<Number>) {
        if constexpr (N == 1)
            uniform->SetInt(value[0]);
        else if constexpr (N == 2)
            uniform->SetInt2(value.data());
        else if constexpr (N == 3)
            uniform->SetInt3(value.data());
        else
            uniform->SetInt4(value.data());
    } else {
        if constexpr (N == 1)
            uniform->SetFloat(value[0]);
        else if constexpr (N == 2)
            uniform->SetFloat2(value.data());
        else if constexpr (N == 3)
            uniform->SetFloat3(value.data());
        else
            uniform->SetFloat4(value.data());
    }
    AnnounceIfChanged(parameter);
}

template <class Number, std::size_t N>
bool ZTParameterViewVector<Number, N>::UpdateValue(void*, v::VoidEventArg&)
{
    if (!mParameter.Get())
        return false;
    // Read once before the controls are touched, so that they all show the same reading.
    const std::array<Number, N> value = ReadValue();
    for (std::size_t k = 0; k < N; ++k) {
        mFields[k]->SetText(Format(value[k]));
        mSliders[k]->SetValue(value[k]);
    }
    return false;
}

template <class Number, std::size_t N>
bool ZTParameterViewVector<Number, N>::OnValueChanged(void* sender, v::VoidEventArg&)
{
    if (!mParameter.Get())
        return true;
    // Starting from the present value keeps the other components: with (1, 2, 3), a 5 typed under
    // Y writes (1, 5, 3).
    std::array<Number, N> value = ReadValue();
    for (std::size_t k = 0; k < N; ++k) {
        if (sender == mSliders[k]) {
            value[k] = mSliders[k]->GetValue();
        } else if (sender == mFields[k]) {
            Number typed{};
            // Text that is not a number is replaced by the stored value, and nothing is written or
            // announced.
            if (!v::ReadTypedNumber(mFields[k]->GetText(), typed)) {
                mFields[k]->SetText(Format(value[k]));
                return true;
            }
            value[k] = typed;
        } else {
            continue;
        }
        // Only the uniform changes here. The slider and field of a component are brought together
        // in UpdateValue.
        WriteValue(value);
        return true;
    }
    return true;
}

template <class Number, std::size_t N>
bool ZTParameterViewVector<Number, N>::OnRangeChanged(void*, v::VoidEventArg&)
{
    ZTParameter* parameter = mParameter.Get();
    if (!parameter)
        return true;
    // Whichever slider sent the event, all N ranges are stored, including those still at the
    // fallback. StoredRange accepts them only as the exact type Range.
    for (std::size_t k = 0; k < N; ++k)
        parameter->mProperties[kComponentKeys[k]] = mSliders[k]->GetRange();
    return true;
}

template <class Number, std::size_t N>
void ZTParameterViewVector<Number, N>::SetEditable(bool editable)
{
    for (std::size_t k = 0; k < N; ++k) {
        SetFieldEditable(mFields[k], editable);
        // Without the slider a value is plain text, which suits one that the user cannot change.
        mSliders[k]->SetVisible(editable);
    }
}

// The member definitions are in a source file, so other files can link only the combinations
// instantiated here. The label and key tables end at four components.
template class ZTParameterViewVector<int32_t, 1>;
template class ZTParameterViewVector<int32_t, 2>;
template class ZTParameterViewVector<int32_t, 3>;
template class ZTParameterViewVector<int32_t, 4>;
template class ZTParameterViewVector<float, 1>;
template class ZTParameterViewVector<float, 2>;
template class ZTParameterViewVector<float, 3>;
template class ZTParameterViewVector<float, 4>;

ZTParameterViewFloat1::ZTParameterViewFloat1(ZTParameter* parameter) : ZTParameterViewVector(parameter)
{
    // The base constructor has already built the row, so component 0 exists. The tags go on the
    // inner GUISlider, not on the wrapper with the range.
    v::GUISlider* slider = GetSlider(0)->GetSlider();
    // Stored as a ZTMappable address, which can differ from that of the ZTParameter, and to be
    // read back as such. The property does not keep the parameter alive.
    slider->mProperties["tag_map_target"] =
        static_cast<Poco::Int64>(reinterpret_cast<intptr_t>(static_cast<ZTMappable*>(parameter)));
    slider->mProperties["tag_map_function"] = static_cast<Poco::Int8>(1);
}

// Matrices.

template <std::size_t N>
ZTParameterViewMatrix<N>::ZTParameterViewMatrix(ZTParameter* parameter) : ZTParameterView(parameter)
{
    for (std::size_t r = 0; r < N; ++r) {
        // The row number serves as a distinct name under which SetRowLabel finds the row; the
        // visible caption is then blanked.
        const std::string name = std::to_string(r);
        std::array<v::GUITextField*, N> row{};
        // N is fixed at compile time, and each builder returns an array of its own size, so only
        // the matching branch may be compiled.
        if constexpr (N == 2)
            row = v::AddTextFieldPairRow(this, name);
        else if constexpr (N == 3)
            row = v::AddTextFieldTripleRow(this, name);
        else
            row = v::AddTextFieldQuadRow(this, name);
        v::SetRowLabel(this, name, "");
        // Fields are numbered row by row: for N = 3, row 1 fills places 3 to 5. Place k shows the
        // k-th float in the uniform's memory.
        std::copy(row.begin(), row.end(), mFields.begin() + static_cast<std::ptrdiff_t>(r * N));
    }
    using Self = ZTParameterViewMatrix<N>;
    for (v::GUITextField* field : mFields) {
        field->SetAlignment(1, 2);
        field->mChangeEvent.AddHandler(v::EventHandler<Self, v::VoidEventArg>(this, &Self::OnValueChanged));
    }
    v::VoidEventArg arg;
    ZTParameterViewMatrix::UpdateValue(parameter, arg);
}

template <std::size_t N>
ZTParameterViewMatrix<N>::~ZTParameterViewMatrix()
{
    using Self = ZTParameterViewMatrix<N>;
    // Built anew but equal to the handler added in the constructor, same view and same method, so
    // that it is found and removed.
    for (v::GUITextField* field : mFields)
        field->mChangeEvent.RemoveHandler(v::EventHandler<Self, v::VoidEventArg>(this, &Self::OnValueChanged));
}

template <std::size_t N>
std::array<float, N * N> ZTParameterViewMatrix<N>::ReadValue() const
{
    return ReadUniform<float, N * N>(mParameter.Get());
}

template <std::size_t N>
bool ZTParameterViewMatrix<N>::UpdateValue(void*, v::VoidEventArg&)
{
    if (!mParameter.Get())
        return false;
    const std::array<float, N * N> value = ReadValue();
    for (std::size_t k = 0; k < N * N; ++k)
        mFields[k]->SetText(Format(value[k]));
    return false;
}

template <std::size_t N>
bool ZTParameterViewMatrix<N>::OnValueChanged(void* sender, v::VoidEventArg&)
{
    ZTParameter* parameter = mParameter.Get();
    // Finds the field by identity. A sender outside the grid, like a missing parameter, ends the
    // call without a write.
    const auto it = std::find(mFields.begin(), mFields.end(), sender);
    if (!parameter || it == mFields.end())
        return true;
    // For N = 3, the fifth field has k = 4, which is row 1, column 1, both counted from 0.
    const std::size_t k = static_cast<std::size_t>(it - mFields.begin());
    std::array<float, N * N> value = ReadValue();
    float typed = 0.0f;
    // Unreadable text gives way to the stored number and the matrix stays as it was.
    if (!v::ReadTypedNumber(mFields[k]->GetText(), typed)) {
        mFields[k]->SetText(Format(value[k]));
        return true;
    }
    value[k] = typed;
    // The complete matrix is written with one new element; the others come from the reading just
    // taken.
    v::ShaderParameter* uniform = parameter->GetUniform();
    if constexpr (N == 2)
        uniform->SetMat2(value.data());
    else if constexpr (N == 3)
        uniform->SetMat3(value.data());
    else
        uniform->SetMat4(value.data());
    AnnounceIfChanged(parameter);
    return true;
}

template <std::size_t N>
void ZTParameterViewMatrix<N>::SetEditable(bool editable)
{
    for (v::GUITextField* field : mFields)
        SetFieldEditable(field, editable);
}

// As with the vectors, only these sizes can be used from other files. A new size also needs a row
// builder and a setter branch.
template class ZTParameterViewMatrix<2>;
template class ZTParameterViewMatrix<3>;
template class ZTParameterViewMatrix<4>;

// Colour.

ZTParameterViewColor::ZTParameterViewColor(ZTParameter* parameter) : ZTParameterView(parameter)
{
    mChooser = v::AddColorChooserRow(this, ZTLocalize(ZTText::VALUE));
    mChooser->mChangedEvent.AddHandler(
        v::EventHandler<ZTParameterViewColor, v::VoidEventArg>(this, &ZTParameterViewColor::OnValueChanged));
    v::VoidEventArg arg;
    ZTParameterViewColor::UpdateValue(parameter, arg);
}

ZTParameterViewColor::~ZTParameterViewColor()
{
    // The chooser may still send events while views are taken down, so the handler is removed
    // before this one ends.
    mChooser->mChangedEvent.RemoveHandler(
        v::EventHandler<ZTParameterViewColor, v::VoidEventArg>(this, &ZTParameterViewColor::OnValueChanged));
}

bool ZTParameterViewColor::UpdateValue(void*, v::VoidEventArg&)
{
    if (!mParameter.Get())
        return false;
    // Four floats are read in the order red, green, blue, alpha. A uniform with only three leaves
    // alpha at 0.
    const std::array<float, 4> value = ReadUniform<float, 4>(mParameter.Get());
    mChooser->SetColor({value[0], value[1], value[2], value[3]});
    return false;
}

bool ZTParameterViewColor::OnValueChanged(void*, v::VoidEventArg&)
{
    ZTParameter* parameter = mParameter.Get();
    if (!parameter)
        return true;
    const v::ColorRGBA& color = mChooser->GetColor();
    // The components are copied out first, since GetColor gives a reference and listeners may set
    // the chooser's colour during the notification.
    const float value[4] = {color.r, color.g, color.b, color.a};
    parameter->GetUniform()->SetFloat4(value);
    AnnounceIfChanged(parameter);
    return true;
}

void ZTParameterViewColor::SetEditable(bool editable)
{
    // The chooser stays in view but is disabled, while the number views turn their fields into
    // plain text.
    mChooser->SetEnabled(editable);
}
