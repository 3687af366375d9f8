// The compile worker's test draw in the whole program, with busy loops on the program's processors, as on a
// machine shared with other work: the default project draws at start, in four starts on the default back end
// (ZT_BUSY_STARTS asks for more: 10 for the full check, which takes minutes) and in one on each other; in the
// last start a constant colour typed over it draws, and the loop that would hold each frame for minutes is
// refused. One suite per back end, run one at a time: their loops would add up on the same processors. The
// starts alternate between llvmpipe drawing on threads of its own, timed by the device, and drawing on the
// calling thread, timed by its processor time. The program runs as a person's login starts it, without the
// privilege to raise a thread's priority.
#include "tests/src/app/ProgramTestSupport.h"
#include "tests/support/BusyLoops.h"
#include "tests/support/XSession.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using namespace zt_program_test;

const std::string kRefused = "This shader takes too long to draw: ";

struct BackEnd {
    const char* key;
    // A constant blue in place of the default fragment text, one line for each item: one beside the version line
    // where the back end needs one.
    std::vector<std::string> colour;
    // The loop that would hold each frame for minutes.
    std::vector<std::string> loop;
};

const std::string kLoopBody = "float s = 0.0; for (int i = 0; i < 200000000; i++) { s += sin(float(i) * 0.001); } ";

const BackEnd kGL2{"GL2",
                   {"void main() { gl_FragColor = vec4(0.0, 0.0, 1.0, 1.0); }"},
                   {"#version 120", "void main() { " + kLoopBody + "gl_FragColor = vec4(s, 0.0, 0.0, 1.0); }"}};
const BackEnd kGL3{"GL3",
                   {"#version 150", "out vec4 c; void main() { c = vec4(0.0, 0.0, 1.0, 1.0); }"},
                   {"#version 150", "out vec4 fragColor;",
                    "void main() { " + kLoopBody + "fragColor = vec4(s, 0.0, 0.0, 1.0); }"}};
// Without highp the ES counter is mediump, and the loop ends at once.
const BackEnd kES2{"ES2",
                   {"precision mediump float; void main() { gl_FragColor = vec4(0.0, 0.0, 1.0, 1.0); }"},
                   {"#version 100", "precision highp float;", "precision highp int;",
                    "void main() { " + kLoopBody + "gl_FragColor = vec4(s, 0.0, 0.0, 1.0); }"}};
// The versions of the default vertex text on a device of ES 3.2, as llvmpipe is.
const BackEnd kES3{"ES3",
                   {"#version 320 es", "precision mediump float; out vec4 c; void main() { c = vec4(0.0, 0.0, 1.0, 1.0); }"},
                   {"#version 320 es", "precision highp float;", "precision highp int;", "out vec4 fragColor;",
                    "void main() { " + kLoopBody + "fragColor = vec4(s, 0.0, 0.0, 1.0); }"}};

// What the calling thread starts while this lives runs on the processors given; the thread gets its own back.
class StartsPinned {
public:
    explicit StartsPinned(const cpu_set_t& processors)
    {
        pthread_getaffinity_np(pthread_self(), sizeof(mBefore), &mBefore);
        pthread_setaffinity_np(pthread_self(), sizeof(processors), &processors);
    }
    ~StartsPinned() { pthread_setaffinity_np(pthread_self(), sizeof(mBefore), &mBefore); }
    StartsPinned(const StartsPinned&) = delete;
    StartsPinned& operator=(const StartsPinned&) = delete;

private:
    cpu_set_t mBefore;
};

bool IsBlue(const std::array<int, 3>& rgb)
{
    return rgb[0] < 40 && rgb[1] < 40 && rgb[2] > 200;
}

class TestDrawProgram : public ProgramSessionTest {
protected:
    void Run(const BackEnd& backEnd, int starts)
    {
        int processors = 0;
        const cpu_set_t pinned = zt::test::FirstTwoProcessors(processors);
        const zt::test::BusyLoops busy(pinned);
        for (int start = 0; start < starts; ++start) {
            // llvmpipe with a thread of its own on each processor, or on the calling thread.
            const int threads = start % 2 == 0 ? processors : 0;
            SCOPED_TRACE("start " + std::to_string(start + 1) + ", llvmpipe threads: " + std::to_string(threads));
            const std::string home = mHome.path() + "/start-" + std::to_string(start + 1);
            Poco::File(home).createDirectories();
            std::unique_ptr<zt_test::ProgramProcess> program;
            {
                const StartsPinned pinnedStarts(pinned);
                program = std::make_unique<zt_test::ProgramProcess>(
                    kWithoutPriorityPrivilege, home,
                    Arguments(WithoutPriorityPrivilege({"--general.renderer=" + std::string(backEnd.key),
                                                        "--general.debug=true", "--general.ui.window.size.width=800",
                                                        "--general.ui.window.size.height=500"})),
                    Environment({"LP_NUM_THREADS=" + std::to_string(threads)}));
            }
            zt_test::ProgramWindow window(mSession, *program, "Zentrope - Untitled");
            ASSERT_TRUE(window.WaitUntilShown());
            mSession.SetLog([&] { return program->Output(); });
            const auto refused = [&] { return program->Output().find(kRefused) != std::string::npos; };
            const auto began = std::chrono::steady_clock::now();
            const auto took = [&](const char* step) {
                std::cout << backEnd.key << ", start " << start + 1 << ": " << step << " after "
                          << std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count() << " s"
                          << std::endl;
            };

            // Debug logging says when the project has drawn with every pass past the test draw; then the default
            // project's colours show, which are never black all over.
            ASSERT_TRUE(mSession.WaitUntil("the default project draws", [&] {
                return refused() || (program->Count("drawn with every pass built") > 0 &&
                                     !PreviewMiddleIs(*program, window, [](const std::array<int, 3>& rgb) {
                                         return rgb[0] < 24 && rgb[1] < 24 && rgb[2] < 24;
                                     }));
            }));
            ASSERT_FALSE(refused()) << mSession.Evidence();
            took("the default project drew");
            if (start + 1 < starts) {
                program->Kill();
                continue;
            }
            mSession.Screenshot("program-test-draw-default-" + std::string(backEnd.key));

            ASSERT_TRUE(TypeShader(mSession, *program, window, backEnd.colour));
            ASSERT_TRUE(mSession.WaitUntil("the typed colour draws",
                                           [&] { return refused() || PreviewMiddleIs(*program, window, IsBlue); }));
            ASSERT_FALSE(refused()) << mSession.Evidence();
            took("the typed colour drew");
            mSession.Screenshot("program-test-draw-colour-" + std::string(backEnd.key));

            ASSERT_TRUE(TypeShader(mSession, *program, window, backEnd.loop));
            ASSERT_TRUE(mSession.WaitUntil("the loop is refused", refused));
            took("the loop was refused");
            // The frames go on, with the colour before.
            ASSERT_TRUE(window.Frames(5));
            EXPECT_TRUE(PreviewMiddleIs(*program, window, IsBlue)) << mSession.Evidence();
            mSession.Screenshot("program-test-draw-loop-refused-" + std::string(backEnd.key));
            program->Kill();
        }
    }
};

int BusyStarts()
{
    const char* starts = std::getenv("ZT_BUSY_STARTS");
    return starts ? std::max(1, std::atoi(starts)) : 4;
}

class TestDrawProgramGL2 : public TestDrawProgram {};
class TestDrawProgramGL3 : public TestDrawProgram {};
class TestDrawProgramES2 : public TestDrawProgram {};
class TestDrawProgramES3 : public TestDrawProgram {};

TEST_F(TestDrawProgramGL3, DefaultProjectDrawsInEveryBusyStartThenATypedColourAndTheLoopIsRefused)
{
    Run(kGL3, BusyStarts());
}
TEST_F(TestDrawProgramGL2, DefaultProjectAndTypedColourDrawInABusyStartAndTheLoopIsRefused) { Run(kGL2, 1); }
TEST_F(TestDrawProgramES2, DefaultProjectAndTypedColourDrawInABusyStartAndTheLoopIsRefused) { Run(kES2, 1); }
TEST_F(TestDrawProgramES3, DefaultProjectAndTypedColourDrawInABusyStartAndTheLoopIsRefused) { Run(kES3, 1); }

} // namespace
