/*
 * Tests DrummerEngineViews, a list of views over an engine that is guarded by a CriticalSection,
 * using CountingView, which records every call it gets. The first test sends each kind of news
 * from another thread under real-time counters. It checks that the news is only marked, and that
 * the window thread's takeNews then tells each view once. The second test removes views from
 * inside their own callbacks and through closeAll. The third moves the window thread. The fixture
 * builds the list over its own lock and an int pad, which the list reads when it tells pads.
 */
#include "plugin/framework/plugin/drummer_engine_views.h"

#include "testing/realtime_counters.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>
#include <vector>

namespace {

using Quorvane::CriticalSection;
using Quorvane::viewsSetLoopIdxMessage;

// A view that counts what it is told and whether the list's lock was held.
class CountingView : public Quorvane::DrummerEngineView {
public:
    explicit CountingView(const CriticalSection &lock) : lock_(lock) {}

    void engineChanged() override
    {
        ++changes;
        if (onChanged)
            onChanged();
    }
    void padSelected(int pad) override { pads.push_back(pad); }
    void showStatus(const std::string &text) override { statuses.push_back(text); }
    void closeView() override
    {
        ++closes;
        // Stays true once any close ran under the lock, so a single locked close fails the check
        // at the end.
        closedLocked = closedLocked || lock_.heldByThisThread();
        if (onClose)
            onClose();
    }

    // Closes are not counted here; only changes, pads and statuses make a view "told".
    bool untold() const { return changes == 0 && pads.empty() && statuses.empty(); }

    int changes = 0;
    std::vector<int> pads;
    std::vector<std::string> statuses;
    int closes = 0;
    bool closedLocked = false;
    std::function<void()> onChanged;
    std::function<void()> onClose;

private:
    const CriticalSection &lock_;
};

using Views = Quorvane::DrummerEngineViews<CountingView, int>;

class DrummerEngineViewsTest : public ::testing::Test {
protected:
    CriticalSection lock;
    int pad = 0;
    Views views{lock, pad};
};

// The host's thread (the render thread in the program) only marks its news:
// it calls no window, waits for nothing and allocates nothing; the window
// thread's next look tells every view once, with the pad current then.
TEST_F(DrummerEngineViewsTest, NewsFromAnotherThreadWaitForTheWindowThreadsLook)
{
    ASSERT_TRUE(testing_support::installRealTimeHooks());
    CountingView first(lock);
    CountingView second(lock);
    views.add(&first);
    views.add(&second);
    // Adds first a second time. The checks below expect exactly one call per view, so the
    // duplicate must not become a second entry.
    views.add(&first);
    const std::string status = "a status the host's thread may not show";

    struct Case {
        const char *what;
        std::function<void()> tell;
        bool marked;
    };
    // A status is the only news not kept for the look: told off the window thread, it is dropped,
    // and no view ever gets it.
    const Case cases[] = {
        {"a change", [&] { views.tellChanged(); }, true},
        {"a pad", [&] { views.tellPad(); }, true},
        {"news marked", [&] { views.mark(); }, true},
        {"a status", [&] { views.tellStatus(status); }, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The pad changes before the news and again before the look. A pad list of {pad} then
        // proves the pad is read at the look, not when the news was marked.
        ++pad;
        long allocations = -1;
        long waits = -1;
        long posted = -1;
        std::thread host([&] {
            testing_support::RealTimeCounter counter;
            c.tell();
            // A look off the window thread takes nothing.
            views.takeNews();
            allocations = counter.allocations();
            waits = counter.kernelWaits();
            posted = counter.messagesPosted();
        });
        host.join();
        EXPECT_EQ(allocations, 0);
        EXPECT_EQ(waits, 0);
        EXPECT_EQ(posted, 0) << "messages posted on the host's thread";
        for (CountingView *view : {&first, &second})
            EXPECT_TRUE(view->untold()) << "views are never called off the window thread";

        ++pad; // switched again before the look
        views.takeNews();
        // The second look finds nothing, so counts of exactly 1 show that the news is taken once.
        views.takeNews();
        for (CountingView *view : {&first, &second}) {
            EXPECT_EQ(view->pads, c.marked ? std::vector<int>{pad} : std::vector<int>{})
                << "once for every view, with the current pad";
            EXPECT_EQ(view->changes, c.marked ? 1 : 0);
            EXPECT_TRUE(view->statuses.empty());
            // Cleared so that each case starts from an untold view.
            view->pads.clear();
            view->changes = 0;
        }
    }
}

TEST_F(DrummerEngineViewsTest, ViewsLeavingWhileToldOrClosedAreEachReachedOnce)
{
    CountingView first(lock);
    CountingView second(lock);
    CountingView third(lock);
    for (CountingView *view : {&first, &second, &third}) {
        views.add(view);
        // Each view leaves the list as it closes, so closeAll must cope with the list shrinking
        // while it walks it.
        view->onClose = [this, view] { views.remove(view); };
    }
    views.add(&second);
    views.add(nullptr);
    // Neither the duplicate add nor the null add changes the head of the list.
    EXPECT_EQ(views.first(), &first);
    // first leaves during its own change call. second and third must still be told, and first gets
    // no pad.
    first.onChanged = [&] { views.remove(&first); };
    pad = 4;

    views.tellChanged();
    views.tellPad();
    views.tellStatus("ready");
    EXPECT_EQ(first.changes, 1);
    EXPECT_TRUE(first.pads.empty()) << "a view that left hears nothing more";
    for (const CountingView *view : {&second, &third}) {
        EXPECT_EQ(view->changes, 1) << "the views after a leaving one are told too, once";
        EXPECT_EQ(view->pads, std::vector<int>{4});
        EXPECT_EQ(view->statuses, std::vector<std::string>{"ready"});
    }
    EXPECT_EQ(views.first(), &second);

    // first is added back so that closeAll has all three views to close.
    views.add(&first);
    views.closeAll();
    for (const CountingView *view : {&first, &second, &third}) {
        EXPECT_EQ(view->closes, 1) << "every view closes once, though each leaves as it closes";
        EXPECT_FALSE(view->closedLocked) << "views close outside the engine's lock";
    }
    EXPECT_EQ(views.first(), nullptr);
    views.tellChanged();
    EXPECT_EQ(second.changes, 1) << "the list is empty once closed";
}

TEST_F(DrummerEngineViewsTest, TheWindowThreadCanBeSetToAnother)
{
    CountingView view(lock);
    views.add(&view);
    std::thread window([&] {
        // This thread becomes the window thread, so tellChanged here reaches the view at once,
        // with no look needed.
        views.setWindowThread(GetCurrentThreadId());
        views.tellChanged();
    });
    window.join();
    EXPECT_EQ(view.changes, 1);
    // The main thread is no longer the window thread, so the change is only marked and its own
    // takeNews tells nobody.
    views.tellChanged();
    views.takeNews();
    EXPECT_EQ(view.changes, 1) << "marked now, for the window thread alone";
    views.setWindowThread(GetCurrentThreadId());
    views.takeNews();
    EXPECT_EQ(view.changes, 2);
    // The pad was never changed, so the pad told at the look is 0.
    EXPECT_EQ(view.pads, std::vector<int>{0});
}

TEST(DrummerEngineViewMessage, IsTheRegisteredOne)
{
    EXPECT_EQ(viewsSetLoopIdxMessage(), RegisterWindowMessageA("Quorvane_ViewsSetLoopIdx"));
    // Messages from RegisterWindowMessage take values from 0xC000 up.
    EXPECT_GE(viewsSetLoopIdxMessage(), 0xC000u);
}

} // namespace
