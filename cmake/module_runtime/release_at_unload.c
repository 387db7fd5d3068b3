// Linked into every module: gives back, when the module is unloaded, what
// its own copy of the thread library keeps for the process. That library
// (linked statically, like the other runtimes) takes a thread-local slot
// the first time a thread of the module asks for its thread record (a
// thread started, thread_local storage, pthread_self) and never frees it,
// nor the handles of the thread that unloads it: a host that loads and
// frees the module about 1,088 times runs out of slots, and the next load
// aborts in the module's start-up. The C++ runtime keeps its emergency
// exception pool the same way: tens of kilobytes a load. A thread other
// than the unloading one that asked for its record (a drummer made there:
// the C++ runtime's exceptions ask for it) keeps it too when it outlives
// the module, with its handles (the thread's, two semaphores and an
// event), and the library keeps the memory of every record it made.
//
// The module's calls of TlsAlloc, TlsFree, TlsGetValue and TlsSetValue come
// here (the linker wraps their import entries), so the slots still held at
// the unload are known, and what each thread keeps in them; the module's
// entry point runs the runtime's own entry, then gives back every thread's
// record, frees the slots and the library's memory.
#include <windows.h>

#include <stdlib.h>
#include <string.h>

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

// The values the module's threads keep in its slots, by thread: the thread
// library keeps a thread's record in one (handles included) from the first
// time it is asked for, on whichever thread. A thread that ends while the
// module is loaded gives its record back itself; one that outlives the
// module never would, so the unload gives back every record still set.
// Each entry belongs to one thread id for the module's life and only that
// thread writes it (the unload aside): without a lock. Past
// MOST_THREAD_VALUES threads, a record is not given back at the unload.
typedef LPVOID(WINAPI *TlsGetValueCall)(DWORD);
typedef BOOL(WINAPI *TlsSetValueCall)(DWORD, LPVOID);
extern TlsGetValueCall __real___imp_TlsGetValue;
extern TlsSetValueCall __real___imp_TlsSetValue;

#define MOST_THREAD_VALUES 1024
typedef struct {
    volatile LONG thread;
    volatile LONG slot;
    LPVOID volatile value;
} ThreadValue;
static ThreadValue threadValues[MOST_THREAD_VALUES];

// While the unload gives back another thread's record, the unloading
// thread's calls read and write that thread's values instead of its own.
static volatile LONG standInFor;
static volatile LONG unloadingThread;

static ThreadValue *valueOf(LONG thread, DWORD slot)
{
    for (int i = 0; i < MOST_THREAD_VALUES && threadValues[i].thread; ++i)
        if (threadValues[i].thread == thread && threadValues[i].slot == (LONG)slot)
            return &threadValues[i];
    return NULL;
}

static void rememberValue(DWORD slot, LPVOID value)
{
    const LONG thread = (LONG)GetCurrentThreadId();
    ThreadValue *entry = valueOf(thread, slot);
    if (entry) {
        entry->value = value;
        return;
    }
    if (!value)
        return;
    for (int i = 0; i < MOST_THREAD_VALUES; ++i) {
        if (threadValues[i].thread || InterlockedCompareExchange(&threadValues[i].thread, thread, 0) != 0)
            continue;
        threadValues[i].slot = (LONG)slot;
        threadValues[i].value = value;
        return;
    }
}

static BOOL standingIn(void)
{
    return standInFor && unloadingThread == (LONG)GetCurrentThreadId();
}

static LPVOID WINAPI recordingTlsGetValue(DWORD slot)
{
    if (standingIn()) {
        const ThreadValue *entry = valueOf(standInFor, slot);
        SetLastError(ERROR_SUCCESS);
        return entry ? entry->value : NULL;
    }
    return __real___imp_TlsGetValue(slot);
}

static BOOL WINAPI recordingTlsSetValue(DWORD slot, LPVOID value)
{
    if (standingIn()) {
        ThreadValue *entry = valueOf(standInFor, slot);
        if (entry)
            entry->value = value;
        return TRUE;
    }
    const BOOL set = __real___imp_TlsSetValue(slot, value);
    if (set)
        rememberValue(slot, value);
    return set;
}

TlsGetValueCall __wrap___imp_TlsGetValue = recordingTlsGetValue;
TlsSetValueCall __wrap___imp_TlsSetValue = recordingTlsSetValue;

// The thread library's callback for threads that end: present only when
// the module uses the library's threads.
extern PIMAGE_TLS_CALLBACK __xl_f __attribute__((weak));

// The C++ runtime's emergency pool for exceptions thrown when the heap is
// exhausted (about 73 KB), allocated as the module starts and otherwise
// never freed: present only in modules with the C++ runtime.
// __gnu_cxx::__freeres() by its linker name, from C.
extern void _ZN9__gnu_cxx9__freeresEv(void) __attribute__((weak));

// The thread library's own memory: its copy linked into the module calls
// these for malloc, calloc, realloc, free and strdup (the build renames
// them in it). It keeps its thread records, their list and its locks for
// the process, a kilobyte or so a load: the unload frees every block it
// still holds. Each block sits behind a header that links it into the
// list of live ones.
typedef struct LibraryBlock {
    struct LibraryBlock *previous;
    struct LibraryBlock *next;
} LibraryBlock;
static LibraryBlock liveBlocks = {&liveBlocks, &liveBlocks};
// A spin lock: the library allocates before the module's entry point could
// set up anything else, and holds it for a few instructions.
static volatile LONG blocksLocked;

static void lockBlocks(void)
{
    while (InterlockedExchange(&blocksLocked, 1))
        SwitchToThread();
}

static void unlockBlocks(void)
{
    InterlockedExchange(&blocksLocked, 0);
}

static void *linkBlock(LibraryBlock *block)
{
    if (!block)
        return NULL;
    lockBlocks();
    block->previous = &liveBlocks;
    block->next = liveBlocks.next;
    liveBlocks.next->previous = block;
    liveBlocks.next = block;
    unlockBlocks();
    return block + 1;
}

static LibraryBlock *unlinkBlock(void *memory)
{
    LibraryBlock *block = (LibraryBlock *)memory - 1;
    lockBlocks();
    block->previous->next = block->next;
    block->next->previous = block->previous;
    unlockBlocks();
    return block;
}

void *tembri_thread_library_malloc(size_t size)
{
    if (size > (size_t)-1 - sizeof(LibraryBlock))
        return NULL;
    return linkBlock((LibraryBlock *)malloc(sizeof(LibraryBlock) + size));
}

void *tembri_thread_library_calloc(size_t count, size_t size)
{
    if (size && count > ((size_t)-1 - sizeof(LibraryBlock)) / size)
        return NULL;
    void *memory = tembri_thread_library_malloc(count * size);
    if (memory)
        memset(memory, 0, count * size);
    return memory;
}

void tembri_thread_library_free(void *memory)
{
    if (memory)
        free(unlinkBlock(memory));
}

void *tembri_thread_library_realloc(void *memory, size_t size)
{
    if (!memory)
        return tembri_thread_library_malloc(size);
    if (size == 0) {
        tembri_thread_library_free(memory);
        return NULL;
    }
    if (size > (size_t)-1 - sizeof(LibraryBlock))
        return NULL;
    LibraryBlock *block = unlinkBlock(memory);
    LibraryBlock *moved = (LibraryBlock *)realloc(block, sizeof(LibraryBlock) + size);
    if (!moved) {
        // The old block stays, and stays the library's.
        linkBlock(block);
        return NULL;
    }
    return linkBlock(moved);
}

char *tembri_thread_library_strdup(const char *text)
{
    const size_t size = strlen(text) + 1;
    char *copy = (char *)tembri_thread_library_malloc(size);
    if (copy)
        memcpy(copy, text, size);
    return copy;
}

static void freeLibraryBlocks(void)
{
    while (liveBlocks.next != &liveBlocks)
        free(unlinkBlock(liveBlocks.next + 1));
}

// The thread library's own handles: its copy calls these for CreateEventA,
// CreateSemaphoreA, DuplicateHandle and CloseHandle (renamed in it as its
// memory calls are). Its locks of its own (the keys' lock among them) keep
// their events and semaphores for the process: the unload closes every
// handle it still holds. Past MOST_LIBRARY_HANDLES, one is not closed.
#define MOST_LIBRARY_HANDLES 4096
static HANDLE libraryHandles[MOST_LIBRARY_HANDLES];
static volatile LONG handlesLocked;

static HANDLE keepHandle(HANDLE handle)
{
    if (!handle)
        return handle;
    while (InterlockedExchange(&handlesLocked, 1))
        SwitchToThread();
    for (int i = 0; i < MOST_LIBRARY_HANDLES; ++i)
        if (!libraryHandles[i]) {
            libraryHandles[i] = handle;
            break;
        }
    InterlockedExchange(&handlesLocked, 0);
    return handle;
}

static void forgetHandle(HANDLE handle)
{
    while (InterlockedExchange(&handlesLocked, 1))
        SwitchToThread();
    for (int i = 0; i < MOST_LIBRARY_HANDLES; ++i)
        if (libraryHandles[i] == handle) {
            libraryHandles[i] = NULL;
            break;
        }
    InterlockedExchange(&handlesLocked, 0);
}

static HANDLE WINAPI keptCreateEventA(LPSECURITY_ATTRIBUTES security, BOOL manual, BOOL set, LPCSTR name)
{
    return keepHandle(CreateEventA(security, manual, set, name));
}

static HANDLE WINAPI keptCreateSemaphoreA(LPSECURITY_ATTRIBUTES security, LONG initial, LONG most,
                                          LPCSTR name)
{
    return keepHandle(CreateSemaphoreA(security, initial, most, name));
}

static BOOL WINAPI keptDuplicateHandle(HANDLE fromProcess, HANDLE from, HANDLE toProcess, LPHANDLE to,
                                       DWORD access, BOOL inherit, DWORD options)
{
    const BOOL made = DuplicateHandle(fromProcess, from, toProcess, to, access, inherit, options);
    if (made && to && toProcess == GetCurrentProcess())
        keepHandle(*to);
    return made;
}

static BOOL WINAPI keptCloseHandle(HANDLE handle)
{
    forgetHandle(handle);
    return CloseHandle(handle);
}

typedef HANDLE(WINAPI *CreateEventCall)(LPSECURITY_ATTRIBUTES, BOOL, BOOL, LPCSTR);
typedef HANDLE(WINAPI *CreateSemaphoreCall)(LPSECURITY_ATTRIBUTES, LONG, LONG, LPCSTR);
typedef BOOL(WINAPI *DuplicateHandleCall)(HANDLE, HANDLE, HANDLE, LPHANDLE, DWORD, BOOL, DWORD);
typedef BOOL(WINAPI *CloseHandleCall)(HANDLE);
CreateEventCall __imp_tembri_thread_library_CreateEventA = keptCreateEventA;
CreateSemaphoreCall __imp_tembri_thread_library_CreateSemaphoreA = keptCreateSemaphoreA;
DuplicateHandleCall __imp_tembri_thread_library_DuplicateHandle = keptDuplicateHandle;
CloseHandleCall __imp_tembri_thread_library_CloseHandle = keptCloseHandle;

static void closeLibraryHandles(void)
{
    for (int i = 0; i < MOST_LIBRARY_HANDLES; ++i)
        if (libraryHandles[i]) {
            CloseHandle(libraryHandles[i]);
            libraryHandles[i] = NULL;
        }
}

BOOL WINAPI DllMainCRTStartup(HANDLE module, DWORD reason, LPVOID reserved);

BOOL WINAPI TembriModuleEntry(HANDLE module, DWORD reason, LPVOID reserved)
{
    const BOOL done = DllMainCRTStartup(module, reason, reserved);
    // Unloaded, not at the process's end (reserved is null then): the
    // runtime's destructors have run, nothing of the module runs again.
    if (reason == DLL_PROCESS_DETACH && reserved == NULL) {
        // Every other thread's record, as if that thread ended (nothing of
        // the module runs on it again); then the unloading thread's: their
        // handles. The unloading thread's own comes last, as giving back
        // the others may take one for it.
        if (&__xl_f && __xl_f) {
            unloadingThread = (LONG)GetCurrentThreadId();
            for (int i = 0; i < MOST_THREAD_VALUES && threadValues[i].thread; ++i) {
                if (threadValues[i].thread == unloadingThread || !threadValues[i].value)
                    continue;
                standInFor = threadValues[i].thread;
                __xl_f(module, DLL_THREAD_DETACH, NULL);
                standInFor = 0;
            }
            __xl_f(module, DLL_THREAD_DETACH, NULL);
        }
        if (_ZN9__gnu_cxx9__freeresEv)
            _ZN9__gnu_cxx9__freeresEv();
        for (LONG i = 0; i < takenCount && i < MOST_TAKEN_SLOTS; ++i)
            if (takenSlots[i] != (LONG)TLS_OUT_OF_INDEXES)
                __real___imp_TlsFree((DWORD)takenSlots[i]);
        takenCount = 0;
        for (int i = 0; i < MOST_THREAD_VALUES; ++i)
            threadValues[i].thread = 0;
        // Nothing of the thread library runs again.
        closeLibraryHandles();
        freeLibraryBlocks();
    }
    return done;
}
