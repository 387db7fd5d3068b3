/*
 * Wraps one hosted VST 2 instrument as the engine's soft synthesizer. Format, MIDI, render, state
 * and editor calls are all passed to plugin_. The Host extension, reached through GetSubInterface,
 * reports or picks which plug-in plugin_ holds.
 */
#include "outside/vst/vsti_synth.h"

#include "outside/vst/vst_selection.h"

#include <algorithm>

using namespace Quorvane;

// plugin_ reports its changes through changed, with this object as owner. It is handed the
// members' rate and block size at once, before either setter runs.
CVstiSynth::CVstiSynth() : plugin_(&CVstiSynth::changed, this)
{
    plugin_.SetFormat(sampleRate, blockSize);
}

void CVstiSynth::changed(void *owner)
{
    static_cast<CVstiSynth *>(owner)->callHost(0, 2);
}

void CVstiSynth::SetSampleRate(float rate)
{
    sampleRate = rate;
    plugin_.SetFormat(sampleRate, blockSize);
}

void CVstiSynth::SetBlockSize(int frames)
{
    // A zero or negative frame count is stored as 1.
    blockSize = std::max(frames, 1);
    plugin_.SetFormat(sampleRate, blockSize);
}

void CVstiSynth::MidiIn(const uint8_t *message, int offset)
{
    plugin_.QueueMidi(message, offset);
}

bool CVstiSynth::RenderAdding(float **buffer, int frames)
{
    noteOutput(buffer, frames);
    // If lastBuffer is null, the && stops here: nothing is rendered and false is returned. Here
    // true asks Render to add, while RenderReplacing passes false.
    return lastBuffer && plugin_.Render(lastBuffer, frames, true, nullptr);
}

bool CVstiSynth::RenderReplacing(float **buffer, int frames)
{
    noteOutput(buffer, frames);
    return lastBuffer && plugin_.Render(lastBuffer, frames, false, nullptr);
}

const char *CVstiSynth::GetName()
{
    // With no plug-in open, the fixed name stands in.
    return plugin_.IsOpen() ? plugin_.Name() : "Tembri VSTi";
}

void *CVstiSynth::GetSubInterface(int id)
{
    // Only SSEX_TEMBRI is answered, with the guarded Host. Every other id gets null.
    return id == SSEX_TEMBRI ? static_cast<IZQSSExTembri *>(&host_) : nullptr;
}

bool CVstiSynth::Host::GetInstrument(long, void *out)
{
    return ReportVstSelection(synth_.plugin_, out);
}

bool CVstiSynth::Host::SelectInstrument(long, const void *data)
{
    return SelectVstPlugin(synth_.plugin_, data, true);
}
