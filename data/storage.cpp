/*
 * Implements the byte streams. CStorage turns the subclasses' raw reads and writes into calls that
 * raise a sticky error flag on failure, and builds Skip, Copy and GetRemaining from their GetPos,
 * SetPos and GetLength. CMemStorage keeps its content in one realloc block, with capacity, size
 * and position kept apart; the block grows in whole grow steps and at least doubles. Attach and
 * Detach pass ownership of that block in and out. CFileStorage maps the same calls onto a stdio
 * FILE that its constructor opens and that Clear or the destructor closes.
 */
#include "data/storage.h"
#include "data/whole_steps.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace Quorvane {

CStorage::~CStorage() = default;

// A failed subclass read also raises the error flag, so a run of Get calls can be checked once at
// the end through WasError.
int CStorage::GetBuffer(void *destination, long length, long)
{
    if (InternalGetBuffer(destination, length))
        return 1;
    SetError();
    return 0;
}

int CStorage::PutBuffer(const void *source, long length, long)
{
    if (!source || length == 0)
        return 1;
    if (InternalPutBuffer(source, length))
        return 1;
    SetError();
    return 0;
}

// Success means SetPos landed exactly on the target. A memory storage clamps, so position 10, n 20
// and size 15 ends at 15 and reports 0.
int CStorage::Skip(long n)
{
    const long position = GetPos();
    if (position < 0)
        return 0;
    const long target = position + n;
    return SetPos(target) == target;
}

// Rewinds to 0 and streams the content in pieces of at most 4096 bytes, so 10000 bytes go as 4096,
// 4096 and 1808. The loop stops at the first failed read or write, and the old position is
// restored either way.
int CStorage::Copy(CStorage *target)
{
    if (!target)
        return 0;
    const long position = GetPos();
    const long length = GetLength();
    if (position < 0 || length < 0 || SetPos(0) != 0)
        return 0;
    unsigned char chunk[4096];
    int ok = 1;
    for (long done = 0; ok && done < length;) {
        const long piece = std::min<long>(length - done, sizeof(chunk));
        ok = GetBuffer(chunk, piece) && target->PutBuffer(chunk, piece);
        done += piece;
    }
    SetPos(position);
    return ok;
}

long CStorage::GetRemaining()
{
    const long length = GetLength();
    const long position = GetPos();
    // A position beyond the length, which fseek allows on a file, gives 0 rather than a negative
    // count.
    if (length < 0 || position < 0 || position > length)
        return 0;
    return length - position;
}

// After one failure, two calls in a row give 1 and then 0.
long CStorage::WasError()
{
    const long was = error;
    error = 0;
    return was;
}

// --- memory --------------------------------------------------------------

CMemStorage::CMemStorage(long step) : growStep(step > 0 ? step : 1) {}

CMemStorage::~CMemStorage()
{
    Clear();
}

int CMemStorage::InternalGetBuffer(void *destination, long length)
{
    // A request longer than what is left fails without copying anything or moving the position.
    if (!destination || length < 0 || length > size - position)
        return 0;
    if (length == 0)
        return 1; // an empty storage has no block to copy from
    std::memcpy(destination, data + position, length);
    position += length;
    return 1;
}

int CMemStorage::InternalPutBuffer(const void *source, long length)
{
    if (!source || length < 0)
        return 0;
    if (length == 0)
        return 1;
    // Checked before adding, so position plus length cannot overflow.
    if (length > 0x7FFFFFFF - position)
        return 0;
    const long end = position + length;
    if (end > capacity) {
        // With growStep 1024 and capacity 2048, a write ending at 2100 needs 3072; doubled is
        // 4096, so 4096 is tried first and 3072 only if that realloc fails.
        const long long needed = inWholeSteps(end, growStep);
        if (needed > 0x7FFFFFFF)
            return 0;
        // At least twice the block, so that a storage written to in small
        // pieces (a rendered WAVE) copies its content a few times in all,
        // not at every grow step. Where that much cannot be had, just what
        // the write needs.
        const long long doubled = inWholeSteps(2LL * capacity, growStep);
        void *block = nullptr;
        long long grown = needed;
        if (doubled > needed && doubled <= 0x7FFFFFFF) {
            block = std::realloc(data, static_cast<size_t>(doubled));
            grown = doubled;
        }
        // A failed realloc leaves the old block in place, so the smaller size can still be tried
        // on it, and after a second failure the content is untouched.
        if (!block) {
            block = std::realloc(data, static_cast<size_t>(needed));
            grown = needed;
        }
        if (!block)
            return 0;
        data = static_cast<unsigned char *>(block);
        capacity = static_cast<long>(grown);
    }
    std::memcpy(data + position, source, length);
    position = end;
    // A write inside the content, after SetPos moved back, leaves the size as it was; only a write
    // past the end extends it.
    size = std::max(size, position);
    return 1;
}

long CMemStorage::SetPos(long p)
{
    // A negative request gives 0 and one past the end gives the size, so callers compare the
    // result with what they asked for.
    position = std::clamp(p, 0L, size);
    return position;
}

void CMemStorage::Clear()
{
    std::free(data);
    data = nullptr;
    capacity = size = position = 0;
}

// The block is later released with free or realloc. A length of 0 leaves the block with the
// caller. The capacity is rounded up to whole grow steps when realloc allows; otherwise the block
// keeps its exact length. The position stays 0, as Clear left it.
int CMemStorage::Attach(void *block, long length)
{
    Clear();
    if (length == 0)
        return 1;
    if (!block || length < 0)
        return 0;
    const long long rounded = inWholeSteps(length, growStep);
    long newCapacity = length;
    if (rounded != length && rounded <= 0x7FFFFFFF) {
        if (void *grown = std::realloc(block, static_cast<size_t>(rounded))) {
            block = grown;
            newCapacity = static_cast<long>(rounded);
        }
    }
    data = static_cast<unsigned char *>(block);
    capacity = newCapacity;
    size = length;
    return 1;
}

int CMemStorage::Detach(void **block, long *length)
{
    if (!block || !length)
        return 0;
    if (data && capacity != size) {
        // A size of 0 asks for 1 byte, since a realloc to 0 bytes may free the block.
        if (void *shrunk = std::realloc(data, size > 0 ? size : 1))
            data = static_cast<unsigned char *>(shrunk);
    }
    *block = data;
    *length = data ? size : 0;
    data = nullptr;
    capacity = size = position = 0;
    return 1;
}

// --- file ----------------------------------------------------------------
// The error flag only ever gets set here: a later successful seek does not
// hide an earlier failed read or write. WasError is what resets it.

CFileStorage::CFileStorage(const char *path, const char *mode)
{
    // A null path or mode leaves the storage closed with the error flag set, the same as a failed
    // fopen.
    file = (path && mode) ? std::fopen(path, mode) : nullptr;
    if (!file)
        SetError();
}

CFileStorage::~CFileStorage()
{
    Clear();
}

void CFileStorage::Clear()
{
    if (file)
        std::fclose(file);
    file = nullptr;
}

int CFileStorage::InternalGetBuffer(void *destination, long length)
{
    if (!file || !destination || length < 0)
        return 0;
    // A short read counts as a failure, whether from end of file or a stream error. The bytes that
    // did arrive stay in destination, and the file position has moved past them.
    if (std::fread(destination, 1, length, file) != static_cast<size_t>(length)) {
        SetError();
        return 0;
    }
    return 1;
}

int CFileStorage::InternalPutBuffer(const void *source, long length)
{
    if (!file || !source || length < 0)
        return 0;
    if (std::fwrite(source, 1, length, file) != static_cast<size_t>(length)) {
        SetError();
        return 0;
    }
    return 1;
}

long CFileStorage::GetLength()
{
    // Finds the length by seeking to the end and then back to the saved position. Any failed step
    // raises the error flag and gives -1.
    if (!file) {
        SetError();
        return -1;
    }
    const long position = std::ftell(file);
    if (position < 0 || std::fseek(file, 0, SEEK_END) != 0) {
        SetError();
        return -1;
    }
    const long length = std::ftell(file);
    if (length < 0 || std::fseek(file, position, SEEK_SET) != 0) {
        SetError();
        return -1;
    }
    return length;
}

long CFileStorage::GetPos()
{
    const long position = file ? std::ftell(file) : -1;
    if (position < 0)
        SetError();
    return position;
}

long CFileStorage::SetPos(long p)
{
    // Unlike the memory storage, a position past the end is not clamped: fseek accepts it and p
    // comes back unchanged.
    if (!file || p < 0 || std::fseek(file, p, SEEK_SET) != 0) {
        SetError();
        return -1;
    }
    return p;
}

} // namespace Quorvane
