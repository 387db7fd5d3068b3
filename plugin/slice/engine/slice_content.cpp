/*
 * Builds a slice's content from a pattern selection, compares contents by what a loop record
 * stores, and reads and rewrites backslash-separated folder paths. contentWithPattern copies the
 * base's settings and re-lists the folder only when it differs. It then reads the file into a
 * fresh track and refreshes the name and velocity figures derived from file and track. The folder
 * helpers share one splitter, so each counts a path's components the same way.
 */
#include "plugin/slice/engine/slice_content.h"

#include "plugin/fill/library/pattern_tree.h"

#include <vector>

namespace Quorvane::LoopSlice {

namespace {

// Splits at each backslash. A trailing one adds no empty part ("A\\B\\" gives A, B), a doubled one
// does, and an empty path gives none.
std::vector<std::string> components(const std::string &folder)
{
    std::vector<std::string> parts;
    size_t at = 0;
    while (at < folder.size()) {
        size_t end = folder.find('\\', at);
        if (end == std::string::npos)
            end = folder.size();
        parts.push_back(folder.substr(at, end - at));
        at = end + 1;
    }
    return parts;
}

} // namespace

SliceContent::SliceContent() : track(std::make_shared<const CMidiTrack>()), patterns(FolderPatterns::none())
{
}

void SliceContent::refreshDerived()
{
    name = parsePatternName(file);
    track->getVelocityStatistics(velocity.lowest, velocity.average, velocity.highest);
}

std::shared_ptr<SliceContent> contentWithPattern(const PatternTree *tree, const SliceContent &base,
                                                 const std::string &folder, const std::string &file,
                                                 bool keepNames)
{
    auto next = std::make_shared<SliceContent>(base);
    // The listing and fixed-note flag are re-derived only for a new folder; otherwise the base's
    // are kept.
    if (folder != base.folder) {
        next->folder = folder;
        next->patterns = FolderPatterns::list(tree, folder);
        next->fixedNoteOn = playsFixedNote(folder);
    }
    next->ownEvents = false;
    next->modified = false;
    auto track = std::make_shared<CMidiTrack>();
    // Only a file in the folder's listing is read; an empty or unlisted name skips the read.
    const bool listed = !file.empty() && next->patterns->indexOf(file) >= 0;
    if (listed && tree && tree->readPattern(folder, file, *track)) {
        next->file = file;
    } else {
        next->file = keepNames ? file : std::string();
        // A fresh empty track, so nothing a failed read left behind plays.
        track = std::make_shared<CMidiTrack>();
    }
    next->track = std::move(track);
    next->refreshDerived();
    return next;
}

bool storesTheSame(const SliceContent &a, const SliceContent &b)
{
    // The track pointer counts only for own events, since otherwise the events follow from the
    // file name. Derived values and edited are not compared.
    return a.folder == b.folder && a.file == b.file && a.mute == b.mute &&
           a.velocityOffset == b.velocityOffset && a.keyOffset == b.keyOffset &&
           a.timeOffset == b.timeOffset && a.dynamics == b.dynamics && a.fixedNoteOn == b.fixedNoteOn &&
           a.fixedNote == b.fixedNote && a.drumMap.equals(b.drumMap) && a.ownEvents == b.ownEvents &&
           a.modified == b.modified && (!a.ownEvents || a.track == b.track);
}

std::string folderComponent(const std::string &folder, int n)
{
    const std::vector<std::string> parts = components(folder);
    return n >= 0 && static_cast<size_t>(n) < parts.size() ? parts[static_cast<size_t>(n)] : std::string();
}

std::string withFolderComponent(const std::string &folder, int n, const std::string &name)
{
    std::vector<std::string> parts = components(folder);
    if (n < 0)
        return folder;
    // Missing components are added empty: ("A\\", 2, "C") gives "A\\\\C\\", since each component
    // is written with a trailing backslash.
    if (parts.size() <= static_cast<size_t>(n))
        parts.resize(static_cast<size_t>(n) + 1);
    parts[static_cast<size_t>(n)] = name;
    std::string path;
    for (const std::string &part : parts)
        path += part + '\\';
    return path;
}

bool playsFixedNote(const std::string &folder)
{
    // Component 2 is the sub-collection. Only an ASCII lower-case first letter counts, so
    // "Cowbell" does not.
    const std::string sub = folderComponent(folder, 2);
    return !sub.empty() && sub[0] >= 'a' && sub[0] <= 'z';
}

} // namespace Quorvane::LoopSlice
