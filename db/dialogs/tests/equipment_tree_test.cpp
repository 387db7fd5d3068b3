// The equipment tree driven as a user drives it, over a database of its own
// whose port records the test writes, and a song tract of the tests.
#include "db/dialogs/equipment_tree.h"

#include "base/message_box.h"
#include "data/io_params.h"
#include "data/tests/fake_sound.h"
#include "db/dialogs/dialog_ids.h"
#include "db/dialogs/tests/dialog_driver.h"
#include "db/equipment/equipment_records.h"
#include "db/equipment/items.h"
#include "db/equipment/tembri_db.h"
#include "db/records/tests/refused_changes.h"
#include "testing/sandbox.h"

#include <gtest/gtest.h>

#include <commctrl.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace Quorvane;
using namespace dialogs_test;

namespace {

// A song tract with or without a chords output that uses the MIDI port
// "Port B".
struct SongTract : FakeTract {
    bool hasChords = false;
    void *GetOutChords() override { return hasChords ? &chords : nullptr; }
    // Only a descriptor of kind 7 whose data is "Port B" resolves to an output; in the first test,
    // the tree lists Port A but not Port B.
    void *GetOutByDescr(PORTDESCR *descriptor) override
    {
        const bool portB = descriptor && descriptor->kind == 7 && descriptor->data &&
                           std::strcmp(static_cast<const char *>(descriptor->data), "Port B") == 0;
        return portB ? &other : nullptr;
    }
};

// Reads the item's text into a MAX_PATH buffer; if the read fails, the result is the empty string.
std::string label(HWND view, HTREEITEM item)
{
    char text[MAX_PATH] = {};
    TVITEMA read = {};
    read.mask = TVIF_TEXT | TVIF_IMAGE;
    read.hItem = item;
    read.pszText = text;
    read.cchTextMax = sizeof text;
    SendMessageA(view, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&read));
    return text;
}

int image(HWND view, HTREEITEM item)
{
    TVITEMA read = {};
    read.mask = TVIF_IMAGE;
    read.hItem = item;
    SendMessageA(view, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&read));
    return read.iImage;
}

// The tree as shown: one line per item, indented by depth, with its image.
std::string outline(HWND view)
{
    std::string text;
    // Visits the items depth-first: each item, then its children two spaces deeper, then its next
    // sibling. For example, Warm under Preview under ZQi becomes "    Warm #16".
    auto walk = [&](auto &self, HTREEITEM item, int depth) -> void {
        for (; item; item = TreeView_GetNextSibling(view, item)) {
            text += std::string(depth * 2, ' ') + label(view, item) + " #" +
                    std::to_string(image(view, item)) + "\n";
            self(self, TreeView_GetChild(view, item), depth + 1);
        }
    };
    walk(walk, TreeView_GetRoot(view), 0);
    return text;
}

// Returns the first item, in depth-first order, whose label is `wanted`, and stops searching once
// found; returns null when no item matches.
HTREEITEM find(HWND view, const std::string &wanted)
{
    HTREEITEM found = nullptr;
    auto walk = [&](auto &self, HTREEITEM item) -> void {
        for (; item && !found; item = TreeView_GetNextSibling(view, item)) {
            if (label(view, item) == wanted)
                found = item;
            else
                self(self, TreeView_GetChild(view, item));
        }
    };
    walk(walk, TreeView_GetRoot(view));
    return found;
}

void select(HWND dialog, const std::string &name)
{
    HWND view = GetDlgItem(dialog, IDC_TREE_VIEW);
    HTREEITEM item = find(view, name);
    // A missing name fails the test but returns from select only, so the calling step goes on.
    ASSERT_NE(item, nullptr) << name;
    TreeView_SelectItem(view, item);
    // Lets the dialog handle the selection notifications, so the button states are up to date
    // before a step checks them.
    runQueuedMessages();
}

std::string selected(HWND dialog)
{
    HWND view = GetDlgItem(dialog, IDC_TREE_VIEW);
    HTREEITEM item = TreeView_GetSelection(view);
    return item ? label(view, item) : "<none>";
}

// Which of OK, refresh and delete are enabled, as "ord" with dashes.
std::string buttons(HWND dialog)
{
    // For example, "-r-" means that only refresh is enabled.
    std::string state;
    state += IsWindowEnabled(GetDlgItem(dialog, IDOK)) ? 'o' : '-';
    state += IsWindowEnabled(GetDlgItem(dialog, IDC_TREE_REFRESH)) ? 'r' : '-';
    state += IsWindowEnabled(GetDlgItem(dialog, IDC_TREE_DELETE)) ? 'd' : '-';
    return state;
}

// A failure message: its first line and the rest apart.
struct Failure {
    std::string first, rest;
};
// Splits at the first newline. "A\nB\nC" gives "A" and "B\nC"; a text with no newline is all
// first, with an empty rest.
Failure failureOf(const std::string &text)
{
    const size_t end = text.find('\n');
    return {text.substr(0, end), end == std::string::npos ? "" : text.substr(end + 1)};
}

class EquipmentTreeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        long result = 0;
        // The constructor reports through `result`; this fixture needs 2, and the test in which
        // another program holds the file expects 0.
        db = std::make_unique<CTembriDB>(folder.file("Tree.prs").c_str(), 0x10000u, result);
        ASSERT_EQ(result, 2);
        IOPARAMS params;
        // The tree nests VST plug-ins under these folders. Synth B's "d:\more" path is matched to
        // D:\More despite the case, and Synth C, which is in neither folder, is listed directly.
        params.SetString(IOSTR_VSTDIR1, "C:\\VST");
        params.SetString(IOSTR_VSTDIR2, "D:\\More");
        ASSERT_EQ(db->SetIOParams(&params), 1);
        // Records each message box and answers it with `answer`, which the tests set to decline or
        // confirm a delete.
        setMessageBoxHook([this](HWND, const char *text, const char *, UINT) {
            asked.push_back(text);
            return answer;
        });
    }
    void TearDown() override
    {
        setMessageBoxHook({});
        db.reset();
    }
    void registerArpeggio()
    {
        HKEY key;
        // Adds Arpeggio to the installed MIDI effects that a refresh of ZQX lists.
        ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\Quorvane\\MIDIEffect", 0, nullptr, 0,
                                  KEY_SET_VALUE, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        const char path[] = "C:\\arp.zql";
        RegSetValueExA(key, "Arpeggio", 0, REG_SZ, reinterpret_cast<const BYTE *>(path), sizeof path);
        RegCloseKey(key);
    }

    // Adds a port note of the given type, with its descriptor set from the arguments, under the
    // database lock. It returns the note's id, which later notes use as their parent and checks
    // use to look it up; SDB_NO_PARENT makes the note top-level.
    uint32_t add(uint8_t type, const char *name, long kind, const char *data, uint32_t parent = SDB_NO_PARENT)
    {
        PORTNOTE note(type, 0, parent);
        note.descr.kind = kind;
        EXPECT_TRUE(note.descr.SetName(name));
        EXPECT_TRUE(note.descr.SetData(data));
        db->Lock();
        EXPECT_EQ(db->AddNewNote(&note), 1);
        db->Unlock();
        return note.id;
    }
    void addOutputs()
    {
        // The ids of Preview and Warm are kept so that a test can look them up in the database
        // after the deletes.
        preview = add(0x50, "Preview", 3, "Default Preview");
        add(0x50, "Chords", 1, "Chords");
        add(0x50, "Audio", 2, "Audio");
        add(0x51, "Synth A", 0, "C:\\VST\\Synth A.dll");
        add(0x51, "Synth B", 0, "d:\\more\\Pads\\Synth B.dll");
        add(0x51, "Synth C", 0, "E:\\Elsewhere\\c.dll");
        add(0x54, "Port A", 7, "Port A");
        add(0x54, "Port B", 7, "Port B");
        // A preset whose parent is Preview, so the tree nests it there.
        warm = add(RT_PRESET_OUT, "Warm", 3, "Default Preview", preview);
    }
    // Shows the tree in the given mode and returns its result; `descriptor` receives the choice.
    // The caption must be the one the tree has in that mode.
    INT_PTR run(int mode, PORTDESCR &descriptor, IQuorvaneSongTract *tract, std::vector<Step> steps,
                const char *caption = "Select Out Port")
    {
        return runScripted(
            caption,
            [&] { return RunEquipmentTree(GetModuleHandleA(nullptr), db.get(), mode, &descriptor, tract); },
            std::move(steps));
    }

    // Declared before `db`, so they are destroyed after it.
    testing_support::LocalMachineOverride machine;
    testing_support::CurrentUserOverride user;
    testing_support::TempFolder folder;
    std::unique_ptr<CTembriDB> db;
    SongTract tract;
    uint32_t preview = 0, warm = 0;
    std::vector<std::string> asked;
    // Deletes are confirmed unless a test says otherwise.
    int answer = IDYES;
};

TEST_F(EquipmentTreeTest, OutputsAreListedByKindWithVstPathsAndWhatTheSongCannotTakeHidden)
{
    addOutputs();
    PORTDESCR chosen;
    const INT_PTR result =
        run(TREE_OUTPUTS, chosen, &tract,
            {[&](HWND dialog) {
                 // Audio is not listed, Chords is listed while the tract has no chords output,
                 // Port B is hidden, and the DXi and DLS groups are shown even though they are
                 // empty.
                 EXPECT_EQ(outline(GetDlgItem(dialog, IDC_TREE_VIEW)), "ZQi #11\n"
                                                                       "  Preview #1\n"
                                                                       "    Warm #16\n"
                                                                       "  Chords #0\n"
                                                                       "VSTi #12\n"
                                                                       "  Synth A.dll #21\n"
                                                                       "    Synth A #2\n"
                                                                       "  Pads #21\n"
                                                                       "    Synth B.dll #21\n"
                                                                       "      Synth B #2\n"
                                                                       "  Synth C #2\n"
                                                                       "DXi #13\n"
                                                                       "DLS #14\n"
                                                                       "MIDI #15\n"
                                                                       "  Port A #5\n");
                 select(dialog, "VSTi");
                 // Groups and folders allow only refresh; a preset allows OK, refresh and delete.
                 EXPECT_EQ(buttons(dialog), "-r-");
                 select(dialog, "Pads");
                 EXPECT_EQ(buttons(dialog), "-r-");
                 select(dialog, "Warm");
                 EXPECT_EQ(buttons(dialog), "ord");
                 picture(dialog, "stavrund_equipment_tree");
             },
             [](HWND dialog) { click(dialog, IDOK); }});
    EXPECT_EQ(result, IDOK);
    // The choice is copied from the note of the selected preset.
    EXPECT_STREQ(chosen.name, "Warm");
    EXPECT_EQ(chosen.kind, 3);
    EXPECT_STREQ(static_cast<const char *>(chosen.data), "Default Preview");

    // The next run preselects it; with a chords output in the song the
    // chords port is hidden.
    tract.hasChords = true;
    PORTDESCR again;
    run(TREE_OUTPUTS, again, &tract, {[&](HWND dialog) {
            EXPECT_EQ(selected(dialog), "Warm");
            // Null means that Chords is nowhere in the tree.
            EXPECT_EQ(find(GetDlgItem(dialog, IDC_TREE_VIEW), "Chords"), nullptr);
            click(dialog, IDCANCEL);
        }});
}

TEST_F(EquipmentTreeTest, PortsAndPresetsAreDeletedAfterTheQuestion)
{
    addOutputs();
    PORTDESCR chosen;
    const INT_PTR result = run(TREE_OUTPUTS, chosen, &tract,
                               {[&](HWND dialog) {
                                    HWND view = GetDlgItem(dialog, IDC_TREE_VIEW);
                                    // Declining the question leaves Warm both in the tree and in
                                    // the database.
                                    answer = IDNO;
                                    select(dialog, "Warm");
                                    click(dialog, IDC_TREE_DELETE);
                                    EXPECT_NE(find(view, "Warm"), nullptr);
                                    answer = IDYES;
                                    select(dialog, "Synth C");
                                    click(dialog, IDC_TREE_DELETE);
                                    EXPECT_EQ(find(view, "Synth C"), nullptr);
                                    select(dialog, "Preview");
                                    click(dialog, IDC_TREE_DELETE); // its preset goes with it
                                    EXPECT_EQ(find(view, "Preview"), nullptr);
                                    EXPECT_EQ(find(view, "Warm"), nullptr);
                                },
                                [](HWND dialog) { click(dialog, IDCANCEL); }});
    EXPECT_EQ(result, IDCANCEL);
    // Three questions, in order: the declined one for Warm, then one each for Synth C and Preview.
    // Warm, which goes with Preview, brings no question of its own.
    EXPECT_EQ(asked, (std::vector<std::string>{"Delete existing preset.\nAre you sure?",
                                               "Delete existing port.\nAre you sure?",
                                               "Delete existing port.\nAre you sure?"}));
    // Gone from the database, not only from the tree.
    EXPECT_EQ(db->GetNoteByID(preview), nullptr);
    EXPECT_EQ(db->GetNoteByID(warm), nullptr);
}

TEST_F(EquipmentTreeTest, RefreshBringsAKindInLineWithWhatIsInstalled)
{
    registerArpeggio();
    // Listed as a ZQX effect but not installed, so a refresh drops it.
    add(0x70, "Gone", 0, "Gone");
    PORTDESCR chosen;
    const INT_PTR result = run(TREE_MIDI_EFFECTS, chosen, nullptr,
                               {[&](HWND dialog) {
                                    HWND view = GetDlgItem(dialog, IDC_TREE_VIEW);
                                    EXPECT_EQ(outline(view), "ZQX #11\n  Gone #9\nMFX #13\n");
                                    // Refresh acts on the kind group selected.
                                    select(dialog, "ZQX");
                                    click(dialog, IDC_TREE_REFRESH);
                                    // Gone has been replaced by Arpeggio, the one effect found in
                                    // the registry.
                                    EXPECT_EQ(outline(view), "ZQX #11\n  Arpeggio #9\nMFX #13\n");
                                    select(dialog, "Arpeggio");
                                },
                                [](HWND dialog) { click(dialog, IDOK); }},
                               "Select MIDI Effect");
    EXPECT_EQ(result, IDOK);
    EXPECT_STREQ(chosen.name, "Arpeggio");
}

TEST_F(EquipmentTreeTest, AudioEffectsAreListedByTheirThreeKinds)
{
    // Types 0x60, 0x61 and 0x62 go under ZQ, VST and DX.
    add(0x60, "Reverb", 0, "Reverb");
    const uint32_t echo = add(0x61, "Echo", 1, "C:\\VST\\Echo.dll");
    // A preset of Echo, nested under Echo inside the folder named after its plug-in file.
    add(RT_PRESET_AEFF, "Long", 1, "C:\\VST\\Echo.dll", echo);
    add(0x62, "Filter", 2, "{5F1A2B3C-0000-4000-8000-00AA00BB00CC}");
    add(0x50, "Preview", 3, "Default Preview"); // an output: not listed here
    add(0x70, "Arpeggio", 0, "Arpeggio");       // a MIDI effect: neither
    PORTDESCR chosen;
    const INT_PTR result = run(TREE_AUDIO_EFFECTS, chosen, nullptr,
                               {[&](HWND dialog) {
                                    EXPECT_EQ(outline(GetDlgItem(dialog, IDC_TREE_VIEW)), "ZQ #11\n"
                                                                                          "  Reverb #6\n"
                                                                                          "VST #12\n"
                                                                                          "  Echo.dll #21\n"
                                                                                          "    Echo #7\n"
                                                                                          "      Long #17\n"
                                                                                          "DX #13\n"
                                                                                          "  Filter #8\n");
                                    select(dialog, "Long");
                                    EXPECT_EQ(buttons(dialog), "ord");
                                    picture(dialog, "stavrund_equipment_tree_audio_effects");
                                },
                                [](HWND dialog) { click(dialog, IDOK); }},
                               "Select Audio Effect");
    EXPECT_EQ(result, IDOK);
    EXPECT_STREQ(chosen.name, "Long");
    // The kind and data are those of the preset's own note.
    EXPECT_EQ(chosen.kind, 1);
    EXPECT_STREQ(static_cast<const char *>(chosen.data), "C:\\VST\\Echo.dll");
}

// The tree belongs to the window that was active when it was asked for; that
// window takes no input while the tree is open.
TEST_F(EquipmentTreeTest, TheTreeBelongsToTheActiveWindow)
{
    addOutputs();
    // A visible top-level window, used as the owner of the tree.
    HWND owner = CreateWindowExA(0, "STATIC", "Parts", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 200, 80, nullptr,
                                 nullptr, nullptr, nullptr);
    ASSERT_NE(owner, nullptr);
    SetActiveWindow(owner);
    ASSERT_EQ(GetActiveWindow(), owner);
    PORTDESCR chosen;
    const INT_PTR result = run(TREE_OUTPUTS, chosen, &tract, {[&](HWND dialog) {
                                   EXPECT_EQ(GetWindow(dialog, GW_OWNER), owner);
                                   // The modal loop disables the owner while the tree is open and
                                   // enables it again when the tree closes.
                                   EXPECT_FALSE(IsWindowEnabled(owner));
                                   click(dialog, IDCANCEL);
                               }});
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_TRUE(IsWindowEnabled(owner));
    DestroyWindow(owner);
}

// A refresh or delete that the database file refuses says what was not done
// and why, and the tree shows what the database holds: nothing of it
// changed.
TEST_F(EquipmentTreeTest, ARefusedRefreshOrDeleteSaysWhyAndTheTreeShowsTheDatabase)
{
    registerArpeggio();
    add(0x70, "Gone", 0, "Gone");
    const std::string file = folder.file("Tree.prs");
    // The button to click, the error with which the file's writes are refused, and the expected
    // wording of what was not done and why.
    struct Case {
        int button;
        DWORD refusal;
        const char *what;
        const char *why;
    };
    const Case cases[] = {
        {IDC_TREE_REFRESH, ERROR_DISK_FULL, "The list of ZQX was not brought up to date.", "Disk full."},
        {IDC_TREE_DELETE, ERROR_LOCK_VIOLATION, "The port \"Gone\" was not deleted.",
         "Another program holds it."},
    };
    for (const Case &c : cases) {
        // Cleared for each case, so that `asked.back()` is the message of this case.
        asked.clear();
        PORTDESCR chosen;
        run(TREE_MIDI_EFFECTS, chosen, nullptr,
            {[&](HWND dialog) {
                 select(dialog, "Gone");
                 {
                     // The refusal lasts only for the click, so the Cancel that follows is not
                     // refused.
                     records_test::RefusedChanges refused(file, c.refusal);
                     click(dialog, c.button);
                 }
                 // After the refusal, both a refresh and a delete leave Gone in place.
                 EXPECT_EQ(outline(GetDlgItem(dialog, IDC_TREE_VIEW)), "ZQX #11\n  Gone #9\nMFX #13\n")
                     << c.what;
                 if (c.button == IDC_TREE_REFRESH)
                     picture(dialog, "stavrund_equipment_tree_refresh_refused");
             },
             [](HWND dialog) { click(dialog, IDCANCEL); }},
            "Select MIDI Effect");
        // With no message, the loop stops here, before `back()` would be called on an empty list.
        ASSERT_FALSE(asked.empty()) << c.what;
        const Failure told = failureOf(asked.back());
        EXPECT_EQ(told.first, "Can't perform this operation.") << c.what;
        // For the refresh, for example: "The list of ZQX was not brought up to date.\nThe file
        // <path> could not be written: Disk full."
        EXPECT_EQ(told.rest, std::string(c.what) + "\nThe file " + file + " could not be written: " + c.why);
    }
}

// A database that could not be opened for writing (another program held
// its file and let nobody write it) refuses every change: a refresh says
// so, naming the file.
TEST_F(EquipmentTreeTest, ARefreshOfADatabaseThatIsNotOpenSaysWhy)
{
    registerArpeggio();
    // Releases the fixture's database first, so the file can be reopened while `holder` holds it.
    db.reset();
    const std::string file = folder.file("Tree.prs");
    // Shares reading only, so any open for writing fails while this handle is open.
    HANDLE holder =
        CreateFileA(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    // Starts at 1, so the assertion shows that the constructor set 0.
    long result = 1;
    db = std::make_unique<CTembriDB>(file.c_str(), 0x10000u, result);
    // The database stays refused for writing even after the file is released.
    CloseHandle(holder);
    ASSERT_EQ(result, 0);
    PORTDESCR chosen;
    run(TREE_MIDI_EFFECTS, chosen, nullptr,
        {[&](HWND dialog) {
             select(dialog, "ZQX");
             click(dialog, IDC_TREE_REFRESH);
             // ZQX stays empty: Arpeggio was not added.
             EXPECT_EQ(outline(GetDlgItem(dialog, IDC_TREE_VIEW)), "ZQX #11\nMFX #13\n");
         },
         [](HWND dialog) { click(dialog, IDCANCEL); }},
        "Select MIDI Effect");
    ASSERT_EQ(asked.size(), 1u);
    // The message names the database file and says another program holds it.
    EXPECT_EQ(asked[0], "Can't perform this operation.\nThe list of ZQX was not brought up to date.\n"
                        "The database " +
                            file + " is not open: Another program holds it.");
}

// A port that went meanwhile (another chooser deleted it) cannot be chosen:
// the tree says so and stays open.
TEST_F(EquipmentTreeTest, APortThatWentCannotBeChosenAndTheTreeSaysWhy)
{
    const uint32_t gone = add(0x70, "Gone", 0, "Gone");
    PORTDESCR chosen;
    const INT_PTR result = run(TREE_MIDI_EFFECTS, chosen, nullptr,
                               {[&](HWND dialog) {
                                    select(dialog, "Gone");
                                    // Deletes the port behind the tree's back, between selecting
                                    // it and clicking OK.
                                    db->Lock();
                                    EXPECT_EQ(db->DeleteNoteByID(gone), 1);
                                    db->Unlock();
                                    click(dialog, IDOK);
                                    // The tree stays open after refusing the choice; the second
                                    // step cancels it, hence IDCANCEL.
                                    EXPECT_TRUE(IsWindowVisible(dialog));
                                },
                                [](HWND dialog) { click(dialog, IDCANCEL); }},
                               "Select MIDI Effect");
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_EQ(asked,
              std::vector<std::string>{"Equipment DataBase error.\nThe port \"Gone\" cannot be chosen.\n"
                                       "It is no longer in the database."});
}

} // namespace
