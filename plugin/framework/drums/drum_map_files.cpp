// The ".vpm" files of the drum-map folder.
#include "plugin/framework/drums/drum_map.h"

#include "base/message_box.h"
#include "base/safe_file.h"
#include "base/simple_stream.h"
#include "base/system_error_text.h"
#include "plugin/framework/drums/file_names.h"

namespace {

using Quorvane::isSafeFileName;

// Only the exact name "<default>" counts; that map is the identity and has no file.
bool isDefault(const std::string &name)
{
    return name == DrumMap::kDefaultName;
}

// Why name cannot be the name of a map file; empty when it can.
std::string refusalOf(const std::string &name)
{
    // This check comes before isSafeFileName, so "<default>" gets its own message; load handles
    // the default name before it ever gets here.
    if (isDefault(name))
        return std::string("\"") + DrumMap::kDefaultName + "\" is the built-in map: it has no file.";
    if (!isSafeFileName(name))
        return "A drum map's name may not be empty, hold \"..\" or any of \\ / : * ? \" < > |.";
    return std::string();
}

// The system's words for the last error, or what failed when it gave none.
std::string lastErrorText(const char *otherwise)
{
    // GetLastError is read at once, before another call can overwrite it; ERROR_SUCCESS falls back
    // to the caller's text.
    const DWORD error = GetLastError();
    return error != ERROR_SUCCESS ? Quorvane::FileErrorText(error) : std::string(otherwise);
}

// Writes why only when failure is given and always answers false, so callers can return its result
// directly.
bool fail(std::string *failure, const std::string &why)
{
    if (failure)
        *failure = why;
    return false;
}

// The caption of our message boxes: this module's name, as the dialogs of
// the plug-in show it.
std::string moduleCaption()
{
    HMODULE module = nullptr;
    // Passing this function's own address finds the module that holds this code rather than the
    // host program; UNCHANGED_REFCOUNT leaves no handle to release.
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCSTR>(&moduleCaption), &module);
    char path[MAX_PATH] = {};
    // The module's file path, cut below to its bare name; for example, a path ending "\Drums.dll"
    // gives "Drums".
    GetModuleFileNameA(module, path, MAX_PATH);
    std::string name = path;
    const size_t slash = name.find_last_of("\\/");
    if (slash != std::string::npos)
        name.erase(0, slash + 1);
    const size_t dot = name.find_last_of('.');
    if (dot != std::string::npos)
        name.erase(dot);
    return name;
}

} // namespace

std::string DrumMapFolder::fileOf(const std::string &name) const
{
    return Quorvane::folderPrefix(path_) + name + DrumMap::kExtension;
}

DrumMapFolder DrumMap::createFolder(const std::string &path)
{
    // The result is ignored, so an existing folder is fine; a folder that could not be made shows
    // up later as failed opens and writes.
    CreateDirectoryA(path.c_str(), nullptr);
    return DrumMapFolder(path);
}

bool DrumMap::load(const DrumMapFolder &folder, const std::string &name, DrumMap &map, std::string *failure)
{
    if (isDefault(name)) {
        map.reset();
        return true;
    }
    if (const std::string refusal = refusalOf(name); !refusal.empty())
        return fail(failure, refusal);
    Quorvane::File file(folder.fileOf(name).c_str(), GENERIC_READ, OPEN_EXISTING);
    if (!file.isOpen())
        return fail(failure, lastErrorText("The file could not be opened."));
    Quorvane::FileStream stream(&file);
    // Reading into a separate map means a failed readFile leaves map untouched.
    DrumMap loaded;
    std::string why;
    if (!loaded.readFile(stream, why))
        return fail(failure, why);
    // The name comes from the file's name, and the name stored inside the record is dropped.
    loaded.name_ = name;
    map.assign(loaded);
    return true;
}

bool DrumMap::save(const DrumMapFolder &folder, const std::string &name, DrumMap &map, std::string *failure)
{
    if (const std::string refusal = refusalOf(name); !refusal.empty())
        return fail(failure, refusal);
    // The copy carries the new name into the file, so map keeps its old name if writing fails.
    DrumMap named(map);
    named.name_ = name;
    Quorvane::SafeFileWriter writer(folder.fileOf(name));
    // Each step runs only when the one before succeeded; writer.why() supplies the message for
    // whichever step failed.
    if (!writer.isOpen() || !named.write(writer) || !writer.commit())
        return fail(failure, writer.why());
    map.name_ = name;
    return true;
}

std::string DrumMap::deleteQuestion(const std::string &name)
{
    return "Are you sure you want to delete drum map \"" + name + "\"?";
}

bool DrumMap::askUser(const std::string &question)
{
    // GetActiveWindow gives the box an owner window, so it appears over the active dialog.
    return Quorvane::showMessageBox(GetActiveWindow(), question.c_str(), moduleCaption().c_str(),
                                    MB_YESNO | MB_ICONQUESTION) == IDYES;
}

bool DrumMap::deleteFile(const DrumMapFolder &folder, const std::string &name, const Confirm &confirm,
                         std::string *failure)
{
    // Cleared first, so a user's "no" leaves failure empty, which sets it apart from an error.
    if (failure)
        failure->clear();
    if (const std::string refusal = refusalOf(name); !refusal.empty())
        return fail(failure, refusal);
    // A null confirm counts as a no.
    if (!confirm || !confirm(deleteQuestion(name)))
        return false;
    if (!DeleteFileA(folder.fileOf(name).c_str()))
        return fail(failure, lastErrorText("The file could not be deleted."));
    return true;
}

std::vector<std::string> DrumMap::listNames(const DrumMapFolder &folder)
{
    std::vector<std::string> names;
    for (const std::string &file : Quorvane::filesWithExtension(folder.path(), kExtension))
        names.push_back(Quorvane::stripExtension(file, kExtension));
    // "<default>" is always last, even when the folder is missing or empty.
    names.push_back(kDefaultName);
    return names;
}

void DrumMap::fillFileCombo(const DrumMapFolder &folder, HWND combo)
{
    // Emptying the combo box first keeps earlier entries from lingering among the new names.
    SendMessageA(combo, CB_RESETCONTENT, 0, 0);
    for (const std::string &name : listNames(folder))
        SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
}
