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
        // The one monitor here, the primary.
        const RECT primary{0, 0, w, h};
        EXPECT_TRUE(::EqualRect(&monitor, &primary)) << "the taskbar's monitor";
        ASSERT_EQ(g_asked.size(), 1u);
        EXPECT_TRUE(::PtInRect(&monitor, g_asked[0]))
            << "asked at (" << g_asked[0].x << ", " << g_asked[0].y << ")";
        ::DestroyWindow(g_shellWindow);
        g_shellWindow = nullptr;
    }
}

TEST(DockedMonitor, ATaskbarShownOrHiddenBelongsToTheMonitorOfItsEdge) {
    // Two monitors of 1920 x 1080, the second to the right of the first; and two stacked,
    // the second below. Taskbars 40 pixels thick; hidden, 2 pixels stay on their monitor.
    const RECT sideBySide[] = {{0, 0, 1920, 1080}, {1920, 0, 3840, 1080}};
    const RECT stacked[] = {{0, 0, 1920, 1080}, {0, 1080, 1920, 2160}};
    const RECT offsetBelow[] = {{0, 0, 1920, 1080}, {1900, 1080, 3820, 2160}};
    struct Case {
        const char* name;
        const RECT* monitors;
        RECT bar;
        int docked;
    };
    const Case cases[] = {
        {"shown at the bottom of the first", sideBySide, {0, 1040, 1920, 1080}, 0},
        {"hidden at the bottom of the first, nothing below", sideBySide, {0, 1078, 1920, 1118}, 0},
        {"shown on the first's right edge, beside the second",
         sideBySide,
         {1860, 0, 1920, 1080},
         0},
        {"hidden on the first's right edge, mostly on the second",
         sideBySide,
         {1918, 0, 1978, 1080},
         0},
        {"hidden on the second's left edge, mostly on the first",
         sideBySide,
         {1862, 0, 1922, 1080},
         1},
        {"hidden at the first's bottom, mostly on the one below",
         stacked,
         {0, 1078, 1920, 1118},
         0},
        {"hidden at the second's top, mostly on the one above", stacked, {0, 1042, 1920, 1082}, 1},
        {"shown at the top of the second", stacked, {0, 1080, 1920, 1120}, 1},
        {"on no monitor", sideBySide, {-500, -500, -400, -460}, -1},
        // The monitor below is offset: it holds a smaller part of the hidden bar than the
        // first's sliver, but not along the bar's length.
        {"hidden at the first's bottom, a corner on an offset one below",
         offsetBelow,
         {0, 1078, 1920, 1118},
         0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DockedMonitorIndex(c.bar, c.monitors, 2), c.docked) << c.name;
}

} // namespace
