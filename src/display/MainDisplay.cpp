#include "display/MainDisplay.h"

#include "display/BitmapRegion.h"
#include "display/GdiPlusBitmap.h"
#include "framework/Dpi.h"
#include "protocol/Protocol.h"
#include "res/resource.h"

#include <windowsx.h>

#include <memory>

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

BOOL MainDisplay::OnInitDialog() {
    CDialogEx::OnInitDialog();

    // Placed once, in the middle of the monitor that holds the notification area: a later
    // change of screen size does not move the panel.
    PanelPlacement at = ComputePanelPlacementOn(NotificationAreaMonitor());
    ::SetWindowPos(m_hWnd, HWND_TOP, at.x, at.y, at.width, at.height, 0);
    // Its pictures are device pixels: the dialog manager of per-monitor aware programs must
    // not resize it, or its controls and font, when the scale changes (Windows 10 1703 and
    // later have the call; before them it does no such thing).
    using DialogDpiChangeFn = BOOL(WINAPI*)(HWND, int, int);
    if (HMODULE user32 = ::GetModuleHandleW(L"user32.dll"))
        if (auto set = reinterpret_cast<DialogDpiChangeFn>(
                reinterpret_cast<void*>(::GetProcAddress(user32, "SetDialogDpiChangeBehavior"))))
            set(m_hWnd, kDialogDpiChangeDisableAll, kDialogDpiChangeDisableAll);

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
        OnLButtonDown(static_cast<unsigned>(GET_X_LPARAM(lParam)),
                      static_cast<unsigned>(GET_Y_LPARAM(lParam)));
        return Default(message, wParam, lParam);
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
