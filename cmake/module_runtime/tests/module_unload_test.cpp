// Every module keeps nothing of the process after its unload: a host loads
// and frees the drummers and instruments as it opens and closes songs,
// thousands of times in one process. The thread-local slots are few (about
// 1,088): one kept by each load ends in a load that aborts. Memory and
// handles kept by each load add up the same way, more slowly. Each module
// is loaded and freed 10,000 times in one process (a case of its own,
// which the test run starts as a program of its own, side by side). The
// drummer modules make a drummer at every load, on the loading thread and
// on another thread that lives on, as a host's threads do.
#include "unloaded_modules.h"

#include <windows.h>

#include <psapi.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <functional>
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

// The process's open handles. Wine 8 answers GetProcessHandleCount with 0
// whatever the process holds: there they are counted one by one, each
// handle value asked whether it is open. Values are given out from the
// lowest free one up, so past a long run of free ones none is open.
DWORD handleCount()
{
    DWORD count = 0;
    EXPECT_TRUE(GetProcessHandleCount(GetCurrentProcess(), &count));
    if (count > 0)
        return count;
    constexpr uintptr_t kHandleStep = 4;
    constexpr uintptr_t kFreeRunAtTheEnd = 4096;
    DWORD flags = 0;
    for (uintptr_t value = kHandleStep, freeRun = 0; freeRun < kFreeRunAtTheEnd; value += kHandleStep) {
        if (GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags)) {
            ++count;
            freeRun = 0;
        } else {
            ++freeRun;
        }
    }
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

// The drummers' class ids, by module.
struct Drummer {
    const char *module;
    GUID classId;
};
constexpr Drummer kDrummers[] = {
    {"Grindelvosket", {0x70781444, 0x08F0, 0x5C91, {0x8D, 0xF7, 0x9A, 0xEC, 0xBD, 0xB9, 0xE7, 0xC5}}},
    {"Vostrapellin", {0x12685FD8, 0x4060, 0x592B, {0xA8, 0x17, 0xB5, 0xBE, 0x33, 0x70, 0xC1, 0x34}}},
};

const GUID *drummerOf(const std::string &module)
{
    for (const Drummer &drummer : kDrummers)
        if (module == drummer.module)
            return &drummer.classId;
    return nullptr;
}

// Makes a drummer of the module and lets it go: the module's COM factory,
// as a host makes one.
::testing::AssertionResult makeDrummer(HMODULE module, const GUID &classId)
{
    using GetClassObject = HRESULT(STDAPICALLTYPE *)(REFCLSID, REFIID, void **);
    const auto get = reinterpret_cast<GetClassObject>(
        reinterpret_cast<void (*)()>(GetProcAddress(module, "DllGetClassObject")));
    if (!get)
        return ::testing::AssertionFailure() << "no DllGetClassObject";
    IClassFactory *factory = nullptr;
    HRESULT result = get(classId, IID_IClassFactory, reinterpret_cast<void **>(&factory));
    if (FAILED(result))
        return ::testing::AssertionFailure() << "no class factory: " << std::hex << result;
    IUnknown *drummer = nullptr;
    result = factory->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void **>(&drummer));
    factory->Release();
    if (FAILED(result))
        return ::testing::AssertionFailure() << "no drummer: " << std::hex << result;
    drummer->Release();
    return ::testing::AssertionSuccess();
}

// A thread of the host that outlives the modules it calls: runs one call at
// a time for the test's thread.
class HostThread {
public:
    HostThread()
        : asked_(CreateEventW(nullptr, FALSE, FALSE, nullptr)),
          done_(CreateEventW(nullptr, FALSE, FALSE, nullptr)),
          thread_(CreateThread(nullptr, 0, &HostThread::run, this, 0, nullptr))
    {
    }
    ~HostThread()
    {
        call_ = nullptr;
        SetEvent(asked_);
        WaitForSingleObject(thread_, INFINITE);
        for (HANDLE handle : {thread_, asked_, done_})
            CloseHandle(handle);
    }
    // False when the call did not come back within a generous while.
    bool call(std::function<void()> work)
    {
        call_ = std::move(work);
        SetEvent(asked_);
        return WaitForSingleObject(done_, 60000) == WAIT_OBJECT_0;
    }

private:
    static DWORD WINAPI run(void *self)
    {
        auto *host = static_cast<HostThread *>(self);
        while (WaitForSingleObject(host->asked_, INFINITE) == WAIT_OBJECT_0 && host->call_) {
            host->call_();
            SetEvent(host->done_);
        }
        return 0;
    }

    HANDLE asked_;
    HANDLE done_;
    HANDLE thread_;
    std::function<void()> call_;
};

class ModuleUnload : public testing::TestWithParam<const wchar_t *> {};

TEST_P(ModuleUnload, KeepsNoSlotHandleOrMemoryAfterEachUnload)
{
    const wchar_t *path = GetParam();
    const GUID *drummer = drummerOf(nameOf(path));
    HostThread host;
    // Each load: a drummer made on the loading thread and one on the
    // host's other thread.
    const auto makeDrummers = [&](HMODULE module, int load) {
        if (!drummer)
            return;
        ASSERT_TRUE(makeDrummer(module, *drummer)) << "load " << load;
        ::testing::AssertionResult made = ::testing::AssertionFailure();
        ASSERT_TRUE(host.call([&] { made = makeDrummer(module, *drummer); })) << "load " << load;
        ASSERT_TRUE(made) << "load " << load << ", on the other thread";
    };
    // The first load brings in the system's libraries the module uses; they
    // stay in the process, with their slots.
    HMODULE first = LoadLibraryExW(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    ASSERT_NE(first, nullptr) << "error " << GetLastError();
    makeDrummers(first, 1);
    if (HasFatalFailure())
        return;
    keepTheSystemLibrariesOf(first);
    ASSERT_TRUE(FreeLibrary(first));
    const int freeAtFirst = freeSlots();
    ASSERT_GT(freeAtFirst, 0);
    int64_t bytesSettled = 0;
    DWORD handlesSettled = 0;
    for (int load = 2; load <= kLoads; ++load) {
        HMODULE module = LoadLibraryExW(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
        ASSERT_NE(module, nullptr) << "load " << load << " failed, error " << GetLastError();
        makeDrummers(module, load);
        if (HasFatalFailure())
            return;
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
