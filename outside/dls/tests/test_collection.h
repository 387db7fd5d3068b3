// Collections in the DLS file format, their bytes written here field by
// field. The test collection: two instruments of bank 0 (program 0 "Test
// Ramp" on wave 0, with a volume attack in its articulation and its wave's
// own sample set-up, a loop from sample 8; program 1 "Test Square" on wave
// 1, with a set-up of its region's own, unity note 72) and two 16-bit mono
// waves. The writer's pieces build other collections, sound or damaged.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace dls_test {

// Wave 0: 16 samples 1000, 2000, ... 16000. Wave 1: 8000, -8000, 8000, -8000.
constexpr int16_t kRampStep = 1000;
constexpr int kRampLength = 16;
constexpr int16_t kSquare = 8000;
// The volume attack of "Test Ramp" in absolute time cents.
constexpr int32_t kRampAttack = -0x1234567;

enum class CueBase { Contents, ListHeader };

// The cues count from the pool's contents (after its list type), or from
// its list header, as some writers do.
std::vector<uint8_t> TestCollection(CueBase base = CueBase::Contents);

using Bytes = std::vector<uint8_t>;

void u16(Bytes &out, uint16_t value);
void u32(Bytes &out, uint32_t value);
// A chunk of the id around the data (padded to an even size), and a list.
Bytes chunk(const char *id, const Bytes &data);
Bytes list(const char *type, const std::vector<Bytes> &chunks);

struct Loop {
    uint32_t start;
    uint32_t length;
};
// "wsmp": the unity note, no tuning or attenuation, and a forward loop
// when given.
Bytes sample(uint16_t unity, std::optional<Loop> loop);

struct Format {
    uint16_t tag = 1; // PCM
    uint16_t channels = 1;
    uint32_t rate = 22050;
    uint16_t blockAlign = 2;
    uint16_t bits = 16;
};
Bytes pcm16(const std::vector<int16_t> &samples);
// A "wave" list: its format, a "wsmp" of unity note 64 with the loop when
// given, and its data.
Bytes wave(const Bytes &data, std::optional<Loop> loop = {}, const Format &format = {});
// A "rgn " list over all keys and velocities linking the cue, with a
// "wsmp" of its own when given.
Bytes region(uint32_t cue, std::optional<Bytes> ownSample = {});
// An "ins " list of bank 0 with its regions and name, and an articulation
// of one volume attack when asked.
Bytes instrument(uint32_t program, const char *name, const std::vector<Bytes> &regions, bool attack = false);
// The cues of waves laid one after another in the pool, from its contents.
std::vector<uint32_t> offsetsOf(const std::vector<Bytes> &waves);
// A "ptbl" chunk of the cues.
Bytes cueTable(const std::vector<uint32_t> &cues);
// The whole file: "colh", "lins" with the instruments, the cue table and
// "wvpl" with the waves.
Bytes collectionFile(const std::vector<Bytes> &instruments, const Bytes &cueTable,
                     const std::vector<Bytes> &waves);

// A collection of one instrument on a wave of the bytes whose data holds the
// list headers of more waves (waves in all), each running to its end: the
// cues of them all name about waves x bytes in a file of the bytes.
Bytes OverlappingWaves(size_t bytes, uint32_t waves);

} // namespace dls_test
