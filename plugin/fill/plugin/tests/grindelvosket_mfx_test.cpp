// The drummer as a host drives it: connect, windows of host ticks, live
// input, persistence, and what a drummer leaves behind when it goes.
#include "plugin/fill/engine/fill_module.h"
#include "plugin/fill/plugin/grindelvosket_ids.h"
#include "plugin/fill/plugin/grindelvosket_mfx.h"
#include "plugin/fill/plugin/tests/plugin_fixture.h"
#include "plugin/framework/mfx/testing/host_window_cases.h"
#include "plugin/framework/plugin/warning_dialog.h"
#include "testing/sandbox.h"

#include <algorithm>
#include <cstdlib>
#include <map>

namespace grindel_test {
namespace {

using namespace Quorvane;

// Looks for the engine in the module's list of live engines, holding an EngineListGuard for the
// whole search.
bool isLive(const Grindelvosket *engine)
{
    FillModule::EngineListGuard guard;
    const auto &live = FillModule::liveEngines();
    return std::find(live.begin(), live.end(), engine) != live.end();
}

// If there is no updater at all, the plugin counts as not in it.
bool inUpdater(const MfxPlugin *plugin)
{
    MfxPlugin::PluginUpdater *updater = MfxPlugin::updater();
    return updater && updater->contains(plugin);
}

// Each test builds its own drummers against the shared PluginTest host.
class GrindelvosketMfxTest : public PluginTest {};

// Connect also needs the host's meter map; without it Connect fails, and the drummer is registered
// neither with the updater nor in the live list.
TEST_F(GrindelvosketMfxTest, ConnectNeedsBothMapsAndListsTheDrummer)
{
    Drummer drummer;
    host.offersMeter = false;
    EXPECT_EQ(drummer->Connect(host.context()), E_FAIL);
    EXPECT_FALSE(inUpdater(drummer.get()));
    EXPECT_FALSE(isLive(drummer.get()));
    // The host counts references; back to 1 means the drummer released every host interface it had
    // taken.
    EXPECT_EQ(host.references, 1) << "a refused connect keeps nothing";

    host.offersMeter = true;
    EXPECT_EQ(drummer->Connect(host.context()), S_OK);
    EXPECT_TRUE(inUpdater(drummer.get()));
    EXPECT_TRUE(isLive(drummer.get()));
    // After a successful connect the drummer reports 480 ticks per quarter.
    EXPECT_EQ(drummer->getResolution(), 480);
    // Disconnect reverses both registrations and again leaves the host with only its own
    // reference.
    EXPECT_EQ(drummer->Disconnect(), S_OK);
    EXPECT_FALSE(inUpdater(drummer.get()));
    EXPECT_FALSE(isLive(drummer.get()));
    EXPECT_EQ(host.references, 1);
}

// The drummer follows the host-window rule: with nothing to play, each
// processed range shows as one marker at its start, and a window that comes
// out empty shows nothing.
TEST_F(GrindelvosketMfxTest, HostWindowsBecomeClosedRangesDownToOneTick)
{
    // Each shared host-window case gets a fresh drummer, so the window boundaries remembered in
    // one case cannot carry into the next.
    for (const mfx_testing::HostWindowCase &c : mfx_testing::hostWindowCases()) {
        SCOPED_TRACE(c.name);
        Drummer drummer;
        ASSERT_EQ(drummer->Connect(host.context()), S_OK);
        drummer->setFillMeasure(1000); // nothing plays: only the window markers show
        std::vector<int32_t> markers;
        for (const mfx_testing::HostStep &step : c.steps) {
            if (step.kind == mfx_testing::HostStep::Start) {
                ASSERT_EQ(drummer->OnStart(step.from), S_OK);
            } else if (step.kind == mfx_testing::HostStep::Stop) {
                ASSERT_EQ(drummer->OnStop(step.from), S_OK);
            } else {
                Queue in;
                Queue out;
                // Every event out of a window must be a marker; their times are collected across
                // all of the case's steps.
                ASSERT_EQ(drummer->OnEvents(step.from, step.thru, &in, &out), S_OK);
                for (const MfxEvent &e : out.events) {
                    EXPECT_TRUE(isMarker(e));
                    markers.push_back(e.time);
                }
            }
        }
        // The expected markers are the first ticks of the ranges the case lists as processed;
        // windows that came out empty have no entry there, and so no marker.
        std::vector<int32_t> starts;
        for (const mfx_testing::TickRange &range : c.processed)
            starts.push_back(range.first);
        EXPECT_EQ(markers, starts);
        // processStart is left at the start of the last processed range.
        EXPECT_EQ(drummer->processStart(), starts.back());
        drummer->Disconnect();
    }
}

// With fill measure 2 and 4/4 at 480 ticks per quarter, the bar runs 1920-3839; the window 0-5760
// covers three bars.
TEST_F(GrindelvosketMfxTest, FillPlaysInItsBarWithTheHostTracksChannelAndPort)
{
    Drummer drummer;
    ASSERT_EQ(drummer->Connect(host.context()), S_OK);
    loadFill(*drummer.get(), "Rock 01");
    drummer->setFillMeasure(2);
    drummer->setPunchRange(0, 960);
    // Host track channel 9, port 3: every fill event should carry them.
    drummer->onHostTrackInfo(9, 3);
    ASSERT_EQ(drummer->OnStart(0), S_OK);

    // Input before the bar passes; the loopers only sound inside it.
    Queue in({noteEvent(100, 60, 70), controllerEvent(200, 7, 100)});
    Queue out;
    ASSERT_EQ(drummer->OnEvents(0, 4 * 480 * 3, &in, &out), S_OK);
    ASSERT_GE(out.events.size(), 3u);
    // The two input events at ticks 100 and 200 come out first and unchanged, ahead of the bar.
    EXPECT_EQ(keyOf(out.events[0]), keyOf(in.events[0]));
    EXPECT_EQ(keyOf(out.events[1]), keyOf(in.events[1]));
    int notes = 0;
    // Everything after them is fill output inside the bar, on the host track's channel and port;
    // the notes among it are counted.
    for (size_t i = 2; i < out.events.size(); ++i) {
        const MfxEvent &e = out.events[i];
        EXPECT_GE(e.time, 1920);
        EXPECT_LT(e.time, 3840);
        EXPECT_EQ(e.channel, 9);
        EXPECT_EQ(e.port, 3);
        notes += e.kind == MfxNote ? 1 : 0;
    }
    EXPECT_GT(notes, 4);

    // Channel -1 keeps the pattern's own channel.
    drummer->onHostTrackInfo(-1, 0);
    // Restarts from 0 and then processes just the bar, 1920-3839.
    ASSERT_EQ(drummer->OnStart(0), S_OK);
    Queue again;
    Queue out2;
    drummer->OnEvents(1920, 3839, &again, &out2);
    ASSERT_FALSE(out2.events.empty());
    for (const MfxEvent &e : out2.events)
        EXPECT_EQ(e.channel, 9) << "drums stay on their channel";
    drummer->Disconnect();
}

// Trigger notes start at 36, so note 38 at velocity 100 selects pad 2 (38 - 36) and is swallowed.
TEST_F(GrindelvosketMfxTest, LiveTriggerNotesSwitchPadsAndAreConsumed)
{
    Drummer drummer;
    ASSERT_EQ(drummer->Connect(host.context()), S_OK);
    drummer->setTriggerEnabled(true);
    // Note 39 at velocity 0 is a note-off, so it passes and does not change the pad; note 60 lies
    // outside the trigger range and passes.
    Queue in({noteEvent(0, 38, 100), noteEvent(0, 60, 90), noteEvent(0, 39, 0)});
    Queue out;
    ASSERT_EQ(drummer->OnInput(&in, &out), S_OK);
    EXPECT_EQ(drummer->currentPad(), 2) << "trigger range starts at 36";
    ASSERT_EQ(out.events.size(), 2u) << "the note outside the range and the note-off pass";
    EXPECT_EQ(out.events[0].note, 60);
    EXPECT_EQ(out.events[1].note, 39);
    drummer->Disconnect();
}

// Render state 1 is the off-line case here; the hook acts as a user who ticks "don't show again"
// and presses OK.
TEST_F(GrindelvosketMfxTest, OfflineUseWarnsOnceTheUserSaysSo)
{
    host.offersRenderInfo = true;
    host.renderState = 1;
    int shown = 0;
    std::string key;
    std::string text;
    // Records each showing, the key it is remembered under and its text, then sets the tick.
    setWarningDialogHook([&](const std::string &message, const std::string &k, bool *tick) {
        ++shown;
        key = k;
        text = message;
        *tick = true;
        return static_cast<INT_PTR>(IDOK);
    });
    {
        Drummer first;
        ASSERT_EQ(first->Connect(host.context()), S_OK);
        first->Disconnect();
    }
    // The first connect shows the warning once, under the key "Offline", with text that mentions
    // real-time use.
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(key, "Offline");
    EXPECT_NE(text.find("real-time"), std::string::npos) << text;
    {
        Drummer second;
        ASSERT_EQ(second->Connect(host.context()), S_OK);
        second->Disconnect();
    }
    EXPECT_EQ(shown, 1) << "\"don't show again\" is remembered";

    // A live render state shows nothing either.
    host.renderState = 0;
    Drummer live;
    ASSERT_EQ(live->Connect(host.context()), S_OK);
    live->Disconnect();
    EXPECT_EQ(shown, 1);
}

// Two drummers are attached to one sink with distinct cookies; the one attached last is the
// chain's head.
TEST_F(GrindelvosketMfxTest, ReleasedWithoutDisconnectLeavesNothingBehind)
{
    Sink sink;
    Drummer kept;
    Drummer gone;
    ASSERT_EQ(kept->Connect(host.context()), S_OK);
    ASSERT_EQ(gone->Connect(host.context()), S_OK);
    kept.request()->Attach(&sink, 0x10001);
    gone.request()->Attach(&sink, 0x10002);
    GrindelvosketMFX *raw = gone.get();
    ASSERT_EQ(GrindelvosketMFX::requesters().head(), raw);

    // The reference from take() is the last one: releasing it must, with no Disconnect, drop the
    // drummer from the updater, the live list and the chain, and tell the sink its cookie.
    EXPECT_EQ(gone.take()->Release(), 0u);
    EXPECT_FALSE(inUpdater(raw));
    EXPECT_FALSE(isLive(raw));
    // kept becomes the head and has no next link, so the chain no longer reaches the freed
    // drummer.
    EXPECT_EQ(GrindelvosketMFX::requesters().head(), kept.get());
    EXPECT_EQ(RequesterChainOfFills::next(kept.get()), nullptr);
    EXPECT_EQ(sink.detached, std::vector<DWORD>{0x10002});

    // Attached but never connected: the chain lets go of it as well.
    Drummer loose;
    loose.request()->Attach(&sink, 0x10003);
    GrindelvosketMFX *looseRaw = loose.get();
    EXPECT_EQ(loose.take()->Release(), 0u);
    EXPECT_FALSE(GrindelvosketMFX::requesters().contains(looseRaw));
    EXPECT_EQ(GrindelvosketMFX::requesters().head(), kept.get());
    kept->Disconnect();
    // After the last connected drummer disconnects, the host holds only its own reference.
    EXPECT_EQ(host.references, 1);
}

// New members go in at the head, so three attaches give the order c, b, a.
TEST_F(GrindelvosketMfxTest, ChainKeepsEachDrummerOnceAndSurvivesDisconnects)
{
    Sink first;
    Sink second;
    Drummer a, b, c;
    for (Drummer *d : {&a, &b, &c})
        ASSERT_EQ((*d)->Connect(host.context()), S_OK);
    a.request()->Attach(&first, 1);
    b.request()->Attach(&first, 2);
    c.request()->Attach(&first, 3);
    // Chain: c, b, a. Attaching a again replaces its sink and cookie only.
    a.request()->Attach(&second, 11);
    // Walks the chain from head to tail into a vector.
    auto order = [] {
        std::vector<GrindelvosketMFX *> members;
        GrindelvosketMFX::requesters().forEach([&](GrindelvosketMFX *m) { members.push_back(m); });
        return members;
    };
    EXPECT_EQ(order(), (std::vector<GrindelvosketMFX *>{c.get(), b.get(), a.get()}));
    // A parameter change on a reaches only its current sink, and the change record starts with
    // that sink's cookie, 11.
    a.request()->SetParam(QN3FillMeasure, -1, 4);
    EXPECT_TRUE(first.changes.empty());
    ASSERT_EQ(second.changes.size(), 1u);
    EXPECT_EQ(std::get<0>(second.changes[0]), 11u);

    // Disconnecting one in the middle keeps the others linked.
    b->Disconnect();
    // Removing b from the middle links c straight to a and sends cookie 2 to b's sink.
    EXPECT_EQ(order(), (std::vector<GrindelvosketMFX *>{c.get(), a.get()}));
    EXPECT_EQ(first.detached, std::vector<DWORD>{2});
    c->Disconnect();
    a->Disconnect();
    // Once all three have disconnected, a's latest sink has had its detach and the chain is empty.
    EXPECT_EQ(second.detached, std::vector<DWORD>{11});
    EXPECT_EQ(GrindelvosketMFX::requesters().head(), nullptr);
}

TEST_F(GrindelvosketMfxTest, DrumMapAndNoteNamesReachEveryAttachedDrummer)
{
    // A note-name set is a text file in the data folder's NoteNames folder, one "note name" entry
    // per line.
    const std::string names = dataFolder() + "\\NoteNames";
    CreateDirectoryA(names.c_str(), nullptr);
    ASSERT_TRUE(testing_support::writeFile(names + "\\Studio Kit.txt", "36 Big Kick\r\n38 Fat Snare\r\n"));
    Sink sink;
    Drummer a, b;
    ASSERT_EQ(a->Connect(host.context()), S_OK);
    ASSERT_EQ(b->Connect(host.context()), S_OK);
    a.request()->Attach(&sink, 1);
    b.request()->Attach(&sink, 2);
    // A drum-map change on a, announced with drumMapChanged, shows in b as well: 38 maps to 40
    // there too.
    a->drumMap().setNote(38, 40);
    a->drumMapChanged();
    EXPECT_EQ(b->drumMap().getNote(38), 40);
    // Selecting the set on a loads it into both attached drummers.
    a->selectNoteNameSet("Studio Kit");
    for (GrindelvosketMFX *drummer : {a.get(), b.get()}) {
        EXPECT_EQ(drummer->noteNames().getName(), "Studio Kit");
        EXPECT_EQ(drummer->noteNames().getNoteName(36), "Big Kick");
    }
    a->Disconnect();
    b->Disconnect();
}

TEST_F(GrindelvosketMfxTest, StateSurvivesSaveAndLoadByteForByte)
{
    Drummer source;
    ASSERT_EQ(source->Connect(host.context()), S_OK);
    // Fill, zones, swing and one looper's mute are all set, so the stream carries more than
    // defaults.
    loadFill(*source.get(), "Rock 05");
    source->setFillMeasure(7);
    source->setPunchRange(240, 1800);
    source->setZones(0, 2, 1, false);
    source->setSwingPc(40, false);
    source->getLooper(3)->setMute(true);
    const std::string saved = saveBytes(source.persist());
    ASSERT_FALSE(saved.empty());
    ULARGE_INTEGER size{};
    // GetSizeMax reports the exact saved size, not just an upper bound.
    ASSERT_EQ(source.persist()->GetSizeMax(&size), S_OK);
    EXPECT_EQ(size.QuadPart, saved.size());
    // Saving twice gives the same bytes, so Save leaves the state as it was.
    EXPECT_EQ(saveBytes(source.persist()), saved) << "saving changes nothing";

    Drummer copy;
    ASSERT_EQ(copy->Connect(host.context()), S_OK);
    IStream *stream = streamOf(saved);
    // Loading into a second connected drummer reproduces the bytes, and the settings read back,
    // including mask mode 2 from the zones call and looper 3's mute.
    ASSERT_EQ(copy.persist()->Load(stream), S_OK);
    stream->Release();
    EXPECT_EQ(saveBytes(copy.persist()), saved);
    EXPECT_EQ(copy->fillMeasure(), 7);
    EXPECT_EQ(copy->maskMode(), 2);
    EXPECT_TRUE(copy->getLooper(3)->isMuted());
    CLSID id{};
    // The class id written for the stream is the drummer's own.
    ASSERT_EQ(copy.persist()->GetClassID(&id), S_OK);
    EXPECT_TRUE(IsEqualCLSID(id, CLSID_GrindelvosketMFX));
    source->Disconnect();
    copy->Disconnect();
}

// A damaged stream changes nothing: the drummer keeps its state and the
// host hears of the failure.
TEST_F(GrindelvosketMfxTest, LoadIsAllOrNothing)
{
    Drummer source;
    ASSERT_EQ(source->Connect(host.context()), S_OK);
    loadFill(*source.get(), "Rock 05");
    source->setFillMeasure(9);
    const std::string good = saveBytes(source.persist());

    Drummer target;
    ASSERT_EQ(target->Connect(host.context()), S_OK);
    loadFill(*target.get(), "Rock 01");
    target->setFillMeasure(3);
    target->setPunchRange(120, 600);
    // The target's state before any load is the reference that every failed load must leave in
    // place.
    const std::string before = saveBytes(target.persist());

    // Damage early, in the middle, and in the very last byte (the embedded
    // track flag), after everything else was read.
    std::string badFlag = good;
    // The last byte is the embedded-track flag, 0 here; it is set to 7, which must be refused even
    // though it is read after everything else.
    ASSERT_EQ(badFlag.back(), '\0');
    badFlag.back() = 7;
    // Cases: half the stream, the first 12 bytes, a short crafted stream, all but the last byte,
    // and the bad flag. Each must fail and leave the saved state and fill measure 3 unchanged.
    for (const std::string &damaged :
         {good.substr(0, good.size() / 2), good.substr(0, 12),
          std::string("\x02\x00\x00\x00\xFF\xFF\xFF\x7F", 8), good.substr(0, good.size() - 1), badFlag}) {
        IStream *stream = streamOf(damaged);
        EXPECT_TRUE(FAILED(target.persist()->Load(stream)));
        stream->Release();
        EXPECT_EQ(saveBytes(target.persist()), before);
        EXPECT_EQ(target->fillMeasure(), 3);
    }
    source->Disconnect();
    target->Disconnect();
}

// A part, a style, a pasted part and a host's project all hand the drummer
// its state through IPersistStream. Remap bytes above 127 in it read as 127:
// the kick they stand for plays as note 127, and Auto Transform keeps every
// entry a note.
TEST_F(GrindelvosketMfxTest, RemapBytesBeyondANoteInAStoredStateReadAsTheHighestNote)
{
    Drummer source;
    ASSERT_EQ(source->Connect(host.context()), S_OK);
    loadFill(*source.get(), "Rock 02");
    source->setFillMeasure(2);
    source->setPunchRange(0, 960);
    std::string saved = saveBytes(source.persist());
    // The live fill's remap table stands before its six settings (24 bytes),
    // the velocity envelope (44) and the embedded-track flag (0: the pattern
    // comes from its file).
    ASSERT_EQ(saved.back(), '\0');
    // Counted back from the end: 1 flag byte, 44 envelope bytes, 24 settings bytes and 128 table
    // bytes, so the table starts 197 bytes before the end.
    const size_t table = saved.size() - 1 - 44 - 24 - 128;
    // A fresh fill has the identity table, which also confirms the offset.
    for (int n = 0; n < 128; ++n)
        ASSERT_EQ(static_cast<uint8_t>(saved[table + n]), n);
    // Entries 0, 36 and 127 get 128, 200 and 255, all past the highest note.
    saved[table + 0] = '\x80';
    saved[table + 36] = '\xC8';
    saved[table + 127] = '\xFF';

    Drummer copy;
    ASSERT_EQ(copy->Connect(host.context()), S_OK);
    IStream *stream = streamOf(saved);
    ASSERT_EQ(copy.persist()->Load(stream), S_OK);
    stream->Release();
    // Load clamps those three entries to 127 and keeps the rest as they were.
    for (int n = 0; n < 128; ++n)
        EXPECT_EQ(copy->remapTable()[n], n == 0 || n == 36 || n == 127 ? 127 : n) << "note " << n;

    // The bar's kicks (sixteenths 0, 6, 8 and 12 of the second bar) sound
    // as note 127; the hi-hats and the snare as they are.
    const auto notesOfTheFill = [&copy] {
        EXPECT_EQ(copy->OnStart(0), S_OK);
        Queue in;
        Queue out;
        EXPECT_EQ(copy->OnEvents(0, 4 * 480 * 3, &in, &out), S_OK);
        std::map<int, std::vector<int32_t>> notes;
        for (const MfxEvent &e : out.events)
            if (e.kind == MfxNote)
                notes[e.note].push_back(e.time);
        return notes;
    };
    const auto notes = notesOfTheFill();
    // Bar two starts at 1920 and a sixteenth is 120 ticks, so the kick sixteenths 0, 6, 8 and 12
    // fall at 1920, 2640, 2880 and 3360. Only the kick, snare 38 and hi-hat 42 sound.
    EXPECT_EQ(notes.count(36), 0u);
    ASSERT_EQ(notes.count(127), 1u);
    EXPECT_EQ(notes.at(127), (std::vector<int32_t>{1920, 2640, 2880, 3360}));
    EXPECT_EQ(notes.count(38), 1u);
    EXPECT_EQ(notes.count(42), 1u);
    EXPECT_EQ(notes.size(), 3u);

    // Fixes the C library's random sequence before the transform.
    srand(1);
    copy->autoTransform(false);
    // After Auto Transform every entry is still a note, the three clamped entries stay 127, and
    // the kicks keep their times.
    EXPECT_TRUE(
        std::all_of(copy->remapTable(), copy->remapTable() + 128, [](uint8_t note) { return note <= 127; }));
    for (int note : {0, 36, 127})
        EXPECT_EQ(copy->remapTable()[note], 127) << "note " << note;
    EXPECT_EQ(notesOfTheFill()[127], (std::vector<int32_t>{1920, 2640, 2880, 3360}));
    source->Disconnect();
    copy->Disconnect();
}

// With no host display getHostNow is -1; once a requester is attached, the current time follows
// OnStart and the start of each OnEvents window.
TEST_F(GrindelvosketMfxTest, HostNowIsTheDrummersOwnWhileARequesterDrivesIt)
{
    Drummer drummer;
    ASSERT_EQ(drummer->Connect(host.context()), S_OK);
    EXPECT_EQ(drummer->getHostNow(), -1) << "no host display";
    Sink sink;
    drummer.request()->Attach(&sink, 5);
    drummer->OnStart(1234);
    EXPECT_EQ(drummer->currentTime(), 1234);
    Queue in, out;
    drummer->OnEvents(2000, 2100, &in, &out);
    EXPECT_EQ(drummer->currentTime(), 2000);
    EXPECT_EQ(drummer->capabilityBits(), 1u | 2u | 4u) << "no host integration";
    drummer->Disconnect();
}

} // namespace
} // namespace grindel_test
