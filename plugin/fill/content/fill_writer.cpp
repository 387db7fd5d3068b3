// Turns the step patterns of the starter fills into Standard MIDI Files and
// lays them out as a pattern library.
#include "plugin/fill/content/fill_content.h"

#include "plugin/framework/drums/general_midi_drums.h"
#include "plugin/framework/folders/volume_file.h"

#include "base/string_stream.h"

#include <windows.h>

#include <map>
#include <memory>

namespace Quorvane::FillContent {

namespace {

using DirectoryTrees::InFileTerminalNode;
using DirectoryTrees::Tree;

// Stores the message only when error is non-null, and always returns false, so callers can write
// "return fail(...)".
bool fail(std::string *error, const std::string &message)
{
    if (error)
        *error = message;
    return false;
}

// Separators only make step rows readable. Both passes in addRow skip them, so they take no time
// on the grid.
bool isSeparator(char c)
{
    return c == '|' || c == ' ';
}

// A path whose attributes cannot be read counts as no folder.
bool isFolder(const std::string &path)
{
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Creates a folder and every missing parent.
bool createFolders(const std::string &path)
{
    // Creates each prefix that ends before a backslash, skipping a leading one and a bare drive.
    // For "C:\a\b" this skips "C:" and creates "C:\a", then the last line creates "C:\a\b".
    // CreateDirectoryA failures on folders that already exist are ignored, since only isFolder
    // decides the result.
    for (size_t at = path.find('\\'); at != std::string::npos; at = path.find('\\', at + 1)) {
        if (at > 0 && path[at - 1] != ':')
            CreateDirectoryA(path.substr(0, at).c_str(), nullptr);
    }
    CreateDirectoryA(path.c_str(), nullptr);
    return isFolder(path);
}

std::string joinPath(const std::string &folder, const std::string &name)
{
    // An empty name yields the folder itself, so fills without a folder land in the root.
    return name.empty() ? folder : folder + "\\" + name;
}

bool addRow(const FillDefinition &fill, const Voice &voice, CMidiTrack &track, std::string *error)
{
    const std::string where = fill.relativePath() + ", note " + std::to_string(voice.note) + ": ";
    if (!generalMidiDrumName(voice.note))
        return fail(error, where + "not a General MIDI drum");
    // The first pass only checks the characters and counts steps, so a bad row adds no events.
    int32_t steps = 0;
    for (char c : voice.steps) {
        if (isSeparator(c))
            continue;
        if (stepVelocity(c) < 0)
            return fail(error, where + "unknown step '" + std::string(1, c) + "'");
        ++steps;
    }
    // The steps must split evenly into bars, and each bar's step count must divide kTicksPerBar.
    // For example, 10 steps over 4 bars fail because 10 % 4 != 0, and 0 bars fail before any
    // division.
    if (fill.bars <= 0 || steps == 0 || steps % fill.bars != 0 || kTicksPerBar % (steps / fill.bars) != 0)
        return fail(error, where + std::to_string(steps) + " steps do not make a grid of " +
                               std::to_string(fill.bars) + " bars");
    const int32_t stepTicks = kTicksPerBar / (steps / fill.bars);

    // Rests ('.', velocity 0) add no note but still advance step, which keeps later hits on their
    // grid slots.
    int32_t step = 0;
    for (char c : voice.steps) {
        if (isSeparator(c))
            continue;
        if (const int velocity = stepVelocity(c); velocity > 0) {
            CMidiTrack::Event event;
            event.kind = CMidiTrack::Event::Note;
            event.channel = kDrumChannel;
            event.time = step * stepTicks;
            event.data1 = voice.note;
            event.data2 = static_cast<uint8_t>(velocity);
            // Each hit lasts half a step.
            event.duration = stepTicks / 2;
            track.insertEvent(event);
        }
        ++step;
    }
    return true;
}

// Serializes the built track into bytes. A non-zero result from saveSmf counts as failure.
bool patternBytes(const FillDefinition &fill, std::string &bytes, std::string *error)
{
    CMidiTrack track;
    if (!buildFill(fill, track, error))
        return false;
    stringStream out(bytes);
    if (track.saveSmf(out) != 0)
        return fail(error, fill.relativePath() + ": cannot be written as a MIDI file");
    return true;
}

// Packs the fills of one volume into a folder tree of in-memory files.
bool writeVolume(const std::string &path, const std::vector<const FillDefinition *> &fills,
                 std::string *error)
{
    // Fill folders become direct children of an unnamed root. A child is made on first use and
    // found by name afterwards.
    Tree root("", nullptr);
    for (const FillDefinition *fill : fills) {
        Tree *folder = &root;
        if (!fill->folder.empty()) {
            folder = root.findChildTree(fill->folder);
            if (!folder) {
                folder = new Tree(fill->folder, &root);
                root.addSubTree(folder);
            }
        }
        std::string bytes;
        if (!patternBytes(*fill, bytes, error))
            return false;
        // The unique_ptr frees the leaf when addLeaf refuses a duplicate name. It is released only
        // once the tree has accepted it.
        auto leaf = std::make_unique<InFileTerminalNode>(fill->fileName(), folder);
        leaf->setData(InFileTerminalNode::Bytes(bytes.begin(), bytes.end()));
        if (!folder->addLeaf(leaf.get()))
            return fail(error, fill->relativePath() + ": named twice");
        leaf.release();
    }
    // The whole tree goes into one volume file at path.
    if (!DirectoryTrees::writeVolumeFile(root, path))
        return fail(error, path + ": the volume cannot be written");
    return true;
}

} // namespace

// Answers -1 for any character that is not a step.
int stepVelocity(char step)
{
    switch (step) {
    case '.':
        return 0;
    case 'g':
        return 42;
    case 'o':
        return 76;
    case 'x':
        return 100;
    case 'X':
        return 122;
    default:
        // Rolls: 1 is barely there, 9 nearly an accent.
        return step >= '1' && step <= '9' ? 25 + (step - '0') * 10 : -1;
    }
}

bool buildFill(const FillDefinition &fill, CMidiTrack &track, std::string *error)
{
    // The track is built locally and copied out only on success, so the caller's track is
    // untouched when a row fails.
    CMidiTrack built;
    built.setResolution(kResolution);
    // Microseconds per quarter note, with 120 used for a zero or negative tempo. So 120 gives
    // 500000 and 100 gives 600000.
    built.setTempo(60000000 / (fill.tempo > 0 ? fill.tempo : 120));
    built.setTimeSignature(4, 4);
    for (const Voice &voice : fill.voices) {
        if (!addRow(fill, voice, built, error))
            return false;
    }
    built.refreshStatistics();
    track = built;
    return true;
}

bool writeStarterLibrary(const std::string &fillsFolder, std::string *error)
{
    // Forward slashes become backslashes. Trailing backslashes are then dropped, except a lone one
    // or one after a drive colon: "D:\fills\\" becomes "D:\fills", while "C:\" stays.
    std::string root = fillsFolder;
    for (char &c : root)
        if (c == '/')
            c = '\\';
    while (root.size() > 1 && root.back() == '\\' && root[root.size() - 2] != ':')
        root.pop_back();
    if (root.empty())
        return fail(error, "no library folder given");
    if (!createFolders(root))
        return fail(error, root + ": the folder cannot be created");

    // Fills that name a volume are grouped per volume, in sorted volume order. Every other fill is
    // written at once as its own MIDI file. The first error stops the walk, and files already
    // written remain.
    std::map<std::string, std::vector<const FillDefinition *>> volumes;
    for (const FillDefinition &fill : starterFills()) {
        if (!fill.volume.empty()) {
            volumes[fill.volume].push_back(&fill);
            continue;
        }
        const std::string folder = joinPath(root, fill.folder);
        if (!createFolders(folder))
            return fail(error, folder + ": the folder cannot be created");
        CMidiTrack track;
        if (!buildFill(fill, track, error))
            return false;
        const std::string path = joinPath(folder, fill.fileName());
        std::string why;
        if (track.saveSmfFile(path, &why) != 0)
            return fail(error, path + ": the pattern cannot be written: " + why);
    }
    // Volumes are written only after all loose files, each into a file named after the volume
    // under the root.
    for (const auto &[volume, fills] : volumes) {
        if (!writeVolume(joinPath(root, volume), fills, error))
            return false;
    }
    return true;
}

} // namespace Quorvane::FillContent
