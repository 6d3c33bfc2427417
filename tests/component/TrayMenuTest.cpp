// The icon's callback opens the real context menu; a thread timer looks at it from inside
// the menu's own loop and closes it, or chooses an item with keys.
#include "component/FrameFixture.h"

#include "EngineSim.h"
#include "component/PageHeap.h"
#include "unit/GdiTestSupport.h"

#include <algorithm>
#include <climits>
#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>

#include "framework/Dpi.h"
#include "menuskin/Colors.h"
#include "menuskin/MenuPalette.h"
#include "menuskin/MenuSkin.h"
#include "protocol/Protocol.h"
#include "res/resource.h"
#include "support/MessagePump.h"
#include "support/WindowsMode.h"

namespace component {
namespace {

struct MenuProbe {
    bool opened = false;
    bool panelVisibleWhileOpen = true;
    HWND panel = nullptr;
    int downs = -1; // -1: close without a choice; n: n times Down, then Enter; -2: leave open
    void (*during)(HWND frame) = nullptr; // run from inside the open menu's loop
    HWND frame = nullptr;
};
MenuProbe* g_probe = nullptr;

// Closes a menu still open long after the probe: a handler that never closes it would
// otherwise hold the test for good.
void CALLBACK CloseLeftoverMenu(HWND, UINT, UINT_PTR id, DWORD) {
    ::KillTimer(nullptr, id);
    ::EndMenu();
}

HWND OpenPopupMenuWindow() {
    HWND menu = ::FindWindowW(L"#32768", nullptr);
    return menu != nullptr && ::IsWindowVisible(menu) ? menu : nullptr;
}

void CALLBACK ProbeMenu(HWND, UINT, UINT_PTR id, DWORD) {
    // The menu may take longer than one tick to show on a busy machine: the probe keeps
    // looking until it does, or until the leftover timer ends the menu loop.
    HWND menu = OpenPopupMenuWindow();
    if (menu == nullptr)
        return;
    ::KillTimer(nullptr, id);
    g_probe->opened = true;
    g_probe->panelVisibleWhileOpen = ::IsWindowVisible(g_probe->panel) != FALSE;
    if (g_probe->during != nullptr)
        g_probe->during(g_probe->frame);
    if (g_probe->downs == -2)
        return;
    if (g_probe->downs < 0) {
        ::EndMenu();
        return;
    }
    for (int i = 0; i < g_probe->downs; ++i)
        ::PostMessageW(menu, WM_KEYDOWN, VK_DOWN, 0);
    ::PostMessageW(menu, WM_KEYDOWN, VK_RETURN, 0);
}

class TrayMenu : public FrameTest {
protected:
    // Sends the icon's callback with `mouseMessage` and reports whether a menu opened.
    MenuProbe Click(LPARAM mouseMessage, int downs = -1, void (*during)(HWND) = nullptr) {
        MenuProbe probe;
        probe.panel = Panel();
        probe.downs = during != nullptr ? -2 : downs;
        probe.during = during;
        probe.frame = m_frame->m_hWnd;
        g_probe = &probe;
        UINT_PTR timer = ::SetTimer(nullptr, 0, 100, ProbeMenu);
        UINT_PTR fallback = ::SetTimer(nullptr, 0, 5000, CloseLeftoverMenu);
        ::SendMessageW(probe.frame, WM_APP_TRAY_NOTIFY, 128, mouseMessage);
        ::KillTimer(nullptr, timer);
        ::KillTimer(nullptr, fallback);
        g_probe = nullptr;
        Pump(100); // the chosen command arrives after the menu has closed
        EXPECT_EQ(OpenPopupMenuWindow(), nullptr);
        return probe;
    }
};

TEST_F(TrayMenu, OnlyContextMenuLeftReleaseAndRightPressOpenIt) {
    CreateFrame();
    struct Case {
        LPARAM message;
        bool opens;
    };
    const Case cases[] = {
        {WM_CONTEXTMENU, true},  {WM_LBUTTONUP, true},      {WM_RBUTTONDOWN, true},
        {WM_RBUTTONUP, false},   {WM_LBUTTONDBLCLK, false}, {WM_MOUSEMOVE, false},
        {WM_LBUTTONDOWN, false}, {WM_RBUTTONDBLCLK, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "mouse message " << c.message);
        EXPECT_EQ(Click(c.message).opened, c.opens);
    }
}

TEST_F(TrayMenu, NothingOpensWhileSwitchedOff) {
    CreateFrame();
    Send(WM_APP_ENABLE, 0);
    EXPECT_FALSE(Click(WM_RBUTTONDOWN).opened);
}

TEST_F(TrayMenu, OpeningHidesThePanelFirst) {
    CreateFrame();
    Send(WM_APP_SET_MODE, 0, 1);
    ASSERT_TRUE(::IsWindowVisible(Panel()));
    MenuProbe probe = Click(WM_RBUTTONDOWN);
    EXPECT_TRUE(probe.opened);
    EXPECT_FALSE(probe.panelVisibleWhileOpen);
}

// The ways a menu closes without a choice. Each runs inside the open menu's loop.
void PressEscape(HWND) {
    ::PostMessageW(OpenPopupMenuWindow(), WM_KEYDOWN, VK_ESCAPE, 0);
}

void ClickElsewhere(HWND) {
    RECT menu{};
    ::GetWindowRect(OpenPopupMenuWindow(), &menu);
    ::SetCursorPos(menu.right + 100, menu.top > 150 ? menu.top - 100 : menu.bottom + 100);
    INPUT click[2] = {};
    click[0].type = click[1].type = INPUT_MOUSE;
    click[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    click[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
    EXPECT_EQ(::SendInput(2, click, sizeof(INPUT)), 2u);
}

// A timer that closes a menu some key left open; killed once that menu has gone.
UINT_PTR g_closeLater = 0;

// Alt, as Alt+Tab begins: a key that reaches the menu's loop but is not Esc. Wine closes the
// menu on it; Windows leaves it to the activation that follows, which closes it as below.
void PressAlt(HWND) {
    ::PostMessageW(OpenPopupMenuWindow(), WM_SYSKEYDOWN, VK_MENU, 0x20000000);
    g_closeLater = ::SetTimer(nullptr, 0, 300, CloseLeftoverMenu);
}

// Another program's window takes the activation, as after Alt+Tab or the Windows key.
// Windows then closes the menu itself; Wine leaves it open, so the test closes it as Windows
// would, with no input passing through the menu's loop.
void ActivateAnotherWindow(HWND) {
    std::atomic<bool> activated{false};
    std::thread other([&] {
        HWND window =
            ::CreateWindowExW(0, L"STATIC", L"another program", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                              50, 50, 200, 100, nullptr, nullptr, nullptr, nullptr);
        ::SetForegroundWindow(window);
        activated = ::GetForegroundWindow() == window;
        PumpMessages(200);
        ::DestroyWindow(window);
    });
    PumpMessages(300);
    other.join();
    EXPECT_TRUE(activated) << "the other window did not become the foreground window";
    if (OpenPopupMenuWindow() != nullptr)
        ::EndMenu();
}

void CloseWithEndMenu(HWND) {
    ::EndMenu();
}

void SwitchOff(HWND frame) {
    ::SendMessageW(frame, WM_APP_ENABLE, 0, 0);
}

// Only a menu dismissed from the keyboard gives the keyboard focus back to the icon
// (NIM_SETFOCUS): after a click elsewhere or another window's activation the focus stays
// where the user took it, and a menu closed by EndMenu (switch-off, the session's end) was
// not closed by the user at all. None of them changes the mode or the mark.
TEST_F(TrayMenu, OnlyAKeyboardDismissalGivesTheFocusBackToTheIcon) {
    SetEngineMode(1);
    CreateFrame();
    struct Case {
        const char* name;
        void (*close)(HWND);
        bool focus;
    };
    const Case cases[] = {
        {"Esc", PressEscape, true},
        {"Alt, as Alt+Tab begins", PressAlt, false},
        {"a click elsewhere", ClickElsewhere, false},
        {"another window activated", ActivateAnotherWindow, false},
        {"EndMenu", CloseWithEndMenu, false},
        {"EndMenu at switch-off", SwitchOff, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s_calls.clear();
        ASSERT_TRUE(Click(WM_RBUTTONDOWN, -1, c.close).opened);
        if (g_closeLater != 0)
            ::KillTimer(nullptr, std::exchange(g_closeLater, 0));
        int focus = 0;
        for (const ShellCall& call : s_calls) {
            if (call.message != static_cast<DWORD>(NIM_SETFOCUS))
                continue;
            ++focus;
            EXPECT_EQ(call.data.hWnd, m_frame->m_hWnd);
            EXPECT_EQ(call.data.uID, CTray::kIconId);
        }
        EXPECT_EQ(focus, c.focus ? 1 : 0);
        EXPECT_EQ(EngineMode(), 1u);
        if (m_frame->TrayMenu() != nullptr) {
            EXPECT_EQ(CheckedItems(), std::vector<int>{1});
        }
    }

    // A choice made with the keys is no dismissal either.
    Send(WM_APP_ENABLE, 1);
    s_calls.clear();
    ASSERT_TRUE(Click(WM_RBUTTONDOWN, 3).opened); // Picture
    for (const ShellCall& call : s_calls)
        EXPECT_NE(call.message, static_cast<DWORD>(NIM_SETFOCUS));
}

std::vector<int> g_markedWhileOpen;

void ChangeTheEnginesModeUnseenAndPressEscape(HWND) {
    // The hardware changes the mode while the menu is open, and nobody says so: the stand-in
    // engine's own key is outside what the program's watcher follows.
    const DWORD music = 3;
    ::RegSetKeyValueW(HKEY_CURRENT_USER, kEngineSimKeyPath, kEngineSimMode, REG_DWORD, &music,
                      sizeof(music));
    PumpMessages(200);
    HMENU popup = reinterpret_cast<HMENU>(::SendMessageW(OpenPopupMenuWindow(), MN_GETHMENU, 0, 0));
    g_markedWhileOpen.clear();
    for (int position = 0; position < 4; ++position)
        if (::GetMenuState(popup, position, MF_BYPOSITION) & MF_CHECKED)
            g_markedWhileOpen.push_back(position);
    ::PostMessageW(OpenPopupMenuWindow(), WM_KEYDOWN, VK_ESCAPE, 0);
}

TEST_F(TrayMenu, ClosedWithoutAChoiceTheMarkIsOnTheModeOfThatMoment) {
    SetEngineMode(1);
    CreateFrame();
    ASSERT_TRUE(Click(WM_RBUTTONDOWN, -1, ChangeTheEnginesModeUnseenAndPressEscape).opened);
    ASSERT_EQ(g_markedWhileOpen, std::vector<int>{1})
        << "something told the frame of the change while the menu was open";
    EXPECT_EQ(EngineMode(), 3u);
    EXPECT_EQ(CheckedItems(), std::vector<int>{3});
}

TEST_F(TrayMenu, TheFrameHandsItsMenuMessagesToTheSkin) {
    CreateFrame();
    ASSERT_TRUE(Click(WM_RBUTTONDOWN).opened);
    // Opening converted the pop-up's items and saved their texts.
    HMENU popup = ::GetSubMenu(m_frame->TrayMenu(), 0);
    MENUITEMINFOW info{};
    info.cbSize = sizeof(info);
    info.fMask = MIIM_TYPE | MIIM_DATA;
    ::GetMenuItemInfoW(popup, 0, TRUE, &info);
    EXPECT_TRUE(info.fType & MFT_OWNERDRAW);
    EXPECT_EQ(CMenuSkin::TextByCommand().at(ID_MODE_NORMAL), L"Normal");

    MEASUREITEMSTRUCT measure{};
    measure.CtlType = ODT_MENU;
    measure.itemData = info.dwItemData;
    Send(WM_MEASUREITEM, 0, reinterpret_cast<LPARAM>(&measure));
    EXPECT_EQ(measure.itemHeight, info.dwItemData & 0xFF);
    EXPECT_GT(measure.itemWidth, 42u);
}

TEST_F(TrayMenu, ChoosingAModeSetsItAndMovesTheCheckMarkWithoutThePanel) {
    SetEngineMode(0);
    CreateFrame();
    s_calls.clear();
    // Down selects the first item, two more reach Picture.
    ASSERT_TRUE(Click(WM_RBUTTONDOWN, 3).opened);
    EXPECT_EQ(EngineMode(), 2u);
    EXPECT_EQ(CheckedItems(), std::vector<int>{2});
    ASSERT_EQ(s_calls.size(), 1u);
    EXPECT_STREQ(s_calls[0].data.szTip, L"Tavilo - Picture");
    EXPECT_FALSE(::IsWindowVisible(Panel()));
}

TEST_F(TrayMenu, AFrameEndedWhileItsMenuIsOpenIsNotTouchedAfterwards) {
    // The frame's memory becomes inaccessible when it is deleted: a handler that goes on
    // with it after the menu returns faults and ends this program.
    pageheap::Guard(sizeof(CMainFrame));
    CreateFrame();
    pageheap::Guard(0);
    CMainFrame* frame = m_frame;
    ASSERT_EQ(pageheap::StateOf(frame), pageheap::BlockState::Live);
    // As the exit command does, from inside the menu's own loop.
    MenuProbe probe = Click(WM_RBUTTONDOWN, -1, [](HWND f) { ::SendMessageW(f, WM_CLOSE, 0, 0); });
    EXPECT_TRUE(probe.opened);
    EXPECT_EQ(pageheap::StateOf(frame), pageheap::BlockState::Freed);
    m_frame = nullptr;
    EXPECT_EQ(::FindWindowW(kMainWindowClass, nullptr), nullptr);
}

TEST_F(TrayMenu, SwitchedOffAndOnWhileOpenTheFreshMenuKeepsTheModeOfThatMoment) {
    SetEngineMode(1);
    CreateFrame();
    MenuProbe probe = Click(WM_RBUTTONDOWN, -1, [](HWND f) {
        SetEngineMode(3);
        ::SendMessageW(f, WM_APP_ENABLE, 0, 0);
        ::SendMessageW(f, WM_APP_ENABLE, 1, 0);
    });
    EXPECT_TRUE(probe.opened);
    ASSERT_NE(m_frame->TrayMenu(), nullptr);
    EXPECT_EQ(CheckedItems(), std::vector<int>{3});
    // The closed menu went with the switch-off: the fresh one opens and works.
    EXPECT_TRUE(Click(WM_RBUTTONDOWN).opened);
    EXPECT_EQ(CheckedItems(), std::vector<int>{3});
}

// The open menu as the user sees it, read from its window: each item's rectangle in it.
struct MenuShot {
    std::unique_ptr<Surface> pixels;
    std::vector<RECT> items;
};
MenuShot g_shot;
int g_shotDowns = 0; // Down keys pressed in the open menu before it is read

void ReadOpenMenuNow() {
    HWND window = OpenPopupMenuWindow();
    auto menu = reinterpret_cast<HMENU>(::SendMessageW(window, MN_GETHMENU, 0, 0));
    ::RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_FRAME);
    RECT frame{};
    ::GetWindowRect(window, &frame);
    g_shot.pixels =
        std::make_unique<Surface>(frame.right - frame.left, frame.bottom - frame.top, RGB(1, 2, 3));
    HDC dc = ::GetWindowDC(window);
    ::BitBlt(g_shot.pixels->dc(), 0, 0, frame.right - frame.left, frame.bottom - frame.top, dc, 0,
             0, SRCCOPY);
    ::ReleaseDC(window, dc);
    for (int i = 0; i < ::GetMenuItemCount(menu); ++i) {
        RECT item{};
        ::GetMenuItemRect(window, menu, static_cast<UINT>(i), &item);
        ::OffsetRect(&item, -frame.left, -frame.top);
        g_shot.items.push_back(item);
    }
    ::EndMenu();
}

void CALLBACK ReadOpenMenuAfterTheKeys(HWND, UINT, UINT_PTR id, DWORD) {
    ::KillTimer(nullptr, id);
    ReadOpenMenuNow();
}

void CaptureOpenMenu(HWND) {
    if (g_shotDowns == 0) {
        ReadOpenMenuNow();
        return;
    }
    // The menu's own loop handles the keys; a timer's message comes only after every posted
    // one, so the menu is read once it has moved.
    for (int i = 0; i < g_shotDowns; ++i)
        ::PostMessageW(OpenPopupMenuWindow(), WM_KEYDOWN, VK_DOWN, 0);
    ::SetTimer(nullptr, 0, 10, ReadOpenMenuAfterTheKeys);
}

TEST_F(TrayMenu, TheOpenMenuIsDrawnByTheSkin) {
    SetEngineMode(2);
    CreateFrame();
    g_shot = {};
    ASSERT_TRUE(Click(WM_RBUTTONDOWN, -1, CaptureOpenMenu).opened);
    ASSERT_NE(g_shot.pixels, nullptr);
    ASSERT_EQ(g_shot.items.size(), 7u);
    const Surface& shot = *g_shot.pixels;
    auto mid = [](const RECT& r) { return static_cast<int>((r.top + r.bottom) / 2); };
    // The skin's colours with the default settings and the test prefix's system colours: a
    // white field, the highlight (48, 150, 250) framing the current mode's icon, and the
    // separator line (the button face 245 darkened to 82 %).
    const RECT& normal = g_shot.items[0];
    const RECT& picture = g_shot.items[2];
    const RECT& separator = g_shot.items[4];
    EXPECT_EQ(Hex(shot.At(normal.right - 3, mid(normal))), Hex(0xFFFFFF));
    EXPECT_EQ(Hex(shot.At(picture.left + 1, mid(picture))), Hex(RGB(48, 150, 250)));
    EXPECT_EQ(Hex(shot.At(normal.left + 1, mid(normal))), Hex(0xFFFFFF)) << "no frame";
    EXPECT_EQ(Hex(shot.At(separator.left + 40, mid(separator))), Hex(RGB(200, 200, 200)));
    // Each label is there in dark text right of the icon column.
    for (int i : {0, 1, 2, 3, 5, 6}) {
        const RECT& r = g_shot.items[i];
        int dark = 0;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left + 30; x < r.right; ++x) {
                COLORREF c = shot.At(x, y);
                dark += GetRValue(c) < 100 && GetGValue(c) < 100 && GetBValue(c) < 100;
            }
        EXPECT_GT(dark, 10) << "item " << i;
    }
    g_shot = {};
}

// The DPI the seam gives every point, and what the open menu was made with.
UINT g_seamDpi = 96;
UINT SeamDpi(POINT) {
    return g_seamDpi;
}
std::vector<int> g_openIconSizes;
UINT g_openMenuDpi = 0;
void ReadOpenMenusScale(HWND) {
    g_openMenuDpi = CMenuSkin::Metrics().dpi;
    for (int i = 0; i < 4; ++i) {
        const CImgDesc& image = CMenuSkin::ImageByCommand().at(ID_MODE_NORMAL + i);
        g_openIconSizes.push_back(ImageOfIcon(image.m_pIcons[image.m_nIndex]).width);
    }
    ::EndMenu();
}

TEST_F(TrayMenu, AMenuOpenedOnAMonitorOfAnotherScaleIsMadeForThatScale) {
    // The icon and the frame on a 100 % monitor, the pointer on one of 200 %.
    DpiAtPointFn previous = SetDpiAtPointForTesting(SeamDpi);
    g_seamDpi = 96;
    SetEngineMode(1);
    CreateFrame();
    g_seamDpi = 192;
    g_openIconSizes.clear();
    g_openMenuDpi = 0;
    EXPECT_TRUE(Click(WM_RBUTTONDOWN, -1, ReadOpenMenusScale).opened);
    EXPECT_EQ(g_openMenuDpi, 192u);
    EXPECT_EQ(g_openIconSizes, (std::vector<int>{32, 32, 32, 32})) << "sharp, not 16 stretched";
    // Back on the first monitor, the next menu's icons are that monitor's again.
    g_seamDpi = 96;
    g_openIconSizes.clear();
    EXPECT_TRUE(Click(WM_RBUTTONDOWN, -1, ReadOpenMenusScale).opened);
    EXPECT_EQ(g_openIconSizes, (std::vector<int>{16, 16, 16, 16}));
    SetDpiAtPointForTesting(previous);
}

// The open menu at the test prefix's own scale (96 here; 144 and 192 in the prefixes that
// tests/dpi/scales.sh makes), in each look: nothing of it is fixed pixels.
bool g_scaleHighContrast = false;

TEST_F(TrayMenu, TheOpenMenuIsInProportionAtThePrefixesScaleInEveryLook) {
    const UINT dpi = TestDpi();
    ASSERT_EQ(SystemDpi(), dpi) << "the prefix's LogPixels did not take";
    auto s = [dpi](int at96) { return ::MulDiv(at96, static_cast<int>(dpi), 96); };
    WindowsModeScope mode;
    auto previousContrast =
        CMenuSkin::SetHighContrastQueryForTesting([] { return g_scaleHighContrast; });
    struct Look {
        const char* name;
        bool dark, highContrast;
    };
    for (const Look look : {Look{"light", false, false}, Look{"dark", true, false},
                            Look{"high contrast", false, true}}) {
        SCOPED_TRACE(look.name);
        WindowsModeScope::Set(look.dark);
        g_scaleHighContrast = look.highContrast;
        SetEngineMode(2);
        CreateFrame();
        g_shot = {};
        ASSERT_TRUE(Click(WM_RBUTTONDOWN, -1, CaptureOpenMenu).opened);
        ASSERT_NE(g_shot.pixels, nullptr);
        ASSERT_EQ(g_shot.items.size(), 7u);
        const Surface& shot = *g_shot.pixels;

        // Every item as high as at 100 %, scaled (20 there), within the rounding.
        for (int i : {0, 1, 2, 3, 5, 6})
            EXPECT_NEAR(g_shot.items[i].bottom - g_shot.items[i].top, s(20), 1) << "item " << i;

        // Picture, the current mode: its box is a square, centred on the item's middle, where
        // the text's line is, within a pixel; the frame's colour is the box's left edge.
        const RECT& picture = g_shot.items[2];
        const RECT& normal = g_shot.items[0];
        const int mid = static_cast<int>((picture.top + picture.bottom) / 2);
        const COLORREF frame = shot.At(picture.left + s(1), mid);
        EXPECT_NE(Hex(frame), Hex(shot.At(normal.left + s(1), (normal.top + normal.bottom) / 2)))
            << "no box there";
        int x0 = INT_MAX, x1 = -1, y0 = INT_MAX, y1 = -1;
        for (LONG y = picture.top; y < picture.bottom; ++y)
            for (LONG x = picture.left; x < picture.left + s(30); ++x)
                if (shot.At(x, y) == frame) {
                    x0 = std::min<int>(x0, x), x1 = std::max<int>(x1, x);
                    y0 = std::min<int>(y0, y), y1 = std::max<int>(y1, y);
                }
        EXPECT_EQ(x1 - x0, y1 - y0) << "a square box";
        EXPECT_GE(x1 - x0 + 1, SmallIconSizeAtTestDpi() + 2) << "round the whole icon";
        EXPECT_LE(y1 - y0 + 1, picture.bottom - picture.top) << "inside its item";
        EXPECT_NEAR((y0 + y1) / 2.0, (picture.top + picture.bottom - 1) / 2.0, 1.0);
        // The icon inside it, at the small-icon size of this scale: its pixels differ from the
        // box's fill, seen just inside the frame's bottom right corner.
        const COLORREF fill = shot.At(x1 - 1, y1 - 1);
        int i0 = INT_MAX, i1 = -1, j0 = INT_MAX, j1 = -1;
        for (int y = y0 + 1; y < y1; ++y)
            for (int x = x0 + 1; x < x1; ++x)
                if (shot.At(x, y) != fill && shot.At(x, y) != frame) {
                    i0 = std::min(i0, x), i1 = std::max(i1, x);
                    j0 = std::min(j0, y), j1 = std::max(j1, y);
                }
        ASSERT_GE(i1, i0) << "no icon in the box";
        EXPECT_GE(i1 - i0 + 1, SmallIconSizeAtTestDpi() * 3 / 4) << "an icon of this scale";
        EXPECT_LE(i1 - i0 + 1, SmallIconSizeAtTestDpi());

        // Each label starts at the scaled indent, and none is cut at any side.
        for (int i : {0, 1, 2, 3, 5, 6}) {
            const RECT& r = g_shot.items[i];
            const COLORREF field = shot.At(r.right - 3, (r.top + r.bottom) / 2);
            int left = INT_MAX, right = -1, top = INT_MAX, bottom = -1;
            for (LONG y = r.top; y < r.bottom; ++y)
                for (LONG x = r.left + s(30) - s(4); x < r.right; ++x)
                    if (ContrastRatio(shot.At(x, y), field) >= 2.0) {
                        left = std::min<int>(left, x), right = std::max<int>(right, x);
                        top = std::min<int>(top, y), bottom = std::max<int>(bottom, y);
                    }
            SCOPED_TRACE(testing::Message() << "item " << i);
            ASSERT_GE(right, left) << "no label";
            EXPECT_GE(left - r.left, s(30));
            EXPECT_LE(left - r.left, s(30) + s(2) + 1);
            EXPECT_LT(right, r.right - s(4)) << "cut at the right";
            EXPECT_GT(top, r.top) << "cut at the top";
            EXPECT_LT(bottom, r.bottom - 1) << "cut at the bottom";
        }
        g_shot = {};
        TearDown();
        SetUp();
    }
    CMenuSkin::SetHighContrastQueryForTesting(previousContrast);
}

class DarkMenu : public TrayMenu {
protected:
    void SetUp() override {
        TrayMenu::SetUp();
        m_previousFilter = ::SetUnhandledExceptionFilter(EndOnFault);
    }
    void TearDown() override {
        ::SetUnhandledExceptionFilter(m_previousFilter);
        TrayMenu::TearDown();
    }
    // A fault in the frame ends this test program at once with a failing code, instead of
    // leaving it to Wine's debugger until ctest's time limit.
    static LONG WINAPI EndOnFault(EXCEPTION_POINTERS* fault) {
        std::fprintf(stderr, "fault 0x%08lX\n", fault->ExceptionRecord->ExceptionCode);
        std::fflush(stderr);
        ::ExitProcess(3);
    }

    // The open menu, read with the pointer (three Down keys) on Picture.
    MenuShot OpenAndRead() {
        g_shot = {};
        g_shotDowns = 3;
        EXPECT_TRUE(Click(WM_RBUTTONDOWN, -1, CaptureOpenMenu).opened);
        g_shotDowns = 0;
        EXPECT_NE(g_shot.pixels, nullptr);
        EXPECT_EQ(g_shot.items.size(), 7u);
        return std::exchange(g_shot, {});
    }
    static int Mid(const RECT& r) { return static_cast<int>((r.top + r.bottom) / 2); }
    static std::vector<COLORREF> Pixels(const MenuShot& shot) {
        std::vector<COLORREF> pixels;
        RECT all = shot.items.front();
        ::UnionRect(&all, &all, &shot.items.back());
        for (int y = all.top; y < all.bottom; ++y)
            for (int x = all.left; x < all.right; ++x)
                pixels.push_back(shot.pixels->At(x, y));
        return pixels;
    }
    // Pixels of item `r` right of its icon column that stand out from `field` by `contrast`.
    static int Inked(const MenuShot& shot, const RECT& r, COLORREF field, double contrast) {
        int count = 0;
        for (int y = r.top + 2; y < r.bottom - 2; ++y)
            for (int x = r.left + 30; x < r.right - 2; ++x)
                count += ContrastRatio(shot.pixels->At(x, y), field) >= contrast;
        return count;
    }

    WindowsModeScope m_mode;
    LPTOP_LEVEL_EXCEPTION_FILTER m_previousFilter = nullptr;
};

TEST_F(DarkMenu, TheOpenMenuFollowsTheWindowsModeFromTheNextOpeningEachWay) {
    SetEngineMode(2);
    WindowsModeScope::Set(false);
    CreateFrame();
    if (HasFatalFailure())
        return;

    // Light: the skin's own look, as it has always been.
    const MenuShot light = OpenAndRead();
    ASSERT_EQ(light.items.size(), 7u);
    {
        SCOPED_TRACE("light");
        const Surface& shot = *light.pixels;
        const RECT &normal = light.items[0], &picture = light.items[2], &separator = light.items[4];
        struct Sample {
            const char* where;
            int x, y;
            COLORREF colour;
        };
        const Sample samples[] = {
            {"the white field", normal.right - 3, Mid(normal), 0xFFFFFF},
            {"the white field in the icon column", normal.left + 1, Mid(normal), 0xFFFFFF},
            {"the frame of Picture, under the pointer", picture.right - 1, Mid(picture),
             RGB(48, 150, 250)},
            {"Picture's field inside the frame", picture.right - 3, Mid(picture), 0xFFFFFF},
            {"the frame of Picture's box", picture.left + 1, Mid(picture), RGB(48, 150, 250)},
            {"Picture's selected box", picture.left + 18, Mid(picture), RGB(176, 202, 227)},
            {"the separator", separator.left + 40, Mid(separator), RGB(200, 200, 200)},
        };
        for (const Sample& s : samples)
            EXPECT_EQ(Hex(shot.At(s.x, s.y)), Hex(s.colour)) << s.where;
    }

    // Switched to dark while the program runs: an item the menu has drawn again before its
    // next opening keeps the look of the opening it belongs to; the next opening is dark.
    WindowsModeScope::Set(true);
    {
        HMENU popup = ::GetSubMenu(m_frame->TrayMenu(), 0);
        DRAWITEMSTRUCT draw{};
        draw.CtlType = ODT_MENU;
        draw.itemID = ID_MODE_NORMAL;
        draw.hwndItem = reinterpret_cast<HWND>(popup);
        Surface item(120, 20, RGB(1, 2, 3));
        draw.hDC = item.dc();
        draw.rcItem = RECT{0, 0, 120, 20};
        ASSERT_EQ(Send(WM_DRAWITEM, 0, reinterpret_cast<LPARAM>(&draw)), TRUE);
        EXPECT_EQ(Hex(item.At(119, 10)), Hex(0xFFFFFF)) << "an item redrawn before the opening";
    }
    const MenuShot dark = OpenAndRead();
    ASSERT_EQ(dark.items.size(), 7u);
    {
        SCOPED_TRACE("dark");
        const Surface& shot = *dark.pixels;
        const RECT &normal = dark.items[0], &picture = dark.items[2], &separator = dark.items[4];
        const COLORREF field = shot.At(normal.right - 3, Mid(normal));
        // At least as dark as the Windows dark menus' 0x2B2B2B under their white labels.
        EXPECT_GE(ContrastRatio(0xFFFFFF, field), 14.1) << Hex(field);
        EXPECT_EQ(Hex(shot.At(normal.left + 24, Mid(normal))), Hex(field)) << "an even field";
        const COLORREF outline = shot.At(normal.left + 1, Mid(normal));
        EXPECT_GE(ContrastRatio(outline, field), 3.0)
            << "the monitor's dark edge is outlined: " << Hex(outline);
        for (int i : {0, 1, 2, 3, 5}) {
            SCOPED_TRACE(testing::Message() << "item " << i);
            // Glyph strokes in white: what a reader sees of the label.
            EXPECT_GT(Inked(dark, dark.items[i], field, 12.0), 10);
        }
        const COLORREF frame = shot.At(picture.right - 1, Mid(picture));
        EXPECT_GE(ContrastRatio(frame, field), 3.0) << "Picture's frame shows: " << Hex(frame);
        const COLORREF box = shot.At(picture.left + 18, Mid(picture));
        EXPECT_GE(ContrastRatio(box, field), 3.0) << "Picture's box shows: " << Hex(box);
        const COLORREF line = shot.At(separator.left + 40, Mid(separator));
        EXPECT_GE(ContrastRatio(line, field), 1.6) << "the separator shows: " << Hex(line);
        EXPECT_EQ(Hex(shot.At(separator.left + 20, Mid(separator))), Hex(field));
    }

    // And back to light: pixel for pixel the first look.
    WindowsModeScope::Set(false);
    const MenuShot again = OpenAndRead();
    ASSERT_EQ(again.items.size(), 7u);
    EXPECT_TRUE(Pixels(again) == Pixels(light)) << "the light look again, pixel for pixel";
}

void TypeAMnemonicTheSkinAloneKnows(HWND) {
    // The platform resolves mnemonics from the items' own text where it can; for one only the
    // skin's saved label has, it asks the window that owns the menu.
    CMenuSkin::TextByCommand()[ID_MODE_NORMAL + 2] = L"Pi&cture";
    ::PostMessageW(OpenPopupMenuWindow(), WM_CHAR, L'c', 0);
}

TEST_F(TrayMenu, ATypedMnemonicChoosesItsModeThroughTheFrame) {
    SetEngineMode(0);
    CreateFrame();
    s_calls.clear();
    // The skin's saved labels are process-wide: the changed one goes back whatever happens.
    struct RestoreLabels {
        std::unordered_map<UINT, CString> saved = CMenuSkin::TextByCommand();
        ~RestoreLabels() { CMenuSkin::TextByCommand() = saved; }
    } restore;
    ASSERT_TRUE(Click(WM_RBUTTONDOWN, -1, TypeAMnemonicTheSkinAloneKnows).opened);
    EXPECT_EQ(EngineMode(), 2u);
    EXPECT_EQ(CheckedItems(), std::vector<int>{2});
    ASSERT_EQ(s_calls.size(), 1u);
    EXPECT_STREQ(s_calls[0].data.szTip, L"Tavilo - Picture");
}

// What a screen reader's menu proxy reads of the open menu: each item's text and state.
struct ItemAsRead {
    std::wstring text;
    bool checked;
    bool operator==(const ItemAsRead&) const = default;
};
std::vector<ItemAsRead> g_read;

void ReadOpenMenu(HWND) {
    HWND window = OpenPopupMenuWindow();
    auto menu = reinterpret_cast<HMENU>(::SendMessageW(window, MN_GETHMENU, 0, 0));
    for (int i = 0; i < ::GetMenuItemCount(menu); ++i) {
        wchar_t text[64] = {};
        MENUITEMINFOW info{};
        info.cbSize = sizeof(info);
        info.fMask = MIIM_STRING | MIIM_STATE;
        info.dwTypeData = text;
        info.cch = 63;
        ::GetMenuItemInfoW(menu, i, TRUE, &info);
        g_read.push_back({text, (info.fState & MFS_CHECKED) != 0});
    }
    ::EndMenu();
}

TEST_F(TrayMenu, TheOpenMenuKeepsEachItemsNameAndCheckedStateForScreenReaders) {
    SetEngineMode(2);
    CreateFrame();
    g_read.clear();
    ASSERT_TRUE(Click(WM_RBUTTONDOWN, -1, ReadOpenMenu).opened);
    const std::vector<ItemAsRead> expected = {
        {L"Normal", false}, {L"Movie", false},          {L"Picture", true}, {L"Music", false},
        {L"", false},       {L"Settings\u2026", false}, {L"Hide", false}};
    EXPECT_EQ(g_read.size(), expected.size());
    for (size_t i = 0; i < std::min(g_read.size(), expected.size()); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(g_read[i].text, expected[i].text);
        EXPECT_EQ(g_read[i].checked, expected[i].checked);
    }
    // Still drawn by the skin: every item owner-drawn.
    HMENU popup = ::GetSubMenu(m_frame->TrayMenu(), 0);
    for (int i = 0; i < ::GetMenuItemCount(popup); ++i) {
        MENUITEMINFOW info{};
        info.cbSize = sizeof(info);
        info.fMask = MIIM_FTYPE;
        ::GetMenuItemInfoW(popup, i, TRUE, &info);
        EXPECT_TRUE(info.fType & MFT_OWNERDRAW) << i;
    }
}

bool g_highContrast = false;

class HighContrastMenu : public TrayMenu {
protected:
    void SetUp() override {
        TrayMenu::SetUp();
        m_previousQuery = CMenuSkin::SetHighContrastQueryForTesting([] { return g_highContrast; });
        g_highContrast = false;
        CMenuSkin::ResetSettingsForTesting();
        // A red gradient start the skin shows, and that high contrast must ignore.
        m_app.WriteProfileInt(L"TAV", L"GradientStart", static_cast<int>(RGB(255, 0, 0)));
    }
    void TearDown() override {
        CMenuSkin::SetHighContrastQueryForTesting(m_previousQuery);
        CMenuSkin::ResetSettingsForTesting();
        TrayMenu::TearDown();
    }
    // The item of `mode` drawn through the frame, as the open menu has it drawn.
    void DrawModeItem(Surface& surface, int mode, UINT state) {
        DRAWITEMSTRUCT draw{};
        draw.CtlType = ODT_MENU;
        draw.itemID = ID_MODE_NORMAL + mode;
        draw.itemState = state;
        draw.hwndItem = reinterpret_cast<HWND>(::GetSubMenu(m_frame->TrayMenu(), 0));
        draw.hDC = surface.dc();
        draw.rcItem = RECT{0, 0, kItemWidth, kItemHeight};
        ASSERT_EQ(Send(WM_DRAWITEM, 0, reinterpret_cast<LPARAM>(&draw)), TRUE);
    }
    static std::vector<COLORREF> Pixels(const Surface& surface) {
        std::vector<COLORREF> pixels;
        for (int y = 0; y < kItemHeight; ++y)
            for (int x = 0; x < kItemWidth; ++x)
                pixels.push_back(surface.At(x, y));
        return pixels;
    }

    static constexpr int kItemWidth = 120, kItemHeight = 20;
    CMenuSkin::HighContrastQueryFn m_previousQuery = nullptr;
};

TEST_F(HighContrastMenu, PaintsInTheSystemColoursFromTheNextOpeningAndBackAgain) {
    SetEngineMode(2);
    CreateFrame();
    ASSERT_TRUE(Click(WM_RBUTTONDOWN).opened);
    // Picture: checked, with its icon, under the pointer.
    Surface skin(kItemWidth, kItemHeight);
    DrawModeItem(skin, 2, ODS_SELECTED);
    const COLORREF gradient = skin.At(21, 10);
    EXPECT_TRUE(GetRValue(gradient) == 255 && GetGValue(gradient) < 128)
        << "the skin's gradient starts red: " << Hex(gradient);

    g_highContrast = true;
    Surface beforeOpening(kItemWidth, kItemHeight);
    DrawModeItem(beforeOpening, 2, ODS_SELECTED);
    EXPECT_EQ(Pixels(beforeOpening), Pixels(skin)) << "a menu already prepared keeps its look";

    ASSERT_TRUE(Click(WM_RBUTTONDOWN).opened);
    Surface contrast(kItemWidth, kItemHeight);
    DrawModeItem(contrast, 2, ODS_SELECTED);
    const COLORREF highlight = ::GetSysColor(COLOR_HIGHLIGHT);
    const COLORREF highlightText = ::GetSysColor(COLOR_HIGHLIGHTTEXT);
    ASSERT_NE(highlight, highlightText);
    struct Sample {
        const char* where;
        int x, y;
        COLORREF colour;
    };
    const Sample samples[] = {
        {"field at the item's left edge", 0, 10, highlight},
        {"field at the item's right edge", kItemWidth - 1, 10, highlight},
        {"field inside the box, beside the icon", 18, 10, highlight},
        {"the box's plain frame", 1, 10, highlightText},
        {"the icon, in its own colours", 10, 10, skin.At(10, 10)},
    };
    for (const Sample& s : samples) {
        SCOPED_TRACE(s.where);
        EXPECT_EQ(Hex(contrast.At(s.x, s.y)), Hex(s.colour));
    }
    // Every pixel right of the icon column is a system colour or, where text is smoothed, a
    // mix of the two; none is the skin's white field or red gradient.
    for (int y = 0; y < kItemHeight; ++y)
        for (int x = 22; x < kItemWidth; ++x) {
            COLORREF c = contrast.At(x, y);
            ASSERT_TRUE(GetRValue(c) != 255 || GetGValue(c) == 255 || c == highlight ||
                        c == highlightText)
                << x << "," << y << " " << Hex(c);
        }
    // An item not under the pointer lies in the menu colour.
    Surface hide(kItemWidth, kItemHeight);
    DrawModeItem(hide, 0, 0);
    EXPECT_EQ(Hex(hide.At(kItemWidth - 1, 10)), Hex(::GetSysColor(COLOR_MENU)));

    g_highContrast = false;
    ASSERT_TRUE(Click(WM_RBUTTONDOWN).opened);
    Surface back(kItemWidth, kItemHeight);
    DrawModeItem(back, 2, ODS_SELECTED);
    EXPECT_EQ(Pixels(back), Pixels(skin)) << "the skin's look again, pixel for pixel";
}

TEST_F(HighContrastMenu, WinsOverTheWindowsDarkMode) {
    WindowsModeScope mode;
    WindowsModeScope::Set(true);
    SetEngineMode(2);
    CreateFrame();
    g_highContrast = true;
    ASSERT_TRUE(Click(WM_RBUTTONDOWN).opened);
    Surface contrast(kItemWidth, kItemHeight);
    DrawModeItem(contrast, 2, ODS_SELECTED);
    Surface other(kItemWidth, kItemHeight);
    DrawModeItem(other, 0, 0);
    EXPECT_EQ(Hex(contrast.At(kItemWidth - 1, 10)), Hex(::GetSysColor(COLOR_HIGHLIGHT)));
    EXPECT_EQ(Hex(other.At(kItemWidth - 1, 10)), Hex(::GetSysColor(COLOR_MENU)));

    // With high contrast off the same menu is dark: the check above saw more than the field
    // the dark look would have had anyway.
    g_highContrast = false;
    ASSERT_TRUE(Click(WM_RBUTTONDOWN).opened);
    Surface dark(kItemWidth, kItemHeight);
    DrawModeItem(dark, 0, 0);
    EXPECT_GE(ContrastRatio(0xFFFFFF, dark.At(kItemWidth - 1, 10)), 14.1)
        << Hex(dark.At(kItemWidth - 1, 10));
    EXPECT_LT(ContrastRatio(0xFFFFFF, ::GetSysColor(COLOR_MENU)), 14.1)
        << "the menu colour must differ from a dark field for this test to tell them apart";
}

// Writes `surface` as a 32-bit bitmap file into the folder named by TAVILO_PICTURES_DIR,
// when that is set (the picture in docs/menu-looks.md is made this way).
void SavePicture(const Surface& surface, int width, int height, const wchar_t* name) {
    wchar_t folder[MAX_PATH] = {};
    if (::GetEnvironmentVariableW(L"TAVILO_PICTURES_DIR", folder, MAX_PATH) == 0)
        return;
    std::vector<DWORD> pixels;
    for (int y = height - 1; y >= 0; --y) // bottom-up rows
        for (int x = 0; x < width; ++x) {
            COLORREF c = surface.At(x, y);
            pixels.push_back((GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c));
        }
    BITMAPINFOHEADER info{};
    info.biSize = sizeof(info);
    info.biWidth = width;
    info.biHeight = height;
    info.biPlanes = 1;
    info.biBitCount = 32;
    const DWORD bytes = static_cast<DWORD>(pixels.size() * sizeof(DWORD));
    BITMAPFILEHEADER file{};
    file.bfType = 0x4D42;
    file.bfOffBits = sizeof(file) + sizeof(info);
    file.bfSize = file.bfOffBits + bytes;
    HANDLE out = ::CreateFileW((std::wstring(folder) + L"\\" + name).c_str(), GENERIC_WRITE, 0,
                               nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(out, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    ::WriteFile(out, &file, sizeof(file), &written, nullptr);
    ::WriteFile(out, &info, sizeof(info), &written, nullptr);
    ::WriteFile(out, pixels.data(), bytes, &written, nullptr);
    ::CloseHandle(out);
}

TEST_F(HighContrastMenu, TheWholeMenuTakesTheUsersOwnColours) {
    // A scheme of the kind high contrast brings, unlike this system's defaults.
    const int elements[] = {COLOR_MENU, COLOR_MENUTEXT, COLOR_HIGHLIGHT, COLOR_HIGHLIGHTTEXT,
                            COLOR_GRAYTEXT};
    const COLORREF scheme[] = {RGB(0, 0, 0), RGB(255, 255, 255), RGB(26, 235, 255), RGB(0, 0, 0),
                               RGB(63, 242, 63)};
    // The system's colours are the whole prefix's: put back however the test ends.
    struct RestoreColours {
        const int* elements;
        COLORREF saved[5];
        ~RestoreColours() { ::SetSysColors(5, elements, saved); }
    } restore{elements, {}};
    for (int i = 0; i < 5; ++i)
        restore.saved[i] = ::GetSysColor(elements[i]);
    ASSERT_TRUE(::SetSysColors(5, elements, scheme));
    g_highContrast = true;
    SetEngineMode(1);
    CreateFrame();
    ASSERT_TRUE(Click(WM_RBUTTONDOWN).opened);

    // The pop-up as the system lays it out: each item measured and drawn through the frame.
    HMENU popup = ::GetSubMenu(m_frame->TrayMenu(), 0);
    std::vector<RECT> rows;
    int width = 0, height = 0;
    for (int i = 0; i < ::GetMenuItemCount(popup); ++i) {
        MENUITEMINFOW info{};
        info.cbSize = sizeof(info);
        info.fMask = MIIM_DATA;
        ::GetMenuItemInfoW(popup, i, TRUE, &info);
        MEASUREITEMSTRUCT measure{};
        measure.CtlType = ODT_MENU;
        measure.itemData = info.dwItemData;
        Send(WM_MEASUREITEM, 0, reinterpret_cast<LPARAM>(&measure));
        rows.push_back(RECT{0, height, 0, height + static_cast<LONG>(measure.itemHeight)});
        width = std::max(width, static_cast<int>(measure.itemWidth));
        height += static_cast<int>(measure.itemHeight);
    }
    Surface menu(width, height);
    for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
        DRAWITEMSTRUCT draw{};
        draw.CtlType = ODT_MENU;
        draw.itemID = ::GetMenuItemID(popup, i);
        draw.itemState = i == 2 ? ODS_SELECTED : 0; // the pointer on Picture
        draw.hwndItem = reinterpret_cast<HWND>(popup);
        draw.hDC = menu.dc();
        draw.rcItem = rows[i];
        draw.rcItem.right = width;
        Send(WM_DRAWITEM, 0, reinterpret_cast<LPARAM>(&draw));
    }
    SavePicture(menu, width, height, L"menu-high-contrast.bmp");

    const LONG mid = (rows[0].top + rows[0].bottom) / 2;
    EXPECT_EQ(Hex(menu.At(width - 1, mid)), Hex(scheme[0])) << "Normal lies in the menu colour";
    EXPECT_EQ(Hex(menu.At(1, (rows[1].top + rows[1].bottom) / 2)), Hex(scheme[1]))
        << "Movie, the current mode, has a plain frame in the text colour";
    EXPECT_EQ(Hex(menu.At(width - 1, (rows[2].top + rows[2].bottom) / 2)), Hex(scheme[2]))
        << "Picture, under the pointer, lies in the highlight colour";
    EXPECT_EQ(Hex(menu.At(width - 2, (rows[4].top + rows[4].bottom) / 2)), Hex(scheme[4]))
        << "the separator is a line in the grey-text colour";
}

// "Switch modes automatically": absent without a rule (the menu as it was before the automatic
// mode), above the shortcuts' item with one, checked while on, greyed while the policy decides;
// its click writes the user's AutoSwitch, and paused nothing is hooked.
class AutoSwitchItem : public TrayMenu {
protected:
    static constexpr wchar_t kApps[] = L"Software\\Pirwen\\Tavilo\\Apps";
    static constexpr wchar_t kPolicy[] = L"Software\\Policies\\Pirwen\\Tavilo";
    static constexpr wchar_t kSetting[] = L"Software\\Pirwen\\Tavilo\\Setting";
    void SetUp() override {
        TrayMenu::SetUp();
        Clean();
    }
    void TearDown() override {
        TrayMenu::TearDown();
        Clean();
    }
    static void Clean() {
        ::RegDeleteTreeW(HKEY_CURRENT_USER, kApps);
        ::RegDeleteTreeW(HKEY_LOCAL_MACHINE, kPolicy);
        ::RegDeleteKeyValueW(HKEY_CURRENT_USER, kSetting, L"AutoSwitch");
    }
    static void Write(HKEY root, const wchar_t* path, const wchar_t* name, DWORD value) {
        ASSERT_EQ(::RegSetKeyValueW(root, path, name, REG_DWORD, &value, sizeof(value)),
                  ERROR_SUCCESS);
    }
    static std::optional<DWORD> UserAutoSwitch() {
        DWORD value = 0, size = sizeof(value);
        if (::RegGetValueW(HKEY_CURRENT_USER, kSetting, L"AutoSwitch", RRF_RT_REG_DWORD, nullptr,
                           &value, &size) != ERROR_SUCCESS)
            return std::nullopt;
        return value;
    }
    struct Item {
        UINT id;
        std::wstring text;
        UINT state; // MFS_CHECKED and MFS_GRAYED only
        bool operator==(const Item&) const = default;
        friend void PrintTo(const Item& item, std::ostream* out) {
            *out << item.id << " \"" << testing::PrintToString(item.text) << "\" " << item.state;
        }
    };
    std::vector<Item> Items() const {
        std::vector<Item> items;
        HMENU popup = ::GetSubMenu(m_frame->TrayMenu(), 0);
        for (int i = 0; i < ::GetMenuItemCount(popup); ++i) {
            wchar_t text[128] = {};
            MENUITEMINFOW info{};
            info.cbSize = sizeof(info);
            info.fMask = MIIM_ID | MIIM_STRING | MIIM_STATE;
            info.dwTypeData = text;
            info.cch = 127;
            ::GetMenuItemInfoW(popup, i, TRUE, &info);
            items.push_back({info.wID, text, info.fState & (MFS_CHECKED | MFS_GRAYED)});
        }
        return items;
    }
};

TEST_F(AutoSwitchItem, PresentOnlyWithARuleCheckedWhileOnAndGreyedWhileThePolicyDecides) {
    const std::vector<Item> today = {{ID_MODE_NORMAL, L"Normal", MFS_CHECKED},
                                     {ID_MODE_MOVIE, L"Movie", 0},
                                     {ID_MODE_PICTURE, L"Picture", 0},
                                     {ID_MODE_MUSIC, L"Music", 0},
                                     {0, L"", MFS_GRAYED}, // a separator, as loaded
                                     {ID_TRAY_SETTINGS, L"Settings\u2026", 0},
                                     {ID_TRAY_HIDE, L"Hide", 0}};
    auto with = [&today](UINT state) {
        std::vector<Item> items = today;
        items.insert(items.begin() + 5,
                     Item{ID_TRAY_AUTOSWITCH, L"Switch modes automatically", state});
        return items;
    };
    struct Case {
        const char* name;
        std::function<void()> write;
        std::vector<Item> expected;
        bool hooked; // on, with or without a rule: a rule written later applies at once
    };
    const Case cases[] = {
        {"no rule", [] {}, today, true},
        {"a value that is no rule", [] { Write(HKEY_CURRENT_USER, kApps, L"player.exe", 9); },
         today, true},
        {"no rule, paused", [] { Write(HKEY_CURRENT_USER, kSetting, L"AutoSwitch", 0); }, today,
         false},
        {"the user's rule", [] { Write(HKEY_CURRENT_USER, kApps, L"player.exe", 1); },
         with(MFS_CHECKED), true},
        {"the user's rule, paused",
         [] {
             Write(HKEY_CURRENT_USER, kApps, L"player.exe", 1);
             Write(HKEY_CURRENT_USER, kSetting, L"AutoSwitch", 0);
         },
         with(0), false},
        {"the administrator's rule",
         [] {
             Write(HKEY_LOCAL_MACHINE, L"Software\\Policies\\Pirwen\\Tavilo\\Apps", L"a.exe", 2);
         },
         with(MFS_CHECKED), true},
        {"the policy keeps it on over the user's 0",
         [] {
             Write(HKEY_CURRENT_USER, kApps, L"player.exe", 1);
             Write(HKEY_CURRENT_USER, kSetting, L"AutoSwitch", 0);
             Write(HKEY_LOCAL_MACHINE, kPolicy, L"AutoSwitch", 1);
         },
         with(MFS_CHECKED | MFS_GRAYED), true},
        {"the policy keeps it paused",
         [] {
             Write(HKEY_CURRENT_USER, kApps, L"player.exe", 1);
             Write(HKEY_LOCAL_MACHINE, kPolicy, L"AutoSwitch", 0);
         },
         with(MFS_GRAYED), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Clean();
        c.write();
        CreateFrame();
        EXPECT_EQ(Items(), c.expected);
        EXPECT_EQ(m_frame->AutoMode().Hooked(), c.hooked) << "hooked exactly while on";
        // Opened, the menu shows the same.
        ASSERT_TRUE(Click(WM_RBUTTONDOWN).opened);
        EXPECT_EQ(Items(), c.expected);
        ::DestroyWindow(m_frame->m_hWnd); // the frame deletes itself
        m_frame = nullptr;
        Pump();
    }
}

TEST_F(AutoSwitchItem, ARuleWrittenOrRemovedWhileRunningShowsAtTheNextOpeningAndAClickPauses) {
    CreateFrame();
    const size_t todayCount = Items().size();
    Write(HKEY_CURRENT_USER, kApps, L"player.exe", 1);
    ASSERT_TRUE(Click(WM_RBUTTONDOWN).opened);
    ASSERT_EQ(Items().size(), todayCount + 1);
    EXPECT_EQ(Items()[5].id, static_cast<UINT>(ID_TRAY_AUTOSWITCH));
    EXPECT_TRUE(m_frame->AutoMode().Hooked());

    // One click pauses, the next resumes: the user's value, and the hooks at once.
    Send(WM_COMMAND, ID_TRAY_AUTOSWITCH);
    EXPECT_EQ(UserAutoSwitch(), 0u);
    EXPECT_FALSE(m_frame->AutoMode().Hooked());
    ASSERT_TRUE(Click(WM_RBUTTONDOWN).opened);
    EXPECT_EQ(Items()[5].state, 0u);
    Send(WM_COMMAND, ID_TRAY_AUTOSWITCH);
    EXPECT_EQ(UserAutoSwitch(), 1u);
    EXPECT_TRUE(m_frame->AutoMode().Hooked());

    // While the administrator decides, a click writes nothing.
    Write(HKEY_LOCAL_MACHINE, kPolicy, L"AutoSwitch", 1);
    Send(WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>(L"Policy"));
    Send(WM_COMMAND, ID_TRAY_AUTOSWITCH);
    EXPECT_EQ(UserAutoSwitch(), 1u);
    EXPECT_TRUE(m_frame->AutoMode().Hooked());
    // The policy's 0, announced, pauses at once.
    Write(HKEY_LOCAL_MACHINE, kPolicy, L"AutoSwitch", 0);
    Send(WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>(L"Policy"));
    EXPECT_FALSE(m_frame->AutoMode().Hooked());

    // Switched off, nothing is hooked either.
    ::RegDeleteKeyValueW(HKEY_LOCAL_MACHINE, kPolicy, L"AutoSwitch");
    Send(WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>(L"Policy"));
    EXPECT_TRUE(m_frame->AutoMode().Hooked());
    Send(WM_APP_ENABLE, 0);
    EXPECT_FALSE(m_frame->AutoMode().Hooked());
    Send(WM_APP_ENABLE, 1);
    EXPECT_TRUE(m_frame->AutoMode().Hooked());

    // The last rule gone, the menu is today's again.
    ::RegDeleteTreeW(HKEY_CURRENT_USER, kApps);
    ASSERT_TRUE(Click(WM_RBUTTONDOWN).opened);
    EXPECT_EQ(Items().size(), todayCount);
    EXPECT_EQ(
        ::GetMenuState(::GetSubMenu(m_frame->TrayMenu(), 0), ID_TRAY_AUTOSWITCH, MF_BYCOMMAND),
        UINT(-1));
}

} // namespace
} // namespace component
