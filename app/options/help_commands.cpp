/*
 * Opens the program's manual through the shell and the two drummers' help files through WinHelp,
 * returning an empty string on success, else a sentence naming the file. The help folders come
 * from registry keys; the last help file WinHelp opened is kept under a mutex so EndDrummerHelp
 * can tell that viewer to quit. The manual's reader is started without a handle and never tracked.
 */
#include "app/options/help_commands.h"

#include "base/help_file.h"

#include <shellapi.h>

#include <mutex>
#include <utility>

namespace Quorvane {

namespace {

// Each key's value InstallDir holds the drummer's installation folder; the key is also named in
// OpenDrummerHelp's message when it is missing.
constexpr char kFillKey[] = "Software\\Quorvane\\Grindelvosket\\2";
constexpr char kLoopSliceKey[] = "Software\\Quorvane\\Vostrapellin\\2";

// The drummers' help file last shown: the help viewer is told to quit when
// the program closes. The manual's viewer is the user's, not ours.
struct DrummerHelpShown {
    std::mutex lock;
    std::string file;
};

DrummerHelpShown &drummerHelpShown()
{
    static DrummerHelpShown shown;
    return shown;
}

bool fileExists(const std::string &path)
{
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

} // namespace

std::string ManualPath(const std::string &programPath)
{
    // Only the last dot counts: "Rallimoth.v2.exe" becomes "Rallimoth.v2Manual.pdf".
    const size_t dot = programPath.find_last_of('.');
    return (dot == std::string::npos ? programPath : programPath.substr(0, dot)) + "Manual.pdf";
}

std::string DrummerHelpPath(DrummerHelp drummer)
{
    const bool fill = drummer == DrummerHelp::Fill;
    char folder[MAX_PATH] = {};
    DWORD size = sizeof(folder);
    // RRF_RT_REG_SZ accepts only a string value; a value of another type, or one too long for the
    // buffer, also gives an empty path.
    if (RegGetValueA(HKEY_LOCAL_MACHINE, fill ? kFillKey : kLoopSliceKey, "InstallDir", RRF_RT_REG_SZ,
                     nullptr, folder, &size) != ERROR_SUCCESS)
        return {};
    return std::string(folder) + (fill ? "\\Grindelvosket.hlp" : "\\Vostrapellin.hlp");
}

std::string OpenManual(HWND owner)
{
    char program[MAX_PATH * 2] = {};
    const DWORD length = GetModuleFileNameA(nullptr, program, sizeof(program));
    // A path that fills the buffer was cut short, since GetModuleFileNameA then returns the
    // buffer's size.
    if (length == 0 || length >= sizeof(program))
        return "The manual cannot be found: the program's own path is too long.";
    const std::string manual = ManualPath(program);
    if (!fileExists(manual))
        return "The manual " + manual + " is missing.";
    SHELLEXECUTEINFOA open{};
    open.cbSize = sizeof(open);
    // No handle to what the shell starts: the reader belongs to the user,
    // who may go on using it with other documents after the program closes.
    open.fMask = SEE_MASK_FLAG_NO_UI;
    open.hwnd = owner;
    open.lpVerb = "open";
    open.lpFile = manual.c_str();
    open.nShow = SW_SHOWNORMAL;
    // With SEE_MASK_FLAG_NO_UI the shell shows no error box of its own, so the returned text is
    // the only report of a failure.
    if (!ShellExecuteExA(&open))
        return "No program opens the manual " + manual +
               " (a PDF file) here. Install a PDF reader, or open the file with one.";
    return {};
}

std::string OpenDrummerHelp(HWND owner, DrummerHelp drummer)
{
    const bool fill = drummer == DrummerHelp::Fill;
    const std::string help = DrummerHelpPath(drummer);
    if (help.empty())
        return std::string("The help of ") + (fill ? "Quorvane Grindelvosket" : "Quorvane Vostrapellin") +
               " (" + (fill ? "Grindelvosket.hlp" : "Vostrapellin.hlp") +
               ") cannot be found: no installation folder is registered for it (value InstallDir of "
               "HKEY_LOCAL_MACHINE\\" +
               (fill ? kFillKey : kLoopSliceKey) + ").";
    if (std::string missing = MissingHelpFileMessage(help); !missing.empty())
        return missing;
    if (!WinHelpA(owner, help.c_str(), HELP_FINDER, 0))
        return NoHelpViewerMessage(help);
    {
        // The file is recorded only after WinHelp accepted it, replacing any earlier one, so
        // EndDrummerHelp quits the viewer of the last help shown.
        DrummerHelpShown &shown = drummerHelpShown();
        std::lock_guard<std::mutex> guard(shown.lock);
        shown.file = help;
    }
    return {};
}

void EndDrummerHelp(HWND owner)
{
    std::string file;
    {
        DrummerHelpShown &shown = drummerHelpShown();
        std::lock_guard<std::mutex> guard(shown.lock);
        // Taking the file empties the record, so a second call sends nothing, and WinHelp is
        // called outside the lock.
        file = std::exchange(shown.file, {});
    }
    // The help viewer quits when no other program uses it.
    if (!file.empty())
        WinHelpA(owner, file.c_str(), HELP_QUIT, 0);
}

} // namespace Quorvane
