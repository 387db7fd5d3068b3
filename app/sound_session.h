// The program's sound: the I/O parameter record it shares with the song and
// the sound engine, and the sound manager. It starts the engine, and
// restarts it when the bridge hands the program a channel or lets go of it.
#pragma once

#include "data/io_params.h"
#include "data/sound_interfaces.h"
#include "sound/audio_stream_provider.h"

#include <basetsd.h>

#include <functional>
#include <memory>
#include <string>

namespace Quorvane {

class CHalvorinApp;
class CSong;
class ProgramDatabase;
class ProgramProfile;

// The machine's sound devices as one text (SoundDeviceList), replaceable
// for tests.
using SoundDeviceSource = std::function<std::string()>;

// The sound engine's entry (TindrelGetSoundMngrInterface), replaceable for
// tests.
using SoundManagerSource = std::function<IQuorvaneSoundMngr *(const char *client)>;

// Why the engine was not started when its entry gave no sound manager.
constexpr char kNoSoundManagerReason[] =
    "The sound engine (Tindrel.dll) gave no sound manager: the program runs without parts and without sound.";

// What the bridge callbacks need of the parts window.
class SoundSessionClient {
public:
    virtual ~SoundSessionClient() = default;
    // Stops playback through the window's own play toggle when it plays.
    virtual void StopIfPlaying() = 0;
    // The menu command "Audio Stream...".
    virtual void EnableAudioStreamCommand(bool enable) = 0;
    virtual CSong *Song() = 0;
    // The host notification the sound manager passes to the provider.
    virtual ASPNotifyProc HostNotifyProc() = 0;
    virtual ULONG_PTR HostNotifyUser() = 0;
};

class SoundSession {
public:
    // With a profile, a start without sound is told of once for the
    // machine's devices: the profile keeps the list it was told for.
    SoundSession(ProgramDatabase &database, CHalvorinApp &bridge, const ProgramProfile *profile = nullptr,
                 SoundDeviceSource devices = {});
    ~SoundSession();
    SoundSession(const SoundSession &) = delete;
    SoundSession &operator=(const SoundSession &) = delete;

    // The record, cleared; false when it cannot be made.
    bool CreateParams();
    // Fills the record from the database (message 500 when it fails, the
    // cleared record stays), lets the bridge adapt it, then gets, sets up
    // and starts the sound manager (message 501 once when any of that
    // fails: the program runs without sound). When its stream provider
    // plays to no device, the user is told once (message 517, after the
    // provider's name), once for each list of the machine's devices: a
    // start or restart on the devices told of before says nothing.
    void Start(const SoundManagerSource &source);
    // Message 517 when the running engine's stream provider plays to no
    // device now (its device failed while it played); the user is told
    // once, at the start or later, until the machine's devices change.
    void TellIfStreamSilent();
    // The running engine's stream plays to no device.
    bool PlaysSilent() const { return streamSilent_ && streamSilent_(); }

    // The bridge handed a channel over: stop, let the bridge point the
    // record at it, and start again on it.
    void OnBridgeParamsChanged(SoundSessionClient &client, long channel);
    // The bridge let go: back to the database's parameters, with its
    // default provider when they name the bridge's own.
    void OnBridgeReleased(SoundSessionClient &client);

    // Stops playback and the engine before the I/O parameters change.
    void StopEngine(SoundSessionClient &client);
    // Song, engine and notification on the present record (after the user
    // or the bridge changed it); false when it stopped on a failure. A
    // stream the new record leaves silent is told of only on devices not
    // told of yet: the user chose in the dialog where there was none to
    // choose.
    bool Restart(SoundSessionClient &client);
    // The engine started again on unchanged parameters (a dialog
    // cancelled): a silence the user was told of is not told again.
    void Resume(SoundSessionClient &client);

    // Gives the sound manager back and deletes the record.
    void Shutdown();

    IOPARAMS *Params() const { return params_.get(); }
    IQuorvaneSoundMngr *SoundManager() const { return soundManager_; }

private:
    // Looks up the started provider's silence and tells the user if it
    // plays to no device and was not told yet.
    void watchStream();

    // At a start: what was told for these devices before counts as told,
    // and a start with sound forgets it.
    void recallSilenceTold();

    ProgramDatabase &database_;
    CHalvorinApp &bridge_;
    const ProgramProfile *profile_;
    SoundDeviceSource devices_;
    std::unique_ptr<IOPARAMS> params_;
    IQuorvaneSoundMngr *soundManager_ = nullptr;
    // The running provider's "ASPPlaysSilent", null while none runs.
    AspPlaysSilentProc streamSilent_ = nullptr;
    bool silentTold_ = false;
    // The device list the silence was told for.
    std::string toldDevices_;
};

} // namespace Quorvane
