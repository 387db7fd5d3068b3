#include "base/folder_walk.h"
#include "testing/comes_back.h"
#include "testing/folder_link.h"
#include "testing/sandbox.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

using namespace Quorvane::DirectoryTrees;
using testing_support::FolderLink;
using testing_support::TempFolder;
using testing_support::writeFile;

// Every folder entered below a listing, as paths relative to it, each with
// the files it holds ("B\C: c.mid").
void collect(const FolderListing &listing, const std::string &prefix, std::vector<std::string> &out)
{
    for (const FolderListing &folder : listing.folders) {
        std::string line = prefix + folder.name + ":";
        for (const std::string &file : folder.files)
            line += " " + file;
        out.push_back(line);
        collect(folder, prefix + folder.name + "\\", out);
    }
}

std::vector<std::string> foldersOf(const FolderListing &listing)
{
    std::vector<std::string> out;
    collect(listing, "", out);
    std::sort(out.begin(), out.end());
    return out;
}

// Lib: A (a.mid), B (b.mid), B\C (c.mid); outside it: o.mid.
struct WalkedLibrary : ::testing::Test {
    TempFolder lib;
    TempFolder outside;

    void SetUp() override
    {
        for (const char *folder : {"A", "B", "B\\C"})
            ASSERT_TRUE(CreateDirectoryA(lib.file(folder).c_str(), nullptr));
        for (const char *file : {"A\\a.mid", "B\\b.mid", "B\\C\\c.mid"})
            ASSERT_TRUE(writeFile(lib.file(file), "x"));
        ASSERT_TRUE(writeFile(outside.file("o.mid"), "x"));
    }
    // "" is the library, "<outside>" the folder outside it.
    std::string place(const std::string &target) const
    {
        return target.empty() ? lib.path() : target == "<outside>" ? outside.path() : lib.file(target);
    }
    // A walk that goes round cannot be stopped: the test program ends with
    // it.
    FolderListing read()
    {
        auto listing = std::make_shared<FolderListing>();
        const std::string root = lib.path();
        EXPECT_TRUE(testing_support::comesBack(
            [listing, root] { *listing = FolderWalk().read(root, kMaxDepth); }, 60000))
            << "the walk went round the linked folders";
        return *listing;
    }
};

// Every real folder is entered wherever a link to it stands in the walk;
// a link is left out when it leads to a folder the walk holds or enters
// anyway (the library, the link's own folder, a later sibling or cousin,
// a folder an earlier link entered), and entered like a folder otherwise.
TEST_F(WalkedLibrary, RealFoldersAreAllEnteredAndOnlyALinkToAHeldFolderIsLeftOut)
{
    const std::vector<std::string> real = {"A: a.mid", "B: b.mid", "B\\C: c.mid"};
    struct Case {
        const char *what;
        std::vector<std::pair<std::string, std::string>> links; // link, target
        std::vector<std::string> folders;
    };
    const Case cases[] = {
        {"a link into a later sibling", {{"A\\ToB", "B"}}, real},
        {"a link into a later cousin", {{"A\\ToC", "B\\C"}}, real},
        {"a link back to the library and one to its own folder", {{"A\\Back", ""}, {"A\\Self", "A"}}, real},
        {"a link to a folder outside the library",
         {{"A\\Out", "<outside>"}},
         {"A: a.mid", "A\\Out: o.mid", "B: b.mid", "B\\C: c.mid"}},
        {"two links to one folder outside: the first in the walk",
         {{"A\\Out", "<outside>"}, {"B\\Out", "<outside>"}},
         {"A: a.mid", "A\\Out: o.mid", "B: b.mid", "B\\C: c.mid"}},
        {"a link outside back into the library",
         {{"A\\Out", "<outside>"}, {"<outside>\\Back", "B"}},
         {"A: a.mid", "A\\Out: o.mid", "B: b.mid", "B\\C: c.mid"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::unique_ptr<FolderLink>> links;
        for (const auto &[link, target] : c.links) {
            const std::string at =
                link.rfind("<outside>", 0) == 0 ? outside.path() + link.substr(9) : lib.file(link);
            links.push_back(std::make_unique<FolderLink>(place(target), at));
            ASSERT_TRUE(links.back()->made()) << links.back()->failure();
        }
        EXPECT_EQ(foldersOf(read()), c.folders);
    }
}

// Two real folders that tell one place (as two file systems under one
// drive can tell one identity) are both entered: only links are ever
// compared.
std::string onePlace(const std::string &)
{
    return "\\\\?\\Z:\\one";
}

TEST_F(WalkedLibrary, TwoRealFoldersOfOnePlaceAreBothEntered)
{
    const RealFolderPathFunction real = setRealFolderPathFunction(onePlace);
    const std::vector<std::string> folders = foldersOf(read());
    setRealFolderPathFunction(real);
    EXPECT_EQ(folders, (std::vector<std::string>{"A: a.mid", "B: b.mid", "B\\C: c.mid"}));
}

TEST_F(WalkedLibrary, TheLevelsBoundTheWalkAndAFolderHeldElsewhereIsNoLinksTarget)
{
    FolderLink toC(lib.file("B\\C"), lib.file("A\\ToC"));
    ASSERT_TRUE(toC.made()) << toC.failure();
    EXPECT_EQ(foldersOf(FolderWalk().read(lib.path(), 1)),
              (std::vector<std::string>{"A: a.mid", "B: b.mid"}));
    EXPECT_EQ(FolderWalk().read(lib.path(), 0).folders.size(), 0u);
    // A part read again on its own: the rest of the tree holds B\C.
    FolderWalk walk;
    walk.hold(lib.file("B\\C"));
    EXPECT_EQ(foldersOf(walk.read(lib.file("A"), kMaxDepth)), std::vector<std::string>{});
    EXPECT_EQ(foldersOf(FolderWalk().read(lib.file("A"), kMaxDepth)), std::vector<std::string>{"ToC: c.mid"});
}

// A linked folder is read to the depth a real folder in its place would
// be: the link's own files at the last level, its folders one level below
// it, and so for a link met inside an entered link. Outside the library:
// o.mid, Deep (d.mid), Deep\Deeper (e.mid); further apart: f.mid, G (g.mid).
TEST_F(WalkedLibrary, ALinkedFolderIsReadAsDeepAsARealFolderInItsPlace)
{
    TempFolder apart;
    for (const char *folder : {"Deep", "Deep\\Deeper"})
        ASSERT_TRUE(CreateDirectoryA(outside.file(folder).c_str(), nullptr));
    ASSERT_TRUE(writeFile(outside.file("Deep\\d.mid"), "x"));
    ASSERT_TRUE(writeFile(outside.file("Deep\\Deeper\\e.mid"), "x"));
    ASSERT_TRUE(CreateDirectoryA(apart.file("G").c_str(), nullptr));
    ASSERT_TRUE(writeFile(apart.file("f.mid"), "x"));
    ASSERT_TRUE(writeFile(apart.file("G\\g.mid"), "x"));
    FolderLink underRoot(outside.path(), lib.file("L"));
    ASSERT_TRUE(underRoot.made()) << underRoot.failure();
    struct Case {
        const char *what;
        int levels;
        std::vector<std::string> folders;
    };
    const Case withoutNested[] = {
        {"a link under the library, 1 level", 1, {"A: a.mid", "B: b.mid", "L: o.mid"}},
        {"a link under the library, 2 levels",
         2,
         {"A: a.mid", "B: b.mid", "B\\C: c.mid", "L: o.mid", "L\\Deep: d.mid"}},
    };
    for (const Case &c : withoutNested) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(foldersOf(FolderWalk().read(lib.path(), c.levels)), c.folders);
    }
    FolderLink nested(apart.path(), outside.file("Far"));
    ASSERT_TRUE(nested.made()) << nested.failure();
    const Case withNested[] = {
        {"a link inside an entered link, 1 level", 1, {"A: a.mid", "B: b.mid", "L: o.mid"}},
        {"a link inside an entered link, 2 levels",
         2,
         {"A: a.mid", "B: b.mid", "B\\C: c.mid", "L: o.mid", "L\\Deep: d.mid", "L\\Far: f.mid"}},
        {"a link inside an entered link, every level",
         kMaxDepth,
         {"A: a.mid", "B: b.mid", "B\\C: c.mid", "L: o.mid", "L\\Deep: d.mid", "L\\Deep\\Deeper: e.mid",
          "L\\Far: f.mid", "L\\Far\\G: g.mid"}},
    };
    for (const Case &c : withNested) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(foldersOf(FolderWalk().read(lib.path(), c.levels)), c.folders);
    }
}

// Several roots read as one scan: a root inside another (or given twice,
// or reached through a link) is read once, as part of the outer one; a
// link to a folder another root holds is not entered.
TEST_F(WalkedLibrary, RootsReadTogetherListEveryFolderOnce)
{
    FolderLink toB(lib.file("B"), outside.file("ToB"));
    ASSERT_TRUE(toB.made()) << toB.failure();
    FolderLink toC(lib.file("B\\C"), lib.file("A\\ToC"));
    ASSERT_TRUE(toC.made()) << toC.failure();
    const std::vector<FolderListing> listings = FolderWalk().read(
        {lib.file("B\\C"), outside.path(), outside.file("ToB"), lib.path(), lib.path()}, kMaxDepth);
    ASSERT_EQ(listings.size(), 2u);
    EXPECT_EQ(listings[0].name, outside.path());
    EXPECT_EQ(listings[0].files, std::vector<std::string>{"o.mid"});
    EXPECT_EQ(foldersOf(listings[0]), std::vector<std::string>{});
    EXPECT_EQ(listings[1].name, lib.path());
    EXPECT_EQ(foldersOf(listings[1]), (std::vector<std::string>{"A: a.mid", "B: b.mid", "B\\C: c.mid"}));
}

} // namespace
