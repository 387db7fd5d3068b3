/*
 * Builds the scan dialog's model of the VST folders as one flat vector of nodes, in which parents,
 * children and roots refer to each other by index. Build trims the given folders and drops
 * repeats, walks them in one pass, and AddListing recurses through each listing, keeping only
 * ".dll" files that export the VST entry, matching each to a scan-cache entry and checking those
 * the known list names. The found vector, indexed by cache entry, collects every entry still on
 * disk so that Build can mark the rest for dropping. SetChecked keeps the folder boxes in step
 * with their contents, and CheckedFiles reads the checked files back in tree order.
 */
#include "sound/equipment/vst_folder_tree.h"

#include "sound/equipment/vst_plugin_check.h"

#include "base/folder_walk.h"

#include <windows.h>

#include <algorithm>

namespace Quorvane {

namespace {

// Deeper folders are not walked.
constexpr int kDeepestLevel = 32;

bool IsSeparator(char c)
{
    return c == '\\' || c == '/';
}

// Without trailing separators, except a drive's root ("C:\").
std::string TrimFolder(std::string path)
{
    // Strips trailing separators: "C:\VST\\" becomes "C:\VST", while "C:\" keeps its separator
    // because it is three characters with ':' second, and a lone "\" is kept by the size check.
    while (path.size() > 1 && IsSeparator(path.back()) && !(path.size() == 3 && path[1] == ':'))
        path.pop_back();
    return path;
}

std::string Join(const std::string &folder, const char *name)
{
    // Adds a backslash only when the folder does not already end in a separator, so "C:\" and
    // "x.dll" give "C:\x.dll", not "C:\\x.dll".
    return folder + (IsSeparator(folder.back()) ? "" : "\\") + name;
}

int Components(const std::string &path)
{
    // Counts runs of non-separator characters: "C:\VST\Synths" has 3 and "C:\VST\" has 2, since
    // doubled or trailing separators start no new component.
    int count = 0;
    for (size_t i = 0; i < path.size(); ++i)
        if (!IsSeparator(path[i]) && (i == 0 || IsSeparator(path[i - 1])))
            ++count;
    return count;
}

bool HasDllExtension(const std::string &name)
{
    // The name must be longer than four characters, so ".dll" alone is rejected while "a.DLL"
    // matches, the comparison ignoring case.
    return name.size() > 4 && _stricmp(name.c_str() + name.size() - 4, ".dll") == 0;
}

} // namespace

int VstFolderTree::AddNode(VstTreeNode node)
{
    nodes_.push_back(std::move(node));
    // The index stays valid while nodes_ grows, unlike references into it, which a push_back can
    // invalidate.
    return static_cast<int>(nodes_.size()) - 1;
}

bool VstFolderTree::Build(const std::vector<const char *> &folders, VstScanCache &cache,
                          const CStructArray *known)
{
    // Both vectors are cleared so that Build can run again on the same tree.
    nodes_.clear();
    roots_.clear();
    std::vector<std::string> paths;
    for (const char *text : folders) {
        // Null and empty entries are skipped before trimming.
        if (!text || !*text)
            continue;
        const std::string path = TrimFolder(text);
        // Paths are compared after trimming and without case, so "C:\VST\" and "c:\vst" keep only
        // the first one given.
        if (std::none_of(paths.begin(), paths.end(), [&](const std::string &given) {
                return _stricmp(given.c_str(), path.c_str()) == 0;
            }))
            paths.push_back(path);
    }
    // One scan of all the folders: a folder inside another one given, or
    // behind a link to a folder the scan reads anyway, is listed once.
    std::vector<bool> found;
    for (const DirectoryTrees::FolderListing &listing :
         DirectoryTrees::FolderWalk().read(paths, kDeepestLevel)) {
        VstTreeNode root;
        root.path = listing.name;
        root.label = listing.name;
        root.folder = true;
        roots_.push_back(AddNode(std::move(root)));
        // A failure leaves a partly built tree, and the cache is then not pruned.
        if (!AddListing(roots_.back(), listing, cache, known, found))
            return false;
    }
    SortChildren(roots_);
    // Cache entries whose index is past the end of found, or whose flag is false, belong to no
    // file in any folder and get the drop mark.
    cache.DropUnless([&](long index) { return index < static_cast<long>(found.size()) && found[index]; });
    return true;
}

bool VstFolderTree::AddListing(int folder, const DirectoryTrees::FolderListing &listing, VstScanCache &cache,
                               const CStructArray *known, std::vector<bool> &found)
{
    // Copied by value because AddNode below may reallocate nodes_ and leave a reference dangling.
    const std::string path = nodes_[folder].path;
    std::vector<int> children;
    for (const std::string &name : listing.files) {
        VstTreeNode node;
        node.path = Join(path, name.c_str());
        // The full path is joined first because HasVstEntry loads the library by path; nodes that
        // fail are simply discarded.
        if (!HasDllExtension(name) || !HasVstEntry(node.path))
            continue;
        node.label = name;
        node.parent = folder;
        children.push_back(AddNode(std::move(node)));
    }
    std::vector<std::pair<int, const DirectoryTrees::FolderListing *>> below;
    for (const DirectoryTrees::FolderListing &sub : listing.folders) {
        VstTreeNode node;
        node.path = Join(path, sub.name.c_str());
        node.label = sub.name;
        node.parent = folder;
        node.folder = true;
        children.push_back(AddNode(std::move(node)));
        // Pairs each folder node with its listing, since sorting children breaks the link between
        // position and listing.folders order.
        below.emplace_back(children.back(), &sub);
    }
    // In the order shown: the files here, then the folders below.
    SortChildren(children);
    for (int child : children) {
        VstTreeNode &file = nodes_[child];
        if (file.folder)
            continue;
        file.cacheIndex = cache.Find(file.path);
        // A path not yet in the cache is added; -1 from Add means memory ran out.
        if (file.cacheIndex < 0 && (file.cacheIndex = cache.Add(file.path)) < 0)
            return false;
        // found grows to cover the highest cache index seen, with the gaps false.
        if (found.size() <= static_cast<size_t>(file.cacheIndex))
            found.resize(file.cacheIndex + 1, false);
        found[file.cacheIndex] = true;
        // Matches by file name (the label), not full path, so the same plug-in in two folders
        // starts checked in both.
        file.checked = IsKnownPlugin(known, file.label);
    }
    for (int child : children) {
        if (!nodes_[child].folder)
            continue;
        // Every folder child was paired in below, so the search always finds its listing.
        const auto sub =
            std::find_if(below.begin(), below.end(), [&](const auto &at) { return at.first == child; });
        // Recursion runs before the pass below, so a subfolder's checked state already reflects
        // known files deeper down.
        if (!AddListing(child, *sub->second, cache, known, found))
            return false;
    }
    // A known file starts checked, and so do the folders above it.
    for (int child : children)
        if (nodes_[child].checked)
            nodes_[folder].checked = true;
    // Indexed afresh rather than through a reference, since the recursion above added nodes and
    // may have moved them.
    nodes_[folder].children = std::move(children);
    return true;
}

void VstFolderTree::SortChildren(std::vector<int> &children) const
{
    std::sort(children.begin(), children.end(), [this](int a, int b) {
        const VstTreeNode &x = nodes_[a];
        const VstTreeNode &y = nodes_[b];
        // A folder sorts before a file whatever their names.
        if (x.folder != y.folder)
            return x.folder;
        if (!x.folder)
            return _stricmp(x.label.c_str(), y.label.c_str()) < 0;
        // Folders: more path components first, then by path.
        const int xs = Components(x.path);
        const int ys = Components(y.path);
        // Sibling folders share a parent and so have equal counts; the count decides only among
        // roots, where "D:\Plugins\VST" (3) comes before "C:\VST" (2).
        if (xs != ys)
            return xs > ys;
        return _stricmp(x.path.c_str(), y.path.c_str()) < 0;
    });
}

void VstFolderTree::SetBelow(int node, bool checked)
{
    // Sets the node and, by recursion, every node below it, files and folders alike.
    nodes_[node].checked = checked;
    for (int child : nodes_[node].children)
        SetBelow(child, checked);
}

void VstFolderTree::SetChecked(int node, bool checked)
{
    SetBelow(node, checked);
    // Walks up through parent indices until the root, whose parent is -1.
    for (int up = nodes_[node].parent; up >= 0; up = nodes_[up].parent) {
        if (checked) {
            nodes_[up].checked = true;
            continue;
        }
        const auto &siblings = nodes_[up].children;
        // The list includes the node just unchecked, so only another checked sibling stops the
        // walk, leaving that folder and all above checked.
        if (std::any_of(siblings.begin(), siblings.end(),
                        [this](int child) { return nodes_[child].checked; }))
            break;
        nodes_[up].checked = false;
    }
}

void VstFolderTree::CollectChecked(int node, std::vector<int> &files) const
{
    // Only file nodes are returned; a folder's own box is ignored, and its children are visited
    // even when it is unchecked.
    if (!nodes_[node].folder) {
        if (nodes_[node].checked)
            files.push_back(node);
        return;
    }
    for (int child : nodes_[node].children)
        CollectChecked(child, files);
}

std::vector<int> VstFolderTree::CheckedFiles() const
{
    std::vector<int> files;
    for (int root : roots_)
        CollectChecked(root, files);
    return files;
}

} // namespace Quorvane
