/*
 * Binds the loop-slice engine to a host's MIDI-effect calls. Host interfaces are taken in
 * queryHostInterfaces and let go in releaseHostInterfaces. Each block in processRange sets
 * output_, emitted_ and blockStart_, runs the engine over sub-ranges split at trigger notes, and
 * then clears output_. Because of this, emitEvent reaches a queue only while processRange is
 * running. When the plug-in is connected, the engine's questions about time, bars and beats, tempo
 * and meter go to the host's tempo and meter maps; otherwise the engine answers them itself.
 * Clipboard and drag-out work goes through LoopTransfer, and DrummerTransfer::tellFailure shows
 * any failure message.
 */
#include "plugin/slice/plugin/vostrapellin_mfx.h"

#include "plugin/framework/drums/output_event.h"
#include "plugin/framework/gui/user_steps.h"
#include "plugin/framework/midi/tick_math.h"
#include "plugin/framework/mfx/host_tempo.h"
#include "plugin/framework/plugin/host_integration.h"
#include "plugin/framework/plugin/plugin_view.h"
#include "plugin/framework/plugin/warning_dialog.h"
#include "plugin/slice/panel/vostrapellin_panel.h"
#include "plugin/slice/plugin/loop_transfer.h"
#include "plugin/slice/plugin/vostrapellin_app.h"
#include "plugin/slice/plugin/vostrapellin_ids.h"

#include <algorithm>

namespace Quorvane::LoopSlice {

VostrapellinMFX::VostrapellinMFX() : DrummerMfx(&CLSID_VostrapellinMFX, &CLSID_VostrapellinPropertyPage) {}

VostrapellinMFX::~VostrapellinMFX()
{
    // Released without a Disconnect: nothing may keep pointing here.
    requesters().detach(this);
    // Guarded because releaseHostInterfaces may already have detached the engine.
    if (isAttached())
        detach();
}

// ---------------------------------------------------------------------------
// Host calls

HRESULT STDMETHODCALLTYPE VostrapellinMFX::OnStart(LONG time)
{
    // The block start and the host time are recorded only when the base accepts the start; after a
    // failure the previous values stay.
    const HRESULT result = MfxPlugin::OnStart(time);
    if (SUCCEEDED(result)) {
        blockStart_ = time;
        hostNowAtStart_ = MfxPlugin::getHostNow();
    }
    return result;
}

HRESULT STDMETHODCALLTYPE VostrapellinMFX::OnStop(LONG time)
{
    const HRESULT result = MfxPlugin::OnStop(time);
    if (SUCCEEDED(result)) {
        // A stop also moves blockStart_ to the stop time, so currentTime under a requester sink
        // reports where the transport stopped.
        blockStart_ = time;
        hostNowAtStart_ = MfxPlugin::getHostNow();
    }
    return result;
}

PluginView *VostrapellinMFX::getView()
{
    // Each call makes a new panel bound to this instance.
    return new VostrapellinPanel(*this);
}

void VostrapellinMFX::showHelp(PluginView *view)
{
    // Help opens only when a view asks for it, and it opens over whichever window is active at
    // that moment.
    if (view)
        Quorvane::openHelp(GetActiveWindow(), theApp().helpFilePath(), HELP_FINDER);
}

void VostrapellinMFX::openHelp(HWND window)
{
    Quorvane::openHelp(window, theApp().helpFilePath(), HELP_FINDER);
}

bool VostrapellinMFX::dragOutLoop()
{
    std::string failure;
    // No window is passed to dragOut; when the result is a failure, the message left in failure is
    // shown under the drummer's name.
    if (SUCCEEDED(LoopTransfer::dragOut(*this, nullptr, &failure)))
        return true;
    DrummerTransfer::tellFailure(failure, "Vostrapellin");
    return false;
}

HRESULT VostrapellinMFX::copyLoopToClipboard()
{
    return LoopTransfer::copyToClipboard(*this);
}

bool VostrapellinMFX::pasteLoopFromClipboard()
{
    std::string failure;
    // A false result leaves the engine unchanged, and any message it gives is shown the same way
    // as for drag-out.
    if (LoopTransfer::pasteFromClipboard(*this, &failure))
        return true;
    DrummerTransfer::tellFailure(failure, "Vostrapellin");
    return false;
}

bool VostrapellinMFX::clipboardHoldsLoop()
{
    return IsClipboardFormatAvailable(LoopTransfer::format()) != FALSE;
}

void VostrapellinMFX::takeHostResolution()
{
    // Uses the host tempo map's ticks per quarter when there is a map and the current resolution_
    // otherwise; either value passes through usableResolution before it is set.
    setResolution(usableResolution(tempoMap_ ? tempoMap_->GetTicksPerQuarter() : resolution_));
}

bool VostrapellinMFX::queryHostInterfaces()
{
    // Any exception from the base or from the setup below becomes a failed connection instead of
    // reaching the host.
    try {
        if (!MfxPlugin::queryHostInterfaces())
            return false;
        // Block state is reset before attaching, so no stale output queue is kept and the block
        // start begins at 0.
        output_ = nullptr;
        emitted_ = false;
        blockStart_ = 0;
        takeHostResolution();
        attach();
        takeHostNoteNames();
        warnWhenRenderingOffline();
        return true;
    } catch (...) {
        return false;
    }
}

void VostrapellinMFX::releaseHostInterfaces()
{
    // Requesters and views are let go first, then the engine is detached, and only after that does
    // the base release the host interfaces.
    leaveRequesterAndViews();
    if (isAttached())
        detach();
    MfxPlugin::releaseHostInterfaces();
}

void VostrapellinMFX::processRange(int32_t from, int32_t end, IMfxEventQueue *input, IMfxEventQueue *output)
{
    blockStart_ = from;
    output_ = output;
    emitted_ = false;
    takeHostResolution();
    LONG count = 0;
    // A missing queue, a failed count or a negative count is all treated as an empty block.
    if (!input || FAILED(input->GetCount(&count)) || count < 0)
        count = 0;
    int64_t position = from;
    for (LONG i = 0; i < count; ++i) {
        MfxEvent event;
        // An event that cannot be read is dropped: it is neither passed on nor used as a trigger.
        if (FAILED(input->GetAt(i, &event)))
            continue;
        // Trigger notes of any velocity are consumed here; every other event passes to the output
        // unchanged.
        if (event.kind == MfxNote && isTrigger(event.note)) {
            // A trigger earlier than the position never moves it back:
            // nothing is played twice; one stamped after the block's end
            // switches at its end: nothing is played past the block.
            const int64_t at = std::min<int64_t>(event.time, static_cast<int64_t>(end) + 1);
            if (at > position) {
                Vostrapellin::processRange(static_cast<int32_t>(position), static_cast<int32_t>(at - 1));
                position = at;
            }
            // The pad switches only after the range before the trigger has played, so that range
            // still plays with the old pad.
            selectByTrigger(event.note, false);
            continue;
        }
        if (output)
            output->Add(&event);
    }
    // Plays the rest of the block; this is skipped when a late trigger has already carried
    // position past end.
    if (position <= end)
        Vostrapellin::processRange(static_cast<int32_t>(position), end);
    // The KeyPressure marker stamped at the block's start goes out only when the block had no
    // input and the engine emitted nothing, and only when there is an output queue.
    if (count == 0 && !emitted_) {
        CMidiTrack::Event marker;
        marker.time = from;
        marker.kind = CMidiTrack::Event::KeyPressure;
        emitEvent(marker);
    }
    output_ = nullptr;
}

bool VostrapellinMFX::filterInputEvent(const MfxEvent &event)
{
    // Only note-ons (velocity not 0) of trigger notes are taken here; this path passes true to
    // selectByTrigger, while processRange passes false.
    if (event.kind != MfxNote || event.velocity == 0 || !isTrigger(event.note))
        return false;
    selectByTrigger(event.note, true);
    return true;
}

// ---------------------------------------------------------------------------
// What the engine leaves to its host

void VostrapellinMFX::emitEvent(const CMidiTrack::Event &event)
{
    // Engine output outside processRange, or when no output queue was given, is dropped.
    if (!output_)
        return;
    const MfxEvent out = toOutputEvent(event, outputPort(), outputChannel(), outputDynamics());
    output_->Add(&out);
    // Marks the block as having had output, which suppresses the empty-block marker.
    emitted_ = true;
}

int32_t VostrapellinMFX::toTime(int32_t bar, int32_t beat, int32_t tick)
{
    // With a meter map, bars, beats and ticks convert by the host's meter; without one, by the
    // engine's.
    if (meterMap_)
        return meterMap_->MeasureBeatTickToTicks(bar, beat, tick);
    return Vostrapellin::toTime(bar, beat, tick);
}

int32_t VostrapellinMFX::toBarBeatTick(int32_t ticks, int32_t *bar, int32_t *beat, int32_t *tick)
{
    LONG m = 1;
    LONG b = 1;
    LONG t = 0;
    // The defaults are only out-parameters; when there is no map or the host call fails, the
    // engine's conversion answers. The bar is returned.
    if (!meterMap_ || FAILED(meterMap_->TicksToMeasureBeatTick(ticks, &m, &b, &t)))
        return Vostrapellin::toBarBeatTick(ticks, bar, beat, tick);
    if (bar)
        *bar = m;
    if (beat)
        *beat = b;
    if (tick)
        *tick = t;
    return m;
}

void VostrapellinMFX::hostCommand(int)
{
    // Forwarded only while the host's view is active; the command number is not used.
    if (isHostViewActive())
        postHostCommand32797();
}

void VostrapellinMFX::somethingChanged(const char *)
{
    // The host is notified only when the plug-in is connected, notification is enabled and the
    // host's view is active.
    if (isConnected() && notifyHost() && isHostViewActive())
        postHostCommand32797Twice();
}

int32_t VostrapellinMFX::currentTime()
{
    // While a requester sink is attached, the time is the current block's start (or where play
    // last started or stopped); otherwise it is the host's now, never below 0.
    if (requesterSink())
        return blockStart_;
    return std::max(0, MfxPlugin::getHostNow());
}

void VostrapellinMFX::tempoAndMeter(int32_t *tempo, int32_t *ticksPerQuarter, int32_t *numerator,
                                    int32_t *denominatorPower)
{
    // When disconnected, the engine answers from its own tempo and meter.
    if (!isConnected()) {
        Vostrapellin::tempoAndMeter(tempo, ticksPerQuarter, numerator, denominatorPower);
        return;
    }
    const HostTempoAndMeter host = readHostTempoAndMeter(tempoMap_, meterMap_);
    if (tempo)
        *tempo = host.tempo;
    if (ticksPerQuarter)
        *ticksPerQuarter = host.ticksPerQuarter;
    if (numerator)
        *numerator = host.numerator;
    if (denominatorPower)
        *denominatorPower = host.denominatorPower;
}

int32_t VostrapellinMFX::cycleLength()
{
    if (!isConnected())
        return Vostrapellin::cycleLength();
    const HostTempoAndMeter host = readHostTempoAndMeter(tempoMap_, meterMap_);
    // Host values out of range fall back to 4/4: a numerator of 0 or less becomes 4, and a power
    // outside 0..6 becomes 2.
    const int64_t numerator = host.numerator > 0 ? host.numerator : 4;
    const int power = host.denominatorPower >= 0 && host.denominatorPower <= 6 ? host.denominatorPower : 2;
    // Example: 3/8 at 960 ticks a quarter gives 3*4*960/8 = 1440 ticks a measure, and 4 cycle
    // measures give 5760. A measure is at least 1 tick, and the product is clamped to int32.
    const int64_t measure = numerator * 4 * host.ticksPerQuarter / (int64_t{1} << power);
    return clampToInt32(int64_t{cycleMeasures()} * std::max<int64_t>(1, measure));
}

// ---------------------------------------------------------------------------
// IQN3Request

HRESULT STDMETHODCALLTYPE VostrapellinMFX::GetParam(LONG id, LONG, LONG *value)
{
    if (!value)
        return E_POINTER;
    // An id that is not a dynamics parameter reads as 0 and still succeeds.
    if (!getDynamicsParam(id, value))
        *value = 0;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE VostrapellinMFX::SetParam(LONG id, LONG, LONG value)
{
    // Every call reports success, whether or not the id is a dynamics parameter.
    setDynamicsParam(id, value);
    return S_OK;
}

} // namespace Quorvane::LoopSlice
