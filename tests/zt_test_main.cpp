#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

// Tests never touch the real home: every test process gets a fresh temporary HOME.
int main(int argc, char** argv)
{
    std::string pattern = (std::filesystem::temp_directory_path() / "zt-test-home-XXXXXX").string();
    const char* home = mkdtemp(pattern.data());
    if (home) {
        setenv("HOME", home, 1);
        setenv("XDG_CONFIG_HOME", (std::string(home) + "/.config").c_str(), 1);
        setenv("XDG_DATA_HOME", (std::string(home) + "/.local/share").c_str(), 1);
    }
    testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    if (home) {
        std::error_code ec;
        std::filesystem::remove_all(home, ec);
    }
    return result;
}
