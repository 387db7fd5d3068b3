// The song's side of playback: the transport operations and the per-buffer
// request of the sound engine, cut into time cells at the loop end and
// scaled by the tempo factor. The tracks play each cell themselves.
#include "data/song.h"

#include "data/meff_chain.h"
#include "data/module_mark.h"
#include "data/sound_interfaces.h"
#include "data/track.h"
#include "data/track_master.h"
#include "data/track_midi.h"
#include "data/soft_synth.h"

#include <algorithm>
#include <climits>
#include <memory>
#include <utility>
#include <vector>

namespace Quorvane {

namespace {

// Song samples of a number of engine frames at the factor, truncated.
int64_t songSamples(int64_t frames, const ASKPLAYBACK &cell)
{
    return cell.applyFactor ? static_cast<int64_t>(static_cast<double>(frames) * cell.tempoFactor) : frames;
}

// Engine frames that cover a number of song samples at the factor.
int64_t engineFrames(int64_t samples, const ASKPLAYBACK &cell)
{
    return cell.applyFactor ? static_cast<int64_t>(static_cast<double>(samples) / cell.tempoFactor) : samples;
}

// A MIDI track short of room for its playing, and the room made for it.
struct RoomFor {
    CTrackMIDI *track;
    long events;
    std::unique_ptr<PLAYINGROOM> room;
};

} // namespace

int CSong::OnStartPlayback()
{
    // Room for the render thread's playing of each MIDI track that lacks it
    // is made before the start takes the lock (the render thread mixes the
    // song's tract under it also while it does not play): how much is read
    // under it, the arrays are made without it and only change places
    // under it, and the old ones go after it.
    std::vector<RoomFor> rooms;
    rooms.reserve(static_cast<size_t>(std::max(0L, GetNumTracks())) + 1);
    {
        CLock lock(syncObject);
        for (CTrack *t = GetNextTrack(nullptr); t && rooms.size() < rooms.capacity(); t = GetNextTrack(t))
            if (auto *midi = dynamic_cast<CTrackMIDI *>(t)) {
                const long events = midi->PlayingRoom();
                if (!midi->HasPlayingRoom(events))
                    rooms.push_back({midi, events, nullptr});
            }
    }
    for (RoomFor &r : rooms) {
        r.room = std::make_unique<PLAYINGROOM>();
        if (!r.room->Make(r.events))
            r.room.reset();
    }
    {
        CLock lock(syncObject);
        // A track made room for and still in the song takes it (one added
        // or grown since makes its own as it starts).
        for (RoomFor &r : rooms)
            for (CTrack *t = GetNextTrack(nullptr); t && r.room; t = GetNextTrack(t))
                if (t == r.track) {
                    if (!r.track->HasPlayingRoom(r.events))
                        r.track->TakePlayingRoom(*r.room);
                    break;
                }
        if (rendering && !startingRender)
            return 0; // the off-line render owns the play position
        master = GetTrackMaster();
        if (!master)
            return 0;
        currentSample = master->GetSampleFromTime(playStartTick);
        currentTick = playStartTick;
        lastFactor = tempoFactor;
        jumped = 0;
        // A start that plays on after one that has not played a buffer yet
        // keeps that one's heard end: its own place was never played.
        if (!std::exchange(startPlaysOn, false))
            heardTo = -1;
        else if (heardTo < 0)
            heardTo = playedTo;
        playedTo = std::exchange(startFrame, -1);
        framesWithoutSeen = soundManager ? soundManager->GetFramesWithout() : 0;
        for (CTrack *t = GetNextTrack(nullptr); t; t = GetNextTrack(t))
            if (!t->OnStartPlayback())
                return 0;
        CheckSolo();
        lastStartTick = playStartTick;
    }
    tellEffects(MEFF_START, CMEffChain::NewWalk());
    return 1;
}

void CSong::OnStopPlayback(ModuleMark *mark, unsigned long walk)
{
    {
        CLock lock(syncObject);
        for (CTrack *t = GetNextTrack(nullptr); t; t = GetNextTrack(t))
            t->OnStopPlayback();
    }
    tellEffects(MEFF_STOP, walk ? walk : CMEffChain::NewWalk(), mark);
}

void CSong::TellStopUntold(unsigned long walk)
{
    tellEffects(MEFF_STOP, walk);
}

void CSong::tellEffects(long state, unsigned long walk, ModuleMark *mark)
{
    // Nothing plays the effects now, so they are called without the lock
    // the render thread takes: what they do at a start or stop (a drummer
    // looks for its host's windows) never holds it up. The render thread's
    // stop at the song's end comes while the window thread may take tracks
    // or effects out, so each round takes under the lock one effect not
    // told yet, held only while it is told: a thread given up in one holds
    // no other, and the others are told by the thread that gave it up. A
    // track's effects after one that refused are passed over, as its chain
    // does.
    const CMEffChain *refused = nullptr;
    for (;;) {
        CMEffElem *held = nullptr;
        const CMEffChain *chain = nullptr;
        long tick = 0;
        {
            CLock lock(syncObject);
            for (CTrack *t = GetNextTrack(nullptr); t && !held; t = GetNextTrack(t)) {
                auto *midi = dynamic_cast<CTrackMIDI *>(t);
                if (!midi || !midi->effects.IsOnline())
                    continue;
                if (&midi->effects == refused) {
                    midi->effects.PassUntold(walk);
                    continue;
                }
                if (midi->effects.HoldUntold(&held, 1, walk)) {
                    chain = &midi->effects;
                    tick = currentTick - midi->timeOffset;
                }
            }
        }
        if (!held)
            return;
        const bool told = state == MEFF_START
                              ? CMEffChain::TellPlayState(&held, 1, MEFF_START, tick, INT_MAX, mark)
                              : CMEffChain::TellPlayState(&held, 1, MEFF_STOP, 0, tick, mark);
        // Once it answered, given up or not: the song may be gone then, but
        // the element stays while it is held.
        CMEffChain::LetGo(&held, 1);
        if (GivenUp(mark))
            return;
        if (!told)
            refused = chain;
    }
}

void CSong::OnRewPlayback()
{
    moveToMark(0);
}

void CSong::OnFFPlayback()
{
    moveToMark(1);
}

void CSong::moveToMark(int forward)
{
    CLock lock(syncObject);
    if (rendering)
        return;
    long target = forward ? LONG_MAX : 0;
    auto consider = [&](long mark) {
        if (forward && mark > playStartTick)
            target = std::min(target, mark);
        else if (!forward && mark < playStartTick)
            target = std::max(target, mark);
    };
    if (IsTimeSelection()) {
        consider(selectionStart);
        consider(selectionEnd);
    }
    consider(lastStartTick);
    consider(songEnd);
    if (target == playStartTick || target == LONG_MAX)
        return;
    if (playPositionFn) {
        currentTick = target;
        playPositionFn(playPositionUser);
    } else {
        playStartTick = target;
    }
}

void CSong::SetStartFrame(int64_t frame, bool playsOn)
{
    CLock lock(syncObject);
    startFrame = frame;
    startPlaysOn = playsOn;
}

void CSong::JumpSongPtr(long tick)
{
    // A jump while playing restarts playback there as one step: the sound
    // manager's transport turn keeps a stop or start from another thread
    // out of it, while the song's lock is let go between (the effects hear
    // of the stop and the start without it).
    if (soundManager)
        soundManager->HoldTransport(1);
    bool restart = false;
    {
        CLock lock(syncObject);
        if (!rendering) {
            restart = IsPlayed() != 0;
            if (!restart)
                playStartTick = tick;
        }
    }
    if (restart) {
        soundManager->StopPlayback();
        {
            CLock lock(syncObject);
            playStartTick = tick;
        }
        soundManager->StartPlayback(songTract);
    }
    if (soundManager)
        soundManager->HoldTransport(0);
}

int CSong::IsPlayed()
{
    return soundManager && soundManager->IsPlayed(this);
}

void CSong::notifyOutputs(long code, long tick, long position, float factor, ModuleMark *mark)
{
    if (!songTract)
        return;
    for (void *out = songTract->GetNextOut(nullptr); out; out = songTract->GetNextOut(out))
        if (IZQSSExTembri *host = songTract->GetISSExTembri(out)) {
            {
                InModule in(mark, songTract->GetOutMarkName(out));
                host->Transport(code, tick, position, factor);
            }
            if (GivenUp(mark))
                return;
        }
}

void CSong::AskPlayback(long frames, ModuleMark *mark)
{
    if (!soundManager)
        return;
    CLock lock(syncObject);
    if (!master || frames <= 0)
        return;
    const long startTick = currentTick;
    ASKPLAYBACK cell = {};
    cell.applyFactor = tempoFactor != 1.0f;
    cell.jumped = jumped;
    cell.tempoFactor = tempoFactor;
    cell.mark = mark;
    if (tempoFactor != lastFactor) {
        cell.factorChanged = 1;
        lastFactor = tempoFactor;
        notifyOutputs(SSTRANSPORT_FACTOR, currentTick, currentTick, tempoFactor, mark);
        if (GivenUp(mark))
            return;
    }

    long loopStart, loopEnd;
    const bool looping = GetLoopRange(loopStart, loopEnd) != 0;
    // The frames the engine counted since the frame the song's place stands
    // for (a start's first buffer, or after frames the engine's output
    // played on without it) move the song on to where it would be had it
    // played them in time. Those the output played on without the engine
    // pass unheard, as the gap they were, and those a start that plays on
    // played before it are not played again; of the others (what a late
    // start passed over), the last kLateMs, and never more than a pass of
    // the loop, are played as well, before the buffer, so what falls in
    // them sounds at its start, late; the earlier are passed over as a jump
    // the tracks find their place after. An off-line render keeps no
    // engine frames. The frames without are read before the position,
    // which counts them first.
    const int64_t without = soundManager->GetFramesWithout();
    const int64_t at = soundManager->GetSamplePosition();
    const int64_t unheard = std::max<int64_t>(0, without - std::exchange(framesWithoutSeen, without));
    const int64_t from = std::exchange(playedTo, rendering ? -1 : at + frames);
    const int64_t heard = std::exchange(heardTo, -1);
    int64_t late = from >= 0 ? std::max<int64_t>(0, at - from) : 0;
    const int64_t before = from >= 0 && heard > from ? std::min(heard - from, late) : 0;
    int64_t bound = static_cast<int64_t>(GetSPS()) * kLateMs / 1000;
    int64_t first = 0, length = 0;
    if (looping) {
        first = master->GetSampleFromTime(loopStart);
        length = master->GetSampleFromTime(loopEnd) - first;
        bound = std::min(bound, std::max<int64_t>(1, engineFrames(length, cell)));
    }
    const int64_t passed = std::max(std::min(late, unheard + before), late - bound);
    long jumpedFrom = currentTick;
    // The loop's turn: what the loop's end does for the transport (its
    // flip), the tracks (a jump) and the outputs, whether the song played
    // to it or a jump passed over it.
    auto wrap = [&] {
        if (loopFlipFn) {
            loopFlipFn(this, loopFlipUser);
            // A tempo the flip took changes where the loop ends.
            cell.sampleLimit = master->GetSampleFromTime(loopEnd);
        }
        currentSample = master->GetSampleFromTime(loopStart);
        currentTick = loopStart;
        jumped = cell.jumped = 1;
        cell.jumpedFrom = jumpedFrom;
        jumpedFrom = loopEnd;
        notifyOutputs(SSTRANSPORT_LOOP, loopStart, cell.jumpedFrom, tempoFactor, mark);
        cell.factorChanged = 0;
    };
    if (looping) {
        cell.limitTick = loopEnd;
        cell.sampleLimit = master->GetSampleFromTime(loopEnd);
    }
    if (passed > 0) {
        int64_t ahead = songSamples(passed, cell);
        // A jump across the loop's end takes the loop's turn once, however
        // many passes it covers, and goes on from the loop's start.
        const bool turns = length > 0 && currentSample + ahead >= cell.sampleLimit;
        if (turns) {
            ahead -= cell.sampleLimit - currentSample;
            wrap();
            if (GivenUp(mark))
                return;
            const int64_t turned = cell.sampleLimit - currentSample;
            ahead = turned > 0 ? ahead % turned : 0;
        }
        currentSample += ahead;
        if (!looping)
            currentSample = std::min(currentSample, master->GetSampleFromTime(songEnd));
        currentTick = master->GetTimeFromSample(currentSample);
        if (!turns)
            jumpedFrom = currentTick;
        jumped = cell.jumped = 1;
        cell.jumpedFrom = startTick;
        late -= passed;
    }
    cell.bufferOffset = -late;
    bool stopped = false;
    if (looping) {
        if (currentSample > cell.sampleLimit)
            wrap();
        if (GivenUp(mark))
            return;
        for (int64_t remaining = frames + late; remaining > 0;) {
            if (currentSample + songSamples(remaining, cell) < cell.sampleLimit) {
                cell.cellSamples = static_cast<long>(remaining);
                AskPlaybackTimeCell(&cell);
                if (GivenUp(mark))
                    return;
                cell.factorChanged = 0;
                break;
            }
            // At least one frame a cell, so a loop shorter than a frame
            // still moves on.
            const int64_t toEnd =
                std::clamp<int64_t>(engineFrames(cell.sampleLimit - currentSample, cell), 1, remaining);
            cell.cellSamples = static_cast<long>(toEnd);
            AskPlaybackTimeCell(&cell);
            if (GivenUp(mark))
                return;
            cell.bufferOffset += toEnd;
            remaining -= toEnd;
            wrap();
            if (GivenUp(mark))
                return;
        }
    } else if (currentTick >= songEnd) {
        soundManager->StopPlayback();
        currentTick = songEnd;
        stopped = true;
    } else {
        cell.sampleLimit = endOfPlayLimit;
        cell.limitTick = endOfPlayLimit == INT64_MAX ? LONG_MAX : master->GetTimeFromSample(endOfPlayLimit);
        cell.cellSamples = static_cast<long>(frames + late);
        AskPlaybackTimeCell(&cell);
        if (GivenUp(mark))
            return;
    }
    if ((currentTick != startTick || stopped) && playPositionFn)
        playPositionFn(playPositionUser);
}

void CSong::AskPlaybackTimeCell(ASKPLAYBACK *cell)
{
    const int64_t endSample = currentSample + songSamples(cell->cellSamples, *cell);
    const long endTick = master->GetTimeFromSample(endSample);
    cell->cellTicks = endTick - currentTick + 1;
    for (CTrack *t = GetNextTrack(nullptr); t; t = GetNextTrack(t)) {
        cell->audible = soloMode ? t->IsSolo() : !t->IsMute();
        t->AskPlayback(cell);
        // Given up in a track's effect: nothing more of the song is touched.
        if (GivenUp(cell->mark))
            return;
    }
    currentSample = endSample;
    currentTick = endTick;
    jumped = 0;
}

} // namespace Quorvane
