// Runs one of the equipment database's modal dialogs from the module's
// resources.
#pragma once

#include <windows.h>

namespace Quorvane {

// A dialog that cannot be shown (its template missing from the module, its
// windows not made) is told, naming it and why, and answers `otherwise`:
// what the caller takes for the user's answer then.
INT_PTR RunDBDialog(HINSTANCE resources, int dialogId, const char *name, HWND owner, DLGPROC proc,
                    LPARAM param, INT_PTR otherwise = IDCANCEL);

} // namespace Quorvane
