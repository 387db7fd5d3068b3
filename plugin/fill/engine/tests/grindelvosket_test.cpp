/*
 * Tests the Grindelvosket engine's setters and their clamping, punch points, fill measure and
 * zones, region arithmetic around the fill bar, input masking, trigger notes, pads, solo handling,
 * pattern selection, saving and state round trips. TestEngine records what the engine reports:
 * labels holds change labels, checked through saidChanged; params holds the parameter ids reported
 * to the host, in order; reportsUnderLock counts reports made while the engine's lock was held.
 * Most tests start from loadBasicFill. The last tests use a SelectionPanel, stateOf and
 * playFillBar to compare what is shown, saved and played.
 */
#include "plugin/fill/engine/grindelvosket.h"

#include "base/string_stream.h"

#include "plugin/fill/engine/fill_module.h"
#include "plugin/fill/engine/tests/engine_fixture.h"

#include <gtest/gtest.h>

#include <thread>
#include <tuple>

namespace {

using namespace Quorvane;
using namespace engine_test;

class EngineTest : public ::testing::Test {
protected:
    // The last note, the kick at 1680, is the one the automatic punch-out is taken from.
    void loadBasicFill()
    {
        // Kick, snare and hi-hat of the standard kit, and note 60 that no
        // instrument claims (looper 0).
        writePattern(sandbox, "Rock", "Basic_1.mid",
                     {{0, 36, 100}, {480, 42, 80}, {960, 38, 110}, {1440, 60, 70}, {1680, 36, 90}});
        engine.selectPattern("Rock", "Basic_1.mid");
    }

    EngineSandbox sandbox;
    TestEngine engine;
};

TEST_F(EngineTest, SettersClampAndReportOnlyChanges)
{
    // set takes the value and a notify flag; value is what is passed in, kept what the getter must
    // return after clamping, and label the change label expected, or null when the clamped value
    // equals the current one.
    struct Case {
        void (Grindelvosket::*set)(int32_t, bool);
        int32_t (Grindelvosket::*get)() const;
        int32_t value;
        int32_t kept;
        const char *label;
    };
    // Traced: swing -4 clamps to 0, which it already is, so nothing is reported; 150 becomes 100;
    // quantize 0 becomes 1 and 5000 becomes 1024; velocity dynamics are kept within -100 to 200;
    // velocity centre stops at 100 and velocity humanize at 127.
    const Case cases[] = {
        {&Grindelvosket::setSwingPc, &Grindelvosket::swingPc, -4, 0, nullptr}, // already 0: unchanged
        {&Grindelvosket::setSwingPc, &Grindelvosket::swingPc, 150, 100, "setSwingPc"},
        {&Grindelvosket::setSwingDurIdx, &Grindelvosket::swingDurIdx, 9, 4, "setSwingDurIdx"},
        {&Grindelvosket::setQuantizeDur, &Grindelvosket::quantizeDur, 0, 1, "setQuantizeDur"},
        {&Grindelvosket::setQuantizeDur, &Grindelvosket::quantizeDur, 5000, 1024, "setQuantizeDur"},
        {&Grindelvosket::setVeloDyn, &Grindelvosket::veloDyn, -300, -100, "setVeloDyn"},
        {&Grindelvosket::setVeloDyn, &Grindelvosket::veloDyn, 300, 200, "setVeloDyn"},
        {&Grindelvosket::setVeloCenterPC, &Grindelvosket::veloCenterPC, 101, 100, "setVeloCenterPC"},
        {&Grindelvosket::setHumanizeVelo, &Grindelvosket::humanizeVelo, 200, 127, "setHumanizeVelo"},
    };
    for (const Case &c : cases) {
        engine.labels.clear();
        (engine.*c.set)(c.value, true);
        EXPECT_EQ((engine.*c.get)(), c.kept) << c.value;
        if (c.label)
            EXPECT_TRUE(engine.saidChanged(c.label)) << c.label;
        else
            EXPECT_TRUE(engine.labels.empty()) << c.value;
        engine.labels.clear();
        (engine.*c.set)(c.value, true);
        EXPECT_TRUE(engine.labels.empty()) << "an unchanged value reports nothing";
    }
    engine.labels.clear();
    // 20 differs from the current swing, yet with notify false no label is recorded.
    engine.setSwingPc(20, false);
    EXPECT_TRUE(engine.labels.empty()) << "no label without notify";
}

TEST_F(EngineTest, PunchPointsDragEachOther)
{
    engine.params.clear();
    // A punch-in past the punch-out drags the punch-out to 2000 as well; params shows id 2
    // reported before id 1.
    engine.setPunchIn(2000);
    EXPECT_EQ(engine.punchIn(), 2000);
    EXPECT_EQ(engine.punchOut(), 2000);
    // The punch-out dragged along is reported first.
    EXPECT_EQ(engine.params, (std::vector<int>{2, 1}));

    engine.params.clear();
    // A punch-out below the punch-in drags the punch-in down to 100, reported in the order 1, 2.
    engine.setPunchOut(100);
    EXPECT_EQ(engine.punchIn(), 100);
    EXPECT_EQ(engine.punchOut(), 100);
    EXPECT_EQ(engine.params, (std::vector<int>{1, 2}));

    engine.params.clear();
    // A range with the out point below the in point ends with both at the out value, 300.
    engine.setPunchRange(700, 300);
    EXPECT_EQ(engine.punchIn(), 300);
    EXPECT_EQ(engine.punchOut(), 300);
    EXPECT_EQ(engine.params, (std::vector<int>{1, 2}));
    EXPECT_EQ(engine.reportsUnderLock, 0) << "the host hears with the engine's lock let go";
}

TEST_F(EngineTest, FillMeasureAndZones)
{
    // Pairs of given and kept measures: 0 and -7 clamp to 1, 1001 to 1000, and 17 stays; the
    // velocity envelope's start bar follows as the kept measure minus one.
    const std::pair<int32_t, int32_t> measures[] = {{0, 1}, {-7, 1}, {1001, 1000}, {17, 17}};
    for (auto [given, kept] : measures) {
        engine.setFillMeasure(given);
        EXPECT_EQ(engine.fillMeasure(), kept);
        EXPECT_EQ(engine.velocityEnvelope().startBar(), kept - 1);
    }
    engine.params.clear();
    engine.labels.clear();
    // Arguments are pre zone, mask mode and after zone: 7 is above 3 and becomes 0, and -1 leaves
    // the after zone at 1. All three ids are still reported.
    engine.setZones(0, 7, -1, true);
    EXPECT_EQ(engine.preZone(), 0);
    EXPECT_EQ(engine.maskMode(), 0) << "a mask mode above 3 becomes 0";
    EXPECT_EQ(engine.afterZone(), 1) << "a negative argument leaves its field";
    EXPECT_EQ(engine.params, (std::vector<int>{3, 4, 5}));
    EXPECT_TRUE(engine.saidChanged("setZones"));
    // Pre and after zones stay as they were; only the mask mode changes, to 2.
    engine.setZones(-1, 2, -1, false);
    EXPECT_EQ(engine.maskMode(), 2);
}

TEST_F(EngineTest, RegionsAroundTheFillBar)
{
    engine.setResolution(480);
    // At 480 ticks per beat a 4/4 bar is 1920 ticks, so measure 3 starts after two bars, at 3840.
    engine.setFillMeasure(3); // starts at 3840 in plain 4/4
    engine.placeFill();
    ASSERT_EQ(engine.fillStart(), 3840);
    engine.setPunchRange(240, 720); // fill units: 480..1440 host ticks
    struct Case {
        int32_t time;
        int32_t region;
        int32_t end;
    };
    // Traced: the pre zone runs from 3840 to 3840 + 480 - 1 = 4319, the fill zone 1 to 3840 + 1440
    // - 1 = 5279, and the after zone to 3840 + 1920 - 1 = 5759. Before the bar the end is 3839,
    // the tick before the fill starts.
    const Case cases[] = {
        {0, Grindelvosket::kOutside, 3839},
        {3839, Grindelvosket::kOutside, 3839},
        {3840, Grindelvosket::kPreZone, 4319},
        {4320, 1, 5279},
        {5279, 1, 5279},
        {5280, Grindelvosket::kAfterZone, 5759},
        {5760, Grindelvosket::kOutside, -99}, // after the bar: the end stays as preset
    };
    for (const Case &c : cases) {
        int32_t end = -99;
        EXPECT_EQ(engine.regionOf(c.time, end), c.region) << c.time;
        EXPECT_EQ(end, c.end) << c.time;
    }
    // Without a punch-in there is no pre zone; the fill zone names the pad.
    engine.setPunchRange(-1, 960);
    // The fill zone's region is the pad plus one: pad 0 gave 1 above, pad 4 gives 5. A punch-out
    // of 960 fill units covers the whole bar, so the end is 5759.
    engine.selectPad(4);
    int32_t end = 0;
    EXPECT_EQ(engine.regionOf(3840, end), 5);
    EXPECT_EQ(end, 5759);
    // A punch-out beyond the fill's end keeps the fill zone inside the bar.
    engine.setPunchOut(5000);
    EXPECT_EQ(engine.regionOf(3840, end), 5);
    EXPECT_EQ(end, 5759);
    // So does a punch-in beyond it: the pre zone ends at the bar's end.
    engine.setPunchRange(1500, 1600);
    EXPECT_EQ(engine.regionOf(3840, end), Grindelvosket::kPreZone);
    EXPECT_EQ(end, 5759);
    end = 1;
    EXPECT_EQ(engine.regionOf(5759, end), Grindelvosket::kPreZone);
    EXPECT_EQ(end, 5759);
    end = 1;
    EXPECT_EQ(engine.regionOf(5760, end), Grindelvosket::kOutside);
}

TEST_F(EngineTest, HugeMeasuresAndNoResolutionNeitherOverflowNorDivideByZero)
{
    // With resolution 0 the 999 bars before measure 1000 are still 1920 ticks each; no division by
    // zero occurs.
    engine.setResolution(0);
    engine.setFillMeasure(1000);
    engine.placeFill();
    EXPECT_EQ(engine.fillStart(), 999 * 1920);
    // Now 999 bars no longer fit into int32, and the start stays at INT32_MAX.
    engine.setResolution(INT32_MAX / 2);
    engine.placeFill();
    EXPECT_EQ(engine.fillStart(), INT32_MAX);
    int32_t end = 0;
    // The tick before that start is outside and ends there; the start itself is already the fill
    // zone, ending at the same tick.
    EXPECT_EQ(engine.regionOf(INT32_MAX - 1, end), Grindelvosket::kOutside);
    EXPECT_EQ(end, INT32_MAX - 1);
    EXPECT_EQ(engine.regionOf(INT32_MAX, end), 1);
    EXPECT_EQ(end, INT32_MAX);
}

TEST_F(EngineTest, InputPassRule)
{
    // Pre zone 1, mask mode 3, after zone 0: notes pass in the pre zone and not in the after zone,
    // and a controller passes outside the bar.
    engine.setZones(1, 3, 0, false);
    const MfxEvent note = noteEvent(0, 38, 100);
    const MfxEvent controller = controllerEvent(0, 7, 100);
    EXPECT_TRUE(engine.passesInput(Grindelvosket::kOutside, controller));
    EXPECT_TRUE(engine.passesInput(Grindelvosket::kPreZone, note));
    EXPECT_FALSE(engine.passesInput(Grindelvosket::kAfterZone, note));
    EXPECT_TRUE(engine.passesInput(1, note)) << "mode 3 lets every note through";
    EXPECT_FALSE(engine.passesInput(1, controller)) << "but no other event in the fill zone";
    engine.setZones(-1, 0, -1, false);
    EXPECT_FALSE(engine.passesInput(1, note)) << "mode 0 masks everything in the fill zone";
    // With mixer mode 1 even a note outside the bar is held back.
    engine.setMixerMode(1);
    EXPECT_FALSE(engine.passesInput(Grindelvosket::kOutside, note));
}

TEST_F(EngineTest, InputMaskFollowsModeAndInstruments)
{
    loadBasicFill();
    engine.setZones(-1, 1, -1, false);
    // The pointer is read again after later changes, so setZones and recomputeInputMask update the
    // same table; 0 masks a note and 1 lets it pass.
    const uint8_t *mask = engine.inputMask();
    // Mode 1: every kit instrument and its group is masked, and what
    // looper 0 plays.
    EXPECT_EQ(mask[36], 0);
    EXPECT_EQ(mask[35], 0) << "bass drum group";
    EXPECT_EQ(mask[40], 0) << "snare group";
    EXPECT_EQ(mask[44], 0) << "hi-hat group";
    EXPECT_EQ(mask[60], 0) << "looper 0's note";
    EXPECT_EQ(mask[37], 1);
    EXPECT_EQ(mask[70], 1);
    // With notes-off on the snare looper and the mask recomputed, the snare note and its group
    // member 40 pass again.
    engine.getLooper(2)->setNotesOff(true); // snare instrument off
    engine.recomputeInputMask();
    EXPECT_EQ(mask[38], 1);
    EXPECT_EQ(mask[40], 1);

    // Mode 2: only what the unmuted loopers play, with each note's group.
    engine.getLooper(2)->setNotesOff(false);
    // The mask is read right after setZones with no explicit recompute. Mode 2 masks only what is
    // played, so 49 and 41 pass while the played notes' groups, such as 46 with 42, are masked.
    engine.setZones(-1, 2, -1, false);
    EXPECT_EQ(mask[36], 0);
    EXPECT_EQ(mask[35], 0);
    EXPECT_EQ(mask[42], 0);
    EXPECT_EQ(mask[46], 0) << "hi-hat group";
    EXPECT_EQ(mask[49], 1) << "crash is not played";
    EXPECT_EQ(mask[41], 1);
    // Muting looper 1 takes the kick out of what is played; after the recompute the input kick
    // passes.
    engine.getLooper(1)->setMute(true);
    engine.recomputeInputMask();
    EXPECT_EQ(mask[36], 1) << "a muted kick lets the input kick through";

    engine.setZones(-1, 3, -1, false);
    for (int n = 0; n < 128; ++n)
        ASSERT_EQ(mask[n], 1);
}

TEST_F(EngineTest, FillLengthIsWholeBarsOfTheLongestPart)
{
    // A pattern of one tick still fills one whole bar, reported as 960.
    writePattern(sandbox, "", "Tiny_1.mid", {{0, 36, 100}});
    engine.selectPattern("", "Tiny_1.mid");
    EXPECT_EQ(engine.fillLength(), 960) << "a one-tick part is one bar";
    // The snare at 1920 + 960 lies in the second bar, so the fill spans two bars, 1920, and the
    // velocity envelope has two bars.
    writePattern(sandbox, "", "Long_1.mid", {{0, 36, 100}, {1920 + 960, 38, 100}});
    engine.selectPattern("", "Long_1.mid");
    EXPECT_EQ(engine.fillLength(), 1920);
    EXPECT_EQ(engine.velocityEnvelope().bars(), 2);
    // Patterns of another resolution convert through fill units.
    writePattern(sandbox, "", "Res_1.mid", {{0, 36, 100}, {96 * 5, 38, 100}}, 96);
    engine.selectPattern("", "Res_1.mid");
    EXPECT_EQ(engine.fillLength(), 1920);
}

TEST_F(EngineTest, AutomaticPunchRangeUnlessKept)
{
    engine.setResolution(480);
    loadBasicFill();
    // First note at 0, last at 1680 (+1): fill units 0 and 840.
    EXPECT_EQ(engine.punchIn(), 0);
    EXPECT_EQ(engine.punchOut(), 900);
    writePattern(sandbox, "", "Late_1.mid", {{480, 36, 100}, {1850, 38, 100}});
    // With keepPunch set, selecting Late_1 leaves the punch points of the basic fill, 0 and 900.
    engine.setKeepPunch(true);
    engine.selectPattern("", "Late_1.mid");
    EXPECT_EQ(engine.punchIn(), 0);
    EXPECT_EQ(engine.punchOut(), 900);
    engine.setKeepPunch(false);
    // A file that does not exist gives no events; the automatic range then covers the whole fill,
    // 0 to 960.
    engine.selectPattern("", "Tiny_none.mid"); // missing: no events
    EXPECT_EQ(engine.punchIn(), 0);
    EXPECT_EQ(engine.punchOut(), 960);
    engine.selectPattern("", "Late_1.mid");
    EXPECT_EQ(engine.punchIn(), 210);
    EXPECT_EQ(engine.punchOut(), 960) << "at most the fill length";
}

TEST_F(EngineTest, SoloRemembersAndRestores)
{
    Looper &three = *engine.getLooper(3);
    // Looper 5 is muted before the solo, which is the state the second solo call has to restore.
    engine.getLooper(5)->setMute(true);
    engine.wantPlaySolo(three);
    for (int i = 0; i < Grindelvosket::kLooperCount; ++i)
        EXPECT_EQ(engine.getLooper(i)->isMuted(), i != 3) << i;
    EXPECT_TRUE(engine.saidChanged("Grindelvosket::wantPlaySolo"));
    // Soloing the only unmuted looper again ends the solo.
    engine.wantPlaySolo(three);
    for (int i = 0; i < Grindelvosket::kLooperCount; ++i)
        EXPECT_EQ(engine.getLooper(i)->isMuted(), i == 5) << i;

    // With only one other looper unmuted the memory is not overwritten.
    engine.wantPlaySolo(three);
    engine.getLooper(3)->setMute(true);
    engine.getLooper(7)->setMute(false); // looper 7 alone now
    engine.wantPlaySolo(*engine.getLooper(2));
    engine.wantPlaySolo(*engine.getLooper(2));
    for (int i = 0; i < Grindelvosket::kLooperCount; ++i)
        EXPECT_EQ(engine.getLooper(i)->isMuted(), i == 5) << i;

    // The notes-off solo sets notes-off on every looper but 4 and reports its own label.
    engine.wantNotesOffSolo(*engine.getLooper(4));
    for (int i = 0; i < Grindelvosket::kLooperCount; ++i)
        EXPECT_EQ(engine.getLooper(i)->isNotesOff(), i != 4) << i;
    EXPECT_TRUE(engine.saidChanged("Grindelvosket::wantNotesOffSolo"));
}

TEST_F(EngineTest, TriggerNotes)
{
    // With base 48 the trigger range is the ten notes 48 to 57, and each note picks the pad at its
    // distance from the base: 51 picks pad 3 and 57 pad 9.
    engine.setTriggerBase(48);
    EXPECT_FALSE(engine.isTriggerNote(noteEvent(0, 50, 100))) << "disabled";
    engine.setTriggerEnabled(true);
    EXPECT_EQ(engine.triggerLow(), 48);
    EXPECT_EQ(engine.triggerHigh(), 57);
    EXPECT_TRUE(engine.isTriggerNote(noteEvent(0, 48, 100)));
    EXPECT_TRUE(engine.isTriggerNote(noteEvent(0, 57, 100)));
    EXPECT_FALSE(engine.isTriggerNote(noteEvent(0, 58, 100)));
    EXPECT_FALSE(engine.isTriggerNote(controllerEvent(0, 50, 1)));
    EXPECT_TRUE(engine.triggerPad(51, true));
    EXPECT_EQ(engine.currentPad(), 3);
    EXPECT_TRUE(engine.triggerPad(57, true)) << "the highest trigger note";
    EXPECT_EQ(engine.currentPad(), 9);
    // Notes outside the range, 58 and 47, return false and leave the pad unchanged.
    EXPECT_FALSE(engine.triggerPad(58, true));
    EXPECT_EQ(engine.currentPad(), 9);
    EXPECT_FALSE(engine.triggerPad(47, true));
    // From base 125 the range would pass note 127, so its high end stops at 127.
    engine.setTriggerBase(125);
    EXPECT_EQ(engine.triggerHigh(), 127) << "the range stays inside the notes";
}

TEST_F(EngineTest, PadsKeepTheStateTheyWereLeftWith)
{
    loadBasicFill();
    engine.setSwingPc(40, false);
    RecordingView view;
    engine.addView(&view);
    // The view is added twice, yet the pad change reaches it once.
    engine.addView(&view);
    engine.selectPad(1);
    EXPECT_TRUE(engine.patternFile().empty()) << "a pad never stored clears the fill";
    EXPECT_FALSE(engine.getLooper(1)->hasEvents());
    EXPECT_EQ(view.pads, (std::vector<int>{1})) << "a view is told once";
    writePattern(sandbox, "", "Other_1.mid", {{0, 38, 100}});
    engine.selectPattern("", "Other_1.mid");
    // Pad 1 now holds Other_1 with swing 10; switching to pad 0 brings back Basic_1, swing 40 and
    // its kick.
    engine.setSwingPc(10, false);
    engine.selectPad(0);
    EXPECT_EQ(engine.patternFile(), "Basic_1.mid");
    EXPECT_EQ(engine.swingPc(), 40);
    EXPECT_TRUE(engine.getLooper(1)->usesNote(36));
    engine.selectPad(1);
    EXPECT_EQ(engine.patternFile(), "Other_1.mid");
    EXPECT_EQ(engine.swingPc(), 10);
    engine.removeView(&view);
}

TEST_F(EngineTest, PadSwitchesOnTwoThreadsStayConsistent)
{
    loadBasicFill();
    engine.setTriggerEnabled(true);
    // The MIDI thread triggers pads while the main thread switches between pads 0 and 3;
    // afterwards the state must still save and load into a fresh engine.
    std::thread midi([this] {
        for (int i = 0; i < 40; ++i)
            engine.triggerPad(36 + i % 3, true);
    });
    for (int i = 0; i < 40; ++i)
        engine.selectPad(i % 2 == 0 ? 0 : 3);
    midi.join();
    std::string saved;
    stringStream out(saved);
    EXPECT_TRUE(engine.saveState(out));
    TestEngine fresh;
    stringStream in(saved);
    EXPECT_TRUE(fresh.loadState(in));
}

TEST_F(EngineTest, ResetParsKeepsTheTransformationForTheToggle)
{
    loadBasicFill();
    engine.setSwingPc(30, false);
    engine.setHumanizeVelo(9, false);
    engine.getLooper(2)->setMute(true);
    EXPECT_FALSE(engine.isUntransformed());
    // ResetPars sets swing and humanize back to 0 and counts as untransformed, while
    // toggleOriginal still brings back the arrangement with looper 2 muted.
    engine.ResetPars();
    EXPECT_EQ(engine.swingPc(), 0);
    EXPECT_EQ(engine.humanizeVelo(), 0);
    EXPECT_TRUE(engine.isUntransformed());
    EXPECT_TRUE(engine.saidChanged("Grindelvosket::ResetPars"));
    engine.toggleOriginal();
    EXPECT_TRUE(engine.getLooper(2)->isMuted()) << "the compare toggle brings the arrangement back";
}

TEST_F(EngineTest, PatternSelection)
{
    loadBasicFill();
    engine.labels.clear();
    EXPECT_FALSE(engine.selectPattern("Rock", "Basic_1.mid")) << "the same pattern is a no-op";
    // Folder and file differ only in case; the call returns true, yet no pattern change is
    // reported.
    EXPECT_TRUE(engine.selectPatternIfDifferent("ROCK", "basic_1.MID"));
    EXPECT_FALSE(engine.saidChanged("Looper pattern changed by selection"));
    EXPECT_EQ(engine.patternDisplayName(), "Basic_1");
    // Once the source is marked edited, selectPatternIfDifferent leaves the embedded fill in
    // place; the pattern tree event below loads Tiny_x.mid anyway and clears the embedded track.
    engine.markSourceEdited();
    EXPECT_FALSE(engine.selectPatternIfDifferent("Rock", "Other.mid")) << "an embedded fill stays";
    engine.onPatternTreeEvent(6, "", "Tiny_x.mid");
    EXPECT_FALSE(engine.embeddedTrack());
    EXPECT_EQ(engine.patternFile(), "Tiny_x.mid");
    EXPECT_TRUE(engine.saidChanged("Looper pattern changed by selection"));
}

} // namespace

namespace {

// Records each folder and file the engine asks the panel to show, joined as folder|file.
class SelectionPanel : public EnginePanel {
public:
    std::vector<std::string> shown;
    void detachFromEngine() override {}
    void showPatternSelection(const std::string &folder, const std::string &file) override
    {
        shown.push_back(folder + "|" + file);
    }
};

TEST_F(EngineTest, SavePatternAsPlaysFromTheSavedFile)
{
    loadBasicFill();
    SelectionPanel panel;
    engine.attachPanel(&panel);
    std::string fills = sandbox.fillsFolder();
    // The upper-cased folder must still be recognised as the library, while Mine is created under
    // the real name.
    for (char &c : fills)
        c = static_cast<char>(toupper(static_cast<unsigned char>(c))); // the folder matches without case
    CreateDirectoryA((sandbox.fillsFolder() + "\\Mine").c_str(), nullptr);

    // Saved inside the library, the fill plays from the file: folder Mine, file Kept.mid, no
    // embedded track, and the panel is shown the new names once.
    ASSERT_TRUE(engine.savePatternAs(fills + "\\Mine\\Kept.mid"));
    EXPECT_EQ(engine.patternFolder(), "Mine") << "one form of a folder: no backslash at the end";
    EXPECT_EQ(engine.patternFile(), "Kept.mid");
    EXPECT_FALSE(engine.embeddedTrack());
    EXPECT_EQ(panel.shown, std::vector<std::string>{"Mine|Kept.mid"});

    CMidiTrack saved;
    // Reloading the written file must give as many events as the engine's source track, with the
    // kick, snare and hi-hat notes in it.
    ASSERT_EQ(saved.loadSmfFile(sandbox.fillsFolder() + "\\Mine\\Kept.mid"), 0);
    EXPECT_EQ(saved.getEventCount(), engine.sourceTrack().getEventCount());
    EXPECT_TRUE(saved.isNoteUsed(36) && saved.isNoteUsed(38) && saved.isNoteUsed(42));
}

// Saves the engine's state into a string through stringStream and fails the test if saving fails.
std::string stateOf(Grindelvosket &engine)
{
    std::string bytes;
    stringStream out(bytes);
    EXPECT_TRUE(engine.saveState(out));
    return bytes;
}

using PlayedKey = std::tuple<int32_t, int, int, int>;

// Runs one processOnce call over ticks 0 to 1919, drops markers and keeps time, kind, note and
// velocity, so the output of two engines can be compared with ==.
std::vector<PlayedKey> playFillBar(Grindelvosket &engine)
{
    std::vector<PlayedKey> played;
    for (const MfxEvent &e : withoutMarkers(processOnce(engine, 0, 1919)))
        played.emplace_back(e.time, e.kind, e.note, e.velocity);
    return played;
}

TEST_F(EngineTest, SavePatternAsOutsideTheLibraryKeepsTheFillInTheState)
{
    loadBasicFill();
    engine.setFillMeasure(1);
    engine.setPunchRange(0, 960);
    testing_support::TempFolder elsewhere;
    // A file outside the library leaves the folder empty and keeps the fill embedded, so the saved
    // state must carry it; a fresh engine loading that state must play the same bar.
    ASSERT_TRUE(engine.savePatternAs(elsewhere.file("Away.mid")));
    EXPECT_EQ(engine.patternFolder(), "");
    EXPECT_EQ(engine.patternFile(), "Away.mid");
    EXPECT_TRUE(engine.embeddedTrack()) << "nothing would find the file again";
    const std::vector<PlayedKey> played = playFillBar(engine);
    ASSERT_GE(played.size(), 5u);

    const std::string saved = stateOf(engine);
    TestEngine fresh;
    std::string copy = saved;
    stringStream in(copy);
    ASSERT_TRUE(fresh.loadState(in));
    EXPECT_EQ(playFillBar(fresh), played);
}

TEST_F(EngineTest, PatternFoldersHaveOneForm)
{
    loadBasicFill();
    // A trailing backslash, a trailing slash and a leading backslash all name the playing folder
    // Rock, so selectPattern does nothing and no pattern change is reported.
    for (const char *given : {"Rock\\", "Rock/", "\\Rock"}) {
        SCOPED_TRACE(given);
        engine.labels.clear();
        EXPECT_FALSE(engine.selectPattern(given, "Basic_1.mid")) << "the pattern already playing";
        EXPECT_EQ(engine.patternFolder(), "Rock");
        EXPECT_TRUE(engine.selectPatternIfDifferent(given, "basic_1.mid"));
        EXPECT_FALSE(engine.saidChanged("Looper pattern changed by selection"));
    }
    writePattern(sandbox, "Rock\\Fast", "Fast_1.mid", {{0, 38, 100}});
    // Only the outer separators go; the inner backslash of a nested folder stays.
    EXPECT_TRUE(engine.selectPattern("Rock\\Fast\\", "Fast_1.mid"));
    EXPECT_EQ(engine.patternFolder(), "Rock\\Fast");
    EXPECT_TRUE(engine.getLooper(2)->usesNote(38));
}

TEST_F(EngineTest, StoredNamesNeverLeaveTheLibrary)
{
    // A fill next to the library, not in it.
    writePattern(sandbox, "..", "Secret.mid", {{0, 36, 100}, {480, 38, 100}});
    // Each name pair leads through .. to Secret.mid beside the library and must load nothing,
    // whether selected directly or taken from a saved state, both before and after registerEngine.
    const std::pair<const char *, const char *> names[] = {
        {"..", "Secret.mid"},
        {"", "..\\Secret.mid"},
        {"Rock\\..\\..", "Secret.mid"},
        {"..\\Fills\\..", "Secret.mid"},
    };
    const auto playsAnything = [](Grindelvosket &e) {
        for (int i = 0; i < Grindelvosket::kLooperCount; ++i)
            if (e.getLooper(i)->hasEvents())
                return true;
        return false;
    };
    for (const bool connected : {false, true}) {
        SCOPED_TRACE(connected ? "connected" : "before any connect");
        for (const auto &[folder, file] : names) {
            SCOPED_TRACE(std::string(folder) + "|" + file);
            TestEngine named;
            if (connected)
                named.registerEngine();
            named.selectPattern(folder, file);
            EXPECT_FALSE(playsAnything(named));
            // The same names coming from a stored state.
            TestEngine loaded;
            const std::string saved = stateOf(named);
            std::string copy = saved;
            stringStream in(copy);
            ASSERT_TRUE(loaded.loadState(in));
            EXPECT_FALSE(playsAnything(loaded));
            if (connected)
                named.unregisterEngine();
        }
    }
}

// A save that fails leaves the live fill as it was: its names, and an
// edited fill still edited (its source is not rebuilt from the parts).
TEST_F(EngineTest, FailedSavePatternAsKeepsTheNames)
{
    loadBasicFill();
    for (const bool edited : {false, true}) {
        SCOPED_TRACE(edited ? "edited" : "as read");
        if (edited)
            engine.markSourceEdited();
        // The target folder does not exist, so the save fails; folder, file and the edited flag
        // stay as they were in both rounds.
        EXPECT_FALSE(engine.savePatternAs(sandbox.fillsFolder() + "\\No\\Such\\Folder\\X.mid"));
        EXPECT_EQ(engine.patternFolder(), "Rock");
        EXPECT_EQ(engine.patternFile(), "Basic_1.mid");
        EXPECT_EQ(engine.sourceModified(), edited);
    }
}

} // namespace
