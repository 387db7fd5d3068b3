#include "app/transport.h"

#include "app/files/result_export.h"
#include "app/host_requests.h"
#include "data/evnt_trans.h"

#include <utility>

namespace Quorvane {

namespace {

// Drummer parameters the transport feeds.
constexpr long kStartVelocityParam = 6;
constexpr long kBendParam = 7;
constexpr long kModulationParam = 8;
// The accent's channel when the part's track has none of 1..15.
constexpr long kDrumChannel = 9;

} // namespace

bool IsBlackKey(long note)
{
    switch (((note % 12) + 12) % 12) {
    case 1:
    case 3:
    case 6:
    case 8:
    case 10:
        return true;
    default:
        return false;
    }
}

void Transport::TogglePlay()
{
    if (host_.IsPlaying())
        Stop();
    else
        Start();
}

void Transport::Start()
{
    if (host_.IsBusy()) {
        // A host's start refused under a dialog leaves no offset for the
        // next start.
        pendingOffset_ = 0;
        startPlace_.reset();
        return;
    }
    const std::optional<TimelinePlace> place = std::exchange(startPlace_, std::nullopt);
    if (place)
        pendingOffset_ = inPeriod(pendingOffset_, place->period);
    const long velocity = options_.trgVelo ? triggerVelocity_ : options_.veloStat;
    const int part = host_.SelectedPart();
    if (options_.accent && options_.accThreshold <= triggerVelocity_) {
        accentVelocity_ = options_.accVelocity;
        accentNote1_ = options_.accNote1;
        accentNote2_ = IsBlackKey(part) ? options_.accNote2b : options_.accNote2a;
        accentStart_ = pendingOffset_;
        cutTime_ = accentStart_ + (host_.TicksPerQuarter() >> options_.accDuration);
        accentSamples_ = host_.SamplesOfTicks(cutTime_ - accentStart_ - 1);
        const long channel = host_.PartChannel(part);
        accentChannel_ = channel >= 0 && channel <= 14 ? channel : kDrumChannel;
        cut_.store(true, std::memory_order_release);
        accent_.store(true, std::memory_order_release);
    } else {
        cut_ = false;
        accent_ = false;
    }
    applyPendingTempo();
    host_.SetDrummerParam(part, kStartVelocityParam, velocity);
    host_.SetDrummerParam(part, kBendParam, options_.extPitch ? lastBend_ : 0);
    host_.SetDrummerParam(part, kModulationParam, lastMod_);
    triggerVelocity_ = options_.veloStat;
    const long offset = pendingOffset_;
    pendingOffset_ = 0;
    host_.StartPlayback(offset, place ? place->frame : -1, place && place->playsOn);
    // A start the engine refused leaves no accent for the next block the
    // part tracks play (an export's).
    if (!host_.IsPlaying()) {
        cut_ = false;
        accent_ = false;
    }
    host_.Redraw();
}

void Transport::Stop()
{
    host_.StopPlayback();
    applyPendingTempo();
    cut_ = false;
    accent_ = false;
    host_.Redraw();
}

void Transport::applyPendingTempo()
{
    if (!tempoPending_.exchange(false))
        return;
    host_.EraseInsertedTempos();
    host_.WriteFirstTempo(tempo_);
}

long Transport::hostTicks(long position)
{
    return static_cast<long>(static_cast<int64_t>(host_.TicksPerQuarter()) * position / kHostTicksPerQuarter);
}

long Transport::inPeriod(long tick, long period)
{
    return period < 1 ? 0 : ((tick % period) + period) % period;
}

void Transport::OnHostNotify(unsigned long noteCode, long position, float tempo, long bend, long mod,
                             int64_t frame)
{
    if (tempo > 0.0f && tempo != tempo_.load())
        SetTempo(tempo);
    const int part = host_.SelectedPart();
    if (bend != kHostUnchanged && options_.extPitch) {
        lastBend_ = bend;
        host_.SetDrummerParam(part, kBendParam, bend);
    }
    if (mod != kHostUnchanged) {
        lastMod_ = mod;
        host_.SetDrummerParam(part, kModulationParam, mod);
    }
    const unsigned long code = noteCode & 0xFFFF;
    switch (code) {
    case kHostNoNote:
        return;
    case kHostStop:
    case kHostStop2:
        if (host_.IsPlaying())
            Stop();
        pendingOffset_ = 0;
        return;
    case kHostStartAt:
        if (host_.IsPlaying())
            Stop();
        pendingOffset_ = hostTicks(position);
        startPlace_ = TimelinePlace{frame, host_.LoopLength()};
        Start();
        return;
    case kHostRelocate:
        host_.JumpSongPtr(inPeriod(hostTicks(position), host_.LoopLength()), frame);
        return;
    default:
        break;
    }
    // A note: its part plays from where the last one was within the loop
    // (or within the first measure with "Latch"), as if at the note's own
    // place in the host's timeline.
    int64_t from = frame;
    const bool playing = host_.IsPlaying();
    if (playing) {
        // Where the song stood at the note's frame as it played on: the
        // part starts there, and what it passed over since the note sounds
        // late rather than not at all.
        host_.PlayingPlace(pendingOffset_, from);
        Stop();
    } else {
        pendingOffset_ = 0;
    }
    const int newPart = static_cast<int>(code % 12);
    if (newPart != part)
        host_.SwitchPart(newPart, options_.autoSwitch ? 1 : 0, false);
    const long period = options_.latch ? host_.MeasureLength() : host_.LoopLength();
    // The part that plays, kept at its place: it plays on, and what it
    // played since the note is not played again.
    const bool playsOn = playing && newPart == part && inPeriod(pendingOffset_, period) == pendingOffset_;
    startPlace_ = TimelinePlace{from, period, playsOn};
    triggerVelocity_ = static_cast<long>(noteCode >> 16);
    Start();
}

void Transport::OnHostNews(const HostRequest &news)
{
    OnHostNotify(news.first.code, news.first.position, -1.0f, kHostUnchanged, kHostUnchanged,
                 news.first.frame);
    OnHostNotify(news.code, news.position, news.tempo, news.bend, news.mod, news.frame);
}

void Transport::SetTempo(float beatsPerMinute)
{
    if (!(beatsPerMinute >= kMinTempo && beatsPerMinute <= kMaxTempo))
        return;
    tempo_ = beatsPerMinute;
    if (!host_.IsPlaying() || host_.SongPosition() == 0) {
        host_.WriteFirstTempo(beatsPerMinute);
    } else {
        host_.InsertTempoHere(beatsPerMinute);
        tempoPending_ = true;
    }
}

void Transport::OnLoopFlip()
{
    // What the loop's end takes was made ready off this thread; the next
    // stop or start finds it done. The accent waits for the start's first
    // block, which a late start's jump across the loop's end comes to only
    // after the turn.
    host_.TakeTempoAtLoopEnd();
    cut_ = false;
}

CEvntTransChain *Transport::FilterBlock(CEvntTransChain *chain, long, long endTick)
{
    if (cut_.load(std::memory_order_acquire)) {
        if (endTick > cutTime_)
            cut_ = false;
        else if (chain)
            chain->Clear(nullptr); // every event lies before the cut
    }
    // The start's first block: it holds the accent's tick, or a late
    // start's jump passed over it; either way the accent sounds at its
    // start, once.
    if (accent_.load(std::memory_order_acquire)) {
        CEvntTransChain *notes = nullptr;
        // Added at the head: the note-offs first, so the chain ends in
        // time order.
        const struct {
            int64_t sample;
            long note;
            long velocity;
        } accent[] = {{accentSamples_, accentNote2_, 0},
                      {accentSamples_, accentNote1_, 0},
                      {0, accentNote2_, accentVelocity_},
                      {0, accentNote1_, accentVelocity_}};
        for (const auto &a : accent)
            if (CEvntTransElem *e = CEvntTransChain::AddNewEvntTransElem(a.sample, &notes))
                e->SetNote(a.note, 0, a.velocity, accentChannel_);
        if (notes) {
            if (chain)
                chain->EatOther(notes, 0);
            else
                chain = notes;
        }
        accent_ = false;
    }
    if (!chain)
        return nullptr;
    for (CEvntTransElem *e = chain->GetFirstElem(); e;) {
        auto *next = static_cast<CEvntTransElem *>(e->next);
        if (LeftOutOfPart(e->Byte(0)))
            chain->Delete(e, 1);
        e = next;
    }
    if (!chain->GetFirst()) {
        delete chain;
        return nullptr;
    }
    return chain;
}

} // namespace Quorvane
