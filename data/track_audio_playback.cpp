// An audio track playing a cell: the frames of its wave, read ahead by the
// wave's reader thread (the loop start as well), handed block by block to
// the output's host extension (silence making up what the wave does not
// have, or what the reader did not read in time), and its volume and pan
// controllers to the output. Nothing here waits for the reader: a start
// finds the wave primed, with the song's lock let go.
#include "data/event.h"
#include "data/evnt_trans.h"
#include "data/soft_synth.h"
#include "data/song.h"
#include "data/sound_interfaces.h"
#include "data/track_audio.h"
#include "data/track_master.h"

#include <algorithm>
#include <cmath>

namespace Quorvane {

namespace {

// The block operation's code for frames of silence.
constexpr long kSilentBlock = 2;

} // namespace

void CSong::PrimeAudioTracks()
{
    // Each round holds, under the lock, tracks not primed yet; they are
    // primed with it let go, the reader's disk and the heap never holding
    // up the render thread. The song does not play now.
    const unsigned long walk = CWalkHold::NewWalk();
    for (;;) {
        CTrackAudio *held[CWalkHold::kWalkRoom];
        int count = 0;
        int64_t position = 0;
        long block = 0;
        float factor = 1.0f;
        {
            CLock lock(syncObject);
            CTrackMaster *playMaster = GetTrackMaster();
            if ((rendering && !startingRender) || !playMaster)
                return; // the off-line render plays the waves, or nothing will
            position = playMaster->GetSampleFromTime(playStartTick);
            block = GetBuffSamples();
            factor = tempoFactor;
            for (CTrack *t = GetNextTrack(nullptr); t && count < CWalkHold::kWalkRoom; t = GetNextTrack(t))
                if (auto *audio = dynamic_cast<CTrackAudio *>(t))
                    if (audio->WaveWillPlay() && audio->HoldFor(walk))
                        held[count++] = audio;
        }
        if (!count)
            return;
        for (int i = 0; i < count; ++i)
            held[i]->PrimeWave(position, block, factor);
        LetGoAll(held, count);
    }
}

bool CTrackAudio::WaveWillPlay() const
{
    IQuorvaneSongTract *tract = song->GetSongTract();
    return tract && output && tract->GetISSExTembri(output) && !IsMute();
}

int CTrackAudio::PrimeWave(int64_t position, long block, float factor)
{
    return wave.PrimePlayback(position - startOffset, block, factor);
}

int CTrackAudio::StartWave(float factor)
{
    StopWave();
    wavePlaying = wave.InitPlayback(song->currentSample - startOffset, song->GetBuffSamples(), factor, 0);
    return wavePlaying;
}

void CTrackAudio::StopWave()
{
    if (wavePlaying)
        wave.DeinitPlayback();
    wavePlaying = 0;
}

int CTrackAudio::OnStartPlayback()
{
    IQuorvaneSongTract *tract = song->GetSongTract();
    hostExtension = tract && output ? tract->GetISSExTembri(output) : nullptr;
    if (hostExtension && !IsMute())
        StartWave(song->tempoFactor);
    return CTrack::OnStartPlayback();
}

void CTrackAudio::OnStopPlayback()
{
    StopWave();
    hostExtension = nullptr;
}

void CTrackAudio::AskPlayback(ASKPLAYBACK *cell)
{
    const CELLSPAN span = BeginCell(cell, this);
    long first, last;
    TakeEventsBefore(span.endTick, this, first, last);
    if (hostExtension) {
        long frames = cell->applyFactor
                          ? static_cast<long>(std::floor(cell->cellSamples * cell->tempoFactor + 0.5))
                          : cell->cellSamples;
        // A cell that begins before the buffer (a late start plays the
        // frames it passed over) gives the output its frames from the
        // buffer's start on: the wave moves past the others.
        long passed = 0;
        if (cell->bufferOffset < 0) {
            const double before =
                static_cast<double>(-cell->bufferOffset) * (cell->applyFactor ? cell->tempoFactor : 1.0);
            passed = std::min(frames, static_cast<long>(std::floor(before + 0.5)));
            frames -= passed;
        }
        bool blocks = true;
        if (!cell->audible) {
            StopWave();
            hostExtension->AudioBlock(kSilentBlock, nullptr, frames);
            blocks = false;
        } else if (cell->factorChanged && !StartWave(cell->tempoFactor)) {
            // The wave cannot follow the new speed: the track falls silent.
            SetMute(1);
            return;
        } else if (cell->jumped && wavePlaying) {
            wave.LoopPlayback(song->currentSample - startOffset);
        } else if (!wavePlaying && !StartWave(cell->tempoFactor)) {
            blocks = false;
        }
        if (passed && wavePlaying)
            wave.LoopPlayback(song->currentSample + passed - startOffset);
        // The loop start read ahead, so that the jump back finds it.
        long loopStart, loopEnd;
        const int looping = wavePlaying && song->GetLoopRange(loopStart, loopEnd);
        wave.KeepLoopReady(looping ? song->master->GetSampleFromTime(loopStart) - startOffset : 0, looping);
        if (blocks) {
            long given = frames;
            int switchNow = 0;
            const float *block = wave.GetPlaybackData(given, switchNow);
            if (block && given > 0)
                hostExtension->AudioBlock(IsStereo() ? 2 : 1, block, given);
            else
                given = 0;
            if (given < frames)
                hostExtension->AudioBlock(kSilentBlock, nullptr, frames - given);
            if (switchNow)
                wave.ChangePlaybackBuffer();
        }
    }
    if (!cell->audible)
        return;
    // The volume and pan controllers, as a MIDI track's messages.
    CEvntTransChain *chain = nullptr;
    for (long i = first; i < last; ++i) {
        const EVENT *e = GetEvent(i);
        if (!e->IsChannel())
            continue;
        if (CEvntTransElem *message = CellMessage(cell, span, e->time, &chain))
            message->SetMMsg(e, timeOffset, -1);
    }
    SendCell(chain, span, output);
}

} // namespace Quorvane
