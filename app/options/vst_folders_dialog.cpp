/*
 * Runs the modal dialog that edits three VST plug-in folders, and moves them between a VstFolders
 * array and the IOPARAMS strings. RunVstFoldersDialog hands a copy to foldersProc, which fills the
 * three fields and lets each Browse button write a shell-chosen path into its field. On OK it
 * trims, length-checks and stores the copy, which reaches the caller only when the dialog ends
 * with OK. SetFolderBrowser can swap the folder browser; the installed one is shared process-wide
 * under browserLock, and SHBrowseForFolderA is used while it is empty.
 */
#include "app/options/vst_folders_dialog.h"

#include "app/program_messages.h"
#include "app/options/dialog_controls.h"
#include "app/options/option_dialog_ids.h"
#include "data/io_params.h"
#include "data/io_string_limit.h"

#include <mutex>
#include <string>
#include <utility>

namespace Quorvane {

namespace {

// Both tables are indexed 0..2 in step with VstFolders, so index i ties a field to its stored
// string.
constexpr int kFolderFields[] = {IDC_VST_FOLDER1, IDC_VST_FOLDER2, IDC_VST_FOLDER3};
constexpr int kFolderStrings[] = {IOSTR_VSTDIR1, IOSTR_VSTDIR2, IOSTR_VSTDIR3};

std::mutex browserLock;

FolderBrowser &installedBrowser()
{
    static FolderBrowser browser;
    return browser;
}

PIDLIST_ABSOLUTE browse(BROWSEINFOA &info)
{
    // Copied under the lock and called after it, so the mutex is not held while a modal browser
    // runs. A browser that itself calls SetFolderBrowser therefore does not lock the same mutex
    // twice.
    FolderBrowser browser;
    {
        std::lock_guard<std::mutex> guard(browserLock);
        browser = installedBrowser();
    }
    return browser ? browser(info) : SHBrowseForFolderA(&info);
}

std::string fieldText(HWND dialog, int id)
{
    HWND field = GetDlgItem(dialog, id);
    // One extra byte for the terminator GetWindowTextA writes; resizing to the count it returns
    // drops that byte, and any surplus if the text shrank between the two calls.
    std::string text(static_cast<size_t>(GetWindowTextLengthA(field)) + 1, '\0');
    text.resize(static_cast<size_t>(GetWindowTextA(field, text.data(), static_cast<int>(text.size()))));
    return text;
}

// Notes that the browser opened: a browser that gives no choice without
// having opened failed, where one that opened was cancelled.
int CALLBACK noteOpened(HWND, UINT message, LPARAM, LPARAM opened)
{
    if (message == BFFM_INITIALIZED)
        *reinterpret_cast<bool *>(opened) = true;
    return 0;
}

void browseInto(HWND dialog, int field)
{
    char display[MAX_PATH] = {};
    bool opened = false;
    BROWSEINFOA info{};
    info.hwndOwner = dialog;
    info.pszDisplayName = display;
    info.lpszTitle = "Select VST Directory";
    info.ulFlags = BIF_RETURNONLYFSDIRS;
    info.lpfn = noteOpened;
    info.lParam = reinterpret_cast<LPARAM>(&opened);
    PIDLIST_ABSOLUTE chosen = browse(info);
    // A null result after the callback set opened is a cancel and shows nothing; without that call
    // the browser never came up, and the user is told to type the path.
    if (!chosen) {
        if (!opened)
            ShowProgramText(std::string(ProgramMessageText(MsgShellError)) +
                                "\nThe system's folder browser could not be opened. Type the folder's path "
                                "in the field instead.",
                            dialog);
        return;
    }
    char path[MAX_PATH] = {};
    const bool isPath = SHGetPathFromIDListA(chosen, path) != FALSE;
    // The shell allocated the item; it is freed as soon as its path is read, whatever the outcome.
    CoTaskMemFree(chosen);
    // display holds the name the browser showed for the chosen item, which the message quotes.
    if (!isPath) {
        ShowProgramText(
            std::string(ProgramMessageText(MsgShellError)) + "\n\"" + display +
                "\" is not a folder on a disk, where VST plug-ins lie. Choose a folder of the file "
                "system.",
            dialog);
        return;
    }
    SetDlgItemTextA(dialog, field, path);
}

// The first folder (0..2) longer than the equipment database keeps; -1
// when all fit.
int firstUnstorableFolder(const VstFolders &folders)
{
    for (int i = 0; i < 3; ++i)
        if (!IoStringFits(static_cast<unsigned long>(folders[i].size())))
            return i;
    return -1;
}

INT_PTR CALLBACK foldersProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto *folders = DialogState<VstFolders>(dialog, message, lParam);
    switch (message) {
    case WM_INITDIALOG:
        for (int i = 0; i < 3; ++i)
            SetDlgItemTextA(dialog, kFolderFields[i], (*folders)[i].c_str());
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDC_VST_BROWSE1:
        case IDC_VST_BROWSE2:
        case IDC_VST_BROWSE3:
            // Relies on the three browse ids being consecutive and in field order, so
            // IDC_VST_BROWSE2 maps to index 1, IDC_VST_FOLDER2.
            browseInto(dialog, kFolderFields[LOWORD(wParam) - IDC_VST_BROWSE1]);
            return TRUE;
        case IDOK: {
            VstFolders typed;
            for (int i = 0; i < 3; ++i)
                typed[i] = WithoutTrailingSlash(fieldText(dialog, kFolderFields[i]));
            // A folder the database cannot keep is refused here, where the
            // user can still shorten it; the folders stay as they were.
            if (const int tooLong = firstUnstorableFolder(typed); tooLong >= 0) {
                ShowProgramText(VstFolderTooLongText(tooLong, typed[tooLong].size()), dialog);
                HWND field = GetDlgItem(dialog, kFolderFields[tooLong]);
                SetFocus(field);
                // Selects the whole text (0 to -1), so typing replaces the long path.
                SendMessageA(field, EM_SETSEL, 0, -1);
                return TRUE;
            }
            *folders = typed;
            EndDialog(dialog, IDOK);
            return TRUE;
        }
        case IDCANCEL:
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        }
        // Other commands fall out to FALSE and are left to default dialog handling.
        break;
    }
    return FALSE;
}

} // namespace

std::string WithoutTrailingSlash(std::string folder)
{
    if (!folder.empty() && (folder.back() == '\\' || folder.back() == '/'))
        folder.pop_back();
    return folder;
}

VstFolders VstFoldersOf(const IOPARAMS &params)
{
    VstFolders folders;
    for (int i = 0; i < 3; ++i) {
        const char *text = params.strings[kFolderStrings[i]];
        // A missing string reads as empty.
        folders[i] = text ? text : "";
    }
    return folders;
}

bool SetVstFolders(IOPARAMS &params, const VstFolders &folders)
{
    bool ok = true;
    for (int i = 0; i < 3; ++i)
        ok = params.SetString(kFolderStrings[i], folders[i].c_str()) && ok;
    return ok;
}

FolderBrowser SetFolderBrowser(FolderBrowser browser)
{
    std::lock_guard<std::mutex> guard(browserLock);
    // Returns the browser it replaces; installing an empty one brings back SHBrowseForFolderA.
    return std::exchange(installedBrowser(), std::move(browser));
}

bool RunVstFoldersDialog(HWND owner, VstFolders &folders)
{
    // Edits a copy, so a cancelled or failed dialog leaves the caller's folders untouched.
    VstFolders edited = folders;
    if (!RunModalDialog(owner, IDD_VST_FOLDERS, foldersProc, &edited))
        return false;
    folders = edited;
    return true;
}

} // namespace Quorvane
