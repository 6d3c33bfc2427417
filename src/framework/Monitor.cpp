#include "framework/Monitor.h"

bool WindowCoversMonitor(const RECT& window, const RECT& monitor) noexcept {
    if (monitor.right <= monitor.left || monitor.bottom <= monitor.top)
        return false;
    return window.left <= monitor.left && window.top <= monitor.top &&
           window.right >= monitor.right && window.bottom >= monitor.bottom;
}

bool WindowCoversItsMonitor(HWND window) noexcept {
    RECT client{};
    if (window == nullptr || !::GetClientRect(window, &client))
        return false;
    ::MapWindowPoints(window, nullptr, reinterpret_cast<POINT*>(&client), 2);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof(monitor);
    if (!::GetMonitorInfoW(::MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor))
        return false;
    return WindowCoversMonitor(client, monitor.rcMonitor);
}
