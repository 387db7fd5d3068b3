// A thread of the test's own beside the thread under test, that takes one
// step of work each time that thread asks and keeps it waiting until the
// step is done: how a test lets the render or host thread act at a chosen
// moment of the work under test (an allocation, a report, a file opened)
// and shows that it finds the locks free then. What each step waited for a
// lock is measured.
#pragma once

#include <windows.h>

#include <atomic>
#include <functional>
#include <thread>

namespace testing_support {

class StepThread {
public:
    // work runs on the thread with the number of the step, from 0. A step
    // not done within boundMs counts as stalled.
    explicit StepThread(std::function<void(int step)> work, DWORD boundMs = 20000);
    ~StepThread();
    StepThread(const StepThread &) = delete;
    StepThread &operator=(const StepThread &) = delete;

    // Has the thread take its next step and waits for it: allocates nothing,
    // so an allocation watch can ask. Once a step stalled, the thread is
    // still in it: no further step is taken (it would only wait the bound
    // again, and its end could not be told from the stalled one's).
    void step();

    int steps() const { return steps_; }
    // The steps that were not done within the bound: they waited for the
    // thread that asked. At most one.
    int stalled() const { return stalled_; }
    // How often the steps waited for a critical section or slim lock that
    // another thread held.
    long lockWaits() const { return lockWaits_; }
    // The longest a step waited for a critical section or slim lock that
    // another thread held, in seconds.
    double longestLockWait() const { return longestLockWait_; }

private:
    void run();

    const std::function<void(int)> work_;
    const DWORD boundMs_;
    HANDLE go_ = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    HANDLE done_ = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    std::atomic<bool> stopping_{false};
    std::atomic<long> lockWaits_{0};
    std::atomic<double> longestLockWait_{0.0};
    int steps_ = 0;
    int stalled_ = 0;
    // Last: it starts once the rest is made.
    std::thread thread_;
};

} // namespace testing_support
