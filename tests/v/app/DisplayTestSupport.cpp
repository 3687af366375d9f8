#include "tests/v/app/DisplayTestSupport.h"

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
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
    if (entry == WindowEntry::HANDLE)
        mProperties["window"] = static_cast<Poco::Int64>(reinterpret_cast<intptr_t>(mWindow));
    else if (entry == WindowEntry::EMPTY)
        mProperties["window"] = Poco::Dynamic::Var();
}

WindowContext::~WindowContext()
{
    if (mWindow)
        glfwDestroyWindow(mWindow);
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
    WindowDevice::sWindowEntry = WindowEntry::HANDLE;
    ASSERT_NE(v::RenderDevice::GetDefaultRenderDevice(true), nullptr);
}

void WindowTest::TearDown()
{
    // GLFW stays up for the whole process: glfwTerminate unloads Mesa's driver, which then leaks its
    // option strings where the leak checker cannot name them.
    v::RenderDevice::DestroyDefaultRenderDevice();
}

PrivateXServer::PrivateXServer(const std::string& screen)
{
    int fds[2];
    if (pipe(fds) != 0)
        return;
    // Xvfb picks a free display number itself and writes it to the pipe once it accepts clients; it must
    // not reset when its last client leaves, or the next one to connect meanwhile is refused.
    const std::string fd = std::to_string(fds[1]);
    std::vector<std::string> arguments = {"Xvfb", "-displayfd", fd, "-screen", "0", screen,
                                          "-nolisten", "tcp", "-noreset"};
    std::vector<char*> argv;
    for (std::string& a : arguments)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, "Xvfb", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (spawned != 0) {
        close(fds[0]);
        return;
    }
    mPid = pid;
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    while (poll(&p, 1, 10000) > 0) {
        char c;
        if (read(fds[0], &c, 1) != 1 || c == '\n')
            break;
        number += c;
    }
    close(fds[0]);
    if (!number.empty())
        mDisplay = ":" + number;
}

PrivateXServer::~PrivateXServer()
{
    if (mPid > 0) {
        kill(mPid, SIGTERM);
        waitpid(mPid, nullptr, 0);
    }
}

namespace {

pid_t StartProgram(const std::vector<std::string>& arguments)
{
    std::vector<std::string> copy = arguments;
    std::vector<char*> argv;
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

int RunProgram(const std::vector<std::string>& arguments)
{
    const pid_t pid = StartProgram(arguments);
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid)
        return -1;
    return ExitStatus(status);
}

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
    glfwPollEvents();
    return ExitStatus(status);
}

} // namespace zt_test
