// Turns the starter patterns into Standard MIDI Files, finds each
// collection's default combination and lays the library out: folders of
// patterns, or one volume file, with a "Default.mid" loop record each.
#include "plugin/slice/content/starter_loops.h"

#include "base/safe_file.h"
#include "base/string_stream.h"
#include "plugin/framework/folders/volume_file.h"
#include "plugin/slice/engine/slice_content.h"
#include "plugin/slice/engine/vostrapellin.h"
#include "plugin/slice/library/pattern_name.h"

#include <windows.h>

#include <algorithm>
#include <memory>

namespace Quorvane::LoopSlice::StarterLoops {

namespace {

using DirectoryTrees::InFileTerminalNode;
using DirectoryTrees::Tree;

// The loop record placed at the root of each collection, whether the collection is written as
// folders or as a volume.
constexpr const char *kDefaultLoopName = "Default.mid";
// The fixed notes the percussion layers start with.
constexpr uint8_t kLayerNotes[3] = {67, 73, 61};

// Stores the message when the caller passed a place for it, and always returns false, so callers
// can write return fail(...).
bool fail(std::string *error, const std::string &message)
{
    if (error)
        *error = message;
    return false;
}

bool isFolder(const std::string &path)
{
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Creates a folder and every missing parent.
bool createFolders(const std::string &path)
{
    // Creates each prefix up to a backslash. It skips the empty prefix of a path that starts with
    // '\' and a drive prefix such as "C:". For "C:\a\b" it creates "C:\a", then "C:\a\b" below.
    // Failures are ignored here; only the final isFolder decides, so folders that already exist
    // count as success.
    for (size_t at = path.find('\\'); at != std::string::npos; at = path.find('\\', at + 1)) {
        if (at > 0 && path[at - 1] != ':')
            CreateDirectoryA(path.substr(0, at).c_str(), nullptr);
    }
    CreateDirectoryA(path.c_str(), nullptr);
    return isFolder(path);
}

uint8_t stepVelocity(int step)
{
    // Steps on multiples of 4 get 112, other even steps 96, and odd steps 80; for example, step 6
    // gets 96.
    return step % 4 == 0 ? 112 : step % 2 == 0 ? 96 : 80;
}

bool patternBytes(const PatternDefinition &pattern, std::string &bytes, std::string *error)
{
    CMidiTrack track;
    if (!buildPattern(pattern, track, error))
        return false;
    stringStream out(bytes);
    // saveSmf returns non-zero on failure. The bytes go into the caller's string through
    // stringStream.
    if (track.saveSmf(out) != 0)
        return fail(error, pattern.folder() + pattern.fileName() + ": cannot be written as a MIDI file");
    return true;
}

bool loopBytes(const std::string &collection, std::string &bytes, std::string *error)
{
    LoopRecord record;
    if (!defaultLoop(collection, record, error))
        return false;
    stringStream out(bytes);
    if (!writeLoopRecord(out, record, false))
        return fail(error, collection + ": the default loop cannot be written");
    return true;
}

Tree *subTree(Tree &parent, const std::string &name)
{
    // Reuses an existing child of that name, so all patterns of one instrument and sub share one
    // branch. Otherwise it creates the child and adds it to the parent.
    if (Tree *found = parent.findChildTree(name))
        return found;
    auto *tree = new Tree(name, &parent);
    parent.addSubTree(tree);
    return tree;
}

bool addFile(Tree &folder, const std::string &name, const std::string &bytes, std::string *error)
{
    // The unique_ptr holds the leaf until addLeaf accepts it. A refused add, such as a duplicate
    // name, deletes the leaf on return; release runs only after success.
    auto leaf = std::make_unique<InFileTerminalNode>(name, &folder);
    leaf->setData(InFileTerminalNode::Bytes(bytes.begin(), bytes.end()));
    if (!folder.addLeaf(leaf.get()))
        return fail(error, name + ": named twice");
    leaf.release();
    return true;
}

bool writeFileBytes(const std::string &path, const std::string &bytes, std::string *error)
{
    SafeFileWriter file(path);
    // The write succeeds only if every byte was written and commit succeeded; otherwise the path
    // and file.why() are reported.
    if (file.writeBytes(bytes.data(), static_cast<uint32_t>(bytes.size())) != bytes.size() || !file.commit())
        return fail(error, path + ": cannot be written: " + file.why());
    return true;
}

bool writeVolume(const std::string &root, const Collection &collection, std::string *error)
{
    // The whole collection is built in memory as instrument, then sub, then file, with Default.mid
    // at the root. It is then written as one volume file at root\collection.
    Tree volume("", nullptr);
    for (const PatternDefinition &pattern : starterPatterns()) {
        if (pattern.collection != collection.name)
            continue;
        std::string bytes;
        if (!patternBytes(pattern, bytes, error))
            return false;
        if (!addFile(*subTree(*subTree(volume, pattern.instrument), pattern.sub), pattern.fileName(), bytes,
                     error))
            return false;
    }
    std::string loop;
    // The loop goes at the volume's root, and addFile refuses it if that name is already there.
    if (!loopBytes(collection.name, loop, error) || !addFile(volume, kDefaultLoopName, loop, error))
        return false;
    const std::string path = root + "\\" + collection.name;
    if (!DirectoryTrees::writeVolumeFile(volume, path))
        return fail(error, path + ": the volume cannot be written");
    return true;
}

bool writeFolders(const std::string &root, const Collection &collection, std::string *error)
{
    for (const PatternDefinition &pattern : starterPatterns()) {
        if (pattern.collection != collection.name)
            continue;
        const std::string folder =
            root + "\\" + pattern.collection + "\\" + pattern.instrument + "\\" + pattern.sub;
        if (!createFolders(folder))
            return fail(error, folder + ": the folder cannot be created");
        std::string bytes;
        if (!patternBytes(pattern, bytes, error) ||
            !writeFileBytes(folder + "\\" + pattern.fileName(), bytes, error))
            return false;
    }
    std::string loop;
    // The loop record is written after every pattern, to root\collection\Default.mid.
    return loopBytes(collection.name, loop, error) &&
           writeFileBytes(root + "\\" + collection.name + "\\" + kDefaultLoopName, loop, error);
}

// The level-0 patterns of a folder, in name order.
std::vector<const PatternDefinition *> levelZero(const std::string &folder)
{
    std::vector<const PatternDefinition *> found;
    for (const PatternDefinition &pattern : starterPatterns())
        if (pattern.level == 0 && pattern.folder() == folder)
            found.push_back(&pattern);
    // Sorting by file name keeps the default-loop search order the same on every run.
    std::sort(found.begin(), found.end(), [](const PatternDefinition *a, const PatternDefinition *b) {
        return a->fileName() < b->fileName();
    });
    return found;
}

} // namespace

bool buildPattern(const PatternDefinition &pattern, CMidiTrack &track, std::string *error)
{
    const std::string where = pattern.folder() + pattern.fileName() + ": ";
    // The sub-collection's two notes: a '1' step plays first and a '2' step plays second.
    uint8_t first = 0;
    uint8_t second = 0;
    if (!soundOf(pattern.sub, first, second))
        return fail(error, where + "no sound for the sub-collection");
    if (pattern.steps.size() != static_cast<size_t>(kStepCount))
        return fail(error, where + "a row of " + std::to_string(pattern.steps.size()) + " steps");
    CMidiTrack built;
    built.setResolution(kResolution);
    built.setTimeSignature(4, 4);
    for (int step = 0; step < kStepCount; ++step) {
        const char c = pattern.steps[static_cast<size_t>(step)];
        if (c == '0')
            continue;
        if (c != '1' && c != '2')
            return fail(error, where + "unknown step '" + std::string(1, c) + "'");
        CMidiTrack::Event event;
        event.kind = CMidiTrack::Event::Note;
        event.channel = kDrumChannel;
        // A note starts at step * kStepTicks and lasts half a step.
        event.time = step * kStepTicks;
        event.data1 = c == '1' ? first : second;
        event.data2 = stepVelocity(step);
        event.duration = kStepTicks / 2;
        built.insertEvent(event);
    }
    built.refreshStatistics();
    // The caller's track is assigned only after every step passed, so a failing pattern leaves it
    // untouched.
    track = built;
    return true;
}

bool defaultLoop(const std::string &collection, LoopRecord &record, std::string *error)
{
    // For each slice, the sorted level-0 patterns of its default sub-folder; a slice with none
    // fails at once.
    std::array<std::vector<const PatternDefinition *>, kSliceCount> choices;
    for (int i = 0; i < kSliceCount; ++i) {
        choices[static_cast<size_t>(i)] =
            levelZero(collection + "\\" + defaultSubFolders()[static_cast<size_t>(i)]);
        if (choices[static_cast<size_t>(i)].empty())
            return fail(error, collection + ": no level-0 pattern for slice " + std::to_string(i));
    }
    // Every combination in order, the kick's choice changing slowest.
    std::array<size_t, kSliceCount> at{};
    // Tries combinations until the first one for which checkRules reports no broken rule.
    for (;;) {
        RuleMasks masks;
        masks.grid = Vostrapellin::gridOfCollection(collection);
        for (int i = 0; i < kSliceCount; ++i) {
            const PatternName name =
                parsePatternName(choices[static_cast<size_t>(i)][at[static_cast<size_t>(i)]]->fileName());
            masks.slices[static_cast<size_t>(i)] = name.firstMask;
            // The cymbal slice also supplies the open-hat mask, taken from its second mask.
            if (i == kCymbal)
                masks.openHat = name.secondMask;
        }
        if (checkRules(masks, kAllSlices).count == 0)
            break;
        int i = 0;
        // Counts like an odometer, with slice 0 as the fastest digit. Take sizes {2,3} and at
        // {1,0}: at[0] becomes 2, equal to its size, so it resets to 0 and carries, and at[1]
        // becomes 1, giving {0,1}. A carry out of the last slice means every combination was
        // tried.
        while (i < kSliceCount && ++at[static_cast<size_t>(i)] == choices[static_cast<size_t>(i)].size())
            at[static_cast<size_t>(i++)] = 0;
        if (i == kSliceCount)
            return fail(error, collection + ": no level-0 combination keeps every rule");
    }
    // Reset so that nothing from the caller's earlier record survives.
    record = LoopRecord();
    record.level = 0;
    for (int i = 0; i < kSliceCount; ++i) {
        const PatternDefinition &pattern = *choices[static_cast<size_t>(i)][at[static_cast<size_t>(i)]];
        SliceRecord slice;
        slice.folder = pattern.folder();
        slice.file = pattern.fileName();
        // Slices 0 to 2 are muted and take the layer notes 67, 73 and 61 in that order; the others
        // take the default fixed note.
        slice.mute = i <= 2 ? 1 : 0;
        slice.fixedNoteOn = playsFixedNote(slice.folder) ? 1 : 0;
        slice.fixedNote = i <= 2 ? kLayerNotes[i] : SliceContent::kDefaultFixedNote;
        record.slices.push_back(std::move(slice));
    }
    return true;
}

bool writeStarterLibrary(const std::string &patternsFolder, std::string *error)
{
    std::string root = patternsFolder;
    std::replace(root.begin(), root.end(), '/', '\\');
    // Turns '/' into '\' and strips trailing backslashes, but keeps the one after a drive colon
    // and a lone "\". "D:\lib\\" becomes "D:\lib", while "C:\" stays as it is.
    while (root.size() > 1 && root.back() == '\\' && root[root.size() - 2] != ':')
        root.pop_back();
    if (root.empty())
        return fail(error, "no library folder given");
    if (!createFolders(root))
        return fail(error, root + ": the folder cannot be created");
    for (const Collection &collection : starterCollections()) {
        // Each collection becomes a volume or folders according to its flag. Writing stops at the
        // first failure, and the collections written before it stay on disk.
        if (!(collection.volume ? writeVolume(root, collection, error)
                                : writeFolders(root, collection, error)))
            return false;
    }
    return true;
}

} // namespace Quorvane::LoopSlice::StarterLoops
