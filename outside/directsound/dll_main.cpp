// The provider module's entry points: "GetASPInterface", whether the
// provider plays without a device, the capture settings for tests and
// benchmarks, and its registration as "DirectSound".
#include "base/call_barrier.h"
#include "outside/directsound/directsound_provider.h"
#include "sound/module_keys.h"

#include <olectl.h>

#include <mutex>
#include <new>

using Quorvane::Guarded;

namespace {

HMODULE self = nullptr;
const char kProviderName[] = "DirectSound";

// captureLock guards captureSet, captureSettings and capturePath together, so GetASPInterface
// reads one consistent set of capture settings.
std::mutex captureLock;
bool captureSet = false;
DSCAPTURE captureSettings = {};
std::string capturePath;

} // namespace

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH) {
        // DllRegisterServer registers this module handle under the provider's name.
        self = instance;
        DisableThreadLibraryCalls(instance);
    }
    return TRUE;
}

extern "C" __declspec(dllexport) Quorvane::IAudioStreamProvider *GetASPInterface()
{
    return Guarded<Quorvane::IAudioStreamProvider *>(nullptr, [&]() -> Quorvane::IAudioStreamProvider * {
        std::lock_guard<std::mutex> guard(captureLock);
        // Without capture settings the provider gets a null pointer. The path goes as its own
        // string because the stored settings never keep a wavePath pointer.
        return new (std::nothrow) DirectSoundProvider(captureSet ? &captureSettings : nullptr, capturePath);
    });
}

extern "C" __declspec(dllexport) int DirectSoundSetCapture(const DSCAPTURE *capture)
{
    return Guarded<int>(0, [&]() -> int {
        std::lock_guard<std::mutex> guard(captureLock);
        captureSet = capture != nullptr;
        // A null capture clears everything back to a zeroed record and an empty path.
        captureSettings = capture ? *capture : DSCAPTURE{};
        capturePath = (capture && capture->wavePath) ? capture->wavePath : "";
        // The path now lives only in capturePath, so the caller's string need not outlive this
        // call.
        captureSettings.wavePath = nullptr;
        // The settings are stored either way. The result is 0 only when the path has MAX_PATH
        // characters or more.
        return capturePath.size() < MAX_PATH;
    });
}

extern "C" __declspec(dllexport) int ASPPlaysSilent()
{
    return Guarded<int>(0, [&]() -> int { return DirectSoundPlaysSilent(); });
}

extern "C" HRESULT STDAPICALLTYPE DllRegisterServer()
{
    return Guarded<HRESULT>(SELFREG_E_CLASS, [&]() -> HRESULT {
        return Quorvane::RegisterModuleValue(Quorvane::kStreamProviderKey, kProviderName, self);
    });
}

extern "C" HRESULT STDAPICALLTYPE DllUnregisterServer()
{
    return Guarded<HRESULT>(SELFREG_E_CLASS, [&]() -> HRESULT {
        return Quorvane::UnregisterModuleValue(Quorvane::kStreamProviderKey, kProviderName);
    });
}
