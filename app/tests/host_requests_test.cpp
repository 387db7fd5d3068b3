// The ring the provider's thread records the host's news in: taken in the
// order recorded, full at its room without losing what it holds, and
// whole when several threads record at once.
#include "app/host_requests.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

using Quorvane::HostRequest;
using Quorvane::HostRequestRing;

HostRequest numbered(long n)
{
    HostRequest request;
    request.code = static_cast<unsigned long>(n);
    request.position = n * 10;
    return request;
}

TEST(HostRequestRing, TakesInOrderAndRefusesPastItsRoom)
{
    HostRequestRing ring;
    HostRequest taken;
    EXPECT_FALSE(ring.Take(taken)) << "empty";
    // Twice round the ring, filled to the brim each time.
    for (long round = 0; round < 2; ++round) {
        for (long n = 0; n < 64; ++n)
            ASSERT_TRUE(ring.Record(numbered(round * 100 + n))) << n;
        EXPECT_FALSE(ring.Record(numbered(999))) << "full";
        for (long n = 0; n < 64; ++n) {
            ASSERT_TRUE(ring.Take(taken));
            EXPECT_EQ(taken.code, static_cast<unsigned long>(round * 100 + n));
            EXPECT_EQ(taken.position, (round * 100 + n) * 10);
        }
        EXPECT_FALSE(ring.Take(taken));
    }
}

TEST(HostRequestRing, EveryRecordOfSeveralThreadsIsTakenOnce)
{
    HostRequestRing ring;
    constexpr long kThreads = 3, kEach = 2000;
    std::vector<int> seen(kThreads * kEach, 0);
    std::vector<std::thread> recorders;
    for (long t = 0; t < kThreads; ++t)
        recorders.emplace_back([&ring, t] {
            for (long n = 0; n < kEach;)
                if (ring.Record(numbered(t * kEach + n)))
                    ++n;
                else
                    std::this_thread::yield();
        });
    std::vector<long> lastOf(kThreads, -1);
    for (long got = 0; got < kThreads * kEach;) {
        HostRequest taken;
        if (!ring.Take(taken)) {
            std::this_thread::yield();
            continue;
        }
        const long n = static_cast<long>(taken.code);
        ASSERT_LT(n, kThreads * kEach);
        ++seen[n];
        // Each thread's records come in its order.
        EXPECT_GT(n, lastOf[n / kEach]);
        lastOf[n / kEach] = n;
        ++got;
    }
    for (std::thread &t : recorders)
        t.join();
    for (long n = 0; n < kThreads * kEach; ++n)
        EXPECT_EQ(seen[n], 1) << n;
}

// The thread that recorded a request amends it until the taker takes it:
// the taker gets it whole, before or after an amendment, never between.
TEST(HostRequestRing, ARequestIsAmendedWholeOrTakenAsItWas)
{
    HostRequestRing ring;
    constexpr long kRequests = 3000;
    std::thread recorder([&] {
        for (long n = 1; n <= kRequests; ++n) {
            size_t number = 0;
            while (!ring.Record(numbered(n), &number))
                std::this_thread::yield();
            // Amended a few times unless taken: position and frame agree.
            for (long k = 1; k <= 5; ++k)
                if (!ring.Amend(number, [&](HostRequest &r) { r.position = r.frame = n * 10 + k; }))
                    break;
        }
    });
    long got = 0;
    while (got < kRequests) {
        HostRequest taken;
        if (!ring.Take(taken)) {
            std::this_thread::yield();
            continue;
        }
        ++got;
        EXPECT_EQ(taken.code, static_cast<unsigned long>(got));
        if (taken.frame >= 0)
            EXPECT_EQ(taken.position, taken.frame);
        else
            EXPECT_EQ(taken.position, got * 10) << "as recorded";
    }
    recorder.join();
    HostRequest left;
    EXPECT_FALSE(ring.Take(left));
    size_t number = 0;
    ASSERT_TRUE(ring.Record(numbered(1), &number));
    ASSERT_TRUE(ring.Take(left));
    EXPECT_FALSE(ring.Amend(number, [](HostRequest &) {})) << "taken";
}

} // namespace
