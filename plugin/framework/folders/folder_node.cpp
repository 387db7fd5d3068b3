#include "plugin/framework/folders/folder_node.h"

#include "plugin/framework/folders/volume_file.h"

#include <windows.h>

#include <cstring>
#include <map>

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
    // The folders above this one and those of the rest of the tree are held
    // already: a link to one of them would list it twice, or walk the same
    // folders round and round.
    FolderWalk walk;
    const Tree *top = this;
    while (top->parent())
        top = top->parent();
    holdFoldersBeside(*top, walk);
    const int levels = kMaxDepth - depth();
    update(walk.read(getPath(), levels), levels);
}

void FolderNode::holdFoldersBeside(const Tree &tree, FolderWalk &walk) const
{
    if (&tree == this)
        return;
    if (dynamic_cast<const FolderNode *>(&tree))
        walk.hold(tree.getPath());
    for (const Tree *sub = tree.firstSubTree(); sub; sub = sub->nextTree())
        holdFoldersBeside(*sub, walk);
}

void FolderNode::update(const FolderListing &listing, int levels)
{
    // Built in a scratch tree first, so that what is unchanged can stay as
    // it is; the children are gathered and sorted once.
    Tree fresh(std::string(), nullptr);
    std::vector<std::unique_ptr<Tree>> folders;
    std::vector<std::unique_ptr<Leaf>> leaves;
    std::map<std::string, const FolderListing *> entered;
    for (const FolderListing &folder : listing.folders) {
        entered.emplace(folder.name, &folder);
        folders.push_back(std::make_unique<FolderNode>(folder.name, this));
    }
    for (const std::string &name : listing.files) {
        // Below the deepest level we take no further folders.
        if (isVolumeFileName(name)) {
            if (levels > 0)
                folders.push_back(std::make_unique<VolumeNode>(name, this));
        } else if (isPatternFileName(name)) {
            leaves.push_back(std::make_unique<Leaf>(name, this));
        }
    }
    fresh.addSubTrees(std::move(folders));
    fresh.addLeaves(std::move(leaves));
    mergeFrom(fresh, false);
    for (Tree *tree = firstSubTree(); tree; tree = tree->nextTree()) {
        auto *folder = dynamic_cast<FolderNode *>(tree);
        const auto found = folder ? entered.find(folder->name()) : entered.end();
        if (found != entered.end())
            folder->update(*found->second, levels - 1);
        else
            tree->rescan();
    }
}

} // namespace Quorvane::DirectoryTrees
