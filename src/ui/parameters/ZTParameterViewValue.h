#pragma once

#include "ui/parameters/ZTEditViewSlider.h"
#include "ui/parameters/ZTParameterView.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace v {
class GUIColorChooser;
}

// Editors of one to four numbers: a text row per component ("Value" for one, else "X" to "W") with a
// slider below it whose range the parameter keeps under "x" to "w" for the next view and the project
// file. An edit writes the whole value into the first uniform and announces it through the
// parameter's value-changed event, which every view of the parameter follows.
template <class Number, std::size_t N>
class ZTParameterViewVector : public ZTParameterView {
public:
    using Slider = std::conditional_t<std::is_integral_v<Number>, ZTEditViewSliderInt, ZTEditViewSliderFloat>;
    using Range = std::conditional_t<std::is_integral_v<Number>, glm::ivec2, glm::vec2>;

    ~ZTParameterViewVector() override;

    bool UpdateValue(void* sender, v::VoidEventArg& arg) override;
    bool OnValueChanged(void* sender, v::VoidEventArg& arg);
    bool OnRangeChanged(void* sender, v::VoidEventArg& arg);
    // Read-only views show frameless text and no sliders.
    void SetEditable(bool editable);

    v::GUITextField* GetField(std::size_t component) const { return mFields[component]; }
    Slider* GetSlider(std::size_t component) const { return mSliders[component]; }

protected:
    explicit ZTParameterViewVector(ZTParameter* parameter);

private:
    std::array<Number, N> ReadValue() const;
    void WriteValue(const std::array<Number, N>& value);
    Range StoredRange(std::size_t component) const;
    void Bind(bool bind);

    std::array<v::GUITextField*, N> mFields{};
    std::array<Slider*, N> mSliders{};
};

class ZTParameterViewInt1 final : public ZTParameterViewVector<int32_t, 1> {
public:
    explicit ZTParameterViewInt1(ZTParameter* parameter) : ZTParameterViewVector(parameter) {}
};
class ZTParameterViewInt2 final : public ZTParameterViewVector<int32_t, 2> {
public:
    explicit ZTParameterViewInt2(ZTParameter* parameter) : ZTParameterViewVector(parameter) {}
};
class ZTParameterViewInt3 final : public ZTParameterViewVector<int32_t, 3> {
public:
    explicit ZTParameterViewInt3(ZTParameter* parameter) : ZTParameterViewVector(parameter) {}
};
class ZTParameterViewInt4 final : public ZTParameterViewVector<int32_t, 4> {
public:
    explicit ZTParameterViewInt4(ZTParameter* parameter) : ZTParameterViewVector(parameter) {}
};
// Its slider is a target of mapping learn for the parameter's function "X".
class ZTParameterViewFloat1 final : public ZTParameterViewVector<float, 1> {
public:
    explicit ZTParameterViewFloat1(ZTParameter* parameter);
};
class ZTParameterViewFloat2 final : public ZTParameterViewVector<float, 2> {
public:
    explicit ZTParameterViewFloat2(ZTParameter* parameter) : ZTParameterViewVector(parameter) {}
};
class ZTParameterViewFloat3 final : public ZTParameterViewVector<float, 3> {
public:
    explicit ZTParameterViewFloat3(ZTParameter* parameter) : ZTParameterViewVector(parameter) {}
};
class ZTParameterViewFloat4 final : public ZTParameterViewVector<float, 4> {
public:
    explicit ZTParameterViewFloat4(ZTParameter* parameter) : ZTParameterViewVector(parameter) {}
};

// A float matrix of side N as N rows "0" to "N-1"; row r shows the stored column r.
template <std::size_t N>
class ZTParameterViewMatrix : public ZTParameterView {
public:
    ~ZTParameterViewMatrix() override;

    bool UpdateValue(void* sender, v::VoidEventArg& arg) override;
    bool OnValueChanged(void* sender, v::VoidEventArg& arg);
    void SetEditable(bool editable);

    // Element k in storage order.
    v::GUITextField* GetField(std::size_t element) const { return mFields[element]; }

protected:
    explicit ZTParameterViewMatrix(ZTParameter* parameter);

private:
    std::array<float, N * N> ReadValue() const;

    std::array<v::GUITextField*, N * N> mFields{};
};

class ZTParameterViewFloat22 final : public ZTParameterViewMatrix<2> {
public:
    explicit ZTParameterViewFloat22(ZTParameter* parameter) : ZTParameterViewMatrix(parameter) {}
};
class ZTParameterViewFloat33 final : public ZTParameterViewMatrix<3> {
public:
    explicit ZTParameterViewFloat33(ZTParameter* parameter) : ZTParameterViewMatrix(parameter) {}
};
class ZTParameterViewFloat44 final : public ZTParameterViewMatrix<4> {
public:
    explicit ZTParameterViewFloat44(ZTParameter* parameter) : ZTParameterViewMatrix(parameter) {}
};

// A colour swatch for a four-float colour, alpha included.
class ZTParameterViewColor final : public ZTParameterView {
public:
    explicit ZTParameterViewColor(ZTParameter* parameter);
    ~ZTParameterViewColor() override;

    bool UpdateValue(void* sender, v::VoidEventArg& arg) override;
    bool OnValueChanged(void* sender, v::VoidEventArg& arg);
    void SetEditable(bool editable);

    v::GUIColorChooser* GetChooser() const { return mChooser; }

private:
    v::GUIColorChooser* mChooser = nullptr;
};
