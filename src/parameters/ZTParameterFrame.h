#pragma once

#include "parameters/ZTParameter.h"

#include "v/core/events/v_Link.h"


class ZTRenderPass;

// The number of the frame being rendered, shared by the whole document.
class ZTParameterFrameNumber : public ZTParameter {
public:
    ZTParameterFrameNumber(const std::string& displayName, const std::string& variableName, ZTDocument* document);
    void Update() override;
    void Reset();
    ZTDocument* GetDocument() const { return mDocument; }

private:
    ZTDocument* mDocument;
};

// Seconds since this parameter's previous update.
class ZTParameterFrameDelta : public ZTParameter {
public:
    ZTParameterFrameDelta(const std::string& displayName, const std::string& variableName);
    void Update() override;

private:
    double mLastUpdate;
};

// Width and height of the project, or of a chosen render pass's target while that pass lives.
class ZTParameterFrameResolution : public ZTParameter {
public:
    ZTParameterFrameResolution(const std::string& displayName, const std::string& variableName, ZTDocument* document);
    ~ZTParameterFrameResolution() override;
    void Update() override;

    void SetRenderPass(ZTRenderPass* pass);
    ZTRenderPass* GetRenderPass() const { return mRenderPass.Get(); }
    ZTDocument* GetDocument() const { return mDocument; }
    bool OnRenderPassChanged(void* sender, v::VoidEventArg& arg);

private:
    ZTDocument* mDocument;
    v::Link<ZTRenderPass> mRenderPass;
};
