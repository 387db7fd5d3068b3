// The stored record header and the walk over a file's records that the key
// table, the open's damage check and the tests' listings share.
#pragma once

#include "db/records/file_chunks.h"
#include "db/records/sdb_note.h"

#include <cstdint>
#include <unordered_set>

namespace Quorvane {

// A disk writes whole sectors: a write a power cut tears is torn at a
// multiple of this.
constexpr uint32_t SectorSize = 512;

// Flags a stored record may carry: 0, 1, 0x80 or 0x81.
bool IsValidRecordFlags(uint8_t flags);
// The 14 stored bytes of a header (flags, type, id, parent, size).
void EncodeRecordHeader(const SDBNOTE &note, unsigned char *bytes);
void DecodeRecordHeader(const unsigned char *bytes, SDBNOTE &note);

// What a walk over a file's records has seen, carried from one piece of
// the file to the next: whether a pending addition stood before, and the
// ids of the records.
struct ScanState {
    bool pending = false;
    std::unordered_set<uint32_t> ids;
};

// Walks the records from offset 20 in file order, reading the headers
// through the buffer and skipping the bodies.
//
// A record is a header with known flags and a body that fits the file. A
// committed record (flag bit 0 clear) stands only before the first pending
// addition: a commit or a discard leaves no pending record, and additions
// are appended at the end, each header with its body in one write. A
// pending addition's id is neither 0xFFFFFFFF nor its parent's, and its
// parent is none or a record before it.
//
// Where no record stands, the rest of the file holds nothing (a tail of
// zeros), or is taken for pending additions that a crash or a power cut
// left torn (the walk ends there), but only when it can be nothing else: a
// power cut leaves only additions behind the last commit. So a run of
// zeros of a header or more (a length that reached the disk without its
// bytes, or additions lost whole) behind a pending addition, or from which
// additions run to the end of the file; or a header flagged added whose
// fields, as far as the file or a sector's end with only zeros behind it
// keeps them, are those of an addition, cut short (and torn at a sector's
// end, with additions running to the end behind it). Anything else is
// damage: a zeroed header or lost sector with its body behind it, zeros
// with committed records behind them, a record that does not fit, unknown
// flags.
class RecordScanner {
public:
    enum class Step {
        Record,       // `note` holds the next record's header and position
        End,          // the last record ends at the end of the file
        TornAddition, // from here on the file holds nothing a discard keeps:
                      // zeros, or pending additions left torn
        Damaged,      // no record here, and no torn addition either
        Unreadable    // the bytes here could not be read (the file's ReadError)
    };

    RecordScanner(CXFile &file, uint32_t fileEnd, unsigned char *buffer, uint32_t bufferSize);
    // Walks the records of [from, end) of a file; `state` carries what the
    // pieces before it held, and `shift` moves its offsets to where they
    // stand in the data file.
    RecordScanner(CXFile &file, uint32_t from, uint32_t end, unsigned char *buffer, uint32_t bufferSize,
                  ScanState &state, uint32_t shift = 0);
    Step Next(SDBNOTE &note);
    // Where the record that the last step looked at begins.
    uint32_t Position() const { return m_reader.Position(); }

private:
    enum class Behind { Nothing, Unread };
    // The stack buffer of each look behind the position.
    static constexpr uint32_t ScanBufferSize = 4096;

    bool IsRecord(const SDBNOTE &note, uint32_t left) const;
    uint32_t KeptHeaderBytes(const unsigned char *bytes, uint32_t n, uint32_t at) const;
    bool CouldBeTornAddition(const unsigned char *bytes, uint32_t n, uint32_t left) const;
    Step NoRecordAt(const unsigned char *bytes, uint32_t n, uint32_t left);
    Behind ReadHeaderAt(uint32_t at, uint32_t end, unsigned char *bytes, uint32_t *n);
    Behind ZerosUpTo(uint32_t at, uint32_t end, uint32_t *zerosEnd);
    Behind AdditionsRunFrom(uint32_t at, uint32_t end, bool *run);

    CXFile &m_file;
    SequentialReader m_reader;
    ScanState m_ownState;
    ScanState &m_state;
    uint32_t m_shift = 0;
};

// Records of a data file as they stand, or will stand, in it: the bytes
// [from, end) of `file`, whose offsets plus `shift` (modulo 2^32) are where
// they belong in the data file.
struct ScanPiece {
    CXFile *file;
    uint32_t from, end;
    uint32_t shift;
};

} // namespace Quorvane
