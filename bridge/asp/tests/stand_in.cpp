#include "bridge/asp/tests/stand_in.h"

#include "testing/child_start.h"
#include "testing/sandbox.h"

#include <tlhelp32.h>

namespace halvorin_test {

std::string testsFolder()
{
    char path[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
    // The result keeps the trailing backslash, so file names append directly; a path without one
    // yields npos + 1, which wraps to 0, giving an empty folder.
    const std::string file(path, length);
    return file.substr(0, file.find_last_of('\\') + 1);
}

std::string standInCommand()
{
    // The quotes keep a folder with spaces in one argument.
    std::string command(1, '"');
    command += testsFolder();
    command += "halvorin_stand_in.exe\"";
    return command;
}

StandInProcess::StandInProcess(const std::string &arguments, bool suspended)
{
    std::string line = standInCommand() + " " + arguments;
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!testing_support::StartChildProcess(nullptr, line.data(), nullptr, nullptr, FALSE,
                                            suspended ? CREATE_SUSPENDED : 0, nullptr, nullptr, &startup,
                                            &process)) {
        // The error is kept for StartError, and no handle is stored.
        startError_ = GetLastError();
        return;
    }
    // Only the process handle is needed, for waits and Kill.
    CloseHandle(process.hThread);
    process_ = process.hProcess;
    id_ = process.dwProcessId;
}

void StandInProcess::Kill()
{
    if (!process_)
        return;
    // Kill waits up to 10 s for the process to end before closing its handle; a second call does
    // nothing because process_ is cleared.
    TerminateProcess(process_, 9);
    WaitForSingleObject(process_, 10000);
    CloseHandle(process_);
    process_ = nullptr;
}

uint64_t StartTime(HANDLE process)
{
    FILETIME created, exited, kernel, user;
    if (!GetProcessTimes(process, &created, &exited, &kernel, &user))
        return 0;
    // The two halves form one 64-bit creation time; 0 means unknown.
    return static_cast<uint64_t>(created.dwHighDateTime) << 32 | created.dwLowDateTime;
}

bool SetProviderWaitBound(HMODULE provider, Halvorin::WaitBound bound)
{
    using Entry = void (*)(DWORD marginMs, DWORD longestMs);
    const auto entry = provider ? reinterpret_cast<Entry>(reinterpret_cast<void (*)()>(
                                      GetProcAddress(provider, "ASPHalvorinTestWaitBound")))
                                : nullptr;
    // A null module or a missing export returns false without calling anything.
    if (!entry)
        return false;
    entry(bound.marginMs, bound.longestMs);
    return true;
}

namespace {

DWORD parentId()
{
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return 0;
    PROCESSENTRY32 entry = {};
    entry.dwSize = sizeof entry;
    DWORD parent = 0;
    for (BOOL more = Process32First(snapshot, &entry); more; more = Process32Next(snapshot, &entry)) {
        if (entry.th32ProcessID == GetCurrentProcessId()) {
            parent = entry.th32ParentProcessID;
            break;
        }
    }
    CloseHandle(snapshot);
    return parent;
}

} // namespace

HANDLE OpenParentProcess()
{
    const DWORD id = parentId();
    HANDLE parent = id ? OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id) : nullptr;
    // A process that took the id of a parent already gone started after
    // this one.
    const uint64_t started = parent ? StartTime(parent) : 0;
    // A start time of 0 cannot be checked, so that parent is dropped too.
    if (parent && (started == 0 || started > StartTime(GetCurrentProcess()))) {
        CloseHandle(parent);
        parent = nullptr;
    }
    return parent;
}

bool WaitUnlessOrphaned(HANDLE event, HANDLE parent)
{
    const HANDLE waits[] = {event, parent};
    // True only when the event fires first: a parent's exit returns WAIT_OBJECT_0 + 1. Without a
    // parent, the wait gives up after 60 s.
    return WaitForMultipleObjects(parent ? 2 : 1, waits, FALSE, parent ? INFINITE : 60000) == WAIT_OBJECT_0;
}

void registerLaunch(const char *name, const std::string &data, DWORD type)
{
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\Quorvane\\HalvorinApp", 0, nullptr, 0, KEY_SET_VALUE,
                        nullptr, &key, nullptr) != ERROR_SUCCESS)
        return;
    // The size includes the terminating null.
    RegSetValueExA(key, name, 0, type, reinterpret_cast<const BYTE *>(data.c_str()),
                   static_cast<DWORD>(data.size() + 1));
    RegCloseKey(key);
}

std::string awaitFile(const std::string &path, DWORD timeoutMs)
{
    const DWORD start = GetTickCount();
    std::string last;
    bool seen = false;
    while (GetTickCount() - start < timeoutMs) {
        if (testing_support::fileExists(path)) {
            const std::string now = testing_support::readFile(path);
            // A file counts as done only when two reads 20 ms apart match and are non-empty, so a
            // half-written file is never returned; a timeout returns an empty string.
            if (seen && now == last && !now.empty())
                return now;
            seen = true;
            last = now;
        }
        Sleep(20);
    }
    return {};
}

} // namespace halvorin_test
