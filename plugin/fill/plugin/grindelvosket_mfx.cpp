/*
 * Implements the fill drummer's overrides for host calls and engine callbacks. Connecting via
 * queryHostInterfaces attaches the host's tempo and meter maps, sets up the time base and
 * registers the engine; releaseHostInterfaces undoes those steps. OnStart and processRange record
 * each window's start in blockStart_, and processRange then hands the window to the engine. Engine
 * callbacks become posted host commands, requester-sink notifications, or clipboard and drag
 * transfers through FillTransfer.
 */
#include "plugin/fill/plugin/grindelvosket_mfx.h"

#include "plugin/fill/panel/grindelvosket_panel.h"
#include "plugin/fill/plugin/fill_transfer.h"
#include "plugin/fill/plugin/grindelvosket_app.h"
#include "plugin/fill/plugin/grindelvosket_ids.h"
#include "plugin/framework/gui/user_steps.h"
#include "plugin/framework/plugin/host_integration.h"
#include "plugin/framework/plugin/plugin_ids.h"
#include "plugin/framework/plugin/plugin_view.h"

#include <new>

namespace Quorvane {

GrindelvosketMFX::GrindelvosketMFX() : DrummerMfx(&CLSID_GrindelvosketMFX, &CLSID_GrindelvosketPropertyPage)
{
}

GrindelvosketMFX::~GrindelvosketMFX()
{
    // Released without a Disconnect: nothing may keep pointing here. The
    // updater and the live-engine list are seen to by the bases.
    requesters().detach(this);
    detachHostMaps();
}

// ---------------------------------------------------------------------------
// Host calls

HRESULT STDMETHODCALLTYPE GrindelvosketMFX::OnStart(LONG time)
{
    const HRESULT result = MfxPlugin::OnStart(time);
    if (SUCCEEDED(result)) {
        // Recorded only when the base accepts the start, so processStart() keeps the previous
        // value after a failed OnStart.
        blockStart_ = time;
        if (isConnected())
            setupTimeBase(nullptr);
    }
    return result;
}

HRESULT STDMETHODCALLTYPE GrindelvosketMFX::OnInput(IMfxEventQueue *input, IMfxEventQueue *output)
{
    // With no loopers, input is refused with E_UNEXPECTED instead of being handed to the base.
    if (!hasLoopers())
        return E_UNEXPECTED;
    return DrummerMfx::OnInput(input, output);
}

PluginView *GrindelvosketMFX::getView()
{
    return GrindelvosketPanel::create(this);
}

void GrindelvosketMFX::showHelp(PluginView *view)
{
    if (view)
        openHelp(GetActiveWindow());
}

bool GrindelvosketMFX::queryHostInterfaces()
{
    // Without loopers the connection fails before the base's host interfaces are queried.
    if (!hasLoopers())
        return false;
    // Any exception from these steps becomes false, so none escapes to the COM caller.
    try {
        if (!MfxPlugin::queryHostInterfaces())
            return false;
        attachHostMaps(MfxPlugin::tempoMap_, MfxPlugin::meterMap_);
        setupTimeBase(nullptr);
        registerEngine();
        warnWhenRenderingOffline();
        takeHostNoteNames();
        return true;
    } catch (...) {
        return false;
    }
}

void GrindelvosketMFX::releaseHostInterfaces()
{
    // Runs in roughly the reverse order of queryHostInterfaces: requester and views go first, the
    // base's interfaces last.
    leaveRequesterAndViews();
    unregisterEngine();
    detachHostMaps();
    MfxPlugin::releaseHostInterfaces();
}

void GrindelvosketMFX::processRange(int32_t from, int32_t end, IMfxEventQueue *input, IMfxEventQueue *output)
{
    // Set before the engine runs, so processStart() reports this window's start while it is
    // processed.
    blockStart_ = from;
    Grindelvosket::processRange(from, end, input, output);
}

bool GrindelvosketMFX::filterInputEvent(const MfxEvent &event)
{
    // A note-on with velocity 0 (a note-off) and any non-note event are not claimed; for other
    // notes, triggerPad's result decides.
    if (event.kind != MfxNote || event.velocity == 0)
        return false;
    return triggerPad(event.note, true);
}

// ---------------------------------------------------------------------------
// What the engine leaves to its host

void GrindelvosketMFX::hostTransport(int command)
{
    if (!isHostViewActive())
        return;
    // Only commands 0 and 1 post anything; other values are ignored.
    if (command == 0)
        postHostCommand32797();
    else if (command == 1)
        postHostCommand32798();
}

void GrindelvosketMFX::somethingChanged(const char *)
{
    if (isPlaying() && restartHostOnChange() && isHostViewActive())
        postHostCommand32797Twice();
}

int32_t GrindelvosketMFX::currentTime()
{
    return getHostNow();
}

void GrindelvosketMFX::parameterChanged(int id)
{
    // With no requester attached, the change is not reported.
    if (IDrummerSink *sink = requesterSink())
        sink->ParamChanged(requesterCookie(), id, -1);
}

HRESULT GrindelvosketMFX::copyFillToClipboard()
{
    return FillTransfer::copyToClipboard(*this);
}

void GrindelvosketMFX::pasteFillFromClipboard()
{
    std::string failure;
    if (!FillTransfer::pasteFromClipboard(*this, &failure))
        DrummerTransfer::tellFailure(failure, "Grindelvosket");
}

bool GrindelvosketMFX::clipboardHoldsFill()
{
    // Only checks that the registered format is on the clipboard, not whether its data loads.
    return IsClipboardFormatAvailable(FillTransfer::format()) != FALSE;
}

void GrindelvosketMFX::dragOutFill()
{
    std::string failure;
    if (FAILED(FillTransfer::dragOut(*this, nullptr, &failure)))
        DrummerTransfer::tellFailure(failure, "Grindelvosket");
}

void GrindelvosketMFX::openHelp(HWND window)
{
    Quorvane::openHelp(window, theApp().helpFilePath(), HELP_FINDER);
}

LooperView *GrindelvosketMFX::createLooperView(Looper &looper, int index)
{
    return Quorvane::createLooperView(*this, &looper, index);
}

} // namespace Quorvane
