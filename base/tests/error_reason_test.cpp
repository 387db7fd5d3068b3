/*
 * Tests the per-thread error reason. The last reason set is taken once and is then gone, and
 * clearing drops it. Another thread starts with none and keeps its own. A reason kept through its
 * IErrorInfo is recognised only while it is still the thread's current one. Each test clears
 * first, so a reason left by an earlier test on this thread cannot be taken.
 */
#include "base/error_reason.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <oaidl.h>

#include <string>

using namespace Quorvane;

namespace {

TEST(ErrorReason, TheCallerTakesTheReasonOnce)
{
    ClearErrorReason();
    EXPECT_EQ(TakeErrorReason(), "") << "none at first";
    ASSERT_TRUE(SetErrorReason("first"));
    ASSERT_TRUE(SetErrorReason("There is no file at \"C:\\gm.dls\"."));
    EXPECT_EQ(TakeErrorReason(), "There is no file at \"C:\\gm.dls\".") << "the last one told";
    EXPECT_EQ(TakeErrorReason(), "") << "taken, none is left";
    ASSERT_TRUE(SetErrorReason("forgotten"));
    ClearErrorReason();
    EXPECT_EQ(TakeErrorReason(), "");
}

// Each thread has its own reason.
TEST(ErrorReason, AnotherThreadsReasonIsNotTaken)
{
    ClearErrorReason();
    ASSERT_TRUE(SetErrorReason("this thread's"));
    struct Other {
        std::string before, after;
    } other;
    // The lambda captures nothing, so it converts to the plain function pointer CreateThread
    // takes; its results come back through the Other struct passed as context.
    HANDLE thread = CreateThread(
        nullptr, 0,
        [](void *context) -> DWORD {
            auto &o = *static_cast<Other *>(context);
            o.before = TakeErrorReason();
            SetErrorReason("the other's");
            o.after = TakeErrorReason();
            return 0;
        },
        &other, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    // Waiting for the thread before reading other's strings makes the thread's writes visible here
    // and keeps the struct alive while the thread uses it.
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    EXPECT_EQ(other.before, "");
    EXPECT_EQ(other.after, "the other's");
    EXPECT_EQ(TakeErrorReason(), "this thread's");
}

// A kept reason is known again only while no one took or replaced it.
TEST(ErrorReason, AKeptReasonIsTakenOnlyWhileItIsTheThreads)
{
    ClearErrorReason();
    IErrorInfo *kept = nullptr;
    ASSERT_TRUE(SetErrorReason("kept", &kept));
    ASSERT_NE(kept, nullptr);
    EXPECT_TRUE(TakeErrorReasonIf(kept)) << "no one took it";
    EXPECT_EQ(TakeErrorReason(), "") << "and now it is taken";
    EXPECT_FALSE(TakeErrorReasonIf(kept));
    kept->Release();

    ASSERT_TRUE(SetErrorReason("kept", &kept));
    EXPECT_EQ(TakeErrorReason(), "kept");
    EXPECT_FALSE(TakeErrorReasonIf(kept)) << "the caller took it";
    kept->Release();

    ASSERT_TRUE(SetErrorReason("kept", &kept));
    ASSERT_TRUE(SetErrorReason("later"));
    EXPECT_FALSE(TakeErrorReasonIf(kept)) << "another replaced it";
    EXPECT_EQ(TakeErrorReason(), "later") << "which stays the thread's";
    kept->Release();
    EXPECT_FALSE(TakeErrorReasonIf(nullptr));
}

} // namespace
