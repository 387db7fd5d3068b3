// Writes a file so that a failure never destroys the old one: the bytes go to
// a temporary file in the same folder, which replaces the target only when
// every write was complete.
#pragma once

#include "base/file.h"
#include "base/stream.h"

#include <string>

namespace Quorvane {

// Why a file at path was not written, from the system's error code of the
// step that failed: a read-only file, a folder that does not exist, a file
// another program holds, or the system's own words for the error (a full
// disk, access denied).
std::string WhyNotWritten(const std::string &path, DWORD error);

class SafeFileWriter : public Stream, public OutputStream {
public:
    explicit SafeFileWriter(const std::string &target);
    // Writes through `file`, which outlives the writer: the seam through
    // which tests watch what reaches the disk and when.
    SafeFileWriter(const std::string &target, File &file);
    SafeFileWriter(const SafeFileWriter &) = delete;
    SafeFileWriter &operator=(const SafeFileWriter &) = delete;
    // Without a commit the temporary file is removed and the target stays.
    ~SafeFileWriter();

    bool isOpen() const { return file_.isOpen(); }
    // False once any write came up short.
    bool good() const { return good_; }
    // The system's error code of the first step that failed (making the
    // file, a write, the flush or the move); 0 while none did.
    DWORD error() const { return error_; }
    // Why the target was not written, for the user (see WhyNotWritten).
    std::string why() const { return WhyNotWritten(target_, error_); }

    uint32_t writeBytes(const void *buffer, uint32_t count) override;

    // Where the next write goes, and how many bytes the file holds: a writer
    // that patches a size it wrote before seeks back and forth. A seek that
    // fails leaves the writer not good.
    uint32_t position();
    uint32_t size();
    bool seek(uint32_t position);

    // Flushes the written file to the disk and moves it over the target;
    // false (and the target left as it was) when the file could not be made,
    // a write or seek came up short, the target is read-only, or the flush
    // or the move failed.
    bool commit();

private:
    std::string target_;
    std::string temp_;
    File ownFile_;
    File &file_;
    bool good_ = false;
    bool committed_ = false;
    DWORD error_ = 0;

    // Keeps the thread's last error as the first failure's.
    void failed();
};

} // namespace Quorvane
