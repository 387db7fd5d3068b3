#include "base/safe_file.h"

#include "base/system_error_text.h"

namespace Quorvane {

namespace {

std::string folderOf(const std::string &path)
{
    const size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

// The system refuses to move a file over one that another program has
// open with "Access is denied.", which does not say what the user can do:
// such a target is told as held.
DWORD replaceRefusal(const std::string &target, DWORD error)
{
    if (error != ERROR_ACCESS_DENIED)
        return error;
    HANDLE probe = CreateFileA(target.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (probe != INVALID_HANDLE_VALUE) {
        CloseHandle(probe);
        return error;
    }
    return GetLastError() == ERROR_SHARING_VIOLATION ? ERROR_SHARING_VIOLATION : error;
}

} // namespace

std::string WhyNotWritten(const std::string &path, DWORD error)
{
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
        return "The file is read-only.";
    const size_t slash = path.find_last_of("\\/");
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash);
    if (!folder.empty() && GetFileAttributesA(folder.c_str()) == INVALID_FILE_ATTRIBUTES)
        return "Its folder does not exist.";
    return error ? FileErrorText(error) : "The file could not be written.";
}

SafeFileWriter::SafeFileWriter(const std::string &target) : SafeFileWriter(target, ownFile_) {}

SafeFileWriter::SafeFileWriter(const std::string &target, File &file) : target_(target), file_(file)
{
    char temp[MAX_PATH];
    if (GetTempFileNameA(folderOf(target).c_str(), "qv", 0, temp) == 0) {
        failed();
        return;
    }
    temp_ = temp;
    good_ = file_.open(temp_.c_str(), GENERIC_WRITE, CREATE_ALWAYS);
    if (!good_)
        failed();
}

void SafeFileWriter::failed()
{
    const DWORD error = GetLastError();
    if (!error_)
        error_ = error ? error : ERROR_GEN_FAILURE;
}

SafeFileWriter::~SafeFileWriter()
{
    file_.close();
    if (!committed_ && !temp_.empty())
        DeleteFileA(temp_.c_str());
}

uint32_t SafeFileWriter::writeBytes(const void *buffer, uint32_t count)
{
    if (!good_)
        return 0;
    // A disk that fills up takes part of a write without a word (so Wine
    // does); the write of the rest is refused with the system's reason.
    const auto *bytes = static_cast<const char *>(buffer);
    uint32_t written = 0;
    while (written < count) {
        // A write refused without a reason is no other call's failure.
        SetLastError(ERROR_SUCCESS);
        const uint32_t done = file_.write(bytes + written, count - written);
        if (done == 0) {
            failed();
            good_ = false;
            break;
        }
        written += done;
    }
    return written;
}

uint32_t SafeFileWriter::position()
{
    return good_ ? file_.seek(0, FILE_CURRENT) : 0;
}

uint32_t SafeFileWriter::size()
{
    return good_ ? file_.getSize() : 0;
}

bool SafeFileWriter::seek(uint32_t position)
{
    if (good_ &&
        (position > INT32_MAX || file_.seek(static_cast<int32_t>(position), FILE_BEGIN) != position)) {
        failed();
        good_ = false;
    }
    return good_;
}

bool SafeFileWriter::commit()
{
    if (committed_ || !good_)
        return false;
    // Once the name points at the new file its bytes must be on the disk,
    // or a power cut could leave the user an empty file in place of both.
    good_ = file_.flush();
    if (!good_)
        failed();
    file_.close();
    // A read-only file is not replaced, as Windows refuses to (Wine's move
    // would replace it).
    const DWORD attributes = GetFileAttributesA(target_.c_str());
    if (good_ && attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) {
        SetLastError(ERROR_ACCESS_DENIED);
        failed();
        good_ = false;
    }
    if (!good_ ||
        !MoveFileExA(temp_.c_str(), target_.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        if (good_) {
            SetLastError(replaceRefusal(target_, GetLastError()));
            failed();
        }
        good_ = false;
        return false;
    }
    committed_ = true;
    return true;
}

} // namespace Quorvane
