#include "sound/sound_module.h"

#include "base/call_barrier.h"
#include "base/error_reason.h"
#include "base/system_error_text.h"
#include "data/module_loader.h"

#include <cstdlib>
#include <string>

namespace Quorvane {

namespace {

using EntryProc = void *(*)(unsigned char, long);

// Why the module gave no interface, for the caller of the engine to tell
// (base/error_reason.h).
void tellWhyIn(const char *key, const char *name, const char *entry, bool loaded, DWORD error)
{
    const std::string module = std::string("The module \"") + (name ? name : "") + "\"";
    if (!IsPlainModuleName(name)) {
        SetErrorReason(module + " is not a module's name.");
        return;
    }
    char path[MAX_PATH] = {};
    FindModuleByName(key, name, path, sizeof path);
    const std::string from = module + " (\"" + path + "\")";
    if (!loaded)
        SetErrorReason(from + " does not load: " + SystemErrorText(error));
    else
        SetErrorReason(from + " gives nothing by its entry \"" + entry + "\".");
}

// Telling why never throws into the engine's caller.
void tellWhy(const char *key, const char *name, const char *entry, bool loaded, DWORD error)
{
    Guarded([&] { tellWhyIn(key, name, entry, loaded, error); });
}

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
        const DWORD error = GetLastError();
        tellWhy(key, name, entry, false, error);
        return nullptr;
    }
    auto create = reinterpret_cast<EntryProc>(reinterpret_cast<void (*)()>(GetProcAddress(handle, entry)));
    if (create)
        iface = create(flag, number);
    if (!iface)
        tellWhy(key, name, entry, true, 0);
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
