/*
 * Measures the bare cost of two time-critical threads passing four buffers back and forth by
 * auto-reset events, with one side spinning for a fixed time on each turn. The render thread
 * stamps each turn with the performance counter. The gaps between the stamps, once sorted, give
 * the median, the 99th percentile and the maximum. The shared Floor holds the events, a
 * manual-reset stop event and the stamps. Only the render thread writes the stamps, and they are
 * read only after both threads have been joined.
 */
#include "sound/benchmark/hand_off_floor.h"

#include <windows.h>

#include <algorithm>
#include <cstdint>

namespace render_benchmark {

namespace {

// As many as the engine and the provider hand round.
constexpr int kBuffers = 4;

int64_t counterNow()
{
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return now.QuadPart;
}

struct Floor {
    HANDLE wanted[kBuffers] = {};
    HANDLE done[kBuffers] = {};
    HANDLE stop = nullptr;
    long turns = 0;
    int64_t work = 0; // counter ticks
    // Only render writes the stamps. They are reserved for turns entries up front, so push_back
    // does not allocate while turns are being timed.
    std::vector<int64_t> stamps;

    bool ok() const
    {
        for (int i = 0; i < kBuffers; ++i)
            if (!wanted[i] || !done[i])
                return false;
        return stop != nullptr;
    }

    // The provider's side: asks for each buffer in turn and waits for it.
    static DWORD WINAPI provide(void *self)
    {
        auto *floor = static_cast<Floor *>(self);
        SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL);
        for (long n = 0; n < floor->turns; ++n) {
            // Buffers are asked for round-robin; for example, turn 5 asks for buffer 1.
            const int i = static_cast<int>(n % kBuffers);
            SetEvent(floor->wanted[i]);
            const HANDLE waits[] = {floor->stop, floor->done[i]};
            // Any result other than buffer i's done event, including the stop event, ends the
            // provider.
            if (WaitForMultipleObjects(2, waits, FALSE, INFINITE) != WAIT_OBJECT_0 + 1)
                break;
        }
        return 0;
    }

    // The render side: waits for any buffer wanted, stamps it, works on
    // it and hands it back (the watch reads its thread's clock between
    // buffers, in no buffer's time, so neither does this).
    static DWORD WINAPI render(void *self)
    {
        auto *floor = static_cast<Floor *>(self);
        SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL);
        // Stop sits at index 0, so it wins over a wanted buffer signalled at the same moment, and
        // wanted[i] sits at index i + 1.
        HANDLE waits[kBuffers + 1] = {floor->stop};
        std::copy(floor->wanted, floor->wanted + kBuffers, waits + 1);
        for (long n = 0; n < floor->turns; ++n) {
            const DWORD woken = WaitForMultipleObjects(kBuffers + 1, waits, FALSE, INFINITE);
            // Ends on stop or on a failed or abandoned wait; for any other result, woken -
            // WAIT_OBJECT_0 - 1 names the wanted buffer.
            if (woken == WAIT_OBJECT_0 || woken > WAIT_OBJECT_0 + kBuffers)
                break;
            const int64_t start = counterNow();
            floor->stamps.push_back(start);
            // Busy-waits for work counter ticks, keeping the thread on the CPU instead of yielding
            // it.
            while (counterNow() - start < floor->work) {
            }
            SetEvent(floor->done[woken - WAIT_OBJECT_0 - 1]);
        }
        return 0;
    }
};

} // namespace

double medianOf(std::vector<double> times)
{
    if (times.empty())
        return 0;
    // The partial selection gives the upper median; for example, of 4 times it returns the third
    // smallest.
    std::nth_element(times.begin(), times.begin() + static_cast<long>(times.size() / 2), times.end());
    return times[times.size() / 2];
}

HandOffFloor measureHandOffFloor(long turns, double work)
{
    HandOffFloor result;
    Floor floor;
    for (int i = 0; i < kBuffers; ++i) {
        // Auto-reset events, so each SetEvent releases one wait and is consumed by it.
        floor.wanted[i] = CreateEventA(nullptr, FALSE, FALSE, nullptr);
        floor.done[i] = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    }
    // Manual reset, so once it is set it stays signalled for both threads.
    floor.stop = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    floor.turns = turns;
    // Converts work seconds to counter ticks; for example, 0.0002 s with a 10 MHz counter is 2000
    // ticks.
    floor.work = static_cast<int64_t>(work * static_cast<double>(frequency.QuadPart));
    floor.stamps.reserve(static_cast<size_t>(std::max(turns, 0L)));
    HANDLE threads[2] = {};
    // Fewer than two turns give no interval, so no threads start.
    if (floor.ok() && turns > 1) {
        threads[0] = CreateThread(nullptr, 0, &Floor::render, &floor, 0, nullptr);
        // The provider starts only once render exists; if the provider cannot start, render is
        // stopped below.
        threads[1] = threads[0] ? CreateThread(nullptr, 0, &Floor::provide, &floor, 0, nullptr) : nullptr;
    }
    if (threads[0] && threads[1]) {
        // Waits until both threads have finished; only then are the stamps read.
        WaitForMultipleObjects(2, threads, TRUE, INFINITE);
        std::vector<double> times;
        // turns stamps give turns - 1 intervals, each converted to seconds.
        for (size_t i = 1; i < floor.stamps.size(); ++i)
            times.push_back(static_cast<double>(floor.stamps[i] - floor.stamps[i - 1]) /
                            static_cast<double>(frequency.QuadPart));
        std::sort(times.begin(), times.end());
        if (!times.empty()) {
            result.turns = static_cast<long>(times.size());
            result.median = times[times.size() / 2];
            // The index is size*99/100; for example, 1000 intervals give index 990.
            result.p99 = times[times.size() * 99 / 100];
            result.maximum = times.back();
        }
    } else if (threads[0]) {
        // Render alone would wait for a provider that never came; setting stop releases it.
        SetEvent(floor.stop);
        WaitForSingleObject(threads[0], INFINITE);
    }
    for (HANDLE thread : threads)
        if (thread)
            CloseHandle(thread);
    for (int i = 0; i < kBuffers; ++i) {
        CloseHandle(floor.wanted[i]);
        CloseHandle(floor.done[i]);
    }
    CloseHandle(floor.stop);
    return result;
}

} // namespace render_benchmark
