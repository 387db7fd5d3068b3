// Pending changes: appends, replacements and deletions as stored bytes.
#include "db/records/sdb.h"

#include "db/records/tests/record_test_support.h"
#include "testing/sandbox.h"

#include <gtest/gtest.h>

namespace {

using namespace Quorvane;
using namespace records_test;
using testing_support::readFile;
using testing_support::TempFolder;

constexpr uint32_t none = SDB_NO_PARENT;

// Each test starts on a newly created file. head() rebuilds the expected file head from this
// database's own uid.
class PendingChanges : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(db.Create(path.c_str(), kMagic)); }
    void TearDown() override { keepForReader(path); }
    Bytes head() { return headBytes(kMagic, db.GetDataBaseUID()); }

    TempFolder folder;
    std::string path = folder.file("edit.prs");
    TestDB db;
};

TEST_F(PendingChanges, AppendReplaceAndDeleteWriteFlaggedRecordsInPlace)
{
    EXPECT_EQ(readFile(path), head()) << "a new file holds only its head";
    const uint32_t port = addRecord(db, 0x50, none, "alpha");
    const uint32_t preset = addRecord(db, 0x81, port, "b");
    EXPECT_EQ(port, 0u);
    EXPECT_EQ(preset, 1u);
    // Appends go straight into the file in call order, each record flagged 0x01 as added.
    EXPECT_EQ(readFile(path),
              head() + recordBytes(0x01, 0x50, 0, none, "alpha") + recordBytes(0x01, 0x81, 1, 0, "b"));

    SDBNOTE changed;
    changed.id = port;
    changed.type = 0x51;
    changed.parent = none;
    // The size must match the body passed, here the six bytes of ALPHA!. A replacement may also
    // change the type.
    changed.size = 6;
    ASSERT_TRUE(db.ChangeNote(&changed, "ALPHA!"));
    ASSERT_TRUE(db.DeleteNoteByID(preset));
    EXPECT_TRUE(db.IsModified());
    // Old copies are marked in place: 0x80 is set on top of their 0x01. The replacement is
    // appended as a new added record, and the deleted record gets no new copy.
    EXPECT_EQ(readFile(path), head() + recordBytes(0x81, 0x50, 0, none, "alpha") +
                                  recordBytes(0x81, 0x81, 1, 0, "b") +
                                  recordBytes(0x01, 0x51, 0, none, "ALPHA!"));
    EXPECT_EQ(bodyOf(db, port), "ALPHA!");
    EXPECT_EQ(db.GetNoteByID(port)->type, 0x51);
    EXPECT_EQ(db.GetNoteByID(preset), nullptr);
}

// Another program that holds the file's folder open without letting others
// write it (a virus scanner, an indexer) leaves no flush of the folder to
// do: additions and their commit go on.
TEST_F(PendingChanges, AFolderAnotherProgramHoldsWithoutWriteSharingTakesAdditions)
{
    const std::wstring held(folder.path().begin(), folder.path().end());
    // FILE_FLAG_BACKUP_SEMANTICS is what lets CreateFileW open a folder. Sharing only reads keeps
    // anyone else from writing it while the handle is open.
    HANDLE otherProgram = CreateFileW(held.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    ASSERT_NE(otherProgram, INVALID_HANDLE_VALUE);
    const uint32_t port = addRecord(db, 0x50, none, "alpha");
    const uint32_t preset = addRecord(db, 0x81, port, "b");
    // Results are kept and checked only after the handle is closed. This way the commit and the
    // reopen both run while the folder is held, and a failing assertion cannot leave the handle
    // open.
    const int committed = db.Close(1);
    const int reopened = db.Open(path.c_str(), kMagic, 1);
    CloseHandle(otherProgram);
    EXPECT_EQ(port, 0u) << "db/records/xfile.cpp: FlushXFileFolder failed the addition's journal";
    EXPECT_EQ(preset, 1u);
    EXPECT_TRUE(committed);
    ASSERT_TRUE(reopened);
    EXPECT_EQ(bodyOf(db, port), "alpha");
    EXPECT_EQ(bodyOf(db, preset), "b");
}

TEST_F(PendingChanges, DeletingARecordMarksAllItsDescendants)
{
    const uint32_t root = addRecord(db, 1, none, "root");
    const uint32_t child = addRecord(db, 2, root, "child");
    const uint32_t grandchild = addRecord(db, 3, child, "grandchild");
    const uint32_t other = addRecord(db, 1, none, "other");
    const uint32_t late = addRecord(db, 2, root, "late child");
    // Committed first, so the deletes mark records flagged 0 and the expected bytes show 0x80
    // alone.
    ASSERT_TRUE(db.Commit());
    // Descendants are found by parent id, not by file position. late child, appended after other,
    // goes too.
    ASSERT_TRUE(db.DeleteNoteByID(root));
    for (uint32_t id : {root, child, grandchild, late})
        EXPECT_EQ(db.GetNoteByID(id), nullptr) << id;
    EXPECT_NE(db.GetNoteByID(other), nullptr);
    EXPECT_FALSE(db.DeleteNoteByID(root)) << "already deleted";
    EXPECT_FALSE(db.DeleteNoteByID(77)) << "no such record";
    EXPECT_EQ(readFile(path), head() + recordBytes(0x80, 1, root, none, "root") +
                                  recordBytes(0x80, 2, child, root, "child") +
                                  recordBytes(0x80, 3, grandchild, child, "grandchild") +
                                  recordBytes(0x00, 1, other, none, "other") +
                                  recordBytes(0x80, 2, late, root, "late child"));
    ASSERT_TRUE(db.DeleteAll());
    EXPECT_EQ(db.GetFirstNote(none, SDB_ANY_TYPE), nullptr);
}

TEST_F(PendingChanges, AppendsAndReplacementsThatCannotBeMadeFail)
{
    const uint32_t port = addRecord(db, 0x50, none, "port");
    // A failed append answers none instead of an id.
    EXPECT_EQ(addRecord(db, 0x81, 99, "orphan"), none) << "the parent must exist";
    ASSERT_TRUE(db.DeleteNoteByID(port));
    EXPECT_EQ(addRecord(db, 0x81, port, "orphan"), none) << "the parent must be live";

    SDBNOTE missing;
    missing.id = 42;
    EXPECT_FALSE(db.ChangeNote(&missing, nullptr));
    // The body is a one-byte length followed by its text, the form the codec reads.
    const uint32_t text = addRecord(db, 0x30, none, Bytes("\x02hi", 3));
    StringCodec wrongType(0x31, text, none, "new");
    EXPECT_FALSE(db.ChangeNote(&wrongType)) << "a codec replaces only records of its own type";
    StringCodec rightType(0x30, text, none, "new");
    EXPECT_TRUE(db.ChangeNote(&rightType));
    // The codec writes its own length prefix, 3 for new.
    EXPECT_EQ(bodyOf(db, text), Bytes("\x03new", 4));

    const Bytes before = readFile(path);
    SDBNOTE noBody;
    noBody.parent = none;
    noBody.size = 4;
    EXPECT_FALSE(db.AddNewNote(&noBody, nullptr)) << "a size without a body";
    EXPECT_EQ(readFile(path), before) << "a failed append leaves the file as it was";
}

TEST_F(PendingChanges, ACodecWritesItsBodyAndAFaultyOneIsCutBack)
{
    StringCodec codec(0xE0, 0, none, "Hibernation");
    ASSERT_TRUE(db.AddNewNote(&codec));
    EXPECT_EQ(codec.id, 0u);
    // The body is the length byte 0x0B, eleven, then the text.
    EXPECT_EQ(readFile(path), head() + recordBytes(0x01, 0xE0, 0, none, "\x0BHibernation"));

    const Bytes before = readFile(path);
    StringCodec faulty(0xE1, 0, codec.id, "short");
    // With sizeError set, the append fails and the file goes back to its earlier length, with no
    // entry left under the parent.
    faulty.sizeError = 3;
    EXPECT_FALSE(db.AddNewNote(&faulty)) << "the body written must be the size announced";
    EXPECT_EQ(readFile(path), before);
    EXPECT_EQ(db.GetFirstNote(codec.id, SDB_ANY_TYPE), nullptr);

    // ReadNote replaces the codec's parent 1234 with the record's own.
    StringCodec back(0xE0, codec.id, 1234);
    ASSERT_TRUE(db.ReadNote(&back));
    EXPECT_EQ(back.text, "Hibernation");
    EXPECT_EQ(back.parent, none) << "the parent comes from the record";
}

// Every write of an append or a replacement fails in turn: the file and the
// key table stay as they were, and the next change works.
TEST_F(PendingChanges, AWriteFailingInAnAppendOrReplacementCutsTheFileBack)
{
    const uint32_t kept = addRecord(db, 0x50, none, "kept");
    const Bytes before = readFile(path);
    // A replacement writes the new version (its header and body in one
    // write), then the old version's flags; an append writes one record.
    for (uint32_t n = 1; n <= 2; ++n) {
        SCOPED_TRACE(n);
        {
            ChangeHook hook(ChangeHook::Mode::FailOne, n);
            SDBNOTE changed = *db.GetNoteByID(kept);
            changed.size = 7;
            EXPECT_FALSE(db.ChangeNote(&changed, "changed"));
        }
        EXPECT_EQ(readFile(path), before);
        EXPECT_EQ(bodyOf(db, kept), "kept");
        // An append makes only one write, so it has no second write to fail.
        if (n == 2)
            continue;
        {
            ChangeHook hook(ChangeHook::Mode::FailOne, n);
            EXPECT_EQ(addRecord(db, 0x50, none, "new"), none);
        }
        EXPECT_EQ(readFile(path), before);
        // The record after kept in the table would be a failed append; null shows none was
        // entered.
        EXPECT_EQ(db.GetNoteByType(db.GetNoteByID(kept), SDB_ANY_TYPE), nullptr);
    }
    const uint32_t added = addRecord(db, 0x50, none, "new");
    ASSERT_NE(added, none);
    // The next append lands exactly where the file ended before, so the cut-back left no stray
    // bytes.
    EXPECT_EQ(readFile(path), before + recordBytes(0x01, 0x50, added, none, "new"));
}

} // namespace
