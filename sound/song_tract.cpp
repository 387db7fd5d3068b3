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
#include <utility>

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
    leaveNews(SSTRANSPORT_START);
}

void CSongTract::StopPlayback()
{
    leaveNews(SSTRANSPORT_STOP);
}

void CSongTract::songPosition(long &tick, float &factor) const
{
    CLock songLock(song ? song->GetSyncObj() : nullptr);
    tick = song ? song->currentTick : 0;
    factor = song ? song->tempoFactor : 1.0f;
}

void CSongTract::leaveNews(long code)
{
    long tick;
    float factor;
    songPosition(tick, factor);
    {
        CLock lock(syncObject);
        for (CSSynthElem *out = outputs.First(); out; out = static_cast<CSSynthElem *>(out->next))
            if (out->hostExtension)
                out->news.Add(code, tick, factor);
        if (code == SSTRANSPORT_START)
            forEachEffect([](CSEffectElem *e) { e->restartDue = true; });
        newsDue = true;
    }
    if (renderMode || !manager->Hears(this))
        TellWaitingNews();
}

// On the render thread, under the song's lock: a module is told and then
// renders, one after the other, so none meets its own render, and none is
// left out of a buffer. One a walk holds keeps its news for the next pass.
void CSongTract::TellNews(ModuleMark *mark)
{
    if (!newsDue.exchange(false))
        return;
    CLock lock(syncObject);
    bool held = false;
    for (CSSynthElem *out = outputs.First(); out; out = static_cast<CSSynthElem *>(out->next)) {
        if (!out->news.Due())
            continue;
        if (out->IsHeld()) {
            held = true;
            continue;
        }
        InModule in(mark, out->ModuleName());
        std::exchange(out->news, {}).TellTo(*out->hostExtension);
    }
    forEachEffect([&](CSEffectElem *e) {
        if (!e->restartDue)
            return;
        if (e->IsHeld()) {
            held = true;
            return;
        }
        e->restartDue = false;
        InModule in(mark, e->module.name);
        e->Effect()->Reset();
        e->Effect()->Resume();
    });
    if (held)
        newsDue = true;
}

// Each round holds, under the tract's lock, the outputs and effects with
// news not told yet, takes their news, tells them without the lock and lets
// them go. A pass leaves a held one out of its mix meanwhile, so no module
// renders while it is told, and none goes while it is told.
void CSongTract::TellWaitingNews()
{
    const unsigned long walk = CWalkHold::NewWalk();
    for (;;) {
        CSSynthElem *outs[CWalkHold::kWalkRoom];
        TransportNews news[CWalkHold::kWalkRoom];
        CSEffectElem *effects[CWalkHold::kWalkRoom];
        int outCount = 0, effectCount = 0;
        {
            CLock lock(syncObject);
            for (CSSynthElem *out = outputs.First(); out && outCount < CWalkHold::kWalkRoom;
                 out = static_cast<CSSynthElem *>(out->next))
                if (out->news.Due() && out->HoldFor(walk)) {
                    news[outCount] = std::exchange(out->news, {});
                    outs[outCount++] = out;
                }
            forEachEffect([&](CSEffectElem *e) {
                if (effectCount < CWalkHold::kWalkRoom && e->restartDue && e->HoldFor(walk)) {
                    e->restartDue = false;
                    effects[effectCount++] = e;
                }
            });
        }
        if (!outCount && !effectCount)
            return;
        for (int i = 0; i < outCount; ++i)
            news[i].TellTo(*outs[i]->hostExtension);
        for (int i = 0; i < effectCount; ++i) {
            effects[i]->Effect()->Reset();
            effects[i]->Effect()->Resume();
        }
        LetGoAll(outs, outCount);
        LetGoAll(effects, effectCount);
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
