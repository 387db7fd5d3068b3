/*
 * Builds the equipment database's message boxes from string-table texts: each function loads its
 * text by id, adds what failed and why where given, and shows the result with a fixed set of
 * buttons and icon.
 */
#include "db/dialogs/db_messages.h"

#include "base/message_box.h"
#include "base/system_error_text.h"
#include "db/equipment/db_failure.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace Quorvane {

namespace {

std::string Text(HINSTANCE resources, UINT id)
{
    // Texts over 255 characters are cut, and an id missing from the table yields an empty string
    // because the buffer starts zeroed.
    char text[256] = {};
    LoadStringA(resources, id, text, sizeof text);
    return text;
}

} // namespace

void ShowDBCantRead(HINSTANCE resources, HWND owner, const char *file, DWORD error, const char *caption)
{
    const std::string format = Text(resources, IDS_DB_CANT_READ);
    const std::string why = FileErrorText(error);
    // Room for the format, both strings and the null; the two "%s" leave spare room, and snprintf
    // cuts rather than overruns.
    std::vector<char> text(format.size() + std::strlen(file) + why.size() + 1);
    std::snprintf(text.data(), text.size(), format.c_str(), file, why.c_str());
    showMessageBox(owner, text.data(), caption, MB_OK | MB_ICONSTOP);
}

void ShowDBError(HINSTANCE resources, HWND owner, UINT id, const char *caption)
{
    showMessageBox(owner, Text(resources, id).c_str(), caption, MB_OK | MB_ICONSTOP);
}

void ShowDBErrorWhy(HINSTANCE resources, HWND owner, UINT id, const std::string &why, const char *caption)
{
    showMessageBox(owner, (Text(resources, id) + "\n" + why).c_str(), caption, MB_OK | MB_ICONSTOP);
}

void ShowDBFailure(HINSTANCE resources, HWND owner, UINT id, const std::string &what, CTembriDB &db,
                   const char *otherwise, const char *caption)
{
    // The database's reason wins when it has one; otherwise is used only when that reason is
    // empty.
    const std::string why = DatabaseFailureReason(db);
    ShowDBErrorWhy(resources, owner, id, what + "\n" + (why.empty() ? otherwise : why), caption);
}

int AskDBQuestion(HINSTANCE resources, HWND owner, UINT id, const char *caption)
{
    // 1 only when the box answers IDYES.
    return showMessageBox(owner, Text(resources, id).c_str(), caption, MB_YESNO | MB_ICONQUESTION) == IDYES;
}

} // namespace Quorvane
