#include "app/benchmark/churn_transport.h"

#include "app/benchmark/render_scenarios.h"
#include "app/parts_song.h"
#include "data/lock.h"
#include "data/song.h"
#include "data/track_midi.h"
#include "sound/sound_mngr.h"

using namespace Quorvane;

namespace render_benchmark {

namespace {

// The window thread's wake-up for the host's news.
constexpr UINT kMsgHostNews = WM_APP + 55;
// Longest the window's thread waits for the host's thread to send.
constexpr DWORD kHostWaitMs = 10000;

} // namespace

ChurnTransport::ChurnTransport(CSoundMngr *manager, CSong &song)
    : manager_(manager), song_(song), liveTempo_(song), transport_(*this, options_),
      windowThread_(GetCurrentThreadId())
{
    song_.SetLoopFlipFn(&ChurnTransport::onLoopFlip, reinterpret_cast<ULONG_PTR>(this));
    send_ = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    sent_ = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    quit_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    toSend_.reserve(64);
    noteToPartFrames_.reserve(1024);
    if (send_ && sent_ && quit_)
        hostThread_ = CreateThread(nullptr, 0, &ChurnTransport::hostThread, this, 0, nullptr);
}

ChurnTransport::~ChurnTransport()
{
    song_.SetLoopFlipFn(nullptr, 0);
    if (hostThread_) {
        SetEvent(quit_);
        WaitForSingleObject(hostThread_, INFINITE);
        CloseHandle(hostThread_);
    }
    for (HANDLE event : {send_, sent_, quit_})
        if (event)
            CloseHandle(event);
}

void ChurnTransport::onLoopFlip(CSong *, ULONG_PTR user)
{
    reinterpret_cast<ChurnTransport *>(user)->transport_.OnLoopFlip();
}

// As the parts window's notify: the provider's thread hands the news over
// to the window's thread.
void ChurnTransport::onHostNotify(ULONG_PTR user, long noteCode, long position, float tempo, long bend,
                                  long mod)
{
    auto *self = reinterpret_cast<ChurnTransport *>(user);
    self->news_.Hand(
        HostNewsHandOver::News(noteCode, position, tempo, bend, mod, self->manager_->GetSamplePosition()));
}

bool ChurnTransport::wake(void *self)
{
    return PostThreadMessageA(static_cast<ChurnTransport *>(self)->windowThread_, kMsgHostNews, 0, 0) !=
           FALSE;
}

DWORD WINAPI ChurnTransport::hostThread(void *context)
{
    auto *self = static_cast<ChurnTransport *>(context);
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL);
    const HANDLE waits[] = {self->quit_, self->send_};
    // The first turn only sets up the thread's counter.
    self->hostTally_.take();
    while (WaitForMultipleObjects(2, waits, FALSE, INFINITE) == WAIT_OBJECT_0 + 1) {
        // Each call is a turn; the waits between them are the thread's.
        self->hostTally_.skip();
        for (const News &news : self->toSend_) {
            onHostNotify(reinterpret_cast<ULONG_PTR>(self), news.noteCode, news.position, news.tempo,
                         kHostUnchanged, kHostUnchanged);
            self->hostTally_.take();
        }
        SetEvent(self->sent_);
    }
    return 0;
}

bool ChurnTransport::sendFromHost(const std::vector<News> &news)
{
    toSend_ = news;
    SetEvent(send_);
    // The host's thread waits for each news to be applied: it is applied
    // as its wake-up comes.
    const DWORD start = GetTickCount();
    bool sent = false;
    for (DWORD waited = 0; !sent && waited < kHostWaitMs; waited = GetTickCount() - start) {
        sent = MsgWaitForMultipleObjects(1, &sent_, FALSE, kHostWaitMs - waited, QS_POSTMESSAGE) ==
               WAIT_OBJECT_0;
        MSG message;
        while (PeekMessageA(&message, reinterpret_cast<HWND>(-1), kMsgHostNews, kMsgHostNews, PM_REMOVE)) {
        }
        applyHostRequests();
    }
    return sent;
}

void ChurnTransport::applyHostRequests()
{
    news_.Take([this](const HostRequest &request) {
        const unsigned long code = request.code & 0xFFFF;
        noteFrame_ = code < kHostStartAt ? request.frame : -1;
        transport_.OnHostNews(request);
        noteFrame_ = -1;
    });
}

bool ChurnTransport::IsPlaying()
{
    return manager_->IsPlayed() != 0;
}

void ChurnTransport::StartPlayback(long startOffset, int64_t fromFrame, bool playsOn)
{
    StartSongAt(song_, *manager_, startOffset, fromFrame, playsOn);
    ++starts_;
    // The part's first block is the next one the engine renders.
    if (noteFrame_ >= 0)
        noteToPartFrames_.push_back(manager_->GetSamplePosition() - noteFrame_);
}

void ChurnTransport::StopPlayback()
{
    manager_->StopPlayback();
    song_.JumpSongPtr(0);
    ++stops_;
}

long ChurnTransport::TicksPerQuarter()
{
    return song_.SongGetTimeBase();
}

long ChurnTransport::LoopLength()
{
    return LoopTicks(song_, kPartBars);
}

long ChurnTransport::MeasureLength()
{
    return LoopTicks(song_, 1);
}

long ChurnTransport::SongPosition()
{
    return song_.currentTick;
}

void ChurnTransport::PlayingPlace(long &tick, int64_t &frame)
{
    SongPlace(song_, tick, frame);
}

void ChurnTransport::JumpSongPtr(long tick, int64_t fromFrame)
{
    JumpSongAt(song_, tick, fromFrame);
}

// As the parts window switches: the part's mutes and its loop under the
// lock, and the parts laid out again.
void ChurnTransport::SwitchPart(int part, int, bool)
{
    if (part < 0 || part >= kPartCount)
        return;
    selected_ = part;
    {
        CLock lock(song_.GetSyncObj(), 1);
        ApplyPartMutes(song_, selected_);
    }
    {
        CLock lock(song_.GetSyncObj(), 1);
        song_.SetTimeSelection(0, LoopTicks(song_, kPartBars));
        song_.loop = 1;
    }
    int lengths[kPartCount];
    for (int &length : lengths)
        length = kPartBars;
    RelayoutPartTracks(song_, lengths);
    ++partSwitches_;
}

long ChurnTransport::PartChannel(int part)
{
    CTrackMIDI *track = PartTrack(song_, part);
    return track ? track->channel : -1;
}

long ChurnTransport::SamplesOfTicks(long ticks)
{
    return static_cast<long>(song_.SongGetSampleFromTime(ticks) - song_.SongGetSampleFromTime(0));
}

} // namespace render_benchmark
