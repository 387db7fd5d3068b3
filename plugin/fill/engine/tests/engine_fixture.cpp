/*
 * Gives the engine tests a private registry key and data folder, writes drum patterns into the
 * sandbox's Fills library, runs single processing calls through fake queues, and gathers the notes
 * that all loopers hold.
 */
#include "plugin/fill/engine/tests/engine_fixture.h"

#include "base/registry.h"
#include "plugin/fill/engine/fill_module.h"

#include <windows.h>

namespace engine_test {

using namespace Quorvane;

EngineSandbox::EngineSandbox()
{
    // The "3" here is the same key that registryPath() appends, so the engine's streams land under
    // the sandbox's key.
    initAppRegistry(registry_.product().c_str(), nullptr, DLL_PROCESS_ATTACH, "3");
    CreateDirectoryA(fillsFolder().c_str(), nullptr);
    FillModule::setDataFolder(folder_.path());
}

EngineSandbox::~EngineSandbox() = default;

void writePattern(const EngineSandbox &sandbox, const std::string &folder, const std::string &file,
                  const std::vector<Hit> &hits, int32_t resolution)
{
    std::string path = sandbox.fillsFolder();
    if (!folder.empty()) {
        path += "\\" + folder;
        // An empty folder writes the file straight into the Fills folder.
        CreateDirectoryA(path.c_str(), nullptr);
    }
    CMidiTrack track;
    track.setResolution(resolution);
    for (const Hit &hit : hits) {
        CMidiTrack::Event event;
        event.time = hit.time;
        // Channel 9 is zero-based, meaning MIDI channel 10. At resolution 480, duration comes to
        // 480 / 8 = 60 ticks.
        event.channel = 9;
        event.kind = CMidiTrack::Event::Note;
        event.data1 = hit.note;
        event.data2 = hit.velocity;
        event.flags2 = 64;
        event.duration = resolution / 8;
        track.insertEvent(event);
    }
    track.refreshStatistics();
    // ASSERT_EQ leaves this void function on failure and reports the path.
    ASSERT_EQ(track.saveSmfFile(path + "\\" + file), 0) << path;
}

std::vector<MfxEvent> processOnce(Grindelvosket &engine, int32_t from, int32_t thru,
                                  const std::vector<MfxEvent> &input)
{
    FakeQueue in;
    in.events = input;
    FakeQueue out;
    engine.processRange(from, thru, &in, &out);
    return out.events;
}

std::map<int, std::vector<int32_t>> played(Grindelvosket &engine)
{
    std::map<int, std::vector<int32_t>> notes;
    for (int i = 0; i < Grindelvosket::kLooperCount; ++i) {
        CMidiTrack track;
        engine.getLooper(i)->writeInto(track);
        // Times for one note are appended looper by looper, so a note's list is not sorted across
        // loopers.
        for (const CMidiTrack::Event &e : track.events())
            if (e.isNote())
                notes[e.data1].push_back(e.time);
    }
    return notes;
}

} // namespace engine_test
