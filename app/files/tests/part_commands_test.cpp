/*
 * Tests the part and style commands from end to end against a FakeHost. They cover saving and
 * opening by path or through a replaced file dialog, copying and pasting one part through the OLE
 * clipboard, and opening dropped files. Each test checks three things together: the return value,
 * the exact text of every error box caught by the message-box hook, and the host's log of stop,
 * loaded and named calls. That log shows whether playback stopped, the window redrew and the title
 * took the new name. Failure cases also check that the parts kept a fresh host's values and the
 * file on disk kept its bytes.
 */
#include "app/files/part_commands.h"

#include "app/files/tests/fake_parts.h"
#include "base/message_box.h"
#include "testing/realtime_counters.h"
#include "testing/sandbox.h"

#include <gtest/gtest.h>

#include <ole2.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

using namespace Quorvane;
using rallimoth_test::FakeHost;
using rallimoth_test::FakeStates;

namespace {

// Fixture that gives each test OLE for the clipboard, its own temporary folder for files, and the
// list of box texts shown. Tests compare whole messages in order rather than counting failures.
class PartCommandsTest : public testing::Test {
protected:
    void SetUp() override
    {
        // OLE must be running before any copy or paste command touches the clipboard. A fatal
        // failure in SetUp means the test body does not run.
        ASSERT_TRUE(SUCCEEDED(OleInitialize(nullptr)));
        // Replaces the real message box so no test blocks on a dialog. The hook records the text,
        // checks the caption and the icon on every box, and answers IDOK as if the user had
        // clicked it.
        setMessageBoxHook([this](HWND, const char *text, const char *caption, UINT type) {
            messages.push_back(text);
            EXPECT_STREQ(caption, "Rallimoth Omvel");
            // MB_ICONMASK strips the button and default bits, so any button set passes as long as
            // the icon is the hand (stop) icon.
            EXPECT_EQ(type & MB_ICONMASK, static_cast<UINT>(MB_ICONHAND));
            return IDOK;
        });
    }
    // Undoes what the tests changed, so a later test starts with the real file dialog, the real
    // box and an empty clipboard.
    void TearDown() override
    {
        // An empty runner puts back the default file dialog that the dialog test replaced.
        SetFileDialogRunner({});
        setMessageBoxHook({});
        // Releases any data object a copy left on the clipboard before OLE shuts down, so a part
        // copied in one test is never pasted in another.
        OleSetClipboard(nullptr);
        OleUninitialize();
    }

    // file() gives a path inside this per-test folder. Most saves below target such a path and so
    // never touch real files.
    testing_support::TempFolder temp;
    // Box texts in the order they were shown. Looping tests clear this list before each case.
    std::vector<std::string> messages;
};

} // namespace

// Saves part 4 of one host and opens the file into part 9 of another. The length, the tempo, all
// three states and the second drummer's off flag must travel through the file. The part's index at
// save time plays no part in where it opens.
TEST_F(PartCommandsTest, ASavedPartOpensIntoTheCurrentPartOfAnotherWindow)
{
    FakeHost saving;
    saving.current = 4;
    saving.lengths[4] = 6;
    saving.storedTempo = 133.0f;
    saving.parts[4].states = {"slices", "fill one", "fill two"};
    saving.parts[4].active[1] = false;
    const std::string path = temp.file("groove.qnp");
    ASSERT_TRUE(SavePartCommand(saving, PartFileKind::Part, path));
    // A successful save only names the window after the path. It does not stop playback.
    EXPECT_EQ(saving.log, "named:" + path + " ");

    FakeHost opening;
    opening.current = 9;
    ASSERT_TRUE(OpenPartCommand(opening, PartFileKind::Part, path));
    // An open stops playback, then reports the load, then names the window; the log must show
    // exactly this order.
    EXPECT_EQ(opening.log, "stop loaded named:" + path + " ");
    EXPECT_EQ(opening.lengths[9], 6);
    EXPECT_FLOAT_EQ(opening.storedTempo, 133.0f);
    EXPECT_EQ(opening.parts[9].states, saving.parts[4].states);
    EXPECT_FALSE(opening.parts[9].active[1]);
    // A successful save and open show no box at all.
    EXPECT_TRUE(messages.empty());
}

// A part file and a style file begin with different magic words, so each open command refuses the
// other kind of file. The message names the menu item that would open it.
TEST_F(PartCommandsTest, EachOpenRefusesTheOtherKindOfFile)
{
    FakeHost host;
    const std::string part = temp.file("a.qnp"), style = temp.file("b.qns");
    ASSERT_TRUE(SavePartCommand(host, PartFileKind::Part, part));
    ASSERT_TRUE(SavePartCommand(host, PartFileKind::Style, style));
    // Clearing the log leaves only the calls made by the two refused opens.
    host.log.clear();
    EXPECT_FALSE(OpenPartCommand(host, PartFileKind::Style, part));
    EXPECT_FALSE(OpenPartCommand(host, PartFileKind::Part, style));
    // The first text comes from the style open of a part file, so it says "Style file" and points
    // to File > Open Part. The second is its mirror image.
    EXPECT_EQ(
        messages,
        (std::vector<std::string>{
            "Can't load style set.\n\nStyle file: " + part +
                "\nIt is a part file of one part: open it with File > Open Part...\nThe parts are as they "
                "were.",
            "Can't load style.\n\nPart file: " + style +
                "\nIt is a style file of twelve parts: open it with File > Open Style...\nThe parts are as "
                "they were."}));
    // Nothing was named after a failed open, but the window redrew.
    EXPECT_EQ(host.log, "stop loaded stop loaded ");
}

// A style cut short in its last part: refused with 513, and neither the
// parts nor the file have changed.
TEST_F(PartCommandsTest, ADamagedStyleIsRefusedWholeAndTheFileKept)
{
    // Every part gets length 7 and non-default states. Any part the refused load touched would
    // then differ from a fresh host's length 2 and states S0, F1, F2.
    FakeHost saving;
    for (int p = 0; p < kPartCount; ++p) {
        saving.lengths[p] = 7;
        saving.parts[p].states = {"slices", "one", "two"};
    }
    const std::string path = temp.file("cut.qns");
    ASSERT_TRUE(SavePartCommand(saving, PartFileKind::Style, path));
    std::string bytes = testing_support::readFile(path);
    ASSERT_GT(bytes.size(), 8u);
    // The last state written is "two", three bytes long, so cutting two bytes ends the file inside
    // it, after eleven whole parts. ASSERT_GT guards the resize against a file too short to cut.
    bytes.resize(bytes.size() - 2);
    ASSERT_TRUE(testing_support::writeFile(path, bytes));

    FakeHost opening;
    opening.storedTempo = 88.0f;
    EXPECT_FALSE(OpenPartCommand(opening, PartFileKind::Style, path));
    EXPECT_EQ(messages,
              std::vector<std::string>{"Can't load style set.\n\nStyle file: " + path +
                                       "\nThe file is damaged: it ends early or holds a value out of "
                                       "range.\nThe parts are as they were."});
    // The tempo comes before the parts in a style file yet must not be applied. The load has to
    // check all the data before it changes anything, and tempoCalls of 0 shows setTempo was never
    // called.
    EXPECT_FLOAT_EQ(opening.storedTempo, 88.0f);
    EXPECT_EQ(opening.tempoCalls, 0);
    for (int p = 0; p < kPartCount; ++p) {
        EXPECT_EQ(opening.lengths[p], 2) << p;
        EXPECT_EQ(opening.parts[p].states, (std::array<std::string, 3>{"S0", "F1", "F2"})) << p;
        EXPECT_EQ(opening.parts[p].log, "") << p;
    }
    // Reading a file must leave it unchanged, even when the load is refused.
    EXPECT_EQ(testing_support::readFile(path), bytes);
}

TEST_F(PartCommandsTest, AFileThatCannotBeWrittenIsReported)
{
    FakeHost host;
    // The path lies inside a folder that does not exist. Both saves and the open fail, and each
    // message names the path and the cause.
    const std::string nowhere = temp.file("missing\\folder\\x.qns");
    EXPECT_FALSE(SavePartCommand(host, PartFileKind::Part, nowhere));
    EXPECT_FALSE(SavePartCommand(host, PartFileKind::Style, nowhere));
    EXPECT_FALSE(OpenPartCommand(host, PartFileKind::Style, nowhere));
    // The part save's message still begins "Can't save style." while the style save says "style
    // set". The saves report the missing folder, but the open says "Path not found.".
    EXPECT_EQ(messages,
              (std::vector<std::string>{"Can't save style.\n\nPart file: " + nowhere +
                                            "\nIts folder does not exist.\nNothing on the disk "
                                            "changed.",
                                        "Can't save style set.\n\nStyle file: " + nowhere +
                                            "\nIts folder does not exist.\nNothing on the disk changed.",
                                        "Can't load style set.\n\nStyle file: " + nowhere +
                                            "\nPath not found.\nThe parts are as they were."}));
}

// A save that fails part-way, at a drummer's state or at the disk, tells
// the user and leaves the file that was there byte for byte.
TEST_F(PartCommandsTest, AFailedSaveLeavesTheOldFileAsItWas)
{
    // Each case breaks a save at a single point: a drummer that has no state to give, or a disk
    // that fails after a set number of writes.
    struct Case {
        const char *name;
        PartFileKind kind;
        int refusingPart;          // -1: every drummer gives its state
        long writesBeforeFullDisk; // -1: the disk never fills
        bool fillsPartly;          // the write that fills it takes half, as Wine's does
        const char *message;
        const char *why;
    };
    // Part 12 is the last part written in a style, so its refusal comes after eleven parts are
    // already in the output. A count of 20 fills the disk partway through the style; a count of 0
    // fills it at the first write of the part file.
    const Case cases[] = {
        {"style, a drummer of the last part refuses", PartFileKind::Style, 11, -1, false,
         "Can't save style set.", "The loop-slice drummer of part 12 had no state to store."},
        {"style, the disk fills", PartFileKind::Style, -1, 20, false, "Can't save style set.", "Disk full."},
        {"style, the disk fills part-way through a write", PartFileKind::Style, -1, 20, true,
         "Can't save style set.", "Disk full."},
        {"part, its drummer refuses", PartFileKind::Part, 3, -1, false, "Can't save style.",
         "The loop-slice drummer of part 4 had no state to store."},
        {"part, the disk fills at once", PartFileKind::Part, -1, 0, false, "Can't save style.", "Disk full."},
    };
    for (const Case &c : cases) {
        // A fresh folder for each case lets the check below count its files. The failed save must
        // leave no second file beside the target.
        testing_support::TempFolder folder;
        const std::string path = folder.file(c.kind == PartFileKind::Style ? "live.qns" : "live.qnp");
        FakeHost before;
        before.current = 3;
        before.parts[3].states = {"the set", "played", "last night"};
        // The first save writes the content that must survive. It runs before the counter exists,
        // so it meets no full disk.
        ASSERT_TRUE(SavePartCommand(before, c.kind, path)) << c.name;
        const std::string old = testing_support::readFile(path);

        FakeHost host;
        host.current = 3;
        if (c.refusingPart >= 0)
            host.parts[c.refusingPart].refuseSave = true;
        messages.clear();
        bool saved;
        {
            // The block bounds the counter's life to the second save only. The old bytes are read
            // back after the block ends.
            testing_support::RealTimeCounter counter;
            counter.failWritesAfter(c.writesBeforeFullDisk, c.fillsPartly);
            saved = SavePartCommand(host, c.kind, path);
        }
        EXPECT_FALSE(saved) << c.name;
        EXPECT_EQ(messages, std::vector<std::string>{std::string(c.message) + "\n\n" +
                                                     (c.kind == PartFileKind::Style ? "Style" : "Part") +
                                                     " file: " + path + "\n" + c.why +
                                                     "\nNothing on the disk changed."})
            << c.name;
        // The old bytes must be intact, so the failed save cannot have written over the target in
        // place.
        EXPECT_EQ(testing_support::readFile(path), old) << c.name;
        // Exactly one file remains, the original.
        EXPECT_EQ(testing_support::filesIn(folder.path()).size(), 1u) << c.name << ": nothing left beside it";
        // An empty log shows the window was not named after the failed save.
        EXPECT_EQ(host.log, "") << c.name << ": the title keeps the old name";
    }
}

TEST_F(PartCommandsTest, TheDialogStartsInTheLastFolderAndRemembersTheNewOne)
{
    const std::string path = temp.file("chosen.qns");
    std::string startedIn;
    // The runner stands in for the user: it records the folder the dialog started in and answers
    // with a chosen path.
    SetFileDialogRunner([&](OPENFILENAMEA &dialog, bool) {
        startedIn = dialog.lpstrInitialDir ? dialog.lpstrInitialDir : "";
        // Writes the choice into the dialog's own lpstrFile buffer, where a real dialog leaves the
        // selected path.
        std::strcpy(dialog.lpstrFile, path.c_str());
        return true;
    });
    FakeHost host;
    host.folder = "C:\\last";
    // Called without a path, the command runs the dialog. The host's last folder seeds it, and the
    // folder of the chosen file replaces that folder.
    ASSERT_TRUE(SavePartCommand(host, PartFileKind::Style));
    EXPECT_EQ(startedIn, "C:\\last");
    EXPECT_EQ(host.folder, temp.path());
    EXPECT_TRUE(testing_support::fileExists(path));

    // A runner that returns false is a cancelled dialog. The open then does nothing at all: no
    // stop, no redraw, no box.
    SetFileDialogRunner([](OPENFILENAMEA &, bool) { return false; });
    host.log.clear();
    EXPECT_FALSE(OpenPartCommand(host, PartFileKind::Style));
    EXPECT_EQ(host.log, "");
    EXPECT_TRUE(messages.empty());
}

// Each failure names the file and why, besides those above: a read-only
// file, a file that is none of the program's, a drummer that refuses the
// state the file holds. Nothing changes.
TEST_F(PartCommandsTest, EveryFailureNamesTheFileAndWhy)
{
    FakeHost saved;
    // Only the files hold T0. A drummer told to refuse T0 therefore refuses the stored state,
    // while its own S0 stays acceptable when it is handed back.
    for (FakeStates &drummers : saved.parts)
        drummers.states[0] = "T0"; // the loop-slice state the files hold
    const std::string part = temp.file("groove.qnp"), style = temp.file("set.qns");
    ASSERT_TRUE(SavePartCommand(saved, PartFileKind::Part, part));
    ASSERT_TRUE(SavePartCommand(saved, PartFileKind::Style, style));
    const std::string readOnly = temp.file("kept.qnp");
    ASSERT_TRUE(SavePartCommand(saved, PartFileKind::Part, readOnly));
    const std::string keptBytes = testing_support::readFile(readOnly);
    // The read-only attribute makes the save fail at the file itself. It is cleared at the end so
    // the temporary folder can be removed.
    ASSERT_TRUE(SetFileAttributesA(readOnly.c_str(), FILE_ATTRIBUTE_READONLY));
    const std::string wave = temp.file("drums.qnp");
    // Twelve bytes of a wave header under a part file's name. The check must look at the content,
    // since the extension says part.
    ASSERT_TRUE(testing_support::writeFile(wave, std::string("RIFF\x24\0\0\0WAVE", 12)));

    struct Case {
        const char *name;
        bool save;
        PartFileKind kind;
        std::string path;
        int refusingPart; // its loop-slice drummer refuses the file's state; -1 none
        std::string message;
    };
    const Case cases[] = {
        {"a read-only part", true, PartFileKind::Part, readOnly, -1,
         "Can't save style.\n\nPart file: " + readOnly +
             "\nThe file is read-only.\nNothing on the disk changed."},
        {"a wave named as a part", false, PartFileKind::Part, wave, -1,
         "Can't load style.\n\nPart file: " + wave +
             "\nIt is no part file: it does not begin with \"QN31\".\nThe parts are as they were."},
        {"a wave opened as a style", false, PartFileKind::Style, wave, -1,
         "Can't load style set.\n\nStyle file: " + wave +
             "\nIt is no style file: it does not begin with \"QN32\".\nThe parts are as they were."},
        {"a part its drummer refuses", false, PartFileKind::Part, part, 0,
         "Can't load style.\n\nPart file: " + part +
             "\nThe loop-slice drummer of part 1 refused the state stored for it.\nThe parts are as they "
             "were."},
        {"a style a drummer of part 6 refuses", false, PartFileKind::Style, style, 5,
         "Can't load style set.\n\nStyle file: " + style +
             "\nThe loop-slice drummer of part 6 refused the state stored for it.\nThe parts are as they "
             "were."},
    };
    for (const Case &c : cases) {
        FakeHost host;
        // Only the loading cases set a refusing drummer. The message then names that part counted
        // from one, so index 5 reads as part 6.
        if (c.refusingPart >= 0)
            host.parts[c.refusingPart].refuseState = "T0";
        messages.clear();
        EXPECT_FALSE(c.save ? SavePartCommand(host, c.kind, c.path) : OpenPartCommand(host, c.kind, c.path))
            << c.name;
        EXPECT_EQ(messages, std::vector<std::string>{c.message}) << c.name;
        // Whatever failed, every part keeps a fresh host's states S0, F1, F2.
        for (int p = 0; p < kPartCount; ++p)
            EXPECT_EQ(host.parts[p].states, (std::array<std::string, 3>{"S0", "F1", "F2"})) << c.name << p;
    }
    // The refused save left the read-only file's bytes as they were.
    EXPECT_EQ(testing_support::readFile(readOnly), keptBytes);
    SetFileAttributesA(readOnly.c_str(), FILE_ATTRIBUTE_NORMAL);
}

// A refused load puts the parts back; a drummer that then refuses its own
// earlier state too is named, not covered by "as they were".
TEST_F(PartCommandsTest, ADrummerThatRefusesItsOwnEarlierStateIsNamed)
{
    // As in the test above, every loop-slice state is T0 in both files and, after the copy below,
    // on the clipboard.
    FakeHost saved;
    for (FakeStates &drummers : saved.parts)
        drummers.states[0] = "T0";
    const std::string part = temp.file("groove.qnp"), style = temp.file("set.qns");
    ASSERT_TRUE(SavePartCommand(saved, PartFileKind::Part, part));
    ASSERT_TRUE(SavePartCommand(saved, PartFileKind::Style, style));
    // Copies the saved host's current part, so the paste case has a part on the clipboard.
    ASSERT_TRUE(CopyPartCommand(saved));
    enum class Load { Part, Style, Paste };
    const struct {
        const char *name;
        Load load;
        int refusingEverything; // this part's loop-slice drummer refuses every state
        int refusingItsOwn;     // this one refuses only its earlier state (-1 none)
        std::string message;
    } cases[] = {
        {"a part", Load::Part, 0, -1,
         "Can't load style.\n\nPart file: " + part +
             "\nThe loop-slice drummer of part 1 refused the state stored for it.\nThe parts are as they "
             "were, but for the loop-slice drummer of part 1: it refused its own earlier state and may not "
             "play as before."},
        {"a style", Load::Style, 5, 2,
         "Can't load style set.\n\nStyle file: " + style +
             "\nThe loop-slice drummer of part 6 refused the state stored for it.\nThe parts are as they "
             "were, but for the loop-slice drummer of part 6, the loop-slice drummer of part 3: each refused "
             "its own earlier state and may not play as before."},
        {"a pasted part", Load::Paste, 0, -1,
         "Can't load style.\n\nThe loop-slice drummer of part 1 refused the state stored for it.\nThe "
         "part is as it was, but for the loop-slice drummer of part 1: it refused its own earlier state and "
         "may not play as before."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        FakeHost host;
        // refuseLoad makes this part's drummer refuse every state. The load fails there, and the
        // drummer also refuses its own earlier state when the rollback hands it back, so it is
        // named a second time.
        host.parts[c.refusingEverything].refuseLoad = true;
        if (c.refusingItsOwn >= 0)
            host.parts[c.refusingItsOwn].refuseState = "S0";
        messages.clear();
        // The paste message has no file line and says "The part is as it was", since the clipboard
        // holds only one part.
        EXPECT_FALSE(c.load == Load::Paste  ? PastePartCommand(host)
                     : c.load == Load::Part ? OpenPartCommand(host, PartFileKind::Part, part)
                                            : OpenPartCommand(host, PartFileKind::Style, style));
        EXPECT_EQ(messages, std::vector<std::string>{c.message});
    }
}

// A part that cannot be put on the clipboard, or taken from it, says why.
TEST_F(PartCommandsTest, ACopyOrPasteThatFailsSaysWhy)
{
    FakeHost from;
    // A drummer with no state makes the copy fail after the clipboard was emptied. The message
    // tells the user the clipboard now holds nothing.
    from.parts[0].refuseSave = true;
    EXPECT_FALSE(CopyPartCommand(from)) << "nothing was copied";
    EXPECT_EQ(messages,
              std::vector<std::string>{"Can't save style.\n\nThe loop-slice drummer of part 1 had no state "
                                       "to store.\nNothing was copied. The clipboard was emptied first: it "
                                       "holds nothing now."});
    // After the failed copy the clipboard offers no part, so a paste would find nothing.
    EXPECT_FALSE(PartOnClipboard());
    from.parts[0].refuseSave = false;
    from.parts[0].states[0] = "T0";
    ASSERT_TRUE(CopyPartCommand(from));
    FakeHost into;
    into.current = 2;
    into.parts[2].refuseState = "T0"; // the clipboard's state, not its own
    messages.clear();
    // The paste into part 3 fails on the clipboard's state. The message has no "but for" clause
    // because the drummer takes its own S0 back.
    EXPECT_FALSE(PastePartCommand(into));
    EXPECT_EQ(messages,
              std::vector<std::string>{"Can't load style.\n\nThe loop-slice drummer of part 3 refused the "
                                       "state stored for it.\nThe part is as it was."});
}

// A drop opens its first part or style, wherever it lies among the files;
// every other file dropped with it is named in one box under a heading
// that says it was not opened, with why: a drop opens one part or style,
// and the other files are none. A first part or style that does not load
// is told in the same box.
TEST_F(PartCommandsTest, TheFirstDroppedPartOrStyleOpensAndTheOthersAreNamedAsNotOpened)
{
    // The same host writes the first style with length 3 and every later file with length 5. The
    // host's lengths after a drop show which file opened.
    FakeHost saving;
    saving.lengths.fill(3);
    // The extension is written in capitals, yet this file opens as a style, so the drop's
    // extension match ignores case.
    const std::string style = temp.file("set.QN3X12");
    ASSERT_TRUE(SavePartCommand(saving, PartFileKind::Style, style));
    saving.lengths.fill(5);
    const std::string secondStyle = temp.file("second.qns");
    ASSERT_TRUE(SavePartCommand(saving, PartFileKind::Style, secondStyle));
    const std::string part = temp.file("other.qnp");
    ASSERT_TRUE(SavePartCommand(saving, PartFileKind::Part, part));
    // .qn3 names a part file just as .qnp does.
    const std::string secondPart = temp.file("more.qn3");
    ASSERT_TRUE(SavePartCommand(saving, PartFileKind::Part, secondPart));
    const std::string damaged = temp.file("cut.qns");
    // Only the style magic with nothing after it: the file is taken as a style and refused as
    // damaged.
    ASSERT_TRUE(testing_support::writeFile(damaged, "QN32"));
    // Never written to disk. The drop judges it by its extension alone and does not try to open
    // it.
    const std::string song = temp.file("song.mid");
    // One real style followed by eleven paths that do not exist. They are listed, never read, and
    // the list stops after ten names with "and 1 more".
    std::vector<std::string> twelve{style};
    for (int i = 1; i <= 11; ++i)
        twelve.push_back("C:\\take" + std::to_string(i) + ".qnp");
    const std::string notOpened = "These dropped files were not opened:\n\n";
    const std::string oneNotOpened = "This dropped file was not opened:\n\n";
    // The explaining line quotes the file the drop opened, or tried to open when that file failed.
    const auto onlyOneOpens = [](const std::string &opened) {
        return "A drop opens one part or style file, the first: \"" + opened + "\".";
    };
    const std::string noPartOrStyle = "It is no part file (.qnp, .qn3) or style file (.qns, .qn3x12).";
    const std::string damagedText = "Can't load style set.\n\nStyle file: " + damaged +
                                    "\nThe file is damaged: it ends early or holds a value out of range.\n"
                                    "The parts are as they were.";
    const struct {
        const char *what;
        std::vector<std::string> names;
        std::string opened;
        std::vector<std::string> told;
    } cases[] = {
        {"one part", {part}, part, {}},
        {"one style", {style}, style, {}},
        {"a wrong file first",
         {song, style, part},
         style,
         {notOpened + part + "\n" + onlyOneOpens(style) + "\n\n" + song + "\n" + noPartOrStyle}},
        {"two parts", {part, secondPart}, part, {oneNotOpened + secondPart + "\n" + onlyOneOpens(part)}},
        {"a part and a style", {part, style}, part, {oneNotOpened + style + "\n" + onlyOneOpens(part)}},
        {"two styles",
         {style, secondStyle},
         style,
         {oneNotOpened + secondStyle + "\n" + onlyOneOpens(style)}},
        {"wrong files around a part",
         {song, part, "C:\\a.wav"},
         part,
         {notOpened + song +
          "\nC:\\a.wav\nNone of them is a part file (.qnp, .qn3) or style file (.qns, "
          ".qn3x12)."}},
        {"only wrong files",
         {song, "C:\\a.wav"},
         "",
         {"Invalid file(s).\n\n" + song +
          "\nC:\\a.wav\nNone of them is a part file (.qnp, .qn3) or style file (.qns, .qn3x12): nothing was "
          "opened."}},
        {"a style that does not load first",
         {song, damaged, part},
         "",
         {damagedText + "\n\n" + notOpened + part + "\n" + onlyOneOpens(damaged) + "\n\n" + song + "\n" +
          noPartOrStyle}},
        {"a style that does not load alone", {damaged}, "", {damagedText}},
        {"twelve parts and styles",
         twelve,
         style,
         {notOpened +
          "C:\\take1.qnp\nC:\\take2.qnp\nC:\\take3.qnp\nC:\\take4.qnp\nC:\\take5.qnp\nC:\\take6.qnp\n"
          "C:\\take7.qnp\nC:\\take8.qnp\nC:\\take9.qnp\nC:\\take10.qnp\nand 1 more\n" +
          onlyOneOpens(style)}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        messages.clear();
        FakeHost host;
        // OpenDroppedFiles returns true only when a file actually opened.
        EXPECT_EQ(OpenDroppedFiles(host, c.names), !c.opened.empty());
        // The opened path is read from the log after "named:", whose six characters are skipped. A
        // drop that opens nothing leaves no "named:" entry.
        const size_t named = host.log.find("named:");
        EXPECT_EQ(named == std::string::npos ? std::string() : host.log.substr(named + 6, c.opened.size()),
                  c.opened);
        // What the parts hold: the style's 3 measures, the part's 5, or the
        // 2 of before.
        const int32_t length = c.opened == style ? 3 : c.opened == part ? 5 : 2;
        // A part opens into the current part, which is 0 on a fresh host. Part 0 therefore tells a
        // part from a style, and part 11 confirms that the style reached every part.
        EXPECT_EQ(host.lengths[0], length);
        EXPECT_EQ(host.lengths[11], c.opened == style ? 3 : 2);
        EXPECT_EQ(messages, c.told);
    }
}

// Dropped files none of which is a part or style are named in the message.
TEST_F(PartCommandsTest, DroppedFilesOfNoPartOrStyleAreNamed)
{
    // Twelve wave paths: the message shows ten and ends with "and 2 more".
    std::vector<std::string> twelve;
    for (int i = 1; i <= 12; ++i)
        twelve.push_back("C:\\take" + std::to_string(i) + ".wav");
    const struct {
        std::vector<std::string> names;
        std::string told;
    } cases[] = {
        {{"C:\\notes.txt"},
         "Invalid file(s).\n\nC:\\notes.txt\nIt is no part file (.qnp, .qn3) or style file (.qns, .qn3x12): "
         "nothing was opened."},
        {{"C:\\song.mid", "C:\\a.wav"},
         "Invalid file(s).\n\nC:\\song.mid\nC:\\a.wav\nNone of them is a part file (.qnp, .qn3) or style "
         "file (.qns, .qn3x12): nothing was opened."},
        {twelve, "Invalid file(s).\n\nC:\\take1.wav\nC:\\take2.wav\nC:\\take3.wav\nC:\\take4.wav\n"
                 "C:\\take5.wav\nC:\\take6.wav\nC:\\take7.wav\nC:\\take8.wav\nC:\\take9.wav\n"
                 "C:\\take10.wav\nand 2 more\nNone of them is a part file (.qnp, .qn3) or style file "
                 "(.qns, .qn3x12): nothing was opened."},
    };
    for (const auto &c : cases) {
        messages.clear();
        FakeHost host;
        EXPECT_FALSE(OpenDroppedFiles(host, c.names));
        EXPECT_EQ(messages, std::vector<std::string>{c.told});
        // The whole lengths array equals that of a fresh host, so no part changed.
        EXPECT_EQ(host.lengths, FakeHost{}.lengths) << "nothing opened";
    }
}

TEST_F(PartCommandsTest, ACopiedPartPastesIntoTheCurrentPart)
{
    // Copies part 2 of one host, with its own length, states and first drummer off, to paste into
    // part 7 of another.
    FakeHost from;
    from.current = 2;
    from.lengths[2] = 5;
    from.parts[2].states = {"a", "b", "c"};
    from.parts[2].active[0] = false;
    ASSERT_TRUE(CopyPartCommand(from));

    FakeHost into;
    into.current = 7;
    ASSERT_TRUE(PastePartCommand(into));
    EXPECT_EQ(into.lengths[7], 5);
    EXPECT_EQ(into.parts[7].states, from.parts[2].states);
    EXPECT_FALSE(into.parts[7].active[0]);
    EXPECT_FLOAT_EQ(into.storedTempo, 100.0f); // the clipboard carries no tempo
    // A paste stops and reloads but does not name the window, since no file is involved.
    EXPECT_EQ(into.log, "stop loaded ");

    // Without a part on the clipboard nothing happens.
    OleSetClipboard(nullptr);
    OpenClipboard(nullptr);
    EmptyClipboard();
    CloseClipboard();
    into.log.clear();
    // With no part on the clipboard, a paste returns false without stopping playback or showing a
    // box.
    EXPECT_FALSE(PastePartCommand(into));
    EXPECT_EQ(into.log, "");
    EXPECT_TRUE(messages.empty());
}
