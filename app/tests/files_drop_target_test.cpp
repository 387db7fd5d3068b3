// The parts window's drop target answers a source by what it offers: the
// program only reads what is dropped, so a copy where one is offered, else
// a link, and never a move, which would have the source delete the file.
#include "app/files_drop_target.h"

#include "plugin/framework/plugin/drummer_transfer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Quorvane;

namespace {

// Called as OLE calls a registered target, without OLE itself: this
// program's other cases must find OLE as no test left it.
TEST(FilesDropTargetTest, ItAnswersACopyOrALinkAndNeverAMove)
{
    const std::string file = "C:\\styles\\dropped.qns";
    const struct {
        DWORD offered;
        DWORD answered;
    } cases[] = {
        {DROPEFFECT_COPY, DROPEFFECT_COPY},
        {DROPEFFECT_COPY | DROPEFFECT_MOVE, DROPEFFECT_COPY},
        {DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK, DROPEFFECT_COPY},
        {DROPEFFECT_LINK, DROPEFFECT_LINK},
        {DROPEFFECT_MOVE | DROPEFFECT_LINK, DROPEFFECT_LINK},
        {DROPEFFECT_MOVE, DROPEFFECT_NONE},
        {DROPEFFECT_NONE, DROPEFFECT_NONE},
    };
    IDataObject *data = DrummerTransfer::createDataObject({{CF_HDROP, DrummerTransfer::fileDropList(file)}});
    ASSERT_NE(data, nullptr);
    for (const auto &c : cases) {
        SCOPED_TRACE("offered " + std::to_string(c.offered));
        std::vector<std::vector<std::string>> opened;
        auto *target = new FilesDropTarget(
            {[] { return true; },
             [&opened](const std::vector<std::string> &names) { opened.push_back(names); }});
        DWORD effect = c.offered;
        EXPECT_EQ(target->DragEnter(data, MK_LBUTTON, POINTL{10, 10}, &effect), S_OK);
        EXPECT_EQ(effect, c.answered) << "entering";
        effect = c.offered;
        EXPECT_EQ(target->DragOver(MK_LBUTTON, POINTL{12, 10}, &effect), S_OK);
        EXPECT_EQ(effect, c.answered) << "over";
        effect = c.offered;
        EXPECT_EQ(target->Drop(data, 0, POINTL{12, 10}, &effect), S_OK);
        EXPECT_EQ(effect, c.answered) << "dropped";
        EXPECT_EQ(opened, c.answered == DROPEFFECT_NONE ? std::vector<std::vector<std::string>>{}
                                                        : std::vector<std::vector<std::string>>{{file}});
        target->Release();
    }
    data->Release();
}

} // namespace
