/*
 * Gives a test process temp folders, registry keys and redirected predefined keys that no other
 * test process shares, all named through uniqueName. TempFolder and RegistrySandbox each delete
 * any leftover under their name when made, and delete the whole tree when destroyed.
 * PredefinedKeyOverride creates its RegistrySandbox's key and maps a predefined key onto it until
 * destruction; suspend and resume switch that mapping off and on. The rest are small registry and
 * file helpers.
 */
#include "testing/sandbox.h"

#include <atomic>
#include <fstream>
#include <sstream>

namespace testing_support {

std::string uniqueName(const std::string &prefix)
{
    // The static atomic counter keeps names apart among the threads of one process, and the
    // process id keeps them apart among processes: in process 4120, "Test" gives "Test-4120-1" and
    // then "Test-4120-2".
    static std::atomic<int> counter{0};
    return prefix + "-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++counter);
}

namespace {

void removeTree(const std::string &path)
{
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((path + "\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            const std::string name = found.cFileName;
            // Skipping these keeps the recursion from reaching the folder itself or its parent.
            if (name == "." || name == "..")
                continue;
            const std::string child = path + "\\" + name;
            // A link to a folder goes, not what it links to.
            if (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
                RemoveDirectoryA(child.c_str()) || DeleteFileA(child.c_str());
            else if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                removeTree(child);
            else {
                // DeleteFileA refuses read-only files, so the attribute is cleared first.
                SetFileAttributesA(child.c_str(), FILE_ATTRIBUTE_NORMAL);
                DeleteFileA(child.c_str());
            }
        } while (FindNextFileA(search, &found));
        FindClose(search);
    }
    // This succeeds only once the folder is empty; an entry that could not be removed leaves the
    // folder in place, and the TempFolder constructor sees that as ERROR_ALREADY_EXISTS.
    RemoveDirectoryA(path.c_str());
}

} // namespace

TempFolder::TempFolder()
{
    char temp[MAX_PATH];
    // GetTempPathA's result ends in a backslash, so the name is appended directly.
    GetTempPathA(MAX_PATH, temp);
    // A folder of this name is the leftover of a killed process that had
    // the same id: it is not this test's to keep. One that cannot be taken
    // away (it holds a folder link whose target went first, which Wine
    // lists no more) is left, and the next name taken.
    for (int tries = 0; tries < 100; ++tries) {
        path_ = std::string(temp) + uniqueName("tembri-test");
        removeTree(path_);
        // Stops once the folder is created or creation fails for any other reason. Each retry gets
        // a new name because the counter moves on: if "tembri-test-4120-1" survives removeTree,
        // the next try is "-2". After 100 failures path_ keeps the last name tried.
        if (CreateDirectoryA(path_.c_str(), nullptr) || GetLastError() != ERROR_ALREADY_EXISTS)
            break;
    }
}

TempFolder::~TempFolder()
{
    removeTree(path_);
}

namespace {

std::string environmentValue(const char *name)
{
    char value[MAX_PATH] = {};
    const DWORD length = GetEnvironmentVariableA(name, value, MAX_PATH);
    // An unset variable, or a value too long for the buffer (the call then returns the size it
    // needs), gives the empty string.
    return length > 0 && length < MAX_PATH ? std::string(value, length) : std::string();
}

void setEnvironmentValue(const char *name, const std::string &value)
{
    // A null value deletes the variable, so restoring an empty old value leaves it unset again.
    SetEnvironmentVariableA(name, value.empty() ? nullptr : value.c_str());
}

} // namespace

// Both old values are read in the initialiser list, before either is replaced.
TempPathOverride::TempPathOverride(const std::string &folder)
    : oldTmp_(environmentValue("TMP")), oldTemp_(environmentValue("TEMP"))
{
    setEnvironmentValue("TMP", folder);
    setEnvironmentValue("TEMP", folder);
}

TempPathOverride::~TempPathOverride()
{
    setEnvironmentValue("TMP", oldTmp_);
    setEnvironmentValue("TEMP", oldTemp_);
}

RegistrySandbox::RegistrySandbox() : product_(uniqueName("Test"))
{
    // A process of the same id that died before cleaning up left it.
    RegDeleteTreeA(HKEY_CURRENT_USER, path().c_str());
}

RegistrySandbox::~RegistrySandbox()
{
    RegDeleteTreeA(HKEY_CURRENT_USER, path().c_str());
}

std::string registryBytes(const std::string &pathUnderSoftware, const char *name)
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, ("Software\\" + pathUnderSoftware).c_str(), 0, KEY_READ, &key) !=
        ERROR_SUCCESS)
        return std::string();
    DWORD size = 0;
    std::string bytes;
    // The first query only learns the size; the second fills the buffer and may report fewer
    // bytes, so the string is cut to that size. A missing key, a missing value and a failed read
    // all give an empty string.
    if (RegQueryValueExA(key, name, nullptr, nullptr, nullptr, &size) == ERROR_SUCCESS) {
        bytes.resize(size);
        if (RegQueryValueExA(key, name, nullptr, nullptr, reinterpret_cast<BYTE *>(bytes.data()), &size) !=
            ERROR_SUCCESS)
            size = 0;
        bytes.resize(size);
    }
    RegCloseKey(key);
    return bytes;
}

bool setRegistryBytes(const std::string &pathUnderSoftware, const char *name, const std::string &bytes)
{
    HKEY key = nullptr;
    // RegCreateKeyExA creates every missing key along the path.
    if (RegCreateKeyExA(HKEY_CURRENT_USER, ("Software\\" + pathUnderSoftware).c_str(), 0, nullptr, 0,
                        KEY_WRITE, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return false;
    const bool set = RegSetValueExA(key, name, 0, REG_BINARY, reinterpret_cast<const BYTE *>(bytes.data()),
                                    static_cast<DWORD>(bytes.size())) == ERROR_SUCCESS;
    RegCloseKey(key);
    return set;
}

PredefinedKeyOverride::PredefinedKeyOverride(HKEY predefined) : predefined_(predefined)
{
    // sandbox_ is declared first, so it is built, and any leftover key deleted, before this
    // creates the key afresh. active_ becomes true only when both the key and the mapping succeed.
    if (RegCreateKeyExA(HKEY_CURRENT_USER, sandbox_.path().c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                        &root_, nullptr) == ERROR_SUCCESS)
        active_ = RegOverridePredefKey(predefined_, root_) == ERROR_SUCCESS;
}

PredefinedKeyOverride::~PredefinedKeyOverride()
{
    // The mapping is undone and the handle closed here; sandbox_'s destructor runs after this body
    // and deletes the key tree.
    if (active_)
        RegOverridePredefKey(predefined_, nullptr);
    if (root_)
        RegCloseKey(root_);
}

bool mapPredefinedKey(HKEY predefined, const std::string &path)
{
    HKEY root = nullptr;
    // This opens rather than creates: the key must already exist, made by the parent's override.
    if (RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, KEY_ALL_ACCESS, &root) != ERROR_SUCCESS)
        return false;
    // The key stays open for the rest of the process.
    return RegOverridePredefKey(predefined, root) == ERROR_SUCCESS;
}

void PredefinedKeyOverride::suspend()
{
    // A null key gives the predefined key back its default mapping.
    if (active_)
        RegOverridePredefKey(predefined_, nullptr);
}

void PredefinedKeyOverride::resume()
{
    if (active_)
        RegOverridePredefKey(predefined_, root_);
}

bool fileExists(const std::string &path)
{
    // Any attributes count, so a folder also exists.
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::string readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    // A file that cannot be opened reads as an empty string.
    bytes << in.rdbuf();
    return bytes.str();
}

bool writeFile(const std::string &path, const std::string &bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // False when the open or the write failed; trunc drops any earlier contents.
    return static_cast<bool>(out);
}

std::vector<std::string> filesIn(const std::string &folder)
{
    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return names;
    do {
        // Entries flagged as directories, . and .. among them, are skipped.
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            names.push_back(found.cFileName);
    } while (FindNextFileA(search, &found));
    FindClose(search);
    return names;
}

} // namespace testing_support
