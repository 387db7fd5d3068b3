// The transport's rules against a host of the test's own: host notes
// switching parts and starting them where the last one was, velocities and
// accents, tempo changes, and the accent and silence in a part's blocks;
// and the transport on a song that plays its part's blocks through it.
#include "app/transport.h"

#include "app/live_tempo.h"
#include "app/parts_song.h"
#include "data/evnt_trans.h"
#include "data/lock.h"
#include "data/song.h"
#include "data/tests/fake_sound.h"
#include "data/track_master.h"
#include "data/track_midi.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using namespace Quorvane;

struct FakeHost : TransportHost {
    bool IsPlaying() override { return playing; }
    void StartPlayback(long offset, int64_t fromFrame, bool playsOn) override
    {
        playing = !refuseStart;
        starts.push_back(offset);
        log.push_back("start " + std::to_string(offset));
        startFrame = fromFrame;
        startPlaysOn = playsOn;
    }
    void StopPlayback() override
    {
        playing = false;
        log.push_back("stop");
    }
    bool IsBusy() override { return busy; }
    long TicksPerQuarter() override { return 960; }
    long LoopLength() override { return 4 * 3840; }
    long MeasureLength() override { return 3840; }
    long SongPosition() override { return position; }
    void PlayingPlace(long &tick, int64_t &frame) override
    {
        tick = position;
        frame = placeFrame;
    }
    void JumpSongPtr(long tick, int64_t fromFrame) override
    {
        log.push_back("jump " + std::to_string(tick));
        startFrame = fromFrame;
    }
    int SelectedPart() override { return selected; }
    void SwitchPart(int part, int mode, bool restart) override
    {
        log.push_back("switch " + std::to_string(part) + " mode " + std::to_string(mode) +
                      (restart ? " restart" : ""));
        selected = part;
    }
    void SetDrummerParam(int part, long id, long value) override { params[{part, id}] = value; }
    long PartChannel(int) override { return channel; }
    long SamplesOfTicks(long ticks) override { return ticks * 2; }
    void WriteFirstTempo(float bpm) override { log.push_back("first tempo " + std::to_string(int(bpm))); }
    void InsertTempoHere(float bpm) override { log.push_back("insert tempo " + std::to_string(int(bpm))); }
    void EraseInsertedTempos() override { log.push_back("erase tempos"); }
    void TakeTempoAtLoopEnd() override { log.push_back("loop end takes the tempo"); }
    void Redraw() override {}

    bool playing = false;
    bool busy = false;
    // The engine does not start (a module holds it, say).
    bool refuseStart = false;
    long position = 0;
    // The engine's frame count where the song stood at position.
    int64_t placeFrame = -1;
    // The frame the last start or jump stood for, and whether the start
    // went on with what played.
    int64_t startFrame = -2;
    bool startPlaysOn = false;
    int selected = 0;
    long channel = -1;
    std::vector<long> starts;
    std::vector<std::string> log;
    std::map<std::pair<int, long>, long> params;
};

using Log = std::vector<std::string>;

class TransportRules : public ::testing::Test {
protected:
    unsigned long note(int number, int velocity)
    {
        return static_cast<unsigned long>(number | velocity << 16);
    }
    void hostNote(int number, int velocity)
    {
        transport.OnHostNotify(note(number, velocity), 0, -1.0f, kHostUnchanged, kHostUnchanged);
    }

    FakeHost host;
    ProgramOptions options;
    Transport transport{host, options};
};

TEST_F(TransportRules, ANoteWhileStoppedStartsItsPartWithItsVelocity)
{
    host.selected = 3;
    hostNote(60, 90);
    EXPECT_EQ(host.log, (Log{"switch 0 mode 1", "start 0"}));
    EXPECT_EQ((host.params[{0, 6}]), 90);
    EXPECT_EQ((host.params[{0, 7}]), 0);
    EXPECT_EQ((host.params[{0, 8}]), 0);
}

TEST_F(TransportRules, ANoteWhilePlayingRestartsAtTheSamePlaceInTheLoop)
{
    host.playing = true;
    host.position = 3840 * 5 + 100; // beyond one loop of four measures
    hostNote(13, 100);
    EXPECT_EQ(host.log, (Log{"stop", "switch 1 mode 1", "start 3940"}));
}

TEST_F(TransportRules, WithLatchItRestartsAtTheSamePlaceInTheFirstMeasure)
{
    options.latch = 1;
    options.autoSwitch = 0;
    host.playing = true;
    host.position = 3840 * 2 + 700;
    hostNote(13, 100);
    EXPECT_EQ(host.log, (Log{"stop", "switch 1 mode 0", "start 700"}));
}

TEST_F(TransportRules, WithoutTriggerVelocityTheInternalOneIsSentButTheNoteStillAccents)
{
    options.trgVelo = 0;
    options.veloStat = 64;
    options.accent = 1;
    hostNote(0, 125);
    EXPECT_EQ((host.params[{0, 6}]), 64);
    EXPECT_TRUE(transport.AccentArmed());

    host.playing = false;
    hostNote(0, 119);
    EXPECT_FALSE(transport.AccentArmed()) << "below the threshold of 120";
}

TEST_F(TransportRules, TheNextStartWithoutANoteUsesTheInternalVelocity)
{
    options.veloStat = 70;
    hostNote(0, 90);
    transport.TogglePlay();
    transport.TogglePlay();
    EXPECT_EQ((host.params[{0, 6}]), 70);
}

TEST_F(TransportRules, BendAndModulationGoToTheSelectedPart)
{
    host.selected = 2;
    transport.OnHostNotify(kHostNoNote, 0, -1.0f, -300, 64);
    EXPECT_EQ((host.params[{2, 7}]), -300);
    EXPECT_EQ((host.params[{2, 8}]), 64);
    options.extPitch = 0;
    transport.OnHostNotify(kHostNoNote, 0, -1.0f, 500, kHostUnchanged);
    EXPECT_EQ((host.params[{2, 7}]), -300) << "bend to velocity is off";
    transport.Start();
    EXPECT_EQ((host.params[{2, 7}]), 0);
    EXPECT_EQ((host.params[{2, 8}]), 64);
}

TEST_F(TransportRules, NoNoteWithANewTempoChangesOnlyTheTempo)
{
    transport.OnHostNotify(kHostNoNote, 0, 120.0f, kHostUnchanged, kHostUnchanged);
    EXPECT_EQ(transport.Tempo(), 120.0f);
    EXPECT_EQ(host.log, (Log{"first tempo 120"}));
    EXPECT_TRUE(host.params.empty());
}

TEST_F(TransportRules, TemposOutsideTheRangeAreIgnored)
{
    for (float tempo : {5.0f, 600.0f, 9.9f, 500.5f})
        transport.SetTempo(tempo);
    EXPECT_EQ(transport.Tempo(), kDefaultTempo);
    EXPECT_TRUE(host.log.empty());
    transport.SetTempo(500.0f);
    transport.SetTempo(10.0f);
    EXPECT_EQ(host.log, (Log{"first tempo 500", "first tempo 10"}));
}

TEST_F(TransportRules, ATempoDuringPlaybackIsInsertedUntilTheLoopFlips)
{
    host.playing = true;
    host.position = 2000;
    transport.SetTempo(140.0f);
    EXPECT_EQ(host.log, (Log{"insert tempo 140"}));
    // The render thread only lets the loop's end take what the insert made
    // ready; the window's thread erases at the stop.
    transport.OnLoopFlip();
    EXPECT_EQ(host.log, (Log{"insert tempo 140", "loop end takes the tempo"}));
    transport.Stop();
    EXPECT_EQ(host.log, (Log{"insert tempo 140", "loop end takes the tempo", "stop", "erase tempos",
                             "first tempo 140"}));
    transport.Stop();
    EXPECT_EQ(host.log.size(), 6u);
    EXPECT_EQ(host.log.back(), "stop") << "nothing pending any more";
}

TEST_F(TransportRules, HostTransportCodes)
{
    // 2.5 quarters at 960: 2400 ticks.
    transport.OnHostNotify(kHostStartAt, 2400, -1.0f, kHostUnchanged, kHostUnchanged);
    EXPECT_EQ(host.log, (Log{"start 2400"}));
    transport.OnHostNotify(kHostRelocate, 4 * 3840 + 960, -1.0f, kHostUnchanged, kHostUnchanged);
    EXPECT_EQ(host.log.back(), "jump 960");
    transport.OnHostNotify(kHostStop, 0, -1.0f, kHostUnchanged, kHostUnchanged);
    EXPECT_EQ(host.log.back(), "stop");
    transport.OnHostNotify(kHostStop2, 0, -1.0f, kHostUnchanged, kHostUnchanged);
    EXPECT_EQ(host.log.size(), 3u);
    EXPECT_EQ(transport.PendingOffset(), 0);
}

TEST_F(TransportRules, NothingStartsWhileBusy)
{
    host.busy = true;
    hostNote(0, 90);
    EXPECT_TRUE(host.starts.empty());
}

// Under a dialog a note still stops and switches; the refused start leaves
// no offset behind for the next start.
// Under a dialog a host's note stops and switches; the start it is refused
// leaves nothing behind: the user's next start is the user's own, at the
// part's beginning and standing for no frame of the host's timeline (no
// catch-up of the frames rendered since the note), whether the part
// played when the note came or not.
TEST_F(TransportRules, ANoteWhileBusyStopsAndSwitchesAndLeavesNoOffset)
{
    const struct {
        const char *name;
        bool playing;
        Log log;
    } cases[] = {
        {"while playing", true, {"stop", "switch 2 mode 1"}},
        {"while stopped", false, {"switch 2 mode 1"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        host = FakeHost{};
        host.playing = c.playing;
        host.position = 3840 + 500;
        host.placeFrame = 9000;
        host.busy = true;
        transport.OnHostNotify(note(14, 90), 0, -1.0f, kHostUnchanged, kHostUnchanged, 12000);
        EXPECT_EQ(host.log, c.log);
        EXPECT_EQ(transport.PendingOffset(), 0);
        host.busy = false;
        transport.TogglePlay();
        EXPECT_EQ(host.log.back(), "start 0");
        EXPECT_EQ(host.startFrame, -1) << "the user's start stands for the host's frame";
        transport.Stop();
    }
}

// A host's start stands for its place in the host's timeline: the
// engine's frame count when the news came while stopped, where the playing
// song stood when it played on; the song catches up from there whenever
// the start comes. The offset keeps to the period. A note of the part that
// plays, which keeps it at its place, goes on with what it played: that is
// not played again; a switch, or a place the period moves, is a new start.
TEST_F(TransportRules, AHostsStartStandsForItsPlaceInTheHostsTimeline)
{
    struct Case {
        const char *name;
        bool playing;
        long songPosition;
        int64_t songFrame;
        int latch;
        unsigned long code;
        long hostPosition;
        int64_t arrived;
        const char *start;
        int64_t from;
        bool playsOn;
    };
    const Case cases[] = {
        {"a note while stopped", false, 0, -1, 0, 13 | 90 << 16, 0, 1000, "start 0", 1000, false},
        {"a note while playing", true, 3840 * 5 + 100, 9000, 0, 13 | 90 << 16, 0, 1000, "start 3940", 9000,
         false},
        {"with Latch", true, 3840 * 2 + 3800, 700, 1, 13 | 90 << 16, 0, 0, "start 3800", 700, false},
        {"the playing part's note", true, 3840 + 100, 9000, 0, 12 | 90 << 16, 0, 1000, "start 3940", 9000,
         true},
        {"the playing part's note, stopped", false, 3840 + 100, 9000, 0, 12 | 90 << 16, 0, 1000, "start 0",
         1000, false},
        {"the playing part's note with Latch in the first measure", true, 3000, 700, 1, 12 | 90 << 16, 0, 0,
         "start 3000", 700, true},
        {"the playing part's note with Latch past the first measure", true, 3840 * 2 + 3800, 700, 1,
         12 | 90 << 16, 0, 0, "start 3800", 700, false},
        {"a start at the host's position", false, 0, -1, 0, kHostStartAt, 4 * 3840 + 2400, 500, "start 2400",
         500, false},
        {"news of no frame", false, 0, -1, 0, 13 | 90 << 16, 0, -1, "start 0", -1, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        host = FakeHost{};
        host.playing = c.playing;
        host.position = c.songPosition;
        host.placeFrame = c.songFrame;
        options.latch = c.latch;
        transport.OnHostNotify(c.code, c.hostPosition, -1.0f, kHostUnchanged, kHostUnchanged, c.arrived);
        ASSERT_FALSE(host.log.empty());
        EXPECT_EQ(host.log.back(), c.start);
        EXPECT_EQ(host.startFrame, c.from);
        EXPECT_EQ(host.startPlaysOn, c.playsOn);
    }
    // The user's own start stands for now.
    host = FakeHost{};
    transport.TogglePlay();
    EXPECT_EQ(host.startFrame, -1);
}

TEST_F(TransportRules, ARelocateStandsForItsPlaceInTheHostsTimeline)
{
    host.playing = true;
    transport.OnHostNotify(kHostRelocate, 4 * 3840 + 960, -1.0f, kHostUnchanged, kHostUnchanged, 400);
    EXPECT_EQ(host.log.back(), "jump 960");
    EXPECT_EQ(host.startFrame, 400);
}

std::vector<uint32_t> messages(CEvntTransChain *chain)
{
    std::vector<uint32_t> out;
    for (auto *e = chain ? chain->GetFirstElem() : nullptr; e; e = static_cast<CEvntTransElem *>(e->next))
        out.push_back(e->message);
    return out;
}

CEvntTransChain *chainOf(std::initializer_list<std::pair<int64_t, uint32_t>> items)
{
    CEvntTransChain *chain = nullptr;
    // Added at the head: last first.
    for (auto it = std::rbegin(items); it != std::rend(items); ++it)
        CEvntTransChain::AddNewEvntTransElem(it->first, &chain)->message = it->second;
    return chain;
}

TEST_F(TransportRules, TheAccentSoundsAloneUntilItsEnd)
{
    options.accent = 1;
    options.accDuration = 2; // a sixteenth: 240 ticks
    host.selected = 1;       // a black key: note 2b
    options.accNote2b = 51;
    host.channel = 3;
    hostNote(1, 127);
    ASSERT_TRUE(transport.AccentArmed());

    CEvntTransChain *block = transport.FilterBlock(chainOf({{10, 0x643C99}, {20, 0x4000E9}}), 0, 100);
    // The drummers' note is cut, the bend gone; the accent's notes: on at
    // 0 with the accent velocity (110), off after 239 ticks (478 samples
    // here).
    EXPECT_EQ(messages(block), (std::vector<uint32_t>{0x6E2493, 0x6E3393, 0x002493, 0x003393}));
    EXPECT_EQ(block->GetFirstElem()->sample, 0);
    EXPECT_EQ(static_cast<CEvntTransElem *>(block->GetFirstElem()->next->next)->sample, 478);
    delete block;
    EXPECT_FALSE(transport.AccentArmed());

    EXPECT_EQ(transport.FilterBlock(chainOf({{5, 0x643C99}}), 100, 240), nullptr) << "still under the accent";
    CEvntTransChain *after = transport.FilterBlock(chainOf({{5, 0x643C99}}), 240, 400);
    EXPECT_EQ(messages(after), std::vector<uint32_t>{0x643C99});
    delete after;
    EXPECT_FALSE(transport.CutArmed());
}

// A start the engine refused leaves no accent and no silence armed: the
// next blocks the part tracks play (an export's) keep their events.
TEST_F(TransportRules, AStartTheEngineRefusedLeavesNoAccent)
{
    options.accent = 1;
    host.refuseStart = true;
    hostNote(1, 127);
    EXPECT_FALSE(transport.AccentArmed());
    EXPECT_FALSE(transport.CutArmed());
    CEvntTransChain *block = transport.FilterBlock(chainOf({{10, 0x643C99}}), 0, 100);
    EXPECT_EQ(messages(block), std::vector<uint32_t>{0x643C99});
    delete block;
}

TEST_F(TransportRules, WithoutAccentBlocksLoseOnlyAftertouchAndBends)
{
    CEvntTransChain *block =
        transport.FilterBlock(chainOf({{1, 0x643C99}, {2, 0x203CA9}, {3, 0x0000E0}}), 0, 100);
    EXPECT_EQ(messages(block), std::vector<uint32_t>{0x643C99});
    delete block;
    EXPECT_EQ(transport.FilterBlock(chainOf({{1, 0x0000E9}}), 0, 100), nullptr);
    EXPECT_EQ(transport.FilterBlock(nullptr, 0, 100), nullptr);
}

// ---- on a song

constexpr long kBarTicks = 3840;
// At 100 quarters a minute: 27.5625 frames a tick, a bar 105840 frames.
constexpr int64_t kBarFrames = 105840;
constexpr long kBuffer = 256;
constexpr int kHitNote = 38;

// The parts window's side of the transport over a song of the test's own
// on an engine stand-in: a start and a stop are the song's, the tempo goes
// through LiveTempo.
struct SongTransportHost : TransportHost {
    SongTransportHost(CSong &song, FakeSoundMngr &sound) : song(song), sound(sound), tempo(song) {}

    bool IsPlaying() override { return sound.playing != 0; }
    void StartPlayback(long offset, int64_t fromFrame, bool playsOn) override
    {
        song.playStartTick = offset;
        song.SetStartFrame(fromFrame, playsOn);
        sound.playing = song.OnStartPlayback();
    }
    void StopPlayback() override
    {
        song.OnStopPlayback();
        sound.playing = 0;
    }
    bool IsBusy() override { return false; }
    long TicksPerQuarter() override { return 960; }
    long LoopLength() override { return kBarTicks; }
    long MeasureLength() override { return kBarTicks; }
    long SongPosition() override { return song.currentTick; }
    void PlayingPlace(long &tick, int64_t &frame) override { SongPlace(song, tick, frame); }
    void JumpSongPtr(long, int64_t) override {}
    int SelectedPart() override { return 0; }
    void SwitchPart(int, int, bool) override {}
    void SetDrummerParam(int, long, long) override {}
    long PartChannel(int) override { return 9; }
    long SamplesOfTicks(long ticks) override
    {
        CTrackMaster *master = song.GetTrackMaster();
        return static_cast<long>(master->GetSampleFromTime(ticks) - master->GetSampleFromTime(0));
    }
    void WriteFirstTempo(float beatsPerMinute) override { tempo.WriteFirst(beatsPerMinute); }
    void InsertTempoHere(float beatsPerMinute) override { tempo.InsertHere(beatsPerMinute); }
    void EraseInsertedTempos() override { tempo.EraseInserted(); }
    void TakeTempoAtLoopEnd() override { tempo.TakeAtLoopEnd(); }
    void Redraw() override {}

    CSong &song;
    FakeSoundMngr &sound;
    LiveTempo tempo;
};

// One part track, a hit each quarter of its one-bar loop, its blocks
// through the transport's filter and the loop's flip to the transport, as
// the parts window has them; the accent on (a sixteenth long), and the
// engine's clock the test's.
class TransportOnASong : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(song.SetDefault(), 1);
        track = static_cast<CTrackMIDI *>(song.InsertNewTrack(TRACK_MIDI, 1, 0));
        ASSERT_NE(track, nullptr);
        for (long tick = 0; tick < kBarTicks; tick += 960) {
            EVENT hit;
            hit.setNote(9, kHitNote, 90);
            hit.value = 120;
            hit.time = tick;
            track->AddToTail(&hit, 1);
        }
        track->UpdateLastTime();
        track->SetPrePlayFn(
            [](CEvntTransChain *chain, long tick, long endTick, void *user) {
                return static_cast<Transport *>(user)->FilterBlock(chain, tick, endTick);
            },
            &transport);
        song.songEnd = 64 * kBarTicks;
        song.Update();
        song.loop = 1;
        song.SetTimeSelection(0, kBarTicks);
        song.SetLoopFlipFn([](CSong *, ULONG_PTR user) { reinterpret_cast<Transport *>(user)->OnLoopFlip(); },
                           reinterpret_cast<ULONG_PTR>(&transport));
        ASSERT_EQ(song.GetTrackMaster()->GetSampleFromTime(kBarTicks), kBarFrames);
        options.accent = 1;
        options.accDuration = 2;
        sound.framesRendered = 1000000;
    }
    void TearDown() override { song.SetLoopFlipFn(nullptr, 0); }

    // The engine renders buffers: the note-ons each sent (the frame where
    // it sounds, the note and its velocity).
    struct Hit {
        int64_t frame;
        int note;
        int velocity;
    };
    std::vector<Hit> play(int buffers)
    {
        std::vector<Hit> hits;
        for (int n = 0; n < buffers; ++n) {
            sound.tract.sent.clear();
            const int64_t at = sound.framesRendered;
            song.AskPlayback(kBuffer);
            sound.framesRendered += kBuffer;
            for (const FakeTract::Sent &sent : sound.tract.sent)
                if ((sent.message & 0xF0) == 0x90 && (sent.message >> 16 & 0x7F) > 0)
                    hits.push_back({at + std::max<int64_t>(0, sent.sample),
                                    static_cast<int>(sent.message >> 8 & 0x7F),
                                    static_cast<int>(sent.message >> 16 & 0x7F)});
        }
        return hits;
    }
    static std::vector<Hit> of(const std::vector<Hit> &hits, int note)
    {
        std::vector<Hit> found;
        for (const Hit &hit : hits)
            if (hit.note == note)
                found.push_back(hit);
        return found;
    }
    float firstTempo() { return ReadSongTempo(song); }

    FakeSoundMngr sound;
    CSong song{nullptr, &sound};
    CTrackMIDI *track = nullptr;
    ProgramOptions options;
    SongTransportHost host{song, sound};
    Transport transport{host, options};
};

// A start the window's thread applies late sounds its accent once, at its
// first buffer's start, whether that buffer plays the accent's tick late or
// a jump passed over it (more than 50 ms late); the part's own hits under
// the accent are silent, and the part plays on.
TEST_F(TransportOnASong, ALateStartSoundsItsAccentOnce)
{
    for (const int64_t late : {int64_t{1323}, int64_t{4410}}) {
        SCOPED_TRACE(std::to_string(late) + " frames late");
        transport.Stop();
        const int64_t noteFrame = sound.framesRendered - late;
        transport.OnHostNotify(0 | 127 << 16, 0, -1.0f, kHostUnchanged, kHostUnchanged, noteFrame);
        ASSERT_TRUE(host.IsPlaying());
        const int64_t firstBuffer = sound.framesRendered;
        const std::vector<Hit> hits = play(200);
        for (const int note : {options.accNote1, options.accNote2a}) {
            const std::vector<Hit> accent = of(hits, note);
            ASSERT_EQ(accent.size(), 1u) << "note " << note;
            EXPECT_EQ(accent[0].frame, firstBuffer);
            EXPECT_EQ(accent[0].velocity, options.accVelocity);
        }
        // The part's hits after the accent: each quarter from the note on.
        const std::vector<Hit> part = of(hits, kHitNote);
        ASSERT_FALSE(part.empty());
        EXPECT_NEAR(static_cast<double>(part[0].frame), static_cast<double>(noteFrame + kBarFrames / 4),
                    28.0);
    }
}

// A late start whose passed-over frames cross the loop's end takes the
// loop's turn: the tempo set to be taken at the loop's end is taken there,
// the accent sounds once at the start's first buffer and its silence ends,
// so the next pass is heard.
// Frames the host played without the program across the loop's end take
// the turn too.
TEST_F(TransportOnASong, AJumpAcrossTheLoopsEndTakesTheLoopsTurn)
{
    struct Case {
        const char *name;
        long startTick;  // where the host's start puts the part
        int64_t late;    // frames the start's first buffer comes after it
        int64_t without; // or: frames without the program, past the loop's end
        size_t hits;     // the part's over the 211456 frames after the turn
    };
    // At 120 a minute a quarter lasts 22050 frames; after the turn the part
    // stands at tick 240, 2544 and 428 (of the loop at the new tempo).
    const Case cases[] = {
        {"a late start across the loop's end", kBarTicks - 40, 8820, 0, 9},
        {"a late start across three passes", kBarTicks - 40, 3 * kBarFrames + 8820, 0, 10},
        {"frames without the program across the loop's end", kBarTicks - 960, 0, kBarFrames / 4 + 8820, 10},
    };
    // The host's start strikes no note: the plain velocity accents.
    options.accThreshold = options.veloStat;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        transport.Stop();
        host.WriteFirstTempo(100.0f);
        transport.SetTempoValue(100.0f);
        // The host's start at the tick (960 a quarter both), as if at the
        // frame the late start stands for.
        const int64_t startFrame = sound.framesRendered - c.late;
        transport.OnHostNotify(kHostStartAt, c.startTick, -1.0f, kHostUnchanged, kHostUnchanged, startFrame);
        ASSERT_TRUE(host.IsPlaying());
        const int64_t firstBuffer = sound.framesRendered;
        std::vector<Hit> hits;
        if (c.without > 0) {
            hits = play(4);
            sound.CountFramesWithout(c.without);
        }
        // A tempo set while the part plays: the loop's end takes it.
        transport.SetTempo(120.0f);
        ASSERT_EQ(firstTempo(), 100.0f) << "not taken before the loop's end";
        const std::vector<Hit> turn = play(1);
        EXPECT_EQ(firstTempo(), 120.0f) << "the turn took the tempo";
        EXPECT_FALSE(transport.CutArmed()) << "the accent's silence ends at the turn";
        // Every quarter's hit, none silenced.
        const std::vector<Hit> later = play(2 * static_cast<int>(kBarFrames / kBuffer));
        EXPECT_EQ(of(later, kHitNote).size(), c.hits) << "no pass muted";
        hits.insert(hits.end(), turn.begin(), turn.end());
        hits.insert(hits.end(), later.begin(), later.end());
        for (const int note : {options.accNote1, options.accNote2a}) {
            const std::vector<Hit> accent = of(hits, note);
            ASSERT_EQ(accent.size(), 1u) << "the accent's note " << note << " once";
            EXPECT_EQ(accent[0].frame, firstBuffer) << "at the start's first buffer";
        }
    }
}

TEST(BlackKeys, OfTheTwelveParts)
{
    std::string keys;
    for (int part = 0; part < 12; ++part)
        keys += IsBlackKey(part) ? 'b' : 'w';
    EXPECT_EQ(keys, "wbwbwwbwbwbw");
}

} // namespace
