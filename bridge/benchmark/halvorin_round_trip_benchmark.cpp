// What a host block costs through the bridge, across two processes, against
// the floor the machine gives the same exchange: this program is the host,
// loading the VST instrument QN3_HalvorinVSTi from the build's dist folder
// and calling its processReplacing on a time-critical thread, paced at the
// block period, with a note at the start of every eighth block; a second
// process of this program is the program's side, the real sound engine on
// the stream provider "Halvorin", playing one part (a MIDI track with its
// fill drummer into the preview synthesizer) that a host note starts.
// The floor is the bridge's three hand-offs as plain event ping-pongs in
// the same two processes and the same run, half a period after each
// block: the host's thread wakes a time-critical thread of the program,
// which wakes a second one, which wakes the host (no audio).
// At 64, 256 and 1024 frames and 44.1 kHz it prints, one line per size,
//   256 frames: floor median A ms, 99th percentile B ms, maximum C ms; bridge
//   median D ms, 99th percentile E ms, maximum F ms; bridge/floor median D/A,
//   99th percentile E/B
// (on one line), then the heap allocations, file calls and kernel waits on
// the host's audio thread, and how long the host's call takes when the
// program is killed in the middle of the streaming. Last, the DXi
// instrument QN3_HalvorinDXi in a host's filter graph at 4096 frames: its
// program stops answering (it hangs in its notify callback) while the
// host's streaming thread waits for it inside the filter's lock, and it
// prints how soon the host's events and the graph's Stop come back.
// usage: halvorin_round_trip_benchmark [--short]   (run it with scripts/wine-run.sh)
//        halvorin_round_trip_benchmark --timeline DIST [WAVES [busy] [unknown] [frames=N]]   (in
//        the program's own prefix, see runTimeline)
//        halvorin_round_trip_benchmark --news DIST [STYLE [SECONDS]]   (in the program's own
//        prefix, see runNews)
// Exits non-zero when it cannot run, the program is never heard, the floor
// does not answer, the host's thread or its calls do not come back, or the
// audio thread allocates or touches a file.
#include "bridge/asp/halvorin_request.h"
#include "bridge/dxi/bridge_ids.h"
#include "bridge/dxi/tests/dxi_test_host.h"
#include "dshow/tests/test_filters.h"
#include "platform/vst2/vst2.h"
#include "sound/asp_registry.h"
#include "sound/module_keys.h"
#include "sound/sound_mngr.h"
#include "sound/tests/drummer_song.h"
#include "testing/child_start.h"
#include "testing/comes_back.h"

#include <control.h>
#include <ole2.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace Quorvane;

namespace {

constexpr int kRate = 44100;
constexpr int kMaxFrames = 1024;
// A host note every so many blocks: each one is a notification.
constexpr int kNoteEvery = 8;
// Longest the host waits for the floor's answer before it gives up.
constexpr DWORD kFloorWaitMs = 2000;

std::string argument(const std::string &line, const std::string &name)
{
    const size_t at = line.find(name);
    if (at == std::string::npos)
        return {};
    const size_t from = at + name.size();
    return line.substr(from, line.find(' ', from) - from);
}

double now()
{
    static const double frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return static_cast<double>(f.QuadPart);
    }();
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return static_cast<double>(t.QuadPart) / frequency;
}

// ---- the floor: three plain hand-offs between the two processes

// The floor's events of a host process: the host wakes the first of the
// program's threads, that one the second, and the second the host.
enum FloorEvent { kToFirst, kToSecond, kToHost, kFloorEvents };

HANDLE floorEvent(DWORD hostId, FloorEvent which)
{
    char name[64];
    std::snprintf(name, sizeof name, "HalvorinFloor%lu_%d", static_cast<unsigned long>(hostId), which);
    return CreateEventA(nullptr, FALSE, FALSE, name);
}

// One of the program's floor threads: time-critical, as the provider's
// thread and the engine's render thread are; it passes each wake-up on.
struct FloorRelay {
    HANDLE from = nullptr;
    HANDLE to = nullptr;
    HANDLE stop = nullptr;

    static DWORD WINAPI run(void *self)
    {
        auto *relay = static_cast<FloorRelay *>(self);
        SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL);
        const HANDLE events[] = {relay->from, relay->stop};
        while (WaitForMultipleObjects(2, events, FALSE, INFINITE) == WAIT_OBJECT_0)
            SetEvent(relay->to);
        return 0;
    }
};

// The events by which a host process has its program stop answering: once
// the host sets the first, the program hangs in its next notify callback
// (the provider's thread with it) and sets the second.
HANDLE hangEvent(DWORD hostId, bool hung)
{
    char name[64];
    std::snprintf(name, sizeof name, "HalvorinHang%lu_%d", static_cast<unsigned long>(hostId), hung);
    return CreateEventA(nullptr, TRUE, FALSE, name);
}

// ---- the program's side

struct Program {
    IQuorvaneSoundMngr *manager = nullptr;
    std::unique_ptr<CSong> song;
    HANDLE hang = nullptr, hung = nullptr;
};

// The least the program does with the host's notes: a note starts the part.
void notified(ULONG_PTR user, long note, long, float, long, long)
{
    auto *program = reinterpret_cast<Program *>(user);
    if (WaitForSingleObject(program->hang, 0) == WAIT_OBJECT_0) {
        SetEvent(program->hung);
        Sleep(INFINITE); // until the host kills the program
    }
    if (note != Halvorin::kNoteNothing && (note & 0xFFFF) < 128 && !program->manager->IsPlayed())
        program->manager->StartPlayback(program->song->GetSongTract());
}

int runProgram(const std::string &line)
{
    drummer_song::PlaybackEnvironment environment;
    if (!environment.ok())
        return 3;
    const std::string provider = drummer_song::distFolder() + "\\ASPHalvorin.dll";
    RegisterModulePath(kStreamProviderKey, "Halvorin", provider.c_str());
    HANDLE letGo = CreateEventA(nullptr, TRUE, FALSE, "Rallimoth Omvel_DCNT");
    IOPARAMS params;
    params.sampleRate = kRate;
    params.bitsPerSample = kAspFloat;
    params.bufferFrames = std::atoi(argument(line, "-frames:").c_str());
    params.aspPort = std::atoi(argument(line, "-halvorin:channel:").c_str()) - 1;
    char path[kAspPathSize];
    if (!letGo || !SndGetASPHalvorin(params.asp, path))
        return 4;
    const auto host = static_cast<DWORD>(std::strtoul(argument(line, "-floor:").c_str(), nullptr, 10));
    Program program;
    program.hang = hangEvent(host, false);
    program.hung = hangEvent(host, true);
    program.manager = TindrelGetSoundMngrInterface(Halvorin::kProgramName);
    if (!program.hang || !program.hung || !program.manager || !program.manager->Init(&params))
        return 5;
    program.song = std::make_unique<CSong>(&params, program.manager);
    constexpr long kBars = 96;
    if (!program.song->SetDefault() || !drummer_song::addDrummerTrack(program.song.get(), kBars, nullptr))
        return 6;
    program.song->Update();
    program.song->songEnd = kBars * drummer_song::kBarTicks;
    // The floor's two threads beside the engine's.
    HANDLE events[kFloorEvents];
    for (int e = 0; e < kFloorEvents; ++e)
        events[e] = floorEvent(host, static_cast<FloorEvent>(e));
    HANDLE stopFloor = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    FloorRelay relays[] = {{events[kToFirst], events[kToSecond], stopFloor},
                           {events[kToSecond], events[kToHost], stopFloor}};
    HANDLE threads[2] = {};
    for (int t = 0; t < 2; ++t)
        threads[t] = CreateThread(nullptr, 0, FloorRelay::run, &relays[t], 0, nullptr);
    // The engine hands the callback to the provider it started.
    if (!threads[0] || !threads[1] || !program.manager->EngineStart())
        return 7;
    program.manager->SetNotify(notified, reinterpret_cast<ULONG_PTR>(&program));
    // Until the host lets go, or for long enough in any case.
    WaitForSingleObject(letGo, 180000);
    SetEvent(stopFloor);
    WaitForMultipleObjects(2, threads, TRUE, 10000);
    program.manager->SetNotify(nullptr, 0);
    program.manager->EngineStop();
    program.song.reset();
    program.manager->Release();
    CloseHandle(letGo);
    return 0;
}

// ---- the host's side

vst2::TimeInfo hostTime = {};
// What the host's process level says: at the pace of its device, or off
// line (a bounce).
intptr_t hostLevel = vst2::kProcessLevelRealtime;

intptr_t VST2_CALL hostCallback(vst2::Effect *, int32_t opcode, int32_t, intptr_t, void *ptr, float)
{
    switch (opcode) {
    case vst2::hostVersion:
        return 2400;
    case vst2::hostCanDo:
        return ptr && std::strcmp(static_cast<const char *>(ptr), "sendVstTimeInfo") == 0;
    case vst2::hostWantEvents:
        return 1;
    case vst2::hostGetTime:
        return reinterpret_cast<intptr_t>(&hostTime);
    case vst2::hostGetCurrentProcessLevel:
        return hostLevel;
    default:
        return 0;
    }
}

// One MIDI event list, made before the audio thread runs.
struct NoteList {
    vst2::MidiEvent note = {};
    vst2::Events list = {};
    NoteList()
    {
        note.type = vst2::kEventMidi;
        note.byteSize = sizeof note;
        list.numEvents = 1;
        list.events[0] = reinterpret_cast<vst2::Event *>(&note);
    }
};

// Waits until the time (seconds of now()), sleeping while it is far.
void waitUntil(double time)
{
    for (double t = now(); t < time; t = now()) {
        if (time - t > 0.002)
            Sleep(1);
        else
            SwitchToThread();
    }
}

// The host's audio thread: block after block, each timed, paced at the
// block period, until told to stop or the blocks run out; half a period
// after each measured block, one ping-pong of the floor.
struct AudioThread {
    vst2::Effect *effect = nullptr;
    int frames = 256;
    int blocks = 0;
    HANDLE floor[kFloorEvents] = {};
    std::vector<double> starts, ends; // of each block, in seconds
    std::vector<double> floorTrips;   // of each measured block's ping-pong, in ms
    std::vector<float> left = std::vector<float>(kMaxFrames), right = std::vector<float>(kMaxFrames);
    NoteList notes;
    std::atomic<bool> stop{false};
    std::atomic<int> done{0};
    // What the thread did from countFrom to countTo (the measured blocks,
    // the floor's ping-pongs not counted), and from then to its end (the
    // program's death among them).
    struct Counts {
        long allocations = 0, fileOpens = 0, fileAccesses = 0, kernelWaits = 0;
        bool clean() const { return !allocations && !fileOpens && !fileAccesses; }
    } measured, dying;
    // The measured blocks: from a few blocks after the program is first
    // heard, so many of them.
    int measuredBlocks = 0;
    std::atomic<int> countFrom{-1};
    std::atomic<int> countTo{-1};
    std::atomic<bool> floorFailed{false};

    static DWORD WINAPI run(void *self)
    {
        static_cast<AudioThread *>(self)->loop();
        return 0;
    }
    void loop()
    {
        SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL);
        const double period = static_cast<double>(frames) / kRate;
        float *outputs[] = {left.data(), right.data()};
        std::unique_ptr<testing_support::RealTimeCounter> counter;
        Counts counted;
        double next = now();
        for (int b = 0; b < blocks && !stop; ++b) {
            const bool measuring = b >= countFrom && b < countTo;
            if (b == countFrom)
                counter = std::make_unique<testing_support::RealTimeCounter>();
            if (b == countTo && counter) {
                measured = counted;
                counted = {};
            }
            if (b % kNoteEvery == 0) {
                notes.note.deltaFrames = 0;
                notes.note.midiData[0] = static_cast<char>(0x90);
                notes.note.midiData[1] = static_cast<char>(36 + (b / kNoteEvery) % 12);
                notes.note.midiData[2] = static_cast<char>(100);
            }
            if (counter)
                counter->reset();
            starts[b] = now();
            if (b % kNoteEvery == 0)
                effect->dispatcher(effect, vst2::effProcessEvents, 0, 0, &notes.list, 0.0f);
            effect->processReplacing(effect, nullptr, outputs, frames);
            ends[b] = now();
            if (counter)
                counted = {counted.allocations + counter->allocations(),
                           counted.fileOpens + counter->fileOpens(),
                           counted.fileAccesses + counter->fileAccesses(),
                           counted.kernelWaits + counter->kernelWaits()};
            hostTime.samplePos += frames;
            hostTime.ppqPos += frames * hostTime.tempo / (60.0 * kRate);
            if (countFrom < 0 &&
                std::any_of(left.begin(), left.begin() + frames, [](float s) { return s != 0.0f; })) {
                countTo = b + 4 + measuredBlocks;
                countFrom = b + 4;
            }
            next += period;
            if (measuring) {
                waitUntil(next - period / 2);
                const double start = now();
                SetEvent(floor[kToFirst]);
                if (WaitForSingleObject(floor[kToHost], kFloorWaitMs) != WAIT_OBJECT_0)
                    floorFailed = true;
                floorTrips.push_back(1e3 * (now() - start));
            }
            done = b + 1;
            waitUntil(next);
        }
        if (counter)
            dying = counted;
    }
};

struct Figures {
    double median = 0.0, p99 = 0.0, max = 0.0;
};

Figures figures(std::vector<double> times)
{
    Figures f;
    if (times.empty())
        return f;
    std::sort(times.begin(), times.end());
    f.median = times[times.size() / 2];
    f.p99 = times[std::min(times.size() - 1, times.size() * 99 / 100)];
    f.max = times.back();
    return f;
}

HANDLE startProgram(int channel, int frames)
{
    char self[MAX_PATH];
    GetModuleFileNameA(nullptr, self, sizeof self);
    std::string line = std::string("\"") + self + "\" -program -frames:" + std::to_string(frames) +
                       " -floor:" + std::to_string(GetCurrentProcessId()) +
                       " -halvorin:channel:" + std::to_string(channel + 1);
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!testing_support::StartChildProcess(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                            nullptr, &startup, &process))
        return nullptr;
    CloseHandle(process.hThread);
    return process.hProcess;
}

// One block size: a program started for it, blocks until it is heard, the
// measured blocks with the floor beside them, then the program killed while
// the host streams on.
bool measure(vst2::Effect *effect, int channel, int frames, int measured)
{
    effect->dispatcher(effect, vst2::effSetBlockSize, 0, frames, nullptr, 0.0f);
    effect->dispatcher(effect, vst2::effMainsChanged, 0, 1, nullptr, 0.0f);
    HANDLE program = startProgram(channel, frames);
    if (!program) {
        std::fprintf(stderr, "the program's side could not be started\n");
        return false;
    }
    // Long enough to hear the program start, the measured blocks, and the
    // program killed.
    const int warmUp = 30 * kRate / frames;
    const int afterKill = std::max(40, kRate / (2 * frames));
    auto audio = std::make_unique<AudioThread>();
    audio->effect = effect;
    audio->frames = frames;
    audio->blocks = warmUp + measured + afterKill + 2 * kRate / frames;
    audio->starts.assign(audio->blocks, 0.0);
    audio->ends.assign(audio->blocks, 0.0);
    audio->measuredBlocks = measured;
    audio->floorTrips.reserve(measured);
    for (int e = 0; e < kFloorEvents; ++e)
        audio->floor[e] = floorEvent(GetCurrentProcessId(), static_cast<FloorEvent>(e));
    HANDLE thread = CreateThread(nullptr, 0, AudioThread::run, audio.get(), 0, nullptr);
    bool ok = thread != nullptr;
    // Blocks until the program's part sounds, then the measured ones.
    for (const double start = now(); ok && audio->countFrom < 0; Sleep(5)) {
        if (now() - start > 25.0 || WaitForSingleObject(program, 0) == WAIT_OBJECT_0) {
            std::fprintf(stderr, "%d frames: the program was never heard\n", frames);
            ok = false;
        }
    }
    while (ok && audio->done < audio->countTo && WaitForSingleObject(thread, 0) == WAIT_TIMEOUT)
        Sleep(5);
    // Killed in the middle of the host's streaming.
    const double killedAt = now();
    const int doneAtKill = audio->done;
    TerminateProcess(program, 9);
    WaitForSingleObject(program, 10000);
    CloseHandle(program);
    while (ok && audio->done < doneAtKill + afterKill && WaitForSingleObject(thread, 0) == WAIT_TIMEOUT)
        Sleep(5);
    audio->stop = true;
    if (thread && WaitForSingleObject(thread, 10000) != WAIT_OBJECT_0) {
        std::fprintf(stderr, "%d frames: the host's audio thread did not come back\n", frames);
        return false;
    }
    if (thread)
        CloseHandle(thread);
    for (HANDLE event : audio->floor)
        CloseHandle(event);
    if (!ok)
        return false;
    if (audio->floorFailed) {
        std::fprintf(stderr, "%d frames: the floor's ping-pong was not answered\n", frames);
        return false;
    }

    std::vector<double> trips;
    for (int b = audio->countFrom; b < audio->countTo; ++b)
        trips.push_back(1e3 * (audio->ends[b] - audio->starts[b]));
    const Figures bridge = figures(trips);
    const Figures floor = figures(audio->floorTrips);
    // The host call in flight at the kill and those after it, until the
    // host streams silence without waiting.
    double givenBack = 0.0;
    for (int b = std::max(0, doneAtKill - 1); b < audio->done; ++b)
        if (audio->ends[b] > killedAt)
            givenBack = std::max(givenBack, 1e3 * (audio->ends[b] - std::max(audio->starts[b], killedAt)));
    const double period = 1e3 * frames / kRate;
    std::printf("%d frames: floor median %.3f ms, 99th percentile %.3f ms, maximum %.3f ms; bridge median "
                "%.3f ms, 99th percentile %.3f ms, maximum %.3f ms; bridge/floor median %.2f, 99th "
                "percentile %.2f\n",
                frames, floor.median, floor.p99, floor.max, bridge.median, bridge.p99, bridge.max,
                bridge.median / floor.median, bridge.p99 / floor.p99);
    std::printf(
        "      %zu blocks, period %.3f ms; audio thread: %ld heap allocations, %ld file opens, %ld file "
        "accesses, %.2f kernel waits a block; while the program died: %ld, %ld, %ld\n",
        trips.size(), period, audio->measured.allocations, audio->measured.fileOpens,
        audio->measured.fileAccesses,
        static_cast<double>(audio->measured.kernelWaits) / static_cast<double>(trips.size()),
        audio->dying.allocations, audio->dying.fileOpens, audio->dying.fileAccesses);
    std::printf("      program killed while streaming: the host's call came back within %.3f ms "
                "(wait bound %.3f ms)\n",
                givenBack, std::min(250.0, 50.0 + 2 * period));
    if (!audio->measured.clean() || !audio->dying.clean()) {
        std::fprintf(stderr, "%d frames: the host's audio thread allocated or touched a file\n", frames);
        return false;
    }
    return true;
}

// ---- the DXi host: how soon its calls come back while its streaming
// thread waits for a program that stopped answering

constexpr int kDxiFrames = 4096;

// The filter graph of a host with the DXi instrument: a source feeding the
// bridge, whose first output feeds a sink; the host streams blocks of
// kDxiFrames, each with a note, paced at the block period.
struct DxiHost {
    ds_test::FilterRef source{new ds_test::TestFilter(ds_test::kSourceClass, 1, 0)};
    ds_test::FilterRef sink{new ds_test::TestFilter(ds_test::kSinkClass, 0, 1)};
    CDsMediaType stereo = ds_test::floatAudio(2, kRate);
    dxi_test::TestHost tempoMap;
    IBaseFilter *bridge = nullptr;
    IGraphBuilder *graph = nullptr;
    IMediaControl *control = nullptr;
    IDXiSynth *synth = nullptr;
    std::atomic<bool> heard{false};

    bool build(HMODULE module)
    {
        auto getClassObject = reinterpret_cast<HRESULT(STDAPICALLTYPE *)(REFCLSID, REFIID, void **)>(
            reinterpret_cast<void (*)()>(GetProcAddress(module, "DllGetClassObject")));
        IClassFactory *factory = nullptr;
        if (!getClassObject || FAILED(getClassObject(CLSID_BridgeDxiFilter, IID_IClassFactory,
                                                     reinterpret_cast<void **>(&factory))))
            return false;
        factory->CreateInstance(nullptr, IID_IBaseFilter, reinterpret_cast<void **>(&bridge));
        factory->Release();
        if (!bridge || FAILED(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER,
                                               IID_IGraphBuilder, reinterpret_cast<void **>(&graph))))
            return false;
        source->output(0)->script.proposed = {stereo};
        source->output(0)->script.accepted = {stereo};
        source->output(0)->bufferSize = 8 * kDxiFrames;
        sink->input(0)->script.accepted = {stereo};
        graph->AddFilter(source->filter(), L"Source");
        graph->AddFilter(bridge, L"Bridge");
        graph->AddFilter(sink->filter(), L"Sink");
        IPin *input = nullptr, *output = nullptr;
        bool ok = bridge->FindPin(L"Input", &input) == S_OK &&
                  bridge->FindPin(L"Output 1", &output) == S_OK &&
                  graph->ConnectDirect(source->output(0), input, &stereo) == S_OK &&
                  graph->ConnectDirect(output, sink->input(0), &stereo) == S_OK;
        if (input)
            input->Release();
        if (output)
            output->Release();
        tempoMap.AddRef();
        return ok && graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void **>(&control)) == S_OK &&
               bridge->QueryInterface(IID_IDXiSynth, reinterpret_cast<void **>(&synth)) == S_OK &&
               synth->ConnectHost(static_cast<IHostTempoMap *>(&tempoMap)) == S_OK &&
               control->Run() == S_OK && synth->TransportStart(0) == S_OK;
    }
    ~DxiHost()
    {
        if (control) {
            control->Stop();
            control->Release();
        }
        if (synth)
            synth->Release();
        if (graph) {
            graph->RemoveFilter(source->filter());
            graph->RemoveFilter(bridge);
            graph->RemoveFilter(sink->filter());
            graph->Release();
        }
        if (bridge)
            bridge->Release();
    }
    // One block from the frame start with a note in it (the input at 0.5);
    // false once the graph no longer takes blocks.
    bool play(int64_t start)
    {
        const auto tick = static_cast<LONG>(start * 960 * 2 / kRate) + 1;
        dxi_test::EventList notes(
            {dxi_test::Note(tick, 36 + static_cast<int>(start / kDxiFrames % 12), 100)});
        synth->ProcessEvents(0, 0, -1, &notes);
        IMediaSample *sample = nullptr;
        if (FAILED(source->output(0)->GetDeliveryBuffer(&sample, nullptr, nullptr, 0)))
            return false;
        BYTE *data = nullptr;
        sample->GetPointer(&data);
        std::fill(reinterpret_cast<float *>(data), reinterpret_cast<float *>(data) + 2 * kDxiFrames, 0.5f);
        sample->SetActualDataLength(8 * kDxiFrames);
        REFERENCE_TIME begin = (start * 10000000 + kRate - 1) / kRate;
        sample->SetTime(&begin, nullptr);
        sample->SetDiscontinuity(TRUE);
        const HRESULT delivered = source->output(0)->Deliver(sample);
        sample->Release();
        auto &received = sink->input(0)->received;
        for (const ds_test::Received &block : received) {
            const auto *floats = reinterpret_cast<const float *>(block.bytes.data());
            if (std::any_of(floats, floats + block.bytes.size() / sizeof(float),
                            [](float f) { return f != 0.5f; }))
                heard = true;
        }
        received.clear();
        return SUCCEEDED(delivered);
    }
};

// A call timed on a thread of its own: its milliseconds, or -1 when it did
// not come back within ten seconds (it is left running then).
double timedCall(std::function<void()> call)
{
    auto took = std::make_shared<double>(0.0);
    const bool back = testing_support::comesBack(
        [call, took] {
            const double start = now();
            call();
            *took = 1e3 * (now() - start);
        },
        10000);
    return back ? *took : -1.0;
}

bool measureDxiSilentProgram(const std::string &dist)
{
    HMODULE provider = LoadLibraryA((dist + "\\ASPHalvorin.dll").c_str());
    auto request = provider ? reinterpret_cast<Halvorin::RequestProc>(reinterpret_cast<void (*)()>(
                                  GetProcAddress(provider, "ASPHalvorinRequest")))
                            : nullptr;
    HMODULE module = LoadLibraryA((dist + "\\QN3_HalvorinDXi.dll").c_str());
    // The filter claims the first free channel: the one a claim gets now.
    const int channel = request ? request(-1, Halvorin::kOpClaim, nullptr) : -1;
    if (!module || channel < 0) {
        std::fprintf(stderr, "QN3_HalvorinDXi.dll, or a free channel, could not be had from %s\n",
                     dist.c_str());
        return false;
    }
    request(channel, Halvorin::kOpRelease, nullptr);
    HANDLE hang = hangEvent(GetCurrentProcessId(), false);
    HANDLE hung = hangEvent(GetCurrentProcessId(), true);
    ResetEvent(hang);
    ResetEvent(hung);
    bool ok = false;
    double events = -1.0, stop = -1.0;
    {
        auto host = std::make_unique<DxiHost>();
        HANDLE program = nullptr;
        if (!host->build(module))
            std::fprintf(stderr, "DXi: the host's graph could not be built\n");
        else if (!(program = startProgram(channel, 1024)))
            std::fprintf(stderr, "DXi: the program's side could not be started\n");
        std::atomic<bool> streamed{false};
        std::thread streaming;
        if (program) {
            streaming = std::thread([&host, &streamed] {
                SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL);
                const double period = static_cast<double>(kDxiFrames) / kRate;
                double next = now();
                for (int64_t at = 0; host->play(at); at += kDxiFrames) {
                    next += period;
                    waitUntil(next);
                }
                streamed = true;
            });
            for (const double start = now(); !host->heard && now() - start < 25.0;)
                Sleep(5);
        }
        if (program && !host->heard)
            std::fprintf(stderr, "DXi: the program was never heard\n");
        if (program && host->heard) {
            SetEvent(hang);
            if (WaitForSingleObject(hung, 10000) != WAIT_OBJECT_0) {
                std::fprintf(stderr, "DXi: the program never stopped answering\n");
            } else {
                dxi_test::EventList none({});
                events = timedCall([&host, &none] { host->synth->ProcessEvents(0, 0, -1, &none); });
                if (events >= 0.0)
                    stop = timedCall([&host] { host->control->Stop(); });
                ok = events >= 0.0 && stop >= 0.0;
                if (!ok)
                    std::fprintf(stderr, "DXi: the host's %s did not come back\n",
                                 events < 0.0 ? "events" : "Stop");
            }
        }
        if (program) {
            TerminateProcess(program, 9);
            WaitForSingleObject(program, 10000);
            CloseHandle(program);
        }
        if (streaming.joinable()) {
            if (ok) {
                streaming.join();
            } else {
                // It may wait with a call that did not come back.
                streaming.detach();
                host.release();
            }
        }
        ok = ok && streamed;
    }
    CloseHandle(hang);
    CloseHandle(hung);
    if (!ok)
        return false;
    const double bound = std::min(250.0, 50.0 + std::ceil(2000.0 * kDxiFrames / kRate));
    std::printf(
        "DXi host, %d frames: while its streaming thread waited for a program that stopped answering, "
        "the host's events came back within %.3f ms and the graph's Stop within %.3f ms (wait bound "
        "%.0f ms)\n",
        kDxiFrames, events, stop, bound);
    return true;
}

int runHost(bool brief)
{
    testing_support::LocalMachineOverride machine;
    if (!machine.active())
        return 2;
    const std::string dist = drummer_song::distFolder();
    const std::string provider = dist + "\\ASPHalvorin.dll";
    RegisterModulePath(kStreamProviderKey, "Halvorin", provider.c_str());
    HMODULE plugin = LoadLibraryA((dist + "\\QN3_HalvorinVSTi.dll").c_str());
    auto entry = plugin ? reinterpret_cast<vst2::EntryProc>(
                              reinterpret_cast<void (*)()>(GetProcAddress(plugin, vst2::kEntryName)))
                        : nullptr;
    if (!entry) {
        std::fprintf(stderr, "QN3_HalvorinVSTi.dll could not be loaded from %s\n", dist.c_str());
        return 2;
    }
    hostTime.sampleRate = kRate;
    hostTime.tempo = 120.0;
    hostTime.flags = vst2::kTimeTempoValid | vst2::kTimePpqPosValid | vst2::kTimeTransportPlaying;
    vst2::Effect *effect = entry(hostCallback);
    if (!effect) {
        std::fprintf(stderr, "the instrument found no channel of the provider\n");
        return 2;
    }
    effect->dispatcher(effect, vst2::effOpen, 0, 0, nullptr, 0.0f);
    effect->dispatcher(effect, vst2::effSetSampleRate, 0, 0, nullptr, static_cast<float>(kRate));
    char channelName[vst2::kMaxProgramNameLength + 1] = {};
    effect->dispatcher(effect, vst2::effGetProgramName, 0, 0, channelName, 0.0f);
    const int channel = std::atoi(channelName) - 1;
    bool ok = channel >= 0 && testing_support::installRealTimeHooks(plugin) &&
              testing_support::installRealTimeHooks(GetModuleHandleA("ASPHalvorin.dll"));
    if (!ok)
        std::fprintf(stderr, "no channel, or the counters could not be put on the bridge's modules\n");
    std::printf("host: VST instrument on Halvorin channel %d, 44.1 kHz, a note every %d blocks; program: the "
                "sound engine playing one part\n",
                channel + 1, kNoteEvery);
    for (int frames : {64, 256, 1024}) {
        if (!ok)
            break;
        const int measured = brief ? 100 : std::max(500, 20 * kRate / frames);
        ok = measure(effect, channel, frames, measured);
    }
    effect->dispatcher(effect, vst2::effClose, 0, 0, nullptr, 0.0f);
    FreeLibrary(plugin);
    if (ok) {
        OleInitialize(nullptr); // the host's graph
        ok = measureDxiSilentProgram(dist);
        OleUninitialize();
    }
    return ok ? 0 : 1;
}

// ---- the program's part on the host's timeline

// The bridged program itself (the one registered for the bridge, in the
// prefix it runs in) launched as the instrument's editor does, part 1's
// note at the start of every bar at 100 beats a minute in blocks of the
// size given (256 frames unless told), first as an undisturbed bounce that
// says so (the part as it sounds), then at the pace of the blocks and as
// fast as the program answers (a bounce). The host's process level says
// real time at its pace and off line in the bounce, or, with "unknown",
// nothing at either. Per bar it prints where its sound lies against the
// first bar's (the lag that best matches the two: none while every note
// keeps the part's place); per run, the bars not equal to the undisturbed
// part's to the bit (see barsThatDiffer), and how many blocks were given the real-time and the
// off-line wait for the program (in all, and in each bar that differs).
// With WAVES, what the host heard in each run is written as
// WAVES-paced.wav and WAVES-bounce.wav; with "busy", the program's window
// thread is held up meanwhile, as a long step on it would (see
// BusyWindow).
int timelineBlock = 256;
constexpr int kTimelineBars = 17;
constexpr int64_t kTimelineBar = 105840; // 100 beats a minute, 4/4
constexpr int kMostLag = 6000;

// The waits the host's provider gave the blocks of the channel so far
// (real time, off line): its benchmark entry.
struct Waits {
    uint32_t realTime = 0, offLine = 0;
};
Waits countedWaits(int channel)
{
    using Counted = void (*)(int, uint32_t *, uint32_t *);
    static const auto counted = reinterpret_cast<Counted>(reinterpret_cast<void (*)()>(
        GetProcAddress(GetModuleHandleA("ASPHalvorin.dll"), "ASPHalvorinTestWaits")));
    Waits waits;
    if (counted)
        counted(channel, &waits.realTime, &waits.offLine);
    return waits;
}

// One run of the host's notes: what it heard, as the left channel, and the
// waits of each bar's blocks.
struct BarsHeard {
    std::vector<float> left;
    std::vector<Waits> waits;
};

BarsHeard playBars(vst2::Effect *effect, int channel, bool paced)
{
    std::vector<float> left(static_cast<size_t>(timelineBlock)), right(left.size());
    float *outputs[] = {left.data(), right.data()};
    const int64_t total = kTimelineBars * kTimelineBar;
    BarsHeard bars;
    bars.left.resize(static_cast<size_t>(total));
    bars.waits.resize(kTimelineBars);
    NoteList notes;
    notes.note.midiData[0] = static_cast<char>(0x90);
    notes.note.midiData[1] = 61; // part 1
    notes.note.midiData[2] = 100;
    Waits counted = countedWaits(channel);
    // The host's transport starts with the run: its first note starts the
    // part from the loop's start.
    hostTime.flags |= vst2::kTimeTransportPlaying | vst2::kTimeTransportChanged;
    double next = now();
    for (int64_t at = 0; at < total;) {
        const int frames = static_cast<int>(std::min<int64_t>(timelineBlock, total - at));
        const int64_t bar = (at + frames - 1) / kTimelineBar * kTimelineBar;
        if (bar >= at && bar < at + frames) {
            notes.note.deltaFrames = static_cast<int32_t>(bar - at);
            effect->dispatcher(effect, vst2::effProcessEvents, 0, 0, &notes.list, 0.0f);
        }
        effect->processReplacing(effect, nullptr, outputs, frames);
        hostTime.flags &= ~vst2::kTimeTransportChanged;
        std::copy(left.begin(), left.begin() + frames, bars.left.begin() + at);
        const Waits waits = countedWaits(channel);
        Waits &ofBar = bars.waits[static_cast<size_t>(at / kTimelineBar)];
        ofBar.realTime += waits.realTime - counted.realTime;
        ofBar.offLine += waits.offLine - counted.offLine;
        counted = waits;
        hostTime.samplePos += frames;
        hostTime.ppqPos += frames * hostTime.tempo / (60.0 * kRate);
        at += frames;
        next += static_cast<double>(frames) / kRate;
        if (paced)
            waitUntil(next);
    }
    return bars;
}

// Per bar, the lag that best matches its sound with the first bar's.
void printLags(const std::vector<float> &heard, bool paced)
{
    // The first bar from its first sound; each later bar against it.
    int64_t first = 0;
    while (first < kTimelineBar && heard[static_cast<size_t>(first)] == 0.0f)
        ++first;
    std::printf("%s: the first note's part sounds %lld frames after its bar's start\n",
                paced ? "at the pace of the blocks" : "as fast as the program answers",
                static_cast<long long>(first));
    const int64_t span = 30000;
    for (int b = 1; b + 1 < kTimelineBars; ++b) {
        double best = -1.0;
        int lag = 0;
        for (int d = -kMostLag; d <= kMostLag; ++d) {
            double sum = 0.0;
            const int64_t from = b * kTimelineBar + d;
            for (int64_t i = 0; i < span; i += 2)
                sum +=
                    static_cast<double>(heard[static_cast<size_t>(i)]) * heard[static_cast<size_t>(from + i)];
            if (sum > best) {
                best = sum;
                lag = d;
            }
        }
        float peak = 0.0f;
        for (int64_t i = 0; i < kTimelineBar; ++i)
            peak = std::max(peak, std::fabs(heard[static_cast<size_t>(b * kTimelineBar + i)]));
        std::printf("bar %d: the part's sound %d frames later than in the first bar (its peak %.3f)\n", b,
                    lag, peak);
    }
}

// The instrument loaded from the dist folder and the program (the one
// registered for the bridge, in the prefix it runs in) launched on its
// channel as the instrument's editor does, its window and engine up; at
// 44.1 kHz, 256-frame blocks and the tempo given. Null when it could not.
vst2::Effect *launchProgram(const std::string &dist, double tempo, int *channelOut = nullptr)
{
    HMODULE plugin = LoadLibraryA((dist + "\\QN3_HalvorinVSTi.dll").c_str());
    auto entry = plugin ? reinterpret_cast<vst2::EntryProc>(
                              reinterpret_cast<void (*)()>(GetProcAddress(plugin, vst2::kEntryName)))
                        : nullptr;
    vst2::Effect *effect = entry ? entry(hostCallback) : nullptr;
    // The instrument's own provider.
    HMODULE provider = GetModuleHandleA("ASPHalvorin.dll");
    auto request = provider ? reinterpret_cast<Halvorin::RequestProc>(reinterpret_cast<void (*)()>(
                                  GetProcAddress(provider, "ASPHalvorinRequest")))
                            : nullptr;
    if (!effect || !request) {
        std::fprintf(stderr, "the VST instrument could not be had from %s\n", dist.c_str());
        return nullptr;
    }
    hostTime.sampleRate = kRate;
    hostTime.tempo = tempo;
    hostTime.flags = vst2::kTimeTempoValid | vst2::kTimePpqPosValid | vst2::kTimeTransportPlaying;
    effect->dispatcher(effect, vst2::effOpen, 0, 0, nullptr, 0.0f);
    effect->dispatcher(effect, vst2::effSetSampleRate, 0, 0, nullptr, static_cast<float>(kRate));
    effect->dispatcher(effect, vst2::effSetBlockSize, 0, timelineBlock, nullptr, 0.0f);
    effect->dispatcher(effect, vst2::effMainsChanged, 0, 1, nullptr, 0.0f);
    char channelName[vst2::kMaxProgramNameLength + 1] = {};
    effect->dispatcher(effect, vst2::effGetProgramName, 0, 0, channelName, 0.0f);
    const int channel = std::atoi(channelName) - 1;
    std::vector<float> left(static_cast<size_t>(timelineBlock)), right(left.size());
    float *outputs[] = {left.data(), right.data()};
    // Launched (unless it runs on the channel already) and attached.
    char name[Halvorin::kProgramNameSize] = {};
    bool attached =
        channel >= 0 && (request(channel, Halvorin::kOpProgramName, name) == 1 ||
                         request(channel, Halvorin::kOpProgram, const_cast<char *>(Halvorin::kProgramName)));
    // (a first start asks its questions meanwhile)
    for (const double start = now(); attached && now() - start < 120.0;) {
        effect->processReplacing(effect, nullptr, outputs, timelineBlock);
        if (request(channel, Halvorin::kOpProgramName, name) == 1)
            break;
        Sleep(20);
    }
    attached = attached && std::strcmp(name, Halvorin::kProgramName) == 0;
    if (!attached) {
        std::fprintf(stderr, "the program was not launched on channel %d\n", channel + 1);
        return nullptr;
    }
    // Its window and engine come up meanwhile.
    for (const double start = now(); now() - start < 8.0; Sleep(5))
        effect->processReplacing(effect, nullptr, outputs, timelineBlock);
    if (channelOut)
        *channelOut = channel;
    return effect;
}

// What the host heard, as 16-bit mono WAVE for a reader of its own.
void writeWave(const std::string &path, const std::vector<float> &heard)
{
    FILE *file = std::fopen(path.c_str(), "wb");
    if (!file)
        return;
    const auto bytes = static_cast<uint32_t>(2 * heard.size());
    const uint32_t rate = kRate, byteRate = 2 * kRate, fmtSize = 16, riffSize = 36 + bytes;
    const uint16_t pcm = 1, channels = 1, align = 2, bits = 16;
    std::fwrite("RIFF", 1, 4, file);
    std::fwrite(&riffSize, 4, 1, file);
    std::fwrite("WAVEfmt ", 1, 8, file);
    std::fwrite(&fmtSize, 4, 1, file);
    std::fwrite(&pcm, 2, 1, file);
    std::fwrite(&channels, 2, 1, file);
    std::fwrite(&rate, 4, 1, file);
    std::fwrite(&byteRate, 4, 1, file);
    std::fwrite(&align, 2, 1, file);
    std::fwrite(&bits, 2, 1, file);
    std::fwrite("data", 1, 4, file);
    std::fwrite(&bytes, 4, 1, file);
    for (const float sample : heard) {
        const auto value = static_cast<int16_t>(std::lround(std::clamp(sample, -1.0f, 1.0f) * 32767.0f));
        std::fwrite(&value, 2, 1, file);
    }
    std::fclose(file);
}

// The program's window thread kept busy until stopped (below); nothing
// without a style.
struct BusyWindow;
BusyWindow *holdUpWindow();
void stopBusy(BusyWindow *busy);

// The bars of a run (after the first) not equal to the bit to any bar of
// the undisturbed run after its first: each run's first note starts the
// part from the loop's start, but the drummers vary it from bar to bar in
// a cycle that goes on from run to run; the first bar alone has no tail of
// a bar before.
std::vector<int> barsThatDiffer(const std::vector<float> &heard, const std::vector<float> &undisturbed)
{
    const auto span = [](const std::vector<float> &audio, int bar) {
        return audio.begin() + static_cast<std::ptrdiff_t>(bar * kTimelineBar);
    };
    std::vector<int> differ;
    for (int b = 1; b < kTimelineBars; ++b) {
        bool found = false;
        for (int r = 1; r < kTimelineBars && !found; ++r)
            found = std::equal(span(heard, b), span(heard, b + 1), span(undisturbed, r));
        if (!found)
            differ.push_back(b);
    }
    return differ;
}

int runTimeline(const std::string &dist, const std::string &waves, bool busyWindow, bool levelUnknown)
{
    int channel = -1;
    vst2::Effect *effect = launchProgram(dist, 100.0, &channel);
    if (!effect)
        return 2;
    std::vector<float> left(static_cast<size_t>(timelineBlock)), right(left.size());
    float *outputs[] = {left.data(), right.data()};
    // A bar's rest between the runs, at the host's pace, its transport
    // stopped.
    const auto rest = [&] {
        hostTime.flags = (hostTime.flags & ~vst2::kTimeTransportPlaying) | vst2::kTimeTransportChanged;
        double next = now();
        for (int64_t at = 0; at < kTimelineBar; at += timelineBlock) {
            effect->processReplacing(effect, nullptr, outputs, timelineBlock);
            hostTime.flags &= ~vst2::kTimeTransportChanged;
            next += static_cast<double>(timelineBlock) / kRate;
            waitUntil(next);
        }
    };
    // The part undisturbed: a bounce that says so, before the window is
    // held up.
    hostLevel = vst2::kProcessLevelOffline;
    const std::vector<float> undisturbed = playBars(effect, channel, false).left;
    if (!waves.empty())
        writeWave(waves + "-undisturbed.wav", undisturbed);
    rest();
    std::printf("%d-frame blocks; the host says %s\n", timelineBlock,
                levelUnknown ? "nothing of how it renders"
                             : "real time at its pace and off line in a bounce");
    std::unique_ptr<BusyWindow, void (*)(BusyWindow *)> busy(busyWindow ? holdUpWindow() : nullptr, stopBusy);
    int failures = 0;
    for (const bool paced : {true, false}) {
        hostLevel = levelUnknown ? vst2::kProcessLevelUnknown
                    : paced      ? vst2::kProcessLevelRealtime
                                 : vst2::kProcessLevelOffline;
        const BarsHeard heard = playBars(effect, channel, paced);
        printLags(heard.left, paced);
        Waits all;
        for (const Waits &w : heard.waits) {
            all.realTime += w.realTime;
            all.offLine += w.offLine;
        }
        const std::vector<int> differ = barsThatDiffer(heard.left, undisturbed);
        std::printf(
            "%s: %zu of %d bars differ from the undisturbed part; blocks given the real-time wait %u, "
            "the off-line wait %u\n",
            paced ? "at the pace of the blocks" : "as fast as the program answers", differ.size(),
            kTimelineBars - 1, all.realTime, all.offLine);
        for (const int b : differ)
            std::printf("  bar %d differs (its blocks: %u real-time waits, %u off-line)\n", b,
                        heard.waits[static_cast<size_t>(b)].realTime,
                        heard.waits[static_cast<size_t>(b)].offLine);
        if (all.realTime + all.offLine == 0) {
            std::fprintf(stderr, "the provider counted no waits: its benchmark entry is missing\n");
            ++failures;
        }
        if (!waves.empty())
            writeWave(waves + (paced ? "-paced.wav" : "-bounce.wav"), heard.left);
        rest();
    }
    busy.reset();
    effect->dispatcher(effect, vst2::effClose, 0, 0, nullptr, 0.0f);
    return failures ? 1 : 0;
}

// ---- the host's time per kind of news while the program's window is busy

// What a block of the news run carries from the host.
enum NewsKind { kPlain, kNoteNews, kStopNews, kStartNews, kTempoNews, kBendNews, kModNews, kNewsKinds };
const char *const kNewsNames[kNewsKinds] = {
    "no news of the host's (the bridge's repeated tempo in one block of eleven)",
    "a note switching the part",
    "a stop",
    "a start",
    "a tempo change",
    "a bend sweep's step",
    "a modulation sweep's step",
};

// The news run's schedule, in blocks of a cycle: a note at its start, a
// bend sweep, a modulation sweep, two tempo changes, a stop and a start.
constexpr int kNewsCycle = 400;
NewsKind newsOfBlock(int block)
{
    const int at = block % kNewsCycle;
    if (at == 0)
        return kNoteNews;
    if (at >= 40 && at < 72)
        return kBendNews;
    if (at >= 100 && at < 132)
        return kModNews;
    if (at == 160 || at == 330)
        return kTempoNews;
    if (at == 200)
        return kStopNews;
    if (at == 230)
        return kStartNews;
    return kPlain;
}

// The program's parts window, found through its hand-over window.
HWND programWindow(DWORD &thread)
{
    HWND running = FindWindowExA(HWND_MESSAGE, nullptr, "Quorvane.RunningProgram",
                                 "Quorvane.RunningProgram.Rallimoth Omvel");
    DWORD process = 0;
    thread = running ? GetWindowThreadProcessId(running, &process) : 0;
    struct Search {
        DWORD process;
        HWND found;
    } search{process, nullptr};
    if (process)
        EnumWindows(
            [](HWND window, LPARAM context) -> BOOL {
                auto *s = reinterpret_cast<Search *>(context);
                DWORD owner = 0;
                GetWindowThreadProcessId(window, &owner);
                char title[128] = {};
                GetWindowTextA(window, title, sizeof title);
                if (owner != s->process || !IsWindowVisible(window) || !std::strstr(title, "Rallimoth"))
                    return TRUE;
                s->found = window;
                return FALSE;
            },
            reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// Keeps the program's window thread busy while the host plays: in turn,
// Options > Playback... opened and left open a while, then cancelled, and
// (with a style file) the style handed to the program to load, as a second
// start of the program hands it.
struct BusyWindow {
    std::string style;
    std::atomic<bool> stop{false};
    int dialogs = 0, loads = 0;
    // Instead: the window thread held up 150 ms in every 600, as a long
    // step on it would, without a popup (under which no note starts its
    // part) or a load (which stops what plays).
    bool holdingUp = false;
    int holdUps = 0;
    std::thread thread;

    void run()
    {
        DWORD thread = 0;
        HWND parts = nullptr;
        for (int tries = 0; !parts && tries < 100 && !stop; ++tries, Sleep(50))
            parts = programWindow(thread);
        if (!parts) {
            std::fprintf(stderr, "the program's window was not found: nothing keeps it busy\n");
            return;
        }
        if (holdingUp) {
            holdUp(thread);
            return;
        }
        while (!stop) {
            PostMessageA(parts, WM_COMMAND, 32801 /* Options > Playback... */, 0);
            pause(1500);
            // The dialog, a window of the program's window thread.
            EnumThreadWindows(
                thread,
                [](HWND window, LPARAM context) -> BOOL {
                    char kind[16] = {}, title[32] = {};
                    GetClassNameA(window, kind, sizeof kind);
                    GetWindowTextA(window, title, sizeof title);
                    if (std::strcmp(kind, "#32770") == 0 && std::strcmp(title, "Playback") == 0 &&
                        IsWindowVisible(window)) {
                        PostMessageA(window, WM_COMMAND, IDCANCEL, 0);
                        ++*reinterpret_cast<int *>(context);
                    }
                    return TRUE;
                },
                reinterpret_cast<LPARAM>(&dialogs));
            pause(500);
            if (style.empty() || stop)
                continue;
            HWND running = FindWindowExA(HWND_MESSAGE, nullptr, "Quorvane.RunningProgram",
                                         "Quorvane.RunningProgram.Rallimoth Omvel");
            COPYDATASTRUCT data{0x514E4F56, static_cast<DWORD>(style.size()), style.data()};
            DWORD_PTR taken = 0;
            if (running &&
                SendMessageTimeoutA(running, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data), SMTO_BLOCK,
                                    5000, &taken) &&
                taken)
                ++loads;
            pause(1500);
        }
    }
    void holdUp(DWORD thread)
    {
        HANDLE window = OpenThread(THREAD_SUSPEND_RESUME, FALSE, thread);
        if (!window) {
            std::fprintf(stderr, "the program's window thread could not be held up\n");
            return;
        }
        while (!stop) {
            if (SuspendThread(window) != static_cast<DWORD>(-1)) {
                pause(150);
                ResumeThread(window);
                ++holdUps;
            }
            // Not a measure's part: the notes meet every phase of it.
            pause(450);
        }
        CloseHandle(window);
    }
    void pause(DWORD ms)
    {
        for (const double until = now() + ms / 1000.0; !stop && now() < until;)
            Sleep(20);
    }
};

BusyWindow *holdUpWindow()
{
    auto *busy = new BusyWindow;
    busy->holdingUp = true;
    busy->thread = std::thread([busy] { busy->run(); });
    return busy;
}

void stopBusy(BusyWindow *busy)
{
    if (!busy)
        return;
    busy->stop = true;
    busy->thread.join();
    std::printf("the program's window thread held up meanwhile %d times for 150 ms\n", busy->holdUps);
    delete busy;
}

constexpr int kNewsBlock = 256;

// The host plays paced 256-frame blocks at 120 beats a minute for the
// seconds given, the schedule's news in them, while the program's window
// thread is kept busy; per kind of news, the host's time inside the
// request that carried it.
int runNews(const std::string &dist, const std::string &style, int seconds)
{
    vst2::Effect *effect = launchProgram(dist, 120.0);
    if (!effect)
        return 2;
    BusyWindow busy;
    busy.style = style;
    std::thread busyThread([&busy] { busy.run(); });
    std::vector<double> times[kNewsKinds];
    std::vector<float> left(static_cast<size_t>(kNewsBlock)), right(left.size());
    float *outputs[] = {left.data(), right.data()};
    NoteList notes;
    const int blocks = seconds * kRate / kNewsBlock;
    for (auto &kind : times)
        kind.reserve(static_cast<size_t>(blocks));
    std::thread audio([&] {
        SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL);
        const double period = static_cast<double>(kNewsBlock) / kRate;
        double next = now();
        int sweep = 0;
        for (int b = 0; b < blocks; ++b) {
            const NewsKind kind = newsOfBlock(b);
            hostTime.flags &= ~vst2::kTimeTransportChanged;
            notes.note.deltaFrames = 0;
            bool events = true;
            switch (kind) {
            case kNoteNews:
                notes.note.midiData[0] = static_cast<char>(0x90);
                notes.note.midiData[1] = static_cast<char>(61 + (b / kNewsCycle) % 2); // parts 1 and 2
                notes.note.midiData[2] = 100;
                break;
            case kBendNews:
                notes.note.midiData[0] = static_cast<char>(0xE0);
                ++sweep;
                notes.note.midiData[1] = static_cast<char>((sweep * 37) & 0x7F);
                notes.note.midiData[2] = static_cast<char>(64 + (sweep % 32));
                break;
            case kModNews:
                notes.note.midiData[0] = static_cast<char>(0xB0);
                notes.note.midiData[1] = 1;
                notes.note.midiData[2] = static_cast<char>(++sweep % 128);
                break;
            case kTempoNews:
                hostTime.tempo = hostTime.tempo == 120.0 ? 121.0 : 120.0;
                events = false;
                break;
            case kStopNews:
                hostTime.flags =
                    (hostTime.flags & ~vst2::kTimeTransportPlaying) | vst2::kTimeTransportChanged;
                events = false;
                break;
            case kStartNews:
                hostTime.flags |= vst2::kTimeTransportPlaying | vst2::kTimeTransportChanged;
                events = false;
                break;
            default:
                events = false;
                break;
            }
            const double start = now();
            if (events)
                effect->dispatcher(effect, vst2::effProcessEvents, 0, 0, &notes.list, 0.0f);
            effect->processReplacing(effect, nullptr, outputs, kNewsBlock);
            times[kind].push_back(1e3 * (now() - start));
            hostTime.samplePos += kNewsBlock;
            hostTime.ppqPos += kNewsBlock * hostTime.tempo / (60.0 * kRate);
            next += period;
            waitUntil(next);
        }
    });
    audio.join();
    busy.stop = true;
    busyThread.join();
    std::printf(
        "host: 256-frame blocks at 120 beats a minute for %d s, paced; the program's window thread kept "
        "busy meanwhile: Options > Playback... opened %d times, a style loaded %d times\n",
        seconds, busy.dialogs, busy.loads);
    std::printf("the host's time inside the request that carried the news (period %.3f ms):\n",
                1e3 * kNewsBlock / kRate);
    for (int k = 0; k < kNewsKinds; ++k) {
        const Figures f = figures(times[k]);
        const auto over = std::count_if(times[k].begin(), times[k].end(), [](double t) { return t > 2.0; });
        std::printf("  %s: %zu blocks, median %.3f ms, 99th percentile %.3f ms, maximum %.3f ms, %ld over 2 "
                    "ms\n",
                    kNewsNames[k], times[k].size(), f.median, f.p99, f.max, static_cast<long>(over));
    }
    effect->dispatcher(effect, vst2::effClose, 0, 0, nullptr, 0.0f);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    const std::string line = GetCommandLineA();
    if (line.find(" -program") != std::string::npos) {
        OleInitialize(nullptr);
        const int result = runProgram(line);
        OleUninitialize();
        return result;
    }
    bool brief = false;
    for (int i = 1; i < argc; ++i)
        brief = brief || std::strcmp(argv[i], "--short") == 0;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--timeline") == 0) {
            bool busy = false, unknown = false;
            for (int j = i + 3; j < argc; ++j) {
                busy = busy || std::strcmp(argv[j], "busy") == 0;
                unknown = unknown || std::strcmp(argv[j], "unknown") == 0;
                if (std::strncmp(argv[j], "frames=", 7) == 0)
                    timelineBlock = std::clamp(std::atoi(argv[j] + 7), 32, 32768);
            }
            return runTimeline(argv[i + 1], i + 2 < argc ? argv[i + 2] : "", busy, unknown);
        }
        if (std::strcmp(argv[i], "--news") == 0)
            return runNews(argv[i + 1], i + 2 < argc ? argv[i + 2] : "",
                           i + 3 < argc ? std::atoi(argv[i + 3]) : 60);
    }
    return runHost(brief);
}
