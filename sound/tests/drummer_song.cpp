/*
 * Prepares and runs end-to-end playback of a drummer song. It points the registry and modules at
 * the dist folder, builds a MIDI track of alternating drum notes whose effect chain holds the fill
 * engine, and plays it into the DirectSound provider's capture. A reference fill engine is built
 * first; its saved bytes become the chain element's parameters and, when asked, it plays the
 * track's events to give the expected hit ticks. playIntoCapture wraps the caller's capture so its
 * first buffer waits for playback to start, and records where tick 0 landed through the song's
 * play position callback.
 */
#include "sound/tests/drummer_song.h"

#include "base/registry.h"
#include "base/string_stream.h"
#include "data/event.h"
#include "data/meff_chain.h"
#include "plugin/fill/content/fill_content.h"
#include "plugin/fill/engine/fill_module.h"
#include "plugin/fill/engine/grindelvosket.h"
#include "plugin/fill/plugin/grindelvosket_ids.h"
#include "plugin/framework/mfx/testing/mfx_test_host.h"
#include "sound/asp_registry.h"
#include "sound/module_keys.h"

#include <algorithm>
#include <atomic>
#include <cstring>

using namespace Quorvane;

namespace drummer_song {

namespace {

// Cuts at the last backslash; a path with none comes back whole, since substr takes npos as the
// rest of the string.
std::string folderOf(const std::string &path)
{
    return path.substr(0, path.find_last_of('\\'));
}

// GetProcAddress gives null for a missing export, which every caller tests; the cast passes
// through a plain function pointer type on its way to Proc.
template <typename Proc> Proc entry(HMODULE module, const char *name)
{
    return reinterpret_cast<Proc>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

// The drummer's state: a fill engine of this program with the "Rock 01"
// fill in bar 3 on the drum channel, and what it plays over the events.
std::string drummerState(const CTrackMIDI *track, long end, std::vector<int32_t> *hits)
{
    mfx_testing::HostContext maps(960);
    Grindelvosket reference;
    reference.attachHostMaps(&maps, &maps);
    reference.setupTimeBase(nullptr);
    // The loop does not stop at a match, so if several starter fills qualify, the last one is
    // used.
    const FillContent::FillDefinition *fill = nullptr;
    for (const FillContent::FillDefinition &f : FillContent::starterFills())
        if (f.name == "Rock 01" && f.volume.empty())
            fill = &f;
    if (!fill)
        return {};
    reference.setFillMeasure(3);
    reference.setOutputChannel(9);
    reference.setPattern(fill->folder, fill->fileName(), false);
    reference.setPunchRange(0, 960);
    std::string bytes;
    stringStream out(bytes);
    // The state is saved before any events are processed, so what the engine plays below has no
    // part in the bytes returned.
    if (!reference.saveState(out))
        return {};
    if (hits) {
        mfx_testing::EventQueue in, played;
        // Each track event becomes a note on channel 9 whose duration is the event's value, 240
        // ticks for the notes addDrummerTrack writes.
        for (long i = 0; i < track->GetNumb(); ++i) {
            const EVENT *e = track->GetEvent(i);
            MfxEvent m = mfx_testing::noteEvent(e->time, e->data1, e->data2, 9);
            m.duration = e->value;
            m.releaseVelocity = 0;
            in.events.push_back(m);
        }
        reference.processRange(0, end - 1, &in, &played);
        // Only events with a positive velocity count as hits; the sort puts them in time order.
        for (const MfxEvent &m : played.events)
            if (m.velocity > 0)
                hits->push_back(m.time);
        std::sort(hits->begin(), hits->end());
    }
    reference.detachHostMaps();
    return bytes;
}

// Where tick 0 landed: the render position of the first buffer the song
// played.
struct Start {
    CSoundMngr *manager = nullptr;
    // Stays -1 until the first position callback, which the tests read as playback never having
    // started.
    std::atomic<int64_t> frame{-1};
};

void onPosition(void *user)
{
    auto *start = static_cast<Start *>(user);
    int64_t none = -1;
    // The exchange succeeds only while frame is still -1, so the calls for later buffers leave the
    // first position in place.
    start->frame.compare_exchange_strong(none, start->manager->GetSamplePosition());
}

// An unpaced capture runs through its buffers as fast as the engine fills
// them: the buffers before the start of playback would eat into those the
// song needs while this thread waits for the processor. The capture's
// thread holds the first buffer until playback has started, and waits no
// more from then on: the hand-off measured is the engine's alone.
struct HeldCapture {
    DirectSoundCaptureProc onBuffer = nullptr;
    void *user = nullptr;
    HANDLE started = nullptr;
    bool running = false; // the capture's thread's alone
};

void holdUntilStarted(void *user, const void *bytes, int32_t frames, int32_t bytesPerFrame)
{
    auto *held = static_cast<HeldCapture *>(user);
    // Waits at most 120 seconds; running becomes true only when the started event was set, so
    // after a time-out the next buffer waits again.
    if (!held->running)
        held->running = WaitForSingleObject(held->started, 120000) == WAIT_OBJECT_0;
    if (held->onBuffer)
        held->onBuffer(held->user, bytes, frames, bytesPerFrame);
}

} // namespace

std::string distFolder()
{
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    return folderOf(folderOf(path)) + "\\dist";
}

PlaybackEnvironment::PlaybackEnvironment()
{
    if (!user_.active() || !machine_.active())
        return;
    initAppRegistry("GrindelvosketReference", nullptr, DLL_PROCESS_ATTACH, "3");
    FillModule::setDataFolder(distFolder());
    RegisterModulePath(kSoftSynthKey, "Default Preview", (distFolder() + "\\Pellandor.dll").c_str());
    RegisterModulePath(kSoftSynthKey, "Tembri Audio", (distFolder() + "\\TembriAudio.dll").c_str());
    RegisterModulePath(kStreamProviderKey, "DirectSound", (distFolder() + "\\TembriDirectSound.dll").c_str());
    RegisterModulePath(kMIDIEffectKey, kMfxHostModule, (distFolder() + "\\TembriMFX.dll").c_str());
    drummer_ = LoadLibraryA((distFolder() + "\\Grindelvosket.dll").c_str());
    provider_ = LoadLibraryA((distFolder() + "\\TembriDirectSound.dll").c_str());
    using EntryPoint = HRESULT(STDAPICALLTYPE *)();
    auto registerServer = drummer_ ? entry<EntryPoint>(drummer_, "DllRegisterServer") : nullptr;
    // ok_ needs the provider loaded and the drummer's DllRegisterServer to answer S_OK; a drummer
    // that failed to load gives a null entry and so false.
    ok_ = provider_ && registerServer && registerServer() == S_OK;
}

PlaybackEnvironment::~PlaybackEnvironment()
{
    if (provider_)
        FreeLibrary(provider_);
    if (drummer_)
        FreeLibrary(drummer_);
}

int PlaybackEnvironment::setCapture(const DSCAPTURE *capture)
{
    auto set = provider_ ? entry<DirectSoundSetCaptureProc>(provider_, "DirectSoundSetCapture") : nullptr;
    return set ? set(capture) : 0;
}

bool registerSliceDrummer()
{
    // The static is initialized by the first call only, so the library is loaded and registered
    // once per program; a failure is kept and returned to every later call.
    static const bool registered = [] {
        HMODULE module = LoadLibraryA((distFolder() + "\\Vostrapellin.dll").c_str());
        using EntryPoint = HRESULT(STDAPICALLTYPE *)();
        auto registerServer = module ? entry<EntryPoint>(module, "DllRegisterServer") : nullptr;
        return registerServer && registerServer() == S_OK;
    }();
    return registered;
}

bool hookPlaybackModules()
{
    bool ok = true;
    // A module not loaded (yet) leaves the executable hooked once more.
    for (const char *module :
         {"Tindrel.dll", "Corvadel.dll", "Pellandor.dll", "TembriMFX.dll", "Grindelvosket.dll",
          "Vostrapellin.dll", "TembriAudio.dll", "Velmarin.dll", "TembriDirectSound.dll", "Sorvik.dll"})
        ok = testing_support::installRealTimeHooks(GetModuleHandleA(module)) && ok;
    return ok;
}

IOPARAMS engineParams(long rate, long format, long frames)
{
    IOPARAMS params;
    params.sampleRate = rate;
    params.bitsPerSample = format;
    params.bufferFrames = frames;
    char name[kAspNameSize];
    // The loop ends at the first index with no name; asp ends up as the last index named
    // DirectSound, or keeps its default when none is.
    for (long i = 0; SndGetASPProductName(i, name); ++i)
        if (std::strcmp(name, "DirectSound") == 0)
            params.asp = i;
    return params;
}

CTrackMIDI *addDrummerTrack(CSong *song, long bars, std::vector<int32_t> *hits)
{
    auto *track = static_cast<CTrackMIDI *>(song->InsertNewTrack(TRACK_MIDI, -1, 0));
    if (!track)
        return nullptr;
    const long end = bars * kBarTicks;
    // One note every 1920 ticks, 36 and 42 in turn, none in the last 1920 ticks: with an end of
    // 15360 the notes fall at 0, 1920 and on up to 11520, seven in all.
    for (long tick = 0; tick < end - 1920; tick += 1920) {
        EVENT e;
        e.setNote(9, (tick / 1920) % 2 ? 42 : 36, 110);
        e.value = 240;
        e.time = tick;
        track->AddToTail(&e, 1);
    }
    track->UpdateLastTime();
    const std::string state = drummerState(track, end, hits);
    if (state.empty())
        return nullptr;
    PORTDESCR drummer(PORT_BY_GUID);
    drummer.SetData(&CLSID_GrindelvosketMFX);
    drummer.SetParams(state.data(), static_cast<long>(state.size()));
    auto *elem = new CMEffElem(&drummer, song->GetITembriSong(), track);
    // An element whose effect was not created is deleted here; the track, already inserted, stays
    // in the song without a drummer.
    if (!elem->effect) {
        delete elem;
        return nullptr;
    }
    track->effects.AddNewMEffElem(elem);
    return track;
}

Playback playIntoCapture(PlaybackEnvironment &environment, CSoundMngr *manager, CSong *song,
                         DSCAPTURE capture)
{
    Playback result;
    HANDLE finished = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HeldCapture held{capture.onBuffer, capture.user, CreateEventA(nullptr, TRUE, FALSE, nullptr)};
    capture.unpaced = 1;
    capture.finished = finished;
    capture.onBuffer = holdUntilStarted;
    capture.user = &held;
    Start start;
    start.manager = manager;
    song->SetPlaySPtrCallback(onPosition, &start);
    if (environment.setCapture(&capture) && manager->EngineStart()) {
        environment.setCapture(nullptr);
        manager->StartPlayback(song->GetSongTract());
        // Playback has already been started, so releasing the capture thread held on its first
        // buffer lets the song's own buffers follow at once.
        SetEvent(held.started);
        WaitForSingleObject(finished, 120000);
        // A manager that no longer plays after the wait means the song stopped at its end, not
        // that the wait timed out.
        result.stoppedByItself = !manager->IsPlayed();
        manager->EngineStop();
        result.startFrame = start.frame;
    }
    environment.setCapture(nullptr);
    // The callback and the capture point at start and held on this stack frame, so both are
    // cleared before the function returns.
    song->SetPlaySPtrCallback(nullptr, nullptr);
    CloseHandle(held.started);
    CloseHandle(finished);
    return result;
}

} // namespace drummer_song
