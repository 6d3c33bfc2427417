// The frame's notification-area icon and context menu, seen through the tray's seam and the
// real menu.
#include "component/FrameFixture.h"

#include "framework/Dpi.h"
#include "menuskin/MenuSkin.h"
#include "protocol/Protocol.h"
#include "res/resource.h"

namespace component {
namespace {

class TrayIcon : public FrameTest {};

UINT g_dpi = 96;
UINT AnswerDpi(POINT) {
    return g_dpi;
}
// The DPI of every monitor, as the seam answers it, for one test.
class DpiScope {
public:
    explicit DpiScope(UINT dpi) : m_previous(SetDpiAtPointForTesting(AnswerDpi)) { g_dpi = dpi; }
    ~DpiScope() {
        SetDpiAtPointForTesting(m_previous);
        g_dpi = 96;
    }
    DpiScope(const DpiScope&) = delete;
    DpiScope& operator=(const DpiScope&) = delete;

private:
    DpiAtPointFn m_previous;
};

int IconWidth(HICON icon) {
    return ImageOfIcon(icon).width;
}

TEST_F(TrayIcon, CreationAddsTheIconOfTheEngineModeAndLoadsACheckedMenu) {
    struct Case {
        DWORD engineMode;
        int shown; // an engine mode outside 0..3 counts as Normal here
        const wchar_t* tip;
    };
    const Case cases[] = {{1, 1, L"Tavilo - Movie"}, {7, 0, L"Tavilo - Normal"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.engineMode);
        s_calls.clear();
        SetEngineMode(c.engineMode);
        CreateFrame();
        ASSERT_FALSE(s_calls.empty());
        const NOTIFYICONDATAW& d = s_calls.front().data;
        EXPECT_EQ(s_calls.front().message, static_cast<DWORD>(NIM_ADD));
        EXPECT_EQ(d.hWnd, m_frame->m_hWnd);
        EXPECT_EQ(d.uCallbackMessage, WM_APP_TRAY_NOTIFY);
        EXPECT_EQ(d.uFlags, static_cast<UINT>(NIF_MESSAGE | NIF_ICON | NIF_TIP));
        EXPECT_EQ(s_calls.front().icon,
                  ResourceIcon(IDI_MODE_NORMAL + c.shown, SmallIconSizeAtTestDpi()));
        EXPECT_STREQ(d.szTip, c.tip);
        EXPECT_EQ(CheckedItems(), std::vector<int>{c.shown});

        // The four menu icons are registered for the skin, index = mode.
        for (int i = 0; i < 4; ++i) {
            const CImgDesc& image = CMenuSkin::ImageByCommand().at(ID_MODE_NORMAL + i);
            EXPECT_EQ(image.m_nIndex, i);
            ASSERT_NE(image.m_pIcons, nullptr);
            ICONINFO info{};
            EXPECT_TRUE(::GetIconInfo(image.m_pIcons[i], &info));
            ::DeleteObject(info.hbmColor);
            ::DeleteObject(info.hbmMask);
        }
        TearDown();
        SetUp();
    }
}

TEST_F(TrayIcon, RefreshShowsTheEngineModeInIconTooltipAndCheckMark) {
    CreateFrame();
    struct Case {
        DWORD engineMode;
        UINT icon;
        const wchar_t* tip;
        std::vector<int> checked;
    };
    const Case cases[] = {
        {0, IDI_MODE_NORMAL, L"Tavilo - Normal", {0}},
        {1, IDI_MODE_MOVIE, L"Tavilo - Movie", {1}},
        {2, IDI_MODE_PICTURE, L"Tavilo - Picture", {2}},
        {3, IDI_MODE_MUSIC, L"Tavilo - Music", {3}},
        // Out of range: the application icon, the title alone, the marks left as they were.
        {4, IDR_MAINFRAME, L"Tavilo", {3}},
        {0xFFFFFFFF, IDR_MAINFRAME, L"Tavilo", {3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.engineMode);
        SetEngineMode(c.engineMode);
        s_calls.clear();
        Send(WM_APP_MODE_CHANGED);
        ASSERT_EQ(s_calls.size(), 1u);
        EXPECT_EQ(s_calls[0].message, static_cast<DWORD>(NIM_MODIFY));
        EXPECT_EQ(s_calls[0].icon, ResourceIcon(c.icon, SmallIconSizeAtTestDpi()));
        EXPECT_STREQ(s_calls[0].data.szTip, c.tip);
        EXPECT_EQ(CheckedItems(), c.checked);
    }
}

TEST_F(TrayIcon, ModeCommandMovesIconAndCheckAtOnce) {
    SetEngineMode(0);
    CreateFrame();
    s_calls.clear();
    Send(WM_COMMAND, ID_MODE_PICTURE);
    EXPECT_EQ(EngineMode(), 2u);
    ASSERT_EQ(s_calls.size(), 1u);
    EXPECT_EQ(s_calls[0].icon, ResourceIcon(IDI_MODE_PICTURE, SmallIconSizeAtTestDpi()));
    EXPECT_STREQ(s_calls[0].data.szTip, L"Tavilo - Picture");
    EXPECT_EQ(CheckedItems(), std::vector<int>{2});
    EXPECT_FALSE(::IsWindowVisible(Panel()));
}

TEST_F(TrayIcon, SwitchingOffRemovesIconAndMenuAndSwitchingOnBuildsThemAfresh) {
    SetEngineMode(1);
    CreateFrame();
    HICON oldMenuIcon = CMenuSkin::ImageByCommand().at(ID_MODE_NORMAL).m_pIcons[0];

    s_calls.clear();
    Send(WM_APP_ENABLE, 0);
    ASSERT_EQ(s_calls.size(), 1u);
    EXPECT_EQ(s_calls[0].message, static_cast<DWORD>(NIM_DELETE));
    EXPECT_EQ(s_calls[0].data.uID, 128u);
    EXPECT_EQ(m_frame->TrayMenu(), nullptr);

    SetEngineMode(3);
    s_calls.clear();
    Send(WM_APP_ENABLE, 1);
    ASSERT_EQ(s_calls.size(), 1u);
    EXPECT_EQ(s_calls[0].message, static_cast<DWORD>(NIM_ADD));
    EXPECT_EQ(s_calls[0].icon, ResourceIcon(IDI_MODE_MUSIC, SmallIconSizeAtTestDpi()));
    EXPECT_EQ(CheckedItems(), std::vector<int>{3});
    // The menu icons of the first build were released, not piled up.
    ICONINFO info{};
    EXPECT_FALSE(::GetIconInfo(oldMenuIcon, &info));
}

TEST_F(TrayIcon, EndingTheFrameTakesItsIconOutOfTheShell) {
    // (The shell here drops an icon by itself once its window is gone, so from outside an
    // icon left behind cannot be seen: the frame's own request is checked.)
    CreateFrame();
    s_calls.clear();
    Send(WM_CLOSE);
    m_frame = nullptr; // the frame deletes itself with its window
    ASSERT_EQ(s_calls.size(), 1u);
    EXPECT_EQ(s_calls[0].message, static_cast<DWORD>(NIM_DELETE));
    EXPECT_EQ(s_calls[0].data.uID, 128u);
}

TEST_F(TrayIcon, TheIconsAreMadeForTheDpiOfTheNotificationArea) {
    // Windows' small-icon sizes at 100, 125, 150, 175, 200, 225, 275 and 500 %; the icons
    // hold an image of each size up to 300 %, and beyond it the loader scales the largest.
    struct Case {
        UINT dpi;
        int size;
    };
    for (const Case c : {Case{96, 16}, Case{120, 20}, Case{144, 24}, Case{168, 28}, Case{192, 32},
                         Case{216, 36}, Case{264, 44}, Case{480, 80}}) {
        SCOPED_TRACE(c.dpi);
        DpiScope dpi(c.dpi);
        s_calls.clear();
        SetEngineMode(1);
        CreateFrame();
        ASSERT_FALSE(s_calls.empty());
        EXPECT_EQ(s_calls.front().message, static_cast<DWORD>(NIM_ADD));
        EXPECT_EQ(s_calls.front().icon.width, c.size);
        EXPECT_EQ(s_calls.front().icon, ResourceIcon(IDI_MODE_MOVIE, c.size));
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(IconWidth(CMenuSkin::ImageByCommand().at(ID_MODE_NORMAL + i).m_pIcons[i]),
                      c.size);
        TearDown();
        SetUp();
    }
}

TEST_F(TrayIcon, AChangeOfScaleShowsTheIconAgainAtTheNewDpiAndMovesNothing) {
    // Windows sends WM_DPICHANGED to a per-monitor aware program's top-level windows on the
    // monitor whose scale changed; Wine does not, so the change comes through the seam and
    // the message is sent here.
    DpiScope dpi(96);
    SetEngineMode(2);
    CreateFrame();
    RECT frameBefore{}, panelBefore{};
    ::GetWindowRect(m_frame->m_hWnd, &frameBefore);
    ::GetWindowRect(Panel(), &panelBefore);

    g_dpi = 192;
    RECT suggested{0, 0, 1600, 400};
    s_calls.clear();
    Send(WM_DPICHANGED, MAKEWPARAM(192, 192), reinterpret_cast<LPARAM>(&suggested));
    ASSERT_EQ(s_calls.size(), 1u);
    EXPECT_EQ(s_calls[0].message, static_cast<DWORD>(NIM_MODIFY));
    EXPECT_EQ(s_calls[0].icon.width, 32);
    EXPECT_EQ(s_calls[0].icon, ResourceIcon(IDI_MODE_PICTURE, 32));
    EXPECT_STREQ(s_calls[0].data.szTip, L"Tavilo - Picture");

    // The panel keeps its 800 x 200 device pixels where they were.
    ::SendMessageW(Panel(), WM_DPICHANGED, MAKEWPARAM(192, 192),
                   reinterpret_cast<LPARAM>(&suggested));
    RECT frameAfter{}, panelAfter{};
    ::GetWindowRect(m_frame->m_hWnd, &frameAfter);
    ::GetWindowRect(Panel(), &panelAfter);
    EXPECT_TRUE(::EqualRect(&frameBefore, &frameAfter));
    EXPECT_TRUE(::EqualRect(&panelBefore, &panelAfter));
    EXPECT_EQ(panelAfter.right - panelAfter.left, 800);
    EXPECT_EQ(panelAfter.bottom - panelAfter.top, 200);

    // The hidden frame may sit on a monitor other than the notification area's, which then
    // gets no WM_DPICHANGED: a change of the displays or of the settings shows the icon
    // again when the notification area's scale has changed, and only then.
    g_dpi = 144;
    s_calls.clear();
    Send(WM_DISPLAYCHANGE, 32, MAKELPARAM(1920, 1080));
    ASSERT_EQ(s_calls.size(), 1u);
    EXPECT_EQ(s_calls[0].message, static_cast<DWORD>(NIM_MODIFY));
    EXPECT_EQ(s_calls[0].icon, ResourceIcon(IDI_MODE_PICTURE, 24));
    s_calls.clear();
    Send(WM_SETTINGCHANGE, 0, 0);
    Send(WM_DISPLAYCHANGE, 32, MAKELPARAM(1920, 1080));
    EXPECT_TRUE(s_calls.empty()) << "the same scale: nothing to show again";
    g_dpi = 96;
    Send(WM_SETTINGCHANGE, 0, 0);
    ASSERT_EQ(s_calls.size(), 1u);
    EXPECT_EQ(s_calls[0].icon, ResourceIcon(IDI_MODE_PICTURE, 16));

    // Switched off, there is no icon to show again.
    Send(WM_APP_ENABLE, 0);
    s_calls.clear();
    Send(WM_DPICHANGED, MAKEWPARAM(96, 96), reinterpret_cast<LPARAM>(&suggested));
    EXPECT_TRUE(s_calls.empty());
}

TEST_F(TrayIcon, TaskbarCreatedBringsTheIconBackOnlyWhileSwitchedOn) {
    SetEngineMode(2);
    CreateFrame();
    UINT taskbarCreated = CMainFrame::TaskbarCreatedMessage();
    ASSERT_NE(taskbarCreated, 0u);

    // A shell that still knows the icon takes the modification alone.
    s_calls.clear();
    Send(taskbarCreated);
    ASSERT_EQ(s_calls.size(), 1u);
    EXPECT_EQ(s_calls[0].message, static_cast<DWORD>(NIM_MODIFY));

    // A new shell refuses the modification: the icon is added with the current mode.
    s_answer[NIM_MODIFY] = FALSE;
    s_calls.clear();
    Send(taskbarCreated);
    ASSERT_EQ(s_calls.size(), 2u);
    EXPECT_EQ(s_calls[1].message, static_cast<DWORD>(NIM_ADD));
    EXPECT_EQ(s_calls[1].icon, ResourceIcon(IDI_MODE_PICTURE, SmallIconSizeAtTestDpi()));
    EXPECT_STREQ(s_calls[1].data.szTip, L"Tavilo - Picture");

    Send(WM_APP_ENABLE, 0);
    s_calls.clear();
    Send(taskbarCreated);
    EXPECT_TRUE(s_calls.empty());
}

struct FilterCall {
    HWND window;
    UINT message;
    DWORD action;
};
std::vector<FilterCall> g_filterCalls;

TEST_F(TrayIcon, OnlyTheShellsTaskbarCreatedPassesTheMessageFilter) {
    // Started elevated, the frame hears a lower process's message only through its filter:
    // the shell's "TaskbarCreated" must pass, no private message may.
    g_filterCalls.clear();
    auto previous = CMainFrame::SetMessageFilterForTesting(
        [](HWND window, UINT message, DWORD action, PCHANGEFILTERSTRUCT) -> BOOL {
            g_filterCalls.push_back({window, message, action});
            return TRUE;
        });
    CreateFrame();
    CMainFrame::SetMessageFilterForTesting(previous);
    ASSERT_EQ(g_filterCalls.size(), 1u);
    EXPECT_EQ(g_filterCalls[0].window, m_frame->m_hWnd);
    EXPECT_EQ(g_filterCalls[0].message, CMainFrame::TaskbarCreatedMessage());
    EXPECT_EQ(g_filterCalls[0].action, static_cast<DWORD>(MSGFLT_ALLOW));
}

} // namespace
} // namespace component
