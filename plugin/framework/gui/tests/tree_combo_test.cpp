/*
 * Drives CTreeCombo, its loop-folder naming and folder watcher, and FlatTreeCombo over a temporary
 * folder tree that each fixture's SetUp builds on disk. open() or SetUp puts the combo in a
 * HostWindow whose handler records WM_COMMAND codes and key messages. The handler also answers the
 * combo's questions: whether a folder is unchanged, and whether the parent takes an accelerator
 * key. Tests then post mouse, key and wheel messages and pump them, and check the combo's text,
 * its drop list and what the host recorded. The tree must be on disk before open(), because the
 * combo fills its list when it is created.
 */
#include "plugin/framework/gui/tree_combo.h"

#include "plugin/framework/gui/tests/gui_test_support.h"
#include "plugin/framework/gui/translate_accelerator.h"
#include "testing/folder_link.h"
#include "testing/sandbox.h"
#include "testing/screenshot.h"

#include <gtest/gtest.h>

namespace {

using namespace gui_test;
using namespace Quorvane;

// codes() keeps only the host's commands that carry this id.
constexpr UINT kComboId = 300;

// The content is a short placeholder. The tree picks files by their extension, so content does not
// matter here.
void makeFile(const std::string &path)
{
    testing_support::writeFile(path, "MThd");
}

class TreeComboWindowTest : public ::testing::Test {
protected:
    // A:      a1, a2, sub: s1
    // B:      b1
    // C:      (empty)
    // top, and readme.txt, which is no pattern
    void SetUp() override
    {
        const std::string root = folder.path();
        // A comes before A\sub, so the parent folder exists when the subfolder is made.
        for (const char *sub : {"A", "A\\sub", "B", "C"})
            CreateDirectoryA((root + "\\" + sub).c_str(), nullptr);
        for (const char *file :
             {"A\\a1.mid", "A\\a2.MID", "A\\sub\\s1.mid", "B\\b1.mid", "top.mid", "readme.txt"})
            makeFile(root + "\\" + file);
    }
    void open(int x = 40, int y = 40)
    {
        host = std::make_unique<HostWindow>(x, y, 260, 120);
        host->handler = [this](UINT message, WPARAM wParam, LPARAM lParam, bool &handled) -> LRESULT {
            // When the combo asks about a folder, its path is recorded. The answer is 1 while
            // unchanged is set, which makes the combo keep its current tree.
            if (message == CTreeCombo::folderUnchangedMessage() && lParam) {
                asked.push_back(reinterpret_cast<const char *>(lParam));
                handled = true;
                return unchanged ? 1 : 0;
            }
            (void)wParam;
            return 0;
        };
        combo = std::make_unique<CTreeCombo>(folder.path());
        // Creation fails on a machine without a display, so this is an assertion rather than a
        // skip.
        ASSERT_TRUE(combo->create(host->handle(), RECT{10, 10, 210, 32}, kComboId))
            << "windows need a display";
        pump();
    }
    CTreeDropList &list() { return combo->dropList(); }
    // Notification codes in order of arrival, ignoring any other control's commands.
    std::vector<WORD> codes() const
    {
        std::vector<WORD> result;
        for (const auto &[id, code] : host->commands)
            if (id == kComboId)
                result.push_back(code);
        return result;
    }
    // Posts only the key-down, with no key-up or character, and pumps it.
    void key(WPARAM key)
    {
        postKey(combo->handle(), WM_KEYDOWN, key);
        pump();
    }

    testing_support::TempFolder folder;
    std::unique_ptr<HostWindow> host;
    std::unique_ptr<CTreeCombo> combo;
    std::vector<std::string> asked;
    bool unchanged = false;
};

TEST_F(TreeComboWindowTest, TreeHoldsFoldersAndPatternFiles)
{
    open();
    HTREEITEM s1 = list().findItemByPath("A\\sub\\s1");
    ASSERT_TRUE(s1);
    EXPECT_TRUE(list().isFileItem(s1));
    EXPECT_EQ(list().getItemPath(s1), "A\\sub\\s1");
    EXPECT_TRUE(list().findItemByPath("A\\a2")) << "the extension in any case";
    EXPECT_FALSE(list().isFileItem(list().findItemByPath("A\\sub")));
    EXPECT_FALSE(list().findItemByPath("readme"));
    EXPECT_FALSE(list().findItemByPath("A\\nothing"));
    EXPECT_EQ(list().itemText(list().rootItem()), "A");
    // Splits at the first backslash: "A\\sub\\s1" gives {"A", "sub\\s1"}, and a name with no
    // backslash gives {"top", ""}.
    EXPECT_EQ(list().splitPath("A\\sub\\s1"), (std::pair<std::string, std::string>{"A", "sub\\s1"}));
    EXPECT_EQ(list().splitPath("top"), (std::pair<std::string, std::string>{"top", ""}));
}

TEST_F(TreeComboWindowTest, KeysStepThroughTheFiles)
{
    open();
    SetFocus(combo->handle());
    host->commands.clear();
    // Home goes to the first item, the folder A. Plus then moves only over files, in tree order.
    key(VK_HOME);
    EXPECT_EQ(combo->text(), "A");
    // The last "top" shows that plus on the last file stays there.
    const char *forward[] = {"A\\a1", "A\\a2", "A\\sub\\s1", "B\\b1", "top", "top"};
    for (const char *expected : forward) {
        key(VK_ADD);
        EXPECT_EQ(combo->text(), expected);
    }
    key(VK_SUBTRACT);
    // Minus from "top" passes the empty folder C and lands on B\b1.
    EXPECT_EQ(combo->text(), "B\\b1") << "back over the empty folder";
    key(VK_LEFT);
    EXPECT_EQ(combo->text(), "B");
    key(VK_RIGHT);
    EXPECT_EQ(combo->text(), "B\\b1");
    key(VK_RIGHT);
    EXPECT_EQ(combo->text(), "top") << "a file has no child: the next file";
    EXPECT_TRUE(codes().empty()) << "stepping tells nobody";

    // 'Q' and Ctrl with plus leave the text alone. The host records both as key-downs, so the
    // combo handed them on.
    key('Q');
    {
        ControlKeyHeld control;
        key(VK_ADD);
    }
    EXPECT_EQ(combo->text(), "top");
    std::vector<WPARAM> keyDowns;
    for (const auto &[message, pressed] : host->keyMessages)
        if (message == WM_KEYDOWN)
            keyDowns.push_back(pressed);
    EXPECT_EQ(keyDowns, (std::vector<WPARAM>{'Q', VK_ADD})) << "plus with Ctrl goes to the parent";
}

TEST_F(TreeComboWindowTest, WheelStepsByWholeNotches)
{
    open();
    combo->selectTreeItem(list().rootItem());
    // 119 is one short of a 120-unit notch, so the selection stays on A.
    PostMessageA(combo->handle(), WM_MOUSEWHEEL, MAKEWPARAM(0, 119), 0);
    pump();
    EXPECT_EQ(combo->text(), "A");
    // Negative deltas step forward: -240 is two notches, from A through a1 to a2.
    PostMessageA(combo->handle(), WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-240)), 0);
    pump();
    EXPECT_EQ(combo->text(), "A\\a2") << "two files on";
    PostMessageA(combo->handle(), WM_MOUSEWHEEL, MAKEWPARAM(0, 120), 0);
    pump();
    EXPECT_EQ(combo->text(), "A\\a1");
    // Ten notches forward, but stepping stops at the last file.
    PostMessageA(combo->handle(), WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-1200)), 0);
    pump();
    EXPECT_EQ(combo->text(), "top") << "stops at the end";
}

TEST_F(TreeComboWindowTest, ListOpensBelowOrAboveAndShiftsLeft)
{
    const int screenWidth = GetSystemMetrics(SM_CXSCREEN);
    const int screenHeight = GetSystemMetrics(SM_CYSCREEN);
    struct Case {
        int x;
        int y;
        bool above;
    };
    // Three cases: near the top left, close to the screen's bottom edge, and close to its right
    // edge.
    for (const Case &c :
         {Case{40, 40, false}, Case{40, screenHeight - 160, true}, Case{screenWidth - 150, 40, false}}) {
        open(c.x, c.y);
        RECT comboPlace{};
        GetWindowRect(combo->handle(), &comboPlace);
        postMouse(combo->handle(), WM_LBUTTONDOWN, 5, 5, MK_LBUTTON);
        pump();
        ASSERT_TRUE(combo->isDroppedDown());
        ASSERT_TRUE(IsWindowVisible(list().handle()));
        RECT listPlace{};
        GetWindowRect(list().handle(), &listPlace);
        EXPECT_EQ(listPlace.bottom - listPlace.top, 200);
        if (c.above)
            EXPECT_EQ(listPlace.bottom, comboPlace.top) << "near the bottom: above the combo";
        else
            EXPECT_EQ(listPlace.top, comboPlace.bottom);
        // The list's left edge is held at or left of screenWidth - 200. For example, a combo at
        // 1780 on a 1920-wide screen gives 1720.
        EXPECT_EQ(listPlace.left, std::min<int>(comboPlace.left, screenWidth - 200));
        EXPECT_FALSE(GetWindowLongPtrA(list().handle(), GWL_EXSTYLE) & WS_EX_TOPMOST);
        // Each case closes the list and drops both windows, so the next case opens a fresh host at
        // its own position.
        combo->closeWithoutChoice();
        combo.reset();
        host.reset();
    }
}

TEST_F(TreeComboWindowTest, ChoosingCancellingAndLosingTheFocusNotify)
{
    open();
    combo->selectTreeItem(list().findItemByPath("B\\b1"));
    host->commands.clear();

    postMouse(combo->handle(), WM_LBUTTONDOWN, 5, 5, MK_LBUTTON);
    pump();
    // An open list takes the focus from the combo.
    EXPECT_EQ(GetFocus(), list().handle());
    list().selectItem(list().findItemByPath("A\\a2"));
    postKey(list().handle(), WM_KEYDOWN, VK_RETURN);
    pump();
    EXPECT_FALSE(combo->isDroppedDown());
    EXPECT_FALSE(IsWindowVisible(list().handle()));
    EXPECT_TRUE(combo->lastCloseConfirmed());
    EXPECT_EQ(combo->text(), "A\\a2");
    EXPECT_EQ(GetFocus(), combo->handle());
    // Enter confirms: the drop-down opens, the choice ends with SELENDOK, and focus returns to the
    // combo.
    EXPECT_EQ(codes(), (std::vector<WORD>{CBN_DROPDOWN, CBN_SELENDOK, CBN_SETFOCUS}));
    EXPECT_FALSE(testing_support::writeWindowPicture(host->handle(), "tree_combo").empty());

    host->commands.clear();
    postMouse(combo->handle(), WM_LBUTTONDOWN, 5, 5, MK_LBUTTON);
    pump();
    EXPECT_FALSE(testing_support::writeWindowPicture(list().handle(), "tree_combo_list").empty());
    list().selectItem(list().findItemByPath("top"));
    postKey(list().handle(), WM_KEYDOWN, VK_ESCAPE);
    pump();
    EXPECT_FALSE(combo->lastCloseConfirmed());
    // Escape restores the selection the list had when it opened, not the item moved to before the
    // key.
    EXPECT_EQ(list().getSelectedPath(), "A\\a2") << "the selection when the list opened";
    EXPECT_EQ(combo->text(), "A\\a2");
    EXPECT_EQ(codes(), (std::vector<WORD>{CBN_DROPDOWN, CBN_SELENDCANCEL, CBN_SETFOCUS}));

    host->commands.clear();
    postMouse(combo->handle(), WM_LBUTTONDOWN, 5, 5, MK_LBUTTON);
    pump();
    // Moving the focus away closes the list with only KILLFOCUS after the drop-down, without a
    // SELENDOK or SELENDCANCEL.
    SetFocus(host->handle());
    pump();
    EXPECT_FALSE(combo->isDroppedDown());
    EXPECT_FALSE(IsWindowVisible(list().handle()));
    EXPECT_EQ(codes(), (std::vector<WORD>{CBN_DROPDOWN, CBN_KILLFOCUS}));
}

TEST_F(TreeComboWindowTest, ClickOnAFileChoosesIt)
{
    open();
    postMouse(combo->handle(), WM_LBUTTONDOWN, 5, 5, MK_LBUTTON);
    pump();
    HTREEITEM top = list().findItemByPath("top");
    RECT place{};
    ASSERT_TRUE(TreeView_GetItemRect(list().handle(), top, &place, TRUE));
    // The click falls two pixels into the item's text rect, at its vertical middle.
    postMouse(list().handle(), WM_LBUTTONDOWN, place.left + 2, (place.top + place.bottom) / 2, MK_LBUTTON);
    pump();
    EXPECT_FALSE(combo->isDroppedDown());
    EXPECT_EQ(combo->text(), "top");
}

TEST_F(TreeComboWindowTest, OpeningBringsTheTreeUpToDate)
{
    open();
    const std::string root = folder.path();
    // These changes are made after open(), so the tree does not hold them until it is brought up
    // to date.
    makeFile(root + "\\B\\b2.mid");
    DeleteFileA((root + "\\A\\a1.mid").c_str());
    RemoveDirectoryA((root + "\\C").c_str());
    makeFile(root + "\\C.mid"); // a folder became a file of that name
    unchanged = true;
    combo->dropDown();
    // Opening asks the parent once, about the root folder. Told nothing changed, the combo keeps
    // the old tree, which lacks b2.
    EXPECT_EQ(asked, (std::vector<std::string>{root})) << "the parent says nothing changed";
    EXPECT_FALSE(list().findItemByPath("B\\b2"));
    combo->closeWithoutChoice();

    unchanged = false;
    // Told the folder changed, the combo rescans: b2 appears, a1 is gone, and C is now a file.
    combo->dropDown();
    EXPECT_TRUE(list().findItemByPath("B\\b2"));
    EXPECT_FALSE(list().findItemByPath("A\\a1"));
    HTREEITEM c = list().findItemByPath("C");
    ASSERT_TRUE(c);
    EXPECT_TRUE(list().isFileItem(c));
    combo->closeWithoutChoice();
}

// A link back to the root folder is the root again: it is left out, when
// the tree is filled and when it is brought up to date.
TEST_F(TreeComboWindowTest, AFolderReachedAgainThroughALinkIsLeftOut)
{
    // The link, inside A, points back at the root folder.
    testing_support::FolderLink back(folder.path(), folder.path() + "\\A\\Back");
    ASSERT_TRUE(back.made()) << back.failure();
    open();
    EXPECT_TRUE(list().findItemByPath("A\\sub\\s1"));
    EXPECT_FALSE(list().findItemByPath("A\\Back")) << "the root folder again";
    combo->dropDown();
    EXPECT_TRUE(list().findItemByPath("A\\sub\\s1"));
    EXPECT_FALSE(list().findItemByPath("A\\Back"));
    combo->closeWithoutChoice();
}

// A link into a later sibling or a later cousin leaves the real folder
// where it is, when the tree is filled and when it is brought up to date;
// real folders that tell one place (two file systems under one drive can
// share an identity under Wine) are all there.
std::string onePlace(const std::string &)
{
    // The same string for every folder, so all folders seem to be one place. The test then checks
    // that no real folder is dropped.
    return "\\\\?\\Z:\\one";
}

TEST_F(TreeComboWindowTest, ARealFolderIsNeverLeftOutForALink)
{
    const std::string root = folder.path();
    CreateDirectoryA((root + "\\B\\deep").c_str(), nullptr);
    makeFile(root + "\\B\\deep\\d1.mid");
    testing_support::FolderLink toB(root + "\\B", root + "\\A\\ToB");
    testing_support::FolderLink toDeep(root + "\\B\\deep", root + "\\A\\ToDeep");
    ASSERT_TRUE(toB.made()) << toB.failure();
    ASSERT_TRUE(toDeep.made()) << toDeep.failure();
    const auto check = [&](const char *when) {
        SCOPED_TRACE(when);
        for (const char *real : {"A\\sub\\s1", "B\\b1", "B\\deep\\d1"})
            EXPECT_TRUE(list().findItemByPath(real)) << real;
        for (const char *link : {"A\\ToB", "A\\ToDeep"})
            EXPECT_FALSE(list().findItemByPath(link)) << link << " leads to a folder the tree holds";
    };
    open();
    check("filled");
    combo->dropDown();
    check("brought up to date");
    // Expanded only for the picture written next.
    for (HTREEITEM item :
         {list().findItemByPath("A"), list().findItemByPath("B"), list().findItemByPath("B\\deep")})
        TreeView_Expand(list().handle(), item, TVE_EXPAND);
    pump();
    EXPECT_FALSE(testing_support::writeWindowPicture(list().handle(), "tree_combo_behind_links").empty());
    combo->closeWithoutChoice();

    // The previous function is returned and put back right after the drop-down, so only this one
    // refresh uses onePlace.
    const auto real = DirectoryTrees::setRealFolderPathFunction(onePlace);
    combo->dropDown();
    DirectoryTrees::setRealFolderPathFunction(real);
    check("every folder telling one place");
    combo->closeWithoutChoice();
}

} // namespace

namespace {

// The loop folder combo's naming rules and its watcher, over the same tree.
class LoopFolderComboWindowTest : public TreeComboWindowTest {
protected:
    // Ends in a backslash, so a relative path can be appended directly.
    std::string root() const { return folder.path() + "\\"; }
    HTREEITEM item(const std::string &path) { return list().findItemByPath(path); }
    void select(const std::string &path)
    {
        HTREEITEM found = item(path);
        ASSERT_TRUE(found) << path;
        list().selectItem(found);
    }
    // Pumps until the list holds (or lacks) an item, a few seconds at most.
    bool waitFor(const std::string &path, bool present)
    {
        // 200 rounds of 50 ms each.
        for (int i = 0; i < 200; ++i) { // up to 10 s: the watcher runs at idle priority
            if ((item(path) != nullptr) == present)
                return true;
            pumpFor(50);
        }
        return false;
    }
};

TEST_F(LoopFolderComboWindowTest, AFreeNameIsTheFirstLoopNumberNotTaken)
{
    open();
    for (const char *file : {"C\\loop01.mid", "C\\loop02.mid", "B\\loop02.mid"})
        makeFile(root() + file);
    // Refreshed, so the loop files made after open() are in the tree before they are selected.
    list().refresh();
    struct Case {
        const char *selected;
        const char *name;
        const char *savePath;
    };
    // C holds loop01 and loop02, so its first free number is 03. B holds only loop02, so it gets
    // 01. A selected file gives its own name and path.
    const Case cases[] = {
        {"C", "loop03", "C\\loop03.mid"},
        {"B", "loop01", "B\\loop01.mid"},
        {"A\\a1", "a1", "A\\a1.mid"}, // a file: its own name
        {"A\\sub", "loop01", "A\\sub\\loop01.mid"},
    };
    for (const Case &c : cases) {
        select(c.selected);
        EXPECT_EQ(combo->selectedName(), c.name) << c.selected;
        EXPECT_EQ(combo->savePath(), root() + c.savePath) << c.selected;
    }
    // With nothing selected, the name is sought among the root's children, and the save path is in
    // the root.
    list().selectItem(nullptr);
    EXPECT_FALSE(combo->isFileSelected());
    EXPECT_EQ(combo->selectedName(), "loop01") << "among the root's children";
    EXPECT_EQ(combo->savePath(), root() + "loop01.mid");
}

TEST_F(LoopFolderComboWindowTest, PathsOfTheSelection)
{
    open();
    select("A\\sub\\s1");
    EXPECT_TRUE(combo->isFileSelected());
    EXPECT_EQ(combo->selectedPath(), root() + "A\\sub\\s1.mid");
    EXPECT_EQ(combo->selectedFolderPath(), root() + "A\\sub");
    select("B");
    EXPECT_FALSE(combo->isFileSelected());
    // For a folder, the selected path and the folder path are the same.
    EXPECT_EQ(combo->selectedPath(), root() + "B") << "a folder: no extension";
    EXPECT_EQ(combo->selectedFolderPath(), root() + "B");
}

TEST_F(LoopFolderComboWindowTest, SelectingAFullPathComparesWithoutCase)
{
    open();
    select("B\\b1");
    // Below another root: nothing is selected anew.
    EXPECT_EQ(combo->selectPath("C:\\elsewhere\\A\\a1.mid"), nullptr);
    EXPECT_EQ(list().selectedItem(), item("B\\b1"));
    // The root in other letters: found.
    std::string shouted = root() + "A\\a1.mid";
    for (char &c : shouted)
        c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    // Only the root's part stays upper case: the last 8 characters are put back as "A\\a1.mid".
    shouted.replace(shouted.size() - 8, 8, "A\\a1.mid");
    EXPECT_EQ(combo->selectPath(shouted), item("A\\a1"));
    EXPECT_EQ(list().selectedItem(), item("A\\a1"));
    // A path that stops early selects the last item found on its way.
    EXPECT_EQ(combo->selectPath(root() + "A\\sub\\gone.mid"), item("A\\sub"));
}

TEST_F(LoopFolderComboWindowTest, TheWatcherShowsNamesChangedOnDisk)
{
    open();
    ASSERT_TRUE(list().isWatching());
    // At once after the list was made: nothing is missed while the watcher
    // starts.
    makeFile(root() + "C\\new.mid");
    // The file is made at once, so a watcher that started late would miss it.
    EXPECT_TRUE(waitFor("C\\new", true)) << "created";
    MoveFileA((root() + "C\\new.mid").c_str(), (root() + "C\\renamed.mid").c_str());
    EXPECT_TRUE(waitFor("C\\renamed", true)) << "renamed";
    // The rename shows as a new name and the old name's removal.
    EXPECT_TRUE(waitFor("C\\new", false));
    DeleteFileA((root() + "A\\a1.mid").c_str());
    EXPECT_TRUE(waitFor("A\\a1", false)) << "deleted";
    char current[MAX_PATH] = {};
    GetCurrentDirectoryA(MAX_PATH, current);
    // The current directory is read before and after, to show that refresh leaves it unchanged.
    list().refresh();
    char after[MAX_PATH] = {};
    GetCurrentDirectoryA(MAX_PATH, after);
    EXPECT_STREQ(after, current) << "the refresh never moves the process's current folder";
    // Destroying the combo waits for the watcher to end.
    combo.reset();
}

// A list made again over the same folders, while another watch lives
// elsewhere, still sees a change two levels down.
TEST_F(LoopFolderComboWindowTest, TheWatcherOfAListMadeAgainSeesAChangeTwoLevelsDown)
{
    testing_support::TempFolder elsewhere;
    // A change watch held open on another folder for the whole test.
    const HANDLE other =
        FindFirstChangeNotificationA(elsewhere.path().c_str(), TRUE, FILE_NOTIFY_CHANGE_FILE_NAME);
    ASSERT_NE(other, INVALID_HANDLE_VALUE);
    for (const char *file : {"A\\sub\\first.mid", "A\\sub\\second.mid"}) {
        SCOPED_TRACE(file);
        // Each round drops the previous combo and host before open() makes new ones over the same
        // folders.
        combo.reset();
        host.reset();
        open();
        ASSERT_TRUE(list().isWatching());
        makeFile(root() + file);
        // Drops ".mid", the last 4 characters, to get the item's path.
        const std::string item = std::string(file).substr(0, std::string(file).size() - 4);
        EXPECT_TRUE(waitFor(item, true));
    }
    FindCloseChangeNotification(other);
}

} // namespace

namespace {

// The flat combo made over a dialog item, as the loop browser has it: the
// parent's keys take the digit 2 (as a panel's quick pad key would).
class FlatTreeComboWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Two files in A, so that a plus step from a1 lands on a2.
        const std::string root = folder.path();
        CreateDirectoryA((root + "\\A").c_str(), nullptr);
        for (const char *file : {"A\\a1.mid", "A\\a2.mid"})
            makeFile(root + "\\" + file);
        host = std::make_unique<HostWindow>(40, 40, 260, 120);
        host->handler = [this](UINT message, WPARAM wParam, LPARAM, bool &handled) -> LRESULT {
            // Records the offered key from wParam's high word. It takes only the panel's key for
            // '2', answering 1, and declines every other key.
            if (message == translateAcceleratorMessage()) {
                offered.push_back(HIWORD(wParam));
                handled = true;
                return wParam == keyForPanel('2') ? 1 : 0;
            }
            // On the name-entered command, the combo's text at that moment is recorded as the
            // entered name.
            if (message == WM_COMMAND && HIWORD(wParam) == FlatTreeCombo::kNameEntered)
                entered.push_back(combo->text());
            return 0;
        };
        // A real dropdown-list combobox with id kComboId, the dialog item that createOver works
        // from.
        ASSERT_TRUE(CreateWindowExA(0, "COMBOBOX", "", WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST, 10, 10, 150,
                                    100, host->handle(), reinterpret_cast<HMENU>(UINT_PTR{kComboId}), nullptr,
                                    nullptr))
            << "windows need a display";
        combo = std::make_unique<FlatTreeCombo>(folder.path());
        ASSERT_TRUE(combo->createOver(kComboId, host->handle()));
        // a1 is selected, so "a1" is the text shown until a name is opened.
        combo->selectTreeItem(combo->dropList().findItemByPath("A\\a1"));
        SetFocus(combo->handle());
        pump();
        // Offers made while the combo was created and focused are dropped, so only the test's own
        // keys count.
        offered.clear();
    }
    // A key as the user presses it: its character follows the key-down.
    void press(WPARAM key)
    {
        postKey(combo->handle(), WM_KEYDOWN, key);
        postKey(combo->handle(), WM_KEYUP, key);
        pump();
    }
    void type(const std::string &keys)
    {
        for (char key : keys)
            press(static_cast<WPARAM>(key));
    }
    // A click into the combo's text, left of its arrow.
    void openName()
    {
        // Confirms that x 5 is in the text part and not on the arrow.
        ASSERT_FALSE(combo->onArrow(5));
        postMouse(combo->handle(), WM_LBUTTONDOWN, 5, 5, MK_LBUTTON);
        postMouse(combo->handle(), WM_LBUTTONUP, 5, 5);
        pump();
    }
    std::vector<WPARAM> keysToTheParent() const
    {
        std::vector<WPARAM> keys;
        for (const auto &[message, key] : host->keyMessages)
            if (message == WM_KEYDOWN)
                keys.push_back(key);
        return keys;
    }

    testing_support::TempFolder folder;
    std::unique_ptr<HostWindow> host;
    std::unique_ptr<FlatTreeCombo> combo;
    std::vector<WPARAM> offered;
    std::vector<std::string> entered;
};

TEST_F(FlatTreeComboWindowTest, ATypedNameIsToldWithEnter)
{
    EXPECT_FALSE(testing_support::writeWindowPicture(combo->handle(), "flat_tree_combo_focused").empty());
    // Before a name is opened every key is the combo's and the parent's:
    // the parent's keys first, then the parent as a key-down.
    press('2');
    type("FU");
    EXPECT_EQ(combo->text(), "a1") << "nothing typed";
    EXPECT_FALSE(combo->isNaming());
    // Every key is offered to the parent first.
    EXPECT_EQ(offered, (std::vector<WPARAM>{'2', 'F', 'U'}));
    // '2' was taken as an accelerator, so only F and U reach the parent as key-downs.
    EXPECT_EQ(keysToTheParent(), (std::vector<WPARAM>{'F', 'U'}));
    // Before a name is opened, the combo does not report DLGC_HASSETSEL.
    EXPECT_EQ(SendMessageA(combo->handle(), WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL, 0);
    // A click into the text opens a name: the shown one is marked and the
    // first character replaces it; from then on every character key types,
    // digits too, unasked.
    openName();
    EXPECT_TRUE(combo->isNaming());
    EXPECT_EQ(combo->text(), "a1");
    EXPECT_EQ(SendMessageA(combo->handle(), WM_GETDLGCODE, 0, 0),
              DLGC_WANTALLKEYS | DLGC_WANTCHARS | DLGC_HASSETSEL)
        << "it takes text as an edit field does";
    EXPECT_FALSE(testing_support::writeWindowPicture(combo->handle(), "flat_tree_combo_name_opened").empty());
    type("FUNK");
    EXPECT_TRUE(combo->isNaming());
    // The virtual keys are pressed without Shift, so the characters typed are lower case.
    EXPECT_EQ(combo->text(), "funk");
    offered.clear();
    type("22");
    EXPECT_EQ(combo->text(), "funk22");
    EXPECT_TRUE(offered.empty()) << "a name's keys are the name's";
    press(VK_BACK);
    press(VK_SPACE);
    press('Y');
    // Backspace removes the second 2, then a space and y are added.
    EXPECT_EQ(combo->text(), "funk2 y");
    EXPECT_FALSE(testing_support::writeWindowPicture(combo->handle(), "flat_tree_combo_naming").empty());
    // Keys that type nothing go on as before.
    press(VK_F2);
    EXPECT_EQ(keysToTheParent(), (std::vector<WPARAM>{'F', 'U', VK_F2}));
    EXPECT_EQ(combo->text(), "funk2 y");
    EXPECT_TRUE(entered.empty());
    press(VK_RETURN);
    EXPECT_EQ(entered, (std::vector<std::string>{"funk2 y"})) << "the parent reads the name as the text";
    // The host shows nothing else after the name is told, so naming goes on with the typed text.
    EXPECT_TRUE(combo->isNaming()) << "a parent that shows nothing else leaves it for another try";
    EXPECT_EQ(combo->text(), "funk2 y");
    press(VK_ESCAPE);
    // Escape ends the name, and the text shows the selected a1 again.
    EXPECT_EQ(combo->text(), "a1") << "then the selection shows again";
    EXPECT_EQ(keysToTheParent(), (std::vector<WPARAM>{'F', 'U', VK_F2}))
        << "no key of the name reached the parent";
}

TEST_F(FlatTreeComboWindowTest, EscapeOrLeavingEndsTheNameAndStepsStayTheCombos)
{
    openName();
    type("X");
    EXPECT_EQ(combo->text(), "x");
    press(VK_ESCAPE);
    EXPECT_FALSE(combo->isNaming());
    EXPECT_EQ(combo->text(), "a1");
    openName();
    type("Y");
    SetFocus(host->handle());
    pump();
    EXPECT_FALSE(combo->isNaming()) << "the focus went elsewhere";
    EXPECT_EQ(combo->text(), "a1");
    SetFocus(combo->handle());
    // Backspace clears the marked name to begin a new one.
    openName();
    // The first key after a name is opened replaces the marked text. Backspace clears it to an
    // empty name.
    press(VK_BACK);
    EXPECT_TRUE(combo->isNaming());
    EXPECT_EQ(combo->text(), "");
    press(VK_ESCAPE);
    // Numeric-pad plus still steps (its '+' is not typed), and with Ctrl a
    // letter types nothing.
    press(VK_ADD);
    // Plus steps from a1 to a2 without opening a name.
    EXPECT_EQ(combo->text(), "a2");
    EXPECT_FALSE(combo->isNaming());
    {
        KeysDown control({VK_CONTROL});
        press('Z');
    }
    // With Ctrl held, Z types nothing and leaves the selection as it was.
    EXPECT_EQ(combo->text(), "a2");
    EXPECT_FALSE(combo->isNaming());
    EXPECT_TRUE(entered.empty());
}

} // namespace
