/*
 * Supplies tests with a render device whose contexts each try to open a hidden 64 by 64 GLFW
 * window, and runs helper programs while GLFW keeps polling. SetUp registers the factory and
 * requests the default device; CreateRenderContext then reads the static settings afresh at each
 * call, so a test can change the window entry between two displays. TearDown destroys the device
 * again.
 */
#include "tests/v/app/DisplayTestSupport.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace zt_test {

WindowEntry WindowDevice::sWindowEntry = WindowEntry::HANDLE;
bool WindowDevice::sRefuseDevice = false;
int WindowDevice::sContextsCreated = 0;

namespace {

class WindowDeviceFactory : public v::FactoryBase<v::RenderDevice> {
public:
    v::RenderDevice* Create() override { return WindowDevice::sRefuseDevice ? nullptr : new WindowDevice(); }
};

WindowDeviceFactory sFactory;

} // namespace

WindowContext::WindowContext(v::RenderDevice* device, WindowEntry entry)
    : v::RenderContext(device, v::RenderContextSettings())
{
    glfwDefaultWindowHints();
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    mWindow = glfwCreateWindow(64, 64, "", nullptr, nullptr);
    if (mWindow) {
        glfwMakeContextCurrent(mWindow);
        glfwSwapInterval(0);
    }
    SetCurrent(this);
    // With MISSING neither branch runs and the key stays unset; with EMPTY the key exists but
    // holds no value.
    if (entry == WindowEntry::HANDLE)
        mProperties["window"] = static_cast<Poco::Int64>(reinterpret_cast<intptr_t>(mWindow));
    else if (entry == WindowEntry::EMPTY)
        mProperties["window"] = Poco::Dynamic::Var();
}

WindowContext::~WindowContext()
{
    if (mWindow)
        glfwDestroyWindow(mWindow);
    // A later context may have become current in the meantime, and its registration must survive
    // the end of this one.
    if (v::RenderContext::GetCurrent() == this)
        SetCurrent(nullptr);
}

void WindowContext::SwapBuffers()
{
    if (mWindow)
        glfwSwapBuffers(mWindow);
}

v::RenderContext* WindowDevice::CreateRenderContext(const v::RenderContextSettings&)
{
    if (sWindowEntry == WindowEntry::NO_CONTEXT)
        return nullptr;
    ++sContextsCreated;
    return new WindowContext(this, sWindowEntry);
}

void WindowTest::SetUp()
{
    ASSERT_TRUE(glfwInit()) << "no X display for GLFW";
    v::RenderDevice::GetFactories()["DisplayTest"] = &sFactory;
    v::RenderDevice::sPreferredKeys = {"DisplayTest"};
    // The statics outlive a test, so a choice left by the previous one is undone here.
    // sContextsCreated keeps counting, and tests compare it with an earlier reading.
    WindowDevice::sWindowEntry = WindowEntry::HANDLE;
    ASSERT_NE(v::RenderDevice::GetDefaultRenderDevice(true), nullptr);
}

void WindowTest::TearDown()
{
    // GLFW stays up for the whole process: glfwTerminate unloads Mesa's driver, which then leaks its
    // option strings where the leak checker cannot name them.
    v::RenderDevice::DestroyDefaultRenderDevice();
}

namespace {

pid_t StartProgram(const std::vector<std::string>& arguments)
{
    std::vector<std::string> copy = arguments;
    std::vector<char*> argv;
    // posix_spawnp wants writable char pointers. They point into copy, which must stay unchanged
    // until the call returns.
    for (std::string& a : copy)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    return pid;
}

int ExitStatus(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

} // namespace

int WindowTest::RunWhilePolling(const std::vector<std::string>& arguments)
{
    const pid_t pid = StartProgram(arguments);
    if (pid < 0)
        return -1;
    int status = 0;
    for (;;) {
        glfwPollEvents();
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid)
            break;
        if (done < 0)
            return -1;
        glfwWaitEventsTimeout(0.002);
    }
    // Picks up events the program caused just before it exited.
    glfwPollEvents();
    return ExitStatus(status);
}

} // namespace zt_test
