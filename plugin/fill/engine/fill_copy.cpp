/*
 * Copies a fill in two steps. nameRoomOf measures the source's folder, file and drum-map name
 * lengths, and hasNameRoom and makeNameRoom check and reserve that capacity in the target.
 * copyShape then assigns everything but the tracks and records their pointers, and copyTracks
 * later copies the contents of those tracks into the target's own track objects.
 */
#include "plugin/fill/engine/fill_copy.h"

namespace Quorvane {

FillNameRoom nameRoomOf(const FillPlace &place)
{
    FillNameRoom room;
    room.folder = place.settings->patternFolder.size();
    room.file = place.settings->patternFile.size();
    for (int i = 0; i < kFillParts; ++i)
        room.drumMaps[i] = place.parts[i]->drumMap.getName().size();
    return room;
}

bool hasNameRoom(const Fill &fill, const FillNameRoom &room)
{
    bool enough = fill.settings.patternFolder.capacity() >= room.folder &&
                  fill.settings.patternFile.capacity() >= room.file;
    for (int i = 0; i < kFillParts; ++i)
        enough = enough && fill.parts[i].drumMap.nameRoom() >= room.drumMaps[i];
    return enough;
}

void makeNameRoom(Fill &fill, const FillNameRoom &room)
{
    fill.settings.patternFolder.reserve(room.folder);
    fill.settings.patternFile.reserve(room.file);
    for (int i = 0; i < kFillParts; ++i)
        fill.parts[i].drumMap.makeNameRoom(room.drumMaps[i]);
}

void copyShape(const FillPlace &place, Fill &to, NotedTracks &tracks)
{
    // Assigning through the base reference copies only the FillSettingsShape fields; the source
    // track itself is noted as a pointer for copyTracks.
    static_cast<FillSettingsShape &>(to.settings) = *place.settings;
    tracks.source = place.settings->source.get();
    for (int i = 0; i < kFillParts; ++i) {
        static_cast<LooperPartSettings &>(to.parts[i]) = *place.parts[i];
        tracks.patterns[i] = place.parts[i]->pattern.get();
    }
}

void copyTracks(const NotedTracks &tracks, Fill &to)
{
    *to.settings.source = *tracks.source;
    for (int i = 0; i < kFillParts; ++i)
        *to.parts[i].pattern = *tracks.patterns[i];
}

} // namespace Quorvane
