/*
 * Tests the VST folders dialog and its helpers: trailing-slash trimming, reading and writing the
 * three folders in IOPARAMS, and the dialog itself. The dialog runs modally while a DialogAnswer
 * callback presses its buttons. The fixture replaces both the message box and the shell folder
 * browser with lambdas, so no real shell window opens and each message shown is collected in
 * messages. TearDown restores both hooks, so a later test meets the real ones.
 */
#include "app/options/vst_folders_dialog.h"

#include "app/options/option_dialog_ids.h"
#include "app/options/tests/dialog_answer.h"
#include "base/message_box.h"
#include "data/io_params.h"
#include "testing/screenshot.h"

#include <gtest/gtest.h>

#include <shlobj.h>

#include <cstring>
#include <string>
#include <vector>

using namespace Quorvane;
using rallimoth_test::DialogAnswer;
using rallimoth_test::press;

namespace {

class VstFoldersTest : public testing::Test {
protected:
    void SetUp() override
    {
        CoInitialize(nullptr);
        // Answers IDOK without showing anything and keeps the text for the test.
        setMessageBoxHook([this](HWND, const char *text, const char *, UINT) {
            messages.push_back(text);
            return IDOK;
        });
    }
    void TearDown() override
    {
        SetFolderBrowser({});
        setMessageBoxHook({});
        CoUninitialize();
    }
    std::vector<std::string> messages;
};

std::string field(HWND dialog, int id)
{
    // Reads at most MAX_PATH - 1 characters, enough for the paths these tests type.
    char text[MAX_PATH] = {};
    GetDlgItemTextA(dialog, id, text, sizeof(text));
    return text;
}

} // namespace

TEST(VstFoldersNames, OneTrailingSlashIsCut)
{
    // At most one slash of either kind is cut. A path without one, and the empty string, come back
    // as given.
    EXPECT_EQ(WithoutTrailingSlash("C:\\VST\\"), "C:\\VST");
    EXPECT_EQ(WithoutTrailingSlash("C:/VST/"), "C:/VST");
    EXPECT_EQ(WithoutTrailingSlash("C:\\VST"), "C:\\VST");
    EXPECT_EQ(WithoutTrailingSlash(""), "");
}

TEST(VstFoldersNames, TheIOParametersHoldTheThreeFolders)
{
    IOPARAMS params;
    EXPECT_EQ(VstFoldersOf(params), (VstFolders{"", "", ""}));
    ASSERT_TRUE(SetVstFolders(params, {"A", "", "C:\\c"}));
    EXPECT_EQ(VstFoldersOf(params), (VstFolders{"A", "", "C:\\c"}));
    // The third folder is stored under IOSTR_VSTDIR3, in the same order as the VstFolders array.
    EXPECT_STREQ(params.strings[IOSTR_VSTDIR3], "C:\\c");
}

TEST_F(VstFoldersTest, BrowsedAndTypedFoldersComeBackWithoutTrailingSlashes)
{
    std::string title;
    UINT flags = 0;
    SetFolderBrowser([&](BROWSEINFOA &info) -> PIDLIST_ABSOLUTE {
        title = info.lpszTitle;
        flags = info.ulFlags;
        // The hooked browser returns a real shell item for C:\windows; the dialog reads its path
        // and frees it.
        return ILCreateFromPathA("C:\\windows");
    });
    VstFolders folders{"C:\\one", "", "C:\\three"};
    std::string shown1;
    DialogAnswer answer(IDC_VST_FOLDER1, [&](HWND dialog) {
        shown1 = field(dialog, IDC_VST_FOLDER1);
        press(dialog, IDC_VST_BROWSE2);
        // Typed straight into the third field with a trailing backslash, which OK cuts.
        SetDlgItemTextA(dialog, IDC_VST_FOLDER3, "D:\\plugins\\");
        testing_support::writeWindowPicture(dialog, "rallimoth_vst_folders_dialog");
        press(dialog, IDOK);
    });
    ASSERT_TRUE(RunVstFoldersDialog(nullptr, folders));
    EXPECT_EQ(shown1, "C:\\one");
    EXPECT_EQ(title, "Select VST Directory");
    // The dialog asks the browser for file system folders only.
    EXPECT_TRUE(flags & BIF_RETURNONLYFSDIRS);
    EXPECT_EQ(folders[0], "C:\\one");
    EXPECT_EQ(folders[1], "C:\\windows");
    EXPECT_EQ(folders[2], "D:\\plugins");
    EXPECT_TRUE(messages.empty());
}

TEST_F(VstFoldersTest, AChoiceThatIsNoFolderTellsTheUser)
{
    SetFolderBrowser([](BROWSEINFOA &info) -> PIDLIST_ABSOLUTE {
        PIDLIST_ABSOLUTE controls = nullptr;
        // Control Panel has a shell item but no file system path, so converting it to a path
        // fails.
        SHGetSpecialFolderLocation(nullptr, CSIDL_CONTROLS, &controls);
        std::strcpy(info.pszDisplayName, "Control Panel");
        return controls;
    });
    VstFolders folders{"C:\\one", "", ""};
    DialogAnswer answer(IDC_VST_FOLDER1, [&](HWND dialog) {
        press(dialog, IDC_VST_BROWSE1);
        // A failed choice leaves the field's earlier text in place.
        EXPECT_EQ(field(dialog, IDC_VST_FOLDER1), "C:\\one");
        press(dialog, IDCANCEL);
    });
    EXPECT_FALSE(RunVstFoldersDialog(nullptr, folders));
    EXPECT_EQ(messages,
              std::vector<std::string>{"Shell error.\n\"Control Panel\" is not a folder on a disk, "
                                       "where VST plug-ins lie. Choose a folder of the file system."});
}

// A browser that gives no folder without having opened failed, and says
// so; one that opened and gives none was cancelled, and nothing is said.
TEST_F(VstFoldersTest, ABrowserThatDoesNotOpenTellsTheUser)
{
    for (const bool opens : {false, true}) {
        SCOPED_TRACE(opens);
        SetFolderBrowser([opens](BROWSEINFOA &info) -> PIDLIST_ABSOLUTE {
            // The real browser calls its callback with BFFM_INITIALIZED once its window is up; the
            // dialog takes that call as proof that it opened.
            if (opens && info.lpfn)
                info.lpfn(nullptr, BFFM_INITIALIZED, 0, info.lParam);
            return nullptr;
        });
        messages.clear();
        VstFolders folders{"C:\\one", "", ""};
        DialogAnswer answer(IDC_VST_FOLDER1, [&](HWND dialog) {
            press(dialog, IDC_VST_BROWSE1);
            EXPECT_EQ(field(dialog, IDC_VST_FOLDER1), "C:\\one");
            press(dialog, IDCANCEL);
        });
        EXPECT_FALSE(RunVstFoldersDialog(nullptr, folders));
        EXPECT_EQ(messages,
                  opens ? std::vector<std::string>{}
                        : std::vector<std::string>{"Shell error.\nThe system's folder browser could not "
                                                   "be opened. Type the folder's path in the field "
                                                   "instead."});
    }
}
