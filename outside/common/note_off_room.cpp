/*
 * Counts, by channel and key, the note-ons let through, so that each one keeps a queue place for
 * its note-off. Take weighs that count against the free places to decide whether a message may
 * enter the queue.
 */
#include "outside/common/note_off_room.h"

#include <cstdint>
#include <cstring>

namespace Quorvane {

bool NoteOffRoom::Take(const uint8_t *message, int free)
{
    const int kind = message[0] & 0xF0;
    const bool noteOn = kind == 0x90 && message[2] != 0;
    const bool noteOff = kind == 0x80 || (kind == 0x90 && message[2] == 0);
    uint8_t &kept = kept_[message[0] & 0x0F][message[1] & 0x7F];
    if (noteOff && kept > 0) {
        // Its place was kept when its note-on was let through.
        --kept;
        --keptCount_;
        return true;
    }
    const int room = free - keptCount_;
    // Example: 5 free places with 4 kept leave a room of 1. That is enough for a controller, but
    // not for a note-on plus its note-off. A key already counted 255 times refuses further
    // note-ons.
    if (room < (noteOn ? 2 : 1) || (noteOn && kept == UINT8_MAX))
        return false;
    if (noteOn) {
        ++kept;
        ++keptCount_;
    }
    return true;
}

void NoteOffRoom::Clear()
{
    std::memset(kept_, 0, sizeof kept_);
    keptCount_ = 0;
}

} // namespace Quorvane
