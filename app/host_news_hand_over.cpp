#include "app/host_news_hand_over.h"

#include "app/transport.h"
#include "bridge/asp/halvorin_request.h"

namespace Quorvane {

namespace {

std::atomic<DWORD> holdBound{HostNewsHandOver::kHoldMs};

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
    return (request.code & 0xFFFF) != kHostNoNote;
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
    if (!MovesThePlaying(later))
        return;
    const unsigned long was = earlier.code & 0xFFFF;
    if ((later.code & 0xFFFF) == kHostRelocate && was != kHostNoNote && was != kHostRelocate) {
        if (was == kHostStartAt) {
            earlier.position = later.position;
            earlier.frame = later.frame;
        }
        if (was == kHostStartAt || was < kHostStartAt)
            return;
    }
    earlier.code = later.code;
    earlier.position = later.position;
    earlier.frame = later.frame;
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
    // up: the host goes on at once, and the news' frame count keeps its
    // place.
    if (applied_.load(std::memory_order_acquire) < overdue_)
        return true;
    const DWORD deadline = GetTickCount() + (request.offline ? kOfflineHoldMs : holdBound.load());
    while (applied_.load(std::memory_order_acquire) < number) {
        const auto left = static_cast<LONG>(deadline - GetTickCount());
        if (left <= 0 || WaitForSingleObject(appliedEvent_, static_cast<DWORD>(left)) != WAIT_OBJECT_0) {
            overdue_ = number;
            break;
        }
    }
    return true;
}

} // namespace Quorvane
