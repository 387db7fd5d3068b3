// Which folders a scan of a folder tree enters, read once: every real folder
// below the root, and a directory link (symbolic link, junction) unless it
// leads to a folder the scan holds or enters anyway, so that a scan through
// links ends and shows no folder twice. Folders are told apart by their real
// place on disk, every link on the way followed: an identity number alone
// does not tell (under Wine two folders on different file systems of one
// drive can share one), and a real folder is never left out for it.
#pragma once

#include <set>
#include <string>
#include <vector>

namespace Quorvane::DirectoryTrees {

// Deepest folder nesting we read or write below one root; deeper levels are
// left out rather than followed.
constexpr int kMaxDepth = 64;

// One folder as the walk read it.
struct FolderListing {
    std::string name; // a root's: empty, or its path when several are read
    // Every file, in the order the system listed them.
    std::vector<std::string> files;
    // The sub-folders entered.
    std::vector<FolderListing> folders;
};

// A folder's real place: its full path with every link on the way followed,
// as the system gives it; empty when it cannot be read.
std::string realFolderPath(const std::string &path);

// Tests tell the real places of their own folders: the function the walk
// asks from now on (null: realFolderPath); the one it replaces comes back.
using RealFolderPathFunction = std::string (*)(const std::string &path);
RealFolderPathFunction setRealFolderPathFunction(RealFolderPathFunction function);

class FolderWalk {
public:
    // A folder the scan holds elsewhere (the rest of a tree, when a part of
    // it is read again): a link to it is not entered.
    void hold(const std::string &path);
    // Reads root and the folders below it down to levels below the root
    // (with 0, the root's files and no folder).
    FolderListing read(const std::string &root, int levels);
    // Reads several roots as one scan: the real folders of every root are
    // held before any link is entered. A root that lies within levels below
    // another (or is one given before) is read as part of that one and left
    // out. Each listing is named by its root as given, in the roots' order.
    std::vector<FolderListing> read(const std::vector<std::string> &roots, int levels);

private:
    struct Link {
        std::vector<size_t> owner; // the root's listing, then indices down from it
        std::string name;
        std::string path;
        int levels;
    };

    // Real folders only; the links met are kept for later.
    void readReal(FolderListing &listing, const std::string &path, int levels, std::vector<size_t> &at,
                  std::vector<Link> &links);
    // Below an entered link, where any folder (linked or not) may be one
    // the scan holds already.
    void readBelowLink(FolderListing &listing, const std::string &path, int levels);
    // Holds a folder by its real place; false when it was held already, or
    // (for a link) when its place cannot be read.
    bool enter(const std::string &path, bool isLink);

    std::set<std::string> held_;
};

} // namespace Quorvane::DirectoryTrees
