// The guard of function-local statics that every module links: one thread
// makes a static while the others wait for it, and a making that throws is
// tried again at the next use.
#include "guarded_statics_module.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

class StaticGuard : public testing::Test {
protected:
    void SetUp() override
    {
        module_ = LoadLibraryExW(kGuardedStaticsModule, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
        ASSERT_NE(module_, nullptr) << "error " << GetLastError();
    }
    void TearDown() override
    {
        if (module_)
            FreeLibrary(module_);
    }
    template <class Call> Call entry(const char *name)
    {
        return reinterpret_cast<Call>(reinterpret_cast<void *>(GetProcAddress(module_, name)));
    }
    HMODULE module_ = nullptr;
};

TEST_F(StaticGuard, OneThreadMakesAStaticAndTheOthersWaitForIt)
{
    const auto slowStatic = entry<int (*)()>("SlowStatic");
    const auto slowMakings = entry<int (*)()>("SlowMakings");
    ASSERT_TRUE(slowStatic && slowMakings);
    constexpr int kThreads = 8;
    std::vector<int> seen(kThreads, 0);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&, i] { seen[i] = slowStatic(); });
    for (std::thread &thread : threads)
        thread.join();
    EXPECT_EQ(slowMakings(), 1);
    for (int value : seen)
        EXPECT_EQ(value, 42) << "a thread used the static before it was made";
}

TEST_F(StaticGuard, AMakingThatThrowsIsTriedAgain)
{
    const auto throwsFirst = entry<int (*)()>("StaticThatThrowsFirst");
    ASSERT_TRUE(throwsFirst);
    EXPECT_EQ(throwsFirst(), -1);
    EXPECT_EQ(throwsFirst(), 7);
    EXPECT_EQ(throwsFirst(), 7);
}

} // namespace
