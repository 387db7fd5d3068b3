// Every change of one file fails with a given system error while the object
// lives, as a full disk or another program's lock refuses it: the change
// seam under CXFile.
#pragma once

#include "db/records/xfile.h"

#include <windows.h>

#include <string>
#include <utility>

namespace records_test {

class RefusedChanges {
public:
    RefusedChanges(std::string file, DWORD error)
    {
        s_file = std::move(file);
        s_error = error;
        Quorvane::SetXFileChangeHook(change);
    }
    ~RefusedChanges() { Quorvane::SetXFileChangeHook(nullptr); }
    RefusedChanges(const RefusedChanges &) = delete;
    RefusedChanges &operator=(const RefusedChanges &) = delete;

private:
    static uint32_t change(const Quorvane::XFileChangeInfo &info)
    {
        if (_stricmp(info.file, s_file.c_str()) != 0)
            return info.count;
        SetLastError(s_error);
        return 0;
    }
    static inline std::string s_file;
    static inline DWORD s_error = 0;
};

} // namespace records_test
