/*
 * Checks the chunk reader and writer against files built byte by byte with header() and track()
 * and read from memory through stringStream. The cases cover an exact round trip, skipping of
 * chunks of other types, the order of all 65535 tracks a header can count, and refusal of
 * malformed files with every allocation within the file's size. Further cases cover how often the
 * buffer grows on long tracks, which chunk findNoteChunk picks, chunk buffer rules, the writer's
 * own track count, short writes and file replacement. Each test owns its SmfChunkList, whose
 * destructor frees whatever a read left behind, including after a failure.
 */
#include "plugin/framework/midi/smf_chunks.h"
#include "plugin/framework/midi/smf_codec.h"

#include "base/string_stream.h"
#include "testing/sandbox.h"

#include "plugin/framework/midi/tests/midi_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

using namespace Quorvane;
using namespace midi_test;
using testing_support::readFile;
using testing_support::TempFolder;
using testing_support::writeFile;

// length defaults to the 6 a valid header has; one malformed case passes 7.
std::string header(uint16_t format, uint16_t tracks, uint16_t division, uint32_t length = 6)
{
    return "MThd" + be32(length) + be16(format) + be16(tracks) + be16(division);
}

// A track chunk: the type, the body length as big-endian 32 bits, then the body as given.
std::string track(const std::string &body)
{
    return "MTrk" + be32(static_cast<uint32_t>(body.size())) + body;
}

const std::string EndOfTrack("\x00\xFF\x2F\x00", 4);
const std::string NoteTrack = track(std::string("\x00\x99\x24\x64\x60\x24\x00", 7) + EndOfTrack);
const std::string TempoTrack = track(std::string("\x00\xFF\x51\x03\x07\xA1\x20", 7) + EndOfTrack);

int readFrom(std::string bytes, SmfChunkList &list)
{
    stringStream in(bytes);
    return readSmfChunks(list, in);
}

TEST(SmfChunks, ReadsAndWritesTheSameBytes)
{
    const std::string file = header(1, 2, 480) + TempoTrack + NoteTrack;
    SmfChunkList list;
    ASSERT_EQ(readFrom(file, list), SmfOk);
    EXPECT_EQ(list.format, 1);
    EXPECT_EQ(list.trackCount, 2);
    EXPECT_EQ(list.division, 480);
    EXPECT_EQ(countSmfChunks(list), 2);
    // The note track's body is 7 bytes of events plus 4 of end of track, 11 in all.
    EXPECT_EQ(lastSmfChunk(list)->length, 11u);

    std::string out;
    stringStream stream(out);
    ASSERT_EQ(writeSmfChunks(list, stream), SmfOk);
    // Byte-for-byte equality shows that the header count comes out as 2 and that the bodies pass
    // through unchanged.
    EXPECT_EQ(out, file);

    EXPECT_EQ(freeSmfChunks(list), SmfOk);
    // freeSmfChunks resets first and last, so the destructor afterwards has nothing left to free.
    EXPECT_EQ(list.first, nullptr);
    EXPECT_EQ(lastSmfChunk(list), nullptr);
}

TEST(SmfChunks, LargeChunksAreReadWhole)
{
    std::string body;
    for (int i = 0; i < 10000; ++i)
        body += std::string("\x00\xB0\x01", 3) + char(i % 128);
    const std::string file = header(0, 1, 96) + track(body + EndOfTrack);
    SmfChunkList list;
    ASSERT_EQ(readFrom(file, list), SmfOk);
    EXPECT_EQ(list.first->length, body.size() + 4);
    // Growth stops at the header's length, so the capacity ends equal to it.
    EXPECT_EQ(list.first->capacity, list.first->length) << "the buffer holds what the file holds";
    EXPECT_EQ(std::string(reinterpret_cast<char *>(list.first->data), body.size()), body);
}

// A file read from memory that looks, at every read, at the buffer of the
// track being read: each new capacity is a growth, which may copy all the
// buffer held before it.
class BufferWatchingStream final : public InputStream {
public:
    BufferWatchingStream(const std::string &bytes, const SmfChunkList &list) : bytes_(bytes), list_(list) {}

    // look() runs before each read is served, so a capacity change made after one read is seen at
    // the next.
    uint32_t readBytes(void *buffer, uint32_t count) override
    {
        look();
        const uint32_t taken = static_cast<uint32_t>(std::min<size_t>(count, bytes_.size() - position_));
        std::copy_n(bytes_.data() + position_, taken, static_cast<char *>(buffer));
        position_ += taken;
        return taken;
    }
    // Only the first chunk is watched, which suits files of one track. The change from 0 to the
    // first allocation is not a growth; each later change counts one and adds the old capacity,
    // the most that growth can copy.
    void look()
    {
        const uint32_t capacity = list_.first ? list_.first->capacity : 0;
        if (capacity == capacity_)
            return;
        if (capacity_ != 0) {
            ++growths;
            mayHaveCopied += capacity_;
        }
        capacity_ = capacity;
    }

    int growths = 0;
    uint64_t mayHaveCopied = 0;

private:
    const std::string &bytes_;
    const SmfChunkList &list_;
    size_t position_ = 0;
    uint32_t capacity_ = 0;
};

// A long track is read in time linear in its length: its buffer grows a
// few times, by doubling, and what the growths copy adds up to less than
// the track, where growing by each piece read copied its square.
TEST(SmfChunks, ALongTrackGrowsItsBufferAFewTimes)
{
    // For 262144 events (1048580 bytes) the capacity goes 16 KB, 32 KB and so on to 1 MB, then
    // 1048580: seven growths that copy at most 2080768 bytes, under the bound of 2097160.
    const struct {
        uint32_t events; // of 4 bytes each
        int growths;     // at most
    } cases[] = {
        {10, 0},
        {4096, 1},     // 16 KB and the end of track: two pieces
        {262144, 7},   // 1 MB and 4 bytes
        {2097152, 10}, // 8 MB and 4 bytes
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.events);
        std::string body;
        body.reserve(size_t(c.events) * 4 + 4);
        for (uint32_t i = 0; i < c.events; ++i)
            body += std::string("\x00\xB0\x01", 3) + char(i % 128);
        body += EndOfTrack;
        const std::string file = header(0, 1, 96) + track(body);
        SmfChunkList list;
        BufferWatchingStream in(file, list);
        ASSERT_EQ(readSmfChunks(list, in), SmfOk);
        // The last growth follows the last read, so one more look is needed to catch it.
        in.look();
        ASSERT_EQ(list.first->length, body.size());
        EXPECT_EQ(list.first->capacity, list.first->length) << "the buffer holds what the file holds";
        EXPECT_TRUE(std::string(reinterpret_cast<const char *>(list.first->data), list.first->length) == body)
            << "read whole";
        EXPECT_LE(in.growths, c.growths);
        EXPECT_LT(in.mayHaveCopied, 2 * body.size());
    }
    // A length far beyond the file: the buffer stays within twice what the
    // file holds.
    const std::string cut = header(0, 1, 96) + "MTrk" + be32(0x7FFFFFFF) + std::string(100000, '\0');
    SmfChunkList list;
    BufferWatchingStream in(cut, list);
    EXPECT_EQ(readSmfChunks(list, in), SmfMalformed);
    ASSERT_NE(list.first, nullptr);
    EXPECT_LE(list.first->capacity, 2 * cut.size());
}

TEST(SmfChunks, ChunksOfOtherTypesAreSkipped)
{
    // Unknown chunks sit before, between and after the tracks; the one typed MTrx has length 0 and
    // is not taken as a track.
    const std::string file = header(1, 2, 96) + "XFIH" + be32(5) + "hello" + TempoTrack + "MTrx" + be32(0) +
                             NoteTrack + "Junk" + be32(3) + "abc";
    SmfChunkList list;
    ASSERT_EQ(readFrom(file, list), SmfOk);
    ASSERT_EQ(countSmfChunks(list), 2);
    // substr(8) drops the 4-byte type and the 4-byte length, leaving the body.
    EXPECT_EQ(std::string(reinterpret_cast<char *>(list.first->data), list.first->length),
              TempoTrack.substr(8));
    EXPECT_EQ(std::string(reinterpret_cast<char *>(list.first->next->data), list.first->next->length),
              NoteTrack.substr(8));
}

// The most tracks a header can count come back in the file's order, and
// appending one more after the read goes to the end of the list.
TEST(SmfChunks, AllTheTracksAHeaderCanCountKeepTheirOrder)
{
    // Track i holds a text event of two bytes, i's high and low byte.
    std::string file = header(1, 65535, 96);
    for (uint32_t i = 0; i < 65535; ++i)
        file += track(std::string("\x00\xFF\x01\x02", 4) + char(i >> 8) + char(i & 0xFF) + EndOfTrack);
    SmfChunkList list;
    ASSERT_EQ(readFrom(file, list), SmfOk);
    uint32_t index = 0;
    const SmfChunk *chunk = list.first;
    for (; chunk != nullptr && index < 65535; chunk = chunk->next, ++index) {
        ASSERT_EQ(chunk->length, 10u) << "track " << index;
        ASSERT_EQ(chunk->data[4] * 256u + chunk->data[5], index) << "track " << index;
    }
    EXPECT_EQ(index, 65535u);
    EXPECT_EQ(chunk, nullptr);
    const auto bytes = [](const SmfChunk *c) {
        return std::string(reinterpret_cast<char *>(c->data), c->length);
    };
    EXPECT_EQ(bytes(list.first), std::string("\x00\xFF\x01\x02\x00\x00\x00\xFF\x2F\x00", 10));
    EXPECT_EQ(bytes(list.first->next), std::string("\x00\xFF\x01\x02\x00\x01\x00\xFF\x2F\x00", 10));
    // The last track's index is 65534, stored as 0xFF and 0xFE.
    EXPECT_EQ(bytes(lastSmfChunk(list)), std::string("\x00\xFF\x01\x02\xFF\xFE\x00\xFF\x2F\x00", 10));

    SmfChunk *added = appendSmfChunk(list);
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(lastSmfChunk(list), added);
    EXPECT_EQ(countSmfChunks(list), 65536);
    EXPECT_EQ(freeSmfChunks(list), SmfOk);
    EXPECT_EQ(lastSmfChunk(list), nullptr);
    EXPECT_NE(appendSmfChunk(list), nullptr) << "a list emptied starts again";
    EXPECT_EQ(countSmfChunks(list), 1);
    EXPECT_EQ(lastSmfChunk(list), list.first);
}

TEST(SmfChunks, NoTracksIsAnEmptyList)
{
    SmfChunkList list;
    // A count of 0 reads no track, so the list stays empty and findNoteChunk gives null.
    EXPECT_EQ(readFrom(header(0, 0, 96), list), SmfOk);
    EXPECT_EQ(list.first, nullptr);
    EXPECT_EQ(findNoteChunk(list), nullptr);
}

TEST(SmfChunks, MalformedFilesAreRefused)
{
    const std::string notes = std::string("\x00\x99\x24\x64", 4);
    const struct {
        const char *what;
        std::string bytes;
    } cases[] = {
        {"empty file", ""},
        {"wrong magic", "MThx" + be32(6) + be16(0) + be16(1) + be16(96) + NoteTrack},
        {"header length 7 even with valid bytes after",
         header(0, 1, 96, 7) + std::string(1, '\0') + NoteTrack},
        {"truncated header", header(0, 1, 96).substr(0, 11)},
        {"division 0", header(0, 1, 0) + NoteTrack},
        {"SMPTE division", header(0, 1, 0xE728) + NoteTrack},
        {"format 3", header(3, 1, 96) + NoteTrack},
        {"an unknown chunk in place of the track", header(0, 1, 96) + "MTrx" + NoteTrack.substr(4)},
        {"unknown chunk longer than the file", header(0, 1, 96) + "Junk" + be32(0x7FFFFFFF) + NoteTrack},
        {"unknown chunk cut in its header", header(0, 1, 96) + NoteTrack.substr(0, 6)},
        {"truncated chunk", header(0, 1, 96) + NoteTrack.substr(0, NoteTrack.size() - 3)},
        {"truncated chunk header", header(0, 1, 96) + "MTrk" + std::string(2, '\0')},
        {"huge chunk length", header(0, 1, 96) + "MTrk" + be32(0xFFFFFFF0) + notes + EndOfTrack},
        {"fewer chunks than counted", header(1, 3, 96) + TempoTrack + NoteTrack},
        {"huge track count", header(1, 65535, 96) + NoteTrack},
        {"missing end of track", header(0, 1, 96) + track(notes)},
        {"missing running status", header(0, 1, 96) + track(std::string("\x00\x24\x64", 3) + EndOfTrack)},
        {"huge meta length",
         header(0, 1, 96) + track(std::string("\x00\xFF\x01\x8F\xFF\xFF\x7F", 7) + EndOfTrack)},
        {"meta past the chunk", header(0, 1, 96) + track(std::string("\x00\xFF\x01\x10xy", 6) + EndOfTrack)},
        {"end of track one byte past the chunk",
         header(0, 1, 96) + track(std::string("\x00\xFF\x2F\x01", 4))},
        {"sysex one byte past the chunk",
         header(0, 1, 96) + track(std::string("\x00\xF0\x05", 3) + EndOfTrack)},
        {"huge sysex length",
         header(0, 1, 96) + track(std::string("\x00\xF0\x8F\xFF\xFF\x7F", 6) + EndOfTrack)},
        {"five-byte delta",
         header(0, 1, 96) + track(std::string("\x81\x80\x80\x80\x00", 5) + notes + EndOfTrack)},
        {"delta at the chunk end", header(0, 1, 96) + track(notes + "\x81")},
    };
    // Every case must fail with SmfMalformed, and the chunks read before the failure stay in the
    // list for the checks below.
    for (const auto &c : cases) {
        SmfChunkList list;
        EXPECT_EQ(readFrom(c.bytes, list), SmfMalformed) << c.what;
        EXPECT_LE(countSmfChunks(list), 3) << c.what;
        for (const SmfChunk *chunk = list.first; chunk != nullptr; chunk = chunk->next)
            EXPECT_LE(chunk->capacity, c.bytes.size()) << c.what << ": allocation beyond the file";
    }
}

TEST(SmfChunks, FindNoteChunkTakesTheLastTrackWithNotes)
{
    // A later chunk holding a controller but no note must not be picked over a chunk with notes.
    const std::string controllerOnly = track(std::string("\x00\xB0\x07\x64", 4) + EndOfTrack);
    struct {
        const char *what;
        std::string file;
        int expected; // index of the chunk
    } cases[] = {
        {"tempo track only", header(1, 1, 96) + TempoTrack, 0},
        {"notes in the first track only", header(1, 2, 96) + NoteTrack + controllerOnly, 0},
        {"notes in the second", header(1, 3, 96) + TempoTrack + NoteTrack + controllerOnly, 1},
        {"notes in the second and third", header(1, 3, 96) + TempoTrack + NoteTrack + NoteTrack, 2},
    };
    // In the second case the later chunk holds no notes, so the first chunk, the starting choice,
    // stands; in the last two the later chunk with notes wins.
    for (auto &c : cases) {
        SmfChunkList list;
        ASSERT_EQ(readFrom(c.file, list), SmfOk) << c.what;
        const SmfChunk *expected = list.first;
        for (int i = 0; i < c.expected; ++i)
            expected = expected->next;
        EXPECT_EQ(findNoteChunk(list), expected) << c.what;
    }
}

TEST(SmfChunks, ChunkBuffers)
{
    SmfChunkList list;
    SmfChunk *chunk = appendSmfChunk(list);
    ASSERT_NE(chunk, nullptr);
    EXPECT_EQ(chunk->capacity, 0u);
    EXPECT_EQ(chunk->length, 0u);
    ASSERT_EQ(allocSmfChunkData(*chunk, 16), SmfOk);
    EXPECT_EQ(chunk->capacity, 16u);
    // Growing to the same or a smaller size is refused, and the capacity stays 16.
    EXPECT_EQ(growSmfChunkData(*chunk, 16), SmfOutOfMemory) << "not larger";
    EXPECT_EQ(growSmfChunkData(*chunk, 8), SmfOutOfMemory);
    EXPECT_EQ(chunk->capacity, 16u);
    EXPECT_EQ(growSmfChunkData(*chunk, 32), SmfOk);
    EXPECT_EQ(chunk->capacity, 32u);
    // A new chunk is linked after the existing one.
    EXPECT_EQ(appendSmfChunk(list), chunk->next);
    EXPECT_EQ(countSmfChunks(list), 2);
}

TEST(SmfChunks, WritingCountsTheChunksPresent)
{
    SmfChunkList list;
    list.format = 1;
    list.trackCount = 5; // a caller that counted wrong must not make a bad file
    list.division = 96;
    writeSmfEndOfTrack(*appendSmfChunk(list), 0);
    std::string out;
    stringStream stream(out);
    ASSERT_EQ(writeSmfChunks(list, stream), SmfOk);
    SmfChunkList back;
    EXPECT_EQ(readFrom(out, back), SmfOk);
    // Read back, the header counts 1, the one chunk present.
    EXPECT_EQ(back.trackCount, 1);
}

TEST(SmfChunks, AShortWriteIsAFailure)
{
    SmfChunkList list;
    list.division = 96;
    writeSmfEndOfTrack(*appendSmfChunk(list), 0);
    // The whole file is 26 bytes: 14 of header, 8 of track header and 4 of end of track. Each room
    // cuts the write off at a different point within them.
    for (uint32_t room : {0u, 10u, 14u, 20u, 25u}) {
        ShortStream stream(room);
        EXPECT_EQ(writeSmfChunks(list, stream), SmfWriteFailed) << room;
    }
    ShortStream enough(26);
    EXPECT_EQ(writeSmfChunks(list, enough), SmfOk);
}

TEST(SmfChunks, FilesAreReplacedOnlyWhenComplete)
{
    TempFolder folder;
    const std::string path = folder.file("fill.mid");
    ASSERT_TRUE(writeFile(path, "old pattern"));

    SmfChunkList broken;
    broken.division = 96;
    SmfChunk *chunk = appendSmfChunk(broken);
    writeVarLen(*chunk, 0x10000000); // cannot be encoded: the chunk is incomplete
    // The incomplete chunk fails the write before the commit, so the old text stays in place.
    EXPECT_NE(writeSmfFile(broken, path), SmfOk);
    EXPECT_EQ(readFile(path), "old pattern");

    // The writer cannot open this path, so SmfWriteFailed is returned before the chunk's failure
    // is looked at.
    EXPECT_EQ(writeSmfFile(broken, folder.file("missing\\fill.mid")), SmfWriteFailed);

    SmfChunkList good;
    good.format = 1;
    good.division = 96;
    writeSmfEndOfTrack(*appendSmfChunk(good), 0);
    ASSERT_EQ(writeSmfFile(good, path), SmfOk);
    SmfChunkList back;
    ASSERT_EQ(readSmfFile(back, path), SmfOk);
    EXPECT_EQ(back.division, 96);
    // An absent file reads as SmfMalformed, the code for any open failure.
    EXPECT_EQ(readSmfFile(back, folder.file("absent.mid")), SmfMalformed);
}

} // namespace
