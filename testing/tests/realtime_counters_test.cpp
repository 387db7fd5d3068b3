#include "testing/realtime_counters.h"
#include "testing/sandbox.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <atomic>
#include <thread>
#include <vector>

namespace {

using testing_support::RealTimeCounter;

// Keeps the compiler from dropping an allocation it can see is unused.
void *volatile sink;

TEST(RealTimeCounters, CountHeapAllocationsOfEveryKind)
{
    RealTimeCounter counter;
    sink = std::malloc(16);
    std::free(sink);
    sink = std::calloc(4, 4);
    sink = std::realloc(sink, 4096);
    std::free(sink);
    auto owned = std::make_unique<int[]>(8);
    std::vector<int> grown;
    grown.push_back(1);
    std::string text(100, 'x');
    sink = HeapAlloc(GetProcessHeap(), 0, 32);
    HeapFree(GetProcessHeap(), 0, sink);
    EXPECT_EQ(counter.allocations(), 7);
    EXPECT_EQ(counter.fileOpens(), 0);
}

TEST(RealTimeCounters, TheNextAllocationsFailAndAreCounted)
{
    void *got[4];
    long counted = 0;
    {
        RealTimeCounter counter;
        counter.failNextAllocations(3);
        got[0] = std::malloc(16);
        got[1] = std::calloc(4, 4);
        got[2] = HeapAlloc(GetProcessHeap(), 0, 32);
        got[3] = std::malloc(16);
        counted = counter.allocations();
    }
    EXPECT_EQ(got[0], nullptr);
    EXPECT_EQ(got[1], nullptr);
    EXPECT_EQ(got[2], nullptr);
    EXPECT_NE(got[3], nullptr) << "only the next three fail";
    std::free(got[3]);
    EXPECT_EQ(counted, 4);
}

TEST(RealTimeCounters, CountFileOpensAndFolderListings)
{
    testing_support::TempFolder folder;
    ASSERT_TRUE(testing_support::writeFile(folder.file("a.txt"), "a"));
    RealTimeCounter counter;
    HANDLE file = CreateFileA(folder.file("a.txt").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(file, INVALID_HANDLE_VALUE);
    CloseHandle(file);
    // A failed open counts as well and keeps its error.
    EXPECT_EQ(
        CreateFileA(folder.file("missing").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr),
        INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder.path() + "\\*").c_str(), &found);
    EXPECT_NE(search, INVALID_HANDLE_VALUE);
    FindClose(search);
    EXPECT_EQ(counter.fileOpens(), 3);
}

TEST(RealTimeCounters, AWatchIsCalledAtEveryFileOpen)
{
    testing_support::TempFolder folder;
    const std::string path = folder.file("b.txt");
    ASSERT_TRUE(testing_support::writeFile(path, "b"));
    struct Seen {
        int opens = 0;
    } seen;
    RealTimeCounter counter;
    counter.watchFileOpens(
        [](void *context) {
            auto *s = static_cast<Seen *>(context);
            ++s->opens;
        },
        &seen);
    HANDLE file =
        CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(file, INVALID_HANDLE_VALUE);
    CloseHandle(file);
    EXPECT_EQ(seen.opens, 1);
    EXPECT_EQ(counter.fileOpens(), 1);
}

// The watch sees each counted allocation before it is made, on the
// counting thread: where a test looks at the locks the thread holds.
TEST(RealTimeCounters, AWatchIsCalledAtEveryAllocation)
{
    int seen = 0;
    RealTimeCounter counter;
    counter.watchAllocations([](void *context) { ++*static_cast<int *>(context); }, &seen);
    sink = std::malloc(64);
    std::free(sink);
    sink = HeapAlloc(GetProcessHeap(), 0, 64);
    HeapFree(GetProcessHeap(), 0, sink);
    const long allocations = counter.allocations();
    EXPECT_EQ(seen, 2);
    EXPECT_EQ(allocations, 2);
}

// One allocation from the Windows heap. The compiler knows what the C
// runtime's allocators do and may move the test's own stores past them; it
// knows nothing of this, so a watch sees the test's memory as it stands.
void allocateOnce()
{
    HeapFree(GetProcessHeap(), 0, HeapAlloc(GetProcessHeap(), 0, 16));
}

// The lock watch counts each allocation, and apart those made while the
// lock is held; the others it hands on by their number. Gone, it counts
// nothing more.
TEST(RealTimeCounters, ALockWatchCountsTheAllocationsMadeUnderTheLock)
{
    CRITICAL_SECTION lock;
    InitializeCriticalSection(&lock);
    testing_support::LockedAllocations counts;
    long free[8] = {};
    int frees = 0;
    long counted = 0;
    {
        RealTimeCounter counter;
        {
            testing_support::AllocationLockWatch watch(
                counter, counts, [&lock] { return testing_support::heldByThisThread(lock); },
                [&](long number) { free[frees++ % 8] = number; });
            allocateOnce();
            EnterCriticalSection(&lock);
            allocateOnce();
            allocateOnce();
            LeaveCriticalSection(&lock);
            allocateOnce();
        }
        allocateOnce();
        counted = counter.allocations();
    }
    DeleteCriticalSection(&lock);
    EXPECT_EQ(counts.allocations, 4);
    EXPECT_EQ(counts.underLock, 2);
    ASSERT_EQ(frees, 2);
    EXPECT_EQ(free[0], 1);
    EXPECT_EQ(free[1], 4);
    EXPECT_EQ(counted, 5) << "the watch took nothing from the heap itself";
}

// Without an action it only counts.
TEST(RealTimeCounters, ALockWatchWithoutAnActionCounts)
{
    bool held = false;
    testing_support::LockedAllocations counts;
    {
        RealTimeCounter counter;
        testing_support::AllocationLockWatch watch(counter, counts, [&held] { return held; });
        allocateOnce();
        held = true;
        allocateOnce();
    }
    EXPECT_EQ(counts.allocations, 2);
    EXPECT_EQ(counts.underLock, 1);
}

// A wait or sleep that keeps the thread in the kernel is timed; a look at
// an event that is set is timed as no more than the look took, however
// long a loaded machine kept the thread from running.
TEST(RealTimeCounters, TheLongestKernelWaitIsMeasured)
{
    HANDLE set = CreateEventA(nullptr, TRUE, TRUE, nullptr);
    HANDLE never = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    RealTimeCounter counter;
    LARGE_INTEGER frequency, before, after;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&before);
    EXPECT_EQ(WaitForSingleObject(set, 0), WAIT_OBJECT_0);
    QueryPerformanceCounter(&after);
    EXPECT_LE(counter.longestKernelWait(),
              double(after.QuadPart - before.QuadPart) / double(frequency.QuadPart));
    EXPECT_EQ(counter.blockingWaits(), 0) << "a look does not block";
    EXPECT_EQ(WaitForSingleObject(never, 40), WAIT_TIMEOUT);
    EXPECT_GE(counter.longestKernelWait(), 0.03);
    counter.reset();
    EXPECT_EQ(counter.longestKernelWait(), 0.0);
    Sleep(40);
    EXPECT_GE(counter.longestKernelWait(), 0.03);
    CloseHandle(set);
    CloseHandle(never);
}

// The longest wait keeps what it waited for: the handle, the one among
// several that woke the thread (the first when none did), none for a sleep.
TEST(RealTimeCounters, TheLongestWaitKeepsItsHandle)
{
    HANDLE never = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE later = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    RealTimeCounter counter;
    EXPECT_EQ(counter.longestKernelWaitObject(), nullptr);
    EXPECT_EQ(WaitForSingleObject(never, 20), WAIT_TIMEOUT);
    EXPECT_EQ(counter.longestKernelWaitObject(), never);
    // The only wait since the reset: a loaded machine can keep the one
    // before longer than this one's time-out.
    counter.reset();
    const HANDLE noneWakes[] = {later, never};
    EXPECT_EQ(WaitForMultipleObjects(2, noneWakes, FALSE, 60), WAIT_TIMEOUT);
    EXPECT_EQ(counter.longestKernelWaitObject(), later);
    counter.reset();
    EXPECT_EQ(counter.longestKernelWaitObject(), nullptr);
    std::thread waker([later] {
        Sleep(40);
        SetEvent(later);
    });
    const HANDLE secondWakes[] = {never, later};
    EXPECT_EQ(WaitForMultipleObjects(2, secondWakes, FALSE, 10000), WAIT_OBJECT_0 + 1);
    waker.join();
    EXPECT_EQ(counter.longestKernelWaitObject(), later);
    // Longer than that wait, however long a loaded machine made it.
    Sleep(static_cast<DWORD>(counter.longestKernelWait() * 1000.0) + 50);
    EXPECT_EQ(counter.longestKernelWaitObject(), nullptr) << "a sleep waits for nothing";
    CloseHandle(never);
    CloseHandle(later);
}

// A wait watch sees each wait as it begins, on the waiting thread: what it
// waits for (the first of several handles, nothing for a sleep, the address
// of a lock held elsewhere) and its time-out.
TEST(RealTimeCounters, AWaitWatchSeesEachWaitAsItBegins)
{
    HANDLE set = CreateEventA(nullptr, TRUE, TRUE, nullptr);
    HANDLE other = CreateEventA(nullptr, TRUE, TRUE, nullptr);
    HANDLE held = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE letGo = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    CRITICAL_SECTION section;
    InitializeCriticalSection(&section);
    struct Seen {
        const void *object;
        DWORD timeout;
        bool operator==(const Seen &) const = default;
    };
    struct Watch {
        Seen seen[8];
        int count = 0;
        HANDLE letGo;
        DWORD thread = GetCurrentThreadId();
        bool elsewhere = false;
    } watch;
    watch.letGo = letGo;
    std::thread holder([&] {
        EnterCriticalSection(&section);
        SetEvent(held);
        WaitForSingleObject(letGo, INFINITE);
        LeaveCriticalSection(&section);
    });
    ASSERT_EQ(WaitForSingleObject(held, 10000), WAIT_OBJECT_0);
    {
        RealTimeCounter counter;
        counter.watchWaits(
            [](void *context, const void *object, DWORD timeout) {
                auto &w = *static_cast<Watch *>(context);
                w.elsewhere |= GetCurrentThreadId() != w.thread;
                if (w.count < 8)
                    w.seen[w.count++] = {object, timeout};
                // The holder lets go only once the wait for its lock began.
                if (object != w.letGo && timeout == INFINITE)
                    SetEvent(w.letGo);
            },
            &watch);
        EXPECT_EQ(WaitForSingleObject(set, 25), WAIT_OBJECT_0);
        const HANDLE both[] = {other, set};
        EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 0), WAIT_OBJECT_0);
        Sleep(1);
        EnterCriticalSection(&section); // held by the holder until the watch saw the wait
        LeaveCriticalSection(&section);
        EnterCriticalSection(&section); // free: no wait
        LeaveCriticalSection(&section);
        EXPECT_EQ(counter.kernelWaits(), 4);
    }
    holder.join();
    ASSERT_EQ(watch.count, 4);
    EXPECT_EQ(watch.seen[0], (Seen{set, 25}));
    EXPECT_EQ(watch.seen[1], (Seen{other, 0}));
    EXPECT_EQ(watch.seen[2], (Seen{nullptr, 1}));
    EXPECT_EQ(watch.seen[3], (Seen{&section, INFINITE}));
    EXPECT_FALSE(watch.elsewhere);
    DeleteCriticalSection(&section);
    for (HANDLE handle : {set, other, held, letGo})
        CloseHandle(handle);
}

// Waking another thread is counted: events set, messages posted (to a
// window or a thread), each apart, and the time the calls took; the events
// stay set as asked.
TEST(RealTimeCounters, EventsSetAndMessagesPostedAreCounted)
{
    HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    MSG message;
    PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE); // this thread's queue
    const auto start = std::chrono::steady_clock::now();
    RealTimeCounter counter;
    EXPECT_TRUE(SetEvent(event));
    EXPECT_TRUE(SetEvent(event));
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
    EXPECT_TRUE(PostThreadMessageA(GetCurrentThreadId(), WM_APP, 1, 0));
    EXPECT_TRUE(PostThreadMessageW(GetCurrentThreadId(), WM_APP, 2, 0));
    EXPECT_EQ(counter.eventsSet(), 2);
    EXPECT_EQ(counter.messagesPosted(), 2);
    EXPECT_GT(counter.signalTime(), 0.0);
    EXPECT_LE(counter.signalTime(),
              std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    HWND window = CreateWindowExA(0, "STATIC", "", 0, 0, 0, 1, 1, HWND_MESSAGE, nullptr, nullptr, nullptr);
    if (window) {
        EXPECT_TRUE(PostMessageA(window, WM_APP, 3, 0));
        EXPECT_TRUE(PostMessageW(window, WM_APP, 4, 0));
        EXPECT_EQ(counter.messagesPosted(), 4);
    }
    long posted = 0;
    while (PeekMessageA(&message, nullptr, WM_APP, WM_APP, PM_REMOVE))
        posted += message.wParam > 0 ? 1 : 0;
    EXPECT_EQ(posted, window ? 4 : 2);
    if (window)
        DestroyWindow(window);
    counter.reset();
    EXPECT_EQ(counter.eventsSet(), 0);
    EXPECT_EQ(counter.messagesPosted(), 0);
    EXPECT_EQ(counter.signalTime(), 0.0);
    CloseHandle(event);
}

// The time of every wait and sleep adds up; a lock waited for is not among
// them (its wait is the lock's).
TEST(RealTimeCounters, TheKernelWaitsAddUp)
{
    HANDLE never = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE held = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    CRITICAL_SECTION section;
    InitializeCriticalSection(&section);
    {
        RealTimeCounter counter;
        EXPECT_EQ(counter.kernelWaitTime(), 0.0);
        EXPECT_EQ(WaitForSingleObject(never, 40), WAIT_TIMEOUT);
        Sleep(40);
        EXPECT_GE(counter.kernelWaitTime(), 0.07);
        EXPECT_GE(counter.kernelWaitTime(), counter.longestKernelWait() + 0.03);

        // Another thread holds the section until this thread is seen
        // waiting for it.
        std::atomic<long> before{-1};
        std::thread holder([&] {
            EnterCriticalSection(&section);
            SetEvent(held);
            // A generous bound, only so that a fault cannot hang the run.
            for (DWORD start = GetTickCount(); GetTickCount() - start < 30000; Sleep(1)) {
                const long from = before.load();
                if (from >= 0 && counter.kernelWaits() > from)
                    break;
            }
            LeaveCriticalSection(&section);
        });
        WaitForSingleObject(held, INFINITE);
        const double waited = counter.kernelWaitTime();
        before = counter.kernelWaits();
        EnterCriticalSection(&section);
        LeaveCriticalSection(&section);
        EXPECT_GT(counter.longestLockWait(), 0.0);
        EXPECT_EQ(counter.kernelWaitTime(), waited);
        holder.join();
        counter.reset();
        EXPECT_EQ(counter.kernelWaitTime(), 0.0);
    }
    DeleteCriticalSection(&section);
    CloseHandle(held);
    CloseHandle(never);
}

TEST(RealTimeCounters, CountReadsWritesAndSeeksApartFromOpens)
{
    testing_support::TempFolder folder;
    HANDLE file = CreateFileA(folder.file("b.bin").c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                              CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    RealTimeCounter counter;
    DWORD moved = 0;
    char bytes[4] = {1, 2, 3, 4};
    EXPECT_TRUE(WriteFile(file, bytes, sizeof bytes, &moved, nullptr));
    EXPECT_NE(SetFilePointer(file, 0, nullptr, FILE_BEGIN), INVALID_SET_FILE_POINTER);
    EXPECT_TRUE(ReadFile(file, bytes, sizeof bytes, &moved, nullptr));
    LARGE_INTEGER start{};
    EXPECT_TRUE(SetFilePointerEx(file, start, nullptr, FILE_BEGIN));
    EXPECT_EQ(counter.fileAccesses(), 4);
    EXPECT_EQ(counter.fileOpens(), 0);
    counter.reset();
    EXPECT_EQ(counter.fileAccesses(), 0);
    CloseHandle(file);
}

TEST(RealTimeCounters, WritesFailAsOnAFullDiskAfterTheChosenOne)
{
    testing_support::TempFolder folder;
    HANDLE file =
        CreateFileA(folder.file("c.bin").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    BOOL wrote[3];
    DWORD error = 0;
    {
        RealTimeCounter counter;
        counter.failWritesAfter(1);
        DWORD moved = 0;
        wrote[0] = WriteFile(file, "ab", 2, &moved, nullptr);
        wrote[1] = WriteFile(file, "cd", 2, &moved, nullptr);
        error = GetLastError();
        wrote[2] = WriteFile(file, "ef", 2, &moved, nullptr);
    }
    DWORD moved = 0;
    EXPECT_TRUE(WriteFile(file, "gh", 2, &moved, nullptr)) << "a thread without the counter writes";
    CloseHandle(file);
    EXPECT_TRUE(wrote[0]);
    EXPECT_FALSE(wrote[1]);
    EXPECT_EQ(error, static_cast<DWORD>(ERROR_DISK_FULL));
    EXPECT_FALSE(wrote[2]) << "a full disk stays full";
    EXPECT_EQ(testing_support::readFile(folder.file("c.bin")), "abgh");
}

// The write that fills the disk can take part of its bytes and answer
// success with no reason, as Wine's does; the next one is refused.
TEST(RealTimeCounters, TheWriteThatFillsTheDiskCanTakeHalfItsBytes)
{
    testing_support::TempFolder folder;
    HANDLE file =
        CreateFileA(folder.file("c.bin").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    BOOL wrote[3];
    DWORD done[3] = {};
    DWORD error[3] = {};
    {
        RealTimeCounter counter;
        counter.failWritesAfter(1, true);
        for (int i = 0; i < 3; ++i) {
            SetLastError(ERROR_ALREADY_EXISTS);
            wrote[i] = WriteFile(file, "abcd", 4, &done[i], nullptr);
            error[i] = GetLastError();
        }
    }
    CloseHandle(file);
    EXPECT_TRUE(wrote[0]);
    EXPECT_EQ(done[0], 4u);
    EXPECT_TRUE(wrote[1]);
    EXPECT_EQ(done[1], 2u) << "half of it";
    EXPECT_EQ(error[1], static_cast<DWORD>(ERROR_SUCCESS)) << "no reason given";
    EXPECT_FALSE(wrote[2]);
    EXPECT_EQ(error[2], static_cast<DWORD>(ERROR_DISK_FULL));
    EXPECT_EQ(testing_support::readFile(folder.file("c.bin")), "abcdab");
}

TEST(RealTimeCounters, MessageBoxesAreCountedAndAnsweredUnseen)
{
    RealTimeCounter counter;
    EXPECT_EQ(MessageBoxA(nullptr, "text", "caption", MB_YESNO), IDOK);
    EXPECT_EQ(MessageBoxW(nullptr, L"text", L"caption", MB_OK), IDOK);
    EXPECT_EQ(counter.messageBoxes(), 2);
}

// A kernel mutex is a wait even when it is free; a critical section or a
// slim lock is one only when another thread holds it. A wait with a
// time-out of 0 only looks: it never blocks.
TEST(RealTimeCounters, KernelWaitsAreCountedButLocksTakenAtOnceAreNot)
{
    HANDLE mutex = CreateMutexA(nullptr, FALSE, nullptr);
    HANDLE events[2] = {CreateEventA(nullptr, TRUE, TRUE, nullptr),
                        CreateEventA(nullptr, TRUE, TRUE, nullptr)};
    CRITICAL_SECTION section;
    InitializeCriticalSection(&section);
    SRWLOCK slim = SRWLOCK_INIT;
    HANDLE held = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    {
        RealTimeCounter counter;
        EXPECT_EQ(WaitForSingleObject(mutex, INFINITE), WAIT_OBJECT_0);
        ReleaseMutex(mutex);
        EXPECT_EQ(WaitForMultipleObjects(2, events, TRUE, 0), WAIT_OBJECT_0);
        Sleep(0);
        EXPECT_EQ(counter.kernelWaits(), 3);
        EXPECT_EQ(counter.blockingWaits(), 2) << "all but the look at the events";
        EXPECT_EQ(WaitForSingleObject(held, 0), WAIT_TIMEOUT);
        EXPECT_EQ(WaitForSingleObjectEx(held, 1, FALSE), WAIT_TIMEOUT);
        EXPECT_EQ(counter.kernelWaits(), 5);
        EXPECT_EQ(counter.blockingWaits(), 3) << "a wait of 1 ms can block";
        counter.reset();

        EnterCriticalSection(&section);
        LeaveCriticalSection(&section);
        AcquireSRWLockExclusive(&slim);
        ReleaseSRWLockExclusive(&slim);
        AcquireSRWLockShared(&slim);
        ReleaseSRWLockShared(&slim);
        EXPECT_EQ(counter.kernelWaits(), 0) << "taken at once";

        // Another thread holds each until this thread is seen waiting for
        // it (counted as it finds the lock taken): only the take is
        // measured (the thread's start and end wait in the kernel too).
        const auto waitsWhileHeld = [&](auto take, auto release, auto wait) {
            ResetEvent(held);
            std::atomic<long> before{-1};
            std::thread holder([&] {
                take();
                SetEvent(held);
                // A generous bound, only so that a fault cannot hang the run.
                for (DWORD start = GetTickCount(); GetTickCount() - start < 30000; Sleep(1)) {
                    const long from = before.load();
                    if (from >= 0 && counter.kernelWaits() > from)
                        break;
                }
                release();
            });
            WaitForSingleObject(held, INFINITE);
            before = counter.kernelWaits();
            wait();
            const long waits = counter.kernelWaits() - before;
            holder.join();
            return waits;
        };
        EXPECT_EQ(counter.slowLockWaits(), 0);
        EXPECT_EQ(counter.longestLockWait(), 0.0);
        const long lockWaitsBefore = counter.lockWaits();
        EXPECT_EQ(waitsWhileHeld([&] { EnterCriticalSection(&section); },
                                 [&] { LeaveCriticalSection(&section); },
                                 [&] {
                                     EnterCriticalSection(&section);
                                     LeaveCriticalSection(&section);
                                 }),
                  1);
        // The wait lasted until the holder let go.
        EXPECT_GT(counter.longestLockWait(), 0.0);
        EXPECT_EQ(counter.slowLockWaits(), counter.longestLockWait() > 0.0005 ? 1 : 0);
        EXPECT_EQ(waitsWhileHeld([&] { AcquireSRWLockExclusive(&slim); },
                                 [&] { ReleaseSRWLockExclusive(&slim); },
                                 [&] {
                                     AcquireSRWLockShared(&slim);
                                     ReleaseSRWLockShared(&slim);
                                 }),
                  1);
        EXPECT_EQ(counter.lockWaits() - lockWaitsBefore, 2) << "the critical section and the slim lock";
    }
    DeleteCriticalSection(&section);
    for (HANDLE h : {mutex, events[0], events[1], held})
        CloseHandle(h);
}

// Loading and freeing a module are counted, and the slow-call watch sees
// them as it sees file opens and reads.
TEST(RealTimeCounters, ModuleCallsAndFileAccessesReachTheSlowCallWatch)
{
    testing_support::TempFolder folder;
    ASSERT_TRUE(testing_support::writeFile(folder.file("c.txt"), "c"));
    int watched = 0;
    RealTimeCounter counter;
    counter.watchSlowCalls([](void *context) { ++*static_cast<int *>(context); }, &watched);
    HMODULE module = LoadLibraryA("version.dll");
    ASSERT_NE(module, nullptr);
    EXPECT_TRUE(FreeLibrary(module));
    HMODULE wide = LoadLibraryExW(L"version.dll", nullptr, 0);
    ASSERT_NE(wide, nullptr);
    EXPECT_TRUE(FreeLibrary(wide));
    EXPECT_EQ(counter.moduleCalls(), 4);
    HANDLE file = CreateFileA(folder.file("c.txt").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    char byte = 0;
    DWORD read = 0;
    EXPECT_TRUE(ReadFile(file, &byte, 1, &read, nullptr));
    CloseHandle(file);
    EXPECT_EQ(watched, 6);
    counter.reset();
    EXPECT_EQ(counter.moduleCalls(), 0);
}

TEST(RealTimeCounters, OnlyTheCountingThreadCounts)
{
    HANDLE go = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE done = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    std::thread other([go, done] {
        WaitForSingleObject(go, INFINITE);
        sink = std::malloc(8);
        std::free(sink);
        SetEvent(done);
    });
    {
        RealTimeCounter counter;
        SetEvent(go);
        WaitForSingleObject(done, INFINITE);
        EXPECT_EQ(counter.allocations(), 0);
    }
    other.join();
    CloseHandle(go);
    CloseHandle(done);
}

} // namespace
