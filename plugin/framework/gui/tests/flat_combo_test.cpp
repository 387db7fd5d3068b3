/*
 * Tests FlatCombo and its variants at two levels: directly on a TestRoot for selection, removal,
 * stepping and menu building, and inside a real panel window where clicks open the list. The combo
 * keeps its entries in a menu model whose ids follow positions from kFirstItemId. build turns that
 * model into a Win32 popup menu, and a chosen id is mapped back to an index and told to the
 * selection listener. Window tests either answer menus through PopupAnswer or run the real menu
 * loop and act from thread timers, so the state those timers share lives in statics. ComboClock
 * redirects timeGetTime so the reopen guard can be tested at exact times.
 */
#include "plugin/framework/gui/flat_combo.h"

#include "plugin/framework/gui/tests/gui_test_support.h"
#include "plugin/framework/gui/tests/test_panel.h"
#include "plugin/framework/gui/tests/gui_tests_resources.h"

#include "testing/import_table.h"
#include "testing/screenshot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace {

using gui_test::MenuItem;
using gui_test::TestRoot;
using namespace Quorvane;

// Collects every index a listener hears, so tests can compare the whole sequence of notifications.
struct Chosen {
    void chose(int index) { indices.push_back(index); }
    std::vector<int> indices;
};

class FlatComboTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        combo.create(1, {0, 0, 80, 18}, &root);
        for (const char *text : {"a", "b", "c", "d"})
            combo.addItem(text);
        // The delegate is kept in a RefPtr field so it lives as long as the combo holds its raw
        // pointer.
        listener = MemberDelegate<Chosen, int>::create(&chosen, &Chosen::chose);
        combo.setSelectionListener(listener.get());
    }
    std::string shown()
    {
        std::string text;
        combo.getText(text);
        return text;
    }
    TestRoot root;
    FlatCombo combo;
    Chosen chosen;
    RefPtr<Delegate1<int>> listener;
};

TEST_F(FlatComboTest, SelectionOutOfRangeClearsIt)
{
    // setSelectedIndex returns the index it settled on: 2 selects and checks "c", while 4, past
    // the four entries, clears both the selection and the mark.
    EXPECT_EQ(combo.setSelectedIndex(2), 2);
    EXPECT_EQ(shown(), "c");
    EXPECT_TRUE(combo.menu().entries()[2].flags & MF_CHECKED);
    EXPECT_EQ(combo.setSelectedIndex(4), -1);
    EXPECT_EQ(shown(), "");
    EXPECT_FALSE(combo.menu().entries()[2].flags & MF_CHECKED);
    combo.setSelectedIndex(1);
    EXPECT_EQ(combo.setSelectedIndex(-1), -1);
    EXPECT_EQ(shown(), "");
    // With nothing selected, getSelectedText leaves its argument as it was.
    std::string selected = "untouched";
    combo.getSelectedText(selected);
    EXPECT_EQ(selected, "untouched");
}

TEST_F(FlatComboTest, RemovingKeepsTheSelectedEntryAndRenumbers)
{
    combo.setSelectedIndex(2); // "c"
    // removeItem returns the new count; removing "a" moves "c" from index 2 to 1, and the
    // selection follows it.
    EXPECT_EQ(combo.removeItem(0), 3);
    EXPECT_EQ(combo.getSelectedIndex(), 1);
    std::string selected;
    combo.getSelectedText(selected);
    EXPECT_EQ(selected, "c");
    const auto &entries = combo.menu().entries();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(entries[i].id, FlatCombo::kFirstItemId + i) << "ids follow positions";
    // Removing the selected entry at index 1 clears the selection and the shown text.
    EXPECT_EQ(combo.removeItem(1), 2);
    EXPECT_EQ(combo.getSelectedIndex(), -1) << "the selected entry went";
    EXPECT_EQ(shown(), "");
    // With two entries, index 2 is out of range, and −1 reports that nothing was removed.
    EXPECT_EQ(combo.removeItem(2), -1);
    // addItem returns the new entry's index, and its id is that of its position.
    EXPECT_EQ(combo.addItem("e"), 2);
    EXPECT_EQ(entries[2].id, FlatCombo::kFirstItemId + 2);
}

TEST_F(FlatComboTest, SteppingStopsAtTheEndsSilently)
{
    combo.setSelectedIndex(0);
    // Stepping back from the first entry changes nothing and tells no one, yet still returns true.
    EXPECT_TRUE(combo.step(-1));
    EXPECT_TRUE(chosen.indices.empty());
    combo.step(2);
    EXPECT_EQ(combo.getSelectedIndex(), 2);
    // step(5) from index 2 stops at the last index, 3; the next step(1) is silent, so the listener
    // heard only 2 and 3.
    combo.step(5);
    EXPECT_EQ(combo.getSelectedIndex(), 3);
    combo.step(1);
    EXPECT_EQ(chosen.indices, (std::vector<int>{2, 3}));
    MouseEvent wheel(EventId::MouseWheel);
    // A positive wheel delta steps back one entry, from 3 to 2.
    wheel.wheelDelta = 120; // away from the user: back
    combo.dispatchEvent(wheel);
    EXPECT_EQ(combo.getSelectedIndex(), 2);
    combo.removeAll();
    EXPECT_EQ(combo.getSelectedIndex(), -1);
    // With no entries, step still returns true.
    EXPECT_TRUE(combo.step(1));
}

TEST_F(FlatComboTest, BuiltMenuCarriesMarksDefaultAndOwner)
{
    combo.setSelectedIndex(1);
    // The sub-menu follows the four items, so it sits at position 4 of the built menu.
    FlatCombo::Menu *sub = combo.menu().appendSubMenu(0, "more");
    sub->appendItem(MF_STRING, 2000, "x");
    combo.menu().setSelectedId(0);
    HMENU menu = combo.menu().build();
    const std::vector<MenuItem> items = gui_test::readMenu(menu);
    ASSERT_EQ(items.size(), 5u);
    EXPECT_EQ(items[1].text, "b");
    // Ids follow positions, so "b" at index 1 has 1001, and only the selected entry is checked.
    EXPECT_EQ(items[1].id, 1001u);
    EXPECT_TRUE(items[1].state & MF_CHECKED);
    EXPECT_FALSE(items[0].state & MF_CHECKED);
    // The built menu's default item is position 0.
    EXPECT_EQ(GetMenuDefaultItem(menu, TRUE, 0), 0u);
    HMENU built = GetSubMenu(menu, 4);
    ASSERT_TRUE(built);
    EXPECT_EQ(GetMenuItemID(built, 0), 2000u);
    MENUINFO info{};
    info.cbSize = sizeof(info);
    info.fMask = MIM_MENUDATA;
    GetMenuInfo(built, &info);
    // Built sub-menus carry the combo, as a PopupMenuOwner, in their MIM_MENUDATA field.
    EXPECT_EQ(reinterpret_cast<PopupMenuOwner *>(info.dwMenuData), static_cast<PopupMenuOwner *>(&combo));
    DestroyMenu(menu);
}

TEST_F(FlatComboTest, RightClickTellsTheIndex)
{
    Chosen right;
    auto rightListener = MemberDelegate<Chosen, int>::create(&right, &Chosen::chose);
    combo.setRightClickListener(rightListener.get());
    // An id becomes an index by subtracting the first id, so 1003 gives 3; rightClicked itself
    // returns false.
    EXPECT_FALSE(combo.rightClicked(1003));
    EXPECT_EQ(right.indices, (std::vector<int>{3}));
}

// FlatMLCombo steps through the entries of its first sub-menu, starting from the checked one.
TEST(FlatMLComboTest, StepsThroughTheFirstSubMenu)
{
    FlatMLCombo combo;
    Chosen chosen;
    auto listener = MemberDelegate<Chosen, int>::create(&chosen, &Chosen::chose);
    combo.setSelectionListener(listener.get());
    FlatCombo::Menu *notes = combo.menu().appendSubMenu(0, "notes");
    // The listener hears an entry's id less 1000, as a choice from the menu
    // tells it.
    notes->appendItem(MF_STRING, 1036, "Kick");
    notes->appendItem(MF_STRING | MF_CHECKED, 1038, "Snare");
    notes->appendItem(MF_STRING, 1042, "Hat");
    // From the checked Snare, one step reaches Hat, and the listener hears 1042 − 1000 = 42.
    combo.step(1);
    EXPECT_EQ(chosen.indices, (std::vector<int>{42}));
    // Past the last entry the step is silent, and Hat stays checked.
    combo.step(1);
    EXPECT_EQ(chosen.indices.size(), 1u) << "at the end";
    EXPECT_TRUE(notes->entries()[2].flags & MF_CHECKED);
    // A step of −5 from Hat clamps at Kick, reports 36 and moves the check off Hat.
    combo.step(-5);
    EXPECT_EQ(chosen.indices.back(), 36);
    EXPECT_FALSE(notes->entries()[2].flags & MF_CHECKED);
}

TEST(FlatImageComboTest, UnknownTextShowsTheDefaultCell)
{
    TestRoot root(40, 20);
    FlatImageCombo combo;
    combo.create(1, {0, 0, 40, 20}, &root);
    RefPtr<OpaqueBitmap> cells =
        RefPtr<OpaqueBitmap>::adopt(OpaqueBitmap::load(MAKEINTRESOURCEA(IDB_TEST_CELLS)));
    // The strip names four cells of 8 by 8 pixels; cell 2 serves any text not in the list.
    combo.setImageStrip(4, {"red", "green", "blue", "yellow"}, cells.get(), 8, 8, 2, false);
    EXPECT_EQ(combo.cellIndexOf("green"), 1);
    // Lookup is by exact text, so "Green" falls back to the default cell 2.
    EXPECT_EQ(combo.cellIndexOf("Green"), 2) << "case matters";
    combo.addItem("green");
    combo.addItem("purple");
    // With an image strip set, added entries draw themselves.
    EXPECT_TRUE(combo.menu().entries()[0].item->wantsOwnerDraw());
    std::string text;
    combo.getItemText(text, 1);
    EXPECT_EQ(text, "purple");
    auto cellShown = [&](int index) {
        combo.setSelectedIndex(index);
        root.paintAll();
        // Pixel (6, 4) lies at (2, 2) inside the cell drawn at (4, 2).
        return root.canvas().pixel(6, 4); // the content starts at (4, 2)
    };
    EXPECT_EQ(cellShown(0), 0x00FF00u);
    // "purple" has no cell, so the default cell is drawn.
    EXPECT_EQ(cellShown(1), 0xFF0000u) << "no such cell: the default, blue";
}

} // namespace

namespace {

using namespace gui_test;

class FlatComboWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The combo is created in build so it belongs to the panel before the window opens.
        fixture.panel.build = [this](TestPanel &panel) {
            combo.create(1, {20, 20, 100, 18}, &panel);
            for (const char *text : {"a", "b", "c", "d"})
                combo.addItem(text);
            listener = MemberDelegate<Chosen, int>::create(&chosen, &Chosen::chose);
            combo.setSelectionListener(listener.get());
        };
        fixture.open();
        ASSERT_TRUE(IsWindow(fixture.panelWindow())) << "windows need a display";
        // Focusing the panel window lets the combo's own focus requests take effect.
        SetFocus(fixture.panelWindow());
    }
    void click()
    {
        // (30, 25) lies inside the combo placed at (20, 20) and sized 100 by 18.
        postMouse(fixture.panelWindow(), WM_LBUTTONDOWN, 30, 25, MK_LBUTTON);
        postMouse(fixture.panelWindow(), WM_LBUTTONUP, 30, 25);
        pump();
    }
    // Finds an item's id by its text; 0 when absent, the same answer a dismissed menu gives.
    static int idOf(const std::vector<MenuItem> &menu, const std::string &text)
    {
        for (const MenuItem &item : menu)
            if (item.text == text)
                return static_cast<int>(item.id);
        return 0;
    }

    PanelFixture fixture;
    FlatCombo combo;
    Chosen chosen;
    RefPtr<Delegate1<int>> listener;
};

TEST_F(FlatComboWindowTest, ChosenEntryIsSelectedAndTold)
{
    PopupAnswer answer([](const std::vector<MenuItem> &menu) { return idOf(menu, "c"); });
    click();
    ASSERT_EQ(answer.menus.size(), 1u);
    // The list opens under the combo: y 20 + 18 = 38 at its left edge, x 20.
    POINT corner{20, 38}; // the combo's bottom-left
    ClientToScreen(fixture.panelWindow(), &corner);
    EXPECT_EQ(answer.places[0].x, corner.x);
    EXPECT_EQ(answer.places[0].y, corner.y);
    // The id chosen for "c" maps back to index 2, which is selected and told once.
    EXPECT_EQ(combo.getSelectedIndex(), 2);
    EXPECT_EQ(chosen.indices, (std::vector<int>{2}));
    // The opening press also took the focus for the combo, and the list is closed by the time the
    // answer returns.
    EXPECT_TRUE(combo.isFocused()) << "the press took the focus";
    EXPECT_FALSE(combo.isOpen());
}

TEST_F(FlatComboWindowTest, AfterARemovalTheChosenEntryIsTheOneSelected)
{
    // After "a" is removed, "c" sits at index 1; choosing it by text still selects "c".
    combo.removeItem(0);
    PopupAnswer answer([](const std::vector<MenuItem> &menu) { return idOf(menu, "c"); });
    click();
    std::string selected;
    combo.getSelectedText(selected);
    EXPECT_EQ(selected, "c");
}

// The clock the combo reads while a ComboClock lives: the test sets it, so
// that a press is the closing one by the time the combo sees, however fast
// this machine runs the steps.
DWORD comboNow = 0;
// Returns comboNow; ComboClock points the executable's timeGetTime import here.
DWORD WINAPI readComboClock()
{
    return comboNow;
}
class ComboClock {
public:
    // original_ is what replaceImport hands back. Null leaves routed() false, and then the
    // destructor restores nothing.
    ComboClock()
        : original_(testing_support::replaceImport(
              GetModuleHandleA(nullptr), "timeGetTime",
              reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(readComboClock))))
    {
    }
    ~ComboClock()
    {
        if (original_)
            testing_support::replaceImport(GetModuleHandleA(nullptr), "timeGetTime", original_);
    }
    // Copying is deleted so the import is restored only once.
    ComboClock(const ComboClock &) = delete;
    ComboClock &operator=(const ComboClock &) = delete;
    bool routed() const { return original_ != nullptr; }

private:
    FARPROC original_;
};

TEST_F(FlatComboWindowTest, ClosingClickDoesNotReopen)
{
    ComboClock clock;
    ASSERT_TRUE(clock.routed());
    PopupAnswer answer(0); // dismissed
    // PopupAnswer(0) dismisses every menu, so the first click opens the list and it closes at
    // 100000.
    comboNow = 100000;
    click(); // the list closes at 100000
    // A press within the guard, here guard − 1 ms after the close, counts as the press that closed
    // the list and does not open it.
    comboNow += FlatCombo::kReopenGuardMs - 1;
    click(); // the press that closed it
    EXPECT_EQ(answer.menus.size(), 1u);
    // A press exactly the guard after the close opens the list again.
    comboNow += 1;
    click();
    EXPECT_EQ(answer.menus.size(), 2u) << "a press as long after the close as the guard opens it again";
}

TEST_F(FlatComboWindowTest, KeysAndWheelStepTheSelection)
{
    combo.requestFocus();
    combo.setSelectedIndex(1);
    // VK_ADD steps forward one, from 1 to 2.
    postKey(fixture.panelWindow(), WM_KEYDOWN, VK_ADD);
    pump();
    EXPECT_EQ(combo.getSelectedIndex(), 2);
    // 240 is two notches away from the user, so two steps back, from 2 to 0; −120 below is one
    // step forward, to 1.
    PostMessageA(fixture.panelWindow(), WM_MOUSEWHEEL, MAKEWPARAM(0, 240), 0); // away from the user: back
    pump();
    EXPECT_EQ(combo.getSelectedIndex(), 0);
    PostMessageA(fixture.panelWindow(), WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-120)), 0);
    pump();
    EXPECT_EQ(combo.getSelectedIndex(), 1);
    // Each step that changed the selection told the listener.
    EXPECT_EQ(chosen.indices, (std::vector<int>{2, 0, 1}));
}

// A self-drawn entry that notes when it draws and when it goes.
struct ItemLog {
    int drawn = 0;
    int destroyed = 0;
    // Counts destructions that happened while the combo reported its list open.
    int destroyedWhileOpen = 0;
};
class WatchedItem : public FlatCombo::Item {
public:
    WatchedItem(FlatCombo &combo, ItemLog &log, std::string text)
        : combo_(combo), log_(log), text_(std::move(text))
    {
    }
    ~WatchedItem() override
    {
        ++log_.destroyed;
        if (combo_.isOpen())
            ++log_.destroyedWhileOpen;
    }
    bool wantsOwnerDraw() const override { return true; }
    void getText(std::string &out) const override { out = text_; }
    void draw(GraphicsContext &gc, const Rect &rect, UINT) override
    {
        ++log_.drawn;
        gc.fillRectInColor(rect, 0xFFFFFF);
        gc.drawText(text_.c_str(), rect, DT_VCENTER | DT_SINGLELINE);
    }
    void measure(int &width, int &height) override
    {
        width = 60;
        height = 16;
    }

private:
    FlatCombo &combo_;
    ItemLog &log_;
    std::string text_;
};

void addWatched(FlatCombo &combo, ItemLog &log, const std::string &text)
{
    FlatCombo::Menu::Entry entry;
    // Taking the id from the current count keeps ids following positions, as addItem does.
    entry.id = FlatCombo::kFirstItemId + combo.getItemCount();
    // MF_OWNERDRAW makes the menu ask the item to measure and draw itself.
    entry.flags = MF_OWNERDRAW;
    entry.item = std::make_unique<WatchedItem>(combo, log, text);
    combo.menu().appendEntry(std::move(entry));
}

// Opens the real list with a press and returns when it closed.
void openRealList(HWND panel)
{
    // Only the press is posted, because a queued release could reach the menu loop and end it
    // early.
    postMouse(panel, WM_LBUTTONDOWN, 30, 25, MK_LBUTTON);
    MSG message;
    // Spins until the press is in the queue, then dispatches it directly; the handler runs the
    // modal menu loop, so DispatchMessageA returns only once the list has closed.
    while (!PeekMessageA(&message, panel, WM_LBUTTONDOWN, WM_LBUTTONDOWN, PM_REMOVE)) {
    }
    DispatchMessageA(&message);
}

TEST_F(FlatComboWindowTest, EntriesRefilledWhileTheListIsOpenLiveUntilItCloses)
{
    // Timer callbacks are captureless lambdas, so the state they share with the test is static and
    // is reset at the start of each run.
    static FlatCombo *open = nullptr;
    static ItemLog shown;
    static ItemLog refilled;
    static int drawnBeforeRefill = -1;
    static bool pictureWritten = false;
    open = &combo;
    shown = {};
    refilled = {};
    drawnBeforeRefill = -1;
    combo.removeAll();
    for (const char *text : {"one", "two", "three"})
        addWatched(combo, shown, text);
    // Inside the menu loop, once it has drawn: the entries are refilled,
    // then the menu draws again, then it closes. The safety timer only ends
    // a menu that never drew.
    const UINT_PTR refill = SetTimer(nullptr, 0, 20, [](HWND, UINT, UINT_PTR timer, DWORD) {
        // Waits until the menu has drawn at least once, so the refill happens while the list is
        // visible.
        if (shown.drawn == 0)
            return;
        KillTimer(nullptr, timer);
        drawnBeforeRefill = shown.drawn;
        // The old entries are replaced while the list is open; the items the open menu still shows
        // must live until it closes.
        open->removeAll();
        for (const char *text : {"uno", "dos", "tres"})
            addWatched(*open, refilled, text);
        pictureWritten = writeOpenMenuPicture("flat_combo_list_refilled_open");
        EndMenu();
    });
    // The long safety timer ends the menu if the refill never runs, so the test cannot hang.
    const UINT_PTR close = SetTimer(nullptr, 0, 30000, [](HWND, UINT, UINT_PTR, DWORD) { EndMenu(); });
    openRealList(fixture.panelWindow());
    KillTimer(nullptr, refill);
    KillTimer(nullptr, close);
    EXPECT_GT(drawnBeforeRefill, 0) << "the list was shown";
    // More draws after the refill show that the open menu kept drawing the old items, none of
    // which was destroyed while it showed them.
    EXPECT_GT(shown.drawn, drawnBeforeRefill) << "the open menu drew its entries after the refill";
    EXPECT_EQ(shown.destroyedWhileOpen, 0) << "the shown entries lived while the menu showed them";
    EXPECT_EQ(shown.destroyed, 3) << "and went when it closed";
    // The refilled entries survive the close and are now the combo's three entries.
    EXPECT_EQ(refilled.destroyed, 0);
    EXPECT_EQ(combo.getItemCount(), 3);
    EXPECT_FALSE(combo.isOpen());
    EXPECT_TRUE(pictureWritten);
}

TEST_F(FlatComboWindowTest, ChoiceFromEntriesThatWentWhileOpenIsDropped)
{
    combo.setSelectedIndex(3); // "d"
    // The answer removes "a" while the menu is open and picks "c" by the id it had when the menu
    // was built. That id now names "d", so the combo drops the choice and selects nothing new.
    PopupAnswer answer([this](const std::vector<MenuItem> &menu) {
        combo.removeItem(0);
        return idOf(menu, "c");
    });
    click();
    ASSERT_EQ(answer.menus.size(), 1u);
    EXPECT_TRUE(chosen.indices.empty()) << "\"c\" stands at another place now";
    std::string selected;
    combo.getSelectedText(selected);
    EXPECT_EQ(selected, "d");
}

TEST_F(FlatComboWindowTest, LosingTheFocusClosesTheOpenList)
{
    // The real menu loop; a timer takes the window focus from the panel.
    static TestPanel *panel = nullptr;
    static bool focusTaken = false;
    static bool endedBySafety = false;
    panel = &fixture.panel;
    focusTaken = endedBySafety = false;
    // After 100 ms the timer runs the panel's focus-lost path, as when another window takes the
    // focus.
    const UINT_PTR timer = SetTimer(nullptr, 0, 100, [](HWND, UINT, UINT_PTR timer, DWORD) {
        KillTimer(nullptr, timer);
        focusTaken = true;
        panel->fireWindowFocusLost();
    });
    // The flag tells whether this timer, rather than the focus loss, closed the menu.
    const UINT_PTR safety = SetTimer(nullptr, 0, 10000, [](HWND, UINT, UINT_PTR, DWORD) {
        endedBySafety = true;
        EndMenu();
    });
    // Only the press: the menu loop must not meet a queued release (or a
    // pump's own marker) before the focus goes.
    postMouse(fixture.panelWindow(), WM_LBUTTONDOWN, 30, 25, MK_LBUTTON);
    MSG message;
    while (!PeekMessageA(&message, fixture.panelWindow(), WM_LBUTTONDOWN, WM_LBUTTONDOWN, PM_REMOVE)) {
    }
    DispatchMessageA(&message); // opens the list and returns when it closed
    KillTimer(nullptr, timer);
    KillTimer(nullptr, safety);
    EXPECT_TRUE(focusTaken);
    EXPECT_FALSE(endedBySafety) << "closed by the focus loss, not the safety timer";
    EXPECT_FALSE(combo.isOpen());
    // No selection was made, and the combo lost its focus along with the window.
    EXPECT_EQ(combo.getSelectedIndex(), -1);
    EXPECT_FALSE(combo.isFocused());
}

// A panel that owns its combo, as the drummers' panels own theirs.
class ComboPanel : public TestPanel {
public:
    ComboPanel()
    {
        // The build closure captures this, so the combo is created in the panel's own window.
        build = [this](TestPanel &) {
            combo.create(1, {20, 20, 100, 18}, this);
            for (const char *text : {"a", "b", "c"})
                combo.addItem(text);
            listener = MemberDelegate<Chosen, int>::create(&chosen, &Chosen::chose);
            combo.setSelectionListener(listener.get());
        };
    }
    FlatCombo combo;
    Chosen chosen;
    RefPtr<Delegate1<int>> listener;
};

TEST(FlatComboGoneWindowTest, APanelDestroyedWhileItsListIsOpenIsNeverTouchedAgain)
{
    // The panel lives in storage of the test's own: once it is destroyed
    // the storage is filled with a mark, and anything written to it after
    // that (or a listener called through it) shows.
    constexpr unsigned char kGone = 0xA5;
    // Static aligned storage keeps the panel's memory readable after its destructor has run, so
    // writes after destruction can be detected.
    alignas(ComboPanel) static unsigned char storage[sizeof(ComboPanel)];
    static ComboPanel *panel = nullptr;
    static bool destroyed = false;
    static bool pictureWritten = false;
    static bool endedBySafety = false;
    destroyed = false;
    pictureWritten = false;
    endedBySafety = false;
    HostWindow host;
    // Placement new: the panel is destroyed by an explicit destructor call in the timer, never
    // through delete.
    panel = new (storage) ComboPanel;
    panel->createView(host.handle(), RECT{10, 10, 10 + TestPanel::kSize.cx, 10 + TestPanel::kSize.cy});
    pump();
    HWND window = panel->handle();
    ASSERT_TRUE(IsWindow(window)) << "windows need a display";
    SetFocus(window);
    // Inside the menu loop, once the list shows: the panel goes, as when
    // the host removes the plug-in.
    const UINT_PTR destroy = SetTimer(nullptr, 0, 20, [](HWND, UINT, UINT_PTR timer, DWORD) {
        // Looks up the thread's window of the menu class; the timer keeps returning until the list
        // is visible.
        HWND list = threadWindowOfClass("#32768");
        if (!list || !IsWindowVisible(list))
            return;
        KillTimer(nullptr, timer);
        pictureWritten =
            !testing_support::writeWindowPicture(list, "flat_combo_list_open_as_its_panel_goes").empty();
        // The panel is destroyed while the menu loop runs, and the storage is then filled with the
        // mark, so any later write by the combo or a listener changes some byte.
        panel->~ComboPanel();
        std::memset(storage, kGone, sizeof storage);
        destroyed = true;
    });
    const UINT_PTR safety = SetTimer(nullptr, 0, 10000, [](HWND, UINT, UINT_PTR, DWORD) {
        endedBySafety = true;
        EndMenu();
    });
    openRealList(window);
    KillTimer(nullptr, destroy);
    KillTimer(nullptr, safety);
    // If destroyed is false, the timer never saw the list, and the checks below would prove
    // nothing.
    ASSERT_TRUE(destroyed) << "the list never showed";
    EXPECT_FALSE(endedBySafety) << "the list ended with its combo, not by the safety timer";
    EXPECT_FALSE(IsWindow(window));
    // Every byte still holding the mark shows that nothing was written to the panel after its
    // destructor.
    EXPECT_EQ(std::count(storage, storage + sizeof storage, kGone), static_cast<long>(sizeof storage))
        << "the combo wrote to the panel after it was destroyed";
    EXPECT_TRUE(pictureWritten);
    pump();
}

} // namespace

namespace {

using namespace gui_test;

// Combos of 60 by 20 that end a long text with "...": one with a text,
// one empty to compare it with.
class FlatComboEllipsisWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Both combos share a size and the ellipsis setting, and only shown gets text, so any
        // difference between them is drawn text.
        fixture.panel.build = [this](TestPanel &panel) {
            shown.create(1, {20, 20, 60, 20}, &panel);
            shown.setEndEllipsis(true);
            empty.create(2, {20, 60, 60, 20}, &panel);
            empty.setEndEllipsis(true);
        };
        fixture.open();
        ASSERT_TRUE(IsWindow(fixture.panelWindow())) << "windows need a display";
    }

    PanelFixture fixture;
    FlatCombo shown;
    FlatCombo empty;
};

// A text too long for the combo says so and stops short of the corner
// triangle; the right nine pixels, where the triangle stands, look as in
// the empty combo.
TEST_F(FlatComboEllipsisWindowTest, ALongTextEndsBeforeTheCornerAndSaysItIsCut)
{
    // "Kit" fits within 60 pixels and "Straight Rock" does not; whole is what showsWholeText must
    // report for each.
    struct Case {
        const char *text;
        bool whole;
        const char *picture;
    } cases[] = {{"Kit", true, "framework_flat_combo_short_text"},
                 {"Straight Rock", false, "framework_flat_combo_long_text"}};
    for (const Case &c : cases) {
        shown.setText(c.text);
        EXPECT_EQ(shown.showsWholeText(), c.whole) << c.text;
        const testing_support::WindowPicture picture = testing_support::printWindow(fixture.panelWindow());
        EXPECT_FALSE(testing_support::writePicture(picture, c.picture).empty());
        int inCorner = 0, inText = 0;
        // Compares each pixel of the shown combo (rows 20..39) with the same pixel of the empty
        // one (rows 60..79), counting differences separately for the right nine columns and for
        // the rest.
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 60; ++x) {
                const bool differs = picture.at(20 + x, 20 + y) != picture.at(20 + x, 60 + y);
                (x >= 60 - 9 ? inCorner : inText) += differs;
            }
        // No differences in the last nine columns means the text stops before the corner triangle.
        EXPECT_EQ(inCorner, 0) << c.text << " runs under the corner";
        EXPECT_GT(inText, 0) << c.text << " is not drawn";
    }
    // An empty combo reports its text as whole.
    EXPECT_TRUE(empty.showsWholeText());
}

} // namespace
