/*
 * Cuts one host block into render segments at note and pedal events and hands each segment to the
 * provider's render request through the shared block. The block's note code, velocity, positions,
 * bend and modulation describe the segment being rendered. Begin must open each block, then the
 * events come in time order, then End. sent_ counts the frames already rendered, and the buffer
 * pointers move past each segment. Bend and modulation are copied into the block only after a cut,
 * so they take effect from the next segment.
 */
#include "bridge/common/bridge_segmenter.h"

namespace Halvorin {

void BridgeSegmenter::Reset(int32_t mode)
{
    block.noteCode = kNoteNone;
    block.position = 0;
    block.bend = block.mod = 0;
    block.mode = mode;
    currentBend = currentMod = 0;
    sustain = false;
    heldNote = kNoNote;
}

void BridgeSegmenter::Begin(const HalvorinConnection &provider, int32_t mode, float *a, float *b, int frames)
{
    provider_ = &provider;
    block.mode = mode;
    block.bufferA = a;
    block.bufferB = b;
    // A negative frame count becomes 0, so End then renders nothing.
    frames_ = frames > 0 ? frames : 0;
    sent_ = 0;
    stopped_ = started_ = false;
}

void BridgeSegmenter::TransportStopped()
{
    block.noteCode = kNoteTransportStopped;
    heldNote = kNoNote;
    stopped_ = true;
}

void BridgeSegmenter::Note(const EventPlace &at, int note, int velocity)
{
    // After a transport stop in this block, every note event, on or off, is dropped; the pedal
    // still works.
    if (stopped_)
        return;
    if (velocity > 0) {
        send(at, true, note, velocity);
        return;
    }
    // Clearing heldNote marks the playing note as released, which lets pedalUp send its release
    // later if the pedal was down.
    if (heldNote == note)
        heldNote = kNoNote;
    // Held back while the pedal is down; a note already replaced by another
    // one is not released.
    if (block.noteCode == note && !sustain)
        send(at, false, note, 0);
}

void BridgeSegmenter::Pedal(const EventPlace &at, bool down)
{
    if (down)
        sustain = true;
    else
        pedalUp(at);
}

void BridgeSegmenter::ResetControllers(const EventPlace &at)
{
    currentBend = currentMod = 0;
    pedalUp(at);
}

void BridgeSegmenter::pedalUp(const EventPlace &at)
{
    if (!sustain)
        return;
    sustain = false;
    // The note whose release the pedal held back.
    if (heldNote == kNoNote && block.noteCode < 128)
        send(at, false, block.noteCode, 0);
}

void BridgeSegmenter::cut(const EventPlace &at)
{
    // An event past the block's end cuts no further than the end.
    const int offset = at.offset < frames_ ? at.offset : frames_;
    // An event at or before the frames already sent cuts nothing and stamps no ending position.
    // With frames_ 256 and sent_ 100, an event at 100 or at -1 is skipped, and one at 300 is
    // clamped to 256 and renders 156 frames.
    if (offset - sent_ <= 0)
        return;
    if (at.endingPosition)
        block.position = *at.endingPosition;
    segment(offset - sent_);
    // The segment just rendered used the old bend and modulation, so changes made before this
    // event reach only the next segment.
    block.bend = currentBend;
    block.mod = currentMod;
    sent_ = offset;
}

void BridgeSegmenter::send(const EventPlace &at, bool noteOn, int note, int velocity)
{
    // Cutting first renders the frames before the event with the old note, so the new note state
    // starts at the event's frame.
    cut(at);
    if (noteOn) {
        heldNote = block.noteCode = note;
        block.velocity = velocity;
    } else {
        block.noteCode = kNoteNone;
        block.velocity = 0;
        heldNote = kNoNote;
    }
    if (at.startingPosition)
        block.position = *at.startingPosition;
}

void BridgeSegmenter::segment(int frames)
{
    block.frames = frames;
    provider_->Request(kOpRender, &block);
    // Interleaved output holds two floats per frame, so 100 frames move each pointer 200 floats;
    // the other modes move it 100.
    const int floats = HandOverMode(block.mode) == kModeInterleaved ? 2 * frames : frames;
    if (block.bufferA)
        block.bufferA += floats;
    if (block.bufferB)
        block.bufferB += floats;
}

void BridgeSegmenter::End()
{
    // When the transport started in this block and no note code below kNoteNone is playing, the
    // remaining segment carries the transport-stopped code.
    if (started_ && block.noteCode >= kNoteNone) {
        block.noteCode = kNoteTransportStopped;
        heldNote = kNoNote;
    }
    if (frames_ - sent_ > 0)
        segment(frames_ - sent_);
    sent_ = frames_;
    // Velocity returns to 0 so the next block's first segment does not carry this block's note-on
    // velocity.
    block.velocity = 0;
    block.bend = currentBend;
    block.mod = currentMod;
}

} // namespace Halvorin
