// A start that primes a wave, watched from another thread: that thread
// holds the wave's reader (so the prime waits its whole bound) and takes
// the song's lock about every millisecond meanwhile. A start that primes
// with the song's lock let go keeps those takes short.
#pragma once

#include "data/lock.h"
#include "data/wave.h"
#include "testing/realtime_counters.h"

#include <windows.h>

#include <atomic>
#include <functional>
#include <thread>

namespace wave_test {

struct PrimeWatch {
    bool readerHeld = false;           // the other thread held the reader before the start
    ULONGLONG startMs = 0;             // how long the start took
    long songLockTakes = 0;            // how often the other thread took the song's lock
    double longestSongLockWait = -1.0; // its longest wait for it, in seconds
};

inline PrimeWatch startWithTheReaderHeld(Quorvane::CWave &wave, Quorvane::SYNCOBJECT *songLock,
                                         const std::function<void()> &start)
{
    PrimeWatch watch;
    HANDLE diskHeld = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    std::atomic<bool> started{false};
    std::thread other([&] {
        Quorvane::CLock disk(wave.sync);
        testing_support::RealTimeCounter counter;
        SetEvent(diskHeld);
        while (!started) {
            Quorvane::CLock taken(songLock);
            ++watch.songLockTakes;
            taken.Unlock();
            Sleep(1);
        }
        watch.longestSongLockWait = counter.longestLockWait();
    });
    watch.readerHeld = WaitForSingleObject(diskHeld, 10000) == WAIT_OBJECT_0;
    if (watch.readerHeld) {
        const ULONGLONG before = GetTickCount64();
        start();
        watch.startMs = GetTickCount64() - before;
    }
    started = true;
    other.join();
    CloseHandle(diskHeld);
    return watch;
}

} // namespace wave_test
