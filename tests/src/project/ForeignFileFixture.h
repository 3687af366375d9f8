#pragma once

// Old project files and imports switch the running program to a desktop GL back end: these tests run the
// whole application with GL3 and GL2 registered.
#include "app/Zentrope.h"

#include "v/gpu/device/v_RenderDevice.h"
#include "v/gpu/gl/gl2/v_RenderDevice_GL2.h"
#include "v/gpu/gl/gl3/v_RenderDevice_GL3.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

class ForeignFileTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(v::gl3::CheckAndRegisterRenderDevice(true));
        ASSERT_TRUE(v::gl2::CheckAndRegisterRenderDevice(true));
    }

    void StartApplication(const std::string& renderer)
    {
        mApp = std::make_unique<Zentrope>();
        gZentrope = mApp.get();
        mApp->Init({"zentrope", "--general.renderer=" + renderer});
        ASSERT_EQ(mApp->GetRendererName(), renderer);
    }

    void TearDown() override
    {
        mApp.reset();
        gZentrope = nullptr;
        v::RenderDevice::DestroyDefaultRenderDevice();
    }

    std::unique_ptr<Zentrope> mApp;
};
