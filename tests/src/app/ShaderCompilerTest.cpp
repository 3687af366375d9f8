// The compile worker: what it reports for a pass's texts, and that of a pass's jobs only the newest
// counts, with the work for replaced ones dropped.
#include "app/ZTShaderCompiler.h"
#include "tests/support/BusyLoops.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <linux/capability.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <sys/resource.h>
#include <time.h>

namespace {

std::shared_ptr<const std::string> Shared(const char* text)
{
    return std::make_shared<const std::string>(text);
}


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
    job.mStages[kFragment] = {true, true, text, Shared("current")};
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
    const ZTShaderCompiler::Stage kept{true, false, "", Shared("vertex")};
    const Row rows[] = {
        {"new text", kept, {true, true, "good", Shared("old")}, false, true, true, true},
        {"compile error", kept, {true, true, "bad", Shared("old")}, false, false, false, false},
        {"link error", kept, {true, true, "good unlinked", Shared("old")}, false, true, true, false},
        // Without a current text that compiles there is nothing to link against.
        {"broken partner", {true, false, "", Shared("bad vertex")}, {true, true, "good", Shared("old")}, false, true, false, false},
        // A stage the device does not draw is reported on but not linked.
        {"not drawn", kept, {false, true, "good unlinked", Shared("old")}, false, true, false, false},
        {"validation", kept, {true, true, "this is not glsl", Shared("old")}, true, false, false, false},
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
    // The sides of the tiles drawn, in order.
    std::vector<int32_t> mSides;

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

using Micros = std::chrono::duration<double, std::micro>;

// What a tile draw of a program costs the device that TileDrawingContext stands for: a fixed cost and a cost
// per pixel. The first draw of each program costs half a second more, as a driver that gets the program ready
// then; a spiky program's every third draw 5 ms more, as a busy machine makes some draws, and the three after
// the first warmUp more, as a driver warming up; a program whose time is not its own is timed by the wall clock.
struct DrawCost {
    const char* text;
    double fixed;
    double perPixel;
    int32_t threads = 1;
    bool own = true;
    bool spiky = false;
    double warmUp = 0.0;
    // The first three 4x4 tiles take 4 ms longer: a stall over a whole measure.
    bool stalled = false;
};

// Draws tiles of the programs it links at the cost of their fragment text (a DrawCost, or none), taking that
// long by the time it reports; one whose text is "stuck" does not end until the test lets it, and one that
// "waits" for the frame loop's draw takes 3 s of the wall clock at its second draw, at no cost of its own.
class TileDrawingContext : public FakeCompileContext {
public:
    TileDrawingContext(std::shared_ptr<TileDraws> draws, std::vector<DrawCost> costs = {})
        : FakeCompileContext(true, false), mDraws(std::move(draws)), mCosts(std::move(costs))
    {
    }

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
        mDrawsOfProgram = 0;
        return FakeCompileContext::LinkProgram(sources, log);
    }
    bool StartTileDraw(const v::ShaderBuild&, const Tile& tile) override
    {
        mTile = tile;
        const std::lock_guard<std::mutex> lock(mDraws->mMutex);
        ++mDraws->mStarted;
        mDraws->mSides.push_back(tile.mWidth);
        mDraws->mChanged.notify_all();
        return true;
    }
    TileTime FinishTileDraw() override
    {
        const int draw = mDrawsOfProgram++;
        if (mText == "stuck") {
            std::unique_lock<std::mutex> lock(mDraws->mMutex);
            mDraws->mChanged.wait(lock, [this] { return mDraws->mOpen; });
        }
        if (mText == "waits" && draw == 1)
            std::this_thread::sleep_for(std::chrono::seconds(3));
        TileTime time;
        time.mOwn = true;
        time.mTime = std::chrono::microseconds(20);
        for (const DrawCost& cost : mCosts) {
            if (mText != cost.text)
                continue;
            const double spike = (cost.spiky && draw % 3 == 1 ? 5000.0 : 0.0) + (draw <= 3 ? cost.warmUp : 0.0) +
                                 (cost.stalled && draw >= 4 && draw <= 6 ? 4000.0 : 0.0);
            time.mTime = std::chrono::duration_cast<std::chrono::nanoseconds>(
                Micros(cost.fixed + cost.perPixel * mTile.mWidth * mTile.mHeight + spike));
            time.mOwn = cost.own;
            time.mThreads = cost.threads;
        }
        if (draw == 0)
            time.mTime += std::chrono::milliseconds(500);
        return time;
    }

    Tile mTile;

private:
    std::shared_ptr<TileDraws> mDraws;
    std::vector<DrawCost> mCosts;
    std::string mText;
    int mDrawsOfProgram = 0;
};

// A 4096x2048 target: 8,388,608 pixels, so that a microsecond per pixel is 8.4 s a frame.
ZTShaderCompiler::Job TargetJob(const std::string& text)
{
    ZTShaderCompiler::Job job = FragmentJob(1, text);
    job.mTargetWidth = 4096;
    job.mTargetHeight = 2048;
    return job;
}

// The frame's cost is judged by the draws' own time per pixel: neither the driver's preparation at the first
// draw, nor the fixed cost of a draw, nor a draw made slow by a busy machine refuses a program that draws
// within the bound, and the tiles grow only as far as needed and while they stay short.
TEST(ShaderCompiler, AProgramIsJudgedByTheCostOfItsPixels)
{
    const struct Row {
        DrawCost cost;
        bool refused;
        // The sides of the tiles drawn after the first single pixel.
        std::vector<int32_t> sides;
        // The start of the refusal's words after "would take about".
        const char* words = "";
    } rows[] = {
        // 50 us a draw whatever its size: a tile within the bound for certain is drawn once.
        {{"fixed cost", 50, 0}, false, {1, 1, 1, 4, 4, 4, 16, 16, 16, 64}},
        {{"fixed cost of a wall clock", 5000, 0, 1, false}, false, {1, 1, 1, 4, 4, 4, 16, 16, 16, 64, 64, 64}},
        // Single pixels of 4 ms, as a driver's first draws of a program may take: the tiles tell.
        {{"warming up", 50, 0, 1, true, false, 4000}, false, {1, 1, 1, 4, 4, 4, 16, 16, 16, 64}},
        // 0.84 s a frame; once a tile's pixels cost four times the fixed cost, it tells.
        {{"within the bound", 50, 0.1}, false, {1, 1, 1, 4, 4, 4, 16, 16, 16, 64}},
        // Its first 64x64 draw is 5 ms slow: the next one tells.
        {{"spiky within the bound", 50, 0.1, 1, true, true}, false, {1, 1, 1, 4, 4, 4, 16, 16, 16, 64, 64}},
        // Its first 4x4 tiles stall: the refusal they would make is measured again, and the second measure tells.
        {{"stalled within the bound", 50, 0.1, 1, true, false, 0.0, true},
         false,
         {1, 1, 1, 4, 4, 4, 1, 1, 1, 4, 4, 4, 16, 16, 16, 64}},
        // 1.7 s a frame on one thread; 0.2 s on eight. A refusal is measured twice.
        {{"beyond the bound", 50, 0.2},
         true,
         {1, 1, 1, 4, 4, 4, 16, 16, 16, 64, 64, 64, 1, 1, 1, 4, 4, 4, 16, 16, 16, 64, 64, 64},
         "1.7 s (a 64x64 part of it took 0.9 ms)"},
        {{"beyond the bound on one of eight threads", 50, 0.2, 8}, false, {1, 1, 1, 4, 4, 4, 16, 64}},
        // 16,777 s a frame: told by the 4x4 tile, since a 16x16 one would take 512 ms.
        {{"far beyond", 40, 2000}, true, {1, 1, 1, 4, 4, 4, 1, 1, 1, 4, 4, 4}, "16777.2 s (a 4x4 part of it took 32.0 ms)"},
        // 168 s a frame: told by the 16x16 tile, since a 64x64 one would take 83 ms.
        {{"beyond by a 16x16 tile", 40, 20},
         true,
         {1, 1, 1, 4, 4, 4, 16, 16, 16, 1, 1, 1, 4, 4, 4, 16, 16, 16},
         "167.8 s (a 16x16 part of it took 5.2 ms)"},
        // Draws that hold the device for a fifth of a second or more are neither repeated nor followed by larger
        // ones: the frame loop waits behind each.
        {{"holding the device", 300000, 0}, true, {1, 1}, "2516582.4 s (a 1x1 part of it took 300.0 ms)"},
        {{"holding the device from 4x4", 40, 20000},
         true,
         {1, 1, 1, 4, 1, 1, 1, 4},
         "167772.2 s (a 4x4 part of it took 320.0 ms)"},
    };
    std::vector<DrawCost> costs;
    for (const Row& row : rows)
        costs.push_back(row.cost);
    auto draws = std::make_shared<TileDraws>();
    ZTShaderCompiler compiler(std::make_unique<TileDrawingContext>(draws, costs));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.cost.text);
        draws->mSides.clear();
        compiler.Submit(TargetJob(row.cost.text));
        std::vector<ZTShaderCompiler::Result> results = Drain(compiler);
        ASSERT_EQ(results.size(), 1u);
        const ZTShaderCompiler::Result& result = results[0];
        EXPECT_EQ(result.mTooSlow, row.refused) << result.mDrawLog;
        EXPECT_EQ(result.mBuild == nullptr, row.refused);
        ASSERT_FALSE(draws->mSides.empty());
        EXPECT_EQ(std::vector<int32_t>(draws->mSides.begin() + 1, draws->mSides.end()), row.sides);
        EXPECT_GE(result.mPrepareTime, std::chrono::milliseconds(0));
        if (!row.refused)
            continue;
        EXPECT_EQ(result.mDrawLog, std::string(ZTShaderCompiler::kTooSlow) + "a 4096x2048 frame would take about " + row.words);
    }
}

TEST(ShaderCompiler, AStuckDrawIsLeftToANewWorkerAndOneThatWaitsForTheFrameLoopIsNot)
{
    using Clock = std::chrono::steady_clock;
    auto draws = std::make_shared<TileDraws>();
    int made = 0;
    ZTShaderCompiler compiler(std::make_unique<TileDrawingContext>(draws), [&] {
        ++made;
        return std::make_unique<TileDrawingContext>(draws);
    });

    // A frame of the frame loop that takes 4 s while the worker's draw waits for it: the turns that count the
    // deadline come only after it, and then the draw ends.
    compiler.Submit(TargetJob("waits"));
    ASSERT_TRUE(draws->WaitUntil([&] { return draws->mStarted == 2; }));
    std::this_thread::sleep_for(std::chrono::seconds(4));
    std::vector<ZTShaderCompiler::Result> results = Drain(compiler);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_FALSE(results[0].mTooSlow) << results[0].mDrawLog;
    EXPECT_EQ(made, 0);

    // A draw that does not end is refused once its grace has passed on the turning frame loop; its worker is
    // left to it, and a new one compiles and draws the next text meanwhile.
    const Clock::time_point submitted = Clock::now();
    compiler.Submit(TargetJob("stuck"));
    results = Drain(compiler);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_GE(Clock::now() - submitted, ZTShaderCompiler::kFrameBound + ZTShaderCompiler::kDrawGrace);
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

// At the process's end a worker still in the driver's compile is not waited for past kStopWait: the compiler says
// so, and the ending process leaves it alone. One that has ended, or never had a job, is stopped at once.
TEST(ShaderCompiler, StoppingSaysWhetherAWorkerIsStillInTheDriver)
{
    using Clock = std::chrono::steady_clock;
    auto* context = new FakeCompileContext(true, true);
    ZTShaderCompiler compiler{std::unique_ptr<v::ShaderCompileContext>(context)};
    compiler.Submit(FragmentJob(1, "long text"));
    ASSERT_TRUE(context->WaitUntilCompiling("long text"));
    const Clock::time_point start = Clock::now();
    EXPECT_FALSE(compiler.Stop());
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(1));
    // The compile ends: the worker leaves the rest of its job.
    context->Open();
    const Clock::time_point deadline = Clock::now() + std::chrono::minutes(1);
    bool stopped = false;
    while (!(stopped = compiler.Stop()) && Clock::now() < deadline) {
    }
    EXPECT_TRUE(stopped);
    EXPECT_EQ(context->Compiled().size(), 1u);

    ZTShaderCompiler idle{std::make_unique<FakeCompileContext>(true, false)};
    EXPECT_TRUE(idle.Stop());
}

// Compiles a text named "long" by spending processor time, as a driver does with a long text, and any other at
// once, and notes the priority it worked at.
class BusyCompileContext : public v::ShaderCompileContext {
public:
    bool IsThreaded() const override { return true; }
    void Attach() override {}
    void Detach() override {}

    bool CompileShader(int, const std::string& text, std::string&) override
    {
        const auto used = [] {
            timespec now{};
            ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
            return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
        };
        const auto start = used();
        while (text == "long" && used() - start < std::chrono::milliseconds(300)) {
        }
        mPolicy = ::sched_getscheduler(0);
        mNice = ::getpriority(PRIO_PROCESS, 0);
        return true;
    }

    std::unique_ptr<v::ShaderBuild> LinkProgram(const std::string (&)[v::ShaderStage::COUNT], std::string&) override
    {
        return std::make_unique<v::ShaderBuild>();
    }

    std::atomic<int> mPolicy{-1};
    std::atomic<int> mNice{0};
};

// The calling thread, and the threads it starts, lose the privilege to raise a thread's priority, as a person's
// login has it.
bool DropSysNice()
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    if (::syscall(SYS_capget, &header, data) != 0)
        return false;
    for (__user_cap_data_struct& part : data)
        part.effective &= ~(1u << CAP_SYS_NICE), part.permitted &= ~(1u << CAP_SYS_NICE),
            part.inheritable &= ~(1u << CAP_SYS_NICE);
    return ::syscall(SYS_capset, &header, data) == 0;
}

// Without the privilege: a long job is lowered below the frame loop, and so is the next job of its pass from the
// start, while a job of another pass after them runs at the frame loop's priority again, so that a short edit
// waits behind no other program; busy processors change none of it.
TEST(ShaderCompiler, LongJobsAreLoweredAndOthersRunAtTheFrameLoopsPriorityWithoutAPrivilege)
{
    const struct {
        uintptr_t key;
        const char* text;
        int nice;
    } rows[] = {
        {1, "long", ZTShaderCompiler::kWorkerNice},
        {2, "short", 0},
        {1, "short", ZTShaderCompiler::kWorkerNice},
        {2, "short", 0},
    };
    std::thread person([&] {
        ASSERT_TRUE(DropSysNice());
        ASSERT_EQ(::getpriority(PRIO_PROCESS, 0), 0);
        auto owned = std::make_unique<BusyCompileContext>();
        BusyCompileContext* context = owned.get();
        ZTShaderCompiler compiler(std::move(owned));
        const zt::test::BusyLoops busy;
        for (const auto& row : rows) {
            SCOPED_TRACE(std::to_string(row.key) + " " + row.text);
            compiler.Submit(FragmentJob(row.key, row.text));
            ASSERT_EQ(Drain(compiler).size(), 1u) << "no result within a minute";
            EXPECT_EQ(context->mPolicy.load(), SCHED_OTHER);
            EXPECT_EQ(context->mNice.load(), row.nice);
        }
    });
    person.join();
}

} // namespace
