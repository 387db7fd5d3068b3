/*
 * Runs work on a thread of its own, one step at a time: step() sets the auto-reset event go_ and
 * waits on done_, which run sets after each step. Each step resets a RealTimeCounter and adds its
 * lock waits to atomics the test reads.
 */
#include "testing/step_thread.h"

#include "testing/realtime_counters.h"

#include <algorithm>
#include <utility>

namespace testing_support {

StepThread::StepThread(std::function<void(int step)> work, DWORD boundMs)
    : work_(std::move(work)), boundMs_(boundMs), thread_([this] { run(); })
{
}

StepThread::~StepThread()
{
    // stopping_ is set before go_, so the woken loop exits instead of taking a step; join still
    // waits for a stalled step to end.
    stopping_ = true;
    SetEvent(go_);
    thread_.join();
    CloseHandle(go_);
    CloseHandle(done_);
}

void StepThread::step()
{
    if (stalled_ > 0)
        return;
    ++steps_;
    SetEvent(go_);
    if (WaitForSingleObject(done_, boundMs_) != WAIT_OBJECT_0)
        ++stalled_;
}

void StepThread::run()
{
    RealTimeCounter counter;
    for (int step = 0; WaitForSingleObject(go_, INFINITE) == WAIT_OBJECT_0 && !stopping_; ++step) {
        counter.reset();
        work_(step);
        lockWaits_ += counter.lockWaits();
        longestLockWait_ = std::max(longestLockWait_.load(), counter.longestLockWait());
        SetEvent(done_);
    }
}

} // namespace testing_support
