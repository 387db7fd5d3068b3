// The VST folders as the dialog shows them, and the check-box rules.
#include "sound/equipment/vst_folder_tree.h"

#include "sound/equipment/tests/equipment_fixture.h"
#include "testing/comes_back.h"
#include "testing/folder_link.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

namespace {

using namespace equipment_test;
using namespace Quorvane;
using testing_support::FolderLink;

// The labels in the order shown, indented by depth; checked ones marked.
std::string outline(const VstFolderTree &tree)
{
    std::string text;
    // A generic lambda cannot name itself, so it takes itself as its first argument to recurse.
    // Each call writes its node's line before visiting the children, so the text is a pre-order
    // walk in the tree's stored child order.
    auto walk = [&](auto &self, int node, int depth) -> void {
        text += std::string(depth * 2, ' ') + (tree.Node(node).checked ? "[x] " : "[ ] ") +
                tree.Node(node).label + "\n";
        for (int child : tree.Node(node).children)
            self(self, child, depth + 1);
    };
    for (int root : tree.Roots())
        walk(walk, root, 0);
    return text;
}

// Returns the index of the first node whose label matches exactly, case included, so "mono" never
// matches "Mono.dll". A label that is absent records a failure but still returns 0, the first
// node, so the test runs on and later expectations show the damage instead of indexing out of
// range.
int find(const VstFolderTree &tree, const std::string &label)
{
    for (size_t i = 0; i < tree.Nodes().size(); ++i)
        if (tree.Nodes()[i].label == label)
            return static_cast<int>(i);
    ADD_FAILURE() << label;
    return 0;
}

// File names compare without case: apple.DLL sorts before Instrument.dll and Zebra.dll, although
// plain byte order would put the capitals first. Within a folder, subfolders come before files.
TEST(VstFolderTree, FoldersWithMoreComponentsFirstThenByPathFilesByName)
{
    VstFolders folders;
    // More files, whose names sort apart from their case.
    folders.place("stereo_effect", "one\\apple.DLL");
    folders.place("stereo_effect", "one\\Zebra.dll");
    // An empty folder is still listed. It sorts among the subfolders by name ("deeper" before
    // "Empty") and before the files.
    CreateDirectoryA(folders.path("two\\Empty").c_str(), nullptr);
    // one\effects lies inside folder 1. Although it is given before folder 1, it appears only in
    // its place inside folder 1, not as a root of its own.
    const std::string deep = folders.path("one\\effects");
    auto cache = stringList();
    VstScanCache scan(cache.get());
    VstFolderTree tree;
    // A folder given twice, once with a trailing separator; one inside
    // another given, listed there only; one with more components.
    const std::string one = folders.folder(1), two = folders.folder(2) + "\\", twoAgain = folders.folder(2);
    // three\a has one path component more than the other folders given, so it is listed first even
    // though "three" would not sort first by path.
    const std::string apart = folders.path("three\\a");
    // The order in which the folders are given does not decide the outline; Build sorts the roots
    // itself.
    ASSERT_TRUE(
        tree.Build({two.c_str(), deep.c_str(), one.c_str(), twoAgain.c_str(), apart.c_str()}, scan, nullptr));
    const std::string expected = "[ ] " + apart + "\n" +
                                 "  [ ] Throw.dll\n"
                                 "[ ] " +
                                 folders.folder(1) + "\n" +
                                 "  [ ] effects\n"
                                 "    [ ] mono\n"
                                 "      [ ] Mono.dll\n"
                                 "    [ ] Stereo.dll\n"
                                 "  [ ] apple.DLL\n"
                                 "  [ ] Instrument.dll\n"
                                 "  [ ] Zebra.dll\n"
                                 "[ ] " +
                                 folders.folder(2) + "\n" +
                                 "  [ ] deeper\n"
                                 "    [ ] BadMagic.dll\n"
                                 "  [ ] Empty\n"
                                 "  [ ] Bridge.dll\n";
    EXPECT_EQ(outline(tree), expected);
    // One cache entry per file.
    EXPECT_EQ(cache->GetNumb(), 8);
}

TEST(VstFolderTree, KnownPluginsStartCheckedAndTheCacheFollowsTheFiles)
{
    VstFolders folders;
    auto known = stringList();
    // The known list holds bare file names matched without case. "stereo.dll" therefore checks
    // Stereo.dll and, above it, effects and the root. "Gone.dll" matches no file and checks
    // nothing.
    addString(*known, "stereo.dll", 0, 21);
    addString(*known, "Gone.dll", 0, 22);
    auto cache = stringList();
    // A cached verdict does not make a file start checked: Instrument.dll is cached with verdict 1
    // but is not in the known list, so it stays unchecked.
    addString(*cache, folders.path("one\\Instrument.dll"), 1, 31);
    addString(*cache, folders.path("one\\Removed.dll"), 2, 32);
    VstScanCache scan(cache.get());
    VstFolderTree tree;
    const std::string one = folders.folder(1);
    // The null pointer and the empty string in the folder list are skipped, so folder 1 is the
    // only root.
    ASSERT_TRUE(tree.Build({nullptr, one.c_str(), ""}, scan, known.get()));
    EXPECT_EQ(outline(tree), "[x] " + one + "\n" +
                                 "  [x] effects\n"
                                 "    [ ] mono\n"
                                 "      [ ] Mono.dll\n"
                                 "    [x] Stereo.dll\n"
                                 "  [ ] Instrument.dll\n");
    // Instrument.dll keeps its entry untouched. Removed.dll has no file any more, so its value
    // becomes 0xFFFFFFFF but its record id 32 stays. The two new files are appended with bit 31
    // set over verdict 0 and 0xFFFFFFFF in the record-id slot. They are appended in the order
    // Build reaches them: a folder's own files before its subfolders' files, which is Stereo
    // before Mono, unlike the display order.
    EXPECT_EQ(
        scanEntries(*cache),
        (std::vector<ScanEntry>{{folders.path("one\\Instrument.dll"), 1, 31},
                                {folders.path("one\\Removed.dll"), 0xFFFFFFFF, 32},
                                {folders.path("one\\effects\\Stereo.dll"), 0x80000000, 0xFFFFFFFF},
                                {folders.path("one\\effects\\mono\\Mono.dll"), 0x80000000, 0xFFFFFFFF}}));
}

TEST(VstFolderTree, CheckingGoesDownAndUpUncheckingStopsAtACheckedSibling)
{
    VstFolders folders;
    // A cache without a list is accepted, and Build still lists the folders.
    VstScanCache scan(nullptr);
    VstFolderTree tree;
    const std::string one = folders.folder(1);
    ASSERT_TRUE(tree.Build({one.c_str()}, scan, nullptr));
    // Checking effects checks everything below it (mono, Mono.dll, Stereo.dll) and its ancestor,
    // the root. It leaves the sibling Instrument.dll alone.
    tree.SetChecked(find(tree, "effects"), true);
    EXPECT_EQ(outline(tree), "[x] " + one + "\n" +
                                 "  [x] effects\n"
                                 "    [x] mono\n"
                                 "      [x] Mono.dll\n"
                                 "    [x] Stereo.dll\n"
                                 "  [ ] Instrument.dll\n");
    tree.SetChecked(find(tree, "Mono.dll"), false);
    EXPECT_EQ(outline(tree), "[x] " + one + "\n" +
                                 "  [x] effects\n"
                                 "    [ ] mono\n"
                                 "      [ ] Mono.dll\n"
                                 "    [x] Stereo.dll\n"
                                 "  [ ] Instrument.dll\n")
        << "mono had no other checked child; effects still has Stereo";
    // Instrument.dll is checked first so that the root still has a checked file when the next
    // click takes effects' last one. Effects goes off and the root stays on.
    tree.SetChecked(find(tree, "Instrument.dll"), true);
    tree.SetChecked(find(tree, "Stereo.dll"), false);
    EXPECT_EQ(outline(tree), "[x] " + one + "\n" +
                                 "  [ ] effects\n"
                                 "    [ ] mono\n"
                                 "      [ ] Mono.dll\n"
                                 "    [ ] Stereo.dll\n"
                                 "  [x] Instrument.dll\n");
    // CheckedFiles returns node indices of files only; checked folders such as the root are not in
    // it.
    EXPECT_EQ(tree.CheckedFiles(), std::vector<int>{find(tree, "Instrument.dll")});
    tree.SetChecked(find(tree, "Instrument.dll"), false);
    EXPECT_FALSE(tree.Node(tree.Roots()[0]).checked) << "the last checked file unchecks the top folder";
    // Checking the root checks all three files below it: Mono.dll, Stereo.dll and Instrument.dll.
    tree.SetChecked(tree.Roots()[0], true);
    EXPECT_EQ(tree.CheckedFiles().size(), 3u);
    tree.SetChecked(tree.Roots()[0], false);
    EXPECT_TRUE(tree.CheckedFiles().empty());
}

// Plug-ins in a linked folder are found: a folder link is entered like a
// folder unless it leads to a folder the scan reads anyway (inside a folder
// given, an earlier link's), so the scan ends and lists every folder once.
// Folders "one" and "two" of the fixture, a third folder "out" apart.
TEST(VstFolderTree, ALinkedFolderIsListedUnlessTheScanReadsItsFolderAnyway)
{
    // One scenario: the folders given, the links made before the scan, and the outline expected.
    struct Case {
        const char *what;
        std::vector<const char *> roots;                          // below the fixture's root
        std::vector<std::pair<const char *, const char *>> links; // link, target
        const char *outline;                                      // "<root>" for the fixture's root
    };
    // A link whose target the scan reads anyway is left out altogether, not shown as an empty
    // folder. That is why several cases expect just folder 1 as the fixture holds it.
    const char *const onlyOne = "[ ] <root>\\one\n"
                                "  [ ] effects\n"
                                "    [ ] mono\n"
                                "      [ ] Mono.dll\n"
                                "    [ ] Stereo.dll\n"
                                "  [ ] Instrument.dll\n";
    // In the case of two links to "out", two\ToOut is made first, but the link listed is
    // one\effects\ToOut, because root one is scanned before two.
    const Case cases[] = {
        {"a link to a folder outside",
         {"one"},
         {{"one\\ToOut", "out"}},
         "[ ] <root>\\one\n"
         "  [ ] effects\n"
         "    [ ] mono\n"
         "      [ ] Mono.dll\n"
         "    [ ] Stereo.dll\n"
         "  [ ] ToOut\n"
         "    [ ] inner\n"
         "      [ ] Mono.dll\n"
         "    [ ] Linked.dll\n"
         "  [ ] Instrument.dll\n"},
        {"a link to a folder inside the folder given",
         {"one"},
         {{"one\\ToMono", "one\\effects\\mono"}},
         onlyOne},
        {"a loop back to the folder given", {"one"}, {{"one\\effects\\mono\\Back", "one"}}, onlyOne},
        {"a loop through a folder outside",
         {"one"},
         {{"one\\ToOut", "out"}, {"out\\inner\\Back", "one"}},
         "[ ] <root>\\one\n"
         "  [ ] effects\n"
         "    [ ] mono\n"
         "      [ ] Mono.dll\n"
         "    [ ] Stereo.dll\n"
         "  [ ] ToOut\n"
         "    [ ] inner\n"
         "      [ ] Mono.dll\n"
         "    [ ] Linked.dll\n"
         "  [ ] Instrument.dll\n"},
        {"a link to another folder given",
         {"one", "two"},
         {{"one\\ToTwo", "two"}},
         "[ ] <root>\\one\n"
         "  [ ] effects\n"
         "    [ ] mono\n"
         "      [ ] Mono.dll\n"
         "    [ ] Stereo.dll\n"
         "  [ ] Instrument.dll\n"
         "[ ] <root>\\two\n"
         "  [ ] deeper\n"
         "    [ ] BadMagic.dll\n"
         "  [ ] Bridge.dll\n"},
        {"two links to one folder outside: the first in the scan",
         {"one", "two"},
         {{"two\\ToOut", "out"}, {"one\\effects\\ToOut", "out"}},
         "[ ] <root>\\one\n"
         "  [ ] effects\n"
         "    [ ] mono\n"
         "      [ ] Mono.dll\n"
         "    [ ] ToOut\n"
         "      [ ] inner\n"
         "        [ ] Mono.dll\n"
         "      [ ] Linked.dll\n"
         "    [ ] Stereo.dll\n"
         "  [ ] Instrument.dll\n"
         "[ ] <root>\\two\n"
         "  [ ] deeper\n"
         "    [ ] BadMagic.dll\n"
         "  [ ] Bridge.dll\n"},
        {"overlapping folders given, the inner one first and through a link",
         {"one\\effects", "links\\ToMono", "one"},
         {{"links\\ToMono", "one\\effects\\mono"}},
         onlyOne},
    };
    // Every case runs once with symbolic links and once with junctions.
    for (const FolderLink::Kind kind : {FolderLink::Kind::symbolic, FolderLink::Kind::junction}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(kind == FolderLink::Kind::junction ? "junction: " : "symbolic link: ") +
                         c.what);
            // Each case builds its own VstFolders, so links made by one case are absent from the
            // next.
            VstFolders folders;
            // "out" sits outside folders one and two and holds Linked.dll and inner\Mono.dll.
            // "links" holds the link used by the last case.
            for (const char *folder : {"out", "out\\inner", "links"})
                ASSERT_TRUE(CreateDirectoryA(folders.path(folder).c_str(), nullptr));
            folders.place("stereo_effect", "out\\Linked.dll");
            folders.place("mono_effect", "out\\inner\\Mono.dll");
            std::vector<std::unique_ptr<FolderLink>> links;
            // FolderLink takes the target first and the link second. The links live in the vector
            // until the end of this case.
            for (const auto &[link, target] : c.links)
                links.push_back(std::make_unique<FolderLink>(folders.path(target), folders.path(link), kind));
            // If the system cannot make the first link of this kind, the break leaves the case
            // loop. All remaining cases of that kind are skipped with a printed note, not failed.
            if (!links.empty() && links.front()->unsupported()) {
                std::printf("%s\n",
                            ("The system makes no junction here: " + links.front()->failure()).c_str());
                break;
            }
            for (const auto &link : links)
                ASSERT_TRUE(link->made()) << link->failure();
            // The roots are kept as strings, so the lambda's copy owns the text behind the
            // pointers it passes to Build.
            std::vector<std::string> roots;
            for (const char *root : c.roots)
                roots.push_back(folders.path(root));
            // The text is shared rather than captured by reference, so the lambda's copy stays
            // valid even if the call has not come back when this scope ends.
            auto text = std::make_shared<std::string>();
            // A scan that goes round cannot be stopped: the test program
            // ends with it.
            ASSERT_TRUE(testing_support::comesBack(
                [roots, text] {
                    std::vector<const char *> given;
                    for (const std::string &root : roots)
                        given.push_back(root.c_str());
                    VstScanCache scan(nullptr);
                    VstFolderTree tree;
                    // If Build fails, text stays empty and the comparison below fails.
                    if (tree.Build(given, scan, nullptr))
                        *text = outline(tree);
                },
                60000))
                << "the scan went round the linked folders";
            std::string expected = c.outline;
            // Replaces every "<root>" (6 characters) with the fixture's root path until none is
            // left.
            for (size_t at; (at = expected.find("<root>")) != std::string::npos;)
                expected.replace(at, 6, folders.root());
            EXPECT_EQ(*text, expected);
        }
    }
}

} // namespace
