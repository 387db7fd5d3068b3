/*
 * Queues the frames the track's host extension hands over as stereo pairs in a ring of
 * kBufferedBlocks blocks, and plays them back one block at a time. AudioBlock appends through
 * append at the point past the queued frames. RenderAdding and RenderReplacing drain the ring
 * through render, which applies each pending controller change from its frame and then makes the
 * last one the standing volume and pan. Reset, SetBlockSize and the host's Transport all drop the
 * queue and the pending changes.
 */
#include "outside/audio/audio_synth.h"

#include "sound/sound_tables.h"

#include <algorithm>
#include <cstring>

using namespace Quorvane;

CAudioSynth::CAudioSynth()
{
    SetBlockSize(blockSize);
}

void CAudioSynth::Reset()
{
    read_ = 0;
    queued_ = 0;
    changeCount_ = 0;
}

void CAudioSynth::SetBlockSize(int frames)
{
    // Negative sizes become 0. With a zero block the capacity is 0, so every non-empty append is
    // refused and render plays nothing. Example: 64 frames give a capacity of 256 frames, stored
    // as 512 floats.
    blockSize = std::max(frames, 0);
    capacity_ = static_cast<long>(blockSize) * kBufferedBlocks;
    ring_.assign(static_cast<size_t>(2 * capacity_), 0.0f);
    Reset();
}

void CAudioSynth::GetEditorSize(int *width, int *height)
{
    if (width)
        *width = 0;
    if (height)
        *height = 0;
}

void *CAudioSynth::GetSubInterface(int id)
{
    return id == SSEX_TEMBRI ? static_cast<IZQSSExTembri *>(&host_) : nullptr;
}

void CAudioSynth::MidiIn(const uint8_t *message, int offset)
{
    // Only controllers 7 (volume) and 10 (pan), on any channel, are taken; every other message is
    // ignored.
    if (!message || (message[0] & 0xF0) != 0xB0 || (message[1] != 7 && message[1] != 10))
        return;
    // Each entry carries both values, copied from the newest pending change or else from the
    // standing ones, so render can apply any entry on its own.
    Change change = changeCount_ ? changes_[changeCount_ - 1] : Change{0, volume_, pan_};
    change.offset = std::max(0, offset);
    (message[1] == 7 ? change.volume : change.pan) = message[2] & 0x7F;
    // A full list keeps its first entries and the newest.
    if (changeCount_ == static_cast<int>(std::size(changes_)))
        --changeCount_;
    // render applies entries in list order, so an entry whose offset is below the one before it
    // takes effect only together with that earlier entry.
    changes_[changeCount_++] = change;
}

bool CAudioSynth::append(const float *frames, long channels, long count)
{
    if (count <= 0)
        return true;
    if (count > capacity_ - queued_ || (frames && channels != 1 && channels != 2))
        return false;
    // Example: with capacity 256, read_ at 250 and 10 frames queued, the first new frame goes to
    // slot 4.
    long write = (read_ + queued_) % capacity_;
    for (long i = 0; i < count; ++i) {
        float left = 0.0f, right = 0.0f;
        if (frames) {
            left = frames[i * channels];
            // For mono the last channel is the first, so both sides get the same sample. Null
            // frames write zeros, which still take their place in line.
            right = frames[i * channels + channels - 1];
        }
        ring_[2 * write] = left;
        ring_[2 * write + 1] = right;
        write = (write + 1) % capacity_;
    }
    queued_ += count;
    return true;
}

int CAudioSynth::Host::AudioBlock(long channels, const float *frames, long count)
{
    if (!frames && channels != kSilence)
        return 0;
    return synth_.append(frames, channels, count) ? 1 : 0;
}

bool CAudioSynth::render(float *out, int frames, bool replace)
{
    // The gains in force at the block's start, then each change from its
    // frame on.
    float gainLeft, gainRight;
    SndGetVolPan(volume_, pan_, gainLeft, gainRight);
    // Frames past the queue come out as zero: replacing writes zeros, and adding leaves out as it
    // was.
    const long played = std::min<long>(frames, queued_);
    bool sound = false;
    int change = 0;
    for (long i = 0; i < frames; ++i) {
        while (change < changeCount_ && changes_[change].offset <= i) {
            SndGetVolPan(changes_[change].volume, changes_[change].pan, gainLeft, gainRight);
            ++change;
        }
        float left = 0.0f, right = 0.0f;
        if (i < played) {
            left = ring_[2 * read_] * gainLeft;
            right = ring_[2 * read_ + 1] * gainRight;
            read_ = (read_ + 1) % capacity_;
        }
        // This reports whether any non-zero sample came out, so a zero gain makes a block report
        // no sound even with frames queued.
        sound = sound || left != 0.0f || right != 0.0f;
        if (replace) {
            out[2 * i] = left;
            out[2 * i + 1] = right;
        } else {
            out[2 * i] += left;
            out[2 * i + 1] += right;
        }
    }
    queued_ -= played;
    // A change whose offset is at or past the block's end is never applied within the block, but
    // it still becomes the standing value here.
    if (changeCount_) {
        volume_ = changes_[changeCount_ - 1].volume;
        pan_ = changes_[changeCount_ - 1].pan;
        changeCount_ = 0;
    }
    return sound;
}

bool CAudioSynth::RenderAdding(float **buffer, int frames)
{
    noteOutput(buffer, frames);
    // render writes interleaved stereo pairs into lastBuffer and returns false when there is none;
    // at most blockSize frames are drained per call.
    return lastBuffer && render(lastBuffer, std::min(frames, blockSize), false);
}

bool CAudioSynth::RenderReplacing(float **buffer, int frames)
{
    noteOutput(buffer, frames);
    return lastBuffer && render(lastBuffer, std::min(frames, blockSize), true);
}
