#pragma once

#include "ZTDocument.h"
#include "ZTPass.h"

#include "NullRenderDevice.h"
#include "v_App.h"
#include "v_Resource.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

// The application object, a null device and the stock shader resources that passes copy.
class DocumentTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        mApp = std::make_unique<v::App>();
        v::test::NullRenderDevice::Install();
        v::Resources& resources = v::Resources::GetInstance();
        const std::pair<const char*, v::ShaderStage::Type> templates[] = {
            {"Zentrope.Shader.Vertex", v::ShaderStage::VERTEX},
            {"Zentrope.Shader.TessControl", v::ShaderStage::TESS_CONTROL},
            {"Zentrope.Shader.TessEval", v::ShaderStage::TESS_EVAL},
            {"Zentrope.Shader.Geometry", v::ShaderStage::GEOMETRY},
            {"Zentrope.Shader.Fragment", v::ShaderStage::FRAGMENT},
            {"Zentrope.Shader.Fragment.Pass", v::ShaderStage::FRAGMENT},
            {"Zentrope.Shader.Compute", v::ShaderStage::COMPUTE},
        };
        for (const auto& [id, type] : templates)
            resources.CreateShaderResource(id, type);
    }

    void TearDown() override
    {
        v::test::NullRenderDevice::Uninstall();
        mApp.reset();
    }

    void DrainEvents() { mApp->GetEventQueue()->Dispatch(); }

    std::unique_ptr<v::App> mApp;
};

// Records the arguments an event delivers, in order.
template <class T>
struct Recorder {
    bool On(void*, T& value)
    {
        mValues.push_back(value);
        return false;
    }
    v::EventHandler<Recorder<T>, T> Handler() { return v::EventHandler<Recorder<T>, T>(this, &Recorder<T>::On); }
    std::vector<T> mValues;
};
