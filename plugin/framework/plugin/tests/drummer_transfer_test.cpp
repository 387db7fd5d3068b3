// A drag-out that fails, whatever the drummer: the render refused, the
// drag-out file that cannot be made in the temporary folder, or the drag
// the system refused. The failure names the file and says why.
#include "plugin/framework/plugin/drummer_transfer.h"

#include "base/system_error_text.h"
#include "testing/sandbox.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace Quorvane;
using testing_support::TempFolder;
using testing_support::TempPathOverride;

class FakeDrummer : public DrummerTransfer::Source {
public:
    bool saveSnapshot(OutputStream &) override { return false; }
    bool loadSnapshot(InputStream &, bool) override { return false; }
    bool renderSmf(OutputStream &out) override { return renders && out.writeBytes("MThd", 4) == 4; }

    bool renders = true;
};

// One that cannot start drags nothing and leaves the old file as it was.
TEST(DrummerTransferTest, ADragOutThatCannotStartSaysWhatAndWhy)
{
    TempFolder temp;
    TempPathOverride tempPath(temp.path());
    const std::string file = temp.file("Drummer.mid");
    const std::string missing = temp.file("gone");
    HANDLE held = INVALID_HANDLE_VALUE;
    const struct {
        const char *what;
        std::function<void()> spoil;
        bool renders;
        std::string folder;
        std::string why;
    } cases[] = {
        {"render refused", [] {}, false, temp.path(),
         "The fill could not be rendered as a Standard MIDI File: nothing was written."},
        {"read-only file",
         [&] {
             ASSERT_TRUE(testing_support::writeFile(file, "old"));
             SetFileAttributesA(file.c_str(), FILE_ATTRIBUTE_READONLY);
         },
         true, temp.path(), "The file is read-only."},
        {"file held by another program",
         [&] {
             SetFileAttributesA(file.c_str(), FILE_ATTRIBUTE_NORMAL);
             held = CreateFileA(file.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
             ASSERT_NE(held, INVALID_HANDLE_VALUE);
         },
         // The system refuses to move the new file over it, as denied
         // access: the user reads who holds it.
         true, temp.path(), "Another program holds it."},
        {"no temporary folder", [] {}, true, missing, "Its folder does not exist."},
    };
    int drags = 0;
    const DrummerTransfer::DragHook before = DrummerTransfer::setDragHook([&drags](IDataObject *, DWORD *) {
        ++drags;
        return DRAGDROP_S_DROP;
    });
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        c.spoil();
        TempPathOverride folder(c.folder);
        FakeDrummer drummer;
        drummer.renders = c.renders;
        std::string failure;
        EXPECT_TRUE(FAILED(DrummerTransfer::dragOut(drummer, "Drummer.mid", "fill", nullptr, &failure)));
        EXPECT_EQ(failure, "Can't drag the fill out.\nFile: " + c.folder + "\\Drummer.mid\n" + c.why);
        EXPECT_EQ(drags, 0) << "nothing dragged";
    }
    CloseHandle(held);
    EXPECT_EQ(testing_support::readFile(file), "old") << "the old file untouched";
    DrummerTransfer::setDragHook(before);
}

// A drag the system could not run names the file it offered and says why.
TEST(DrummerTransferTest, ADragTheSystemRefusesSaysWhy)
{
    TempFolder temp;
    TempPathOverride tempPath(temp.path());
    const DrummerTransfer::DragHook before =
        DrummerTransfer::setDragHook([](IDataObject *, DWORD *) { return E_OUTOFMEMORY; });
    FakeDrummer drummer;
    std::string failure;
    EXPECT_EQ(DrummerTransfer::dragOut(drummer, "Drummer.mid", "loop", nullptr, &failure), E_OUTOFMEMORY);
    EXPECT_EQ(failure, "Can't drag the loop out.\nFile: " + temp.file("Drummer.mid") + "\n" +
                           SystemErrorText(static_cast<DWORD>(E_OUTOFMEMORY)));
    DrummerTransfer::setDragHook(before);
}

} // namespace
