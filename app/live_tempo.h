// The song's tempo changed while it plays, without the heap, a wait or a
// message on the render thread. Every change is built on the window's
// thread into copies of the master track's events and tempo map, off the
// song lock, and takes the master's place under it in one exchange of
// blocks. A tempo inserted at the play position holds until the loop's
// end; what the loop's end takes (the inserted tempos erased, the first
// tempo the new one) is built beside it, and the render thread only
// exchanges it there. The blocks an exchange leaves behind are freed on
// the window's thread, off the lock.
//
// Only the window's thread changes the master's events while the song
// plays; the render thread reads them, and at the loop's end exchanges
// them under the song lock.
#pragma once

#include "data/event_array.h"
#include "data/quick_maps.h"

#include <atomic>
#include <cstdint>

namespace Quorvane {

class CSong;
class CTrackMaster;

class LiveTempo {
public:
    explicit LiveTempo(CSong &song) : song_(song) {}

    // On the window's thread. Each is false when the song has no tempo
    // event or memory ran out; the song is unchanged then.
    // The first tempo event takes the tempo (and so does what the loop's
    // end takes, when tempos were inserted).
    bool WriteFirst(float beatsPerMinute);
    // A tempo event at the play position; the loop's end is made ready to
    // erase the inserted tempos and take this one as the first.
    bool InsertHere(float beatsPerMinute);
    // The inserted tempos go at once, unless the loop's end took them.
    bool EraseInserted();

    // On the render thread at the loop's end, the song lock held: what
    // InsertHere made ready takes the master's place.
    void TakeAtLoopEnd();

    // How many times the loop's end took a tempo.
    uint64_t Taken() const { return taken_.load(); }

private:
    // A master track's tempo events and the map made from them.
    struct Blocks {
        CEventArray events;
        CQuickTimer timer;
    };
    // What the master holds at one moment under the lock.
    struct Snapshot {
        const EVENT *events = nullptr;
        long count = 0;
        long playTick = 0;
        uint64_t taken = 0;
        bool ready = false;
    };
    enum class Change { First, Insert, Erase };

    Snapshot snapshot();
    // The master's events after the change, and their tempo map; false when
    // memory ran out or no tempo event is there to write.
    bool build(const Snapshot &from, Change change, float beatsPerMinute, Blocks &now, Blocks &atLoopEnd);
    bool change(Change change, float beatsPerMinute);
    // Under the lock: the blocks and the master's change places.
    void exchange(CTrackMaster &master, Blocks &blocks);

    CSong &song_;
    // Guarded by the song lock: what the loop's end takes (while ready_),
    // then what it gave up; the master's events as last installed.
    Blocks atLoopEnd_;
    bool ready_ = false;
    const void *installed_ = nullptr;
    std::atomic<uint64_t> taken_{0};
};

} // namespace Quorvane
