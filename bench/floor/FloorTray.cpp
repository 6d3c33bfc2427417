// The floor: the least a resident tray program can be. One hidden window of its own class,
// one notification-area icon with a tooltip, a message loop. Built with the program's
// toolchain and flags, it is what every resident figure is compared with.
//
//   bench_floor.exe            the tray program; WM_CLOSE ends it
//   bench_floor.exe -bare      no icon: a bare window that sets the event named on the
//                              command line after "-bare" whenever it gets WM_APP + 6
#include <windows.h>
#include <shellapi.h>

#include <cwchar>

namespace {

constexpr wchar_t kFloorClass[] = L"TaviloBenchFloor";
constexpr wchar_t kBareClass[] = L"TaviloBenchBareWindow";
constexpr UINT kIconId = 1;
constexpr UINT kCallback = WM_APP + 5;
constexpr UINT kPost = WM_APP + 6;

HANDLE g_gotPost = nullptr;
bool g_bare = false;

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
    }
    return ::DefWindowProcW(hwnd, message, wParam, lParam);
}

} // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR commandLine, int) {
    if (const wchar_t* bare = std::wcsstr(commandLine, L"-bare")) {
        g_bare = true;
        const wchar_t* name = bare + 5;
        while (*name == L' ')
            ++name;
        if (*name != L'\0')
            g_gotPost = ::OpenEventW(EVENT_MODIFY_STATE, FALSE, name);
    }
    WNDCLASSW wc{};
    wc.lpfnWndProc = WindowProc;
    wc.hInstance = instance;
    wc.lpszClassName = g_bare ? kBareClass : kFloorClass;
    if (!::RegisterClassW(&wc))
        return 1;
    if (::CreateWindowExW(0, wc.lpszClassName, L"", WS_OVERLAPPED, 0, 0, 0, 0, nullptr, nullptr,
                          instance, nullptr) == nullptr)
        return 1;
    MSG msg;
    while (::GetMessageW(&msg, nullptr, 0, 0) > 0) {
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
    return 0;
}
