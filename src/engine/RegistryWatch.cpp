#include "engine/RegistryWatch.h"

#include "engine/ModeEngine.h"
#include "engine/Settings.h"
#include "protocol/Protocol.h"

#include <cstdarg>
#include <cstdio>

namespace {

constexpr DWORD kNotifyFilter = REG_NOTIFY_CHANGE_NAME | REG_NOTIFY_CHANGE_ATTRIBUTES |
                                REG_NOTIFY_CHANGE_LAST_SET | REG_NOTIFY_CHANGE_SECURITY;

// One diagnostic line on standard output, written at once: a buffered line would be lost
// when the process ends without running the C runtime's exit.
// The compilers check every caller's format against its arguments.
__attribute__((format(printf, 1, 2))) void Diagnostic(const char* format, ...) {
    char line[96];
    va_list arguments; // NOLINT(cppcoreguidelines-init-variables): va_start initialises it
    va_start(arguments, format);
    int length = std::vsnprintf(line, sizeof(line), format, arguments);
    va_end(arguments);
    length = length < static_cast<int>(sizeof(line)) ? length : static_cast<int>(sizeof(line)) - 1;
    HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
    if (length > 0 && out != nullptr && out != INVALID_HANDLE_VALUE) {
        DWORD written = 0;
        // A diagnostic line that cannot be written has nowhere else to go.
        static_cast<void>(::WriteFile(out, line, static_cast<DWORD>(length), &written, nullptr));
    }
}

// Opens the key, makes a fresh event and registers it for one notification. False (with
// its diagnostic line written) when any step fails.
bool Arm(HKEY& key, HANDLE& event) {
    // The thread re-arms its key and event in a loop, and Release closes both on every path.
    // cppcheck-suppress win32KeyOutsideItsOwner
    LONG status = ::RegOpenKeyExW(HKEY_CURRENT_USER, settings::kSettingKeyPath, 0, KEY_READ, &key);
    if (status != ERROR_SUCCESS) {
        Diagnostic("Error in RegOpenKeyEx (%ld).\n", status);
        key = nullptr;
        return false;
    }
    event = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (event == nullptr) {
        Diagnostic("Error in CreateEvent (%ld).\n", static_cast<long>(::GetLastError()));
        return false;
    }
    status = ::RegNotifyChangeKeyValue(key, TRUE, kNotifyFilter, event, TRUE);
    if (status != ERROR_SUCCESS) {
        Diagnostic("Error in RegNotifyChangeKeyValue (%ld).\n", status);
        return false;
    }
    return true;
}

void Release(HKEY& key, HANDLE& event) {
    if (event != nullptr)
        ::CloseHandle(event);
    if (key != nullptr)
        ::RegCloseKey(key);
    event = nullptr;
    key = nullptr;
}

} // namespace

DWORD WINAPI RegistryWatchThread(LPVOID) {
    HKEY key = nullptr;
    HANDLE event = nullptr;
    if (!Arm(key, event)) {
        Release(key, event);
        return 1;
    }
    Diagnostic("Waiting for a change in the specified key...\n");

    for (;;) {
        if (::WaitForSingleObject(event, INFINITE) == WAIT_FAILED) {
            Release(key, event);
            return 0;
        }
        ::RegCloseKey(key);
        LONG status =
            // cppcheck-suppress win32KeyOutsideItsOwner ; closed by Release on every path
            ::RegOpenKeyExW(HKEY_CURRENT_USER, settings::kSettingKeyPath, 0, KEY_READ, &key);
        if (status != ERROR_SUCCESS) {
            Diagnostic("Error in RegOpenKeyEx (%ld).\n", status);
            key = nullptr;
            Release(key, event);
            return 1;
        }

        DWORD mode = 0;
        DWORD size = sizeof(mode);
        DWORD type = 0;
        status = ::RegQueryValueExW(key, settings::kMode, nullptr, &type,
                                    reinterpret_cast<BYTE*>(&mode), &size);
        if (status != ERROR_SUCCESS) {
            // A Mode that is missing or too long is reported, and then read as 0: the frame
            // asks the engine anyway, and the thread goes on following the key. A key that
            // was deleted under it ends the thread, as a failed re-open does.
            Diagnostic("Error in RegOpenKeyEx (%ld).\n", status);
            if (status == ERROR_KEY_DELETED) {
                Release(key, event);
                return 1;
            }
            mode = 0;
        }
        mode = static_cast<DWORD>(ClampMode(mode));

        if (HWND frame = ::FindWindowW(kMainWindowClass, nullptr))
            ::PostMessageW(frame, WM_APP_MODE_CHANGED, 0, static_cast<LPARAM>(mode));

        ::ResetEvent(event);
        Release(key, event);
        if (!Arm(key, event)) {
            Release(key, event);
            return 1;
        }
    }
}

bool StartRegistryWatch() {
    HANDLE thread = ::CreateThread(nullptr, 0, RegistryWatchThread, nullptr, 0, nullptr);
    if (thread == nullptr)
        return false;
    ::CloseHandle(thread);
    return true;
}
