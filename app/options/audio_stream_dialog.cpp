/*
 * Runs the dialog that picks an audio stream provider and edits its settings. The list comes from
 * ListedStreamProviders, each item carrying its registered index, and choosing an item makes
 * ProviderPage load that provider's module and show its own page inside the dialog's placeholder
 * control. One StreamDialog, on RunAudioStreamDialog's stack, holds the settings being edited and
 * the page for the whole run. OK reads the page back before closing it, Cancel only closes it, and
 * only a successful run copies the settings out.
 */
#include "app/options/audio_stream_dialog.h"

#include "app/options/dialog_controls.h"
#include "app/program_messages.h"
#include "app/options/option_dialog_ids.h"
#include "sound/asp_registry.h"
#include "sound/audio_stream_provider.h"
#include "base/system_error_text.h"

#include <string>

namespace Quorvane {

namespace {

// The provider whose page shows, with its module.
class ProviderPage {
public:
    ~ProviderPage() { close(); }

    // Shows the provider's page; why it cannot be had when it cannot
    // (empty when it shows).
    std::string show(long index, StreamSettings &settings, HWND placeholder)
    {
        // Closing first keeps at most one page open: switching providers releases the old page and
        // module before the new module loads, as the tests count.
        close();
        char path[kAspPathSize] = {};
        if (!SndGetASPModuleName(index, path))
            return "Its module is not registered.";
        module_ = LoadLibraryA(path);
        if (!module_)
            return std::string("Its module ") + path + " does not load: " + SystemErrorText(GetLastError());
        auto entry = reinterpret_cast<GetASPInterfaceProc>(
            reinterpret_cast<void (*)()>(GetProcAddress(module_, "GetASPInterface")));
        provider_ = entry ? entry() : nullptr;
        // A module without the entry point, or whose entry gives null, is freed at once, so no
        // half-open page is left behind.
        if (!provider_) {
            close();
            return std::string("Its module ") + path + " gives no stream provider.";
        }
        // The settings reach the provider narrowed to the record's field types, with the
        // placeholder as the parent its page appears in.
        ASPSETTINGS record{};
        record.channel = static_cast<int32_t>(settings.port);
        record.sampleRate = static_cast<int32_t>(settings.sampleRate);
        record.sampleFormat = static_cast<uint16_t>(settings.bitsPerSample);
        record.bufferFrames = static_cast<int32_t>(settings.bufferFrames);
        record.parentWindow = AspWindowValue(placeholder);
        provider_->ShowSettings(&record);
        return {};
    }

    // What the page holds now; false without a page that answers.
    bool read(StreamSettings &settings)
    {
        ASPSETTINGS record{};
        // With no provider, or one that refuses, the settings are left exactly as they were.
        if (!provider_ || !provider_->GetSettings(&record))
            return false;
        settings.port = record.channel;
        settings.sampleRate = record.sampleRate;
        settings.bitsPerSample = record.sampleFormat;
        settings.bufferFrames = record.bufferFrames;
        return true;
    }

    void close()
    {
        // The page closes and the provider's reference goes before the module is freed, since the
        // provider's code lives in that module.
        if (provider_) {
            provider_->CloseSettings();
            provider_->Release();
            provider_ = nullptr;
        }
        if (module_)
            FreeLibrary(module_);
        module_ = nullptr;
    }

private:
    HMODULE module_ = nullptr;
    IAudioStreamProvider *provider_ = nullptr;
};

struct StreamDialog {
    StreamSettings settings;
    ProviderPage page;
};

// Shows the page of the selected list item and keeps its registered index as the chosen provider;
// with no selection (LB_GETCURSEL negative) nothing changes.
void showSelected(HWND dialog, StreamDialog &state)
{
    HWND list = GetDlgItem(dialog, IDC_STREAM_LIST);
    const LRESULT selected = SendMessageA(list, LB_GETCURSEL, 0, 0);
    if (selected < 0)
        return;
    // The item data, not the item's position, is the registered index: with the provider at index
    // 1 left out of the listing, the one at index 2 still carries 2 wherever it sits.
    state.settings.provider = static_cast<long>(SendMessageA(list, LB_GETITEMDATA, selected, 0));
    const std::string why =
        state.page.show(state.settings.provider, state.settings, GetDlgItem(dialog, IDC_STREAM_PAGE));
    if (!why.empty()) {
        std::string name(static_cast<size_t>(SendMessageA(list, LB_GETTEXTLEN, selected, 0)) + 1, '\0');
        name.resize(static_cast<size_t>(
            SendMessageA(list, LB_GETTEXT, selected, reinterpret_cast<LPARAM>(name.data()))));
        ShowProgramText("The settings of \"" + name + "\" cannot be shown.\n" + why +
                            "\nChoose another audio stream provider.",
                        dialog);
    }
}

void initialise(HWND dialog, StreamDialog &state)
{
    HWND list = GetDlgItem(dialog, IDC_STREAM_LIST);
    for (const StreamProviderEntry &entry : ListedStreamProviders()) {
        const LRESULT item =
            SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry.name.c_str()));
        SendMessageA(list, LB_SETITEMDATA, item, entry.index);
        // Only the entry matching the current provider is selected; when none matches, nothing is
        // selected and showSelected shows no page.
        if (entry.index == state.settings.provider)
            SendMessageA(list, LB_SETCURSEL, item, 0);
    }
    showSelected(dialog, state);
}

INT_PTR CALLBACK streamProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto *state = DialogState<StreamDialog>(dialog, message, lParam);
    switch (message) {
    case WM_INITDIALOG:
        initialise(dialog, *state);
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDC_STREAM_LIST:
            if (HIWORD(wParam) == LBN_SELCHANGE) {
                // Another provider starts without the last one's port and
                // sample format.
                state->settings.port = 0;
                state->settings.bitsPerSample = 0;
                showSelected(dialog, *state);
            }
            return TRUE;
        case IDOK:
            // The page is read before it is closed, since close releases the provider that
            // answers.
            state->page.read(state->settings);
            state->page.close();
            EndDialog(dialog, IDOK);
            return TRUE;
        case IDCANCEL:
            state->page.close();
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        }
        break;
    }
    return FALSE;
}

} // namespace

// Registered providers in index order, leaving out those whose product name cannot be read and the
// one named Halvorin in any letter case, as the tests' "HALVORIN" shows.
std::vector<StreamProviderEntry> ListedStreamProviders()
{
    std::vector<StreamProviderEntry> entries;
    const long count = SndGetNumASP();
    for (long i = 0; i < count; ++i) {
        char name[kAspNameSize] = {};
        if (!SndGetASPProductName(i, name) || lstrcmpiA(name, "Halvorin") == 0)
            continue;
        entries.push_back({i, name});
    }
    return entries;
}

StreamSettings StreamSettingsOf(const IOPARAMS &params)
{
    return {params.asp, params.aspPort, params.sampleRate, params.bitsPerSample, params.bufferFrames};
}

void ApplyStreamSettings(const StreamSettings &settings, IOPARAMS &params)
{
    params.asp = settings.provider;
    params.aspPort = settings.port;
    params.sampleRate = settings.sampleRate;
    params.bitsPerSample = settings.bitsPerSample;
    params.bufferFrames = settings.bufferFrames;
}

bool RunAudioStreamDialog(HWND owner, StreamSettings &settings)
{
    // The dialog edits a copy; the caller's settings change only when RunModalDialog reports
    // success, which a Cancel does not.
    StreamDialog state{settings, {}};
    if (!RunModalDialog(owner, IDD_AUDIO_STREAM, streamProc, &state))
        return false;
    settings = state.settings;
    return true;
}

} // namespace Quorvane
