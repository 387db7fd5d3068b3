/*
 * Adapts a COM MIDI event filter, created by class id, to the program's MIDI-effect interface.
 * Init wraps the host song in a timeline and a host context. Bind, reached through GuidOperation,
 * creates the filter, connects it to that context and takes its optional persistence interface, so
 * Init must come first. SetPlayState and Process then forward transport changes and windows of
 * events, converting EVENT records to and from MfxEvent through the reusable in_ and out_ queues.
 * SaveState and LoadState move the filter's persisted bytes through an HGLOBAL stream, and the
 * editor methods host the filter's first property page.
 */
#include "outside/mfx/mfx_host_effect.h"

#include "base/call_barrier.h"
#include "data/event.h"
#include "outside/mfx/event_conversion.h"

#include <objbase.h>
#include <ocidl.h>
#include <olectl.h>

#include <new>
#include <vector>

using Quorvane::Guarded;

namespace tembri_mfx {

namespace {

// The events a window of a playing song brings in or out, at most, before
// a queue grows.
constexpr size_t kWindowEvents = 256;

} // namespace

using namespace Quorvane;

MfxHostEffect::~MfxHostEffect()
{
    // Page, persistence and filter are released here, before CoUninitialize, because COM objects
    // must go while COM still runs on the thread; COM is only uninitialized when Bind started it.
    Unbind();
    if (comStarted_)
        CoUninitialize();
}

HRESULT MfxHostEffect::QueryInterface(REFIID iid, void **out)
{
    // Only IUnknown is answered; for any other id *out stays null and E_NOINTERFACE comes back.
    return Guarded<HRESULT>(E_UNEXPECTED, [&]() -> HRESULT {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        if (!IsEqualIID(iid, IID_IUnknown))
            return E_NOINTERFACE;
        *out = this;
        AddRef();
        return S_OK;
    });
}

ULONG MfxHostEffect::AddRef()
{
    return Guarded<ULONG>(0,
                          [&]() -> ULONG { return static_cast<ULONG>(InterlockedIncrement(&references_)); });
}

ULONG MfxHostEffect::Release()
{
    return Guarded<ULONG>(0, [&]() -> ULONG {
        // The count returned is read from the decrement, because after a delete the member no
        // longer exists.
        const LONG left = InterlockedDecrement(&references_);
        if (left == 0)
            delete this;
        return static_cast<ULONG>(left);
    });
}

int MfxHostEffect::Init(void *host, void *)
{
    return Guarded<int>(0, [&]() -> int {
        // Without a host Init fails, and Bind then refuses because context_ stays empty.
        if (!host)
            return 0;
        // The timeline is made first because the context keeps a pointer to it.
        timeline_ = std::make_unique<SongTimeline>(static_cast<ITembriSong *>(host));
        context_ = std::make_unique<mfx_hosting::HostContext>(timeline_.get());
        // Plug-ins that render differently off-line may ask.
        context_->offersRenderInfo = true;
        return 1;
    });
}

void MfxHostEffect::SetOnline(int online)
{
    Guarded([&] {
        // 0 marks online play and 1 off-line rendering; before Init the call does nothing.
        if (context_)
            context_->renderState = online ? 0 : 1;
    });
}

int MfxHostEffect::SetPlayState(long state, long tick1, long tick2)
{
    return Guarded<int>(0, [&]() -> int {
        if (!filter_)
            return 0;
        // Start passes tick1, stop passes tick2 and a loop passes both; any other state, or a
        // failing filter call, gives 0.
        switch (state) {
        case MEFF_START:
            // Room for the windows of a playing song, so that they need no heap.
            in_.events.reserve(kWindowEvents);
            out_.events.reserve(kWindowEvents);
            return SUCCEEDED(filter_->OnStart(tick1));
        case MEFF_STOP:
            return SUCCEEDED(filter_->OnStop(tick2));
        case MEFF_JUMP:
            return SUCCEEDED(filter_->OnLoop(tick1, tick2));
        default:
            return 0;
        }
    });
}

int MfxHostEffect::Process(ITembriMEInQueue *input, ITembriMEOutQueue *output)
{
    return Guarded<int>(0, [&]() -> int {
        if (!filter_ || !input || !output)
            return 0;
        long from = 0, to = 0;
        input->GetTimeBounds(from, to);
        in_.clear();
        out_.clear();
        // Channel messages go to the plug-in; what it cannot see passes by.
        for (long i = 0; i < input->GetNumb(); ++i) {
            EVENT *e = input->GetEvent(i);
            MfxEvent event;
            if (!e)
                continue;
            if (toMfxEvent(*e, event)) {
                if (FAILED(in_.Add(&event)))
                    return 0;
            } else {
                EVENT copy(*e);
                if (!output->AddEvent(&copy, 1))
                    return 0;
            }
        }
        // Example: bounds 960 and 1920 give renderFrom 960 and renderThru 1919; an empty or
        // inverted window skips the filter.
        if (to > from) {
            context_->renderFrom = from;
            context_->renderThru = to - 1;
            // The range is from up to to; the plug-in's windows include thru.
            if (FAILED(filter_->OnEvents(from, to - 1, &in_, &out_)))
                return 0;
        } else {
            out_.events = in_.events; // nothing to process: the input plays as it is
        }
        for (const MfxEvent &event : out_.events) {
            EVENT e;
            // Events that fromMfxEvent cannot convert back are dropped without failing the window.
            if (fromMfxEvent(event, e) && !output->AddEvent(&e, 1))
                return 0;
        }
        return 1;
    });
}

int MfxHostEffect::SaveState(Seekable::OutputStream *out)
{
    return Guarded<int>(0, [&]() -> int {
        if (!persist_ || !out)
            return 0;
        IStream *stream = nullptr;
        // The stream owns its memory (TRUE), so its Release also frees the HGLOBAL.
        if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, &stream)))
            return 0;
        int ok = 0;
        ULARGE_INTEGER end{};
        HGLOBAL memory = nullptr;
        if (SUCCEEDED(persist_->Save(stream, TRUE)) &&
            SUCCEEDED(stream->Seek(LARGE_INTEGER{}, STREAM_SEEK_CUR, &end)) &&
            SUCCEEDED(GetHGlobalFromStream(stream, &memory))) {
            const auto size = static_cast<uint32_t>(end.QuadPart);
            const void *bytes = GlobalLock(memory);
            ok = bytes && out->writeBytes(bytes, size) == size;
            GlobalUnlock(memory);
        }
        stream->Release();
        return ok;
    });
}

int MfxHostEffect::LoadState(Seekable::InputStream *in)
{
    return Guarded<int>(0, [&]() -> int {
        if (!persist_ || !in)
            return 0;
        // Everything from the current position to the end belongs to the filter; an empty rest
        // still reaches Load as an empty stream.
        const uint32_t size = in->length() - in->tell();
        std::vector<uint8_t> bytes;
        // resize can throw on a very large size; that case becomes a plain failure instead.
        try {
            bytes.resize(size);
        } catch (...) {
            return 0;
        }
        if (size && in->readBytes(bytes.data(), size) != size)
            return 0;
        IStream *stream = nullptr;
        if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, &stream)))
            return 0;
        int ok = SUCCEEDED(stream->Write(bytes.data(), size, nullptr)) &&
                 SUCCEEDED(stream->Seek(LARGE_INTEGER{}, STREAM_SEEK_SET, nullptr)) &&
                 SUCCEEDED(persist_->Load(stream));
        stream->Release();
        return ok;
    });
}

// Not guarded itself: its callers run it inside their own guard. The caller owns the returned
// page, which is already bound to the filter.
IPropertyPage *MfxHostEffect::createPage()
{
    ISpecifyPropertyPages *specify = nullptr;
    if (!filter_ ||
        FAILED(filter_->QueryInterface(IID_ISpecifyPropertyPages, reinterpret_cast<void **>(&specify))))
        return nullptr;
    CAUUID pages{};
    const HRESULT listed = specify->GetPages(&pages);
    specify->Release();
    IPropertyPage *page = nullptr;
    // Only the first page of the filter's list is used.
    if (SUCCEEDED(listed) && pages.cElems > 0)
        CoCreateInstance(pages.pElems[0], nullptr, CLSCTX_INPROC_SERVER, IID_IPropertyPage,
                         reinterpret_cast<void **>(&page));
    // pElems is freed whether or not any page was listed.
    CoTaskMemFree(pages.pElems);
    IUnknown *object = filter_;
    if (page && FAILED(page->SetObjects(1, &object))) {
        page->Release();
        page = nullptr;
    }
    return page;
}

int MfxHostEffect::GetEditorSize(long &width, long &height)
{
    return Guarded<int>(0, [&]() -> int {
        // The open page is reused with its own reference; otherwise a temporary page is made just
        // to read its size.
        IPropertyPage *page = page_;
        if (page)
            page->AddRef();
        else
            page = createPage();
        if (!page)
            return 0;
        PROPPAGEINFO info{};
        info.cb = sizeof(info);
        const bool known = SUCCEEDED(page->GetPageInfo(&info));
        CoTaskMemFree(info.pszTitle);
        CoTaskMemFree(info.pszDocString);
        CoTaskMemFree(info.pszHelpFile);
        // A temporary page is unbound before its release, while the open editor's page stays bound
        // to the filter.
        if (page != page_)
            page->SetObjects(0, nullptr);
        page->Release();
        // A page that reports no size, or a zero or negative size, counts as unknown.
        if (!known || info.size.cx <= 0 || info.size.cy <= 0)
            return 0;
        width = info.size.cx;
        height = info.size.cy;
        return 1;
    });
}

int MfxHostEffect::OpenEditor(HWND parent)
{
    return Guarded<int>(0, [&]() -> int {
        // Any earlier editor is closed first, so only one page is ever active.
        CloseEditor();
        if (!parent)
            return 0;
        page_ = createPage();
        if (!page_)
            return 0;
        RECT area{};
        GetClientRect(parent, &area);
        long width = 0, height = 0;
        // page_ is already set here, so GetEditorSize reads the size from this page; a known size
        // replaces the parent's client area.
        if (GetEditorSize(width, height)) {
            area.right = width;
            area.bottom = height;
        }
        if (FAILED(page_->Activate(parent, &area, FALSE)) || FAILED(page_->Show(SW_SHOW))) {
            CloseEditor();
            return 0;
        }
        return 1;
    });
}

void MfxHostEffect::CloseEditor()
{
    Guarded([&] {
        if (!page_)
            return;
        // The page is deactivated before it is unbound from the filter, then released.
        page_->Deactivate();
        page_->SetObjects(0, nullptr);
        page_->Release();
        page_ = nullptr;
    });
}

const char *MfxHostEffect::GetName()
{
    // Null before Bind, or when the class has no name in the registry.
    return Guarded<const char *>(nullptr,
                                 [&]() -> const char * { return name_.empty() ? nullptr : name_.c_str(); });
}

int MfxHostEffect::GuidOperation(long code, void *buffer, long size)
{
    return Guarded<int>(0, [&]() -> int {
        switch (code) {
        case MEFF_BIND_GUID:
            // The buffer must hold a whole GUID; a shorter one fails before Bind runs.
            return buffer && size >= static_cast<long>(sizeof(GUID)) &&
                   Bind(*static_cast<const GUID *>(buffer));
        case MEFF_GET_GUID:
            if (!filter_ || !buffer || size < static_cast<long>(sizeof(GUID)))
                return 0;
            *static_cast<GUID *>(buffer) = clsid_;
            return 1;
        case MEFF_GET_OBJECT:
            if (!filter_ || !buffer || size < static_cast<long>(sizeof(IUnknown *)))
                return 0;
            *static_cast<IUnknown **>(buffer) = filter_;
            return 1;
        default:
            return 0;
        }
    });
}

namespace {

// The default value of HKEY_CLASSES_ROOT\CLSID\{...}.
std::string className(const GUID &clsid)
{
    // The braced text form of a GUID takes 38 characters plus its terminator, which fits in 40.
    wchar_t wide[40] = {};
    StringFromGUID2(clsid, wide, 40);
    char text[40] = {};
    WideCharToMultiByte(CP_ACP, 0, wide, -1, text, sizeof(text), nullptr, nullptr);
    char name[256] = {};
    DWORD size = sizeof(name);
    // A missing key or a value that is not a string gives an empty name.
    if (RegGetValueA(HKEY_CLASSES_ROOT, (std::string("CLSID\\") + text).c_str(), nullptr, RRF_RT_REG_SZ,
                     nullptr, name, &size) != ERROR_SUCCESS)
        return {};
    return name;
}

} // namespace

int MfxHostEffect::Bind(const GUID &clsid)
{
    if (!context_)
        return 0;
    // An earlier filter is released first, so a second bind replaces the first.
    Unbind();
    if (!comStarted_) {
        const HRESULT started = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        // An apartment failure leaves comStarted_ false, so the destructor does not call
        // CoUninitialize; the filter is still created under whatever model the thread already
        // runs.
        comStarted_ = SUCCEEDED(started); // else COM already runs here in another model
    }
    IMfxEventFilter *filter = nullptr;
    if (FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IMfxEventFilter,
                                reinterpret_cast<void **>(&filter))) ||
        !filter)
        return 0;
    if (FAILED(filter->Connect(context_->context()))) {
        filter->Release();
        return 0;
    }
    filter_ = filter;
    // Persistence is optional: without it persist_ stays null and SaveState and LoadState return
    // 0.
    filter_->QueryInterface(IID_IPersistStream, reinterpret_cast<void **>(&persist_));
    clsid_ = clsid;
    name_ = className(clsid);
    return 1;
}

void MfxHostEffect::Unbind()
{
    // The editor goes first because its page is bound to the filter.
    CloseEditor();
    if (persist_)
        persist_->Release();
    persist_ = nullptr;
    if (filter_) {
        // The filter is disconnected from the host context before its reference is dropped.
        filter_->Disconnect();
        filter_->Release();
    }
    filter_ = nullptr;
    name_.clear();
}

} // namespace tembri_mfx
