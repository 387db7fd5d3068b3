// The sound manager: the one object through which the program drives audio.
// It keeps the I/O parameters, owns the song tracts (one per open song),
// starts and stops the engine (the stream provider and the render thread),
// decides which tract is heard and passes transport commands to the song.
//
// Which tract the render thread mixes (front, active) and the tract it is
// mixing now are guarded by the choice section. Starts and stops of
// playback (from the window thread, a host's among them, and the render
// thread's at the song's end) take turns through the transport section, as
// does letting a tract go. Lock order: the
// transport section, then a song's mutex, then the choice section; the
// choice section is held only to read or write those fields, never while
// waiting for anything else. The render thread, which finds the song's end
// holding the song's mutex, stops playback once its pass has let the mutex
// go, and only tries the transport section. A tract is deleted only
// after the render thread has left it, so its tract must not be released
// by a thread that holds the song's mutex.
//
// Waits for the render thread are bounded: one stuck in a module's code (a
// plug-in's process call, a drummer's, the provider's, the MIDI module's,
// or a drummer told of the stop at the song's end) is given up
// past the bound, at a stop or when the window thread asks whether a module
// holds the engine (HeldBy). The engine then counts as stopped and the user
// is told which module, once; the thread, the tract it was mixing with its
// modules and its song's lock, the provider, the MIDI module and the buffers
// and events it may still touch stay as they are until the program ends
// (the song may go: the modules ask it through the tract's link, which it
// lets go), and once the module returns the thread leaves without touching
// anything else. While such a thread holds a tract's song's lock, nothing
// here waits for that lock, and the engine does not start again: a new
// thread would wait for it too. One given up in its stop at the song's end
// keeps the transport turn it holds, the others take turns anew, and the
// effects it has not told hear of the stop from the thread that gave it up.
#pragma once

#include "data/chain.h"
#include "data/io_params.h"
#include "data/sound_interfaces.h"
#include "sound/asp_registry.h"
#include "sound/audio_stream_provider.h"
#include "data/module_mark.h"
#include "sound/tindrel_api.h"

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <vector>

namespace Quorvane {

class CSongTract;

// The MIDI output module and its entries.
constexpr char kMidiOutModule[] = "Velmarin.dll";
using MIDIOutStepSignalProc = void (*)();
using GetMIDIPortNameProc = char *(*)(int direction, long index);
using GetMIDIPortIDProc = long (*)(int direction, char *name);
// The module's object that sends SysEx to output port index (the module
// owns it); null when there is no such port.
using GetMIDIOutPortProc = ISysExPort *(*)(long index);

// Buffers the engine hands a stream provider.
constexpr int kAspBuffers = 4;
// Messages reserved for the song's playback before the render thread runs.
constexpr long kPlaybackMessages = 16384;

// What one run of the render thread uses, taken when it starts: a run given
// up (stuck in a module) keeps it while the engine starts anew.
class CSoundMngr;

struct RenderRun {
    CSoundMngr *manager = nullptr;
    IAudioStreamProvider *provider = nullptr;
    ASPOPENPARAMS block = {};
    HANDLE *events = nullptr;
    MIDIOutStepSignalProc midiStep = nullptr;
    char providerName[kAspNameSize] = {};
    // The module the thread is in now, and whether the engine gave the
    // thread up.
    ModuleMark mark;
    // The transport turn the thread holds (its stop at the song's end),
    // else null: given up with it, the turn stays the thread's, and the
    // thread that gave it up tells the effects the stop's walk has not
    // taken.
    std::atomic<CRITICAL_SECTION *> turn{nullptr};
    unsigned long stopWalk = 0;
};

class TINDREL_API CSoundMngr : public IQuorvaneSoundMngr, public CChain {
public:
    explicit CSoundMngr(const char *client);
    ~CSoundMngr() override;
    CSoundMngr(const CSoundMngr &) = delete;
    CSoundMngr &operator=(const CSoundMngr &) = delete;

    int Init(IOPARAMS *newParams) override;
    void Release() override;
    int EngineStart() override;
    void EngineStop() override;
    IQuorvaneSongTract *CreateSongTract(CSong *song) override;
    // 0 when the tract is left as it is (unlinked) because a render thread
    // given up is stuck in it: its song's lock object must stay too.
    int ReleaseSongTract(IQuorvaneSongTract *tract) override;
    void SetFrontSongTract(IQuorvaneSongTract *tract) override;
    void InactiveSongTract(IQuorvaneSongTract *tract) override;
    CSong *GetActiveSong() override;
    void StartPlayback(IQuorvaneSongTract *tract) override;
    void StopPlayback() override;
    void RewPlayback() override;
    void FFPlayback() override;
    int IsWorked() override;
    int IsPlayed(CSong *song) override;
    int IsPlayed() override;
    int IsLastPlayed(CSong *song) override;
    int CanUsePorts(CSong *song) override;
    char *GetMIDIPortName(int direction, long index) override;
    long GetMIDIPortID(int direction, char *name) override;
    void SetNotify(ASPNotifyProc callback, ULONG_PTR user) override;
    void HoldTransport(int hold) override;
    const char *HeldBy(unsigned long wait) override;
    int64_t GetSamplePosition() const override { return samplePosition.load(std::memory_order_acquire); }
    void CountFramesWithout(int64_t frames) override;
    int64_t GetFramesWithout() const override { return framesWithout.load(std::memory_order_acquire); }
    // The MIDI output module's SysEx object of output port index; null
    // while the engine is stopped or when the module has none for it.
    ISysExPort *GetMIDIOutPort(long index);

    // The active tract, else the front tract.
    CSongTract *GetActiveSongTract();
    // Whether mixing passes come for the tract: the render thread runs and
    // the tract is the active or the front one.
    bool Hears(const CSongTract *tract);
    // Mixes one buffer on the render thread (its run marks the modules it
    // calls); nonzero with sound.
    int FillAccum(float *buffer, long frames, int holdsSound, RenderRun *own = nullptr);
    // How long starting and stopping the engine and releasing a tract wait
    // for the render thread, in milliseconds (tests shorten it).
    static void SetRenderBound(DWORD bound);
    // Render threads given up that have not left yet.
    int StuckRenderThreads() const;
    // Whether a render thread given up is stuck in the module's call (the
    // module's name as the mark has it): nothing else may call it now.
    bool StuckIn(const char *module) const override;
    // Buffers, events and the provider's Open; 1 only when it opened.
    int ConnectASP();
    // Releases whatever ConnectASP acquired; safe on a half-made connection.
    void DisconnectASP();
    // The "starting" window over the main window (1), or away (0).
    static void StartMessage(int show);

    char *clientName;
    IOPARAMS params;
    IAudioStreamProvider *provider = nullptr;
    ASPOPENPARAMS openParams = {};
    long started = 0;
    std::atomic<long> engineOK{1};
    std::atomic<int64_t> samplePosition{0};
    std::atomic<int64_t> framesWithout{0};
    CSongTract *frontTract = nullptr;
    CSongTract *activeTract = nullptr;
    CSong *lastPlayed = nullptr;
    HMODULE providerModule = nullptr;
    HWND mainWindow = nullptr;
    HANDLE *events = nullptr;
    HANDLE renderThread = nullptr;
    HMODULE midiModule = nullptr;
    MIDIOutStepSignalProc midiStepSignal = nullptr;
    GetMIDIPortNameProc midiPortName = nullptr;
    GetMIDIPortIDProc midiPortID = nullptr;
    GetMIDIOutPortProc midiOutPort = nullptr;

private:
    CSongTract *ours(IQuorvaneSongTract *tract);
    // Asks the tract's song for the buffer's events, if it still plays.
    void askSong(CSongTract *tract, long frames, ModuleMark *mark);
    // The front tract's song, its playback stopped; null without a front.
    CSong *stoppedFrontSong();
    // Returns once the render thread is not mixing the tract: true, or false
    // past the bound or when a render thread given up is stuck in it.
    bool waitUntilLeft(CSongTract *tract);
    bool loadMidiModule();
    // Stops the render thread, waiting for it up to bound milliseconds;
    // false when it was given up.
    bool stopRenderThread(DWORD bound);
    // The render thread stuck past the bound: the user told which module,
    // and what it may still touch left as it is.
    void giveUpRenderThread();
    // Whether a render thread given up is still in the tract.
    bool stuckIn(const CSongTract *tract) const;
    // Playback forgotten without its song's lock or module calls, for a
    // song whose lock a stuck render thread holds.
    void forgetPlayback();
    // EngineStop, waiting for the render thread up to bound milliseconds.
    void stopEngine(DWORD bound);
    // The module a render thread given up is stuck in while it holds the
    // lock of a song whose tract is still here; null when none.
    const char *holder();
    // Whether the running render thread has been in one module call for
    // the bound, waiting up to wait milliseconds for the call to end.
    bool runStuck(DWORD wait);
    bool onRenderThread() const { return renderThreadId && GetCurrentThreadId() == renderThreadId; }

    // Takes the transport turn (only tries on the render thread): the
    // section taken, to be left, or null.
    CRITICAL_SECTION *enterTransport();
    // StopPlayback; own is the render thread's run at the song's end.
    void stopPlayback(RenderRun *own);

    // The transport turn. A render thread given up while it holds it keeps
    // that section, and the others take turns through a new one.
    std::atomic<CRITICAL_SECTION *> transport;
    DWORD renderThreadId = 0;
    // The thread in a mixing pass (it holds the song's mutex), and a stop it
    // asked for meanwhile, made when the pass is over.
    std::atomic<DWORD> passThread{0};
    bool stopAfterPass = false;
    CRITICAL_SECTION choice;
    CSongTract *mixing = nullptr;
    int releaseWaiting = 0;
    HANDLE leftEvent = nullptr;
    // The running render thread's run.
    RenderRun *run = nullptr;
    // Render threads given up, and the tract each was mixing then (null:
    // none); also a running thread that a tract released could not wait
    // for. The window thread's own.
    struct Stuck {
        HANDLE thread;
        CSongTract *tract;
        bool givenUp;
        // The thread's run (kept for it), when given up.
        RenderRun *run;
    };
    std::vector<Stuck> stuck;
    // The running thread's module call seen first by HeldBy and when.
    uint32_t watchedCall = 0;
    ULONGLONG watchedSince = 0;
};

// The render thread (time critical): serves the provider's buffer events.
// Its argument is its run.
DWORD WINAPI EngineThreadProc(void *run);

} // namespace Quorvane

extern "C" TINDREL_API Quorvane::IQuorvaneSoundMngr *TindrelGetSoundMngrInterface(const char *clientName);
