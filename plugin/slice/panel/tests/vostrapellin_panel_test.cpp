// The loop-slice editor panel in a host window: its size and rows, context
// help, the grid and parameter choosers, slice focus, pads (with Ctrl and
// Shift, and switched on the host's thread), the drag-out field and the
// question about edited slices.
#include "base/message_box.h"
#include "base/string_stream.h"
#include "plugin/framework/gui/user_steps.h"
#include "plugin/framework/plugin/host_integration.h"
#include "plugin/framework/plugin/tests/fake_host_windows.h"
#include "plugin/slice/engine/loop_records.h"
#include "plugin/slice/engine/slice_module.h"
#include "plugin/slice/panel/panel_ids.h"
#include "plugin/slice/panel/tests/panel_fixture.h"
#include "testing/com_streams.h"
#include "testing/message_wait.h"
#include "testing/realtime_counters.h"
#include "testing/sandbox.h"
#include "testing/screenshot.h"
#include "testing/tooltip_delay.h"

#include <commctrl.h>

#include <filesystem>
#include <thread>

namespace {

using namespace Quorvane;
using namespace Quorvane::LoopSlice;
using namespace slice_panel_test;

using VostrapellinPanelTest = PanelTest;

TEST_F(VostrapellinPanelTest, SixSliceRowsAtThePreferredSize)
{
    // Six rows of 31 and 2 between (200), the header band (26 + 4 + 24)
    // and the bottom band (90); the rows' width and 4.
    SIZE size{};
    panel().getViewSize(&size);
    EXPECT_EQ(size.cx, 540);
    EXPECT_EQ(size.cy, 344);
    RECT client{};
    GetClientRect(window(), &client);
    EXPECT_EQ(client.right, 540);
    EXPECT_EQ(client.bottom, 344);
    ASSERT_TRUE(panel().isComplete());
    for (int row = 0; row < 6; ++row) {
        LooperView &view = panel().view(row);
        // Rows run in reverse slice order: row 0 shows slice 5 and row 5 shows slice 0.
        EXPECT_EQ(&view.looper(), &drummer().slice(5 - row)) << "the kick on top";
        // Row r's top is 53 + 33 r: row 0 at 53, row 5 at 218, each 31 high, leaving 2 pixels
        // between rows.
        EXPECT_EQ(view.bounds(), (Rect{2, 53 + 33 * row, 536, 31})) << row;
        // The event bar's and pattern combo's bounds are relative to their row, hence the same for
        // every row.
        EXPECT_EQ(view.eventBar().bounds(), (Rect{178, 1, 214, 29}));
        EXPECT_EQ(view.patternCombo().bounds(), (Rect{131, 5, 32, 21}));
        EXPECT_EQ(&view.control(ID_NOTE_NAME), &view.noteCombo());
        // Any id control() does not know, here 1234, answers the parameter edit.
        EXPECT_EQ(&view.control(1234), &view.parameterEdit()) << "any other id";
    }
    // Before any help request, the status line holds the idle prompt.
    EXPECT_EQ(status(), "For Help, press F1");
}

// The mode and note-name set combos keep their widths: a name too long for
// them ends with "...", and their tooltips name it whole.
TEST_F(VostrapellinPanelTest, TheCombosTooltipsNameWhatTheCombosCut)
{
    // tipAt moves the pointer over a panel point and reads the text the panel's tooltip would show
    // there.
    const auto tipAt = [this](int x, int y) {
        gui_test::moveOverPanel(panel(), window(), x, y);
        return gui_test::panelTipText(panel(), window());
    };
    struct Case {
        FlatCombo &combo;
        POINT at;
        const char *help;
        const char *shortName;
        const char *longName;
    } cases[] = {
        {panel().modeCombo(), {10, 10}, "Select Mode", "Kit", "Straight Rock"},
        {panel().noteNamesCombo(), {440, 40}, "Note Names", "GM Drums", "General MIDI Drums Extended"},
    };
    for (const Case &c : cases) {
        // A long name must not fit, so the combo cuts it and the tooltip appends the whole name
        // after the help text and ": ".
        c.combo.setText(c.longName);
        gui_test::pump();
        EXPECT_FALSE(c.combo.showsWholeText()) << c.longName;
        EXPECT_EQ(tipAt(c.at.x, c.at.y), std::string(c.help) + ": " + c.longName);
    }
    EXPECT_FALSE(testing_support::writeWindowPicture(window(), "slice_panel_long_names").empty());
    // Back to short names: the whole text shows, and the tooltip carries the help text alone.
    for (const Case &c : cases) {
        c.combo.setText(c.shortName);
        EXPECT_TRUE(c.combo.showsWholeText()) << c.shortName;
        EXPECT_EQ(tipAt(c.at.x, c.at.y), c.help);
    }
}

TEST_F(VostrapellinPanelTest, ContextHelpFindsTheControlAtAPoint)
{
    struct Case {
        int x;
        int y;
        int id;
    };
    // Points are panel client coordinates; row controls are probed at y = 61 + 33 r, inside row r.
    // The last two points belong to no control and answer 0.
    const Case cases[] = {
        {10, 10, ID_MODE},
        {70, 10, ID_SMALL},
        {120, 20, ID_LARGE},
        {150, 10, ID_PAD_FIRST},
        {500, 20, ID_DRAG_OUT},
        {190, 40, ID_EDIT},
        {370, 40, ID_GRID},
        {400, 40, ID_PARAMETER_CHOOSER},
        {30, 300, ID_COMPOSE_ALL},
        {100, 280, ID_DYNAMICS},
        {270, 260, ID_HUMANIZE},
        {200, 300, ID_HUMANIZE},
        {295, 260, ID_SWING},
        {370, 300, ID_SWING},
        {320, 280, ID_QUANTIZE},
        {400, 260, ID_RESET},
        {400, 280, ID_OPTIONS},
        {400, 300, ID_HELP},
        {7, 61, ID_MUTE},
        {30, 61 + 33, ID_IDRC},
        {60, 61 + 66, ID_PART},
        {110, 55, ID_STROKES_MAX},
        {110, 72, ID_STROKES_MIN},
        {126, 63, ID_PREVIOUS_PATTERN},
        {140, 61, ID_PATTERN},
        {170, 72, ID_NEXT_PATTERN},
        {300, 61 + 5 * 33, ID_STROKES_VIEW},
        {400, 61, ID_HELP_VELOCITY},
        {500, 61, ID_NOTE_NAME},
        {539, 343, 0},
        {2, 240, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(panel().helpIdAt(c.x, c.y), c.id) << c.x << "," << c.y;
}

TEST_F(VostrapellinPanelTest, AHelpRequestSplitsItsTextIntoTooltipAndStatus)
{
    std::string tooltip;
    // 7055 lies in the pad range, which answers with the pad panel's help.
    ASSERT_TRUE(panel().helpRequest(7055, tooltip)) << "every pad counts as 7000";
    EXPECT_EQ(tooltip, "Quick Pad Panel");
    // The status line gets the long half of the help text, the tooltip the short title.
    EXPECT_EQ(status(), "Quick Pads for storing and instant recalling Loops [1,2,3,...,0]");
    ASSERT_TRUE(panel().helpRequest(ID_MUTE, tooltip));
    EXPECT_EQ(tooltip, "Mute/Solo");
    EXPECT_EQ(status(), "Click to Mute/Unmute Slice [M]; right-click - Solo/Unsolo Slice [Ctrl+M]");
    ASSERT_TRUE(panel().helpRequest(ID_SWING, tooltip));
    EXPECT_EQ(status(), "Adds swing feel to even pairs of 8th or 16th notes (50% - triplet feel)");
    tooltip = "kept";
    // Id 0 is refused, and the tooltip string is left as it was.
    EXPECT_FALSE(panel().helpRequest(0, tooltip)) << "no identifier";
    EXPECT_EQ(tooltip, "kept");
}

TEST_F(VostrapellinPanelTest, TheGridComboSetsEveryEventBarsGrid)
{
    // chooseItem picks by entry text: "16T" must set grid 24 on every row's bar, "32" sets 32, and
    // "---" sets 0, no grid.
    chooseItem(panel().gridCombo(), "16T");
    for (int row = 0; row < 6; ++row)
        EXPECT_EQ(panel().view(row).eventBar().grid(), 24) << row;
    chooseItem(panel().gridCombo(), "32");
    EXPECT_EQ(panel().view(3).eventBar().grid(), 32);
    chooseItem(panel().gridCombo(), "---");
    EXPECT_EQ(panel().view(3).eventBar().grid(), 0) << "no grid";

    // setGrid goes the other way: 12 selects index 2, "8T"; 20, which no entry holds, falls back
    // to index 0, "---", and the bars' grid to 0.
    panel().setGrid(12);
    EXPECT_EQ(panel().gridCombo().getSelectedIndex(), 2) << "8T";
    panel().setGrid(20);
    EXPECT_EQ(panel().gridCombo().getSelectedIndex(), 0) << "not listed: ---";
    EXPECT_EQ(panel().view(0).eventBar().grid(), 0);
}

TEST_F(VostrapellinPanelTest, TheParameterChooserSetsWhatEveryRowShows)
{
    // Slice 5, shown in row 0, gets distinct Dynamics and VelocityOffset values, so the shown
    // value tells which parameter the row displays.
    drummer().slice(5).setParam(Looper::Dynamics, 70);
    drummer().slice(5).setParam(Looper::VelocityOffset, -12);
    // Before any choice, the parameter column at (400, 61) helps with velocity.
    EXPECT_EQ(panel().helpIdAt(400, 61), ID_HELP_VELOCITY);
    chooseItem(panel().parameterChooser(), "Dyn");
    for (int row = 0; row < 6; ++row)
        EXPECT_EQ(panel().view(row).parameterHelpId(), ID_HELP_DYNAMICS) << row;
    // The help id follows the chooser in the other rows too: row 4, at y 61 + 132.
    EXPECT_EQ(panel().helpIdAt(400, 61 + 33 * 4), ID_HELP_DYNAMICS);
    EXPECT_EQ(panel().view(0).parameterEdit().shownValue(), 70);
    std::string tooltip;
    // helpIdAt feeds helpRequest, so the tooltip names the chosen parameter.
    ASSERT_TRUE(panel().helpRequest(panel().helpIdAt(400, 61), tooltip));
    EXPECT_EQ(tooltip, "Dynamics strength, %");
    chooseItem(panel().parameterChooser(), "Velo");
    // Switching back to "Velo" shows the offset and its help again.
    EXPECT_EQ(panel().view(0).parameterEdit().shownValue(), -12);
    EXPECT_EQ(panel().view(0).parameterHelpId(), ID_HELP_VELOCITY);
}

TEST_F(VostrapellinPanelTest, SliceFocusWrapsAroundTheRows)
{
    const POINT bar = centre(panel().view(5).eventBar());
    // After a click on row 5's bar, focusedSlice is 5, its bar is highlighted, and the strokes
    // view is the remembered control.
    click(bar.x, bar.y);
    EXPECT_EQ(panel().focusedSlice(), 5);
    EXPECT_TRUE(panel().view(5).eventBar().isHighlighted());
    EXPECT_EQ(panel().rememberedControl(), ID_STROKES_VIEW);
    struct Step {
        int command;
        int focused;
    };
    // Next from 5 wraps to 0, previous from 0 wraps to 5, another previous goes to 4, and focusing
    // the current slice stays at 4; lastFocusedSlice follows each step.
    for (const Step &step : {Step{ID_NEXT_SLICE, 0}, Step{ID_PREVIOUS_SLICE, 5}, Step{ID_PREVIOUS_SLICE, 4},
                             Step{ID_FOCUS_CURRENT_SLICE, 4}}) {
        SendMessageA(window(), WM_COMMAND, step.command, 0);
        gui_test::pump();
        EXPECT_EQ(panel().focusedSlice(), step.focused) << step.command;
        EXPECT_EQ(panel().lastFocusedSlice(), step.focused);
    }
    // Only the focused row's bar is highlighted, and the remembered control carries over to the
    // newly focused row.
    EXPECT_TRUE(panel().view(4).eventBar().isHighlighted());
    EXPECT_FALSE(panel().view(5).eventBar().isHighlighted());
    EXPECT_EQ(panel().view(4).focusedControl(), ID_STROKES_VIEW) << "the remembered control";
}

TEST_F(VostrapellinPanelTest, PadsSwitchWithCtrlAndShiftAsTheirReturnMode)
{
    struct Case {
        int pad;
        bool control;
        bool shift;
        int current;
        int returnPad;
    };
    // The cases build on each other in order: a plain click to pad 3 leaves no return pad (-1);
    // Ctrl to 5 remembers 3; Shift to 1 remembers 5; Ctrl on the current pad changes neither.
    const Case cases[] = {
        {3, false, false, 3, -1}, // a plain switch stays
        {5, true, false, 5, 3},   // Ctrl and Shift switch back later
        {1, false, true, 1, 5},
        {1, true, false, 1, 5}, // already current: nothing
    };
    for (const Case &c : cases) {
        // Both key guards live for one iteration, so the modifiers are up again before the next
        // case.
        gui_test::ControlKeyHeld control(c.control);
        gui_test::KeysDown shift(c.shift ? std::initializer_list<int>{VK_SHIFT}
                                         : std::initializer_list<int>{});
        const POINT at = centre(panel().pads().pad(c.pad));
        click(at.x, at.y);
        EXPECT_EQ(drummer().currentPad(), c.current) << c.pad;
        EXPECT_EQ(drummer().returnPad(), c.returnPad) << c.pad;
        EXPECT_TRUE(panel().pads().pad(c.current).isSelected());
    }
}

// A trigger note on the host's thread (the render thread, in the program)
// calls no window there: the pads show it once the panel's timer looked.
TEST_F(VostrapellinPanelTest, APadSwitchedOnTheHostsThreadShowsOnThePads)
{
    // The test stops if the real-time hooks cannot be installed, since the count of posted
    // messages below rests on them.
    ASSERT_TRUE(testing_support::installRealTimeHooks());
    drummer().setTriggerEnabled(true);
    // With triggers on, note 36 + 7 must be a trigger note; it is the one that switches to pad 7.
    ASSERT_TRUE(drummer().isTrigger(36 + 7));
    long posted = -1;
    // The host thread plays one window holding the trigger at tick 10, and is joined before any
    // check, so the drummer's pad is settled while the panel's thread has run nothing yet.
    std::thread hostThread([this, &posted] {
        testing_support::RealTimeCounter counter;
        MfxEvent trigger{};
        trigger.kind = MfxNote;
        trigger.time = 10;
        trigger.note = 36 + 7;
        trigger.velocity = 100;
        trigger.duration = 60;
        slice_plugin_test::playWindows(drummer(), 0, 959, 480, {trigger});
        posted = counter.messagesPosted();
    });
    hostThread.join();
    EXPECT_EQ(drummer().currentPad(), 7);
    EXPECT_EQ(posted, 0) << "messages posted on the host's thread";
    EXPECT_FALSE(panel().pads().pad(7).isSelected()) << "not told on the host's thread";
    // pumpUntil runs the panel's messages until pad 7 shows selected; pad 0, current before, must
    // no longer show.
    EXPECT_TRUE(testing_support::pumpUntil([this] { return panel().pads().pad(7).isSelected(); }));
    EXPECT_FALSE(panel().pads().pad(0).isSelected());
    EXPECT_FALSE(testing_support::writeWindowPicture(window(), "slice_panel_pad_from_host").empty());
}

TEST_F(VostrapellinPanelTest, PadNewsLeaveTheCombosEntriesAloneWhenTheyDidNotChange)
{
    // An open list draws its combo's entries: the news of a pad switch on
    // the host's thread must not make them again when nothing they show
    // changed. Marks on the entries tell a rebuild.
    std::vector<FlatCombo *> combos = {&panel().modeCombo(), &panel().noteNamesCombo()};
    // Every combo whose entries could be made again: the two panel-wide ones and each row's
    // pattern, note and strokes-max combo, 20 in all.
    for (int row = 0; row < 6; ++row) {
        combos.push_back(&panel().view(row).patternCombo());
        combos.push_back(&panel().view(row).noteCombo());
        combos.push_back(&panel().view(row).strokesMax());
    }
    std::vector<FlatCombo *> marked;
    // Only combos with entries can carry a mark; at least eight must, so the check covers enough
    // of them.
    for (FlatCombo *combo : combos)
        if (combo->getItemCount() > 0) {
            // MF_HELP serves only as a mark on the first entry: an entry list made again loses it.
            combo->menu().entries()[0].flags |= MF_HELP;
            marked.push_back(combo);
        }
    ASSERT_GE(marked.size(), 8u);
    drummer().setTriggerEnabled(true);
    std::thread hostThread([this] {
        // Note 36 + 3 switches to pad 3 on the host's thread.
        slice_plugin_test::playWindows(drummer(), 0, 959, 480, {mfx_testing::noteEvent(10, 36 + 3, 100)});
    });
    hostThread.join();
    // Once pad 3 shows selected, the panel has handled the news; every mark must still be there.
    ASSERT_TRUE(testing_support::pumpUntil([this] { return panel().pads().pad(3).isSelected(); }));
    for (size_t i = 0; i < marked.size(); ++i)
        EXPECT_TRUE(marked[i]->menu().entries()[0].flags & MF_HELP) << "combo " << i << " was made again";
}

// A click that opens a control's popup before its tooltip's delay is up:
// the tooltip never shows over the open popup ("Select Mode" over the mode
// list, "Loops" over the loop tree), and shows again at the next hover once
// the popup closed.
TEST_F(VostrapellinPanelTest, NoTooltipShowsOverThePopupItsControlOpened)
{
    // The real pointer over the control, as the tooltip checks it.
    const auto hover = [](HWND target, POINT at) {
        POINT screen = at;
        ClientToScreen(target, &screen);
        SetCursorPos(screen.x, screen.y);
        // Two moves a pixel apart are posted and pumped one by one, so the control sees the
        // pointer actually move.
        for (const int dx : {0, 1}) {
            gui_test::postMouse(target, WM_MOUSEMOVE, at.x + dx, at.y);
            gui_test::pump();
        }
    };
    // leave moves the pointer to (300, 330) in the panel, away from both controls, so the next
    // hover starts afresh.
    const auto leave = [this] {
        gui_test::postMouse(window(), WM_MOUSEMOVE, 300, 330);
        gui_test::pump();
    };
    // Watched until a timer that falls due after the tooltip's show timer
    // came; only its own messages run, as in a menu's loop.
    const auto showsWhileOpen = [](HWND tip) {
        // A watch that reports DelayPassed counts as not shown, any other result as shown;
        // BoundPassed also fails, since the tooltip's delay never ran out and the check would
        // prove nothing.
        const testing_support::ToolTipWatch watch = testing_support::watchToolTipDelay(tip, true);
        EXPECT_NE(watch, testing_support::ToolTipWatch::BoundPassed) << "the tooltip's delay did not pass";
        return watch != testing_support::ToolTipWatch::DelayPassed;
    };
    FlatTreeCombo &loops = panel().browser().combo();
    RECT client{};
    GetClientRect(loops.handle(), &client);
    // The loop combo's arrow is taken 5 pixels in from its right edge and 5 down.
    const POINT arrow{client.right - 5, 5};
    struct Case {
        const char *tooltip;
        HWND tip;
        HWND control;
        POINT at;
        // Opens the popup, answers whether the tooltip showed while it was
        // open, and closes it.
        std::function<bool()> openAndWatch;
    };
    const Case cases[] = {
        {"Select Mode",
         panel().toolTipWindow(),
         window(),
         {10, 10},
         [&] {
             bool shown = false;
             // The mode list is a popup menu: PopupAnswer's callback runs while it is open, so the
             // tooltip is watched from inside the menu's loop, and returning 0 closes it with no
             // choice.
             gui_test::PopupAnswer answer([&](const std::vector<gui_test::MenuItem> &) {
                 shown = showsWhileOpen(panel().toolTipWindow());
                 return 0;
             });
             gui_test::postMouse(window(), WM_LBUTTONDOWN, 11, 10, MK_LBUTTON);
             gui_test::postMouse(window(), WM_LBUTTONUP, 11, 10);
             gui_test::pump();
             EXPECT_EQ(answer.menus.size(), 1u) << "the mode list opened";
             return shown;
         }},
        {"Loops", panel().browser().toolTipWindow(), loops.handle(), arrow,
         [&] {
             // The loop tree is a window rather than a menu: it is watched after the pump opens
             // it, pictured, then closed with no choice.
             gui_test::postMouse(loops.handle(), WM_LBUTTONDOWN, arrow.x, arrow.y, MK_LBUTTON);
             gui_test::postMouse(loops.handle(), WM_LBUTTONUP, arrow.x, arrow.y);
             gui_test::pump();
             EXPECT_TRUE(loops.isDroppedDown()) << "the loop tree opened";
             const bool shown = showsWhileOpen(panel().browser().toolTipWindow());
             EXPECT_FALSE(
                 testing_support::writeWindowPicture(GetDesktopWindow(), "slice_loops_open_without_tooltip")
                     .empty());
             loops.closeWithoutChoice();
             gui_test::pump();
             return shown;
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tooltip);
        ASSERT_TRUE(c.tip);
        // Each case starts with the pointer away, hovers, and opens the popup at once, before the
        // tooltip's delay can run out.
        leave();
        hover(c.control, c.at);
        EXPECT_FALSE(c.openAndWatch()) << "the tooltip showed over the open popup";
        // Closed, the tooltip shows again at the next hover.
        leave();
        hover(c.control, c.at);
        // Up to 100 rounds of pumpFor(50) for the tooltip to show at the second hover.
        for (int i = 0; i < 100 && !IsWindowVisible(c.tip); ++i)
            gui_test::pumpFor(50);
        EXPECT_TRUE(IsWindowVisible(c.tip));
        leave();
    }
}

TEST_F(VostrapellinPanelTest, TheDragFieldHandsOutTheRenderedLoop)
{
    const POINT at = centre(panel().dragField());
    // The path goes 3 then 30 pixels right; the fixture's drag hook records what would be dropped
    // instead of dragging.
    dragPath({at, {at.x + 3, at.y}, {at.x + 30, at.y + 10}});
    ASSERT_EQ(dragged.size(), 1u);
    ASSERT_EQ(dragged[0].size(), 1u);
    const std::filesystem::path file = dragged[0][0];
    EXPECT_EQ(file.filename(), "Vostrapellin.mid");
    ASSERT_TRUE(std::filesystem::exists(file));
    // The file's first four bytes must be "MThd", the header every standard MIDI file begins with;
    // it is opened by its wide path.
    char magic[4] = {};
    FILE *in = _wfopen(file.c_str(), L"rb");
    ASSERT_NE(in, nullptr);
    fread(magic, 1, 4, in);
    fclose(in);
    EXPECT_EQ(std::string(magic, 4), "MThd");
}

// A drag whose file cannot be written (the last one, left read-only in the
// temporary folder) tells the user which file and why, and drags nothing.
TEST_F(VostrapellinPanelTest, ADragWhoseFileCannotBeWrittenSaysWhy)
{
    testing_support::TempFolder temp;
    // TempPathOverride points the temporary folder at a fresh one, so the drag writes
    // Vostrapellin.mid where a read-only file already waits.
    testing_support::TempPathOverride tempPath(temp.path());
    const std::string file = temp.file("Vostrapellin.mid");
    ASSERT_TRUE(testing_support::writeFile(file, "old"));
    SetFileAttributesA(file.c_str(), FILE_ATTRIBUTE_READONLY);
    std::vector<std::string> told;
    // The hook records caption and text instead of showing a box, and the earlier hook is put back
    // before any check.
    const MessageBoxHook boxes =
        setMessageBoxHook([&told](HWND, const char *text, const char *caption, UINT) {
            told.push_back(std::string(caption) + ": " + text);
            return IDOK;
        });
    const POINT at = centre(panel().dragField());
    dragPath({at, {at.x + 3, at.y}, {at.x + 30, at.y + 10}});
    setMessageBoxHook(boxes);
    EXPECT_EQ(told, std::vector<std::string>{"Vostrapellin: Can't drag the loop out.\nFile: " + file +
                                             "\nThe file is read-only."});
    EXPECT_TRUE(dragged.empty());
    // The read-only file keeps its old contents: nothing was written over it.
    EXPECT_EQ(testing_support::readFile(file), "old");
    SetFileAttributesA(file.c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST_F(VostrapellinPanelTest, ContinuousControlsShowTheirValueAndTellTheEngineWhenLetGo)
{
    // Earlier calls are dropped, so only this test's changes are compared.
    drummer().calls.clear();
    // The swing slider's thumb, dragged up beyond the top of its track.
    const Rect swing = panel().swingSlider().getRootBounds();
    const Point thumb = panel().swingSlider().thumbCentre();
    const POINT from{swing.x + thumb.x, swing.y + thumb.y};
    dragPath({from, {from.x, from.y - 10}, {from.x, swing.y - 20}});
    EXPECT_EQ(drummer().swingPercent(), 100);
    EXPECT_EQ(status(), "Swing: 100%");
    const POINT quantize = centre(panel().quantizeButton());
    // The quantize button toggles, so the check compares with the state before rather than a fixed
    // value.
    const bool quantized = drummer().quantizeOn();
    click(quantize.x, quantize.y);
    EXPECT_NE(drummer().quantizeOn(), quantized);
    // One somethingChanged per control, in order: none during the slider's moves, one when it is
    // let go, one for the button.
    EXPECT_EQ(drummer().calls, (std::vector<std::string>{"changed OnSwing", "changed OnQuantize"}));
}

TEST_F(VostrapellinPanelTest, TheHostCommandIsPostedToTheHostsMainWindow)
{
    // FakeHostWindows provides a main window, which findHostWindows then finds.
    plugin_test::FakeHostWindows host;
    ASSERT_TRUE(host.main);
    findHostWindows();
    // posted drains every WM_COMMAND waiting in the host main window's queue and returns them in
    // order.
    const auto posted = [&] {
        std::vector<std::pair<WPARAM, LPARAM>> commands;
        MSG message;
        while (PeekMessageA(&message, host.main, WM_COMMAND, WM_COMMAND, PM_REMOVE))
            commands.emplace_back(message.wParam, message.lParam);
        return commands;
    };
    // Drained once first, so only the command's own post is compared.
    posted();
    SendMessageA(window(), WM_COMMAND, ID_HOST_COMMAND, 0);
    // Exactly one command is posted, with lParam 0.
    EXPECT_EQ(posted(), (std::vector<std::pair<WPARAM, LPARAM>>{{0x1801D, 0}}));
    // After resetHostInfo no host window is known, and the same command must post nothing.
    resetHostInfo();
    // No host window found: nothing to post to, and nothing breaks.
    SendMessageA(window(), WM_COMMAND, ID_HOST_COMMAND, 0);
    EXPECT_TRUE(posted().empty());
}

// ---- "Save edits to loop?"

class SaveEditsTest : public PanelTest {
protected:
    void SetUp() override
    {
        PanelTest::SetUp();
        // Every box must be the Yes/No/Cancel question with the exclamation icon under the
        // plug-in's caption, and is answered with answer.
        setMessageBoxHook([this](HWND, const char *text, const char *caption, UINT type) {
            asked.push_back(text);
            EXPECT_STREQ(caption, "Vostrapellin");
            EXPECT_EQ(type, static_cast<UINT>(MB_YESNOCANCEL | MB_ICONEXCLAMATION));
            return answer;
        });
        // A loop file, chosen in the browser; then the kick edited.
        saved = loopsFolder() + "\\first.vpl";
        // saveTo writes the loop to first.vpl and must leave that file selected in the browser.
        ASSERT_TRUE(panel().browser().saveTo(saved));
        ASSERT_TRUE(panel().browser().combo().isFileSelected());
        // The edit comes after the save, so the loop differs from its file and is marked modified.
        kick().addNote(480, 36, 77);
        ASSERT_TRUE(kick().content()->modified);
    }
    Looper &kick() { return drummer().slice(5); }
    // Looks for the added note by time 480 and velocity 77 in slice 5 as it plays.
    bool kickHasTheEdit() const
    {
        for (const CMidiTrack::Event &e : drummer_->slice(5).content()->events())
            if (e.time == 480 && e.data2 == 77)
                return true;
        return false;
    }
    std::vector<std::string> asked;
    // Cancel is the default, so a test that sets no answer keeps the edits.
    int answer = IDCANCEL;
    std::string saved;
};

TEST_F(SaveEditsTest, CancelKeepsTheLoopAndItsEdits)
{
    answer = IDCANCEL;
    // Cancel makes load return false and leaves both the edit and the modified mark.
    EXPECT_FALSE(panel().browser().load());
    EXPECT_EQ(asked, (std::vector<std::string>{"Save edits to loop?"}));
    EXPECT_TRUE(kickHasTheEdit());
    EXPECT_TRUE(kick().content()->modified);
}

TEST_F(SaveEditsTest, NoLoadsTheFileWithoutSaving)
{
    // No reloads first.vpl over the edits, with one question asked.
    answer = IDNO;
    EXPECT_TRUE(panel().browser().load());
    EXPECT_EQ(asked.size(), 1u);
    EXPECT_FALSE(kickHasTheEdit()) << "the file's loop, without the edit";
    EXPECT_FALSE(drummer().anyModified());
}

TEST_F(SaveEditsTest, YesSavesIntoTheSelectedFileFirst)
{
    answer = IDYES;
    EXPECT_TRUE(panel().browser().load());
    // Yes writes the edits into first.vpl and then loads it, so the edit comes back from the file.
    EXPECT_TRUE(kickHasTheEdit()) << "saved, then loaded back";
    EXPECT_FALSE(drummer().anyModified());
    // The folder's first entry must be first.vpl.
    EXPECT_EQ(std::filesystem::directory_iterator(loopsFolder())->path().filename(), "first.vpl")
        << "no temporary file stays";
}

TEST_F(SaveEditsTest, YesForALoopOfNoFileAsksForAFreeName)
{
    // A loop that came from no file asks for a name, proposing a free one
    // beside the shown file rather than the shown file itself; the user
    // cancels.
    panel().browser().forgetLoopFile();
    answer = IDYES;
    int asks = 0;
    // The Save As hook checks the proposed name and cancels.
    setSaveFileHook([&](const SaveFileRequest &request, std::string &) {
        ++asks;
        EXPECT_EQ(request.name, "loop01.vpl");
        return false;
    });
    ASSERT_TRUE(panel().browser().combo().isFileSelected());
    // mayChangePatterns asks the question; Yes with a cancelled name must refuse the change and
    // keep the edit, modified.
    EXPECT_FALSE(drummer().mayChangePatterns());
    EXPECT_EQ(asks, 1);
    EXPECT_TRUE(kickHasTheEdit());
    EXPECT_TRUE(kick().content()->modified);
}

// The edits of first.vpl's loop, then another loop file beside it; the
// user answers Yes whichever way the edits are about to go.
class SaveEditsElsewhereTest : public SaveEditsTest {
protected:
    void SetUp() override
    {
        SaveEditsTest::SetUp();
        // original keeps first.vpl as saved, before any edit reached a file.
        original = testing_support::readFile(saved);
        other = loopsFolder() + "\\second.vpl";
        otherBytes = original; // the unedited loop under another name
        testing_support::writeFile(other, otherBytes);
        // The drop list is refreshed so second.vpl can be found by path.
        panel().browser().combo().dropList().refresh();
        ASSERT_TRUE(panel().browser().combo().dropList().findItemByPath("second"));
        answer = IDYES;
    }
    // The edited loop's file holds the edits: its record read back apart
    // from the engine.
    bool firstHoldsTheEdits() const { return holdsTheEdits(saved); }
    // Reads the record straight from the file's bytes, apart from what the engine has loaded;
    // anything but six slices with events in slice 5 counts as not holding the edits.
    static bool holdsTheEdits(const std::string &path)
    {
        std::string bytes = testing_support::readFile(path);
        stringStream in(bytes);
        LoopRecord record;
        if (!readLoopRecord(in, record, false) || record.slices.size() != 6 || !record.slices[5].events)
            return false;
        for (const CMidiTrack::Event &e : record.slices[5].events->events())
            if (e.time == 480 && e.data2 == 77)
                return true;
        return false;
    }
    std::string original;
    std::string other;
    std::string otherBytes;
};

TEST_F(SaveEditsElsewhereTest, YesWhileAnotherLoopIsChosenSavesIntoTheEditedLoopsFile)
{
    // Choosing second with Yes saves into first.vpl, the edited loop's own file, then loads
    // second; second.vpl stays byte for byte the same.
    chooseInTree("second");
    EXPECT_EQ(asked, (std::vector<std::string>{"Save edits to loop?"}));
    EXPECT_EQ(testing_support::readFile(other), otherBytes) << "the chosen file is as it was";
    EXPECT_NE(testing_support::readFile(saved), original);
    EXPECT_TRUE(firstHoldsTheEdits());
    EXPECT_FALSE(kickHasTheEdit()) << "the chosen loop plays, not the edits";
    EXPECT_FALSE(drummer().anyModified());
    EXPECT_EQ(panel().browser().combo().text(), "second");
    EXPECT_EQ(panel().browser().loopFile(), other);
}

TEST_F(SaveEditsElsewhereTest, YesAtAComposeAfterSteppingTheComboSavesIntoTheEditedLoopsFile)
{
    FlatTreeCombo &combo = panel().browser().combo();
    ASSERT_EQ(combo.text(), "first");
    // Focus goes to the combo, so the posted keys are handled there.
    SetFocus(combo.handle());
    const auto press = [&](WPARAM key) {
        gui_test::postKey(combo.handle(), WM_KEYDOWN, key);
        gui_test::postKey(combo.handle(), WM_KEYUP, key);
        gui_test::pump();
    };
    // VK_ADD steps the combo to the next file without loading it, so the edits still play.
    press(VK_ADD);
    ASSERT_EQ(combo.text(), "second") << "stepped without loading";
    ASSERT_TRUE(kickHasTheEdit());
    drummer().calls.clear();
    // Enter composes, which asks first; Yes saves into first.vpl, not second shown in the combo,
    // and the combo then shows first again.
    press(VK_RETURN);
    EXPECT_EQ(drummer().calls, (std::vector<std::string>{"changed Vostrapellin::Random"}))
        << "Enter composes";
    EXPECT_EQ(asked, (std::vector<std::string>{"Save edits to loop?"}));
    EXPECT_EQ(testing_support::readFile(other), otherBytes) << "the shown file is as it was";
    EXPECT_TRUE(firstHoldsTheEdits());
    EXPECT_EQ(combo.text(), "first") << "the file saved into shows";
}

// A second mode beside the kit, made for these tests as a copy of it: a
// mode change plays the mode's own loop, which comes from no loop file,
// while the browser still shows the file the loop before it came from.
class SaveEditsAcrossModesTest : public SaveEditsElsewhereTest {
protected:
    void SetUp() override
    {
        // The Second mode is copied before the base SetUp and the library refreshed after; the
        // mode combo is then waited on, up to 200 rounds of pumpFor(50), until it lists two modes.
        std::filesystem::copy(patterns() + "\\Kit", patterns() + "\\Second",
                              std::filesystem::copy_options::recursive);
        SaveEditsElsewhereTest::SetUp();
        SliceModule::refreshPatternLibrary();
        for (int i = 0; i < 200 && panel().modeCombo().getItemCount() < 2; ++i)
            gui_test::pumpFor(50);
        ASSERT_EQ(panel().modeCombo().getItemCount(), 2);
        ASSERT_EQ(drummer().collectionName(), "Kit");
    }
    void TearDown() override
    {
        SaveEditsElsewhereTest::TearDown();
        std::error_code ignored;
        // The copied mode is removed after the base TearDown, and the library refreshed again so
        // later tests find only Kit.
        std::filesystem::remove_all(patterns() + "\\Second", ignored);
        SliceModule::refreshPatternLibrary();
    }
    static std::string patterns() { return dataFolder() + "\\Patterns"; }
};

TEST_F(SaveEditsAcrossModesTest, YesAtAModeChangeSavesIntoTheEditedLoopsFile)
{
    // The mode change asks first; Yes saves into first.vpl, and the new mode's loop comes from no
    // file.
    chooseItem(panel().modeCombo(), "Second");
    EXPECT_EQ(asked, (std::vector<std::string>{"Save edits to loop?"}));
    EXPECT_EQ(drummer().collectionName(), "Second");
    EXPECT_TRUE(firstHoldsTheEdits());
    EXPECT_EQ(testing_support::readFile(other), otherBytes);
    EXPECT_EQ(panel().browser().loopFile(), "") << "the mode's loop comes from no file";
}

TEST_F(SaveEditsAcrossModesTest, YesAfterAModeChangeAsksForANameRatherThanSavingIntoTheShownFile)
{
    // No drops the first edits at the mode change, so the later question concerns only the new
    // mode's loop.
    answer = IDNO;
    chooseItem(panel().modeCombo(), "Second");
    ASSERT_EQ(drummer().collectionName(), "Second");
    ASSERT_EQ(panel().browser().combo().text(), "") << "the mode's loop is no file's: the list names none";
    // This edit belongs to the mode's loop, which has no file: Yes must ask for a name, proposing
    // loop01.vpl, save there, and leave first.vpl and second.vpl alone.
    kick().addNote(480, 36, 77);
    answer = IDYES;
    asked.clear();
    const std::string named = loopsFolder() + "\\named.vpl";
    std::vector<std::string> proposed;
    setSaveFileHook([&](const SaveFileRequest &request, std::string &path) {
        proposed.push_back(request.name);
        path = named;
        return true;
    });
    chooseInTree("second");
    EXPECT_EQ(asked, (std::vector<std::string>{"Save edits to loop?"}));
    EXPECT_EQ(proposed, (std::vector<std::string>{"loop01.vpl"})) << "a free name, not the shown file's";
    EXPECT_EQ(testing_support::readFile(saved), original) << "the shown file is as it was";
    EXPECT_EQ(testing_support::readFile(other), otherBytes) << "the chosen file is as it was";
    EXPECT_TRUE(holdsTheEdits(named));
    EXPECT_FALSE(kickHasTheEdit()) << "the chosen loop plays";
    EXPECT_EQ(panel().browser().loopFile(), other);
}

// Every way a loop other than first.vpl's comes to play while the browser
// still shows first.vpl: a state the host loads (a song, a preset, the
// program's Open Style, Open Part and Paste Part), a quick pad clicked or
// triggered on the host's thread. Edited there, the loop is saved on Yes
// under a name the user gives, never over first.vpl.
TEST_F(SaveEditsElsewhereTest, ALoopTakenWholeAfterALoopFileIsNeverSavedOverThatFile)
{
    // A preset: a state saved by another drummer of its own settings.
    std::string preset;
    {
        // A fresh drummer's saved state serves as a preset; the block ends that drummer before the
        // cases run.
        slice_plugin_test::Drummer other;
        preset = testing_support::savedBytes(other.persist());
    }
    ASSERT_FALSE(preset.empty());
    const auto persist = [this] { return static_cast<IPersistStream *>(&drummer()); };
    const auto loadState = [&](const std::string &bytes) {
        IStream *stream = testing_support::streamHolding(bytes);
        ASSERT_TRUE(stream);
        EXPECT_EQ(persist()->Load(stream), S_OK);
        stream->Release();
    };
    const auto clickPad = [this](int pad) {
        const POINT at = centre(panel().pads().pad(pad));
        click(at.x, at.y);
        ASSERT_EQ(drummer().currentPad(), pad);
    };
    struct Case {
        const char *path;
        std::function<void()> take;
    };
    const Case cases[] = {
        {"the host loads the drummer's own state (a song, Open Style, Open Part, Paste Part)",
         [&] { loadState(testing_support::savedBytes(persist())); }},
        {"the host loads a preset", [&] { loadState(preset); }},
        {"a quick pad is clicked", [&] { clickPad(3); }},
        {"a quick pad is clicked and the first one again",
         [&] {
             clickPad(3);
             clickPad(0);
         }},
        {"a trigger note switches the pad on the host's thread",
         [&] {
             drummer().setTriggerEnabled(true);
             std::thread hostThread([this] {
                 slice_plugin_test::playWindows(drummer(), 0, 959, 480,
                                                {mfx_testing::noteEvent(10, 36 + 4, 100)});
             });
             hostThread.join();
             ASSERT_EQ(drummer().currentPad(), 4);
             ASSERT_TRUE(testing_support::pumpUntil([this] { return panel().pads().pad(4).isSelected(); }));
         }},
    };
    const std::string named = loopsFolder() + "\\named.vpl";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        // first.vpl chosen in the tree: its loop plays, and is its file's.
        answer = IDNO;
        chooseInTree("first");
        ASSERT_EQ(panel().browser().loopFile(), saved);
        ASSERT_EQ(testing_support::readFile(saved), original);
        asked.clear();
        c.take();
        // However the loop came, taking it must clear loopFile.
        EXPECT_EQ(panel().browser().loopFile(), "");
        kick().addNote(480, 36, 77);
        std::vector<std::string> proposed;
        setSaveFileHook([&](const SaveFileRequest &request, std::string &path) {
            proposed.push_back(request.name);
            path = named;
            return true;
        });
        answer = IDYES;
        chooseInTree("second");
        EXPECT_EQ(asked, (std::vector<std::string>{"Save edits to loop?"}));
        EXPECT_EQ(proposed, (std::vector<std::string>{"loop01.vpl"})) << "a name is asked for";
        EXPECT_EQ(testing_support::readFile(saved), original) << "first.vpl is as it was";
        EXPECT_EQ(testing_support::readFile(other), otherBytes);
        EXPECT_TRUE(holdsTheEdits(named)) << "the edits went where the user said";
        EXPECT_EQ(panel().browser().loopFile(), other);
        // Per case: the Save As hook cleared, named.vpl removed and the list refreshed, and pad 0
        // restored, so every case starts with the same files and pad.
        setSaveFileHook({});
        std::filesystem::remove(named);
        panel().browser().combo().dropList().refresh();
        if (drummer().currentPad() != 0)
            clickPad(0);
    }
}

// The list names the loop file that plays, or none: after the user kept
// the edits, a file that cannot be read, a state the host loads, a Save As
// cancelled or failing, a quick pad, a file deleted.
TEST_F(SaveEditsElsewhereTest, TheListNamesTheLoopFileThatPlaysOrNone)
{
    // What the list names while "Save edits to loop?" asks.
    std::vector<std::string> namedAtQuestion;
    // This hook replaces the fixture's: it records what the combo shows at the question, and still
    // answers with answer.
    setMessageBoxHook([&](HWND, const char *text, const char *, UINT) {
        if (std::string(text) == "Save edits to loop?")
            namedAtQuestion.push_back(panel().browser().combo().text());
        return answer;
    });
    const auto loadOwnState = [this] {
        IPersistStream *persist = &drummer();
        IStream *stream = testing_support::streamHolding(testing_support::savedBytes(persist));
        ASSERT_TRUE(stream);
        EXPECT_EQ(persist->Load(stream), S_OK);
        stream->Release();
    };
    // saveAsAnswers installs a Save As hook that hands back path and returns chosen; false stands
    // for a cancelled dialog.
    const auto saveAsAnswers = [](bool chosen, const std::string &path) {
        setSaveFileHook([chosen, path](const SaveFileRequest &, std::string &into) {
            into = path;
            return chosen;
        });
    };
    // broken.vpl holds bytes that are no loop, written again before each case.
    const std::string broken = loopsFolder() + "\\broken.vpl";
    struct Case {
        const char *what;
        std::function<void()> steps;
        std::string shown;
        // The loop the list names at "Save edits to loop?"; null when not
        // asked.
        const char *namedAtQuestion;
    };
    const Case cases[] = {
        {"the edits kept at the question",
         [&] {
             answer = IDCANCEL;
             chooseInTree("second");
         },
         "first", "first"},
        {"a loop file that cannot be read",
         [&] {
             answer = IDNO;
             chooseInTree("broken");
         },
         "first", "first"},
        {"the host loads the drummer's state (Open Style)", loadOwnState, "", nullptr},
        {"a Save As cancelled",
         [&] {
             loadOwnState();
             saveAsAnswers(false, "");
             answer = IDYES;
             chooseInTree("second");
         },
         "", ""},
        {"a save that fails",
         [&] {
             loadOwnState();
             // A name in a folder that does not exist makes the save fail after the user chose it.
             saveAsAnswers(true, loopsFolder() + "\\no such folder\\named.vpl");
             answer = IDYES;
             chooseInTree("second");
         },
         "", ""},
        {"a quick pad clicked",
         [&] {
             const POINT at = centre(panel().pads().pad(3));
             click(at.x, at.y);
         },
         "", nullptr},
        {"the file that plays deleted",
         [&] {
             answer = IDYES;
             panel().browser().deleteClicked();
         },
         "", nullptr},
        {"another file stepped to and deleted",
         [&] {
             // selectPath steps the list to second without loading it; deleting it must bring the
             // list back to first, the file that plays.
             ASSERT_TRUE(panel().browser().combo().selectPath(other));
             answer = IDYES;
             panel().browser().deleteClicked();
         },
         "first", nullptr},
        {"the edits saved and the chosen loop loaded",
         [&] {
             answer = IDYES;
             chooseInTree("second");
         },
         "second", "first"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts the same way: broken.vpl present, first chosen with No, and the kick
        // edited.
        testing_support::writeFile(broken, "no loop");
        panel().browser().combo().dropList().refresh();
        answer = IDNO;
        chooseInTree("first");
        ASSERT_EQ(panel().browser().combo().text(), "first");
        kick().addNote(480, 36, 77);
        namedAtQuestion.clear();
        c.steps();
        FlatTreeCombo &combo = panel().browser().combo();
        EXPECT_EQ(combo.text(), c.shown);
        EXPECT_EQ(namedAtQuestion, c.namedAtQuestion ? std::vector<std::string>{c.namedAtQuestion}
                                                     : std::vector<std::string>{});
        // A non-empty name means a file is selected and loopFile is that name's .vpl in the loops
        // folder; an empty one means neither.
        EXPECT_EQ(combo.isFileSelected(), !c.shown.empty());
        EXPECT_EQ(panel().browser().loopFile(),
                  c.shown.empty() ? "" : loopsFolder() + "\\" + c.shown + ".vpl");
        setSaveFileHook({});
        std::filesystem::remove(broken);
        // Back to both files as they were, and the first pad.
        testing_support::writeFile(saved, original);
        testing_support::writeFile(other, otherBytes);
        // Pad 0 is restored for the next case, since a case may leave another pad current.
        if (drummer().currentPad() != 0) {
            const POINT at = centre(panel().pads().pad(0));
            click(at.x, at.y);
        }
    }
}

// ---- A restart

// The program closes with a loop edited and not saved, and starts again:
// the drummer's state brings the edits back, the list names no loop file,
// and another loop chosen asks about the edits first; Yes asks for a name.
class RestartTest : public PanelTest {
protected:
    void SetUp() override
    {
        PanelTest::SetUp();
        setMessageBoxHook([this](HWND, const char *text, const char *, UINT) {
            asked.push_back(text);
            return answer;
        });
        first = loopsFolder() + "\\first.vpl";
        second = loopsFolder() + "\\second.vpl";
        // second is saved before first, so the browser ends with first.vpl selected; both hold the
        // same loop.
        ASSERT_TRUE(panel().browser().saveTo(second));
        ASSERT_TRUE(panel().browser().saveTo(first));
    }
    // What plays, as a loop file would hold it.
    std::string loopBytes()
    {
        std::string bytes;
        stringStream out(bytes);
        // SaveLoop writes the loop as a file would; comparing these bytes tells whether anything
        // of the loop changed.
        EXPECT_TRUE(drummer().SaveLoop(out, false));
        return bytes;
    }
    std::vector<std::string> asked;
    int answer = IDNO;
    std::string first;
    std::string second;
};

TEST_F(RestartTest, EditsTheStateBringsBackAskBeforeAnotherLoop)
{
    struct Case {
        const char *edit;
        std::function<void()> make;
    };
    const Case cases[] = {
        {"the kick's mute button",
         [&] {
             const POINT at = centre(panel().view(0).control(ID_MUTE));
             click(at.x, at.y);
         }},
        {"another variation size",
         [&] {
             // Clicks the button for index 1 when patternLevel is 2 and index 2 otherwise, so the
             // variation size always changes.
             const POINT at = centre(panel().variationButton(drummer().patternLevel() == 2 ? 1 : 2));
             click(at.x, at.y);
         }},
        {"a note added to the kick", [&] { drummer().slice(5).addNote(480, 36, 77); }},
    };
    const std::string named = loopsFolder() + "\\named.vpl";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.edit);
        answer = IDNO;
        // No at any question; first.vpl is then chosen and its loop not edited.
        chooseInTree("first");
        ASSERT_FALSE(drummer().loopEdited());
        const std::string firstBytes = testing_support::readFile(first);
        const std::string before = loopBytes();
        c.make();
        const std::string edited = loopBytes();
        // Each edit must change the saved loop bytes, or the case would prove nothing.
        ASSERT_NE(edited, before);
        // The state is saved, drummer and panel closed, and a new pair opened with that state, as
        // at a restart.
        const std::string state = testing_support::savedBytes(static_cast<IPersistStream *>(&drummer()));
        closeDrummer();
        openDrummer(state);
        EXPECT_EQ(loopBytes(), edited) << "the edits are back";
        EXPECT_EQ(panel().browser().combo().text(), "") << "they are no loop file's";
        asked.clear();
        std::vector<std::string> proposed;
        setSaveFileHook([&](const SaveFileRequest &request, std::string &path) {
            proposed.push_back(request.name);
            path = named;
            return true;
        });
        answer = IDYES;
        chooseInTree("second");
        EXPECT_EQ(asked, (std::vector<std::string>{"Save edits to loop?"}));
        EXPECT_EQ(proposed, (std::vector<std::string>{"loop01.vpl"})) << "a name is asked for";
        EXPECT_EQ(testing_support::readFile(first), firstBytes) << "first.vpl is as it was";
        EXPECT_TRUE(testing_support::fileExists(named)) << "the edits went where the user said";
        EXPECT_EQ(panel().browser().loopFile(), second);
        setSaveFileHook({});
        std::filesystem::remove(named);
        panel().browser().combo().dropList().refresh();
    }
}

// ---- A panel that goes while it waits for the user

// The host removes the panel while one of its questions, or a dialog, is
// open: nothing of the panel is used after it, and nothing it would have
// done after the wait is done.
class PanelGoneTest : public SaveEditsElsewhereTest {
public:
    void goAway()
    {
        // Deletes the panel directly and nulls panel_, so closeDrummer and TearDown skip it.
        delete panel_;
        panel_ = nullptr;
    }
};

TEST_F(PanelGoneTest, WhileItAsksAboutTheEditsOfALoopBeingReplaced)
{
    setMessageBoxHook([this](HWND, const char *text, const char *, UINT) {
        asked.push_back(text);
        // The panel is deleted inside the message box call, before its answer returns.
        goAway();
        return IDNO; // let the edits go: a load that went on would show
    });
    chooseInTree("second");
    EXPECT_EQ(asked, (std::vector<std::string>{"Save edits to loop?"}));
    EXPECT_EQ(panel_, nullptr);
    EXPECT_EQ(testing_support::readFile(saved), original) << "nothing saved";
    EXPECT_EQ(testing_support::readFile(other), otherBytes);
    EXPECT_TRUE(kickHasTheEdit()) << "nothing loaded: the edits stay";
}

TEST_F(PanelGoneTest, WhileItsSaveDialogIsOpen)
{
    const std::string asked = loopsFolder() + "\\asked.vpl";
    setSaveFileHook([&](const SaveFileRequest &, std::string &path) {
        // The panel goes inside the Save As hook, which still hands back a path; nothing may be
        // written there.
        goAway();
        path = asked;
        return true;
    });
    panel().browser().saveAs();
    EXPECT_EQ(panel_, nullptr);
    EXPECT_FALSE(std::filesystem::exists(asked)) << "nothing written";
}

TEST_F(PanelGoneTest, WhileItAsksToReplaceAFileWithATypedName)
{
    setMessageBoxHook([this](HWND, const char *text, const char *, UINT) {
        asked.push_back(text);
        goAway();
        return IDYES;
    });
    // FIRST typed into the name field names an existing file, so the panel asks to replace it and
    // is deleted while asking.
    typeIntoCombo("FIRST\r", true);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_NE(asked[0].find("replace it?"), std::string::npos) << asked[0];
    EXPECT_EQ(panel_, nullptr);
    EXPECT_EQ(testing_support::readFile(saved), original) << "nothing replaced";
}

TEST_F(PanelGoneTest, WhileItAsksBeforeDeletingALoop)
{
    setMessageBoxHook([this](HWND, const char *text, const char *, UINT) {
        asked.push_back(text);
        goAway();
        return IDYES;
    });
    // The panel goes while the delete question is open, and Yes must delete nothing.
    panel().browser().deleteClicked();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(panel_, nullptr);
    EXPECT_TRUE(std::filesystem::exists(saved)) << "nothing deleted";
}

TEST_F(PanelGoneTest, WhileItsOptionsDialogIsOpen)
{
    // Statics, since the timer callbacks are captureless lambdas turned into TIMERPROCs; they are
    // reset on each run.
    static PanelGoneTest *test = nullptr;
    static bool destroyed = false;
    static bool endedBySafety = false;
    test = this;
    destroyed = false;
    endedBySafety = false;
    // Inside the dialog's loop, once it shows: the panel goes.
    const UINT_PTR destroy = SetTimer(nullptr, 0, 20, [](HWND, UINT, UINT_PTR timer, DWORD) {
        // Waits until a dialog of class #32770 is visible on this thread, then deletes the panel
        // from inside the dialog's own loop.
        HWND dialog = gui_test::threadWindowOfClass("#32770");
        if (!dialog || !IsWindowVisible(dialog) || destroyed)
            return;
        KillTimer(nullptr, timer);
        EXPECT_FALSE(
            testing_support::writeWindowPicture(dialog, "slice_options_open_as_its_panel_goes").empty());
        test->goAway();
        destroyed = true;
    });
    // After 10 seconds this timer ends any dialog still open so the test cannot hang;
    // endedBySafety reports that it had to.
    const UINT_PTR safety = SetTimer(nullptr, 0, 10000, [](HWND, UINT, UINT_PTR, DWORD) {
        if (HWND dialog = gui_test::threadWindowOfClass("#32770")) {
            endedBySafety = true;
            EndDialog(dialog, IDCANCEL);
        }
    });
    // The window handle is kept now, since window() reads panel_, which is null after goAway.
    HWND panelWindow = window();
    // SendMessageA returns only once the dialog's loop has ended.
    SendMessageA(panelWindow, WM_COMMAND, ID_OPTIONS, 0);
    KillTimer(nullptr, destroy);
    KillTimer(nullptr, safety);
    ASSERT_TRUE(destroyed) << "the dialog never showed";
    EXPECT_FALSE(endedBySafety) << "the dialog ended with its panel, not by the safety timer";
    // The panel's window must be gone too, and no dialog left on the thread.
    EXPECT_FALSE(IsWindow(panelWindow));
    EXPECT_EQ(gui_test::threadWindowOfClass("#32770"), nullptr) << "no dialog stays";
    gui_test::pump();
}

} // namespace
