// The display scale's choice of the notification area's monitor and DPI, with the shell's
// window and the DPI of each point put in through their seams.
#include "framework/Dpi.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

HWND g_shellWindow = nullptr;
HWND AnswerShellWindow() {
    return g_shellWindow;
}
std::vector<POINT> g_asked;
UINT RecordPoint(POINT point) {
    g_asked.push_back(point);
    return 144;
}

class NotificationArea : public testing::Test {
protected:
    void SetUp() override {
        m_previousWindow = SetNotificationAreaWindowForTesting(AnswerShellWindow);
        m_previousDpi = SetDpiAtPointForTesting(RecordPoint);
        WNDCLASSW wc{};
        wc.lpfnWndProc = ::DefWindowProcW;
        wc.hInstance = ::GetModuleHandleW(nullptr);
        wc.lpszClassName = kClass;
        ::RegisterClassW(&wc);
    }
    void TearDown() override {
        if (g_shellWindow != nullptr)
            ::DestroyWindow(g_shellWindow);
        g_shellWindow = nullptr;
        ::UnregisterClassW(kClass, ::GetModuleHandleW(nullptr));
        SetDpiAtPointForTesting(m_previousDpi);
        SetNotificationAreaWindowForTesting(m_previousWindow);
    }
    static constexpr wchar_t kClass[] = L"TaviloDpiTestTaskbar";
    NotificationAreaWindowFn m_previousWindow = nullptr;
    DpiAtPointFn m_previousDpi = nullptr;
};

TEST_F(NotificationArea, TheIconsDpiIsAskedOnTheMonitorThePanelOpensOn) {
    // A taskbar along each edge of the primary monitor, shown and auto-hidden: hidden, all but
    // a sliver of it lies beyond the edge (on the neighbouring monitor, where there is one),
    // and so does its middle. The icon's DPI must come from the monitor the panel takes,
    // the one with the largest part of the taskbar, whatever its middle is.
    const int w = ::GetSystemMetrics(SM_CXSCREEN), h = ::GetSystemMetrics(SM_CYSCREEN);
    struct Case {
        const char* name;
        RECT taskbar;
    };
    const Case cases[] = {
        {"shown at the bottom", {0, h - 40, w, h}},
        {"hidden below the bottom", {0, h - 2, w, h + 38}},
        {"hidden above the top", {0, -38, w, 2}},
        {"hidden left of the left edge", {-60, 0, 2, h}},
        {"hidden right of the right edge", {w - 2, 0, w + 60, h}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_shellWindow = ::CreateWindowExW(WS_EX_TOOLWINDOW, kClass, L"", WS_POPUP, c.taskbar.left,
                                          c.taskbar.top, c.taskbar.right - c.taskbar.left,
                                          c.taskbar.bottom - c.taskbar.top, nullptr, nullptr,
                                          ::GetModuleHandleW(nullptr), nullptr);
        ASSERT_NE(g_shellWindow, nullptr);
        RECT placed{};
        ::GetWindowRect(g_shellWindow, &placed);
        ASSERT_TRUE(::EqualRect(&placed, &c.taskbar)) << "the taskbar stands where it was put";

        g_asked.clear();
        EXPECT_EQ(NotificationAreaDpi(), 144u) << "through the point seam";
        const RECT monitor = NotificationAreaMonitor();
        MONITORINFO info{};
        info.cbSize = sizeof(info);
        ASSERT_TRUE(
            ::GetMonitorInfoW(::MonitorFromWindow(g_shellWindow, MONITOR_DEFAULTTONULL), &info));
        EXPECT_TRUE(::EqualRect(&monitor, &info.rcMonitor)) << "the taskbar's monitor";
        ASSERT_EQ(g_asked.size(), 1u);
        EXPECT_TRUE(::PtInRect(&monitor, g_asked[0]))
            << "asked at (" << g_asked[0].x << ", " << g_asked[0].y << ")";
        ::DestroyWindow(g_shellWindow);
        g_shellWindow = nullptr;
    }
}

} // namespace
