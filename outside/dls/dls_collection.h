// A collection of instruments in the DLS (level 1) file format, as the
// system's General MIDI collection is kept: its instruments with their
// regions and articulations, and its wave pool. Read from the file's bytes;
// a damaged file reads as nothing.
#pragma once

#include <windows.h>
#include <mmreg.h>
#include <dls1.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

// The most a collection's file may hold. Its waves lie apart within it, so
// they hold no more: they are downloaded into the synthesizer whole.
constexpr size_t kMostCollectionBytes = size_t(1) << 30;

struct DlsWave {
    WAVEFORMATEX format = {};
    // Within the file's bytes, which outlive the collection's use.
    std::span<const uint8_t> data;
    bool hasSample = false;
    WSMPL sample = {};
    bool hasLoop = false;
    WLOOP loop = {};
};

struct DlsRegion {
    RGNHEADER header = {};
    WAVELINK link = {};
    // The collection's wave the link's cue names.
    size_t wave = 0;
    bool hasSample = false;
    WSMPL sample = {};
    bool hasLoop = false;
    WLOOP loop = {};
    bool hasArticulation = false;
    std::vector<CONNECTION> connections;
};

struct DlsInstrument {
    MIDILOCALE locale = {};
    std::vector<DlsRegion> regions;
    bool hasArticulation = false;
    std::vector<CONNECTION> connections;
    std::string name;
};

struct DlsCollection {
    std::vector<DlsInstrument> instruments;
    // The waves the pool table's cues name, in the order of their first
    // cue; cues naming the same place in the pool share one.
    std::vector<DlsWave> waves;
};

// Why a collection is not played.
enum class DlsRefusal {
    None,
    NotNamed,    // the system names no collection
    Missing,     // no file is at the path the system names
    Unreadable,  // its file cannot be read
    Damaged,     // not a DLS file, a size, count, offset or index out of range, or waves that overlap
    Unplayable,  // a wave in a format the synthesizer does not play
    TooLarge,    // its file holds more than kMostCollectionBytes
    OutOfMemory, // too little memory to take it
};

// The collection in the bytes of a DLS file; false (and why, when asked)
// when they are not one, are damaged (a chunk past its list's end, a count
// of instruments, regions, connections, loops or cues other than the data
// holds, a cue naming no wave in the pool, a region linking no cue, a wave
// lying within another's or running into the next) or hold a wave the
// synthesizer does not play. Each loop lies within the wave it plays.
bool ReadDlsCollection(const uint8_t *bytes, size_t size, DlsCollection &collection,
                       DlsRefusal *why = nullptr);

// What the user is told of a refused collection, naming its file.
std::string RefusalText(DlsRefusal why, const std::string &path);

// The file named by the system's default General MIDI collection
// (HKEY_LOCAL_MACHINE "Software\Microsoft\DirectMusic", "GMFilePath", with
// its environment strings expanded); empty when the system names none.
std::string DefaultCollectionPath();
