/*
 * Feeds the matrices of a render pass to shader uniforms. Each Update fetches a matrix from the
 * pass, or takes an identity when there is none, and hands its floats to WriteMatrix, which sets
 * the uniform and reports a change. Only the normal matrix is computed here; the others come ready
 * from the pass.
 */
#include "parameters/ZTParameterTransform.h"

#include "document/ZTRenderPass.h"

#include <glm/gtc/type_ptr.hpp>

namespace {

const glm::mat4 kIdentity4(1.0f);
const glm::mat3 kIdentity3(1.0f);

} // namespace

// The pass is kept as a plain pointer, neither owned nor watched, so it must outlive every Update
// of this parameter.
ZTParameterTransform::ZTParameterTransform(const std::string& displayName, const std::string& variableName, int type,
                                           int uniformType, ZTRenderPass* pass)
    : ZTParameter(displayName, variableName, type, uniformType), mRenderPass(pass)
{
}

void ZTParameterTransform::WriteMatrix(const float* values)
{
    // The uniform's type decides how many floats are read: 9 for a 3 by 3 matrix, otherwise 16.
    // The caller's matrix must match the type its constructor chose.
    if (mUniforms[0]->mType == v::ShaderParameter::FLOAT_MAT33)
        mUniforms[0]->SetMat3(values);
    else
        mUniforms[0]->SetMat4(values);
    FireValueChangedIfDirty();
}

ZTParameterTransformModel::ZTParameterTransformModel(const std::string& displayName, const std::string& variableName,
                                                     ZTRenderPass* pass)
    : ZTParameterTransform(displayName, variableName, TRANSFORM_MODEL, v::ShaderParameter::FLOAT_MAT44, pass)
{
}

void ZTParameterTransformModel::Update()
{
    WriteMatrix(glm::value_ptr(mRenderPass ? mRenderPass->GetModelMatrix() : kIdentity4));
}

ZTParameterTransformNormal::ZTParameterTransformNormal(const std::string& displayName, const std::string& variableName,
                                                       ZTRenderPass* pass)
    : ZTParameterTransform(displayName, variableName, TRANSFORM_NORMAL, v::ShaderParameter::FLOAT_MAT33, pass)
{
}

void ZTParameterTransformNormal::Update()
{
    // Needs its own identity. The first 9 floats of the 4 by 4 one are 1, 0, 0, 0, 0, 1, 0, 0, 0,
    // which is no 3 by 3 identity.
    if (!mRenderPass) {
        WriteMatrix(glm::value_ptr(kIdentity3));
        return;
    }
    const glm::mat4& m = mRenderPass->GetModelMatrix();
    // GLM indexes the column first, then the row. Only the first three of each are used, so the
    // translation in m[3] has no effect on normals.
    const float det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                      m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    glm::mat3 n;
    // Each entry is the cofactor at the same indices divided by the determinant. An inverse would
    // swap the indices; leaving them unswapped gives its transpose directly. For a scale of 2, 1,
    // 1 the determinant is 2 and the diagonal becomes 0.5, 1, 1, which keeps normals perpendicular
    // to a stretched surface.
    n[0][0] = (m[1][1] * m[2][2] - m[1][2] * m[2][1]) / det;
    n[0][1] = -(m[1][0] * m[2][2] - m[1][2] * m[2][0]) / det;
    n[0][2] = (m[1][0] * m[2][1] - m[1][1] * m[2][0]) / det;
    n[1][0] = -(m[0][1] * m[2][2] - m[0][2] * m[2][1]) / det;
    n[1][1] = (m[0][0] * m[2][2] - m[0][2] * m[2][0]) / det;
    n[1][2] = -(m[0][0] * m[2][1] - m[0][1] * m[2][0]) / det;
    n[2][0] = (m[0][1] * m[1][2] - m[0][2] * m[1][1]) / det;
    n[2][1] = -(m[0][0] * m[1][2] - m[0][2] * m[1][0]) / det;
    n[2][2] = (m[0][0] * m[1][1] - m[0][1] * m[1][0]) / det;
    WriteMatrix(glm::value_ptr(n));
}

ZTParameterTransformView::ZTParameterTransformView(const std::string& displayName, const std::string& variableName,
                                                   ZTRenderPass* pass)
    : ZTParameterTransform(displayName, variableName, TRANSFORM_VIEW, v::ShaderParameter::FLOAT_MAT44, pass)
{
}

void ZTParameterTransformView::Update()
{
    WriteMatrix(glm::value_ptr(mRenderPass ? mRenderPass->GetViewMatrix() : kIdentity4));
}

ZTParameterTransformProjection::ZTParameterTransformProjection(const std::string& displayName, const std::string& variableName,
                                                               ZTRenderPass* pass)
    : ZTParameterTransform(displayName, variableName, TRANSFORM_PROJECTION, v::ShaderParameter::FLOAT_MAT44, pass)
{
}

void ZTParameterTransformProjection::Update()
{
    WriteMatrix(glm::value_ptr(mRenderPass ? mRenderPass->GetProjectionMatrix() : kIdentity4));
}

ZTParameterTransformMVP::ZTParameterTransformMVP(const std::string& displayName, const std::string& variableName,
                                                 ZTRenderPass* pass)
    : ZTParameterTransform(displayName, variableName, TRANSFORM_MVP, v::ShaderParameter::FLOAT_MAT44, pass)
{
}

void ZTParameterTransformMVP::Update()
{
    // The product comes from the pass rather than from the other transform parameters, so the
    // order in which parameters are updated does not matter.
    WriteMatrix(glm::value_ptr(mRenderPass ? mRenderPass->GetMVPMatrix() : kIdentity4));
}
