#pragma once

#include "app/ZTApplicationServices.h"
#include "document/ZTOwnedList.h"
#include "parameters/ZTParameterMouse.h"

#include "v/app/application/v_App.h"
#include "v/app/displays/v_Display.h"
#include "v/core/events/v_RefCounted.h"

#include <Poco/Logger.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace v {
class GUIView;
class MIDIEndpoint;
class OSCUDPSocket;
}
class ZTDocument;
class ZTMapping;
class ZTExportImageNotification;
class ZTFileWatcher;
class ZTFileWatcherNotification;
class ZTPass;
class ZTRecorder;
class ZTRenderer;
class ZTStockMenuNotification;
class ZTOptionsView;

// The application: settings, the main window, the open documents and the engine that renders the
// current one, and the quit sequence.
class Zentrope : public v::App, public ZTOutputPointerSource, public ZTApplicationServices {
public:
    Zentrope();
    ~Zentrope() override;

    void OnInit() override;
    void OnRender(v::Display* display) override;
    void OnExit() override;
    void OnConfigNotification(v::ConfigNotification* notification) override;
    void OnFileNotification(v::FileNotification* notification) override;
    void OnQuitNotification(v::QuitNotification* notification) override;
    void OnContactNotification(v::ContactNotification* notification) override;
    // Shows the preferences, made on the first request and kept; a request naming a page selects it.
    void OnPreferencesNotification(v::PreferencesNotification* notification) override;
    // Null until the preferences were first asked for.
    ZTOptionsView* GetOptionsView() const { return mOptionsView.get(); }
    void OnFileWatcherNotification(ZTFileWatcherNotification* notification);
    void OnExportImageNotification(ZTExportImageNotification* notification);
    // A stock entry chosen in a menu or the stock browser: a link opens in the web browser, a project
    // replaces the open document, a separator does nothing.
    void OnStockMenuNotification(ZTStockMenuNotification* notification);

    // Replaces the open document by the stock project stored under name; false when nothing was loaded.
    bool LoadStock(const std::string& name);

    void SaveConfig();

    // Stage slots the active render device can run: bit 0 vertex, 1 tessellation control,
    // 2 tessellation evaluation, 3 geometry, 4 fragment, 5 compute. Vertex and fragment always.
    static uint32_t GetSupportedStageMask();
    v::Display* GetMainDisplay() const { return mMainDisplay; }

    // The list is never empty once OnInit has run.
    auto GetDocuments() const { return ZTPointers(mDocuments); }
    size_t GetCurrentDocumentIndex() const { return mCurrentDocumentIndex; }
    // Null only before OnInit.
    ZTDocument* GetCurrentDocument() const;
    bool HasDocument(const ZTDocument* document) const;
    // Switches on again the file watches a project stored.
    void AddDocument(std::unique_ptr<ZTDocument> document);
    // Deletes the document at index; the last one is first joined by a new default document.
    void RemoveDocument(size_t index);
    void SetCurrentDocumentIndex(size_t index);

    ZTFileWatcher* GetFileWatcher() const { return mFileWatcher; }
    ZTRenderer* GetRenderer() const { return mRenderer.get(); }
    ZTRecorder* GetRecorder() const { return mRecorder.get(); }
    // The stage view the code editor shows for the document; none while there is no editor.
    v::GUIView* FindEditorStageView(ZTDocument* document) const;

    // The active back end's name ("GL3", "GL2", "ES3", "ES2"); empty without a render device.
    std::string GetRendererName() const override;
    // Switches every window and GPU object to the back end registered under name; "GL2" falls back
    // to "ES2" when it is not registered.
    void SetRenderer(const std::string& name) override;
    // The gamepad manager; with create true and the setting "general.gamepad.enable" on it is made on
    // first use. Null otherwise.
    v::GamePads* GetGamePads(bool create) override;

    // Made on the first request with create set, while "general.audio.enable" holds: the saved device
    // state of "audio.cfg" is read first, and capture and looping are switched on.
    v::Audio* GetAudio(bool create) override;
    // Made on the first request with create set, while "general.midi.enable" holds, with the inactive
    // ports of "midi.cfg"; rescans its ports when the audio device changes.
    v::MIDI* GetMIDI(bool create) override;
    ZTMapping* GetMapping() override { return mMapping.get(); }

    // The export-image command: with the one-frame recorder one image is written.
    void ToggleRecording();

    const ZTOutputPointer& GetOutputPointer() override { return mOutputPointer; }
    void GetOutputSize(float& width, float& height) override;

    // Written by the output view while it dispatches pointer input.
    ZTOutputPointer mOutputPointer;

private:
    void ApplyCommandLine();
    void CreateRenderDevice();
    void CreateMainDisplay();
    void CountRun();
    bool OnDisplayClose(void* sender, v::VoidEventArg& arg);
    void CreateRenderer();
    void DeleteRenderer();
    void DeleteDocuments();
    // What the compile step does with an accepted text, for text that arrives from a watched file.
    bool CompileStageText(ZTPass* pass, uint64_t slot, const std::string& text);
    static ZTDocument* CurrentDocumentOfApplication();

    v::Display* mMainDisplay = nullptr;
    bool mQuitPending = false;
    bool mRendering = false;
    ZTOwnedList<ZTDocument> mDocuments;
    size_t mCurrentDocumentIndex = 0;
    ZTFileWatcher* mFileWatcher = nullptr;
    v::Audio* mAudio = nullptr;
    v::MIDI* mMIDI = nullptr;
    std::unique_ptr<ZTRenderer> mRenderer;
    std::unique_ptr<ZTRecorder> mRecorder;
    // The process-wide manager once asked for; not owned.
    v::GamePads* mGamePads = nullptr;
    // Receives mapping input and sends OSC feedback while "mapping.osc.enable" holds.
    std::unique_ptr<v::OSCUDPSocket> mMappingOSC;
    std::unique_ptr<ZTMapping> mMapping;
    v::RefOwner<ZTOptionsView> mOptionsView;
    Poco::Logger& mZTLogger;
    void CreateMapping();
    bool OnMIDIEndpointAdded(void* sender, v::MIDIEndpoint*& endpoint);
};

// The one application object, set by main right after construction.
extern Zentrope* gZentrope;
