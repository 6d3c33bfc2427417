// tavctl: drives the resident TaviloStudio instance from a console, the way other programs
// do: it finds the frame by its window class and posts one private message. Its verbs, output
// and exit codes are documented for scripts in docs/scripting.md.
#include <windows.h>

#include <string>
#include <variant>

#include "Control.h"
#include "automode/Rules.h"
#include "protocol/Protocol.h"
#include "safety/LibraryLoad.h"

namespace {

using namespace tavctl;

// To a console as UTF-16; to a pipe or a file as UTF-8, whatever the code page. False when
// the stream took not all of it (a full disk, a reader gone); true also when there is no
// stream to write to (a program started without one asked only for the exit code).
bool Write(DWORD stream, const std::wstring& text) {
    HANDLE handle = ::GetStdHandle(stream);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE || text.empty())
        return true;
    DWORD written = 0;
    DWORD consoleMode = 0;
    if (::GetConsoleMode(handle, &consoleMode)) {
        return ::WriteConsoleW(handle, text.c_str(), static_cast<DWORD>(text.size()), &written,
                               nullptr) != FALSE;
    }
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()),
                                           nullptr, 0, nullptr, nullptr);
    if (size <= 0)
        return false;
    std::string bytes(static_cast<size_t>(size), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), bytes.data(),
                          size, nullptr, nullptr);
    // A pipe may take part of it at a time; a reader that has gone takes nothing more.
    const char* next = bytes.data();
    size_t left = bytes.size();
    while (left > 0 && ::WriteFile(handle, next, static_cast<DWORD>(left), &written, nullptr) &&
           written > 0) {
        next += written;
        left -= written;
    }
    return left == 0;
}

int Fail(int exitCode, const std::wstring& why) {
    Write(STD_ERROR_HANDLE, L"tavctl: " + why + L"\n");
    return exitCode;
}

int SetAutoSwitch(bool on) {
    const automode::AutoSwitchSetting setting = automode::ReadAutoSwitch();
    if (setting.byPolicy)
        return Fail(
            kRefusedByPolicy,
            std::wstring(L"the administrator's policy decides automatic switching (it is ") +
                (setting.on ? L"on" : L"off") + L"); nothing was changed");
    if (!automode::WriteUserAutoSwitch(on))
        return Fail(kFailed, L"AutoSwitch could not be written");
    return kDone;
}

int Run(int argc, const wchar_t* const* argv) {
    const std::variant<Command, Misuse> parsed = ParseArguments(argc, argv);
    if (const Misuse* misuse = std::get_if<Misuse>(&parsed)) {
        Write(STD_ERROR_HANDLE, L"tavctl: " + misuse->what + L"\n" + kUsage);
        return kWrongUse;
    }
    const Command& command = std::get<Command>(parsed);
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    switch (command.verb) {
    case Verb::Help:
        return Write(STD_OUTPUT_HANDLE, kUsage) ? kDone : kFailed;
    case Verb::Status: {
        const Status status = ReadStatus();
        // A report that did not reach its reader is no report.
        if (!Write(STD_OUTPUT_HANDLE, command.json ? StatusJson(status) : StatusText(status)))
            return Fail(kFailed, L"the status could not be written");
        return status.running ? kDone : kNotRunning;
    }
    case Verb::Auto:
        return SetAutoSwitch(command.autoOn);
    case Verb::Next:
        message = WM_APP_NEXT_MODE;
        break;
    case Verb::Set:
        message = WM_APP_SET_MODE;
        wParam = command.quiet ? kSetModeQuiet : 0;
        lParam = command.mode;
        break;
    case Verb::Enable:
        message = WM_APP_ENABLE;
        wParam = 1;
        break;
    case Verb::Disable:
        message = WM_APP_ENABLE;
        break;
    case Verb::Refresh:
        message = WM_APP_MODE_CHANGED;
        break;
    }
    const Outcome outcome =
        Deliver(::FindWindowW(kMainWindowClass, nullptr), message, wParam, lParam);
    return outcome.exitCode == kDone ? kDone : Fail(outcome.exitCode, outcome.why);
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    return Run(argc, argv);
}

// MinGW-w64's start of the console C runtime (crt2u.o), the usual entry point: it runs the
// runtime's start-up and the constructors, then wmain.
extern "C" int mainCRTStartup();

// The entry point (-e), as the program's own (src/main.cpp): the library search is restricted
// before any code of the runtime runs, as that code loads libraries by name too.
extern "C" int TavctlEntry() {
    RestrictLibrarySearch();
    return mainCRTStartup();
}
