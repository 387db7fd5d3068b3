#include "data/lock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace Quorvane;

namespace {

struct Holder {
    SYNCOBJECT *sync = CLock::PrepareSyncObject();
    ~Holder() { CLock::UnprepareSyncObject(sync); }
};

// Whether another thread gets the lock at once.
bool otherThreadGets(SYNCOBJECT *sync)
{
    std::atomic<bool> got{false};
    std::thread other([&] {
        CLock probe(sync, 0);
        got = probe.TryLock() != 0;
    });
    other.join();
    return got;
}

// Kernel handles this process holds: the handle values that name an open
// object. The handle count of the process itself reads 0 under Wine, and the
// system's handle list is no way round that: Wine's server walks every
// process's table for it and crashes on a process that holds no handle yet,
// as one just starting does, which ends every Wine program it serves.
long kernelHandles()
{
    constexpr ULONG_PTR kHandleStep = 4;
    constexpr ULONG_PTR kHandlesLooked = 16384;
    long open = 0;
    for (ULONG_PTR value = kHandleStep; value <= kHandleStep * kHandlesLooked; value += kHandleStep) {
        DWORD flags = 0;
        open += GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags) != 0;
    }
    return open;
}

TEST(Lock, GuardsTheMutexForItsScope)
{
    Holder h;
    ASSERT_NE(h.sync, nullptr);
    {
        CLock lock(h.sync);
        EXPECT_EQ(lock.IsHeld(), 1);
        EXPECT_FALSE(otherThreadGets(h.sync));
        lock.Unlock();
        EXPECT_EQ(lock.IsHeld(), 0);
        EXPECT_TRUE(otherThreadGets(h.sync));
        lock.Lock();
        lock.Lock(); // already held: no second count
        EXPECT_FALSE(otherThreadGets(h.sync));
    }
    EXPECT_TRUE(otherThreadGets(h.sync));
    CLock later(h.sync, 0);
    EXPECT_EQ(later.IsHeld(), 0);
}

// The song's own call paths take the mutex again on the thread that holds
// it (a map rebuild inside a locked edit): that must not deadlock, and the
// mutex is free only after the outer guard let go.
TEST(Lock, OneThreadMayLockAgainThroughASecondGuard)
{
    Holder h;
    CLock outer(h.sync);
    {
        CLock inner(h.sync);
        EXPECT_EQ(inner.IsHeld(), 1);
    }
    EXPECT_FALSE(otherThreadGets(h.sync));
    outer.Unlock();
    EXPECT_TRUE(otherThreadGets(h.sync));
}

// A take while no other thread holds the lock must stay in the process:
// under Wine a kernel object would cost a round trip to the server on every
// take and release. Such a lock has no handle at all.
TEST(Lock, StaysInTheProcessWithoutAKernelObject)
{
    const long before = kernelHandles();
    ASSERT_GT(before, 0);
    SYNCOBJECT *locks[64] = {};
    for (SYNCOBJECT *&sync : locks) {
        sync = CLock::PrepareSyncObject();
        ASSERT_NE(sync, nullptr);
        for (int i = 0; i < 100; ++i) {
            CLock lock(sync);
            CLock again(sync);
        }
    }
    EXPECT_EQ(kernelHandles(), before);
    for (SYNCOBJECT *&sync : locks)
        CLock::UnprepareSyncObject(sync);
}

TEST(Lock, TryLockTakesOnlyAFreeLock)
{
    Holder h;
    CLock mine(h.sync, 0);
    EXPECT_EQ(mine.TryLock(), 1);
    EXPECT_EQ(mine.TryLock(), 1); // already held: no second count
    EXPECT_FALSE(otherThreadGets(h.sync));
    mine.Unlock();
    EXPECT_TRUE(otherThreadGets(h.sync));
    CLock none(nullptr, 0);
    EXPECT_EQ(none.TryLock(), 0);
}

TEST(Lock, NullHolderLocksNothing)
{
    CLock lock(nullptr);
    EXPECT_EQ(lock.IsHeld(), 0);
    SYNCOBJECT *none = nullptr;
    CLock::UnprepareSyncObject(none);
    SYNCOBJECT *sync = CLock::PrepareSyncObject();
    CLock::UnprepareSyncObject(sync);
    EXPECT_EQ(sync, nullptr);
}

} // namespace
