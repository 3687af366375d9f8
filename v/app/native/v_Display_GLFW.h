#pragma once

#include "v/app/displays/v_Display.h"

#include <cstdint>
#include <vector>

struct GLFWwindow;
struct GLFWcursor;

namespace v {

// The display on GLFW. Its window belongs to the render context; the display only drives it.
class PdrDisplay : public Display {
public:
    // Area of a monitor on the virtual desktop.
    struct MonitorArea {
        int32_t x;
        int32_t y;
        int32_t width;
        int32_t height;
    };

    // Time (GLFW timer, seconds) and place of the last press, release or touch end.
    struct ClickHistory {
        bool valid = false;
        double time = 0.0;
        float x = 0.0f;
        float y = 0.0f;
    };

    PdrDisplay(int32_t width, int32_t height, EventQueue* queue = nullptr);
    ~PdrDisplay() override;

    void Show() override;
    void Hide() override;
    void SetSize(int32_t width, int32_t height) override;
    void SetMinimumSize(int32_t width, int32_t height) override;
    void SetMaximumSize(int32_t width, int32_t height) override;
    void SetPosition(int32_t x, int32_t y) override;
    void SetTitle(const std::string& title) override;
    void Recreate() override;
    void SetFullscreen(bool on) override;
    void UpdateCursor() override;

    void InstallCallbacks();

    // Index of the first monitor whose area holds the point, -1 when none does.
    static int FindMonitorAt(int32_t x, int32_t y, const std::vector<MonitorArea>& monitors);
    // 2 when the click follows the previous one closely in time and place, else 1; records the click.
    static int32_t CountClicks(ClickHistory& history, double now, float x, float y, float distanceLimit);
    // With Num Lock off the keypad digits and decimal act as navigation keys.
    static int32_t MapKeypadKey(int32_t key, int glfwModifiers);

    // The window's callbacks; each finds its display through the window's user pointer. GLFW 3.3
    // reports no touches: the touch path is entered by hand (tests), as a touch-capable GLFW would.
    static void CloseCallback(GLFWwindow* window);
    static void FocusCallback(GLFWwindow* window, int focused);
    static void SizeCallback(GLFWwindow* window, int width, int height);
    static void PositionCallback(GLFWwindow* window, int x, int y);
    static void IconifyCallback(GLFWwindow* window, int iconified);
    static void RefreshCallback(GLFWwindow* window);
    static void MouseButtonCallback(GLFWwindow* window, int button, int action, int mods);
    static void CursorPositionCallback(GLFWwindow* window, double x, double y);
    static void ScrollCallback(GLFWwindow* window, double dx, double dy);
    static void KeyCallback(GLFWwindow* window, int key, int scancode, int action, int mods);
    static void CharModsCallback(GLFWwindow* window, unsigned int codepoint, int mods);
    static void DropCallback(GLFWwindow* window, int count, const char** paths);
    static void TouchCallback(GLFWwindow* window, int touch, int action, double x, double y);

    uint64_t mPressedButtons = 0; // bit 0 left, bit 1 middle, bit 2 right
    int32_t mModifiers = 0;
    GLFWwindow* mWindow = nullptr;
    GLFWcursor* mCursors[CURSOR_COUNT] = {};

private:
    void CreateContextWindow();
    void SetSwapIntervalFor(int32_t displayNumber);
    int32_t ComputeModifiers();
    static PdrDisplay* FromWindow(GLFWwindow* window);
};

} // namespace v
