// Counters that prove a real-time path clean: how many heap allocations and
// file opens a thread made while a RealTimeCounter lived on it.
//
// The counts come from a module's import table. installRealTimeHooks routes
// the module's calls of the C runtime's allocators (which operator new uses
// too), of the Windows heap and global-memory allocators, of every call that
// opens a file or lists a folder, and of the calls that read, write or seek
// an open file through counting stand-ins that then call the real function.
// Kernel waits are counted too: every call of a wait or sleep function, and
// every critical section or slim lock the thread could not take at once
// (an uncontended one stays in the process); among them the ones that can
// block the thread. How long the thread waited for such a lock is measured,
// and the longest time a wait or sleep kept it.
// Loading and freeing modules is counted as well, and the thread's wake-ups
// of others: events set and messages posted, and the time they took. The
// object of the longest wait (a handle, or a lock's address) is kept too.
// Message boxes are counted too, and answered IDOK without being shown, so
// code that must never stop to ask the user shows that it does not. Calls
// made by other threads, and by a thread without a counter, are not counted.
// A counter can also make the thread's allocations fail. For tests and
// benchmarks only.
#pragma once

#include <windows.h>

namespace testing_support {

// Routes the module's imports through the counters; the executable when
// module is null. Safe to call more than once (and for several modules).
// False when the module's import table could not be read.
bool installRealTimeHooks(HMODULE module = nullptr);

// Whether the calling thread holds the critical section: what a watch
// looks at when a slow call is made.
inline bool heldByThisThread(const CRITICAL_SECTION &section)
{
    return section.RecursionCount > 0 &&
           reinterpret_cast<ULONG_PTR>(section.OwningThread) == static_cast<ULONG_PTR>(GetCurrentThreadId());
}

class RealTimeCounter {
public:
    // Counts on the calling thread from now on; one counter per thread.
    RealTimeCounter();
    ~RealTimeCounter();
    RealTimeCounter(const RealTimeCounter &) = delete;
    RealTimeCounter &operator=(const RealTimeCounter &) = delete;

    long allocations() const { return allocations_; }
    long fileOpens() const { return fileOpens_; }
    // Reads, writes and seeks of files already open.
    long fileAccesses() const { return fileAccesses_; }
    long messageBoxes() const { return messageBoxes_; }
    // The text of the last message box counted (narrow ones; cut to fit).
    const char *lastMessageText() const { return lastMessageText_; }
    // The thread's next n allocations through a hooked import are counted
    // and fail (answer null) without reaching the allocator: a test's way to
    // run out of memory at a chosen call.
    void failNextAllocations(long n) { failing_ = n; }
    // Used by the stand-ins: true when this allocation is to fail.
    bool takeFailure() { return failing_ > 0 && failing_-- > 0; }
    // Once skip more writes through a hooked WriteFile went through, every
    // further one fails as on a full disk: a test's way to fill the disk at
    // a chosen write. With partly, the write that fills the disk first takes
    // half its bytes and answers success without a reason, as Wine's does;
    // only the writes after it are refused.
    void failWritesAfter(long skip, bool partly = false)
    {
        writesBeforeFailing_ = skip;
        fillsPartly_ = partly;
    }
    enum class WriteFate { Written, Half, Refused };
    // Used by the stand-in: what becomes of this write.
    WriteFate takeWriteFate()
    {
        if (writesBeforeFailing_ < 0)
            return WriteFate::Written;
        if (writesBeforeFailing_ > 0) {
            --writesBeforeFailing_;
            return WriteFate::Written;
        }
        if (fillsPartly_) {
            fillsPartly_ = false;
            return WriteFate::Half;
        }
        return WriteFate::Refused;
    }
    // Waits for a kernel object, sleeps, and locks taken only after a wait.
    long kernelWaits() const { return kernelWaits_; }
    // The kernel waits that can block the thread: all but the waits for
    // objects with a time-out of 0, which only look at them.
    long blockingWaits() const { return kernelWaits_ - polls_; }
    // The longest a wait or sleep function kept the thread, in seconds.
    double longestKernelWait() const { return longestKernelWait_; }
    // How long the wait and sleep functions kept the thread in all, in
    // seconds (the time it spent on anything else is its own).
    double kernelWaitTime() const { return kernelWaitTime_; }
    // How often the thread found a critical section or slim lock held by
    // another thread and waited for it.
    long lockWaits() const { return lockWaits_; }
    // The longest time the thread waited for a critical section or slim
    // lock another thread held, in seconds; and how many such waits took
    // longer than the slow-wait bound (0.5 ms unless set).
    double longestLockWait() const { return longestLockWait_; }
    long slowLockWaits() const { return slowLockWaits_; }
    void setSlowLockWait(double seconds) { slowLockWait_ = seconds; }
    // Modules loaded or freed (LoadLibrary and FreeLibrary in their forms).
    long moduleCalls() const { return moduleCalls_; }
    // Events set (SetEvent) and messages posted (PostMessage and
    // PostThreadMessage in their forms).
    long eventsSet() const { return eventsSet_; }
    long messagesPosted() const { return messagesPosted_; }
    // How long those calls kept the thread, in seconds: under Wine each is
    // a round trip to its server, slow while the server is busy.
    double signalTime() const { return signalTime_; }
    // What the thread's longest wait in a wait function was for (the
    // handle that woke it, the first of several when none did; null for a
    // sleep), and the lock it waited for longest (its address).
    const void *longestKernelWaitObject() const { return longestKernelWaitObject_; }
    const void *longestLockWaitObject() const { return longestLockWaitObject_; }
    // Starts every count again from 0.
    void reset()
    {
        allocations_ = fileOpens_ = fileAccesses_ = messageBoxes_ = kernelWaits_ = polls_ = lockWaits_ =
            slowLockWaits_ = moduleCalls_ = eventsSet_ = messagesPosted_ = 0;
        longestLockWait_ = longestKernelWait_ = kernelWaitTime_ = signalTime_ = 0.0;
        longestKernelWaitObject_ = longestLockWaitObject_ = nullptr;
    }
    // Calls watch on the counting thread at every file open it counts,
    // before the file is opened: a test can look then at what the thread
    // holds. The watch must open no file itself.
    void watchFileOpens(void (*watch)(void *context), void *context)
    {
        watch_ = watch;
        watchContext_ = context;
    }
    // Calls watch on the counting thread before every slow call it counts:
    // a file opened, read, written or sought, a module loaded or freed. A
    // test looks then at the locks the thread holds. The watch must make
    // no such call itself.
    void watchSlowCalls(void (*watch)(void *context), void *context)
    {
        slowWatch_ = watch;
        slowWatchContext_ = context;
    }

    // Calls watch on the counting thread before every kernel wait it
    // counts, with what it is about to wait for (the first of several
    // handles, a lock's address; null for a sleep) and its time-out in
    // milliseconds (INFINITE for a lock): a test can look then at the locks
    // the thread holds while it waits, and tell how long it may wait. The
    // watch must wait for nothing itself.
    using WaitWatch = void (*)(void *context, const void *object, DWORD timeoutMs);
    void watchWaits(WaitWatch watch, void *context)
    {
        waitWatch_ = watch;
        waitWatchContext_ = context;
    }

    // Calls watch on the counting thread at every allocation it counts,
    // before the memory is taken: a test can look then at the locks the
    // thread holds. The watch must allocate nothing itself.
    void watchAllocations(void (*watch)(void *context), void *context)
    {
        allocationWatch_ = watch;
        allocationWatchContext_ = context;
    }

    // Used by the stand-ins.
    void countAllocation()
    {
        ++allocations_;
        if (allocationWatch_)
            allocationWatch_(allocationWatchContext_);
    }
    void countFileOpen()
    {
        ++fileOpens_;
        if (watch_)
            watch_(watchContext_);
        slowCall();
    }
    void countFileAccess()
    {
        ++fileAccesses_;
        slowCall();
    }
    void countModuleCall()
    {
        ++moduleCalls_;
        slowCall();
    }
    void countMessageBox(const char *text = nullptr)
    {
        ++messageBoxes_;
        lstrcpynA(lastMessageText_, text ? text : "", sizeof lastMessageText_);
    }
    void countKernelWait(bool poll = false, const void *object = nullptr, DWORD timeoutMs = INFINITE)
    {
        ++kernelWaits_;
        if (poll)
            ++polls_;
        if (waitWatch_)
            waitWatch_(waitWatchContext_, object, timeoutMs);
    }
    void countKernelWaitTime(double seconds, const void *object)
    {
        if (seconds > longestKernelWait_) {
            longestKernelWait_ = seconds;
            longestKernelWaitObject_ = object;
        }
        kernelWaitTime_ += seconds;
    }
    void countLockWait(double seconds, const void *lock)
    {
        ++lockWaits_;
        if (seconds > longestLockWait_) {
            longestLockWait_ = seconds;
            longestLockWaitObject_ = lock;
        }
        if (seconds > slowLockWait_)
            ++slowLockWaits_;
    }
    void countSignal(bool event) { ++(event ? eventsSet_ : messagesPosted_); }
    void countSignalTime(double seconds) { signalTime_ += seconds; }

private:
    long allocations_ = 0;
    long fileOpens_ = 0;
    long fileAccesses_ = 0;
    long messageBoxes_ = 0;
    char lastMessageText_[512] = {};
    long failing_ = 0;
    long writesBeforeFailing_ = -1;
    bool fillsPartly_ = false;
    long kernelWaits_ = 0;
    long polls_ = 0;
    double longestLockWait_ = 0.0;
    double longestKernelWait_ = 0.0;
    double kernelWaitTime_ = 0.0;
    double slowLockWait_ = 0.0005;
    long lockWaits_ = 0;
    long slowLockWaits_ = 0;
    long moduleCalls_ = 0;
    long eventsSet_ = 0;
    long messagesPosted_ = 0;
    double signalTime_ = 0.0;
    const void *longestKernelWaitObject_ = nullptr;
    const void *longestLockWaitObject_ = nullptr;
    void (*watch_)(void *) = nullptr;
    void *watchContext_ = nullptr;
    void (*slowWatch_)(void *) = nullptr;
    void *slowWatchContext_ = nullptr;
    WaitWatch waitWatch_ = nullptr;
    void *waitWatchContext_ = nullptr;
    void (*allocationWatch_)(void *) = nullptr;
    void *allocationWatchContext_ = nullptr;

    void slowCall()
    {
        if (slowWatch_)
            slowWatch_(slowWatchContext_);
    }
};

// What an AllocationLockWatch counted: every allocation of the thread, and
// those made while the lock was held.
struct LockedAllocations {
    long allocations = 0;
    long underLock = 0;
};

// Takes no action: an AllocationLockWatch that only counts.
struct NoActionAtAllocation {
    void operator()(long) const {}
};

// While it lives, counts into counts every allocation the counter's thread
// makes, and those made while lockHeld() answers true: how a test shows
// that a path takes nothing from the heap under a lock that the render or
// host thread takes. atFreeAllocation, when given, is called with the
// allocation's number (from 1, among all the allocations counted) at each
// one made with the lock free: where a test lets another thread act.
// Neither of them may allocate, nor anything they use be made after the
// watch: make it before.
template <typename LockHeld, typename AtFreeAllocation = NoActionAtAllocation> class AllocationLockWatch {
public:
    AllocationLockWatch(RealTimeCounter &counter, LockedAllocations &counts, LockHeld lockHeld,
                        AtFreeAllocation atFreeAllocation = {})
        : counter_(counter), counts_(counts), lockHeld_(lockHeld), atFreeAllocation_(atFreeAllocation)
    {
        counter_.watchAllocations(&AllocationLockWatch::watch, this);
    }
    ~AllocationLockWatch() { counter_.watchAllocations(nullptr, nullptr); }
    AllocationLockWatch(const AllocationLockWatch &) = delete;
    AllocationLockWatch &operator=(const AllocationLockWatch &) = delete;

private:
    static void watch(void *context)
    {
        auto *self = static_cast<AllocationLockWatch *>(context);
        const long number = ++self->counts_.allocations;
        if (self->lockHeld_())
            ++self->counts_.underLock;
        else
            self->atFreeAllocation_(number);
    }

    RealTimeCounter &counter_;
    LockedAllocations &counts_;
    LockHeld lockHeld_;
    AtFreeAllocation atFreeAllocation_;
};

} // namespace testing_support
