// The options dialog, opened by the panel's Options command and driven from
// a timer as a user would drive it: the values it shows, the velocity
// limits, the drum map's keys, names and Cancel, and what the engine's
// capabilities allow.
#include "plugin/fill/panel/tests/panel_fixture.h"

#include "base/message_box.h"
#include "base/system_error_text.h"
#include "plugin/fill/engine/fill_module.h"
#include "plugin/fill/engine/grindelvosket.h"
#include "plugin/fill/panel/panel_ids.h"
#include "plugin/framework/gui/gui_resources.h"
#include "plugin/framework/gui/note_name_menus.h"
#include "plugin/framework/gui/tests/dialog_steps.h"
#include "plugin/framework/gui/tests/unloadable_map.h"
#include "testing/sandbox.h"
#include "testing/screenshot.h"

#include <commctrl.h>

#include <functional>

namespace panel_test {
namespace {

using namespace Quorvane;

using Step = gui_test::DialogStep;

// Short names for the shared combo helpers used by the steps below.
const auto selection = gui_test::comboSelection;
const auto choose = gui_test::chooseComboItem;

// Reads one cell of the drum map list into a 128-byte buffer, so longer text comes back cut short.
std::string listCell(HWND dialog, int row, int column)
{
    char text[128] = {};
    ListView_GetItemText(GetDlgItem(dialog, IDC_DRUM_MAP_LIST), row, column, text, sizeof text);
    return text;
}

// Collects every item text of a combo in list order, so a test can compare the whole list at once.
std::vector<std::string> comboTexts(HWND dialog, int id)
{
    std::vector<std::string> texts;
    const int count = static_cast<int>(SendDlgItemMessageA(dialog, id, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        char text[128] = {};
        SendDlgItemMessageA(dialog, id, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
        texts.push_back(text);
    }
    return texts;
}

class OptionsDialogWindowTest : public PanelTest {
protected:
    // Opens the dialog through the panel's command and runs the steps, the
    // last of which closes it.
    void runDialog(std::vector<Step> steps)
    {
        // Each step is run against the open dialog, and the call returns how many steps were still
        // waiting when the dialog closed. The lambda opens the dialog by sending the Options
        // command to the panel window.
        const size_t left = gui_test::runDialogSteps(IDC_VELOCITY_FROM, 60, std::move(steps), [this] {
            SendMessageA(window(), WM_COMMAND, IDC_OPTIONS, 0);
        });
        EXPECT_EQ(left, 0u) << "the dialog closed before its last step";
    }
    // The command is posted, not sent, so the step returns before the dialog handles it and
    // closes.
    static void press(HWND dialog, int id) { PostMessageA(dialog, WM_COMMAND, id, 0); }
};

TEST_F(OptionsDialogWindowTest, ShowsWhatTheEngineHoldsAndTakesTheLimits)
{
    // The defaults shown in the dialog: channel -1 appears as combo index 0 ("---") and port 0 as
    // index 1.
    ASSERT_EQ(drummer().outputChannel(), -1);
    ASSERT_EQ(drummer().outputPort(), 0);
    runDialog({
        [](HWND dialog) {
            char title[64] = {};
            GetWindowTextA(dialog, title, sizeof title);
            EXPECT_STREQ(title, "Grindelvosket Options");
            EXPECT_EQ(selection(dialog, IDC_PORT), 1) << "port 0";
            EXPECT_EQ(selection(dialog, IDC_CHANNEL), 0) << "each event's own channel";
            EXPECT_EQ(comboTexts(dialog, IDC_CHANNEL),
                      (std::vector<std::string>{"---", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10",
                                                "11", "12", "13", "14", "15", "16"}));
            HWND names = GetDlgItem(dialog, IDC_OPTIONS_NOTE_NAMES);
            EXPECT_GE(SendMessageA(names, CB_GETCOUNT, 0, 0), 1);
            EXPECT_GE(selection(dialog, IDC_OPTIONS_NOTE_NAMES), 0) << "the engine's set shown";
            EXPECT_EQ(selection(dialog, IDC_MODE), 0) << "Instant";
            EXPECT_EQ(GetDlgItemInt(dialog, IDC_VELOCITY_FROM, nullptr, FALSE), 30u);
            EXPECT_EQ(GetDlgItemInt(dialog, IDC_VELOCITY_TO, nullptr, FALSE), 127u);
            EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dialog, IDC_PORT)));
            EXPECT_EQ(ListView_GetItemCount(GetDlgItem(dialog, IDC_DRUM_MAP_LIST)),
                      static_cast<int>(DrumMap::listedNotes().size()));
            EXPECT_FALSE(testing_support::writeWindowPicture(dialog, "fill_options_dialog").empty());
            // The limits cross, with from 100 above to 80; the engine ends with 100 and 102 rather
            // than refusing. Mode index 1 is the one that turns restartHostOnChange off.
            SetDlgItemInt(dialog, IDC_VELOCITY_FROM, 100, FALSE);
            SetDlgItemInt(dialog, IDC_VELOCITY_TO, 80, FALSE);
            SendDlgItemMessageA(dialog, IDC_MODE, CB_SETCURSEL, 1, 0);
            press(dialog, IDOK);
        },
    });
    EXPECT_EQ(drummer().minOutputVelocity(), 100);
    EXPECT_EQ(drummer().maxOutputVelocity(), 102) << "raised to 100, and 2 above the lower limit";
    EXPECT_EQ(drummer().outputChannel(), -1) << "kept: each event's own channel";
    EXPECT_EQ(drummer().outputPort(), 0);
    EXPECT_FALSE(drummer().restartHostOnChange()) << "Buffered";
}

TEST_F(OptionsDialogWindowTest, TabMovesBetweenTheFieldsAndEnterPressesOK)
{
    // The panel's message hook is in place: the dialog still gets its keys.
    // Should Enter not close it, Cancel does after a while.
    static HWND from = nullptr;
    // A thread timer with no window posts Cancel after 3000 ms if the dialog is still open, so a
    // dialog that ignores Enter fails the test instead of hanging it.
    const UINT_PTR safety = SetTimer(nullptr, 0, 3000, [](HWND, UINT, UINT_PTR, DWORD) {
        HWND dialog = gui_test::findDialogWith(IDC_VELOCITY_FROM);
        if (dialog)
            PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
    });
    runDialog({
        [](HWND dialog) {
            // `from` is static so that both captureless steps can share the field's handle.
            from = GetDlgItem(dialog, IDC_VELOCITY_FROM);
            SetFocus(from);
            gui_test::postKey(from, WM_KEYDOWN, VK_TAB);
            gui_test::postKey(from, WM_KEYUP, VK_TAB);
        },
        [](HWND dialog) {
            HWND focus = GetFocus();
            EXPECT_NE(focus, from) << "Tab moved on";
            EXPECT_TRUE(focus && IsChild(dialog, focus));
            EXPECT_FALSE(testing_support::writeWindowPicture(dialog, "fill_options_dialog_keys").empty());
            SetDlgItemInt(dialog, IDC_VELOCITY_FROM, 44, FALSE);
            HWND to = GetDlgItem(dialog, IDC_VELOCITY_TO);
            SetFocus(to);
            gui_test::postKey(to, WM_KEYDOWN, VK_RETURN);
            gui_test::postKey(to, WM_KEYUP, VK_RETURN);
        },
    });
    // Killed only after the dialog has closed, so the timer cannot post into a later dialog.
    KillTimer(nullptr, safety);
    EXPECT_EQ(drummer().minOutputVelocity(), 44) << "Enter pressed OK";
}

TEST_F(OptionsDialogWindowTest, LimitsOutsideTheRangeKeepTheDialogOpen)
{
    std::vector<std::string> asked;
    // The hook records each message box text and answers OK, so the refused entry does not block
    // the steps.
    setMessageBoxHook([&asked](HWND, const char *text, const char *, UINT) {
        asked.push_back(text);
        return IDOK;
    });
    runDialog({
        [](HWND dialog) {
            // 200 is past the upper limit: OK is refused with one message and the dialog stays
            // open, which is why the second step still runs.
            SetDlgItemInt(dialog, IDC_VELOCITY_TO, 200, FALSE);
            press(dialog, IDOK);
        },
        [](HWND dialog) {
            SetDlgItemInt(dialog, IDC_VELOCITY_TO, 127, FALSE);
            // Combo index 10 shows channel 10, which the engine stores as 9, one below the index.
            SendDlgItemMessageA(dialog, IDC_CHANNEL, CB_SETCURSEL, 10, 0);
            press(dialog, IDOK);
        },
    });
    EXPECT_EQ(asked, (std::vector<std::string>{"Please enter an integer between 1 and 127."}));
    EXPECT_EQ(drummer().outputChannel(), 9);
}

// Each event's own channel (the engine's first) is there to be chosen
// again, and a channel shows as its number.
TEST_F(OptionsDialogWindowTest, TheChannelComboShowsAndTakesEveryChannel)
{
    // The engine's channel 9 is shown at combo index 10. Choosing index 0 gives -1 back.
    drummer().setOutputChannel(9);
    runDialog({
        [](HWND dialog) {
            EXPECT_EQ(selection(dialog, IDC_CHANNEL), 10) << "channel 10";
            SendDlgItemMessageA(dialog, IDC_CHANNEL, CB_SETCURSEL, 0, 0);
            press(dialog, IDOK);
        },
    });
    EXPECT_EQ(drummer().outputChannel(), -1);
}

// No note-name set chosen (as a state without one leaves the drummer) plays
// with the General MIDI names: the combos show that set, not nothing.
TEST_F(OptionsDialogWindowTest, NoSetChosenShowsTheGeneralMidiNames)
{
    // Clearing the set's name leaves none chosen. drumMapChanged and the pump let the panel
    // refresh before its combo is read.
    drummer().noteNames().setName("");
    drummer().drumMapChanged();
    gui_test::pump();
    std::string shown;
    panel().noteNamesCombo().getSelectedText(shown);
    EXPECT_EQ(shown, NoteNamesProvider::kGeneralMidiSetName) << "the editor's combo";
    runDialog({
        [](HWND dialog) {
            EXPECT_EQ(NoteNameMenus::selectedText(GetDlgItem(dialog, IDC_OPTIONS_NOTE_NAMES)),
                      NoteNamesProvider::kGeneralMidiSetName);
            press(dialog, IDCANCEL);
        },
    });
}

TEST_F(OptionsDialogWindowTest, CancelAfterPlusPressesRestoresTheMap)
{
    // A fill is loaded first so that the map it leaves can be compared after Cancel.
    loadFill("Rock 01");
    const DrumMap before = drummer().drumMap();
    const int row = 0;
    int listedNote = DrumMap::listedNotes()[row];
    runDialog({
        [&](HWND dialog) {
            HWND list = GetDlgItem(dialog, IDC_DRUM_MAP_LIST);
            SetFocus(list);
            // The first row is selected and focused so the three VK_ADD keys act on it. Each press
            // moves its mapped note up by one.
            ListView_SetItemState(list, row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
            for (int i = 0; i < 3; ++i)
                gui_test::postKey(list, WM_KEYDOWN, VK_ADD);
        },
        [&](HWND dialog) {
            // Worked through: three presses on a row whose listed note is n leave it mapped to n +
            // 3, and the cell shows that note's name.
            EXPECT_EQ(drummer().drumMap().getNote(listedNote), listedNote + 3) << "acts at once";
            EXPECT_EQ(drummer().previews.size(), 3u) << "each step heard";
            EXPECT_EQ(listCell(dialog, row, 1), drummer().noteNames().getNoteNameOrDefault(listedNote + 3));
            press(dialog, IDCANCEL);
        },
    });
    EXPECT_TRUE(drummer().drumMap().equals(before));
}

TEST_F(OptionsDialogWindowTest, TheDefaultMapResetsEveryRow)
{
    const int note = DrumMap::listedNotes()[0];
    // The first listed note is mapped to 60, so the reset below has a row to undo.
    drummer().drumMap().setNote(note, 60);
    drummer().drumMapChanged();
    runDialog({
        [&](HWND dialog) {
            EXPECT_EQ(listCell(dialog, 0, 1), drummer().noteNames().getNoteNameOrDefault(60));
            HWND names = GetDlgItem(dialog, IDC_DRUM_MAP_NAME);
            // A start index of -1 searches the whole combo. The default map's name must be listed
            // for it to be chosen.
            const LRESULT index = SendMessageA(names, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                               reinterpret_cast<LPARAM>(DrumMap::kDefaultName));
            ASSERT_NE(index, CB_ERR);
            // Choosing the default map acts at once, before OK: the row is back on its own note.
            choose(dialog, IDC_DRUM_MAP_NAME, static_cast<int>(index));
            EXPECT_EQ(drummer().drumMap().getNote(note), note);
            EXPECT_EQ(listCell(dialog, 0, 1), drummer().noteNames().getNoteNameOrDefault(note));
            press(dialog, IDOK);
        },
    });
}

TEST_F(OptionsDialogWindowTest, MapsAreSavedAndDeletedByName)
{
    const std::string file = dataFolder() + "\\DrumMaps\\Studio.vpm";
    // The file is removed first, so the existence checks show what Save and Delete did in this
    // run.
    DeleteFileA(file.c_str());
    drummer().drumMap().setNote(38, 40);
    std::vector<std::string> asked;
    // Answers Yes to every question, so the delete's confirmation goes ahead.
    setMessageBoxHook([&asked](HWND, const char *text, const char *, UINT) {
        asked.push_back(text);
        return IDYES;
    });
    runDialog({
        [&](HWND dialog) {
            SetDlgItemTextA(dialog, IDC_DRUM_MAP_NAME, "Studio");
            // Sent, not posted, so the save has finished before the file and the combo are
            // checked.
            SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDC_OPTIONS_SAVE, BN_CLICKED),
                         reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDC_OPTIONS_SAVE)));
            EXPECT_TRUE(testing_support::fileExists(file));
            EXPECT_NE(SendDlgItemMessageA(dialog, IDC_DRUM_MAP_NAME, CB_FINDSTRINGEXACT,
                                          static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("Studio")),
                      CB_ERR);
            SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDC_OPTIONS_DELETE, BN_CLICKED),
                         reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDC_OPTIONS_DELETE)));
            EXPECT_FALSE(testing_support::fileExists(file));
            EXPECT_EQ(SendDlgItemMessageA(dialog, IDC_DRUM_MAP_NAME, CB_FINDSTRINGEXACT,
                                          static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("Studio")),
                      CB_ERR);
            press(dialog, IDOK);
        },
    });
    EXPECT_EQ(asked.size(), 1u) << "the delete asks first";
}

// Save and Delete of a map that cannot be saved or deleted write and delete
// nothing, and say what could not be done and why.
TEST_F(OptionsDialogWindowTest, RefusedMapSavesAndDeletesSayWhatAndWhy)
{
    const std::string folder = dataFolder() + "\\DrumMaps";
    // The folder is made here because the locked map is saved into it before the dialog runs.
    CreateDirectoryA(folder.c_str(), nullptr);
    const std::string locked = folder + "\\Locked.vpm";
    std::string lockedBytes;
    {
        DrumMap map;
        map.setNote(38, 40);
        ASSERT_TRUE(DrumMap::save(DrumMapFolder(folder), "Locked", map));
        lockedBytes = testing_support::readFile(locked);
        // A read-only map file; its delete must fail with access denied and leave the bytes as
        // they were.
        ASSERT_TRUE(SetFileAttributesA(locked.c_str(), FILE_ATTRIBUTE_READONLY));
    }
    const std::string busy = folder + "\\Busy.vpm";
    // A folder named like a map file, so a save to "Busy" meets access denied.
    ASSERT_TRUE(CreateDirectoryA(busy.c_str(), nullptr));
    // The destructors put both files back even when an ASSERT leaves the test early. The
    // references stay valid because locked and busy are declared before these guards and so
    // outlive them.
    struct Writable {
        const std::string &path;
        ~Writable()
        {
            SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
            DeleteFileA(path.c_str());
        }
    } writable{locked};
    struct Removed {
        const std::string &path;
        ~Removed() { RemoveDirectoryA(path.c_str()); }
    } removed{busy};
    // The expected reasons are appended after a newline to each case's first sentence.
    const std::string badName =
        "\nA drum map's name may not be empty, hold \"..\" or any of \\ / : * ? \" < > |.";
    const std::string isDefault = "\n\"<default>\" is the built-in map: it has no file.";
    struct Case {
        const char *name;
        int button;
        std::string message;
    };
    // Each case opens the dialog afresh, types a name, presses Save or Delete, then cancels. Its
    // message is the last box shown.
    const Case cases[] = {
        {"a/b", IDC_OPTIONS_SAVE, "The drum map could not be saved as \"a/b\"." + badName},
        {"Kit:1", IDC_OPTIONS_SAVE, "The drum map could not be saved as \"Kit:1\"." + badName},
        {"Why?", IDC_OPTIONS_SAVE, "The drum map could not be saved as \"Why?\"." + badName},
        {"\"Quoted\"", IDC_OPTIONS_SAVE, "The drum map could not be saved as \"\"Quoted\"\"." + badName},
        {"..", IDC_OPTIONS_SAVE, "The drum map could not be saved as \"..\"." + badName},
        {DrumMap::kDefaultName, IDC_OPTIONS_SAVE,
         "The drum map could not be saved as \"<default>\"." + isDefault},
        // A folder where the map's file would go.
        {"Busy", IDC_OPTIONS_SAVE,
         "The drum map could not be saved as \"Busy\".\n" + SystemErrorText(ERROR_ACCESS_DENIED)},
        {"a/b", IDC_OPTIONS_DELETE, "The drum map \"a/b\" could not be deleted." + badName},
        {DrumMap::kDefaultName, IDC_OPTIONS_DELETE,
         "The drum map \"<default>\" could not be deleted." + isDefault},
        {"Locked", IDC_OPTIONS_DELETE,
         "The drum map \"Locked\" could not be deleted.\n" + SystemErrorText(ERROR_ACCESS_DENIED)},
        {"Nowhere", IDC_OPTIONS_DELETE,
         "The drum map \"Nowhere\" could not be deleted.\n" + SystemErrorText(ERROR_FILE_NOT_FOUND)},
    };
    // Taken before the loop, to show that no case created or removed a map file.
    const std::vector<std::string> mapsBefore = DrumMap::listNames(DrumMapFolder(folder));
    std::vector<std::string> asked;
    setMessageBoxHook([&asked](HWND, const char *text, const char *caption, UINT) {
        asked.push_back(std::string(caption) + ": " + text);
        return IDYES;
    });
    // asked is cleared on every pass so that back() is this case's box.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        asked.clear();
        runDialog({
            [&](HWND dialog) {
                SetDlgItemTextA(dialog, IDC_DRUM_MAP_NAME, c.name);
                SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(c.button, BN_CLICKED),
                             reinterpret_cast<LPARAM>(GetDlgItem(dialog, c.button)));
                press(dialog, IDCANCEL);
            },
        });
        ASSERT_FALSE(asked.empty());
        // A delete asks first, where the name can be a map's.
        EXPECT_EQ(asked.back(), "Grindelvosket Options: " + c.message);
        // Checked after every case, so a case that wrote over or removed the locked file is caught
        // where it happened.
        EXPECT_EQ(testing_support::readFile(locked), lockedBytes) << "the map's file as it was";
    }
    setMessageBoxHook({});
    EXPECT_EQ(DrumMap::listNames(DrumMapFolder(folder)), mapsBefore) << "no map file made or deleted";
}

// A map chosen after its file became unloadable: the user reads which and
// why, the combo shows the map in use again, the engine and the rows keep
// it, and Save writes it under its own name, never over the chosen file.
TEST_F(OptionsDialogWindowTest, AMapThatCannotBeLoadedSaysWhyAndStaysInUse)
{
    using gui_test::UnloadableMap;
    // "Kit" is saved and made the engine's map, so a failed load has a map in use to fall back on.
    // The previous hook is kept and put back at the end.
    const std::string folder = FillModule::dataFolders().drumMaps;
    DrumMap kit;
    kit.setNote(38, 40);
    ASSERT_TRUE(DrumMap::save(DrumMap::createFolder(folder), "Kit", kit));
    const std::string kitBytes = testing_support::readFile(DrumMapFolder(folder).fileOf("Kit"));
    drummer().drumMap().assign(kit);
    drummer().drumMapChanged();
    std::vector<std::string> told;
    const MessageBoxHook before =
        setMessageBoxHook([&told](HWND, const char *text, const char *caption, UINT) {
            told.push_back(std::string(caption) + ": " + text);
            return IDOK;
        });
    for (const UnloadableMap::Kind kind :
         {UnloadableMap::Damaged, UnloadableMap::OutOfRange, UnloadableMap::Held, UnloadableMap::NoAccess,
          UnloadableMap::Gone}) {
        // Created before the dialog opens, so it appears in the combo. It is spoiled only once the
        // dialog is up, with one kind of damage on each pass.
        UnloadableMap chosen(folder, "Chosen", kind);
        SCOPED_TRACE(chosen.why());
        told.clear();
        std::string chosenBytes;
        runDialog({
            [&](HWND dialog) {
                // The first two rows are captured before the failed choice to show that they do
                // not change.
                const std::string rows = listCell(dialog, 0, 1) + "|" + listCell(dialog, 1, 1);
                chosen.spoil();
                chosenBytes = chosen.onDisk();
                const LRESULT index = SendDlgItemMessageA(dialog, IDC_DRUM_MAP_NAME, CB_FINDSTRINGEXACT,
                                                          static_cast<WPARAM>(-1),
                                                          reinterpret_cast<LPARAM>(chosen.name().c_str()));
                ASSERT_NE(index, CB_ERR) << "listed when the dialog opened";
                choose(dialog, IDC_DRUM_MAP_NAME, static_cast<int>(index));
                EXPECT_EQ(told,
                          (std::vector<std::string>{"Grindelvosket Options: The drum map \"Chosen\" could "
                                                    "not be loaded.\nFile: " +
                                                    chosen.path() + "\n" + chosen.why() +
                                                    "\nThe map in use is still \"Kit\"."}));
                char shown[64] = {};
                GetDlgItemTextA(dialog, IDC_DRUM_MAP_NAME, shown, sizeof shown);
                EXPECT_STREQ(shown, "Kit");
                EXPECT_EQ(NoteNameMenus::selectedText(GetDlgItem(dialog, IDC_DRUM_MAP_NAME)), "Kit");
                EXPECT_TRUE(drummer().drumMap().equals(kit)) << "the engine keeps its map";
                EXPECT_EQ(listCell(dialog, 0, 1) + "|" + listCell(dialog, 1, 1), rows);
                // Saving after the failure must raise no box: told keeps only the load message,
                // and neither Chosen nor Kit's file changes.
                SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDC_OPTIONS_SAVE, BN_CLICKED),
                             reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDC_OPTIONS_SAVE)));
                press(dialog, IDOK);
            },
        });
        EXPECT_EQ(told.size(), 1u) << "the save said nothing";
        EXPECT_EQ(chosen.onDisk(), chosenBytes) << "nothing written over the chosen file";
        EXPECT_EQ(testing_support::readFile(DrumMapFolder(folder).fileOf("Kit")), kitBytes);
        EXPECT_TRUE(drummer().drumMap().equals(kit));
    }
    setMessageBoxHook(before);
}

TEST_F(OptionsDialogWindowTest, CapabilitiesDecideWhatCanBeChanged)
{
    // With these bits, port and channel are disabled while the mode stays enabled. With 2 | 4
    // below, port is enabled and mode is disabled.
    drummer().capabilities = 1 | 4; // the host integration is active
    runDialog({
        [](HWND dialog) {
            EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, IDC_PORT)));
            EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, IDC_CHANNEL)));
            EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dialog, IDC_MODE)));
            press(dialog, IDCANCEL);
        },
    });
    drummer().capabilities = 2 | 4;
    runDialog({
        [](HWND dialog) {
            EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dialog, IDC_PORT)));
            EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, IDC_MODE)));
            press(dialog, IDCANCEL);
        },
    });
}

TEST_F(OptionsDialogWindowTest, NoteNamesChosenThereAndUndoneByCancel)
{
    const std::string before = drummer().noteNames().getName();
    std::string chosen;
    runDialog({
        [&](HWND dialog) {
            HWND names = GetDlgItem(dialog, IDC_OPTIONS_NOTE_NAMES);
            ASSERT_GE(SendMessageA(names, CB_GETCOUNT, 0, 0), 1);
            EXPECT_EQ(selection(dialog, IDC_OPTIONS_NOTE_NAMES), 0);
            // Index 0 is the set already in use and the only one listed, so choosing it and then
            // cancelling both leave the engine's name as it was.
            choose(dialog, IDC_OPTIONS_NOTE_NAMES, 0);
            chosen = drummer().noteNames().getName();
            press(dialog, IDCANCEL);
        },
    });
    EXPECT_EQ(chosen, before) << "the only set here";
    EXPECT_EQ(drummer().noteNames().getName(), before);
}

} // namespace
} // namespace panel_test
