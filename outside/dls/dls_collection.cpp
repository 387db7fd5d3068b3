#include "outside/dls/dls_collection.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <new>

namespace {

constexpr uint32_t fourCc(const char (&id)[5])
{
    return uint32_t(uint8_t(id[0])) | uint32_t(uint8_t(id[1])) << 8 | uint32_t(uint8_t(id[2])) << 16 |
           uint32_t(uint8_t(id[3])) << 24;
}

// One chunk of a RIFF file: its id, and for a list its type and contents.
struct Chunk {
    uint32_t id = 0;
    uint32_t type = 0; // of a "LIST" or "RIFF"
    const uint8_t *data = nullptr;
    size_t size = 0;
};

// The chunks between begin and end in order (no more than most); false
// when one runs past end.
bool chunksOf(const uint8_t *begin, const uint8_t *end, std::vector<Chunk> &chunks, size_t most = SIZE_MAX)
{
    const uint8_t *at = begin;
    while (end - at >= 8 && chunks.size() < most) {
        Chunk chunk;
        std::memcpy(&chunk.id, at, 4);
        uint32_t size;
        std::memcpy(&size, at + 4, 4);
        at += 8;
        if (size > size_t(end - at))
            return false;
        chunk.data = at;
        chunk.size = size;
        if (chunk.id == fourCc("LIST") || chunk.id == fourCc("RIFF")) {
            if (size < 4)
                return false;
            std::memcpy(&chunk.type, at, 4);
            chunk.data += 4;
            chunk.size -= 4;
        }
        chunks.push_back(chunk);
        at += size + (size & 1);
    }
    return true;
}

template <typename T> bool readAs(const Chunk &chunk, T &value, size_t offset = 0)
{
    if (chunk.size < offset + sizeof value)
        return false;
    std::memcpy(&value, chunk.data + offset, sizeof value);
    return true;
}

bool isList(const Chunk &chunk, const char (&type)[5])
{
    return chunk.id == fourCc("LIST") && chunk.type == fourCc(type);
}

// A "wsmp" chunk: the sample's set-up and its first loop; false when it
// counts more loops than it holds.
bool readSample(const Chunk &chunk, WSMPL &sample, bool &hasLoop, WLOOP &loop)
{
    if (!readAs(chunk, sample) || sample.cbSize < sizeof sample || sample.cbSize > chunk.size ||
        sample.cSampleLoops > (chunk.size - sample.cbSize) / sizeof(WLOOP))
        return false;
    hasLoop = sample.cSampleLoops > 0 && readAs(chunk, loop, sample.cbSize);
    return true;
}

// The connections of a "lart" list's "art1" chunks.
bool readArticulation(const Chunk &list, std::vector<CONNECTION> &connections)
{
    std::vector<Chunk> chunks;
    if (!chunksOf(list.data, list.data + list.size, chunks))
        return false;
    for (const Chunk &chunk : chunks) {
        if (chunk.id != fourCc("art1"))
            continue;
        CONNECTIONLIST header;
        if (!readAs(chunk, header) || header.cbSize < sizeof header || header.cbSize > chunk.size ||
            header.cConnections > (chunk.size - header.cbSize) / sizeof(CONNECTION))
            return false;
        for (ULONG i = 0; i < header.cConnections; ++i) {
            CONNECTION connection;
            readAs(chunk, connection, header.cbSize + i * sizeof connection);
            connections.push_back(connection);
        }
    }
    return true;
}

bool readRegion(const Chunk &list, DlsRegion &region)
{
    std::vector<Chunk> chunks;
    if (!chunksOf(list.data, list.data + list.size, chunks))
        return false;
    bool header = false, link = false;
    for (const Chunk &chunk : chunks) {
        if (chunk.id == fourCc("rgnh")) {
            header = readAs(chunk, region.header);
        } else if (chunk.id == fourCc("wlnk")) {
            link = readAs(chunk, region.link);
        } else if (chunk.id == fourCc("wsmp")) {
            if (!readSample(chunk, region.sample, region.hasLoop, region.loop))
                return false;
            region.hasSample = true;
        } else if (isList(chunk, "lart")) {
            if (!readArticulation(chunk, region.connections))
                return false;
            region.hasArticulation = true;
        }
    }
    return header && link;
}

bool readInstrument(const Chunk &list, DlsInstrument &instrument)
{
    std::vector<Chunk> chunks;
    if (!chunksOf(list.data, list.data + list.size, chunks))
        return false;
    INSTHEADER header;
    bool headed = false;
    for (const Chunk &chunk : chunks) {
        if (chunk.id == fourCc("insh")) {
            headed = readAs(chunk, header);
        } else if (isList(chunk, "lrgn")) {
            std::vector<Chunk> regions;
            if (!chunksOf(chunk.data, chunk.data + chunk.size, regions))
                return false;
            for (const Chunk &region : regions) {
                if (!isList(region, "rgn "))
                    continue;
                instrument.regions.emplace_back();
                if (!readRegion(region, instrument.regions.back()))
                    return false;
            }
        } else if (isList(chunk, "lart")) {
            if (!readArticulation(chunk, instrument.connections))
                return false;
            instrument.hasArticulation = true;
        } else if (isList(chunk, "INFO")) {
            std::vector<Chunk> info;
            if (!chunksOf(chunk.data, chunk.data + chunk.size, info))
                return false;
            for (const Chunk &item : info)
                if (item.id == fourCc("INAM"))
                    instrument.name.assign(reinterpret_cast<const char *>(item.data),
                                           strnlen(reinterpret_cast<const char *>(item.data), item.size));
        }
    }
    // The header counts the regions the instrument holds.
    if (!headed || header.cRegions != instrument.regions.size())
        return false;
    instrument.locale = header.Locale;
    return true;
}

// What a DLS level 1 synthesizer plays: mono PCM of 8 or 16 bits, at a rate.
bool playable(const WAVEFORMATEX &format)
{
    return format.wFormatTag == WAVE_FORMAT_PCM && format.nChannels == 1 &&
           (format.wBitsPerSample == 8 || format.wBitsPerSample == 16) &&
           format.nBlockAlign == format.wBitsPerSample / 8 && format.nSamplesPerSec > 0;
}

// A loop within the frames of the wave it plays: cut back where it runs
// past the last frame (or wraps past 2^32), dropped where it is empty or
// starts past the last frame.
void fitLoop(bool &hasLoop, WLOOP &loop, uint64_t frames)
{
    if (!hasLoop)
        return;
    if (loop.ulLength == 0 || loop.ulStart >= frames) {
        hasLoop = false;
        loop = {};
        return;
    }
    loop.ulLength = ULONG(std::min<uint64_t>(loop.ulLength, frames - loop.ulStart));
}

uint64_t framesOf(const DlsWave &wave)
{
    return wave.data.size() / wave.format.nBlockAlign;
}

// Damaged without its format or data or a frame of samples.
DlsRefusal readWave(const uint8_t *begin, const uint8_t *end, DlsWave &wave)
{
    std::vector<Chunk> outer;
    if (!chunksOf(begin, end, outer, 1) || outer.empty() || !isList(outer[0], "wave"))
        return DlsRefusal::Damaged;
    std::vector<Chunk> chunks;
    if (!chunksOf(outer[0].data, outer[0].data + outer[0].size, chunks))
        return DlsRefusal::Damaged;
    bool format = false, data = false;
    for (const Chunk &chunk : chunks) {
        if (chunk.id == fourCc("fmt ")) {
            // A PCM format without its size field.
            format = chunk.size >= 16;
            std::memcpy(&wave.format, chunk.data, format ? 16 : 0);
            wave.format.cbSize = 0;
        } else if (chunk.id == fourCc("data")) {
            data = true;
            wave.data = {chunk.data, chunk.size};
        } else if (chunk.id == fourCc("wsmp")) {
            if (!readSample(chunk, wave.sample, wave.hasLoop, wave.loop))
                return DlsRefusal::Damaged;
            wave.hasSample = true;
        }
    }
    if (!format || !data)
        return DlsRefusal::Damaged;
    if (!playable(wave.format))
        return DlsRefusal::Unplayable;
    // Whole frames only: a frame cut off at the end is not played.
    wave.data = wave.data.first(wave.data.size() - wave.data.size() % wave.format.nBlockAlign);
    if (wave.data.empty())
        return DlsRefusal::Damaged;
    fitLoop(wave.hasLoop, wave.loop, framesOf(wave));
    return DlsRefusal::None;
}

// The list header of the wave a cue names in the pool; null when there is
// none. A cue counts from the pool's contents, or by some writers from its
// list type or its list header; the wave's list header tells which.
const uint8_t *waveAt(const Chunk &pool, uint32_t offset)
{
    for (const size_t back : {0, 4, 12}) {
        if (offset < back)
            continue;
        const size_t from = offset - back;
        if (from > pool.size || pool.size - from < 12)
            continue;
        const uint8_t *at = pool.data + from;
        if (std::memcmp(at, "LIST", 4) == 0 && std::memcmp(at + 8, "wave", 4) == 0)
            return at;
    }
    return nullptr;
}

// Whether a wave's list lies within another's (a wave nested in another's
// data) or runs into the next one. Writers lay the waves one after another;
// waves that overlap would make one file's bytes many times over in the
// synthesizer, which takes each wave's samples whole. Apart, the waves
// together hold no more than the file.
bool wavesOverlap(const std::map<const uint8_t *, size_t> &wavesByPlace)
{
    const uint8_t *free = nullptr;
    for (const auto &[at, wave] : wavesByPlace) {
        if (free && at < free)
            return true;
        uint32_t size;
        std::memcpy(&size, at + 4, 4);
        free = at + 8 + size;
    }
    return false;
}

bool readCollection(const uint8_t *bytes, size_t size, DlsCollection &collection, DlsRefusal &why)
{
    why = DlsRefusal::Damaged;
    std::vector<Chunk> file;
    if (!bytes || !chunksOf(bytes, bytes + size, file) || file.empty() || file[0].id != fourCc("RIFF") ||
        file[0].type != fourCc("DLS "))
        return false;
    std::vector<Chunk> chunks;
    if (!chunksOf(file[0].data, file[0].data + file[0].size, chunks))
        return false;
    const Chunk *pool = nullptr;
    const Chunk *cues = nullptr;
    DLSHEADER header = {};
    bool headed = false;
    for (const Chunk &chunk : chunks) {
        if (chunk.id == fourCc("colh")) {
            headed = readAs(chunk, header);
        } else if (isList(chunk, "lins")) {
            std::vector<Chunk> instruments;
            if (!chunksOf(chunk.data, chunk.data + chunk.size, instruments))
                return false;
            for (const Chunk &instrument : instruments) {
                if (!isList(instrument, "ins "))
                    continue;
                collection.instruments.emplace_back();
                if (!readInstrument(instrument, collection.instruments.back()))
                    return false;
            }
        } else if (isList(chunk, "wvpl")) {
            pool = &chunk;
        } else if (chunk.id == fourCc("ptbl")) {
            cues = &chunk;
        }
    }
    // The header counts the instruments the collection holds.
    if (!headed || header.cInstruments != collection.instruments.size())
        return false;
    POOLTABLE table;
    if (!pool || !cues || !readAs(*cues, table) || table.cbSize < sizeof table || table.cbSize > cues->size ||
        table.cCues > (cues->size - table.cbSize) / sizeof(POOLCUE))
        return false;
    // Cues naming one place in the pool share its wave, so that many cues
    // of one large wave hold it once.
    const uint8_t *poolEnd = pool->data + pool->size;
    std::vector<size_t> cueWaves(table.cCues);
    std::map<const uint8_t *, size_t> wavesByPlace;
    for (ULONG i = 0; i < table.cCues; ++i) {
        POOLCUE cue = {};
        readAs(*cues, cue, table.cbSize + i * sizeof cue);
        const uint8_t *at = waveAt(*pool, cue.ulOffset);
        if (!at)
            return false;
        const auto [place, added] = wavesByPlace.try_emplace(at, collection.waves.size());
        if (added) {
            collection.waves.emplace_back();
            const DlsRefusal wave = readWave(at, poolEnd, collection.waves.back());
            if (wave != DlsRefusal::None) {
                why = wave;
                return false;
            }
        }
        cueWaves[i] = place->second;
    }
    if (wavesOverlap(wavesByPlace))
        return false;
    for (DlsInstrument &instrument : collection.instruments)
        for (DlsRegion &region : instrument.regions) {
            if (region.link.ulTableIndex >= cueWaves.size())
                return false;
            region.wave = cueWaves[region.link.ulTableIndex];
            fitLoop(region.hasLoop, region.loop, framesOf(collection.waves[region.wave]));
        }
    why = DlsRefusal::None;
    return true;
}

} // namespace

bool ReadDlsCollection(const uint8_t *bytes, size_t size, DlsCollection &collection, DlsRefusal *why)
{
    collection = {};
    DlsRefusal refusal = DlsRefusal::Damaged;
    bool read = false;
    try {
        read = readCollection(bytes, size, collection, refusal);
    } catch (const std::bad_alloc &) {
        refusal = DlsRefusal::OutOfMemory;
    }
    if (!read)
        collection = {};
    if (why)
        *why = read ? DlsRefusal::None : refusal;
    return read;
}

std::string RefusalText(DlsRefusal why, const std::string &path)
{
    const std::string collection = "the General MIDI collection \"" + path + "\"";
    std::string text;
    switch (why) {
    case DlsRefusal::None:
        return {};
    case DlsRefusal::NotNamed:
        text = "The system names no General MIDI collection.";
        break;
    case DlsRefusal::Missing:
        text = "The system names " + collection + ", but there is no file there.";
        break;
    case DlsRefusal::Unreadable:
        text = "Cannot read " + collection + ".";
        break;
    case DlsRefusal::Damaged:
        text = "Cannot play " + collection + ": it is damaged.";
        break;
    case DlsRefusal::Unplayable:
        text = "Cannot play " + collection +
               ": it holds a wave the synthesizer cannot play (it plays 8- or 16-bit mono PCM).";
        break;
    case DlsRefusal::TooLarge:
        text = "Cannot play " + collection + ": it holds more than " +
               std::to_string(kMostCollectionBytes >> 30) + " GB.";
        break;
    case DlsRefusal::OutOfMemory:
        text = "There is not enough memory to load " + collection + ".";
        break;
    }
    return text + "\n\nThe DLS synthesizer plays nothing without it.";
}

std::string DefaultCollectionPath()
{
    char stored[MAX_PATH] = {};
    DWORD size = sizeof stored;
    if (RegGetValueA(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\DirectMusic", "GMFilePath",
                     RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND, nullptr, stored,
                     &size) != ERROR_SUCCESS)
        return {};
    char expanded[MAX_PATH] = {};
    const DWORD length = ExpandEnvironmentStringsA(stored, expanded, sizeof expanded);
    return length && length <= sizeof expanded ? expanded : std::string();
}
