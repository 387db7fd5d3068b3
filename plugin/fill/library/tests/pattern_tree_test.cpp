/*
 * Exercises PatternTree against a real library folder written into a temporary folder: listings,
 * reads from disk and from volume files, paths that must find nothing, copies and streams that
 * outlive a rescan, lookups racing rescans, the watcher and updater window, the callback's life
 * and the folder queries used by views. The Library fixture builds one fixed layout, with
 * patternBytes and writeVolume making the patterns; NameChanges independently records the names
 * the system reports changed. The tree's updater window belongs to the test thread, so watcher
 * reports reach the tree only while a test pumps messages (pumpUntil, runQueuedMessages). The
 * callback is set after setRoot, which starts the watch.
 */
#include "plugin/fill/library/pattern_tree.h"
#include "plugin/fill/content/fill_content.h"
#include "plugin/fill/library/updater_window.h"
#include "plugin/framework/folders/volume_file.h"
#include "testing/folder_link.h"
#include "testing/message_wait.h"
#include "testing/sandbox.h"

#include "base/string_stream.h"

#include "fake_tree_control.h"

#include "plugin/fill/library/tests/own_windows.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

namespace {

using namespace Quorvane;
using namespace Quorvane::DirectoryTrees;
using library_tests::FakeTreeControl;
using testing_support::pumpUntil;
using testing_support::TempFolder;
using testing_support::writeFile;

using testing_support::runQueuedMessages;

// The names changed in a folder tree from its making on, in order, as the
// system records them for any watch of the tree (the pattern tree's
// watcher among them): a change comes before the ones made after it.
class NameChanges {
public:
    // The directory is opened for listing with backup semantics, which a folder handle needs, and
    // overlapped, so reads of changes run in the background. The share flags let the tree and the
    // test keep changing the folder. When the open fails, ask() leaves asked_ false and watching()
    // reports it.
    explicit NameChanges(const std::string &folder)
        : handle_(CreateFileA(folder.c_str(), FILE_LIST_DIRECTORY,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED, nullptr))
    {
        // Manual-reset and unsignaled; ask() resets it before every request.
        overlapped_.hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        // The first request goes out here, so every change made after construction is recorded; a
        // test must make this object before the change it wants ordered.
        ask();
    }
    ~NameChanges()
    {
        // A pending read still writes into buffer_ and overlapped_ when it ends, so it is
        // cancelled and waited for (TRUE) before they are freed.
        if (asked_) {
            CancelIo(handle_);
            DWORD bytes = 0;
            GetOverlappedResult(handle_, &overlapped_, &bytes, TRUE);
        }
        CloseHandle(overlapped_.hEvent);
        if (handle_ != INVALID_HANDLE_VALUE)
            CloseHandle(handle_);
    }
    // The pending request points into this object's own buffer and event, so a copy could not
    // share it.
    NameChanges(const NameChanges &) = delete;
    NameChanges &operator=(const NameChanges &) = delete;

    // True only while a request is outstanding; false after a failed open, a failed request or a
    // lost order.
    bool watching() const { return asked_; }
    // The names changed (relative to the folder) up to the first change of
    // last; false when last was not seen within the bound.
    bool upTo(const std::string &last, std::vector<std::string> &names, DWORD boundMs = 10000)
    {
        // Unsigned subtraction keeps the elapsed time right across a tick-count wrap. With boundMs
        // 10000 and 4000 spent, the next wait is at most 6000.
        const DWORD start = GetTickCount();
        while (asked_) {
            const DWORD spent = GetTickCount() - start;
            if (spent >= boundMs || WaitForSingleObject(overlapped_.hEvent, boundMs - spent) != WAIT_OBJECT_0)
                return false;
            DWORD bytes = 0;
            // The request has completed either way, so no request is left for the destructor to
            // cancel unless ask() re-arms it.
            asked_ = false;
            if (!GetOverlappedResult(handle_, &overlapped_, &bytes, FALSE) || bytes == 0)
                return false; // the record overflowed: the order is lost
            bool seen = false;
            // Records are chained by NextEntryOffset; a zero offset marks the last record of the
            // batch.
            for (size_t at = 0;;) {
                const auto *record = reinterpret_cast<const FILE_NOTIFY_INFORMATION *>(buffer_ + at);
                char name[MAX_PATH * 3] = {};
                // FileNameLength counts bytes, not characters, and the name has no terminator; the
                // zeroed array, capped one short, keeps one.
                WideCharToMultiByte(CP_ACP, 0, record->FileName, int(record->FileNameLength / sizeof(WCHAR)),
                                    name, sizeof name - 1, nullptr, nullptr);
                names.push_back(name);
                // Every record of the batch is kept, even those after last, so names shows what
                // else came in the same batch.
                seen |= names.back() == last;
                if (!record->NextEntryOffset)
                    break;
                at += record->NextEntryOffset;
            }
            if (seen)
                return true;
            // Not seen in this batch: re-arm on the same handle and wait for the next one within
            // the remaining bound.
            ask();
        }
        return false;
    }

private:
    void ask()
    {
        ResetEvent(overlapped_.hEvent);
        // TRUE watches the whole subtree; only file and folder name changes are asked for, so
        // rewriting a file's content in place is not recorded.
        asked_ = handle_ != INVALID_HANDLE_VALUE &&
                 ReadDirectoryChangesW(handle_, buffer_, sizeof buffer_, TRUE,
                                       FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME, nullptr,
                                       &overlapped_, nullptr);
    }

    HANDLE handle_;
    OVERLAPPED overlapped_ = {};
    // The change records are read as FILE_NOTIFY_INFORMATION, which needs DWORD alignment.
    alignas(DWORD) BYTE buffer_[16384];
    bool asked_ = false;
};

// A one-note pattern; the note tells the patterns apart.
std::string patternBytes(uint8_t note)
{
    // Channel 9 is the percussion channel in zero-based MIDI numbering.
    CMidiTrack track;
    CMidiTrack::Event event;
    event.kind = CMidiTrack::Event::Note;
    event.channel = 9;
    event.data1 = note;
    event.data2 = 100;
    event.duration = 60;
    track.insertEvent(event);
    std::string bytes;
    stringStream out(bytes);
    // EXPECT rather than ASSERT: gtest's ASSERT can only return from a function returning void.
    EXPECT_EQ(track.saveSmf(out), 0);
    return bytes;
}

// Returns -1 when the track has no note, the same value the test cases use for nothing to read.
int firstNote(const CMidiTrack &track)
{
    for (const auto &event : track.events())
        if (event.isNote())
            return event.data1;
    return -1;
}

// Writes a volume holding the given (path inside the volume, note) patterns.
void writeVolume(const std::string &path, const std::vector<std::pair<std::string, uint8_t>> &patterns)
{
    // Inner paths split at the first backslash only: "Bossa\c.mid" becomes leaf "c.mid" in folder
    // "Bossa", created once and reused for later patterns of the same folder.
    Tree root("", nullptr);
    for (const auto &[inner, note] : patterns) {
        Tree *folder = &root;
        std::string name = inner;
        if (const size_t slash = inner.find('\\'); slash != std::string::npos) {
            name = inner.substr(slash + 1);
            folder = root.findChildTree(inner.substr(0, slash));
            if (!folder) {
                folder = new Tree(inner.substr(0, slash), &root);
                root.addSubTree(folder);
            }
        }
        auto *leaf = new InFileTerminalNode(name, folder);
        const std::string bytes = patternBytes(note);
        leaf->setData(InFileTerminalNode::Bytes(bytes.begin(), bytes.end()));
        folder->addLeaf(leaf);
    }
    // A failed ASSERT here returns from this helper only; the calling test goes on.
    ASSERT_TRUE(writeVolumeFile(root, path));
}

// Each name is relative to the listing's folder, as "Fast\b.mid" in the listing of "Rock\".
std::vector<std::string> files(const PatternListing &listing)
{
    std::vector<std::string> names;
    for (const auto &entry : listing.entries)
        names.push_back(entry.relativeFile());
    return names;
}

// Looks in the whole-library listing, so file must be relative to the library root.
bool lists(const PatternTree &tree, const std::string &file)
{
    const auto names = files(tree.findNode(""));
    return std::find(names.begin(), names.end(), file) != names.end();
}

// Fills\top.mid, Fills\Rock\a.mid, Fills\Rock\Fast\b.mid, and Fills\Latin.vol
// holding d.mid and Bossa\c.mid.
struct Library : ::testing::Test {
    // Each test gets a fresh temporary folder with the library as its "Fills" sub-folder.
    TempFolder temp;
    std::string root = temp.file("Fills");

    std::string at(const std::string &relative) const { return root + "\\" + relative; }
    void pattern(const std::string &relative, uint8_t note)
    {
        ASSERT_TRUE(writeFile(at(relative), patternBytes(note)));
    }

    // The library holds five patterns: three files on disk and two inside the volume; notes.txt
    // shows a non-pattern file is never listed.
    void SetUp() override
    {
        CreateDirectoryA(root.c_str(), nullptr);
        CreateDirectoryA(at("Rock").c_str(), nullptr);
        CreateDirectoryA(at("Rock\\Fast").c_str(), nullptr);
        pattern("top.mid", 36);
        pattern("Rock\\a.mid", 38);
        pattern("Rock\\Fast\\b.mid", 42);
        writeVolume(at("Latin.vol"), {{"d.mid", 49}, {"Bossa\\c.mid", 46}});
        ASSERT_TRUE(writeFile(at("notes.txt"), "not a pattern"));
    }
};

TEST_F(Library, ListsPatternsDepthFirstWithTheirFolders)
{
    PatternTree tree;
    tree.setRoot(root);
    EXPECT_EQ(tree.getRootPath(), root);

    const PatternListing all = tree.findNode("");
    EXPECT_EQ(all.folder, "");
    // The order is part of what is checked: the root's own patterns first, then each folder's in
    // turn, Latin.vol before Rock, each folder's patterns before its sub-folders'.
    EXPECT_EQ(files(all), (std::vector<std::string>{"top.mid", "Latin.vol\\d.mid", "Latin.vol\\Bossa\\c.mid",
                                                    "Rock\\a.mid", "Rock\\Fast\\b.mid"}));
    EXPECT_FALSE(all.entries[0].inVolume);
    EXPECT_TRUE(all.entries[1].inVolume);
    EXPECT_TRUE(all.entries[2].inVolume);

    // Both spellings name the same folder and give the same stored prefix "Rock\".
    for (const char *path : {"Rock", "Rock\\"}) {
        SCOPED_TRACE(path);
        const PatternListing rock = tree.findNode(path);
        EXPECT_EQ(rock.folder, "Rock\\");
        EXPECT_EQ(files(rock), (std::vector<std::string>{"a.mid", "Fast\\b.mid"}));
    }
    // A path that names no folder lists the whole library.
    const PatternListing none = tree.findNode("Jazz\\");
    // The fallback listing reports the library itself, with all five patterns.
    EXPECT_EQ(none.folder, "");
    EXPECT_EQ(none.entries.size(), 5u);
}

// A link earlier in the walk to a folder ("A\ToFast" to "Rock\Fast")
// leaves the real folder where it is: its patterns are listed and read
// there. So are they when every real folder tells one place, as two file
// systems under one drive can share an identity under Wine.
std::string onePlace(const std::string &)
{
    // The same answer for every folder, so all real folders look like one place.
    return "\\\\?\\Z:\\one";
}

TEST_F(Library, APatternBehindAnEarlierLinkIsFoundWhereItLies)
{
    CreateDirectoryA(at("A").c_str(), nullptr);
    // "A" sorts before "Rock", so the walk meets the link to Rock\Fast before the real folder.
    testing_support::FolderLink toFast(at("Rock\\Fast"), at("A\\ToFast"));
    ASSERT_TRUE(toFast.made()) << toFast.failure();
    for (const bool oneIdentity : {false, true}) {
        SCOPED_TRACE(oneIdentity ? "every folder telling one place" : "folders in their places");
        // The scan happens inside setRoot, so the substitute is needed only for that call; the
        // previous function is restored at once for the rest of the test.
        const RealFolderPathFunction real = setRealFolderPathFunction(oneIdentity ? onePlace : nullptr);
        PatternTree tree;
        tree.setRoot(root);
        setRealFolderPathFunction(real);
        EXPECT_EQ(files(tree.findNode("Rock\\Fast")), std::vector<std::string>{"b.mid"});
        CMidiTrack track;
        ASSERT_TRUE(tree.readPattern("Rock\\Fast\\", "b.mid", track));
        EXPECT_EQ(firstNote(track), 42);
        // The link is not followed into a second copy of Fast, so A holds no patterns.
        EXPECT_TRUE(files(tree.findNode("A")).empty()) << "the link is left out";
    }
}

TEST_F(Library, ReadsPatternsOnDiskAndInVolumes)
{
    PatternTree tree;
    tree.setRoot(root);
    // Each case pairs a folder with a file relative to it; several pairs name the same pattern, as
    // "Rock\"+"Fast\b.mid" and "Rock\Fast"+"b.mid".
    const struct {
        const char *folder;
        const char *file;
        int note; // -1: nothing to read
    } cases[] = {
        {"", "top.mid", 36},
        {"Rock\\", "a.mid", 38},
        {"Rock\\", "Fast\\b.mid", 42},
        {"Rock\\Fast", "b.mid", 42},
        {"Latin.vol\\", "d.mid", 49},
        {"Latin.vol\\", "Bossa\\c.mid", 46},
        {"", "Rock\\a.mid", 38},
        {"Rock\\", "missing.mid", -1},
        {"Rock\\", "Fast", -1}, // a folder is no pattern
        {"", "notes.txt", -1},
        // Names that would climb out of the library, or only seem to stay in
        // it, find nothing.
        {"..", "top.mid", -1},
        {"Rock\\..", "a.mid", -1},
        {"", "..\\Fills\\top.mid", -1},
        {"C:", "top.mid", -1},
        {"Rock\\\\Fast", "b.mid", -1},
    };
    // The doubled backslash in "Rock\\Fast" makes an empty name part, which is refused like the
    // climbing names above it.
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.folder) + "|" + c.file);
        CMidiTrack track;
        // A known tempo shows whether a failed read left the track untouched.
        track.setTempo(123456);
        EXPECT_EQ(tree.readPattern(c.folder, c.file, track), c.note >= 0);
        if (c.note >= 0)
            EXPECT_EQ(firstNote(track), c.note);
        else
            EXPECT_EQ(track.getTempo(), 123456); // left as it was
    }
}

TEST_F(Library, DamagedPatternsFailToReadAndKeepTheTrack)
{
    // The file starts with the standard MIDI header tag but is not a whole file, so it reaches the
    // parser and fails there.
    ASSERT_TRUE(writeFile(at("Rock\\bad.mid"), "MThd garbage"));
    ASSERT_TRUE(writeFile(at("Broken.vol"), "not a volume at all"));
    PatternTree tree;
    tree.setRoot(root);
    CMidiTrack track;
    ASSERT_TRUE(tree.readPattern("", "top.mid", track));
    EXPECT_FALSE(tree.readPattern("Rock", "bad.mid", track));
    // Still the note of top.mid: the failed read did not touch the track.
    EXPECT_EQ(firstNote(track), 36);
    // A volume with a wrong magic is an empty folder.
    EXPECT_TRUE(tree.findNode("Broken.vol").entries.empty());
}

TEST_F(Library, TellsWhatLiesInsideAVolume)
{
    PatternTree tree;
    tree.setRoot(root);
    // Folders and patterns inside the volume, with or without a trailing backslash, count; paths
    // that name nothing do not.
    const struct {
        const char *path;
        bool inVolume;
    } cases[] = {
        {"Latin.vol", true},
        {"Latin.vol\\", true},
        {"Latin.vol\\d.mid", true},
        {"Latin.vol\\Bossa", true},
        {"Latin.vol\\Bossa\\c.mid", true},
        {"Rock", false},
        {"Rock\\Fast\\b.mid", false},
        {"top.mid", false},
        {"", false},
        {"Latin.vol\\nothing.mid", false},
        {"Nothing\\d.mid", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(tree.isInVolume(c.path), c.inVolume) << c.path;
}

TEST_F(Library, CopiesAndStreamsOutliveTheNodesARescanDeletes)
{
    PatternTree tree;
    tree.setRoot(root);
    const PatternListing before = tree.findNode("");
    // Both streams are opened before the library changes, one on volume bytes and one on a disk
    // file.
    RefPtr<InStream> inVolume = tree.openPattern("Latin.vol", "d.mid");
    RefPtr<InStream> onDisk = tree.openPattern("Rock", "a.mid");
    ASSERT_TRUE(inVolume && onDisk);

    // The volume is rewritten and a pattern deleted before the rescan frees the old nodes.
    writeVolume(at("Latin.vol"), {{"other.mid", 50}});
    ASSERT_TRUE(DeleteFileA(at("top.mid").c_str()));
    tree.refresh();

    EXPECT_EQ(files(tree.findNode("")),
              (std::vector<std::string>{"Latin.vol\\other.mid", "Rock\\a.mid", "Rock\\Fast\\b.mid"}));
    EXPECT_EQ(before.entries.size(), 5u);
    EXPECT_EQ(before.entries[1].relativeFile(), "Latin.vol\\d.mid");
    CMidiTrack track;
    // The old volume stream still yields the old note 49, not the rewritten volume's 50.
    ASSERT_EQ(track.loadSmf(*inVolume), 0);
    EXPECT_EQ(firstNote(track), 49);
    ASSERT_EQ(track.loadSmf(*onDisk), 0);
    EXPECT_EQ(firstNote(track), 38);
    // The old name finds nothing any more, and the track keeps the note read above.
    EXPECT_FALSE(tree.readPattern("Latin.vol", "d.mid", track));
}

TEST_F(Library, LookupsOnOtherThreadsAreSafeWhileRescansReplaceNodes)
{
    PatternTree tree;
    tree.setRoot(root);
    std::atomic<bool> done{false};
    std::atomic<int> wrong{0}, reads{0};
    // A listing can name a pattern that a rescan has already removed; readPattern then returns
    // false, so only successful reads are counted and checked.
    auto reader = [&] {
        while (!done) {
            for (const auto &entry : tree.findNode("Latin.vol").entries) {
                CMidiTrack track;
                if (tree.readPattern("Latin.vol", entry.relativeFile(), track)) {
                    ++reads;
                    const int note = firstNote(track);
                    // 49 and 46 come from the first volume, 50 from the second; any other note
                    // would mean bytes from a wrong node.
                    if (note != 49 && note != 46 && note != 50)
                        ++wrong;
                }
                tree.isInVolume("Latin.vol\\" + entry.relativeFile());
            }
        }
    };
    std::thread first(reader), second(reader);
    // Even rounds write the e/f volume, odd rounds restore d/c, so every refresh replaces the
    // volume's nodes.
    for (int round = 0; round < 60; ++round) {
        if (round % 2)
            writeVolume(at("Latin.vol"), {{"d.mid", 49}, {"Bossa\\c.mid", 46}});
        else
            writeVolume(at("Latin.vol"), {{"e.mid", 50}, {"Samba\\f.mid", 50}});
        tree.refresh();
    }
    done = true;
    first.join();
    second.join();
    EXPECT_EQ(wrong, 0);
    // Proves the readers did read while the rescans ran.
    EXPECT_GT(reads, 0);
}

TEST_F(Library, SettingTheSameRootAgainDoesNotRescan)
{
    PatternTree tree;
    tree.setRoot(root);
    pattern("new.mid", 40);
    // The same path returns before any rescan, so the new file is not seen until refresh().
    tree.setRoot(root);
    EXPECT_FALSE(lists(tree, "new.mid"));
    tree.refresh();
    EXPECT_TRUE(lists(tree, "new.mid"));
}

TEST_F(Library, AnotherRootReplacesTheLibraryAndAnEmptyOneClearsIt)
{
    TempFolder other;
    ASSERT_TRUE(writeFile(other.file("x.mid"), patternBytes(51)));
    PatternTree tree;
    tree.setRoot(root);
    tree.setRoot(other.path());
    EXPECT_EQ(tree.getRootPath(), other.path());
    EXPECT_EQ(files(tree.findNode("")), std::vector<std::string>{"x.mid"});
    // A new root starts the watch again, as the tree has a window and a library.
    EXPECT_TRUE(tree.isWatching());

    tree.setRoot("");
    EXPECT_EQ(tree.getRootPath(), "");
    // Without a library the watcher has no folder to watch.
    EXPECT_EQ(tree.path(), nullptr);
    EXPECT_FALSE(tree.isWatching());
    EXPECT_TRUE(tree.findNode("").entries.empty());
    CMidiTrack track;
    EXPECT_FALSE(tree.readPattern("", "x.mid", track));
    EXPECT_FALSE(tree.isInVolume("x.mid"));
}

TEST_F(Library, FollowsFillsAddedRenamedAndRemovedThroughItsWatcher)
{
    PatternTree tree;
    int calls = 0;
    tree.setRoot(root);
    tree.setCallback([&] { ++calls; });
    // setCallback left the watch running, as setRoot had already started it.
    ASSERT_TRUE(tree.isWatching());

    // Changes land in the watched folder itself: under Wine a recursive
    // watch may miss changes inside sub-folders that existed before it
    // began, when several processes churn folders at once.
    const struct {
        const char *what;
        std::function<void()> change;
        std::function<bool()> seen;
    } steps[] = {
        {"added", [&] { pattern("new.mid", 40); }, [&] { return lists(tree, "new.mid"); }},
        {"renamed", [&] { ASSERT_TRUE(MoveFileA(at("new.mid").c_str(), at("renamed.mid").c_str())); },
         [&] { return lists(tree, "renamed.mid") && !lists(tree, "new.mid"); }},
        {"removed", [&] { ASSERT_TRUE(DeleteFileA(at("renamed.mid").c_str())); },
         [&] { return !lists(tree, "renamed.mid"); }},
        {"folder moved in",
         [&] {
             // Made aside and moved in whole, so it arrives as one change.
             const std::string staged = temp.file("Funk");
             // The folder is filled outside the library first, so only the move lands in the
             // watched folder.
             CreateDirectoryA(staged.c_str(), nullptr);
             ASSERT_TRUE(writeFile(staged + "\\g.mid", patternBytes(37)));
             ASSERT_TRUE(MoveFileA(staged.c_str(), at("Funk").c_str()));
         },
         [&] { return lists(tree, "Funk\\g.mid"); }},
        {"volume replaced",
         [&] {
             // Rewriting the volume changes its content, which the watch registers as a name
             // change of the .vol file.
             writeVolume(at("Latin.vol"), {{"Samba\\s.mid", 47}});
         },
         [&] { return lists(tree, "Latin.vol\\Samba\\s.mid") && !lists(tree, "Latin.vol\\d.mid"); }},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.what);
        const int before = calls;
        step.change();
        // The watcher only posts; the rescan and the callback run here, on
        // the window thread, while it pumps.
        EXPECT_TRUE(pumpUntil([&] { return calls > before && step.seen(); }));
        EXPECT_TRUE(tree.isWatching());
    }
}

// A name made after the reading is the first change the folder records:
// the reading made none before it. The tree sees that name, so its watch
// was live all along.
TEST_F(Library, ReadingTheLibraryRaisesNoChange)
{
    // Made before the tree, so it records every name change from before the first reading on.
    NameChanges changes(root);
    ASSERT_TRUE(changes.watching());
    PatternTree tree;
    int calls = 0;
    tree.setRoot(root);
    tree.setCallback([&] { ++calls; });
    // Three full re-reads and a read from a volume, each of which must leave the folder's names as
    // they were.
    for (int i = 0; i < 3; ++i)
        tree.refresh();
    CMidiTrack track;
    tree.readPattern("Latin.vol", "d.mid", track);
    // Delivers any report the watcher posted; none may have been posted.
    runQueuedMessages();
    EXPECT_EQ(calls, 0);

    pattern("after.mid", 40);
    std::vector<std::string> names;
    ASSERT_TRUE(changes.upTo("after.mid", names));
    // Any name recorded before after.mid would have been changed by the reading.
    EXPECT_EQ(names, std::vector<std::string>{"after.mid"}) << "the reading changed names";
    EXPECT_TRUE(pumpUntil([&] { return calls > 0 && lists(tree, "after.mid"); }));
}

TEST_F(Library, WithoutItsWindowAChangeRescansAtOnceAndCallsNoOne)
{
    PatternTree tree;
    int calls = 0;
    tree.setRoot(root);
    tree.setCallback([&] { ++calls; });
    // WM_DESTROY reaches updaterProcedure, whose onUpdaterDestroyed stops the watch and clears
    // window_.
    ASSERT_TRUE(DestroyWindow(tree.updaterWindow()));
    EXPECT_EQ(tree.updaterWindow(), nullptr);
    EXPECT_FALSE(tree.isWatching());

    pattern("late.mid", 41);
    // With no window, changed() rescans at once under the lock instead of posting, and never runs
    // the callback.
    tree.changed();
    EXPECT_TRUE(lists(tree, "late.mid"));
    // Nothing watches or posts any more: what is queued now is all.
    runQueuedMessages();
    EXPECT_EQ(calls, 0);
    // Without a window nothing is watched any more.
    tree.refresh();
    EXPECT_FALSE(tree.isWatching());
}

TEST_F(Library, ClearingTheCallbackStopsTheWatchAndANewOneCatchesUp)
{
    PatternTree tree;
    int calls = 0;
    tree.setRoot(root);
    // A null callback stops the watch.
    tree.setCallback(nullptr);
    EXPECT_FALSE(tree.isWatching());
    pattern("unwatched.mid", 41);
    // Nothing watches: what is queued now is all.
    runQueuedMessages();
    EXPECT_FALSE(lists(tree, "unwatched.mid"));

    // The watch was off, so setCallback rescans at once and catches the file added meanwhile.
    tree.setCallback([&] { ++calls; });
    EXPECT_TRUE(tree.isWatching());
    EXPECT_TRUE(lists(tree, "unwatched.mid"));
}

TEST_F(Library, DestroyingTheTreeStopsTheWatchFirst)
{
    int calls = 0;
    {
        PatternTree tree;
        tree.setRoot(root);
        tree.setCallback([&] { ++calls; });
        ASSERT_TRUE(tree.isWatching());
        // The watcher may report this change, but the destructor stops it and detaches the window
        // before any rescan.
        pattern("pending.mid", 40); // reported, but never rescanned
    }
    pattern("after.mid", 40);
    // The watcher ended with the tree: what is queued now is all.
    runQueuedMessages();
    EXPECT_EQ(calls, 0);
    // The destructor destroyed its updater window on this thread.
    EXPECT_TRUE(ownMessageOnlyWindows(updaterClassName()).empty());
    WNDCLASSEXA info = {};
    info.cbSize = sizeof info;
    // After the only tree is gone, the updater window class is no longer registered.
    EXPECT_FALSE(GetClassInfoExA(GetModuleHandleA(nullptr), updaterClassName().c_str(), &info));
}

TEST_F(Library, TwoTreesWatchOnTheirOwn)
{
    TempFolder other;
    // Both windows share one class; each carries its own tree pointer in GWLP_USERDATA, so a
    // report reaches only its own tree.
    PatternTree first, second;
    int firstCalls = 0, secondCalls = 0;
    first.setRoot(root);
    first.setCallback([&] { ++firstCalls; });
    second.setRoot(other.path());
    second.setCallback([&] { ++secondCalls; });
    ASSERT_TRUE(writeFile(other.file("x.mid"), patternBytes(51)));
    EXPECT_TRUE(pumpUntil([&] { return secondCalls > 0 && lists(second, "x.mid"); }));
    EXPECT_EQ(firstCalls, 0);
}

TEST_F(Library, ResolvesStoredFoldersToTheirDepth)
{
    PatternTree tree;
    std::string path = "Rock\\";
    // Without a library the path stays as given.
    EXPECT_FALSE(tree.resolve(path, 2)) << "no library";
    EXPECT_EQ(path, "Rock\\");
    EXPECT_EQ(tree.firstFolder(), "");

    tree.setRoot(root);
    const struct {
        const char *path;
        int depth;
        const char *found;
        bool same;
    } cases[] = {
        {"Rock\\Fast\\", 2, "Rock\\Fast\\", true},
        // Shorter than the depth: completed with the first sub-folders.
        {"Rock\\", 2, "Rock\\Fast\\", false},
        {"Rock\\", 3, "Rock\\Fast\\", false},
        {"", 2, "Latin.vol\\Bossa\\", false},
        // Unknown, unsafe or naming a pattern: from the library itself.
        {"Jazz\\Cool\\", 2, "Latin.vol\\Bossa\\", false},
        {"Rock\\..\\", 2, "Latin.vol\\Bossa\\", false},
        {"Rock\\a.mid\\", 1, "Latin.vol\\", false},
        // Inside a volume, and the stored form's last backslash.
        {"Latin.vol\\Bossa\\", 2, "Latin.vol\\Bossa\\", true},
        {"Rock\\Fast", 2, "Rock\\Fast\\", false},
        {"Rock\\Fast\\", 1, "Rock\\Fast\\", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.path) + " to depth " + std::to_string(c.depth));
        std::string resolved = c.path;
        EXPECT_EQ(tree.resolve(resolved, c.depth), c.same);
        EXPECT_EQ(resolved, c.found);
    }
    // The first folder of the library is the volume, in the stored form.
    EXPECT_EQ(tree.firstFolder(), "Latin.vol\\");
}

TEST_F(Library, NamesTheSubFoldersOfAFolder)
{
    PatternTree tree;
    EXPECT_TRUE(tree.folderNames("").empty());
    tree.setRoot(root);
    EXPECT_EQ(tree.folderNames(""), (std::vector<std::string>{"Latin.vol", "Rock"}));
    EXPECT_EQ(tree.folderNames("Rock\\"), (std::vector<std::string>{"Fast"}));
    EXPECT_EQ(tree.folderNames("Latin.vol"), (std::vector<std::string>{"Bossa"}));
    EXPECT_TRUE(tree.folderNames("Rock\\Fast\\").empty());
    EXPECT_TRUE(tree.folderNames("Jazz\\").empty());
    // A pattern is not a folder, so it has no sub-folders.
    EXPECT_TRUE(tree.folderNames("top.mid").empty());
}

TEST_F(Library, FillsATreeControlWithTheLibraryFolders)
{
    PatternTree tree;
    FakeTreeControl control;
    tree.fillTreeControl(control);
    // Without a library the control is left with no folders.
    EXPECT_EQ(FakeTreeControl::outline(control.root), "");

    tree.setRoot(root);
    tree.fillTreeControl(control);
    EXPECT_EQ(FakeTreeControl::outline(control.root), "Latin.vol(Bossa),Rock(Fast)");
    // The folder read from a volume gets a different image from a folder on disk.
    EXPECT_EQ(control.root.children[0]->image, 2);
    EXPECT_EQ(control.root.children[1]->image, 0);

    // This first removal fails because Fast still holds b.mid.
    RemoveDirectoryA(at("Rock\\Fast").c_str()); // not empty: stays
    DeleteFileA(at("Rock\\Fast\\b.mid").c_str());
    RemoveDirectoryA(at("Rock\\Fast").c_str());
    tree.refresh();
    tree.fillTreeControl(control);
    EXPECT_EQ(FakeTreeControl::outline(control.root), "Latin.vol(Bossa),Rock");
}

TEST(StarterLibrary, EveryGeneratedFillIsListedAndReads)
{
    TempFolder temp;
    const std::string root = temp.file("Fills");
    std::string error;
    ASSERT_TRUE(FillContent::writeStarterLibrary(root, &error)) << error;
    PatternTree tree;
    tree.setRoot(root);
    const PatternListing all = tree.findNode("");
    // Every starter fill is listed exactly once, whether on disk or in a volume.
    ASSERT_EQ(all.entries.size(), FillContent::starterFills().size());
    for (const PatternEntry &entry : all.entries) {
        SCOPED_TRACE(entry.relativeFile());
        CMidiTrack track;
        // Each entry's relativeFile is relative to the library, so the folder given is "".
        EXPECT_TRUE(tree.readPattern("", entry.relativeFile(), track));
        EXPECT_GT(track.getNoteEventCount(), 0);
        EXPECT_EQ(tree.isInVolume(entry.relativeFile()), entry.inVolume);
    }
    EXPECT_TRUE(tree.isInVolume("Latin.vol\\Samba"));
    EXPECT_FALSE(tree.isInVolume("Rock"));
}

} // namespace
