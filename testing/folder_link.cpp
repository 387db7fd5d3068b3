#include "testing/folder_link.h"

#include "testing/child_start.h"

#include <windows.h>

namespace testing_support {

namespace {

// A function of Wine's kernel32 by its name; null on Windows itself.
void (*wineFunction(const char *name))()
{
    return reinterpret_cast<void (*)()>(GetProcAddress(GetModuleHandleA("kernel32.dll"), name));
}

// Wine's own conversions between its Windows and Unix paths; empty where
// there is none (on Windows itself).
std::string unixPath(const std::string &path)
{
    using ToUnix = char *(CDECL *)(const WCHAR *);
    const auto toUnix = reinterpret_cast<ToUnix>(wineFunction("wine_get_unix_file_name"));
    WCHAR wide[MAX_PATH] = {};
    if (!toUnix || !MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, wide, MAX_PATH))
        return std::string();
    char *converted = toUnix(wide);
    if (!converted)
        return std::string();
    std::string result = converted;
    HeapFree(GetProcessHeap(), 0, converted);
    return result;
}

std::string windowsPath(const std::string &unix)
{
    using ToDos = WCHAR *(CDECL *)(const char *);
    const auto toDos = reinterpret_cast<ToDos>(wineFunction("wine_get_dos_file_name"));
    WCHAR *converted = toDos ? toDos(unix.c_str()) : nullptr;
    if (!converted)
        return std::string();
    char path[MAX_PATH] = {};
    const int length = WideCharToMultiByte(CP_ACP, 0, converted, -1, path, MAX_PATH, nullptr, nullptr);
    HeapFree(GetProcessHeap(), 0, converted);
    return length > 0 ? std::string(path) : std::string();
}

std::string quoted(const std::string &text)
{
    return "\"" + text + "\"";
}

// Starts a Unix command. Wine does not wait for a Unix process: the caller
// waits for what the command does.
bool startUnix(const std::string &program, const std::string &arguments)
{
    const std::string executable = windowsPath(program);
    if (executable.empty())
        return false;
    std::string line = quoted(executable) + " " + arguments;
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!StartChildProcess(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                           &process))
        return false;
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return true;
}

bool waitFor(bool shown, const std::string &path)
{
    for (DWORD started = GetTickCount(); GetTickCount() - started < 20000; Sleep(10))
        if ((GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES) == shown)
            return true;
    return false;
}

} // namespace

FolderLink::FolderLink(const std::string &target, const std::string &link) : link_(link)
{
    const std::string unixTarget = unixPath(target);
    unixLink_ = unixPath(link);
    if (unixTarget.empty() || unixLink_.empty())
        failure_ = "no Unix side to make a link on";
    else if (!startUnix("/bin/ln", "-s " + quoted(unixTarget) + " " + quoted(unixLink_)))
        failure_ = "\"ln\" could not be started: error " + std::to_string(GetLastError());
    else if (!waitFor(true, link_))
        failure_ = "the link did not show within 20 s";
    else
        made_ = true;
}

FolderLink::~FolderLink()
{
    // The link only: "rm" without -r never goes into the folder it names.
    if (made_ && startUnix("/bin/rm", quoted(unixLink_)))
        waitFor(false, link_);
}

} // namespace testing_support
