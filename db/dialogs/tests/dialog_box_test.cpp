// The database's dialogs run from the module's resources; one that cannot be
// shown is told and answers what its caller takes for the user's answer.
#include "db/dialogs/dialog_box.h"

#include "base/message_box.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Quorvane;

namespace {

INT_PTR CALLBACK NeverShown(HWND, UINT, WPARAM, LPARAM)
{
    return FALSE;
}

TEST(DBDialog, ADialogThatCannotBeShownIsToldAndAnswersAsTheCallerSays)
{
    std::vector<std::string> asked;
    setMessageBoxHook([&](HWND, const char *text, const char *, UINT) {
        asked.push_back(text);
        return IDOK;
    });
    constexpr int kNoSuchTemplate = 9999;
    for (const INT_PTR otherwise : {INT_PTR(IDCANCEL), INT_PTR(IDOK)})
        EXPECT_EQ(RunDBDialog(GetModuleHandleA(nullptr), kNoSuchTemplate, "test dialog", nullptr, NeverShown,
                              0, otherwise),
                  otherwise);
    setMessageBoxHook({});
    const std::string told =
        "Equipment DataBase error.\nThe test dialog could not be shown: Resource name not found.";
    EXPECT_EQ(asked, (std::vector<std::string>{told, told}));
}

} // namespace
