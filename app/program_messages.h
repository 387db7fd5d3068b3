// The program's messages: its string-table texts, shown in a box through
// the one message-box function that tests answer.
#pragma once

#include "app/program_database.h"

#include <windows.h>

#include <string>

namespace Quorvane {

enum ProgramMessage : int {
    MsgDatabaseError = 500,
    MsgEngineNotStarted = 501,
    MsgUnexpectedError = 502,
    MsgCantLoadSliceDrummer = 503,
    MsgCantLoadFillDrummer = 504,
    MsgCantLoadOutputPort = 505,
    MsgCantExportMidi = 506,
    MsgCantExportWave = 507,
    MsgCantLoadTemplate = 508,
    MsgCantLoadStyle = 509,
    MsgCantSaveStyle = 510,
    MsgNoMemory = 511,
    MsgCantCreateTempFile = 512,
    MsgCantLoadStyleSet = 513,
    MsgCantSaveStyleSet = 514,
    MsgInvalidFiles = 515,
    MsgShellError = 516,
    MsgNoSoundDevice = 517,
    MsgRestartNeeded = 600,
};

// The text of a message id, empty for an unknown id.
const char *ProgramMessageText(int id);

// Shows the message (the stop icon unless another is given, the program's
// name as caption).
void ShowProgramMessage(int id, HWND owner = nullptr, UINT icon = MB_ICONHAND);
// Shows a text of the program's own in the same box: what a command could
// not do and why.
void ShowProgramText(const std::string &text, HWND owner = nullptr);

// "Can't load Output Port." (505) with the port's name and why it does not
// load, when the engine or the output's module told why.
std::string OutputRefusedText(const std::string &port, const std::string &reason);

// Why the program closes when a drummer of the saved state does not load
// (element 0 the loop-slice drummer, else a fill drummer), and how to
// start without the saved state.
std::string SavedStateDrummerText(int element);

// A later start could not reach the copy of the program that runs.
constexpr char kRunningCopyUnreachedText[] =
    "Rallimoth is running already, but it did not answer.\nThis start ends so that nothing is lost: "
    "use the Rallimoth that runs, or start again once it has started or closed.";

// A later start met the copy of the program that runs as it closes: the
// file it named (none when empty) was not opened.
std::string RunningCopyClosingText(const std::string &file);

// That the saved parts did not load, why, and that they are kept: this
// run's parts are not saved over them.
std::string SavedPartsKeptText(const std::string &why);

// That the window's state kept with the saved parts (lengths, loop, the
// editors' docking) could not be read, why, and that the saved parts are
// kept: this run's are not saved over them.
std::string SavedStateKeptText(const std::string &why);

// That the window's state kept with the saved parts could not be read, why,
// and that what was saved is kept aside as the New Song template keptAs:
// this run's parts are saved as always.
std::string SavedStateKeptAsideText(const std::string &why, const std::string &keptAs);

// "Main DataBase error." (500) when the database did not store what the
// user chose: what (named as the subject of "were"), that it lasts only
// until the program closes, the database's file and why.
std::string NotStoredText(const std::string &what, const NotStoredReason &reason);

// "Main DataBase error." (500) at the start when the database's input and
// output settings could not be read: the engine starts on the defaults,
// stored nowhere, or without settings when not even those could be had.
// With the database's file and why.
std::string IoParamsNotReadText(const NotStoredReason &reason, bool onDefaults);

// "Main DataBase error." (500) at the close: what was not stored for the
// next start, the parts and the window's state, with the database's file
// and why.
std::string StateNotStoredText(const NotStoredReason &reason);
// The same when the parts went with a template that did not load, so that
// nothing was stored.
std::string PartsLostText();

// Why the presets of a drummer or output cannot be shown: the equipment
// database lists no port of that name to keep them with.
std::string NoStoredPortText(const std::string &name);
// The same when the database is not open (it did not open at the start),
// with its file and why.
std::string PresetsDatabaseNotOpenText(const std::string &name, const NotStoredReason &reason);
// The same when the database lists no such port and its list of that kind
// of port (kMfxPortKind for a drummer) could not be brought up to date to
// look again, with the file and why.
std::string PresetPortsNotRefreshedText(const std::string &name, long kind, const NotStoredReason &reason);

// "Main DataBase error." (500) when the database's list of a port kind
// (kMfxPortKind, kOwnSynthPortKind) was not brought up to date, with the
// file and why.
std::string PortsNotRefreshedText(long kind, const NotStoredReason &reason);

// "Can't load template." (508) for a template the program cannot use: why,
// and that the parts are as they were.
std::string TemplateRefusedText(const std::string &why);

// Why a command that saves, exports or copies the parts does nothing while
// the module holds the audio engine, and what keeps the parts: the close,
// and the next start only when it reloads the saved parts (the option
// "Reload last state at startup").
std::string EngineHeldFileText(const std::string &module, bool reloadsAtStart);

// Why the presets of a drummer or output cannot be shown: it does not say
// which module it is, so no stored port can be looked for.
std::string UndescribedPortText(const std::string &name);

} // namespace Quorvane
