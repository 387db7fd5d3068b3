// A power cut in the middle of a sequence of file changes, simulated: the
// changes made through the CXFile hook are recorded, and every set of files
// the disk may hold after a cut at any point is built from them. A flush
// makes the changes of its file made before it durable; of the changes that
// are not, the disk may have kept any part, so a cut leaves: none of them,
// all, each prefix, each single one, all but each one, and of a write any
// of its 512-byte sectors (torn at its first sector's end, its first sector
// lost and the rest kept, only its last sector kept, or a length that
// reached the disk without the bytes). A seeded mode draws many more states
// of the same kinds besides, random subsets of a write's sectors included.
// A flush of the folder makes the names made, removed and changed in it
// before it durable; a second mode models a file system that keeps them
// only then (as Linux file systems promise), not with a flush of the file.
#pragma once

#include "db/records/tests/record_test_support.h"
#include "db/records/xfile.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace power_cut {

using records_test::Bytes;

// One change of a file on its way to the disk.
struct Change {
    Quorvane::XFileChange change;
    std::string file, newName; // names within the folder
    uint32_t offset = 0;
    Bytes bytes;
};

// The files of a folder by name.
using Files = std::map<std::string, Bytes>;

// Records every change CXFile makes to a disk file while it lives.
class Recorder {
public:
    Recorder();
    ~Recorder();
    Recorder(const Recorder &) = delete;
    Recorder &operator=(const Recorder &) = delete;
    // The changes so far.
    const std::vector<Change> &changes() const;
};

Files snapshot(const std::string &folder);
// Empties the folder and writes the files into it.
void writeState(const std::string &folder, const Files &files);

// The changes with each write that continues the one before it (the same
// file, from where that one ended) made one with it: fewer points to cut
// at, for long paths that write a record in many pieces.
std::vector<Change> coalesced(const std::vector<Change> &changes);

// Calls `check` once for every distinct state a cut at any point may leave,
// with the last cut that leaves it, until it answers false; answers the
// number of states checked.
size_t forEveryState(const Files &start, const std::vector<Change> &changes,
                     const std::function<bool(size_t cut, const Files &state)> &check);

// The seeded mode: from now on, forEveryState also checks `drawsPerCut`
// random states at every cut (a random subset of the changes not yet
// flushed, each write left out perhaps torn at a random sector's end, kept
// as a random subset of its sectors or as a length without its bytes),
// drawn afresh from `seed` in every call, so that a seed replays a
// failure.
void drawRandomStates(uint64_t seed, size_t drawsPerCut);

// From now on (until called with false), forEveryState takes a file's
// creation, removal or rename as durable only once a flush of its folder
// follows it: a flush of the file keeps its bytes, not its name.
void namesNeedTheFolderFlushed(bool need);

// The states forEveryState has checked in this process.
size_t statesChecked();

} // namespace power_cut
