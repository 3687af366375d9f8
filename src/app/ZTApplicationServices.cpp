/*
 * Supplies the fallback behaviour of the application services and the one place they are reached
 * from. Get returns the object given to Set, or a built-in default object while none is installed.
 * The defaults answer from the current render device and the running v::App where they can, and
 * otherwise return null, so callers must check the pointers they get.
 */
#include "app/ZTApplicationServices.h"

#include "v/app/application/v_App.h"
#include "v/gpu/device/v_RenderDevice.h"

namespace {

// Not owned: Set neither copies nor deletes, so an installed object must stay alive until it is
// replaced or Set(nullptr) is called.
ZTApplicationServices* sServices = nullptr;

} // namespace

uint32_t ZTApplicationServices::GetStageMask() const
{
    return GetDeviceStageMask();
}

std::string ZTApplicationServices::GetRendererName() const
{
    const v::RenderDevice* device = v::RenderDevice::GetDefaultRenderDevice(false);
    return device ? device->GetName() : std::string();
}

void ZTApplicationServices::SetRenderer(const std::string&) {}

v::GamePads* ZTApplicationServices::GetGamePads(bool)
{
    return nullptr;
}

v::Audio* ZTApplicationServices::GetAudio(bool)
{
    return nullptr;
}

v::MIDI* ZTApplicationServices::GetMIDI(bool)
{
    return nullptr;
}

ZTMapping* ZTApplicationServices::GetMapping()
{
    return nullptr;
}

ZTDocument* ZTApplicationServices::GetCurrentDocument() const
{
    return nullptr;
}

v::Event<v::VoidEventArg>* ZTApplicationServices::GetCurrentDocumentChangedEvent()
{
    return nullptr;
}

v::EventQueue* ZTApplicationServices::GetDeferredEventQueue()
{
    v::App* app = v::App::GetInstance();
    return app ? app->GetEventQueue() : nullptr;
}

// Looks up the pointer on each call; a reference kept from before a Set still refers to the
// earlier object.
ZTApplicationServices& ZTApplicationServices::Get()
{
    static ZTApplicationServices defaults;
    return sServices ? *sServices : defaults;
}

void ZTApplicationServices::Set(ZTApplicationServices* services)
{
    sServices = services;
}

// Without a device the result is 17, the vertex and fragment bits; tessellation alone raises it to
// 23.
uint32_t ZTApplicationServices::GetDeviceStageMask()
{
    uint32_t mask = (1u << 0) | (1u << 4);
    const v::RenderDevice* device = v::RenderDevice::GetDefaultRenderDevice(false);
    if (device == nullptr)
        return mask;
    const v::RenderDeviceCapabilities& caps = device->mCapabilities;
    if (caps.SHADER_TESSELLATION)
        mask |= (1u << 1) | (1u << 2);
    if (caps.SHADER_GEOMETRY)
        mask |= 1u << 3;
    if (caps.SHADER_COMPUTE)
        mask |= 1u << 5;
    return mask;
}
