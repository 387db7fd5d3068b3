// The song tract's life, its mixing, transport and monitoring.
#include "sound/song_tract.h"

#include "data/io_params.h"
#include "data/song.h"
#include "sound/sound_mngr.h"

#include "base/module_notice.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>

namespace Quorvane {

namespace {

// Ten seconds: far past any module's answer to news of the transport.
std::atomic<DWORD> letGoBound{10000};

// Whether no walk holds the element any more; else the user is told, once
// the thread takes its messages again, that its module is cut off.
bool letGoInTime(CWalkHold &held, const char *module)
{
    if (held.WaitUntilLetGo(letGoBound.load()))
        return true;
    TellUserLater("Audio engine",
                  std::string("The sound module \"") + (module ? module : "?") +
                      "\" stopped answering. It is cut off and stays loaded until the program "
                      "closes.");
    return false;
}

} // namespace

void CSongTract::SetLetGoBound(DWORD bound)
{
    letGoBound = bound;
}

void CSongTract::dropOutput(CSSynthElem *out)
{
    if (!out)
        return;
    if (letGoInTime(*out, out->ModuleName()))
        delete out;
    else
        cutOffOutputs.push_back(out);
}

void CSongTract::dropEffect(CSEffectElem *effect)
{
    if (!effect)
        return;
    if (letGoInTime(*effect, effect->module.name))
        delete effect;
    else
        cutOffEffects.push_back(effect);
}

// The chain is out of the tract: its effects still held are kept, cut off.
void CSongTract::dropEffects(CSEffectChain &chain)
{
    for (CSEffectElem *e = chain.First(); e;) {
        auto *next = static_cast<CSEffectElem *>(e->next);
        if (e->IsHeld()) {
            chain.TakeSEffect(e);
            dropEffect(e);
        }
        e = next;
    }
}

CSongTract::CSongTract(CSoundMngr *soundManager, CSong *tractSong)
    : manager(soundManager), song(tractSong), outputs(&soundManager->params), buses(&soundManager->params),
      masterEffects(&soundManager->params), songLink(tractSong)
{
}

ITembriSong *CSongTract::songForModules()
{
    // As the song hands itself out: its master track is looked up first.
    song->SongActivate();
    return &songLink;
}

void CSongTract::ForgetSong()
{
    songLink.Forget();
    song = nullptr;
}

CSongTract::~CSongTract()
{
    CLock::UnprepareSyncObject(syncObject);
    masterEffects.Clear();
    buses.Clear();
    outputs.Clear();
    // No start or stop tells the tract any more (they take the manager's
    // transport turn, as its release does); one let go goes now.
    for (CSSynthElem *out : cutOffOutputs)
        if (!out->IsHeld())
            delete out;
    for (CSEffectElem *effect : cutOffEffects)
        if (!effect->IsHeld())
            delete effect;
}

void CSongTract::setHost(IQuorvaneSoftSynth *synth)
{
    synth->hostCallback = SongLink::ModifiedCallback;
    synth->hostUser = reinterpret_cast<ULONG_PTR>(&songLink);
}

void CSongTract::setHost(IQuorvaneAudioEffect *effect)
{
    effect->hostCallback = SongLink::ModifiedCallback;
    effect->hostUser = reinterpret_cast<ULONG_PTR>(&songLink);
}

int CSongTract::Init()
{
    syncObject = CLock::PrepareSyncObject();
    if (!syncObject)
        return 0;
    CLock lock(syncObject);
    blockFrames = std::max(0L, manager->params.bufferFrames);
    CSBusElem *bus = buses.InsertBus();
    if (!bus)
        return 0;
    CSSynthElem *preview = outputs.InsertSSynth(OUT_PREVIEW, "Default Preview");
    if (!preview || !connect(preview, bus))
        return 0;
    if (preview->hostExtension && song)
        preview->hostExtension->SetSong(songForModules());
    setHost(preview->Synth());
    return 1;
}

int CSongTract::FillAccum(float *buffer, long frames, int, int64_t blockStart, int fromRender,
                          ModuleMark *mark)
{
    if (renderMode && !fromRender)
        return 0;
    CLock lock(syncObject);
    frames = std::min(frames, blockFrames);
    if (frames <= 0)
        return 0;
    int sound = 0;
    for (CSBusElem *bus = buses.First(); bus; bus = static_cast<CSBusElem *>(bus->next)) {
        const int busSound = bus->FillAccum(frames, blockStart, mark);
        // Given up in a module: the thread leaves without touching more.
        if (GivenUp(mark))
            return 0;
        if (!busSound)
            continue;
        const size_t count = 2 * static_cast<size_t>(frames);
        if (!sound)
            std::memcpy(buffer, bus->buffer, sizeof(float) * count);
        else
            for (size_t i = 0; i < count; ++i)
                buffer[i] += bus->buffer[i];
        sound = 1;
    }
    const int master = masterEffects.EffectAccum(buffer, frames, sound, monitor, mark);
    if (GivenUp(mark))
        return 0;
    if (monitorCallback)
        monitorCallback(monitorUser);
    return sound | master;
}

void CSongTract::StartPlayback()
{
    long tick;
    float factor;
    songPosition(tick, factor);
    tellOutputs(SSTRANSPORT_START, tick, factor);
    restartEffects();
}

void CSongTract::StopPlayback()
{
    long tick;
    float factor;
    songPosition(tick, factor);
    tellOutputs(SSTRANSPORT_STOP, tick, factor);
}

void CSongTract::songPosition(long &tick, float &factor) const
{
    CLock songLock(song ? song->GetSyncObj() : nullptr);
    tick = song ? song->currentTick : 0;
    factor = song ? song->tempoFactor : 1.0f;
}

// The modules hear of a start or stop with the song's and the tract's lock
// let go (a hosted instrument may wait for its own lock, a window thread
// saving its state): each round holds, under the tract's lock, the outputs
// or effects not told yet, tells them without it and lets them go. The
// render thread leaves a held one out of its mix meanwhile, so no module
// renders while it is told, and none goes while it is told.
void CSongTract::tellOutputs(long code, long tick, float factor)
{
    const unsigned long walk = CWalkHold::NewWalk();
    for (;;) {
        CSSynthElem *held[CWalkHold::kWalkRoom];
        int count = 0;
        {
            CLock lock(syncObject);
            for (CSSynthElem *out = outputs.First(); out && count < CWalkHold::kWalkRoom;
                 out = static_cast<CSSynthElem *>(out->next))
                if (out->hostExtension && out->HoldFor(walk))
                    held[count++] = out;
        }
        if (!count)
            return;
        for (int i = 0; i < count; ++i)
            held[i]->hostExtension->Transport(code, tick, tick, factor);
        LetGoAll(held, count);
    }
}

void CSongTract::restartEffects()
{
    const unsigned long walk = CWalkHold::NewWalk();
    for (;;) {
        CSEffectElem *held[CWalkHold::kWalkRoom];
        int count = 0;
        {
            CLock lock(syncObject);
            auto hold = [&](const CSEffectChain &chain) {
                for (CSEffectElem *e = chain.First(); e && count < CWalkHold::kWalkRoom;
                     e = static_cast<CSEffectElem *>(e->next))
                    if (e->HoldFor(walk))
                        held[count++] = e;
            };
            for (CSBusElem *bus = buses.First(); bus; bus = static_cast<CSBusElem *>(bus->next))
                hold(bus->effects);
            hold(masterEffects);
        }
        if (!count)
            return;
        for (int i = 0; i < count; ++i) {
            held[i]->Effect()->Reset();
            held[i]->Effect()->Resume();
        }
        LetGoAll(held, count);
    }
}

void CSongTract::DropQueues()
{
    CLock lock(syncObject);
    if (renderMode)
        return;
    for (CSSynthElem *out = outputs.First(); out; out = static_cast<CSSynthElem *>(out->next))
        out->DropQueue();
}

int CSongTract::UpdateIOParams(int framesChanged, int rateChanged)
{
    CLock lock(syncObject);
    for (CSSynthElem *out = outputs.First(); out; out = static_cast<CSSynthElem *>(out->next))
        out->UpdateIOParams(framesChanged, rateChanged);
    // Every bus's effects follow, not only the master's.
    for (CSBusElem *bus = buses.First(); bus; bus = static_cast<CSBusElem *>(bus->next)) {
        bus->effects.UpdateIOParams(framesChanged, rateChanged);
        if (framesChanged && !bus->AllocBuffer()) {
            blockFrames = 0;
            return 0;
        }
    }
    masterEffects.UpdateIOParams(framesChanged, rateChanged);
    blockFrames = std::max(0L, manager->params.bufferFrames);
    return 1;
}

void CSongTract::InsertEvents(void *out, CEvntTransChain *chain)
{
    if (!chain)
        return;
    CLock lock(syncObject);
    CSSynthElem *target = output(out);
    if (!target) {
        delete chain;
        return;
    }
    const int64_t base = renderMode ? renderPosition : manager->GetSamplePosition();
    target->EatOther(chain, base);
}

void CSongTract::SetMonitor(int on, MonitorProc callback, ULONG_PTR user)
{
    if (on == monitor)
        return;
    CLock lock(syncObject);
    monitor = on;
    masterEffects.ResetMonitor();
    for (CSBusElem *bus = buses.First(); bus; bus = static_cast<CSBusElem *>(bus->next)) {
        bus->monitor = on;
        bus->effects.ResetMonitor();
    }
    monitorCallback = callback;
    monitorUser = user;
}

int CSongTract::SetRenderMode(int on)
{
    if (!on) {
        renderMode = 0;
        if (song)
            song->OnStopPlayback();
        StopPlayback();
        return 1;
    }
    renderMode = 1;
    if (song)
        song->PrimeAudioTracks();
    if (!song || !song->OnStartPlayback()) {
        renderMode = 0;
        return 0;
    }
    renderPosition = 0;
    StartPlayback();
    return 1;
}

void CSongTract::RenderBuffer(float *buffer, long frames)
{
    // Whatever the tract does not write is silence.
    std::memset(buffer, 0, sizeof(float) * 2 * static_cast<size_t>(std::max(0L, frames)));
    FillAccum(buffer, frames, 1, renderPosition, 1);
    renderPosition += std::max(0L, manager->params.bufferFrames);
}

} // namespace Quorvane
