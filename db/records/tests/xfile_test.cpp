/*
 * Tests for CXFile, a file wrapper that writes fixed-size integers least significant byte first,
 * swapped ones most significant byte first, and strings and blobs behind their lengths. Each
 * stored length is checked against the file's end and an optional read limit before anything is
 * allocated. The tests also cover create, open, seek, skip and cut, a process-wide change hook
 * that may refuse or shorten any change, the thread's first recorded failure, folder flushes, and
 * moving a file aside and back. Each test gets its own fixture; the bytes are read back only after
 * Close.
 */
#include "db/records/xfile.h"

#include "db/records/tests/record_test_support.h"
#include "db/records/tests/refused_changes.h"
#include "testing/sandbox.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace Quorvane;
using records_test::Bytes;
using records_test::ChangeHook;
using testing_support::readFile;
using testing_support::TempFolder;
using testing_support::writeFile;

// Members start in declaration order, so the folder exists before `path` is made from it; `file`
// starts unopened in every test.
class XFileTest : public ::testing::Test {
protected:
    TempFolder folder;
    std::string path = folder.file("values.bin");
    CXFile file;
};

TEST_F(XFileTest, TypedValuesAreLittleEndianAndSwappedOnesBigEndian)
{
    ASSERT_TRUE(file.Create(path.c_str()));
    const uint16_t v16 = 0x0102;
    const uint32_t v32 = 0x03040506;
    const uint64_t v64 = 0x0708090A0B0C0D0Eull;
    // The signed byte -2 is stored as 0xFE, which Read8 into an unsigned byte gives back as 0xFE.
    EXPECT_TRUE(file.Write8(static_cast<signed char>(-2)));
    EXPECT_TRUE(file.Write16(&v16));
    EXPECT_TRUE(file.Write32(&v32));
    EXPECT_TRUE(file.Write64(&v64));
    // -3 as a 16-bit two's complement value is 0xFFFD, stored FD FF.
    EXPECT_TRUE(file.Write16(short(-3)));
    EXPECT_TRUE(file.Write32(long(0x11223344)));
    EXPECT_TRUE(file.WriteSwap16(&v16));
    EXPECT_TRUE(file.WriteSwap32(&v32));
    EXPECT_TRUE(file.WriteSwap64(&v64));
    EXPECT_TRUE(file.WriteSwap32(long(0x11223344)));
    file.Close();
    // The plain part is 1+2+4+8+2+4 = 21 bytes and the swapped part 2+4+8+4 = 18, so 39 in all.
    EXPECT_EQ(readFile(path), Bytes("\xFE"
                                    "\x02\x01"
                                    "\x06\x05\x04\x03"
                                    "\x0E\x0D\x0C\x0B\x0A\x09\x08\x07"
                                    "\xFD\xFF"
                                    "\x44\x33\x22\x11"
                                    "\x01\x02"
                                    "\x03\x04\x05\x06"
                                    "\x07\x08\x09\x0A\x0B\x0C\x0D\x0E"
                                    "\x11\x22\x33\x44",
                                    39));

    ASSERT_TRUE(file.Open(path.c_str(), 0));
    uint8_t r8;
    uint16_t r16;
    uint32_t r32;
    uint64_t r64;
    EXPECT_TRUE(file.Read8(&r8) && file.Read16(&r16) && file.Read32(&r32) && file.Read64(&r64));
    EXPECT_EQ(r8, 0xFE);
    EXPECT_EQ(r16, v16);
    EXPECT_EQ(r32, v32);
    EXPECT_EQ(r64, v64);
    // Offset 21 is where the plain values end and the swapped ones begin.
    ASSERT_TRUE(file.SeekToPos(21));
    EXPECT_TRUE(file.ReadSwap16(&r16) && file.ReadSwap32(&r32) && file.ReadSwap64(&r64));
    EXPECT_EQ(r16, v16);
    EXPECT_EQ(r32, v32);
    EXPECT_EQ(r64, v64);
    EXPECT_TRUE(file.ReadSwap32(&r32));
    EXPECT_EQ(r32, 0x11223344u);
    // All 39 bytes have been read, so one more byte is refused.
    EXPECT_FALSE(file.Read8(&r8)) << "at the end";
}

TEST_F(XFileTest, SwappedArraysReverseElementsOfTwoThreeFourOrEightBytesOnly)
{
    ASSERT_TRUE(file.Create(path.c_str()));
    const unsigned char triples[] = {1, 2, 3, 4, 5, 6};
    const unsigned char fives[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    unsigned char wide[129] = {};
    // The arguments are data, element count and element size: two 3-byte elements are each
    // reversed, giving 03 02 01 06 05 04.
    EXPECT_TRUE(file.WriteSwapArray(triples, 2, 3));
    // Five-byte elements come out unchanged, as the expected bytes below show.
    EXPECT_TRUE(file.WriteSwapArray(fives, 2, 5));
    EXPECT_FALSE(file.WriteSwapArray(wide, 1, 129)) << "an element must fit the 128-byte buffer";
    // More elements than the 128-byte buffer holds at once.
    uint16_t many[100];
    for (int i = 0; i < 100; ++i)
        many[i] = uint16_t(0x0100 + i);
    // 100 two-byte elements are 200 bytes, more than one 128-byte buffer, so they go out in
    // pieces. The last one, 0x0100 + 99 = 0x0163, lands at offset 16 + 198 as 01 63.
    EXPECT_TRUE(file.WriteSwapArray(many, 100, 2));
    file.Close();
    const Bytes bytes = readFile(path);
    ASSERT_EQ(bytes.size(), 6u + 10u + 200u);
    EXPECT_EQ(bytes.substr(0, 16),
              Bytes("\x03\x02\x01\x06\x05\x04\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0A", 16));
    EXPECT_EQ(bytes.substr(16 + 2 * 99, 2), Bytes("\x01\x63", 2));

    ASSERT_TRUE(file.Open(path.c_str(), 0));
    unsigned char back[6];
    EXPECT_TRUE(file.ReadSwapArray(back, 2, 3));
    EXPECT_EQ(0, std::memcmp(back, triples, 6));
}

TEST_F(XFileTest, StringsAndBlobsCarryTheirLength)
{
    ASSERT_TRUE(file.Create(path.c_str()));
    // A short string has one length byte; nullptr and "" both write a single zero length byte.
    EXPECT_TRUE(file.WriteString("abc"));
    EXPECT_TRUE(file.WriteString(nullptr));
    EXPECT_TRUE(file.WriteString(""));
    // The refused string writes nothing: the expected 28 bytes are 4+1+1+8+4+6+4 with no trace of
    // it.
    EXPECT_FALSE(file.WriteString(std::string(256, 'x').c_str())) << "a short string holds at most 255 bytes";
    EXPECT_TRUE(file.WriteStringHuge("long"));
    EXPECT_TRUE(file.WriteStringHuge(nullptr));
    EXPECT_TRUE(file.WriteBlob("\x01\x02", 2));
    EXPECT_TRUE(file.WriteBlob(nullptr, 0));
    file.Close();
    EXPECT_EQ(readFile(path), Bytes("\x03"
                                    "abc"
                                    "\x00\x00"
                                    "\x04\x00\x00\x00long"
                                    "\x00\x00\x00\x00"
                                    "\x02\x00\x00\x00\x01\x02"
                                    "\x00\x00\x00\x00",
                                    28));

    ASSERT_TRUE(file.Open(path.c_str(), 0));
    // The pointer starts at a non-null value, so the null below proves that ReadString wrote it.
    char *text = reinterpret_cast<char *>(1);
    ASSERT_TRUE(file.ReadString(&text));
    EXPECT_STREQ(text, "abc");
    // Strings and blobs that were read belong to the caller, who releases them with free.
    std::free(text);
    EXPECT_TRUE(file.ReadString(&text));
    EXPECT_EQ(text, nullptr) << "length 0 reads back as a null pointer";
    // This reads the "" entry, whose length of 0 also comes back null, so there is nothing to
    // free.
    EXPECT_TRUE(file.ReadString(&text));
    ASSERT_TRUE(file.ReadStringHuge(&text));
    EXPECT_STREQ(text, "long");
    std::free(text);
    EXPECT_TRUE(file.ReadStringHuge(&text));
    EXPECT_EQ(text, nullptr);
    void *blob;
    uint32_t size;
    ASSERT_TRUE(file.ReadBlob(&blob, &size));
    ASSERT_EQ(size, 2u);
    EXPECT_EQ(0, std::memcmp(blob, "\x01\x02", 2));
    std::free(blob);
    EXPECT_TRUE(file.ReadBlob(&blob, &size));
    EXPECT_EQ(blob, nullptr);
}

// A stored length is checked against what the file (or the record being
// decoded) still holds before anything is allocated.
TEST_F(XFileTest, LengthsPastTheFileOrTheReadLimitFailWithoutAllocating)
{
    struct Case {
        const char *name;
        Bytes bytes;
        uint32_t limit;
        bool blob;
    };
    // The cases trace as follows. 0xFFFFFFFF + 1 wraps to 0. A length of 4 has only 3 bytes behind
    // it. A 4-byte length plus 3 bytes is 7 bytes, past a limit of 6 from 0. A blob of 3 bytes
    // ends at 7, past a limit of 5.
    const Case cases[] = {
        {"huge string, length + 1 wraps", Bytes("\xFF\xFF\xFF\xFFxyz", 7), CXFile::NoLimit, false},
        {"string one byte too long", Bytes("\x04\x00\x00\x00xyz", 7), CXFile::NoLimit, false},
        {"string past the limit", Bytes("\x03\x00\x00\x00xyzrest", 11), 6, false},
        {"huge blob", Bytes("\xF0\xFF\xFF\xFFxyz", 7), CXFile::NoLimit, true},
        {"blob past the limit", Bytes("\x03\x00\x00\x00xyzrest", 11), 5, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(writeFile(path, c.bytes));
        ASSERT_TRUE(file.Open(path.c_str(), 0));
        // With NoLimit, only the file's end bounds the stored length.
        file.SetReadLimit(0, c.limit);
        if (c.blob) {
            // Non-null and non-zero starting values show that a failed read resets both outputs.
            void *blob = reinterpret_cast<void *>(1);
            uint32_t size = 7;
            EXPECT_FALSE(file.ReadBlob(&blob, &size));
            EXPECT_EQ(blob, nullptr);
            EXPECT_EQ(size, 0u);
        } else {
            char *text = reinterpret_cast<char *>(1);
            EXPECT_FALSE(file.ReadStringHuge(&text));
            EXPECT_EQ(text, nullptr);
        }
        file.Close();
    }
    // Within the limit the same bytes read.
    ASSERT_TRUE(writeFile(path, Bytes("\x03\x00\x00\x00xyzrest", 11)));
    ASSERT_TRUE(file.Open(path.c_str(), 0));
    // A limit of 7 from 0 holds the 4-byte length and "xyz" exactly.
    file.SetReadLimit(0, 7);
    char *text;
    ASSERT_TRUE(file.ReadStringHuge(&text));
    EXPECT_STREQ(text, "xyz");
    std::free(text);
    // Outside the limited range only the file's end counts.
    file.SetReadLimit(5, 6);
    ASSERT_TRUE(file.SeekToPos(0));
    ASSERT_TRUE(file.ReadStringHuge(&text));
    EXPECT_STREQ(text, "xyz");
    std::free(text);
}

TEST_F(XFileTest, OpenCreateSeekSkipAndCut)
{
    // Open only opens an existing file; Create only makes a new one.
    EXPECT_FALSE(file.Open(path.c_str(), 0)) << "the file does not exist";
    ASSERT_TRUE(file.Create(path.c_str()));
    CXFile second;
    EXPECT_FALSE(second.Create(path.c_str())) << "Create fails on an existing file";
    ASSERT_TRUE(file.Write("0123456789", 10));
    // The writer's handle lets a second, read-only handle open and read the same file.
    ASSERT_TRUE(second.Open(path.c_str(), 0)) << "others may read while it is open for writing";
    char head[4];
    EXPECT_TRUE(second.Read(head, 4));
    EXPECT_EQ(Bytes(head, 4), "0123");
    EXPECT_FALSE(second.Write("x", 1)) << "opened for reading only";

    uint32_t at = 0, length = 0;
    EXPECT_TRUE(file.SeekToPos(3));
    // From 3, skipping 4 reaches 7. Skipping 4 more would reach 11 in a 10-byte file, but skipping
    // 3 ends exactly at the end, which is allowed.
    EXPECT_TRUE(file.Skip(4));
    EXPECT_TRUE(file.GetCurrentPos(&at));
    EXPECT_EQ(at, 7u);
    EXPECT_FALSE(file.Skip(4)) << "past the end";
    EXPECT_TRUE(file.Skip(3));
    EXPECT_TRUE(file.SeekToPos(6));
    // The file is cut at the current position 6, so SeekToEnd then reports 6.
    EXPECT_TRUE(file.SetEOF());
    EXPECT_TRUE(file.SeekToEnd(&length));
    EXPECT_EQ(length, 6u);
    second.Close();
    file.Close();
    EXPECT_EQ(readFile(path), "012345");
}

TEST_F(XFileTest, AChangeTheHookRefusesFailsAndATornWriteKeepsOnlyItsFirstBytes)
{
    ASSERT_TRUE(file.Create(path.c_str()));
    {
        // The hook counts each change it sees and refuses the second: "efgh" never lands, and
        // SetEOF at 2 leaves "ab".
        ChangeHook hook(ChangeHook::Mode::FailOne, 2);
        EXPECT_TRUE(file.Write("abcd", 4));
        EXPECT_FALSE(file.Write("efgh", 4));
        EXPECT_TRUE(file.SeekToPos(2));
        EXPECT_TRUE(file.SetEOF()) << "only the second change fails";
        EXPECT_EQ(hook.count(), 3u);
        // At the file's length nothing changes (under Wine, setting the end
        // there rewrites the file's last bytes).
        EXPECT_TRUE(file.SetEOF());
        EXPECT_EQ(hook.count(), 3u);
    }
    {
        // A failing hook that lets two bytes through, as a crash in the middle of a write would.
        static XFileChangeHook half = [](const XFileChangeInfo &change) { return change.count / 2; };
        // Returning half the count lets "ij" through at position 2 and reports the write as
        // failed. Flush fails too while this hook is set.
        SetXFileChangeHook(half);
        EXPECT_FALSE(file.Write("ijkl", 4));
        EXPECT_FALSE(file.Flush());
        // The hook is removed before Close, so the close runs unhindered.
        SetXFileChangeHook(nullptr);
    }
    file.Close();
    // "ab" is left from the first block's cut, and "ij" from the shortened write.
    EXPECT_EQ(readFile(path), "abij");
}

// The first change that failed on the thread is kept with its file and the
// system's reason, for the message that tells the user, until cleared: one
// the hook refuses with an error, one it refuses without (a write fault),
// and one the system refuses.
TEST_F(XFileTest, TheFirstFailedChangeIsKeptWithItsFileAndReasonUntilCleared)
{
    ASSERT_TRUE(file.Create(path.c_str()));
    // Clearing first keeps a failure left by an earlier step from standing as the first one.
    ClearXFileFailure();
    {
        // Every change to `path` is refused with ERROR_DISK_FULL while `refused` lives. The later
        // Flush failure, with ERROR_LOCK_VIOLATION set, must not replace that first failure.
        records_test::RefusedChanges refused(path, ERROR_DISK_FULL);
        EXPECT_FALSE(file.Write("abcd", 4));
        SetLastError(ERROR_LOCK_VIOLATION);
        EXPECT_FALSE(file.Flush());
    }
    XFileFailure failure = LastXFileFailure();
    EXPECT_EQ(failure.error, uint32_t(ERROR_DISK_FULL)) << "the first failure stands";
    EXPECT_STREQ(failure.file, path.c_str());
    ClearXFileFailure();
    EXPECT_EQ(LastXFileFailure().error, 0u);

    static XFileChangeHook refuseSilently = [](const XFileChangeInfo &) { return 0u; };
    SetXFileChangeHook(refuseSilently);
    SetLastError(ERROR_ACCESS_DENIED); // left over from an earlier call: not the hook's
    EXPECT_FALSE(file.Write("abcd", 4));
    SetXFileChangeHook(nullptr);
    // A refusal with no error of its own is recorded as ERROR_WRITE_FAULT, not as the leftover
    // ERROR_ACCESS_DENIED.
    EXPECT_EQ(LastXFileFailure().error, uint32_t(ERROR_WRITE_FAULT));
    ClearXFileFailure();

    CXFile again;
    // A refusal by the system itself, here Create on an existing file, is recorded with the file's
    // name.
    EXPECT_FALSE(again.Create(path.c_str()));
    failure = LastXFileFailure();
    EXPECT_EQ(failure.error, uint32_t(ERROR_FILE_EXISTS));
    EXPECT_STREQ(failure.file, path.c_str());
    ClearXFileFailure();
}

// A flush of the folder that holds a file is a change of that file the
// hook sees (the power-cut simulation keeps names by it) and may refuse;
// the folder itself is flushed where the system can.
TEST_F(XFileTest, AFolderFlushIsAChangeOfItsFileThatTheHookSees)
{
    ASSERT_TRUE(writeFile(path, "abcd"));
    // The hook lambda captures nothing, so it reaches this vector as a static local.
    static std::vector<std::pair<XFileChange, std::string>> seen;
    seen.clear();
    static XFileChangeHook record = [](const XFileChangeInfo &change) {
        seen.emplace_back(change.change, change.file ? change.file : "");
        // Returning the full count lets the change through.
        return change.count;
    };
    SetXFileChangeHook(record);
    EXPECT_TRUE(FlushXFileFolder(path.c_str()));
    SetXFileChangeHook(nullptr);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].first, XFileChange::FlushFolder);
    // The hook is told about the file, not about its folder.
    EXPECT_EQ(seen[0].second, path);

    ClearXFileFailure();
    {
        records_test::RefusedChanges refused(path, ERROR_DISK_FULL);
        EXPECT_FALSE(FlushXFileFolder(path.c_str()));
    }
    EXPECT_EQ(LastXFileFailure().error, uint32_t(ERROR_DISK_FULL));
    ClearXFileFailure();

    // A folder another program holds without write sharing cannot be
    // flushed, as one the system offers no flush of.
    const std::wstring held(folder.path().begin(), folder.path().end());
    // CreateFileW opens a directory only with FILE_FLAG_BACKUP_SEMANTICS. Sharing read but not
    // write keeps this handle from letting others write to the folder.
    HANDLE otherProgram = CreateFileW(held.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    ASSERT_NE(otherProgram, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(FlushXFileFolder(path.c_str()));
    CloseHandle(otherProgram);
    EXPECT_EQ(LastXFileFailure().error, 0u);
}

// A file kept aside goes back to its name, never over a file that stands
// there.
TEST_F(XFileTest, AFileKeptAsideGoesBackToItsNameButNeverOverAnother)
{
    ASSERT_TRUE(writeFile(path, "kept"));
    char keptAs[MAX_PATH] = {};
    // The file is renamed beside itself with ".damaged" appended, and the new name is written into
    // `keptAs`.
    ASSERT_TRUE(KeepXFileAside(path.c_str(), keptAs, sizeof(keptAs)));
    EXPECT_EQ(std::string(keptAs), path + ".damaged");
    ASSERT_TRUE(writeFile(path, "new"));
    ClearXFileFailure();
    // A file already stands at the name, so PutXFileBack refuses with ERROR_ALREADY_EXISTS and
    // leaves "new" in place.
    EXPECT_FALSE(PutXFileBack(keptAs, path.c_str()));
    EXPECT_EQ(LastXFileFailure().error, uint32_t(ERROR_ALREADY_EXISTS));
    ClearXFileFailure();
    EXPECT_EQ(readFile(path), "new");
    ASSERT_TRUE(DeleteFileA(path.c_str()));
    // With the name free, the kept file moves back, and its aside name is gone afterwards.
    EXPECT_TRUE(PutXFileBack(keptAs, path.c_str()));
    EXPECT_EQ(readFile(path), "kept");
    EXPECT_FALSE(testing_support::fileExists(keptAs));
}

} // namespace
