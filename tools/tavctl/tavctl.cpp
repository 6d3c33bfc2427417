// tavctl: drives the resident TaviloStudio instance from a console, the way other programs
// do: it finds the frame by its window class and posts one private message.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

#include "engine/Settings.h"
#include "EngineSim.h"
#include "protocol/Protocol.h"

namespace {

int Usage() {
    std::fwprintf(stderr,
                  L"usage: tavctl next | set MODE [--quiet] | enable | disable | refresh | status\n"
                  L"  MODE: 0 Normal, 1 Movie, 2 Picture, 3 Music (other numbers are sent as"
                  L" given)\n");
    return 2;
}

bool ReadDword(HKEY root, const wchar_t* path, const wchar_t* name, DWORD& value) {
    DWORD size = sizeof(value);
    return ::RegGetValueW(root, path, name, RRF_RT_REG_DWORD, nullptr, &value, &size) ==
           ERROR_SUCCESS;
}

int Status() {
    HWND frame = ::FindWindowW(kMainWindowClass, nullptr);
    DWORD value = 0;
    if (ReadDword(HKEY_CURRENT_USER, kEngineSimKeyPath, kEngineSimMode, value))
        std::wprintf(L"engine mode (stand-in): %ld\n", static_cast<long>(value));
    if (ReadDword(HKEY_CURRENT_USER, settings::kSettingKeyPath, settings::kAutoStart, value))
        std::wprintf(L"AutoStart: %lu\n", value);
    if (frame == nullptr) {
        std::wprintf(L"TaviloStudio is not running\n");
        return 1;
    }
    DWORD pid = 0;
    ::GetWindowThreadProcessId(frame, &pid);
    std::wprintf(L"TaviloStudio is running (process %lu)\n", pid);
    return 0;
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 2)
        return Usage();
    std::wstring verb = argv[1];
    if (verb == L"status")
        return Status();

    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    if (verb == L"next" && argc == 2) {
        message = WM_APP_NEXT_MODE;
    } else if (verb == L"set" && (argc == 3 || argc == 4)) {
        wchar_t* end = nullptr;
        long long mode = std::wcstoll(argv[2], &end, 10);
        if (end == argv[2] || *end != L'\0')
            return Usage();
        if (argc == 4) {
            if (std::wcscmp(argv[3], L"--quiet") != 0)
                return Usage();
            wParam = kSetModeQuiet;
        }
        message = WM_APP_SET_MODE;
        lParam = static_cast<LPARAM>(mode);
    } else if (verb == L"enable" && argc == 2) {
        message = WM_APP_ENABLE;
        wParam = 1;
    } else if (verb == L"disable" && argc == 2) {
        message = WM_APP_ENABLE;
    } else if (verb == L"refresh" && argc == 2) {
        message = WM_APP_MODE_CHANGED;
    } else {
        return Usage();
    }

    if (!PostToMainWindow(message, wParam, lParam)) {
        std::fwprintf(stderr, L"tavctl: TaviloStudio is not running (no window of class %ls)\n",
                      kMainWindowClass);
        return 1;
    }
    return 0;
}
