#include "plugin/framework/folders/folder_walk.h"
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
        EXPECT_TRUE(
            testing_support::comesBack([listing, root] { *listing = FolderWalk().read(root, 8); }, 60000))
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
    EXPECT_EQ(foldersOf(walk.read(lib.file("A"), 8)), std::vector<std::string>{});
    EXPECT_EQ(foldersOf(FolderWalk().read(lib.file("A"), 8)), std::vector<std::string>{"ToC: c.mid"});
}

} // namespace
