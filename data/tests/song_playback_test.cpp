#include "data/song.h"
#include "data/track_master.h"

#include "data/soft_synth.h"
#include "data/tests/fake_sound.h"
#include "testing/realtime_counters.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace Quorvane;

namespace {

// A track that keeps every cell it is asked to play.
struct CellTrack : CTrack {
    CellTrack(unsigned long id, CSong *song) : CTrack(id, TRACK_MIDI, song) {}
    int OnStartPlayback() override
    {
        ++starts;
        return refuse ? 0 : 1;
    }
    void OnStopPlayback() override { ++stops; }
    void AskPlayback(ASKPLAYBACK *cell) override
    {
        cells.push_back(*cell);
        startTicks.push_back(song->currentTick);
    }
    std::vector<ASKPLAYBACK> cells;
    std::vector<long> startTicks;
    int starts = 0, stops = 0;
    bool refuse = false;
};

// Transport news an output's host extension receives.
struct News {
    long code, tick, position;
    float factor;
};

struct RecordingHost : IZQSSExTembri {
    void Nothing() override {}
    void SetSong(ITembriSong *) override {}
    void Transport(long code, long tick, long position, float factor) override
    {
        news.push_back({code, tick, position, factor});
    }
    int AudioBlock(long, const float *, long) override { return 0; }
    bool GetInstrument(long, void *) override { return false; }
    bool SelectInstrument(long, const void *) override { return false; }
    std::vector<News> news;
};

struct HostTract : FakeTract {
    IZQSSExTembri *GetISSExTembri(void *out) override { return out == &preview ? &host : nullptr; }
    RecordingHost host;
};

struct StoppingMngr : FakeSoundMngr {
    void StopPlayback() override { ++stops; }
    Quorvane::IQuorvaneSongTract *CreateSongTract(CSong *) override { return &hostTract; }
    HostTract hostTract;
    int stops = 0;
};

class SongPlayback : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(song.SetDefault(), 1);
        track = new CellTrack(1, &song);
        ASSERT_EQ(song.InsertTrack(track, 0), 1);
        song.songEnd = 4 * 960;
        song.SetPlaySPtrCallback([](void *user) { ++*static_cast<int *>(user); }, &positionCalls);
    }
    int64_t sampleOf(long tick) { return song.GetTrackMaster()->GetSampleFromTime(tick); }
    // The engine at its frame count, and the next start from the tick as if
    // at the frame it stands for; the cells recorded so far forgotten.
    void prepareStart(long tick, int64_t engineAt, int64_t standsFor, bool playsOn = false)
    {
        track->cells.clear();
        track->startTicks.clear();
        sound.framesRendered = engineAt;
        song.playStartTick = tick;
        song.SetStartFrame(standsFor, playsOn);
    }
    std::vector<News> &news() { return sound.hostTract.host.news; }

    StoppingMngr sound;
    CSong song{nullptr, &sound};
    CellTrack *track = nullptr;
    int positionCalls = 0;
};

TEST_F(SongPlayback, StartPreparesEveryTrackFromThePlayStart)
{
    song.playStartTick = 960;
    ASSERT_EQ(song.OnStartPlayback(), 1);
    EXPECT_EQ(song.currentTick, 960);
    EXPECT_EQ(song.currentSample, sampleOf(960));
    EXPECT_EQ(song.lastStartTick, 960);
    EXPECT_EQ(track->starts, 1);
    track->refuse = true;
    EXPECT_EQ(song.OnStartPlayback(), 0);
    song.OnStopPlayback();
    EXPECT_EQ(track->stops, 1);
    CSong empty(nullptr, &sound);
    EXPECT_EQ(empty.OnStartPlayback(), 0) << "no master track";
}

TEST_F(SongPlayback, ABufferIsOneCellWithoutALoop)
{
    ASSERT_EQ(song.OnStartPlayback(), 1);
    song.AskPlayback(512);
    ASSERT_EQ(track->cells.size(), 1u);
    const ASKPLAYBACK &cell = track->cells[0];
    EXPECT_EQ(cell.cellSamples, 512);
    EXPECT_EQ(cell.bufferOffset, 0);
    EXPECT_EQ(cell.applyFactor, 0);
    EXPECT_EQ(cell.audible, 1);
    EXPECT_EQ(cell.sampleLimit, INT64_MAX);
    const long endTick = song.GetTrackMaster()->GetTimeFromSample(512);
    EXPECT_EQ(cell.cellTicks, endTick + 1);
    EXPECT_EQ(song.currentSample, 512);
    EXPECT_EQ(song.currentTick, endTick);
    EXPECT_EQ(positionCalls, 1);
}

TEST_F(SongPlayback, PlaybackStopsByItselfAtTheSongEnd)
{
    song.playStartTick = 4 * 960;
    ASSERT_EQ(song.OnStartPlayback(), 1);
    song.AskPlayback(512);
    EXPECT_EQ(sound.stops, 1);
    EXPECT_TRUE(track->cells.empty());
    EXPECT_EQ(song.currentTick, 4 * 960);
    EXPECT_EQ(positionCalls, 1);
}

TEST_F(SongPlayback, ABufferCrossingTheLoopEndIsTwoCells)
{
    song.loop = 1;
    song.SetTimeSelection(0, 960);
    int flips = 0;
    song.SetLoopFlipFn([](CSong *, ULONG_PTR user) { ++*reinterpret_cast<int *>(user); },
                       reinterpret_cast<ULONG_PTR>(&flips));
    const int64_t loopEnd = sampleOf(960);
    song.playStartTick = song.GetTrackMaster()->GetTimeFromSample(loopEnd - 100);
    ASSERT_EQ(song.OnStartPlayback(), 1);
    const int64_t toEnd = loopEnd - song.currentSample;
    const long startTick = song.currentTick;
    song.AskPlayback(512);
    ASSERT_EQ(track->cells.size(), 2u);
    EXPECT_EQ(track->cells[0].cellSamples, toEnd);
    EXPECT_EQ(track->cells[0].jumped, 0);
    EXPECT_EQ(track->cells[0].limitTick, 960);
    EXPECT_EQ(track->cells[0].sampleLimit, loopEnd);
    EXPECT_EQ(track->cells[1].cellSamples, 512 - toEnd);
    EXPECT_EQ(track->cells[1].bufferOffset, toEnd);
    EXPECT_EQ(track->cells[1].jumped, 1);
    EXPECT_EQ(track->cells[1].jumpedFrom, startTick);
    EXPECT_EQ(track->startTicks[1], 0) << "the second cell starts at the loop start";
    EXPECT_EQ(flips, 1);
    ASSERT_EQ(news().size(), 1u);
    EXPECT_EQ(news()[0].code, SSTRANSPORT_LOOP);
    EXPECT_EQ(news()[0].tick, 0);
    EXPECT_EQ(song.currentSample, 512 - toEnd);
    EXPECT_EQ(song.jumped, 0);
}

// A start that stands for an earlier engine frame moves the song on by the
// frames rendered since, from its own tick on and within the loop, as if
// it had played them: the last 50 ms of them are played as well, before
// its first buffer (a negative offset in it), so what falls in them sounds
// at the buffer's start, late; the earlier (more than 50 ms back, or more
// than a pass of the loop) are passed over as a jump the tracks find their
// place after. Once only; at a tempo factor the frames cover the song
// samples they do at it; however far back, no cell is longer than the
// buffer and 50 ms, and in a loop shorter than 50 ms no longer than the
// buffer and a pass of the loop.
TEST_F(SongPlayback, AStartCatchesUpWithTheFramesSinceTheFrameItStandsFor)
{
    song.loop = 1;
    song.SetTimeSelection(0, 960);
    const int64_t loop = sampleOf(960);
    ASSERT_EQ(loop, 26460);
    struct Case {
        const char *name;
        float factor;
        int64_t late;        // engine frames rendered since the start's frame
        int64_t firstSample; // where the first cell begins
        long jumped;
        int64_t firstOffset; // the first cell's place in the buffer
        int64_t endSample;   // where the song stands after the first 256 frames
        long loopTicks = 960;
        long startTick = 480;
    };
    // 50 ms: 2205 frames.
    const int64_t start = sampleOf(480);
    const Case cases[] = {
        {"in time", 1.0f, 0, start, 0, 0, start + 256},
        {"late", 1.0f, 1000, start, 0, -1000, start + 1256},
        {"late by 50 ms", 1.0f, 2205, start, 0, -2205, start + 2461},
        {"late by more than 50 ms", 1.0f, 5000, start + 2795, 1, -2205, start + 5256},
        {"late by a pass of the loop", 1.0f, loop, start - 2205, 1, -2205, start + 256},
        {"late past a pass of the loop", 1.0f, loop + 700, start - 1505, 1, -2205, start + 956},
        {"late by more than 32 bits count", 1.0f, int64_t{1} << 33, start + 10907, 1, -2205, 138},
        {"a frame still to come", 1.0f, -300, start, 0, 0, start + 256},
        {"late at twice the tempo", 2.0f, 1000, start, 0, -1000, start + 2512},
        {"past a pass of the loop at twice the tempo", 2.0f, loop / 2 + 300, start - 3810, 1, -2205,
         start + 1112},
        {"late at half the tempo", 0.5f, 1000, start, 0, -1000, start + 628},
        {"past a pass of the loop at half the tempo", 0.5f, 2 * loop + 400, start - 903, 1, -2205,
         start + 327},
        {"in time at twice the tempo", 2.0f, 0, start, 0, 0, start + 512},
        // 64 ticks: 1764 frames, 40 ms.
        {"late past a pass of a loop shorter than 50 ms", 1.0f, 5000, 590, 1, -1764, 846, 64, 32},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        song.tempoFactor = c.factor;
        song.SetTimeSelection(0, c.loopTicks);
        const int64_t engineAt = (int64_t{1} << 34) + 200000;
        prepareStart(c.startTick, engineAt, engineAt - c.late);
        ASSERT_EQ(song.OnStartPlayback(), 1);
        song.AskPlayback(256);
        ASSERT_FALSE(track->cells.empty());
        EXPECT_EQ(track->startTicks[0], song.GetTrackMaster()->GetTimeFromSample(c.firstSample));
        EXPECT_EQ(track->cells[0].jumped, c.jumped);
        if (c.jumped) {
            EXPECT_EQ(track->cells[0].jumpedFrom, c.startTick);
        }
        EXPECT_EQ(track->cells[0].bufferOffset, c.firstOffset);
        long frames = 0;
        for (const ASKPLAYBACK &cell : track->cells)
            frames += cell.cellSamples;
        EXPECT_EQ(frames, 256 - c.firstOffset) << "the frames passed over and the buffer's";
        EXPECT_EQ(song.currentSample, c.endSample);
    }
    // The next start stands for nothing but itself.
    track->cells.clear();
    song.tempoFactor = 1.0f;
    ASSERT_EQ(song.SetTimeSelection(0, 960), 1);
    song.playStartTick = 0;
    sound.framesRendered += 90000;
    ASSERT_EQ(song.OnStartPlayback(), 1);
    song.AskPlayback(256);
    EXPECT_EQ(song.currentSample, 256);
}

// Without a loop, a start far behind is bounded all the same, and one
// that passes the song's end stops there.
TEST_F(SongPlayback, WithoutALoopALateStartIsBoundedAndStopsAtTheEnd)
{
    const int64_t start = sampleOf(480);
    struct Case {
        const char *name;
        int64_t late;
        int64_t firstSample; // -1: stopped at the song's end
    };
    const Case cases[] = {
        {"late by more than 50 ms", 5000, start + 2795},
        {"late past the song's end", int64_t{1} << 33, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        sound.stops = 0;
        prepareStart(480, int64_t{1} << 34, (int64_t{1} << 34) - c.late);
        ASSERT_EQ(song.OnStartPlayback(), 1);
        song.AskPlayback(256);
        if (c.firstSample < 0) {
            EXPECT_TRUE(track->cells.empty());
            EXPECT_EQ(sound.stops, 1);
            EXPECT_EQ(song.currentTick, song.songEnd);
            continue;
        }
        ASSERT_EQ(track->cells.size(), 1u);
        EXPECT_EQ(track->startTicks[0], song.GetTrackMaster()->GetTimeFromSample(c.firstSample));
        EXPECT_EQ(track->cells[0].jumped, 1);
        EXPECT_EQ(track->cells[0].bufferOffset, -2205);
        EXPECT_EQ(track->cells[0].cellSamples, 256 + 2205);
    }
}

// A start that goes on with what the song played (the part that plays, at
// its place) does not play again what the song played from its frame on:
// the song passes over it to where it stood, and plays late only the
// frames rendered after that while it did not play. Two starts applied
// before a buffer (the window's thread behind with two notes) each stand
// for their own frame; one that plays on after one that played on keeps
// what the song had played before the first, as nothing played since.
TEST_F(SongPlayback, AStartThatPlaysOnPlaysNothingAgain)
{
    const int64_t start = sampleOf(480);
    ASSERT_EQ(sampleOf(512) - start, 882);
    ASSERT_EQ(sampleOf(514) - start, 937);
    struct Start {
        long tick;
        int64_t frame;
        bool playsOn;
    };
    struct Case {
        const char *name;
        std::vector<Start> starts; // applied in turn before the next buffer
        long firstTick;            // where the first cell begins
        long jumped;
        int64_t firstOffset;
    };
    // Where the song had played to: 1024 frames past its start.
    const long heardTick = song.GetTrackMaster()->GetTimeFromSample(start + 1024);
    ASSERT_EQ(heardTick, 517);
    const Case cases[] = {
        {"plays on", {{512, 100882, true}}, heardTick, 1, -256},
        {"a new start", {{512, 100882, false}}, 512, 0, -398},
        {"plays on twice", {{512, 100882, true}, {514, 100937, true}}, heardTick, 1, -256},
        {"plays on, then a new start", {{512, 100882, true}, {514, 100937, false}}, 514, 0, -343},
        {"a new start, then plays on", {{512, 100882, false}, {514, 100937, true}}, 514, 0, -343},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        prepareStart(480, 100000, 100000);
        ASSERT_EQ(song.OnStartPlayback(), 1);
        for (int n = 0; n < 4; ++n) {
            song.AskPlayback(256);
            sound.framesRendered += 256;
        }
        // The song played to frame 101024; a buffer is rendered while it
        // does not play, and the starts come, each after a stop.
        for (const Start &at : c.starts) {
            song.OnStopPlayback();
            prepareStart(at.tick, 101280, at.frame, at.playsOn);
            ASSERT_EQ(song.OnStartPlayback(), 1);
        }
        song.AskPlayback(256);
        ASSERT_EQ(track->cells.size(), 1u);
        EXPECT_EQ(track->startTicks[0], c.firstTick);
        EXPECT_EQ(track->cells[0].jumped, c.jumped);
        EXPECT_EQ(track->cells[0].bufferOffset, c.firstOffset);
        EXPECT_EQ(song.currentSample, start + 1536);
    }
}

// Frames the engine counted without the song (its output played on without
// the engine: a stall) move the song on at its next buffer to where the
// host stands, unheard, as a jump: the stall is the gap it was, nothing of
// it is played late; once only. An off-line render keeps to its own
// buffers, whatever the engine counts meanwhile. Frames counted before a
// start (while the song stood, or before it ever played) are none of that
// start's: one that comes late after them still plays its last 50 ms late.
TEST_F(SongPlayback, FramesCountedWithoutTheSongMoveItOnUnheard)
{
    for (const bool offLine : {false, true}) {
        SCOPED_TRACE(offLine ? "off line" : "live");
        prepareStart(480, 100000, 100000);
        song.rendering = song.startingRender = offLine;
        ASSERT_EQ(song.OnStartPlayback(), 1);
        song.startingRender = 0;
        song.AskPlayback(256);
        sound.framesRendered += 256;
        sound.CountFramesWithout(1000);
        song.AskPlayback(256);
        sound.framesRendered += 256;
        song.AskPlayback(256);
        ASSERT_EQ(track->cells.size(), 3u);
        const int64_t moved = offLine ? 0 : 1000;
        EXPECT_EQ(track->cells[1].bufferOffset, 0);
        EXPECT_EQ(track->cells[1].cellSamples, 256);
        EXPECT_EQ(track->cells[1].jumped, offLine ? 0 : 1);
        EXPECT_EQ(track->startTicks[1],
                  song.GetTrackMaster()->GetTimeFromSample(sampleOf(480) + 256 + moved));
        EXPECT_EQ(track->cells[2].jumped, 0) << "once";
        EXPECT_EQ(track->cells[2].cellSamples, 256);
        EXPECT_EQ(song.currentSample, sampleOf(480) + 3 * 256 + moved);
        song.rendering = 0;
    }
    for (const bool playedBefore : {false, true}) {
        SCOPED_TRACE(playedBefore ? "counted while the song stood" : "counted before its first start");
        CSong fresh(nullptr, &sound);
        ASSERT_EQ(fresh.SetDefault(), 1);
        auto *cells = new CellTrack(1, &fresh);
        ASSERT_EQ(fresh.InsertTrack(cells, 0), 1);
        fresh.songEnd = 4 * 960;
        sound.framesRendered = 100000;
        if (playedBefore) {
            ASSERT_EQ(fresh.OnStartPlayback(), 1);
            fresh.AskPlayback(256);
            sound.framesRendered += 256;
            fresh.OnStopPlayback();
        }
        sound.CountFramesWithout(1000);
        // A start 1000 frames late after them.
        fresh.playStartTick = 480;
        fresh.SetStartFrame(sound.framesRendered - 1000);
        ASSERT_EQ(fresh.OnStartPlayback(), 1);
        cells->cells.clear();
        cells->startTicks.clear();
        fresh.AskPlayback(256);
        ASSERT_EQ(cells->cells.size(), 1u);
        EXPECT_EQ(cells->startTicks[0], 480);
        EXPECT_EQ(cells->cells[0].jumped, 0);
        EXPECT_EQ(cells->cells[0].bufferOffset, -1000) << "played late, not passed over";
        EXPECT_EQ(cells->cells[0].cellSamples, 1256);
    }
}

// A jump that passes over the loop's end (a late start's, or frames the
// engine counted without the song) takes the loop's turn as a played pass
// does, once however many passes it covers, before the buffer's first
// cell: the flip (which may take a tempo: the loop's length after it
// places the song), the outputs told of the loop, the tracks told of the
// jump from where the song stood.
TEST_F(SongPlayback, AJumpAcrossTheLoopsEndTakesTheLoopsTurnOnce)
{
    song.loop = 1;
    ASSERT_EQ(song.SetTimeSelection(0, 960), 1);
    const int64_t loop = sampleOf(960);
    ASSERT_EQ(loop, 26460);
    struct Flips {
        int count = 0;
        size_t cellsBefore = 0;
        bool doubleTempo = false;
        CellTrack *track = nullptr;
    } flips;
    flips.track = track;
    song.SetLoopFlipFn(
        [](CSong *s, ULONG_PTR user) {
            auto &f = *reinterpret_cast<Flips *>(user);
            if (f.count++ == 0)
                f.cellsBefore = f.track->cells.size();
            if (!f.doubleTempo)
                return;
            CTrackMaster *master = s->GetTrackMaster();
            for (long i = 0; i < master->GetNumb(); ++i)
                if (master->GetEvent(i)->IsTempo())
                    master->GetEvent(i)->setTempoVal(200.0f);
            master->UpdateParams(0);
        },
        reinterpret_cast<ULONG_PTR>(&flips));
    const int64_t start = sampleOf(480); // 13230
    struct Case {
        const char *name;
        int64_t late;    // the start's first buffer after its frame
        int64_t without; // or: a start in time, four buffers, and a stall counted without the song
        bool doubleTempo;
        int turns;
        int64_t firstSample; // where the first cell begins
        int64_t firstOffset;
    };
    const Case cases[] = {
        {"a late start within the loop", 5000, 0, false, 0, start + 2795, -2205},
        {"a late start across the loop's end", 20000, 0, false, 1, start + 17795 - loop, -2205},
        {"a late start across five passes", 5 * loop + 20000, 0, false, 1, start + 17795 - loop, -2205},
        {"frames without the song across the loop's end", 0, 19000, false, 1, start + 1024 + 19000 - loop, 0},
        // At 200 quarters a minute the loop lasts 13230 frames: 19565
        // frames past the loop's end are 6335 into it.
        {"a late start whose turn doubles the tempo", 35000, 0, true, 1, 6335, -2205},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CTrackMaster *master = song.GetTrackMaster();
        for (long i = 0; i < master->GetNumb(); ++i)
            if (master->GetEvent(i)->IsTempo())
                master->GetEvent(i)->setTempoVal(100.0f);
        master->UpdateParams(0);
        flips = {};
        flips.track = track;
        flips.doubleTempo = c.doubleTempo;
        news().clear();
        const int64_t engineAt = 1000000;
        prepareStart(480, engineAt, engineAt - c.late);
        ASSERT_EQ(song.OnStartPlayback(), 1);
        if (c.without > 0) {
            for (int n = 0; n < 4; ++n) {
                song.AskPlayback(256);
                sound.framesRendered += 256;
            }
            sound.CountFramesWithout(c.without);
            track->cells.clear();
            track->startTicks.clear();
        }
        song.AskPlayback(256);
        ASSERT_FALSE(track->cells.empty());
        EXPECT_EQ(flips.count, c.turns);
        int loopNews = 0;
        for (const News &n : news())
            loopNews += n.code == SSTRANSPORT_LOOP ? 1 : 0;
        EXPECT_EQ(loopNews, c.turns) << "the outputs told of the loop";
        if (c.turns) {
            EXPECT_EQ(flips.cellsBefore, 0u) << "the turn comes before the buffer's first cell";
            for (const News &n : news())
                EXPECT_EQ(n.tick, 0) << "the loop's start";
        }
        EXPECT_EQ(track->startTicks[0], master->GetTimeFromSample(c.firstSample));
        EXPECT_EQ(track->cells[0].jumped, 1);
        EXPECT_EQ(track->cells[0].bufferOffset, c.firstOffset);
        song.OnStopPlayback();
    }
    song.SetLoopFlipFn(nullptr, 0);
}

// The catch-up runs on the render thread: nothing from the heap, no wait.
TEST_F(SongPlayback, TheCatchUpTakesNothingFromTheHeapAndWaitsForNothing)
{
    song.loop = 1;
    song.SetTimeSelection(0, 960);
    track->cells.reserve(8);
    track->startTicks.reserve(8);
    news().reserve(8); // the loop's wrap is told
    sound.framesRendered = 50000;
    song.SetStartFrame(50000 - sampleOf(960) - 700);
    ASSERT_EQ(song.OnStartPlayback(), 1);
    ASSERT_TRUE(testing_support::installRealTimeHooks(GetModuleHandleA("Corvadel.dll")));
    long allocations = -1, waits = -1;
    std::thread render([&] {
        testing_support::RealTimeCounter counter;
        song.AskPlayback(256);
        allocations = counter.allocations();
        waits = counter.blockingWaits();
    });
    render.join();
    EXPECT_EQ(song.currentSample, 700 + 256) << "caught up past the loop's end";
    EXPECT_EQ(allocations, 0);
    EXPECT_EQ(waits, 0);
}

// A loop of one tick played 64 times as fast lasts less than a frame: each
// cell still moves the buffer on by a frame (it was an endless loop).
TEST_F(SongPlayback, ALoopShorterThanAFrameStillMovesOn)
{
    song.loop = 1;
    song.SetTimeSelection(0, 1);
    song.tempoFactor = 64.0f;
    ASSERT_EQ(song.OnStartPlayback(), 1);
    song.AskPlayback(64);
    long frames = 0;
    for (const ASKPLAYBACK &cell : track->cells)
        frames += cell.cellSamples;
    EXPECT_EQ(frames, 64);
}

// A loop flip that doubles the tempo halves the loop in samples: a buffer
// longer than both loops wraps where the new tempo puts the loop's end, and
// no cell runs past it.
TEST_F(SongPlayback, ATempoTheLoopFlipTakesMovesTheLoopsEnd)
{
    song.loop = 1;
    song.SetTimeSelection(0, 480);
    song.SetLoopFlipFn(
        [](CSong *s, ULONG_PTR) {
            CTrackMaster *master = s->GetTrackMaster();
            for (long i = 0; i < master->GetNumb(); ++i)
                if (master->GetEvent(i)->IsTempo())
                    master->GetEvent(i)->setTempoVal(200.0f);
            master->UpdateParams(0);
        },
        0);
    ASSERT_EQ(song.OnStartPlayback(), 1);
    const int64_t oldLoop = sampleOf(480);
    song.AskPlayback(static_cast<long>(oldLoop + oldLoop * 3 / 4));
    ASSERT_GE(track->cells.size(), 3u);
    for (size_t i = 0; i < track->cells.size(); ++i)
        EXPECT_LE(track->startTicks[i] + track->cells[i].cellTicks - 1, 480) << "cell " << i;
    EXPECT_EQ(track->cells[1].cellSamples, sampleOf(480)) << "the loop at 200 quarters a minute";
    EXPECT_LT(song.currentTick, 480);
}

TEST_F(SongPlayback, TheTempoFactorScalesTheSongPosition)
{
    ASSERT_EQ(song.OnStartPlayback(), 1);
    song.tempoFactor = 2.0f;
    song.AskPlayback(512);
    ASSERT_EQ(track->cells.size(), 1u);
    EXPECT_EQ(track->cells[0].applyFactor, 1);
    EXPECT_EQ(track->cells[0].factorChanged, 1);
    EXPECT_EQ(song.currentSample, 1024);
    ASSERT_EQ(news().size(), 1u);
    EXPECT_EQ(news()[0].code, SSTRANSPORT_FACTOR);
    EXPECT_EQ(news()[0].factor, 2.0f);
    song.AskPlayback(512);
    EXPECT_EQ(track->cells[1].factorChanged, 0);
    EXPECT_EQ(news().size(), 1u);
}

TEST_F(SongPlayback, MutedAndSoloTracksHearTheirBits)
{
    auto *other = new CellTrack(2, &song);
    ASSERT_EQ(song.InsertTrack(other, 0), 1);
    track->SetMute(1);
    ASSERT_EQ(song.OnStartPlayback(), 1);
    song.AskPlayback(64);
    EXPECT_EQ(track->cells[0].audible, 0);
    EXPECT_EQ(other->cells[0].audible, 1);
    other->SetSolo(1);
    track->SetMute(0);
    ASSERT_EQ(song.OnStartPlayback(), 1);
    song.AskPlayback(64);
    EXPECT_EQ(track->cells[1].audible, 0);
    EXPECT_EQ(other->cells[1].audible, 1);
}

TEST_F(SongPlayback, RewindAndForwardStopAtTheMarks)
{
    song.SetPlaySPtrCallback(nullptr, nullptr);
    song.SetTimeSelection(960, 1920);
    song.lastStartTick = 480;
    song.playStartTick = 3000;
    song.OnRewPlayback();
    EXPECT_EQ(song.playStartTick, 1920);
    song.OnRewPlayback();
    EXPECT_EQ(song.playStartTick, 960);
    song.OnRewPlayback();
    EXPECT_EQ(song.playStartTick, 480);
    song.OnRewPlayback();
    EXPECT_EQ(song.playStartTick, 0);
    song.OnFFPlayback();
    EXPECT_EQ(song.playStartTick, 480);
    song.playStartTick = 2000;
    song.OnFFPlayback();
    EXPECT_EQ(song.playStartTick, 4 * 960) << "the song end";
    song.OnFFPlayback();
    EXPECT_EQ(song.playStartTick, 4 * 960);
    song.JumpSongPtr(100);
    EXPECT_EQ(song.playStartTick, 100);
}

} // namespace
