// The engine restarted when the bridge hands the program a channel or lets
// go of it: the order of the calls, the song following the new record, and
// the failures that stop the restart.
#include "app/sound_session.h"

#include "app/program_profile.h"

#include "app/tests/program_fakes.h"
#include "data/song.h"
#include "outside/directsound/directsound_capture.h"
#include "outside/halvorinapp/halvorin_app.h"
#include "sound/sound_mngr.h"
#include "testing/fake_wave_out.h"
#include "testing/sandbox.h"

#include <gtest/gtest.h>

namespace {

using namespace Quorvane;
using program_testing::FakeDatabase;
using program_testing::LoggingSoundMngr;
using program_testing::ShownMessages;
using Log = std::vector<std::string>;

void hostNotify(ULONG_PTR, long, long, float, long, long) {}

struct Client : SoundSessionClient {
    explicit Client(LoggingSoundMngr &m) : manager(m) {}
    void StopIfPlaying() override
    {
        if (manager.IsPlayed())
            manager.StopPlayback();
    }
    void EnableAudioStreamCommand(bool enable) override { audioStream.push_back(enable); }
    CSong *Song() override { return song; }
    ASPNotifyProc HostNotifyProc() override { return hostNotify; }
    ULONG_PTR HostNotifyUser() override { return 77; }

    LoggingSoundMngr &manager;
    CSong *song = nullptr;
    std::vector<bool> audioStream;
};

class BridgeRestart : public ::testing::Test {
protected:
    void SetUp() override
    {
        // No bridge provider is registered here, so the bridge leaves the
        // record as the test set it.
        ASSERT_TRUE(machine.active());
        ASSERT_TRUE(session.CreateParams());
        database.stored.sampleRate = 44100;
        database.stored.asp = 2;
        session.Start([this](const char *) { return static_cast<IQuorvaneSoundMngr *>(&manager); });
        ASSERT_EQ(song.SetDefault(), 1);
        client.song = &song;
        manager.log.clear();
        database.log.clear();
    }

    testing_support::LocalMachineOverride machine;
    CHalvorinApp bridge{testing_support::uniqueName("Restart").c_str()};
    FakeDatabase database;
    SoundSession session{database, bridge};
    LoggingSoundMngr manager;
    CSong song{nullptr, &manager};
    Client client{manager};
    ShownMessages shown;
};

TEST_F(BridgeRestart, AHandedChannelStopsPlaybackAndRestartsTheEngine)
{
    manager.playing = 1;
    session.OnBridgeParamsChanged(client, 1);
    EXPECT_EQ(manager.log, (Log{"stop playback", "stop", "init", "start", "notify"}));
    EXPECT_EQ(manager.notifyUser, 77u);
    EXPECT_EQ(client.audioStream, std::vector<bool>{false});
    EXPECT_TRUE(shown.texts.empty());
}

TEST_F(BridgeRestart, TheSongFollowsTheNewRecord)
{
    session.Params()->sampleRate = 48000;
    session.OnBridgeParamsChanged(client, 0);
    EXPECT_EQ(song.GetSPS(), 48000);
}

TEST_F(BridgeRestart, AFailedInitStopsTheRestart)
{
    manager.initOk = 0;
    session.OnBridgeParamsChanged(client, 0);
    EXPECT_EQ(manager.log, (Log{"stop", "init"}));
    EXPECT_EQ(shown.texts,
              (Log{"Changed options requires program restart.\nThe audio stream provider did not "
                   "take the new audio stream settings."}));
    EXPECT_TRUE(client.audioStream.empty()) << "the command stays as it was";
    // What the engine tells is the reason.
    manager.refusal = "Z:\\asp\\Gone.dll does not load: File not found.";
    shown.texts.clear();
    session.OnBridgeParamsChanged(client, 0);
    EXPECT_EQ(shown.texts, (Log{"Changed options requires program restart.\nZ:\\asp\\Gone.dll does not load: "
                                "File not found."}));
}

TEST_F(BridgeRestart, AFailedEngineStartIsReportedAndTheRestGoesOn)
{
    manager.startOk = 0;
    session.OnBridgeParamsChanged(client, 0);
    EXPECT_EQ(manager.log, (Log{"stop", "init", "start", "notify"}));
    EXPECT_EQ(shown.texts, (Log{"Sound engine was not started.\nThe audio stream provider did not start: the "
                                "program plays without sound. Choose another in Options > Audio Stream..."}));
    manager.refusal = "Z:\\asp\\Gone.dll does not load: File not found.";
    shown.texts.clear();
    session.OnBridgeParamsChanged(client, 0);
    EXPECT_EQ(shown.texts,
              (Log{"Sound engine was not started.\nZ:\\asp\\Gone.dll does not load: File not found."}));
}

TEST_F(BridgeRestart, WithoutASongNothingRestarts)
{
    client.song = nullptr;
    session.OnBridgeParamsChanged(client, 0);
    EXPECT_EQ(manager.log, (Log{"stop"}));
    EXPECT_EQ(shown.texts,
              (Log{"Unexpected error.", "Changed options requires program restart.\nThe parts could "
                                        "not take the new audio stream settings (time base and "
                                        "sample rate)."}));
}

TEST_F(BridgeRestart, LettingGoReturnsToTheDatabasesProvider)
{
    session.Params()->asp = 5; // the bridge's provider
    session.OnBridgeReleased(client);
    EXPECT_EQ(client.audioStream, std::vector<bool>{true});
    EXPECT_EQ(database.log, (Log{"io"}));
    EXPECT_EQ(session.Params()->asp, 2);
    EXPECT_EQ(manager.log, (Log{"stop", "init", "start", "notify"}));
}

TEST_F(BridgeRestart, StoredParametersNamingTheSameProviderGetTheDefault)
{
    database.defaultAsp = 0;
    session.OnBridgeReleased(client); // the record already names provider 2
    EXPECT_EQ(database.log, (Log{"io", "default asp"}));
    EXPECT_EQ(session.Params()->asp, 0);
}

// Settings the database cannot give when the bridge lets go give way to the
// defaults, as at the start: the default provider and folders.
TEST_F(BridgeRestart, LettingGoWithSettingsThatCannotBeReadReturnsToTheDefaults)
{
    database.ioThere = false;
    database.defaultAsp = 4;
    session.Params()->asp = 5; // the bridge's provider
    session.OnBridgeReleased(client);
    EXPECT_EQ(database.log, (Log{"io", "default io"}));
    EXPECT_EQ(session.Params()->asp, 4);
    const char *vstFolder = session.Params()->strings[IOSTR_VSTDIR1];
    EXPECT_EQ(std::string(vstFolder ? vstFolder : "<none>"), "C:\\Program Files\\Steinberg\\VstPlugins");
    EXPECT_EQ(manager.log, (Log{"stop", "init", "start", "notify"}));
}

TEST_F(BridgeRestart, AMissingRecordOrManagerIgnoresTheBridge)
{
    session.Shutdown();
    manager.log.clear();
    session.OnBridgeParamsChanged(client, 0);
    session.OnBridgeReleased(client);
    EXPECT_TRUE(manager.log.empty());
    EXPECT_TRUE(client.audioStream.empty());
}

// The real engine on the "DirectSound" provider beside the tests. There is
// no sound device here: each start and restart says once that the program
// plays without sound, on which provider and where a device is chosen; a provider that plays (capturing, for
// the test) is not reported.
class StartOnTheEngine : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(machine.active());
        provider = program_testing::loadDirectSoundBesideTheTests();
        ASSERT_NE(provider, nullptr);
        setCapture = reinterpret_cast<DirectSoundSetCaptureProc>(
            reinterpret_cast<void (*)()>(GetProcAddress(provider, "DirectSoundSetCapture")));
        ASSERT_NE(setCapture, nullptr);
        database.stored.asp = 0;
        ASSERT_TRUE(session.CreateParams());
    }
    void TearDown() override
    {
        session.Shutdown();
        if (setCapture)
            setCapture(nullptr);
        if (provider)
            FreeLibrary(provider);
    }
    void start()
    {
        session.Start([](const char *client) { return TindrelGetSoundMngrInterface(client); });
    }

    testing_support::LocalMachineOverride machine;
    HMODULE provider = nullptr;
    DirectSoundSetCaptureProc setCapture = nullptr;
    CHalvorinApp bridge{testing_support::uniqueName("Silent").c_str()};
    FakeDatabase database;
    SoundSession session{database, bridge};
    ShownMessages shown;
};

TEST_F(StartOnTheEngine, WithoutADeviceEachStartSaysSoOnceNamingTheProvider)
{
    start();
    ASSERT_NE(session.SoundManager(), nullptr);
    EXPECT_EQ(session.SoundManager()->IsWorked(), 1) << "it runs silently all the same";
    const std::string silent = "\"DirectSound\": No sound device plays the audio stream: the program plays "
                               "without sound.\nChoose a device in Options > Audio Stream...";
    EXPECT_EQ(shown.texts, (Log{silent}));
    // The engine going on with the same parameters (the Audio Stream dialog
    // cancelled) tells the user nothing new.
    LoggingSoundMngr unused;
    Client client{unused};
    session.StopEngine(client);
    session.Resume(client);
    EXPECT_EQ(session.SoundManager()->IsWorked(), 1);
    EXPECT_EQ(shown.texts, (Log{silent}));
    // OK in that dialog, with no device to choose there, restarts on new
    // parameters on the same devices: the user was told, and is not told
    // again.
    CSong song{nullptr, session.SoundManager()};
    client.song = &song;
    session.StopEngine(client);
    session.Params()->sampleRate = 48000;
    ASSERT_TRUE(session.Restart(client));
    EXPECT_EQ(session.SoundManager()->IsWorked(), 1);
    EXPECT_EQ(shown.texts, (Log{silent}));
    session.StopEngine(client);
}

// Once for each list of devices: a restart (OK in the Audio Stream dialog)
// on the devices told of says nothing, on other devices it says it again,
// once.
TEST_F(StartOnTheEngine, ARestartSaysItOnlyForDevicesNotToldOf)
{
    std::string devices = "0:";
    SoundSession listed{database, bridge, nullptr, [&] { return devices; }};
    ASSERT_TRUE(listed.CreateParams());
    listed.Start([](const char *client) { return TindrelGetSoundMngrInterface(client); });
    ASSERT_NE(listed.SoundManager(), nullptr);
    const std::string silent = "\"DirectSound\": No sound device plays the audio stream: the program plays "
                               "without sound.\nChoose a device in Options > Audio Stream...";
    EXPECT_EQ(shown.texts, (Log{silent}));
    CSong song{nullptr, listed.SoundManager()};
    LoggingSoundMngr unused;
    Client client{unused};
    client.song = &song;
    struct Case {
        const char *devices;
        Log told;
    };
    const Case cases[] = {
        {"0:", {silent}},               // the same devices: nothing new
        {"1:Card\n", {silent, silent}}, // a card came: said again
        {"1:Card\n", {silent, silent}}, // and only once
    };
    for (const Case &c : cases) {
        devices = c.devices;
        listed.StopEngine(client);
        ASSERT_TRUE(listed.Restart(client));
        EXPECT_EQ(shown.texts, c.told) << c.devices;
    }
    listed.StopEngine(client);
    listed.Shutdown();
}

// A device that fails while it plays leaves the provider playing without
// sound: the user is told once, when the program next asks, and not again
// after a restart on the same failing device.
TEST_F(StartOnTheEngine, ADeviceThatFailsLaterIsToldOnce)
{
    testing_support::FakeWaveOut device(provider, -1);
    ASSERT_TRUE(device.routed());
    const auto playsSilent = reinterpret_cast<AspPlaysSilentProc>(
        reinterpret_cast<void (*)()>(GetProcAddress(provider, kAspPlaysSilentEntry)));
    ASSERT_NE(playsSilent, nullptr);
    start();
    ASSERT_NE(session.SoundManager(), nullptr);
    EXPECT_EQ(device.opens(), 1);
    session.TellIfStreamSilent();
    EXPECT_TRUE(shown.texts.empty()) << "the device plays";

    device.failFromNow();
    for (int i = 0; i < 6000 && !playsSilent(); ++i)
        Sleep(10);
    ASSERT_EQ(playsSilent(), 1);
    EXPECT_EQ(session.SoundManager()->IsWorked(), 1) << "it runs silently all the same";
    session.TellIfStreamSilent();
    session.TellIfStreamSilent();
    ASSERT_EQ(shown.texts.size(), 1u);
    EXPECT_NE(shown.texts[0].find("No sound device plays the audio stream: the program plays without sound.\n"
                                  "Choose a device in Options > Audio Stream..."),
              std::string::npos)
        << shown.texts[0];
    LoggingSoundMngr unused;
    Client client{unused};
    session.StopEngine(client);
    session.Resume(client);
    for (int i = 0; i < 6000 && !playsSilent(); ++i)
        Sleep(10);
    ASSERT_EQ(playsSilent(), 1);
    session.TellIfStreamSilent();
    EXPECT_EQ(shown.texts.size(), 1u) << "going on with the same parameters, on the same failing device";
}

// The program remembers, in its settings, the devices it told of: the next
// start on the same devices says nothing, though it still plays without
// sound; other devices say it again, and a start with sound forgets it.
TEST_F(StartOnTheEngine, AStartOnTheDevicesAlreadyToldOfSaysNothing)
{
    testing_support::CurrentUserOverride user;
    ASSERT_TRUE(user.active());
    const ProgramProfile profile{testing_support::uniqueName("Rallimoth")};
    std::string devices = "0:";
    const auto startOnce = [&] {
        SoundSession once{database, bridge, &profile, [&] { return devices; }};
        EXPECT_TRUE(once.CreateParams());
        once.Start([](const char *client) { return TindrelGetSoundMngrInterface(client); });
        const bool silent = once.PlaysSilent();
        once.Shutdown();
        return silent;
    };
    const std::string silent = "\"DirectSound\": No sound device plays the audio stream: the program plays "
                               "without sound.\nChoose a device in Options > Audio Stream...";
    EXPECT_TRUE(startOnce());
    EXPECT_EQ(shown.texts, (Log{silent}));
    EXPECT_EQ(profile.getString("SilentDevices"), "0:");
    EXPECT_TRUE(startOnce()) << "the second start plays without sound too";
    EXPECT_EQ(shown.texts, (Log{silent})) << "and says nothing";

    devices = "1:Card\n";
    EXPECT_TRUE(startOnce());
    EXPECT_EQ(shown.texts, (Log{silent, silent})) << "other devices: said again";
    EXPECT_EQ(profile.getString("SilentDevices"), "1:Card\n");

    DSCAPTURE capture = {};
    capture.unpaced = 1;
    ASSERT_EQ(setCapture(&capture), 1);
    EXPECT_FALSE(startOnce());
    EXPECT_EQ(profile.getString("SilentDevices"), "") << "a start with sound forgets";
    ASSERT_EQ(setCapture(nullptr), 1);
    EXPECT_TRUE(startOnce());
    EXPECT_EQ(shown.texts.size(), 3u) << "silent again on the same devices: said again";
}

TEST_F(StartOnTheEngine, AProviderThatPlaysIsNotReported)
{
    DSCAPTURE capture = {};
    capture.unpaced = 1;
    ASSERT_EQ(setCapture(&capture), 1);
    start();
    ASSERT_NE(session.SoundManager(), nullptr);
    EXPECT_EQ(session.SoundManager()->IsWorked(), 1);
    EXPECT_TRUE(shown.texts.empty());
}

} // namespace
