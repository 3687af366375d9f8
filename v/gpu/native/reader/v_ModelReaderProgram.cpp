// The model reader: imports one model file in a process of its own and writes its geometry, or why it cannot
// be read, to its answer descriptor (v_ModelStream.h). The importer's faults end this process only.
//   zentrope-model-reader <pid of the program> <file>
#include "v/gpu/meshes/v_Mesh.h"
#include "v/gpu/meshes/v_ModelFormats.h"
#include "v/gpu/meshes/v_ModelStream.h"

#include <assimp/BaseImporter.h>
#include <assimp/DefaultIOSystem.h>
#include <assimp/Importer.hpp>
#include <assimp/importerdesc.h>
#include <assimp/scene.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kUsage = 2;

bool WriteAll(const void* data, size_t size)
{
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t written = ::write(v::kModelAnswerDescriptor, bytes, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        bytes += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

// The answer is all this process does: it ends as soon as it is written, before any of the importer's
// tearing down.
[[noreturn]] void Answer(bool written)
{
    ::_exit(written ? EXIT_SUCCESS : EXIT_FAILURE);
}

[[noreturn]] void Refuse(const std::string& reason)
{
    Answer(v::WriteModelRefusal(reason, WriteAll));
}

void Limit(int resource, rlim_t soft, rlim_t hard)
{
    const rlimit limit{soft, hard};
    if (::setrlimit(resource, &limit) != 0)
        ::_exit(kUsage);
}

// A regular file within the cap; the reason when it is not. Opened without waiting: a pipe or a device
// named like a model would hold the reader until its deadline.
bool CheckFile(const std::string& path, std::string& head, std::string& reason)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        reason = "the file cannot be opened: " + std::string(std::strerror(errno));
        return false;
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        reason = "not a regular file";
    } else if (static_cast<uint64_t>(status.st_size) > v::kMaxModelFileBytes) {
        reason = "the file is larger than " + std::to_string(v::kMaxModelFileBytes >> 20) + " MiB";
    } else {
        head.resize(v::kModelHeadBytes);
        size_t got = 0;
        while (got < head.size()) {
            const ssize_t n = ::read(fd, head.data() + got, head.size() - got);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            got += static_cast<size_t>(n);
        }
        head.resize(got);
    }
    ::close(fd);
    return reason.empty();
}

// The importer reads the model under a name that carries its format's extension, so that only that format's
// reader answers to it, and other files the model names (materials, buffers) only when they are regular
// files within the cap.
class ReaderFiles : public Assimp::DefaultIOSystem {
public:
    ReaderFiles(std::string name, std::string path)
        : mName(std::move(name))
        , mPath(std::move(path))
    {
    }

    bool Exists(const char* file) const override { return file && Readable(Real(file)); }

    Assimp::IOStream* Open(const char* file, const char* mode) override
    {
        if (!file || !mode || std::strpbrk(mode, "wa+") || !Readable(Real(file)))
            return nullptr;
        return DefaultIOSystem::Open(Real(file).c_str(), mode);
    }

private:
    std::string Real(const char* file) const { return file == mName ? mPath : std::string(file); }

    static bool Readable(const std::string& path)
    {
        struct stat status {};
        return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
               static_cast<uint64_t>(status.st_size) <= v::kMaxModelFileBytes;
    }

    const std::string mName;
    const std::string mPath;
};

bool ListsExtension(const char* list, const std::string& extension)
{
    std::istringstream words(list ? list : "");
    for (std::string word; words >> word;)
        if (word == extension)
            return true;
    return false;
}

bool EndsWithNoCase(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && ::strcasecmp(text.c_str() + text.size() - end.size(), end.c_str()) == 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
        return kUsage;
    // Ends with the program, and not at all when the program has already gone.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (std::to_string(::getppid()) != argv[1])
        return kUsage;
    struct stat answer {};
    if (::fstat(v::kModelAnswerDescriptor, &answer) != 0 || !S_ISFIFO(answer.st_mode))
        return kUsage;
    // A crash leaves no core file behind.
    Limit(RLIMIT_CORE, 0, 0);
    Limit(RLIMIT_AS, v::kModelReaderMemoryMiB << 20, v::kModelReaderMemoryMiB << 20);
    // The soft limit's signal comes first, so the program can tell time from a crash.
    Limit(RLIMIT_CPU, v::kModelReaderSeconds, v::kModelReaderSeconds + 1);
    std::set_new_handler([] { ::_exit(v::kModelReaderOutOfMemory); });

    const std::string path = argv[2];
    std::string head;
    std::string reason;
    if (!CheckFile(path, head, reason))
        Refuse(reason);
    const v::ModelFormat format = v::DetectModelFormat(head);
    if (format == v::ModelFormat::NONE)
        Refuse("its content is not in a model format the program reads (" + v::ModelFormatList() + ")");
    const std::string extension = v::ModelFormatExtension(format);
    const std::string name = EndsWithNoCase(path, "." + extension) ? path : path + "." + extension;

    Assimp::Importer importer;
    std::vector<std::unique_ptr<Assimp::BaseImporter>> others;
    for (size_t i = 0; i < importer.GetImporterCount(); ++i)
        if (!ListsExtension(importer.GetImporterInfo(i)->mFileExtensions, extension))
            others.emplace_back(importer.GetImporter(i));
    for (const auto& other : others)
        importer.UnregisterLoader(other.get());
    importer.SetIOHandler(new ReaderFiles(name, path));

    const aiScene* scene = importer.ReadFile(name, v::Mesh::IMPORT_FLAGS);
    if (!scene)
        Refuse("the importer cannot read it: " + std::string(importer.GetErrorString()));
    v::MeshGeometry geometry;
    if (!v::Mesh::ReadScene(scene, geometry, &reason))
        Refuse(reason);
    Answer(v::WriteModelGeometry(geometry, WriteAll));
}
