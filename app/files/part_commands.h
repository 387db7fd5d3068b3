// The parts window's file commands: save and open a part or a style
// (asking for the file, or taking one named on the command line or
// dropped), copy and paste the current part, and open dropped files. Each
// tells the user when it fails.
#pragma once

#include "app/files/file_choice.h"
#include "app/files/part_files.h"

#include <windows.h>

#include <string>
#include <vector>

namespace Quorvane {

// What the commands need of the window, besides its parts.
class PartFileHost : public PartStore {
public:
    virtual HWND owner() = 0;
    // The part the command acts on: the one current when the user chose
    // the command, whatever a host's note switched while its dialog stood
    // open.
    virtual int currentPart() = 0;
    // Asked before a command past its dialog touches the song or a drummer:
    // false while a module that stopped answering holds the engine (the
    // user is told as of a command refused then, what keeps the parts when
    // the command reads them); the command then ends.
    virtual bool engineAnswers(bool readsParts) = 0;
    virtual void stopPlayback() = 0;
    // Lengths or states changed: the time selection follows, the window
    // redraws.
    virtual void partsLoaded() = 0;
    // The file last opened or saved (for the title).
    virtual void fileNamed(const std::string &path) = 0;
    // The folder the file dialogs start in (option "StylePath").
    virtual std::string fileFolder() = 0;
    virtual void setFileFolder(const std::string &folder) = 0;

protected:
    ~PartFileHost() = default;
};

// Asks for the file unless path names one; false when cancelled or failed
// (510 for a part, 514 for a style).
bool SavePartCommand(PartFileHost &host, PartFileKind kind, std::string path = {});
// The same for opening (509 for a part, 513 for a style).
bool OpenPartCommand(PartFileHost &host, PartFileKind kind, std::string path = {});
// Opens the first dropped part or style; 515 when none is one. The other
// files dropped with it are named as not opened, in one box with why the
// first did not load, when it did not.
bool OpenDroppedFiles(PartFileHost &host, const std::vector<std::string> &names);
// Puts the current part on the clipboard, rendered when asked for; a
// clipboard that another program holds is told. False when nothing was
// copied.
bool CopyPartCommand(PartFileHost &host);
// The clipboard holds a part: Paste Part can run (its menu entry follows).
bool PartOnClipboard();
// Reads the clipboard's part into the current part (509 on failure); false
// without one.
bool PastePartCommand(PartFileHost &host);

} // namespace Quorvane
