// Freed memory filled with a mark while a FreedMemoryMark lives, so that
// code that uses an object after it was deleted meets pointers that point
// nowhere and fails at once, rather than going on unnoticed on memory that
// still holds the old values. Such a failure inside a window procedure may
// be swallowed by the system: the mark counts every access through a marked
// pointer all the same. Linking it replaces the global operator new and
// delete of the executable. For tests only.
#pragma once

namespace testing_support {

class FreedMemoryMark {
public:
    static constexpr unsigned char kMark = 0xA5;

    FreedMemoryMark();
    ~FreedMemoryMark();
    FreedMemoryMark(const FreedMemoryMark &) = delete;
    FreedMemoryMark &operator=(const FreedMemoryMark &) = delete;

    // Accesses through a marked pointer since this mark began, on any
    // thread, whether or not something caught the fault.
    long uses() const;

private:
    long usesBefore_;
};

} // namespace testing_support
