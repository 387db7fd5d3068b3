// Freed memory filled with a mark while a FreedMemoryMark lives, so that
// code that uses an object after it was deleted meets pointers that point
// nowhere and fails at once, rather than going on unnoticed on memory that
// still holds the old values. Such a failure inside a window procedure may
// be swallowed by the system: the mark counts every access through a marked
// pointer all the same. Linking it replaces the global operator new and
// delete of the executable; a module loaded with its own C++ runtime is
// covered by a mark made for it, which routes the module's calls of the C
// runtime's free (which its operator delete calls) through the marking.
// For tests only.
#pragma once

#include <windows.h>

namespace testing_support {

class FreedMemoryMark {
public:
    static constexpr unsigned char kMark = 0xA5;

    FreedMemoryMark();
    // Also marks what the module frees while this mark lives; routed()
    // tells whether the module's frees could be reached.
    explicit FreedMemoryMark(HMODULE module);
    ~FreedMemoryMark();
    FreedMemoryMark(const FreedMemoryMark &) = delete;
    FreedMemoryMark &operator=(const FreedMemoryMark &) = delete;

    // Accesses through a marked pointer since this mark began, on any
    // thread, whether or not something caught the fault.
    long uses() const;

    bool routed() const { return originalFree_ != nullptr; }

private:
    long usesBefore_;
    HMODULE module_ = nullptr;
    FARPROC originalFree_ = nullptr;
};

} // namespace testing_support
