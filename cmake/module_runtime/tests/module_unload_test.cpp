// Every module keeps nothing of the process after its unload: a host loads
// and frees the drummers and instruments as it opens and closes songs, many
// hundred times in one process. The thread-local slots are few (about
// 1,088): one kept by each load ends in a load that aborts. Each module is
// loaded and freed 2,000 times in one process (a case of its own, which
// the test run starts as a program of its own, side by side).
#include "unloaded_modules.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr int kLoads = 2000;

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

// The file name without its folder and ".dll": the case's name.
std::string nameOf(const wchar_t *path)
{
    std::string name;
    for (const wchar_t *at = path; *at; ++at)
        name = *at == L'/' || *at == L'\\' ? std::string() : name + char(*at);
    return name.substr(0, name.rfind('.'));
}

class ModuleUnload : public testing::TestWithParam<const wchar_t *> {};

TEST_P(ModuleUnload, GivesBackItsThreadSlotsAtEachUnload)
{
    const wchar_t *path = GetParam();
    // The first load brings in the system's libraries the module uses; they
    // stay in the process, with their slots.
    HMODULE first = LoadLibraryExW(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    ASSERT_NE(first, nullptr) << "error " << GetLastError();
    ASSERT_TRUE(FreeLibrary(first));
    const int freeAtFirst = freeSlots();
    ASSERT_GT(freeAtFirst, 0);
    for (int load = 2; load <= kLoads; ++load) {
        HMODULE module = LoadLibraryExW(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
        ASSERT_NE(module, nullptr) << "load " << load << " failed, error " << GetLastError();
        ASSERT_TRUE(FreeLibrary(module));
        HMODULE still = nullptr;
        ASSERT_FALSE(GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT, path, &still))
            << "the module stays loaded after load " << load;
        ASSERT_EQ(freeSlots(), freeAtFirst)
            << "a thread-local slot is kept after load " << load << " and its unload";
    }
}

INSTANTIATE_TEST_SUITE_P(Modules, ModuleUnload, testing::ValuesIn(kUnloadedModules),
                         [](const testing::TestParamInfo<const wchar_t *> &module) {
                             return nameOf(module.param);
                         });

} // namespace
