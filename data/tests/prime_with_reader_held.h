// A start that primes a wave, watched: another thread holds the wave's
// reader, so the prime waits its whole bound for the reader's first frames,
// and each of the start's waits for them is seen as it begins, with the
// locks its thread holds then. A start that primes with the song's lock
// let go holds it at none of them.
#pragma once

#include "data/lock.h"
#include "data/wave.h"
#include "testing/realtime_counters.h"

#include <windows.h>

#include <functional>
#include <thread>

namespace wave_test {

struct PrimeWatch {
    bool readerHeld = false;          // the other thread held the reader before the start
    ULONGLONG startMs = 0;            // how long the start took
    long readyWaits = 0;              // the start's waits for the reader's frames
    long readyWaitsUnderSongLock = 0; // those begun with the song's lock held
};

// Needs the hooks of the module that primes (installRealTimeHooks).
inline PrimeWatch startWithTheReaderHeld(Quorvane::CWave &wave, Quorvane::SYNCOBJECT *songLock,
                                         const std::function<void()> &start)
{
    PrimeWatch watch;
    HANDLE diskHeld = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE started = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    std::thread other([&] {
        Quorvane::CLock disk(wave.sync);
        SetEvent(diskHeld);
        WaitForSingleObject(started, INFINITE);
    });
    watch.readerHeld = WaitForSingleObject(diskHeld, 10000) == WAIT_OBJECT_0;
    if (watch.readerHeld) {
        struct Seen {
            HANDLE ready;
            const CRITICAL_SECTION &songSection;
            PrimeWatch &watch;
        } seen{wave.readyEvent, songLock->section, watch};
        testing_support::RealTimeCounter counter;
        counter.watchWaits(
            [](void *context, const void *object, DWORD) {
                auto &s = *static_cast<Seen *>(context);
                if (object != s.ready)
                    return;
                ++s.watch.readyWaits;
                if (testing_support::heldByThisThread(s.songSection))
                    ++s.watch.readyWaitsUnderSongLock;
            },
            &seen);
        const ULONGLONG before = GetTickCount64();
        start();
        watch.startMs = GetTickCount64() - before;
    }
    SetEvent(started);
    other.join();
    CloseHandle(diskHeld);
    CloseHandle(started);
    return watch;
}

} // namespace wave_test
