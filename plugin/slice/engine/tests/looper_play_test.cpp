// A slice's real-time walk: what each event becomes (resolution, offsets,
// maps, fixed note, quantize, swing, humanize), where cycles start and wrap,
// and how a jump of the host's position resyncs.
#include "plugin/slice/engine/tests/fake_slice_host.h"

#include <gtest/gtest.h>

#include <tuple>

namespace {

using namespace Quorvane;
using namespace Quorvane::LoopSlice;
using namespace slice_test;

using Played = std::tuple<int32_t, int, int, int32_t>; // time, note, velocity, duration

// Flattens the recorded events to (time, data1, data2, duration) so a whole run compares in one
// expectation; the event's kind is dropped.
std::vector<Played> played(const RecordingContext &context)
{
    std::vector<Played> out;
    for (const CMidiTrack::Event &e : context.events)
        out.emplace_back(e.time, e.data1, e.data2, e.duration);
    return out;
}

struct SliceTest : ::testing::Test {
    FakeSliceHost host;
    // Slice index 4 over the fake host; each test gives it its pattern before playing.
    Looper looper{host, 4};
};

TEST_F(SliceTest, EventsRepeatEveryMeasureFromTheCycleStart)
{
    // At 480 ticks per quarter a measure is 1920 ticks. The notes at 0 and 960 (the first lasting
    // 60 by default) fill one measure, so playing 0..3839 gives two passes: 0, 960, 1920, 2880.
    givePattern(looper, 480, {note(0, 36, 100), note(960, 38, 90, 120)});
    RecordingContext context(480);
    looper.play(0, 3839, context);
    // Velocities are expected through the slice's velocity table, as play sends them.
    const int v100 = looper.mapVelocity(100);
    const int v90 = looper.mapVelocity(90);
    EXPECT_EQ(played(context),
              (std::vector<Played>{
                  {0, 36, v100, 60}, {960, 38, v90, 120}, {1920, 36, v100, 60}, {2880, 38, v90, 120}}));
    EXPECT_EQ(looper.loopLength(context), 1920) << "a loop ends on the measure line after its last note";
    EXPECT_EQ(looper.nextCycleStart(100, context), 3840);
}

TEST_F(SliceTest, BlocksDownToOneTickPlayWhatOneBlockPlays)
{
    // Humanize makes every note draw from the slice's generator, so equal output also proves the
    // split walk draws in the same order.
    host.humanize = 20;
    givePattern(looper, 240, {note(0, 36, 100), note(120, 42, 60), note(470, 38, 110, 30)});
    RecordingContext whole(960);
    // Both loopers get the same seed, so they draw the same sequence.
    looper.seedRandom(77);
    looper.play(0, 9999, whole);

    Looper again(host, 4);
    givePattern(again, 240, {note(0, 36, 100), note(120, 42, 60), note(470, 38, 110, 30)});
    again.seedRandom(77);
    RecordingContext pieces(960);
    // Block sizes run 1, 2, ..., 7, 1, 2, ..., with the last block cut at 9999, so blocks start
    // and end inside notes and on them.
    for (int32_t at = 0, size = 1; at <= 9999; at += size, size = size % 7 + 1)
        again.play(at, std::min(9999, at + size - 1), pieces);
    EXPECT_EQ(played(pieces), played(whole));
    // The pattern fits one measure of 960 pattern ticks, which is 3840 host ticks at 960: cycles
    // start at 0, 3840 and 7680, and the third one's last note (470 becomes 1880, at 9560) still
    // lies before 9999, so there are three notes per cycle.
    EXPECT_EQ(whole.events.size(), 3u * 3);
}

TEST_F(SliceTest, WhatAnEventBecomes)
{
    DrumMap engineMap;
    // The engine's map sends 36 to 35, so a slice map keyed on 35 sees the engine's result.
    engineMap.setNote(36, 35);
    struct Case {
        const char *what;
        int32_t hostRate;
        std::function<void(FakeSliceHost &)> engine;
        std::function<void(SliceContent &)> slice;
        CMidiTrack::Event in;
        Played out;
    };
    const auto none = [](FakeSliceHost &) {};
    const auto plain = [](SliceContent &) {};
    // Worked numbers: at 960 host ticks the pattern's 480 doubles times and lengths (240 to 480,
    // 60 to 120, offset 30 to 60, so 540). Quantize uses 120-tick cells: 209 lies 89 past 120,
    // under three quarters (90), and moves back; 210 lies 90 past and moves to 240.
    const Case cases[] = {
        {"pattern ticks become host ticks", 960, none, plain, note(240, 38, 100, 60), {480, 38, 100, 120}},
        {"a host resolution of 0 counts as 480", 0, none, plain, note(240, 38, 100, 60), {240, 38, 100, 60}},
        {"the time offset counts 480 to the quarter",
         960,
         none,
         [](SliceContent &c) { c.timeOffset = 30; },
         note(240, 38, 100, 60),
         {540, 38, 100, 120}},
        {"velocity offset, clamped before the table",
         480,
         none,
         [](SliceContent &c) { c.velocityOffset = 100; },
         note(0, 38, 90),
         {0, 38, 127, 60}},
        {"key offset, clamped",
         480,
         none,
         [](SliceContent &c) { c.keyOffset = 100; },
         note(0, 38, 100),
         {0, 127, 100, 60}},
        {"the engine's map, then the slice's",
         480,
         [&](FakeSliceHost &h) { h.map = engineMap; },
         [](SliceContent &c) { c.drumMap.setNote(35, 41); },
         note(0, 36, 100),
         {0, 41, 100, 60}},
        {"a fixed note replaces the slice's map, then the key offset",
         480,
         [&](FakeSliceHost &h) { h.map = engineMap; },
         [](SliceContent &c) {
             // 36 becomes 35 by the engine's map; the fixed note 67 stands in place of the slice's
             // 41, and the key offset of -2 gives 65.
             c.fixedNoteOn = true;
             c.fixedNote = 67;
             c.drumMap.setNote(35, 41);
             c.keyOffset = -2;
         },
         note(0, 36, 100),
         {0, 65, 100, 60}},
        {"quantize: late by up to three quarters of a cell moves back",
         480,
         [](FakeSliceHost &h) { h.quantize = true; },
         plain,
         note(209, 38, 100),
         {120, 38, 100, 60}},
        {"quantize: the last quarter before a line moves forward",
         480,
         [](FakeSliceHost &h) { h.quantize = true; },
         plain,
         note(210, 38, 100),
         {240, 38, 100, 60}},
        {"swing stretches the even cells",
         480,
         [](FakeSliceHost &h) {
             // Index 2 gives 120-tick cells. At 100 percent the even cell [0,120) stretches to
             // [0,180), so a 60-tick note there lasts 90.
             h.swing = 100;
             h.swingIndex = 2;
         },
         plain,
         note(0, 38, 100, 60),
         {0, 38, 100, 90}},
        {"swing moves the odd cells late",
         480,
         [](FakeSliceHost &h) {
             // The odd cell [120,240) is squeezed into [180,240): a note at 120 starts at 180 and
             // its 60 ticks become 30.
             h.swing = 100;
             h.swingIndex = 2;
         },
         plain,
         note(120, 38, 100, 60),
         {180, 38, 100, 30}},
        {"a note over two cells changes by the difference of their shifts",
         480,
         [](FakeSliceHost &h) {
             // At 50 percent the odd cell starts at 150: start 60 scales to 75, end 180 lands at
             // 150 + 60 × 0.75 = 195, so the length stays 120.
             h.swing = 50;
             h.swingIndex = 2;
         },
         plain,
         note(60, 38, 100, 120),
         {75, 38, 100, 120}},
        {"swing cells of eighths",
         480,
         [](FakeSliceHost &h) {
             // Index 1 gives 240-tick cells. 240 opens an odd cell, so it moves 120 late to 360
             // and its 60 ticks halve to 30.
             h.swing = 100;
             h.swingIndex = 1;
         },
         plain,
         note(240, 38, 100, 60),
         {360, 38, 100, 30}},
        {"swing percent 0 leaves times and lengths",
         480,
         [](FakeSliceHost &h) { h.swingIndex = 2; },
         plain,
         note(130, 38, 100, 70),
         {130, 38, 100, 70}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Every case gets its own host and slice, so no setting carries into the next.
        FakeSliceHost h;
        c.engine(h);
        Looper slice(h, 4);
        // A second note keeps the velocity table's points apart.
        givePattern(slice, 480, {c.in, note(1800, 50, 1)}, c.slice);
        RecordingContext context(c.hostRate);
        // Half a measure in host ticks (doubled at 960): the case's note falls inside, while the
        // second note (1800, or 3600 at 960) does not.
        slice.play(0, 959 * (c.hostRate > 480 ? 2 : 1), context);
        ASSERT_FALSE(context.events.empty());
        const Played out = played(context).front();
        EXPECT_EQ(std::get<0>(out), std::get<0>(c.out));
        EXPECT_EQ(std::get<1>(out), std::get<1>(c.out));
        const int velocity = std::get<2>(c.out);
        EXPECT_EQ(std::get<2>(out), slice.mapVelocity(velocity))
            << "velocity " << velocity << " through the table";
        EXPECT_EQ(std::get<3>(out), std::get<3>(c.out));
    }
}

TEST_F(SliceTest, HumanizeMovesEachNoteByUpToTheRange)
{
    // A range of 9 gives offsets from -9 to 9, 19 values, drawn once per note in play order.
    host.humanize = 9;
    givePattern(looper, 480, {note(0, 36, 64), note(480, 36, 64), note(960, 36, 64), note(1440, 36, 64)});
    looper.seedRandom(1234);
    RecordingContext context(480);
    looper.play(0, 1919, context);
    // A generator with the slice's seed reproduces the draws the test expects.
    HumanizeRandom random(1234);
    ASSERT_EQ(context.events.size(), 4u);
    const int base = looper.mapVelocity(64);
    for (const CMidiTrack::Event &e : context.events) {
        const int32_t expected = random.next() % 19 - 9;
        EXPECT_EQ(e.data2, base + expected);
    }
}

TEST_F(SliceTest, AJumpOfTheHostsPositionResyncsToItsCycle)
{
    // A time offset of a quarter moves the cycle starts to 480 + k × 1920, so the notes sound at
    // 480 and 1440 in each cycle.
    givePattern(looper, 480, {note(0, 36, 100), note(960, 38, 100)},
                [](SliceContent &c) { c.timeOffset = 480; });
    RecordingContext context(480);
    looper.play(0, 959, context);
    context.events.clear();
    // From 4000 the cycle started at 1920 + 480: its second half-measure
    // has passed, the next cycle brings both notes.
    looper.play(4000, 5000, context);
    // That cycle is followed by one starting at 4320, whose first note sounds there; its second
    // note, at 5280, lies past 5000.
    EXPECT_EQ(played(context), (std::vector<Played>{{4320, 36, looper.mapVelocity(100), 60}}));
    context.events.clear();
    // A jump back the same way.
    looper.play(100, 1500, context);
    // The cycle around 100 began at -1440, so both of its notes have passed; the one from 480
    // sounds at 480 and 1440, both before 1500.
    EXPECT_EQ(std::get<0>(played(context).front()), 480);
    EXPECT_EQ(std::get<0>(played(context).back()), 1440);
}

TEST_F(SliceTest, MutedSlicesAreSilentUnlessSoloedAndOnlyNotesAndPressuresPlay)
{
    givePattern(looper, 480,
                {note(0, 36, 100), note(10, 7, 100, 0, CMidiTrack::Event::Controller),
                 note(20, 1, 0, 0, CMidiTrack::Event::ProgramChange),
                 note(30, 0, 64, 0, CMidiTrack::Event::PitchBend),
                 note(40, 36, 50, 0, CMidiTrack::Event::KeyPressure),
                 note(50, 0, 70, 0, CMidiTrack::Event::ChannelPressure)});
    RecordingContext context(480);
    looper.play(0, 1919, context);
    std::vector<int32_t> kinds;
    for (const auto &e : context.events)
        kinds.push_back(e.kind);
    // Only three of the six events come through, in pattern order.
    EXPECT_EQ(kinds, (std::vector<int32_t>{0, 1, 4}));

    looper.setMute(true, false);
    context.events.clear();
    looper.play(1920, 3839, context);
    // A muted slice plays nothing over a whole measure.
    EXPECT_TRUE(context.events.empty());
    looper.setSolo(true);
    looper.play(3840, 5759, context);
    // A solo overrides the mute: the same three events come through again.
    EXPECT_EQ(context.events.size(), 3u);
    // While another slice is soloed, an unmuted one rests.
    looper.setSolo(false);
    looper.setMute(false, false);
    // The host reports a solo that is not this slice's.
    host.solo = true;
    context.events.clear();
    looper.play(5760, 7679, context);
    EXPECT_TRUE(context.events.empty());
}

TEST_F(SliceTest, APreviewPlaysTheNoteAsTheSliceMapsIt)
{
    host.map.setNote(36, 35);
    givePattern(looper, 480, {note(0, 36, 100)}, [](SliceContent &c) {
        c.drumMap.setNote(35, 40);
        c.keyOffset = 2;
    });
    // Host map 36 to 35, slice map 35 to 40, key offset +2: the preview sounds 42, with the fixed
    // velocity and length checked below rather than the pattern's 100.
    looper.preview(36);
    ASSERT_EQ(host.previews.size(), 1u);
    EXPECT_EQ(host.previews[0].data1, 42);
    EXPECT_EQ(host.previews[0].data2, 110);
    EXPECT_EQ(host.previews[0].duration, 960);
}

// A context whose measures have no length: every time rounds to 0.
class FlatContext : public RecordingContext {
public:
    FlatContext() : RecordingContext(4) {}
    // Every bar, beat and tick converts to 0, so a measure has no length.
    int32_t toTime(int32_t, int32_t, int32_t) override { return 0; }
};

TEST_F(SliceTest, LoopsAndSwingCellsAreAtLeastOneTick)
{
    host.swing = 100;
    host.swingIndex = 4;
    host.quantize = true;
    givePattern(looper, 4, {note(0, 36, 100, 1)});
    FlatContext context;
    // With measures of no length the loop is held at one tick rather than 0.
    EXPECT_EQ(looper.loopLength(context), 1);
    looper.play(0, 10, context);
    // Swing and quantize on, with zero-length cells held at one tick, still give one note per tick
    // over 0..10, and play returns.
    EXPECT_EQ(context.events.size(), 11u) << "one note on every tick, and the walk ends";
}

TEST_F(SliceTest, HugeOffsetsAndTimesStayIn32Bits)
{
    // A note of 2e9 ticks at 480: 4e9 at 960, past the 32-bit range, so its
    // loop is the whole range (2^31 - 1 ticks). The offset of 2^31 - 1001
    // at 480 is 2^32 - 2002 at 960: the cycle that began 2^31 - 1 ticks
    // before 0 sounds the note 2000 ticks before the end of the range.
    givePattern(looper, 480, {note(0, 36, 100, 2000000000)},
                [](SliceContent &c) { c.timeOffset = INT32_MAX - 1000; });
    RecordingContext context(960);
    EXPECT_EQ(looper.loopLength(context), INT32_MAX);
    // The last 5000 ticks before the end of the range.
    looper.play(INT32_MAX - 5000, INT32_MAX - 1, context);
    EXPECT_EQ(played(context), (std::vector<Played>{{INT32_MAX - 2000, 36, 100, INT32_MAX}}))
        << "the note's length ends at the end of the range";
}

} // namespace
