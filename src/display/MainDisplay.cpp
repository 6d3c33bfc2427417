#include "display/MainDisplay.h"

#include "res/resource.h"

#include <gdiplus.h>

PanelPlacement ComputePanelPlacement(int screenWidth, int screenHeight) {
    return {(screenWidth - MainDisplay::kWidth) / 2, (screenHeight - MainDisplay::kHeight) / 2,
            MainDisplay::kWidth, MainDisplay::kHeight};
}

MainDisplay::MainDisplay() noexcept : CDialogEx(IDD_MAIN_DISPLAY) {}

BOOL MainDisplay::OnInitDialog() {
    CDialogEx::OnInitDialog();

    PanelPlacement at =
        ComputePanelPlacement(::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN));
    ::SetWindowPos(m_hWnd, HWND_TOP, at.x, at.y, at.width, at.height, 0);

    RECT window{};
    ::GetWindowRect(m_hWnd, &window);
    // The window owns the region once it is set.
    HRGN rounded = ::CreateRoundRectRgn(0, 0, window.right - window.left,
                                        window.bottom - window.top, 20, 20);
    if (::SetWindowRgn(m_hWnd, rounded, TRUE) == 0 && rounded != nullptr)
        ::DeleteObject(rounded);

    // The panel's painting relies on GDI+ for the rest of the process; it is never shut
    // down here, and the start-up's own GdiplusShutdown only takes back its own start.
    Gdiplus::GdiplusStartupInput input;
    ULONG_PTR token = 0;
    Gdiplus::GdiplusStartup(&token, &input, nullptr);
    return TRUE;
}
