/*
 * Finds, checks and loads modules by name. modulePath settles the name (the program's own stem
 * when none is given) and the path: first the registry value under the kind's key, else the name
 * with ".zql" in the program's folder. FindModuleByName and LoadModuleByName both go through it,
 * so they agree on the path. TellWhyModuleGaveNothing reuses FindModuleByName only to show that
 * path. A name that is not plain gives an empty path, which every caller takes as not found.
 */
#include "data/module_loader.h"

#include "base/call_barrier.h"
#include "base/error_reason.h"
#include "base/system_error_text.h"
#include "data/strings.h"

#include <cstring>
#include <string>

namespace Quorvane {

namespace {

std::string programPath()
{
    char path[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    // A result that fills the whole buffer may be cut short, so it gives an empty string instead.
    // The fallback path then has no folder.
    return std::string(path, length < MAX_PATH ? length : 0);
}

// The registered path of the module, or empty.
std::string registeredPath(const char *key, const char *name)
{
    char path[MAX_PATH] = {};
    DWORD size = sizeof(path);
    // A value longer than MAX_PATH bytes makes the call fail with ERROR_MORE_DATA. The module is
    // then looked for in the program's folder.
    if (RegGetValueA(HKEY_LOCAL_MACHINE, key, name, RRF_RT_REG_SZ, nullptr, path, &size) != ERROR_SUCCESS)
        return {};
    return path;
}

} // namespace

int IsPlainModuleName(const char *name)
{
    if (!name || !*name)
        return 0;
    // For example, "synth" passes, while "a/b", "C:x" and "..\\x" fail; so does "a..b", since any
    // "..", not just a whole path part, is refused.
    return std::strpbrk(name, "\\/:") == nullptr && std::strstr(name, "..") == nullptr;
}

namespace {

// The module's name (the program's own without a name given) and the path
// it is loaded from; an empty path when the name is not plain.
std::string modulePath(const char *key, const char *name, std::string &moduleName)
{
    const std::string program = programPath();
    const size_t slash = program.find_last_of('\\');
    if (name && *name) {
        moduleName = name;
    } else {
        // The program's own file name without its extension.
        moduleName = program.substr(slash == std::string::npos ? 0 : slash + 1);
        // Drops the last four characters, the length of ".exe": "tool.exe" becomes "tool". A file
        // name of four characters or fewer leaves an empty name, which the plain-name check
        // refuses.
        moduleName.resize(moduleName.size() > 4 ? moduleName.size() - 4 : 0);
    }
    // A name from stored data never reaches outside the modules' places.
    if (!IsPlainModuleName(moduleName.c_str()))
        return {};
    std::string path = registeredPath(key, moduleName.c_str());
    if (path.empty())
        path = program.substr(0, slash == std::string::npos ? 0 : slash + 1) + moduleName + ".zql";
    return path;
}

} // namespace

int FindModuleByName(const char *key, const char *name, char *path, DWORD size)
{
    std::string moduleName;
    const std::string found = modulePath(key, name, moduleName);
    if (path && size)
        lstrcpynA(path, found.c_str(), static_cast<int>(size));
    const DWORD attributes = found.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesA(found.c_str());
    // A directory of that name counts as no file.
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

HMODULE LoadModuleByName(const char *key, const char *name, char **usedName)
{
    std::string moduleName;
    const std::string path = modulePath(key, name, moduleName);
    // The copy is made even when the name is not plain or the load fails, so the caller frees it
    // in every case.
    if (usedName)
        *usedName = CreateString(moduleName.c_str());
    return path.empty() ? nullptr : LoadLibraryA(path.c_str());
}

void TellWhyModuleGaveNothing(const char *key, const char *name, const char *entry, int loaded, DWORD error)
{
    Guarded([&] {
        const std::string module = std::string("The module \"") + (name ? name : "") + "\"";
        // This check also refuses a null or empty name, so name is not null below.
        if (!IsPlainModuleName(name)) {
            SetErrorReason(module + " is not a module's name.");
            return;
        }
        char path[MAX_PATH] = {};
        // The result is ignored: the path is wanted even when no file exists there, to show where
        // the module was looked for.
        FindModuleByName(key, name, path, sizeof path);
        const std::string from = module + " (\"" + path + "\")";
        if (!loaded)
            SetErrorReason(from + " does not load: " + SystemErrorText(error));
        else
            SetErrorReason(from + " gives nothing by its entry \"" + entry + "\".");
    });
}

} // namespace Quorvane
