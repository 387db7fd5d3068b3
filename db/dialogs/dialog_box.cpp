/*
 * Shows one of the database's modal dialogs. When DialogBoxParamA fails, it tells the user why and
 * returns the caller's fallback answer.
 */
#include "db/dialogs/dialog_box.h"

#include "base/system_error_text.h"
#include "db/dialogs/db_messages.h"

#include <string>

namespace Quorvane {

INT_PTR RunDBDialog(HINSTANCE resources, int dialogId, const char *name, HWND owner, DLGPROC proc,
                    LPARAM param, INT_PTR otherwise)
{
    // Cleared first so that an error left by earlier calls is not blamed; a failure that sets no
    // error gets the generic reason.
    SetLastError(0);
    const INT_PTR answer = DialogBoxParamA(resources, MAKEINTRESOURCEA(dialogId), owner, proc, param);
    if (answer != -1)
        return answer;
    const DWORD error = GetLastError();
    ShowDBErrorWhy(resources, owner, IDS_DB_ERROR,
                   std::string("The ") + name + " could not be shown: " +
                       (error ? SystemErrorText(error) : "its windows could not be made."));
    return otherwise;
}

} // namespace Quorvane
