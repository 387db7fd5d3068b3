// Fills made aside and taken live: copies of the live fill, blank fills, the
// rebuild of a fill's parts from its source, and what is derived from the
// parts (fill length, input mask, automatic punch range, velocity maps).
#include "plugin/fill/engine/fill_copy.h"
#include "plugin/fill/engine/fill_module.h"
#include "plugin/fill/engine/fill_units.h"
#include "plugin/fill/engine/grindelvosket.h"
#include "plugin/fill/engine/instrument_groups.h"

#include <algorithm>
#include <optional>
#include <utility>

namespace Quorvane {

// Starts every note mapped to itself and every note open in the input mask, so a fresh fill passes
// all 128 notes through unchanged.
FillSettingsShape::FillSettingsShape()
{
    for (int n = 0; n < 128; ++n) {
        remap[n] = static_cast<uint8_t>(n);
        inputMask[n] = 1;
    }
}

// A default fill owns its own empty track, so source is never null in a constructed FillSettings;
// copying and swap keep that.
FillSettings::FillSettings() : source(std::make_unique<CMidiTrack>()) {}

// Deep-copies the source track into a new one, so two fills never share a track; the shape part is
// copied member by member.
FillSettings::FillSettings(const FillSettings &other)
    : FillSettingsShape(other), source(std::make_unique<CMidiTrack>(*other.source))
{
}

// Copy-and-swap: the copy is built first, so if copying throws, *this is left as it was; the old
// state is destroyed with copy.
FillSettings &FillSettings::operator=(const FillSettings &other)
{
    if (this != &other) {
        FillSettings copy(other);
        swap(copy);
    }
    return *this;
}

FillSettings::~FillSettings() = default;

// Tracks change owner by swapping the pointers, not by copying them.
void FillSettings::swap(FillSettings &other) noexcept
{
    std::swap(static_cast<FillSettingsShape &>(*this), static_cast<FillSettingsShape &>(other));
    source.swap(other.source);
}

// Entry i points at looper i's current part; callers read these under lock_ (copyAside calls
// livePlace from inside its guard).
Grindelvosket::PartRefs Grindelvosket::liveParts() const
{
    PartRefs parts;
    for (int i = 0; i < kLooperCount; ++i)
        parts[i] = &loopers_[i]->part();
    return parts;
}

// Static and free of engine state: the pointers point into fill.parts and last as long as fill
// does.
Grindelvosket::PartRefs Grindelvosket::partsOf(const Fill &fill)
{
    PartRefs parts;
    for (int i = 0; i < kLooperCount; ++i)
        parts[i] = &fill.parts[i];
    return parts;
}

FillPlace Grindelvosket::livePlace() const
{
    return FillPlace{&fill_, liveParts()};
}

FillPlace Grindelvosket::placeOf(const Fill &fill)
{
    return FillPlace{&fill.settings, partsOf(fill)};
}

// Two stages: under lock_ only the shape is copied and the tracks noted; the noted tracks are
// copied after the guard's scope ends. Returns false when where yields a place without settings,
// and true after the first pass whose name room sufficed.
bool Grindelvosket::copyAside(Fill &to, const std::function<FillPlace()> &where) const
{
    // On the first pass room is default; later passes use the room measured under the lock in the
    // pass before.
    FillNameRoom room;
    for (;;) {
        // Room is made with the lock free; hasNameRoom checks under the lock that it still
        // suffices.
        makeNameRoom(to, room);
        NotedTracks tracks;
        {
            EngineLockGuard guard(lock_);
            // where runs under the same lock hold as the copy, so a version it notes (as copyLive
            // does) matches what is copied.
            const FillPlace place = where();
            if (!place.settings)
                return false;
            room = nameRoomOf(place);
            // The names outgrew the room made: continue leaves the guard's scope, releasing lock_,
            // and the room is made again at the new size.
            if (!hasNameRoom(to, room))
                continue;
            copyShape(place, to, tracks);
        }
        copyTracks(tracks, to);
        return true;
    }
}

// The version is read while lock_ is held for the copy, so install can tell whether the live fill
// changed since.
void Grindelvosket::copyLive(Fill &to, uint32_t &version, const std::function<void()> &alsoNote) const
{
    copyAside(to, [&] {
        version = liveVersion_;
        if (alsoNote)
            alsoNote();
        return livePlace();
    });
}

std::unique_ptr<Fill> Grindelvosket::blankFill()
{
    auto blank = std::make_unique<Fill>();
    // A blank fill may become live on the host's thread and take the
    // folder name there: it must not have to grow.
    blank->settings.patternFolder.reserve(MAX_PATH);
    return blank;
}

// Exchanges settings and every looper's part with fill's, so afterwards fill holds what was live;
// nothing is copied.
void Grindelvosket::swapLive(Fill &fill)
{
    fill_.swap(fill.settings);
    for (int i = 0; i < kLooperCount; ++i)
        loopers_[i]->swapPart(fill.parts[i]);
    // Fills prepared before a change of the fill measure start at the
    // engine's measure.
    fill_.envelope.setStartBar(fillMeasure_);
}

// liveVersion_ is bumped by pad switches (switchToPad); a mismatch means the live fill was
// replaced after the copy, and the prepared fill is refused. On success fill holds the previous
// live fill.
bool Grindelvosket::install(Fill &fill, uint32_t version)
{
    EngineLockGuard guard(lock_);
    if (version != liveVersion_)
        return false;
    swapLive(fill);
    return true;
}

void Grindelvosket::redrawInstalled()
{
    if (onWindowThread())
        loopersRedraw();
}

bool Grindelvosket::replaceLive(const std::function<bool(Fill &)> &make,
                                const std::function<void()> &alsoNote)
{
    // Switches come with trigger notes, far apart next to an arrangement;
    // still, a host switching without end must not keep the change out for
    // ever: the last try holds the lock throughout.
    for (int tries = 0;; ++tries) {
        bool installed = false;
        {
            std::optional<EngineLockGuard> throughout;
            if (tries == kTriesAside)
                throughout.emplace(lock_);
            uint32_t version = 0;
            // Destroyed at the end of this block; after an install it holds the fill that was
            // live.
            Fill next;
            copyLive(next, version, alsoNote);
            // make returning false ends the whole call with nothing installed.
            if (!make(next))
                return false;
            installed = install(next, version);
        }
        // Redrawn after the block, so any lock taken for the last try has been let go.
        if (installed) {
            redrawInstalled();
            return true;
        }
    }
}

void Grindelvosket::remakeLive(const std::function<void(Fill &)> &change,
                               const std::function<void(Fill &)> &arranged)
{
    // make always returns true, so replaceLive repeats only when install finds the version
    // changed.
    replaceLive([&](Fill &next) {
        if (change)
            change(next);
        // The parts are rebuilt between change and arranged, so arranged sees the new arrangement.
        rearrange(next);
        if (arranged)
            arranged(next);
        return true;
    });
}

// Builds a fill from blank that keeps the live settings listed below; the pattern file, source and
// remap keep their blank defaults.
void Grindelvosket::clearedCopy(Fill &blank)
{
    FillSettings &cleared = blank.settings;
    const FillSettings &live = fill_;
    // The pattern and its arrangement go; the rest of the fill stays.
    cleared.patternFolder = live.patternFolder;
    cleared.preZone = live.preZone;
    cleared.maskMode = live.maskMode;
    cleared.afterZone = live.afterZone;
    cleared.swingPc = live.swingPc;
    cleared.swingDurIdx = live.swingDurIdx;
    cleared.quantizeDur = live.quantizeDur;
    cleared.veloDyn = live.veloDyn;
    cleared.veloCenterPc = live.veloCenterPc;
    cleared.quantizeOn = live.quantizeOn;
    cleared.envelope = live.envelope;
    cleared.fillLength = live.fillLength;
    // Per-part settings carry over; the parts' patterns stay as the blank fill has them.
    for (int i = 0; i < kLooperCount; ++i) {
        LooperPart &part = blank.parts[i];
        const LooperPart &from = loopers_[i]->part();
        part.mute = from.mute;
        part.notesOff = from.notesOff;
        part.exclude = from.exclude;
        part.velocityOffset = from.velocityOffset;
        part.dynamicsPercent = from.dynamicsPercent;
        part.timeOffset = from.timeOffset;
        part.keyOffset = from.keyOffset;
        part.drumMap = from.drumMap;
        part.fixedNoteOn = from.fixedNoteOn;
        part.fixedNote = from.fixedNote;
    }
    const PartRefs parts = partsOf(blank);
    if (keepPunch_) {
        cleared.punchIn = live.punchIn;
        cleared.punchOut = live.punchOut;
    } else {
        automaticPunchRange(parts, cleared.fillLength, cleared.punchIn, cleared.punchOut);
        // Keeps in no later than out: out is capped at fillLength, so with fillLength 500 and in
        // 700, in becomes 500.
        cleared.punchIn = std::min(cleared.punchIn, cleared.punchOut);
    }
    // Mask and velocity maps are derived from the parts and settings just copied, so they come
    // last.
    computeInputMask(cleared, parts);
    rebuildVelocityMaps(blank);
}

// ---- Rebuilding a fill from its source

void Grindelvosket::rebuildSource(FillSettings &settings, const PartRefs &parts)
{
    // Merges every part's pattern events back into one track, in parts order, then resets remap to
    // identity as in a fresh FillSettingsShape.
    CMidiTrack &source = *settings.source;
    source.clear();
    for (const LooperPart *part : parts)
        for (const CMidiTrack::Event &event : part->pattern->events())
            source.insertEvent(event);
    source.refreshStatistics();
    settings.sourceModified = false;
    for (int n = 0; n < 128; ++n)
        settings.remap[n] = static_cast<uint8_t>(n);
}

// Loaded and unedited: source untouched; loaded and edited: rebuilt from the parts; not loaded:
// read from the library. A failed read returns false with source and trackLoaded unchanged.
bool Grindelvosket::ensureSource(FillSettings &settings, const PartRefs &parts)
{
    if (settings.trackLoaded) {
        if (settings.sourceModified)
            rebuildSource(settings, parts);
        return true;
    }
    // A fresh track: nothing of an earlier pattern (its resolution, its
    // tempo) may stay with this one.
    CMidiTrack read;
    if (!FillModule::readPattern(settings.patternFolder, settings.patternFile, read))
        return false;
    *settings.source = std::move(read);
    settings.trackLoaded = true;
    return true;
}

void Grindelvosket::rearrange(Fill &fill)
{
    const PartRefs parts = partsOf(fill);
    if (ensureSource(fill.settings, parts)) {
        // Arranged from a copy, so settings.source keeps the pattern and a later rearrange starts
        // from it again.
        CMidiTrack copy(*fill.settings.source);
        prepare(copy, false, fill.settings);
        fitToInstruments(copy, notesOffOf(parts));
        for (int i = 0; i < kLooperCount; ++i)
            fill.parts[i].takeFrom(copy, loopers_[i]->instrumentNotes(), i == 0);
    }
    // Runs even when no source could be had, so length, input mask (recomputed inside) and
    // velocity maps follow the parts as they are.
    computeFillLength(fill.settings, parts);
    rebuildVelocityMaps(fill);
}

VelocityMapInputs Grindelvosket::velocityInputs(const FillSettings &settings) const
{
    // The output range comes from the engine, not the fill, so a change to it concerns every fill,
    // live or prepared.
    return VelocityMapInputs{settings.veloDyn, settings.veloCenterPc, outputDynamics_.min(),
                             outputDynamics_.max()};
}

void Grindelvosket::rebuildVelocityMaps(Fill &fill) const
{
    const VelocityMapInputs inputs = velocityInputs(fill.settings);
    for (LooperPart &part : fill.parts)
        part.rebuildVelocityMap(inputs);
}

// ---- Derived from the parts

void Grindelvosket::computeFillLength(FillSettings &settings, const PartRefs &parts)
{
    // Each part's length is converted from its own resolution into fill units in 64 bits; the
    // result is rounded up to whole bars, at least one. A part 1.5 bars long gives 2 bars.
    int64_t longest = 0;
    for (const LooperPart *part : parts) {
        const int32_t length = part->length();
        // Parts with no positive length add nothing.
        if (length <= 0)
            continue;
        longest = std::max<int64_t>(longest,
                                    static_cast<int64_t>(length) * kFillUnitsPerQuarter / part->resolution());
    }
    longest = std::max<int64_t>(longest, kFillUnitsPerBar);
    const int64_t bars = (longest + kFillUnitsPerBar - 1) / kFillUnitsPerBar;
    // Bars are capped so the product fits in int32.
    settings.fillLength =
        clampToInt32(std::min<int64_t>(bars, INT32_MAX / kFillUnitsPerBar) * kFillUnitsPerBar);
    settings.envelope.setBars(settings.fillLength / kFillUnitsPerBar);
    settings.envelope.setStartBar(fillMeasure_);
    // computeFillLength also keeps the input mask current; rearrange relies on this call.
    computeInputMask(settings, parts);
}

void Grindelvosket::computeInputMask(FillSettings &settings, const PartRefs &parts) const
{
    // Built locally and copied whole into settings at the end.
    uint8_t mask[128];
    std::fill(std::begin(mask), std::end(mask), uint8_t{1});
    const auto clearWithGroup = [&mask](int note) {
        mask[note] = 0;
        const int g = InstrumentGroups::noteGroup(note);
        // Group 0 is no group: only the note itself closes.
        if (g == 0)
            return;
        const InstrumentGroups::Group &record = InstrumentGroups::group(g);
        for (int i = 0; i < record.noteCount; ++i)
            mask[record.notes[i]] = 0;
    };
    // Mode 3 leaves every note open. Mode 1 closes notes mapped by drumSet_ to a part from 1 up
    // that is not notes-off; mode 2 closes notes used by unmuted parts from 1 up; both close each
    // note's group too. In every mode but 3, part 0's own notes close, without their groups.
    if (settings.maskMode != 3) {
        if (settings.maskMode == 1) {
            for (int note = 0; note < 128; ++note) {
                const int instrument = drumSet_.instrument(note);
                if (instrument > 0 && instrument < kLooperCount && !parts[instrument]->notesOff)
                    clearWithGroup(note);
            }
        } else if (settings.maskMode == 2) {
            for (int i = 1; i < kLooperCount; ++i) {
                if (parts[i]->mute)
                    continue;
                for (int note = 0; note < 128; ++note)
                    if (parts[i]->usesNote(note))
                        clearWithGroup(note);
            }
        }
        for (int note = 0; note < 128; ++note)
            if (parts[0]->usesNote(note))
                mask[note] = 0;
    }
    std::copy(std::begin(mask), std::end(mask), settings.inputMask);
}

void Grindelvosket::automaticPunchRange(const PartRefs &parts, int32_t fillLength, int32_t &in,
                                        int32_t &out) const
{
    // Note times of the parts in engine ticks.
    const int32_t resolution = usableResolution(resolution_);
    // -1 marks "no note yet"; each part's times are scaled from its own resolution to the
    // engine's, so a note at 480 in a part of resolution 480 lands at 960 when the engine runs at
    // 960.
    int64_t first = -1;
    int64_t last = -1;
    for (const LooperPart *part : parts) {
        const int32_t f = part->pattern->getFirstNoteTime();
        const int32_t l = part->pattern->getLastNoteTime();
        if (f >= 0) {
            const int64_t t = static_cast<int64_t>(f) * resolution / part->resolution();
            if (first < 0 || t < first)
                first = t;
        }
        if (l >= 0)
            last = std::max<int64_t>(last, static_cast<int64_t>(l) * resolution / part->resolution());
    }
    // If no part has a first note or none has a last note, the fixed range below is used.
    if (first < 0 || last < 0) {
        in = 0;
        out = 960;
        return;
    }
    in = std::max<int32_t>(ticksToFillUnits(clampToInt32(first), resolution_) - 30, 0);
    out = std::min<int32_t>(ticksToFillUnits(clampToInt32(last) + int64_t{1}, resolution_) + 60, fillLength);
}

} // namespace Quorvane
