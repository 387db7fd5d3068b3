#include "testing/step_thread.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

using testing_support::StepThread;

// Each step runs on the thread, numbered in turn, and is done when step()
// comes back.
TEST(StepThread, EachStepIsDoneOnTheThreadBeforeTheAskerGoesOn)
{
    std::vector<int> taken;
    std::vector<DWORD> threads;
    StepThread thread([&](int step) {
        taken.push_back(step);
        threads.push_back(GetCurrentThreadId());
    });
    for (size_t asked = 1; asked <= 3; ++asked) {
        thread.step();
        EXPECT_EQ(taken.size(), asked);
    }
    EXPECT_EQ(taken, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(thread.steps(), 3);
    EXPECT_EQ(thread.stalled(), 0);
    for (DWORD id : threads)
        EXPECT_NE(id, GetCurrentThreadId());
}

// A step that waits for the asker cannot be done within the bound: it
// counts as stalled, and the asker goes on without waiting again.
TEST(StepThread, AStepThatWaitsForTheAskerStalls)
{
    HANDLE release = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    {
        StepThread thread([release](int) { WaitForSingleObject(release, INFINITE); }, 50);
        thread.step();
        EXPECT_EQ(thread.stalled(), 1);
        // The thread is still in the stalled step: no further one is asked.
        thread.step();
        thread.step();
        EXPECT_EQ(thread.stalled(), 1);
        EXPECT_EQ(thread.steps(), 1);
        SetEvent(release);
    }
    CloseHandle(release);
}

// What a step waited for a lock another thread held is measured.
TEST(StepThread, TheLongestLockWaitOfTheStepsIsMeasured)
{
    CRITICAL_SECTION lock;
    InitializeCriticalSection(&lock);
    HANDLE held = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    // Holds the lock until the step waits for it (a while at most, should
    // the step never come).
    std::thread holder([&] {
        EnterCriticalSection(&lock);
        SetEvent(held);
        for (int waited = 0; waited < 20000 && lock.LockCount < 1; ++waited)
            Sleep(1);
        Sleep(20);
        LeaveCriticalSection(&lock);
    });
    WaitForSingleObject(held, INFINITE);
    {
        StepThread thread([&lock](int) {
            EnterCriticalSection(&lock);
            LeaveCriticalSection(&lock);
        });
        EXPECT_EQ(thread.longestLockWait(), 0.0);
        EXPECT_EQ(thread.lockWaits(), 0);
        thread.step();
        EXPECT_EQ(thread.stalled(), 0);
        EXPECT_GT(thread.longestLockWait(), 0.0);
        EXPECT_EQ(thread.lockWaits(), 1);
    }
    holder.join();
    CloseHandle(held);
    DeleteCriticalSection(&lock);
}

} // namespace
