// Times what reading a long Standard MIDI File costs, as a file dropped on
// the fill drummer's pattern list or chosen in a dialog is read: one track
// of 32 MB and one of 64 MB (--short: 1 MB and 2 MB), then files of many
// short tracks, 32,767 and 65,535 of them (--short: 4,096 and 8,192), each
// read whole from the disk, then loaded as a track as a pattern is.
// Reading is linear when the second file of each pair takes about twice the
// first's time. Fails when a file does not read back whole or load.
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

// A format 1 file of count tracks, each a controller change and its end
// of track (16 bytes with the chunk's header); the last track plays a note.
std::string manyTracksFile(uint16_t count)
{
    std::string file = "MThd" + bigEndian(6, 4) + bigEndian(1, 2) + bigEndian(count, 2) + bigEndian(96, 2);
    file.reserve(file.size() + size_t(count) * 16);
    for (uint32_t i = 0; i < count; ++i) {
        const char status = i + 1 == count ? '\x90' : '\xB0';
        file += "MTrk" + bigEndian(8, 4) + std::string(1, '\0') + status + char(1) + char(i % 128) +
                std::string("\x00\xFF\x2F\x00", 4);
    }
    return file;
}

// The time of a whole read of the file, or a negative time when it did
// not read back whole: as many tracks as given, the last of the length
// given.
double timeRead(const std::string &path, int tracks, size_t lastLength)
{
    const double start = nowMs();
    SmfChunkList list;
    const int read = readSmfFile(list, path);
    const double took = nowMs() - start;
    if (read != SmfOk || countSmfChunks(list) != tracks || lastSmfChunk(list)->length != lastLength)
        return -1.0;
    return took;
}

// Reads the file and loads it as a track; the read's time, or a negative
// time when it failed.
double readAndLoad(const std::string &path, const std::string &bytes, const std::string &what, int tracks,
                   size_t lastLength)
{
    if (!testing_support::writeFile(path, bytes)) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return -1.0;
    }
    const double took = timeRead(path, tracks, lastLength);
    if (took < 0) {
        std::fprintf(stderr, "the file of %s did not read back whole\n", what.c_str());
        return -1.0;
    }
    const double start = nowMs();
    CMidiTrack track;
    if (track.loadSmfFile(path) != 0) {
        std::fprintf(stderr, "the file of %s did not load as a track\n", what.c_str());
        return -1.0;
    }
    std::printf("%s (%zu KB): read in %.1f ms, loaded as a track of %zu events in %.1f ms\n", what.c_str(),
                bytes.size() / 1024, took, track.getEventCount(), nowMs() - start);
    DeleteFileA(path.c_str());
    return took;
}

} // namespace

int main(int argc, char **argv)
{
    const bool quick = testing_support::shortRun(argc, argv);
    testing_support::TempFolder folder;

    const uint32_t sizes[] = {quick ? 1u : 32u, quick ? 2u : 64u};
    double times[2] = {};
    for (int i = 0; i < 2; ++i) {
        const std::string bytes = longFile(sizes[i]);
        times[i] = readAndLoad(folder.file("long" + std::to_string(sizes[i]) + ".mid"), bytes,
                               "one track of " + std::to_string(sizes[i]) + " MB", 1, bytes.size() - 22);
        if (times[i] < 0)
            return 1;
    }
    std::printf("twice the length took %.2f times as long\n", times[0] > 0 ? times[1] / times[0] : 0.0);

    const uint16_t counts[] = {uint16_t(quick ? 4096 : 32767), uint16_t(quick ? 8192 : 65535)};
    for (int i = 0; i < 2; ++i) {
        times[i] =
            readAndLoad(folder.file("tracks" + std::to_string(counts[i]) + ".mid"), manyTracksFile(counts[i]),
                        std::to_string(counts[i]) + " tracks", counts[i], 8);
        if (times[i] < 0)
            return 1;
    }
    std::printf("twice the tracks took %.2f times as long\n", times[0] > 0 ? times[1] / times[0] : 0.0);
    return 0;
}
