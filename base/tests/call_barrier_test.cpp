#include "base/call_barrier.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <string>

using Quorvane::Guarded;

namespace {

static_assert(noexcept(Guarded(0, [] { return 1; })), "an entry's barrier throws nothing");
static_assert(noexcept(Guarded([] {})));

// A body that throws, whatever it throws, answers the entry's error value;
// one that returns answers what it returns.
TEST(CallBarrier, AThrowingBodyAnswersTheErrorValue)
{
    EXPECT_EQ(Guarded(-1, [] { return 7; }), 7);
    EXPECT_EQ(Guarded(-1, []() -> int { throw std::bad_alloc(); }), -1);
    EXPECT_EQ(Guarded(-1, []() -> int { throw std::runtime_error("no"); }), -1);
    EXPECT_EQ(Guarded(-1, []() -> int { throw 3; }), -1);
    EXPECT_EQ(Guarded<const char *>(nullptr, []() -> const char * { throw std::bad_alloc(); }), nullptr);
    std::string done;
    Guarded([&] {
        done = "begun";
        throw std::bad_alloc();
    });
    EXPECT_EQ(done, "begun") << "the body ran up to the throw, and the call returned";
}

} // namespace
