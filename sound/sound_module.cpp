#include "sound/sound_module.h"

#include "base/call_barrier.h"
#include "base/error_reason.h"
#include "data/module_loader.h"

#include <cstdlib>
#include <string>

namespace Quorvane {

namespace {

using EntryProc = void *(*)(unsigned char, long);

// The system's text for an error code, without its line end.
std::string systemText(DWORD error)
{
    char *text = nullptr;
    FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                       FORMAT_MESSAGE_IGNORE_INSERTS,
                   nullptr, error, 0, reinterpret_cast<char *>(&text), 0, nullptr);
    std::string out = text ? text : "error " + std::to_string(error);
    LocalFree(text);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == ' '))
        out.pop_back();
    return out;
}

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
        SetErrorReason(from + " does not load: " + systemText(error));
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
