#include "plugin/framework/folders/change_observer.h"
#include "testing/comes_back.h"
#include "testing/folder_link.h"
#include "testing/sandbox.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>

namespace {

using Quorvane::ChangeObserver;
using testing_support::TempFolder;
using testing_support::writeFile;

constexpr DWORD kPatience = 5000; // a change must be seen within this

// Whether every watcher thread of the process ended within the bound: no
// report can come after that.
bool watchersEnd(DWORD bound = kPatience)
{
    for (const DWORD start = GetTickCount(); ChangeObserver::watchersRunning() > 0; Sleep(1))
        if (GetTickCount() - start >= bound)
            return false;
    return true;
}

class Recorder : public ChangeObserver {
public:
    explicit Recorder(std::string folder) : folder_(std::move(folder)) {}
    ~Recorder() override
    {
        stop();
        CloseHandle(event_);
    }

    const char *path() override
    {
        ++pathAsked_;
        return folder_.empty() ? nullptr : folder_.c_str();
    }
    void changed() override
    {
        ++calls_;
        onChange();
        SetEvent(event_);
    }

    bool seesChange(DWORD wait = kPatience) { return WaitForSingleObject(event_, wait) == WAIT_OBJECT_0; }
    int calls() const { return calls_; }
    int pathAsked() const { return pathAsked_; }

    std::function<void()> onChange = [] {};

private:
    std::string folder_;
    HANDLE event_ = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    std::atomic<int> calls_{0};
    std::atomic<int> pathAsked_{0};
};

TEST(ChangeObserver, StopWithoutStartDoesNothing)
{
    Recorder observer("");
    observer.stop();
    observer.stop();
    EXPECT_FALSE(observer.isWatching());
}

TEST(ChangeObserver, NoPathOrNoFolderMeansNoWatch)
{
    TempFolder folder;
    Recorder noPath("");
    EXPECT_FALSE(noPath.start());
    EXPECT_FALSE(noPath.isWatching());

    Recorder missing(folder.file("not-there"));
    EXPECT_FALSE(missing.start());
    EXPECT_FALSE(missing.isWatching());
}

TEST(ChangeObserver, ReportsCreatedRenamedAndDeletedFiles)
{
    TempFolder folder;
    const std::string file = folder.file("a.mid"), renamed = folder.file("b.mid");
    Recorder observer(folder.path());
    const struct {
        const char *what;
        std::function<bool()> change;
    } steps[] = {
        {"created", [&] { return writeFile(file, "x"); }},
        {"renamed", [&] { return MoveFileA(file.c_str(), renamed.c_str()) != 0; }},
        {"deleted", [&] { return DeleteFileA(renamed.c_str()) != 0; }},
    };
    int expected = 0;
    for (const auto &step : steps) {
        // The watch fires once per start: the owner re-arms it after each report.
        ASSERT_TRUE(observer.start()) << step.what;
        ASSERT_TRUE(step.change()) << step.what;
        EXPECT_TRUE(observer.seesChange()) << step.what;
        EXPECT_EQ(observer.calls(), ++expected) << step.what;
    }
}

TEST(ChangeObserver, SeesSubFoldersAndReportsOncePerStart)
{
    TempFolder folder;
    ASSERT_TRUE(CreateDirectoryA(folder.file("Sub").c_str(), nullptr));
    Recorder observer(folder.path());
    ASSERT_TRUE(observer.start());
    ASSERT_TRUE(writeFile(folder.file("Sub\\one.mid"), "1"));
    EXPECT_TRUE(observer.seesChange());

    // Its report ends the watch: its thread ends, and reports nothing more.
    EXPECT_TRUE(watchersEnd()) << "no second report before a new start";
    ASSERT_TRUE(writeFile(folder.file("Sub\\two.mid"), "2"));
    EXPECT_EQ(observer.calls(), 1);
}

// Links back to the watched folder and to their own: a start that went
// round them would never come back to the window thread that starts it.
TEST(ChangeObserver, AStartGoesIntoNoFolderTwice)
{
    TempFolder folder;
    ASSERT_TRUE(CreateDirectoryA(folder.file("Sub").c_str(), nullptr));
    testing_support::FolderLink back(folder.path(), folder.file("Sub\\Back"));
    testing_support::FolderLink self(folder.file("Sub"), folder.file("Sub\\Self"));
    ASSERT_TRUE(back.made()) << back.failure();
    ASSERT_TRUE(self.made()) << self.failure();
    // A start that does not come back keeps its observer.
    auto *observer = new Recorder(folder.path());
    auto started = std::make_shared<std::atomic<bool>>(false);
    ASSERT_TRUE(testing_support::comesBack([observer, started] { *started = observer->start(); }, 30000))
        << "the start went round the linked folders";
    const std::unique_ptr<Recorder> owned(observer);
    EXPECT_TRUE(*started);
    ASSERT_TRUE(writeFile(folder.file("Sub\\one.mid"), "1"));
    EXPECT_TRUE(observer->seesChange());
}

// A link earlier in the walk to a folder (A\ToC to B\C) leaves the real
// folder in the watch: a change made in it is seen.
TEST(ChangeObserver, SeesAChangeInARealFolderBehindAnEarlierLink)
{
    TempFolder folder;
    for (const char *sub : {"A", "B", "B\\C"})
        ASSERT_TRUE(CreateDirectoryA(folder.file(sub).c_str(), nullptr));
    testing_support::FolderLink toC(folder.file("B\\C"), folder.file("A\\ToC"));
    ASSERT_TRUE(toC.made()) << toC.failure();
    Recorder observer(folder.path());
    ASSERT_TRUE(observer.start());
    ASSERT_TRUE(writeFile(folder.file("B\\C\\one.mid"), "1"));
    EXPECT_TRUE(observer.seesChange(20000));
}

// Each report is followed by a new start. Under Wine the server keeps
// knowing the folders two levels and more below a watch that ended (while
// any other watch lives, as another drummer's does), and a new watch did
// not take them in again: only its first start saw a change made there.
TEST(ChangeObserver, SeesAChangeTwoLevelsDownAtEveryStart)
{
    TempFolder elsewhere;
    Recorder other(elsewhere.path());
    ASSERT_TRUE(other.start());
    TempFolder folder;
    for (const char *sub : {"A", "A\\B", "A\\B\\C"})
        ASSERT_TRUE(CreateDirectoryA(folder.file(sub).c_str(), nullptr));
    Recorder observer(folder.path());
    for (const char *file : {"A\\B\\one.mid", "A\\B\\two.mid", "A\\B\\C\\three.mid", "A\\four.mid"}) {
        SCOPED_TRACE(file);
        ASSERT_TRUE(observer.start());
        ASSERT_TRUE(writeFile(folder.file(file), "1"));
        EXPECT_TRUE(observer.seesChange(20000));
    }
}

TEST(ChangeObserver, StartingTwiceLeavesOneWatcher)
{
    TempFolder folder;
    Recorder observer(folder.path());
    ASSERT_TRUE(observer.start());
    ASSERT_TRUE(observer.start());
    EXPECT_EQ(ChangeObserver::watchersRunning(), 1);
    ASSERT_TRUE(writeFile(folder.file("x.mid"), "x"));
    EXPECT_TRUE(observer.seesChange());
    EXPECT_TRUE(watchersEnd());
    EXPECT_EQ(observer.calls(), 1);
}

TEST(ChangeObserver, StopsPromptlyAndReportsNothingAfterwards)
{
    TempFolder folder;
    Recorder observer(folder.path());
    ASSERT_TRUE(observer.start());
    // A stop that waited for a change would never come back here.
    ASSERT_TRUE(testing_support::comesBack([&observer] { observer.stop(); }, kPatience))
        << "the stop waited for the watcher thread";
    EXPECT_FALSE(observer.isWatching());
    EXPECT_EQ(ChangeObserver::watchersRunning(), 0) << "a watcher thread outlived the stop";

    ASSERT_TRUE(writeFile(folder.file("late.mid"), "x"));
    EXPECT_EQ(observer.calls(), 0);
}

TEST(ChangeObserver, PathIsAskedOnTheStartingThreadOnly)
{
    TempFolder folder;
    Recorder observer(folder.path());
    ASSERT_TRUE(observer.start());
    EXPECT_EQ(observer.pathAsked(), 1) << "asked by start() itself";
    ASSERT_TRUE(writeFile(folder.file("x.mid"), "x"));
    EXPECT_TRUE(observer.seesChange());
    EXPECT_EQ(observer.pathAsked(), 1) << "the watcher thread never asks the owner";
}

TEST(ChangeObserver, StopOrStartFromInsideChangedDoesNotHang)
{
    TempFolder folder;
    Recorder observer(folder.path());
    std::atomic<bool> restarted{true};
    observer.onChange = [&] {
        observer.stop();
        restarted = observer.start();
    };
    ASSERT_TRUE(observer.start());
    ASSERT_TRUE(writeFile(folder.file("x.mid"), "x"));
    ASSERT_TRUE(observer.seesChange());
    EXPECT_FALSE(restarted) << "the owner re-arms the watch from its own thread";

    // The owner collects the finished thread and can watch again.
    ASSERT_TRUE(observer.start());
    observer.onChange = [] {};
    ASSERT_TRUE(writeFile(folder.file("y.mid"), "y"));
    EXPECT_TRUE(observer.seesChange());
}

} // namespace
