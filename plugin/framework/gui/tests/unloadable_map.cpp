/*
 * Sets up a drum-map file that a test can make unloadable in one of five ways, and checks the
 * outcome. The constructor writes a whole map. spoil() damages the file, cuts it short, locks it,
 * replaces it with a folder or deletes it, according to kind_. why() gives the reason text the
 * test expects the user to see. onDisk() reports what now stands under the name. The destructor
 * lets go of any held handle and removes whichever of file or folder is left. Tests call these in
 * that order: construct, spoil, then compare.
 */
#include "plugin/framework/gui/tests/unloadable_map.h"

#include "base/system_error_text.h"
#include "plugin/framework/drums/drum_map.h"
#include "testing/sandbox.h"

namespace gui_test {

UnloadableMap::UnloadableMap(const std::string &folder, const std::string &name, Kind kind)
    : path_(DrumMapFolder(folder).fileOf(name)), name_(name), kind_(kind)
{
    DrumMap map;
    // Note 36 gets a mapping, so the OutOfRange case has an existing entry to overwrite.
    map.setNote(36, 50);
    DrumMap::save(DrumMap::createFolder(folder), name, map);
}

UnloadableMap::~UnloadableMap()
{
    if (held_ != INVALID_HANDLE_VALUE)
        CloseHandle(held_);
    // Only one of these two calls can succeed: the file remains after every kind but Gone and
    // NoAccess, and the folder remains only after NoAccess.
    DeleteFileA(path_.c_str());
    RemoveDirectoryA(path_.c_str());
}

void UnloadableMap::spoil()
{
    switch (kind_) {
    case Damaged:
        testing_support::writeFile(path_, onDisk().substr(0, 10));
        break;
    case OutOfRange: {
        // The kick (36) mapped to 200, a byte no note has.
        std::string bytes = onDisk();
        // The code takes the last 128 bytes as one byte per note. Note 36 therefore sits 92 bytes
        // before the end.
        bytes[bytes.size() - 128 + 36] = static_cast<char>(200);
        testing_support::writeFile(path_, bytes);
        break;
    }
    case Held:
        // A share mode of 0 keeps every other open of the file out until held_ is closed.
        held_ = CreateFileA(path_.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
        break;
    case NoAccess:
        DeleteFileA(path_.c_str());
        CreateDirectoryA(path_.c_str(), nullptr);
        break;
    case Gone:
        DeleteFileA(path_.c_str());
        break;
    }
}

std::string UnloadableMap::why() const
{
    switch (kind_) {
    case Damaged:
        return "The file is damaged: it ends before the whole map.";
    case OutOfRange:
        return "The file is damaged: it maps note 36 to 200, and a note is 0 to 127.";
    case Held:
        return "Another program holds it.";
    case NoAccess:
        return Quorvane::SystemErrorText(ERROR_ACCESS_DENIED);
    case Gone:
        return Quorvane::SystemErrorText(ERROR_FILE_NOT_FOUND);
    }
    // Reached only for a kind_ outside the enum.
    return {};
}

std::string UnloadableMap::onDisk() const
{
    const DWORD attributes = GetFileAttributesA(path_.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return "<nothing>";
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        return "<folder>";
    if (held_ != INVALID_HANDLE_VALUE) {
        // Read through the holder's own handle.
        std::string bytes(GetFileSize(held_, nullptr), '\0');
        DWORD read = 0;
        // The held handle's position may have moved, so the read starts again from the file's
        // start.
        SetFilePointer(held_, 0, nullptr, FILE_BEGIN);
        ReadFile(held_, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr);
        bytes.resize(read);
        return bytes;
    }
    return testing_support::readFile(path_);
}

} // namespace gui_test
