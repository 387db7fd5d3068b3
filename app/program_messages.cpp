/*
 * Turns numeric message ids into fixed English texts and builds longer texts that put one of them
 * first, then add what happened, why and what the user can do. ProgramMessageText is the single
 * table that every other function here reads. The builders only return a std::string; a caller
 * shows it through ShowProgramText. ShowProgramMessage shows a table text by id. The database
 * texts share whereAndWhy as their tail, which adds the database's file and the reason after a
 * blank line.
 */
#include "app/program_messages.h"

#include "app/program_identity.h"
#include "base/message_box.h"

namespace Quorvane {

// An id missing from the switch, such as 518 or anything from 519 to 599, gets an empty string
// rather than null, so a caller can always build a std::string from the result. Every text
// returned is a string literal, so the pointer stays valid for the whole run and must not be
// freed.
const char *ProgramMessageText(int id)
{
    switch (id) {
    case MsgDatabaseError:
        return "Main DataBase error.";
    case MsgEngineNotStarted:
        return "Sound engine was not started.";
    case MsgUnexpectedError:
        return "Unexpected error.";
    case MsgCantLoadSliceDrummer:
        return "Can't load Quorvane Vostrapellin";
    case MsgCantLoadFillDrummer:
        return "Can't load Quorvane Grindelvosket";
    case MsgCantLoadOutputPort:
        return "Can't load Output Port.";
    case MsgCantExportMidi:
        return "Can't export MIDI-file.";
    case MsgCantExportWave:
        return "Can't export WAVE-file.";
    case MsgCantLoadTemplate:
        return "Can't load template.";
    case MsgCantLoadStyle:
        return "Can't load style.";
    case MsgCantSaveStyle:
        return "Can't save style.";
    case MsgNoMemory:
        return "No enough memory to perform operation.";
    case MsgCantCreateTempFile:
        return "Cat't create temporary file.";
    case MsgCantLoadStyleSet:
        return "Can't load style set.";
    case MsgCantSaveStyleSet:
        return "Can't save style set.";
    case MsgInvalidFiles:
        return "Invalid file(s).";
    case MsgShellError:
        return "Shell error.";
    case MsgNoSoundDevice:
        // The two adjacent literals are joined at compile time into one string, and the embedded
        // newline breaks the box's text onto a second line.
        return "No sound device plays the audio stream: the program plays without sound.\n"
               "Choose a device in Options > Audio Stream...";
    case MsgRestartNeeded:
        return "Changed options requires program restart.";
    default:
        return "";
    }
}

// The caller's icon is ORed with MB_OK, so passing MB_ICONINFORMATION gives an information box
// with a single OK button. An unknown id shows a box with an empty body.
void ShowProgramMessage(int id, HWND owner, UINT icon)
{
    showMessageBox(owner, ProgramMessageText(id), kProgramTitle, MB_OK | icon);
}

void ShowProgramText(const std::string &text, HWND owner)
{
    // Unlike ShowProgramMessage, the stop icon is fixed here and cannot be chosen.
    showMessageBox(owner, text.c_str(), kProgramTitle, MB_OK | MB_ICONHAND);
}

std::string SavedStateDrummerText(int element)
{
    // Only element 0 picks the 503 text; any other value, negative ones included, picks 504. For
    // example, element 2 gives the 504 text, a blank line, then the advice about /N and Shift.
    return std::string(ProgramMessageText(element == 0 ? MsgCantLoadSliceDrummer : MsgCantLoadFillDrummer)) +
           "\n\nThe saved parts need it, so Rallimoth closes. Start Rallimoth with /N, or hold Shift "
           "while it starts, to begin without the saved parts.";
}

std::string RunningCopyClosingText(const std::string &file)
{
    std::string text = "Rallimoth is running already, but it is closing.";
    // With no file the text is the single opening sentence. Otherwise a second line names the
    // file, already made into a full path by the caller.
    if (!file.empty())
        text += "\n" + file + " was not opened: open it once Rallimoth has closed and started again.";
    return text;
}

std::string SavedPartsKeptText(const std::string &why)
{
    // why sits on its own line between the opening line and the advice, so an empty why leaves an
    // empty line there.
    return "The saved parts could not be loaded.\n" + why +
           "\n\nThey are kept as they are: Rallimoth starts on new parts and does not save these over "
           "them when it closes. Save a style to keep what you make now.";
}

std::string SavedStateKeptText(const std::string &why)
{
    return "The window's state saved with the parts (part lengths, loop and the editors' docking) could not "
           "be read.\n" +
           why +
           "\n\nRallimoth starts on the saved parts with the default lengths, and keeps what was saved as it "
           "is: it does not save over it when it closes. Save a style to keep what you make now, or start "
           "with Shift held to begin anew.";
}

std::string SavedStateKeptAsideText(const std::string &why, const std::string &keptAs)
{
    // keptAs is set inside quotes as the template's name, so a name with spaces still reads as one
    // name.
    return "The window's state saved with the parts (part lengths, loop and the editors' docking) could not "
           "be read.\n" +
           why +
           "\n\nRallimoth starts on the saved parts with the default lengths. What was saved is kept as it "
           "was, as the New Song template \"" +
           keptAs + "\", and the parts are saved as always when Rallimoth closes.";
}

std::string OutputRefusedText(const std::string &port, const std::string &reason)
{
    // For port "Out A" and reason "busy" the text is the 505 text, a blank line, "Output: Out A",
    // a newline and "busy". An empty reason ends the text at the port's name.
    std::string text = std::string(ProgramMessageText(MsgCantLoadOutputPort)) + "\n\nOutput: " + port;
    if (!reason.empty())
        text += "\n" + reason;
    return text;
}

namespace {

// Where and why, on the lines after what was not stored.
std::string whereAndWhy(const NotStoredReason &reason)
{
    // For file "x.db" and why "locked" the tail is a blank line, "File: x.db", a newline and
    // "locked". An empty file drops the whole File line, so why follows the blank line directly.
    return "\n\n" + (reason.file.empty() ? std::string() : "File: " + reason.file + "\n") + reason.why;
}

} // namespace

std::string NotStoredText(const std::string &what, const NotStoredReason &reason)
{
    // what is placed before "were", so it must be a plural subject such as "The output's
    // settings".
    return std::string(ProgramMessageText(MsgDatabaseError)) + "\n" + what +
           " were not stored in the equipment database: they are used until Rallimoth closes, and the "
           "next start goes back to those it keeps." +
           whereAndWhy(reason);
}

std::string IoParamsNotReadText(const NotStoredReason &reason, bool onDefaults)
{
    // onDefaults chooses which of two sentences finishes "the sound engine ": true means defaults
    // were found but not stored, false means not even those could be had.
    return std::string(ProgramMessageText(MsgDatabaseError)) +
           "\nThe input and output settings could not be read from the equipment database: the sound "
           "engine " +
           (onDefaults
                ? "starts on the defaults (the \"DirectSound\" stream provider, the Audio folder beside "
                  "Rallimoth and the usual VST folder), which are not stored."
                : "starts on the first stream provider, without a working or VST folder: not even the "
                  "defaults could be had (no \"DirectSound\" stream provider, or no Audio folder beside "
                  "Rallimoth).") +
           whereAndWhy(reason);
}

std::string StateNotStoredText(const NotStoredReason &reason)
{
    return std::string(ProgramMessageText(MsgDatabaseError)) +
           "\nThe parts, their drummers' settings and the window's state were not stored in the equipment "
           "database: the next start does not bring them back." +
           whereAndWhy(reason);
}

std::string PartsLostText()
{
    return std::string(ProgramMessageText(MsgDatabaseError)) +
           "\nThe parts went with a template that did not load, so nothing was stored: the next start does "
           "not bring them back.";
}

std::string EngineHeldFileText(const std::string &module, bool reloadsAtStart)
{
    const std::string held =
        "\"" + module +
        "\" stopped answering and holds the audio engine, so the parts cannot be saved, exported or copied "
        "until Rallimoth starts again.\n";
    // held ends with a newline, so either piece of advice starts on its own line after the
    // statement that the module holds the engine.
    if (reloadsAtStart)
        return held +
               "Close Rallimoth to keep them: it saves the parts as they are, and the next start brings "
               "them back.";
    return held + "Close Rallimoth to keep them: it saves the parts as they are, but \"Reload last state at "
                  "startup\" (Options) is off, so the next start begins on new parts and saves those over "
                  "them when it closes. Turn that option on before you close to have them back.";
}

std::string NoStoredPortText(const std::string &name)
{
    return "No presets for " + name +
           ": the equipment database lists no such port to keep them with. It lists what is installed.";
}

std::string PresetsDatabaseNotOpenText(const std::string &name, const NotStoredReason &reason)
{
    return "No presets for " + name +
           ": the equipment database is not open, so the presets kept with it cannot be looked for." +
           whereAndWhy(reason);
}

namespace {

std::string portKindName(long kind)
{
    // Any kind other than kMfxPortKind is named as the system's own soft synthesizers,
    // kOwnSynthPortKind and any unknown value alike.
    return kind == kMfxPortKind ? "MFX plug-ins (where the drummers are found)"
                                : "the system's own soft synthesizers";
}

} // namespace

std::string PresetPortsNotRefreshedText(const std::string &name, long kind, const NotStoredReason &reason)
{
    return "No presets for " + name + ": the equipment database lists no such port, and its list of " +
           portKindName(kind) + " could not be brought up to date to look again." + whereAndWhy(reason);
}

std::string PortsNotRefreshedText(long kind, const NotStoredReason &reason)
{
    return std::string(ProgramMessageText(MsgDatabaseError)) + "\nThe equipment database's list of " +
           portKindName(kind) + " was not brought up to date." + whereAndWhy(reason);
}

std::string TemplateRefusedText(const std::string &why)
{
    // why is placed between two fixed sentences with only a space before it, so it should be a
    // whole sentence that ends with its own full stop.
    return std::string(ProgramMessageText(MsgCantLoadTemplate)) +
           "\nThe template chosen is not one of Rallimoth's. " + why + "\nThe parts are as they were.";
}

std::string UndescribedPortText(const std::string &name)
{
    // Unlike NoStoredPortText, this text says the port cannot be looked for at all, because it
    // gives no module name or class id to search by.
    return "No presets for " + name +
           ": it does not say which module it is (its module's name or class id cannot be had), so the "
           "equipment database cannot look for the presets kept with it.";
}

} // namespace Quorvane
