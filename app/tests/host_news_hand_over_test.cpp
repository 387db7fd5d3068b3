// The host's news handed from the stream provider's thread to the window's:
// the provider's thread is held until the news is applied, and given back
// past the bound; and, through the shipped provider and the real engine
// driven as a host drives it, a part that host notes restart keeps to the
// host's timeline note after note, a late note sends each hit once, and a
// bounce is the same sample for sample however late the program is.
#include "app/host_news_hand_over.h"

#include "app/live_tempo.h"
#include "app/parts_song.h"
#include "app/transport.h"
#include "bridge/asp/halvorin_request.h"
#include "data/event.h"
#include "data/evnt_trans.h"
#include "data/lock.h"
#include "data/song.h"
#include "data/track_midi.h"
#include "sound/asp_registry.h"
#include "sound/module_keys.h"
#include "sound/sound_mngr.h"
#include "sound/tests/drummer_song.h"
#include "testing/realtime_counters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <atomic>
#include <cstdlib>
#include <map>
#include <ostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace Quorvane;

// The hold as long as a test needs it while it lives.
class HoldBound {
public:
    explicit HoldBound(DWORD milliseconds) : before_(HostNewsHandOver::SetHoldBound(milliseconds)) {}
    ~HoldBound() { HostNewsHandOver::SetHoldBound(before_); }

private:
    DWORD before_;
};

// A window's thread of the test's own: woken through an event.
struct Window {
    HANDLE woken = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    ~Window() { CloseHandle(woken); }
    static bool wake(void *self) { return SetEvent(static_cast<Window *>(self)->woken) != FALSE; }
};

HostRequest news(unsigned long code, int64_t frame)
{
    HostRequest request;
    request.code = code;
    request.bend = request.mod = kHostUnchanged;
    request.frame = frame;
    return request;
}

// The provider's thread hands a note over and comes back only once the
// window's thread has applied it, however long that takes (here, the
// window's thread applies it only once the provider's began to wait): with
// the hold lengthened, and off line, where the hold at the host's pace
// (here none) does not count. The off-line mark leaves the news.
TEST(HostNewsHandOver, HoldsTheProvidersThreadUntilTheNewsIsApplied)
{
    const struct {
        const char *name;
        DWORD hold;
        long mark;
    } cases[] = {
        {"the hold lengthened", 20000, 0},
        {"off line, without a hold at the host's pace", 0, Halvorin::kNoteOffline},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        HoldBound hold(c.hold);
        Window window;
        HostNewsHandOver handOver(&Window::wake, &window);
        struct Provider {
            HostNewsHandOver &handOver;
            long mark;
            std::atomic<bool> applied{false};
            bool appliedOnReturn = false;
            HANDLE waiting = CreateEventA(nullptr, TRUE, FALSE, nullptr);
            static DWORD WINAPI run(void *self)
            {
                auto *p = static_cast<Provider *>(self);
                testing_support::RealTimeCounter counter;
                counter.watchWaits(
                    [](void *waiting, const void *, DWORD) { SetEvent(static_cast<HANDLE>(waiting)); },
                    p->waiting);
                p->handOver.Hand(HostNewsHandOver::News(13 | 90 << 16 | p->mark, 0, -1.0f, kHostUnchanged,
                                                        kHostUnchanged, 500));
                p->appliedOnReturn = p->applied;
                return 0;
            }
        } provider{handOver, c.mark};
        HANDLE thread = CreateThread(nullptr, 0, &Provider::run, &provider, 0, nullptr);
        ASSERT_NE(thread, nullptr);
        ASSERT_EQ(WaitForSingleObject(window.woken, 10000), WAIT_OBJECT_0);
        const HANDLE waitsOrReturns[] = {provider.waiting, thread};
        EXPECT_EQ(WaitForMultipleObjects(2, waitsOrReturns, FALSE, 10000), WAIT_OBJECT_0)
            << "the host went on unheld";
        std::vector<HostRequest> taken;
        handOver.Take([&](const HostRequest &request) {
            taken.push_back(request);
            provider.applied = true;
        });
        EXPECT_EQ(WaitForSingleObject(thread, 20000), WAIT_OBJECT_0);
        CloseHandle(thread);
        CloseHandle(provider.waiting);
        EXPECT_TRUE(provider.appliedOnReturn) << "the host went on before the news was applied";
        ASSERT_EQ(taken.size(), 1u);
        EXPECT_EQ(taken[0].code, 13u | 90u << 16);
        EXPECT_EQ(taken[0].offline, c.mark != 0);
        EXPECT_EQ(taken[0].frame, 500);
    }
}

// A window's thread that does not come: the first news holds the host for
// the bound, the next ones not at all while it is behind; all of them are
// applied in order once it comes, with their frame counts.
TEST(HostNewsHandOver, GivesTheHostBackPastTheBoundAndNotAgainWhileBehind)
{
    HoldBound brief(100);
    Window window;
    HostNewsHandOver handOver(&Window::wake, &window);
    testing_support::installRealTimeHooks();
    struct Turn {
        double waited = 0.0;
        long waits = 0;
    } turns[3];
    std::thread provider([&] {
        for (int n = 0; n < 3; ++n) {
            testing_support::RealTimeCounter counter;
            handOver.Hand(news(13 + n, 1000 * n));
            turns[n] = {counter.kernelWaitTime(), counter.blockingWaits()};
        }
    });
    provider.join();
    EXPECT_GE(turns[0].waited, 0.05) << "the first news held the host";
    EXPECT_EQ(turns[1].waits, 0) << "held again while the window's thread was behind";
    EXPECT_EQ(turns[2].waits, 0);
    EXPECT_EQ(WaitForSingleObject(window.woken, 0), WAIT_OBJECT_0) << "woken once";
    std::vector<HostRequest> taken;
    handOver.Take([&](const HostRequest &request) { taken.push_back(request); });
    ASSERT_EQ(taken.size(), 3u);
    for (int n = 0; n < 3; ++n) {
        EXPECT_EQ(taken[n].code, static_cast<unsigned long>(13 + n));
        EXPECT_EQ(taken[n].frame, 1000 * n);
    }
}

// A note the window's thread took within the hold but applies past it (its
// stop and start take long, or its thread is held up meanwhile): the host
// is held a second hold for it, so that no block is rendered between the
// stop and the start; past that too, it goes on. The window's thread here
// finishes once the provider's thread waits its second hold, or never
// before the provider's thread came back.
TEST(HostNewsHandOver, NewsTakenInTimeHasASecondHoldToBeApplied)
{
    const struct {
        const char *name;
        bool finishesInTheSecondHold;
        bool appliedOnReturn;
        long waits;
    } cases[] = {
        {"applied within the second hold", true, true, 2},
        {"applied past the second hold", false, false, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        HoldBound hold(1000);
        Window window;
        HostNewsHandOver handOver(&Window::wake, &window);
        struct Provider {
            HostNewsHandOver &handOver;
            std::atomic<bool> applied{false};
            bool appliedOnReturn = false;
            long waits = 0;
            HANDLE secondHold = CreateEventA(nullptr, TRUE, FALSE, nullptr);
            static void watch(void *self, const void *, DWORD)
            {
                auto *p = static_cast<Provider *>(self);
                if (++p->waits == 2)
                    SetEvent(p->secondHold);
            }
            static DWORD WINAPI run(void *self)
            {
                auto *p = static_cast<Provider *>(self);
                testing_support::RealTimeCounter counter;
                counter.watchWaits(&Provider::watch, p);
                p->handOver.Hand(news(13, 500));
                p->appliedOnReturn = p->applied;
                return 0;
            }
        } provider{handOver};
        HANDLE thread = CreateThread(nullptr, 0, &Provider::run, &provider, 0, nullptr);
        ASSERT_NE(thread, nullptr);
        ASSERT_EQ(WaitForSingleObject(window.woken, 10000), WAIT_OBJECT_0);
        handOver.Take([&](const HostRequest &) {
            if (c.finishesInTheSecondHold) {
                const HANDLE holdOrBack[] = {provider.secondHold, thread};
                EXPECT_EQ(WaitForMultipleObjects(2, holdOrBack, FALSE, 20000), WAIT_OBJECT_0)
                    << "the host went on before the news was applied";
            } else {
                EXPECT_EQ(WaitForSingleObject(thread, 20000), WAIT_OBJECT_0) << "the host was held for good";
            }
            provider.applied = true;
        });
        EXPECT_EQ(WaitForSingleObject(thread, 20000), WAIT_OBJECT_0);
        CloseHandle(thread);
        CloseHandle(provider.secondHold);
        EXPECT_EQ(provider.appliedOnReturn, c.appliedOnReturn);
        EXPECT_EQ(provider.waits, c.waits);
    }
}

// A host that renders off line has no deadline: its news is held until
// applied even while the window's thread is behind with news whose hold
// ran out, so that no block after it is rendered before it is applied.
TEST(HostNewsHandOver, OffLineNewsIsHeldWhileTheWindowsThreadIsBehind)
{
    HoldBound brief(100);
    Window window;
    HostNewsHandOver handOver(&Window::wake, &window);
    HANDLE firstBack = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    std::atomic<size_t> taken{0};
    size_t takenWhenBack = 0;
    std::thread provider([&] {
        handOver.Hand(news(13, 0));
        SetEvent(firstBack);
        HostRequest offline = news(14, 1000);
        offline.offline = true;
        handOver.Hand(offline);
        takenWhenBack = taken.load();
    });
    ASSERT_EQ(WaitForSingleObject(firstBack, 20000), WAIT_OBJECT_0);
    for (const DWORD since = GetTickCount(); taken.load() < 2 && GetTickCount() - since < 20000;) {
        WaitForSingleObject(window.woken, 10);
        handOver.Take([&](const HostRequest &) { ++taken; });
    }
    provider.join();
    CloseHandle(firstBack);
    EXPECT_EQ(takenWhenBack, 2u) << "the off-line news let the host go before it was applied";
}

HostRequest values(float tempo, long bend, long mod)
{
    HostRequest request;
    request.code = kHostNoNote;
    request.tempo = tempo;
    request.bend = bend;
    request.mod = mod;
    return request;
}

// A tempo, bend or modulation changes nothing the host's request plays: the
// host goes on at once, also while the window's thread does not come, and
// a note after them is still held. A run of them is one news; each is
// applied in its place among the rest.
TEST(HostNewsHandOver, ATempoBendOrModulationGoesOnAtOnceInItsPlace)
{
    HoldBound brief(100);
    Window window;
    HostNewsHandOver handOver(&Window::wake, &window);
    testing_support::installRealTimeHooks();
    const struct {
        const char *name;
        HostRequest request;
        bool held;
    } turns[] = {
        {"the tempo the bridge sends again", values(100.0f, kHostUnchanged, kHostUnchanged), false},
        {"a bend", values(-1.0f, 300, kHostUnchanged), false},
        {"the bend's next step", values(-1.0f, 600, kHostUnchanged), false},
        {"a modulation", values(-1.0f, kHostUnchanged, 40), false},
        {"a note after them", news(13, 700), true},
        {"a tempo after the note", values(120.0f, kHostUnchanged, kHostUnchanged), false},
        {"a bend after the note", values(-1.0f, 900, kHostUnchanged), false},
    };
    for (const auto &turn : turns) {
        SCOPED_TRACE(turn.name);
        double waited = -1.0;
        long waits = -1;
        std::thread provider([&] {
            testing_support::RealTimeCounter counter;
            EXPECT_TRUE(handOver.Hand(turn.request));
            waited = counter.kernelWaitTime();
            waits = counter.blockingWaits();
        });
        provider.join();
        if (turn.held)
            EXPECT_GE(waited, 0.05) << "the host went on before the news was applied";
        else
            EXPECT_EQ(waits, 0) << "the host waited for the window's thread";
    }
    std::vector<HostRequest> taken;
    handOver.Take([&](const HostRequest &request) { taken.push_back(request); });
    ASSERT_EQ(taken.size(), 3u);
    EXPECT_EQ(taken[0].code, kHostNoNote);
    EXPECT_EQ(taken[0].tempo, 100.0f);
    EXPECT_EQ(taken[0].bend, 600);
    EXPECT_EQ(taken[0].mod, 40);
    EXPECT_EQ(taken[1].code, 13u);
    EXPECT_EQ(taken[1].frame, 700);
    EXPECT_EQ(taken[2].code, kHostNoNote);
    EXPECT_EQ(taken[2].tempo, 120.0f);
    EXPECT_EQ(taken[2].bend, 900);
    EXPECT_EQ(taken[2].mod, kHostUnchanged);
}

// News past a full ring: none is refused or waited for, none is applied
// before one that came earlier, and each keeps its frame: the last news in
// the ring takes the next ones in (a later start after the note there),
// and what comes once the window's thread made room follows it.
TEST(HostNewsHandOver, PastAFullRingTheNewsKeepTheirOrderAndTheirFrames)
{
    HoldBound brief(50);
    Window window;
    HostNewsHandOver handOver(&Window::wake, &window);
    for (size_t n = 0; n < HostRequestRing::kRoom; ++n)
        ASSERT_TRUE(handOver.Hand(news(13, static_cast<int64_t>(n))));
    testing_support::installRealTimeHooks();
    HostRequest start = news(kHostStartAt, 5000);
    start.position = 960;
    HostRequest relocate = news(kHostRelocate, 5200);
    relocate.position = 1920;
    const HostRequest pastTheRing[] = {start, values(-1.0f, 100, kHostUnchanged), relocate};
    for (const HostRequest &request : pastTheRing) {
        testing_support::RealTimeCounter counter;
        EXPECT_TRUE(handOver.Hand(request));
        EXPECT_EQ(counter.blockingWaits(), 0);
    }
    // The stop comes while the window's thread applies the first news.
    std::vector<HostRequest> taken;
    handOver.Take([&](const HostRequest &request) {
        taken.push_back(request);
        if (taken.size() == 1) {
            EXPECT_TRUE(handOver.Hand(news(kHostStop, 6000)));
        }
    });
    handOver.Take([&](const HostRequest &request) { taken.push_back(request); });
    ASSERT_EQ(taken.size(), HostRequestRing::kRoom + 1);
    for (size_t n = 0; n + 1 < HostRequestRing::kRoom; ++n)
        EXPECT_EQ(taken[n].frame, static_cast<int64_t>(n));
    const HostRequest &joined = taken[HostRequestRing::kRoom - 1];
    EXPECT_EQ(joined.first.code, 13u) << "the ring's last note first";
    EXPECT_EQ(joined.first.frame, static_cast<int64_t>(HostRequestRing::kRoom - 1));
    EXPECT_EQ(joined.code, kHostStartAt) << "then a start, moved by the relocate after it";
    EXPECT_EQ(joined.position, 1920);
    EXPECT_EQ(joined.frame, 5200);
    EXPECT_EQ(joined.bend, 100);
    EXPECT_EQ(taken.back().code, kHostStop) << "the stop after the start";
    EXPECT_EQ(taken.back().frame, 6000);
}

// The program as the host's news leaves it, through the transport that
// applies them: whether it plays, its part, where the song stands and the
// frame it stands there for, and the values each part's drummers were
// given last.
class ProgramState final : public TransportHost {
public:
    bool IsPlaying() override { return playing; }
    void StartPlayback(long offset, int64_t fromFrame, bool) override
    {
        playing = true;
        tick = offset;
        frame = fromFrame;
    }
    void StopPlayback() override
    {
        playing = false;
        tick = 0;
    }
    bool IsBusy() override { return false; }
    long TicksPerQuarter() override { return 960; }
    long LoopLength() override { return 4 * 3840; }
    long MeasureLength() override { return 3840; }
    long SongPosition() override { return tick; }
    void PlayingPlace(long &at, int64_t &since) override
    {
        at = tick;
        since = frame;
    }
    void JumpSongPtr(long at, int64_t fromFrame) override
    {
        tick = at;
        frame = fromFrame;
    }
    int SelectedPart() override { return part; }
    void SwitchPart(int to, int, bool) override { part = to; }
    void SetDrummerParam(int of, long id, long value) override { params[of][id] = value; }
    long PartChannel(int) override { return 9; }
    long SamplesOfTicks(long ticks) override { return ticks * 27; }
    void WriteFirstTempo(float) override {}
    void InsertTempoHere(float) override {}
    void EraseInsertedTempos() override {}
    void TakeTempoAtLoopEnd() override {}
    void Redraw() override {}

    bool playing = false;
    long tick = 0;
    int64_t frame = -1;
    int part = 0;
    std::map<int, std::map<long, long>> params;
};

// What of the program the news decide: a stopped song's position, frame
// and drummer values count for nothing (a start gives the values anew).
struct Outcome {
    bool playing;
    int part;
    long tick;
    int64_t frame;
    float tempo;
    long bend;
    std::map<long, long> partParams;
    bool operator==(const Outcome &) const = default;
};

void PrintTo(const Outcome &o, std::ostream *out)
{
    *out << (o.playing ? "playing" : "stopped") << " part " << o.part << " tick " << o.tick << " frame "
         << o.frame << " tempo " << o.tempo << " bend " << o.bend << " params";
    for (const auto &[id, value] : o.partParams)
        *out << " " << id << "=" << value;
}

// The news applied to a program that plays part 3 from tick 480 (as if
// from frame 50) or stands still on it, each in turn or joined into one.
Outcome applied(bool playingBefore, const std::vector<HostRequest> &inTurn)
{
    ProgramState program;
    ProgramOptions options;
    Transport transport(program, options);
    program.part = 2;
    if (playingBefore)
        program.StartPlayback(480, 50, false);
    for (const HostRequest &request : inTurn)
        transport.OnHostNews(request);
    return {program.playing,
            program.part,
            program.playing ? program.tick : 0,
            program.playing ? program.frame : -1,
            transport.Tempo(),
            transport.LastBend(),
            program.playing ? program.params[program.part] : std::map<long, long>{}};
}

HostRequest joined(const std::vector<HostRequest> &inTurn)
{
    HostRequest one = inTurn.front();
    for (size_t n = 1; n < inTurn.size(); ++n)
        HostNewsHandOver::Join(one, inTurn[n]);
    return one;
}

// Every kind of news the host's notification carries.
std::vector<std::pair<const char *, HostRequest>> newsKinds()
{
    HostRequest note = news(13 | 90 << 16, 100);
    note.position = 40;
    HostRequest other = news(16 | 60 << 16, 150);
    HostRequest start = news(kHostStartAt, 200);
    start.position = 960;
    HostRequest relocate = news(kHostRelocate, 300);
    relocate.position = 1920;
    HostRequest stop = news(kHostStop, 400);
    stop.position = 2880;
    return {{"values", values(90.0f, 500, 7)},
            {"note", note},
            {"another note", other},
            {"start", start},
            {"relocate", relocate},
            {"stop", stop}};
}

// A later news joined to an earlier one not yet applied leaves the program
// as the two applied in turn do, for every pair of kinds, on a playing or
// a stopped program; so do three joined in turn.
TEST(HostNewsHandOver, ALaterNewsJoinsAnEarlierOneAsTheTwoInTurn)
{
    const auto kinds = newsKinds();
    for (const bool playing : {false, true}) {
        for (const auto &[firstName, first] : kinds) {
            for (const auto &[laterName, later] : kinds) {
                SCOPED_TRACE(std::string(playing ? "playing: " : "stopped: ") + firstName + ", then " +
                             laterName);
                const std::vector<HostRequest> two = {first, later};
                EXPECT_EQ(applied(playing, {joined(two)}), applied(playing, two));
                for (const auto &[lastName, last] : kinds) {
                    SCOPED_TRACE(std::string("then ") + lastName);
                    const std::vector<HostRequest> three = {first, later, last};
                    EXPECT_EQ(applied(playing, {joined(three)}), applied(playing, three));
                }
            }
        }
    }
}

// ---- the bridged path

constexpr long kRate = 44100;
constexpr int kBlock = 256;
constexpr float kTempo = 100.0f;
// At 100 beats a minute and 960 ticks a quarter: 27.5625 frames a tick,
// whole at 441 frames (16 ticks).
constexpr int64_t kFramesOf16Ticks = 441;
// The parts' hits: one each half note, at ticks 0 and 1920 of the one-bar
// loop: 52920 frames apart. The same drum, part 1's hard and part 2's soft,
// so a note that left the part as it was is heard.
constexpr long kHitTicks = 1920;
constexpr int64_t kHitFrames = 52920;
constexpr int kPartVelocity[] = {0, 120, 30};
// Part 4's hits: one each sixteenth (240 ticks, 6615 frames, 150 ms).
constexpr long kSixteenthTicks = 240;
constexpr int64_t kSixteenthFrames = 6615;
// A host note every 704 ticks (19404 frames): a switch between the parts'
// hits, and off the beat.
constexpr int64_t kNoteSpacing = 44 * kFramesOf16Ticks;
constexpr int kNotes = 16;

std::string distPath(const char *module)
{
    return drummer_song::distFolder() + "\\" + module;
}

// The engine's song: twelve part tracks as the parts window has them,
// parts 1 and 2 with a hit each half note (other drums), only the selected
// part unmuted, one bar looping. The transport's host as the parts window
// answers it, on the test's thread as the window's.
class TimelineHost final : public TransportHost {
public:
    TimelineHost(IQuorvaneSoundMngr &manager, CSong &song) : manager_(manager), song_(song) {}

    bool IsPlaying() override { return manager_.IsPlayed() != 0; }
    void StartPlayback(long offset, int64_t fromFrame, bool playsOn) override
    {
        StartSongAt(song_, manager_, offset, fromFrame, playsOn);
    }
    void StopPlayback() override
    {
        manager_.StopPlayback();
        song_.JumpSongPtr(0);
    }
    bool IsBusy() override { return false; }
    long TicksPerQuarter() override { return song_.SongGetTimeBase(); }
    long LoopLength() override { return LoopTicks(song_, 1); }
    long MeasureLength() override { return LoopTicks(song_, 1); }
    long SongPosition() override { return song_.currentTick; }
    void PlayingPlace(long &tick, int64_t &frame) override { SongPlace(song_, tick, frame); }
    void JumpSongPtr(long tick, int64_t fromFrame) override { JumpSongAt(song_, tick, fromFrame); }
    int SelectedPart() override { return selected_; }
    void SwitchPart(int part, int, bool) override
    {
        selected_ = part;
        CLock lock(song_.GetSyncObj(), 1);
        ApplyPartMutes(song_, part);
    }
    void SetDrummerParam(int, long, long) override {}
    long PartChannel(int) override { return 9; }
    long SamplesOfTicks(long ticks) override
    {
        return static_cast<long>(song_.SongGetSampleFromTime(ticks) - song_.SongGetSampleFromTime(0));
    }
    void WriteFirstTempo(float beatsPerMinute) override { tempo_.WriteFirst(beatsPerMinute); }
    void InsertTempoHere(float beatsPerMinute) override { tempo_.InsertHere(beatsPerMinute); }
    void EraseInsertedTempos() override { tempo_.EraseInserted(); }
    void TakeTempoAtLoopEnd() override { tempo_.TakeAtLoopEnd(); }
    void Redraw() override {}

private:
    IQuorvaneSoundMngr &manager_;
    CSong &song_;
    LiveTempo tempo_{song_};
    int selected_ = 0;
};

// The host's side: the shipped provider's render operation, block after
// block, a note cutting the block at its frame as the bridge plug-ins do;
// the left channel kept.
class Host {
public:
    using Request = int (*)(int, int, void *);

    explicit Host(HMODULE provider)
        : request_(reinterpret_cast<Request>(
              reinterpret_cast<void (*)()>(GetProcAddress(provider, "ASPHalvorinRequest"))))
    {
        channel_ = request_ ? request_(-1, Halvorin::kOpClaim, nullptr) : -1;
    }
    ~Host()
    {
        if (channel_ >= 0)
            request_(channel_, Halvorin::kOpRelease, nullptr);
        CloseHandle(progressed);
    }
    int channel() const { return channel_; }

    // Frames in all, a note of each code in noteCodes (in turn) at each
    // note frame; paced at real time or as fast as the program answers, in
    // the render mode given (off line or not).
    void play(int64_t frames, const std::vector<int64_t> &notes, bool paced)
    {
        rendered = 0;
        left.assign(static_cast<size_t>(frames), 0.0f);
        std::vector<float> right(static_cast<size_t>(frames));
        Halvorin::BridgeRenderBlock block = {};
        block.sampleRate = kRate;
        block.tempo = kTempo;
        block.noteCode = Halvorin::kNoteNone;
        block.mode = mode;
        size_t next = 0;
        LARGE_INTEGER frequency, start, now;
        QueryPerformanceFrequency(&frequency);
        QueryPerformanceCounter(&start);
        for (int64_t at = 0; at < frames;) {
            const bool noteHere = next < notes.size() && notes[next] == at;
            if (noteHere) {
                block.noteCode = noteCodes[next % noteCodes.size()];
                block.velocity = 100;
                ++next;
            } else {
                block.velocity = 0;
            }
            int64_t end = std::min(frames, (at / kBlock + 1) * kBlock);
            if (next < notes.size() && notes[next] < end)
                end = notes[next];
            block.position = static_cast<int32_t>(at * 960 * kTempo / (60 * kRate));
            block.frames = static_cast<int32_t>(end - at);
            block.bufferA = left.data() + at;
            block.bufferB = right.data() + at;
            request_(channel_, Halvorin::kOpRender, &block);
            at = end;
            rendered = at;
            SetEvent(progressed);
            if (paced)
                for (;;) {
                    QueryPerformanceCounter(&now);
                    const double due =
                        static_cast<double>(at) / kRate -
                        static_cast<double>(now.QuadPart - start.QuadPart) / frequency.QuadPart;
                    if (due <= 0.0)
                        break;
                    Sleep(due > 0.002 ? 1 : 0);
                }
        }
    }

    std::vector<float> left;
    // Parts 1 and 2 in turn, unless a test says otherwise.
    std::vector<int32_t> noteCodes = {13, 14};
    int32_t mode = Halvorin::kModeReplace;
    // The frames rendered, and word of each block's end.
    std::atomic<int64_t> rendered{0};
    HANDLE progressed = CreateEventA(nullptr, FALSE, FALSE, nullptr);

private:
    Request request_;
    int channel_ = -1;
};

// The frames where sound begins after at least a tenth of a second of
// silence.
std::vector<int64_t> onsets(const std::vector<float> &audio)
{
    std::vector<int64_t> found;
    int64_t quiet = kRate;
    for (size_t i = 0; i < audio.size(); ++i) {
        if (audio[i] == 0.0f) {
            ++quiet;
            continue;
        }
        if (quiet >= kRate / 10)
            found.push_back(static_cast<int64_t>(i));
        quiet = 0;
    }
    return found;
}

// The loudest sample of the sound that begins at the frame (its first
// tenth of a second).
float peakFrom(const std::vector<float> &audio, int64_t from)
{
    float peak = 0.0f;
    for (size_t i = static_cast<size_t>(from); i < audio.size() && i < static_cast<size_t>(from + kRate / 10);
         ++i)
        peak = std::max(peak, std::fabs(audio[i]));
    return peak;
}

// A track of no events that keeps the render thread a while in every
// sixteenth buffer while slow is set, as a busy synthesizer would.
struct SlowTrack : CTrack {
    SlowTrack(unsigned long id, CSong *song) : CTrack(id, TRACK_MIDI, song) {}
    void AskPlayback(ASKPLAYBACK *) override
    {
        if (slow && ++buffers % 16 == 0)
            Sleep(2);
    }
    std::atomic<bool> slow{false};
    long buffers = 0;
};

// A note-on the song sent its synthesizer: the engine's frame and the part.
struct SentHit {
    int64_t frame;
    int part;
};

// The shipped provider "Halvorin" beside the real engine, a song of parts
// on its preview synthesizer, the transport and the hand-over as the parts
// window holds them; this test's thread applies the news as the window's.
// Every note-on a part sends its synthesizer is kept, at its frame.
class BridgedTimeline : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(environment.ok());
        ASSERT_EQ(RegisterModulePath(kStreamProviderKey, "Halvorin", distPath("ASPHalvorin.dll").c_str()),
                  S_OK);
        provider = LoadLibraryA(distPath("ASPHalvorin.dll").c_str());
        ASSERT_NE(provider, nullptr);
        // The host waits for the program as long as a loaded machine
        // needs: what is tested is where the program's part lands.
        using WaitBound = void (*)(DWORD, DWORD);
        auto waitBound = reinterpret_cast<WaitBound>(
            reinterpret_cast<void (*)()>(GetProcAddress(provider, "ASPHalvorinTestWaitBound")));
        ASSERT_NE(waitBound, nullptr);
        waitBound(30000, 30000);
        host = std::make_unique<Host>(provider);
        ASSERT_GE(host->channel(), 0);
        char path[kAspPathSize];
        params.sampleRate = kRate;
        params.bitsPerSample = kAspFloat;
        params.bufferFrames = kBlock;
        params.aspPort = host->channel();
        ASSERT_TRUE(SndGetASPHalvorin(params.asp, path));
        manager = TindrelGetSoundMngrInterface("host timeline");
        ASSERT_NE(manager, nullptr);
        ASSERT_TRUE(manager->Init(&params));
        song = std::make_unique<CSong>(&params, manager);
        ASSERT_TRUE(song->SetDefault());
        for (int part = 0; part < kPartCount; ++part) {
            auto *track = static_cast<CTrackMIDI *>(song->InsertNewTrack(TRACK_MIDI, part + 1, 0));
            ASSERT_NE(track, nullptr);
            for (long tick = 0; (part == 1 || part == 2) && tick < LoopTicks(*song, 1); tick += kHitTicks) {
                EVENT hit;
                hit.setNote(9, 38, kPartVelocity[part]);
                hit.value = 120;
                hit.time = tick;
                track->AddToTail(&hit, 1);
            }
            // Part 4: a hit each sixteenth, another drum.
            for (long tick = 0; part == 4 && tick < LoopTicks(*song, 1); tick += kSixteenthTicks) {
                EVENT hit;
                hit.setNote(9, 42, 90);
                hit.value = 60;
                hit.time = tick;
                track->AddToTail(&hit, 1);
            }
            track->UpdateLastTime();
            parts[part] = {this, part};
            track->SetPrePlayFn(&BridgedTimeline::sending, &parts[part]);
        }
        slowTrack = new SlowTrack(kPartCount + 1, song.get());
        ASSERT_EQ(song->InsertTrack(slowTrack, 0), 1);
        sent.resize(kMostSent);
        song->Update();
        {
            CLock lock(song->GetSyncObj(), 1);
            song->SetTimeSelection(0, LoopTicks(*song, 1));
            song->loop = 1;
            ApplyPartMutes(*song, 0);
        }
        transportHost = std::make_unique<TimelineHost>(*manager, *song);
        transport = std::make_unique<Transport>(*transportHost, options);
        transport->SetTempoValue(ReadSongTempo(*song));
        ASSERT_TRUE(manager->EngineStart());
        manager->SetNotify(&BridgedTimeline::notified, reinterpret_cast<ULONG_PTR>(this));
    }
    void TearDown() override
    {
        if (manager) {
            manager->SetNotify(nullptr, 0);
            manager->EngineStop();
        }
        transport.reset();
        transportHost.reset();
        song.reset();
        if (manager)
            manager->Release();
        host.reset();
        if (provider)
            FreeLibrary(provider);
    }

    // On the render thread: each note-on of a part's cell at its frame.
    static CEvntTransChain *sending(CEvntTransChain *chain, long, long, void *user)
    {
        const auto *part = static_cast<const PartOfTest *>(user);
        BridgedTimeline &self = *part->test;
        const int64_t buffer = self.manager->GetSamplePosition();
        for (CEvntTransElem *e = chain ? chain->GetFirstElem() : nullptr; e;
             e = static_cast<CEvntTransElem *>(e->next)) {
            const size_t n = self.sentCount.load();
            if ((e->Byte(0) & 0xF0) == 0x90 && e->Byte(2) > 0 && n < self.sent.size()) {
                self.sent[n] = {buffer + e->sample, part->part};
                self.sentCount.store(n + 1);
            }
        }
        return chain;
    }
    // The note-ons sent since the last call, of the part given (-1: all),
    // at the host's frames of the last play.
    std::vector<SentHit> takeSent(int part = -1)
    {
        std::vector<SentHit> hits;
        for (size_t n = 0; n < sentCount.load(); ++n)
            if (part < 0 || sent[n].part == part)
                hits.push_back({sent[n].frame - hostStart, sent[n].part});
        sentCount = 0;
        return hits;
    }

    // The provider's thread, as the parts window's notify.
    static void notified(ULONG_PTR user, long code, long position, float tempo, long bend, long mod)
    {
        auto *self = reinterpret_cast<BridgedTimeline *>(user);
        if ((code & 0xFFFF) < kHostStartAt)
            self->noteCame = true;
        self->handOver.Hand(
            HostNewsHandOver::News(code, position, tempo, bend, mod, self->manager->GetSamplePosition()));
    }

    // The host plays on a thread of its own while this one applies the
    // news as it comes (a note past lateBy frames more of the host's, or
    // past lateWithinMs when the host goes no further, when lateBy is set
    // and the first punctualNotes were applied); the frames of the first
    // part hit after each note. applied: the frames the host had rendered
    // when each note was applied.
    std::vector<int64_t> firstHitsAfterNotes(const std::vector<int64_t> &notes, int64_t frames, bool paced)
    {
        playNotes(notes, frames, paced);
        const std::vector<int64_t> heard = onsets(host->left);
        std::vector<int64_t> first;
        for (const int64_t note : notes) {
            const auto at = std::lower_bound(heard.begin(), heard.end(), note);
            first.push_back(at == heard.end() ? -1 : *at);
        }
        return first;
    }
    void playNotes(const std::vector<int64_t> &notes, int64_t frames, bool paced)
    {
        applied.clear();
        noteCame = false;
        takeSent();
        // The engine renders only what the host asks for: the host's frame
        // 0 is the engine's next.
        hostStart = manager->GetSamplePosition();
        struct Playing {
            Host *host;
            const std::vector<int64_t> *notes;
            int64_t frames;
            bool paced;
            static DWORD WINAPI run(void *self)
            {
                auto *p = static_cast<Playing *>(self);
                p->host->play(p->frames, *p->notes, p->paced);
                return 0;
            }
        } playing{host.get(), &notes, frames, paced};
        HANDLE thread = CreateThread(nullptr, 0, &Playing::run, &playing, 0, nullptr);
        ASSERT_NE(thread, nullptr);
        const HANDLE waits[] = {thread, window.woken};
        for (;;) {
            const DWORD woken = WaitForMultipleObjects(2, waits, FALSE, 120000);
            if (woken == WAIT_OBJECT_0 + 1 && lateBy > 0 && noteCame.exchange(false) &&
                applied.size() >= punctualNotes) {
                const int64_t until = host->rendered + lateBy;
                const DWORD since = GetTickCount();
                while (host->rendered < until && GetTickCount() - since < lateWithinMs &&
                       WaitForSingleObject(thread, 0) == WAIT_TIMEOUT)
                    WaitForSingleObject(host->progressed, 10);
            }
            handOver.Take([&](const HostRequest &r) {
                transport->OnHostNews(r);
                if ((r.code & 0xFFFF) < kHostStartAt) {
                    applied.push_back(host->rendered);
                }
            });
            if (woken != WAIT_OBJECT_0 + 1)
                break;
        }
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
    }

    drummer_song::PlaybackEnvironment environment;
    HMODULE provider = nullptr;
    std::unique_ptr<Host> host;
    IOPARAMS params;
    IQuorvaneSoundMngr *manager = nullptr;
    std::unique_ptr<CSong> song;
    ProgramOptions options;
    std::unique_ptr<TimelineHost> transportHost;
    std::unique_ptr<Transport> transport;
    Window window;
    HostNewsHandOver handOver{&Window::wake, &window};
    int64_t lateBy = 0;
    DWORD lateWithinMs = 0;
    size_t punctualNotes = 0;
    int64_t hostStart = 0;
    std::atomic<bool> noteCame{false};
    std::vector<int64_t> applied;
    struct PartOfTest {
        BridgedTimeline *test;
        int part;
    } parts[kPartCount] = {};
    SlowTrack *slowTrack = nullptr;
    static constexpr size_t kMostSent = 1 << 14;
    std::vector<SentHit> sent;
    std::atomic<size_t> sentCount{0};
};

// Sixteen notes switching between parts 1 and 2, each keeping the part's
// place in the loop: every hit falls where the first note's start put the
// half-note grid, and is the hit of the note's part, whether the host plays
// at the pace of its blocks or as fast as the program answers, and whether
// the window's thread (this one) applies each note while the host is held
// or after the host went on.
TEST_F(BridgedTimeline, EveryNoteKeepsThePartOnTheHostsTimeline)
{
    struct Run {
        const char *name;
        DWORD hold;
        bool paced;
    };
    const Run runs[] = {
        {"held, at the pace of the host's blocks", 20000, true},
        {"held, as fast as the program answers", 20000, false},
        {"past the hold, at the pace of the host's blocks", 0, true},
        {"past the hold, as fast as the program answers", 0, false},
    };
    // The first note at a block's start, the rest off the blocks' grid.
    const int64_t first = 20 * kBlock;
    std::vector<int64_t> notes;
    for (int n = 0; n < kNotes; ++n)
        notes.push_back(first + n * kNoteSpacing);
    const int64_t frames = notes.back() + 2 * kHitFrames;
    for (const Run &run : runs) {
        SCOPED_TRACE(run.name);
        HoldBound hold(run.hold);
        const std::vector<int64_t> hits = firstHitsAfterNotes(notes, frames, run.paced);
        ASSERT_EQ(hits.size(), notes.size());
        ASSERT_EQ(applied.size(), notes.size());
        // The softest of the hard part's hits and the loudest of the soft
        // part's.
        float softest[3] = {0.0f, 1e9f, 1e9f}, loudest[3] = {};
        for (int n = 0; n < kNotes; ++n) {
            // The grid of half notes from the first note on.
            int64_t due = first + (notes[n] - first + kHitFrames - 1) / kHitFrames * kHitFrames;
            // Past the hold, the hit at a start sounds late, at the first
            // block rendered once its note was applied.
            if (due == notes[n] && run.hold == 0) {
                EXPECT_GE(hits[n], due - 16) << "note " << n;
                EXPECT_LE(hits[n], std::max(due, applied[n]) + 2 * kBlock) << "note " << n;
            } else {
                EXPECT_NEAR(static_cast<double>(hits[n]), static_cast<double>(due), 16.0) << "note " << n;
            }
            if (hits[n] >= 0) {
                const float peak = peakFrom(host->left, hits[n]);
                // The part of the last note before the hit.
                const auto after = std::upper_bound(notes.begin(), notes.end(), hits[n]);
                const int part = 1 + static_cast<int>(after - notes.begin() - 1) % 2;
                softest[part] = std::min(softest[part], peak);
                loudest[part] = std::max(loudest[part], peak);
            }
        }
        EXPECT_GT(softest[1], 2.0f * loudest[2]) << "a note played the other part's hit";
        transport->Stop();
    }
}

constexpr int64_t kBar = 2 * kHitFrames;

// The note-ons of a part at the frames given, each once (a frame of 16 at
// most off, for the song's whole ticks), and no other.
void ExpectHitsAt(const std::vector<SentHit> &sent, const std::vector<int64_t> &frames)
{
    std::vector<int64_t> heard;
    for (const SentHit &hit : sent)
        heard.push_back(hit.frame);
    std::sort(heard.begin(), heard.end());
    std::string list;
    for (const int64_t at : heard) {
        list += ' ';
        list += std::to_string(at);
    }
    ASSERT_EQ(heard.size(), frames.size()) << "note-ons sent at" << list;
    for (size_t n = 0; n < frames.size(); ++n)
        EXPECT_NEAR(static_cast<double>(heard[n]), static_cast<double>(frames[n]), 16.0) << "hit " << n;
}

// A grid of hits: every step from the first frame, before the end.
std::vector<int64_t> gridFrom(int64_t first, int64_t step, int64_t end)
{
    std::vector<int64_t> frames;
    for (int64_t at = first; at < end; at += step)
        frames.push_back(at);
    return frames;
}

// A host at its pace does not wait for a program whose window's thread
// applies a note past the hold (the host went on by the lateness given):
// each hit is sent once. A note of the part that plays goes on with what
// it played, so every hit falls on its frame; a switch plays the new
// part's hit it passed over late, at the first block rendered once the
// note was applied, when that lies at most 50 ms back, and skips it
// further back, as a jump does; two notes applied in one take each start
// their part at their own frame, and two of the part that plays go on with
// what it played before the take. The first note, which starts the part,
// is applied before the others; the hits from the second note's on count.
TEST_F(BridgedTimeline, ANoteAppliedLateInRealTimeSendsEachHitOnce)
{
    const int64_t first = 20 * kBlock;
    const int64_t step = kSixteenthFrames;
    const int64_t switchAt = first + kHitFrames;
    // Half a sixteenth past the bar's end: no hit on the last frame.
    const int64_t end = switchAt + kBar + step / 2;
    // Two notes around a hit of both parts, 34 ms apart, applied together.
    const int64_t noteA = switchAt - 1200, noteB = switchAt + 300;
    const int64_t lateBound = kRate * CSong::kLateMs / 1000;
    struct Case {
        const char *name;
        std::vector<int32_t> codes;
        std::vector<int64_t> notes;
        int64_t late; // frames the host plays on before the late note is applied
        int part;     // whose hits are checked, from the second note's frame on
        std::vector<int64_t> hits;
        bool passedOver; // the part's hit at the switch, passed over
    };
    std::vector<int64_t> soft; // part 2's half notes from its note on
    for (const int64_t at : gridFrom(first, kHitFrames, end))
        if (at >= noteB)
            soft.push_back(at);
    const std::vector<int64_t> fromSwitch = gridFrom(switchAt, step, end);
    const std::vector<int64_t> afterSwitch = gridFrom(switchAt + step, step, end);
    const std::vector<int64_t> again = {first, switchAt, switchAt + kHitFrames};
    // Late by so much that a hit of the part lies within the last 50 ms
    // before the note is applied: the note's own, or the next one.
    const Case cases[] = {
        {"the playing part's note, 20 ms late", {16, 16, 16}, again, 882, 4, fromSwitch, false},
        {"the playing part's note, 170 ms late", {16, 16, 16}, again, 7500, 4, fromSwitch, false},
        {"a switch 20 ms late", {13, 16}, {first, switchAt}, 882, 4, afterSwitch, true},
        {"a switch 100 ms late", {13, 16}, {first, switchAt}, 4410, 4, afterSwitch, true},
        {"two notes applied in one take",
         {13, 16, 14},
         {first, noteA, noteB},
         noteB - noteA + 300,
         2,
         soft,
         false},
        // Applied about 1100 frames past the part's hit after them: the
        // song played it before the take, and it is not played again.
        {"two notes of the playing part applied in one take",
         {16, 16, 16},
         {first, noteA, noteB},
         switchAt + step + 1100 - noteA,
         4,
         fromSwitch,
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        host->noteCodes = c.codes;
        host->mode = Halvorin::kModeReplace;
        lateBy = c.late;
        lateWithinMs = 5000;
        punctualNotes = 1;
        playNotes(c.notes, end, true);
        transport->Stop();
        ASSERT_EQ(applied.size(), c.notes.size());
        EXPECT_GT(applied[1], c.notes[1] + kBlock) << "applied past the hold";
        std::vector<SentHit> sentHits;
        std::vector<int64_t> passed;
        for (const SentHit &hit : takeSent(c.part)) {
            if (c.passedOver && hit.frame >= switchAt - 16 && hit.frame < switchAt + step - 16)
                passed.push_back(hit.frame);
            else if (hit.frame >= c.notes[1] - 16)
                sentHits.push_back(hit);
        }
        ExpectHitsAt(sentHits, c.hits);
        if (!c.passedOver)
            continue;
        // The first block after the start begins past the frame the note
        // was applied at, a block or two at most.
        ASSERT_LE(passed.size(), 1u) << "the passed-over hit sent more than once";
        if (applied[1] + 2 * kBlock <= switchAt + lateBound) {
            EXPECT_EQ(passed.size(), 1u) << "the hit passed over less than 50 ms back is lost";
        }
        if (applied[1] > switchAt + lateBound) {
            EXPECT_TRUE(passed.empty()) << "a hit passed over more than 50 ms back is sent late";
        }
        for (const int64_t at : passed) {
            EXPECT_GE(at, applied[1]);
            EXPECT_LE(at, applied[1] + 2 * kBlock);
        }
    }
}

// A bounce: the host renders as fast as the program answers, once saying
// it renders off line and once not (two seconds of it, before the first
// note, show its pace). Each note switches the part, or starts the part that
// plays again, off the beat; the window's thread (this one) is held 150 ms
// at each note and the render thread slowed now and then: every sample is
// the bounce's undisturbed, when each note is applied at once.
TEST_F(BridgedTimeline, ABounceIsTheSameHoweverLateTheProgramsThreadsAre)
{
    const int64_t first = 2 * kRate + 20 * kBlock;
    std::vector<int64_t> notes;
    for (int n = 0; n < 8; ++n)
        notes.push_back(first + n * (kBar + 7 * kFramesOf16Ticks));
    const int64_t frames = notes.back() + kBar;
    host->noteCodes = {13, 16, 16, 14, 13, 13, 16, 14};
    for (const bool says : {false, true}) {
        SCOPED_TRACE(says ? "the host says it renders off line" : "the host does not say");
        host->mode = Halvorin::kModeReplace | (says ? Halvorin::kModeOffline : 0);
        lateBy = 0;
        playNotes(notes, frames, false);
        transport->Stop();
        const std::vector<float> undisturbed = host->left;
        float loudest = 0.0f;
        for (const float sample : undisturbed)
            loudest = std::max(loudest, std::fabs(sample));
        EXPECT_GT(loudest, 0.0f) << "the parts were heard";
        lateBy = frames;
        lateWithinMs = 150;
        slowTrack->slow = true;
        playNotes(notes, frames, false);
        slowTrack->slow = false;
        transport->Stop();
        ASSERT_EQ(applied.size(), notes.size());
        int64_t differ = 0, firstDiffer = -1;
        for (size_t i = 0; i < undisturbed.size(); ++i)
            if (host->left[i] != undisturbed[i]) {
                ++differ;
                if (firstDiffer < 0)
                    firstDiffer = static_cast<int64_t>(i);
            }
        EXPECT_EQ(differ, 0) << "from frame " << firstDiffer;
    }
}

} // namespace
