// A child the system ended before it ran is started again, a bounded few
// times, said on the output; any other failure to start, and a child that
// ran and failed, are left to the test.
#include "testing/child_start.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Stands in for CreateProcessA: fails with each error of the list in turn,
// then starts nothing and says it did.
const DWORD *failures = nullptr;
int failureCount = 0;
int calls = 0;

BOOL WINAPI fakeCreate(LPCSTR, LPSTR, LPSECURITY_ATTRIBUTES, LPSECURITY_ATTRIBUTES, BOOL, DWORD, LPVOID,
                       LPCSTR, LPSTARTUPINFOA, LPPROCESS_INFORMATION process)
{
    const int call = calls++;
    if (call < failureCount) {
        SetLastError(failures[call]);
        return FALSE;
    }
    *process = {};
    return TRUE;
}

TEST(ChildStart, OnlyAStartThatNeverRanIsMadeAgain)
{
    constexpr DWORD kNeverRan = ERROR_INTERNAL_ERROR;
    const DWORD twice[] = {kNeverRan, kNeverRan};
    const DWORD always[] = {kNeverRan, kNeverRan, kNeverRan, kNeverRan, kNeverRan, kNeverRan};
    const DWORD missing[] = {ERROR_FILE_NOT_FOUND};
    const DWORD thenMissing[] = {kNeverRan, ERROR_FILE_NOT_FOUND};
    struct Case {
        const char *what;
        const DWORD *failures;
        int count;
        BOOL started;
        int calls;
        DWORD error;
        int restartsSaid;
    };
    const Case cases[] = {
        {"ended before it ran twice", twice, 2, TRUE, 3, 0, 2},
        {"ended before it ran each time", always, 6, FALSE, 4, kNeverRan, 3},
        {"no such program", missing, 1, FALSE, 1, ERROR_FILE_NOT_FOUND, 0},
        {"ended before it ran, then no such program", thenMissing, 2, FALSE, 2, ERROR_FILE_NOT_FOUND, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        failures = c.failures;
        failureCount = c.count;
        calls = 0;
        std::string command = "\"child.exe\" -go";
        STARTUPINFOA startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION process{};
        testing::internal::CaptureStdout();
        const BOOL started =
            testing_support::StartChildProcess(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                               nullptr, &startup, &process, fakeCreate);
        const DWORD error = GetLastError();
        const std::string said = testing::internal::GetCapturedStdout();
        EXPECT_EQ(started, c.started);
        EXPECT_EQ(calls, c.calls);
        if (!c.started) {
            EXPECT_EQ(error, c.error);
        }
        const std::string restart =
            "[ RESTART  ] \"child.exe\" -go: the system ended the new process before it "
            "ran (error 1359); starting it again (";
        int restarts = 0;
        for (size_t at = said.find(restart); at != std::string::npos; at = said.find(restart, at + 1))
            ++restarts;
        EXPECT_EQ(restarts, c.restartsSaid) << said;
    }
}

// A child that ran and failed is started once: its exit code is the test's.
TEST(ChildStart, AChildThatRanAndFailedIsStartedOnce)
{
    std::string command = "cmd.exe /c exit 3";
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    testing::internal::CaptureStdout();
    ASSERT_TRUE(testing_support::StartChildProcess(nullptr, command.data(), nullptr, nullptr, FALSE, 0,
                                                   nullptr, nullptr, &startup, &process));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    ASSERT_EQ(WaitForSingleObject(process.hProcess, 60000), WAIT_OBJECT_0);
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    EXPECT_EQ(code, 3u);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
}

} // namespace
