/*
 * Runs the modal chooser dialogs of the equipment database: one for a port's presets and one for
 * song templates. NameChooser holds what both kinds share. PresetChooser and TemplateChooser do
 * the record work (opening the list, walking it, saving, deleting, choosing), while ChooserProc,
 * Fill, Store, Remove and Choose handle the list box and buttons the same way for both. The public
 * runners fill a chooser on the stack and pass its address as the dialog parameter, so ChooserProc
 * finds it in DWLP_USER. Open runs at WM_INITDIALOG, the list is filled only once Open succeeds,
 * and Close runs at WM_DESTROY; each database step is preceded by ClearDatabaseFailure, so a
 * failure message gives that step's reason alone.
 */
#include "db/dialogs/choosers.h"

#include "db/dialogs/chooser_list.h"
#include "db/dialogs/chooser_owner.h"
#include "db/dialogs/db_messages.h"
#include "db/dialogs/dialog_box.h"
#include "db/dialogs/dialog_ids.h"
#include "db/dialogs/port_presets.h"
#include "db/equipment/db_failure.h"
#include "db/equipment/items.h"
#include "db/equipment/tembri_db.h"

#include <cstdlib>
#include <memory>
#include <string>

namespace Quorvane {

namespace {

const LPCSTR kWaitCursor = MAKEINTRESOURCEA(32514);
// The longest preset chooser title.
constexpr size_t kTitleMax = 280;

// What a chooser does with its records; the dialog's handling of the list
// and the buttons is the same for presets and templates.
class NameChooser {
public:
    NameChooser(HINSTANCE resources, CTembriDB *db, int storeId, int deleteId, UINT replaceQuestion,
                UINT deleteQuestion, const char *noun)
        : resources(resources), db(db), storeId(storeId), deleteId(deleteId),
          replaceQuestion(replaceQuestion), deleteQuestion(deleteQuestion), noun(noun)
    {
    }
    virtual ~NameChooser() = default;

    // Sets the title and makes the item object (with the lock); 0 without it.
    virtual int Open(HWND dialog) = 0;
    // Releases the item object, and with it the lock.
    virtual void Close() = 0;
    // Walks the records: a null prev gives the first, each call fills id and a name that Fill
    // releases with std::free, and a null result ends the walk.
    virtual SDBNOTE *Next(SDBNOTE *prev, uint32_t &id, char *&name) = 0;
    // Stores the current settings under name; replaced is kNoReplace or the id of the record being
    // replaced. Nonzero on success.
    virtual int Save(uint32_t replaced, const char *name) = 0;
    virtual int Delete(uint32_t id) = 0;
    // Whether the caller lets the choice go ahead (0: stay open silently).
    virtual int Allowed() { return 1; }
    // Recalls or loads; 0 on failure (the dialog closes all the same).
    virtual int Choose(uint32_t id) = 0;
    // What a message says was not done, and why when the database knows no
    // reason: what is left once its failures are told.
    virtual std::string ListNotOpened() const = 0;
    virtual const char *WhyListNotOpened() const = 0;
    virtual const char *WhyNotStored() const = 0;
    virtual const char *ChosenVerb() const = 0;
    virtual const char *WhyNotChosen() const = 0;

    HINSTANCE resources;
    CTembriDB *db;
    // Control ids of the Store and Delete buttons; ChooserProc compares WM_COMMAND ids with them,
    // so each kind's dialog answers to its own pair.
    int storeId, deleteId;
    // String-table ids of the Yes/No questions asked before saving over an existing name and
    // before deleting.
    UINT replaceQuestion, deleteQuestion;
    // "preset" or "template", as messages name one.
    const char *noun;
    // Made at WM_INITDIALOG and reset at WM_DESTROY; ChooserProc ignores every message while it is
    // null.
    std::unique_ptr<ChooserList> list;
};

// Example: noun "preset" and name "Live" give: The preset "Live".
std::string Named(const NameChooser &c, const std::string &name)
{
    return std::string("The ") + c.noun + " \"" + name + "\"";
}

// Rebuilds the list from the database: clears it, adds each name with its id (freeing the name
// right after), then updates the buttons. Runs only after Open succeeded, and again after each
// store or delete.
void Fill(NameChooser &c)
{
    c.list->Clear();
    uint32_t id;
    char *name;
    for (SDBNOTE *n = c.Next(nullptr, id, name); n; n = c.Next(n, id, name)) {
        c.list->Add(name, id);
        std::free(name);
    }
    c.list->UpdateButtons();
}

void Store(HWND dialog, NameChooser &c)
{
    const std::string text = c.list->Text();
    // An empty name is refused with IDS_DB_NO_DATA before the database is touched.
    if (text.empty()) {
        ShowDBError(c.resources, dialog, IDS_DB_NO_DATA);
        return;
    }
    // Stays kNoReplace for a new name; when Named fills it, that record is what Save replaces, and
    // the user must answer Yes first.
    uint32_t replaced = kNoReplace;
    if (c.list->Named(replaced) && !AskDBQuestion(c.resources, dialog, c.replaceQuestion))
        return;
    ClearDatabaseFailure(*c.db);
    if (!c.Save(replaced, text.c_str())) {
        ShowDBFailure(c.resources, dialog, IDS_DB_CANT_PERFORM, Named(c, text) + " was not stored.", *c.db,
                      c.WhyNotStored());
        return;
    }
    // Refilled so the stored record shows, then selected by its name, with the buttons updated
    // again for that selection.
    Fill(c);
    c.list->SelectName(text);
    c.list->UpdateButtons();
}

void Remove(HWND dialog, NameChooser &c)
{
    uint32_t id;
    if (!c.list->Named(id)) {
        ShowDBError(c.resources, dialog, IDS_DB_NO_DATA);
        return;
    }
    if (!AskDBQuestion(c.resources, dialog, c.deleteQuestion))
        return;
    ClearDatabaseFailure(*c.db);
    // With no reason from the database, the message falls back to kRecordGone.
    if (!c.Delete(id))
        ShowDBFailure(c.resources, dialog, IDS_DB_CANT_PERFORM,
                      Named(c, c.list->Text()) + " was not deleted.", *c.db, kRecordGone);
    else
        Fill(c);
}

// Recalls or loads the named record under a wait cursor. The dialog then ends with IDOK whether or
// not the choice worked, after any failure has been told. A refusal from Allowed leaves the dialog
// open with nothing said.
void Choose(HWND dialog, NameChooser &c)
{
    uint32_t id;
    if (!c.list->Named(id)) {
        ShowDBError(c.resources, dialog, IDS_DB_NO_DATA);
        return;
    }
    if (!c.Allowed())
        return;
    HCURSOR cursor = SetCursor(LoadCursorA(nullptr, kWaitCursor));
    c.list->ShowLoading();
    ClearDatabaseFailure(*c.db);
    if (!c.Choose(id))
        ShowDBFailure(c.resources, dialog, IDS_DB_CANT_PERFORM,
                      Named(c, c.list->Text()) + " was not " + c.ChosenVerb() + ".", *c.db, c.WhyNotChosen());
    SetCursor(cursor);
    EndDialog(dialog, IDOK);
}

INT_PTR CALLBACK ChooserProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_INITDIALOG) {
        // The chooser pointer comes as lParam only with WM_INITDIALOG, so it is kept in DWLP_USER
        // for every later message.
        SetWindowLongPtrA(dialog, DWLP_USER, lParam);
        auto &c = *reinterpret_cast<NameChooser *>(lParam);
        c.list = std::make_unique<ChooserList>(c.resources, dialog, c.storeId, c.deleteId);
        c.list->SetIcons();
        ClearDatabaseFailure(*c.db);
        // On failure the dialog ends with IDCANCEL at once; WM_DESTROY still calls Close, which
        // copes with no item object.
        if (!c.Open(dialog)) {
            ShowDBFailure(c.resources, dialog, IDS_DB_ERROR, c.ListNotOpened(), *c.db, c.WhyListNotOpened());
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        }
        Fill(c);
        return TRUE;
    }
    auto *c = reinterpret_cast<NameChooser *>(GetWindowLongPtrA(dialog, DWLP_USER));
    // Messages before WM_INITDIALOG find no pointer, and those after WM_DESTROY find the list
    // reset; both get the default handling.
    if (!c || !c->list)
        return FALSE;
    if (message == WM_COMMAND) {
        const int id = LOWORD(wParam), code = HIWORD(wParam);
        // Notifications of the names box: a pick from the list enables all buttons, typing
        // re-checks them, and a double click chooses as OK does.
        if (id == IDC_CHOOSER_NAMES) {
            if (code == CBN_SELCHANGE)
                c->list->EnableAll();
            else if (code == CBN_EDITCHANGE)
                c->list->UpdateButtons();
            else if (code == CBN_DBLCLK)
                Choose(dialog, *c);
            return TRUE;
        }
        if (id == IDOK)
            Choose(dialog, *c);
        else if (id == c->storeId)
            Store(dialog, *c);
        else if (id == c->deleteId)
            Remove(dialog, *c);
        else if (id == IDCANCEL)
            EndDialog(dialog, IDCANCEL);
        else
            return FALSE;
        return TRUE;
    }
    if (message == WM_DESTROY) {
        // Releases the item object, and its lock, however the dialog ended.
        c->Close();
        c->list.reset();
    }
    return FALSE;
}

INT_PTR RunChooser(NameChooser &chooser, int dialogId, HWND parent)
{
    // The name, for example "preset chooser", appears only in the message shown when the dialog
    // cannot be shown.
    const std::string name = std::string(chooser.noun) + " chooser";
    return RunDBDialog(chooser.resources, dialogId, name.c_str(), ChooserOwner(parent), ChooserProc,
                       reinterpret_cast<LPARAM>(&chooser));
}

// ---- presets

class PresetChooser final : public NameChooser {
public:
    PresetChooser(HINSTANCE resources, CTembriDB *db)
        : NameChooser(resources, db, IDC_PRESET_STORE, IDC_PRESET_DELETE, IDS_DB_REPLACE_PRESET,
                      IDS_DB_DELETE_PRESET, "preset")
    {
    }
    // The title is "Presets: " followed by the item's name, or by the parent window's text when
    // the name is null or empty, cut to kTitleMax. Example: a 280-character parent title gives 289
    // characters, which are cut to 280.
    int Open(HWND dialog) override
    {
        // One more than kTitleMax leaves room for the null, so GetWindowTextA can copy up to
        // kTitleMax characters.
        char parentTitle[kTitleMax + 1] = {};
        const bool named = itemName && *itemName;
        if (!named && parent)
            GetWindowTextA(parent, parentTitle, sizeof parentTitle);
        std::string title = std::string("Presets: ") + (named ? itemName : parentTitle);
        if (title.size() > kTitleMax)
            title.resize(kTitleMax);
        SetWindowTextA(dialog, title.c_str());
        presets = PresetsOfPort(db, portId, 1);
        return presets != nullptr;
    }
    void Close() override
    {
        if (presets)
            presets->Release();
        // Cleared after the release, so a second Close does nothing.
        presets = nullptr;
    }
    SDBNOTE *Next(SDBNOTE *prev, uint32_t &id, char *&name) override
    {
        // Valid only after Open succeeded; Fill is not reached otherwise.
        return presets->GetNext(prev, id, name);
    }
    int Save(uint32_t replaced, const char *name) override
    {
        return presets->Save(item, context, replaced, name);
    }
    int Delete(uint32_t id) override { return presets->Delete(id); }
    int Choose(uint32_t id) override { return presets->Recall(item, context, id); }
    std::string ListNotOpened() const override
    {
        return std::string("The presets of ") + (itemName && *itemName ? itemName : "this port") +
               " cannot be listed.";
    }
    const char *WhyListNotOpened() const override { return "Its port is not in the database."; }
    const char *WhyNotStored() const override { return "Its settings could not be had."; }
    const char *ChosenVerb() const override { return "recalled"; }
    const char *WhyNotChosen() const override
    {
        return "The output or effect did not take its state (a preset is recalled only on the one it "
               "was stored for).";
    }

    // Set by RunPresetChooser before the dialog runs; item and context go unchanged to Save and
    // Recall.
    uint32_t portId = 0;
    void *item = nullptr;
    void *context = nullptr;
    const char *itemName = nullptr;
    HWND parent = nullptr;
    ITembriPreset *presets = nullptr;
};

// ---- templates

class TemplateChooser final : public NameChooser {
public:
    TemplateChooser(HINSTANCE resources, CTembriDB *db)
        : NameChooser(resources, db, IDC_TEMPLATE_STORE, IDC_TEMPLATE_DELETE, IDS_DB_REPLACE_TEMPLATE,
                      IDS_DB_DELETE_TEMPLATE, "template")
    {
    }
    // Frees only a block still held: RunTemplateChooser clears data when it hands the block back.
    ~TemplateChooser() override { std::free(data); }
    int Open(HWND dialog) override
    {
        static const char *const titles[] = {"New Song Templates", "SongTract Templates", "SysEx Templates"};
        // An unknown type returns 0 before titles is indexed and before any list object is made.
        switch (type) {
        case ITembriTemplate::TT_NEWSONG:
            templates = db->GetITembriTemplateNewSong(1);
            break;
        case ITembriTemplate::TT_SONGTRACT:
            templates = db->GetITembriTemplateSongTract(1);
            break;
        case ITembriTemplate::TT_SYSEX:
            templates = db->GetITembriTemplateSysEx(1);
            break;
        default:
            return 0;
        }
        SetWindowTextA(dialog, titles[type]);
        return templates != nullptr;
    }
    void Close() override
    {
        if (templates)
            templates->Release();
        templates = nullptr;
    }
    SDBNOTE *Next(SDBNOTE *prev, uint32_t &id, char *&name) override
    {
        return templates->GetNext(prev, id, name);
    }
    // The stored template gets the data block the dialog holds. It is
    // written whole beside the template it replaces (whose name it takes),
    // which goes only then: a failure leaves that one as it was.
    int Save(uint32_t replaced, const char *name) override
    {
        // The new record is always made fresh, and its id comes back in stored. Example: replacing
        // 7, the new record gets 12; if SetData on 12 or deleting 7 fails, 12 is deleted and 7
        // stays.
        uint32_t stored = kNoReplace;
        if (!templates->Save(song, kNoReplace, name, &stored))
            return 0;
        // With no data block held, SetData is not called.
        if ((data && !templates->SetData(stored, data, size)) ||
            (replaced != kNoReplace && !templates->Delete(replaced))) {
            templates->Delete(stored);
            return 0;
        }
        return 1;
    }
    int Delete(uint32_t id) override { return templates->Delete(id); }
    // With no callback the choice goes ahead; otherwise the callback's answer for argument
    // decides.
    int Allowed() override { return !callback || callback(argument); }
    std::string ListNotOpened() const override { return "The templates cannot be listed."; }
    const char *WhyListNotOpened() const override
    {
        // A type past TT_SYSEX is taken as the kind Open refused; any other failure is a null list
        // object, put down to memory.
        return type > ITembriTemplate::TT_SYSEX ? "The program asked for an unknown kind of template."
                                                : "There is not enough memory.";
    }
    const char *WhyNotStored() const override { return "The song's set-up could not be had."; }
    const char *ChosenVerb() const override { return "loaded"; }
    const char *WhyNotChosen() const override { return "The song did not take it."; }
    // Loads the template and takes its data block in place of the one held.
    int Choose(uint32_t id) override
    {
        // The held block is replaced whatever Load returned: by the template's block, or by none
        // when GetData fails. The old block is freed first.
        const int loaded = templates->Load(song, id);
        void *chosen = nullptr;
        uint32_t chosenSize = 0;
        if (!templates->GetData(id, &chosen, &chosenSize))
            chosen = nullptr, chosenSize = 0;
        std::free(data);
        data = chosen;
        size = chosenSize;
        return loaded;
    }

    // One of the TT_ kinds; it picks the list Open asks for and the dialog's title.
    uint32_t type = 0;
    CSong *song = nullptr;
    int (*callback)(uint32_t) = nullptr;
    uint32_t argument = 0;
    // Owned by the chooser while the dialog runs: handed in and back by RunTemplateChooser, and
    // freed by the destructor otherwise.
    void *data = nullptr;
    // Byte size of data; 0 whenever data is null.
    uint32_t size = 0;
    ITembriTemplate *templates = nullptr;
};

} // namespace

INT_PTR RunPresetChooser(HINSTANCE resources, CTembriDB *db, uint32_t portId, void *item, void *context,
                         const char *itemName, HWND parent)
{
    // A null database returns IDCANCEL without showing anything, as a cancel would.
    if (!db)
        return IDCANCEL;
    PresetChooser chooser(resources, db);
    chooser.portId = portId;
    chooser.item = item;
    chooser.context = context;
    chooser.itemName = itemName;
    chooser.parent = parent;
    return RunChooser(chooser, IDD_DB_PRESETS, parent);
}

INT_PTR RunTemplateChooser(HINSTANCE resources, CTembriDB *db, uint32_t type, CSong *song,
                           int (*callback)(uint32_t), uint32_t argument, void **data, uint32_t *size)
{
    if (!db)
        return IDCANCEL;
    TemplateChooser chooser(resources, db);
    chooser.type = type;
    chooser.song = song;
    chooser.callback = callback;
    chooser.argument = argument;
    // data and size count only together: with either one null, the chooser starts without a block,
    // returns none, and frees any block it loaded.
    if (data && size) {
        chooser.data = *data;
        // A null block gets size 0 whatever *size said.
        chooser.size = *data ? *size : 0;
    }
    const INT_PTR result = RunChooser(chooser, IDD_DB_TEMPLATES, nullptr);
    if (data && size) {
        *data = chooser.data;
        *size = chooser.size;
        // Ownership has gone back to the caller, so the destructor must not free the block.
        chooser.data = nullptr;
    }
    return result;
}

} // namespace Quorvane
