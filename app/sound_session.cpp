#include "app/sound_session.h"

#include "app/program_database.h"
#include "app/program_identity.h"
#include "app/program_messages.h"
#include "app/program_options.h"
#include "app/program_profile.h"
#include "app/sound_devices.h"
#include "base/error_reason.h"
#include "base/message_box.h"
#include "data/song.h"
#include "outside/halvorinapp/halvorin_app.h"
#include "sound/asp_registry.h"
#include "sound/audio_stream_provider.h"

#include <windows.h>

#include <new>
#include <string>

namespace Quorvane {

namespace {

// The engine's stream provider needs a moment after stopping before it
// opens again.
constexpr DWORD kEngineRestPause = 100;

// The running engine's stream provider's word on whether it plays to no
// device; null for a provider that cannot tell (it is taken to play). Valid
// while the engine runs: it holds the module.
AspPlaysSilentProc StreamSilentEntry(long provider)
{
    char path[kAspPathSize] = {};
    if (!SndGetASPModuleName(provider, path))
        return nullptr;
    HMODULE module = GetModuleHandleA(path);
    return module ? reinterpret_cast<AspPlaysSilentProc>(
                        reinterpret_cast<void (*)()>(GetProcAddress(module, kAspPlaysSilentEntry)))
                  : nullptr;
}

// Tells the user that the stream plays to no device: which provider it is,
// and where to choose another.
void ReportSilentStream(long provider)
{
    std::string text;
    char name[kAspPathSize] = {};
    if (SndGetASPProductName(provider, name) && *name)
        text.append("\"").append(name).append("\": ");
    text += ProgramMessageText(MsgNoSoundDevice);
    showMessageBox(nullptr, text.c_str(), kProgramTitle, MB_OK | MB_ICONWARNING);
}

// The stream provider's name in quotes, or "The audio stream provider"
// when it has none.
std::string ProviderName(long provider)
{
    char name[kAspPathSize] = {};
    if (SndGetASPProductName(provider, name) && *name)
        return std::string("\"") + name + "\"";
    return "The audio stream provider";
}

// What the engine's failing call told, else the fallback.
std::string EngineReason(const std::string &fallback)
{
    const std::string told = TakeErrorReason();
    return told.empty() ? fallback : told;
}

// "Sound engine was not started." (501) with the stream provider that did
// not start and why, as the engine told it.
std::string EngineNotStartedText(const IOPARAMS *params)
{
    return std::string(ProgramMessageText(MsgEngineNotStarted)) + "\n" +
           EngineReason((params ? ProviderName(params->asp) : std::string("The audio stream provider")) +
                        " did not start: the program plays without sound. Choose another in "
                        "Options > Audio Stream...");
}

} // namespace

SoundSession::SoundSession(ProgramDatabase &database, CHalvorinApp &bridge, const ProgramProfile *profile,
                           SoundDeviceSource devices)
    : database_(database), bridge_(bridge), profile_(profile),
      devices_(devices ? std::move(devices) : SoundDeviceSource(SoundDeviceList))
{
}

SoundSession::~SoundSession()
{
    Shutdown();
}

bool SoundSession::CreateParams()
{
    params_.reset(new (std::nothrow) IOPARAMS);
    return params_ != nullptr;
}

void SoundSession::Start(const SoundManagerSource &source)
{
    if (!params_)
        return;
    if (!database_.GetIOParams(params_.get())) {
        // The engine runs on the defaults; the stored settings, unread, are
        // kept as they are.
        const NotStoredReason why = database_.WhyNotStored();
        IOPARAMS defaults;
        const bool onDefaults = database_.GetDefaultIOParams(&defaults) != 0;
        if (onDefaults)
            params_->Pump(defaults);
        ShowProgramText(IoParamsNotReadText(why, onDefaults));
    }
    bridge_.CheckIOParams(params_.get(), -1);
    soundManager_ = source ? source(kProgramTitle) : nullptr;
    if (!soundManager_) {
        ShowProgramText(std::string(ProgramMessageText(MsgEngineNotStarted)) + "\n" + kNoSoundManagerReason);
        return;
    }
    ClearErrorReason();
    if (!soundManager_->Init(params_.get())) {
        ShowProgramText(std::string(ProgramMessageText(MsgEngineNotStarted)) + "\n" +
                        EngineReason(ProviderName(params_->asp) +
                                     " did not take the audio stream settings: the program plays without "
                                     "sound. Choose others in Options > Audio Stream..."));
        return;
    }
    if (!soundManager_->EngineStart()) {
        ShowProgramText(EngineNotStartedText(params_.get()));
        return;
    }
    streamSilent_ = StreamSilentEntry(params_->asp);
    recallSilenceTold();
    TellIfStreamSilent();
}

void SoundSession::recallSilenceTold()
{
    silentTold_ = false;
    if (!profile_)
        return;
    if (!PlaysSilent()) {
        profile_->writeString(option::SilentDevices, "");
        return;
    }
    toldDevices_ = profile_->getString(option::SilentDevices);
    silentTold_ = toldDevices_ == devices_();
}

void SoundSession::watchStream()
{
    streamSilent_ = StreamSilentEntry(params_->asp);
    // The user was told of these devices: whatever the new parameters,
    // the same devices give the same silence. Other devices are news.
    if (silentTold_ && PlaysSilent() && devices_() != toldDevices_)
        silentTold_ = false;
    TellIfStreamSilent();
}

void SoundSession::TellIfStreamSilent()
{
    if (silentTold_ || !streamSilent_ || !streamSilent_() || !params_)
        return;
    // Before the box: its modal loop goes on dispatching what asks again.
    silentTold_ = true;
    toldDevices_ = devices_();
    if (profile_)
        profile_->writeString(option::SilentDevices, toldDevices_);
    ReportSilentStream(params_->asp);
}

void SoundSession::OnBridgeParamsChanged(SoundSessionClient &client, long channel)
{
    if (!params_ || !soundManager_)
        return;
    StopEngine(client);
    bridge_.CheckIOParams(params_.get(), channel);
    // The bridge now supplies the audio stream.
    if (Restart(client))
        client.EnableAudioStreamCommand(false);
}

void SoundSession::OnBridgeReleased(SoundSessionClient &client)
{
    if (!params_ || !soundManager_)
        return;
    client.EnableAudioStreamCommand(true);
    StopEngine(client);
    IOPARAMS fresh;
    // Stored parameters that cannot be read give way to the defaults, as
    // at the start; parameters that still name the bridge's provider would
    // stream to a host that is gone.
    if ((!database_.GetIOParams(&fresh) && !database_.GetDefaultIOParams(&fresh)) ||
        fresh.asp == params_->asp)
        database_.GetDefaultASP(&fresh);
    *params_ = fresh;
    Restart(client);
}

void SoundSession::StopEngine(SoundSessionClient &client)
{
    if (!soundManager_)
        return;
    client.StopIfPlaying();
    // Stopping frees the provider's module.
    streamSilent_ = nullptr;
    soundManager_->EngineStop();
    Sleep(kEngineRestPause);
}

bool SoundSession::Restart(SoundSessionClient &client)
{
    if (!params_ || !soundManager_)
        return false;
    CSong *song = client.Song();
    if (!song || !song->UpdateIOParams(params_.get())) {
        ShowProgramMessage(MsgUnexpectedError);
        ShowProgramText(std::string(ProgramMessageText(MsgRestartNeeded)) +
                        "\nThe parts could not take the new audio stream settings (time base and sample "
                        "rate).");
        return false;
    }
    ClearErrorReason();
    if (!soundManager_->Init(params_.get())) {
        ShowProgramText(
            std::string(ProgramMessageText(MsgRestartNeeded)) + "\n" +
            EngineReason(ProviderName(params_->asp) + " did not take the new audio stream settings."));
        return false;
    }
    Resume(client);
    return true;
}

void SoundSession::Resume(SoundSessionClient &client)
{
    if (!soundManager_)
        return;
    ClearErrorReason();
    if (!soundManager_->EngineStart())
        ShowProgramText(EngineNotStartedText(params_.get()));
    else if (params_)
        watchStream();
    soundManager_->SetNotify(client.HostNotifyProc(), client.HostNotifyUser());
}

void SoundSession::Shutdown()
{
    streamSilent_ = nullptr;
    if (soundManager_) {
        soundManager_->Release();
        soundManager_ = nullptr;
    }
    params_.reset();
}

} // namespace Quorvane
