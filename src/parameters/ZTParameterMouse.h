#pragma once

#include "parameters/ZTParameter.h"

#include <cstdint>

// The pointer over the output image, in output-image pixels, as the output view records it.
struct ZTOutputPointer {
    float x = 0.0f;
    float y = 0.0f;
    float pressX = 0.0f;
    float pressY = 0.0f;
    float releaseX = 0.0f;
    float releaseY = 0.0f;
    bool pressed = false;
};

// Where the mouse parameter reads the pointer and the output image size; the application installs
// it, tests install their own.
class ZTOutputPointerSource {
public:
    virtual ~ZTOutputPointerSource() = default;
    virtual const ZTOutputPointer& GetOutputPointer() = 0;
    virtual void GetOutputSize(float& width, float& height) = 0;
};

// The pointer position over the output image (variant 0), or that followed by the last press
// position, negated while no button is held (variant 1).
class ZTParameterMouseSimple : public ZTParameter {
public:
    ZTParameterMouseSimple(const std::string& displayName, const std::string& variableName);
    void Update() override;

    void SetVariant(int variant);
    void SetNormalize(bool normalize);
    void SetInvert(const bool invert[2]);
    int GetVariant() const { return mVariant; }
    bool GetNormalize() const { return mNormalize; }
    const bool* GetInvert() const { return mInvert; }

    // Not owned; null leaves every mouse parameter unchanged.
    static void SetOutputPointerSource(ZTOutputPointerSource* source);

private:
    int32_t mVariant = 0;
    bool mNormalize = true;
    bool mInvert[2] = {false, false};
};
