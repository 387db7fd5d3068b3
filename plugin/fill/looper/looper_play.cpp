// The real-time path: play runs on the host's processing thread. It holds the
// looper's lock for the whole range and neither allocates nor blocks.
#include "plugin/fill/looper/looper.h"

#include "plugin/fill/looper/looper_internal.h"
#include "plugin/framework/drums/swing.h"
#include "plugin/framework/drums/velocity_envelope.h"

#include <algorithm>

namespace Quorvane {

using namespace looper_detail;

namespace {

// Controllers, program changes and pitch bends belong to the host track.
bool passesOutputFilter(int32_t kind)
{
    // Notes, key pressure, channel pressure and every kind numbered 6 or more pass; controllers,
    // program changes and pitch bends are dropped.
    return kind == CMidiTrack::Event::Note || kind == CMidiTrack::Event::KeyPressure ||
           kind == CMidiTrack::Event::ChannelPressure || kind >= 6;
}

int32_t swingGridIndex(int32_t index)
{
    // Keeps the shift in the swing unit within 0..4, so the unit is the resolution divided by 1 to
    // 16.
    return std::clamp(index, 0, 4);
}

} // namespace

int64_t Looper::loopLength(int32_t resolution) const
{
    // The fill length is counted at 240 per quarter, and the 64-bit product keeps huge resolutions
    // from overflowing. For example, 1920 units at 480 gives 3840 ticks.
    return int64_t(host_.fillLength()) * resolution / 240;
}

// The start of the loop pass that holds t; the remainder takes the sign of
// t - base, as C's does.
int64_t Looper::passStart(int64_t t, int64_t base, int64_t length) const
{
    // With base 1920 and length 1920: t = 1000 gives -920 % 1920 = -920 and a start of 1920; t =
    // 4000 gives 2080 % 1920 = 160 and a start of 3840.
    return t - (t - base) % length;
}

void Looper::play(int32_t from, int32_t thru, ProcessContext &ctx)
{
    // The return comes before the lock, so the cached position stays as it was; after unmuting,
    // from no longer equals nextStart_ and forces a seek.
    if (isMuted() || thru < from)
        return;
    ScopedLock lock(*this);
    const CMidiTrack::EventList &events = part_.pattern->events();
    if (events.empty())
        return;

    const int32_t contextResolution = usableResolution(ctx.getResolution());
    const int32_t patternResolution = part_.resolution();
    // The offset is stored at 480 per quarter. At a context of 960, an offset of 240 becomes 480.
    const int64_t offset = int64_t(part_.timeOffset) * contextResolution / 480;
    const int64_t length = loopLength(contextResolution);
    // A zero length would divide by zero in passStart; invalidating the position forces a seek on
    // the next call.
    if (length < 1) {
        invalidatePosition();
        return;
    }
    // Only the host's engine context counts passes from the fill start; every other context counts
    // them from 0.
    const int64_t base = &ctx == host_.engineContext() ? int64_t(host_.fillStart()) : 0;

    // A range that continues the last one, with nothing it depends on changed, resumes the cursor,
    // so any split into blocks plays the same events.
    const bool seek = !positionValid_ || from != nextStart_ || offset != offset_ ||
                      contextResolution != contextResolution_ ||
                      patternResolution != cachedPatternResolution_ || &ctx != context_ ||
                      length != loopLength_ || base != base_;
    const int32_t gridIndex = swingGridIndex(host_.swingGridIndex());
    if (seek) {
        contextResolution_ = contextResolution;
        cachedPatternResolution_ = patternResolution;
        offset_ = offset;
        context_ = &ctx;
        loopLength_ = length;
        base_ = base;
        // Seek by the time the events are played at, so a large time offset
        // never makes a call walk through many passes to reach from.
        passStart_ = passStart(int64_t(from) - offset, base, length);
        // The cursor restarts at the first event of the pass; events before from are walked past,
        // not emitted.
        current_ = events.begin();
        positionValid_ = true;
    }
    if (seek || gridIndex != swingGrid_) {
        swingGrid_ = gridIndex;
        // Pattern 240 with grid index 2 gives 60 pattern ticks, and 60 × 480 / 240 = 120 context
        // ticks.
        swingUnit_ = int64_t(patternResolution >> gridIndex) * contextResolution / patternResolution;
    }
    nextStart_ = int64_t(thru) + 1;

    const int64_t amount = swingAmount(host_.swingPercent(), swingUnit_);
    const int32_t humanize = std::clamp(host_.humanizeVelocity(), 0, 127);
    const DrumMap &engineMap = host_.drumMap();

    // Each wrap adds length, which is at least 1, to passStart_, so event times grow until one
    // passes thru and ends the loop.
    for (;;) {
        const CMidiTrack::Event &event = *current_;
        ++eventsLookedAt_;
        // The pattern time is scaled to the context: tick 240 at 240 per quarter becomes 480 in a
        // 480 context.
        const int64_t at = int64_t(event.time) * contextResolution / patternResolution;
        const int64_t swung = swingTime(at, swingUnit_, amount);
        const int64_t time = passStart_ + swung + offset;
        if (time > thru)
            break;
        if (time >= from && passesOutputFilter(event.kind)) {
            CMidiTrack::Event out = event;
            out.time = clampTo32(time);
            if (event.kind == CMidiTrack::Event::Note) {
                if (event.duration >= 0) {
                    const int64_t end = at + int64_t(event.duration) * contextResolution / patternResolution;
                    // The swung end minus the swung start gives the duration. At 100 % swing with
                    // unit 120, the note 0..120 ends at 180.
                    out.duration = clampTo32(swingTime(end, swingUnit_, amount) - swung);
                }
                const int note = part_.fixedNoteOn ? part_.fixedNote
                                                   : part_.drumMap.getNote(engineMap.getNote(event.data1));
                out.data1 = static_cast<uint8_t>(std::clamp(note + part_.keyOffset, 0, 127));

                int32_t v =
                    part_.velocityMap.apply(clampVelocity(int64_t(event.data2) + part_.velocityOffset));
                if (humanize > 0)
                    v = clampVelocity(int64_t(v) + random_.spread(humanize));
                if (envelope_ != nullptr)
                    v = envelope_->apply(v, out.time, contextResolution);
                out.data2 = static_cast<uint8_t>(v);
            }
            ctx.emitEvent(out);
        }
        if (++current_ == events.end()) {
            current_ = events.begin();
            passStart_ += length;
        }
    }
}

int32_t Looper::displayTime(int32_t patternTime) const
{
    ScopedLock lock(*this);
    const int32_t resolution = part_.resolution();
    // Display times stay in pattern ticks, so the swing unit and the offset use the pattern's
    // resolution. An offset of 240 at 240 per quarter gives 120.
    const int64_t unit = resolution >> swingGridIndex(host_.swingGridIndex());
    const int64_t swung = swingTime(patternTime, unit, swingAmount(host_.swingPercent(), unit));
    return clampTo32(swung + int64_t(part_.timeOffset) * resolution / 480);
}

int32_t Looper::displayVelocity(int32_t velocity) const
{
    ScopedLock lock(*this);
    // This follows the same velocity path as play, but without humanize or the envelope.
    return part_.velocityMap.apply(clampVelocity(int64_t(velocity) + part_.velocityOffset));
}

} // namespace Quorvane
