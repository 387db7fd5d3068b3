/*
 * Wraps a Windows file handle with byte, array, byte-reversed and length-prefixed reads and
 * writes. Each change that reaches the disk (write, length change, flush, create, remove, rename,
 * folder flush) is first offered to an optional process-wide change hook, which may cut it short
 * or refuse it. Refusals and system errors of those changes are kept per thread in t_failure, and
 * only the first since ClearXFileFailure stands; read failures other than a short file are kept
 * per object in m_readError. A separate read hook can cut reads short. Writes can be gathered into
 * a caller's block instead of the file, and GetCurrentPos then adds the gathered count so
 * positions keep running on as if written.
 */
#include "db/records/xfile.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace Quorvane {

namespace {

// Process-wide and shared by every CXFile on every thread; a null hook lets each change or read
// through whole.
XFileChangeHook g_changeHook = nullptr;
XFileReadHook g_readHook = nullptr;
// Per thread, so one thread's failure is never reported to another.
thread_local XFileFailure t_failure = {};
// The error the hook failed its last change with.
thread_local uint32_t t_hookError = 0;

// How many of `count` bytes the installed hook lets through.
uint32_t allowedChange(XFileChangeInfo change)
{
    if (!g_changeHook)
        return change.count;
    // Cleared first so an error code left by an earlier call is not taken for one the hook set; a
    // hook answering more than count is capped to count.
    SetLastError(0);
    const uint32_t allowed = std::min(g_changeHook(change), change.count);
    // The code stays 0 when every byte passes. Example: count 10, the hook answers 4 and sets no
    // error, so 4 is returned and t_hookError becomes ERROR_WRITE_FAULT.
    t_hookError = allowed < change.count ? (GetLastError() ? GetLastError() : ERROR_WRITE_FAULT) : 0;
    return allowed;
}

// Notes the change of the file that failed (the first since the last clear
// stands); answers 0.
int changeFailed(const char *file, uint32_t error)
{
    // Later failures leave the first one in place, so the caller sees the change that failed
    // first; a null file is kept as an empty name, and a long one is cut to fit.
    if (t_failure.error == 0) {
        std::snprintf(t_failure.file, sizeof t_failure.file, "%s", file ? file : "");
        t_failure.error = error ? error : ERROR_WRITE_FAULT;
    }
    return 0;
}

// Uses the error from the most recent allowedChange on this thread, so it must be called right
// after that check.
int refusedByHook(const char *file)
{
    return changeFailed(file, t_hookError);
}

// Name-level changes move no bytes, so a count of 1 is offered and an answer below 1 is a refusal.
uint32_t allowedNameChange(XFileChange change, const char *name, const char *newName = nullptr)
{
    return allowedChange({change, name, newName, 0, 1, nullptr});
}

void reverseBytes(unsigned char *bytes, uint32_t size)
{
    std::reverse(bytes, bytes + size);
}

// The only element sizes the swapped array calls reverse; any other size passes through as is.
bool isSwappedSize(uint32_t size)
{
    return size == 2 || size == 3 || size == 4 || size == 8;
}

} // namespace

// A plain swap with no locking; the previous hook is returned so a caller can put it back.
XFileChangeHook SetXFileChangeHook(XFileChangeHook hook)
{
    XFileChangeHook previous = g_changeHook;
    g_changeHook = hook;
    return previous;
}

XFileReadHook SetXFileReadHook(XFileReadHook hook)
{
    XFileReadHook previous = g_readHook;
    g_readHook = hook;
    return previous;
}

XFileFailure LastXFileFailure()
{
    return t_failure;
}

void ClearXFileFailure()
{
    t_failure = {};
}

int RemoveXFile(const char *name)
{
    // A missing file counts as removed, and the hook is not asked about it.
    if (GetFileAttributesA(name) == INVALID_FILE_ATTRIBUTES)
        return 1;
    if (allowedNameChange(XFileChange::Remove, name) < 1)
        return refusedByHook(name);
    return DeleteFileA(name) ? 1 : changeFailed(name, GetLastError());
}

int KeepXFileAside(const char *name, char *keptAs, uint32_t keptAsSize)
{
    char aside[MAX_PATH];
    // Tries name.damaged, then name.damaged2 up to name.damaged999; answers 0 when all are taken.
    for (int n = 1; n < 1000; ++n) {
        const int length = n == 1 ? std::snprintf(aside, sizeof(aside), "%s.damaged", name)
                                  : std::snprintf(aside, sizeof(aside), "%s.damaged%d", name, n);
        // snprintf returns the full length it wanted, so length >= MAX_PATH means the candidate
        // would have been cut short.
        if (length <= 0 || length >= MAX_PATH)
            return 0;
        // A name already taken is skipped, so earlier damaged copies are kept.
        if (GetFileAttributesA(aside) != INVALID_FILE_ATTRIBUTES)
            continue;
        // MoveFile never replaces a file kept aside before.
        if (allowedNameChange(XFileChange::Rename, name, aside) < 1)
            return refusedByHook(name);
        if (!MoveFileA(name, aside))
            return changeFailed(name, GetLastError());
        // The name is copied only when it fits with its terminator: length 20 needs keptAsSize of
        // at least 21; otherwise keptAs is left alone and 1 is still answered.
        if (keptAs && keptAsSize > uint32_t(length)) {
            std::memcpy(keptAs, aside, size_t(length) + 1);
        }
        return 1;
    }
    return 0;
}

namespace {

// Where a folder cannot be opened for a flush or flushed at all, its names
// are kept as the file system keeps them: no failure of the file. Another
// program that holds the folder open without write sharing leaves no flush
// either.
bool folderFlushUnsupported(DWORD error)
{
    return error == ERROR_ACCESS_DENIED || error == ERROR_INVALID_FUNCTION || error == ERROR_NOT_SUPPORTED ||
           error == ERROR_INVALID_PARAMETER || error == ERROR_INVALID_HANDLE ||
           error == ERROR_SHARING_VIOLATION;
}

} // namespace

int FlushXFileFolder(const char *file)
{
    const std::string path = file ? file : "";
    const size_t slash = path.find_last_of("\\/");
    std::string folder = slash == std::string::npos ? "." : path.substr(0, slash);
    // A drive's root keeps its separator.
    if (folder.size() == 2 && folder[1] == ':')
        folder += '\\';
    // The hook is told the file's name, not the folder's.
    if (allowedNameChange(XFileChange::FlushFolder, file) < 1)
        return refusedByHook(file);
    // FILE_FLAG_BACKUP_SEMANTICS is what lets CreateFileA open a folder; write access is asked for
    // because FlushFileBuffers needs it.
    HANDLE handle = CreateFileA(folder.c_str(), GENERIC_READ | GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        // Errors counted as unsupported answer 1 and record no failure.
        return folderFlushUnsupported(error) ? 1 : changeFailed(file, error);
    }
    const bool flushed = FlushFileBuffers(handle) != 0;
    // The error is taken before CloseHandle, which can change the last error.
    const DWORD error = flushed ? 0 : GetLastError();
    CloseHandle(handle);
    return flushed || folderFlushUnsupported(error) ? 1 : changeFailed(file, error);
}

int PutXFileBack(const char *keptAs, const char *name)
{
    // The hook sees the kept-aside name as the file and the original name as the new name.
    if (allowedNameChange(XFileChange::Rename, keptAs, name) < 1)
        return refusedByHook(keptAs);
    return MoveFileA(keptAs, name) ? 1 : changeFailed(keptAs, GetLastError());
}

CXFile::~CXFile()
{
    // Close clears the read limit and closes the handle; its result is dropped here.
    Close();
}

uint32_t CXFile::Allowed(XFileChange change, uint32_t offset, uint32_t count, const void *bytes) const
{
    // Every change made through an object is reported under m_name, the name it was opened or
    // created with.
    return allowedChange({change, m_name, nullptr, offset, count, bytes});
}

int CXFile::Open(const char *name, int writable)
{
    // A handle already open is closed first; m_readError restarts so ReadError covers this open
    // only.
    Close();
    m_readError = 0;
    // The name needs room for its terminator in m_name; a null or too-long name fails before the
    // disk is touched.
    if (!name || std::strlen(name) >= sizeof(m_name))
        return 0;
    std::strcpy(m_name, name);
    const DWORD access = writable ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ;
    m_handle = CreateFileA(name, access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_RANDOM_ACCESS, nullptr);
    // An open changes nothing on disk, so its failure goes into neither the hook nor the thread's
    // failure record.
    return IsOpened();
}

int CXFile::Create(const char *name)
{
    Close();
    m_readError = 0;
    if (!name || std::strlen(name) >= sizeof(m_name))
        return 0;
    std::strcpy(m_name, name);
    // The hook is asked before the file exists; a refusal leaves m_handle invalid.
    if (Allowed(XFileChange::Create, 0, 1) < 1)
        return refusedByHook(m_name);
    m_handle = CreateFileA(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           CREATE_NEW, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_RANDOM_ACCESS, nullptr);
    // CREATE_NEW fails with the system error when the file exists, and that error is recorded.
    return IsOpened() ? 1 : changeFailed(m_name, GetLastError());
}

int CXFile::Close()
{
    // The read limit is cleared even when nothing is open.
    ClearReadLimit();
    if (!IsOpened())
        return 1;
    const BOOL closed = CloseHandle(m_handle);
    m_handle = INVALID_HANDLE_VALUE;
    // m_handle is reset before the result is checked, so a failed CloseHandle still leaves the
    // object closed.
    return closed ? 1 : 0;
}

int CXFile::Flush()
{
    if (!IsOpened())
        return 0;
    if (Allowed(XFileChange::Flush, 0, 1) < 1)
        return refusedByHook(m_name);
    return FlushFileBuffers(m_handle) ? 1 : changeFailed(m_name, GetLastError());
}

int CXFile::CannotRead(uint32_t error)
{
    // A 0 code is replaced by ERROR_READ_FAULT so that a recorded failure never reads as none.
    if (m_readError == 0)
        m_readError = error ? error : ERROR_READ_FAULT;
    return 0;
}

int CXFile::Read(void *buffer, uint32_t n)
{
    if (!IsOpened())
        return 0;
    uint32_t allowed = n, at = 0;
    // Finding the position costs a seek, done only when a read hook is set and bytes are asked
    // for.
    if (g_readHook && n > 0) {
        if (!GetCurrentPos(&at))
            return 0;
        allowed = std::min(g_readHook(m_name, at, n), n);
    }
    auto *bytes = static_cast<unsigned char *>(buffer);
    // ReadFile may move fewer bytes than asked, so the loop runs until every allowed byte is in.
    for (uint32_t left = allowed; left > 0;) {
        DWORD moved = 0;
        if (!ReadFile(m_handle, bytes, left, &moved, nullptr))
            return CannotRead(GetLastError());
        // No read error is recorded here, so a caller can tell a file that ends too soon from a
        // device fault.
        if (moved == 0)
            return 0; // the file ends before the bytes: they are not there
        bytes += moved;
        left -= moved;
    }
    // Example: n 8 with the hook allowing 3 reads 3 bytes, then records ERROR_READ_FAULT and
    // answers 0.
    return allowed == n ? 1 : CannotRead(ERROR_READ_FAULT);
}

void CXFile::GatherWritesIn(void *block, uint32_t size)
{
    // The block is not freed here; it must stay valid until StopGathering.
    m_gathering = static_cast<unsigned char *>(block);
    m_gatherSize = size;
    m_gathered = 0;
}

uint32_t CXFile::StopGathering()
{
    const uint32_t gathered = m_gathered;
    m_gathering = nullptr;
    m_gatherSize = m_gathered = 0;
    return gathered;
}

int CXFile::Write(const void *buffer, uint32_t n)
{
    if (!IsOpened())
        return 0;
    if (n == 0)
        return 1;
    if (m_gathering) {
        // m_gathered never passes m_gatherSize, so the subtraction cannot wrap; a write that does
        // not fit leaves the block as it was and records no failure.
        if (n > m_gatherSize - m_gathered)
            return 0;
        std::memcpy(m_gathering + m_gathered, buffer, n);
        m_gathered += n;
        return 1;
    }
    // The position is only used by the hook, so it is looked up only when a hook is set.
    uint32_t at = 0;
    if (g_changeHook && !GetCurrentPos(&at))
        return 0;
    const uint32_t allowed = Allowed(XFileChange::Write, at, n, buffer);
    auto *bytes = static_cast<const unsigned char *>(buffer);
    uint32_t left = allowed;
    while (left > 0) {
        DWORD moved = 0;
        // A success that moved nothing would loop forever, so it is treated as a failure too.
        if (!WriteFile(m_handle, bytes, left, &moved, nullptr) || moved == 0)
            return changeFailed(m_name, GetLastError());
        bytes += moved;
        left -= moved;
    }
    // The allowed bytes are already on disk when the refusal is recorded, like a device that stops
    // partway.
    return allowed == n ? 1 : refusedByHook(m_name);
}

int CXFile::ReadArray(void *buffer, uint32_t count, uint32_t elementSize)
{
    // The product is taken in 64 bits so an oversized total fails instead of wrapping: 70000
    // elements of 70000 bytes are refused.
    const uint64_t total = uint64_t(count) * elementSize;
    return total <= 0xFFFFFFFF && Read(buffer, uint32_t(total));
}

int CXFile::WriteArray(const void *buffer, uint32_t count, uint32_t elementSize)
{
    const uint64_t total = uint64_t(count) * elementSize;
    return total <= 0xFFFFFFFF && Write(buffer, uint32_t(total));
}

int CXFile::SeekToPos(uint32_t offset)
{
    LARGE_INTEGER to;
    to.QuadPart = offset;
    return IsOpened() && SetFilePointerEx(m_handle, to, nullptr, FILE_BEGIN);
}

int CXFile::GetCurrentPos(uint32_t *offset)
{
    LARGE_INTEGER zero{}, at;
    // While gathering, the file pointer has not moved, so the gathered count is added to give the
    // position writes have reached; a sum past 32 bits fails.
    if (!IsOpened() || !SetFilePointerEx(m_handle, zero, &at, FILE_CURRENT) ||
        at.QuadPart + m_gathered > 0xFFFFFFFF)
        return 0;
    *offset = uint32_t(at.QuadPart + m_gathered);
    return 1;
}

int CXFile::SeekToEnd(uint32_t *length)
{
    LARGE_INTEGER zero{}, at;
    if (!IsOpened() || !SetFilePointerEx(m_handle, zero, &at, FILE_END) || at.QuadPart > 0xFFFFFFFF)
        return 0;
    if (length)
        *length = uint32_t(at.QuadPart);
    return 1;
}

int CXFile::Skip(uint32_t n)
{
    LARGE_INTEGER size;
    uint32_t at;
    // Skipping exactly to the end is allowed; going past it fails without moving.
    if (!GetCurrentPos(&at) || !GetFileSizeEx(m_handle, &size) || uint64_t(at) + n > uint64_t(size.QuadPart))
        return 0;
    return SeekToPos(at + n);
}

int CXFile::SetEOF()
{
    uint32_t at, length;
    // SeekToEnd moves the pointer, so the position is taken first and restored before truncating.
    if (!GetCurrentPos(&at) || !SeekToEnd(&length) || !SeekToPos(at))
        return 0;
    if (at == length)
        return 1;
    // The hook receives the new length as the offset.
    if (Allowed(XFileChange::SetEnd, at, 1) < 1)
        return refusedByHook(m_name);
    return SetEndOfFile(m_handle) ? 1 : changeFailed(m_name, GetLastError());
}

int CXFile::ReadSwapped(void *value, uint32_t size)
{
    if (!Read(value, size))
        return 0;
    // The bytes are reversed only after a complete read.
    reverseBytes(static_cast<unsigned char *>(value), size);
    return 1;
}

int CXFile::WriteSwapped(const void *value, uint32_t size)
{
    unsigned char bytes[8];
    // size may be at most 8, the length of the local buffer; the callers pass 2, 4 or 8.
    std::memcpy(bytes, value, size);
    reverseBytes(bytes, size);
    return Write(bytes, size);
}

int CXFile::ReadSwap16(void *value)
{
    return ReadSwapped(value, 2);
}
int CXFile::ReadSwap32(void *value)
{
    return ReadSwapped(value, 4);
}
int CXFile::ReadSwap64(void *value)
{
    return ReadSwapped(value, 8);
}
int CXFile::WriteSwap16(const void *value)
{
    return WriteSwapped(value, 2);
}
int CXFile::WriteSwap32(const void *value)
{
    return WriteSwapped(value, 4);
}
int CXFile::WriteSwap64(const void *value)
{
    return WriteSwapped(value, 8);
}

int CXFile::ReadSwapArray(void *buffer, uint32_t count, uint32_t elementSize)
{
    if (!ReadArray(buffer, count, elementSize))
        return 0;
    if (isSwappedSize(elementSize)) {
        auto *bytes = static_cast<unsigned char *>(buffer);
        for (uint32_t i = 0; i < count; ++i)
            reverseBytes(bytes + size_t(i) * elementSize, elementSize);
    }
    return 1;
}

int CXFile::WriteSwapArray(const void *buffer, uint32_t count, uint32_t elementSize)
{
    constexpr uint32_t bufferSize = 128;
    // Checked before anything is written, so an element of 0 or over 128 bytes writes nothing.
    if (elementSize == 0 || elementSize > bufferSize)
        return 0;
    if (!isSwappedSize(elementSize))
        return WriteArray(buffer, count, elementSize);
    // Example: elementSize 3 gives 42 elements per chunk, 126 of the 128 bytes, and 100 elements
    // go out as 42, 42 and 16.
    const uint32_t perChunk = bufferSize / elementSize;
    auto *from = static_cast<const unsigned char *>(buffer);
    unsigned char chunk[bufferSize];
    while (count > 0) {
        const uint32_t n = std::min(count, perChunk);
        std::memcpy(chunk, from, size_t(n) * elementSize);
        for (uint32_t i = 0; i < n; ++i)
            reverseBytes(chunk + i * elementSize, elementSize);
        // If a chunk fails, the chunks before it stay written.
        if (!Write(chunk, n * elementSize))
            return 0;
        from += size_t(n) * elementSize;
        count -= n;
    }
    return 1;
}

int CXFile::BytesLeft(uint32_t *left)
{
    uint32_t at, end = m_limitEnd;
    if (!GetCurrentPos(&at))
        return 0;
    // The limit applies only while the position lies within [from, end]; outside it, or with no
    // limit, the end is the file's size, clamped to 32 bits.
    if (at < m_limitFrom || at > m_limitEnd || m_limitEnd == NoLimit) {
        LARGE_INTEGER size;
        if (!GetFileSizeEx(m_handle, &size))
            return 0;
        end = uint32_t(std::min<int64_t>(size.QuadPart, 0xFFFFFFFF));
    }
    *left = end > at ? end - at : 0;
    return 1;
}

// Reads `length` bytes into a new block of length + extra bytes (the extra
// ones zeroed); a length that does not fit what is left fails first.
int CXFile::ReadCounted(void **data, uint32_t length, uint32_t extra)
{
    *data = nullptr;
    uint32_t left;
    // Checked before malloc so that a damaged length cannot ask for a huge block.
    if (!BytesLeft(&left) || length > left)
        return 0;
    auto *block = static_cast<unsigned char *>(std::malloc(size_t(length) + extra));
    if (!block) {
        // The bytes are skipped so the position ends after the value, as it would after a good
        // read, and the memory failure is recorded as a read error.
        Skip(length);
        return CannotRead(ERROR_NOT_ENOUGH_MEMORY);
    }
    if (!Read(block, length)) {
        std::free(block);
        return 0;
    }
    // Only the extra bytes are zeroed; with extra 1 that byte ends a string.
    std::memset(block + length, 0, extra);
    *data = block;
    return 1;
}

int CXFile::ReadTerminated(char **text, uint32_t length)
{
    *text = nullptr;
    // Zero length allocates nothing and succeeds with a null pointer.
    if (length == 0)
        return 1;
    void *block;
    if (!ReadCounted(&block, length, 1))
        return 0;
    *text = static_cast<char *>(block);
    return 1;
}

int CXFile::ReadString(char **text)
{
    uint8_t length;
    *text = nullptr;
    return Read8(&length) && ReadTerminated(text, length);
}

int CXFile::ReadStringHuge(char **text)
{
    uint32_t length;
    *text = nullptr;
    return Read32(&length) && ReadTerminated(text, length);
}

int CXFile::WriteString(const char *text)
{
    const size_t length = text ? std::strlen(text) : 0;
    // The length has to fit the one-byte prefix; longer text fails before anything is written.
    if (length > 255)
        return 0;
    const uint8_t stored = uint8_t(length);
    // Write of 0 bytes answers 1 on an open file, so a null or empty text writes just the prefix.
    return Write8(&stored) && Write(text, stored);
}

int CXFile::WriteStringHuge(const char *text)
{
    const size_t length = text ? std::strlen(text) : 0;
    if (length > 0xFFFFFFFF)
        return 0;
    const uint32_t stored = uint32_t(length);
    return Write32(&stored) && Write(text, stored);
}

int CXFile::ReadBlob(void **data, uint32_t *size)
{
    *data = nullptr;
    *size = 0;
    uint32_t length;
    if (!Read32(&length))
        return 0;
    // Zero size succeeds with null data and size 0, allocating nothing.
    if (length == 0)
        return 1;
    if (!ReadCounted(data, length, 0))
        return 0;
    *size = length;
    return 1;
}

int CXFile::WriteBlob(const void *data, uint32_t size)
{
    // A null pointer is accepted only with size 0, which writes just the size prefix.
    if (size > 0 && !data)
        return 0;
    return Write32(&size) && Write(data, size);
}

} // namespace Quorvane
