// The icon's callback opens the real context menu; a thread timer looks at it from inside
// the menu's own loop and closes it, or chooses an item with keys.
#include "component/FrameFixture.h"

#include "frame/Protocol.h"
#include "menuskin/MenuSkin.h"
#include "res/resource.h"

namespace component {
namespace {

struct MenuProbe {
    bool opened = false;
    bool panelVisibleWhileOpen = true;
    HWND panel = nullptr;
    int downs = -1; // -1: close without a choice; n: n times Down, then Enter
};
MenuProbe* g_probe = nullptr;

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
    MenuProbe Click(LPARAM mouseMessage, int downs = -1) {
        MenuProbe probe;
        probe.panel = Panel();
        probe.downs = downs;
        g_probe = &probe;
        UINT_PTR timer = ::SetTimer(nullptr, 0, 300, ProbeMenu);
        Send(WM_APP_TRAY_NOTIFY, 128, mouseMessage);
        ::KillTimer(nullptr, timer);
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

} // namespace
} // namespace component
