// Copies of a fill that a pad switch may swap at any moment, made without the
// heap under the engine's lock: under it, into a fill with room for the
// names, everything but the tracks, which are only noted; after it, the
// tracks. A switch moves a track only by its pointer, and only the window
// thread changes or frees one, so that thread may read a noted track with
// the lock let go.
#pragma once

#include "plugin/fill/engine/fill_state.h"

#include <array>
#include <cstddef>

namespace Quorvane {

using FillPartRefs = std::array<const LooperPart *, kFillParts>;

// A fill where it is: the live one's settings are the engine's and its parts
// the loopers'.
struct FillPlace {
    const FillSettings *settings = nullptr;
    FillPartRefs parts{};
};

// The lengths of a fill's names: the room a copy's strings need.
struct FillNameRoom {
    size_t folder = 0;
    size_t file = 0;
    std::array<size_t, kFillParts> drumMaps{};
};

// The tracks of a fill, noted by a copy of its shape.
struct NotedTracks {
    const CMidiTrack *source = nullptr;
    std::array<const CMidiTrack *, kFillParts> patterns{};
};

FillNameRoom nameRoomOf(const FillPlace &place);
bool hasNameRoom(const Fill &fill, const FillNameRoom &room);
void makeNameRoom(Fill &fill, const FillNameRoom &room);
// Everything of the fill at place but its tracks, which are noted; takes
// nothing from the heap when to has the fill's name room.
void copyShape(const FillPlace &place, Fill &to, NotedTracks &tracks);
// The noted tracks copied into to.
void copyTracks(const NotedTracks &tracks, Fill &to);

} // namespace Quorvane
