// Times what reading a long Standard MIDI File costs, as a file dropped on
// the fill drummer's pattern list or chosen in a dialog is read: one track
// of 32 MB and one of 64 MB (--short: 1 MB and 2 MB), each read whole from
// the disk, then loaded as a track as a pattern is. Reading is linear in
// the file's length when the second file takes about twice the first's
// time. Fails when a file does not read back whole or load.
// usage: smf_read_benchmark [--short]
#include "plugin/framework/midi/midi_track.h"
#include "plugin/framework/midi/smf_chunks.h"
#include "testing/benchmark_options.h"
#include "testing/sandbox.h"

#include <windows.h>

#include <cstdio>
#include <string>

using namespace Quorvane;

using testing_support::nowMs;

namespace {

std::string bigEndian(uint32_t value, int bytes)
{
    std::string out;
    for (int i = bytes - 1; i >= 0; --i)
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
    return out;
}

// A format 0 file whose one track holds controller changes, four bytes
// each, up to about megabytes MB, and its end of track.
std::string longFile(uint32_t megabytes)
{
    const uint32_t events = megabytes * 1024 * 1024 / 4;
    std::string body;
    body.reserve(size_t(events) * 4 + 4);
    for (uint32_t i = 0; i < events; ++i) {
        body += std::string("\x00\xB0\x01", 3);
        body += static_cast<char>(i % 128);
    }
    body += std::string("\x00\xFF\x2F\x00", 4);
    return "MThd" + bigEndian(6, 4) + bigEndian(0, 2) + bigEndian(1, 2) + bigEndian(96, 2) + "MTrk" +
           bigEndian(static_cast<uint32_t>(body.size()), 4) + body;
}

// The time of a whole read of the file, or a negative time when it did
// not read back whole.
double timeRead(const std::string &path, size_t trackLength)
{
    const double start = nowMs();
    SmfChunkList list;
    const int read = readSmfFile(list, path);
    const double took = nowMs() - start;
    if (read != SmfOk || !list.first || list.first->length != trackLength)
        return -1.0;
    return took;
}

} // namespace

int main(int argc, char **argv)
{
    const bool quick = testing_support::shortRun(argc, argv);
    const uint32_t sizes[] = {quick ? 1u : 32u, quick ? 2u : 64u};
    testing_support::TempFolder folder;
    double times[2] = {};
    for (int i = 0; i < 2; ++i) {
        const std::string bytes = longFile(sizes[i]);
        const std::string path = folder.file("long" + std::to_string(sizes[i]) + ".mid");
        if (!testing_support::writeFile(path, bytes)) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            return 1;
        }
        times[i] = timeRead(path, bytes.size() - 22);
        if (times[i] < 0) {
            std::fprintf(stderr, "the %u MB file did not read back whole\n", sizes[i]);
            return 1;
        }
        const double start = nowMs();
        CMidiTrack track;
        if (track.loadSmfFile(path) != 0) {
            std::fprintf(stderr, "the %u MB file did not load as a track\n", sizes[i]);
            return 1;
        }
        std::printf("one track of %u MB: read in %.1f ms, loaded as a track of %zu events in %.1f ms\n",
                    sizes[i], times[i], track.getEventCount(), nowMs() - start);
        DeleteFileA(path.c_str());
    }
    std::printf("twice the length took %.2f times as long\n", times[0] > 0 ? times[1] / times[0] : 0.0);
    return 0;
}
