// The engine with the starter library: attach, collections and their
// default loops, parameters, a second instance, and what loop records do
// to the slices' names.
#include "plugin/slice/content/starter_loops.h"
#include "plugin/slice/engine/slice_module.h"
#include "plugin/slice/engine/tests/engine_fixture.h"
#include "plugin/slice/engine/tests/record_bytes.h"

#include "base/message_box.h"
#include "base/string_stream.h"
#include "plugin/fill/library/pattern_tree.h"
#include "testing/message_wait.h"
#include "testing/sandbox.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>

namespace {

using namespace Quorvane;
using namespace Quorvane::LoopSlice;
using namespace slice_test;

// The starter default loop's file names in slice order. A collection with no default loop fails
// the calling test.
std::vector<std::string> defaultFiles(const std::string &collection)
{
    LoopRecord record;
    EXPECT_TRUE(StarterLoops::defaultLoop(collection, record));
    std::vector<std::string> files;
    for (const SliceRecord &slice : record.slices)
        files.push_back(slice.file);
    return files;
}

// Each test gets a private registry root and a data folder with the starter library, so engines
// start from the same files.
struct EngineTest : ::testing::Test {
    EngineSandbox sandbox;
};

TEST_F(EngineTest, AttachTakesTheFirstCollectionAndItsDefaultLoop)
{
    TestEngine engine;
    // Before attach the engine has no pattern level. Attach takes level 0 and the first
    // collection, "16 Funk", whose leading 16 gives grid 2.
    EXPECT_EQ(engine.patternLevel(), -1);
    engine.attach();
    EXPECT_TRUE(engine.isAttached());
    EXPECT_EQ(engine.collectionName(), "16 Funk");
    EXPECT_EQ(engine.swingDurationIndex(), 2);
    EXPECT_EQ(engine.patternLevel(), 0);
    // Expected folders in slice order: slices 0 to 2 are percussion and start muted, as the loop
    // below checks.
    const char *folders[kSliceCount] = {
        "16 Funk\\4.Percussion\\Cowbell\\", "16 Funk\\4.Percussion\\Maracas\\",
        "16 Funk\\4.Percussion\\Conga\\",   "16 Funk\\3.Cymbal\\HH_Cl\\",
        "16 Funk\\2.Snare\\Snare\\",        "16 Funk\\1.Kick\\Kick\\",
    };
    for (int i = 0; i < kSliceCount; ++i) {
        const SliceContentPtr content = engine.slice(i).content();
        EXPECT_EQ(content->folder, folders[i]) << i;
        EXPECT_FALSE(content->events().empty()) << i;
        EXPECT_EQ(content->mute != 0, i <= 2) << i;
    }
    EXPECT_EQ(filesOf(engine), defaultFiles("16 Funk"));
    // The default loop breaks none of the engine's rules; the text shown on failure says which.
    EXPECT_EQ(engine.checkRules(kAllSlices).count, 0) << engine.checkRules(kAllSlices).text;
    EXPECT_EQ(engine.noteNames().getName(), "General MIDI Drums");
}

// Each collection switch must bring the grid its leading number gives and the starter default
// loop's files, with every folder inside that collection.
TEST_F(EngineTest, EachCollectionBringsItsGridAndItsDefaultLoop)
{
    TestEngine engine;
    engine.attach();
    const struct {
        const char *collection;
        int grid;
    } cases[] = {{"8 Shuffle", 1}, {"Straight Rock", 0}, {"16 Funk", 2}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.collection);
        // Cleared first, so said() sees only what this setVolume reported.
        engine.labels.clear();
        engine.setVolume(c.collection);
        EXPECT_EQ(engine.collectionName(), c.collection);
        EXPECT_EQ(engine.swingDurationIndex(), c.grid);
        EXPECT_EQ(filesOf(engine), defaultFiles(c.collection));
        for (int i = 0; i < kSliceCount; ++i) {
            EXPECT_EQ(folderComponent(engine.slice(i).content()->folder, 0), c.collection);
            EXPECT_FALSE(engine.slice(i).content()->events().empty()) << "read from disk or from the volume";
        }
        EXPECT_TRUE(engine.said("Vostrapellin::setVolume"));
    }
    // Switching to the current collection is a no-op and reports nothing.
    engine.labels.clear();
    engine.setVolume("16 Funk");
    EXPECT_TRUE(engine.labels.empty()) << "the same collection again changes nothing";
}

// A leading 16 gives grid 2 and a leading 8 or 08 gives grid 1. Any other number, a number glued
// to letters ("80s") or no number gives 0.
TEST(CollectionGrid, TheLeadingNumberChoosesTheGrid)
{
    const struct {
        const char *name;
        int grid;
    } cases[] = {{"16 Funk", 2},  {"16", 2},  {"8 Shuffle", 1}, {"8", 1}, {"08 Beat", 1},
                 {"160 Beat", 0}, {"80s", 0}, {"Straight", 0},  {"", 0},  {"4 Four", 0}};
    for (const auto &c : cases)
        EXPECT_EQ(Vostrapellin::gridOfCollection(c.name), c.grid) << c.name;
}

TEST_F(EngineTest, ParametersAreClamped)
{
    TestEngine engine;
    // The cases run in order on one engine, so the last sees the trigger low of 127 set by the
    // case before it and checks that the high end stops at 127.
    const struct {
        const char *what;
        std::function<void()> set;
        std::function<int32_t()> get;
        int32_t want;
    } cases[] = {
        {"swing above", [&] { engine.setSwingPc(150, false); }, [&] { return engine.swingPercent(); }, 100},
        {"swing below", [&] { engine.setSwingPc(-5, false); }, [&] { return engine.swingPercent(); }, 0},
        {"grid", [&] { engine.setSwingDurIdx(9, false); }, [&] { return engine.swingDurationIndex(); }, 4},
        {"dynamics above", [&] { engine.setVelocityDynamics(200); },
         [&] { return engine.velocityDynamics(); }, 150},
        {"dynamics below", [&] { engine.setVelocityDynamics(-200); },
         [&] { return engine.velocityDynamics(); }, -100},
        {"centre", [&] { engine.setVelocityCentre(101); }, [&] { return engine.velocityCentre(); }, 100},
        {"humanize", [&] { engine.setHumanizeVelo(300, false); }, [&] { return engine.humanizeRange(); },
         127},
        {"channel", [&] { engine.setOutputChannel(16); }, [&] { return engine.outputChannel(); }, 15},
        {"no channel", [&] { engine.setOutputChannel(-7); }, [&] { return engine.outputChannel(); }, -1},
        {"cycle", [&] { engine.setCycleMeasures(0); }, [&] { return engine.cycleMeasures(); }, 1},
        {"trigger low", [&] { engine.setTriggerLow(200); }, [&] { return engine.triggerLow(); }, 127},
        {"trigger high keeps within 127", [] {}, [&] { return engine.triggerHigh(); }, 127},
    };
    for (const auto &c : cases) {
        c.set();
        EXPECT_EQ(c.get(), c.want) << c.what;
    }
    // From 40 the range is ten notes wide again (40..49); the cycle, clamped to one measure, is
    // 1920 ticks.
    engine.setTriggerLow(40);
    EXPECT_EQ(engine.triggerHigh(), 49) << "back from the top, the range has its width again";
    EXPECT_EQ(engine.cycleLength(), 1920);
}

// The high end is the low plus nine, capped at 127: 120 gives 127, 36 gives 45 and 117 gives 126,
// so below the top the width comes back.
TEST_F(EngineTest, TheTriggerRangeKeepsItsWidthAcrossTheTop)
{
    TestEngine engine;
    engine.setTriggerEnabled(true);
    const struct {
        int32_t low;
        int32_t high;
    } steps[] = {{120, 127}, {127, 127}, {125, 127}, {118, 127}, {36, 45}, {0, 9}, {117, 126}};
    for (const auto &step : steps) {
        engine.setTriggerLow(step.low);
        EXPECT_EQ(engine.triggerLow(), step.low);
        EXPECT_EQ(engine.triggerHigh(), step.high) << step.low;
    }
    engine.setTriggerLow(36);
    // With the low at 36, the ten pads answer notes 36..45 and 46 answers nothing.
    for (int note = 36; note <= 45; ++note)
        EXPECT_TRUE(engine.isTrigger(note)) << "every pad answers: " << note;
    EXPECT_FALSE(engine.isTrigger(46));
}

TEST_F(EngineTest, ASoloedSliceAloneSoundsUntilItsSoloEnds)
{
    TestEngine engine;
    engine.attach();
    engine.setResolution(480);
    // Plays one measure starting at from and gives the set of note numbers played in it.
    const auto notesOf = [&engine](int32_t from) {
        engine.played.clear();
        engine.processRange(from, from + 1919);
        std::set<int> notes;
        for (const CMidiTrack::Event &e : engine.played)
            notes.insert(e.data1);
        return notes;
    };
    const int kick = engine.slice(kKick).content()->events().front().data1;
    // A muted kick is silent; soloed, it sounds alone even though muted. A second wantPlaySolo
    // ends the solo, so the kick is silent again and the other slices play.
    engine.slice(kKick).setMute(true, false);
    EXPECT_EQ(notesOf(0).count(kick), 0u);
    engine.wantPlaySolo(engine.slice(kKick));
    EXPECT_TRUE(engine.said("Vostrapellin::wantPlaySolo"));
    EXPECT_EQ(notesOf(1920), (std::set<int>{kick})) << "muted, but soloed";
    engine.wantPlaySolo(engine.slice(kKick));
    const std::set<int> after = notesOf(3840);
    EXPECT_EQ(after.count(kick), 0u);
    EXPECT_GT(after.size(), 1u);
}

// A second engine attached while one is live takes its whole state, stored pads included.
TEST_F(EngineTest, ASecondInstanceStartsAsACopyOfTheLiveOne)
{
    TestEngine first;
    first.attach();
    first.setSwingPc(35, false);
    first.setHumanizeVelo(12, false);
    first.slice(kKick).setParam(Looper::VelocityOffset, -9);
    first.selectPad(4, false);
    first.slice(kSnare).nextPattern(1, false, false);
    first.selectPad(0, false);
    {
        TestEngine second;
        second.attach();
        EXPECT_EQ(stateOf(second), stateOf(first));
        EXPECT_EQ(second.swingPercent(), 35);
        EXPECT_TRUE(second.padStored(4));
    }
    // Alone, an engine starts from the defaults (and the last "Globals").
    first.detach();
    // With the first detached there is no live engine to copy, so swing is back at 0.
    TestEngine alone;
    alone.attach();
    EXPECT_EQ(alone.swingPercent(), 0);
}

// "Globals" the engine cannot read are kept aside as they were when it
// attaches, the user is told once, and the engine's settings are stored
// anew at its exit; whole ones are taken at the start and written at the
// exit with what changed; an engine that never attached and changed
// nothing writes nothing over them.
TEST_F(EngineTest, GlobalsItCannotReadAreKeptAsideAndTheSettingsStoredAnew)
{
    // The bytes of a "Globals" value; only the version and the cycle in measures vary between
    // uses.
    const auto globals = [](int32_t version, int32_t cycle) {
        return Bytes()
            .i32(version)
            .drumMap("<default>")
            .str(NoteNamesProvider::kGeneralMidiSetName)
            .u8(0xFF) // keep the event's channel
            .u8(0)
            .i32(cycle)
            .u8(0)
            .u8(1)
            .u8(40)
            .u8(30)
            .u8(127)
            .u8(1)
            .get();
    };
    struct Case {
        const char *damage;
        std::string bytes;
    };
    // Version 11 is the one read, and each case damages the value differently: version 12, only 40
    // bytes, a cycle of 0, or three unrelated bytes.
    const Case cases[] = {
        {"a version it does not read", globals(12, 8)},
        {"cut short", globals(11, 8).substr(0, 40)},
        {"cycle measures out of range", globals(11, 0)},
        {"three stray bytes", std::string("\x01\x02\x03", 3)},
    };
    std::vector<std::string> told;
    // Records each message as caption and text and answers OK, so no real box waits for a click.
    setMessageBoxHook([&told](HWND, const char *text, const char *caption, UINT) {
        told.push_back(std::string(caption) + ": " + text);
        return IDOK;
    });
    for (const Case &c : cases) {
        SCOPED_TRACE(c.damage);
        ASSERT_TRUE(testing_support::setRegistryBytes(sandbox.registryPath(), "Globals", c.bytes));
        // Removes what an earlier case set aside, so each case starts with only the damaged value.
        RegDeleteKeyValueA(HKEY_CURRENT_USER, ("Software\\" + sandbox.registryPath()).c_str(),
                           "Globals unreadable");
        told.clear();
        {
            // The damaged value gives the defaults (cycle 4, triggers off); the engine's exit then
            // stores the cycle of 6.
            TestEngine engine;
            engine.attach();
            EXPECT_EQ(engine.cycleMeasures(), 4) << "the defaults";
            EXPECT_FALSE(engine.triggerEnabled());
            engine.setCycleMeasures(6);
        }
        // The set-aside copy holds the damaged bytes unchanged.
        EXPECT_EQ(testing_support::registryBytes(sandbox.registryPath(), "Globals unreadable"), c.bytes)
            << "kept aside as they were";
        // The message arrives only once messages are pumped.
        ASSERT_TRUE(testing_support::pumpUntil([&] { return !told.empty(); })) << "the user is told";
        {
            TestEngine next;
            next.attach();
            EXPECT_EQ(next.cycleMeasures(), 6) << "the settings are stored anew";
        }
        // Queued messages run before the count, so a second message from the engine that read the
        // rewritten value would show here.
        testing_support::runQueuedMessages();
        ASSERT_EQ(told.size(), 1u) << "once";
        EXPECT_EQ(told[0].rfind("Vostrapellin: The settings kept in the registry value \"Globals\"", 0), 0u)
            << told[0];
        EXPECT_NE(told[0].find("as the value \"Globals unreadable\""), std::string::npos) << told[0];
    }
    setMessageBoxHook(nullptr);
    // A whole version-11 value is read as written (cycle 8, triggers on), and the exit writes it
    // back with only the cycle changed to 3.
    ASSERT_TRUE(testing_support::setRegistryBytes(sandbox.registryPath(), "Globals", globals(11, 8)));
    {
        TestEngine engine;
        engine.attach();
        EXPECT_EQ(engine.cycleMeasures(), 8);
        EXPECT_TRUE(engine.triggerEnabled());
        engine.setCycleMeasures(3);
    }
    EXPECT_EQ(testing_support::registryBytes(sandbox.registryPath(), "Globals"), globals(11, 3));
    {
        // Built and destroyed without attach or change: the value stays as the last engine wrote
        // it.
        TestEngine neverAttached;
    }
    EXPECT_EQ(testing_support::registryBytes(sandbox.registryPath(), "Globals"), globals(11, 3))
        << "no defaults written over them";
}

// Settings, a slice lock, a second range, a stored pad's key offset and the current pad must all
// survive saving, loading and saving again, byte for byte.
TEST_F(EngineTest, StateSavedLoadedIntoAFreshEngineAndSavedAgainIsTheSame)
{
    std::string saved;
    {
        TestEngine engine;
        engine.attach();
        engine.setSwingPc(22, false);
        engine.setVelocityDynamics(-40);
        engine.setVelocityCentre(30);
        engine.setHumanizeVelo(5, false);
        engine.setQuantize(true);
        engine.setOutputChannel(3);
        engine.setCycleMeasures(2);
        engine.setTriggerEnabled(true);
        engine.setOutputMinimum(20);
        engine.slice(1).setMute(false, false);
        engine.slice(kCymbal).setLocked(true);
        engine.slice(kKick).setSecondRange(2, 3);
        engine.selectPad(7, false);
        engine.slice(kKick).setParam(Looper::KeyOffset, 3);
        engine.selectPad(2, false);
        saved = stateOf(engine);
    }
    TestEngine fresh;
    fresh.attach();
    ASSERT_TRUE(loadStateBytes(fresh, saved));
    EXPECT_EQ(stateOf(fresh), saved);
    EXPECT_EQ(fresh.currentPad(), 2);
    EXPECT_TRUE(fresh.slice(kCymbal).isLocked());
    EXPECT_EQ(fresh.slice(kKick).lowestSecond(), 2);
    // A fresh engine that never attached reads it the same way.
    TestEngine bare;
    ASSERT_TRUE(loadStateBytes(bare, saved));
    EXPECT_EQ(stateOf(bare), saved);
}

TEST_F(EngineTest, DamagedStatesAndLoopsLeaveTheEngineAsItWas)
{
    TestEngine engine;
    engine.attach();
    // Leaving a pad stores it, so the state carries stored pads too.
    engine.selectPad(1, false);
    engine.selectPad(0, false);
    const std::string state = stateOf(engine);
    const std::string loop = loopOf(engine);
    std::string midi;
    // The kick's pattern file serves as a real Standard MIDI File given where a state or loop is
    // expected.
    ASSERT_TRUE(testing_support::fileExists(sandbox.patternsFolder() + "\\16 Funk\\1.Kick\\Kick\\" +
                                            filesOf(engine)[5]));
    midi = testing_support::readFile(sandbox.patternsFolder() + "\\16 Funk\\1.Kick\\Kick\\" +
                                     filesOf(engine)[5]);
    const struct {
        const char *what;
        std::string bytes;
    } cases[] = {
        {"a state cut short", state.substr(0, state.size() - 3)},
        {"a state of version 10", Bytes().i32(10).raw(state.substr(4)).get()},
        {"a Standard MIDI File as state", midi},
        {"a loop as state", loop},
    };
    // Each rejected state must leave the engine's state byte for byte as before. The loop cases
    // below do the same with a loop one byte short, a MIDI file and a version-12 loop.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(loadStateBytes(engine, c.bytes));
        EXPECT_EQ(stateOf(engine), state);
    }
    for (const std::string &bad :
         {loop.substr(0, loop.size() - 1), midi, Bytes().i32(12).raw(loop.substr(4)).get()}) {
        EXPECT_FALSE(loadLoopBytes(engine, bad));
        EXPECT_EQ(stateOf(engine), state);
    }
}

TEST_F(EngineTest, ADefaultLoopThatIsNoLoopLeavesTheSlicesAsTheyChose)
{
    // Straight Rock's "Default.mid" replaced by a real MIDI file.
    const std::string rock = sandbox.patternsFolder() + "\\Straight Rock\\";
    const std::string midi =
        testing_support::readFile(rock + "1.Kick\\Kick\\01_3_1000000110000000_0#Kick.mid");
    ASSERT_FALSE(midi.empty());
    ASSERT_TRUE(testing_support::writeFile(rock + "Default.mid", midi));
    TestEngine engine;
    engine.attach();
    // The replaced Default.mid is not read as a loop. The switch still lands in Straight Rock, but
    // each slice chooses its own pattern there instead of the starter default files.
    EXPECT_FALSE(loadAsLoop(*SliceModule::patternLibrary(), "Straight Rock\\", "Default.mid", engine));
    engine.setVolume("Straight Rock");
    EXPECT_EQ(engine.collectionName(), "Straight Rock");
    for (int i = 0; i < kSliceCount; ++i)
        EXPECT_EQ(folderComponent(engine.slice(i).content()->folder, 0), "Straight Rock");
    EXPECT_NE(filesOf(engine), defaultFiles("Straight Rock"));
}

// Both answers: the view is asked once for two edited slices. Agreeing switches and leaves nothing
// modified; refusing keeps the collection and the added notes.
TEST_F(EngineTest, AnotherCollectionAsksAboutEditedSlicesOnce)
{
    for (const bool agree : {true, false}) {
        SCOPED_TRACE(agree ? "let go" : "kept");
        TestEngine engine;
        engine.attach();
        RecordingView view;
        view.agree = agree;
        engine.addView(&view);
        const std::string before = engine.collectionName();
        // addNote's index is non-negative on success, so both slices are surely edited before the
        // switch.
        ASSERT_GE(engine.slice(kSnare).addNote(120, 38, 100), 0);
        ASSERT_GE(engine.slice(kKick).addNote(0, 36, 100), 0);
        engine.setVolume(before == "8 Shuffle" ? "16 Funk" : "8 Shuffle");
        EXPECT_EQ(view.asked, 1);
        EXPECT_EQ(engine.collectionName() != before, agree);
        EXPECT_EQ(engine.anyModified(), !agree);
        engine.removeView(&view);
    }
}

// Every change of what a loop stores is an edit, and the engine's state
// keeps it: a fresh engine that loads the state (the program started again)
// asks before another loop replaces the edits. A saved loop asks nothing.
TEST_F(EngineTest, UnsavedEditsComeBackWithTheStateAndAskBeforeAnotherLoop)
{
    // Each case edits a fresh engine, checks the edit mark, then restarts from the saved state.
    // Saving the loop with SaveLoop clears the mark, so that case expects none.
    const struct {
        const char *what;
        std::function<void(Vostrapellin &)> edit;
        bool edited;
    } cases[] = {
        {"nothing", [](Vostrapellin &) {}, false},
        {"the kick's next pattern", [](Vostrapellin &e) { e.slice(kKick).nextPattern(1, false, false); },
         true},
        {"the snare's mute",
         [](Vostrapellin &e) { e.slice(kSnare).setMute(!e.slice(kSnare).content()->mute, false); }, true},
        {"a velocity offset", [](Vostrapellin &e) { e.slice(kCymbal).setParam(Looper::VelocityOffset, 9); },
         true},
        {"the pattern level", [](Vostrapellin &e) { e.setPatternLevel(1, false); }, true},
        {"a note added", [](Vostrapellin &e) { e.slice(kKick).addNote(120, 36, 90); }, true},
        {"the pattern level, then the loop saved",
         [](Vostrapellin &e) {
             e.setPatternLevel(1, false);
             std::string file;
             stringStream out(file);
             ASSERT_TRUE(e.SaveLoop(out, true));
         },
         false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::string state;
        {
            TestEngine engine;
            engine.attach();
            ASSERT_FALSE(engine.loopEdited());
            c.edit(engine);
            EXPECT_EQ(engine.loopEdited(), c.edited);
            state = stateOf(engine);
        }
        TestEngine restarted;
        restarted.attach();
        ASSERT_TRUE(loadStateBytes(restarted, state));
        EXPECT_EQ(restarted.loopEdited(), c.edited);
        RecordingView view;
        // The view refuses, so the collection stays only where an edit made the engine ask; an
        // unedited restart switches without asking.
        view.agree = false;
        restarted.addView(&view);
        const std::string before = restarted.collectionName();
        restarted.setVolume(before == "8 Shuffle" ? "16 Funk" : "8 Shuffle");
        EXPECT_EQ(view.asked, c.edited ? 1 : 0);
        EXPECT_EQ(restarted.collectionName() == before, c.edited) << "kept only when the user said so";
        restarted.removeView(&view);
    }
}

// A state written before the edit mark (no bit 2 in any slice's flags)
// loads as it always did: unedited, unless a slice holds modified events.
TEST_F(EngineTest, AStateFromBeforeTheEditMarkLoadsWithNoEdits)
{
    // The bytes of a version-11 state whose six slice records all name the kick's folder; only the
    // kick's flags, the record's last field, vary.
    const auto state = [](int32_t kickFlags) {
        Bytes b;
        // Version, an empty pad store, pad 0, swing, dynamics, centre,
        // humanize, quantize.
        b.i32(11).i32(1).i32(0).i32(0).i32(0).i32(0).i32(0).i32(0).i32(0);
        b.i32(11).drumMap("").str("General MIDI Drums").u8(0xFF).u8(0).i32(4);
        b.u8(0).u8(0).u8(36).u8(30).u8(127).u8(1);
        b.i32(11).u8(0).i32(6);
        for (int i = 0; i < 6; ++i) {
            b.i32(6).str("16 Funk\\1.Kick\\Kick\\").str("").i32(0).i32(0).i32(0).i32(0).i32(0).i32(0).i32(0);
            b.drumMap("").i32(0).i32(100).u8(54).i32(i == kKick ? kickFlags : 0);
        }
        b.i32(6);
        for (int i = 0; i < 6; ++i)
            b.i32(1).u8(0).i32(-1).i32(-1);
        return b.get();
    };
    // Flag 2 marks modified events and flag 4 the edit mark. Either makes the loop edited, and no
    // flag leaves it unedited.
    const struct {
        const char *what;
        int32_t kickFlags;
        bool edited;
    } cases[] = {
        {"no flags", 0, false},
        {"the kick modified", 2, true},
        {"the kick edited", 4, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        TestEngine engine;
        engine.attach();
        ASSERT_TRUE(loadStateBytes(engine, state(c.kickFlags)));
        EXPECT_EQ(engine.loopEdited(), c.edited);
    }
}

// Writes damaged bytes over the 8 Shuffle volume file. Switching to it must give only patterns
// read whole, and a state that round-trips.
TEST_F(EngineTest, ADamagedVolumeGivesWhatItHoldsAndNothingMore)
{
    const std::string path = sandbox.patternsFolder() + "\\8 Shuffle";
    const std::string volume = testing_support::readFile(path);
    ASSERT_GT(volume.size(), 1000u);
    // The damages: the 28-byte magic replaced, the file halved, a cut at 12 bytes inside the
    // magic, an oversized name length after byte 29, and nothing at all.
    const struct {
        const char *what;
        std::string bytes;
    } cases[] = {
        {"another magic", "Quorvane Vostrapellin Volumx" + volume.substr(28)},
        {"cut in its middle", volume.substr(0, volume.size() / 2)},
        {"cut in its magic", volume.substr(0, 12)},
        {"a name length beyond the file", volume.substr(0, 29) + Bytes().i32(0x7FFFFFF0).get()},
        {"empty", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(testing_support::writeFile(path, c.bytes));
        TestEngine engine;
        engine.attach();
        engine.setVolume("8 Shuffle");
        // Folders the volume lacks resolve into the library's first
        // collection; what plays was read whole, or nothing is.
        for (int i = 0; i < kSliceCount; ++i) {
            const SliceContentPtr content = engine.slice(i).content();
            // Each slice either plays nothing or plays a file listed in its folder.
            EXPECT_TRUE(content->events().empty() || content->patterns->indexOf(content->file) >= 0) << i;
        }
        const std::string state = stateOf(engine);
        TestEngine again;
        // A never-attached engine reads the resulting state and writes it back unchanged.
        ASSERT_TRUE(loadStateBytes(again, state));
        EXPECT_EQ(stateOf(again), state);
    }
}

// A loop record of two slices whose file the library lacks, one in a collection that does not
// exist. Both keep their folder and file names but play nothing.
TEST_F(EngineTest, SlicesKeepTheNamesTheLibraryLacks)
{
    TestEngine engine;
    engine.attach();
    Bytes b;
    // Loop header: version 11, one byte, then a slice count of 2; each slice record is version 6.
    b.i32(11).u8(0).i32(2);
    for (const char *folder : {"Nowhere\\4.Percussion\\Cowbell\\", "16 Funk\\4.Percussion\\Maracas\\"}) {
        b.i32(6).str(folder).str("07_3_1000000000000011_0#Gone.mid").i32(0).i32(0).i32(0);
        b.i32(0).i32(0).i32(0).i32(0).drumMap("").i32(0).i32(100).u8(54).i32(0);
    }
    const std::string loop = b.get();
    ASSERT_TRUE(loadLoopBytes(engine, loop));
    EXPECT_TRUE(engine.said("Vostrapellin::LoadLoop"));
    for (int i = 0; i < 2; ++i) {
        const SliceContentPtr content = engine.slice(i).content();
        EXPECT_EQ(content->file, "07_3_1000000000000011_0#Gone.mid") << i;
        EXPECT_TRUE(content->events().empty()) << i;
    }
    EXPECT_EQ(engine.slice(0).content()->folder, "Nowhere\\4.Percussion\\Cowbell\\");
    // What was read is what is written: the names are not lost.
    const std::string again = loopOf(engine);
    std::string expected = loop;
    // The other four slices follow in the saved loop.
    EXPECT_EQ(again.substr(0, 9), Bytes().i32(11).u8(0).i32(6).get());
    // After the header, the two records come back byte for byte at the start of the slice records.
    EXPECT_EQ(again.substr(9, expected.size() - 9), expected.substr(9));
}

// Deleting the kick's file and refreshing the library leaves the live content, the same pointer,
// playing what it had read. Only libraryChanged re-reads it, keeping the name and emptying the
// events.
TEST_F(EngineTest, ARemovedPatternPlaysOnUntilTheLibraryIsReadAgain)
{
    TestEngine engine;
    engine.attach();
    const SliceContentPtr before = engine.slice(kKick).content();
    ASSERT_FALSE(before->events().empty());
    const std::string path = sandbox.patternsFolder() + "\\" + before->folder + before->file;
    ASSERT_TRUE(DeleteFileA(path.c_str()));
    SliceModule::patternLibrary()->refresh();
    // Nothing of the tree is held: the slice plays what it read.
    engine.processRange(0, 1919);
    EXPECT_FALSE(engine.played.empty());
    EXPECT_EQ(engine.slice(kKick).content(), before);
    engine.libraryChanged();
    const SliceContentPtr after = engine.slice(kKick).content();
    EXPECT_EQ(after->file, before->file) << "the name stays";
    EXPECT_TRUE(after->events().empty()) << "the pattern is gone";
}

} // namespace
