// Everything the program asks of the equipment database, in one place: the
// first-time set-up, the port lists it refreshes then, the I/O parameters,
// and the song the program hibernates into (the New Song template
// " *Hibernation*" with the window's saved state beside it).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace Quorvane {

struct IOPARAMS;
struct PORTDESCR;
class CSong;
class CTrack;
class IQuorvaneSongTract;

// Asked with the first of the tracks a template made (the master not among
// them), before they take the place of the song's own: false refuses the
// template and the song stays as it was.
using TemplateTracksCheck = std::function<bool(const CTrack *first)>;

constexpr const char kHibernationTemplate[] = " *Hibernation*";
// The first-time set-up offers port kinds 1 to 4.
constexpr unsigned long kFirstTimeMask = 30;
// Port kinds refreshed after the first-time set-up: MFX plug-ins (where the
// drummers are found), then the system's own soft synthesizers.
constexpr long kMfxPortKind = 9;
constexpr long kOwnSynthPortKind = 0;

// Where and why the database did not store what it was given, for the
// user: its file (empty when there is none) and the reason.
struct NotStoredReason {
    std::string file;
    std::string why;
};

// A range of port kinds, first to last: outputs (own synthesizers to MIDI
// ports) and MIDI effects (own effects and MFX plug-ins).
struct PortKinds {
    long first;
    long last;
};
constexpr PortKinds kOutputPortKinds{0, 4};
constexpr PortKinds kMidiEffectPortKinds{8, 9};

// Unloadable: a hibernated song is there but did not load (an output or a
// drummer it holds refused, or its records are damaged); it stays as it is.
// RestoredWithoutState: the song came back but the window's state block
// beside it could not be read at all.
enum class Hibernation { Unavailable, Absent, Unloadable, Restored, RestoredWithoutState };

class ProgramDatabase {
public:
    virtual ~ProgramDatabase() = default;

    // 1 when the database was just made and its first-time set-up ran.
    virtual int CheckFirstTime(unsigned long mask) = 0;
    // Brings the port list of a kind in line with the installed equipment;
    // false when it was not (the database not open, a write that failed),
    // WhyNotStored telling why.
    virtual bool RefreshPorts(long kind) = 0;
    // 0 on failure, WhyNotStored telling why.
    virtual int GetIOParams(IOPARAMS *params) = 0;
    // The default stream provider into the parameters; 0 when none.
    virtual int GetDefaultASP(IOPARAMS *params) = 0;
    // The default parameters (the default stream provider, the working
    // folder beside the program, the usual VST folder), stored nowhere:
    // what the engine runs on when the stored ones cannot be read. 0 when
    // they cannot be had.
    virtual int GetDefaultIOParams(IOPARAMS *params) = 0;
    // Stores the parameters; false on failure.
    virtual bool SetIOParams(IOPARAMS *params) = 0;
    // Why the last GetIOParams, SetIOParams, SaveHibernation or
    // RefreshPorts that failed did not do it: the database not open first.
    virtual NotStoredReason WhyNotStored() = 0;
    // Where and why the database is not open (it did not open at the start:
    // read-only, held by another program); an empty why while it is open.
    virtual NotStoredReason WhyNotOpen() = 0;
    // The output chooser, opened at the descriptor's port and owned by the
    // window owner; true for OK with the chosen port in the descriptor.
    virtual bool ChooseOutput(PORTDESCR &descriptor, IQuorvaneSongTract *tract, void *owner) = 0;
    // The preset chooser of the stored port whose descriptor names the
    // same port as the given one (SamePort) (looked for among the port kinds in kinds), for item in
    // context as its preset kind takes them; name titles it. False when no
    // stored port matches.
    virtual bool ChoosePreset(const PORTDESCR &descriptor, PortKinds kinds, void *item, void *context,
                              const char *name, void *parent) = 0;
    // The hibernated song into song and its saved-state block into state:
    // Unavailable when the templates cannot be reached, Absent when no song
    // was hibernated, Unloadable with why it did not load into why (the
    // song then as it was).
    virtual Hibernation LoadHibernation(CSong *song, std::vector<uint8_t> &state, std::string &why) = 0;
    // Replaces the hibernated song and its block once both are written;
    // false on failure, the old ones kept then.
    virtual bool SaveHibernation(CSong *song, const void *state, long size) = 0;
    // Keeps the hibernated song, with the state block beside it that could
    // not be read, as it is under a New Song template name of its own (the
    // first free of " *Hibernation* unreadable", " *Hibernation* unreadable
    // 2" and so on) into keptAs, so that the next save stores anew beside
    // it; without such a save before the commit, the commit puts it back.
    // False when it stays where it is.
    virtual bool KeepHibernationAside(std::string &keptAs) = 0;
    // The template chooser of New Song templates over the song: prepare
    // runs before a template loads into it (false keeps the song), accepts
    // is asked before its tracks go in, the saved-state block goes in, and
    // the chosen template's block comes back in its place. Owned by the
    // window owner. True for OK (also when the load failed: the chooser has
    // said so, and the song is as it was).
    virtual bool ChooseTemplate(CSong *song, const std::function<bool()> &prepare,
                                const TemplateTracksCheck &accepts, std::vector<uint8_t> &state,
                                void *owner) = 0;
    // Commits the pending changes (asking first unless "DBCommitDialog" is
    // 0), a hibernation kept aside and not saved beside put back first.
    virtual void CommitModifications() = 0;
};

constexpr const char kNoDatabaseReason[] = "The equipment database could not be opened.";

// What the program runs with while no equipment database can be reached:
// every question fails, so the program says so once and runs on with its
// defaults.
class MissingDatabase : public ProgramDatabase {
public:
    int CheckFirstTime(unsigned long) override { return 0; }
    bool RefreshPorts(long) override { return false; }
    int GetIOParams(IOPARAMS *) override { return 0; }
    int GetDefaultASP(IOPARAMS *) override { return 0; }
    int GetDefaultIOParams(IOPARAMS *) override { return 0; }
    bool SetIOParams(IOPARAMS *) override { return false; }
    NotStoredReason WhyNotStored() override { return {"", kNoDatabaseReason}; }
    NotStoredReason WhyNotOpen() override { return {"", kNoDatabaseReason}; }
    bool ChooseOutput(PORTDESCR &, IQuorvaneSongTract *, void *) override { return false; }
    bool ChoosePreset(const PORTDESCR &, PortKinds, void *, void *, const char *, void *) override
    {
        return false;
    }
    Hibernation LoadHibernation(CSong *, std::vector<uint8_t> &, std::string &) override
    {
        return Hibernation::Unavailable;
    }
    bool SaveHibernation(CSong *, const void *, long) override { return false; }
    bool KeepHibernationAside(std::string &) override { return false; }
    bool ChooseTemplate(CSong *, const std::function<bool()> &, const TemplateTracksCheck &,
                        std::vector<uint8_t> &, void *) override
    {
        return false;
    }
    void CommitModifications() override {}
};

} // namespace Quorvane
