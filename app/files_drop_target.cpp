/*
 * Takes a dropped file list for the parts window through OLE. DragEnter records whether the data
 * offers CF_HDROP; DragOver and Drop reuse that flag through effect(), which also asks the
 * receiver whether a drop would be taken now. Drop reads the names, clears the flag, hands the
 * names to the receiver and reports no effect when nothing was read. The object counts its own
 * references and deletes itself when the last one goes.
 */
#include "app/files_drop_target.h"

#include "app/files/file_choice.h"

#include <shellapi.h>

namespace Quorvane {

namespace {

FORMATETC fileList()
{
    return {CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
}

} // namespace

HRESULT STDMETHODCALLTYPE FilesDropTarget::QueryInterface(REFIID iid, void **out)
{
    if (!out)
        return E_POINTER;
    // Both interfaces are answered from the same pointer; anything else gets null and
    // E_NOINTERFACE.
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDropTarget)) {
        *out = static_cast<IDropTarget *>(this);
        AddRef();
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE FilesDropTarget::AddRef()
{
    // The count starts at 1, so whoever creates the target holds the first reference; the
    // destructor is private, so Release is the only way the object goes.
    return static_cast<ULONG>(InterlockedIncrement(&references_));
}

ULONG STDMETHODCALLTYPE FilesDropTarget::Release()
{
    const LONG left = InterlockedDecrement(&references_);
    if (left == 0)
        delete this;
    return static_cast<ULONG>(left);
}

DWORD FilesDropTarget::effect(DWORD allowed) const
{
    // A missing free callback counts as busy, so the drop is refused.
    if (!offersFiles_ || !(receiver_.free && receiver_.free()))
        return DROPEFFECT_NONE;
    // The program only reads what is dropped: a move would have the source
    // delete a file nothing took, so a source that offers only a move is
    // refused.
    if (allowed & DROPEFFECT_COPY)
        return DROPEFFECT_COPY;
    return allowed & DROPEFFECT_LINK;
}

HRESULT STDMETHODCALLTYPE FilesDropTarget::DragEnter(IDataObject *data, DWORD, POINTL, DWORD *effect)
{
    FORMATETC format = fileList();
    offersFiles_ = data && data->QueryGetData(&format) == S_OK;
    if (effect)
        *effect = this->effect(*effect);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE FilesDropTarget::DragOver(DWORD, POINTL, DWORD *effect)
{
    if (effect)
        *effect = this->effect(*effect);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE FilesDropTarget::DragLeave()
{
    offersFiles_ = false;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE FilesDropTarget::Drop(IDataObject *data, DWORD, POINTL, DWORD *effect)
{
    // A null effect pointer is treated as allowing copy.
    const DWORD allowed = effect ? *effect : DROPEFFECT_COPY;
    FORMATETC format = fileList();
    STGMEDIUM medium{};
    std::vector<std::string> names;
    const DWORD taken = this->effect(allowed);
    if (taken != DROPEFFECT_NONE && data && data->GetData(&format, &medium) == S_OK) {
        names = DroppedFileNames(static_cast<HDROP>(medium.hGlobal));
        ReleaseStgMedium(&medium);
    }
    offersFiles_ = false;
    if (effect)
        *effect = names.empty() ? DROPEFFECT_NONE : taken;
    if (!names.empty() && receiver_.open)
        receiver_.open(names);
    return S_OK;
}

} // namespace Quorvane
