#include "display/NoticeWindows.h"

#include "res/resource.h"

namespace {

// A tick hides the window; the timer is killed so a second tick never comes.
void HideOnTick(HWND hwnd, UINT_PTR timer) {
    ::KillTimer(hwnd, timer);
    ::ShowWindow(hwnd, SW_HIDE);
}

} // namespace

OSDDisplay::OSDDisplay() : CDialog(IDD_OSD) { Create(IDD_OSD, nullptr); }

BOOL OSDDisplay::OnInitDialog() {
    CDialog::OnInitDialog();
    // The template names no icon; a caller that shows the window shows the program's.
    if (m_icon.m_hWnd != nullptr)
        ::SendMessageW(m_icon.m_hWnd, STM_SETICON,
                       reinterpret_cast<WPARAM>(::LoadIconW(::GetModuleHandleW(nullptr),
                                                            MAKEINTRESOURCEW(IDR_MAINFRAME))),
                       0);
    return TRUE;
}

void OSDDisplay::DoDataExchange(CDataExchange* pDX) { DDX_Control(pDX, IDC_OSD_ICON, m_icon); }

LRESULT OSDDisplay::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_PAINT: {
        // Nothing of its own to draw: the icon control draws itself.
        PAINTSTRUCT paint;
        ::BeginPaint(m_hWnd, &paint);
        ::EndPaint(m_hWnd, &paint);
        return 0;
    }
    case WM_TIMER:
        HideOnTick(m_hWnd, wParam);
        return Default(message, wParam, lParam);
    }
    return CDialog::WindowProc(message, wParam, lParam);
}

PopupDisplay::PopupDisplay() : CDialog(IDD_POPUP) {
    Create(IDD_POPUP, nullptr);
    if (m_hWnd == nullptr)
        return;
    ::SetWindowLongPtrW(m_hWnd, GWL_EXSTYLE,
                        ::GetWindowLongPtrW(m_hWnd, GWL_EXSTYLE) | WS_EX_LAYERED);
    ::SetLayeredWindowAttributes(m_hWnd, 0, kAlpha, LWA_ALPHA);
    m_backgroundBrush.reset(::CreateSolidBrush(kBackground));
    LoadResourceString(m_notices[0], IDS_POPUP_EXIT);
    LoadResourceString(m_notices[1], IDS_POPUP_START);

    // Sized from the text control, whatever the font makes of the template's units, and
    // put in the screen's top-left corner.
    RECT text{};
    ::GetWindowRect(::GetDlgItem(m_hWnd, IDC_POPUP_TEXT), &text);
    const int width = text.right - text.left + 128;
    const int height = 2 * (text.bottom - text.top);
    ::MoveWindow(m_hWnd, 0, 0, width, height, TRUE);
    HRGN rounded = ::CreateRoundRectRgn(0, 0, width, height, 9, 9);
    if (::SetWindowRgn(m_hWnd, rounded, TRUE) == 0 && rounded != nullptr)
        ::DeleteObject(rounded);
}

void PopupDisplay::DoDataExchange(CDataExchange* pDX) { DDX_Control(pDX, IDC_POPUP_TEXT, m_text); }

LRESULT PopupDisplay::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSTATIC: {
        // The window and its text share the dark brush; the text has no background of its own.
        HDC dc = reinterpret_cast<HDC>(wParam);
        ::SetBkMode(dc, TRANSPARENT);
        ::SetTextColor(dc, kText);
        return reinterpret_cast<LRESULT>(m_backgroundBrush.get());
    }
    case WM_TIMER:
        HideOnTick(m_hWnd, wParam);
        return Default(message, wParam, lParam);
    }
    return CDialog::WindowProc(message, wParam, lParam);
}
