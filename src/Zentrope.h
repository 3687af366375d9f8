#pragma once

#include "v_App.h"
#include "v_Display.h"

#include <Poco/Logger.h>

// The application: settings, the main window and the quit sequence.
class Zentrope : public v::App {
public:
    Zentrope();
    ~Zentrope() override;

    void OnInit() override;
    void OnExit() override;
    void OnConfigNotification(v::ConfigNotification* notification) override;
    void OnFileNotification(v::FileNotification* notification) override;
    void OnQuitNotification(v::QuitNotification* notification) override;
    void OnContactNotification(v::ContactNotification* notification) override;

    void SaveConfig();

    // Stage slots the active render device can run: bit 0 vertex, 1 tessellation control,
    // 2 tessellation evaluation, 3 geometry, 4 fragment, 5 compute. Vertex and fragment always.
    static uint32_t GetSupportedStageMask();
    v::Display* GetMainDisplay() const { return mMainDisplay; }

private:
    void ApplyCommandLine();
    void CreateRenderDevice();
    void CreateMainDisplay();
    void CountRun();
    bool OnDisplayClose(void* sender, v::VoidEventArg& arg);

    v::Display* mMainDisplay = nullptr;
    bool mQuitPending = false;
    Poco::Logger& mZTLogger;
};

// The one application object, set by main right after construction.
extern Zentrope* gZentrope;
