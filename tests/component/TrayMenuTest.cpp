// The icon's callback opens the real context menu; a thread timer looks at it from inside
// the menu's own loop and closes it, or chooses an item with keys.
#include "component/FrameFixture.h"

#include "component/PageHeap.h"

#include "frame/Protocol.h"
#include "menuskin/MenuSkin.h"
#include "res/resource.h"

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
    ::KillTimer(nullptr, id);
    HWND menu = OpenPopupMenuWindow();
    g_probe->opened = menu != nullptr;
    g_probe->panelVisibleWhileOpen = ::IsWindowVisible(g_probe->panel) != FALSE;
    if (menu == nullptr)
        return;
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
        UINT_PTR timer = ::SetTimer(nullptr, 0, 300, ProbeMenu);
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
        {WM_CONTEXTMENU, true},    {WM_LBUTTONUP, true},     {WM_RBUTTONDOWN, true},
        {WM_RBUTTONUP, false},     {WM_LBUTTONDBLCLK, false}, {WM_MOUSEMOVE, false},
        {WM_LBUTTONDOWN, false},   {WM_RBUTTONDBLCLK, false},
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

TEST_F(TrayMenu, ClosingWithoutAChoiceKeepsModeAndCheckMark) {
    SetEngineMode(1);
    CreateFrame();
    s_calls.clear();
    EXPECT_TRUE(Click(WM_LBUTTONUP).opened);
    EXPECT_EQ(EngineMode(), 1u);
    EXPECT_EQ(CheckedItems(), std::vector<int>{1});
    EXPECT_TRUE(s_calls.empty());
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

} // namespace
} // namespace component
