// Opening or creating the equipment database and its stored I/O parameters.
#include "db/equipment/tembri_db.h"

#include "db/equipment/equipment_records.h"
#include "db/equipment/tests/equipment_test_support.h"
#include "db/records/tests/failing_reads.h"
#include "db/records/tests/zero_runs.h"
#include "testing/sandbox.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

using namespace Quorvane;
using namespace equipment_test;
using KeptAsideNotice = CTembriDB::KeptAsideNotice;

namespace {

// The body a new database gives its root record: the title, an empty string, four 32-bit values
// and an empty blob, in that order.
const Bytes kRootBody =
    shortString("Tembri 1.0 Main DB") + shortString("") + u32(0x10000) + u32(0) + u32(0) + u32(0) + blob("");

TEST(EquipmentDatabase, AMissingFileIsCreatedWithARootRecord)
{
    DatabaseFolder folder;
    long result = -1;
    auto db = folder.open(result);
    // 2 means the file was created, 1 that an existing file was opened, as the reopen below shows.
    ASSERT_EQ(result, 2);
    const std::vector<Record> records = liveRecords(*db);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].type, RT_ROOT);
    EXPECT_EQ(records[0].parent, SDB_NO_PARENT);
    EXPECT_EQ(records[0].body, kRootBody);
    // A file starts with the four bytes TPRS.
    EXPECT_EQ(testing_support::readFile(folder.path()).substr(0, 4), "TPRS");
    // Closed and released before reopening, since a file held by another open is refused, as a
    // later test shows.
    ASSERT_EQ(db->Close(1), 1);
    db.reset();

    auto again = folder.open(result);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(liveRecords(*again).size(), 1u);
}

// A file written through CSDB with kEquipmentMagic, holding one non-root record and no root, opens
// as created (2) with that record gone and a root put in.
TEST(EquipmentDatabase, AFileWithoutARootRecordIsEmptiedAndGivenOne)
{
    DatabaseFolder folder;
    folder.damagedOnPurpose();
    {
        CSDB raw;
        ASSERT_TRUE(raw.Create(folder.path().c_str(), kEquipmentMagic));
        raw.Lock();
        SDBNOTE note;
        note.type = 0x50;
        note.parent = SDB_NO_PARENT;
        note.size = 3;
        ASSERT_TRUE(raw.AddNewNote(&note, "abc"));
        raw.Unlock();
        ASSERT_EQ(raw.Close(1), 1);
    }
    long result = -1;
    auto db = folder.open(result);
    EXPECT_EQ(result, 2);
    const std::vector<Record> records = liveRecords(*db);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].type, RT_ROOT);
}

// A database with records but no whole root record is damaged: it is kept
// aside byte for byte, the notice runs with the name it was kept under, and
// only then does a new database start in its place. A file without records
// only gets its root record, and a whole one is left alone.
TEST(EquipmentDatabase, ADamagedRootRecordKeepsTheFileAsideAndStartsANewOne)
{
    DatabaseFolder folder;
    folder.damagedOnPurpose();
    const std::string path = folder.path();
    {
        long result = -1;
        auto db = folder.open(result);
        ASSERT_EQ(result, 2);
        db->Lock();
        SDBNOTE port;
        port.type = 0x50;
        port.parent = SDB_NO_PARENT;
        port.size = 5;
        ASSERT_TRUE(db->AddNewNote(&port, "synth"));
        db->Unlock();
        ASSERT_EQ(db->Close(1), 1);
    }
    const Bytes whole = testing_support::readFile(path);
    const Bytes root = recordBytes(0, RT_ROOT, 0, SDB_NO_PARENT, kRootBody);
    // The root record starts right after the 20-byte head, so changed() can address it by offsets
    // within the record.
    ASSERT_EQ(whole.substr(20, root.size()), root);
    // Copies the file with one byte of the root record replaced; offsets 0, 1 and 6 hit its flags,
    // type and parent, and 14 is the first body byte, where the title's length is.
    auto changed = [&whole](size_t at, char byte) {
        Bytes bytes = whole;
        bytes[20 + at] = byte;
        return bytes;
    };
    // Static so the captureless lambda below can use it.
    static std::vector<std::string> notices;
    const KeptAsideNotice notice = [](const char *keptAs) { notices.push_back(keptAs); };
    // The title "Tembri 1.0 Main DB" has 18 characters, so a length of 17 is one short and 0x60
    // (96) runs past the body.
    const struct {
        const char *what;
        Bytes file;
    } cases[] = {
        {"the root's type changed", changed(1, 0x05)},
        {"the root given a parent", changed(6, 0x01)},
        {"the title's length past the body", changed(14, char(0x60))},
        {"the title's length one short", changed(14, char(17))},
        // A committed record cannot follow a pending one.
        {"the root flagged added, before a committed record", changed(0, 0x01)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        notices.clear();
        // Each case must leave its own copy; removing the previous one keeps the check on this
        // case.
        RemoveXFile((path + ".damaged").c_str());
        ASSERT_TRUE(testing_support::writeFile(path, c.file));
        long result = -1;
        CTembriDB db(path.c_str(), kEquipmentVersion, result, notice);
        EXPECT_EQ(result, 2);
        // The notice runs once, with the name the file was kept under: its path plus .damaged.
        ASSERT_EQ(notices, std::vector<std::string>{path + ".damaged"});
        const std::vector<Record> records = liveRecords(db);
        ASSERT_EQ(records.size(), 1u) << "a new database";
        EXPECT_EQ(records[0].body, kRootBody);
        // Kept as the user had it: nothing cut or discarded first.
        EXPECT_EQ(testing_support::readFile(path + ".damaged"), c.file);
    }

    notices.clear();
    // The unchanged file opens as is (1) with both the root and the port record.
    ASSERT_TRUE(testing_support::writeFile(path, whole));
    long result = -1;
    {
        CTembriDB db(path.c_str(), kEquipmentVersion, result, notice);
        EXPECT_EQ(result, 1);
        EXPECT_EQ(liveRecords(db).size(), 2u);
    }
    // Only the 20-byte head: no records, so the root is added (2) without keeping anything aside.
    ASSERT_TRUE(testing_support::writeFile(path, whole.substr(0, 20)));
    RemoveXFile((path + ".damaged").c_str());
    {
        CTembriDB db(path.c_str(), kEquipmentVersion, result, notice);
        EXPECT_EQ(result, 2) << "a file without records gets its root";
        EXPECT_EQ(liveRecords(db).size(), 1u);
    }
    // Neither open ran the notice or left a kept-aside copy.
    EXPECT_TRUE(notices.empty());
    EXPECT_FALSE(testing_support::fileExists(path + ".damaged"));
}

// A database the open refuses as damaged (one byte of the root's size off,
// so the records behind it read out of step; no whole head), or whose root
// is damaged, is
// kept aside exactly as it stood: no record of it cut, no pending change of
// it discarded first.
TEST(EquipmentDatabase, ADamagedDatabaseIsKeptAsideAsItStood)
{
    DatabaseFolder folder;
    folder.damagedOnPurpose();
    const std::string path = folder.path();
    Bytes pending;
    {
        long result = -1;
        auto db = folder.open(result);
        ASSERT_EQ(result, 2);
        IOPARAMS params;
        params.SetString(IOSTR_VSTDIR1, "C:\\Vst");
        ASSERT_EQ(db->SetIOParams(&params), 1);
        ASSERT_EQ(db->Close(1), 1);
        db = folder.open(result);
        ASSERT_EQ(result, 1);
        db->Lock();
        SDBNOTE port;
        port.type = 0x50;
        port.parent = SDB_NO_PARENT;
        port.size = 5;
        ASSERT_TRUE(db->AddNewNote(&port, "synth"));
        db->Unlock();
        // As a process that ended here leaves it: the port pending.
        pending = testing_support::readFile(path);
    }
    const Bytes whole = pending;
    // Offset 1 of a record is its type, as in the root cases above; one past the root record's end
    // is the next record's type byte, here the I/O parameters written by SetIOParams.
    ASSERT_EQ(uint8_t(whole[20 + 14 + kRootBody.size() + 1]), RT_IOPARAMS)
        << "the I/O parameters follow the root, their type the flags of an addition";
    auto changed = [&whole](size_t at, char byte) {
        Bytes bytes = whole;
        bytes[at] = byte;
        return bytes;
    };
    // Offset 10 of a record holds its size (20 + 10 is the root's); the head cases leave 7 bytes
    // or replace the 20-byte head with zeros, keeping the records behind it.
    const struct {
        const char *what;
        Bytes file;
    } cases[] = {
        {"the root's size one more", changed(20 + 10, char(whole[20 + 10] + 1))},
        {"the root's title one short", changed(20 + 14, char(17))},
        // What a power cut while the first database was made can leave.
        {"an empty file", ""},
        {"a head cut short", whole.substr(0, 7)},
        {"a head of zeros before the records", Bytes(20, '\0') + whole.substr(20)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // One static shared by every pass, cleared at the start of each, so the captureless lambda
        // can reach it.
        static std::vector<std::string> notices;
        notices.clear();
        RemoveXFile((path + ".damaged").c_str());
        ASSERT_TRUE(testing_support::writeFile(path, c.file));
        long result = -1;
        CTembriDB db(path.c_str(), kEquipmentVersion, result,
                     [](const char *keptAs) { notices.push_back(keptAs); });
        EXPECT_EQ(result, 2);
        EXPECT_EQ(notices, std::vector<std::string>{path + ".damaged"});
        EXPECT_EQ(testing_support::readFile(path + ".damaged"), c.file);
        // The replacement holds only its new root.
        EXPECT_EQ(liveRecords(db).size(), 1u) << "a new database";
    }
}

// Zeros over the committed records of an equipment database (its root,
// I/O parameters, ports, presets, templates) are damage: the database is
// kept aside as it stood and the user told, never opened with records cut
// or left out. Zeros behind them cost nothing. The table of cases
// (zero_runs.h) over a committed database, and over the same database
// ending in pending changes as a process that ended before its commit
// leaves it.
TEST(EquipmentDatabase, ZerosOverItsRecordsKeepItAsideAndZerosBehindThemCostNothing)
{
    DatabaseFolder folder;
    folder.damagedOnPurpose();
    const std::string path = folder.path();
    // Adds one record under the lock and returns the id AddNewNote gave it, so children can name
    // it as parent.
    auto addRecord = [](CTembriDB &db, uint8_t type, uint32_t parent, const Bytes &body) {
        SDBNOTE note;
        note.type = type;
        note.parent = parent;
        note.size = uint32_t(body.size());
        db.Lock();
        EXPECT_TRUE(db.AddNewNote(&note, body.data()));
        db.Unlock();
        return note.id;
    };
    Bytes committed, pending;
    {
        long result = -1;
        auto db = folder.open(result);
        ASSERT_EQ(result, 2);
        IOPARAMS params;
        params.SetString(IOSTR_VSTDIR1, "C:\\Vst");
        ASSERT_EQ(db->SetIOParams(&params), 1);
        // A port with a preset under it, and a New Song template with a 700-byte data record under
        // it, so each record kind the comment above names is present.
        PORTNOTE port(RT_PORT_FIRST);
        db->Lock();
        ASSERT_TRUE(db->AddNewNote(&port));
        db->Unlock();
        addRecord(*db, RT_PRESET_OUT, port.id, "a preset");
        const uint32_t newSong = addRecord(*db, RT_TEMPLATE_NEWSONG, SDB_NO_PARENT, "a template");
        addRecord(*db, RT_TEMPLATE_DATA, newSong, Bytes(700, 'D'));
        ASSERT_EQ(db->Close(1), 1);
        // Snapshot of the closed, committed database.
        committed = testing_support::readFile(path);
        // Reopened and changed without closing: new I/O parameters and a port, so this snapshot
        // ends in pending changes.
        db = folder.open(result);
        ASSERT_EQ(result, 1);
        params.SetString(IOSTR_VSTDIR1, "C:\\Other");
        ASSERT_EQ(db->SetIOParams(&params), 1);
        addRecord(*db, RT_PORT_FIRST + 1, SDB_NO_PARENT, "a port being added");
        pending = testing_support::readFile(path);
    }
    // Each snapshot goes through the zero_runs cases; the callback opens the changed file and
    // reports whether it was refused or opened.
    for (const Bytes &whole : {committed, pending}) {
        const auto lines = zero_runs::checkRecordFile(
            path, kEquipmentMagic, zero_runs::casesFor(whole), [&](const zero_runs::Case &c) {
                static std::vector<std::string> notices;
                notices.clear();
                RemoveXFile((path + ".damaged").c_str());
                long result = -1;
                CTembriDB db(path.c_str(), kEquipmentVersion, result,
                             [](const char *keptAs) { notices.push_back(keptAs); });
                // A notice means the open refused the file: it must be kept aside exactly as the
                // case wrote it and a new database started.
                if (!notices.empty()) {
                    EXPECT_EQ(result, 2);
                    EXPECT_EQ(notices, std::vector<std::string>{path + ".damaged"});
                    EXPECT_EQ(testing_support::readFile(path + ".damaged"), c.file) << "kept as it stood";
                    return zero_runs::Outcome::Refused;
                }
                EXPECT_EQ(result, 1);
                std::vector<std::pair<uint32_t, Bytes>> live;
                for (const Record &record : liveRecords(db))
                    live.push_back({record.id, record.body});
                // Opened despite the zeros: each committed record positioned before
                // c.unknowableFrom must still be live with the same id and body.
                for (const zero_runs::Stored &record : zero_runs::recordsOf(c.whole)) {
                    if (record.committed() && record.position < c.unknowableFrom) {
                        EXPECT_NE(std::find(live.begin(), live.end(), std::make_pair(record.id, record.body)),
                                  live.end())
                            << "committed record " << record.id << " lost";
                    }
                }
                return zero_runs::Outcome::Opened;
            });
        // The lines checkRecordFile returns are printed to standard output.
        for (const std::string &line : lines)
            std::printf("%s\n", line.c_str());
    }
    // Removes the copy the last refused case left.
    RemoveXFile((path + ".damaged").c_str());
}

// A database that cannot be read is no damage: the open fails with the
// system's reason, nothing is kept aside or created, no notice runs, and the
// file stays byte for byte with every port, template and setting in it.
TEST(EquipmentDatabase, ADatabaseThatCannotBeReadStaysWhereItIs)
{
    DatabaseFolder folder;
    const std::string path = folder.path();
    {
        long result = -1;
        auto db = folder.open(result);
        ASSERT_EQ(result, 2);
        IOPARAMS params;
        params.SetString(IOSTR_VSTDIR1, "C:\\Vst");
        ASSERT_EQ(db->SetIOParams(&params), 1);
        ASSERT_EQ(db->Close(1), 1);
    }
    const Bytes whole = testing_support::readFile(path);
    // Offset of the root record's body: the 20-byte head plus the 14-byte record header before the
    // body.
    const uint32_t rootBody = 20 + 14;
    static std::vector<std::string> notices;
    // Each case makes reads fail from offset from: in the head, 5 bytes before the file's end
    // while walking the records, or 3 bytes into the root's body.
    const struct {
        const char *what;
        uint32_t from;
        bool startingThere;
    } cases[] = {
        {"the head", 12, false},
        {"the walk over the records", uint32_t(whole.size()) - 5, false},
        {"the root record's body", rootBody + 3, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        notices.clear();
        long result = -1;
        std::unique_ptr<CTembriDB> db;
        {
            // Scoped to the constructor only, so the checks below read the file normally.
            records_test::FailingReads failing(path, c.from, c.startingThere);
            db.reset(new CTembriDB(path.c_str(), kEquipmentVersion, result,
                                   [](const char *keptAs) { notices.push_back(keptAs); }));
        }
        // 0 with the system's error code, unlike the 2 a damaged file gives.
        EXPECT_EQ(result, 0);
        EXPECT_FALSE(db->IsOpened());
        EXPECT_EQ(db->OpenError(), uint32_t(ERROR_READ_FAULT));
        EXPECT_TRUE(notices.empty());
        EXPECT_FALSE(testing_support::fileExists(path + ".damaged"));
        EXPECT_EQ(testing_support::readFile(path), whole);
    }
    long result = -1;
    CTembriDB db(path.c_str(), kEquipmentVersion, result);
    EXPECT_EQ(result, 1) << "once the disk reads again";
    EXPECT_EQ(liveRecords(db).size(), 2u);
}

TEST(EquipmentDatabase, AFileHeldByAnotherOpenIsLeftAlone)
{
    DatabaseFolder folder;
    long first = -1, second = -1;
    // holder stays open, so the second open of the same path is refused (0) and RefusedAsHeld
    // tells this apart from other failures.
    auto holder = folder.open(first);
    ASSERT_EQ(first, 2);
    const std::string before = testing_support::readFile(folder.path());
    auto other = folder.open(second);
    EXPECT_EQ(second, 0);
    EXPECT_FALSE(other->IsOpened());
    EXPECT_TRUE(other->RefusedAsHeld()) << "another open holds it, not another program";
    EXPECT_EQ(testing_support::readFile(folder.path()), before);
}

// Fills the numeric fields and port1 and sets two of the strings, leaving port2 and the other
// strings unset.
IOPARAMS sampleParams()
{
    IOPARAMS params;
    params.timeBase = 480;
    params.sampleRate = 48000;
    params.bitsPerSample = kFloatSamples;
    params.bufferFrames = 256;
    params.asp = 2;
    params.aspPort = 1;
    params.port1.kind = 3;
    params.port1.SetName("Synth");
    params.port1.SetData("Default Preview");
    params.port1.SetParams("\x01\x02", 2);
    params.SetString(IOSTR_WAVEDIR, "C:\\Audio\\");
    params.SetString(IOSTR_VSTDIR2, "D:\\Vst");
    return params;
}

TEST(EquipmentDatabase, IOParametersAreStoredInTheirBodyAndReadBack)
{
    DatabaseFolder folder;
    long result = 0;
    auto db = folder.open(result);
    IOPARAMS none;
    // Before any SetIOParams there is no record, so GetIOParams returns 0.
    EXPECT_EQ(db->GetIOParams(&none), 0);

    IOPARAMS params = sampleParams();
    ASSERT_EQ(db->SetIOParams(&params), 1);
    const std::vector<Record> stored = liveRecords(*db, RT_IOPARAMS);
    ASSERT_EQ(stored.size(), 1u);
    // A port stores its name, its kind as a 32-bit value, its data as a blob (16 bytes: the 15
    // characters of "Default Preview" and the terminating zero) and its parameters as a blob.
    const Bytes port1 = shortString("Synth") + u32(3) + blob(Bytes("Default Preview", 16)) + blob("\x01\x02");
    // The unset port2 is stored with an empty name, kind 0xFFFFFFFF and empty blobs, and reads
    // back as PORT_NONE.
    const Bytes port2 = shortString("") + u32(0xFFFFFFFF) + blob("") + blob("");
    // The strings follow the ports in order, each empty where unset; the unset VSTDIR1 reads back
    // as nullptr.
    EXPECT_EQ(stored[0].body, u32(480) + u32(48000) + u16(0x8020) + u32(256) + u32(2) + u32(1) + port1 +
                                  port2 + shortString("C:\\Audio\\") + shortString("") +
                                  shortString("D:\\Vst") + shortString(""));

    IOPARAMS read;
    ASSERT_EQ(db->GetIOParams(&read), 1);
    EXPECT_EQ(read.timeBase, 480);
    EXPECT_EQ(read.sampleRate, 48000);
    EXPECT_EQ(read.bitsPerSample, kFloatSamples);
    EXPECT_EQ(read.bufferFrames, 256);
    EXPECT_EQ(read.asp, 2);
    EXPECT_EQ(read.aspPort, 1);
    EXPECT_TRUE(read.port1.IsEqualParams(params.port1));
    EXPECT_STREQ(read.port1.name, "Synth");
    EXPECT_EQ(read.port2.kind, PORT_NONE);
    EXPECT_STREQ(read.strings[IOSTR_WAVEDIR], "C:\\Audio\\");
    EXPECT_EQ(read.strings[IOSTR_VSTDIR1], nullptr);
    EXPECT_STREQ(read.strings[IOSTR_VSTDIR2], "D:\\Vst");

    // Setting again replaces the one record instead of adding a second.
    params.sampleRate = 96000;
    ASSERT_EQ(db->SetIOParams(&params), 1);
    EXPECT_EQ(liveRecords(*db, RT_IOPARAMS).size(), 1u);
    ASSERT_EQ(db->GetIOParams(&read), 1);
    EXPECT_EQ(read.sampleRate, 96000);
}

TEST(EquipmentDatabase, ALongFolderIsRefusedAndALongNameIsCut)
{
    DatabaseFolder folder;
    long result = 0;
    auto db = folder.open(result);
    IOPARAMS params = sampleParams();
    params.SetString(IOSTR_VSTDIR3, std::string(256, 'f').c_str());
    // 256 characters is refused outright and nothing is stored; 255 is accepted.
    EXPECT_EQ(db->SetIOParams(&params), 0);
    EXPECT_TRUE(liveRecords(*db, RT_IOPARAMS).empty());

    params.SetString(IOSTR_VSTDIR3, std::string(255, 'f').c_str());
    // A 300-character port name is not refused but cut to 255.
    params.port1.SetName(std::string(300, 'n').c_str());
    ASSERT_EQ(db->SetIOParams(&params), 1);
    IOPARAMS read;
    ASSERT_EQ(db->GetIOParams(&read), 1);
    EXPECT_EQ(std::string(read.port1.name), std::string(255, 'n'));
    EXPECT_EQ(std::string(read.strings[IOSTR_VSTDIR3]), std::string(255, 'f'));
}

TEST(EquipmentDatabase, ADamagedIOParameterRecordReadsAsNoneAndKeepsTheCallersRecord)
{
    DatabaseFolder folder;
    folder.damagedOnPurpose();
    long result = 0;
    auto db = folder.open(result);
    // A descriptor blob whose size runs past the body.
    const Bytes body =
        u32(960) + u32(44100) + u16(16) + u32(512) + u32(0) + u32(0) + shortString("") + u32(0) + u32(5000);
    // The body is whole up to port1, then gives a descriptor blob size of 5000 with no bytes
    // behind it.
    SDBNOTE note;
    note.type = RT_IOPARAMS;
    note.parent = SDB_NO_PARENT;
    note.size = uint32_t(body.size());
    db->Lock();
    ASSERT_TRUE(db->AddNewNote(&note, body.data()));
    db->Unlock();
    // A caller's values survive a failed read: sampleRate stays 22050 rather than taking the
    // damaged record's 44100.
    IOPARAMS mine;
    mine.sampleRate = 22050;
    EXPECT_EQ(db->GetIOParams(&mine), 0);
    EXPECT_EQ(mine.sampleRate, 22050);
}

} // namespace
