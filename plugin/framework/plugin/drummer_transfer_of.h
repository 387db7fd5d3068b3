// The rules of one drummer's transfer; included by the file that defines the
// drummer's Source and instantiates its transfer.
#pragma once

#include "plugin/framework/plugin/drummer_transfer.h"

namespace Quorvane::DrummerTransfer {

// Each drummer's Traits supplies a Source type plus the format, content and drag-out file names;
// every method here only fills these into the shared DrummerTransfer routines.
template <class Traits> UINT TransferOf<Traits>::format()
{
    // A function-local static, so each instantiation registers its format name once, on the first
    // call, and later calls return that same id.
    static const UINT registered = RegisterClipboardFormatA(Traits::kFormatName);
    return registered;
}

template <class Traits> HRESULT TransferOf<Traits>::copyToClipboard(Engine &engine)
{
    // A fresh Source is built over the engine for each call and lives only until the shared
    // routine returns.
    typename Traits::Source source(engine);
    return DrummerTransfer::copyToClipboard(source, format());
}

template <class Traits> bool TransferOf<Traits>::pasteFromClipboard(Engine &engine, std::string *failure)
{
    // Pastes under the same registered format that copyToClipboard writes, and adds the content
    // name for the shared routine.
    typename Traits::Source source(engine);
    return DrummerTransfer::pasteFromClipboard(source, format(), Traits::kContentName, failure);
}

template <class Traits> std::string TransferOf<Traits>::dragOutPath()
{
    return DrummerTransfer::dragOutPath(Traits::kDragOutFileName);
}

template <class Traits>
IDataObject *TransferOf<Traits>::prepareDragOut(Engine &engine, std::string *path, std::string *failure)
{
    typename Traits::Source source(engine);
    // Uses the same file name that dragOutPath reports, so a caller can learn where the drag-out
    // file will be.
    return DrummerTransfer::prepareDragOut(source, Traits::kDragOutFileName, Traits::kContentName, path,
                                           failure);
}

template <class Traits>
HRESULT TransferOf<Traits>::dragOut(Engine &engine, DWORD *effect, std::string *failure)
{
    typename Traits::Source source(engine);
    // The content name ends up in the failure text, as in "Can't drag the fill out."
    return DrummerTransfer::dragOut(source, Traits::kDragOutFileName, Traits::kContentName, effect, failure);
}

} // namespace Quorvane::DrummerTransfer
