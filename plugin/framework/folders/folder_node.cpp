#include "plugin/framework/folders/folder_node.h"

#include "plugin/framework/folders/volume_file.h"

#include <windows.h>

#include <cstring>

namespace Quorvane::DirectoryTrees {

namespace {

bool endsWithNoCase(const std::string &name, const char *extension)
{
    const size_t length = std::strlen(extension);
    return name.size() >= length && lstrcmpiA(name.c_str() + name.size() - length, extension) == 0;
}

} // namespace

bool isVolumeFileName(const std::string &name)
{
    return name.find('.') == std::string::npos || endsWithNoCase(name, ".vol");
}

bool isPatternFileName(const std::string &name)
{
    return endsWithNoCase(name, ".mid");
}

FolderNode::FolderNode(std::string name, Tree *parent) : Tree(std::move(name), parent) {}

void FolderNode::rescan()
{
    // The folders above this one and those of the rest of the tree are
    // entered already: a link back to one of them would list it twice, or
    // walk the same folders round and round.
    VisitedFolders visited;
    const Tree *top = this;
    while (top->parent())
        top = top->parent();
    enterFoldersBeside(*top, visited);
    scan(visited);
}

void FolderNode::enterFoldersBeside(const Tree &tree, VisitedFolders &visited) const
{
    if (dynamic_cast<const FolderNode *>(&tree))
        visited.enter(tree.getPath());
    if (&tree == this)
        return;
    for (const Tree *sub = tree.firstSubTree(); sub; sub = sub->nextTree())
        enterFoldersBeside(*sub, visited);
}

void FolderNode::scan(VisitedFolders &visited)
{
    // Below the deepest level we take no further folders.
    const bool foldersWanted = depth() < kMaxDepth;

    // Read the folder into a scratch tree first, so that what is unchanged
    // can stay as it is. Listings come in no promised order: the children
    // are gathered and sorted once.
    Tree fresh(std::string(), nullptr);
    std::vector<std::unique_ptr<Tree>> folders;
    std::vector<std::unique_ptr<Leaf>> leaves;
    // Links are entered after the folders themselves, so that a folder
    // reached both ways is listed where it is.
    std::vector<std::string> links;
    const std::string path = getPath();
    const auto enterFolder = [&](const std::string &name) {
        if (visited.enter(path + name))
            folders.push_back(std::make_unique<FolderNode>(name, this));
    };
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((path + "*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            const std::string name = found.cFileName;
            if (name == "." || name == "..")
                continue;
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                if (!foldersWanted)
                    continue;
                if (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
                    links.push_back(name);
                else
                    enterFolder(name);
            } else if (isVolumeFileName(name)) {
                if (foldersWanted)
                    folders.push_back(std::make_unique<VolumeNode>(name, this));
            } else if (isPatternFileName(name)) {
                leaves.push_back(std::make_unique<Leaf>(name, this));
            }
        } while (FindNextFileA(search, &found));
        FindClose(search);
    }
    for (const std::string &name : links)
        enterFolder(name);
    fresh.addSubTrees(std::move(folders));
    fresh.addLeaves(std::move(leaves));
    mergeFrom(fresh, false);
    for (Tree *tree = firstSubTree(); tree; tree = tree->nextTree()) {
        if (auto *folder = dynamic_cast<FolderNode *>(tree))
            folder->scan(visited);
        else
            tree->rescan();
    }
}

} // namespace Quorvane::DirectoryTrees
