/*
 * Sets up, once for the whole test program, a private HKEY_LOCAL_MACHINE through a gtest global
 * environment, loads the probe library and registers the preview synthesizer, Tembri Audio and the
 * probe modules under it. The helpers edit that key, reach the probe library's shared record and
 * buffer requests through its exports, look up stream providers, and build test parameters and a
 * song with its own sound manager. Calls into the probe library need the environment's SetUp to
 * have loaded it first.
 */
#include "sound/tests/engine_fixture.h"

#include "data/meff_chain.h"
#include "sound/asp_registry.h"
#include "sound/module_keys.h"
#include "testing/message_wait.h"
#include "testing/sandbox.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace sound_test {

namespace {

// Loaded in SetUp and never freed; probes() and probeRequest look their exports up here.
HMODULE probeModule = nullptr;

// HKEY_LOCAL_MACHINE of this program is a private key, with the build's
// preview synthesizer and the probe modules registered.
class MachineRegistry : public ::testing::Environment {
public:
    void SetUp() override
    {
        machine = new testing_support::LocalMachineOverride();
        // A failed ASSERT returns from SetUp, so without the override nothing below is loaded or
        // registered.
        ASSERT_TRUE(machine->active());
        const std::string probes = testsFolder() + "sound_probes.dll";
        probeModule = LoadLibraryA(probes.c_str());
        ASSERT_NE(probeModule, nullptr);
        registerModule(Quorvane::kSoftSynthKey, "Default Preview", testsFolder() + "Pellandor.dll");
        registerModule(Quorvane::kSoftSynthKey, "Tembri Audio", testsFolder() + "..\\dist\\TembriAudio.dll");
        // One library answers under four keys: synthesizer, audio effect, MIDI effect and stream
        // provider.
        registerModule(Quorvane::kSoftSynthKey, "Probe Synth", probes);
        registerModule(Quorvane::kAudioEffectKey, "Probe Effect", probes);
        registerModule(Quorvane::kMIDIEffectKey, "Probe Drummer", probes);
        registerModule(Quorvane::kStreamProviderKey, "Probe", probes);
    }
    void TearDown() override { delete machine; }

private:
    testing_support::LocalMachineOverride *machine = nullptr;
};

[[maybe_unused]] ::testing::Environment *const environment =
    ::testing::AddGlobalTestEnvironment(new MachineRegistry);

} // namespace

std::string testsFolder()
{
    char path[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
    std::string folder(path, length);
    // The +1 keeps the trailing backslash; with no backslash, npos + 1 wraps to 0 and the result
    // is empty.
    return folder.substr(0, folder.find_last_of('\\') + 1);
}

void registerModule(const char *key, const char *name, const std::string &path)
{
    HKEY opened = nullptr;
    ASSERT_EQ(
        RegCreateKeyExA(HKEY_LOCAL_MACHINE, key, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &opened, nullptr),
        ERROR_SUCCESS);
    // The size counts the terminating zero of the path.
    RegSetValueExA(opened, name, 0, REG_SZ, reinterpret_cast<const BYTE *>(path.c_str()),
                   static_cast<DWORD>(path.size() + 1));
    RegCloseKey(opened);
}

void unregisterModule(const char *key, const char *name)
{
    HKEY opened = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key, 0, KEY_SET_VALUE, &opened) != ERROR_SUCCESS)
        return;
    RegDeleteValueA(opened, name);
    RegCloseKey(opened);
}

void clearModules(const char *key)
{
    HKEY opened = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key, 0, KEY_ALL_ACCESS, &opened) != ERROR_SUCCESS)
        return;
    std::vector<std::string> names;
    char name[256];
    for (DWORD i = 0;; ++i) {
        // size is reset on each pass because RegEnumValueA writes the name's length into it; a
        // name too long for the 256-byte buffer fails the call and ends the listing.
        DWORD size = sizeof name;
        if (RegEnumValueA(opened, i, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        names.emplace_back(name, size);
    }
    // Names are gathered first and deleted afterwards: deleting while enumerating by index would
    // shift later values down and skip some.
    for (const std::string &n : names)
        RegDeleteValueA(opened, n.c_str());
    RegCloseKey(opened);
}

probe::PROBESTATE &probes()
{
    // The record lives in the probe library, so every caller gets a reference to the same one.
    auto state = reinterpret_cast<probe::ProbeStateProc>(
        reinterpret_cast<void (*)()>(GetProcAddress(probeModule, "ProbeState")));
    return *state();
}

bool probeRequest(int index, int32_t frames)
{
    auto request = reinterpret_cast<probe::ProbeRequestProc>(
        reinterpret_cast<void (*)()>(GetProcAddress(probeModule, "ProbeRequest")));
    return request(index, frames);
}

HangLetGo::~HangLetGo()
{
    // Setting hangRelease lets a probe that is blocked on it return.
    SetEvent(probes().hangRelease);
}

void resetProbes()
{
    probe::PROBESTATE &p = probes();
    p.synthLevel = 0.0f;
    p.afterDestroy = 0;
    p.messageCount = 0;
    p.notesSounding = 0;
    p.selectResult = 1;
    p.paramAnswer = -1.0f;
    p.stateBytes = 4;
    p.stateValue = 0;
    p.loadedValue = -1;
    p.offerNames = 0;
    p.readSongMaps = 0;
    p.songReads = 0;
    p.badSongReads = 0;
    p.tellModified = 0;
    p.stateSaves = 0;
    p.renderWatch = nullptr;
    p.renderWatchContext = nullptr;
    p.tellWatch = nullptr;
    p.tellWatchContext = nullptr;
    p.runWhileTold = 0;
    p.effectProcess = 0;
    p.effectSilence = 0;
    p.effectSawAudio = 0;
    p.effectGain = 1.0f;
    p.effectStateValue = 0;
    p.effectLoaded = -1;
    p.effectStateSaves = 0;
    p.drummerProcess = 0;
    p.drummerStops = 0;
    p.drummerStateSaves = 0;
    p.drummerStateValue = 0;
    p.drummerLoaded = -1;
    p.drummersStopped = 0;
    p.hangingDrummer = -1;
    p.openResult = 1;
    p.startResult = 1;
    p.doneResult = 1;
    p.hangIn = probe::kHangNowhere;
    // Both events go back to unsignaled, so a hang left over from an earlier case is not seen as
    // entered or released.
    ResetEvent(p.hangEntered);
    ResetEvent(p.hangRelease);
}

long providerIndex(const char *product)
{
    char name[Quorvane::kAspNameSize];
    // Returns the first match, where engineParams keeps the last.
    for (long i = 0; Quorvane::SndGetASPProductName(i, name); ++i)
        if (std::strcmp(name, product) == 0)
            return i;
    return -1;
}

Quorvane::IOPARAMS testParams(long frames, long rate, long format)
{
    Quorvane::IOPARAMS params;
    params.bufferFrames = frames;
    params.sampleRate = rate;
    params.bitsPerSample = format;
    return params;
}

SongWithTract::SongWithTract(const Quorvane::IOPARAMS &params)
    : manager(new Quorvane::CSoundMngr("sound tests"))
{
    // Init takes a pointer it may write through, so it gets a copy and the song is built from the
    // caller's parameters as given.
    Quorvane::IOPARAMS copy = params;
    manager->Init(&copy);
    song = std::make_unique<Quorvane::CSong>(&params, manager);
    song->SetDefault();
}

SongWithTract::~SongWithTract()
{
    // The song is destroyed before the manager it was built with is released.
    song.reset();
    manager->Release();
}

Quorvane::CSongTract *SongWithTract::tract() const
{
    return static_cast<Quorvane::CSongTract *>(song->GetSongTract());
}

Quorvane::PORTDESCR byName(long kind, const char *module)
{
    Quorvane::PORTDESCR descriptor(kind);
    descriptor.SetData(module);
    return descriptor;
}

void takeMessagesUntil(const std::function<bool()> &done, unsigned long bound)
{
    testing_support::pumpUntil(done, bound);
}

} // namespace sound_test
