/*
 * Checks how FolderNode scans a pattern library on disk. The helpers build volume bytes by hand
 * and list a tree's children, so each test can compare the scanned tree against what it wrote. The
 * tests cover which names count as volumes or patterns, the sorted tree a scan builds with its
 * folders, volumes and leaves, and rescans that keep every unchanged node or replace one whose
 * kind changed. They also check the depth cap, folder links that must not be entered twice, and
 * leaves that read alike from disk and from a volume.
 */
#include "plugin/framework/folders/folder_node.h"
#include "plugin/framework/folders/volume_file.h"
#include "testing/comes_back.h"
#include "testing/folder_link.h"
#include "testing/sandbox.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

namespace {

using namespace Quorvane::DirectoryTrees;
using testing_support::TempFolder;
using testing_support::writeFile;

// Only the tree's own leaves, in list order, which addLeaf and addLeaves keep in byte order of the
// names.
std::vector<std::string> leafNames(const Tree &tree)
{
    std::vector<std::string> names;
    for (Leaf *leaf = tree.firstLeaf(); leaf; leaf = leaf->nextLeaf())
        names.push_back(leaf->name());
    return names;
}

// Folders and volumes alike, since both are sub-trees; nothing below the first level.
std::vector<std::string> treeNames(const Tree &tree)
{
    std::vector<std::string> names;
    for (Tree *sub = tree.firstSubTree(); sub; sub = sub->nextTree())
        names.push_back(sub->name());
    return names;
}

// Every node below a tree by its path, to compare identities.
void collect(Tree &tree, std::map<std::string, Node *> &nodes)
{
    // A folder's key ends with a backslash and a volume's is its file path; the "|leaf" suffix
    // keeps leaf keys apart from tree keys. Comparing two such maps compares node pointers, so it
    // tells whether a rescan kept each node's identity.
    nodes[tree.getPath()] = &tree;
    for (Leaf *leaf = tree.firstLeaf(); leaf; leaf = leaf->nextLeaf())
        nodes[leaf->getPath() + "|leaf"] = leaf;
    for (Tree *sub = tree.firstSubTree(); sub; sub = sub->nextTree())
        collect(*sub, nodes);
}

std::string volumeOf(const std::string &block)
{
    // Only the magic is added, so the block passed in must carry its own end marks.
    return std::string(kVolumeMagic, kVolumeMagicSize) + block;
}

std::string word(uint32_t value)
{
    // The four bytes of value in the host's byte order, for lengths and end marks.
    return std::string(reinterpret_cast<const char *>(&value), 4);
}

std::string entry(const std::string &name, const std::string &data)
{
    // Name length, name, data length, data: entry("in.mid", "data") makes 4 + 6 + 4 + 4 = 18
    // bytes.
    return word(static_cast<uint32_t>(name.size())) + name + word(static_cast<uint32_t>(data.size())) + data;
}

struct Disk : ::testing::Test {
    TempFolder folder;

    void file(const std::string &relative, const std::string &bytes = "x")
    {
        ASSERT_TRUE(writeFile(folder.file(relative), bytes)) << relative;
    }
    void dir(const std::string &relative)
    {
        ASSERT_TRUE(CreateDirectoryA(folder.file(relative).c_str(), nullptr));
    }
};

// A volume name has no dot or ends in ".vol" in any case, so "mid" and "Rockvol" count as volumes.
// "Rock.vol.bak" ends in ".bak" and is neither.
TEST(FileKinds, VolumesAndPatternsByName)
{
    struct Case {
        const char *name;
        bool volume, pattern;
    };
    const Case cases[] = {
        {"Rock", true, false},          {"Rock.vol", true, false},   {"ROCK.VOL", true, false},
        {"Rock.vol.bak", false, false}, {"a.mid", false, true},      {"A.MID", false, true},
        {"a.midi", false, false},       {"notes.txt", false, false}, {"a.mid.txt", false, false},
        {"mid", true, false},           {".vol", true, false},       {"Rockvol", true, false},
    };
    for (const Case &test : cases) {
        EXPECT_EQ(isVolumeFileName(test.name), test.volume) << test.name;
        EXPECT_EQ(isPatternFileName(test.name), test.pattern) << test.name;
    }
}

TEST_F(Disk, ScanSortsLeavesAndFindsFoldersAndVolumes)
{
    file("b.mid");
    file("A.MID");
    file("notes.txt");
    // Taken as a volume by its name alone; its bytes lack the magic.
    file("NoExtension", "not a volume");
    // One file entry, then two zero words: the end of the file entries and the end of the
    // sub-folder entries.
    file("Pack.vol", volumeOf(entry("in.mid", "data") + word(0) + word(0)));
    dir("Sub");
    file("Sub\\deep.mid");

    FolderNode root(folder.path(), nullptr);
    root.rescan();

    // 'A' (0x41) sorts before 'b' (0x62), so the order is by byte and not by letter case.
    EXPECT_EQ(leafNames(root), (std::vector<std::string>{"A.MID", "b.mid"}))
        << "byte order, text file ignored";
    // Volumes and folders share one sorted list: 'N' < 'P' < 'S'.
    ASSERT_EQ(treeNames(root), (std::vector<std::string>{"NoExtension", "Pack.vol", "Sub"}));

    auto *noExtension = dynamic_cast<VolumeNode *>(root.findChildTree("NoExtension"));
    ASSERT_NE(noExtension, nullptr);
    EXPECT_FALSE(noExtension->isLoaded());
    EXPECT_EQ(noExtension->firstLeaf(), nullptr) << "a wrong magic shows as an empty folder";
    EXPECT_TRUE(noExtension->isInVolume());

    auto *pack = dynamic_cast<VolumeNode *>(root.findChildTree("Pack.vol"));
    ASSERT_NE(pack, nullptr);
    EXPECT_EQ(leafNames(*pack), (std::vector<std::string>{"in.mid"}));
    EXPECT_EQ(pack->getPath(), folder.file("Pack.vol"));
    EXPECT_EQ(pack->firstLeaf()->getPath(), folder.file("Pack.vol\\in.mid"));

    Tree *sub = root.findChildTree("Sub");
    ASSERT_NE(dynamic_cast<FolderNode *>(sub), nullptr);
    EXPECT_FALSE(sub->isInVolume());
    EXPECT_EQ(leafNames(*sub), (std::vector<std::string>{"deep.mid"})) << "the scan goes all the way down";
    EXPECT_EQ(sub->firstLeaf()->getPath(), folder.file("Sub\\deep.mid"));
}

TEST_F(Disk, RescanKeepsEveryNodeThatIsStillThere)
{
    file("a.mid");
    dir("Sub");
    file("Sub\\s.mid");
    // Pack.vol holds in.mid and a zero word ending its files. Then comes sub-folder "Deep" (length
    // 4), whose own block is d.mid and two zero words. The final zero ends Pack.vol's sub-folders.
    file("Pack.vol", volumeOf(entry("in.mid", "1") + word(0) + word(4) + "Deep" + entry("d.mid", "2") +
                              word(0) + word(0) + word(0)));

    FolderNode root(folder.path(), nullptr);
    root.rescan();
    std::map<std::string, Node *> before;
    collect(root, before);
    // Root, a.mid, Pack.vol, in.mid, Deep, d.mid, Sub and s.mid make 8 nodes.
    ASSERT_EQ(before.size(), 8u);

    root.rescan();
    std::map<std::string, Node *> after;
    collect(root, after);
    EXPECT_EQ(after, before) << "no change on disk, no new nodes";

    // Changes: one file added, one removed, the volume untouched.
    file("Sub\\t.mid");
    ASSERT_TRUE(DeleteFileA(folder.file("a.mid").c_str()));
    root.rescan();
    std::map<std::string, Node *> changed;
    collect(root, changed);
    EXPECT_EQ(changed.count(folder.file("a.mid") + "|leaf"), 0u);
    ASSERT_EQ(changed.count(folder.file("Sub\\t.mid") + "|leaf"), 1u);
    // Every node but the deleted leaf must be the same object as before, including the volume and
    // its leaves.
    for (const auto &[path, node] : before) {
        if (path != folder.file("a.mid") + "|leaf") {
            EXPECT_EQ(changed[path], node) << path;
        }
    }
}

TEST_F(Disk, ANameThatChangesKindIsReplaced)
{
    dir("Thing");
    FolderNode root(folder.path(), nullptr);
    root.rescan();
    ASSERT_NE(dynamic_cast<FolderNode *>(root.findChildTree("Thing")), nullptr);

    // "Thing" has no dot, so as a file it is taken for a volume.
    ASSERT_TRUE(RemoveDirectoryA(folder.file("Thing").c_str()));
    file("Thing", volumeOf(entry("v.mid", "v") + word(0) + word(0)));
    root.rescan();
    auto *volume = dynamic_cast<VolumeNode *>(root.findChildTree("Thing"));
    // The merge keeps a same-named child only when it is of the same class, so the old FolderNode
    // must give way.
    ASSERT_NE(volume, nullptr) << "a volume file now, not the old folder";
    EXPECT_EQ(leafNames(*volume), (std::vector<std::string>{"v.mid"}));
}

TEST_F(Disk, AVanishedFolderEmptiesTheTree)
{
    // Lies beside the library, so it shows whether a scan looks above its own folder.
    file("a.mid");
    FolderNode root(folder.file("Library"), nullptr);
    dir("Library");
    file("Library\\x.mid");
    root.rescan();
    ASSERT_EQ(leafNames(root).size(), 1u);
    ASSERT_TRUE(DeleteFileA(folder.file("Library\\x.mid").c_str()));
    ASSERT_TRUE(RemoveDirectoryA(folder.file("Library").c_str()));
    // The folder is gone, so its listing is empty and the merge drops the leaf.
    root.rescan();
    EXPECT_EQ(root.firstLeaf(), nullptr);
}

TEST_F(Disk, NestingIsCapped)
{
    // Single-letter folders keep the path short enough for the old APIs.
    std::string relative;
    // Makes kMaxDepth + 3 nested levels (0 through kMaxDepth + 2), each holding p.mid.
    for (int level = 0; level <= kMaxDepth + 2; ++level) {
        relative += relative.empty() ? "d" : "\\d";
        dir(relative);
        file(relative + "\\p.mid");
    }
    FolderNode root(folder.path(), nullptr);
    root.rescan();
    Tree *tree = &root;
    int levels = 0;
    // Follows the single chain of first sub-trees and counts how deep the scan went.
    while (tree->firstSubTree()) {
        tree = tree->firstSubTree();
        ++levels;
    }
    // The root's walk reads kMaxDepth - depth() = kMaxDepth levels.
    EXPECT_EQ(levels, kMaxDepth) << "the folders below are left out";
    EXPECT_NE(tree->firstLeaf(), nullptr) << "the deepest level still shows its patterns";
}

// Every folder below a tree, as paths relative to it.
void collectFolders(const Tree &tree, const std::string &prefix, std::vector<std::string> &folders)
{
    // Depth-first with each parent before its children, the order of the expected lists below.
    for (Tree *sub = tree.firstSubTree(); sub; sub = sub->nextTree()) {
        folders.push_back(prefix + sub->name());
        collectFolders(*sub, prefix + sub->name() + "\\", folders);
    }
}

// A link or junction to a folder the scan holds or enters anyway (the
// library, the link's own folder, a later sibling or cousin) is left out,
// and the real folder is listed where it is, with its patterns; a link to
// a folder elsewhere is a folder like any other. Links back make a scan
// that follows them run on for ever (two per level double it at every
// level).
TEST_F(Disk, AScanEntersNoFolderTwiceAndLeavesNoRealFolderOut)
{
    TempFolder outside;
    ASSERT_TRUE(writeFile(outside.file("o.mid"), "x"));
    struct Case {
        const char *what;
        // An empty target means the library itself; "<outside>" means a second temporary folder.
        std::vector<std::pair<std::string, std::string>> links; // link, target (empty: the library)
        std::vector<std::string> folders;
    };
    const Case cases[] = {
        {"a link back to the library", {{"A\\Back", ""}}, {"A", "B", "B\\C"}},
        {"links back to the library and to their own folder",
         {{"A\\Back", ""}, {"A\\Self", "A"}},
         {"A", "B", "B\\C"}},
        {"a link into a later sibling", {{"A\\ToB", "B"}}, {"A", "B", "B\\C"}},
        {"a link into a later cousin", {{"A\\ToC", "B\\C"}}, {"A", "B", "B\\C"}},
        {"a link to a folder outside the library", {{"A\\Out", "<outside>"}}, {"A", "A\\Out", "B", "B\\C"}},
    };
    dir("A");
    dir("B");
    dir("B\\C");
    file("A\\a.mid");
    file("B\\C\\c.mid");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::unique_ptr<testing_support::FolderLink>> links;
        for (const auto &[link, target] : c.links) {
            const std::string to = target.empty()          ? folder.path()
                                   : target == "<outside>" ? outside.path()
                                                           : folder.file(target);
            links.push_back(std::make_unique<testing_support::FolderLink>(to, folder.file(link)));
            ASSERT_TRUE(links.back()->made()) << links.back()->failure();
        }
        // Shared, so the lambda keeps its own reference to the root while the scan runs.
        auto root = std::make_shared<FolderNode>(folder.path(), nullptr);
        // A scan that goes round cannot be stopped: the test program ends
        // with it.
        ASSERT_TRUE(testing_support::comesBack([root] { root->rescan(); }, 60000))
            << "the scan went round the linked folders";
        std::vector<std::string> folders;
        collectFolders(*root, "", folders);
        EXPECT_EQ(folders, c.folders);
        // The real A is listed with its own pattern, even where A holds a link.
        EXPECT_EQ(leafNames(*root->findChildTree("A")), std::vector<std::string>{"a.mid"});
        EXPECT_NE(root->findNodeByPath("B\\C\\c.mid"), nullptr) << "the pattern of the real folder";
        // Only the case with a link to the outside folder has an "Out" child.
        if (Tree *out = root->findChildTree("A")->findChildTree("Out")) {
            EXPECT_EQ(leafNames(*out), std::vector<std::string>{"o.mid"});
        }
        // A sub-folder scanned again on its own does not go back up either.
        Tree *a = root->findChildTree("A");
        // Rescanning A alone still holds every folder of the whole tree outside A's subtree, so
        // links back to the library or into B stay left out.
        ASSERT_TRUE(testing_support::comesBack([a] { a->rescan(); }, 60000));
        folders.clear();
        collectFolders(*root, "", folders);
        EXPECT_EQ(folders, c.folders);
    }
}

// Two real folders that tell one place (as two file systems under one
// drive can tell one identity under Wine) are both scanned: a real folder
// is never left out.
std::string onePlace(const std::string &)
{
    // The same answer for every folder, so all folders seem to be one place.
    return "\\\\?\\Z:\\one";
}

TEST_F(Disk, TwoRealFoldersOfOnePlaceAreBothScanned)
{
    dir("A");
    dir("B");
    dir("B\\C");
    file("B\\C\\c.mid");
    // The previous function comes back and is restored right after the scan, so the tests that
    // follow see the usual paths.
    const RealFolderPathFunction real = setRealFolderPathFunction(onePlace);
    FolderNode root(folder.path(), nullptr);
    root.rescan();
    setRealFolderPathFunction(real);
    std::vector<std::string> folders;
    collectFolders(root, "", folders);
    EXPECT_EQ(folders, (std::vector<std::string>{"A", "B", "B\\C"}));
    EXPECT_NE(root.findNodeByPath("B\\C\\c.mid"), nullptr);
}

TEST_F(Disk, LeavesOnDiskAndInVolumesReadAlike)
{
    file("z.mid", "on disk");
    file("Pack.vol", volumeOf(entry("in.mid", "in volume") + word(0) + word(0)));
    FolderNode root(folder.path(), nullptr);
    root.rescan();

    std::vector<std::string> contents;
    // The walk takes the root's own leaves before its sub-trees, so z.mid on disk comes before
    // Pack.vol's in.mid.
    LeafIterator walk(&root);
    for (Leaf *leaf = walk.current(); leaf; leaf = walk.next()) {
        auto stream = leaf->open();
        ASSERT_TRUE(stream);
        char buffer[64];
        // The buffer is larger than either content, so one read returns all of it. The constructor
        // takes the count readBytes returned.
        contents.emplace_back(buffer, stream->readBytes(buffer, sizeof(buffer)));
    }
    EXPECT_EQ(contents, (std::vector<std::string>{"on disk", "in volume"}));

    ASSERT_TRUE(walk.seek("Pack.vol\\in.mid"));
    // The folder path is relative to the root, with no backslash at the end.
    EXPECT_EQ(walk.getFolderPath(), "Pack.vol");
    EXPECT_TRUE(walk.current()->isInVolume());
}

} // namespace
