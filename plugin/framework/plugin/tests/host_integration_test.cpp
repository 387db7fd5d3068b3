/*
 * Tests the host integration: parsing "measure:beat:tick" text, finding the host's windows by
 * class and title, reading the position display, posting commands, and recognising a host build
 * from a table of rows. HostWindowsTest resets the shared host info before and after each test,
 * because findHostWindows and the reads keep that info between calls. HostBuildTest loads
 * testhost.dll as the program to match and turns on the HostIntegration registry switch. It also
 * swaps the message box for a hook that records caption and text. TearDown clears the table,
 * restores the hook, deletes the switch and unloads the module.
 */
#include "plugin/framework/plugin/host_integration.h"

#include "base/message_box.h"
#include "plugin/framework/plugin/tests/fake_host_windows.h"
#include "plugin/framework/plugin/tests/test_environment.h"
#include "plugin/framework/plugin/tests/test_host.h"
#include "plugin/framework/plugin/tests/test_plugin.h"
#include "testing/message_wait.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <string>
#include <vector>

using namespace Quorvane;
using plugin_test::FakeHostWindows;

namespace {

TEST(HostPosition, TextIsMeasureBeatTick)
{
    struct Row {
        const char *text;
        bool ok;
        int32_t measure, beat, tick;
    };
    // Spaces around the fields and leading zeros are accepted. Anything but exactly three fields
    // is refused, as are signs, letters, hex and values past int32.
    const Row rows[] = {
        {"3:2:120", true, 3, 2, 120}, {"   12:04:000", true, 12, 4, 0},    {"1 : 1 : 5 ", true, 1, 1, 5},
        {"1:1", false, 0, 0, 0},      {"1:1:1:1", false, 0, 0, 0},         {"", false, 0, 0, 0},
        {"::", false, 0, 0, 0},       {"a:1:0", false, 0, 0, 0},           {"1:-1:0", false, 0, 0, 0},
        {"1:1:0x10", false, 0, 0, 0}, {"99999999999:1:0", false, 0, 0, 0},
    };
    for (const Row &row : rows) {
        // The -7 values show that a refused text writes nothing to the outputs.
        int32_t m = -7, b = -7, t = -7;
        EXPECT_EQ(parseHostPosition(row.text, &m, &b, &t), row.ok) << '"' << row.text << '"';
        if (row.ok) {
            EXPECT_EQ(m, row.measure) << row.text;
            EXPECT_EQ(b, row.beat) << row.text;
            EXPECT_EQ(t, row.tick) << row.text;
        } else {
            EXPECT_EQ(m, -7) << "nothing written for " << row.text;
        }
    }
}

class HostWindowsTest : public ::testing::Test {
protected:
    void SetUp() override { resetHostInfo(); }
    void TearDown() override { resetHostInfo(); }

    int32_t position()
    {
        int32_t m = 0, b = 0, t = 0;
        if (!readHostPosition(&m, &b, &t))
            return -1;
        // Packs a read into one number for comparison: 5:3:010 gives 50000 + 3000 + 10 = 53010. A
        // failed read gives -1.
        return m * 10000 + b * 1000 + t;
    }
};

TEST_F(HostWindowsTest, FindsTheHostWindowsByClassAndTitle)
{
    // Both the floating and the docked layout of the position toolbar must be found.
    for (auto kind : {FakeHostWindows::Position::Floating, FakeHostWindows::Position::Docked}) {
        FakeHostWindows host(kind);
        ASSERT_TRUE(host.main) << "windows need a display";
        const HostWindows &found = findHostWindows();
        EXPECT_EQ(found.main, host.main);
        EXPECT_EQ(found.mdiClient, host.mdiClient);
        EXPECT_EQ(found.statusBar, host.statusBar);
        EXPECT_EQ(found.transportDisplay, host.transportDisplay);
        EXPECT_EQ(found.positionDisplay, host.positionDisplay);
        EXPECT_EQ(getHostMainWindow(), host.main);
    }
}

TEST_F(HostWindowsTest, NoMainWindowNoHost)
{
    // A window titled "Transport" is not taken as the display when there is no host main window.
    HWND lone = plugin_test::makeWindow("PluginTestLone", "Transport", WS_OVERLAPPEDWINDOW, nullptr);
    const HostWindows &found = findHostWindows();
    EXPECT_EQ(found.main, nullptr);
    EXPECT_EQ(found.transportDisplay, nullptr);
    EXPECT_EQ(position(), -1);
    DestroyWindow(lone);
}

TEST_F(HostWindowsTest, ReadsThePositionToolbarBeforeTheTransport)
{
    FakeHostWindows host;
    ASSERT_TRUE(host.main);
    SetWindowTextA(host.positionDisplay, "5:3:010");
    SetWindowTextA(host.transportDisplay, "2:1:000");
    findHostWindows();
    EXPECT_EQ(position(), 53010);

    // The toolbar closed: the Transport's display stands in.
    DestroyWindow(host.positionFrame);
    host.positionFrame = nullptr;
    EXPECT_EQ(position(), 21000);

    // Wrong separators or empty text make the read fail; it does not return the last good value.
    SetWindowTextA(host.transportDisplay, "2-1-000");
    EXPECT_EQ(position(), -1);
    SetWindowTextA(host.transportDisplay, "");
    EXPECT_EQ(position(), -1);
}

TEST_F(HostWindowsTest, ADisplayOpenedLaterIsFound)
{
    FakeHostWindows host(FakeHostWindows::Position::None, false);
    ASSERT_TRUE(host.main);
    findHostWindows();
    EXPECT_EQ(position(), -1);

    // This frame, bar, dialog and edit chain is built after findHostWindows ran. The read at the
    // end still finds it, with no new search call.
    HWND frame = plugin_test::makeWindow("PluginTestFloatFrame", "Transport", WS_POPUP, host.main);
    HWND bar = plugin_test::makeWindow("AfxControlBar42", "", WS_CHILD, frame);
    HWND dialog = plugin_test::makeWindow("#32770", "", WS_CHILD, bar);
    plugin_test::makeWindow("CC:FakeEdit", "7:2:240", WS_CHILD, dialog);
    EXPECT_EQ(position(), 72240);
}

TEST_F(HostWindowsTest, ADisplayOfAnotherThreadIsReadWithoutWaitingForIt)
{
    FakeHostWindows host;
    ASSERT_TRUE(host.main);
    SetWindowTextA(host.positionDisplay, "4:4:100");
    findHostWindows();
    // This thread runs none of its messages while the other one reads: a
    // read that waits for them ends only once this thread gives up waiting.
    int32_t read = -2;
    // A manual-reset event, set by the other thread once its read is done.
    HANDLE done = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    std::thread other([&] {
        int32_t m = 0, b = 0, t = 0;
        read = readHostPosition(&m, &b, &t) ? m * 10000 + b * 1000 + t : -1;
        SetEvent(done);
    });
    // Waits without running this thread's messages. A read that sent a message to this thread's
    // windows would therefore still be blocked at the time limit.
    const DWORD waited = WaitForSingleObject(done, testing_support::kMessageWaitBound);
    EXPECT_EQ(waited, static_cast<DWORD>(WAIT_OBJECT_0)) << "the read waited for the display's thread";
    // Messages are pumped anyway, so a read that did wait can finish before the join.
    testing_support::pumpUntil([done] { return WaitForSingleObject(done, 0) == WAIT_OBJECT_0; });
    other.join();
    CloseHandle(done);
    EXPECT_EQ(read, 44100);
}

TEST_F(HostWindowsTest, PluginReadsTheHostTimeFromTheDisplay)
{
    FakeHostWindows host;
    ASSERT_TRUE(host.main);
    SetWindowTextA(host.positionDisplay, "3:2:120");
    plugin_test::TestHost context;
    plugin_test::TestPlugin *plugin = plugin_test::TestPlugin::create();
    EXPECT_EQ(plugin->getHostNow(), -1) << "not connected";
    ASSERT_EQ(plugin->Connect(context.context()), S_OK);
    // The time is in ticks at 480 per beat, with the context's numerator as beats per measure.
    // 3:2:120 at 4/4 gives ((3-1)*4 + (2-1))*480 + 120 = 4440.
    EXPECT_EQ(plugin->getHostNow(), ((3 - 1) * 4 + 1) * 480 + 120);
    context.numerator = 3;
    EXPECT_EQ(plugin->getHostNow(), ((3 - 1) * 3 + 1) * 480 + 120);
    SetWindowTextA(host.positionDisplay, "3:2");
    EXPECT_EQ(plugin->getHostNow(), -1);
    plugin->Disconnect();
    SetWindowTextA(host.positionDisplay, "3:2:120");
    EXPECT_EQ(plugin->getHostNow(), -1) << "no host after Disconnect";
    plugin->Release();
}

TEST_F(HostWindowsTest, CommandsArePostedToTheMainWindow)
{
    FakeHostWindows host;
    ASSERT_TRUE(host.main);
    findHostWindows();
    // 32797 is 0x801D and 32798 is 0x801E. Each wParam carries high word 1, the WM_COMMAND form of
    // an accelerator, and the Twice call posts two messages.
    postHostCommand32797();
    postHostCommand32797Twice();
    postHostCommand32798();
    std::vector<WPARAM> posted;
    MSG message;
    // PM_REMOVE drains the posted WM_COMMANDs one by one, in the order they were posted.
    while (PeekMessageA(&message, host.main, WM_COMMAND, WM_COMMAND, PM_REMOVE)) {
        EXPECT_EQ(message.lParam, 0);
        posted.push_back(message.wParam);
    }
    EXPECT_EQ(posted, (std::vector<WPARAM>{0x1801D, 0x1801D, 0x1801D, 0x1801E}));
}

// ---------------------------------------------------------------------------
// Recognising the build

class HostBuildTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        module = LoadLibraryA("testhost.dll");
        ASSERT_TRUE(module) << "testhost.dll beside the test program";
        resetHostInfo();
        setSwitch(1);
    }
    void TearDown() override
    {
        setHostBuildTable(nullptr);
        resetHostInfo();
        setMessageBoxHook(plugin_test::unexpectedMessageBox());
        RegDeleteKeyValueA(HKEY_CURRENT_USER, (plugin_test::settingsPath() + "\\Undocumented").c_str(),
                           "HostIntegration");
        FreeLibrary(module);
    }

    static void setSwitch(DWORD on)
    {
        RegSetKeyValueA(HKEY_CURRENT_USER, (plugin_test::settingsPath() + "\\Undocumented").c_str(),
                        "HostIntegration", REG_DWORD, &on, sizeof(on));
    }

    static HostBuildRow row(const char *program, const char *version, int32_t language = 0, int32_t level = 2)
    {
        HostBuildRow r{};
        // strncpy zero-pads a shorter name out to the end of the fixed field.
        strncpy(r.programFile, program, sizeof(r.programFile));
        strncpy(r.fileVersion, version, sizeof(r.fileVersion));
        memcpy(r.documentType, "SequencerProjectFile", 20); // fills the field, no zero
        r.language = language;
        r.level = level;
        // Addresses in a row are relative to this base; AddressesMoveWithTheProgramOffsetsDoNot
        // relies on it.
        r.preferredBase = 0x400000;
        return r;
    }

    // Identifies with the table and answers the message box.
    int identify(std::vector<HostBuildRow> rows)
    {
        // An all-zero row ends the table. The rows are kept in the member so that the pointer
        // handed to setHostBuildTable stays valid until TearDown clears it.
        rows.push_back(HostBuildRow{});
        table = rows;
        setHostBuildTable(table.data());
        setMessageBoxHook([this](HWND, const char *text, const char *caption, UINT) {
            boxes.push_back(std::string(caption) + ": " + text);
            return IDOK;
        });
        // identifyHostBuild gives 1 when a row matched and -1 otherwise, in the cases below.
        return identifyHostBuild();
    }

    HMODULE module = nullptr;
    std::vector<HostBuildRow> table;
    std::vector<std::string> boxes;
};

TEST_F(HostBuildTest, AKnownBuildWithoutItsDocumentTemplateIsReportedOnce)
{
    // The row matches testhost.dll, but the module has no document template. Integration stays
    // off, no row index is kept, and one box reports it.
    EXPECT_EQ(identify({row("testhost.dll", "10.0.2.235")}), 1);
    EXPECT_FALSE(isHostIntegrationActive());
    EXPECT_EQ(hostInfo().rowIndex, -1);
    EXPECT_EQ(boxes, std::vector<std::string>{"Quorvane Host Integration: Can't find DocTemplate"});
    // A second identify in the same module raises no second box.
    EXPECT_EQ(identify({row("testhost.dll", "10.0.2.235")}), 1);
    EXPECT_EQ(boxes.size(), 1u) << "one box per module, not one per plug-in";
}

TEST_F(HostBuildTest, TheSwitchTurnsRecognitionOffButNotTheWindowSearch)
{
    FakeHostWindows host;
    ASSERT_TRUE(host.main);
    setSwitch(0);
    // With the switch off nothing is recognised and no box is shown, yet the host windows are
    // still found.
    EXPECT_EQ(identify({row("testhost.dll", "10.0.2.235")}), -1);
    EXPECT_TRUE(boxes.empty());
    EXPECT_FALSE(hostIntegrationSwitchedOn());
    EXPECT_EQ(hostInfo().windows.main, host.main);
    EXPECT_EQ(hostInfo().windows.positionDisplay, host.positionDisplay);

    setSwitch(1);
    EXPECT_TRUE(hostIntegrationSwitchedOn());
    EXPECT_EQ(identify({row("testhost.dll", "10.0.2.235")}), 1);
}

TEST_F(HostBuildTest, RowsMatchByProgramVersionAndLanguage)
{
    struct Case {
        const char *name;
        std::vector<HostBuildRow> rows;
        int result;
    };
    // Language 0 matches any language. testhost.dll answers to 1033 here, so 0x407 misses, and of
    // 0x411 and 0x409 only the second row matches.
    const Case cases[] = {
        {"empty table", {}, -1},
        {"program not loaded", {row("seqnone.exe", "10.0.2.235")}, -1},
        {"other version", {row("testhost.dll", "10.0.2.236")}, -1},
        {"other language", {row("testhost.dll", "10.0.2.235", 0x407)}, -1},
        {"language given", {row("testhost.dll", "10.0.2.235", 1033)}, 1},
        {"second row matches",
         {row("testhost.dll", "10.0.2.235", 0x411), row("testhost.dll", "10.0.2.235", 0x409)},
         1},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(identify(c.rows), c.result) << c.name;
        // Even a matching row leaves integration inactive, since testhost.dll lacks the document
        // template.
        EXPECT_FALSE(isHostIntegrationActive()) << c.name;
    }
}

TEST_F(HostBuildTest, AddressesMoveWithTheProgramOffsetsDoNot)
{
    HostBuildRow r = row("testhost.dll", "10.0.2.235");
    // Values from the preferred base up are rebased onto the loaded module: 0x402345 - 0x400000
    // gives base + 0x2345. Values below it, such as 0x40 and 0x1234, are offsets kept as given,
    // and 0 stays 0.
    r.values[HostAppObject] = 0x401000;
    r.values[HostSetNowRoutine] = 0x402345;
    r.values[AppDocumentManager] = 0x40;
    r.values[DocumentNow] = 0x1234;
    identify({r});
    const uintptr_t base = reinterpret_cast<uintptr_t>(module);
    EXPECT_EQ(hostInfo().values[HostAppObject], base + 0x1000);
    EXPECT_EQ(hostInfo().values[HostSetNowRoutine], base + 0x2345);
    EXPECT_EQ(hostInfo().values[HostActiveDocument], 0u) << "absent stays absent";
    EXPECT_EQ(hostInfo().values[AppDocumentManager], 0x40u);
    EXPECT_EQ(hostInfo().values[DocumentNow], 0x1234u);
}

TEST(HostBuildTable, TheBuiltInTableIsEndedAndRecognisesNothingHere)
{
    const HostBuildRow *rows = builtInHostBuilds();
    int count = 0;
    // Counts rows up to the one with an empty version, which ends the table.
    while (rows[count].fileVersion[0])
        ++count;
    EXPECT_LE(count, 31);
    EXPECT_EQ(hostBuildTable(), rows);
    resetHostInfo();
    // The built-in table matches no module in the test program, so every host query below answers
    // -1 or false.
    EXPECT_EQ(identifyHostBuild(), -1);
    EXPECT_FALSE(isHostIntegrationActive());
    EXPECT_EQ(getHostNowTicks(), -1);
    EXPECT_EQ(getHostCurrentTrack(), -1);
    EXPECT_FALSE(getHostLevelAtLeast2());
}

} // namespace
