#include "display/MainDisplay.h"

#include "display/BitmapRegion.h"
#include "display/GdiPlusBitmap.h"
#include "framework/Dpi.h"
#include "framework/String.h"
#include "protocol/Protocol.h"
#include "res/resource.h"

#include <windowsx.h>

#include <memory>
#include <utility>

namespace {

constexpr UINT kBackgroundPicture = 204;
constexpr UINT kMaskBitmap = 205;
// PNG ids by tile (= mode) and state (normal, hover, selected).
constexpr UINT kTilePictures[4][3] = {
    {203, 212, 211}, {201, 208, 207}, {200, 214, 213}, {202, 210, 209}};
constexpr int kTileSize = 180;
constexpr int kTileTop = 10;
constexpr int kTileLeft[4] = {10, 200, 390, 580};

struct Span {
    unsigned low, high; // inclusive
    bool Holds(unsigned v) const { return v >= low && v <= high; }
};
constexpr Span kHoverX[4] = {{11, 189}, {201, 379}, {391, 569}, {581, 759}};
constexpr Span kHoverY[4] = {{11, 179}, {11, 179}, {11, 182}, {11, 182}};
constexpr Span kLeaveBandsX[5] = {{1, 9}, {191, 199}, {381, 389}, {571, 579}, {761, 799}};
constexpr Span kClickX[4] = {{1, 199}, {201, 399}, {401, 599}, {601, 799}};

constexpr wchar_t kTileClass[] = L"Tavilo_Panel_Tile";

bool AsyncKeyDown(int vk) {
    return (::GetAsyncKeyState(vk) & 0x8000) != 0;
}
MainDisplay::KeyDownFn g_keyDown = AsyncKeyDown;
MainDisplay::SetForegroundFn g_setForeground = ::SetForegroundWindow;

// The desktop that takes the keyboard's input, by name, against this thread's. Opening it
// fails while the secure desktop (Ctrl+Alt+Del, a consent prompt) has the input.
bool InputDesktopIsOurs() {
    HDESK input = ::OpenInputDesktop(0, FALSE, DESKTOP_READOBJECTS);
    if (input == nullptr)
        return false;
    auto name = [](HDESK desktop) {
        wchar_t text[64] = {};
        DWORD needed = 0;
        if (!::GetUserObjectInformationW(desktop, UOI_NAME, text, sizeof(text), &needed))
            text[0] = L'\0';
        return CString(text);
    };
    const CString inputName = name(input);
    ::CloseDesktop(input);
    return !inputName.empty() && inputName == name(::GetThreadDesktop(::GetCurrentThreadId()));
}
MainDisplay::InputDesktopFn g_inputDesktopIsOurs = InputDesktopIsOurs;

bool IsModifierKey(UINT vk) {
    switch (vk) {
    case VK_SHIFT:
    case VK_LSHIFT:
    case VK_RSHIFT:
    case VK_CONTROL:
    case VK_LCONTROL:
    case VK_RCONTROL:
    case VK_MENU:
    case VK_LMENU:
    case VK_RMENU:
    case VK_LWIN:
    case VK_RWIN:
        return true;
    }
    return false;
}

} // namespace

PanelPlacement ComputePanelPlacement(int screenWidth, int screenHeight) {
    return {(screenWidth - MainDisplay::kWidth) / 2, (screenHeight - MainDisplay::kHeight) / 2,
            MainDisplay::kWidth, MainDisplay::kHeight};
}

PanelPlacement ComputePanelPlacementOn(const RECT& monitor) {
    PanelPlacement at = ComputePanelPlacement(static_cast<int>(monitor.right - monitor.left),
                                              static_cast<int>(monitor.bottom - monitor.top));
    at.x += static_cast<int>(monitor.left);
    at.y += static_cast<int>(monitor.top);
    return at;
}

int PanelHoverTile(unsigned x, unsigned y) {
    for (int tile = 0; tile < 4; ++tile)
        if (kHoverX[tile].Holds(x) && kHoverY[tile].Holds(y))
            return tile;
    return -1;
}

bool PanelLeaveBand(unsigned x, unsigned y) {
    if (Span{1, 199}.Holds(y))
        for (const Span& band : kLeaveBandsX)
            if (band.Holds(x))
                return true;
    return Span{1, 899}.Holds(x) && (Span{1, 9}.Holds(y) || Span{190, 199}.Holds(y));
}

int PanelClickTile(unsigned x, unsigned y) {
    if (!Span{11, 182}.Holds(y))
        return -1;
    for (int tile = 0; tile < 4; ++tile)
        if (kClickX[tile].Holds(x))
            return tile;
    return -1;
}

UINT TilePicture(int tile, int state) {
    return kTilePictures[tile][state];
}

RECT TileRect(int tile) {
    return RECT{kTileLeft[tile], kTileTop, kTileLeft[tile] + kTileSize, kTileTop + kTileSize};
}

MainDisplay::MainDisplay() noexcept : CDialogEx(IDD_MAIN_DISPLAY) {}

MainDisplay::KeyDownFn MainDisplay::SetKeyDownForTesting(KeyDownFn fn) noexcept {
    KeyDownFn previous = g_keyDown;
    g_keyDown = fn != nullptr ? fn : AsyncKeyDown;
    return previous;
}

MainDisplay::SetForegroundFn MainDisplay::SetForegroundForTesting(SetForegroundFn fn) noexcept {
    return std::exchange(g_setForeground, fn != nullptr ? fn : ::SetForegroundWindow);
}

MainDisplay::InputDesktopFn MainDisplay::SetInputDesktopForTesting(InputDesktopFn fn) noexcept {
    return std::exchange(g_inputDesktopIsOurs, fn != nullptr ? fn : InputDesktopIsOurs);
}

// Each tile is a child window named after its mode, so a screen reader names the tile that
// has the focus. It draws nothing (the panel paints the whole picture) and is transparent to
// the pointer; the keys it gets go to the panel.
LRESULT CALLBACK MainDisplay::TileProc(HWND hwnd, UINT message, WPARAM wParam,
                                       LPARAM lParam) noexcept {
    auto* panel = static_cast<MainDisplay*>(CWnd::FromHandlePermanent(::GetParent(hwnd)));
    switch (message) {
    case WM_NCHITTEST:
        return HTTRANSPARENT;
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT:
        ::ValidateRect(hwnd, nullptr);
        return 0;
    case WM_GETDLGCODE:
        // In keyboard mode every key is the panel's; otherwise the dialog's own handling
        // (Esc, Enter) stays as it was.
        return panel != nullptr && panel->m_keyboard.active ? DLGC_WANTALLKEYS : 0;
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
        if (panel != nullptr && panel->OnKeyboardKey(message, static_cast<UINT>(wParam), lParam))
            return 0;
        break;
    case WM_CHAR:
    case WM_SYSCHAR:
        if (panel != nullptr && panel->m_keyboard.active)
            return 0; // no beep and no menu for the digits and letters of keyboard mode
        break;
    }
    return ::DefWindowProcW(hwnd, message, wParam, lParam);
}

void MainDisplay::CreateTileWindows() {
    static const ATOM atom = [] {
        WNDCLASSW wc{};
        wc.lpfnWndProc = TileProc;
        wc.hInstance = ::GetModuleHandleW(nullptr);
        wc.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
        wc.lpszClassName = kTileClass;
        return ::RegisterClassW(&wc);
    }();
    if (atom == 0)
        return;
    for (int tile = 0; tile < 4; ++tile) {
        RECT at = TileRect(tile);
        m_tiles[tile] = ::CreateWindowExW(
            0, kTileClass, LoadResourceString(IDS_MODE_NORMAL + tile).c_str(),
            WS_CHILD | WS_VISIBLE, at.left, at.top, at.right - at.left, at.bottom - at.top, m_hWnd,
            reinterpret_cast<HMENU>(static_cast<INT_PTR>(tile + 1)), ::GetModuleHandleW(nullptr),
            nullptr);
    }
}

bool MainDisplay::ShortcutModifiersDown() const {
    const UINT m = m_keyboard.modifiers;
    return ((m & MOD_ALT) && g_keyDown(VK_MENU)) || ((m & MOD_CONTROL) && g_keyDown(VK_CONTROL)) ||
           ((m & MOD_SHIFT) && g_keyDown(VK_SHIFT)) ||
           ((m & MOD_WIN) && (g_keyDown(VK_LWIN) || g_keyDown(VK_RWIN)));
}

void MainDisplay::ShowFromKeyboard(int tile, UINT modifiers, UINT vk) {
    m_keyboard = KeyboardMode{true, tile & 3, modifiers, vk};
    for (int i = 0; i < 4; ++i) {
        m_tileState[i] = TILE_NORMAL;
        if (m_tiles[i] != nullptr)
            ::SetWindowTextW(m_tiles[i], LoadResourceString(IDS_MODE_NORMAL + i).c_str());
    }
    m_tileState[m_keyboard.tile] = TILE_HOVER;
    // The window the user was in gets the keyboard back when the panel lets go of it.
    m_hwndBeforeKeyboard = ::GetForegroundWindow();
    ::ShowWindow(m_hWnd, SW_SHOW);
    // The program has just received its shortcut, which lets it take the foreground.
    ::SetForegroundWindow(m_hWnd);
    if (m_tiles[m_keyboard.tile] != nullptr)
        ::SetFocus(m_tiles[m_keyboard.tile]);
    Invalidate(TRUE);
    // A quick tap: the keys were let go before the panel could hear it. A panel refused the
    // foreground would never hear them go up either: it takes the shortcut as a tap.
    if (m_keyboard.active && (!ShortcutModifiersDown() || ::GetForegroundWindow() != m_hWnd)) {
        CommitKeyboardTile(m_keyboard.tile);
        return;
    }
    // The key-up that ends the hold may never come here (let go in another window, on the
    // secure desktop): the modifiers are read while it lasts. No timer runs otherwise.
    ::SetTimer(m_hWnd, kModifierPollTimer, kModifierPollMilliseconds, nullptr);
    RestartKeyIdle();
}

void MainDisplay::RestartKeyIdle() {
    // Setting it again starts its period anew.
    if (m_keyboard.active)
        ::SetTimer(m_hWnd, kKeyIdleTimer, kKeyIdleMilliseconds, nullptr);
}

void MainDisplay::EndHold() {
    m_keyboard.active = false;
    ::KillTimer(m_hWnd, kModifierPollTimer);
    ::KillTimer(m_hWnd, kKeyIdleTimer);
}

void MainDisplay::OnTimer(UINT_PTR id) {
    if (!m_keyboard.active)
        return;
    if (id == kKeyIdleTimer) {
        // Keys neither pressed nor let go for seconds: the user has gone elsewhere.
        CancelKeyboard();
    } else if (id == kModifierPollTimer && !ShortcutModifiersDown()) {
        // On another desktop every key reads as up, though the user may still hold them:
        // that is no release.
        if (g_inputDesktopIsOurs())
            CommitKeyboardTile(m_keyboard.tile);
        else
            CancelKeyboard();
    }
}

void MainDisplay::SelectKeyboardTile(int tile) {
    tile &= 3;
    if (tile == m_keyboard.tile)
        return;
    m_tileState[m_keyboard.tile] = TILE_NORMAL;
    m_keyboard.tile = tile;
    m_tileState[tile] = TILE_HOVER;
    // The focus follows, and with it the screen reader's announcement of the tile's name.
    if (m_tiles[tile] != nullptr)
        ::SetFocus(m_tiles[tile]);
    ::InvalidateRect(m_hWnd, nullptr, TRUE);
}

void MainDisplay::MoveKeyboardTile(int step) {
    if (!m_keyboard.active)
        return;
    RestartKeyIdle();
    SelectKeyboardTile(m_keyboard.tile + step);
}

void MainDisplay::CommitKeyboardTile(int tile) {
    if (!m_keyboard.active)
        return;
    EndHold();
    tile &= 3;
    for (int i = 0; i < 4; ++i)
        m_tileState[i] = i == tile ? TILE_SELECTED : TILE_NORMAL;
    if (m_tiles[tile] != nullptr) {
        // The name change of the focused tile is what a screen reader announces as the mode
        // set.
        CString set =
            LoadResourceString(IDS_APP_TITLE) + L" - " + LoadResourceString(IDS_MODE_NORMAL + tile);
        ::SetFocus(m_tiles[tile]);
        ::SetWindowTextW(m_tiles[tile], set.c_str());
    }
    // As a click: the frame sets the mode, shows the panel again and starts its timer.
    PostToMainWindow(WM_APP_SET_MODE, 0, tile);
    ::InvalidateRect(m_hWnd, nullptr, TRUE);
    ReturnForeground();
}

void MainDisplay::ReturnForeground() {
    // As Alt+Tab: the keys typed next go where they went before the shortcut, not into the
    // panel, which stays up (unfocused) for its seconds. Never to a window the user cannot
    // see, nor to this program's hidden frame (the foreground while the icon's menu was
    // open): what the user typed next would go nowhere. The panel keeps it then.
    HWND before = std::exchange(m_hwndBeforeKeyboard, nullptr);
    if (before == nullptr || before == m_hWnd || ::IsChild(m_hWnd, before) || !::IsWindow(before) ||
        !::IsWindowVisible(before) || ::GetForegroundWindow() != m_hWnd)
        return;
    wchar_t className[64] = {};
    ::GetClassNameW(before, className, 64);
    if (lstrcmpW(className, kMainWindowClass) == 0)
        return;
    g_setForeground(before);
}

void MainDisplay::CancelKeyboard() {
    if (!m_keyboard.active)
        return;
    EndHold();
    for (int& state : m_tileState)
        state = TILE_NORMAL;
    ReturnForeground();
    ::ShowWindow(m_hWnd, SW_HIDE);
    ::InvalidateRect(m_hWnd, nullptr, FALSE);
}

bool MainDisplay::OnKeyboardKey(UINT message, UINT vk, LPARAM lParam) {
    if (!m_keyboard.active)
        return false;
    const bool down = message == WM_KEYDOWN || message == WM_SYSKEYDOWN;
    const bool repeat = (lParam & (1L << 30)) != 0;
    RestartKeyIdle();
    if (!down) {
        // Any modifier let go ends the hold once none of the shortcut's is down any more.
        if (IsModifierKey(vk) && !ShortcutModifiersDown())
            CommitKeyboardTile(m_keyboard.tile);
        return true;
    }
    if (vk == m_keyboard.vk) {
        if (!repeat)
            MoveKeyboardTile(1);
    } else if (vk == VK_TAB) {
        // Shift turns Tab back, unless it is held as part of the shortcut itself.
        const bool back = !(m_keyboard.modifiers & MOD_SHIFT) && g_keyDown(VK_SHIFT);
        MoveKeyboardTile(back ? -1 : 1);
    } else if (vk == VK_RIGHT || vk == VK_DOWN) {
        MoveKeyboardTile(1);
    } else if (vk == VK_LEFT || vk == VK_UP) {
        MoveKeyboardTile(-1);
    } else if (vk >= '1' && vk <= '4') {
        CommitKeyboardTile(static_cast<int>(vk - '1'));
    } else if (vk >= VK_NUMPAD1 && vk <= VK_NUMPAD4) {
        CommitKeyboardTile(static_cast<int>(vk - VK_NUMPAD1));
    } else if (vk == VK_RETURN) {
        CommitKeyboardTile(m_keyboard.tile);
    } else if (vk == VK_ESCAPE) {
        CancelKeyboard();
    }
    return true;
}

BOOL MainDisplay::OnInitDialog() {
    CDialogEx::OnInitDialog();

    // Placed once, in the middle of the monitor that holds the notification area: a later
    // change of screen size does not move the panel.
    PanelPlacement at = ComputePanelPlacementOn(NotificationAreaMonitor());
    ::SetWindowPos(m_hWnd, HWND_TOP, at.x, at.y, at.width, at.height, 0);
    // Its pictures are device pixels: the dialog manager of per-monitor aware programs must
    // not resize it, or its controls and font, when the scale changes (Windows 10 1703 and
    // later have the call; before them it does no such thing).
    SetDialogDpiChangeBehaviorWherePresent(m_hWnd, kDialogDpiChangeDisableAll,
                                           kDialogDpiChangeDisableAll);
    CreateTileWindows();

    RECT window{};
    ::GetWindowRect(m_hWnd, &window);
    // The window owns a region once it is set.
    HRGN rounded =
        ::CreateRoundRectRgn(0, 0, window.right - window.left, window.bottom - window.top, 20, 20);
    if (::SetWindowRgn(m_hWnd, rounded, TRUE) == 0 && rounded != nullptr)
        ::DeleteObject(rounded);

    // The panel's painting relies on GDI+ for the rest of the process: it is never shut
    // down here, and start-up's own GdiplusShutdown only takes back its own start.
    Gdiplus::GdiplusStartupInput input;
    ULONG_PTR token = 0;
    Gdiplus::GdiplusStartup(&token, &input, nullptr);

    // The shape comes from the mask; without it the rounded rectangle stays.
    if (HBITMAP mask = static_cast<HBITMAP>(
            ::LoadImageW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(kMaskBitmap), IMAGE_BITMAP,
                         0, 0, LR_CREATEDIBSECTION))) {
        HRGN shaped = CreateRegionFromBitmap(mask);
        if (::SetWindowRgn(m_hWnd, shaped, TRUE) == 0 && shaped != nullptr)
            ::DeleteObject(shaped);
        ::DeleteObject(mask);
    }
    return TRUE;
}

LRESULT MainDisplay::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_DPICHANGED:
        // Its 800 x 200 device pixels stay, where they are: the suggested rectangle (the
        // window scaled to the new DPI) is not taken.
        return 0;
    case WM_PAINT:
        OnPaint();
        return 0;
    case WM_MOUSEMOVE:
        OnMouseMove(static_cast<unsigned>(GET_X_LPARAM(lParam)),
                    static_cast<unsigned>(GET_Y_LPARAM(lParam)));
        return Default(message, wParam, lParam);
    case WM_LBUTTONDOWN:
        if (m_keyboard.active) {
            // A click on a tile sets its mode at once, as the keys would; elsewhere on the
            // panel it changes nothing, and the keys still drive it.
            int tile = PanelClickTile(static_cast<unsigned>(GET_X_LPARAM(lParam)),
                                      static_cast<unsigned>(GET_Y_LPARAM(lParam)));
            if (tile >= 0)
                CommitKeyboardTile(tile);
            return Default(message, wParam, lParam);
        }
        OnLButtonDown(static_cast<unsigned>(GET_X_LPARAM(lParam)),
                      static_cast<unsigned>(GET_Y_LPARAM(lParam)));
        return Default(message, wParam, lParam);
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
        // The panel itself has the focus when no tile could take it.
        if (OnKeyboardKey(message, static_cast<UINT>(wParam), lParam))
            return 0;
        break;
    case WM_TIMER:
        OnTimer(static_cast<UINT_PTR>(wParam));
        return 0;
    case WM_ACTIVATE:
        // A click elsewhere, or another window brought forward: no change.
        if (LOWORD(wParam) == WA_INACTIVE)
            CancelKeyboard();
        break;
    }
    return CDialogEx::WindowProc(message, wParam, lParam);
}

void MainDisplay::OnPaint() {
    PAINTSTRUCT paint;
    HDC target = ::BeginPaint(m_hWnd, &paint);

    m_offscreenDC.reset(::CreateCompatibleDC(target));
    m_offscreenBitmap.reset(::CreateCompatibleBitmap(target, kSurfaceWidth, kHeight));
    m_previousBitmap = ::SelectObject(m_offscreenDC.get(), m_offscreenBitmap.get());
    // The surface starts as the window's current image.
    ::BitBlt(m_offscreenDC.get(), 0, 0, kSurfaceWidth, kHeight, target, 0, 0, SRCCOPY);

    auto graphics = std::make_unique<Gdiplus::Graphics>(m_offscreenDC.get());
    // One holder for all five pictures: each is decoded anew and released by the next load.
    CGdiPlusBitmapResource picture;
    auto draw = [&](UINT id, const RECT& rect) {
        picture.LoadPng(id);
        if (picture.m_bitmap != nullptr)
            graphics->DrawImage(
                picture.m_bitmap, static_cast<INT>(rect.left), static_cast<INT>(rect.top),
                static_cast<INT>(rect.right - rect.left), static_cast<INT>(rect.bottom - rect.top));
    };
    draw(kBackgroundPicture, RECT{0, 0, kSurfaceWidth, kHeight});
    for (int tile = 0; tile < 4; ++tile)
        draw(TilePicture(tile, m_tileState[tile]), TileRect(tile));
    // GDI+ has finished with the surface (and flushed to it) before GDI reads it, and long
    // before its bitmap and context go.
    graphics.reset();
    picture.Clear();

    // One block to the screen; the paint context's clipping limits it to what needs it.
    ::BitBlt(target, 0, 0, kSurfaceWidth, kHeight, m_offscreenDC.get(), 0, 0, SRCCOPY);

    ::SelectObject(m_offscreenDC.get(), m_previousBitmap);
    m_previousBitmap = nullptr;
    m_offscreenBitmap.reset();
    m_offscreenDC.reset();
    ::EndPaint(m_hWnd, &paint);
}

void MainDisplay::InvalidateTile(int tile) {
    // Down to y = 190, so the whole tile picture is repainted.
    RECT area{0, 0, 200 * (tile + 1), 190};
    ::InvalidateRect(m_hWnd, &area, TRUE);
}

void MainDisplay::OnMouseMove(unsigned x, unsigned y) {
    int tile = PanelHoverTile(x, y);
    if (tile >= 0 && m_tileState[tile] == TILE_NORMAL) {
        m_tileState[tile] = TILE_HOVER;
        InvalidateTile(tile);
    }
    if (PanelLeaveBand(x, y)) {
        for (int i = 0; i < 4; ++i) {
            if (m_tileState[i] == TILE_HOVER) {
                m_tileState[i] = TILE_NORMAL;
                InvalidateTile(i);
            }
        }
    }
}

void MainDisplay::OnLButtonDown(unsigned x, unsigned y) {
    int tile = PanelClickTile(x, y);
    if (tile < 0)
        return;
    for (int i = 0; i < 4; ++i)
        m_tileState[i] = i == tile ? TILE_SELECTED : TILE_NORMAL;
    // The frame sets the mode, shows the panel again and restarts its timer.
    PostToMainWindow(WM_APP_SET_MODE, 0, tile);
    RECT area{10, 10, 800, 190};
    ::InvalidateRect(m_hWnd, &area, TRUE);
}
