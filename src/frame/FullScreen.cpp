/*
 * Asks a replaceable query whether the foreground window covers its monitor, after ruling out the
 * desktop and shell windows.
 */
#include "frame/FullScreen.h"

#include <utility>

namespace {

bool QueryForeground() {
    HWND foreground = ::GetForegroundWindow();
    // Null can come back while activation passes between windows; it counts as not full screen.
    if (foreground == nullptr || foreground == ::GetDesktopWindow() ||
        foreground == ::GetShellWindow())
        return false;
    // The desktop's icons sit in a full-size window of the shell's own.
    wchar_t className[32] = {};
    ::GetClassNameW(foreground, className, 32);
    if (lstrcmpW(className, L"WorkerW") == 0 || lstrcmpW(className, L"Progman") == 0)
        return false;
    return WindowCoversItsMonitor(foreground);
}

FullScreenQueryFn g_query = QueryForeground;

} // namespace

bool ForegroundIsFullScreen() {
    return g_query();
}

// Returns the query it replaces, so a test can restore it; null reinstates QueryForeground.
FullScreenQueryFn SetFullScreenQueryForTesting(FullScreenQueryFn fn) noexcept {
    return std::exchange(g_query, fn != nullptr ? fn : QueryForeground);
}
