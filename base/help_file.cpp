/*
 * Builds the two messages a help command gives the user: MissingHelpFileMessage asks the system
 * for the file's attributes and returns empty only for an existing file that is not a folder.
 */
#include "base/help_file.h"

#include <windows.h>

namespace Quorvane {

std::string MissingHelpFileMessage(const std::string &file)
{
    // An empty name is never asked of the system; its message names the drummer instead of a path.
    const DWORD attributes = file.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesA(file.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY))
        return {};
    return "The help file " + (file.empty() ? std::string("of this drummer") : file) +
           " is missing: the drummers' help files are not part of this release. The program's manual "
           "(RallimothManual.pdf, Help, Manual) tells how the drummers' editors work, in its chapter "
           "\"The drummers and their editors\".";
}

std::string NoHelpViewerMessage(const std::string &file)
{
    return "No program shows the help file " + file + " here.";
}

} // namespace Quorvane
