/*
 * Holds what the scenarios share and the parts scenarios (live and stress). withEngineSong sets up
 * a sound manager on the scenarios' engine parameters and a song for a callback, and releases them
 * afterwards. play builds fresh parts, lays them out, puts a RenderWatch on the song tract as its
 * monitor and plays into the unpaced capture, whose buffer callback, keepPeak, records the loudest
 * sample. A run fails when nothing started, no buffer was counted or the capture heard only
 * silence.
 */
#include "app/benchmark/render_scenarios.h"
#include "app/parts_song.h"
#include "data/song.h"
#include "data/track_master.h"
#include "data/track_midi.h"
#include "sound/benchmark/render_figures.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

using namespace Quorvane;
using namespace drummer_song;

namespace render_benchmark {

void layOutParts(CSong &song, int soundingParts)
{
    // Every part loops kPartBars; parts from soundingParts on are muted, so with 1 only part 0
    // sounds.
    int lengths[kPartCount];
    for (int part = 0; part < kPartCount; ++part) {
        lengths[part] = kPartBars;
        PartTrack(song, part)->SetMute(part >= soundingParts);
    }
    RelayoutPartTracks(song, lengths);
    // The selection covers the first part's bars, and looping it makes the song repeat them.
    song.SetTimeSelection(0, LoopTicks(song, kPartBars));
    song.loop = 1;
}

void keepPeak(void *user, const void *bytes, int32_t frames, int32_t bytesPerFrame)
{
    auto *heard = static_cast<Heard *>(user);
    // The watch may be null, in which case only the peak is kept.
    if (heard->watch)
        heard->watch->onProvided();
    const auto *samples = static_cast<const int16_t *>(bytes);
    // The buffer holds 16-bit samples: 256 frames of 4 bytes make 512 samples. They are widened to
    // int before abs, so -32768 gives 32768.
    for (int32_t i = 0; i < frames * bytesPerFrame / 2; ++i)
        heard->peak = std::max(heard->peak, std::abs(static_cast<int>(samples[i])));
}

bool fail(const char *name, const char *what)
{
    std::fprintf(stderr, "%s: %s\n", name, what);
    return false;
}

bool withEngineSong(const std::function<bool(CSoundMngr *, CSong &)> &run)
{
    IOPARAMS params = engineParams(kRate, 16, kFrames);
    auto *manager = new CSoundMngr("render benchmark");
    manager->Init(&params);
    bool ok = false;
    {
        // The song lives in its own block, so it is destroyed before the manager is released.
        CSong song(&params, manager);
        ok = run(manager, song);
    }
    manager->Release();
    return ok;
}

namespace {

// Lays the parts out, plays them and prints the figures.
bool play(PlaybackEnvironment &environment, CSoundMngr *manager, CSong &song, const char *name,
          int soundingParts, long bars)
{
    // BuildFreshParts answers 0 when it built the parts.
    if (!song.SetDefault() || BuildFreshParts(song, 0) != 0)
        return fail(name, "the parts could not be built");
    layOutParts(song, soundingParts);

    const int64_t songFrames = song.GetTrackMaster()->GetSampleFromTime(LoopTicks(song, bars));
    // The engine renders unpaced from its start: some buffers go by before
    // the song plays.
    const auto buffers = static_cast<int32_t>(songFrames / kFrames + 100);
    RenderWatch watch(static_cast<size_t>(buffers), manager);
    if (!hookPlaybackModules())
        return fail(name, "the counters could not be put on the modules");
    Heard heard{&watch};
    song.GetSongTract()->SetMonitor(1, &RenderWatch::onMixed, reinterpret_cast<ULONG_PTR>(&watch));
    DSCAPTURE capture = {};
    capture.maxBuffers = buffers;
    capture.onBuffer = keepPeak;
    capture.user = &heard;
    const double cpuBefore = processCpuSeconds();
    watch.setPhase("waiting for the capture");
    const Playback playback = playIntoCapture(environment, manager, &song, capture);
    const double cpu = processCpuSeconds() - cpuBefore;
    // The monitor is cleared while the watch still lives.
    song.GetSongTract()->SetMonitor(0, nullptr, 0);
    // A negative start frame means the song never began playing.
    if (playback.startFrame < 0 || watch.countedBuffers() < 1)
        return fail(name, "the song did not play");
    if (heard.peak == 0)
        return fail(name, "the parts played nothing");
    const Figures figures =
        figuresOf(name, watch, song, static_cast<double>(buffers) * kFrames, cpu, kRate, kFrames);
    printFigures(figures);
    printSlowBuffers(figures, watch);
    return true;
}

} // namespace

bool runParts(PlaybackEnvironment &environment, const char *name, int soundingParts, long bars)
{
    // The drummer is registered before any engine or song is made.
    if (!registerSliceDrummer())
        return fail(name, "the loop-slice drummer could not be registered");
    return withEngineSong([&](CSoundMngr *manager, CSong &song) {
        return play(environment, manager, song, name, soundingParts, bars);
    });
}

} // namespace render_benchmark
