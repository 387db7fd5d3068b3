/*
 * Builds DLS collection files in memory from nested RIFF chunks. The integer writers append raw
 * values, chunk and list wrap a payload in an id and size, and the builders nest their outputs
 * bottom-up: sample, wave, region, instrument and cueTable feed collectionFile. The cues in the
 * "ptbl" are byte offsets into the wave pool, so TestCollection derives them from the finished
 * waves with offsetsOf. OverlappingWaves instead writes wave headers inside one wave's data, so
 * that their cues overlap.
 */
#include "outside/dls/tests/test_collection.h"

#include <cstring>
#include <string>

namespace dls_test {

namespace {

void put(Bytes &out, const void *data, size_t size)
{
    // Grows the buffer first and then copies into the new tail, so the value's bytes land in the
    // order the host stores them.
    const size_t at = out.size();
    out.resize(at + size);
    std::memcpy(out.data() + at, data, size);
}

void append(Bytes &out, const Bytes &more)
{
    out.insert(out.end(), more.begin(), more.end());
}

} // namespace

void u16(Bytes &out, uint16_t value)
{
    put(out, &value, 2);
}

void u32(Bytes &out, uint32_t value)
{
    put(out, &value, 4);
}

Bytes chunk(const char *id, const Bytes &data)
{
    Bytes out;
    // Layout: the 4-byte id, the unpadded size, the data, then one zero byte for odd sizes. For 3
    // data bytes that is 12 bytes in all, with the size field still 3.
    put(out, id, 4);
    u32(out, uint32_t(data.size()));
    append(out, data);
    if (data.size() & 1)
        out.push_back(0);
    return out;
}

Bytes list(const char *type, const std::vector<Bytes> &chunks)
{
    Bytes data;
    put(data, type, 4);
    for (const Bytes &c : chunks)
        append(data, c);
    // The list's size covers the 4-byte type plus every child chunk, padding included.
    return chunk("LIST", data);
}

Bytes sample(uint16_t unity, std::optional<Loop> loop)
{
    Bytes data;
    // The structure size of 20 counts itself, the unity note, fine tune, attenuation, options and
    // loop count (4+2+2+4+4+4).
    u32(data, 20);
    u16(data, unity);
    u16(data, 0);
    u32(data, 0);
    u32(data, 0);
    u32(data, loop ? 1 : 0);
    if (loop) {
        // One 16-byte loop record: its own size, loop type 0, then start and length in samples.
        u32(data, 16);
        u32(data, 0);
        u32(data, loop->start);
        u32(data, loop->length);
    }
    return chunk("wsmp", data);
}

Bytes pcm16(const std::vector<int16_t> &samples)
{
    Bytes data;
    put(data, samples.data(), samples.size() * 2);
    return data;
}

Bytes wave(const Bytes &data, std::optional<Loop> loop, const Format &format)
{
    Bytes fmt;
    u16(fmt, format.tag);
    u16(fmt, format.channels);
    u32(fmt, format.rate);
    // Average bytes per second is the rate times the block size; the defaults give 22050 × 2 =
    // 44100.
    u32(fmt, format.rate * format.blockAlign);
    u16(fmt, format.blockAlign);
    u16(fmt, format.bits);
    std::vector<Bytes> chunks = {chunk("fmt ", fmt)};
    if (loop)
        chunks.push_back(sample(64, loop));
    chunks.push_back(chunk("data", data));
    return list("wave", chunks);
}

Bytes region(uint32_t cue, std::optional<Bytes> ownSample)
{
    Bytes header;
    // Key range 0–127 and velocity range 0–127, then zero options and key group.
    for (uint16_t value : {0, 127, 0, 127, 0, 0})
        u16(header, value);
    Bytes link;
    u16(link, 0);
    u16(link, 0);
    // Options, phase group, channel 1, then the value written as the index into the cue table.
    u32(link, 1);
    u32(link, cue);
    std::vector<Bytes> chunks = {chunk("rgnh", header)};
    if (ownSample)
        chunks.push_back(*ownSample);
    chunks.push_back(chunk("wlnk", link));
    return list("rgn ", chunks);
}

Bytes instrument(uint32_t program, const char *name, const std::vector<Bytes> &regions, bool attack)
{
    Bytes header;
    // Region count, bank 0, then the program number.
    u32(header, uint32_t(regions.size()));
    u32(header, 0);
    u32(header, program);
    std::vector<Bytes> chunks = {chunk("insh", header), list("lrgn", regions)};
    if (attack) {
        Bytes art;
        // An "art1" of size 8 holding one connection block.
        u32(art, 8);
        u32(art, 1);
        u16(art, 0);     // no source
        u16(art, 0);     // no control
        u16(art, 0x206); // volume attack
        u16(art, 0);
        u32(art, uint32_t(kRampAttack));
        chunks.push_back(list("lart", {chunk("art1", art)}));
    }
    // The name keeps its terminating zero, and chunk pads it when that makes the length odd.
    Bytes text(name, name + std::strlen(name) + 1);
    chunks.push_back(list("INFO", {chunk("INAM", text)}));
    return list("ins ", chunks);
}

std::vector<uint32_t> offsetsOf(const std::vector<Bytes> &waves)
{
    std::vector<uint32_t> offsets;
    // Each wave's offset is the sum of the sizes before it. Sizes 120 and 52 give {0, 120}.
    uint32_t at = 0;
    for (const Bytes &w : waves) {
        offsets.push_back(at);
        at += uint32_t(w.size());
    }
    return offsets;
}

Bytes cueTable(const std::vector<uint32_t> &cues)
{
    Bytes table;
    // Structure size 8, the cue count, then one 32-bit offset per cue.
    u32(table, 8);
    u32(table, uint32_t(cues.size()));
    for (const uint32_t cue : cues)
        u32(table, cue);
    return chunk("ptbl", table);
}

Bytes collectionFile(const std::vector<Bytes> &instruments, const Bytes &cues,
                     const std::vector<Bytes> &waves)
{
    Bytes count;
    u32(count, uint32_t(instruments.size()));
    Bytes file;
    put(file, "DLS ", 4);
    // The cue table arrives already wrapped as a chunk, so it is appended as it stands.
    for (const Bytes &c : {chunk("colh", count), list("lins", instruments), cues, list("wvpl", waves)})
        append(file, c);
    return chunk("RIFF", file);
}

Bytes OverlappingWaves(size_t bytes, uint32_t waves)
{
    // 8 + 4 + 24 + 8: list header and type, a 16-byte "fmt " chunk with its header, and the "data"
    // chunk header. The outer wave has no "wsmp", so its data also starts 44 bytes into the pool.
    constexpr uint32_t kHeader = 44; // "LIST", size, "wave", "fmt " chunk, "data" header
    Bytes data(bytes, 0);
    std::vector<uint32_t> cues = {0};
    // Header i sits at data offset (i - 1) × 44, so bytes must be at least (waves - 1) × 44 for
    // the copies to fit.
    for (uint32_t i = 1; i < waves; ++i) {
        const uint32_t at = (i - 1) * kHeader;
        Bytes nested;
        const auto text = [&](const char *id) { nested.insert(nested.end(), id, id + 4); };
        text("LIST");
        // Both sizes are chosen so that each nested list ends exactly where the outer data ends.
        // With bytes 1000 and waves 3: headers at 0 and 44, list sizes 992 and 948, data sizes 956
        // and 912, cues {0, 44, 88}.
        u32(nested, uint32_t(bytes) - at - 8);
        text("wave");
        text("fmt ");
        u32(nested, 16);
        u16(nested, 1);
        u16(nested, 1);
        u32(nested, 22050);
        u32(nested, 44100);
        u16(nested, 2);
        u16(nested, 16);
        text("data");
        u32(nested, uint32_t(bytes) - at - kHeader);
        std::memcpy(data.data() + at, nested.data(), nested.size());
        cues.push_back(kHeader + at);
    }
    return collectionFile({instrument(0, "Over", {region(0)})}, cueTable(cues), {wave(data)});
}

std::vector<uint8_t> TestCollection(CueBase base)
{
    std::vector<int16_t> ramp, square;
    for (int i = 1; i <= kRampLength; ++i)
        ramp.push_back(int16_t(i * kRampStep));
    for (int i = 0; i < 4; ++i)
        square.push_back(i % 2 ? -kSquare : kSquare);
    // Wave 0 takes 120 bytes (12 list header and type, 24 format, 44 wsmp with loop, 40 data) and
    // wave 1 takes 52, so the cues are {0, 120}.
    const std::vector<Bytes> waves = {wave(pcm16(ramp), Loop{8, 8}), wave(pcm16(square))};
    std::vector<uint32_t> cues = offsetsOf(waves);
    // The 12 bytes of the pool's "LIST", size and "wvpl" type shift the cues to {12, 132}.
    if (base == CueBase::ListHeader)
        for (uint32_t &cue : cues)
            cue += 12;
    return collectionFile({instrument(0, "Test Ramp", {region(0)}, true),
                           instrument(1, "Test Square", {region(1, sample(72, std::nullopt))})},
                          cueTable(cues), waves);
}

} // namespace dls_test
