// Zeros laid over a whole record file, as a failing disk, a copy cut
// part-way or a power cut leave them: the one table of cases that the
// record file, the equipment database and the song file are each opened
// against. Each case says what must come of it, decided from where the
// zeros stand, not from how the library reads them.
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
    Refused, // committed records stand at or behind the zeros: damage
    Opens,   // the zeros hold nothing, or only pending additions stand there
    Either,  // nothing committed is at stake: refused or opened, nothing lost
};

struct Case {
    std::string what;
    Bytes file;
    Expect expect;
    // Committed records from here on may be gone from an open: zeros over
    // them that no one can tell from additions a power cut lost.
    uint32_t unknowableFrom = UINT32_MAX;
};

// Every header zeroed in place; runs of 1, 13, 14, 15, 28 and 512 zeros
// inserted at every record boundary and written over every header and what
// follows; zero tails of 1, 13, 14, 15 and 28 bytes; zeros and one byte at
// the end; the last addition torn, its header's sector lost and its body's
// kept; committed records behind a run of zeros that name a parent no
// record of the file has. `file` is a whole file: committed records, and
// perhaps pending additions behind them.
std::vector<Case> casesFor(const Bytes &file);

// What an open of a case gave.
enum class Outcome { Refused, Opened };
const char *nameOf(Expect expect);

// Opens the file of each case with the record file, read only and
// writable (and read only again after the writable open, which may cut
// and discard): a refusal must be as damage with the file byte for byte;
// an open must hold every committed record of the whole file whole and no
// record the whole file did not hold. `also` checks the owner's own open of
// the case (the equipment database, the song), answering its outcome.
// Answers a line per case: "<what>: <expected>, <read only>/<writable>".
std::vector<std::string> checkRecordFile(const std::string &path, uint32_t magic, const Bytes &whole,
                                         const std::vector<Case> &cases,
                                         const std::function<Outcome(const Case &)> &also = {});

} // namespace zero_runs
