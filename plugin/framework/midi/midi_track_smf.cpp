// Loading and saving a CMidiTrack as a Standard MIDI File.
#include "plugin/framework/midi/event_message.h"
#include "plugin/framework/midi/midi_track.h"
#include "plugin/framework/midi/smf_chunks.h"
#include "plugin/framework/midi/smf_codec.h"

#include "base/file.h"
#include "base/safe_file.h"
#include "base/simple_stream.h"

#include <algorithm>
#include <climits>
#include <deque>
#include <list>
#include <new>
#include <unordered_map>

namespace Quorvane {

namespace {

// loadSmf turns a power above this back into 4/4, because 1u << 16 cast to uint16_t would be 0.
constexpr int MaxDenominatorPower = 15; // the denominator is 16 bits

// Volume, pan and bank controllers belong to the host track, not the pattern.
bool isTrackSetting(uint8_t controller)
{
    // Only saveSmf consults this, to leave these controllers out of the written file; loadSmf
    // keeps any controller it reads.
    switch (controller) {
    case 0:
    case 7:
    case 10:
    case 32:
    case 39:
    case 42:
        return true;
    default:
        return false;
    }
}

// Joins the texts with a slash, or gives the first alone when the second is empty, then turns
// spaces and hyphens into underscores: "Rock Beat" and "A-1" give "Rock_Beat/A_1". loadSmf splits
// at the first slash, so the underscores come back in their place.
std::string fileName(const std::string &first, const std::string &second)
{
    std::string name = first;
    if (!second.empty())
        name += "/" + second;
    std::replace(name.begin(), name.end(), ' ', '_');
    std::replace(name.begin(), name.end(), '-', '_');
    return name;
}

// For a power of two this is its exponent, as 8 gives 3; for other values it is the lowest set
// bit, as 12 gives 2, and 0 gives -1.
int lowestSetBit(uint16_t value)
{
    for (int bit = 0; bit < 16; ++bit)
        if (value & (1u << bit))
            return bit;
    return -1;
}

// A note-off waiting in saveSmf, with the absolute tick at which it is due.
struct QueuedNoteOff {
    int64_t time;
    SmfMessage message;
};

} // namespace

// The status byte is the kind's high nibble with the channel masked to 4 bits, and data bytes are
// masked to 7 bits; any kind not listed returns false and leaves message untouched. Program change
// sends data1 and channel pressure sends data2, with 0 as the second byte.
bool eventToSmfMessage(const CMidiTrack::Event &event, SmfMessage &message)
{
    const uint16_t channel = event.channel & 0x0F;
    const uint16_t data1 = event.data1 & 0x7F;
    const uint16_t data2 = event.data2 & 0x7F;
    switch (event.kind) {
    case CMidiTrack::Event::Note:
        message = {uint16_t(0x90 | channel), data1, data2};
        return true;
    case CMidiTrack::Event::KeyPressure:
        message = {uint16_t(0xA0 | channel), data1, data2};
        return true;
    case CMidiTrack::Event::Controller:
        message = {uint16_t(0xB0 | channel), data1, data2};
        return true;
    case CMidiTrack::Event::ProgramChange:
        message = {uint16_t(0xC0 | channel), data1, 0};
        return true;
    case CMidiTrack::Event::ChannelPressure:
        message = {uint16_t(0xD0 | channel), data2, 0};
        return true;
    case CMidiTrack::Event::PitchBend: {
        // Clamped to the signed 14-bit range, shifted to 0..16383 and split low 7 bits first: 0
        // becomes 8192, sent as 0 and 64; -8192 gives 0 and 0; 8191 gives 127 and 127.
        const int value = std::clamp<int>(event.pitchBend(), -8192, 8191) + 8192;
        message = {uint16_t(0xE0 | channel), uint16_t(value & 0x7F), uint16_t(value >> 7)};
        return true;
    }
    default:
        return false;
    }
}

// 96 divided by 2 to the given power: a quarter (power 2) gives 24 and an eighth (power 3) gives
// 12; powers above 6 give 1 and negative powers give 96.
uint8_t clocksPerBeat(int denominatorPower)
{
    if (denominatorPower < 0 || denominatorPower > 6)
        return denominatorPower < 0 ? 96 : 1;
    return static_cast<uint8_t>(std::max(1, 96 >> denominatorPower));
}

// Returns 0 on success and 1 on any failure. The time signature and tempo come from the first
// chunk, and the events come from the chunk findNoteChunk picks, which is that same first chunk
// when no later one holds notes.
int CMidiTrack::loadSmf(InputStream &in)
{
    SmfChunkList list;
    if (readSmfChunks(list, in) != SmfOk)
        return 1;

    try {
        // Built aside, so a failure leaves this track as it was.
        CMidiTrack loaded;
        // The header words are not in the file, so the loaded track keeps this track's.
        std::copy(std::begin(headerWords_), std::end(headerWords_), loaded.headerWords_);
        loaded.resolution_ = list.division;

        int numerator = 4;
        int power = 2;
        // The 4/4 defaults stand when there is no signature; a power above 15 is caught here,
        // before the shift below uses it.
        if (list.first != nullptr && findSmfTimeSignature(*list.first, numerator, power) &&
            (numerator == 0 || power > MaxDenominatorPower)) {
            numerator = 4; // a signature that means nothing counts as absent
            power = 2;
        }
        loaded.setTimeSignature(static_cast<uint16_t>(numerator), static_cast<uint16_t>(1u << power));

        uint32_t tempo = 0;
        uint32_t tempoTime = 0;
        uint32_t position = 0;
        uint8_t running = 0;
        // A tempo of 0 is ignored, so tempo_ keeps the value a newly constructed track has.
        if (list.first != nullptr && findSmfTempo(*list.first, position, tempo, tempoTime, running) &&
            tempo != 0)
            loaded.tempo_ = static_cast<int32_t>(tempo);

        if (const SmfChunk *chunk = findNoteChunk(list)) {
            // Open notes per channel and note number, oldest first.
            std::unordered_map<int, std::deque<Position>> open;
            int64_t time = 0;
            // position and running were used by the tempo search on the first chunk, so the note
            // chunk is read from its start with no running status.
            position = 0;
            running = 0;
            uint32_t delta = 0;
            while (readVarLen(*chunk, position, delta)) {
                time += delta;
                // Event times are int32_t, so deltas adding up past INT32_MAX fail the whole load
                // rather than wrap.
                if (time > INT32_MAX)
                    return 1;
                SmfMessage message;
                const uint8_t *data = nullptr;
                uint32_t length = 0;
                const SmfEvent parsed = parseSmfEvent(*chunk, position, message, running, &data, &length);
                if (parsed == SmfEvent::EndOfTrack)
                    break;
                if (parsed == SmfEvent::Malformed)
                    return 1;
                // This meta type holds both texts split at the first slash: "Kit/Fill A" gives
                // "Kit" and "Fill A", "a/b/c" gives "a" and "b/c", and text without a slash leaves
                // the second empty.
                if (message.status == 0xFF && message.data1 == 0x05) {
                    const std::string text(reinterpret_cast<const char *>(data), length);
                    const size_t slash = text.find('/');
                    loaded.firstText_ = text.substr(0, slash);
                    loaded.secondText_ = slash == std::string::npos ? std::string() : text.substr(slash + 1);
                    continue;
                }
                if (message.status >= 0xF0)
                    continue;

                Event event;
                event.time = static_cast<int32_t>(time);
                event.channel = static_cast<uint8_t>(message.status & 0x0F);
                event.data1 = static_cast<uint8_t>(message.data1);
                event.data2 = static_cast<uint8_t>(message.data2);
                // One queue per channel and note number: channel 9, note 36 gives 9 * 128 + 36 =
                // 1188.
                const int key = event.channel * 128 + event.data1;
                switch (message.status & 0xF0) {
                case 0x90:
                    event.kind = Event::Note;
                    // -1 marks a note still open; a note that never gets a note-off keeps it, and
                    // saveSmf writes such a note with zero length.
                    event.duration = -1;
                    loaded.events_.push_back(event);
                    open[key].push_back(std::prev(loaded.events_.end()));
                    continue;
                case 0x80: {
                    // A note-off closes the oldest open note on its channel and key: note-ons at 0
                    // and 10 with note-offs at 20 and 30 give durations 20 and 20. A note-off with
                    // no open note is dropped.
                    auto found = open.find(key);
                    if (found != open.end() && !found->second.empty()) {
                        Event &note = *found->second.front();
                        note.duration = event.time - note.time;
                        found->second.pop_front();
                    }
                    continue;
                }
                case 0xA0:
                    event.kind = Event::KeyPressure;
                    break;
                case 0xB0:
                    event.kind = Event::Controller;
                    break;
                case 0xD0:
                    event.kind = Event::ChannelPressure;
                    // The pressure value arrives in data1 and is kept in data2, the byte
                    // eventToSmfMessage sends.
                    event.data2 = event.data1;
                    event.data1 = 0;
                    break;
                case 0xE0:
                    event.kind = Event::PitchBend;
                    // The inverse of eventToSmfMessage: 0 and 64 give 0, 0 and 0 give -8192, and
                    // 127 and 127 give 8191.
                    event.setPitchBend(static_cast<int16_t>((message.data2 - 64) * 128 + message.data1));
                    break;
                default:
                    continue; // program changes are the host track's
                }
                loaded.events_.push_back(event);
            }
        }
        loaded.refreshStatistics();
        *this = loaded;
    } catch (const std::bad_alloc &) {
        // Running out of memory anywhere in the parse gives 1 with this track unchanged.
        return 1;
    }
    return 0;
}

int CMidiTrack::saveSmf(OutputStream &out) const
{
    // The division field is 16 bits, and readSmfChunks refuses a value with its top bit set, so
    // only 1 to 0x7FFF can be read back.
    if (resolution_ <= 0 || resolution_ > 0x7FFF)
        return 1; // no file can carry it
    SmfChunkList list;
    // There are two chunks: signatures and tempo first, then the events. writeSmfChunks counts the
    // chunks present, whatever trackCount says.
    list.format = 1;
    list.trackCount = 2;
    list.division = static_cast<uint16_t>(resolution_);

    // A denominator of 8 gives power 3; 0 has no set bit and falls back to a quarter.
    int power = lowestSetBit(denominator_);
    if (power < 0)
        power = 2;
    // The tempo meta event holds three bytes, so a value that is not positive or does not fit in
    // 24 bits is replaced by DefaultTempo.
    const int32_t tempo = tempo_ > 0 && tempo_ <= 0xFFFFFF ? tempo_ : DefaultTempo;

    SmfChunk *tempoTrack = appendSmfChunk(list);
    if (tempoTrack == nullptr || allocSmfChunkData(*tempoTrack, 21) != SmfOk)
        return 1;
    // For 6/8 the first three signature bytes are 6, 3 and 12; numerator_ is cut to its low byte.
    const uint8_t signature[4] = {uint8_t(numerator_), uint8_t(power), clocksPerBeat(power), 8};
    const uint8_t key[2] = {0, 0};
    const uint8_t tempoBytes[3] = {uint8_t(tempo >> 16), uint8_t(tempo >> 8), uint8_t(tempo)};
    writeSmfMeta(*tempoTrack, 0, 0x58, 4, signature);
    writeSmfMeta(*tempoTrack, 0, 0x59, 2, key);
    writeSmfMeta(*tempoTrack, 0, 0x51, 3, tempoBytes);
    writeSmfEndOfTrack(*tempoTrack, 0);

    SmfChunk *chunk = appendSmfChunk(list);
    if (chunk == nullptr || allocSmfChunkData(*chunk, 20000) != SmfOk)
        return 1;
    int64_t written = 0; // time of the last event written
    // The name is written only when there are events and either text is set. Both metas sit at the
    // first event's tick, clamped to 0, so that event follows with delta 0: a first event at tick
    // 480 puts both metas at 480.
    if (!events_.empty() && (!firstText_.empty() || !secondText_.empty())) {
        const std::string name = fileName(firstText_, secondText_);
        const int64_t start = std::max<int64_t>(0, events_.front().time);
        const auto *bytes = reinterpret_cast<const uint8_t *>(name.data());
        writeSmfMeta(*chunk, static_cast<uint32_t>(start), 0x03, static_cast<uint32_t>(name.size()), bytes);
        writeSmfMeta(*chunk, 0, 0x05, static_cast<uint32_t>(name.size()), bytes);
        written = start;
    }

    // Note-offs wait in time order; at one tick they go before the events
    // there, so a note repeated right at another's end is not cut short.
    std::list<QueuedNoteOff> queue;
    // Deltas count from the last event written: a time earlier than that is moved up to it, and a
    // gap beyond 32 bits is cut to UINT32_MAX.
    auto writeAt = [&](int64_t time, const SmfMessage &message) {
        time = std::max(time, written); // never a negative delta
        writeSmfEvent(*chunk, static_cast<uint32_t>(std::min<int64_t>(time - written, UINT32_MAX)), message);
        written = time;
    };
    try {
        for (const Event &event : events_) {
            SmfMessage message;
            // Program changes are left out even though eventToSmfMessage encodes them, matching
            // loadSmf, which drops them.
            if (!eventToSmfMessage(event, message) || event.kind == Event::ProgramChange)
                continue;
            if (event.kind == Event::Controller && isTrackSetting(event.data1))
                continue;
            const int64_t time = std::max<int64_t>(event.time, written);
            // A note at 0 lasting 96, followed by the same note again at 96, writes the note-off
            // at 96 before the second note-on.
            while (!queue.empty() && queue.front().time <= time) {
                writeAt(queue.front().time, queue.front().message);
                queue.pop_front();
            }
            writeAt(time, message);
            if (event.kind == Event::Note) {
                // A note without an end stops where it starts.
                const QueuedNoteOff off{
                    time + std::max(0, event.duration),
                    {uint16_t(0x80 | (message.status & 0x0F)), message.data1, message.data2}};
                // A new note-off goes before the first queued one due at or after it, so the queue
                // stays sorted by time and, among equal times, the newest comes first. The
                // note-off keeps the note-on's velocity.
                auto at = std::find_if(queue.begin(), queue.end(),
                                       [&](const QueuedNoteOff &queued) { return queued.time >= off.time; });
                queue.insert(at, off);
            }
        }
    } catch (const std::bad_alloc &) {
        return 1;
    }
    for (const QueuedNoteOff &off : queue)
        writeAt(off.time, off.message);
    writeSmfEndOfTrack(*chunk, 0);

    // A chunk marked failed by an earlier write makes this report failure, so a partial track
    // never reaches the stream.
    return writeSmfChunks(list, out) == SmfOk ? 0 : 1;
}

int CMidiTrack::loadSmfFile(const std::string &path)
{
    File file;
    if (!file.open(path.c_str(), GENERIC_READ, OPEN_EXISTING))
        return 1;
    FileStream in(&file);
    return loadSmf(in);
}

// Returns 0 only when saveSmf succeeded and the writer committed. On any other outcome *why, if
// given, gets the writer's text, even when saveSmf itself failed.
int CMidiTrack::saveSmfFile(const std::string &path, std::string *why) const
{
    SafeFileWriter writer(path);
    if (writer.isOpen() && saveSmf(writer) == 0 && writer.commit())
        return 0;
    if (why)
        *why = writer.why();
    return 1;
}

} // namespace Quorvane
