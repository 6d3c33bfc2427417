// The floor: the least a resident tray program can be. One hidden window of its own class,
// one notification-area icon with a tooltip, a message loop. Built with the program's
// toolchain and flags, it is what every resident figure is compared with.
//
//   bench_floor.exe            the tray program; WM_CLOSE ends it
//   bench_floor.exe -bare      no icon: a bare window that sets the event named on the
//                              command line after "-bare" whenever it gets WM_APP + 6
//   bench_floor.exe -hook      no icon: a bare window whose thread hooks the two win events
//                              the automatic mode hooks, out of context and each on its own,
//                              and does nothing with them
//   bench_floor.exe -settle    as -hook, but each event sets (again) a timer of the automatic
//                              mode's settle time, and when it fires the event named after
//                              "-settle" is set: the wait alone, without the work around it
//   bench_floor.exe -front     no icon: a small visible window that comes to the front
//                              (SetForegroundWindow on itself) when it gets WM_APP + 8
#include <windows.h>
#include <shellapi.h>

#include <cwchar>

namespace {

constexpr wchar_t kFloorClass[] = L"TaviloBenchFloor";
constexpr wchar_t kBareClass[] = L"TaviloBenchBareWindow";
constexpr wchar_t kHookClass[] = L"TaviloBenchHookFloor";
constexpr wchar_t kFrontClass[] = L"TaviloBenchFront";
constexpr UINT kIconId = 1;
constexpr UINT kCallback = WM_APP + 5;
constexpr UINT kPost = WM_APP + 6;
constexpr UINT kComeForward = WM_APP + 8;
constexpr UINT_PTR kSettleTimer = 1;
constexpr UINT kSettleMs = 500; // automode::kSettleTime

HANDLE g_gotPost = nullptr;
HANDLE g_settled = nullptr;
HWND g_window = nullptr;
bool g_bare = false;

void CALLBACK OnWinEvent(HWINEVENTHOOK, DWORD, HWND, LONG, LONG, DWORD, DWORD) {
    if (g_settled != nullptr && g_window != nullptr)
        ::SetTimer(g_window, kSettleTimer, kSettleMs, nullptr);
}

HANDLE OpenNamedEvent(const wchar_t* after) {
    while (*after == L' ')
        ++after;
    return *after != L'\0' ? ::OpenEventW(EVENT_MODIFY_STATE, FALSE, after) : nullptr;
}

NOTIFYICONDATAW IconData(HWND hwnd) {
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof(data);
    data.hWnd = hwnd;
    data.uID = kIconId;
    return data;
}

LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CREATE:
        if (!g_bare) {
            NOTIFYICONDATAW data = IconData(hwnd);
            data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
            data.uCallbackMessage = kCallback;
            data.hIcon = ::LoadIconW(nullptr, IDI_APPLICATION);
            std::wcscpy(data.szTip, L"Floor");
            ::Shell_NotifyIconW(NIM_ADD, &data);
        }
        return 0;
    case WM_DESTROY:
        if (!g_bare) {
            NOTIFYICONDATAW data = IconData(hwnd);
            ::Shell_NotifyIconW(NIM_DELETE, &data);
        }
        ::PostQuitMessage(0);
        return 0;
    case kPost:
        if (g_gotPost != nullptr)
            ::SetEvent(g_gotPost);
        return 0;
    case kComeForward:
        return ::SetForegroundWindow(hwnd);
    case WM_TIMER:
        ::KillTimer(hwnd, kSettleTimer);
        if (g_settled != nullptr)
            ::SetEvent(g_settled);
        return 0;
    }
    return ::DefWindowProcW(hwnd, message, wParam, lParam);
}

} // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR commandLine, int) {
    const wchar_t* className = kFloorClass;
    bool hook = false, front = false;
    if (const wchar_t* bare = std::wcsstr(commandLine, L"-bare")) {
        g_bare = true;
        className = kBareClass;
        g_gotPost = OpenNamedEvent(bare + 5);
    } else if (const wchar_t* settle = std::wcsstr(commandLine, L"-settle")) {
        g_bare = hook = true;
        className = kHookClass;
        g_settled = OpenNamedEvent(settle + 7);
        if (g_settled == nullptr)
            return 1;
    } else if (std::wcsstr(commandLine, L"-hook") != nullptr) {
        g_bare = hook = true;
        className = kHookClass;
    } else if (std::wcsstr(commandLine, L"-front") != nullptr) {
        g_bare = front = true;
        className = kFrontClass;
    }
    WNDCLASSW wc{};
    wc.lpfnWndProc = WindowProc;
    wc.hInstance = instance;
    wc.lpszClassName = className;
    if (!::RegisterClassW(&wc))
        return 1;
    g_window = front ? ::CreateWindowExW(0, className, L"front", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                                         400, 100, 300, 200, nullptr, nullptr, instance, nullptr)
                     : ::CreateWindowExW(0, className, L"", WS_OVERLAPPED, 0, 0, 0, 0, nullptr,
                                         nullptr, instance, nullptr);
    if (g_window == nullptr)
        return 1;
    // As the automatic mode hooks: out of context, without this process's own events, one hook
    // per event and never a range.
    constexpr DWORD flags = WINEVENT_OUTOFCONTEXT | WINEVENT_SKIPOWNPROCESS;
    if (hook && (::SetWinEventHook(EVENT_SYSTEM_FOREGROUND, EVENT_SYSTEM_FOREGROUND, nullptr,
                                   OnWinEvent, 0, 0, flags) == nullptr ||
                 ::SetWinEventHook(EVENT_SYSTEM_MINIMIZEEND, EVENT_SYSTEM_MINIMIZEEND, nullptr,
                                   OnWinEvent, 0, 0, flags) == nullptr))
        return 1;
    MSG msg;
    while (::GetMessageW(&msg, nullptr, 0, 0) > 0) {
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
    return 0;
}
