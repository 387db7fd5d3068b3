// The key table: one entry per record in file order, deleted ones included,
// and the look-ups and reads that go through it.
#include "db/records/sdb.h"

#include "db/records/key_index.h"
#include "db/records/record_scan.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <new>
#include <unordered_set>

namespace Quorvane {

namespace {

// SDB_ANY_TYPE matches every type.
bool typeMatches(const SDBNOTE *note, uint8_t type)
{
    return type == SDB_ANY_TYPE || note->type == type;
}

} // namespace

// The index holds pointers into the list's entries, so both go together; m_lastNote is reset so
// the next AddToKeyTable starts a new list at m_notes.
void CSDB::ClearKeyTable()
{
    while (m_notes) {
        SDBNOTE *next = m_notes->next;
        delete m_notes;
        m_notes = next;
    }
    m_lastNote = nullptr;
    delete m_index;
    m_index = nullptr;
}

// The index is created on first use. The copy's `next` is cleared and the entry joins the index
// before the list, so a failure leaves the list and the index agreeing; it answers 0 when memory
// runs out.
int CSDB::AddToKeyTable(const SDBNOTE &note)
{
    if (!m_index && !(m_index = new (std::nothrow) KeyIndex))
        return 0;
    auto *entry = new (std::nothrow) SDBNOTE(note);
    if (!entry)
        return 0;
    entry->next = nullptr;
    if (!m_index->Add(entry)) {
        delete entry;
        return 0;
    }
    (m_lastNote ? m_lastNote->next : m_notes) = entry;
    m_lastNote = entry;
    return 1;
}

// The list is singly linked, so the walk from the head finds both the link that points at the last
// entry and the entry before it; it expects a non-empty list and an index.
void CSDB::RemoveLastEntry()
{
    SDBNOTE **link = &m_notes;
    SDBNOTE *before = nullptr;
    while (*link && *link != m_lastNote) {
        before = *link;
        link = &(*link)->next;
    }
    // The index gives up its pointer before the entry is freed.
    m_index->RemoveLast(m_lastNote);
    delete m_lastNote;
    *link = nullptr;
    // With one entry, `link` is &m_notes and `before` is null, so the list ends empty.
    m_lastNote = before;
}

bool CSDB::RebuildIndex()
{
    if (!m_index && !(m_index = new (std::nothrow) KeyIndex))
        return false;
    return m_index->Rebuild(m_notes);
}

// Reads the headers of the pieces in order into the key table: bytes that
// are no record, and two records with one id that a discard would both
// keep, make the file damaged. In memory, the table holds
// what a discard would leave, and the file is not touched. A read that fails
// or memory that runs out leaves the file unread, not damaged: the reason is
// noted for the open.
CSDB::Scan CSDB::BuildKeyTable(const ScanPiece *pieces, int count, bool inMemory)
{
    ClearKeyTable();
    // Ids restart at 0 and rise past the highest one read: ids 3 and 7 leave m_nextId at 8.
    m_nextId = 0;
    m_state &= ~Modified;
    // One chunk buffer serves the scanners of every piece.
    std::unique_ptr<unsigned char[]> buffer(new (std::nothrow) unsigned char[SDB_CHUNK_SIZE]);
    if (!buffer) {
        OpenFailed(ERROR_NOT_ENOUGH_MEMORY);
        return Scan::Unreadable;
    }
    try {
        std::unordered_set<uint32_t> kept;
        // One scan state is passed to the scanners of all pieces.
        ScanState state;
        for (int piece = 0; piece < count; ++piece) {
            const ScanPiece &p = pieces[piece];
            RecordScanner scanner(*p.file, p.from, p.end, buffer.get(), SDB_CHUNK_SIZE, state, p.additions);
            for (bool more = true; more;) {
                SDBNOTE note;
                switch (scanner.Next(note)) {
                case RecordScanner::Step::End:
                    more = false;
                    // The continue reaches the for loop, which sees `more` false and moves on to
                    // the next piece.
                    continue;
                case RecordScanner::Step::Damaged:
                    return Scan::Damaged;
                case RecordScanner::Step::Unreadable:
                    OpenFailed(p.file->ReadError());
                    return Scan::Unreadable;
                case RecordScanner::Step::Record:
                    break;
                }
                // `shift` turns a position within the piece into the one the table keeps; a
                // whole-file scan passes 0.
                note.position += p.shift;
                const bool added = (note.flags & SDB_ADDED) != 0;
                // Only ids of records that are not additions enter `kept`.
                if (!added && !kept.insert(note.id).second)
                    return Scan::Damaged;
                if (inMemory) {
                    if (added)
                        continue;
                    note.flags = SDB_COMMITTED;
                }
                if (!AddToKeyTable(note)) {
                    OpenFailed(ERROR_NOT_ENOUGH_MEMORY);
                    return Scan::Unreadable;
                }
                // Any entry whose flags are not plainly committed (added or deleted) marks the
                // database modified; in memory every entry was made committed above, so it never
                // does.
                if (note.flags != SDB_COMMITTED)
                    m_state |= Modified;
                if (note.id >= m_nextId)
                    m_nextId = note.id + 1;
            }
        }
    } catch (const std::bad_alloc &) {
        OpenFailed(ERROR_NOT_ENOUGH_MEMORY);
        return Scan::Unreadable;
    }
    return Scan::Clean;
}

// Behind the committed end that an additions journal names stand only
// additions, which no walk reads; the additions in a writer's file are its
// own.
CSDB::Scan CSDB::ScanFile(bool inMemory)
{
    uint32_t end;
    if (!m_file.SeekToEnd(&end)) {
        OpenFailed(GetLastError());
        return Scan::Unreadable;
    }
    // With a committed end named, the scan stops there and expects no additions; otherwise an
    // editable open reads the additions as a whole and a read-only one as unnamed.
    const Additions additions = m_committedEnd ? Additions::None
                                : IsEditable() ? Additions::Whole
                                               : Additions::Unnamed;
    const ScanPiece whole{&m_file, SDB_HEAD_SIZE, m_committedEnd ? m_committedEnd : end, 0, additions};
    return BuildKeyTable(&whole, 1, inMemory);
}

int CSDB::RefreshKeyTable()
{
    // A read-only open scans in memory; only a clean scan counts as success.
    return ScanFile(!IsEditable()) == Scan::Clean ? 1 : 0;
}

bool CSDB::IdInUse(uint32_t id) const
{
    return m_index && m_index->InUse(id);
}

// Steps round from m_nextId, wrapping to 0 after 0xFFFFFFFE, skipping SDB_NO_PARENT and ids in
// use: from 0xFFFFFFFE the candidate is 0xFFFFFFFE and m_nextId becomes 0. Coming back to the
// start means every id is taken, and it answers 0.
int CSDB::GetNewID(uint32_t &id)
{
    const uint32_t start = m_nextId;
    do {
        const uint32_t candidate = m_nextId;
        m_nextId = m_nextId >= 0xFFFFFFFE ? 0 : m_nextId + 1;
        if (candidate != SDB_NO_PARENT && !IdInUse(candidate)) {
            id = candidate;
            return 1;
        }
    } while (m_nextId != start);
    return 0;
}

SDBNOTE *CSDB::GetFirstNote(uint32_t parent, uint8_t type)
{
    // The children of a parent stand in the index in file order; the first live one of the type
    // wins.
    const KeyIndex::Entries *children = m_index ? m_index->Children(parent) : nullptr;
    return children ? FirstLiveOfType(*children, 0, type) : nullptr;
}

SDBNOTE *CSDB::GetNextNote(const SDBNOTE *after, uint8_t type)
{
    const KeyIndex::Entries *siblings = after && m_index ? m_index->Children(after->parent) : nullptr;
    if (!siblings)
        return nullptr;
    // Siblings stand in file order, so their positions rise.
    const auto next =
        std::upper_bound(siblings->begin(), siblings->end(), after->position,
                         [](uint32_t position, const SDBNOTE *note) { return position < note->position; });
    return FirstLiveOfType(*siblings, size_t(next - siblings->begin()), type);
}

SDBNOTE *CSDB::GetNoteByType(const SDBNOTE *after, uint8_t type)
{
    // Walks the whole list in file order, across all parents, not the index.
    for (SDBNOTE *note = after ? after->next : m_notes; note; note = note->next)
        if (note->IsLive() && typeMatches(note, type))
            return note;
    return nullptr;
}

SDBNOTE *CSDB::GetNoteByID(uint32_t id)
{
    // Only the live version of an id is found.
    return m_index ? m_index->Live(id) : nullptr;
}

int CSDB::PrepareReadNote(const SDBNOTE *note, CXFile **file, uint32_t *size)
{
    if (!note || !IsOpened() || !m_file.SeekToPos(note->position + SDB_HEADER_SIZE))
        return 0;
    // Reads are held to the record's body; ReadNote with a codec clears the limit after reading.
    m_file.SetReadLimit(note->position + SDB_HEADER_SIZE, note->position + SDB_HEADER_SIZE + note->size);
    *file = &m_file;
    if (size)
        *size = note->size;
    return 1;
}

int CSDB::PrepareReadNote(uint32_t id, CXFile **file, uint32_t *size)
{
    return PrepareReadNote(GetNoteByID(id), file, size);
}

// The body comes from malloc, for the caller to free; a record of size 0 gives a null body. Header
// and body are written only on success.
int CSDB::ReadNote(uint32_t id, SDBNOTE *header, void **body)
{
    const SDBNOTE *note = GetNoteByID(id);
    CXFile *file;
    if (!note || !PrepareReadNote(note, &file, nullptr))
        return 0;
    void *block = nullptr;
    if (note->size > 0) {
        block = std::malloc(note->size);
        if (!block || !file->Read(block, note->size)) {
            std::free(block);
            return 0;
        }
    }
    *header = *note;
    *body = block;
    return 1;
}

int CSDB::ReadNote(CSDBInterpretator *codec)
{
    const SDBNOTE *note = GetNoteByID(codec->id);
    CXFile *file;
    if (!note || note->type != codec->type || !PrepareReadNote(note, &file, nullptr))
        return 0;
    // The codec's id and type choose the record, and its parent is taken from the table before the
    // read.
    codec->parent = note->parent;
    const int result = codec->Read(file);
    m_file.ClearReadLimit();
    return result;
}

} // namespace Quorvane
