#include "plugin/framework/folders/change_observer.h"

#include "plugin/framework/folders/directory_tree.h"
#include "base/folder_walk.h"

#include <atomic>
#include <string>

namespace Quorvane {

namespace {

std::atomic<long> watchers{0};

} // namespace

void BringFoldersIntoWatch(const std::string &path, const DirectoryTrees::FolderListing &listing)
{
    for (const DirectoryTrees::FolderListing &sub : listing.folders) {
        const std::string folder =
            (path.back() == '\\' || path.back() == '/' ? path : path + "\\") + sub.name;
        const HANDLE alone = FindFirstChangeNotificationA(
            folder.c_str(), FALSE, FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME);
        if (alone != INVALID_HANDLE_VALUE)
            FindCloseChangeNotification(alone);
        const HANDLE opened =
            CreateFileA(folder.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (opened != INVALID_HANDLE_VALUE)
            CloseHandle(opened);
        BringFoldersIntoWatch(folder, sub);
    }
}

long ChangeObserver::watchersRunning()
{
    return watchers.load();
}

ChangeObserver::~ChangeObserver()
{
    stop();
}

bool ChangeObserver::start()
{
    if (thread_ && GetCurrentThreadId() == threadId_)
        return false;
    stop();

    const char *folder = path();
    if (!folder || !*folder)
        return false;
    notification_ = FindFirstChangeNotificationA(folder, TRUE,
                                                 FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME);
    stopEvent_ = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    if (notification_ != INVALID_HANDLE_VALUE && stopEvent_)
        thread_ = CreateThread(nullptr, 0, watch, this, CREATE_SUSPENDED, &threadId_);
    if (!thread_) {
        closeHandles();
        return false;
    }
    ++watchers;
    // The folders the pattern trees read.
    BringFoldersIntoWatch(folder, DirectoryTrees::FolderWalk().read(folder, DirectoryTrees::kMaxDepth));
    // Watching is background work; the thread raises itself to end quickly.
    SetThreadPriority(thread_, THREAD_PRIORITY_IDLE);
    ResumeThread(thread_);
    return true;
}

void ChangeObserver::stop()
{
    if (thread_) {
        SetEvent(stopEvent_);
        // Inside changed() we cannot wait for ourselves; the thread ends as
        // soon as changed() returns, and the next stop() collects it.
        if (GetCurrentThreadId() == threadId_)
            return;
        WaitForSingleObject(thread_, INFINITE);
    }
    closeHandles();
}

void ChangeObserver::closeHandles()
{
    if (thread_)
        CloseHandle(thread_);
    thread_ = nullptr;
    threadId_ = 0;
    if (notification_ != INVALID_HANDLE_VALUE)
        FindCloseChangeNotification(notification_);
    notification_ = INVALID_HANDLE_VALUE;
    if (stopEvent_)
        CloseHandle(stopEvent_);
    stopEvent_ = nullptr;
}

DWORD WINAPI ChangeObserver::watch(void *self)
{
    auto *observer = static_cast<ChangeObserver *>(self);
    // The stop event comes first: once a stop is asked for, a change that
    // arrived meanwhile is not reported any more.
    HANDLE waits[2] = {observer->stopEvent_, observer->notification_};
    if (WaitForMultipleObjects(2, waits, FALSE, INFINITE) == WAIT_OBJECT_0 + 1)
        observer->changed();
    --watchers;
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_HIGHEST);
    return 0;
}

} // namespace Quorvane
