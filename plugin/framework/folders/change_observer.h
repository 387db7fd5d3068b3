// Watches one folder tree on a thread of its own and reports, once per
// start, that a file or folder in it was created, deleted or renamed.
#pragma once

#include "base/folder_walk.h"

#include <windows.h>

#include <string>

namespace Quorvane {

class ChangeObserver {
public:
    ChangeObserver() = default;
    ChangeObserver(const ChangeObserver &) = delete;
    ChangeObserver &operator=(const ChangeObserver &) = delete;
    // Stops the watch. A subclass stops it in its own destructor too, as
    // changed() must not run on a half-destroyed object.
    virtual ~ChangeObserver();

    // The folder to watch, or null. Asked by start() on the caller's thread;
    // the watcher thread only ever sees its own copy of the answer.
    virtual const char *path() = 0;
    // Runs on the watcher thread when something changed. It only reports
    // (posts a message); the owner re-reads its folder on its own thread.
    virtual void changed() = 0;

    // Stops a running watch, then arms a new one over path(). The watch is
    // armed when this returns, so nothing done afterwards is missed. False
    // (and idle) when there is no path or the watch cannot be set up, and
    // when called from inside changed().
    bool start();
    // Ends the watch and waits for the watcher thread to finish, which it
    // does at once. From inside changed() it only asks the thread to end.
    void stop();

    bool isWatching() const { return thread_ != nullptr; }

    // The watcher threads of every observer that can still report: a test
    // sees by it that a report or a stop ended a watch, and that no watch
    // was left behind.
    static long watchersRunning();

private:
    static DWORD WINAPI watch(void *self);
    void closeHandles();

    HANDLE thread_ = nullptr;
    DWORD threadId_ = 0;
    HANDLE stopEvent_ = nullptr;
    HANDLE notification_ = INVALID_HANDLE_VALUE;
};

// Brings the folders listed under root into a recursive watch of root made
// just before, parents before their children. Wine's watch covers a
// sub-folder only once the folder has been opened while the watch exists,
// and then only when its server does not know the folder already: it keeps
// knowing a folder two levels or more below a watch that ended (ours, each
// time we re-arm, or another program's), and a new folder that took the
// number of a deleted one it still knows. A watch of the folder alone, made
// and closed, makes the server forget it; opening it then brings it in.
// Elsewhere both cost little.
void BringFoldersIntoWatch(const std::string &root, const DirectoryTrees::FolderListing &listing);

} // namespace Quorvane
