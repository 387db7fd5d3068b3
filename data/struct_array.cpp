/*
 * Implements the array's block management. Realloc sets the element count and chooses the
 * capacity: it grows in whole grow steps and at least doubles, and it shrinks only once half the
 * block is free and never below the reserve. Insert, Delete and Clear move and release elements
 * around it. Elements move by memmove and memcpy. Every element copied in from outside then gets
 * Spoil, so it stops owning what now lives in the array. Delete and Clear call each element's
 * Clear before its bytes go.
 */
#include "data/struct_array.h"
#include "data/whole_steps.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace Quorvane {

void STRUCTELEM::Clear() {}
void STRUCTELEM::Spoil() {}

CStructArray::CStructArray(long elementSize, long step)
    : elemSize(elementSize > 0 ? elementSize : 1), growStep(step > 0 ? step : 1)
{
}

CStructArray::~CStructArray()
{
    reserved = 0;
    Clear();
}

int CStructArray::Realloc(long n)
{
    if (n == count)
        return 1;
    // With no reserve, an empty count frees the block outright; with one, the block stays at no
    // less than the reserve.
    if (n <= 0 && reserved == 0) {
        std::free(data);
        data = nullptr;
        capacity = count = 0;
        return 1;
    }
    // With growStep 16 and capacity 32, n 33 wants 48 but doubled is 64, so 64. With capacity 64,
    // n 20 wants 32, which is not above half, so the block shrinks to 32; n 40 wants 48 and the
    // block stays at 64.
    long long wanted = std::max<long long>(inWholeSteps(n, growStep), reserved);
    if (wanted > capacity) {
        // At least twice the block: elements added one by one (the lines of
        // an imported text) then copy the block a few times, not at every
        // grow step.
        const long long doubled = inWholeSteps(2LL * capacity, growStep);
        if (doubled > wanted && doubled * elemSize <= LONG_MAX)
            wanted = doubled;
    } else if (wanted > capacity / 2) {
        // A block shrinks only once half of it is free, so that deleting
        // after it grew does not copy it each time.
        wanted = capacity;
    }
    // The byte size is computed in long long and must fit a long before it reaches realloc.
    if (wanted * elemSize > LONG_MAX)
        return 0;
    if (wanted != capacity) {
        void *block = std::realloc(data, static_cast<size_t>(wanted * elemSize));
        if (!block)
            return 0;
        data = static_cast<unsigned char *>(block);
        capacity = static_cast<long>(wanted);
    }
    // A negative n is stored as 0.
    count = n > 0 ? n : 0;
    return 1;
}

// Grows the block at once but never shrinks it. A later, smaller Reserve still lowers the recorded
// reserve, which lets Realloc shrink the block down to it.
int CStructArray::Reserve(long n)
{
    const long long wanted = inWholeSteps(n, growStep);
    if (wanted * elemSize > LONG_MAX)
        return 0;
    if (wanted > capacity) {
        void *block = std::realloc(data, static_cast<size_t>(wanted * elemSize));
        if (!block)
            return 0;
        data = static_cast<unsigned char *>(block);
        capacity = static_cast<long>(wanted);
    }
    reserved = static_cast<long>(wanted);
    return 1;
}

void CStructArray::Swap(CStructArray &other)
{
    // Arrays of different element sizes are left as they were, with no result to say so. Each
    // array keeps its own growStep.
    if (other.elemSize != elemSize)
        return;
    std::swap(capacity, other.capacity);
    std::swap(count, other.count);
    std::swap(data, other.data);
    std::swap(reserved, other.reserved);
}

int CStructArray::Insert(long index, long n, STRUCTELEM *source)
{
    if (n <= 0 || !source)
        return 1;
    const long old = count;
    // Realloc runs before anything moves, so on failure no element has moved. The index is not
    // checked and must lie between 0 and the old count.
    if (n > LONG_MAX - old || !Realloc(old + n))
        return 0;
    // memmove, since the tail's old and new ranges overlap.
    std::memmove(data + (index + n) * elemSize, data + index * elemSize, (old - index) * elemSize);
    std::memcpy(data + index * elemSize, source, n * elemSize);
    auto *bytes = reinterpret_cast<unsigned char *>(source);
    for (long i = 0; i < n; ++i)
        reinterpret_cast<STRUCTELEM *>(bytes + i * elemSize)->Spoil();
    return 1;
}

int CStructArray::Delete(long index, long n)
{
    if (n <= 0)
        return 1;
    // Each element's Clear runs while its bytes are still in place, before the tail is moved down
    // over them.
    for (long i = 0; i < n; ++i)
        ElementAt(index + i)->Clear();
    std::memmove(data + index * elemSize, data + (index + n) * elemSize, (count - index - n) * elemSize);
    if (Realloc(count - n))
        return 1;
    // The block could not shrink: keep it, the elements are gone all the same.
    count -= n;
    return 0;
}

void CStructArray::PutElementTo(long index, STRUCTELEM *source)
{
    PutElementTo(ElementAt(index), source);
}

void CStructArray::PutElementTo(STRUCTELEM *target, STRUCTELEM *source)
{
    // Null pointers or a copy onto itself do nothing. The index form reaches here through
    // ElementAt, which checks no bounds.
    if (!target || !source || target == source)
        return;
    std::memcpy(static_cast<void *>(target), static_cast<const void *>(source), elemSize);
    source->Spoil();
}

void CStructArray::Clear()
{
    for (long i = 0; i < count; ++i)
        ElementAt(i)->Clear();
    Realloc(0);
}

} // namespace Quorvane
