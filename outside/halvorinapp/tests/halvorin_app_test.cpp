// The launch library as the program uses it: the bridge's switch on the
// command line, a second process handing its channel to the running one,
// the bridge letting go through its "<title>_DCNT" event, and the I/O
// parameters pointed at the bridge's provider (a stand-in module registered
// under a private HKEY_LOCAL_MACHINE). Each test names its own program, so
// the named objects of one test never meet another's.
#include "outside/halvorinapp/halvorin_app.h"

#include "data/io_params.h"
#include "sound/module_keys.h"
#include "testing/message_wait.h"
#include "testing/sandbox.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

namespace {

using namespace Quorvane;

// Folder of the running test executable: its full path cut at the last backslash, so that the
// provider DLL built beside it can be found.
std::string testsFolder()
{
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string folder = path;
    return folder.substr(0, folder.find_last_of('\\'));
}

// What the program's callbacks saw.
struct Heard {
    // Every channel the changed callback reported, in the order the window delivered them.
    std::vector<long> channels;
    int releases = 0;
};

// user is the address of a Heard given to SetCallback; this runs when the test thread pumps the
// callback window's messages.
void onChanged(ULONG_PTR user, long channel)
{
    reinterpret_cast<Heard *>(user)->channels.push_back(channel);
}

void onReleased(ULONG_PTR user)
{
    ++reinterpret_cast<Heard *>(user)->releases;
}

using testing_support::pumpUntil;

// The bridge asks the program that streams under this name to let go: the
// event is made, set, and closed 100 ms later.
void bridgeLetsGo(const std::string &title)
{
    // The library already holds this named event open, so its set state survives the close that
    // follows. A failed ASSERT here only leaves this helper.
    HANDLE event = CreateEventA(nullptr, TRUE, FALSE, (title + "_DCNT").c_str());
    ASSERT_NE(event, nullptr);
    SetEvent(event);
    Sleep(100);
    CloseHandle(event);
}

// A command line and the zero-based channel LaunchApp should find in it, or -1.
struct SwitchCase {
    const char *commandLine;
    long channel;
};

class BridgeSwitch : public ::testing::TestWithParam<SwitchCase> {};

TEST_P(BridgeSwitch, NamesTheChannelBehindTheSwitch)
{
    // No other instance runs under a unique name, so LaunchApp always returns 1 and the process
    // runs itself.
    CHalvorinApp app(testing_support::uniqueName("Switch").c_str());
    EXPECT_EQ(app.LaunchApp(GetParam().commandLine), 1);
    EXPECT_EQ(app.GetChannel(), GetParam().channel);
    EXPECT_EQ(app.IsAttached(), GetParam().channel >= 0 ? 1 : 0);
}

// The switch number is one-based: "channel:1" gives 0 and "channel:4" gives 3. The number 0, 5,
// 12, trailing text, an empty or non-numeric number, and an upper-case switch all give -1.
INSTANTIATE_TEST_SUITE_P(
    CommandLines, BridgeSwitch,
    ::testing::Values(SwitchCase{"", -1}, SwitchCase{"style.qns", -1}, SwitchCase{"-halvorin:channel:1", 0},
                      SwitchCase{"\"C:\\Program\\Rallimoth.exe\" -halvorin:channel:4", 3},
                      SwitchCase{"style.qns -halvorin:channel:2", 1}, SwitchCase{"-halvorin:channel:2 -n", 1},
                      SwitchCase{"-halvorin:channel:0", -1}, SwitchCase{"-halvorin:channel:5", -1},
                      SwitchCase{"-halvorin:channel:12", -1}, SwitchCase{"-halvorin:channel:1x", -1},
                      SwitchCase{"-halvorin:channel:", -1}, SwitchCase{"-halvorin:channel:x", -1},
                      SwitchCase{"-HALVORIN:channel:1", -1}));

TEST(HalvorinApp, ASecondProcessHandsItsChannelToTheRunningOne)
{
    const std::string title = testing_support::uniqueName("HandOver");
    CHalvorinApp running(title.c_str());
    ASSERT_EQ(running.LaunchApp(""), 1);
    EXPECT_EQ(running.IsAttached(), 0);
    Heard heard;
    running.SetCallback(onChanged, onReleased, reinterpret_cast<ULONG_PTR>(&heard));

    CHalvorinApp started(title.c_str());
    // The running instance holds the name, so the second process hands over the switch number 3.
    // The running watcher takes it as channel 2 and posts it to the callback window.
    EXPECT_EQ(started.LaunchApp("-halvorin:channel:3"), 0) << "the running instance takes the channel";
    // The callback only runs while this thread pumps the window's messages.
    ASSERT_TRUE(pumpUntil([&] { return !heard.channels.empty(); }));
    EXPECT_EQ(heard.channels, std::vector<long>{2});
    EXPECT_EQ(running.IsAttached(), 1);
    EXPECT_EQ(running.GetChannel(), 2);
    // The callbacks are cleared before heard goes out of scope, which happens before running is
    // destroyed.
    running.SetCallback(nullptr, nullptr, 0);
}

TEST(HalvorinApp, APlainSecondStartRunsItself)
{
    const std::string title = testing_support::uniqueName("Plain");
    CHalvorinApp running(title.c_str());
    ASSERT_EQ(running.LaunchApp(""), 1);
    CHalvorinApp second(title.c_str());
    // Without the switch no hand-over is tried, so the second start runs itself even though
    // another instance holds the name.
    EXPECT_EQ(second.LaunchApp("song.qns"), 1);
    EXPECT_EQ(second.IsAttached(), 0);
    EXPECT_EQ(running.IsAttached(), 0);
}

TEST(HalvorinApp, ARunningInstanceThatStreamsForAHostKeepsItsChannel)
{
    const std::string title = testing_support::uniqueName("Busy");
    CHalvorinApp running(title.c_str());
    ASSERT_EQ(running.LaunchApp("-halvorin:channel:1"), 1);
    Heard heard;
    running.SetCallback(onChanged, onReleased, reinterpret_cast<ULONG_PTR>(&heard));
    CHalvorinApp second(title.c_str());
    // The running instance already streams, so the hand-over fails and the second process keeps
    // switch number 2, channel 1, for itself.
    EXPECT_EQ(second.LaunchApp("-halvorin:channel:2"), 1);
    EXPECT_EQ(second.GetChannel(), 1);
    EXPECT_EQ(running.GetChannel(), 0);
    // The start ran itself: no channel is left to reach the running one.
    testing_support::runQueuedMessages();
    EXPECT_TRUE(heard.channels.empty());
    running.SetCallback(nullptr, nullptr, 0);
}

TEST(HalvorinApp, NewsBeforeTheCallbacksArriveWithThem)
{
    const std::string title = testing_support::uniqueName("Early");
    CHalvorinApp running(title.c_str());
    ASSERT_EQ(running.LaunchApp(""), 1);
    CHalvorinApp started(title.c_str());
    // The channel arrives before any callback window exists, so the library keeps it as pending.
    ASSERT_EQ(started.LaunchApp("-halvorin:channel:2"), 0);
    Heard heard;
    // SetCallback creates the window and posts the kept channel: switch number 2 comes out as 1.
    running.SetCallback(onChanged, onReleased, reinterpret_cast<ULONG_PTR>(&heard));
    ASSERT_TRUE(pumpUntil([&] { return !heard.channels.empty(); }));
    EXPECT_EQ(heard.channels, std::vector<long>{1});
    running.SetCallback(nullptr, nullptr, 0);
}

TEST(HalvorinApp, AClosingProgramTakesNoChannel)
{
    const std::string title = testing_support::uniqueName("Closing");
    CHalvorinApp running(title.c_str());
    ASSERT_EQ(running.LaunchApp(""), 1);
    Heard heard;
    running.SetCallback(onChanged, onReleased, reinterpret_cast<ULONG_PTR>(&heard));
    // Clearing the callbacks stops the watcher and retires the link, so nothing takes a channel
    // afterwards.
    running.SetCallback(nullptr, nullptr, 0);
    CHalvorinApp started(title.c_str());
    EXPECT_EQ(started.LaunchApp("-halvorin:channel:1"), 1) << "it runs itself";
    // The start runs itself with switch number 1, channel 0.
    EXPECT_EQ(started.GetChannel(), 0);
    EXPECT_EQ(running.IsAttached(), 0);
    // The start took its channel back: none is left to reach the closing one.
    testing_support::runQueuedMessages();
    EXPECT_TRUE(heard.channels.empty());
}

TEST(HalvorinApp, TheBridgeLettingGoReachesOnlyAnAttachedProgram)
{
    const std::string title = testing_support::uniqueName("LetGo");
    CHalvorinApp attached(title.c_str());
    ASSERT_EQ(attached.LaunchApp("-halvorin:channel:2"), 1);
    Heard heard;
    // Switch number 2 makes the program attached on channel 1.
    attached.SetCallback(onChanged, onReleased, reinterpret_cast<ULONG_PTR>(&heard));
    bridgeLetsGo(title);
    // The watcher swaps the channel to -1 and posts the let-go, so exactly one release is heard.
    ASSERT_TRUE(pumpUntil([&] { return heard.releases == 1; }));
    EXPECT_EQ(attached.IsAttached(), 0);
    EXPECT_EQ(attached.GetChannel(), -1);

    // Not attached any more: a second call has nothing to let go of. A
    // channel handed over after it comes through the same watcher, after
    // whatever the call brought.
    bridgeLetsGo(title);
    CHalvorinApp started(title.c_str());
    // The running instance takes switch number 3, and the channel is posted after anything from
    // the second let-go.
    EXPECT_EQ(started.LaunchApp("-halvorin:channel:3"), 0);
    ASSERT_TRUE(pumpUntil([&] { return !heard.channels.empty(); }));
    // The second let-go found the channel already at -1, so the release count stays at 1.
    EXPECT_EQ(heard.releases, 1);
    attached.SetCallback(nullptr, nullptr, 0);
}

// The test module stays loaded for each test, so the LoadLibrary and FreeLibrary pair inside
// CheckIOParams reuses it. Its last-channel record therefore survives that pair and can be read
// afterwards.
class IOParamsCheck : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The registry override must be active, or registerBridge would write to the real machine
        // keys.
        ASSERT_TRUE(machine_.active());
        standIn_ = LoadLibraryA((testsFolder() + "\\halvorinapp_stand_in.dll").c_str());
        ASSERT_NE(standIn_, nullptr);
        lastChannel_ = reinterpret_cast<int (*)()>(
            reinterpret_cast<void (*)()>(GetProcAddress(standIn_, "HalvorinStandInLastChannel")));
        ASSERT_NE(lastChannel_, nullptr);
    }
    void TearDown() override
    {
        if (standIn_)
            FreeLibrary(standIn_);
    }
    void registerBridge()
    {
        // Another provider first, so the bridge's index is not 0.
        ASSERT_EQ(RegisterModulePath(kStreamProviderKey, "DirectSound", "C:\\nowhere\\ds.dll"), S_OK);
        ASSERT_EQ(RegisterModulePath(kStreamProviderKey, "Halvorin",
                                     (testsFolder() + "\\halvorinapp_stand_in.dll").c_str()),
                  S_OK);
    }
    static IOPARAMS cardParams()
    {
        // A starting record like a sound card's (44100 Hz, 16 bits, 512 frames), so each test can
        // see which fields CheckIOParams replaces.
        IOPARAMS params;
        params.asp = 0;
        params.aspPort = 0;
        params.sampleRate = 44100;
        params.bitsPerSample = 16;
        params.bufferFrames = 512;
        return params;
    }

    testing_support::LocalMachineOverride machine_;
    HMODULE standIn_ = nullptr;
    int (*lastChannel_)() = nullptr;
};

TEST_F(IOParamsCheck, AnAttachedProgramStreamsThroughTheBridgeAtTheHostsRate)
{
    registerBridge();
    CHalvorinApp app(testing_support::uniqueName("Check").c_str());
    ASSERT_EQ(app.LaunchApp("-halvorin:channel:3"), 1);
    IOPARAMS params = cardParams();
    // Passing -1 uses the channel from the switch: number 3 becomes port 2, and the registered
    // module answers for it with 48000 Hz and 128 frames.
    EXPECT_EQ(app.CheckIOParams(&params, -1), 1);
    EXPECT_EQ(params.asp, 1);
    EXPECT_EQ(params.aspPort, 2);
    EXPECT_EQ(params.sampleRate, 48000);
    EXPECT_EQ(params.bufferFrames, 128);
    EXPECT_EQ(params.bitsPerSample, kFloatSamples);
    EXPECT_EQ(lastChannel_(), 2);
}

TEST_F(IOParamsCheck, AChannelGivenByACallbackIsUsed)
{
    registerBridge();
    CHalvorinApp app(testing_support::uniqueName("Given").c_str());
    ASSERT_EQ(app.LaunchApp(""), 1);
    IOPARAMS params = cardParams();
    // A channel given by the caller is used as it stands, even though this program is not
    // attached.
    EXPECT_EQ(app.CheckIOParams(&params, 1), 1);
    EXPECT_EQ(params.aspPort, 1);
    EXPECT_EQ(lastChannel_(), 1);
    EXPECT_EQ(params.sampleRate, 48000);
}

TEST_F(IOParamsCheck, ARefusedConnectKeepsTheRateAndBlock)
{
    registerBridge();
    CHalvorinApp app(testing_support::uniqueName("Refused").c_str());
    ASSERT_EQ(app.LaunchApp("-halvorin:channel:4"), 1);
    IOPARAMS params = cardParams();
    // Port 3 is still written and the call succeeds; only the rate and the block size stay at
    // 44100 and 512, because the connect is refused.
    EXPECT_EQ(app.CheckIOParams(&params, -1), 1);
    EXPECT_EQ(params.aspPort, 3);
    EXPECT_EQ(params.sampleRate, 44100);
    EXPECT_EQ(params.bufferFrames, 512);
}

TEST_F(IOParamsCheck, WithoutABridgeChannelOrProviderTheRecordStays)
{
    CHalvorinApp app(testing_support::uniqueName("Alone").c_str());
    ASSERT_EQ(app.LaunchApp("-halvorin:channel:1"), 1);
    IOPARAMS params = cardParams();
    // Without a registered provider the call fails before it touches any field.
    EXPECT_EQ(app.CheckIOParams(&params, -1), 0) << "no provider named Halvorin";
    EXPECT_EQ(params.asp, 0);
    EXPECT_EQ(params.bitsPerSample, 16);

    registerBridge();
    CHalvorinApp plain(testing_support::uniqueName("Plain").c_str());
    ASSERT_EQ(plain.LaunchApp(""), 1);
    // Each of these fails before the provider is asked: no channel of its own, port 4 beyond the
    // last channel, or no record.
    EXPECT_EQ(plain.CheckIOParams(&params, -1), 0) << "not attached";
    EXPECT_EQ(plain.CheckIOParams(&params, 4), 0) << "no such channel";
    EXPECT_EQ(plain.CheckIOParams(nullptr, 1), 0);
    EXPECT_EQ(params.asp, 0);
    EXPECT_EQ(params.aspPort, 0);
    EXPECT_EQ(params.sampleRate, 44100);
    // -1 shows the module's connect was never called.
    EXPECT_EQ(lastChannel_(), -1);
}

} // namespace
