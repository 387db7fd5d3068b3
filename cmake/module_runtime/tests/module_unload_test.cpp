// Every module keeps nothing of the process after its unload: a host loads
// and frees the drummers and instruments as it opens and closes songs,
// thousands of times in one process. The thread-local slots are few (about
// 1,088): one kept by each load ends in a load that aborts. Memory and
// handles kept by each load add up the same way, more slowly. Each module
// is loaded and freed 10,000 times in one process (a case of its own,
// which the test run starts as a program of its own, side by side).
#include "unloaded_modules.h"

#include <windows.h>

#include <psapi.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>

namespace {

constexpr int kLoads = 10000;
// The first loads bring in the system's libraries and settle the heaps;
// what each load keeps is measured from here on.
constexpr int kSettlingLoads = 100;
// What one load and unload may leave in the process on average: the heaps'
// own bookkeeping moves a little, a kept runtime pool (tens of kilobytes)
// is far above it.
constexpr int64_t kMostBytesKeptPerLoad = 300;

// How many thread-local slots are free: all taken one by one, then freed.
// (The lowest free one says nothing: a library the module loads may hold it
// while the module takes the next.)
int freeSlots()
{
    static DWORD taken[2048];
    int count = 0;
    while (count < 2048 && (taken[count] = TlsAlloc()) != TLS_OUT_OF_INDEXES)
        ++count;
    for (int i = 0; i < count; ++i)
        TlsFree(taken[i]);
    return count;
}

// The process's private committed memory: heaps, the runtimes' pools and
// every allocation live in it, whichever heap made them.
int64_t privateBytes()
{
    int64_t bytes = 0;
    MEMORY_BASIC_INFORMATION region;
    for (auto *at = static_cast<const char *>(nullptr);
         VirtualQuery(at, &region, sizeof region) == sizeof region;
         at = static_cast<const char *>(region.BaseAddress) + region.RegionSize) {
        if (region.State == MEM_COMMIT && region.Type == MEM_PRIVATE)
            bytes += static_cast<int64_t>(region.RegionSize);
        if (static_cast<const char *>(region.BaseAddress) + region.RegionSize < at)
            break;
    }
    return bytes;
}

DWORD handleCount()
{
    DWORD count = 0;
    EXPECT_TRUE(GetProcessHandleCount(GetCurrentProcess(), &count));
    return count;
}

// The system's libraries a module brings in stay loaded from its first load
// on, as they are in a host that has them loaded already: the loads
// measured are the module's own (and the project's modules it links), not
// the system's.
void keepTheSystemLibrariesOf(HMODULE module)
{
    wchar_t folder[MAX_PATH];
    const DWORD length = GetModuleFileNameW(module, folder, MAX_PATH);
    ASSERT_GT(length, 0u);
    ASSERT_LT(length, static_cast<DWORD>(MAX_PATH));
    std::wstring modulesFolder(folder, length);
    modulesFolder.resize(modulesFolder.find_last_of(L"\\/") + 1);
    HMODULE loaded[1024];
    DWORD bytes = 0;
    ASSERT_TRUE(K32EnumProcessModules(GetCurrentProcess(), loaded, sizeof loaded, &bytes));
    for (DWORD i = 0; i < bytes / sizeof(HMODULE) && i < 1024; ++i) {
        wchar_t path[MAX_PATH];
        const DWORD at = GetModuleFileNameW(loaded[i], path, MAX_PATH);
        if (at == 0 || at >= MAX_PATH || std::wstring(path, at).rfind(modulesFolder, 0) == 0)
            continue;
        HMODULE pinned = nullptr;
        EXPECT_TRUE(GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_PIN, path, &pinned));
    }
}

// The file name without its folder and ".dll": the case's name.
std::string nameOf(const wchar_t *path)
{
    std::string name;
    for (const wchar_t *at = path; *at; ++at)
        name = *at == L'/' || *at == L'\\' ? std::string() : name + char(*at);
    return name.substr(0, name.rfind('.'));
}

class ModuleUnload : public testing::TestWithParam<const wchar_t *> {};

TEST_P(ModuleUnload, KeepsNoSlotHandleOrMemoryAfterEachUnload)
{
    const wchar_t *path = GetParam();
    // The first load brings in the system's libraries the module uses; they
    // stay in the process, with their slots.
    HMODULE first = LoadLibraryExW(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    ASSERT_NE(first, nullptr) << "error " << GetLastError();
    keepTheSystemLibrariesOf(first);
    ASSERT_TRUE(FreeLibrary(first));
    const int freeAtFirst = freeSlots();
    ASSERT_GT(freeAtFirst, 0);
    int64_t bytesSettled = 0;
    DWORD handlesSettled = 0;
    for (int load = 2; load <= kLoads; ++load) {
        HMODULE module = LoadLibraryExW(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
        ASSERT_NE(module, nullptr) << "load " << load << " failed, error " << GetLastError();
        ASSERT_TRUE(FreeLibrary(module));
        HMODULE still = nullptr;
        ASSERT_FALSE(GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT, path, &still))
            << "the module stays loaded after load " << load;
        // A slot or handle kept by each load shows at the next look; memory
        // only over many loads.
        if (load % 100 != 0)
            continue;
        ASSERT_EQ(freeSlots(), freeAtFirst) << "thread-local slots are kept after " << load << " loads";
        if (load == kSettlingLoads) {
            bytesSettled = privateBytes();
            handlesSettled = handleCount();
        } else {
            ASSERT_EQ(handleCount(), handlesSettled) << "handles are kept after " << load << " loads";
        }
    }
    const int64_t kept = privateBytes() - bytesSettled;
    const int loads = kLoads - kSettlingLoads;
    std::printf("%lld bytes of private memory kept over %d loads\n", static_cast<long long>(kept), loads);
    EXPECT_LE(kept, kMostBytesKeptPerLoad * loads)
        << kept / loads << " bytes of private memory kept by each load and unload (" << kept << " over "
        << loads << " loads)";
}

INSTANTIATE_TEST_SUITE_P(Modules, ModuleUnload, testing::ValuesIn(kUnloadedModules),
                         [](const testing::TestParamInfo<const wchar_t *> &module) {
                             return nameOf(module.param);
                         });

} // namespace
