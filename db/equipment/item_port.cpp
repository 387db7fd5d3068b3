// The item objects' common part and the port items: walking the port
// records of one kind and bringing them in line with what is installed.
#include "base/error_reason.h"
#include "base/message_box.h"
#include "data/simple_string.h"
#include "db/equipment/db_failure.h"
#include "db/equipment/db_lock.h"
#include "db/equipment/io_defaults.h"
#include "db/equipment/items_impl.h"
#include "db/equipment/tembri_db.h"
#include "sound/equipment/port_enum.h"
#include "sound/equipment/vst_lists.h"

#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace Quorvane {

// When lock is nonzero the item holds the database lock for its whole lifetime. The destructor
// releases it under the same flag.
CTembriItem::CTembriItem(CTembriDB *db, int lock, uint8_t type) : db(db), locked(lock), type(type)
{
    if (locked)
        db->Lock();
}

// Releases only what the constructor took, so an item built with lock 0 never touches the lock.
CTembriItem::~CTembriItem()
{
    if (locked)
        db->Unlock();
}

SDBNOTE *CTembriItem::nextBelow(SDBNOTE *prev, uint32_t parent) const
{
    // A null prev starts at the first record of the item's type below parent. Otherwise the walk
    // continues from prev and parent is not consulted. Callers loop by passing each returned note
    // back in until null comes out.
    return prev ? db->GetNextNote(prev, type) : db->GetFirstNote(parent, type);
}

char *CTembriItem::takeName(char *&owned)
{
    // Moves the pointer out and nulls the field, so the record no longer holds the name that is
    // handed on.
    char *name = owned;
    owned = nullptr;
    return name;
}

int CTembriItem::readRecord(CSDBInterpretator &record) const
{
    if (db->ReadNote(&record))
        return 1;
    // When the file reported a read error, that error stands. Otherwise the id is looked up again:
    // a record still there with the same type could not be decoded, and one absent or of another
    // type is gone.
    if (!db->GetXFile()->ReadError()) {
        const SDBNOTE *note = db->GetNoteByID(record.id);
        SetErrorReason(note && note->type == record.type ? "Its record in the database is damaged."
                                                         : kRecordGone);
    }
    return 0;
}

int CTembriItem::readDescr(uint32_t id, PORTDESCR *out) const
{
    if (!out)
        return 0;
    // Cleared before the read, so a failed read leaves out empty rather than holding an earlier
    // descriptor.
    out->Clear(0);
    PORTNOTE record(type, id);
    if (!readRecord(record))
        return 0;
    // Pump moves the descriptor out of the record into out.
    out->Pump(record.descr);
    return 1;
}

int CTembriItem::deleteRecord(uint32_t id) const
{
    const SDBNOTE *note = db->GetNoteByID(id);
    // Checking the type as well means an id of another family is refused as gone rather than
    // deleted.
    if (!note || note->type != type) {
        SetErrorReason(kRecordGone);
        return 0;
    }
    return db->DeleteNoteByID(id);
}

SDBNOTE *CTembriPort::GetNext(SDBNOTE *prev, uint32_t &id, long &kind, char *&name, void **data,
                              uint32_t *size)
{
    // Port records are always top level, hence SDB_NO_PARENT.
    SDBNOTE *note = nextBelow(prev, SDB_NO_PARENT);
    // name is null on every path until a read succeeds, so the caller can tell that no name was
    // handed over.
    name = nullptr;
    if (!note)
        return nullptr;
    id = note->id;
    PORTNOTE record(type, note->id);
    // A record that cannot be read is still returned with its id so iteration goes on. kind, name
    // and data are then not filled.
    if (db->ReadNote(&record)) {
        kind = record.descr.kind;
        name = takeName(record.descr.name);
        // The data block is handed over only when both out-pointers are given. Nulling the
        // record's pointer passes the block to the caller.
        if (data && size) {
            *data = record.descr.data;
            *size = uint32_t(record.descr.dataSize);
            record.descr.data = nullptr;
        }
    }
    return note;
}

namespace {

// The sound engine's class and kind of each port record type.
bool enumerationOf(uint8_t type, long &group, long &kind)
{
    struct Map {
        uint8_t type;
        long group, kind;
    };
    static const Map maps[] = {{0x50, 0, 0}, {0x51, 0, 4}, {0x52, 0, 5}, {0x53, 0, 6}, {0x54, 0, 7},
                               {0x60, 1, 0}, {0x61, 1, 1}, {0x62, 1, 2}, {0x70, 2, 0}, {0x71, 2, 1}};
    // A linear search of the table. A type that is not listed makes Refresh return 0 before
    // touching anything.
    for (const Map &m : maps)
        if (m.type == type) {
            group = m.group;
            kind = m.kind;
            return true;
        }
    return false;
}

// The params are set on the element as it sits in the list, fetched back at index GetNumb() - 1. A
// null text leaves the entry's text unset, and a failed SetText or Insert returns false.
bool appendEntry(CStructArray &list, const char *text, long value, uint32_t recordId)
{
    SIMPLE_STRING entry;
    if ((text && !entry.SetText(text)) || !list.Insert(list.GetNumb(), 1, &entry))
        return false;
    auto *added = static_cast<SIMPLE_STRING *>(list.GetElementAt(list.GetNumb() - 1));
    added->SetParam1(value);
    added->SetParam2(long(recordId));
    return true;
}

// Known plug-ins (name, record id) and the scan cache (file, value, record
// id) as the VST scan takes them.
bool buildVstLists(CTembriDB *db, uint8_t type, CStructArray &known, CStructArray &scan)
{
    // Unreadable records are skipped; only a failed append aborts the build.
    for (SDBNOTE *n = db->GetFirstNote(SDB_NO_PARENT, type); n; n = db->GetNextNote(n, type)) {
        PORTNOTE record(type, n->id);
        if (db->ReadNote(&record) && !appendEntry(known, record.descr.name, 0, n->id))
            return false;
    }
    // Each scan entry carries the stored value in Param1 and its record id in Param2, which
    // storeScanList reads back.
    for (SDBNOTE *n = db->GetFirstNote(SDB_NO_PARENT, RT_SCAN); n; n = db->GetNextNote(n, RT_SCAN)) {
        SCANNOTE record(n->id);
        if (db->ReadNote(&record) && !appendEntry(scan, record.file, long(record.value), n->id))
            return false;
    }
    return true;
}

// Writes back what the scan made of its cache.
bool storeScanList(CTembriDB *db, CStructArray &scan)
{
    // Cases per entry: no record and not dropped means add; a record that is dropped means delete;
    // a record whose value has kVstChangedBit means rewrite it with the bit cleared; anything else
    // is left alone.
    for (long i = 0; i < scan.GetNumb(); ++i) {
        auto *e = static_cast<SIMPLE_STRING *>(scan.GetElementAt(i));
        const uint32_t value = uint32_t(e->GetParam1());
        const uint32_t recordId = uint32_t(e->GetParam2());
        SCANNOTE record(recordId);
        record.file = e->text;
        record.value = value & ~kVstChangedBit;
        bool ok = true;
        if (recordId == kVstNoRecord)
            ok = value != kVstDropEntry && db->AddNewNote(&record);
        else if (value == kVstDropEntry)
            ok = db->DeleteNoteByID(recordId);
        else if (value & kVstChangedBit)
            ok = db->ChangeNote(&record);
        // record.file only borrows the entry's text, so it is nulled before the record goes out of
        // scope.
        record.file = nullptr;
        // The one tolerated false ok is a dropped entry that never had a record, for which nothing
        // was attempted.
        if (!ok && !(recordId == kVstNoRecord && value == kVstDropEntry))
            return false;
    }
    return true;
}

// Why a VST list was not brought up to date when the user cancelled its
// scan: nothing the scan found is kept, the list holds what it held.
std::string cancelledScanText(CTembriDB *db, uint8_t type)
{
    // Counts the records of the type that remain after the cancel. For example, held 3 gives "the
    // 3 VST effects" and held 1 gives "the VST effect".
    long held = 0;
    for (SDBNOTE *n = db->GetFirstNote(SDB_NO_PARENT, type); n; n = db->GetNextNote(n, type))
        ++held;
    const std::string what = type == 0x51 ? "VST instrument" : "VST effect";
    if (held == 0)
        return "The VST scan was cancelled, so no " + what +
               " is listed. Refresh the list again and close the scan with OK to list them.";
    return "The VST scan was cancelled: the list keeps the " +
           (held == 1 ? what : std::to_string(held) + " " + what + "s") + " it held before.";
}

// Port records that could not be read stay with their presets: the port
// may still be installed. The user is told which.
void tellUnreadablePorts(const std::vector<uint32_t> &ids)
{
    std::string list;
    // Builds a comma-separated id list: ids {4, 9} give "4, 9" and the plural wording.
    for (uint32_t id : ids)
        list += (list.empty() ? "" : ", ") + std::to_string(id);
    const std::string text = ids.size() == 1
                                 ? "A port record of the equipment database cannot be read (record " + list +
                                       "). It is kept as it is, with its presets."
                                 : "Port records of the equipment database cannot be read (records " + list +
                                       "). They are kept as they are, with their presets.";
    showMessageBox(nullptr, text.c_str(), "Stavrund", MB_OK | MB_ICONWARNING);
}

} // namespace

int CTembriPort::Refresh()
{
    long group = 0, kind = 0;
    if (!enumerationOf(type, group, kind))
        return 0;
    // Only these two types pass the known-plugin and scan-cache lists to the enumeration; for the
    // others both stay empty and null is passed.
    const bool vst = type == 0x51 || type == 0x61;
    CStructArray known(sizeof(SIMPLE_STRING), 16), scan(sizeof(SIMPLE_STRING), 16);
    if (vst) {
        // The lock is held only while the lists are read and is released before the enumeration
        // runs.
        DBLock lock(db);
        if (!buildVstLists(db, type, known, scan))
            return 0;
    }
    IOPARAMS params;
    // When the database holds settings but reading them failed, that read has already set the
    // reason, so it is not overwritten here.
    if (!GetIOParamsOrDefaults(db, &params)) {
        // Settings held but not read are told by the read that failed.
        if (!db->HoldsIOParams())
            SetErrorReason(
                "The database holds no input and output settings, and their defaults could not be had.");
        return 0;
    }
    // The enumeration's array is owned here, and unique_ptr frees it on every return below.
    std::unique_ptr<CStructArray> found(
        TindrelEnumPorts(group, kind, &params, vst ? &known : nullptr, vst ? &scan : nullptr));
    if (!found) {
        // Nothing has been deleted or added yet, so on a cancel the stored list really is
        // unchanged.
        SetErrorReason(GetLastError() == ERROR_CANCELLED ? cancelledScanText(db, type)
                                                         : "The sound engine could not list them.");
        return 0;
    }
    // claimed marks found entries already matched to a stored record, so one entry keeps at most
    // one record. With two stored records equal to one found entry, the first is kept and the
    // second becomes stale.
    std::vector<bool> claimed(size_t(found->GetNumb()), false);
    auto entry = [&](long i) { return static_cast<PORTENUM *>(found->GetElementAt(i)); };

    // Only a port the enumeration does not find goes.
    std::vector<uint32_t> stale, unreadable;
    for (SDBNOTE *n = db->GetFirstNote(SDB_NO_PARENT, type); n; n = db->GetNextNote(n, type)) {
        PORTNOTE record(type, n->id);
        // An unreadable record is neither kept nor deleted; it is reported once everything
        // succeeded.
        if (!db->ReadNote(&record)) {
            unreadable.push_back(n->id);
            continue;
        }
        bool kept = false;
        for (long i = 0; i < found->GetNumb() && !kept; ++i)
            if (!claimed[size_t(i)] && entry(i)->descr.IsEqual(record.descr))
                kept = claimed[size_t(i)] = true;
        if (!kept)
            stale.push_back(n->id);
    }
    // Deletions run before additions, and a failed delete stops Refresh before anything is added.
    for (uint32_t id : stale)
        if (!db->DeleteNoteByID(id))
            return 0;
    // Each unmatched found entry becomes a new top-level record, its descriptor moved in by Pump.
    for (long i = 0; i < found->GetNumb(); ++i) {
        if (claimed[size_t(i)])
            continue;
        PORTNOTE record(type);
        record.descr.Pump(entry(i)->descr);
        if (!db->AddNewNote(&record))
            return 0;
    }
    // The scan cache is written back only after the port records are in line, under the lock
    // again.
    if (vst) {
        DBLock lock(db);
        if (!storeScanList(db, scan))
            return 0;
    }
    // The warning is shown only on success; every failure path returns before it.
    if (!unreadable.empty())
        tellUnreadablePorts(unreadable);
    return 1;
}

} // namespace Quorvane
