// The tests' probe modules (see probe_modules.h).
#include "sound/tests/probe_modules.h"

#include "data/midi_effect.h"
#include "data/seekable_stream.h"
#include "data/tembri_song.h"
#include "sound/audio_effect.h"
#include "sound/soft_synth_base.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>

using namespace Quorvane;

namespace probe {
namespace {

// The one record every probe object reads its settings from and writes its counts to; the tests
// reach it through ProbeState.
PROBESTATE state;

// Filled by LongNameInit before any probe runs: kLongNameSize - 1 letters and a terminator, e.g.
// 299 'n's for a size of 300.
char longName[kLongNameSize];

struct LongNameInit {
    LongNameInit()
    {
        std::memset(longName, 'n', sizeof longName - 1);
        longName[sizeof longName - 1] = '\0';
    }
} longNameInit;

char bankName[] = "Probe Bank";
char programName[] = "Probe Program";
char noteName[] = "Probe Note";
char controllerName[] = "Probe Controller";

// Hands out member tables directly, so GiveBack has nothing to free.
class ProbeNames : public IZQSSExEnum {
public:
    void Nothing() override {}
    long Banks(tagENUMITEM **list) override { return hand(banks, 1, list); }
    long Programs(long, tagENUMITEM **list) override { return hand(programs, 1, list); }
    long Notes(long, long, long, tagENUMITEM **list) override { return hand(notes, 2, list); }
    long Controllers(tagENUMITEM **list) override { return hand(controllers, 1, list); }
    void GiveBack(tagENUMITEM *) override {}

private:
    // With offerNames unset each list comes back null with a count of 0, as a module that names
    // nothing.
    long hand(tagENUMITEM *table, long count, tagENUMITEM **list)
    {
        *list = state.offerNames ? table : nullptr;
        return state.offerNames ? count : 0;
    }
    tagENUMITEM banks[1] = {{3, bankName}};
    tagENUMITEM programs[1] = {{5, programName}};
    tagENUMITEM notes[2] = {{36, noteName}, {38, longName}};
    tagENUMITEM controllers[1] = {{7, controllerName}};
};

// A module that stops answering in this call, until the test lets it go.
void hangIn(Hang call);

// Tells the test's watch of a transport call or restart, and marks the
// module as being told meanwhile.
void told(std::atomic<int> &telling, long code)
{
    // The count stays raised while the watch runs, so a render or process on another thread sees
    // it and adds to runWhileTold.
    ++telling;
    // Loads the watch once, so a test clearing it meanwhile cannot change which function is
    // called.
    if (void (*watch)(void *, long) = state.tellWatch)
        watch(state.tellWatchContext, code);
    --telling;
}

// The synth's host extension; the song it is given is what renders read when readSongMaps is set.
class ProbeHost : public IZQSSExTembri {
public:
    void Nothing() override {}
    void SetSong(ITembriSong *tembriSong) override { song = tembriSong; }
    void Transport(long code, long, long, float) override
    {
        // Set by the owning synth's Destroy, so a transport call reaching a destroyed synth is
        // counted.
        if (destroyed)
            ++state.afterDestroy;
        told(telling, code);
        // The hang comes after the watch and after telling has dropped back.
        if (code == SSTRANSPORT_LOOP)
            hangIn(kHangLoopNews);
    }
    int AudioBlock(long, const float *, long) override { return 0; }
    // "probe instrumen" is 15 letters plus its terminator, 16 bytes in all.
    bool GetInstrument(long, void *out) override
    {
        // Fits a 16-byte class id as well as a string.
        std::memcpy(out, "probe instrumen", 16);
        return true;
    }
    bool SelectInstrument(long, const void *) override { return state.selectResult != 0; }

    ITembriSong *song = nullptr;
    std::atomic<int> telling{0};
    std::atomic<bool> destroyed{false};
};

// Whether the song's maps answer as whole maps do: at least one segment
// each, the last tempo segment open to the end, every meter countable.
bool songMapsWhole(ITembriSong &song)
{
    QUICKTIMER tempo;
    QUICKMETER meter;
    QUICKTONAL key;
    const long tempos = song.SongGetNumTempos();
    const long meters = song.SongGetNumMeters();
    // Writing the rate test as !(x > 0) also rejects a NaN rate.
    if (tempos < 1 || !song.SongGetTempoByIndex(tempos - 1, tempo) || tempo.endTick != INT_MAX ||
        !(tempo.samplesPerTick > 0.0f))
        return false;
    if (meters < 1 || !song.SongGetMeterByIndex(meters - 1, meter) || meter.numerator < 1 ||
        meter.ticksPerBeat < 1)
        return false;
    if (song.SongGetNumTonals() < 1 || !song.SongGetTonalByIndex(0, key))
        return false;
    long bar, beat, tick;
    // A map read at time 100000 must give a positive sample and a bar above 0.
    song.SongGetMBTFromTime(100000, bar, beat, tick);
    return song.SongGetSampleFromTime(100000) > 0 && bar > 0;
}

// The render (counted over every probe synth) that hangs for good, as a
// module stuck in its own code does: from TEMBRI_PROBE_HANG_AT when the
// library loads, for trying a program by hand (0: none).
long hangForGoodAt = 0;

// Only the named call hangs; it signals hangEntered and then waits at most 30 seconds. Both events
// are manual-reset, so once hangRelease is set every later hang passes at once until a test resets
// it.
void hangIn(Hang call)
{
    if (state.hangIn != call)
        return;
    SetEvent(state.hangEntered);
    WaitForSingleObject(state.hangRelease, 30000);
}

// Markers that check compares against; only kAlive counts as a live synth.
constexpr uint32_t kAlive = 0x50524F42;
constexpr uint32_t kDead = 0xDEADDEAD;

// Destroyed synths are kept (and marked), so a late call is seen, not a crash.
class ProbeSynth final : public SoftSynthBase {
public:
    void Reset() override { ++state.synthResets; }
    void Resume() override { ++state.synthResumes; }
    // check runs first, so a second Destroy counts in afterDestroy. The synth is then marked dead
    // rather than freed, its host is marked so late transport calls are seen, and each
    // still-sounding voice leaves notesSounding.
    void Destroy() override
    {
        check();
        magic = kDead;
        host.destroyed = true;
        --state.synthsAlive;
        for (bool &voice : voices)
            if (voice)
                --state.notesSounding;
    }
    void SetSampleRate(float rate) override
    {
        sampleRate = rate;
        ++state.synthRateCalls;
    }
    void SetBlockSize(int frames) override
    {
        blockSize = frames;
        ++state.synthBlockCalls;
    }
    void MidiIn(const uint8_t *message, int offset) override
    {
        check();
        // The count grows past kMaxMessages while only the first 256 are stored, e.g. 300 messages
        // give a count of 300 with 256 recorded.
        const long n = state.messageCount++;
        if (n < kMaxMessages) {
            uint32_t bytes = 0;
            // The three MIDI bytes go into a zeroed word, so its fourth byte is always 0.
            std::memcpy(&bytes, message, 3);
            state.messages[n] = {bytes, offset};
        }
        // Only note-off and note-on, whose status is the high nibble, change the voices.
        const int status = message[0] & 0xF0;
        if (status != 0x80 && status != 0x90)
            return;
        // One flag per channel and note: channel 2, note 60 gives 2 * 128 + 60 = 316.
        bool &voice = voices[(message[0] & 0x0F) * 128 + (message[1] & 0x7F)];
        // A note-on with velocity 0 ends the note, as MIDI defines.
        const bool on = status == 0x90 && message[2] != 0;
        // Only a change moves the count, so a repeated note-on or a stray note-off leaves
        // notesSounding as it is.
        if (on != voice)
            state.notesSounding += on ? 1 : -1;
        voice = on;
    }
    bool RenderAdding(float **buffer, int frames) override { return render(buffer, frames, true); }
    bool RenderReplacing(float **buffer, int frames) override { return render(buffer, frames, false); }
    void SaveState(Seekable::OutputStream *out) override
    {
        ++state.stateSaves;
        const int32_t value = state.stateValue;
        // stateBytes sets how many bytes are written, so a test can make the saved length differ
        // from GetStateSize's fixed 4.
        out->writeBytes(&value, static_cast<uint32_t>(state.stateBytes.load()));
    }
    void LoadState(Seekable::InputStream *in) override
    {
        int32_t value = -1;
        in->read(value);
        state.loadedValue = value;
        ++state.loads;
    }
    void GetEditorSize(int *width, int *height) override { *width = *height = 0; }
    bool OpenEditor(HWND) override { return false; }
    bool CloseEditor() override { return false; }
    const char *GetName() override { return "Probe Synth"; }
    const char *GetProductName() override { return longName; }
    int GetStateSize() override { return 4; }
    int GetNumParams() override { return 1; }
    // Any negative paramAnswer, as the default -1, gives back the last value SetParam stored.
    float GetParam(int) override { return state.paramAnswer >= 0.0f ? state.paramAnswer.load() : param; }
    void SetParam(int, float value) override { param = value; }
    // Both sub-interfaces are members, so they last as long as the synth object.
    void *GetSubInterface(int id) override
    {
        return id == SSEX_ENUM     ? static_cast<void *>(static_cast<IZQSSExEnum *>(&names))
               : id == SSEX_TEMBRI ? static_cast<void *>(static_cast<IZQSSExTembri *>(&host))
                                   : nullptr;
    }

private:
    // Counts any call reaching a synth already marked dead.
    void check()
    {
        if (magic != kAlive)
            ++state.afterDestroy;
    }
    bool render(float **buffer, int frames, bool adding)
    {
        check();
        // synthRenders is shared by every probe synth, and the pre-increment makes the first
        // render 1, so the default hangForGoodAt of 0 never matches.
        if (++state.synthRenders == hangForGoodAt)
            Sleep(INFINITE);
        // Set while another thread is inside this synth's Transport.
        if (host.telling)
            ++state.runWhileTold;
        if (void (*watch)(void *) = state.renderWatch)
            watch(state.renderWatchContext);
        // The watch has already seen this render before any stall.
        hangIn(kHangRender);
        if (state.readSongMaps && host.song) {
            ++state.songReads;
            if (!songMapsWhole(*host.song))
                ++state.badSongReads;
        }
        // Comes after the hang, so a stalled render tells its host only once it is released.
        if (state.tellModified)
            callHost(0, 2);
        const float level = state.synthLevel;
        // A zero level leaves the buffer untouched and reports silence.
        if (level == 0.0f)
            return false;
        // Writes 2 * frames samples starting at buffer[0]: frames 2 touches four samples, adding
        // the level to each or replacing it.
        for (int i = 0; i < 2 * frames; ++i)
            buffer[0][i] = adding ? buffer[0][i] + level : level;
        return true;
    }

    uint32_t magic = kAlive;
    float param = 0.0f;
    bool voices[16 * 128] = {};
    ProbeNames names;
    ProbeHost host;
};

class ProbeEffect final : public IQuorvaneAudioEffect {
public:
    // Reports to tellWatch with code -1, with this effect's telling raised meanwhile.
    void Reset() override { told(telling, -1); }
    void Resume() override {}
    // The destructor is private, so Destroy is the only way an effect ends.
    void Destroy() override
    {
        --state.effectsAlive;
        delete this;
    }
    void SetSampleRate(float rate) override
    {
        sampleRate = rate;
        ++state.effectRateCalls;
    }
    void SetBlockSize(int frames) override
    {
        blockSize = frames;
        ++state.effectBlockCalls;
    }
    void Reserved() override {}
    bool Process(float **buffer, int frames) override
    {
        ++state.effectProcess;
        hangIn(kHangProcess);
        if (telling)
            ++state.runWhileTold;
        const float gain = state.effectGain;
        // A gain of 1 skips the loop, leaving the buffer exactly as it came.
        for (int i = 0; gain != 1.0f && i < 2 * frames; ++i)
            buffer[0][i] *= gain;
        return true;
    }
    // Stops at the first nonzero sample, so one call adds at most one to effectSawAudio; it always
    // answers false.
    bool ProcessSilence(float **buffer, int frames) override
    {
        ++state.effectSilence;
        if (telling)
            ++state.runWhileTold;
        for (int i = 0; i < 2 * frames; ++i) {
            if (buffer[0][i] != 0.0f) {
                ++state.effectSawAudio;
                break;
            }
        }
        return false;
    }
    void ClearOutput() override {}
    void SaveState(Seekable::OutputStream *out) override
    {
        ++state.effectStateSaves;
        const int32_t value = state.effectStateValue;
        out->writeBytes(&value, sizeof value);
    }
    void LoadState(Seekable::InputStream *in) override
    {
        int32_t value = -1;
        in->read(value);
        state.effectLoaded = value;
    }
    void GetEditorSize(int *width, int *height) override { *width = *height = 0; }
    bool OpenEditor(HWND) override { return false; }
    bool CloseEditor() override { return false; }
    const char *GetVendor() override { return "Quorvane"; }
    const char *GetName() override { return "Probe Effect"; }
    int GetConstant1() override { return 1; }
    int GetConstant2() override { return -1; }
    const char *GetProductName() override { return "Probe Effect"; }
    int GetStateSize() override { return 0; }
    int GetNumParams() override { return 0; }
    float GetParam(int) override { return 0.0f; }
    void SetParam(int, float) override {}
    void GetText1(char *, int) override {}
    void GetText2(char *, int) override {}
    void GetText3(char *, int) override {}
    void *GetSubInterface(int) override { return nullptr; }

private:
    ~ProbeEffect() = default;
    std::atomic<int> telling{0};
};

// A drummer: plays what it is given and hangs where it is told.
class ProbeDrummer final : public IQuorvaneMIDIEffect {
public:
    HRESULT QueryInterface(REFIID, void **out) override
    {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    // references starts at 1, so the creator holds the first reference and its Release alone
    // deletes the drummer.
    ULONG AddRef() override { return ++references; }
    ULONG Release() override
    {
        const ULONG left = --references;
        if (left == 0) {
            --state.drummersAlive;
            delete this;
        }
        return left;
    }
    int Init(void *, void *) override { return 1; }
    void SetOnline(int) override {}
    // On a stop, a drummer loaded with 0 to 31 sets its bit; it hangs if hangingDrummer is -1 or
    // matches its loaded state.
    int SetPlayState(long playState, long, long) override
    {
        if (playState == MEFF_STOP) {
            ++state.drummerStops;
            if (loaded >= 0 && loaded < 32)
                state.drummersStopped |= 1u << loaded;
            if (state.hangingDrummer < 0 || state.hangingDrummer == loaded)
                hangIn(kHangDrummerStop);
        }
        return 1;
    }
    int Process(ITembriMEInQueue *input, ITembriMEOutQueue *output) override
    {
        ++state.drummerProcess;
        hangIn(kHangDrummerProcess);
        // Passes events through in order; the first one the output refuses ends the call with 0
        // and the rest are dropped.
        for (long i = 0; i < input->GetNumb(); ++i)
            if (!output->AddEvent(input->GetEvent(i), 1))
                return 0;
        return 1;
    }
    int SaveState(Seekable::OutputStream *out) override
    {
        ++state.drummerStateSaves;
        const int32_t value = state.drummerStateValue;
        out->writeBytes(&value, sizeof value);
        return 1;
    }
    int LoadState(Seekable::InputStream *in) override
    {
        int32_t value = -1;
        in->read(value);
        // Kept per drummer, so SetPlayState can tell which one is stopping.
        state.drummerLoaded = loaded = value;
        return 1;
    }
    int GetEditorSize(long &, long &) override { return 0; }
    int OpenEditor(HWND) override { return 0; }
    void CloseEditor() override {}
    const char *GetName() override { return "Probe Drummer"; }
    int GuidOperation(long, void *, long) override { return 0; }

private:
    ~ProbeDrummer() = default;
    std::atomic<ULONG> references{1};
    int32_t loaded = -1;
};

class ProbeProvider final : public IAudioStreamProvider {
public:
    // With openResult unset it fails with nothing allocated; otherwise it zero-fills one
    // wanted-frames slot per buffer and publishes the parameters for ProbeRequest.
    int Open(ASPOPENPARAMS *params, const char *) override
    {
        if (!state.openResult)
            return 0;
        params->framesWanted = static_cast<int32_t *>(std::calloc(params->bufferCount, sizeof(int32_t)));
        state.block = params;
        return 1;
    }
    // Clearing the block makes later ProbeRequest calls answer false.
    void Release() override
    {
        state.block = nullptr;
        --state.providersAlive;
        delete this;
    }
    int Start() override
    {
        hangIn(kHangStart);
        return state.startResult;
    }
    // Signals doneEvent only after any hang, so a waiting ProbeRequest wakes once the buffer is
    // really reported done.
    int BufferDone(int) override
    {
        hangIn(kHangBufferDone);
        ++state.bufferDones;
        SetEvent(state.doneEvent);
        return state.doneResult;
    }
    int ShowSettings(ASPSETTINGS *) override { return 0; }
    int GetSettings(ASPSETTINGS *) override { return 0; }
    int CloseSettings() override { return 0; }
    void SetCallback(ASPNotifyProc, ULONG_PTR) override {}

private:
    ~ProbeProvider() = default;
};

} // namespace
} // namespace probe

// doneEvent is auto-reset while the two hang events are manual-reset; all start unsignalled. A
// TEMBRI_PROBE_HANG_AT that is not a number reads as 0, so nothing hangs for good.
BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH) {
        DisableThreadLibraryCalls(instance);
        probe::state.doneEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);
        probe::state.hangEntered = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        probe::state.hangRelease = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        char at[16] = {};
        if (GetEnvironmentVariableA("TEMBRI_PROBE_HANG_AT", at, sizeof at) > 0)
            probe::hangForGoodAt = std::atol(at);
    }
    return TRUE;
}

// Counted before the object is made.
extern "C" __declspec(dllexport) IQuorvaneSoftSynth *CreateSoftSynth(unsigned char, long)
{
    ++probe::state.synthsAlive;
    return new (std::nothrow) probe::ProbeSynth;
}

extern "C" __declspec(dllexport) IQuorvaneAudioEffect *CreateAudioEffect(unsigned char, long)
{
    ++probe::state.effectsAlive;
    return new (std::nothrow) probe::ProbeEffect;
}

// With makeDrummers unset nothing is counted and no drummer is made.
extern "C" __declspec(dllexport) IQuorvaneMIDIEffect *CreateMIDIEffect()
{
    if (!probe::state.makeDrummers)
        return nullptr;
    ++probe::state.drummersAlive;
    return new (std::nothrow) probe::ProbeDrummer;
}

extern "C" __declspec(dllexport) IAudioStreamProvider *GetASPInterface()
{
    ++probe::state.providersAlive;
    return new (std::nothrow) probe::ProbeProvider;
}

extern "C" __declspec(dllexport) probe::PROBESTATE *ProbeState()
{
    return &probe::state;
}

// Asks for one buffer and waits at most 10 seconds for BufferDone, e.g. index 0 with 256 frames.
// doneEvent is reset before the buffer event is set, so an earlier completion is not taken for
// this one.
extern "C" __declspec(dllexport) bool ProbeRequest(int index, int32_t frames)
{
    ASPOPENPARAMS *block = probe::state.block;
    // Refuses before Open has published a block, after Release, and for an index outside 0 to
    // bufferCount - 1.
    if (!block || index < 0 || index >= block->bufferCount)
        return false;
    block->framesWanted[index] = frames;
    ResetEvent(probe::state.doneEvent);
    SetEvent(block->bufferEvents[index]);
    return WaitForSingleObject(probe::state.doneEvent, 10000) == WAIT_OBJECT_0;
}
