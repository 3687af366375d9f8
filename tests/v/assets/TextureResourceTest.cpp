/*
 * Checks how textures come to exist, hold pixels and reach the device. A picture file is
 * registered from its header alone; its pixels are decoded on load, checked against what was
 * registered, and freed by UnloadData. A texture created by id may own a buffer instead, which
 * SetData and UpdateRegion change and pass on to the render context. A file that cannot be read
 * gives null from GetTextureResource but an empty resource, holding the reason, from GetTexture2D.
 * The fixture's log, device and context record the messages, releases and uploads that the checks
 * look at.
 */
#include "tests/v/assets/ResourceTestSupport.h"

#include "v/gpu/textures/v_Texture.h"

#include <Poco/File.h>

#include <climits>
#include <cstdio>
#include <functional>
#include <span>
#include <sys/stat.h>

#include <zlib.h>

using v::Resource;
using v::TextureResource;

namespace {

// What a PNG of mComponents channels must become: the format number it is registered under and its
// bytes per pixel after an expanding load. Two and three channels share a format and both grow to
// four bytes, while one channel stays at one.
struct ChannelCase {
    int mComponents;
    int32_t mFormat;
    size_t mExpandedBytesPerPixel;
};

} // namespace

TEST_F(ResourceTest, ImageFilesRegisterByChannelCountAndDecodeOnlyOnLoad)
{
    const ChannelCase cases[] = {
        {1, 3, 1},
        {2, 6, 4},
        {3, 6, 4},
        {4, 7, 4},
    };
    for (const ChannelCase& c : cases) {
        SCOPED_TRACE(c.mComponents);
        const std::string path = WritePNG("image" + std::to_string(c.mComponents) + ".png", 5, 3, c.mComponents);
        TextureResource* texture = mResources.GetTextureResource(path);
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(v::ToInt(texture->mFormat), c.mFormat);
        EXPECT_EQ(texture->mChannelCount, c.mComponents);
        EXPECT_EQ(texture->mWidth, 5);
        EXPECT_EQ(texture->mHeight, 3);
        EXPECT_TRUE(texture->mFileBacked);
        EXPECT_FALSE(texture->mLoaded);
        EXPECT_EQ(texture->GetDataSize(), 0u);
        EXPECT_EQ(mResources.GetTextureResource(path), texture);

        const std::span<const uint8_t> pixels = LoadDecoded(texture, true);
        ASSERT_EQ(pixels.size(), 5u * 3u * c.mExpandedBytesPerPixel);
        // Pixel 7 is the third of the second row, 5 + 2, and starts at byte 28 when a pixel has
        // four bytes, so a wrong row length or pixel stride shows here.
        EXPECT_EQ(pixels[c.mExpandedBytesPerPixel * 7], 7); // pixel 7, first component

        // Loaded pixels stay until unloaded: the file is not read again.
        Poco::File(path).remove();
        const uint8_t* first = pixels.data();
        // The file is gone by now, and the same address shows that the second load handed out the
        // pixels already held.
        EXPECT_EQ(texture->LoadData(true).data(), first);
        EXPECT_EQ(texture->LoadData(true).size(), 5u * 3u * c.mExpandedBytesPerPixel);

        texture->UnloadData();
        EXPECT_FALSE(texture->mLoaded);
        EXPECT_EQ(texture->GetDataSize(), 0u);
        // After unloading, the pixels have to come from the file again, and only now is its
        // absence noticed: the result is empty and one error is logged.
        EXPECT_TRUE(LoadDecoded(texture, true).empty());
        EXPECT_EQ(Count("v::TextureResource::LoadData: Cannot open file!"), 1u);
        mLog->Clear();
        mResources.RemoveResource(path);
    }
}

TEST_F(ResourceTest, LoadWithoutExpandGivesTheFilesOwnComponents)
{
    const std::string path = WritePNG("rgb.png", 4, 4, 3);
    TextureResource* texture = mResources.GetTextureResource(path);
    ASSERT_NE(texture, nullptr);
    // Without expansion the three channels stay three bytes, 48 in all; expanded to four bytes per
    // pixel, the same picture would take 64.
    EXPECT_EQ(LoadDecoded(texture, false).size(), 4u * 4u * 3u);
    mResources.RemoveResource(path);
}

// The device sizes the GPU texture from what was registered; a rewritten file must not be read past.
TEST_F(ResourceTest, FileChangedSinceRegistrationIsRefusedAtLoad)
{
    // The picture is registered as 4 x 4 with three channels and then rewritten at the same path,
    // differing in size or in channels. Fewer channels are refused too: 16 bytes would fall short
    // of a texture made for the registered format.
    const struct {
        const char* mName;
        int mWidth;
        int mHeight;
        int mComponents;
    } rewrites[] = {
        {"larger", 8, 8, 3},
        {"more channels", 4, 4, 4},
        {"fewer channels", 4, 4, 1},
    };
    for (const auto& rewrite : rewrites) {
        SCOPED_TRACE(rewrite.mName);
        const std::string path = WritePNG(std::string(rewrite.mName) + ".png", 4, 4, 3);
        TextureResource* texture = mResources.GetTextureResource(path);
        ASSERT_NE(texture, nullptr);
        WritePNG(std::string(rewrite.mName) + ".png", rewrite.mWidth, rewrite.mHeight, rewrite.mComponents);
        EXPECT_TRUE(LoadDecoded(texture, true).empty());
        EXPECT_EQ(texture->mWidth, 4);
        EXPECT_EQ(mLog->Entries().back().mPriority, Poco::Message::PRIO_ERROR);
        texture->UnloadData();
        mResources.RemoveResource(path);
    }
}

// A Radiance picture of one colour (red 1, green 1/2, blue 1/4), its scanlines run-length coded as writers
// of the format code them, or flat; only the first rows when asked for fewer.
std::string RadiancePicture(int width, int height, bool runLength, int rows = -1)
{
    // The size line gives the height before the width. With rows = 0 the function returns the
    // header alone, which the test below uses to find its length.
    std::string bytes = "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y " + std::to_string(height) + " +X " +
                        std::to_string(width) + "\n";
    // The fourth byte is an exponent shared by the others: a component is its byte times 2 to the
    // power of (exponent - 136). With 129 that divides by 128, so 128, 64 and 32 become 1, 1/2 and
    // 1/4.
    const char rgbe[4] = {static_cast<char>(128), 64, 32, static_cast<char>(129)};
    for (int row = 0; row < (rows < 0 ? height : rows); ++row) {
        if (!runLength) {
            for (int x = 0; x < width; ++x)
                bytes.append(rgbe, 4);
            continue;
        }
        // A run-length scanline opens with 2, 2 and its width, high byte first, and then holds all
        // reds, all greens, all blues and all exponents in turn. A run is a byte of 128 plus its
        // length, followed by the value, and covers at most 127 pixels: a width of 16 takes one
        // run per component, 8192 takes 65.
        bytes += {2, 2, static_cast<char>(width >> 8), static_cast<char>(width & 0xff)};
        for (const char component : rgbe)
            for (int left = width; left > 0; left -= std::min(left, 127))
                bytes += {static_cast<char>(128 + std::min(left, 127)), component};
    }
    return bytes;
}

// The system's decoder reads zeros past the end of the data, and a zero count in a run-length scanline
// makes no progress: a cut file must be refused before it is decoded, not spin the image worker for ever. A
// file too short for the pixels its header claims is refused when it is registered; one long enough whose
// runs end early, when it is decoded.
TEST_F(ResourceTest, RadiancePicturesWhoseDataEndsEarlyAreRefusedInWords)
{
    // A zero count between runs reads nothing; the decoder goes on with the next byte.
    std::string zeroCount = RadiancePicture(16, 2, true);
    // The last scanline ends in four runs of two bytes, so 8 from the end is just before its first
    // run.
    zeroCount.insert(zeroCount.size() - 8, 1, '\0');
    const size_t header = RadiancePicture(16, 2, true, 0).size();
    // Four opening bytes and a two-byte run for each of four components make 12, the fewest that a
    // run-length scanline of 16 pixels can take.
    const size_t scanline = 4 + 4 * 2;
    // Literal runs take more bytes than the fewest the size allows: cut in the second scanline.
    std::string literal = RadiancePicture(16, 2, true, 0);
    // A literal run is its count, here 16, and then that many separate bytes. A component takes 17
    // bytes and a scanline 4 + 4 * 17 = 72.
    for (int row = 0; row < 2; ++row) {
        literal += {2, 2, 0, 16};
        for (int component = 0; component < 4; ++component)
            literal += '\x10' + std::string(16, '\x40');
    }
    // The second scanline keeps 30 bytes: its opening, one whole component of 17 and 9 bytes of
    // the next. The 102 bytes of pixel data exceed the 24 that two scanlines need at the least, so
    // registration accepts the file and only decoding meets the early end.
    literal.resize(header + 72 + 30);
    // The files refused at registration hold less than the fewest bytes possible: 12 of 24 for the
    // run-length picture cut between scanlines, and 11 of 12 pixels for the flat one.
    const struct {
        const char* mName;
        std::string mBytes;
        const char* mRegistrationRefusal; // null: registered
        const char* mDecodeRefusal;       // null: decoded
    } rows[] = {
        {"run-length", RadiancePicture(16, 2, true), nullptr, nullptr},
        {"run-length, a zero count", zeroCount, nullptr, nullptr},
        {"flat", RadiancePicture(4, 3, false), nullptr, nullptr},
        {"8192 x 8192 run-length, its first 75 bytes", RadiancePicture(8192, 8192, true, 1).substr(0, 75),
         "the file's 75 bytes cannot hold the 8192 x 8192 pixels its HDR header claims", nullptr},
        {"run-length, cut between scanlines", RadiancePicture(16, 2, true).substr(0, header + scanline),
         "cannot hold the 16 x 2 pixels its HDR header claims", nullptr},
        {"flat, cut", RadiancePicture(4, 3, false).substr(0, RadiancePicture(4, 3, false, 0).size() + 11 * 4),
         "cannot hold the 4 x 3 pixels its HDR header claims", nullptr},
        {"literal runs, cut", literal, nullptr, "inside a run-length scanline"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.mName);
        const std::string path = TempPath(std::string("picture ") + row.mName + ".hdr");
        v::WriteFile(row.mBytes, path);
        mLog->Clear();
        TextureResource* texture = mResources.GetTextureResource(path);
        if (row.mRegistrationRefusal) {
            EXPECT_EQ(texture, nullptr);
            ASSERT_FALSE(mLog->Lines().empty());
            EXPECT_EQ(mLog->Lines().back().rfind("GetTextureResource: '" + path + "' cannot be read: ", 0), 0u);
            EXPECT_NE(mLog->Lines().back().find(row.mRegistrationRefusal), std::string::npos) << mLog->Lines().back();
            continue;
        }
        ASSERT_NE(texture, nullptr);
        const std::span<const uint8_t> pixels = LoadDecoded(texture, true);
        if (row.mDecodeRefusal) {
            EXPECT_TRUE(pixels.empty());
            EXPECT_EQ(Count("v::TextureResource::LoadData: Cannot decode '" + path +
                            "': the Radiance picture's pixel data ends early, " + row.mDecodeRefusal),
                      1u)
                << mLog->Lines().back();
        } else {
            ASSERT_EQ(pixels.size(), static_cast<size_t>(texture->mWidth * texture->mHeight * 4));
            // Brightness 1 is full red, in every pixel.
            EXPECT_EQ(pixels[0], 255);
            size_t differing = 0;
            // Starts at the second pixel and compares each byte with the same component of the
            // first, so a decoder that lost its place in the runs would be noticed.
            for (size_t i = 4; i < pixels.size(); ++i)
                differing += pixels[i] != pixels[i % 4];
            EXPECT_EQ(differing, 0u);
        }
        texture->UnloadData();
        mResources.RemoveResource(path);
    }
}

TEST_F(ResourceTest, LookupFailuresAreLoggedAndGiveNull)
{
    const std::string shaderId = Id("shader");
    mResources.CreateShaderResource(shaderId, v::ShaderStage::FRAGMENT);
    const std::string corrupt = TempPath("corrupt.png");
    v::WriteFile("this is no image", corrupt);
    // A PNG header claiming 100000 x 100000 RGBA pixels and nothing after it.
    const std::string huge = TempPath("huge.png");
    // The length is given because the literal contains zero bytes, at which it would otherwise
    // end: 8 bytes of signature, 4 of chunk length, 4 of type, 13 of header data and 4 of checksum
    // make 33. The side is 0x000186a0, which is 100000.
    v::WriteFile(std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\x01\x86\xa0\0\x01\x86\xa0\x08\x06\0\0\0\0\0\0\0", 33),
                 huge);

    const std::string missing = TempPath("missing.png");
    const struct {
        std::string mId;
        std::string mError;
    } cases[] = {
        {shaderId, "GetTextureResource: Wrong resource type!"},
        {missing, "GetTextureResource: '" + missing + "' cannot be read: the file cannot be opened: No such file or directory"},
        {corrupt, "GetTextureResource: '" + corrupt + "' cannot be read: 'corrupt.png' is not a picture in a format this "
                  "program reads (JPEG, PNG, TGA, BMP, PSD, GIF, HDR, PIC)"},
        {huge, "GetTextureResource: '" + huge + "' cannot be read: the picture is 100000 x 100000 pixels; at most 16384 "
               "a side and 67108864 in all are read"},
        {Poco::Path::home(), "GetTextureResource: '" + Poco::Path::home() + "' cannot be read: not a regular file"},
    };
    for (const auto& c : cases) {
        mLog->Clear();
        EXPECT_EQ(mResources.GetTextureResource(c.mId), nullptr) << c.mId;
        EXPECT_EQ(Count(c.mError), 1u) << c.mId << "\n" << (mLog->Lines().empty() ? "" : mLog->Lines().back());
        // The shader keeps its resource, but a failed file lookup must leave nothing registered
        // that a later lookup could find.
        if (c.mId != shaderId) {
            EXPECT_FALSE(mResources.HasResource(c.mId));
        }
    }
    // No dummy can be made under a shader's id.
    EXPECT_EQ(mResources.GetTexture2D(shaderId), nullptr);
    mResources.RemoveResource(shaderId);
}

// A PNG of 8-bit pixels, grey or RGBA, that is only its header, as many zero bytes of pixel data as the best
// deflate could hold its pixels in, and its end.
std::string WritePNGHeader(const std::string& path, uint32_t width, uint32_t height, bool grey)
{
    // PNG stores numbers high byte first: 8192, or 0x2000, becomes the bytes 0, 0, 32, 0.
    const auto be32 = [](uint32_t value) {
        return std::string{static_cast<char>(value >> 24), static_cast<char>(value >> 16), static_cast<char>(value >> 8),
                           static_cast<char>(value)};
    };
    // The length in front counts the data only, while the checksum covers type and data, which is
    // why the two are joined first.
    const auto chunk = [&](const std::string& type, const std::string& data) {
        const std::string body = type + data;
        return be32(static_cast<uint32_t>(data.size())) + body +
               be32(static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()))));
    };
    // Deflate packs at most 1032 bytes into one, and each row has a filter byte before its pixels.
    // An 8192 x 8192 RGBA picture unpacks to 8192 * 32769 bytes and so needs at least 260120;
    // adding 1031 rounds the division up. The 1ull makes the product 64 bits wide.
    const std::string png = std::string("\x89PNG\r\n\x1a\n", 8) +
                            chunk("IHDR", be32(width) + be32(height) + std::string(grey ? "\x08\x00\0\0\0" : "\x08\x06\0\0\0", 5)) +
                            chunk("IDAT", std::string((height * (1ull + width * (grey ? 1 : 4)) + 1031) / 1032, '\0')) +
                            chunk("IEND", "");
    v::WriteFile(png, path);
    return path;
}

// An image is decoded whole: its size is judged on the header's word, against the device's largest
// texture and a pixel budget, and a file that asks too much is refused before a pixel is decoded.
TEST_F(ResourceTest, ImagesLargerThanTheDeviceOrTheBudgetAreRefusedFromTheirHeader)
{
    // The budget of 67108864 pixels is 8192 x 8192: that row lies exactly on it and passes, while
    // 16384 x 16384 has four times as many. On a device with a maximum of 4096, a side of 5000 is
    // refused although the picture is small, and a side of exactly 4096 is allowed.
    const struct {
        int32_t mDeviceMaximum; // 0: the device does not say
        uint32_t mWidth;
        uint32_t mHeight;
        bool mGrey;
        bool mRefused;
    } rows[] = {
        {0, 16384, 16384, false, true}, // a side the device takes, but 1 GiB of pixels
        {0, 30000, 30000, true, true},  // 0.9 GB of grey, beyond every side
        {0, 20000, 1, false, true},     // few pixels, a side beyond any device
        {0, 8192, 8192, false, false},
        {4096, 5000, 10, false, true},
        {4096, 4096, 4096, true, false},
    };
    for (const auto& row : rows) {
        const std::string trace = std::to_string(row.mWidth) + " x " + std::to_string(row.mHeight) + " on " +
                                  std::to_string(row.mDeviceMaximum);
        SCOPED_TRACE(trace);
        mDevice->mCapabilities.MAX_TEXTURE_SIZE = row.mDeviceMaximum;
        const std::string path = WritePNGHeader(TempPath("header.png"), row.mWidth, row.mHeight, row.mGrey);
        mLog->Clear();
        v::TextureResource* texture = mResources.GetTextureResource(path);
        EXPECT_EQ(texture == nullptr, row.mRefused);
        if (row.mRefused) {
            // The log names the file and its size.
            ASSERT_FALSE(mLog->Entries().empty());
            const zt::test::LogCapture::Entry entry = mLog->Entries().back();
            EXPECT_EQ(entry.mPriority, Poco::Message::PRIO_ERROR);
            const std::string text = entry.mText;
            EXPECT_EQ(text.rfind("GetTextureResource: '" + path + "' cannot be read: the picture is " +
                                     std::to_string(row.mWidth) + " x " + std::to_string(row.mHeight) + " pixels",
                                 0),
                      0u)
                << text;
            EXPECT_FALSE(mResources.HasResource(path));
        } else {
            EXPECT_EQ(texture->GetDataSize(), 0u);
        }
        // Every row uses the same path, so an accepted picture left registered could answer the
        // next row's lookup in place of the new file.
        mResources.RemoveResource(path);
    }
}

// What cannot be read is registered all the same, empty, saying why; asked for again it is read again, and
// a file mended since is registered anew.
TEST_F(ResourceTest, FilesThatCannotBeReadGiveAnEmptyResourceThatSaysWhyUntilMended)
{
    const std::string path = TempPath("mended.png");
    // Each mWrite leaves a different unreadable state, the first no file at all. The third keeps
    // the whole header but only 100 bytes in all, where the claimed pixels need 260120 bytes of
    // packed data at the least.
    const struct {
        const char* mName;
        std::function<void()> mWrite;
        const char* mReason;
    } rows[] = {
        {"missing", [] {}, "the file cannot be opened"},
        {"not a picture", [&] { v::WriteFile("P6\n2 2\n65535\n" + std::string(24, '\x7f'), path); },
         "'mended.png' is not a picture in a format this program reads"},
        {"a header claiming more than the file holds",
         [&] {
             WritePNGHeader(path, 8192, 8192, false);
             v::WriteFile(v::ReadFile(path).substr(0, 100), path);
         },
         "cannot hold the 8192 x 8192 pixels its PNG header claims"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.mName);
        // Each round ends with a readable picture at this path, so it is taken away before the
        // next bad file is written.
        std::remove(path.c_str());
        row.mWrite();
        mLog->Clear();
        std::unique_ptr<v::Texture2D> first(mResources.GetTexture2D(path));
        ASSERT_NE(first, nullptr);
        auto* refused = static_cast<TextureResource*>(mResources.GetResource(path));
        ASSERT_EQ(first->mResource.Get(), refused);
        EXPECT_EQ(refused->mWidth, 0);
        EXPECT_EQ(refused->mHeight, 0);
        EXPECT_TRUE(refused->mFileBacked);
        EXPECT_NE(refused->GetReadError().find(row.mReason), std::string::npos) << refused->GetReadError();
        EXPECT_TRUE(refused->LoadData(true).empty());

        // Still refused: the same resource, and the refusal is not logged again.
        std::unique_ptr<v::Texture2D> second(mResources.GetTexture2D(path));
        EXPECT_EQ(second->mResource.Get(), refused);
        // Both lookups have run by now; a single message between them shows that the second one
        // was silent.
        const std::vector<std::string> texts = mLog->Texts("v.Resources");
        EXPECT_EQ(std::count_if(texts.begin(), texts.end(),
                                [](const std::string& text) { return text.find("cannot be read") != std::string::npos; }),
                  1);
        // A cube map gets no empty substitute: with refused faces the answer is null, where
        // GetTexture2D gives a texture of size 0.
        EXPECT_EQ(mResources.GetTextureCube({path, path, path, path, path, path}), nullptr);

        WritePNG("mended.png", 6, 2, 4);
        std::unique_ptr<v::Texture2D> mended(mResources.GetTexture2D(path));
        // Looked up again, because the mended file is registered anew and the pointer to the
        // refused resource no longer speaks for this path.
        auto* registered = static_cast<TextureResource*>(mResources.GetResource(path));
        ASSERT_EQ(mended->mResource.Get(), registered);
        EXPECT_EQ(registered->mWidth, 6);
        EXPECT_EQ(registered->mHeight, 2);
        EXPECT_TRUE(registered->GetReadError().empty());
        EXPECT_EQ(LoadDecoded(registered, true).size(), 6u * 2u * 4u);
        registered->UnloadData();
        mResources.RemoveResource(path);
    }
}

// A pipe is not waited on: its header is never read.
TEST_F(ResourceTest, APipeIsRefusedWithoutWaitingForAWriter)
{
    const std::string path = TempPath("pipe.png");
    // Opening a pipe for reading normally waits until something opens it for writing, which
    // nothing here does, so a lookup that simply opened the file would hang the test.
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    std::unique_ptr<v::Texture2D> texture(mResources.GetTexture2D(path));
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->mResource.Get()->GetReadError(), "not a regular file");
    mResources.RemoveResource(path);
}

// The buffer holds width * height * bytes per pixel and is empty when the format has no size in
// the table or a side is negative. Format 3 at 16 x 16 gives 256, one byte per pixel; format 17
// gives 256 for 4 x 4, sixteen per pixel. The resource is created in every case, and mHasData is
// set even when the buffer is empty.
TEST_F(ResourceTest, AllocatedBuffersFollowTheBytesPerPixelTable)
{
    const struct {
        int32_t mFormat;
        int32_t mWidth;
        int32_t mHeight;
        size_t mBytes;
    } cases[] = {
        {3, 16, 16, 256},  {17, 4, 4, 256}, {18, 4, 4, 0}, {1, 4, 4, 0},  {9, 2, 2, 12},
        {14, 1, 1, 8},     {22, 2, 2, 12},  {24, 3, 1, 12}, {0, 8, 8, 0}, {99, 8, 8, 0},
        {7, -4, 4, 0},
        {17, 65536, 65536, 0}, // 64 GiB: refused, not attempted
    };
    for (const auto& c : cases) {
        const std::string id = Id(std::to_string(c.mFormat) + "x" + std::to_string(c.mWidth));
        mResources.CreateTextureResource(id, static_cast<v::TextureFormat>(c.mFormat), c.mWidth, c.mHeight, 1, 0,
                                         true, 0);
        auto* texture = static_cast<TextureResource*>(mResources.GetResource(id));
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(texture->GetDataSize(), c.mBytes) << "format " << c.mFormat;
        EXPECT_TRUE(std::all_of(texture->mData.begin(), texture->mData.end(), [](uint8_t b) { return b == 0; }));
        EXPECT_TRUE(texture->mHasData);
        EXPECT_FALSE(texture->mFileBacked);
        // Unloading is for file-backed pixels only.
        texture->UnloadData();
        EXPECT_EQ(texture->GetDataSize(), c.mBytes);
        mResources.RemoveResource(id);
    }
}

// The first creation wins whatever the later ones ask for: a texture of another format, a shader
// and an external texture all leave the existing object and its fields as they were.
TEST_F(ResourceTest, CreatingUnderATakenIdChangesNothing)
{
    const std::string id = Id("taken");
    mResources.CreateTextureResource(id, v::TextureFormat::A8, 16, 16, 1, 1, true, 4);
    Resource* before = mResources.GetResource(id);
    mResources.CreateTextureResource(id, v::TextureFormat::RGBA32F, 32, 32, 4, 0, true, 0);
    mResources.CreateShaderResource(id, v::ShaderStage::VERTEX);
    mResources.CreateExternalTextureResource(id, 5, v::TextureFormat::RGBA8, 1, 1, 4);
    ASSERT_EQ(mResources.GetResource(id), before);
    auto* texture = static_cast<TextureResource*>(before);
    EXPECT_EQ(texture->mFormat, v::TextureFormat::A8);
    EXPECT_EQ(texture->mWidth, 16);
    EXPECT_EQ(texture->mOption, 1);
    EXPECT_EQ(texture->mUsage, 4u);
    EXPECT_EQ(texture->GetDataSize(), 256u);
    mResources.RemoveResource(id);

    // Once removed, the id is free for another kind of texture. An external one counts as loaded
    // from the start and holds no pixels here, only the native handle it was given.
    mResources.CreateExternalTextureResource(id, 42, v::TextureFormat::RGBA8, 8, 8, 4);
    texture = static_cast<TextureResource*>(mResources.GetResource(id));
    ASSERT_NE(texture, nullptr);
    EXPECT_TRUE(texture->mExternal);
    EXPECT_TRUE(texture->mLoaded);
    EXPECT_EQ(texture->mNativeHandle, 42);
    EXPECT_EQ(texture->GetDataSize(), 0u);
    mResources.RemoveResource(id);
}

TEST_F(ResourceTest, RemovingClearsTexturesAndReleasesTheGPUTextureOnce)
{
    const std::string id = Id("target");
    mResources.CreateTextureResource(id, v::TextureFormat::RGBA8, 64, 32, 4, 1, false, 0);
    auto* texture = static_cast<TextureResource*>(mResources.GetResource(id));
    // Two views share one resource. Neither is told of the removal, yet both must report size 0
    // afterwards, and the GPU texture is released once, not once per view.
    std::unique_ptr<v::Texture2D> a(mResources.GetTexture2D(id));
    std::unique_ptr<v::Texture2D> b(mResources.GetTexture2D(id));
    EXPECT_EQ(a->GetWidth(), 64);

    mResources.RemoveResource(id);
    EXPECT_FALSE(mResources.HasResource(id));
    EXPECT_EQ(a->GetWidth(), 0);
    EXPECT_EQ(b->GetHeight(), 0);
    EXPECT_EQ(mDevice->CountReleases(texture), 1);
    // Removing an id that is no longer registered does nothing, so the releases stay at one.
    mResources.RemoveResource(id);
    EXPECT_EQ(mDevice->mReleasedTextures.size(), 1u);
}

// The last argument of SetData chooses the way to the device: false uploads at once, true only
// releases the GPU texture so that it is made again from mData. The buffer here is 2 x 2 pixels of
// 4 bytes, 16 in all.
TEST_F(ResourceTest, SetDataUploadsDefersOrRefuses)
{
    const std::string id = Id("data");
    const std::string plain = Id("plain");
    mResources.CreateTextureResource(id, v::TextureFormat::RGBA8, 2, 2, 4, 0, true, 0);
    mResources.CreateTextureResource(plain, v::TextureFormat::RGBA8, 2, 2, 4, 0, false, 0);
    auto* texture = static_cast<TextureResource*>(mResources.GetResource(id));
    std::vector<uint8_t> pixels(16);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<uint8_t>(i + 1);

    // No pixel buffer: ignored.
    static_cast<TextureResource*>(mResources.GetResource(plain))->SetData(pixels.data(), 16, false);
    EXPECT_TRUE(mContext->mUploads.empty());
    EXPECT_TRUE(mDevice->mReleasedTextures.empty());

    texture->SetData(pixels.data(), 16, false);
    ASSERT_EQ(mContext->mUploads.size(), 1u);
    const auto& upload = mContext->mUploads[0];
    EXPECT_EQ(upload.mTexture, texture);
    EXPECT_FALSE(upload.mRegion);
    EXPECT_EQ(upload.mWidth, 2);
    EXPECT_EQ(upload.mHeight, 2);
    EXPECT_EQ(upload.mFormat, v::TextureFormat::RGBA8);
    EXPECT_EQ(upload.mPixels, pixels);

    pixels[0] = 99;
    // Four bytes of sixteen: data shorter than the buffer is accepted. The upload count stays at
    // 1, and a release is counted in its place.
    texture->SetData(pixels.data(), 4, true);
    EXPECT_EQ(mContext->mUploads.size(), 1u);
    EXPECT_EQ(mDevice->CountReleases(texture), 1);
    EXPECT_EQ(texture->mData[0], 99);

    // More bytes than the buffer holds: refused, nothing copied.
    std::vector<uint8_t> large(17, 7);
    // Seventeen bytes are one too many. The size is judged before any copying, so the first byte
    // remains 99 and does not become 7.
    texture->SetData(large.data(), large.size(), false);
    EXPECT_EQ(texture->mData[0], 99);
    EXPECT_EQ(mContext->mUploads.size(), 1u);
    EXPECT_EQ(mLog->Entries().back().mPriority, Poco::Message::PRIO_ERROR);

    // Without a current context the device is told to make the texture again instead.
    v::test::NullRenderContext::ClearCurrent();
    texture->SetData(pixels.data(), 16, false);
    EXPECT_EQ(mContext->mUploads.size(), 1u);
    EXPECT_EQ(mDevice->CountReleases(texture), 2);

    mResources.RemoveResource(id);
    mResources.RemoveResource(plain);
}

TEST_F(ResourceTest, UpdateRegionWritesTheRectangleAndUploadsOnlyIt)
{
    const std::string id = Id("atlas");
    mResources.CreateTextureResource(id, v::TextureFormat::A8, 4, 3, 1, 0, true, 0);
    auto* atlas = static_cast<TextureResource*>(mResources.GetResource(id));
    const uint8_t glyph[] = {1, 2, 3, 4};
    // The rectangle starts at column 1 of row 1 in a picture 4 wide, so its rows land at bytes 5
    // and 9, while the source rows follow each other without a gap, at 0 and 2.
    atlas->UpdateRegion(1, 1, 2, 2, glyph);
    const std::vector<uint8_t> expected = {0, 0, 0, 0, //
                                           0, 1, 2, 0, //
                                           0, 3, 4, 0};
    EXPECT_EQ(atlas->mData, expected);
    ASSERT_EQ(mContext->mUploads.size(), 1u);
    const auto& upload = mContext->mUploads[0];
    EXPECT_TRUE(upload.mRegion);
    EXPECT_EQ(upload.mX, 1);
    EXPECT_EQ(upload.mY, 1);
    EXPECT_EQ(upload.mWidth, 2);
    EXPECT_EQ(upload.mHeight, 2);
    EXPECT_EQ(upload.mPixels, std::vector<uint8_t>(glyph, glyph + 4));

    // Each rectangle breaks a bound: 3 + 2 exceeds the width of 4, 2 + 2 exceeds the height of 3,
    // and a side of zero or less is no rectangle. With INT_MAX the sum of offset and size
    // overflows an int, so the bounds cannot be tested by plainly adding the two.
    const int32_t refused[][4] = {
        {-1, 0, 1, 1}, {0, -1, 1, 1}, {3, 0, 2, 1}, {0, 2, 1, 2}, {0, 0, 0, 1},
        {0, 0, 1, -1}, {INT_MAX, 0, 1, 1}, {1, 1, INT_MAX, 1},
    };
    const uint8_t big[16] = {9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9};
    for (const auto& r : refused) {
        atlas->UpdateRegion(r[0], r[1], r[2], r[3], big);
        EXPECT_EQ(atlas->mData, expected) << r[0] << "," << r[1] << " " << r[2] << "x" << r[3];
    }
    EXPECT_EQ(mContext->mUploads.size(), 1u);

    // Multi-byte pixels: whole pixels per row at the full width.
    const std::string rgba = Id("rgba");
    mResources.CreateTextureResource(rgba, v::TextureFormat::RGBA8, 2, 2, 4, 0, true, 0);
    auto* colour = static_cast<TextureResource*>(mResources.GetResource(rgba));
    const uint8_t pixel[] = {10, 20, 30, 40};
    colour->UpdateRegion(1, 1, 1, 1, pixel);
    // Pixel (1, 1) of a picture 2 wide is the fourth, at byte (1 * 2 + 1) * 4 = 12. The twelve
    // bytes before it must stay zero.
    EXPECT_EQ(std::vector<uint8_t>(colour->mData.begin() + 12, colour->mData.end()),
              std::vector<uint8_t>(pixel, pixel + 4));
    EXPECT_TRUE(std::all_of(colour->mData.begin(), colour->mData.begin() + 12, [](uint8_t b) { return b == 0; }));
    EXPECT_EQ(mContext->mUploads.back().mPixels, std::vector<uint8_t>(pixel, pixel + 4));

    mResources.RemoveResource(id);
    mResources.RemoveResource(rgba);
}

TEST_F(ResourceTest, TextureCubeNeedsAllSixFaces)
{
    std::array<std::string, 6> ids;
    for (size_t i = 0; i < ids.size(); ++i) {
        ids[i] = Id("face" + std::to_string(i));
        mResources.CreateTextureResource(ids[i], v::TextureFormat::RGBA8, 8, 8, 4, 0, false, 0);
    }
    std::unique_ptr<v::TextureCube> cube(mResources.GetTextureCube(ids));
    ASSERT_NE(cube, nullptr);
    // The faces keep the order of the ids passed in, so the last id is face 5.
    EXPECT_EQ(cube->mFaces[5].Get(), mResources.GetResource(ids[5]));
    mResources.RemoveResource(ids[3]);
    // One absent face of six is enough for null; no incomplete cube is returned.
    EXPECT_EQ(mResources.GetTextureCube(ids), nullptr);
    for (const std::string& id : ids)
        mResources.RemoveResource(id);
}
