// Dropping MIDI files, a file path or Standard MIDI File data on the
// patterns view adds them to the library under new numbered names. Only
// what reads as a Standard MIDI File joins: anything else refuses the whole
// drop, named. The drop reports an effect only when every copy succeeded,
// so a source that moves deletes nothing that did not arrive; the copies of
// a drop that failed part-way are taken out again, and the user is told
// which fill failed, where, and why.
#include "plugin/fill/panel/patterns_view.h"

#include "plugin/fill/library/pattern_path.h"
#include "plugin/fill/panel/patterns_view_parts.h"
#include "plugin/framework/midi/smf_chunks.h"

#include "base/message_box.h"
#include "base/safe_file.h"
#include "base/string_stream.h"
#include "base/system_error_text.h"

#include <shellapi.h>

#include <algorithm>
#include <cstdio>

namespace Quorvane {

namespace {

UINT smfFormat()
{
    static const UINT format = RegisterClipboardFormatA("Standard MIDI File");
    return format;
}

UINT fileNameFormat()
{
    static const UINT format = RegisterClipboardFormatA("FileName");
    return format;
}

UINT wideFileNameFormat()
{
    static const UINT format = RegisterClipboardFormatA("FileNameW");
    return format;
}

bool offers(IDataObject *data, UINT format)
{
    FORMATETC wanted{static_cast<CLIPFORMAT>(format), nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    return data && data->QueryGetData(&wanted) == S_OK;
}

// The global memory of a format as bytes; false when it is not there.
bool readFormat(IDataObject *data, UINT format, std::string &bytes)
{
    FORMATETC wanted{static_cast<CLIPFORMAT>(format), nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM medium{};
    if (!data || data->GetData(&wanted, &medium) != S_OK)
        return false;
    bool read = false;
    if (medium.tymed == TYMED_HGLOBAL && medium.hGlobal) {
        if (const void *memory = GlobalLock(medium.hGlobal)) {
            bytes.assign(static_cast<const char *>(memory), GlobalSize(medium.hGlobal));
            GlobalUnlock(medium.hGlobal);
            read = true;
        }
    }
    ReleaseStgMedium(&medium);
    return read;
}

// Why a dropped path cannot be read as a file name of this program (which
// opens files by ANSI paths shorter than MAX_PATH); empty when it can.
std::string refusalOfPath(size_t length)
{
    if (length >= MAX_PATH)
        return "Its path is longer than " + std::to_string(MAX_PATH - 1) + " characters.";
    return std::string();
}

// A wide path as this program's code page holds it; refusal says why when
// it cannot (too long, or characters the code page lacks) and the path is
// then only for the message.
std::string narrowPath(const std::wstring &wide, std::string &refusal)
{
    const int length = WideCharToMultiByte(CP_ACP, 0, wide.c_str(), static_cast<int>(wide.size()), nullptr, 0,
                                           nullptr, nullptr);
    std::string path(static_cast<size_t>(std::max(length, 0)), '\0');
    BOOL lost = FALSE;
    if (length > 0 && WideCharToMultiByte(CP_ACP, 0, wide.c_str(), static_cast<int>(wide.size()), path.data(),
                                          length, nullptr, &lost) != length)
        path.clear();
    refusal = refusalOfPath(path.size());
    if (refusal.empty() && (lost || path.empty()))
        refusal = "Its path holds characters this system's code page cannot show.";
    return path;
}

// The dropped files: a file list, or one path. A path that cannot be read
// whole, or a file that is no Standard MIDI File, is refused: it goes into
// refused with why ("path\nwhy" each).
std::vector<std::string> droppedFiles(IDataObject *data, std::vector<std::string> &refused)
{
    std::vector<std::string> files;
    const auto take = [&](const std::string &path, std::string refusal) {
        if (refusal.empty())
            refusal = whyNotSmfFile(path);
        if (refusal.empty())
            files.push_back(path);
        else
            refused.push_back("\"" + path + "\"\n" + refusal);
    };
    FORMATETC list{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM medium{};
    if (data->GetData(&list, &medium) == S_OK) {
        HDROP drop = static_cast<HDROP>(medium.hGlobal);
        const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
        for (UINT i = 0; i < count; ++i) {
            std::wstring wide(DragQueryFileW(drop, i, nullptr, 0), L'\0');
            if (wide.empty() ||
                DragQueryFileW(drop, i, wide.data(), static_cast<UINT>(wide.size() + 1)) != wide.size())
                continue;
            std::string refusal;
            const std::string path = narrowPath(wide, refusal);
            take(path, refusal);
        }
        ReleaseStgMedium(&medium);
        return files;
    }
    std::string bytes;
    if (readFormat(data, fileNameFormat(), bytes)) {
        // Up to its terminator; without one, the block's end.
        const std::string path = bytes.substr(0, bytes.find('\0'));
        take(path, refusalOfPath(path.size()));
    } else if (readFormat(data, wideFileNameFormat(), bytes)) {
        std::wstring wide(reinterpret_cast<const wchar_t *>(bytes.data()), bytes.size() / sizeof(wchar_t));
        wide = wide.substr(0, wide.find(L'\0'));
        std::string refusal;
        const std::string path = narrowPath(wide, refusal);
        take(path, refusal);
    }
    return files;
}

// "%03d.mid" with the smallest number whose file cannot be opened there.
std::string freeNumberedName(const std::string &folder)
{
    for (int n = 1; n < 1000000; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "%03d.mid", n);
        HANDLE file = CreateFileA((folder + "\\" + name).c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
        if (file == INVALID_HANDLE_VALUE)
            return name;
        CloseHandle(file);
    }
    return std::string();
}

constexpr const char *kNoFreeName = "Every numbered name up to 999999.mid is taken there.";

// Why a dropped file could not be copied to copy: its name taken since it
// was found free, or what keeps the folder from taking a file.
std::string whyNotCopied(const std::string &copy, DWORD error)
{
    if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS)
        return "Its new name \"" + copy.substr(copy.find_last_of('\\') + 1) +
               "\" is taken there: a file of that name was made meanwhile, or another program holds it.";
    return WhyNotWritten(copy, error);
}

// Deletes the copies a failed drop made before it failed; says what became
// of them.
std::string takeOut(const std::vector<std::string> &copies)
{
    std::string kept;
    for (const std::string &copy : copies)
        if (!DeleteFileA(copy.c_str()))
            kept += "\n\"" + copy + "\": " + FileErrorText(GetLastError());
    if (!kept.empty())
        return "These copies of the drop's fills could not be taken out again:" + kept;
    return copies.empty() ? "Nothing was added." : "The fills copied before it were taken out again.";
}

} // namespace

class PatternsView::DropTarget final : public IDropTarget {
public:
    explicit DropTarget(PatternsView &view) : view_(view) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void **out) override
    {
        if (!out)
            return E_POINTER;
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDropTarget)) {
            *out = static_cast<IDropTarget *>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&count_)); }
    ULONG STDMETHODCALLTYPE Release() override
    {
        const LONG left = InterlockedDecrement(&count_);
        if (left == 0)
            delete this;
        return static_cast<ULONG>(left);
    }

    HRESULT STDMETHODCALLTYPE DragEnter(IDataObject *data, DWORD keys, POINTL at, DWORD *effect) override
    {
        acceptable_ = offers(data, CF_HDROP) || offers(data, smfFormat()) || offers(data, fileNameFormat()) ||
                      offers(data, wideFileNameFormat());
        return DragOver(keys, at, effect);
    }
    HRESULT STDMETHODCALLTYPE DragOver(DWORD keys, POINTL at, DWORD *effect) override
    {
        if (!effect)
            return E_POINTER;
        std::string folder;
        *effect = acceptable_ && targetFolder(at, folder) ? effectOf(keys, *effect) : DROPEFFECT_NONE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE DragLeave() override
    {
        acceptable_ = false;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Drop(IDataObject *data, DWORD keys, POINTL at, DWORD *effect) override
    {
        if (!effect)
            return E_POINTER;
        std::string folder;
        const DWORD taken = effectOf(keys, *effect);
        const bool placed = taken != DROPEFFECT_NONE && acceptable_ && targetFolder(at, folder) &&
                            view_.dropInto(data, folder);
        acceptable_ = false;
        *effect = placed ? taken : DROPEFFECT_NONE;
        return S_OK;
    }

private:
    // Copy while Ctrl is held, else move; only what the source offers (a
    // move the source did not offer could still delete its file, a copy
    // the user asked for must not become a move). A move is fine: the
    // dropped files are copied into the library before it is answered.
    static DWORD effectOf(DWORD keys, DWORD allowed)
    {
        if (keys & MK_CONTROL)
            return allowed & DROPEFFECT_COPY;
        if (allowed & DROPEFFECT_MOVE)
            return DROPEFFECT_MOVE;
        return allowed & DROPEFFECT_COPY;
    }
    bool targetFolder(POINTL at, std::string &folder) const
    {
        POINT client{at.x, at.y};
        ScreenToClient(view_.handle(), &client);
        return view_.dropFolderAt(client, folder);
    }

    PatternsView &view_;
    LONG count_ = 1;
    bool acceptable_ = false;
};

IDropTarget *PatternsView::newDropTarget()
{
    return new DropTarget(*this);
}

IDropTarget *PatternsView::dropTarget() const
{
    return dropTarget_;
}

bool PatternsView::dropFolderAt(POINT client, std::string &folder) const
{
    if (!tree_ || !tree_->handle())
        return false;
    const auto inside = [&client, this](HWND window, POINT &local) {
        RECT area{};
        GetWindowRect(window, &area);
        MapWindowPoints(nullptr, handle(), reinterpret_cast<POINT *>(&area), 2);
        local = {client.x - area.left, client.y - area.top};
        return PtInRect(&area, client) != FALSE;
    };
    POINT local{};
    if (inside(tree_->handle(), local)) {
        TVHITTESTINFO hit{};
        hit.pt = local;
        HTREEITEM item = TreeView_HitTest(tree_->handle(), &hit);
        if (!item)
            return false;
        folder = folderOfItem(item);
    } else if (inside(list_->handle(), local)) {
        if (!TreeView_GetSelection(tree_->handle()))
            return false;
        folder = selectedFolder();
    } else {
        return false;
    }
    // A volume file is not changed one pattern at a time.
    return !isInVolume(folder);
}

bool PatternsView::dropInto(IDataObject *data, const std::string &folder)
{
    const std::string target = absoluteFolder(folder);
    std::string added;
    std::string bytes;
    // The view is not used after a refusal's message: it may be gone.
    const auto refuse = [this](const std::string &text) {
        showMessageBox(handle(), text.c_str(), "Grindelvosket", MB_OK | MB_ICONSTOP);
        return false;
    };
    if (readFormat(data, smfFormat(), bytes)) {
        stringStream in(bytes);
        if (!readsAsSmf(in))
            return refuse(std::string("The dropped MIDI data could not be added to the patterns:\n") +
                          kNotSmfFile);
        added = freeNumberedName(target);
        if (added.empty())
            return refuse("The dropped MIDI data could not be added to the patterns in\n\"" + target +
                          "\":\n" + kNoFreeName);
        const std::string path = target + "\\" + added;
        std::string why;
        {
            SafeFileWriter out(path);
            if (out.writeBytes(bytes.data(), static_cast<uint32_t>(bytes.size())) != bytes.size() ||
                !out.commit())
                why = out.why();
        }
        if (!why.empty())
            return refuse("The dropped MIDI data could not be added to the patterns as\n\"" + path + "\":\n" +
                          why);
    } else {
        std::vector<std::string> refused;
        const std::vector<std::string> files = droppedFiles(data, refused);
        if (!refused.empty()) {
            // Nothing of a drop lands when a part of it cannot.
            std::string text = "These files could not be added to the patterns:";
            for (const std::string &file : refused)
                text += "\n" + file;
            return refuse(text);
        }
        if (files.empty())
            return false;
        std::vector<std::string> copies;
        for (const std::string &file : files) {
            const std::string name = freeNumberedName(target);
            const std::string copy = target + "\\" + name;
            // CopyFile never replaces: a name taken meanwhile fails the copy.
            if (name.empty() || !CopyFileA(file.c_str(), copy.c_str(), TRUE)) {
                const std::string why = name.empty() ? kNoFreeName : whyNotCopied(copy, GetLastError());
                // A drop that fails part-way leaves the library as it was.
                const std::string after = takeOut(copies);
                return refuse("The dropped fill\n\"" + file +
                              "\"\ncould not be added to the patterns in\n\"" + target + "\":\n" + why +
                              "\n" + after);
            }
            copies.push_back(copy);
            added = name;
        }
    }
    rescan();
    choosePattern(canonicalPatternFolder(folder), added);
    return true;
}

} // namespace Quorvane
