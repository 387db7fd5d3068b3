// Room kept in a bounded queue of MIDI messages for the note-off of every
// note let through, so that a full queue refuses a note-on (or any other
// message) rather than the note-off of a note that sounds: no note hangs.
// A note-off whose note-on was refused is not needed, and takes a place only
// when one is free.
//
// One per queue, on the thread that fills it; it never allocates.
#pragma once

#include <cstdint>

namespace Quorvane {

class NoteOffRoom {
public:
    // Whether the channel message (status and two data bytes) may take one
    // of the free places left in the queue. A note-on let through keeps a
    // second place for its note-off from then on, which that note-off takes
    // whatever is free.
    bool Take(const uint8_t *message, int free);
    // The queue's messages were dropped: no note sounds.
    void Clear();
    // Places kept for note-offs still to come.
    int Kept() const { return keptCount_; }

private:
    // Note-ons let through whose note-offs have not been, by channel and key.
    uint8_t kept_[16][128] = {};
    int keptCount_ = 0;
};

} // namespace Quorvane
