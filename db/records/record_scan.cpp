/*
 * Encodes the 14-byte record header least significant byte first and walks a file's records.
 * RecordScanner::Next peeks each header through its SequentialReader and has IsRecord judge it
 * against the ScanState. It then notes the position, counts a pending addition, keeps the id and
 * skips the header and body. At the end, AtTheEnd looks for a committed header inside a lone
 * addition. Sharing one ScanState lets scanners over successive pieces continue one walk.
 */
#include "db/records/record_scan.h"

namespace Quorvane {

namespace {

void putU32(unsigned char *bytes, uint32_t value)
{
    // For example, 0x01020304 is stored as the bytes 04 03 02 01.
    for (int i = 0; i < 4; ++i)
        bytes[i] = uint8_t(value >> (8 * i));
}

uint32_t getU32(const unsigned char *bytes)
{
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}

// A header of zeros but its flags byte is none: zeros over a header, or a
// length that reached the disk without its bytes.
bool blankHeader(const unsigned char *bytes)
{
    for (uint32_t i = 1; i < SDB_HEADER_SIZE; ++i)
        if (bytes[i] != 0)
            return false;
    return true;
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
                             uint32_t bufferSize, ScanState &state, Additions additions)
    : m_file(file), m_reader(file, from, end < from ? from : end, buffer, bufferSize), m_state(state),
      m_additions(additions)
{
}

bool RecordScanner::IsRecord(const SDBNOTE &note, const unsigned char *bytes, uint32_t left) const
{
    // Next calls this only with left at least one header, so the subtraction cannot wrap: with
    // left 30 and SDB_HEADER_SIZE 14, a size up to 16 fits.
    if (blankHeader(bytes) || !IsValidRecordFlags(note.flags) || note.size > left - SDB_HEADER_SIZE)
        return false;
    if (!(note.flags & SDB_ADDED))
        return m_state.additions == 0;
    // The parent must be none or an id already walked, in this piece or in one whose state was
    // passed in.
    return m_additions != Additions::None && note.id != SDB_NO_PARENT && note.id != note.parent &&
           (note.parent == SDB_NO_PARENT || m_state.ids.count(note.parent) != 0);
}

// A lone addition that runs to the end, with no journal naming the
// committed end: the end of a committed record's body within it is the end
// of the file.
RecordScanner::Step RecordScanner::AtTheEnd()
{
    const uint32_t end = m_reader.Position();
    if (m_additions != Additions::Unnamed || m_state.additions != 1 || m_state.lastAdditionEnd != end)
        return Step::End;
    unsigned char buffer[4096];
    SequentialReader body(m_file, m_state.lastAdditionBody, end, buffer, sizeof(buffer));
    // Tries every byte offset of the addition's body, using its own 4096-byte buffer so the
    // scanner's buffer is left untouched.
    while (body.Left() >= SDB_HEADER_SIZE) {
        const unsigned char *bytes;
        if (!body.Peek(SDB_HEADER_SIZE, &bytes))
            return Step::Unreadable;
        SDBNOTE note;
        DecodeRecordHeader(bytes, note);
        if (!blankHeader(bytes) && !(note.flags & SDB_ADDED) && IsValidRecordFlags(note.flags) &&
            note.size == body.Left() - SDB_HEADER_SIZE)
            return Step::Damaged;
        body.Skip(1);
    }
    return Step::End;
}

RecordScanner::Step RecordScanner::Next(SDBNOTE &note)
{
    const uint32_t left = m_reader.Left();
    if (left == 0)
        return AtTheEnd();
    // Fewer bytes than a header cannot hold a record.
    if (left < SDB_HEADER_SIZE)
        return Step::Damaged;
    const unsigned char *bytes;
    if (!m_reader.Peek(SDB_HEADER_SIZE, &bytes))
        return Step::Unreadable;
    DecodeRecordHeader(bytes, note);
    if (!IsRecord(note, bytes, left))
        return Step::Damaged;
    note.position = m_reader.Position();
    note.next = nullptr;
    if (note.flags & SDB_ADDED) {
        ++m_state.additions;
        m_state.lastAdditionBody = note.position + SDB_HEADER_SIZE;
        m_state.lastAdditionEnd = m_state.lastAdditionBody + note.size;
    }
    // Every record's id is kept, committed ones too, so later additions may name it as parent; a
    // repeated id is stored once.
    m_state.ids.insert(note.id);
    m_reader.Skip(SDB_HEADER_SIZE + note.size);
    return Step::Record;
}

} // namespace Quorvane
