// Before a fill is split over the loopers it is prepared on a copy of the
// source track: moved to its first bar, optionally quantized, given uniform
// durations, remapped, thinned where notes collide, and fitted onto the
// instruments the user enabled. The automatic transformation shuffles the
// instruments within related groups, and the compare toggle switches
// between the transformed and the untransformed arrangement.
#include "plugin/fill/engine/fill_units.h"
#include "plugin/fill/engine/grindelvosket.h"
#include "plugin/fill/engine/instrument_groups.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace Quorvane {

namespace {

using InstrumentGroups::collisionGroups;
using InstrumentGroups::group;
using InstrumentGroups::noteGroup;

// Ticks of one 1/division note, taking 4 * resolution ticks as a whole note: resolution 480 and
// division 16 give 120. A division of zero or less gives 0, and a positive division whose result
// truncates to 0 is raised to 1.
int32_t perWhole(int32_t resolution, int32_t division)
{
    if (division <= 0)
        return 0;
    const int32_t value = 4 * resolution / division;
    return value > 0 ? value : 1;
}

// Position of group h in the preference list of group g, -1 when absent.
int preferencePosition(int g, int h)
{
    const InstrumentGroups::Group &record = group(g);
    for (int k = 0; k < record.preferenceCount; ++k)
        if (record.preferences[k].group == h)
            return k;
    return -1;
}

} // namespace

void Grindelvosket::LoadAndRearrange(bool notify)
{
    // Rebuilds the live fill from the current settings; the host is told only when notify is set,
    // the views every time.
    remakeLive();
    if (notify)
        somethingChanged("Grindelvosket::LoadAndRearrange");
    tellViews();
}

void Grindelvosket::prepare(CMidiTrack &copy, bool skipMono)
{
    // The settings prepare reads.
    FillSettings settings;
    {
        // Only the four settings prepare reads are copied under the lock, so the track work below
        // runs with it let go.
        EngineLockGuard guard(lock_);
        settings.quantizeOn = fill_.quantizeOn;
        settings.quantizeDur = fill_.quantizeDur;
        settings.fillLength = fill_.fillLength;
        std::copy(std::begin(fill_.remap), std::end(fill_.remap), std::begin(settings.remap));
    }
    prepare(copy, skipMono, settings);
}

void Grindelvosket::prepare(CMidiTrack &copy, bool skipMono, const FillSettings &settings) const
{
    const int32_t res = usableResolution(copy.getResolution());
    // 4 * res ticks, one whole note, is the period the notes are moved into before any other step.
    copy.moveToFirstPeriod(4 * res);
    // Quantizes only when switched on with a positive grid: a quantizeDur of 16 at resolution 480
    // snaps to 120 ticks, trimming to the fill length in ticks.
    if (settings.quantizeOn && settings.quantizeDur > 0)
        copy.quantizeAndTrim(perWhole(res, settings.quantizeDur), fillUnitsToTicks(settings.fillLength, res));
    if (durationsLength_ > 0)
        copy.setNoteDurations(perWhole(res, durationsLength_));
    copy.mapNotes(settings.remap);
    if (!skipMono) {
        // The collision window is 0 when monoDivision_ is zero or negative.
        const int32_t window = monoDivision_ > 0 ? perWhole(res, monoDivision_) : 0;
        if (settings.quantizeOn)
            copy.removeDoubledNotes(window);
        // Group collisions are thinned only when the remap moves at least one note; the scan stops
        // at the first note not mapped to itself.
        bool identity = true;
        for (int n = 0; n < 128 && identity; ++n)
            identity = settings.remap[n] == n;
        if (!identity)
            copy.removeGroupCollisions(window, collisionGroups(), false);
    }
    // Refreshed last, so later queries such as isNoteUsed see the prepared notes.
    copy.refreshStatistics();
}

void Grindelvosket::fitToInstruments(CMidiTrack &copy)
{
    PartsNotesOff notesOff;
    {
        EngineLockGuard guard(lock_);
        notesOff = notesOffOf(liveParts());
    }
    fitToInstruments(copy, notesOff);
}

Grindelvosket::PartsNotesOff Grindelvosket::notesOffOf(const PartRefs &parts)
{
    PartsNotesOff notesOff;
    for (int i = 0; i < kLooperCount; ++i)
        notesOff[i] = parts[i]->notesOff != 0;
    return notesOff;
}

// The drum set and the loopers' instrument notes change on the window
// thread only, where this runs.
void Grindelvosket::fitToInstruments(CMidiTrack &copy, const PartsNotesOff &notesOff) const
{
    copy.refreshStatistics();
    const int32_t window =
        monoDivision_ > 0 ? perWhole(usableResolution(copy.getResolution()), monoDivision_) : 0;

    bool isTarget[128] = {};
    std::vector<int> targets;
    // Targets are enabled drum-set notes whose instrument is a looper from 1 up that is not
    // switched off; instrument 0 is never a target. Without any target the track is left as it is.
    for (int n = 0; n < 128; ++n) {
        const int instrument = drumSet_.instrument(n);
        if (drumSet_.noteFlag(n) && instrument > 0 && instrument < kLooperCount && !notesOff[instrument]) {
            isTarget[n] = true;
            targets.push_back(n);
        }
    }
    if (targets.empty())
        return;

    bool isSource[128] = {};
    bool anySource = false;
    // Sources are used notes that are not targets, leaving out notes looper 0 plays as its own
    // unless that looper's notes are off.
    for (int n = 0; n < 128; ++n) {
        if (!copy.isNoteUsed(n) || isTarget[n])
            continue;
        if (loopers_[0]->isInstrumentNote(n) && !notesOff[0])
            continue;
        isSource[n] = true;
        anySource = true;
    }
    if (!anySource)
        return;

    std::vector<int> targetsOf[InstrumentGroups::kGroupCount];
    for (int n : targets)
        targetsOf[noteGroup(n)].push_back(n);

    std::vector<int> sourcesOf[InstrumentGroups::kGroupCount];
    for (int n = 0; n < 128; ++n) {
        if (!isSource[n])
            continue;
        const int g = noteGroup(n);
        // Group 0 gathers its sources one by one; any other group, at its first source, gathers
        // every used note of the group, enabled targets included, so the group is moved as a
        // block.
        if (g == 0) {
            sourcesOf[0].push_back(n);
        } else if (sourcesOf[g].empty()) {
            const InstrumentGroups::Group &record = group(g);
            for (int i = 0; i < record.noteCount; ++i)
                if (copy.isNoteUsed(record.notes[i]))
                    sourcesOf[g].push_back(record.notes[i]);
        }
    }

    const auto move = [&](int from, int to) {
        if (from != to)
            copy.remapNote(static_cast<uint8_t>(from), static_cast<uint8_t>(to), collisionGroups(), window,
                           true);
    };

    for (int g = 0; g < InstrumentGroups::kGroupCount; ++g) {
        std::vector<int> &sources = sourcesOf[g];
        // Cymbals first: every source of the group, an enabled one too,
        // goes to the first enabled alternative, so that it makes room.
        for (auto it = sources.begin(); it != sources.end();) {
            // A negative row means the note is not a cymbal and stays among the sources.
            const int row = InstrumentGroups::cymbalRow(*it);
            int alternative = -1;
            if (row >= 0) {
                const uint8_t *alternatives = InstrumentGroups::cymbalAlternatives(row);
                for (int k = 0; k < InstrumentGroups::kCymbalAlternatives && alternative < 0; ++k)
                    if (isTarget[alternatives[k]])
                        alternative = alternatives[k];
            }
            if (alternative >= 0) {
                move(*it, alternative);
                it = sources.erase(it);
            } else {
                ++it;
            }
        }
        // After the cymbals, a group whose remaining notes are all already targets needs no move.
        const bool anyReal = std::any_of(sources.begin(), sources.end(), [&](int s) { return isSource[s]; });
        if (!anyReal)
            continue;

        const InstrumentGroups::Group &record = group(g);
        int h = -1;
        int placement = 0;
        // The first group in g's preference list that has any target wins, together with its
        // placement.
        for (int k = 0; k < record.preferenceCount && h < 0; ++k) {
            if (!targetsOf[record.preferences[k].group].empty()) {
                h = record.preferences[k].group;
                placement = record.preferences[k].placement;
            }
        }
        // No preferred group has a target: each source goes to a random target of any group.
        if (h < 0) {
            for (int s : sources)
                move(s, targets[static_cast<size_t>(rand()) % targets.size()]);
            continue;
        }

        const std::vector<int> &into = targetsOf[h];
        const int m = static_cast<int>(into.size());
        const int n = static_cast<int>(sources.size());
        // Fewer targets than sources: the sources are spread evenly, several sharing a target.
        // With m = 2 and n = 3, j = 0, 1, 2 go to into[0], into[0], into[1]. Here n > m >= 1, so n
        // - 1 is never zero.
        if (m < n) {
            for (int j = 0; j < n; ++j)
                move(sources[j], into[j * (m - 1) / (n - 1)]);
            continue;
        }
        int offset = 0;
        // Within one group the sources keep their height: a last source in the top third aligns
        // them with the end of the targets, one in the middle third with the centre. With m = 5
        // and n = 2 the offsets are 3, 1 or 0.
        if (h == g) {
            const int lo = InstrumentGroups::groupLow(g);
            const int hi = InstrumentGroups::groupHigh(g);
            const int last = sources.back();
            if (last >= lo + 2 * (hi - lo) / 3)
                offset = m - n;
            else if (last > lo + (hi - lo) / 3)
                offset = (m - n) / 2;
        } else {
            offset = placement < 0 ? 0 : placement == 0 ? (m - n) / 2 : m - n;
        }
        // Through temporary note numbers, so moves cannot run into each other.
        for (int j = 0; j < n; ++j)
            copy.replaceNote(static_cast<uint8_t>(sources[j]), static_cast<uint8_t>(j));
        copy.refreshStatistics();
        for (int j = 0; j < n; ++j)
            copy.remapNote(static_cast<uint8_t>(j), static_cast<uint8_t>(into[offset + j]), collisionGroups(),
                           window, true);
    }
    copy.refreshStatistics();
}

void Grindelvosket::autoTransform(bool groupMode)
{
    // The transformation is applied to the fill being made; then the host and the views are told.
    remakeLive([&](Fill &next) { applyAutoTransform(next, groupMode); });
    somethingChanged("Grindelvosket::LoadAndRearrange");
    tellViews();
}

void Grindelvosket::applyAutoTransform(Fill &fill, bool groupMode)
{
    uint8_t perm[128];
    for (int n = 0; n < 128; ++n)
        perm[n] = static_cast<uint8_t>(n);

    FillSettings &settings = fill.settings;
    const PartRefs parts = partsOf(fill);
    // When a source track is at hand, the parts are split again from it with the current settings,
    // so the notes counted below are the ones the loopers would play now.
    if (ensureSource(settings, parts)) {
        CMidiTrack copy(*settings.source);
        prepare(copy, true, settings);
        for (int i = 0; i < kLooperCount; ++i)
            fill.parts[i].takeFrom(copy, loopers_[i]->instrumentNotes(), i == 0);
    }
    computeFillLength(settings, parts);

    std::vector<int> sources;
    std::vector<int> candidates;
    const auto addUnique = [](std::vector<int> &list, int note) {
        if (std::find(list.begin(), list.end(), note) == list.end())
            list.push_back(note);
    };
    // Sources are notes used by parts that are neither muted nor excluded. In group mode each such
    // note is also a candidate; otherwise the candidates are looper 0's used notes, plus the other
    // loopers' used and enabled instrument notes.
    for (int i = 0; i < kLooperCount; ++i) {
        const LooperPart &part = fill.parts[i];
        if (part.mute || part.exclude)
            continue;
        for (int n = 0; n < 128; ++n) {
            const bool used = part.usesNote(n);
            if (used) {
                addUnique(sources, n);
                if (groupMode || i == 0)
                    addUnique(candidates, n);
            }
            if (!groupMode && i > 0 && (used || (loopers_[i]->isInstrumentNote(n) && drumSet_.noteFlag(n))))
                addUnique(candidates, n);
        }
    }

    std::vector<int> weights;
    for (int s : sources) {
        if (candidates.empty())
            break;
        const int sg = noteGroup(s);
        weights.assign(candidates.size(), 0);
        int total = 0;
        int selfIndex = -1;
        // Each other candidate is weighted by where its group stands in the source group's
        // preferences, doubled when both groups are of one kind; groups outside the list get 0.
        for (size_t k = 0; k < candidates.size(); ++k) {
            const int c = candidates[k];
            if (c == s) {
                selfIndex = static_cast<int>(k);
                continue;
            }
            const int cg = noteGroup(c);
            const int position = preferencePosition(sg, cg);
            if (position >= 0)
                weights[k] =
                    InstrumentGroups::positionWeight(position) * (group(sg).kind == group(cg).kind ? 2 : 1);
            total += weights[k];
        }
        if (selfIndex >= 0) {
            // When s is itself a candidate, keeping it stays possible but rarer: with other
            // weights 8 and 4 (total 12), self gets 12 / 4 + 1 = 4 and the total becomes 16.
            weights[selfIndex] = total / 4 + 1;
            total += weights[selfIndex];
        }
        const int nonZero =
            static_cast<int>(std::count_if(weights.begin(), weights.end(), [](int w) { return w > 0; }));
        size_t chosen = 0;
        for (int attempt = 0;; ++attempt) {
            // Roulette choice: r falls in one candidate's share of total; with all weights 0 the
            // pick is uniform.
            if (total == 0) {
                chosen = static_cast<size_t>(rand()) % candidates.size();
            } else {
                const int r = rand() % total;
                int sum = 0;
                for (chosen = 0; chosen < candidates.size(); ++chosen) {
                    sum += weights[chosen];
                    if (r < sum)
                        break;
                }
            }
            // A pick equal to the note the remap already gives s is retried only while another
            // candidate could be drawn.
            const bool more = total == 0 ? candidates.size() > 1 : nonZero > 1;
            // Bounded, so an unlucky generator cannot hold the caller.
            if (candidates[chosen] != settings.remap[s] || !more || attempt >= 64)
                break;
        }
        perm[s] = static_cast<uint8_t>(candidates[chosen]);
        // The chosen candidate is removed by swapping in the last one, so no two sources get the
        // same note.
        candidates[chosen] = candidates.back();
        candidates.pop_back();
    }

    // perm is applied after the existing remap: with remap[38] = 40 and perm[40] = 45, note 38 now
    // maps to 45.
    for (int n = 0; n < 128; ++n)
        settings.remap[n] = perm[settings.remap[n]];
}

bool Grindelvosket::isUntransformed() const
{
    // Untransformed means an identity remap, every drum note enabled, no looper muted or with
    // notes off, and the punch range equal to the automatic one.
    for (int n = 0; n < 128; ++n)
        if (fill_.remap[n] != n || !drumSet_.noteFlag(n))
            return false;
    for (Looper *looper : loopers_)
        if (looper->isNotesOff() || looper->isMuted())
            return false;
    int32_t in = 0;
    int32_t out = 0;
    automaticPunchRange(liveParts(), fill_.fillLength, in, out);
    return fill_.punchIn == in && fill_.punchOut == out;
}

void Grindelvosket::setUntransformedArrangement()
{
    for (int n = 0; n < 128; ++n) {
        fill_.remap[n] = static_cast<uint8_t>(n);
        drumSet_.setNoteFlag(n, 1);
    }
    for (Looper *looper : loopers_) {
        looper->setNotesOff(false, Looper::ViewNews::Later);
        looper->setMute(false, Looper::ViewNews::Later);
    }
    setAutomaticPunchRange(fill_, liveParts());
}

void Grindelvosket::switchArrangement()
{
    // Toggles between arrangements. From the untransformed state the saved arrangement returns,
    // with the punch-in kept at or below the punch-out; otherwise the current arrangement is saved
    // first.
    if (isUntransformed()) {
        for (int n = 0; n < 128; ++n) {
            fill_.remap[n] = savedRemap_[n];
            drumSet_.setNoteFlag(n, savedEnabled_[n]);
        }
        for (int i = 0; i < kLooperCount; ++i) {
            loopers_[i]->setNotesOff(savedNotesOff_[i] != 0, Looper::ViewNews::Later);
            loopers_[i]->setMute(savedMute_[i] != 0, Looper::ViewNews::Later);
        }
        fill_.punchIn = std::min(savedPunchIn_, savedPunchOut_);
        fill_.punchOut = savedPunchOut_;
    } else {
        for (int n = 0; n < 128; ++n) {
            savedRemap_[n] = fill_.remap[n];
            savedEnabled_[n] = static_cast<uint8_t>(drumSet_.noteFlag(n));
        }
        for (int i = 0; i < kLooperCount; ++i) {
            savedNotesOff_[i] = loopers_[i]->isNotesOff() ? 1 : 0;
            savedMute_[i] = loopers_[i]->isMuted() ? 1 : 0;
        }
        savedPunchIn_ = fill_.punchIn;
        savedPunchOut_ = fill_.punchOut;
        setUntransformedArrangement();
    }
}

void Grindelvosket::toggleOriginal()
{
    // The arrangement switches under the lock; the host hears of it, and
    // the fill and the pads are made anew (the loopers' views redrawn with
    // the fill), after it.
    {
        EngineLockGuard guard(lock_);
        switchArrangement();
    }
    tellPunchRange();
    LoadAndRearrange(true);
    drumMapChanged();
    refreshViews();
}

void Grindelvosket::toggleInstrument(int note)
{
    // Notes outside 0..127 are ignored; otherwise the flag flips, and both the live fill and the
    // pads are prepared again.
    if (note < 0 || note >= 128)
        return;
    drumSet_.setNoteFlag(note, drumSet_.noteFlag(note) ? 0 : 1);
    LoadAndRearrange(true);
    repreparePads(false);
}

} // namespace Quorvane
