#include "automode/RuleNote.h"

#include "framework/Handles.h"

#include <windows.h>

namespace automode {

bool WriteRuleNote(std::wstring_view program) {
    UniqueRegKey key;
    if (program.empty()) {
        // Nothing to delete when the key is not there.
        if (::RegOpenKeyExW(HKEY_CURRENT_USER, kRunningKeyPath, 0, KEY_SET_VALUE, key.put()) !=
            ERROR_SUCCESS)
            return true;
        const LSTATUS status = ::RegDeleteValueW(key.get(), kRuleProgramValue);
        return status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND;
    }
    if (::RegCreateKeyExW(HKEY_CURRENT_USER, kRunningKeyPath, 0, nullptr, REG_OPTION_VOLATILE,
                          KEY_SET_VALUE, nullptr, key.put(), nullptr) != ERROR_SUCCESS)
        return false;
    const std::wstring text(program);
    return ::RegSetValueExW(
               key.get(), kRuleProgramValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
               static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
}

std::optional<std::wstring> ReadRuleNote() {
    // RegGetValueW terminates what it reads; the size is asked first, as a file name has no
    // fixed bound.
    DWORD size = 0;
    if (::RegGetValueW(HKEY_CURRENT_USER, kRunningKeyPath, kRuleProgramValue, RRF_RT_REG_SZ,
                       nullptr, nullptr, &size) != ERROR_SUCCESS)
        return std::nullopt;
    for (int attempt = 0; attempt < 3; ++attempt) {
        std::wstring text(size / sizeof(wchar_t) + 1, L'\0');
        DWORD bytes = static_cast<DWORD>(text.size() * sizeof(wchar_t));
        const LSTATUS status = ::RegGetValueW(HKEY_CURRENT_USER, kRunningKeyPath, kRuleProgramValue,
                                              RRF_RT_REG_SZ, nullptr, text.data(), &bytes);
        if (status == ERROR_MORE_DATA) {
            size = bytes; // written again meanwhile, longer
            continue;
        }
        if (status != ERROR_SUCCESS)
            return std::nullopt;
        text.resize(wcsnlen(text.c_str(), text.size()));
        if (text.empty())
            return std::nullopt;
        return text;
    }
    return std::nullopt;
}

} // namespace automode
