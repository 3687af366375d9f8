// The parameter views: the factory's choice, the "Variable" row and renaming, typed values and sliders
// written into the uniform, the number texts, and the slider ranges the parameter keeps.
#include "tests/src/ui/UITestSupport.h"

#include "document/ZTOwnedList.h"
#include "parameters/ZTParameter.h"
#include "project/ZTLoader.h"
#include "tests/src/project/LoaderXMLSupport.h"
#include "tests/support/LogCapture.h"
#include "ui/parameters/ZTParameterView.h"
#include "ui/parameters/ZTParameterViewValue.h"

#include "v/gpu/shaders/v_Shader.h"
#include "v/gui/widgets/v_GUIColorChooser.h"
#include "v/gui/widgets/v_GUILabel.h"
#include "v/gui/widgets/v_GUISlider.h"

#include <cstring>
#include <limits>
#include <sstream>
#include <typeinfo>

namespace uitest {
namespace {

using SP = v::ShaderParameter;

// Copies the first N elements straight out of the uniform's storage, so a check doesn't depend on
// what a view displays. Nothing is converted: T and N have to fit the uniform's type, as
// Value<float, 3> reads 12 bytes and takes them for three floats.
template <class T, size_t N>
std::array<T, N> Value(const ZTParameter& parameter)
{
    std::array<T, N> value{};
    std::memcpy(value.data(), parameter.GetUniform()->mValue.data(), sizeof(value));
    return value;
}

// The text of field "value", "value2"... of a row.
std::string RowText(v::GUIView* view, const std::string& row, const std::string& field = "value")
{
    // An absent row and an absent text field both give "<missing>", so a comparison fails with a
    // readable text instead of following a null pointer.
    v::GUIView* found = view->FindChild(row);
    auto* text = found ? dynamic_cast<v::GUITextField*>(found->FindChild(field)) : nullptr;
    return text ? text->GetText() : "<missing>";
}

// Unlike RowText, this needs the row to exist, because the result of the first search is used
// unchecked. The field itself may come back null.
v::GUITextField* RowField(v::GUIView* view, const std::string& row, const std::string& field = "value")
{
    return dynamic_cast<v::GUITextField*>(view->FindChild(row)->FindChild(field));
}

class ParameterViewTest : public UITest {
public:
    // Counts the notifications, which lets a test tell one change from several and from none.
    bool OnUniformChanged(void*, v::VoidEventArg&)
    {
        ++mUniformChanges;
        return false;
    }

protected:
    int mUniformChanges = 0;
};

TEST_F(ParameterViewTest, TheFactoryPicksTheViewByKindThenByUniformType)
{
    // One case of the factory: the kind code and uniform type that go in, then the view class,
    // type text, child names in order and editability expected back. An empty child name stands
    // for the slider that follows a component's value row. Matrix rows and the colour row have
    // none.
    struct Row {
        int code;
        SP::Type uniform;
        const std::type_info& view;
        const char* typeName;
        std::vector<std::string> rows;
        bool editable;
    };
    const std::vector<std::string> info{"Variable"};
    const Row rows[] = {
        {ZTParameter::CONSTANT_INT1, SP::INT1, typeid(ZTParameterViewInt1), "Integer", {"Variable", "Value", ""}, true},
        {ZTParameter::CONSTANT_INT4, SP::INT4, typeid(ZTParameterViewInt4), "Integer 4",
         {"Variable", "X", "", "Y", "", "Z", "", "W", ""}, true},
        {ZTParameter::CONSTANT_FLOAT3, SP::FLOAT3, typeid(ZTParameterViewFloat3), "Float 3",
         {"Variable", "X", "", "Y", "", "Z", ""}, true},
        {ZTParameter::CONSTANT_FLOAT22, SP::FLOAT_MAT22, typeid(ZTParameterViewFloat22), "Float 2x2",
         {"Variable", "0", "1"}, true},
        {ZTParameter::CONSTANT_COLOR, SP::FLOAT4, typeid(ZTParameterViewColor), "Float 4", {"Variable", "Value"}, true},
        {ZTParameter::TRANSFORM_MODEL, SP::FLOAT_MAT44, typeid(ZTParameterViewFloat44), "Float 4x4",
         {"Variable", "0", "1", "2", "3"}, false},
        {ZTParameter::TRANSFORM_NORMAL, SP::FLOAT_MAT33, typeid(ZTParameterViewFloat33), "Float 3x3",
         {"Variable", "0", "1", "2"}, false},
        {ZTParameter::FRAME_DELTA, SP::FLOAT1, typeid(ZTParameterViewFloat1), "Float", {"Variable", "Value", ""}, false},
        {ZTParameter::AUDIO_SAMPLE_RATE, SP::FLOAT1, typeid(ZTParameterViewFloat1), "Float", {"Variable", "Value", ""}, false},
        // Codes without a view of their own, unknown codes and kinds whose views are still to come.
        {ZTParameter::CONSTANT_TEXTURE_CUBE, SP::SAMPLER, typeid(ZTParameterView), "Sampler", info, true},
        {ZTParameter::INPUT_MOUSE_FULL, SP::IMAGE, typeid(ZTParameterView), "Image", info, true},
        {77, SP::FLOAT2, typeid(ZTParameterViewFloat2), "Float 2", {"Variable", "X", "", "Y", ""}, true},
        {ZTParameter::CLOCK, SP::FLOAT1, typeid(ZTParameterViewFloat1), "Float", {"Variable", "Value", ""}, true},
        {ZTParameter::CONSTANT_FLOAT1, SP::NONE, typeid(ZTParameterView), "", info, true},
    };
    for (const Row& row : rows) {
        // The constructor takes the code and the uniform type separately, so the table can pair
        // them freely, even the unknown code 77 with FLOAT2 or a float constant with no uniform
        // type at all.
        ZTParameter parameter("Name", "uName", row.code, row.uniform);
        v::RefOwner<ZTParameterView> view(ZTCreateParameterView(&parameter));
        const std::string trace = "code " + std::to_string(row.code);
        // Applied to a reference to a polymorphic object, typeid gives the class actually created.
        // The comparison is exact, so a derived view can't pass where the plain ZTParameterView is
        // expected, as it would with dynamic_cast.
        const ZTParameterView& made = *view;
        EXPECT_EQ(typeid(made), row.view) << trace;
        EXPECT_EQ(view->GetTypeField()->GetText(), row.typeName) << trace;
        EXPECT_FALSE(view->GetTypeField()->IsEnabled()) << trace;
        EXPECT_EQ(view->GetVariableNameField()->GetText(), "uName") << trace;
        EXPECT_EQ(ChildNames(view.get()), row.rows) << trace;
        // Views with nothing but the "Variable" row have no value to check, and the colour view
        // shows its value in a chooser instead of a number field.
        if (row.rows.size() > 1 && row.code != ZTParameter::CONSTANT_COLOR) {
            const auto* field = dynamic_cast<v::GUITextField*>(view->GetChildren()[1]->FindChild("value"));
            ASSERT_NE(field, nullptr) << trace;
            EXPECT_EQ(field->mEditable, row.editable) << trace;
            EXPECT_EQ(field->GetFlag(v::GUIView::FLAG_SHADE), row.editable) << trace;
            // Only an unnamed third child is a slider. For a matrix that child is the row "1" and
            // is skipped. A read-only value such as FRAME_DELTA still has its slider row, but
            // hidden.
            if (row.rows.size() > 2 && row.rows[2].empty()) {
                EXPECT_EQ(view->GetChildren()[2]->IsVisible(), row.editable) << trace << ": the slider";
            }
        }
    }
    // Numbers without a type name, negative ones included, give an empty text.
    EXPECT_EQ(ZTParameterView::GetUniformTypeName(14), "");
    EXPECT_EQ(ZTParameterView::GetUniformTypeName(-1), "");
}

TEST_F(ParameterViewTest, ARenameRefreshesEveryViewOfTheParameterAndKeepsTheValue)
{
    ZTParameter parameter("Name", "uOld", ZTParameter::CONSTANT_FLOAT1, SP::FLOAT1);
    parameter.GetUniform()->SetFloat(0.5f);
    parameter.mUniformChangedEvent.AddHandler(
        v::EventHandler<ParameterViewTest, v::VoidEventArg>(this, &ParameterViewTest::OnUniformChanged));
    // Two views share one parameter, so an edit in either must reach the other through the
    // parameter and not through the edited field.
    v::RefOwner<ZTParameterView> first(ZTCreateParameterView(&parameter));
    v::RefOwner<ZTParameterView> second(ZTCreateParameterView(&parameter));

    Type(first->GetVariableNameField(), "uNew");
    EXPECT_EQ(parameter.GetUniform()->mName, "uNew");
    EXPECT_EQ((Value<float, 1>(parameter)[0]), 0.5f);
    EXPECT_EQ(second->GetVariableNameField()->GetText(), "uNew");
    // Two views refresh, yet the rename counts as a single change.
    EXPECT_EQ(mUniformChanges, 1);

    // Enter again with the same text commits nothing; losing the focus after an edit commits.
    Type(first->GetVariableNameField(), "uNew");
    EXPECT_EQ(mUniformChanges, 1);
    v::GUITextField* field = second->GetVariableNameField();
    // These calls edit the field without Enter: the whole text is selected and deleted, and only
    // the loss of focus commits the result.
    field->OnFocus();
    field->SelectAll();
    field->DeleteBackward();
    field->OnBlur();
    EXPECT_EQ(parameter.GetUniform()->mName, "") << "an empty name is handed on";
    EXPECT_EQ(first->GetVariableNameField()->GetText(), "");
    EXPECT_EQ(mUniformChanges, 2);

    // A new uniform type shows without a rebuild.
    parameter.SetUniformType(SP::FLOAT4);
    EXPECT_EQ(first->GetTypeField()->GetText(), "Float 4");
}

TEST_F(ParameterViewTest, TypedValuesChangeOnlyTheirComponentAndBadTextRestoresTheField)
{
    ZTParameter parameter("Name", "u", ZTParameter::CONSTANT_FLOAT3, SP::FLOAT3);
    // Three different values make a write to the wrong component visible.
    const float start[3] = {0.1f, 0.2f, 0.3f};
    parameter.GetUniform()->SetFloat3(start);
    v::RefOwner<ZTParameterView> view(ZTCreateParameterView(&parameter));
    auto* floats = static_cast<ZTParameterViewFloat3*>(view.get());
    EXPECT_EQ(RowText(view.get(), "Y"), "0.2");

    // Each row: text typed into "Y", then y and the field's text afterwards.
    const std::tuple<const char*, float, const char*> rows[] = {
        {"0.25", 0.25f, "0.25"}, {"abc", 0.25f, "0.25"}, {"", 0.25f, "0.25"},     {"1,000", 1000.0f, "1000"},
        {"2", 2.0f, "2"},        {"1e39", 2.0f, "2"},    {"1000000", 1e6f, "1e+6"}, {"0.000001", 1e-6f, "0.000001"},
        {"-0", 0.0f, "0"},
    };
    // The rows run in order on one parameter, so a refused text must leave the y of the row before
    // it. "abc" and the empty text keep 0.25, and "1e39", beyond the largest float of about
    // 3.4e38, keeps 2. Accepted text is written back in the field's own form: "1,000" loses its
    // separator, "1000000" becomes "1e+6" and "-0" loses its sign.
    for (const auto& [typed, y, shown] : rows) {
        parameter.GetUniform()->mDirty = false;
        Type(floats->GetField(1), typed);
        const std::array<float, 3> value = Value<float, 3>(parameter);
        EXPECT_EQ(value[0], 0.1f) << typed;
        EXPECT_EQ(value[1], y) << typed;
        EXPECT_EQ(value[2], 0.3f) << typed;
        EXPECT_EQ(RowText(view.get(), "Y"), shown) << typed;
    }
    // The knob follows the value: 2 sits at the right end of (-1, 1) and the range stays.
    Type(floats->GetField(1), "0.5");
    // The knob runs from 0 to 1 over the range, so 0.5 in (-1, 1) sits at (0.5 + 1) / 2 = 0.75.
    EXPECT_EQ(floats->GetSlider(1)->GetSlider()->mValue, 0.75f);
    Type(floats->GetField(1), "2");
    EXPECT_EQ(floats->GetSlider(1)->GetSlider()->mValue, 1.0f);
    EXPECT_EQ(floats->GetSlider(1)->GetRange(), glm::vec2(-1, 1));

    // Integer fields refuse fractions and take separators.
    ZTParameter whole("Whole", "w", ZTParameter::CONSTANT_INT2, SP::INT2);
    v::RefOwner<ZTParameterView> wholeView(ZTCreateParameterView(&whole));
    auto* ints = static_cast<ZTParameterViewInt2*>(wholeView.get());
    // The fraction is refused outright instead of being cut to 3, so the field returns to the
    // initial 0.
    Type(ints->GetField(0), "3.7");
    EXPECT_EQ(RowText(wholeView.get(), "X"), "0");
    Type(ints->GetField(0), "1,000");
    EXPECT_EQ((Value<int32_t, 2>(whole)), (std::array<int32_t, 2>{1000, 0}));
    // The smallest 32-bit integer is -2147483648. The typed number is below it and must be
    // refused, not wrapped or clamped.
    Type(ints->GetField(1), "-3000000000");
    EXPECT_EQ(RowText(wholeView.get(), "Y"), "0") << "beyond 32 bits";
}

TEST_F(ParameterViewTest, SliderMovesWriteTheComponentAndRangeEditsAreKeptByTheParameter)
{
    ZTParameter parameter("Name", "u", ZTParameter::CONSTANT_INT2, SP::INT2);
    v::RefOwner<ZTParameterView> view(ZTCreateParameterView(&parameter));
    auto* ints = static_cast<ZTParameterViewInt2*>(view.get());
    EXPECT_EQ(ints->GetSlider(0)->GetSlider()->mValue, 0.5f) << "0 in the middle of (-10, 10)";

    v::GUISlider* knob = ints->GetSlider(1)->GetSlider();
    // Over the range (-10, 10) this position means -10 + 0.76 * 20 = 5.2, which an integer
    // component stores as 5.
    knob->SetValue(0.76f);
    knob->mChangeEvent.Notify(knob, v::VoidEventArg());
    EXPECT_EQ((Value<int32_t, 2>(parameter)), (std::array<int32_t, 2>{0, 5}));
    EXPECT_EQ(RowText(view.get(), "Y"), "5");

    // The knob of x stays at 0.5 while its range grows to (-10, 20), so the value becomes -10 +
    // 0.5 * 30 = 5. Editing a range can thus change the uniform, as the last check of this group
    // shows.
    Type(ints->GetSlider(0)->GetMaximumField(), "20");
    // Each component's range is kept under its own letter, and an integer view stores it as an
    // ivec2. The type matters because a range of another type isn't accepted when a view is built.
    ASSERT_EQ(parameter.mProperties.at("x").type(), typeid(glm::ivec2));
    EXPECT_EQ(parameter.mProperties.at("x").extract<glm::ivec2>(), glm::ivec2(-10, 20));
    EXPECT_EQ(parameter.mProperties.at("y").extract<glm::ivec2>(), glm::ivec2(-10, 10)) << "every component is stored";
    EXPECT_EQ((Value<int32_t, 2>(parameter)), (std::array<int32_t, 2>{5, 5})) << "the value at the unmoved knob";

    // A rebuilt view, and one built after a save and a reload, start with the stored ranges.
    v::RefOwner<ZTParameterView> rebuilt(ZTCreateParameterView(&parameter));
    EXPECT_EQ(static_cast<ZTParameterViewInt2*>(rebuilt.get())->GetSlider(0)->GetRange(), glm::ivec2(-10, 20));

    ZTOwnedList<ZTParameter> saved;
    saved.push_back(ZTParameter::Create(ZTParameter::CONSTANT_FLOAT2, "F", "f", nullptr, nullptr));
    ZTParameter* real = saved.front().get();
    v::RefOwner<ZTParameterView> realView(ZTCreateParameterView(real));
    // Only the minimum of y is edited, so after the reload x must still have (-1, 1) while y has
    // (-0.5, 1).
    Type(static_cast<ZTParameterViewFloat2*>(realView.get())->GetSlider(1)->GetMinimumField(), "-0.5");
    std::ostringstream out;
    // The parameters are written to text, parsed and read into a second list, so the ranges
    // checked below can only have come through the XML.
    ZTLoader::WriteParameters(nullptr, nullptr, true, saved, out, "");
    ZTOwnedList<ZTParameter> loaded;
    bool expanded = false;
    ParsedXML xml(out.str());
    ZTLoader::ReadParameters(nullptr, nullptr, expanded, loaded, xml.First());
    ASSERT_EQ(loaded.size(), 1u);
    v::RefOwner<ZTParameterView> reloaded(ZTCreateParameterView(loaded.front().get()));
    auto* reloadedFloats = static_cast<ZTParameterViewFloat2*>(reloaded.get());
    EXPECT_EQ(reloadedFloats->GetSlider(0)->GetRange(), glm::vec2(-1, 1));
    EXPECT_EQ(reloadedFloats->GetSlider(1)->GetRange(), glm::vec2(-0.5f, 1));
    EXPECT_EQ(reloadedFloats->GetSlider(1)->GetMinimumField()->GetText(), "-0.5");
}

TEST_F(ParameterViewTest, StoredRangesThatAreNoUsablePairFallBackWithALogLine)
{
    // The capture listens from debug priority up, so the fallback's message is caught even if it
    // is logged at a low level.
    zt::test::ScopedLogCapture log("zt.ZTParameterView", Poco::Message::PRIO_DEBUG);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Four ways a stored range can be unusable for a float view: an entry without a value, an
    // integer pair, a string, and a pair of the right type with a bound that isn't a number.
    const Poco::Dynamic::Var rows[] = {Poco::Dynamic::Var(), Poco::Dynamic::Var(glm::ivec2(0, 5)),
                                       Poco::Dynamic::Var(std::string("0 5")), Poco::Dynamic::Var(glm::vec2(nan, 1))};
    for (const Poco::Dynamic::Var& stored : rows) {
        // Clearing first makes each row prove its own message, since a line left by the row before
        // would satisfy the check.
        log->Clear();
        ZTParameter parameter("Name", "u", ZTParameter::CONSTANT_FLOAT1, SP::FLOAT1);
        parameter.mProperties["x"] = stored;
        v::RefOwner<ZTParameterView> view(ZTCreateParameterView(&parameter));
        EXPECT_EQ(static_cast<ZTParameterViewFloat1*>(view.get())->GetSlider(0)->GetRange(), glm::vec2(-1, 1));
        EXPECT_TRUE(log->Mentions("range under \"x\"")) << stored.type().name();
    }
}

TEST_F(ParameterViewTest, MatricesShowStoredColumnsAsRowsAndTransformsAreReadOnly)
{
    ZTParameter square("M", "m", ZTParameter::CONSTANT_FLOAT22, SP::FLOAT_MAT22);
    const float elements[4] = {1, 2, 3, 4};
    square.GetUniform()->SetMat2(elements);
    v::RefOwner<ZTParameterView> view(ZTCreateParameterView(&square));
    // The elements lie column by column, so 1 and 2 are the first stored column and appear side by
    // side in row "0".
    EXPECT_EQ(RowText(view.get(), "0"), "1");
    EXPECT_EQ(RowText(view.get(), "0", "value2"), "2");
    EXPECT_EQ(RowText(view.get(), "1"), "3");
    EXPECT_EQ(RowText(view.get(), "1", "value2"), "4");
    // The row is found by its name "1", but its visible label stays empty.
    EXPECT_EQ(static_cast<v::GUILabel*>(view->FindChild("1")->FindChild("label"))->GetText(), "");
    // Row 1, second field is element 1 * 2 + 1 = 3, the last of the four, and the other three must
    // stay as they were.
    Type(RowField(view.get(), "1", "value2"), "9");
    EXPECT_EQ((Value<float, 4>(square)), (std::array<float, 4>{1, 2, 3, 9}));
    Type(RowField(view.get(), "1", "value2"), "x");
    EXPECT_EQ(RowText(view.get(), "1", "value2"), "9");

    ZTParameter model("Model", "model", ZTParameter::TRANSFORM_MODEL, SP::FLOAT_MAT44);
    v::RefOwner<ZTParameterView> modelView(ZTCreateParameterView(&model));
    // The translation is in elements 12 to 14, so 7, 8, 9 and the closing 1 form the fourth stored
    // column and show up in row "3".
    const float translation[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 7, 8, 9, 1};
    model.GetUniform()->SetMat4(translation);
    // The matrix was written straight into the uniform, and this event tells the view that the
    // value has changed.
    model.mValueChangedEvent.Notify(&model, v::VoidEventArg());
    const char* const fields[4] = {"value", "value2", "value3", "value4"};
    const char* const shown[4] = {"7", "8", "9", "1"};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(RowText(modelView.get(), "3", fields[i]), shown[i]);
    for (int r = 0; r < 4; ++r)
        for (const char* name : fields)
            EXPECT_FALSE(RowField(modelView.get(), std::to_string(r), name)->mEditable);
}

TEST_F(ParameterViewTest, TheColourSwatchFollowsTheUniformAndWritesItsEdits)
{
    ZTParameter colour("C", "c", ZTParameter::CONSTANT_COLOR, SP::FLOAT4);
    const float red[4] = {1, 0, 0, 0.5f};
    colour.GetUniform()->SetFloat4(red);
    v::RefOwner<ZTParameterView> view(ZTCreateParameterView(&colour));
    auto* chooser = static_cast<ZTParameterViewColor*>(view.get())->GetChooser();
    EXPECT_EQ(chooser->GetColor(), (v::ColorRGBA{1, 0, 0, 0.5f}));
    // The dialog must start from the same colour as the swatch, alpha included, or the first edit
    // would begin from a wrong one.
    EXPECT_EQ(chooser->mDialog->mColor, (v::ColorRGBA{1, 0, 0, 0.5f}));

    chooser->mDialog->SetColor({0, 1, 0, 1});
    // Setting the dialog's colour and sending its event stands in for a user's edit. All four
    // components reach the uniform, so alpha goes from 0.5 to 1 as well.
    chooser->mDialog->mChangedEvent.Notify(chooser->mDialog.get(), v::VoidEventArg());
    EXPECT_EQ((Value<float, 4>(colour)), (std::array<float, 4>{0, 1, 0, 1}));
}

TEST_F(ParameterViewTest, TheSingleFloatSliderIsALearnTargetForFunctionX)
{
    std::unique_ptr<ZTParameter> parameter = ZTParameter::Create(ZTParameter::CONSTANT_FLOAT1, "F", "f", nullptr, nullptr);
    // The range has to be stored before the view is created, because the view takes its slider
    // ranges from the parameter when it is built.
    parameter->mProperties["x"] = glm::vec2(0, 4);
    v::RefOwner<ZTParameterView> view(ZTCreateParameterView(parameter.get()));
    // The slider carries its mapping target as a pointer packed into a long, and the function
    // number beside it. Both sides are compared as ZTMappable pointers, because a base class
    // pointer can differ in address from the ZTParameter pointer it came from.
    v::GUISlider* slider = static_cast<ZTParameterViewFloat1*>(view.get())->GetSlider(0)->GetSlider();
    EXPECT_EQ(reinterpret_cast<ZTMappable*>(slider->GetProperty<long>("tag_map_target", 0)),
              static_cast<ZTMappable*>(parameter.get()));
    EXPECT_EQ(slider->GetProperty<int>("tag_map_function", 0), 1);
    // A mapped value is a position from 0 to 1 in the stored range, so 0.5 in (0, 4) gives 2. The
    // change comes from outside the view, and both the text and the knob must follow it.
    parameter->SetMappableFunctionValue(1, 0.5f);
    EXPECT_EQ(RowText(view.get(), "Value"), "2");
    EXPECT_EQ(slider->mValue, 0.5f);
}

} // namespace
} // namespace uitest
