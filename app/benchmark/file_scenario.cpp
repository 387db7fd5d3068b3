/*
 * Imports a Standard MIDI File and renders its first drum track off line through ExportPartWave,
 * twice. render imports the file, picks the track, routes it to the preview output and optionally
 * cuts it, then exports it once with only BufferStamps as the song tract's monitor for the plain
 * figures. It exports again with a RenderWatch and the modules' counters hooked for the full
 * figures. Each export sets the monitor just before and clears it just after, while its stamps or
 * watch still live. runFile supplies the engine and song and sets the song's defaults first.
 */
#include "app/files/result_export.h"
#include "data/song.h"
#include "data/storage.h"
#include "data/track_master.h"
#include "data/track_midi.h"
#include "sound/benchmark/render_figures.h"
#include "app/benchmark/render_scenarios.h"

#include <cstdio>
#include <memory>

using namespace Quorvane;
using namespace drummer_song;

namespace render_benchmark {

namespace {

// Zero-based, so MIDI channel 10, where General MIDI puts drums.
constexpr uint8_t kDrumChannel = 9;
// The sample format Export Audio offers first.
constexpr unsigned kWaveFormat = 16;
// The length check below needs these bytes plus four a frame: 1000 frames need at least 44 + 4000
// = 4044 bytes.
constexpr long kWaveHeaderBytes = 44;

bool holdsDrums(CTrack *track)
{
    // One note on the drum channel is enough for the whole track to count as drums.
    for (long i = 0; i < track->GetNumb(); ++i)
        if (track->GetEvent(i)->IsNote() && track->GetEvent(i)->getChan() == kDrumChannel)
            return true;
    return false;
}

// A part is one track: the first that plays drums.
CTrackMIDI *drumTrack(CSong &song)
{
    // Only the first drum track is kept; any other track that holds events, a later drum track or
    // one before it, is counted as left out; empty tracks are not counted.
    CTrackMIDI *drums = nullptr;
    int others = 0;
    for (CTrack *t = song.GetNextTrack(TRACK_MIDI, nullptr); t; t = song.GetNextTrack(TRACK_MIDI, t)) {
        if (!drums && holdsDrums(t))
            drums = static_cast<CTrackMIDI *>(t);
        else if (t->GetNumb() > 0)
            ++others;
    }
    if (drums && others)
        std::fprintf(stderr, "file: %d further tracks of the file are not rendered\n", others);
    return drums;
}

// Only the first bars.
void cutAfter(CSong &song, CTrackMIDI &track, long bars)
{
    const long end = song.GetITembriSong()->SongGetTimeFromMBT(bars, 0, 0);
    // Walked from the end so that deleting an event does not shift the indices still to visit;
    // every event at or after end goes.
    for (long i = track.GetNumb() - 1; i >= 0; --i)
        if (track.GetEvent(i)->time >= end)
            track.Delete(i, 1);
    // The track's last time and the song are refreshed after the deletions.
    track.UpdateLastTime();
    song.Update();
}

bool fail(const char *what)
{
    return render_benchmark::fail("file", what);
}

double nowSeconds()
{
    LARGE_INTEGER now, frequency;
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(now.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// Export Audio's render of the part into the storage, its wall and CPU
// seconds; false, with the reason, when it failed or the WAVE is shorter
// than the song's frames.
bool exportInto(CSong &song, CTrackMIDI &drums, CStorage &wave, int64_t frames, double &wall, double &cpu)
{
    // Process CPU time, so it counts every thread the export keeps busy, not only this one.
    const double cpuBefore = processCpuSeconds();
    const double start = nowSeconds();
    const bool exported = ExportPartWave(song, drums, song.songEnd, kWaveFormat, wave);
    wall = nowSeconds() - start;
    cpu = processCpuSeconds() - cpuBefore;
    if (!exported)
        return fail("Export Audio failed");
    if (wave.GetLength() < kWaveHeaderBytes + 4 * frames)
        return fail("the WAVE is shorter than the song");
    return true;
}

std::unique_ptr<CStorage> waveStorage(const std::string &out)
{
    // Without --out the WAVE goes to memory and is dropped with the storage.
    if (out.empty())
        return std::make_unique<CMemStorage>(1 << 20);
    return std::make_unique<CFileStorage>(out.c_str(), "wb");
}

bool render(CSong &song, const std::string &smf, const std::string &out, long bars)
{
    CFileStorage file(smf.c_str(), "rb");
    if (!file.IsOpen())
        return fail(("cannot open " + smf).c_str());
    if (!song.ImportSMF(&file))
        return fail(("not a Standard MIDI File: " + smf).c_str());
    CTrackMIDI *drums = drumTrack(song);
    if (!drums)
        return fail("the file has no notes on the drum channel (10)");
    drums->output = song.GetSongTract()->GetOutPreview();
    if (bars > 0)
        cutAfter(song, *drums, bars);

    const int64_t songFrames = song.GetTrackMaster()->GetSampleFromTime(song.songEnd);
    // The song, and the sound dying out after it.
    const auto buffers = static_cast<size_t>(songFrames / kFrames + 200);
    double wall, cpu;
    // First as a user's export renders it, only stamped. Both renders write
    // the same WAVE the same way, so that their figures compare.
    {
        BufferStamps stamps(buffers);
        std::unique_ptr<CStorage> wave = waveStorage(out);
        song.GetSongTract()->SetMonitor(1, &BufferStamps::onMixed, reinterpret_cast<ULONG_PTR>(&stamps));
        const bool exported = exportInto(song, *drums, *wave, songFrames, wall, cpu);
        song.GetSongTract()->SetMonitor(0, nullptr, 0);
        if (!exported)
            return false;
        printPlainFigures("file", stamps, static_cast<double>(stamps.count()) * kFrames, wall, cpu, kRate,
                          kFrames);
    }
    // Then watched, buffer by buffer.
    RenderWatch watch(buffers, nullptr);
    // The counters are hooked only now, so that the plain render runs without them.
    if (!hookPlaybackModules())
        return fail("the counters could not be put on the modules");
    std::unique_ptr<CStorage> wave = waveStorage(out);
    song.GetSongTract()->SetMonitor(1, &RenderWatch::onMixed, reinterpret_cast<ULONG_PTR>(&watch));
    const bool exported = exportInto(song, *drums, *wave, songFrames, wall, cpu);
    song.GetSongTract()->SetMonitor(0, nullptr, 0);
    // The storage is released before the figures are printed.
    wave.reset();
    if (!exported)
        return false;
    // Counted buffers plus one, times the buffer size: 1721 counted buffers give 1722 × 256 =
    // 440832 frames.
    const double frames = static_cast<double>(watch.countedBuffers() + 1) * kFrames;
    Figures figures = figuresOf("file", watch, song, frames, cpu, kRate, kFrames);
    // The figures carry the export's measured wall seconds and the frames they are set against.
    figures.wall = wall;
    figures.wallFrames = frames;
    printFigures(figures);
    return true;
}

} // namespace

bool runFile(PlaybackEnvironment &, const std::string &smf, const std::string &out, long bars)
{
    return withEngineSong([&](CSoundMngr *, CSong &song) {
        return song.SetDefault() ? render(song, smf, out, bars) : fail("no song");
    });
}

} // namespace render_benchmark
