// The live scenario's part playing while the window thread does what a
// musician does between songs, round after round: the hibernated song
// loaded with its parts (the parts let go first and attached again after,
// as the template chooser does), the output changed to another soft synth
// and back to the preview synthesizer, a fill drummer's editor opened, its
// Reset pressed and another pattern chosen in it while trigger notes switch
// its pads, and closed, the tempo map edited, a track added and deleted in
// the tracks window, and the engine restarted with notes sounding. The
// render thread's line of figures tells, besides the usual, its longest
// wait for a lock.
#include "app/benchmark/churn_edits.h"
#include "app/benchmark/churn_transport.h"
#include "app/benchmark/dxi_stand_in.h"
#include "app/benchmark/render_scenarios.h"
#include "app/equipment_database.h"
#include "app/options/output_port.h"
#include "app/part_drummers.h"
#include "app/parts_sink.h"
#include "app/parts_song.h"
#include "app/saved_state.h"
#include "data/event.h"
#include "data/lock.h"
#include "data/meff_chain.h"
#include "data/song.h"
#include "data/track_master.h"
#include "data/track_midi.h"
#include "sound/benchmark/render_figures.h"
#include "sound/ssynth_elem.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace Quorvane;
using namespace drummer_song;

namespace render_benchmark {

namespace {

constexpr const char *kName = "churn";
// Buffers the watch can time: more than an unpaced engine renders in the
// rounds of a full run.
constexpr size_t kMostBuffers = 2000000;
// Longest the window's thread waits for the loop's end to take a tempo or
// for the song to come round to an audio track: far more than a loop of
// the unpaced engine.
constexpr DWORD kLoopWaitMs = 10000;
// The audio track's tone: a second.
constexpr long kToneFrames = kRate;
// How long the DXi instrument takes for a slow save of its state: many
// buffer periods.
constexpr unsigned long kSlowSaveMs = 50;
constexpr const char *kSlowSave = "saving the DXi output's state slowly";
// A host note's velocity, in the note code's high word.
constexpr long kHostVelocity = 100L << 16;

// What the rounds did, step by step.
struct Steps {
    long rounds = 0, reloads = 0, outputChanges = 0, editorOpenings = 0, tempoMapEdits = 0;
    long dragTempos = 0, hostTempos = 0;
    long audioTracks = 0, tracksAddedAndDeleted = 0;
    long hostNotes = 0, hostStops = 0, hostStarts = 0, engineRestarts = 0;
    long dxiOutputs = 0, dxiStateSaves = 0, dxiSlowStateSaves = 0;
};

void pump()
{
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}

class Churn {
public:
    // restart stops the engine and starts it again into the capture; the
    // watch hears what each step does.
    Churn(CSoundMngr *manager, CSong &song, RenderWatch &watch, std::function<bool()> restart)
        : manager_(manager), song_(song), watch_(watch), restart_(std::move(restart)),
          transport_(manager, song)
    {
    }
    ~Churn()
    {
        tracks_.reset();
        // The drummers go while the sink they detach from lives.
        drummers_.ReleaseAll();
        song_.ZeroSong();
        if (editorHost_)
            DestroyWindow(editorHost_);
    }
    Churn(const Churn &) = delete;
    Churn &operator=(const Churn &) = delete;

    // Fresh parts, hibernated into the database, and an editor window
    // (none without a display: the editor then stays shut).
    bool prepare()
    {
        if (!song_.SetDefault() || BuildFreshParts(song_, 0) != 0)
            return fail(kName, "the parts could not be built");
        layOutParts(song_, 1);
        if (!enableFillTriggers(song_, 0, 1))
            return fail(kName, "the fill drummer's trigger notes could not be turned on");
        addTriggerNotes(song_, 0, kPartBars);
        SavedPartsState state{kSavedStateMagic, 0, 1, {}, 1, {1, 1, 1, 1}};
        for (int32_t &length : state.partLengths)
            length = kPartBars;
        if (!database_.SaveHibernation(&song_, &state, sizeof(state)))
            return fail(kName, "the song could not be hibernated into the database");
        if (!attach())
            return fail(kName, "the drummers could not be attached");
        editorHost_ = CreateWindowExA(0, "STATIC", "churn", WS_OVERLAPPEDWINDOW, 0, 0, 640, 480, nullptr,
                                      nullptr, nullptr, nullptr);
        if (!editorHost_)
            std::fprintf(stderr, "%s: no window for the editor (no display): it stays shut\n", kName);
        tracks_ = std::make_unique<HeadlessTracks>(song_);
        if (!tracks_->ok())
            return fail(kName, "the tracks window could not be made");
        if (!transport_.ok())
            return fail(kName, "the host's thread could not be made");
        std::string why;
        dxi_ = registerDxiStandIn(why);
        if (!dxi_)
            std::fprintf(stderr, "%s: no DXi output (%s): the host's news go to the preview synthesizer\n",
                         kName, why.c_str());
        transport_.transport().SetTempoValue(ReadSongTempo(song_));
        return true;
    }

    bool round()
    {
        const bool done = reloadParts() && changeOutput() && openAndCloseEditor() && editTempo() &&
                          changeTempoLive() && addAndDeleteTrack() && addAndDeleteAudioTrack() &&
                          driveFromHostOnDxi() && restartEngine();
        steps_.rounds += done ? 1 : 0;
        return done;
    }

    // The steps' line: what each round did, how many times, and what the
    // host's thread did in the provider's notify.
    void printSteps() const
    {
        const ThreadTally &host = transport_.hostThread();
        std::printf(
            "%s: steps in %ld rounds: %ld song reloads, %ld output changes, %ld editor openings%s, %ld "
            "tempo map edits, %ld tempo changes while playing (%ld by the drag, %ld by the host; %ld "
            "taken at the loop's end), %ld audio tracks added and deleted (and %ld MIDI tracks), %ld "
            "host notes, %ld stops and %ld starts through the bridged path (%ld part switches, %ld "
            "starts, %ld stops in all), %ld engine restarts; the host's thread in the notify: %ld "
            "calls, %ld allocations, %ld events set, %ld messages posted, %ld lock waits over 0.5 ms "
            "(longest %.3f ms); %ld DXi outputs made, their state saved %ld times (%ld of them taking %lu "
            "ms, %ld buffers rendered meanwhile)%s\n",
            kName, steps_.rounds, steps_.reloads, steps_.outputChanges, steps_.editorOpenings,
            editorHost_ ? "" : " (none: no display)", steps_.tempoMapEdits,
            steps_.dragTempos + steps_.hostTempos, steps_.dragTempos, steps_.hostTempos,
            static_cast<long>(transport_.tempoTakes()), steps_.audioTracks, steps_.tracksAddedAndDeleted,
            steps_.hostNotes, steps_.hostStops, steps_.hostStarts, transport_.partSwitches(),
            transport_.starts(), transport_.stops(), steps_.engineRestarts, host.turns, host.allocations,
            host.eventsSet, host.messagesPosted, host.slowLockWaits, 1e3 * host.longestLockWait,
            steps_.dxiOutputs, steps_.dxiStateSaves, steps_.dxiSlowStateSaves, kSlowSaveMs,
            watch_.buffersIn(kSlowSave), dxi_ ? "" : " (none: no DXi)");
        // The unpaced engine renders on while the window's thread applies
        // a note: the frames it caught up with.
        std::vector<int64_t> frames = transport_.noteToPartFrames();
        std::sort(frames.begin(), frames.end());
        if (!frames.empty())
            std::printf("%s: from a host note to its part's first block: median %lld frames, most %lld "
                        "frames (%zu notes)\n",
                        kName, static_cast<long long>(frames[frames.size() / 2]),
                        static_cast<long long>(frames.back()), frames.size());
        std::fflush(stdout);
    }

private:
    bool attach()
    {
        drummers_.SetSong(song_.GetITembriSong());
        return AttachPartDrummers(song_, drummers_, &sink_);
    }

    // Stops, lets the parts go (every part back on the tract's first
    // output, a separate one deleted), loads the hibernated song, attaches
    // its drummers and plays again.
    bool reloadParts()
    {
        watch_.setPhase("stopping before a reload");
        manager_->StopPlayback();
        watch_.setPhase("letting the parts go");
        drummers_.ReleaseAll();
        RoutePartsToFirstOutput(song_);
        watch_.setPhase("loading the hibernated song");
        std::vector<uint8_t> state;
        std::string why;
        if (database_.LoadHibernation(&song_, state, why) != Hibernation::Restored)
            return fail(kName, "the hibernated song did not load");
        watch_.setPhase("attaching the loaded parts");
        if (!attach())
            return fail(kName, "the loaded parts' drummers could not be attached");
        watch_.setPhase("laying out the loaded parts");
        layOutParts(song_, 1);
        addTriggerNotes(song_, 0, kPartBars);
        watch_.setPhase("starting the loaded song");
        manager_->StartPlayback(song_.GetSongTract());
        pump();
        transport_.transport().SetTempoValue(ReadSongTempo(song_));
        ++steps_.reloads;
        return manager_->IsPlayed() || fail(kName, "the loaded song did not play");
    }

    // Another soft synth's output (the preview synthesizer named by its
    // module is the same port as the preview output, which the parts keep),
    // and back to the preview.
    bool changeOutput()
    {
        watch_.setPhase("changing the output");
        PORTDESCR other(OUT_BY_NAME);
        PORTDESCR preview(OUT_PREVIEW);
        if (!other.SetData("Tembri Audio") || !preview.SetData("Default Preview"))
            return fail(kName, "no memory");
        const OutputChange there = ReplacePartsOutput(song_, other);
        const OutputChange back = ReplacePartsOutput(song_, preview);
        pump();
        steps_.outputChanges += there.changed + back.changed;
        return (there.changed && back.changed) || fail(kName, "the output did not change");
    }

    // The first fill drummer's editor of the playing part: its Reset and
    // the next pattern of its list while the trigger notes play.
    bool openAndCloseEditor()
    {
        CMEffElem *elem = PartElement(song_, 0, 1);
        if (!elem || !elem->effect)
            return fail(kName, "no fill drummer");
        if (!editorHost_)
            return true;
        watch_.setPhase("opening the fill drummer's editor");
        if (!elem->effect->OpenEditor(editorHost_))
            return fail(kName, "the drummer's editor did not open");
        pump();
        watch_.setPhase("pressing Reset and choosing a pattern");
        const bool edited = resetAndChooseNextPattern(editorHost_);
        pump();
        watch_.setPhase("closing the fill drummer's editor");
        elem->effect->CloseEditor();
        pump();
        ++steps_.editorOpenings;
        return edited || fail(kName, "the drummer's editor has no patterns to choose");
    }

    bool addAndDeleteTrack()
    {
        watch_.setPhase("adding and deleting a track");
        const bool done = tracks_->addAndDelete();
        pump();
        steps_.tracksAddedAndDeleted += done ? 1 : 0;
        return done || fail(kName, "the tracks window did not add and delete a track");
    }

    // While the part plays, as a change of the audio options does.
    bool restartEngine()
    {
        watch_.setPhase("restarting the engine");
        if (!restart_())
            return fail(kName, "the engine did not start again");
        manager_->StartPlayback(song_.GetSongTract());
        pump();
        ++steps_.engineRestarts;
        return manager_->IsPlayed() || fail(kName, "the song did not play after the restart");
    }

    // Waits (pumping) until done says so or the bound passed; its answer.
    static bool waitFor(const std::function<bool()> &done)
    {
        for (const DWORD start = GetTickCount(); !done();) {
            if (GetTickCount() - start > kLoopWaitMs)
                return false;
            pump();
            Sleep(1);
        }
        return true;
    }

    // Until the loop's end took a tempo made ready since taken (none is
    // made ready when the song stood at its start).
    void waitForTake(uint64_t taken)
    {
        waitFor([&] { return transport_.tempoTakes() > taken; });
    }

    // The tempo dragged while the part plays (the window's thread inserts
    // it and the loop's end takes it), and back; then the host's tempo
    // through the provider's notify, and back.
    bool changeTempoLive()
    {
        Transport &transport = transport_.transport();
        const float tempo = ReadSongTempo(song_);
        for (const float to : {tempo + 12.0f, tempo}) {
            watch_.setPhase("dragging the tempo");
            const uint64_t taken = transport_.tempoTakes();
            transport.SetTempo(to);
            ++steps_.dragTempos;
            waitForTake(taken);
        }
        for (const float to : {tempo - 8.0f, tempo}) {
            watch_.setPhase("taking the host's tempo");
            const uint64_t taken = transport_.tempoTakes();
            if (!transport_.sendFromHost({{static_cast<long>(kHostNoNote), 0, to}}))
                return fail(kName, "the host's thread did not send its tempo");
            ++steps_.hostTempos;
            waitForTake(taken);
        }
        pump();
        return (manager_->IsPlayed() && ReadSongTempo(song_) == tempo) ||
               fail(kName, "the tempo did not come back while the song played");
    }

    // An audio track with a tone at the song's start added while the part
    // plays, heard once the loop comes round to it, and deleted.
    bool addAndDeleteAudioTrack()
    {
        watch_.setPhase("adding an audio track");
        CTrack *audio = tracks_->addAudio(kToneFrames);
        if (!audio)
            return fail(kName, "the tracks window did not add an audio track");
        watch_.setPhase("playing the audio track");
        // The loop comes round to the start (where the tone lies) and on.
        long last = song_.currentTick;
        bool wrapped = false;
        waitFor([&] {
            const long now = song_.currentTick;
            wrapped = wrapped || now < last;
            last = now;
            return wrapped && now > LoopTicks(song_, 1);
        });
        watch_.setPhase("deleting the audio track");
        const bool deleted = tracks_->deleteTrack(audio);
        pump();
        steps_.audioTracks += deleted ? 1 : 0;
        return deleted || fail(kName, "the tracks window did not delete the audio track");
    }

    // The parts on the DXi output (when there is one), the host's news
    // through the provider's notify one batch after the other, the output's
    // state saved after each, and the parts back on the preview.
    bool driveFromHostOnDxi()
    {
        void *output = nullptr;
        if (dxi_) {
            watch_.setPhase("changing the output to the DXi");
            PORTDESCR port;
            if (!dxiStandInPort(port))
                return fail(kName, "no memory");
            const OutputChange there = ReplacePartsOutput(song_, port);
            if (!there.changed || !there.output)
                return fail(kName, ("the DXi output could not be made: " + there.reason).c_str());
            output = there.output;
            ++steps_.dxiOutputs;
            // Sorvik, loaded now, counts on the render thread too.
            if (!hookPlaybackModules())
                return fail(kName, "the counters could not be put on Sorvik");
            pump();
        }
        // A note that switches to the second part, a note back to the
        // first, a stop and a start at the loop's start.
        const std::vector<std::vector<ChurnTransport::News>> batches = {
            {{1 | kHostVelocity, 0, -1.0f}},
            {{0 | kHostVelocity, 0, -1.0f}},
            {{static_cast<long>(kHostStop), 0, -1.0f}},
            {{static_cast<long>(kHostStartAt), 0, -1.0f}}};
        bool held = false;
        for (const auto &batch : batches) {
            watch_.setPhase("taking the host's notes, stop and start");
            if (!transport_.sendFromHost(batch))
                return fail(kName, "the host's thread did not send its news");
            pump();
            if (output) {
                // Once a round the instrument takes its time to save (while
                // its part plays after the host's first note).
                watch_.setPhase(held ? "saving the DXi output's state" : kSlowSave);
                if (!saveOutputState(output, held ? 0 : kSlowSaveMs))
                    return fail(kName, "the DXi output's state could not be saved");
                steps_.dxiSlowStateSaves += held ? 0 : 1;
                held = true;
                ++steps_.dxiStateSaves;
            }
        }
        steps_.hostNotes += 2;
        ++steps_.hostStops;
        ++steps_.hostStarts;
        if (output) {
            watch_.setPhase("changing the output back from the DXi");
            PORTDESCR preview(OUT_PREVIEW);
            if (!preview.SetData("Default Preview"))
                return fail(kName, "no memory");
            if (!ReplacePartsOutput(song_, preview).changed)
                return fail(kName, "the output did not come back from the DXi");
            pump();
        }
        return (manager_->IsPlayed() && transport_.SelectedPart() == 0) ||
               fail(kName, "the host's notes did not leave the first part playing");
    }

    // A new first tempo, a tempo inserted where the song plays and taken
    // out again, and the first tempo back.
    bool editTempo()
    {
        watch_.setPhase("editing the tempo map");
        const float tempo = ReadSongTempo(song_);
        if (!WriteFirstTempo(song_, tempo + 20.0f))
            return fail(kName, "the song has no tempo");
        CTrackMaster *master = song_.GetTrackMaster();
        {
            CLock lock(song_.GetSyncObj(), 1);
            EVENT inserted;
            inserted.setTempo(tempo + 40.0f);
            inserted.time = static_cast<int32_t>(song_.currentTick);
            master->AddToTail(&inserted, 1);
            master->Sort();
            master->UpdateParams(0);
        }
        pump();
        {
            CLock lock(song_.GetSyncObj(), 1);
            bool first = true;
            for (long i = 0; i < master->GetNumb(); ++i) {
                if (!master->GetEvent(i)->IsTempo())
                    continue;
                if (!first)
                    master->Delete(i--, 1);
                first = false;
            }
            master->UpdateParams(0);
        }
        ++steps_.tempoMapEdits;
        return WriteFirstTempo(song_, tempo) || fail(kName, "the tempo did not come back");
    }

    CSoundMngr *manager_;
    CSong &song_;
    RenderWatch &watch_;
    std::function<bool()> restart_;
    EquipmentDatabase database_;
    PartDrummers drummers_;
    PartsSink sink_{drummers_};
    HWND editorHost_ = nullptr;
    std::unique_ptr<HeadlessTracks> tracks_;
    ChurnTransport transport_;
    bool dxi_ = false;
    Steps steps_;
};

bool churn(PlaybackEnvironment &environment, CSoundMngr *manager, CSong &song, long rounds)
{
    RenderWatch watch(kMostBuffers, nullptr);
    Heard heard{&watch};
    DSCAPTURE capture = {};
    capture.unpaced = 1;
    capture.onBuffer = keepPeak;
    capture.user = &heard;
    const auto start = [&] {
        const bool started = environment.setCapture(&capture) && manager->EngineStart();
        environment.setCapture(nullptr);
        return started;
    };
    Churn churn(manager, song, watch, [&] {
        manager->EngineStop();
        return start();
    });
    if (!churn.prepare())
        return false;
    if (!hookPlaybackModules())
        return fail(kName, "the counters could not be put on the modules");
    song.GetSongTract()->SetMonitor(1, &RenderWatch::onMixed, reinterpret_cast<ULONG_PTR>(&watch));
    const double cpuBefore = processCpuSeconds();
    bool ok = start();
    if (!ok)
        return fail(kName, "the engine did not start");
    watch.setPhase("starting the song");
    manager->StartPlayback(song.GetSongTract());
    for (long r = 0; ok && r < rounds; ++r)
        ok = churn.round();
    manager->EngineStop();
    const double cpu = processCpuSeconds() - cpuBefore;
    song.GetSongTract()->SetMonitor(0, nullptr, 0);
    if (!ok)
        return false;
    if (watch.countedBuffers() < 1)
        return fail(kName, "the song did not play");
    if (heard.peak == 0)
        return fail(kName, "the parts played nothing");
    const double frames = static_cast<double>(watch.countedBuffers() + watch.engineRuns()) * kFrames;
    Figures figures = figuresOf(kName, watch, song, frames, cpu, kRate, kFrames);
    printFigures(figures);
    churn.printSteps();
    printSlowBuffers(figures, watch);
    return true;
}

} // namespace

bool runChurn(PlaybackEnvironment &environment, long rounds)
{
    if (!registerSliceDrummer())
        return fail(kName, "the loop-slice drummer could not be registered");
    return withEngineSong(
        [&](CSoundMngr *manager, CSong &song) { return churn(environment, manager, song, rounds); });
}

} // namespace render_benchmark
