/*
 * Tests the help commands against the test executable's own path and sandboxed registry hives. The
 * tests write and delete the manual ManualPath derives from the test executable themselves. A
 * classes-root override decides whether any program opens a PDF, and a local-machine override
 * holds the drummers' installation keys. The last test lets the shell start notepad for the manual
 * and checks that the program's close leaves it running.
 */
#include "app/options/help_commands.h"

#include "base/help_file.h"

#include "testing/sandbox.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <tlhelp32.h>

#include <string>

using namespace Quorvane;

namespace {

bool contains(const std::string &text, const std::string &part)
{
    return text.find(part) != std::string::npos;
}

// The tests write their manual beside their own executable, where OpenManual looks for it.
std::string testManual()
{
    char program[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, program, MAX_PATH);
    return ManualPath(program);
}

} // namespace

TEST(HelpCommandsTest, TheManualIsNamedAfterTheProgram)
{
    // Only the last dot is cut, even with dots in folders and in the name; a name without a dot
    // gets the suffix appended.
    EXPECT_EQ(ManualPath("C:\\Program Files\\Tembri\\Rallimoth.exe"),
              "C:\\Program Files\\Tembri\\RallimothManual.pdf");
    EXPECT_EQ(ManualPath("C:\\a.b\\Rallimoth.v2.exe"), "C:\\a.b\\Rallimoth.v2Manual.pdf");
    EXPECT_EQ(ManualPath("Rallimoth"), "RallimothManual.pdf");
}

// A manual that is missing, or that no program opens, is told by its path,
// never passed over in silence.
TEST(HelpCommandsTest, AManualThatCannotBeOpenedIsNamed)
{
    const std::string manual = testManual();
    DeleteFileA(manual.c_str());
    EXPECT_EQ(OpenManual(nullptr), "The manual " + manual + " is missing.");

    // No program is registered for PDF files.
    testing_support::ClassesRootOverride classes;
    // With the override active the file exists but the shell finds no program for it, so the other
    // message comes back.
    ASSERT_TRUE(classes.active());
    ASSERT_TRUE(testing_support::writeFile(manual, "%PDF-1.4\n"));
    const std::string why = OpenManual(nullptr);
    DeleteFileA(manual.c_str());
    EXPECT_TRUE(contains(why, "No program opens the manual " + manual)) << why;
}

TEST(HelpCommandsTest, TheDrummersHelpLiesInTheirInstallFoldersAndIsNamedWhenItCannotBeOpened)
{
    testing_support::LocalMachineOverride machine;
    ASSERT_TRUE(machine.active());
    // An empty hive holds no key, so the path is empty and the message names both the file and the
    // key it read.
    EXPECT_EQ(DrummerHelpPath(DrummerHelp::Fill), "");
    const std::string unregistered = OpenDrummerHelp(nullptr, DrummerHelp::Fill);
    EXPECT_TRUE(contains(unregistered, "Grindelvosket.hlp")) << unregistered;
    EXPECT_TRUE(
        contains(unregistered, "InstallDir of HKEY_LOCAL_MACHINE\\Software\\Quorvane\\Grindelvosket\\2"))
        << unregistered;

    testing_support::TempFolder folder;
    // The Fill folder is never created, so the path is registered but its help file is missing.
    const std::string fill = folder.path() + "\\Fill";
    const char slice[] = "D:\\Slice";
    ASSERT_EQ(RegSetKeyValueA(HKEY_LOCAL_MACHINE, "Software\\Quorvane\\Grindelvosket\\2", "InstallDir",
                              REG_SZ, fill.c_str(), static_cast<DWORD>(fill.size() + 1)),
              ERROR_SUCCESS);
    EXPECT_EQ(DrummerHelpPath(DrummerHelp::Fill), fill + "\\Grindelvosket.hlp");
    EXPECT_EQ(OpenDrummerHelp(nullptr, DrummerHelp::Fill),
              MissingHelpFileMessage(fill + "\\Grindelvosket.hlp"));
    EXPECT_TRUE(
        contains(OpenDrummerHelp(nullptr, DrummerHelp::Fill), fill + "\\Grindelvosket.hlp is missing"));
    EXPECT_EQ(DrummerHelpPath(DrummerHelp::LoopSlice), "");
    // The key without the value is no help either.
    ASSERT_EQ(RegSetKeyValueA(HKEY_LOCAL_MACHINE, "Software\\Quorvane\\Vostrapellin\\2", "Other", REG_SZ,
                              slice, sizeof(slice)),
              ERROR_SUCCESS);
    EXPECT_EQ(DrummerHelpPath(DrummerHelp::LoopSlice), "");
    EXPECT_TRUE(contains(OpenDrummerHelp(nullptr, DrummerHelp::LoopSlice), "Vostrapellin.hlp"));
    // DrummerHelpPath does not check the folder, so a drive that may not exist still yields a
    // path.
    ASSERT_EQ(RegSetKeyValueA(HKEY_LOCAL_MACHINE, "Software\\Quorvane\\Vostrapellin\\2", "InstallDir", REG_SZ,
                              slice, sizeof(slice)),
              ERROR_SUCCESS);
    EXPECT_EQ(DrummerHelpPath(DrummerHelp::LoopSlice), "D:\\Slice\\Vostrapellin.hlp");
}

// The reader the shell starts for the manual is the user's: nothing ties
// it to the program (no job that ends it with the program), and the
// program's close leaves it running. Notepad stands in for the PDF reader
// the shell finds.
TEST(HelpCommandsTest, TheManualsReaderOutlivesTheProgram)
{
    testing_support::ClassesRootOverride classes;
    ASSERT_TRUE(classes.active());
    // The .pdf extension is pointed at a made-up type whose open command runs notepad on the file.
    const char type[] = "TembriTestPdf", command[] = "notepad.exe \"%1\"";
    ASSERT_EQ(RegSetKeyValueA(HKEY_CLASSES_ROOT, ".pdf", nullptr, REG_SZ, type, sizeof(type)), ERROR_SUCCESS);
    ASSERT_EQ(RegSetKeyValueA(HKEY_CLASSES_ROOT, "TembriTestPdf\\shell\\open\\command", nullptr, REG_SZ,
                              command, sizeof(command)),
              ERROR_SUCCESS);
    const std::string manual = testManual();
    ASSERT_TRUE(testing_support::writeFile(manual, "%PDF-1.4\n"));
    ASSERT_EQ(OpenManual(nullptr), "");

    // The reader: the notepad this process started.
    HANDLE reader = nullptr;
    HANDLE processes = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    ASSERT_NE(processes, INVALID_HANDLE_VALUE);
    PROCESSENTRY32 entry{};
    entry.dwSize = sizeof(entry);
    // Walks the snapshot to the first notepad whose parent is this process, opened with rights to
    // wait for it, end it and ask about its job.
    for (BOOL more = Process32First(processes, &entry); more && !reader;
         more = Process32Next(processes, &entry))
        if (entry.th32ParentProcessID == GetCurrentProcessId() &&
            _stricmp(entry.szExeFile, "notepad.exe") == 0)
            reader = OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE | PROCESS_QUERY_INFORMATION, FALSE,
                                 entry.th32ProcessID);
    CloseHandle(processes);
    ASSERT_NE(reader, nullptr) << "the shell started the reader";
    BOOL programInJob = FALSE;
    BOOL readerInJob = FALSE;
    ASSERT_TRUE(IsProcessInJob(GetCurrentProcess(), nullptr, &programInJob));
    ASSERT_TRUE(IsProcessInJob(reader, nullptr, &readerInJob));
    // Equal job membership shows the program put the reader in no job of its own beyond any the
    // test already runs in.
    EXPECT_EQ(readerInJob, programInJob) << "no job of the program's holds the reader";

    // EndDrummerHelp is what the program's close runs; a zero-time wait must then time out,
    // meaning the reader still runs.
    EndDrummerHelp(nullptr);
    EXPECT_EQ(WaitForSingleObject(reader, 0), static_cast<DWORD>(WAIT_TIMEOUT))
        << "the program's close leaves the reader running";
    // The test ends the reader itself and waits for it before deleting the manual the reader may
    // hold open.
    TerminateProcess(reader, 0);
    WaitForSingleObject(reader, 20000);
    CloseHandle(reader);
    DeleteFileA(manual.c_str());
}
