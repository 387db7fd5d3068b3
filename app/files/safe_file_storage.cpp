#include "app/files/safe_file_storage.h"

#include "base/system_error_text.h"

namespace Quorvane {

std::string WhyNotWritten(const std::string &path, DWORD error)
{
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
        return "The file is read-only.";
    const size_t slash = path.find_last_of("\\/");
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash);
    if (!folder.empty() && GetFileAttributesA(folder.c_str()) == INVALID_FILE_ATTRIBUTES)
        return "Its folder does not exist.";
    return error ? SystemErrorText(error) : "The file could not be written.";
}

int SafeFileStorage::InternalPutBuffer(const void *source, long length)
{
    if (!source || length < 0 ||
        writer_.writeBytes(source, static_cast<uint32_t>(length)) != uint32_t(length)) {
        SetError();
        return 0;
    }
    return 1;
}

long SafeFileStorage::GetLength()
{
    if (!writer_.good()) {
        SetError();
        return -1;
    }
    return static_cast<long>(writer_.size());
}

long SafeFileStorage::GetPos()
{
    if (!writer_.good()) {
        SetError();
        return -1;
    }
    return static_cast<long>(writer_.position());
}

long SafeFileStorage::SetPos(long position)
{
    if (position < 0 || !writer_.seek(static_cast<uint32_t>(position))) {
        SetError();
        return -1;
    }
    return position;
}

bool SafeFileStorage::Commit()
{
    return !error && writer_.commit();
}

} // namespace Quorvane
