// Why a file-backed resource's picture cannot be read, and that a refused file is not read again until it
// may be: the decodes go to a decoder of the test's, which counts them and answers as each row says.
#include "tests/v/assets/ResourceTestSupport.h"

#include "v/gpu/resources/v_ImageDecoder.h"
#include "v/gpu/textures/v_Texture.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <functional>

using v::TextureResource;

namespace {

class CountedDecodes {
public:
    v::DecodedImage Decode()
    {
        ++mCount;
        return mAnswer ? mAnswer() : v::DecodedImage();
    }

    std::function<v::DecodedImage()> mAnswer;
    std::atomic<int> mCount{0};
};

v::DecodedImage Refusal(const std::string& error, bool unreadable)
{
    v::DecodedImage image;
    image.mError = error;
    image.mUnreadable = unreadable;
    return image;
}

// A 2 x 2 picture of four components.
v::DecodedImage Picture(int width = 2)
{
    v::DecodedImage image;
    image.mPixels.reset(static_cast<uint8_t*>(std::malloc(static_cast<size_t>(width) * 2 * 4)));
    std::memset(image.mPixels.get(), 9, static_cast<size_t>(width) * 2 * 4);
    image.mWidth = width;
    image.mHeight = 2;
    image.mComponents = 4;
    image.mSize = static_cast<uint64_t>(width) * 2 * 4;
    return image;
}

class TextureReadError : public ResourceTest {
protected:
    void SetUp() override
    {
        ResourceTest::SetUp();
        v::ImageDecoder::SetInstance(&mDecoder);
    }
    void TearDown() override
    {
        v::ImageDecoder::SetInstance(nullptr);
        ResourceTest::TearDown();
    }

    TextureResource* MakeFileResource(const std::string& name)
    {
        mResources.CreateTextureResource(Id(name), v::TextureFormat::RGBA8, 2, 2, 4, 0, false, 0x34);
        TextureResource* resource = mResources.GetTextureResource(Id(name));
        resource->mFileBacked = true;
        return resource;
    }

    // Asks for the pictures as the texture parameter does and delivers the decode once it is done.
    void Decode(TextureResource* resource)
    {
        resource->RequestDecode(true);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (resource->IsDecoding() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_FALSE(resource->IsDecoding());
        TextureResource::DeliverDecodedImages();
    }

    CountedDecodes mDecodes;
    v::ImageDecoder mDecoder{[this](const std::string&, int) { return mDecodes.Decode(); }};
};

} // namespace

TEST_F(TextureReadError, ARefusedDecodeSaysWhyUntilAReadSucceeds)
{
    const struct {
        const char* mName;
        std::function<v::DecodedImage()> mAnswer;
        const char* mError;
    } rows[] = {
        {"decoder refuses", [] { return Refusal("the picture's data ends early", false); },
         "the picture's data ends early"},
        {"file gone", [] { return Refusal("", true); }, "the file cannot be opened"},
        {"file rewritten larger", [] { return Picture(3); }, "the file changed since it was opened"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.mName);
        TextureResource* resource = MakeFileResource(row.mName);
        mDecodes.mCount = 0;
        mDecodes.mAnswer = row.mAnswer;
        const size_t releases = mDevice->mReleasedTextures.size();
        Decode(resource);
        // As the device's next bind takes it.
        EXPECT_TRUE(resource->LoadData(true).empty());
        EXPECT_EQ(resource->GetReadError(), row.mError);
        EXPECT_TRUE(resource->IsRefused());
        // The device drops what it showed: the texture samples as empty.
        EXPECT_EQ(mDevice->mReleasedTextures.size(), releases + 1);
        // Not asked for again, however often it is drawn or asked for, until a release.
        resource->RequestDecode(true);
        EXPECT_TRUE(resource->LoadData(true).empty());
        EXPECT_FALSE(resource->IsDecoding());
        EXPECT_EQ(mDecodes.mCount, 1);

        resource->Release();
        mDecodes.mAnswer = [] { return Picture(); };
        Decode(resource);
        EXPECT_EQ(mDecodes.mCount, 2);
        EXPECT_EQ(resource->LoadData(true).size(), 16u);
        EXPECT_EQ(resource->GetReadError(), "");
        EXPECT_FALSE(resource->IsRefused());
        resource->UnloadData();
        mResources.RemoveResource(Id(row.mName));
    }
}

// A file refused when it was registered is never decoded, whatever asks for it, and logs nothing more.
TEST_F(TextureReadError, AFileRefusedAtRegistrationIsNeverRead)
{
    TextureResource* resource = MakeFileResource("refused");
    mDecodes.mAnswer = [] { return Picture(); };
    resource->Refuse("the picture claims more pixels than its file can hold");
    mLog->Clear();
    auto texture = std::make_unique<v::Texture2D>(resource);
    for (int i = 0; i < 3; ++i) {
        resource->RequestDecode(true);
        EXPECT_TRUE(resource->LoadData(true).empty());
        EXPECT_FALSE(resource->IsDecoding());
        TextureResource::DeliverDecodedImages();
        resource->Release();
    }
    texture.reset();
    texture = std::make_unique<v::Texture2D>(resource);
    resource->RequestDecode(true);
    EXPECT_FALSE(resource->IsDecoding());
    EXPECT_EQ(mDecodes.mCount, 0);
    EXPECT_EQ(resource->GetReadError(), "the picture claims more pixels than its file can hold");
    EXPECT_TRUE(mLog->Texts("v.Resources").empty());
    texture.reset();
    mResources.RemoveResource(Id("refused"));
}
