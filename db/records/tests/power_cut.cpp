#include "db/records/tests/power_cut.h"

#include "testing/sandbox.h"

#include <windows.h>

#include <algorithm>
#include <random>
#include <set>

namespace power_cut {

using namespace Quorvane;

namespace {

std::string baseName(const char *path)
{
    const std::string name = path ? path : "";
    const size_t slash = name.find_last_of("\\/");
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

std::vector<Change> g_changes;
uint64_t g_seed = 0;
size_t g_drawsPerCut = 0;
size_t g_statesChecked = 0;
bool g_namesNeedFolderFlush = false;

uint32_t recordChange(const XFileChangeInfo &info)
{
    Change change{info.change, baseName(info.file), baseName(info.newName), info.offset, {}};
    if (info.change == XFileChange::Write)
        change.bytes.assign(static_cast<const char *>(info.bytes), info.count);
    g_changes.push_back(change);
    return info.count;
}

// A disk writes whole sectors, and of a write no flush covered it may keep
// any of them.
constexpr size_t SectorSize = 512;

// The sectors of the file that a write touches.
size_t sectorsOf(const Change &change)
{
    return (change.offset + change.bytes.size() - 1) / SectorSize - change.offset / SectorSize + 1;
}

// Which sectors of a write reached the disk (all when null); its length
// reached the disk in any case.
using KeptSectors = std::vector<bool>;

void apply(Files &files, const Change &change, const KeptSectors *kept = nullptr)
{
    auto file = files.find(change.file);
    switch (change.change) {
    case XFileChange::Create:
        files[change.file];
        break;
    case XFileChange::Write: {
        if (file == files.end())
            break; // the file's name never reached the disk
        Bytes &bytes = file->second;
        const size_t end = change.offset + change.bytes.size();
        if (bytes.size() < end)
            bytes.resize(end, '\0');
        for (size_t at = 0, sector = 0; at < change.bytes.size(); ++sector) {
            const size_t n =
                std::min(change.bytes.size() - at, SectorSize - (change.offset + at) % SectorSize);
            if (!kept || (*kept)[sector])
                bytes.replace(change.offset + at, n, change.bytes.substr(at, n));
            at += n;
        }
        break;
    }
    case XFileChange::SetEnd:
        if (file != files.end())
            file->second.resize(change.offset, '\0');
        break;
    case XFileChange::Remove:
        if (file != files.end())
            files.erase(file);
        break;
    case XFileChange::Rename:
        if (file != files.end()) {
            files[change.newName] = file->second;
            files.erase(change.file);
        }
        break;
    case XFileChange::Flush:
    case XFileChange::FlushFolder:
        break;
    }
}

bool changesAName(const Change &change)
{
    return change.change == XFileChange::Create || change.change == XFileChange::Remove ||
           change.change == XFileChange::Rename;
}

bool tearable(const Change &change)
{
    return change.change == XFileChange::Write && sectorsOf(change) > 1;
}

// The sectors of a write for whose numbers `keep` answers true.
KeptSectors sectorsWhere(const Change &change, const std::function<bool(size_t sector, size_t count)> &keep)
{
    const size_t count = change.change == XFileChange::Write ? sectorsOf(change) : 0;
    KeptSectors kept(count);
    for (size_t sector = 0; sector < count; ++sector)
        kept[sector] = keep(sector, count);
    return kept;
}

bool extends(const Files &files, const Change &change)
{
    auto file = files.find(change.file);
    return change.change == XFileChange::Write && file != files.end() &&
           change.offset + change.bytes.size() > file->second.size();
}

} // namespace

Recorder::Recorder()
{
    g_changes.clear();
    SetXFileChangeHook(recordChange);
}

Recorder::~Recorder()
{
    SetXFileChangeHook(nullptr);
}

const std::vector<Change> &Recorder::changes() const
{
    return g_changes;
}

Files snapshot(const std::string &folder)
{
    Files files;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do
            if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
                files[found.cFileName] = testing_support::readFile(folder + "\\" + found.cFileName);
        while (FindNextFileA(search, &found));
        FindClose(search);
    }
    return files;
}

void writeState(const std::string &folder, const Files &files)
{
    records_test::emptyFolder(folder);
    for (const auto &[name, bytes] : files)
        testing_support::writeFile(folder + "\\" + name, bytes);
}

std::vector<Change> coalesced(const std::vector<Change> &changes)
{
    std::vector<Change> joined;
    for (const Change &change : changes) {
        Change *last = joined.empty() ? nullptr : &joined.back();
        if (last && change.change == XFileChange::Write && last->change == XFileChange::Write &&
            last->file == change.file && last->offset + last->bytes.size() == change.offset)
            last->bytes += change.bytes;
        else
            joined.push_back(change);
    }
    return joined;
}

namespace {

// Everything a cut after the first `cut` changes may leave of `start`: the
// fixed states, then `draws` random ones.
std::vector<Files> statesAt(const Files &start, const std::vector<Change> &changes, size_t cut, size_t draws,
                            std::mt19937_64 &random)
{
    // A change is durable once a flush of its file follows it, a change of
    // a name (in the second mode: only) once a flush of the folder does.
    std::vector<bool> durable(cut, false);
    for (size_t i = 0; i < cut; ++i) {
        if (changes[i].change == XFileChange::Flush) {
            for (size_t j = 0; j <= i; ++j)
                if (changes[j].file == changes[i].file &&
                    !(g_namesNeedFolderFlush && changesAName(changes[j])))
                    durable[j] = true;
        } else if (changes[i].change == XFileChange::FlushFolder) {
            for (size_t j = 0; j <= i; ++j)
                if (changesAName(changes[j]) || changes[j].change == XFileChange::FlushFolder)
                    durable[j] = true;
        }
    }
    std::vector<size_t> open;
    for (size_t i = 0; i < cut; ++i)
        if (!durable[i])
            open.push_back(i);
    // The files with the durable changes and the chosen open ones; of
    // `special` only the sectors `sectors` names.
    auto build = [&](const std::function<bool(size_t)> &kept, size_t special = SIZE_MAX,
                     const KeptSectors &sectors = {}) {
        Files files = start;
        for (size_t i = 0; i < cut; ++i) {
            if (i == special)
                apply(files, changes[i], &sectors);
            else if (durable[i] || kept(i))
                apply(files, changes[i]);
        }
        return files;
    };
    const auto none = [](size_t, size_t) { return false; };
    std::vector<Files> states;
    for (size_t n = 0; n <= open.size(); ++n) // each prefix, none and all among them
        states.push_back(build([&](size_t i) { return n > 0 && i <= open[n - 1]; }));
    for (size_t o : open) {
        states.push_back(build([&](size_t i) { return i == o; }));
        states.push_back(build([&](size_t i) { return i != o; }));
        const auto before = [&](size_t i) { return i < o; };
        if (tearable(changes[o])) {
            // Torn at its first sector's end; its first sector lost and the
            // rest kept; only its last sector kept.
            states.push_back(
                build(before, o, sectorsWhere(changes[o], [](size_t s, size_t) { return s == 0; })));
            states.push_back(
                build(before, o, sectorsWhere(changes[o], [](size_t s, size_t) { return s > 0; })));
            states.push_back(
                build(before, o, sectorsWhere(changes[o], [](size_t s, size_t n) { return s + 1 == n; })));
        }
        if (extends(build(before), changes[o])) {
            states.push_back(build(before, o, sectorsWhere(changes[o], none)));
            states.push_back(build([](size_t) { return true; }, o, sectorsWhere(changes[o], none)));
        }
    }
    for (size_t draw = 0; draw < draws && !open.empty(); ++draw) {
        // Each open change kept at a density drawn first, so that both
        // sparse and nearly whole subsets come up; a write not kept may
        // still have reached the disk torn at a random sector's end, as a
        // random subset of its sectors, or as a length without its bytes.
        std::bernoulli_distribution keeps(std::uniform_real_distribution<>(0, 1)(random));
        Files files = start;
        for (size_t i = 0; i < cut; ++i) {
            const Change &change = changes[i];
            const unsigned lost = random() % 4;
            KeptSectors kept;
            if (durable[i] || keeps(random))
                apply(files, change);
            else if (lost == 1 && tearable(change))
                kept = sectorsWhere(change, [tear = 1 + random() % (sectorsOf(change) - 1)](
                                                size_t s, size_t) { return s < tear; });
            else if (lost == 2 && change.change == XFileChange::Write)
                kept = sectorsWhere(change, none);
            else if (lost == 3 && tearable(change))
                kept = sectorsWhere(change, [&](size_t, size_t) { return random() % 2 == 0; });
            if (!kept.empty())
                apply(files, change, &kept);
        }
        states.push_back(files);
    }
    return states;
}

} // namespace

size_t forEveryState(const Files &start, const std::vector<Change> &changes,
                     const std::function<bool(size_t cut, const Files &state)> &check)
{
    std::mt19937_64 random(g_seed);
    std::set<Files> seen;
    // From the last cut back: a state is checked at the latest cut that
    // leaves it, where the fewest contents are allowed (a commit that
    // returned rules out the content of before it).
    for (size_t cut = changes.size() + 1; cut-- > 0;)
        for (const Files &state : statesAt(start, changes, cut, g_drawsPerCut, random))
            if (seen.insert(state).second && (++g_statesChecked, !check(cut, state)))
                return seen.size();
    return seen.size();
}

void drawRandomStates(uint64_t seed, size_t drawsPerCut)
{
    g_seed = seed;
    g_drawsPerCut = drawsPerCut;
}

void namesNeedTheFolderFlushed(bool need)
{
    g_namesNeedFolderFlush = need;
}

size_t statesChecked()
{
    return g_statesChecked;
}

} // namespace power_cut
