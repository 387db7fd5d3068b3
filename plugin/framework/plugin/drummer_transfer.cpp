/*
 * Hands a drummer's content to other programs over OLE: copied to and pasted from the clipboard,
 * and dragged out as a file. Copying asks the Source for its snapshot and its Standard MIDI File
 * render, keeps both byte strings in a data object that makes a fresh global block each time a
 * receiver asks, then sets and flushes the clipboard. Pasting reads the snapshot format back
 * through readClipboard and hands it to loadSnapshot. Dragging out writes the render to a file in
 * the temporary folder, offers a CF_HDROP list naming it and runs dragCopy, which calls the test
 * hook when one is set and DoDragDrop otherwise. Each failure is turned into text for the user.
 */
#include "plugin/framework/plugin/drummer_transfer.h"

#include "base/message_box.h"
#include "base/safe_file.h"
#include "base/string_stream.h"
#include "base/system_error_text.h"
#include "plugin/framework/plugin/com_object.h"

#include <ole2.h>
#include <shlobj.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>

namespace Quorvane::DrummerTransfer {

namespace {

// Used both to ask the clipboard for a format and to list the formats offered, so both sides
// describe the same request: content aspect, the whole data (lindex -1), in global memory.
FORMATETC formatOf(UINT format)
{
    FORMATETC f{};
    f.cfFormat = static_cast<CLIPFORMAT>(format);
    f.dwAspect = DVASPECT_CONTENT;
    f.lindex = -1;
    f.tymed = TYMED_HGLOBAL;
    return f;
}

// Makes a global memory block of a format each time a receiver asks; a
// receiver gets its own block.
class RenderingDataObject : public com::SingleInterfaceObject<IDataObject> {
public:
    RenderingDataObject(std::vector<UINT> formats, RenderFormat render)
        : formats_(std::move(formats)), render_(std::move(render))
    {
    }

    // Each call renders a new block and hands it over; with pUnkForRelease null, the receiver's
    // ReleaseStgMedium frees it with GlobalFree.
    HRESULT STDMETHODCALLTYPE GetData(FORMATETC *format, STGMEDIUM *medium) override
    {
        if (!format || !medium)
            return E_POINTER;
        if (!offers(format))
            return DV_E_FORMATETC;
        // A render that returns null reaches the receiver as E_FAIL, though offers has already
        // accepted the format.
        HGLOBAL global = render_(format->cfFormat);
        if (!global)
            return E_FAIL;
        medium->tymed = TYMED_HGLOBAL;
        medium->hGlobal = global;
        medium->pUnkForRelease = nullptr;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC *, STGMEDIUM *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC *format) override
    {
        if (!format)
            return E_POINTER;
        return offers(format) ? S_OK : DV_E_FORMATETC;
    }
    // Reports the given format as already canonical, with no target device.
    HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC *, FORMATETC *out) override
    {
        if (!out)
            return E_POINTER;
        out->ptd = nullptr;
        return DATA_S_SAMEFORMATETC;
    }
    HRESULT STDMETHODCALLTYPE SetData(FORMATETC *, STGMEDIUM *, BOOL) override { return E_NOTIMPL; }
    // Only the get direction is enumerated; the list is rebuilt from formats_ on each call, in the
    // order given at construction.
    HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD direction, IEnumFORMATETC **out) override
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        if (direction != DATADIR_GET)
            return E_NOTIMPL;
        std::vector<FORMATETC> list;
        for (UINT f : formats_)
            list.push_back(formatOf(f));
        return SHCreateStdEnumFmtEtc(static_cast<UINT>(list.size()), list.data(), out);
    }
    HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC *, DWORD, IAdviseSink *, DWORD *) override
    {
        return OLE_E_ADVISENOTSUPPORTED;
    }
    HRESULT STDMETHODCALLTYPE DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
    HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA **) override { return OLE_E_ADVISENOTSUPPORTED; }

private:
    virtual ~RenderingDataObject() = default;

    // tymed is a bit mask, so a receiver that accepts several media, global memory among them,
    // still matches.
    bool offers(const FORMATETC *format) const
    {
        return (format->tymed & TYMED_HGLOBAL) && format->dwAspect == DVASPECT_CONTENT &&
               std::find(formats_.begin(), formats_.end(), format->cfFormat) != formats_.end();
    }

    std::vector<UINT> formats_;
    RenderFormat render_;
};

// Drops when the left button comes up, gives up on Escape.
class CopyDropSource : public com::SingleInterfaceObject<IDropSource> {
public:
    // Escape is checked first, so it cancels even when the button has just come up.
    HRESULT STDMETHODCALLTYPE QueryContinueDrag(BOOL escape, DWORD keys) override
    {
        if (escape)
            return DRAGDROP_S_CANCEL;
        if (!(keys & MK_LBUTTON))
            return DRAGDROP_S_DROP;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GiveFeedback(DWORD) override { return DRAGDROP_S_USEDEFAULTCURSORS; }

private:
    virtual ~CopyDropSource() = default;
};

bool renderToBytes(Source &source, std::string &bytes)
{
    stringStream out(bytes, 4096);
    return source.renderSmf(out);
}

// Answers failed, telling why where asked.
template <class Why, class Failed> Failed fail(Why *failure, const Why &why, Failed failed)
{
    // A null failure means the caller wants no reason; the answer is returned either way.
    if (failure)
        *failure = why;
    return failed;
}

// Why the clipboard gave no snapshot of the content: held by another
// program, holding something else, or the system's words.
std::string whyNotRead(HRESULT read, const std::string &content)
{
    // These two codes mean the clipboard holds data, but not this format in global memory, so the
    // user is told plainly; any other code gets ClipboardReason's words.
    if (read == DV_E_FORMATETC || read == DV_E_TYMED)
        return "The clipboard holds no " + content + ".";
    return ClipboardReason(read);
}

// With content "fill" and why "W" this reads "Can't paste from the clipboard.", then "W", then
// "The fill is as it was.", one per line.
std::string pasteFailure(const std::string &content, const std::string &why)
{
    return "Can't paste from the clipboard.\n" + why + "\nThe " + content + " is as it was.";
}

std::string dragOutFailure(const std::string &content, const std::string &path, const std::string &why)
{
    return "Can't drag the " + content + " out.\nFile: " + path + "\n" + why;
}

} // namespace

UINT smfFormat()
{
    // Registered on the first call only; the system hands every process the same id for the same
    // name, so other programs see the format as this one.
    static const UINT format = RegisterClipboardFormatA(kSmfFormatName);
    return format;
}

HGLOBAL globalFromBytes(const std::string &bytes)
{
    // Empty bytes still get a one-byte block, zeroed, since a receiver needs a real block; a
    // moveable block is what the clipboard takes.
    HGLOBAL global =
        GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT | GMEM_SHARE, bytes.empty() ? 1 : bytes.size());
    if (!global)
        return nullptr;
    void *data = GlobalLock(global);
    if (!data) {
        GlobalFree(global);
        return nullptr;
    }
    if (!bytes.empty())
        memcpy(data, bytes.data(), bytes.size());
    GlobalUnlock(global);
    return global;
}

bool bytesFromGlobal(HGLOBAL global, std::string &bytes)
{
    // A null handle or a zero-sized block is never locked and reads as false. The size is
    // GlobalSize's, so the bytes span the whole block as allocated.
    const SIZE_T size = global ? GlobalSize(global) : 0;
    const void *data = size ? GlobalLock(global) : nullptr;
    if (!data)
        return false;
    bytes.assign(static_cast<const char *>(data), size);
    GlobalUnlock(global);
    return true;
}

IDataObject *createDataObject(const std::vector<GlobalFormat> &formats)
{
    try {
        // The bytes live in one shared copy that the render function holds, so they outlive this
        // call for as long as the data object lives, and copies of the function share them.
        auto held = std::make_shared<const std::vector<GlobalFormat>>(formats);
        std::vector<UINT> offered;
        for (const GlobalFormat &f : formats)
            offered.push_back(f.format);
        return createRenderingDataObject(std::move(offered), [held](UINT format) -> HGLOBAL {
            for (const GlobalFormat &f : *held)
                if (f.format == format)
                    return globalFromBytes(f.bytes);
            return nullptr;
        });
    } catch (...) {
        return nullptr;
    }
}

IDataObject *createRenderingDataObject(std::vector<UINT> formats, RenderFormat render)
{
    try {
        // The caller owns the reference taken here and gives it up with Release.
        auto *object = new RenderingDataObject(std::move(formats), std::move(render));
        object->AddRef();
        return object;
    } catch (...) {
        return nullptr;
    }
}

namespace {

DragHook &dragHook()
{
    // A function-local static, so the hook exists from its first use.
    static DragHook hook;
    return hook;
}

} // namespace

DragHook setDragHook(DragHook hook)
{
    // The old hook is returned so a test can put it back.
    return std::exchange(dragHook(), std::move(hook));
}

HRESULT dragCopy(IDataObject *data, DWORD *effect)
{
    if (!data)
        return E_POINTER;
    // The hook is copied before it is called, so it stays alive even if it calls setDragHook while
    // running.
    if (const DragHook hook = dragHook()) {
        DWORD done = DROPEFFECT_NONE; // the hook always has a place to answer in
        const HRESULT result = hook(data, &done);
        if (effect)
            *effect = done;
        return result;
    }
    CopyDropSource *dropSource = nullptr;
    try {
        dropSource = new CopyDropSource();
    } catch (...) {
        return E_OUTOFMEMORY;
    }
    // The drop source is held for the whole drag: DoDragDrop returns only once the drag has been
    // dropped or cancelled.
    dropSource->AddRef();
    DWORD done = DROPEFFECT_NONE;
    const HRESULT result = DoDragDrop(data, dropSource, DROPEFFECT_COPY, &done);
    dropSource->Release();
    if (effect)
        *effect = done;
    return result;
}

HRESULT copyToClipboard(Source &source, UINT snapshotFormat)
{
    try {
        std::vector<GlobalFormat> formats;
        std::string snapshot;
        stringStream snapshotOut(snapshot, 4096);
        // Either form may fail on its own; the clipboard then carries whichever worked, and E_FAIL
        // is returned only when neither did.
        if (source.saveSnapshot(snapshotOut))
            formats.push_back({snapshotFormat, std::move(snapshot)});
        std::string smf;
        if (renderToBytes(source, smf))
            formats.push_back({smfFormat(), std::move(smf)});
        if (formats.empty())
            return E_FAIL;
        IDataObject *data = createDataObject(formats);
        if (!data)
            return E_OUTOFMEMORY;
        // OleSetClipboard holds its own reference; flushing has the clipboard take every format's
        // data now and let the object go, so the content remains after this module is unloaded.
        HRESULT result = OleSetClipboard(data);
        if (SUCCEEDED(result))
            result = OleFlushClipboard();
        data->Release();
        return result;
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

bool readClipboard(UINT format, std::string &bytes, HRESULT *failure)
{
    IDataObject *data = nullptr;
    // The clipboard's data object comes with a reference that this function must release, which it
    // does before returning.
    HRESULT result = OleGetClipboard(&data);
    if (FAILED(result) || !data)
        return fail(failure, FAILED(result) ? result : E_FAIL, false);
    FORMATETC wanted = formatOf(format);
    STGMEDIUM medium{};
    result = data->GetData(&wanted, &medium);
    if (SUCCEEDED(result)) {
        // A receiver can answer with a medium other than global memory, which is read as no
        // snapshot.
        if (medium.tymed != TYMED_HGLOBAL)
            result = DV_E_TYMED;
        // An empty or unlockable block reads as no bytes, which no reader
        // takes for its data.
        else if (!bytesFromGlobal(medium.hGlobal, bytes))
            bytes.clear();
        ReleaseStgMedium(&medium);
    }
    data->Release();
    return FAILED(result) ? fail(failure, result, false) : true;
}

bool pasteFromClipboard(Source &source, UINT snapshotFormat, const char *content, std::string *failure)
{
    try {
        std::string bytes;
        HRESULT read = S_OK;
        // read receives the clipboard's answer, which whyNotRead turns into words.
        if (!readClipboard(snapshotFormat, bytes, &read))
            return fail(failure, pasteFailure(content, whyNotRead(read, content)), false);
        stringStream in(bytes);
        // loadSnapshot is all or nothing, so after false the drummer keeps its content.
        if (!source.loadSnapshot(in, true))
            return fail(failure,
                        pasteFailure(content, "The clipboard's " + std::string(content) + " is damaged."),
                        false);
        return true;
    } catch (...) {
        // Any exception here is reported as running out of memory.
        return fail(failure, pasteFailure(content, SystemErrorText(ERROR_NOT_ENOUGH_MEMORY)), false);
    }
}

std::string dragOutPath(const std::string &fileName)
{
    char folder[MAX_PATH + 1] = {};
    // GetTempPathA returns the length without the terminating zero when the path fits, a larger
    // size when it does not and zero on failure; both failures leave fileName alone, relative to
    // the current folder.
    const DWORD length = GetTempPathA(MAX_PATH, folder);
    std::string path = length > 0 && length <= MAX_PATH ? std::string(folder, length) : std::string();
    // For "C:\Temp" (length 7) a backslash is added; "C:\Temp\" is used as it is.
    if (!path.empty() && path.back() != '\\')
        path += '\\';
    return path + fileName;
}

std::string fileDropList(const std::string &path)
{
    DROPFILES header{};
    // pFiles points just past the header, and fWide stays zero, so the path is read as ANSI.
    static_assert(sizeof(DROPFILES) == 20, "the file list follows a 20-byte header");
    header.pFiles = sizeof(DROPFILES);
    std::string list(reinterpret_cast<const char *>(&header), sizeof(header));
    list += path;
    // One zero ends the path and one ends the list. For a 10-character path the list is 20 + 10 +
    // 2 = 32 bytes.
    list.append(2, '\0');
    return list;
}

IDataObject *prepareDragOut(Source &source, const std::string &fileName, const char *content,
                            std::string *path, std::string *failure)
{
    // Worked out before the try, so a failure can still name the file after memory runs out.
    const std::string target = dragOutPath(fileName);
    std::string why;
    try {
        std::string smf;
        if (!renderToBytes(source, smf)) {
            why = "The " + std::string(content) +
                  " could not be rendered as a Standard MIDI File: nothing was written.";
        } else {
            SafeFileWriter file(target);
            // Both a short write and a failed commit count as failure, with the writer's own
            // reason.
            if (file.writeBytes(smf.data(), static_cast<uint32_t>(smf.size())) != smf.size() ||
                !file.commit())
                why = file.why();
            else if (IDataObject *data = createDataObject({{CF_HDROP, fileDropList(target)}})) {
                if (path)
                    *path = target;
                return data;
            }
        }
    } catch (...) {
        // Memory ran out: why stays empty, told below.
    }
    // An empty why can only come from the catch, so it is reported as out of memory.
    if (failure)
        *failure =
            dragOutFailure(content, target, why.empty() ? SystemErrorText(ERROR_NOT_ENOUGH_MEMORY) : why);
    return nullptr;
}

HRESULT dragOut(Source &source, const std::string &fileName, const char *content, DWORD *effect,
                std::string *failure)
{
    std::string path;
    IDataObject *data = prepareDragOut(source, fileName, content, &path, failure);
    if (!data)
        return E_FAIL;
    const HRESULT result = dragCopy(data, effect);
    data->Release();
    // DRAGDROP_S_CANCEL is a success code, so a cancelled drag leaves failure untouched.
    if (FAILED(result) && failure)
        *failure = dragOutFailure(content, path, SystemErrorText(static_cast<DWORD>(result)));
    return result;
}

void tellFailure(const std::string &failure, const char *drummerName)
{
    // The active window of the calling thread owns the box.
    showMessageBox(GetActiveWindow(), failure.c_str(), drummerName, MB_OK | MB_ICONEXCLAMATION);
}

} // namespace Quorvane::DrummerTransfer
