#include "sound/tests/engine_fixture.h"

#include "outside/directsound/directsound_capture.h"
#include "sound/asp_registry.h"
#include "data/event.h"
#include "data/evnt_trans.h"
#include "data/meff_chain.h"
#include "data/tests/prime_with_reader_held.h"
#include "data/tests/wave_support.h"
#include "db/equipment/items.h"
#include "db/equipment/tembri_db.h"
#include "data/track_audio.h"
#include "data/track_master.h"
#include "data/track_midi.h"
#include "sound/module_keys.h"
#include "testing/comes_back.h"
#include "testing/freed_memory.h"
#include "testing/message_wait.h"
#include "testing/realtime_counters.h"
#include "testing/sandbox.h"
#include "testing/step_thread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <string>
#include <thread>
#include <vector>

using namespace Quorvane;
using namespace sound_test;

namespace {

constexpr long kFrames = 256;

IOPARAMS probeParams(long format = 16)
{
    IOPARAMS params = testParams(kFrames, 44100, format);
    params.asp = providerIndex("Probe");
    return params;
}

class SoundMngrTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetProbes();
        IOPARAMS params = probeParams();
        manager->Init(&params);
    }
    void TearDown() override
    {
        front.reset();
        song.reset();
        if (manager)
            manager->Release();
    }
    // Asks for passes until the probe set to hang is stuck in one.
    void passUntilHung()
    {
        bool hung = false;
        for (int i = 0; i < 20000 && !hung; ++i) {
            block().framesWanted[i % kAspBuffers] = kFrames;
            ResetEvent(probes().doneEvent);
            SetEvent(block().bufferEvents[i % kAspBuffers]);
            HANDLE woken[] = {probes().hangEntered, probes().doneEvent};
            const DWORD which = WaitForMultipleObjects(2, woken, FALSE, 10000);
            ASSERT_TRUE(which == WAIT_OBJECT_0 || which == WAIT_OBJECT_0 + 1) << i;
            hung = which == WAIT_OBJECT_0;
        }
        ASSERT_TRUE(hung);
    }
    // A started engine whose front tract sounds at level.
    void startSounding(float level)
    {
        ASSERT_EQ(manager->EngineStart(), 1);
        song = std::make_unique<CSong>(&manager->params, manager);
        ASSERT_EQ(song->SetDefault(), 1);
        PORTDESCR probe = byName(OUT_BY_NAME, "Probe Synth");
        ASSERT_NE(song->GetSongTract()->AddNewOut(&probe), nullptr);
        probes().synthLevel = level;
    }
    // Another song's tract in front: no mixing pass comes for the song's
    // while it is not played, so a start or stop tells its modules on the
    // thread that starts or stops it.
    void anotherSongInFront()
    {
        front = std::make_unique<CSong>(&manager->params, manager);
        ASSERT_EQ(front->SetDefault(), 1);
    }
    // Whether the call came back within the bound on a thread of its own.
    // One that did not has the hung probe module let go; the engine and the
    // songs are then left to it (it may wait for what a given-up thread
    // never gives back), and the case must end.
    bool answers(std::function<void()> call)
    {
        constexpr DWORD kBound = 10000;
        testing_support::CallAway away(std::move(call));
        if (away.cameBack(kBound))
            return true;
        SetEvent(probes().hangRelease);
        away.cameBack(kBound);
        leaveTheEngine();
        return false;
    }
    // The engine and the songs left to a call that never came back.
    void leaveTheEngine()
    {
        manager = nullptr;
        static_cast<void>(song.release());
        static_cast<void>(front.release());
    }
    const ASPOPENPARAMS &block() { return manager->openParams; }
    const float *floats(int i) { return block().floatBuffers + 2 * kFrames * i; }
    const uint8_t *samples(int i, int bytes)
    {
        return static_cast<const uint8_t *>(block().sampleBuffers) + 2 * kFrames * bytes * i;
    }

    CSoundMngr *manager = new CSoundMngr("sound manager tests");
    std::unique_ptr<CSong> song;
    std::unique_ptr<CSong> front;
};

TEST_F(SoundMngrTest, TheEngineHandsTheProviderItsBuffers)
{
    const long alive = probes().providersAlive;
    ASSERT_EQ(manager->EngineStart(), 1);
    EXPECT_EQ(manager->IsWorked(), 1);
    EXPECT_EQ(manager->EngineStart(), 1) << "a second start does nothing";
    EXPECT_EQ(probes().providersAlive, alive + 1);
    ASSERT_EQ(probes().block, &manager->openParams);
    EXPECT_EQ(block().bufferCount, 4);
    EXPECT_EQ(block().framesPerBuffer, kFrames);
    EXPECT_EQ(block().sampleRate, 44100);
    EXPECT_EQ(block().sampleFormat, 16);
    EXPECT_NE(block().bufferEvents, nullptr);
    manager->EngineStop();
    EXPECT_EQ(manager->IsWorked(), 0);
    EXPECT_EQ(probes().providersAlive, alive);
    EXPECT_EQ(manager->GetSamplePosition(), 0);
    manager->EngineStop();
}

TEST_F(SoundMngrTest, StartFailuresLeaveNothingBehind)
{
    const long alive = probes().providersAlive;
    struct Case {
        const char *what;
        long asp;
        long format;
        int openResult;
        int startResult;
    };
    const Case cases[] = {
        {"provider index past the last", SndGetNumASP(), 16, 1, 1},
        {"negative provider index", -1, 16, 1, 1},
        {"unknown sample format", providerIndex("Probe"), 20, 1, 1},
        {"provider refuses to open", providerIndex("Probe"), 16, 0, 1},
        {"provider refuses to start", providerIndex("Probe"), 16, 1, 0},
    };
    for (const Case &c : cases) {
        IOPARAMS params = testParams(kFrames, 44100, c.format);
        params.asp = c.asp;
        manager->Init(&params);
        probes().openResult = c.openResult;
        probes().startResult = c.startResult;
        EXPECT_EQ(manager->EngineStart(), 0) << c.what;
        EXPECT_EQ(manager->IsWorked(), 0) << c.what;
        EXPECT_EQ(probes().providersAlive, alive) << c.what;
        EXPECT_EQ(manager->events, nullptr) << c.what;
        EXPECT_EQ(manager->openParams.sampleBuffers, nullptr) << c.what;
    }
}

TEST_F(SoundMngrTest, EachBufferIsMixedConvertedAndHandedBack)
{
    startSounding(0.5f);
    const long dones = probes().bufferDones;
    ASSERT_TRUE(probeRequest(0, kFrames));
    EXPECT_EQ(probes().bufferDones, dones + 1);
    EXPECT_EQ(floats(0)[0], 0.5f);
    EXPECT_EQ(floats(0)[2 * kFrames - 1], 0.5f);
    int16_t first;
    std::memcpy(&first, samples(0, 2), 2);
    EXPECT_EQ(first, 16384) << "16383.5 rounds to even";
    EXPECT_EQ(manager->GetSamplePosition(), kFrames);
}

TEST_F(SoundMngrTest, FullScaleInEveryFormat)
{
    struct Case {
        long format;
        int bytes;
        float level;
        int64_t expected;
    };
    const Case cases[] = {
        {16, 2, 1.0f, 32767},      {16, 2, -1.0f, -32767},          {16, 2, 2.0f, 32767},
        {24, 3, 1.0f, 8388607},    {24, 3, -1.0f, -8388607},        {24, 3, -3.0f, -8388607},
        {32, 4, 1.0f, 2147483647}, {32, 4, -1.0f, -2147483647 - 1}, {32, 4, 1.5f, 2147483647},
    };
    for (const Case &c : cases) {
        IOPARAMS params = probeParams(c.format);
        manager->Init(&params);
        startSounding(c.level);
        ASSERT_TRUE(probeRequest(2, kFrames));
        int64_t value = 0;
        std::memcpy(&value, samples(2, c.bytes), c.bytes);
        const int shift = 64 - 8 * c.bytes;
        value = (value << shift) >> shift;
        EXPECT_EQ(value, c.expected) << c.format << " " << c.level;
        song.reset();
        manager->EngineStop();
    }
    IOPARAMS params = probeParams(kAspFloat);
    manager->Init(&params);
    startSounding(-0.75f);
    ASSERT_TRUE(probeRequest(3, kFrames));
    float value = 0;
    std::memcpy(&value, samples(3, 4), 4);
    EXPECT_EQ(value, -0.75f) << "float samples pass unchanged";
}

// A provider never gets more mixed than a buffer holds, and a request for
// no frames mixes nothing.
TEST_F(SoundMngrTest, FrameCountsAreClampedToTheBuffer)
{
    startSounding(0.5f);
    ASSERT_TRUE(probeRequest(0, kFrames + 100));
    EXPECT_EQ(manager->GetSamplePosition(), kFrames);
    EXPECT_EQ(floats(1)[0], 0.0f);
    const long renders = probes().synthRenders;
    const long dones = probes().bufferDones;
    ASSERT_TRUE(probeRequest(1, 0));
    ASSERT_TRUE(probeRequest(2, -5));
    EXPECT_EQ(probes().synthRenders, renders);
    EXPECT_EQ(probes().bufferDones, dones + 2) << "skipped buffers are handed back";
    EXPECT_EQ(manager->GetSamplePosition(), kFrames);
    ASSERT_TRUE(probeRequest(3, 10));
    EXPECT_EQ(manager->GetSamplePosition(), kFrames + 10);
    EXPECT_EQ(floats(3)[2 * 10 - 1], 0.5f);
    EXPECT_EQ(floats(3)[2 * 10], 0.0f) << "only the frames asked for are mixed";
    int16_t last;
    std::memcpy(&last, samples(3, 2) + 2 * (2 * kFrames - 1), 2);
    EXPECT_EQ(last, 0) << "the whole buffer is converted";
}

// The frames the stream provider's output played on without the engine
// move its frame count and its count of them only when it is told of them
// (the provider's notify); a buffer rendered moves the frame count alone.
TEST_F(SoundMngrTest, TheFramesWithoutTheEngineMoveOnlyWhenItIsTold)
{
    startSounding(0.5f);
    struct Step {
        const char *what;
        long rendered;    // a buffer of these frames, or
        int64_t told;     // frames told of as played without it
        int64_t position; // the engine's frame count after it
        int64_t without;  // its count of frames without it
    };
    const Step steps[] = {
        {"a buffer rendered", kFrames, 0, kFrames, 0},
        {"told of frames without it", 0, 1000, kFrames + 1000, 1000},
        {"a short buffer rendered", 10, 0, kFrames + 1010, 1000},
        {"told of none", 0, 0, kFrames + 1010, 1000},
        {"told of fewer than none", 0, -50, kFrames + 1010, 1000},
        {"told again", 0, 300, kFrames + 1310, 1300},
        {"another buffer rendered", kFrames, 0, 2 * kFrames + 1310, 1300},
    };
    int buffer = 0;
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        if (step.rendered > 0)
            ASSERT_TRUE(probeRequest(buffer++ % kAspBuffers, step.rendered));
        else
            manager->CountFramesWithout(step.told);
        EXPECT_EQ(manager->GetSamplePosition(), step.position);
        EXPECT_EQ(manager->GetFramesWithout(), step.without);
    }
}

TEST_F(SoundMngrTest, SilentBuffersAreClearedOnce)
{
    startSounding(0.5f);
    ASSERT_TRUE(probeRequest(0, kFrames));
    probes().synthLevel = 0.0f;
    ASSERT_TRUE(probeRequest(0, kFrames));
    EXPECT_EQ(floats(0)[5], 0.0f);
    int16_t value;
    std::memcpy(&value, samples(0, 2) + 10, 2);
    EXPECT_EQ(value, 0);
    // Already silent: not touched again.
    const_cast<float *>(floats(0))[5] = 0.25f;
    ASSERT_TRUE(probeRequest(0, kFrames));
    EXPECT_EQ(floats(0)[5], 0.25f);
}

TEST_F(SoundMngrTest, AProviderFailureStopsTheEngineWorking)
{
    startSounding(0.5f);
    probes().doneResult = 0;
    ASSERT_TRUE(probeRequest(0, kFrames));
    // The engine reads the answer after the provider woke us; the next
    // buffer comes after it.
    ASSERT_TRUE(probeRequest(1, kFrames));
    EXPECT_EQ(manager->IsWorked(), 0);
    manager->StartPlayback(song->GetSongTract());
    EXPECT_EQ(manager->IsPlayed(), 0);
}

TEST_F(SoundMngrTest, TransportBetweenTwoSongs)
{
    startSounding(0.0f);
    CSong other(&manager->params, manager);
    ASSERT_EQ(other.SetDefault(), 1);
    EXPECT_EQ(manager->GetActiveSong(), &other) << "the newest tract is in front";
    EXPECT_EQ(manager->CanUsePorts(song.get()), 1);
    manager->StartPlayback(song->GetSongTract());
    EXPECT_EQ(manager->IsPlayed(song.get()), 1);
    EXPECT_EQ(manager->GetActiveSong(), song.get());
    EXPECT_EQ(manager->CanUsePorts(&other), 0);
    manager->StartPlayback(other.GetSongTract());
    EXPECT_EQ(manager->IsPlayed(&other), 1);
    EXPECT_EQ(manager->IsLastPlayed(song.get()), 1);
    // The front tract that plays stops and leaves no front.
    manager->InactiveSongTract(other.GetSongTract());
    EXPECT_EQ(manager->IsPlayed(), 0);
    EXPECT_EQ(manager->GetActiveSong(), nullptr);
    EXPECT_EQ(manager->IsLastPlayed(&other), 1);
    manager->SetFrontSongTract(song->GetSongTract());
    EXPECT_EQ(manager->GetActiveSong(), song.get());
}

// A MIDI effect that notes the play states it hears and whether the song's
// lock was held then.
struct TransportEffect : IQuorvaneMIDIEffect {
    explicit TransportEffect(CSong &s) : song(s) {}
    HRESULT QueryInterface(REFIID, void **) override { return E_NOINTERFACE; }
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; } // the test owns it
    int Init(void *, void *) override { return 1; }
    void SetOnline(int) override {}
    int SetPlayState(long state, long, long) override
    {
        states += std::to_string(state);
        underLock += testing_support::heldByThisThread(song.GetSyncObj()->section) ? 1 : 0;
        return 1;
    }
    int Process(ITembriMEInQueue *, ITembriMEOutQueue *) override { return 1; }
    int SaveState(Seekable::OutputStream *) override { return 1; }
    int LoadState(Seekable::InputStream *) override { return 1; }
    int GetEditorSize(long &, long &) override { return 0; }
    int OpenEditor(HWND) override { return 0; }
    void CloseEditor() override {}
    const char *GetName() override { return "transport"; }
    int GuidOperation(long, void *, long) override { return 0; }

    CSong &song;
    std::string states;
    int underLock = 0;
};

// The render thread plays under the song's lock; the effects (the drummers
// in the program) hear of a start before the song plays and of a stop once
// it plays no more, with the lock free: a stop from the window thread, and
// the song's end, where the render thread stops it.
TEST_F(SoundMngrTest, EffectsHearOfStartAndStopWithoutTheSongLock)
{
    startSounding(0.0f);
    auto *track = static_cast<CTrackMIDI *>(song->InsertNewTrack(TRACK_MIDI, -1, 0));
    ASSERT_NE(track, nullptr);
    // A note at the start: the song ends with its first bar.
    EVENT note;
    note.setNote(0, 60, 100);
    note.value = 120;
    track->AddToTail(&note, 1);
    track->UpdateLastTime();
    song->Update();
    song->loop = 0;
    for (bool atTheEnd : {false, true}) {
        SCOPED_TRACE(atTheEnd ? "the song's end" : "a stop");
        TransportEffect effect(*song);
        PORTDESCR none;
        auto *elem = new CMEffElem(&none, nullptr, nullptr);
        elem->effect = &effect;
        track->effects.AddNewMEffElem(elem);
        song->playStartTick = 0;
        manager->StartPlayback(song->GetSongTract());
        EXPECT_EQ(manager->IsPlayed(song.get()), 1);
        if (atTheEnd) {
            // Buffers until the render thread has stopped the song and told
            // the effect (on its own thread, before its next buffer).
            for (int i = 0; i < 20000 && effect.states.size() < 2; ++i)
                ASSERT_TRUE(probeRequest(i % kAspBuffers, kFrames)) << i;
        } else {
            manager->StopPlayback();
        }
        EXPECT_EQ(manager->IsPlayed(), 0);
        EXPECT_EQ(effect.states, "01");
        EXPECT_EQ(effect.underLock, 0);
        track->effects.Clear(nullptr); // before the effect goes
    }
}

// The bridge's re-initialisation and every change of the audio options
// stop and start the engine, whose frame count starts again from 0, while a
// song holds a note: its note-off must not wait in the output's queue for
// the old position, and what the queue held goes back to the message pool,
// so no start needs a new slab of it (after 32 the engine would start no
// more).
TEST_F(SoundMngrTest, RestartsWhileANoteSoundsLeaveNoNoteAndNoNewSlab)
{
    startSounding(0.0f);
    IQuorvaneSongTract *tract = song->GetSongTract();
    void *out = tract->GetOutByNum(tract->GetOutNumb(tract->GetOutPreview()) + 1);
    ASSERT_EQ(tract->GetOutType(out), OUT_BY_NAME);
    auto *track = static_cast<CTrackMIDI *>(song->InsertNewTrack(TRACK_MIDI, -1, 0));
    ASSERT_NE(track, nullptr);
    track->output = out;
    EVENT note;
    note.setNote(0, 60, 100);
    note.time = 0;
    note.value = 960 * 400; // far longer than the buffer each round plays
    track->AddToTail(&note, 1);
    track->UpdateLastTime();
    song->Update();

    const int slabs = CEvntTransElem::GetPoolSlabs();
    for (int round = 0; round < 100; ++round) {
        manager->StartPlayback(tract);
        ASSERT_EQ(manager->IsPlayed(song.get()), 1) << round;
        ASSERT_TRUE(probeRequest(round % kAspBuffers, kFrames)) << round;
        ASSERT_EQ(probes().notesSounding, 1) << round;
        manager->EngineStop();
        EXPECT_EQ(probes().notesSounding, 0) << "round " << round;
        ASSERT_EQ(manager->EngineStart(), 1) << "round " << round;
        EXPECT_EQ(CEvntTransElem::GetPoolSlabs(), slabs) << "round " << round;
    }
}

// A MIDI effect that can keep the thread telling it a play state until the
// test lets that thread go, noting the states it heard and whether its
// element let it go (released it) while a play state was being told.
struct HeldEffect : IQuorvaneMIDIEffect {
    HeldEffect()
        : entered(CreateEventA(nullptr, TRUE, FALSE, nullptr)),
          go(CreateEventA(nullptr, TRUE, FALSE, nullptr))
    {
    }
    ~HeldEffect()
    {
        CloseHandle(entered);
        CloseHandle(go);
    }
    HRESULT QueryInterface(REFIID, void **) override { return E_NOINTERFACE; }
    ULONG AddRef() override { return static_cast<ULONG>(++references); }
    ULONG Release() override { return static_cast<ULONG>(--references); } // the test owns it
    int Init(void *, void *) override { return 1; }
    void SetOnline(int) override {}
    int SetPlayState(long state, long, long) override
    {
        states[told++ % 8] = static_cast<char>('0' + state);
        if (state == holdOn) {
            holdOn = -1;
            SetEvent(entered);
            WaitForSingleObject(go, 10000);
        }
        if (references.load() <= 0)
            releasedWhileTold = 1;
        return 1;
    }
    int Process(ITembriMEInQueue *, ITembriMEOutQueue *) override { return 1; }
    int SaveState(Seekable::OutputStream *) override { return 1; }
    int LoadState(Seekable::InputStream *) override { return 1; }
    int GetEditorSize(long &, long &) override { return 0; }
    int OpenEditor(HWND) override { return 0; }
    void CloseEditor() override {}
    const char *GetName() override { return "held"; }
    int GuidOperation(long, void *, long) override { return 0; }
    std::string heard() const { return std::string(states, std::min(told.load(), 8)); }

    HANDLE entered;
    HANDLE go;
    // The play state whose telling waits for go (once).
    std::atomic<long> holdOn{-1};
    // One reference is the element's own (its module's), one the chain's.
    std::atomic<long> references{1};
    std::atomic<int> told{0};
    char states[8] = {};
    std::atomic<int> releasedWhileTold{0};
};

// The song with a MIDI track whose chain has the effects, the track on the
// probe synthesizer.
CTrackMIDI *effectTrack(CSong &song, std::initializer_list<HeldEffect *> effects)
{
    auto *track = static_cast<CTrackMIDI *>(song.InsertNewTrack(TRACK_MIDI, -1, 0));
    for (HeldEffect *effect : effects) {
        PORTDESCR none;
        auto *elem = new CMEffElem(&none, nullptr, nullptr);
        elem->effect = effect;
        track->effects.AddNewMEffElem(elem);
    }
    return track;
}

// A host's stop reaches the effects on the stream provider's thread while
// the window thread takes one of them out: the effect being told stays
// (with its module) until the stop has told it and the rest of the chain.
TEST_F(SoundMngrTest, AnEffectTakenOutWhileAStopTellsItStaysUntilTold)
{
    startSounding(0.0f);
    HeldEffect first, second;
    CTrackMIDI *track = effectTrack(*song, {&first, &second});
    CMEffElem *leaving = track->effects.GetFirstElem();
    manager->StartPlayback(song->GetSongTract());
    ASSERT_EQ(manager->IsPlayed(), 1);
    first.holdOn = MEFF_STOP;
    std::thread host([this] { manager->StopPlayback(); });
    ASSERT_EQ(WaitForSingleObject(first.entered, 10000), WAIT_OBJECT_0);
    // The window thread is let go only once it is seen waiting, or once it
    // returned having destroyed the element under the stop.
    ASSERT_TRUE(testing_support::installRealTimeHooks(GetModuleHandleA("Corvadel.dll")));
    std::atomic<testing_support::RealTimeCounter *> windowCounter{nullptr};
    std::atomic<int> deleted{0};
    std::thread window([&] {
        testing_support::RealTimeCounter counter;
        windowCounter = &counter;
        track->effects.DeleteMEffElem(leaving);
        deleted = 1;
        WaitForSingleObject(first.go, INFINITE); // the counter outlives the look at it
    });
    const auto windowWaits = [&] {
        return windowCounter.load() && windowCounter.load()->blockingWaits() > 0;
    };
    EXPECT_TRUE(testing_support::pumpUntil([&] { return deleted || windowWaits(); }));
    EXPECT_EQ(deleted, 0) << "the element went while its effect was told";
    SetEvent(first.go);
    host.join();
    window.join();
    EXPECT_EQ(first.releasedWhileTold, 0);
    EXPECT_EQ(first.references, 0) << "released by the chain and the element once told";
    EXPECT_EQ(first.heard(), "01");
    EXPECT_EQ(second.heard(), "01") << "the rest of the chain is told";
    EXPECT_EQ(track->effects.GetNumEffects(), 1);
    track->effects.Clear(nullptr); // before the effects go
}

// A start from the window and a stop from the host take turns: a stop that
// comes while the start's effects hear of it stops the song once it plays,
// and the effects hear start, then stop.
TEST_F(SoundMngrTest, AStopDuringAStartComesAfterIt)
{
    startSounding(0.0f);
    HeldEffect effect;
    CTrackMIDI *track = effectTrack(*song, {&effect});
    effect.holdOn = MEFF_START;
    std::thread window([this] { manager->StartPlayback(song->GetSongTract()); });
    ASSERT_EQ(WaitForSingleObject(effect.entered, 10000), WAIT_OBJECT_0);
    // The host's stop is let go only once it is seen waiting for its turn,
    // or once it returned having found nothing playing yet.
    ASSERT_TRUE(testing_support::installRealTimeHooks(GetModuleHandleA("Tindrel.dll")));
    std::atomic<testing_support::RealTimeCounter *> hostCounter{nullptr};
    std::atomic<bool> hostReturned{false};
    std::thread host([&] {
        testing_support::RealTimeCounter counter;
        hostCounter = &counter;
        manager->StopPlayback();
        hostReturned = true;
        WaitForSingleObject(effect.go, INFINITE); // the counter outlives the look at it
    });
    const auto hostWaits = [&] { return hostCounter.load() && hostCounter.load()->kernelWaits() > 0; };
    EXPECT_TRUE(testing_support::pumpUntil([&] { return hostReturned || hostWaits(); }));
    EXPECT_FALSE(hostReturned) << "the host's stop found nothing playing and returned during the start";
    SetEvent(effect.go);
    window.join();
    host.join();
    EXPECT_EQ(manager->IsPlayed(), 0) << "the host's stop was lost";
    EXPECT_EQ(effect.heard(), "01");
    track->effects.Clear(nullptr);
}

// What the probe modules' transport calls and restarts saw on the thread
// telling them: the locks it held, and the first call of the chosen code
// stalled while other threads went on.
struct TellWatch {
    SYNCOBJECT *songLock;
    SYNCOBJECT *tractLock;
    // The code (a transport code, -1 an effect's restart) whose first call
    // stalls: then meanwhile runs on the telling thread.
    long stallOn;
    std::function<void()> meanwhile;
    int calls = 0;
    int underSongLock = 0;
    int underTractLock = 0;
    bool stalled = false;

    static void seen(void *context, long code)
    {
        auto *w = static_cast<TellWatch *>(context);
        ++w->calls;
        w->underSongLock += testing_support::heldByThisThread(w->songLock->section) ? 1 : 0;
        w->underTractLock += testing_support::heldByThisThread(w->tractLock->section) ? 1 : 0;
        if (code == w->stallOn && !w->stalled) {
            w->stalled = true;
            w->meanwhile();
        }
    }
};

enum class Transport { Play, Stop, Jump };

struct TellCase {
    const char *name;
    bool playingBefore;
    Transport action;
    long stallOn;
    // The module whose call stalls is deleted from another thread meanwhile.
    bool deleteIt;
};

// Where no mixing pass comes for the tract, Play, Stop and a jump while
// playing tell the outputs (their host extensions' transport call: a hosted
// DXi takes its own lock there) and restart the effects (a DirectX effect
// flushes) with the song's and the tract's lock let go: while one stalls,
// another thread takes both locks and has a buffer mixed without waiting,
// the module being told is left out of that mix, the song does not play
// before its modules heard of the start, and a module deleted meanwhile
// goes only once it has been told.
TEST_F(SoundMngrTest, TransportTellsTheModulesWithTheLocksLetGo)
{
    // A module being told is let go in the data library.
    ASSERT_TRUE(testing_support::installRealTimeHooks(GetModuleHandleA("Corvadel.dll")));
    ASSERT_EQ(manager->EngineStart(), 1);
    song = std::make_unique<CSong>(&manager->params, manager);
    ASSERT_EQ(song->SetDefault(), 1);
    anotherSongInFront();
    CSongTract *tract = static_cast<CSongTract *>(song->GetSongTract());
    void *bus = tract->GetBusByNumb(0);
    const TellCase cases[] = {
        {"play: an output hears of the start", false, Transport::Play, SSTRANSPORT_START, false},
        {"play: an effect restarts", false, Transport::Play, -1, false},
        {"stop", true, Transport::Stop, SSTRANSPORT_STOP, false},
        {"a jump while playing", true, Transport::Jump, SSTRANSPORT_START, false},
        {"stop: the output is deleted meanwhile", true, Transport::Stop, SSTRANSPORT_STOP, true},
        {"play: the effect is deleted meanwhile", false, Transport::Play, -1, true},
    };
    int buffer = 0;
    for (const TellCase &c : cases) {
        SCOPED_TRACE(c.name);
        PORTDESCR synth = byName(OUT_BY_NAME, "Probe Synth");
        PORTDESCR effect = byName(EFFECT_BY_NAME, "Probe Effect");
        void *out = tract->AddNewOut(&synth);
        void *busEffect = tract->AddNewSEffect(bus, nullptr, &effect);
        void *masterEffect = tract->AddNewSEffect(nullptr, nullptr, &effect);
        ASSERT_TRUE(out && busEffect && masterEffect);
        song->playStartTick = 0;
        if (c.playingBefore) {
            manager->StartPlayback(tract);
            ASSERT_EQ(manager->IsPlayed(song.get()), 1);
        }
        probes().runWhileTold = 0;
        probes().afterDestroy = 0;

        // Another thread takes the song's and the tract's lock as the render
        // thread does, mixes the tract as a pass that came for it meanwhile
        // would (its news, then its buffer), then has the render thread mix
        // a buffer.
        bool mixed = false;
        testing_support::StepThread other(
            [&](int) {
                {
                    CLock songLock(song->GetSyncObj());
                    float mix[2 * kFrames];
                    tract->TellNews(nullptr);
                    tract->FillAccum(mix, kFrames, 0, manager->GetSamplePosition(), 0);
                }
                mixed = probeRequest(buffer++ % kAspBuffers, kFrames);
            },
            3000);
        std::atomic<bool> deleted{false};
        std::atomic<testing_support::RealTimeCounter *> deleterCounter{nullptr};
        HANDLE looked = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        std::thread deleter;
        int playedWhileTold = -1;
        bool deletedWhileTold = false;
        TellWatch watch{song->GetSyncObj(), tract->GetSyncObj(), c.stallOn, [&] {
                            other.step();
                            playedWhileTold = manager->IsPlayed(song.get());
                            if (!c.deleteIt)
                                return;
                            deleter = std::thread([&] {
                                testing_support::RealTimeCounter counter;
                                deleterCounter = &counter;
                                if (c.stallOn == -1)
                                    tract->DeleteSEffect(bus, busEffect);
                                else
                                    tract->DeleteOut(out);
                                deleted = true;
                                WaitForSingleObject(looked, 30000); // the counter outlives the look at it
                            });
                            // It waits for the telling, or has taken the
                            // module out and destroyed it.
                            const auto waits = [&] {
                                return deleterCounter.load() && deleterCounter.load()->blockingWaits() > 0;
                            };
                            EXPECT_TRUE(testing_support::pumpUntil([&] { return deleted || waits(); }));
                            deletedWhileTold = deleted;
                            SetEvent(looked);
                        }};
        probes().tellWatchContext = &watch;
        probes().tellWatch = &TellWatch::seen;
        switch (c.action) {
        case Transport::Play:
            manager->StartPlayback(tract);
            break;
        case Transport::Stop:
            manager->StopPlayback();
            break;
        case Transport::Jump:
            song->JumpSongPtr(1920);
            break;
        }
        probes().tellWatch = nullptr;
        if (deleter.joinable())
            deleter.join();
        CloseHandle(looked);

        EXPECT_TRUE(watch.stalled);
        EXPECT_GT(watch.calls, 0);
        EXPECT_EQ(watch.underSongLock, 0) << "of " << watch.calls << " calls";
        EXPECT_EQ(watch.underTractLock, 0) << "of " << watch.calls << " calls";
        EXPECT_EQ(other.stalled(), 0) << "the locks were held while a module was told";
        EXPECT_TRUE(mixed);
        EXPECT_EQ(probes().runWhileTold, 0) << "a module played while it was told";
        EXPECT_EQ(playedWhileTold, 0) << "the song played before its modules heard of the start";
        EXPECT_FALSE(deletedWhileTold) << "a module went while it was told";
        EXPECT_EQ(deleted.load(), c.deleteIt);
        EXPECT_EQ(probes().afterDestroy, 0);
        EXPECT_EQ(manager->IsPlayed(song.get()), c.action == Transport::Stop ? 0 : 1);

        manager->StopPlayback();
        if (!(c.deleteIt && c.stallOn != -1))
            tract->DeleteOut(out);
        if (!(c.deleteIt && c.stallOn == -1))
            tract->DeleteSEffect(bus, busEffect);
        tract->DeleteSEffect(nullptr, masterEffect);
    }
}

// What a user hears around Play, Stop, a jump and a host's switch: every
// buffer mixed meanwhile. The probe synth sounds at 0.25 in every buffer
// and the master's probe effect halves what passes it, so a buffer that
// left the synth out reads 0 and one that passed the effect by reads 0.25.
// Buffers are asked for one after another all the while; a module told on
// another thread holds that thread until two more buffers were mixed, as a
// module slow to answer would. The first buffer the song plays carries its
// downbeat at its start, the output told of the start before it.
struct HeardBuffers {
    static constexpr int kRoom = 2048;
    // Every buffer's first and last sample, in the order mixed.
    float first[kRoom] = {};
    float last[kRoom] = {};
    std::atomic<int> count{0};
    std::atomic<bool> pumping{true};
    // The buffer that brought the note at the song's start, and its offset.
    int noteBuffer = -1;
    int noteOffset = -1;
    // The first buffer mixed after the output heard of the start.
    std::atomic<int> startHeardBefore{-1};

    static void told(void *context, long code)
    {
        auto *self = static_cast<HeardBuffers *>(context);
        const int now = self->count;
        if (code == SSTRANSPORT_START && self->startHeardBefore < 0)
            self->startHeardBefore = now;
        if (GetThreadPriority(GetCurrentThread()) == THREAD_PRIORITY_TIME_CRITICAL)
            return; // within the pass of buffer now
        const ULONGLONG until = GetTickCount64() + 10000;
        while (self->pumping && self->count < now + 2 && GetTickCount64() < until)
            Sleep(1);
        if (code == SSTRANSPORT_START)
            self->startHeardBefore = self->count.load();
    }
};

TEST_F(SoundMngrTest, EveryBufferAroundATransportHasItsOutputsAndPassesItsEffects)
{
    for (const char *module : {"Tindrel.dll", "Corvadel.dll", "sound_probes.dll"})
        ASSERT_TRUE(testing_support::installRealTimeHooks(GetModuleHandleA(module))) << module;
    enum Action { kPlay, kStop, kJump, kHostSwitch };
    const struct {
        const char *what;
        bool playingBefore;
        Action action;
    } cases[] = {
        {"play", false, kPlay},
        {"stop", true, kStop},
        {"a jump back to the start while playing", true, kJump},
        {"a host's switch: a start while playing", true, kHostSwitch},
    };
    int buffer = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        resetProbes();
        startSounding(0.25f);
        probes().effectGain = 0.5f;
        auto *tract = static_cast<CSongTract *>(song->GetSongTract());
        PORTDESCR effect = byName(EFFECT_BY_NAME, "Probe Effect");
        ASSERT_NE(tract->AddNewSEffect(nullptr, nullptr, &effect), nullptr);
        void *out = tract->GetOutByNum(tract->GetOutNumb(tract->GetOutPreview()) + 1);
        auto *track = static_cast<CTrackMIDI *>(song->InsertNewTrack(TRACK_MIDI, -1, 0));
        ASSERT_NE(track, nullptr);
        track->output = out;
        EVENT note;
        note.setNote(0, 60, 100);
        note.time = 0;
        note.value = 120;
        track->AddToTail(&note, 1);
        track->UpdateLastTime();
        song->Update();
        song->playStartTick = 0;
        if (c.playingBefore) {
            manager->StartPlayback(tract);
            for (int i = 0; i < 3; ++i)
                ASSERT_TRUE(probeRequest(buffer++ % kAspBuffers, kFrames));
        }
        probes().messageCount = 0;

        struct Counting {
            testing_support::RealTimeCounter *counter = nullptr;
        } counting;
        tract->SetMonitor(
            1,
            [](ULONG_PTR user) {
                auto *counting = reinterpret_cast<Counting *>(user);
                if (!counting->counter)
                    counting->counter = new testing_support::RealTimeCounter;
            },
            reinterpret_cast<ULONG_PTR>(&counting));
        auto heard = std::make_unique<HeardBuffers>();
        probes().tellWatchContext = heard.get();
        probes().tellWatch = &HeardBuffers::told;
        bool asked = true;
        std::thread pump([&] {
            for (int i = 0; heard->pumping && i < HeardBuffers::kRoom; ++i) {
                const int index = buffer++ % kAspBuffers;
                const long before = probes().messageCount;
                if (!(asked = probeRequest(index, kFrames)))
                    return;
                heard->first[i] = floats(index)[0];
                heard->last[i] = floats(index)[2 * kFrames - 1];
                for (long m = before; m < std::min<long>(probes().messageCount, probe::kMaxMessages); ++m) {
                    const probe::Message &message = probes().messages[m];
                    if (heard->noteBuffer < 0 && (message.bytes & 0xF0) == 0x90 &&
                        ((message.bytes >> 8) & 0x7F) == 60 && ((message.bytes >> 16) & 0x7F) != 0) {
                        heard->noteBuffer = i;
                        heard->noteOffset = message.offset;
                    }
                }
                heard->count = i + 1;
            }
        });
        EXPECT_TRUE(testing_support::pumpUntil([&] { return heard->count >= 3; }));
        switch (c.action) {
        case kPlay:
        case kHostSwitch:
            manager->StartPlayback(tract);
            break;
        case kStop:
            manager->StopPlayback();
            break;
        case kJump:
            song->JumpSongPtr(0);
            break;
        }
        const int after = heard->count;
        EXPECT_TRUE(testing_support::pumpUntil([&] { return heard->count >= after + 4; }));
        heard->pumping = false;
        pump.join();
        probes().tellWatch = nullptr;
        tract->SetMonitor(0, nullptr, 0);

        EXPECT_TRUE(asked);
        EXPECT_EQ(manager->IsPlayed(song.get()), c.action == kStop ? 0 : 1);
        for (int i = 0; i < heard->count; ++i) {
            EXPECT_EQ(heard->first[i], 0.125f) << "buffer " << i << " of " << heard->count;
            EXPECT_EQ(heard->last[i], 0.125f) << "buffer " << i << " of " << heard->count;
        }
        if (c.action != kStop) {
            ASSERT_GE(heard->noteBuffer, 0) << "the song's start was never heard";
            EXPECT_EQ(heard->noteOffset, 0) << "the downbeat comes at the start of its buffer";
            EXPECT_GE(heard->startHeardBefore.load(), 0);
            EXPECT_LE(heard->startHeardBefore.load(), heard->noteBuffer)
                << "the output heard of the start after its downbeat";
        }
        manager->StopPlayback();
        manager->EngineStop(); // the render thread's counter goes after the thread
        ASSERT_NE(counting.counter, nullptr);
        EXPECT_EQ(counting.counter->allocations(), 0) << "the render thread allocated";
        EXPECT_EQ(counting.counter->fileOpens(), 0);
        delete counting.counter;
        song.reset();
    }
}

// A song closes (its tract let go, its tracks deleted) only once a stop
// under way on another thread is done: that stop (the render thread's at
// the song's end) has already let the tract go as the active one, but still
// tells its tracks' effects, and its outputs where no pass comes for the
// tract.
TEST_F(SoundMngrTest, ASongClosesOnlyOnceAStopUnderWayIsDone)
{
    ASSERT_TRUE(testing_support::installRealTimeHooks(GetModuleHandleA("Tindrel.dll")));
    ASSERT_EQ(manager->EngineStart(), 1);
    song = std::make_unique<CSong>(&manager->params, manager);
    ASSERT_EQ(song->SetDefault(), 1);
    anotherSongInFront();
    CSongTract *tract = static_cast<CSongTract *>(song->GetSongTract());
    PORTDESCR synth = byName(OUT_BY_NAME, "Probe Synth");
    void *out = tract->AddNewOut(&synth);
    ASSERT_NE(out, nullptr);
    song->playStartTick = 0;
    manager->StartPlayback(tract);
    ASSERT_EQ(manager->IsPlayed(song.get()), 1);

    // While the stop tells the output, another thread lets the tract go.
    std::atomic<testing_support::RealTimeCounter *> closerCounter{nullptr};
    std::atomic<bool> closed{false};
    HANDLE counted = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    std::thread closer;
    bool closedWhileTold = true;
    TellWatch watch{song->GetSyncObj(), tract->GetSyncObj(), SSTRANSPORT_STOP, [&] {
                        closer = std::thread([&] {
                            testing_support::RealTimeCounter counter;
                            closerCounter = &counter;
                            manager->InactiveSongTract(tract);
                            closed = true;
                            WaitForSingleObject(counted, 30000); // the counter outlives the look at it
                        });
                        const auto waits = [&] {
                            return closerCounter.load() && closerCounter.load()->kernelWaits() > 0;
                        };
                        EXPECT_TRUE(testing_support::pumpUntil([&] { return closed || waits(); }));
                        closedWhileTold = closed;
                    }};
    probes().tellWatchContext = &watch;
    probes().tellWatch = &TellWatch::seen;
    std::thread stopper([&] { manager->StopPlayback(); });
    stopper.join();
    probes().tellWatch = nullptr;
    EXPECT_TRUE(testing_support::pumpUntil([&] { return closed.load(); }));
    SetEvent(counted);
    closer.join();
    CloseHandle(counted);

    EXPECT_TRUE(watch.stalled);
    EXPECT_FALSE(closedWhileTold) << "the tract was let go while a stop still told its output";
    EXPECT_EQ(manager->IsPlayed(song.get()), 0);
    tract->DeleteOut(out);
}

// A start through the engine primes the song's audio tracks (room for the
// wave's buffers, its first frames read) before the song plays, with the
// song's lock let go: while the disk is held up (the wave's reader waits
// on the wave's lock) the start waits for it, up to its bound, and holds
// the song's lock at none of those waits.
TEST_F(SoundMngrTest, AStartPrimesTheAudioTracksWithTheSongLockLetGo)
{
    ASSERT_TRUE(testing_support::installRealTimeHooks(GetModuleHandleA("Corvadel.dll")));
    startSounding(0.0f);
    auto *track = static_cast<CTrackAudio *>(song->InsertNewTrack(TRACK_AUDIO, -1, 0));
    ASSERT_NE(track, nullptr);
    ASSERT_TRUE(wave_test::append(track->wave, std::vector<float>(2 * 44100, 0.5f)));
    track->UpdateLastTime();
    song->Update();
    song->playStartTick = 0;

    const wave_test::PrimeWatch watch = wave_test::startWithTheReaderHeld(
        track->wave, song->GetSyncObj(), [&] { manager->StartPlayback(song->GetSongTract()); });
    ASSERT_TRUE(watch.readerHeld);
    EXPECT_EQ(manager->IsPlayed(song.get()), 1);
    EXPECT_EQ(track->wavePlaying, 1);
    EXPECT_GE(watch.startMs, CWave::kPrimeWaitMs - 50)
        << "the start primed the wave, waiting for the held reader";
    EXPECT_GT(watch.readyWaits, 0);
    EXPECT_EQ(watch.readyWaitsUnderSongLock, 0) << "the song's lock was held while the wave was primed";
    manager->StopPlayback();
}

TEST_F(SoundMngrTest, WithoutAProviderNotifyDoesNothing)
{
    manager->SetNotify([](ULONG_PTR, long, long, float, long, long) {}, 0);
    EXPECT_EQ(manager->GetMIDIPortName(1, 0), nullptr);
    EXPECT_EQ(manager->GetMIDIPortID(1, const_cast<char *>("port")), 0);
}

TEST_F(SoundMngrTest, TheMidiModuleStepsOncePerBufferAndKnowsItsPorts)
{
    startSounding(0.0f);
    using StepCount = long (*)();
    auto steps = reinterpret_cast<StepCount>(
        reinterpret_cast<void (*)()>(GetProcAddress(GetModuleHandleA("Velmarin.dll"), "VelmarinStepCount")));
    ASSERT_NE(steps, nullptr);
    const long before = steps();
    probeRequest(0, kFrames);
    probeRequest(1, kFrames);
    EXPECT_EQ(steps(), before + 2);
    // Without MIDI output devices the module lists no port, and an output
    // of a port it does not know is not made.
    EXPECT_EQ(manager->GetMIDIPortID(1, const_cast<char *>("No Such Port")), -1);
    registerModule(kSoftSynthKey, "Tembri MIDI", testsFolder() + "sound_probes.dll");
    PORTDESCR midi(OUT_MIDI);
    midi.SetData("No Such Port");
    const long alive = probes().synthsAlive;
    EXPECT_EQ(song->GetSongTract()->AddNewOut(&midi), nullptr);
    EXPECT_EQ(probes().synthsAlive, alive);
    unregisterModule(kSoftSynthKey, "Tembri MIDI");
}

// A module that stops answering on the render thread (the provider at its
// start or a buffer's hand-back, a synth's render, an effect's process):
// starting or stopping the engine waits for the thread only so long, then
// gives it up. The engine counts as stopped, the user is told once which
// module, and nothing the thread may still touch is freed: the song closes
// with the thread inside its tract, and once the module returns the thread
// leaves.
TEST_F(SoundMngrTest, AModuleThatStopsAnsweringIsCutOffAndTheUserTold)
{
    ASSERT_TRUE(testing_support::installRealTimeHooks(GetModuleHandleA("Tindrel.dll")));
    CSoundMngr::SetRenderBound(300);
    const struct {
        const char *what;
        probe::Hang hang;
        const char *module;
        bool playing;
    } cases[] = {
        {"the provider's start", probe::kHangStart, "Probe", false},
        {"the provider's buffer", probe::kHangBufferDone, "Probe", true},
        {"a synth's render while playing", probe::kHangRender, "Probe Synth", true},
        {"an effect's process", probe::kHangProcess, "Probe Effect", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        resetProbes();
        probes().hangIn = c.hang;
        const long providers = probes().providersAlive;
        testing_support::RealTimeCounter counter;
        ULONGLONG took;
        if (c.hang == probe::kHangStart) {
            const ULONGLONG start = GetTickCount64();
            EXPECT_EQ(manager->EngineStart(), 0);
            took = GetTickCount64() - start;
        } else {
            startSounding(0.5f);
            void *bus = song->GetSongTract()->GetBusByNumb(0);
            PORTDESCR effect = byName(EFFECT_BY_NAME, "Probe Effect");
            ASSERT_NE(song->GetSongTract()->AddNewSEffect(bus, nullptr, &effect), nullptr);
            if (c.playing)
                manager->StartPlayback(song->GetSongTract());
            block().framesWanted[0] = kFrames;
            SetEvent(block().bufferEvents[0]);
            ASSERT_EQ(WaitForSingleObject(probes().hangEntered, 10000), WAIT_OBJECT_0);
            const ULONGLONG start = GetTickCount64();
            manager->EngineStop();
            took = GetTickCount64() - start;
        }
        EXPECT_LT(took, 5000u) << "the wait for the render thread is bounded";
        EXPECT_EQ(manager->IsWorked(), 0);
        EXPECT_EQ(manager->IsPlayed(), 0) << "the engine counts as stopped";
        EXPECT_EQ(manager->StuckRenderThreads(), 1);
        EXPECT_EQ(probes().providersAlive, providers + 1) << "the provider stays for the thread";
        // The song closes with the thread still inside its tract.
        song.reset();
        EXPECT_EQ(counter.messageBoxes(), 0) << "told once the thread takes its messages";
        EXPECT_TRUE(testing_support::pumpUntil([&] { return counter.messageBoxes() > 0; }));
        testing_support::runQueuedMessages();
        EXPECT_EQ(counter.messageBoxes(), 1);
        EXPECT_NE(std::strstr(counter.lastMessageText(), (std::string("\"") + c.module + "\"").c_str()),
                  nullptr)
            << counter.lastMessageText();

        SetEvent(probes().hangRelease);
        EXPECT_TRUE(testing_support::pumpUntil([&] { return manager->StuckRenderThreads() == 0; }))
            << "the thread leaves once the module returns";
        EXPECT_EQ(probes().afterDestroy, 0);
    }
    CSoundMngr::SetRenderBound(10000);
    resetProbes();
    ASSERT_EQ(manager->EngineStart(), 1) << "the engine starts again";
    // The tracts kept for the threads go with the manager, once they left.
    manager->Release();
    manager = nullptr;
    EXPECT_EQ(probes().synthsAlive, 0);
    EXPECT_EQ(probes().effectsAlive, 0);
    EXPECT_EQ(probes().afterDestroy, 0);
}

// A song closed while the render thread is stuck in one of its modules:
// the wait for the thread to leave the tract is bounded, the tract and its
// modules stay (the user told which), and the engine plays on once the
// module returns.
TEST_F(SoundMngrTest, ASongClosedWhileTheRenderThreadIsStuckInItKeepsItsTract)
{
    ASSERT_TRUE(testing_support::installRealTimeHooks(GetModuleHandleA("Tindrel.dll")));
    CSoundMngr::SetRenderBound(300);
    startSounding(0.5f);
    probes().hangIn = probe::kHangRender;
    std::thread request([] { probeRequest(0, kFrames); });
    ASSERT_EQ(WaitForSingleObject(probes().hangEntered, 10000), WAIT_OBJECT_0);
    const long synths = probes().synthsAlive;

    testing_support::RealTimeCounter counter;
    const ULONGLONG start = GetTickCount64();
    song.reset();
    EXPECT_LT(GetTickCount64() - start, 5000u) << "the wait for the render thread is bounded";
    EXPECT_EQ(probes().synthsAlive, synths) << "the synth stays for the thread";
    EXPECT_TRUE(testing_support::pumpUntil([&] { return counter.messageBoxes() > 0; }));
    testing_support::runQueuedMessages();
    EXPECT_EQ(counter.messageBoxes(), 1);
    EXPECT_NE(std::strstr(counter.lastMessageText(), "\"Probe Synth\""), nullptr)
        << counter.lastMessageText();

    probes().hangIn = probe::kHangNowhere;
    SetEvent(probes().hangRelease);
    request.join();
    EXPECT_TRUE(probeRequest(1, kFrames)) << "the engine plays on";
    EXPECT_EQ(manager->IsWorked(), 1);
    EXPECT_EQ(manager->StuckRenderThreads(), 0);
    CSoundMngr::SetRenderBound(10000);
    manager->Release();
    manager = nullptr;
    EXPECT_EQ(probes().synthsAlive, 0) << "the tract went with the manager";
    EXPECT_EQ(probes().afterDestroy, 0);
}

// A song closed while the render thread is stuck in its tract's synth: the
// synth goes on after its stall and asks the song, or tells it of a change,
// as a hosted instrument does; what it reaches is never the freed song.
// Once the synth returns, the given-up pass calls no other module.
TEST_F(SoundMngrTest, AModuleStuckInAClosedSongsTractNeverReachesTheFreedSong)
{
    ASSERT_TRUE(testing_support::installRealTimeHooks(GetModuleHandleA("Tindrel.dll")));
    CSoundMngr::SetRenderBound(300);
    const struct {
        const char *what;
        int readMaps;
        int tellModified;
    } cases[] = {
        {"reads the song's maps after its stall", 1, 0},
        {"tells of a change after its stall", 0, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        resetProbes();
        startSounding(0.5f);
        void *bus = song->GetSongTract()->GetBusByNumb(0);
        PORTDESCR effect = byName(EFFECT_BY_NAME, "Probe Effect");
        ASSERT_NE(song->GetSongTract()->AddNewSEffect(bus, nullptr, &effect), nullptr);
        probes().readSongMaps = c.readMaps;
        probes().tellModified = c.tellModified;
        probes().hangIn = probe::kHangRender;
        block().framesWanted[0] = kFrames;
        SetEvent(block().bufferEvents[0]);
        ASSERT_EQ(WaitForSingleObject(probes().hangEntered, 10000), WAIT_OBJECT_0);
        testing_support::RealTimeCounter counter;
        manager->EngineStop();
        ASSERT_EQ(manager->StuckRenderThreads(), 1);
        const long processed = probes().effectProcess;

        testing_support::FreedMemoryMark marked(GetModuleHandleA("Corvadel.dll"));
        ASSERT_TRUE(marked.routed());
        song.reset();
        const long reads = probes().songReads;
        SetEvent(probes().hangRelease);
        EXPECT_TRUE(testing_support::pumpUntil([&] { return manager->StuckRenderThreads() == 0; }))
            << "the thread leaves once the synth returns";
        EXPECT_EQ(marked.uses(), 0) << "nothing freed was reached";
        EXPECT_EQ(probes().songReads, reads + c.readMaps) << "the synth did ask after its stall";
        EXPECT_EQ(probes().effectProcess, processed) << "the given-up pass called no other module";
        EXPECT_EQ(probes().afterDestroy, 0);
        testing_support::runQueuedMessages();
        EXPECT_EQ(counter.messageBoxes(), 1);
    }
    CSoundMngr::SetRenderBound(10000);
}

// A synth that hangs in its render while the song plays holds the song's
// and the tract's locks. Asked whether a module holds the engine, the
// manager waits for the call only up to its bound, then gives the thread
// up: the engine stops, the user is told once which module, and it is
// named while it holds them. Meanwhile nothing the window thread asks of
// the engine waits for the stuck thread, and no start makes a thread that
// would wait for it too; once the synth returns the engine starts again.
TEST_F(SoundMngrTest, AModuleThatHoldsTheEngineIsGivenUpWithinTheBoundAndNothingWaitsForIt)
{
    ASSERT_TRUE(testing_support::installRealTimeHooks(GetModuleHandleA("Tindrel.dll")));
    CSoundMngr::SetRenderBound(300);
    startSounding(0.5f);
    CSongTract *tract = static_cast<CSongTract *>(song->GetSongTract());
    void *out = tract->GetOutByNum(1);
    ASSERT_NE(out, nullptr);
    manager->StartPlayback(tract);
    ASSERT_EQ(manager->IsPlayed(), 1);
    EXPECT_EQ(manager->HeldBy(0), nullptr) << "nothing holds a playing engine";
    probes().hangIn = probe::kHangRender;
    block().framesWanted[0] = kFrames;
    SetEvent(block().bufferEvents[0]);
    ASSERT_EQ(WaitForSingleObject(probes().hangEntered, 10000), WAIT_OBJECT_0);

    testing_support::RealTimeCounter counter;
    const ULONGLONG asked = GetTickCount64();
    const char *held = manager->HeldBy(10000);
    EXPECT_LT(GetTickCount64() - asked, 5000u) << "the call is waited for up to the bound";
    ASSERT_NE(held, nullptr);
    EXPECT_STREQ(held, "Probe Synth");
    EXPECT_EQ(manager->IsWorked(), 0) << "the engine counts as stopped";
    EXPECT_EQ(manager->IsPlayed(), 0);
    EXPECT_EQ(manager->StuckRenderThreads(), 1);
    EXPECT_TRUE(testing_support::pumpUntil([&] { return counter.messageBoxes() > 0; }));
    EXPECT_NE(std::strstr(counter.lastMessageText(), "\"Probe Synth\""), nullptr)
        << counter.lastMessageText();

    IOPARAMS changed = probeParams();
    changed.sampleRate = 48000;
    PORTDESCR described;
    const struct {
        const char *what;
        std::function<void()> ask;
    } asks[] = {
        {"a start", [&] { manager->StartPlayback(tract); }},
        {"a stop", [&] { manager->StopPlayback(); }},
        {"a rewind", [&] { manager->RewPlayback(); }},
        {"new parameters", [&] { manager->Init(&changed); }},
        {"an engine start", [&] { EXPECT_EQ(manager->EngineStart(), 0); }},
        {"the output described with its state",
         [&] { EXPECT_EQ(tract->GetOutDescr(out, &described, 1), 1); }},
        {"the song made inactive", [&] { manager->InactiveSongTract(tract); }},
    };
    for (const auto &a : asks) {
        SCOPED_TRACE(a.what);
        HANDLE done = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        std::thread asking([&] {
            a.ask();
            SetEvent(done);
        });
        const bool answered = WaitForSingleObject(done, 10000) == WAIT_OBJECT_0;
        EXPECT_TRUE(answered) << "it waited for the stuck thread";
        if (!answered)
            SetEvent(probes().hangRelease);
        asking.join();
        CloseHandle(done);
        if (!answered)
            break;
        EXPECT_STREQ(manager->HeldBy(0), "Probe Synth");
    }
    EXPECT_EQ(manager->StuckRenderThreads(), 1) << "no second thread was started";
    EXPECT_EQ(probes().stateSaves, 0) << "the stuck synth was not asked for its state";
    EXPECT_EQ(manager->IsPlayed(), 0);
    testing_support::runQueuedMessages();
    EXPECT_EQ(counter.messageBoxes(), 1) << "told once";

    probes().hangIn = probe::kHangNowhere;
    SetEvent(probes().hangRelease);
    EXPECT_TRUE(testing_support::pumpUntil([&] { return manager->StuckRenderThreads() == 0; }));
    EXPECT_EQ(manager->HeldBy(0), nullptr);
    ASSERT_EQ(manager->EngineStart(), 1) << "the engine starts again";
    EXPECT_TRUE(probeRequest(1, kFrames));
    CSoundMngr::SetRenderBound(10000);
}

// A module that hangs in a mixing pass (a synth's render, an audio effect's
// process, a drummer's render, a synth told of the loop's wrap), or a
// drummer that hangs while the render thread tells it of the stop at the
// song's end (the transport turn held):
// asked whether a module holds the engine, the manager gives the thread up
// within its bound and names the module. A start, a stop, the song made
// inactive, an engine start and the song's close then answer within the
// bound, the user is told once, and each module is described with the
// state it was loaded with, the stuck one without being asked.
TEST_F(SoundMngrTest, AModuleThatHangsInAPassOrAtTheSongsEndHoldsNothingElse)
{
    ASSERT_TRUE(testing_support::installRealTimeHooks(GetModuleHandleA("Tindrel.dll")));
    CSoundMngr::SetRenderBound(300);
    probes().makeDrummers = 1;
    const struct {
        const char *what;
        probe::Hang hang;
        const char *module;
        bool loops;
    } cases[] = {
        {"a synth's render", probe::kHangRender, "Probe Synth", false},
        {"an audio effect's process", probe::kHangProcess, "Probe Effect", false},
        {"a drummer's render", probe::kHangDrummerProcess, "Probe Drummer", false},
        {"a drummer's stop at the song's end", probe::kHangDrummerStop, "Probe Drummer", false},
        {"a synth told of the loop's wrap", probe::kHangLoopNews, "Probe Synth", true},
    };
    const auto withState = [](long kind, const char *module, int32_t value) {
        PORTDESCR descriptor = byName(kind, module);
        descriptor.SetParams(&value, sizeof value);
        return descriptor;
    };
    const auto stateIn = [](const PORTDESCR &descriptor) {
        int32_t value = -1;
        if (descriptor.params && descriptor.paramsSize == sizeof value)
            std::memcpy(&value, descriptor.params, sizeof value);
        return value;
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        resetProbes();
        const HangLetGo letGo;
        ASSERT_EQ(manager->EngineStart(), 1);
        song = std::make_unique<CSong>(&manager->params, manager);
        ASSERT_EQ(song->SetDefault(), 1);
        auto *tract = static_cast<CSongTract *>(song->GetSongTract());
        PORTDESCR synth = withState(OUT_BY_NAME, "Probe Synth", 41);
        PORTDESCR effect = withState(EFFECT_BY_NAME, "Probe Effect", 42);
        PORTDESCR drummer = withState(PORT_BY_NAME, "Probe Drummer", 43);
        void *out = tract->AddNewOut(&synth);
        void *masterEffect = tract->AddNewSEffect(nullptr, nullptr, &effect);
        auto *track = static_cast<CTrackMIDI *>(song->InsertNewTrack(TRACK_MIDI, -1, 0));
        ASSERT_TRUE(out && masterEffect && track);
        auto *elem = new CMEffElem(&drummer, song->GetITembriSong(), track);
        ASSERT_NE(elem->effect, nullptr);
        track->effects.AddNewMEffElem(elem);
        ASSERT_EQ(probes().drummerLoaded, 43);
        // A note at the start: the song ends with its first bar.
        EVENT note;
        note.setNote(0, 60, 100);
        note.value = 120;
        track->AddToTail(&note, 1);
        track->UpdateLastTime();
        song->Update();
        song->loop = c.loops ? 1 : 0;
        if (c.loops) {
            ASSERT_EQ(song->SetTimeSelection(0, 3840), 1) << "a bar";
        }
        probes().synthLevel = 0.5f;
        // What the modules would say now, were they asked.
        probes().stateValue = 91;
        probes().effectStateValue = 92;
        probes().drummerStateValue = 93;
        manager->StartPlayback(tract);
        ASSERT_EQ(manager->IsPlayed(), 1);
        probes().hangIn = c.hang;
        ASSERT_NO_FATAL_FAILURE(passUntilHung());

        testing_support::RealTimeCounter counter;
        const ULONGLONG asked = GetTickCount64();
        const char *held = manager->HeldBy(10000);
        EXPECT_LT(GetTickCount64() - asked, 5000u) << "the call is waited for up to the bound";
        ASSERT_NE(held, nullptr);
        EXPECT_STREQ(held, c.module);
        EXPECT_EQ(manager->IsWorked(), 0);
        EXPECT_EQ(manager->StuckRenderThreads(), 1);

        PORTDESCR described[3];
        const struct {
            const char *what;
            std::function<void()> ask;
        } asks[] = {
            {"a start", [&] { manager->StartPlayback(tract); }},
            {"a stop", [&] { manager->StopPlayback(); }},
            {"an engine start", [&] { EXPECT_EQ(manager->EngineStart(), 0); }},
            {"the modules described with their states",
             [&] {
                 EXPECT_EQ(tract->GetOutDescr(out, &described[0], 1), 1);
                 EXPECT_EQ(tract->GetSEffectDescr(masterEffect, &described[1], 1), 1);
                 EXPECT_EQ(elem->GetMEffectDescr(&described[2], 1), 1);
             }},
            {"the song made inactive", [&] { manager->InactiveSongTract(tract); }},
            {"the song closed", [&] { song.reset(); }},
        };
        for (const auto &a : asks) {
            SCOPED_TRACE(a.what);
            ASSERT_TRUE(answers(a.ask)) << "it waited for the stuck thread";
        }
        EXPECT_EQ(manager->StuckRenderThreads(), 1) << "no second thread was started";
        const std::string stuck = c.module;
        EXPECT_EQ(stateIn(described[0]), stuck == "Probe Synth" ? 41 : 91);
        EXPECT_EQ(stateIn(described[1]), stuck == "Probe Effect" ? 42 : 92);
        EXPECT_EQ(stateIn(described[2]), stuck == "Probe Drummer" ? 43 : 93);
        EXPECT_EQ(probes().stateSaves + probes().effectStateSaves + probes().drummerStateSaves, 2)
            << "the stuck module was not asked for its state";
        EXPECT_TRUE(testing_support::pumpUntil([&] { return counter.messageBoxes() > 0; }));
        testing_support::runQueuedMessages();
        EXPECT_EQ(counter.messageBoxes(), 1) << "told once";
        EXPECT_NE(std::strstr(counter.lastMessageText(), ("\"" + stuck + "\"").c_str()), nullptr)
            << counter.lastMessageText();

        SetEvent(probes().hangRelease);
        EXPECT_TRUE(testing_support::pumpUntil([&] { return manager->StuckRenderThreads() == 0; }))
            << "the thread leaves once the module returns";
        EXPECT_EQ(probes().afterDestroy, 0);
    }
    probes().makeDrummers = 0;
    CSoundMngr::SetRenderBound(10000);
}

// A drummer that hangs as the render thread tells it of the stop at the
// song's end, with drummers before and after it on its track and on later
// tracks: given up, it holds no other drummer. Each other one hears of the
// stop, and once the stuck one answers, each drummer is taken out at once
// and none is named as cut off.
TEST_F(SoundMngrTest, ADrummerGivenUpInItsStopAtTheSongsEndLeavesTheOthersToldAndFree)
{
    // The engine's boxes and the song's (a drummer named as cut off) are
    // counted and answered.
    ASSERT_TRUE(testing_support::installRealTimeHooks(GetModuleHandleA("Tindrel.dll")));
    ASSERT_TRUE(testing_support::installRealTimeHooks(GetModuleHandleA("Corvadel.dll")));
    CSoundMngr::SetRenderBound(300);
    probes().makeDrummers = 1;
    const HangLetGo letGo;
    ASSERT_EQ(manager->EngineStart(), 1);
    song = std::make_unique<CSong>(&manager->params, manager);
    ASSERT_EQ(song->SetDefault(), 1);
    // Drummers 0, 1 (the one that hangs) and 2 on the first track, 3 and 4
    // on the next two; each loaded with its number.
    constexpr int kDrummers = 5;
    const int trackOf[kDrummers] = {0, 0, 0, 1, 2};
    CTrackMIDI *tracks[3] = {};
    for (CTrackMIDI *&track : tracks) {
        track = static_cast<CTrackMIDI *>(song->InsertNewTrack(TRACK_MIDI, -1, 0));
        ASSERT_NE(track, nullptr);
    }
    CMEffElem *drummers[kDrummers] = {};
    for (int n = 0; n < kDrummers; ++n) {
        PORTDESCR descriptor = byName(PORT_BY_NAME, "Probe Drummer");
        const int32_t state = n;
        descriptor.SetParams(&state, sizeof state);
        CTrackMIDI *track = tracks[trackOf[n]];
        drummers[n] = new CMEffElem(&descriptor, song->GetITembriSong(), track);
        ASSERT_NE(drummers[n]->effect, nullptr);
        track->effects.AddNewMEffElem(drummers[n]);
    }
    // A note at the start: the song ends with its first bar.
    EVENT note;
    note.setNote(0, 60, 100);
    note.value = 120;
    tracks[0]->AddToTail(&note, 1);
    tracks[0]->UpdateLastTime();
    song->Update();
    song->loop = 0;
    probes().hangingDrummer = 1;
    probes().hangIn = probe::kHangDrummerStop;
    manager->StartPlayback(song->GetSongTract());
    ASSERT_EQ(manager->IsPlayed(), 1);
    ASSERT_NO_FATAL_FAILURE(passUntilHung());

    testing_support::RealTimeCounter counter;
    EXPECT_STREQ(manager->HeldBy(10000), "Probe Drummer");
    EXPECT_EQ(probes().drummersStopped, 0x1Fu)
        << "each drummer heard of the stop once the stuck one was given up";
    SetEvent(probes().hangRelease);
    EXPECT_TRUE(testing_support::pumpUntil([&] { return manager->StuckRenderThreads() == 0; }))
        << "the thread leaves once the drummer answers";
    EXPECT_EQ(probes().drummerStops, kDrummers) << "each told once";
    for (int n = 0; n < kDrummers; ++n) {
        SCOPED_TRACE(n);
        const ULONGLONG start = GetTickCount64();
        tracks[trackOf[n]]->effects.DeleteMEffElem(drummers[n]);
        EXPECT_LT(GetTickCount64() - start, 5000u) << "it waited for a walk that held it";
    }
    EXPECT_TRUE(testing_support::pumpUntil([&] { return counter.messageBoxes() > 0; }));
    testing_support::runQueuedMessages();
    EXPECT_EQ(counter.messageBoxes(), 1) << "only the engine's own: no drummer named as cut off";
    EXPECT_TRUE(answers([&] { song.reset(); })) << "the song closes";
    probes().makeDrummers = 0;
    CSoundMngr::SetRenderBound(10000);
}

// The render thread that stopped the song at its end holds no transport
// turn once that stop is over. Started again and given up later (stuck in
// the synth's render) while a jump on another thread holds the turn, it
// leaves the turn as it is: another thread's start waits for the jump, and
// the jump leaves the turn it entered, so that the start then runs.
TEST_F(SoundMngrTest, ARenderThreadGivenUpAfterTheSongsEndLeavesTheTurnToTheJumpThatHoldsIt)
{
    ASSERT_TRUE(testing_support::installRealTimeHooks(GetModuleHandleA("Tindrel.dll")));
    CSoundMngr::SetRenderBound(300);
    probes().makeDrummers = 1;
    const HangLetGo letGo;
    startSounding(0.5f);
    auto *tract = static_cast<CSongTract *>(song->GetSongTract());
    auto *track = static_cast<CTrackMIDI *>(song->InsertNewTrack(TRACK_MIDI, -1, 0));
    ASSERT_NE(track, nullptr);
    PORTDESCR drummer = byName(PORT_BY_NAME, "Probe Drummer");
    auto *elem = new CMEffElem(&drummer, song->GetITembriSong(), track);
    ASSERT_NE(elem->effect, nullptr);
    track->effects.AddNewMEffElem(elem);
    EVENT note;
    note.setNote(0, 60, 100);
    note.value = 120;
    track->AddToTail(&note, 1);
    track->UpdateLastTime();
    song->Update();
    song->loop = 0;
    // The song plays to its end, where the render thread stops it.
    manager->StartPlayback(tract);
    for (int i = 0; i < 20000 && manager->IsPlayed(); ++i)
        ASSERT_TRUE(probeRequest(i % kAspBuffers, kFrames)) << i;
    ASSERT_EQ(manager->IsPlayed(), 0);
    ASSERT_EQ(probes().drummerStops, 1) << "the render thread stopped the song";
    manager->StartPlayback(tract);
    ASSERT_EQ(manager->IsPlayed(), 1);

    // A jump on another thread: its stop holds the turn while the drummer
    // hears of it.
    probes().hangIn = probe::kHangDrummerStop;
    testing_support::CallAway jump([played = song.get()] { played->JumpSongPtr(0); });
    ASSERT_EQ(WaitForSingleObject(probes().hangEntered, 10000), WAIT_OBJECT_0);
    // Meanwhile the synth hangs in the render thread's next pass, which
    // holds no turn; the thread is given up.
    ResetEvent(probes().hangEntered);
    probes().hangIn = probe::kHangRender;
    block().framesWanted[0] = kFrames;
    SetEvent(block().bufferEvents[0]);
    ASSERT_EQ(WaitForSingleObject(probes().hangEntered, 10000), WAIT_OBJECT_0);
    testing_support::RealTimeCounter counter;
    EXPECT_STREQ(manager->HeldBy(10000), "Probe Synth");

    testing_support::CallAway start([engine = manager, tract] { engine->StartPlayback(tract); });
    EXPECT_FALSE(start.cameBack(500)) << "a start went past the jump that holds the turn";
    // The synth and the drummer answer: the jump ends, and the start runs.
    SetEvent(probes().hangRelease);
    const bool jumped = jump.cameBack(10000);
    const bool started = start.cameBack(10000);
    EXPECT_TRUE(jumped);
    EXPECT_TRUE(started) << "the jump left another turn than the one it entered";
    if (!jumped || !started)
        return leaveTheEngine();
    EXPECT_TRUE(testing_support::pumpUntil([&] { return manager->StuckRenderThreads() == 0; }));
    EXPECT_TRUE(answers([&] { manager->StopPlayback(); })) << "the turn is free";
    testing_support::runQueuedMessages();
    EXPECT_EQ(counter.messageBoxes(), 1) << "the engine's own";
    probes().makeDrummers = 0;
    CSoundMngr::SetRenderBound(10000);
}

// An output or effect whose module stops answering while a start tells it
// (with the locks let go, on the host's thread, as no pass comes for its
// tract): taking it out waits for
// the walk only so long, then keeps it cut off and tells the user which
// module. It goes with its tract once let go. A bus taken out keeps such an
// effect the same way.
struct StuckTell {
    // Hangs the first transport call of the kind (-1: an effect's restart).
    static void hang(void *context, long code)
    {
        auto *self = static_cast<StuckTell *>(context);
        if ((code == -1) != self->effect || self->hung.exchange(true))
            return;
        SetEvent(probes().hangEntered);
        WaitForSingleObject(probes().hangRelease, 30000);
    }
    bool effect;
    std::atomic<bool> hung{false};
};

TEST_F(SoundMngrTest, AModuleStuckWhileToldIsCutOffWhenTakenOut)
{
    ASSERT_TRUE(testing_support::installRealTimeHooks(GetModuleHandleA("Tindrel.dll")));
    CSongTract::SetLetGoBound(300);
    enum Leaving { kOutput, kEffect, kBus };
    for (const Leaving what : {kOutput, kEffect, kBus}) {
        SCOPED_TRACE(what == kOutput ? "an output" : what == kEffect ? "an effect" : "a bus");
        const bool effect = what != kOutput;
        resetProbes();
        startSounding(0.0f);
        anotherSongInFront();
        auto *tract = static_cast<CSongTract *>(song->GetSongTract());
        if (what == kBus) {
            ASSERT_EQ(tract->AddNewBus(), 1);
        }
        void *bus = tract->GetBusByNumb(what == kBus ? 1 : 0);
        PORTDESCR descriptor = byName(EFFECT_BY_NAME, "Probe Effect");
        void *leaving = effect ? tract->AddNewSEffect(bus, nullptr, &descriptor) : tract->GetOutByNum(1);
        ASSERT_NE(leaving, nullptr);
        const long synths = probes().synthsAlive, effects = probes().effectsAlive;
        StuckTell stuck{effect};
        probes().tellWatchContext = &stuck;
        probes().tellWatch = &StuckTell::hang;
        std::thread host([&] { manager->StartPlayback(tract); });
        ASSERT_EQ(WaitForSingleObject(probes().hangEntered, 10000), WAIT_OBJECT_0);

        testing_support::RealTimeCounter counter;
        const ULONGLONG start = GetTickCount64();
        if (what == kOutput)
            tract->DeleteOut(leaving);
        else if (what == kEffect)
            EXPECT_EQ(tract->DeleteSEffect(bus, leaving), 1);
        else
            EXPECT_EQ(tract->DeleteBus(bus), 1);
        EXPECT_LT(GetTickCount64() - start, 5000u) << "the wait for the walk is bounded";
        EXPECT_EQ(probes().synthsAlive, synths) << "the module stays for the walk";
        EXPECT_EQ(probes().effectsAlive, effects);
        EXPECT_TRUE(testing_support::pumpUntil([&] { return counter.messageBoxes() > 0; }));
        testing_support::runQueuedMessages();
        EXPECT_EQ(counter.messageBoxes(), 1);
        const char *module = effect ? "\"Probe Effect\"" : "\"Probe Synth\"";
        EXPECT_NE(std::strstr(counter.lastMessageText(), module), nullptr) << counter.lastMessageText();

        SetEvent(probes().hangRelease);
        host.join();
        probes().tellWatch = nullptr;
        EXPECT_EQ(manager->IsPlayed(), 1);
        manager->StopPlayback();
        song.reset();
        front.reset();
        EXPECT_EQ(probes().synthsAlive, 0) << "gone with the tract once let go";
        EXPECT_EQ(probes().effectsAlive, 0);
        EXPECT_EQ(probes().afterDestroy, 0);
        manager->EngineStop();
    }
    CSongTract::SetLetGoBound(10000);
}

// What a render pass reaches goes only once the pass has left it. The probe
// synth reads the song's tempo, meter and key maps in its render, as a
// hosted instrument asks its host for musical time; while a pass stands in
// that render (it holds the song's and the tract's lock), another thread
// takes something out: among them the New Song template's load from a
// database, and the deletion of the bus the synth plays into. The pass goes
// on once that thread has returned or waits; it then reads whole maps and
// meets no freed memory.
struct PassInRender {
    // Holds the first render after arm() until left() is true or 10 s.
    static void hold(void *context)
    {
        auto *self = static_cast<PassInRender *>(context);
        if (!self->armed.exchange(false))
            return;
        SetEvent(self->entered);
        const ULONGLONG until = GetTickCount64() + 10000;
        while (!self->left() && GetTickCount64() < until)
            Sleep(1);
    }
    std::atomic<bool> armed{true};
    HANDLE entered = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    std::function<bool()> left;
};

TEST_F(SoundMngrTest, WhatAPassReachesGoesOnlyOnceThePassHasLeft)
{
    for (const char *module : {"Tindrel.dll", "Corvadel.dll"})
        ASSERT_TRUE(testing_support::installRealTimeHooks(GetModuleHandleA(module))) << module;
    ASSERT_EQ(manager->EngineStart(), 1);
    struct Parts {
        CSongTract *tract;
        void *bus;
        void *synth = nullptr;
        void *busEffect = nullptr;
        void *masterEffect = nullptr;
        CTrack *track = nullptr;
        // A second bus, which the synth and an effect of its own play into.
        void *synthBus = nullptr;
    };
    const auto makeParts = [](CSong &made, Parts &parts) {
        PORTDESCR synth = byName(OUT_BY_NAME, "Probe Synth");
        PORTDESCR effect = byName(EFFECT_BY_NAME, "Probe Effect");
        CSongTract *tract = parts.tract;
        parts.synth = tract->AddNewOut(&synth);
        parts.track = made.InsertNewTrack(TRACK_MIDI, -1, 0);
        parts.busEffect = tract->AddNewSEffect(parts.bus, nullptr, &effect);
        parts.masterEffect = tract->AddNewSEffect(nullptr, nullptr, &effect);
        if (tract->AddNewBus() != 1)
            return false;
        parts.synthBus = tract->GetBusByNumb(1);
        return parts.synth && parts.busEffect && parts.masterEffect && parts.track && parts.synthBus &&
               tract->ReconnectOutAndBus(parts.synth, parts.bus, parts.synthBus) &&
               tract->AddNewSEffect(parts.synthBus, nullptr, &effect);
    };
    // A New Song template of the same parts, in a database of the test's own.
    testing_support::TempFolder folder;
    long opened = 0;
    CTembriDB database(folder.file("Equipment.prs").c_str(), kEquipmentVersion, opened);
    ASSERT_EQ(opened, 2) << "made anew";
    uint32_t templateId = 0;
    {
        CSong saved(&manager->params, manager);
        ASSERT_EQ(saved.SetDefault(), 1);
        Parts parts{static_cast<CSongTract *>(saved.GetSongTract()), saved.GetSongTract()->GetBusByNumb(0)};
        ASSERT_TRUE(makeParts(saved, parts));
        ITembriTemplate *templates = database.GetITembriTemplateNewSong(0);
        ASSERT_NE(templates, nullptr);
        ASSERT_TRUE(templates->Save(&saved, kNoReplace, "Parts", &templateId));
        templates->Release();
    }
    const struct {
        const char *what;
        std::function<void(std::unique_ptr<CSong> &, const Parts &)> takeOut;
    } cases[] = {
        {"the New Song template loaded",
         [&](auto &song, const Parts &) {
             ITembriTemplate *templates = database.GetITembriTemplateNewSong(0);
             EXPECT_TRUE(templates && templates->Load(song.get(), templateId));
             if (templates)
                 templates->Release();
         }},
        {"the song set to its default", [](auto &song, const Parts &) { song->SetDefault(); }},
        {"the synth's bus deleted",
         [](auto &, const Parts &p) { EXPECT_EQ(p.tract->DeleteBus(p.synthBus), 1); }},
        {"the song cleared", [](auto &song, const Parts &) { song->Clear(); }},
        {"the song closed", [](auto &song, const Parts &) { song.reset(); }},
        {"the song zeroed", [](auto &song, const Parts &) { song->ZeroSong(); }},
        {"a track deleted", [](auto &song, const Parts &p) { song->DeleteTrack(p.track, 0); }},
        {"the rendering output deleted", [](auto &, const Parts &p) { p.tract->DeleteOut(p.synth); }},
        {"a master effect deleted",
         [](auto &, const Parts &p) { p.tract->DeleteSEffect(nullptr, p.masterEffect); }},
        {"a bus effect deleted", [](auto &, const Parts &p) { p.tract->DeleteSEffect(p.bus, p.busEffect); }},
        {"the song's tempo rebuilt",
         [](auto &song, const Parts &) { song->GetTrackMaster()->UpdateParams(0); }},
    };
    int buffer = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        resetProbes();
        song = std::make_unique<CSong>(&manager->params, manager);
        ASSERT_EQ(song->SetDefault(), 1);
        auto *tract = static_cast<CSongTract *>(song->GetSongTract());
        Parts parts{tract, tract->GetBusByNumb(0)};
        ASSERT_TRUE(makeParts(*song, parts));
        probes().synthLevel = 0.25f;
        probes().readSongMaps = 1;

        testing_support::FreedMemoryMark marks[] = {
            testing_support::FreedMemoryMark(GetModuleHandleA("Corvadel.dll")),
            testing_support::FreedMemoryMark(GetModuleHandleA("Tindrel.dll"))};
        ASSERT_TRUE(marks[0].routed() && marks[1].routed());
        std::atomic<testing_support::RealTimeCounter *> takerCounter{nullptr};
        std::atomic<bool> returned{false};
        PassInRender pass;
        pass.left = [&] {
            testing_support::RealTimeCounter *counter = takerCounter.load();
            return returned.load() || (counter && counter->kernelWaits() > 0);
        };
        probes().renderWatchContext = &pass;
        probes().renderWatch = &PassInRender::hold;
        bool mixed = false;
        std::thread render([&] { mixed = probeRequest(buffer++ % kAspBuffers, kFrames); });
        ASSERT_EQ(WaitForSingleObject(pass.entered, 10000), WAIT_OBJECT_0);
        HANDLE looked = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        std::thread taker([&] {
            testing_support::RealTimeCounter counter;
            takerCounter = &counter;
            c.takeOut(song, parts);
            returned = true;
            WaitForSingleObject(looked, 30000); // the counter outlives the pass's look at it
        });
        render.join();
        probes().renderWatch = nullptr;
        SetEvent(looked);
        taker.join();
        CloseHandle(looked);
        CloseHandle(pass.entered);

        EXPECT_TRUE(mixed);
        EXPECT_EQ(marks[0].uses() + marks[1].uses(), 0) << "the pass met freed memory";
        EXPECT_GT(probes().songReads, 0);
        EXPECT_EQ(probes().badSongReads, 0) << "the pass read the song's maps while they went";
        EXPECT_EQ(probes().afterDestroy, 0);
        song.reset();
    }
}

TEST(StreamProviders, AreFoundByPositionAndName)
{
    char name[kAspNameSize];
    char path[kAspPathSize];
    const long count = SndGetNumASP();
    ASSERT_GE(count, 1);
    EXPECT_EQ(SndGetASPProductName(count, name), 0);
    EXPECT_EQ(SndGetASPModuleName(-1, path), 0);
    const long probe = providerIndex("Probe");
    ASSERT_EQ(SndGetASPModuleName(probe, path), 1);
    EXPECT_EQ(std::string(path), testsFolder() + "sound_probes.dll");
    long index = -1;
    EXPECT_EQ(SndGetASPHalvorin(index, path), 0);
    registerModule(kStreamProviderKey, "Halvorin", "C:\\bridge\\ASPHalvorin.dll");
    ASSERT_EQ(SndGetASPHalvorin(index, path), 1);
    EXPECT_STREQ(path, "C:\\bridge\\ASPHalvorin.dll");
    EXPECT_EQ(index, providerIndex("Halvorin"));
    unregisterModule(kStreamProviderKey, "Halvorin");
}

} // namespace
