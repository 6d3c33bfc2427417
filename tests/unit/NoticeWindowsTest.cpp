// The two notice windows: hidden from creation, hiding themselves on a timer tick.
#include "display/NoticeWindows.h"
#include "framework/WinApp.h"
#include "res/resource.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>

namespace {

void Pump(DWORD ms) { PumpMessages(ms); }

// The constructor creates the window, so one body serves both classes. A failed ASSERT returns
// from this helper only, not from the test that called it.
template <typename Window> void ExpectATickHidesAndKillsTheTimer() {
    Window window;
    ASSERT_NE(window.m_hWnd, nullptr);
    EXPECT_FALSE(::IsWindowVisible(window.m_hWnd)) << "created hidden";
    ::ShowWindow(window.m_hWnd, SW_SHOWNOACTIVATE);
    // Without a callback the ticks arrive at the window as WM_TIMER. With one due every 20 ms,
    // pumping for 200 ms leaves ample room for the first.
    ASSERT_TRUE(::SetTimer(window.m_hWnd, 7, 20, nullptr));
    Pump(200);
    EXPECT_FALSE(::IsWindowVisible(window.m_hWnd));
    // KillTimer fails for a timer that no longer exists, so FALSE here means the window had
    // already removed id 7.
    EXPECT_FALSE(::KillTimer(window.m_hWnd, 7)) << "the tick killed its timer";
}

TEST(NoticeWindows, ATimerTickHidesEitherWindowOnce) {
    {
        SCOPED_TRACE("on-screen display");
        ExpectATickHidesAndKillsTheTimer<OSDDisplay>();
    }
    {
        SCOPED_TRACE("text pop-up");
        ExpectATickHidesAndKillsTheTimer<PopupDisplay>();
    }
}

TEST(NoticeWindows, OnScreenDisplayIsATopmostToolWindowThatKeysDoNotClose) {
    OSDDisplay osd;
    ASSERT_NE(osd.m_hWnd, nullptr);
    const LONG_PTR exStyle = ::GetWindowLongPtrW(osd.m_hWnd, GWL_EXSTYLE);
    EXPECT_EQ(exStyle & (WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_TRANSPARENT | WS_EX_ACCEPTFILES),
              WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_TRANSPARENT | WS_EX_ACCEPTFILES);
    // The member must be attached to the dialog's own icon control, not to a second window.
    EXPECT_EQ(osd.m_icon.m_hWnd, ::GetDlgItem(osd.m_hWnd, IDC_OSD_ICON));
    EXPECT_NE(::SendMessageW(osd.m_icon.m_hWnd, STM_GETICON, 0, 0), 0) << "shows the program's icon";

    ::ShowWindow(osd.m_hWnd, SW_SHOW);
    ::SetFocus(osd.m_hWnd);
    // Posted rather than sent, so each key goes through the message loop, where Escape and Enter
    // in a dialog are usually turned into Cancel and OK.
    for (WPARAM key : {WPARAM{VK_ESCAPE}, WPARAM{VK_RETURN}}) {
        ::PostMessageW(osd.m_hWnd, WM_KEYDOWN, key, 0);
        Pump(50);
        EXPECT_TRUE(::IsWindowVisible(osd.m_hWnd)) << "key " << key;
    }
}

TEST(NoticeWindows, PopUpIsASeeThroughDarkBoxSizedFromItsText) {
    PopupDisplay popup;
    ASSERT_NE(popup.m_hWnd, nullptr);
    RECT window{}, text{};
    ::GetWindowRect(popup.m_hWnd, &window);
    ::GetWindowRect(::GetDlgItem(popup.m_hWnd, IDC_POPUP_TEXT), &text);
    EXPECT_EQ(window.left, 0);
    EXPECT_EQ(window.top, 0);
    // The box is 128 pixels wider than the text control and twice as high: a control of 300 by 40
    // pixels gives a window of 428 by 80.
    EXPECT_EQ(window.right - window.left, text.right - text.left + 128);
    EXPECT_EQ(window.bottom - window.top, 2 * (text.bottom - text.top));

    // GetWindowRgn copies into a region that must already exist, hence the empty one. It returns
    // ERROR for a window without a region.
    HRGN region = ::CreateRectRgn(0, 0, 0, 0);
    ASSERT_NE(::GetWindowRgn(popup.m_hWnd, region), ERROR);
    RECT box{};
    ::GetRgnBox(region, &box);
    // A round-rectangle region stops a pixel short of its right and bottom edges.
    EXPECT_NEAR(box.right, window.right - window.left, 1);
    EXPECT_NEAR(box.bottom, window.bottom - window.top, 1);
    // The corner pixel lies inside the window's rectangle but outside its region.
    EXPECT_FALSE(::PtInRegion(region, 0, 0)) << "rounded corners";
    ::DeleteObject(region);

    BYTE alpha = 0;
    DWORD flags = 0;
    // The call fails for a window whose layered attributes were never set this way. An alpha of
    // 220 out of 255 lets a little of the background through.
    ASSERT_TRUE(::GetLayeredWindowAttributes(popup.m_hWnd, nullptr, &alpha, &flags));
    EXPECT_EQ(alpha, 220);
    EXPECT_EQ(flags & LWA_ALPHA, static_cast<DWORD>(LWA_ALPHA));

    // The window and its text share the dark brush; the text is light yellow without a
    // background of its own.
    HDC dc = ::CreateCompatibleDC(nullptr);
    // The context is set back to OPAQUE on each round, so TRANSPARENT afterwards must be the work
    // of that message's handler.
    for (UINT message : {UINT{WM_CTLCOLORSTATIC}, UINT{WM_CTLCOLORDLG}}) {
        SCOPED_TRACE(message);
        ::SetBkMode(dc, OPAQUE);
        auto brush = reinterpret_cast<HBRUSH>(::SendMessageW(
            popup.m_hWnd, message, reinterpret_cast<WPARAM>(dc),
            reinterpret_cast<LPARAM>(::GetDlgItem(popup.m_hWnd, IDC_POPUP_TEXT))));
        LOGBRUSH info{};
        // Only the brush's description is read. The brush stays the window's property and is not
        // deleted here.
        ASSERT_NE(::GetObjectW(brush, sizeof(info), &info), 0);
        EXPECT_EQ(info.lbColor, RGB(60, 60, 60));
        EXPECT_EQ(::GetTextColor(dc), RGB(255, 255, 102));
        EXPECT_EQ(::GetBkMode(dc), TRANSPARENT);
    }
    ::DeleteDC(dc);

    EXPECT_EQ(popup.m_notices[0], L"Exit Tavilo.");
    EXPECT_EQ(popup.m_notices[1], L"Start Tavilo.");
    // Both notices are loaded with the window, yet the control shows neither of them until one is
    // asked for.
    wchar_t caption[32] = {};
    ::GetDlgItemTextW(popup.m_hWnd, IDC_POPUP_TEXT, caption, 32);
    EXPECT_STREQ(caption, L"PopUP");
}

} // namespace
