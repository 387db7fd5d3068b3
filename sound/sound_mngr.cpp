// The sound manager's song tracts, transport and engine start and stop.
#include "sound/sound_mngr.h"

#include "data/evnt_trans.h"
#include "data/lock.h"
#include "data/meff_chain.h"
#include "data/song.h"
#include "data/strings.h"
#include "sound/song_tract.h"

#include "base/module_notice.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <utility>

namespace Quorvane {

namespace {

// Holds the choice section for one read or write.
class ChoiceGuard {
public:
    explicit ChoiceGuard(CRITICAL_SECTION &section) : section_(section) { EnterCriticalSection(&section_); }
    ~ChoiceGuard() { LeaveCriticalSection(&section_); }
    ChoiceGuard(const ChoiceGuard &) = delete;
    ChoiceGuard &operator=(const ChoiceGuard &) = delete;

private:
    CRITICAL_SECTION &section_;
};

// Ten seconds: far past any module's answer to one buffer or a start.
std::atomic<DWORD> renderBound{10000};

// What a thread stuck outside any marked call is said to be in.
constexpr char kUnnamedModule[] = "?";

} // namespace

void CSoundMngr::SetRenderBound(DWORD bound)
{
    renderBound = bound;
}

CSoundMngr::CSoundMngr(const char *client) : clientName(CreateString(client))
{
    params.Clear(0);
    auto *turn = new CRITICAL_SECTION;
    InitializeCriticalSection(turn);
    transport = turn;
    InitializeCriticalSection(&choice);
    leftEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
}

CSoundMngr::~CSoundMngr()
{
    EngineStop();
    std::free(clientName);
    params.Clear(0);
    // A tract a given-up render thread is still in stays for it; one it has
    // left goes, whether its song released it or not.
    for (const Stuck &s : stuck)
        if (s.tract && ours(s.tract))
            Unlink(s.tract);
    for (size_t i = 0; i < stuck.size(); ++i) {
        CSongTract *tract = stuck[i].tract;
        bool first = true;
        for (size_t j = 0; j < i; ++j)
            first = first && stuck[j].tract != tract;
        if (tract && first && !stuckIn(tract))
            delete tract;
    }
    for (const Stuck &s : stuck)
        if (WaitForSingleObject(s.thread, 0) != WAIT_TIMEOUT)
            CloseHandle(s.thread);
    CChain::Clear(nullptr);
    if (leftEvent)
        CloseHandle(leftEvent);
    DeleteCriticalSection(&choice);
    CRITICAL_SECTION *turn = transport.load();
    DeleteCriticalSection(turn);
    delete turn;
}

int CSoundMngr::Init(IOPARAMS *newParams)
{
    if (!newParams)
        return 0;
    const int framesChanged = newParams->bufferFrames != params.bufferFrames;
    const int rateChanged = newParams->sampleRate != params.sampleRate;
    params = *newParams;
    if (!framesChanged && !rateChanged)
        return 1;
    int ok = 1;
    // A tract a stuck render thread holds is left as it is.
    for (auto *tract = static_cast<CSongTract *>(first); tract;
         tract = static_cast<CSongTract *>(tract->next))
        if (!stuckIn(tract) && !tract->UpdateIOParams(framesChanged, rateChanged))
            ok = 0;
    return ok;
}

void CSoundMngr::Release()
{
    delete this;
}

CSongTract *CSoundMngr::ours(IQuorvaneSongTract *tract)
{
    for (auto *t = static_cast<CSongTract *>(first); t; t = static_cast<CSongTract *>(t->next))
        if (static_cast<IQuorvaneSongTract *>(t) == tract)
            return t;
    return nullptr;
}

IQuorvaneSongTract *CSoundMngr::CreateSongTract(CSong *song)
{
    if (!song)
        return nullptr;
    auto *tract = new (std::nothrow) CSongTract(this, song);
    if (!tract)
        return nullptr;
    if (!tract->Init()) {
        delete tract;
        return nullptr;
    }
    InsertAfter(tract, nullptr);
    SetFrontSongTract(tract);
    return tract;
}

bool CSoundMngr::stuckIn(const CSongTract *tract) const
{
    for (const Stuck &s : stuck)
        if (s.tract == tract && WaitForSingleObject(s.thread, 0) == WAIT_TIMEOUT)
            return true;
    return false;
}

bool CSoundMngr::StuckIn(const char *module) const
{
    if (!module)
        return false;
    for (const Stuck &s : stuck)
        if (s.run && s.run->mark.where() == module && WaitForSingleObject(s.thread, 0) == WAIT_TIMEOUT)
            return true;
    return false;
}

const char *CSoundMngr::holder()
{
    for (const Stuck &s : stuck) {
        if (!s.run || !s.tract || !ours(s.tract) || WaitForSingleObject(s.thread, 0) != WAIT_TIMEOUT)
            continue;
        const char *where = s.run->mark.where();
        return where ? where : kUnnamedModule;
    }
    return nullptr;
}

bool CSoundMngr::runStuck(DWORD wait)
{
    if (!run)
        return false;
    const ULONGLONG until = GetTickCount64() + wait;
    uint32_t first = 0;
    for (int round = 0;; ++round) {
        const uint32_t call = run->mark.calls();
        const bool inModule = run->mark.where() != nullptr;
        // Out of the module, or in another call since: the thread answers.
        if (!inModule || call != run->mark.calls() || (round > 0 && call != first))
            return false;
        first = call;
        const ULONGLONG now = GetTickCount64();
        if (call != watchedCall || watchedSince == 0) {
            watchedCall = call;
            watchedSince = now;
        }
        if (now - watchedSince >= renderBound.load())
            return true;
        if (now >= until)
            return false;
        // A call under way mostly ends within a buffer's time.
        if (round < 200)
            SwitchToThread();
        else
            Sleep(1);
    }
}

const char *CSoundMngr::HeldBy(unsigned long wait)
{
    // Given up, the thread is told of once and the engine stops; what it
    // holds stays held until the module returns.
    if (!onRenderThread() && runStuck(wait))
        stopEngine(0);
    return holder();
}

int CSoundMngr::StuckRenderThreads() const
{
    return static_cast<int>(std::count_if(stuck.begin(), stuck.end(), [](const Stuck &s) {
        return s.givenUp && WaitForSingleObject(s.thread, 0) == WAIT_TIMEOUT;
    }));
}

bool CSoundMngr::waitUntilLeft(CSongTract *tract)
{
    if (stuckIn(tract))
        return false;
    const ULONGLONG until = GetTickCount64() + renderBound.load();
    for (;;) {
        {
            ChoiceGuard guard(choice);
            if (mixing != tract) {
                releaseWaiting = 0;
                return true;
            }
            const ULONGLONG now = GetTickCount64();
            if (now >= until) {
                releaseWaiting = 0;
                return false;
            }
            releaseWaiting = 1;
            ResetEvent(leftEvent);
        }
        WaitForSingleObject(leftEvent, static_cast<DWORD>(std::min<ULONGLONG>(until - GetTickCount64(), 20)));
    }
}

int CSoundMngr::ReleaseSongTract(IQuorvaneSongTract *handle)
{
    CSongTract *tract = ours(handle);
    if (!tract)
        return 1;
    InactiveSongTract(tract);
    const bool left = waitUntilLeft(tract);
    Unlink(tract);
    if (!left) {
        // The render thread is stuck in one of its modules: the tract, its
        // modules and the song's lock it holds stay for it (the tract goes
        // with the manager once the thread left it); the song goes, and the
        // modules ask it no more.
        tract->ForgetSong();
        const bool told = stuckIn(tract);
        HANDLE thread = nullptr;
        if (!told && renderThread)
            DuplicateHandle(GetCurrentProcess(), renderThread, GetCurrentProcess(), &thread, SYNCHRONIZE,
                            FALSE, 0);
        if (thread)
            stuck.push_back({thread, tract, false, nullptr});
        const char *where = run && run->mark.where() ? run->mark.where() : nullptr;
        std::string text = "A song's sound modules stopped answering";
        if (where)
            text += std::string(" in \"") + where + "\"";
        text += " while the song was closed. They are cut off and stay loaded until the program closes.";
        if (!told)
            TellUserLater("Audio engine", text);
        return 0;
    }
    for (Stuck &s : stuck)
        if (s.tract == tract)
            s.tract = nullptr;
    delete tract;
    return 1;
}

void CSoundMngr::SetFrontSongTract(IQuorvaneSongTract *handle)
{
    CSongTract *tract = ours(handle);
    if (!tract)
        return;
    ChoiceGuard guard(choice);
    frontTract = tract;
}

void CSoundMngr::InactiveSongTract(IQuorvaneSongTract *handle)
{
    CSongTract *tract = ours(handle);
    if (!tract)
        return;
    // In its turn: a stop already under way on another thread (the render
    // thread's at the song's end) has let the tract go as the active one
    // but still tells its modules and its song's tracks, which go once
    // this returns.
    CRITICAL_SECTION *turn = enterTransport();
    if (!turn)
        return;
    bool playing;
    {
        ChoiceGuard guard(choice);
        playing = activeTract == tract;
    }
    if (playing)
        StopPlayback();
    {
        ChoiceGuard guard(choice);
        if (frontTract == tract)
            frontTract = nullptr;
    }
    LeaveCriticalSection(turn);
}

CSongTract *CSoundMngr::GetActiveSongTract()
{
    ChoiceGuard guard(choice);
    return activeTract ? activeTract : frontTract;
}

bool CSoundMngr::Hears(const CSongTract *tract)
{
    ChoiceGuard guard(choice);
    return renderThreadId && (tract == activeTract || tract == frontTract);
}

CSong *CSoundMngr::GetActiveSong()
{
    CSongTract *tract = GetActiveSongTract();
    return tract ? tract->GetSong() : nullptr;
}

CRITICAL_SECTION *CSoundMngr::enterTransport()
{
    CRITICAL_SECTION *turn = transport.load();
    if (onRenderThread())
        return TryEnterCriticalSection(turn) ? turn : nullptr;
    EnterCriticalSection(turn);
    return turn;
}

void CSoundMngr::HoldTransport(int hold)
{
    // The turn is new only after a render thread holding it was given up,
    // which cannot happen while this thread holds it.
    if (hold)
        EnterCriticalSection(transport.load());
    else
        LeaveCriticalSection(transport.load());
}

void CSoundMngr::StartPlayback(IQuorvaneSongTract *handle)
{
    // The start is one turn: a stop from another thread comes before it or
    // after the tract is active, never while its effects hear of it.
    CRITICAL_SECTION *turn = enterTransport();
    if (!turn)
        return;
    CSongTract *tract = ours(handle);
    if (IsPlayed())
        StopPlayback();
    // The song's audio tracks are primed without its lock, it prepares its
    // tracks under it and tells their effects after it; the tract's outputs
    // and effects hear of the start with the song's and the tract's lock
    // let go (the render thread mixes under them), all before the song
    // plays.
    if (tract && IsWorked()) {
        CSong *song = tract->GetSong();
        song->PrimeAudioTracks();
        if (song->OnStartPlayback()) {
            tract->StartPlayback();
            ChoiceGuard guard(choice);
            activeTract = tract;
        }
    }
    LeaveCriticalSection(turn);
}

// Playback may stop on any thread (the render thread stops it at the song's
// end): stoppers take turns, and the second finds nothing to stop. The
// render thread only tries its turn: when a start or stop has it, that one
// decides, and the next buffer tries again.
void CSoundMngr::StopPlayback()
{
    // Asked during a mixing pass (the song's end), the stop waits for the
    // pass to let the song's mutex go: the effects hear of it without it.
    if (passThread.load(std::memory_order_relaxed) == GetCurrentThreadId()) {
        stopAfterPass = true;
        return;
    }
    stopPlayback(nullptr);
}

void CSoundMngr::stopPlayback(RenderRun *own)
{
    CRITICAL_SECTION *turn = enterTransport();
    if (!turn)
        return;
    CSongTract *tract;
    {
        ChoiceGuard guard(choice);
        tract = activeTract;
    }
    // A song whose lock a stuck render thread holds is only forgotten: its
    // tracks and modules hear of nothing.
    if (tract && !onRenderThread() && stuckIn(tract)) {
        forgetPlayback();
        LeaveCriticalSection(turn);
        return;
    }
    CSong *song = tract ? tract->GetSong() : nullptr;
    if (song) {
        {
            CLock songLock(song->GetSyncObj());
            // The render thread asks the song for nothing more from here on.
            ChoiceGuard guard(choice);
            lastPlayed = song;
            activeTract = nullptr;
        }
        // Nothing plays the song now: the tract's outputs hear of the stop
        // with the locks let go; its tracks stop under its lock, their
        // effects after it (the render thread's calls marked: given up in
        // one, it keeps the turn and touches nothing more).
        tract->StopPlayback();
        const unsigned long walk = CMEffChain::NewWalk();
        if (own) {
            own->stopWalk = walk;
            own->turn = turn;
        }
        song->OnStopPlayback(own ? &own->mark : nullptr, walk);
        if (own && own->mark.givenUp())
            return;
        if (own)
            own->turn = nullptr;
    }
    LeaveCriticalSection(turn);
}

CSong *CSoundMngr::stoppedFrontSong()
{
    CSongTract *front;
    bool playing;
    {
        ChoiceGuard guard(choice);
        front = frontTract;
        playing = front && activeTract == front;
    }
    if (playing)
        StopPlayback();
    return front && !stuckIn(front) ? front->GetSong() : nullptr;
}

void CSoundMngr::RewPlayback()
{
    if (CSong *song = stoppedFrontSong())
        song->OnRewPlayback();
}

void CSoundMngr::FFPlayback()
{
    if (CSong *song = stoppedFrontSong())
        song->OnFFPlayback();
}

int CSoundMngr::IsWorked()
{
    return started && engineOK.load() ? 1 : 0;
}

int CSoundMngr::IsPlayed(CSong *song)
{
    ChoiceGuard guard(choice);
    return activeTract && activeTract->GetSong() == song;
}

int CSoundMngr::IsPlayed()
{
    ChoiceGuard guard(choice);
    return activeTract != nullptr;
}

int CSoundMngr::IsLastPlayed(CSong *song)
{
    ChoiceGuard guard(choice);
    return song && lastPlayed == song;
}

int CSoundMngr::CanUsePorts(CSong *song)
{
    ChoiceGuard guard(choice);
    return !activeTract || activeTract->GetSong() == song;
}

char *CSoundMngr::GetMIDIPortName(int direction, long index)
{
    return midiPortName ? midiPortName(direction, index) : nullptr;
}

long CSoundMngr::GetMIDIPortID(int direction, char *name)
{
    return midiPortID ? midiPortID(direction, name) : 0;
}

ISysExPort *CSoundMngr::GetMIDIOutPort(long index)
{
    return midiOutPort && index >= 0 ? midiOutPort(index) : nullptr;
}

void CSoundMngr::CountFramesWithout(int64_t frames)
{
    // The song keeps the frame its place stands for and moves on by these
    // at its next buffer: counted in the position first, so that a song
    // that reads the frames without before the position finds them there.
    if (frames > 0) {
        samplePosition.fetch_add(frames, std::memory_order_acq_rel);
        framesWithout.fetch_add(frames, std::memory_order_acq_rel);
    }
}

void CSoundMngr::SetNotify(ASPNotifyProc callback, ULONG_PTR user)
{
    if (provider)
        provider->SetCallback(callback, user);
}

// With the song's lock held.
void CSoundMngr::askSong(CSongTract *tract, long frames, ModuleMark *mark)
{
    CSong *song = tract->GetSong();
    {
        ChoiceGuard guard(choice);
        if (activeTract != tract)
            return;
    }
    song->AskPlayback(frames, mark);
}

int CSoundMngr::FillAccum(float *buffer, long frames, int holdsSound, RenderRun *own)
{
    CSongTract *tract;
    bool playing;
    {
        ChoiceGuard guard(choice);
        tract = activeTract ? activeTract : frontTract;
        playing = activeTract != nullptr;
        mixing = tract;
    }
    int sound = 0;
    bool stopDue = false;
    if (tract) {
        // The whole pass holds the song's lock (and the tract's after it):
        // the tract's synthesizers ask the song's tempo, meter and key maps
        // while they render, and the window thread rebuilds those under
        // this lock.
        CLock songLock(tract->GetSong()->GetSyncObj());
        passThread.store(GetCurrentThreadId(), std::memory_order_relaxed);
        // A start's or stop's news reach the modules before the buffer's
        // events and a loop's news.
        tract->TellNews(own ? &own->mark : nullptr);
        if (own && own->mark.givenUp())
            return 0;
        if (playing) {
            askSong(tract, frames, own ? &own->mark : nullptr);
            if (own && own->mark.givenUp())
                return 0;
        }
        sound =
            tract->FillAccum(buffer, frames, holdsSound, GetSamplePosition(), 0, own ? &own->mark : nullptr);
        // Given up meanwhile: the manager may be another engine's or gone;
        // only the song's lock, kept for this thread, is let go.
        if (own && own->mark.givenUp())
            return 0;
        passThread.store(0, std::memory_order_relaxed);
        stopDue = std::exchange(stopAfterPass, false);
        // Under the song's lock: whoever reads the song's position under it
        // reads the frame count of the same buffer.
        samplePosition.fetch_add(frames, std::memory_order_acq_rel);
    } else {
        samplePosition.fetch_add(frames, std::memory_order_acq_rel);
    }
    // The song's end: the thread is still in the tract while its effects
    // hear of the stop, so that one given up meanwhile keeps the tract.
    if (stopDue) {
        stopPlayback(own);
        if (own && own->mark.givenUp())
            return 0;
    }
    bool wake;
    {
        ChoiceGuard guard(choice);
        mixing = nullptr;
        wake = releaseWaiting != 0;
    }
    if (wake)
        SetEvent(leftEvent);
    return sound;
}

bool CSoundMngr::loadMidiModule()
{
    midiModule = LoadLibraryA(kMidiOutModule);
    if (!midiModule)
        return false;
    auto entry = [this](const char *name) {
        return reinterpret_cast<void (*)()>(GetProcAddress(midiModule, name));
    };
    midiStepSignal = reinterpret_cast<MIDIOutStepSignalProc>(entry("MIDIOutStepSignal"));
    midiPortName = reinterpret_cast<GetMIDIPortNameProc>(entry("GetMIDIPortName"));
    midiPortID = reinterpret_cast<GetMIDIPortIDProc>(entry("GetMIDIPortID"));
    // A module without SysEx still plays; its ports then take none.
    midiOutPort = reinterpret_cast<GetMIDIOutPortProc>(entry("GetMIDIOutPort"));
    return midiStepSignal && midiPortName && midiPortID;
}

int CSoundMngr::EngineStart()
{
    if (started)
        return 1;
    // A new render thread would wait for the song's lock the stuck one
    // holds.
    if (holder())
        return 0;
    watchedCall = 0;
    watchedSince = 0;
    StartMessage(1);
    if (ConnectASP()) {
        samplePosition = 0;
        engineOK = 1;
        run = new (std::nothrow) RenderRun;
        if (run && loadMidiModule() && CEvntTransElem::ReservePool(kPlaybackMessages)) {
            run->manager = this;
            run->provider = provider;
            run->block = openParams;
            run->events = events;
            run->midiStep = midiStepSignal;
            if (!SndGetASPProductName(params.asp, run->providerName))
                std::strncpy(run->providerName, "?", sizeof run->providerName);
            renderThread = CreateThread(nullptr, 0, EngineThreadProc, run, 0, &renderThreadId);
            if (renderThread) {
                SetThreadPriority(renderThread, THREAD_PRIORITY_TIME_CRITICAL);
                // The thread has called the provider's Start when it signals.
                if (WaitForSingleObject(events[kAspBuffers + 1], renderBound.load()) != WAIT_OBJECT_0) {
                    engineOK = 0;
                    stopRenderThread(0);
                }
                started = 1;
                if (engineOK) {
                    StartMessage(0);
                    return 1;
                }
            }
        }
    }
    EngineStop();
    StartMessage(0);
    return 0;
}

bool CSoundMngr::stopRenderThread(DWORD bound)
{
    if (!renderThread) {
        delete run;
        run = nullptr;
        return true;
    }
    SetEvent(events[0]);
    const bool left = WaitForSingleObject(renderThread, bound) == WAIT_OBJECT_0;
    if (left) {
        CloseHandle(renderThread);
        delete run;
    } else {
        giveUpRenderThread();
    }
    run = nullptr;
    renderThread = nullptr;
    renderThreadId = 0;
    return left;
}

void CSoundMngr::giveUpRenderThread()
{
    run->mark.giveUp();
    const char *where = run->mark.where();
    CSongTract *in;
    {
        // The record below keeps the tract from here on.
        ChoiceGuard guard(choice);
        in = mixing;
        mixing = nullptr;
    }
    stuck.push_back({renderThread, in, true, run});
    // The turn it holds stays its own: the others take turns anew, this
    // thread first.
    CRITICAL_SECTION *fresh = nullptr;
    if (run->turn.load()) {
        fresh = new CRITICAL_SECTION;
        InitializeCriticalSection(fresh);
        EnterCriticalSection(fresh);
        transport = fresh;
    }
    passThread.store(0, std::memory_order_relaxed);
    stopAfterPass = false;
    // What the thread may still touch stays: its run, the provider and its
    // module, the MIDI module, the buffers and events (the tract stays
    // through the record above). The manager starts afresh.
    provider = nullptr;
    providerModule = nullptr;
    midiModule = nullptr;
    openParams.sampleBuffers = nullptr;
    openParams.floatBuffers = nullptr;
    openParams.framesWanted = nullptr;
    openParams.bufferEvents = nullptr;
    events = nullptr;
    std::string text = "The audio engine stopped answering";
    if (where)
        text += std::string(" in the module \"") + where + "\"";
    text += ". The engine is stopped; ";
    text += where ? "the module is cut off and stays loaded until the program closes."
                  : "what it used stays until the program closes.";
    // It holds its song's lock: nothing that changes the song can run.
    if (in)
        text += " Until the program starts again, the song can be saved but not played or changed.";
    TellUserLater("Audio engine", text);
    // Stuck in its stop at the song's end, it holds only its turn and the
    // effect it tells: the others hear of the stop from here, as they would
    // have from it.
    if (fresh) {
        if (CSong *song = in ? in->GetSong() : nullptr)
            song->TellStopUntold(run->stopWalk);
        LeaveCriticalSection(fresh);
    }
}

void CSoundMngr::forgetPlayback()
{
    ChoiceGuard guard(choice);
    if (activeTract)
        lastPlayed = activeTract->GetSong();
    activeTract = nullptr;
}

void CSoundMngr::EngineStop()
{
    stopEngine(renderBound.load());
}

void CSoundMngr::stopEngine(DWORD bound)
{
    // The render thread goes first: the outputs then hear of the stop with
    // nothing rendering, and a thread stuck in a module is found before
    // anything waits for the song's lock it may hold (a song it holds is
    // only forgotten).
    stopRenderThread(bound);
    if (IsPlayed())
        StopPlayback();
    // Nothing renders now, and the next start counts frames from 0 again:
    // what the outputs still hold goes (their note-offs sent), and with it
    // the message blocks it took.
    for (auto *tract = static_cast<CSongTract *>(first); tract;
         tract = static_cast<CSongTract *>(tract->next))
        if (!stuckIn(tract)) {
            tract->TellWaitingNews();
            tract->DropQueues();
        }
    if (midiModule) {
        FreeLibrary(midiModule);
        midiModule = nullptr;
    }
    midiStepSignal = nullptr;
    midiPortName = nullptr;
    midiPortID = nullptr;
    midiOutPort = nullptr;
    DisconnectASP();
    started = 0;
    samplePosition = 0;
}

} // namespace Quorvane

extern "C" Quorvane::IQuorvaneSoundMngr *TindrelGetSoundMngrInterface(const char *clientName)
{
    return new (std::nothrow) Quorvane::CSoundMngr(clientName);
}
