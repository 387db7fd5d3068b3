#include "plugin/framework/folders/visited_folders.h"

namespace Quorvane::DirectoryTrees {

bool VisitedFolders::enter(const std::string &path)
{
    std::string folder = path;
    // "C:\" keeps its separator; any other folder is opened without it.
    while (folder.size() > 3 && (folder.back() == '\\' || folder.back() == '/'))
        folder.pop_back();
    // No access asked: the identity of a folder comes with any handle to it,
    // and a link is followed to the folder it names.
    HANDLE handle = CreateFileA(folder.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    BY_HANDLE_FILE_INFORMATION information{};
    const bool known = handle != INVALID_HANDLE_VALUE && GetFileInformationByHandle(handle, &information);
    if (handle != INVALID_HANDLE_VALUE)
        CloseHandle(handle);
    if (!known) {
        const DWORD attributes = GetFileAttributesA(folder.c_str());
        return attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT);
    }
    return entered_
        .insert({information.dwVolumeSerialNumber, information.nFileIndexHigh, information.nFileIndexLow})
        .second;
}

} // namespace Quorvane::DirectoryTrees
