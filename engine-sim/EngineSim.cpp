// Stand-in for the closed mode engine library: the same file name and the same three
// exports. Builds with ENGINE_SIM_WITHOUT_<EXPORT> leave one export out, for tests of a
// library that lacks it.
#include <windows.h>

#include <string>

#include "EngineSim.h"

namespace {

// The log is for tests and people watching; it starts over rather than grow without end.
constexpr size_t kCallLogLimitChars = 256 * 1024;

HKEY OpenStateKey() {
    HKEY key = nullptr;
    if (::RegCreateKeyExW(HKEY_CURRENT_USER, kEngineSimKeyPath, 0, nullptr, 0, KEY_READ | KEY_WRITE,
                          nullptr, &key, nullptr) != ERROR_SUCCESS)
        return nullptr;
    return key;
}

DWORD ReadNumber(const wchar_t* name, DWORD fallback) {
    HKEY key = OpenStateKey();
    if (key == nullptr)
        return fallback;
    DWORD value = 0, size = sizeof(value), type = 0;
    LONG status =
        ::RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
    ::RegCloseKey(key);
    return status == ERROR_SUCCESS && type == REG_DWORD ? value : fallback;
}

[[maybe_unused]] void WriteNumber(const wchar_t* name, DWORD value) {
    if (HKEY key = OpenStateKey()) {
        ::RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                         sizeof(value));
        ::RegCloseKey(key);
    }
}

void LogCall(const std::wstring& call) {
    if (ReadNumber(kEngineSimNoCallLog, 0) != 0)
        return;
    HKEY key = OpenStateKey();
    if (key == nullptr)
        return;
    std::wstring log;
    DWORD size = 0, type = 0;
    if (::RegQueryValueExW(key, kEngineSimCallLog, nullptr, &type, nullptr, &size) ==
            ERROR_SUCCESS &&
        type == REG_SZ && size >= sizeof(wchar_t)) {
        log.resize(size / sizeof(wchar_t));
        if (::RegQueryValueExW(key, kEngineSimCallLog, nullptr, nullptr,
                               reinterpret_cast<BYTE*>(log.data()), &size) != ERROR_SUCCESS)
            log.clear();
        while (!log.empty() && log.back() == L'\0')
            log.pop_back();
    }
    if (log.size() > kCallLogLimitChars)
        log.clear();
    log += call;
    log += L'\n';
    ::RegSetValueExW(key, kEngineSimCallLog, 0, REG_SZ, reinterpret_cast<const BYTE*>(log.c_str()),
                     static_cast<DWORD>((log.size() + 1) * sizeof(wchar_t)));
    ::RegCloseKey(key);
}

// Loads the library LoadByName names, by that name alone, and keeps it.
[[maybe_unused]] void LoadLibraryByName() {
    HKEY key = OpenStateKey();
    if (key == nullptr)
        return;
    wchar_t name[MAX_PATH] = {};
    DWORD size = sizeof(name) - sizeof(wchar_t), type = 0;
    if (::RegQueryValueExW(key, kEngineSimLoadByName, nullptr, &type, reinterpret_cast<BYTE*>(name),
                           &size) == ERROR_SUCCESS &&
        type == REG_SZ && name[0] != L'\0')
        ::LoadLibraryW(name);
    ::RegCloseKey(key);
}

} // namespace

extern "C" {

#ifndef ENGINE_SIM_WITHOUT_CHECK
__declspec(dllexport) int CheckLibraryReadyNow() {
    LogCall(L"CheckLibraryReadyNow");
    LoadLibraryByName();
    return static_cast<int>(ReadNumber(kEngineSimReady, 0));
}
#endif

#ifndef ENGINE_SIM_WITHOUT_GET
__declspec(dllexport) int GetCurrentUsageMode() {
    LogCall(L"GetCurrentUsageMode");
    return static_cast<int>(ReadNumber(kEngineSimMode, 0));
}
#endif

#ifndef ENGINE_SIM_WITHOUT_SET
__declspec(dllexport) void SetTavMode(int mode) {
    // Opened once someone has made it; kept open from then on.
    static HANDLE called = nullptr;
    if (called == nullptr)
        called = ::OpenEventW(EVENT_MODIFY_STATE, FALSE, kEngineSimSetModeEvent);
    if (called != nullptr)
        ::SetEvent(called);
    LogCall(L"SetTavMode(" + std::to_wstring(mode) + L")");
    if (mode < 0 || mode > 3)
        WriteNumber(kEngineSimOutOfRangeSets, ReadNumber(kEngineSimOutOfRangeSets, 0) + 1);
    if (ReadNumber(kEngineSimIgnoreSet, 0) == 0)
        WriteNumber(kEngineSimMode, static_cast<DWORD>(mode));
}
#endif

} // extern "C"
