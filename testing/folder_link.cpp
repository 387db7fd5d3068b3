/*
 * Makes and removes a folder link for a test, recording a failure message instead of throwing. A
 * symbolic link converts both paths to Unix ones through Wine's kernel32 exports, runs ln detached
 * and polls until the link path exists. A junction creates an empty folder and writes a mount
 * point reparse buffer to it. made_ decides whether the destructor removes anything, and unixLink_
 * decides how.
 */
#include "testing/folder_link.h"

#include "testing/child_start.h"

#include <windows.h>

#include <winioctl.h>

#include <cstring>
#include <vector>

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
    // A path that does not fit in MAX_PATH wide characters fails the conversion and gives empty,
    // the same answer as no Wine.
    if (!toUnix || !MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, wide, MAX_PATH))
        return std::string();
    char *converted = toUnix(wide);
    if (!converted)
        return std::string();
    std::string result = converted;
    // The converted text lives on the process heap, so it is copied out and freed here.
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
    // The length counts the null, and a name that does not fit gives 0 and an empty result.
    const int length = WideCharToMultiByte(CP_ACP, 0, converted, -1, path, MAX_PATH, nullptr, nullptr);
    HeapFree(GetProcessHeap(), 0, converted);
    return length > 0 ? std::string(path) : std::string();
}

std::string quoted(const std::string &text)
{
    // Keeps a path with spaces as one argument, e.g. /tmp/a b becomes "/tmp/a b".
    return "\"" + text + "\"";
}

// Starts a Unix command. Wine does not wait for a Unix process: the caller
// waits for what the command does.
bool startUnix(const std::string &program, const std::string &arguments)
{
    // The Unix program is started by the Windows name Wine gives its Unix file.
    const std::string executable = windowsPath(program);
    if (executable.empty())
        return false;
    std::string line = quoted(executable) + " " + arguments;
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // line.data() is the writable buffer that CreateProcessA's command line requires.
    if (!StartChildProcess(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                           &process))
        return false;
    // Success only means the start took, so the handles are closed at once and the caller watches
    // the disk instead.
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return true;
}

bool waitFor(bool shown, const std::string &path)
{
    // The unsigned subtraction keeps the 20 s bound right across a tick count wrap. It checks
    // about every 10 ms until the path's presence matches shown.
    for (DWORD started = GetTickCount(); GetTickCount() - started < 20000; Sleep(10))
        if ((GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES) == shown)
            return true;
    return false;
}

} // namespace

FolderLink::FolderLink(const std::string &target, const std::string &link, Kind kind) : link_(link)
{
    if (kind == Kind::junction)
        makeJunction(target);
    else
        makeSymbolic(target);
}

void FolderLink::makeSymbolic(const std::string &target)
{
    const std::string unixTarget = unixPath(target);
    unixLink_ = unixPath(link_);
    if (unixTarget.empty() || unixLink_.empty())
        failure_ = "no Unix side to make a link on";
    else if (!startUnix("/bin/ln", "-s " + quoted(unixTarget) + " " + quoted(unixLink_)))
        failure_ = "\"ln\" could not be started: error " + std::to_string(GetLastError());
    else if (!waitFor(true, link_))
        failure_ = "the link did not show within 20 s";
    else
        made_ = true;
}

void FolderLink::makeJunction(const std::string &target)
{
    // Fails when link already exists, which enforces that precondition.
    if (!CreateDirectoryA(link_.c_str(), nullptr)) {
        failure_ = "the junction's folder could not be made: error " + std::to_string(GetLastError());
        return;
    }
    // A mount point's data: the target as the system names it, then as
    // shown, each ended by a null.
    WCHAR wideTarget[MAX_PATH] = {};
    MultiByteToWideChar(CP_ACP, 0, target.c_str(), -1, wideTarget, MAX_PATH);
    const std::wstring substitute = std::wstring(L"\\??\\") + wideTarget;
    const std::wstring shown = wideTarget;
    std::vector<BYTE> buffer(8 + 8 + (substitute.size() + shown.size() + 2) * sizeof(WCHAR));
    // Writes the low byte first, as the buffer's little-endian fields need.
    const auto put16 = [&](size_t at, size_t value) {
        buffer[at] = static_cast<BYTE>(value);
        buffer[at + 1] = static_cast<BYTE>(value >> 8);
    };
    const DWORD tag = IO_REPARSE_TAG_MOUNT_POINT;
    memcpy(buffer.data(), &tag, 4);
    // The data length counts everything after the 8-byte header, 34 in the example.
    put16(4, buffer.size() - 8);
    put16(8, 0);
    put16(10, substitute.size() * sizeof(WCHAR));
    // The shown name starts after the substitute name and its null, at 16 in the example, with
    // length 8.
    put16(12, (substitute.size() + 1) * sizeof(WCHAR));
    put16(14, shown.size() * sizeof(WCHAR));
    memcpy(buffer.data() + 16, substitute.c_str(), substitute.size() * sizeof(WCHAR));
    memcpy(buffer.data() + 16 + (substitute.size() + 1) * sizeof(WCHAR), shown.c_str(),
           shown.size() * sizeof(WCHAR));
    HANDLE folder = CreateFileA(link_.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    DWORD written = 0;
    const BOOL set = folder != INVALID_HANDLE_VALUE &&
                     DeviceIoControl(folder, FSCTL_SET_REPARSE_POINT, buffer.data(),
                                     static_cast<DWORD>(buffer.size()), nullptr, 0, &written, nullptr);
    // Read before CloseHandle can change it. When CreateFileA failed, it is that call's error.
    const DWORD error = GetLastError();
    if (folder != INVALID_HANDLE_VALUE)
        CloseHandle(folder);
    if (set) {
        made_ = true;
        return;
    }
    // Removes the empty folder so a failed junction leaves no folder at link.
    RemoveDirectoryA(link_.c_str());
    // These errors mean the file system takes no reparse point at all, not that this buffer was
    // refused.
    unsupported_ = error == ERROR_NOT_SUPPORTED || error == ERROR_INVALID_FUNCTION;
    failure_ = "the junction could not be set: error " + std::to_string(error);
}

FolderLink::~FolderLink()
{
    if (!made_)
        return;
    // The link only: "rm" without -r never goes into the folder it names,
    // nor does removing a junction.
    if (!unixLink_.empty()) {
        // rm runs detached, so this waits up to 20 s for the path to vanish. A failed start leaves
        // the link in place.
        if (startUnix("/bin/rm", quoted(unixLink_)))
            waitFor(false, link_);
    } else {
        RemoveDirectoryA(link_.c_str());
    }
}

} // namespace testing_support
