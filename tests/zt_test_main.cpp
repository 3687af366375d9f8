#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

// Defined only in test programs that link the windowing code, which knows of threads left inside the driver.
namespace v {
bool IsThreadLeftInDriver() __attribute__((weak));
}

namespace {

// Tests never touch the real home: each test starts in a fresh temporary HOME. The homes go when the
// process ends, since a suite's shared fixture may keep what it made in the first one.
class FreshHomes : public testing::EmptyTestEventListener {
public:
    FreshHomes() { MakeHome(); }
    ~FreshHomes() override
    {
        for (const std::string& home : mHomes) {
            std::error_code ec;
            std::filesystem::remove_all(home, ec);
        }
    }

    void OnTestStart(const testing::TestInfo&) override
    {
        // The first test keeps the home made for the suite's set-up.
        if (mUsed)
            MakeHome();
        mUsed = true;
    }

private:
    void MakeHome()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "zt-test-home-XXXXXX").string();
        const char* home = mkdtemp(pattern.data());
        if (!home)
            return;
        mHomes.emplace_back(home);
        setenv("HOME", home, 1);
        setenv("XDG_CONFIG_HOME", (std::string(home) + "/.config").c_str(), 1);
        setenv("XDG_DATA_HOME", (std::string(home) + "/.local/share").c_str(), 1);
    }

    std::vector<std::string> mHomes;
    bool mUsed = false;
};

} // namespace

int main(int argc, char** argv)
{
    auto* homes = new FreshHomes();
    testing::InitGoogleTest(&argc, argv);
    testing::UnitTest::GetInstance()->listeners().Append(homes);
    const int result = RUN_ALL_TESTS();
    // The listener list owns it and is never torn down before exit: remove the homes here.
    testing::UnitTest::GetInstance()->listeners().Release(homes);
    delete homes;
    // A compile worker left in a draw that nobody can stop still runs in the driver, whose libraries' and
    // statics' destructors would run under it: the process ends without them, as the program does.
    if (v::IsThreadLeftInDriver && v::IsThreadLeftInDriver()) {
        std::fflush(nullptr);
        ::_exit(result);
    }
    return result;
}
