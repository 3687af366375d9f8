/*
 * Fixture for tests that need textures without a real GPU: it puts up a recording null device
 * before each test and takes it down afterwards. Resources made through it stay in the registry
 * until a test removes them.
 */
#pragma once

#include "tests/support/NullRenderDevice.h"
#include "v/assets/resources/v_Resources.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

// A null device with a current context, and resource ids of the test's own: the registry lives for
// the whole process.
class GPUResourceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        mDevice = v::test::NullRenderDevice::Install();
        ASSERT_NE(mDevice, nullptr);
        mContext.reset(static_cast<v::test::NullRenderContext*>(mDevice->CreateRenderContext({})));
        mContext->MakeCurrent();
    }

    void TearDown() override
    {
        // The context was created by the device, so it goes first.
        mContext.reset();
        v::test::NullRenderDevice::Uninstall();
    }

    std::string Id(const std::string& name) const
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // Suite and test name keep ids apart, for example
        // "TextureTest.DeletingATextureEmptiesTheLinksToIt.r".
        return std::string(info->test_suite_name()) + "." + info->name() + "." + name;
    }

    v::TextureResource* MakeResource(const std::string& name, v::TextureFormat format, int32_t width, int32_t height,
                                     int32_t channels)
    {
        mResources.CreateTextureResource(Id(name), format, width, height, channels, 0, false, 0);
        // The registry keeps ownership, so callers must not delete the result.
        return mResources.GetTextureResource(Id(name));
    }

    v::Resources& mResources = v::Resources::GetInstance();
    v::test::NullRenderDevice* mDevice = nullptr;
    std::unique_ptr<v::test::NullRenderContext> mContext;
};
