/*
 * Keeps a name and a 128-entry table from input note to output note, with copying, comparison and
 * a binary record of version, name and notes. Both read and readFile parse into locals through
 * readRecord and change the map only once the whole record has arrived, so a short stream leaves
 * it as it was. read clamps stray note bytes into range, while readFile refuses them and explains
 * why in words for the user.
 */
#include "plugin/framework/drums/drum_map.h"

#include <algorithm>
#include <cstring>

namespace {

uint8_t clampNote(int value)
{
    // For example, -56 becomes 0 and 300 becomes 127.
    return static_cast<uint8_t>(std::clamp(value, 0, DrumMap::kNoteCount - 1));
}

} // namespace

DrumMap::DrumMap()
{
    reset();
}

DrumMap::DrumMap(const DrumMap &other) : name_(other.name_)
{
    // map_ is a fixed array, so sizeof covers all 128 bytes in one copy.
    std::memcpy(map_, other.map_, sizeof(map_));
}

DrumMap &DrumMap::operator=(const DrumMap &other)
{
    assign(other);
    return *this;
}

DrumMap::~DrumMap() = default;

void DrumMap::reset()
{
    name_.clear();
    for (int note = 0; note < kNoteCount; ++note)
        map_[note] = static_cast<uint8_t>(note);
}

void DrumMap::assign(const DrumMap &other)
{
    // A self-assignment would hand memcpy overlapping buffers, so it returns first.
    if (&other == this)
        return;
    name_ = other.name_;
    std::memcpy(map_, other.map_, sizeof(map_));
}

bool DrumMap::equals(const DrumMap &other) const
{
    return name_ == other.name_ && std::memcmp(map_, other.map_, sizeof(map_)) == 0;
}

void DrumMap::setNote(int note, int value)
{
    if (note >= 0 && note < kNoteCount)
        map_[note] = clampNote(value);
}

int DrumMap::getNote(int note) const
{
    return note >= 0 && note < kNoteCount ? map_[note] : note;
}

bool DrumMap::write(Quorvane::OutputStream &out) const
{
    // The && chain stops at the first failed write, and writeBytes must report all 128 bytes
    // written.
    return out.writeInt32(kFileVersion) && out.writeString(name_) &&
           out.writeBytes(map_, kNoteCount) == kNoteCount;
}

namespace {

// The record's name and its notes as stored; false when it ends early.
bool readRecord(Quorvane::InputStream &in, std::string &name, int8_t (&notes)[DrumMap::kNoteCount])
{
    int32_t version = 0;
    // The version is not checked: every version so far has this layout.
    return in.read(version) && in.read(name) &&
           in.readBytes(notes, DrumMap::kNoteCount) == static_cast<uint32_t>(DrumMap::kNoteCount);
}

} // namespace

bool DrumMap::read(Quorvane::InputStream &in)
{
    std::string name;
    int8_t notes[kNoteCount];
    if (!readRecord(in, name, notes))
        return false;
    name_ = std::move(name);
    for (int note = 0; note < kNoteCount; ++note)
        map_[note] = clampNote(notes[note]);
    return true;
}

bool DrumMap::readFile(Quorvane::InputStream &in, std::string &why)
{
    std::string name;
    int8_t notes[kNoteCount];
    if (!readRecord(in, name, notes)) {
        why = "The file is damaged: it ends before the whole map.";
        return false;
    }
    // A byte above 127 is no note: the file's writer meant something this
    // map cannot play, so it is not guessed at.
    int outOfRange = 0;
    int first = -1;
    for (int note = 0; note < kNoteCount; ++note) {
        // Only negative values are out of range here, because int8_t cannot exceed 127.
        if (notes[note] >= 0)
            continue;
        // The post-increment tests the count before it grows, so first keeps the lowest bad note.
        if (outOfRange++ == 0)
            first = note;
    }
    if (outOfRange > 0) {
        const std::string mapping =
            "note " + std::to_string(first) + " to " + std::to_string(static_cast<uint8_t>(notes[first]));
        why = "The file is damaged: it maps " +
              (outOfRange == 1
                   ? mapping
                   : std::to_string(outOfRange) + " notes out of range (" + mapping + " the first)") +
              ", and a note is 0 to 127.";
        return false;
    }
    name_ = std::move(name);
    for (int note = 0; note < kNoteCount; ++note)
        map_[note] = static_cast<uint8_t>(notes[note]);
    return true;
}
