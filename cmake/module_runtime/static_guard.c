// Linked into every module: the guard of function-local statics that the
// C++ compiler calls on their first use. The C++ runtime's own guard waits
// on a mutex and a condition of the thread library, which that library
// allocates on their first use and nothing ever frees: each load of a
// module kept them (about half a kilobyte), thousands of loads in a host
// that loads and frees the drummers as it opens songs. This one waits on a
// slim lock and a condition variable of the system, which need no memory
// and no clean-up.
//
// The guard is the compiler's 64-bit word: its first byte says the static
// is made (the compiler's inline test reads it), the second that a thread
// is making it, and the word's upper half which thread.
#include <windows.h>

#include <stdint.h>
#include <stdlib.h>

static SRWLOCK guardLock = SRWLOCK_INIT;
static CONDITION_VARIABLE guardDone = CONDITION_VARIABLE_INIT;

struct Guard {
    volatile char made;
    volatile char making;
    char unused[2];
    volatile DWORD maker;
};

int __cxa_guard_acquire(int64_t *word)
{
    struct Guard *guard = (struct Guard *)word;
    if (__atomic_load_n(&guard->made, __ATOMIC_ACQUIRE))
        return 0;
    AcquireSRWLockExclusive(&guardLock);
    for (;;) {
        if (guard->made) {
            ReleaseSRWLockExclusive(&guardLock);
            return 0;
        }
        if (!guard->making) {
            guard->making = 1;
            guard->maker = GetCurrentThreadId();
            ReleaseSRWLockExclusive(&guardLock);
            return 1;
        }
        // A static whose making needs itself would wait for ever.
        if (guard->maker == GetCurrentThreadId())
            abort();
        SleepConditionVariableSRW(&guardDone, &guardLock, INFINITE, 0);
    }
}

static void endMaking(struct Guard *guard, char made)
{
    AcquireSRWLockExclusive(&guardLock);
    guard->making = 0;
    guard->maker = 0;
    if (made)
        __atomic_store_n(&guard->made, 1, __ATOMIC_RELEASE);
    ReleaseSRWLockExclusive(&guardLock);
    WakeAllConditionVariable(&guardDone);
}

void __cxa_guard_release(int64_t *word)
{
    endMaking((struct Guard *)word, 1);
}

// The making threw: the next use tries again.
void __cxa_guard_abort(int64_t *word)
{
    endMaking((struct Guard *)word, 0);
}
