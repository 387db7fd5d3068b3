/*
 * Drives a DrummerPanel window through a TestPanel hosted by PanelFixture. Each test posts real
 * mouse, key and registered messages, pumps the queue, and reads what two RecordingPane children
 * recorded. SetUp places the panes in the panel's build callback before open creates the window,
 * so each test starts with a live window, pane a at panel x 20..80 and pane b at x 120..180. Some
 * tests run the real modal menu loop and end it from thread timers. Others answer menus through
 * PopupAnswer without showing them. Results are checked through the pane logs, the host's key log,
 * window styles and printed pictures.
 */
#include "plugin/framework/gui/drummer_panel.h"

#include "plugin/framework/gui/flat_combo.h"
#include "plugin/framework/gui/panel_message_hook.h"
#include "plugin/framework/gui/sliders.h"
#include "plugin/framework/gui/tests/gui_tests_resources.h"
#include "plugin/framework/gui/tests/test_panel.h"
#include "plugin/framework/gui/translate_accelerator.h"
#include "testing/message_wait.h"
#include "testing/screenshot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

namespace {

using namespace gui_test;
using namespace Quorvane;
namespace Id = EventId;

// Shared fixture for the window tests; a and b are fields so their event logs outlive every posted
// message and pump.
class DrummerPanelWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The build callback runs when the fixture opens the panel, so the panes exist before the
        // window first lays out or paints.
        fixture.panel.build = [this](TestPanel &panel) {
            a.setBounds(&panel, {20, 20, 60, 40});
            b.setBounds(&panel, {120, 20, 60, 40});
        };
        fixture.open();
        // Without a display the window cannot be created; asserting here stops each test before it
        // posts to a null window.
        ASSERT_TRUE(IsWindow(window())) << "windows need a display";
    }
    HWND window() const { return fixture.panelWindow(); }
    TestPanel &panel() { return fixture.panel; }

    PanelFixture fixture;
    RecordingPane a{0x0000FF};
    RecordingPane b{0x00FF00};
};

TEST_F(DrummerPanelWindowTest, CreatesItsWindowFontAndTimer)
{
    EXPECT_EQ(GetParent(window()), fixture.host.handle());
    EXPECT_EQ(panel().bounds(), (Rect{0, 0, TestPanel::kSize.cx, TestPanel::kSize.cy}));
    EXPECT_TRUE(GetWindowLongPtrA(window(), GWL_EXSTYLE) & WS_EX_CONTROLPARENT);
    HFONT font = reinterpret_cast<HFONT>(SendMessageA(window(), WM_GETFONT, 0, 0));
    ASSERT_TRUE(font);
    LOGFONTA description{};
    GetObjectA(font, sizeof(description), &description);
    EXPECT_STREQ(description.lfFaceName, "Tahoma");
    EXPECT_EQ(description.lfHeight, -11);
    // DLGC_WANTALLKEYS keeps dialog navigation in the host from taking tab, arrow and return keys
    // away from the panel.
    EXPECT_EQ(SendMessageA(window(), WM_GETDLGCODE, 0, 0), DLGC_WANTALLKEYS);
    // Five ticks show the timer repeats rather than firing once; pumpUntil keeps dispatching until
    // the count is reached or it gives up.
    EXPECT_TRUE(testing_support::pumpUntil([this] { return panel().timerTicks >= 5; }))
        << "the timer ticks: " << panel().timerTicks;
    // Destroying the view must both remove the window and stop the timer exactly once.
    panel().destroyView();
    EXPECT_FALSE(IsWindow(window()));
    EXPECT_EQ(panel().timerStops, 1);
}

TEST_F(DrummerPanelWindowTest, NoWindowNoView)
{
    TestPanel orphan;
    // A window created and destroyed at once leaves a handle that is no longer valid, so
    // createView has no parent to build under.
    HWND gone = CreateWindowExA(0, "Static", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    DestroyWindow(gone);
    const RECT place{0, 0, 100, 100};
    EXPECT_FALSE(orphan.createView(gone, place)) << "no window was made";
    EXPECT_EQ(orphan.handle(), nullptr);
}

// A panel of a fixed layout.
class FixedPanel : public TestPanel {
public:
    FixedPanel() { keepPreferredSize(); }
};

TEST_F(DrummerPanelWindowTest, AFixedPanelKeepsItsPreferredSizeWhereverItIsPlaced)
{
    // Reads a window's place in its parent's client coordinates as left, top, width, height;
    // MapWindowPoints converts both corners of the screen rectangle in one call.
    const auto placeOf = [](HWND window) {
        RECT place{};
        GetWindowRect(window, &place);
        MapWindowPoints(nullptr, GetParent(window), reinterpret_cast<POINT *>(&place), 2);
        return std::vector<LONG>{place.left, place.top, place.right - place.left, place.bottom - place.top};
    };
    HostWindow host(40, 40, 700, 560);
    FixedPanel fixed;
    ASSERT_TRUE(fixed.createView(host.handle(), RECT{5, 6, 605, 506}));
    // Given 600 by 500 at (5, 6), the fixed panel keeps the position but stays 420 by 300, and a
    // later move does the same.
    EXPECT_EQ(placeOf(fixed.handle()), (std::vector<LONG>{5, 6, 420, 300}));
    fixed.moveView(RECT{10, 12, 30, 40});
    EXPECT_EQ(placeOf(fixed.handle()), (std::vector<LONG>{10, 12, 420, 300}));
    fixed.destroyView();
    // Any other panel takes the place it is given.
    panel().moveView(RECT{10, 10, 110, 90});
    // An ordinary panel takes the rectangle's size: 110 − 10 = 100 wide and 90 − 10 = 80 high.
    EXPECT_EQ(placeOf(window()), (std::vector<LONG>{10, 10, 100, 80}));
}

TEST_F(DrummerPanelWindowTest, ClickCountsFollowTheDoubleClickTime)
{
    // Three quick press/release pairs at one point give counts 1, 2, 3; the right button then
    // starts its own count at 1.
    for (int i = 0; i < 3; ++i) {
        postMouse(window(), WM_LBUTTONDOWN, 30, 30, MK_LBUTTON);
        postMouse(window(), WM_LBUTTONUP, 30, 30);
    }
    postMouse(window(), WM_RBUTTONDOWN, 30, 30, MK_RBUTTON);
    postMouse(window(), WM_RBUTTONUP, 30, 30);
    pump();
    // Waiting past the double-click time ends the series, so the next press counts 1 even though
    // it arrives as WM_LBUTTONDBLCLK.
    Sleep(GetDoubleClickTime() + 60);
    postMouse(window(), WM_LBUTTONDBLCLK, 30, 30, MK_LBUTTON); // counts as a press
    postMouse(window(), WM_LBUTTONUP, 30, 30);
    pump();
    std::vector<int> presses, releases;
    // Splits a's log into press and release counts so each release can be checked against its
    // press.
    for (const Seen &seen : a.seen) {
        if (seen.id == Id::MousePressed)
            presses.push_back(seen.clickCount);
        if (seen.id == Id::MouseReleased)
            releases.push_back(seen.clickCount);
    }
    EXPECT_EQ(presses, (std::vector<int>{1, 2, 3, 1, 1})) << "the right button counts apart";
    EXPECT_EQ(releases, (std::vector<int>{1, 2, 3, 1, 1}));
}

TEST_F(DrummerPanelWindowTest, MovesBecomeDragsWhileAPaneHoldsTheCapture)
{
    // The first move enters a; the press then takes the capture, so later moves outside a still
    // reach it.
    postMouse(window(), WM_MOUSEMOVE, 30, 30);
    postMouse(window(), WM_LBUTTONDOWN, 30, 30, MK_LBUTTON);
    postMouse(window(), WM_MOUSEMOVE, 35, 30, MK_LBUTTON);
    pump();
    EXPECT_EQ(GetCapture(), window());
    // At panel x 100 the point is past a's right edge at 80 and short of b at 120, so a sees an
    // exit while dragging.
    postMouse(window(), WM_MOUSEMOVE, 100, 30, MK_LBUTTON); // off a, not yet on b
    postMouse(window(), WM_MOUSEMOVE, 40, 30, MK_LBUTTON);  // back
    postMouse(window(), WM_LBUTTONUP, 130, 30);             // released over b
    postMouse(window(), WM_MOUSEMOVE, 131, 30);
    pump();
    EXPECT_EQ(GetCapture(), nullptr);
    // Each crossing of a's edge during the drag wraps Dragged events in Entered/Exited. The
    // release comes before the final exit, and b hears nothing until the capture ends and the last
    // move lands on it.
    EXPECT_EQ(a.ids(),
              (std::vector<int>{Id::MouseEntered, Id::MouseMoved, Id::MousePressed, Id::MouseEntered,
                                Id::MouseDragged, Id::MouseExited, Id::MouseDragged, Id::MouseEntered,
                                Id::MouseDragged, Id::MouseExited, Id::MouseReleased, Id::MouseExited}));
    // seen[6] is the drag at panel x 100, reported as 100 − 20 = 80 relative to a.
    EXPECT_EQ(a.seen[6].x, 80) << "in a's own coordinates";
    EXPECT_EQ(b.ids(), (std::vector<int>{Id::MouseEntered, Id::MouseMoved}));
}

TEST_F(DrummerPanelWindowTest, TranslatedKeysNeverReachTheParent)
{
    // The test table maps VK_F5 to ID_TEST_ACCELERATED; 'Q' has no entry.
    ASSERT_TRUE(panel().loadAccelerators(IDR_TEST_ACCELERATORS));
    postKey(window(), WM_KEYDOWN, VK_F5);
    postKey(window(), WM_KEYDOWN, 'Q');
    pump();
    EXPECT_EQ(panel().commands, (std::vector<UINT>{ID_TEST_ACCELERATED}));
    const auto &keys = fixture.host.keys;
    // Keys the table translates are consumed, while untranslated keys go to the host with their
    // original message.
    EXPECT_EQ(std::count(keys.begin(), keys.end(), WPARAM{VK_F5}), 0) << "translated: not passed on";
    ASSERT_FALSE(keys.empty());
    EXPECT_EQ(keys.front(), WPARAM{'Q'}) << "what the panel does not use goes up";
    EXPECT_EQ(fixture.host.messages.front(), static_cast<UINT>(WM_KEYDOWN));

    // The registered message asks the same table.
    const UINT translate = DrummerPanel::translateAcceleratorMessage();
    EXPECT_EQ(translate, RegisterWindowMessageA("Quorvane_TranslateAccelerator"));
    // The registered message carries the message in the low word of wParam and the key in the high
    // word, and answers 1 when the table handled it. F5 therefore runs the command a second time,
    // and F6 runs nothing.
    EXPECT_EQ(SendMessageA(window(), translate, MAKEWPARAM(WM_KEYDOWN, VK_F5), 1), 1);
    EXPECT_EQ(SendMessageA(window(), translate, MAKEWPARAM(WM_KEYDOWN, VK_F6), 1), 0);
    EXPECT_EQ(panel().commands.size(), 2u);
}

TEST_F(DrummerPanelWindowTest, TheRegisteredMessageCarriesOutACommandAsThePanelsOwn)
{
    // A command that a window inside the panel leaves: the message and the
    // command id in the two words, as a key travels with its key.
    const UINT translate = DrummerPanel::translateAcceleratorMessage();
    // commandForPanel and keyForPanel pack wParam the same way and differ only in the message put
    // in the low word.
    EXPECT_EQ(commandForPanel(4242), static_cast<WPARAM>(MAKEWPARAM(WM_COMMAND, 4242)));
    EXPECT_EQ(keyForPanel(VK_F5), static_cast<WPARAM>(MAKEWPARAM(WM_KEYDOWN, VK_F5)));
    // A packed WM_COMMAND is carried out as the panel's own command whatever lParam holds.
    EXPECT_EQ(SendMessageA(window(), translate, commandForPanel(4242), 0), 1);
    EXPECT_EQ(panel().commands, (std::vector<UINT>{4242}));
    // Without an accelerator table a key is not taken, and it is never
    // taken for a command.
    EXPECT_EQ(SendMessageA(window(), translate, keyForPanel(VK_F5), 1), 0);
    EXPECT_EQ(panel().commands.size(), 1u);
}

TEST_F(DrummerPanelWindowTest, KeysGoToTheFocusedPane)
{
    // The panel window must hold the focus for the pane's request to route keys to it.
    SetFocus(window());
    a.requestFocus();
    // KeysDown holds Shift for its scope, so the modifier is down when the panel reads the key.
    KeysDown held({VK_SHIFT});
    postKey(window(), WM_KEYDOWN, 'Z');
    pump();
    ASSERT_FALSE(a.keys.empty());
    EXPECT_EQ(a.keys.front(), 'Z');
    EXPECT_EQ(a.keyModifiers.front(), Modifier::Shift);
    EXPECT_TRUE(fixture.host.keys.empty());
}

TEST_F(DrummerPanelWindowTest, PopupMenuItemsAndAnswers)
{
    // An empty text becomes a separator and command id 0 a greyed item; flags passed in, such as
    // MF_CHECKED, are kept.
    const PopupMenuItems items = {{"One", 5, MF_STRING},
                                  {"", 0, MF_STRING},
                                  {"Not now", 0, MF_STRING},
                                  {"Checked", 7, MF_STRING | MF_CHECKED}};
    // PopupAnswer takes the place of showing the menu: it records each menu and place and returns
    // the first item's id, 5, as the choice.
    PopupAnswer answer([](const std::vector<MenuItem> &menu) { return static_cast<int>(menu[0].id); });
    EXPECT_EQ(b.showPopupMenu(items, {10, 15, 0, 0}), 5);
    ASSERT_EQ(answer.menus.size(), 1u);
    const std::vector<MenuItem> &menu = answer.menus[0];
    ASSERT_EQ(menu.size(), 4u);
    EXPECT_TRUE(menu[1].state & MF_SEPARATOR);
    EXPECT_TRUE(menu[2].state & MF_GRAYED) << "command 0 is greyed";
    EXPECT_FALSE(menu[0].state & MF_GRAYED);
    EXPECT_TRUE(menu[3].state & MF_CHECKED);
    // b's point (10, 15) is (130, 35) in the panel, then converted to the screen coordinates where
    // the menu opens.
    POINT expected{130, 35};
    ClientToScreen(window(), &expected);
    EXPECT_EQ(answer.places[0].x, expected.x);
    EXPECT_EQ(answer.places[0].y, expected.y);
}

TEST_F(DrummerPanelWindowTest, DismissedRealMenuAnswersZero)
{
    // The real menu loop, ended from a timer as a user would end it.
    const UINT_PTR timer = SetTimer(nullptr, 0, 100, [](HWND, UINT, UINT_PTR, DWORD) { EndMenu(); });
    // The timer has no window, so its callback runs from the menu loop's own dispatch; EndMenu
    // then dismisses the menu without a choice.
    EXPECT_EQ(a.showPopupMenu({{"One", 5, MF_STRING}}, {0, 0, 0, 0}), 0);
    KillTimer(nullptr, timer);
}

TEST_F(DrummerPanelWindowTest, PaintsThroughAMemoryBitmap)
{
    // RDW_UPDATENOW paints synchronously, so the pane's recorded DC type is set on return.
    RedrawWindow(window(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    // OBJ_MEMDC shows that panes draw into a memory DC rather than onto the window's DC.
    EXPECT_EQ(a.paintedDcType, static_cast<DWORD>(OBJ_MEMDC));
    EXPECT_TRUE(GetWindowLongPtrA(window(), GWL_STYLE) & WS_CLIPCHILDREN);
    const testing_support::WindowPicture picture = testing_support::printWindow(window());
    EXPECT_EQ(picture.width, TestPanel::kSize.cx);
    // Each pane's fill colour appears inside its rectangle, and a point outside both shows the
    // panel background.
    EXPECT_EQ(picture.at(50, 40), 0x0000FFu);
    EXPECT_EQ(picture.at(150, 40), 0x00FF00u);
    EXPECT_EQ(picture.at(300, 200), 0xC8D0D4u);
    EXPECT_FALSE(testing_support::writePicture(picture, "drummer_panel").empty());
}

TEST_F(DrummerPanelWindowTest, PostedLoopIndexArrivesOnTheWindowThread)
{
    // A post from another thread goes through the window's queue, so the handler runs on the
    // thread that pumps it.
    std::thread poster([this] { panel().postPanelMessage(7); });
    poster.join();
    pump();
    EXPECT_EQ(panel().loopIndices, (std::vector<int>{7}));
    // The recorded thread is the test thread, which owns the window and ran pump.
    EXPECT_EQ(panel().loopThreads, (std::vector<DWORD>{GetCurrentThreadId()}));
    EXPECT_EQ(DrummerPanel::viewsSetLoopIdxMessage(), RegisterWindowMessageA("Quorvane_ViewsSetLoopIdx"));
}

TEST_F(DrummerPanelWindowTest, FocusRequestsWithAndWithoutTheWindowFocus)
{
    // With the window focused, a request moves pane focus at once: a gains it, then loses it when
    // b asks.
    SetFocus(window());
    a.requestFocus();
    b.requestFocus();
    EXPECT_EQ(a.ids(), (std::vector<int>{Id::FocusGained, Id::FocusLost}));
    EXPECT_EQ(b.ids(), (std::vector<int>{Id::FocusGained}));

    // When the window loses the focus, the focused pane, b, hears FocusLost.
    SetFocus(fixture.host.handle()); // the window loses the focus
    EXPECT_EQ(b.ids().back(), Id::FocusLost);
    // A request while the window lacks focus takes the window focus back and gives it to the
    // requester.
    a.requestFocus(); // takes the window focus back for a
    EXPECT_EQ(GetFocus(), window());
    EXPECT_EQ(a.ids().back(), Id::FocusGained);
    EXPECT_TRUE(a.isFocused());

    SetFocus(fixture.host.handle());
    // Regaining the window focus restores the pane that last held it, here a.
    SetFocus(window()); // no request between: back to a
    EXPECT_EQ(a.ids().back(), Id::FocusGained);
}

TEST_F(DrummerPanelWindowTest, LostCaptureEndsTheDrag)
{
    // The slider spans panel x 20..233; a right press near its left end picks handle 1.
    TwinSlider slider;
    slider.setBounds(&panel(), {20, 100, 213, 20});
    slider.setRange(0, 200);
    slider.setEnd(200);
    const int shown = pointerCount();
    postMouse(window(), WM_RBUTTONDOWN, 26, 110, MK_RBUTTON);
    postMouse(window(), WM_MOUSEMOVE, 66, 110, MK_RBUTTON);
    pump();
    EXPECT_EQ(slider.draggedHandle(), 1);
    EXPECT_LT(pointerCount(), 0) << "hidden while dragging";
    // Moving from x 26 to 66 is 40 pixels, which moves the low value by 40 / 8 = 5.
    EXPECT_EQ(slider.low(), 5) << "40 pixels at an eighth";

    // Taking the capture away sends the panel WM_CAPTURECHANGED, which must finish the drag as a
    // release does: drop the handle and show the pointer again.
    SetCapture(fixture.host.handle()); // someone else takes the mouse
    EXPECT_EQ(slider.draggedHandle(), 0) << "the drag ended as a release would end it";
    EXPECT_EQ(pointerCount(), shown) << "the pointer shows again";
    ReleaseCapture();
    // A later move with no button held must not move the value, because the drag is over.
    postMouse(window(), WM_MOUSEMOVE, 80, 110);
    pump();
    EXPECT_EQ(slider.low(), 5);
    EXPECT_FALSE(panel().hasMouseCapture());
    // detach takes the slider out of the panel before the local object is destroyed.
    slider.detach();
}

TEST_F(DrummerPanelWindowTest, MenuRightButtonGoesToTheMenusOwner)
{
    FlatCombo combo;
    combo.create(1, {20, 200, 80, 18}, &panel());
    combo.addItem("a");
    combo.addItem("b");
    combo.addItem("c");
    std::vector<int> right;
    struct Right {
        std::vector<int> *out;
        void heard(int i) { out->push_back(i); }
    } listener{&right};
    auto delegate = MemberDelegate<Right, int>::create(&listener, &Right::heard);
    combo.setRightClickListener(delegate.get());
    HMENU menu = combo.menu().build();
    // WM_MENURBUTTONUP carries the item position in wParam and the menu in lParam; from the
    // combo's built menu the panel reaches the combo, whose listener hears position 2.
    SendMessageA(window(), WM_MENURBUTTONUP, 2, reinterpret_cast<LPARAM>(menu));
    DestroyMenu(menu);
    HMENU plain = CreatePopupMenu();
    AppendMenuA(plain, MF_STRING, 1, "x");
    // A menu built outside any combo has no owner to reach, so nothing is told.
    SendMessageA(window(), WM_MENURBUTTONUP, 0, reinterpret_cast<LPARAM>(plain)); // no owner: nothing
    DestroyMenu(plain);
    EXPECT_EQ(right, (std::vector<int>{2}));
    combo.detach();
}

TEST_F(DrummerPanelWindowTest, OwnerDrawnItemsDrawThemselves)
{
    FlatImageCombo combo;
    combo.create(1, {20, 200, 80, 18}, &panel());
    combo.addItem("x");
    // The entry's self-drawn item is the itemData that the owner-draw messages below carry.
    SelfDrawnItem *item = combo.menu().entries()[0].item.get();

    MEASUREITEMSTRUCT measure{};
    measure.CtlType = ODT_MENU;
    measure.itemData = reinterpret_cast<ULONG_PTR>(item);
    // The panel hands owner-draw menu messages to the item named in itemData and answers TRUE.
    EXPECT_EQ(SendMessageA(window(), WM_MEASUREITEM, 0, reinterpret_cast<LPARAM>(&measure)), TRUE);
    EXPECT_GT(measure.itemWidth, 0u);
    EXPECT_GT(measure.itemHeight, 0u);

    Canvas canvas(60, 20, 0x000000);
    DRAWITEMSTRUCT draw{};
    draw.CtlType = ODT_MENU;
    draw.hDC = canvas.dc();
    draw.rcItem = {0, 0, 60, 20};
    draw.itemState = ODS_SELECTED;
    draw.itemData = reinterpret_cast<ULONG_PTR>(item);
    EXPECT_EQ(SendMessageA(window(), WM_DRAWITEM, 0, reinterpret_cast<LPARAM>(&draw)), TRUE);
    // A selected item fills its text area with the system highlight colour.
    EXPECT_EQ(canvas.pixel(50, 2), GetSysColor(COLOR_HIGHLIGHT)) << "the selected item's text area";
    // itemData 0 names no item; the panel still answers TRUE.
    draw.itemData = 0;
    EXPECT_EQ(SendMessageA(window(), WM_DRAWITEM, 0, reinterpret_cast<LPARAM>(&draw)), TRUE);
    combo.detach();
}

TEST_F(DrummerPanelWindowTest, WindowTextIsTheStatusLine)
{
    // Once a status control exists, both the window text and setStatusText write into it.
    panel().statusControl().create(TextControl::kSunkenFrame, {0, 280, 420, 20}, &panel());
    SetWindowTextA(window(), "Ready");
    EXPECT_EQ(panel().statusControl().text(), "Ready");
    panel().setStatusText("Set");
    EXPECT_EQ(panel().statusControl().text(), "Set");
}

TEST_F(DrummerPanelWindowTest, TooltipShowsTheTextOfThePaneUnderTheMouse)
{
    // The message hook is installed for this test and released at its end.
    installPanelMessageHook();
    // Regions are in panel coordinates and match the two panes; each maps to a tool id, and each
    // id to a text.
    panel().toolRegions = {{{20, 20, 60, 40}, 3001}, {{120, 20, 60, 40}, 3002}};
    panel().toolTexts = {{3001, "Kick level"}, {3002, "Snare level"}};
    HWND tip = panel().toolTipWindow();
    ASSERT_TRUE(tip);
    // A short initial delay lets the tip appear within pumpUntil's wait.
    SendMessageA(tip, TTM_SETDELAYTIME, TTDT_INITIAL, 20);
    POINT over{130, 40};
    ClientToScreen(window(), &over);
    // Both the real cursor and the posted move put the mouse at (130, 40), inside the second
    // region, so the tool id is 3002.
    SetCursorPos(over.x, over.y);
    postMouse(window(), WM_MOUSEMOVE, 130, 40);
    pump();
    EXPECT_EQ(panel().toolTipId(), 3002);
    EXPECT_TRUE(testing_support::pumpUntil([tip] { return IsWindowVisible(tip) != FALSE; }));
    char text[64] = {};
    GetWindowTextA(tip, text, sizeof(text));
    EXPECT_STREQ(text, "Snare level");
    // The tip's text is also written to the status line.
    EXPECT_EQ(panel().statusControl().text(), "Snare level");
    // A point in no region has no tool.
    postMouse(window(), WM_MOUSEMOVE, 300, 250);
    pump();
    // (300, 250) lies outside both regions, so the tool id falls back to 0.
    EXPECT_EQ(panel().toolTipId(), 0);
    releasePanelMessageHook();
}

} // namespace
