#pragma once

#include "parameters/ZTParameter.h"

class ZTRenderPass;

// Copies one of its render pass's matrices into the uniform each frame. Without a pass (document
// level, compute pass) it writes the identity.
class ZTParameterTransform : public ZTParameter {
public:
    ZTRenderPass* GetRenderPass() const { return mRenderPass; }

protected:
    ZTParameterTransform(const std::string& displayName, const std::string& variableName, int type, int uniformType,
                         ZTRenderPass* pass);
    void WriteMatrix(const float* values);

    ZTRenderPass* mRenderPass;
};

class ZTParameterTransformModel : public ZTParameterTransform {
public:
    ZTParameterTransformModel(const std::string& displayName, const std::string& variableName, ZTRenderPass* pass);
    void Update() override;
};

// Transpose of the inverse of the model matrix's 3 by 3 part.
class ZTParameterTransformNormal : public ZTParameterTransform {
public:
    ZTParameterTransformNormal(const std::string& displayName, const std::string& variableName, ZTRenderPass* pass);
    void Update() override;
};

class ZTParameterTransformView : public ZTParameterTransform {
public:
    ZTParameterTransformView(const std::string& displayName, const std::string& variableName, ZTRenderPass* pass);
    void Update() override;
};

class ZTParameterTransformProjection : public ZTParameterTransform {
public:
    ZTParameterTransformProjection(const std::string& displayName, const std::string& variableName, ZTRenderPass* pass);
    void Update() override;
};

class ZTParameterTransformMVP : public ZTParameterTransform {
public:
    ZTParameterTransformMVP(const std::string& displayName, const std::string& variableName, ZTRenderPass* pass);
    void Update() override;
};
