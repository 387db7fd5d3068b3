/*
 * Tests SafeFileWriter, which writes into a temporary file beside the target and only on commit
 * moves it over the target, so a writer dropped without commit leaves the old file and no
 * leftovers. Each test makes files in a TempFolder and checks the target's bytes and the folder's
 * file count once the writer's scope ends. Two tests hand the writer a File subclass that records
 * or fakes write, flush and close, to check the order of those steps and which system error code
 * error() keeps. The last test checks WhyNotWritten's wording for each error code.
 */
#include "base/safe_file.h"
#include "base/system_error_text.h"
#include "testing/sandbox.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using Quorvane::SafeFileWriter;
using testing_support::filesIn;
using testing_support::readFile;
using testing_support::TempFolder;
using testing_support::writeFile;

TEST(SafeFileWriter, CommitReplacesTheTarget)
{
    TempFolder folder;
    const std::string target = folder.file("map.vpm");
    ASSERT_TRUE(writeFile(target, "old content"));
    {
        SafeFileWriter writer(target);
        ASSERT_TRUE(writer.isOpen());
        writer.writeString("new");
        EXPECT_EQ(readFile(target), "old content") << "nothing changes before the commit";
        EXPECT_TRUE(writer.commit());
    }
    // writeString puts the length, 3, as four little-endian bytes before the text, so the target
    // holds seven bytes.
    EXPECT_EQ(readFile(target), std::string("\x03\x00\x00\x00new", 7));
    EXPECT_EQ(filesIn(folder.path()).size(), 1u) << "no temporary file is left";
}

// The written file reaches the disk before its name replaces the target's:
// once, behind the last write, while the target still holds the old bytes,
// and before the file is closed and moved.
TEST(SafeFileWriter, TheNewFileIsFlushedBeforeItReplacesTheTarget)
{
    TempFolder folder;
    const std::string target = folder.file("style.sty");
    ASSERT_TRUE(writeFile(target, "old content"));
    // Watched logs each call and forwards it to File, so the writer still works. At flush it reads
    // the target to tell whether the replace had already happened.
    struct Watched : Quorvane::File {
        std::string target;
        std::vector<std::string> events;
        uint32_t write(const void *buffer, uint32_t count) override
        {
            events.push_back("write");
            return File::write(buffer, count);
        }
        bool flush() override
        {
            events.push_back(readFile(target) == "old content" ? "flush, the target as it was"
                                                               : "flush, the target replaced");
            return File::flush();
        }
        void close() override
        {
            events.push_back("close");
            File::close();
        }
    } watched;
    watched.target = target;
    {
        SafeFileWriter writer(target, watched);
        ASSERT_TRUE(writer.isOpen());
        watched.events.clear(); // what making the file did
        EXPECT_EQ(writer.writeBytes("new", 3), 3u);
        EXPECT_TRUE(writer.commit());
    }
    // writeBytes writes raw bytes with no length before them, unlike writeString.
    EXPECT_EQ(readFile(target), "new");
    // Only the first three events are fixed; later ones, such as a flush after the move, are
    // allowed, but the count below lets just one flush see the old target.
    ASSERT_GE(watched.events.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(watched.events.begin(), watched.events.begin() + 3),
              (std::vector<std::string>{"write", "flush, the target as it was", "close"}));
    EXPECT_EQ(std::count(watched.events.begin(), watched.events.end(), "flush, the target as it was"), 1);
}

TEST(SafeFileWriter, WithoutCommitTheOldFileStays)
{
    TempFolder folder;
    const std::string target = folder.file("pattern.mid");
    ASSERT_TRUE(writeFile(target, "old"));
    {
        SafeFileWriter writer(target);
        // Leaving the scope without commit must drop the written bytes and the temporary file, so
        // only the target remains.
        writer.writeString("abandoned");
    }
    EXPECT_EQ(readFile(target), "old");
    EXPECT_EQ(filesIn(folder.path()).size(), 1u);
}

TEST(SafeFileWriter, AWriterPatchesWhatItWroteBefore)
{
    TempFolder folder;
    const std::string target = folder.file("take.wav");
    {
        SafeFileWriter writer(target);
        EXPECT_EQ(writer.writeBytes("RIFF....WAVE", 12), 12u);
        EXPECT_EQ(writer.position(), 12u);
        // Seeking back to 4 and writing four bytes overwrites the dots in place: the position
        // moves to 8 while the size stays 12, as nothing was appended.
        ASSERT_TRUE(writer.seek(4));
        EXPECT_EQ(writer.writeBytes("\x04\x00\x00\x00", 4), 4u);
        EXPECT_EQ(writer.position(), 8u);
        EXPECT_EQ(writer.size(), 12u);
        // Seeking to the end, 12, appends, giving 16 bytes with the patch at offsets 4 to 7.
        ASSERT_TRUE(writer.seek(12));
        EXPECT_EQ(writer.writeBytes("data", 4), 4u);
        EXPECT_TRUE(writer.commit());
    }
    EXPECT_EQ(readFile(target), std::string("RIFF\x04\x00\x00\x00WAVEdata", 16));
}

TEST(SafeFileWriter, AMissingFolderFailsCleanly)
{
    TempFolder folder;
    // The path runs through folders that don't exist, so the temporary file can't be made; isOpen,
    // the later write and commit all report failure.
    SafeFileWriter writer(folder.file("no\\such\\folder\\x.mid"));
    EXPECT_FALSE(writer.isOpen());
    EXPECT_FALSE(writer.writeInt32(1));
    EXPECT_FALSE(writer.commit());
}

TEST(SafeFileWriter, ATargetThatCannotBeReplacedIsReported)
{
    TempFolder folder;
    const std::string target = folder.file("busy");
    CreateDirectoryA(target.c_str(), nullptr); // a folder stands where the file should go
    SafeFileWriter writer(target);
    writer.writeInt32(1);
    // Only commit is checked: the replace of a directory by a file fails.
    EXPECT_FALSE(writer.commit());
}

// What failed is kept as the system's error code; a read-only target is
// not replaced.
TEST(SafeFileWriter, AFailureKeepsItsErrorAndAReadOnlyTargetStays)
{
    TempFolder folder;
    const std::string readOnly = folder.file("kept.mid");
    ASSERT_TRUE(writeFile(readOnly, "kept"));
    ASSERT_TRUE(SetFileAttributesA(readOnly.c_str(), FILE_ATTRIBUTE_READONLY));
    struct Case {
        std::string target;
        DWORD error;
    };
    // One another program keeps open (a sequencer that took the last
    // drag-out): the system refuses the replace as denied access, which
    // says nothing of the holder.
    const std::string held = folder.file("held.mid");
    ASSERT_TRUE(writeFile(held, "held"));
    // Sharing only reads denies others write and delete access, so replacing held.mid fails while
    // this handle stays open.
    HANDLE holder =
        CreateFileA(held.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    // Each case pairs a target with the code error() must keep; 0 means commit succeeds.
    const Case cases[] = {
        {folder.file("fine.mid"), 0},
        {readOnly, ERROR_ACCESS_DENIED},
        {folder.file("no\\such\\x.mid"), ERROR_DIRECTORY},
        {held, ERROR_SHARING_VIOLATION},
    };
    for (const Case &c : cases) {
        SafeFileWriter writer(c.target);
        writer.writeInt32(1);
        EXPECT_EQ(writer.commit(), c.error == 0) << c.target;
        EXPECT_EQ(writer.error(), c.error) << c.target;
    }
    // The handle closes only after the loop, so held.mid is still held when its replace is tried.
    CloseHandle(holder);
    EXPECT_EQ(readFile(readOnly), "kept");
    EXPECT_EQ(readFile(held), "held");
    // The three left are kept.mid, held.mid and fine.mid from the first case; each failing case
    // removed its temporary file.
    EXPECT_EQ(filesIn(folder.path()).size(), 3u) << "no temporary file is left";
    // A read-only file can't be deleted, so the attribute is cleared before the folder goes.
    SetFileAttributesA(readOnly.c_str(), FILE_ATTRIBUTE_NORMAL);
}

// The user reads the reason the system gave for the step that failed: a
// disk that fills takes part of a write without a word (as Wine's does),
// and the write of the rest is refused with the reason; a flush refused; a
// target that cannot be replaced.
TEST(SafeFileWriter, TheReasonIsTheSystemsForTheStepThatFailed)
{
    // With fillsPartly, the first write takes half the bytes and reports success, and every later
    // write fails as disk full; with flushRefusal set, flush fails with that code.
    struct Disk : Quorvane::File {
        bool fillsPartly = false;
        DWORD flushRefusal = 0;
        bool full = false;
        uint32_t write(const void *buffer, uint32_t count) override
        {
            if (full) {
                SetLastError(ERROR_DISK_FULL);
                return 0;
            }
            if (!fillsPartly)
                return File::write(buffer, count);
            full = true;
            const uint32_t taken = File::write(buffer, count / 2);
            // The partial write leaves no error, so the code the writer keeps must come from its
            // own write of the remaining 5 of 10 bytes, which Disk refuses.
            SetLastError(ERROR_SUCCESS);
            return taken;
        }
        bool flush() override
        {
            if (!flushRefusal)
                return File::flush();
            SetLastError(flushRefusal);
            return false;
        }
    };
    struct Case {
        const char *step;
        bool fillsPartly;
        DWORD flushRefusal;
        bool folderAtTarget;
        DWORD error; // 0: any the system gives but a general failure
    };
    const Case cases[] = {
        {"a write the disk takes in part", true, 0, false, ERROR_DISK_FULL},
        {"the flush", false, ERROR_WRITE_FAULT, false, ERROR_WRITE_FAULT},
        {"the replace", false, 0, true, 0},
    };
    // Each case gets its own folder, so the directory at the target in the last case touches no
    // other.
    for (const Case &c : cases) {
        TempFolder folder;
        const std::string target = folder.file("live.qns");
        if (c.folderAtTarget) {
            // With a directory at the target, writes and flush succeed and the replace is the
            // failing step.
            ASSERT_TRUE(CreateDirectoryA(target.c_str(), nullptr));
        }
        Disk disk;
        disk.fillsPartly = c.fillsPartly;
        disk.flushRefusal = c.flushRefusal;
        SafeFileWriter writer(target, disk);
        ASSERT_TRUE(writer.isOpen()) << c.step;
        const bool wrote = writer.writeBytes("0123456789", 10) == 10;
        // The partial disk makes writeBytes return 5, not 10.
        EXPECT_EQ(wrote, !c.fillsPartly) << c.step;
        EXPECT_FALSE(writer.commit()) << c.step;
        if (c.error) {
            EXPECT_EQ(writer.error(), c.error) << c.step;
        }
        // Whatever the step, the kept code must be a real failure, neither success nor the generic
        // ERROR_GEN_FAILURE, and why() is exactly its SystemErrorText.
        EXPECT_NE(writer.error(), static_cast<DWORD>(ERROR_SUCCESS)) << c.step;
        EXPECT_NE(writer.error(), static_cast<DWORD>(ERROR_GEN_FAILURE)) << c.step;
        EXPECT_EQ(writer.why(), Quorvane::SystemErrorText(writer.error())) << c.step;
    }
}

// The reason names what the user can mend where it is known, and the
// system's words otherwise.
TEST(WhyNotWritten, NamesWhatTheUserCanMend)
{
    TempFolder folder;
    const std::string readOnly = folder.file("kept.prs");
    ASSERT_TRUE(writeFile(readOnly, "kept"));
    ASSERT_TRUE(SetFileAttributesA(readOnly.c_str(), FILE_ATTRIBUTE_READONLY));
    const std::string plain = folder.file("plain.prs");
    struct Case {
        std::string path;
        DWORD error;
        const char *why;
    };
    // The path counts as well as the code: access denied on a file marked read-only reads as
    // read-only, and code 0 falls back to a general sentence.
    const Case cases[] = {
        {readOnly, ERROR_ACCESS_DENIED, "The file is read-only."},
        {folder.file("no\\such\\x.prs"), ERROR_PATH_NOT_FOUND, "Its folder does not exist."},
        {plain, ERROR_SHARING_VIOLATION, "Another program holds it."},
        {plain, ERROR_LOCK_VIOLATION, "Another program holds it."},
        {plain, ERROR_DISK_FULL, "Disk full."},
        {plain, 0, "The file could not be written."},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Quorvane::WhyNotWritten(c.path, c.error), c.why) << c.path << " " << c.error;
    SetFileAttributesA(readOnly.c_str(), FILE_ATTRIBUTE_NORMAL);
}

} // namespace
