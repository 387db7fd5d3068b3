// A link to a folder, made for a test. Wine shows a symbolic link of its
// Unix side as a directory link (a reparse point) and does not make one
// itself, so that link is made there by the system's own "ln", and taken
// away by "rm" when the test ends. A junction is made as Windows makes it
// (where the system can), and taken away as an empty folder.
#pragma once

#include <string>

namespace testing_support {

class FolderLink {
public:
    enum class Kind {
        symbolic, // a symbolic link on the Unix side
        junction, // a Windows junction (a mount point reparse point)
    };
    // Links at the path link (which must not exist) to the folder target,
    // both Windows paths; waits for the link to show (a generous while).
    FolderLink(const std::string &target, const std::string &link, Kind kind = Kind::symbolic);
    ~FolderLink();
    FolderLink(const FolderLink &) = delete;
    FolderLink &operator=(const FolderLink &) = delete;

    // Whether the link shows; why not otherwise.
    bool made() const { return made_; }
    const std::string &failure() const { return failure_; }
    // Whether the system makes no link of this kind at all (Wine 8 makes no
    // junction): a test of that kind has nothing to try.
    bool unsupported() const { return unsupported_; }

private:
    void makeSymbolic(const std::string &target);
    void makeJunction(const std::string &target);

    std::string link_;
    std::string unixLink_;
    bool made_ = false;
    bool unsupported_ = false;
    std::string failure_;
};

} // namespace testing_support
