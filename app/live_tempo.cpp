#include "app/live_tempo.h"

#include "data/lock.h"
#include "data/song.h"
#include "data/track_master.h"

#include <utility>

namespace Quorvane {

namespace {

// A change built while the loop's end came (a loop shorter than the
// building) is built again from what it left; the last try is taken
// whatever came meanwhile.
constexpr int kBuildTries = 4;

// A copy of the event, its payload too; false when memory ran out.
bool appendCopy(CEventArray &to, const EVENT &event)
{
    EVENT copy(event);
    if (event.IsLong() && event.length > 0 && !copy.payload)
        return false;
    return to.AddToTail(&copy, 1) != 0;
}

// The events with the first tempo event only, which takes the tempo.
bool copyWithFirstTempoOnly(const CEventArray &from, float beatsPerMinute, CEventArray &to)
{
    if (!to.Reserve(from.GetNumb()))
        return false;
    bool first = true;
    for (long i = 0; i < from.GetNumb(); ++i) {
        const EVENT &e = *from.GetEvent(i);
        if (e.IsTempo() && !first)
            continue;
        if (!appendCopy(to, e))
            return false;
        if (e.IsTempo()) {
            first = false;
            if (!to.GetEvent(to.GetNumb() - 1)->setTempoVal(beatsPerMinute))
                return false;
        }
    }
    return !first;
}

} // namespace

LiveTempo::Snapshot LiveTempo::snapshot()
{
    CLock lock(song_.GetSyncObj(), 1);
    Snapshot at;
    if (CTrackMaster *master = song_.GetTrackMaster()) {
        at.events = master->GetEvent(0);
        at.count = master->GetNumb();
    }
    at.playTick = song_.currentTick;
    at.taken = taken_.load(std::memory_order_relaxed);
    at.ready = ready_;
    return at;
}

bool LiveTempo::build(const Snapshot &from, Change change, float beatsPerMinute, Blocks &now,
                      Blocks &atLoopEnd)
{
    CTrackMaster *master = song_.GetTrackMaster();
    if (!master || !from.events)
        return false;
    // The events stay as they were under the lock: only this thread
    // changes them, and a block the loop's end gave up is freed only here.
    const bool insert = change == Change::Insert;
    bool ok = now.events.Reserve(from.count + (insert ? 1 : 0)) != 0;
    long tempos = 0;
    for (long i = 0; ok && i < from.count; ++i) {
        const EVENT &e = from.events[i];
        if (e.IsTempo() && tempos++ && change == Change::Erase)
            continue;
        ok = appendCopy(now.events, e);
        if (ok && e.IsTempo() && tempos == 1 && change == Change::First)
            ok = now.events.GetEvent(now.events.GetNumb() - 1)->setTempoVal(beatsPerMinute) != 0;
    }
    ok = ok && tempos > 0;
    if (ok && insert) {
        EVENT tempo;
        ok = tempo.setTempo(beatsPerMinute) != 0;
        tempo.time = static_cast<int32_t>(from.playTick);
        ok = ok && now.events.AddToTail(&tempo, 1);
        if (ok)
            now.events.Sort();
    }
    ok = ok && now.timer.Update(&now.events, master->sampleRate, master->timeBase);
    // Tempos inserted before stay until the loop's end, which takes the
    // newest tempo.
    // Its blocks hold as many elements as the ones it replaces: the window's
    // thread reads the maps without the lock, and meeting the exchange half
    // way it still reads inside a block.
    if (ok && (insert || (change == Change::First && from.ready)))
        ok = copyWithFirstTempoOnly(now.events, beatsPerMinute, atLoopEnd.events) &&
             atLoopEnd.timer.Reserve(now.timer.GetNumb()) &&
             atLoopEnd.timer.Update(&atLoopEnd.events, master->sampleRate, master->timeBase);
    return ok;
}

void LiveTempo::exchange(CTrackMaster &master, Blocks &blocks)
{
    master.Swap(blocks.events);
    master.timer.Swap(blocks.timer);
    master.timer.cache = 0;
    // The play cursor is searched again in the new events.
    master.UpdateEdition();
    installed_ = master.GetEvent(0);
}

bool LiveTempo::change(Change change, float beatsPerMinute)
{
    CTrackMaster *master = song_.GetTrackMaster();
    if (!master)
        return false;
    for (int tries = 1;; ++tries) {
        const Snapshot from = snapshot();
        // After the exchanges they hold what was replaced, freed as they go
        // (after the lock, declared after them, let go).
        Blocks now, atLoopEnd;
        if (!build(from, change, beatsPerMinute, now, atLoopEnd))
            return false;
        CLock lock(song_.GetSyncObj(), 1);
        if (taken_.load(std::memory_order_relaxed) != from.taken && tries < kBuildTries)
            continue;
        exchange(*master, now);
        const bool prepared = atLoopEnd.events.GetNumb() > 0;
        atLoopEnd_.events.Swap(atLoopEnd.events);
        atLoopEnd_.timer.Swap(atLoopEnd.timer);
        ready_ = prepared;
        return true;
    }
}

bool LiveTempo::WriteFirst(float beatsPerMinute)
{
    return change(Change::First, beatsPerMinute);
}

bool LiveTempo::InsertHere(float beatsPerMinute)
{
    return change(Change::Insert, beatsPerMinute);
}

bool LiveTempo::EraseInserted()
{
    CTrackMaster *master = song_.GetTrackMaster();
    if (!master)
        return false;
    Blocks gone; // freed after the lock
    {
        // What the loop's end would take is ready: it takes over now.
        CLock lock(song_.GetSyncObj(), 1);
        if (ready_) {
            exchange(*master, atLoopEnd_);
            ready_ = false;
        }
        gone.events.Swap(atLoopEnd_.events);
        gone.timer.Swap(atLoopEnd_.timer);
    }
    long tempos = 0;
    for (long i = 0; i < master->GetNumb(); ++i)
        tempos += master->GetEvent(i)->IsTempo() ? 1 : 0;
    return tempos <= 1 || change(Change::Erase, 0.0f);
}

void LiveTempo::TakeAtLoopEnd()
{
    if (!ready_)
        return;
    ready_ = false;
    CTrackMaster *master = song_.GetTrackMaster();
    // Events another hand put in since are left to the next stop.
    if (!master || master->GetEvent(0) != installed_)
        return;
    exchange(*master, atLoopEnd_);
    taken_.fetch_add(1, std::memory_order_relaxed);
}

} // namespace Quorvane
