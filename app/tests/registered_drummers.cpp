/*
 * Loads each named module from the build's dist folder and calls its exported DllRegisterServer,
 * counting only S_OK as success; the modules are never freed.
 */
#include "app/tests/registered_drummers.h"

#include "sound/tests/drummer_song.h"

#include <windows.h>

#include <string>

namespace program_testing {

bool registerModuleFromDist(const char *name)
{
    HMODULE module = LoadLibraryA((drummer_song::distFolder() + "\\" + name).c_str());
    using Entry = HRESULT(STDAPICALLTYPE *)();
    auto entry = module ? reinterpret_cast<Entry>(
                              reinterpret_cast<void (*)()>(GetProcAddress(module, "DllRegisterServer")))
                        : nullptr;
    return entry && entry() == S_OK;
}

bool registerTheDrummersAndTheirHost()
{
    // The && chain stops at the first failure, so modules after a failing one are not registered
    // at all.
    return registerModuleFromDist("Grindelvosket.dll") && registerModuleFromDist("Vostrapellin.dll") &&
           registerModuleFromDist("TembriMFX.dll");
}

} // namespace program_testing
