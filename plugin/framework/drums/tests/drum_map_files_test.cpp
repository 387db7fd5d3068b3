/*
 * Tests save, load, deleteFile, listNames and fillFileCombo against a "DrumMaps" folder inside a
 * temporary folder, which the fixture creates before each test. They pin the exact bytes of a
 * saved record and check that a loaded map takes the file's name. They also check the user message
 * for each kind of bad file or name, and that every failure leaves both the map and any old file
 * untouched. The last tests check that deleting asks first and that the list ends with
 * "<default>".
 */
#include "plugin/framework/drums/drum_map.h"

#include "base/system_error_text.h"
#include "testing/sandbox.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using namespace std::string_literals;
using Quorvane::SystemErrorText;
using testing_support::fileExists;
using testing_support::readFile;
using testing_support::TempFolder;
using testing_support::writeFile;

class DrumMapFiles : public ::testing::Test {
protected:
    DrumMapFiles() : folder(DrumMap::createFolder(temp.file("DrumMaps") + "\\")) {}

    // Builds the same path as DrumMapFolder::fileOf but independently, so the tests can inspect
    // the files on disk directly.
    std::string fileOf(const std::string &name) const { return temp.file("DrumMaps\\" + name + ".vpm"); }

    // Moves three notes away from the identity, one of them 127 to 0, so this map differs from a
    // default map at both ends of the range.
    static DrumMap customMap()
    {
        DrumMap map;
        map.setNote(36, 35);
        map.setNote(42, 44);
        map.setNote(127, 0);
        return map;
    }

    TempFolder temp;
    DrumMapFolder folder;
};

TEST_F(DrumMapFiles, CreateFolderMakesTheFolderOnce)
{
    const DWORD attributes = GetFileAttributesA(temp.file("DrumMaps").c_str());
    ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
    EXPECT_TRUE(attributes & FILE_ATTRIBUTE_DIRECTORY);
    // Calling createFolder on a folder that already exists still answers with the same path.
    const DrumMapFolder again = DrumMap::createFolder(folder.path());
    EXPECT_EQ(again.path(), folder.path());
}

TEST_F(DrumMapFiles, SaveAndLoadAreByteExact)
{
    DrumMap map = customMap();
    ASSERT_TRUE(DrumMap::save(folder, "Studio", map));
    EXPECT_EQ(map.getName(), "Studio");

    // Version 1 and the name length 6 are each four little-endian bytes, followed by "Studio" with
    // no terminator; the s literal keeps the embedded zeros, giving 4+4+6+128 = 142 bytes.
    std::string expected = "\x01\0\0\0\x06\0\0\0Studio"s;
    for (int n = 0; n < 128; ++n)
        expected.push_back(static_cast<char>(map.getNote(n)));
    const std::string file = readFile(fileOf("Studio"));
    EXPECT_EQ(file, expected);

    DrumMap loaded;
    ASSERT_TRUE(DrumMap::load(folder, "Studio", loaded));
    EXPECT_TRUE(loaded.equals(map));

    ASSERT_TRUE(DrumMap::save(folder, "Copy", loaded));
    // substr(14) skips 4 version bytes, 4 length bytes and the 6 bytes of "Studio", leaving the
    // 128 notes.
    EXPECT_EQ(readFile(fileOf("Copy")), "\x01\0\0\0\x04\0\0\0Copy"s + file.substr(14))
        << "the same notes again";
}

TEST_F(DrumMapFiles, LoadNamesTheMapAfterTheFile)
{
    // The record names itself "Other" but the file is "Renamed"; every note byte is 0x24, so note
    // 0 maps to 36.
    std::string bytes = "\x01\0\0\0\x05\0\0\0Other"s + std::string(128, '\x24');
    ASSERT_TRUE(writeFile(fileOf("Renamed"), bytes));
    DrumMap map;
    ASSERT_TRUE(DrumMap::load(folder, "Renamed", map));
    EXPECT_EQ(map.getName(), "Renamed");
    EXPECT_EQ(map.getNote(0), 36);
}

// The lowest and the highest note load as they are.
TEST_F(DrumMapFiles, NotesAtBothEndsOfTheRangeLoad)
{
    // With an empty name the notes start at offset 8, so 8+36 sets note 36 to 0 while every other
    // note stays at 127.
    std::string bytes = "\x01\0\0\0\0\0\0\0"s + std::string(128, '\x7F');
    bytes[8 + 36] = '\0';
    ASSERT_TRUE(writeFile(fileOf("Ends"), bytes));
    DrumMap map;
    std::string why;
    ASSERT_TRUE(DrumMap::load(folder, "Ends", map, &why)) << why;
    EXPECT_EQ(map.getNote(36), 0);
    EXPECT_EQ(map.getNote(35), 127);
    EXPECT_EQ(map.getNote(127), 127);
}

TEST_F(DrumMapFiles, DefaultLoadsTheIdentityWithoutAFolder)
{
    DrumMap map = customMap();
    map.setName("Custom");
    // The folder does not exist, so the pass shows that "<default>" never reaches the disk.
    ASSERT_TRUE(DrumMap::load(DrumMapFolder(temp.file("nowhere\\")), "<default>", map));
    EXPECT_TRUE(map.equals(DrumMap()));
}

// Missing, unreadable and short files fail, say why, and leave the map as
// it was.
TEST_F(DrumMapFiles, BadFilesLeaveTheMapUnchangedAndSayWhy)
{
    ASSERT_TRUE(writeFile(fileOf("Empty"), ""));
    // Short holds 100 of the 128 note bytes.
    ASSERT_TRUE(writeFile(fileOf("Short"), "\x01\0\0\0\x05\0\0\0Short"s + std::string(100, '\x01')));
    ASSERT_TRUE(writeFile(fileOf("Held"), "\x01\0\0\0\0\0\0\0"s + std::string(128, '\x01')));
    // Notes beyond 127: one at 200 (stored as the byte 0xC8), one at 128 and
    // 43 of them at 255.
    std::string high = "\x01\0\0\0\x04\0\0\0High"s + std::string(128, '\x24');
    // The offset is 8 header bytes, then the 4 bytes of "High", then note 36.
    high[8 + 4 + 36] = '\xC8';
    ASSERT_TRUE(writeFile(fileOf("High"), high));
    std::string edge = high;
    edge[8 + 4 + 36] = '\x24';
    // Byte 0x80 is 128, the smallest value out of range, placed on the last note.
    edge[8 + 4 + 127] = '\x80';
    ASSERT_TRUE(writeFile(fileOf("Edge"), edge));
    std::string many = "\x01\0\0\0\0\0\0\0"s + std::string(128, '\x7F');
    // Notes 35 through 77 become 0xFF, which makes 43 bad notes, the first of them note 35.
    for (int note = 35; note < 35 + 43; ++note)
        many[8 + note] = '\xFF';
    ASSERT_TRUE(writeFile(fileOf("Many"), many));
    // A directory where Folder.vpm would be; opening it fails with access denied.
    CreateDirectoryA(fileOf("Folder").c_str(), nullptr);
    // Another program that keeps the file to itself.
    HANDLE held = CreateFileA(fileOf("Held").c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    const std::string damaged = "The file is damaged: it ends before the whole map.";
    const struct {
        const char *name;
        std::string why;
    } cases[] = {
        {"Missing", SystemErrorText(ERROR_FILE_NOT_FOUND)},
        {"Empty", damaged},
        {"Short", damaged},
        {"High", "The file is damaged: it maps note 36 to 200, and a note is 0 to 127."},
        {"Edge", "The file is damaged: it maps note 127 to 128, and a note is 0 to 127."},
        {"Many", "The file is damaged: it maps 43 notes out of range (note 35 to 255 the first), and a note "
                 "is 0 to 127."},
        {"Held", "Another program holds it."},
        {"Folder", SystemErrorText(ERROR_ACCESS_DENIED)},
        {"a/b", "A drum map's name may not be empty, hold \"..\" or any of \\ / : * ? \" < > |."},
    };
    for (const auto &c : cases) {
        // Each case starts from a named custom map, so any partial change would show.
        DrumMap map = customMap();
        map.setName("Mine");
        std::string why;
        EXPECT_FALSE(DrumMap::load(folder, c.name, map, &why)) << c.name;
        EXPECT_EQ(why, c.why) << c.name;
        EXPECT_EQ(map.getName(), "Mine") << c.name;
        // The lambda builds a fresh reference map, which is compared against the map load was
        // given.
        EXPECT_TRUE(map.equals([] {
            DrumMap m = customMap();
            m.setName("Mine");
            return m;
        }()))
            << c.name;
    }
    CloseHandle(held);
}

TEST_F(DrumMapFiles, SavingDefaultWritesNothing)
{
    DrumMap map = customMap();
    EXPECT_FALSE(DrumMap::save(folder, "<default>", map));
    // Saving is refused, and no file appears, not even one listNames would find.
    EXPECT_FALSE(fileExists(fileOf("<default>")));
    EXPECT_EQ(DrumMap::listNames(folder), std::vector<std::string>{"<default>"});
}

// Map names become file names; none may lead out of the folder.
TEST_F(DrumMapFiles, NamesThatAreNoFileNamesAreRefused)
{
    // A valid map file just outside the folder, which "..\\Outside" would reach if such names
    // passed.
    ASSERT_TRUE(writeFile(temp.file("Outside.vpm"), "\x01\0\0\0\0\0\0\0"s + std::string(128, '\x01')));
    const char *names[] = {"",    "..\\Outside", "../Outside", "..",  "a\\b",
                           "a/b", "c:x",         "x:stream",   "a*b", "a?b"};
    for (const char *name : names) {
        DrumMap map = customMap();
        const DrumMap before = map;
        EXPECT_FALSE(DrumMap::save(folder, name, map)) << name;
        EXPECT_TRUE(map.equals(before)) << name;
        EXPECT_FALSE(DrumMap::load(folder, name, map)) << name;
        EXPECT_TRUE(map.equals(before)) << name;
        bool asked = false;
        // The confirm callback records that it was asked, so a refused name must fail before any
        // question is put.
        EXPECT_FALSE(DrumMap::deleteFile(folder, name, [&](const std::string &) { return asked = true; }))
            << name;
        EXPECT_FALSE(asked) << name;
    }
    // The file outside the folder survives, and the list shows that nothing was written into the
    // folder.
    EXPECT_TRUE(fileExists(temp.file("Outside.vpm")));
    EXPECT_EQ(DrumMap::listNames(folder), std::vector<std::string>{"<default>"});
}

TEST_F(DrumMapFiles, AFailedSaveKeepsTheOldFileAndTheName)
{
    DrumMap first = customMap();
    ASSERT_TRUE(DrumMap::save(folder, "Kit", first));
    const std::string old = readFile(fileOf("Kit"));
    // A reader holding the file keeps it from being replaced.
    HANDLE reader = CreateFileA(fileOf("Kit").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    DrumMap second;
    second.setName("Second");
    second.setNote(36, 1);
    EXPECT_FALSE(DrumMap::save(folder, "Kit", second));
    CloseHandle(reader);
    // The old bytes stay and second keeps its own name, because the name changes only after a
    // commit.
    EXPECT_EQ(readFile(fileOf("Kit")), old);
    EXPECT_EQ(second.getName(), "Second");

    // A folder where the file would go.
    CreateDirectoryA(fileOf("Busy").c_str(), nullptr);
    EXPECT_FALSE(DrumMap::save(folder, "Busy", second));

    // A folder that does not exist.
    EXPECT_FALSE(DrumMap::save(DrumMapFolder(temp.file("gone\\")), "Kit", second));
}

TEST_F(DrumMapFiles, DeleteAsksFirst)
{
    DrumMap map = customMap();
    ASSERT_TRUE(DrumMap::save(folder, "Old Kit", map));
    std::string question;
    // Answering no deletes nothing and answers false, and the question text is captured for
    // checking.
    EXPECT_FALSE(DrumMap::deleteFile(folder, "Old Kit", [&](const std::string &q) {
        question = q;
        return false;
    }));
    EXPECT_EQ(question, "Are you sure you want to delete drum map \"Old Kit\"?");
    EXPECT_TRUE(fileExists(fileOf("Old Kit")));

    EXPECT_TRUE(DrumMap::deleteFile(folder, "Old Kit", [](const std::string &) { return true; }));
    EXPECT_FALSE(fileExists(fileOf("Old Kit")));
    // A second delete fails because DeleteFileA finds no file to delete.
    EXPECT_FALSE(DrumMap::deleteFile(folder, "Old Kit", [](const std::string &) { return true; }))
        << "nothing left to delete";

    bool asked = false;
    // "<default>" is refused before the user is asked.
    EXPECT_FALSE(DrumMap::deleteFile(folder, "<default>", [&](const std::string &) { return asked = true; }));
    EXPECT_FALSE(asked);
}

TEST_F(DrumMapFiles, ListHoldsTheMapFilesThenDefault)
{
    DrumMap map;
    ASSERT_TRUE(DrumMap::save(folder, "Beta", map));
    ASSERT_TRUE(DrumMap::save(folder, "Alpha", map));
    // A .txt file, a .vpmx file and a directory named Sub.vpm must not appear in the list.
    ASSERT_TRUE(writeFile(temp.file("DrumMaps\\notes.txt"), "x"));
    ASSERT_TRUE(writeFile(temp.file("DrumMaps\\kit.vpmx"), "x"));
    CreateDirectoryA(fileOf("Sub").c_str(), nullptr);

    std::vector<std::string> names = DrumMap::listNames(folder);
    ASSERT_EQ(names.size(), 3u);
    EXPECT_EQ(names.back(), "<default>");
    // The order of the files is not checked, so only the names before the final "<default>" are
    // sorted.
    std::sort(names.begin(), names.end() - 1);
    EXPECT_EQ(names, (std::vector<std::string>{"Alpha", "Beta", "<default>"}));
}

TEST_F(DrumMapFiles, ComboBoxGetsTheList)
{
    // A parentless popup combo box without CBS_SORT, so entries keep the order they were added in.
    HWND combo = CreateWindowA("COMBOBOX", "", CBS_DROPDOWNLIST | WS_POPUP, 0, 0, 200, 200, nullptr, nullptr,
                               GetModuleHandleA(nullptr), nullptr);
    // Without a display this cannot run: a failure, not a silent pass.
    ASSERT_NE(combo, nullptr) << "no display for windows (./test.sh starts one)";
    // A stale entry, which the count of 2 below proves fillFileCombo removed.
    SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("stale"));
    DrumMap map;
    ASSERT_TRUE(DrumMap::save(folder, "Kit", map));
    DrumMap::fillFileCombo(folder, combo);
    ASSERT_EQ(SendMessageA(combo, CB_GETCOUNT, 0, 0), 2);
    char text[64];
    SendMessageA(combo, CB_GETLBTEXT, 0, reinterpret_cast<LPARAM>(text));
    EXPECT_STREQ(text, "Kit");
    SendMessageA(combo, CB_GETLBTEXT, 1, reinterpret_cast<LPARAM>(text));
    EXPECT_STREQ(text, "<default>");
    DestroyWindow(combo);
}

} // namespace
