// A slice's row in the panel: its keys with and without Ctrl, its context
// menu with the paste entry and the toggle texts, its commands, and its
// note, strokes, pattern and compose controls.
#include "base/message_box.h"
#include "base/string_stream.h"
#include "plugin/framework/gui/note_name_menus.h"
#include "plugin/slice/panel/panel_ids.h"
#include "plugin/slice/panel/tests/panel_fixture.h"
#include "plugin/slice/engine/slice_module.h"
#include "plugin/slice/plugin/loop_transfer.h"
#include "testing/clipboard_held.h"
#include "testing/sandbox.h"
#include "testing/screenshot.h"

#include <optional>

namespace {

using namespace Quorvane;
using namespace Quorvane::LoopSlice;
using namespace slice_panel_test;

// Tests one slice row of the panel through real clicks, posted keys and context menus, then reads
// the drummer's state, the row's controls and what plays. SetUp empties the clipboard so paste
// starts disabled. focusKick clicks the event bar of row 0, which shows slice 5. openMenu opens a
// row's menu through PopupAnswer, which sees the entries and can pick one by its exact text.
// Pattern tests write a kick part into the data folder with writeKickPart and pick it with
// chooseKickPart, which waits for the part combo to list it. EveryEditTest builds on this to check
// that each change of a slice makes loading another loop ask first.
class LooperViewTest : public PanelTest {
protected:
    void SetUp() override
    {
        PanelTest::SetUp();
        // If another program holds the clipboard, emptying it is skipped.
        if (OpenClipboard(nullptr)) {
            EmptyClipboard();
            CloseClipboard();
        }
    }
    // Row 0 shows slice 5; the mute test shows that row 1 is slice 4.
    Looper &kick() { return drummer().slice(5); }
    // Focuses the kick's row (a click on its event bar).
    void focusKick()
    {
        const POINT at = centre(panel().view(0).eventBar());
        click(at.x, at.y);
        // On failure, the message says which window was in front.
        ASSERT_EQ(panel().focusedSlice(), 0) << frontWindow();
    }
    // Which window is in front, when the panel has no focus: a window of
    // another program on the shared display takes the focus from it.
    std::string frontWindow() const
    {
        HWND front = GetForegroundWindow();
        // Reports which window class is in front and whether it belongs to this process.
        if (!front)
            return "no window in front";
        DWORD process = 0;
        GetWindowThreadProcessId(front, &process);
        char name[64] = {};
        GetClassNameA(front, name, sizeof name);
        return std::string("in front: ") + name +
               (process == GetCurrentProcessId() ? " of this program" : " of another program");
    }
    void press(WPARAM code, bool control)
    {
        // Ctrl is held only for this one key.
        gui_test::KeysDown held(control ? std::initializer_list<int>{VK_CONTROL}
                                        : std::initializer_list<int>{});
        key(code, code == VK_LEFT || code == VK_RIGHT || code == VK_UP || code == VK_DOWN);
    }
    // Opens the row's context menu; the answer picks an entry by text.
    std::vector<gui_test::MenuItem> openMenu(int row, const std::string &choose = {})
    {
        std::vector<gui_test::MenuItem> seen;
        // Gets every entry and returns the id of the first one whose text equals choose, or 0 when
        // none matches. Texts keep their & and tab shortcut, so the caller passes, for example,
        // "&Mute\tM".
        gui_test::PopupAnswer answer([&](const std::vector<gui_test::MenuItem> &menu) {
            seen = menu;
            for (const gui_test::MenuItem &item : menu)
                if (!choose.empty() && item.text == choose)
                    return static_cast<int>(item.id);
            return 0;
        });
        const POINT at = centre(panel().view(row).eventBar());
        // The move comes first so the right button lands over the bar.
        gui_test::postMouse(window(), WM_MOUSEMOVE, at.x, at.y);
        gui_test::postMouse(window(), WM_RBUTTONDOWN, at.x, at.y, MK_RBUTTON);
        gui_test::postMouse(window(), WM_RBUTTONUP, at.x, at.y);
        gui_test::pump();
        return seen;
    }
    // Chooses the kick's part by name once the library's watcher has
    // brought it to the part combo (which draws its items itself). The
    // watcher is given up to 10 s: a busy machine delays it.
    void chooseKickPart(const std::string &name)
    {
        LooperView &row = panel().view(0);
        int index = -1;
        // Reads every item text and pumps 50 ms between tries, for at most 200 tries.
        for (int i = 0; i < 200 && index < 0; ++i) {
            for (int item = 0; item < row.partCombo().getItemCount(); ++item) {
                std::string text;
                row.partCombo().getItemText(text, item);
                if (text == name)
                    index = item;
            }
            if (index < 0)
                gui_test::pumpFor(50);
        }
        ASSERT_GE(index, 0) << name;
        // The part combo opens as a popup menu, so the choice is made by the item's position.
        gui_test::PopupAnswer answer([index](const std::vector<gui_test::MenuItem> &menu) {
            return static_cast<int>(menu.at(static_cast<size_t>(index)).id);
        });
        const POINT at = centre(row.partCombo());
        click(at.x, at.y);
        // The kick's folder must end with the part name and a backslash, for example "Kick2\".
        ASSERT_EQ(kick().content()->folder.substr(kick().content()->folder.size() - name.size() - 1),
                  name + "\\");
    }
    std::vector<std::string> listed(FlatCombo &combo)
    {
        std::vector<std::string> texts;
        for (int i = 0; i < combo.getItemCount(); ++i) {
            std::string text;
            combo.getItemText(text, i);
            texts.push_back(text);
        }
        return texts;
    }
    std::vector<int32_t> kicks()
    {
        std::vector<int32_t> times;
        // Plays ticks 0 to 1919 in steps of 480 and keeps the times of note 36 only.
        for (const MfxEvent &e : slice_plugin_test::playWindows(drummer(), 0, 1919, 480))
            if (e.kind == MfxNote && e.note == 36)
                times.push_back(e.time);
        return times;
    }
    static const gui_test::MenuItem *find(const std::vector<gui_test::MenuItem> &menu, UINT id)
    {
        // The returned pointer points into menu and is valid only while that vector lives.
        for (const gui_test::MenuItem &item : menu)
            if (item.id == id)
                return &item;
        return nullptr;
    }
};

TEST_F(LooperViewTest, KeysWithAndWithoutCtrl)
{
    focusKick();
    struct Case {
        WPARAM key;
        bool control;
        bool muted;
        bool locked;
        bool soloActive;
    };
    // Cases run in order on the same row, and each expects the state left by those before it. For
    // example, the second 'M' unmutes what the first muted.
    const Case cases[] = {
        {'M', false, true, false, false},                                        // mute
        {'M', false, false, false, false},                                       // and again
        {'P', true, false, true, false},                                         // Ctrl+P: IDRC off (locked)
        {'P', false, false, true, false},                                        // P composes; the lock stays
        {'P', true, false, false, false},                                        // Ctrl+P again
        {'M', true, false, false, true},                                         // Ctrl+M: solo
        {'M', true, false, false, false},                                        // unsolo
        {VK_UP, false, false, false, false},                                     // passed on
        {VK_DOWN, true, false, false, false}, {'V', false, false, false, false}, // nothing without Ctrl
        {'C', false, false, false, false},
    };
    const std::string file = kick().content()->file;
    for (const Case &c : cases) {
        press(c.key, c.control);
        EXPECT_EQ(kick().content()->mute, c.muted) << c.key << " " << c.control;
        EXPECT_EQ(kick().isLocked(), c.locked) << c.key << " " << c.control;
        EXPECT_EQ(drummer().soloActive(), c.soloActive) << c.key << " " << c.control;
        EXPECT_EQ(kick().content()->file, file) << "the pattern stays";
        // A selected mute button means the slice sounds; a selected IDRC button means it is
        // locked.
        EXPECT_EQ(panel().view(0).muteButton().isSelected(), !c.muted);
        EXPECT_EQ(panel().view(0).idrcButton().isSelected(), c.locked);
    }
    EXPECT_EQ(panel().focusedSlice(), 0) << "Up and Down leave the slice";
}

TEST_F(LooperViewTest, XLetsAMutedSliceBeHeardWhileHeld)
{
    focusKick();
    press('M', false);
    ASSERT_TRUE(kick().content()->mute);
    // Posted straight to the panel window; auditioning lasts only from key down to key up.
    gui_test::postKey(window(), WM_KEYDOWN, 'X');
    gui_test::pump();
    EXPECT_TRUE(kick().isAuditioning());
    gui_test::postKey(window(), WM_KEYUP, 'X');
    gui_test::pump();
    EXPECT_FALSE(kick().isAuditioning());
    EXPECT_TRUE(kick().content()->mute) << "the mute never changed";
}

TEST_F(LooperViewTest, BackspaceClearsThePatternAndCtrlBackspaceTheLoop)
{
    focusKick();
    // The snare (slice 4) must hold events, or "the snare stays" would prove nothing.
    ASSERT_FALSE(drummer().slice(4).content()->events().empty());
    press(VK_BACK, false);
    EXPECT_TRUE(kick().content()->events().empty());
    EXPECT_FALSE(drummer().slice(4).content()->events().empty()) << "the snare stays";
    press(VK_BACK, true);
    // Ctrl+Backspace empties all six slices.
    for (int i = 0; i < 6; ++i)
        EXPECT_TRUE(drummer().slice(i).content()->events().empty()) << i;
}

TEST_F(LooperViewTest, TheMenuOffersPasteOnlyWhenALoopIsOnTheClipboard)
{
    std::vector<gui_test::MenuItem> menu = openMenu(0);
    const std::vector<std::string> texts = {"&Copy Loop",
                                            "P&aste Loop",
                                            "C&lear Loop",
                                            "",
                                            "&Mute\tM",
                                            "&Solo\tCtrl+M",
                                            "Compose &part",
                                            "&Disable IDRC for this part",
                                            "",
                                            "Cl&ear pattern",
                                            "",
                                            "Previous pattern",
                                            "Next pattern",
                                            "",
                                            "Previous Slice",
                                            "Next Slice"};
    // Sixteen entries; separators appear with empty text.
    ASSERT_EQ(menu.size(), texts.size());
    for (size_t i = 0; i < texts.size(); ++i)
        EXPECT_EQ(menu[i].text, texts[i]) << i;
    // Paste is at index 1 and is grayed while the clipboard holds no loop.
    EXPECT_TRUE(menu[1].state & MF_GRAYED) << "an empty clipboard: paste disabled";
    EXPECT_EQ(menu[0].id, static_cast<UINT>(ID_COPY_LOOP));
    EXPECT_EQ(menu[15].id, static_cast<UINT>(ID_NEXT_SLICE));

    // Copy in the kick's row: every row may paste now.
    openMenu(0, "&Copy Loop");
    // Copying from row 0 enables paste in the menu of another row, here row 3.
    menu = openMenu(3);
    ASSERT_NE(find(menu, ID_PASTE_LOOP), nullptr);
    EXPECT_FALSE(find(menu, ID_PASTE_LOOP)->state & MF_GRAYED);

    // The toggles read the buttons as the menu opens.
    openMenu(0, "&Mute\tM");
    EXPECT_TRUE(kick().content()->mute);
    openMenu(0, "&Disable IDRC for this part");
    EXPECT_TRUE(kick().isLocked());
    menu = openMenu(0);
    EXPECT_EQ(find(menu, ID_MUTE)->text, "Un&mute\tM");
    EXPECT_EQ(find(menu, ID_IDRC)->text, "&Enable IDRC for this part");

    // "Next Slice" moves the panel's focus.
    focusKick();
    // The kick had the focus, so Next Slice moves it from 0 to 1.
    openMenu(0, "Next Slice");
    EXPECT_EQ(panel().focusedSlice(), 1);
}

// Another program holding the clipboard open: Copy Loop, from the menu or
// with Ctrl+C, says so and why, and the clipboard keeps what it held.
TEST_F(LooperViewTest, ACopyToAClipboardHeldElsewhereSaysWhy)
{
    ASSERT_TRUE(OpenClipboard(nullptr));
    // Emptied first, so a failed copy must leave no loop format behind.
    EmptyClipboard();
    CloseClipboard();
    std::vector<std::string> told;
    setMessageBoxHook([&told](HWND, const char *text, const char *caption, UINT) {
        told.push_back(std::string(caption) + ": " + text);
        return IDOK;
    });
    {
        // For this block, another owner keeps the clipboard open, so both copies below fail.
        testing_support::ClipboardHeld held;
        ASSERT_TRUE(held.held());
        openMenu(0, "&Copy Loop");
        focusKick();
        press('C', true);
    }
    setMessageBoxHook({});
    const std::string heldText =
        "Vostrapellin: Can't copy to the clipboard.\nAnother program holds the clipboard "
        "open. Try again when it lets go of it; the clipboard holds what it held before.";
    // One message from the menu and one from Ctrl+C, each with its caption joined by ": ".
    EXPECT_EQ(told, (std::vector<std::string>{heldText, heldText}));
    EXPECT_FALSE(IsClipboardFormatAvailable(LoopTransfer::format()));
}

TEST_F(LooperViewTest, APastedLoopReplacesTheCombination)
{
    focusKick();
    press('C', true);
    const auto copied = kick().content()->events();
    press(VK_BACK, true);
    ASSERT_TRUE(kick().content()->events().empty());
    press('V', true);
    // Copy, clear the whole loop, paste: the kick gets back as many events as it had.
    EXPECT_EQ(kick().content()->events().size(), copied.size());
}

// Paste Loop, from the menu and with Ctrl+V, when the clipboard's loop
// cannot be read: the user reads why, and the loop stays as it was.
TEST_F(LooperViewTest, APasteThatCannotReadTheClipboardSaysWhy)
{
    std::string loop;
    {
        stringStream out(loop);
        // The loop record before any case; every failed paste must leave it as it is.
        ASSERT_TRUE(drummer().SaveLoop(out, false));
    }
    const struct {
        const char *what;
        UINT format;
        std::string bytes;
        bool held;
        // The menu offers Paste Loop only with a loop on the clipboard.
        bool fromMenu;
        std::string why;
    } cases[] = {
        {"damaged", LoopTransfer::format(), loop.substr(0, 30), false, true,
         "The clipboard's loop is damaged."},
        {"another kind", RegisterClipboardFormatA("Grindelvosket Fill"), loop, false, false,
         "The clipboard holds no loop."},
        {"held", LoopTransfer::format(), loop, true, true,
         "Another program holds the clipboard open. Try again when it lets go of it."},
    };
    std::vector<std::string> told;
    const MessageBoxHook before =
        setMessageBoxHook([&told](HWND, const char *text, const char *caption, UINT) {
            told.push_back(std::string(caption) + ": " + text);
            return IDOK;
        });
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Puts the case's bytes on the clipboard under the case's format.
        ASSERT_TRUE(testing_support::leaveOnClipboard(c.format, c.bytes));
        told.clear();
        {
            std::optional<testing_support::ClipboardHeld> held;
            if (c.held) {
                // Only the held case constructs the holder. It is destroyed at the end of this
                // block, which releases the clipboard before the checks.
                ASSERT_TRUE(held.emplace().held());
            }
            if (c.fromMenu)
                openMenu(0, "P&aste Loop");
            focusKick();
            press('V', true);
        }
        const std::string text =
            "Vostrapellin: Can't paste from the clipboard.\n" + c.why + "\nThe loop is as it was.";
        // Two messages when the menu was used as well, one otherwise. The case with another format
        // has no paste entry to choose.
        EXPECT_EQ(told, std::vector<std::string>(c.fromMenu ? 2 : 1, text));
        std::string now;
        stringStream out(now);
        ASSERT_TRUE(drummer().SaveLoop(out, false));
        EXPECT_EQ(now, loop) << "the loop as it was";
    }
    // Restores the hook the fixture had.
    setMessageBoxHook(before);
}

// A pattern's file name and the start ticks of its strokes.
struct KickPattern {
    const char *file;
    std::vector<int32_t> times;
};

// Kick patterns in a part of their own, beside the kit's one-pattern part
// the slices start in.
void writeKickPart(const std::string &name, const std::vector<KickPattern> &patterns)
{
    const std::string part = dataFolder() + "\\Patterns\\Kit\\1.Kick\\" + name;
    CreateDirectoryA(part.c_str(), nullptr);
    for (const KickPattern &pattern : patterns) {
        CMidiTrack track;
        // Each stroke is note 36 on channel 9, velocity 100, 60 ticks long, in a track of
        // resolution 480.
        track.setResolution(480);
        for (const int32_t time : pattern.times) {
            CMidiTrack::Event e;
            e.kind = CMidiTrack::Event::Note;
            e.channel = 9;
            e.time = time;
            e.data1 = 36;
            e.data2 = 100;
            e.duration = 60;
            track.insertEvent(e);
        }
        // saveSmfFile must return 0; any other result fails the test.
        ASSERT_EQ(track.saveSmfFile(part + "\\" + pattern.file), 0);
    }
    // Rescanned now rather than left to the library's watcher, whose news
    // can come late under Wine; the watcher has tests of its own.
    SliceModule::refreshPatternLibrary();
}

// Three patterns of two strokes each.
void writeKickPart()
{
    // Three patterns: strokes at 0 and 1440, at 0 and 720, and at 480 and 1440.
    writeKickPart("Kick2", {{"01_2_1000000000001000_0#Kick.mid", {0, 1440}},
                            {"02_2_1000001000000000_0#Kick.mid", {0, 720}},
                            {"03_2_0000100000001000_0#Kick.mid", {480, 1440}}});
}

TEST_F(LooperViewTest, APatternChosenOrSteppedIsWhatTheSlicePlays)
{
    writeKickPart();
    LooperView &row = panel().view(0);
    // The library's watcher brings the new part to the part combo (up to
    // 10 s on a busy machine).
    for (int i = 0; i < 200 && row.partCombo().getItemCount() < 2; ++i)
        gui_test::pumpFor(50);
    ASSERT_EQ(row.partCombo().getItemCount(), 2);
    {
        // The part combo draws its items itself: the second is "Kick2".
        std::string second;
        row.partCombo().getItemText(second, 1);
        ASSERT_EQ(second, "Kick2");
        gui_test::PopupAnswer answer(
            [](const std::vector<gui_test::MenuItem> &menu) { return static_cast<int>(menu.at(1).id); });
        const POINT at = centre(row.partCombo());
        click(at.x, at.y);
    }
    ASSERT_EQ(row.listedPatterns().size(), 3u);
    // Choosing 02 gives kicks at 0 and 720.
    chooseItem(row.patternCombo(), "02");
    EXPECT_EQ(kick().content()->file, "02_2_1000001000000000_0#Kick.mid");
    EXPECT_EQ(kicks(), (std::vector<int32_t>{0, 720}));
    const POINT next = centre(row.control(ID_NEXT_PATTERN));
    // Next from 02 goes to 03, with kicks at 480 and 1440.
    click(next.x, next.y);
    EXPECT_EQ(kick().content()->file, "03_2_0000100000001000_0#Kick.mid");
    EXPECT_EQ(kicks(), (std::vector<int32_t>{480, 1440}));
    std::string shown;
    row.patternCombo().getSelectedText(shown);
    EXPECT_EQ(shown, "03");
    const POINT previous = centre(row.control(ID_PREVIOUS_PATTERN));
    click(previous.x, previous.y);
    // Two steps back from 03 go through 02 to 01.
    click(previous.x, previous.y);
    EXPECT_EQ(kick().content()->file, "01_2_1000000000001000_0#Kick.mid");
    EXPECT_EQ(kicks(), (std::vector<int32_t>{0, 1440}));
}

// A pattern chosen in the combo that cannot be read (of no MIDI, or held
// by another program) leaves the slice empty, and the user is told which
// pattern and why.
TEST_F(LooperViewTest, AChosenPatternThatCannotBeReadIsNamedWithWhy)
{
    writeKickPart();
    LooperView &row = panel().view(0);
    for (int i = 0; i < 200 && row.partCombo().getItemCount() < 2; ++i)
        gui_test::pumpFor(50);
    ASSERT_EQ(row.partCombo().getItemCount(), 2);
    {
        gui_test::PopupAnswer answer(
            [](const std::vector<gui_test::MenuItem> &menu) { return static_cast<int>(menu.at(1).id); });
        const POINT at = centre(row.partCombo());
        click(at.x, at.y);
    }
    ASSERT_EQ(row.listedPatterns().size(), 3u);
    const std::string part = dataFolder() + "\\Patterns\\Kit\\1.Kick\\Kick2\\";
    // 02 becomes text that is no MIDI, and 03 is held without sharing until the end of the test.
    ASSERT_TRUE(testing_support::writeFile(part + "02_2_1000001000000000_0#Kick.mid", "hello\n"));
    HANDLE holder = CreateFileA((part + "03_2_0000100000001000_0#Kick.mid").c_str(), GENERIC_READ, 0, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    struct Case {
        const char *item;
        const char *file;
        const char *why;
    };
    const Case cases[] = {
        {"02", "02_2_1000001000000000_0#Kick.mid", "It is not a Standard MIDI File."},
        {"03", "03_2_0000100000001000_0#Kick.mid", "It cannot be read: Another program holds it."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.item);
        std::vector<std::string> asked;
        setMessageBoxHook([&asked](HWND, const char *text, const char *, UINT) {
            asked.push_back(text);
            return IDOK;
        });
        // Each case starts from the readable 01, so the choice is a real change.
        chooseItem(row.patternCombo(), "01");
        ASSERT_EQ(kick().content()->file, "01_2_1000000000001000_0#Kick.mid");
        chooseItem(row.patternCombo(), c.item);
        setMessageBoxHook({});
        // An unreadable pattern leaves the slice with no file and nothing to play.
        EXPECT_EQ(kick().content()->file, "") << "the slice holds no pattern";
        EXPECT_TRUE(kicks().empty());
        EXPECT_EQ(asked,
                  std::vector<std::string>{"The pattern\n\"Kit\\1.Kick\\Kick2\\" + std::string(c.file) +
                                           "\"\ncannot be read:\n" + c.why +
                                           "\nThe slice plays nothing until another pattern is chosen."});
    }
    CloseHandle(holder);
}

TEST_F(LooperViewTest, TheMuteButtonMutesAndWithCtrlOrTheRightButtonSolos)
{
    const POINT mute = centre(panel().view(1).muteButton());
    // Row 1's button acts on slice 4. A plain click mutes, and the button shows unselected.
    click(mute.x, mute.y);
    EXPECT_TRUE(drummer().slice(4).content()->mute);
    EXPECT_FALSE(panel().view(1).muteButton().isSelected());
    click(mute.x, mute.y);
    EXPECT_FALSE(drummer().slice(4).content()->mute);
    {
        gui_test::ControlKeyHeld control;
        click(mute.x, mute.y);
    }
    EXPECT_TRUE(drummer().slice(4).isSolo());
    EXPECT_TRUE(drummer().soloActive());
    // Waits out the double-click time so the right click is not paired with the Ctrl-click.
    waitOutDoubleClick();
    gui_test::postMouse(window(), WM_MOUSEMOVE, mute.x, mute.y);
    gui_test::postMouse(window(), WM_RBUTTONDOWN, mute.x, mute.y, MK_RBUTTON);
    gui_test::postMouse(window(), WM_RBUTTONUP, mute.x, mute.y);
    gui_test::pump();
    EXPECT_FALSE(drummer().soloActive()) << "the right button: unsolo";
    // Unsoloing leaves the mute off.
    EXPECT_FALSE(drummer().slice(4).content()->mute);
}

TEST_F(LooperViewTest, NextPatternWithCtrlStepsOnlyToPatternsThatKeepTheRules)
{
    writeKickPart();
    chooseKickPart("Kick2");
    LooperView &row = panel().view(0);
    chooseItem(row.patternCombo(), "01");
    ASSERT_EQ(kick().content()->file, "01_2_1000000000001000_0#Kick.mid");
    // A rule that the second pattern breaks.
    std::vector<std::string> asked;
    // Each candidate is handed to rules. A true result, here only for 02, makes the step pass it
    // by, so Ctrl+Next from 01 checks 02, skips it and keeps 03.
    drummer().rules = [&](const Looper &looper) {
        asked.push_back(looper.content()->file);
        return looper.content()->file == "02_2_1000001000000000_0#Kick.mid";
    };
    const POINT next = centre(row.control(ID_NEXT_PATTERN));
    const POINT previous = centre(row.control(ID_PREVIOUS_PATTERN));
    {
        gui_test::ControlKeyHeld control;
        click(next.x, next.y);
    }
    EXPECT_EQ(kick().content()->file, "03_2_0000100000001000_0#Kick.mid") << "the second skipped";
    EXPECT_EQ(asked, (std::vector<std::string>{"02_2_1000001000000000_0#Kick.mid",
                                               "03_2_0000100000001000_0#Kick.mid"}));
    EXPECT_EQ(kicks(), (std::vector<int32_t>{480, 1440}));
    // Without Ctrl the rules are not asked.
    asked.clear();
    // Without Ctrl, Previous from 03 lands on 02 without asking the rules.
    click(previous.x, previous.y);
    EXPECT_EQ(kick().content()->file, "02_2_1000001000000000_0#Kick.mid");
    EXPECT_TRUE(asked.empty());
    // The arrow keys step as the buttons do, Ctrl with them.
    focusKick();
    // Ctrl+Left from 02 asks once, for 01, and accepts it.
    press(VK_LEFT, true);
    EXPECT_EQ(kick().content()->file, "01_2_1000000000001000_0#Kick.mid");
    EXPECT_EQ(asked, (std::vector<std::string>{"01_2_1000000000001000_0#Kick.mid"}));
    press(VK_RIGHT, true);
    EXPECT_EQ(kick().content()->file, "03_2_0000100000001000_0#Kick.mid");
    // Right without Ctrl from the last pattern, 03, wraps to 01.
    press(VK_RIGHT, false);
    EXPECT_EQ(kick().content()->file, "01_2_1000000000001000_0#Kick.mid");
    // Cleared because the lambda refers to asked, which ends with this test.
    drummer().rules = nullptr;
}

TEST_F(LooperViewTest, TheStrokesCombosNarrowThePatternsToChooseFrom)
{
    writeKickPart("Kick3", {{"01_2_1000000010000000_0#Kick.mid", {0, 960}},
                            {"02_3_1000100010000000_0#Kick.mid", {0, 480, 960}},
                            {"03_4_1000100010001000_0#Kick.mid", {0, 480, 960, 1440}}});
    chooseKickPart("Kick3");
    LooperView &row = panel().view(0);
    // The stroke counts present, highest first; the whole range chosen.
    EXPECT_EQ(listed(row.strokesMax()), (std::vector<std::string>{"4", "3", "2"}));
    EXPECT_EQ(listed(row.strokesMin()), (std::vector<std::string>{"4", "3", "2"}));
    std::string shown;
    row.strokesMax().getSelectedText(shown);
    EXPECT_EQ(shown, "4");
    row.strokesMin().getSelectedText(shown);
    EXPECT_EQ(shown, "2");
    EXPECT_EQ(listed(row.patternCombo()), (std::vector<std::string>{"01", "02", "03"}));

    // Lowering max to 3 leaves out 03, the four-stroke pattern.
    chooseItem(row.strokesMax(), "3");
    EXPECT_EQ(kick().highestSecond(), 3);
    EXPECT_EQ(kick().lowestSecond(), 2);
    EXPECT_EQ(listed(row.patternCombo()), (std::vector<std::string>{"01", "02"}));
    // Stepping stays within the range.
    chooseItem(row.patternCombo(), "02");
    const POINT next = centre(row.control(ID_NEXT_PATTERN));
    // Next from 02 wraps to 01, because 03 is outside the range.
    click(next.x, next.y);
    EXPECT_EQ(kick().content()->file, "01_2_1000000010000000_0#Kick.mid") << "four strokes left out";
    EXPECT_EQ(kicks(), (std::vector<int32_t>{0, 960}));

    // Raising min to 3 leaves only 02, and max stays 3.
    chooseItem(row.strokesMin(), "3");
    EXPECT_EQ(kick().lowestSecond(), 3);
    EXPECT_EQ(kick().highestSecond(), 3);
    EXPECT_EQ(listed(row.patternCombo()), (std::vector<std::string>{"02"}));
    row.strokesMin().getSelectedText(shown);
    EXPECT_EQ(shown, "3");
}

TEST_F(LooperViewTest, TheNoteComboSetsTheSlicesSoundAndPreviewsNotes)
{
    mfx_testing::InputCallback heard;
    ASSERT_EQ(drummer().SetInputCallback(&heard), S_OK);
    LooperView &row = panel().view(0);
    std::string caption;
    row.noteCombo().getText(caption);
    // 36 is the General MIDI bass drum 1; choosing Acoustic Bass Drum maps 36 to 35 in the slice's
    // drum map.
    EXPECT_EQ(caption, "Bass Drum 1") << "the kick's sound, 36";
    chooseItem(row.noteCombo(), "Acoustic Bass Drum");
    EXPECT_EQ(kick().content()->drumMap.getNote(36), 35);
    row.noteCombo().getText(caption);
    EXPECT_EQ(caption, "Acoustic Bass Drum");
    std::vector<int> played;
    for (const MfxEvent &e : slice_plugin_test::playWindows(drummer(), 0, 1919, 480))
        if (e.kind == MfxNote && (e.note == 35 || e.note == 36))
            played.push_back(e.note);
    // The two kicks in ticks 0 to 1919 now play 35.
    EXPECT_EQ(played, (std::vector<int>{35, 35})) << "the kick plays the new sound";
    EXPECT_TRUE(heard.received.empty()) << "a choice is not previewed";
    // The second notification (a right click on an entry) plays its note.
    row.noteCombo().rightClicked(NoteNameMenus::noteMenuId(36, 40));
    ASSERT_EQ(heard.received.size(), 1u);
    const MfxEvent &note = heard.received[0].second;
    EXPECT_EQ(note.kind, MfxNote);
    EXPECT_EQ(note.note, 40);
    EXPECT_EQ(note.velocity, 110);
    EXPECT_EQ(note.channel, 9);
    EXPECT_EQ(note.duration, 960);
    EXPECT_EQ(kick().content()->drumMap.getNote(36), 35) << "a preview changes nothing";
    // Detaches the callback before heard goes away.
    EXPECT_EQ(drummer().SetInputCallback(nullptr), S_OK);
}

TEST_F(LooperViewTest, TheComposeButtonsComposeTheirSliceOrEveryEnabledOne)
{
    writeKickPart();
    chooseKickPart("Kick2");
    // The same draws on every run.
    drummer().seedRandom(12345);
    std::vector<std::string> files;
    for (int i = 0; i < 6; ++i)
        files.push_back(drummer().slice(i).content()->file);
    // Checks that slices 0 to 4 keep their starting files, so only the kick changed.
    const auto others = [&] {
        for (int i = 0; i < 5; ++i)
            if (drummer().slice(i).content()->file != files[static_cast<size_t>(i)])
                return false;
        return true;
    };
    // The row's button: a new pattern for the kick alone.
    drummer().calls.clear();
    const POINT compose = centre(panel().view(0).control(ID_COMPOSE));
    // Each of three clicks must give the kick a new file.
    for (int i = 0; i < 3; ++i) {
        const std::string before = kick().content()->file;
        click(compose.x, compose.y);
        EXPECT_NE(kick().content()->file, before) << i;
    }
    EXPECT_TRUE(others());
    EXPECT_EQ(drummer().calls.front(), "changed Vostrapellin::Random");
    // The panel's button leaves a slice with IDRC off as it is, and
    // composes it again once IDRC is on.
    const POINT composeAll{21 + 27 / 2, 259 + 51 / 2};
    // A locked kick keeps its file through compose-all; once unlocked, it gets a new one.
    drummer().slice(5).setLocked(true);
    const std::string locked = kick().content()->file;
    click(composeAll.x, composeAll.y);
    EXPECT_EQ(kick().content()->file, locked);
    drummer().slice(5).setLocked(false);
    click(composeAll.x, composeAll.y);
    EXPECT_NE(kick().content()->file, locked);
    EXPECT_TRUE(others());
}

// ---- Every change of a slice's content is an edit of the loop that plays

// A loop file chosen in the browser, then each way the panel changes a
// slice: choosing another loop file asks "Save edits to loop?" first (the
// user cancels and keeps the edits), whatever made the change. What the
// loop file does not hold (IDRC, solo) is no edit.
class EveryEditTest : public LooperViewTest {
protected:
    void SetUp() override
    {
        LooperViewTest::SetUp();
        setMessageBoxHook([this](HWND, const char *text, const char *, UINT) {
            asked.push_back(text);
            // IDCANCEL at "Save edits to loop?" keeps the edits and stops the load.
            return IDCANCEL;
        });
        writeKickPart();
        chooseKickPart("Kick2");
        // first is only a path here; each case saves to it. second.vpl, saved once, is what each
        // case tries to load.
        first = loopsFolder() + "\\first.vpl";
        ASSERT_TRUE(panel().browser().saveTo(loopsFolder() + "\\second.vpl"));
    }
    // The loop record of what plays, as a loop file would hold it.
    std::string loopBytes()
    {
        std::string bytes;
        stringStream out(bytes);
        // The bytes a loop file would hold, used to tell whether a change is an edit.
        EXPECT_TRUE(drummer().SaveLoop(out, false));
        return bytes;
    }
    void clickControl(int id, int row = 0)
    {
        const POINT at = centre(panel().view(row).control(id));
        click(at.x, at.y);
    }
    std::vector<std::string> asked;
    std::string first;
};

TEST_F(EveryEditTest, ChoosingAnotherLoopAsksAfterEveryChangeOfASlice)
{
    LooperView &row = panel().view(0);
    const auto anotherPattern = [&] {
        const std::string now = kick().content()->file.substr(0, 2);
        // Always a different item: 01 becomes 02, and anything else becomes 01.
        return std::string(now == "01" ? "02" : "01");
    };
    // The rules may keep the best try the draw began from: a few more.
    const auto composeUntilChanged = [&](const std::function<void()> &compose) {
        const std::string was = loopBytes();
        // At most 8 tries, stopping as soon as the loop bytes change.
        for (int i = 0; i < 8 && loopBytes() == was; ++i)
            compose();
    };
    const POINT composeAll{21 + 27 / 2, 259 + 51 / 2};
    // The centre of a rectangle at 384, 255, 58 by 18: (413, 264).
    const POINT reset{384 + 58 / 2, 255 + 18 / 2};
    struct Case {
        const char *change;
        bool edit;
        std::function<void()> make;
        std::function<void()> before;
    };
    const Case cases[] = {
        {"IDRC off and on", false, [&] { clickControl(ID_IDRC), clickControl(ID_IDRC); }, {}},
        {"solo and back (Ctrl+M twice)", false, [&] { focusKick(), press('M', true), press('M', true); }, {}},
        {"the next-pattern arrow", true, [&] { clickControl(ID_NEXT_PATTERN); }, {}},
        {"the previous-pattern arrow", true, [&] { clickControl(ID_PREVIOUS_PATTERN); }, {}},
        {"the Right key", true, [&] { focusKick(), press(VK_RIGHT, false); }, {}},
        {"the Left key", true, [&] { focusKick(), press(VK_LEFT, false); }, {}},
        {"the pattern combo", true, [&] { chooseItem(row.patternCombo(), anotherPattern()); }, {}},
        {"the compose button", true, [&] { composeUntilChanged([&] { clickControl(ID_COMPOSE); }); }, {}},
        {"the compose-all button",
         true,
         [&] { composeUntilChanged([&] { click(composeAll.x, composeAll.y); }); },
         {}},
        {"the part combo", true, [&] { chooseKickPart("Kick"); }, {}},
        {"the mute button", true, [&] { clickControl(ID_MUTE); }, {}},
        {"another variation size",
         true,
         [&] {
             // Picks variation button 1 when the level is 2, otherwise button 2, so the size
             // always changes.
             const POINT at = centre(panel().variationButton(drummer().patternLevel() == 2 ? 1 : 2));
             click(at.x, at.y);
         },
         {}},
        {"the note name combo", true, [&] { chooseItem(row.noteCombo(), "Acoustic Bass Drum"); }, {}},
        {"the parameter edit's keypad plus", true, [&] { clickControl(ID_PARAMETER), key(VK_ADD); }, {}},
        {"Ctrl+V (paste loop)", true, [&] { focusKick(), press('V', true); },
         [&] { focusKick(), press('C', true), press(VK_BACK, false); }},
        {"Backspace (clear pattern)", true, [&] { focusKick(), press(VK_BACK, false); }, {}},
        {"Ctrl+Backspace (clear loop)", true, [&] { focusKick(), press(VK_BACK, true); }, {}},
        {"Reset", true, [&] { click(reset.x, reset.y); },
         [&] { kick().setParam(Looper::VelocityOffset, 9); }},
        {"a note clicked into the event bar in edit mode", true,
         [&] {
             const Rect bar = row.eventBar().getRootBounds();
             click(bar.x + bar.width / 3, bar.y + bar.height / 2);
         },
         [&] { panel().onCommand(ID_EDIT); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.change);
        if (c.before)
            c.before();
        // What plays is first.vpl's loop, unedited.
        ASSERT_TRUE(panel().browser().saveTo(first));
        ASSERT_FALSE(drummer().loopEdited());
        const std::string firstBytes = testing_support::readFile(first);
        const std::string before = loopBytes();
        c.make();
        // The loop bytes change exactly for edits; IDRC and solo leave them alone.
        ASSERT_EQ(loopBytes() != before, c.edit) << "what a loop file would hold changed";
        asked.clear();
        chooseInTree("second");
        // Edits ask once, cancelled with IDCANCEL: first.vpl stays untouched and the changed bytes
        // remain.
        EXPECT_EQ(asked,
                  c.edit ? std::vector<std::string>{"Save edits to loop?"} : std::vector<std::string>{});
        EXPECT_EQ(testing_support::readFile(first), firstBytes);
        EXPECT_EQ(loopBytes() != before, c.edit) << "cancelled: the edits stay";
    }
}

// A loop file whose kick plays events the user edited names no pattern for
// it: loaded, the kick's pattern field keeps the number it showed rather
// than going blank.
TEST_F(EveryEditTest, ThePatternFieldOfALoadedEditedLoopKeepsItsNumber)
{
    LooperView &row = panel().view(0);
    setMessageBoxHook([this](HWND, const char *text, const char *, UINT) {
        asked.push_back(text);
        // IDNO drops unsaved edits, so loading goes on.
        return IDNO;
    });
    chooseItem(row.patternCombo(), "02");
    kick().addNote(480, 36, 77);
    const std::string edited = loopsFolder() + "\\edited.vpl";
    ASSERT_TRUE(panel().browser().saveTo(edited));
    // Once the note is added and saved, the kick's events name no pattern.
    ASSERT_TRUE(kick().content()->file.empty()) << "saved own events name no pattern";
    // Loading second first gives the pattern field a number to keep.
    chooseInTree("second");
    std::string shown;
    row.patternCombo().getSelectedText(shown);
    ASSERT_FALSE(shown.empty());
    chooseInTree("edited");
    ASSERT_TRUE(kick().content()->ownEvents);
    ASSERT_TRUE(kick().content()->file.empty());
    std::string after;
    row.patternCombo().getSelectedText(after);
    EXPECT_EQ(after, shown);
    // Neither load asked, because each came right after a save or a load with no edits between.
    EXPECT_TRUE(asked.empty());
    EXPECT_FALSE(testing_support::writeWindowPicture(window(), "slice_edited_loop_pattern_field").empty());
}

} // namespace
