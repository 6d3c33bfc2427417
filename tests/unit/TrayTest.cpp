// What the notification-area icon hands to the shell, seen through the tray's one seam.
#include "frame/Tray.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

struct Sent {
    DWORD message;
    NOTIFYICONDATAW data;
};
std::vector<Sent> g_sent;

BOOL WINAPI Record(DWORD message, PNOTIFYICONDATAW data) {
    g_sent.push_back({message, *data});
    return TRUE;
}

class Tray : public testing::Test {
protected:
    void SetUp() override {
        g_sent.clear();
        m_previous = CTray::SetShellNotifyForTesting(Record);
        m_tray.m_hWndOwner = reinterpret_cast<HWND>(0x1234);
        m_tray.m_uCallbackMessage = 0x8005;
    }
    void TearDown() override { CTray::SetShellNotifyForTesting(m_previous); }

    CTray m_tray;
    CTray::ShellNotifyFn m_previous = nullptr;
};

TEST_F(Tray, NotifyIconFillsOnlyTheFieldsItIsGiven) {
    HICON icon = ::LoadIconW(nullptr, MAKEINTRESOURCEW(32512)); // IDI_APPLICATION
    struct Case {
        const char* name;
        const wchar_t* tip;
        HICON icon;
        DWORD message;
        UINT flags;
    };
    const Case cases[] = {
        {"tip and icon", L"Tavilo - Movie", icon, NIM_ADD, NIF_MESSAGE | NIF_ICON | NIF_TIP},
        {"icon only", nullptr, icon, NIM_MODIFY, NIF_MESSAGE | NIF_ICON},
        {"tip only", L"Tavilo", nullptr, NIM_MODIFY, NIF_MESSAGE | NIF_TIP},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        g_sent.clear();
        m_tray.NotifyIcon(c.tip, c.icon, c.message);
        ASSERT_EQ(g_sent.size(), 1u);
        const NOTIFYICONDATAW& d = g_sent[0].data;
        EXPECT_EQ(g_sent[0].message, c.message);
        EXPECT_EQ(d.cbSize, 976u);
        EXPECT_EQ(d.hWnd, reinterpret_cast<HWND>(0x1234));
        EXPECT_EQ(d.uID, 128u);
        EXPECT_EQ(d.uFlags, c.flags);
        EXPECT_EQ(d.uCallbackMessage, 0x8005u);
        EXPECT_EQ(d.hIcon, c.icon);
        EXPECT_STREQ(d.szTip, c.tip != nullptr ? c.tip : L"");
    }
}

TEST_F(Tray, ATooltipLongerThanTheFieldIsCutWithItsTerminator) {
    std::wstring longTip(300, L'x');
    m_tray.NotifyIcon(longTip.c_str(), nullptr, NIM_MODIFY);
    ASSERT_EQ(g_sent.size(), 1u);
    EXPECT_EQ(std::wstring(g_sent[0].data.szTip), std::wstring(127, L'x'));
}

TEST_F(Tray, RemoveIconDeletesIconOneTwentyEightOfTheOwner) {
    m_tray.RemoveIcon();
    ASSERT_EQ(g_sent.size(), 1u);
    EXPECT_EQ(g_sent[0].message, static_cast<DWORD>(NIM_DELETE));
    EXPECT_EQ(g_sent[0].data.cbSize, 976u);
    EXPECT_EQ(g_sent[0].data.hWnd, reinterpret_cast<HWND>(0x1234));
    EXPECT_EQ(g_sent[0].data.uID, 128u);
}

} // namespace
