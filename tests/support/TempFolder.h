#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace zt::test {

// A fresh, empty folder below the test process's private HOME (see zt_test_main.cpp), so tests running
// side by side never share one.
inline std::string MakeTempDir(const std::string& name)
{
    const std::filesystem::path dir = std::filesystem::path(std::getenv("HOME")) / name;
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir.string();
}

inline std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteAll(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

} // namespace zt::test
