/*
 * Carries out the parts window's file and clipboard commands and turns each failure into a single
 * message for the user. Every read or write of the parts goes through a WatchedStore wrapped
 * around the host. It passes each call on and notes the first drummer that refused or lacked a
 * state, or a part without drummers, so a drummer is blamed before the file. Open, drop and paste
 * stop playback, load through the part_files functions, and then call partsLoaded whether or not
 * the load worked. Save writes through SafeFileStorage and names the file only after Commit
 * succeeds. Copy hands the clipboard a PartRenderer, which writes the current part only when
 * called with the part format.
 */
#include "app/files/part_commands.h"

#include "app/parts_song.h"
#include "app/program_messages.h"
#include "app/files/result_transfer.h"
#include "app/files/safe_file_storage.h"
#include "base/system_error_text.h"
#include "data/storage.h"
#include "plugin/framework/plugin/drummer_transfer.h"

#include <cctype>
#include <optional>

namespace Quorvane {

namespace {

// The parts as a file command sees them, noting the first drummer that
// refused its state (a load) or had none to give (a save), or a part
// without drummers: why the command failed when the file is not to blame.
class WatchedStore final : public PartStore {
public:
    // The saving flag chooses which failures are noted: missing or empty states while saving,
    // refused states while loading.
    WatchedStore(PartStore &store, bool saving) : store_(store), saving_(saving) {}

    int32_t partLength(int part) override { return store_.partLength(part); }
    void setPartLength(int part, int32_t measures) override { store_.setPartLength(part, measures); }
    float tempo() override { return store_.tempo(); }
    void setTempo(float beatsPerMinute) override { store_.setTempo(beatsPerMinute); }
    // A restore calls this for each drummer that refused its own earlier state. Besides passing
    // the call on, it collects "role of part N" names, comma-separated, for afterRefusal, and
    // counts them so the text can choose between "it" and "each".
    void notPutBack(int part, int element) override
    {
        store_.notPutBack(part, element);
        notBack_ += std::string(notBack_.empty() ? "" : ", ") + DrummerRoleName(element) + " of part " +
                    std::to_string(part + 1);
        ++notBackCount_;
    }
    // Each part's states are wrapped in a Watched built in place in states_[part], without
    // allocating; a later call for the same part replaces that wrapper. A part without drummers
    // becomes the noted reason and yields null, as the inner store did.
    PartStates *states(int part) override
    {
        PartStates *inner = store_.states(part);
        if (!inner) {
            note("Part " + std::to_string(part + 1) + " has no drummers.");
            return nullptr;
        }
        states_[part].emplace(*inner, *this, part);
        return &*states_[part];
    }

    // Empty when no drummer was to blame.
    const std::string &why() const { return why_; }
    // What became of the parts (or the one part) after a refused load.
    std::string afterRefusal(bool onePart) const
    {
        // For example, one drummer refused during a style load: "The parts are as they were, but
        // for <role> of part 2: it refused its own earlier state and may not play as before."
        const std::string asBefore = onePart ? "The part is as it was" : "The parts are as they were";
        if (notBack_.empty())
            return asBefore + ".";
        return asBefore + ", but for " + notBack_ + ": " + (notBackCount_ == 1 ? "it" : "each") +
               " refused its own earlier state and may not play as before.";
    }

private:
    class Watched final : public PartStates {
    public:
        Watched(PartStates &inner, WatchedStore &store, int part) : inner_(inner), store_(store), part_(part)
        {
        }
        bool isActive(int element) override { return inner_.isActive(element); }
        void setActive(int element, bool active) override { inner_.setActive(element, active); }
        bool saveState(int element, std::string &state) override
        {
            const bool saved = inner_.saveState(element, state);
            // A save that succeeds but gives an empty string also counts as having no state,
            // because saveDrummers rejects an empty state.
            if (store_.saving_ && (!saved || state.empty()))
                store_.noteDrummer(part_, element, "had no state to store");
            return saved;
        }
        bool loadState(int element, const std::string &state) override
        {
            const bool loaded = inner_.loadState(element, state);
            // Only loads are watched here, so the refusals a restore meets are reported through
            // notPutBack instead.
            if (!store_.saving_ && !loaded)
                store_.noteDrummer(part_, element, "refused the state stored for it");
            return loaded;
        }

    private:
        PartStates &inner_;
        WatchedStore &store_;
        int part_;
    };

    // Only the first reason is kept; later notes leave it unchanged, so the message names the
    // earliest failure.
    void note(const std::string &why)
    {
        if (why_.empty())
            why_ = why;
    }
    void noteDrummer(int part, int element, const char *what)
    {
        std::string name = DrummerRoleName(element);
        // Capitalises the role name so that it can begin the sentence.
        name[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
        note(name + " of part " + std::to_string(part + 1) + " " + what + ".");
    }

    PartStore &store_;
    bool saving_;
    std::string why_;
    std::string notBack_;
    int notBackCount_ = 0;
    // One optional wrapper per part, indexed by part number, gives states() a pointer that lives
    // as long as this store.
    std::optional<Watched> states_[kPartCount];
};

// The message, then the file, why, and what became of the parts or the
// disk.
std::string fileFailureText(int message, PartFileKind kind, const std::string &path, const std::string &why,
                            const std::string &after)
{
    // The result is laid out as: message text, blank line, "Style file: <path>" or "Part file:
    // <path>", then the reason, then what became of the parts or the disk, each on its own line.
    return std::string(ProgramMessageText(message)) + "\n\n" +
           (kind == PartFileKind::Style ? "Style file: " : "Part file: ") + path + "\n" + why + "\n" + after;
}

// Why a file that opened did not load, when no drummer refused: the other
// kind of file, no file of the program's, or one damaged.
std::string unreadableFileReason(const std::string &path, PartFileKind kind)
{
    // Reopens the file on its own handle and reads only its first four bytes; if the read fails,
    // magic stays zero.
    uint32_t magic = 0;
    {
        CFileStorage file(path.c_str(), "rb");
        file.GetBuffer(&magic, 4, 4);
    }
    const bool style = kind == PartFileKind::Style;
    // A file starting with the other kind's magic was opened with the wrong command.
    if (magic == (style ? kPartFileMagic : kStyleFileMagic))
        return style ? "It is a part file of one part: open it with File > Open Part..."
                     : "It is a style file of twelve parts: open it with File > Open Style...";
    // A file matching neither magic is not a file of this program. A file that passes this check
    // had the expected header, so its content is at fault.
    if (magic != (style ? kStyleFileMagic : kPartFileMagic))
        return style ? "It is no style file: it does not begin with \"QN32\"."
                     : "It is no part file: it does not begin with \"QN31\".";
    return "The file is damaged: it ends early or holds a value out of range.";
}

// The names, one a line, the first ten of them.
std::string nameLines(const std::vector<std::string> &names)
{
    // For example, thirteen names give ten lines followed by "and 3 more".
    constexpr size_t kNamed = 10;
    std::string text;
    for (size_t i = 0; i < names.size() && i < kNamed; ++i)
        text += names[i] + "\n";
    if (names.size() > kNamed)
        text += "and " + std::to_string(names.size() - kNamed) + " more\n";
    return text;
}

// That the count of files named are no parts or styles.
std::string noPartOrStyleText(size_t count)
{
    return std::string(count == 1 ? "It is no" : "None of them is a") +
           " part file (.qnp, .qn3) or style file (.qns, .qn3x12)";
}

// What was dropped when none of it is a part or style: "Invalid file(s)."
// (515) and the names.
std::string invalidDropText(const std::vector<std::string> &names)
{
    return std::string(ProgramMessageText(MsgInvalidFiles)) + "\n\n" + nameLines(names) +
           noPartOrStyleText(names.size()) + ": nothing was opened.";
}

// The files dropped beside the one opened (or tried), under a heading that
// says they were not opened, each kind with why: one part or style opens
// at a time, and files of other kinds are no parts or styles.
std::string unopenedDropText(const std::vector<std::string> &names, int opened)
{
    // Sorts every name except the one at index opened into recognised part or style files and
    // files of other kinds. The first group went unopened only because a drop opens a single file.
    std::vector<std::string> parts, others;
    for (size_t i = 0; i < names.size(); ++i)
        if (static_cast<int>(i) != opened)
            (KindOfFileName(names[i]) == PartFileKind::None ? others : parts).push_back(names[i]);
    // Uses the singular heading only when exactly one other file was dropped.
    std::string text = parts.size() + others.size() == 1 ? "This dropped file was not opened:"
                                                         : "These dropped files were not opened:";
    if (!parts.empty())
        text += "\n\n" + nameLines(parts) + "A drop opens one part or style file, the first: \"" +
                names[opened] + "\".";
    if (!others.empty())
        text += "\n\n" + nameLines(others) + noPartOrStyleText(others.size()) + ".";
    return text;
}

// A path that was already given, from the command line or a drop, skips the dialog. After a cancel
// the path is empty and false is returned. The dialog's folder is stored back only when a file was
// chosen.
bool chosen(PartFileHost &host, PartFileKind kind, bool save, std::string &path)
{
    if (!path.empty())
        return true;
    std::string folder = host.fileFolder();
    path = ChoosePartFile(host.owner(), kind, save, folder);
    if (path.empty())
        return false;
    host.setFileFolder(folder);
    return true;
}

// Renders the current part for the clipboard when it asks.
class PartRenderer final : public FormatRenderer {
public:
    explicit PartRenderer(PartFileHost &host) : host_(host) {}
    HGLOBAL render(UINT format) override
    {
        if (format != PartClipboardFormat())
            return nullptr;
        CMemStorage storage(1024);
        // The store watches for saves, so a drummer without a state becomes the reason shown.
        WatchedStore watched(host_, true);
        if (!SaveClipboardPart(storage, watched, host_.currentPart())) {
            const std::string why = watched.why().empty() ? "The part cannot be written." : watched.why();
            ShowProgramText(std::string(ProgramMessageText(MsgCantSaveStyle)) + "\n\n" + why +
                                "\nNothing was copied. " + kClipboardEmptiedText,
                            host_.owner());
            return nullptr;
        }
        // When no global memory can be made, the no-memory message is shown and null is returned.
        HGLOBAL global = GlobalFromStorage(storage);
        if (!global)
            ShowProgramMessage(MsgNoMemory, host_.owner());
        return global;
    }

private:
    PartFileHost &host_;
};

// Reads the part or style file into the parts; what went wrong, for the
// user, or empty when it opened.
std::string openPartFile(PartFileHost &host, PartFileKind kind, const std::string &path)
{
    const bool style = kind == PartFileKind::Style;
    // Playback stops before any part state changes.
    host.stopPlayback();
    bool loaded = false;
    std::string why;
    std::string after;
    {
        // This scope closes the file and drops the watchers before partsLoaded runs.
        WatchedStore watched(host, false);
        CFileStorage file(path.c_str(), "rb");
        if (!file.IsOpen()) {
            // GetLastError is read straight after the failed open, before another call can
            // overwrite it.
            why = FileErrorText(GetLastError());
        } else {
            loaded = style ? LoadStyleFile(file, watched) : LoadPartFile(file, watched, host.currentPart());
            if (!loaded)
                why = !watched.why().empty() ? watched.why() : unreadableFileReason(path, kind);
        }
        // Also computed when the file did not open; with no refusals it reads "The parts are as
        // they were."
        after = watched.afterRefusal(false);
    }
    // Runs after a failed load as well, because a rollback may already have changed lengths,
    // states or tempo.
    host.partsLoaded();
    if (!loaded)
        return fileFailureText(style ? MsgCantLoadStyleSet : MsgCantLoadStyle, kind, path, why, after);
    host.fileNamed(path);
    return {};
}

} // namespace

bool SavePartCommand(PartFileHost &host, PartFileKind kind, std::string path)
{
    const bool style = kind == PartFileKind::Style;
    // engineAnswers is passed true because a save reads the parts.
    if (!chosen(host, kind, true, path) || !host.engineAnswers(true))
        return false;
    bool saved;
    std::string why;
    {
        WatchedStore watched(host, true);
        SafeFileStorage file(path);
        // The save needs all three steps: the file opened, the full content written, then Commit.
        // A failed write short-circuits, so Commit is never called.
        saved = file.IsOpen() &&
                (style ? SaveStyleFile(file, watched) : SavePartFile(file, watched, host.currentPart())) &&
                file.Commit();
        if (!saved)
            why = !watched.why().empty() ? watched.why() : WhyNotWritten(path, file.Error());
    }
    if (!saved) {
        ShowProgramText(fileFailureText(style ? MsgCantSaveStyleSet : MsgCantSaveStyle, kind, path, why,
                                        "Nothing on the disk changed."),
                        host.owner());
        return false;
    }
    host.fileNamed(path);
    return true;
}

bool OpenPartCommand(PartFileHost &host, PartFileKind kind, std::string path)
{
    if (!chosen(host, kind, false, path) || !host.engineAnswers(false))
        return false;
    // A non-empty text means the open failed, and it is already the complete message.
    const std::string failure = openPartFile(host, kind, path);
    if (!failure.empty())
        ShowProgramText(failure, host.owner());
    return failure.empty();
}

bool OpenDroppedFiles(PartFileHost &host, const std::vector<std::string> &names)
{
    // A negative index means that no dropped name was recognised as a part or style.
    const int first = FirstKnownFile(names);
    if (first < 0) {
        ShowProgramText(invalidDropText(names), host.owner());
        return false;
    }
    // One box at most: why the file tried did not open, then the others.
    std::string told = openPartFile(host, KindOfFileName(names[first]), names[first]);
    const bool opened = told.empty();
    // For example, if the first file fails and two others were dropped, the failure text, a blank
    // line and the list of unopened files appear together in one box. On success the box shows
    // only the list.
    if (names.size() > 1)
        told += (opened ? "" : "\n\n") + unopenedDropText(names, first);
    if (!told.empty())
        ShowProgramText(told, host.owner());
    return opened;
}

bool CopyPartCommand(PartFileHost &host)
{
    PartRenderer renderer(host);
    // Only S_OK counts as copied. Another success code shows no message but still returns false.
    const HRESULT copied = CopyToClipboard(renderer, {PartClipboardFormat()});
    if (FAILED(copied))
        ShowProgramText(ClipboardFailureText(copied), host.owner());
    return copied == S_OK;
}

bool PartOnClipboard()
{
    return IsClipboardFormatAvailable(PartClipboardFormat()) != FALSE;
}

bool PastePartCommand(PartFileHost &host)
{
    if (!PartOnClipboard())
        return false;
    std::string bytes;
    CMemStorage storage(1024);
    // Each step must succeed. The clipboard bytes are copied into memory storage, which is rewound
    // before the part is read from it.
    bool loaded = DrummerTransfer::readClipboard(PartClipboardFormat(), bytes) &&
                  storage.PutBuffer(bytes.data(), static_cast<long>(bytes.size())) && storage.SetPos(0) == 0;
    // These defaults stand when the clipboard bytes could not be fetched, in which case the parts
    // were never touched.
    std::string why = "The clipboard's part cannot be read.";
    std::string after = "The part is as it was.";
    if (loaded) {
        host.stopPlayback();
        Sleep(100);
        WatchedStore watched(host, false);
        loaded = LoadClipboardPart(storage, watched, host.currentPart());
        host.partsLoaded();
        // The reason is computed even after a successful load, but it is shown only on failure.
        why = !watched.why().empty() ? watched.why() : "The clipboard's part is damaged.";
        after = watched.afterRefusal(true);
    }
    if (!loaded)
        ShowProgramText(std::string(ProgramMessageText(MsgCantLoadStyle)) + "\n\n" + why + "\n" + after,
                        host.owner());
    return loaded;
}

} // namespace Quorvane
