/*
 * Tests that the fill engine's saved state, loop snapshot, quick-pad block and Globals block come
 * back byte for byte, and that damaged or out-of-range input is refused or clamped. Helpers turn
 * saveState and loadState into plain strings, and sameBytes shows a hex window around the first
 * difference. Bytes, the Fields structs and snapshotBytes, globalsBytes and stateBytes build
 * states by hand, so each field's stored place is checked apart from the engine's own writer. The
 * fixture writes two pattern files into a sandbox before each test, and tests that register
 * engines check the registry values "Globals", "Globals unreadable" and "Last".
 */
#include "plugin/fill/engine/tests/engine_fixture.h"

#include "base/message_box.h"
#include "base/registry.h"
#include "base/string_stream.h"
#include "testing/message_wait.h"
#include "testing/sandbox.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>

namespace {

using namespace Quorvane;
using namespace engine_test;

// Saves through saveState into a string. A failed save is only a non-fatal expectation, so the
// caller still gets whatever bytes were written and compares those.
std::string stateOf(Grindelvosket &engine)
{
    std::string bytes;
    stringStream out(bytes);
    EXPECT_TRUE(engine.saveState(out));
    return bytes;
}

// Equal byte strings, or where they part.
::testing::AssertionResult sameBytes(const std::string &a, const std::string &b)
{
    if (a == b)
        return ::testing::AssertionSuccess();
    // After the loop, at is the length of the common prefix. If one string is a prefix of the
    // other, at stops at the shorter size, so the window below still shows the longer one's extra
    // bytes.
    size_t at = 0;
    while (at < a.size() && at < b.size() && a[at] == b[at])
        ++at;
    auto hex = [at](const std::string &s) {
        std::string out;
        // Four chars hold two hex digits, the space and snprintf's terminator.
        char buffer[4];
        // Shows bytes from 24 before the difference to 40 after it. For at = 100 that is bytes 76
        // to 139. For at = 10 it starts at 0, and the check keeps at - 24 from wrapping around as
        // a size_t.
        for (size_t i = at > 24 ? at - 24 : 0; i < s.size() && i < at + 40; ++i) {
            snprintf(buffer, sizeof buffer, "%02X ", static_cast<uint8_t>(s[i]));
            out += buffer;
        }
        return out;
    };
    return ::testing::AssertionFailure()
           << "sizes " << a.size() << " and " << b.size() << ", first difference at " << at << "\n"
           << hex(a) << "\n"
           << hex(b);
}

bool loadStateBytes(Grindelvosket &engine, const std::string &bytes)
{
    // The stream is built over a local copy, so the caller's const bytes are never the stream's
    // buffer.
    std::string copy = bytes;
    stringStream in(copy);
    return engine.loadState(in);
}

// ---- States written by hand, field by field, as the stored layout has them
// (integers little-endian, strings as a 32-bit length and the bytes).
class Bytes {
public:
    // Writes the lowest byte first. For example, -20 is 0xFFFFFFEC as unsigned and goes out as EC
    // FF FF FF.
    Bytes &i32(int32_t v)
    {
        for (int i = 0; i < 4; ++i)
            bytes_ += static_cast<char>((static_cast<uint32_t>(v) >> (8 * i)) & 0xFF);
        return *this;
    }
    Bytes &u8(uint8_t v)
    {
        bytes_ += static_cast<char>(v);
        return *this;
    }
    Bytes &text(const std::string &s)
    {
        // The prefix is the byte count as a 32-bit integer, so "Rock" becomes 04 00 00 00 followed
        // by the four letters.
        i32(static_cast<int32_t>(s.size()));
        bytes_ += s;
        return *this;
    }
    // Appends with no length prefix, for fixed-size tables and whole embedded files whose size the
    // layout already fixes.
    Bytes &raw(const std::string &s)
    {
        bytes_ += s;
        return *this;
    }
    const std::string &str() const { return bytes_; }

private:
    std::string bytes_;
};

// The Standard MIDI File of an empty part: 240 ticks per quarter, a tempo
// track with 4/4, key and 120 BPM, and an empty note track.
const std::string kEmptyPatternFile =
    std::string("MThd\0\0\0\6\0\1\0\2\0\xF0", 14) + std::string("MTrk\0\0\0\x19", 8) +
    std::string("\0\xFF\x58\4\4\2\x18\x08", 8) + std::string("\0\xFF\x59\2\0\0", 6) +
    std::string("\0\xFF\x51\3\x07\xA1\x20", 7) + std::string("\0\xFF\x2F\0", 4) +
    std::string("MTrk\0\0\0\4\0\xFF\x2F\0", 12);

// 128 bytes where entry n holds n, so every note maps to itself. It is written raw, with no
// length.
std::string identityMap()
{
    std::string notes;
    for (int n = 0; n < 128; ++n)
        notes += static_cast<char>(n);
    return notes;
}

// The settings one looper block carries. fixedNote and notesOff are stored as single bytes,
// exclude goes into the separate extension block, and the rest are 32-bit integers.
struct LooperFields {
    int32_t mute = 0;
    int32_t velocityOffset = 0;
    int32_t keyOffset = 0;
    int32_t fixedOn = 0;
    int32_t timeOffset = 0;
    int32_t dynamics = 100;
    uint8_t fixedNote = 54;
    uint8_t notesOff = 0;
    uint8_t exclude = 0;
};

// Defaults match what fillEngine sets: punch 120 to 840, zones 0, 2 and 1, swing 35 at index 3,
// and velocity dynamics 40 centred at -20. A hand-built snapshot and a filled engine therefore
// agree on these fields.
struct SnapshotFields {
    std::string folder;
    std::string file;
    int32_t punchIn = 120;
    int32_t punchOut = 840;
    int32_t preZone = 0;
    int32_t maskMode = 2;
    int32_t afterZone = 1;
    LooperFields loopers[10];
    // Written raw as 128 bytes, so a test can put any byte here, including values above 127.
    std::string remap = identityMap();
    int32_t swingPc = 35;
    int32_t swingDurIdx = 3;
    int32_t quantizeOn = 1;
    int32_t quantizeDur = 16;
    int32_t veloDyn = 40;
    int32_t veloCenterPc = -20;
    // Three envelope points, each a position and a value. The layout test reads point 1 back as
    // position 479 and value 10.
    int32_t envelope[3][2] = {{0, -30}, {479, 10}, {959, 20}};
};

// channel and port are int8_t so that -1 goes out as the single byte 0xFF, as the engine's own
// Globals layout expects. The other defaults mirror fillEngine's output settings.
struct GlobalsFields {
    int8_t channel = 9;
    int8_t port = 3;
    int32_t measureCount = 2;
    uint8_t multiTrack = 1;
    uint8_t triggerOn = 1;
    uint8_t triggerLow = 60;
    uint8_t minVelocity = 40;
    uint8_t maxVelocity = 100;
    uint8_t restartHost = 0;
    int32_t fillMeasure = 9;
};

std::string snapshotBytes(const SnapshotFields &f)
{
    // The per-block order here must match the engine's reader exactly. The layout tests load these
    // bytes, then require saveLoop to write the same string back.
    Bytes b;
    // Track reference block.
    b.i32(1)
        .text(f.folder)
        .text(f.file)
        .i32(f.punchIn)
        .i32(f.punchOut)
        .i32(f.preZone)
        .i32(f.maskMode)
        .i32(f.afterZone);
    // Loop state block: ten looper blocks, ten extension blocks, the remap
    // table, the settings and the envelope.
    b.i32(1).i32(10);
    for (const LooperFields &l : f.loopers) {
        // Every looper carries the same empty pattern file, so only the settings differ between
        // blocks and a value read from the wrong looper shows up in the checks.
        b.i32(6)
            .raw(kEmptyPatternFile)
            .i32(l.mute)
            .i32(l.velocityOffset)
            .i32(l.keyOffset)
            .i32(0)
            .i32(0)
            .i32(0);
        // Each looper also gets a 1, an empty name and its own identity table before the time
        // offset and dynamics.
        b.i32(l.fixedOn).i32(1).text("").raw(identityMap()).i32(l.timeOffset).i32(l.dynamics);
        b.u8(l.fixedNote).u8(l.notesOff);
    }
    // Ten extension blocks follow, each a 1 and the looper's exclude byte, in looper order.
    b.i32(10);
    for (const LooperFields &l : f.loopers)
        b.i32(1).u8(l.exclude);
    b.raw(f.remap)
        .i32(f.swingPc)
        .i32(f.swingDurIdx)
        .i32(f.quantizeOn)
        .i32(f.quantizeDur)
        .i32(f.veloDyn)
        .i32(f.veloCenterPc);
    b.i32(1);
    for (const auto &point : f.envelope)
        b.i32(point[0]).i32(point[1]);
    // These trailing integers are fixed and are not taken from the fields.
    b.i32(0).i32(1).i32(64).i32(100);
    // Embedded track block: none.
    b.u8(0);
    return b.str();
}

// After the header (a 1, a drum map record with an empty name and identity notes, and an empty
// note-name set name) come the channel and port bytes, the measure count, seven single bytes with
// the last one reserved as 0, and the fill measure. With the defaults, the bytes after the header
// start 09 03 02 00 00 00.
std::string globalsBytes(const GlobalsFields &g)
{
    Bytes b;
    b.i32(1).i32(1).text("").raw(identityMap()).text("");
    b.u8(static_cast<uint8_t>(g.channel)).u8(static_cast<uint8_t>(g.port)).i32(g.measureCount);
    b.u8(g.multiTrack)
        .u8(g.triggerOn)
        .u8(g.triggerLow)
        .u8(g.minVelocity)
        .u8(g.maxVelocity)
        .u8(g.restartHost)
        .u8(0);
    b.i32(g.fillMeasure);
    return b.str();
}

// A whole state: the pads (key and snapshot), the current pad, the Globals
// block and the live fill's snapshot.
std::string stateBytes(const std::vector<std::pair<int32_t, std::string>> &pads, int32_t current,
                       const GlobalsFields &globals, const std::string &snapshot)
{
    // Layout: the version 2 at offset 0, a 1 at 4, the pad count at 8, then for each pad its key,
    // a byte length and that many snapshot bytes. The first pad's key therefore sits at offset 12
    // and its length at 16. The damage test patches these offsets.
    Bytes b;
    b.i32(2).i32(1).i32(static_cast<int32_t>(pads.size()));
    for (const auto &[key, bytes] : pads)
        b.i32(key).i32(static_cast<int32_t>(bytes.size())).raw(bytes);
    // The live snapshot comes last, so the state's final byte is that snapshot's embedded-track
    // flag.
    b.i32(current).raw(globalsBytes(globals)).raw(snapshot);
    return b.str();
}

class PersistenceTest : public ::testing::Test {
protected:
    // Writes Rock/Basic_1.mid with five notes and Snare_1.mid in the fills folder root, with each
    // note given by tick and note number first. Every test starts with both files present.
    void SetUp() override
    {
        writePattern(sandbox, "Rock", "Basic_1.mid",
                     {{0, 36, 100}, {480, 42, 80}, {960, 38, 110}, {1440, 60, 70}, {1680, 36, 90}});
        writePattern(sandbox, "", "Snare_1.mid", {{0, 38, 100}, {480, 38, 60}});
    }

    // An engine with something in every part of its state.
    void fillEngine(Grindelvosket &engine)
    {
        // The order matters. The live fill becomes Basic_1 with these settings, pad 2 is then
        // selected and given Snare_1, and pad 0 is reselected, so the live fill is Basic_1 and pad
        // 2 holds a different pattern.
        engine.selectPattern("Rock", "Basic_1.mid");
        engine.setSwingPc(35, false);
        engine.setSwingDurIdx(3, false);
        engine.setVeloDyn(40, false);
        engine.setVeloCenterPC(-20, false);
        engine.setPunchRange(120, 840);
        engine.setZones(0, 2, 1, false);
        engine.setFillMeasure(9);
        engine.setOutputChannel(9);
        engine.setOutputPort(3);
        engine.setTriggerEnabled(true);
        engine.setTriggerBase(60);
        engine.setMeasureCount(2);
        engine.getLooper(3)->setMute(true);
        engine.getLooper(4)->setParam(Looper::VelocityOffset, -12);
        engine.velocityEnvelope().setPoint(1, 400, -20);
        engine.selectPad(2);
        engine.selectPattern("", "Snare_1.mid");
        engine.selectPad(0);
    }

    EngineSandbox sandbox;
};

TEST_F(PersistenceTest, StateRoundTripIsByteExact)
{
    // Save, load into a fresh engine and save again. The two saves must match byte for byte, and
    // then single values and pad 2's pattern are checked as well.
    TestEngine first;
    fillEngine(first);
    const std::string saved = stateOf(first);
    TestEngine second;
    ASSERT_TRUE(loadStateBytes(second, saved));
    EXPECT_TRUE(sameBytes(stateOf(second), saved));
    EXPECT_EQ(second.patternFile(), "Basic_1.mid");
    EXPECT_EQ(second.swingPc(), 35);
    EXPECT_EQ(second.fillMeasure(), 9);
    EXPECT_EQ(second.outputChannel(), 9);
    EXPECT_EQ(second.outputPort(), 3);
    EXPECT_EQ(second.punchIn(), 120);
    EXPECT_EQ(second.maskMode(), 2);
    EXPECT_TRUE(second.getLooper(3)->isMuted());
    EXPECT_EQ(second.getLooper(4)->getParam(Looper::VelocityOffset), -12);
    second.selectPad(2);
    EXPECT_EQ(second.patternFile(), "Snare_1.mid") << "the pads came along";
}

// A loaded state or snapshot tells the host of every fill parameter it
// brought (its fill region is drawn from them), with the lock let go.
TEST_F(PersistenceTest, LoadingTellsTheHostOfTheLoadedFill)
{
    TestEngine first;
    fillEngine(first);
    TestEngine second;
    // Earlier reports are cleared so that only those made by the load are counted. Each of ids 0
    // to 5 must then be reported exactly once.
    second.params.clear();
    second.reportsUnderLock = 0;
    ASSERT_TRUE(loadStateBytes(second, stateOf(first)));
    for (int id = 0; id <= 5; ++id)
        EXPECT_EQ(std::count(second.params.begin(), second.params.end(), id), 1) << "state, parameter " << id;

    std::string snapshot;
    stringStream out(snapshot);
    ASSERT_TRUE(first.saveLoop(out));
    TestEngine third;
    third.params.clear();
    third.reportsUnderLock = 0;
    stringStream in(snapshot);
    ASSERT_TRUE(third.loadLoop(in, false));
    EXPECT_EQ(third.punchOut(), 840);
    // A snapshot load reports ids 1 to 5 in order and leaves out id 0, which fits the message that
    // a snapshot keeps the fill measure.
    EXPECT_EQ(third.params, (std::vector<int>{1, 2, 3, 4, 5})) << "a snapshot keeps the fill measure";
    // No report may be made while the lock is held, for either kind of load.
    EXPECT_EQ(second.reportsUnderLock + third.reportsUnderLock, 0);
}

TEST_F(PersistenceTest, EditedFillIsEmbedded)
{
    TestEngine first;
    first.selectPattern("Rock", "Basic_1.mid");
    // Editing a looper's notes makes the fill embedded, so the saved state must carry the track
    // itself.
    first.getLooper(1)->insertNote(240, 36, 77);
    EXPECT_TRUE(first.embeddedTrack());
    const std::string saved = stateOf(first);
    // The file goes away: the fill must come from the state.
    DeleteFileA((sandbox.fillsFolder() + "\\Rock\\Basic_1.mid").c_str());
    TestEngine second;
    ASSERT_TRUE(loadStateBytes(second, saved));
    EXPECT_TRUE(second.embeddedTrack());
    EXPECT_TRUE(second.getLooper(1)->usesNote(36));
    CMidiTrack kick;
    second.getLooper(1)->writeInto(kick);
    // Three events: the two kicks of Basic_1 at ticks 0 and 1680 plus the note inserted at 240.
    // This shows the notes came from the state and not from the deleted file.
    EXPECT_EQ(kick.getEventCount(), 3u);
    EXPECT_TRUE(sameBytes(stateOf(second), saved));
}

TEST_F(PersistenceTest, OldStateWithoutEmbeddedTrackRebuildsFromTheFile)
{
    TestEngine first;
    first.selectPattern("Rock", "Basic_1.mid");
    std::string saved = stateOf(first);
    // Version 1: same layout without the trailing embedded block (one flag
    // byte 0 for a fill that is not embedded).
    ASSERT_EQ(saved.back(), '\0');
    saved.pop_back();
    saved[0] = 1;
    TestEngine second;
    ASSERT_TRUE(loadStateBytes(second, saved));
    EXPECT_EQ(second.patternFile(), "Basic_1.mid");
    // Looper 2 plays the snare (note 38) of Basic_1, which can only have come from reading the
    // file on disk.
    EXPECT_TRUE(second.getLooper(2)->usesNote(38));
    EXPECT_FALSE(second.embeddedTrack());
}

TEST_F(PersistenceTest, DamagedStateChangesNothing)
{
    TestEngine source;
    fillEngine(source);
    const std::string saved = stateOf(source);

    TestEngine target;
    target.selectPattern("", "Snare_1.mid");
    target.setSwingPc(5, false);
    // The target's own state is captured first, so after every failed load below it can be
    // compared byte for byte.
    const std::string before = stateOf(target);
    // Every cut of the stream fails, and so does a changed count or length.
    for (size_t cut = 0; cut < saved.size(); cut += 97)
        ASSERT_FALSE(loadStateBytes(target, saved.substr(0, cut))) << cut;
    std::string hugeCount = saved;
    hugeCount[8] = '\x7F'; // pad count's high byte
    EXPECT_FALSE(loadStateBytes(target, hugeCount));
    std::string badPad = saved;
    badPad[12] = 42; // first pad key outside 0..9
    EXPECT_FALSE(loadStateBytes(target, badPad));
    std::string hugeLength = saved;
    hugeLength[16 + 3] = '\x7F'; // first pad's length
    EXPECT_FALSE(loadStateBytes(target, hugeLength));
    // None of the refused loads may have changed any part of the target.
    EXPECT_TRUE(sameBytes(stateOf(target), before));
    EXPECT_EQ(target.swingPc(), 5);
}

TEST_F(PersistenceTest, GlobalsKeepChannelAndPortSigned)
{
    struct Case {
        int32_t channel;
        int32_t port;
        int32_t channelBack;
        int32_t portBack;
    };
    // In-range values come back as set. The other cases show the channel kept within -1 to 15 and
    // the port within -1 to 127: 40 becomes 15, 300 becomes 127, and -9 becomes -1 for both.
    const Case cases[] = {
        {-1, 0, -1, 0}, {9, 5, 9, 5}, {15, -1, 15, -1}, {40, 300, 15, 127}, {-9, -9, -1, -1}};
    for (const Case &c : cases) {
        TestEngine a;
        a.setOutputChannel(c.channel);
        a.setOutputPort(c.port);
        std::string bytes;
        stringStream out(bytes);
        ASSERT_TRUE(a.saveGlobals(out));
        TestEngine b;
        stringStream in(bytes);
        ASSERT_TRUE(b.loadGlobals(in));
        EXPECT_EQ(b.outputChannel(), c.channelBack) << c.channel;
        EXPECT_EQ(b.outputPort(), c.portBack) << c.port;
    }
}

TEST_F(PersistenceTest, GlobalsBlockLayout)
{
    TestEngine engine;
    engine.setOutputChannel(-1);
    engine.setOutputPort(2);
    engine.setMeasureCount(3);
    engine.setTriggerEnabled(true);
    engine.setTriggerBase(50);
    engine.setVelocityMin(40);
    engine.setVelocityMax(100);
    engine.setRestartHostOnChange(false);
    engine.setFillMeasure(12);
    std::string bytes;
    stringStream out(bytes);
    ASSERT_TRUE(engine.saveGlobals(out));
    // Version, drum map record (version, name, 128 notes), note-name set
    // name, then the bytes and ints of the block.
    size_t at = 4 + 4 + 4 + engine.drumMap().getName().size() + 128;
    const std::string set = engine.noteNames().getName();
    at += 4 + set.size();
    // Seventeen bytes follow the header: channel, port, a 4-byte measure count, seven single bytes
    // and a 4-byte fill measure.
    ASSERT_EQ(bytes.size(), at + 1 + 1 + 4 + 1 + 1 + 1 + 1 + 1 + 1 + 1 + 4);
    EXPECT_EQ(static_cast<uint8_t>(bytes[at]), 0xFF) << "channel -1";
    EXPECT_EQ(bytes[at + 1], 2);
    // at + 2 is the low byte of the measure count, which spans at + 2 to at + 5. So the
    // multi-track byte sits at at + 6, and the fill measure's low byte at at + 13.
    EXPECT_EQ(bytes[at + 2], 3);
    EXPECT_EQ(bytes[at + 6], 0) << "multi-track export";
    EXPECT_EQ(bytes[at + 7], 1) << "trigger enabled";
    EXPECT_EQ(bytes[at + 8], 50);
    EXPECT_EQ(bytes[at + 9], 40);
    EXPECT_EQ(bytes[at + 10], 100);
    EXPECT_EQ(bytes[at + 11], 0) << "restart host";
    EXPECT_EQ(bytes[at + 12], 0) << "reserved";
    EXPECT_EQ(bytes[at + 13], 12);
}

TEST_F(PersistenceTest, GlobalsValueIsWrittenOnDestructionAndReadOnConnect)
{
    {
        TestEngine engine;
        engine.setFillMeasure(7);
        engine.setOutputChannel(-1);
        engine.setTriggerEnabled(true);
    }
    EXPECT_FALSE(testing_support::registryBytes(sandbox.registryPath(), "Globals").empty());
    TestEngine next;
    // Before registerEngine the new engine still has the default fill measure of 2. Registering is
    // what reads the stored block.
    EXPECT_EQ(next.fillMeasure(), 2) << "a new engine reads Globals when it connects";
    next.registerEngine();
    EXPECT_EQ(next.fillMeasure(), 7);
    EXPECT_EQ(next.outputChannel(), -1);
    EXPECT_TRUE(next.triggerEnabled());
    EXPECT_EQ(next.noteNames().getName(), NoteNamesProvider::kGeneralMidiSetName);
    next.unregisterEngine();
}

// "Globals" the engine cannot read are kept aside as they were when it
// registers, the user is told once, and the engine's settings are stored
// anew at its exit. An engine that never registered and changed nothing
// writes nothing over "Globals" that read.
TEST_F(PersistenceTest, GlobalsItCannotReadAreKeptAsideAndTheSettingsStoredAnew)
{
    std::string whole;
    {
        TestEngine engine;
        stringStream out(whole);
        ASSERT_TRUE(engine.saveGlobals(out));
    }
    struct Case {
        const char *damage;
        std::string bytes;
    };
    const Case cases[] = {
        {"cut short", whole.substr(0, whole.size() / 2)},
        {"the last byte missing", whole.substr(0, whole.size() - 1)},
        {"three stray bytes", std::string("\x01\x02\x03", 3)},
    };
    std::vector<std::string> told;
    // Records each message box as caption and text, and returns IDOK so that no dialog blocks the
    // test.
    setMessageBoxHook([&told](HWND, const char *text, const char *caption, UINT) {
        told.push_back(std::string(caption) + ": " + text);
        return IDOK;
    });
    for (const Case &c : cases) {
        SCOPED_TRACE(c.damage);
        ASSERT_TRUE(testing_support::setRegistryBytes(sandbox.registryPath(), "Globals", c.bytes));
        // Removes the aside copy left by the previous case, so the check below sees only this
        // case's bytes.
        RegDeleteKeyValueA(HKEY_CURRENT_USER, ("Software\\" + sandbox.registryPath()).c_str(),
                           "Globals unreadable");
        told.clear();
        {
            TestEngine engine;
            engine.registerEngine();
            // Unreadable Globals leave the defaults in place. The 7 set next must then be stored
            // when the engine unregisters.
            EXPECT_EQ(engine.fillMeasure(), 2) << "the defaults";
            engine.setFillMeasure(7);
            engine.unregisterEngine();
        }
        EXPECT_EQ(testing_support::registryBytes(sandbox.registryPath(), "Globals unreadable"), c.bytes)
            << "kept aside as they were";
        // The message may arrive later, so messages are pumped until one is told.
        ASSERT_TRUE(testing_support::pumpUntil([&] { return !told.empty(); })) << "the user is told";
        {
            TestEngine next;
            next.registerEngine();
            EXPECT_EQ(next.fillMeasure(), 7) << "the settings are stored anew";
            next.unregisterEngine();
        }
        // Runs anything still queued, so that a second message would show up before the count is
        // checked.
        testing_support::runQueuedMessages();
        ASSERT_EQ(told.size(), 1u) << "once";
        // rfind with position 0 matches only at the start, so this checks that the text begins
        // with the caption and the message's opening.
        EXPECT_EQ(told[0].rfind("Grindelvosket: The settings kept in the registry value \"Globals\"", 0), 0u)
            << told[0];
        EXPECT_NE(told[0].find("as the value \"Globals unreadable\""), std::string::npos) << told[0];
    }
    setMessageBoxHook(nullptr);
    // By now "Globals" holds readable settings. Destroying an engine that never registered and
    // changed nothing must leave them as they are.
    const std::string stored = testing_support::registryBytes(sandbox.registryPath(), "Globals");
    {
        TestEngine neverRegistered;
    }
    EXPECT_EQ(testing_support::registryBytes(sandbox.registryPath(), "Globals"), stored)
        << "no defaults written over them";
}

TEST_F(PersistenceTest, FirstInstanceReadsOnlyGlobals)
{
    TestEngine engine;
    engine.registerEngine();
    // With no other engine running there is no newest state to copy, so "Last" stays empty and no
    // pattern is chosen.
    EXPECT_TRUE(testing_support::registryBytes(sandbox.registryPath(), "Last").empty());
    EXPECT_TRUE(engine.patternFile().empty());
    engine.unregisterEngine();
}

TEST_F(PersistenceTest, NewInstanceStartsAsACopyOfTheNewest)
{
    TestEngine first;
    first.registerEngine();
    fillEngine(first);
    TestEngine second;
    // The second engine registers after the first was filled, and it takes its settings and pads
    // from the newest state, which "Last" must now hold.
    second.registerEngine();
    const std::string last = testing_support::registryBytes(sandbox.registryPath(), "Last");
    EXPECT_FALSE(last.empty());
    EXPECT_EQ(second.patternFile(), "Basic_1.mid");
    EXPECT_EQ(second.swingPc(), 35);
    EXPECT_EQ(second.punchIn(), 120);
    EXPECT_EQ(second.outputChannel(), 9);
    second.selectPad(2);
    EXPECT_EQ(second.patternFile(), "Snare_1.mid");
    second.unregisterEngine();
    first.unregisterEngine();
}

TEST_F(PersistenceTest, SnapshotsAndPadBlocks)
{
    TestEngine engine;
    fillEngine(engine);
    std::string snapshot;
    stringStream out(snapshot);
    ASSERT_TRUE(engine.saveLoop(out));
    TestEngine other;
    stringStream in(snapshot);
    // Passing true here is what makes the engine say it changed; the other tests pass false.
    ASSERT_TRUE(other.loadLoop(in, true));
    EXPECT_TRUE(other.saidChanged("Grindelvosket::LoadLoop"));
    EXPECT_EQ(other.patternFile(), "Basic_1.mid");
    EXPECT_EQ(other.swingDurIdx(), 3);
    std::string again;
    stringStream out2(again);
    ASSERT_TRUE(other.saveLoop(out2));
    // Saving the loaded snapshot again must give the same bytes.
    EXPECT_TRUE(sameBytes(again, snapshot));

    std::string pads;
    stringStream padsOut(pads);
    ASSERT_TRUE(engine.pads().save(padsOut));
    // The pads block saved from the filled engine is loaded into a store bound to the other
    // engine.
    QuickPadStore store(other);
    stringStream padsIn(pads);
    ASSERT_TRUE(store.load(padsIn));
    EXPECT_TRUE(store.has(2));
    std::string shortened = pads.substr(0, pads.size() - 1);
    stringStream shortIn(shortened);
    // A block one byte short must be refused, and pad 2, loaded a moment before, must stay in
    // place.
    EXPECT_FALSE(store.load(shortIn));
    EXPECT_TRUE(store.has(2)) << "a damaged block leaves the pads";
}

TEST_F(PersistenceTest, AMissingPatternLeavesItsPadAsItWasLoaded)
{
    // Pad 2's pattern has its own resolution; its file goes away before the
    // state comes back.
    writePattern(sandbox, "", "Fine_1.mid", {{0, 38, 100}, {48, 42, 60}}, 96);
    TestEngine first;
    first.selectPattern("Rock", "Basic_1.mid");
    first.selectPad(2);
    first.selectPattern("", "Fine_1.mid");
    first.selectPad(0);
    const std::string saved = stateOf(first);
    ASSERT_TRUE(DeleteFileA((sandbox.fillsFolder() + "\\Fine_1.mid").c_str()));

    TestEngine second;
    ASSERT_TRUE(loadStateBytes(second, saved));
    second.selectPad(2);
    EXPECT_EQ(second.patternFile(), "Fine_1.mid");
    // With the file gone, pad 2 must play the notes and resolution its stored snapshot held.
    EXPECT_TRUE(second.getLooper(2)->usesNote(38)) << "the pad plays what its state held";
    EXPECT_EQ(second.getLooper(2)->patternResolution(), 96);
    second.selectPad(0);
    // Back on pad 0, the state must equal the one saved before, so nothing of pad 2 leaked into
    // the live fill.
    EXPECT_TRUE(sameBytes(stateOf(second), saved)) << "nothing of the other pad came into it";
}

TEST_F(PersistenceTest, SnapshotLayoutReadsAndWritesEveryFieldInPlace)
{
    SnapshotFields fields;
    // Each looper gets a different changed field, so reading a value from the wrong looper or the
    // wrong offset fails its own check.
    fields.loopers[3].mute = 1;
    fields.loopers[4].velocityOffset = -12;
    fields.loopers[5].keyOffset = 7;
    fields.loopers[6].fixedOn = 1;
    fields.loopers[6].fixedNote = 40;
    fields.loopers[7].timeOffset = 33;
    fields.loopers[8].dynamics = 80;
    fields.loopers[2].notesOff = 1;
    fields.loopers[9].exclude = 1;
    fields.remap[36] = 35;
    const std::string bytes = snapshotBytes(fields);

    TestEngine engine;
    std::string copy = bytes;
    stringStream in(copy);
    // false is passed, so the load is not reported as a change to the host.
    ASSERT_TRUE(engine.loadLoop(in, false));
    // Each value read from its own place.
    EXPECT_EQ(engine.punchIn(), 120);
    EXPECT_EQ(engine.punchOut(), 840);
    EXPECT_EQ(engine.preZone(), 0);
    EXPECT_EQ(engine.maskMode(), 2);
    EXPECT_EQ(engine.afterZone(), 1);
    EXPECT_TRUE(engine.getLooper(3)->isMuted());
    EXPECT_EQ(engine.getLooper(4)->getParam(Looper::VelocityOffset), -12);
    EXPECT_EQ(engine.getLooper(5)->getParam(Looper::KeyOffset), 7);
    EXPECT_TRUE(engine.getLooper(6)->hasFixedNote());
    EXPECT_EQ(engine.getLooper(6)->fixedNote(), 40);
    EXPECT_EQ(engine.getLooper(7)->getParam(Looper::TimeOffset), 33);
    EXPECT_EQ(engine.getLooper(8)->getParam(Looper::DynamicsPercent), 80);
    EXPECT_TRUE(engine.getLooper(2)->isNotesOff());
    EXPECT_TRUE(engine.getLooper(9)->isExcluded());
    EXPECT_EQ(engine.remapTable()[36], 35);
    EXPECT_EQ(engine.swingPc(), 35);
    EXPECT_EQ(engine.swingDurIdx(), 3);
    EXPECT_TRUE(engine.quantizeOn());
    EXPECT_EQ(engine.quantizeDur(), 16);
    EXPECT_EQ(engine.veloDyn(), 40);
    EXPECT_EQ(engine.veloCenterPC(), -20);
    EXPECT_EQ(engine.velocityEnvelope().position(1), 479);
    EXPECT_EQ(engine.velocityEnvelope().value(1), 10);
    // And written back in the same places.
    std::string saved;
    stringStream out(saved);
    ASSERT_TRUE(engine.saveLoop(out));
    EXPECT_TRUE(sameBytes(saved, bytes));
}

TEST_F(PersistenceTest, StateLayoutReadsAndWritesEveryBlockInPlace)
{
    SnapshotFields live;
    // Pad 3 differs from the live fill in swing and punch range, so selecting it later proves that
    // its snapshot was loaded separately.
    SnapshotFields padThree;
    padThree.swingPc = 70;
    padThree.punchIn = 0;
    padThree.punchOut = 960;
    const std::string liveSnapshot = snapshotBytes(live);
    const GlobalsFields globals;
    // Pad 0 and the live fill share the same snapshot bytes, and pad 0 is current.
    const std::string bytes =
        stateBytes({{0, liveSnapshot}, {3, snapshotBytes(padThree)}}, 0, globals, liveSnapshot);

    TestEngine engine;
    ASSERT_TRUE(loadStateBytes(engine, bytes));
    EXPECT_EQ(engine.currentPad(), 0);
    EXPECT_EQ(engine.outputChannel(), 9);
    EXPECT_EQ(engine.outputPort(), 3);
    EXPECT_EQ(engine.measureCount(), 2);
    EXPECT_TRUE(engine.multiTrackExport());
    EXPECT_TRUE(engine.triggerEnabled());
    EXPECT_EQ(engine.triggerLow(), 60);
    EXPECT_EQ(engine.outputDynamics().min(), 40);
    EXPECT_EQ(engine.outputDynamics().max(), 100);
    EXPECT_FALSE(engine.restartHostOnChange());
    EXPECT_EQ(engine.fillMeasure(), 9);
    EXPECT_EQ(engine.swingPc(), 35);
    EXPECT_TRUE(sameBytes(stateOf(engine), bytes));
    engine.selectPad(3);
    EXPECT_EQ(engine.swingPc(), 70) << "the pads came along";
}

TEST_F(PersistenceTest, StoredValuesAreRefusedOrClampedLikeTheLoopersOwn)
{
    const GlobalsFields globals;
    const std::string live = snapshotBytes(SnapshotFields{});
    struct Case {
        const char *what;
        std::function<std::string()> bytes;
        bool loads;
        std::function<void(TestEngine &)> check;
    };
    // Builds a state where both pad 0 and the live snapshot carry the change. change is copied
    // into the lambda, while globals is captured by reference and is still in scope when the cases
    // run.
    const auto withLive = [&](auto change) {
        return [&globals, change] {
            SnapshotFields f;
            change(f);
            const std::string snapshot = snapshotBytes(f);
            return stateBytes({{0, snapshot}}, 0, globals, snapshot);
        };
    };
    // Changes only the Globals block and keeps the default live snapshot for pad 0.
    const auto withGlobals = [&](auto change) {
        return [&live, change] {
            GlobalsFields g;
            change(g);
            return stateBytes({{0, live}}, 0, g, live);
        };
    };
    // Refused cases (a current pad or pad key outside 0 to 9, a measure count of -1 or 1001) have
    // no check. Clamped cases show each field's limits: swing 0 to 100, grid index 0 to 4,
    // quantize 1 to 1024, dynamics at most 200, centre at least -100, and note bytes at most 127.
    // Mask mode 7 becomes 0, not the highest mode.
    const Case cases[] = {
        {"current pad 10",
         [&] {
             return stateBytes({{0, live}}, 10, globals, live);
         },
         false, nullptr},
        {"current pad -1",
         [&] {
             return stateBytes({{0, live}}, -1, globals, live);
         },
         false, nullptr},
        {"pad key -1",
         [&] {
             return stateBytes({{-1, live}}, 0, globals, live);
         },
         false, nullptr},
        {"pad key 10",
         [&] {
             return stateBytes({{10, live}}, 0, globals, live);
         },
         false, nullptr},
        {"measure count -1", withGlobals([](GlobalsFields &g) { g.measureCount = -1; }), false, nullptr},
        {"measure count beyond a thousand", withGlobals([](GlobalsFields &g) { g.measureCount = 1001; }),
         false, nullptr},
        {"swing percent 150", withLive([](SnapshotFields &f) { f.swingPc = 150; }), true,
         [](TestEngine &e) { EXPECT_EQ(e.swingPc(), 100); }},
        {"swing percent -5", withLive([](SnapshotFields &f) { f.swingPc = -5; }), true,
         [](TestEngine &e) { EXPECT_EQ(e.swingPc(), 0); }},
        {"swing grid index 9", withLive([](SnapshotFields &f) { f.swingDurIdx = 9; }), true,
         [](TestEngine &e) { EXPECT_EQ(e.swingDurIdx(), 4); }},
        {"swing grid index -1", withLive([](SnapshotFields &f) { f.swingDurIdx = -1; }), true,
         [](TestEngine &e) { EXPECT_EQ(e.swingDurIdx(), 0); }},
        {"quantize duration 0", withLive([](SnapshotFields &f) { f.quantizeDur = 0; }), true,
         [](TestEngine &e) { EXPECT_EQ(e.quantizeDur(), 1); }},
        {"quantize duration 5000", withLive([](SnapshotFields &f) { f.quantizeDur = 5000; }), true,
         [](TestEngine &e) { EXPECT_EQ(e.quantizeDur(), 1024); }},
        {"velocity dynamics 300", withLive([](SnapshotFields &f) { f.veloDyn = 300; }), true,
         [](TestEngine &e) { EXPECT_EQ(e.veloDyn(), 200); }},
        {"velocity centre -300", withLive([](SnapshotFields &f) { f.veloCenterPc = -300; }), true,
         [](TestEngine &e) { EXPECT_EQ(e.veloCenterPC(), -100); }},
        {"mask mode 7", withLive([](SnapshotFields &f) { f.maskMode = 7; }), true,
         [](TestEngine &e) { EXPECT_EQ(e.maskMode(), 0); }},
        {"velocity offset 200", withLive([](SnapshotFields &f) { f.loopers[1].velocityOffset = 200; }), true,
         [](TestEngine &e) { EXPECT_EQ(e.getLooper(1)->getParam(Looper::VelocityOffset), 127); }},
        {"fixed note 200", withLive([](SnapshotFields &f) { f.loopers[6].fixedNote = 200; }), true,
         [](TestEngine &e) { EXPECT_EQ(e.getLooper(6)->fixedNote(), 127); }},
        {"remap byte 128 for note 0", withLive([](SnapshotFields &f) { f.remap[0] = '\x80'; }), true,
         [](TestEngine &e) { EXPECT_EQ(e.remapTable()[0], 127); }},
        {"remap byte 200 for the kick", withLive([](SnapshotFields &f) { f.remap[36] = '\xC8'; }), true,
         [](TestEngine &e) { EXPECT_EQ(e.remapTable()[36], 127); }},
        {"remap byte 255 for note 127", withLive([](SnapshotFields &f) { f.remap[127] = '\xFF'; }), true,
         [](TestEngine &e) { EXPECT_EQ(e.remapTable()[127], 127); }},
        {"fill measure 0", withGlobals([](GlobalsFields &g) { g.fillMeasure = 0; }), true,
         [](TestEngine &e) { EXPECT_EQ(e.fillMeasure(), 1); }},
        {"trigger low note 200", withGlobals([](GlobalsFields &g) { g.triggerLow = 200; }), true,
         [](TestEngine &e) { EXPECT_EQ(e.triggerHigh(), 127); }},
        {"output channel 40", withGlobals([](GlobalsFields &g) { g.channel = 40; }), true,
         [](TestEngine &e) { EXPECT_EQ(e.outputChannel(), 15); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TestEngine engine;
        // The swing of 12 is what a refused load must leave behind. The clamped cases check their
        // own field instead.
        engine.setSwingPc(12, false);
        ASSERT_EQ(loadStateBytes(engine, c.bytes()), c.loads);
        if (c.check)
            c.check(engine);
        else
            EXPECT_EQ(engine.swingPc(), 12) << "a refused state changes nothing";
        if (c.loads) {
            TestEngine again;
            // The clamped values must be saved within range, so a fresh engine accepts them.
            EXPECT_TRUE(loadStateBytes(again, stateOf(engine))) << "what was loaded saves loadably";
        }
    }
}

// A remap byte above 127 names no note: it is read as 127, whichever way the
// fill's state comes in (the host's state, a quick pad kept in it, a
// snapshot as the clipboard holds it). The fill is prepared through the
// table so read, and Auto Transform shuffles it within the 128 notes: note
// 127 has no instrument of its own, so the first looper plays it, and it
// belongs to no group, so Auto Transform leaves it where it is.
TEST_F(PersistenceTest, RemapBytesBeyondANoteAreReadAsTheHighestNote)
{
    using Played = std::map<int, std::vector<int32_t>>;
    // clamped lists the table entries expected to read 127. notes is the expected tick list for
    // each played note after the fill is prepared through the table.
    struct Case {
        const char *what;
        std::vector<std::pair<int, uint8_t>> stored; // note, byte
        std::vector<int> clamped;                    // notes whose entry reads 127
        Played notes;
    };
    // Basic_1.mid: kick at 0 and 1680, closed hi-hat at 480, snare at 960
    // and note 60 at 1440.
    const Case cases[] = {
        {"the kick's entry 200",
         {{36, 200}},
         {36},
         {{127, {0, 1680}}, {42, {480}}, {38, {960}}, {60, {1440}}}},
        {"the closed hi-hat's entry 128",
         {{42, 128}},
         {42},
         {{36, {0, 1680}}, {127, {480}}, {38, {960}}, {60, {1440}}}},
        {"255 at both ends of the table, for notes the fill does not use",
         {{0, 255}, {127, 255}},
         {0, 127},
         {{36, {0, 1680}}, {42, {480}}, {38, {960}}, {60, {1440}}}},
        {"three entries at once",
         {{36, 128}, {38, 200}, {60, 255}},
         {36, 38, 60},
         {{127, {0, 960, 1440, 1680}}, {42, {480}}}},
    };
    // Builds the Basic_1 snapshot with quantize off and the chosen raw bytes placed in the remap
    // table.
    const auto snapshotWith = [](const Case &c) {
        SnapshotFields f;
        f.folder = "Rock";
        f.file = "Basic_1.mid";
        f.quantizeOn = 0;
        for (const auto &[note, byte] : c.stored)
            f.remap[static_cast<size_t>(note)] = static_cast<char>(byte);
        return snapshotBytes(f);
    };
    SnapshotFields soundFields;
    soundFields.folder = "Rock";
    soundFields.file = "Basic_1.mid";
    // An unchanged snapshot of the same pattern. In the quick-pad way it fills pad 0 and the live
    // slot, so the changed table arrives only through pad 3.
    const std::string sound = snapshotBytes(soundFields);
    const GlobalsFields globals;
    struct Way {
        const char *what;
        std::function<bool(TestEngine &, const std::string &)> load;
    };
    const Way ways[] = {
        {"the host's state",
         [&](TestEngine &e, const std::string &snapshot) {
             return loadStateBytes(e, stateBytes({{0, snapshot}}, 0, globals, snapshot));
         }},
        {"a quick pad of the state",
         [&](TestEngine &e, const std::string &snapshot) {
             // The state loads with pad 0 current, and selecting pad 3 is what brings the changed
             // snapshot into the live fill.
             if (!loadStateBytes(e, stateBytes({{0, sound}, {3, snapshot}}, 0, globals, sound)))
                 return false;
             e.selectPad(3);
             return e.currentPad() == 3;
         }},
        {"a snapshot",
         [](TestEngine &e, const std::string &snapshot) {
             std::string copy = snapshot;
             stringStream in(copy);
             return e.loadLoop(in, false);
         }},
    };
    for (const Case &c : cases) {
        for (const Way &way : ways) {
            SCOPED_TRACE(std::string(c.what) + ", through " + way.what);
            TestEngine engine;
            ASSERT_TRUE(way.load(engine, snapshotWith(c)));
            // The identity table with each clamped entry set to 127. For the kick case, entry 36
            // reads 127 and every other entry n reads n.
            uint8_t expected[128];
            for (int n = 0; n < 128; ++n)
                expected[n] = static_cast<uint8_t>(n);
            for (int note : c.clamped)
                expected[note] = 127;
            EXPECT_TRUE(std::equal(expected, expected + 128, engine.remapTable()));
            EXPECT_EQ(played(engine), c.notes);

            // Seeds rand so that any use of it by autoTransform repeats the same way on every run.
            srand(1);
            engine.autoTransform(false);
            EXPECT_TRUE(std::all_of(engine.remapTable(), engine.remapTable() + 128,
                                    [](uint8_t note) { return note <= 127; }));
            for (int note : c.clamped)
                EXPECT_EQ(engine.remapTable()[note], 127) << "note " << note;
            // Notes that went to 127 must keep their ticks after the transform. If no note maps
            // there, as when only entries 0 and 127 were stored, the expected list is empty.
            const auto highest = c.notes.find(127);
            EXPECT_EQ(played(engine)[127],
                      highest == c.notes.end() ? std::vector<int32_t>{} : highest->second)
                << "note 127 plays where it played";

            TestEngine again;
            // The clamped table must save within range and load into a fresh engine unchanged.
            EXPECT_TRUE(loadStateBytes(again, stateOf(engine))) << "what was loaded saves loadably";
            EXPECT_TRUE(std::equal(engine.remapTable(), engine.remapTable() + 128, again.remapTable()));
        }
    }
}

} // namespace
