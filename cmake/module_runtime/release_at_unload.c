// Linked into every module: gives back, when the module is unloaded, what
// its own copy of the thread library keeps for the process. That library
// (linked statically, like the other runtimes) takes a thread-local slot
// the first time a thread of the module asks for its thread record (a
// thread started, thread_local storage, pthread_self) and never frees it,
// nor the handles of the thread that unloads it: a host that loads and
// frees the module about 1,088 times runs out of slots, and the next load
// aborts in the module's start-up. The C++ runtime keeps its emergency
// exception pool the same way: tens of kilobytes a load.
//
// The module's calls of TlsAlloc and TlsFree come here (the linker wraps
// their import entries), so the slots still held at the unload are known;
// the module's entry point runs the runtime's own entry, then frees them.
#include <windows.h>

typedef DWORD(WINAPI *TlsAllocCall)(void);
typedef BOOL(WINAPI *TlsFreeCall)(DWORD);

// The import entries of kernel32's functions, as the linker names them
// when it wraps them.
extern TlsAllocCall __real___imp_TlsAlloc;
extern TlsFreeCall __real___imp_TlsFree;

// The slots taken, in order; a slot freed is marked so. Without a lock:
// the runtimes take slots in their callbacks, before the module's entry
// point could set one up. The runtimes take a slot or two each: past
// MOST_TAKEN_SLOTS, slots are not freed here.
#define MOST_TAKEN_SLOTS 32
static volatile LONG takenSlots[MOST_TAKEN_SLOTS];
static volatile LONG takenCount;

static DWORD WINAPI recordingTlsAlloc(void)
{
    const DWORD slot = __real___imp_TlsAlloc();
    if (slot != TLS_OUT_OF_INDEXES) {
        const LONG at = InterlockedIncrement(&takenCount) - 1;
        if (at < MOST_TAKEN_SLOTS)
            InterlockedExchange(&takenSlots[at], (LONG)slot);
    }
    return slot;
}

static BOOL WINAPI recordingTlsFree(DWORD slot)
{
    for (LONG i = 0; i < takenCount && i < MOST_TAKEN_SLOTS; ++i)
        if (InterlockedCompareExchange(&takenSlots[i], (LONG)TLS_OUT_OF_INDEXES, (LONG)slot) == (LONG)slot)
            break;
    return __real___imp_TlsFree(slot);
}

TlsAllocCall __wrap___imp_TlsAlloc = recordingTlsAlloc;
TlsFreeCall __wrap___imp_TlsFree = recordingTlsFree;

// The thread library's callback for threads that end: present only when
// the module uses the library's threads.
extern PIMAGE_TLS_CALLBACK __xl_f __attribute__((weak));

// The C++ runtime's emergency pool for exceptions thrown when the heap is
// exhausted (about 73 KB), allocated as the module starts and otherwise
// never freed: present only in modules with the C++ runtime.
// __gnu_cxx::__freeres() by its linker name, from C.
extern void _ZN9__gnu_cxx9__freeresEv(void) __attribute__((weak));

BOOL WINAPI DllMainCRTStartup(HANDLE module, DWORD reason, LPVOID reserved);

BOOL WINAPI TembriModuleEntry(HANDLE module, DWORD reason, LPVOID reserved)
{
    const BOOL done = DllMainCRTStartup(module, reason, reserved);
    // Unloaded, not at the process's end (reserved is null then): the
    // runtime's destructors have run, nothing of the module runs again.
    if (reason == DLL_PROCESS_DETACH && reserved == NULL) {
        // The unloading thread's record, as if the thread ended: its handles.
        if (&__xl_f && __xl_f)
            __xl_f(module, DLL_THREAD_DETACH, NULL);
        if (_ZN9__gnu_cxx9__freeresEv)
            _ZN9__gnu_cxx9__freeresEv();
        for (LONG i = 0; i < takenCount && i < MOST_TAKEN_SLOTS; ++i)
            if (takenSlots[i] != (LONG)TLS_OUT_OF_INDEXES)
                __real___imp_TlsFree((DWORD)takenSlots[i]);
        takenCount = 0;
    }
    return done;
}
