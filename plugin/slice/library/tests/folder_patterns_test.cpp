/*
 * Checks how FolderPatterns lists the MIDI patterns under one folder of a PatternTree, and what it
 * reads from their file names. The KickFolder fixture builds a temporary folder tree holding four
 * patterns, one of them in a sub-folder, and points the tree at its root before each test. The
 * tests cover order and lookup, the bit masks built from each name's numbers, which folder strings
 * count as a match, and how a folder link is handled. secondRangeOf is tested on its own.
 */
#include "plugin/slice/library/folder_patterns.h"
#include "testing/folder_link.h"
#include "testing/sandbox.h"

#include <gtest/gtest.h>

#include <windows.h>

namespace {

using namespace Quorvane;
using namespace Quorvane::LoopSlice;
using testing_support::TempFolder;

// Collects the file field of each listed pattern, in listing order, so a whole listing can be
// compared in one check.
std::vector<std::string> filesOf(const FolderPatterns &patterns)
{
    std::vector<std::string> files;
    for (const PatternChoice &choice : patterns.patterns())
        files.push_back(choice.file);
    return files;
}

// Patterns\Coll\1.Kick\Kick with three named patterns, one without '#'
// and one in a sub-folder.
struct KickFolder : ::testing::Test {
    TempFolder temp;
    // Every folder and file the fixture makes lies under this path inside the temporary folder.
    std::string root = temp.file("Patterns");
    PatternTree tree;

    void SetUp() override
    {
        const std::string kick = root + "\\Coll\\1.Kick\\Kick";
        for (const std::string &folder :
             {root, root + "\\Coll", root + "\\Coll\\1.Kick", kick, kick + "\\Sub"})
            CreateDirectoryA(folder.c_str(), nullptr);
        // The same track is written to every file name, so only the names tell the patterns apart.
        CMidiTrack track;
        for (const char *file : {"01_2_1000000010000000_0#Kick.mid", "02_3_1000001000100000_1#Kick.mid",
                                 "plain.mid", "Sub\\03_5_1001001000100100_2#Kick.mid"})
            ASSERT_EQ(track.saveSmfFile(kick + "\\" + file), 0) << file;
        // The root is set only after every file exists, so the tree's first look already sees all
        // four.
        tree.setRoot(root);
    }
};

TEST_F(KickFolder, ListsThePatternsOfAFolderAndWhatTheirNamesTell)
{
    const auto patterns = FolderPatterns::list(&tree, "Coll\\1.Kick\\Kick\\");
    EXPECT_EQ(filesOf(*patterns), (std::vector<std::string>{"01_2_1000000010000000_0#Kick.mid",
                                                            "02_3_1000001000100000_1#Kick.mid", "plain.mid",
                                                            "Sub\\03_5_1001001000100100_2#Kick.mid"}));
    // Indices follow the listing order above, and the sub-folder file is found by its path
    // relative to the listed folder.
    EXPECT_EQ(patterns->indexOf("plain.mid"), 2);
    EXPECT_EQ(patterns->indexOf("Sub\\03_5_1001001000100100_2#Kick.mid"), 3);
    EXPECT_EQ(patterns->indexOf("missing.mid"), -1);
    // Bits 0, 1 and 2 are set, one for each level that at least one pattern has.
    EXPECT_EQ(patterns->levelsPresent(), 0b111u);
    // The name without '#' is level 0 with second number 0.
    EXPECT_EQ(patterns->secondsUpToLevel(0), (1u << 2) | 1u);
    // Raising the limit to level 1 adds bit 3 from the second file, whose second number is 3 and
    // whose level is 1.
    EXPECT_EQ(patterns->secondsUpToLevel(1), (1u << 3) | (1u << 2) | 1u);
    // At any limit above the highest level, all four second numbers are set: 0, 2, 3 and 5.
    EXPECT_EQ(patterns->secondsUpToLevel(255), (1u << 5) | (1u << 3) | (1u << 2) | 1u);
    // A negative limit admits no level, so the mask is empty.
    EXPECT_EQ(patterns->secondsUpToLevel(-1), 0u);
}

TEST_F(KickFolder, OnlyAFolderNamedExactlyIsListed)
{
    // Each of these lists nothing: no trailing backslash, a folder that is not there, the empty
    // string, a file taken as a folder, and a path that climbs out of the root.
    for (const char *folder : {"Coll\\1.Kick\\Kick", "Coll\\1.Kick\\Snare\\", "",
                               "Coll\\1.Kick\\Kick\\plain.mid\\", "..\\Patterns\\Coll\\1.Kick\\Kick\\"})
        EXPECT_EQ(FolderPatterns::list(&tree, folder)->size(), 0u) << folder;
    // Without a tree the listing is empty instead of failing.
    EXPECT_EQ(FolderPatterns::list(nullptr, "Coll\\1.Kick\\Kick\\")->size(), 0u);
    // A folder holding only sub-folders lists what they hold.
    EXPECT_EQ(FolderPatterns::list(&tree, "Coll\\1.Kick\\")->size(), 4u);
}

// A link earlier in the walk to the kick folder ("Coll\0.Kick" before
// "Coll\1.Kick") leaves the real folder where it is: its patterns play.
TEST_F(KickFolder, AFolderBehindAnEarlierLinkIsListedWhereItIs)
{
    // The link appears as Coll\0.Kick and points at the real kick folder.
    testing_support::FolderLink link(root + "\\Coll\\1.Kick\\Kick", root + "\\Coll\\0.Kick");
    ASSERT_TRUE(link.made()) << link.failure();
    // The tree is walked again so that it sees the new link.
    tree.refresh();
    EXPECT_EQ(FolderPatterns::list(&tree, "Coll\\1.Kick\\Kick\\")->size(), 4u);
    EXPECT_EQ(FolderPatterns::list(&tree, "Coll\\0.Kick\\")->size(), 0u) << "the link is left out";
}

TEST(SecondRange, LowestAndHighestPresent)
{
    // Both outputs start at 0, so the first call proves that an empty mask sets them to -1.
    int32_t lowest = 0, highest = 0;
    secondRangeOf(0, lowest, highest);
    EXPECT_EQ(std::make_pair(lowest, highest), std::make_pair(-1, -1));
    secondRangeOf((1u << 3) | (1u << 9), lowest, highest);
    EXPECT_EQ(std::make_pair(lowest, highest), std::make_pair(3, 9));
    // The top bit of the 32-bit mask is the lowest and the highest at once.
    secondRangeOf(1u << 31, lowest, highest);
    EXPECT_EQ(std::make_pair(lowest, highest), std::make_pair(31, 31));
}

} // namespace
