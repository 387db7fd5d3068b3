#include "db/records/record_scan.h"

#include <cstring>

namespace Quorvane {

namespace {

void putU32(unsigned char *bytes, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[i] = uint8_t(value >> (8 * i));
}

uint32_t getU32(const unsigned char *bytes)
{
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}

} // namespace

bool IsValidRecordFlags(uint8_t flags)
{
    return (flags & ~(SDB_ADDED | SDB_DELETED)) == 0;
}

void EncodeRecordHeader(const SDBNOTE &note, unsigned char *bytes)
{
    bytes[0] = note.flags;
    bytes[1] = note.type;
    putU32(bytes + 2, note.id);
    putU32(bytes + 6, note.parent);
    putU32(bytes + 10, note.size);
}

void DecodeRecordHeader(const unsigned char *bytes, SDBNOTE &note)
{
    note.flags = bytes[0];
    note.type = bytes[1];
    note.id = getU32(bytes + 2);
    note.parent = getU32(bytes + 6);
    note.size = getU32(bytes + 10);
}

RecordScanner::RecordScanner(CXFile &file, uint32_t fileEnd, unsigned char *buffer, uint32_t bufferSize)
    : m_file(file),
      m_reader(file, SDB_HEAD_SIZE, fileEnd < SDB_HEAD_SIZE ? SDB_HEAD_SIZE : fileEnd, buffer, bufferSize),
      m_state(m_ownState)
{
}

RecordScanner::RecordScanner(CXFile &file, uint32_t from, uint32_t end, unsigned char *buffer,
                             uint32_t bufferSize, ScanState &state, uint32_t shift)
    : m_file(file), m_reader(file, from, end < from ? from : end, buffer, bufferSize), m_state(state),
      m_shift(shift)
{
}

bool RecordScanner::IsRecord(const SDBNOTE &note, uint32_t left) const
{
    if (!IsValidRecordFlags(note.flags) || note.size > left - SDB_HEADER_SIZE)
        return false;
    if (!(note.flags & SDB_ADDED))
        return !m_state.pending;
    return note.id != SDB_NO_PARENT && note.id != note.parent &&
           (note.parent == SDB_NO_PARENT || m_state.ids.count(note.parent) != 0);
}

RecordScanner::Behind RecordScanner::ReadHeaderAt(uint32_t at, uint32_t end, unsigned char *bytes,
                                                  uint32_t *n)
{
    *n = end - at < SDB_HEADER_SIZE ? end - at : SDB_HEADER_SIZE;
    return m_file.SeekToPos(at) && m_file.Read(bytes, *n) ? Behind::Nothing : Behind::Unread;
}

// Where the run of zeros from `at` ends (`end` when it reaches it).
RecordScanner::Behind RecordScanner::ZerosUpTo(uint32_t at, uint32_t end, uint32_t *zerosEnd)
{
    unsigned char buffer[ScanBufferSize];
    SequentialReader reader(m_file, at, end, buffer, sizeof(buffer));
    while (reader.Left() > 0) {
        const uint32_t from = reader.Position();
        const unsigned char *bytes;
        uint32_t taken;
        if (!reader.Take(sizeof(buffer), &bytes, &taken))
            return Behind::Unread;
        for (uint32_t i = 0; i < taken; ++i)
            if (bytes[i] != 0) {
                *zerosEnd = from + i;
                return Behind::Nothing;
            }
    }
    *zerosEnd = end;
    return Behind::Nothing;
}

// Whether additions run from `at` to the end as the appends behind the last
// commit stand after a power cut: each header flagged added, with an id
// that is neither 0xFFFFFFFF nor its parent's (whose parent may be an
// addition the disk lost) and a body that fits, the next one right behind
// it; between them runs of zeros of a header or more (additions lost
// whole, perhaps under a deletion mark); a header torn at a sector's end
// with zeros behind it (or whole, its bytes there zeros); at the end zeros.
RecordScanner::Behind RecordScanner::AdditionsRunFrom(uint32_t at, uint32_t end, bool *run)
{
    *run = false;
    while (at < end) {
        unsigned char bytes[SDB_HEADER_SIZE];
        uint32_t n;
        if (ReadHeaderAt(at, end, bytes, &n) == Behind::Unread)
            return Behind::Unread;
        // A deletion mark may have reached the disk over an addition lost
        // whole.
        const bool mark = bytes[0] == SDB_ADDED || bytes[0] == (SDB_ADDED | SDB_DELETED);
        bool zeros = bytes[0] == 0 || mark;
        for (uint32_t i = 1; i < n && zeros; ++i)
            zeros = bytes[i] == 0;
        if (zeros) {
            uint32_t zerosEnd;
            if (ZerosUpTo(mark ? at + 1 : at, end, &zerosEnd) == Behind::Unread)
                return Behind::Unread;
            if (zerosEnd - at < SDB_HEADER_SIZE && zerosEnd != end)
                return Behind::Nothing;
            at = zerosEnd;
            continue;
        }
        if ((bytes[0] != SDB_ADDED && bytes[0] != (SDB_ADDED | SDB_DELETED)) || n < SDB_HEADER_SIZE)
            return Behind::Nothing;
        const uint32_t kept = KeptHeaderBytes(bytes, n, at);
        SDBNOTE note;
        DecodeRecordHeader(bytes, note);
        if ((kept >= 6 && note.id == SDB_NO_PARENT) || (kept >= 10 && note.id == note.parent))
            return Behind::Nothing;
        const bool fits = note.size <= end - at - SDB_HEADER_SIZE;
        if (kept < n) {
            // Only zeros behind a sector's end within the header: whole, or
            // torn there with the rest of its write reaching the disk as
            // zeros.
            if (fits &&
                (AdditionsRunFrom(at + SDB_HEADER_SIZE + note.size, end, run) == Behind::Unread || *run))
                return *run ? Behind::Nothing : Behind::Unread;
            if (ZerosUpTo(at + kept, end, &at) == Behind::Unread)
                return Behind::Unread;
            continue;
        }
        if (!fits)
            return Behind::Nothing;
        at += SDB_HEADER_SIZE + note.size;
    }
    *run = true;
    return Behind::Nothing;
}

// How many of the header bytes at the position (n of them) a power cut may
// have kept: all, or those before a sector's end when only zeros follow it.
uint32_t RecordScanner::KeptHeaderBytes(const unsigned char *bytes, uint32_t n, uint32_t at) const
{
    const uint32_t position = at + m_shift;
    const uint32_t inSector = SectorSize - position % SectorSize;
    if (inSector >= n)
        return n;
    for (uint32_t i = inSector; i < n; ++i)
        if (bytes[i] != 0)
            return n;
    return inSector;
}

// A pending addition that a power cut or a crash left torn: flagged added,
// the fields the disk kept naming a parent that stands before it, and the
// header or the body cut short.
bool RecordScanner::CouldBeTornAddition(const unsigned char *bytes, uint32_t n, uint32_t left) const
{
    if (bytes[0] != SDB_ADDED && bytes[0] != (SDB_ADDED | SDB_DELETED))
        return false;
    const uint32_t kept = KeptHeaderBytes(bytes, n, m_reader.Position());
    const uint32_t id = kept >= 6 ? getU32(bytes + 2) : 0;
    const uint32_t parent = kept >= 10 ? getU32(bytes + 6) : SDB_NO_PARENT;
    if (kept >= 6 && id == SDB_NO_PARENT)
        return false;
    if (kept >= 10 && (id == parent || (parent != SDB_NO_PARENT && !m_state.ids.count(parent))))
        return false;
    return kept < SDB_HEADER_SIZE || getU32(bytes + 10) > left - SDB_HEADER_SIZE;
}

// Where no record stands. A tail of zeros holds nothing. A power cut
// leaves only additions behind the last commit, so the rest of the file is
// taken for additions it lost or tore only when it can be nothing else:
// behind a pending addition, a run of zeros of a header or more; before
// any, such a run (behind the flags byte of an addition, when a deletion
// mark reached the disk without the header it marks) from which additions
// run to the end; or a header flagged added, cut short by the end of the
// file, or torn at a sector's end with zeros and then additions running to
// the end behind it. Anything else may hide committed records (a zeroed
// header with its body behind it, a lost sector, zeros inserted): damage.
RecordScanner::Step RecordScanner::NoRecordAt(const unsigned char *bytes, uint32_t n, uint32_t left)
{
    const uint32_t at = m_reader.Position(), end = at + left;
    const bool addedFlags = bytes[0] == SDB_ADDED || bytes[0] == (SDB_ADDED | SDB_DELETED);
    uint32_t zerosEnd;
    bool additions = false;
    if (ZerosUpTo(addedFlags ? at + 1 : at, end, &zerosEnd) == Behind::Unread)
        return Step::Unreadable;
    if (!addedFlags && zerosEnd == end)
        return Step::TornAddition;
    if (zerosEnd - at >= SDB_HEADER_SIZE) {
        if (m_state.pending)
            return Step::TornAddition;
        if (AdditionsRunFrom(zerosEnd, end, &additions) == Behind::Unread)
            return Step::Unreadable;
        if (additions)
            return Step::TornAddition;
    }
    if (!CouldBeTornAddition(bytes, n, left))
        return Step::Damaged;
    // Cut short by the end of the file, or only zeros behind a sector's end
    // within its header: whole, or torn there with the rest of its write
    // reaching the disk as zeros, and the appends behind it as they were.
    if (KeptHeaderBytes(bytes, n, at) == n || m_state.pending)
        return Step::TornAddition;
    if (AdditionsRunFrom(at, end, &additions) == Behind::Unread)
        return Step::Unreadable;
    return additions ? Step::TornAddition : Step::Damaged;
}

RecordScanner::Step RecordScanner::Next(SDBNOTE &note)
{
    const uint32_t left = m_reader.Left();
    if (left == 0)
        return Step::End;
    const uint32_t n = left < SDB_HEADER_SIZE ? left : SDB_HEADER_SIZE;
    const unsigned char *bytes;
    if (!m_reader.Peek(n, &bytes))
        return Step::Unreadable;
    // A header of zeros but its flags byte (a length that reached the disk
    // without its bytes, or zeros over a header) is no record.
    bool blank = true;
    for (uint32_t i = 1; i < n && blank; ++i)
        blank = bytes[i] == 0;
    if (n == SDB_HEADER_SIZE && !blank) {
        DecodeRecordHeader(bytes, note);
        // A pending addition whose header may be torn is taken for torn:
        // it is discarded anyway, and its size may not be the one written.
        const bool mayBeTorn = (note.flags & SDB_ADDED) && KeptHeaderBytes(bytes, n, m_reader.Position()) < n;
        if (IsRecord(note, left) && !mayBeTorn) {
            note.position = m_reader.Position();
            note.next = nullptr;
            m_state.pending = m_state.pending || (note.flags & SDB_ADDED) != 0;
            m_state.ids.insert(note.id);
            m_reader.Skip(SDB_HEADER_SIZE + note.size);
            return Step::Record;
        }
    }
    // The bytes at `bytes` live in the reader's buffer, which the checks
    // below leave alone (they read through buffers of their own).
    unsigned char header[SDB_HEADER_SIZE];
    std::memcpy(header, bytes, n);
    return NoRecordAt(header, n, left);
}

} // namespace Quorvane
