#include "app/benchmark/dxi_stand_in.h"

#include "data/io_params.h"
#include "sound/asp_registry.h"
#include "sound/module_keys.h"
#include "sound/module_state.h"
#include "sound/ssynth_elem.h"
#include "sound/tests/drummer_song.h"
#include "synth/dxi/tests/instrument/instrument_control.h"

#include <windows.h>

using namespace Quorvane;

namespace render_benchmark {

namespace {

// The tests' folder beside the benchmarks' folder.
std::string testsFolder()
{
    const std::string dist = drummer_song::distFolder();
    return dist.substr(0, dist.find_last_of('\\')) + "\\tests";
}

} // namespace

bool registerDxiStandIn(std::string &why)
{
    static std::string failure = [] {
        const std::string sorvik = drummer_song::distFolder() + "\\Sorvik.dll";
        if (GetFileAttributesA(sorvik.c_str()) == INVALID_FILE_ATTRIBUTES)
            return "no " + sorvik;
        if (RegisterModulePath(kSoftSynthKey, "Tembri DXi", sorvik.c_str()) != S_OK)
            return std::string("Sorvik could not be registered as \"Tembri DXi\"");
        const std::string instrument = testsFolder() + "\\TembriTestDXi.dll";
        HMODULE module = LoadLibraryA(instrument.c_str());
        using EntryPoint = HRESULT(STDAPICALLTYPE *)();
        auto registerServer = module ? reinterpret_cast<EntryPoint>(reinterpret_cast<void (*)()>(
                                           GetProcAddress(module, "DllRegisterServer")))
                                     : nullptr;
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

bool saveOutputState(void *output)
{
    auto *elem = static_cast<CSSynthElem *>(output);
    PORTDESCR saved(OUT_DXI);
    return elem && elem->Synth() && SaveModuleState(elem->Synth(), &saved) && saved.paramsSize > 0;
}

} // namespace render_benchmark
