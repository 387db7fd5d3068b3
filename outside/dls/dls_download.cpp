/*
 * Turns a read collection into the blocks a DirectMusic synthesizer's Download takes. Block writes
 * the DMUS_DOWNLOADINFO header and an offset table into 64-bit words, then appends each structure
 * and records its offset in the next table slot; finish sets the total size and hands the words
 * over. BuildDownloads builds the waves first, so each region's wave link can name its wave's
 * download id from the first id alone.
 */
#include "outside/dls/dls_download.h"

#include <cmath>
#include <cstring>
#include <new>
#include <utility>

namespace {

// Time in absolute time cents (65536 a cent), 0 seconds being the least.
constexpr TCENT kNoTime = TCENT(0x80000000);

// Seconds become 1200 times their base-2 logarithm, scaled by 65536, so 0.01 s gives about -7973
// cents. Zero or less has no logarithm, so it gives kNoTime.
TCENT timeCents(double seconds)
{
    return seconds > 0 ? TCENT(std::lround(1200.0 * std::log2(seconds) * 65536.0)) : kNoTime;
}

// A frequency in absolute pitch cents (8.176 Hz, the MIDI note 0, being 0).
PCENT pitchCents(double hertz)
{
    // Note 69 is 440 Hz, so 440 Hz gives 6900 cents, 452,198,400 once scaled; the 5 Hz LFO default
    // lands about 851 cents below note 0.
    return PCENT(std::lround((1200.0 * std::log2(hertz / 440.0) + 6900.0) * 65536.0));
}

constexpr PERCENT kFull = PERCENT(1000 * 65536); // 100 %, in tenths of a percent

// Lays out one download block in place: structures appended at 8-byte
// steps, each named in the offset table. The words are the block handed
// over, so a wave's samples are copied once.
class Block {
public:
    // Room for the structures and extra bytes added later is taken at once.
    Block(DWORD type, DWORD id, size_t entries, size_t room = 0)
    {
        // The header and one ULONG per entry are rounded up to 8, so the first structure starts
        // aligned: with 3 entries, 16 + 12 = 28 bytes become 32.
        size_ = (sizeof(DMUS_DOWNLOADINFO) + entries * sizeof(ULONG) + 7) & ~size_t(7);
        download_.words.reserve((size_ + room + 7) / 8);
        download_.words.assign(size_ / 8, 0);
        DMUS_DOWNLOADINFO info = {type, id, DWORD(entries), 0};
        std::memcpy(bytes(), &info, sizeof info);
    }
    // The structure's place in the offset table.
    template <typename T> ULONG add(const T &value, size_t extra = 0, const void *more = nullptr)
    {
        // Each call takes the next table slot. The table has only as many slots as the constructor
        // was given, so calls must not exceed that count.
        const ULONG index = next_++;
        const ULONG offset = ULONG(size_);
        std::memcpy(bytes() + sizeof(DMUS_DOWNLOADINFO) + index * sizeof(ULONG), &offset, sizeof offset);
        // Each structure and its extra bytes are rounded up to 8, so the next structure starts
        // aligned: a 4-byte ULONG followed by 10 sample bytes takes 16.
        size_ += (sizeof value + extra + 7) & ~size_t(7);
        download_.words.resize(size_ / 8, 0);
        // bytes() is taken again after the resize, because growing the vector may move it.
        std::memcpy(bytes() + offset, &value, sizeof value);
        if (extra)
            std::memcpy(bytes() + offset + sizeof value, more, extra);
        return index;
    }
    template <typename T> T *at(ULONG index)
    {
        ULONG offset;
        std::memcpy(&offset, bytes() + sizeof(DMUS_DOWNLOADINFO) + index * sizeof(ULONG), sizeof offset);
        // The pointer holds only until the next add, which may move the words, so callers fetch it
        // afresh each time.
        return reinterpret_cast<T *>(bytes() + offset);
    }
    DlsDownload finish()
    {
        const DWORD size = DWORD(size_);
        std::memcpy(bytes() + offsetof(DMUS_DOWNLOADINFO, cbSize), &size, sizeof size);
        return std::move(download_);
    }

private:
    uint8_t *bytes() { return reinterpret_cast<uint8_t *>(download_.words.data()); }

    size_t size_ = 0;
    ULONG next_ = 0;
    DlsDownload download_;
};

// An articulation and its parameters: two entries.
ULONG addArticulation(Block &block, const std::vector<CONNECTION> &connections)
{
    // ulArt1Idx is set only after the parameters are added, because their index is not known
    // before then.
    DMUS_ARTICULATION articulation = {};
    const ULONG index = block.add(articulation);
    const ULONG parameters = block.add(ArticulationOf(connections));
    block.at<DMUS_ARTICULATION>(index)->ulArt1Idx = parameters;
    return index;
}

DlsDownload waveDownload(const DlsWave &wave, DWORD id)
{
    // The room covers both structures, the samples and up to 16 bytes of rounding, so the adds
    // never grow past the reserve.
    Block block(DMUS_DOWNLOADINFO_WAVE, id, 2, sizeof(DMUS_WAVE) + sizeof(ULONG) + wave.data.size() + 16);
    DMUS_WAVE head = {};
    head.WaveformatEx = wave.format;
    const ULONG index = block.add(head);
    const ULONG size = ULONG(wave.data.size());
    // The data entry is the byte count followed directly by the samples, as DMUS_WAVEDATA lays it
    // out.
    const ULONG data = block.add(size, wave.data.size(), wave.data.data());
    block.at<DMUS_WAVE>(index)->ulWaveDataIdx = data;
    return block.finish();
}

DlsDownload instrumentDownload(const DlsInstrument &instrument, const DlsCollection &collection,
                               DWORD firstWaveId, DWORD id)
{
    // There is one entry for the head, one per region and two per articulation. An articulated
    // instrument with two regions, one of them articulated, needs 1 + 2 + 1 + 1 + 2 = 7.
    size_t entries = 1 + (instrument.hasArticulation ? 2 : 0);
    for (const DlsRegion &region : instrument.regions)
        entries += 1 + (region.hasArticulation ? 2 : 0);
    Block block(DMUS_DOWNLOADINFO_INSTRUMENT, id, entries);
    DMUS_INSTRUMENT head = {};
    head.ulPatch = PatchOf(instrument.locale);
    head.ulFlags = DMUS_INSTRUMENT_GM_INSTRUMENT;
    const ULONG index = block.add(head);
    if (instrument.hasArticulation) {
        const ULONG articulation = addArticulation(block, instrument.connections);
        block.at<DMUS_INSTRUMENT>(index)->ulGlobalArtIdx = articulation;
    }
    ULONG previous = 0;
    for (const DlsRegion &region : instrument.regions) {
        const DlsWave &wave = collection.waves[region.wave];
        DMUS_REGION out = {};
        out.RangeKey = region.header.RangeKey;
        out.RangeVelocity = region.header.RangeVelocity;
        out.fusOptions = region.header.fusOptions;
        out.usKeyGroup = region.header.usKeyGroup;
        out.WaveLink = region.link;
        // BuildDownloads gives the waves ids from firstWaveId in collection order, so this names
        // the wave's own block.
        out.WaveLink.ulTableIndex = firstWaveId + DWORD(region.wave);
        // The region's own sample set-up, else its wave's, else middle C
        // without a loop.
        const bool own = region.hasSample;
        out.WSMP = own ? region.sample : wave.hasSample ? wave.sample : WSMPL{sizeof(WSMPL), 60, 0, 0, 0, 0};
        // A wave's loop is used only together with the wave's sample set-up. A region with its own
        // set-up uses only its own loop, or none.
        const bool looped = own ? region.hasLoop : wave.hasSample && wave.hasLoop;
        out.WSMP.cbSize = sizeof(WSMPL);
        out.WSMP.cSampleLoops = looped ? 1 : 0;
        if (looped)
            out.WLOOP[0] = own ? region.loop : wave.loop;
        const ULONG at = block.add(out);
        if (region.hasArticulation) {
            const ULONG articulation = addArticulation(block, region.connections);
            block.at<DMUS_REGION>(at)->ulRegionArtIdx = articulation;
        }
        // Index 0 is always the instrument head, so a previous of 0 means no region is linked yet.
        // The first region hangs from the head, and each later one from the region before it.
        if (previous)
            block.at<DMUS_REGION>(previous)->ulNextRegionIdx = at;
        else
            block.at<DMUS_INSTRUMENT>(index)->ulFirstRegionIdx = at;
        previous = at;
    }
    return block.finish();
}

} // namespace

ULONG PatchOf(const MIDILOCALE &locale)
{
    // The bank's MSB sits in bits 8 to 14 and its LSB in bits 0 to 6. Bank 0x0102 with program 5
    // gives patch 0x00010205, and the drum flag passes through unchanged.
    const ULONG msb = (locale.ulBank >> 8) & 0x7F;
    const ULONG lsb = locale.ulBank & 0x7F;
    return (locale.ulBank & F_INSTRUMENT_DRUMS) | msb << 16 | lsb << 8 | (locale.ulInstrument & 0x7F);
}

DMUS_ARTICPARAMS ArticulationOf(const std::vector<CONNECTION> &connections)
{
    DMUS_ARTICPARAMS a = {};
    // Defaults: a 5 Hz LFO after 10 ms, and envelopes with no attack, decay or release time and
    // full sustain. Scales and pan stay 0.
    a.LFO.pcFrequency = pitchCents(5.0);
    a.LFO.tcDelay = timeCents(0.01);
    a.VolEG.tcAttack = a.VolEG.tcDecay = a.VolEG.tcRelease = kNoTime;
    a.VolEG.ptSustain = kFull;
    a.PitchEG.tcAttack = a.PitchEG.tcDecay = a.PitchEG.tcRelease = kNoTime;
    a.PitchEG.ptSustain = kFull;
    for (const CONNECTION &c : connections) {
        const LONG value = c.lScale;
        const auto is = [&c](USHORT source, USHORT control, USHORT destination) {
            return c.usSource == source && c.usControl == control && c.usDestination == destination;
        };
        // Each connection is matched on its source, control and destination. Unmatched ones are
        // ignored, and a later match for the same field overwrites an earlier one.
        if (is(CONN_SRC_NONE, CONN_SRC_NONE, CONN_DST_LFO_FREQUENCY))
            a.LFO.pcFrequency = value;
        else if (is(CONN_SRC_NONE, CONN_SRC_NONE, CONN_DST_LFO_STARTDELAY))
            a.LFO.tcDelay = value;
        else if (is(CONN_SRC_LFO, CONN_SRC_NONE, CONN_DST_ATTENUATION))
            a.LFO.gcVolumeScale = value;
        else if (is(CONN_SRC_LFO, CONN_SRC_NONE, CONN_DST_PITCH))
            a.LFO.pcPitchScale = value;
        else if (is(CONN_SRC_LFO, CONN_SRC_CC1, CONN_DST_ATTENUATION))
            a.LFO.gcMWToVolume = value;
        else if (is(CONN_SRC_LFO, CONN_SRC_CC1, CONN_DST_PITCH))
            a.LFO.pcMWToPitch = value;
        else if (is(CONN_SRC_NONE, CONN_SRC_NONE, CONN_DST_EG1_ATTACKTIME))
            a.VolEG.tcAttack = value;
        else if (is(CONN_SRC_NONE, CONN_SRC_NONE, CONN_DST_EG1_DECAYTIME))
            a.VolEG.tcDecay = value;
        else if (is(CONN_SRC_NONE, CONN_SRC_NONE, CONN_DST_EG1_SUSTAINLEVEL))
            a.VolEG.ptSustain = value;
        else if (is(CONN_SRC_NONE, CONN_SRC_NONE, CONN_DST_EG1_RELEASETIME))
            a.VolEG.tcRelease = value;
        else if (is(CONN_SRC_KEYONVELOCITY, CONN_SRC_NONE, CONN_DST_EG1_ATTACKTIME))
            a.VolEG.tcVel2Attack = value;
        else if (is(CONN_SRC_KEYNUMBER, CONN_SRC_NONE, CONN_DST_EG1_DECAYTIME))
            a.VolEG.tcKey2Decay = value;
        else if (is(CONN_SRC_NONE, CONN_SRC_NONE, CONN_DST_EG2_ATTACKTIME))
            a.PitchEG.tcAttack = value;
        else if (is(CONN_SRC_NONE, CONN_SRC_NONE, CONN_DST_EG2_DECAYTIME))
            a.PitchEG.tcDecay = value;
        else if (is(CONN_SRC_NONE, CONN_SRC_NONE, CONN_DST_EG2_SUSTAINLEVEL))
            a.PitchEG.ptSustain = value;
        else if (is(CONN_SRC_NONE, CONN_SRC_NONE, CONN_DST_EG2_RELEASETIME))
            a.PitchEG.tcRelease = value;
        else if (is(CONN_SRC_KEYONVELOCITY, CONN_SRC_NONE, CONN_DST_EG2_ATTACKTIME))
            a.PitchEG.tcVel2Attack = value;
        else if (is(CONN_SRC_KEYNUMBER, CONN_SRC_NONE, CONN_DST_EG2_DECAYTIME))
            a.PitchEG.tcKey2Decay = value;
        else if (is(CONN_SRC_EG2, CONN_SRC_NONE, CONN_DST_PITCH))
            a.PitchEG.pcRange = value;
        else if (is(CONN_SRC_NONE, CONN_SRC_NONE, CONN_DST_PAN))
            a.Misc.ptDefaultPan = value;
    }
    return a;
}

bool BuildDownloads(const DlsCollection &collection, DWORD firstId, std::vector<DlsDownload> &downloads)
{
    downloads.clear();
    try {
        downloads.reserve(collection.waves.size() + collection.instruments.size());
        DWORD id = firstId;
        for (const DlsWave &wave : collection.waves)
            downloads.push_back(waveDownload(wave, id++));
        for (const DlsInstrument &instrument : collection.instruments)
            downloads.push_back(instrumentDownload(instrument, collection, firstId, id++));
    } catch (const std::bad_alloc &) {
        // The memory is released as well, so a failure leaves no downloads behind.
        downloads.clear();
        downloads.shrink_to_fit();
        return false;
    }
    return true;
}
