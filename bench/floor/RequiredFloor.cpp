// The required floor: the floor (one hidden window of its own class, one notification-area
// icon, a message loop) plus exactly the work the program must do before its icon appears,
// done the plainest way, and nothing else:
//
//   - GDI+ started twice: once for start-up (taken back once the icon is there) and once by
//     the mode panel, for the rest of the process;
//   - the two hidden notice windows, dialogs from the program's own templates, with the
//     version 6 common controls its manifest asks for (the translucent one with its brush,
//     texts, size and rounded region; the small one with its icon);
//   - the mode panel's hidden window, placed, with its rounded region and then the region
//     made from its mask: the mask's runs of kept pixels in one record, one region.
//
// Asked to (kShowPanel), it shows the panel and paints it once the plainest way (the five
// pictures decoded and drawn into a memory bitmap, one block to the window), as the memory
// figure measures the program after one shown panel.
//
// It links the program's resources (the templates, the mask, the icon, the manifest), so it
// loads what the program loads. No engine, no settings, no single-instance event, no menu
// skin, no watcher: those are the program's own choices of how, measured against this.
//
//   bench_required_floor.exe   the tray program; WM_APP + 7 shows and paints the panel (the
//                              call returns once it is painted); WM_CLOSE ends it
#include <windows.h>

#include <objidl.h>
#include <gdiplus.h>
#include <shellapi.h>

#include <cstring>
#include <cwchar>
#include <vector>

#include "display/BitmapRegion.h"
#include "res/resource.h"

namespace {

constexpr wchar_t kRequiredFloorClass[] = L"TaviloBenchRequiredFloor";
constexpr UINT kIconId = 1;
constexpr UINT kCallback = WM_APP + 5;
constexpr UINT kShowPanel = WM_APP + 7;
constexpr UINT kMaskBitmap = 205; // the panel's mask picture
constexpr UINT kBackgroundPicture = 204;
constexpr UINT kTilePictures[4] = {203, 201, 200, 202}; // each mode's tile, not highlighted
constexpr int kTileSize = 180, kTileTop = 10;
constexpr int kTileLeft[4] = {10, 200, 390, 580};
constexpr int kPanelWidth = 800, kPanelHeight = 200; // the panel's size in pixels
constexpr int kSurfaceWidth = 900;                   // the picture's width
constexpr BYTE kNoticeAlpha = 220;
constexpr COLORREF kNoticeBackground = RGB(60, 60, 60);

HBRUSH g_noticeBrush = nullptr;
HWND g_panel = nullptr;
wchar_t g_noticeTexts[2][256] = {};

INT_PTR CALLBACK QuietDialog(HWND, UINT message, WPARAM, LPARAM) {
    if (message == WM_CTLCOLORDLG || message == WM_CTLCOLORSTATIC)
        return reinterpret_cast<INT_PTR>(g_noticeBrush);
    return message == WM_INITDIALOG ? TRUE : FALSE;
}

HWND Dialog(UINT templateId, HWND parent, DLGPROC proc = QuietDialog) {
    return ::CreateDialogParamW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(templateId), parent,
                                proc, 0);
}

// One PNG picture decoded from the resources and drawn scaled to the given place and size.
void DecodeAndDraw(Gdiplus::Graphics& graphics, UINT id, int x, int y, int width, int height) {
    HRSRC resource = ::FindResourceW(nullptr, MAKEINTRESOURCEW(id), L"PNG");
    const DWORD size = ::SizeofResource(nullptr, resource);
    const void* bytes = ::LockResource(::LoadResource(nullptr, resource));
    HGLOBAL block = ::GlobalAlloc(GMEM_MOVEABLE, size);
    if (block == nullptr || bytes == nullptr)
        return;
    std::memcpy(::GlobalLock(block), bytes, size);
    IStream* stream = nullptr;
    if (SUCCEEDED(::CreateStreamOnHGlobal(block, FALSE, &stream))) {
        auto* bitmap = new Gdiplus::Bitmap(stream);
        stream->Release();
        graphics.DrawImage(bitmap, x, y, width, height);
        delete bitmap;
    }
    ::GlobalUnlock(block);
    ::GlobalFree(block);
}

// The panel's paint: the five pictures into a memory bitmap, then one block to the window.
INT_PTR CALLBACK PanelDialog(HWND hwnd, UINT message, WPARAM, LPARAM) {
    if (message != WM_PAINT)
        return message == WM_INITDIALOG ? TRUE : FALSE;
    PAINTSTRUCT paint;
    HDC target = ::BeginPaint(hwnd, &paint);
    HDC memory = ::CreateCompatibleDC(target);
    HBITMAP surface = ::CreateCompatibleBitmap(target, kSurfaceWidth, kPanelHeight);
    HGDIOBJ previous = ::SelectObject(memory, surface);
    {
        Gdiplus::Graphics graphics(memory);
        DecodeAndDraw(graphics, kBackgroundPicture, 0, 0, kSurfaceWidth, kPanelHeight);
        for (int tile = 0; tile < 4; ++tile)
            DecodeAndDraw(graphics, kTilePictures[tile], kTileLeft[tile], kTileTop, kTileSize,
                          kTileSize);
    }
    ::BitBlt(target, 0, 0, kSurfaceWidth, kPanelHeight, memory, 0, 0, SRCCOPY);
    ::SelectObject(memory, previous);
    ::DeleteObject(surface);
    ::DeleteDC(memory);
    ::EndPaint(hwnd, &paint);
    return TRUE;
}

void RoundRegion(HWND hwnd, int width, int height, int corner) {
    HRGN rounded = ::CreateRoundRectRgn(0, 0, width, height, corner, corner);
    if (::SetWindowRgn(hwnd, rounded, TRUE) == 0 && rounded != nullptr)
        ::DeleteObject(rounded);
}

// The two notice windows, hidden, as the program makes them before its frame exists.
void MakeNoticeWindows() {
    HWND popup = Dialog(IDD_POPUP, nullptr);
    if (popup != nullptr) {
        ::SetWindowLongPtrW(popup, GWL_EXSTYLE,
                            ::GetWindowLongPtrW(popup, GWL_EXSTYLE) | WS_EX_LAYERED);
        ::SetLayeredWindowAttributes(popup, 0, kNoticeAlpha, LWA_ALPHA);
        g_noticeBrush = ::CreateSolidBrush(kNoticeBackground);
        ::LoadStringW(nullptr, IDS_POPUP_EXIT, g_noticeTexts[0], 256);
        ::LoadStringW(nullptr, IDS_POPUP_START, g_noticeTexts[1], 256);
        RECT text{};
        ::GetWindowRect(::GetDlgItem(popup, IDC_POPUP_TEXT), &text);
        const int width = text.right - text.left + 128, height = 2 * (text.bottom - text.top);
        ::MoveWindow(popup, 0, 0, width, height, TRUE);
        RoundRegion(popup, width, height, 9);
    }
    if (HWND osd = Dialog(IDD_OSD, nullptr))
        ::SendDlgItemMessageW(osd, IDC_OSD_ICON, STM_SETICON,
                              reinterpret_cast<WPARAM>(::LoadIconW(
                                  ::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDR_MAINFRAME))),
                              0);
}

// The region of the mask's kept pixels: the mask copied into a 32-bit section, its runs
// collected into one record, one region made from it.
HRGN MaskRegion(HBITMAP mask) {
    BITMAP source{};
    ::GetObjectW(mask, sizeof(source), &source);
    const LONG width = source.bmWidth, height = source.bmHeight;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height; // top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* pixels = nullptr;
    HBITMAP section = ::CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &pixels, nullptr, 0);
    if (section == nullptr)
        return nullptr;
    HDC copy = ::CreateCompatibleDC(nullptr);
    HDC from = ::CreateCompatibleDC(nullptr);
    HGDIOBJ previousCopy = ::SelectObject(copy, section);
    HGDIOBJ previousFrom = ::SelectObject(from, mask);
    ::BitBlt(copy, 0, 0, width, height, from, 0, 0, SRCCOPY);
    ::SelectObject(from, previousFrom);
    ::DeleteDC(from);
    ::GdiFlush();

    std::vector<RECT> runs;
    const auto* bits = static_cast<const BYTE*>(pixels);
    for (LONG y = 0; y < height; ++y) {
        const BYTE* row = bits + static_cast<size_t>(y) * width * 4;
        for (LONG x = 0; x < width;) {
            const LONG x0 = x;
            while (x < width && !IsNearBlack(row[x * 4], row[x * 4 + 1], row[x * 4 + 2]))
                ++x;
            if (x > x0)
                runs.push_back(RECT{x0, y, x, y + 1});
            else
                ++x;
        }
    }
    ::SelectObject(copy, previousCopy);
    ::DeleteDC(copy);
    ::DeleteObject(section);

    std::vector<BYTE> record(sizeof(RGNDATAHEADER) + runs.size() * sizeof(RECT));
    auto* data = reinterpret_cast<RGNDATA*>(record.data());
    data->rdh.dwSize = sizeof(RGNDATAHEADER);
    data->rdh.iType = RDH_RECTANGLES;
    data->rdh.nCount = static_cast<DWORD>(runs.size());
    data->rdh.rcBound = RECT{0, 0, width, height};
    if (!runs.empty())
        std::memcpy(data->Buffer, runs.data(), runs.size() * sizeof(RECT));
    return ::ExtCreateRegion(nullptr, static_cast<DWORD>(record.size()), data);
}

// The mode panel's window, hidden, placed in the middle of the screen, shaped by its mask;
// GDI+ started for it, for the rest of the process.
void MakePanel() {
    HWND panel = g_panel = Dialog(IDD_MAIN_DISPLAY, ::GetDesktopWindow(), PanelDialog);
    if (panel == nullptr)
        return;
    const int x = (::GetSystemMetrics(SM_CXSCREEN) - kPanelWidth) / 2;
    const int y = (::GetSystemMetrics(SM_CYSCREEN) - kPanelHeight) / 2;
    ::SetWindowPos(panel, HWND_TOP, x, y, kPanelWidth, kPanelHeight, 0);
    RoundRegion(panel, kPanelWidth, kPanelHeight, 20);
    Gdiplus::GdiplusStartupInput input;
    ULONG_PTR token = 0;
    Gdiplus::GdiplusStartup(&token, &input, nullptr);
    if (HBITMAP mask = static_cast<HBITMAP>(
            ::LoadImageW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(kMaskBitmap), IMAGE_BITMAP,
                         0, 0, LR_CREATEDIBSECTION))) {
        HRGN shaped = MaskRegion(mask);
        if (::SetWindowRgn(panel, shaped, TRUE) == 0 && shaped != nullptr)
            ::DeleteObject(shaped);
        ::DeleteObject(mask);
    }
}

NOTIFYICONDATAW IconData(HWND hwnd) {
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof(data);
    data.hWnd = hwnd;
    data.uID = kIconId;
    return data;
}

LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CREATE: {
        MakePanel();
        NOTIFYICONDATAW data = IconData(hwnd);
        data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
        data.uCallbackMessage = kCallback;
        data.hIcon = ::LoadIconW(nullptr, IDI_APPLICATION);
        std::wcscpy(data.szTip, L"Required floor");
        ::Shell_NotifyIconW(NIM_ADD, &data);
        return 0;
    }
    case kShowPanel:
        if (g_panel != nullptr) {
            ::ShowWindow(g_panel, SW_SHOW);
            ::UpdateWindow(g_panel);
        }
        return 0;
    case WM_DESTROY: {
        NOTIFYICONDATAW data = IconData(hwnd);
        ::Shell_NotifyIconW(NIM_DELETE, &data);
        ::PostQuitMessage(0);
        return 0;
    }
    }
    return ::DefWindowProcW(hwnd, message, wParam, lParam);
}

} // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
    Gdiplus::GdiplusStartupInput input;
    ULONG_PTR token = 0;
    Gdiplus::GdiplusStartup(&token, &input, nullptr);
    MakeNoticeWindows();
    WNDCLASSW wc{};
    wc.lpfnWndProc = WindowProc;
    wc.hInstance = instance;
    wc.lpszClassName = kRequiredFloorClass;
    if (!::RegisterClassW(&wc))
        return 1;
    if (::CreateWindowExW(0, wc.lpszClassName, L"", WS_OVERLAPPED, 0, 0, 0, 0, nullptr, nullptr,
                          instance, nullptr) == nullptr)
        return 1;
    // Start-up's own start is taken back once the icon is there; the panel's stays.
    Gdiplus::GdiplusShutdown(token);
    MSG msg;
    while (::GetMessageW(&msg, nullptr, 0, 0) > 0) {
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
    return 0;
}
