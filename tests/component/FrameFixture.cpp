/*
 * Runs the real main frame inside the test process and turns its results into values a test can
 * compare. SetUp clears the registry state and puts a recorder in place of the shell call.
 * CreateFrame then loads the engine and builds the window, and TearDown undoes both. Recorded
 * calls and the recorder's answers are static, so they are reset before each test. The engine's
 * mode passes through the registry, which lets a test set it before the frame exists.
 */
#include "component/FrameFixture.h"

#include "EngineSim.h"
#include "framework/Handles.h"
#include "support/MessagePump.h"

#include <cwchar>

namespace component {

IconImage ImageOfIcon(HICON icon) {
    IconImage image;
    ICONINFO info{};
    if (icon == nullptr || !::GetIconInfo(icon, &info))
        return image;
    // GetIconInfo hands over new bitmaps that the caller must delete, so both are owned here, the
    // unused mask too. A monochrome icon has no colour bitmap and gives the empty image.
    UniqueBitmap colour(info.hbmColor), mask(info.hbmMask);
    BITMAP bitmap{};
    if (!colour || ::GetObjectW(colour.get(), sizeof(bitmap), &bitmap) == 0)
        return image;
    image.width = bitmap.bmWidth;
    image.height = bitmap.bmHeight;
    BITMAPINFO format{};
    format.bmiHeader.biSize = sizeof(format.bmiHeader);
    format.bmiHeader.biWidth = bitmap.bmWidth;
    format.bmiHeader.biHeight = -bitmap.bmHeight; // top row first
    format.bmiHeader.biPlanes = 1;
    format.bmiHeader.biBitCount = 32;
    // At 32 bits a pixel is one DWORD and rows need no padding, so a 16 x 16 icon fills exactly
    // 256 elements.
    image.pixels.resize(static_cast<size_t>(bitmap.bmWidth) * bitmap.bmHeight);
    HDC screen = ::GetDC(nullptr);
    ::GetDIBits(screen, colour.get(), 0, static_cast<UINT>(bitmap.bmHeight), image.pixels.data(),
                &format, DIB_RGB_COLORS);
    ::ReleaseDC(nullptr, screen);
    return image;
}

IconImage ResourceIcon(UINT id, int size) {
    UniqueIcon icon(
        static_cast<HICON>(::LoadImageW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(id),
                                        IMAGE_ICON, size, size, LR_DEFAULTCOLOR)));
    return ImageOfIcon(icon.get());
}

void PrintTo(const IconImage& image, std::ostream* out) {
    *out << image.width << " x " << image.height << " icon";
}

UINT TestDpi() {
    wchar_t value[16] = {};
    if (::GetEnvironmentVariableW(L"TAVILO_TEST_DPI", value, 16) == 0)
        return 96;
    return static_cast<UINT>(std::wcstoul(value, nullptr, 10));
}

int SmallIconSizeAtTestDpi() {
    // Windows' small-icon sizes at 100, 125, 150 and 200 %.
    switch (TestDpi()) {
    // 120 DPI is 125 % of 96, and 16 pixels grow to 20 with it.
    case 120:
        return 20;
    case 144:
        return 24;
    case 192:
        return 32;
    default:
        return 16;
    }
}

std::vector<ShellCall> FrameTest::s_calls;
BOOL FrameTest::s_answer[3] = {TRUE, TRUE, TRUE};

// What the frame reads from the program's own keys (the shortcuts, the rules, AutoSwitch, the
// administrator's policy), which other tests of this prefix write: every frame test starts
// from none and leaves none.
static void ClearProgramKeys() {
    ::RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Pirwen\\Tavilo");
    ::RegDeleteTreeW(HKEY_LOCAL_MACHINE, L"Software\\Policies\\Pirwen\\Tavilo");
}

void FrameTest::SetUp() {
    ClearProgramKeys();
    ::RegDeleteTreeW(HKEY_CURRENT_USER, kEngineSimKeyPath);
    ::RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\TaviloComponentTest");
    // A profile root of its own, so the frame's writes stay out of the program's key.
    m_app.SetRegistryKey(L"TaviloComponentTest");
    s_calls.clear();
    s_answer[0] = s_answer[1] = s_answer[2] = TRUE;
    // The lambda becomes a plain function pointer and so can capture nothing, which is why it
    // works on static members.
    m_previous = CTray::SetShellNotifyForTesting([](DWORD message, PNOTIFYICONDATAW data) -> BOOL {
        s_calls.push_back(
            {message, *data,
             (data->uFlags & NIF_ICON) != 0 ? ImageOfIcon(data->hIcon) : IconImage{}});
        // NIM_ADD, NIM_MODIFY and NIM_DELETE are 0, 1 and 2 and index the answers directly; higher
        // messages, such as NIM_SETVERSION (4), would run past the array and get TRUE.
        return message <= NIM_DELETE ? s_answer[message] : TRUE;
    });
}

void FrameTest::TearDown() {
    if (m_frame != nullptr && m_frame->m_hWnd != nullptr)
        ::DestroyWindow(m_frame->m_hWnd); // the frame deletes itself
    m_frame = nullptr;
    Pump();
    // Restored only after the frame is destroyed and its messages are pumped, so shell calls made
    // on its way out still reach the recorder and not the real shell.
    CTray::SetShellNotifyForTesting(m_previous);
    ::RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\TaviloComponentTest");
    ClearProgramKeys();
}

void FrameTest::CreateFrame() {
    m_frame = new CMainFrame;
    DriverNotice notice = DriverNotice::None;
    ASSERT_TRUE(m_frame->LoadModeEngine(notice)) << "the stand-in engine must sit beside the test";
    ASSERT_TRUE(m_frame->LoadFrame(128, 0, nullptr, nullptr));
    ASSERT_NE(m_frame->m_hWnd, nullptr);
    Pump();
}

void FrameTest::Pump(DWORD ms) {
    PumpMessages(ms);
}

std::vector<int> FrameTest::CheckedItems() const {
    std::vector<int> checked;
    HMENU popup = ::GetSubMenu(m_frame->TrayMenu(), 0);
    for (int position = 0; position < 4; ++position)
        if (::GetMenuState(popup, position, MF_BYPOSITION) & MF_CHECKED)
            checked.push_back(position);
    return checked;
}

// Finds the panel among this thread's top-level windows by the dialog class and a width of exactly
// 800 pixels, so a change of that width must be made here too.
HWND FrameTest::Panel() const {
    HWND found = nullptr;
    ::EnumThreadWindows(
        ::GetCurrentThreadId(),
        [](HWND hwnd, LPARAM param) -> BOOL {
            wchar_t cls[16] = {};
            ::GetClassNameW(hwnd, cls, 16);
            RECT rc{};
            ::GetWindowRect(hwnd, &rc);
            if (wcscmp(cls, L"#32770") == 0 && rc.right - rc.left == 800) {
                *reinterpret_cast<HWND*>(param) = hwnd;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    // A missing panel would pass every "the panel stays hidden" check.
    EXPECT_NE(found, nullptr) << "the frame has no panel";
    return found;
}

void FrameTest::SetEngineMode(DWORD mode) {
    ::RegSetKeyValueW(HKEY_CURRENT_USER, kEngineSimKeyPath, kEngineSimMode, REG_DWORD, &mode,
                      sizeof(mode));
}

DWORD FrameTest::EngineMode() {
    // Stays 0 when the value is absent, so an unset mode reads the same as mode 0.
    DWORD value = 0, size = sizeof(value);
    ::RegGetValueW(HKEY_CURRENT_USER, kEngineSimKeyPath, kEngineSimMode, RRF_RT_REG_DWORD, nullptr,
                   &value, &size);
    return value;
}

} // namespace component
