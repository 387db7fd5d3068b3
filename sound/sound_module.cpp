/*
 * Loads a library found by name under a kind's key and calls its entry with the record's flag and
 * number to get the interface. Either failure is reported through TellWhyModuleGaveNothing.
 */
#include "sound/sound_module.h"

#include "data/module_loader.h"

#include <cstdlib>
#include <string>

namespace Quorvane {

namespace {

using EntryProc = void *(*)(unsigned char, long);

} // namespace

SOUNDMODULE::~SOUNDMODULE()
{
    Unload();
    std::free(name);
}

void *SOUNDMODULE::Load(const char *moduleName, const char *key, const char *entry)
{
    Unload();
    std::free(name);
    name = nullptr;
    handle = LoadModuleByName(key, moduleName, &name);
    if (!handle) {
        // The system error is read at once, before the report's own calls can replace it.
        const DWORD error = GetLastError();
        TellWhyModuleGaveNothing(key, name, entry, 0, error);
        return nullptr;
    }
    auto create = reinterpret_cast<EntryProc>(reinterpret_cast<void (*)()>(GetProcAddress(handle, entry)));
    if (create)
        iface = create(flag, number);
    // Unload cleared the interface, so this one report covers both a missing entry and an entry
    // that returned null.
    if (!iface)
        TellWhyModuleGaveNothing(key, name, entry, 1, 0);
    return iface;
}

void SOUNDMODULE::Unload()
{
    iface = nullptr;
    if (handle) {
        FreeLibrary(handle);
        handle = nullptr;
    }
}

} // namespace Quorvane
