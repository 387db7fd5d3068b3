/*
 * Checks how the fill engine prepares a selected pattern before it plays: moving notes onto
 * enabled instruments, moving the notes of switched-off instruments, quantizing, shifting to the
 * first bar, auto-transforming, and reading the duration profile from the registry. Each test
 * writes a MIDI pattern into the sandbox, changes the drum set or the engine's settings, selects
 * the pattern, and reads back what the loopers play as a map from note number to tick times. Drum
 * set changes are followed by refreshInstruments before selectPattern.
 */
#include "plugin/fill/engine/tests/engine_fixture.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace {

using namespace Quorvane;
using namespace engine_test;

class FillPreparationTest : public ::testing::Test {
protected:
    // Each entry maps a played note number to the list of tick times at which it sounds, taken
    // from this fixture's engine.
    std::map<int, std::vector<int32_t>> played() { return engine_test::played(engine); }

    // Clears the flag of all 128 notes first, so only the listed notes end up enabled, each on its
    // given instrument slot; an empty list leaves nothing enabled. refreshInstruments at the end
    // applies the drum set changes.
    void enableOnly(std::initializer_list<std::pair<int, int>> notesAndSlots)
    {
        for (int n = 0; n < 128; ++n)
            engine.drumSet().setNoteFlag(n, 0);
        for (auto [note, slot] : notesAndSlots) {
            engine.drumSet().setNoteFlag(note, 1);
            engine.drumSet().setInstrument(note, slot);
        }
        engine.refreshInstruments();
    }

    // Declared before the engine, so it is built first and destroyed last, because members are
    // constructed in declaration order.
    EngineSandbox sandbox;
    TestEngine engine;
};

// Both kick hits on note 36, at 0 and 960, land on note 35, the only enabled note, with their
// times kept.
TEST_F(FillPreparationTest, KickMovesToTheOnlyEnabledBassDrum)
{
    writePattern(sandbox, "", "Kick_1.mid", {{0, 36, 100}, {960, 36, 100}});
    enableOnly({{35, 1}});
    engine.selectPattern("", "Kick_1.mid");
    const auto notes = played();
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes.begin()->first, 35);
    EXPECT_EQ(notes.at(35), (std::vector<int32_t>{0, 960}));
}

// Only the set of played notes is compared, so note 60, which no kit instrument claims, must also
// keep its number.
TEST_F(FillPreparationTest, NothingEnabledPlaysThePatternUnchanged)
{
    writePattern(sandbox, "", "Mix_1.mid", {{0, 36, 100}, {240, 42, 100}, {480, 38, 100}, {720, 60, 100}});
    enableOnly({});
    engine.selectPattern("", "Mix_1.mid");
    const auto notes = played();
    EXPECT_EQ(std::set<int>({36, 38, 42, 60}), [&] {
        std::set<int> s;
        for (auto &[n, t] : notes)
            s.insert(n);
        return s;
    }());
}

// Hats on 42, 44 and 46 with rides 51 and 53 enabled: the hits at 0 and 480 are expected on 51,
// the one at 960 on 53.
TEST_F(FillPreparationTest, HiHatsSpreadOverTwoRides)
{
    writePattern(sandbox, "", "Hats_1.mid", {{0, 42, 100}, {480, 44, 100}, {960, 46, 100}});
    enableOnly({{51, 3}, {53, 4}});
    engine.selectPattern("", "Hats_1.mid");
    const auto notes = played();
    EXPECT_EQ(notes.at(51), (std::vector<int32_t>{0, 480}));
    EXPECT_EQ(notes.at(53), (std::vector<int32_t>{960}));
}

// Only the three hi-hat notes are switched off and the rest of the default kit stays enabled; the
// open hi-hat at 0 must then sound on 49 alone.
TEST_F(FillPreparationTest, OpenHiHatGoesToAnEnabledCrashFirst)
{
    writePattern(sandbox, "", "Open_1.mid", {{0, 46, 100}});
    for (int note : {42, 44, 46})
        engine.drumSet().setNoteFlag(note, 0);
    engine.refreshInstruments();
    engine.selectPattern("", "Open_1.mid");
    const auto notes = played();
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes.begin()->first, 49);
}

// The cymbal step and the random move take every note of the group that the
// copy uses, not only the ones that lost their instrument.
TEST_F(FillPreparationTest, EveryUsedNoteOfAGroupWithALostInstrumentMoves)
{
    // enabled notes get their flag and slot; slots notes get a slot without being enabled;
    // expected is the whole played map.
    struct Case {
        const char *what;
        std::vector<std::pair<int, int>> enabled; // note, instrument slot
        std::vector<std::pair<int, int>> slots;   // further note, slot
        std::map<int, std::vector<int32_t>> expected;
    };
    const Case cases[] = {
        {"42 used but not enabled, 46 enabled and used, 49 enabled: the open hi-hat moves to the crash and "
         "the closed one takes its place",
         {{46, 3}, {49, 5}},
         {},
         {{46, {0}}, {49, {480}}}},
        {"only 60 enabled, 46 kept by the first looper: no group of the hi-hats' preferences has a target, "
         "both hi-hats go to the one target",
         {{60, 1}},
         {{46, 0}},
         {{60, {0, 480}}}},
    };
    int number = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A new file name per case, because selecting the pattern that is already playing does
        // nothing.
        const std::string name = "Hats_" + std::to_string(++number) + ".mid";
        writePattern(sandbox, "", name.c_str(), {{0, 42, 100}, {480, 46, 100}});
        // Starts each case with no note enabled; the case's notes are then enabled on their slots.
        enableOnly(std::initializer_list<std::pair<int, int>>{});
        for (auto [note, slot] : c.enabled) {
            engine.drumSet().setNoteFlag(note, 1);
            engine.drumSet().setInstrument(note, slot);
        }
        for (auto [note, slot] : c.slots)
            engine.drumSet().setInstrument(note, slot);
        engine.refreshInstruments();
        engine.selectPattern("", name.c_str());
        // The whole map is compared, so no note beyond the expected ones may sound.
        EXPECT_EQ(played(), c.expected);
    }
}

// Notes-off on looper 2: note 38 must vanish and its hit at 480 must sound on 50; the kick at 0 is
// not checked.
TEST_F(FillPreparationTest, NotesOffMovesAnInstrumentsNotesElsewhere)
{
    writePattern(sandbox, "", "Snare_1.mid", {{0, 36, 100}, {480, 38, 100}});
    engine.getLooper(2)->setNotesOff(true);
    engine.selectPattern("", "Snare_1.mid");
    const auto notes = played();
    EXPECT_EQ(notes.count(38), 0u);
    EXPECT_EQ(notes.at(50), (std::vector<int32_t>{480})) << "the snare goes to the highest tom";
}

TEST_F(FillPreparationTest, QuantizeSnapsAndTrimsToTheFill)
{
    // With the 240-tick grid, 7 rounds to 0, 125 rounds up to 240 because it is past the halfway
    // point of 120, and 1919 rounds to 1920.
    writePattern(sandbox, "", "Loose_1.mid", {{7, 36, 100}, {125, 38, 100}, {1919, 42, 100}});
    engine.setQuantizeDur(8, false); // eighths: 240 ticks
    engine.setQuantizeOn(true, false);
    engine.selectPattern("", "Loose_1.mid");
    const auto notes = played();
    EXPECT_EQ(notes.at(36), (std::vector<int32_t>{0}));
    EXPECT_EQ(notes.at(38), (std::vector<int32_t>{240}));
    EXPECT_EQ(notes.count(42), 0u) << "rounded onto the fill's end: dropped";
}

// The single note at 2 * 1920 + 480 = 4320 is expected at 480, two whole bars earlier; the fill
// reports a length of 960.
TEST_F(FillPreparationTest, PatternsMoveToTheirFirstBar)
{
    writePattern(sandbox, "", "Late_1.mid", {{1920 * 2 + 480, 36, 100}});
    engine.selectPattern("", "Late_1.mid");
    EXPECT_EQ(played().at(36), (std::vector<int32_t>{480}));
    EXPECT_EQ(engine.fillLength(), 960);
}

TEST_F(FillPreparationTest, AutoTransformAndCompareToggle)
{
    writePattern(
        sandbox, "", "Groove_1.mid",
        {{0, 36, 100}, {240, 42, 100}, {480, 38, 100}, {720, 42, 100}, {960, 45, 100}, {1440, 49, 100}});
    engine.selectPattern("", "Groove_1.mid");
    const auto before = played();
    // A fixed seed makes the random choices of autoTransform repeat from run to run.
    srand(7);
    engine.autoTransform(false);
    EXPECT_TRUE(engine.saidChanged("Grindelvosket::LoadAndRearrange"));
    const uint8_t *remap = engine.remapTable();
    // A permutation: no two notes end on one.
    std::set<int> images;
    // If two of the five used notes were mapped onto one target, the set would hold fewer than
    // five values.
    for (int n : {36, 38, 42, 45, 49})
        images.insert(remap[n]);
    EXPECT_EQ(images.size(), 5u);
    size_t hits = 0;
    for (auto &[n, t] : played())
        hits += t.size();
    EXPECT_GT(hits, 0u);

    // Stored before toggling, so the second toggle can be checked to come back to the same state,
    // whichever it was.
    const bool transformed = !engine.isUntransformed();
    engine.toggleOriginal();
    EXPECT_TRUE(engine.isUntransformed());
    EXPECT_EQ(played(), before);
    engine.toggleOriginal();
    EXPECT_EQ(!engine.isUntransformed(), transformed);
}

TEST_F(FillPreparationTest, QuantizeDropsDoubledNotes)
{
    // Two snare hits ten ticks apart: one step of the 32nd grid.
    writePattern(sandbox, "", "Flam_1.mid", {{0, 38, 100}, {10, 38, 90}, {480, 38, 100}});
    engine.selectPattern("", "Flam_1.mid");
    // Quantize is switched on only after the pattern is selected; the next read must already show
    // the grid's effect.
    EXPECT_EQ(played().at(38), (std::vector<int32_t>{0, 10, 480})) << "without quantize both stay";
    engine.setQuantizeDur(32, false);
    engine.setQuantizeOn(true, false);
    EXPECT_EQ(played().at(38), (std::vector<int32_t>{0, 480})) << "on one step they are one";
}

TEST_F(FillPreparationTest, AutoTransformPrefersTheSameKindOfInstrument)
{
    // A snare alone: every enabled instrument is a candidate, weighted by
    // its group's place in the snare's preferences and doubled for the
    // drums (the snare's own kind) against the cymbals.
    writePattern(sandbox, "", "Snare_1.mid", {{0, 38, 100}, {480, 38, 100}});
    engine.selectPattern("", "Snare_1.mid");
    // With these seeds the choice falls on toms every time; counted without
    // the kind, it would be 50, 41, 46, 42 and 42: two of them hi-hats.
    const int expected[] = {45, 45, 45, 45, 47};
    // Each seed has to start from the untransformed arrangement; one toggle may land on the
    // transformed one, so a second toggle follows when needed, and the assertion guards the rule.
    for (unsigned seed = 1; seed <= 5; ++seed) {
        engine.toggleOriginal(); // back to the untransformed arrangement
        if (!engine.isUntransformed())
            engine.toggleOriginal();
        ASSERT_TRUE(engine.isUntransformed());
        srand(seed);
        engine.autoTransform(false);
        EXPECT_EQ(engine.remapTable()[38], expected[seed - 1]) << "seed " << seed;
    }
}

// toggleInstrument flips note 36's flag: the first call clears it and moves the kick elsewhere,
// the second brings the kick back.
TEST_F(FillPreparationTest, ToggleInstrumentRebuilds)
{
    writePattern(sandbox, "", "Kick_1.mid", {{0, 36, 100}});
    engine.selectPattern("", "Kick_1.mid");
    engine.toggleInstrument(36);
    EXPECT_EQ(engine.drumSet().noteFlag(36), 0);
    EXPECT_EQ(played().count(36), 0u) << "the kick moved to another bass drum target";
    engine.toggleInstrument(36);
    EXPECT_EQ(played().count(36), 1u);
}

// No engine member, because each test must write the registry value before it creates its engines.
class DurationProfileTest : public ::testing::Test {
protected:
    EngineSandbox sandbox;
};

TEST_F(DurationProfileTest, LengthZeroKeepsThePatternsDurations)
{
    HKEY key = nullptr;
    // The Durations key sits under the sandbox's own registry path in HKEY_CURRENT_USER, and
    // Length is set to the DWORD 0.
    const std::string path = "Software\\" + sandbox.registryPath() + "\\Durations";
    ASSERT_EQ(
        RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
        ERROR_SUCCESS);
    const DWORD zero = 0;
    RegSetValueExA(key, "Length", 0, REG_DWORD, reinterpret_cast<const BYTE *>(&zero), sizeof(zero));
    RegCloseKey(key);
    writePattern(sandbox, "", "Kick_1.mid", {{0, 36, 100}});
    TestEngine engine;
    engine.selectPattern("", "Kick_1.mid");
    CMidiTrack track;
    // Looper 1 holds the kick; its one written event must keep the duration read from the pattern
    // file.
    engine.getLooper(1)->writeInto(track);
    ASSERT_EQ(track.getEventCount(), 1u);
    EXPECT_EQ(track.events().front().duration, 60) << "the file's own duration";

    HKEY drop = nullptr;
    // With Length deleted, a newly built engine gives the kick 4 * 480 / 32 = 60 ticks, a
    // thirty-second of a bar at 480 ticks per beat.
    RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, KEY_WRITE, &drop);
    RegDeleteValueA(drop, "Length");
    RegCloseKey(drop);
    TestEngine standard;
    standard.selectPattern("", "Kick_1.mid");
    CMidiTrack other;
    standard.getLooper(1)->writeInto(other);
    EXPECT_EQ(other.events().front().duration, 4 * 480 / 32);
}

} // namespace
