/*
 * Turns the current part's drummers into a MIDI file or into a looped wave. The MIDI path runs the
 * track's effects over an empty event list up to end, keeps what they play in the track while the
 * SMF coder writes it, then clears the track again. The wave path selects only the track, renders
 * it with the metronome off, folds the render into a loop exactly end long, and deletes the
 * rendered audio track.
 */
#include "app/files/result_export.h"

#include "data/smf.h"
#include "data/song.h"
#include "data/storage.h"
#include "data/track_audio.h"
#include "data/track_master.h"
#include "data/track_midi.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace Quorvane {

namespace {

// Empties the track by marking every event deleted and erasing them in one pass.
void clearEvents(CTrackMIDI &track)
{
    // Erasing marked events frees what they carry.
    for (long i = 0; i < track.GetNumb(); ++i)
        track.GetEvent(i)->SetDelt();
    track.Erase();
}

// Recomputes the track's last time and edition, then the song. It is called both after events are
// added and after they are cleared.
void updateTrack(CSong &song, CTrackMIDI &track)
{
    track.UpdateLastTime();
    track.UpdateEdition();
    song.Update();
}

} // namespace

bool ExportPartMidi(CSong &song, CTrackMIDI &track, long end, bool format0, CStorage &storage)
{
    song.playStartTick = 0;
    song.CheckSolo();
    // The drummers play by themselves: they are given no events.
    CEventArray nothing;
    // The returned array is owned here. A null or empty array adds nothing, and the coder still
    // runs over the empty track.
    std::unique_ptr<CEventArray> played(track.effects.Process(&nothing, 0, end));
    bool ok = true;
    if (played && played->GetNumb() > 0) {
        // A zero from AddToTail marks the export failed, yet the track is still cleaned and
        // cleared below.
        ok = track.AddToTail(played->GetEvent(0), played->GetNumb()) != 0;
        // Short events whose status LeftOutOfPart accepts are marked and erased; the rest are
        // sorted into time order.
        for (long i = 0; i < track.GetNumb(); ++i)
            if (track.GetEvent(i)->IsShort() && LeftOutOfPart(track.GetEvent(i)->status))
                track.GetEvent(i)->SetDelt();
        track.Erase();
        track.Sort();
    }
    updateTrack(song, track);
    if (ok) {
        // format0 selects SMF_FORMAT0; otherwise 0 is passed as the format.
        CSMFCoder coder(&song, format0 ? static_cast<unsigned long>(SMF_FORMAT0) : 0ul, 0);
        coder.SetEndTime(end);
        ok = coder.ExportSMF(&storage) != 0;
    }
    // Runs whether or not the export worked, so the track holds no events afterwards.
    clearEvents(track);
    updateTrack(song, track);
    return ok;
}

namespace {

// Makes the wave exactly frames long, as a loop that is laid end to end:
// what sounds on past its end (the last notes dying out) is added to its
// start, where the next pass begins; a shorter wave is filled with silence.
bool foldIntoLoop(CWave &wave, int64_t frames)
{
    // A zero length would make the modulo below divide by zero.
    if (frames <= 0)
        return false;
    constexpr unsigned long kChunk = 4096;
    // Two floats per frame, so each buffer holds one chunk of frames.
    std::vector<float> tail(2 * kChunk), start(2 * kChunk);
    for (int64_t at = frames; at < wave.length;) {
        // A tail longer than a whole loop wraps again. For example, frames 10000 and at 21000 give
        // into 1000. Limiting count by frames - into keeps a chunk from crossing the loop's end.
        const int64_t into = (at - frames) % frames;
        const auto count =
            static_cast<unsigned long>(std::min<int64_t>({kChunk, wave.length - at, frames - into}));
        if (!wave.Read(tail.data(), at, count) || !wave.Read(start.data(), into, count))
            return false;
        for (size_t i = 0; i < 2 * count; ++i)
            start[i] += tail[i];
        if (!wave.Write(start.data(), into, count))
            return false;
        at += count;
    }
    std::fill(start.begin(), start.end(), 0.0f);
    // For example, length 8000 and frames 10000: frames 8000..9999 are written as zeros. A longer
    // wave skips this loop and is cut to frames below.
    for (int64_t at = wave.length; at < frames;) {
        const auto count = static_cast<unsigned long>(std::min<int64_t>(kChunk, frames - at));
        if (!wave.Write(start.data(), at, count))
            return false;
        at += count;
    }
    wave.length = frames;
    return true;
}

} // namespace

bool ExportPartWave(CSong &song, CTrackMIDI &track, long end, unsigned format, CStorage &storage)
{
    for (CTrack *t = song.GetNextTrack(nullptr); t; t = song.GetNextTrack(t))
        t->SetSlct(t == &track);
    song.Update();
    // The metronome is switched off only for the render and restored before the result is checked,
    // so a failed render still restores it.
    const long metronome = song.metronome;
    song.metronome = 0;
    CTrackAudio *audio = song.RenderSelectedTracks();
    song.metronome = metronome;
    if (!audio)
        return false;
    CTrackMaster *master = song.GetTrackMaster();
    // The master track converts end from ticks into sample frames for the fold.
    const bool ok = master && foldIntoLoop(audio->wave, master->GetSampleFromTime(end)) &&
                    audio->wave.ExportWave(&storage, format) != 0;
    // The rendered audio track is deleted whether or not the fold and the export worked.
    song.DeleteTrack(audio, 1);
    song.Update();
    return ok;
}

} // namespace Quorvane
