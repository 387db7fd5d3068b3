#include "app/host_news_hand_over.h"

#include "app/transport.h"
#include "bridge/asp/halvorin_request.h"

namespace Quorvane {

namespace {

std::atomic<DWORD> holdBound{HostNewsHandOver::kHoldMs};

enum class Kind { kNothing, kNote, kStart, kRelocate, kStop };

Kind kindOf(unsigned long code)
{
    switch (code & 0xFFFF) {
    case kHostNoNote:
        return Kind::kNothing;
    case kHostStartAt:
        return Kind::kStart;
    case kHostRelocate:
        return Kind::kRelocate;
    case kHostStop:
    case kHostStop2:
        return Kind::kStop;
    default:
        return Kind::kNote;
    }
}

Kind kindOf(const HostMove &move)
{
    return kindOf(move.code);
}

// The start that a relocate makes of a start or a note before it (playing
// then, the part restarts at the relocate's place).
HostMove startAt(const HostMove &relocate)
{
    return {kHostStartAt, relocate.position, relocate.frame};
}

// Of three moves in turn, two that leave the program as the three do:
// first and last are changed to them.
void fold(HostMove &first, const HostMove &middle, HostMove &last)
{
    const HostMove none;
    const HostMove &lastNote = kindOf(middle) == Kind::kNote  ? middle
                               : kindOf(first) == Kind::kNote ? first
                                                              : none;
    switch (kindOf(last)) {
    case Kind::kStart:
    case Kind::kStop:
        // Nothing before it but the part counts (a stopped song's
        // position aside).
        first = lastNote;
        return;
    case Kind::kNote:
        switch (kindOf(middle)) {
        case Kind::kNote:
            // It starts where the middle note started.
            last.frame = middle.frame;
            return;
        case Kind::kRelocate:
            // Playing after the first move, the part plays on at the
            // relocate's place; stopped, the note starts anew.
            if (kindOf(first) == Kind::kStart || kindOf(first) == Kind::kNote)
                first = startAt(middle);
            else if (kindOf(first) == Kind::kRelocate)
                first = middle;
            return;
        default:
            first = middle;
            return;
        }
    case Kind::kRelocate:
        switch (kindOf(middle)) {
        case Kind::kStop:
            // Stopped at the relocate's place, or on the first note's part.
            if (kindOf(first) == Kind::kNote)
                last = middle;
            else
                first = middle;
            return;
        case Kind::kStart:
            first = lastNote;
            last = startAt(last);
            return;
        case Kind::kNote:
            first = middle;
            return;
        default:
            return;
        }
    case Kind::kNothing:
        return;
    }
}

} // namespace

DWORD HostNewsHandOver::SetHoldBound(DWORD milliseconds)
{
    return holdBound.exchange(milliseconds);
}

HostNewsHandOver::HostNewsHandOver(Wake wake, void *context)
    : wake_(wake), context_(context), appliedEvent_(CreateEventA(nullptr, FALSE, FALSE, nullptr))
{
}

HostNewsHandOver::~HostNewsHandOver()
{
    if (appliedEvent_)
        CloseHandle(appliedEvent_);
}

HostRequest HostNewsHandOver::News(long noteCode, long position, float tempo, long bend, long mod,
                                   int64_t frame)
{
    HostRequest news;
    news.code = static_cast<unsigned long>(noteCode & ~Halvorin::kNoteOffline);
    news.position = position;
    news.tempo = tempo;
    news.bend = bend;
    news.mod = mod;
    news.frame = frame;
    news.offline = (noteCode & Halvorin::kNoteOffline) != 0;
    return news;
}

bool HostNewsHandOver::MovesThePlaying(const HostRequest &request)
{
    return kindOf(request.code) != Kind::kNothing || kindOf(request.first) != Kind::kNothing;
}

void HostNewsHandOver::Join(HostRequest &earlier, const HostRequest &later)
{
    if (later.tempo > 0.0f)
        earlier.tempo = later.tempo;
    if (later.bend != kHostUnchanged)
        earlier.bend = later.bend;
    if (later.mod != kHostUnchanged)
        earlier.mod = later.mod;
    earlier.offline = later.offline;
    if (kindOf(later.code) == Kind::kNothing)
        return;
    const HostMove middle{earlier.code, earlier.position, earlier.frame};
    HostMove last{later.code, later.position, later.frame};
    if (kindOf(middle) != Kind::kNothing) {
        if (kindOf(earlier.first) == Kind::kNothing)
            earlier.first = middle;
        else
            fold(earlier.first, middle, last);
    }
    earlier.code = last.code;
    earlier.position = last.position;
    earlier.frame = last.frame;
}

bool HostNewsHandOver::Hand(const HostRequest &request)
{
    const bool moves = MovesThePlaying(request);
    const auto join = [&request](HostRequest &earlier) { Join(earlier, request); };
    size_t number = 0;
    // A run of tempo, bend and modulation is one news to apply.
    if (!moves && last_ && !lastMoves_ && ring_.Amend(last_, join))
        number = last_;
    // With the ring full, the last news recorded takes this one in: it is
    // applied after all before it and before all after it. Not taken yet,
    // it can be amended (the taker is a ring behind); taken meanwhile, it
    // left room.
    for (int tries = 0; !number && tries < 4; ++tries) {
        if (ring_.Record(request, &number)) {
            last_ = number;
            lastMoves_ = moves;
        } else if (last_ && ring_.Amend(last_, join)) {
            number = last_;
            lastMoves_ = lastMoves_ || moves;
        }
    }
    if (!woken_.exchange(true) && !wake_(context_))
        woken_ = false;
    if (!number || !moves || !appliedEvent_)
        return number != 0;
    // Behind with news it was held for before, the window's thread is held
    // up: a host at its pace goes on at once, and the news' frame count
    // keeps its place. One that renders off line has no deadline: it is
    // held for this news too, so that no block after it is rendered before
    // it is applied.
    if (!request.offline && applied_.load(std::memory_order_acquire) < overdue_)
        return true;
    DWORD deadline = GetTickCount() + (request.offline ? kOfflineHoldMs : holdBound.load());
    bool applying = false;
    while (applied_.load(std::memory_order_acquire) < number) {
        const auto left = static_cast<LONG>(deadline - GetTickCount());
        if (left > 0 && WaitForSingleObject(appliedEvent_, static_cast<DWORD>(left)) == WAIT_OBJECT_0)
            continue;
        // Taken in time, the news is being applied: a block rendered now
        // would fall between the stop and the start it makes, silent, and
        // the part would play on past it. It has a second hold to finish.
        if (!applying && taken_.load(std::memory_order_acquire) >= number) {
            applying = true;
            deadline = GetTickCount() + holdBound.load();
            continue;
        }
        overdue_ = number;
        break;
    }
    return true;
}

} // namespace Quorvane
