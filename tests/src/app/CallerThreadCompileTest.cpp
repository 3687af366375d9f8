// The compile worker on a device that compiles on the caller's thread: such a device links nothing, so
// an edit costs the compile of the new text alone, and the result claims no link check.
#include "app/ZTShaderCompiler.h"
#include "tests/support/NullRenderDevice.h"

#include <gtest/gtest.h>

#include <memory>

#include <string>
#include <vector>

namespace {

std::shared_ptr<const std::string> CurrentText(const char* text)
{
    return std::make_shared<const std::string>(text);
}


class CountingCompileDevice : public v::test::NullRenderDevice {
public:
    CountingCompileDevice() : NullRenderDevice("GL3", 330) {}

    bool CompileShader(int, const std::string& source, std::string& log) override
    {
        mCompiled.push_back(source);
        log = source.find("bad") == std::string::npos ? "" : "ERROR: 0:3: bad";
        return log.empty();
    }

    std::vector<std::string> mCompiled;
};

TEST(CallerThreadCompile, CompilesOnlyTheNewTextsAndChecksNoLink)
{
    CountingCompileDevice device;
    ZTShaderCompiler compiler(device.CreateShaderCompileContext());
    const struct {
        const char* text;
        bool compiled;
    } rows[] = {{"good", true}, {"bad", false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        device.mCompiled.clear();
        ZTShaderCompiler::Job job;
        job.mKey = 1;
        // The vertex stage draws with the text it has; the fragment stage has a new one.
        job.mStages[0] = {true, false, "", CurrentText("vertex")};
        job.mStages[4] = {true, true, row.text, CurrentText("fragment")};
        const uint64_t ticket = compiler.Submit(std::move(job));
        std::vector<ZTShaderCompiler::Result> results = compiler.TakeResults();
        ASSERT_EQ(results.size(), 1u);
        const ZTShaderCompiler::Result& result = results[0];
        EXPECT_EQ(result.mTicket, ticket);
        EXPECT_EQ(device.mCompiled, std::vector<std::string>{row.text});
        EXPECT_EQ(result.mCompiled[4], row.compiled);
        EXPECT_FALSE(result.mLinkChecked);
        EXPECT_EQ(result.mBuild, nullptr);
    }
}

} // namespace
