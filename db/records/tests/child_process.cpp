/*
 * Starts the tests' own helper programs and owns their process handles, and makes named events
 * that such a program can open by name to meet the test. A ChildProcess that failed to start keeps
 * a null handle, so started() is false and wait() answers -1. Its destructor kills a child that is
 * still running, so a test that ends early leaves no process behind.
 */
#include "db/records/tests/child_process.h"

#include "base/system_error_text.h"
#include "db/records/tests/record_test_support.h"
#include "testing/child_start.h"
#include "testing/sandbox.h"

#include <gtest/gtest.h>

namespace records_test {

ChildProcess::ChildProcess(const std::string &program, const std::string &arguments)
{
    // The program's path is quoted so that a folder with spaces stays one argument; the arguments
    // follow unquoted.
    std::string commandLine = "\"";
    commandLine.append(testExecutableFolder()).append("\\").append(program).append("\" ").append(arguments);
    STARTUPINFOA startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info{};
    // FALSE: the child inherits none of the test's handles.
    if (!testing_support::StartChildProcess(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                            nullptr, &startup, &info)) {
        const DWORD error = GetLastError();
        ADD_FAILURE() << program << " did not start: error " << error << ", "
                      << Quorvane::SystemErrorText(error);
        return;
    }
    // Only the process handle is kept; the thread handle is closed at once.
    CloseHandle(info.hThread);
    process_ = info.hProcess;
}

ChildProcess::~ChildProcess()
{
    if (process_) {
        // A zero timeout only polls, so only a child still running is killed.
        if (WaitForSingleObject(process_, 0) == WAIT_TIMEOUT)
            kill();
        CloseHandle(process_);
    }
}

int ChildProcess::wait(DWORD milliseconds)
{
    DWORD code;
    if (!process_)
        return -1;
    // Both a timeout and a failed wait or exit-code query answer -2.
    if (WaitForSingleObject(process_, milliseconds) != WAIT_OBJECT_0 || !GetExitCodeProcess(process_, &code))
        return -2;
    return int(code);
}

void ChildProcess::kill()
{
    if (process_) {
        // Exit code 99 marks a killed child; the wait lets it end before the handle is closed.
        TerminateProcess(process_, 99);
        WaitForSingleObject(process_, 10000);
    }
}

NamedEvent::NamedEvent()
    : name_(testing_support::uniqueName("tembri-records-event")),
      event_(CreateEventA(nullptr, TRUE, FALSE, name_.c_str()))
{
}

NamedEvent::~NamedEvent()
{
    CloseHandle(event_);
}

} // namespace records_test
