// Telling objects something (a start, a stop) with the lock that guards
// their chain let go, safe against objects taken out meanwhile on another
// thread: a walk holds, under that lock, what it will tell (up to
// kWalkRoom at a time, marked so that the next round takes the rest), tells
// it with the lock let go, then lets it go. Whoever takes an object out of
// its chain waits until no walk holds it before destroying it. The MIDI
// effects of a song's tracks, the outputs and effects of a song tract and
// the waves of audio tracks are told this way.
#pragma once

#include "data/corvadel_api.h"

#include <windows.h>

#include <atomic>

namespace Quorvane {

class CORVADEL_API CWalkHold {
public:
    CWalkHold() = default;
    CWalkHold(const CWalkHold &) = delete;
    CWalkHold &operator=(const CWalkHold &) = delete;

    // A new walk's mark.
    static unsigned long NewWalk();
    // Under the chain's lock: holds the object for the walk unless the walk
    // took it already; whether it did.
    bool HoldFor(unsigned long walk);
    // Once told, with the lock let go; the object may be destroyed as soon
    // as it is let go.
    void LetGo();
    // Whether a walk is telling it now.
    bool IsHeld() const { return holds.load(std::memory_order_acquire) != 0; }
    // Returns once no walk holds it (it is out of every chain): true, or
    // false once bound milliseconds passed with a walk still inside it.
    bool WaitUntilLetGo(DWORD bound = INFINITE);

    // What a walk takes at once.
    static constexpr int kWalkRoom = 32;

protected:
    ~CWalkHold() = default;

private:
    std::atomic<long> holds{0};
    // The last walk that took it.
    unsigned long walkMark = 0;
};

// Lets go of what a round held.
template <class Held> void LetGoAll(Held *const *held, int count)
{
    for (int i = 0; i < count; ++i)
        held[i]->LetGo();
}

} // namespace Quorvane
