/*
 * Calls create with the caller's arguments and repeats the call only when it fails with
 * ERROR_INTERNAL_ERROR, printing a restart line each time. Any other failure, or a failure on the
 * last try, returns FALSE with that call's error still the last error.
 */
#include "testing/child_start.h"

#include <cstdio>

namespace testing_support {

BOOL StartChildProcess(LPCSTR application, LPSTR commandLine, LPSECURITY_ATTRIBUTES processAttributes,
                       LPSECURITY_ATTRIBUTES threadAttributes, BOOL inheritHandles, DWORD flags,
                       LPVOID environment, LPCSTR folder, LPSTARTUPINFOA startup,
                       LPPROCESS_INFORMATION process, CreateProcessCall create)
{
    for (int attempt = 1;; ++attempt) {
        if (create(application, commandLine, processAttributes, threadAttributes, inheritHandles, flags,
                   environment, folder, startup, process))
            return TRUE;
        const DWORD error = GetLastError();
        // With kChildStartTries at 4, failures on tries 1 to 3 restart, and the fourth failure
        // returns FALSE. That makes four calls at most, and no restart line is printed for the
        // last one.
        if (error != ERROR_INTERNAL_ERROR || attempt == kChildStartTries)
            return FALSE;
        std::printf("[ RESTART  ] %s: the system ended the new process before it ran (error %lu);"
                    " starting it again (%d of %d)\n",
                    commandLine ? commandLine : application, error, attempt + 1, kChildStartTries);
        std::fflush(stdout);
    }
}

} // namespace testing_support
