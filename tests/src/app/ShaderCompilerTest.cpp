// The compile worker: what it reports for a pass's texts, and that of a pass's jobs only the newest
// counts, with the work for replaced ones dropped.
#include "app/ZTShaderCompiler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kFragment = 4;
constexpr int kVertex = 0;

// Compiles texts without "bad" and links programs without "unlinked"; with a gate, every compile first
// waits until the test opens it.
class FakeCompileContext : public v::ShaderCompileContext {
public:
    FakeCompileContext(bool threaded, bool gated) : mThreaded(threaded), mOpen(!gated) {}

    bool IsThreaded() const override { return mThreaded; }
    void Attach() override {}
    void Detach() override {}

    bool CompileShader(int, const std::string& source, std::string& log) override
    {
        std::unique_lock<std::mutex> lock(mMutex);
        mCompiled.push_back(source);
        mStarts.push_back(std::chrono::steady_clock::now());
        mChanged.notify_all();
        mChanged.wait(lock, [this] { return mOpen; });
        log = "log of " + source;
        return source.find("bad") == std::string::npos;
    }

    std::unique_ptr<v::ShaderBuild> LinkProgram(const std::string (&sources)[v::ShaderStage::COUNT],
                                                std::string& log) override
    {
        for (const std::string& source : sources) {
            if (source.find("unlinked") != std::string::npos) {
                log = "link error";
                return nullptr;
            }
        }
        return std::make_unique<v::ShaderBuild>();
    }

    void Open()
    {
        const std::lock_guard<std::mutex> lock(mMutex);
        mOpen = true;
        mChanged.notify_all();
    }

    // True once the text's compile has started, within a generous deadline.
    bool WaitUntilCompiling(const std::string& text)
    {
        std::unique_lock<std::mutex> lock(mMutex);
        return mChanged.wait_for(lock, std::chrono::minutes(1), [&] {
            return std::find(mCompiled.begin(), mCompiled.end(), text) != mCompiled.end();
        });
    }

    std::vector<std::string> Compiled()
    {
        const std::lock_guard<std::mutex> lock(mMutex);
        return mCompiled;
    }

    // When the text's first compile started.
    std::chrono::steady_clock::time_point StartOf(const std::string& text)
    {
        const std::lock_guard<std::mutex> lock(mMutex);
        const auto found = std::find(mCompiled.begin(), mCompiled.end(), text);
        return found == mCompiled.end() ? std::chrono::steady_clock::time_point() : mStarts[size_t(found - mCompiled.begin())];
    }

private:
    const bool mThreaded;
    std::mutex mMutex;
    std::condition_variable mChanged;
    bool mOpen;
    std::vector<std::string> mCompiled;
    std::vector<std::chrono::steady_clock::time_point> mStarts;
};

ZTShaderCompiler::Job FragmentJob(uintptr_t key, const std::string& text)
{
    ZTShaderCompiler::Job job;
    job.mKey = key;
    job.mStages[kFragment] = {true, true, text, "current"};
    return job;
}

// Everything the worker hands back until it has nothing left.
std::vector<ZTShaderCompiler::Result> Drain(ZTShaderCompiler& compiler)
{
    std::vector<ZTShaderCompiler::Result> results;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (compiler.IsBusy() && std::chrono::steady_clock::now() < deadline) {
        for (ZTShaderCompiler::Result& result : compiler.TakeResults())
            results.push_back(std::move(result));
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return results;
}

TEST(ShaderCompiler, ReportsCompilesAndTheLinkOfEachPassProgram)
{
    struct Row {
        const char* what;
        ZTShaderCompiler::Stage vertex;
        ZTShaderCompiler::Stage fragment;
        bool validate;
        bool compiled;
        bool linkChecked;
        bool linked;
    };
    const ZTShaderCompiler::Stage kept{true, false, "", "vertex"};
    const Row rows[] = {
        {"new text", kept, {true, true, "good", "old"}, false, true, true, true},
        {"compile error", kept, {true, true, "bad", "old"}, false, false, false, false},
        {"link error", kept, {true, true, "good unlinked", "old"}, false, true, true, false},
        // Without a current text that compiles there is nothing to link against.
        {"broken partner", {true, false, "", "bad vertex"}, {true, true, "good", "old"}, false, true, false, false},
        // A stage the device does not draw is reported on but not linked.
        {"not drawn", kept, {false, true, "good unlinked", "old"}, false, true, false, false},
        {"validation", kept, {true, true, "this is not glsl", "old"}, true, false, false, false},
    };
    for (const bool threaded : {true, false}) {
        auto owned = std::make_unique<FakeCompileContext>(threaded, false);
        FakeCompileContext* context = owned.get();
        ZTShaderCompiler compiler(std::move(owned));
        for (const Row& row : rows) {
            ZTShaderCompiler::Job job;
            job.mKey = 1;
            job.mValidate = row.validate;
            job.mStages[kVertex] = row.vertex;
            job.mStages[kFragment] = row.fragment;
            const uint64_t ticket = compiler.Submit(std::move(job));
            std::vector<ZTShaderCompiler::Result> results = Drain(compiler);
            ASSERT_EQ(results.size(), 1u) << row.what;
            const ZTShaderCompiler::Result& result = results[0];
            EXPECT_EQ(result.mTicket, ticket);
            EXPECT_EQ(result.mCompiled[kFragment], row.compiled) << row.what;
            EXPECT_EQ(result.mLinkChecked, row.linkChecked) << row.what;
            EXPECT_EQ(result.mLinked, row.linked) << row.what;
            EXPECT_EQ(result.mBuild != nullptr, row.linked) << row.what;
            EXPECT_EQ(result.mLinkLog, row.linkChecked && !row.linked ? "link error" : "") << row.what;
            // The kept stage is only linked: its log stays empty.
            EXPECT_TRUE(result.mLogs[kVertex].empty()) << row.what;
            if (row.validate)
                EXPECT_NE(result.mLogs[kFragment].find("ERROR"), std::string::npos) << result.mLogs[kFragment];
            else
                EXPECT_EQ(result.mLogs[kFragment], "log of " + row.fragment.mText) << row.what;
        }
        // Validation failed before the driver saw the text.
        const std::vector<std::string> compiled = context->Compiled();
        EXPECT_EQ(std::count(compiled.begin(), compiled.end(), "this is not glsl"), 0);
    }
}

TEST(ShaderCompiler, OnlyThePassNewestJobIsDoneAndHandedBack)
{
    auto owned = std::make_unique<FakeCompileContext>(true, true);
    FakeCompileContext* context = owned.get();
    ZTShaderCompiler compiler(std::move(owned));
    const uint64_t first = compiler.Submit(FragmentJob(1, "a"));
    // Submitting never waits for the driver: the first compile is still held at the gate.
    ASSERT_TRUE(context->WaitUntilCompiling("a"));
    const uint64_t replaced = compiler.Submit(FragmentJob(1, "b"));
    // A pause as a busy machine makes between two texts: the pass's newest then waits a little for a
    // next one, and the other pass's job may run first.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const uint64_t newest = compiler.Submit(FragmentJob(1, "c"));
    const uint64_t other = compiler.Submit(FragmentJob(2, "d"));
    EXPECT_TRUE(compiler.IsBusy());
    EXPECT_LT(first, replaced);
    context->Open();

    std::vector<ZTShaderCompiler::Result> results = Drain(compiler);
    ASSERT_EQ(results.size(), 2u);
    std::sort(results.begin(), results.end(), [](const auto& x, const auto& y) { return x.mKey < y.mKey; });
    EXPECT_EQ(results[0].mTicket, newest);
    EXPECT_EQ(results[0].mLogs[kFragment], "log of c");
    EXPECT_EQ(results[1].mTicket, other);
    EXPECT_EQ(results[1].mKey, 2u);
    // "a" stopped after its compile, before its link; "b" was replaced while it waited.
    std::vector<std::string> compiled = context->Compiled();
    ASSERT_FALSE(compiled.empty());
    EXPECT_EQ(compiled.front(), "a");
    std::sort(compiled.begin() + 1, compiled.end());
    EXPECT_EQ(compiled, (std::vector<std::string>{"a", "c", "d"}));
}

// Texts that come faster than the driver compiles them, as keys are typed: the newest waits about one and
// a half of their intervals for a still newer one before the driver takes it.
TEST(ShaderCompiler, TextsFasterThanTheDriverWaitForTheNextBeforeTheyStart)
{
    using Clock = std::chrono::steady_clock;
    // A machine so busy that two submits 100 ms apart end up further apart than keys are typed gives
    // nothing to see: such a round is tried again.
    for (int round = 0; round < 5; ++round) {
        auto owned = std::make_unique<FakeCompileContext>(true, true);
        FakeCompileContext* context = owned.get();
        ZTShaderCompiler compiler(std::move(owned));
        compiler.Submit(FragmentJob(1, "a"));
        ASSERT_TRUE(context->WaitUntilCompiling("a"));
        // The driver takes at least 600 ms for "a"; "b" and "c" come 100 ms or more apart meanwhile.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        const Clock::time_point beforeB = Clock::now();
        compiler.Submit(FragmentJob(1, "b"));
        const Clock::time_point afterB = Clock::now();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const Clock::time_point beforeC = Clock::now();
        compiler.Submit(FragmentJob(1, "c"));
        const Clock::time_point afterC = Clock::now();
        context->Open();
        ASSERT_EQ(Drain(compiler).size(), 1u);
        if (afterC - beforeB > std::chrono::milliseconds(400))
            continue;
        EXPECT_EQ(context->Compiled(), (std::vector<std::string>{"a", "c"}));
        EXPECT_GE(context->StartOf("c"), beforeC + (beforeC - afterB) * 3 / 2);
        return;
    }
    GTEST_SKIP() << "the machine never kept two submits within 400 ms";
}

// What the tile draws of the contexts below share with the test: a stuck draw ends once the test opens it.
struct TileDraws {
    std::mutex mMutex;
    std::condition_variable mChanged;
    bool mOpen = false;
    int mStarted = 0;
    int mDetached = 0;

    void Open()
    {
        const std::lock_guard<std::mutex> lock(mMutex);
        mOpen = true;
        mChanged.notify_all();
    }
    bool WaitUntil(const std::function<bool()>& state)
    {
        std::unique_lock<std::mutex> lock(mMutex);
        return mChanged.wait_for(lock, std::chrono::minutes(1), state);
    }
};

// Draws tiles of the programs it links: one whose fragment text is "slower" takes 20 ms, "much slower" 60 ms,
// one that is "stuck" does not end until the test lets it, any other ends at once.
class TileDrawingContext : public FakeCompileContext {
public:
    explicit TileDrawingContext(std::shared_ptr<TileDraws> draws) : FakeCompileContext(true, false), mDraws(std::move(draws)) {}

    void Detach() override
    {
        const std::lock_guard<std::mutex> lock(mDraws->mMutex);
        ++mDraws->mDetached;
        mDraws->mChanged.notify_all();
    }
    std::unique_ptr<v::ShaderBuild> LinkProgram(const std::string (&sources)[v::ShaderStage::COUNT],
                                                std::string& log) override
    {
        mText = sources[kFragment];
        return FakeCompileContext::LinkProgram(sources, log);
    }
    bool StartTileDraw(const v::ShaderBuild&, const Tile& tile) override
    {
        mTile = tile;
        const std::lock_guard<std::mutex> lock(mDraws->mMutex);
        ++mDraws->mStarted;
        mDraws->mChanged.notify_all();
        return true;
    }
    bool FinishTileDraw() override
    {
        if (mText == "slower")
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (mText == "much slower")
            std::this_thread::sleep_for(std::chrono::milliseconds(60));
        if (mText == "stuck") {
            std::unique_lock<std::mutex> lock(mDraws->mMutex);
            mDraws->mChanged.wait(lock, [this] { return mDraws->mOpen; });
        }
        return false;
    }

    Tile mTile;

private:
    std::shared_ptr<TileDraws> mDraws;
    std::string mText;
};

// A target so large that the tile's share of the frame bound is a few microseconds.
ZTShaderCompiler::Job TargetJob(const std::string& text)
{
    ZTShaderCompiler::Job job = FragmentJob(1, text);
    job.mTargetWidth = 4096;
    job.mTargetHeight = 2048;
    return job;
}

TEST(ShaderCompiler, AProgramTooSlowToDrawIsRefusedAndAStuckDrawIsLeftToANewWorker)
{
    using Clock = std::chrono::steady_clock;
    auto draws = std::make_shared<TileDraws>();
    auto owned = std::make_unique<TileDrawingContext>(draws);
    TileDrawingContext* first = owned.get();
    int made = 0;
    ZTShaderCompiler compiler(std::move(owned), [&] {
        ++made;
        return std::make_unique<TileDrawingContext>(draws);
    });

    std::vector<ZTShaderCompiler::Result> results;
    compiler.Submit(TargetJob("quick"));
    results = Drain(compiler);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_FALSE(results[0].mTooSlow);
    EXPECT_NE(results[0].mBuild, nullptr);
    // The last tile drawn is the whole tile, about a 900th of the target; "resolution" reads the whole target.
    EXPECT_EQ(first->mTile.mWidth, 97);
    EXPECT_EQ(first->mTile.mHeight, 97);
    EXPECT_EQ(first->mTile.mTargetWidth, 4096);
    EXPECT_EQ(first->mTile.mTargetHeight, 2048);

    // On the first, 4x4 tile 20 ms is more than 10,000 s for the target: refused without a larger tile, after
    // the draws again that a busy machine may call for; a draw slow beyond doubt is not drawn again.
    const struct {
        const char* text;
        int draws;
    } slow[] = {{"slower", ZTShaderCompiler::kTileDraws}, {"much slower", 1}};
    for (const auto& row : slow) {
        SCOPED_TRACE(row.text);
        const int before = draws->mStarted;
        compiler.Submit(TargetJob(row.text));
        results = Drain(compiler);
        ASSERT_EQ(results.size(), 1u);
        EXPECT_TRUE(results[0].mTooSlow);
        EXPECT_EQ(results[0].mBuild, nullptr);
        EXPECT_EQ(results[0].mDrawLog.rfind(ZTShaderCompiler::kTooSlow, 0), 0u) << results[0].mDrawLog;
        EXPECT_NE(results[0].mDrawLog.find("a 4096x2048 frame would take about"), std::string::npos) << results[0].mDrawLog;
        EXPECT_NE(results[0].mDrawLog.find("a 4x4 part of it took"), std::string::npos) << results[0].mDrawLog;
        EXPECT_EQ(draws->mStarted - before, row.draws);
    }
    EXPECT_EQ(made, 0);

    // A draw that does not end is refused once its grace has passed; its worker is left to it, and a new
    // one compiles and draws the next text meanwhile.
    const Clock::time_point submitted = Clock::now();
    compiler.Submit(TargetJob("stuck"));
    results = Drain(compiler);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_GE(Clock::now() - submitted, ZTShaderCompiler::kDrawGrace);
    EXPECT_TRUE(results[0].mTooSlow);
    EXPECT_NE(results[0].mDrawLog.find("would take more than"), std::string::npos) << results[0].mDrawLog;
    EXPECT_EQ(made, 1);
    EXPECT_EQ(compiler.AbandonedWorkers(), 1u);
    compiler.Submit(TargetJob("quick again"));
    results = Drain(compiler);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_FALSE(results[0].mTooSlow);
    EXPECT_EQ(results[0].mLogs[kFragment], "log of quick again");

    // Once its draw ends, the worker left behind ends and is joined.
    draws->Open();
    const Clock::time_point deadline = Clock::now() + std::chrono::minutes(1);
    while (compiler.AbandonedWorkers() != 0 && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(compiler.AbandonedWorkers(), 0u);
}

TEST(ShaderCompiler, AnEndingCompilerDoesNotWaitForAStuckDraw)
{
    using Clock = std::chrono::steady_clock;
    auto draws = std::make_shared<TileDraws>();
    auto compiler = std::make_unique<ZTShaderCompiler>(std::make_unique<TileDrawingContext>(draws),
                                                       [&] { return std::make_unique<TileDrawingContext>(draws); });
    compiler->Submit(TargetJob("stuck"));
    ASSERT_TRUE(draws->WaitUntil([&] { return draws->mStarted == 1; }));
    const Clock::time_point start = Clock::now();
    compiler.reset();
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(1));
    // Let go, the worker ends its draw and leaves its context without touching the compiler that is gone
    // (AddressSanitizer watches).
    const int detached = draws->mDetached;
    draws->Open();
    EXPECT_TRUE(draws->WaitUntil([&] { return draws->mDetached > detached; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

} // namespace
