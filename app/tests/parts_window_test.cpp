// The parts window as the program opens it: the drummers of both modules
// created by class id through "Tembri MFX" (registered in the prefix by
// their own entry points), a database and a sound manager of the test's
// own. It builds twelve parts, switches them by mouse, paints itself into
// a picture, and hibernates its state when it closes.
#include "app/parts_window.h"

#include "app/files/file_choice.h"
#include "app/options/option_dialog_ids.h"
#include "app/options/output_port.h"
#include "app/options/output_strip.h"
#include "app/options/tests/dialog_answer.h"
#include "app/parts_labels.h"
#include "app/parts_song.h"
#include "app/resource_ids.h"
#include "app/program_messages.h"
#include "app/program_options.h"
#include "app/resource_ids.h"
#include "app/tests/program_fakes.h"
#include "app/tests/registered_drummers.h"
#include "base/error_reason.h"
#include "base/message_box.h"
#include "bridge/asp/halvorin_request.h"
#include "data/lock.h"
#include "data/meff_chain.h"
#include "data/track_master.h"
#include "data/track_midi.h"
#include "db/equipment/items.h"
#include "db/equipment/tembri_db.h"
#include "gui/draw/shared_objects.h"
#include "outside/directsound/directsound_capture.h"
#include "outside/halvorinapp/halvorin_app.h"
#include "plugin/framework/gui/text_keys.h"
#include "plugin/framework/plugin/drummer_transfer.h"
#include "sound/module_keys.h"
#include "sound/seffect_elem.h"
#include "sound/sound_mngr.h"
#include "sound/ssynth_elem.h"
#include "sound/tests/probe_modules.h"

#include "testing/import_table.h"
#include "testing/clipboard_held.h"
#include "testing/message_wait.h"
#include "testing/real_input.h"
#include "testing/realtime_counters.h"
#include "testing/sandbox.h"
#include "testing/screenshot.h"
#include "testing/tooltip_delay.h"

#include <gtest/gtest.h>

#include <commctrl.h>
#include <functional>

#include <ole2.h>
#include <shlobj.h>

#include <cstdio>
#include <cstring>

#include <algorithm>
#include <optional>
#include <set>
#include <thread>

namespace {

using namespace Quorvane;
using program_testing::FakeDatabase;
using program_testing::LoggingSoundMngr;
using program_testing::ShownMessages;
using testing_support::pumpUntil;
using testing_support::runQueuedMessages;
using testing_support::sendClick;
using testing_support::sendDoubleClick;
using testing_support::sendExtendedKey;
using testing_support::sendKeys;
using testing_support::sendMove;

std::string distFolder()
{
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string folder = path;
    folder = folder.substr(0, folder.find_last_of('\\')); // build\tests
    return folder.substr(0, folder.find_last_of('\\')) + "\\dist";
}

// A dropped-file handle naming one file, as the shell hands it to a window.
HGLOBAL droppedFile(const char *path)
{
    const size_t length = std::strlen(path) + 1;
    HGLOBAL drop = GlobalAlloc(GHND, sizeof(DROPFILES) + length + 1);
    if (!drop)
        return nullptr;
    auto *files = static_cast<DROPFILES *>(GlobalLock(drop));
    files->pFiles = sizeof(DROPFILES);
    std::memcpy(reinterpret_cast<char *>(files) + sizeof(DROPFILES), path, length);
    GlobalUnlock(drop);
    return drop;
}

class PartsWindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        OleInitialize(nullptr);
        registered = program_testing::registerTheDrummersAndTheirHost();
    }
    static void TearDownTestSuite() { OleUninitialize(); }

    void SetUp() override
    {
        ASSERT_TRUE(registered);
        ASSERT_TRUE(user.active());
        ASSERT_TRUE(session.CreateParams());
        session.Start([this](const char *) { return static_cast<IQuorvaneSoundMngr *>(&manager); });
    }

    PartsWindow &open(bool noReload = false, const std::string &stylePath = {},
                      const std::string &starterStylePath = {})
    {
        window = std::make_unique<PartsWindow>(
            PartsWindowSetup{database, session, bridge, profile, noReload, stylePath, starterStylePath});
        HWND handle = window->Create(GetModuleHandleA(nullptr), nullptr);
        EXPECT_NE(handle, nullptr);
        ShowWindow(handle, SW_SHOW);
        return *window;
    }

    static inline bool registered = false;
    testing_support::CurrentUserOverride user;
    ProgramProfile profile{testing_support::uniqueName("Rallimoth")};
    std::string bridgeTitle = testing_support::uniqueName("Parts");
    CHalvorinApp bridge{bridgeTitle.c_str()};
    FakeDatabase database;
    SoundSession session{database, bridge};
    LoggingSoundMngr manager;
    ShownMessages shown;
    std::unique_ptr<PartsWindow> window;
};

TEST_F(PartsWindowTest, BuildsTwelvePartsOfThreeDrummers)
{
    PartsWindow &parts = open();
    ASSERT_TRUE(parts.FinishSetUp());
    EXPECT_TRUE(parts.IsBuilt());
    EXPECT_TRUE(shown.texts.empty());
    for (int part = 0; part < kPartCount; ++part) {
        CTrackMIDI *track = PartTrack(*parts.Song(), part);
        ASSERT_NE(track, nullptr) << part;
        EXPECT_EQ(track->effects.GetNumEffects(), 3);
        EXPECT_EQ(track->IsMute(), part != 0) << part;
        for (int element = 0; element < kDrummerElements; ++element)
            EXPECT_NE(parts.Drummers().Request(part, element), nullptr) << part << "/" << element;
    }
    // Fresh fill drummers play in the second and the fourth measure, and
    // told the window so through its sink.
    LONG measure = -1;
    ASSERT_EQ(parts.Drummers().Request(7, 2)->GetParam(QN3FillMeasure, -1, &measure), S_OK);
    EXPECT_EQ(measure, 3);
    EXPECT_EQ(parts.Drummers().Mirror(7, 2).params[0], 3);
    EXPECT_EQ(parts.Drummers().Mirror(7, 1).params[0], 1);
    EXPECT_EQ(parts.Song()->selectionStart, 0);
    EXPECT_EQ(parts.Song()->selectionEnd, 3840);
    runQueuedMessages();
    EXPECT_FALSE(testing_support::writeWindowPicture(parts.Handle(), "rallimoth_parts_window").empty());
}

TEST_F(PartsWindowTest, AClickOnThePartGridSwitchesParts)
{
    PartsWindow &parts = open();
    ASSERT_TRUE(parts.FinishSetUp());
    parts.Click(6 + 26 + 5, 28 + 26 + 5); // part 5 (row 1, column 1)
    EXPECT_EQ(parts.SelectedPart(), 4);
    runQueuedMessages();
    EXPECT_EQ(parts.CurrentPart(), 4);
    EXPECT_FALSE(PartTrack(*parts.Song(), 4)->IsMute());
    EXPECT_TRUE(PartTrack(*parts.Song(), 0)->IsMute());

    parts.Click(156 + 168 + 26 * 2 + 3, 10); // three measures
    EXPECT_EQ(parts.PartLength(4), 3);
    EXPECT_EQ(parts.Song()->selectionEnd, 3 * 3840);
    runQueuedMessages();
    EXPECT_FALSE(testing_support::writeWindowPicture(parts.Handle(), "rallimoth_parts_window_part5").empty());
}

TEST_F(PartsWindowTest, TheFrontEditorShowsTheCurrentPartsDrummer)
{
    PartsWindow &parts = open();
    ASSERT_TRUE(parts.FinishSetUp());
    ASSERT_EQ(parts.FrontEditor(), 1) << "fresh parts show the first fill drummer";
    for (int i = 0; i < kDrummerElements; ++i) {
        HWND host = parts.EditorWindow(i);
        ASSERT_NE(host, nullptr);
        EXPECT_NE(GetWindow(host, GW_CHILD), nullptr) << "editor " << i << " holds its drummer's panel";
        EXPECT_EQ(IsWindowVisible(host) != 0, i == 1) << i;
    }
    char title[96] = {};
    GetWindowTextA(parts.EditorWindow(2), title, sizeof(title));
    EXPECT_EQ(std::string(title).substr(std::string(title).size() - 2), " 2");
    EXPECT_FALSE(testing_support::writeWindowPicture(parts.EditorWindow(1), "rallimoth_fill_editor").empty());

    // Ctrl+Up brings the loop-slice drummer's editor to the front.
    BYTE keys[256] = {};
    GetKeyboardState(keys);
    keys[VK_CONTROL] = 0x80;
    SetKeyboardState(keys);
    SendMessageA(parts.Handle(), WM_KEYDOWN, VK_UP, 0);
    keys[VK_CONTROL] = 0;
    SetKeyboardState(keys);
    EXPECT_EQ(parts.FrontEditor(), 0);
    EXPECT_TRUE(IsWindowVisible(parts.EditorWindow(0)));
    EXPECT_FALSE(IsWindowVisible(parts.EditorWindow(1)));

    parts.Click(6 + 52 + 5, 28 + 5); // part 3
    runQueuedMessages();
    EXPECT_EQ(parts.CurrentPart(), 2);
    EXPECT_NE(GetWindow(parts.EditorWindow(0), GW_CHILD), nullptr) << "the editors moved to the new part";
    EXPECT_FALSE(
        testing_support::writeWindowPicture(parts.EditorWindow(0), "rallimoth_slice_editor").empty());
    parts.CloseSequence();
    EXPECT_EQ(parts.EditorWindow(0), nullptr);
}

TEST_F(PartsWindowTest, TheFourthEditorShowsTheOutputsSynth)
{
    PartsWindow &parts = open();
    ASSERT_TRUE(parts.FinishSetUp());
    HWND host = parts.EditorWindow(3);
    ASSERT_NE(manager.levels.synth.editor, nullptr);
    EXPECT_EQ(GetParent(manager.levels.synth.editor), host);
    char title[64] = {};
    GetWindowTextA(host, title, sizeof(title));
    EXPECT_STREQ(title, "Default Preview");
    RECT r;
    GetClientRect(host, &r);
    EXPECT_EQ(r.right, 220);
    parts.CloseSequence();
    EXPECT_EQ(manager.levels.synth.closed, 1);
    EXPECT_EQ(manager.levels.synth.editor, nullptr);
}

LPARAM at(int x, int y)
{
    return MAKELPARAM(x, y);
}

TEST_F(PartsWindowTest, DragsSetTheTempoAndTheNameColumnsWidth)
{
    PartsWindow &parts = open();
    ASSERT_TRUE(parts.FinishSetUp());
    HWND h = parts.Handle();
    // The tempo bar spans 10..500 over 130 pixels from W + 382.
    SendMessageA(h, WM_LBUTTONDOWN, MK_LBUTTON, at(156 + 382 + 65, 28 + 52 + 5));
    EXPECT_EQ(parts.Playback().Tempo(), 255.0f);
    SendMessageA(h, WM_MOUSEMOVE, MK_LBUTTON, at(156 + 382 + 130, 28 + 52 + 5));
    SendMessageA(h, WM_LBUTTONUP, 0, at(156 + 382 + 130, 28 + 52 + 5));
    EXPECT_EQ(parts.Playback().Tempo(), 500.0f);
    EXPECT_FLOAT_EQ(ReadSongTempo(*parts.Song()), 500.0f) << "written into the master track";
    SendMessageA(h, WM_MOUSEMOVE, 0, at(156 + 382, 28 + 52 + 5));
    EXPECT_EQ(parts.Playback().Tempo(), 500.0f) << "the drag ended";
    parts.Click(156 + 520, 28 + 52 + 5); // "Default"
    EXPECT_EQ(parts.Playback().Tempo(), 100.0f);

    SendMessageA(h, WM_LBUTTONDOWN, MK_LBUTTON, at(156 + 90, 10));
    SendMessageA(h, WM_MOUSEMOVE, MK_LBUTTON, at(156 + 90 + 40, 10));
    SendMessageA(h, WM_LBUTTONUP, 0, at(156 + 90 + 40, 10));
    EXPECT_EQ(parts.NameWidth(), 196);
    RECT client;
    GetClientRect(h, &client);
    EXPECT_EQ(client.right, 196 + 544);
    SetWindowPos(h, nullptr, 0, 0, 300, 400, SWP_NOMOVE | SWP_NOZORDER);
    GetClientRect(h, &client);
    EXPECT_EQ(client.right, 196 + 544) << "the size is the column's";
    EXPECT_EQ(client.bottom, 140);
    SendMessageA(h, WM_LBUTTONDOWN, MK_LBUTTON, at(196 + 90, 10));
    SendMessageA(h, WM_MOUSEMOVE, MK_LBUTTON, at(-400, 10));
    SendMessageA(h, WM_LBUTTONUP, 0, at(-400, 10));
    EXPECT_EQ(parts.NameWidth(), 26) << "the narrowest column";
    parts.CloseSequence();
    EXPECT_EQ(profile.getInt(option::NameW, 0), 26);
}

TEST_F(PartsWindowTest, VolumeAndPanningDragTheOutputsLevels)
{
    PartsWindow &parts = open();
    ASSERT_TRUE(parts.FinishSetUp());
    HWND h = parts.Handle();
    // Volume 0..2 over the bar: a quarter of it is 0.5; the panning stays.
    SendMessageA(h, WM_LBUTTONDOWN, MK_LBUTTON, at(156 + 382 + 130 / 4, 28 + 5));
    SendMessageA(h, WM_LBUTTONUP, 0, at(156 + 382 + 130 / 4, 28 + 5));
    EXPECT_NEAR(manager.levels.volume, 0.5f, 0.02f);
    EXPECT_EQ(manager.levels.panning, 1.0f);
    // Dragged past the bar's end: hard right.
    SendMessageA(h, WM_LBUTTONDOWN, MK_LBUTTON, at(156 + 382 + 100, 28 + 26 + 5));
    SendMessageA(h, WM_MOUSEMOVE, MK_LBUTTON, at(156 + 382 + 300, 28 + 26 + 5));
    SendMessageA(h, WM_LBUTTONUP, 0, at(156 + 382 + 300, 28 + 26 + 5));
    EXPECT_EQ(manager.levels.panning, 2.0f);
    runQueuedMessages();
    EXPECT_FALSE(testing_support::writeWindowPicture(h, "rallimoth_levels").empty());
    parts.Click(156 + 520, 28 + 5); // volume back to its default
    EXPECT_EQ(manager.levels.volume, 1.0f);
    EXPECT_EQ(manager.levels.panning, 2.0f) << "the other level kept";

    // An output that renders no audio has no levels to drag.
    manager.levels.outBus = -1;
    SendMessageA(h, WM_LBUTTONDOWN, MK_LBUTTON, at(156 + 382, 28 + 5));
    SendMessageA(h, WM_LBUTTONUP, 0, at(156 + 382, 28 + 5));
    EXPECT_EQ(manager.levels.volume, 1.0f);
    float volume = 0, panning = 0;
    EXPECT_FALSE(parts.Levels(volume, panning));
}

TEST_F(PartsWindowTest, AFloatingEditorDocksAgainWhenClosed)
{
    PartsWindow &parts = open();
    ASSERT_TRUE(parts.FinishSetUp());
    parts.Click(156 + 120, 28 + 26 + 5); // dock column of the first fill drummer
    EXPECT_FALSE(parts.Docked(1));
    EXPECT_TRUE(GetWindowLongPtrA(parts.EditorWindow(1), GWL_STYLE) & WS_CAPTION);
    SendMessageA(parts.EditorWindow(1), WM_CLOSE, 0, 0);
    runQueuedMessages();
    EXPECT_TRUE(parts.Docked(1));
    EXPECT_FALSE(GetWindowLongPtrA(parts.EditorWindow(1), GWL_STYLE) & WS_CAPTION);
}

TEST_F(PartsWindowTest, ThePositionDisplayMarksTheMeasureAndTheFills)
{
    PartsWindow &parts = open();
    ASSERT_TRUE(parts.FinishSetUp());
    runQueuedMessages();                     // the first run's output chooser, cancelled
    parts.Click(156 + 168 + 26 * 3 + 3, 10); // four measures
    const FillMirror fill = parts.Drummers().Mirror(0, 1);
    ASSERT_EQ(fill.params[0], 1);
    manager.playing = 1;
    // The fill drummer's fill runs through its whole measure.
    ASSERT_LE(fill.fillStart, fill.measureStart + 100);
    ASSERT_GE(fill.fillEnd, fill.measureStart + 100);
    parts.Song()->currentTick = fill.measureStart + 100;
    // The song moved on, as the render thread tells it: the window shows
    // it by its own timer.
    CSong &song = *parts.Song();
    song.playPositionFn(song.playPositionUser);
    EXPECT_TRUE(pumpUntil([&] { return parts.PositionMarkers()[0] == 1; }));
    EXPECT_EQ(parts.PositionMarkers()[1], 1);
    EXPECT_EQ(parts.PositionMarkers()[2], -1) << "the second fill lies in the fourth measure";
    runQueuedMessages();
    EXPECT_FALSE(testing_support::writeWindowPicture(parts.Handle(), "rallimoth_position").empty());
    manager.playing = 0;
    song.playPositionFn(song.playPositionUser);
    EXPECT_TRUE(pumpUntil([&] { return parts.PositionMarkers()[0] == -1; }));
}

// Ctrl held through the keyboard state the window reads.
void keyWithControl(HWND window, WPARAM key)
{
    BYTE keys[256] = {};
    GetKeyboardState(keys);
    keys[VK_CONTROL] = 0x80;
    SetKeyboardState(keys);
    SendMessageA(window, WM_KEYDOWN, key, 0);
    keys[VK_CONTROL] = 0;
    SetKeyboardState(keys);
}

TEST_F(PartsWindowTest, KeysSelectPartsAndSpacePlays)
{
    PartsWindow &parts = open();
    ASSERT_TRUE(parts.FinishSetUp());
    HWND h = parts.Handle();
    struct Step {
        WPARAM key;
        int part;
    };
    for (const Step step : {Step{'5', 4}, Step{VK_ADD, 5}, Step{VK_OEM_MINUS, 4}, Step{'0', 9},
                            Step{VK_NUMPAD1, 0}, Step{VK_SUBTRACT, 0}}) {
        keyWithControl(h, step.key);
        runQueuedMessages();
        EXPECT_EQ(parts.CurrentPart(), step.part) << step.key;
        EXPECT_EQ(parts.SelectedPart(), step.part) << step.key;
    }
    SendMessageA(h, WM_KEYDOWN, '5', 0);
    runQueuedMessages();
    EXPECT_EQ(parts.CurrentPart(), 0) << "digits alone select nothing";

    SendMessageA(h, WM_KEYDOWN, VK_SPACE, 0);
    EXPECT_TRUE(manager.IsPlayed());
    SendMessageA(h, WM_KEYDOWN, VK_SPACE, 1 << 30);
    EXPECT_TRUE(manager.IsPlayed()) << "a repeated key does nothing";

    // Another part while playing: it stops and the switch starts it again.
    keyWithControl(h, '3');
    EXPECT_FALSE(manager.IsPlayed());
    runQueuedMessages();
    EXPECT_EQ(parts.CurrentPart(), 2);
    EXPECT_TRUE(manager.IsPlayed());
}

TEST_F(PartsWindowTest, AChannelHandedOverRestartsTheEngineForTheBridge)
{
    ASSERT_EQ(bridge.LaunchApp(""), 1);
    PartsWindow &parts = open();
    ASSERT_TRUE(parts.FinishSetUp());
    HMENU menu = GetMenu(parts.Handle());
    EXPECT_EQ(GetMenuState(menu, ID_AUDIO_STREAM, MF_BYCOMMAND) & MF_GRAYED, 0u);
    manager.log.clear();

    // The bridge's provider starts a second process for channel 2; it hands
    // the channel over and ends.
    CHalvorinApp started(bridgeTitle.c_str());
    EXPECT_EQ(started.LaunchApp("-halvorin:channel:2"), 0);
    EXPECT_TRUE(pumpUntil([&] { return manager.log.size() >= 4; }));
    EXPECT_EQ(manager.log, (std::vector<std::string>{"stop", "init", "start", "notify"}));
    EXPECT_NE(GetMenuState(menu, ID_AUDIO_STREAM, MF_BYCOMMAND) & MF_GRAYED, 0u) << "the bridge streams now";

    // The bridge lets go: back to the database's provider.
    manager.log.clear();
    HANDLE letGo = CreateEventA(nullptr, TRUE, FALSE, (bridgeTitle + "_DCNT").c_str());
    SetEvent(letGo);
    EXPECT_TRUE(pumpUntil([&] { return manager.log.size() >= 4; }));
    CloseHandle(letGo);
    EXPECT_EQ(manager.log, (std::vector<std::string>{"stop", "init", "start", "notify"}));
    EXPECT_EQ(GetMenuState(menu, ID_AUDIO_STREAM, MF_BYCOMMAND) & MF_GRAYED, 0u);
}

// News of the bridge that comes while the engine restarts for it (a box
// of that restart lets the window's messages run) follows the restart: a
// let-go during the hand-over's restart starts the engine again after it,
// not inside it.
TEST_F(PartsWindowTest, TheBridgesNewsDuringARestartForItFollowsTheRestart)
{
    ASSERT_EQ(bridge.LaunchApp(""), 1);
    PartsWindow &parts = open();
    ASSERT_TRUE(parts.FinishSetUp());
    runQueuedMessages();
    manager.log.clear();
    // The hand-over's engine does not start: the restart says so.
    manager.startOk = 0;
    HANDLE letGo = CreateEventA(nullptr, TRUE, FALSE, (bridgeTitle + "_DCNT").c_str());
    std::vector<std::string> said;
    bool held = false;
    std::vector<std::string> underTheBox;
    const MessageBoxHook old = setMessageBoxHook([&](HWND, const char *text, const char *, UINT) {
        said.push_back(text ? text : "");
        if (said.size() == 1) {
            // The bridge lets go while the box is open.
            manager.startOk = 1;
            const size_t before = manager.log.size();
            SetEvent(letGo);
            pumpUntil([&] { return parts.BridgeNewsHeld() || manager.log.size() != before; });
            held = parts.BridgeNewsHeld();
            underTheBox.assign(manager.log.begin() + long(before), manager.log.end());
        }
        return IDOK;
    });
    CHalvorinApp started(bridgeTitle.c_str());
    EXPECT_EQ(started.LaunchApp("-halvorin:channel:2"), 0);
    EXPECT_TRUE(pumpUntil([&] { return manager.log.size() >= 8; }));
    setMessageBoxHook(old);
    CloseHandle(letGo);
    EXPECT_EQ(said.size(), 1u);
    EXPECT_TRUE(held) << "the let-go reached the window under the restart's box";
    EXPECT_TRUE(underTheBox.empty()) << "and waited";
    EXPECT_FALSE(parts.BridgeNewsHeld());
    // The hand-over's restart, then the let-go's.
    EXPECT_EQ(manager.log, (std::vector<std::string>{"stop", "init", "start", "notify", "stop", "init",
                                                     "start", "notify"}));
    EXPECT_EQ(GetMenuState(GetMenu(parts.Handle()), ID_AUDIO_STREAM, MF_BYCOMMAND) & MF_GRAYED, 0u)
        << "the user chooses the stream again";
}

// A channel handed over while the Audio Stream dialog is open waits for
// the dialog's end: its OK stores and starts the user's choice, and then
// the engine starts again on the host's channel, which stays the bridge's.
TEST_F(PartsWindowTest, AChannelHandedOverUnderTheAudioStreamDialogIsTakenAfterIt)
{
    ASSERT_EQ(bridge.LaunchApp(""), 1);
    PartsWindow &parts = open(true);
    ASSERT_TRUE(parts.FinishSetUp());
    runQueuedMessages(); // the first run's output chooser, cancelled
    // The providers registered from here on: the bridge's (0) and a sound
    // card's (1), which the user chooses in the dialog.
    testing_support::LocalMachineOverride machine;
    ASSERT_TRUE(machine.active());
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\Quorvane\\AudioStreamProviders", 0, nullptr, 0,
                              KEY_SET_VALUE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    for (const char *name : {"Halvorin", "Wave Card"}) {
        const std::string module = std::string("C:\\absent\\") + name + ".dll";
        RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE *>(module.c_str()),
                       static_cast<DWORD>(module.size() + 1));
    }
    RegCloseKey(key);
    manager.log.clear();
    database.log.clear();

    CHalvorinApp started(bridgeTitle.c_str());
    bool held = false;
    std::vector<std::string> underTheDialog;
    rallimoth_test::DialogAnswer answer(IDC_STREAM_LIST, [&](HWND dialog) {
        // The engine stopped before the dialog showed. The bridge's
        // provider starts a second process for channel 2; it hands the
        // channel over and ends.
        ASSERT_EQ(manager.log, std::vector<std::string>{"stop"});
        manager.log.clear();
        EXPECT_EQ(started.LaunchApp("-halvorin:channel:2"), 0);
        pumpUntil([&] { return parts.BridgeNewsHeld() || !manager.log.empty(); });
        held = parts.BridgeNewsHeld();
        underTheDialog = manager.log;
        HWND list = GetDlgItem(dialog, IDC_STREAM_LIST);
        SendMessageA(list, LB_SETCURSEL, 0, 0); // the only one listed
        SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDC_STREAM_LIST, LBN_SELCHANGE),
                     reinterpret_cast<LPARAM>(list));
        rallimoth_test::press(dialog, IDOK);
    });
    SendMessageA(parts.Handle(), WM_COMMAND, ID_AUDIO_STREAM, 0);
    ASSERT_TRUE(answer.answered());
    EXPECT_TRUE(held) << "the hand-over reached the window under the dialog";
    EXPECT_TRUE(underTheDialog.empty()) << "and waited";
    EXPECT_FALSE(parts.BridgeNewsHeld());
    // The dialog's restart, then the bridge's.
    EXPECT_EQ(manager.log,
              (std::vector<std::string>{"init", "start", "notify", "stop", "init", "start", "notify"}));
    EXPECT_EQ(database.log, (std::vector<std::string>{"io", "set io"}));
    EXPECT_EQ(database.stored.asp, 1) << "the user's choice is stored";
    EXPECT_EQ(session.Params()->asp, 0) << "the engine streams for the bridge";
    EXPECT_EQ(session.Params()->aspPort, 1) << "on the host's channel";
    EXPECT_NE(GetMenuState(GetMenu(parts.Handle()), ID_AUDIO_STREAM, MF_BYCOMMAND) & MF_GRAYED, 0u);
}

TEST_F(PartsWindowTest, ClosingHibernatesTheStateAndCommitsOnce)
{
    PartsWindow &parts = open();
    ASSERT_TRUE(parts.FinishSetUp());
    parts.Click(6 + 52 + 5, 28 + 78 + 5); // part 12
    runQueuedMessages();
    parts.CloseSequence();
    parts.CloseSequence();
    EXPECT_EQ(std::count(database.log.begin(), database.log.end(), "commit"), 1);
    ASSERT_EQ(database.savedState.size(), 80u);
    SavedPartsState state{};
    ASSERT_TRUE(ReadSavedState(database.savedState.data(), 80, state));
    EXPECT_EQ(state.currentPart, 11);
    EXPECT_EQ(state.loop, 1);
    EXPECT_EQ(profile.getInt(option::DBCommitDialog, 1), 0);
    EXPECT_EQ(session.SoundManager(), nullptr) << "the engine was given back";
    EXPECT_EQ(manager.log.back(), "release");
}

// The parts on the real engine, whose stream provider and preview synth
// are the tests' probes: the test hands the engine its buffers, and can
// make the synth hang in its render.
class PartsWindowOnTheEngineTest : public PartsWindowTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(registered);
        ASSERT_TRUE(user.active());
        ASSERT_TRUE(machine.active());
        // The drummers register again in the machine key the test made.
        ASSERT_TRUE(program_testing::registerTheDrummersAndTheirHost());
        const std::string probes = testsFolder() + "sound_probes.dll";
        ASSERT_EQ(RegisterModulePath(kStreamProviderKey, "Probe", probes.c_str()), S_OK);
        ASSERT_EQ(RegisterModulePath(kSoftSynthKey, "Default Preview", probes.c_str()), S_OK);
        ASSERT_EQ(RegisterModulePath(kAudioEffectKey, "Probe Effect", probes.c_str()), S_OK);
        ASSERT_EQ(RegisterModulePath(kMIDIEffectKey, "Probe Drummer", probes.c_str()), S_OK);
        probeModule = LoadLibraryA(probes.c_str());
        ASSERT_NE(probeModule, nullptr);
        auto state = reinterpret_cast<probe::ProbeStateProc>(
            reinterpret_cast<void (*)()>(GetProcAddress(probeModule, "ProbeState")));
        ASSERT_NE(state, nullptr);
        probe = state();
        probe->makeDrummers = 1;
        database.stored.asp = 0;
        database.stored.sampleRate = 44100;
        database.stored.bitsPerSample = 16;
        database.stored.bufferFrames = kFrames;
        ASSERT_TRUE(session.CreateParams());
        session.Start([](const char *client) { return TindrelGetSoundMngrInterface(client); });
        ASSERT_NE(session.SoundManager(), nullptr);
        ASSERT_EQ(session.SoundManager()->IsWorked(), 1);
    }
    void TearDown() override
    {
        letTheHungModuleGoOn();
        if (probe)
            probe->synthLevel = 0.0f;
        CSoundMngr::SetRenderBound(10000);
    }
    static std::string testsFolder()
    {
        char path[MAX_PATH] = {};
        GetModuleFileNameA(nullptr, path, MAX_PATH);
        const std::string folder = path;
        return folder.substr(0, folder.find_last_of('\\') + 1);
    }
    // The engine renders a buffer, and the output's synth hangs in it (the
    // engine's bound shortened; its message boxes counted and answered).
    void hangInTheSynth()
    {
        ASSERT_TRUE(testing_support::installRealTimeHooks(GetModuleHandleA("Tindrel.dll")));
        CSoundMngr::SetRenderBound(300);
        ResetEvent(probe->hangEntered);
        ResetEvent(probe->hangRelease);
        probe->hangIn = probe::kHangRender;
        probe->block->framesWanted[0] = kFrames;
        SetEvent(probe->block->bufferEvents[0]);
        ASSERT_EQ(WaitForSingleObject(probe->hangEntered, 10000), WAIT_OBJECT_0);
    }

    // The engine renders buffers until the module hangs where it is told
    // (the engine's bound shortened; its message boxes counted and
    // answered); false when it never did.
    bool hangAt(probe::Hang where)
    {
        if (!testing_support::installRealTimeHooks(GetModuleHandleA("Tindrel.dll")))
            return false;
        CSoundMngr::SetRenderBound(300);
        ResetEvent(probe->hangEntered);
        ResetEvent(probe->hangRelease);
        probe->hangIn = where;
        for (int i = 0; i < 20000; ++i) {
            const int buffer = i % kAspBuffers;
            probe->block->framesWanted[buffer] = kFrames;
            ResetEvent(probe->doneEvent);
            SetEvent(probe->block->bufferEvents[buffer]);
            HANDLE woken[] = {probe->hangEntered, probe->doneEvent};
            const DWORD which = WaitForMultipleObjects(2, woken, FALSE, 10000);
            if (which != WAIT_OBJECT_0 + 1)
                return which == WAIT_OBJECT_0;
        }
        return false;
    }

    // The hung probe module goes on: every call returns and none hangs
    // again.
    void letTheHungModuleGoOn()
    {
        if (!probe)
            return;
        probe->hangIn = probe::kHangNowhere;
        SetEvent(probe->hangRelease);
    }

    // Runs a step that must return within the engine's bound. Should it wait
    // for the hung module instead, the module goes on past a longer bound,
    // so that the case fails instead of freezing the program. Should it wait
    // even then (for what a thread given up kept, which nothing here can let
    // go), the program ends naming the case rather than freeze.
    void stepWithinTheBound(const char *what, const std::function<void()> &step)
    {
        HANDLE returned = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        ASSERT_NE(returned, nullptr);
        std::thread watch([&] {
            if (WaitForSingleObject(returned, kStepRescue) != WAIT_TIMEOUT)
                return;
            letTheHungModuleGoOn();
            if (WaitForSingleObject(returned, kStepRescue) != WAIT_TIMEOUT)
                return;
            const ::testing::TestInfo *test = ::testing::UnitTest::GetInstance()->current_test_info();
            std::printf("[  FAILED  ] %s.%s: %s still waits %lu s after the hung module went on; the program "
                        "ends here.\n",
                        test->test_suite_name(), test->name(), what, 2 * kStepRescue / 1000);
            std::fflush(stdout);
            TerminateProcess(GetCurrentProcess(), 1);
        });
        const ULONGLONG start = GetTickCount64();
        step();
        const ULONGLONG took = GetTickCount64() - start;
        SetEvent(returned);
        watch.join();
        CloseHandle(returned);
        EXPECT_LT(took, 5000u) << what << " returned within the bound";
    }

    static constexpr long kFrames = 256;
    static constexpr DWORD kStepRescue = 15000;
    testing_support::LocalMachineOverride machine;
    HMODULE probeModule = nullptr;
    probe::PROBESTATE *probe = nullptr;
};

// The edits a user makes, saved at the close: part 3 is the current one and
// five measures long.
void editThirdPartToFiveMeasures(PartsWindow &parts)
{
    HWND h = parts.Handle();
    SendMessageA(h, WM_LBUTTONDOWN, MK_LBUTTON, at(6 + 52 + 5, 28 + 5));
    SendMessageA(h, WM_LBUTTONUP, 0, at(6 + 52 + 5, 28 + 5));
    runQueuedMessages();
    SendMessageA(h, WM_LBUTTONDOWN, MK_LBUTTON, at(156 + 168 + 26 * 4 + 3, 10));
    SendMessageA(h, WM_LBUTTONUP, 0, at(156 + 168 + 26 * 4 + 3, 10));
}

// Close (the close box, or Exit from the menu) returns within the bound,
// gives the engine back and saves the edits.
void expectClosedWithTheEdits(PartsWindow &parts, SoundSession &session, FakeDatabase &database,
                              UINT close = WM_SYSCOMMAND)
{
    const ULONGLONG closing = GetTickCount64();
    SendMessageA(parts.Handle(), close, SC_CLOSE, 0);
    EXPECT_LT(GetTickCount64() - closing, 5000u) << "Close returned within the bound";
    EXPECT_EQ(session.SoundManager(), nullptr) << "the engine was given back";
    ASSERT_EQ(database.savedState.size(), 80u) << "the parts were saved";
    SavedPartsState state{};
    ASSERT_TRUE(ReadSavedState(database.savedState.data(), 80, state));
    EXPECT_EQ(state.currentPart, 2);
    EXPECT_EQ(state.partLengths[2], 5);
    EXPECT_EQ(std::count(database.log.begin(), database.log.end(), "commit"), 1);
}

// The output's synth hangs in its render while the parts play: it holds the
// song's lock. Space, a part click, a tempo drag, Options > Audio Stream and
// Exit each return within the engine's bound; the user is told once which
// module holds the engine, the commands change nothing and the status says
// so, and Close saves the parts as they were edited before the hang.
TEST_F(PartsWindowOnTheEngineTest, ASynthThatHangsWhilePlayingCostsNoCommandAndNoEdit)
{
    PartsWindow &parts = open(true);
    ASSERT_TRUE(parts.FinishSetUp()) << (shown.texts.empty() ? "" : shown.texts[0]);
    runQueuedMessages(); // the first run's output chooser, cancelled
    HWND h = parts.Handle();
    editThirdPartToFiveMeasures(parts);
    ASSERT_EQ(parts.CurrentPart(), 2);
    ASSERT_EQ(parts.PartLength(2), 5);
    SendMessageA(h, WM_KEYDOWN, VK_SPACE, 0);
    ASSERT_TRUE(parts.IsPlaying());
    const float tempo = parts.Playback().Tempo();
    testing_support::RealTimeCounter counter;
    hangInTheSynth();

    const struct {
        const char *what;
        std::function<void()> send;
    } commands[] = {
        {"Space", [&] { SendMessageA(h, WM_KEYDOWN, VK_SPACE, 0); }},
        {"a part click",
         [&] {
             SendMessageA(h, WM_LBUTTONDOWN, MK_LBUTTON, at(6 + 26 + 5, 28 + 26 + 5));
             SendMessageA(h, WM_LBUTTONUP, 0, at(6 + 26 + 5, 28 + 26 + 5));
         }},
        {"a tempo drag",
         [&] {
             SendMessageA(h, WM_LBUTTONDOWN, MK_LBUTTON, at(156 + 382 + 65, 28 + 52 + 5));
             SendMessageA(h, WM_MOUSEMOVE, MK_LBUTTON, at(156 + 382 + 130, 28 + 52 + 5));
             SendMessageA(h, WM_LBUTTONUP, 0, at(156 + 382 + 130, 28 + 52 + 5));
         }},
        {"Options > Audio Stream, OK",
         [&] {
             rallimoth_test::DialogAnswer answer(IDC_STREAM_LIST,
                                                 [](HWND dialog) { rallimoth_test::press(dialog, IDOK); });
             SendMessageA(h, WM_COMMAND, ID_AUDIO_STREAM, 0);
             EXPECT_FALSE(answer.answered()) << "the dialog, which restarts the engine, does not open";
         }},
    };
    for (const auto &c : commands) {
        SCOPED_TRACE(c.what);
        const ULONGLONG start = GetTickCount64();
        c.send();
        EXPECT_LT(GetTickCount64() - start, 5000u) << "it returned within the bound";
        runQueuedMessages();
        EXPECT_EQ(parts.EngineHolder(), "Default Preview");
        EXPECT_EQ(parts.CurrentPart(), 2) << "and changed nothing";
        EXPECT_EQ(parts.SelectedPart(), 2);
        EXPECT_EQ(parts.Playback().Tempo(), tempo);
        EXPECT_FALSE(parts.IsPlaying()) << "the engine stopped";
    }
    EXPECT_EQ(counter.messageBoxes(), 1) << "told once";
    EXPECT_NE(std::strstr(counter.lastMessageText(), "\"Default Preview\""), nullptr)
        << counter.lastMessageText();
    EXPECT_FALSE(testing_support::writeWindowPicture(h, "rallimoth_engine_held").empty());

    expectClosedWithTheEdits(parts, session, database, WM_COMMAND);
    runQueuedMessages();
    EXPECT_EQ(counter.messageBoxes(), 1) << "told once";
    EXPECT_TRUE(shown.texts.empty());
}

// A host's notes while a module holds the engine change nothing and hold
// the host no longer than the hand-over's bound; once the module returns,
// the host's next note switches the part again.
TEST_F(PartsWindowOnTheEngineTest, AHostsNotesWhileAModuleHoldsTheEngineChangeNothingAndFollowOnceItReturns)
{
    PartsWindow &parts = open(true);
    ASSERT_TRUE(parts.FinishSetUp()) << (shown.texts.empty() ? "" : shown.texts[0]);
    runQueuedMessages();
    SendMessageA(parts.Handle(), WM_KEYDOWN, VK_SPACE, 0);
    ASSERT_TRUE(parts.IsPlaying());
    const int before = parts.SelectedPart();
    testing_support::RealTimeCounter counter;
    hangInTheSynth();
    ASSERT_TRUE(pumpUntil([&] { return counter.messageBoxes() > 0; }));
    ASSERT_EQ(parts.EngineHolder(), "Default Preview");
    const auto hostNote = [&](long note) {
        std::atomic<bool> returned{false};
        std::thread provider([&] {
            parts.HostNotifyProc()(reinterpret_cast<ULONG_PTR>(&parts), note | 90 << 16, 0, -1.0f,
                                   kHostUnchanged, kHostUnchanged);
            returned = true;
        });
        const ULONGLONG start = GetTickCount64();
        EXPECT_TRUE(pumpUntil([&] { return returned.load(); }));
        provider.join();
        EXPECT_LT(GetTickCount64() - start, 5000u) << "the host was held past the bound";
    };
    hostNote(60 + (before + 1) % 12);
    runQueuedMessages();
    EXPECT_EQ(parts.SelectedPart(), before) << "a note while the engine is held changes nothing";

    SetEvent(probe->hangRelease);
    ASSERT_TRUE(pumpUntil([&] { return parts.EngineHolder().empty(); })) << "the synth returned";
    const int next = (before + 2) % 12;
    hostNote(60 + next);
    EXPECT_TRUE(pumpUntil([&] { return parts.SelectedPart() == next; }))
        << "the host's notes are followed again once the module returned";
    EXPECT_EQ(counter.messageBoxes(), 1) << "told once";
}

// Nothing asked of the window after the synth hung: it finds the module
// that holds the engine by itself, within the bound, and says which.
TEST_F(PartsWindowOnTheEngineTest, ASynthThatHangsWhileNothingIsAskedIsToldOfWithinTheBound)
{
    PartsWindow &parts = open(true);
    ASSERT_TRUE(parts.FinishSetUp()) << (shown.texts.empty() ? "" : shown.texts[0]);
    runQueuedMessages();
    SendMessageA(parts.Handle(), WM_KEYDOWN, VK_SPACE, 0);
    ASSERT_TRUE(parts.IsPlaying());
    testing_support::RealTimeCounter counter;
    hangInTheSynth();
    const ULONGLONG hung = GetTickCount64();
    EXPECT_TRUE(pumpUntil([&] { return counter.messageBoxes() > 0; }));
    EXPECT_LT(GetTickCount64() - hung, 5000u);
    EXPECT_NE(std::strstr(counter.lastMessageText(), "\"Default Preview\""), nullptr)
        << counter.lastMessageText();
    EXPECT_EQ(parts.EngineHolder(), "Default Preview");
    EXPECT_FALSE(parts.IsPlaying());
}

// Close as the first thing after the synth hung, while the parts play.
TEST_F(PartsWindowOnTheEngineTest, ACloseRightAfterASynthHungSavesTheEditsWithinTheBound)
{
    PartsWindow &parts = open(true);
    ASSERT_TRUE(parts.FinishSetUp()) << (shown.texts.empty() ? "" : shown.texts[0]);
    runQueuedMessages();
    editThirdPartToFiveMeasures(parts);
    SendMessageA(parts.Handle(), WM_KEYDOWN, VK_SPACE, 0);
    ASSERT_TRUE(parts.IsPlaying());
    testing_support::RealTimeCounter counter;
    hangInTheSynth();
    expectClosedWithTheEdits(parts, session, database);
    runQueuedMessages();
    EXPECT_EQ(counter.messageBoxes(), 1) << "told once";
}

// What the render thread tells the window while the parts play: the song's
// position, a mixed buffer (the levels it shows may have changed) and a
// drummer's change reported on it. It posts no message (a post under Wine
// is a round trip to the server, which waits while the window's thread is
// held): it only notes them, and the window shows them by its own timer.
// The picture is what the window shows, painted by itself.
TEST_F(PartsWindowOnTheEngineTest, TheRenderThreadPostsNothingWhileThePositionAndTheLevelsMove)
{
    PartsWindow &parts = open(true);
    ASSERT_TRUE(parts.FinishSetUp()) << (shown.texts.empty() ? "" : shown.texts[0]);
    runQueuedMessages(); // the first run's output chooser, cancelled
    HWND h = parts.Handle();
    parts.Click(156 + 168 + 26 + 3, 10); // two measures
    ASSERT_EQ(parts.PartLength(0), 2);
    CSong &song = *parts.Song();
    IQuorvaneSongTract *tract = song.GetSongTract();
    ASSERT_NE(tract, nullptr);
    void *bus = tract->GetBusByNumb(tract->GetOutBus(PartOutput(song, 0)));
    ASSERT_NE(bus, nullptr);
    auto request = reinterpret_cast<probe::ProbeRequestProc>(
        reinterpret_cast<void (*)()>(GetProcAddress(probeModule, "ProbeRequest")));
    ASSERT_NE(request, nullptr);
    // The program's code is in this executable; the engine, the song and
    // the drummers play in their modules.
    for (const char *module : {static_cast<const char *>(nullptr), "Tindrel.dll", "Corvadel.dll",
                               "sound_probes.dll", "TembriMFX.dll", "Grindelvosket.dll", "Vostrapellin.dll"})
        ASSERT_TRUE(testing_support::installRealTimeHooks(module ? GetModuleHandleA(module) : nullptr))
            << (module ? module : "the executable");

    // The output's probe synth puts a counter on the render thread at its
    // first render, and reports a drummer's change there when asked.
    struct RenderThread {
        PartDrummers &drummers;
        testing_support::RealTimeCounter *counter = nullptr;
        std::atomic<bool> reportDrummer{false};
    } render{parts.Drummers()};
    probe->renderWatchContext = &render;
    probe->renderWatch = [](void *context) {
        auto *r = static_cast<RenderThread *>(context);
        if (!r->counter)
            r->counter = new testing_support::RealTimeCounter;
        if (r->reportDrummer.exchange(false))
            r->drummers.ParamChanged(DrummerCookie(0, 1), 0, -1);
    };
    // The counter goes once the render thread has ended.
    struct Ended {
        PartsWindow &parts;
        probe::PROBESTATE &probe;
        RenderThread &render;
        ~Ended()
        {
            probe.renderWatch = nullptr;
            parts.CloseSequence();
            delete render.counter;
        }
    } ended{parts, *probe, render};
    int buffer = 0;
    const auto playUntil = [&](const std::function<bool()> &done) {
        for (int i = 0; i < 20000 && !done(); ++i)
            if (!request(buffer++ % kAspBuffers, kFrames))
                return false;
        return done();
    };

    SendMessageA(h, WM_KEYDOWN, VK_SPACE, 0);
    ASSERT_TRUE(parts.IsPlaying());
    ASSERT_TRUE(playUntil([&] { return render.counter && song.currentTick > 0; }));
    EXPECT_TRUE(pumpUntil([&] { return parts.PositionMarkers()[0] == 0; })) << "the first measure";
    UpdateWindow(h);
    const int W = parts.NameWidth();
    const auto levelsShown = [&] {
        const testing_support::WindowPicture now = testing_support::shownWindow(h);
        std::vector<COLORREF> pixels;
        for (int y = 6; y < 28; ++y)
            for (int x = W + 383; x < W + 536; ++x)
                pixels.push_back(now.at(x, y));
        return pixels;
    };
    const std::vector<COLORREF> unity = levelsShown();

    // Half the volume, set on the output's bus where the window does not
    // see it; the first fill drummer's mirror made stale, so that its
    // report shows when the window takes it.
    tract->SetBusInfo(bus, 0.5f, 1.0f);
    LONG fillMeasure = -1;
    ASSERT_EQ(parts.Drummers().Request(0, 1)->GetParam(QN3FillMeasure, -1, &fillMeasure), S_OK);
    parts.Drummers().Mirror(0, 1).params[0] = fillMeasure + 2;
    render.reportDrummer = true;
    const long secondMeasure = song.SongGetTimeFromMBT(1, 0, 0);
    ASSERT_TRUE(playUntil([&] { return song.currentTick >= secondMeasure; }));
    EXPECT_TRUE(pumpUntil([&] { return parts.PositionMarkers()[0] == 1; })) << "the second measure";
    EXPECT_TRUE(pumpUntil([&] { return levelsShown() != unity; })) << "the levels shown again";
    EXPECT_TRUE(pumpUntil([&] { return parts.Drummers().Mirror(0, 1).params[0] == fillMeasure; }))
        << "the drummer's report taken";
    EXPECT_FALSE(
        testing_support::writePicture(testing_support::shownWindow(h), "rallimoth_render_thread_news")
            .empty());

    parts.CloseSequence();
    ASSERT_NE(render.counter, nullptr);
    EXPECT_GT(render.counter->eventsSet(), 0) << "the counter counted on the render thread";
    EXPECT_EQ(render.counter->messagesPosted(), 0) << "messages posted by the render thread";
}

// A module that hangs while the parts play: the output's synth in its
// render, an audio effect, a drummer in its render (it holds the song's
// lock), or a drummer told of the stop at the song's end (the render thread
// holds the transport turn). Space and a part click return within the
// engine's bound and change nothing, the user is told once which module, a
// save says what keeps the parts, and Close returns within the bound and
// saves the parts as edited before the hang. Each module was loaded with one
// state and then had another: it gave it where a command asked it (Save Part
// and Save Style ask the parts' drummers, a template's save also every synth
// and bus effect), or a part or style opened, pasted or dropped handed it to
// the parts' drummers. The stuck one is saved with the state it gave or was
// handed last, else the one it was loaded with, without being asked; the
// others are asked.
enum class Giver { SavePart, SaveStyle, TemplateSave, OpenPart, OpenStyle, PastePart, DroppedPart };

struct HangCase {
    const char *name;
    probe::Hang hang;
    const char *module;
    bool loop;
    Giver giver;
    // The window's picture while the module holds the engine.
    const char *picture;
};

// A probe module's state: loaded into it, given where a command asks it (or
// handed to it by a load) before the hang, and what it would say when asked
// after.
struct ProbeStates {
    const char *module;
    int32_t loaded;
    int32_t given;
    int32_t now;
};

// The 4-byte state a probe module holds.
int32_t stateIn(const PORTDESCR &descriptor)
{
    int32_t value = -1;
    if (descriptor.params && descriptor.paramsSize == sizeof value)
        std::memcpy(&value, descriptor.params, sizeof value);
    return value;
}

// Runs at the end of the case, whatever happened in it.
struct AtTheEnd {
    std::function<void()> run;
    ~AtTheEnd() { run(); }
};

void PrintTo(const HangCase &c, std::ostream *out)
{
    *out << c.name;
}

class PartsWindowHangTest : public PartsWindowOnTheEngineTest,
                            public ::testing::WithParamInterface<HangCase> {
protected:
    // The command gives the modules their second states, as the user would
    // give it: the part or style saved, or the song saved as a template, asks
    // them for theirs; a part or style opened, pasted or dropped hands the
    // parts' drummers the states they gave for its file or the clipboard
    // just before (elem being the probe among them).
    void give(Giver giver, PartsWindow &parts, CMEffElem &elem, const ProbeStates &drummer)
    {
        testing_support::TempFolder temp;
        if (giver == Giver::TemplateSave) {
            long opened = 0;
            CTembriDB own(temp.file("Equipment.prs").c_str(), kEquipmentVersion, opened);
            ITembriTemplate *templates = own.GetITembriTemplateNewSong(0);
            ASSERT_NE(templates, nullptr);
            uint32_t id = 0;
            EXPECT_TRUE(templates->Save(parts.Song(), kNoReplace, "Parts", &id));
            templates->Release();
            return;
        }
        HWND h = parts.Handle();
        const bool style = giver == Giver::SaveStyle || giver == Giver::OpenStyle;
        const std::string file = temp.file(style ? "style.qns" : "part.qnp");
        SetFileDialogRunner([&file](OPENFILENAMEA &dialog, bool) {
            lstrcpynA(dialog.lpstrFile, file.c_str(), static_cast<int>(dialog.nMaxFile));
            return true;
        });
        AtTheEnd noDialog{[] { SetFileDialogRunner({}); }};
        if (giver == Giver::PastePart) {
            SendMessageA(h, WM_COMMAND, ID_COPY_PART, 0);
        } else {
            SendMessageA(h, WM_COMMAND, style ? ID_SAVE_STYLE : ID_SAVE_PART, 0);
            EXPECT_EQ(testing_support::readFile(file).substr(0, 4), style ? "QN32" : "QN31");
        }
        if (giver == Giver::SavePart || giver == Giver::SaveStyle)
            return;
        // The drummer gives its first state again, so that only the load
        // makes the second its last.
        probe->drummerStateValue = drummer.loaded;
        PORTDESCR asked;
        ASSERT_TRUE(elem.GetMEffectState(&asked));
        ASSERT_EQ(stateIn(asked), drummer.loaded);
        if (giver == Giver::DroppedPart) {
            HGLOBAL drop = droppedFile(file.c_str());
            ASSERT_NE(drop, nullptr);
            SendMessageA(h, WM_DROPFILES, reinterpret_cast<WPARAM>(drop), 0);
        } else {
            SendMessageA(h, WM_COMMAND,
                         giver == Giver::OpenPart    ? ID_OPEN_PART
                         : giver == Giver::OpenStyle ? ID_OPEN_STYLE
                                                     : ID_PASTE_PART,
                         0);
        }
        EXPECT_EQ(shown.texts, std::vector<std::string>{});
        EXPECT_EQ(probe->drummerLoaded, drummer.given) << "the load handed the drummer its state";
    }
};

TEST_P(PartsWindowHangTest, AModuleThatHangsCostsNoCommandAndNoEdit)
{
    const HangCase &c = GetParam();
    PartsWindow &parts = open(true);
    ASSERT_TRUE(parts.FinishSetUp()) << (shown.texts.empty() ? "" : shown.texts[0]);
    runQueuedMessages(); // the first run's output chooser, cancelled
    HWND h = parts.Handle();
    editThirdPartToFiveMeasures(parts);
    ASSERT_EQ(parts.CurrentPart(), 2);
    if (!c.loop)
        SendMessageA(h, WM_COMMAND, ID_LOOP, 0);
    ASSERT_EQ(parts.Loop(), c.loop);
    const ProbeStates synth{"Default Preview", 101, 102, 103};
    const ProbeStates effect{"Probe Effect", 201, 202, 203};
    const ProbeStates drummer{"Probe Drummer", 301, 302, 303};
    // The probes, each loaded with its state: the output's synth, an effect
    // on the parts' bus, and a drummer among the current part's three (after
    // its first fill drummer).
    IQuorvaneSongTract *tract = parts.Song()->GetSongTract();
    void *out = tract->GetNextOut(nullptr);
    ASSERT_NE(out, nullptr);
    PORTDESCR synthState;
    synthState.SetParams(&synth.loaded, sizeof synth.loaded);
    ASSERT_TRUE(tract->SetOutState(out, &synthState));
    PORTDESCR effectDescriptor(EFFECT_BY_NAME);
    effectDescriptor.SetData("Probe Effect");
    effectDescriptor.SetParams(&effect.loaded, sizeof effect.loaded);
    void *effectHandle = tract->AddNewSEffect(tract->GetBusByNumb(0), nullptr, &effectDescriptor);
    ASSERT_NE(effectHandle, nullptr);
    CTrackMIDI *track = PartTrack(*parts.Song(), 2);
    ASSERT_NE(track, nullptr);
    PORTDESCR drummerDescriptor(PORT_BY_NAME);
    drummerDescriptor.SetData("Probe Drummer");
    drummerDescriptor.SetParams(&drummer.loaded, sizeof drummer.loaded);
    auto *elem = new CMEffElem(&drummerDescriptor, parts.Song()->GetITembriSong(), track);
    ASSERT_NE(elem->effect, nullptr);
    track->effects.AddNewMEffElem(elem, static_cast<CMEffElem *>(track->effects.GetFirstElem()->GetNext()));
    EXPECT_EQ(probe->loadedValue, synth.loaded);
    EXPECT_EQ(probe->effectLoaded, effect.loaded);
    EXPECT_EQ(probe->drummerLoaded, drummer.loaded);

    probe->stateValue = synth.given;
    probe->effectStateValue = effect.given;
    probe->drummerStateValue = drummer.given;
    give(c.giver, parts, *elem, drummer);
    // What each would say now, were it asked.
    probe->stateValue = synth.now;
    probe->effectStateValue = effect.now;
    probe->drummerStateValue = drummer.now;
    const long saves[] = {probe->stateSaves, probe->effectStateSaves, probe->drummerStateSaves};
    PORTDESCR saved[3];
    database.onSave = [&](CSong *) {
        tract->GetOutDescr(out, &saved[0], 1);
        tract->GetSEffectDescr(effectHandle, &saved[1], 1);
        elem->GetMEffectDescr(&saved[2], 1);
    };
    // Whatever fails below, the hung module goes on and the window closes
    // while what its save reads is there.
    AtTheEnd end{[this] {
        letTheHungModuleGoOn();
        window.reset();
        database.onSave = nullptr;
        SetFileDialogRunner({});
    }};
    // A save let through by mistake is cancelled, not left waiting for a
    // user.
    SetFileDialogRunner([](OPENFILENAMEA &, bool) { return false; });
    probe->synthLevel = 0.25f; // the effect processes sound, not silence

    SendMessageA(h, WM_KEYDOWN, VK_SPACE, 0);
    ASSERT_TRUE(parts.IsPlaying());
    testing_support::RealTimeCounter counter;
    ASSERT_TRUE(hangAt(c.hang));

    const struct {
        const char *what;
        std::function<void()> send;
    } commands[] = {
        {"Space", [&] { SendMessageA(h, WM_KEYDOWN, VK_SPACE, 0); }},
        {"a part click",
         [&] {
             SendMessageA(h, WM_LBUTTONDOWN, MK_LBUTTON, at(6 + 26 + 5, 28 + 26 + 5));
             SendMessageA(h, WM_LBUTTONUP, 0, at(6 + 26 + 5, 28 + 26 + 5));
         }},
    };
    for (const auto &command : commands) {
        SCOPED_TRACE(command.what);
        stepWithinTheBound(command.what, command.send);
        runQueuedMessages();
        EXPECT_EQ(parts.EngineHolder(), c.module);
        EXPECT_EQ(parts.CurrentPart(), 2) << "and changed nothing";
        EXPECT_FALSE(parts.IsPlaying());
    }
    EXPECT_EQ(counter.messageBoxes(), 1) << "told once";
    EXPECT_NE(std::strstr(counter.lastMessageText(), (std::string("\"") + c.module + "\"").c_str()), nullptr)
        << counter.lastMessageText();
    EXPECT_FALSE(testing_support::writeWindowPicture(h, c.picture).empty());
    stepWithinTheBound("Save Part", [&] { SendMessageA(h, WM_COMMAND, ID_SAVE_PART, 0); });
    EXPECT_EQ(shown.texts, std::vector<std::string>{EngineHeldFileText(c.module, true)});

    stepWithinTheBound("Close", [&] { expectClosedWithTheEdits(parts, session, database); });
    runQueuedMessages();
    EXPECT_EQ(counter.messageBoxes(), 1) << "told once";
    const ProbeStates *probes[] = {&synth, &effect, &drummer};
    const long savesNow[] = {probe->stateSaves, probe->effectStateSaves, probe->drummerStateSaves};
    for (int m = 0; m < 3; ++m) {
        const ProbeStates &p = *probes[m];
        SCOPED_TRACE(p.module);
        const bool stuck = std::string(c.module) == p.module;
        const bool gave = p.module == drummer.module || c.giver == Giver::TemplateSave;
        EXPECT_EQ(stateIn(saved[m]), stuck ? (gave ? p.given : p.loaded) : p.now)
            << "the state in the saved parts";
        EXPECT_EQ(savesNow[m] - saves[m], stuck ? 0 : 1) << "asked at the close unless stuck";
    }
}

std::string hangCaseName(const ::testing::TestParamInfo<HangCase> &info)
{
    return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(
    Hangs, PartsWindowHangTest,
    ::testing::Values(HangCase{"SynthRenderAfterATemplateSave", probe::kHangRender, "Default Preview", true,
                               Giver::TemplateSave, "rallimoth_held_by_synth"},
                      HangCase{"SynthRenderAfterSavePart", probe::kHangRender, "Default Preview", true,
                               Giver::SavePart, "rallimoth_held_by_synth_after_save_part"},
                      HangCase{"AudioEffectAfterATemplateSave", probe::kHangProcess, "Probe Effect", true,
                               Giver::TemplateSave, "rallimoth_held_by_effect"},
                      HangCase{"DrummerRenderAfterSavePart", probe::kHangDrummerProcess, "Probe Drummer",
                               true, Giver::SavePart, "rallimoth_held_by_drummer"},
                      HangCase{"DrummerRenderAfterATemplateSave", probe::kHangDrummerProcess, "Probe Drummer",
                               true, Giver::TemplateSave, "rallimoth_held_by_drummer_after_template_save"},
                      HangCase{"DrummerStopAtTheSongsEndAfterSaveStyle", probe::kHangDrummerStop,
                               "Probe Drummer", false, Giver::SaveStyle,
                               "rallimoth_held_by_drummer_at_the_end"},
                      HangCase{"DrummerRenderAfterOpenPart", probe::kHangDrummerProcess, "Probe Drummer",
                               true, Giver::OpenPart, "rallimoth_held_by_drummer_after_open_part"},
                      HangCase{"DrummerStopAtTheSongsEndAfterOpenStyle", probe::kHangDrummerStop,
                               "Probe Drummer", false, Giver::OpenStyle,
                               "rallimoth_held_by_drummer_at_the_end_after_open_style"},
                      HangCase{"DrummerRenderAfterPastePart", probe::kHangDrummerProcess, "Probe Drummer",
                               true, Giver::PastePart, "rallimoth_held_by_drummer_after_paste_part"},
                      HangCase{"DrummerRenderAfterADroppedPart", probe::kHangDrummerProcess, "Probe Drummer",
                               true, Giver::DroppedPart, "rallimoth_held_by_drummer_after_a_dropped_part"}),
    hangCaseName);

// While a module holds the engine, "Reload last state at startup" turns as
// ever (it reads no part), and a save, export or copy says what keeps the
// parts: the close, and the next start only with that option on.
struct HeldSaveCase {
    const char *name;
    bool reloadOn;
    std::vector<UINT> commands;
    bool reloadAfter;
    bool toldReloaded;
};

void PrintTo(const HeldSaveCase &c, std::ostream *out)
{
    *out << c.name;
}

class PartsWindowHeldSaveTest : public PartsWindowOnTheEngineTest,
                                public ::testing::WithParamInterface<HeldSaveCase> {};

TEST_P(PartsWindowHeldSaveTest, TheReloadOptionTurnsAndASaveSaysWhatTheCloseKeeps)
{
    const HeldSaveCase &c = GetParam();
    const std::string held = "\"Default Preview\" stopped answering and holds the audio engine, so the parts "
                             "cannot be saved, exported or copied until Rallimoth starts again.\n";
    const std::string told =
        c.toldReloaded ? held + "Close Rallimoth to keep them: it saves the parts as they are, and the next "
                                "start brings them back."
                       : held + "Close Rallimoth to keep them: it saves the parts as they are, but \"Reload "
                                "last state at startup\" (Options) is off, so the next start begins on new "
                                "parts and saves those over them when it closes. Turn that option on before "
                                "you close to have them back.";
    ASSERT_TRUE(profile.writeInt(option::SaveState, c.reloadOn ? 1 : 0));
    PartsWindow &parts = open(true);
    ASSERT_TRUE(parts.FinishSetUp()) << (shown.texts.empty() ? "" : shown.texts[0]);
    runQueuedMessages();
    HWND h = parts.Handle();
    SendMessageA(h, WM_KEYDOWN, VK_SPACE, 0);
    ASSERT_TRUE(parts.IsPlaying());
    testing_support::RealTimeCounter counter;
    hangInTheSynth();
    ASSERT_TRUE(pumpUntil([&] { return counter.messageBoxes() > 0; }));
    ASSERT_EQ(parts.EngineHolder(), "Default Preview");
    shown.texts.clear();
    // A command let through by mistake is cancelled, not left waiting for a
    // user.
    SetFileDialogRunner([](OPENFILENAMEA &, bool) { return false; });
    for (UINT command : c.commands)
        stepWithinTheBound("the command", [&] { SendMessageA(h, WM_COMMAND, command, 0); });
    SetFileDialogRunner({});
    EXPECT_EQ(shown.texts, std::vector<std::string>{told});
    EXPECT_EQ(profile.getInt(option::SaveState, -1), c.reloadAfter ? 1 : 0);
    EXPECT_EQ((GetMenuState(GetMenu(h), ID_SAVE_STATE, MF_BYCOMMAND) & MF_CHECKED) != 0, c.reloadAfter);
    EXPECT_EQ(counter.messageBoxes(), 1) << "told once of the module";
    EXPECT_EQ(parts.EngineHolder(), "Default Preview");
}

INSTANTIATE_TEST_SUITE_P(
    ReloadOption, PartsWindowHeldSaveTest,
    ::testing::Values(
        HeldSaveCase{"OnSavePart", true, {ID_SAVE_PART}, true, true},
        HeldSaveCase{"OffSavePart", false, {ID_SAVE_PART}, false, false},
        HeldSaveCase{"TurnedOffThenSaveStyle", true, {ID_SAVE_STATE, ID_SAVE_STYLE}, false, false},
        HeldSaveCase{"TurnedOnThenExportMidi", false, {ID_SAVE_STATE, ID_EXPORT_MIDI}, true, true},
        HeldSaveCase{
            "TurnedOffAndOnThenCopyPart", true, {ID_SAVE_STATE, ID_SAVE_STATE, ID_COPY_PART}, true, true}),
    [](const ::testing::TestParamInfo<HeldSaveCase> &info) { return std::string(info.param.name); });

// A step under way when a module comes to hold the engine: the output's
// synth hangs in its render (holding the song's lock) while the step's
// dialog, chooser, popup or drag stands. Once that ends, the step asks the
// watch before it takes the song's lock or calls a module: the window
// answers within the bound, the step changes nothing, and it is refused as
// a command is then (a save, export or copy of the parts says what keeps
// them; the others only beep).

// How long the window's thread took for the step. A step that waits for the
// stuck synth has it let go past a longer bound, so that it fails instead of
// hanging the test.
ULONGLONG stepTime(probe::PROBESTATE &probe, const std::function<void()> &step)
{
    HANDLE answered = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    std::thread watchdog([&] {
        if (WaitForSingleObject(answered, 15000) == WAIT_TIMEOUT)
            SetEvent(probe.hangRelease);
    });
    const ULONGLONG start = GetTickCount64();
    step();
    const ULONGLONG took = GetTickCount64() - start;
    SetEvent(answered);
    watchdog.join();
    CloseHandle(answered);
    return took;
}

enum class HeldStep {
    HostTempoUnderADialog,
    PlaybackDialog,
    OpenPart,
    SavePart,
    ExportMidi,
    DragResult,
    OutPortChooser,
    ChannelPopup,
    TemplateChooser
};

class PartsWindowHeldStepTest : public PartsWindowOnTheEngineTest,
                                public ::testing::WithParamInterface<HeldStep> {};

TEST_P(PartsWindowHeldStepTest, AStepPastItsDialogAsksTheWatchFirst)
{
    const HeldStep step = GetParam();
    PartsWindow &parts = open(true);
    ASSERT_TRUE(parts.FinishSetUp()) << (shown.texts.empty() ? "" : shown.texts[0]);
    runQueuedMessages(); // the first run's output chooser, cancelled
    HWND h = parts.Handle();
    testing_support::TempFolder temp;
    std::string answer;
    SetFileDialogRunner([&](OPENFILENAMEA &dialog, bool) {
        lstrcpynA(dialog.lpstrFile, answer.c_str(), static_cast<int>(dialog.nMaxFile));
        return true;
    });
    // A part file of three measures, for Open Part.
    const std::string threeMeasures = temp.file("three.qnp");
    SendMessageA(h, WM_COMMAND, ID_MEASURES_1 + 2, 0);
    answer = threeMeasures;
    SendMessageA(h, WM_COMMAND, ID_SAVE_PART, 0);
    SendMessageA(h, WM_COMMAND, ID_MEASURES_1, 0);
    ASSERT_TRUE(testing_support::fileExists(threeMeasures));
    SendMessageA(h, WM_COMMAND, ID_FORMAT_MIDI, 0);
    IQN3Request *fill = parts.Drummers().Request(0, 1);
    ASSERT_NE(fill, nullptr);
    LONG strength = -1;
    ASSERT_EQ(fill->GetParam(QN3DynamicsPercent, -1, &strength), S_OK);
    const float tempo = parts.Playback().Tempo();
    const long veloStat = parts.Playback().TriggerVelocity();
    CTrackMIDI *first = PartTrack(*parts.Song(), 0);
    ASSERT_NE(first, nullptr);
    const long channel = first->channel;
    void *output = first->output;
    shown.texts.clear();

    testing_support::RealTimeCounter counter;
    bool hung = false;
    const auto hang = [&] {
        hangInTheSynth();
        hung = true;
    };
    std::optional<rallimoth_test::DialogAnswer> dialog;
    auto oldPopup = SetPopupRunner({});
    auto oldDrag = DrummerTransfer::setDragHook({});
    std::string dragged = "not asked";
    std::function<void()> send = [&] { SendMessageA(h, WM_COMMAND, ID_PLAYBACK, 0); };
    bool readsParts = false;
    switch (step) {
    case HeldStep::HostTempoUnderADialog:
        dialog.emplace(IDC_PLAYBACK_VELOCITY, [&](HWND playback) {
            parts.HostNotifyProc()(reinterpret_cast<ULONG_PTR>(&parts), static_cast<long>(kHostNoNote), 0,
                                   tempo + 40.0f, kHostUnchanged, kHostUnchanged);
            hang();
            rallimoth_test::press(playback, IDCANCEL);
        });
        break;
    case HeldStep::PlaybackDialog:
        dialog.emplace(IDC_PLAYBACK_VELOCITY, [&](HWND playback) {
            hang();
            CheckDlgButton(playback, IDC_PLAYBACK_BENDER, BST_CHECKED);
            SetDlgItemTextA(playback, IDC_PLAYBACK_VELOCITY, std::to_string(veloStat % 100 + 7).c_str());
            SetDlgItemTextA(playback, IDC_PLAYBACK_STRENGTH, std::to_string((strength + 37) % 100).c_str());
            rallimoth_test::press(playback, IDOK);
        });
        break;
    case HeldStep::OpenPart:
    case HeldStep::SavePart:
    case HeldStep::ExportMidi: {
        const int command = step == HeldStep::OpenPart   ? ID_OPEN_PART
                            : step == HeldStep::SavePart ? ID_SAVE_PART
                                                         : ID_EXPORT_MIDI;
        answer = step == HeldStep::OpenPart ? threeMeasures : temp.file("made");
        SetFileDialogRunner([&](OPENFILENAMEA &file, bool) {
            hang();
            lstrcpynA(file.lpstrFile, answer.c_str(), static_cast<int>(file.nMaxFile));
            return true;
        });
        send = [h, command] { SendMessageA(h, WM_COMMAND, command, 0); };
        readsParts = step != HeldStep::OpenPart;
        break;
    }
    case HeldStep::DragResult: {
        const UINT midiFormat = RegisterClipboardFormatA("Standard MIDI File");
        DrummerTransfer::setDragHook([&, midiFormat](IDataObject *data, DWORD *effect) {
            hang();
            FORMATETC format{static_cast<CLIPFORMAT>(midiFormat), nullptr, DVASPECT_CONTENT, -1,
                             TYMED_HGLOBAL};
            STGMEDIUM medium{};
            dragged = "none";
            if (SUCCEEDED(data->GetData(&format, &medium))) {
                dragged = "data";
                ReleaseStgMedium(&medium);
            }
            *effect = DROPEFFECT_NONE;
            return DRAGDROP_S_CANCEL;
        });
        send = [&] { parts.Click(parts.NameWidth() + 420, 110); };
        readsParts = true;
        break;
    }
    case HeldStep::OutPortChooser:
        ASSERT_EQ(
            RegisterModulePath(kSoftSynthKey, "Probe Synth", (testsFolder() + "sound_probes.dll").c_str()),
            S_OK);
        database.chooseOutput = [&](PORTDESCR &descriptor) {
            hang();
            descriptor.kind = OUT_BY_NAME;
            return descriptor.SetData("Probe Synth") != 0;
        };
        send = [h] { SendMessageA(h, WM_COMMAND, ID_OUT_PORT, 0); };
        break;
    case HeldStep::ChannelPopup:
        SetPopupRunner([&](HMENU, POINT, HWND) {
            hang();
            return static_cast<UINT>((channel + 5) % 16 + 1);
        });
        send = [&] { parts.Click(parts.NameWidth() + 150, 110); };
        break;
    case HeldStep::TemplateChooser:
        database.templateChooserShows = hang;
        database.chooseTemplate = [](CSong *, std::vector<uint8_t> &) { return true; };
        send = [h] { SendMessageA(h, WM_COMMAND, ID_TEMPLATE, 0); };
        break;
    }

    const ULONGLONG took = stepTime(*probe, send);
    SetFileDialogRunner({});
    SetPopupRunner(oldPopup);
    DrummerTransfer::setDragHook(oldDrag);
    database.chooseOutput = nullptr;
    database.chooseTemplate = nullptr;
    database.templateChooserShows = nullptr;
    if (dialog) {
        EXPECT_TRUE(dialog->answered());
    }

    EXPECT_TRUE(hung) << "the synth hung while the step stood";
    EXPECT_LT(took, 5000u) << "the window answered within the bound";
    runQueuedMessages();
    EXPECT_EQ(parts.EngineHolder(), "Default Preview");
    EXPECT_EQ(shown.texts, readsParts ? std::vector<std::string>{EngineHeldFileText("Default Preview", true)}
                                      : std::vector<std::string>{});
    EXPECT_EQ(counter.messageBoxes(), 1) << "the engine's own, once";
    // Nothing changed.
    EXPECT_EQ(parts.Playback().Tempo(), tempo);
    EXPECT_EQ(parts.Playback().TriggerVelocity(), veloStat);
    EXPECT_EQ(profile.getInt(option::VeloStat, static_cast<int>(veloStat)), veloStat);
    LONG strengthAfter = -1;
    EXPECT_EQ(fill->GetParam(QN3DynamicsPercent, -1, &strengthAfter), S_OK);
    EXPECT_EQ(strengthAfter, strength);
    EXPECT_EQ(parts.PartLength(0), 1);
    EXPECT_FALSE(testing_support::fileExists(temp.file("made")));
    EXPECT_NE(dragged, "data");
    EXPECT_EQ(first->output, output);
    EXPECT_EQ(first->channel, channel);
    EXPECT_EQ(parts.Drummers().Request(0, 1), fill) << "the parts kept their drummers";
    EXPECT_EQ(PartTrack(*parts.Song(), 0), first);
    if (step == HeldStep::PlaybackDialog) {
        EXPECT_FALSE(testing_support::writeWindowPicture(h, "rallimoth_held_after_a_dialog").empty());
    }
}

std::string heldStepName(const ::testing::TestParamInfo<HeldStep> &info)
{
    static const char *const names[] = {
        "HostTempoUnderADialog", "PlaybackDialog", "OpenPart",       "SavePart", "ExportMidi", "DragResult",
        "OutPortChooser",        "ChannelPopup",   "TemplateChooser"};
    return names[static_cast<int>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(HeldSteps, PartsWindowHeldStepTest,
                         ::testing::Values(HeldStep::HostTempoUnderADialog, HeldStep::PlaybackDialog,
                                           HeldStep::OpenPart, HeldStep::SavePart, HeldStep::ExportMidi,
                                           HeldStep::DragResult, HeldStep::OutPortChooser,
                                           HeldStep::ChannelPopup, HeldStep::TemplateChooser),
                         heldStepName);

// The set-up's box (the window's state saved with the parts could not be
// read) stands while the output's synth comes to hang in its render: past
// the box the set-up asks the watch before it attaches the parts, and the
// window opens without them within the bound. The close saves nothing over
// the saved parts.
TEST_F(PartsWindowOnTheEngineTest, ASetUpBoxUnderWhichTheSynthHangsOpensTheWindowWithoutParts)
{
    database.hibernation = Hibernation::Restored;
    database.hibernatedState = {1, 2, 3};
    database.keepAsideOk = false;
    database.restore = [](CSong *song) { BuildFreshParts(*song, 0); };
    testing_support::RealTimeCounter counter;
    bool hung = false;
    const MessageBoxHook old = setMessageBoxHook([&](HWND, const char *text, const char *, UINT) {
        shown.texts.push_back(text ? text : "");
        if (!hung) {
            hangInTheSynth();
            hung = true;
        }
        return IDOK;
    });
    PartsWindow &parts = open();
    bool setUp = false;
    const ULONGLONG took = stepTime(*probe, [&] { setUp = parts.FinishSetUp(); });
    setMessageBoxHook(old);
    EXPECT_TRUE(hung) << "the synth hung while the box stood";
    EXPECT_LT(took, 5000u) << "the window answered within the bound";
    EXPECT_TRUE(setUp);
    EXPECT_FALSE(parts.IsBuilt());
    runQueuedMessages();
    EXPECT_EQ(parts.EngineHolder(), "Default Preview");
    ASSERT_EQ(shown.texts.size(), 1u) << "the set-up's own box";
    EXPECT_NE(shown.texts[0].find("could not be read"), std::string::npos) << shown.texts[0];
    EXPECT_EQ(counter.messageBoxes(), 1) << "the engine's own, once";
    SendMessageA(parts.Handle(), WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_EQ(std::count(database.log.begin(), database.log.end(), "save"), 0);
    EXPECT_EQ(shown.texts.size(), 1u);
}

TEST_F(PartsWindowTest, WithoutADatabaseFreshPartsAreBuiltAfterTheMessage)
{
    database.hibernation = Hibernation::Unavailable;
    PartsWindow &parts = open();
    ASSERT_TRUE(parts.FinishSetUp());
    EXPECT_EQ(shown.texts, std::vector<std::string>{"Main DataBase error."});
    EXPECT_NE(PartTrack(*parts.Song(), 11), nullptr);
}

// Saved parts that are there but do not load: the user hears it once with
// why, the program runs on fresh parts, and the close does not save over
// them (what else the user stored is still committed).
TEST_F(PartsWindowTest, SavedPartsThatDoNotLoadAreToldOfOnceAndNotSavedOver)
{
    database.hibernation = Hibernation::Unloadable;
    database.hibernationRefusal = "Can't load Quorvane Synth: No Such Synth.";
    PartsWindow &parts = open();
    ASSERT_TRUE(parts.FinishSetUp());
    runQueuedMessages();
    EXPECT_NE(PartTrack(*parts.Song(), 11), nullptr) << "fresh parts";
    EXPECT_FALSE(testing_support::writeWindowPicture(parts.Handle(), "rallimoth_saved_parts_kept").empty());
    parts.CloseSequence();
    EXPECT_EQ(
        shown.texts,
        std::vector<std::string>{
            "The saved parts could not be loaded.\nCan't load Quorvane Synth: No Such Synth.\n\nThey "
            "are kept as they are: Rallimoth starts on new parts and does not save these over them when "
            "it closes. Save a style to keep what you make now."});
    EXPECT_EQ(std::count(database.log.begin(), database.log.end(), "save"), 0);
    EXPECT_EQ(std::count(database.log.begin(), database.log.end(), "commit"), 1);
}

TEST_F(PartsWindowTest, AnOddSizedStateKeepsTheDefaults)
{
    database.hibernation = Hibernation::Restored;
    SavedPartsState state{kSavedStateMagic, 6, 2, {3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3}, 0, {1, 1, 1, 1}};
    database.hibernatedState.assign(reinterpret_cast<uint8_t *>(&state),
                                    reinterpret_cast<uint8_t *>(&state) + 80);
    database.hibernatedState.push_back(0); // 81 bytes
    database.restore = [](CSong *song) { BuildFreshParts(*song, 0); };
    PartsWindow &parts = open();
    ASSERT_TRUE(parts.FinishSetUp());
    EXPECT_EQ(parts.CurrentPart(), 0);
    EXPECT_EQ(parts.PartLength(6), 1);
    EXPECT_NE(PartTrack(*parts.Song(), 6), nullptr) << "the restored song stays";
}

// A window state beside the saved parts that cannot be read at all, or is
// of the wrong size or mark: the saved song plays on the default lengths,
// the user hears why once and where what was saved is kept aside (as a
// template of its own), and the close saves the session's parts as always,
// with the edit made in it.
struct UnreadableStateBlock {
    const char *name;
    Hibernation hibernation;
    int sizeChange; // bytes added to (or taken from) a whole block
    bool unmarked;
    const char *why;
};

class UnreadableStateBlockTest : public PartsWindowTest,
                                 public ::testing::WithParamInterface<UnreadableStateBlock> {
protected:
    // Opens the window on saved parts whose state block is the case's, makes
    // part 1 five measures long and closes.
    void openEditAndClose()
    {
        const UnreadableStateBlock &c = GetParam();
        SavedPartsState whole{kSavedStateMagic, 6, 2, {3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3}, 0, {1, 0, 1, 1}};
        std::vector<uint8_t> block(reinterpret_cast<uint8_t *>(&whole),
                                   reinterpret_cast<uint8_t *>(&whole) + 80);
        block.resize(block.size() + c.sizeChange);
        if (c.unmarked)
            block[0] ^= 0xFF;
        database.hibernation = c.hibernation;
        if (c.hibernation == Hibernation::RestoredWithoutState) {
            database.hibernationRefusal = c.why;
            block.clear();
        }
        database.hibernatedState = block;
        database.restore = [](CSong *song) { BuildFreshParts(*song, 0); };
        PartsWindow &parts = open();
        ASSERT_TRUE(parts.FinishSetUp());
        EXPECT_NE(PartTrack(*parts.Song(), 6), nullptr) << "the saved song plays";
        EXPECT_EQ(parts.PartLength(6), 1) << "the default length";
        SendMessageA(parts.Handle(), WM_COMMAND, ID_MEASURES_1 + 4, 0);
        ASSERT_EQ(parts.PartLength(0), 5);
        parts.CloseSequence();
    }
    std::string whyNotRead() const
    {
        return std::string("The window's state saved with the parts (part lengths, loop and the editors' "
                           "docking) could not be read.\n") +
               GetParam().why;
    }
};

TEST_P(UnreadableStateBlockTest, IsToldOfAndNotSavedOver)
{
    openEditAndClose();
    EXPECT_EQ(
        shown.texts,
        std::vector<std::string>{
            whyNotRead() +
            "\n\nRallimoth starts on the saved parts with the default lengths. What was saved is kept as "
            "it was, as the New Song template \" *Hibernation* unreadable\", and the parts are saved as "
            "always when Rallimoth closes."})
        << "find the template named \" *Hibernation*\" (id -1 when absent); `Save` the song under that name "
           "(song, id, \" *Hibernation*\", out id), which replaces the old one\napp/parts_window.cpp: an "
           "unreadable state block kept every later session from being saved";
    std::vector<std::string> stores;
    for (const std::string &call : database.log)
        if (call == "keep aside" || call == "save" || call == "commit")
            stores.push_back(call);
    EXPECT_EQ(stores, (std::vector<std::string>{"keep aside", "save", "commit"}))
        << "the old block kept aside before this session's parts are saved";
    // The session's own edit, as the close stored it: the mark, part 1 of
    // five measures.
    ASSERT_EQ(database.savedState.size(), 80u);
    EXPECT_EQ(std::vector<uint8_t>(database.savedState.begin(), database.savedState.begin() + 4),
              (std::vector<uint8_t>{0xCD, 0xAB, 0x89, 0x07}));
    EXPECT_EQ(std::vector<uint8_t>(database.savedState.begin() + 12, database.savedState.begin() + 16),
              (std::vector<uint8_t>{5, 0, 0, 0}));
}

// Where what was saved cannot be kept aside, it stays as it is: the close
// does not save over it, and the user hears so (what else was stored is
// still committed).
TEST_P(UnreadableStateBlockTest, ThatCannotBeKeptAsideIsNotSavedOver)
{
    database.keepAsideOk = false;
    openEditAndClose();
    EXPECT_EQ(
        shown.texts,
        std::vector<std::string>{
            whyNotRead() +
            "\n\nRallimoth starts on the saved parts with the default lengths, and keeps what was saved "
            "as it is: it does not save over it when it closes. Save a style to keep what you make now, "
            "or start with Shift held to begin anew."});
    EXPECT_EQ(std::count(database.log.begin(), database.log.end(), "save"), 0);
    EXPECT_EQ(std::count(database.log.begin(), database.log.end(), "commit"), 1);
}

INSTANTIATE_TEST_SUITE_P(
    EveryBlock, UnreadableStateBlockTest,
    ::testing::Values(
        UnreadableStateBlock{"unreadable", Hibernation::RestoredWithoutState, 0, false,
                             "Its record is damaged."},
        UnreadableStateBlock{"longer", Hibernation::Restored, 1, false, "It holds 81 bytes, not 80."},
        UnreadableStateBlock{"shorter", Hibernation::Restored, -1, false, "It holds 79 bytes, not 80."},
        UnreadableStateBlock{"unmarked", Hibernation::Restored, 0, true,
                             "It does not begin with the mark of the window's state."}),
    [](const ::testing::TestParamInfo<UnreadableStateBlock> &info) { return std::string(info.param.name); });

TEST_F(PartsWindowTest, ARestoredStateSelectsItsPartAndLengths)
{
    database.hibernation = Hibernation::Restored;
    SavedPartsState state{kSavedStateMagic, 6, 2, {3, 3, 3, 3, 3, 3, 2, 3, 3, 3, 3, 3}, 0, {1, 0, 1, 1}};
    database.hibernatedState.assign(reinterpret_cast<uint8_t *>(&state),
                                    reinterpret_cast<uint8_t *>(&state) + 80);
    database.restore = [](CSong *song) { BuildFreshParts(*song, 6); };
    PartsWindow &parts = open();
    ASSERT_TRUE(parts.FinishSetUp());
    EXPECT_EQ(parts.CurrentPart(), 6);
    EXPECT_EQ(parts.SelectedPart(), 6);
    EXPECT_FALSE(parts.Loop());
    EXPECT_EQ(parts.Song()->selectionEnd, 2 * 3840);
}

TEST_F(PartsWindowTest, TheNoReloadFlagNeverAsksForTheSavedState)
{
    database.hibernation = Hibernation::Unavailable;
    PartsWindow &parts = open(true);
    ASSERT_TRUE(parts.FinishSetUp());
    EXPECT_TRUE(shown.texts.empty());
}

// The file commands through the window, the file dialog answered by the
// test: a style saved and opened again, the title naming it, and the
// current part's result exported.
TEST_F(PartsWindowTest, AStyleSavedAndOpenedAgainBringsBackItsPartsAndNamesTheTitle)
{
    PartsWindow &parts = open(true);
    ASSERT_TRUE(parts.FinishSetUp());
    testing_support::TempFolder temp;
    std::string answer = temp.file("groove.qns");
    SetFileDialogRunner([&answer](OPENFILENAMEA &dialog, bool) {
        lstrcpynA(dialog.lpstrFile, answer.c_str(), static_cast<int>(dialog.nMaxFile));
        return true;
    });
    HWND window = parts.Handle();
    SendMessageA(window, WM_COMMAND, ID_MEASURES_1 + 4, 0);
    ASSERT_EQ(parts.PartLength(0), 5);
    SendMessageA(window, WM_COMMAND, ID_SAVE_STYLE, 0);
    EXPECT_EQ(testing_support::readFile(answer).substr(0, 4), "QN32");

    SendMessageA(window, WM_COMMAND, ID_MEASURES_1 + 1, 0);
    ASSERT_EQ(parts.PartLength(0), 2);
    SendMessageA(window, WM_COMMAND, ID_OPEN_STYLE, 0);
    EXPECT_EQ(parts.PartLength(0), 5);
    char title[128] = {};
    GetWindowTextA(window, title, sizeof(title));
    EXPECT_STREQ(title, "Rallimoth Omvel - groove");

    // A style is no part: opening it as one is refused.
    SendMessageA(window, WM_COMMAND, ID_OPEN_PART, 0);
    EXPECT_EQ(shown.texts,
              std::vector<std::string>{"Can't load style.\n\nPart file: " + answer +
                                       "\nIt is a style file of twelve parts: open it with File > "
                                       "Open Style...\nThe parts are as they were."});

    answer = temp.file("take.mid");
    SendMessageA(window, WM_COMMAND, ID_EXPORT_MIDI, 0);
    EXPECT_EQ(testing_support::readFile(answer).substr(0, 4), "MThd");
    // The part tracks are laid out again afterwards.
    EXPECT_GT(PartTrack(*parts.Song(), 0)->GetNumb(), 0);
    SetFileDialogRunner({});
}

// A later start of the program hands its style over: the window comes to
// the front and opens it, but only once the step it is in (here a file
// dialog's) is over.
TEST_F(PartsWindowTest, AHandedOverStyleOpensOnceTheWindowIsFree)
{
    PartsWindow &parts = open(true);
    ASSERT_TRUE(parts.FinishSetUp());
    testing_support::TempFolder temp;
    const std::string style = temp.file("handed.qns");
    std::string answer = style;
    std::function<void()> whileAsked;
    SetFileDialogRunner([&](OPENFILENAMEA &dialog, bool) {
        if (whileAsked)
            whileAsked();
        lstrcpynA(dialog.lpstrFile, answer.c_str(), static_cast<int>(dialog.nMaxFile));
        return true;
    });
    HWND window = parts.Handle();
    SendMessageA(window, WM_COMMAND, ID_MEASURES_1 + 5, 0);
    SendMessageA(window, WM_COMMAND, ID_SAVE_STYLE, 0);
    SendMessageA(window, WM_COMMAND, ID_MEASURES_1 + 1, 0);
    ASSERT_EQ(parts.PartLength(0), 2);

    answer = temp.file("take.mid");
    int lengthInTheStep = 0;
    whileAsked = [&] {
        parts.TakeHandOver(style);
        testing_support::runQueuedMessages();
        lengthInTheStep = parts.PartLength(0);
    };
    SendMessageA(window, WM_COMMAND, ID_EXPORT_MIDI, 0);
    SetFileDialogRunner({});
    EXPECT_EQ(lengthInTheStep, 2) << "opened inside the step";
    EXPECT_TRUE(pumpUntil([&] { return parts.PartLength(0) == 6; }));
    char title[128] = {};
    GetWindowTextA(window, title, sizeof(title));
    EXPECT_STREQ(title, "Rallimoth Omvel - handed");
    EXPECT_EQ(GetForegroundWindow(), window);
    runQueuedMessages();
    EXPECT_FALSE(testing_support::writeWindowPicture(window, "rallimoth_handed_over_style").empty());
    EXPECT_TRUE(shown.texts.empty());
}

// A modal step run by the test on the window's thread and ended from its
// own loop by a thread timer, once that loop has run the messages posted
// before it (a timer comes only when nothing else is queued).
class ModalStepOfATest {
public:
    // Runs the step; during it, seen() is called once, before it ends.
    static void Run(const std::function<void()> &step, std::function<void()> seen)
    {
        current() = std::move(seen);
        const UINT_PTR timer = SetTimer(nullptr, 0, 50, &ModalStepOfATest::tick);
        step();
        KillTimer(nullptr, timer);
        current() = {};
    }

private:
    static std::function<void()> &current()
    {
        static std::function<void()> seen;
        return seen;
    }
    static BOOL CALLBACK closeBox(HWND window, LPARAM)
    {
        char caption[64] = {};
        GetWindowTextA(window, caption, sizeof(caption));
        if (std::strcmp(caption, "A drummer asks") == 0)
            PostMessageA(window, WM_COMMAND, IDOK, 0);
        return TRUE;
    }
    static void CALLBACK tick(HWND, UINT, UINT_PTR, DWORD)
    {
        if (current()) {
            std::exchange(current(), {})();
            EndMenu();
            EnumThreadWindows(GetCurrentThreadId(), &closeBox, 0);
        }
    }
};

// A style handed over by a later start waits while a box, dialog or menu
// of the program's or of a drummer's runs (what it applies at its end
// would land on the style), and opens once it has closed.
TEST_F(PartsWindowTest, AHandedOverStyleWaitsForEveryModalStepOfTheDrummersToo)
{
    PartsWindow &parts = open(true);
    ASSERT_TRUE(parts.FinishSetUp());
    runQueuedMessages(); // the first run's output chooser, cancelled
    testing_support::TempFolder temp;
    const std::string style = temp.file("handed.qns");
    SetFileDialogRunner([&](OPENFILENAMEA &dialog, bool) {
        lstrcpynA(dialog.lpstrFile, style.c_str(), static_cast<int>(dialog.nMaxFile));
        return true;
    });
    HWND window = parts.Handle();
    SendMessageA(window, WM_COMMAND, ID_MEASURES_1 + 5, 0);
    SendMessageA(window, WM_COMMAND, ID_SAVE_STYLE, 0);
    SetFileDialogRunner({});
    const HWND slicePanel = GetWindow(parts.EditorWindow(0), GW_CHILD);
    const HWND fillPanel = GetWindow(parts.EditorWindow(1), GW_CHILD);
    ASSERT_NE(slicePanel, nullptr);
    ASSERT_NE(fillPanel, nullptr);
    const auto box = [](HWND owner) {
        return [owner] { MessageBoxA(owner, "Save edits to loop?", "A drummer asks", MB_OKCANCEL); };
    };
    const auto menu = [](HWND owner) {
        return [owner] {
            HMENU popup = CreatePopupMenu();
            AppendMenuA(popup, MF_STRING, 1, "Copy");
            TrackPopupMenuEx(popup, TPM_RETURNCMD, 10, 10, owner, nullptr);
            DestroyMenu(popup);
        };
    };
    const struct {
        const char *step;
        std::function<void()> run;
    } cases[] = {
        {"the loop-slice drummer's box", box(slicePanel)}, {"a fill drummer's box", box(fillPanel)},
        {"the parts window's box", box(window)},           {"a box without an owner", box(nullptr)},
        {"a drummer's popup menu", menu(slicePanel)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.step);
        SendMessageA(window, WM_COMMAND, ID_MEASURES_1 + 1, 0);
        ASSERT_EQ(parts.PartLength(0), 2);
        int lengthUnderTheStep = 0;
        ModalStepOfATest::Run(
            [&] {
                ASSERT_TRUE(parts.TakeHandOver(style));
                c.run();
            },
            [&] { lengthUnderTheStep = parts.PartLength(0); });
        EXPECT_EQ(lengthUnderTheStep, 2) << "opened under the step";
        EXPECT_TRUE(pumpUntil([&] { return parts.PartLength(0) == 6; })) << "opened once it closed";
    }
    EXPECT_TRUE(shown.texts.empty());
    parts.CloseSequence();
    EXPECT_FALSE(parts.TakeHandOver(style)) << "a closing window takes nothing";
}

// Opens and lets go of a stream of the "DirectSound" provider: the
// provider tells from then on whether that stream found a device (with no
// device here it plays without sound; an unpaced capture plays).
bool openProviderStream(HMODULE provider, bool withSound)
{
    const auto setCapture = reinterpret_cast<DirectSoundSetCaptureProc>(
        reinterpret_cast<void (*)()>(GetProcAddress(provider, "DirectSoundSetCapture")));
    const auto get = reinterpret_cast<GetASPInterfaceProc>(
        reinterpret_cast<void (*)()>(GetProcAddress(provider, "GetASPInterface")));
    if (!setCapture || !get)
        return false;
    DSCAPTURE capture = {};
    capture.unpaced = 1;
    setCapture(withSound ? &capture : nullptr);
    IAudioStreamProvider *stream = get();
    constexpr int32_t kFrames = 256;
    std::vector<int16_t> samples(4 * 2 * kFrames);
    std::vector<float> floats(samples.size());
    HANDLE events[4] = {};
    for (HANDLE &event : events)
        event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    ASPOPENPARAMS block = {0, 44100, 16, 4, kFrames, samples.data(), floats.data(), nullptr, events, nullptr};
    const bool opened = stream && stream->Open(&block, "tests") == 1;
    if (opened)
        stream->Release();
    std::free(block.framesWanted);
    for (HANDLE event : events)
        CloseHandle(event);
    setCapture(nullptr);
    return opened;
}

// The texts one module draws, read at its calls into the system.
struct DrawnTexts {
    explicit DrawnTexts(const char *module) : module_(GetModuleHandleA(module))
    {
        texts().clear();
        original() = testing_support::replaceImport(
            module_, "ExtTextOutA", reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(&draw)));
    }
    ~DrawnTexts() { testing_support::replaceImport(module_, "ExtTextOutA", original()); }
    DrawnTexts(const DrawnTexts &) = delete;
    DrawnTexts &operator=(const DrawnTexts &) = delete;

    bool hooked() const { return original() != nullptr; }
    bool drew(const std::string &text) const
    {
        return std::find(texts().begin(), texts().end(), text) != texts().end();
    }
    static std::vector<std::string> &texts()
    {
        static std::vector<std::string> drawn;
        return drawn;
    }

private:
    using ExtTextOutProc = BOOL(WINAPI *)(HDC, int, int, UINT, const RECT *, LPCSTR, UINT, const INT *);
    static FARPROC &original()
    {
        static FARPROC kept = nullptr;
        return kept;
    }
    static BOOL WINAPI draw(HDC dc, int x, int y, UINT options, const RECT *rect, LPCSTR text, UINT length,
                            const INT *dx)
    {
        if (text && length)
            texts().emplace_back(text, length);
        return reinterpret_cast<ExtTextOutProc>(reinterpret_cast<void (*)()>(original()))(
            dc, x, y, options, rect, text, length, dx);
    }

    HMODULE module_;
};

// While the stream plays to no device the parts window says so where it
// shows the levels, and shows the levels again once the stream plays
// (noticed as the song's position comes).
TEST_F(PartsWindowTest, AStreamWithoutADeviceIsShownWhereTheLevelsAre)
{
    PartsWindow &parts = open();
    ASSERT_TRUE(parts.FinishSetUp());
    runQueuedMessages(); // the output chooser, cancelled
    HWND h = parts.Handle();
    const std::string levels = "0.0 db   C";
    {
        DrawnTexts drawn("Pannikel.dll");
        ASSERT_TRUE(drawn.hooked());
        parts.Redraw();
        UpdateWindow(h);
        EXPECT_TRUE(drawn.drew(levels)) << "the levels while the stream plays";
    }

    // The "DirectSound" provider, registered from here on, plays without
    // sound: the session starts again on it (the engine stays the test's)
    // and the user is told once.
    testing_support::LocalMachineOverride machine;
    ASSERT_TRUE(machine.active());
    HMODULE provider = program_testing::loadDirectSoundBesideTheTests();
    ASSERT_NE(provider, nullptr);
    ASSERT_TRUE(openProviderStream(provider, false));
    session.Shutdown();
    database.stored.asp = 0;
    ASSERT_TRUE(session.CreateParams());
    session.Start([this](const char *) { return static_cast<IQuorvaneSoundMngr *>(&manager); });
    ASSERT_TRUE(session.PlaysSilent());
    EXPECT_EQ(shown.texts.size(), 1u);
    {
        DrawnTexts drawn("Pannikel.dll");
        ASSERT_TRUE(drawn.hooked());
        parts.Redraw();
        UpdateWindow(h);
        EXPECT_TRUE(drawn.drew("Plays without sound")) << ::testing::PrintToString(DrawnTexts::texts());
        EXPECT_FALSE(drawn.drew(levels));
    }
    EXPECT_FALSE(testing_support::writeWindowPicture(h, "rallimoth_plays_without_sound").empty());

    // The stream plays again: the window notices as the song's position
    // comes, paints its status again and shows the levels.
    ASSERT_TRUE(openProviderStream(provider, true));
    ASSERT_FALSE(session.PlaysSilent());
    UpdateWindow(h);
    {
        DrawnTexts drawn("Pannikel.dll");
        ASSERT_TRUE(drawn.hooked());
        CSong &song = *parts.Song();
        song.playPositionFn(song.playPositionUser);
        EXPECT_TRUE(pumpUntil([&] { return drawn.drew(levels); }))
            << ::testing::PrintToString(DrawnTexts::texts());
        EXPECT_FALSE(drawn.drew("Plays without sound"));
    }
    window.reset();
    session.Shutdown();
    FreeLibrary(provider);
}

// Fresh parts ask for their output port; the port chosen serves all twelve
// parts, its editor goes into the fourth window, and an output that renders
// no audio turns the WAVE result off. The output chooser's click asks
// again; cancelled, it changes nothing.
TEST_F(PartsWindowTest, TheOutputPortChosenServesEveryPart)
{
    manager.levels.otherType = kOutputWithoutAudio;
    database.chooseOutput = [](PORTDESCR &descriptor) {
        descriptor.kind = PORT_BY_NAME;
        return descriptor.SetData("Strings Box") != 0;
    };
    PartsWindow &parts = open();
    ASSERT_TRUE(parts.FinishSetUp());
    runQueuedMessages();
    EXPECT_EQ(std::count(database.log.begin(), database.log.end(), "choose out"), 1);
    EXPECT_EQ(manager.levels.addedKinds, std::vector<long>{PORT_BY_NAME});
    for (int part = 0; part < kPartCount; ++part)
        EXPECT_EQ(PartTrack(*parts.Song(), part)->output, &manager.levels.other) << part;
    EXPECT_TRUE(manager.levels.deleted.empty()) << "the tract's first output stays";
    // The chooser that fresh parts open by themselves leaves the drummer's
    // editor in front.
    EXPECT_EQ(parts.FrontEditor(), 1);
    EXPECT_FALSE(IsWindowVisible(parts.EditorWindow(3)));
    EXPECT_EQ(GetParent(manager.levels.synth.editor), parts.EditorWindow(3));
    EXPECT_FALSE(parts.AudioAvailable());
    HMENU menu = GetMenu(parts.Handle());
    EXPECT_NE(GetMenuState(menu, ID_EXPORT_AUDIO, MF_BYCOMMAND) & MF_GRAYED, 0u);
    EXPECT_NE(GetMenuState(menu, ID_COPY_RESULT_WAVE, MF_BYCOMMAND) & MF_GRAYED, 0u);
    EXPECT_EQ(GetMenuState(menu, ID_COPY_RESULT_MIDI, MF_BYCOMMAND) & MF_GRAYED, 0u);
    EXPECT_FALSE(testing_support::writeWindowPicture(parts.Handle(), "rallimoth_out_port").empty());

    database.chooseOutput = nullptr;
    parts.Click(156 + 85, 110); // the output chooser
    EXPECT_EQ(std::count(database.log.begin(), database.log.end(), "choose out"), 2);
    EXPECT_EQ(parts.FrontEditor(), 3) << "the user's own choice brings the output's editor to the front";
    EXPECT_EQ(manager.levels.addedKinds.size(), 1u);
    EXPECT_EQ(PartTrack(*parts.Song(), 11)->output, &manager.levels.other);
}

// Every way the parts come onto an output that renders no audio turns the
// WAVE result off (both menu entries grey, Export Audio asks for no file);
// back on an audio output it is on again.
enum class MidiPortRoute { SavedState, Template, OutPort };

const char *routeName(MidiPortRoute route)
{
    switch (route) {
    case MidiPortRoute::SavedState:
        return "SavedState";
    case MidiPortRoute::Template:
        return "Template";
    case MidiPortRoute::OutPort:
        return "OutPort";
    }
    return "";
}

class PartsOnMidiPortTest : public PartsWindowTest, public testing::WithParamInterface<MidiPortRoute> {
protected:
    void putPartsOn(CSong &song, void *out)
    {
        for (int part = 0; part < kPartCount; ++part)
            PartTrack(song, part)->output = out;
    }
    bool waveResultOn(PartsWindow &parts)
    {
        HMENU menu = GetMenu(parts.Handle());
        const bool exportOn = (GetMenuState(menu, ID_EXPORT_AUDIO, MF_BYCOMMAND) & MF_GRAYED) == 0;
        const bool copyOn = (GetMenuState(menu, ID_COPY_RESULT_WAVE, MF_BYCOMMAND) & MF_GRAYED) == 0;
        EXPECT_EQ(exportOn, copyOn);
        EXPECT_EQ(exportOn, parts.AudioAvailable());
        return exportOn && copyOn;
    }
};

TEST_P(PartsOnMidiPortTest, TheWaveResultIsOffWhileThePartsPlayThroughAMidiPort)
{
    manager.levels.otherType = kOutputWithoutAudio;
    void *midiPort = &manager.levels.other;
    const auto templateOn = [this](void *out) {
        database.chooseTemplate = [this, out](CSong *song, std::vector<uint8_t> &) {
            song->SetDefault();
            BuildFreshParts(*song, 0);
            if (out)
                putPartsOn(*song, out);
            return true;
        };
    };
    PartsWindow *opened = nullptr;
    switch (GetParam()) {
    case MidiPortRoute::SavedState: {
        database.hibernation = Hibernation::Restored;
        SavedPartsState state{kSavedStateMagic, 0, 1, {2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2}, 1, {1, 1, 1, 1}};
        const auto *bytes = reinterpret_cast<const uint8_t *>(&state);
        database.hibernatedState.assign(bytes, bytes + sizeof(state));
        database.restore = [this, midiPort](CSong *song) {
            BuildFreshParts(*song, 0);
            putPartsOn(*song, midiPort);
        };
        opened = &open();
        ASSERT_TRUE(opened->FinishSetUp());
        break;
    }
    case MidiPortRoute::Template:
        opened = &open(true);
        ASSERT_TRUE(opened->FinishSetUp());
        runQueuedMessages(); // the first run's output chooser, cancelled
        ASSERT_TRUE(waveResultOn(*opened)) << "the parts start on the preview output";
        templateOn(midiPort);
        SendMessageA(opened->Handle(), WM_COMMAND, ID_TEMPLATE, 0);
        break;
    case MidiPortRoute::OutPort:
        database.chooseOutput = [](PORTDESCR &descriptor) {
            descriptor.kind = PORT_BY_NAME;
            return descriptor.SetData("MIDI Out") != 0;
        };
        opened = &open(true);
        ASSERT_TRUE(opened->FinishSetUp());
        runQueuedMessages(); // the first run's output chooser takes the MIDI port
        break;
    }
    PartsWindow &parts = *opened;
    ASSERT_TRUE(parts.IsBuilt());
    ASSERT_EQ(PartTrack(*parts.Song(), 0)->output, midiPort);
    EXPECT_FALSE(waveResultOn(parts));
    EXPECT_FALSE(testing_support::writeWindowPicture(parts.Handle(), std::string("rallimoth_midi_port_") +
                                                                         routeName(GetParam()))
                     .empty());
    int fileDialogs = 0;
    SetFileDialogRunner([&fileDialogs](OPENFILENAMEA &, bool) {
        ++fileDialogs;
        return false;
    });
    SendMessageA(parts.Handle(), WM_COMMAND, ID_EXPORT_AUDIO, 0);
    SetFileDialogRunner({});
    EXPECT_EQ(fileDialogs, 0) << "no silent file is offered";

    templateOn(nullptr); // a template whose parts play through the preview
    SendMessageA(parts.Handle(), WM_COMMAND, ID_TEMPLATE, 0);
    ASSERT_NE(PartTrack(*parts.Song(), 0)->output, midiPort);
    EXPECT_TRUE(waveResultOn(parts));
    EXPECT_TRUE(shown.texts.empty());
}

INSTANTIATE_TEST_SUITE_P(EveryRoute, PartsOnMidiPortTest,
                         testing::Values(MidiPortRoute::SavedState, MidiPortRoute::Template,
                                         MidiPortRoute::OutPort),
                         [](const testing::TestParamInfo<MidiPortRoute> &info) {
                             return std::string(routeName(info.param));
                         });

// A port the tract cannot add: the user is told with 505 and every part
// keeps the output it had.
TEST_F(PartsWindowTest, AnOutputPortTheTractRefusesIsShownAsNotLoaded)
{
    // The port chosen, and why the engine or the output's module refuses
    // it (nothing: the engine told nothing).
    struct Case {
        const char *what;
        std::function<void(PORTDESCR &)> port;
        std::string reason;
        std::string message;
    };
    const GUID synthesizer = {0x1A2B3C4D, 0x5E6F, 0x7081, {0x92, 0xA3, 0xB4, 0xC5, 0xD6, 0xE7, 0xF8, 0x09}};
    const Case cases[] = {
        {"a module that does not load",
         [](PORTDESCR &port) {
             port.kind = PORT_BY_NAME;
             port.SetData("Broken Box");
         },
         "The module \"Broken Box\" (\"C:\\Rallimoth\\Broken Box.zql\") does not load: Module not found.",
         "Can't load Output Port.\n\nOutput: Broken Box\nThe module \"Broken Box\" "
         "(\"C:\\Rallimoth\\Broken Box.zql\") does not load: Module not found."},
        {"a DLS synthesizer without its collection",
         [&](PORTDESCR &port) {
             port.kind = OUT_DLS;
             port.SetName("Software Synthesizer");
             port.SetData(&synthesizer);
         },
         "The system names the General MIDI collection \"C:\\gm.dls\", but there is no file there.",
         "Can't load Output Port.\n\nOutput: Software Synthesizer\nThe system names the General MIDI "
         "collection \"C:\\gm.dls\", but there is no file there."},
        {"a port refused without a reason",
         [](PORTDESCR &port) {
             port.kind = PORT_BY_NAME;
             port.SetData("Quiet Box");
         },
         "", "Can't load Output Port.\n\nOutput: Quiet Box"},
    };
    manager.levels.refuseOutput = true;
    const Case *current = &cases[0];
    database.chooseOutput = [&](PORTDESCR &descriptor) {
        current->port(descriptor);
        manager.levels.refusal = current->reason;
        return true;
    };
    PartsWindow &parts = open();
    ASSERT_TRUE(parts.FinishSetUp());
    runQueuedMessages(); // the first run's output chooser
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (&c != current) {
            current = &c;
            shown.texts.clear();
            SetErrorReason("An earlier failure's reason."); // not this one's
            SendMessageA(parts.Handle(), WM_COMMAND, ID_OUT_PORT, 0);
            runQueuedMessages();
        }
        EXPECT_EQ(shown.texts, std::vector<std::string>{c.message}) << "one message for the failure";
        for (int part = 0; part < kPartCount; ++part)
            EXPECT_NE(PartTrack(*parts.Song(), part)->output, &manager.levels.other) << part;
    }
    EXPECT_EQ(manager.levels.addedKinds, (std::vector<long>{PORT_BY_NAME, OUT_DLS, PORT_BY_NAME}))
        << "each port was tried";
    EXPECT_TRUE(parts.IsBuilt());
}

// The playback dialog, answered by the test: the new plain velocity is the
// trigger velocity from now on, and the host's last bend is forgotten.
TEST_F(PartsWindowTest, ThePlaybackDialogResetsTheTriggerVelocityAndTheLastBend)
{
    PartsWindow &parts = open(true);
    ASSERT_TRUE(parts.FinishSetUp());
    parts.Playback().OnHostNotify(kHostNoNote, 0, 0.0f, 3000, kHostUnchanged);
    ASSERT_EQ(parts.Playback().LastBend(), 3000);
    rallimoth_test::DialogAnswer answer(IDC_PLAYBACK_VELOCITY, [](HWND dialog) {
        SetDlgItemTextA(dialog, IDC_PLAYBACK_VELOCITY, "64");
        rallimoth_test::press(dialog, IDOK);
    });
    SendMessageA(parts.Handle(), WM_COMMAND, ID_PLAYBACK, 0);
    ASSERT_TRUE(answer.answered());
    EXPECT_EQ(profile.getInt(option::VeloStat, 0), 64);
    EXPECT_EQ(parts.Playback().TriggerVelocity(), 64);
    EXPECT_EQ(parts.Playback().LastBend(), 0);
}

// The audio streaming dialog, answered OK: the parameters go into the
// database and the engine starts again on them; cancelled, the engine only
// starts again.
TEST_F(PartsWindowTest, TheAudioStreamDialogStoresTheParametersAndRestartsTheEngine)
{
    PartsWindow &parts = open(true);
    ASSERT_TRUE(parts.FinishSetUp());
    runQueuedMessages(); // the first run's output chooser, cancelled
    for (const int button : {IDCANCEL, IDOK}) {
        manager.log.clear();
        database.log.clear();
        rallimoth_test::DialogAnswer answer(IDC_STREAM_LIST,
                                            [button](HWND dialog) { rallimoth_test::press(dialog, button); });
        SendMessageA(parts.Handle(), WM_COMMAND, ID_AUDIO_STREAM, 0);
        ASSERT_TRUE(answer.answered());
        if (button == IDOK) {
            EXPECT_EQ(manager.log, (std::vector<std::string>{"stop", "init", "start", "notify"}));
            EXPECT_EQ(database.log, (std::vector<std::string>{"io", "set io"}));
        } else {
            EXPECT_EQ(manager.log, (std::vector<std::string>{"stop", "start", "notify"}));
            EXPECT_TRUE(database.log.empty());
        }
    }
}

// The VST folders dialog, answered by the test: the folders, each without
// its trailing slash, go into the database's parameters and the program's.
TEST_F(PartsWindowTest, TheVstFoldersGoIntoTheDatabaseAndTheProgram)
{
    PartsWindow &parts = open(true);
    ASSERT_TRUE(parts.FinishSetUp());
    database.stored.sampleRate = 48000;
    rallimoth_test::DialogAnswer answer(IDC_VST_FOLDER2, [](HWND dialog) {
        SetDlgItemTextA(dialog, IDC_VST_FOLDER2, "C:\\Plugins\\");
        rallimoth_test::press(dialog, IDOK);
    });
    SendMessageA(parts.Handle(), WM_COMMAND, ID_VST_DIRECTORY, 0);
    ASSERT_TRUE(answer.answered());
    ASSERT_NE(database.stored.strings[IOSTR_VSTDIR2], nullptr);
    EXPECT_STREQ(database.stored.strings[IOSTR_VSTDIR2], "C:\\Plugins");
    EXPECT_EQ(database.stored.sampleRate, 48000) << "the rest of the database's parameters stays";
    ASSERT_NE(session.Params()->strings[IOSTR_VSTDIR2], nullptr);
    EXPECT_STREQ(session.Params()->strings[IOSTR_VSTDIR2], "C:\\Plugins");
}

// What the database cannot keep is told: a folder longer than it stores is
// refused in the dialog, which stays open at it, and nothing changes; a
// store it refuses leaves the folders in use until the program closes.
TEST_F(PartsWindowTest, VstFoldersTheDatabaseDoesNotKeepAreTold)
{
    PartsWindow &parts = open(true);
    ASSERT_TRUE(parts.FinishSetUp());
    const std::string longest = "C:\\" + std::string(252, 'v'); // 255 characters
    const std::string tooLong = longest + "w";
    const std::string refusedText =
        "VST folder 2 has 256 characters: the equipment database keeps at most 255.\n"
        "Choose a folder with a shorter path: nothing is stored until then.";
    const std::string notStoredText =
        "Main DataBase error.\nThe VST folders were not stored in the "
        "equipment database: they are used until "
        "Rallimoth closes, and the next start goes back to those it keeps.\n\n"
        "File: C:\\Rallimoth\\Rallimoth.prs\nThere is not enough space on the disk.";
    struct Case {
        std::string folder;
        bool databaseStores;
        bool dialogEnds; // on OK
        std::vector<std::string> told;
        const char *stored; // in the database afterwards
        const char *inUse;  // in the program's parameters afterwards
    };
    const Case cases[] = {
        {tooLong, true, false, {refusedText}, nullptr, nullptr},
        {longest, true, true, {}, longest.c_str(), longest.c_str()},
        {"C:\\Plugins", false, true, {notStoredText}, longest.c_str(), "C:\\Plugins"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.folder.size());
        shown.texts.clear();
        database.log.clear();
        database.setIoOk = c.databaseStores;
        bool endedOnOk = false;
        rallimoth_test::DialogAnswer answer(IDC_VST_FOLDER2, [&](HWND dialog) {
            SetDlgItemTextA(dialog, IDC_VST_FOLDER2, c.folder.c_str());
            rallimoth_test::press(dialog, IDOK);
            endedOnOk = !IsWindowVisible(dialog);
            if (!endedOnOk) {
                testing_support::writeWindowPicture(dialog, "rallimoth_vst_folder_too_long");
                EXPECT_EQ(GetDlgCtrlID(GetFocus()), IDC_VST_FOLDER2) << "the refused folder has the focus";
                rallimoth_test::press(dialog, IDCANCEL);
            }
        });
        SendMessageA(parts.Handle(), WM_COMMAND, ID_VST_DIRECTORY, 0);
        ASSERT_TRUE(answer.answered());
        EXPECT_EQ(endedOnOk, c.dialogEnds);
        EXPECT_EQ(shown.texts, c.told);
        const char *stored = database.stored.strings[IOSTR_VSTDIR2];
        const char *inUse = session.Params()->strings[IOSTR_VSTDIR2];
        EXPECT_EQ(stored ? std::string(stored) : "-", c.stored ? std::string(c.stored) : "-");
        EXPECT_EQ(inUse ? std::string(inUse) : "-", c.inUse ? std::string(c.inUse) : "-");
    }
    database.setIoOk = true;
}

// The audio stream's settings the database refuses are told: the engine
// plays on them until the program closes. Settings the database holds but
// cannot read are not stored over (the engine may run on the defaults).
TEST_F(PartsWindowTest, AudioStreamSettingsTheDatabaseRefusesAreTold)
{
    PartsWindow &parts = open(true);
    ASSERT_TRUE(parts.FinishSetUp());
    runQueuedMessages(); // the first run's output chooser, cancelled
    struct Case {
        const char *name;
        bool readable;
        const char *why;
        std::vector<std::string> asked;
    };
    const Case cases[] = {
        {"a store refused", true, "There is not enough space on the disk.", {"io", "set io"}},
        {"settings that cannot be read", false, "Read fault.", {"io"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        database.ioThere = c.readable;
        database.setIoOk = false;
        database.notStored = {"C:\\Rallimoth\\Rallimoth.prs", c.why};
        manager.log.clear();
        database.log.clear();
        shown.texts.clear();
        rallimoth_test::DialogAnswer answer(IDC_STREAM_LIST,
                                            [](HWND dialog) { rallimoth_test::press(dialog, IDOK); });
        SendMessageA(parts.Handle(), WM_COMMAND, ID_AUDIO_STREAM, 0);
        ASSERT_TRUE(answer.answered());
        EXPECT_EQ(manager.log, (std::vector<std::string>{"stop", "init", "start", "notify"}));
        EXPECT_EQ(database.log, c.asked);
        EXPECT_EQ(
            shown.texts,
            std::vector<std::string>{
                "Main DataBase error.\nThe audio stream's settings were not stored in the equipment "
                "database: they are used until Rallimoth closes, and the next start goes back to those it "
                "keeps.\n\nFile: C:\\Rallimoth\\Rallimoth.prs\n" +
                std::string(c.why)});
    }
    database.ioThere = true;
    database.setIoOk = true;
}

// The copy-result button puts the current part's result on the clipboard
// in the chosen format; the drag-result button drags it out.
TEST_F(PartsWindowTest, TheResultButtonsCopyAndDragTheResult)
{
    PartsWindow &parts = open(true);
    ASSERT_TRUE(parts.FinishSetUp());
    SendMessageA(parts.Handle(), WM_COMMAND, ID_FORMAT_MIDI, 0);
    const UINT midi = RegisterClipboardFormatA("Standard MIDI File");
    auto header = [](HGLOBAL global) {
        std::string bytes;
        if (const char *p = static_cast<const char *>(GlobalLock(global))) {
            bytes.assign(p, std::min<SIZE_T>(GlobalSize(global), 4));
            GlobalUnlock(global);
        }
        return bytes;
    };
    parts.Click(156 + 390, 110); // copy result
    ASSERT_TRUE(OpenClipboard(nullptr));
    HANDLE copied = GetClipboardData(midi);
    EXPECT_EQ(copied ? header(copied) : std::string(), "MThd");
    CloseClipboard();

    std::string dragged;
    auto old = DrummerTransfer::setDragHook([&](IDataObject *data, DWORD *effect) {
        FORMATETC format{static_cast<CLIPFORMAT>(midi), nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
        STGMEDIUM medium{};
        if (SUCCEEDED(data->GetData(&format, &medium))) {
            dragged = header(medium.hGlobal);
            ReleaseStgMedium(&medium);
        }
        *effect = DROPEFFECT_COPY;
        return DRAGDROP_S_DROP;
    });
    parts.Click(156 + 420, 110); // drag result
    DrummerTransfer::setDragHook(old);
    EXPECT_EQ(dragged, "MThd");
}

// Read by hand from a Standard MIDI File: the ticks of a quarter and the
// latest end of track (-1 when the file holds none).
struct MidiFileEnd {
    int division = 0;
    long endTicks = -1;
};

MidiFileEnd readMidiFileEnd(const std::string &bytes)
{
    MidiFileEnd read;
    const auto byteAt = [&](size_t at) { return at < bytes.size() ? static_cast<uint8_t>(bytes[at]) : 0; };
    const auto bigEndian = [&](size_t at, int count) {
        uint32_t value = 0;
        for (int i = 0; i < count; ++i)
            value = value << 8 | byteAt(at + i);
        return value;
    };
    const auto varLength = [&](size_t &at) {
        uint32_t value = 0;
        uint8_t b = 0;
        do {
            b = byteAt(at++);
            value = value << 7 | (b & 0x7F);
        } while ((b & 0x80) && at < bytes.size());
        return value;
    };
    if (bytes.size() < 14 || bytes.compare(0, 4, "MThd") != 0)
        return read;
    read.division = static_cast<int>(bigEndian(12, 2));
    for (size_t chunk = 8 + bigEndian(4, 4); chunk + 8 <= bytes.size();) {
        const size_t end = std::min<size_t>(chunk + 8 + bigEndian(chunk + 4, 4), bytes.size());
        if (bytes.compare(chunk, 4, "MTrk") == 0) {
            long tick = 0;
            uint8_t running = 0;
            for (size_t at = chunk + 8; at < end;) {
                tick += static_cast<long>(varLength(at));
                uint8_t status = byteAt(at);
                if (status & 0x80)
                    ++at;
                else
                    status = running;
                if (status == 0xFF) {
                    const uint8_t type = byteAt(at++);
                    const uint32_t length = varLength(at);
                    if (type == 0x2F)
                        read.endTicks = std::max(read.endTicks, tick);
                    at += length;
                } else if (status == 0xF0 || status == 0xF7) {
                    at += varLength(at);
                } else {
                    running = status;
                    at += (status & 0xF0) == 0xC0 || (status & 0xF0) == 0xD0 ? 1 : 2;
                }
            }
        }
        chunk = end;
    }
    return read;
}

// Read by hand from a WAVE file: its sample rate and frames (0 when it is
// none).
struct WaveFileLength {
    uint32_t rate = 0;
    uint32_t frames = 0;
};

WaveFileLength readWaveFileLength(const std::string &bytes)
{
    WaveFileLength read;
    const auto little = [&](size_t at, int count) {
        uint32_t value = 0;
        for (int i = count - 1; i >= 0; --i)
            value = value << 8 | (at + i < bytes.size() ? static_cast<uint8_t>(bytes[at + i]) : 0);
        return value;
    };
    if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0)
        return read;
    uint32_t blockAlign = 0, dataBytes = 0;
    for (size_t chunk = 12; chunk + 8 <= bytes.size();) {
        const uint32_t size = little(chunk + 4, 4);
        if (bytes.compare(chunk, 4, "fmt ") == 0) {
            read.rate = little(chunk + 12, 4);
            blockAlign = little(chunk + 20, 2);
        } else if (bytes.compare(chunk, 4, "data") == 0) {
            dataBytes = size;
        }
        chunk += 8 + size + (size & 1);
    }
    read.frames = blockAlign ? dataBytes / blockAlign : 0;
    return read;
}

// Each file command, its dialog (or the drag) standing open while the
// host's note switches the part, acts on the part that was current when
// the user chose it: the file saved, exported or dragged holds that part
// (its length, read back by a reader of the test's own), and the file
// opened goes into that part, the host's part keeping its drummers. A save
// or an open leaves the host's switch standing; an export renders the
// chosen part alone, so the window comes back to it.
TEST_F(PartsWindowTest, AFileCommandKeepsThePartItWasChosenForWhileTheHostSwitches)
{
    manager.levels.renders = true;
    PartsWindow &parts = open(false, {}, distFolder() + "\\Styles\\Starter.qns");
    ASSERT_TRUE(parts.FinishSetUp()) << (shown.texts.empty() ? "" : shown.texts[0]);
    runQueuedMessages(); // the first run's output chooser, cancelled
    ASSERT_TRUE(parts.AudioAvailable());
    constexpr int kChosen = 3, kHosts = 5;
    const auto choosePart = [&](int part) {
        parts.Click(6 + (part % 3) * 26 + 5, kRowsTop + (part / 3) * 26 + 5);
        return pumpUntil([&] { return parts.CurrentPart() == part && parts.SelectedPart() == part; });
    };
    // The host's note as the stream provider's thread delivers it, while
    // the window's thread runs the messages a dialog's loop would.
    const auto hostSwitchesTo = [&](int part) {
        std::atomic<bool> returned{false};
        std::thread provider([&] {
            parts.HostNotifyProc()(reinterpret_cast<ULONG_PTR>(&parts), (60 + part) | 90 << 16, 0, -1.0f,
                                   kHostUnchanged, kHostUnchanged);
            returned = true;
        });
        const bool switched = pumpUntil([&] { return returned.load() && parts.CurrentPart() == part; });
        provider.join();
        return switched;
    };
    testing_support::TempFolder temp;
    std::string answer;
    std::function<void()> whileOpen;
    SetFileDialogRunner([&](OPENFILENAMEA &dialog, bool) {
        if (whileOpen)
            std::exchange(whileOpen, {})();
        lstrcpynA(dialog.lpstrFile, answer.c_str(), static_cast<int>(dialog.nMaxFile));
        return true;
    });
    const auto savePart = [&](int part, const std::string &path) {
        EXPECT_TRUE(choosePart(part));
        answer = path;
        SendMessageA(parts.Handle(), WM_COMMAND, ID_SAVE_PART, 0);
        return testing_support::readFile(path);
    };
    // The parts before any switch: a part file to open, and the host's
    // part as it was.
    const std::string opened = temp.file("first.qnp");
    ASSERT_EQ(savePart(0, opened).substr(0, 4), "QN31");
    const std::string chosenBefore = savePart(kChosen, temp.file("chosen.qnp"));
    const std::string hostsBefore = savePart(kHosts, temp.file("hosts.qnp"));
    ASSERT_NE(parts.PartLength(kChosen), parts.PartLength(kHosts)) << "the parts tell themselves apart";
    ASSERT_NE(parts.PartLength(kChosen), parts.PartLength(0));

    enum class Made { PartFile, Midi, Wave, OpenedPart };
    struct Case {
        const char *command;
        int id; // 0: the drag-result button
        Made made;
        const char *file;
        int windowAfter; // the part the window shows afterwards
    };
    const Case cases[] = {
        {"Save Part", ID_SAVE_PART, Made::PartFile, "saved.qnp", kHosts},
        {"Export MIDI", ID_EXPORT_MIDI, Made::Midi, "take.mid", kChosen},
        {"Export Audio", ID_EXPORT_AUDIO, Made::Wave, "take.wav", kChosen},
        {"Drag result", 0, Made::Midi, nullptr, kChosen},
        {"Open Part", ID_OPEN_PART, Made::OpenedPart, "first.qnp", kHosts},
    };
    SendMessageA(parts.Handle(), WM_COMMAND, ID_FORMAT_MIDI, 0);
    const UINT midiFormat = RegisterClipboardFormatA("Standard MIDI File");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.command);
        ASSERT_TRUE(choosePart(kChosen));
        const int measures = parts.PartLength(kChosen);
        const int hostsMeasures = parts.PartLength(kHosts);
        const float tempo = parts.Playback().Tempo();
        bool switched = false;
        std::string made;
        if (c.id) {
            answer = temp.file(c.file);
            whileOpen = [&] { switched = hostSwitchesTo(kHosts); };
            SendMessageA(parts.Handle(), WM_COMMAND, c.id, 0);
            EXPECT_FALSE(whileOpen) << "the dialog opened";
            made = testing_support::readFile(answer);
        } else {
            auto old = DrummerTransfer::setDragHook([&](IDataObject *data, DWORD *effect) {
                switched = hostSwitchesTo(kHosts);
                FORMATETC format{static_cast<CLIPFORMAT>(midiFormat), nullptr, DVASPECT_CONTENT, -1,
                                 TYMED_HGLOBAL};
                STGMEDIUM medium{};
                if (SUCCEEDED(data->GetData(&format, &medium))) {
                    if (const char *p = static_cast<const char *>(GlobalLock(medium.hGlobal))) {
                        made.assign(p, GlobalSize(medium.hGlobal));
                        GlobalUnlock(medium.hGlobal);
                    }
                    ReleaseStgMedium(&medium);
                }
                *effect = DROPEFFECT_COPY;
                return DRAGDROP_S_DROP;
            });
            parts.Click(parts.NameWidth() + 420, 110);
            DrummerTransfer::setDragHook(old);
        }
        runQueuedMessages();
        EXPECT_TRUE(switched) << "the host's note switched the part while the dialog stood open";
        switch (c.made) {
        case Made::PartFile: {
            ASSERT_GE(made.size(), 8u);
            int32_t length = 0;
            std::memcpy(&length, made.data() + 4, 4);
            EXPECT_EQ(made.substr(0, 4), "QN31");
            EXPECT_EQ(length, measures);
            EXPECT_TRUE(made == chosenBefore) << "the chosen part's drummers, as saved before the switch";
            break;
        }
        case Made::Midi: {
            const MidiFileEnd end = readMidiFileEnd(made);
            ASSERT_GT(end.division, 0) << "a MIDI file";
            EXPECT_EQ(end.endTicks, 4L * end.division * measures) << "the chosen part's measures of 4/4";
            break;
        }
        case Made::Wave: {
            const WaveFileLength wave = readWaveFileLength(made);
            ASSERT_GT(wave.rate, 0u) << "a WAVE file";
            const double frames = measures * 4 * 60.0 / tempo * wave.rate;
            EXPECT_NEAR(wave.frames, frames, 2.0) << "the chosen part's measures at the tempo";
            break;
        }
        case Made::OpenedPart:
            EXPECT_EQ(parts.PartLength(kChosen), parts.PartLength(0)) << "the file went into the chosen part";
            EXPECT_EQ(parts.PartLength(kHosts), hostsMeasures);
            break;
        }
        EXPECT_EQ(parts.SelectedPart(), c.windowAfter);
        EXPECT_EQ(parts.CurrentPart(), c.windowAfter);
    }
    runQueuedMessages();
    EXPECT_FALSE(
        testing_support::writeWindowPicture(parts.Handle(), "rallimoth_file_command_host_switched").empty());
    // The host's part kept its drummers through it all.
    EXPECT_TRUE(savePart(kHosts, temp.file("hosts_after.qnp")) == hostsBefore);
    SetFileDialogRunner({});
    EXPECT_TRUE(shown.texts.empty()) << shown.texts[0];
}

// The clipboard's text, "-" without one.
std::string clipboardText()
{
    if (!OpenClipboard(nullptr))
        return "not open";
    std::string text = "-";
    if (HANDLE data = GetClipboardData(CF_TEXT)) {
        if (const char *p = static_cast<const char *>(GlobalLock(data))) {
            text = p;
            GlobalUnlock(data);
        }
    }
    CloseClipboard();
    return text;
}

bool putClipboardText(const char *text)
{
    return testing_support::leaveOnClipboard(CF_TEXT, std::string(text, std::strlen(text) + 1));
}

// While the parts play through a MIDI port there is no WAVE result: with
// WAVE chosen the copy and drag buttons are greyed as the menu's WAVE
// entries are, and a click on either says why and leaves the clipboard as
// it was. With MIDI chosen both work.
TEST_F(PartsWindowTest, TheResultButtonsFollowTheMenuOnAMidiPort)
{
    manager.levels.otherType = kOutputWithoutAudio;
    database.chooseOutput = [](PORTDESCR &descriptor) {
        descriptor.kind = PORT_BY_NAME;
        return descriptor.SetData("MIDI Out") != 0;
    };
    PartsWindow &parts = open(true);
    ASSERT_TRUE(parts.FinishSetUp());
    runQueuedMessages(); // the first run's output chooser takes the MIDI port
    ASSERT_EQ(PartTrack(*parts.Song(), 0)->output, &manager.levels.other);
    int drags = 0;
    auto old = DrummerTransfer::setDragHook([&drags](IDataObject *, DWORD *effect) {
        ++drags;
        *effect = DROPEFFECT_COPY;
        return DRAGDROP_S_DROP;
    });
    const std::string whyNot = "Can't export WAVE-file.\nThe parts play through an output that gives no "
                               "audio (a MIDI port). Copy or "
                               "drag the result as MIDI (Options > Copy/Drag format MIDI), or choose an "
                               "output that plays (Options > "
                               "Out Port...).";
    // The copy button's picture: its frame's corner pixel is black, or grey
    // when greyed (app/images/buttons.txt).
    const int W = 156, corner = W + 382 + (26 - 16) / 2 + 1, cornerY = 106 + (27 - 16) / 2 + 1;
    struct Case {
        int format;
        COLORREF copyCorner;
        std::vector<std::string> told; // after a click on copy and on drag
        const char *clipboard;         // the text left there, or "-"
        int drags;
    };
    const Case cases[] = {
        {ID_FORMAT_WAVE, RGB(150, 150, 150), {whyNot, whyNot}, "before", 0},
        {ID_FORMAT_MIDI, RGB(0, 0, 0), {}, "-", 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.format);
        ASSERT_TRUE(putClipboardText("before"));
        shown.texts.clear();
        drags = 0;
        SendMessageA(parts.Handle(), WM_COMMAND, c.format, 0);
        EXPECT_NE(GetMenuState(GetMenu(parts.Handle()), ID_COPY_RESULT_WAVE, MF_BYCOMMAND) & MF_GRAYED, 0u);
        UpdateWindow(parts.Handle());
        EXPECT_EQ(testing_support::printWindow(parts.Handle()).at(corner, cornerY), c.copyCorner);
        testing_support::writeWindowPicture(parts.Handle(), c.format == ID_FORMAT_WAVE
                                                                ? "rallimoth_result_buttons_greyed"
                                                                : "rallimoth_result_buttons_midi");
        parts.Click(W + 390, 110); // copy result
        parts.Click(W + 420, 110); // drag result
        EXPECT_EQ(shown.texts, c.told);
        EXPECT_EQ(clipboardText(), c.clipboard);
        EXPECT_EQ(drags, c.drags);
    }
    DrummerTransfer::setDragHook(old);
}

// Another program holding the clipboard open: Copy Part and Copy Result say
// so and the clipboard keeps what it held. Paste Part's menu entry is
// greyed while the clipboard holds no part.
TEST_F(PartsWindowTest, ACopyToAClipboardHeldElsewhereIsToldAndPasteFollowsTheClipboard)
{
    PartsWindow &parts = open(true);
    ASSERT_TRUE(parts.FinishSetUp());
    runQueuedMessages(); // the first run's output chooser, cancelled
    HMENU menu = GetMenu(parts.Handle());
    const auto pasteOn = [&] {
        SendMessageA(parts.Handle(), WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(GetSubMenu(menu, 1)), 1);
        return (GetMenuState(menu, ID_PASTE_PART, MF_BYCOMMAND) & MF_GRAYED) == 0;
    };
    ASSERT_TRUE(putClipboardText("before"));
    EXPECT_FALSE(pasteOn()) << "no part on the clipboard";

    {
        testing_support::ClipboardHeld held;
        ASSERT_TRUE(held.held()) << "the other thread holds the clipboard";
        const std::string heldText =
            "Can't copy to the clipboard.\nAnother program holds the clipboard open. "
            "Try again when it lets go of it; the clipboard holds what it held before.";
        for (const int command : {ID_COPY_PART, ID_COPY_RESULT_MIDI}) {
            shown.texts.clear();
            SendMessageA(parts.Handle(), WM_COMMAND, command, 0);
            EXPECT_EQ(shown.texts, std::vector<std::string>{heldText}) << command;
        }
    }
    EXPECT_EQ(clipboardText(), "before");
    EXPECT_FALSE(pasteOn());

    shown.texts.clear();
    SendMessageA(parts.Handle(), WM_COMMAND, ID_COPY_PART, 0);
    EXPECT_TRUE(shown.texts.empty());
    EXPECT_TRUE(pasteOn()) << "a part on the clipboard";
}

// A style named on the command line opens once the parts stand, without a
// file dialog.
TEST_F(PartsWindowTest, TheStyleNamedOnTheCommandLineOpensWithTheParts)
{
    // A part named there opens as a part.
    struct Case {
        const char *name;
        int saveCommand;
        const char *magic;
    };
    const Case cases[] = {{"groove.qns", ID_SAVE_STYLE, "QN32"}, {"groove.qnp", ID_SAVE_PART, "QN31"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        testing_support::TempFolder temp;
        const std::string path = temp.file(c.name);
        {
            PartsWindow &parts = open(true);
            ASSERT_TRUE(parts.FinishSetUp());
            SendMessageA(parts.Handle(), WM_COMMAND, ID_MEASURES_1 + 4, 0);
            SetFileDialogRunner([&path](OPENFILENAMEA &dialog, bool) {
                lstrcpynA(dialog.lpstrFile, path.c_str(), static_cast<int>(dialog.nMaxFile));
                return true;
            });
            SendMessageA(parts.Handle(), WM_COMMAND, c.saveCommand, 0);
            SetFileDialogRunner({});
            ASSERT_EQ(testing_support::readFile(path).substr(0, 4), c.magic);
            window.reset(); // gives the engine back
        }
        ASSERT_TRUE(session.CreateParams());
        session.Start([this](const char *) { return static_cast<IQuorvaneSoundMngr *>(&manager); });
        bool asked = false;
        SetFileDialogRunner([&asked](OPENFILENAMEA &, bool) { return asked = true, false; });
        shown.texts.clear();
        PartsWindow &parts = open(true, path);
        ASSERT_TRUE(parts.FinishSetUp());
        SetFileDialogRunner({});
        EXPECT_FALSE(asked);
        EXPECT_EQ(parts.PartLength(0), 5);
        EXPECT_EQ(parts.PartLength(1), 1);
        char title[128] = {};
        GetWindowTextA(parts.Handle(), title, sizeof(title));
        EXPECT_STREQ(title, "Rallimoth Omvel - groove");
        EXPECT_TRUE(shown.texts.empty());
        window.reset();
        ASSERT_TRUE(session.CreateParams());
        session.Start([this](const char *) { return static_cast<IQuorvaneSoundMngr *>(&manager); });
    }
}

// Fresh parts start from the starter style the build lays out beside the
// program, and its twelve parts play twelve different results off line.
TEST_F(PartsWindowTest, FreshPartsStartFromTheStarterStyleWhoseTwelvePartsPlayDifferently)
{
    const std::string starter = distFolder() + "\\Styles\\Starter.qns";
    ASSERT_EQ(testing_support::readFile(starter).substr(0, 4), "QN32");
    PartsWindow &parts = open(false, {}, starter);
    ASSERT_TRUE(parts.FinishSetUp());
    runQueuedMessages(); // the first run's output chooser, cancelled
    char title[128] = {};
    GetWindowTextA(parts.Handle(), title, sizeof(title));
    EXPECT_STREQ(title, "Rallimoth Omvel - Starter");
    const int lengths[kPartCount] = {2, 4, 4, 1, 4, 8, 2, 4, 4, 8, 2, 4};
    for (int part = 0; part < kPartCount; ++part)
        EXPECT_EQ(parts.PartLength(part), lengths[part]) << part;
    EXPECT_FLOAT_EQ(parts.Playback().Tempo(), 104.0f);
    // The fill measures the drummers took (0-based): part 2's in its second
    // and fourth measure, part 6's in its fourth and eighth.
    EXPECT_EQ(parts.Drummers().Mirror(1, 1).params[0], 1);
    EXPECT_EQ(parts.Drummers().Mirror(1, 2).params[0], 3);
    EXPECT_EQ(parts.Drummers().Mirror(5, 1).params[0], 3);
    EXPECT_EQ(parts.Drummers().Mirror(5, 2).params[0], 7);

    testing_support::TempFolder temp;
    std::string answer;
    SetFileDialogRunner([&answer](OPENFILENAMEA &dialog, bool) {
        lstrcpynA(dialog.lpstrFile, answer.c_str(), static_cast<int>(dialog.nMaxFile));
        return true;
    });
    std::set<std::string> results;
    for (int part = 0; part < kPartCount; ++part) {
        parts.Click(6 + (part % 3) * 26 + 5, kRowsTop + (part / 3) * 26 + 5);
        runQueuedMessages();
        ASSERT_EQ(parts.CurrentPart(), part);
        answer = temp.file("part" + std::to_string(part + 1) + ".mid");
        SendMessageA(parts.Handle(), WM_COMMAND, ID_EXPORT_MIDI, 0);
        const std::string midi = testing_support::readFile(answer);
        ASSERT_EQ(midi.substr(0, 4), "MThd") << part;
        // Notes on some channel: the drummers played.
        EXPECT_NE(std::count_if(midi.begin(), midi.end(), [](char c) { return (c & 0xF0) == 0x90; }), 0)
            << part;
        results.insert(midi);
    }
    SetFileDialogRunner({});
    EXPECT_EQ(results.size(), static_cast<size_t>(kPartCount));
    EXPECT_FALSE(testing_support::writeWindowPicture(parts.Handle(), "rallimoth_starter_style").empty());
    EXPECT_TRUE(shown.texts.empty());
}

// A saved state that comes back wins over the starter style.
TEST_F(PartsWindowTest, ARestoredStateOpensNoStarterStyle)
{
    database.hibernation = Hibernation::Restored;
    SavedPartsState state{kSavedStateMagic, 0, 1, {3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3}, 1, {1, 1, 1, 1}};
    database.hibernatedState.assign(reinterpret_cast<uint8_t *>(&state),
                                    reinterpret_cast<uint8_t *>(&state) + 80);
    database.restore = [](CSong *song) { BuildFreshParts(*song, 0); };
    PartsWindow &parts = open(false, {}, distFolder() + "\\Styles\\Starter.qns");
    ASSERT_TRUE(parts.FinishSetUp());
    char title[128] = {};
    GetWindowTextA(parts.Handle(), title, sizeof(title));
    EXPECT_STREQ(title, "Rallimoth Omvel");
    EXPECT_EQ(parts.PartLength(1), 3);
}

// The template chooser, answered by the test: it gets the present state,
// the parts let go before the template loads, and the template's parts
// come with their state block: its part, front editor and lengths.
TEST_F(PartsWindowTest, AChosenTemplateBringsItsPartsAndState)
{
    PartsWindow &parts = open(true);
    ASSERT_TRUE(parts.FinishSetUp());
    parts.Click(156 + 120, 28 + 26 + 5); // the first fill drummer's editor floats
    ASSERT_FALSE(parts.Docked(1));
    bool releasedFirst = false;
    database.chooseTemplate = [&](CSong *song, std::vector<uint8_t> &state) {
        releasedFirst = parts.Drummers().Request(0, 0) == nullptr && parts.Docked(1);
        song->SetDefault();
        BuildFreshParts(*song, 5);
        EXPECT_TRUE(database.templateCheck(song->GetNextTrack(song->GetTrackMaster())))
            << "twelve parts with their drummers pass the window's check";
        SavedPartsState chosen{kSavedStateMagic, 5, 0, {1, 2, 3, 4, 5, 6, 7, 8, 1, 2, 3, 4}, 0, {1, 1, 1, 1}};
        const auto *bytes = reinterpret_cast<const uint8_t *>(&chosen);
        state.assign(bytes, bytes + sizeof(chosen));
        return true;
    };
    SendMessageA(parts.Handle(), WM_COMMAND, ID_TEMPLATE, 0);
    ASSERT_EQ(database.offeredState.size(), 80u);
    SavedPartsState offered{};
    ASSERT_TRUE(ReadSavedState(database.offeredState.data(), 80, offered));
    EXPECT_EQ(offered.docked[1], 0) << "the state as it was";
    EXPECT_TRUE(releasedFirst) << "drummers let go and editors docked before the load";
    EXPECT_TRUE(parts.IsBuilt());
    EXPECT_EQ(parts.CurrentPart(), 5);
    EXPECT_EQ(parts.SelectedPart(), 5);
    EXPECT_EQ(parts.FrontEditor(), 0);
    EXPECT_EQ(parts.PartLength(3), 4);
    EXPECT_EQ(parts.Song()->selectionEnd, 6 * 3840);
    EXPECT_FALSE(parts.Loop());
    EXPECT_FALSE(PartTrack(*parts.Song(), 5)->IsMute());
    for (int element = 0; element < kDrummerElements; ++element)
        EXPECT_NE(parts.Drummers().Request(11, element), nullptr) << element;
    EXPECT_NE(GetWindow(parts.EditorWindow(0), GW_CHILD), nullptr) << "the new part's editor shows";
    runQueuedMessages();
    EXPECT_FALSE(testing_support::writeWindowPicture(parts.Handle(), "rallimoth_template").empty());

    // Cancelled, the chooser leaves everything as it is.
    database.chooseTemplate = nullptr;
    SendMessageA(parts.Handle(), WM_COMMAND, ID_TEMPLATE, 0);
    EXPECT_EQ(parts.CurrentPart(), 5);
    EXPECT_NE(parts.Drummers().Request(5, 1), nullptr);
}

// The saved state of a part's drummer, as its chain element gives it.
std::string drummerState(CSong &song, int part, int element)
{
    CMEffElem *elem = PartElement(song, part, element);
    PORTDESCR descriptor;
    if (!elem || !elem->GetMEffectDescr(&descriptor, 1) || !descriptor.params)
        return {};
    return std::string(static_cast<char *>(descriptor.params), size_t(descriptor.paramsSize));
}

// A template that does not come in leaves the parts as they were: their
// tracks, lengths, drummers and the window's state (the template's block
// is not applied). One that failed to load the chooser has told about;
// one without the twelve parts' tracks the window refuses before the
// song's go, and says so.
TEST_F(PartsWindowTest, ATemplateThatDoesNotComeInLeavesThePartsAsTheyWere)
{
    PartsWindow &parts = open(false, {}, distFolder() + "\\Styles\\Starter.qns");
    ASSERT_TRUE(parts.FinishSetUp());
    runQueuedMessages(); // the first run's output chooser, cancelled
    SendMessageA(parts.Handle(), WM_COMMAND, ID_MEASURES_1 + 6, 0); // the first part: 7 measures
    // The template's tracks below are made with drummers of their own; the
    // first fill drummers made besides the window's change what those say
    // of their drum map, so some are made (and let go) before the states
    // are taken.
    {
        CSong warm(nullptr, &manager);
        warm.SetDefault();
        ASSERT_EQ(BuildFreshParts(warm, 0), 0);
    }
    CTrackMIDI *tracks[kPartCount];
    int lengths[kPartCount];
    std::string states[kPartCount][kDrummerElements];
    for (int part = 0; part < kPartCount; ++part) {
        tracks[part] = PartTrack(*parts.Song(), part);
        lengths[part] = parts.PartLength(part);
        for (int element = 0; element < kDrummerElements; ++element)
            states[part][element] = drummerState(*parts.Song(), part, element);
    }
    ASSERT_EQ(lengths[0], 7);
    ASSERT_FALSE(states[5][1].empty());
    const int frontEditor = parts.FrontEditor();
    const float tempo = parts.Playback().Tempo();
    const SavedPartsState other{kSavedStateMagic, 5, 0, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, 0,
                                {1, 1, 1, 1}};
    const auto *otherBytes = reinterpret_cast<const uint8_t *>(&other);
    struct Case {
        const char *name;
        // The tracks the template made, offered to the window's check.
        int madeParts;
        std::vector<std::string> messages;
    };
    const Case cases[] = {
        {"the load failed", -1, {}},
        {"no part tracks",
         0,
         {"Can't load template.\nThe template chosen is not one of Rallimoth's. It has no MIDI track for "
          "part 1: "
          "a template of Rallimoth holds the twelve parts' tracks.\nThe parts are as they were."}},
        {"eleven part tracks",
         11,
         {"Can't load template.\nThe template chosen is not one of Rallimoth's. It has no MIDI track for "
          "part 12: "
          "a template of Rallimoth holds the twelve parts' tracks.\nThe parts are as they were."}},
    };
    for (const Case &c : cases) {
        bool checked = true;
        database.chooseTemplate = [&](CSong *, std::vector<uint8_t> &state) {
            // As the database does: the tracks are made beside the song's,
            // and the window's check is asked before they take their place.
            if (c.madeParts >= 0) {
                CSong made(nullptr, &manager);
                made.SetDefault();
                BuildFreshParts(made, 0);
                for (int part = kPartCount; part > c.madeParts; --part)
                    made.DeleteTrack(made.GetTrack(part), 1);
                checked = database.templateCheck(made.GetNextTrack(made.GetTrackMaster()));
            }
            state.assign(otherBytes, otherBytes + sizeof(other));
            return true; // the chooser closes with OK after a failed load
        };
        shown.texts.clear();
        SendMessageA(parts.Handle(), WM_COMMAND, ID_TEMPLATE, 0);
        EXPECT_EQ(checked, c.madeParts < 0) << c.name << ": the check refuses";
        EXPECT_EQ(shown.texts, c.messages) << c.name;
        EXPECT_TRUE(parts.IsBuilt()) << c.name;
        EXPECT_EQ(parts.CurrentPart(), 0) << c.name;
        EXPECT_EQ(parts.FrontEditor(), frontEditor) << c.name;
        EXPECT_FLOAT_EQ(parts.Playback().Tempo(), tempo) << c.name;
        for (int part = 0; part < kPartCount; ++part) {
            EXPECT_EQ(PartTrack(*parts.Song(), part), tracks[part]) << c.name << " " << part;
            EXPECT_EQ(parts.PartLength(part), lengths[part]) << c.name << " " << part;
            for (int element = 0; element < kDrummerElements; ++element) {
                EXPECT_EQ(drummerState(*parts.Song(), part, element), states[part][element])
                    << c.name << " " << part << "." << element;
                EXPECT_NE(parts.Drummers().Request(part, element), nullptr) << c.name << " " << part;
            }
        }
        EXPECT_EQ(parts.Song()->selectionEnd, 7 * 3840) << c.name;
    }
    runQueuedMessages();
    EXPECT_FALSE(testing_support::writeWindowPicture(parts.Handle(), "rallimoth_template_refused").empty());
}

// Every window the thread destroys (the drummers' editors among them), and
// those it destroys while it holds the watched lock.
struct DestroyedWindows {
    static inline const CRITICAL_SECTION *lock = nullptr;
    static inline int destroyed = 0;
    static inline int underLock = 0;
    static LRESULT CALLBACK watch(int code, WPARAM wParam, LPARAM lParam)
    {
        if (code == HCBT_DESTROYWND) {
            ++destroyed;
            underLock += lock && testing_support::heldByThisThread(*lock) ? 1 : 0;
        }
        return CallNextHookEx(nullptr, code, wParam, lParam);
    }
};

// The render thread plays under the song lock: choosing a template, and
// closing the window, shut the drummers' and the output's editors and let
// the separate output go without it.
TEST_F(PartsWindowTest, EditorsAndTheSeparateOutputGoWithoutTheSongLock)
{
    database.chooseOutput = [](PORTDESCR &descriptor) {
        descriptor.kind = PORT_BY_NAME;
        return descriptor.SetData("Strings Box") != 0;
    };
    PartsWindow &parts = open();
    ASSERT_TRUE(parts.FinishSetUp());
    runQueuedMessages(); // the first run's output chooser: every part on the new output
    ASSERT_EQ(PartTrack(*parts.Song(), 0)->output, &manager.levels.other);
    std::vector<std::string> underLock;
    int closes = 0, deletes = 0;
    const auto note = [&](const char *what) {
        if (testing_support::heldByThisThread(parts.Song()->GetSyncObj()->section))
            underLock.push_back(what);
    };
    manager.levels.synth.whileClosing = [&] {
        ++closes;
        note("output editor");
    };
    manager.levels.whileDeleting = [&](void *) {
        ++deletes;
        note("output");
    };
    database.chooseTemplate = [](CSong *song, std::vector<uint8_t> &) {
        song->SetDefault();
        return BuildFreshParts(*song, 0) == 0;
    };
    DestroyedWindows::lock = &parts.Song()->GetSyncObj()->section;
    DestroyedWindows::destroyed = DestroyedWindows::underLock = 0;
    HHOOK hook = SetWindowsHookExA(WH_CBT, &DestroyedWindows::watch, nullptr, GetCurrentThreadId());
    ASSERT_NE(hook, nullptr);
    SendMessageA(parts.Handle(), WM_COMMAND, ID_TEMPLATE, 0);
    EXPECT_TRUE(parts.IsBuilt());
    EXPECT_EQ(deletes, 1) << "the separate output went";
    const int destroyedAtTemplate = DestroyedWindows::destroyed;
    parts.CloseSequence();
    UnhookWindowsHookEx(hook);
    EXPECT_EQ(closes, 2) << "at the template and at the close";
    EXPECT_GT(destroyedAtTemplate, 0) << "the drummers' editors closed at the template";
    EXPECT_GT(DestroyedWindows::destroyed, destroyedAtTemplate) << "and at the close";
    EXPECT_EQ(underLock, std::vector<std::string>{});
    EXPECT_EQ(DestroyedWindows::underLock, 0);
}

// The output strip's popups, answered by the test: each is checked at the
// present value, the choice reaches all twelve parts, and "Refresh Port
// Info" asks the tract to refresh the selected part's output.
TEST_F(PartsWindowTest, TheOutputStripsPopupsSetEveryPart)
{
    PartsWindow &parts = open(true);
    ASSERT_TRUE(parts.FinishSetUp());
    PartTrack(*parts.Song(), 0)->channel = 9;
    UINT answer = 0;
    int items = 0, checked = -1;
    POINT shownAt{};
    auto old = SetPopupRunner([&](HMENU menu, POINT at, HWND) {
        items = GetMenuItemCount(menu);
        for (int i = 0; i < items; ++i)
            if (GetMenuState(menu, i, MF_BYPOSITION) & MF_CHECKED)
                checked = i;
        shownAt = at;
        return answer;
    });
    answer = 3;                  // "3"
    parts.Click(156 + 150, 110); // channel
    EXPECT_EQ(items, 17);
    EXPECT_EQ(checked, 9);
    POINT field{156 + 142, 132};
    ClientToScreen(parts.Handle(), &field);
    EXPECT_EQ(shownAt.x, field.x);
    EXPECT_EQ(shownAt.y, field.y);
    for (int part = 0; part < kPartCount; ++part)
        EXPECT_EQ(PartTrack(*parts.Song(), part)->channel, 2) << part;

    answer = 2; // "Ctrl 0"
    checked = -1;
    parts.Click(156 + 200, 110); // bank method
    EXPECT_EQ(items, 5);
    for (int part = 0; part < kPartCount; ++part)
        EXPECT_EQ(PartTrack(*parts.Song(), part)->bankMode, 1) << part;

    answer = 5; // "Refresh Port Info"
    parts.Click(156 + 200, 110);
    runQueuedMessages();
    EXPECT_EQ(manager.levels.refreshed, std::vector<void *>{PartTrack(*parts.Song(), 0)->output});

    answer = 0; // dismissed
    parts.Click(156 + 150, 110);
    EXPECT_EQ(checked, 2);
    EXPECT_EQ(PartTrack(*parts.Song(), 7)->channel, 2);
    SetPopupRunner(old);
}

// The bank field opens the in-place editor over it; Enter commits the
// number (clamped to 0..16383) to every part, text that is no number or
// Esc changes nothing, and the output without bank names opens it from
// the field's list arrow too.
TEST_F(PartsWindowTest, TheInPlaceEditorSetsTheBankOfEveryPart)
{
    PartsWindow &parts = open(true);
    ASSERT_TRUE(parts.FinishSetUp());
    runQueuedMessages(); // the first run's output chooser, cancelled
    HWND edit = parts.BankEditor().Handle();
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(GetDlgCtrlID(edit), kValueEditorId);
    EXPECT_FALSE(IsWindowVisible(edit));
    struct Step {
        int x;
        const char *typed;
        WPARAM key;
        long bank;
    };
    for (const Step step :
         {Step{156 + 230, "300", VK_RETURN, 300}, Step{156 + 230, "abc", VK_RETURN, 300},
          Step{156 + 293, "99999", VK_TAB, 16383}, Step{156 + 230, "12", VK_ESCAPE, 16383}}) {
        parts.Click(step.x, 110);
        ASSERT_TRUE(parts.BankEditor().Editing()) << step.typed;
        EXPECT_TRUE(IsWindowVisible(edit));
        EXPECT_EQ(GetCapture(), edit);
        if (step.key == VK_RETURN && step.bank == 300 && std::string(step.typed) == "300") {
            runQueuedMessages();
            EXPECT_FALSE(
                testing_support::writeWindowPicture(parts.Handle(), "rallimoth_bank_editor").empty());
        }
        SetWindowTextA(edit, step.typed);
        SendMessageA(edit, WM_KEYDOWN, step.key, 0);
        EXPECT_FALSE(parts.BankEditor().Editing()) << step.typed;
        EXPECT_FALSE(IsWindowVisible(edit));
        for (int part = 0; part < kPartCount; ++part)
            EXPECT_EQ(PartTrack(*parts.Song(), part)->bank, step.bank) << step.typed << " " << part;
    }
    // A click elsewhere commits too.
    parts.Click(156 + 230, 110);
    SetWindowTextA(edit, "7");
    SendMessageA(edit, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(-20, -20));
    EXPECT_EQ(PartTrack(*parts.Song(), 4)->bank, 7);
}

// The output row paints its own fields as the drummer rows do: "P", the
// dock mark, and the channel, bank method, bank and program of the
// selected part's track.
TEST_F(PartsWindowTest, TheOutputRowPaintsItsFields)
{
    PartsWindow &parts = open(true);
    ASSERT_TRUE(parts.FinishSetUp());
    runQueuedMessages(); // the first run's output chooser, cancelled
    const int W = parts.NameWidth();
    // The dark (text) pixels of a field of the output row, as painted now.
    const auto ink = [&](int left, int right) {
        const testing_support::WindowPicture picture = testing_support::printWindow(parts.Handle());
        int dark = 0;
        for (int y = 108; y < 130; ++y)
            for (int x = W + left + 2; x < W + right - 2; ++x) {
                const COLORREF c = picture.at(x, y);
                dark += GetRValue(c) < 96 && GetGValue(c) < 96 && GetBValue(c) < 96;
            }
        return dark;
    };
    struct Field {
        const char *name;
        int left, right;
    };
    const Field fields[] = {{"preset", 90, 116},  {"dock", 116, 142}, {"channel", 142, 194},
                            {"method", 194, 220}, {"bank", 220, 298}, {"program", 298, 376}};
    for (const Field &f : fields)
        EXPECT_GT(ink(f.left, f.right), 0) << f.name;

    // The texts follow the track: "ch: 10" against "ch: -", "Ctrl 32"
    // against "Normal", a bank and program number against "---".
    CTrackMIDI *track = PartTrack(*parts.Song(), parts.SelectedPart());
    track->channel = 9;
    track->bankMode = 2;
    track->bank = 300;
    track->program = 12;
    const int named[] = {ink(142, 194), ink(194, 220), ink(220, 298), ink(298, 376)};
    EXPECT_FALSE(testing_support::writeWindowPicture(parts.Handle(), "rallimoth_output_row").empty());
    track->channel = kNoOutputValue;
    track->bankMode = 0;
    track->bank = kNoOutputValue;
    track->program = kNoOutputValue;
    const int none[] = {ink(142, 194), ink(194, 220), ink(220, 298), ink(298, 376)};
    for (int i = 0; i < 4; ++i)
        EXPECT_NE(named[i], none[i]) << fields[i + 2].name;

    // The dock cell is lit like a drummer's while the output's editor floats.
    const auto dockFill = [&](int top) {
        return testing_support::printWindow(parts.Handle()).at(W + 118, top + 2);
    };
    const int drummerTop = kRowsTop + kRowHeight;
    EXPECT_EQ(dockFill(106), dockFill(drummerTop));
    parts.Click(W + 120, 110);
    ASSERT_FALSE(parts.Docked(kOutputEditor));
    EXPECT_NE(dockFill(106), dockFill(drummerTop));
    parts.Click(W + 116 + 13, drummerTop + 5);
    ASSERT_FALSE(parts.Docked(1));
    EXPECT_EQ(dockFill(106), dockFill(drummerTop));
}

// The parts list as it paints itself: the output's port by name, the
// pictures of the buttons and marks, both fill drummers told apart by their
// element numbers, and each fill's region from its times.
TEST_F(PartsWindowTest, TheListPaintsThePortTheImagesTheElementNumbersAndTheFillRegions)
{
    PartsWindow &parts = open(true);
    ASSERT_TRUE(parts.FinishSetUp());
    runQueuedMessages(); // the first run's output chooser, cancelled
    const int W = parts.NameWidth();
    CTrackMIDI *track = PartTrack(*parts.Song(), parts.SelectedPart());
    IQuorvaneSongTract *tract = parts.Song()->GetSongTract();
    ASSERT_TRUE(track && tract);
    EXPECT_EQ(OutputPortText(*tract, track->output ? track->output : tract->GetNextOut(nullptr)),
              "Default Preview");

    // A fill lasting the second half of the second measure (the first fill
    // drummer) and the whole fourth (the second).
    parts.Click(W + 168 + 26 * 3 + 3, 10); // four measures
    FillMirror &first = parts.Drummers().Mirror(0, 1);
    ASSERT_EQ(first.params[0], 1);
    first.fillStart = first.measureStart + (first.measureEnd + 1 - first.measureStart) / 2;
    first.fillEnd = first.measureEnd;
    parts.Redraw();
    const testing_support::WindowPicture picture = testing_support::printWindow(parts.Handle());
    EXPECT_FALSE(testing_support::writeWindowPicture(parts.Handle(), "rallimoth_parts_list").empty());

    const auto count = [&](int left, int top, int right, int bottom, auto &&take) {
        int n = 0;
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x)
                n += take(picture.at(x, y)) ? 1 : 0;
        return n;
    };
    const auto dark = [](COLORREF c) { return GetRValue(c) < 96 && GetGValue(c) < 96 && GetBValue(c) < 96; };
    const auto is = [](int r, int g, int b) {
        return [=](COLORREF c) { return GetRValue(c) == r && GetGValue(c) == g && GetBValue(c) == b; };
    };
    // "Default Preview" reaches well past where "Output" ended.
    EXPECT_GT(count(90 + 50, 108, W + 80, 130, dark), 0);
    // The buttons' pictures: the copy sheets' blue lines, the play triangle's
    // green, the metronome's yellow; the output chooser's arrow.
    EXPECT_GT(count(W + 382, 107, W + 408, 132, is(40, 70, 160)), 0) << "copy";
    EXPECT_GT(count(W + 434, 107, W + 460, 132, is(230, 190, 60)), 0) << "metronome";
    EXPECT_GT(count(W + 460, 107, W + 512, 132, is(40, 150, 60)), 0) << "play";
    EXPECT_GT(count(W + 82, 107, W + 90, 131, dark), 0) << "chooser";
    // The two fill rows differ in their labels (the element numbers).
    int differing = 0;
    for (int y = 2; y < 24; ++y)
        for (int x = 92; x < W + 88; ++x)
            differing += picture.at(x, kRowsTop + 26 + y) != picture.at(x, kRowsTop + 52 + y);
    EXPECT_GT(differing, 0);
    // The first fill covers the right half of its measure only; the second
    // its whole fourth measure.
    const auto fill = is(255, 255, 152);
    const int rowOne = kRowsTop + 26, rowTwo = kRowsTop + 52;
    const int second = W + 168 + 26, fourth = W + 168 + 78;
    EXPECT_EQ(count(second + 2, rowOne + 6, second + 11, rowOne + 20, fill), 0);
    EXPECT_GT(count(second + 15, rowOne + 6, second + 24, rowOne + 20, fill), 0);
    EXPECT_GT(count(fourth + 2, rowTwo + 6, fourth + 24, rowTwo + 20, fill), 9 * 14);

    // Over the name column's grip the program's cursor shows.
    POINT grip{W + 90, 15};
    ClientToScreen(parts.Handle(), &grip);
    SetCursorPos(grip.x, grip.y);
    SetCursor(LoadCursor(nullptr, IDC_ARROW));
    SendMessageA(parts.Handle(), WM_SETCURSOR, reinterpret_cast<WPARAM>(parts.Handle()),
                 MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    EXPECT_NE(GetCursor(), LoadCursor(nullptr, IDC_ARROW));
}

// A pasted part's fills are drawn where the pasted drummers play them: a
// loaded drummer state reports none of the parameters it changes.
TEST_F(PartsWindowTest, APastedPartsFillsAreDrawnWhereTheyPlay)
{
    PartsWindow &parts = open(true);
    ASSERT_TRUE(parts.FinishSetUp());
    runQueuedMessages(); // the first run's output chooser, cancelled
    HWND h = parts.Handle();
    const int W = parts.NameWidth();
    parts.Click(W + 168 + 26 * 3 + 3, 10); // part 1: four measures
    IQN3Request *fill = parts.Drummers().Request(0, 1);
    ASSERT_NE(fill, nullptr);
    ASSERT_TRUE(SUCCEEDED(fill->SetParam(0, -1, 3))); // its fill in the fourth measure
    runQueuedMessages();
    ASSERT_EQ(parts.Drummers().Mirror(0, 1).params[0], 3);
    SendMessageA(h, WM_COMMAND, ID_COPY_PART, 0);

    parts.SwitchPart(1, 2, false);
    ASSERT_EQ(parts.CurrentPart(), 1);
    ASSERT_EQ(parts.Drummers().Mirror(1, 1).params[0], 1)
        << "a new part's first fill is in its second measure";
    SendMessageA(h, WM_COMMAND, ID_PASTE_PART, 0);
    runQueuedMessages();
    EXPECT_EQ(parts.Drummers().Mirror(1, 1).params[0], 3);

    const testing_support::WindowPicture picture = testing_support::printWindow(h);
    EXPECT_FALSE(testing_support::writeWindowPicture(h, "rallimoth_pasted_part").empty());
    const auto fillCells = [&](int measure) {
        const int left = W + 168 + 26 * measure, top = kRowsTop + 26;
        int n = 0;
        for (int y = top + 6; y < top + 20; ++y)
            for (int x = left + 2; x < left + 24; ++x) {
                const COLORREF c = picture.at(x, y);
                n += GetRValue(c) == 255 && GetGValue(c) == 255 && GetBValue(c) == 152;
            }
        return n;
    };
    EXPECT_EQ(fillCells(1), 0) << "the band is left where the part's old fill was";
    EXPECT_GT(fillCells(3), 0) << "no band where the pasted fill plays";
}

// A part of another length whose fill starts and ends elsewhere in its
// measures: the band follows the pasted fill, not the one it replaced (the
// drummer reports only the fill measure as it loads its state).
TEST_F(PartsWindowTest, APastedPartOfAnotherLengthDrawsItsOwnFillSpan)
{
    PartsWindow &parts = open(true);
    ASSERT_TRUE(parts.FinishSetUp());
    runQueuedMessages(); // the first run's output chooser, cancelled
    HWND h = parts.Handle();
    const int W = parts.NameWidth();
    parts.Click(W + 168 + 26 * 5 + 3, 10); // part 1: six measures
    IQN3Request *fill = parts.Drummers().Request(0, 1);
    ASSERT_NE(fill, nullptr);
    // From the middle of the third measure to the end of the fifth.
    ASSERT_TRUE(SUCCEEDED(fill->SetParam(QN3FillMeasure, -1, 2)));
    ASSERT_TRUE(SUCCEEDED(fill->SetParam(QN3PunchOut, -1, 3 * 960)));
    ASSERT_TRUE(SUCCEEDED(fill->SetParam(QN3PunchIn, -1, 480)));
    runQueuedMessages();
    SendMessageA(h, WM_COMMAND, ID_COPY_PART, 0);

    // Part 2 plays four measures, its first fill the whole second measure.
    parts.SwitchPart(1, 2, false);
    ASSERT_EQ(parts.CurrentPart(), 1);
    parts.Click(W + 168 + 26 * 3 + 3, 10);
    IQN3Request *target = parts.Drummers().Request(1, 1);
    ASSERT_NE(target, nullptr);
    ASSERT_TRUE(SUCCEEDED(target->SetParam(QN3PunchOut, -1, 960)));
    runQueuedMessages();
    SendMessageA(h, WM_COMMAND, ID_PASTE_PART, 0);
    runQueuedMessages();
    ASSERT_EQ(parts.PartLength(1), 6);

    const testing_support::WindowPicture picture = testing_support::printWindow(h);
    EXPECT_FALSE(testing_support::writeWindowPicture(h, "rallimoth_pasted_longer_part").empty());
    // The band's yellow in one half of a measure's cell of the first fill row.
    const auto filled = [&](int measure, int half) {
        const int left = W + 168 + 26 * measure + 1 + half * 12, top = kRowsTop + 26;
        int n = 0;
        for (int y = top + 6; y < top + 20; ++y)
            for (int x = left + 2; x < left + 11; ++x) {
                const COLORREF c = picture.at(x, y);
                n += GetRValue(c) == 255 && GetGValue(c) == 255 && GetBValue(c) == 152;
            }
        return n > 0;
    };
    const bool expected[6][2] = {{false, false}, {false, false}, {false, true},
                                 {true, true},   {true, true},   {false, false}};
    for (int measure = 0; measure < 6; ++measure)
        for (int half = 0; half < 2; ++half)
            EXPECT_EQ(filled(measure, half), expected[measure][half])
                << "measure " << measure + 1 << ", half " << half + 1;
}

// In the kit's little font the method's narrow field holds "Ctrl 0" and
// "Ctrl 32" on two lines broken at the blank; "Normal", one word too long
// for it, is cut and not broken, and its tooltip names it whole.
TEST(PartsLabelsInTheKitsFonts, EveryBankMethodShowsWholeOrItsTooltipNamesIt)
{
    const OutputFieldPlace *method = OutputFieldOfTooltip(19);
    ASSERT_NE(method, nullptr);
    ASSERT_EQ(method->field, OutputField::BankMethod);
    struct Case {
        const char *text;
        std::vector<std::string> lines;
        const char *tooltip;
    } cases[] = {
        {"Normal", {"No..."}, "Bank select method: Normal"},
        {"Ctrl 0", {"Ctrl", "0"}, "Bank select method"},
        {"Ctrl 32", {"Ctrl", "32"}, "Bank select method"},
    };
    std::vector<std::string> methods;
    for (const PopupEntry &entry : BankMethodEntries(0))
        if (!entry.text.empty() && entry.value >= 0)
            methods.push_back(entry.text);
    ASSERT_EQ(methods, (std::vector<std::string>{"Normal", "Ctrl 0", "Ctrl 32"}));
    for (const Case &c : cases) {
        const PartsText fitted = FitOutputField(*method, c.text);
        EXPECT_EQ(fitted.font, kLittleFont);
        EXPECT_EQ(fitted.lines, c.lines) << c.text;
        EXPECT_EQ(OutputFieldTooltip(*method, c.text), c.tooltip);
    }
}

// The "P" column opens the database's preset chooser for the current part's
// drummer of that row (its effect element and track, among the MIDI effect
// ports); the output's "P" stops playback and opens it for the output
// (its handle and the song tract, among the output ports).
TEST_F(PartsWindowTest, ThePresetClicksOpenTheDatabasesPresetChooser)
{
    PartsWindow &parts = open(true);
    ASSERT_TRUE(parts.FinishSetUp());
    runQueuedMessages(); // the first run's output chooser, cancelled
    bool pictured = false;
    database.choosePreset = [&] {
        if (!pictured)
            pictured = !testing_support::writeWindowPicture(parts.Handle(), "rallimoth_preset").empty();
    };
    const auto &asked = database.presetAsked;

    parts.Click(156 + 100, kRowsTop + kRowHeight + 5); // the first fill drummer's "P"
    ASSERT_EQ(std::count(database.log.begin(), database.log.end(), "choose preset"), 1);
    EXPECT_TRUE(pictured);
    EXPECT_EQ(asked.item, PartElement(*parts.Song(), 0, 1));
    EXPECT_EQ(asked.context, PartTrack(*parts.Song(), 0));
    EXPECT_EQ(asked.firstKind, 8);
    EXPECT_EQ(asked.lastKind, 9);
    // The fill drummer, by its class id.
    const GUID fill = {0x70781444, 0x08F0, 0x5C91, {0x8D, 0xF7, 0x9A, 0xEC, 0xBD, 0xB9, 0xE7, 0xC5}};
    EXPECT_EQ(asked.descriptor.kind, PORT_BY_GUID);
    ASSERT_EQ(asked.descriptor.dataSize, static_cast<long>(sizeof(GUID)));
    EXPECT_TRUE(IsEqualGUID(*static_cast<const GUID *>(asked.descriptor.data), fill));
    EXPECT_EQ(asked.name, PartElement(*parts.Song(), 0, 1)->GetName());

    parts.Click(6 + 26 + 13, kRowsTop + 26 + 13); // part 5
    runQueuedMessages();
    ASSERT_EQ(parts.CurrentPart(), 4);
    parts.Click(156 + 100, kRowsTop + 5); // the loop-slice drummer's "P"
    EXPECT_EQ(asked.item, PartElement(*parts.Song(), 4, 0));
    EXPECT_EQ(asked.context, PartTrack(*parts.Song(), 4));
    const GUID loopSlice = {0x12685FD8, 0x4060, 0x592B, {0xA8, 0x17, 0xB5, 0xBE, 0x33, 0x70, 0xC1, 0x34}};
    ASSERT_EQ(asked.descriptor.dataSize, static_cast<long>(sizeof(GUID)));
    EXPECT_TRUE(IsEqualGUID(*static_cast<const GUID *>(asked.descriptor.data), loopSlice));

    // The output does not describe itself: no chooser, and the message
    // names it and says why.
    parts.Click(156 + 100, 110);
    EXPECT_EQ(std::count(database.log.begin(), database.log.end(), "choose preset"), 2);
    const std::string output = OutputPortText(manager.levels, PartTrack(*parts.Song(), 4)->output);
    EXPECT_EQ(shown.texts, std::vector<std::string>{UndescribedPortText(output)});
    shown.texts.clear();

    manager.levels.firstDescriptor.kind = PORT_BY_NAME;
    ASSERT_TRUE(manager.levels.firstDescriptor.SetData("Default Preview"));
    SendMessageA(parts.Handle(), WM_KEYDOWN, VK_SPACE, 0);
    ASSERT_TRUE(manager.IsPlayed());
    parts.Click(156 + 100, 110);
    EXPECT_FALSE(manager.IsPlayed()) << "the output's presets stop playback";
    ASSERT_EQ(std::count(database.log.begin(), database.log.end(), "choose preset"), 3);
    EXPECT_EQ(asked.item, PartTrack(*parts.Song(), 4)->output);
    EXPECT_NE(asked.item, nullptr);
    EXPECT_EQ(asked.context, static_cast<IQuorvaneSongTract *>(&manager.levels));
    EXPECT_EQ(asked.firstKind, 0);
    EXPECT_EQ(asked.lastKind, 4);
    EXPECT_EQ(asked.descriptor.kind, PORT_BY_NAME);
    EXPECT_EQ(std::string(static_cast<const char *>(asked.descriptor.data)), "Default Preview");
    // Titled with the output's name as the list shows it.
    EXPECT_EQ(asked.name, OutputPortText(manager.levels, PartTrack(*parts.Song(), 4)->output));
    EXPECT_TRUE(shown.texts.empty());

    // No stored port matches a drummer: the database refreshes its MFX
    // plug-ins and is asked again; then the message names the drummer.
    database.storedPort = false;
    database.log.clear();
    parts.Click(156 + 100, kRowsTop + 2 * kRowHeight + 5);
    EXPECT_EQ(database.log, (std::vector<std::string>{"choose preset", "refresh 9", "choose preset"}));
    ASSERT_EQ(shown.texts.size(), 1u);
    const std::string drummer = PartElement(*parts.Song(), 4, 2)->GetName();
    EXPECT_EQ(shown.texts[0], NoStoredPortText(drummer));
    // Nor for the output: the message names it.
    database.log.clear();
    parts.Click(156 + 100, 110);
    EXPECT_EQ(database.log, std::vector<std::string>{"choose preset"});
    ASSERT_EQ(shown.texts.size(), 2u);
    EXPECT_EQ(shown.texts[1], NoStoredPortText(asked.name));

    // A drummer that does not describe itself: no chooser, and the message
    // names it and says why.
    database.storedPort = true;
    database.log.clear();
    shown.texts.clear();
    CMEffElem *undescribed = PartElement(*parts.Song(), 4, 1);
    const long kind = undescribed->kind;
    undescribed->kind = PORT_NONE;
    parts.Click(156 + 100, kRowsTop + kRowHeight + 5);
    undescribed->kind = kind;
    EXPECT_TRUE(database.log.empty());
    EXPECT_EQ(shown.texts,
              std::vector<std::string>{
                  "No presets for " + std::string(undescribed->GetName()) +
                  ": it does not say which module it is (its module's name or class id cannot be "
                  "had), so the equipment database cannot look for the presets kept with it."});
}

// The presets of a drummer or the output cannot be looked for in a database
// that is not open (held by another program, read-only): the message says
// so, with the file and why, and no refresh is tried. A refresh of the
// drummers' list that fails is told with its reason, not as a port the
// database does not list.
TEST_F(PartsWindowTest, PresetsOfADatabaseNotOpenOrNotRefreshedSayWhy)
{
    PartsWindow &parts = open(true);
    ASSERT_TRUE(parts.FinishSetUp());
    runQueuedMessages(); // the first run's output chooser, cancelled
    manager.levels.firstDescriptor.kind = PORT_BY_NAME;
    ASSERT_TRUE(manager.levels.firstDescriptor.SetData("Default Preview"));
    const std::string drummer = PartElement(*parts.Song(), 0, 1)->GetName();
    const std::string output = OutputPortText(manager.levels, PartTrack(*parts.Song(), 0)->output);
    const std::string file = "C:\\Rallimoth\\Rallimoth.prs";
    struct Case {
        const char *name;
        NotStoredReason notOpen;
        bool refreshes;
        std::vector<std::string> drummerLog;
        std::string drummerTold;
        std::string outputTold;
    };
    const Case cases[] = {
        {"held",
         {file, "Another program holds it."},
         true,
         {"choose preset"},
         "No presets for " + drummer +
             ": the equipment database is not open, so the presets kept with it cannot be looked for.\n\n"
             "File: C:\\Rallimoth\\Rallimoth.prs\nAnother program holds it.",
         "No presets for " + output +
             ": the equipment database is not open, so the presets kept with it cannot be looked for.\n\n"
             "File: C:\\Rallimoth\\Rallimoth.prs\nAnother program holds it."},
        {"read-only",
         {file, "The file is read-only."},
         true,
         {"choose preset"},
         "No presets for " + drummer +
             ": the equipment database is not open, so the presets kept with it cannot be looked for.\n\n"
             "File: C:\\Rallimoth\\Rallimoth.prs\nThe file is read-only.",
         "No presets for " + output +
             ": the equipment database is not open, so the presets kept with it cannot be looked for.\n\n"
             "File: C:\\Rallimoth\\Rallimoth.prs\nThe file is read-only."},
        {"refresh refused",
         {},
         false,
         {"choose preset", "refresh 9"},
         "No presets for " + drummer +
             ": the equipment database lists no such port, and its list of MFX plug-ins (where the drummers "
             "are found) could not be brought up to date to look again.\n\nFile: "
             "C:\\Rallimoth\\Rallimoth.prs\n"
             "There is not enough space on the disk.",
         NoStoredPortText(output)},
    };
    database.storedPort = false;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        database.notOpen = c.notOpen;
        database.portsThere = c.refreshes;
        database.log.clear();
        shown.texts.clear();
        parts.Click(156 + 100, kRowsTop + kRowHeight + 5); // the first fill drummer's "P"
        EXPECT_EQ(database.log, c.drummerLog);
        EXPECT_EQ(shown.texts, std::vector<std::string>{c.drummerTold});
        shown.texts.clear();
        parts.Click(156 + 100, 110); // the output's "P"
        EXPECT_EQ(shown.texts, std::vector<std::string>{c.outputTold});
    }
    database.storedPort = true;
    database.notOpen = {};
    database.portsThere = true;
}

// While the mouse works a control (a chooser, a popup, the bank editor, a
// drag) the control is framed in the selection colour, and only then.
TEST_F(PartsWindowTest, TheControlTheMouseWorksIsHighlighted)
{
    PartsWindow &parts = open(true);
    ASSERT_TRUE(parts.FinishSetUp());
    runQueuedMessages(); // the first run's output chooser, cancelled
    const COLORREF lit = RGB(128, 128, 255);
    // The pixel just inside the control's top-left corner, as painted now.
    const auto corner = [&](int x, int y) {
        return testing_support::printWindow(parts.Handle()).at(x + 1, y + 1);
    };
    const int W = parts.NameWidth();
    const int presetTop = kRowsTop + 2 * kRowHeight;

    EXPECT_EQ(parts.MouseMode().region, PartsRegion::None);
    const COLORREF idle = corner(W + 90, presetTop);
    EXPECT_NE(idle, lit);
    PartsHit during;
    COLORREF seen = 0;
    database.choosePreset = [&] {
        during = parts.MouseMode();
        seen = corner(W + 90, presetTop);
        testing_support::writeWindowPicture(parts.Handle(), "rallimoth_preset_highlight");
    };
    parts.Click(W + 100, presetTop + 5);
    EXPECT_EQ(during.region, PartsRegion::PresetColumn);
    EXPECT_EQ(during.index, 2);
    EXPECT_EQ(seen, lit);
    EXPECT_EQ(parts.MouseMode().region, PartsRegion::None);
    EXPECT_EQ(corner(W + 90, presetTop), idle);

    database.chooseOutput = [&](PORTDESCR &) {
        during = parts.MouseMode();
        seen = corner(W + 82, 106);
        return false;
    };
    parts.Click(W + 85, 110);
    EXPECT_EQ(during.region, PartsRegion::OutputChooser);
    EXPECT_EQ(seen, lit);

    auto old = SetPopupRunner([&](HMENU, POINT, HWND) {
        during = parts.MouseMode();
        seen = corner(W + 142, 106);
        return 0u;
    });
    parts.Click(W + 150, 110);
    SetPopupRunner(old);
    EXPECT_EQ(during.region, PartsRegion::Channel);
    EXPECT_EQ(seen, lit);
    EXPECT_EQ(parts.MouseMode().region, PartsRegion::None);

    // The bank editor: while it edits.
    parts.Click(W + 230, 110);
    EXPECT_EQ(parts.MouseMode().region, PartsRegion::Bank);
    SendMessageA(parts.BankEditor().Handle(), WM_KEYDOWN, VK_ESCAPE, 0);
    EXPECT_EQ(parts.MouseMode().region, PartsRegion::None);

    // The tempo drag: until the button is released.
    const int tempoTop = kRowsTop + 2 * kRowHeight;
    SendMessageA(parts.Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(W + 400, tempoTop + 5));
    EXPECT_EQ(parts.MouseMode().region, PartsRegion::LevelDrag);
    EXPECT_EQ(parts.MouseMode().index, 2);
    EXPECT_EQ(corner(W + 382, tempoTop), lit);
    SendMessageA(parts.Handle(), WM_LBUTTONUP, 0, MAKELPARAM(W + 400, tempoTop + 5));
    EXPECT_EQ(parts.MouseMode().region, PartsRegion::None);
    EXPECT_NE(corner(W + 382, tempoTop), lit);
}

// A host note as the stream provider's thread delivers it, run on a thread
// of its own while the window's thread handles no messages: a call that
// sent to one of the window's windows would wait until the window's thread
// does. The thread notes every window it creates.
struct HostNote {
    ASPNotifyProc proc;
    ULONG_PTR user;
    long code;
    float tempo = -1.0f;
    long position = 0;
    long bend = kHostUnchanged;
    long mod = kHostUnchanged;
    int windowsCreated = 0;
    long allocations = 0;
    long fileOpens = 0;
    long messageBoxes = 0;
    long blockingWaits = 0;
    // The longest time-out of the thread's waits, in milliseconds.
    DWORD longestWaitBound = 0;
    long lockWaits = 0;
    long moduleCalls = 0;
    long messagesPosted = 0;
    // Whether the part played when the notify came back.
    bool playedOnReturn = false;
    const LoggingSoundMngr *manager = nullptr;
};

thread_local int *windowsCreatedHere = nullptr;

LRESULT CALLBACK countCreatedWindows(int code, WPARAM wParam, LPARAM lParam)
{
    if (code == HCBT_CREATEWND && windowsCreatedHere)
        ++*windowsCreatedHere;
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

DWORD WINAPI deliverHostNote(void *context)
{
    auto &note = *static_cast<HostNote *>(context);
    windowsCreatedHere = &note.windowsCreated;
    HHOOK hook = SetWindowsHookExA(WH_CBT, &countCreatedWindows, nullptr, GetCurrentThreadId());
    {
        testing_support::RealTimeCounter counter;
        counter.watchWaits(
            [](void *bound, const void *, DWORD timeoutMs) {
                *static_cast<DWORD *>(bound) = std::max(*static_cast<DWORD *>(bound), timeoutMs);
            },
            &note.longestWaitBound);
        note.proc(note.user, note.code, note.position, note.tempo, note.bend, note.mod);
        note.allocations = counter.allocations();
        note.fileOpens = counter.fileOpens();
        note.messageBoxes = counter.messageBoxes();
        note.playedOnReturn = note.manager && note.manager->playing != 0;
        note.blockingWaits = counter.blockingWaits();
        note.lockWaits = counter.lockWaits();
        note.moduleCalls = counter.moduleCalls();
        note.messagesPosted = counter.messagesPosted();
    }
    if (hook)
        UnhookWindowsHookEx(hook);
    windowsCreatedHere = nullptr;
    return 0;
}

// True when the note was handled without the window's thread.
bool deliverOnProviderThread(HostNote &note)
{
    HANDLE thread = CreateThread(nullptr, 0, &deliverHostNote, &note, 0, nullptr);
    if (!thread)
        return false;
    const bool alone = WaitForSingleObject(thread, 5000) == WAIT_OBJECT_0;
    // A note that waits for the window's thread gets its answer now.
    while (WaitForSingleObject(thread, 0) == WAIT_TIMEOUT)
        runQueuedMessages();
    CloseHandle(thread);
    return alone;
}

std::string playEntry(HWND window)
{
    char text[64] = {};
    GetMenuStringA(GetMenu(window), ID_PLAY, text, sizeof(text), MF_BYCOMMAND);
    return text;
}

void installHostThreadCounters()
{
    for (const char *module : {static_cast<const char *>(nullptr), "Corvadel.dll", "TembriMFX.dll",
                               "Grindelvosket.dll", "Vostrapellin.dll"})
        ASSERT_TRUE(testing_support::installRealTimeHooks(module ? GetModuleHandleA(module) : nullptr))
            << (module ? module : "the test");
}

// With "Part Auto Switch" off a host note switches the part that plays and
// only redraws: the editors stay with the part shown, and the provider's
// thread creates, moves or sends to no window (nor takes from the heap or
// opens a file). The window's thread switches and starts as soon as it
// runs its messages. The Play entry follows the transport the host started
// and stopped.
TEST_F(PartsWindowTest, AHostNoteWithoutAutoSwitchOnlyRedrawsAndThePlayEntryFollows)
{
    ASSERT_TRUE(profile.writeInt(option::AutoSwitch, 0));
    PartsWindow &parts = open(true);
    ASSERT_TRUE(parts.FinishSetUp());
    runQueuedMessages(); // the first run's output chooser, cancelled
    ASSERT_NE(manager.notifyProc, nullptr);
    HWND editor = parts.EditorWindow(1);
    HWND panel = GetWindow(editor, GW_CHILD);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(playEntry(parts.Handle()), "&Play\tSpace");

    installHostThreadCounters();
    HostNote note{manager.notifyProc, manager.notifyUser, 13 | 90 << 16};
    EXPECT_TRUE(deliverOnProviderThread(note)) << "the note waited for the window's thread";
    EXPECT_EQ(note.windowsCreated, 0);
    EXPECT_EQ(note.fileOpens, 0);
    EXPECT_EQ(note.messageBoxes, 0);
    EXPECT_EQ(note.allocations, 0);
    EXPECT_TRUE(pumpUntil([&] { return manager.IsPlayed() != 0; }));
    EXPECT_EQ(parts.SelectedPart(), 1);
    EXPECT_EQ(parts.CurrentPart(), 0) << "the editors stay with the part shown";
    EXPECT_EQ(GetWindow(editor, GW_CHILD), panel);
    runQueuedMessages();
    EXPECT_EQ(parts.CurrentPart(), 0);
    EXPECT_EQ(GetWindow(editor, GW_CHILD), panel);
    EXPECT_EQ(playEntry(parts.Handle()), "&Stop\tSpace");
    EXPECT_FALSE(testing_support::writeWindowPicture(parts.Handle(), "rallimoth_host_note").empty());

    HostNote stop{manager.notifyProc, manager.notifyUser, static_cast<long>(kHostStop)};
    EXPECT_TRUE(deliverOnProviderThread(stop));
    EXPECT_EQ(stop.allocations, 0);
    EXPECT_TRUE(pumpUntil([&] { return manager.IsPlayed() == 0; }));
    runQueuedMessages();
    EXPECT_EQ(playEntry(parts.Handle()), "&Play\tSpace");
}

// While another thread holds the song lock (the render thread mixing, the
// window's thread editing), the provider's thread gives the host back for
// every kind of its news: it hands the news over and waits for the
// window's thread no longer than the hold's bound, and takes no lock that
// waits, nothing from the heap, loads no module and posts nothing (under
// Wine a post can wait while the window's thread does not run). The window's thread
// applies the news in order once the lock is free: the part switches and
// plays, the tempo changes, and the stop stops.
TEST_F(PartsWindowTest, TheProvidersThreadGivesTheHostBackWhileTheSongLockIsHeld)
{
    PartsWindow &parts = open(true);
    ASSERT_TRUE(parts.FinishSetUp());
    runQueuedMessages(); // the first run's output chooser, cancelled
    ASSERT_NE(manager.notifyProc, nullptr);
    installHostThreadCounters();

    struct Case {
        const char *name;
        long code;
        float tempo;
        std::function<bool()> applied;
    };
    const Case cases[] = {
        {"note of part 1", 13 | 90 << 16, -1.0f,
         [&] { return parts.SelectedPart() == 1 && manager.IsPlayed() != 0; }},
        {"tempo", static_cast<long>(kHostNoNote), 140.0f, [&] { return parts.Playback().Tempo() == 140.0f; }},
        {"note of part 2", 14 | 90 << 16, -1.0f,
         [&] { return parts.SelectedPart() == 2 && manager.IsPlayed() != 0; }},
        {"stop", static_cast<long>(kHostStop), -1.0f, [&] { return manager.IsPlayed() == 0; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        HANDLE held = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        HANDLE letGo = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        std::thread holder([&] {
            CLock lock(parts.Song()->GetSyncObj(), 1);
            SetEvent(held);
            WaitForSingleObject(letGo, 20000);
        });
        ASSERT_EQ(WaitForSingleObject(held, 5000), WAIT_OBJECT_0);
        HostNote note{manager.notifyProc, manager.notifyUser, c.code};
        note.tempo = c.tempo;
        HANDLE thread = CreateThread(nullptr, 0, &deliverHostNote, &note, 0, nullptr);
        ASSERT_NE(thread, nullptr);
        // Well inside the holder's 20 s: a thread that waited for the lock
        // does not come back before it is let go.
        const bool answered = WaitForSingleObject(thread, 10000) == WAIT_OBJECT_0;
        SetEvent(letGo);
        holder.join();
        EXPECT_TRUE(pumpUntil([&] { return WaitForSingleObject(thread, 0) != WAIT_TIMEOUT; }));
        CloseHandle(thread);
        CloseHandle(held);
        CloseHandle(letGo);
        EXPECT_TRUE(answered) << "the provider's thread waited for the song lock";
        EXPECT_EQ(note.allocations, 0);
        // It waits for the window's thread no longer than the hold's bound.
        EXPECT_LE(note.longestWaitBound, HostNewsHandOver::kHoldMs);
        EXPECT_EQ(note.lockWaits, 0);
        EXPECT_EQ(note.moduleCalls, 0);
        EXPECT_EQ(note.windowsCreated, 0);
        EXPECT_EQ(note.messagesPosted, 0);
        EXPECT_TRUE(pumpUntil(c.applied)) << "the window's thread did not apply it";
    }
    EXPECT_FALSE(testing_support::writeWindowPicture(parts.Handle(), "rallimoth_host_news_applied").empty());
}

// The hold of the host's thread for the window's, as long as a test needs
// it while it lives.
class HoldBound {
public:
    explicit HoldBound(DWORD milliseconds) : before_(HostNewsHandOver::SetHoldBound(milliseconds)) {}
    ~HoldBound() { HostNewsHandOver::SetHoldBound(before_); }

private:
    DWORD before_;
};

// A host's note holds the provider's thread (and the host with it) until
// the window's thread has switched and started the part: the request that
// carries the note renders the new part.
TEST_F(PartsWindowTest, AHostsNoteHoldsTheProvidersThreadUntilThePartStarted)
{
    PartsWindow &parts = open(true);
    ASSERT_TRUE(parts.FinishSetUp());
    runQueuedMessages(); // the first run's output chooser, cancelled
    ASSERT_NE(manager.notifyProc, nullptr);
    HoldBound patient(20000);
    HostNote note{manager.notifyProc, manager.notifyUser, 13 | 90 << 16};
    note.manager = &manager;
    HANDLE thread = CreateThread(nullptr, 0, &deliverHostNote, &note, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    EXPECT_TRUE(pumpUntil([&] { return WaitForSingleObject(thread, 0) != WAIT_TIMEOUT; }));
    CloseHandle(thread);
    EXPECT_TRUE(note.playedOnReturn) << "the host went on before the part started";
    EXPECT_EQ(parts.SelectedPart(), 1);
    EXPECT_EQ(parts.Song()->playStartTick, 0);
    runQueuedMessages();
    EXPECT_FALSE(testing_support::writeWindowPicture(parts.Handle(), "rallimoth_host_note_held").empty());
}

// A tempo, bend or modulation from the host changes nothing its request
// plays: the provider's thread goes on at once while the window's thread
// runs no messages (a style loading, a dialog opening), and the window
// applies them once it runs them.
TEST_F(PartsWindowTest, AHostsTempoBendOrModulationNeverWaitsForTheWindowsThread)
{
    PartsWindow &parts = open(true);
    ASSERT_TRUE(parts.FinishSetUp());
    runQueuedMessages(); // the first run's output chooser, cancelled
    ASSERT_NE(manager.notifyProc, nullptr);
    installHostThreadCounters();
    HoldBound patient(20000);
    const float tempo = parts.Playback().Tempo();
    const struct {
        const char *what;
        float tempo;
        long bend, mod;
    } cases[] = {
        {"the unchanged tempo the bridge sends again", tempo, kHostUnchanged, kHostUnchanged},
        {"a new tempo", 140.0f, kHostUnchanged, kHostUnchanged},
        {"a bend sweep's step", -1.0f, 5000, kHostUnchanged},
        {"its next step", -1.0f, 5200, kHostUnchanged},
        {"a modulation", -1.0f, kHostUnchanged, 70},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        HostNote news{manager.notifyProc, manager.notifyUser, static_cast<long>(kHostNoNote)};
        news.tempo = c.tempo;
        news.bend = c.bend;
        news.mod = c.mod;
        HANDLE thread = CreateThread(nullptr, 0, &deliverHostNote, &news, 0, nullptr);
        ASSERT_NE(thread, nullptr);
        EXPECT_EQ(WaitForSingleObject(thread, 10000), WAIT_OBJECT_0) << "the host waited for the window";
        while (WaitForSingleObject(thread, 0) == WAIT_TIMEOUT)
            runQueuedMessages();
        CloseHandle(thread);
        EXPECT_EQ(news.blockingWaits, 0);
        EXPECT_EQ(news.allocations, 0);
    }
    EXPECT_EQ(parts.Playback().Tempo(), tempo) << "applied before the window's thread ran";
    EXPECT_TRUE(pumpUntil([&] { return parts.Playback().Tempo() == 140.0f; }));
    EXPECT_FALSE(manager.IsPlayed());
    runQueuedMessages();
    EXPECT_FALSE(testing_support::writeWindowPicture(parts.Handle(), "rallimoth_host_tempo_unheld").empty());
}

// A note the window's thread applies late (it ran no messages within the
// hold) starts its part as if at the note's own place in the host's
// timeline: the engine's frame count when it came.
TEST_F(PartsWindowTest, ANoteAppliedLateStartsAsIfAtItsPlace)
{
    PartsWindow &parts = open(true);
    ASSERT_TRUE(parts.FinishSetUp());
    runQueuedMessages(); // the first run's output chooser, cancelled
    ASSERT_NE(manager.notifyProc, nullptr);
    manager.framesRendered = 100000;
    HostNote note{manager.notifyProc, manager.notifyUser, 13 | 90 << 16};
    HANDLE thread = CreateThread(nullptr, 0, &deliverHostNote, &note, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    EXPECT_EQ(WaitForSingleObject(thread, 5000), WAIT_OBJECT_0) << "the host was held past the bound";
    CloseHandle(thread);
    EXPECT_FALSE(manager.IsPlayed());
    manager.framesRendered = 100000 + 11025;
    int64_t startFrame = -2;
    manager.onStartPlayback = [&] { startFrame = parts.Song()->startFrame; };
    EXPECT_TRUE(pumpUntil([&] { return manager.IsPlayed() != 0; }));
    EXPECT_EQ(parts.SelectedPart(), 1);
    EXPECT_EQ(parts.Song()->playStartTick, 0);
    EXPECT_EQ(startFrame, 100000);
    EXPECT_EQ(parts.Song()->startFrame, -1) << "left for a later start";
    runQueuedMessages();
    EXPECT_FALSE(testing_support::writeWindowPicture(parts.Handle(), "rallimoth_host_note_late").empty());
}

// The frames the host played without the engine (it was late) come from
// the provider's thread before the host's next news: the engine's frame
// count goes on by them at once, on that thread alone and without taking
// from the heap or waiting, so that the next note stands for its place in
// the host's timeline; what plays goes on as it was.
TEST_F(PartsWindowTest, FramesTheHostPlayedWithoutTheEngineMoveItsFrameCount)
{
    PartsWindow &parts = open(true);
    ASSERT_TRUE(parts.FinishSetUp());
    runQueuedMessages(); // the first run's output chooser, cancelled
    installHostThreadCounters();
    SendMessageA(parts.Handle(), WM_KEYDOWN, VK_SPACE, 0);
    ASSERT_TRUE(manager.IsPlayed());
    manager.framesRendered = 100000;
    const size_t logged = manager.log.size();
    const int part = parts.SelectedPart();
    HostNote without{manager.notifyProc, manager.notifyUser, Halvorin::kNoteFramesWithout};
    without.position = 6912;
    without.manager = &manager;
    ASSERT_TRUE(deliverOnProviderThread(without));
    EXPECT_EQ(manager.framesRendered, 106912);
    EXPECT_EQ(without.allocations, 0);
    EXPECT_EQ(without.blockingWaits, 0);
    EXPECT_EQ(without.windowsCreated, 0);
    runQueuedMessages();
    EXPECT_EQ(manager.log.size(), logged) << "nothing stopped or started";
    EXPECT_TRUE(manager.IsPlayed());
    EXPECT_EQ(parts.SelectedPart(), part);
}

// More news than the ring holds while the window's thread runs no
// messages: what the ring took applies in order, and the rest joins the
// ring's last news, so the last code and the last tempo still do, last.
TEST_F(PartsWindowTest, NewsPastAFullRingKeepsItsLastCodeAndTempo)
{
    PartsWindow &parts = open(true);
    ASSERT_TRUE(parts.FinishSetUp());
    runQueuedMessages(); // the first run's output chooser, cancelled
    ASSERT_NE(manager.notifyProc, nullptr);
    std::thread provider([&] {
        for (long n = 0; n < 80; ++n)
            manager.notifyProc(manager.notifyUser, (60 + n % 12) | 90 << 16, 0, -1.0f, kHostUnchanged,
                               kHostUnchanged);
        manager.notifyProc(manager.notifyUser, static_cast<long>(kHostStop), 0, 150.0f, kHostUnchanged,
                           kHostUnchanged);
    });
    provider.join();
    EXPECT_FALSE(manager.IsPlayed()) << "nothing applied before the window's thread ran";
    EXPECT_TRUE(pumpUntil([&] { return parts.Playback().Tempo() == 150.0f; }));
    EXPECT_FALSE(manager.IsPlayed()) << "the last code, a stop, came last";
    EXPECT_EQ(parts.SelectedPart(), 79 % 12) << "on the last note's part";
    EXPECT_EQ(std::count(manager.log.begin(), manager.log.end(), "start playback"), 64)
        << "each note in the ring started its part (the news past the full ring joined the last: its "
           "part switched to the last note's, then the stop)";
    EXPECT_FALSE(
        testing_support::writeWindowPicture(parts.Handle(), "rallimoth_host_news_past_ring").empty());
}

// A stop or a part's note that found the ring full is still applied when
// the host's later news, past the full ring too, carries only a tempo, a
// bend or a modulation.
TEST_F(PartsWindowTest, NewsPastAFullRingKeepsItsCodeWhenLaterNewsCarriesNone)
{
    PartsWindow &parts = open(true);
    ASSERT_TRUE(parts.FinishSetUp());
    runQueuedMessages(); // the first run's output chooser, cancelled
    ASSERT_NE(manager.notifyProc, nullptr);
    const struct {
        const char *what;
        long code;
        float tempo;
        long bend;
        long mod;
    } cases[] = {
        {"a stop, then a tempo", static_cast<long>(kHostStop), 150.0f, kHostUnchanged, kHostUnchanged},
        {"a stop, then a bend", static_cast<long>(kHostStop), -1.0f, 9000, kHostUnchanged},
        {"a stop, then a modulation", static_cast<long>(kHostStop), -1.0f, kHostUnchanged, 64},
        {"part 6's note, then a tempo", 65 | 90 << 16, 120.0f, kHostUnchanged, kHostUnchanged},
        {"part 6's note, then a bend", 65 | 90 << 16, -1.0f, 7000, kHostUnchanged},
        {"part 6's note, then a modulation", 65 | 90 << 16, -1.0f, kHostUnchanged, 30},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Stopped on part 1 (applied at once on the window's thread).
        manager.notifyProc(manager.notifyUser, 60 | 90 << 16, 0, -1.0f, kHostUnchanged, kHostUnchanged);
        manager.notifyProc(manager.notifyUser, static_cast<long>(kHostStop), 0, -1.0f, kHostUnchanged,
                           kHostUnchanged);
        ASSERT_FALSE(manager.IsPlayed());
        std::thread provider([&] {
            // The ring takes the first 64 notes (the last starts part 4).
            for (long n = 0; n < 80; ++n)
                manager.notifyProc(manager.notifyUser, (60 + n % 12) | 90 << 16, 0, -1.0f, kHostUnchanged,
                                   kHostUnchanged);
            manager.notifyProc(manager.notifyUser, c.code, 0, -1.0f, kHostUnchanged, kHostUnchanged);
            manager.notifyProc(manager.notifyUser, static_cast<long>(kHostNoNote), 0, c.tempo, c.bend, c.mod);
        });
        provider.join();
        // The window's thread was woken by the first news recorded.
        runQueuedMessages();
        if (c.code == static_cast<long>(kHostStop)) {
            EXPECT_FALSE(manager.IsPlayed()) << "the stop was lost";
        } else {
            EXPECT_TRUE(manager.IsPlayed());
            EXPECT_EQ(parts.SelectedPart(), 5) << "the note's part was lost";
        }
        if (c.tempo > 0.0f) {
            EXPECT_EQ(parts.Playback().Tempo(), c.tempo);
        }
    }
    EXPECT_FALSE(
        testing_support::writeWindowPicture(parts.Handle(), "rallimoth_host_news_kept_code").empty());
    manager.notifyProc(manager.notifyUser, static_cast<long>(kHostStop), 0, -1.0f, kHostUnchanged,
                       kHostUnchanged);
}

// Under every chooser, dialog and popup the window is busy: it neither
// closes nor plays, whether by command, key, click or host note, and each
// chooser belongs to the window. Afterwards it plays again.
TEST_F(PartsWindowTest, ChoosersAndDialogsKeepTheWindowBusy)
{
    PartsWindow &parts = open(true);
    ASSERT_TRUE(parts.FinishSetUp());
    runQueuedMessages(); // the first run's output chooser, cancelled
    HWND h = parts.Handle();
    EXPECT_FALSE(parts.IsBusy());
    std::vector<std::string> seen;
    const auto tryToCloseAndPlay = [&](const char *step) {
        SCOPED_TRACE(step);
        seen.push_back(step);
        EXPECT_TRUE(parts.IsBusy());
        SendMessageA(h, WM_SYSCOMMAND, SC_CLOSE, 0);
        SendMessageA(h, WM_CLOSE, 0, 0);
        EXPECT_TRUE(IsWindow(h));
        EXPECT_NE(session.SoundManager(), nullptr) << "closed under the chooser";
        SendMessageA(h, WM_COMMAND, ID_PLAY, 0);
        SendMessageA(h, WM_KEYDOWN, VK_SPACE, 0);
        // The host's note switches the part, but starts nothing.
        manager.notifyProc(manager.notifyUser, 61 | 100 << 16, 0, -1.0f, kHostUnchanged, kHostUnchanged);
        EXPECT_FALSE(manager.IsPlayed());
        EXPECT_EQ(parts.SelectedPart(), 1);
        parts.Click(6 + 52 + 5, 28 + 26 + 5); // part 6
        EXPECT_EQ(parts.SelectedPart(), 1);
    };
    const int W = parts.NameWidth();
    database.chooseOutput = [&](PORTDESCR &) {
        tryToCloseAndPlay("output chooser");
        return false;
    };
    parts.Click(W + 85, 110);
    EXPECT_EQ(database.chooserOwner, h);
    database.chooserOwner = nullptr;
    database.choosePreset = [&] { tryToCloseAndPlay("preset chooser"); };
    parts.Click(W + 100, kRowsTop + 5);
    EXPECT_EQ(database.chooserOwner, h);
    database.chooserOwner = nullptr;
    database.chooseTemplate = [&](CSong *, std::vector<uint8_t> &) {
        tryToCloseAndPlay("template chooser");
        return false;
    };
    SendMessageA(h, WM_COMMAND, ID_TEMPLATE, 0);
    EXPECT_EQ(database.chooserOwner, h);
    {
        rallimoth_test::DialogAnswer answer(IDC_PLAYBACK_VELOCITY, [&](HWND dialog) {
            tryToCloseAndPlay("playback dialog");
            rallimoth_test::press(dialog, IDCANCEL);
        });
        SendMessageA(h, WM_COMMAND, ID_PLAYBACK, 0);
        EXPECT_TRUE(answer.answered());
    }
    SetFileDialogRunner([&](OPENFILENAMEA &, bool) {
        tryToCloseAndPlay("file dialog");
        return false;
    });
    SendMessageA(h, WM_COMMAND, ID_OPEN_STYLE, 0);
    SetFileDialogRunner({});
    auto old = SetPopupRunner([&](HMENU, POINT, HWND) {
        tryToCloseAndPlay("channel popup");
        return 0u;
    });
    parts.Click(W + 150, 110);
    SetPopupRunner(old);
    // Dropped files that are no part or style: the message about them.
    auto hook = setMessageBoxHook([&](HWND, const char *, const char *, UINT) {
        tryToCloseAndPlay("dropped files");
        return IDOK;
    });
    HGLOBAL drop = droppedFile("C:\\notes.txt");
    ASSERT_NE(drop, nullptr);
    SendMessageA(h, WM_DROPFILES, reinterpret_cast<WPARAM>(drop), 0);
    setMessageBoxHook(hook);
    EXPECT_EQ(seen,
              (std::vector<std::string>{"output chooser", "preset chooser", "template chooser",
                                        "playback dialog", "file dialog", "channel popup", "dropped files"}));

    EXPECT_FALSE(parts.IsBusy());
    EXPECT_TRUE(parts.IsBuilt());
    SendMessageA(h, WM_KEYDOWN, VK_SPACE, 0);
    EXPECT_TRUE(manager.IsPlayed());
}

// A step inside a step: a file dropped on the window while the result is
// dragged out is a step of its own (its message, answered), and when it
// ends the window stays busy for the rest of the drag, neither closing nor
// playing; after the drag it plays again.
TEST_F(PartsWindowTest, AStepInsideAStepLeavesTheWindowBusyUntilTheOuterEnds)
{
    PartsWindow &parts = open(true);
    ASSERT_TRUE(parts.FinishSetUp());
    runQueuedMessages(); // the first run's output chooser, cancelled
    HWND h = parts.Handle();
    int messages = 0;
    bool busyInside = false, busyAfter = false, closed = true, played = true;
    auto hook = setMessageBoxHook([&](HWND, const char *, const char *, UINT) {
        ++messages;
        busyInside = parts.IsBusy();
        return IDOK;
    });
    auto old = DrummerTransfer::setDragHook([&](IDataObject *, DWORD *effect) {
        HGLOBAL drop = droppedFile("C:\\notes.txt");
        SendMessageA(h, WM_DROPFILES, reinterpret_cast<WPARAM>(drop), 0);
        busyAfter = parts.IsBusy();
        SendMessageA(h, WM_SYSCOMMAND, SC_CLOSE, 0);
        SendMessageA(h, WM_KEYDOWN, VK_SPACE, 0);
        closed = !IsWindow(h) || session.SoundManager() == nullptr;
        played = manager.IsPlayed();
        *effect = DROPEFFECT_NONE;
        return DRAGDROP_S_CANCEL;
    });
    parts.Click(156 + 420, 110); // drag result
    DrummerTransfer::setDragHook(old);
    setMessageBoxHook(hook);
    EXPECT_EQ(messages, 1) << "the dropped file's message";
    EXPECT_TRUE(busyInside);
    EXPECT_TRUE(busyAfter) << "the inner step ended the outer one";
    EXPECT_FALSE(closed);
    EXPECT_FALSE(played);
    EXPECT_FALSE(parts.IsBusy());
    SendMessageA(h, WM_KEYDOWN, VK_SPACE, 0);
    EXPECT_TRUE(manager.IsPlayed());
}

// Under a popup the host's notes stop and switch the part (the program
// follows its host whatever dialog is open), only the start is refused; a
// stop is followed too.
TEST_F(PartsWindowTest, UnderAPopupTheHostsNotesStopAndSwitchButStartNothing)
{
    PartsWindow &parts = open(true);
    ASSERT_TRUE(parts.FinishSetUp());
    runQueuedMessages(); // the first run's output chooser, cancelled
    SendMessageA(parts.Handle(), WM_KEYDOWN, VK_SPACE, 0);
    ASSERT_TRUE(manager.IsPlayed());
    // The notes come with the engine's frame count.
    manager.framesRendered = 100000;
    bool playedOnNote = true, playedOnSecondNote = true;
    int partOnNote = -1, partOnSecondNote = -1;
    auto old = SetPopupRunner([&](HMENU, POINT, HWND) {
        manager.notifyProc(manager.notifyUser, 62 | 100 << 16, 0, 140.0f, kHostUnchanged, kHostUnchanged);
        playedOnNote = manager.IsPlayed();
        partOnNote = parts.SelectedPart();
        manager.notifyProc(manager.notifyUser, static_cast<long>(kHostStop), 0, -1.0f, kHostUnchanged,
                           kHostUnchanged);
        manager.notifyProc(manager.notifyUser, 67 | 100 << 16, 0, -1.0f, kHostUnchanged, kHostUnchanged);
        playedOnSecondNote = manager.IsPlayed();
        partOnSecondNote = parts.SelectedPart();
        return 0u;
    });
    parts.Click(parts.NameWidth() + 150, 110); // the channel popup
    SetPopupRunner(old);
    EXPECT_FALSE(playedOnNote) << "the note stopped playback and started nothing";
    EXPECT_EQ(partOnNote, 2);
    EXPECT_FALSE(playedOnSecondNote);
    EXPECT_EQ(partOnSecondNote, 7);
    EXPECT_EQ(parts.SelectedPart(), 7);
    EXPECT_FALSE(manager.IsPlayed()) << "nothing started once the popup was gone";
    runQueuedMessages();
    EXPECT_FALSE(
        testing_support::writeWindowPicture(parts.Handle(), "rallimoth_host_notes_under_popup").empty());
    // The tempo the host changed meanwhile is not lost: the provider tells
    // only changes, so it applies once the popup is gone.
    EXPECT_EQ(parts.Playback().Tempo(), 140.0f);
    // The user's next start is the user's own: from the part's beginning,
    // standing for no frame of the host's (nothing rendered since the
    // notes is caught up with).
    manager.framesRendered += 30000;
    int64_t startFrame = -2;
    long startTick = -2;
    manager.onStartPlayback = [&] {
        startFrame = parts.Song()->startFrame;
        startTick = parts.Song()->playStartTick;
    };
    SendMessageA(parts.Handle(), WM_KEYDOWN, VK_SPACE, 0);
    EXPECT_TRUE(manager.IsPlayed());
    EXPECT_EQ(startFrame, -1);
    EXPECT_EQ(startTick, 0);
    manager.onStartPlayback = nullptr;
    SendMessageA(parts.Handle(), WM_KEYDOWN, VK_SPACE, 0);
}

// Tempo, bend and modulation changed under a chooser: the last of each
// applies when it closes, once.
TEST_F(PartsWindowTest, TheHostsLastTempoBendAndModulationApplyWhenTheChooserCloses)
{
    PartsWindow &parts = open(true);
    ASSERT_TRUE(parts.FinishSetUp());
    runQueuedMessages(); // the first run's output chooser, cancelled
    float tempoUnder = 0.0f;
    long bendUnder = -1;
    database.chooseOutput = [&](PORTDESCR &) {
        manager.notifyProc(manager.notifyUser, static_cast<long>(kHostNoNote), 0, 120.0f, 100,
                           kHostUnchanged);
        manager.notifyProc(manager.notifyUser, static_cast<long>(kHostNoNote), 0, 130.0f, kHostUnchanged, 40);
        manager.notifyProc(manager.notifyUser, static_cast<long>(kHostNoNote), 0, -1.0f, 200, kHostUnchanged);
        tempoUnder = parts.Playback().Tempo();
        bendUnder = parts.Playback().LastBend();
        return false;
    };
    SendMessageA(parts.Handle(), WM_COMMAND, ID_OUT_PORT, 0);
    EXPECT_EQ(tempoUnder, 100.0f) << "nothing changes under the chooser";
    EXPECT_EQ(bendUnder, 0);
    EXPECT_EQ(parts.Playback().Tempo(), 130.0f);
    EXPECT_EQ(parts.Playback().LastBend(), 200);
    EXPECT_FALSE(manager.IsPlayed());
}

int childWindows(HWND window)
{
    int count = 0;
    for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        ++count;
    return count;
}

// Once the parts are set up (and the output chooser they open by
// themselves is gone) the parts window has the keys: Space plays with no
// click first.
TEST_F(PartsWindowTest, RealKeysPlayAtOnceOnceThePartsAreSetUp)
{
    PartsWindow &parts = open(true);
    ASSERT_TRUE(parts.FinishSetUp());
    runQueuedMessages(); // the first run's output chooser, cancelled
    ASSERT_EQ(std::count(database.log.begin(), database.log.end(), "choose out"), 1);
    HWND h = parts.Handle();
    EXPECT_TRUE(pumpUntil([h] {
        const HWND focus = GetFocus();
        return GetForegroundWindow() == h && (focus == h || IsChild(h, focus));
    })) << "the parts window has the keys";
    sendKeys({VK_SPACE});
    EXPECT_TRUE(pumpUntil([&] { return manager.IsPlayed(); })) << "Space plays";
    EXPECT_FALSE(testing_support::writeWindowPicture(h, "rallimoth_parts_keys_at_start").empty());
}

// The keys of the parts window reach it wherever a click left the focus:
// in the parts window (where the dialog hands it to a control of its
// own), in a docked editor's drummer panel, and Enter and Esc close
// nothing there.
TEST_F(PartsWindowTest, RealKeysReachThePartsWindowWhereverAClickLeftTheFocus)
{
    PartsWindow &parts = open(true);
    ASSERT_TRUE(parts.FinishSetUp());
    runQueuedMessages(); // the first run's output chooser, cancelled
    HWND h = parts.Handle();
    SetForegroundWindow(h);
    sendClick(h, 40, 15); // the "Parts" header: nothing but the focus
    ASSERT_TRUE(pumpUntil([h] { return GetForegroundWindow() == h; }));
    const HWND focusInParts = GetFocus();
    EXPECT_TRUE(focusInParts == h || IsChild(h, focusInParts));

    sendKeys({VK_CONTROL, '5'});
    EXPECT_TRUE(pumpUntil([&] { return parts.CurrentPart() == 4; })) << "Ctrl+5";
    sendKeys({VK_CONTROL, VK_OEM_PLUS});
    EXPECT_TRUE(pumpUntil([&] { return parts.CurrentPart() == 5; })) << "Ctrl+plus";
    sendKeys({VK_CONTROL, '0'});
    EXPECT_TRUE(pumpUntil([&] { return parts.CurrentPart() == 9; })) << "Ctrl+0";
    sendKeys({VK_CONTROL, VK_OEM_MINUS});
    EXPECT_TRUE(pumpUntil([&] { return parts.CurrentPart() == 8; })) << "Ctrl+minus";
    sendKeys({VK_SPACE});
    EXPECT_TRUE(pumpUntil([&] { return manager.IsPlayed(); })) << "Space plays";
    sendKeys({VK_RETURN});
    sendKeys({VK_ESCAPE});
    runQueuedMessages();
    EXPECT_TRUE(IsWindowVisible(h));

    // A click on the docked editor leaves the focus in the drummer's panel.
    HWND editor = parts.EditorWindow(parts.FrontEditor());
    ASSERT_TRUE(IsWindowVisible(editor));
    sendClick(editor, 5, 5);
    ASSERT_TRUE(pumpUntil([editor] { return IsChild(editor, GetFocus()) || GetFocus() == editor; }));
    sendKeys({VK_CONTROL, '3'});
    EXPECT_TRUE(pumpUntil([&] { return parts.CurrentPart() == 2 && manager.IsPlayed(); }))
        << "Ctrl+3 switches and plays on";
    sendKeys({VK_SPACE});
    EXPECT_TRUE(pumpUntil([&] { return !manager.IsPlayed(); })) << "Space stops";
    sendKeys({VK_ESCAPE});
    runQueuedMessages();
    EXPECT_TRUE(IsWindowVisible(editor)) << "Esc closes no drummer panel";
    EXPECT_NE(GetWindow(editor, GW_CHILD), nullptr);
}

// The first window below root (at any depth) that the test accepts.
template <typename Test> HWND findWindowBelow(HWND root, Test test)
{
    struct Search {
        Test &test;
        HWND found = nullptr;
    } search{test};
    EnumChildWindows(
        root,
        [](HWND candidate, LPARAM data) -> BOOL {
            auto &s = *reinterpret_cast<Search *>(data);
            if (!s.test(candidate))
                return TRUE;
            s.found = candidate;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

bool isOfClass(HWND window, const char *kind)
{
    char name[64] = {};
    GetClassNameA(window, name, sizeof(name));
    return lstrcmpiA(name, kind) == 0;
}

std::string windowText(HWND window)
{
    char text[MAX_PATH] = {};
    GetWindowTextA(window, text, MAX_PATH);
    return text;
}

// The path of a file of this name in the folder or below it; empty when none.
std::string findFileBelow(const std::string &folder, const std::string &name)
{
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return {};
    std::string path;
    do {
        const std::string entry = found.cFileName;
        if (entry == "." || entry == "..")
            continue;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            path = findFileBelow(folder + "\\" + entry, name);
        else if (lstrcmpiA(entry.c_str(), name.c_str()) == 0)
            path = folder + "\\" + entry;
    } while (path.empty() && FindNextFileA(search, &found));
    FindClose(search);
    return path;
}

// Brings the editor to the front with Ctrl+Down, as a user would.
bool bringEditorToFront(PartsWindow &parts, int editor)
{
    for (int step = 0; step < 4 && parts.FrontEditor() != editor; ++step) {
        const int before = parts.FrontEditor();
        sendKeys({VK_CONTROL, VK_DOWN});
        if (!pumpUntil([&] { return parts.FrontEditor() != before; }))
            return false;
    }
    return parts.FrontEditor() == editor;
}

// The parts window's keys reach it from every drummer's docked editor,
// the loop-slice drummer's too, whose own Ctrl+digit picks a quick pad,
// and still after the editor floated and docked again (a panel opened
// later hooks the thread's messages ahead of the parts window).
TEST_F(PartsWindowTest, RealKeysReachThePartsWindowFromEveryDockedEditorAlsoAfterAFloat)
{
    PartsWindow &parts = open(true);
    ASSERT_TRUE(parts.FinishSetUp());
    runQueuedMessages(); // the first run's output chooser, cancelled
    const struct {
        int editor;
        bool floatedFirst;
        WORD digit;
        int part;
    } cases[] = {
        {0, false, '2', 1}, {1, false, '3', 2}, {2, false, '4', 3},
        {0, true, '5', 4},  {1, true, '6', 5},  {2, true, '2', 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE("editor " + std::to_string(c.editor) + (c.floatedFirst ? " floated and docked" : ""));
        if (c.floatedFirst) {
            for (int i = 0; i < 2; ++i) // the dock column of the drummer's row
                parts.Click(156 + 120, 28 + 26 * c.editor + 5);
            ASSERT_TRUE(parts.Docked(c.editor));
        }
        SetForegroundWindow(parts.Handle());
        ASSERT_TRUE(bringEditorToFront(parts, c.editor));
        HWND editor = parts.EditorWindow(c.editor);
        ASSERT_TRUE(IsWindowVisible(editor));
        sendClick(editor, 3, 3); // no control there, only the focus
        ASSERT_TRUE(pumpUntil([editor] { return IsChild(editor, GetFocus()); }));
        sendKeys({VK_CONTROL, c.digit});
        EXPECT_TRUE(pumpUntil([&] { return parts.CurrentPart() == c.part; }));
        EXPECT_TRUE(IsChild(parts.EditorWindow(c.editor), GetFocus()) ||
                    GetFocus() == parts.EditorWindow(c.editor))
            << "the switch leaves the focus in the editor";
    }
    EXPECT_FALSE(
        testing_support::writeWindowPicture(parts.EditorWindow(0), "rallimoth_keys_after_a_dock").empty());
}

// A drag of a file list that drops wherever the cursor is, as a file
// manager's drag ends where the user lets go.
class DropWhereTheCursorIs final : public IDropSource {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void **out) override
    {
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDropSource)) {
            *out = this;
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    // The drag passes over the target a few times before it drops.
    HRESULT STDMETHODCALLTYPE QueryContinueDrag(BOOL, DWORD) override
    {
        return ++asked_ < 4 ? S_OK : DRAGDROP_S_DROP;
    }
    HRESULT STDMETHODCALLTYPE GiveFeedback(DWORD) override { return DRAGDROP_S_USEDEFAULTCURSORS; }

    // The effect the drop ended with, from a source that offers these.
    static DWORD Drop(const std::string &path, DWORD offered = DROPEFFECT_COPY)
    {
        DropWhereTheCursorIs source;
        IDataObject *data =
            DrummerTransfer::createDataObject({{CF_HDROP, DrummerTransfer::fileDropList(path)}});
        DWORD effect = DROPEFFECT_NONE;
        if (data) {
            DoDragDrop(data, &source, offered, &effect);
            data->Release();
        }
        return effect;
    }

private:
    int asked_ = 0;
};

// Part and style files dragged onto the parts window (as a file manager
// drags them, through OLE) open; a file of another kind is named and
// nothing changes. The program only reads them: a source that offers a
// copy gets a copy, one that offers a link a link, and one that offers
// only a move is refused (it would delete the file), nothing opened.
TEST_F(PartsWindowTest, RealDragsOfPartAndStyleFilesOpenThemAndOthersAreNamed)
{
    PartsWindow &parts = open(true);
    ASSERT_TRUE(parts.FinishSetUp());
    runQueuedMessages(); // the first run's output chooser, cancelled
    HWND window = parts.Handle();
    testing_support::TempFolder temp;
    const std::string style = temp.file("dropped.qns");
    const std::string part = temp.file("dropped.qnp");
    const std::string text = temp.file("notes.txt");
    testing_support::writeFile(text, "six b.");
    std::string answer;
    SetFileDialogRunner([&](OPENFILENAMEA &dialog, bool) {
        lstrcpynA(dialog.lpstrFile, answer.c_str(), static_cast<int>(dialog.nMaxFile));
        return true;
    });
    SendMessageA(window, WM_COMMAND, ID_MEASURES_1 + 5, 0); // part 1: 6 measures
    answer = style;
    SendMessageA(window, WM_COMMAND, ID_SAVE_STYLE, 0);
    SendMessageA(window, WM_COMMAND, ID_MEASURES_1 + 3, 0); // 4 measures
    answer = part;
    SendMessageA(window, WM_COMMAND, ID_SAVE_PART, 0);
    SetFileDialogRunner({});
    SendMessageA(window, WM_COMMAND, ID_MEASURES_1 + 1, 0);

    SetForegroundWindow(window);
    sendMove(window, 60, 60); // over the part grid
    ASSERT_TRUE(pumpUntil([window] {
        POINT at{};
        GetCursorPos(&at);
        return WindowFromPoint(at) == window;
    }));
    const struct {
        std::string file;
        DWORD offered;
        DWORD answered;
        int length;
        std::vector<std::string> told;
    } cases[] = {
        {text,
         DROPEFFECT_COPY,
         DROPEFFECT_COPY,
         2,
         {"Invalid file(s).\n\n" + text +
          "\nIt is no part file (.qnp, .qn3) or style file (.qns, .qn3x12): nothing was opened."}},
        {style, DROPEFFECT_MOVE, DROPEFFECT_NONE, 2, {}},
        {style, DROPEFFECT_COPY | DROPEFFECT_MOVE, DROPEFFECT_COPY, 6, {}},
        {part, DROPEFFECT_MOVE | DROPEFFECT_LINK, DROPEFFECT_LINK, 4, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file + " offered " + std::to_string(c.offered));
        shown.texts.clear();
        SendMessageA(window, WM_COMMAND, ID_MEASURES_1 + 1, 0);
        EXPECT_EQ(DropWhereTheCursorIs::Drop(c.file, c.offered), c.answered);
        // What a drop hands the window is posted before the drag ends.
        runQueuedMessages();
        EXPECT_TRUE(pumpUntil([&] { return parts.PartLength(0) == c.length && shown.texts == c.told; }))
            << "length " << parts.PartLength(0);
        EXPECT_TRUE(testing_support::fileExists(c.file));
    }
    char title[128] = {};
    GetWindowTextA(window, title, sizeof(title));
    EXPECT_STREQ(title, "Rallimoth Omvel - dropped");
}

// A name typed into the loop-slice drummer's loop browser keeps its
// spaces and ends with the numeric pad's Enter: the loop is saved under
// it, and Space starts no playback meanwhile.
TEST_F(PartsWindowTest, RealKeysTypeANameWithASpaceIntoTheLoopBrowser)
{
    const std::string loops = distFolder() + "\\Loops";
    if (const std::string left = findFileBelow(loops, "take two.vpl"); !left.empty())
        DeleteFileA(left.c_str()); // a run stopped half-way left it
    PartsWindow &parts = open(true);
    ASSERT_TRUE(parts.FinishSetUp());
    runQueuedMessages(); // the first run's output chooser, cancelled
    ASSERT_TRUE(bringEditorToFront(parts, 0));
    HWND editor = parts.EditorWindow(0);
    HWND combo = findWindowBelow(editor, [](HWND w) { return GetDlgCtrlID(w) == 4012; }); // the loop combo
    ASSERT_NE(combo, nullptr);
    // A click into the combo's text opens a name there.
    RECT place{};
    GetClientRect(combo, &place);
    sendClick(combo, place.right / 3, place.bottom / 2);
    ASSERT_TRUE(pumpUntil([combo] { return GetFocus() == combo && isTakingText(combo); })) << "a name opens";

    for (WORD key :
         {WORD{'T'}, WORD{'A'}, WORD{'K'}, WORD{'E'}, WORD{VK_SPACE}, WORD{'T'}, WORD{'W'}, WORD{'O'}})
        sendKeys({key});
    EXPECT_TRUE(pumpUntil([combo] { return windowText(combo) == "take two"; })) << windowText(combo);
    EXPECT_FALSE(testing_support::writeWindowPicture(editor, "rallimoth_loop_name_typed").empty());
    sendExtendedKey(VK_RETURN);
    std::string saved;
    EXPECT_TRUE(pumpUntil([&] { return !(saved = findFileBelow(loops, "take two.vpl")).empty(); }))
        << "saved under the typed name";
    EXPECT_TRUE(pumpUntil([combo] { return windowText(combo) == "take two"; })) << "the new loop is selected";
    EXPECT_FALSE(manager.IsPlayed()) << "Space typed, it played nothing";
    if (!saved.empty())
        DeleteFileA(saved.c_str());
}

// Esc cancels the fill drummer's inline number editor and its pattern
// folders' label edit inside the program.
TEST_F(PartsWindowTest, RealKeysEscCancelsANumberEditAndALabelEdit)
{
    PartsWindow &parts = open(true);
    ASSERT_TRUE(parts.FinishSetUp());
    runQueuedMessages(); // the first run's output chooser, cancelled
    ASSERT_TRUE(bringEditorToFront(parts, 1));
    HWND editor = parts.EditorWindow(1);
    HWND tree = findWindowBelow(editor, [](HWND w) { return isOfClass(w, WC_TREEVIEWA); });
    ASSERT_NE(tree, nullptr);
    HWND panel = GetParent(GetParent(tree)); // the patterns view's window is the panel's child
    IQN3Request *fill = parts.Drummers().Request(0, 1);
    ASSERT_NE(fill, nullptr);
    LONG measure = -1;
    ASSERT_EQ(fill->GetParam(QN3FillMeasure, -1, &measure), S_OK);

    // A double click on the "Play fill in ... measure" field opens its editor.
    sendDoubleClick(panel, 336, 9);
    HWND numberEdit = nullptr;
    ASSERT_TRUE(pumpUntil([&] {
        numberEdit = findWindowBelow(panel, [](HWND w) { return isOfClass(w, "Edit") && GetFocus() == w; });
        return numberEdit != nullptr;
    })) << "the number editor opens";
    sendKeys({'7'});
    EXPECT_TRUE(pumpUntil([&] { return windowText(numberEdit) == "7"; }));
    sendKeys({VK_ESCAPE});
    EXPECT_TRUE(pumpUntil([&] { return !IsWindow(numberEdit); })) << "Esc closes the number editor";
    LONG after = -1;
    EXPECT_EQ(fill->GetParam(QN3FillMeasure, -1, &after), S_OK);
    EXPECT_EQ(after, measure) << "and the typed number is dropped";

    // The label edit of a folder of the user's (not in a volume).
    HTREEITEM folder = nullptr;
    char text[MAX_PATH] = {};
    for (HTREEITEM item = TreeView_GetRoot(tree); item && !folder;
         item = TreeView_GetNextSibling(tree, item)) {
        TVITEMA info{};
        info.mask = TVIF_TEXT;
        info.hItem = item;
        info.pszText = text;
        info.cchTextMax = MAX_PATH;
        if (TreeView_GetItem(tree, &info) && std::strcmp(text, "Funk") == 0)
            folder = item;
    }
    ASSERT_NE(folder, nullptr);
    SetFocus(tree);
    HWND labelEdit = TreeView_EditLabel(tree, folder);
    ASSERT_NE(labelEdit, nullptr);
    sendKeys({'X'});
    sendKeys({VK_SPACE});
    EXPECT_TRUE(pumpUntil([&] { return windowText(labelEdit) == "x "; })) << windowText(labelEdit);
    EXPECT_FALSE(testing_support::writeWindowPicture(editor, "rallimoth_fill_label_edit").empty());
    EXPECT_FALSE(manager.IsPlayed()) << "Space typed into the label";
    sendKeys({VK_ESCAPE});
    EXPECT_TRUE(pumpUntil([&] { return TreeView_GetEditControl(tree) == nullptr; })) << "Esc ends the edit";
    if (TreeView_GetEditControl(tree))
        TreeView_EndEditLabelNow(tree, TRUE); // never rename the shipped folder
    TVITEMA info{};
    info.mask = TVIF_TEXT;
    info.hItem = folder;
    info.pszText = text;
    info.cchTextMax = MAX_PATH;
    ASSERT_TRUE(TreeView_GetItem(tree, &info));
    EXPECT_STREQ(text, "Funk") << "and keeps the name";
    EXPECT_NE(GetFileAttributesA((distFolder() + "\\Fills\\Funk").c_str()), INVALID_FILE_ATTRIBUTES);
}

// Whether two pictures agree inside the area.
bool sameInside(const testing_support::WindowPicture &a, const testing_support::WindowPicture &b, RECT area)
{
    for (int y = area.top; y < area.bottom; ++y)
        for (int x = area.left; x < area.right; ++x)
            if (a.at(x, y) != b.at(x, y))
                return false;
    return true;
}

// A real click on the metronome or the loop button shows the button's new
// state at once: what is on the screen becomes what the window paints for
// its new state, without anything else painting it again.
TEST_F(PartsWindowTest, RealClicksOnTheToolbarButtonsShowTheirNewStateAtOnce)
{
    PartsWindow &parts = open(true);
    ASSERT_TRUE(parts.FinishSetUp());
    runQueuedMessages(); // the first run's output chooser, cancelled
    HWND h = parts.Handle();
    SetForegroundWindow(h);
    ASSERT_TRUE(pumpUntil([h] { return GetForegroundWindow() == h && !GetUpdateRect(h, nullptr, FALSE); }));
    const int W = parts.NameWidth();
    struct Button {
        const char *name;
        RECT area;
        std::function<bool()> on;
    };
    const Button buttons[] = {
        {"metronome", {W + 434, 106, W + 460, 133}, [&] { return parts.Metronome(); }},
        {"loop", {W + 512, 106, W + 538, 133}, [&] { return parts.Loop(); }},
    };
    for (const Button &button : buttons) {
        SCOPED_TRACE(button.name);
        const bool was = button.on();
        const testing_support::WindowPicture before = testing_support::shownWindow(h);
        sendClick(h, (button.area.left + button.area.right) / 2, (button.area.top + button.area.bottom) / 2);
        ASSERT_TRUE(pumpUntil([&] { return button.on() != was; }));
        // The new state's look, painted for the comparison only.
        const testing_support::WindowPicture wanted = testing_support::printWindow(h);
        ASSERT_FALSE(sameInside(before, wanted, button.area)) << "the two states look alike";
        EXPECT_TRUE(pumpUntil([&] {
            return sameInside(testing_support::shownWindow(h), wanted, button.area);
        })) << "the screen still shows the old state";
    }
    EXPECT_FALSE(
        testing_support::writePicture(testing_support::shownWindow(h), "rallimoth_toolbar_clicked").empty());
}

HWND tooltipOf(HWND window)
{
    struct Find {
        HWND owner;
        HWND found = nullptr;
    } find{window};
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND candidate, LPARAM data) -> BOOL {
            auto &f = *reinterpret_cast<Find *>(data);
            char kind[32] = {};
            GetClassNameA(candidate, kind, sizeof(kind));
            if (lstrcmpiA(kind, TOOLTIPS_CLASSA) == 0 && GetWindow(candidate, GW_OWNER) == f.owner) {
                f.found = candidate;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&find));
    return find.found;
}

// The tooltip of the control that opens a popup goes before the popup
// shows, and stays away while the mouse rests on that control afterwards;
// on another control it comes back.
TEST_F(PartsWindowTest, TheTooltipGoesUnderAPopupAndComesBackOnAnotherControl)
{
    PartsWindow &parts = open(true);
    ASSERT_TRUE(parts.FinishSetUp());
    runQueuedMessages(); // the first run's output chooser, cancelled
    HWND h = parts.Handle();
    HWND tooltip = tooltipOf(h);
    ASSERT_NE(tooltip, nullptr);
    SetForegroundWindow(h);
    const int W = parts.NameWidth();
    sendMove(h, W + 158, 117); // the channel field, moving on it
    runQueuedMessages();
    sendMove(h, W + 160, 118);
    ASSERT_TRUE(pumpUntil([tooltip] { return IsWindowVisible(tooltip) != FALSE; })) << "its tooltip shows";
    bool shownUnderPopup = true;
    auto old = SetPopupRunner([&](HMENU, POINT, HWND) {
        shownUnderPopup = IsWindowVisible(tooltip) != FALSE;
        return 0u;
    });
    sendClick(h, W + 160, 118);
    const bool popped = pumpUntil([&] { return !shownUnderPopup; });
    SetPopupRunner(old);
    EXPECT_TRUE(popped) << "the tooltip is drawn over the popup";
    // Still over the field: no tooltip, until past when its delay would
    // have shown it.
    sendMove(h, W + 162, 119);
    runQueuedMessages();
    EXPECT_EQ(testing_support::watchToolTipDelay(tooltip, false), testing_support::ToolTipWatch::DelayPassed)
        << "the tooltip came back over the control that opened the popup";
    sendMove(h, W + 400, 40); // the volume row, moving on it
    runQueuedMessages();
    sendMove(h, W + 402, 41);
    EXPECT_TRUE(pumpUntil([tooltip] { return IsWindowVisible(tooltip) != FALSE; }))
        << "another control's shows";
}

// Each button that shows only a picture names what it does in its tooltip
// (the output chooser's arrow among them).
TEST_F(PartsWindowTest, EveryPictureButtonHasATooltip)
{
    PartsWindow &parts = open(true);
    ASSERT_TRUE(parts.FinishSetUp());
    runQueuedMessages(); // the first run's output chooser, cancelled
    HWND h = parts.Handle();
    HWND tooltip = tooltipOf(h);
    ASSERT_NE(tooltip, nullptr);
    SetForegroundWindow(h);
    const int W = parts.NameWidth();
    const struct {
        int x; // the button's middle, its W-relative left edge + 13
        const char *tip;
    } buttons[] = {
        {W + 86, "Select out port"}, {W + 395, "Copy result"}, {W + 421, "Begin drag"},
        {W + 447, "Metronome"},      {W + 486, "Play/Stop"},   {W + 525, "Loop"},
    };
    for (const auto &button : buttons) {
        SCOPED_TRACE(button.tip);
        sendMove(h, W + 250, 40); // away first, where no control is
        runQueuedMessages();
        sendMove(h, button.x, 118);
        runQueuedMessages();
        sendMove(h, button.x + 1, 119);
        ASSERT_TRUE(pumpUntil([tooltip] { return IsWindowVisible(tooltip) != FALSE; })) << "no tooltip shows";
        char text[80] = {};
        TOOLINFOA tool{};
        tool.cbSize = sizeof(tool);
        tool.hwnd = h;
        tool.uId = reinterpret_cast<UINT_PTR>(h);
        tool.lpszText = text;
        SendMessageA(tooltip, TTM_GETTEXTA, sizeof(text), reinterpret_cast<LPARAM>(&tool));
        EXPECT_STREQ(text, button.tip);
        if (std::string(button.tip) == "Metronome") {
            EXPECT_FALSE(testing_support::writeWindowPicture(tooltip, "rallimoth_metronome_tooltip").empty());
        }
    }
}

// At the screen's bottom a control's tooltip shows whole and by the
// cursor, not at the far edge of the window (the tool is the whole window).
TEST_F(PartsWindowTest, ATooltipAtTheScreensBottomShowsWholeByTheCursor)
{
    PartsWindow &parts = open(true);
    ASSERT_TRUE(parts.FinishSetUp());
    runQueuedMessages(); // the first run's output chooser, cancelled
    HWND h = parts.Handle();
    HWND tooltip = tooltipOf(h);
    ASSERT_NE(tooltip, nullptr);
    RECT work{}, frame{};
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    GetWindowRect(h, &frame);
    SetWindowPos(h, nullptr, 10, work.bottom - (frame.bottom - frame.top), 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    SetForegroundWindow(h);
    const int W = parts.NameWidth();
    sendMove(h, W + 150, 116); // the channel field, moving on it
    runQueuedMessages();
    sendMove(h, W + 152, 118);
    ASSERT_TRUE(pumpUntil([tooltip] { return IsWindowVisible(tooltip) != FALSE; }));
    POINT cursor{};
    GetCursorPos(&cursor);
    RECT tip{};
    GetWindowRect(tooltip, &tip);
    EXPECT_GE(tip.top, work.top);
    EXPECT_LE(tip.bottom, work.bottom) << "cut off by the screen's bottom";
    EXPECT_LE(cursor.y - tip.bottom, 10) << "far above the cursor";
    EXPECT_GE(tip.left, cursor.x - 5);
    EXPECT_FALSE(testing_support::writeWindowPicture(tooltip, "rallimoth_tooltip_at_the_bottom").empty());
}

// The texts the list paints, each measured by the system in the font it is
// drawn in against the box it gets: none runs out of its box. A drummer
// row has no tooltip, so its label is whole wherever the column's width
// holds it in one of the kit's fonts; the output fields have tooltips, and
// one that must cut its text (the narrow method field's "Normal") names
// the whole text in its tip instead of breaking a word over two lines.
TEST_F(PartsWindowTest, LongTextsAreDrawnWholeOrTheirTipsNameThem)
{
    PartsWindow &parts = open(true);
    ASSERT_TRUE(parts.FinishSetUp());
    runQueuedMessages(); // the first run's output chooser, cancelled
    HWND h = parts.Handle();
    HWND tip = tooltipOf(h);
    ASSERT_NE(tip, nullptr);
    std::vector<PaintedText> painted;
    parts.KeepPaintedTexts(&painted);
    HDC measuring = CreateCompatibleDC(nullptr);
    ASSERT_NE(measuring, nullptr);
    // The texts painted now in the region the list's hit test names.
    const auto paintedIn = [&](PartsRegion region) {
        std::vector<PaintedText> found;
        for (const PaintedText &text : painted) {
            const int x = (text.box.left + text.box.right) / 2, y = (text.box.top + text.box.bottom) / 2;
            if (HitTestParts(x, y, parts.NameWidth()).region == region)
                found.push_back(text);
        }
        return found;
    };
    const auto paintAndMeasure = [&](const std::string &picture) {
        painted.clear();
        EXPECT_FALSE(testing_support::writeWindowPicture(h, picture).empty());
        EXPECT_FALSE(painted.empty());
        for (const PaintedText &text : painted) {
            ASSERT_TRUE(sharedFont.IsSlot(text.font));
            SelectObject(measuring, sharedFont.fonts[text.font]);
            SIZE size{};
            GetTextExtentPoint32A(measuring, text.text.c_str(), static_cast<int>(text.text.size()), &size);
            EXPECT_LE(size.cx, text.box.right - text.box.left) << "\"" << text.text << "\" in " << picture;
        }
    };
    const auto tipAt = [&](PartsRegion region) {
        const int W = parts.NameWidth();
        SendMessageA(h, WM_MOUSEMOVE, 0, at(2, 2)); // where no control is
        for (int y = 0; y < 140; ++y)
            for (int x = W; x < W + 400; ++x)
                if (HitTestParts(x, y, W).region == region) {
                    SendMessageA(h, WM_MOUSEMOVE, 0, at(x, y));
                    char text[256] = {};
                    TOOLINFOA tool{};
                    tool.cbSize = sizeof(tool);
                    tool.hwnd = h;
                    tool.uId = reinterpret_cast<UINT_PTR>(h);
                    tool.lpszText = text;
                    SendMessageA(tip, TTM_GETTEXTA, sizeof(text), reinterpret_cast<LPARAM>(&tool));
                    return std::string(text);
                }
        return std::string("no such region");
    };
    const auto lineWords = [](const std::vector<PaintedText> &lines) {
        std::string joined;
        for (const PaintedText &line : lines)
            joined += (joined.empty() ? "" : " ") + line.text;
        return joined;
    };
    const auto resize = [&](int width) {
        const int W = parts.NameWidth();
        SendMessageA(h, WM_LBUTTONDOWN, MK_LBUTTON, at(W + 90, 10));
        SendMessageA(h, WM_MOUSEMOVE, MK_LBUTTON, at(width + 90, 10));
        SendMessageA(h, WM_LBUTTONUP, 0, at(width + 90, 10));
        ASSERT_EQ(parts.NameWidth(), width);
    };

    // The drummer rows: whole at the column's first width (in the little
    // font) and at a wide one (in the panel's), the element numbers kept
    // where the column is too narrow for any font.
    const std::vector<std::string> labels = {"Quorvane Vostrapellin", "Quorvane Grindelvosket 1",
                                             "Quorvane Grindelvosket 2"};
    struct Width {
        int width;
        const char *picture;
        bool whole;
        long font;
    } widths[] = {{156, "rallimoth_long_names", true, kLittleFont},
                  {300, "rallimoth_long_names_wide", true, kPanelFont},
                  {60, "rallimoth_long_names_narrow", false, kLittleFont}};
    for (const Width &w : widths) {
        resize(w.width);
        paintAndMeasure(w.picture);
        // A name shown cut has its whole text as its tip; one shown whole
        // none (the names have no help text).
        EXPECT_EQ(tipAt(PartsRegion::DrummerRow), w.whole ? "" : labels[0]) << w.width;
        EXPECT_EQ(tipAt(PartsRegion::OutputName), w.whole ? "" : "Default Preview") << w.width;
        const std::vector<PaintedText> rows = paintedIn(PartsRegion::DrummerRow);
        ASSERT_EQ(rows.size(), 3u) << w.width;
        for (size_t row = 0; row < rows.size(); ++row) {
            EXPECT_EQ(rows[row].font, w.font) << w.width;
            if (w.whole) {
                EXPECT_EQ(rows[row].text, labels[row]) << w.width;
                continue;
            }
            // Cut, with the element number kept.
            const std::string end = row == 0 ? "..." : "... " + std::to_string(row);
            const std::string &text = rows[row].text;
            EXPECT_TRUE(text.size() >= end.size() &&
                        text.compare(text.size() - end.size(), end.size(), end) == 0)
                << text;
        }
    }
    resize(156);

    // The method field: "Normal" too long for it, the controllers on two
    // lines at their blank.
    CTrackMIDI *track = PartTrack(*parts.Song(), parts.SelectedPart());
    ASSERT_NE(track, nullptr);
    struct Method {
        long mode;
        const char *text;
        const char *picture;
    } methods[] = {{0, "Normal", "rallimoth_method_normal"}, {2, "Ctrl 32", "rallimoth_method_ctrl32"}};
    for (const Method &m : methods) {
        track->bankMode = m.mode;
        paintAndMeasure(m.picture);
        const std::vector<PaintedText> lines = paintedIn(PartsRegion::BankMethod);
        ASSERT_FALSE(lines.empty()) << m.text;
        const std::string tipText = tipAt(PartsRegion::BankMethod);
        if (lineWords(lines) == m.text) {
            EXPECT_EQ(tipText, "Bank select method");
            continue;
        }
        EXPECT_EQ(tipText, std::string("Bank select method: ") + m.text);
        // Cut, not broken: each line a whole word of it or closed by "...".
        const std::string words = std::string(" ") + m.text + " ";
        for (const PaintedText &line : lines) {
            const bool word = words.find(" " + line.text + " ") != std::string::npos;
            const bool closed = line.text.size() >= 3 && line.text.substr(line.text.size() - 3) == "...";
            EXPECT_TRUE(word || closed) << line.text;
        }
    }
    EXPECT_EQ(tipAt(PartsRegion::Channel), "MIDI channel") << "a field shown whole has its help alone";
    parts.KeepPaintedTexts(nullptr);
    DeleteDC(measuring);
}

// The Play menu's measure entries read "Measures 1" .. "Measures 8", without a
// mnemonic: Wine draws one under a digit as a stray underscore after it.
TEST_F(PartsWindowTest, TheMeasureEntriesReadMeasuresOneToEight)
{
    PartsWindow &parts = open(true);
    ASSERT_TRUE(parts.FinishSetUp());
    HMENU menu = GetMenu(parts.Handle());
    for (int m = 1; m <= 8; ++m) {
        char text[64] = {};
        GetMenuStringA(menu, ID_MEASURES_1 + m - 1, text, sizeof(text), MF_BYCOMMAND);
        EXPECT_EQ(std::string(text), "Measures " + std::to_string(m));
    }
}

// With "Part Auto Switch" on, two host notes that come before the window's
// thread handles the first switch: the editors of the part in between go
// too, and each editor window holds the last part's drummer alone.
TEST_F(PartsWindowTest, TwoHostNotesInARowLeaveTheEditorsOfTheLastPartAlone)
{
    PartsWindow &parts = open(true);
    ASSERT_TRUE(parts.FinishSetUp());
    runQueuedMessages(); // the first run's output chooser, cancelled
    for (int i = 0; i < kDrummerElements; ++i)
        ASSERT_EQ(childWindows(parts.EditorWindow(i)), 1) << i;
    for (long note : {61L, 63L}) {
        HostNote host{manager.notifyProc, manager.notifyUser, note | 90 << 16};
        ASSERT_TRUE(deliverOnProviderThread(host)) << note;
    }
    EXPECT_EQ(parts.CurrentPart(), 0) << "the window's thread has not seen the switches yet";
    runQueuedMessages();
    EXPECT_EQ(parts.CurrentPart(), 3);
    EXPECT_EQ(parts.SelectedPart(), 3);
    for (int i = 0; i < kDrummerElements; ++i)
        EXPECT_EQ(childWindows(parts.EditorWindow(i)), 1) << "editor " << i << " keeps a panel of part 2";
    EXPECT_FALSE(
        testing_support::writeWindowPicture(parts.EditorWindow(1), "rallimoth_two_host_notes").empty());
}

// The output chooser fresh parts ask for comes even when a message of the
// set-up (a style that does not load) runs its own message loop first.
TEST_F(PartsWindowTest, TheFirstRunsOutputChooserComesAfterAStyleThatDidNotLoad)
{
    testing_support::TempFolder temp;
    const std::string style = temp.file("broken.qns");
    ASSERT_TRUE(testing_support::writeFile(style, "QN32 and nothing else"));
    std::vector<std::string> texts;
    // A message box dispatches what was posted meanwhile, as its own loop
    // does.
    auto hook = setMessageBoxHook([&](HWND, const char *text, const char *, UINT) {
        texts.push_back(text ? text : "");
        runQueuedMessages();
        return IDOK;
    });
    int chooserRuns = 0;
    database.chooseOutput = [&](PORTDESCR &) {
        ++chooserRuns;
        return false;
    };
    PartsWindow &parts = open(true, style);
    ASSERT_TRUE(parts.FinishSetUp());
    runQueuedMessages();
    setMessageBoxHook(hook);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0],
              "Can't load style set.\n\nStyle file: " + style +
                  "\nThe file is damaged: it ends early or holds a value out of range.\nThe parts are "
                  "as they were.");
    EXPECT_EQ(chooserRuns, 1);
}

// A saved state whose drummer does not load ends the start, but says why
// and how to start without it.
TEST_F(PartsWindowTest, ADrummerOfTheSavedStateThatDoesNotLoadIsToldBeforeTheClose)
{
    database.hibernation = Hibernation::Restored;
    // The parts' tracks came back, their drummers did not.
    database.restore = [](CSong *song) {
        for (int part = 0; part < kPartCount; ++part)
            song->InsertNewTrack(TRACK_MIDI, part + 1, 0);
    };
    PartsWindow &parts = open();
    EXPECT_FALSE(parts.FinishSetUp());
    ASSERT_EQ(shown.texts.size(), 1u);
    EXPECT_EQ(shown.texts[0], SavedStateDrummerText(0));
    EXPECT_NE(shown.texts[0].find("Can't load Quorvane Vostrapellin"), std::string::npos);
    EXPECT_NE(shown.texts[0].find("/N"), std::string::npos);
    EXPECT_NE(shown.texts[0].find("Shift"), std::string::npos);
}

// A message of the deferred set-up lets no close in half-way: the parts
// are built and the engine kept.
TEST_F(PartsWindowTest, AMessageDuringTheSetUpLetsNoCloseIn)
{
    database.hibernation = Hibernation::Unavailable;
    PartsWindow &parts = open();
    bool busy = false;
    auto hook = setMessageBoxHook([&](HWND, const char *, const char *, UINT) {
        busy = parts.IsBusy();
        SendMessageA(parts.Handle(), WM_SYSCOMMAND, SC_CLOSE, 0);
        return IDOK;
    });
    const bool built = parts.FinishSetUp();
    setMessageBoxHook(hook);
    EXPECT_TRUE(busy);
    EXPECT_TRUE(built);
    EXPECT_TRUE(parts.IsBuilt());
    EXPECT_NE(session.SoundManager(), nullptr);
    EXPECT_FALSE(parts.IsBusy());
}

// The presets and templates the user stored are committed at the close
// whatever became of the saved state; that it could not be stored is said.
TEST_F(PartsWindowTest, WhatWasStoredIsCommittedWhenTheStateCannotBeSaved)
{
    database.saveOk = false;
    PartsWindow &parts = open(true);
    ASSERT_TRUE(parts.FinishSetUp());
    runQueuedMessages(); // the first run's output chooser, cancelled
    parts.CloseSequence();
    EXPECT_EQ(std::count(database.log.begin(), database.log.end(), "save"), 1);
    EXPECT_EQ(std::count(database.log.begin(), database.log.end(), "commit"), 1);
    EXPECT_EQ(shown.texts,
              std::vector<std::string>{
                  "Main DataBase error.\nThe parts, their drummers' settings and the window's state "
                  "were not stored in the equipment database: the next start does not bring them "
                  "back.\n\nFile: C:\\Rallimoth\\Rallimoth.prs\nThere is not enough space on the disk."});
    EXPECT_EQ(profile.getInt(option::DBCommitDialog, 1), 0);
}

TEST_F(PartsWindowTest, WhatWasStoredIsCommittedAfterATemplateTookThePartsWithIt)
{
    PartsWindow &parts = open(true);
    ASSERT_TRUE(parts.FinishSetUp());
    runQueuedMessages(); // the first run's output chooser, cancelled
    database.chooseTemplate = [](CSong *song, std::vector<uint8_t> &) {
        song->SetDefault(); // a load that failed half-way
        return false;
    };
    SendMessageA(parts.Handle(), WM_COMMAND, ID_TEMPLATE, 0);
    ASSERT_FALSE(parts.IsBuilt());
    parts.CloseSequence();
    EXPECT_EQ(std::count(database.log.begin(), database.log.end(), "save"), 0);
    EXPECT_EQ(std::count(database.log.begin(), database.log.end(), "commit"), 1);
    EXPECT_EQ(shown.texts,
              std::vector<std::string>{"Main DataBase error.\nThe parts went with a template that "
                                       "did not load, so nothing was stored: the next start does "
                                       "not bring them back."});
}

// The audio streaming dialog's new parameters that the engine does not take
// leave it running on them all the same, after the message.
TEST_F(PartsWindowTest, TheEngineStartsAgainWhenTheAudioStreamsParametersFail)
{
    PartsWindow &parts = open(true);
    ASSERT_TRUE(parts.FinishSetUp());
    runQueuedMessages(); // the first run's output chooser, cancelled
    manager.initOk = 0;
    manager.log.clear();
    rallimoth_test::DialogAnswer answer(IDC_STREAM_LIST,
                                        [](HWND dialog) { rallimoth_test::press(dialog, IDOK); });
    SendMessageA(parts.Handle(), WM_COMMAND, ID_AUDIO_STREAM, 0);
    ASSERT_TRUE(answer.answered());
    EXPECT_EQ(manager.log, (std::vector<std::string>{"stop", "init", "start", "notify"}));
    // The provider is named as the machine registers it (the sound session's
    // tests pin the words).
    ASSERT_EQ(shown.texts.size(), 1u);
    const std::string told = shown.texts[0];
    const std::string first = "Changed options requires program restart.\n";
    const std::string why = " did not take the new audio stream settings.";
    EXPECT_EQ(told.substr(0, first.size()), first) << told;
    EXPECT_TRUE(told.size() > first.size() + why.size() && told.substr(told.size() - why.size()) == why)
        << told;
}

// The metronome's level belongs to the preview synthesizer: a song whose
// first output is another says why no slider shows.
TEST_F(PartsWindowTest, TheMetronomeLevelWithoutThePreviewSynthesizerSaysWhy)
{
    PartsWindow &parts = open(true);
    ASSERT_TRUE(parts.FinishSetUp());
    runQueuedMessages(); // the first run's output chooser, cancelled
    shown.texts.clear();
    SendMessageA(parts.Handle(), WM_COMMAND, ID_METRONOME_LEVEL, 0);
    EXPECT_EQ(shown.texts,
              std::vector<std::string>{"The metronome's level cannot be set: the metronome sounds "
                                       "through the \"Default Preview\" synthesizer, and the song's "
                                       "first output is not that synthesizer."});
}

TEST_F(PartsWindowTest, TheCopyAndDragFormatItemsCarryARadioCheck)
{
    PartsWindow &parts = open(true);
    ASSERT_TRUE(parts.FinishSetUp());
    HMENU menu = GetMenu(parts.Handle());
    const auto item = [menu](UINT id) {
        MENUITEMINFOA info{};
        info.cbSize = sizeof(info);
        info.fMask = MIIM_FTYPE | MIIM_STATE;
        GetMenuItemInfoA(menu, id, FALSE, &info);
        return std::string(info.fType & MFT_RADIOCHECK ? "radio " : "") +
               (info.fState & MFS_CHECKED ? "checked" : "-");
    };
    EXPECT_EQ(item(ID_FORMAT_MIDI), "radio checked");
    EXPECT_NE(item(ID_FORMAT_WAVE).back(), 'd');
    SendMessageA(parts.Handle(), WM_COMMAND, ID_FORMAT_WAVE, 0);
    EXPECT_NE(item(ID_FORMAT_MIDI).back(), 'd');
    EXPECT_EQ(item(ID_FORMAT_WAVE), "radio checked");
    SendMessageA(parts.Handle(), WM_COMMAND, ID_FORMAT_MIDI, 0);
    EXPECT_EQ(item(ID_FORMAT_MIDI), "radio checked");
}

// Whether window a lies above window b.
bool above(HWND a, HWND b)
{
    for (HWND w = GetWindow(a, GW_HWNDNEXT); w; w = GetWindow(w, GW_HWNDNEXT))
        if (w == b)
            return true;
    return false;
}

// Docked editors sit beside the parts window at their editor's size; a
// floating one gets its frame around that size, starts beside the parts
// window and goes back where the user moved it; activating a docked one
// keeps the parts window above it.
TEST_F(PartsWindowTest, EditorWindowsSitBesideThePartsWindowAtTheirEditorsSizes)
{
    PartsWindow &parts = open(true);
    ASSERT_TRUE(parts.FinishSetUp());
    runQueuedMessages(); // the first run's output chooser, cancelled
    HWND h = parts.Handle();
    HWND fill = parts.EditorWindow(1);
    long width = 0, height = 0;
    ASSERT_TRUE(PartElement(*parts.Song(), 0, 1)->effect->GetEditorSize(width, height));
    RECT partsRect, r, client, overlap;
    GetWindowRect(h, &partsRect);
    GetWindowRect(fill, &r);
    EXPECT_EQ(r.left, partsRect.right);
    EXPECT_EQ(r.top, partsRect.top);
    GetClientRect(fill, &client);
    EXPECT_EQ(client.right, width);
    EXPECT_EQ(client.bottom, height);

    parts.Click(parts.NameWidth() + 120, kRowsTop + kRowHeight + 5); // it floats
    ASSERT_FALSE(parts.Docked(1));
    GetClientRect(fill, &client);
    EXPECT_EQ(client.right, width) << "the frame comes around the editor";
    EXPECT_EQ(client.bottom, height);
    GetWindowRect(fill, &r);
    EXPECT_FALSE(IntersectRect(&overlap, &r, &partsRect));
    EXPECT_LE(r.right, GetSystemMetrics(SM_CXSCREEN)) << "on the screen";
    runQueuedMessages();
    EXPECT_FALSE(testing_support::writeWindowPicture(fill, "rallimoth_floating_editor").empty());
    SetWindowPos(fill, nullptr, 700, 400, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    parts.Click(parts.NameWidth() + 120, kRowsTop + kRowHeight + 5); // docked
    EXPECT_TRUE(parts.Docked(1));
    parts.Click(parts.NameWidth() + 120, kRowsTop + kRowHeight + 5); // floats again
    GetWindowRect(fill, &r);
    EXPECT_EQ(r.left, 700);
    EXPECT_EQ(r.top, 400);

    parts.Click(parts.NameWidth() + 120, kRowsTop + kRowHeight + 5); // docked
    SetActiveWindow(fill);
    runQueuedMessages();
    EXPECT_EQ(GetActiveWindow(), fill);
    EXPECT_TRUE(above(h, fill)) << "the parts window stays above the docked editor";
}

// An editor that floated when the program closed floats at the next start,
// with its frame, beside the parts window rather than over it.
TEST_F(PartsWindowTest, ARestoredFloatingEditorDoesNotCoverThePartsWindow)
{
    database.hibernation = Hibernation::Restored;
    SavedPartsState state{kSavedStateMagic, 0, 1, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, 1, {1, 0, 1, 1}};
    database.hibernatedState.assign(reinterpret_cast<uint8_t *>(&state),
                                    reinterpret_cast<uint8_t *>(&state) + 80);
    database.restore = [](CSong *song) { BuildFreshParts(*song, 0); };
    PartsWindow &parts = open();
    ASSERT_TRUE(parts.FinishSetUp());
    runQueuedMessages();
    HWND fill = parts.EditorWindow(1);
    ASSERT_FALSE(parts.Docked(1));
    EXPECT_TRUE(IsWindowVisible(fill));
    EXPECT_TRUE(GetWindowLongPtrA(fill, GWL_STYLE) & WS_CAPTION);
    RECT partsRect, r, overlap;
    GetWindowRect(parts.Handle(), &partsRect);
    GetWindowRect(fill, &r);
    EXPECT_FALSE(IntersectRect(&overlap, &r, &partsRect));
    EXPECT_LE(r.right, GetSystemMetrics(SM_CXSCREEN)) << "on the screen";
    EXPECT_FALSE(testing_support::writeWindowPicture(parts.Handle(), "rallimoth_restored_floating").empty());
}

// Without a sound manager the song can hold no parts (it has no song
// tract), but the program runs on: the window opens and takes the user's
// clicks and commands, and the start said once why there is no sound.
TEST_F(PartsWindowTest, WithoutASoundManagerTheWindowOpensAndTheMessageSaysWhy)
{
    session.Shutdown();
    ASSERT_TRUE(session.CreateParams());
    session.Start([](const char *) -> IQuorvaneSoundMngr * { return nullptr; });
    PartsWindow &parts = open(true);
    EXPECT_TRUE(parts.FinishSetUp()) << "the program goes on";
    EXPECT_FALSE(parts.IsBuilt());
    EXPECT_EQ(shown.texts,
              std::vector<std::string>{"Sound engine was not started.\nThe sound engine (Tindrel.dll) "
                                       "gave no sound manager: the program runs without parts and "
                                       "without sound."});
    SendMessageA(parts.Handle(), WM_KEYDOWN, VK_SPACE, 0);
    EXPECT_FALSE(parts.IsPlaying());
    parts.Click(6 + 26 + 5, 28 + 5);
    parts.Click(parts.NameWidth() + 120, kRowsTop + 5);
    SetFileDialogRunner([](OPENFILENAMEA &, bool) { return false; });
    SendMessageA(parts.Handle(), WM_COMMAND, ID_OPEN_STYLE, 0);
    SetFileDialogRunner({});
    EXPECT_TRUE(IsWindowVisible(parts.Handle()));
    runQueuedMessages();
    EXPECT_FALSE(testing_support::writeWindowPicture(parts.Handle(), "rallimoth_without_sound").empty());
}

} // namespace
