#include "frame/FullScreen.h"

#include <utility>

namespace {

bool QueryForeground() {
    HWND foreground = ::GetForegroundWindow();
    if (foreground == nullptr || foreground == ::GetDesktopWindow() ||
        foreground == ::GetShellWindow())
        return false;
    // The desktop's icons sit in a full-size window of the shell's own.
    wchar_t className[32] = {};
    ::GetClassNameW(foreground, className, 32);
    if (lstrcmpW(className, L"WorkerW") == 0 || lstrcmpW(className, L"Progman") == 0)
        return false;
    // Its client area, in screen coordinates: a maximised window's frame reaches past its
    // monitor by its resize border, but its caption keeps the client area off the top.
    RECT window{};
    if (!::GetClientRect(foreground, &window))
        return false;
    ::MapWindowPoints(foreground, nullptr, reinterpret_cast<POINT*>(&window), 2);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof(monitor);
    if (!::GetMonitorInfoW(::MonitorFromWindow(foreground, MONITOR_DEFAULTTONEAREST), &monitor))
        return false;
    return WindowCoversMonitor(window, monitor.rcMonitor);
}

FullScreenQueryFn g_query = QueryForeground;

} // namespace

bool WindowCoversMonitor(const RECT& window, const RECT& monitor) noexcept {
    if (monitor.right <= monitor.left || monitor.bottom <= monitor.top)
        return false;
    return window.left <= monitor.left && window.top <= monitor.top &&
           window.right >= monitor.right && window.bottom >= monitor.bottom;
}

bool ForegroundIsFullScreen() {
    return g_query();
}

FullScreenQueryFn SetFullScreenQueryForTesting(FullScreenQueryFn fn) noexcept {
    return std::exchange(g_query, fn != nullptr ? fn : QueryForeground);
}
