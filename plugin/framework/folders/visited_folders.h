// The folders a scan of a folder tree entered, known by what they are on
// disk rather than by their path: a directory link or junction back to a
// folder the scan has entered already (a parent of it, say) is not entered
// again, so a scan through linked folders ends.
#pragma once

#include <windows.h>

#include <set>
#include <string>
#include <tuple>

namespace Quorvane::DirectoryTrees {

class VisitedFolders {
public:
    // True the first time the folder at path is entered; false when the
    // scan entered it before, by this path or another. A folder whose
    // identity cannot be read is entered unless it is a link (its name is
    // all the scan could go by).
    bool enter(const std::string &path);

private:
    struct Identity {
        DWORD volume;
        DWORD high;
        DWORD low;
        bool operator<(const Identity &other) const
        {
            return std::tie(volume, high, low) < std::tie(other.volume, other.high, other.low);
        }
    };
    std::set<Identity> entered_;
};

} // namespace Quorvane::DirectoryTrees
