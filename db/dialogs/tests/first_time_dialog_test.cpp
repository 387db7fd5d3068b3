// The first-time set-up dialog driven as a user drives it, over a database
// of its own, with stream providers and modules registered for the test
// program alone.
#include "db/dialogs/first_time_dialog.h"

#include "base/message_box.h"
#include "db/dialogs/dialog_ids.h"
#include "db/dialogs/tests/dialog_driver.h"
#include "db/records/tests/refused_changes.h"
#include "db/equipment/items.h"
#include "db/equipment/tembri_db.h"
#include "outside/directsound/settings_page.h"
#include "sound/asp_registry.h"
#include "sound/audio_stream_provider.h"
#include "testing/realtime_counters.h"
#include "testing/sandbox.h"
#include "testing/screenshot.h"

#include <gtest/gtest.h>

#include <commctrl.h>
#include <shlobj.h>

#include <cstdlib>
#include <functional>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace Quorvane;
using namespace dialogs_test;

namespace {

// Drives the first-time set-up dialog step by step against a new database in a temporary folder,
// with registry entries naming stream providers, two soft synths and a MIDI effect. Each test
// passes a kind mask and a list of steps to run(), and each step gets the dialog window and acts
// on it with clicks and control messages. After the dialog closes, the test reads back what the
// database stored through GetIOParams and portNames. Message boxes are caught through
// setMessageBoxHook, so their texts can be compared, and each test restores the old hook before
// checking them.
constexpr const char *kCaption = "Equipment DataBase";
// The program's mask: VST instruments, DXi, DLS and MIDI ports.
constexpr uint32_t kProgramMask = 30;

// Creates or opens the key under HKEY_LOCAL_MACHINE and writes one string value. The fixture's
// machine and user overrides are members, so they are constructed before SetUp calls this.
void setValue(const char *key, const char *name, const std::string &data)
{
    HKEY opened;
    // A fatal assertion in a void helper only returns from the helper: SetUp goes on to the next
    // value.
    ASSERT_EQ(
        RegCreateKeyExA(HKEY_LOCAL_MACHINE, key, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &opened, nullptr),
        ERROR_SUCCESS);
    // The size counts the terminating NUL, so the stored REG_SZ keeps its terminator.
    RegSetValueExA(opened, name, 0, REG_SZ, reinterpret_cast<const BYTE *>(data.c_str()),
                   DWORD(data.size() + 1));
    RegCloseKey(opened);
}

// The name of the folder the browser's tree shows selected.
std::string selectedInTree(HWND browse)
{
    // The tree is the browser's first TreeView child; with no tree, or no selection, the result is
    // an empty string.
    HWND tree = FindWindowExA(browse, nullptr, WC_TREEVIEWA, nullptr);
    const HTREEITEM item = tree ? TreeView_GetSelection(tree) : nullptr;
    if (!item)
        return {};
    char text[MAX_PATH] = {};
    TVITEMA data{};
    data.mask = TVIF_TEXT;
    data.hItem = item;
    data.pszText = text;
    data.cchTextMax = sizeof text;
    SendMessageA(tree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&data));
    return text;
}

// Returns the index of the first provider whose product name matches, or -1 when none does, which
// the tests reject with ASSERT_GE.
long providerIndex(const std::string &wanted)
{
    for (long i = 0, n = SndGetNumASP(); i < n; ++i) {
        char name[kAspNameSize] = {};
        if (SndGetASPProductName(i, name) && wanted == name)
            return i;
    }
    return -1;
}

std::vector<std::string> portNames(CTembriDB &db, long kind)
{
    std::vector<std::string> names;
    // Yields an empty list when the database hands back no port interface for the kind.
    ITembriPort *ports = db.GetITembriPort(kind, 1);
    if (!ports)
        return names;
    uint32_t id;
    long descriptorKind;
    char *name;
    // GetNext starts from a null node, and each node it returns is passed back to get the next
    // one, until it returns null.
    for (SDBNOTE *n = ports->GetNext(nullptr, id, descriptorKind, name, nullptr, nullptr); n;
         n = ports->GetNext(n, id, descriptorKind, name, nullptr, nullptr)) {
        // A null name becomes an empty string; each name is freed here after copying, so the
        // caller of GetNext owns it.
        names.push_back(name ? name : "");
        std::free(name);
    }
    // Drops the interface reference taken above.
    ports->Release();
    return names;
}

std::vector<std::string> listItems(HWND dialog, int id)
{
    std::vector<std::string> items;
    // On failure CB_GETCOUNT gives CB_ERR (-1), so the loop does not run and the list stays empty.
    const LRESULT n = SendDlgItemMessageA(dialog, id, CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < n; ++i) {
        char text[128] = {};
        SendDlgItemMessageA(dialog, id, CB_GETLBTEXT, WPARAM(i), reinterpret_cast<LPARAM>(text));
        items.push_back(text);
    }
    return items;
}

std::string selectedItem(HWND dialog, int id)
{
    const LRESULT item = SendDlgItemMessageA(dialog, id, CB_GETCURSEL, 0, 0);
    if (item == CB_ERR)
        return "<none>";
    char text[128] = {};
    SendDlgItemMessageA(dialog, id, CB_GETLBTEXT, WPARAM(item), reinterpret_cast<LPARAM>(text));
    return text;
}

// The test provider's edit field inside the page area, if a page is shown.
HWND rateField(HWND dialog)
{
    // Control 100 inside the page area is the test provider's field. With no page shown, the inner
    // lookup fails and the result is null, which tests use to see whether a page loaded.
    return GetDlgItem(GetDlgItem(dialog, IDC_FIRST_PROVIDER_PAGE), 100);
}

// Each test gets its own registry overrides, temporary folder, loaded test provider and database.
class FirstTimeDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CoInitialize(nullptr);
        // The test provider module is loaded into this process, and its TestProviderLastShown
        // export fills in the last settings record its page was shown with.
        provider = LoadLibraryA("stavrund_test_provider.dll");
        ASSERT_NE(provider, nullptr);
        lastShown = reinterpret_cast<int (*)(ASPSETTINGS *)>(
            reinterpret_cast<void *>(GetProcAddress(provider, "TestProviderLastShown")));
        char path[MAX_PATH];
        GetModuleFileNameA(provider, path, MAX_PATH);
        const char *providers = "Software\\Quorvane\\AudioStreamProviders";
        // One module is registered under two names. Halvorin is left out of the dialog's provider
        // list while Test Provider is offered. Missing Provider names a file in the temporary
        // folder that is never created.
        setValue(providers, "Halvorin", path);
        setValue(providers, "Test Provider", path);
        setValue(providers, "Missing Provider", folder.file("missing.dll"));
        // The synth and effect paths need not exist: a refresh of kind 0 is later expected to list
        // the two synth names as ports.
        setValue("Software\\Quorvane\\SoftSynth", "Synth One", "C:\\synth1.dll");
        setValue("Software\\Quorvane\\SoftSynth", "Synth Two", "C:\\synth2.dll");
        setValue("Software\\Quorvane\\MIDIEffect", "Arpeggio", "C:\\arp.zql");
        long result = 0;
        // The database file lives in the temporary folder; the constructor reports through result,
        // which must be 2 here.
        db = std::make_unique<CTembriDB>(folder.file("Test.prs").c_str(), 0x10000u, result);
        ASSERT_EQ(result, 2);
    }
    void TearDown() override
    {
        // Teardown runs in the reverse order of SetUp: the database goes first, then the module,
        // then COM.
        db.reset();
        FreeLibrary(provider);
        CoUninitialize();
    }

    // Stores parameters before the dialog runs.
    void store(long provider, long timeBase, long bitsPerSample, const char *vstFolder)
    {
        // The port is always 3 here; the page test checks that this value reaches the provider as
        // its channel.
        IOPARAMS params;
        params.asp = provider;
        params.aspPort = 3;
        params.timeBase = timeBase;
        params.bitsPerSample = bitsPerSample;
        params.SetString(IOSTR_VSTDIR1, vstFolder);
        // SetIOParams must answer 1, or the test stops before the dialog runs.
        ASSERT_EQ(db->SetIOParams(&params), 1);
    }

    // The caption lets runScripted find the dialog, and each step gets that window in order. The
    // dialog's result comes back as the test's result.
    INT_PTR run(uint32_t mask, std::vector<Step> steps)
    {
        return runScripted(
            kCaption, [&] { return RunFirstTimeDialog(GetModuleHandleA(nullptr), db.get(), mask); },
            std::move(steps));
    }

    // Declared before db, so these are built before SetUp and destroyed after TearDown, with the
    // database file already closed.
    testing_support::LocalMachineOverride machine;
    testing_support::CurrentUserOverride user;
    testing_support::TempFolder folder;
    HMODULE provider = nullptr;
    int (*lastShown)(ASPSETTINGS *) = nullptr;
    std::unique_ptr<CTembriDB> db;
};

TEST_F(FirstTimeDialogTest, ProgramMaskOffersItsKindsAndCancelStoresNothing)
{
    const INT_PTR result =
        run(kProgramMask, {[&](HWND dialog) {
                // Mask 30 is 2+4+8+16, so exactly kinds 1 to 4 are enabled, and each offered kind
                // starts checked.
                for (int kind = 0; kind < 10; ++kind) {
                    SCOPED_TRACE("kind " + std::to_string(kind));
                    const bool offered = kind >= 1 && kind <= 4;
                    HWND box = GetDlgItem(dialog, IDC_FIRST_KIND_FIRST + kind);
                    EXPECT_EQ(IsWindowEnabled(box) != 0, offered);
                    EXPECT_EQ(IsDlgButtonChecked(dialog, IDC_FIRST_KIND_FIRST + kind),
                              offered ? BST_CHECKED : BST_UNCHECKED);
                }
                // All three VST folder fields and their browse buttons are enabled under this
                // mask.
                for (int i = 0; i < 3; ++i) {
                    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dialog, IDC_FIRST_VST_FOLDER1 + i)));
                    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dialog, IDC_FIRST_VST_BROWSE1 + i)));
                }
                EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, IDC_FIRST_MIDI_INPUT)));
                // Fifteen time bases are offered, and 960 is selected when nothing was stored.
                EXPECT_EQ(listItems(dialog, IDC_FIRST_TIMEBASE).size(), 15u);
                EXPECT_EQ(selectedItem(dialog, IDC_FIRST_TIMEBASE), "960");
                // Every provider but the bridge's own.
                EXPECT_EQ(listItems(dialog, IDC_FIRST_PROVIDER),
                          (std::vector<std::string>{"Missing Provider", "Test Provider"}));
                picture(dialog, "stavrund_first_time_dialog");
                click(dialog, IDCANCEL);
            }});
    // Cancel leaves the database empty: GetIOParams answers 0 and kind 1 has no ports.
    EXPECT_EQ(result, IDCANCEL);
    IOPARAMS params;
    EXPECT_EQ(db->GetIOParams(&params), 0);
    EXPECT_TRUE(portNames(*db, 1).empty());
}

TEST_F(FirstTimeDialogTest, ProviderPageIsReadBackAndCheckedKindsRefreshOnOk)
{
    const long test = providerIndex("Test Provider");
    ASSERT_GE(test, 0);
    store(test, 480, 16, "C:\\VST\\");
    // Own soft synths and MIDI effects, and VST effects (for the folders).
    const uint32_t mask = (1u << 0) | (1u << 8) | (1u << 6);
    const INT_PTR result =
        run(mask, {[&](HWND dialog) {
                       HWND field = rateField(dialog);
                       ASSERT_NE(field, nullptr) << "no settings page inside the area";
                       ASPSETTINGS shown;
                       // The page was shown with the stored port 3 as its channel. The other
                       // values checked are the record's starting values.
                       ASSERT_GE(lastShown(&shown), 1);
                       EXPECT_EQ(shown.channel, 3);
                       EXPECT_EQ(shown.sampleRate, 44100);
                       EXPECT_EQ(shown.sampleFormat, 0);
                       EXPECT_EQ(shown.bufferFrames, 512);
                       // The handle's 32 bits stand at offset 28, the record's
                       // other bytes past the buffer size stay 0.
                       const auto *bytes = reinterpret_cast<const uint8_t *>(&shown);
                       const auto area = uintptr_t(GetDlgItem(dialog, IDC_FIRST_PROVIDER_PAGE));
                       // The window of 20 bytes from offset 20 covers offsets 20 to 39. Bytes 8 to
                       // 11 of it hold the low 32 bits of the area handle, lowest byte first,
                       // which puts them at offsets 28 to 31. All other bytes must be 0.
                       uint8_t expected[20] = {};
                       for (int i = 0; i < 4; ++i)
                           expected[8 + i] = uint8_t(area >> (8 * i));
                       EXPECT_EQ(std::memcmp(bytes + 20, expected, sizeof expected), 0);
                       EXPECT_EQ(selectedItem(dialog, IDC_FIRST_TIMEBASE), "480");
                       EXPECT_EQ(selectedItem(dialog, IDC_FIRST_PROVIDER), "Test Provider");
                       char text[MAX_PATH] = {};
                       GetDlgItemTextA(dialog, IDC_FIRST_VST_FOLDER1, text, sizeof text);
                       EXPECT_STREQ(text, "C:\\VST\\");
                       // A rate typed into the provider's field, and a second folder ending in
                       // '/', are both read back on OK.
                       SetWindowTextA(field, "48000");
                       SetDlgItemTextA(dialog, IDC_FIRST_VST_FOLDER1 + 1, "D:\\More/");
                       // The user leaves the MIDI effects and the VST scan out.
                       click(dialog, IDC_FIRST_KIND_FIRST + 8);
                       click(dialog, IDC_FIRST_KIND_FIRST + 6);
                       picture(dialog, "stavrund_first_time_dialog_page");
                   },
                   [](HWND dialog) { click(dialog, IDOK); }});
    EXPECT_EQ(result, IDOK);
    IOPARAMS params;
    ASSERT_EQ(db->GetIOParams(&params), 1);
    EXPECT_EQ(params.asp, test);
    // Port 7 and 24 bits differ from what store wrote (port 3, 16 bits), so these values are read
    // back from the dialog rather than kept.
    EXPECT_EQ(params.aspPort, 7);
    EXPECT_EQ(params.sampleRate, 48000);
    EXPECT_EQ(params.bitsPerSample, 24);
    EXPECT_EQ(params.bufferFrames, 1024);
    EXPECT_EQ(params.timeBase, 480);
    // Trailing separators are dropped: "C:\VST\" becomes "C:\VST" and "D:\More/" becomes
    // "D:\More". The untouched third folder stays null.
    EXPECT_STREQ(params.strings[IOSTR_VSTDIR1], "C:\\VST");
    EXPECT_STREQ(params.strings[IOSTR_VSTDIR2], "D:\\More");
    EXPECT_EQ(params.strings[IOSTR_VSTDIR3], nullptr);
    EXPECT_EQ(portNames(*db, 0), (std::vector<std::string>{"Synth One", "Synth Two"}));
    EXPECT_TRUE(portNames(*db, 8).empty());
}

// The shell's folder browser under Wine knows a folder by its place and its
// time of change: it misses a folder that changes while it opens the way to
// it (the shared temporary folder, where other tests come and go), and it
// builds its tree anew whenever a folder below the desktop (here the user's
// home, where other programs write) changes. So the folder chosen lies where
// nothing else writes, and no message is handled between choosing and OK.
TEST_F(FirstTimeDialogTest, TheFolderButtonPutsTheChosenFolderIntoItsField)
{
    std::vector<std::string> asked;
    // Every message box is recorded and answered OK; none may appear while choosing a folder.
    setMessageBoxHook([&](HWND, const char *text, const char *, UINT) {
        asked.push_back(text);
        return IDOK;
    });
    const std::string chosen = "C:\\" + testing_support::uniqueName("VST Plugins");
    ASSERT_TRUE(CreateDirectoryA(chosen.c_str(), nullptr));
    std::string selected, field;
    const INT_PTR result =
        run(1u << 6, {[&](HWND dialog) {
                // The click opens the browser inside the button's handler. The nested runner
                // drives it and returns 0, since only its steps matter.
                runScripted("Browse for Folder",
                            [&] {
                                click(dialog, IDC_FIRST_VST_BROWSE1 + 1);
                                return INT_PTR(0);
                            },
                            {[&](HWND browse) {
                                // With TRUE as the flag, lParam is a path string and not an item
                                // list.
                                SendMessageA(browse, BFFM_SETSELECTIONA, TRUE,
                                             reinterpret_cast<LPARAM>(chosen.c_str()));
                                // The tree is read at once, before any other message is handled.
                                selected = selectedInTree(browse);
                                EXPECT_FALSE(testing_support::writeWindowPicture(
                                                 browse, "stavrund_first_time_folder_browser")
                                                 .empty());
                                click(browse, IDOK);
                            }});
                char text[MAX_PATH] = {};
                GetDlgItemTextA(dialog, IDC_FIRST_VST_FOLDER1 + 1, text, sizeof text);
                field = text;
                click(dialog, IDCANCEL);
            }});
    setMessageBoxHook({});
    // The folder is removed only after both dialogs have closed.
    RemoveDirectoryA(chosen.c_str());
    EXPECT_EQ(result, IDCANCEL);
    // substr(3) drops "C:\", because the tree shows only the folder's own name.
    EXPECT_EQ(selected, chosen.substr(3)) << "the browser's tree shows the folder chosen";
    EXPECT_EQ(field, chosen);
    EXPECT_TRUE(asked.empty());
}

TEST_F(FirstTimeDialogTest, UnknownTimeBaseStaysAndAProviderThatCannotLoadShowsNoPage)
{
    // 500 is not among the offered time bases. A format of 0 and a provider that cannot load are
    // the other edge cases.
    store(providerIndex("Missing Provider"), 500, 0, nullptr);
    const INT_PTR result =
        run(kProgramMask, {[&](HWND dialog) {
                               EXPECT_EQ(selectedItem(dialog, IDC_FIRST_TIMEBASE), "<none>");
                               EXPECT_EQ(rateField(dialog), nullptr);
                               char text[64] = {};
                               // With no page loaded, the area itself shows a text saying so.
                               GetDlgItemTextA(dialog, IDC_FIRST_PROVIDER_PAGE, text, sizeof text);
                               EXPECT_STREQ(text, "Audio Stream Provider not connected.");
                               // Choosing the test provider shows its page; going back
                               // closes it.
                               HWND list = GetDlgItem(dialog, IDC_FIRST_PROVIDER);
                               // Index 1 is Test Provider and index 0 is Missing Provider.
                               // CB_SETCURSEL does not notify the parent, so CBN_SELCHANGE is sent
                               // by hand.
                               SendMessageA(list, CB_SETCURSEL, 1, 0);
                               SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDC_FIRST_PROVIDER, CBN_SELCHANGE),
                                            reinterpret_cast<LPARAM>(list));
                               EXPECT_NE(rateField(dialog), nullptr);
                               SendMessageA(list, CB_SETCURSEL, 0, 0);
                               SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDC_FIRST_PROVIDER, CBN_SELCHANGE),
                                            reinterpret_cast<LPARAM>(list));
                               EXPECT_EQ(rateField(dialog), nullptr);
                               // No refresh: the VST scan is not part of this test.
                               for (int kind = 1; kind <= 4; ++kind)
                                   click(dialog, IDC_FIRST_KIND_FIRST + kind);
                           },
                           [](HWND dialog) { click(dialog, IDOK); }});
    EXPECT_EQ(result, IDOK);
    IOPARAMS params;
    ASSERT_EQ(db->GetIOParams(&params), 1);
    // The unknown time base is stored as it was, not replaced by a listed one.
    EXPECT_EQ(params.timeBase, 500);
    EXPECT_EQ(params.bitsPerSample, 16); // a format of 0 becomes 16
    EXPECT_EQ(params.asp, providerIndex("Missing Provider"));
}

// The sound-card provider's own page in the set-up: on this machine without
// a sound device it says so; the user's rate, format and buffer size are
// stored as the database's parameters.
TEST_F(FirstTimeDialogTest, TheSoundCardProvidersPageChoosesTheStream)
{
    char path[MAX_PATH] = {};
    GetModuleFileNameA(provider, path, MAX_PATH);
    std::string module = path;
    // The DirectSound module sits in the test provider's folder. find_last_of + 1 keeps the
    // trailing backslash, and with no backslash npos + 1 is 0, which leaves just the file name.
    module = module.substr(0, module.find_last_of('\\') + 1) + "TembriDirectSound.dll";
    setValue("Software\\Quorvane\\AudioStreamProviders", "DirectSound", module);
    const long directSound = providerIndex("DirectSound");
    ASSERT_GE(directSound, 0);
    // What a new database starts from: the sound-card provider, no format.
    store(directSound, 960, 0, nullptr);
    // CB_FINDSTRINGEXACT with -1 searches the whole list. A text that is not found gives CB_ERR,
    // and setting that clears the selection.
    const auto choose = [](HWND page, int id, const char *text) {
        HWND list = GetDlgItem(page, id);
        const LRESULT at = SendMessageA(list, CB_FINDSTRINGEXACT, WPARAM(-1), reinterpret_cast<LPARAM>(text));
        SendMessageA(list, CB_SETCURSEL, WPARAM(at), 0);
    };
    std::string noDevice;
    const INT_PTR result =
        run(kProgramMask, {[&](HWND dialog) {
                               EXPECT_EQ(selectedItem(dialog, IDC_FIRST_PROVIDER), "DirectSound");
                               // "#32770" is the dialog window class: the provider's page is a
                               // dialog inside the area.
                               HWND page = FindWindowExA(GetDlgItem(dialog, IDC_FIRST_PROVIDER_PAGE), nullptr,
                                                         "#32770", nullptr);
                               ASSERT_NE(page, nullptr) << "no settings page inside the area";
                               EXPECT_EQ(selectedItem(page, kRateList), "44100");
                               EXPECT_EQ(selectedItem(page, kFormatList), "16") << "a format never set";
                               char text[128] = {};
                               // The text is read only when the no-device line is visible;
                               // otherwise it stays empty and the check after the dialog fails.
                               if (IsWindowVisible(GetDlgItem(page, kNoDeviceText)))
                                   GetDlgItemTextA(page, kNoDeviceText, text, sizeof text);
                               noDevice = text;
                               choose(page, kRateList, "48000");
                               choose(page, kFormatList, "24");
                               choose(page, kBufferList, "256");
                               for (int kind = 1; kind <= 4; ++kind)
                                   click(dialog, IDC_FIRST_KIND_FIRST + kind);
                               picture(dialog, "stavrund_first_time_dialog_directsound");
                           },
                           [](HWND dialog) { click(dialog, IDOK); }});
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(noDevice, "No sound device was found: the program plays without sound.");
    IOPARAMS params;
    ASSERT_EQ(db->GetIOParams(&params), 1);
    EXPECT_EQ(params.asp, directSound);
    // The sound-card provider stores port 0 here, not the 3 that store wrote.
    EXPECT_EQ(params.aspPort, 0);
    EXPECT_EQ(params.sampleRate, 48000);
    EXPECT_EQ(params.bitsPerSample, 24);
    EXPECT_EQ(params.bufferFrames, 256);
}

} // namespace

// A VST folder longer than the database keeps is refused on OK, saying why,
// with the dialog still open at that folder: nothing was stored. A shorter
// one then goes in with the rest.
TEST_F(FirstTimeDialogTest, AFolderTheDatabaseCannotKeepIsRefusedInTheDialog)
{
    std::vector<std::string> messages;
    // The previous hook is kept so it can be put back once the dialog is closed.
    auto old = setMessageBoxHook([&messages](HWND, const char *text, const char *caption, UINT) {
        messages.push_back(std::string(caption) + ": " + text);
        return IDOK;
    });
    // Three characters for "C:\" plus 253 gives 256, one more than the database keeps.
    const std::string tooLong = "C:\\" + std::string(253, 'v'); // 256 characters
    IOPARAMS between;
    int storedBetween = -1;
    const INT_PTR result =
        run(kProgramMask, {[&](HWND dialog) {
                               SetDlgItemTextA(dialog, IDC_FIRST_VST_FOLDER1 + 2, tooLong.c_str());
                               // The first OK is refused, so the dialog stays open and the second
                               // step runs.
                               click(dialog, IDOK);
                           },
                           [&](HWND dialog) {
                               // Read while the dialog is still open, to show the refused OK
                               // stored nothing.
                               storedBetween = db->GetIOParams(&between);
                               // Focus is left on the refused folder's field.
                               EXPECT_EQ(GetDlgCtrlID(GetFocus()), IDC_FIRST_VST_FOLDER1 + 2);
                               picture(dialog, "stavrund_first_time_folder_too_long");
                               SetDlgItemTextA(dialog, IDC_FIRST_VST_FOLDER1 + 2, "C:\\Short");
                               click(dialog, IDOK);
                           }});
    setMessageBoxHook(old);
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(messages,
              std::vector<std::string>{"Equipment DataBase: VST folder 3 has 256 characters: the "
                                       "equipment database keeps at most 255.\nChoose a folder with a "
                                       "shorter path: nothing is stored until then."});
    EXPECT_EQ(storedBetween, 0) << "nothing was stored while the dialog stayed open";
    IOPARAMS params;
    ASSERT_EQ(db->GetIOParams(&params), 1);
    EXPECT_STREQ(params.strings[IOSTR_VSTDIR3], "C:\\Short");
}

// A store the database refuses is told, with what was not stored and why:
// a full disk, or a database closed under the dialog, which gives no
// reason (the folders were checked already, so they are not blamed).
TEST_F(FirstTimeDialogTest, SettingsTheDatabaseDoesNotStoreAreTold)
{
    struct Case {
        const char *name;
        std::function<void()> fail;
        std::string why;
    };
    // The counter is set to fail writes for the full-disk case and is called with -1 after each
    // case, before the next one runs.
    testing_support::RealTimeCounter counter;
    const Case cases[] = {
        {"a full disk", [&] { counter.failWritesAfter(0); },
         "The file " + folder.file("Test.prs") + " could not be written: Disk full."},
        {"closed", [&] { db->Close(0); }, "The database did not say why."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> messages;
        auto old = setMessageBoxHook([&messages](HWND, const char *text, const char *caption, UINT) {
            messages.push_back(std::string(caption) + ": " + text);
            return IDOK;
        });
        // Mask 0 offers no kind, so only the settings store can fail. The failure is set up inside
        // the step, after the dialog has opened.
        const INT_PTR result = run(0, {[&](HWND dialog) {
                                       c.fail();
                                       click(dialog, IDOK);
                                   }});
        counter.failWritesAfter(-1);
        setMessageBoxHook(old);
        EXPECT_EQ(result, IDOK);
        EXPECT_EQ(messages,
                  std::vector<std::string>{"Equipment DataBase: Equipment DataBase error.\nThe settings "
                                           "of this dialog were not stored: the program runs with the "
                                           "database's defaults. Change them in its Options menu.\n" +
                                           c.why});
    }
}

// Kinds whose lists the database refuses (a full disk) do not stop one
// another: once all ran, the user is told of each and why.
TEST_F(FirstTimeDialogTest, KindsThatCannotBeRefreshedAreToldEachWithWhy)
{
    std::vector<std::string> messages;
    auto old = setMessageBoxHook([&messages](HWND, const char *text, const char *, UINT) {
        messages.push_back(text);
        return IDOK;
    });
    // Settings are stored before the dialog runs, while writes still succeed.
    store(providerIndex("Test Provider"), 480, 16, nullptr);
    // Own soft synths (two installed) and MIDI effects (one).
    const uint32_t mask = (1u << 0) | (1u << 8);
    const std::string file = folder.file("Test.prs");
    const INT_PTR result = run(mask, {[&](HWND dialog) {
                                   // The refusal lives only until this step returns, so it covers
                                   // the OK click alone.
                                   records_test::RefusedChanges full(file, ERROR_DISK_FULL);
                                   click(dialog, IDOK);
                               }});
    setMessageBoxHook(old);
    EXPECT_EQ(result, IDOK);
    const std::string why = "The file " + file + " could not be written: Disk full.";
    // Two boxes appear: one for the settings, then one listing every kind that failed, each with
    // its reason.
    EXPECT_EQ(messages, (std::vector<std::string>{
                            "Equipment DataBase error.\nThe settings of this dialog were not stored: the "
                            "program runs with the database's defaults. Change them in its Options menu.\n" +
                                why,
                            "Can't perform this operation.\nThese lists were not brought up to date:\n"
                            "Quorvane Soft Synthesizers: " +
                                why + "\nQuorvane MIDI Effects: " + why}));
    // No refused kind got any ports.
    EXPECT_TRUE(portNames(*db, 0).empty());
    EXPECT_TRUE(portNames(*db, 8).empty());
}
