// A symbolic link to a folder, made for a test: Wine shows a link of its
// Unix side as a directory link (a reparse point) and does not make one
// itself, so the link is made there by the system's own "ln", and taken
// away by "rm" when the test ends.
#pragma once

#include <string>

namespace testing_support {

class FolderLink {
public:
    // Links at the path link (which must not exist) to the folder target,
    // both Windows paths; waits for the link to show (a generous while).
    FolderLink(const std::string &target, const std::string &link);
    ~FolderLink();
    FolderLink(const FolderLink &) = delete;
    FolderLink &operator=(const FolderLink &) = delete;

    // Whether the link shows; why not otherwise.
    bool made() const { return made_; }
    const std::string &failure() const { return failure_; }

private:
    std::string link_;
    std::string unixLink_;
    bool made_ = false;
    std::string failure_;
};

} // namespace testing_support
