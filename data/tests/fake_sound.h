// A sound manager and song tract of the tests' own, standing in for the
// sound engine: they hand out handles, answer the song's questions and
// record what the song sends.
#pragma once

#include "base/error_reason.h"
#include "data/evnt_trans.h"
#include "data/io_params.h"
#include "data/sound_interfaces.h"

#include <atomic>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

// Most calls answer with empty or zero values. The calls that matter to tests depend on the public
// fields below. Three int members serve as output handles through their addresses only, and the
// vectors record what the song sent and asked for.
struct FakeTract : Quorvane::IQuorvaneSongTract {
    struct Sent {
        void *out;
        int64_t sample;
        uint32_t message;
    };

    // outputs
    void *GetOutPreview() override { return &preview; }
    void *GetOutChords() override { return &chords; }
    void *GetOutByDescr(Quorvane::PORTDESCR *) override { return nullptr; }
    // Every output reports -1 as its number and GetOutByNum finds none, so outputs cannot be
    // reached by index here.
    long GetOutNumb(void *) override { return -1; }
    void *GetOutByNum(long) override { return nullptr; }
    void *AddNewOut(Quorvane::PORTDESCR *descriptor) override
    {
        // The descriptor's kind is recorded, or -2 for a null descriptor, before the refusal is
        // decided. Every accepted call returns the same handle, other, so two added outputs cannot
        // be told apart.
        addedKinds.push_back(descriptor ? descriptor->kind : -2);
        if (!refuseOut)
            return &other;
        // The reason is set only when a test gave one, so a refusal that gives no reason can be
        // tested too.
        if (!outRefusal.empty())
            Quorvane::SetErrorReason(outRefusal);
        return nullptr;
    }
    void DeleteOut(void *out) override
    {
        // Nothing is released. The hook runs after recording, so out is already in deleted when
        // the hook sees it.
        deleted.push_back(out);
        if (whileDeleting)
            whileDeleting(out);
    }
    bool SetOutState(void *, Quorvane::PORTDESCR *) override { return false; }
    bool GetOutState(void *, Quorvane::PORTDESCR *) override { return false; }
    void RefreshOut(void *) override {}
    void InsertEvents(void *out, Quorvane::CEvntTransChain *chain) override
    {
        // Walks the chain through next, casting each element to CEvntTransElem, and records the
        // sample and message of each event. The chain is then deleted, so the song must not touch
        // it after this call.
        for (auto *e = chain->GetFirstElem(); e; e = static_cast<Quorvane::CEvntTransElem *>(e->next))
            sent.push_back({out, e->sample, e->message});
        delete chain;
    }
    void SetMonitor(int, Quorvane::MonitorProc, ULONG_PTR) override {}
    // Only other has a type: the one the test put in otherType. preview and chords report 0.
    long GetOutType(void *out) override { return out == &other ? otherType : 0; }
    // Starting from null gives preview, and any output gives null, so a walk over outputs visits
    // preview alone.
    void *GetNextOut(void *out) override { return out ? nullptr : &preview; }
    Quorvane::IQuorvaneSoftSynth *GetISoftSynth(void *) override { return nullptr; }
    Quorvane::IZQSSExEnum *GetISSExEnum(void *) override { return nullptr; }
    const char *GetOutMarkName(void *) override { return nullptr; }
    Quorvane::IZQSSExTembri *GetISSExTembri(void *out) override
    {
        return out == &other ? otherHost : nullptr;
    }
    int GetOutDescr(void *, Quorvane::PORTDESCR *, int) override { return 0; }
    long GetOutInfo(void *, char *, long &) override { return 0; }
    long GetOutBus(void *) override { return 0; }
    int ReconnectOutAndBus(void *, void *, void *) override { return 0; }
    // buses and effects
    long GetNumBuses() override { return 1; }
    void *GetBusByNumb(long) override { return nullptr; }
    void *GetNextBus(void *) override { return nullptr; }
    long GetBusInfo(void *, float &, float &, long &) override { return 0; }
    void SetBusInfo(void *, float, float) override {}
    void GetBusLevel(void *, float &, float &, long &, long &) override {}
    int AddNewBus() override { return 0; }
    int DeleteBus(void *) override { return 0; }
    void *GetSEffectByNumb(void *, long) override { return nullptr; }
    void *GetNextSEffect(void *, void *) override { return nullptr; }
    Quorvane::IQuorvaneAudioEffect *GetIAudioEffect(void *) override { return nullptr; }
    Quorvane::IZQAEExTembri *GetIAEExTembri(void *) override { return nullptr; }
    int GetSEffectDescr(void *, Quorvane::PORTDESCR *, int) override { return 0; }
    long GetSEffectInfo(void *, char *, int &) override { return 0; }
    void SetSEffectInfo(void *, int) override {}
    void *AddNewSEffect(void *, void *, Quorvane::PORTDESCR *) override { return nullptr; }
    int DeleteSEffect(void *, void *) override { return 0; }
    int MoveSEffect(void *, void *, int) override { return 0; }
    bool SetSEffectState(void *, Quorvane::PORTDESCR *) override { return false; }
    bool GetSEffectState(void *, Quorvane::PORTDESCR *) override { return false; }
    int SetRenderMode(int) override { return 0; }
    void RenderBuffer(float *, long) override {}
    // names: the output "other" knows bank 1 as "Strings"
    int IsBanksEnumed(void *out) override { return out == &other; }
    int IsNotesEnumed(void *out, long, long, long) override { return out == &other; }
    int EnumBanks(void *out, long index, char *name, long &number) override
    {
        // Only index 0 of other exists, naming bank 1; any other index ends the enumeration with
        // 0. The name buffer must hold the 8 bytes sprintf writes.
        if (out != &other || index != 0)
            return 0;
        std::sprintf(name, "Strings");
        number = 1;
        return 1;
    }
    int StringBank(void *out, char *name, long bank) override
    {
        // sprintf returns 7 here, so the result is 1 exactly when the name was written.
        return out == &other && bank == 1 && std::sprintf(name, "Strings") > 0;
    }
    int StringProg(void *, char *, long, long) override { return 0; }
    int StringCtrl(void *, char *, long) override { return 0; }
    int StringNote(void *out, char *name, long channel, long, long, long note) override
    {
        // Channel 0 and note 60 give "ch0 n60". The two arguments in between are ignored.
        return out == &other && std::sprintf(name, "ch%ld n%ld", channel, note) > 0;
    }
    char *GetZQSoftSynthName(void *) override { return nullptr; }
    // "other" takes SysEx while its type is 7.
    Quorvane::ISysExPort *GetSysExPort(void *out) override
    {
        // The port disappears once otherType is no longer 7 or sysExPortGone is set, so a test can
        // take it away while it is in use.
        return out == &other && otherType == 7 && !sysExPortGone ? &sysExPort : nullptr;
    }

    // The messages sent, in order.
    std::vector<uint32_t> messages() const
    {
        std::vector<uint32_t> out;
        for (const Sent &s : sent)
            out.push_back(s.message);
        return out;
    }

    struct SysExPort : Quorvane::ISysExPort {
        int SendSysEx(long, const unsigned char *data, long length) override
        {
            // The bytes are copied before result is looked at, so refused messages are recorded
            // too.
            sent.emplace_back(data, data + length);
            if (!result && !refusal.empty())
                Quorvane::SetErrorReason(refusal);
            return result;
        }
        std::vector<std::vector<unsigned char>> sent;
        int result = 1;
        // Why a refusing port says it refused; none when empty.
        std::string refusal;
    };

    // Only their addresses matter: each is the handle of one output, the value itself is never
    // read.
    int preview = 0, chords = 0, other = 0;
    long otherType = 0;
    // The host extension of "other" (the output an audio track plays on).
    Quorvane::IZQSSExTembri *otherHost = nullptr;
    SysExPort sysExPort;
    bool sysExPortGone = false;
    // AddNewOut makes nothing, saying outRefusal when it is not empty.
    bool refuseOut = false;
    std::string outRefusal;
    std::vector<Sent> sent;
    std::vector<void *> deleted;
    // Called as an output is deleted, to look at what the caller holds.
    std::function<void(void *)> whileDeleting;
    std::vector<long> addedKinds; // of the descriptors AddNewOut was given
};

// Every call succeeds or does nothing, except where a field below changes the answer.
// CreateSongTract hands out the one embedded tract, so every song gets the same object.
struct FakeSoundMngr : Quorvane::IQuorvaneSoundMngr {
    int Init(Quorvane::IOPARAMS *) override { return 1; }
    void Release() override {}
    int EngineStart() override { return 1; }
    void EngineStop() override {}
    Quorvane::IQuorvaneSongTract *CreateSongTract(Quorvane::CSong *) override
    {
        // Counted even when no tract is given, so a test can see an attempt that came back null.
        ++created;
        return giveTract ? &tract : nullptr;
    }
    int ReleaseSongTract(Quorvane::IQuorvaneSongTract *t) override
    {
        // Counts only releases of its own tract; a foreign pointer still gets 1.
        released += t == &tract;
        return 1;
    }
    void SetFrontSongTract(Quorvane::IQuorvaneSongTract *) override {}
    void InactiveSongTract(Quorvane::IQuorvaneSongTract *t) override { inactivated += t == &tract; }
    Quorvane::CSong *GetActiveSong() override { return nullptr; }
    void StartPlayback(Quorvane::IQuorvaneSongTract *) override {}
    void StopPlayback() override {}
    void RewPlayback() override {}
    void FFPlayback() override {}
    int IsWorked() override { return 1; }
    int IsPlayed(Quorvane::CSong *) override { return playing; }
    int IsPlayed() override { return playing; }
    int IsLastPlayed(Quorvane::CSong *) override { return 0; }
    int CanUsePorts(Quorvane::CSong *) override { return 1; }
    char *GetMIDIPortName(int, long) override { return nullptr; }
    long GetMIDIPortID(int, char *) override { return 0; }
    void HoldTransport(int) override {}
    const char *HeldBy(unsigned long) override { return heldBy; }
    // Compares pointers, not text: a module counts as stuck only when it passes the very string
    // heldBy points to.
    bool StuckIn(const char *module) const override { return module && module == heldBy; }
    void SetNotify(Quorvane::ASPNotifyProc, ULONG_PTR) override {}
    // The clock is the total of frames counted through CountFramesWithout, so it moves only when
    // that is called or a test sets framesRendered itself.
    int64_t GetSamplePosition() const override { return framesRendered.load(); }
    void CountFramesWithout(int64_t frames) override
    {
        // Both counters grow together and stay equal unless a test changes one directly. Being
        // atomic, adds and reads from different threads do not tear.
        framesRendered += frames;
        framesWithout += frames;
    }
    int64_t GetFramesWithout() const override { return framesWithout.load(); }

    FakeTract tract;
    bool giveTract = true;
    int playing = 0;
    // The engine's clock as the test moves it.
    std::atomic<int64_t> framesRendered{0};
    std::atomic<int64_t> framesWithout{0};
    int created = 0, released = 0, inactivated = 0;
    // The module that holds the engine, as HeldBy names it.
    const char *heldBy = nullptr;
};
