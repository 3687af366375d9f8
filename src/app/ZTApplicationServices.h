#pragma once

#include <cstdint>
#include <string>

namespace v {
class Audio;
class EventQueue;
class GamePads;
class MIDI;
struct VoidEventArg;
template <class T>
class Event;
} // namespace v

class ZTDocument;
class ZTMapping;

// What the document model, the project reader and the renderer need of the application, without
// depending on the application class. The application installs itself at start-up; until then (and
// in tests that run the model alone) the defaults serve: the stage mask of the active render device,
// its name, no back-end switch, and no gamepads, audio or MIDI.
class ZTApplicationServices {
public:
    virtual ~ZTApplicationServices() = default;

    // Stage slots the active render device can run: bit 0 vertex, 1 tessellation control,
    // 2 tessellation evaluation, 3 geometry, 4 fragment, 5 compute. Vertex and fragment always.
    virtual uint32_t GetStageMask() const;
    // The active back end's name ("GL3", "GL2", "ES3", "ES2"); empty without a render device.
    virtual std::string GetRendererName() const;
    // Switches to the back end registered under name; the default leaves the device as it is.
    virtual void SetRenderer(const std::string& name);
    // The gamepad manager, made on first use when create is true and gamepads are switched on; the
    // default has none.
    virtual v::GamePads* GetGamePads(bool create);
    // The audio object and the MIDI manager, made on the first request with create set while the
    // settings allow them; the defaults have neither.
    virtual v::Audio* GetAudio(bool create);
    virtual v::MIDI* GetMIDI(bool create);
    // The mapping manager; the default has none.
    virtual ZTMapping* GetMapping();
    // The document being shown and edited, and the event fired after it was switched; the defaults
    // have neither.
    virtual ZTDocument* GetCurrentDocument() const;
    virtual v::Event<v::VoidEventArg>* GetCurrentDocumentChangedEvent();
    // The queue deferred events wait in until the main loop drains it; the default is the running
    // application's, if any.
    virtual v::EventQueue* GetDeferredEventQueue();

    // The installed services, or the defaults when none is installed. Main thread only.
    static ZTApplicationServices& Get();
    // Null restores the defaults.
    static void Set(ZTApplicationServices* services);
    // The mask the active render device's capabilities give.
    static uint32_t GetDeviceStageMask();
};
