// The patterns view inside the editor: listing, sorting and filtering the
// library's patterns, choosing one (and what happens to unsaved edits),
// dropping files and MIDI data on it, its menus and the renames. The tests
// work in a folder of their own ("Mine") and remove it afterwards.
#include "plugin/fill/panel/tests/panel_fixture.h"

#include "base/message_box.h"
#include "base/system_error_text.h"
#include "plugin/fill/engine/fill_module.h"
#include "plugin/fill/engine/grindelvosket.h"
#include "plugin/fill/panel/panel_ids.h"
#include "plugin/fill/plugin/fill_transfer.h"
#include "plugin/framework/gui/tests/dialog_steps.h"
#include "plugin/framework/gui/user_steps.h"
#include "testing/freed_memory.h"
#include "testing/import_table.h"
#include "testing/message_wait.h"
#include "testing/realtime_counters.h"
#include "testing/sandbox.h"
#include "testing/screenshot.h"

#include <commctrl.h>

#include <filesystem>
#include <functional>
#include <optional>

namespace panel_test {
namespace {

using namespace Quorvane;
using gui_test::pump;

// A one-bar pattern at a tempo: a kick on each beat.
void writePattern(const std::string &path, int bpm, int velocity = 100)
{
    // The track counts 480 ticks to a quarter note, so the four kicks fall on ticks 0, 480, 960
    // and 1440, one bar of four beats.
    CMidiTrack track;
    track.setResolution(480);
    // Standard MIDI Files keep tempo as microseconds per quarter note: 120 bpm gives 60000000 /
    // 120 = 500000, and 96 bpm gives 625000.
    track.setTempo(60000000 / bpm);
    for (int beat = 0; beat < 4; ++beat) {
        CMidiTrack::Event e;
        e.time = beat * 480;
        e.kind = CMidiTrack::Event::Note;
        // Channel 9, counted from zero, is the General MIDI percussion channel, where note 36 is
        // the bass drum.
        e.channel = 9;
        e.data1 = 36;
        e.data2 = static_cast<uint8_t>(velocity);
        // 60 ticks at 480 to the quarter is a thirty-second note, so no kick overlaps the next.
        e.duration = 60;
        track.insertEvent(e);
    }
    track.refreshStatistics();
    // ASSERT_EQ returns only from this helper: a failed save is reported, but the calling test
    // goes on without the file.
    ASSERT_EQ(track.saveSmfFile(path), 0) << path;
}

// Message boxes answered with a fixed button, and recorded.
class Answers {
public:
    // Each message box shown while the hook is in place is noted as "caption: text" and answered
    // with button, whatever its style; the hook refers to this object, so it must outlive every
    // box it answers.
    explicit Answers(int button)
    {
        setMessageBoxHook([this, button](HWND, const char *text, const char *caption, UINT) {
            asked.push_back(std::string(caption) + ": " + text);
            return button;
        });
    }
    // The boxes in the order they were shown, for example "Grindelvosket: Save edits?".
    std::vector<std::string> asked;
};

// Works in a "Mine" folder of the starter library, empty at the start of each test and removed at
// its end; its helpers read the view's list and tree controls directly and post input to them.
class PatternsViewWindowTest : public PanelTest {
protected:
    void SetUp() override
    {
        PanelTest::SetUp();
        // Emptied first, so patterns left by a run that stopped before its TearDown are not
        // listed.
        std::filesystem::remove_all(mine());
        std::filesystem::create_directories(mine());
    }
    void TearDown() override
    {
        std::filesystem::remove_all(mine());
        // The library is read again once "Mine" is gone, so later tests do not find its patterns
        // in it.
        FillModule::refreshPatternLibrary();
        PanelTest::TearDown();
    }

    static std::string mine() { return fillsFolder() + "\\Mine"; }
    // The library read again and the view showing folder.
    void show(const std::string &folder)
    {
        // The module's library is read first and the view refreshed from it, so patterns written
        // since the last read appear before the folder is selected.
        FillModule::refreshPatternLibrary();
        patterns().refresh();
        patterns().selectFolder(folder);
        pump();
    }
    HWND list() { return patterns().listWindow(); }
    HWND tree() { return patterns().treeWindow(); }
    // Column c of every row, in the order the view shows them now; sorting and filtering change
    // that order and that count.
    std::vector<std::string> column(int c)
    {
        std::vector<std::string> cells;
        for (int i = 0; i < patterns().itemCount(); ++i)
            cells.push_back(patterns().cellText(i, c));
        return cells;
    }
    // The first row whose column 0 holds name, or -1 when none does; callers that need a row check
    // it with ASSERT_GE.
    int itemNamed(const std::string &name)
    {
        for (int i = 0; i < patterns().itemCount(); ++i)
            if (patterns().cellText(i, 0) == name)
                return i;
        return -1;
    }
    void clickItem(int item)
    {
        // LVIR_LABEL gives the label's rectangle, and the click goes 4 pixels into it at its
        // middle height, so it hits the item rather than the gap between rows.
        RECT area{};
        ListView_GetItemRect(list(), item, &area, LVIR_LABEL);
        const int x = area.left + 4;
        const int y = (area.top + area.bottom) / 2;
        gui_test::postMouse(list(), WM_LBUTTONDOWN, x, y, MK_LBUTTON);
        gui_test::postMouse(list(), WM_LBUTTONUP, x, y);
        pump();
        pump();
    }
    void clickHeader(int column)
    {
        // The header is a child window of the list view; a move, press and release at the middle
        // of one of its items is taken as a click on that column.
        HWND header = ListView_GetHeader(list());
        RECT area{};
        Header_GetItemRect(header, column, &area);
        const int x = (area.left + area.right) / 2;
        const int y = (area.top + area.bottom) / 2;
        gui_test::postMouse(header, WM_MOUSEMOVE, x, y);
        gui_test::postMouse(header, WM_LBUTTONDOWN, x, y, MK_LBUTTON);
        gui_test::postMouse(header, WM_LBUTTONUP, x, y);
        pump();
    }
    HTREEITEM treeItem(const std::string &text) { return gui_test::findTreeItem(tree(), text); }
    // The screen point in the middle of a tree item's label.
    POINTL onTreeItem(HTREEITEM item)
    {
        // TRUE asks for the label's rectangle alone, not the whole row.
        RECT area{};
        TreeView_GetItemRect(tree(), item, &area, TRUE);
        POINT point{(area.left + area.right) / 2, (area.top + area.bottom) / 2};
        // IDropTarget takes points in screen coordinates, so the client point is converted before
        // it is returned as a POINTL.
        ClientToScreen(tree(), &point);
        return {point.x, point.y};
    }
    // A right click on a window at a client point, the cursor there. What
    // opens a modal dialog runs the queued messages rather than a pump: the
    // dialog's own loop would take the pump's closing message.
    void rightClickOn(HWND target, POINT client, bool opensDialog = false)
    {
        // Screen coordinates are needed only for SetCursorPos; the posted messages carry the
        // client point.
        POINT screen = client;
        ClientToScreen(target, &screen);
        SetCursorPos(screen.x, screen.y);
        gui_test::postMouse(target, WM_RBUTTONDOWN, client.x, client.y, MK_RBUTTON);
        gui_test::postMouse(target, WM_RBUTTONUP, client.x, client.y);
        if (opensDialog)
            testing_support::runQueuedMessages();
        else
            pump();
    }
    // The effect a drag shows over a point, before any drop.
    DWORD dragOver(IDataObject *data, POINTL at, DWORD keys = 0,
                   DWORD offered = DROPEFFECT_COPY | DROPEFFECT_MOVE)
    {
        // Only DragEnter and DragLeave run, never Drop, so nothing is added; effect starts as
        // everything offered and the target narrows it to its answer, as COPY | MOVE with no keys
        // narrows to MOVE.
        IDropTarget *target = patterns().dropTarget();
        DWORD effect = offered;
        EXPECT_EQ(target->DragEnter(data, keys, at, &effect), S_OK);
        target->DragLeave();
        return effect;
    }
    DWORD drop(IDataObject *data, POINTL at, DWORD keys = 0,
               DWORD offered = DROPEFFECT_COPY | DROPEFFECT_MOVE)
    {
        IDropTarget *target = patterns().dropTarget();
        DWORD effect = offered;
        EXPECT_EQ(target->DragEnter(data, keys, at, &effect), S_OK);
        // DragEnter wrote its answer into effect; it is reset to the offer, so Drop answers the
        // source's offer and not what DragEnter chose.
        effect = offered;
        EXPECT_EQ(target->Drop(data, keys, at, &effect), S_OK);
        // The pump runs what the drop posted before the test looks at the list or the drummer.
        pump();
        return effect;
    }
    // Edits the loaded fill by hand: a snare on the second sixteenth.
    void editFill()
    {
        // At 480 ticks to a quarter, tick 120 starts the second sixteenth; note 38 is the General
        // MIDI snare, at velocity 90, the note SaveEditsAnswers looks for in the saved file.
        drummer().getLooper(2)->insertNote(120, 38, 90);
        // Without unsaved edits no "Save edits?" question would come, and the tests built on this
        // would check nothing.
        ASSERT_TRUE(drummer().hasUnsavedEdits());
    }
};

// Builds CF_HDROP data for the files in the given order; files must not be empty, as front() is
// read.
IDataObject *fileList(const std::vector<std::string> &files)
{
    // The list for the first file ends with the empty name that closes a CF_HDROP list; that last
    // null is taken off so more names can follow, each with its own null, and one null closes the
    // list again.
    std::string list = DrummerTransfer::fileDropList(files.front());
    list.pop_back();
    for (size_t i = 1; i < files.size(); ++i)
        list += files[i] + '\0';
    list += '\0';
    return DrummerTransfer::createDataObject({{CF_HDROP, list}});
}

// Names split at their first underscore into name and comment, so "Top_first take" lists as "Top"
// and "first take"; tempos show as three digits, so 96 shows "096"; the path column holds the
// subfolder below the shown folder, empty for files directly in it. Rows go by name: Broken, Deep,
// Top.
TEST_F(PatternsViewWindowTest, ListsEveryPatternBelowTheFolderWithItsTempoAndPath)
{
    std::filesystem::create_directories(mine() + "\\Sub");
    writePattern(mine() + "\\Top_first take.mid", 100);
    writePattern(mine() + "\\Sub\\Deep_second.mid", 96);
    // Its text is no Standard MIDI File, so it is listed by its name but gets no tempo.
    testing_support::writeFile(mine() + "\\Broken_file.mid", "not a MIDI file");
    show("Mine");
    EXPECT_EQ(patterns().columnCount(), 4);
    EXPECT_EQ(patterns().headerText(2), "Tempo");
    EXPECT_EQ(column(0), (std::vector<std::string>{"Broken", "Deep", "Top"}));
    EXPECT_EQ(column(1), (std::vector<std::string>{"file", "second", "first take"}));
    EXPECT_EQ(column(2), (std::vector<std::string>{"", "096", "100"})) << "no tempo for a damaged file";
    EXPECT_EQ(column(3), (std::vector<std::string>{"", "Sub\\", ""}));
}

TEST_F(PatternsViewWindowTest, AClickedPatternPlays)
{
    show("Rock");
    // "Rock 03" is a starter fill, listed by the part of its file name before the underscore.
    const int item = itemNamed("Rock 03");
    ASSERT_GE(item, 0);
    clickItem(item);
    EXPECT_EQ(drummer().patternFolder(), "Rock");
    EXPECT_EQ(drummer().patternFile(), "Rock 03_Around the kit.mid");
    EXPECT_EQ(panel().fillTitle(), "Fill: Rock 03_Around the kit");
    EXPECT_TRUE(drummer().getLooper(2)->hasEvents()) << "the snare part holds the snare";
}

// A pattern that cannot be read when it is chosen (of no MIDI, held by
// another program, gone since the list showed it) leaves the fill empty, and
// the user is told which pattern and why.
TEST_F(PatternsViewWindowTest, AChosenPatternThatCannotBeReadIsNamedWithWhy)
{
    testing_support::writeFile(mine() + "\\Text_notes.mid", "hello\n");
    writePattern(mine() + "\\Held_busy.mid", 100);
    writePattern(mine() + "\\Gone_lost.mid", 100);
    writePattern(mine() + "\\Good_one.mid", 100);
    show("Mine");
    // Share mode 0 lets no other open of the file succeed until CloseHandle at the end, so
    // choosing it finds it held.
    HANDLE holder = CreateFileA((mine() + "\\Held_busy.mid").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                0, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    // Deleted after show, so the list still has it when it is chosen.
    ASSERT_TRUE(DeleteFileA((mine() + "\\Gone_lost.mid").c_str()));
    struct Case {
        const char *name;
        const char *file;
        const char *why; // null: it plays
    };
    // Chosen as a click or a drop chooses: a click would find the list
    // read again since the file went.
    const Case cases[] = {
        {"Text", "Text_notes.mid", "It is not a Standard MIDI File."},
        {"Good", "Good_one.mid", nullptr},
        {"Held", "Held_busy.mid", "It cannot be read: Another program holds it."},
        {"Gone", "Gone_lost.mid", "It cannot be read: File not found."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new Answers for each case, so asked holds this case's boxes alone: one for each file
        // that cannot be read, none for "Good".
        Answers answers(IDOK);
        patterns().choosePattern("Mine", c.file);
        // The engine takes the chosen file's name even when it cannot read it; only trackLoaded
        // tells the cases apart.
        EXPECT_EQ(drummer().patternFile(), c.file);
        EXPECT_EQ(drummer().trackLoaded(), c.why == nullptr);
        if (c.why)
            EXPECT_EQ(answers.asked,
                      std::vector<std::string>{"Grindelvosket: The pattern\n\"Mine\\" + std::string(c.file) +
                                               "\"\ncannot be read:\n" + c.why +
                                               "\nThe fill plays nothing until another pattern is "
                                               "chosen."});
        else
            EXPECT_TRUE(answers.asked.empty());
    }
    CloseHandle(holder);
}

TEST_F(PatternsViewWindowTest, HeaderClicksSortAndCtrlClicksFilter)
{
    // Tempos 120, 100, 120 for b, a, c: two rows tie on tempo, which the sort by tempo below
    // needs.
    writePattern(mine() + "\\b_one.mid", 120);
    writePattern(mine() + "\\a_two.mid", 100);
    writePattern(mine() + "\\c_three.mid", 120);
    show("Mine");
    EXPECT_EQ(column(0), (std::vector<std::string>{"a", "b", "c"})) << "by name at first";
    // Clicks on one column go ascending, then descending, then ascending again: "one", "three",
    // "two" sort as text, and their reverse follows.
    clickHeader(1);
    EXPECT_EQ(column(1), (std::vector<std::string>{"one", "three", "two"}));
    clickHeader(1);
    EXPECT_EQ(column(1), (std::vector<std::string>{"two", "three", "one"}));
    clickHeader(1);
    EXPECT_EQ(column(1), (std::vector<std::string>{"one", "three", "two"}));
    EXPECT_EQ(patterns().secondarySortKey(), 0);
    // Ties of the primary key keep the secondary order.
    clickHeader(2);
    EXPECT_EQ(column(0), (std::vector<std::string>{"a", "b", "c"}));

    // With Ctrl, the Tempo column filters by the selected pattern's tempo.
    ListView_SetItemState(list(), itemNamed("b"), LVIS_SELECTED, LVIS_SELECTED);
    {
        // Ctrl is held only inside this block; its end releases the key before anything else is
        // clicked.
        gui_test::ControlKeyHeld control;
        clickHeader(2);
    }
    EXPECT_EQ(patterns().filter(2), "120");
    EXPECT_EQ(patterns().headerText(2), "*Tempo");
    EXPECT_EQ(column(0), (std::vector<std::string>{"b", "c"}));
    {
        gui_test::ControlKeyHeld control;
        // A second Ctrl-click on the filtered column clears the filter, and all three rows return.
        clickHeader(2);
    }
    EXPECT_EQ(patterns().filter(2), "");
    EXPECT_EQ(patterns().itemCount(), 3);
}

TEST_F(PatternsViewWindowTest, CtrlListsTheAnalysisColumns)
{
    writePattern(mine() + "\\k_kicks.mid", 120);
    FillModule::refreshPatternLibrary();
    // Ctrl is held while show builds the list, which is what brings the analysis columns; it stays
    // held to the end of the test.
    gui_test::ControlKeyHeld control;
    show("Mine");
    ASSERT_EQ(patterns().columnCount(), 21);
    EXPECT_EQ(patterns().headerText(20), "X");
    EXPECT_EQ(patterns().cellText(0, 4), "00") << "the first note at the start";
    EXPECT_EQ(patterns().cellText(0, 5), "24") << "the last on beat 4: 3 quarters x 8";
    EXPECT_EQ(patterns().cellText(0, 6), "04");
    // One character per step, eight steps to a quarter by the same count as the column before: the
    // kicks on ticks 0, 480, 960 and 1440 mark steps 0, 8, 16 and 24.
    EXPECT_EQ(patterns().cellText(0, 7), "10000000100000001000000010000000");
    EXPECT_EQ(patterns().cellText(0, 8), "01");
    EXPECT_EQ(patterns().cellText(0, 13), "K");
    EXPECT_EQ(patterns().cellText(0, 14), "");
}

// Every column's title shows whole, the short cells' "Tempo" and "Path" as
// much as the analysis columns' titles: the header drawn at each column's
// width shows over that width what it shows with room to spare.
TEST_F(PatternsViewWindowTest, EveryColumnShowsItsWholeTitle)
{
    writePattern(mine() + "\\k_kicks.mid", 120);
    // One pass lists the four plain columns and the other the twenty-one analysis columns.
    for (const bool analyse : {false, true}) {
        {
            // The optional holds Ctrl only in the analysis pass and only while show builds the
            // list, so the key is up again before the header is measured.
            std::optional<gui_test::ControlKeyHeld> control;
            if (analyse)
                control.emplace();
            show("Mine");
        }
        ASSERT_EQ(patterns().columnCount(), analyse ? 21 : 4);
        HWND header = ListView_GetHeader(list());
        ASSERT_NE(header, nullptr);
        // Wide enough to show every column at once.
        SetWindowPos(list(), nullptr, 0, 0, 1600, 200, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        pump();
        EXPECT_FALSE(testing_support::writeWindowPicture(header, analyse ? "fill_pattern_list_analysis_header"
                                                                         : "fill_pattern_list_header")
                         .empty());
        for (int c = 0; c < patterns().columnCount(); ++c) {
            RECT item{};
            // The item's place in the header's client area, the span the two pictures below are
            // compared over.
            ASSERT_TRUE(Header_GetItemRect(header, c, &item));
            const int width = ListView_GetColumnWidth(list(), c);
            // The header item is as wide as the list's column, so the width set on the column is
            // the width its title is drawn at.
            ASSERT_EQ(item.right - item.left, width);
            // The header is drawn twice, at the column's own width and with 100 pixels more; the
            // width is put back before the comparison so the next column is measured as shown.
            const testing_support::WindowPicture asShown = testing_support::printWindow(header);
            ListView_SetColumnWidth(list(), c, width + 100);
            const testing_support::WindowPicture roomy = testing_support::printWindow(header);
            ListView_SetColumnWidth(list(), c, width);
            // The picture must reach the item's right edge, or the loop below would read outside
            // it.
            ASSERT_GE(asShown.width, static_cast<int>(item.right));
            // The column's divider at its right edge moves with the width.
            int differing = 0;
            // Any pixel inside the column that differs between the two pictures means the title is
            // drawn otherwise when room is short, for example shortened or clipped.
            for (int y = 0; y < asShown.height; ++y)
                for (int x = item.left; x < item.right - 2; ++x)
                    differing += asShown.at(x, y) != roomy.at(x, y);
            EXPECT_EQ(differing, 0) << "\"" << patterns().headerText(c) << "\" is cut at " << width;
        }
    }
}

TEST_F(PatternsViewWindowTest, SaveEditsAnswers)
{
    // Loaded and shown once before the loop so itemNamed can find "Rock 02" in the "Rock" folder.
    loadFill("Rock 01");
    show("Rock");
    const int other = itemNamed("Rock 02");
    ASSERT_GE(other, 0);
    struct Case {
        const char *name;
        int answer;
        // What the Save As dialog answers: empty refuses.
        std::string savedAs;
        bool loads;
        bool saved;
        // Why a save that fails failed, as the user is told.
        const char *why;
    };
    const std::string user = fillsFolder() + "\\User";
    const std::string readOnly = mine() + "\\Kept.mid";
    // A read-only file holding "kept": a save over it must fail and leave its content as it is.
    ASSERT_TRUE(testing_support::writeFile(readOnly, "kept"));
    ASSERT_TRUE(SetFileAttributesA(readOnly.c_str(), FILE_ATTRIBUTE_READONLY));
    const Case cases[] = {
        {"Cancel keeps the pattern and its edits", IDCANCEL, "", false, false, nullptr},
        {"Yes, then the Save As dialog cancelled, acts as Cancel", IDYES, "", false, false, nullptr},
        {"Yes, then a save that fails, acts as Cancel", IDYES, mine() + "\\Missing\\x.mid", false, false,
         "Its folder does not exist."},
        {"Yes, then a save over a read-only file, acts as Cancel", IDYES, readOnly, false, false,
         "The file is read-only."},
        {"Yes saves the edits, then loads", IDYES, user + "\\R-Rock 01_Tom run down.mid", true, true,
         nullptr},
        {"No drops the edits and loads", IDNO, "", true, false, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from the same place: Rock 01 loaded, the Rock folder shown, one edit
        // made.
        loadFill("Rock 01");
        show("Rock");
        editFill();
        Answers answers(c.answer);
        std::vector<SaveFileRequest> requests;
        // Every request is recorded; the dialog answers with savedAs, and an empty one is taken as
        // Cancel.
        setSaveFileHook([&](const SaveFileRequest &request, std::string &path) {
            requests.push_back(request);
            path = c.savedAs;
            return !c.savedAs.empty();
        });
        // Choosing another pattern with edits pending asks first, and the Answers above reply with
        // the case's button.
        clickItem(itemNamed("Rock 02"));
        // Two boxes when the save failed, the question and the failure; one otherwise.
        ASSERT_EQ(answers.asked.size(), c.why ? 2u : 1u);
        EXPECT_EQ(answers.asked[0], "Grindelvosket: Save edits?");
        if (c.why) {
            EXPECT_EQ(answers.asked[1], "Grindelvosket: The fill could not be saved as\n" + c.savedAs + "\n" +
                                            c.why +
                                            "\nThe edits are kept: the pattern chosen was not loaded.");
        }
        // Only Yes leads to the Save As dialog; it proposes the loaded fill's file name with "R-"
        // before it, in the User folder of the starter library, with the extension mid.
        if (c.answer == IDYES) {
            ASSERT_EQ(requests.size(), 1u);
            EXPECT_EQ(requests[0].name, "R-Rock 01_Tom run down.mid");
            EXPECT_EQ(requests[0].folder, user);
            EXPECT_EQ(requests[0].defaultExtension, "mid");
        }
        // A pattern loads only when the edits were saved or dropped; otherwise Rock 01 stays with
        // its edits.
        EXPECT_EQ(drummer().patternFile(), c.loads ? "Rock 02_Snare build.mid" : "Rock 01_Tom run down.mid");
        EXPECT_EQ(drummer().hasUnsavedEdits(), !c.loads);
        if (!c.loads) {
            // The first selected row: when nothing loads, the view goes back to showing Rock 01
            // selected.
            EXPECT_EQ(patterns().cellText(ListView_GetNextItem(list(), -1, LVNI_SELECTED), 0), "Rock 01")
                << "the view shows the engine's pattern again";
        }
        // The file exists after a save that succeeded, and the read-only file existed before; the
        // path in the missing folder and the empty paths do not.
        EXPECT_EQ(testing_support::fileExists(c.savedAs), c.saved || c.savedAs == readOnly);
        if (c.saved) {
            CMidiTrack saved;
            ASSERT_EQ(saved.loadSmfFile(c.savedAs), 0);
            bool edit = false;
            // The snare note editFill added (note 38, velocity 90, tick 120) must be among the
            // saved events.
            for (const CMidiTrack::Event &e : saved.events())
                edit = edit || (e.data1 == 38 && e.data2 == 90 && e.time == 120);
            EXPECT_TRUE(edit) << "the saved file holds the edit";
            // The view remembers the folder the last successful save went to.
            EXPECT_EQ(patterns().userFolder(), user);
        }
        // This case's Answers is about to go out of scope, so the hook is replaced before that;
        // any box shown between cases now fails the test.
        setMessageBoxHook([](HWND, const char *text, const char *, UINT) {
            ADD_FAILURE() << text;
            return IDCANCEL;
        });
    }
    // The read-only file kept its content through the save that tried to write over it.
    EXPECT_EQ(testing_support::readFile(readOnly), "kept");
    // Writable again so the fixture's TearDown can remove "Mine"; the User folder the save made is
    // removed here, as TearDown does not touch it.
    SetFileAttributesA(readOnly.c_str(), FILE_ATTRIBUTE_NORMAL);
    std::filesystem::remove_all(user);
}

// The Save button's save that fails says where, why, and that the fill and
// its edits stay: the same fill plays on, still edited.
TEST_F(PatternsViewWindowTest, ASaveFillThatFailsSaysWhyAndKeepsTheEdits)
{
    loadFill("Rock 01");
    show("Rock");
    editFill();
    // The folder "Missing" does not exist, so the write fails after the dialog has answered.
    const std::string path = mine() + "\\Missing\\x.mid";
    setSaveFileHook([&path](const SaveFileRequest &, std::string &chosen) {
        chosen = path;
        return true;
    });
    Answers answers(IDOK);
    // SendMessageA handles the command before it returns, so the message box has been answered by
    // then.
    SendMessageA(window(), WM_COMMAND, IDC_SAVE_FILL, 0);
    // Cleared again, so no later Save As dialog gets this answer.
    setSaveFileHook({});
    EXPECT_EQ(answers.asked,
              std::vector<std::string>{"Grindelvosket: The fill could not be saved as\n" + path +
                                       "\nIts folder does not exist.\nThe fill and its edits "
                                       "stay as they were."});
    EXPECT_EQ(drummer().patternFile(), "Rock 01_Tom run down.mid");
    EXPECT_TRUE(drummer().hasUnsavedEdits());
    EXPECT_FALSE(testing_support::fileExists(path));
}

TEST_F(PatternsViewWindowTest, DroppedFilesGetTheNextFreeNumbers)
{
    // "001.mid" is taken, so the dropped files get the next free numbers in list order: one.mid
    // becomes 002 and two.mid 003.
    writePattern(mine() + "\\001.mid", 120);
    testing_support::TempFolder outside;
    writePattern(outside.file("one.mid"), 100);
    writePattern(outside.file("two.mid"), 90);
    show("Mine");
    IDataObject *files = fileList({outside.file("one.mid"), outside.file("two.mid")});
    // Dropped on the "Mine" item of the tree, which names the folder the files go to.
    const DWORD effect = drop(files, onTreeItem(treeItem("Mine")));
    files->Release();
    // Without Ctrl and with both effects offered, the answer is a move.
    EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_MOVE));
    EXPECT_TRUE(testing_support::fileExists(mine() + "\\002.mid"));
    EXPECT_TRUE(testing_support::fileExists(mine() + "\\003.mid"));
    EXPECT_EQ(testing_support::readFile(mine() + "\\003.mid"),
              testing_support::readFile(outside.file("two.mid")));
    EXPECT_EQ(drummer().patternFolder(), "Mine");
    EXPECT_EQ(drummer().patternFile(), "003.mid") << "the last one added plays";
    EXPECT_EQ(patterns().itemCount(), 3);

    // Held Ctrl copies; Standard MIDI File data become a file too.
    std::string smf = testing_support::readFile(outside.file("one.mid"));
    // Data in the view's SMF clipboard format rather than a file list; held Ctrl asks for a copy,
    // and the data lands as the next free number, 004.
    IDataObject *data = DrummerTransfer::createDataObject({{DrummerTransfer::smfFormat(), smf}});
    EXPECT_EQ(drop(data, onTreeItem(treeItem("Mine")), MK_CONTROL), static_cast<DWORD>(DROPEFFECT_COPY));
    data->Release();
    EXPECT_EQ(testing_support::readFile(mine() + "\\004.mid"), smf);
}

// The effect shown and answered is one the source offers: a move without
// Ctrl, a copy with it, a copy where the source offers no move, and nothing
// for a source that offers neither (nothing is added then) or only a move
// while Ctrl asks for a copy.
TEST_F(PatternsViewWindowTest, ADropAnswersOnlyAnEffectTheSourceOffers)
{
    testing_support::TempFolder outside;
    writePattern(outside.file("one.mid"), 100);
    show("Mine");
    // Each row: what the source offers, the keys held, and the effect both DragEnter and Drop must
    // answer.
    const struct {
        DWORD offered;
        DWORD keys;
        DWORD answered;
    } cases[] = {
        {DROPEFFECT_COPY | DROPEFFECT_MOVE, 0, DROPEFFECT_MOVE},
        {DROPEFFECT_COPY | DROPEFFECT_MOVE, MK_CONTROL, DROPEFFECT_COPY},
        {DROPEFFECT_COPY, 0, DROPEFFECT_COPY},
        {DROPEFFECT_COPY | DROPEFFECT_LINK, 0, DROPEFFECT_COPY},
        {DROPEFFECT_MOVE, 0, DROPEFFECT_MOVE},
        {DROPEFFECT_MOVE, MK_CONTROL, DROPEFFECT_NONE},
        {DROPEFFECT_LINK, 0, DROPEFFECT_NONE},
        {DROPEFFECT_NONE, 0, DROPEFFECT_NONE},
    };
    // One data object serves every case, and each case that is answered adds one pattern.
    IDataObject *files = fileList({outside.file("one.mid")});
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.offered) + (c.keys ? " with Ctrl" : ""));
        const int before = patterns().itemCount();
        EXPECT_EQ(dragOver(files, onTreeItem(treeItem("Mine")), c.keys, c.offered), c.answered);
        EXPECT_EQ(drop(files, onTreeItem(treeItem("Mine")), c.keys, c.offered), c.answered);
        // The list grows by one for each answered drop, so a drop answered with no effect must
        // also have added nothing.
        EXPECT_EQ(patterns().itemCount(), before + (c.answered == DROPEFFECT_NONE ? 0 : 1));
    }
    files->Release();
}

TEST_F(PatternsViewWindowTest, DropsThatCannotLandReportNoEffect)
{
    testing_support::TempFolder outside;
    writePattern(outside.file("one.mid"), 100);
    show("Mine");
    // Onto a folder inside a volume file: refused before and at the drop.
    IDataObject *files = fileList({outside.file("one.mid")});
    // Latin.vol is a folder inside a volume file: DragEnter and Drop both answer no effect there,
    // while "Mine" takes the same data as a move.
    EXPECT_EQ(dragOver(files, onTreeItem(treeItem("Latin.vol"))), static_cast<DWORD>(DROPEFFECT_NONE));
    EXPECT_EQ(dragOver(files, onTreeItem(treeItem("Mine"))), static_cast<DWORD>(DROPEFFECT_MOVE));
    EXPECT_EQ(drop(files, onTreeItem(treeItem("Latin.vol"))), static_cast<DWORD>(DROPEFFECT_NONE));
    files->Release();
    // A file gone meanwhile cannot be read: it is named, the source keeps
    // the other.
    IDataObject *gone = fileList({outside.file("one.mid"), outside.file("missing.mid")});
    Answers answers(IDOK);
    EXPECT_EQ(drop(gone, onTreeItem(treeItem("Mine"))), static_cast<DWORD>(DROPEFFECT_NONE));
    gone->Release();
    ASSERT_EQ(answers.asked.size(), 1u);
    // Only the beginning is compared, up to "It cannot be read: "; rfind from position 0 returns 0
    // exactly when the message starts with it, and the reason after it comes from the system.
    EXPECT_EQ(answers.asked[0].rfind("Grindelvosket: These files could not be added to the patterns:\n\"" +
                                         outside.file("missing.mid") + "\"\nIt cannot be read: ",
                                     0),
              0u)
        << answers.asked[0];
    EXPECT_TRUE(testing_support::fileExists(outside.file("one.mid")));
    // Nothing was chosen, so the engine has no pattern folder at all.
    EXPECT_EQ(drummer().patternFolder(), "") << "nothing was chosen";
    EXPECT_FALSE(testing_support::fileExists(mine() + "\\001.mid")) << "the library is as it was";
    EXPECT_TRUE(std::filesystem::is_empty(mine()));
    // Outside the tree and list nothing lands.
    std::string folder;
    // (-5, -5) lies outside both the tree and the list, so no folder is found there.
    EXPECT_FALSE(patterns().dropFolderAt({-5, -5}, folder));
}

// A drop whose write or copy fails says which fill, into which folder and
// why; the copies made before it are taken out again and nothing plays.
TEST_F(PatternsViewWindowTest, DropsWhoseCopyFailsSayWhichFillWhereAndWhy)
{
    testing_support::TempFolder outside;
    writePattern(outside.file("one.mid"), 100);
    writePattern(outside.file("two.mid"), 90);
    const std::string smf = testing_support::readFile(outside.file("one.mid"));
    const std::string gone = fillsFolder() + "\\Gone";
    // A pattern another program holds cannot be opened, so its name seems
    // free until the copy finds it taken.
    const std::string held = mine() + "\\002.mid";
    // Written with one.mid's content so it can be compared at the end.
    ASSERT_TRUE(testing_support::writeFile(held, smf));
    // Held with no sharing, the file cannot be opened, so the number 002 seems free until the copy
    // of the second fill meets it.
    HANDLE holder = CreateFileA(held.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    struct Case {
        const char *what;
        const char *folder;
        std::vector<std::string> files; // empty: the MIDI data of one.mid
        bool diskFills;
        std::string message;
    };
    // The shared middle of the messages for drops onto "Gone".
    const std::string inGone = "could not be added to the patterns in\n\"" + gone + "\":\n";
    const Case cases[] = {
        {"a fill dropped on a folder gone since",
         "Gone",
         {outside.file("one.mid")},
         false,
         "The dropped fill\n\"" + outside.file("one.mid") + "\"\n" + inGone +
             "Its folder does not exist.\nNothing was added."},
        {"the second fill's name taken",
         "Mine",
         {outside.file("one.mid"), outside.file("two.mid")},
         false,
         "The dropped fill\n\"" + outside.file("two.mid") + "\"\ncould not be added to the patterns in\n\"" +
             mine() +
             "\":\nIts new name \"002.mid\" is taken there: a file of that name was made meanwhile, or "
             "another "
             "program holds it.\nThe fills copied before it were taken out again."},
        {"MIDI data dropped on a folder gone since",
         "Gone",
         {},
         false,
         "The dropped MIDI data could not be added to the patterns as\n\"" + gone +
             "\\001.mid\":\nIts folder does not exist."},
        {"MIDI data on a disk that fills",
         "Mine",
         {},
         true,
         "The dropped MIDI data could not be added to the patterns as\n\"" + mine() +
             "\\001.mid\":\nDisk full."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The folder "Gone" goes after the tree showed it.
        std::filesystem::create_directories(gone);
        show("Mine");
        const POINTL at = onTreeItem(treeItem(c.folder));
        std::filesystem::remove_all(gone);
        Answers answers(IDOK);
        // Cases with no files drop one.mid's bytes as data in the SMF format; the others drop a
        // file list.
        IDataObject *data = c.files.empty()
                                ? DrummerTransfer::createDataObject({{DrummerTransfer::smfFormat(), smf}})
                                : fileList(c.files);
        {
            // The counter lives only for the drop; the case of a disk that fills is the one asking
            // it to make writes fail.
            testing_support::RealTimeCounter counter;
            counter.failWritesAfter(c.diskFills ? 0 : -1, true);
            EXPECT_EQ(drop(data, at), static_cast<DWORD>(DROPEFFECT_NONE));
        }
        data->Release();
        // Exactly one box in every case, naming the fill or the data, the folder and the reason.
        EXPECT_EQ(answers.asked, std::vector<std::string>{"Grindelvosket: " + c.message});
        // In the second case one.mid was copied as 001.mid before two.mid failed, and that copy
        // must have been taken out again.
        EXPECT_FALSE(testing_support::fileExists(mine() + "\\001.mid")) << "the copies are taken out again";
        EXPECT_FALSE(std::filesystem::exists(gone));
        EXPECT_EQ(drummer().patternFile(), "") << "nothing plays";
        EXPECT_TRUE(testing_support::fileExists(outside.file("one.mid"))) << "the source keeps its files";
    }
    CloseHandle(holder);
    // The held pattern kept the content written at the start: the failed copy did not write over
    // it.
    EXPECT_EQ(testing_support::readFile(held), smf) << "the held pattern is as it was";
}

// A dropped path this program cannot open whole (longer than its paths may
// be, or with characters its code page lacks) is refused, and the user is
// told which and why; nothing of the drop lands.
TEST_F(PatternsViewWindowTest, DroppedPathsThatDoNotFitAreRefusedAndSaid)
{
    testing_support::TempFolder outside;
    writePattern(outside.file("one.mid"), 100);
    show("Mine");
    // 280 characters in the last name alone put the path past the 259 characters the message names
    // as the limit.
    const std::string longPath = outside.path() + "\\" + std::string(280, 'x') + ".mid";
    // Widened character by character, which holds for the plain characters of these paths.
    const std::wstring wideLong(longPath.begin(), longPath.end());
    // The raw bytes of a wide string, with its terminating null or without it.
    const auto wideBytes = [](const std::wstring &text, bool terminated) {
        std::string bytes(reinterpret_cast<const char *>(text.c_str()),
                          (text.size() + (terminated ? 1 : 0)) * sizeof(wchar_t));
        return bytes;
    };
    // Exactly as long as the buffer the path was once read into, with no
    // terminator in the block.
    const std::string unterminated = outside.path() + "\\" + std::string(259 - outside.path().size(), 'y');
    ASSERT_EQ(unterminated.size(), 260u);
    const std::wstring wideUnterminated(unterminated.begin(), unterminated.end());
    const std::string tooLong = "\nIts path is longer than 259 characters.";
    struct Case {
        const char *what;
        UINT format;
        std::string bytes;
        std::string message;
    };
    // The shell's registered formats for a single path, wide and in the code page.
    const UINT wideName = RegisterClipboardFormatA("FileNameW");
    const UINT name = RegisterClipboardFormatA("FileName");
    const Case cases[] = {
        {"a long wide path", wideName, wideBytes(wideLong, true), "\"" + longPath + "\"" + tooLong},
        {"a wide path without its terminator", wideName, wideBytes(wideUnterminated, false),
         "\"" + unterminated + "\"" + tooLong},
        {"a long path", name, longPath + '\0', "\"" + longPath + "\"" + tooLong},
        {"a long path in a file list", CF_HDROP, DrummerTransfer::fileDropList(longPath),
         "\"" + longPath + "\"" + tooLong},
        {"a path the code page cannot hold", wideName,
         wideBytes(
             std::wstring(wideLong.begin(), wideLong.begin() + static_cast<long>(outside.path().size())) +
                 L"\\\u4e2d.mid",
             true),
         "\"" + outside.path() + "\\?.mid\"\nIts path holds characters this system's code page cannot show."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Answers answers(IDOK);
        IDataObject *data = DrummerTransfer::createDataObject({{c.format, c.bytes}});
        EXPECT_EQ(drop(data, onTreeItem(treeItem("Mine"))), static_cast<DWORD>(DROPEFFECT_NONE));
        data->Release();
        EXPECT_EQ(answers.asked,
                  std::vector<std::string>{
                      "Grindelvosket: These files could not be added to the patterns:\n" + c.message});
        // Every refused case leaves "Mine" empty.
        EXPECT_TRUE(std::filesystem::is_empty(mine())) << "nothing landed";
    }
}

// Whatever is dropped is read as a Standard MIDI File before it joins the
// library: anything else refuses the drop, named, in every drop format, and
// nothing of it lands or plays.
TEST_F(PatternsViewWindowTest, DropsThatAreNoMidiFileAreRefusedAndNamed)
{
    testing_support::TempFolder outside;
    writePattern(outside.file("good.mid"), 100);
    // The bytes of a valid pattern, which the damaged variants below are made from.
    const std::string good = testing_support::readFile(outside.file("good.mid"));
    const std::string text = outside.file("notes.txt");
    testing_support::writeFile(text, "hello\n");
    // A header whose length is 7, and a file cut inside its track.
    const std::string longHeader = outside.file("long header.mid");
    // The header declares a length of 7 where the Standard MIDI File header has 6, and one byte
    // more stands before the rest of good.mid from byte 14 onward.
    testing_support::writeFile(longHeader, std::string("MThd\0\0\0\7\0\0\0\1\0\x60\0", 15) + good.substr(14));
    const std::string cut = outside.file("cut.mid");
    // The last three bytes are cut off, so the track ends short of its declared length.
    testing_support::writeFile(cut, good.substr(0, good.size() - 3));
    // The message for a file that is not a Standard MIDI File, naming its path.
    const auto named = [](const std::string &path) {
        return "Grindelvosket: These files could not be added to the patterns:\n\"" + path +
               "\"\nIt is not a Standard MIDI File.";
    };
    const std::wstring wideText(text.begin(), text.end());
    // The wide path's bytes with their terminating null, as the "FileNameW" format carries them.
    const std::string wideBytes(reinterpret_cast<const char *>(wideText.c_str()),
                                (wideText.size() + 1) * sizeof(wchar_t));
    struct Case {
        const char *what;
        UINT format;
        std::string bytes;
        std::string message;
    };
    // Where bytes is empty, the drop is a file list of good.mid and notes.txt: one bad file
    // refuses the whole drop, good.mid included.
    const Case cases[] = {
        {"a text file in a file list", CF_HDROP, DrummerTransfer::fileDropList(text), named(text)},
        {"a MIDI file and a text file in one list", CF_HDROP, {}, named(text)},
        {"a text file's path", RegisterClipboardFormatA("FileName"), text + '\0', named(text)},
        {"a text file's wide path", RegisterClipboardFormatA("FileNameW"), wideBytes, named(text)},
        {"a header six bytes do not end", CF_HDROP, DrummerTransfer::fileDropList(longHeader),
         named(longHeader)},
        {"a file cut inside its track", CF_HDROP, DrummerTransfer::fileDropList(cut), named(cut)},
        {"text as MIDI data", DrummerTransfer::smfFormat(), "hello\n",
         "Grindelvosket: The dropped MIDI data could not be added to the patterns:\nIt is not a Standard "
         "MIDI "
         "File."},
        {"MIDI data cut inside its track", DrummerTransfer::smfFormat(), good.substr(0, good.size() - 3),
         "Grindelvosket: The dropped MIDI data could not be added to the patterns:\nIt is not a Standard "
         "MIDI "
         "File."},
    };
    show("Mine");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Answers answers(IDOK);
        // Empty bytes select the two-file list; every other case drops its bytes in its format.
        IDataObject *data = c.bytes.empty() ? fileList({outside.file("good.mid"), text})
                                            : DrummerTransfer::createDataObject({{c.format, c.bytes}});
        EXPECT_EQ(drop(data, onTreeItem(treeItem("Mine"))), static_cast<DWORD>(DROPEFFECT_NONE));
        data->Release();
        // One box per refused drop, naming the file, or only the data when bytes were dropped.
        EXPECT_EQ(answers.asked, std::vector<std::string>{c.message});
        EXPECT_TRUE(std::filesystem::is_empty(mine())) << "nothing landed";
        EXPECT_EQ(drummer().patternFile(), "") << "nothing plays";
        // The text file stays where it was in every case.
        EXPECT_TRUE(testing_support::fileExists(text)) << "the source keeps its files";
    }
    // The same MIDI file alone lands.
    IDataObject *alone = fileList({outside.file("good.mid")});
    // Alone, good.mid is read as a MIDI file and lands as a move; "Mine" is still empty, so it
    // becomes 001.mid.
    EXPECT_EQ(drop(alone, onTreeItem(treeItem("Mine"))), static_cast<DWORD>(DROPEFFECT_MOVE));
    alone->Release();
    EXPECT_EQ(testing_support::readFile(mine() + "\\001.mid"), good);
}

TEST_F(PatternsViewWindowTest, MenusAreGreyInsideVolumes)
{
    show("Rock");
    std::vector<std::vector<gui_test::MenuItem>> menus;
    // Every menu is recorded and answered with 0, so no command runs.
    gui_test::PopupAnswer record([&menus](const std::vector<gui_test::MenuItem> &menu) {
        menus.push_back(menu);
        return 0;
    });
    // Counts greyed entries that are not separators.
    const auto greyed = [](const std::vector<gui_test::MenuItem> &menu) {
        int count = 0;
        for (const gui_test::MenuItem &item : menu)
            count += (item.state & MF_GRAYED) && !(item.state & MF_SEPARATOR) ? 1 : 0;
        return count;
    };
    // The middle of a tree item's label, in the tree's client coordinates.
    const auto centreOf = [this](HTREEITEM item) {
        RECT area{};
        TreeView_GetItemRect(tree(), item, &area, TRUE);
        return POINT{(area.left + area.right) / 2, (area.top + area.bottom) / 2};
    };
    // The first menu comes from the volume folder Latin.vol, the second from the plain folder
    // Rock.
    rightClickOn(tree(), centreOf(treeItem("Latin.vol")));
    rightClickOn(tree(), centreOf(treeItem("Rock")));
    ASSERT_EQ(menus.size(), 2u);
    EXPECT_EQ(menus[0].size(), 5u);
    EXPECT_EQ(menus[0][0].text, "Explore");
    EXPECT_EQ(menus[0][4].text, "New");
    EXPECT_EQ(greyed(menus[0]), 4) << "every command of a volume folder";
    EXPECT_EQ(greyed(menus[1]), 0);

    RECT first{};
    // The first row of the Rock folder, clicked 4 pixels into its label.
    ListView_GetItemRect(list(), 0, &first, LVIR_LABEL);
    rightClickOn(list(), {first.left + 4, (first.top + first.bottom) / 2});
    ASSERT_EQ(menus.size(), 3u);
    EXPECT_EQ(menus[2][0].text, "Edit");
    EXPECT_EQ(menus[2][1].text, "Rename");
    EXPECT_EQ(menus[2][3].text, "Delete");
    EXPECT_EQ(greyed(menus[2]), 0);
    // The list then shows the patterns inside the volume, whose menu must grey three of its
    // entries.
    patterns().selectFolder("Latin.vol");
    pump();
    ASSERT_GT(patterns().itemCount(), 0);
    ListView_GetItemRect(list(), 0, &first, LVIR_LABEL);
    rightClickOn(list(), {first.left + 4, (first.top + first.bottom) / 2});
    ASSERT_EQ(menus.size(), 4u);
    EXPECT_EQ(greyed(menus[3]), 3) << "patterns inside a volume";
}

TEST_F(PatternsViewWindowTest, TreeMenuCommands)
{
    show("Mine");
    std::vector<std::string> deleted, opened;
    // Delete and open go through the shell hooks, which record the path and answer success without
    // touching the disk.
    setShellDeleteHook([&deleted](HWND, const std::string &path) {
        deleted.push_back(path);
        return true;
    });
    setShellOpenHook([&opened](HWND, const std::string &path) {
        opened.push_back(path);
        return true;
    });
    RECT area{};
    TreeView_GetItemRect(tree(), treeItem("Mine"), &area, TRUE);
    const POINT on{(area.left + area.right) / 2, (area.top + area.bottom) / 2};
    // One right click per command, each answered by its own PopupAnswer, in the order New,
    // Explore, Delete; the hooked delete leaves the folder in place.
    for (int command : {PatternsView::TreeNew, PatternsView::TreeExplore, PatternsView::TreeDelete}) {
        gui_test::PopupAnswer answer(command);
        rightClickOn(tree(), on);
        pump();
    }
    // New makes a "New Folder" inside the folder clicked.
    EXPECT_TRUE(std::filesystem::is_directory(mine() + "\\New Folder"));
    EXPECT_EQ(opened, (std::vector<std::string>{mine()}));
    EXPECT_EQ(deleted, (std::vector<std::string>{mine()}));
}

// New with a "New Folder" there already, and Explore that no program
// answers: each says what could not be done, and why.
TEST_F(PatternsViewWindowTest, TreeCommandsThatFailSayWhatAndWhy)
{
    // A "New Folder" exists already, so New cannot make one.
    std::filesystem::create_directories(mine() + "\\New Folder");
    show("Mine");
    // Answering false is what the view sees when no program opens the folder.
    setShellOpenHook([](HWND, const std::string &) { return false; });
    RECT area{};
    TreeView_GetItemRect(tree(), treeItem("Mine"), &area, TRUE);
    const POINT on{(area.left + area.right) / 2, (area.top + area.bottom) / 2};
    struct Case {
        int command;
        std::string message;
    };
    const Case cases[] = {
        {PatternsView::TreeNew, "Grindelvosket: The folder \"New Folder\" could not be made in\n\"" + mine() +
                                    "\": A folder of that name exists."},
        {PatternsView::TreeExplore, "Grindelvosket: No program opens the folder\n\"" + mine() + "\"."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        Answers answers(IDOK);
        gui_test::PopupAnswer answer(c.command);
        rightClickOn(tree(), on);
        pump();
        EXPECT_EQ(answers.asked, std::vector<std::string>{c.message});
    }
    setShellOpenHook({});
}

TEST_F(PatternsViewWindowTest, FolderLabelsRenameTheFolderUnlessTheNameCannotBeOne)
{
    // "Taken" lies beside "Mine", so renaming "Mine" to it must fail.
    std::filesystem::create_directories(fillsFolder() + "\\Taken");
    show("Mine");
    struct Case {
        const char *text;
        bool renamed;
        std::string message;
    };
    // Names with a parent step, a slash or a question mark are refused before any rename; "Taken"
    // is tried and fails; "Mine 2" comes last, as it takes "Mine" away for good.
    const Case cases[] = {
        {"..\\Elsewhere", false, "Rename Style: \"..\\Elsewhere\" cannot be the name of a folder."},
        {"a/b", false, "Rename Style: \"a/b\" cannot be the name of a folder."},
        {"what?", false, "Rename Style: \"what?\" cannot be the name of a folder."},
        {"Taken", false,
         "Rename Style: The folder\n\"" + mine() +
             "\"\ncould not be renamed \"Taken\": A folder of that name exists."},
        {"Mine 2", true, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        Answers answers(IDOK);
        HTREEITEM item = treeItem("Mine");
        ASSERT_NE(item, nullptr);
        // TreeView_EditLabel opens the label's edit box; FALSE to TreeView_EndEditLabelNow ends
        // the edit keeping the text, so the view handles it as a rename.
        HWND edit = TreeView_EditLabel(tree(), item);
        ASSERT_NE(edit, nullptr);
        SetWindowTextA(edit, c.text);
        TreeView_EndEditLabelNow(tree(), FALSE);
        pump();
        // "Mine 2" exists only after the last case.
        EXPECT_EQ(std::filesystem::is_directory(fillsFolder() + "\\Mine 2"), c.renamed);
        EXPECT_TRUE(std::filesystem::is_directory(fillsFolder() + "\\Taken")) << "never replaced";
        if (!c.renamed) {
            EXPECT_EQ(answers.asked, std::vector<std::string>{c.message});
            EXPECT_TRUE(std::filesystem::is_directory(mine()));
        }
    }
    // Both folders lie beside "Mine", which is all the fixture's TearDown removes.
    std::filesystem::remove_all(fillsFolder() + "\\Mine 2");
    std::filesystem::remove_all(fillsFolder() + "\\Taken");
}

// Answers the rename dialog from a timer, as a user would: types into the
// first rows and presses OK.
struct RenameAnswer {
    // The name and comment to type; empty leaves that row's text as the dialog shows it.
    std::string name;
    std::string comment;
    // The rows of edit boxes counted in the dialog.
    int rows = 0;
    // Whether the third row could be typed into.
    bool thirdEnabled = true;
};
// Points at the current case's answer while its dialog may show; the timer callback has no other
// way to reach it.
RenameAnswer *renameAnswer = nullptr;

BOOL CALLBACK findRename(HWND window, LPARAM found)
{
    // Stops the enumeration by returning FALSE at the first visible window of the thread that
    // holds the first rename edit, and stores it in found.
    if (IsWindowVisible(window) && GetDlgItem(window, IDC_RENAME_FIRST_EDIT)) {
        *reinterpret_cast<HWND *>(found) = window;
        return FALSE;
    }
    return TRUE;
}

void CALLBACK answerRename(HWND, UINT, UINT_PTR timer, DWORD)
{
    HWND dialog = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), findRename, reinterpret_cast<LPARAM>(&dialog));
    // The timer keeps running until the dialog shows; it is killed once the dialog is found, so
    // the dialog is answered once.
    if (!dialog || !renameAnswer)
        return;
    KillTimer(nullptr, timer);
    // Edit rows have consecutive ids from IDC_RENAME_FIRST_EDIT: with four rows, ids first to
    // first + 3 exist and first + 4 does not, so rows ends at 4.
    while (GetDlgItem(dialog, IDC_RENAME_FIRST_EDIT + renameAnswer->rows))
        ++renameAnswer->rows;
    renameAnswer->thirdEnabled = IsWindowEnabled(GetDlgItem(dialog, IDC_RENAME_FIRST_EDIT + 2)) != FALSE;
    if (!renameAnswer->name.empty())
        SetDlgItemTextA(dialog, IDC_RENAME_FIRST_EDIT, renameAnswer->name.c_str());
    if (!renameAnswer->comment.empty())
        SetDlgItemTextA(dialog, IDC_RENAME_FIRST_EDIT + 1, renameAnswer->comment.c_str());
    // Posted, not sent, so the dialog's own modal loop takes OK after the texts are set.
    PostMessageA(dialog, WM_COMMAND, IDOK, 0);
}

TEST_F(PatternsViewWindowTest, RenameDialogRenamesTheChosenPatternsSafely)
{
    writePattern(mine() + "\\Alpha_one.mid", 120);
    writePattern(mine() + "\\Beta_two.mid", 120);
    writePattern(mine() + "\\Gamma_three.mid", 120);
    struct Case {
        const char *name;
        const char *comment;
        const char *target;
        bool moved;
        bool refused;
        const char *message; // when not null, what the user is told
    };
    // The cases build on one another: Alpha_one becomes Delta_one (an empty comment keeps "one"),
    // then Delta_new (an empty name keeps "Delta"); the next three are refused and leave
    // Delta_new.
    const Case cases[] = {
        {"Delta", "", "Delta_one.mid", true, false, nullptr},
        {"", "new", "Delta_new.mid", true, false, nullptr},
        {"..\\up", "", "..\\up_new.mid", false, true, nullptr},
        {"a:b", "", "a:b_new.mid", false, true, nullptr},
        // Taken: kept as it is, and said so.
        {"Beta", "two", "Beta_two.mid", false, true,
         "Grindelvosket: These patterns could not be renamed:\n\"Delta_new.mid\" to \"Beta_two.mid\": A "
         "pattern "
         "of that name exists."},
    };
    // The file name of the pattern being renamed, followed from case to case.
    std::string current = "Alpha_one.mid";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.target);
        show("Mine");
        std::string name, comment;
        // splitFileName parts the file name at its underscore, so the row can be found by its name
        // column.
        PatternsView::splitFileName(current, name, comment);
        ListView_SetItemState(list(), itemNamed(name), LVIS_SELECTED, LVIS_SELECTED);
        RenameAnswer answer{c.name, c.comment};
        renameAnswer = &answer;
        Answers answers(IDOK);
        // A thread timer every 50 ms, whose callback runs inside the dialog's modal loop.
        const UINT_PTR timer = SetTimer(nullptr, 0, 50, answerRename);
        // The list's menu answers with Rename, which opens the dialog.
        gui_test::PopupAnswer rename(PatternsView::ListRename);
        RECT area{};
        ListView_GetItemRect(list(), itemNamed(name), &area, LVIR_LABEL);
        // True: the dialog's modal loop would take a pump's closing message, so the queued
        // messages are run instead.
        rightClickOn(list(), {area.left + 4, (area.top + area.bottom) / 2}, true);
        KillTimer(nullptr, timer);
        renameAnswer = nullptr;
        EXPECT_EQ(answer.rows, 4) << "a row per column";
        EXPECT_FALSE(answer.thirdEnabled) << "only the name and comment change";
        // The target exists after a move, and for Beta_two, which existed from the start.
        EXPECT_EQ(testing_support::fileExists(mine() + "\\" + c.target),
                  c.moved || std::string(c.name) == "Beta");
        EXPECT_EQ(answers.asked.size(), c.refused ? 1u : 0u);
        if (c.message && !answers.asked.empty()) {
            EXPECT_EQ(answers.asked[0], c.message);
        }
        if (c.moved)
            current = c.target;
        EXPECT_TRUE(testing_support::fileExists(mine() + "\\" + current));
    }
    // Beta_two and Gamma_three were never replaced by a rename.
    EXPECT_TRUE(testing_support::fileExists(mine() + "\\Beta_two.mid"));
    EXPECT_TRUE(testing_support::fileExists(mine() + "\\Gamma_three.mid"));
}

// Types the new name with keys: Tab from the name to the comment, Enter for
// OK.
struct KeyedRename {
    // The dialog found; step counts the timer ticks that found it.
    HWND dialog = nullptr;
    int step = 0;
    // Whether focus was on the comment after Tab.
    bool tabMoved = false;
};
// Reaches the callback, which has no other data, for the time the test waits on the dialog.
KeyedRename *keyedRename = nullptr;

void CALLBACK renameByKeys(HWND, UINT, UINT_PTR, DWORD)
{
    HWND dialog = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), findRename, reinterpret_cast<LPARAM>(&dialog));
    if (!dialog || !keyedRename)
        return;
    HWND name = GetDlgItem(dialog, IDC_RENAME_FIRST_EDIT);
    HWND comment = GetDlgItem(dialog, IDC_RENAME_FIRST_EDIT + 1);
    // Tick 0 types the name and posts Tab; tick 1 checks the focus and posts Enter; a third tick
    // comes only when the dialog is still open, and cancels it.
    switch (keyedRename->step++) {
    case 0:
        SetFocus(name);
        SetWindowTextA(name, "Keyed");
        gui_test::postKey(name, WM_KEYDOWN, VK_TAB);
        gui_test::postKey(name, WM_KEYUP, VK_TAB);
        break;
    case 1:
        keyedRename->tabMoved = GetFocus() == comment;
        EXPECT_FALSE(testing_support::writeWindowPicture(dialog, "fill_rename_dialog_keys").empty());
        SetFocus(comment);
        gui_test::postKey(comment, WM_KEYDOWN, VK_RETURN);
        gui_test::postKey(comment, WM_KEYUP, VK_RETURN);
        break;
    default:
        // Enter left it open: close it, so that the test goes on.
        PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
        break;
    }
}

TEST_F(PatternsViewWindowTest, RenameDialogTakesTabAndEnter)
{
    writePattern(mine() + "\\Alpha_one.mid", 120);
    show("Mine");
    ListView_SetItemState(list(), itemNamed("Alpha"), LVIS_SELECTED, LVIS_SELECTED);
    KeyedRename keyed;
    keyedRename = &keyed;
    // Not killed in the callback, so it fires every 60 ms while the dialog shows; step 2 at the
    // end means Enter closed it before a third tick.
    const UINT_PTR timer = SetTimer(nullptr, 0, 60, renameByKeys);
    gui_test::PopupAnswer rename(PatternsView::ListRename);
    RECT area{};
    ListView_GetItemRect(list(), itemNamed("Alpha"), &area, LVIR_LABEL);
    rightClickOn(list(), {area.left + 4, (area.top + area.bottom) / 2}, true);
    KillTimer(nullptr, timer);
    keyedRename = nullptr;
    EXPECT_TRUE(keyed.tabMoved) << "Tab went from the name to the comment";
    EXPECT_EQ(keyed.step, 2) << "Enter closed the dialog";
    EXPECT_TRUE(testing_support::fileExists(mine() + "\\Keyed_one.mid")) << "with OK";
}

TEST_F(PatternsViewWindowTest, EditOpensThePatternFileWithTheShellOrSaysWhyNot)
{
    writePattern(mine() + "\\Alpha_one.mid", 120);
    writePattern(mine() + "\\Beta_two.mid", 120);
    show("Mine");
    for (const bool opens : {true, false}) {
        SCOPED_TRACE(opens ? "a program opens it" : "nothing opens it");
        std::vector<std::string> opened;
        // Records every path opened and answers with opens, so one pass sees a program open it and
        // the other none.
        setShellOpenHook([&](HWND, const std::string &path) {
            opened.push_back(path);
            return opens;
        });
        Answers answers(IDOK);
        gui_test::PopupAnswer edit(PatternsView::ListEdit);
        RECT area{};
        // Beta's row is right-clicked; the path opened must be that file's, not another row's.
        ListView_GetItemRect(list(), itemNamed("Beta"), &area, LVIR_LABEL);
        rightClickOn(list(), {area.left + 4, (area.top + area.bottom) / 2});
        EXPECT_EQ(opened, (std::vector<std::string>{mine() + "\\Beta_two.mid"}))
            << "the file under the mouse";
        if (opens) {
            EXPECT_TRUE(answers.asked.empty());
        } else {
            ASSERT_EQ(answers.asked.size(), 1u);
            EXPECT_EQ(answers.asked[0],
                      "Grindelvosket: No program opens the pattern\n\"" + mine() + "\\Beta_two.mid\".");
        }
    }
}

TEST_F(PatternsViewWindowTest, DeleteAsksThenDeletesTheChosenPatterns)
{
    writePattern(mine() + "\\a_one.mid", 120);
    writePattern(mine() + "\\b_two.mid", 120);
    show("Mine");
    SetFocus(list());
    // The first row is a_one, by name order.
    ListView_SetItemState(list(), 0, LVIS_SELECTED, LVIS_SELECTED);
    {
        Answers no(IDCANCEL);
        // Cancel to the question leaves both files.
        gui_test::postKey(list(), WM_KEYDOWN, VK_DELETE, true);
        pump();
        EXPECT_EQ(no.asked, (std::vector<std::string>{
                                "Grindelvosket: Are you sure you want to delete selected patterns?"}));
    }
    EXPECT_TRUE(testing_support::fileExists(mine() + "\\a_one.mid"));
    Answers yes(IDOK);
    gui_test::postKey(list(), WM_KEYDOWN, VK_DELETE, true);
    pump();
    EXPECT_FALSE(testing_support::fileExists(mine() + "\\a_one.mid"));
    EXPECT_EQ(patterns().itemCount(), 1);
    // Other keys go on to the panel: a digit chooses a pad.
    gui_test::postKey(list(), WM_KEYDOWN, '4');
    pump();
    pump();
    EXPECT_EQ(drummer().currentPad(), 3);
}

// A pattern that cannot be deleted (read-only) stays, and the user is told
// which and why.
TEST_F(PatternsViewWindowTest, ADeleteThatFailsSaysWhichPatternAndWhy)
{
    const std::string kept = mine() + "\\a_one.mid";
    writePattern(kept, 120);
    writePattern(mine() + "\\b_two.mid", 120);
    // A read-only file cannot be deleted; the failure is ERROR_ACCESS_DENIED, whose system text
    // ends the message.
    ASSERT_TRUE(SetFileAttributesA(kept.c_str(), FILE_ATTRIBUTE_READONLY));
    // Writable again at the end, so that the folder can go.
    struct Writable {
        // Restores the attributes at the end of the test, even after a fatal assertion returns
        // early, so TearDown can remove "Mine".
        const std::string &path;
        ~Writable() { SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL); }
    } writable{kept};
    show("Mine");
    SetFocus(list());
    ListView_SetItemState(list(), itemNamed("a"), LVIS_SELECTED, LVIS_SELECTED);
    Answers answers(IDOK);
    gui_test::postKey(list(), WM_KEYDOWN, VK_DELETE, true);
    pump();
    EXPECT_TRUE(testing_support::fileExists(kept));
    ASSERT_EQ(answers.asked.size(), 2u);
    EXPECT_EQ(answers.asked[0], "Grindelvosket: Are you sure you want to delete selected patterns?");
    EXPECT_EQ(answers.asked[1], "Grindelvosket: These patterns could not be deleted:\n\"a_one.mid\": " +
                                    SystemErrorText(ERROR_ACCESS_DENIED));
    // Both rows stay, the one that could not be deleted included.
    EXPECT_EQ(patterns().itemCount(), 2);
}

// ---- The panel goes while it waits for the user

// The host removes the panel while one of its questions, dialogs or menus
// is open. Every wait is answered in the user's place (real dialogs from a
// timer) and noted; the panel goes inside the wait the case names. Nothing
// of the panel or its patterns view may be used after it (freed memory is
// marked, so a use fails at once), no wait follows, and nothing that would
// have come after the wait is done.
class PanelGoneTest : public PatternsViewWindowTest {
protected:
    void goAway()
    {
        // Deletes the panel as a host would; panel_ null tells TearDown, met and the loop of cases
        // that it is gone.
        ASSERT_NE(panel_, nullptr) << "gone already";
        delete panel_;
        panel_ = nullptr;
    }
    // A wait met: noted, and the panel goes when it is the one named.
    int met(const std::string &wait, int answer)
    {
        // A wait met after the panel went is noted with a prefix, so it cannot match any expected
        // list.
        waits.push_back(panel_ ? wait : "after the panel went: " + wait);
        // Only the first wait named by goneAt deletes the panel; any later one is only noted.
        if (panel_ && wait == goneAt)
            goAway();
        return answer;
    }
    // Runs open, which shows the real dialog that holds item markerId, with
    // step run from a timer once it shows. True when the dialog ended before
    // the safety bound, which ends it otherwise.
    static bool endsInTime(int markerId, const std::function<void()> &open, gui_test::DialogStep step)
    {
        // Static, because the safety timer's callback is a lambda without captures, which is what
        // converts to a TIMERPROC.
        static int marker = 0;
        static bool endedBySafety = false;
        marker = markerId;
        endedBySafety = false;
        // After 10 seconds, a dialog still showing item marker is ended with IDCANCEL and the flag
        // notes it.
        const UINT_PTR safety = SetTimer(nullptr, 0, 10000, [](HWND, UINT, UINT_PTR, DWORD) {
            if (HWND dialog = gui_test::findDialogWith(marker)) {
                endedBySafety = true;
                EndDialog(dialog, IDCANCEL);
            }
        });
        gui_test::runDialogSteps(markerId, 30, {std::move(step)}, open);
        KillTimer(nullptr, safety);
        return !endedBySafety;
    }

    // Counts the rescans posted to the patterns view once the panel went,
    // while it lives: the view is gone, and nothing may ask it for more.
    class RescansAfterGone {
    public:
        explicit RescansAfterGone(const PanelGoneTest &test)
        {
            // The hooked function is a plain function with no object, so the test, the count and
            // the original address are kept in statics.
            watched() = &test;
            count() = 0;
            // PostMessageA is replaced in the executable's import table, so the panel's calls to
            // it pass through post; the destructor puts the original back.
            original() = testing_support::replaceImport(
                GetModuleHandleA(nullptr), "PostMessageA",
                reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(&post)));
        }
        ~RescansAfterGone()
        {
            testing_support::replaceImport(GetModuleHandleA(nullptr), "PostMessageA", original());
            watched() = nullptr;
        }
        // Copying is deleted, so the import is put back once, by the one object that replaced it.
        RescansAfterGone(const RescansAfterGone &) = delete;
        RescansAfterGone &operator=(const RescansAfterGone &) = delete;

        // Whether the original address was obtained, which post needs to pass every message on.
        bool hooked() const { return original() != nullptr; }
        int posted() const { return count(); }

    private:
        using PostProc = BOOL(WINAPI *)(HWND, UINT, WPARAM, LPARAM);
        static const PanelGoneTest *&watched()
        {
            static const PanelGoneTest *test = nullptr;
            return test;
        }
        static int &count()
        {
            static int n = 0;
            return n;
        }
        static FARPROC &original()
        {
            static FARPROC kept = nullptr;
            return kept;
        }
        static BOOL WINAPI post(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
        {
            // Counted only once the watched test's panel_ is null; every message, counted or not,
            // goes on to the original PostMessageA.
            if (message == PatternsView::kRescanMessage && watched() && !watched()->panel_)
                ++count();
            return reinterpret_cast<PostProc>(reinterpret_cast<void (*)()>(original()))(window, message,
                                                                                        wParam, lParam);
        }
    };

    // The waits met in order, as met notes them.
    std::vector<std::string> waits;
    // The name of the wait in which the panel is deleted.
    std::string goneAt;
};

TEST_F(PanelGoneTest, NothingOfThePanelIsUsedAfterAWaitItWentDuring)
{
    writePattern(mine() + "\\Alpha_one.mid", 120);
    const std::string savedAs = mine() + "\\Saved.mid";
    const std::string rock01 = "Rock 01_Tom run down.mid";
    // Rock 01 loaded, the Rock folder shown and an edit made, so choosing another pattern or
    // saving asks first.
    const auto editedRock01 = [this] {
        loadFill("Rock 01");
        show("Rock");
        editFill();
    };
    // Selects Alpha in "Mine" and returns a point 4 pixels into its label.
    const auto onAlpha = [this] {
        show("Mine");
        ListView_SetItemState(list(), itemNamed("Alpha"), LVIS_SELECTED, LVIS_SELECTED);
        RECT area{};
        ListView_GetItemRect(list(), itemNamed("Alpha"), &area, LVIR_LABEL);
        return POINT{area.left + 4, (area.top + area.bottom) / 2};
    };
    const auto onMineFolder = [this] {
        show("Mine");
        RECT area{};
        TreeView_GetItemRect(tree(), treeItem("Mine"), &area, TRUE);
        return POINT{(area.left + area.right) / 2, (area.top + area.bottom) / 2};
    };
    // Each menu is answered with this command.
    int menuCommand = 0;

    // The limit before the options dialog, to compare with after the panel went.
    int minVelocity = -1;

    struct Case {
        const char *name;
        // The wait the panel goes in.
        const char *goneAt;
        std::function<void()> act;
        std::vector<std::string> waits;
        std::function<void()> check;
    };
    // Each case gives what it does, the wait the panel goes in, the waits it must meet in order,
    // and checks that the work after that wait was not done.
    const Case cases[] = {
        {"the question about edits before another pattern",
         "Grindelvosket: Save edits?",
         [&] {
             editedRock01();
             clickItem(itemNamed("Rock 02"));
         },
         {"Grindelvosket: Save edits?"},
         [&] {
             EXPECT_EQ(drummer().patternFile(), rock01) << "nothing loaded";
             EXPECT_TRUE(drummer().hasUnsavedEdits());
         }},
        {"the Save As dialog after Yes",
         "Save As",
         [&] {
             editedRock01();
             clickItem(itemNamed("Rock 02"));
         },
         {"Grindelvosket: Save edits?", "Save As"},
         [&] {
             EXPECT_FALSE(testing_support::fileExists(savedAs)) << "nothing saved";
             EXPECT_EQ(drummer().patternFile(), rock01) << "nothing loaded";
         }},
        {"the message that the save failed",
         "Grindelvosket: The fill could not be saved as",
         [&] {
             editedRock01();
             clickItem(itemNamed("Rock 02"));
         },
         {"Grindelvosket: Save edits?", "Save As", "Grindelvosket: The fill could not be saved as"},
         [&] { EXPECT_EQ(drummer().patternFile(), rock01) << "nothing loaded"; }},
        {"the Save As dialog of the Save button",
         "Save As",
         [&] {
             editedRock01();
             SendMessageA(window(), WM_COMMAND, IDC_SAVE_FILL, 0);
         },
         {"Save As"},
         [&] { EXPECT_FALSE(testing_support::fileExists(savedAs)) << "nothing saved"; }},
        {"the folders' menu",
         "menu",
         [&] {
             menuCommand = PatternsView::TreeNew;
             rightClickOn(tree(), onMineFolder());
         },
         {"menu"},
         [&] { EXPECT_FALSE(std::filesystem::exists(mine() + "\\New Folder")) << "no folder made"; }},
        {"the shell's question before a folder is deleted",
         "shell delete",
         [&] {
             menuCommand = PatternsView::TreeDelete;
             rightClickOn(tree(), onMineFolder());
         },
         {"menu", "shell delete"},
         nullptr},
        {"the patterns' menu",
         "menu",
         [&] {
             menuCommand = PatternsView::ListEdit;
             rightClickOn(list(), onAlpha());
         },
         {"menu"},
         nullptr},
        {"the shell opening a pattern",
         "shell open",
         [&] {
             menuCommand = PatternsView::ListEdit;
             rightClickOn(list(), onAlpha());
         },
         {"menu", "shell open"},
         nullptr},
        {"the question before patterns are deleted",
         "Grindelvosket: Are you sure you want to delete selected patterns?",
         [&] {
             onAlpha();
             SetFocus(list());
             gui_test::postKey(list(), WM_KEYDOWN, VK_DELETE, true);
             pump();
         },
         {"Grindelvosket: Are you sure you want to delete selected patterns?"},
         [&] { EXPECT_TRUE(testing_support::fileExists(mine() + "\\Alpha_one.mid")) << "nothing deleted"; }},
        {"the rename dialog",
         "the rename dialog",
         [&] {
             menuCommand = PatternsView::ListRename;
             const POINT on = onAlpha();
             HWND target = list();
             EXPECT_TRUE(endsInTime(
                 IDC_RENAME_FIRST_EDIT, [&] { rightClickOn(target, on, true); },
                 [&](HWND dialog) {
                     EXPECT_FALSE(
                         testing_support::writeWindowPicture(dialog, "fill_rename_open_as_its_panel_goes")
                             .empty());
                     // The panel is deleted from inside the dialog, which must then end with its
                     // view rather than by the 10-second safety timer.
                     met("the rename dialog", 0);
                 }))
                 << "the dialog ended with its view, not by the safety timer";
         },
         {"menu", "the rename dialog"},
         [&] { EXPECT_TRUE(testing_support::fileExists(mine() + "\\Alpha_one.mid")) << "nothing renamed"; }},
        {"the options dialog",
         "the options dialog",
         [&] {
             HWND panelWindow = window();
             EXPECT_TRUE(endsInTime(
                 IDC_VELOCITY_FROM, [&] { SendMessageA(panelWindow, WM_COMMAND, IDC_OPTIONS, 0); },
                 [&](HWND dialog) {
                     EXPECT_FALSE(
                         testing_support::writeWindowPicture(dialog, "fill_options_open_as_its_panel_goes")
                             .empty());
                     met("the options dialog", 0);
                 }))
                 << "the dialog ended with its panel, not by the safety timer";
         },
         {"the options dialog"},
         nullptr},
        {"the message about a limit in the options dialog",
         "Grindelvosket Options: Please enter an integer between 1 and 127.",
         [&] {
             minVelocity = drummer().minOutputVelocity();
             HWND panelWindow = window();
             EXPECT_TRUE(endsInTime(
                 IDC_VELOCITY_FROM, [&] { SendMessageA(panelWindow, WM_COMMAND, IDC_OPTIONS, 0); },
                 [](HWND dialog) {
                     // 0 is outside the range 1 to 127 the dialog takes, so OK brings the message
                     // about the limit, in which the panel goes.
                     SetDlgItemInt(dialog, IDC_VELOCITY_FROM, 0, FALSE);
                     PostMessageA(dialog, WM_COMMAND, IDOK, 0);
                 }))
                 << "the dialog ended with its panel, not by the safety timer";
         },
         {"Grindelvosket Options: Please enter an integer between 1 and 127."},
         [&] { EXPECT_EQ(drummer().minOutputVelocity(), minVelocity) << "the limits stay"; }},
        {"the help",
         "help",
         [&] { SendMessageA(window(), WM_COMMAND, IDC_HELP_BUTTON, 0); },
         {"help"},
         nullptr},
        {"a drum part's menu",
         "menu",
         [&] {
             loadFill("Rock 01");
             menuCommand = IDC_CLEAR_FILL;
             // A point 20 pixels in and 8 down in the event bar of the panel's row 1.
             const Rect bar = panel().row(1)->eventBar().getRootBounds();
             rightClick(bar.x + 20, bar.y + 8);
         },
         {"menu"},
         [&] { EXPECT_EQ(drummer().patternFile(), rock01) << "the fill stays"; }},
    };

    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The case before deleted the panel; a new one is opened for this case.
        if (!panel_)
            openPanel();
        // Without edits (a pattern chosen again keeps them): choosing a
        // pattern asks nothing.
        loadFill("Rock 02");
        loadFill("Rock 01");
        // The noted waits and the named wait are set for this case before it does anything.
        waits.clear();
        goneAt = c.goneAt;
        menuCommand = 0;
        // What a user answers at each wait.
        setMessageBoxHook([&](HWND, const char *text, const char *caption, UINT) {
            // The help tells of a missing help file in a box of its own.
            if (std::string(caption) == "Help")
                return met("help", IDOK);
            // Each box is noted as its caption and the first line of its text, and answered Yes to
            // "Save edits?" and OK to every other.
            std::string said = text;
            said = std::string(caption) + ": " + said.substr(0, said.find('\n'));
            return met(said, said.find("Save edits?") != std::string::npos ? IDYES : IDOK);
        });
        setSaveFileHook([&](const SaveFileRequest &, std::string &path) {
            // The message that a save failed needs a save that fails.
            path = goneAt.find("could not be saved") != std::string::npos ? mine() + "\\Missing\\x.mid"
                                                                          : savedAs;
            // met answers 1 here, so the dialog is accepted.
            return met("Save As", 1) != 0;
        });
        setShellDeleteHook([&](HWND, const std::string &) { return met("shell delete", 1) != 0; });
        // Shell open is answered 0, so it reports that nothing opened.
        setShellOpenHook([&](HWND, const std::string &) { return met("shell open", 0) != 0; });
        setHelpHook([&](HWND, const std::string &, UINT) { return met("help", 1) != 0; });
        // Menus are answered with the menuCommand the case set.
        gui_test::PopupAnswer menus(
            [&](const std::vector<gui_test::MenuItem> &) { return met("menu", menuCommand); });
        {
            // Freed memory is marked and rescans are counted only while the case runs and its
            // messages are pumped.
            testing_support::FreedMemoryMark marked;
            RescansAfterGone rescans(*this);
            ASSERT_TRUE(rescans.hooked());
            c.act();
            pump();
            EXPECT_EQ(marked.uses(), 0) << "memory of the panel used after it went";
            EXPECT_EQ(rescans.posted(), 0) << "a rescan asked of the view after it went";
        }
        // Every case must have deleted the panel.
        EXPECT_EQ(panel_, nullptr) << "the panel never went";
        EXPECT_EQ(waits, c.waits);
        if (c.check)
            c.check();
        // A dialog open when the panel went must have ended with it.
        EXPECT_EQ(gui_test::findDialogWith(IDC_VELOCITY_FROM), nullptr) << "no options dialog stays";
        EXPECT_EQ(gui_test::findDialogWith(IDC_RENAME_FIRST_EDIT), nullptr) << "no rename dialog stays";
        // A save that went through is not left for the next case.
        std::filesystem::remove(savedAs);
    }
    // The hook refers to locals of this test, so it is emptied before they go.
    setMessageBoxHook({});
    // The folder a Save As proposes, made before it asks.
    std::filesystem::remove_all(fillsFolder() + "\\User");
}

} // namespace
} // namespace panel_test
