#include "testing/freed_memory.h"

#include "testing/import_table.h"

#include <windows.h>

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

namespace testing_support {

namespace {

std::atomic<int> marking{0};

// Marked blocks are held back from the heap while marking lasts, so that no
// new object takes their place and the heap writes nothing into them; the
// oldest goes back when the ring is full.
constexpr std::size_t kHeld = 1 << 16;
void *held[kHeld];
std::size_t heldNext = 0;
std::atomic_flag heldLock = ATOMIC_FLAG_INIT;

class HeldGuard {
public:
    HeldGuard()
    {
        while (heldLock.test_and_set(std::memory_order_acquire)) {
        }
    }
    ~HeldGuard() { heldLock.clear(std::memory_order_release); }
};

void *allocate(std::size_t size)
{
    if (void *block = std::malloc(size ? size : 1))
        return block;
    throw std::bad_alloc();
}

void release(void *block) noexcept
{
    if (!block)
        return;
    if (marking.load() == 0) {
        std::free(block);
        return;
    }
    std::memset(block, FreedMemoryMark::kMark, _msize(block));
    void *oldest = nullptr;
    {
        HeldGuard guard;
        oldest = std::exchange(held[heldNext], block);
        heldNext = (heldNext + 1) % kHeld;
    }
    std::free(oldest);
}

// An access through a marked pointer faults on an address made of the mark,
// or, the mark's addresses not being canonical, on one the system gives as
// all ones.
std::atomic<long> markedUses{0};
void *faultWatch = nullptr;

LONG CALLBACK countMarkedUse(EXCEPTION_POINTERS *info)
{
    const EXCEPTION_RECORD &record = *info->ExceptionRecord;
    if (record.ExceptionCode == EXCEPTION_ACCESS_VIOLATION && record.NumberParameters >= 2) {
        const ULONG_PTR address = record.ExceptionInformation[1];
        if (address == ~ULONG_PTR{0} || (address >> 40) == 0xA5A5A5)
            ++markedUses;
    }
    return EXCEPTION_CONTINUE_SEARCH;
}

// What a module's calls of free reach while a mark made for it lives.
void __cdecl markingFree(void *block)
{
    release(block);
}

void releaseHeld()
{
    HeldGuard guard;
    for (void *&block : held)
        std::free(std::exchange(block, nullptr));
}

} // namespace

FreedMemoryMark::FreedMemoryMark() : usesBefore_(markedUses.load())
{
    if (marking++ == 0)
        faultWatch = AddVectoredExceptionHandler(1, countMarkedUse);
}

FreedMemoryMark::FreedMemoryMark(HMODULE module) : FreedMemoryMark()
{
    module_ = module;
    originalFree_ =
        replaceImport(module, "free", reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(markingFree)));
}

FreedMemoryMark::~FreedMemoryMark()
{
    if (originalFree_)
        replaceImport(module_, "free", originalFree_);
    if (--marking > 0)
        return;
    if (faultWatch)
        RemoveVectoredExceptionHandler(std::exchange(faultWatch, nullptr));
    releaseHeld();
}

long FreedMemoryMark::uses() const
{
    return markedUses.load() - usesBefore_;
}

} // namespace testing_support

void *operator new(std::size_t size)
{
    return testing_support::allocate(size);
}

void *operator new[](std::size_t size)
{
    return testing_support::allocate(size);
}

void *operator new(std::size_t size, const std::nothrow_t &) noexcept
{
    return std::malloc(size ? size : 1);
}

void *operator new[](std::size_t size, const std::nothrow_t &) noexcept
{
    return std::malloc(size ? size : 1);
}

void operator delete(void *block) noexcept
{
    testing_support::release(block);
}

void operator delete[](void *block) noexcept
{
    testing_support::release(block);
}

void operator delete(void *block, std::size_t) noexcept
{
    testing_support::release(block);
}

void operator delete[](void *block, std::size_t) noexcept
{
    testing_support::release(block);
}

void operator delete(void *block, const std::nothrow_t &) noexcept
{
    testing_support::release(block);
}

void operator delete[](void *block, const std::nothrow_t &) noexcept
{
    testing_support::release(block);
}
