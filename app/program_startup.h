// The program's start before its window opens: the bridge's launch check,
// the no-reload decision, the database's first-time set-up, and the sound
// engine started on the database's I/O parameters.
#pragma once

#include "app/sound_session.h"

#include <string>

namespace Quorvane {

class CHalvorinApp;
class ProgramDatabase;
class ProgramProfile;
class RunningProgram;

// How long a later start waits for the running copy to take its hand-over.
constexpr unsigned long kHandOverWait = 10000;

// The exit code of a start that found the program running, for the
// terminal that started it (run.sh says each in words).
enum LaterStartExit : int {
    kExitFileHanded = 10,     // the running copy took the file
    kExitBroughtToFront = 11, // no file to hand: the running copy came to the front
    kExitUnanswered = 12,     // the running copy did not answer
    kExitRunningCopyCloses = 13,
};

struct StartupResult {
    // False: this process ends at once, without a window.
    bool run = false;
    // The process's exit code when it does not run.
    int exitCode = 0;
    // Start without restoring the saved state.
    bool noReload = false;
    // The style file named on the command line, empty when none.
    std::string stylePath;
};

struct StartupContext {
    CHalvorinApp &bridge;
    ProgramDatabase &database;
    SoundSession &session;
    const ProgramProfile &profile;
    SoundManagerSource soundManagerSource;
    // The one running copy of the program; none: every start runs.
    RunningProgram *running = nullptr;
};

// commandTail is the command line without the program's name; shiftHeld
// whether Shift was down at start. Database and engine failures are
// reported and start-up runs on; only the launch check, a record that
// cannot be made, or another copy that runs end it. A start while another
// copy runs hands that copy the style file named (as a full path) and
// ends, or says that it could not reach it; a start for the bridge's
// channel that the launch library lets run runs all the same.
StartupResult StartProgram(StartupContext &context, const std::string &commandTail, bool shiftHeld);

} // namespace Quorvane
