// Drives Rallimoth's first start as a user would: starts the program,
// answers the equipment database's first-time set-up (48 kHz and 256
// frames on the sound-card provider's page), the VST scan, the one word
// that the program plays without a sound device, and the output chooser,
// waits for the parts window with the starter style, and drives it with
// real input (keys through the system's input queue to the window with the
// focus, as a keyboard's go, with no click first): Space plays and
// stops, Ctrl+2, Ctrl+plus and Ctrl+1 switch parts, Ctrl+Up brings the
// loop-slice drummer's editor to the front, each seen on the screen. It
// opens the Playback option and cancels it, exports
// the first part as MIDI and as WAVE through the file dialogs and closes
// the program (answering the commit dialog). A second start then comes
// without the word of the missing device, its status saying that it plays
// without sound, as the first start's does.
//
// With "--device" it starts the program once more on a machine that has a
// sound device: no word of a missing device, and the Audio Stream dialog
// lists the devices, the system's default first.
//
// Every window it meets is photographed as the screen shows it, with a
// record of its texts beside the picture (the manual takes its pictures
// from here). Every wait is for the event it needs, bounded; any step that
// fails ends the run with a message and a non-zero exit.
// usage: first_start_driver <Rallimoth.exe> <MIDI file> <WAVE file> [<picture folder>]
//        first_start_driver --device <Rallimoth.exe> [<picture folder>]
#include "app/options/option_dialog_ids.h"
#include "app/resource_ids.h"
#include "app/tests/first_start/export_file.h"
#include "app/tests/first_start/program_windows.h"
#include "db/dialogs/dialog_ids.h"
#include "outside/directsound/settings_page.h"
#include "sound/equipment/vst_scan_ids.h"
#include "testing/child_start.h"
#include "testing/real_input.h"

#include <windows.h>
#include <commctrl.h>
#include <objbase.h>

#include <algorithm>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

using namespace first_start;

namespace {

constexpr DWORD kBound = 60000;

// Client areas of the parts list (name column 156 pixels wide, as a first
// start has it): a part's cell in the grid and the play/stop button.
RECT partCell(int part)
{
    const int x = 6 + 26 * (part % 3), y = 28 + 26 * (part / 3);
    return {x + 3, y + 3, x + 23, y + 23};
}
constexpr RECT kPlayStop{156 + 460 + 4, 106 + 4, 156 + 512 - 4, 133 - 4};

// Waits until the area shows something else than before.
bool waitForChange(HWND window, const RECT &area, const std::vector<uint32_t> &before)
{
    return WaitUntil(
        [&] {
            const std::vector<uint32_t> now = ClientPixels(window, area);
            return !now.empty() && now != before;
        },
        kBound);
}

void click(HWND dialog, int id)
{
    PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

// Answers the file dialog the command opens with the path, and waits until
// the export is written: closed, its header accounting for all of it.
bool saveThrough(HWND parts, int command, const std::string &path)
{
    PostMessageA(parts, WM_COMMAND, command, 0);
    HWND dialog = WaitForWindow("file dialog", FindFileDialog, kBound);
    if (!dialog)
        return false;
    for (int field : {1148, 1152})
        if (HWND edit = GetDlgItem(dialog, field))
            SendMessageA(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(path.c_str()));
    click(dialog, IDOK);
    if (!WaitGone(dialog, kBound)) {
        std::fprintf(stderr, "first start: the file dialog stays open\n");
        return false;
    }
    if (!WaitForExport(path, 2 * kBound)) {
        std::fprintf(stderr, "first start: %s was not written whole\n", path.c_str());
        return false;
    }
    return true;
}

// The status strip above Vol, Pan and Tempo (name column 156 pixels wide).
constexpr RECT kStatus{156 + 383, 6, 156 + 536, 28};

// Waits until the painted status (light, most of it) holds a text wider
// than the levels "0.0 db   C" that show in its place: the word that the
// program plays without sound.
bool waitForSilentStatus(HWND parts)
{
    const LONG width = kStatus.right - kStatus.left;
    return WaitUntil(
        [&] {
            const std::vector<uint32_t> pixels = ClientPixels(parts, kStatus);
            LONG first = width, last = -1;
            size_t light = 0;
            for (size_t i = 0; i < pixels.size(); ++i) {
                const uint32_t c = pixels[i];
                const int r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
                light += r > 160 && g > 160 && b > 160;
                if (r < 96 && g < 96 && b < 96) {
                    first = std::min(first, LONG(i % size_t(width)));
                    last = std::max(last, LONG(i % size_t(width)));
                }
            }
            return !pixels.empty() && light * 2 > pixels.size() && last - first + 1 >= 100;
        },
        kBound);
}

bool startProgram(const std::string &program, PROCESS_INFORMATION &process)
{
    std::string line = "\"" + program + "\"";
    STARTUPINFOA startup{};
    startup.cb = sizeof(startup);
    const std::string folder = program.substr(0, program.find_last_of('\\'));
    if (!testing_support::StartChildProcess(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                            folder.c_str(), &startup, &process)) {
        std::fprintf(stderr, "first start: cannot start %s\n", program.c_str());
        return false;
    }
    SetProgram(process);
    return true;
}

// Closes the program through its parts window (answering the database's
// commit dialog); its exit code.
int closeProgram(HWND parts, PROCESS_INFORMATION &process)
{
    PostMessageA(parts, WM_SYSCOMMAND, SC_CLOSE, 0);
    const DWORD start = GetTickCount();
    while (WaitForSingleObject(process.hProcess, 200) == WAIT_TIMEOUT) {
        if (HWND commit = FindWindowTitled("Equipment DataBase"))
            click(commit, IDOK);
        if (GetTickCount() - start > kBound) {
            std::fprintf(stderr, "first start: the program did not end after its close\n");
            TerminateProcess(process.hProcess, 1);
            return 1;
        }
    }
    DWORD code = 1;
    GetExitCodeProcess(process.hProcess, &code);
    std::printf("program ended with %lu\n", code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return code == 0 ? 0 : 1;
}

// The stream provider's page inside the area of a dialog, once it shows.
HWND waitForProviderPage(HWND dialog, int area, int shows)
{
    HWND page = nullptr;
    WaitUntil(
        [&] {
            page = FindWindowExA(GetDlgItem(dialog, area), nullptr, "#32770", nullptr);
            return page && IsWindowVisible(GetDlgItem(page, shows));
        },
        kBound);
    return page && IsWindowVisible(GetDlgItem(page, shows)) ? page : nullptr;
}

// Opens an option dialog from the parts window's menu, photographs it once
// ready (the condition holds) and cancels it.
template <typename Ready>
bool photographOption(HWND parts, int command, const char *caption, Ready ready, const char *picture)
{
    PostMessageA(parts, WM_COMMAND, command, 0);
    HWND dialog = WaitForWindow(
        caption, [caption] { return FindWindowTitled(caption); }, kBound);
    if (!dialog || !ready(dialog)) {
        std::fprintf(stderr, "first start: the dialog \"%s\" did not show what it should\n", caption);
        return false;
    }
    if (!Photograph(dialog, picture))
        return false;
    click(dialog, IDCANCEL);
    return WaitGone(dialog, kBound) && Settled(parts);
}

// The parts window of a later start, which comes with no word of a missing
// device (the word would come before it, and it waits for the word).
HWND laterStartParts(const char *what)
{
    HWND parts = WaitForWindow(
        what,
        [] {
            if (FindMessage("No sound device"))
                return HWND(nullptr);
            return FindPartsWindow();
        },
        kBound);
    if (FindMessage("No sound device")) {
        std::fprintf(stderr, "%s: the program said that it plays without sound\n", what);
        return nullptr;
    }
    return parts;
}

// The second start on the same machine, still without a sound device: the
// parts window comes with no word of the missing device, and its status
// says again that it plays without sound.
int runAgain(const std::string &program)
{
    PROCESS_INFORMATION process{};
    if (!startProgram(program, process))
        return 1;
    const auto fail = [&](const char *what) {
        std::fprintf(stderr, "second start: %s\n", what);
        TerminateProcess(process.hProcess, 1);
        return 1;
    };
    HWND parts = laterStartParts("parts window at the second start");
    if (!parts)
        return fail("the parts window did not come alone");
    if (!waitForSilentStatus(parts))
        return fail("the status does not say that the program plays without sound");
    if (!Photograph(parts, "first_start_second_start"))
        return fail("no picture of the parts window");
    std::printf("second start: no word of the missing device, the status says it\n");
    return closeProgram(parts, process);
}

// A start on a machine with a sound device: no word of a missing one, and
// the Audio Stream dialog's provider page lists the devices, the system's
// default first.
int runWithDevice(const std::string &program)
{
    PROCESS_INFORMATION process{};
    if (!startProgram(program, process))
        return 1;
    const auto fail = [&](const char *what) {
        std::fprintf(stderr, "start with a device: %s\n", what);
        TerminateProcess(process.hProcess, 1);
        return 1;
    };
    HWND parts = laterStartParts("parts window at the start with a device");
    if (!parts)
        return fail("the parts window did not come alone");
    const auto listsDevices = [](HWND dialog) {
        HWND page = waitForProviderPage(dialog, IDC_STREAM_PAGE, kDeviceList);
        if (!page)
            return false;
        const std::vector<std::string> devices = DropListEntries(GetDlgItem(page, kDeviceList));
        for (const std::string &device : devices)
            std::printf("  device \"%s\"\n", device.c_str());
        return devices.size() >= 2 && devices[0] == kPrimaryDevice &&
               !IsWindowVisible(GetDlgItem(page, kNoDeviceText));
    };
    if (!photographOption(parts, ID_AUDIO_STREAM, "Audio Stream", listsDevices, "first_start_audio_stream"))
        return fail("the Audio Stream dialog lists no devices");
    std::printf("start with a device: the Audio Stream dialog lists the devices\n");
    return closeProgram(parts, process);
}

int run(const std::string &program, const std::string &midi, const std::string &wave)
{
    PROCESS_INFORMATION process{};
    if (!startProgram(program, process))
        return 1;
    const auto fail = [&](const char *what) {
        std::fprintf(stderr, "first start: %s\n", what);
        TerminateProcess(process.hProcess, 1);
        return 1;
    };

    // The database's first-time set-up: its defaults.
    HWND setUp = WaitForWindow(
        "first-time set-up", [] { return FindWindowTitled("Equipment DataBase"); }, kBound);
    if (!setUp)
        return fail("the first-time set-up did not come");
    // The sound-card provider's page: no device here, 48 kHz and 256 frames
    // chosen (the lists hold their entries in order).
    HWND page = waitForProviderPage(setUp, IDC_FIRST_PROVIDER_PAGE, kNoDeviceText);
    if (!page)
        return fail("the set-up shows no sound-card page that tells of the missing device");
    if (!Photograph(setUp, "first_start_first_time"))
        return fail("no picture of the first-time set-up");
    SendDlgItemMessageA(page, kRateList, CB_SETCURSEL, 3, 0);
    SendDlgItemMessageA(page, kBufferList, CB_SETCURSEL, 2, 0);
    click(setUp, IDOK);
    std::printf("first-time set-up answered\n");

    // The VST scan: scan (the dialog is busy until its buttons come back),
    // then keep what it found.
    HWND scan = WaitForWindow(
        "VST scan", [] { return FindWindowTitled("VSTi Scanning"); }, kBound);
    if (!scan)
        return fail("the VST scan did not come");
    if (!Photograph(scan, "first_start_vst_scan"))
        return fail("no picture of the VST scan");
    DWORD_PTR answer = 0;
    if (!SendMessageTimeoutA(scan, WM_COMMAND, MAKEWPARAM(IDC_VST_SCAN, BN_CLICKED),
                             reinterpret_cast<LPARAM>(GetDlgItem(scan, IDC_VST_SCAN)), SMTO_NORMAL,
                             2 * kBound, &answer) ||
        !WaitEnabled(scan, IDOK, kBound))
        return fail("the VST scan does not end");
    click(scan, IDOK);
    if (!WaitGone(scan, kBound))
        return fail("the VST scan stays open");
    std::printf("VST scan answered\n");

    // The engine starts without a sound device: the program says so once.
    HWND silent = WaitForWindow(
        "word of the missing sound device", [] { return FindMessage("No sound device"); }, kBound);
    if (!silent)
        return fail("the program did not say that it plays without sound");
    if (!Photograph(silent, "first_start_no_sound"))
        return fail("no picture of the word of the missing sound device");
    click(silent, IDOK);
    if (!WaitGone(silent, kBound))
        return fail("the word of the missing sound device stays");
    std::printf("told that it plays without sound\n");

    // The output chooser opens by itself on fresh parts: the first of the
    // program's own soft synths ("Default Preview").
    HWND chooser = WaitForWindow(
        "output chooser", [] { return FindWindowTitled("Select Out Port"); }, kBound);
    if (!chooser)
        return fail("the output chooser did not come");
    HWND tree = GetDlgItem(chooser, IDC_TREE_VIEW);
    const auto own = reinterpret_cast<LPARAM>(SendMessageA(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0));
    SendMessageA(tree, TVM_EXPAND, TVE_EXPAND, own);
    const auto synth = reinterpret_cast<LPARAM>(SendMessageA(tree, TVM_GETNEXTITEM, TVGN_CHILD, own));
    if (!synth || !SendMessageA(tree, TVM_SELECTITEM, TVGN_CARET, synth))
        return fail("the output chooser lists no soft synth of the program's own");
    if (!WaitEnabled(chooser, IDOK, kBound))
        return fail("the output chooser does not take its first soft synth");
    if (!Photograph(chooser, "first_start_output_chooser"))
        return fail("no picture of the output chooser");
    click(chooser, IDOK);
    if (!WaitGone(chooser, kBound))
        return fail("the output chooser stays open");
    std::printf("output chooser answered\n");

    HWND parts = WaitForWindow(
        "parts window with the starter style", [] { return FindWindowTitled("Rallimoth Omvel - Starter"); },
        kBound);
    if (!parts)
        return fail("the parts window did not open the starter style");
    std::printf("parts window up with the starter style\n");
    if (!waitForSilentStatus(parts))
        return fail("the status does not say that the program plays without sound");
    if (!Photograph(parts, "first_start_parts_window"))
        return fail("no picture of the parts window");

    // The editor docked beside the parts is the first fill drummer's, the
    // output's is hidden behind it.
    ListWindows();
    HWND fillEditor = FindWindowTitled("Quorvane Grindelvosket 1");
    if (!fillEditor)
        return fail("the first fill drummer's editor does not show beside the parts window");
    if (FindWindowTitled("Default Preview"))
        return fail("the preview synthesizer's editor shows in front of the drummers'");
    // Its list shows the fills of the chosen folder once the library is read.
    HWND fills = FindDescendant(fillEditor, "SysListView32");
    if (!fills || !WaitUntil([fills] { return SendMessageA(fills, LVM_GETITEMCOUNT, 0, 0) > 0; }, kBound))
        return fail("the fill drummer's editor lists no fills");
    if (!Photograph(fillEditor, "first_start_fill_editor"))
        return fail("no picture of the fill drummer's editor");
    // The parts window comes up with the focus: the keys reach it without a
    // click.
    if (!WaitUntil([parts] { return GetForegroundWindow() == parts; }, kBound))
        return fail("the parts window is not in front when it comes up");
    struct KeyStep {
        std::initializer_list<WORD> keys;
        RECT shows;
        const char *what;
    };
    const KeyStep steps[] = {
        {{VK_SPACE}, kPlayStop, "Space plays"},
        {{VK_SPACE}, kPlayStop, "Space stops"},
        {{VK_CONTROL, '2'}, partCell(1), "Ctrl+2 selects part 2"},
        {{VK_CONTROL, VK_OEM_PLUS}, partCell(2), "Ctrl+plus selects part 3"},
        {{VK_CONTROL, '1'}, partCell(0), "Ctrl+1 selects part 1"},
    };
    for (const KeyStep &step : steps) {
        const std::vector<uint32_t> before = ClientPixels(parts, step.shows);
        testing_support::sendKeys(step.keys);
        if (!waitForChange(parts, step.shows, before) || !Settled(parts))
            return fail((std::string("a real key did nothing: ") + step.what).c_str());
        std::printf("%s\n", step.what);
    }
    if (!Photograph(parts, "first_start_keys"))
        return fail("no picture of the parts window after the keys");

    // Ctrl+Up: the loop-slice drummer's editor of the first part in front.
    testing_support::sendKeys({VK_CONTROL, VK_UP});
    HWND sliceEditor = WaitForWindow(
        "loop-slice drummer's editor",
        [fillEditor] {
            return IsWindowVisible(fillEditor) ? nullptr : FindWindowTitled("Quorvane Vostrapellin");
        },
        kBound);
    if (!sliceEditor || !Photograph(sliceEditor, "first_start_slice_editor"))
        return fail("Ctrl+Up did not bring the loop-slice drummer's editor to the front");
    std::printf("Ctrl+Up shows the loop-slice drummer's editor\n");

    if (!photographOption(
            parts, ID_PLAYBACK, "Playback", [](HWND) { return true; }, "first_start_playback"))
        return fail("the Playback dialog failed");

    if (!saveThrough(parts, ID_EXPORT_MIDI, midi))
        return fail("the MIDI export failed");
    std::printf("exported %s\n", midi.c_str());
    if (!saveThrough(parts, ID_EXPORT_AUDIO, wave))
        return fail("the WAVE export failed");
    std::printf("exported %s\n", wave.c_str());

    if (FindMessage("No sound device"))
        return fail("the program said twice that it plays without sound");

    // Closing stores the state and asks to commit the database.
    return closeProgram(parts, process);
}

} // namespace

int main(int argc, char **argv)
{
    const bool device = argc >= 2 && std::string(argv[1]) == "--device";
    if (device ? (argc != 3 && argc != 4) : (argc != 4 && argc != 5)) {
        std::fprintf(stderr,
                     "usage: first_start_driver <Rallimoth.exe> <MIDI file> <WAVE file> [<picture folder>]\n"
                     "       first_start_driver --device <Rallimoth.exe> [<picture folder>]\n");
        return 2;
    }
    const int folderArgument = device ? 3 : 4;
    if (argc > folderArgument)
        SetPictureFolder(argv[folderArgument]);
    CoInitialize(nullptr);
    int result = 0;
    if (device) {
        result = runWithDevice(argv[2]);
    } else {
        result = run(argv[1], argv[2], argv[3]);
        if (result == 0)
            result = runAgain(argv[1]);
    }
    CoUninitialize();
    return result;
}
