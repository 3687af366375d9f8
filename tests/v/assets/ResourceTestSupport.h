#pragma once

#include "tests/support/LogCapture.h"
#include "tests/support/NullRenderDevice.h"
#include "v/assets/resources/v_Resources.h"
#include "v/core/files/v_Util.h"

#include <Poco/Path.h>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <span>
#include <string>
#include <thread>
#include <vector>

// Each test gets a null device (name and shading version of its choosing), a log capture, a current
// null context and ids of its own, since the registry lives for the whole process.
class ResourceTest : public ::testing::Test {
protected:
    void SetUp() override { Install("GL3", 330); }

    void TearDown() override
    {
        mContext.reset();
        v::test::NullRenderDevice::Uninstall();
    }

    void Install(const std::string& name, int shadingVersion)
    {
        mContext.reset();
        mDevice = v::test::NullRenderDevice::Install(name, shadingVersion);
        ASSERT_NE(mDevice, nullptr);
        mContext.reset(static_cast<v::test::NullRenderContext*>(mDevice->CreateRenderContext({})));
        mContext->MakeCurrent();
    }

    std::string Id(const std::string& name) const
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        return std::string(info->test_suite_name()) + "." + info->name() + "." + name;
    }

    // A file in the test's temporary HOME.
    static std::string TempPath(const std::string& name) { return v::JoinPath(Poco::Path::home(), name); }

    // A PNG whose pixel i has every component equal to i (mod 256).
    static std::string WritePNG(const std::string& name, int width, int height, int components)
    {
        std::vector<unsigned char> pixels(static_cast<size_t>(width * height * components));
        for (size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = static_cast<unsigned char>(i / static_cast<size_t>(components));
        std::unique_ptr<Poco::Buffer<char>> png(v::EncodePNG(pixels.data(), width, height, components));
        const std::string path = TempPath(name);
        v::WriteFileData(png->begin(), png->size(), path);
        return path;
    }

    // The pixels of a file-backed resource once the image worker is done with them: none when it refused.
    static std::span<const uint8_t> LoadDecoded(v::TextureResource* texture, bool expand)
    {
        if (const std::span<const uint8_t> loaded = texture->LoadData(expand); !loaded.empty())
            return loaded;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (texture->IsDecoding() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_FALSE(texture->IsDecoding()) << "the image worker is still decoding " << texture->mId;
        return texture->LoadData(expand);
    }

    size_t Count(const std::string& text)
    {
        const auto texts = mLog->Texts("v.Resources");
        return static_cast<size_t>(std::count(texts.begin(), texts.end(), text));
    }

    v::Resources& mResources = v::Resources::GetInstance();
    v::test::NullRenderDevice* mDevice = nullptr;
    std::unique_ptr<v::test::NullRenderContext> mContext;
    zt::test::ScopedLogCapture mLog{Poco::Message::PRIO_TRACE};
};
