// The preset and template choosers driven as a user drives them, over a
// database of their own and a real song with its song tract.
#include "db/dialogs/choosers.h"

#include "base/message_box.h"
#include "db/dialogs/dialog_ids.h"
#include "db/dialogs/tests/dialog_driver.h"
#include "db/equipment/equipment_records.h"
#include "db/equipment/items.h"
#include "db/equipment/tembri_db.h"
#include "db/equipment/tests/equipment_test_support.h"
#include "db/equipment/tests/song_fixture.h"
#include "db/records/tests/refused_changes.h"
#include "db/records/xfile.h"
#include "data/meff_chain.h"
#include "sound/module_keys.h"
#include "testing/sandbox.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace Quorvane;
using namespace dialogs_test;

namespace {

// Reads every entry of the names list in list order, so tests compare the whole list at once.
std::vector<std::string> names(HWND dialog)
{
    std::vector<std::string> items;
    const LRESULT n = SendDlgItemMessageA(dialog, IDC_CHOOSER_NAMES, CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < n; ++i) {
        char text[256] = {};
        SendDlgItemMessageA(dialog, IDC_CHOOSER_NAMES, CB_GETLBTEXT, WPARAM(i),
                            reinterpret_cast<LPARAM>(text));
        items.push_back(text);
    }
    return items;
}

// The user types a name into the list's edit field.
void type(HWND dialog, const char *text)
{
    HWND list = GetDlgItem(dialog, IDC_CHOOSER_NAMES);
    // Setting the text from code sends no CBN_EDITCHANGE, so the notification the dialog would get
    // from typing is sent by hand.
    SetWindowTextA(list, text);
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDC_CHOOSER_NAMES, CBN_EDITCHANGE),
                 reinterpret_cast<LPARAM>(list));
}

// The user picks a listed name.
void pick(HWND dialog, const char *text)
{
    HWND list = GetDlgItem(dialog, IDC_CHOOSER_NAMES);
    // Fails the test when the name is not listed; CB_SETCURSEL raises no CBN_SELCHANGE, so that
    // notification is sent as a user's pick would send it.
    const LRESULT item = SendMessageA(list, CB_FINDSTRINGEXACT, WPARAM(-1), reinterpret_cast<LPARAM>(text));
    ASSERT_NE(item, CB_ERR) << text;
    SendMessageA(list, CB_SETCURSEL, WPARAM(item), 0);
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDC_CHOOSER_NAMES, CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(list));
}

// Which of choose, store and delete are enabled, as "csd" with dashes.
std::string buttons(HWND dialog, int storeId, int deleteId)
{
    // With choose and delete disabled and store enabled, for example, the result is "-s-".
    std::string state;
    state += IsWindowEnabled(GetDlgItem(dialog, IDOK)) ? 'c' : '-';
    state += IsWindowEnabled(GetDlgItem(dialog, storeId)) ? 's' : '-';
    state += IsWindowEnabled(GetDlgItem(dialog, deleteId)) ? 'd' : '-';
    return state;
}

// Each test gets a fresh database file in its own temporary folder, a test song, and a message-box
// hook that records every text shown.
class ChooserTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        long result = 0;
        db = std::make_unique<CTembriDB>(folder.file("Choosers.prs").c_str(), 0x10000u, result);
        ASSERT_EQ(result, 2);
        // No message box reaches the screen: each one's text goes into asked and the box returns
        // answer, which is IDYES unless a test changes it.
        setMessageBoxHook([this](HWND, const char *text, const char *, UINT) {
            asked.push_back(text);
            return answer;
        });
    }
    void TearDown() override
    {
        // The hook captures this fixture, so it is removed before the members go.
        setMessageBoxHook({});
        db.reset();
    }

    // The real song finds the engine's modules where the test environment
    // registered them: no registry overrides here.
    testing_support::TempFolder folder;
    // Declared after folder, so the database is destroyed before its folder.
    std::unique_ptr<CTembriDB> db;
    equipment_test::TestSong song;
    std::vector<std::string> asked;
    int answer = IDYES;
};

// ---- templates

int vetoes = 0;
// Lets the load go ahead only for the argument 77, the value the template test passes to the
// chooser.
int allowLoad(uint32_t argument)
{
    return argument == 77;
}
// Counts its calls and always refuses the load.
int vetoLoad(uint32_t)
{
    ++vetoes;
    return 0;
}

TEST_F(ChooserTest, TemplatesAreStoredReplacedDeletedAndLoaded)
{
    // The chooser takes the block through data and size, stores it with each template, and hands
    // back the chosen template's block there, which the test frees.
    auto *block = static_cast<char *>(std::malloc(4));
    std::memcpy(block, "ABCD", 4);
    void *data = block;
    uint32_t size = 4;
    const auto b = [](HWND d) { return buttons(d, IDC_TEMPLATE_STORE, IDC_TEMPLATE_DELETE); };
    const INT_PTR result = runScripted(
        "New Song Templates",
        [&] {
            return RunTemplateChooser(GetModuleHandleA(nullptr), db.get(), ITembriTemplate::TT_NEWSONG,
                                      song.get(), &allowLoad, 77, &data, &size);
        },
        {[&](HWND dialog) {
             // An empty list with empty text enables nothing, and typing a new name enables only
             // store.
             EXPECT_TRUE(names(dialog).empty());
             EXPECT_EQ(b(dialog), "---");
             type(dialog, "Verse");
             EXPECT_EQ(b(dialog), "-s-");
             click(dialog, IDC_TEMPLATE_STORE);
             EXPECT_EQ(names(dialog), std::vector<std::string>{"Verse"});
             // Once the typed name matches a stored template, choose, store and delete are all
             // enabled.
             EXPECT_EQ(b(dialog), "csd");
             // The same name again replaces it, after a question.
             click(dialog, IDC_TEMPLATE_STORE);
             EXPECT_EQ(names(dialog), std::vector<std::string>{"Verse"});
             type(dialog, "Chorus");
             click(dialog, IDC_TEMPLATE_STORE);
             EXPECT_EQ(names(dialog), (std::vector<std::string>{"Verse", "Chorus"}));
             pick(dialog, "Verse");
             click(dialog, IDC_TEMPLATE_DELETE);
             EXPECT_EQ(names(dialog), std::vector<std::string>{"Chorus"});
             // Clearing the text disables all three buttons again.
             type(dialog, "");
             EXPECT_EQ(b(dialog), "---");
             pick(dialog, "Chorus");
             picture(dialog, "stavrund_template_chooser");
         },
         [](HWND dialog) { click(dialog, IDOK); }});
    // The second step chose the picked template, Chorus, with OK.
    EXPECT_EQ(result, IDOK);
    // Only the replace and the delete asked a question; the plain stores asked nothing.
    EXPECT_EQ(asked, (std::vector<std::string>{"Replace existing template.\nAre you sure?",
                                               "Delete existing template.\nAre you sure?"}));
    // The chosen template's data block came back (each stored template got
    // the block the dialog held).
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(std::string(static_cast<char *>(data), size), "ABCD");
    std::free(data);
    // Read back through the database's own interface, only Chorus remains.
    ITembriTemplate *templates = db->GetITembriTemplateNewSong(1);
    ASSERT_NE(templates, nullptr);
    uint32_t id;
    char *name;
    std::vector<std::string> stored;
    for (SDBNOTE *n = templates->GetNext(nullptr, id, name); n; n = templates->GetNext(n, id, name)) {
        stored.push_back(name ? name : "");
        std::free(name);
    }
    templates->Release();
    EXPECT_EQ(stored, std::vector<std::string>{"Chorus"});
}

// Fails the database's writes that carry the four bytes "WXYZ" while armed.
bool refuseBlock = false;
// A write hook returns how many of the change's bytes may be written; returning 0 for a write
// containing WXYZ makes the store fail, while reads and other writes pass in full.
uint32_t refuseTheBlock(const XFileChangeInfo &change)
{
    static const char block[] = "WXYZ";
    if (!refuseBlock || change.change != XFileChange::Write || !change.bytes)
        return change.count;
    const auto *bytes = static_cast<const char *>(change.bytes);
    return std::search(bytes, bytes + change.count, block, block + 4) != bytes + change.count ? 0
                                                                                              : change.count;
}

// A template replaced by one whose data block cannot be written stays as it
// was, block and all: the user is told, and the list still names it.
TEST_F(ChooserTest, AReplacementWhoseBlockCannotBeWrittenKeepsTheTemplate)
{
    auto *block = static_cast<char *>(std::malloc(4));
    std::memcpy(block, "WXYZ", 4);
    void *data = block;
    uint32_t size = 4;
    const auto run = [&] {
        return RunTemplateChooser(GetModuleHandleA(nullptr), db.get(), ITembriTemplate::TT_NEWSONG,
                                  song.get(), &allowLoad, 77, &data, &size);
    };
    // The first store of Verse writes the block while the hook is disarmed; only the replacing
    // store is refused.
    const auto storeTwice = [&](HWND dialog) {
        type(dialog, "Verse");
        click(dialog, IDC_TEMPLATE_STORE);
        refuseBlock = true;
        click(dialog, IDC_TEMPLATE_STORE);
        refuseBlock = false;
        EXPECT_EQ(names(dialog), std::vector<std::string>{"Verse"});
        picture(dialog, "stavrund_template_chooser_kept");
    };
    SetXFileChangeHook(refuseTheBlock);
    const INT_PTR result =
        runScripted("New Song Templates", run, {storeTwice, [](HWND dialog) { click(dialog, IDCANCEL); }});
    // The hook and flag are reset right after the run, before any expectation, so a failure cannot
    // leave them armed for later tests.
    SetXFileChangeHook(nullptr);
    refuseBlock = false;
    std::free(data);
    EXPECT_EQ(result, IDCANCEL);
    // The replace question is still asked, then the failure names the template and the file's
    // write error.
    EXPECT_EQ(asked, (std::vector<std::string>{
                         "Replace existing template.\nAre you sure?",
                         "Can't perform this operation.\nThe template \"Verse\" was not "
                         "stored.\nThe file " +
                             folder.file("Choosers.prs") + " could not be written: Write fault."}));
    ITembriTemplate *templates = db->GetITembriTemplateNewSong(1);
    ASSERT_NE(templates, nullptr);
    uint32_t id = 0;
    char *name = nullptr;
    std::vector<std::string> stored;
    std::string kept;
    // Reading each stored template's block shows that the refused replacement left the earlier
    // block in place.
    for (SDBNOTE *n = templates->GetNext(nullptr, id, name); n; n = templates->GetNext(n, id, name)) {
        stored.push_back(name ? name : "");
        std::free(name);
        void *blockData = nullptr;
        uint32_t blockSize = 0;
        if (templates->GetData(id, &blockData, &blockSize))
            kept.assign(static_cast<char *>(blockData), blockSize);
        std::free(blockData);
    }
    templates->Release();
    EXPECT_EQ(stored, std::vector<std::string>{"Verse"});
    EXPECT_EQ(kept, "WXYZ");
}

TEST_F(ChooserTest, UnnamedTemplatesAreNumberedAndACallbackCanVetoTheLoad)
{
    // Templates are stored straight through the database with no name, a name and an empty name;
    // the chooser numbers the unnamed ones in list order.
    ITembriTemplate *templates = db->GetITembriTemplateSongTract(1);
    ASSERT_NE(templates, nullptr);
    uint32_t id;
    ASSERT_EQ(templates->Save(song.get(), kNoReplace, nullptr, &id), 1);
    ASSERT_EQ(templates->Save(song.get(), kNoReplace, "Band", &id), 1);
    ASSERT_EQ(templates->Save(song.get(), kNoReplace, "", &id), 1);
    templates->Release();
    vetoes = 0;
    const INT_PTR result = runScripted(
        "SongTract Templates",
        [&] {
            return RunTemplateChooser(GetModuleHandleA(nullptr), db.get(), ITembriTemplate::TT_SONGTRACT,
                                      song.get(), &vetoLoad, 0, nullptr, nullptr);
        },
        {[&](HWND dialog) {
             EXPECT_EQ(names(dialog), (std::vector<std::string>{"Unknown 1", "Band", "Unknown 2"}));
             // A name nobody stored cannot be loaded.
             type(dialog, "Nothing");
             // OK is sent as a command rather than clicked; with a name no template has, the
             // chooser shows its message and stays open.
             SendMessageA(dialog, WM_COMMAND, IDOK, 0);
             pick(dialog, "Band");
             // Choosing Band calls vetoLoad once; its refusal shows no message and keeps the
             // dialog open.
             click(dialog, IDOK);
             EXPECT_EQ(vetoes, 1);
             EXPECT_TRUE(IsWindowVisible(dialog));
         },
         [](HWND dialog) { click(dialog, IDCANCEL); }});
    EXPECT_EQ(result, IDCANCEL);
    // The veto added nothing to asked; only the message about the unknown name was shown.
    EXPECT_EQ(asked, std::vector<std::string>{"No data selected."});
}

// ---- presets

TEST_F(ChooserTest, PresetsOfAnOutputAreStoredRecalledAndDeleted)
{
    PORTNOTE port(RT_PORT_FIRST); // the system's own soft synths
    port.descr = equipment_test::namedOut();
    ASSERT_TRUE(port.descr.SetName("Preview"));
    // The port record is added under the database lock, as every direct change in these tests is.
    db->Lock();
    ASSERT_EQ(db->AddNewNote(&port), 1);
    db->Unlock();
    void *out = song.addNamedOut();
    ASSERT_NE(out, nullptr);
    const auto b = [](HWND d) { return buttons(d, IDC_PRESET_STORE, IDC_PRESET_DELETE); };
    const INT_PTR result =
        runScripted("Presets: Preview",
                    [&] {
                        return RunPresetChooser(GetModuleHandleA(nullptr), db.get(), port.id, out,
                                                song.tract(), "Preview", nullptr);
                    },
                    {[&](HWND dialog) {
                         EXPECT_TRUE(names(dialog).empty());
                         EXPECT_EQ(b(dialog), "---");
                         type(dialog, "Soft");
                         EXPECT_EQ(b(dialog), "-s-");
                         click(dialog, IDC_PRESET_STORE);
                         type(dialog, "Loud");
                         click(dialog, IDC_PRESET_STORE);
                         EXPECT_EQ(names(dialog), (std::vector<std::string>{"Soft", "Loud"}));
                         answer = IDNO; // a replace the user declines keeps both
                         pick(dialog, "Soft");
                         click(dialog, IDC_PRESET_STORE);
                         answer = IDYES;
                         pick(dialog, "Loud");
                         click(dialog, IDC_PRESET_DELETE);
                         EXPECT_EQ(names(dialog), std::vector<std::string>{"Soft"});
                         pick(dialog, "Soft");
                         picture(dialog, "stavrund_preset_chooser");
                     },
                     [](HWND dialog) { click(dialog, IDOK); }});
    EXPECT_EQ(result, IDOK);
    // The declined replace still appears, as the hook records the question before answering it.
    EXPECT_EQ(asked, (std::vector<std::string>{"Replace existing preset.\nAre you sure?",
                                               "Delete existing preset.\nAre you sure?"}));
    ITembriPreset *presets = db->GetITembriPresetOut(port.id, 1);
    ASSERT_NE(presets, nullptr);
    uint32_t id;
    char *name;
    std::vector<std::string> stored;
    for (SDBNOTE *n = presets->GetNext(nullptr, id, name); n; n = presets->GetNext(n, id, name)) {
        stored.push_back(name ? name : "");
        std::free(name);
    }
    presets->Release();
    // Soft survives the declined replace and Loud is gone.
    EXPECT_EQ(stored, std::vector<std::string>{"Soft"});
}

TEST_F(ChooserTest, PresetsOfEffectsAreStoredAndRecalledAndTitledByTheParentWithoutAName)
{
    // A MIDI effect: the drummer on its track.
    CTrackMIDI *drums = song.addDrummerTrack();
    ASSERT_NE(drums, nullptr);
    CMEffElem *drummer = drums->effects.GetFirstElem();
    ASSERT_NE(drummer, nullptr);
    // An audio effect: the engine's probe effect on the main bus.
    ASSERT_EQ(RegisterModulePath(kAudioEffectKey, "Probe Effect",
                                 (equipment_test::testsFolder() + "sound_probes.dll").c_str()),
              S_OK);
    void *bus = song.tract()->GetBusByNumb(0);
    PORTDESCR probe;
    probe.kind = 0;
    ASSERT_TRUE(probe.SetData("Probe Effect"));
    void *effect = song.tract()->AddNewSEffect(bus, nullptr, &probe);
    // The probe effect is registered only for AddNewSEffect and unregistered at once, before the
    // result is checked, so a failure leaves no registry value behind.
    UnregisterModuleValue(kAudioEffectKey, "Probe Effect");
    ASSERT_NE(effect, nullptr);
    PORTNOTE midiEffects(0x71), audioEffects(0x60); // the own MIDI and audio effects
    db->Lock();
    ASSERT_EQ(db->AddNewNote(&midiEffects), 1);
    ASSERT_EQ(db->AddNewNote(&audioEffects), 1);
    db->Unlock();
    // An owner window titled Drums of track 2 gives the caption when the item has no name.
    HWND owner = CreateWindowExA(0, "STATIC", "Drums of track 2", WS_OVERLAPPED, 0, 0, 100, 40, nullptr,
                                 nullptr, nullptr, nullptr);
    ASSERT_NE(owner, nullptr);

    struct Case {
        uint32_t port;
        void *item;
        void *context;
        const char *itemName;
        const char *caption;
        uint8_t presetType;
        const char *preset;
    };
    // A null and an empty item name both fall back to the owner's title; the named audio effect is
    // captioned with its own name.
    const Case cases[] = {
        {midiEffects.id, drummer, drums, nullptr, "Presets: Drums of track 2", RT_PRESET_MEFF, "Groove"},
        {midiEffects.id, drummer, drums, "", "Presets: Drums of track 2", RT_PRESET_MEFF, "Fill"},
        {audioEffects.id, effect, song.tract(), "Probe Effect", "Presets: Probe Effect", RT_PRESET_AEFF,
         "Dry"},
    };
    for (const Case &c : cases) {
        const INT_PTR result = runScripted(
            c.caption,
            [&] {
                return RunPresetChooser(GetModuleHandleA(nullptr), db.get(), c.port, c.item, c.context,
                                        c.itemName, owner);
            },
            {[&](HWND dialog) {
                 type(dialog, c.preset);
                 click(dialog, IDC_PRESET_STORE);
                 pick(dialog, c.preset);
                 picture(dialog, c.presetType == RT_PRESET_MEFF ? "stavrund_preset_chooser_midi_effect"
                                                                : "stavrund_preset_chooser_audio_effect");
             },
             [](HWND dialog) { click(dialog, IDOK); }});
        // IDOK means the preset just stored was recalled onto its effect.
        EXPECT_EQ(result, IDOK) << c.caption << ": the preset was recalled onto the effect";
    }
    DestroyWindow(owner);
    // Two MIDI effect presets, Groove and Fill, and one audio effect preset remain, and no message
    // was shown.
    EXPECT_EQ(equipment_test::liveRecords(*db, RT_PRESET_MEFF).size(), 2u);
    EXPECT_EQ(equipment_test::liveRecords(*db, RT_PRESET_AEFF).size(), 1u);
    EXPECT_TRUE(asked.empty());
}

// A chooser belongs to the window that opened it: the preset chooser to
// the top-level window of its parent, the template chooser to the active
// window. That window is disabled while the chooser runs.
TEST_F(ChooserTest, ChoosersBelongToTheWindowThatOpenedThem)
{
    PORTNOTE port(RT_PORT_FIRST);
    port.descr = equipment_test::namedOut();
    ASSERT_TRUE(port.descr.SetName("Preview"));
    db->Lock();
    ASSERT_EQ(db->AddNewNote(&port), 1);
    db->Unlock();
    void *out = song.addNamedOut();
    HWND owner = CreateWindowExA(0, "STATIC", "Parts", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 200, 80, nullptr,
                                 nullptr, nullptr, nullptr);
    ASSERT_NE(owner, nullptr);
    // The preset chooser gets this child and has to climb to its top-level window; the template
    // chooser gets no window and has to take the active one.
    HWND child = CreateWindowExA(0, "STATIC", "", WS_CHILD | WS_VISIBLE, 0, 0, 20, 20, owner, nullptr,
                                 nullptr, nullptr);
    ASSERT_NE(child, nullptr);
    SetActiveWindow(owner);
    ASSERT_EQ(GetActiveWindow(), owner);

    // Checks the dialog's owner and that the owner is disabled while the dialog shows, then
    // cancels.
    const auto ownedAndDisabled = [&](HWND dialog) {
        EXPECT_EQ(GetWindow(dialog, GW_OWNER), owner);
        EXPECT_FALSE(IsWindowEnabled(owner)) << "the owner takes no input meanwhile";
        click(dialog, IDCANCEL);
    };
    runScripted("Presets: Preview",
                [&] {
                    return RunPresetChooser(GetModuleHandleA(nullptr), db.get(), port.id, out, song.tract(),
                                            "Preview", child);
                },
                {ownedAndDisabled});
    // The owner is enabled again once each chooser closes.
    EXPECT_TRUE(IsWindowEnabled(owner));
    SetActiveWindow(owner);
    runScripted("New Song Templates",
                [&] {
                    return RunTemplateChooser(GetModuleHandleA(nullptr), db.get(),
                                              ITembriTemplate::TT_NEWSONG, song.get(), nullptr, 0, nullptr,
                                              nullptr);
                },
                {ownedAndDisabled});
    EXPECT_TRUE(IsWindowEnabled(owner));
    DestroyWindow(owner);
}

TEST_F(ChooserTest, PresetChooserOfARecordThatIsNoPortReportsAnError)
{
    // Called without steps: with no port record for the id, the chooser shows only an error and
    // returns IDCANCEL.
    const INT_PTR result =
        RunPresetChooser(GetModuleHandleA(nullptr), db.get(), 12345, nullptr, nullptr, "Nothing", nullptr);
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_EQ(asked,
              std::vector<std::string>{"Equipment DataBase error.\nThe presets of Nothing cannot be listed.\n"
                                       "Its port is not in the database."});
}

// A store, delete or recall that fails says what was not done and why: the
// database file refused the change (a full disk, another program's lock),
// or the preset went meanwhile.
TEST_F(ChooserTest, AFailedStoreDeleteOrRecallSaysWhatAndWhy)
{
    PORTNOTE port(RT_PORT_FIRST);
    port.descr = equipment_test::namedOut();
    ASSERT_TRUE(port.descr.SetName("Preview"));
    db->Lock();
    ASSERT_EQ(db->AddNewNote(&port), 1);
    db->Unlock();
    void *out = song.addNamedOut();
    ASSERT_NE(out, nullptr);
    const std::string file = folder.file("Choosers.prs");
    const std::string refused = "The file " + file + " could not be written: ";
    enum class Action { Store, Delete, RecallGone };
    struct Case {
        Action action;
        DWORD refusal;
        const char *name;
        std::string told;
        INT_PTR result;
    };
    // The cases run in order on one database: the first stores Soft and then is refused Loud, the
    // second is refused deleting Soft, and the third finds Soft deleted while the chooser is open.
    const Case cases[] = {
        {Action::Store, ERROR_DISK_FULL, "Loud",
         "The preset \"Loud\" was not stored.\n" + refused + "Disk full.", IDCANCEL},
        {Action::Delete, ERROR_SHARING_VIOLATION, "Soft",
         "The preset \"Soft\" was not deleted.\n" + refused + "Another program holds it.", IDCANCEL},
        {Action::RecallGone, 0, "Soft",
         "The preset \"Soft\" was not recalled.\nIt is no longer in the database.", IDOK},
    };
    for (const Case &c : cases) {
        asked.clear();
        std::vector<Step> steps = {[&](HWND dialog) {
            // Only the first run finds the list empty and stores Soft; later runs reuse it, as the
            // refused delete keeps it.
            if (names(dialog).empty()) {
                type(dialog, "Soft");
                click(dialog, IDC_PRESET_STORE);
            }
            if (c.action == Action::Store) {
                type(dialog, c.name);
                // The refusal lasts only for the click in its scope, so the set-up store and later
                // cases write normally.
                records_test::RefusedChanges refusing(file, c.refusal);
                click(dialog, IDC_PRESET_STORE);
            } else if (c.action == Action::Delete) {
                pick(dialog, c.name);
                records_test::RefusedChanges refusing(file, c.refusal);
                click(dialog, IDC_PRESET_DELETE);
            } else {
                pick(dialog, c.name);
                // Gone meanwhile, as another part of the program may
                // delete it: the chooser's list still names it.
                db->Lock();
                // Soft is the only output preset left, so the first live record is Soft.
                EXPECT_EQ(db->DeleteNoteByID(equipment_test::liveRecords(*db, RT_PRESET_OUT).at(0).id), 1);
                db->Unlock();
                click(dialog, IDOK);
            }
        }};
        // A recall closes the chooser whether it failed or not.
        if (c.action != Action::RecallGone)
            steps.push_back([](HWND dialog) { click(dialog, IDCANCEL); });
        const INT_PTR result = runScripted(
            "Presets: Preview",
            [&] {
                return RunPresetChooser(GetModuleHandleA(nullptr), db.get(), port.id, out, song.tract(),
                                        "Preview", nullptr);
            },
            std::move(steps));
        // Store and delete end by cancelling, while the failed recall closes with IDOK.
        EXPECT_EQ(result, c.result) << c.told;
        ASSERT_FALSE(asked.empty()) << c.told;
        // Only the last message is checked, after any earlier questions.
        EXPECT_EQ(asked.back(), "Can't perform this operation.\n" + c.told);
    }
}

// A database file that another program held when the database was opened
// (it let nobody write it, as a read-only medium refuses writes) is not
// open: a template stored there says so, naming the file.
TEST_F(ChooserTest, AStoreIntoADatabaseThatIsNotOpenSaysWhy)
{
    db.reset();
    const std::string file = folder.file("Choosers.prs");
    // The file is held with read sharing only while the database opens it, so the database does
    // not open; releasing the holder right afterwards does not open it later.
    HANDLE holder =
        CreateFileA(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    long result = 1;
    db = std::make_unique<CTembriDB>(file.c_str(), 0x10000u, result);
    CloseHandle(holder);
    ASSERT_EQ(result, 0);
    runScripted("New Song Templates",
                [&] {
                    return RunTemplateChooser(GetModuleHandleA(nullptr), db.get(),
                                              ITembriTemplate::TT_NEWSONG, song.get(), nullptr, 0, nullptr,
                                              nullptr);
                },
                {[&](HWND dialog) {
                     type(dialog, "Verse");
                     click(dialog, IDC_TEMPLATE_STORE);
                     // The refused store adds nothing to the list.
                     EXPECT_TRUE(names(dialog).empty());
                 },
                 [](HWND dialog) { click(dialog, IDCANCEL); }});
    // The message names the file and why the database is not open.
    EXPECT_EQ(asked, std::vector<std::string>{"Can't perform this operation.\nThe template \"Verse\" was not "
                                              "stored.\nThe database " +
                                              file + " is not open: Another program holds it."});
}

} // namespace
