#include "db/records/tests/zero_runs.h"

#include "db/records/tests/record_test_support.h"
#include "testing/sandbox.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

namespace zero_runs {

using namespace Quorvane;
using records_test::recordBytes;
using records_test::TestDB;

namespace {

uint32_t getU32(const Bytes &bytes, size_t at)
{
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = value << 8 | uint8_t(bytes[at + size_t(i)]);
    return value;
}

constexpr size_t runLengths[] = {1, 13, 14, 15, 28, 512};
constexpr size_t tailLengths[] = {1, 13, 14, 15, 28};

// Where the records of a whole file stand.
struct Layout {
    std::vector<Stored> records;
    uint32_t committedEnd = SDB_HEAD_SIZE; // behind the last committed record
    uint32_t firstPending = 0;             // the first pending record, or the end
    uint32_t end = 0;
    uint32_t freeId = 0; // an id no record has
};

Layout layoutOf(const Bytes &file)
{
    Layout layout;
    layout.records = recordsOf(file);
    layout.end = uint32_t(file.size());
    layout.firstPending = layout.end;
    for (const Stored &record : layout.records) {
        const uint32_t recordEnd = record.position + SDB_HEADER_SIZE + uint32_t(record.body.size());
        if (record.committed())
            layout.committedEnd = recordEnd;
        else
            layout.firstPending = std::min(layout.firstPending, record.position);
        layout.freeId = std::max(layout.freeId, record.id + 1);
    }
    return layout;
}

// The additions journal of a file whose committed records end there.
Bytes journalOf(const Bytes &file, uint32_t committedEnd)
{
    DBUID uid;
    for (int word = 0; word < 4; ++word)
        uid.m_words[word] = getU32(file, 4 + 4 * size_t(word));
    return records_test::additionsJournalBytes(getU32(file, 0), uid, committedEnd);
}

// A header flagged added, of a fresh id and no parent, whose body runs
// from behind it to the end of a file `end` bytes long.
Bytes addedHeaderToTheEnd(uint32_t id, uint32_t at, size_t end)
{
    return recordBytes(SDB_ADDED, 0x50, id, SDB_NO_PARENT, "").substr(0, 10) +
           records_test::u32(uint32_t(end - at - SDB_HEADER_SIZE));
}

} // namespace

std::vector<Stored> recordsOf(const Bytes &file)
{
    std::vector<Stored> records;
    for (size_t at = SDB_HEAD_SIZE; at + SDB_HEADER_SIZE <= file.size();) {
        Stored record{uint32_t(at),         uint8_t(file[at]),    uint8_t(file[at + 1]),
                      getU32(file, at + 2), getU32(file, at + 6), {}};
        const uint32_t size = getU32(file, at + 10);
        record.body = file.substr(at + SDB_HEADER_SIZE, size);
        records.push_back(record);
        at += SDB_HEADER_SIZE + size;
    }
    return records;
}

const char *nameOf(Expect expect)
{
    switch (expect) {
    case Expect::Refused:
        return "refused";
    case Expect::Opens:
        return "opens";
    case Expect::Either:
        break;
    }
    return "either";
}

std::vector<Case> casesFor(const Bytes &file)
{
    const Layout layout = layoutOf(file);
    // Pending additions stand behind the additions journal the program
    // wrote before the first of them.
    const bool pending = layout.firstPending < layout.end;
    const Bytes journal = pending ? journalOf(file, layout.firstPending) : Bytes();
    // Behind the journal's committed end only additions stand; damage
    // before it, or with no journal, may have hit committed records.
    auto expectAt = [&](uint32_t at) {
        return pending && at >= layout.firstPending ? Expect::Opens : Expect::Refused;
    };
    std::vector<Case> cases;
    auto add = [&](std::string what, Bytes bytes, Expect expect, const Bytes &whole, const Bytes &itsJournal,
                   uint32_t unknowableFrom = UINT32_MAX) {
        if (bytes != whole)
            cases.push_back({std::move(what), std::move(bytes), itsJournal, expect, whole, unknowableFrom});
    };
    for (const Stored &record : layout.records) {
        const std::string at = " at " + std::to_string(record.position) + " (record " +
                               std::to_string(record.id) + (record.committed() ? "" : ", pending") + ")";
        Bytes zeroed = file;
        zeroed.replace(record.position, SDB_HEADER_SIZE, SDB_HEADER_SIZE, '\0');
        add("header zeroed" + at, zeroed, expectAt(record.position), file, journal);
        for (size_t n : runLengths) {
            add(std::to_string(n) + " zeros inserted" + at,
                file.substr(0, record.position) + Bytes(n, '\0') + file.substr(record.position),
                expectAt(record.position), file, journal);
            if (record.position + n >= file.size())
                continue;
            Bytes over = file;
            over.replace(record.position, n, n, '\0');
            // One zero over a committed header changes its flags only: a
            // deletion mark lost leaves two live copies of one id.
            add(std::to_string(n) + " zeros written over" + at, over,
                n == 1 && record.committed() ? Expect::Either : expectAt(record.position), file, journal);
        }
        if (!record.committed())
            continue;
        // A header flagged added that runs to the end: over this header,
        // over zeros before it, inside its zeroed header's body.
        const uint32_t id = layout.freeId + 50;
        Bytes forged = file;
        forged.replace(record.position, SDB_HEADER_SIZE,
                       addedHeaderToTheEnd(id, record.position, file.size()));
        // Over the last committed header, with no journal, it is what an
        // older version that died with one addition pending left.
        const bool last = !pending && record.position + SDB_HEADER_SIZE + record.body.size() == layout.end;
        add("an added header to the end over the header" + at, forged,
            last ? Expect::Either : Expect::Refused, file, journal, last ? record.position : UINT32_MAX);
        // The same with only the flags changed.
        for (const uint8_t flags : {SDB_ADDED, uint8_t(SDB_ADDED | SDB_DELETED)}) {
            Bytes flagged = file;
            flagged[record.position] = char(flags);
            add("flags " + std::to_string(flags) + " over the committed ones" + at, flagged,
                last ? Expect::Either : Expect::Refused, file, journal, last ? record.position : UINT32_MAX);
        }
        forged = file.substr(0, record.position) + Bytes(28, '\0') + file.substr(record.position);
        forged.replace(record.position, SDB_HEADER_SIZE,
                       addedHeaderToTheEnd(id, record.position, forged.size()));
        add("an added header to the end over zeros before" + at, forged, Expect::Refused, file, journal);
        if (record.body.size() >= SDB_HEADER_SIZE) {
            forged = zeroed;
            forged.replace(record.position + SDB_HEADER_SIZE, SDB_HEADER_SIZE,
                           addedHeaderToTheEnd(id, record.position + SDB_HEADER_SIZE, file.size()));
            add("an added header to the end in the zeroed header's body" + at, forged, Expect::Refused, file,
                journal);
        }
    }
    // A tail of zeros behind the last whole record: a length an addition
    // gave the file without its bytes, behind the journal that names the
    // committed end; with no journal, perhaps a committed record zeroed.
    const Bytes tailJournal = journalOf(file, pending ? layout.firstPending : layout.end);
    for (size_t n : runLengths) {
        add("a tail of " + std::to_string(n) + " zeros", file + Bytes(n, '\0'), Expect::Opens, file,
            tailJournal);
        add("a tail of " + std::to_string(n) + " zeros, no journal", file + Bytes(n, '\0'), Expect::Refused,
            file, "");
    }
    for (size_t n : tailLengths)
        add(std::to_string(n) + " zeros and a byte at the end", file + Bytes(n, '\0') + "\x5A", Expect::Opens,
            file, tailJournal);
    // An addition torn by a power cut that lost its header's sector and kept
    // its body's: from its header to that sector's end only zeros.
    {
        const Bytes added = recordBytes(SDB_ADDED, 0x50, layout.freeId, SDB_NO_PARENT, Bytes(1100, 'T'));
        const uint32_t sectorEnd = (layout.end + SDB_HEADER_SIZE + 511) / 512 * 512;
        Bytes torn = file + added;
        torn.replace(layout.end, sectorEnd - layout.end, sectorEnd - layout.end, '\0');
        add("the last addition torn, its header's sector lost", torn, Expect::Opens, file, tailJournal);
        add("the last addition torn, its header's sector lost, no journal", torn, Expect::Refused, file, "");
    }
    // Committed records behind a run of zeros that name a parent no record
    // has: the parent may be what the zeros hid (behind the journal's
    // committed end only additions stand).
    for (size_t n : {size_t(14), size_t(512)}) {
        const Bytes orphans = recordBytes(0, 0x81, layout.freeId + 1, layout.freeId + 100, "orphan") +
                              recordBytes(0, 0x82, layout.freeId + 2, layout.freeId + 1, "its child");
        add(std::to_string(n) + " zeros, then records of a missing parent",
            file.substr(0, layout.committedEnd) + Bytes(n, '\0') + orphans + file.substr(layout.committedEnd),
            expectAt(layout.committedEnd), file, journal);
    }
    // A last committed record whose body is shaped like a mark or a header
    // (the number 1, 0x81 and zeros up to the first addition, an addition's
    // header), its header zeroed.
    const Bytes shapes[] = {
        Bytes("\x01\0\0\0", 4),
        Bytes("\x01") + Bytes(13, '\0'),
        Bytes("\x81") + Bytes(13, '\0'),
        recordBytes(SDB_ADDED, 0x50, layout.freeId + 3, SDB_NO_PARENT, ""),
        recordBytes(SDB_ADDED | SDB_DELETED, 0x50, layout.freeId + 3, SDB_NO_PARENT, "x"),
    };
    for (const Bytes &shape : shapes) {
        const Bytes record = recordBytes(0, 0x81, layout.freeId + 4, SDB_NO_PARENT, shape);
        const Bytes whole = file.substr(0, layout.committedEnd) + record + file.substr(layout.committedEnd);
        Bytes zeroed = whole;
        zeroed.replace(layout.committedEnd, SDB_HEADER_SIZE, SDB_HEADER_SIZE, '\0');
        add("a last committed record holding " + ::testing::PrintToString(shape) + ", its header zeroed",
            zeroed, Expect::Refused, whole,
            pending ? journalOf(whole, layout.firstPending + uint32_t(record.size())) : Bytes());
    }
    return cases;
}

namespace {

// The live records of an open file, by id: "type parent body".
std::map<uint32_t, Bytes> liveOf(CSDB &db)
{
    std::map<uint32_t, Bytes> live;
    for (SDBNOTE *note = db.GetNoteByType(nullptr, SDB_ANY_TYPE); note;
         note = db.GetNoteByType(note, SDB_ANY_TYPE))
        live[note->id] = std::to_string(note->type) + " " + std::to_string(note->parent) + " " +
                         records_test::bodyOf(db, note->id);
    return live;
}

std::string shown(const Stored &record)
{
    return std::to_string(record.type) + " " + std::to_string(record.parent) + " " + record.body;
}

// Every committed record of the case's whole file is live and whole; every
// live record is one of the file's.
void checkHolds(CSDB &db, const Case &c)
{
    const std::map<uint32_t, Bytes> live = liveOf(db);
    std::map<uint32_t, Bytes> committed;
    std::set<std::pair<uint32_t, Bytes>> any;
    for (const Stored &record : recordsOf(c.whole)) {
        if (record.committed() && record.position < c.unknowableFrom)
            committed[record.id] = shown(record);
        any.insert({record.id, shown(record)});
    }
    for (const auto &[id, record] : committed) {
        auto found = live.find(id);
        EXPECT_TRUE(found != live.end() && found->second == record) << "committed record " << id << " lost";
    }
    for (const auto &record : live)
        EXPECT_TRUE(any.count(record)) << "record " << record.first << " made up";
}

// Writes the case's file and its journal (or none).
void writeCase(const std::string &path, const Case &c)
{
    const std::string journal = path + ".journal";
    EXPECT_TRUE(testing_support::writeFile(path, c.file));
    RemoveXFile(journal.c_str());
    if (!c.journal.empty()) {
        EXPECT_TRUE(testing_support::writeFile(journal, c.journal));
    }
}

// Opens the case's file; checks what a refusal or an open must hold.
Outcome openAndCheck(const std::string &path, uint32_t magic, const Case &c, int writable)
{
    SCOPED_TRACE(writable ? "writable" : "read only");
    TestDB db;
    if (!db.Open(path.c_str(), magic, writable)) {
        EXPECT_TRUE(db.RefusedAsDamaged()) << "refused for another reason: " << db.OpenError();
        EXPECT_EQ(testing_support::readFile(path), c.file) << "a refused file stays byte for byte";
        if (!c.journal.empty()) {
            EXPECT_EQ(testing_support::readFile(path + ".journal"), c.journal) << "and its journal";
        }
        return Outcome::Refused;
    }
    checkHolds(db, c);
    db.Close(0);
    if (writable) {
        // What the writable open cut or discarded held no committed record.
        SCOPED_TRACE("opened again");
        EXPECT_TRUE(db.Open(path.c_str(), magic, 0));
        checkHolds(db, c);
        db.Close(0);
    }
    return Outcome::Opened;
}

} // namespace

std::vector<std::string> checkRecordFile(const std::string &path, uint32_t magic,
                                         const std::vector<Case> &cases,
                                         const std::function<Outcome(const Case &)> &also)
{
    std::vector<std::string> lines;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        writeCase(path, c);
        const Outcome readOnly = openAndCheck(path, magic, c, 0);
        const Outcome writable = openAndCheck(path, magic, c, 1);
        EXPECT_EQ(readOnly, writable) << "read only and writable decide alike";
        auto decided = [&c](Outcome outcome) {
            return c.expect == Expect::Either ||
                   (c.expect == Expect::Refused) == (outcome == Outcome::Refused);
        };
        EXPECT_TRUE(decided(readOnly) && decided(writable)) << "expected: " << nameOf(c.expect);
        std::string line = c.what + ": " + nameOf(c.expect) + ", " +
                           (readOnly == Outcome::Refused ? "refused" : "opened") + "/" +
                           (writable == Outcome::Refused ? "refused" : "opened");
        if (also) {
            writeCase(path, c);
            const Outcome owner = also(c);
            EXPECT_TRUE(decided(owner)) << "the owner's open, expected: " << nameOf(c.expect);
            line += std::string(", owner ") + (owner == Outcome::Refused ? "refused" : "opened");
        }
        lines.push_back(line);
    }
    RemoveXFile((path + ".journal").c_str());
    return lines;
}

} // namespace zero_runs
