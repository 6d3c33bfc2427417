#include "component/FrameFixture.h"

#include "EngineSim.h"
#include "framework/Handles.h"
#include "support/MessagePump.h"

namespace component {

std::vector<ShellCall> FrameTest::s_calls;
BOOL FrameTest::s_answer[3] = {TRUE, TRUE, TRUE};

void FrameTest::SetUp() {
    ::RegDeleteTreeW(HKEY_CURRENT_USER, kEngineSimKeyPath);
    ::RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\TaviloComponentTest");
    // A profile root of its own, so the frame's writes stay out of the program's key.
    m_app.SetRegistryKey(L"TaviloComponentTest");
    s_calls.clear();
    s_answer[0] = s_answer[1] = s_answer[2] = TRUE;
    m_previous = CTray::SetShellNotifyForTesting([](DWORD message, PNOTIFYICONDATAW data) -> BOOL {
        s_calls.push_back({message, *data});
        return message <= NIM_DELETE ? s_answer[message] : TRUE;
    });
}

void FrameTest::TearDown() {
    if (m_frame != nullptr && m_frame->m_hWnd != nullptr)
        ::DestroyWindow(m_frame->m_hWnd); // the frame deletes itself
    m_frame = nullptr;
    Pump();
    CTray::SetShellNotifyForTesting(m_previous);
    ::RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\TaviloComponentTest");
}

void FrameTest::CreateFrame() {
    m_frame = new CMainFrame;
    DriverNotice notice = DriverNotice::None;
    ASSERT_TRUE(m_frame->LoadModeEngine(notice)) << "the stand-in engine must sit beside the test";
    ASSERT_TRUE(m_frame->LoadFrame(128, 0, nullptr, nullptr));
    ASSERT_NE(m_frame->m_hWnd, nullptr);
    Pump();
}

void FrameTest::Pump(DWORD ms) { PumpMessages(ms); }

std::vector<int> FrameTest::CheckedItems() const {
    std::vector<int> checked;
    HMENU popup = ::GetSubMenu(m_frame->TrayMenu(), 0);
    for (int position = 0; position < 4; ++position)
        if (::GetMenuState(popup, position, MF_BYPOSITION) & MF_CHECKED)
            checked.push_back(position);
    return checked;
}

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
    DWORD value = 0, size = sizeof(value);
    ::RegGetValueW(HKEY_CURRENT_USER, kEngineSimKeyPath, kEngineSimMode, RRF_RT_REG_DWORD, nullptr,
                   &value, &size);
    return value;
}

} // namespace component
