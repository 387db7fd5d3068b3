#include "app/benchmark/dxi_stand_in.h"

#include "data/io_params.h"
#include "sound/asp_registry.h"
#include "sound/module_keys.h"
#include "sound/module_state.h"
#include "sound/ssynth_elem.h"
#include "sound/tests/drummer_song.h"
#include "synth/dxi/tests/instrument/instrument_control.h"

#include <windows.h>

#include <thread>

using namespace Quorvane;

namespace render_benchmark {

namespace {

// The tests' folder beside the benchmarks' folder.
std::string testsFolder()
{
    // The last backslash's part is replaced: a dist of "C:\b\dist" gives "C:\b\tests"; with no
    // backslash, npos keeps the whole path and "\tests" is appended to it.
    const std::string dist = drummer_song::distFolder();
    return dist.substr(0, dist.find_last_of('\\')) + "\\tests";
}

} // namespace

bool registerDxiStandIn(std::string &why)
{
    // A static local's initializer runs once, so registration is tried once; an empty string means
    // success, any other text is the reason, and later calls repeat it without retrying.
    static std::string failure = [] {
        const std::string sorvik = drummer_song::distFolder() + "\\Sorvik.dll";
        if (GetFileAttributesA(sorvik.c_str()) == INVALID_FILE_ATTRIBUTES)
            return "no " + sorvik;
        // When Sorvik's registration fails, the instrument is not loaded at all.
        if (RegisterModulePath(kSoftSynthKey, "Tembri DXi", sorvik.c_str()) != S_OK)
            return std::string("Sorvik could not be registered as \"Tembri DXi\"");
        const std::string instrument = testsFolder() + "\\TembriTestDXi.dll";
        HMODULE module = LoadLibraryA(instrument.c_str());
        using EntryPoint = HRESULT(STDAPICALLTYPE *)();
        auto registerServer = module ? reinterpret_cast<EntryPoint>(reinterpret_cast<void (*)()>(
                                           GetProcAddress(module, "DllRegisterServer")))
                                     : nullptr;
        // Null both when the library did not load and when it lacks the export; the reason names
        // the DLL path in either case.
        if (!registerServer)
            return "no " + instrument;
        // The module stays loaded for the scenario.
        return registerServer() == S_OK ? std::string() : "the tests' DXi instrument could not be registered";
    }();
    why = failure;
    return failure.empty();
}

bool dxiStandInPort(PORTDESCR &port)
{
    port.kind = OUT_DXI;
    return port.SetData(&CLSID_TestDxi) != 0;
}

bool saveOutputState(void *output, unsigned long holdMs)
{
    auto *elem = static_cast<CSSynthElem *>(output);
    if (!elem || !elem->Synth())
        return false;
    PORTDESCR saved(OUT_DXI);
    // Without a hold the save runs plainly; an empty parameter block counts as a failure.
    if (holdMs == 0)
        return SaveModuleState(elem->Synth(), &saved) && saved.paramsSize > 0;
    // The instrument waits in its save until the holder lets it go.
    HMODULE instrument = GetModuleHandleA("TembriTestDXi.dll");
    auto controlOf = instrument ? reinterpret_cast<TestDxiControlProc>(reinterpret_cast<void (*)()>(
                                      GetProcAddress(instrument, "TestDxiControl")))
                                : nullptr;
    TEST_DXI_CONTROL *control = controlOf ? controlOf() : nullptr;
    if (!control)
        return false;
    // The instrument's count of waits that ran out, taken now so that a wait running out during
    // this save shows as a change at the end.
    const LONG ranOut = control->stateWaitsRanOut;
    control->stateEntered = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    control->stateGoOn = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    // The holder waits up to ten seconds for the instrument to enter its save, then keeps it there
    // for holdMs; it sets stateGoOn even after a timeout, so the save is not left waiting.
    std::thread holder([control, holdMs] {
        if (WaitForSingleObject(control->stateEntered, 10000) == WAIT_OBJECT_0)
            Sleep(holdMs);
        SetEvent(control->stateGoOn);
    });
    const bool ok = SaveModuleState(elem->Synth(), &saved) && saved.paramsSize > 0;
    // Joined before the handles are closed, so the holder never signals a closed event; the fields
    // are then nulled so the control block keeps no stale handles.
    holder.join();
    CloseHandle(control->stateEntered);
    CloseHandle(control->stateGoOn);
    control->stateEntered = control->stateGoOn = nullptr;
    return ok && control->stateWaitsRanOut == ranOut;
}

} // namespace render_benchmark
