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

constexpr wchar_t kUsage[] =
    L"usage: tavctl next | set MODE [--quiet] | enable | disable | refresh | status | --help\n"
    L"  MODE: 0 Normal, 1 Movie, 2 Picture, 3 Music (other numbers are sent as given)\n"
    L"  --quiet: set the mode without showing the panel\n"
    L"Exit code: 0 done, 1 no instance is running, 2 wrong use.\n";

int Help() {
    std::fwprintf(stdout, L"%ls", kUsage);
    return 0;
}

// Wrong use: what was wrong, then the usage, on the error stream.
int Misuse(const wchar_t* what, const wchar_t* word) {
    std::fwprintf(stderr, L"tavctl: %ls%ls%ls%ls\n%ls", what, word != nullptr ? L" '" : L"",
                  word != nullptr ? word : L"", word != nullptr ? L"'" : L"", kUsage);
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
        return Misuse(L"no command given", nullptr);
    const std::wstring verb = argv[1];
    if (verb == L"--help" || verb == L"-h" || verb == L"/?" || verb == L"help")
        return Help();
    const bool takesMode = verb == L"set";
    if (!takesMode && verb != L"next" && verb != L"enable" && verb != L"disable" &&
        verb != L"refresh" && verb != L"status")
        return Misuse(L"unknown command", verb.c_str());

    // What follows the verb: set's MODE and --quiet, nothing for the others.
    int arg = 2;
    long long mode = 0;
    if (takesMode) {
        if (argc < 3)
            return Misuse(L"set needs a MODE", nullptr);
        wchar_t* end = nullptr;
        mode = std::wcstoll(argv[2], &end, 10);
        if (end == argv[2] || *end != L'\0')
            return Misuse(L"MODE is a number, not", argv[2]);
        arg = 3;
    }
    bool quiet = false;
    if (takesMode && arg < argc && std::wcscmp(argv[arg], L"--quiet") == 0) {
        quiet = true;
        ++arg;
    }
    if (arg < argc)
        return Misuse(argv[arg][0] == L'-' ? L"unknown option" : L"unexpected argument", argv[arg]);

    if (verb == L"status")
        return Status();
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    if (verb == L"next") {
        message = WM_APP_NEXT_MODE;
    } else if (verb == L"set") {
        message = WM_APP_SET_MODE;
        wParam = quiet ? kSetModeQuiet : 0;
        lParam = static_cast<LPARAM>(mode);
    } else if (verb == L"enable") {
        message = WM_APP_ENABLE;
        wParam = 1;
    } else if (verb == L"disable") {
        message = WM_APP_ENABLE;
    } else {
        message = WM_APP_MODE_CHANGED;
    }

    if (!PostToMainWindow(message, wParam, lParam)) {
        std::fwprintf(stderr, L"tavctl: TaviloStudio is not running (no window of class %ls)\n",
                      kMainWindowClass);
        return 1;
    }
    return 0;
}
