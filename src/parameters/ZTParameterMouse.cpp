/*
 * Passes the pointer position to shaders from one source shared by the mouse parameters. Update
 * reads the position and the image size, then inverts, normalizes and, in variant 1, marks a
 * released button by sign, in that order. The setters ignore unchanged values and otherwise report
 * a settings change; the new value reaches the uniform with the next Update.
 */
#include "parameters/ZTParameterMouse.h"

namespace {

// Update uses this pointer directly, so a source has to be replaced or set to null before it is
// destroyed.
ZTOutputPointerSource* gSource = nullptr;

// An image side of 0 gives 0 instead of an infinity or NaN.
float Normalize(float value, float side)
{
    return side != 0.0f ? value / side : 0.0f;
}

} // namespace

void ZTParameterMouseSimple::SetOutputPointerSource(ZTOutputPointerSource* source)
{
    gSource = source;
}

ZTParameterMouseSimple::ZTParameterMouseSimple(const std::string& displayName, const std::string& variableName)
    : ZTParameter(displayName, variableName, INPUT_MOUSE_SIMPLE, v::ShaderParameter::FLOAT2)
{
}

void ZTParameterMouseSimple::Update()
{
    if (!gSource || (mVariant != 0 && mVariant != 1))
        return;
    const ZTOutputPointer& pointer = gSource->GetOutputPointer();
    float width = 0.0f;
    float height = 0.0f;
    gSource->GetOutputSize(width, height);

    float value[4] = {pointer.x, pointer.y, pointer.pressX, pointer.pressY};
    // Works in pixels and so comes before normalizing: with width 800, x = 200 becomes 600 and
    // then 0.75.
    if (mInvert[0]) {
        value[0] = width - value[0];
        value[2] = width - value[2];
    }
    if (mInvert[1]) {
        value[1] = height - value[1];
        value[3] = height - value[3];
    }
    if (mNormalize) {
        value[0] = Normalize(value[0], width);
        value[1] = Normalize(value[1], height);
        value[2] = Normalize(value[2], width);
        value[3] = Normalize(value[3], height);
    }
    if (mVariant == 0) {
        mUniforms[0]->SetFloat2(value);
    } else {
        // Comes last, because inverting a negated position would lose the sign: 800 - (-200) is
        // 1000.
        if (!pointer.pressed) {
            // A sign flip: a zero press position reads as a negative zero.
            value[2] = -value[2];
            value[3] = -value[3];
        }
        mUniforms[0]->SetFloat4(value);
    }
    FireValueChangedIfDirty();
}

void ZTParameterMouseSimple::SetVariant(int variant)
{
    if (variant == mVariant)
        return;
    mVariant = variant;
    // Other variants are stored but keep the uniform type, and Update then writes nothing.
    if (variant == 0)
        SetUniformType(v::ShaderParameter::FLOAT2, 0);
    else if (variant == 1)
        SetUniformType(v::ShaderParameter::FLOAT4, 0);
    mSettingsChangedEvent.Notify(this, v::VoidEventArg());
}

void ZTParameterMouseSimple::SetNormalize(bool normalize)
{
    if (normalize == mNormalize)
        return;
    mNormalize = normalize;
    mSettingsChangedEvent.Notify(this, v::VoidEventArg());
}

void ZTParameterMouseSimple::SetInvert(const bool invert[2])
{
    if (invert[0] == mInvert[0] && invert[1] == mInvert[1])
        return;
    mInvert[0] = invert[0];
    mInvert[1] = invert[1];
    mSettingsChangedEvent.Notify(this, v::VoidEventArg());
}
