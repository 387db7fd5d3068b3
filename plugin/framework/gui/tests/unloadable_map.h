// A drum-map file that a user chooses in an options dialog after it became
// unloadable: listed whole when the dialog opened, then damaged (cut short,
// or a note beyond 127), held by another program, replaced by a folder (no
// access) or gone.
#pragma once

#include <windows.h>

#include <string>

namespace gui_test {

class UnloadableMap {
public:
    enum Kind { Damaged, OutOfRange, Held, NoAccess, Gone };

    // Writes a whole map file of name (with a note of its own) into folder.
    UnloadableMap(const std::string &folder, const std::string &name, Kind kind);
    // Lets go of the file and removes what stands under its name.
    ~UnloadableMap();
    UnloadableMap(const UnloadableMap &) = delete;
    UnloadableMap &operator=(const UnloadableMap &) = delete;

    const std::string &name() const { return name_; }
    // The map's file.
    const std::string &path() const { return path_; }
    // Makes the file unloadable, as the kind says.
    void spoil();
    // The reason the user reads for it.
    std::string why() const;
    // What the disk holds under the name, to show that nothing wrote there:
    // the file's bytes, "<folder>" or "<nothing>".
    std::string onDisk() const;

private:
    std::string path_;
    std::string name_;
    Kind kind_;
    HANDLE held_ = INVALID_HANDLE_VALUE;
};

} // namespace gui_test
