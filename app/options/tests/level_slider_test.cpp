/*
 * Tests the level slider popup and the metronome level built on it. PlacePopup's arithmetic is
 * checked on its own. RunLevelSlider then runs modally while a DialogAnswer callback drives the
 * slider with trackbar messages. RunMetronomeLevel runs against a fake tract whose preview
 * synthesizer records its parameter writes. The slider is inverted, so a position is 127 minus the
 * level. The callback runs inside the modal loop, so the values it records are checked only after
 * the run returns.
 */
#include "app/options/level_slider.h"
#include "app/options/metronome_level.h"

#include "app/options/option_dialog_ids.h"
#include "app/options/tests/dialog_answer.h"
#include "data/tests/fake_sound.h"
#include "sound/soft_synth_base.h"
#include "testing/real_input.h"
#include "testing/screenshot.h"

#include <gtest/gtest.h>

#include <commctrl.h>

#include <cstring>
#include <utility>
#include <vector>

using namespace Quorvane;
using rallimoth_test::DialogAnswer;

TEST(LevelSliderPlace, ThePopupIsCentredAndKeptInsideTheArea)
{
    const RECT area{0, 0, 1280, 1000};
    const struct {
        POINT centre;
        RECT expected;
    } cases[] = {
        {{640, 500}, {620, 450, 660, 550}},
        {{5, 20}, {0, 0, 40, 100}},
        {{1279, 999}, {1240, 900, 1280, 1000}},
    };
    // Each popup is 40 by 100. Centre (640, 500) gives 620..660 by 450..550 as it is. Centre (5,
    // 20) would start at (-15, -30) and is pushed to the area's top-left. Centre (1279, 999) would
    // end at (1299, 1049) and is pulled back so its right and bottom meet 1280 and 1000.
    for (const auto &c : cases) {
        const RECT at = PlacePopup(c.centre, {40, 100}, area);
        EXPECT_EQ(at.left, c.expected.left);
        EXPECT_EQ(at.top, c.expected.top);
        EXPECT_EQ(at.right, c.expected.right);
        EXPECT_EQ(at.bottom, c.expected.bottom);
    }
}

TEST(LevelSliderWindow, EveryMoveIsHandedOnAndLettingGoCloses)
{
    CoInitialize(nullptr);
    std::vector<int> changes;
    int shownPosition = -1;
    RECT frame{};
    DialogAnswer answer(IDC_LEVEL_SLIDER, [&](HWND dialog) {
        HWND slider = GetDlgItem(dialog, IDC_LEVEL_SLIDER);
        GetWindowRect(dialog, &frame);
        // Read before any change: level 90 puts the thumb at 127 - 90 = 37.
        shownPosition = static_cast<int>(SendMessageA(slider, TBM_GETPOS, 0, 0));
        testing_support::writeWindowPicture(dialog, "rallimoth_level_slider");
        // The top is the loudest: position 27 is level 100.
        SendMessageA(slider, TBM_SETPOS, TRUE, 27);
        // TBM_SETPOS moves the thumb without notifying the dialog, so the WM_VSCROLL a drag would
        // produce is sent by hand; this one reports level 100.
        SendMessageA(dialog, WM_VSCROLL, MAKEWPARAM(TB_THUMBTRACK, 27), reinterpret_cast<LPARAM>(slider));
        SendMessageA(slider, TBM_SETPOS, TRUE, 0);
        // Position 0 is the top end, level 127; the TB_ENDTRACK after it is the release that
        // closes the popup.
        SendMessageA(dialog, WM_VSCROLL, MAKEWPARAM(TB_THUMBPOSITION, 0), reinterpret_cast<LPARAM>(slider));
        SendMessageA(dialog, WM_VSCROLL, MAKEWPARAM(TB_ENDTRACK, 0), reinterpret_cast<LPARAM>(slider));
    });
    const int last = RunLevelSlider(nullptr, {300, 300}, 90, [&](int value) { changes.push_back(value); });
    CoUninitialize();
    ASSERT_TRUE(answer.answered());
    EXPECT_EQ(shownPosition, 127 - 90);
    // Both moves reach the callback in order, and the last level reported is what RunLevelSlider
    // returns.
    EXPECT_EQ(changes, (std::vector<int>{100, 127}));
    EXPECT_EQ(last, 127);
    // The frame's midpoint must be the point passed in, (300, 300), as in PlacePopup's first case.
    EXPECT_EQ((frame.left + frame.right) / 2, 300);
    EXPECT_EQ((frame.top + frame.bottom) / 2, 300);
}

namespace {

// A window of the program under the popup, noting the clicks it gets.
struct Owner {
    // Registers a class whose procedure counts left-button presses, then shows a 600 by 400 window
    // at (100, 100) and brings it forward so the test's click has a target.
    Owner()
    {
        WNDCLASSA kind{};
        kind.lpfnWndProc = [](HWND window, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
            if (message == WM_LBUTTONDOWN)
                ++clicks;
            return DefWindowProcA(window, message, wParam, lParam);
        };
        kind.hInstance = GetModuleHandleA(nullptr);
        kind.lpszClassName = "LevelSliderOwner";
        RegisterClassA(&kind);
        window = CreateWindowExA(0, kind.lpszClassName, "Owner", WS_POPUP | WS_VISIBLE, 100, 100, 600, 400,
                                 nullptr, nullptr, kind.hInstance, nullptr);
        SetForegroundWindow(window);
        clicks = 0;
    }
    ~Owner() { DestroyWindow(window); }
    HWND window = nullptr;
    // Static because the window procedure is a captureless lambda turned into a function pointer
    // and can reach no member; the constructor zeroes it once the window exists.
    static inline int clicks = 0;
};

} // namespace

// The popup closes as a menu does: Esc, or a click elsewhere that reaches
// nothing else; the level stays as it was.
TEST(LevelSliderWindow, EscOrAClickElsewhereClosesItAndChangesNothing)
{
    CoInitialize(nullptr);
    // Runs the check twice, closing once by Esc and once by a click; each pass builds its own
    // Owner, so clicks starts at zero.
    for (const bool escape : {true, false}) {
        SCOPED_TRACE(escape ? "Esc" : "a click elsewhere");
        Owner owner;
        ASSERT_NE(owner.window, nullptr);
        std::vector<int> changes;
        bool enabled = false;
        DialogAnswer answer(IDC_LEVEL_SLIDER, [&](HWND) {
            // Read while the popup is up: the owner must stay enabled, unlike under a modal
            // dialog.
            enabled = IsWindowEnabled(owner.window) != FALSE;
            if (escape)
                testing_support::sendKeys({VK_ESCAPE});
            else
                testing_support::sendClick(POINT{150, 450}); // the owner's corner, away from the popup
        });
        // A popup that stays is cancelled after a generous bound, so that
        // the test fails rather than waits.
        static bool cancelledByBound = false;
        // Static since the timer and enumeration callbacks are captureless lambdas; reset on each
        // pass.
        cancelledByBound = false;
        // A thread timer with no window fires through RunLevelSlider's message loop. It finds any
        // window of this thread holding the slider and cancels it, so a popup that fails to close
        // ends after 15 seconds.
        const UINT_PTR bound = SetTimer(nullptr, 0, 15000, [](HWND, UINT, UINT_PTR, DWORD) {
            EnumThreadWindows(
                GetCurrentThreadId(),
                [](HWND window, LPARAM) -> BOOL {
                    if (GetDlgItem(window, IDC_LEVEL_SLIDER)) {
                        cancelledByBound = true;
                        PostMessageA(window, WM_COMMAND, IDCANCEL, 0);
                    }
                    return TRUE;
                },
                0);
        });
        const int last =
            RunLevelSlider(owner.window, {500, 250}, 64, [&](int value) { changes.push_back(value); });
        KillTimer(nullptr, bound);
        EXPECT_TRUE(answer.answered());
        EXPECT_FALSE(cancelledByBound) << "the popup stayed";
        // With no move, the level passed in, 64, comes back unchanged.
        EXPECT_EQ(last, 64);
        EXPECT_TRUE(changes.empty());
        EXPECT_TRUE(enabled) << "the popup disables no window";
        // (150, 450) lies inside the owner, which spans 100..700 by 100..500. A count above zero
        // would mean the closing click was also passed on to the owner.
        EXPECT_EQ(Owner::clicks, 0) << "the click that closed the popup went nowhere else";
    }
    CoUninitialize();
}

namespace {

// The preview synthesizer as the metronome level sees it: parameter 0.
struct LevelSynth final : SoftSynthBase {
    void Destroy() override {}
    void MidiIn(const uint8_t *, int) override {}
    bool RenderAdding(float **, int) override { return false; }
    bool RenderReplacing(float **, int) override { return false; }
    void SaveState(Seekable::OutputStream *) override {}
    void LoadState(Seekable::InputStream *) override {}
    void GetEditorSize(int *, int *) override {}
    bool OpenEditor(HWND) override { return false; }
    bool CloseEditor() override { return false; }
    const char *GetName() override { return "Default Preview"; }
    int GetStateSize() override { return 0; }
    void *GetSubInterface(int) override { return nullptr; }
    // Only parameter 0 carries the level; 63.6 is not whole, so the test sees how the slider
    // rounds it.
    float GetParam(int index) override { return index == 0 ? level : 0.0f; }
    // Records every write, so the test can require exactly one, to parameter 0.
    void SetParam(int index, float value) override { written.push_back({index, value}); }

    float level = 63.6f;
    std::vector<std::pair<int, float>> written;
};

struct OneOutputTract final : FakeTract {
    // Yields a single output: asked with null it gives &first, and asked with &first it gives
    // null, ending the walk.
    void *GetNextOut(void *out) override { return out ? nullptr : &first; }
    char *GetZQSoftSynthName(void *out) override { return out == &first ? name : nullptr; }
    IQuorvaneSoftSynth *GetISoftSynth(void *out) override { return out == &first ? &synth : nullptr; }
    int first = 0;
    char name[32] = "Default Preview";
    LevelSynth synth;
};

} // namespace

TEST(MetronomeLevel, ThePreviewSynthesizersLevelFollowsTheSlider)
{
    CoInitialize(nullptr);
    OneOutputTract tract;
    int shownPosition = -1;
    DialogAnswer answer(IDC_LEVEL_SLIDER, [&](HWND dialog) {
        HWND slider = GetDlgItem(dialog, IDC_LEVEL_SLIDER);
        shownPosition = static_cast<int>(SendMessageA(slider, TBM_GETPOS, 0, 0));
        SendMessageA(slider, TBM_SETPOS, TRUE, 127 - 20);
        SendMessageA(dialog, WM_VSCROLL, MAKEWPARAM(TB_ENDTRACK, 0), reinterpret_cast<LPARAM>(slider));
    });
    EXPECT_TRUE(RunMetronomeLevel(nullptr, {200, 200}, tract));
    CoUninitialize();
    // 63.6 rounds to 64, so the thumb sits at 63.
    EXPECT_EQ(shownPosition, 127 - 64); // 63.6 rounded
    ASSERT_EQ(tract.synth.written.size(), 1u);
    EXPECT_EQ(tract.synth.written[0].first, 0);
    // Position 107 is level 20, written as the float parameter value.
    EXPECT_FLOAT_EQ(tract.synth.written[0].second, 20.0f);
}

TEST(MetronomeLevel, AnotherFirstOutputShowsNothing)
{
    OneOutputTract tract;
    // Only the first output's name differs from the passing test, so the refusal rests on that
    // name.
    std::strcpy(tract.name, "Tembri DXi");
    EXPECT_FALSE(RunMetronomeLevel(nullptr, {200, 200}, tract));
    EXPECT_TRUE(tract.synth.written.empty());
}
