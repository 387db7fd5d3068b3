/*
 * Keeps one module's registry settings in a single static record filled by initAppRegistry, and
 * builds the readers on it. The low-level helpers throw heap-allocated registry_exception
 * pointers, which orDefault catches and deletes, so the public readers fall back to a default.
 * RegistryStream loads one binary value into memory when made and writes it back when it goes.
 * takeStoredStream reads a stored value through the caller's read function and moves one that read
 * rejects aside under a free "unreadable" name, telling the user later; readRegistryStream and
 * rewriteReadableRegistryStream both start with it.
 */
#include "base/registry.h"

#include "base/module_notice.h"
#include "base/system_error_text.h"

#include <cstdlib>
#include <memory>
#include <mutex>
#include <set>
#include <utility>

namespace Quorvane {

namespace {

struct ModuleSettings {
    std::string productName;
    std::string subKey;
    HMODULE module = nullptr;
    bool initialised = false;
    std::string folder;
    std::string root;
};

ModuleSettings &settings()
{
    // A function-local static, so every caller shares one record, which exists before
    // initAppRegistry fills it.
    static ModuleSettings instance;
    return instance;
}

HKEY hive(bool currentUser)
{
    return currentUser ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
}

[[noreturn]] void fail(LONG code)
{
    // Thrown as a pointer: whoever catches it must delete it, as orDefault does.
    throw new registry_exception(static_cast<uint32_t>(code));
}

// Runs a reading operation; any registry exception is swallowed and the
// caller's default stands.
template <typename T, typename Op> T orDefault(T defaultValue, Op op)
{
    // Only registry_exception pointers are caught, derived ones such as
    // registry_invalid_value_type included; any other exception passes on to the caller.
    try {
        return op();
    } catch (registry_exception *e) {
        delete e;
        return defaultValue;
    }
}

} // namespace

void initAppRegistry(const char *productName, HMODULE module, DWORD reason, const char *subKey)
{
    // Thread attach and detach calls leave the settings as they are.
    if (reason != DLL_PROCESS_ATTACH)
        return;
    ModuleSettings &s = settings();
    s.productName = productName ? productName : "";
    s.subKey = subKey ? subKey : "";
    s.module = module;
    s.initialised = true;
    // The module must be stored first: getModuleFolder reads it through getModulePath.
    s.folder = getModuleFolder();
    // Product "Drums" with subKey "Kit" gives "Software\Quorvane\Drums\Kit"; a null subKey leaves
    // the last part off, while an empty one leaves a trailing backslash.
    s.root = std::string("Software\\") + "Quorvane\\" + s.productName;
    if (subKey)
        s.root += std::string("\\") + subKey;
}

bool appRegistryInitialised()
{
    return settings().initialised;
}
const std::string &appRegistryRoot()
{
    return settings().root;
}
const std::string &appProductName()
{
    return settings().productName;
}

uint32_t readAppRegistryValue(const char *subPath, const char *valueName, uint32_t defaultValue,
                              bool localMachine)
{
    const std::string path = settings().root + "\\" + (subPath ? subPath : "");
    // localMachine is turned round into readRegistryDword's currentUser flag.
    return readRegistryDword(path.c_str(), valueName, defaultValue, !localMachine);
}

uint32_t readRegistryDword(const char *keyPath, const char *valueName, uint32_t defaultValue,
                           bool currentUser)
{
    // A failure to open the key or to read the value gives defaultValue; the RegistryKey closes
    // the key even when the read throws.
    return orDefault(defaultValue, [&] {
        RegistryKey key(openRegistryKey(hive(currentUser), keyPath, KEY_READ));
        return queryDwordValue(key.get(), valueName);
    });
}

std::string ReadRegistryString(const char *keyPath, const char *valueName, bool currentUser)
{
    return orDefault(std::string(), [&] {
        RegistryKey key(openRegistryKey(hive(currentUser), keyPath, KEY_READ));
        // The buffer is freed with free however the lambda ends; a null buffer, from an empty
        // value, gives an empty string.
        std::unique_ptr<char, decltype(&free)> text(queryStringValue(key.get(), valueName), &free);
        return text ? std::string(text.get()) : std::string();
    });
}

HKEY openRegistryKey(HKEY parent, const char *path, REGSAM access)
{
    HKEY key = nullptr;
    const LONG result = RegOpenKeyExA(parent, path, 0, access, &key);
    // The caller owns the key that is returned and must close it.
    if (result != ERROR_SUCCESS)
        fail(result);
    return key;
}

void RegistryKey::closeRegistryKey()
{
    // Clearing key_ makes a second call, or the destructor after an explicit close, do nothing.
    if (key_)
        RegCloseKey(key_);
    key_ = nullptr;
}

void RegistryKey::queryRegistryValue(const char *valueName, DWORD *type, void *data, DWORD *size)
{
    const LONG result = RegQueryValueExA(key_, valueName, nullptr, type, static_cast<BYTE *>(data), size);
    if (result != ERROR_SUCCESS)
        fail(result);
}

uint32_t queryDwordValue(HKEY key, const char *valueName)
{
    DWORD type = 0;
    uint32_t value = 0;
    DWORD size = sizeof(value);
    const LONG result =
        RegQueryValueExA(key, valueName, nullptr, &type, reinterpret_cast<BYTE *>(&value), &size);
    // ERROR_MORE_DATA means the value is longer than four bytes; it is failed with code 0, not the
    // system's code.
    if (result == ERROR_MORE_DATA)
        fail(0);
    if (result != ERROR_SUCCESS)
        fail(result);
    if (type == REG_DWORD)
        return value;
    // Stored bytes 00 00 01 02 read as 0x02010000 on this little-endian system; swapping every
    // byte gives 0x00000102, that is 258.
    if (type == REG_DWORD_BIG_ENDIAN)
        return (value >> 24) | ((value >> 8) & 0xFF00u) | ((value << 8) & 0xFF0000u) | (value << 24);
    // Any other type, a string for one, is refused with its own type, which orDefault still
    // catches through the base pointer.
    throw new registry_invalid_value_type();
}

char *queryStringValue(HKEY key, const char *valueName)
{
    DWORD type = 0;
    DWORD size = 0;
    // With no buffer, this first query only asks the value's size and type.
    LONG result = RegQueryValueExA(key, valueName, nullptr, &type, nullptr, &size);
    if (result != ERROR_SUCCESS)
        fail(result);
    if (type != REG_SZ && type != REG_EXPAND_SZ)
        throw new registry_invalid_value_type();
    // An empty value gives null instead of a buffer, so callers must treat null as empty text.
    if (size == 0)
        return nullptr;
    // One byte more than asked, so the text is terminated even when the
    // stored value is not.
    char *buffer = static_cast<char *>(calloc(size + 1, 1));
    if (!buffer)
        fail(ERROR_OUTOFMEMORY);
    // Passing size, not size + 1, keeps the last byte of the zeroed buffer as the terminator.
    result = RegQueryValueExA(key, valueName, nullptr, &type, reinterpret_cast<BYTE *>(buffer), &size);
    if (result != ERROR_SUCCESS) {
        free(buffer);
        fail(result);
    }
    return buffer;
}

std::string getModulePath()
{
    char path[MAX_PATH];
    const DWORD length = GetModuleFileNameA(settings().module, path, MAX_PATH);
    // A length of MAX_PATH means the path was cut short, so it gives an empty string like a
    // failure. Before initAppRegistry the module is null, which names the process's own
    // executable.
    if (length == 0 || length >= MAX_PATH)
        return std::string();
    return std::string(path, length);
}

std::string getModuleFolder()
{
    std::string path = getModulePath();
    // "C:\Prog\drum.dll" gives "C:\Prog\", trailing backslash kept; a path without a backslash,
    // the empty one included, comes back unchanged.
    const size_t slash = path.rfind('\\');
    if (slash != std::string::npos)
        path.resize(slash + 1);
    return path;
}

RegistryStream::RegistryStream(const char *subKey, const char *valueName)
    : stringStream(content_, 1024), valueName_(valueName ? valueName : "")
{
    HKEY software = nullptr;
    // Software is opened or made first, then the sub key below it; if either fails key_ stays
    // null, and the stream neither loads nor writes anything.
    if (RegCreateKeyExA(HKEY_CURRENT_USER, "Software", 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr,
                        &software, nullptr) != ERROR_SUCCESS)
        return;
    if (RegCreateKeyExA(software, subKey, 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr, &key_, nullptr) !=
        ERROR_SUCCESS)
        key_ = nullptr;
    RegCloseKey(software);
    if (!key_)
        return;

    DWORD size = 0;
    // An absent or empty value leaves content_ empty.
    if (RegQueryValueExA(key_, valueName_.c_str(), nullptr, nullptr, nullptr, &size) != ERROR_SUCCESS ||
        size == 0)
        return;
    std::string bytes(size, '\0');
    if (RegQueryValueExA(key_, valueName_.c_str(), nullptr, nullptr, reinterpret_cast<BYTE *>(bytes.data()),
                         &size) == ERROR_SUCCESS) {
        // The second query reports the bytes actually copied, which the text is cut to.
        bytes.resize(size);
        content_ = std::move(bytes);
    }
}

RegistryStream::~RegistryStream()
{
    if (!key_)
        return;
    // keepStored skips the write as well, so the value stays as it was found.
    if (!content_.empty() && !keepStored_)
        RegSetValueExA(key_, valueName_.c_str(), 0, REG_BINARY,
                       reinterpret_cast<const BYTE *>(content_.data()), static_cast<DWORD>(content_.size()));
    RegCloseKey(key_);
}

namespace {

// A stored stream as it was found: taken by its reader, or not, and whether
// a stream may be written there now.
struct StoredStream {
    bool read = false;
    bool writable = false;
};

// HKEY_CURRENT_USER\Software\<subKey>, made when missing; null when it
// cannot be.
HKEY openStreamKey(const char *subKey)
{
    HKEY key = nullptr;
    const std::string path = std::string("Software\\") + subKey;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr, &key,
                        nullptr) != ERROR_SUCCESS)
        return nullptr;
    return key;
}

// Moves a value to the first free name of the form "<name> unreadable" or
// "<name> unreadable N"; that name, or empty when the value stays where it
// is (why then says why).
std::string moveAside(HKEY key, const char *valueName, DWORD type, const std::string &bytes, std::string &why)
{
    constexpr int kNames = 100;
    // With "Tempo unreadable" taken and "Tempo unreadable 2" free, the value goes to the second.
    // The null-buffer query only tests whether a name exists; any answer but ERROR_FILE_NOT_FOUND
    // counts the name as taken.
    for (int n = 1; n <= kNames; ++n) {
        std::string aside = std::string(valueName) + " unreadable";
        if (n > 1)
            aside += ' ' + std::to_string(n);
        if (RegQueryValueExA(key, aside.c_str(), nullptr, nullptr, nullptr, nullptr) != ERROR_FILE_NOT_FOUND)
            continue;
        LONG failure =
            RegSetValueExA(key, aside.c_str(), 0, type, reinterpret_cast<const BYTE *>(bytes.data()),
                           static_cast<DWORD>(bytes.size()));
        if (failure == ERROR_SUCCESS) {
            // The copy is written before the original is deleted, so the bytes always exist under
            // one name or both; a delete that fails removes the copy, and the value stays put.
            failure = RegDeleteValueA(key, valueName);
            if (failure != ERROR_SUCCESS)
                RegDeleteValueA(key, aside.c_str());
        }
        if (failure != ERROR_SUCCESS) {
            why = SystemErrorText(static_cast<DWORD>(failure));
            return {};
        }
        return aside;
    }
    // Reached only when all 100 names exist already.
    why = std::string("The names \"") + valueName + " unreadable\" to \"" + valueName + " unreadable " +
          std::to_string(kNames) + "\" beside it are all taken.";
    return {};
}

// Tells the user once in the process that a value that could not be read
// could not be moved aside either: it stays, and nothing is stored there.
void tellNotMovedAside(const char *subKey, const char *valueName, const char *caption, const std::string &why)
{
    // Function-local statics live for the whole process, and the lock makes checking and adding
    // one step across threads.
    static std::mutex toldLock;
    // Per key and value name: a value name may hold a backslash.
    static std::set<std::pair<std::string, std::string>> told;
    {
        std::lock_guard<std::mutex> hold(toldLock);
        // emplace refuses a key and value pair seen before, so each pair is told at most once per
        // process.
        if (!told.emplace(subKey, valueName).second)
            return;
    }
    // The lock is released by now; TellUserLater is called outside it.
    TellUserLater(caption,
                  std::string("The settings kept in the registry value \"") + valueName +
                      "\" of HKEY_CURRENT_USER\\Software\\" + subKey +
                      " could not be read: they are damaged, or were written by another version. They "
                      "could not be kept aside either:\n" +
                      why +
                      "\n\nThey stay as they are, and the settings are not stored there until the value "
                      "is removed or given another name.");
}

StoredStream takeStoredStream(const char *subKey, const char *valueName, const char *caption,
                              const std::function<bool(InputStream &)> &read)
{
    StoredStream found;
    HKEY key = openStreamKey(subKey);
    if (!key)
        return found;
    DWORD type = REG_NONE;
    DWORD size = 0;
    std::string bytes;
    // Size first, then the bytes; a second query that fails returns both flags false, so nothing
    // is written there.
    if (RegQueryValueExA(key, valueName, nullptr, &type, nullptr, &size) == ERROR_SUCCESS && size > 0) {
        bytes.resize(size);
        if (RegQueryValueExA(key, valueName, nullptr, &type, reinterpret_cast<BYTE *>(bytes.data()), &size) !=
            ERROR_SUCCESS) {
            RegCloseKey(key);
            return found;
        }
        bytes.resize(size);
    }
    // An absent or empty value is not read.
    if (bytes.empty()) {
        // With nothing stored there is nothing to keep, so a new value may be written.
        found.writable = true;
    } else {
        // read gets a copy, so the bytes moved aside are the ones found, whatever the stream does
        // to its text.
        std::string copy = bytes;
        stringStream in(copy);
        found.read = read(in);
        // A value read takes may be written over; one it rejects only once it was moved aside.
        found.writable = found.read;
        if (!found.read) {
            std::string why;
            const std::string aside = moveAside(key, valueName, type, bytes, why);
            found.writable = !aside.empty();
            if (!found.writable)
                tellNotMovedAside(subKey, valueName, caption, why);
            else
                TellUserLater(caption, std::string("The settings kept in the registry value \"") + valueName +
                                           "\" of HKEY_CURRENT_USER\\Software\\" + subKey +
                                           " could not be read: they are damaged, or were written by another "
                                           "version. They are kept as they were, as the value \"" +
                                           aside + "\" beside it, and the settings are stored anew.");
        }
    }
    RegCloseKey(key);
    return found;
}

} // namespace

bool readRegistryStream(const char *subKey, const char *valueName, const char *caption,
                        const std::function<bool(InputStream &)> &read)
{
    // The writable flag is of no use here, so only whether read took the value is returned.
    return takeStoredStream(subKey, valueName, caption, read).read;
}

bool rewriteReadableRegistryStream(const char *subKey, const char *valueName, const char *caption,
                                   const std::function<bool(InputStream &)> &read,
                                   const std::function<bool(OutputStream &)> &write)
{
    // Nothing is written when the key could not be opened or read, or when a rejected value could
    // not be moved aside.
    if (!takeStoredStream(subKey, valueName, caption, read).writable)
        return false;
    // The stream opens the key again and loads the value now stored; its destructor writes the
    // content when the function returns.
    RegistryStream stream(subKey, valueName);
    // A write that fails part-way leaves the stored value as it was.
    if (!write(stream)) {
        // Whatever write put into the stream so far is dropped and never stored.
        stream.keepStored();
        return false;
    }
    return true;
}

} // namespace Quorvane
