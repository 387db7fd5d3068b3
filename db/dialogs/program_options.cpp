/*
 * Reads and writes a program's integer options as DWORD values under a per-program, per-section
 * key in the current user's registry. ProgramSectionKey builds the key path, reading goes through
 * the shared registry helper, and writing creates the key when it is missing.
 */
#include "db/dialogs/program_options.h"

#include "base/registry.h"

#include <windows.h>

namespace Quorvane {

std::string ProgramSectionKey(const char *program, const char *section)
{
    return std::string("Software\\Quorvane\\") + (program ? program : "") + "\\" + section;
}

uint32_t ReadProgramInt(const char *program, const char *section, const char *name, uint32_t defaultValue)
{
    return readRegistryDword(ProgramSectionKey(program, section).c_str(), name, defaultValue, true);
}

long WriteProgramInt(const char *program, const char *section, const char *name, uint32_t value)
{
    HKEY key;
    // KEY_SET_VALUE is all the write needs; once opened, the key is closed again whether the value
    // was set or refused.
    const LONG opened = RegCreateKeyExA(HKEY_CURRENT_USER, ProgramSectionKey(program, section).c_str(), 0,
                                        nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr);
    if (opened != ERROR_SUCCESS)
        return opened;
    const DWORD stored = value;
    const LONG result =
        RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE *>(&stored), sizeof stored);
    RegCloseKey(key);
    return result;
}

} // namespace Quorvane
