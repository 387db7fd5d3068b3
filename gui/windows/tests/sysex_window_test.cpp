// The SysEx window in the tests' host: the table, the list edits the host
// asks for, and sending entries to their ports.
#include "gui/windows/tests/editor_host.h"

#include "base/error_reason.h"
#include "data/sysex.h"
#include "gui/draw/shared_objects.h"
#include "gui/windows/sysex_window.h"
#include "gui/windows/window_globals.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace Quorvane;
using namespace windows_test;

namespace {

// Vertical middle of a list row: the rows start below a header 22 pixels high and are 26 high, so
// row 0 is pressed at y 35 and row 2 at y 87.
long mid(long row)
{
    return 22 + 26 * row + 13;
}

// Columns: N 0..31, Name 31..135, M 135..161, Out 161..291, Content
// 291..499. The tract's "other" output is a MIDI port.
struct SysExTest : ::testing::Test {
    Host host;
    Editor *editor = nullptr;
    CSysExWindow *window = nullptr;
    // Holds the first five entries of the global tabSysExClmn, which a column drag in the window
    // writes into; TearDown puts them back so one test's widths do not reach the next.
    long saved[5];

    void SetUp() override
    {
        // Copied before the window opens, so the saved widths are the ones the window starts from.
        std::memcpy(saved, tabSysExClmn, sizeof saved);
        host.sound.tract.otherType = 7;
        editor = &host.open<CSysExWindow>(32766, 0, 700, 300);
        window = editor->as<CSysExWindow>();
    }
    void TearDown() override { std::memcpy(tabSysExClmn, saved, sizeof saved); }
    // Appends one entry to the song's list; port defaults to null, an entry without an output, and
    // muted defaults to 0.
    void add(const char *name, const std::vector<unsigned char> &bytes, void *port = nullptr, long muted = 0)
    {
        SYSEX entry;
        entry.SetName(name);
        entry.SetData(bytes.data(), static_cast<long>(bytes.size()));
        entry.port = port;
        entry.muted = muted;
        host.song.sysEx.Add(entry);
        // The window takes the list's new length through a resize and a paint, so both follow each
        // add before any test presses a row by its y from mid().
        window->OnSize(kTimeMax, kTimeMax);
        editor->paintAll();
    }
    // Joins the entry names with commas in list order, with "-" standing for a null name, so an
    // order or a rename is checked with one string compare; an empty list gives "".
    std::string names() const
    {
        std::string out;
        for (long i = 0; i < host.song.sysEx.GetNumb(); ++i) {
            const char *n = host.song.sysEx.GetAt(i)->name;
            if (i)
                out += ',';
            out += n ? n : "-";
        }
        return out;
    }
    // The address of the tract's other output, used as an entry's port; the same pointer comes
    // back from the port chooser and is compared against the entries' port fields.
    void *other() { return &host.sound.tract.other; }
};

// A six-byte message framed by F0 and F7, used as the data of most entries and compared with what
// reaches the tract's SysEx port.
const std::vector<unsigned char> kReset = {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7};

} // namespace

TEST_F(SysExTest, AnEmptyListTakesANewEntryFirst)
{
    // With no entries only adding is offered: there is nothing to send, delete or receive.
    EXPECT_EQ(window->CanSendAll(), 0);
    EXPECT_EQ(window->CanDelItem(), 0);
    EXPECT_EQ(window->CanAddItem(), 1);
    EXPECT_EQ(window->CanReceive(), 0);
    std::vector<unsigned char> shown;
    // The host's answer to a properties request: r.a points to the entry shown in the dialog and
    // r.b to the one the dialog fills; returning 1 accepts it, and any other request is answered
    // 0.
    editor->answer = [&](const Request &r) -> LONG_PTR {
        if (r.code != SXREQ_PROPERTIES)
            return 0;
        const auto *model = reinterpret_cast<const SYSEX *>(r.a);
        // Copies the shown bytes so the test can check afterwards that a new entry starts as just
        // F0 F7.
        shown.assign(model->data, model->data + model->length);
        EXPECT_EQ(model->name, nullptr);
        EXPECT_EQ(model->port, nullptr);
        auto *filled = reinterpret_cast<SYSEX *>(r.b);
        filled->SetName("GM On");
        filled->SetData(kReset.data(), static_cast<long>(kReset.size()));
        return 1;
    };
    EXPECT_EQ(window->OnAddItem(), 1);
    EXPECT_EQ(shown, (std::vector<unsigned char>{0xF0, 0xF7}));
    EXPECT_EQ(names(), "GM On");
    // The new entry becomes the selection, and the add is one undo step taken while the song lock
    // was held.
    EXPECT_EQ(window->selected, 0);
    ASSERT_EQ(host.song.steps.size(), 1u);
    EXPECT_EQ(host.song.steps[0].caption, "New SysEx");
    EXPECT_TRUE(editor->lockHeldAtModified);
    // the next one goes after the selection; a cancelled dialog adds nothing
    EXPECT_EQ(window->OnAddItem(), 1);
    EXPECT_EQ(window->selected, 1);
    // An answer of 0 is a cancelled dialog: OnAddItem returns 0 and the count stays at 2.
    editor->answer = [](const Request &) -> LONG_PTR { return 0; };
    EXPECT_EQ(window->OnAddItem(), 0);
    EXPECT_EQ(host.song.sysEx.GetNumb(), 2);
}

// Deleting the last entry of three leaves the selection on the new last
// entry.
TEST_F(SysExTest, DeletingTheLastEntryKeepsASelection)
{
    add("a", kReset);
    add("b", kReset);
    add("c", kReset);
    // x 60 lies in the Name column (31..135), so the press selects row 2 without starting a cell
    // edit.
    editor->press(60, mid(2));
    EXPECT_EQ(window->selected, 2);
    EXPECT_EQ(window->OnDelItem(), 1);
    EXPECT_EQ(names(), "a,b");
    EXPECT_EQ(window->selected, 1);
    // Two rows of 26 fit in the 300-pixel window, so after the delete there is nothing to scroll.
    EXPECT_EQ(window->scrollMaxY, 0);
    EXPECT_EQ(window->OnDelItem(), 1);
    EXPECT_EQ(window->OnDelItem(), 1);
    // Two more deletes empty the list; with nothing left the selection is -1 and delete is no
    // longer offered.
    EXPECT_EQ(window->selected, -1);
    EXPECT_EQ(window->CanDelItem(), 0);
}

TEST_F(SysExTest, EntriesAreReorderedAndTheSelectionFollows)
{
    add("a", kReset);
    add("b", kReset);
    add("c", kReset);
    // x 10 in the number column selects entry "a".
    editor->press(10, mid(0));
    // Argument 1 moves up and 0 moves down, as the messages say; entry 0 cannot go up.
    EXPECT_EQ(window->CanMoveItem(1), 0) << "the first cannot go up";
    // Down from 0: "a" swaps with "b", the selection moves with it to 1, and the move is one undo
    // step.
    EXPECT_EQ(window->OnMoveItem(0), 1);
    EXPECT_EQ(names(), "b,a,c");
    EXPECT_EQ(window->selected, 1);
    EXPECT_EQ(host.song.steps.back().caption, "SysEx order");
    // "a" goes down again to index 2, giving "b,c,a"; it is now last, so it cannot go down
    // further.
    EXPECT_EQ(window->OnMoveItem(0), 1);
    EXPECT_EQ(window->CanMoveItem(0), 0) << "the last cannot go down";
    // One step up takes "a" back to index 1, which is the order after the first move.
    EXPECT_EQ(window->OnMoveItem(1), 1);
    EXPECT_EQ(names(), "b,a,c");
}

// A name edit to the same text returns 1 and does not mark the song
// modified.
TEST_F(SysExTest, TheNameIsEditedInPlace)
{
    add("Reset", kReset);
    QUAD cell;
    // Records the cell rectangle that the edit-name request carries in r.b; returning 0 leaves the
    // edit to the test's own OnNameChanged calls.
    editor->answer = [&](const Request &r) -> LONG_PTR {
        cell = *reinterpret_cast<const QUAD *>(r.b);
        return 0;
    };
    editor->doubleClick(60, mid(0));
    ASSERT_EQ(editor->requests.size(), 1u);
    EXPECT_EQ(editor->requests[0].code, SXREQ_EDIT_NAME);
    EXPECT_EQ(editor->status[0], "Edit SysEx Name");
    EXPECT_EQ(window->editColumn, 1);
    // The Name column is 31..135; 3 pixels off each side gives 34..132.
    EXPECT_EQ(cell.left, 34) << "the cell inset by 3";
    EXPECT_EQ(cell.right, 132);
    // The same text ends the edit (editRow goes back to kNoSysExItem) and returns 1, but nothing
    // is marked modified.
    EXPECT_EQ(window->OnNameChanged(0, "Reset"), 1);
    EXPECT_EQ(editor->modifiedCalls, 0);
    EXPECT_EQ(window->editRow, kNoSysExItem);
    EXPECT_EQ(window->OnNameChanged(0, "GM Reset"), 1);
    EXPECT_EQ(names(), "GM Reset");
    EXPECT_EQ(editor->modifiedCalls, 1);
    EXPECT_EQ(host.song.IsModified(), 1);
    // An empty name is stored as no name, which names() shows as "-".
    EXPECT_EQ(window->OnNameChanged(0, ""), 1);
    EXPECT_EQ(names(), "-");
}

TEST_F(SysExTest, MuteAndPortAreSetInTheirColumns)
{
    add("Reset", kReset);
    // x 140 is in the M column (135..161); one press mutes the entry and marks the song modified
    // once.
    editor->press(140, mid(0));
    EXPECT_EQ(host.song.sysEx.GetAt(0)->muted, 1);
    EXPECT_EQ(editor->modifiedCalls, 1);
    // The double click brings a press and a double click, two toggles, so muted ends at 1 again
    // and modifiedCalls grows by two to 3.
    editor->doubleClick(140, mid(0)); // the press and the double click each toggle
    EXPECT_EQ(host.song.sysEx.GetAt(0)->muted, 1);
    EXPECT_EQ(editor->modifiedCalls, 3);

    // Answers the port chooser with the other output's address; the request's a is 0 because the
    // entry has no port yet.
    editor->answer = [&](const Request &r) -> LONG_PTR {
        return r.code == SXREQ_CHOOSE_PORT ? reinterpret_cast<LONG_PTR>(other()) : 0;
    };
    // x 200 is in the Out column (161..291), which asks the host for a port instead of editing in
    // place.
    editor->press(200, mid(0));
    ASSERT_FALSE(editor->requests.empty());
    const Request chooser = editor->requests.back();
    EXPECT_EQ(chooser.code, SXREQ_CHOOSE_PORT);
    EXPECT_EQ(chooser.a, 0);
    EXPECT_EQ(host.song.sysEx.GetAt(0)->port, other());
    EXPECT_EQ(window->editRow, kNoSysExItem);
    // a chooser without an answer leaves the port
    editor->answer = [](const Request &) -> LONG_PTR { return 0; };
    editor->press(200, mid(0));
    EXPECT_EQ(host.song.sysEx.GetAt(0)->port, other());
}

TEST_F(SysExTest, EntriesAreSentToTheirPorts)
{
    // Three entries: one on the MIDI output, one muted on it, and one without a port.
    add("one", kReset, other());
    add("muted", {0xF0, 0x01, 0xF7}, other(), 1);
    add("nowhere", {0xF0, 0x02, 0xF7});
    editor->press(10, mid(0));
    // Only the selected entry goes out, and its bytes reach the port exactly as they were added.
    EXPECT_EQ(window->CanSend(), 1);
    EXPECT_EQ(window->OnSend(), 1);
    ASSERT_EQ(host.sound.tract.sysExPort.sent.size(), 1u);
    EXPECT_EQ(host.sound.tract.sysExPort.sent[0], kReset);
    editor->press(10, mid(1));
    EXPECT_EQ(window->CanSend(), 0) << "muted";
    // Send All passes the muted and the portless entries without failing, so only entry 0 adds to
    // sent, and the selection is put back to 1 afterwards.
    EXPECT_EQ(window->OnSendAll(), 1);
    EXPECT_EQ(host.sound.tract.sysExPort.sent.size(), 2u) << "the muted and the portless entry count as sent";
    EXPECT_EQ(window->selected, 1) << "the selection comes back";
    EXPECT_EQ(editor->status[0], "");

    // a port that takes no SysEx fails the run where it stands
    host.song.sysEx.GetAt(2)->port = &host.sound.tract.preview;
    host.sound.tract.sysExPort.sent.clear();
    EXPECT_EQ(window->OnSendAll(), 0);
    // After the failure the selection is left on index 2, the entry that failed, instead of being
    // restored.
    EXPECT_EQ(window->selected, 2);
    // A result of 0 makes the tract's SysEx port refuse, so sending entry 0, which is on the MIDI
    // output and not muted, fails as well.
    host.sound.tract.sysExPort.result = 0;
    EXPECT_EQ(window->SendSysEx(0), 0) << "the port's own failure";
}

// An entry not sent leaves which it was and why for the host to tell (the
// windows show no message); Send All stops at it. The stand-in tract names
// every output as the preview synthesizer.
TEST_F(SysExTest, AnEntryNotSentSaysWhichAndWhy)
{
    // One row per way a send can fail: where the entry's port points, whether its MIDI port still
    // exists, whether the port takes the message and what it says when it refuses, and the full
    // reason text expected.
    struct Case {
        const char *what;
        bool sendAll;
        bool onPreview; // else on the MIDI output
        bool portGone;
        int portTakes;
        const char *portSays;
        std::string why;
    };
    const Case cases[] = {
        {"an output that is no MIDI output", false, true, false, 1, "",
         "Can't send SysEx entry 1 \"Reset\".\nIts output \"Default Preview\" is no MIDI output: only a MIDI "
         "output sends SysEx."},
        {"a MIDI output whose port is gone", false, false, true, 1, "",
         "Can't send SysEx entry 1 \"Reset\".\nThe MIDI port of its output \"Default Preview\" is gone."},
        {"a port that refuses and says why", false, false, false, 0, "The port is held by another program.",
         "Can't send SysEx entry 1 \"Reset\".\nThe port is held by another program."},
        {"a port that refuses and says nothing", false, false, false, 0, "",
         "Can't send SysEx entry 1 \"Reset\".\nThe MIDI port of its output \"Default Preview\" did not take "
         "it."},
        {"Send All at an entry without a name", true, true, false, 1, "",
         "Can't send SysEx entry 2.\nIts output \"Default Preview\" is no MIDI output: only a MIDI output "
         "sends "
         "SysEx."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Empties the list so each case starts with only its own entries.
        host.song.sysEx.Delete(0, host.song.sysEx.GetNumb());
        void *port = c.onPreview ? static_cast<void *>(&host.sound.tract.preview) : other();
        if (c.sendAll) {
            add("sent first", kReset, other());
            // An entry with an empty name: the expected reason then names it by number only
            // ("entry 2"), without a quoted name.
            add("", kReset, port);
            add("never reached", kReset, other());
        } else {
            add("Reset", kReset, port);
        }
        host.sound.tract.sysExPortGone = c.portGone;
        host.sound.tract.sysExPort.result = c.portTakes;
        host.sound.tract.sysExPort.refusal = c.portSays;
        host.sound.tract.sysExPort.sent.clear();
        // A reason left from earlier; each case expects exactly its own text, so the failing send
        // replaces it rather than adding to it.
        SetErrorReason("a reason from before");
        if (c.sendAll) {
            EXPECT_EQ(window->OnSendAll(), 0);
            // Only "sent first" reached the port; the run stopped at entry 2, and "never reached"
            // was not sent.
            EXPECT_EQ(host.sound.tract.sysExPort.sent.size(), 1u) << "the run stops at the entry";
        } else {
            editor->press(10, mid(0));
            ASSERT_EQ(window->selected, 0);
            EXPECT_EQ(window->OnSend(), 0);
        }
        EXPECT_EQ(TakeErrorReason(), c.why);
        EXPECT_EQ(editor->status[0], "");
    }
    // Puts the tract's port back to present and accepting after the last case.
    host.sound.tract.sysExPortGone = false;
    host.sound.tract.sysExPort.result = 1;
}

TEST_F(SysExTest, PropertiesChangeOnlyWhatDiffers)
{
    add("Reset", kReset, other());
    editor->press(10, mid(0));
    // Fills the dialog's result with exactly what was shown, port included.
    editor->answer = [](const Request &r) -> LONG_PTR {
        const auto *shown = reinterpret_cast<const SYSEX *>(r.a);
        auto *filled = reinterpret_cast<SYSEX *>(r.b);
        filled->SetName(shown->name);
        filled->SetData(shown->data, shown->length);
        filled->port = shown->port;
        return 1;
    };
    // Nothing differs, so OnPropItem returns 0 and takes no undo step.
    EXPECT_EQ(window->OnPropItem(), 0);
    EXPECT_TRUE(host.song.steps.empty());
    // This answer sets a new name and eight bytes but no port, so the filled entry's port stays
    // null and the entry loses its output.
    editor->answer = [](const Request &r) -> LONG_PTR {
        auto *filled = reinterpret_cast<SYSEX *>(r.b);
        filled->SetName("Master Volume");
        const unsigned char bytes[] = {0xF0, 0x7F, 0x7F, 0x04, 0x01, 0x00, 0x7F, 0xF7};
        filled->SetData(bytes, 8);
        return 1;
    };
    EXPECT_EQ(window->OnPropItem(), 1);
    EXPECT_EQ(names(), "Master Volume");
    EXPECT_EQ(host.song.sysEx.GetAt(0)->length, 8);
    EXPECT_EQ(host.song.sysEx.GetAt(0)->port, nullptr);
    ASSERT_EQ(host.song.steps.size(), 1u);
    EXPECT_EQ(host.song.steps[0].caption, "SysEx properties");
    EXPECT_EQ(editor->status[0], "");
}

// An entry of 10 bytes shows all ten in hex; one of 11 shows ten and
// " ...".
TEST_F(SysExTest, TheContentShowsTenBytes)
{
    SYSEX entry;
    // Ten bytes; ContentText writes them into text as upper-case hex pairs separated by spaces.
    std::vector<unsigned char> bytes = {0xF0, 1, 2, 3, 4, 5, 6, 7, 8, 0xF7};
    entry.SetData(bytes.data(), 10);
    char text[64];
    EXPECT_STREQ(CSysExWindow::ContentText(entry, text, sizeof text), "F0 01 02 03 04 05 06 07 08 F7");
    // Inserting 9 before the last byte makes eleven bytes, so the text stops after the tenth byte,
    // 09, ends with " ..." and does not show F7.
    bytes.insert(bytes.begin() + 9, 9);
    entry.SetData(bytes.data(), 11);
    EXPECT_STREQ(CSysExWindow::ContentText(entry, text, sizeof text), "F0 01 02 03 04 05 06 07 08 09 ...");
    entry.Clear();
}

// Resizing column 3 below 26 pixels stops at 26; dragging the border after
// "M" widens "Name".
TEST_F(SysExTest, ColumnsKeepTheirMinimum)
{
    // 291 is the right border of column 3 (Out, 161..291); dragging it to 100 asks for a negative
    // width, which stops at 26, and the global table gets the same value.
    editor->drag(291, 10, 100, 10);
    EXPECT_EQ(window->columnWidths[3], 26);
    EXPECT_EQ(tabSysExClmn[3], 26);
    // 161 is the border after the M column (column 2); dragging it 20 pixels right grows Name from
    // 104 to 124 while M stays at 26.
    editor->drag(161, 10, 181, 10);
    EXPECT_EQ(window->columnWidths[1], 124);
    EXPECT_EQ(window->columnWidths[2], 26);
    // The drag releases the mouse capture when it ends.
    EXPECT_FALSE(editor->captured);
}

TEST_F(SysExTest, PaintsTheTable)
{
    // Row 0 has a port and row 1 has none; pressing row 1's number selects it.
    add("GM Reset", kReset, other());
    add("Nowhere", {0xF0, 0x02, 0xF7});
    editor->press(10, mid(1));
    editor->paintAll();
    // y 21 is the last line of the 22-pixel header.
    EXPECT_EQ(editor->pixel(300, 21), RGB(0, 0, 0)) << "the line under the header";
    EXPECT_EQ(editor->pixel(3, mid(1)), colourOf(colSlctTrMeas)) << "the selected number";
    // Counting black pixels in a box 12 pixels high around row 0's middle in the Content column
    // shows that hex text was drawn there.
    EXPECT_GT(editor->count(QUAD(292, mid(0) - 6, 480, mid(0) + 6), RGB(0, 0, 0)), 20) << "the hex";
    // Row 1's Out cell has text although the entry has no port.
    EXPECT_GT(editor->count(QUAD(162, mid(1) - 6, 280, mid(1) + 6), RGB(0, 0, 0)), 20) << "no port";
    // x 30 is the last pixel of the number column (0..31), where its border is drawn over the
    // rows.
    EXPECT_EQ(editor->pixel(30, mid(0)), colourOf(colDkGray));
    // a table of the whole song shows no song pointer
    host.song.playStartTick = 400 * window->zoom;
    window->UpdateSongPtr(1);
    editor->paintAll();
    EXPECT_EQ(editor->pixel(400, 200), colourOf(colBkgndSysEx));
    editor->screenshot("pannikel_sysex_window");
}
