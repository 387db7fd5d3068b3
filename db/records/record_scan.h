// The stored record header and the walk over a file's records that the key
// table, the open's damage check and the tests' listings share.
#pragma once

#include "db/records/file_chunks.h"
#include "db/records/sdb_note.h"

#include <cstdint>
#include <unordered_set>

namespace Quorvane {

// Flags a stored record may carry: 0, 1, 0x80 or 0x81.
bool IsValidRecordFlags(uint8_t flags);
// The 14 stored bytes of a header (flags, type, id, parent, size).
void EncodeRecordHeader(const SDBNOTE &note, unsigned char *bytes);
void DecodeRecordHeader(const unsigned char *bytes, SDBNOTE &note);

// What a walk over a file's records has seen, carried from one piece of
// the file to the next: the pending additions that stood before, the last
// one's body, and the ids of the records.
struct ScanState {
    uint32_t additions = 0;
    uint32_t lastAdditionBody = 0, lastAdditionEnd = 0;
    std::unordered_set<uint32_t> ids;
};

// Where pending additions may stand.
enum class Additions {
    None,    // before the committed end an additions journal names
    Whole,   // in a compaction's saved bytes, or in the writer's own file
    Unnamed, // with no journal naming the committed end: in a file of an
             // older version that died before its commit. One header
             // flagged added that runs to the end of the file could be laid
             // over committed records: it must not hide a committed record.
};

// Walks the records from offset 20 in file order, reading the headers
// through the buffer and skipping the bodies.
//
// A record is a header with known flags, not zeros but for its flags, and a
// body that fits the file. A committed record (flag bit 0 clear) stands
// only before the first pending addition: a commit or a discard leaves no
// pending record, and additions are appended at the end. A pending
// addition's id is neither 0xFFFFFFFF nor its parent's, and its parent is
// none or a record before it. Bytes that are no record are damage: what a
// power cut leaves of additions stands behind the committed end that the
// additions journal names, where no walk goes.
//
// Where no journal names the committed end, a lone addition that runs to
// the end of the file and holds a committed header whose body runs there
// too is damage: a header flagged added laid over committed records.
class RecordScanner {
public:
    enum class Step {
        Record,    // `note` holds the next record's header and position
        End,       // the last record ends at the end of the file
        Damaged,   // no record here
        Unreadable // the bytes here could not be read (the file's ReadError)
    };

    RecordScanner(CXFile &file, uint32_t fileEnd, unsigned char *buffer, uint32_t bufferSize);
    // Walks the records of [from, end) of a file; `state` carries what the
    // pieces before it held.
    RecordScanner(CXFile &file, uint32_t from, uint32_t end, unsigned char *buffer, uint32_t bufferSize,
                  ScanState &state, Additions additions);
    Step Next(SDBNOTE &note);
    // Where the record that the last step looked at begins.
    uint32_t Position() const { return m_reader.Position(); }

private:
    bool IsRecord(const SDBNOTE &note, const unsigned char *bytes, uint32_t left) const;
    Step AtTheEnd();

    CXFile &m_file;
    SequentialReader m_reader;
    ScanState m_ownState;
    ScanState &m_state;
    Additions m_additions = Additions::Whole;
};

// Records of a data file as they stand, or will stand, in it: the bytes
// [from, end) of `file`, whose offsets plus `shift` (modulo 2^32) are where
// they belong in the data file; pending additions stand there as
// `additions` says.
struct ScanPiece {
    CXFile *file;
    uint32_t from, end;
    uint32_t shift;
    Additions additions;
};

} // namespace Quorvane
