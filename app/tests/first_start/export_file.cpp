/*
 * Tells whether an exported MIDI or WAVE file is finished by reading it only once no other handle
 * holds it, then walking its chunks so that they must end exactly at the file's end. WaitForExport
 * polls this through WaitUntil until the check passes or the bound runs out.
 */
#include "app/tests/first_start/export_file.h"

#include "app/tests/first_start/program_windows.h"

#include <windows.h>

#include <cstring>

namespace first_start {

namespace {

uint32_t bigEndian32(const std::vector<uint8_t> &data, size_t at)
{
    return uint32_t(data[at]) << 24 | uint32_t(data[at + 1]) << 16 | uint32_t(data[at + 2]) << 8 |
           data[at + 3];
}

uint32_t littleEndian32(const std::vector<uint8_t> &data, size_t at)
{
    return uint32_t(data[at + 3]) << 24 | uint32_t(data[at + 2]) << 16 | uint32_t(data[at + 1]) << 8 |
           data[at];
}

bool tagAt(const std::vector<uint8_t> &data, size_t at, const char *tag)
{
    return at + 4 <= data.size() && std::memcmp(data.data() + at, tag, 4) == 0;
}

} // namespace

bool CompleteMidi(const std::vector<uint8_t> &data)
{
    // The length check comes before bigEndian32 so the header fields are only read once 14 bytes
    // exist.
    if (!tagAt(data, 0, "MThd") || data.size() < 14 || bigEndian32(data, 4) != 6)
        return false;
    const unsigned tracks = unsigned(data[10]) << 8 | data[11];
    size_t at = 14;
    for (unsigned track = 0; track < tracks; ++track) {
        if (!tagAt(data, at, "MTrk") || at + 8 > data.size())
            return false;
        // Each track adds its 8-byte header plus its length, so one track of length 4 must end at
        // 14 + 8 + 4 = 26 bytes.
        at += 8 + size_t(bigEndian32(data, at + 4));
        if (at > data.size())
            return false;
    }
    return tracks > 0 && at == data.size();
}

bool CompleteWave(const std::vector<uint8_t> &data)
{
    if (!tagAt(data, 0, "RIFF") || !tagAt(data, 8, "WAVE") ||
        size_t(littleEndian32(data, 4)) + 8 != data.size())
        return false;
    bool format = false, sound = false;
    size_t at = 12;
    while (at + 8 <= data.size()) {
        format = format || tagAt(data, at, "fmt ");
        sound = sound || tagAt(data, at, "data");
        const size_t size = littleEndian32(data, at + 4);
        // Odd-sized chunks carry one pad byte, so a chunk of size 3 advances by 12.
        at += 8 + size + (size & 1);
    }
    return format && sound && at == data.size();
}

std::vector<uint8_t> ReadClosedFile(const std::string &path)
{
    // Share mode 0 makes the open fail while the writer still holds the file, which reads as not
    // yet complete.
    HANDLE file =
        CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return {};
    std::vector<uint8_t> data;
    LARGE_INTEGER size{};
    // Empty files and files of 1 GiB or more are left unread and come back as empty data.
    if (GetFileSizeEx(file, &size) && size.QuadPart > 0 && size.QuadPart < (LONGLONG(1) << 30)) {
        data.resize(size_t(size.QuadPart));
        DWORD read = 0;
        if (!ReadFile(file, data.data(), DWORD(data.size()), &read, nullptr) || read != data.size())
            data.clear();
    }
    CloseHandle(file);
    return data;
}

bool WaitForExport(const std::string &path, unsigned long boundMs)
{
    // The extension is compared without case, and any name not ending in .wav is checked as MIDI.
    const bool wave = path.size() > 4 && _stricmp(path.c_str() + path.size() - 4, ".wav") == 0;
    return WaitUntil(
        [&] {
            const std::vector<uint8_t> data = ReadClosedFile(path);
            return wave ? CompleteWave(data) : CompleteMidi(data);
        },
        boundMs);
}

} // namespace first_start
