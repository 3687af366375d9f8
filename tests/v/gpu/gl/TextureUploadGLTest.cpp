// Pictures from files reach the GPU a slice of rows per frame, on each back end under Xvfb: no frame uploads
// more than the device's allowance, a texture shows its last complete picture (or none) until the new one
// is in, and the picture's share of the budget goes back with the last texture that uses it. The decoder is
// replaced by one that paints pictures of the test's choosing, so that an 8192 x 8192 picture costs no file.
#include "v/gpu/gl/v_GL.h"
#include "v/gpu/gl/v_RenderDevice_GL.h"
#include "v/assets/resources/v_Resources.h"
#include "v/gpu/resources/v_ImageBudget.h"
#include "v/gpu/resources/v_ImageDecoder.h"
#include "v/gpu/textures/v_Texture.h"

#include <GLFW/glfw3.h>
#include "tests/support/GlfwTestEnvironment.h"
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace b = v::V_GL_NAMESPACE;

#define V_CAT2(a, c) a##_##c
#define V_CAT(a, c) V_CAT2(a, c)
#define TextureUploadGL V_CAT(TextureUploadGL, V_GL_NAMESPACE)

namespace {

const testing::Environment* const sGlfw =
    testing::AddGlobalTestEnvironment(new zt::test::GlfwEnvironment<b::CheckAndRegisterRenderDevice>);

#if defined(V_GL_API_GL2)
#define FBO(name) b::name##EXT
#else
#define FBO(name) b::name
#endif

// Where a framebuffer reads the one channel of A8: the older APIs keep it as alpha.
#if defined(V_GL_API_GL2) || defined(V_GL_API_ES2)
constexpr size_t kOneChannel = 3;
#else
constexpr size_t kOneChannel = 0;
#endif

// Every component of texel (x, y) but alpha: the shade in the first, and the row, so that a row uploaded to
// the wrong place shows.
std::array<uint8_t, 4> Texel(uint8_t shade, int components, int x, int y)
{
    if (components == 1)
        return {static_cast<uint8_t>(shade + y * 7 + x), 0, 0, 0};
    return {shade, static_cast<uint8_t>(y), static_cast<uint8_t>(y >> 8), 255};
}

// Paints pictures of the registered size in the current shade, holding their bytes of the budget as the
// decoder does.
class PaintedPictures {
public:
    v::DecodedImage Decode(int32_t width, int32_t height, int components)
    {
        ++mDecodes;
        v::DecodedImage image;
        const uint64_t size = static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * components;
        if (!v::ImageMemoryBudget::GetInstance().TryReserve(size, image.mShare)) {
            image.mError = "over the budget";
            return image;
        }
        image.mPixels.reset(static_cast<uint8_t*>(std::malloc(size)));
        const uint8_t shade = mShade;
        for (int y = 0; y < height; ++y) {
            uint8_t* row = image.mPixels.get() + static_cast<uint64_t>(y) * width * components;
            if (components == 4) {
                const std::array<uint8_t, 4> texel = Texel(shade, 4, 0, y);
                for (int x = 0; x < width; ++x)
                    std::memcpy(row + x * 4, texel.data(), 4);
            } else {
                for (int x = 0; x < width; ++x)
                    row[x] = Texel(shade, 1, x, y)[0];
            }
        }
        image.mWidth = width;
        image.mHeight = height;
        image.mComponents = components;
        image.mSize = size;
        return image;
    }

    std::atomic<uint8_t> mShade{0};
    std::atomic<int> mDecodes{0};
};

struct UploadCase {
    const char* mName;
    v::TextureFormat mFormat;
    int32_t mWidth;
    int32_t mHeight;
    int mComponents;
};

// Rows cut at each frame's allowance: one row of the first takes 32 KiB; the second's rows are an odd
// number of bytes.
const UploadCase kCases[] = {
    {"RGBA 8192 x 8192", v::TextureFormat::RGBA8, 8192, 8192, 4},
    {"one channel, odd width", v::TextureFormat::A8, 4097, 4099, 1},
};

class TextureUploadGL : public testing::Test {
protected:
    void SetUp() override
    {
        mDevice = static_cast<b::PdrRenderDevice*>(v::RenderDevice::CreateDefaultRenderDevice(b::backend::KEY));
        ASSERT_NE(mDevice, nullptr);
        mContext.reset(mDevice->CreateRenderContext({}));
        ASSERT_NE(mContext, nullptr);
        mContext->MakeCurrent();
        v::ImageDecoder::SetInstance(&mDecoder);
    }

    void TearDown() override
    {
        v::ImageDecoder::SetInstance(nullptr);
        mContext.reset();
        v::RenderDevice::DestroyDefaultRenderDevice();
        glfwMakeContextCurrent(nullptr);
    }

    // One frame that draws with the texture: pictures whose decode is done are delivered, and the texture
    // is bound. Records the most any frame uploaded.
    b::PdrTexture2D* Frame(v::TextureResource* resource)
    {
        ++mDevice->mFrame;
        mDevice->BeginFrame();
        v::TextureResource::DeliverDecodedImages();
        b::PdrTexture2D* gpu = mDevice->GetTexture2D(resource);
        gpu->Bind();
        if (mDevice->GetFrameUploadBytes() > 0)
            ++mUploadFrames;
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return gpu;
    }

    // Frames until the condition holds, with a deadline for a busy machine; check runs after every frame.
    testing::AssertionResult FramesUntil(const std::string& what, v::TextureResource* resource,
                                         const std::function<bool(b::PdrTexture2D*)>& condition,
                                         const std::function<void(b::PdrTexture2D*)>& check = {})
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        while (std::chrono::steady_clock::now() < deadline) {
            b::PdrTexture2D* gpu = Frame(resource);
            if (condition(gpu))
                return testing::AssertionSuccess();
            if (check)
                check(gpu);
            if (testing::Test::HasFatalFailure())
                return testing::AssertionFailure() << "a check failed before " << what;
        }
        return testing::AssertionFailure() << "no frame in two minutes saw " << what;
    }

    // A texel of the texture's GL name as a framebuffer reads it; none where the format cannot be attached.
    std::optional<std::array<uint8_t, 4>> ReadTexel(v::glc::GLuint name, int x, int y)
    {
        using namespace v::glc;
        GLuint framebuffer = 0;
        FBO(glGenFramebuffers)(1, &framebuffer);
        FBO(glBindFramebuffer)(GL_FRAMEBUFFER, framebuffer);
        FBO(glFramebufferTexture2D)(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, name, 0);
        std::optional<std::array<uint8_t, 4>> texel;
        if (FBO(glCheckFramebufferStatus)(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE) {
            texel.emplace();
            b::glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, texel->data());
        }
        FBO(glBindFramebuffer)(GL_FRAMEBUFFER, 0);
        FBO(glDeleteFramebuffers)(1, &framebuffer);
        return texel;
    }

    // The texture holds the picture of that shade: rows where slices meet, the last row, both edges.
    void ExpectPicture(b::PdrTexture2D* gpu, const UploadCase& c, uint8_t shade)
    {
        ASSERT_TRUE(gpu->mCreated);
        const int32_t sliceRows =
            static_cast<int32_t>(v::RenderDevice::UPLOAD_BYTES_PER_FRAME / (static_cast<uint64_t>(c.mWidth) * c.mComponents));
        for (const int y : {0, sliceRows - 1, sliceRows, sliceRows + 1, c.mHeight - 1}) {
            for (const int x : {0, c.mWidth - 1}) {
                const std::optional<std::array<uint8_t, 4>> texel = ReadTexel(gpu->mName, x, y);
                if (!texel)
                    return; // one-channel textures of the older APIs cannot be read through a framebuffer
                const std::array<uint8_t, 4> expected = Texel(shade, c.mComponents, x, y);
                if (c.mComponents == 4) {
                    EXPECT_EQ(*texel, expected) << x << "," << y;
                } else {
                    EXPECT_EQ((*texel)[kOneChannel], expected[0]) << x << "," << y;
                }
            }
        }
    }

    b::PdrRenderDevice* mDevice = nullptr;
    std::unique_ptr<v::RenderContext> mContext;
    PaintedPictures mPictures;
    const UploadCase* mCase = nullptr;
    v::ImageDecoder mDecoder{[this](const std::string&, int) {
        return mPictures.Decode(mCase->mWidth, mCase->mHeight, mCase->mComponents);
    }};
    int mUploadFrames = 0;
};

} // namespace

TEST_F(TextureUploadGL, PicturesArriveInSlicesAndReplaceTheLastOneOnlyWhenComplete)
{
    v::Resources& resources = v::Resources::GetInstance();
    v::ImageMemoryBudget& budget = v::ImageMemoryBudget::GetInstance();
    const uint64_t slice = v::RenderDevice::UPLOAD_BYTES_PER_FRAME;
    for (const UploadCase& c : kCases) {
        SCOPED_TRACE(c.mName);
        mCase = &c;
        mPictures.mDecodes = 0;
        const std::string id = std::string("upload.gl.") + c.mName;
        // As an image file registers, with the usage the application gives image files.
        resources.CreateTextureResource(id, c.mFormat, c.mWidth, c.mHeight, c.mComponents, 0, false, 0x34);
        v::TextureResource* resource = resources.GetTextureResource(id);
        ASSERT_NE(resource, nullptr);
        resource->mFileBacked = true;
        const uint64_t bytes = static_cast<uint64_t>(c.mWidth) * c.mHeight * c.mComponents;
        const uint64_t least = (bytes + slice - 1) / slice;
        const uint64_t before = budget.GetUsed();
        auto texture = std::make_unique<v::Texture2D>(resource);

        // The first picture: nothing to sample until its last row is in.
        mPictures.mShade = 40;
        mDevice->ResetUploadCounts();
        mUploadFrames = 0;
        ASSERT_TRUE(FramesUntil("the first picture complete", resource, [](b::PdrTexture2D* gpu) { return gpu->mCreated; }));
        EXPECT_LE(mDevice->GetMostFrameUploadBytes(), slice);
        EXPECT_GE(static_cast<uint64_t>(mUploadFrames), least);
        ExpectPicture(mDevice->GetTexture2D(resource), c, 40);
        // The pixels went with the upload; the GPU texture keeps the share.
        EXPECT_FALSE(resource->mLoaded);
        EXPECT_EQ(budget.GetUsed(), before + bytes);

        // A picture read again: the last one is sampled, whole, until the new one is.
        mPictures.mShade = 200;
        resource->Release();
        mDevice->ResetUploadCounts();
        mUploadFrames = 0;
        const v::glc::GLuint shown = mDevice->GetTexture2D(resource)->mName;
        ASSERT_TRUE(FramesUntil(
            "the second picture complete", resource, [&](b::PdrTexture2D* gpu) { return gpu->mName != shown; },
            [&](b::PdrTexture2D* gpu) { ExpectPicture(gpu, c, 40); }));
        EXPECT_LE(mDevice->GetMostFrameUploadBytes(), slice);
        EXPECT_GE(static_cast<uint64_t>(mUploadFrames), least);
        ExpectPicture(mDevice->GetTexture2D(resource), c, 200);
        EXPECT_EQ(mPictures.mDecodes, 2);
        EXPECT_EQ(budget.GetUsed(), before + bytes);

        // Another texture on the resource keeps the picture; the last one gives it back.
        auto other = std::make_unique<v::Texture2D>(resource);
        texture.reset();
        EXPECT_EQ(budget.GetUsed(), before + bytes);
        EXPECT_TRUE(mDevice->mTextures2D.contains(resource));
        other.reset();
        EXPECT_EQ(budget.GetUsed(), before);
        EXPECT_FALSE(mDevice->mTextures2D.contains(resource));

        // A texture made afterwards reads the file again.
        texture = std::make_unique<v::Texture2D>(resource);
        ASSERT_TRUE(FramesUntil("the picture read again", resource, [](b::PdrTexture2D* gpu) { return gpu->mCreated; }));
        EXPECT_EQ(mPictures.mDecodes, 3);
        ExpectPicture(mDevice->GetTexture2D(resource), c, 200);
        texture.reset();
        resources.RemoveResource(id);
        EXPECT_EQ(budget.GetUsed(), before);
    }
}
