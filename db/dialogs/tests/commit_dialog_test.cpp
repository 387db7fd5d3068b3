// The commit dialog driven as a user drives it: no answer, "Yes", "No", and
// "Don't ask me again".
#include "db/dialogs/commit_dialog.h"

#include "db/dialogs/dialog_ids.h"
#include "db/dialogs/program_options.h"
#include "base/message_box.h"
#include "base/registry.h"
#include "db/dialogs/tests/dialog_driver.h"
#include "testing/sandbox.h"

#include <gtest/gtest.h>

#include <commctrl.h>

#include <string>
#include <vector>

using namespace Quorvane;
using namespace dialogs_test;

namespace {

constexpr const char *kCaption = "Equipment DataBase";
// Default handed to ReadProgramInt, so stored() returns it exactly when the option has no value;
// tests compare against it to show that nothing was written.
constexpr uint32_t kUnset = 0xDEAD;
constexpr const char *kProgram = "Rallimoth";

class CommitDialogTest : public ::testing::Test {
protected:
    void SetUp() override { CoInitialize(nullptr); }
    void TearDown() override { CoUninitialize(); }

    // Runs the commit dialog for kProgram, the same program name stored() reads under, and plays
    // the steps against the window captioned kCaption.
    INT_PTR run(std::vector<Step> steps)
    {
        return runScripted(
            kCaption, [] { return RunCommitDialog(GetModuleHandleA(nullptr), kProgram); }, std::move(steps));
    }
    static uint32_t stored()
    {
        return ReadProgramInt(kProgram, kOptionsSection, kCommitDialogOption, kUnset);
    }

    testing_support::CurrentUserOverride user;
};

TEST_F(CommitDialogTest, WithoutAnAnswerItSavesAfterFiveSeconds)
{
    // The bar position at the first tick and again after it has moved; -1 until the step sets
    // them.
    int positions[2] = {-1, -1};
    const DWORD start = GetTickCount();
    const INT_PTR result = run({[&](HWND dialog) {
        char text[64] = {};
        GetDlgItemTextA(dialog, IDC_COMMIT_COUNTDOWN, text, sizeof text);
        EXPECT_STREQ(text, "(Autosave after 5 sec)");
        // PBM_GETRANGE with TRUE gives the low limit and with FALSE the high one, so the bar runs
        // from 0 to 25.
        EXPECT_EQ(SendDlgItemMessageA(dialog, IDC_COMMIT_PROGRESS, PBM_GETRANGE, TRUE, 0), 0);
        EXPECT_EQ(SendDlgItemMessageA(dialog, IDC_COMMIT_PROGRESS, PBM_GETRANGE, FALSE, 0), 25);
        EXPECT_NE(SendDlgItemMessageA(dialog, IDC_COMMIT_ICON, STM_GETICON, 0, 0), 0);
        const auto bar = [dialog] {
            return int(SendDlgItemMessageA(dialog, IDC_COMMIT_PROGRESS, PBM_GETPOS, 0, 0));
        };
        positions[0] = bar();
        // The bar moves with the ticks, however long each takes here.
        EXPECT_TRUE(pumpUntil([&] { return bar() >= positions[0] + 2; }));
        positions[1] = bar();
        picture(dialog, "stavrund_commit_dialog");
        // The bound is twice the countdown, so a dialog that autosaves on time closes well within
        // it and the script does not end with it open.
        waitUntilClosed(dialog, 10000);
    }});
    const DWORD elapsed = GetTickCount() - start;
    EXPECT_EQ(result, IDOK);
    // 200 ms of slack under five seconds allows for the coarse resolution of GetTickCount.
    EXPECT_GE(elapsed, 4800u) << "it saved before its five seconds";
    // The first reading is taken at the first tick after the dialog shows, so the bar may have
    // moved by at most one step.
    EXPECT_LE(positions[0], 1);
    EXPECT_GE(positions[1], positions[0] + 2);
    // Saving on its own writes no "Don't ask me again" choice.
    EXPECT_EQ(stored(), kUnset);
}

TEST_F(CommitDialogTest, YesAndNoAnswerAtOnce)
{
    // Each run shows a new dialog, which closes at once with the id of the button clicked.
    EXPECT_EQ(run({[](HWND dialog) { click(dialog, IDOK); }}), IDOK);
    EXPECT_EQ(run({[](HWND dialog) { click(dialog, IDCANCEL); }}), IDCANCEL);
    EXPECT_EQ(stored(), kUnset);
}

TEST_F(CommitDialogTest, DontAskMeAgainIsStoredAsItIsClicked)
{
    uint32_t afterCheck = kUnset, afterUncheck = kUnset;
    const INT_PTR result = run({[&](HWND dialog) {
                                    click(dialog, IDC_COMMIT_DONT_ASK);
                                    // The option is written on each click and not only when the
                                    // dialog closes: checking the box stores 0 and unchecking it
                                    // stores 1.
                                    afterCheck = stored();
                                    click(dialog, IDC_COMMIT_DONT_ASK);
                                    afterUncheck = stored();
                                    // A third click leaves the box checked, so 0 stays stored even
                                    // though the answer is Cancel.
                                    click(dialog, IDC_COMMIT_DONT_ASK);
                                },
                                [](HWND dialog) { click(dialog, IDCANCEL); }});
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_EQ(afterCheck, 0u);
    EXPECT_EQ(afterUncheck, 1u);
    EXPECT_EQ(stored(), 0u);
    // Under the program's own name, in its "Options".
    EXPECT_EQ(readRegistryDword("Software\\Quorvane\\Rallimoth\\Options", "DBCommitDialog", kUnset, true),
              0u);
}

// A choice the registry does not keep (here the program's key is volatile,
// so no lasting key can go below it) is told, with why.
TEST_F(CommitDialogTest, DontAskMeAgainThatTheRegistryDoesNotKeepIsTold)
{
    HKEY key;
    // The parent is made an ordinary key first, so that only the program's own key is volatile.
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Quorvane", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              &key, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(key);
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Quorvane\\Rallimoth", 0, nullptr,
                              REG_OPTION_VOLATILE, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(key);
    std::vector<std::string> asked;
    // Collects the text of each message box and answers it with OK instead of showing it.
    setMessageBoxHook([&](HWND, const char *text, const char *, UINT) {
        asked.push_back(text);
        return IDOK;
    });
    const INT_PTR result = run(
        {[&](HWND dialog) { click(dialog, IDC_COMMIT_DONT_ASK); }, [](HWND dialog) { click(dialog, IDOK); }});
    // Cleared before the checks, so that the hook, which holds `asked` by reference, does not
    // outlive this test.
    setMessageBoxHook({});
    EXPECT_EQ(result, IDOK);
    // The failed write leaves the option without a value.
    EXPECT_EQ(stored(), kUnset);
    EXPECT_EQ(asked,
              std::vector<std::string>{"Equipment DataBase error.\nThe choice \"Don't ask me again\" was "
                                       "not kept: Subkey must be volatile."});
}

} // namespace
