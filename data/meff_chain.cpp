#include "data/meff_chain.h"

#include "data/event_array.h"
#include "data/lock.h"
#include "data/song.h"
#include "data/sound_interfaces.h"
#include "data/track_midi.h"

#include "base/module_notice.h"

#include <climits>
#include <new>
#include <string>

namespace Quorvane {

namespace {

// Ten seconds: far past any effect's answer to news of the transport.
std::atomic<DWORD> letGoBound{10000};

// Whether no walk holds the element any more; else the user is told, once
// the thread takes its messages again (the caller may be in the middle of a
// change of its own), that its effect is cut off.
bool letGoInTime(CMEffElem &elem)
{
    if (elem.WaitUntilLetGo(letGoBound.load()))
        return true;
    std::string text = "The MIDI effect \"";
    text += elem.shownName[0] ? elem.shownName : "?";
    text += "\" stopped answering. It is cut off and stays loaded until the program closes.";
    TellUserLater("MIDI effect", text);
    return false;
}

} // namespace

CMEffChain::~CMEffChain()
{
    // The track has left its song, so no walk takes its elements any more;
    // one may still hold some, and one that stays held is left as it is.
    for (auto *e = GetFirstElem(); e;) {
        auto *next = static_cast<CMEffElem *>(e->next);
        if (!letGoInTime(*e))
            Unlink(e);
        e = next;
    }
    Clear(nullptr);
}

void CMEffChain::SetLetGoBound(DWORD bound)
{
    letGoBound = bound;
}

int CMEffChain::HoldUntold(CMEffElem **held, int room, unsigned long walk)
{
    int count = 0;
    for (auto *e = GetFirstElem(); e && count < room; e = static_cast<CMEffElem *>(e->next)) {
        if (e->effect && e->HoldFor(walk))
            held[count++] = e;
    }
    return count;
}

void CMEffChain::PassUntold(unsigned long walk)
{
    CMEffElem *passed[kWalkRoom];
    while (const int count = HoldUntold(passed, kWalkRoom, walk))
        LetGo(passed, count);
}

bool CMEffChain::TellPlayState(CMEffElem *const *held, int count, long state, long tick1, long tick2,
                               ModuleMark *mark)
{
    for (int i = 0; i < count; ++i) {
        int told;
        {
            InModule in(mark, held[i]->MarkName());
            told = held[i]->effect->SetPlayState(state, tick1, tick2);
        }
        if (!told || GivenUp(mark))
            return false;
    }
    return true;
}

bool CMEffChain::SongPlays() const
{
    CSong *song = track ? track->song : nullptr;
    IQuorvaneSoundMngr *manager = song ? song->GetSoundMngr() : nullptr;
    return manager && manager->IsPlayed(song);
}

long CMEffChain::NowTick() const
{
    // The render thread moves the song's tick under the lock.
    CLock lock(songLock());
    return track && track->song ? track->song->currentTick - track->timeOffset : 0;
}

void CMEffChain::CheckActive()
{
    active = 0;
    for (auto *e = GetFirstElem(); e && !active; e = static_cast<CMEffElem *>(e->next))
        active = e->IsActive();
}

void CMEffChain::Reprocess()
{
    if (!online && track)
        track->UpdateEdition();
}

SYNCOBJECT *CMEffChain::songLock() const
{
    return track && track->song ? track->song->GetSyncObj() : nullptr;
}

void CMEffChain::AddNewMEffElem(CMEffElem *elem, CMEffElem *after)
{
    if (!elem)
        return;
    // The effect is the chain's, and told of the mode and of a running
    // song, before playback can reach it: its code never runs under the
    // song's lock, which is taken only to link it in.
    if (IQuorvaneMIDIEffect *effect = elem->effect) {
        if (const char *name = elem->GetName())
            lstrcpynA(elem->shownName, name, sizeof elem->shownName);
        effect->paramChanged = &CTrackMIDI::OnParamChanged;
        effect->paramChangedUser = track;
        elem->track = track;
        effect->SetOnline(online);
        effect->AddRef();
        elem->chained = 1;
        if (online && elem->active && SongPlays())
            effect->SetPlayState(MEFF_START, NowTick(), INT_MAX);
    }
    {
        CLock lock(songLock());
        InsertAfter(elem, after);
        CheckActive();
    }
    if (!online)
        Reprocess();
}

void CMEffChain::DeleteMEffElem(CMEffElem *elem)
{
    if (!elem)
        return;
    {
        // Playback walks the chain under the song's lock: the element
        // leaves under it, and its effect (a drummer, a module) goes after.
        CLock lock(songLock());
        if (elem->effect) {
            elem->effect->paramChanged = nullptr;
            elem->effect->paramChangedUser = nullptr;
        }
        Unlink(elem);
        CheckActive();
    }
    // A walk telling the effects without the lock (the render thread's
    // stop at the song's end) may hold it still.
    if (letGoInTime(*elem))
        delete elem;
    Reprocess();
}

void CMEffChain::ActiveMEffElem(CMEffElem *elem)
{
    if (!elem)
        return;
    const int on = !elem->active;
    // While the song plays, an effect hears of its start before playback
    // reaches it and of its stop once playback has left it, with the song's
    // lock let go.
    const bool tell = online && elem->effect && SongPlays();
    if (tell && on)
        elem->effect->SetPlayState(MEFF_START, NowTick(), INT_MAX);
    {
        CLock lock(songLock());
        elem->active = on;
        CheckActive();
    }
    if (tell && !on)
        elem->effect->SetPlayState(MEFF_STOP, 0, NowTick());
    if (!online) {
        Reprocess();
        return;
    }
    if (track && track->song)
        track->song->SongSetModified();
}

void CMEffChain::MoveMEffElem(CMEffElem *elem, int up)
{
    if (!elem)
        return;
    int moved;
    {
        CLock lock(songLock());
        moved = Rearrange(elem, up);
    }
    if (moved)
        Reprocess();
}

void CMEffChain::SetOnline(int on)
{
    on = on ? 1 : 0;
    // Going online, the effects hear of it (and of a running song) before
    // playback runs them; going offline, after it stopped. Only the flag
    // and the cached result change under the song's lock.
    if (on)
        tellOnline(1);
    CEventArray *cached = nullptr;
    {
        CLock lock(songLock());
        online = on;
        if (on && track) {
            cached = track->offlineResult;
            track->offlineResult = nullptr;
        }
    }
    delete cached;
    if (!on)
        tellOnline(0);
    Reprocess();
}

void CMEffChain::tellOnline(int on)
{
    const bool plays = on && track && SongPlays();
    const unsigned long walk = NewWalk();
    for (;;) {
        CMEffElem *held[kWalkRoom];
        int count;
        long tick = 0;
        {
            CLock lock(songLock());
            count = HoldUntold(held, kWalkRoom, walk);
            if (plays)
                tick = NowTick();
        }
        if (!count)
            return;
        for (int i = 0; i < count; ++i)
            held[i]->effect->SetOnline(on);
        if (plays)
            TellPlayState(held, count, MEFF_START, tick, INT_MAX);
        LetGo(held, count);
    }
}

int CMEffChain::SetPlayState(long state, long tick1, long tick2, ModuleMark *mark)
{
    for (auto *e = GetFirstElem(); e; e = static_cast<CMEffElem *>(e->next)) {
        if (!e->effect)
            continue;
        int told;
        {
            InModule in(mark, e->MarkName());
            told = e->effect->SetPlayState(state, tick1, tick2);
        }
        if (!told || GivenUp(mark))
            return 0;
    }
    return 1;
}

CEventArray *CMEffChain::Process(CEventArray *source, long from, long to)
{
    return run(source, from, to, false, nullptr);
}

const CEventArray *CMEffChain::ProcessPlaying(CEventArray *source, long from, long to, ModuleMark *mark)
{
    return run(source, from, to, true, mark);
}

int CMEffChain::ReservePlaying(long events)
{
    return playing[0].Reserve(events) && playing[1].Reserve(events) && sortRoom.Reserve(events);
}

bool CMEffChain::HasPlayingRoom(long events) const
{
    return playing[0].reserved >= events && playing[1].reserved >= events && sortRoom.reserved >= events;
}

void CMEffChain::SwapPlaying(CEventArray &first, CEventArray &second, CEventArray &sort)
{
    playing[0].Swap(first);
    playing[1].Swap(second);
    sortRoom.Swap(sort);
}

// Each active effect makes a new array from what the one before made: one
// from the heap (the caller owns the last), or, while playing, the chain's
// two own arrays in turn.
CEventArray *CMEffChain::run(CEventArray *source, long from, long to, bool reuse, ModuleMark *mark)
{
    if (!active)
        return nullptr;
    fromTick = from;
    toTick = to;
    CEventArray *current = source;
    int next = 0;
    for (auto *e = GetFirstElem(); e; e = static_cast<CMEffElem *>(e->next)) {
        if (!e->IsActive())
            continue;
        CEventArray *made = reuse ? &playing[next++ % 2] : new (std::nothrow) CEventArray;
        if (!made) {
            if (current != source)
                delete current;
            current = nullptr;
            break;
        }
        made->Clear();
        input = current;
        output = made;
        int ok;
        {
            InModule in(mark, e->MarkName());
            ok = e->effect->Process(this, this);
        }
        // Given up meanwhile: the chain and its song may be gone.
        if (GivenUp(mark))
            return nullptr;
        if (reuse)
            made->Sort(sortRoom.data, sortRoom.capacity);
        else
            made->Sort();
        if (!reuse && current != source)
            delete current;
        current = made;
        if (!ok)
            break;
    }
    input = output = nullptr;
    return current == source ? nullptr : current;
}

long CMEffChain::GetNumb()
{
    return input ? input->GetNumb() : 0;
}

EVENT *CMEffChain::GetEvent(long index)
{
    return input && index >= 0 && index < input->GetNumb() ? input->GetEvent(index) : nullptr;
}

void CMEffChain::GetTimeBounds(long &from, long &to)
{
    from = fromTick;
    to = toTick;
}

int CMEffChain::AddEvent(EVENT *events, long count)
{
    if (!output || !events || count < 0)
        return 0;
    return count == 0 || output->AddToTail(events, count);
}

} // namespace Quorvane
