/*
 * Tests the audio stream dialog against providers registered in a sandboxed HKEY_LOCAL_MACHINE. A
 * DialogAnswer callback works the open dialog, reading what it shows, changing a control and
 * pressing OK or Cancel, and the test then checks what RunAudioStreamDialog hands back. The
 * fixture also loads the test provider module so its OpenPages export counts open pages during and
 * after the dialog. The last test carries a real provider's choice into the sound engine and
 * checks the WAVE file it captures.
 */
#include "app/options/audio_stream_dialog.h"

#include "app/options/option_dialog_ids.h"
#include "app/options/tests/dialog_answer.h"
#include "base/message_box.h"
#include "outside/directsound/directsound_capture.h"
#include "outside/directsound/settings_page.h"
#include "sound/sound_mngr.h"
#include "testing/sandbox.h"
#include "testing/screenshot.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace Quorvane;
using rallimoth_test::DialogAnswer;
using rallimoth_test::press;

namespace {

// The test executable's folder with its trailing backslash, then the name; a path without any
// backslash gives the name alone, since npos plus one is zero.
std::string besideTheTest(const char *name)
{
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string folder = path;
    return folder.substr(0, folder.find_last_of('\\') + 1) + name;
}

// Three registered providers: the test's own, the bridge's and another
// test provider, in that order of registration.
class AudioStreamTest : public testing::Test {
protected:
    void SetUp() override
    {
        CoInitialize(nullptr);
        // The override must be in place before any key below is written under HKEY_LOCAL_MACHINE.
        ASSERT_TRUE(machine.active());
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\Quorvane\\AudioStreamProviders", 0, nullptr,
                                  0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        const std::string module = besideTheTest("test_stream_provider.dll");
        // All three names point at one module; the upper-case "HALVORIN" checks that the listing
        // leaves that provider out whatever its case.
        for (const char *name : {"Test Stream", "HALVORIN", "Other Stream"})
            RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE *>(module.c_str()),
                           static_cast<DWORD>(module.size() + 1));
        RegCloseKey(key);
        // Loading the same module here shares its one in-process copy with the dialog's, so
        // OpenPages counts the dialog's pages, and the module stays loaded when the page frees it.
        probe = LoadLibraryA(module.c_str());
        ASSERT_NE(probe, nullptr);
        openPages =
            reinterpret_cast<long (*)()>(reinterpret_cast<void (*)()>(GetProcAddress(probe, "OpenPages")));
        ASSERT_NE(openPages, nullptr);
    }
    void TearDown() override
    {
        if (probe)
            FreeLibrary(probe);
        CoUninitialize();
    }

    // The registered index of a listed name.
    long indexOf(const std::string &name)
    {
        // Gives -1 for a name the listing leaves out or that is not registered.
        for (const StreamProviderEntry &e : ListedStreamProviders())
            if (e.name == name)
                return e.index;
        return -1;
    }

    testing_support::LocalMachineOverride machine;
    HMODULE probe = nullptr;
    long (*openPages)() = nullptr;
};

std::vector<std::string> listed(HWND dialog)
{
    std::vector<std::string> names;
    HWND list = GetDlgItem(dialog, IDC_STREAM_LIST);
    const LRESULT count = SendMessageA(list, LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        char text[128] = {};
        SendMessageA(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(text));
        names.push_back(text);
    }
    return names;
}

// The test provider's page: the edit field inside the placeholder.
HWND pageField(HWND dialog)
{
    // Null when the placeholder holds no edit control, which is how the tests see that no page
    // showed.
    return FindWindowExA(GetDlgItem(dialog, IDC_STREAM_PAGE), nullptr, "EDIT", nullptr);
}

} // namespace

TEST_F(AudioStreamTest, TheBridgesOwnProviderIsNeverListed)
{
    const std::vector<StreamProviderEntry> entries = ListedStreamProviders();
    // Three are registered and one is left out, so two remain.
    ASSERT_EQ(entries.size(), 2u);
    for (const StreamProviderEntry &e : entries)
        EXPECT_NE(e.name, "HALVORIN");
}

TEST_F(AudioStreamTest, TheCurrentProvidersPageShowsItsSettingsAndOkReadsThemBack)
{
    StreamSettings settings;
    settings.provider = indexOf("Other Stream");
    settings.port = 3;
    settings.sampleRate = 44100;
    settings.bitsPerSample = 16;
    settings.bufferFrames = 512;
    std::vector<std::string> names;
    std::string shownPort;
    long pagesOpen = -1;
    DialogAnswer answer(IDC_STREAM_LIST, [&](HWND dialog) {
        names = listed(dialog);
        char text[16] = {};
        GetWindowTextA(pageField(dialog), text, sizeof(text));
        shownPort = text;
        // Read while the dialog is up: exactly one page is open.
        pagesOpen = openPages();
        SetWindowTextA(pageField(dialog), "5");
        testing_support::writeWindowPicture(dialog, "rallimoth_audio_stream_dialog");
        press(dialog, IDOK);
    });
    ASSERT_TRUE(RunAudioStreamDialog(nullptr, settings));
    ASSERT_TRUE(answer.answered());
    EXPECT_EQ(names.size(), 2u);
    // The page showed the port passed in, and the 5 typed into it comes back; the other three
    // values come back as the test provider reports them, not as they went in.
    EXPECT_EQ(shownPort, "3");
    EXPECT_EQ(pagesOpen, 1);
    // OK closed the page, so none is open after the dialog.
    EXPECT_EQ(openPages(), 0);
    EXPECT_EQ(settings.provider, indexOf("Other Stream"));
    EXPECT_EQ(settings.port, 5);
    EXPECT_EQ(settings.sampleRate, 48000);
    EXPECT_EQ(settings.bitsPerSample, 24);
    EXPECT_EQ(settings.bufferFrames, 256);
}

TEST_F(AudioStreamTest, AnotherProviderStartsWithoutPortAndTheOldPageCloses)
{
    StreamSettings settings;
    settings.provider = indexOf("Other Stream");
    settings.port = 7;
    std::string shownPort;
    long pagesOpen = -1;
    DialogAnswer answer(IDC_STREAM_LIST, [&](HWND dialog) {
        HWND list = GetDlgItem(dialog, IDC_STREAM_LIST);
        const LRESULT item = SendMessageA(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                          reinterpret_cast<LPARAM>("Test Stream"));
        SendMessageA(list, LB_SETCURSEL, item, 0);
        // LB_SETCURSEL sends no LBN_SELCHANGE, so the notification is sent by hand to run the
        // dialog's selection handler.
        SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDC_STREAM_LIST, LBN_SELCHANGE),
                     reinterpret_cast<LPARAM>(list));
        char text[16] = {};
        GetWindowTextA(pageField(dialog), text, sizeof(text));
        shownPort = text;
        pagesOpen = openPages();
        press(dialog, IDCANCEL);
    });
    const StreamSettings before = settings;
    EXPECT_FALSE(RunAudioStreamDialog(nullptr, settings));
    // The newly chosen provider's page shows port 0 because a change of provider clears it; one
    // open page means the old one closed first.
    EXPECT_EQ(shownPort, "0");
    EXPECT_EQ(pagesOpen, 1);
    EXPECT_EQ(openPages(), 0);
    // Cancel leaves the caller's settings untouched, including the port 7 that the dialog had
    // cleared in its own copy.
    EXPECT_EQ(settings.provider, before.provider);
    EXPECT_EQ(settings.port, 7);
}

// A provider whose module does not load shows no page: the message names
// it, its module and why.
TEST_F(AudioStreamTest, AProviderWhoseModuleDoesNotLoadSaysWhy)
{
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\Quorvane\\AudioStreamProviders", 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    // No such file is put beside the test, so LoadLibraryA fails for it.
    const std::string gone = besideTheTest("gone_stream_provider.dll");
    RegSetValueExA(key, "Gone Stream", 0, REG_SZ, reinterpret_cast<const BYTE *>(gone.c_str()),
                   static_cast<DWORD>(gone.size() + 1));
    RegCloseKey(key);
    std::vector<std::string> messages;
    // The hook records each message box text and answers OK, so no box waits for a user.
    setMessageBoxHook([&messages](HWND, const char *text, const char *, UINT) {
        messages.push_back(text);
        return IDOK;
    });
    StreamSettings settings;
    settings.provider = indexOf("Gone Stream");
    ASSERT_GE(settings.provider, 0);
    HWND page = nullptr;
    DialogAnswer answer(IDC_STREAM_LIST, [&](HWND dialog) {
        page = pageField(dialog);
        press(dialog, IDCANCEL);
    });
    EXPECT_FALSE(RunAudioStreamDialog(nullptr, settings));
    // The hook is cleared right after the run so it catches no later test's messages.
    setMessageBoxHook({});
    EXPECT_EQ(page, nullptr) << "no page shows";
    EXPECT_EQ(messages, std::vector<std::string>{
                            "The settings of \"Gone Stream\" cannot be shown.\nIts module " + gone +
                            " does not load: Module not found.\nChoose another audio "
                            "stream provider."});
}

// The sound-card provider's own page in the dialog (this machine has no
// sound device, and the page says so): what the user chooses there comes
// back, goes into the I/O parameters, and the engine opens the provider
// with it, as its capture shows.
TEST_F(AudioStreamTest, TheSoundCardProvidersChoiceStartsTheEngine)
{
    const std::string module = besideTheTest("TembriDirectSound.dll");
    HKEY key = nullptr;
    ASSERT_EQ(
        RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Quorvane\\AudioStreamProviders", 0, KEY_SET_VALUE, &key),
        ERROR_SUCCESS);
    RegSetValueExA(key, "DirectSound", 0, REG_SZ, reinterpret_cast<const BYTE *>(module.c_str()),
                   static_cast<DWORD>(module.size() + 1));
    RegCloseKey(key);
    IOPARAMS params;
    params.asp = indexOf("DirectSound");
    ASSERT_GE(params.asp, 0);
    StreamSettings settings = StreamSettingsOf(params);
    std::string noDevice;
    DialogAnswer answer(IDC_STREAM_LIST, [&](HWND dialog) {
        // The sound-card provider's page is a dialog-class window inside the placeholder.
        HWND page = FindWindowExA(GetDlgItem(dialog, IDC_STREAM_PAGE), nullptr, "#32770", nullptr);
        ASSERT_NE(page, nullptr);
        char text[128] = {};
        // The text is read only while visible, so noDevice stays empty on a machine that has a
        // device.
        if (IsWindowVisible(GetDlgItem(page, kNoDeviceText)))
            GetDlgItemTextA(page, kNoDeviceText, text, sizeof text);
        noDevice = text;
        const auto choose = [page](int id, const char *entry) {
            HWND list = GetDlgItem(page, id);
            // CB_FINDSTRINGEXACT from -1 searches the whole list, and the item it finds goes
            // straight to CB_SETCURSEL.
            SendMessageA(list, CB_SETCURSEL,
                         SendMessageA(list, CB_FINDSTRINGEXACT, WPARAM(-1), reinterpret_cast<LPARAM>(entry)),
                         0);
        };
        choose(kRateList, "48000");
        choose(kFormatList, "24");
        choose(kBufferList, "1024");
        testing_support::writeWindowPicture(dialog, "rallimoth_audio_stream_dialog_directsound");
        press(dialog, IDOK);
    });
    ASSERT_TRUE(RunAudioStreamDialog(nullptr, settings));
    ASSERT_TRUE(answer.answered());
    EXPECT_EQ(noDevice, "No sound device was found: the program plays without sound.");
    EXPECT_EQ(settings.provider, params.asp);
    EXPECT_EQ(settings.port, 0);
    EXPECT_EQ(settings.sampleRate, 48000);
    EXPECT_EQ(settings.bitsPerSample, 24);
    EXPECT_EQ(settings.bufferFrames, 1024);

    // The chosen settings go into the I/O parameters the sound manager starts with.
    ApplyStreamSettings(settings, params);
    testing_support::TempFolder folder;
    const std::string wave = folder.file("stream.wav");
    HMODULE provider = LoadLibraryA(module.c_str());
    ASSERT_NE(provider, nullptr);
    auto setCapture = reinterpret_cast<DirectSoundSetCaptureProc>(
        reinterpret_cast<void (*)()>(GetProcAddress(provider, "DirectSoundSetCapture")));
    ASSERT_NE(setCapture, nullptr);
    HANDLE finished = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    DSCAPTURE capture = {1, 2, wave.c_str(), nullptr, nullptr, finished};
    ASSERT_EQ(setCapture(&capture), 1);
    IQuorvaneSoundMngr *manager = TindrelGetSoundMngrInterface("tests");
    ASSERT_NE(manager, nullptr);
    ASSERT_EQ(manager->Init(&params), 1);
    ASSERT_EQ(manager->EngineStart(), 1);
    // The test waits up to 20 seconds for the capture's event before reading the file.
    EXPECT_EQ(WaitForSingleObject(finished, 20000), WAIT_OBJECT_0);
    manager->Release();
    setCapture(nullptr);
    FreeLibrary(provider);
    CloseHandle(finished);

    std::ifstream file(wave, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)),
                                     std::istreambuf_iterator<char>());
    // A 44-byte header and two buffers of 1024 frames at 6 bytes a frame (3 bytes a sample, 2
    // channels): 44 + 12288 = 12332 bytes.
    ASSERT_EQ(bytes.size(), 44u + 2 * 1024 * 6) << "two buffers of 1024 frames of 24-bit stereo";
    // Reads a little-endian 32-bit value, as WAVE headers store them.
    const auto word = [&](size_t at) {
        return uint32_t(bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | bytes[at + 3] << 24);
    };
    // In the canonical header the sample rate sits at byte 24 and the bits per sample at byte 34.
    EXPECT_EQ(word(24), 48000u) << "the sample rate";
    EXPECT_EQ(bytes[34], 24) << "bits per sample";
}
