/*
 * Shows the modal save question at program end, counting down on a progress bar and answering IDOK
 * by itself when the count runs out. The program name arrives as the dialog parameter and is kept
 * as a window property for the "Don't ask me again" box, which writes the choice to the program's
 * options at once. The tick count lives in DWLP_USER, and WM_DESTROY stops the timer and removes
 * the property.
 */
#include "db/dialogs/commit_dialog.h"

#include "base/system_error_text.h"
#include "db/dialogs/db_messages.h"
#include "db/dialogs/dialog_box.h"
#include "db/dialogs/dialog_ids.h"
#include "db/dialogs/program_options.h"

#include <commctrl.h>

#include <string>

namespace Quorvane {

namespace {

constexpr UINT_PTR kTimer = 1;
constexpr UINT kTickMs = 200;
// Five seconds of 200 ms ticks.
constexpr int kTicks = 25;
// 25 ticks of 200 ms give 5, the figure the countdown text shows.
constexpr int kSeconds = kTicks * kTickMs / 1000;
// Where the dialog keeps the program's name.
constexpr const char *kProgramProperty = "DBCommitProgram";
// The system's question icon.
const LPCSTR kQuestionIcon = MAKEINTRESOURCEA(32514);

INT_PTR CALLBACK CommitDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG: {
        SetPropA(dialog, kProgramProperty, reinterpret_cast<HANDLE>(lParam));
        SendDlgItemMessageA(dialog, IDC_COMMIT_ICON, STM_SETICON,
                            reinterpret_cast<WPARAM>(LoadIconA(nullptr, kQuestionIcon)), 0);
        char text[64];
        wsprintfA(text, "(Autosave after %i sec)", kSeconds);
        SetDlgItemTextA(dialog, IDC_COMMIT_COUNTDOWN, text);
        // The bar runs from 0 to kTicks, one step per tick.
        SendDlgItemMessageA(dialog, IDC_COMMIT_PROGRESS, PBM_SETRANGE, 0, MAKELPARAM(0, kTicks));
        SendDlgItemMessageA(dialog, IDC_COMMIT_PROGRESS, PBM_SETPOS, 0, 0);
        // Ticks counted so far, starting from 0.
        SetWindowLongPtrA(dialog, DWLP_USER, 0);
        SetTimer(dialog, kTimer, kTickMs, nullptr);
        return TRUE;
    }
    case WM_TIMER: {
        if (wParam != kTimer)
            return FALSE;
        // Example: the 25th tick reaches kTicks and ends the dialog with IDOK, as a Yes would;
        // earlier ticks only move the bar.
        const LONG_PTR ticks = GetWindowLongPtrA(dialog, DWLP_USER) + 1;
        SetWindowLongPtrA(dialog, DWLP_USER, ticks);
        if (ticks >= kTicks)
            EndDialog(dialog, IDOK);
        else
            SendDlgItemMessageA(dialog, IDC_COMMIT_PROGRESS, PBM_SETPOS, WPARAM(ticks), 0);
        return TRUE;
    }
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDC_COMMIT_DONT_ASK:
            if (HIWORD(wParam) == BN_CLICKED) {
                const bool checked = IsDlgButtonChecked(dialog, IDC_COMMIT_DONT_ASK) == BST_CHECKED;
                const auto *program = static_cast<const char *>(GetPropA(dialog, kProgramProperty));
                // A checked box stores 0 and an unchecked one stores 1; a failed write is told,
                // and the box stays as the user set it.
                const long error =
                    WriteProgramInt(program, kOptionsSection, kCommitDialogOption, checked ? 0 : 1);
                if (error != ERROR_SUCCESS)
                    ShowDBErrorWhy(reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(dialog, GWLP_HINSTANCE)),
                                   dialog, IDS_DB_ERROR,
                                   std::string("The choice \"Don't ask me again\" was not kept: ") +
                                       SystemErrorText(DWORD(error)));
            }
            return TRUE;
        case IDOK:
        case IDCANCEL:
            // The dialog's answer is the button's own id, IDOK or IDCANCEL.
            EndDialog(dialog, LOWORD(wParam));
            return TRUE;
        }
        return FALSE;
    case WM_DESTROY:
        KillTimer(dialog, kTimer);
        RemovePropA(dialog, kProgramProperty);
        return FALSE;
    }
    return FALSE;
}

} // namespace

INT_PTR RunCommitDialog(HINSTANCE resources, const char *program)
{
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_PROGRESS_CLASS};
    // Registers the progress bar's class before the dialog that holds one is created.
    InitCommonControlsEx(&controls);
    // Unasked, the changes are saved, as when nobody answers in time.
    return RunDBDialog(resources, IDD_DB_COMMIT, "question whether to save the equipment database", nullptr,
                       CommitDialogProc, reinterpret_cast<LPARAM>(program), IDOK);
}

} // namespace Quorvane
