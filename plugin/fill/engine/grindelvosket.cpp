// The engine's life: construction, registration, time conversions, its loopers,
// and resetting or clearing the fill.
#include "plugin/fill/engine/grindelvosket.h"

#include "base/registry.h"
#include "plugin/fill/engine/fill_module.h"
#include "plugin/fill/engine/fill_units.h"
#include "plugin/framework/mfx/host_tempo.h"

#include <algorithm>
#include <cstdlib>

namespace Quorvane {

Grindelvosket::Grindelvosket() : pads_(*this)
{
    FillModule::engineConstructed();
    displayMinVelocity_ =
        static_cast<int32_t>(readAppRegistryValue("Undocumented", "DisplayMinVelo", 20, false));
    durationsLength_ = static_cast<int32_t>(readAppRegistryValue("Durations", "Length", 32, false));
    monoDivision_ = static_cast<int32_t>(readAppRegistryValue("Durations", "Mono", 128, false));
    drumSet_.setDefaults();
    // One clock reading seeds both rand() here and the loopers' generators below; the loopers are
    // seeded only after they exist, since seedRandom skips null slots.
    const DWORD clock = GetTickCount();
    srand(clock);
    // Every pad gets a blank fill up front, so a later pad switch only swaps and never allocates.
    for (std::unique_ptr<Fill> &pad : prepared_)
        pad = blankFill();
    for (int i = 0; i < kLooperCount; ++i) {
        loopers_[i] = new Looper(*this, i);
        // The loopers keep a pointer to the live envelope; swapping fills exchanges its contents,
        // so this address stays valid.
        loopers_[i]->setVelocityEnvelope(&fill_.envelope);
        // The solo arrays start from each looper's own mute, notes-off and exclude state.
        soloMute_[i] = loopers_[i]->isMuted();
        soloNotesOff_[i] = loopers_[i]->isNotesOff();
        soloExclude_[i] = loopers_[i]->isExcluded();
    }
    seedRandom(clock);
    resetRemapTables();
    // The remap tables are reset before the loopers take their instrument notes, and the input
    // mask is computed only after every looper has them.
    for (int i = 0; i < kLooperCount; ++i)
        loopers_[i]->setInstrumentNotes(drumSet_, i);
    recomputeInputMask();
    // Taken as a baseline: the destructor writes "Globals" when they differ from it.
    globalsAtStart_ = globalsBytes();
}

Grindelvosket::~Grindelvosket()
{
    // An engine that never read "Globals" and never changed them holds defaults that belong to no
    // one, so it writes nothing.
    if (globalsTaken_ || globalsBytes() != globalsAtStart_)
        writeGlobalsValue();
    if (registered_)
        unregisterEngine();
    for (Looper *&looper : loopers_) {
        delete looper;
        looper = nullptr;
    }
    FillModule::engineDestroyed();
}

void Grindelvosket::seedRandom(uint32_t seed)
{
    // Each looper gets a distinct seed: with seed 1000, looper 2 gets 1000 + 7919 * 2 = 16838.
    for (int i = 0; i < kLooperCount; ++i)
        if (loopers_[i])
            loopers_[i]->seedRandom(seed + 7919u * static_cast<uint32_t>(i));
}

// ---- Registration

void Grindelvosket::registerEngine()
{
    // Called before the engine-list lock is taken.
    FillModule::ensurePatternLibrary();
    {
        // The list lock first, then one engine's lock at a time (the
        // newest's to write "Last", this one's to read it).
        FillModule::EngineListGuard guard;
        readGlobalsValue();
        globalsTaken_ = true;
        std::vector<Grindelvosket *> &live = FillModule::liveEngines();
        // When other engines are live, the newest writes its "Last" and this engine reads it.
        if (!live.empty()) {
            live.back()->writeLastValue();
            readLastValue();
        }
        // Registering twice adds no duplicate entry.
        if (std::find(live.begin(), live.end(), this) == live.end())
            live.push_back(this);
        registered_ = true;
    }
    // These run after the list lock is let go; refreshInstruments takes this engine's lock on its
    // own.
    resetRemapTables();
    refreshInstruments();
    noteNamesProvider_.loadTextSets(FillModule::dataFolders().noteNames);
    selectNoteNameSet(NoteNamesProvider::kGeneralMidiSetName);
}

void Grindelvosket::unregisterEngine()
{
    // The host's note names are dropped before the engine leaves the list.
    noteNamesProvider_.setHostNoteNames(nullptr);
    FillModule::EngineListGuard guard;
    std::vector<Grindelvosket *> &live = FillModule::liveEngines();
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
    registered_ = false;
}

// ---- Time conversions

void Grindelvosket::attachHostMaps(IMfxTempoMap *tempoMap, IMfxMeterMap *meterMap)
{
    tempoMap_ = tempoMap;
    meterMap_ = meterMap;
}

int32_t Grindelvosket::toTime(int32_t bar, int32_t beat, int32_t tick)
{
    if (meterMap_)
        return meterMap_->MeasureBeatTickToTicks(bar, beat, tick);
    // Plain 4/4 with one-based bars and beats: bar 3, beat 2, tick 10 at a usable resolution of
    // 960 gives (2 * 4 + 1) * 960 + 10 = 8650.
    const int64_t quarters = (static_cast<int64_t>(bar) - 1) * 4 + (static_cast<int64_t>(beat) - 1);
    return clampToInt32(quarters * usableResolution(resolution_) + tick);
}

int32_t Grindelvosket::toBarBeatTick(int32_t ticks, int32_t *bar, int32_t *beat, int32_t *tick)
{
    LONG m = 1;
    LONG b = 1;
    LONG t = 0;
    // A missing map or a failed lookup reports bar 1, beat 1, tick 0; the return value is the bar.
    if (!meterMap_ || FAILED(meterMap_->TicksToMeasureBeatTick(ticks, &m, &b, &t))) {
        m = 1;
        b = 1;
        t = 0;
    }
    if (bar)
        *bar = m;
    if (beat)
        *beat = b;
    if (tick)
        *tick = t;
    return m;
}

int32_t Grindelvosket::measureCountLength(int32_t time)
{
    // Ticks per whole note: 4 * 480 unless the host reports a positive ticks-per-quarter.
    int64_t tpq4 = 1920;
    if (tempoMap_) {
        const LONG tpq = tempoMap_->GetTicksPerQuarter();
        if (tpq > 0)
            tpq4 = 4 * static_cast<int64_t>(tpq);
    }
    LONG numerator = 4;
    LONG power = 2;
    if (meterMap_) {
        LONG first = 0;
        if (FAILED(
                meterMap_->GetMeterAt(meterMap_->GetMeterIndexForTime(time), &first, &numerator, &power)) ||
            numerator <= 0 || power < 0 || power > 30) {
            numerator = 4;
            power = 2;
        }
    }
    // Example: 4 measures of 3/4 at 480 per quarter give 4 * 3 * 1920 / 4 = 5760 ticks.
    return clampToInt32(static_cast<int64_t>(measureCount_) * numerator * tpq4 / (int64_t{1} << power));
}

void Grindelvosket::tempoAndMeter(int32_t *tempo, int32_t *ticksPerQuarter, int32_t *numerator,
                                  int32_t *denominatorPower)
{
    const HostTempoAndMeter host = readHostTempoAndMeter(tempoMap_, meterMap_);
    if (tempo)
        *tempo = host.tempo;
    if (ticksPerQuarter)
        *ticksPerQuarter = host.ticksPerQuarter;
    if (numerator)
        *numerator = host.numerator;
    if (denominatorPower)
        *denominatorPower = host.denominatorPower;
}

// ---- Loopers

Looper *Grindelvosket::getLooper(int index) const
{
    return index >= 0 && index < kLooperCount ? loopers_[index] : nullptr;
}

bool Grindelvosket::hasLoopers() const
{
    return std::all_of(std::begin(loopers_), std::end(loopers_), [](Looper *l) { return l != nullptr; });
}

int32_t Grindelvosket::passStart(int32_t time, const ProcessContext *ctx) const
{
    const int32_t ctxResolution = ctx ? ctx->getResolution() : resolution_;
    const int64_t length = fillUnitsToTicks64(fill_.fillLength, ctxResolution);
    // A fill of zero length leaves the time as given, so no modulo by zero.
    if (length <= 0)
        return time;
    // Only the engine's own passes are anchored at the fill start; an off-line context counts from
    // 0.
    const int64_t base = ctx == this ? fillStart_ : 0;
    const int64_t t = time;
    // Example: base 1920, length 3840, time 9000: (9000 - 1920) % 3840 = 3240, so the pass starts
    // at 5760.
    return clampToInt32(t - (t - base) % length);
}

void Grindelvosket::updatePositions()
{
    const int32_t now = currentTime();
    // With the position unknown, no looper is moved.
    if (now == -1)
        return;
    for (Looper *looper : loopers_)
        looper->showPosition(now);
}

void Grindelvosket::loopersRebuildVelocityMaps(bool redraw)
{
    for (Looper *looper : loopers_) {
        looper->rebuildVelocityMap();
        if (redraw)
            looper->refreshView();
    }
}

void Grindelvosket::loopersRedraw()
{
    for (Looper *looper : loopers_)
        looper->refreshView();
}

void Grindelvosket::refreshInstruments()
{
    {
        EngineLockGuard guard(lock_);
        // Only this step runs under the lock; the views are told and the pads prepared again after
        // it is let go.
        takeInstruments();
    }
    loopersShowInstruments();
    repreparePads(false);
}

void Grindelvosket::takeInstruments()
{
    // Under the lock: the views hear of it once it is let go.
    for (int i = 0; i < kLooperCount; ++i)
        loopers_[i]->setInstrumentNotes(drumSet_, i, Looper::ViewNews::Later);
    computeInputMask(fill_, liveParts());
}

void Grindelvosket::loopersShowInstruments()
{
    for (Looper *looper : loopers_)
        looper->showInstrumentNotes();
}

// ---- Reset and clear

void Grindelvosket::ResetPars()
{
    // Every value changes in one hold; the velocity maps are made with the
    // fill, which is arranged after it, the pads prepared again, the views
    // redrawn and the host told last, so that a trigger note meanwhile waits
    // for none of it.
    bool untransformed = false;
    {
        EngineLockGuard guard(lock_);
        fill_.swingPc = 0;
        fill_.veloDyn = 0;
        fill_.veloCenterPc = 0;
        humanizeVelo_ = 0;
        fill_.quantizeOn = false;
        for (int i = 0; i < kLooperCount; ++i) {
            loopers_[i]->reset(Looper::ViewNews::Later);
            // Looper 0 keeps its exclude flag; every other looper is included again.
            if (i > 0)
                loopers_[i]->setExclude(false);
        }
        // The transformation is kept for a later toggle: only the live remap
        // goes back to identity below.
        untransformed = !isUntransformed();
        // The flag is set when a transformed arrangement was live; switching back then requires
        // the punch range, the host and the views to be told afterwards.
        if (untransformed)
            switchArrangement();
        for (int n = 0; n < 128; ++n)
            fill_.remap[n] = static_cast<uint8_t>(n);
        takeInstruments();
        fill_.envelope.reset();
    }
    loopersShowInstruments();
    if (untransformed)
        tellPunchRange();
    // Redraws the loopers' views once the fill is installed.
    remakeLive();
    if (untransformed) {
        somethingChanged("Grindelvosket::LoadAndRearrange");
        somethingChanged("Grindelvosket::drumMapChanged");
    }
    repreparePads(false);
    if (untransformed)
        refreshViews();
    tellViews();
    somethingChanged("Grindelvosket::ResetPars");
}

void Grindelvosket::clearFill()
{
    // Allocated before the lock is taken, so nothing is allocated while it is held.
    std::unique_ptr<Fill> cleared = blankFill();
    {
        EngineLockGuard guard(lock_);
        clearedCopy(*cleared);
        // The old live fill ends up in cleared and is freed at return, outside the lock.
        swapLive(*cleared);
        resetRemapTables();
    }
    redrawInstalled();
    tellViews();
}

void Grindelvosket::resetRemapTables()
{
    for (int n = 0; n < 128; ++n) {
        fill_.remap[n] = static_cast<uint8_t>(n);
        savedRemap_[n] = static_cast<uint8_t>(n);
        savedEnabled_[n] = 1;
    }
    std::fill(std::begin(savedNotesOff_), std::end(savedNotesOff_), uint8_t{0});
    std::fill(std::begin(savedMute_), std::end(savedMute_), uint8_t{0});
    // The saved punch range follows the live parts, as after a fresh arrangement.
    automaticPunchRange(liveParts(), fill_.fillLength, savedPunchIn_, savedPunchOut_);
}

void Grindelvosket::setAutomaticPunchRange(FillSettings &settings, const PartRefs &parts)
{
    int32_t in = 0;
    int32_t out = 960;
    automaticPunchRange(parts, settings.fillLength, in, out);
    // punchIn is kept no later than punchOut: in 1200 and out 960 give 960 and 960.
    settings.punchIn = std::min(in, out);
    settings.punchOut = out;
}

} // namespace Quorvane
