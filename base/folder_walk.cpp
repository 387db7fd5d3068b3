/*
 * Lists folder trees down to a depth bound and visits each real folder once. read first drops
 * roots whose real path repeats an earlier root's or lies within another root's reach. It then
 * walks each root's plain folders depth first, holding their real paths in held_ and queueing
 * folder links together with the index path of the listing that owns them. Only after every root's
 * real folders are held are the links entered, each only if its target is not yet held, and listed
 * through readBelowLink, which checks every folder it enters. Real paths come from realFolderPath
 * unless setRealFolderPathFunction installs another function.
 */
#include "base/folder_walk.h"

#include <windows.h>

#include <algorithm>
#include <atomic>

namespace Quorvane::DirectoryTrees {

namespace {

// Atomic so a replacement made on one thread is seen by walks on others; null means
// realFolderPath.
std::atomic<RealFolderPathFunction> realPathFunction{nullptr};

std::string realPathOf(const std::string &path)
{
    const RealFolderPathFunction function = realPathFunction.load();
    return function ? function(path) : realFolderPath(path);
}

std::string joined(const std::string &folder, const std::string &name)
{
    // A folder such as "C:\" already ends in a separator and gets no second one.
    if (!folder.empty() && (folder.back() == '\\' || folder.back() == '/'))
        return folder + name;
    return folder + "\\" + name;
}

struct Entry {
    std::string name;
    bool folder;
    bool link;
};

// A folder's entries but "." and "..", in byte order of their names, so
// that the walk goes the same way whatever order the system lists in.
std::vector<Entry> entriesOf(const std::string &path)
{
    std::vector<Entry> entries;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(joined(path, "*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return entries;
    do {
        const std::string name = found.cFileName;
        if (name == "." || name == "..")
            continue;
        const bool folder = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        // Only folders can be links here; a reparse-point file is listed as a plain file.
        entries.push_back({name, folder, folder && (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)});
    } while (FindNextFileA(search, &found));
    FindClose(search);
    std::sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) { return a.name < b.name; });
    return entries;
}

// Whether the real place inner lies below outer, at most levels down.
bool liesWithin(const std::string &inner, const std::string &outer, int levels)
{
    // A path whose real place is unknown lies within nothing.
    if (inner.empty() || outer.empty())
        return false;
    std::string prefix = outer;
    if (prefix.back() != '\\')
        prefix += '\\';
    if (inner.size() <= prefix.size() || inner.compare(0, prefix.size(), prefix) != 0)
        return false;
    // Example: outer "C:\a" and inner "C:\a\b\c" give the prefix "C:\a\" and the rest "b\c", which
    // has one separator, so the depth is 2. That lies within 2 levels but not within 1.
    const long depth = 1 + std::count(inner.begin() + prefix.size(), inner.end(), '\\');
    return depth <= levels;
}

} // namespace

std::string realFolderPath(const std::string &path)
{
    std::string folder = path;
    // "C:\" keeps its separator; any other folder is opened without it.
    while (folder.size() > 3 && (folder.back() == '\\' || folder.back() == '/'))
        folder.pop_back();
    // No access asked: any handle tells where the folder lies, and opening
    // follows every link on the way.
    HANDLE handle = CreateFileA(folder.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return {};
    char real[MAX_PATH * 4];
    const DWORD length = GetFinalPathNameByHandleA(handle, real, sizeof real, FILE_NAME_NORMALIZED);
    CloseHandle(handle);
    // When the buffer is too small, the call returns the size it needs, so a length at or above
    // the buffer size means failure.
    if (length == 0 || length >= sizeof real)
        return {};
    return std::string(real, length);
}

RealFolderPathFunction setRealFolderPathFunction(RealFolderPathFunction function)
{
    return realPathFunction.exchange(function);
}

void FolderWalk::hold(const std::string &path)
{
    const std::string real = realPathOf(path);
    if (!real.empty())
        held_.insert(real);
}

bool FolderWalk::enter(const std::string &path, bool isLink)
{
    const std::string real = realPathOf(path);
    // A plain folder whose real place cannot be found is still entered; a link is skipped, since
    // it cannot be checked against the held set.
    if (real.empty())
        return !isLink;
    return held_.insert(real).second;
}

FolderListing FolderWalk::read(const std::string &root, int levels)
{
    std::vector<FolderListing> listings = read(std::vector<std::string>{root}, levels);
    // A single root is never covered by another, so exactly one listing exists; its name is
    // cleared.
    listings.front().name.clear();
    return std::move(listings.front());
}

std::vector<FolderListing> FolderWalk::read(const std::vector<std::string> &roots, int levels)
{
    std::vector<std::string> reals;
    for (const std::string &root : roots)
        reals.push_back(realPathOf(root));
    std::vector<FolderListing> listings;
    std::vector<Link> links;
    for (size_t i = 0; i < roots.size(); ++i) {
        const bool covered = [&] {
            for (size_t j = 0; j < roots.size(); ++j)
                if (j != i && (reals[i] == reals[j] ? j < i && !reals[i].empty()
                                                    : liesWithin(reals[i], reals[j], levels)))
                    return true;
            return false;
        }();
        if (covered)
            continue;
        hold(roots[i]);
        listings.push_back({roots[i], {}, {}});
        // The index path from listings down to the folder being read; each queued link copies it
        // to find its owner later.
        std::vector<size_t> at{listings.size() - 1};
        readReal(listings.back(), roots[i], levels, at, links);
    }
    // Every real folder is held now: a link to one of them, or to a folder
    // an earlier link entered, is left out.
    for (const Link &link : links) {
        // A link whose target is already held, whether by the real walk or by an earlier link, is
        // left out.
        if (!enter(link.path, true))
            continue;
        FolderListing entered;
        entered.name = link.name;
        readBelowLink(entered, link.path, link.levels);
        // The first index picks the root's listing and each further one a folder below it. This
        // stays valid because links are appended after the real folders.
        FolderListing *owner = &listings[link.owner.front()];
        for (size_t at = 1; at < link.owner.size(); ++at)
            owner = &owner->folders[link.owner[at]];
        owner->folders.push_back(std::move(entered));
    }
    return listings;
}

void FolderWalk::readReal(FolderListing &listing, const std::string &path, int levels,
                          std::vector<size_t> &at, std::vector<Link> &links)
{
    std::vector<std::string> real;
    for (const Entry &entry : entriesOf(path)) {
        if (!entry.folder)
            listing.files.push_back(entry.name);
        else if (levels <= 0)
            continue;
        else if (entry.link)
            links.push_back({at, entry.name, joined(path, entry.name), levels - 1});
        else
            real.push_back(entry.name);
    }
    // The links go behind the real folders: their indices stay.
    listing.folders.resize(real.size());
    for (size_t i = 0; i < real.size(); ++i) {
        const std::string folder = joined(path, real[i]);
        hold(folder);
        listing.folders[i].name = real[i];
        at.push_back(i);
        readReal(listing.folders[i], folder, levels - 1, at, links);
        at.pop_back();
    }
}

void FolderWalk::readBelowLink(FolderListing &listing, const std::string &path, int levels)
{
    for (const Entry &entry : entriesOf(path)) {
        if (!entry.folder) {
            listing.files.push_back(entry.name);
            continue;
        }
        const std::string folder = joined(path, entry.name);
        // Below a link every folder goes through enter, so a tree reached twice through links is
        // listed only once.
        if (levels <= 0 || !enter(folder, entry.link))
            continue;
        FolderListing below;
        below.name = entry.name;
        readBelowLink(below, folder, levels - 1);
        listing.folders.push_back(std::move(below));
    }
}

} // namespace Quorvane::DirectoryTrees
