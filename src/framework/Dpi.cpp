#include "framework/Dpi.h"

#include "safety/LibraryLoad.h"

#include <iterator>
#include <utility>

namespace {

// The per-monitor DPI of shcore (Windows 8.1 and later); MDT_EFFECTIVE_DPI is 0.
using GetDpiForMonitorFn = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
using GetDpiForSystemFn = UINT(WINAPI*)();
using GetSystemMetricsForDpiFn = int(WINAPI*)(int, UINT);

// An export of user32, which every run has loaded: a look-up, not a load.
template <typename Fn> Fn User32Function(const char* name) {
    HMODULE user32 = ::GetModuleHandleW(L"user32.dll");
    FARPROC proc = user32 != nullptr ? ::GetProcAddress(user32, name) : nullptr;
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(proc));
}

UINT MonitorDpi(HMONITOR monitor) {
    static const auto getDpiForMonitor =
        SystemFunction<GetDpiForMonitorFn>(L"shcore.dll", "GetDpiForMonitor");
    UINT x = 0, y = 0;
    if (monitor != nullptr && getDpiForMonitor != nullptr &&
        SUCCEEDED(getDpiForMonitor(monitor, 0, &x, &y)) && y != 0)
        return y;
    return SystemDpi();
}

UINT QueryDpiAtPoint(POINT point) {
    return MonitorDpi(::MonitorFromPoint(point, MONITOR_DEFAULTTONEAREST));
}

DpiAtPointFn g_dpiAtPoint = QueryDpiAtPoint;

HWND FindNotificationAreaWindow() {
    return ::FindWindowW(L"Shell_TrayWnd", nullptr);
}
NotificationAreaWindowFn g_notificationAreaWindow = FindNotificationAreaWindow;

// SetDialogDpiChangeBehavior of Windows 10 1703 and later, or a test's stand-in; none where
// the platform lacks it.
DialogDpiChangeBehaviorFn PlatformDialogDpiChangeBehavior() {
    static const auto set = User32Function<DialogDpiChangeBehaviorFn>("SetDialogDpiChangeBehavior");
    return set;
}
DialogDpiChangeBehaviorFn g_dialogDpiChangeBehavior = nullptr; // nullptr: the platform's

// The monitor the shell's window is docked on (DockedMonitorIndex); the primary where there is
// no shell window or it lies on no monitor.
HMONITOR NotificationAreaMonitorHandle() {
    RECT bar{};
    if (HWND tray = g_notificationAreaWindow(); tray != nullptr && ::GetWindowRect(tray, &bar)) {
        struct Monitors {
            RECT rects[16] = {};
            size_t count = 0;
        } monitors;
        ::EnumDisplayMonitors(
            nullptr, nullptr,
            [](HMONITOR, HDC, LPRECT rect, LPARAM param) -> BOOL {
                auto& all = *reinterpret_cast<Monitors*>(param);
                if (all.count == std::size(all.rects))
                    return FALSE;
                all.rects[all.count++] = *rect;
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&monitors));
        if (int at = DockedMonitorIndex(bar, monitors.rects, monitors.count); at >= 0)
            return ::MonitorFromRect(&monitors.rects[at], MONITOR_DEFAULTTOPRIMARY);
    }
    return ::MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
}

} // namespace

int ScaleForDpi(int value, UINT dpi) noexcept {
    return ::MulDiv(value, static_cast<int>(dpi), static_cast<int>(kBaseDpi));
}

UINT SystemDpi() noexcept {
    static const auto getDpiForSystem = User32Function<GetDpiForSystemFn>("GetDpiForSystem");
    if (getDpiForSystem != nullptr)
        if (UINT dpi = getDpiForSystem(); dpi != 0)
            return dpi;
    UINT dpi = kBaseDpi;
    if (HDC screen = ::GetDC(nullptr)) {
        if (int y = ::GetDeviceCaps(screen, LOGPIXELSY); y > 0)
            dpi = static_cast<UINT>(y);
        ::ReleaseDC(nullptr, screen);
    }
    return dpi;
}

UINT DpiAtPoint(POINT point) noexcept {
    return g_dpiAtPoint(point);
}

UINT NotificationAreaDpi() noexcept {
    // The DPI of the very monitor the panel opens on, asked at its middle, so the icon and
    // the panel never follow two different monitors.
    const RECT monitor = NotificationAreaMonitor();
    return DpiAtPoint(POINT{monitor.left + (monitor.right - monitor.left) / 2,
                            monitor.top + (monitor.bottom - monitor.top) / 2});
}

int DockedMonitorIndex(const RECT& bar, const RECT* monitors, size_t count) noexcept {
    // A taskbar's sliver runs its whole length along its monitor's edge; a neighbour of
    // another size or offset may hold a smaller part that does not. The parts that run the
    // bar's whole length count first.
    const bool horizontal = bar.right - bar.left >= bar.bottom - bar.top;
    int smallest = -1;
    long long smallestArea = 0;
    bool smallestSpans = false;
    for (size_t i = 0; i < count; ++i) {
        RECT part{};
        if (!::IntersectRect(&part, &bar, &monitors[i]))
            continue;
        const bool spans = horizontal ? part.left == bar.left && part.right == bar.right
                                      : part.top == bar.top && part.bottom == bar.bottom;
        const long long area =
            static_cast<long long>(part.right - part.left) * (part.bottom - part.top);
        if (smallest < 0 || (spans && !smallestSpans) ||
            (spans == smallestSpans && area < smallestArea)) {
            smallest = static_cast<int>(i);
            smallestArea = area;
            smallestSpans = spans;
        }
    }
    return smallest;
}

RECT NotificationAreaMonitor() noexcept {
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    if (::GetMonitorInfoW(NotificationAreaMonitorHandle(), &info))
        return info.rcMonitor;
    return RECT{0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
}

int SmallIconSizeForDpi(UINT dpi) noexcept {
    static const auto forDpi = User32Function<GetSystemMetricsForDpiFn>("GetSystemMetricsForDpi");
    if (forDpi != nullptr)
        if (int size = forDpi(SM_CXSMICON, dpi); size > 0)
            return size;
    // The system's size, scaled from the system's DPI.
    return ::MulDiv(::GetSystemMetrics(SM_CXSMICON), static_cast<int>(dpi),
                    static_cast<int>(SystemDpi()));
}

DpiAtPointFn SetDpiAtPointForTesting(DpiAtPointFn fn) noexcept {
    return std::exchange(g_dpiAtPoint, fn != nullptr ? fn : QueryDpiAtPoint);
}

NotificationAreaWindowFn SetNotificationAreaWindowForTesting(NotificationAreaWindowFn fn) noexcept {
    return std::exchange(g_notificationAreaWindow, fn != nullptr ? fn : FindNotificationAreaWindow);
}

bool SetDialogDpiChangeBehaviorWherePresent(HWND dialog, int mask, int values) noexcept {
    DialogDpiChangeBehaviorFn set = g_dialogDpiChangeBehavior != nullptr
                                        ? g_dialogDpiChangeBehavior
                                        : PlatformDialogDpiChangeBehavior();
    return set != nullptr && set(dialog, mask, values) != FALSE;
}

DialogDpiChangeBehaviorFn
SetDialogDpiChangeBehaviorForTesting(DialogDpiChangeBehaviorFn fn) noexcept {
    return std::exchange(g_dialogDpiChangeBehavior, fn);
}
