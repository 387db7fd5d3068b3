// The churn scenario's transport: the program's Transport and LiveTempo on
// the scenario's song and engine, as the parts window holds them, and a
// host's thread that sends notes, tempos and starts and stops through the
// stream provider's notify as the bridge does. The notify hands the news
// over to the window's thread, which applies it through the Transport (as
// the parts window does).
#pragma once

#include "app/host_news_hand_over.h"
#include "app/live_tempo.h"
#include "app/program_options.h"
#include "app/transport.h"
#include "sound/benchmark/render_figures.h"

#include <windows.h>

#include <cstdint>
#include <vector>

namespace Quorvane {
class CSong;
class CSoundMngr;
} // namespace Quorvane

namespace render_benchmark {

class ChurnTransport final : public Quorvane::TransportHost {
public:
    ChurnTransport(Quorvane::CSoundMngr *manager, Quorvane::CSong &song);
    ~ChurnTransport() override;
    ChurnTransport(const ChurnTransport &) = delete;
    ChurnTransport &operator=(const ChurnTransport &) = delete;

    bool ok() const { return hostThread_ != nullptr; }
    Quorvane::Transport &transport() { return transport_; }
    // How many times the loop's end took a tempo.
    uint64_t tempoTakes() const { return liveTempo_.Taken(); }

    // One host notification as the provider hands it over.
    struct News {
        long noteCode;
        long position;
        float tempo;
    };
    // The host's thread sends the news through the notify, one after the
    // other, while the window's thread (the caller) applies it. False when
    // the host's thread did not answer.
    bool sendFromHost(const std::vector<News> &news);
    // What the host's thread did in its notify calls.
    const ThreadTally &hostThread() const { return hostTally_; }
    long partSwitches() const { return partSwitches_; }
    // For each host note, the frames the engine rendered from the note's
    // arrival to the first block of the part it started.
    const std::vector<int64_t> &noteToPartFrames() const { return noteToPartFrames_; }
    long starts() const { return starts_; }
    long stops() const { return stops_; }

    // TransportHost, as the parts window answers it.
    bool IsPlaying() override;
    void StartPlayback(long startOffset, int64_t fromFrame, bool playsOn) override;
    void StopPlayback() override;
    bool IsBusy() override { return false; }
    long TicksPerQuarter() override;
    long LoopLength() override;
    long MeasureLength() override;
    long SongPosition() override;
    void PlayingPlace(long &tick, int64_t &frame) override;
    void JumpSongPtr(long tick, int64_t fromFrame) override;
    int SelectedPart() override { return selected_; }
    void SwitchPart(int part, int mode, bool restart) override;
    void SetDrummerParam(int, long, long) override {}
    long PartChannel(int part) override;
    long SamplesOfTicks(long ticks) override;
    void WriteFirstTempo(float beatsPerMinute) override { liveTempo_.WriteFirst(beatsPerMinute); }
    void InsertTempoHere(float beatsPerMinute) override { liveTempo_.InsertHere(beatsPerMinute); }
    void EraseInsertedTempos() override { liveTempo_.EraseInserted(); }
    void TakeTempoAtLoopEnd() override { liveTempo_.TakeAtLoopEnd(); }
    void Redraw() override {}

private:
    static void onLoopFlip(Quorvane::CSong *, ULONG_PTR user);
    // The provider's notify: on the host's thread.
    static void onHostNotify(ULONG_PTR user, long noteCode, long position, float tempo, long bend, long mod);
    static DWORD WINAPI hostThread(void *self);
    static bool wake(void *self);
    void applyHostRequests();

    Quorvane::CSoundMngr *manager_;
    Quorvane::CSong &song_;
    Quorvane::ProgramOptions options_;
    Quorvane::LiveTempo liveTempo_;
    Quorvane::Transport transport_;
    int selected_ = 0;
    long partSwitches_ = 0, starts_ = 0, stops_ = 0;

    DWORD windowThread_;
    Quorvane::HostNewsHandOver news_{&ChurnTransport::wake, this};
    // The arrival of the host note being applied (-1: none).
    int64_t noteFrame_ = -1;
    std::vector<int64_t> noteToPartFrames_;
    ThreadTally hostTally_;
    // The host's thread: sends toSend_ when asked, then says it is done.
    HANDLE hostThread_ = nullptr;
    HANDLE send_ = nullptr, sent_ = nullptr, quit_ = nullptr;
    std::vector<News> toSend_;
};

} // namespace render_benchmark
