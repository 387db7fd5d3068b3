// The database functions over the library's one database.
#include "db/library/library_state.h"
#include "db/library/stavrund_functions.h"

#include "base/message_box.h"
#include "base/system_error_text.h"
#include "db/dialogs/dialog_ids.h"
#include "db/dialogs/tests/dialog_driver.h"
#include "db/equipment/equipment_records.h"
#include "db/records/xfile.h"
#include "data/song.h"
#include "data/track.h"
#include "db/equipment/tests/equipment_test_support.h"
#include "db/equipment/tests/song_fixture.h"
#include "db/records/tests/failing_reads.h"
#include "sound/asp_registry.h"
#include "sound/module_keys.h"
#include "testing/realtime_counters.h"
#include "testing/sandbox.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

using namespace Quorvane;
using namespace dialogs_test;

namespace {

// DatabaseFileOf replaces only a dot that comes after the last slash. In "Two.Dots.exe" the last
// dot leads "exe", which becomes "prs". In "Tembri 1.0\\Program" the dot lies before the slash, so
// ".prs" is appended. An empty path gives an empty name.
TEST(DatabaseFile, OnlyTheFileNamesExtensionIsReplaced)
{
    EXPECT_EQ(DatabaseFileOf("C:\\Tembri\\Rallimoth.exe"), "C:\\Tembri\\Rallimoth.prs");
    EXPECT_EQ(DatabaseFileOf("C:\\Tembri\\Two.Dots.exe"), "C:\\Tembri\\Two.Dots.prs");
    EXPECT_EQ(DatabaseFileOf("C:\\Tembri 1.0\\Program"), "C:\\Tembri 1.0\\Program.prs");
    EXPECT_EQ(DatabaseFileOf(""), "");
}

// A damaged database beside the program is kept aside, the user is told
// with the database error message, and a new database starts: its set-up
// runs as on a first start.
TEST(LibraryStart, ADamagedDatabaseIsKeptAsideAndTheUserToldBeforeANewOneStarts)
{
    testing_support::TempFolder folder;
    const std::string name = testing_support::uniqueName("Program");
    const std::string program = folder.file(name + ".exe"), file = folder.file(name + ".prs");
    // A port record and no root record.
    const std::string damaged = equipment_test::u32(kEquipmentMagic) + std::string(16, '\x07') +
                                equipment_test::recordBytes(0, 0x50, 3, SDB_NO_PARENT, "synth");
    // The damaged file stands at the database's own name before the library starts, so opening it
    // is what finds the damage.
    ASSERT_TRUE(testing_support::writeFile(file, damaged));
    std::vector<std::string> shown;
    bool newFileWhenTold = true;
    // Each message is recorded as text, caption and type, and the hook notes whether the database
    // file exists at the moment of telling. The last message decides the value.
    setMessageBoxHook([&](HWND, const char *text, const char *caption, UINT type) {
        shown.push_back(std::string(text) + "|" + caption + "|" + std::to_string(type));
        newFileWhenTold = testing_support::fileExists(file);
        return IDOK;
    });
    // The constructor keeps the damaged file aside and makes a new one; its result of 2 is what
    // sets the first-time flag.
    StavrundAttach(program.c_str(), GetModuleHandleA(nullptr));
    setMessageBoxHook({});
    // The caption is the program's name with its folder and extension stripped by StavrundAttach.
    // The one message comes from the kept-aside callback, not from the later result checks.
    EXPECT_EQ(shown, std::vector<std::string>{"Equipment DataBase error.\nThe database " + file +
                                              " is damaged: it was kept as " + file +
                                              ".damaged, and a new database was started.|" + name + "|" +
                                              std::to_string(MB_OK | MB_ICONSTOP)});
    EXPECT_TRUE(newFileWhenTold) << "told once the new database stands, so that what it says holds";
    EXPECT_EQ(testing_support::readFile(file + ".damaged"), damaged);
    ASSERT_NE(StavrundDatabase(), nullptr);
    EXPECT_TRUE(StavrundDatabase()->IsOpened());
    // A new database holds exactly one live record, its root.
    EXPECT_EQ(equipment_test::liveRecords(*StavrundDatabase()).size(), 1u) << "the new root record";
    EXPECT_EQ(StavrundFirstTime(), 1);
    // Detach drops the database and clears the flag, so the next test's attach starts from
    // nothing.
    StavrundDetach();
}

// A damaged database whose new file cannot be made (a journal left beside
// it that another program holds, so that it cannot be moved aside) goes
// back to its name as it stood, and the user is told why; once the journal
// is let go, the next start keeps the damaged file aside and starts anew.
TEST(LibraryStart, ADamagedDatabaseWhoseNewFileCannotBeMadeIsPutBackAndTheUserToldWhy)
{
    testing_support::TempFolder folder;
    const std::string name = testing_support::uniqueName("Program");
    const std::string program = folder.file(name + ".exe"), file = folder.file(name + ".prs");
    const std::string damaged = equipment_test::u32(kEquipmentMagic) + std::string(16, '\x07') +
                                equipment_test::recordBytes(0, 0x50, 3, SDB_NO_PARENT, "synth");
    ASSERT_TRUE(testing_support::writeFile(file, damaged));
    const std::string journal = file + ".journal", leftJournal = "left by an older file";
    ASSERT_TRUE(testing_support::writeFile(journal, leftJournal));
    // This handle shares only reading, so the library can neither write the journal nor move it
    // aside while the handle is open. Making the new database therefore fails.
    HANDLE otherProgram = CreateFileA(journal.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(otherProgram, INVALID_HANDLE_VALUE);
    std::vector<std::string> shown;
    setMessageBoxHook([&](HWND, const char *text, const char *caption, UINT) {
        shown.push_back(std::string(text) + "|" + caption);
        return IDOK;
    });
    // With result 0 and damagedNotReplaced set, StavrundAttach takes its first branch. Since
    // nothing was kept aside, the message says the file stands under its own name.
    StavrundAttach(program.c_str(), GetModuleHandleA(nullptr));
    const bool opened = StavrundDatabase() && StavrundDatabase()->IsOpened();
    // Detach comes before the journal is let go, so the second attach below is a fresh start that
    // finds the journal free.
    StavrundDetach();
    CloseHandle(otherProgram);
    EXPECT_EQ(testing_support::readFile(file), damaged)
        << "constructor (file name, version, long& result): opens or creates the database (below); `result` "
           "is 0 when neither worked\ndb/equipment/tembri_db.cpp: the damaged file was moved aside and no "
           "database stood at its name once the new one could not be made";
    // Nothing is left aside after a failed replacement: the damaged bytes and the left journal are
    // both where they were.
    EXPECT_FALSE(testing_support::fileExists(file + ".damaged"));
    EXPECT_EQ(testing_support::readFile(journal), leftJournal);
    EXPECT_FALSE(opened);
    EXPECT_EQ(shown,
              std::vector<std::string>{"Equipment DataBase error.\nThe database " + file +
                                       " is damaged, and no new database could be made in its place:\n"
                                       "Another program holds it.\nIt stands under its own name again, "
                                       "as it was.|" +
                                       name});

    // Let go, the journal and the damaged file are kept aside and a new
    // database starts.
    shown.clear();
    // The hook from above is still installed, so this start's message is caught too; the hook is
    // removed right after.
    StavrundAttach(program.c_str(), GetModuleHandleA(nullptr));
    setMessageBoxHook({});
    ASSERT_NE(StavrundDatabase(), nullptr);
    EXPECT_TRUE(StavrundDatabase()->IsOpened());
    EXPECT_EQ(StavrundFirstTime(), 1);
    StavrundDetach();
    // On this start the damaged file is kept aside and one message tells of it, the same as in the
    // simpler test above.
    EXPECT_EQ(testing_support::readFile(file + ".damaged"), damaged);
    EXPECT_EQ(shown, std::vector<std::string>{"Equipment DataBase error.\nThe database " + file +
                                              " is damaged: it was kept as " + file +
                                              ".damaged, and a new database was started.|" + name});
}

// Every write of one file past its head fails for want of space: a new
// database's file is made, but its root record cannot be written.
class RootRecordRefused {
public:
    // The file name sits in a static member because the change hook is a plain function with no
    // context, so only one instance can be meaningful at a time. Copying is deleted so that the
    // hook is removed exactly once.
    explicit RootRecordRefused(std::string file)
    {
        s_file = std::move(file);
        SetXFileChangeHook(change);
    }
    ~RootRecordRefused() { SetXFileChangeHook(nullptr); }
    RootRecordRefused(const RootRecordRefused &) = delete;
    RootRecordRefused &operator=(const RootRecordRefused &) = delete;

private:
    static uint32_t change(const XFileChangeInfo &info)
    {
        // A change the hook lets through returns the full count asked for. Writes in the head,
        // other kinds of change, and other files (compared without case, as Windows paths are)
        // pass untouched.
        if (info.change != XFileChange::Write || info.offset < SDB_HEAD_SIZE ||
            _stricmp(info.file, s_file.c_str()) != 0)
            return info.count;
        // Answering 0 with ERROR_DISK_FULL set makes the write fail, and the library takes that as
        // the reason it reports.
        SetLastError(ERROR_DISK_FULL);
        return 0;
    }
    static inline std::string s_file;
};

// A new database is told of only once it stands: when its root record
// cannot be written, the file made for it goes, a damaged database it was
// to replace stands under its own name again, and the user hears once what
// happened and why.
TEST(LibraryStart, ANewDatabaseWhoseRootRecordCannotBeWrittenIsNotAnnounced)
{
    const std::string damaged = equipment_test::u32(kEquipmentMagic) + std::string(16, '\x07') +
                                equipment_test::recordBytes(0, 0x50, 3, SDB_NO_PARENT, "synth");
    const std::string diskFull = FileErrorText(ERROR_DISK_FULL);
    struct Case {
        const char *name;
        bool wasDamaged;
        // What the user is told, after the file's name.
        std::string told;
    };
    // With a damaged file, StavrundAttach reaches its damagedNotReplaced branch. With no file,
    // result 0 and nothing held lead to the cannot-read message, whose opening differs as chosen
    // below.
    const Case cases[] = {
        {"a damaged database", true,
         " is damaged, and no new database could be made in its place:\n" + diskFull +
             "\nIt stands under its own name again, as it was."},
        {"no database yet", false, ".\n" + diskFull + "\nNothing in it was changed or moved."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        testing_support::TempFolder folder;
        const std::string name = testing_support::uniqueName("Program");
        const std::string program = folder.file(name + ".exe"), file = folder.file(name + ".prs");
        if (c.wasDamaged) {
            ASSERT_TRUE(testing_support::writeFile(file, damaged));
        }
        std::vector<std::string> shown;
        setMessageBoxHook([&](HWND, const char *text, const char *, UINT) {
            shown.push_back(text);
            return IDOK;
        });
        {
            RootRecordRefused refused(file);
            StavrundAttach(program.c_str(), GetModuleHandleA(nullptr));
        }
        setMessageBoxHook({});
        // The database object exists though it did not open. Its result was not 2, so the
        // first-time flag stays 0.
        ASSERT_NE(StavrundDatabase(), nullptr);
        EXPECT_FALSE(StavrundDatabase()->IsOpened());
        EXPECT_EQ(StavrundFirstTime(), 0);
        StavrundDetach();
        const std::string opening = c.wasDamaged ? "Equipment DataBase error.\nThe database " + file
                                                 : "Cannot read the database " + file;
        EXPECT_EQ(shown, std::vector<std::string>{opening + c.told})
            << "db/equipment/tembri_db.cpp: a new database was told of before its root record was written";
        // The file made for the new database is gone, so the file exists only where a damaged one
        // stood before.
        EXPECT_EQ(testing_support::fileExists(file), c.wasDamaged);
        if (c.wasDamaged) {
            EXPECT_EQ(testing_support::readFile(file), damaged) << "as it stood";
        }
        EXPECT_FALSE(testing_support::fileExists(file + ".damaged"));
    }
}

// A database that cannot be read (here a read fails part-way) is no damage:
// the user is told that it cannot be read and why, and nothing is moved
// aside or made in its place.
TEST(LibraryStart, ADatabaseThatCannotBeReadIsLeftWhereItIsAndTheUserToldWhy)
{
    testing_support::TempFolder folder;
    const std::string name = testing_support::uniqueName("Program");
    const std::string program = folder.file(name + ".exe"), file = folder.file(name + ".prs");
    // A first attach makes a fresh database and Close(1) commits its root record, giving a real
    // file whose bytes the failing-read case can be measured against.
    StavrundAttach(program.c_str(), GetModuleHandleA(nullptr));
    ASSERT_NE(StavrundDatabase(), nullptr);
    ASSERT_TRUE(StavrundDatabase()->IsOpened());
    ASSERT_EQ(StavrundDatabase()->Close(1), 1);
    StavrundDetach();
    const std::string stored = testing_support::readFile(file);
    ASSERT_GT(stored.size(), 40u);

    std::vector<std::string> shown;
    setMessageBoxHook([&](HWND, const char *text, const char *caption, UINT type) {
        shown.push_back(std::string(text) + "|" + caption + "|" + std::to_string(type));
        return IDOK;
    });
    {
        // The failing-read hook is set at a point inside the stored bytes and lasts only for this
        // block, so the next attach reads normally.
        records_test::FailingReads failing(file, uint32_t(stored.size()) - 3);
        StavrundAttach(program.c_str(), GetModuleHandleA(nullptr));
    }
    setMessageBoxHook({});
    // This is the cannot-read branch of StavrundAttach. Its opening differs from the damaged-file
    // message, and it states that nothing was moved.
    EXPECT_EQ(shown, std::vector<std::string>{"Cannot read the database " + file + ".\nRead fault.\n" +
                                              "Nothing in it was changed or moved.|" + name + "|" +
                                              std::to_string(MB_OK | MB_ICONSTOP)});
    ASSERT_NE(StavrundDatabase(), nullptr);
    EXPECT_FALSE(StavrundDatabase()->IsOpened());
    EXPECT_EQ(StavrundFirstTime(), 0);
    // Neither the file's bytes change nor is anything kept aside, because a read failure is not
    // treated as damage.
    EXPECT_EQ(testing_support::readFile(file), stored);
    EXPECT_FALSE(testing_support::fileExists(file + ".damaged"));
    StavrundDetach();

    // Once the disk reads again, the database opens as it was.
    StavrundAttach(program.c_str(), GetModuleHandleA(nullptr));
    // The file already existed, so this open's result is not 2 and no first start is seen.
    EXPECT_TRUE(StavrundDatabase()->IsOpened());
    EXPECT_EQ(StavrundFirstTime(), 0);
    StavrundDetach();
}

// A database file another program holds (it lets nobody write it) is left
// where it is and the user told why; one that another open of the database
// holds is that open's (a second start of the program), and nothing is said.
TEST(LibraryStart, ADatabaseAnotherProgramHoldsIsToldButNotOneHeldByAnotherOpen)
{
    testing_support::TempFolder folder;
    const std::string name = testing_support::uniqueName("Program");
    const std::string program = folder.file(name + ".exe"), file = folder.file(name + ".prs");
    // An attach and detach here only create the database file for the holds below.
    StavrundAttach(program.c_str(), GetModuleHandleA(nullptr));
    StavrundDetach();
    std::vector<std::string> shown;
    setMessageBoxHook([&](HWND, const char *text, const char *, UINT) {
        shown.push_back(text);
        return IDOK;
    });
    // A foreign handle that shares only reading keeps the library from opening the file for
    // writing. This start is told, as the first of the two cases.
    HANDLE otherProgram =
        CreateFileA(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(otherProgram, INVALID_HANDLE_VALUE);
    StavrundAttach(program.c_str(), GetModuleHandleA(nullptr));
    EXPECT_FALSE(StavrundDatabase()->IsOpened());
    StavrundDetach();
    CloseHandle(otherProgram);
    long result = 0;
    // An open of the database in this process holds the file. The next attach sees RefusedAsHeld
    // and stays silent, which is why only one message is expected.
    CTembriDB firstStart(file.c_str(), kEquipmentVersion, result);
    ASSERT_NE(result, 0);
    StavrundAttach(program.c_str(), GetModuleHandleA(nullptr));
    EXPECT_FALSE(StavrundDatabase()->IsOpened());
    StavrundDetach();
    setMessageBoxHook({});
    EXPECT_EQ(shown,
              std::vector<std::string>{"Cannot read the database " + file +
                                       ".\nAnother program holds it.\nNothing in it was changed or moved."});
}

// The library started for a program in a private folder.
class Library : public ::testing::Test {
protected:
    // Each test gets a uniquely named program in a new folder, so its database file and its
    // settings key collide with no other test's.
    void SetUp() override
    {
        name = testing_support::uniqueName("Program");
        program = folder.file(name + ".exe");
        StavrundAttach(program.c_str(), GetModuleHandleA(nullptr));
    }
    void TearDown() override
    {
        equipment_test::keepForReader(database());
        StavrundDetach();
        // This removes the settings key that setCommitDialogOption may have made for this
        // program's name.
        RegDeleteTreeA(HKEY_CURRENT_USER, ("Software\\Quorvane\\" + name).c_str());
    }
    std::string database() const { return folder.file(name + ".prs"); }
    // CDBCommitModifications reads this value: 0 skips the commit dialog, and any other value asks
    // it.
    void setCommitDialogOption(DWORD value)
    {
        HKEY key = nullptr;
        const std::string options = "Software\\Quorvane\\" + name + "\\Options";
        ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, options.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                                  nullptr),
                  ERROR_SUCCESS);
        RegSetValueExA(key, "DBCommitDialog", 0, REG_DWORD, reinterpret_cast<const BYTE *>(&value),
                       sizeof(value));
        RegCloseKey(key);
    }

    testing_support::TempFolder folder;
    std::string name, program;
};

TEST_F(Library, TheFirstStartCreatesTheDatabaseAndIsSeenOnce)
{
    EXPECT_TRUE(testing_support::fileExists(database()));
    // The set-up dialog shows once; the user cancels it.
    EXPECT_EQ(
        runScripted("Equipment DataBase", [] { return INT_PTR(CDBCheckFirstTime(30)); }, {[](HWND dialog) {
                        EXPECT_NE(GetDlgItem(dialog, IDC_FIRST_TIMEBASE), nullptr);
                        click(dialog, IDCANCEL);
                    }}),
        1);
    // The flag was cleared by the first call, so the dialog does not show again.
    EXPECT_EQ(CDBCheckFirstTime(30), 0);
    // Once its root record is committed, the database is no longer new.
    setCommitDialogOption(0);
    CDBCommitModifications();
    StavrundDetach();
    // After the commit the file exists when the library starts, so the constructor does not report
    // a new database.
    StavrundAttach(program.c_str(), GetModuleHandleA(nullptr));
    EXPECT_EQ(CDBCheckFirstTime(30), 0) << "the file was there";
}

TEST_F(Library, IOParametersDefaultToTheDirectSoundProviderAndTheAudioFolder)
{
    IOPARAMS params;
    // With nothing stored, the answer is the defaults: the DirectSound provider at port 0, and an
    // Audio folder under the program's folder that is made as well.
    ASSERT_EQ(CDBGetIOParams(&params), 1);
    char product[MAX_PATH] = {};
    ASSERT_TRUE(SndGetASPProductName(params.asp, product));
    EXPECT_STREQ(product, "DirectSound");
    EXPECT_EQ(params.aspPort, 0);
    EXPECT_EQ(std::string(params.strings[IOSTR_WAVEDIR]), folder.path() + "\\Audio\\");
    EXPECT_EQ(GetFileAttributesA((folder.path() + "\\Audio").c_str()) & FILE_ATTRIBUTE_DIRECTORY,
              DWORD(FILE_ATTRIBUTE_DIRECTORY));
    EXPECT_STREQ(params.strings[IOSTR_VSTDIR1], "C:\\Program Files\\Steinberg\\VstPlugins");
    // The records are queried under the database lock, and no top-level RT_IOPARAMS record exists
    // yet.
    StavrundDatabase()->Lock();
    EXPECT_EQ(StavrundDatabase()->GetFirstNote(SDB_NO_PARENT, RT_IOPARAMS), nullptr)
        << "defaults are not stored";
    StavrundDatabase()->Unlock();

    // A changed value is stored by CDBSetIOParams and read back in place of the defaults.
    params.sampleRate = 22050;
    ASSERT_EQ(CDBSetIOParams(&params), 1);
    IOPARAMS stored;
    ASSERT_EQ(CDBGetIOParams(&stored), 1);
    EXPECT_EQ(stored.sampleRate, 22050);
}

TEST_F(Library, WithoutADirectSoundProviderTheDefaultsFail)
{
    char path[MAX_PATH] = {};
    long index = -1;
    char product[MAX_PATH] = {};
    // The provider's index and module path are found first, so that its registration can be put
    // back afterwards.
    for (long i = 0; SndGetASPProductName(i, product); ++i)
        if (std::string(product) == "DirectSound")
            index = i;
    ASSERT_GE(index, 0);
    ASSERT_TRUE(SndGetASPModuleName(index, path));
    // Without the provider both calls fail: CDBGetIOParams has no stored record to fall back on,
    // and CDBGetDefaultASP finds no provider.
    UnregisterModuleValue(kStreamProviderKey, "DirectSound");
    IOPARAMS params;
    EXPECT_EQ(CDBGetIOParams(&params), 0);
    EXPECT_EQ(CDBGetDefaultASP(&params), 0);
    // The registration is restored so that later tests find the provider again.
    RegisterModulePath(kStreamProviderKey, "DirectSound", path);
    EXPECT_EQ(CDBGetDefaultASP(&params), 1);
}

TEST_F(Library, CommitAsksUnlessTheOptionIsOffAndLeavesAnUnmodifiedDatabaseAlone)
{
    IOPARAMS params;
    // Storing the parameters leaves the database modified, which the commit needs in order to do
    // anything.
    ASSERT_EQ(CDBGetIOParams(&params), 1);
    ASSERT_EQ(CDBSetIOParams(&params), 1);
    const DBUID before = StavrundDatabase()->GetDataBaseUID();

    // The user answers "No" in the commit dialog: nothing is committed.
    runScripted("Equipment DataBase", [] { return CDBCommitModifications(), INT_PTR(0); }, {[](HWND dialog) {
                    EXPECT_NE(GetDlgItem(dialog, IDC_COMMIT_COUNTDOWN), nullptr);
                    click(dialog, IDCANCEL);
                }});
    // A cancel in the commit dialog returns before the id changes or the database closes.
    EXPECT_TRUE(StavrundDatabase()->IsOpened());
    EXPECT_TRUE(StavrundDatabase()->IsModified());

    setCommitDialogOption(0);
    CDBCommitModifications();
    EXPECT_FALSE(StavrundDatabase()->IsOpened()) << "closed after the commit";
    StavrundDetach();
    long result = 0;
    {
        // The file is opened directly here: result 1 is an existing database, and it carries the
        // new id that was set before the close.
        CTembriDB db(database().c_str(), kEquipmentVersion, result);
        ASSERT_EQ(result, 1);
        EXPECT_FALSE(db.IsModified());
        EXPECT_TRUE(db.GetDataBaseUID() != before) << "a new database id";
        IOPARAMS stored;
        EXPECT_EQ(db.GetIOParams(&stored), 1);
    }

    // Nothing has changed since this attach, so the commit returns before the dialog and the
    // file's bytes stay as they are.
    StavrundAttach(program.c_str(), GetModuleHandleA(nullptr));
    const std::string bytes = testing_support::readFile(database());
    CDBCommitModifications();
    EXPECT_TRUE(StavrundDatabase()->IsOpened()) << "nothing to commit";
    EXPECT_EQ(testing_support::readFile(database()), bytes);
}

// A commit that cannot be written (here its journal cannot be made) tells
// the user with the database error message, what was not saved and why;
// the file keeps the records it held, and the changes stay pending in it.
TEST_F(Library, AFailedCommitTellsTheUserAndKeepsTheFileAsItWas)
{
    // The root record is committed first, so that the failed commit below has an existing file
    // whose records it must keep.
    setCommitDialogOption(0);
    CDBCommitModifications(); // the new database's root record
    StavrundDetach();
    StavrundAttach(program.c_str(), GetModuleHandleA(nullptr));
    IOPARAMS params;
    ASSERT_EQ(CDBGetIOParams(&params), 1);
    ASSERT_EQ(CDBSetIOParams(&params), 1);
    const std::string pending = testing_support::readFile(database());
    std::vector<std::string> shown;
    setMessageBoxHook([&](HWND, const char *text, const char *, UINT) {
        shown.push_back(text);
        return IDOK;
    });
    // Every Create change fails, so the commit's journal cannot be made while other changes pass.
    SetXFileChangeHook([](const XFileChangeInfo &change) -> uint32_t {
        return change.change == XFileChange::Create ? 0 : change.count;
    });
    CDBCommitModifications();
    SetXFileChangeHook(nullptr);
    setMessageBoxHook({});
    // ShowDBFailure joins the library's error text, the message from CDBCommitModifications, and
    // the reason taken from the database.
    EXPECT_EQ(shown,
              std::vector<std::string>{"Equipment DataBase error.\nThe changes to the database " +
                                       database() + " were not saved: they stay pending in it.\nThe file " +
                                       database() + ".journal could not be written: Write fault."});
    // Only the first 20 bytes may differ, where the new id was written before the close; the
    // remaining bytes are as they were.
    EXPECT_EQ(testing_support::readFile(database()).substr(20), pending.substr(20)) << "beside a new id";
    EXPECT_FALSE(testing_support::fileExists(database() + ".journal"));

    // A commit that works says nothing.
    StavrundAttach(program.c_str(), GetModuleHandleA(nullptr));
    // The vector is not cleared, so the size staying at 1 means the successful commit added no
    // message.
    ASSERT_EQ(CDBSetIOParams(&params), 1);
    setMessageBoxHook([&](HWND, const char *text, const char *, UINT) {
        shown.push_back(text);
        return IDOK;
    });
    CDBCommitModifications();
    setMessageBoxHook({});
    EXPECT_EQ(shown.size(), 1u);
}

TEST_F(Library, ItemsAreHandedOutForTheirKindsOnly)
{
    // Type 3 is none of the three template types, so the switch falls through to null. An item
    // that is handed out is released.
    EXPECT_EQ(CDBGetITembriTemplate(3, 0), nullptr);
    ITembriTemplate *templates = CDBGetITembriTemplate(ITembriTemplate::TT_SYSEX, 0);
    ASSERT_NE(templates, nullptr);
    templates->Release();
    EXPECT_EQ(CDBGetITembriPort(10, 0), nullptr);

    CTembriDB *db = StavrundDatabase();
    // The port record is top-level and the preset is its child; both are added under the database
    // lock.
    PORTNOTE port(0x61);
    PRESETNOTE preset(RT_PRESET_AEFF, 0, 0);
    db->Lock();
    ASSERT_TRUE(db->AddNewNote(&port));
    preset.parent = port.id;
    ASSERT_TRUE(db->AddNewNote(&preset));
    db->Unlock();
    ITembriPreset *presets = CDBGetITembriPreset(port.id, 0);
    ASSERT_NE(presets, nullptr);
    presets->Release();
    // The preset's record has a parent, so its type reads as 0 and it gets no item.
    EXPECT_EQ(CDBGetITembriPreset(preset.id, 0), nullptr) << "a preset record is not a port";
    // An id that matches no record also yields null.
    EXPECT_EQ(CDBGetITembriPreset(0xABCDEF, 0), nullptr);
}

TEST_F(Library, WithoutADatabaseEveryFunctionAnswersNothing)
{
    // After Detach, StavrundDatabase is null, so every function returns 0 or null before doing
    // anything, and the commit does nothing.
    StavrundDetach();
    IOPARAMS params;
    EXPECT_EQ(CDBGetIOParams(&params), 0);
    EXPECT_EQ(CDBSetIOParams(&params), 0);
    EXPECT_EQ(CDBGetDefaultASP(&params), 0);
    EXPECT_EQ(CDBCheckFirstTime(30), 0);
    EXPECT_EQ(CDBGetITembriTemplate(0, 0), nullptr);
    EXPECT_EQ(CDBGetITembriPort(0, 0), nullptr);
    CDBCommitModifications();
}

TEST_F(Library, TheLibrarysStringsAreShownAsErrorsAndQuestions)
{
    std::string text, caption;
    UINT type = 0;
    setMessageBoxHook([&](HWND, const char *t, const char *c, UINT ty) {
        text = t;
        caption = c;
        type = ty;
        return IDYES;
    });
    // The caption is the program's name, and the message is an error box with a stop icon.
    // DBQuestion answers 1 when the box returns IDYES.
    DBErrorBox(IDS_DATABASE_ERROR);
    EXPECT_EQ(text, "Equipment DataBase error.");
    EXPECT_EQ(caption, name);
    EXPECT_EQ(type, UINT(MB_OK | MB_ICONSTOP));
    EXPECT_EQ(DBQuestion(IDS_REPLACE_TEMPLATE), 1);
    EXPECT_EQ(text, "Replace existing template.\nAre you sure?");
    EXPECT_EQ(type, UINT(MB_YESNO | MB_ICONQUESTION));
    setMessageBoxHook({});
}

} // namespace

namespace {

// The other thread is seen to begin its wait for the lock; it can only end
// once the item lets go.
TEST_F(Library, AnItemMadeWithTheLockKeepsOtherThreadsWaitingUntilItsRelease)
{
    // Lock 1 makes the item hold the database lock until its Release.
    ITembriPort *port = CDBGetITembriPort(ITembriPort::OWN_SYNTHS, 1);
    ASSERT_NE(port, nullptr);
    struct Shared {
        HANDLE done;
        HANDLE waiting;
        int answer = -1;
    } shared{CreateEventA(nullptr, TRUE, FALSE, nullptr), CreateEventA(nullptr, TRUE, FALSE, nullptr)};
    HANDLE thread = CreateThread(
        nullptr, 0,
        [](void *user) -> DWORD {
            auto *s = static_cast<Shared *>(user);
            testing_support::RealTimeCounter counter;
            // Told as its wait without a bound (the lock's) begins; an
            // event set by the watch is no wait.
            counter.watchWaits(
                [](void *waiting, const void *, DWORD timeoutMs) {
                    if (timeoutMs == INFINITE)
                        SetEvent(static_cast<HANDLE>(waiting));
                },
                s->waiting);
            IOPARAMS params;
            s->answer = CDBSetIOParams(&params);
            counter.watchWaits(nullptr, nullptr);
            SetEvent(s->done);
            return 0;
        },
        &shared, 0, nullptr);
    HANDLE either[2] = {shared.waiting, shared.done};
    // The thread must be seen waiting before it is done. It would finish first only if the item
    // did not hold the lock.
    EXPECT_EQ(WaitForMultipleObjects(2, either, FALSE, 10000), DWORD(WAIT_OBJECT_0)) << "waits for the lock";
    EXPECT_EQ(WaitForSingleObject(shared.done, 0), DWORD(WAIT_TIMEOUT)) << "waits for the lock";
    // Releasing the item frees the lock, so the thread's CDBSetIOParams can finish with 1.
    port->Release();
    EXPECT_EQ(WaitForSingleObject(shared.done, 10000), DWORD(WAIT_OBJECT_0));
    EXPECT_EQ(shared.answer, 1);
    // The thread uses shared on this stack frame, so the test waits for it to end before closing
    // the handles and returning.
    WaitForSingleObject(thread, 10000);
    CloseHandle(thread);
    CloseHandle(shared.done);
    CloseHandle(shared.waiting);
}

} // namespace

namespace {

TEST_F(Library, SongFilesAndChoosersGoThroughTheLibrarysDatabase)
{
    equipment_test::TestSong song;
    song->InsertNewTrack(TRACK_MIDI, -1, 0)->SetName("Kept");
    const std::string file = folder.file("Song.tsng");
    // The same version and tag are used for saving and opening, so the file's application record
    // is the one looked for. No application data is passed.
    ASSERT_EQ(CDBSaveSong(song.get(), file.c_str(), 0x10000, "Probe", nullptr), 1);
    equipment_test::TestSong back;
    ASSERT_EQ(CDBOpenSong(back.get(), file.c_str(), 0x10000, "Probe", nullptr), 1);
    const CTrack *track = back->GetNextTrack(TRACK_MIDI, nullptr);
    ASSERT_NE(track, nullptr);
    EXPECT_STREQ(track->name, "Kept");

    // A null descriptor is refused at once, before any dialog shows.
    EXPECT_EQ(CDBChooseOut(nullptr, nullptr), 0);
    PORTDESCR chosen;
    // Cancelling a chooser answers 0 and leaves chosen unused.
    EXPECT_EQ(runScripted("Select MIDI Effect", [&] { return INT_PTR(CDBChooseMEff(&chosen)); },
                          {[](HWND dialog) { click(dialog, IDCANCEL); }}),
              0);
    EXPECT_EQ(runScripted("SysEx Templates",
                          [&] {
                              return INT_PTR(CDBChooseTemplate(ITembriTemplate::TT_SYSEX, song.get(), nullptr,
                                                               0, nullptr, nullptr));
                          },
                          {[](HWND dialog) { click(dialog, IDCANCEL); }}),
              0);

    // With the database gone, both the song functions and the choosers answer 0.
    StavrundDetach();
    EXPECT_EQ(CDBSaveSong(song.get(), file.c_str(), 0x10000, "Probe", nullptr), 0);
    EXPECT_EQ(CDBChooseMEff(&chosen), 0);
}

} // namespace
