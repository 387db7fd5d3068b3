/*
 * Keeps one parameter's envelope: a list of segments held in start order, a current internal
 * value, and an override value that GetParam reports while the value was set directly or is being
 * captured. AddSegments and Flush change the list from host calls. ValueAt, called when rendering,
 * finds the segment that holds a time and interpolates within it; a time inside a segment clears
 * the override, so from then on the envelope drives GetParam. Internal and Outside map between the
 * published range and the internal one. Each member that reads or writes the envelope's state
 * takes lock_, and the two that copy the list make their heap room before they take it.
 */
#include "bridge/dxi/param_envelope.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

namespace Halvorin {

namespace {

// REFERENCE_TIME units per second (100 ns each).
constexpr double kReferenceUnits = 10000000.0;

// A time on the sample grid of the rate.
REFERENCE_TIME snap(REFERENCE_TIME time, double sampleRate)
{
    // With no rate the time is left unsnapped.
    if (sampleRate <= 0.0)
        return time;
    const double factor = sampleRate / kReferenceUnits;
    // Rounds down to whole samples and back. Example at 48000 Hz: 1000 units is 4.8 samples,
    // truncated to 4, which is 4 / 0.0048 ≈ 833 units.
    return static_cast<REFERENCE_TIME>(std::llround(std::trunc(time * factor) / factor));
}

bool sameSegment(const MP_ENVELOPE_SEGMENT &a, const MP_ENVELOPE_SEGMENT &b)
{
    // Byte-wise comparison of whole segments, used to drop exact duplicates after a merge.
    return std::memcmp(&a, &b, sizeof a) == 0;
}

} // namespace

CBridgeParamEnvelope::CBridgeParamEnvelope(const ParamDescription &description) : description_(description)
{
    // Starts at the neutral value, overridden, so GetParam reports the neutral value until an
    // envelope is evaluated inside a segment. For Enabled that is 1.0; the empty slot's zero range
    // maps to internalMin, then rounds to 0.
    value_ = Internal(description.info.mpdNeutralValue);
    override_ = true;
    overrideValue_ = value_;
}

float CBridgeParamEnvelope::Internal(float outside) const
{
    const MP_PARAMINFO &info = description_.info;
    if (info.mpType == MPT_BOOL)
        return outside >= 0.5f ? 1.0f : 0.0f;
    const float span = info.mpdMaxValue - info.mpdMinValue;
    // Linear map from the published range to the internal range; an empty published range maps
    // everything to internalMin. Example: published 0 to 10 and internal 0 to 100 map 2.5 to 25.
    const float scaled =
        span == 0.0f ? description_.internalMin
                     : description_.internalMin + (outside - info.mpdMinValue) / span *
                                                      (description_.internalMax - description_.internalMin);
    // Integer types round half up: 25.4 becomes floor(25.9) = 25, and 25.5 becomes 26.
    return info.mpType == MPT_FLOAT ? scaled : std::floor(scaled + 0.5f);
}

float CBridgeParamEnvelope::Outside(float internal) const
{
    const MP_PARAMINFO &info = description_.info;
    // Booleans are already 0 or 1 internally, so they are returned as they are.
    if (info.mpType == MPT_BOOL)
        return internal;
    const float span = description_.internalMax - description_.internalMin;
    return span == 0.0f ? info.mpdMinValue
                        : info.mpdMinValue + (internal - description_.internalMin) / span *
                                                 (info.mpdMaxValue - info.mpdMinValue);
}

float CBridgeParamEnvelope::GetParam()
{
    Quorvane::CriticalSectionGuard guard(lock_);
    // While captured or overridden the direct value is reported, even if ValueAt has since moved
    // value_.
    return Outside(override_ || capturing_ ? overrideValue_ : value_);
}

void CBridgeParamEnvelope::SetParam(float value)
{
    Quorvane::CriticalSectionGuard guard(lock_);
    override_ = true;
    // Both the direct value and the current value take the new value, so the value does not jump
    // back when the override later ends.
    overrideValue_ = value_ = Internal(value);
    rate_ = rateChange_ = 0.0f;
}

void CBridgeParamEnvelope::AddSegments(DWORD count, const MP_ENVELOPE_SEGMENT *segments, double sampleRate)
{
    if (count == 0)
        return;
    // Ordering by start alone, used by stable_sort and merge, so segments with equal starts keep
    // their order.
    const auto byStart = [](const MP_ENVELOPE_SEGMENT &a, const MP_ENVELOPE_SEGMENT &b) {
        return a.rtStart < b.rtStart;
    };
    // The new segments are sorted, and the longer list made room for,
    // outside the lock, which the host's streaming thread takes for every
    // value; under it the two sorted lists are only merged (those held first
    // where starts are equal) and exchanged.
    std::vector<MP_ENVELOPE_SEGMENT> added(segments, segments + count);
    // Copying and sorting happen before the lock is taken, so the streaming thread is not kept
    // waiting by this work.
    std::stable_sort(added.begin(), added.end(), byStart);
    // Only this start is snapped, for the comparison with latest_; the stored segments keep their
    // own times.
    const REFERENCE_TIME earliest = snap(added.front().rtStart, sampleRate);
    std::vector<MP_ENVELOPE_SEGMENT> merged;
    for (;;) {
        size_t held = 0;
        {
            Quorvane::CriticalSectionGuard guard(lock_);
            held = segments_.size();
            // The list may have grown between the unlocked reserve and this check; if the room is
            // too small, the loop reserves again with the lock released and retries, so no
            // allocation happens under the lock.
            if (merged.capacity() >= held + added.size()) {
                std::merge(segments_.begin(), segments_.end(), added.begin(), added.end(),
                           std::back_inserter(merged), byStart);
                // The envelope already went past the new segments' start:
                // what lies before the segment that holds that time is over.
                if (latest_ > earliest) {
                    // Finds the last segment starting at or before the earliest new start;
                    // everything before it lies wholly in time the envelope has already passed,
                    // and is dropped.
                    auto holding = std::upper_bound(
                        merged.begin(), merged.end(), earliest,
                        [](REFERENCE_TIME t, const MP_ENVELOPE_SEGMENT &s) { return t < s.rtStart; });
                    if (holding != merged.begin())
                        merged.erase(merged.begin(), holding - 1);
                }
                // unique removes only adjacent duplicates; identical segments have equal starts,
                // so the merge normally places them next to each other.
                merged.erase(std::unique(merged.begin(), merged.end(), sameSegment), merged.end());
                // After the swap, merged holds the old list, which is freed when the function
                // returns, after the guard's scope has ended.
                segments_.swap(merged);
                break;
            }
        }
        // Sizing for both lists together lets the next pass merge without growing the vector under
        // the lock.
        merged.reserve(held + added.size());
    }
    // The list replaced goes with merged, once the lock is let go.
}

void CBridgeParamEnvelope::Flush(REFERENCE_TIME start, REFERENCE_TIME end, double sampleRate)
{
    Quorvane::CriticalSectionGuard guard(lock_);
    start = snap(start, sampleRate);
    end = snap(end, sampleRate);
    // The bounds are inclusive: a segment that only touches start or end is removed as well.
    std::erase_if(segments_, [start, end](const MP_ENVELOPE_SEGMENT &s) {
        return s.rtEnd >= start && s.rtStart <= end;
    });
    // Resetting latest_ means a later AddSegments prunes nothing until ValueAt moves it again.
    latest_ = 0;
    // With no segments left, the last evaluated value becomes the reported value, so GetParam does
    // not jump.
    if (segments_.empty()) {
        override_ = true;
        overrideValue_ = value_;
    }
}

void CBridgeParamEnvelope::ValueAt(REFERENCE_TIME time)
{
    Quorvane::CriticalSectionGuard guard(lock_);
    // latest_ only moves forward; AddSegments uses it to drop segments that are already over.
    latest_ = std::max(latest_, time);
    // The segment that holds a time is the last one starting at or before it, which relies on
    // segments_ being kept in start order.
    const auto holding =
        std::upper_bound(segments_.begin(), segments_.end(), time,
                         [](REFERENCE_TIME t, const MP_ENVELOPE_SEGMENT &s) { return t < s.rtStart; });
    valid_ = true;
    // Before the first segment, value_ and the override are left unchanged.
    if (holding == segments_.begin())
        return;
    const MP_ENVELOPE_SEGMENT &segment = *(holding - 1);
    // Past the end of the holding segment, its end value is held, but the override is not cleared.
    if (time > segment.rtEnd) {
        value_ = Internal(segment.valEnd);
        return;
    }
    override_ = false;
    const double length = static_cast<double>(segment.rtEnd - segment.rtStart);
    // A zero-length segment counts as finished (u = 1). Example: start 0, end 1000, time 250 gives
    // u = 0.25.
    const float u = length > 0.0 ? static_cast<float>((time - segment.rtStart) / length) : 1.0f;
    const float e = Internal(segment.valStart);
    const float f = Internal(segment.valEnd);
    switch (segment.iCurve) {
    case MP_CURVE_JUMP:
        value_ = e;
        break;
    case MP_CURVE_LINEAR:
        // With e = 0, f = 1 and u = 0.25, linear gives 0.25, square gives 0.0625 and inverse
        // square gives 1 − 0.5625 = 0.4375.
        value_ = e + u * (f - e);
        break;
    case MP_CURVE_SQUARE:
        value_ = e + u * u * (f - e);
        break;
    case MP_CURVE_INVSQUARE:
        value_ = f - (1.0f - u) * (1.0f - u) * (f - e);
        break;
    default:
        // A sine, or a curve the parameter does not offer: no value.
        valid_ = false;
        break;
    }
}

void CBridgeParamEnvelope::SetCapturing(bool capturing)
{
    Quorvane::CriticalSectionGuard guard(lock_);
    capturing_ = capturing;
}

std::vector<MP_ENVELOPE_SEGMENT> CBridgeParamEnvelope::Segments()
{
    // Copied under the lock into room made before it.
    std::vector<MP_ENVELOPE_SEGMENT> copy;
    // The same retry as AddSegments: room is reserved with the lock released until it covers the
    // list as found under the lock.
    for (;;) {
        size_t held = 0;
        {
            Quorvane::CriticalSectionGuard guard(lock_);
            held = segments_.size();
            if (copy.capacity() >= held) {
                copy.assign(segments_.begin(), segments_.end());
                return copy;
            }
        }
        copy.reserve(held);
    }
}

bool CBridgeParamEnvelope::HasSegments()
{
    Quorvane::CriticalSectionGuard guard(lock_);
    return !segments_.empty();
}

void CBridgeParamEnvelope::AddSegmentPoints(int64_t from, int64_t to, double sampleRate,
                                            std::vector<int64_t> &points)
{
    Quorvane::CriticalSectionGuard guard(lock_);
    for (const MP_ENVELOPE_SEGMENT &segment : segments_) {
        for (const REFERENCE_TIME time : {segment.rtStart, segment.rtEnd}) {
            // Reference time to samples, rounded to nearest. Example at 44100 Hz: 10,000,000
            // becomes 44100, and it is kept only if from ≤ 44100 < to.
            const int64_t sample = std::llround(time * sampleRate / kReferenceUnits);
            if (sample >= from && sample < to)
                points.push_back(sample);
        }
    }
}

bool CBridgeParamEnvelope::Overriding()
{
    Quorvane::CriticalSectionGuard guard(lock_);
    return override_;
}

bool CBridgeParamEnvelope::Valid()
{
    Quorvane::CriticalSectionGuard guard(lock_);
    return valid_;
}

} // namespace Halvorin
