#pragma once

#include "tests/support/TestIdentity.h"
#include "render/ZTRecorder.h"

#include "v/app/application/v_App.h"
#include "v/core/time/v_Clock.h"
#include "v/assets/resources/v_Resources.h"
#include "v/gpu/textures/v_Texture.h"

#include <Poco/Pipe.h>
#include <Poco/PipeStream.h>
#include <Poco/Process.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace recorder_test {

namespace fs = std::filesystem;

// "Zentrope YYYY-MM-DD at HH.MM.SS ", a digit where the pattern has '#'.
inline bool IsPrefixName(const std::string& name)
{
    const std::string pattern = "Zentrope ####-##-## at ##.##.## ";
    if (name.size() != pattern.size())
        return false;
    for (size_t i = 0; i < pattern.size(); ++i)
        if (pattern[i] == '#' ? !std::isdigit(static_cast<unsigned char>(name[i])) : name[i] != pattern[i])
            return false;
    return true;
}

// The prefix, a frame number of at least four digits and one of the three extensions.
inline bool IsRecordedName(const std::string& name)
{
    const size_t prefix = std::string("Zentrope ####-##-## at ##.##.## ").size();
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot < prefix + 4 || !IsPrefixName(name.substr(0, prefix)))
        return false;
    for (size_t i = prefix; i < dot; ++i)
        if (!std::isdigit(static_cast<unsigned char>(name[i])))
            return false;
    const std::string extension = name.substr(dot);
    return extension == ".png" || extension == ".tga" || extension == ".bmp";
}

// The application object with its documents folder inside the test's own HOME, so that tests running
// side by side never see each other's files.
inline std::unique_ptr<v::App> MakeApp()
{
    fs::create_directories(fs::path(std::getenv("HOME")) / "Documents");
    return std::make_unique<v::App>(v::TestIdentity());
}

// Recorded files in the documents folder, sorted by name (so by frame number below 10000).
inline std::vector<fs::path> RecordedFiles()
{
    std::vector<fs::path> files;
    const fs::path folder = v::App::GetInstance()->GetDocPath();
    if (!fs::is_directory(folder))
        return files;
    for (const auto& entry : fs::directory_iterator(folder))
        if (IsRecordedName(entry.path().filename().string()))
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

struct Image {
    int mWidth = 0;
    int mHeight = 0;
    std::vector<uint8_t> mPixels; // RGBA, top row first
};

// Decoded outside this program, by the Python decoder beside the tests.
inline Image Decode(const fs::path& file)
{
    Poco::Pipe out;
    Poco::ProcessHandle handle = Poco::Process::launch("python3", {ZT_DECODER, file.string()}, nullptr, &out, nullptr);
    Poco::PipeInputStream stream(out);
    Image image;
    stream >> image.mWidth >> image.mHeight;
    std::string row;
    while (stream >> row)
        for (size_t i = 0; i + 1 < row.size(); i += 2)
            image.mPixels.push_back(static_cast<uint8_t>(std::stoi(row.substr(i, 2), nullptr, 16)));
    EXPECT_EQ(handle.wait(), 0) << file;
    return image;
}

// An RGBA8 texture whose pixel buffer rows hold distinct values.
inline std::unique_ptr<v::Texture2D> MakeTexture(const std::string& id, int width, int height)
{
    v::Resources& resources = v::Resources::GetInstance();
    resources.CreateTextureResource(id, v::TextureFormat::RGBA8, width, height, 4, 0, true, 0);
    auto* resource = static_cast<v::TextureResource*>(resources.GetResource(id));
    for (size_t i = 0; i < resource->mData.size(); ++i)
        resource->mData[i] = static_cast<uint8_t>(i * 7 + 1);
    return std::unique_ptr<v::Texture2D>(resources.GetTexture2D(id));
}

// The bytes of the texture's buffer rows in the order the recorder writes them: read-back gives the
// buffer's last row first.
inline std::vector<uint8_t> ExpectedPixels(const v::Texture2D& texture)
{
    const v::TextureResource* resource = texture.mResource.Get();
    const size_t row = static_cast<size_t>(resource->mWidth) * 4;
    std::vector<uint8_t> pixels;
    for (int y = resource->mHeight - 1; y >= 0; --y)
        pixels.insert(pixels.end(), resource->mData.begin() + y * row, resource->mData.begin() + (y + 1) * row);
    return pixels;
}

// Drives the recorder's clock: each Tick moves past the capture interval.
class ClockGuard {
public:
    ClockGuard() { v::SetClockSource(&mClock); }
    ~ClockGuard() { v::SetClockSource(nullptr); }
    void Tick() { mClock.AdvanceMilliseconds(ZTRecorderIMG::CAPTURE_INTERVAL_MS + 1.0); }
    void Advance(double milliseconds) { mClock.AdvanceMilliseconds(milliseconds); }

private:
    v::ManualClock mClock;
};

} // namespace recorder_test
