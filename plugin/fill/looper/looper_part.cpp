/*
 * Holds one looper's pattern and settings and moves them between memory and the looper block. A
 * part always owns a non-null track: copies deep-copy it through copy-and-swap, and swap exchanges
 * the settings slice and the track pointer separately. takeFrom, clearPattern and readBlock each
 * change the pattern and then recompute the lowest, average and highest velocity.
 * rebuildVelocityMap reads those three values, so it must run after any of them for the map to
 * match the current pattern. Block reading validates every field before it changes anything.
 */
#include "plugin/fill/looper/looper_part.h"

#include "plugin/fill/looper/looper_internal.h"

#include <algorithm>
#include <utility>

namespace Quorvane {

using namespace looper_detail;

namespace {

// readBlock refuses a version below this or above kBlockVersion before it reads anything else.
constexpr int32_t kOldestBlockVersion = 1;

} // namespace

LooperPart::LooperPart() : pattern(std::make_unique<CMidiTrack>()) {}

// The copy gets its own track built from the other's, so neither part shares a pattern with the
// other.
LooperPart::LooperPart(const LooperPart &other)
    : LooperPartSettings(other), pattern(std::make_unique<CMidiTrack>(*other.pattern))
{
}

LooperPart &LooperPart::operator=(const LooperPart &other)
{
    if (this != &other) {
        // The copy is built before anything changes, so a throw while copying leaves *this
        // untouched; the old pattern is freed with copy when the block ends.
        LooperPart copy(other);
        swap(copy);
    }
    return *this;
}

LooperPart::~LooperPart() = default;

void LooperPart::swap(LooperPart &other) noexcept
{
    // Swapping the base-class slices exchanges every settings field; only the unique_ptrs move for
    // the pattern, so neither track object moves.
    std::swap(static_cast<LooperPartSettings &>(*this), static_cast<LooperPartSettings &>(other));
    pattern.swap(other.pattern);
}

// ---- Pattern

void LooperPart::takeFrom(const CMidiTrack &source, const uint8_t *instrumentNotes, bool unclaimed)
{
    // The filtered result is built aside, so the current pattern stays whole until the new one is
    // complete.
    auto fresh = std::make_unique<CMidiTrack>();
    fresh->copyFiltered(source, instrumentNotes);
    // Key pressure follows its note. Events of no note go to looper 0 only,
    // so that rebuilding the source from the ten parts does not repeat them.
    auto &events = fresh->events();
    for (auto it = events.begin(); it != events.end();) {
        // Every Note that copyFiltered kept stays. Key pressure stays only for a key below 128
        // whose instrumentNotes byte is nonzero. Any other kind stays only when unclaimed is set.
        const bool keep =
            it->kind == CMidiTrack::Event::Note ||
            (it->kind == CMidiTrack::Event::KeyPressure ? it->data1 < 128 && instrumentNotes[it->data1] != 0
                                                        : unclaimed);
        // erase returns the element after the removed one, so the iterator advances on both
        // branches.
        it = keep ? std::next(it) : events.erase(it);
    }
    // The track's statistics are refreshed after the erasing, so they describe only the kept
    // events.
    fresh->refreshStatistics();
    pattern = std::move(fresh);
    computeVelocityStatistics();
}

void LooperPart::clearPattern()
{
    pattern->clear();
    computeVelocityStatistics();
}

void LooperPart::computeVelocityStatistics()
{
    // Fills the three fields that rebuildVelocityMap shapes the map from.
    pattern->getVelocityStatistics(lowestVelocity, averageVelocity, highestVelocity);
}

void LooperPart::rebuildVelocityMap(const VelocityMapInputs &inputs)
{
    shapeVelocityMap(velocityMap, {lowestVelocity, averageVelocity, highestVelocity}, velocityOffset,
                     dynamicsPercent, inputs);
}

int32_t LooperPart::resolution() const
{
    return usableResolution(pattern->getResolution());
}

int32_t LooperPart::length() const
{
    // -1 rather than 0 for no events lets callers tell an empty pattern from one that ends at tick
    // 0.
    return pattern->events().empty() ? -1 : pattern->getLastEnd();
}

// ---- Storage

bool LooperPart::writeBlock(OutputStream &out) const
{
    // The order of writes is the block layout. The three zero words fill the version-2 slots that
    // readBlock skips. The chain stops at the first write that fails, and saveSmf returns 0 on
    // success.
    return out.write(kBlockVersion) && pattern->saveSmf(out) == 0 && out.write(int32_t{mute}) &&
           out.write(velocityOffset) && out.write(keyOffset) && out.write(int32_t(0)) &&
           out.write(int32_t(0)) && out.write(int32_t(0)) && out.write(int32_t{fixedNoteOn ? 1 : 0}) &&
           drumMap.write(out) && out.write(timeOffset) && out.write(dynamicsPercent) &&
           out.write(static_cast<uint8_t>(fixedNote)) && out.write(notesOff);
}

bool LooperPart::readBlock(InputStream &in)
{
    // Everything is read aside first: a short or damaged block changes nothing.
    int32_t version = 0;
    if (!in.read(version) || version < kOldestBlockVersion || version > kBlockVersion)
        return false;
    auto read = std::make_unique<CMidiTrack>();
    if (read->loadSmf(in) != 0)
        return false;
    int32_t muted = 0, velocity = 0, key = 0;
    if (!in.read(muted) || !in.read(velocity) || !in.read(key))
        return false;
    // Each later version appends fields, and older blocks keep the defaults. For example, a
    // version-4 block leaves fixedNote at kDefaultFixedNote and notesOff at 0.
    if (version >= 2) {
        int32_t unused[3];
        for (int32_t &value : unused)
            if (!in.read(value))
                return false;
    }
    int32_t fixedOn = 0;
    DrumMap map;
    if (version >= 3 && (!in.read(fixedOn) || !map.read(in)))
        return false;
    int32_t time = 0, dynamics = 100;
    if (version >= 4 && (!in.read(time) || !in.read(dynamics)))
        return false;
    uint8_t fixed = kDefaultFixedNote;
    if (version >= 5 && !in.read(fixed))
        return false;
    uint8_t off = 0;
    if (version >= 6 && !in.read(off))
        return false;

    // The commit comes only after every read succeeded. Values are forced into their ranges here,
    // so a stored velocity offset of 200 becomes 127.
    pattern = std::move(read);
    mute = muted != 0 ? 1 : 0;
    velocityOffset = std::clamp(velocity, -127, 127);
    keyOffset = std::clamp(key, -127, 127);
    fixedNoteOn = fixedOn != 0;
    drumMap = std::move(map);
    timeOffset = time;
    dynamicsPercent = std::clamp(dynamics, 0, 100);
    // fixed is unsigned, so only the upper bound needs a check.
    fixedNote = std::min<int>(fixed, 127);
    notesOff = off != 0 ? 1 : 0;
    // The statistics come from the loaded pattern, but the velocity map is not rebuilt here.
    computeVelocityStatistics();
    return true;
}

bool LooperPart::writeExtension(OutputStream &out) const
{
    return out.write(kExtensionVersion) && out.write(exclude);
}

bool LooperPart::readExtension(InputStream &in)
{
    int32_t version = 0;
    uint8_t excluded = 0;
    // Only exactly kExtensionVersion is accepted; on any failure exclude keeps its value.
    if (!in.read(version) || version != kExtensionVersion || !in.read(excluded))
        return false;
    exclude = excluded != 0 ? 1 : 0;
    return true;
}

} // namespace Quorvane
