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

// What zeros from `at` (`length` of them, or to the end) must give.
Expect expectFor(const Layout &layout, uint32_t at, size_t length, bool toTheEnd)
{
    if (at < layout.committedEnd)
        return Expect::Refused;
    if (toTheEnd)
        return Expect::Opens;
    // Behind a pending addition, zeros of a header or more are additions the
    // disk lost: only pending records stand there.
    if (at > layout.firstPending && length >= SDB_HEADER_SIZE)
        return Expect::Opens;
    return Expect::Either;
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
    std::vector<Case> cases;
    auto add = [&](std::string what, Bytes bytes, Expect expect, uint32_t unknowableFrom = UINT32_MAX) {
        if (bytes != file)
            cases.push_back({std::move(what), std::move(bytes), expect, unknowableFrom});
    };
    for (const Stored &record : layout.records) {
        const std::string at = " at " + std::to_string(record.position) + " (record " +
                               std::to_string(record.id) + (record.committed() ? "" : ", pending") + ")";
        Bytes zeroed = file;
        zeroed.replace(record.position, SDB_HEADER_SIZE, SDB_HEADER_SIZE, '\0');
        add("header zeroed" + at, zeroed, expectFor(layout, record.position, SDB_HEADER_SIZE, false));
        for (size_t n : runLengths) {
            add(std::to_string(n) + " zeros inserted" + at,
                file.substr(0, record.position) + Bytes(n, '\0') + file.substr(record.position),
                expectFor(layout, record.position, n, false));
            if (record.position + n >= file.size())
                continue;
            Bytes over = file;
            over.replace(record.position, n, n, '\0');
            // Zeros that reach the end (or zeros that a body ends in) leave
            // nothing of the records there to tell: a tail of zeros.
            if (over.find_first_not_of('\0', record.position) == Bytes::npos)
                continue;
            // One zero over a header changes its flags only. Zeros that run
            // (with zeros a body ends in) right up to the first pending
            // addition are, as stored, what a power cut leaves when it loses
            // additions whole behind the last commit: no one can tell that
            // committed records stood there.
            const bool upToTheAdditions =
                over.find_first_not_of('\0', record.position) == layout.firstPending;
            add(std::to_string(n) + " zeros written over" + at, over,
                n == 1 || upToTheAdditions ? Expect::Either : expectFor(layout, record.position, n, false),
                upToTheAdditions ? record.position : UINT32_MAX);
        }
    }
    // A tail of zeros behind the last whole record (or behind a record
    // whose size says fewer bytes than its body has, all of them zeros).
    for (size_t n : runLengths)
        add("a tail of " + std::to_string(n) + " zeros", file + Bytes(n, '\0'), Expect::Opens);
    for (size_t n : tailLengths)
        add(std::to_string(n) + " zeros and a byte at the end", file + Bytes(n, '\0') + "\x5A",
            expectFor(layout, layout.end, n, false));
    // An addition torn by a power cut that lost its header's sector and kept
    // its body's: from its header to that sector's end only zeros.
    {
        const Bytes added = recordBytes(SDB_ADDED, 0x50, layout.freeId, SDB_NO_PARENT, Bytes(1100, 'T'));
        const uint32_t sectorEnd = (layout.end + SDB_HEADER_SIZE + 511) / 512 * 512;
        Bytes torn = file + added;
        torn.replace(layout.end, sectorEnd - layout.end, sectorEnd - layout.end, '\0');
        add("the last addition torn, its header's sector lost", torn,
            expectFor(layout, layout.end, sectorEnd - layout.end, false));
    }
    // Committed records behind a run of zeros that name a parent no record
    // has: the parent may be what the zeros hid.
    for (size_t n : {size_t(14), size_t(512)}) {
        const Bytes orphans = recordBytes(0, 0x81, layout.freeId + 1, layout.freeId + 100, "orphan") +
                              recordBytes(0, 0x82, layout.freeId + 2, layout.freeId + 1, "its child");
        add(std::to_string(n) + " zeros, then records of a missing parent",
            file.substr(0, layout.committedEnd) + Bytes(n, '\0') + orphans + file.substr(layout.committedEnd),
            Expect::Refused);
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

// Every committed record of the whole file is live and whole; every live
// record is one of the file's.
void checkHolds(CSDB &db, const Bytes &whole, const Case &c)
{
    const std::map<uint32_t, Bytes> live = liveOf(db);
    std::map<uint32_t, Bytes> committed;
    std::set<std::pair<uint32_t, Bytes>> any;
    for (const Stored &record : recordsOf(whole)) {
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

// Opens the case's file; checks what a refusal or an open must hold.
Outcome openAndCheck(const std::string &path, uint32_t magic, const Bytes &whole, const Case &c, int writable)
{
    SCOPED_TRACE(writable ? "writable" : "read only");
    TestDB db;
    if (!db.Open(path.c_str(), magic, writable)) {
        EXPECT_TRUE(db.RefusedAsDamaged()) << "refused for another reason: " << db.OpenError();
        EXPECT_EQ(testing_support::readFile(path), c.file) << "a refused file stays byte for byte";
        return Outcome::Refused;
    }
    checkHolds(db, whole, c);
    db.Close(0);
    if (writable) {
        // What the writable open cut or discarded held no committed record.
        SCOPED_TRACE("opened again");
        EXPECT_TRUE(db.Open(path.c_str(), magic, 0));
        checkHolds(db, whole, c);
        db.Close(0);
    }
    return Outcome::Opened;
}

} // namespace

std::vector<std::string> checkRecordFile(const std::string &path, uint32_t magic, const Bytes &whole,
                                         const std::vector<Case> &cases,
                                         const std::function<Outcome(const Case &)> &also)
{
    std::vector<std::string> lines;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(testing_support::writeFile(path, c.file));
        const Outcome readOnly = openAndCheck(path, magic, whole, c, 0);
        const Outcome writable = openAndCheck(path, magic, whole, c, 1);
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
            EXPECT_TRUE(testing_support::writeFile(path, c.file));
            const Outcome owner = also(c);
            EXPECT_TRUE(decided(owner)) << "the owner's open, expected: " << nameOf(c.expect);
            line += std::string(", owner ") + (owner == Outcome::Refused ? "refused" : "opened");
        }
        lines.push_back(line);
    }
    return lines;
}

} // namespace zero_runs
