// The loop browser inside the panel: saving (as a new file when nothing is
// selected), deleting after its question, choosing a loop file in its tree,
// and a file that cannot be read.
#include "base/message_box.h"
#include "plugin/framework/gui/user_steps.h"
#include "plugin/slice/panel/tests/panel_fixture.h"
#include "testing/realtime_counters.h"
#include "testing/sandbox.h"
#include "testing/screenshot.h"

#include <commctrl.h>

#include <algorithm>
#include <filesystem>

namespace {

using namespace Quorvane;
using namespace Quorvane::LoopSlice;
using namespace slice_panel_test;

// Drives the panel's loop browser through its real windows and checks three things: what lands on
// disk, what the tree combo shows, and what the drummer plays. The fixture replaces every message
// box with a hook. The hook records each question's text in asked and answers with answer, which a
// test sets before the step that asks. Tests save loops with saveTo, select entries in the combo's
// tree, then call the browser's click handlers or post keys. They compare the notes played before
// and after through notes and sameNotes. Several tests subclass the panel window with noteKeyDown
// to see which keys fall through to it.
class LoopBrowserTest : public PanelTest {
protected:
    void SetUp() override
    {
        PanelTest::SetUp();
        // No box is shown: the text goes to asked and answer comes back as if the user had clicked
        // it. The owner, caption and flags are ignored.
        setMessageBoxHook([this](HWND, const char *text, const char *, UINT) {
            asked.push_back(text);
            return answer;
        });
    }
    LoopBrowser &browser() { return panel().browser(); }
    FlatTreeCombo &combo() { return browser().combo(); }
    std::vector<MfxEvent> notes()
    {
        std::vector<MfxEvent> out;
        // Plays the drummer from tick 0 to 3839 in steps of 480 and keeps only the note events, so
        // comparisons see nothing but notes.
        for (const MfxEvent &e : slice_plugin_test::playWindows(drummer(), 0, 3839, 480))
            if (e.kind == MfxNote)
                out.push_back(e);
        return out;
    }
    // Every question's text, in the order asked; tests clear it before the step they check.
    std::vector<std::string> asked;
    // Returned for every question. The default IDNO means a test that does not set it declines
    // saves, deletions and replacements.
    int answer = IDNO;
};

// Compares time, note and velocity pair by pair in order; other fields are not compared. Lists of
// different length never match, so an empty list matches only an empty one.
bool sameNotes(const std::vector<MfxEvent> &a, const std::vector<MfxEvent> &b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].time != b[i].time || a[i].note != b[i].note || a[i].velocity != b[i].velocity)
            return false;
    return true;
}

TEST_F(LoopBrowserTest, TheLoopsFolderIsMadeOnFirstUse)
{
    EXPECT_TRUE(std::filesystem::is_directory(loopsFolder()));
    // rfind at position 0 matches only a prefix, so the browser's folder must begin with the
    // fixture's folder.
    EXPECT_EQ(browser().loopsFolder().rfind(loopsFolder(), 0), 0u);
}

TEST_F(LoopBrowserTest, SavingWithNothingSelectedAsksForAName)
{
    // Runs twice, without and with Shift. With nothing selected, both passes must ask for a name,
    // so Shift alone does not skip the dialog.
    for (const bool shift : {false, true}) {
        std::vector<SaveFileRequest> requests;
        const std::string target = loopsFolder() + (shift ? "\\shifted.vpl" : "\\mine.vpl");
        // Answers as if the user had typed the target name and pressed Save: the path is filled in
        // and true is returned.
        setSaveFileHook([&](const SaveFileRequest &request, std::string &path) {
            requests.push_back(request);
            path = target;
            return true;
        });
        // Removing the tree's selection is what makes the save ask for a name.
        TreeView_SelectItem(combo().dropList().handle(), nullptr);
        // Shift is down only while this object lives, that is, for this pass's saveClicked.
        gui_test::KeysDown held(shift ? std::initializer_list<int>{VK_SHIFT} : std::initializer_list<int>{});
        browser().saveClicked();
        ASSERT_EQ(requests.size(), 1u) << shift;
        // Both passes suggest loop01.vpl, even after mine.vpl exists.
        EXPECT_EQ(requests[0].name, "loop01.vpl");
        EXPECT_EQ(requests[0].defaultExtension, "vpl");
        EXPECT_EQ(requests[0].filter, "Vostrapellin Loops (.vpl)|*.vpl|All Files (*.*)|*.*||");
        EXPECT_TRUE(std::filesystem::exists(target));
        EXPECT_TRUE(combo().isFileSelected()) << "the new file is selected";
        // The combo shows the new file's name without its extension.
        EXPECT_EQ(combo().text(), shift ? "shifted" : "mine");
    }
    // With a file selected, Shift saves into it without asking.
    setSaveFileHook([](const SaveFileRequest &, std::string &) {
        ADD_FAILURE() << "asked for a name";
        return false;
    });
    // After the loop, shifted.vpl is still selected. Clearing slice 5 makes the loop differ, so
    // the file sizes show where the next save went.
    drummer().slice(5).clearLoop();
    gui_test::KeysDown shift({VK_SHIFT});
    // The hook now fails the test if called, so this save must go straight into the selected file.
    browser().saveClicked();
    // mine.vpl still holds the full loop; it is larger only if shifted.vpl was rewritten without
    // the kick.
    EXPECT_GT(std::filesystem::file_size(loopsFolder() + "\\mine.vpl"),
              std::filesystem::file_size(loopsFolder() + "\\shifted.vpl"))
        << "shifted.vpl, selected, now holds the loop without the kick";
}

TEST_F(LoopBrowserTest, DeletingAsksFirst)
{
    ASSERT_TRUE(browser().saveTo(loopsFolder() + "\\old.vpl"));
    TreeView_SelectItem(combo().dropList().handle(), nullptr);
    browser().deleteClicked();
    // With no selection, Delete neither asks nor removes anything.
    EXPECT_TRUE(asked.empty()) << "nothing selected: no question";
    ASSERT_TRUE(combo().selectPath(loopsFolder() + "\\old.vpl"));
    answer = IDNO;
    browser().deleteClicked();
    // The question names the loop by its file name without folder or extension.
    EXPECT_EQ(asked, (std::vector<std::string>{"Are you sure you want to delete loop\n\"old\"?"}));
    EXPECT_TRUE(std::filesystem::exists(loopsFolder() + "\\old.vpl"));
    answer = IDYES;
    browser().deleteClicked();
    EXPECT_FALSE(std::filesystem::exists(loopsFolder() + "\\old.vpl"));
    // After the yes, both the file and its tree item are gone.
    EXPECT_EQ(combo().dropList().findItemByPath("old"), nullptr);
}

TEST_F(LoopBrowserTest, ADeleteThatFailsSaysWhichFileAndWhy)
{
    const std::string path = loopsFolder() + "\\kept.vpl";
    ASSERT_TRUE(browser().saveTo(path));
    const std::string bytes = testing_support::readFile(path);
    // Read-only makes the deletion fail even after the yes. The attribute is cleared right after,
    // so nothing stays read-only.
    ASSERT_TRUE(SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY));
    answer = IDYES;
    browser().deleteClicked();
    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0], "Are you sure you want to delete loop\n\"kept\"?");
    // The second box gives the full path and the system's reason.
    EXPECT_EQ(asked[1], "The loop file\n\"" + path + "\"\ncannot be deleted:\nAccess denied.");
    EXPECT_EQ(testing_support::readFile(path), bytes) << "the file stays as it was";
    EXPECT_TRUE(combo().dropList().findItemByPath("kept")) << "and in the tree";
    EXPECT_EQ(browser().loopFile(), path) << "still the loop's file";
}

TEST_F(LoopBrowserTest, AChosenLoopFilePlaysAgain)
{
    const std::vector<MfxEvent> saved = notes();
    // If nothing played here, the later match would prove nothing.
    ASSERT_FALSE(saved.empty());
    ASSERT_TRUE(browser().saveTo(loopsFolder() + "\\groove.vpl"));
    drummer().clearAll();
    drummer().slice(4).setMute(true, false);
    // The assert makes sure the match after loading really comes from the file.
    ASSERT_FALSE(sameNotes(notes(), saved));
    // Clearing and muting are edits: the user lets them go.
    answer = IDNO;
    chooseInTree("groove");
    EXPECT_EQ(combo().text(), "groove");
    EXPECT_EQ(asked, (std::vector<std::string>{"Save edits to loop?"}));
    EXPECT_TRUE(sameNotes(notes(), saved)) << "the host hears the saved slices again";
}

TEST_F(LoopBrowserTest, AFileThatCannotBeReadIsReportedAndChangesNothing)
{
    // Text that is no loop, written behind the browser's back. refresh makes the tree list it, so
    // chooseInTree can find it.
    testing_support::writeFile(loopsFolder() + "\\broken.vpl", "not a loop at all");
    combo().dropList().refresh();
    const std::vector<MfxEvent> before = notes();
    // IDOK only acknowledges the error box; the message names the version the reader expects.
    answer = IDOK;
    chooseInTree("broken");
    EXPECT_EQ(asked, std::vector<std::string>{"The loop file\n\"" + loopsFolder() +
                                              "\\broken.vpl\"\ncannot be read.\nIt is no loop file of this "
                                              "version: it does not begin with version 11."});
    // A failed read leaves the notes as they were.
    EXPECT_TRUE(sameNotes(notes(), before));
}

// A loop file that cannot be loaded names itself and says why: gone since
// the list showed it, held by another program, of no loop, or damaged. The
// loop that plays stays.
TEST_F(LoopBrowserTest, ALoadThatFailsSaysWhichFileAndWhy)
{
    const std::string path = loopsFolder() + "\\chosen.vpl";
    ASSERT_TRUE(browser().saveTo(path));
    const std::string whole = testing_support::readFile(path);
    // Each case starts from a freshly written good file selected in the tree. It then deletes,
    // replaces or locks the file, so the selection points at a file that changed after it was
    // listed.
    struct Case {
        const char *what;
        std::string bytes; // empty: no file
        // Opened without sharing while load runs.
        bool held;
        const char *why;
    };
    const Case cases[] = {
        {"a file gone since the list showed it", "", false, "File not found."},
        {"a file another program holds", whole, true, "Another program holds it."},
        {"a file of another kind", std::string("\x0a\0\0\0", 4) + whole.substr(4), false,
         "It is no loop file of this version: it does not begin with version 11."},
        {"a loop file cut short", whole.substr(0, whole.size() / 2), false,
         "The file is damaged: it ends early or holds a value out of range."},
    };
    // Each failed load must leave this same content in slice 5.
    const SliceContentPtr playing = drummer().slice(5).content();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(testing_support::writeFile(path, whole));
        combo().dropList().refresh();
        ASSERT_TRUE(combo().selectPath(path));
        if (c.bytes.empty())
            ASSERT_TRUE(DeleteFileA(path.c_str()));
        else
            ASSERT_TRUE(testing_support::writeFile(path, c.bytes));
        // A share mode of 0 keeps the file open without sharing, so the browser's own open fails.
        // INVALID_HANDLE_VALUE marks the cases that hold nothing.
        HANDLE holder = c.held
                            ? CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr)
                            : INVALID_HANDLE_VALUE;
        // Checks that the handle was opened exactly when the case asks for it.
        ASSERT_EQ(holder != INVALID_HANDLE_VALUE, c.held);
        asked.clear();
        answer = IDOK;
        // load reads the selected path; the handle is closed only after it returns.
        EXPECT_FALSE(browser().load());
        if (holder != INVALID_HANDLE_VALUE)
            CloseHandle(holder);
        EXPECT_EQ(asked,
                  std::vector<std::string>{"The loop file\n\"" + path + "\"\ncannot be read.\n" + c.why});
        EXPECT_EQ(drummer().slice(5).content(), playing) << "the loop that plays stays";
    }
}

// A save that fails says why, in the system's words for the step that
// failed, and leaves the old file and the edits as they were.
TEST_F(LoopBrowserTest, AFailedSaveSaysWhyAndLeavesTheOldFileAndTheEdits)
{
    const std::string kept = loopsFolder() + "\\kept.vpl";
    struct Case {
        const char *what;
        std::string path;
        bool readOnly;
        bool diskFills;
        bool memoryRunsOut;
        const char *why;
    };
    const Case cases[] = {
        {"a folder that does not exist", loopsFolder() + "\\no such folder\\kept.vpl", false, false, false,
         "Its folder does not exist."},
        {"a read-only loop saved over", kept, true, false, false, "The file is read-only."},
        {"a disk that fills part-way through the write", kept, false, true, false, "Disk full."},
        {"memory that runs out", kept, false, false, true, "There is not enough memory for it."},
    };
    // The loops folder is emptied after the test: nothing stays read-only.
    struct Writable {
        const std::string &path;
        // The destructor also runs when a failed ASSERT leaves the test early.
        ~Writable() { SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL); }
    } writable{kept};
    // The slice as it starts, on a pattern whose name the edits keep.
    const SliceContentPtr start = drummer().slice(5).content();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Reinstalling start undoes the previous case's added note, so every case saves the same
        // loop first.
        drummer().slice(5).install(start);
        ASSERT_TRUE(browser().saveTo(kept));
        const auto size = std::filesystem::file_size(kept);
        if (c.readOnly) {
            ASSERT_TRUE(SetFileAttributesA(kept.c_str(), FILE_ATTRIBUTE_READONLY));
        }
        // The added note marks the content modified. edited is the content the failed save must
        // leave in place, and it must still carry a pattern name.
        drummer().slice(5).addNote(480, 36, 70);
        const SliceContentPtr edited = drummer().slice(5).content();
        ASSERT_FALSE(edited->file.empty());
        answer = IDOK;
        asked.clear();
        {
            // The counter is armed only for the case that needs it and is disarmed when this block
            // ends, before the checks read the file.
            testing_support::RealTimeCounter counter;
            counter.failWritesAfter(c.diskFills ? 0 : -1, true);
            counter.failNextAllocations(c.memoryRunsOut ? 1 : 0);
            EXPECT_FALSE(browser().saveTo(c.path));
        }
        // Cleared before the asserts, so an early ASSERT_EQ cannot leave the file read-only.
        SetFileAttributesA(kept.c_str(), FILE_ATTRIBUTE_NORMAL);
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0], "The loop file\n\"" + c.path + "\"\ncannot be written.\n" + c.why);
        EXPECT_TRUE(drummer().slice(5).content()->modified) << "the edits stay marked";
        EXPECT_EQ(drummer().slice(5).content()->file, edited->file) << "and keep the pattern's name";
        EXPECT_EQ(drummer().slice(5).content()->name.firstMask, edited->name.firstMask);
        EXPECT_EQ(drummer().slice(5).content(), edited) << "the slice is as it was";
        // An unchanged size means the failed save left no partial write.
        EXPECT_EQ(std::filesystem::file_size(kept), size);
    }
}

// The key-down messages a window gets, heard through a subclass.
LRESULT CALLBACK noteKeyDown(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                             DWORD_PTR keys)
{
    // keys is the reference data given to SetWindowSubclass: the address of a vector of WPARAM.
    // Each WM_KEYDOWN's virtual key is appended.
    if (message == WM_KEYDOWN)
        reinterpret_cast<std::vector<WPARAM> *>(keys)->push_back(wParam);
    // Every message still goes on to the window, so the subclass only listens.
    return DefSubclassProc(window, message, wParam, lParam);
}

TEST_F(LoopBrowserTest, KeysGoToThePanelsKeysThenTheComboThenThePanel)
{
    ASSERT_TRUE(browser().saveTo(loopsFolder() + "\\a.vpl"));
    // A second file gives VK_ADD somewhere to step to.
    ASSERT_TRUE(browser().saveTo(loopsFolder() + "\\b.vpl"));
    ASSERT_TRUE(combo().selectPath(loopsFolder() + "\\a.vpl"));
    std::vector<WPARAM> panelKeys;
    ASSERT_TRUE(SetWindowSubclass(window(), noteKeyDown, 1, reinterpret_cast<DWORD_PTR>(&panelKeys)));
    SetFocus(combo().handle());
    // Posts key down and up to the combo and pumps the queue, as a real keystroke would arrive.
    const auto press = [&](WPARAM key) {
        gui_test::postKey(combo().handle(), WM_KEYDOWN, key);
        gui_test::postKey(combo().handle(), WM_KEYUP, key);
        gui_test::pump();
    };
    // A key of the panel's table: the digit chooses a quick pad.
    ASSERT_EQ(drummer().currentPad(), 0);
    // The digit is one above the zero-based pad: '2' picks pad 1.
    press('2');
    EXPECT_EQ(drummer().currentPad(), 1);
    drummer().calls.clear();
    press(VK_RETURN);
    // Enter composes, seen as one change record from the drummer.
    EXPECT_EQ(drummer().calls, (std::vector<std::string>{"changed Vostrapellin::Random"}))
        << "Enter composes";
    // A key of the combo's own: plus steps to the next file.
    press(VK_ADD);
    EXPECT_EQ(combo().text(), "b");
    // '2', Enter and plus were all taken before the panel's window procedure, so none of them is
    // recorded.
    EXPECT_TRUE(panelKeys.empty()) << "taken keys stay where they were taken";
    // Any other key that types nothing goes on to the panel.
    press(VK_DELETE);
    press(VK_F2);
    EXPECT_EQ(panelKeys, (std::vector<WPARAM>{VK_DELETE, VK_F2}));
    // Delete and F2 pass through without opening a name.
    EXPECT_FALSE(combo().isNaming());
    RemoveWindowSubclass(window(), noteKeyDown, 1);
}

// The loop files below the loops folder, by their paths relative to it.
std::vector<std::string> loopFiles()
{
    std::vector<std::string> files;
    // Only regular files count, so folders such as Mine are not listed.
    for (const auto &entry : std::filesystem::recursive_directory_iterator(loopsFolder()))
        if (entry.is_regular_file())
            files.push_back(std::filesystem::relative(entry.path(), loopsFolder()).string());
    // Sorted so comparisons do not depend on the order the directory is walked.
    std::sort(files.begin(), files.end());
    return files;
}

TEST_F(LoopBrowserTest, ANameTypedInTheComboSavesTheLoopUnderItInTheSelectedFolder)
{
    // The folder is made behind the browser's back; refresh lists it.
    CreateDirectoryA((loopsFolder() + "\\Mine").c_str(), nullptr);
    combo().dropList().refresh();
    ASSERT_TRUE(browser().saveTo(loopsFolder() + "\\Mine\\first.vpl"));
    const std::string saved = testing_support::readFile(loopsFolder() + "\\Mine\\first.vpl");
    const auto typeName = [&](const std::string &keys) { typeIntoCombo(keys + "\r", true); };
    drummer().calls.clear();
    // With a file selected: beside it.
    typeName("GROOVE2");
    // Typed in capitals, the file is saved in lower case beside the selected first.vpl.
    EXPECT_EQ(loopFiles(), (std::vector<std::string>{"Mine\\first.vpl", "Mine\\groove2.vpl"}));
    // The loop did not change, so the new file's bytes equal first.vpl's.
    EXPECT_EQ(testing_support::readFile(loopsFolder() + "\\Mine\\groove2.vpl"), saved) << "the same loop";
    EXPECT_EQ(combo().selectedPath(), loopsFolder() + "\\Mine\\groove2.vpl") << "the new file is selected";
    EXPECT_EQ(combo().text(), "groove2");
    EXPECT_TRUE(asked.empty()) << "a new name asks nothing";
    // Here Enter ends the name instead of composing, as it does when no name is open.
    EXPECT_TRUE(drummer().calls.empty()) << "Enter ended the name and composed nothing";
    // With a folder selected: in it.
    combo().dropList().selectItem(combo().dropList().findItemByPath("Mine"));
    typeName("NEXT");
    EXPECT_EQ(loopFiles(),
              (std::vector<std::string>{"Mine\\first.vpl", "Mine\\groove2.vpl", "Mine\\next.vpl"}));
    EXPECT_EQ(combo().text(), "next");
    EXPECT_TRUE(asked.empty());
}

TEST_F(LoopBrowserTest, ATypedNameThatExistsIsReplacedOnlyAfterYes)
{
    ASSERT_TRUE(browser().saveTo(loopsFolder() + "\\kept.vpl"));
    const std::string old = testing_support::readFile(loopsFolder() + "\\kept.vpl");
    // Clearing slice 5 makes a replacing save change kept.vpl's bytes.
    drummer().slice(5).clearLoop();
    // Typed with the loop extension, in other letters: the same file.
    const struct {
        const char *typed;
        const char *question;
    } cases[] = {
        {"kept", "The loop file\n\"kept\"\nexists already. Do you want to replace it?"},
        {"KEPT.VPL", "The loop file\n\"KEPT\"\nexists already. Do you want to replace it?"},
    };
    for (const auto &[typed, question] : cases) {
        SCOPED_TRACE(typed);
        asked.clear();
        answer = IDNO;
        combo().setText(typed);
        // Declined with IDNO: the save returns false and the file keeps its bytes.
        EXPECT_FALSE(browser().saveIntoTypedName());
        EXPECT_EQ(asked, (std::vector<std::string>{question}));
        EXPECT_EQ(testing_support::readFile(loopsFolder() + "\\kept.vpl"), old) << "kept as it was";
    }
    answer = IDYES;
    combo().setText("kept");
    EXPECT_TRUE(browser().saveIntoTypedName());
    EXPECT_NE(testing_support::readFile(loopsFolder() + "\\kept.vpl"), old) << "replaced";
    // Replacing writes into the same file and leaves no second one.
    EXPECT_EQ(loopFiles(), (std::vector<std::string>{"kept.vpl"}));
}

TEST_F(LoopBrowserTest, ANameThatCannotNameAFileIsRefusedAndNothingIsWritten)
{
    answer = IDOK;
    // Each name is empty or blank, made only of dots and spaces, holds a character file names
    // cannot hold, or is a reserved device name. Device names are refused with an extension or
    // trailing space too.
    for (const char *name : {"", "   ", ". .", "a/b", "a\\b", "what?", "x:y", "star*", "<tag>", "pipe|",
                             "say \"hi\"", "tab\there", "con", "Nul.vpl", "COM1.groove", "lpt9 "}) {
        SCOPED_TRACE(name);
        asked.clear();
        combo().setText(name);
        EXPECT_FALSE(browser().saveIntoTypedName());
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0].rfind("A loop file cannot be named\n\"", 0), 0u) << asked[0];
        // A refused name writes nothing at all.
        EXPECT_TRUE(loopFiles().empty());
    }
    // Names near those are names.
    asked.clear();
    // Names that only resemble those: a device name followed by more text, a double dot inside,
    // COM10 beyond the reserved numbers, and a leading space, which stays in the file name.
    for (const char *name : {"con tour", "a..b", "com10", " lead"}) {
        combo().setText(name);
        EXPECT_TRUE(browser().saveIntoTypedName()) << name;
    }
    EXPECT_TRUE(asked.empty());
    // Sorted, the name beginning with a space comes first.
    EXPECT_EQ(loopFiles(), (std::vector<std::string>{" lead.vpl", "a..b.vpl", "com10.vpl", "con tour.vpl"}));
}

TEST_F(LoopBrowserTest, ATypedNameThatIsRefusedOrDeclinedStaysForAnotherTry)
{
    ASSERT_TRUE(browser().saveTo(loopsFolder() + "\\kept.vpl"));
    const std::string old = testing_support::readFile(loopsFolder() + "\\kept.vpl");
    // Each question takes the focus, as a message box does.
    setMessageBoxHook([this](HWND owner, const char *text, const char *, UINT) {
        asked.push_back(text);
        SetFocus(owner);
        // IDNO declines the replacement for KEPT and only acknowledges the refusal for CON.
        return IDNO;
    });
    const struct {
        const char *typed;
        const char *shown;
        const char *more;
        const char *file;
    } cases[] = {
        {"KEPT", "kept", "2", "kept2.vpl"}, // declined at "replace it?"
        {"CON", "con", "GA", "conga.vpl"},  // refused
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        asked.clear();
        typeIntoCombo(std::string(c.typed) + "\r", true);
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_TRUE(combo().isNaming()) << "the name stays open";
        EXPECT_EQ(combo().text(), c.shown);
        EXPECT_EQ(GetFocus(), combo().handle()) << "the focus is back in the name";
        EXPECT_EQ(testing_support::readFile(loopsFolder() + "\\kept.vpl"), old);
        // Another try goes on from the kept text.
        typeIntoCombo(std::string(c.more) + "\r", false);
        EXPECT_TRUE(std::filesystem::exists(loopsFolder() + "\\" + c.file));
        EXPECT_FALSE(combo().isNaming());
        // The second try asks nothing more.
        EXPECT_EQ(asked.size(), 1u);
    }
}

TEST_F(LoopBrowserTest, KeysAfterALoopChoiceAreThePanelsUntilANameIsOpened)
{
    ASSERT_TRUE(browser().saveTo(loopsFolder() + "\\a.vpl"));
    ASSERT_TRUE(browser().saveTo(loopsFolder() + "\\b.vpl"));
    // A snapshot of the files, to show later that nothing was written.
    const std::vector<std::string> files = loopFiles();
    std::vector<WPARAM> panelKeys;
    ASSERT_TRUE(SetWindowSubclass(window(), noteKeyDown, 1, reinterpret_cast<DWORD_PTR>(&panelKeys)));
    chooseInTree("a");
    ASSERT_EQ(combo().text(), "a");
    ASSERT_EQ(GetFocus(), combo().handle()) << "the combo keeps the focus after a choice";
    const auto dialogCode = [&] { return SendMessageA(combo().handle(), WM_GETDLGCODE, 0, 0); };
    // After a choice, the combo has the focus but does not ask for text selection, so it is not
    // acting as an edit field.
    EXPECT_FALSE(dialogCode() & DLGC_HASSETSEL) << "no text is taken";
    drummer().calls.clear();
    // With no name open, M reaches the panel window and Enter composes.
    typeIntoCombo("M\r", false);
    EXPECT_FALSE(combo().isNaming());
    EXPECT_EQ(loopFiles(), files) << "nothing written";
    EXPECT_EQ(panelKeys, (std::vector<WPARAM>{'M'})) << "M is the panel's";
    EXPECT_EQ(drummer().calls, (std::vector<std::string>{"changed Vostrapellin::Random"}))
        << "Enter composes";
    EXPECT_EQ(combo().text(), "a");
    // A click into the text opens a name, drawn as an edit field.
    typeIntoCombo("N", true);
    EXPECT_TRUE(combo().isNaming());
    EXPECT_EQ(combo().text(), "n");
    // While naming, the combo asks for all keys and characters, so dialog navigation keys stay
    // with it.
    EXPECT_EQ(dialogCode(), DLGC_WANTALLKEYS | DLGC_WANTCHARS | DLGC_HASSETSEL);
    // Only a written picture path is required; its content is not checked.
    EXPECT_FALSE(testing_support::writeWindowPicture(browser().handle(), "loop_browser_name_open").empty());
    // Escape ends the name, the text returns to "a", and nothing is written.
    typeIntoCombo("\x1b", false);
    EXPECT_FALSE(combo().isNaming()) << "Escape ends it";
    EXPECT_EQ(combo().text(), "a");
    EXPECT_FALSE(dialogCode() & DLGC_HASSETSEL);
    EXPECT_EQ(loopFiles(), files);
    RemoveWindowSubclass(window(), noteKeyDown, 1);
}

// The tooltip control whose tools belong to a window, if any.
HWND toolTipOf(HWND window)
{
    struct Search {
        HWND window;
        HWND found;
    } search{window, nullptr};
    // EnumThreadWindows visits only this thread's top-level windows, which is where tooltip
    // controls are created.
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND candidate, LPARAM data) -> BOOL {
            auto *s = reinterpret_cast<Search *>(data);
            char name[64] = {};
            GetClassNameA(candidate, name, sizeof name);
            // Windows of any other class are passed over.
            if (std::string(name) != TOOLTIPS_CLASSA)
                return TRUE;
            TOOLINFOA tool{};
            tool.cbSize = sizeof(tool);
            // Index 0 fetches each tooltip's first tool only. The first tooltip whose tool is
            // owned by window is kept, and returning FALSE stops the walk.
            if (SendMessageA(candidate, TTM_ENUMTOOLSA, 0, reinterpret_cast<LPARAM>(&tool)) &&
                tool.hwnd == s->window) {
                s->found = candidate;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

TEST_F(LoopBrowserTest, TheComboAndTheButtonsHaveTooltips)
{
    HWND tip = toolTipOf(browser().handle());
    ASSERT_TRUE(tip) << "no tooltip control";
    EXPECT_EQ(tip, browser().toolTipWindow());
    // Exactly three tools: the combo and the two buttons.
    EXPECT_EQ(SendMessageA(tip, TTM_GETTOOLCOUNT, 0, 0), 3);
    const struct {
        HWND control;
        const char *text;
    } tools[] = {
        {combo().handle(), "Loops"},
        {GetDlgItem(browser().handle(), 4013), "Save loop"},
        {GetDlgItem(browser().handle(), 4016), "Delete loop"},
    };
    for (const auto &tool : tools) {
        char text[128] = {};
        TOOLINFOA info{};
        info.cbSize = sizeof(info);
        info.hwnd = browser().handle();
        // Tools are found by owner window and the control's handle as id. TTM_GETTEXTA then fills
        // the 128-character buffer.
        info.uId = reinterpret_cast<UINT_PTR>(tool.control);
        info.lpszText = text;
        SendMessageA(tip, TTM_GETTEXTA, sizeof text, reinterpret_cast<LPARAM>(&info));
        EXPECT_STREQ(text, tool.text);
    }
}

TEST_F(LoopBrowserTest, KeysInTheButtonsReachThePanel)
{
    std::vector<WPARAM> panelKeys;
    ASSERT_TRUE(SetWindowSubclass(window(), noteKeyDown, 1, reinterpret_cast<DWORD_PTR>(&panelKeys)));
    // The same checks run in both buttons.
    for (const int id : {4013, 4016}) {
        SCOPED_TRACE(id);
        HWND button = GetDlgItem(browser().handle(), id);
        ASSERT_TRUE(button);
        const auto press = [&](WPARAM key) {
            SetFocus(button);
            gui_test::postKey(button, WM_KEYDOWN, key);
            gui_test::postKey(button, WM_KEYUP, key);
            gui_test::pump();
        };
        // A key of the panel's table: the digit chooses a quick pad.
        const int pad = id == 4013 ? 2 : 4;
        press('0' + pad + 1);
        EXPECT_EQ(drummer().currentPad(), pad);
        // Any other key goes on to the panel.
        panelKeys.clear();
        press('M');
        press(VK_F2);
        EXPECT_EQ(panelKeys, (std::vector<WPARAM>{'M', VK_F2}));
    }
    RemoveWindowSubclass(window(), noteKeyDown, 1);
}

TEST_F(LoopBrowserTest, ACommandItLeavesIsCarriedOutByThePanel)
{
    // The panel's own commands, sent to the browser as a button of it
    // would send them.
    ASSERT_FALSE(panel().editMode());
    // ID_EDIT is not handled by the browser, so it reaches the panel and toggles edit mode.
    SendMessageA(browser().handle(), WM_COMMAND, MAKEWPARAM(ID_EDIT, BN_CLICKED), 0);
    EXPECT_TRUE(panel().editMode()) << "Edit toggled";
    // Swing is set to 40 so that Reset has something to bring back to 0.
    drummer().setSwingPc(40, false);
    SendMessageA(browser().handle(), WM_COMMAND, MAKEWPARAM(ID_RESET, BN_CLICKED), 0);
    EXPECT_EQ(drummer().swingPercent(), 0) << "Reset carried out";
    // A command the panel does not know either does nothing.
    SendMessageA(browser().handle(), WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    EXPECT_TRUE(panel().editMode());
}

} // namespace
