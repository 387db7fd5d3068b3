/*
 * Runs the start-up steps in a fixed order: the bridge's launch check, the single-copy claim or
 * hand-over, the no-reload decision, creation of the session's parameters, the database's
 * first-time port refresh, and the engine's start. Only the final step sets run to true. Every
 * early return leaves run false, with exitCode 0 unless the hand-over path set a later-start code.
 */
#include "app/program_startup.h"

#include "app/command_line.h"
#include "app/program_database.h"
#include "app/program_messages.h"
#include "app/program_options.h"
#include "app/running_program.h"
#include "outside/halvorinapp/halvorin_app.h"

#include <windows.h>

namespace Quorvane {

namespace {

// The running copy has a folder of its own: a file named relative to this
// start's goes to it in full. Empty stays empty.
std::string FullPathOf(const std::string &path)
{
    if (path.empty())
        return path;
    char full[MAX_PATH];
    // GetFullPathNameA returns 0 on failure, and returns the needed size, which is MAX_PATH or
    // more, when the buffer is too small.
    const DWORD length = GetFullPathNameA(path.c_str(), MAX_PATH, full, nullptr);
    // In both of those cases the path is kept as it was given rather than cut short.
    return length && length < MAX_PATH ? std::string(full, length) : path;
}

} // namespace

StartupResult StartProgram(StartupContext &context, const std::string &commandTail, bool shiftHeld)
{
    StartupResult result;
    if (!context.bridge.LaunchApp(commandTail.c_str()))
        return result;
    // The claim is only tried when a RunningProgram is given. A failed claim while the bridge is
    // attached falls through, and this start runs all the same.
    if (context.running && !context.running->Claim() && !context.bridge.IsAttached()) {
        const std::string file = FullPathOf(StyleFileArgument(commandTail));
        switch (context.running->Give(file, kHandOverWait)) {
        case RunningProgram::Given::Taken:
            // An empty file means only bringing the running copy to the front, so it gets its own
            // exit code.
            result.exitCode = file.empty() ? kExitBroughtToFront : kExitFileHanded;
            break;
        case RunningProgram::Given::Closing:
            result.exitCode = kExitRunningCopyCloses;
            ShowProgramText(RunningCopyClosingText(file));
            break;
        case RunningProgram::Given::Unanswered:
            result.exitCode = kExitUnanswered;
            ShowProgramText(kRunningCopyUnreachedText);
            break;
        }
        return result;
    }
    // Reload is skipped for the /N switch, for Shift held, or for a profile SaveState of 0. A
    // missing key reads as the ProgramOptions default of 1, so the state is reloaded.
    result.noReload = IsNoReloadSwitch(commandTail) || shiftHeld ||
                      !context.profile.getInt(option::SaveState, ProgramOptions{}.saveState);
    if (!context.session.CreateParams())
        return result;
    // Ports are refreshed only when CheckFirstTime returns 1. A failed refresh is reported and the
    // loop goes on to the next kind.
    if (context.database.CheckFirstTime(kFirstTimeMask) == 1) {
        for (long kind : {kMfxPortKind, kOwnSynthPortKind})
            if (!context.database.RefreshPorts(kind))
                ShowProgramText(PortsNotRefreshedText(kind, context.database.WhyNotStored()));
    }
    context.session.Start(context.soundManagerSource);
    // The style path is taken from the raw command tail, not made into a full path as in the
    // hand-over.
    result.stylePath = StyleFileArgument(commandTail);
    result.run = true;
    return result;
}

} // namespace Quorvane
