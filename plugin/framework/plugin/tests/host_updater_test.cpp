/*
 * Tests HostUpdater, a hidden top-level window whose timer calls tick() each period, using
 * CountingUpdater, whose counter is owned by the test so it outlives the updater. The checks cover
 * four things. The window class name comes from the module handle. A timer message taken before
 * the updater is deleted on another thread ticks nothing, and the window is then closed by its own
 * thread. The class is gone once no plug-in is alive. The plug-in updater has work only while a
 * plug-in is connected.
 */
#include "plugin/framework/plugin/host_updater.h"

#include "plugin/framework/plugin/com_object.h"
#include "plugin/framework/plugin/mfx_plugin.h"
#include "plugin/framework/plugin/tests/test_host.h"
#include "plugin/framework/plugin/tests/test_plugin.h"
#include "testing/message_wait.h"

#include <gtest/gtest.h>

#include <thread>

using Quorvane::HostUpdater;

namespace {

// Counts its ticks in a counter that outlives it.
class CountingUpdater : public HostUpdater {
public:
    CountingUpdater(UINT periodMs, int &ticks) : HostUpdater(periodMs), ticks_(ticks) {}
    void tick() override { ++ticks_; }

private:
    int &ticks_;
};

TEST(HostUpdater, AHiddenWindowOfTheModulesOwnClassTicks)
{
    const std::string name = HostUpdater::windowClassName(Quorvane::com::thisModule());
    char expected[64];
    // The prefix is followed by the module handle in at least 8 hex digits; handle 0x10000000
    // gives "quorvane_HostUpdater10000000". Two modules therefore never share a class.
    snprintf(expected, sizeof(expected), "quorvane_HostUpdater%08llX",
             static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(Quorvane::com::thisModule())));
    EXPECT_EQ(name, expected);
    EXPECT_NE(HostUpdater::windowClassName(reinterpret_cast<HMODULE>(0x10000000)),
              HostUpdater::windowClassName(reinterpret_cast<HMODULE>(0x20000000)));

    WNDCLASSEXA info{};
    info.cbSize = sizeof(info);
    {
        int ticks = 0;
        CountingUpdater updater(30, ticks);
        ASSERT_TRUE(updater.window()) << "windows need a display";
        char className[64] = {};
        GetClassNameA(updater.window(), className, sizeof(className));
        EXPECT_EQ(std::string(className), name);
        EXPECT_FALSE(IsWindowVisible(updater.window()));
        EXPECT_EQ(GetParent(updater.window()), nullptr);
        // pumpUntil dispatches this thread's messages, and that is what makes the timer ticks
        // arrive.
        EXPECT_TRUE(testing_support::pumpUntil([&] { return ticks >= 2; })) << "ticks: " << ticks;
    }
    // With no plug-in alive the class is gone too.
    if (Quorvane::MfxPlugin::instanceCount() == 0) {
        EXPECT_FALSE(GetClassInfoExA(Quorvane::com::thisModule(), name.c_str(), &info));
    }
}

TEST(HostUpdater, DestroyedOnAnotherThreadItsWindowGoesWithoutTicking)
{
    int ticks = 0;
    auto *updater = new CountingUpdater(5, ticks);
    HWND window = updater->window();
    ASSERT_TRUE(window);
    // A tick due before the delete, taken from the queue but not yet
    // handled: its timer message comes after the delete.
    MSG due{};
    const DWORD start = GetTickCount();
    // Waits up to the bound for a WM_TIMER and removes it from the queue without dispatching it.
    while (!PeekMessageA(&due, window, WM_TIMER, WM_TIMER, PM_REMOVE) &&
           GetTickCount() - start < testing_support::kMessageWaitBound)
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_TIMER);
    ASSERT_EQ(due.message, static_cast<UINT>(WM_TIMER));
    const int before = ticks;
    // The updater is deleted on another thread, while its window belongs to this one.
    std::thread other([&] { delete updater; });
    other.join();
    // The held timer message is dispatched only after the delete, so it must find no updater to
    // tick.
    DispatchMessageA(&due);
    EXPECT_EQ(ticks, before) << "the timer message found no updater";
    // A window can only be destroyed by the thread that created it, so it goes only once this
    // thread pumps.
    EXPECT_TRUE(testing_support::pumpUntil([window] { return !IsWindow(window); })) << "closed by its thread";
    EXPECT_EQ(ticks, before);
}

TEST(HostUpdater, PluginUpdaterHasWorkOnlyWithConnectedPlugins)
{
    plugin_test::TestPlugin *plugin = plugin_test::TestPlugin::create();
    Quorvane::MfxPlugin::PluginUpdater *updater = Quorvane::MfxPlugin::updater();
    ASSERT_TRUE(updater);
    EXPECT_FALSE(updater->hasWork());
    plugin_test::TestHost host;
    plugin->Connect(host.context());
    EXPECT_TRUE(updater->hasWork());
    // With no host recognised, tick collects no track information.
    updater->tick(); // no host recognised: nothing to tell
    EXPECT_TRUE(plugin->trackInfos.empty());
    plugin->Release();
}

} // namespace
