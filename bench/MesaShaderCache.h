#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace zt::bench {

// Points Mesa's shader cache at an empty folder of this run's own, removed again at the end. A cache
// filled by an earlier run answers for the compiler: the driver's figures would then be lookups. Made
// before the first GL context, which reads the setting when it starts.
class FreshMesaShaderCache {
public:
    FreshMesaShaderCache()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "zt-bench-mesa-cache-XXXXXX").string();
        if (mkdtemp(pattern.data())) {
            mPath = pattern;
            setenv("MESA_SHADER_CACHE_DIR", mPath.c_str(), 1);
        }
    }
    FreshMesaShaderCache(const FreshMesaShaderCache&) = delete;
    FreshMesaShaderCache& operator=(const FreshMesaShaderCache&) = delete;
    ~FreshMesaShaderCache()
    {
        std::error_code ignored;
        if (!mPath.empty())
            std::filesystem::remove_all(mPath, ignored);
    }

    // Empty when no folder could be made; the driver then keeps its own setting.
    const std::string& GetPath() const { return mPath; }

private:
    std::string mPath;
};

} // namespace zt::bench
