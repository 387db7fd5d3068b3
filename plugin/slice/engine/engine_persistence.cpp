// The engine's stored forms applied and made: the loop record (loop files,
// the clipboard, pads, the composer's snapshot), the globals record and the
// engine state record, and the registry streams "Globals" and "Last".
// Every reader checks the whole record first and builds the new contents
// aside, reading pattern files without a lock; only then, under the pad
// lock, does the engine take them.
#include "base/registry.h"
#include "base/string_stream.h"
#include "plugin/fill/library/pattern_tree.h"
#include "plugin/framework/midi/tick_math.h"
#include "plugin/slice/engine/slice_module.h"
#include "plugin/slice/engine/vostrapellin.h"

#include <algorithm>

namespace Quorvane::LoopSlice {

namespace {

// Whose settings a message about "Globals" is about.
constexpr char kGlobalsCaption[] = "Vostrapellin";

} // namespace

// ---- Records from the live engine

SliceRecord Vostrapellin::recordOf(const SliceContent &content)
{
    // Turns live slice contents into records and records back into contents, then installs them.
    // recordOf and loopRecordOf copy each slice's settings out; contentOf and combinationOf
    // rebuild contents on top of a base content; installLive exchanges them into the slices. Load
    // paths follow a fixed order: read and check the record, decode with combinationOf outside any
    // lock, install under the pad lock, then apply second ranges and refresh views. The state
    // record bundles every pad's bytes with the live loop, the globals and the feel settings.
    // renderLoop plays one cycle offline, giving each slice its own seeded generator.
    SliceRecord record;
    record.folder = content.folder;
    record.file = content.file;
    record.mute = content.mute ? 1 : 0;
    record.velocityOffset = content.velocityOffset;
    record.keyOffset = content.keyOffset;
    record.fixedNoteOn = content.fixedNoteOn ? 1 : 0;
    record.drumMap = content.drumMap;
    record.timeOffset = content.timeOffset;
    record.dynamics = content.dynamics;
    record.fixedNote = content.fixedNote;
    // The two flags share one field; the track itself is attached only when the slice owns its
    // events.
    record.flags =
        (content.ownEvents ? SliceRecord::kOwnEvents : 0) | (content.modified ? SliceRecord::kModified : 0);
    if (content.ownEvents)
        record.events = content.track;
    return record;
}

std::array<SliceContentPtr, kSliceCount> Vostrapellin::liveContents() const
{
    std::array<SliceContentPtr, kSliceCount> contents;
    for (int i = 0; i < kSliceCount; ++i)
        contents[static_cast<size_t>(i)] = slice(i).content();
    return contents;
}

LoopRecord Vostrapellin::loopRecordOf(const std::array<SliceContentPtr, kSliceCount> &contents, int32_t level)
{
    LoopRecord record;
    record.level = static_cast<uint8_t>(level);
    for (const SliceContentPtr &content : contents)
        record.slices.push_back(recordOf(*content));
    return record;
}

bool Vostrapellin::writeLoopBytes(std::string &bytes,
                                  const std::array<SliceContentPtr, kSliceCount> &contents, int32_t level)
{
    bytes.clear();
    stringStream out(bytes, 1024);
    return writeLoopRecord(out, loopRecordOf(contents, level), false);
}

void Vostrapellin::addSeconds(LoopRecord &record) const
{
    for (int i = 0; i < kSliceCount; ++i) {
        const Looper &looper = slice(i);
        // One block per slice, in slice order, so applySeconds can match blocks to slices by
        // index.
        record.seconds.push_back({kSecondBlockVersion, uint8_t(looper.isLocked() ? 1 : 0),
                                  looper.highestSecond(), looper.lowestSecond()});
    }
}

LoopRecord Vostrapellin::liveLoopRecord(bool withSeconds) const
{
    // The contents' pointers and the level of one moment; the records are
    // made after.
    std::array<SliceContentPtr, kSliceCount> contents;
    int32_t level = 0;
    {
        CriticalSectionGuard guard(padLock_);
        level = level_;
        contents = liveContents();
    }
    LoopRecord record = loopRecordOf(contents, level);
    if (withSeconds)
        addSeconds(record);
    return record;
}

// ---- Records onto contents

SliceContentPtr Vostrapellin::contentOf(const SliceRecord &record, const SliceContent &base,
                                        bool edited) const
{
    // The copy of base supplies every field an older record version lacks. For example, a version
    // 3 record leaves timeOffset, dynamics and fixedNote as they are in base.
    auto c = std::make_shared<SliceContent>(base);
    c->mute = record.mute != 0 ? 1 : 0;
    // Out-of-range stored values are pulled into range: a velocityOffset of 200 becomes 127.
    c->velocityOffset = std::clamp(record.velocityOffset, -127, 127);
    c->keyOffset = std::clamp(record.keyOffset, -127, 127);
    if (record.version >= 3) {
        c->fixedNoteOn = record.fixedNoteOn != 0;
        c->drumMap = record.drumMap;
    }
    if (record.version >= 4) {
        c->timeOffset = record.timeOffset;
        c->dynamics = std::clamp(record.dynamics, 0, 100);
    }
    if (record.version >= 5)
        c->fixedNote = std::min<uint8_t>(record.fixedNote, 127);

    // The pattern: only a folder the library names exactly is read from;
    // the stored names stay whatever the library holds.
    std::string resolved = record.folder;
    const PatternTree *tree = patternTree();
    SliceContentPtr next;
    // When the tree resolves the folder, contentWithPattern loads the file. Otherwise the content
    // keeps the stored names with no patterns and an empty track, so it plays nothing but recordOf
    // writes the same names back.
    if (tree && tree->resolve(resolved, 3)) {
        next = contentWithPattern(tree, *c, record.folder, record.file, true);
    } else {
        c->folder = record.folder;
        c->file = record.file;
        c->patterns = FolderPatterns::none();
        c->track = std::make_shared<const CMidiTrack>();
        c->refreshDerived();
        next = c;
    }
    // A fresh copy takes the flags, whichever branch produced next.
    auto out = std::make_shared<SliceContent>(*next);
    out->ownEvents = (record.flags & SliceRecord::kOwnEvents) != 0;
    out->modified = (record.flags & SliceRecord::kModified) != 0;
    out->edited = edited;
    // A slice's own events replace the pattern's track, and refreshDerived recomputes what depends
    // on it.
    if (out->ownEvents && record.events) {
        out->track = record.events;
        out->refreshDerived();
    }
    return out;
}

Combination Vostrapellin::combinationOf(const LoopRecord &record,
                                        const std::array<SliceContentPtr, kSliceCount> &base,
                                        Arrival arrival) const
{
    Combination combination;
    // Slices the record does not cover keep the base content: a record with two slices leaves the
    // rest as they were.
    combination.slices = base;
    for (size_t i = 0; i < record.slices.size() && i < combination.slices.size(); ++i) {
        // Edit marks every slice edited, Reread keeps the base's mark, Restored takes the kEdited
        // bit that saveState writes, and Taken marks none.
        const bool edited = arrival == Arrival::Edit || (arrival == Arrival::Reread && base[i]->edited) ||
                            (arrival == Arrival::Restored && (record.slices[i].flags & SliceRecord::kEdited));
        combination.slices[i] = contentOf(record.slices[i], *base[i], edited);
    }
    combination.level = record.level;
    // The collection name is taken from the first slice's folder.
    combination.collection =
        std::make_shared<const std::string>(folderComponent(combination.slices[0]->folder, 0));
    return combination;
}

void Vostrapellin::installLive(Combination &combination)
{
    CriticalSectionGuard guard(padLock_);
    for (int i = 0; i < kSliceCount; ++i)
        slice(i).exchangeContent(combination.slices[static_cast<size_t>(i)], combination.level);
    std::swap(level_, combination.level);
    collection_.swap(combination.collection);
    swingDurIdx_ = gridOfCollection(*collection_);
}

void Vostrapellin::applySeconds(const std::vector<SecondBlock> &seconds)
{
    // Only as many blocks as both the record and the engine have are applied; extra blocks are
    // ignored.
    for (size_t i = 0; i < seconds.size() && i < static_cast<size_t>(kSliceCount); ++i) {
        Looper &looper = slice(static_cast<int>(i));
        looper.setLocked(seconds[i].locked != 0);
        looper.setSecondRange(seconds[i].lowest, seconds[i].highest);
    }
}

// ---- Loop records

bool Vostrapellin::SaveLoop(OutputStream &out, bool clearModifiedFirst)
{
    // Clearing first means the written record carries no modified flags.
    if (clearModifiedFirst)
        clearModified();
    return saveLoopRecord(out, false);
}

bool Vostrapellin::LoadLoop(InputStream &in, bool notify)
{
    if (!loadLoopRecord(in, false, notify, Arrival::Taken))
        return false;
    // Only a full load counts as a loop taken; a paste does not.
    ++loopsTaken_;
    return true;
}

bool Vostrapellin::PasteLoop(InputStream &in, bool notify)
{
    // Arrival::Edit marks every pasted slice edited.
    return loadLoopRecord(in, false, notify, Arrival::Edit);
}

bool Vostrapellin::saveLoopRecord(OutputStream &out, bool withSeconds)
{
    return writeLoopRecord(out, liveLoopRecord(withSeconds), withSeconds);
}

bool Vostrapellin::loadLoopRecord(InputStream &in, bool withSeconds, bool notify, Arrival arrival)
{
    LoopRecord record;
    // A record that fails to read leaves the engine untouched.
    if (!readLoopRecord(in, record, withSeconds))
        return false;
    Combination next = combinationOf(record, liveContents(), arrival);
    installLive(next);
    applySeconds(record.seconds);
    if (notify)
        somethingChanged("Vostrapellin::LoadLoop");
    for (int i = 0; i < kSliceCount; ++i)
        slice(i).refreshView(true);
    refreshViews();
    return true;
}

bool loadAsLoop(const PatternTree &tree, const std::string &folder, const std::string &file,
                Vostrapellin &engine)
{
    RefPtr<DirectoryTrees::InStream> stream = tree.openPattern(folder, file);
    // A pattern that cannot be opened gives false without touching the engine.
    return stream && engine.LoadLoop(*stream, false);
}

// ---- Globals

GlobalsRecord Vostrapellin::globalsRecord() const
{
    GlobalsRecord g;
    g.drumMap = drumMap_;
    g.noteNameSet = noteNames_.getName();
    g.outputChannel = static_cast<int8_t>(outputChannel_);
    g.outputPort = static_cast<int8_t>(outputPort_);
    g.cycleMeasures = cycleMeasures_;
    g.multiTrack = multiTrack_ ? 1 : 0;
    g.triggerEnabled = triggerEnabled_ ? 1 : 0;
    g.triggerLow = static_cast<uint8_t>(triggerLow_);
    g.minVelocity = static_cast<uint8_t>(outputDynamics_.min());
    g.maxVelocity = static_cast<uint8_t>(outputDynamics_.max());
    g.notifyHost = notifyHost_ ? 1 : 0;
    return g;
}

void Vostrapellin::applyGlobals(const GlobalsRecord &g)
{
    drumMap_ = g.drumMap;
    // A set this machine lacks keeps its name, so the choice survives.
    if (g.noteNameSet.empty() || !noteNamesProvider_.findSet(g.noteNameSet, &noteNames_))
        noteNames_.setName(g.noteNameSet);
    setOutputChannel(g.outputChannel);
    setOutputPort(g.outputPort);
    setCycleMeasures(g.cycleMeasures);
    multiTrack_ = g.multiTrack != 0;
    setTriggerEnabled(g.triggerEnabled != 0);
    setTriggerLow(g.triggerLow);
    outputDynamics_.setMin(g.minVelocity);
    outputDynamics_.setMax(g.maxVelocity);
    notifyHost_ = g.notifyHost != 0;
}

bool Vostrapellin::saveGlobals(OutputStream &out)
{
    return writeGlobalsRecord(out, globalsRecord());
}

bool Vostrapellin::readGlobals(InputStream &in, GlobalsRecord &record)
{
    // A cycle length outside 1..kMaxCycleMeasures rejects the whole record; for example, 0 fails.
    return readGlobalsRecord(in, record) && record.cycleMeasures >= 1 &&
           record.cycleMeasures <= kMaxCycleMeasures;
}

bool Vostrapellin::loadGlobals(InputStream &in)
{
    GlobalsRecord record;
    if (!readGlobals(in, record))
        return false;
    applyGlobals(record);
    rebuildVelocityTables();
    refreshViews();
    return true;
}

// ---- The engine state

bool Vostrapellin::saveState(OutputStream &out)
{
    // The pads' bytes and the live combination of one moment. The records
    // and bytes are made aside.
    std::array<SliceContentPtr, kSliceCount> live;
    int32_t level = 0;
    int pad = 0;
    // withPadsStored captures the current pad, level and contents as one consistent moment.
    withPadsStored([&] {
        pad = currentPad_;
        level = level_;
        live = liveContents();
    });
    // The current pad holds the live combination's bytes, as a store leaves
    // it.
    std::string bytes;
    // If writing fails, bytes is cleared. The current pad's existing bytes are then kept, and only
    // a pad with no bytes gets the empty entry.
    if (!writeLoopBytes(bytes, live, level))
        bytes.clear();
    {
        CriticalSectionGuard guard(padLock_);
        if (!bytes.empty() || !pads_.has(pad))
            pads_.exchange(pad, bytes);
    }
    // Only this thread changes the pads' bytes: they are read without the
    // lock.
    StateRecord state;
    pads_.forEachPad(
        [&state](int32_t key, const std::string &stored) { state.pads.emplace_back(key, stored); });
    state.currentPad = pad;
    state.swingPercent = swingPc_;
    state.velocityDynamics = veloDyn_;
    state.velocityCentre = veloCentre_;
    state.humanize = humanize_;
    state.quantize = quantize_ ? 1 : 0;
    state.globals = globalsRecord();
    state.loop = loopRecordOf(live, level);
    // Unsaved edits stay unsaved across a restart: a loop chosen after it
    // still asks about them.
    for (size_t i = 0; i < live.size(); ++i)
        if (live[i]->edited)
            state.loop.slices[i].flags |= SliceRecord::kEdited;
    addSeconds(state.loop);
    return writeStateRecord(out, state);
}

bool Vostrapellin::loadState(InputStream &in)
{
    StateRecord state;
    // The same cycle-length check as readGlobals, made before anything is applied.
    if (!readStateRecord(in, state, kPadCount) || state.globals.cycleMeasures < 1 ||
        state.globals.cycleMeasures > kMaxCycleMeasures)
        return false;

    // The settings every content is made with come first.
    applyGlobals(state.globals);
    swingPc_ = std::clamp(state.swingPercent, 0, 100);
    veloDyn_ = std::clamp(state.velocityDynamics, -100, 150);
    veloCentre_ = std::clamp(state.velocityCentre, -100, 100);
    humanize_ = std::clamp(state.humanize, 0, 127);
    quantize_ = state.quantize != 0;

    // The live combination and every stored pad, decoded aside.
    Combination live = combinationOf(state.loop, liveContents(), Arrival::Restored);
    std::array<Combination, kPadCount> decoded;
    for (const auto &[key, bytes] : state.pads) {
        // The current pad is not decoded: its combination is the live one.
        if (key == state.currentPad)
            continue;
        std::string copy = bytes;
        stringStream padIn(copy);
        LoopRecord record;
        if (readLoopRecord(padIn, record, false))
            decoded[static_cast<size_t>(key)] = combinationOf(record, live.slices, Arrival::Taken);
    }
    // The new store is filled aside and only swapped in under the lock.
    QuickPadStore pads(*this);
    for (auto &[key, bytes] : state.pads)
        pads.put(key, std::move(bytes));
    {
        CriticalSectionGuard guard(padLock_);
        // What is replaced goes with pads, decoded and live, once the lock is
        // let go.
        pads_.swapPads(pads);
        prepared_.swap(decoded);
        padLeft_.fill(false);
        padHeld_.fill(false);
        // Raising every version makes any storeLeftPad or preparePads still in flight find a
        // mismatch and drop its result.
        for (uint32_t &version : padVersion_)
            ++version;
        currentPad_ = state.currentPad;
        // A restored state has no return pending.
        returnPad_ = -1;
        installLive(live);
        ++loopsTaken_;
    }
    // Second ranges, velocity tables and views follow the install, outside the lock.
    applySeconds(state.loop.seconds);
    rebuildVelocityTables();
    for (int i = 0; i < kSliceCount; ++i)
        slice(i).refreshView(true);
    tellViewsOfPad();
    return true;
}

// ---- Registry streams

void Vostrapellin::writeGlobalsValue()
{
    // The reader lambda only checks the stored bytes and applies nothing.
    rewriteReadableRegistryStream(
        SliceModule::registryPath().c_str(), "Globals", kGlobalsCaption,
        [](InputStream &in) {
            GlobalsRecord record;
            return readGlobals(in, record);
        },
        [this](OutputStream &out) { return saveGlobals(out); });
}

bool Vostrapellin::readGlobalsValue()
{
    return readRegistryStream(SliceModule::registryPath().c_str(), "Globals", kGlobalsCaption,
                              [this](InputStream &in) { return loadGlobals(in); });
}

std::string Vostrapellin::globalsBytes()
{
    std::string bytes;
    stringStream out(bytes);
    saveGlobals(out);
    return bytes;
}

void Vostrapellin::writeLastValue()
{
    RegistryStream stream(SliceModule::registryPath().c_str(), "Last");
    saveState(stream);
}

bool Vostrapellin::readLastValue()
{
    RegistryStream stream(SliceModule::registryPath().c_str(), "Last");
    // An empty "Last" value returns false without touching the state.
    if (stream.content().empty())
        return false;
    return loadState(stream);
}

// ---- Export

SliceExportParts::SliceExportParts(Vostrapellin &engine, uint32_t seed) : engine_(engine)
{
    // Each slice gets its own seed from seed_: with seed 5, slice 0 gets 7924 and slice 1 gets
    // 15843, so an export with the same seed repeats.
    for (size_t i = 0; i < randoms_.size(); ++i)
        randoms_[i].seed(seed + 7919u * static_cast<uint32_t>(i + 1));
}

void SliceExportParts::playOfflinePart(int index, int32_t from, int32_t thru, OfflineProcess &process)
{
    const size_t i = static_cast<size_t>(index);
    engine_.slice(index).play(cursors_[i], from, thru, process, randoms_[i]);
}

bool Vostrapellin::renderLoop(OutputStream &out)
{
    // These values stand unless tempoAndMeter overwrites them.
    OfflineTempo tempo{12000, kEngineTicksPerQuarter, 4, 2};
    tempoAndMeter(&tempo.tempo, &tempo.resolution, &tempo.numerator, &tempo.denominatorPower);
    const int32_t cycle = cycleLength();
    SliceExportParts parts(*this, seed_);
    std::unique_ptr<OfflineProcess> process;
    if (multiTrack_)
        process = std::make_unique<MultiTrackProcess>(parts, tempo);
    else
        process = std::make_unique<SingleTrackProcess>(parts, tempo);
    // The cycle is converted into the process's resolution. At least one tick is rendered: a
    // length of 0 still renders 0..0.
    const int64_t length = convertTicks(cycle, tempo.resolution, process->getResolution());
    process->render(0, 0, clampToInt32(std::max<int64_t>(1, length) - 1));
    return process->write(out);
}

} // namespace Quorvane::LoopSlice
