// The engine's life: construction, attach and detach, time conversions and
// the engine-wide parameters.
#include "plugin/slice/engine/vostrapellin.h"

#include "base/registry.h"
#include "plugin/fill/library/pattern_tree.h"
#include "plugin/framework/midi/tick_math.h"
#include "plugin/slice/engine/slice_module.h"

#include <algorithm>
#include <utility>

namespace Quorvane::LoopSlice {

namespace {

// Default pattern folders below the first collection, by slice index.
const char *const kDefaultFolders[kSliceCount] = {
    "4.Percussion\\Cowbell\\",
    "4.Percussion\\Maracas\\",
    "4.Percussion\\Conga\\",
    "3.Cymbal\\",
    "2.Snare\\",
    "1.Kick\\",
};

// The percussion layers start muted, playing these notes.
constexpr uint8_t kLayerNotes[3] = {67, 73, 61};

} // namespace

Vostrapellin::Vostrapellin() : pads_(*this, kPadCount)
{
    // The context's own resolution, read by toTime and toBarBeatTick through usableResolution.
    resolution_ = 240;
    // The module hears of the engine before any slice is made.
    SliceModule::engineConstructed();
    displayMinVelocity_ =
        static_cast<int32_t>(readAppRegistryValue("Undocumented", "DisplayMinVelo", 20, false));
    collection_ = std::make_shared<const std::string>();
    for (int i = 0; i < kSliceCount; ++i)
        loopers_[static_cast<size_t>(i)] = std::make_unique<Looper>(*this, i);
    // The slices must exist first: seedRandom seeds each of them.
    seedRandom(GetTickCount());
    for (int i = 0; i < 3; ++i) {
        Looper &layer = slice(i);
        // The layer is changed on an editable copy, which install then puts in place.
        std::shared_ptr<SliceContent> content = layer.editableContent();
        content->mute = 1;
        content->fixedNote = kLayerNotes[i];
        layer.install(std::move(content));
    }
    for (int i = 0; i < kSliceCount; ++i) {
        // Taken after the layers are muted, so the initial marks include their mute.
        initialMute_[static_cast<size_t>(i)] = slice(i).content()->mute;
        initialLocked_[static_cast<size_t>(i)] = slice(i).isLocked() ? 1 : 0;
    }
    // The destructor compares against these bytes to see whether the globals changed.
    globalsAtStart_ = globalsBytes();
}

Vostrapellin::~Vostrapellin()
{
    // Globals are written before detaching, and the slices go before the module hears the engine
    // is gone.
    if (globalsTaken_ || globalsBytes() != globalsAtStart_)
        writeGlobalsValue();
    if (attached_)
        detach();
    for (std::unique_ptr<Looper> &looper : loopers_)
        looper.reset();
    SliceModule::engineDestroyed();
}

void Vostrapellin::seedRandom(uint32_t seed)
{
    seed_ = seed;
    drawRandom_.seed(seed);
    // Each slice gets its own stream: seed 77 gives 7996 to slice 0 and 15915 to slice 1; unsigned
    // arithmetic wraps on overflow.
    for (int i = 0; i < kSliceCount; ++i)
        slice(i).seedRandom(seed + 7919u * static_cast<uint32_t>(i + 1));
}

const PatternTree *Vostrapellin::patternTree() const
{
    return SliceModule::patternLibrary();
}

VelocityMapInputs Vostrapellin::velocityInputs() const
{
    return VelocityMapInputs{veloDyn_, veloCentre_, outputDynamics_.min(), outputDynamics_.max()};
}

// ---- Attach and detach

void Vostrapellin::attach()
{
    SliceModule::ensurePatternLibrary();
    const PatternTree *tree = patternTree();
    // With no library the folders are just the defaults, with no collection in front.
    const std::string first = tree ? tree->firstFolder() : std::string();
    for (int i = 0; i < kSliceCount; ++i)
        slice(i).setFolder(first + kDefaultFolders[i]);
    // The collection is taken from the kick slice's folder, first component, before the pattern
    // level is set with choose.
    setVolume(folderComponent(slice(kKick).content()->folder, 0));
    setPatternLevel(0, true);
    // The defaults are the loop that plays, unless "Last" brings another.
    markLoopTaken();
    {
        SliceModule::EngineListGuard guard;
        std::vector<Vostrapellin *> &live = SliceModule::liveEngines();
        // The engine that was last attached writes "Last" before this one joins the list.
        if (!live.empty())
            live.back()->writeLastValue();
        // A second attach does not list the engine twice.
        if (std::find(live.begin(), live.end(), this) == live.end())
            live.push_back(this);
        readGlobalsValue();
        globalsTaken_ = true;
        // "Last" is read only when another engine was already live; a lone engine keeps the
        // collection's defaults.
        if (live.size() > 1)
            readLastValue();
    }
    noteNamesProvider_.loadTextSets(SliceModule::dataFolders().noteNames);
    // The note name sets are loaded before one is selected.
    selectNoteNameSet(NoteNamesProvider::kGeneralMidiSetName);
    attached_ = true;
}

void Vostrapellin::detach()
{
    // The host's note names are let go before the engine leaves the live list; "Last" is not
    // written here.
    noteNamesProvider_.setHostNoteNames(nullptr);
    SliceModule::EngineListGuard guard;
    std::vector<Vostrapellin *> &live = SliceModule::liveEngines();
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
    attached_ = false;
}

// ---- Time

int32_t Vostrapellin::toTime(int32_t bar, int32_t beat, int32_t tick)
{
    // Bars and beats count from 1. At 240, bar 2, beat 3, tick 10 is 3 + 8 - 5 = 6 quarters, 1440
    // + 10 = 1450. The arithmetic runs in 64 bits, then is clamped to 32.
    const int64_t quarters = int64_t(beat) + 4 * int64_t(bar) - 5;
    return clampToInt32(quarters * usableResolution(resolution_) + tick);
}

int32_t Vostrapellin::toBarBeatTick(int32_t ticks, int32_t *bar, int32_t *beat, int32_t *tick)
{
    const int64_t quarter = usableResolution(resolution_);
    // Negative ticks count as 0, i.e. bar 1, beat 1, tick 0. Tracing 1450 back at 240: 6 quarters
    // gives bar 2, beat 3, tick 10.
    const int64_t t = std::max<int64_t>(0, ticks);
    const int64_t quarters = t / quarter;
    const int32_t b = clampToInt32(quarters / 4 + 1);
    if (bar)
        *bar = b;
    if (beat)
        *beat = static_cast<int32_t>(quarters % 4 + 1);
    if (tick)
        *tick = static_cast<int32_t>(t % quarter);
    return b;
}

void Vostrapellin::tempoAndMeter(int32_t *tempo, int32_t *ticksPerQuarter, int32_t *numerator,
                                 int32_t *denominatorPower)
{
    if (tempo)
        *tempo = 12000;
    if (ticksPerQuarter)
        *ticksPerQuarter = kEngineTicksPerQuarter;
    if (numerator)
        *numerator = 4;
    if (denominatorPower)
        *denominatorPower = 2;
}

int32_t Vostrapellin::cycleLength()
{
    // Four measures give 4 × 4 × 480 = 7680 ticks; the cap of 1000 measures keeps this at
    // 1,920,000.
    return clampToInt32(int64_t(cycleMeasures_) * 4 * kEngineTicksPerQuarter);
}

// ---- Slots with the engine's own behaviour

void Vostrapellin::drumMapChanged()
{
    rebuildVelocityTables();
    somethingChanged("Vostrapellin::drumMapChanged");
    refreshViews();
}

void Vostrapellin::setTriggerLow(int32_t note)
{
    // The top note cuts the range without narrowing it for good.
    triggerLow_ = std::clamp(note, 0, 127);
    // Only low is stored as asked; high is worked out again on each call, so a later lower start
    // gets the full width back.
    triggerHigh_ = std::min(127, triggerLow_ + kTriggerWidth);
}

void Vostrapellin::setTriggerEnabled(bool enabled)
{
    triggerEnabled_ = enabled;
}

void Vostrapellin::selectNoteNameSet(const std::string &name)
{
    // When no set has that name, only the name changes.
    if (!noteNamesProvider_.findSet(name, &noteNames_))
        noteNames_.setName(name);
    refreshViews();
}

// ---- Parameters

void Vostrapellin::rebuildVelocityTables()
{
    for (int i = 0; i < kSliceCount; ++i)
        slice(i).rebuildVelocityTable();
}

void Vostrapellin::setSwingPc(int32_t value, bool notify)
{
    swingPc_ = std::clamp(value, 0, 100);
    refreshViews();
    if (notify)
        somethingChanged("setSwingPc");
}

void Vostrapellin::setSwingDurIdx(int32_t value, bool notify)
{
    // Grid indices 0 to 4; setCollectionName writes this same field.
    swingDurIdx_ = std::clamp(value, 0, 4);
    refreshViews();
    if (notify)
        somethingChanged("setSwingDurIdx");
}

void Vostrapellin::setVelocityDynamics(int32_t value)
{
    veloDyn_ = std::clamp(value, -100, 150);
    // Each velocity setting rebuilds every slice's table before the views show it.
    rebuildVelocityTables();
    refreshViews();
}

void Vostrapellin::setVelocityCentre(int32_t value)
{
    veloCentre_ = std::clamp(value, -100, 100);
    rebuildVelocityTables();
    refreshViews();
}

void Vostrapellin::setOutputMinimum(int32_t value)
{
    outputDynamics_.setMin(value);
    rebuildVelocityTables();
    refreshViews();
}

void Vostrapellin::setOutputMaximum(int32_t value)
{
    outputDynamics_.setMax(value);
    rebuildVelocityTables();
    refreshViews();
}

void Vostrapellin::setHumanizeVelo(int32_t value, bool notify)
{
    humanize_ = std::clamp(value, 0, 127);
    refreshViews();
    if (notify)
        somethingChanged("setHumanizeVelo");
}

void Vostrapellin::setQuantize(bool on)
{
    quantize_ = on;
    refreshViews();
}

void Vostrapellin::setOutputChannel(int32_t channel)
{
    outputChannel_ = std::clamp(channel, -1, 15);
}

void Vostrapellin::setOutputPort(int32_t port)
{
    outputPort_ = std::clamp(port, -1, 127);
}

void Vostrapellin::setCycleMeasures(int32_t measures)
{
    // At least one measure, and at most 1000, so cycleLength stays in 32 bits.
    cycleMeasures_ = std::clamp(measures, 1, kMaxCycleMeasures);
}

std::string Vostrapellin::collectionName() const
{
    // Taken by its pointer under the lock (nobody changes the name in
    // place), copied after it.
    std::shared_ptr<const std::string> collection;
    {
        CriticalSectionGuard guard(padLock_);
        collection = collection_;
    }
    return *collection;
}

int32_t Vostrapellin::gridOfCollection(const std::string &name)
{
    int64_t number = 0;
    size_t digits = 0;
    // Up to nine leading digits: "16 Beats" gives 2, "8..." gives 1, "016" reads as 16, while
    // "160" and a name with no leading digit give 0.
    while (digits < name.size() && digits < 9 && name[digits] >= '0' && name[digits] <= '9')
        number = number * 10 + (name[digits++] - '0');
    if (digits == 0)
        return 0;
    return number == 16 ? 2 : number == 8 ? 1 : 0;
}

void Vostrapellin::setCollectionName(const std::string &name)
{
    // The grid and the new string are made before the lock; the old string, swapped into
    // collection, is let go after the lock is released.
    const int32_t grid = gridOfCollection(name);
    auto collection = std::make_shared<const std::string>(name);
    {
        CriticalSectionGuard guard(padLock_);
        collection_.swap(collection);
        swingDurIdx_ = grid;
    }
    refreshViews();
}

void Vostrapellin::setVolume(const std::string &name)
{
    // The same collection again changes nothing.
    if (name == collectionName())
        return;
    if (loopEdited()) {
        // Refused: the views are refreshed to show what still plays.
        if (!mayChangePatterns()) {
            refreshViews();
            return;
        }
        // The user let the edits go: the slices do not ask again.
        for (int i = 0; i < kSliceCount; ++i)
            if (slice(i).content()->modified)
                slice(i).forgetEdits();
    }
    // Order: the name (and grid), each slice's collection, the collection's "Default.mid", then
    // the count of loops taken goes up.
    setCollectionName(name);
    for (int i = 0; i < kSliceCount; ++i)
        slice(i).setCollection(name);
    if (const PatternTree *tree = patternTree())
        loadAsLoop(*tree, name + "\\", "Default.mid", *this);
    // The mode's loop plays: whole, from no loop file.
    markLoopTaken();
    somethingChanged("Vostrapellin::setVolume");
}

void Vostrapellin::setPatternLevel(int32_t level, bool choose)
{
    int32_t before = 0;
    {
        CriticalSectionGuard guard(padLock_);
        // Exchanged under the pad lock, which the host's thread also takes.
        before = std::exchange(level_, level);
    }
    // The loop stores the level: another one is an edit of the loop.
    if (level != before)
        for (int i = 0; i < kSliceCount; ++i)
            slice(i).markEdited();
    // The filters are worked out again even for an unchanged level.
    for (int i = 0; i < kSliceCount; ++i)
        slice(i).recomputeFilters(level, choose);
    refreshViews();
}

void Vostrapellin::wantPlaySolo(Looper &looper)
{
    // Asked for the slice already soloed, ending holds its index and every solo goes off.
    // Otherwise only this slice is soloed.
    const int ending = looper.isSolo() ? looper.index() : -1;
    for (int i = 0; i < kSliceCount; ++i)
        slice(i).setSolo(ending < 0 && i == looper.index());
    soloed_ = ending < 0 ? looper.index() : -1;
    refreshViews();
    somethingChanged("Vostrapellin::wantPlaySolo");
}

void Vostrapellin::ResetPars()
{
    // The swing grid, the output range, the channel, the port and the cycle length keep their
    // values.
    swingPc_ = 0;
    veloDyn_ = 0;
    veloCentre_ = 0;
    humanize_ = 0;
    quantize_ = false;
    for (int i = 0; i < kSliceCount; ++i)
        slice(i).resetParameters();
    refreshViews();
    somethingChanged("Vostrapellin::ResetPars");
}

void Vostrapellin::clearAll()
{
    for (int i = 0; i < kSliceCount; ++i)
        slice(i).clearLoop();
    refreshViews();
}

bool Vostrapellin::anyModified() const
{
    // Only the modified flags count here; loopEdited also counts edit marks.
    for (int i = 0; i < kSliceCount; ++i)
        if (slice(i).content()->modified)
            return true;
    return false;
}

void Vostrapellin::clearModified()
{
    for (int i = 0; i < kSliceCount; ++i)
        slice(i).markUnedited(true);
}

bool Vostrapellin::loopEdited() const
{
    for (int i = 0; i < kSliceCount; ++i) {
        const SliceContentPtr content = slice(i).content();
        if (content->edited || content->modified)
            return true;
    }
    return false;
}

void Vostrapellin::markLoopTaken()
{
    // Atomic, as a pad switch on the host's thread also counts.
    ++loopsTaken_;
    for (int i = 0; i < kSliceCount; ++i)
        slice(i).markUnedited(false);
}

bool Vostrapellin::mayChangePatterns()
{
    // The first open panel answers for all: the user is asked once.
    EngineView *first = views_.first();
    // With no open panel nothing is asked and changes go ahead.
    return !first || first->mayChangePatterns();
}

} // namespace Quorvane::LoopSlice
