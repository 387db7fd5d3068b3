// The song tract window on the sound engine's own song tract (with the
// engine's probe synthesizer and effect, and the data model's test MIDI
// effect): its pages, the routing it changes and the requests it makes.
#include "gui/windows/tests/editor_host.h"

#include "base/error_reason.h"
#include "base/system_error_text.h"
#include "data/meff_chain.h"
#include "data/track_midi.h"
#include "gui/draw/shared_objects.h"
#include "gui/windows/song_tract_window.h"
#include "gui/windows/tracks_window.h"
#include "gui/windows/window_globals.h"
#include "sound/seffect_elem.h"
#include "sound/song_tract.h"
#include "sound/ssynth_elem.h"
#include "sound/tests/engine_fixture.h"
#include "testing/realtime_counters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

using namespace Quorvane;
using namespace windows_test;

namespace {

// Vertical middle of list row `row`, with the header taking 22 pixels and each row 26. For
// example, row 1 gives 22 + 26 + 13 = 61. The pixel at y = 21 is the line under the header.
long mid(long row)
{
    return 22 + 26 * row + 13;
}

// Monitor callback handed to the window through STREQ_MONITOR_CALLBACK. `user` carries the address
// of the fixture's monitorCalls, so each call counts one meter update.
void monitorCounter(ULONG_PTR user)
{
    ++*reinterpret_cast<int *>(user);
}

// A song on the engine's tract and the window under key 32767. The host
// answers the window's choosers as a user would: the probe synthesizer,
// the probe effect, the test MIDI effect, the bus in chosenBus, the owner
// it was shown.
struct TractTest : ::testing::Test {
    // Declared before `host` so it is built first, because members are initialised in declaration
    // order and the host plays its song through this engine.
    CSoundMngr *manager = makeManager();
    std::unique_ptr<Host> host = std::make_unique<Host>(960, manager);
    Editor *editor = nullptr;
    CSongTractWindow *window = nullptr;
    long chosenBus = 0;
    const char *portModule = "Probe Synth";
    const char *effectModule = "Probe Effect";
    const char *midiEffect = "TestEffect";
    int monitorCalls = 0;
    // Rows 0 to 2 hold copies of the port, bus and audio-effect column tables. Each row is sized
    // for the longest table, the bus table's 7 entries. Column drags write into these shared
    // tables, so they are put back when each test ends.
    long saved[4][7];

    // Builds and initialises an engine with the sound tests' parameters.
    static CSoundMngr *makeManager()
    {
        auto *m = new CSoundMngr("pannikel window tests");
        IOPARAMS params = sound_test::testParams();
        m->Init(&params);
        return m;
    }
    // Snapshots the shared column tables before any window can resize a column.
    TractTest()
    {
        std::copy(tabSTractClmnPrt, tabSTractClmnPrt + 3, saved[0]);
        std::copy(tabSTractClmnBus, tabSTractClmnBus + 7, saved[1]);
        std::copy(tabSTractClmnAEff, tabSTractClmnAEff + 3, saved[2]);
    }
    // The host (windows, song and tract) goes before the engine is released, because the song
    // plays through it. Only then are the column tables restored.
    ~TractTest() override
    {
        host.reset();
        manager->Release();
        std::copy(saved[0], saved[0] + 3, tabSTractClmnPrt);
        std::copy(saved[1], saved[1] + 7, tabSTractClmnBus);
        std::copy(saved[2], saved[2] + 3, tabSTractClmnAEff);
    }
    void SetUp() override
    {
        // Resets the probe modules' shared state, such as synthLevel, before the window opens.
        sound_test::resetProbes();
        host->song.playStartTick = 10000000;
        editor = &host->open<CSongTractWindow>(KEY_SONG_TRACT, 0, 700, 300);
        window = editor->as<CSongTractWindow>();
        // Each request now goes to answer() below. A test that replaces `answer` changes only the
        // replies; the requests are still recorded.
        editor->answer = [this](const Request &r) { return answer(r); };
        // Drops any undo steps stored while opening, so step counts and `back()` refer to the
        // test's own actions.
        host->song.steps.clear();
    }
    // Replies as a user would. For the three choosers it fills the PORTDESCR at `a` with a module
    // name and returns 1. A reply of 0 acts as a cancel: OnAddItem then returns 0 and nothing
    // changes.
    LONG_PTR answer(const Request &r)
    {
        switch (r.code) {
        case STREQ_NEW_PORT: {
            // Returns the fixture's current portModule, so a test can name a module that does not
            // load.
            auto *d = reinterpret_cast<PORTDESCR *>(r.a);
            d->kind = OUT_BY_NAME;
            d->SetData(portModule);
            return 1;
        }
        case STREQ_NEW_AUDIO_EFFECT: {
            auto *d = reinterpret_cast<PORTDESCR *>(r.a);
            d->kind = EFFECT_BY_NAME;
            d->SetData(effectModule);
            return 1;
        }
        case STREQ_NEW_MIDI_EFFECT: {
            auto *d = reinterpret_cast<PORTDESCR *>(r.a);
            // The MIDI effect is named only by its module; `kind` is left 0.
            d->kind = 0;
            d->SetData(midiEffect);
            return 1;
        }
        case STREQ_CHOOSE_BUS:
            // The row the window then reroutes to; 0 is the master bus.
            return chosenBus;
        case STREQ_TRACK_CHOOSER:
            // Gives back the owner the window showed, so effOwner stays the track or bus it asked
            // about.
            return r.a;
        // Writes the callback and its user value through the two out pointers in `a` and `b`.
        // mix() then counts into monitorCalls.
        case STREQ_MONITOR_CALLBACK:
            *reinterpret_cast<MonitorProc *>(r.a) = monitorCounter;
            *reinterpret_cast<ULONG_PTR *>(r.b) = reinterpret_cast<ULONG_PTR>(&monitorCalls);
            return 0;
        default:
            return 0;
        }
    }
    // The song plays through the engine given to the host, so its tract is the engine's
    // CSongTract.
    CSongTract *tract() const { return static_cast<CSongTract *>(host->song.GetSongTract()); }
    // Counts outputs by walking GetNextOut from nullptr until it returns null.
    long outputs() const
    {
        long n = 0;
        for (void *out = tract()->GetNextOut(nullptr); out; out = tract()->GetNextOut(out))
            ++n;
        return n;
    }
    // The recorded requests with this code, in the order the window made them.
    std::vector<Request> requests(long code) const
    {
        std::vector<Request> found;
        for (const Request &r : editor->requests)
            if (r.code == code)
                found.push_back(r);
        return found;
    }
    // One mix of 256 frames into a buffer with room for two values per frame. This drives the bus
    // meters, which call the monitor callback.
    void mix()
    {
        std::vector<float> buffer(2 * 256);
        tract()->FillAccum(buffer.data(), 256, 0, 0, 0);
    }
    // The window's row of an item, -1 when it is not listed.
    long rowOf(void *item) const
    {
        // Linear scan over the listed rows. -1 lets a test check that an item is gone.
        for (long r = 0; r < window->GetNumb(); ++r)
            if (window->ItemAt(r) == item)
                return r;
        return -1;
    }
};

} // namespace

TEST_F(TractTest, ThePortsPageListsTheTractsOutputs)
{
    // Opening registers the window with the liaison. Status pane 1 names the page.
    EXPECT_EQ(host->liason.GetSongTract(), window);
    EXPECT_EQ(editor->status[1], " Out Ports");
    EXPECT_EQ(window->tract, tract());
    ASSERT_EQ(window->GetNumb(), outputs());
    // The preview output is always listed, so its row is the anchor for the clicks below.
    const long preview = rowOf(tract()->GetOutPreview());
    ASSERT_GE(preview, 0);
    // the preview output keeps its bus and stays
    window->OnLButtonDown(300, mid(preview), 0, 0);
    window->OnLButtonUp(300, mid(preview), 0, 0);
    EXPECT_TRUE(requests(STREQ_CHOOSE_BUS).empty());
    EXPECT_EQ(window->selItem, preview);
    // The preview cannot be deleted or moved, but it can be refreshed.
    EXPECT_EQ(window->CanDelItem(), 0);
    EXPECT_EQ(window->CanMoveItem(1), 0);
    EXPECT_EQ(window->CanPortRefresh(), 1);
    editor->paintAll();
    EXPECT_EQ(editor->pixel(300, 21), RGB(0, 0, 0)) << "the line under the header";
    // Column 0 is 31 pixels wide, so its edge is at x = 30.
    EXPECT_EQ(editor->pixel(30, mid(preview)), colourOf(colDkGray)) << "column 0's edge";
    EXPECT_EQ(editor->pixel(31, mid(preview)), RGB(255, 255, 255)) << "the white line right of it";
    EXPECT_GT(editor->count(QUAD(0, mid(preview) - 6, 29, mid(preview) + 6), RGB(255, 255, 255)), 3)
        << "the selected row's number in white";
    EXPECT_GT(editor->count(QUAD(60, mid(preview) - 6, 220, mid(preview) + 6), RGB(0, 0, 0)), 10)
        << "the port's name";
    editor->screenshot("pannikel_song_tract_ports");
}

TEST_F(TractTest, AnAddedPortIsChosenByTheHostAndSelected)
{
    const long before = outputs();
    // Adding asks the host once for a port, passing the tract as `b`. It then lists and selects
    // the new output.
    EXPECT_EQ(window->OnAddItem(), 1);
    ASSERT_EQ(outputs(), before + 1);
    const std::vector<Request> asked = requests(STREQ_NEW_PORT);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].b, reinterpret_cast<LONG_PTR>(tract()));
    EXPECT_EQ(window->GetNumb(), before + 1);
    void *probe = window->ItemAt(window->selItem);
    char name[kSoundNameSize];
    long number;
    EXPECT_EQ(tract()->GetOutInfo(probe, name, number), OUT_BY_NAME);
    ASSERT_EQ(host->song.steps.size(), 1u);
    EXPECT_EQ(host->song.steps[0].caption, "Add New Out Port");
    EXPECT_EQ(host->song.steps[0].scope, UNDO_ROUTING);
    EXPECT_EQ(editor->modifiedCalls, 1);
    // The window told the client of the change while still holding the song lock.
    EXPECT_TRUE(editor->lockHeldAtModified);

    // a chooser the user cancels changes nothing
    editor->answer = [](const Request &) -> LONG_PTR { return 0; };
    EXPECT_EQ(window->OnAddItem(), 0);
    EXPECT_EQ(outputs(), before + 1);
    EXPECT_EQ(host->song.steps.size(), 1u);
    EXPECT_EQ(host->song.restored, 0);
}

TEST_F(TractTest, APortIsReroutedToTheBusTheHostChooses)
{
    // Row 0 on the buses page is the master bus, so the first added bus lands on row 1 and is
    // selected.
    window->SetShowType(STPAGE_BUSES, 0);
    ASSERT_EQ(window->OnAddItem(), 1);
    EXPECT_EQ(host->song.steps.back().caption, "Add New Audio Bus");
    EXPECT_EQ(window->selItem, 1) << "the new bus";
    window->SetShowType(STPAGE_PORTS, 0);
    ASSERT_EQ(window->OnAddItem(), 1);
    void *probe = window->ItemAt(window->selItem);
    const long row = window->selItem;
    chosenBus = 1;
    const int modified = editor->modifiedCalls;
    const size_t steps = host->song.steps.size();
    // The press and release in the bus cell ask the host for a bus. The reply, chosenBus = 1,
    // becomes the output's bus.
    editor->press(300, mid(row));
    editor->release(300, mid(row));
    EXPECT_EQ(tract()->GetOutBus(probe), 1);
    const std::vector<Request> asked = requests(STREQ_CHOOSE_BUS);
    ASSERT_EQ(asked.size(), 1u);
    // High word: number of buses (2). Low word: the output's current bus (0, the master).
    EXPECT_EQ(asked[0].a, 2 * 65536 + 0) << "two buses, on the master now";
    // High word: the bottom of the clicked row. Low word: x = 31 + 195 = 226, the left of the bus
    // cell. For row 1 that is (22 + 26 + 26) * 65536 + 226 = 4849890.
    EXPECT_EQ(asked[0].b, (22 + 26 * row + 26) * 65536 + 226);
    EXPECT_EQ(editor->modifiedCalls, modified + 1);
    EXPECT_EQ(host->song.steps.size(), steps) << "rerouting stores no undo step";
    // The edit ends with the release, so no row is left in edit and status pane 0 is empty.
    EXPECT_EQ(window->editRow, kNoTractItem);
    EXPECT_EQ(editor->status[0], "");
    editor->paintAll();
    editor->screenshot("pannikel_song_tract_rerouted");
}

TEST_F(TractTest, ADeletedPortsTracksFallBackToThePreview)
{
    Editor &tracks = host->open<CTracksWindow>(KEY_TRACKS, 0, 900, 200);
    CTrack *audio = host->addTrack(TRACK_AUDIO);
    window->UpdateInfo(-1, nullptr);
    window->selItem = rowOf(audio->output);
    // An audio track's own output cannot be deleted.
    EXPECT_EQ(window->CanDelItem(), 0) << "an audio track's output";
    ASSERT_EQ(window->OnAddItem(), 1);
    void *probe = window->ItemAt(window->selItem);
    CTrack *midi = host->addTrack(TRACK_MIDI);
    // Routes a MIDI track to the new port, so deleting the port has a user to move.
    midi->output = probe;
    tracks.invalidated.clear();
    ASSERT_EQ(window->CanDelItem(), 1);
    EXPECT_EQ(window->OnDelItem(), 1);
    const std::vector<Request> closed = requests(STREQ_CLOSE_SYNTH_EDITOR);
    ASSERT_EQ(closed.size(), 1u);
    // The deleted output's synth editor is closed, with a non-null `a`.
    EXPECT_NE(closed[0].a, 0);
    EXPECT_EQ(rowOf(probe), -1);
    // The MIDI track falls back to the preview output. The tracks window is asked to repaint.
    EXPECT_EQ(midi->output, tract()->GetOutPreview());
    EXPECT_FALSE(tracks.invalidated.empty());
    EXPECT_EQ(host->song.steps.back().caption, "Delete Out Port");
}

TEST_F(TractTest, TheBusPageMetersEveryBusWhileItIsShown)
{
    window->SetShowType(STPAGE_BUSES, 0);
    EXPECT_EQ(editor->status[1], " Audio Buses");
    ASSERT_EQ(window->OnAddItem(), 1);
    EXPECT_EQ(window->CanDelItem(), 1);
    // Row 0, the master bus, cannot be deleted and has no properties.
    window->selItem = 0;
    EXPECT_EQ(window->CanDelItem(), 0) << "the master bus";
    EXPECT_EQ(window->CanPropItem(), 0);
    // a sounding output on bus 1
    PORTDESCR d = sound_test::byName(OUT_BY_NAME, "Probe Synth");
    void *probe = tract()->AddNewOut(&d);
    // Puts a sounding probe output on bus 1 directly through the tract, without the window.
    tract()->ReconnectOutAndBus(probe, nullptr, tract()->GetBusByNumb(1));
    editor->paintAll();
    // Left = 31 + 31 + 195 = 257, width 78. From y = 22 the 52 pixels cover rows 0 and 1.
    const QUAD level(31 + 31 + 195, 22, 31 + 31 + 195 + 78, 22 + 52); // the Level column
    EXPECT_EQ(editor->count(level, colourOf(colLevelMnFill)), 0);
    sound_test::probes().synthLevel = 0.5f;
    // With the probe sounding at 0.5, one mix calls the monitor callback once.
    mix();
    EXPECT_EQ(monitorCalls, 1) << "the callback the host gave through request 14";
    // The host passes the callback on to the window. It draws the meters, and every context it
    // takes is released (contextsOut back at 0).
    window->OnMonitorCallback();
    EXPECT_GT(editor->count(level, colourOf(colLevelMnFill)), 10);
    EXPECT_EQ(editor->contextsOut, 0);
    editor->screenshot("pannikel_song_tract_buses");
    // monitoring stops with the page and with the window
    window->SetShowType(STPAGE_PORTS, 0);
    mix();
    EXPECT_EQ(monitorCalls, 1);
    window->SetShowType(STPAGE_BUSES, 0);
    editor->close();
    mix();
    EXPECT_EQ(monitorCalls, 1);
}

TEST_F(TractTest, VolumeIsDraggedInStepsAndStopsAtTwo)
{
    window->SetShowType(STPAGE_BUSES, 0);
    ASSERT_EQ(window->OnAddItem(), 1);
    // The Volume column starts at 257 + 78 = 335. Its middle, 335 + 39 = 374, stands for volume
    // 1.0.
    const long left = 31 + 31 + 195 + 78, cellWidth = 78; // the Volume column
    // Pressing in the cell starts a volume edit in column 4. It moves the pointer to the cell's
    // middle, the spot that stands for the current 1.0.
    editor->press(left + 5, mid(1));
    ASSERT_FALSE(editor->mousePositions.empty());
    EXPECT_EQ(editor->mousePositions.back().x, left + cellWidth / 2) << "the pointer at 1.0";
    EXPECT_EQ(editor->mousePositions.back().y, mid(1));
    EXPECT_EQ(editor->status[0], "Edit Volume");
    EXPECT_EQ(window->editCol, 4);
    // Two pixels right of the middle gives one step of 0.01, so 1.01.
    editor->move(left + cellWidth / 2 + 2, mid(1));
    float volume = 0, pan = 0;
    long effects;
    tract()->GetBusInfo(window->ItemAt(1), volume, pan, effects);
    EXPECT_NEAR(volume, 1.01f, 1e-5f) << "a small move is one step";
    // Forty moves of 20 pixels each would go far past the top. The volume stops at 2.0.
    for (int i = 0; i < 40; ++i)
        editor->move(editor->mousePositions.back().x + 20, mid(1));
    tract()->GetBusInfo(window->ItemAt(1), volume, pan, effects);
    EXPECT_EQ(volume, 2.0f);
    const int modified = editor->modifiedCalls;
    // The release stores the edit once, ends it and releases the capture.
    editor->release(editor->mousePositions.back().x, mid(1));
    EXPECT_EQ(editor->modifiedCalls, modified + 1);
    EXPECT_EQ(window->editRow, kNoTractItem);
    EXPECT_FALSE(editor->captured);

    char text[32];
    // 2.0 is shown as "6.0 db" and 0 as "-inf". Pan 1.0 is centre, 0.5 is 50% left and 1.25 is 25%
    // right. 1.004 is close enough to 1 to show "C".
    EXPECT_STREQ(CSongTractWindow::VolText(2.0f, text, sizeof text), "6.0 db");
    EXPECT_STREQ(CSongTractWindow::VolText(0.0f, text, sizeof text), "-inf");
    EXPECT_STREQ(CSongTractWindow::PanText(1.0f, text, sizeof text), "C");
    EXPECT_STREQ(CSongTractWindow::PanText(0.5f, text, sizeof text), "50% L");
    EXPECT_STREQ(CSongTractWindow::PanText(1.25f, text, sizeof text), "25% R");
    EXPECT_STREQ(CSongTractWindow::PanText(1.004f, text, sizeof text), "C");
}

// An output or effect that is not made leaves what and why for the host
// to tell (the windows show no message): the module, where it was looked
// for and the system's words. A chooser the user cancels leaves no reason.
TEST_F(TractTest, AnItemThatIsNotMadeSaysWhy)
{
    auto *track = static_cast<CTrackMIDI *>(host->addTrack(TRACK_MIDI));
    const long id = static_cast<long>(track->GetID());
    const std::string tests = sound_test::testsFolder();
    const std::string probes = tests + "sound_probes.dll";
    // Registers a MIDI effect name that points at the probes DLL. That DLL gives nothing by
    // CreateMIDIEffect, which is the fourth case.
    sound_test::registerModule(kMIDIEffectKey, "Probe Without Effect", probes);
    const std::string notFound = SystemErrorText(ERROR_MOD_NOT_FOUND);
    struct Case {
        const char *what;
        long page;
        const char *port, *effect, *midiEffect;
        bool cancelled;
        std::string why;
    };
    const Case cases[] = {
        {"an output whose module is not there", STPAGE_PORTS, "No Such Synth", "Probe Effect", "TestEffect",
         false,
         "Can't add the output port.\nThe module \"No Such Synth\" (\"" + tests +
             "No Such Synth.zql\") does not load: " + notFound},
        {"an audio effect whose module is not there", STPAGE_AUDIO_EFFECTS, "Probe Synth", "No Such Effect",
         "TestEffect", false,
         "Can't add the audio effect.\nThe module \"No Such Effect\" (\"" + tests +
             "No Such Effect.zql\") does not load: " + notFound},
        {"a MIDI effect whose module is not there", STPAGE_MIDI_EFFECTS, "Probe Synth", "Probe Effect",
         "NoSuchEffect", false,
         "Can't add the MIDI effect.\nThe module \"NoSuchEffect\" (\"" + tests +
             "NoSuchEffect.zql\") does not load: " + notFound},
        {"a MIDI effect whose module makes none", STPAGE_MIDI_EFFECTS, "Probe Synth", "Probe Effect",
         "Probe Without Effect", false,
         "Can't add the MIDI effect.\nThe module \"Probe Without Effect\" (\"" + probes +
             "\") gives nothing by its entry \"CreateMIDIEffect\"."},
        {"a chooser the user cancels", STPAGE_PORTS, "Probe Synth", "Probe Effect", "TestEffect", true, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The MIDI effects page needs a track as owner; the other pages get 0.
        window->SetShowType(c.page, c.page == STPAGE_MIDI_EFFECTS ? id : 0);
        portModule = c.port;
        effectModule = c.effect;
        midiEffect = c.midiEffect;
        // `c` is captured by reference, which is valid only while this loop pass runs. A cancelled
        // case answers 0 to every request.
        editor->answer = [this, &c](const Request &r) -> LONG_PTR { return c.cancelled ? 0 : answer(r); };
        const long listed = window->GetNumb();
        const size_t steps = host->song.steps.size();
        // An earlier reason is set first. Each case then shows OnAddItem replaced it, or, for a
        // cancel, left an empty one.
        SetErrorReason("a reason from before");
        EXPECT_EQ(window->OnAddItem(), 0);
        EXPECT_EQ(TakeErrorReason(), c.why);
        EXPECT_EQ(window->GetNumb(), listed) << "nothing was added";
        EXPECT_EQ(host->song.steps.size(), steps) << "no undo step";
    }
    // No failed add left an effect on the track.
    EXPECT_EQ(track->effects.GetNumEffects(), 0);
    // Removes the registration made above.
    sound_test::unregisterModule(kMIDIEffectKey, "Probe Without Effect");
}

TEST_F(TractTest, ABussEffectsAreAddedOrderedSwitchedAndDeleted)
{
    window->SetShowType(STPAGE_BUSES, 0);
    ASSERT_EQ(window->OnAddItem(), 1);
    // a double click on "Eff" shows the bus's effects
    editor->doubleClick(31 + 31 + 195 + 3 * 78 + 5, mid(1)); // "Eff"
    EXPECT_EQ(window->GetShowType(), STPAGE_AUDIO_EFFECTS);
    EXPECT_EQ(window->effOwner, 1);
    const std::vector<Request> chooser = requests(STREQ_BUS_CHOOSER);
    ASSERT_FALSE(chooser.empty());
    // The bus chooser is shown with the owner bus (1) as `a`, and with `b` = 1.
    EXPECT_EQ(chooser.back().a, 1);
    EXPECT_EQ(chooser.back().b, 1) << "buses after the master";

    ASSERT_EQ(window->OnAddItem(), 1);
    void *first = window->ItemAt(0);
    ASSERT_EQ(window->OnAddItem(), 1);
    void *second = window->ItemAt(1);
    EXPECT_EQ(window->selItem, 1);
    // Effects are chained in the order added; the first is still at the head.
    EXPECT_EQ(tract()->GetNextSEffect(tract()->GetBusByNumb(1), nullptr), first);
    EXPECT_EQ(host->song.steps.back().caption, "Add New Audio Effect");

    window->selItem = 0;
    // A CanMoveItem argument of 1 moves up and 0 moves down. The first item cannot go up and the
    // last cannot go down.
    EXPECT_EQ(window->CanMoveItem(1), 0) << "the first cannot go up";
    // Moving the first down swaps it with the second, and the selection follows to row 1.
    EXPECT_EQ(window->OnMoveItem(0), 1);
    EXPECT_EQ(window->selItem, 1) << "the selection follows";
    EXPECT_EQ(tract()->GetNextSEffect(tract()->GetBusByNumb(1), nullptr), second);
    EXPECT_EQ(window->CanMoveItem(0), 0) << "the last cannot go down";

    // the "M" column switches it off
    editor->press(31 + 195 + 5, mid(1));
    editor->release(31 + 195 + 5, mid(1));
    int on = 1;
    tract()->GetSEffectInfo(first, nullptr, on);
    EXPECT_EQ(on, 0);
    editor->paintAll();
    editor->screenshot("pannikel_song_tract_audio_effects");

    // Deletes the selected `first`, closing its editor.
    EXPECT_EQ(window->OnDelItem(), 1);
    EXPECT_EQ(requests(STREQ_CLOSE_AUDIO_EFFECT_EDITOR).size(), 1u);
    EXPECT_EQ(window->GetNumb(), 1);

    // back to the buses: the bus is selected again
    window->SetShowType(STPAGE_BUSES, 0);
    // Leaving the effects page tells the bus chooser -1 and selects the owner bus again.
    EXPECT_EQ(requests(STREQ_BUS_CHOOSER).back().a, -1);
    EXPECT_EQ(window->selItem, 1);
    // deleting the bus closes its effects' editors first
    const size_t closedBefore = requests(STREQ_CLOSE_AUDIO_EFFECT_EDITOR).size();
    EXPECT_EQ(window->OnDelItem(), 1);
    // The bus still had `second`. Its editor is closed as part of deleting the bus.
    EXPECT_EQ(requests(STREQ_CLOSE_AUDIO_EFFECT_EDITOR).size(), closedBefore + 1);
    EXPECT_EQ(tract()->GetNumBuses(), 1);
}

TEST_F(TractTest, AMIDITracksEffectsAreEditedInItsChain)
{
    auto *track = static_cast<CTrackMIDI *>(host->addTrack(TRACK_MIDI));
    const long id = static_cast<long>(track->GetID());
    Editor &tracks = host->open<CTracksWindow>(KEY_TRACKS, 0, 900, 200);
    window->SetShowType(STPAGE_MIDI_EFFECTS, id);
    // The chooser reply gives back the track id, which becomes effOwner.
    EXPECT_EQ(window->effOwner, id) << "the track the host's chooser gave back";
    EXPECT_EQ(editor->status[1], " MIDI Effects");
    EXPECT_EQ(window->CanMode(), 1);
    tracks.invalidated.clear();
    ASSERT_EQ(window->OnAddItem(), 1);
    ASSERT_EQ(track->effects.GetNumEffects(), 1);
    EXPECT_EQ(window->ItemAt(0), track->effects.GetFirstElem());
    EXPECT_EQ(host->song.steps.back().caption, "Add New MIDI Effect");
    // A MIDI effect's undo step is scoped to the track id, not to UNDO_ROUTING.
    EXPECT_EQ(host->song.steps.back().scope, id);
    EXPECT_FALSE(tracks.invalidated.empty()) << "the track's effect count";

    // switched off in the "M" column (the chain takes the song lock itself
    // to switch it, and tells the effect after)
    editor->press(31 + 195 + 5, mid(0));
    editor->release(31 + 195 + 5, mid(0));
    EXPECT_EQ(track->effects.GetFirstElem()->active, 0);
    // Unlike the routing changes above, this change is reported with the lock no longer held.
    EXPECT_FALSE(editor->lockHeldAtModified);

    EXPECT_EQ(window->IsMode(), 1);
    EXPECT_EQ(window->CanApply(), 1);
    // Mode takes the chain offline, after which there is nothing to apply.
    EXPECT_EQ(window->OnMode(), 1);
    EXPECT_EQ(track->effects.IsOnline(), 0);
    EXPECT_EQ(window->CanApply(), 0);

    // an effect whose module cannot be made leaves nothing behind
    midiEffect = "NoSuchEffect";
    const size_t steps = host->song.steps.size();
    EXPECT_EQ(window->OnAddItem(), 0);
    EXPECT_EQ(track->effects.GetNumEffects(), 1);
    EXPECT_EQ(host->song.steps.size(), steps);

    EXPECT_EQ(window->OnDelItem(), 1);
    EXPECT_EQ(requests(STREQ_CLOSE_MIDI_EFFECT_EDITOR).size(), 1u);
    EXPECT_EQ(track->effects.GetNumEffects(), 0);
    editor->paintAll();
    editor->screenshot("pannikel_song_tract_midi_effects");

    // closing the MIDI effects goes back to the ports
    window->CloseMIDIEffects();
    EXPECT_EQ(window->GetShowType(), STPAGE_PORTS);
    // Closing the MIDI effects asks the host to close editors with `a` = 8, the same value a track
    // deletion gives below.
    EXPECT_EQ(requests(STREQ_CLOSE_EDITORS).back().a, 8);
}

namespace {

// Calls of one kind, and how many of them came with the lock held.
struct LockWatch {
    // The song's critical section. heldByThisThread checks it only for the calling thread.
    const CRITICAL_SECTION *lock;
    int calls = 0;
    int underLock = 0;
    void note()
    {
        ++calls;
        underLock += testing_support::heldByThisThread(*lock) ? 1 : 0;
    }
    // Adapter for watchSlowCalls, which passes back the LockWatch as void*.
    static void noteSlowCall(void *watch) { static_cast<LockWatch *>(watch)->note(); }
};

} // namespace

// The render thread plays under the song's lock: the window adds and
// deletes outputs, buses and effects, and closes their editors, without it
// (the tract and the song take their locks only to link and unlink).
TEST_F(TractTest, ModulesAndEditorsComeAndGoWithoutTheSongLock)
{
    // Hooks the two modules so the counter sees their slow calls. A hook that fails to install
    // stops the test.
    for (const char *module : {"Tindrel.dll", "Corvadel.dll"})
        ASSERT_TRUE(testing_support::installRealTimeHooks(GetModuleHandleA(module))) << module;
    auto *track = static_cast<CTrackMIDI *>(host->addTrack(TRACK_MIDI));
    // Both watches check the song's own critical section. `modules` counts module loads and frees;
    // `closes` counts editor-close requests.
    LockWatch modules{&host->song.GetSyncObj()->section}, closes{&host->song.GetSyncObj()->section};
    editor->answer = [&](const Request &r) {
        if (r.code == STREQ_CLOSE_SYNTH_EDITOR || r.code == STREQ_CLOSE_AUDIO_EFFECT_EDITOR ||
            r.code == STREQ_CLOSE_MIDI_EFFECT_EDITOR)
            closes.note();
        return answer(r);
    };
    {
        // The counter reports slow calls only while it is in scope, so only the window's actions
        // inside this block are counted.
        testing_support::RealTimeCounter counter;
        counter.watchSlowCalls(LockWatch::noteSlowCall, &modules);
        ASSERT_EQ(window->OnAddItem(), 1); // a port
        ASSERT_EQ(window->OnDelItem(), 1);
        window->SetShowType(STPAGE_MIDI_EFFECTS, static_cast<long>(track->GetID()));
        ASSERT_EQ(window->OnAddItem(), 1);
        ASSERT_EQ(window->OnDelItem(), 1);
        window->SetShowType(STPAGE_BUSES, 0);
        ASSERT_EQ(window->OnAddItem(), 1);
        editor->doubleClick(31 + 31 + 195 + 3 * 78 + 5, mid(1)); // the new bus's effects
        ASSERT_EQ(window->GetShowType(), STPAGE_AUDIO_EFFECTS);
        ASSERT_EQ(window->OnAddItem(), 1);
        ASSERT_EQ(window->OnAddItem(), 1);
        ASSERT_EQ(window->OnDelItem(), 1);
        window->SetShowType(STPAGE_BUSES, 0);
        ASSERT_EQ(window->selItem, 1);
        ASSERT_EQ(window->OnDelItem(), 1) << "the bus with its other effect";
    }
    EXPECT_EQ(tract()->GetNumBuses(), 1);
    EXPECT_EQ(track->effects.GetNumEffects(), 0);
    // One port, one MIDI effect and two bus effects, each loaded and freed, make 4 × 2 = 8. None
    // of these calls may come under the lock, and neither may the four editor closes.
    EXPECT_EQ(modules.calls, 8) << "a port, two effects and a MIDI effect, each loaded and freed";
    EXPECT_EQ(modules.underLock, 0);
    EXPECT_EQ(closes.calls, 4);
    EXPECT_EQ(closes.underLock, 0);
}

// The render thread plays a MIDI track's chain under the song's lock: a
// MIDI effect the window adds, moves, switches or takes offline and online
// hears of it without the lock (the chain takes it only to link, move or
// switch).
TEST_F(TractTest, AMIDIEffectIsToldWithoutTheSongLock)
{
    auto *track = static_cast<CTrackMIDI *>(host->addTrack(TRACK_MIDI));
    window->SetShowType(STPAGE_MIDI_EFFECTS, static_cast<long>(track->GetID()));
    // Holding this reference keeps the module, and so its log, loaded after the chain frees its
    // effects. It also gives the two test exports.
    HMODULE module = LoadLibraryA("TestEffect.zql");
    ASSERT_NE(module, nullptr);
    using WatchFn = void (*)(const CRITICAL_SECTION *);
    using LogFn = const char *(*)(long *);
    auto watch = reinterpret_cast<WatchFn>(
        reinterpret_cast<void (*)()>(GetProcAddress(module, "TestEffectWatchLock")));
    auto log = reinterpret_cast<LogFn>(reinterpret_cast<void (*)()>(GetProcAddress(module, "TestEffectLog")));
    ASSERT_TRUE(watch && log);
    log(nullptr);
    // From here the effect notes whether the song lock is held each time it is told something, and
    // writes "[locked]" if it is.
    watch(&host->song.GetSyncObj()->section);
    ASSERT_EQ(window->OnAddItem(), 1);
    ASSERT_EQ(window->OnAddItem(), 1);
    window->selItem = 0;
    ASSERT_EQ(window->OnMoveItem(0), 1);
    // After the move, the first-added effect sits in row 1; this switches it in the "M" column.
    editor->press(31 + 195 + 5, mid(1));
    editor->release(31 + 195 + 5, mid(1));
    // The first OnMode takes both effects offline and the second brings them back online.
    ASSERT_EQ(window->OnMode(), 1);
    ASSERT_EQ(window->OnMode(), 1);
    for (int left = 2; left > 0; --left) {
        window->selItem = 0;
        ASSERT_EQ(window->OnDelItem(), 1);
    }
    // Stops the watch before the log is read.
    watch(nullptr);
    long live = -1;
    const std::string asked = log(&live);
    EXPECT_EQ(asked.find("[locked]"), std::string::npos) << asked;
    const auto count = [&](const std::string &what) {
        size_t n = 0;
        for (size_t at = asked.find(what); at != std::string::npos; at = asked.find(what, at + 1))
            ++n;
        return n;
    };
    // Two adds plus the second OnMode make 4 "online1 " entries. The first OnMode gives 2 "online0
    // " entries.
    EXPECT_EQ(count("online1 "), 4u) << asked;
    EXPECT_EQ(count("online0 "), 2u) << asked;
    // `live` reports how many of the module's effects are still alive; both were deleted.
    EXPECT_EQ(live, 0);
    EXPECT_EQ(track->effects.GetNumEffects(), 0);
    FreeLibrary(module);
}

// The tracks window adds an audio track (its "Tembri Audio" output module
// loaded) and deletes it with a MIDI track and its effect (modules freed,
// the drummer destroyed) without the lock the render thread plays under:
// the song takes it only to link and unlink the tracks.
TEST_F(TractTest, TracksComeAndGoWithoutTheSongLock)
{
    for (const char *module : {"Tindrel.dll", "Corvadel.dll"})
        ASSERT_TRUE(testing_support::installRealTimeHooks(GetModuleHandleA(module))) << module;
    // Opens the tracks window here; the tract window is already open from SetUp.
    auto *tracks = host->open<CTracksWindow>(KEY_TRACKS, 0, 900, 200).as<CTracksWindow>();
    const long outputsBefore = outputs();
    LockWatch slowCalls{&host->song.GetSyncObj()->section};
    long moduleCalls = 0;
    {
        testing_support::RealTimeCounter counter;
        counter.watchSlowCalls(LockWatch::noteSlowCall, &slowCalls);
        ASSERT_EQ(tracks->OnAddNewTrack(TRACK_AUDIO, -1), 1);
        ASSERT_EQ(outputs(), outputsBefore + 1) << "the audio track's own output";
        ASSERT_EQ(tracks->OnAddNewTrack(TRACK_MIDI, -1), 1);
        // GetPrevTrack(nullptr) gives the last track, the MIDI track just added.
        auto *midi = static_cast<CTrackMIDI *>(host->song.GetPrevTrack(nullptr));
        ASSERT_EQ(midi->GetKind(), TRACK_MIDI);
        window->SetShowType(STPAGE_MIDI_EFFECTS, static_cast<long>(midi->GetID()));
        ASSERT_EQ(window->OnAddItem(), 1);
        ASSERT_EQ(midi->effects.GetNumEffects(), 1);
        // Selects the audio tracks and the new MIDI track, and refreshes the song, before the
        // tracks window deletes the selection.
        for (CTrack *t = host->song.GetNextTrack(nullptr); t; t = host->song.GetNextTrack(t))
            t->SetSlct(t->GetKind() == TRACK_AUDIO || t == midi);
        host->song.Update();
        ASSERT_EQ(tracks->OnDeleteSelTracks(), 1);
        // Read inside the block, while the counter is still live.
        moduleCalls = counter.moduleCalls();
    }
    EXPECT_EQ(host->song.GetNextTrack(TRACK_AUDIO, nullptr), nullptr);
    EXPECT_EQ(host->song.GetNextTrack(TRACK_MIDI, nullptr), nullptr);
    EXPECT_EQ(outputs(), outputsBefore) << "the audio track's output went with it";
    EXPECT_EQ(moduleCalls, 4) << "the audio output and the MIDI effect, each loaded and freed";
    // slowCalls counts file calls as well as module calls, so it is at least moduleCalls.
    EXPECT_GE(slowCalls.calls, moduleCalls);
    EXPECT_EQ(slowCalls.underLock, 0) << "of " << slowCalls.calls << " module and file calls";
}

TEST_F(TractTest, TheTracksWindowShowsATracksEffectsHere)
{
    CTrack *track = host->addTrack(TRACK_MIDI);
    Editor &tracks = host->open<CTracksWindow>(KEY_TRACKS, 0, 900, 200);
    const long row = static_cast<long>(track->GetID());
    long effectsLeft = 0;
    // The Effects column starts after the widths of every earlier column in the shared table.
    for (long c = 0; c < TRCOL_EFFECTS; ++c)
        effectsLeft += tabTracksClmns[c];
    // Uses the track id as its row in the tracks window, with that window's 22-pixel header and
    // 26-pixel rows.
    tracks.doubleClick(effectsLeft + 5, 22 + 26 * row + 13);
    EXPECT_EQ(window->GetShowType(), STPAGE_MIDI_EFFECTS);
    EXPECT_EQ(window->effOwner, row);
    // a track deleted from the tracks window closes the MIDI effects' editors
    for (CTrack *t = host->song.GetNextTrack(nullptr); t; t = host->song.GetNextTrack(t))
        t->SetSlct(t == track);
    host->song.Update();
    tracks.as<CTracksWindow>()->OnDeleteSelTracks();
    // Deleting the shown owner track closes the MIDI effects' editors with 8 and returns the
    // window to the ports page.
    EXPECT_EQ(requests(STREQ_CLOSE_EDITORS).back().a, 8);
    EXPECT_EQ(window->GetShowType(), STPAGE_PORTS);
}

TEST_F(TractTest, ColumnsAreResizedWithinTheirMinimum)
{
    // the border after "Port Name"
    editor->drag(31 + 195, 10, 31 + 195 + 40, 10);
    EXPECT_EQ(window->colsPorts[1], 235);
    EXPECT_EQ(tabSTractClmnPrt[1], 235) << "the next window starts with it";
    EXPECT_EQ(editor->status[0], "Resize column") << "the pointer rests on the moved border";
    // All columns still fit in 700 pixels, so there is no horizontal scroll.
    EXPECT_EQ(window->scrollMaxX, 0);
    // Dragging the border to x = 0 would make the width negative; it stops at the minimum of 26.
    editor->drag(31 + 235, 10, 0, 10);
    EXPECT_EQ(window->colsPorts[1], 26);
    // the border after "M" resizes "Name"
    window->SetShowType(STPAGE_AUDIO_EFFECTS, 0);
    const long before = window->colsAudioEffects[1];
    // "M" is already at its minimum of 26. Dragging the border after it widens Name by 10 and
    // leaves "M" at 26.
    editor->drag(31 + before + 26, 10, 31 + before + 26 + 10, 10);
    EXPECT_EQ(window->colsAudioEffects[1], before + 10);
    EXPECT_EQ(window->colsAudioEffects[2], 26);
    EXPECT_FALSE(editor->captured);
}
