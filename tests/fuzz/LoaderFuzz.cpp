// libFuzzer entry points for the project loader: every input is written to a file and opened the way
// the program opens a project; each document that comes back must save and read back unchanged.

#include "tests/fuzz/FuzzArguments.h"
#include "tests/fuzz/LoaderFuzzSeeds.h"

#include "document/ZTDocument.h"
#include "project/ZTLoader.h"

#include "tests/support/NullRenderDevice.h"
#include "v/core/logging/v_Log.h"
#include "v/assets/resources/v_Resources.h"

#include <ZentropeShaders.h>

#include <Poco/Logger.h>
#include <Poco/NullChannel.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::string gInputPath;
v::test::NullRenderDevice* gDevice = nullptr;

void RemoveScratchFolder()
{
    std::error_code error;
    std::filesystem::remove_all(std::filesystem::path(gInputPath).parent_path(), error);
}

bool WriteInput(const uint8_t* data, size_t size)
{
    FILE* file = std::fopen(gInputPath.c_str(), "wb");
    if (!file)
        return false;
    const bool written = size == 0 || std::fwrite(data, 1, size, file) == size;
    return std::fclose(file) == 0 && written;
}

// Whatever the loader made of a file, saving it must give a file that loads into the same document.
// The copy goes to the input's path, so that stored relative paths resolve as they did.
void CheckReadsBack(ZTDocument* document)
{
    const std::string element = ZTLoader::WriteDocument(document);
    const std::string text = ZTLoader::WriteExport(document);
    if (!WriteInput(reinterpret_cast<const uint8_t*>(text.data()), text.size())) {
        std::perror("zt_loader_fuzz: cannot write the input file");
        std::abort();
    }
    const auto again = ZTLoader::Load(gInputPath);
    const std::string elementAgain = again.size() == 1 ? ZTLoader::WriteDocument(again.front().get()) : std::string();
    if (elementAgain != element) {
        std::fprintf(stderr, "zt_loader_fuzz: a loaded document does not read back the same (%zu documents)\n"
                             "written:\n%s\nread back and written again:\n%s\n",
                     again.size(), element.c_str(), elementAgain.c_str());
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    // The application's built-in shaders, which new passes copy.
    gDevice = v::test::NullRenderDevice::Install();
    v::Resources::GetInstance().LoadShadersFromMemory(v::embedded::ZentropeShaders(),
                                                     v::embedded::ZentropeShaders_size());

    WriteSeedsWhenAsked(*argc, *argv, WriteLoaderSeeds);

    // Messages are still composed, so their formatting is exercised, but go nowhere: a line per
    // input would cost more than the load.
    v::GetLogger("zt.LoaderFuzz");
    Poco::Logger::setChannel("", new Poco::NullChannel);

    std::string folder = (std::filesystem::temp_directory_path() / "zt-loader-fuzz-XXXXXX").string();
    if (!mkdtemp(folder.data())) {
        std::perror("zt_loader_fuzz: no scratch folder");
        std::exit(EXIT_FAILURE);
    }
    gInputPath = folder + "/input.ztproj";
    std::atexit(RemoveScratchFolder);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!WriteInput(data, size)) {
        std::perror("zt_loader_fuzz: cannot write the input file");
        std::abort();
    }
    for (const std::unique_ptr<ZTDocument>& document : ZTLoader::Load(gInputPath))
        CheckReadsBack(document.get());
    // The stand-in device lists every release; keep the lists from growing over millions of inputs.
    gDevice->mReleasedTextures.clear();
    gDevice->mReleasedShaders.clear();
    return 0;
}
