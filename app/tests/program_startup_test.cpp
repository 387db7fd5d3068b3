// The program's start: the launch check, the no-reload decision, the
// database's first-time set-up and the sound engine, with a database and a
// sound manager of the test's own.
#include "app/program_startup.h"

#include "app/program_options.h"
#include "app/program_profile.h"
#include "app/running_program.h"
#include "app/tests/program_fakes.h"
#include "outside/halvorinapp/halvorin_app.h"
#include "testing/sandbox.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace Quorvane;
using program_testing::FakeDatabase;
using program_testing::LoggingSoundMngr;
using program_testing::ShownMessages;
using Log = std::vector<std::string>;

// Members are built in declaration order: the user override exists before the profile is made, and
// the database and bridge exist before the session that takes them. Tests that start more than
// once call session.Shutdown() between starts.
class Startup : public ::testing::Test {
protected:
    // Starts through the fixture's own bridge and session; shift true stands for a start with the
    // shift key held, which the no-reload test expects to skip the saved state.
    StartupResult start(const std::string &tail, bool shift = false, RunningProgram *running = nullptr)
    {
        return startAs(bridge, session, tail, shift, running);
    }
    // A start with a bridge and a session of its own, as another process
    // makes it; the database, profile and manager are the fixture's.
    StartupResult startAs(CHalvorinApp &itsBridge, SoundSession &itsSession, const std::string &tail,
                          bool shift = false, RunningProgram *running = nullptr)
    {
        // The factory lambda records the client name it was asked for in askedFor. It hands out
        // the fixture's logging manager, or null when giveManager is false, which is how the
        // NoManager engine case is made.
        StartupContext context{itsBridge,
                               database,
                               itsSession,
                               profile,
                               [this](const char *client) {
                                   askedFor = client;
                                   // The cast makes both branches, and so the lambda's return
                                   // type, IQuorvaneSoundMngr* rather than LoggingSoundMngr*.
                                   return giveManager ? static_cast<IQuorvaneSoundMngr *>(&manager) : nullptr;
                               },
                               running};
        return StartProgram(context, tail, shift);
    }

    testing_support::CurrentUserOverride user;
    ProgramProfile profile{testing_support::uniqueName("Rallimoth")};
    CHalvorinApp bridge{testing_support::uniqueName("Startup").c_str()};
    FakeDatabase database;
    SoundSession session{database, bridge};
    LoggingSoundMngr manager;
    bool giveManager = true;
    // Holds the client name the start passes to the factory; the first test expects "Rallimoth
    // Omvel".
    std::string askedFor;
    // Collects the texts the start would show; tests compare the whole list, so any extra message
    // fails them.
    ShownMessages shown;
};

TEST_F(Startup, StartsTheEngineOnTheDatabasesParameters)
{
    // 48000 is set on the stored record so that seeing it at init and in the session's record
    // shows that the values came from the database.
    database.stored.sampleRate = 48000;
    const StartupResult result = start("rock.qns");
    EXPECT_TRUE(result.run);
    EXPECT_FALSE(result.noReload);
    EXPECT_EQ(result.stylePath, "rock.qns");
    EXPECT_EQ(askedFor, "Rallimoth Omvel");
    EXPECT_EQ(manager.log, (Log{"init", "start"}));
    EXPECT_EQ(manager.initRate, 48000);
    ASSERT_NE(session.Params(), nullptr);
    EXPECT_EQ(session.Params()->sampleRate, 48000);
    // The log order is checked: the first-time set-up with 30 comes before the I/O read, and with
    // firstTime unset there is no refresh between them.
    EXPECT_EQ(database.log, (Log{"first-time 30", "io"}));
    EXPECT_TRUE(shown.texts.empty());
}

TEST_F(Startup, TheNoReloadSwitchShiftOrOptionSkipTheSavedState)
{
    EXPECT_TRUE(start("/N").noReload);
    session.Shutdown();
    // A style file after /N means the switch is not the whole tail, so the start reloads.
    EXPECT_FALSE(start("/N rock.qns").noReload) << "the switch must be the whole line";
    session.Shutdown();
    EXPECT_TRUE(start("", true).noReload);
    session.Shutdown();
    // Writing SaveState 0 to the profile makes even an empty tail with no shift skip the saved
    // state.
    ASSERT_TRUE(profile.writeInt(option::SaveState, 0));
    EXPECT_TRUE(start("").noReload);
}

TEST_F(Startup, AFirstRunRefreshesThePortListsOfDrummersAndOwnSynths)
{
    // firstTime 1 makes the fake report a first run, which puts "refresh 9" and then "refresh 0"
    // between the first-time set-up and the I/O read.
    database.firstTime = 1;
    start("");
    EXPECT_EQ(database.log, (Log{"first-time 30", "refresh 9", "refresh 0", "io"}));
    EXPECT_TRUE(shown.texts.empty());
}

// Each list not brought up to date is told, with the database's file and
// why, and the start runs on.
TEST_F(Startup, AMissingPortListIsReportedAndStartRunsOn)
{
    database.firstTime = 1;
    // With portsThere false both refreshes fail; the notStored pair supplies the file and reason
    // that end each of the two messages, shown in the same order as the refreshes.
    database.portsThere = false;
    database.notStored = {"C:\\Rallimoth\\Rallimoth.prs", "Another program holds it."};
    EXPECT_TRUE(start("").run);
    EXPECT_EQ(
        shown.texts,
        (Log{"Main DataBase error.\nThe equipment database's list of MFX plug-ins (where the drummers are "
             "found) was not brought up to date.\n\nFile: C:\\Rallimoth\\Rallimoth.prs\nAnother "
             "program holds it.",
             "Main DataBase error.\nThe equipment database's list of the system's own soft synthesizers "
             "was not brought up to date.\n\nFile: C:\\Rallimoth\\Rallimoth.prs\nAnother program "
             "holds it."}));
    // Both port-list failures are only reported: the engine is still initialised and started.
    EXPECT_EQ(manager.log, (Log{"init", "start"}));
}

// Settings the database cannot give (it did not open, or their record
// cannot be read) are told, and the engine starts on the defaults, stored
// nowhere; where not even those can be had, on the cleared record.
TEST_F(Startup, SettingsThatCannotBeReadStartTheEngineOnTheDefaultsStoredNowhere)
{
    // One case per outcome: whether the database can give defaults, the asp and VST folder the
    // record should then hold (null for none), and the exact message expected.
    struct Case {
        const char *name;
        bool defaultsThere;
        long asp;
        const char *vstFolder;
        const char *told;
    };
    const Case cases[] = {
        {"the defaults", true, 3, "C:\\Program Files\\Steinberg\\VstPlugins",
         "Main DataBase error.\nThe input and output settings could not be read from the equipment database: "
         "the sound engine starts on the defaults (the \"DirectSound\" stream provider, the Audio folder "
         "beside Rallimoth and the usual VST folder), which are not stored.\n\nFile: "
         "C:\\Rallimoth\\Rallimoth.prs\nAnother program holds it."},
        {"no defaults either", false, 0, nullptr,
         "Main DataBase error.\nThe input and output settings could not be read from the equipment database: "
         "the sound engine starts on the first stream provider, without a working or VST folder: not even "
         "the defaults could be had (no \"DirectSound\" stream provider, or no Audio folder beside "
         "Rallimoth).\n\nFile: C:\\Rallimoth\\Rallimoth.prs\nAnother program holds it."},
    };
    // Everything the previous case touched is reset first, since both cases share one fixture.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        session.Shutdown();
        shown.texts.clear();
        database.log.clear();
        manager.log.clear();
        database.ioThere = false;
        database.defaultsThere = c.defaultsThere;
        // defaultAsp is 3 in both cases; only the case with defaults ends with asp 3, while the
        // other keeps the cleared record's 0.
        database.defaultAsp = 3;
        database.notStored = {"C:\\Rallimoth\\Rallimoth.prs", "Another program holds it."};
        // 96000 is stored but must not reach the engine: the I/O read fails, so init gets
        // kDefaultSampleRate.
        database.stored.sampleRate = 96000;
        EXPECT_TRUE(start("").run);
        EXPECT_EQ(shown.texts, Log{c.told});
        // The log shows a failed read and a defaults request but no store call, so the defaults
        // are used without being saved.
        EXPECT_EQ(database.log, (Log{"first-time 30", "io", "default io"})) << "nothing stored";
        EXPECT_EQ(manager.log, (Log{"init", "start"}));
        EXPECT_EQ(manager.initRate, kDefaultSampleRate);
        ASSERT_NE(session.Params(), nullptr);
        EXPECT_EQ(session.Params()->asp, c.asp);
        const char *vstFolder = session.Params()->strings[IOSTR_VSTDIR1];
        EXPECT_EQ(std::string(vstFolder ? vstFolder : "<none>"), c.vstFolder ? c.vstFolder : "<none>");
    }
}

// One engine failure step: whether a manager is given, the fake's init and start results, and the
// manager calls and single message expected.
struct EngineCase {
    const char *name;
    bool manager;
    int init;
    int start;
    // What the engine's failing call tells (empty: nothing).
    const char *refusal;
    // The manager calls expected, which show where the start stopped; for example, a refused init
    // leaves no "start" call.
    Log calls;
    const char *told;
};

// The stream provider of the test's machine, named so that the message can
// name it.
class EngineFailure : public Startup, public ::testing::WithParamInterface<EngineCase> {
protected:
    // Registers one provider, "Test Sound", under the overridden machine key; with the stored asp
    // 0 it is the provider the expected messages name.
    void SetUp() override
    {
        // The override must be active before the key is created, or the value would be written to
        // the real machine key.
        ASSERT_TRUE(machine.active());
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\Quorvane\\AudioStreamProviders", 0, nullptr,
                                  0, KEY_SET_VALUE, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        const char module[] = "C:\\Providers\\TestSound.dll";
        // sizeof(module) includes the terminating null, so the REG_SZ data is stored terminated.
        RegSetValueExA(key, "Test Sound", 0, REG_SZ, reinterpret_cast<const BYTE *>(module), sizeof(module));
        RegCloseKey(key);
        database.stored.asp = 0;
    }

    testing_support::LocalMachineOverride machine;
};

TEST_P(EngineFailure, IsReportedOnceWithTheProviderAndWhyAndTheProgramRunsOn)
{
    giveManager = GetParam().manager;
    manager.initOk = GetParam().init;
    manager.startOk = GetParam().start;
    manager.refusal = GetParam().refusal;
    EXPECT_TRUE(start("").run);
    EXPECT_EQ(shown.texts, (Log{GetParam().told}));
    // With no manager the list stays empty; a refused init stops before start.
    EXPECT_EQ(manager.log, GetParam().calls);
}

// The last argument names each instantiation after the case's name field.
INSTANTIATE_TEST_SUITE_P(
    Steps, EngineFailure,
    ::testing::Values(
        EngineCase{"NoManager",
                   false,
                   1,
                   1,
                   "",
                   {},
                   "Sound engine was not started.\nThe sound engine (Tindrel.dll) gave no sound manager: the "
                   "program runs without parts and without sound."},
        EngineCase{
            "InitRefused",
            true,
            0,
            1,
            "",
            {"init"},
            "Sound engine was not started.\n\"Test Sound\" did not take the audio stream settings: the "
            "program plays without sound. Choose others in Options > Audio Stream..."},
        EngineCase{"DeviceRefused",
                   true,
                   1,
                   0,
                   "",
                   {"init", "start"},
                   "Sound engine was not started.\n\"Test Sound\" did not start: the program plays without "
                   "sound. Choose another in Options > Audio Stream..."},
        EngineCase{"DeviceRefusedSayingWhy",
                   true,
                   1,
                   0,
                   "The device is in use by another program.",
                   {"init", "start"},
                   "Sound engine was not started.\nThe device is in use by another program."}),
    [](const ::testing::TestParamInfo<EngineCase> &info) { return std::string(info.param.name); });

TEST_F(Startup, AProcessWhoseChannelWasTakenOverEndsAtOnce)
{
    const std::string title = testing_support::uniqueName("Handed");
    CHalvorinApp running(title.c_str());
    // A first bridge with the same title launches before the start, and the start's bridge then
    // meets it under that title.
    ASSERT_EQ(running.LaunchApp(""), 1);
    CHalvorinApp started(title.c_str());
    const StartupResult result = startAs(started, session, "-halvorin:channel:2");
    // The start ends before any engine or database call, and no session record is made.
    EXPECT_FALSE(result.run);
    EXPECT_TRUE(manager.log.empty());
    EXPECT_TRUE(database.log.empty());
    EXPECT_EQ(session.Params(), nullptr);
}

// A start while a copy of the program runs gives that copy the style file
// it names, in full, and ends before anything of its own starts; the first
// start runs and from then on is the copy that runs.
TEST_F(Startup, ALaterStartHandsItsStyleToTheRunningCopyAndEnds)
{
    const std::string name = testing_support::uniqueName("Copy");
    RunningProgram first(name);
    std::vector<std::string> handed;
    first.Receive([&handed](const std::string &file) {
        handed.push_back(file);
        return true;
    });
    // The first start is given the RunningProgram and so becomes the copy that runs; the logs are
    // then cleared so that any later call to the database or manager would show.
    ASSERT_TRUE(start("", false, &first).run);
    manager.log.clear();
    database.log.clear();

    char folder[MAX_PATH] = {};
    GetCurrentDirectoryA(MAX_PATH, folder);
    // Adds a backslash only when the current directory lacks one (as with a drive root), so a
    // relative tail resolves to a full path.
    const std::string here = std::string(folder) + (folder[std::strlen(folder) - 1] == '\\' ? "" : "\\");
    struct Case {
        std::string tail;
        std::string handed;
        int exitCode;
    };
    // Quotes around a path are dropped; an empty tail still hands over one empty name, and exits
    // with 11 rather than 10.
    for (const Case &c : {Case{"\"C:\\Styles\\My groove.qns\"", "C:\\Styles\\My groove.qns", 10},
                          Case{"groove.qns", here + "groove.qns", 10}, Case{"", "", 11}}) {
        handed.clear();
        // Each later start gets its own RunningProgram, bridge and session, as another process
        // would, but shares the fake database so its log proves nothing was read.
        RunningProgram later(name);
        CHalvorinApp laterBridge(testing_support::uniqueName("Later").c_str());
        SoundSession laterSession(database, laterBridge);
        const StartupResult result = startAs(laterBridge, laterSession, c.tail, false, &later);
        EXPECT_FALSE(result.run) << c.tail;
        EXPECT_EQ(result.exitCode, c.exitCode) << c.tail << ": the terminal hears what became of the file";
        EXPECT_EQ(handed, std::vector<std::string>{c.handed}) << c.tail;
        EXPECT_EQ(laterSession.Params(), nullptr) << c.tail;
    }
    EXPECT_TRUE(manager.log.empty());
    EXPECT_TRUE(database.log.empty());
    EXPECT_TRUE(shown.texts.empty());
}

// A start that meets the running copy as it closes is told that its file
// was not opened, and its terminal hears it too.
TEST_F(Startup, ALaterStartMeetingTheCopyAsItClosesIsToldItsFileWasNotOpened)
{
    const std::string name = testing_support::uniqueName("Copy");
    RunningProgram first(name);
    // Nothing is started for the first copy here, so it claims the name directly.
    ASSERT_TRUE(first.Claim());
    first.Receive([](const std::string &) { return false; }); // the parts window began to close
    RunningProgram later(name);
    CHalvorinApp laterBridge(testing_support::uniqueName("Later").c_str());
    SoundSession laterSession(database, laterBridge);
    const StartupResult result =
        startAs(laterBridge, laterSession, "\"C:\\Styles\\Late.qns\"", false, &later);
    EXPECT_FALSE(result.run);
    // Exit code 13, and the message names the file without its quotes.
    EXPECT_EQ(result.exitCode, 13);
    EXPECT_EQ(shown.texts, std::vector<std::string>{"Rallimoth is running already, but it is closing.\n"
                                                    "C:\\Styles\\Late.qns was not opened: open it once "
                                                    "Rallimoth has closed and started again."});
    EXPECT_EQ(laterSession.Params(), nullptr);
}

// A start the bridge makes for its channel, while the copy that runs
// streams for another channel, runs as it always has.
TEST_F(Startup, ABridgeStartForAChannelRunsBesideTheRunningCopy)
{
    const std::string name = testing_support::uniqueName("Copy");
    const std::string title = testing_support::uniqueName("Bridged");
    RunningProgram first(name);
    // The copy claims the name and its bridge holds channel 1, while the later start asks for
    // channel 2 on a bridge with the same title.
    ASSERT_TRUE(first.Claim());
    std::vector<std::string> handed;
    first.Receive([&handed](const std::string &file) {
        handed.push_back(file);
        return true;
    });
    CHalvorinApp firstBridge(title.c_str());
    ASSERT_EQ(firstBridge.LaunchApp("-halvorin:channel:1"), 1);

    RunningProgram later(name);
    CHalvorinApp laterBridge(title.c_str());
    SoundSession laterSession(database, laterBridge);
    EXPECT_TRUE(startAs(laterBridge, laterSession, "-halvorin:channel:2", false, &later).run);
    EXPECT_TRUE(laterBridge.IsAttached());
    // The later start runs and attaches, and nothing is handed to the running copy.
    EXPECT_TRUE(handed.empty());
}

} // namespace
