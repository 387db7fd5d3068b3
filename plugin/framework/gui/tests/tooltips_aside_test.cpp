#include "plugin/framework/gui/tooltips_aside.h"

#include "plugin/framework/gui/tests/gui_test_support.h"
#include "testing/screenshot.h"
#include "testing/tooltip_delay.h"

#include <gtest/gtest.h>

#include <commctrl.h>

namespace {

using namespace Quorvane;

// Two host windows, each with a button that is a tool of a tooltip made
// with the button as its parent (the system makes the host its owner, as it
// does for a panel's tooltip). The real pointer is moved, as the tooltip
// checks it: these take the window tests' input lock.
class ToolTipsAsideWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (int i = 0; i < 2; ++i) {
            buttons[i] = CreateWindowExA(0, "BUTTON", "", WS_CHILD | WS_VISIBLE, 20, 20, 120, 40,
                                         hosts[i].handle(), nullptr, nullptr, nullptr);
            ASSERT_TRUE(buttons[i]);
            tips[i] = CreateWindowExA(WS_EX_TOPMOST, TOOLTIPS_CLASSA, nullptr, WS_POPUP | TTS_ALWAYSTIP, 0, 0,
                                      0, 0, buttons[i], nullptr, nullptr, nullptr);
            ASSERT_TRUE(tips[i]);
            TOOLINFOA tool{};
            tool.cbSize = sizeof(tool);
            tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
            tool.hwnd = hosts[i].handle();
            tool.uId = reinterpret_cast<UINT_PTR>(buttons[i]);
            char text[] = "Tip";
            tool.lpszText = text;
            ASSERT_TRUE(SendMessageA(tips[i], TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&tool)));
        }
    }
    void TearDown() override
    {
        for (HWND tip : tips)
            DestroyWindow(tip);
    }
    // The pointer onto a button: its tooltip's delay starts.
    void hover(int i)
    {
        POINT at{60, 20};
        ClientToScreen(buttons[i], &at);
        SetCursorPos(at.x, at.y);
        for (const int dx : {0, 1}) {
            gui_test::postMouse(buttons[i], WM_MOUSEMOVE, 60 + dx, 20);
            gui_test::pump();
        }
    }
    // Whether the tooltip shows within watch milliseconds.
    bool showsWithin(int i, DWORD watch)
    {
        for (const DWORD start = GetTickCount(); GetTickCount() - start < watch;) {
            gui_test::pumpFor(20);
            if (IsWindowVisible(tips[i]))
                return true;
        }
        return false;
    }
    // A busy machine can hold its timer back for long: a generous bound.
    bool shows(int i) { return showsWithin(i, 10000); }
    // Until a timer that falls due after its show timer came.
    testing_support::ToolTipWatch watchDelay(int i)
    {
        return testing_support::watchToolTipDelay(tips[i], false);
    }

    gui_test::HostWindow hosts[2] = {{40, 40, 300, 200}, {400, 40, 300, 200}};
    HWND buttons[2] = {};
    HWND tips[2] = {};
};

TEST_F(ToolTipsAsideWindowTest, APopupsWindowShowsNoTooltipUntilThePopupCloses)
{
    hover(0);
    {
        // A popup opened by the button before the delay is up.
        ToolTipsAside aside(buttons[0]);
        EXPECT_EQ(aside.toolTips(), std::vector<HWND>{tips[0]}) << "the other window's tooltip is not its";
        EXPECT_EQ(watchDelay(0), testing_support::ToolTipWatch::DelayPassed);
    }
    // Closed: the next hover shows it again.
    hover(1);
    hover(0);
    EXPECT_TRUE(shows(0));
}

TEST_F(ToolTipsAsideWindowTest, ATooltipShownIsHiddenAndOtherWindowsTooltipsWorkOn)
{
    hover(0);
    ASSERT_TRUE(shows(0));
    ToolTipsAside aside(buttons[0]);
    EXPECT_FALSE(IsWindowVisible(tips[0]));
    hover(1);
    EXPECT_TRUE(shows(1));
    EXPECT_FALSE(
        testing_support::writeWindowPicture(GetDesktopWindow(), "tooltips_aside_other_window").empty());
}

} // namespace
