// The mode panel in this process: its shape, its tiles under the pointer, its click and its
// paint read back from the window.
#include "display/MainDisplay.h"
#include "framework/Dpi.h"
#include "framework/WinApp.h"
#include "protocol/Protocol.h"
#include "support/MessagePump.h"

#include "../unit/GdiTestSupport.h"

#include <algorithm>
#include <vector>

namespace {

// Filled by the window procedure, which has no access to the fixture, so it is a global; it must
// be emptied before a check that counts messages.
std::vector<LPARAM> g_setModes;

LRESULT CALLBACK FrameStandIn(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_APP_SET_MODE && wParam == 0)
        g_setModes.push_back(lParam);
    return ::DefWindowProcW(hwnd, message, wParam, lParam);
}

class Panel : public testing::Test {
protected:
    void SetUp() override {
        g_setModes.clear();
        WNDCLASSW wc{};
        wc.lpfnWndProc = FrameStandIn;
        wc.hInstance = ::GetModuleHandleW(nullptr);
        // Nothing here unregisters the class, so when several of these tests share a process the
        // later registrations fail and window creation uses the first one.
        wc.lpszClassName = kMainWindowClass;
        ::RegisterClassW(&wc);
        // Created without WS_VISIBLE and with no size, so it stays unseen while still being a
        // top-level window of the frame's class.
        m_frame = ::CreateWindowExW(0, kMainWindowClass, L"", 0, 0, 0, 0, 0, nullptr, nullptr,
                                    wc.hInstance, nullptr);
        ASSERT_TRUE(m_panel.CreateWithParent(206, ::GetDesktopWindow()));
    }
    void TearDown() override {
        m_panel.DestroyWindow();
        ::DestroyWindow(m_frame);
    }

    void Pump(DWORD ms = 30) { PumpMessages(ms); }
    // Sent rather than posted, so the panel has handled the move on return and States() can be
    // read without pumping. MAKELPARAM keeps 16 bits per coordinate: x = -20 travels as 0xFFEC and
    // must be read back as signed.
    void Move(int x, int y) { ::SendMessageW(m_panel.m_hWnd, WM_MOUSEMOVE, 0, MAKELPARAM(x, y)); }
    std::vector<int> States() const {
        return {m_panel.TileStateOf(0), m_panel.TileStateOf(1), m_panel.TileStateOf(2),
                m_panel.TileStateOf(3)};
    }

    HWND m_frame = nullptr;
    MainDisplay m_panel;
};

TEST_F(Panel, CentredAndShapedByItsMask) {
    RECT rc{};
    ::GetWindowRect(m_panel.m_hWnd, &rc);
    // On a 1920 by 1080 screen the corner is expected at (560, 440).
    EXPECT_EQ(rc.left, (::GetSystemMetrics(SM_CXSCREEN) - 800) / 2);
    EXPECT_EQ(rc.top, (::GetSystemMetrics(SM_CYSCREEN) - 200) / 2);
    EXPECT_EQ(rc.right - rc.left, 800);
    EXPECT_EQ(rc.bottom - rc.top, 200);
    EXPECT_FALSE(::IsWindowVisible(m_panel.m_hWnd));

    // GetWindowRgn copies into an existing region, so an empty one is made first.
    HRGN region = ::CreateRectRgn(0, 0, 0, 0);
    ASSERT_NE(::GetWindowRgn(m_panel.m_hWnd, region), ERROR);
    // The region reaches past the 800-pixel window on the right. EqualRgn compares it unclipped,
    // so trimming 1063 to 800 here would fail.
    HRGN mask = ::CreateRectRgn(13, 3, 1063, 191);
    EXPECT_TRUE(::EqualRgn(region, mask));
    ::DeleteObject(mask);
    ::DeleteObject(region);
}

TEST_F(Panel, PointingHoversAndCrossingABandLeaves) {
    struct Step {
        int x, y;
        std::vector<int> states;
    };
    // The order matters, as each step starts from the states the previous one left: tile 2,
    // hovered at (480, 181), is still hovered two steps later at (200, 100), until (300, 195)
    // clears it.
    const Step steps[] = {
        {100, 100, {1, 0, 0, 0}},
        {195, 100, {0, 0, 0, 0}}, // the gap band between Normal and Movie
        {100, 181, {0, 0, 0, 0}}, // below tiles 0 and 1's zones: nothing
        {480, 181, {0, 0, 1, 0}},
        {670, 100, {0, 0, 1, 1}}, // straight into the next tile: both stay hovered
        {200, 100, {0, 0, 1, 1}}, // in neither a zone nor a band
        {300, 195, {0, 0, 0, 0}},
        {-20, 100, {0, 0, 0, 0}},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(testing::Message() << "(" << step.x << ", " << step.y << ")");
        Move(step.x, step.y);
        EXPECT_EQ(States(), step.states);
    }
}

TEST_F(Panel, AClickSelectsATileAndAsksTheFrameForItsMode) {
    struct Case {
        int x, y;
        int tile; // -1: nothing
    };
    // Click zones differ from hover zones: x = 195 clears the hover when pointed at, yet a click
    // there selects tile 0. The misses come last, with tile 3 already selected, so they also show
    // that a miss keeps the selection.
    const Case cases[] = {{195, 100, 0},  {300, 11, 1},   {480, 182, 2},
                          {799, 50, 3},   {200, 100, -1}, {400, 100, -1},
                          {600, 100, -1}, {100, 10, -1},  {100, 183, -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "(" << c.x << ", " << c.y << ")");
        g_setModes.clear();
        Move(c.x > 0 ? c.x : 1, 100); // hover something first
        std::vector<int> before = States();
        ::SendMessageW(m_panel.m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(c.x, c.y));
        // An empty list proves a miss only after a posted request has had time to arrive.
        Pump();
        if (c.tile < 0) {
            EXPECT_TRUE(g_setModes.empty());
            EXPECT_EQ(States(), before);
        } else {
            EXPECT_EQ(g_setModes, std::vector<LPARAM>{c.tile});
            // The whole row is compared, so a selection or hover left from the previous case fails
            // too.
            std::vector<int> expected(4, TILE_NORMAL);
            expected[c.tile] = TILE_SELECTED;
            EXPECT_EQ(States(), expected);
        }
    }
}

TEST_F(Panel, ASelectedTileIgnoresThePointer) {
    ::SendMessageW(m_panel.m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(300, 100));
    Move(300, 100);
    Move(195, 100);
    // Like x = 195 before it, this point lies between tiles, where a hovered tile would be reset.
    Move(385, 5);
    EXPECT_EQ(States(), (std::vector<int>{0, TILE_SELECTED, 0, 0}));
}

TEST_F(Panel, EscapeWhileActiveHidesIt) {
    ::ShowWindow(m_panel.m_hWnd, SW_SHOW);
    ::SetForegroundWindow(m_panel.m_hWnd);
    ::SetFocus(m_panel.m_hWnd);
    Pump();
    // Without this, a panel that never appeared would pass the final check.
    ASSERT_TRUE(::IsWindowVisible(m_panel.m_hWnd));
    ::PostMessageW(m_panel.m_hWnd, WM_KEYDOWN, VK_ESCAPE, 0);
    Pump(100);
    EXPECT_FALSE(::IsWindowVisible(m_panel.m_hWnd));
}

TEST_F(Panel, EachTileShowsThePictureOfItsStateOverTheBackground) {
    // Tile 0 normal, tile 1 hovered, tile 2 selected, tile 3 normal.
    ::SendMessageW(m_panel.m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(480, 100));
    // Hovering comes after the click, because a selection returns the other tiles to normal.
    Move(300, 100);
    ::ShowWindow(m_panel.m_hWnd, SW_SHOWNOACTIVATE);
    ::UpdateWindow(m_panel.m_hWnd);
    Pump(100);

    Surface shot(800, 200, RGB(1, 2, 3));
    HDC window = ::GetDC(m_panel.m_hWnd);
    ::BitBlt(shot.dc(), 0, 0, 800, 200, window, 0, 0, SRCCOPY);
    ::ReleaseDC(m_panel.m_hWnd, window);

    // Between the tiles: the dark grey field of the background.
    for (int x : {195, 385, 575})
        EXPECT_TRUE(NearColour(shot.At(x, 150), 102, 102, 102, 6)) << Hex(shot.At(x, 150));
    // A normal tile is transparent around its faint dark square (black at alpha 26).
    EXPECT_TRUE(NearColour(shot.At(582, 100), 102, 102, 102, 6)) << Hex(shot.At(582, 100));
    // Black at alpha 26 over 102 gives 102 * 229 / 255, about 92; the tolerance of 5 keeps the
    // bare background from passing.
    for (int x : {22, 592})
        EXPECT_TRUE(NearColour(shot.At(x, 100), 92, 92, 92, 5))
            << x << ": " << Hex(shot.At(x, 100));
    // Hovered and selected tiles stand on a white field.
    EXPECT_TRUE(NearColour(shot.At(202, 12), 255, 255, 255, 4)) << Hex(shot.At(202, 12));
    EXPECT_TRUE(NearColour(shot.At(392, 12), 255, 255, 255, 4)) << Hex(shot.At(392, 12));

    // Counts matching pixels with x1 and y1 excluded: 200 to 216 by 20 to 180 covers 2560 pixels.
    auto count = [&](int x0, int x1, int y0, int y1, auto test) {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                n += test(shot.At(x, y));
        return n;
    };
    // White differs from this pink by 81 in green, so the field around the outline is not counted.
    auto pink = [&](COLORREF c) { return NearColour(c, 255, 174, 201, 40); };
    auto black = [&](COLORREF c) { return NearColour(c, 0, 0, 0, 20); };
    // The hover picture's pink outline, the selected picture's black strokes.
    EXPECT_GT(count(200, 216, 20, 180, pink), 20);
    // The same strip one tile to the left, 190 pixels away, where the normal picture must show no
    // pink.
    EXPECT_EQ(count(10, 26, 20, 180, pink), 0);
    EXPECT_GT(count(400, 560, 160, 190, black), 40);
    EXPECT_EQ(count(210, 370, 160, 190, black), 0);
}

struct DialogDpiChangeCall {
    HWND dialog;
    int mask, values;
};
std::vector<DialogDpiChangeCall> g_dialogDpiChangeCalls;

TEST_F(Panel, TheDialogManagerIsToldToLeaveItsSizeAloneOnAChangeOfScale) {
    // On Windows 10 1703 and later the dialog manager of a per-monitor aware program resizes a
    // dialog, its controls and its font to the new scale unless told otherwise; Wine's does not,
    // so the call is seen through its seam. DDC_DISABLE_ALL is 1 (winuser.h): the mask and
    // the values both, as the documentation asks for turning a behaviour off.
    g_dialogDpiChangeCalls.clear();
    auto previous = SetDialogDpiChangeBehaviorForTesting([](HWND dialog, int mask, int values) {
        g_dialogDpiChangeCalls.push_back({dialog, mask, values});
        return TRUE;
    });
    MainDisplay panel;
    const bool created = panel.CreateWithParent(206, ::GetDesktopWindow()) != FALSE;
    SetDialogDpiChangeBehaviorForTesting(previous);
    ASSERT_TRUE(created);
    ASSERT_EQ(g_dialogDpiChangeCalls.size(), 1u);
    EXPECT_EQ(g_dialogDpiChangeCalls[0].dialog, panel.m_hWnd);
    EXPECT_EQ(g_dialogDpiChangeCalls[0].mask, 1);
    EXPECT_EQ(g_dialogDpiChangeCalls[0].values, 1);
    panel.DestroyWindow();
}

std::vector<UINT> g_dialogManagerMessages;
INT_PTR CALLBACK RecordingDialogProc(HWND, UINT message, WPARAM, LPARAM) {
    g_dialogManagerMessages.push_back(message);
    return FALSE;
}

TEST_F(Panel, AChangeOfScaleNeverReachesTheDialogManagersDefaultProcessing) {
    // The dialog manager's default processing of WM_DPICHANGED is what resizes a dialog to the
    // suggested rectangle on Windows (Wine's does nothing with it). The dialog manager calls
    // the dialog procedure first for every message it gets, so a procedure of the test's own
    // sees whether the message got there at all.
    RECT before{};
    ::GetWindowRect(m_panel.m_hWnd, &before);
    g_dialogManagerMessages.clear();
    const LONG_PTR original = ::SetWindowLongPtrW(m_panel.m_hWnd, DWLP_DLGPROC,
                                                  reinterpret_cast<LONG_PTR>(&RecordingDialogProc));
    RECT suggested{before.left, before.top, before.left + 1600, before.top + 400};
    ::SendMessageW(m_panel.m_hWnd, WM_DPICHANGED, MAKEWPARAM(192, 192),
                   reinterpret_cast<LPARAM>(&suggested));
    ::SendMessageW(m_panel.m_hWnd, WM_NULL, 0, 0); // one that does reach it
    ::SetWindowLongPtrW(m_panel.m_hWnd, DWLP_DLGPROC, original);
    EXPECT_EQ(std::count(g_dialogManagerMessages.begin(), g_dialogManagerMessages.end(),
                         static_cast<UINT>(WM_DPICHANGED)),
              0);
    EXPECT_EQ(std::count(g_dialogManagerMessages.begin(), g_dialogManagerMessages.end(),
                         static_cast<UINT>(WM_NULL)),
              1)
        << "the recording procedure sees what the dialog manager gets";
    RECT after{};
    ::GetWindowRect(m_panel.m_hWnd, &after);
    EXPECT_TRUE(::EqualRect(&before, &after));
}

} // namespace
