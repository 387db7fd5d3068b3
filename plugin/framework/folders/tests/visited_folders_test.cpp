/*
 * Checks that VisitedFolders knows a folder by what it is on disk. Entering one folder again
 * reports false, whether by the same path, with a trailing separator or through a directory link.
 * A different folder and the sandbox root itself each report true the first time.
 */
#include "plugin/framework/folders/visited_folders.h"
#include "testing/folder_link.h"
#include "testing/sandbox.h"

#include <gtest/gtest.h>

namespace {

using Quorvane::DirectoryTrees::VisitedFolders;
using testing_support::TempFolder;

TEST(VisitedFolders, AFolderIsEnteredOnceByWhicheverPath)
{
    TempFolder folder;
    ASSERT_TRUE(CreateDirectoryA(folder.file("A").c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryA(folder.file("B").c_str(), nullptr));
    testing_support::FolderLink link(folder.file("A"), folder.file("ToA"));
    ASSERT_TRUE(link.made()) << link.failure();

    VisitedFolders visited;
    EXPECT_TRUE(visited.enter(folder.file("A")));
    EXPECT_FALSE(visited.enter(folder.file("A")));
    EXPECT_FALSE(visited.enter(folder.file("A") + "\\")) << "with its separator";
    EXPECT_FALSE(visited.enter(folder.file("ToA"))) << "through a link";
    EXPECT_TRUE(visited.enter(folder.file("B")));
    // The root's trailing separator is stripped before opening, so the plain path on the next line
    // is a repeat of this one.
    EXPECT_TRUE(visited.enter(folder.path() + "\\"));
    EXPECT_FALSE(visited.enter(folder.path()));
}

} // namespace
