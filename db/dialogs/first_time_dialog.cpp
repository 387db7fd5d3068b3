/*
 * Runs the first-time set-up dialog, where the user picks a time base, an audio stream provider
 * with its own settings page, up to three VST folders and the port kinds to list. On OK the
 * settings are stored in the database, and each checked kind's port list is refreshed.
 * FirstTimeState carries the settings read in InitDialog, the caller's mask of offered kinds and
 * the provider module currently loaded. ShowPage loads the selected provider and embeds its
 * settings page, ClosePage unloads it, and Accept reads the page's values back before storing.
 */
#include "db/dialogs/first_time_dialog.h"

#include "base/message_box.h"
#include "data/io_params.h"
#include "data/io_string_limit.h"
#include "db/dialogs/db_messages.h"
#include "db/dialogs/dialog_box.h"
#include "db/dialogs/dialog_ids.h"
#include "db/equipment/db_failure.h"
#include "db/equipment/io_defaults.h"
#include "db/equipment/items.h"
#include "db/equipment/tembri_db.h"
#include "sound/asp_registry.h"
#include "sound/audio_stream_provider.h"

#include <commctrl.h>
#include <shlobj.h>

#include <cstring>
#include <string>

namespace Quorvane {

namespace {

// The offered time bases; each combo item carries its value as item data.
constexpr long kTimeBases[] = {48, 72, 96, 120, 144, 168, 192, 216, 240, 360, 384, 480, 600, 720, 960};
// Port kinds 0 to 9 map to bits 0 to 9 of the mask and to consecutive check boxes from
// IDC_FIRST_KIND_FIRST.
constexpr int kPortKinds = 10;
// Kinds 1 and 6 are the kinds whose ports the equipment tree places by VST folder; the folder
// fields are enabled only when one of them is offered.
constexpr uint32_t kVstMask = (1u << 1) | (1u << 6);
// Bit 26 of the mask enables the MIDI input control.
constexpr uint32_t kMidiInputMask = 1u << 26;

struct FirstTimeState {
    HINSTANCE resources = nullptr;
    CTembriDB *db = nullptr;
    uint32_t mask = 0;
    IOPARAMS params;
    // The provider interface comes from this module, so it is released before the module is freed.
    HMODULE providerModule = nullptr;
    IAudioStreamProvider *provider = nullptr;
};

FirstTimeState *StateOf(HWND dialog)
{
    return reinterpret_cast<FirstTimeState *>(GetWindowLongPtrA(dialog, DWLP_USER));
}

// Closes the settings page and releases the provider before freeing the library that holds its
// code; with nothing loaded it does nothing, so it can be called repeatedly.
void ClosePage(HWND dialog, FirstTimeState &state)
{
    if (state.provider) {
        state.provider->CloseSettings();
        state.provider->Release();
        state.provider = nullptr;
        InvalidateRect(GetDlgItem(dialog, IDC_FIRST_PROVIDER_PAGE), nullptr, TRUE);
    }
    if (state.providerModule) {
        FreeLibrary(state.providerModule);
        state.providerModule = nullptr;
    }
}

// The settings page of the selected provider inside static 2019.
void ShowPage(HWND dialog, FirstTimeState &state)
{
    // Any earlier page is closed first, so switching providers never leaves two loaded.
    ClosePage(dialog, state);
    const long index = state.params.asp;
    char path[kAspPathSize] = {};
    // An index outside the registered providers, or one without a module name, shows no page.
    if (index < 0 || index >= SndGetNumASP() || !SndGetASPModuleName(index, path))
        return;
    state.providerModule = LoadLibraryA(path);
    const auto entry = state.providerModule ? reinterpret_cast<GetASPInterfaceProc>(reinterpret_cast<void *>(
                                                  GetProcAddress(state.providerModule, "GetASPInterface")))
                                            : nullptr;
    state.provider = entry ? entry() : nullptr;
    // The page starts from the stored channel, sample rate and buffer size; the sample format is
    // always passed as 0.
    ASPSETTINGS settings;
    std::memset(&settings, 0, sizeof settings);
    settings.channel = int32_t(state.params.aspPort);
    settings.sampleRate = int32_t(state.params.sampleRate);
    settings.sampleFormat = 0;
    settings.bufferFrames = int32_t(state.params.bufferFrames);
    settings.parentWindow = AspWindowValue(GetDlgItem(dialog, IDC_FIRST_PROVIDER_PAGE));
    // A provider that cannot be loaded, or that refuses to show its page, is unloaded again,
    // leaving state.provider null for Accept.
    if (!state.provider || !state.provider->ShowSettings(&settings))
        ClosePage(dialog, state);
}

void FillTimeBases(HWND dialog, long timeBase)
{
    HWND list = GetDlgItem(dialog, IDC_FIRST_TIMEBASE);
    for (long value : kTimeBases) {
        const std::string text = std::to_string(value);
        // The index CB_ADDSTRING returns is used, so a sorted list still pairs each entry with its
        // value; a stored time base not in the list leaves nothing selected, and Accept then keeps
        // it.
        const LRESULT item = SendMessageA(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
        SendMessageA(list, CB_SETITEMDATA, WPARAM(item), value);
        if (value == timeBase)
            SendMessageA(list, CB_SETCURSEL, WPARAM(item), 0);
    }
}

void FillProviders(HWND dialog, long selected)
{
    HWND list = GetDlgItem(dialog, IDC_FIRST_PROVIDER);
    for (long i = 0, n = SndGetNumASP(); i < n; ++i) {
        char name[kAspNameSize] = {};
        // Providers without a product name, and the one whose name matches the excluded name
        // case-insensitively, are left out, so each entry carries its provider index as item data
        // rather than relying on its position.
        if (!SndGetASPProductName(i, name) || _stricmp(name, "Halvorin") == 0)
            continue;
        const LRESULT item = SendMessageA(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
        SendMessageA(list, CB_SETITEMDATA, WPARAM(item), i);
        if (i == selected)
            SendMessageA(list, CB_SETCURSEL, WPARAM(item), 0);
    }
}

void InitDialog(HWND dialog, FirstTimeState &state)
{
    // A kind starts checked exactly when offered, and an unoffered kind is disabled so the user
    // can never check it.
    for (int kind = 0; kind < kPortKinds; ++kind) {
        const bool offered = (state.mask >> kind) & 1;
        CheckDlgButton(dialog, IDC_FIRST_KIND_FIRST + kind, offered ? BST_CHECKED : BST_UNCHECKED);
        EnableWindow(GetDlgItem(dialog, IDC_FIRST_KIND_FIRST + kind), offered);
    }
    // Settings are read before the lists are filled, because those select the stored time base and
    // provider.
    GetIOParamsOrDefaults(state.db, &state.params);
    FillTimeBases(dialog, state.params.timeBase);
    FillProviders(dialog, state.params.asp);
    ShowPage(dialog, state);
    for (int i = 0; i < 3; ++i) {
        const char *folder = state.params.strings[IOSTR_VSTDIR1 + i];
        SetDlgItemTextA(dialog, IDC_FIRST_VST_FOLDER1 + i, folder ? folder : "");
    }
    if (!(state.mask & kVstMask))
        for (int i = 0; i < 3; ++i) {
            EnableWindow(GetDlgItem(dialog, IDC_FIRST_VST_FOLDER1 + i), FALSE);
            EnableWindow(GetDlgItem(dialog, IDC_FIRST_VST_BROWSE1 + i), FALSE);
        }
    if (!(state.mask & kMidiInputMask))
        EnableWindow(GetDlgItem(dialog, IDC_FIRST_MIDI_INPUT), FALSE);
}

void Browse(HWND dialog, FirstTimeState &state, int field)
{
    BROWSEINFOA browse = {};
    browse.hwndOwner = dialog;
    browse.lpszTitle = "Select VST Directory";
    browse.ulFlags = BIF_RETURNONLYFSDIRS;
    // Only file-system folders can be chosen; a folder without a disk path brings an error message
    // and leaves the field unchanged.
    LPITEMIDLIST chosen = SHBrowseForFolderA(&browse);
    if (!chosen)
        return;
    char path[MAX_PATH] = {};
    if (SHGetPathFromIDListA(chosen, path))
        SetDlgItemTextA(dialog, field, path);
    else
        ShowDBErrorWhy(state.resources, dialog, IDS_DB_SHELL_ERROR,
                       "The folder chosen has no path on a disk: choose a folder on a disk.");
    // The ID list is freed in both outcomes.
    CoTaskMemFree(chosen);
}

int TakeFolders(HWND dialog, IOPARAMS &params)
{
    for (int i = 0; i < 3; ++i) {
        char text[MAX_PATH + 1] = {};
        GetDlgItemTextA(dialog, IDC_FIRST_VST_FOLDER1 + i, text, sizeof text);
        size_t length = std::strlen(text);
        if (length && (text[length - 1] == '\\' || text[length - 1] == '/'))
            text[--length] = '\0';
        // Stops at the first folder the parameters refuse and returns 0; earlier folders keep
        // their new values.
        if (!params.SetString(IOSTR_VSTDIR1 + i, length ? text : nullptr))
            return 0;
    }
    return 1;
}

// The kind's check-box text names it in the list of failures.
std::string KindLabel(HWND dialog, int kind)
{
    char label[64] = {};
    GetDlgItemTextA(dialog, IDC_FIRST_KIND_FIRST + kind, label, sizeof label);
    return label;
}

std::string WhyNotRefreshed(CTembriDB &db)
{
    const std::string why = DatabaseFailureReason(db);
    return why.empty() ? kEquipmentNotListed : why;
}

void Accept(HWND dialog, FirstTimeState &state)
{
    HCURSOR cursor = SetCursor(LoadCursorA(nullptr, MAKEINTRESOURCEA(32514))); // the wait cursor
    IOPARAMS &params = state.params;
    ASPSETTINGS settings;
    std::memset(&settings, 0, sizeof settings);
    // Without a provider page, or when the page gives no settings, the stored audio settings stay
    // as loaded.
    if (state.provider && state.provider->GetSettings(&settings)) {
        params.aspPort = settings.channel;
        params.sampleRate = settings.sampleRate;
        params.bitsPerSample = settings.sampleFormat;
        params.bufferFrames = settings.bufferFrames;
    }
    const LRESULT item = SendDlgItemMessageA(dialog, IDC_FIRST_TIMEBASE, CB_GETCURSEL, 0, 0);
    // The time base is the selected item's data; with no selection the stored value is kept.
    if (item != CB_ERR)
        params.timeBase =
            long(SendDlgItemMessageA(dialog, IDC_FIRST_TIMEBASE, CB_GETITEMDATA, WPARAM(item), 0));
    TakeFolders(dialog, params);
    // A folder the database cannot keep is refused here, where the user can
    // still shorten it.
    for (int i = 0; i < 3; ++i) {
        const char *folder = params.strings[IOSTR_VSTDIR1 + i];
        const size_t length = folder ? std::strlen(folder) : 0;
        // At the first folder that is too long, the cursor is restored, the user is told, and the
        // field is focused with its text selected; the dialog stays open and nothing is stored.
        if (!IoStringFits(static_cast<unsigned long>(length))) {
            SetCursor(cursor);
            showMessageBox(dialog, VstFolderTooLongText(i, length).c_str(), kDBCaption, MB_OK | MB_ICONSTOP);
            HWND field = GetDlgItem(dialog, IDC_FIRST_VST_FOLDER1 + i);
            SetFocus(field);
            SendMessageA(field, EM_SETSEL, 0, -1);
            return;
        }
    }
    // A format of 0, whether from the provider or from the zeroed settings, is stored as 16.
    if (params.bitsPerSample == 0)
        params.bitsPerSample = 16;
    ClearDatabaseFailure(*state.db);
    // A failed store is reported, but the port lists are still refreshed.
    if (!state.db->SetIOParams(&params))
        ShowDBFailure(state.resources, dialog, IDS_DB_ERROR,
                      "The settings of this dialog were not stored: the program runs with the database's "
                      "defaults. Change them in its Options menu.",
                      *state.db, kNoReasonTold);
    HWND progress = GetDlgItem(dialog, IDC_FIRST_PROGRESS);
    // The bar runs from 9 down to 0, one step per kind whether checked or not, so it is empty when
    // the loop ends.
    SendMessageA(progress, PBM_SETRANGE, 0, MAKELPARAM(0, kPortKinds - 1));
    SendMessageA(progress, PBM_SETPOS, kPortKinds - 1, 0);
    std::string notRefreshed;
    for (int kind = 0; kind < kPortKinds; ++kind) {
        if (IsDlgButtonChecked(dialog, IDC_FIRST_KIND_FIRST + kind) == BST_CHECKED) {
            // A kind that fails to refresh does not stop the others; the
            // user hears of each once all ran.
            ClearDatabaseFailure(*state.db);
            ITembriPort *ports = state.db->GetITembriPort(kind, 1);
            const int refreshed = ports && ports->Refresh();
            if (ports)
                ports->Release();
            // Each failure adds a line of the form newline, kind label, colon, reason, with the
            // label taken from the kind's check box; when the database gives no reason,
            // kEquipmentNotListed is used.
            if (!refreshed)
                notRefreshed.append("\n")
                    .append(KindLabel(dialog, kind))
                    .append(": ")
                    .append(WhyNotRefreshed(*state.db));
            // The loop runs on the dialog's own thread, so the dialog is repainted and paused
            // briefly after each refreshed kind so that the progress shows between kinds.
            RedrawWindow(dialog, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
            Sleep(200);
        }
        SendMessageA(progress, PBM_DELTAPOS, WPARAM(-1), 0);
    }
    SetCursor(cursor);
    if (!notRefreshed.empty())
        ShowDBErrorWhy(state.resources, dialog, IDS_DB_CANT_PERFORM,
                       "These lists were not brought up to date:" + notRefreshed);
    // The dialog closes with IDOK even when storing or some refreshes failed.
    EndDialog(dialog, IDOK);
}

INT_PTR CALLBACK FirstTimeDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_INITDIALOG) {
        SetWindowLongPtrA(dialog, DWLP_USER, lParam);
        InitDialog(dialog, *reinterpret_cast<FirstTimeState *>(lParam));
        return TRUE;
    }
    FirstTimeState *state = StateOf(dialog);
    if (!state)
        return FALSE;
    switch (message) {
    case WM_COMMAND: {
        const int id = LOWORD(wParam);
        // A new provider selection stores its index from the item data and swaps in that
        // provider's page.
        if (id == IDC_FIRST_PROVIDER && HIWORD(wParam) == CBN_SELCHANGE) {
            const LRESULT item = SendDlgItemMessageA(dialog, id, CB_GETCURSEL, 0, 0);
            if (item != CB_ERR) {
                state->params.asp = long(SendDlgItemMessageA(dialog, id, CB_GETITEMDATA, WPARAM(item), 0));
                ShowPage(dialog, *state);
            }
            return TRUE;
        }
        // The three browse buttons have consecutive ids, which map onto the three folder fields in
        // the same order.
        if (id >= IDC_FIRST_VST_BROWSE1 && id < IDC_FIRST_VST_BROWSE1 + 3 && HIWORD(wParam) == BN_CLICKED) {
            Browse(dialog, *state, IDC_FIRST_VST_FOLDER1 + (id - IDC_FIRST_VST_BROWSE1));
            return TRUE;
        }
        if (id == IDOK) {
            Accept(dialog, *state);
            return TRUE;
        }
        if (id == IDCANCEL) {
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        }
        return FALSE;
    }
    case WM_DESTROY:
        // Destroying the dialog unloads any provider still loaded.
        ClosePage(dialog, *state);
        return FALSE;
    }
    return FALSE;
}

} // namespace

INT_PTR RunFirstTimeDialog(HINSTANCE resources, CTembriDB *db, uint32_t mask)
{
    // Without a database no dialog is shown.
    if (!db)
        return IDCANCEL;
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_PROGRESS_CLASS};
    InitCommonControlsEx(&controls);
    // The state lives in this frame and is reached by the dialog through DWLP_USER while
    // RunDBDialog runs.
    FirstTimeState state;
    state.resources = resources;
    state.db = db;
    state.mask = mask;
    return RunDBDialog(resources, IDD_DB_FIRST_TIME, "first-time set-up", nullptr, FirstTimeDialogProc,
                       reinterpret_cast<LPARAM>(&state));
}

} // namespace Quorvane
