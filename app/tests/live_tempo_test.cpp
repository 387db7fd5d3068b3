// A tempo changed while the song loops, through the transport as the parts
// window drives it: the tempo inserted at the play position holds until the
// loop's end, which takes the new tempo as the first; the render thread
// does so without the heap, a wait or a message, and the window's thread
// takes nothing from the heap while it holds the song lock.
#include "app/live_tempo.h"

#include "app/transport.h"
#include "data/lock.h"
#include "data/song.h"
#include "data/track_master.h"
#include "data/tests/fake_sound.h"

#include "testing/realtime_counters.h"
#include "testing/step_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

using namespace Quorvane;
using testing_support::AllocationLockWatch;
using testing_support::LockedAllocations;
using testing_support::RealTimeCounter;

constexpr long kLoopTicks = 4 * 960;
constexpr long kFrames = 256;
// The map keeps samples per tick as a float.
constexpr float kTempoRounding = 0.01f;

// The parts window's side of the transport over a song of the test's own:
// the tempo goes to the song through LiveTempo, and what the window would
// post from another thread than its own is counted.
struct SongHost : TransportHost {
    explicit SongHost(CSong &song) : song(song), tempo(song) {}

    bool IsPlaying() override { return true; }
    void StartPlayback(long, int64_t, bool) override {}
    void StopPlayback() override {}
    bool IsBusy() override { return false; }
    long TicksPerQuarter() override { return 960; }
    long LoopLength() override { return kLoopTicks; }
    long MeasureLength() override { return kLoopTicks; }
    long SongPosition() override { return song.currentTick; }
    void PlayingPlace(long &tick, int64_t &frame) override
    {
        tick = song.currentTick;
        frame = -1;
    }
    void JumpSongPtr(long, int64_t) override {}
    int SelectedPart() override { return 0; }
    void SwitchPart(int, int, bool) override {}
    void SetDrummerParam(int, long, long) override {}
    long PartChannel(int) override { return 9; }
    long SamplesOfTicks(long ticks) override { return ticks; }
    void WriteFirstTempo(float beatsPerMinute) override
    {
        offWindowThread();
        tempo.WriteFirst(beatsPerMinute);
        post(); // the tempo's display
    }
    void InsertTempoHere(float beatsPerMinute) override
    {
        offWindowThread();
        tempo.InsertHere(beatsPerMinute);
    }
    void EraseInsertedTempos() override
    {
        offWindowThread();
        tempo.EraseInserted();
    }
    void TakeTempoAtLoopEnd() override { tempo.TakeAtLoopEnd(); }
    void Redraw() override { post(); }

    // As the window does: a thread other than its own posts.
    void post()
    {
        if (GetCurrentThreadId() != windowThread)
            ++posted;
    }
    void offWindowThread()
    {
        if (GetCurrentThreadId() != windowThread)
            ++windowCallsElsewhere;
    }

    CSong &song;
    LiveTempo tempo;
    const DWORD windowThread = GetCurrentThreadId();
    std::atomic<int> posted{0};
    std::atomic<int> windowCallsElsewhere{0};
};

long tempoEvents(CTrackMaster &master)
{
    long n = 0;
    for (long i = 0; i < master.GetNumb(); ++i)
        n += master.GetEvent(i)->IsTempo() ? 1 : 0;
    return n;
}

class LiveTempoTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The program's code and the song's library.
        hooked = testing_support::installRealTimeHooks(nullptr) &&
                 testing_support::installRealTimeHooks(GetModuleHandleA("Corvadel.dll"));
    }

    void SetUp() override
    {
        ASSERT_TRUE(hooked);
        ASSERT_EQ(song.SetDefault(), 1);
        master = song.GetTrackMaster();
        ASSERT_NE(master, nullptr);
        song.songEnd = 64 * kLoopTicks;
        song.loop = 1;
        ASSERT_EQ(song.SetTimeSelection(0, kLoopTicks), 1);
        song.SetLoopFlipFn([](CSong *, ULONG_PTR user) { reinterpret_cast<Transport *>(user)->OnLoopFlip(); },
                           reinterpret_cast<ULONG_PTR>(&transport));
        ASSERT_EQ(song.OnStartPlayback(), 1);
    }
    void TearDown() override { song.SetLoopFlipFn(nullptr, 0); }

    // Buffers until the song plays at or past the tick.
    void playTo(long tick)
    {
        for (int i = 0; i < 100000 && song.currentTick < tick; ++i)
            song.AskPlayback(kFrames);
    }

    static inline bool hooked = false;
    FakeSoundMngr sound;
    CSong song{nullptr, &sound};
    CTrackMaster *master = nullptr;
    SongHost host{song};
    ProgramOptions options;
    Transport transport{host, options};
};

// The render thread crosses the loop's end with a tempo pending: it
// allocates nothing, waits for nothing and posts nothing, and the loop
// plays on at the new tempo from its start.
TEST_F(LiveTempoTest, TheLoopsEndTakesAPendingTempoWithoutTheHeapAWaitOrAMessage)
{
    playTo(kLoopTicks / 2);
    const long changedAt = song.currentTick;
    transport.SetTempo(150.0f);
    EXPECT_EQ(tempoEvents(*master), 2) << "inserted at the play position";
    EXPECT_NEAR(master->GetTempoAtTime(0), 100.0f, kTempoRounding);
    EXPECT_NEAR(master->GetTempoAtTime(changedAt), 150.0f, kTempoRounding);
    EXPECT_EQ(host.tempo.Taken(), 0u);

    struct {
        long allocations = -1, blockingWaits = -1, lockWaits = -1, fileOpens = -1;
        int buffers = 0;
    } render;
    std::thread thread([&] {
        RealTimeCounter counter;
        const long before = song.currentTick;
        // Until the position comes back round: the loop's end was crossed.
        for (long last = before; render.buffers < 100000; ++render.buffers) {
            song.AskPlayback(kFrames);
            if (song.currentTick < last)
                break;
            last = song.currentTick;
        }
        render.allocations = counter.allocations();
        render.blockingWaits = counter.blockingWaits();
        render.lockWaits = counter.lockWaits();
        render.fileOpens = counter.fileOpens();
    });
    thread.join();
    EXPECT_LT(render.buffers, 100000) << "the loop's end never came";
    EXPECT_EQ(render.allocations, 0);
    EXPECT_EQ(render.blockingWaits, 0);
    EXPECT_EQ(render.lockWaits, 0);
    EXPECT_EQ(render.fileOpens, 0);
    EXPECT_EQ(host.posted, 0) << "a message posted from the render thread";
    EXPECT_EQ(host.windowCallsElsewhere, 0) << "the window's tempo work ran on the render thread";
    EXPECT_EQ(host.tempo.Taken(), 1u);
    EXPECT_EQ(tempoEvents(*master), 1) << "the inserted tempo went at the loop's end";
    EXPECT_NEAR(master->GetTempoAtTime(0), 150.0f, kTempoRounding);
    EXPECT_LT(song.currentTick, changedAt);
    // A buffer now moves on as far as 150 quarters a minute go.
    const long from = song.currentTick;
    song.AskPlayback(kFrames);
    const double ticks = kFrames * 150.0 * 960.0 / (60.0 * master->GetSPS());
    EXPECT_NEAR(song.currentTick - from, ticks, 1.0);

    // The stop finds it done.
    transport.Stop();
    EXPECT_EQ(tempoEvents(*master), 1);
    EXPECT_NEAR(master->GetTempoAtTime(0), 150.0f, kTempoRounding);
}

// Tempo changes while the song plays (a drag: several inserts, one at the
// loop's start, then the stop): the window's thread takes from the heap
// only with the song lock free, and the render thread, let in at each of
// those allocations, finds the lock free.
TEST_F(LiveTempoTest, TheWindowsThreadBuildsTheTempoOffTheSongLock)
{
    playTo(kLoopTicks / 4);
    testing_support::StepThread render([&](int) { song.AskPlayback(kFrames); });
    RealTimeCounter counter;
    LockedAllocations counts;
    {
        AllocationLockWatch watch(
            counter, counts, [&] { return testing_support::heldByThisThread(song.GetSyncObj()->section); },
            [&](long) { render.step(); });
        for (float tempo : {120.0f, 140.0f, 160.0f}) {
            transport.SetTempo(tempo);
            for (int i = 0; i < 20; ++i)
                song.AskPlayback(kFrames);
        }
        transport.Stop();
    }
    EXPECT_GT(counts.allocations, 0) << "the change built nothing";
    EXPECT_EQ(counts.underLock, 0);
    EXPECT_GT(render.steps(), 0);
    EXPECT_EQ(render.stalled(), 0);
    EXPECT_EQ(render.lockWaits(), 0) << "the render thread found the song lock held";
    EXPECT_EQ(tempoEvents(*master), 1);
    EXPECT_NEAR(master->GetTempoAtTime(0), 160.0f, kTempoRounding);
}

// Each step leaves the master's events and tempo map as the rules say.
TEST_F(LiveTempoTest, InsertedTemposHoldUntilTheLoopsEndOrTheStop)
{
    playTo(1000);
    const long first = song.currentTick;
    ASSERT_TRUE(host.tempo.InsertHere(120.0f));
    playTo(2000);
    const long second = song.currentTick;
    ASSERT_TRUE(host.tempo.InsertHere(180.0f));
    EXPECT_EQ(tempoEvents(*master), 3);
    EXPECT_NEAR(master->GetTempoAtTime(0), 100.0f, kTempoRounding);
    EXPECT_NEAR(master->GetTempoAtTime(first), 120.0f, kTempoRounding);
    EXPECT_NEAR(master->GetTempoAtTime(second), 180.0f, kTempoRounding);
    // The first tempo written meanwhile (a position of 0) keeps the
    // inserted ones, and the loop's end still takes the newest.
    ASSERT_TRUE(host.tempo.WriteFirst(90.0f));
    EXPECT_EQ(tempoEvents(*master), 3);
    EXPECT_NEAR(master->GetTempoAtTime(0), 90.0f, kTempoRounding);
    {
        CLock lock(song.GetSyncObj(), 1);
        host.tempo.TakeAtLoopEnd();
    }
    EXPECT_EQ(tempoEvents(*master), 1);
    EXPECT_NEAR(master->GetTempoAtTime(0), 90.0f, kTempoRounding);
    // Taken once only.
    {
        CLock lock(song.GetSyncObj(), 1);
        host.tempo.TakeAtLoopEnd();
    }
    EXPECT_EQ(host.tempo.Taken(), 1u);

    // A stop before the loop's end erases them at once.
    ASSERT_TRUE(host.tempo.InsertHere(70.0f));
    EXPECT_EQ(tempoEvents(*master), 2);
    ASSERT_TRUE(host.tempo.EraseInserted());
    EXPECT_EQ(tempoEvents(*master), 1);
    EXPECT_NEAR(master->GetTempoAtTime(0), 70.0f, kTempoRounding);
    {
        CLock lock(song.GetSyncObj(), 1);
        host.tempo.TakeAtLoopEnd();
    }
    EXPECT_EQ(host.tempo.Taken(), 1u) << "nothing left for the loop's end";
}

} // namespace
