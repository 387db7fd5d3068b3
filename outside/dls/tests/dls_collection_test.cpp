// The collection file read from its bytes, and the blocks a synthesizer is
// handed for it, against the test collection written field by field.
#include "outside/dls/dls_collection.h"
#include "outside/dls/dls_download.h"
#include "outside/dls/tests/test_collection.h"
#include "testing/realtime_counters.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <tuple>
#include <utility>

using namespace dls_test;

namespace {

TEST(DlsCollection, ReadsTheInstrumentsAndTheirWaves)
{
    for (const CueBase base : {CueBase::Contents, CueBase::ListHeader}) {
        SCOPED_TRACE(base == CueBase::Contents ? "cues from the pool's contents"
                                               : "cues from its list header");
        const std::vector<uint8_t> bytes = TestCollection(base);
        DlsCollection collection;
        ASSERT_TRUE(ReadDlsCollection(bytes.data(), bytes.size(), collection));
        ASSERT_EQ(collection.instruments.size(), 2u);
        const DlsInstrument &ramp = collection.instruments[0];
        EXPECT_EQ(ramp.name, "Test Ramp");
        EXPECT_EQ(ramp.locale.ulInstrument, 0u);
        ASSERT_EQ(ramp.regions.size(), 1u);
        EXPECT_EQ(ramp.regions[0].link.ulTableIndex, 0u);
        EXPECT_FALSE(ramp.regions[0].hasSample);
        ASSERT_TRUE(ramp.hasArticulation);
        ASSERT_EQ(ramp.connections.size(), 1u);
        EXPECT_EQ(ramp.connections[0].usDestination, 0x206);
        EXPECT_EQ(ramp.connections[0].lScale, kRampAttack);
        const DlsInstrument &square = collection.instruments[1];
        EXPECT_EQ(square.name, "Test Square");
        EXPECT_EQ(square.locale.ulInstrument, 1u);
        ASSERT_EQ(square.regions.size(), 1u);
        EXPECT_TRUE(square.regions[0].hasSample);
        EXPECT_EQ(square.regions[0].sample.usUnityNote, 72);
        EXPECT_EQ(square.regions[0].link.ulTableIndex, 1u);

        ASSERT_EQ(collection.waves.size(), 2u);
        const DlsWave &first = collection.waves[0];
        EXPECT_EQ(first.format.nSamplesPerSec, 22050u);
        EXPECT_EQ(first.format.wBitsPerSample, 16);
        ASSERT_EQ(first.data.size(), size_t(2 * kRampLength));
        int16_t sample;
        std::memcpy(&sample, first.data.data() + 2, 2);
        EXPECT_EQ(sample, 2 * kRampStep);
        ASSERT_TRUE(first.hasSample);
        EXPECT_EQ(first.sample.usUnityNote, 64);
        ASSERT_TRUE(first.hasLoop);
        EXPECT_EQ(first.loop.ulStart, 8u);
        EXPECT_EQ(collection.waves[1].data.size(), 8u);
    }
}

// Whatever is cut off a collection, or a file of another kind, reads as
// nothing and never reads past the bytes.
TEST(DlsCollection, DamagedBytesReadAsNothing)
{
    const std::vector<uint8_t> whole = TestCollection();
    for (size_t size = 0; size < whole.size(); ++size) {
        std::vector<uint8_t> cut(whole.begin(), whole.begin() + long(size));
        DlsCollection collection;
        EXPECT_FALSE(ReadDlsCollection(cut.data(), cut.size(), collection)) << size << " bytes";
    }
    std::vector<uint8_t> wave = whole;
    std::memcpy(wave.data() + 8, "WAVE", 4);
    DlsCollection collection;
    EXPECT_FALSE(ReadDlsCollection(wave.data(), wave.size(), collection));
    EXPECT_FALSE(ReadDlsCollection(nullptr, 0, collection));
}

// The chunk with another size in its header than the data it carries.
Bytes resized(Bytes c, uint32_t size)
{
    std::memcpy(c.data() + 4, &size, 4);
    return c;
}

Bytes words(std::initializer_list<uint32_t> values)
{
    Bytes out;
    for (const uint32_t value : values)
        u32(out, value);
    return out;
}

// "insh": the regions it counts, bank 0, the program.
Bytes instrumentHeader(uint32_t regions, uint32_t program)
{
    return chunk("insh", words({regions, 0, program}));
}

// "rgnh" over all keys and velocities, and "wlnk" to the cue.
Bytes regionHeader()
{
    Bytes header;
    for (const uint16_t value : {0, 127, 0, 127, 0, 0})
        u16(header, value);
    return chunk("rgnh", header);
}

Bytes waveLink(uint32_t cue)
{
    Bytes link;
    u16(link, 0);
    u16(link, 0);
    u32(link, 1);
    u32(link, cue);
    return chunk("wlnk", link);
}

// A region of the chunks given between its header and its link to cue 0.
Bytes regionWith(const std::vector<Bytes> &middle)
{
    std::vector<Bytes> chunks = {regionHeader()};
    chunks.insert(chunks.end(), middle.begin(), middle.end());
    chunks.push_back(waveLink(0));
    return list("rgn ", chunks);
}

// "art1" of a header of the size, counting connections, holding held of them.
Bytes articulation(uint32_t headerSize, uint32_t counted, uint32_t held)
{
    Bytes data = words({headerSize, counted});
    for (uint32_t i = 0; i < held; ++i) {
        u16(data, 0);
        u16(data, 0);
        u16(data, 0x206);
        u16(data, 0);
        u32(data, 0);
    }
    return list("lart", {chunk("art1", data)});
}

// "wsmp" of a header of the size, counting loops, holding held of them.
Bytes sampleSetUp(uint32_t headerSize, uint32_t counted, uint32_t held)
{
    Bytes data = words({headerSize, 60, 0, 0, counted});
    for (uint32_t i = 0; i < held; ++i) {
        const Bytes loop = words({16, 0, 0, 2});
        data.insert(data.end(), loop.begin(), loop.end());
    }
    return chunk("wsmp", data);
}

// A 16-bit mono "wave" list of the chunks between its format and its data.
Bytes waveWith(const std::vector<Bytes> &middle, const Bytes &data)
{
    Bytes fmt = words({0x00010001, 22050, 44100});
    u16(fmt, 2);
    u16(fmt, 16);
    std::vector<Bytes> chunks = {chunk("fmt ", fmt)};
    chunks.insert(chunks.end(), middle.begin(), middle.end());
    chunks.push_back(data);
    return list("wave", chunks);
}

// A sound collection of two instruments on two waves, laid out piece by
// piece so that each case damages one piece.
struct Pieces {
    Pieces()
    {
        waves = {wave(pcm16({1, 2, 3, 4}), Loop{0, 4}), wave(pcm16({5, 6, 7, 8}))};
        cues = offsetsOf(waves);
        instruments = {instrument(0, "Wave's", {region(0)}, true),
                       instrument(1, "Own", {region(1, sample(60, Loop{0, 2}))})};
    }
    Bytes file() const
    {
        std::vector<Bytes> chunks;
        if (headed)
            chunks.push_back(chunk("colh", words({instrumentCount})));
        chunks.push_back(list("lins", instruments));
        chunks.push_back(table ? *table : cueTable(cues));
        chunks.push_back(list("wvpl", waves));
        Bytes body = {'D', 'L', 'S', ' '};
        for (const Bytes &c : chunks)
            body.insert(body.end(), c.begin(), c.end());
        return chunk("RIFF", body);
    }
    uint32_t poolSize() const
    {
        uint32_t size = 0;
        for (const Bytes &w : waves)
            size += uint32_t(w.size());
        return size;
    }

    bool headed = true;
    uint32_t instrumentCount = 2;
    std::vector<Bytes> instruments;
    std::vector<uint32_t> cues;
    std::optional<Bytes> table; // in place of the cue table of the cues
    std::vector<Bytes> waves;
};

// A collection damaged in any one of its pieces (a size past its parent, a
// count more or less than the data holds, a cue past the pool or beside a
// wave, a wave link past the cues) is refused as damaged, and nothing of
// it is kept.
TEST(DlsCollection, ADamagedPieceOfAnyKindRefusesTheCollection)
{
    struct Case {
        const char *what;
        std::function<void(Pieces &)> damage;
    };
    const Case cases[] = {
        // sizes past their parent
        {"an instrument past the instruments' list",
         [](Pieces &p) { p.instruments[1] = resized(p.instruments[1], uint32_t(p.instruments[1].size())); }},
        {"a region past its instrument's region list",
         [](Pieces &p) {
             p.instruments[0] =
                 list("ins ", {instrumentHeader(1, 0), list("lrgn", {resized(region(0), 0x100)})});
         }},
        {"a wave link past its region",
         [](Pieces &p) {
             const Bytes region = list("rgn ", {regionHeader(), resized(waveLink(0), 13)});
             p.instruments[0] = list("ins ", {instrumentHeader(1, 0), list("lrgn", {region})});
         }},
        {"an articulation chunk past its list",
         [](Pieces &p) {
             p.instruments[0] = list("ins ", {instrumentHeader(1, 0), list("lrgn", {region(0)}),
                                              list("lart", {resized(chunk("art1", words({8, 0})), 9)})});
         }},
        {"an instrument's name past its information list",
         [](Pieces &p) {
             p.instruments[0] = list("ins ", {instrumentHeader(1, 0), list("lrgn", {region(0)}),
                                              list("INFO", {resized(chunk("INAM", Bytes{'A', 0}), 4)})});
         }},
        {"a wave past the pool",
         [](Pieces &p) { p.waves[1] = resized(p.waves[1], uint32_t(p.waves[1].size())); }},
        {"a wave's data past its wave",
         [](Pieces &p) {
             p.waves[1] = waveWith({}, resized(chunk("data", pcm16({5, 6, 7, 8})), 10));
         }},
        // counts more or less than the data holds
        {"the collection's header counting one instrument more", [](Pieces &p) { p.instrumentCount = 3; }},
        {"the collection's header counting one instrument less", [](Pieces &p) { p.instrumentCount = 1; }},
        {"no collection header", [](Pieces &p) { p.headed = false; }},
        {"an instrument's header counting one region more",
         [](Pieces &p) {
             p.instruments[0] = list("ins ", {instrumentHeader(2, 0), list("lrgn", {region(0)})});
         }},
        {"an instrument's header counting a region it does not hold",
         [](Pieces &p) {
             p.instruments[0] = list("ins ", {instrumentHeader(1, 0), list("lrgn", {})});
         }},
        {"an instrument's header counting one region less",
         [](Pieces &p) {
             p.instruments[0] = list("ins ", {instrumentHeader(1, 0), list("lrgn", {region(0), region(1)})});
         }},
        {"an articulation counting one connection more than it holds",
         [](Pieces &p) {
             p.instruments[0] =
                 list("ins ", {instrumentHeader(1, 0), list("lrgn", {region(0)}), articulation(8, 2, 1)});
         }},
        {"an articulation's header past its chunk",
         [](Pieces &p) {
             p.instruments[0] =
                 list("ins ", {instrumentHeader(1, 0), list("lrgn", {region(0)}), articulation(64, 1, 1)});
         }},
        {"a region's articulation counting one connection more",
         [](Pieces &p) {
             p.instruments[0] =
                 list("ins ", {instrumentHeader(1, 0), list("lrgn", {regionWith({articulation(8, 1, 0)})})});
         }},
        {"a region's sample set-up counting a loop it does not hold",
         [](Pieces &p) {
             p.instruments[0] =
                 list("ins ", {instrumentHeader(1, 0), list("lrgn", {regionWith({sampleSetUp(20, 1, 0)})})});
         }},
        {"a region's sample set-up's header past its chunk",
         [](Pieces &p) {
             p.instruments[0] =
                 list("ins ", {instrumentHeader(1, 0), list("lrgn", {regionWith({sampleSetUp(40, 0, 0)})})});
         }},
        {"a wave's sample set-up counting two loops, holding one",
         [](Pieces &p) {
             p.waves[1] = waveWith({sampleSetUp(20, 2, 1)}, chunk("data", pcm16({5, 6, 7, 8})));
         }},
        {"the cue table counting one cue more than it holds",
         [](Pieces &p) {
             p.table = chunk("ptbl", words({8, 3, p.cues[0], p.cues[1]}));
         }},
        {"the cue table's header past its chunk",
         [](Pieces &p) {
             p.table = chunk("ptbl", words({20, 2, p.cues[0], p.cues[1]}));
         }},
        // cues past the pool or beside its waves
        {"a cue past the pool", [](Pieces &p) { p.cues[1] = p.poolSize() + 8; }},
        {"a cue at the pool's end", [](Pieces &p) { p.cues[1] = p.poolSize(); }},
        {"a cue of 2^32 - 1", [](Pieces &p) { p.cues[1] = 0xFFFFFFFF; }},
        {"a cue into a wave's middle", [](Pieces &p) { p.cues[1] = p.cues[1] + 20; }},
        // wave links past the cues
        {"a region linking the cue one past the last",
         [](Pieces &p) { p.instruments[1] = instrument(1, "Past", {region(2)}); }},
        {"a region linking cue 2^32 - 1",
         [](Pieces &p) { p.instruments[1] = instrument(1, "Far", {region(0xFFFFFFFF)}); }},
    };
    {
        const Bytes sound = Pieces().file();
        DlsCollection collection;
        ASSERT_TRUE(ReadDlsCollection(sound.data(), sound.size(), collection))
            << "the pieces make a collection";
        ASSERT_EQ(collection.instruments.size(), 2u);
        ASSERT_EQ(collection.waves.size(), 2u);
    }
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Pieces pieces;
        c.damage(pieces);
        const Bytes bytes = pieces.file();
        DlsCollection collection;
        DlsRefusal why = DlsRefusal::None;
        EXPECT_FALSE(ReadDlsCollection(bytes.data(), bytes.size(), collection, &why));
        EXPECT_EQ(why, DlsRefusal::Damaged);
        EXPECT_TRUE(collection.instruments.empty());
        EXPECT_TRUE(collection.waves.empty());
    }
}

// A region links a cue of the pool table by its index: the last cue is
// played, the one past it is refused.
TEST(DlsCollection, ARegionLinkingTheCueOnePastTheLastIsRefused)
{
    const std::vector<Bytes> waves = {wave(pcm16({1, 2})), wave(pcm16({3, 4})), wave(pcm16({5, 6}))};
    const Bytes cues = cueTable(offsetsOf(waves));
    DlsCollection collection;
    const Bytes last = collectionFile({instrument(0, "Last", {region(2)})}, cues, waves);
    ASSERT_TRUE(ReadDlsCollection(last.data(), last.size(), collection));
    EXPECT_EQ(collection.instruments[0].regions[0].wave, 2u);

    const Bytes past = collectionFile({instrument(0, "Past", {region(3)})}, cues, waves);
    DlsRefusal why = DlsRefusal::None;
    EXPECT_FALSE(ReadDlsCollection(past.data(), past.size(), collection, &why));
    EXPECT_EQ(why, DlsRefusal::Damaged);
    EXPECT_TRUE(collection.instruments.empty());
}

// A wave without one whole frame of samples gives the synthesizer nothing
// to play: its collection is damaged.
TEST(DlsCollection, AWaveWithoutAWholeFrameIsDamaged)
{
    for (const size_t bytes : {0, 1}) {
        SCOPED_TRACE(std::to_string(bytes) + " bytes of 16-bit samples");
        const Bytes file =
            collectionFile({instrument(0, "Empty", {region(0)})}, cueTable({0}), {wave(Bytes(bytes, 0x40))});
        DlsCollection collection;
        DlsRefusal why = DlsRefusal::None;
        EXPECT_FALSE(ReadDlsCollection(file.data(), file.size(), collection, &why));
        EXPECT_EQ(why, DlsRefusal::Damaged);
        EXPECT_TRUE(collection.waves.empty());
    }
}

// Waves first (ids 1 and 2), then the instruments (3 and 4); a region's
// wave link names its wave's download id.
TEST(DlsDownloads, BlocksNameTheirWavesByDownloadId)
{
    const std::vector<uint8_t> bytes = TestCollection();
    DlsCollection collection;
    ASSERT_TRUE(ReadDlsCollection(bytes.data(), bytes.size(), collection));
    std::vector<DlsDownload> downloads;
    ASSERT_TRUE(BuildDownloads(collection, 1, downloads));
    ASSERT_EQ(downloads.size(), 4u);
    const auto at = [](DlsDownload &download, ULONG index) {
        const auto *base = static_cast<const uint8_t *>(download.data());
        ULONG offset;
        std::memcpy(&offset, base + sizeof(DMUS_DOWNLOADINFO) + index * sizeof(ULONG), sizeof offset);
        EXPECT_EQ(offset % 8, 0u) << "structures stand 8-byte aligned";
        return base + offset;
    };

    const DMUS_DOWNLOADINFO &wave = downloads[0].info();
    EXPECT_EQ(wave.dwDLType, DWORD(DMUS_DOWNLOADINFO_WAVE));
    EXPECT_EQ(wave.dwDLId, 1u);
    ASSERT_EQ(wave.dwNumOffsetTableEntries, 2u);
    const auto *head = reinterpret_cast<const DMUS_WAVE *>(at(downloads[0], 0));
    EXPECT_EQ(head->WaveformatEx.nSamplesPerSec, 22050u);
    ASSERT_EQ(head->ulWaveDataIdx, 1u);
    const auto *data = reinterpret_cast<const DMUS_WAVEDATA *>(at(downloads[0], 1));
    ASSERT_EQ(data->cbSize, ULONG(2 * kRampLength));
    int16_t last;
    std::memcpy(&last, data->byData + 2 * (kRampLength - 1), 2);
    EXPECT_EQ(last, kRampLength * kRampStep);
    EXPECT_EQ(downloads[1].info().dwDLId, 2u);

    const DMUS_DOWNLOADINFO &ramp = downloads[2].info();
    EXPECT_EQ(ramp.dwDLType, DWORD(DMUS_DOWNLOADINFO_INSTRUMENT));
    EXPECT_EQ(ramp.dwDLId, 3u);
    ASSERT_EQ(ramp.dwNumOffsetTableEntries, 4u) << "instrument, articulation, its parameters, region";
    EXPECT_EQ(ramp.cbSize, downloads[2].words.size() * 8);
    const auto *instrument = reinterpret_cast<const DMUS_INSTRUMENT *>(at(downloads[2], 0));
    EXPECT_EQ(instrument->ulPatch, 0u);
    EXPECT_EQ(instrument->ulFlags, ULONG(DMUS_INSTRUMENT_GM_INSTRUMENT));
    ASSERT_EQ(instrument->ulGlobalArtIdx, 1u);
    const auto *articulation = reinterpret_cast<const DMUS_ARTICULATION *>(at(downloads[2], 1));
    ASSERT_EQ(articulation->ulArt1Idx, 2u);
    const auto *parameters = reinterpret_cast<const DMUS_ARTICPARAMS *>(at(downloads[2], 2));
    EXPECT_EQ(parameters->VolEG.tcAttack, kRampAttack);
    EXPECT_EQ(parameters->VolEG.ptSustain, 1000 * 65536) << "what the file leaves out: full sustain";
    ASSERT_EQ(instrument->ulFirstRegionIdx, 3u);
    const auto *region = reinterpret_cast<const DMUS_REGION *>(at(downloads[2], 3));
    EXPECT_EQ(region->WaveLink.ulTableIndex, 1u);
    EXPECT_EQ(region->RangeKey.usHigh, 127);
    EXPECT_EQ(region->ulNextRegionIdx, 0u);
    EXPECT_EQ(region->WSMP.usUnityNote, 64) << "the wave's own set-up";
    ASSERT_EQ(region->WSMP.cSampleLoops, 1u);
    EXPECT_EQ(region->WLOOP[0].ulStart, 8u);
    EXPECT_EQ(region->WLOOP[0].ulLength, 8u);

    const auto *square = reinterpret_cast<const DMUS_INSTRUMENT *>(at(downloads[3], 0));
    EXPECT_EQ(square->ulPatch, 1u);
    EXPECT_EQ(square->ulGlobalArtIdx, 0u);
    const auto *own = reinterpret_cast<const DMUS_REGION *>(at(downloads[3], square->ulFirstRegionIdx));
    EXPECT_EQ(own->WaveLink.ulTableIndex, 2u);
    EXPECT_EQ(own->WSMP.usUnityNote, 72);
    EXPECT_EQ(own->WSMP.cSampleLoops, 0u);
}

TEST(DlsDownloads, APatchCarriesBankAndDrumFlag)
{
    EXPECT_EQ(PatchOf({0x80000000u | (3u << 8) | 5u, 42}), 0x8003052Au);
    EXPECT_EQ(PatchOf({0, 127}), 127u);
}

// A 16-bit wave of the bytes, its samples counting up.
Bytes countingWave(size_t bytes)
{
    std::vector<int16_t> samples(bytes / 2);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = int16_t(i);
    return wave(pcm16(samples));
}

// Cues naming one wave share it, read in place from the file's bytes and
// downloaded once: many cues of one large wave take no more than the wave.
TEST(DlsCollection, CuesNamingOneWaveShareIt)
{
    constexpr size_t kWaveBytes = 2 << 20;
    constexpr uint32_t kCues = 4096; // 8 GB were each cue's wave its own
    const Bytes large = countingWave(kWaveBytes);
    const Bytes small = countingWave(8);
    std::vector<uint32_t> cues(kCues, 0);
    cues[kCues / 2] = uint32_t(large.size());
    const Bytes bytes =
        collectionFile({instrument(0, "First", {region(0)}), instrument(1, "Middle", {region(kCues / 2)}),
                        instrument(2, "Last", {region(kCues - 1)})},
                       cueTable(cues), {large, small});
    DlsCollection collection;
    DlsRefusal why = DlsRefusal::Damaged;
    ASSERT_TRUE(ReadDlsCollection(bytes.data(), bytes.size(), collection, &why));
    EXPECT_EQ(why, DlsRefusal::None);
    ASSERT_EQ(collection.waves.size(), 2u);
    const DlsWave &shared = collection.waves[0];
    ASSERT_EQ(shared.data.size(), kWaveBytes);
    EXPECT_TRUE(shared.data.data() > bytes.data() && shared.data.data() < bytes.data() + bytes.size())
        << "the samples stay in the file's bytes";
    EXPECT_EQ(collection.instruments[0].regions[0].wave, 0u);
    EXPECT_EQ(collection.instruments[1].regions[0].wave, 1u);
    EXPECT_EQ(collection.instruments[2].regions[0].wave, 0u);

    std::vector<DlsDownload> downloads;
    ASSERT_TRUE(BuildDownloads(collection, 1, downloads));
    ASSERT_EQ(downloads.size(), 5u) << "two waves and three instruments";
    const auto entry = [&](size_t download, ULONG index) {
        const auto *base = static_cast<const uint8_t *>(downloads[download].data());
        ULONG offset;
        std::memcpy(&offset, base + sizeof(DMUS_DOWNLOADINFO) + index * sizeof(ULONG), sizeof offset);
        return base + offset;
    };
    const auto linked = [&](size_t download) {
        const auto *instrument = reinterpret_cast<const DMUS_INSTRUMENT *>(entry(download, 0));
        return reinterpret_cast<const DMUS_REGION *>(entry(download, instrument->ulFirstRegionIdx))
            ->WaveLink.ulTableIndex;
    };
    EXPECT_EQ(linked(2), 1u);
    EXPECT_EQ(linked(3), 2u);
    EXPECT_EQ(linked(4), 1u);
}

// A wave whose list begins in the data of the wave before it, and runs on
// into the bytes after that wave.
Bytes waveRunningIntoTheNext()
{
    const Bytes next = wave(pcm16({5, 6, 7, 8}));
    constexpr size_t kInside = 20; // of the next wave's bytes in the first's data
    std::vector<int16_t> samples = {1, 2, 3, 4};
    samples.resize(samples.size() + kInside / 2);
    Bytes data = pcm16(samples);
    std::memcpy(data.data() + data.size() - kInside, next.data(), kInside);
    const Bytes first = wave(data);
    const Bytes rest(next.begin() + kInside, next.end());
    // The cue names the copy of the next wave's list header at the end of
    // the first wave's data.
    const uint32_t nested = uint32_t(first.size() - kInside);
    return collectionFile({instrument(0, "First", {region(0)}), instrument(1, "Next", {region(1)})},
                          cueTable({0, nested}), {first, rest});
}

// Waves whose lists overlap in the pool (one nested in another's data, or
// running into the next) are a damaged file: read, they would make one
// file's bytes many times over in the synthesizer, which takes each wave
// whole. A file of 300 KB whose cues name 4,000 waves nested one in another
// would be about 880 MB of waves.
TEST(DlsCollection, WavesThatOverlapAreRefused)
{
    struct Case {
        const char *what;
        Bytes bytes;
    };
    const Case cases[] = {
        {"300 KB of waves nested one in another", OverlappingWaves(300 << 10, 4000)},
        {"two waves, one nested in the other", OverlappingWaves(4096, 2)},
        {"a wave running into the next", waveRunningIntoTheNext()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        DlsCollection collection;
        DlsRefusal why = DlsRefusal::None;
        EXPECT_FALSE(ReadDlsCollection(c.bytes.data(), c.bytes.size(), collection, &why));
        EXPECT_EQ(why, DlsRefusal::Damaged);
        EXPECT_TRUE(collection.waves.empty());
        EXPECT_TRUE(collection.instruments.empty());
    }
}

// Memory that runs out while a collection is read or laid out for the
// synthesizer refuses it; nothing is thrown.
TEST(DlsCollection, RunningOutOfMemoryRefusesTheCollection)
{
    ASSERT_TRUE(testing_support::installRealTimeHooks());
    const Bytes bytes = TestCollection();
    DlsCollection collection;
    DlsRefusal why = DlsRefusal::None;
    bool read = true;
    {
        testing_support::RealTimeCounter counter;
        counter.failNextAllocations(1);
        read = ReadDlsCollection(bytes.data(), bytes.size(), collection, &why);
    }
    EXPECT_FALSE(read);
    EXPECT_EQ(why, DlsRefusal::OutOfMemory);

    ASSERT_TRUE(ReadDlsCollection(bytes.data(), bytes.size(), collection));
    std::vector<DlsDownload> downloads;
    bool built = true;
    {
        testing_support::RealTimeCounter counter;
        counter.failNextAllocations(1);
        built = BuildDownloads(collection, 1, downloads);
    }
    EXPECT_FALSE(built);
    EXPECT_TRUE(downloads.empty());
}

// A wave the synthesizer does not play (it plays 8- or 16-bit mono PCM at
// a rate) refuses its collection.
TEST(DlsCollection, UnplayableFormatsAreRefused)
{
    struct Case {
        const char *what;
        Format format;
        DlsRefusal why;
    };
    const Case cases[] = {
        {"16-bit mono", {1, 1, 22050, 2, 16}, DlsRefusal::None},
        {"8-bit mono", {1, 1, 8000, 1, 8}, DlsRefusal::None},
        {"no channel", {1, 0, 22050, 2, 16}, DlsRefusal::Unplayable},
        {"stereo", {1, 2, 22050, 4, 16}, DlsRefusal::Unplayable},
        {"65535 channels", {1, 65535, 22050, 2, 16}, DlsRefusal::Unplayable},
        {"0 bits", {1, 1, 22050, 1, 0}, DlsRefusal::Unplayable},
        {"1 bit", {1, 1, 22050, 1, 1}, DlsRefusal::Unplayable},
        {"24 bits", {1, 1, 22050, 3, 24}, DlsRefusal::Unplayable},
        {"32 bits", {1, 1, 22050, 4, 32}, DlsRefusal::Unplayable},
        {"65535 bits", {1, 1, 22050, 2, 65535}, DlsRefusal::Unplayable},
        {"float", {3, 1, 22050, 4, 32}, DlsRefusal::Unplayable},
        {"compressed", {2, 1, 22050, 2, 16}, DlsRefusal::Unplayable},
        {"extensible", {0xFFFE, 1, 22050, 2, 16}, DlsRefusal::Unplayable},
        {"rate 0", {1, 1, 0, 2, 16}, DlsRefusal::Unplayable},
        {"a block of two frames", {1, 1, 22050, 4, 16}, DlsRefusal::Unplayable},
        {"no block", {1, 1, 22050, 0, 16}, DlsRefusal::Unplayable},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes bytes = collectionFile({instrument(0, "Format", {region(0)})}, cueTable({0}),
                                           {wave(Bytes(12, 0x40), Loop{0, 2}, c.format)});
        DlsCollection collection;
        DlsRefusal why = DlsRefusal::Damaged;
        EXPECT_EQ(ReadDlsCollection(bytes.data(), bytes.size(), collection, &why), c.why == DlsRefusal::None);
        EXPECT_EQ(why, c.why);
    }
}

// A loop, the wave's own or its region's, lies within the wave it plays:
// one running past the last frame or wrapping past 2^32 is cut back at the
// last frame, one empty or starting past the last frame is dropped. The
// synthesizer is handed the loop so put right.
TEST(DlsCollection, LoopsLieWithinTheirWave)
{
    struct Case {
        const char *what;
        Loop waves;   // of wave 0, 16 frames
        Loop regions; // of a region's own on wave 1, 4 frames
        std::optional<Loop> wave;
        std::optional<Loop> region;
    };
    const Case cases[] = {
        {"within", {8, 8}, {0, 4}, Loop{8, 8}, Loop{0, 4}},
        {"past the end", {8, 100}, {2, 8}, Loop{8, 8}, Loop{2, 2}},
        {"wrapping past 2^32", {8, 0xFFFFFFFC}, {1, 0xFFFFFFFF}, Loop{8, 8}, Loop{1, 3}},
        {"from the end", {16, 4}, {4, 1}, std::nullopt, std::nullopt},
        {"from far past the end", {0xFFFFFFF0, 0x20}, {0x80000000, 2}, std::nullopt, std::nullopt},
        {"empty", {3, 0}, {0, 0}, std::nullopt, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<int16_t> ramp(16, 100), square(4, 200);
        const std::vector<Bytes> waves = {wave(pcm16(ramp), c.waves), wave(pcm16(square))};
        const Bytes bytes = collectionFile(
            {instrument(0, "Wave's", {region(0)}), instrument(1, "Own", {region(1, sample(72, c.regions))})},
            cueTable(offsetsOf(waves)), waves);
        DlsCollection collection;
        ASSERT_TRUE(ReadDlsCollection(bytes.data(), bytes.size(), collection));
        std::vector<DlsDownload> downloads;
        ASSERT_TRUE(BuildDownloads(collection, 1, downloads));
        ASSERT_EQ(downloads.size(), 4u);
        const auto handed = [&](size_t download) {
            const auto *base = static_cast<const uint8_t *>(downloads[download].data());
            const auto entry = [base](ULONG index) {
                ULONG offset;
                std::memcpy(&offset, base + sizeof(DMUS_DOWNLOADINFO) + index * sizeof(ULONG), sizeof offset);
                return base + offset;
            };
            const auto *instrument = reinterpret_cast<const DMUS_INSTRUMENT *>(entry(0));
            const auto *region = reinterpret_cast<const DMUS_REGION *>(entry(instrument->ulFirstRegionIdx));
            return region->WSMP.cSampleLoops
                       ? std::optional<Loop>(Loop{region->WLOOP[0].ulStart, region->WLOOP[0].ulLength})
                       : std::nullopt;
        };
        for (const auto &[name, download, expected] :
             {std::tuple{"the wave's", size_t(2), c.wave}, std::tuple{"the region's", size_t(3), c.region}}) {
            SCOPED_TRACE(name);
            const std::optional<Loop> loop = handed(download);
            ASSERT_EQ(loop.has_value(), expected.has_value());
            if (loop) {
                EXPECT_EQ(loop->start, expected->start);
                EXPECT_EQ(loop->length, expected->length);
            }
        }
    }
}

// The user is told which collection, and why.
TEST(DlsCollection, TheRefusalNamesTheCollection)
{
    const std::string path = "C:\\Sounds\\gm.dls";
    const std::string after = "\n\nThe DLS synthesizer plays nothing without it.";
    const std::pair<DlsRefusal, std::string> cases[] = {
        {DlsRefusal::NotNamed, "The system names no General MIDI collection."},
        {DlsRefusal::Missing,
         "The system names the General MIDI collection \"C:\\Sounds\\gm.dls\", but there "
         "is no file there."},
        {DlsRefusal::Unreadable, "Cannot read the General MIDI collection \"C:\\Sounds\\gm.dls\"."},
        {DlsRefusal::Damaged,
         "Cannot play the General MIDI collection \"C:\\Sounds\\gm.dls\": it is damaged."},
        {DlsRefusal::Unplayable, "Cannot play the General MIDI collection \"C:\\Sounds\\gm.dls\": it holds a "
                                 "wave the synthesizer cannot play (it plays 8- or 16-bit mono PCM)."},
        {DlsRefusal::TooLarge,
         "Cannot play the General MIDI collection \"C:\\Sounds\\gm.dls\": it holds more than 1 GB."},
        {DlsRefusal::OutOfMemory,
         "There is not enough memory to load the General MIDI collection \"C:\\Sounds\\gm.dls\"."},
    };
    for (const auto &[why, text] : cases)
        EXPECT_EQ(RefusalText(why, path), text + after);
    EXPECT_EQ(RefusalText(DlsRefusal::None, path), "");
}

} // namespace
