/*
 * Writes and reads the binary layout of part files, style files and clipboard parts through a
 * CStorage, with each fixed field stored as four bytes. A part file holds the magic, length and
 * tempo, then, for each drummer element, an active flag, a state size and the state bytes. A style
 * file holds the magic and tempo, then a length and drummers for every part. A clipboard part
 * holds only a length and drummers. Loads first read and range-check everything into ReadPart
 * records before touching the store. PartsBefore then snapshots the affected parts, applies the
 * read data, and rolls back in reverse order, including the tempo, when a drummer refuses its
 * state.
 */
#include "app/files/part_files.h"

#include "data/storage.h"

#include <array>
#include <new>

namespace Quorvane {

namespace {

// Callers pass the address of an int32_t, uint32_t or float; exactly four bytes are written.
bool put32(CStorage &storage, const void *value)
{
    return storage.PutBuffer(value, 4, 4) != 0;
}

bool get32(CStorage &storage, void *value)
{
    return storage.GetBuffer(value, 4, 4) != 0;
}

// A part without drummers cannot be saved. Every element must give a non-empty state whose size
// fits the int32 size field.
bool saveDrummers(CStorage &storage, PartStates *drummers)
{
    if (!drummers)
        return false;
    for (int element = 0; element < kDrummerElements; ++element) {
        std::string state;
        if (!drummers->saveState(element, state) || state.empty() || state.size() > INT32_MAX)
            return false;
        const int32_t active = drummers->isActive(element) ? 1 : 0;
        const int32_t size = static_cast<int32_t>(state.size());
        if (!put32(storage, &active) || !put32(storage, &size) || !storage.PutBuffer(state.data(), size, 1))
            return false;
    }
    return true;
}

// One part as a file holds it, read whole before any of it is applied.
struct ReadPart {
    int32_t length = 0;
    std::array<int32_t, kDrummerElements> active{};
    std::array<std::string, kDrummerElements> states;
};

bool readDrummers(CStorage &storage, ReadPart &read)
{
    for (int element = 0; element < kDrummerElements; ++element) {
        int32_t size = 0;
        // The active flag is kept as read; apply treats any non-zero value as active.
        if (!get32(storage, &read.active[element]) || !get32(storage, &size))
            return false;
        // A damaged size must not ask for more memory than the data holds.
        if (size <= 0 || size > storage.GetRemaining())
            return false;
        std::string &state = read.states[element];
        try {
            // If resize throws because memory runs out, the read fails instead of the exception
            // escaping.
            state.resize(static_cast<size_t>(size));
        } catch (const std::bad_alloc &) {
            return false;
        }
        if (!storage.GetBuffer(state.data(), size, 1))
            return false;
    }
    return true;
}

bool saveLength(CStorage &storage, PartStore &store, int part)
{
    const int32_t length = store.partLength(part);
    return put32(storage, &length);
}

bool readLength(CStorage &storage, ReadPart &read)
{
    // The length must lie between 1 and kMaxPartMeasures; for example, a stored 0 fails the whole
    // load before anything is applied.
    return get32(storage, &read.length) && read.length >= 1 && read.length <= kMaxPartMeasures;
}

bool readPart(CStorage &storage, ReadPart &read)
{
    return readLength(storage, read) && readDrummers(storage, read);
}

bool saveTempo(CStorage &storage, PartStore &store)
{
    const float tempo = store.tempo();
    // Ensures the float fills exactly the four-byte field.
    static_assert(sizeof(tempo) == 4);
    return put32(storage, &tempo);
}

bool readTempo(CStorage &storage, float &tempo)
{
    return get32(storage, &tempo);
}

// What a load changes of the parts, kept so that a drummer refusing its
// state puts back every part as it was before the load began.
class PartsBefore {
public:
    // The tempo is captured at construction so that restore can put it back after setTempo.
    explicit PartsBefore(PartStore &store) : store_(store), tempo_(store.tempo()) {}

    // False when the part has no drummers to load into, or a drummer cannot
    // give the state it has: a load it then refused could not be undone.
    bool keep(int part)
    {
        // Only reads the store, so a failed keep leaves the parts unchanged.
        Kept &kept = kept_[part];
        kept.drummers = store_.states(part);
        if (!kept.drummers)
            return false;
        kept.length = store_.partLength(part);
        for (int element = 0; element < kDrummerElements; ++element) {
            kept.active[element] = kept.drummers->isActive(element);
            if (!kept.drummers->saveState(element, kept.states[element]))
                return false;
        }
        return true;
    }

    void setTempo(float tempo)
    {
        tempoSet_ = true;
        store_.setTempo(tempo);
    }

    bool apply(int part, const ReadPart &read)
    {
        Kept &kept = kept_[part];
        // The part is marked before any change, so a failure at its first element still gets that
        // part restored.
        applied_[part] = true;
        store_.setPartLength(part, read.length);
        for (int element = 0; element < kDrummerElements; ++element) {
            // Set before the element changes. For example, a refusal at element 2 leaves touched
            // at 3, and restore walks back elements 2, 1 and 0, including the one that refused.
            kept.touched = element + 1;
            const bool wantActive = read.active[element] != 0;
            if (kept.drummers->isActive(element) != wantActive)
                kept.drummers->setActive(element, wantActive);
            if (!kept.drummers->loadState(element, read.states[element]))
                return false;
        }
        return true;
    }

    void restore()
    {
        // Undoes parts and elements in reverse order, reporting each drummer that refuses its
        // earlier state through notPutBack while the rest continue. The tempo is put back only if
        // this load set it; a clipboard paste never does.
        for (int part = kPartCount - 1; part >= 0; --part) {
            if (!applied_[part])
                continue;
            Kept &kept = kept_[part];
            for (int element = kept.touched - 1; element >= 0; --element) {
                if (kept.drummers->isActive(element) != kept.active[element])
                    kept.drummers->setActive(element, kept.active[element]);
                if (!kept.drummers->loadState(element, kept.states[element]))
                    store_.notPutBack(part, element);
            }
            store_.setPartLength(part, kept.length);
        }
        if (tempoSet_)
            store_.setTempo(tempo_);
    }

private:
    struct Kept {
        PartStates *drummers = nullptr;
        int32_t length = 0;
        // The elements that the load switched or gave a state.
        int touched = 0;
        std::array<bool, kDrummerElements> active{};
        std::array<std::string, kDrummerElements> states;
    };

    PartStore &store_;
    float tempo_;
    bool tempoSet_ = false;
    std::array<Kept, kPartCount> kept_;
    std::array<bool, kPartCount> applied_{};
};

bool checkMagic(CStorage &storage, uint32_t expected)
{
    uint32_t magic = 0;
    return get32(storage, &magic) && magic == expected;
}

bool validPart(int part)
{
    return part >= 0 && part < kPartCount;
}

} // namespace

bool SavePartFile(CStorage &storage, PartStore &store, int part)
{
    const uint32_t magic = kPartFileMagic;
    return validPart(part) && put32(storage, &magic) && saveLength(storage, store, part) &&
           saveTempo(storage, store) && saveDrummers(storage, store.states(part));
}

bool SaveStyleFile(CStorage &storage, PartStore &store)
{
    const uint32_t magic = kStyleFileMagic;
    if (!put32(storage, &magic) || !saveTempo(storage, store))
        return false;
    for (int part = 0; part < kPartCount; ++part)
        if (!saveLength(storage, store, part) || !saveDrummers(storage, store.states(part)))
            return false;
    return true;
}

bool SaveClipboardPart(CStorage &storage, PartStore &store, int part)
{
    return validPart(part) && saveLength(storage, store, part) && saveDrummers(storage, store.states(part));
}

bool LoadPartFile(CStorage &storage, PartStore &store, int part)
{
    ReadPart read;
    float tempo = 0;
    if (!validPart(part) || !checkMagic(storage, kPartFileMagic) || !readLength(storage, read) ||
        !readTempo(storage, tempo) || !readDrummers(storage, read))
        return false;
    // Nothing has been applied yet: every field was read and checked above.
    PartsBefore before(store);
    if (!before.keep(part))
        return false;
    // The tempo is set before the drummers, and restore returns it if a drummer then refuses.
    before.setTempo(tempo);
    if (before.apply(part, read))
        return true;
    before.restore();
    return false;
}

bool LoadStyleFile(CStorage &storage, PartStore &store)
{
    std::array<ReadPart, kPartCount> read;
    float tempo = 0;
    if (!checkMagic(storage, kStyleFileMagic) || !readTempo(storage, tempo))
        return false;
    for (ReadPart &part : read)
        if (!readPart(storage, part))
            return false;
    PartsBefore before(store);
    // Every part is snapshotted before any part is changed, so a keep failure leaves the whole
    // style untouched.
    for (int part = 0; part < kPartCount; ++part)
        if (!before.keep(part))
            return false;
    before.setTempo(tempo);
    for (int part = 0; part < kPartCount; ++part) {
        if (!before.apply(part, read[part])) {
            before.restore();
            return false;
        }
    }
    return true;
}

bool LoadClipboardPart(CStorage &storage, PartStore &store, int part)
{
    // A clipboard part carries no magic or tempo, so only the length and drummers are read, and
    // the tempo stays as it was.
    ReadPart read;
    if (!validPart(part) || !readPart(storage, read))
        return false;
    PartsBefore before(store);
    if (!before.keep(part))
        return false;
    if (before.apply(part, read))
        return true;
    before.restore();
    return false;
}

} // namespace Quorvane
