// Zeros and forged headers laid over a whole record file, as a failing
// disk, a copy cut part-way or a power cut leave them: the one table of
// cases that the record file, the equipment database and the song file are
// each opened against. Each case says what must come of it, decided from
// where the damage stands, not from how the library reads them.
#pragma once

#include "db/records/sdb.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace zero_runs {

using Bytes = std::string;

// A record of a whole file as it stands (walked by its sizes).
struct Stored {
    uint32_t position;
    uint8_t flags, type;
    uint32_t id, parent;
    Bytes body;
    bool committed() const { return (flags & Quorvane::SDB_ADDED) == 0; }
};
// The records of a whole file (head, then records one behind the other).
std::vector<Stored> recordsOf(const Bytes &file);

enum class Expect {
    Refused, // committed records stand at or behind the damage, or no
             // additions journal says that only additions stand there
    Opens,   // behind the committed end the additions journal names
    Either,  // nothing committed is at stake: refused or opened, nothing lost
};

struct Case {
    std::string what;
    Bytes file;
    // The additions journal beside it (none when empty).
    Bytes journal;
    Expect expect;
    // The whole file the damage was laid over: its committed records must
    // stand in an open.
    Bytes whole;
    // Committed records from here on may be gone from an open: a header
    // flagged added over the last committed one, with no journal, is what
    // an older version that died before its commit leaves.
    uint32_t unknowableFrom = UINT32_MAX;
};

// Every header zeroed in place; runs of 1, 13, 14, 15, 28 and 512 zeros
// inserted at every record boundary and written over every header and what
// follows; zero tails of 1, 13, 14, 15 and 28 bytes, with the additions
// journal and without; zeros and one byte at the end; the last addition
// torn, its header's sector lost and its body's kept; committed records
// behind a run of zeros that name a parent no record of the file has; a
// last committed record holding a mark or a header (the number 1, 0x81 and
// zeros, an addition's header) with its header zeroed; headers flagged
// added that run to the end of the file, over every committed header, over
// zeros before it and inside its zeroed header's body, and the flags of an
// addition over every committed header. `file` is a whole
// file: committed records, and perhaps pending additions behind them, which
// stand beside the additions journal that names where the committed ones
// end.
std::vector<Case> casesFor(const Bytes &file);

// What an open of a case gave.
enum class Outcome { Refused, Opened };
const char *nameOf(Expect expect);

// Opens the file of each case (with its journal) with the record file, read
// only and writable (and read only again after the writable open, which
// may cut and discard): a refusal must be as damage with the file and its
// journal byte for byte; an open must hold every committed record of the
// case's whole file whole and no record it did not hold. `also` checks the
// owner's own open of the case (the equipment database, the song), with
// the case's files written again, answering its outcome. Answers a line
// per case: "<what>: <expected>, <read only>/<writable>".
std::vector<std::string> checkRecordFile(const std::string &path, uint32_t magic,
                                         const std::vector<Case> &cases,
                                         const std::function<Outcome(const Case &)> &also = {});

} // namespace zero_runs
