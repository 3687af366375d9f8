#pragma once

#include "document/ZTPass.h"
#include "document/ZTShaderStage.h"

#include "v/gpu/device/v_RenderDevice.h"
#include "v/gpu/resources/v_Resource.h"
#include "v/gpu/shaders/v_Shader.h"

#include <string>

// The texts of a render pass's enabled stages compiled and linked by the device as one program; empty when
// they link, else the logs.
inline std::string ProgramErrors(v::RenderDevice* device, ZTPass* pass)
{
    std::string sources[v::ShaderStage::COUNT];
    for (uint64_t slot = 0; slot < ZTPass::STAGE_COUNT; ++slot) {
        ZTShaderStage* stage = pass->GetShaderStage(slot);
        v::Shader* shader = stage ? stage->GetShader() : nullptr;
        if (shader && shader->mShaderResource && stage->mEnabled)
            sources[slot] = shader->mShaderResource->GetSource("");
    }
    std::string logs[v::ShaderStage::COUNT];
    std::string programLog;
    if (device->CompileProgram(sources, logs, programLog))
        return {};
    for (const std::string& log : logs)
        programLog += log;
    return programLog.empty() ? "the program does not link" : programLog;
}
