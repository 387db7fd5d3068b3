// The program's hibernation through the equipment database library loaded
// as the program loads it (its database lies beside the test program): the
// song is saved as " *Hibernation*" with the window's state, and a second
// save replaces the first.
#include "app/equipment_database.h"
#include "app/sound_session.h"
#include "sound/ssynth_elem.h"

#include "app/options/tests/dialog_answer.h"
#include "app/saved_state.h"
#include "app/tests/program_fakes.h"
#include "app/tests/registered_drummers.h"
#include "data/song.h"
#include "data/track.h"
#include "db/dialogs/dialog_ids.h"
#include "db/equipment/equipment_records.h"
#include "db/library/library_state.h"
#include "db/library/stavrund_functions.h"
#include "db/records/xfile.h"
#include "outside/halvorinapp/halvorin_app.h"
#include "sound/asp_registry.h"
#include "base/system_error_text.h"
#include "sound/ssynth_elem.h"
#include "data/tests/fake_sound.h"
#include "testing/sandbox.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace Quorvane;

std::vector<uint8_t> stateOf(int part)
{
    SavedPartsState state{kSavedStateMagic, part, 1, {1, 2, 3, 4, 5, 6, 7, 8, 1, 2, 3, 4}, 1, {1, 0, 1, 0}};
    std::vector<uint8_t> bytes(sizeof(state));
    std::memcpy(bytes.data(), &state, sizeof(state));
    return bytes;
}

// The song's one output names itself, as the engine's preview output does.
struct NamedTract : FakeTract {
    int GetOutDescr(void *, PORTDESCR *descriptor, int) override
    {
        descriptor->Clear(0);
        descriptor->kind = PORT_BY_NAME;
        return descriptor->SetData("Default Preview");
    }
};

struct NamedManager : FakeSoundMngr {
    IQuorvaneSongTract *CreateSongTract(CSong *) override { return &named; }
    int ReleaseSongTract(IQuorvaneSongTract *) override { return 1; }
    void InactiveSongTract(IQuorvaneSongTract *) override {}
    NamedTract named;
};

TEST(EquipmentDatabase, ASecondHibernationReplacesTheFirst)
{
    testing_support::CurrentUserOverride user;
    EquipmentDatabase database;
    NamedManager manager;
    CSong song(nullptr, &manager);
    ASSERT_EQ(song.SetDefault(), 1);
    ASSERT_TRUE(database.SaveHibernation(&song, stateOf(3).data(), 80));
    ASSERT_TRUE(database.SaveHibernation(&song, stateOf(9).data(), 80));

    // One hibernated song, holding the second state.
    ITembriTemplate *templates = CDBGetITembriTemplate(ITembriTemplate::TT_NEWSONG, 1);
    ASSERT_NE(templates, nullptr);
    int found = 0;
    uint32_t hibernated = 0, id = 0;
    char *name = nullptr;
    for (SDBNOTE *note = nullptr; (note = templates->GetNext(note, id, name)) != nullptr; name = nullptr) {
        if (name && std::strcmp(name, " *Hibernation*") == 0) {
            ++found;
            hibernated = id;
        }
        std::free(name);
    }
    EXPECT_EQ(found, 1);
    void *data = nullptr;
    uint32_t size = 0;
    ASSERT_TRUE(templates->GetData(hibernated, &data, &size));
    EXPECT_EQ(std::vector<uint8_t>(static_cast<uint8_t *>(data), static_cast<uint8_t *>(data) + size),
              stateOf(9));
    std::free(data);
    templates->Release();
}

// The hibernated song's id; kNoReplace when there is none, 0 when there
// are several.
uint32_t hibernationId()
{
    ITembriTemplate *templates = CDBGetITembriTemplate(ITembriTemplate::TT_NEWSONG, 1);
    if (!templates)
        return kNoReplace;
    uint32_t found = kNoReplace, id = 0;
    char *name = nullptr;
    for (SDBNOTE *note = nullptr; (note = templates->GetNext(note, id, name)) != nullptr; name = nullptr) {
        if (name && std::strcmp(name, " *Hibernation*") == 0)
            found = found == kNoReplace ? id : 0;
        std::free(name);
    }
    templates->Release();
    return found;
}

// The record and every record below it, headers and bodies byte for byte.
std::string recordsFrom(CSDB &db, uint32_t id)
{
    SDBNOTE header;
    void *body = nullptr;
    if (!db.ReadNote(id, &header, &body))
        return "unreadable " + std::to_string(id);
    char head[64];
    std::snprintf(head, sizeof(head), "[%u %u %u %u]", unsigned(header.type), unsigned(header.id),
                  unsigned(header.parent), unsigned(header.size));
    std::string all = head + std::string(static_cast<const char *>(body), body ? header.size : 0);
    std::free(body);
    std::vector<uint32_t> below;
    for (SDBNOTE *n = db.GetFirstNote(id, SDB_ANY_TYPE); n; n = db.GetNextNote(n, SDB_ANY_TYPE))
        below.push_back(n->id);
    for (uint32_t child : below)
        all += recordsFrom(db, child);
    return all;
}

// A tract whose preview output names itself and takes any state, and which
// can add no other output (no other module is installed).
struct PreviewOnlyTract : NamedTract {
    bool SetOutState(void *, PORTDESCR *) override { return true; }
    void *AddNewOut(PORTDESCR *) override { return nullptr; }
};

struct PreviewOnlyManager : FakeSoundMngr {
    IQuorvaneSongTract *CreateSongTract(CSong *) override { return &previewOnly; }
    int ReleaseSongTract(IQuorvaneSongTract *) override { return 1; }
    void InactiveSongTract(IQuorvaneSongTract *) override {}
    PreviewOnlyTract previewOnly;
};

// The record id of the first MIDI track below the template.
uint32_t midiTrackRecord(CSDB &db, uint32_t templateId)
{
    for (SDBNOTE *n = db.GetFirstNote(templateId, RT_TRACK); n; n = db.GetNextNote(n, RT_TRACK)) {
        TRACKNOTE track(n->id);
        if (db.ReadNote(&track) && track.trackKind == uint32_t(TRACK_MIDI))
            return n->id;
    }
    return SDB_NO_PARENT;
}

// A hibernated song that is there but does not load is told apart from
// none, and the load leaves every record of it as it was: a track record
// of a kind no song has (damaged), an output that cannot be made whose
// question the user answers No, and a drummer that cannot be created.
TEST(EquipmentDatabase, AHibernationThatDoesNotLoadIsReportedAndKept)
{
    // The drummer's record reaches the module that creates drummers.
    ASSERT_TRUE(program_testing::registerModuleFromDist("TembriMFX.dll"));
    testing_support::CurrentUserOverride user;
    EquipmentDatabase database;
    CTembriDB *db = StavrundDatabase();
    ASSERT_NE(db, nullptr);
    PreviewOnlyManager manager;
    {
        CSong saved(nullptr, &manager);
        ASSERT_EQ(saved.SetDefault(), 1);
        ASSERT_NE(saved.InsertNewTrack(TRACK_MIDI, 5, 0), nullptr);
        ASSERT_TRUE(database.SaveHibernation(&saved, stateOf(4).data(), 80));
    }
    const uint32_t hibernated = hibernationId();
    ASSERT_NE(hibernated, kNoReplace);
    ASSERT_NE(hibernated, 0u);
    {
        // Whole, it loads.
        CSong song(nullptr, &manager);
        ASSERT_EQ(song.SetDefault(), 1);
        std::vector<uint8_t> state;
        std::string why;
        ASSERT_EQ(database.LoadHibernation(&song, state, why), Hibernation::Restored);
        EXPECT_EQ(state, stateOf(4));
        EXPECT_NE(song.GetTrack(5), nullptr);
    }
    const SDBNOTE *tractNote = db->GetFirstNote(hibernated, RT_TEMPLATE_SONGTRACT);
    ASSERT_NE(tractNote, nullptr);
    const uint32_t tractTemplate = tractNote->id;
    const uint32_t trackRecord = midiTrackRecord(*db, hibernated);
    ASSERT_NE(trackRecord, SDB_NO_PARENT);

    struct Case {
        const char *what;
        std::function<uint32_t()> damage; // the record it added
        size_t questions;
        std::string why;
    };
    auto added = [db](CSDBInterpretator &record) {
        db->Lock();
        const int ok = db->AddNewNote(&record);
        db->Unlock();
        return ok ? record.id : SDB_NO_PARENT;
    };
    const Case cases[] = {
        {"a track of no kind",
         [&] {
             TRACKNOTE track(0, hibernated);
             track.trackId = 9;
             track.trackKind = 0x7F;
             return added(track);
         },
         0, "Its records in the database are damaged."},
        {"an output refused",
         [&] {
             PRESETNOTE output(RT_PRESET_OUT, 0, tractTemplate);
             output.descr.kind = PORT_BY_NAME;
             output.descr.SetData("No Such Synth");
             return added(output);
         },
         1, "Can't load Quorvane Synth [No Such Synth]."},
        {"a drummer that cannot be created",
         [&] {
             PRESETNOTE drummer(RT_PRESET_MEFF, 0, trackRecord);
             drummer.descr.kind = PORT_BY_GUID;
             const GUID nobody = {0x0BAD0BAD, 0x1, 0x2, {3, 4, 5, 6, 7, 8, 9, 10}};
             drummer.descr.SetData(&nobody);
             drummer.extra = 1;
             return added(drummer);
         },
         0, kHibernationUnloadableReason},
    };
    for (const Case &c : cases) {
        const uint32_t damage = c.damage();
        ASSERT_NE(damage, SDB_NO_PARENT) << c.what;
        const std::string before = recordsFrom(*db, hibernated);
        CSong song(nullptr, &manager);
        ASSERT_EQ(song.SetDefault(), 1);
        CTrack *mine = song.InsertNewTrack(TRACK_MIDI, 1, 0);
        std::vector<std::string> asked;
        std::vector<uint8_t> state;
        std::string why;
        Hibernation loaded;
        {
            rallimoth_test::DialogAnswer box(0xFFFF, [&](HWND shown) {
                char text[300] = {};
                GetDlgItemTextA(shown, 0xFFFF, text, sizeof(text));
                asked.push_back(text);
                rallimoth_test::press(shown, IDNO);
            });
            loaded = database.LoadHibernation(&song, state, why);
        }
        EXPECT_EQ(loaded, Hibernation::Unloadable) << c.what;
        EXPECT_EQ(why, c.why) << c.what;
        EXPECT_EQ(asked.size(), c.questions) << c.what;
        EXPECT_EQ(song.GetTrack(1), mine) << c.what << ": the song is as it was";
        EXPECT_EQ(recordsFrom(*db, hibernated), before) << c.what;
        EXPECT_EQ(hibernationId(), hibernated) << c.what;
        db->Lock();
        EXPECT_TRUE(db->DeleteNoteByID(damage)) << c.what;
        db->Unlock();
    }
}

// Saves a hibernation of one MIDI track (5) and deletes its state block, as
// one whose block cannot be read at all: its id, kNoReplace when that failed.
uint32_t hibernationWithoutItsBlock(EquipmentDatabase &database, IQuorvaneSoundMngr &manager)
{
    CSong saved(nullptr, &manager);
    CTembriDB *db = StavrundDatabase();
    if (!db || saved.SetDefault() != 1 || !saved.InsertNewTrack(TRACK_MIDI, 5, 0) ||
        !database.SaveHibernation(&saved, stateOf(4).data(), 80))
        return kNoReplace;
    const uint32_t hibernated = hibernationId();
    const SDBNOTE *block =
        hibernated == kNoReplace ? nullptr : db->GetFirstNote(hibernated, RT_TEMPLATE_DATA);
    if (!block)
        return kNoReplace;
    db->Lock();
    const bool deleted = db->DeleteNoteByID(block->id) != 0;
    db->Unlock();
    return deleted ? hibernated : kNoReplace;
}

// A hibernation whose state block cannot be read at all comes back without
// it and says so; its records stay as they were.
TEST(EquipmentDatabase, AHibernationWhoseStateCannotBeReadComesBackWithoutIt)
{
    testing_support::CurrentUserOverride user;
    EquipmentDatabase database;
    CTembriDB *db = StavrundDatabase();
    ASSERT_NE(db, nullptr);
    PreviewOnlyManager manager;
    const uint32_t hibernated = hibernationWithoutItsBlock(database, manager);
    ASSERT_NE(hibernated, kNoReplace);
    const std::string before = recordsFrom(*db, hibernated);

    CSong song(nullptr, &manager);
    ASSERT_EQ(song.SetDefault(), 1);
    std::vector<uint8_t> state{1, 2, 3};
    std::string why;
    EXPECT_EQ(database.LoadHibernation(&song, state, why), Hibernation::RestoredWithoutState);
    EXPECT_TRUE(state.empty());
    EXPECT_EQ(why, kHibernationStateUnreadableReason);
    EXPECT_NE(song.GetTrack(5), nullptr) << "the song came back";
    EXPECT_EQ(recordsFrom(*db, hibernated), before);
}

// The id of the New Song template of that name; kNoReplace when there is
// none.
uint32_t templateId(const char *wanted)
{
    ITembriTemplate *templates = CDBGetITembriTemplate(ITembriTemplate::TT_NEWSONG, 1);
    if (!templates)
        return kNoReplace;
    uint32_t found = kNoReplace, id = 0;
    char *name = nullptr;
    for (SDBNOTE *note = nullptr; (note = templates->GetNext(note, id, name)) != nullptr; name = nullptr) {
        if (name && std::strcmp(name, wanted) == 0 && found == kNoReplace)
            found = id;
        std::free(name);
    }
    templates->Release();
    return found;
}

// Deletes every New Song template whose name begins with the hibernation's:
// what earlier tests of the process left in the one database.
void deleteHibernations()
{
    ITembriTemplate *templates = CDBGetITembriTemplate(ITembriTemplate::TT_NEWSONG, 1);
    if (!templates)
        return;
    std::vector<uint32_t> ids;
    uint32_t id = 0;
    char *name = nullptr;
    for (SDBNOTE *note = nullptr; (note = templates->GetNext(note, id, name)) != nullptr; name = nullptr) {
        if (name && std::strncmp(name, " *Hibernation*", 14) == 0)
            ids.push_back(id);
        std::free(name);
    }
    for (uint32_t each : ids)
        templates->Delete(each);
    templates->Release();
}

// A hibernation kept aside keeps its records, song and block, under a New
// Song template name of its own (the next free one when that is taken), and
// the next save stores a new hibernation beside it.
TEST(EquipmentDatabase, AHibernationKeptAsideKeepsItsRecordsUnderANameOfItsOwn)
{
    testing_support::CurrentUserOverride user;
    EquipmentDatabase database;
    CTembriDB *db = StavrundDatabase();
    ASSERT_NE(db, nullptr);
    PreviewOnlyManager manager;
    deleteHibernations();
    std::string keptAs;
    EXPECT_FALSE(database.KeepHibernationAside(keptAs)) << "none there";
    const struct {
        int track;
        int part;
        const char *keptAs;
    } saves[] = {{5, 4, " *Hibernation* unreadable"}, {7, 9, " *Hibernation* unreadable 2"}};
    for (const auto &save : saves) {
        SCOPED_TRACE(save.keptAs);
        {
            CSong saved(nullptr, &manager);
            ASSERT_EQ(saved.SetDefault(), 1);
            ASSERT_NE(saved.InsertNewTrack(TRACK_MIDI, save.track, 0), nullptr);
            ASSERT_TRUE(database.SaveHibernation(&saved, stateOf(save.part).data(), 80));
        }
        const uint32_t hibernated = hibernationId();
        ASSERT_NE(hibernated, kNoReplace);
        const SDBNOTE *block = db->GetFirstNote(hibernated, RT_TEMPLATE_DATA);
        ASSERT_NE(block, nullptr);
        const std::string below = recordsFrom(*db, block->id);

        ASSERT_TRUE(database.KeepHibernationAside(keptAs));
        EXPECT_EQ(keptAs, save.keptAs);
        EXPECT_EQ(hibernationId(), kNoReplace) << "the next save stores anew";
        EXPECT_EQ(templateId(save.keptAs), hibernated);
        const SDBNOTE *keptBlock = db->GetFirstNote(hibernated, RT_TEMPLATE_DATA);
        ASSERT_NE(keptBlock, nullptr);
        EXPECT_EQ(recordsFrom(*db, keptBlock->id), below) << "the block as it was";
        ITembriTemplate *templates = CDBGetITembriTemplate(ITembriTemplate::TT_NEWSONG, 1);
        ASSERT_NE(templates, nullptr);
        CSong song(nullptr, &manager);
        ASSERT_EQ(song.SetDefault(), 1);
        EXPECT_TRUE(templates->Load(&song, hibernated));
        templates->Release();
        EXPECT_NE(song.GetTrack(save.track), nullptr) << "the song loads from it";
    }
    EXPECT_NE(templateId(" *Hibernation* unreadable"), kNoReplace) << "the first stays";
}

// Fails every write to the database that carries the bytes the test names:
// those of a state block that cannot be written.
const std::vector<uint8_t> *refusedBytes = nullptr;
uint32_t refuseTheBlock(const XFileChangeInfo &change)
{
    if (change.change != XFileChange::Write || !change.bytes || !refusedBytes)
        return change.count;
    const auto *bytes = static_cast<const uint8_t *>(change.bytes);
    const bool carries = std::search(bytes, bytes + change.count, refusedBytes->begin(),
                                     refusedBytes->end()) != bytes + change.count;
    return carries ? 0 : change.count;
}

// A hibernation whose state block cannot be written is no hibernation: the
// one before it stays, song and block, until a new one is whole.
TEST(EquipmentDatabase, AHibernationWithoutItsStateKeepsTheOneBefore)
{
    testing_support::CurrentUserOverride user;
    EquipmentDatabase database;
    PreviewOnlyManager manager;
    CSong first(nullptr, &manager);
    ASSERT_EQ(first.SetDefault(), 1);
    ASSERT_NE(first.InsertNewTrack(TRACK_MIDI, 5, 0), nullptr);
    ASSERT_TRUE(database.SaveHibernation(&first, stateOf(2).data(), 80));
    const uint32_t hibernated = hibernationId();
    ASSERT_NE(hibernated, kNoReplace);
    const std::string before = recordsFrom(*StavrundDatabase(), hibernated);

    CSong second(nullptr, &manager);
    ASSERT_EQ(second.SetDefault(), 1);
    ASSERT_NE(second.InsertNewTrack(TRACK_MIDI, 7, 0), nullptr);
    const std::vector<uint8_t> refused = stateOf(8);
    refusedBytes = &refused;
    SetXFileChangeHook(refuseTheBlock);
    EXPECT_FALSE(database.SaveHibernation(&second, refused.data(), 80));
    SetXFileChangeHook(nullptr);
    refusedBytes = nullptr;
    EXPECT_EQ(hibernationId(), hibernated) << "one hibernation, the one before";
    EXPECT_EQ(recordsFrom(*StavrundDatabase(), hibernated), before);

    CSong song(nullptr, &manager);
    ASSERT_EQ(song.SetDefault(), 1);
    std::vector<uint8_t> state;
    std::string why;
    ASSERT_EQ(database.LoadHibernation(&song, state, why), Hibernation::Restored);
    EXPECT_EQ(state, stateOf(2));
    EXPECT_NE(song.GetTrack(5), nullptr);
    EXPECT_EQ(song.GetTrack(7), nullptr);
}

// A hibernation kept aside at the start because its state block cannot be
// read stays under its other name only beside a new hibernation: when the
// close's save fails, the commit puts it back and the next start finds it
// under its own name, song and block as they were, as this start did; when
// the save succeeds, the new one is the hibernation and the old one stays
// kept aside. (The commit's question is answered No, so that the database
// stays open for the next start; what it would commit is what that start
// reads.)
TEST(EquipmentDatabase, AHibernationKeptAsideIsPutBackWhenTheClosesSaveFails)
{
    testing_support::CurrentUserOverride user;
    PreviewOnlyManager manager;
    for (const bool saveFails : {true, false}) {
        SCOPED_TRACE(saveFails ? "the close's save fails" : "the close's save succeeds");
        deleteHibernations();
        uint32_t hibernated = kNoReplace;
        {
            EquipmentDatabase earlier;
            hibernated = hibernationWithoutItsBlock(earlier, manager);
        }
        ASSERT_NE(hibernated, kNoReplace);
        CTembriDB *db = StavrundDatabase();

        // The start: the song comes back without its block and is kept aside.
        EquipmentDatabase run;
        CSong song(nullptr, &manager);
        ASSERT_EQ(song.SetDefault(), 1);
        std::vector<uint8_t> state;
        std::string why;
        ASSERT_EQ(run.LoadHibernation(&song, state, why), Hibernation::RestoredWithoutState);
        const std::string before = recordsFrom(*db, hibernated);
        std::string keptAs;
        ASSERT_TRUE(run.KeepHibernationAside(keptAs));
        ASSERT_EQ(keptAs, " *Hibernation* unreadable");
        // The close's save of this run's parts.
        ASSERT_NE(song.InsertNewTrack(TRACK_MIDI, 7, 0), nullptr);
        const std::vector<uint8_t> closing = stateOf(8);
        refusedBytes = saveFails ? &closing : nullptr;
        SetXFileChangeHook(refuseTheBlock);
        EXPECT_EQ(run.SaveHibernation(&song, closing.data(), 80), !saveFails);
        SetXFileChangeHook(nullptr);
        refusedBytes = nullptr;
        {
            rallimoth_test::DialogAnswer no(IDC_COMMIT_COUNTDOWN,
                                            [](HWND dialog) { rallimoth_test::press(dialog, IDCANCEL); });
            run.CommitModifications();
            EXPECT_TRUE(no.answered());
        }
        ASSERT_TRUE(db->IsOpened());

        // The next start.
        EquipmentDatabase next;
        CSong again(nullptr, &manager);
        ASSERT_EQ(again.SetDefault(), 1);
        if (saveFails) {
            EXPECT_EQ(hibernationId(), hibernated) << "the hibernation under its own name";
            EXPECT_EQ(templateId(" *Hibernation* unreadable"), kNoReplace);
            EXPECT_EQ(next.LoadHibernation(&again, state, why), Hibernation::RestoredWithoutState);
            EXPECT_NE(again.GetTrack(5), nullptr);
            EXPECT_EQ(again.GetTrack(7), nullptr);
            EXPECT_EQ(recordsFrom(*db, hibernated), before) << "every record as it was at the start";
        } else {
            EXPECT_EQ(templateId(" *Hibernation* unreadable"), hibernated) << "the rename stands";
            EXPECT_NE(hibernationId(), hibernated);
            EXPECT_EQ(next.LoadHibernation(&again, state, why), Hibernation::Restored);
            EXPECT_EQ(state, closing);
            EXPECT_NE(again.GetTrack(7), nullptr);
        }
    }
    deleteHibernations();
}

// A template the program's check refuses does not come in: the check is
// asked with the template's tracks before the song's own go, the chooser
// says it could not load it, and the song keeps its tracks.
TEST(EquipmentDatabase, ATemplateTheCheckRefusesLeavesTheSongAsItWas)
{
    testing_support::CurrentUserOverride user;
    EquipmentDatabase database;
    NamedManager manager;
    CSong other(nullptr, &manager);
    ASSERT_EQ(other.SetDefault(), 1);
    ASSERT_NE(other.InsertNewTrack(TRACK_MIDI, 5, 0), nullptr);
    ASSERT_NE(other.InsertNewTrack(TRACK_MIDI, 6, 0), nullptr);
    ITembriTemplate *templates = CDBGetITembriTemplate(ITembriTemplate::TT_NEWSONG, 1);
    ASSERT_NE(templates, nullptr);
    uint32_t stored = kNoReplace;
    ASSERT_TRUE(templates->Save(&other, kNoReplace, "No parts here", &stored));
    templates->Release();

    CSong song(nullptr, &manager);
    ASSERT_EQ(song.SetDefault(), 1);
    CTrack *mine = song.InsertNewTrack(TRACK_MIDI, 1, 0);
    ASSERT_NE(mine, nullptr);
    std::vector<std::string> messages;
    std::vector<unsigned long> offered;
    std::vector<uint8_t> state = stateOf(3);
    bool chosen = false;
    {
        rallimoth_test::DialogAnswer answer(2015, [&](HWND dialog) {
            const LRESULT index =
                SendDlgItemMessageA(dialog, 2015, CB_FINDSTRINGEXACT, WPARAM(-1), LPARAM("No parts here"));
            rallimoth_test::choose(dialog, 2015, int(index));
            // The library shows its own boxes: the one after the load is
            // answered as a user would (its text is control 0xFFFF).
            rallimoth_test::DialogAnswer box(0xFFFF, [&](HWND shown) {
                char text[200] = {};
                GetDlgItemTextA(shown, 0xFFFF, text, sizeof(text));
                messages.push_back(text);
                rallimoth_test::press(shown, IDOK);
            });
            rallimoth_test::press(dialog, IDOK);
        });
        chosen = database.ChooseTemplate(
            &song, [] { return true; },
            [&](const CTrack *first) {
                for (const CTrack *t = first; t; t = static_cast<const CTrack *>(t->next))
                    offered.push_back(t->id);
                return false;
            },
            state, nullptr);
        EXPECT_TRUE(answer.answered());
    }
    EXPECT_TRUE(chosen) << "the chooser closes with OK after a failed load";
    EXPECT_EQ(offered, (std::vector<unsigned long>{5, 6}));
    EXPECT_EQ(messages,
              std::vector<std::string>{"Can't perform this operation.\nThe template \"No parts here\" was "
                                       "not loaded.\nThe program does not take its tracks."});
    EXPECT_EQ(song.GetNumTracks(), 2);
    EXPECT_EQ(song.GetTrack(1), mine);
}

void registerModule(const char *key, const char *name, const char *path)
{
    HKEY modules = nullptr;
    ASSERT_EQ(
        RegCreateKeyExA(HKEY_LOCAL_MACHINE, key, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &modules, nullptr),
        ERROR_SUCCESS);
    RegSetValueExA(modules, name, 0, REG_SZ, reinterpret_cast<const BYTE *>(path),
                   DWORD(std::strlen(path) + 1));
    RegCloseKey(modules);
}

// The preset chooser opens for the stored port whose descriptor equals the
// one given (the system's own soft synths, found in the registry, are stored
// by the refresh, which takes the default stream provider's I/O parameters);
// a descriptor no stored port has opens nothing. The modules are registered
// for this test alone.
TEST(EquipmentDatabase, ThePresetChooserOpensForTheStoredPortOfTheDescriptor)
{
    testing_support::CurrentUserOverride user;
    testing_support::LocalMachineOverride machine;
    ASSERT_TRUE(machine.active());
    registerModule("Software\\Quorvane\\SoftSynth", "Default Preview", "C:\\Synths\\Preview.dll");
    registerModule("Software\\Quorvane\\AudioStreamProviders", "DirectSound", "C:\\Providers\\Sound.dll");
    EquipmentDatabase database;
    ASSERT_TRUE(database.RefreshPorts(kOwnSynthPortKind));
    PORTDESCR stored;
    {
        ITembriPort *ports = CDBGetITembriPort(kOwnSynthPortKind, 1);
        ASSERT_NE(ports, nullptr);
        uint32_t id = 0;
        long kind = 0;
        char *name = nullptr;
        const bool any = ports->GetNext(nullptr, id, kind, name, nullptr, nullptr) != nullptr;
        std::free(name);
        if (any)
            ports->GetDescr(id, &stored);
        ports->Release();
        ASSERT_TRUE(any) << "no own soft synth stored";
    }
    NamedManager manager;
    std::string title;
    {
        rallimoth_test::DialogAnswer answer(2015, [&](HWND dialog) {
            char text[300] = {};
            GetWindowTextA(dialog, text, sizeof(text));
            title = text;
            rallimoth_test::press(dialog, IDCANCEL);
        });
        EXPECT_TRUE(
            database.ChoosePreset(stored, kOutputPortKinds, nullptr, &manager.named, "Preview", nullptr));
        EXPECT_TRUE(answer.answered());
    }
    EXPECT_EQ(title, "Presets: Preview");

    // The preview output a song starts with describes the same module as
    // another kind of output: the chooser of the stored port opens.
    ASSERT_EQ(stored.kind, OUT_BY_NAME);
    PORTDESCR preview(OUT_PREVIEW);
    ASSERT_TRUE(preview.SetData(static_cast<const char *>(stored.data)));
    {
        rallimoth_test::DialogAnswer answer(2015,
                                            [](HWND dialog) { rallimoth_test::press(dialog, IDCANCEL); });
        EXPECT_TRUE(
            database.ChoosePreset(preview, kOutputPortKinds, nullptr, &manager.named, "Preview", nullptr));
        EXPECT_TRUE(answer.answered());
    }

    PORTDESCR unknown(PORT_BY_NAME);
    ASSERT_TRUE(unknown.SetData("Nobody's Synth"));
    rallimoth_test::DialogAnswer none(2015, [](HWND dialog) { rallimoth_test::press(dialog, IDCANCEL); });
    EXPECT_FALSE(
        database.ChoosePreset(unknown, kOutputPortKinds, nullptr, &manager.named, "Nobody", nullptr));
    EXPECT_FALSE(none.answered());
}

// A write of the database that fails, as on a full disk.
uint32_t refuseWritesAsOnAFullDisk(const XFileChangeInfo &change)
{
    if (change.change != XFileChange::Write)
        return change.count;
    SetLastError(ERROR_DISK_FULL);
    return 0;
}

// What the database does not store is told with its file and why:
// a disk that refuses the write, or a database file that another program
// held for itself when the program started (so that it was not opened).
TEST(EquipmentDatabase, WhatIsNotStoredSaysWhereAndWhy)
{
    testing_support::CurrentUserOverride user;
    EquipmentDatabase database;
    IOPARAMS params;
    const std::string file = StavrundDatabase()->GetFileName();

    SetXFileChangeHook(refuseWritesAsOnAFullDisk);
    const bool storedOnAFullDisk = database.SetIOParams(&params);
    SetXFileChangeHook(nullptr);
    EXPECT_FALSE(storedOnAFullDisk);
    NotStoredReason reason = database.WhyNotStored();
    EXPECT_EQ(reason.file, file);
    EXPECT_EQ(reason.why, "Disk full.");

    // The same for the parts hibernated at the close.
    NamedManager manager;
    CSong song(nullptr, &manager);
    ASSERT_EQ(song.SetDefault(), 1);
    SetXFileChangeHook(refuseWritesAsOnAFullDisk);
    const bool hibernatedOnAFullDisk = database.SaveHibernation(&song, stateOf(3).data(), 80);
    SetXFileChangeHook(nullptr);
    EXPECT_FALSE(hibernatedOnAFullDisk);
    reason = database.WhyNotStored();
    EXPECT_EQ(reason.file, file);
    EXPECT_EQ(reason.why, "Disk full.");

    // The library opens its database again as at a start, while another
    // program lets others only read the file.
    char program[MAX_PATH];
    ASSERT_NE(GetModuleFileNameA(nullptr, program, MAX_PATH), 0u);
    HMODULE library = GetModuleHandleA("Stavrund.dll");
    ASSERT_NE(library, nullptr);
    StavrundDetach();
    HANDLE held = CreateFileA(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_NE(held, INVALID_HANDLE_VALUE);
    // The start tells that the file is held, in the library's own box
    // (its text is control 0xFFFF), answered as a user would.
    std::vector<std::string> shown;
    {
        rallimoth_test::DialogAnswer box(0xFFFF, [&](HWND told) {
            char text[600] = {};
            GetDlgItemTextA(told, 0xFFFF, text, sizeof(text));
            shown.push_back(text);
            rallimoth_test::press(told, IDOK);
        });
        StavrundAttach(program, library);
    }
    const bool storedWhileHeld = database.SetIOParams(&params);
    reason = database.WhyNotStored();
    StavrundDetach();
    CloseHandle(held);
    StavrundAttach(program, library);
    EXPECT_FALSE(storedWhileHeld);
    EXPECT_EQ(reason.file, file);
    EXPECT_EQ(reason.why, "Another program holds it.");
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].find(file), std::string::npos) << shown[0];
    EXPECT_NE(shown[0].find("Another program holds it."), std::string::npos) << shown[0];
    EXPECT_TRUE(database.SetIOParams(&params)) << "the database is back";
}

// The write that carries the window's state block fails as on a full disk;
// every other change is let through but leaves another error as the
// thread's last one, as the clean-up after a failed step may (the new
// hibernation taken out again).
bool stateWriteRefused = false;
uint32_t refuseTheStateWriteAndLeaveAnotherError(const XFileChangeInfo &change)
{
    const auto *bytes = static_cast<const uint8_t *>(change.bytes);
    const uint8_t magic[4] = {0xCD, 0xAB, 0x89, 0x07};
    if (change.change == XFileChange::Write && bytes &&
        std::search(bytes, bytes + change.count, magic, magic + 4) != bytes + change.count) {
        stateWriteRefused = true;
        SetLastError(ERROR_DISK_FULL);
        return 0;
    }
    SetLastError(ERROR_FILE_NOT_FOUND);
    return change.count;
}

uint32_t failEveryRead(const char *, uint32_t, uint32_t)
{
    return 0;
}

// The "DirectSound" stream provider registered (in the machine key the
// test overrides), as on every user's machine, so that the settings'
// defaults could be had: a read that fails must not pass for settings never
// stored.
void registerTheDefaultStreamProvider()
{
    HMODULE provider = program_testing::loadDirectSoundBesideTheTests();
    ASSERT_NE(provider, nullptr);
    FreeLibrary(provider);
    IOPARAMS defaults;
    EXPECT_TRUE(CDBGetDefaultASP(&defaults)) << "the defaults could be had";
}

// Each step that fails is told by its own reason, the one the database kept
// of it: not the thread's last error after it, and not a reason an earlier
// step left.
TEST(EquipmentDatabase, AFailedStepIsToldByItsOwnReason)
{
    testing_support::CurrentUserOverride user;
    testing_support::LocalMachineOverride machine;
    ASSERT_TRUE(machine.active());
    ASSERT_NO_FATAL_FAILURE(registerTheDefaultStreamProvider());
    EquipmentDatabase database;
    const std::string file = StavrundDatabase()->GetFileName();
    IOPARAMS params;
    ASSERT_TRUE(database.SetIOParams(&params));
    NamedManager manager;
    CSong song(nullptr, &manager);
    ASSERT_EQ(song.SetDefault(), 1);
    struct Case {
        const char *name;
        std::function<bool()> step;
        std::string why;
    };
    const Case cases[] = {
        {"a write refused, then the clean-up leaving another error",
         [&] {
             stateWriteRefused = false;
             SetXFileChangeHook(refuseTheStateWriteAndLeaveAnotherError);
             const bool saved = database.SaveHibernation(&song, stateOf(3).data(), 80);
             SetXFileChangeHook(nullptr);
             EXPECT_TRUE(stateWriteRefused);
             return saved;
         },
         "Disk full."},
        {"a read that fails after a store that failed",
         [&] {
             SetXFileChangeHook(refuseWritesAsOnAFullDisk);
             const bool stored = database.SetIOParams(&params);
             SetXFileChangeHook(nullptr);
             EXPECT_FALSE(stored);
             SetXFileReadHook(failEveryRead);
             IOPARAMS read;
             const bool got = database.GetIOParams(&read) != 0;
             SetXFileReadHook(nullptr);
             return got;
         },
         SystemErrorText(ERROR_READ_FAULT)},
        {"a refresh of the ports whose settings cannot be read",
         [&] {
             SetXFileReadHook(failEveryRead);
             const bool refreshed = database.RefreshPorts(kOwnSynthPortKind);
             SetXFileReadHook(nullptr);
             return refreshed;
         },
         SystemErrorText(ERROR_READ_FAULT)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(c.step());
        const NotStoredReason reason = database.WhyNotStored();
        EXPECT_EQ(reason.file, file);
        EXPECT_EQ(reason.why, c.why);
    }
    EXPECT_NE(SystemErrorText(ERROR_READ_FAULT), "Disk full.");
}

// A database file that another program holds (letting others only read it,
// or not even that) is not opened at the start: every step says so and why,
// a refresh of the port lists too (it stores nothing), and the database
// tells that it is not open. The library opens its database again as at a
// start for each case. (The read-only attribute does not keep the file from
// opening for writing here: the tests run as the system's administrator.)
TEST(EquipmentDatabase, ADatabaseThatDidNotOpenSaysWhyAtEveryStep)
{
    testing_support::CurrentUserOverride user;
    testing_support::LocalMachineOverride machine;
    ASSERT_TRUE(machine.active());
    ASSERT_NO_FATAL_FAILURE(registerTheDefaultStreamProvider());
    EquipmentDatabase database;
    const std::string file = StavrundDatabase()->GetFileName();
    EXPECT_EQ(database.WhyNotOpen().why, "") << "open";
    char program[MAX_PATH];
    ASSERT_NE(GetModuleFileNameA(nullptr, program, MAX_PATH), 0u);
    HMODULE library = GetModuleHandleA("Stavrund.dll");
    ASSERT_NE(library, nullptr);
    HANDLE held = INVALID_HANDLE_VALUE;
    struct Case {
        const char *name;
        std::function<void()> hold;
        std::function<void()> release;
        const char *why;
    };
    const Case cases[] = {
        {"held by another program",
         [&] {
             held = CreateFileA(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
             EXPECT_NE(held, INVALID_HANDLE_VALUE);
         },
         [&] { CloseHandle(held); }, "Another program holds it."},
        {"held for itself by another program",
         [&] {
             held = CreateFileA(file.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
             EXPECT_NE(held, INVALID_HANDLE_VALUE);
         },
         [&] { CloseHandle(held); }, "Another program holds it."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        StavrundDetach();
        c.hold();
        {
            // The start tells it in the library's own box, answered as a
            // user would.
            rallimoth_test::DialogAnswer box(0xFFFF, [](HWND told) { rallimoth_test::press(told, IDOK); });
            StavrundAttach(program, library);
        }
        const NotStoredReason closed = database.WhyNotOpen();
        const bool refreshed = database.RefreshPorts(kOwnSynthPortKind);
        const NotStoredReason notRefreshed = database.WhyNotStored();
        IOPARAMS params;
        const bool read = database.GetIOParams(&params) != 0;
        const NotStoredReason notRead = database.WhyNotStored();
        const bool stored = database.SetIOParams(&params);
        const NotStoredReason notStored = database.WhyNotStored();
        StavrundDetach();
        c.release();
        StavrundAttach(program, library);
        EXPECT_EQ(closed.file, file);
        EXPECT_EQ(closed.why, c.why);
        EXPECT_FALSE(refreshed);
        EXPECT_EQ(notRefreshed.file, file);
        EXPECT_EQ(notRefreshed.why, c.why);
        EXPECT_FALSE(read);
        EXPECT_EQ(notRead.why, c.why);
        EXPECT_FALSE(stored);
        EXPECT_EQ(notStored.why, c.why);
        EXPECT_EQ(database.WhyNotOpen().why, "") << "the database is back";
        EXPECT_TRUE(database.SetIOParams(&params));
    }
}

// A database that did not open at the start (another program holds its
// file, or another open of it holds it) keeps the settings it stores: the
// engine starts on the defaults in memory (the "DirectSound" provider, the
// Audio folder beside the database, the usual VST folder), the user is told
// so with the file and why, and nothing is written.
TEST(EquipmentDatabase, ADatabaseThatDidNotOpenStartsTheEngineOnTheDefaultsAndWritesNothing)
{
    testing_support::CurrentUserOverride user;
    testing_support::LocalMachineOverride machine;
    ASSERT_TRUE(machine.active());
    ASSERT_NO_FATAL_FAILURE(registerTheDefaultStreamProvider());
    EquipmentDatabase database;
    const std::string file = StavrundDatabase()->GetFileName();
    IOPARAMS mine;
    mine.sampleRate = 48000;
    ASSERT_TRUE(mine.SetString(IOSTR_VSTDIR1, "C:\\Mine\\VST"));
    ASSERT_TRUE(database.SetIOParams(&mine));
    ASSERT_EQ(StavrundDatabase()->Close(1), 1) << "the settings committed to the file";
    char program[MAX_PATH];
    ASSERT_NE(GetModuleFileNameA(nullptr, program, MAX_PATH), 0u);
    HMODULE library = GetModuleHandleA("Stavrund.dll");
    ASSERT_NE(library, nullptr);
    long directSound = -1;
    char product[MAX_PATH] = {};
    for (long i = 0; SndGetASPProductName(i, product); ++i)
        if (std::string(product) == "DirectSound")
            directSound = i;
    ASSERT_GE(directSound, 0);
    HANDLE held = INVALID_HANDLE_VALUE;
    std::unique_ptr<CTembriDB> otherOpen;
    struct Case {
        const char *name;
        std::function<void()> hold;
        std::function<void()> release;
    };
    const Case cases[] = {
        {"held by another program",
         [&] {
             held = CreateFileA(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
             EXPECT_NE(held, INVALID_HANDLE_VALUE);
         },
         [&] { CloseHandle(held); }},
        {"held by another open of it",
         [&] {
             long result = 0;
             otherOpen = std::make_unique<CTembriDB>(file.c_str(), kEquipmentVersion, result);
             EXPECT_EQ(result, 1);
         },
         [&] { otherOpen.reset(); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        StavrundDetach();
        const std::string before = testing_support::readFile(file);
        c.hold();
        {
            rallimoth_test::DialogAnswer box(0xFFFF, [](HWND told) { rallimoth_test::press(told, IDOK); });
            StavrundAttach(program, library);
        }
        CHalvorinApp bridge{testing_support::uniqueName("Held").c_str()};
        SoundSession session{database, bridge};
        program_testing::LoggingSoundMngr manager;
        std::vector<std::string> told;
        {
            program_testing::ShownMessages shown;
            ASSERT_TRUE(session.CreateParams());
            session.Start([&manager](const char *) { return static_cast<IQuorvaneSoundMngr *>(&manager); });
            told = shown.texts;
        }
        const IOPARAMS engine = *session.Params();
        const std::vector<std::string> engineCalls = manager.log;
        session.Shutdown();
        StavrundDetach();
        c.release();
        const std::string after = testing_support::readFile(file);
        StavrundAttach(program, library);

        EXPECT_EQ(engineCalls, (std::vector<std::string>{"init", "start"}));
        EXPECT_EQ(engine.asp, directSound) << "app/sound_session.cpp: the engine started on a cleared record";
        EXPECT_EQ(engine.aspPort, 0);
        EXPECT_EQ(engine.sampleRate, kDefaultSampleRate);
        const auto text = [](const char *s) { return std::string(s ? s : "<none>"); };
        EXPECT_EQ(text(engine.strings[IOSTR_WAVEDIR]),
                  file.substr(0, file.find_last_of('\\') + 1) + "Audio\\");
        EXPECT_EQ(text(engine.strings[IOSTR_VSTDIR1]), "C:\\Program Files\\Steinberg\\VstPlugins");
        EXPECT_EQ(told,
                  std::vector<std::string>{
                      "Main DataBase error.\nThe input and output settings could not be read from the "
                      "equipment database: the sound engine starts on the defaults (the \"DirectSound\" "
                      "stream provider, the Audio folder beside Rallimoth and the usual VST folder), which "
                      "are not stored.\n\nFile: " +
                      file + "\nAnother program holds it."});
        EXPECT_EQ(after, before) << "nothing written";
        IOPARAMS stored;
        ASSERT_TRUE(database.GetIOParams(&stored)) << "the database is back";
        EXPECT_EQ(stored.sampleRate, 48000);
        EXPECT_EQ(text(stored.strings[IOSTR_VSTDIR1]), "C:\\Mine\\VST");
    }
}

} // namespace
