// Two processes of the program meet: the test process is the copy that
// runs, and a second process, this test program started again with the
// child's filter, starts as the program does and hands over its style.
#include "app/running_program.h"

#include "app/program_profile.h"
#include "app/program_startup.h"
#include "app/tests/program_fakes.h"
#include "outside/halvorinapp/halvorin_app.h"
#include "testing/child_start.h"
#include "testing/message_wait.h"
#include "testing/sandbox.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace Quorvane;

const char kNameVariable[] = "RALLIMOTH_RUNNING_COPY";
const char kTailVariable[] = "RALLIMOTH_LATER_START";

std::string variable(const char *name)
{
    char value[MAX_PATH] = {};
    const DWORD length = GetEnvironmentVariableA(name, value, MAX_PATH);
    return length && length < MAX_PATH ? std::string(value, length) : std::string();
}

// This test program again, running only the later start, with the copy's
// name and its command line in its environment.
class LaterStart {
public:
    LaterStart(const std::string &name, const std::string &tail)
    {
        char program[MAX_PATH] = {};
        GetModuleFileNameA(nullptr, program, MAX_PATH);
        std::string command = std::string("\"") + program + "\" --gtest_filter=RunningProgramLaterStart.*";
        SetEnvironmentVariableA(kNameVariable, name.c_str());
        SetEnvironmentVariableA(kTailVariable, tail.c_str());
        STARTUPINFOA startup{};
        startup.cb = sizeof(startup);
        PROCESS_INFORMATION info{};
        if (testing_support::StartChildProcess(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                               nullptr, &startup, &info)) {
            CloseHandle(info.hThread);
            process_ = info.hProcess;
        }
        SetEnvironmentVariableA(kNameVariable, nullptr);
        SetEnvironmentVariableA(kTailVariable, nullptr);
    }
    ~LaterStart()
    {
        if (process_) {
            if (WaitForSingleObject(process_, 0) == WAIT_TIMEOUT)
                TerminateProcess(process_, 1);
            CloseHandle(process_);
        }
    }
    LaterStart(const LaterStart &) = delete;
    LaterStart &operator=(const LaterStart &) = delete;

    bool started() const { return process_ != nullptr; }
    bool ended() const { return WaitForSingleObject(process_, 0) == WAIT_OBJECT_0; }
    DWORD exitCode() const
    {
        DWORD code = 1;
        GetExitCodeProcess(process_, &code);
        return code;
    }

private:
    HANDLE process_ = nullptr;
};

TEST(RunningProgram, ALaterStartInAnotherProcessHandsOverItsStyleAndEnds)
{
    const std::string name = testing_support::uniqueName("Rallimoth");
    RunningProgram running(name);
    ASSERT_TRUE(running.Claim());
    std::vector<std::string> handed;
    running.Receive([&handed](const std::string &file) {
        handed.push_back(file);
        return true;
    });

    LaterStart later(name, "\"C:\\Styles\\My groove.qns\"");
    ASSERT_TRUE(later.started());
    EXPECT_TRUE(testing_support::pumpUntil([&] { return later.ended(); }, 60000));
    EXPECT_EQ(handed, std::vector<std::string>{"C:\\Styles\\My groove.qns"});
    ASSERT_TRUE(later.ended());
    EXPECT_EQ(later.exitCode(), 0u) << "the later start's own checks";
}

// What arrived before anyone took hand-overs waits for the receiver.
TEST(RunningProgram, AHandOverBeforeTheReceiverWaitsForIt)
{
    const std::string name = testing_support::uniqueName("Rallimoth");
    RunningProgram running(name);
    ASSERT_TRUE(running.Claim());
    RunningProgram later(name);
    EXPECT_FALSE(later.Claim());
    EXPECT_EQ(later.Give("C:\\early.qns", 10000), RunningProgram::Given::Taken);
    std::vector<std::string> handed;
    running.Receive([&handed](const std::string &file) {
        handed.push_back(file);
        return true;
    });
    EXPECT_EQ(handed, std::vector<std::string>{"C:\\early.qns"});
}

// A copy that closes takes no hand-over and says so at once: its parts
// window refusing one as its close begins, and the copy itself once the
// window has gone (its receiver too), also to a start that was waiting.
TEST(RunningProgram, AHandOverWhileTheCopyClosesIsToldToTheLaterStart)
{
    using Given = RunningProgram::Given;
    const struct {
        const char *when;
        bool windowRefuses;
        bool stopped;
    } cases[] = {{"as the close begins", true, false}, {"after the window went", false, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.when);
        const std::string name = testing_support::uniqueName("Rallimoth");
        RunningProgram running(name);
        ASSERT_TRUE(running.Claim());
        std::vector<std::string> handed;
        running.Receive([&](const std::string &file) {
            if (!c.windowRefuses)
                handed.push_back(file);
            return !c.windowRefuses;
        });
        if (c.stopped)
            running.StopReceiving();
        RunningProgram later(name);
        EXPECT_FALSE(later.Claim());
        const DWORD start = GetTickCount();
        EXPECT_EQ(later.Give("C:\\late.qns", 60000), Given::Closing);
        EXPECT_LT(GetTickCount() - start, 30000u) << "told, not left to wait for an answer";
        EXPECT_TRUE(handed.empty());
    }
}

// The later start's side, run in the second process only: it starts as the
// program does, and ends without a window, an engine or a database call.
TEST(RunningProgramLaterStart, EndsAfterHandingOver)
{
    const std::string name = variable(kNameVariable);
    if (name.empty())
        GTEST_SKIP() << "runs as the second process of the test above";
    testing_support::CurrentUserOverride user;
    ProgramProfile profile{testing_support::uniqueName("Rallimoth")};
    CHalvorinApp bridge{testing_support::uniqueName("Later").c_str()};
    program_testing::FakeDatabase database;
    SoundSession session{database, bridge};
    program_testing::LoggingSoundMngr manager;
    program_testing::ShownMessages shown;
    RunningProgram running(name);
    StartupContext context{bridge,
                           database,
                           session,
                           profile,
                           [&manager](const char *) { return static_cast<IQuorvaneSoundMngr *>(&manager); },
                           &running};
    EXPECT_FALSE(StartProgram(context, variable(kTailVariable), false).run);
    EXPECT_TRUE(shown.texts.empty());
    EXPECT_TRUE(database.log.empty());
    EXPECT_TRUE(manager.log.empty());
    EXPECT_EQ(session.Params(), nullptr);
}

} // namespace
