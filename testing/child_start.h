// Starting a test's child process. Under load, Wine now and then ends a new
// process before its start-up is done, having run none of its code: the
// start fails with ERROR_INTERNAL_ERROR (1359). Only such a start is made
// again, a bounded few times, each said on the test's output; a child that
// ran and failed (its exit code, its report) is the test's to judge, and a
// start refused for any other reason fails at once.
#pragma once

#include <windows.h>

namespace testing_support {

// How often a child is started in all when each start ends before it ran.
constexpr int kChildStartTries = 4;

using CreateProcessCall = BOOL(WINAPI *)(LPCSTR, LPSTR, LPSECURITY_ATTRIBUTES, LPSECURITY_ATTRIBUTES, BOOL,
                                         DWORD, LPVOID, LPCSTR, LPSTARTUPINFOA, LPPROCESS_INFORMATION);

// CreateProcessA's arguments and answer (the last error set when it
// fails), starting again a child the system ended before it ran. create
// stands in for CreateProcessA in the helper's own tests.
BOOL StartChildProcess(LPCSTR application, LPSTR commandLine, LPSECURITY_ATTRIBUTES processAttributes,
                       LPSECURITY_ATTRIBUTES threadAttributes, BOOL inheritHandles, DWORD flags,
                       LPVOID environment, LPCSTR folder, LPSTARTUPINFOA startup,
                       LPPROCESS_INFORMATION process, CreateProcessCall create = CreateProcessA);

} // namespace testing_support
