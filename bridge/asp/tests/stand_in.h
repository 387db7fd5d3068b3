// Where the tests find the program stand-in (stand_in_program.cpp) and how
// they wait for what it leaves behind.
#pragma once

#include "bridge/asp/channel_client.h"

#include <windows.h>

#include <cstdint>
#include <string>

namespace halvorin_test {

// The folder of the running test program, ending with a backslash.
std::string testsFolder();
// The stand-in's path, quoted for a command line.
std::string standInCommand();

// A process of the stand-in that the test ends when it is done with it.
class StandInProcess {
public:
    // Starts the stand-in with the arguments; suspended, it stays alive
    // without doing anything.
    explicit StandInProcess(const std::string &arguments, bool suspended = false);
    ~StandInProcess() { Kill(); }
    StandInProcess(const StandInProcess &) = delete;
    StandInProcess &operator=(const StandInProcess &) = delete;

    bool Started() const { return process_ != nullptr; }
    // Why it did not start: the system's error code.
    DWORD StartError() const { return startError_; }
    DWORD Id() const { return id_; }
    HANDLE Handle() const { return process_; }
    // Terminates it and waits until it is gone.
    void Kill();

private:
    HANDLE process_ = nullptr;
    DWORD id_ = 0;
    DWORD startError_ = 0;
};

// The process's start time as the channels keep it (0 when it cannot be
// read).
uint64_t StartTime(HANDLE process);

// The stand-ins end with the test program that started them: one left
// running after its test (which failed, or was ended) would hold its
// channel, and wait on the channel's events that the next test programs
// use. The process that started this one, opened for waiting; null when
// it cannot be found or has already ended.
HANDLE OpenParentProcess();
// Waits until the event is set or the parent (when there is one) ends;
// true for the event. Without a parent it waits at most a minute.
bool WaitUnlessOrphaned(HANDLE event, HANDLE parent);

// The host's waits for the program in a test of what the protocol does:
// as long as any loaded machine needs, short enough to end a test whose
// program never answers. (A test of the shipped bound sets kWaitBound.)
constexpr Halvorin::WaitBound kPatientBound = {30000, 30000};

// A note that holds the engine stand-in's provider thread in its callback
// until the test sets the event of this name (or ends): the program is
// late, and the host goes on without it meanwhile.
constexpr long kHoldingNote = 38;
constexpr char kHoldEvent[] = "HalvorinEngineStandInHold";

// Sets the bound of the host's waits in the provider library as shipped,
// loaded in this process, through its test entry; false without one.
bool SetProviderWaitBound(HMODULE provider, Halvorin::WaitBound bound);

// Registers a string (or other typed) value under HKEY_LOCAL_MACHINE
// "Software\Quorvane\HalvorinApp".
void registerLaunch(const char *name, const std::string &data, DWORD type = REG_SZ);

// The file's contents once it exists and is no longer growing; empty when
// it did not appear within the time.
std::string awaitFile(const std::string &path, DWORD timeoutMs = 10000);

} // namespace halvorin_test
