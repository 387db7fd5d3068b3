// A slice's content, its pattern choice and its settings. Everything here
// runs on the window thread but exchangeContent, which a pad switch calls on
// the host's thread.
#include "plugin/slice/engine/looper.h"

#include "plugin/fill/library/pattern_tree.h"

#include <algorithm>
#include <utility>

namespace Quorvane::LoopSlice {

namespace {

// Draws give up after this many steps that all met the previous name; the
// folder then keeps what the last step found.
constexpr int kMaxRedraws = 64;

} // namespace

// The velocity table is built from the default content at once, so mapVelocity has a table before
// any install; no other thread can reach the slice yet, so the lock is not taken here.
Looper::Looper(SliceHost &host, int index)
    : host_(host), index_(index), content_(std::make_shared<SliceContent>())
{
    rebuildVelocityTableLocked();
}

Looper::~Looper() = default;

// ---- Content

SliceContentPtr Looper::content() const
{
    // Copying the shared pointer under the lock keeps it from racing a swap in install or
    // exchangeContent; the reference returned keeps that content alive even after it is replaced.
    CriticalSectionGuard guard(lock_);
    return content_;
}

std::shared_ptr<SliceContent> Looper::editableContent() const
{
    // A fresh copy of the current content: changes to it reach playback only when it is installed.
    return std::make_shared<SliceContent>(*content());
}

void Looper::install(SliceContentPtr next)
{
    {
        CriticalSectionGuard guard(lock_);
        // Computed before the swap, since afterwards next holds the old content; filters are
        // recomputed only when the patterns object itself differs.
        const bool folderChanged = next->patterns != content_->patterns;
        // The swap leaves the old content in next, whose last reference is released when the
        // function returns, after the guard's block has closed.
        std::swap(content_, next);
        ++contentVersion_;
        // Unsynced, the next play resyncs its cursor against the new content rather than walking
        // iterators of the old track.
        cursor_.synced = false;
        rebuildVelocityTableLocked();
        if (folderChanged)
            applyFilters(*content_, level_);
    }
    // The old content goes here, outside the lock.
}

void Looper::exchangeContent(SliceContentPtr &next, int32_t level)
{
    // Unlike install, the old content goes back to the caller through next, and the filters are
    // always recomputed for the given level.
    CriticalSectionGuard guard(lock_);
    std::swap(content_, next);
    ++contentVersion_;
    cursor_.synced = false;
    rebuildVelocityTableLocked();
    applyFilters(*content_, level);
}

// Every shown caller holds lock_ here. The range starts at -1..-1 and secondRangeOf fills it from
// the seconds present up to level.
void Looper::applyFilters(const SliceContent &content, int32_t level)
{
    level_ = level;
    int32_t lowest = -1;
    int32_t highest = -1;
    secondRangeOf(content.patterns->secondsUpToLevel(level), lowest, highest);
    lowestSecond_ = lowest;
    highestSecond_ = highest;
}

void Looper::rebuildVelocityTable()
{
    CriticalSectionGuard guard(lock_);
    rebuildVelocityTableLocked();
}

// Caller holds lock_ (or runs in the constructor); the table follows the content's velocity,
// velocity offset and dynamics.
void Looper::rebuildVelocityTableLocked()
{
    shapeVelocityMap(velocityTable_, content_->velocity, content_->velocityOffset, content_->dynamics,
                     host_.velocityInputs());
}

int32_t Looper::mapVelocity(int32_t velocity) const
{
    CriticalSectionGuard guard(lock_);
    return velocityTable_.apply(velocity);
}

void Looper::resetPosition()
{
    CriticalSectionGuard guard(lock_);
    cursor_.synced = false;
}

void Looper::seedRandom(uint32_t seed)
{
    CriticalSectionGuard guard(lock_);
    humanize_.seed(seed);
}

void Looper::refreshView(bool folderChanged)
{
    // view_ is null while no slice view is open.
    if (view_)
        view_->looperChanged(folderChanged);
}

// ---- Pattern selection

bool Looper::selectPattern(const std::string &folder, const std::string &file, bool forced, bool keepNames)
{
    const SliceContentPtr current = content();
    // Same folder and file and not forced: no new content, so the edited flag and the track stay
    // as they are.
    if (!forced && folder == current->folder && file == current->file)
        return false;
    const bool folderChanged = folder != current->folder;
    // The new content is built without the lock held, then goes through installChange so the
    // edited flag is updated.
    installChange(contentWithPattern(host_.patternTree(), *current, folder, file, keepNames));
    refreshView(folderChanged);
    return true;
}

bool Looper::mayChange()
{
    // An unmodified slice changes freely; a modified one asks the host, and a refusal locks the
    // slice and redraws it.
    if (!content()->modified)
        return true;
    if (host_.mayChangePatterns()) {
        forgetEdits();
        return true;
    }
    locked_ = true;
    refreshView();
    return false;
}

void Looper::forgetEdits()
{
    edit([](SliceContent &c) {
        c.modified = false;
        c.file.clear();
        c.name = PatternName();
    });
}

bool Looper::setPattern(const std::string &folder, const std::string &file, bool notify)
{
    if (!mayChange())
        return false;
    // The result is ignored: choosing the pattern already playing still counts as success.
    selectPattern(folder, file, false);
    if (notify)
        host_.somethingChanged("Looper::setPattern");
    return true;
}

bool Looper::setFolder(const std::string &path)
{
    std::string folder = path;
    // resolve may rewrite folder in place; without a pattern tree the path is used as given.
    if (const PatternTree *tree = host_.patternTree())
        tree->resolve(folder, 3);
    if (!setPattern(folder, std::string(), false))
        return false;
    // The empty file name leaves no pattern, so recomputeFilters with choose steps to the next
    // available one.
    recomputeFilters(level_, true);
    return true;
}

bool Looper::setCollection(const std::string &name)
{
    const std::string folder = content()->folder;
    if (folderComponent(folder, 0) == name)
        return true;
    return setFolder(withFolderComponent(folder, 0, name));
}

bool Looper::setSubCollection(const std::string &name)
{
    const std::string folder = content()->folder;
    if (folderComponent(folder, 2) == name)
        return true;
    return setFolder(withFolderComponent(folder, 2, name));
}

bool Looper::isAvailable(const PatternName &name) const
{
    // Example: level 2 and range 3..5 admit a name of level 1 and second 4, but not one of second
    // 6.
    return name.level <= level_ && name.second >= lowestSecond_ && name.second <= highestSecond_;
}

bool Looper::randomPattern(const std::string &previousName)
{
    const SliceContentPtr current = content();
    const std::vector<PatternChoice> &patterns = current->patterns->patterns();
    std::vector<int> available;
    for (size_t i = 0; i < patterns.size(); ++i)
        if (isAvailable(patterns[i].name))
            available.push_back(static_cast<int>(i));
    const int count = static_cast<int>(available.size());
    if (count < 2)
        return false;
    // Where the walk stands among the available ones: before the first when
    // the current pattern is not one of them.
    const int at = current->patterns->indexOf(current->file);
    int position = -1;
    for (int i = 0; i < count; ++i)
        if (available[static_cast<size_t>(i)] == at)
            position = i;
    for (int round = 0; round < kMaxRedraws; ++round) {
        // Example: count 5 and a draw of 16384 give 1 + 65536 / 32767 = 3.
        const int n = 1 + host_.drawRandom().next() * (count - 1) / 32767;
        // The double modulo keeps the index non-negative; from outside the available list (-1), a
        // step of n lands on index n - 1.
        position = ((position < 0 ? n - 1 : position + n) % count + count) % count;
        // A redraw walks on from where the last draw landed; after kMaxRedraws the last landing
        // stands.
        if (previousName.empty() ||
            patterns[static_cast<size_t>(available[static_cast<size_t>(position)])].file != previousName)
            break;
    }
    const std::string &file = patterns[static_cast<size_t>(available[static_cast<size_t>(position)])].file;
    // The last draw may still be previousName, so it is refused here.
    if (file == previousName && !previousName.empty())
        return false;
    // May still fail when the slice is modified and the host refuses.
    return setPattern(current->folder, file, false);
}

bool Looper::nextPattern(int n, bool notify, bool checkRules)
{
    return stepPattern(n, 1, notify, checkRules);
}

bool Looper::previousPattern(int n, bool notify, bool checkRules)
{
    return stepPattern(n, -1, notify, checkRules);
}

bool Looper::stepPattern(int n, int direction, bool notify, bool checkRules)
{
    const SliceContentPtr start = content();
    const std::vector<PatternChoice> &patterns = start->patterns->patterns();
    const int size = static_cast<int>(patterns.size());
    if (size == 0 || n <= 0 || !mayChange())
        return false;
    int at = start->patterns->indexOf(start->file);
    // Example: forward from an unlisted file the first step lands on 0; backward from size it
    // lands on size - 1.
    if (at < 0)
        at = direction > 0 ? -1 : size;
    int steps = 0;
    // One round of the folder per step at most: a step that finds nothing
    // acceptable ends where it began.
    for (int visited = 0; visited < size * n && steps < n; ++visited) {
        at = ((at + direction) % size + size) % size;
        const PatternChoice &choice = patterns[static_cast<size_t>(at)];
        if (!isAvailable(choice.name))
            continue;
        if (checkRules) {
            // The candidate is installed so the rule checker judges the slice as it would play.
            selectPattern(start->folder, choice.file, false);
            if (host_.violatesRules(*this))
                continue;
        }
        ++steps;
    }
    if (steps < n) {
        // Nothing acceptable: back to the pattern it started from.
        install(start);
        refreshView();
        return false;
    }
    // With checkRules the pattern is already installed and this call does nothing; without them it
    // installs it now.
    selectPattern(start->folder, patterns[static_cast<size_t>(at)].file, false);
    if (notify)
        host_.somethingChanged("Looper::setPattern");
    return true;
}

void Looper::recomputeFilters(int32_t level, bool choose)
{
    SliceContentPtr current;
    {
        CriticalSectionGuard guard(lock_);
        applyFilters(*content_, level);
        current = content_;
    }
    refreshView();
    if (!choose)
        return;
    // The current pattern is kept only when its folder lists it and the filters still admit it.
    const bool listed = current->patterns->indexOf(current->file) >= 0;
    if (listed && isAvailable(current->name))
        return;
    // Composing happens only after a step succeeded and the slice may still change.
    if (nextPattern(1, false, false) && mayChange())
        host_.composeSlice(*this);
}

void Looper::setLocked(bool locked)
{
    locked_ = locked;
    refreshView();
}

void Looper::setSecondRange(int32_t lowest, int32_t highest)
{
    // -1 is kept as an allowed value at both ends.
    lowestSecond_ = std::clamp<int32_t>(lowest, -1, kMaxPatternNumber);
    highestSecond_ = std::clamp<int32_t>(highest, -1, kMaxPatternNumber);
    refreshView();
}

// ---- Settings

void Looper::edit(const std::function<void(SliceContent &)> &change)
{
    // Every setting passes through here, so each one yields a new content and an updated edited
    // flag.
    std::shared_ptr<SliceContent> next = editableContent();
    change(*next);
    installChange(std::move(next));
}

void Looper::installChange(std::shared_ptr<SliceContent> next)
{
    const SliceContentPtr current = content();
    // Sticky: once edited, a slice stays edited until markUnedited, however its settings come
    // back.
    next->edited = current->edited || !storesTheSame(*current, *next);
    install(std::move(next));
}

void Looper::markUnedited(bool saved)
{
    const SliceContentPtr current = content();
    // Nothing to clear: no new content is installed.
    if (!current->edited && !(saved && current->modified))
        return;
    std::shared_ptr<SliceContent> next = editableContent();
    if (saved && next->modified) {
        // Saved own events are the loop file's now, of no pattern.
        if (next->ownEvents) {
            next->file.clear();
            next->name = PatternName();
        }
        next->modified = false;
    }
    next->edited = false;
    // Installed directly, not through installChange, so edited stays false.
    install(std::move(next));
}

void Looper::markEdited()
{
    if (content()->edited)
        return;
    std::shared_ptr<SliceContent> next = editableContent();
    next->edited = true;
    install(std::move(next));
}

void Looper::setMute(bool mute, bool notify)
{
    // Comparing as booleans: an unchanged mute installs nothing and sends no notice.
    if ((content()->mute != 0) == mute)
        return;
    edit([mute](SliceContent &c) { c.mute = mute ? 1 : 0; });
    refreshView();
    if (notify)
        host_.somethingChanged("Looper::setMute");
}

void Looper::preview(int note)
{
    const SliceContentPtr c = content();
    CMidiTrack::Event event;
    event.kind = CMidiTrack::Event::Note;
    // Channel index 9 is the General MIDI drum channel.
    event.channel = 9;
    int mapped = host_.drumMap().getNote(std::clamp(note, 0, 127));
    mapped = c->fixedNoteOn ? c->fixedNote : c->drumMap.getNote(mapped);
    // Example: note 36, mapped to 38 by the slice's map, with key offset 100 gives 138, clamped to
    // 127.
    event.data1 = static_cast<uint8_t>(std::clamp(mapped + c->keyOffset, 0, 127));
    event.data2 = 110;
    // 960 ticks are two beats at 480 ticks per quarter.
    event.duration = 960;
    host_.previewEvent(event);
}

void Looper::setParam(int id, int32_t value)
{
    // An unknown id still installs a copy; it stores the same, so the edited flag stays. The time
    // offset is taken unclamped.
    edit([id, value](SliceContent &c) {
        switch (id) {
        case VelocityOffset:
            c.velocityOffset = std::clamp(value, -127, 127);
            break;
        case Dynamics:
            c.dynamics = std::clamp(value, 0, 100);
            break;
        case TimeOffset:
            c.timeOffset = value;
            break;
        case KeyOffset:
            c.keyOffset = std::clamp(value, -127, 127);
            break;
        default:
            break;
        }
    });
    refreshView();
}

int32_t Looper::param(int id) const
{
    const SliceContentPtr c = content();
    switch (id) {
    case VelocityOffset:
        return c->velocityOffset;
    case Dynamics:
        return c->dynamics;
    case TimeOffset:
        return c->timeOffset;
    case KeyOffset:
        return c->keyOffset;
    default:
        // An unknown id answers 0.
        return 0;
    }
}

void Looper::setInstrument(int note, int sourceNote)
{
    edit([note, sourceNote](SliceContent &c) {
        if (c.fixedNoteOn)
            c.fixedNote = static_cast<uint8_t>(note & 127);
        else
            c.drumMap.setNote(sourceNote, note);
    });
    refreshView();
    host_.somethingChanged("Looper::setInstrument");
}

void Looper::resetParameters()
{
    edit([](SliceContent &c) {
        c.velocityOffset = 0;
        c.keyOffset = 0;
        c.drumMap.reset();
        c.timeOffset = 0;
        c.dynamics = 100;
    });
    // Taken only after edit returns, whose install takes the lock itself; applyFilters restores
    // the second-number range at the current level.
    CriticalSectionGuard guard(lock_);
    applyFilters(*content_, level_);
}

void Looper::clearLoop()
{
    edit([](SliceContent &c) {
        c.file.clear();
        c.ownEvents = false;
        c.modified = false;
        // An empty track replaces the events, and refreshDerived runs after the replacement.
        c.track = std::make_shared<const CMidiTrack>();
        c.refreshDerived();
    });
    refreshView();
}

void Looper::setOwnEvents(bool own)
{
    // No redraw and no notice follow this change.
    edit([own](SliceContent &c) { c.ownEvents = own; });
}

} // namespace Quorvane::LoopSlice
