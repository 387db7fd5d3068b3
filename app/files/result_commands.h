// The parts window's result commands: export the current part's result to
// a file, copy it to the clipboard, drag it out.
#pragma once

#include "app/files/export_choices.h"
#include "app/files/result_transfer.h"

#include <string>

namespace Quorvane {

// Whether the result can be had in a format: MIDI always, WAVE only while
// the parts play through an output that renders audio. The menu, the
// result buttons and the commands follow this one rule.
bool ResultAvailable(bool midi, bool audioAvailable);

// Asks for the file (the default name and format proposed), stops
// playback and writes it; 506 or 507 when writing fails. False when
// cancelled or failed.
bool ExportResultCommand(ResultSource &source, ExportChoices &choices, ResultKind kind);

// Copies the result in the format the source has chosen; a WAVE copy needs
// an output that renders audio. False when nothing was copied: a result
// not to be had, or a clipboard that another program holds, is told and
// leaves the clipboard as it was; a result that fails as it is made is told
// and leaves the clipboard empty.
bool CopyResultCommand(ResultSource &source, bool audioAvailable);

// Drags the result out as the chosen format and as a file; a WAVE drag
// needs an output that renders audio (without one the user is told why).
// False when no drag ran.
bool DragResultCommand(ResultSource &source, bool audioAvailable);

} // namespace Quorvane
