// The keyboard shortcuts on the real frame in this process: what it registers and when, what
// each shortcut does, the panel held open by the keys, and the mode items' shortcut text. The
// shortcut's arrival is WM_HOTKEY sent to the frame; the keys the panel hears are sent to the
// window with the focus, and whether a modifier is down comes from a table.
#include "component/FrameFixture.h"

#include "engine/Hotkeys.h"
#include "frame/FullScreen.h"
#include "framework/String.h"
#include "menuskin/MenuSkin.h"
#include "protocol/Protocol.h"
#include "res/resource.h"
#include "support/MessagePump.h"

#include <commctrl.h>
#include <wtsapi32.h>

#include <functional>
#include <string>
#include <vector>

namespace component {
namespace {

constexpr wchar_t kSettingPath[] = L"Software\\Pirwen\\Tavilo\\Setting";
constexpr wchar_t kPolicyPath[] = L"Software\\Policies\\Pirwen\\Tavilo";

// Ctrl+Alt+F9 .. F12 for the modes, Ctrl+Alt+F8 for the panel: keys nothing else here holds.
constexpr DWORD kCtrlAlt = (HOTKEYF_CONTROL | HOTKEYF_ALT) << 8;
constexpr DWORD kPanelWord = kCtrlAlt | VK_F8;
constexpr DWORD ModeWord(int mode) {
    return kCtrlAlt | (VK_F9 + mode);
}

bool g_down[256];
bool TableKeyDown(int vk) {
    return g_down[vk & 0xFF];
}
bool g_fullScreen = false;
bool TableFullScreen() {
    return g_fullScreen;
}
// The windows the panel gave the foreground back to.
std::vector<HWND> g_foregroundGiven;
BOOL WINAPI RecordForeground(HWND hwnd) {
    g_foregroundGiven.push_back(hwnd);
    return ::SetForegroundWindow(hwnd);
}
bool OtherDesktop() {
    return false;
}
// Whether a timer of `window` runs: killing it succeeds only then.
bool TimerRuns(HWND window, UINT_PTR id) {
    return ::KillTimer(window, id) != FALSE;
}

void WriteValue(HKEY root, const wchar_t* path, const wchar_t* name, DWORD word) {
    ::RegSetKeyValueW(root, path, name, REG_DWORD, &word, sizeof(word));
}

// Whether `word`'s combination is free: a window of this test can register it.
bool Free(DWORD word) {
    HWND probe = ::CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr,
                                   nullptr);
    const HotkeyCombination c = *DecodeHotkeyWord(word);
    const bool free = ::RegisterHotKey(probe, 7, c.modifiers, c.vk) != FALSE;
    const DWORD error = ::GetLastError();
    if (free)
        ::UnregisterHotKey(probe, 7);
    ::DestroyWindow(probe);
    EXPECT_TRUE(free || error == ERROR_HOTKEY_ALREADY_REGISTERED) << error;
    return free;
}

class Keyboard : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        ClearValues();
        std::fill(std::begin(g_down), std::end(g_down), false);
        g_fullScreen = false;
        m_previousKeys = MainDisplay::SetKeyDownForTesting(TableKeyDown);
        m_previousFullScreen = SetFullScreenQueryForTesting(TableFullScreen);
        g_foregroundGiven.clear();
        m_previousForeground = MainDisplay::SetForegroundForTesting(RecordForeground);
    }
    void TearDown() override {
        FrameTest::TearDown();
        MainDisplay::SetKeyDownForTesting(m_previousKeys);
        SetFullScreenQueryForTesting(m_previousFullScreen);
        MainDisplay::SetForegroundForTesting(m_previousForeground);
        MainDisplay::SetInputDesktopForTesting(nullptr);
        ClearValues();
    }
    static void ClearValues() {
        for (int slot = 0; slot < kHotkeySlotCount; ++slot)
            ::RegDeleteKeyValueW(HKEY_CURRENT_USER, kSettingPath, HotkeyValueName(slot));
        ::RegDeleteTreeW(HKEY_LOCAL_MACHINE, kPolicyPath);
    }
    void SetAll() {
        WriteValue(HKEY_CURRENT_USER, kSettingPath, L"HotkeyPanel", kPanelWord);
        for (int mode = 0; mode < 4; ++mode)
            WriteValue(HKEY_CURRENT_USER, kSettingPath, HotkeyValueName(HotkeyModeSlot(mode)),
                       ModeWord(mode));
    }
    void Press(int slot) { Send(WM_HOTKEY, kHotkeyIdBase + slot, 0); }
    // A key the panel hears, at the window with the focus.
    void Key(UINT message, UINT vk) {
        HWND focus = ::GetFocus();
        ASSERT_NE(focus, nullptr) << "nothing has the keyboard focus";
        ::SendMessageW(
            focus, message, vk,
            message == WM_KEYUP || message == WM_SYSKEYUP ? static_cast<LPARAM>(0xC0000001) : 1);
    }
    // Ctrl and Alt held, the panel shortcut pressed.
    void HoldAndShowPanel() {
        g_down[VK_CONTROL] = g_down[VK_MENU] = true;
        Press(kHotkeyPanelSlot);
        Pump();
    }
    void Release() {
        g_down[VK_CONTROL] = false;
        Key(WM_SYSKEYUP, VK_CONTROL);
        g_down[VK_MENU] = false;
        Key(WM_KEYUP, VK_MENU);
        Pump();
    }
    // Every modifier let go, with its key-up sent to the panel and each tile, wherever the
    // focus is.
    void LetGoEverywhere() {
        for (UINT vk : {VK_CONTROL, VK_MENU, VK_SHIFT}) {
            g_down[vk] = false;
            for (int tile = 0; tile < 4; ++tile)
                ::SendMessageW(m_frame->Panel().TileWindow(tile), WM_KEYUP, vk, 0xC0000001);
            ::SendMessageW(Panel(), WM_KEYUP, vk, 0xC0000001);
        }
        Pump(300);
    }
    // Neither of the panel's timers runs (it is not held).
    void ExpectNoPanelTimer() {
        EXPECT_FALSE(TimerRuns(Panel(), MainDisplay::kModifierPollTimer));
        EXPECT_FALSE(TimerRuns(Panel(), MainDisplay::kKeyIdleTimer));
    }
    std::wstring FocusName() const {
        wchar_t name[64] = {};
        ::GetWindowTextW(::GetFocus(), name, 64);
        return name;
    }

    MainDisplay::KeyDownFn m_previousKeys = nullptr;
    FullScreenQueryFn m_previousFullScreen = nullptr;
    MainDisplay::SetForegroundFn m_previousForeground = nullptr;
};

TEST_F(Keyboard, HeldWhileSwitchedOnAndFreeWhileSwitchedOff) {
    SetAll();
    CreateFrame();
    for (int slot = 0; slot < kHotkeySlotCount; ++slot)
        EXPECT_TRUE(m_frame->Hotkeys().StatusOf(slot).registered) << slot;
    EXPECT_FALSE(Free(kPanelWord));
    EXPECT_FALSE(Free(ModeWord(3)));

    Send(WM_APP_ENABLE, 0);
    EXPECT_TRUE(Free(kPanelWord));
    for (int mode = 0; mode < 4; ++mode)
        EXPECT_TRUE(Free(ModeWord(mode))) << mode;

    Send(WM_APP_ENABLE, 1);
    EXPECT_FALSE(Free(kPanelWord));
    EXPECT_FALSE(Free(ModeWord(0)));
}

TEST_F(Keyboard, NoValueHoldsNothingAndLeavesTheMenuAsLoaded) {
    CreateFrame();
    for (int slot = 0; slot < kHotkeySlotCount; ++slot)
        EXPECT_FALSE(m_frame->Hotkeys().StatusOf(slot).registered) << slot;
    HMENU popup = ::GetSubMenu(m_frame->TrayMenu(), 0);
    HMENU loaded = ::LoadMenuW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDR_MENU_TRAY));
    for (int mode = 0; mode < 4; ++mode) {
        wchar_t text[64] = {}, original[64] = {};
        ::GetMenuStringW(popup, mode, text, 64, MF_BYPOSITION);
        ::GetMenuStringW(::GetSubMenu(loaded, 0), mode, original, 64, MF_BYPOSITION);
        EXPECT_STREQ(text, original) << mode;
        EXPECT_EQ(std::wstring(text).find(L'\t'), std::wstring::npos);
    }
    ::DestroyMenu(loaded);
}

TEST_F(Keyboard, ModeItemsShowTheirShortcutInTheAcceleratorColumn) {
    WriteValue(HKEY_CURRENT_USER, kSettingPath, L"HotkeyMode1", kCtrlAlt | '2');
    WriteValue(HKEY_CURRENT_USER, kSettingPath, L"HotkeyMode3",
               (HOTKEYF_SHIFT << 8) | kHotkeyWin | 'M');
    CreateFrame();
    // The names in this keyboard layout, as the platform gives them.
    auto name = [](UINT vk) {
        wchar_t text[32] = {};
        ::GetKeyNameTextW(static_cast<LONG>(::MapVirtualKeyW(vk, MAPVK_VK_TO_VSC) << 16) |
                              (vk == VK_LWIN ? 1L << 24 : 0),
                          text, 32);
        return std::wstring(text);
    };
    const std::wstring expected[4] = {
        L"Normal", L"Movie\t" + name(VK_CONTROL) + L"+" + name(VK_MENU) + L"+2", L"Picture",
        L"Music\t" + name(VK_LWIN) + L"+" + name(VK_SHIFT) + L"+M"};
    EXPECT_FALSE(name(VK_CONTROL).empty());
    HMENU popup = ::GetSubMenu(m_frame->TrayMenu(), 0);
    for (int mode = 0; mode < 4; ++mode) {
        wchar_t text[64] = {};
        ::GetMenuStringW(popup, mode, text, 64, MF_BYPOSITION);
        EXPECT_EQ(text, expected[mode]) << mode;
    }
    // Opened, the skin draws from the texts it keeps: the shortcut is its accelerator.
    CMenuSkin::InitPopup(popup, true);
    CMenuSkinItem movie(popup, 1, true);
    CString accelerator;
    EXPECT_GT(movie.GetAccelerator(accelerator), 0);
    EXPECT_EQ(accelerator, name(VK_CONTROL) + L"+" + name(VK_MENU) + L"+2");
    CMenuSkinItem normal(popup, 0, true);
    EXPECT_EQ(normal.GetAccelerator(accelerator), 0);
}

TEST_F(Keyboard, TheAdministratorsValueWinsOverTheUsers) {
    WriteValue(HKEY_CURRENT_USER, kSettingPath, L"HotkeyMode0", ModeWord(0));
    WriteValue(HKEY_CURRENT_USER, kSettingPath, L"HotkeyMode1", ModeWord(1));
    WriteValue(HKEY_LOCAL_MACHINE, kPolicyPath, L"HotkeyMode0", ModeWord(2));
    WriteValue(HKEY_LOCAL_MACHINE, kPolicyPath, L"HotkeyMode1", 0); // off, by the administrator
    CreateFrame();
    EXPECT_TRUE(m_frame->Hotkeys().StatusOf(1).byPolicy);
    EXPECT_EQ(m_frame->Hotkeys().StatusOf(1).word, ModeWord(2));
    EXPECT_TRUE(m_frame->Hotkeys().StatusOf(2).byPolicy);
    EXPECT_EQ(m_frame->Hotkeys().StatusOf(2).word, 0u);
    EXPECT_FALSE(m_frame->Hotkeys().StatusOf(3).byPolicy);
    EXPECT_FALSE(Free(ModeWord(2)));
    EXPECT_TRUE(Free(ModeWord(0)));
    EXPECT_TRUE(Free(ModeWord(1)));
}

TEST_F(Keyboard, EachModeShortcutSetsItsModeWithThePanelExceptOverAFullScreenProgram) {
    SetAll();
    CreateFrame();
    for (bool fullScreen : {false, true}) {
        g_fullScreen = fullScreen;
        for (int mode : {2, 0, 3, 1}) {
            SCOPED_TRACE(testing::Message() << "mode " << mode << " full screen " << fullScreen);
            Send(WM_APP_SET_MODE, kSetModeQuiet, mode == 0 ? 1 : 0); // hidden, another mode
            Press(HotkeyModeSlot(mode));
            Pump();
            EXPECT_EQ(EngineMode(), static_cast<DWORD>(mode));
            EXPECT_EQ(::IsWindowVisible(Panel()) != FALSE, !fullScreen);
        }
    }
}

TEST_F(Keyboard, PanelShortcutOverAFullScreenProgramSetsTheNextModeWithoutThePanel) {
    SetAll();
    SetEngineMode(3);
    CreateFrame();
    g_fullScreen = true;
    HoldAndShowPanel();
    EXPECT_EQ(EngineMode(), 0u);
    EXPECT_FALSE(::IsWindowVisible(Panel()));
    EXPECT_FALSE(m_frame->Panel().InKeyboardMode());
}

TEST_F(Keyboard, PanelFromTheKeys) {
    // Engine mode 1 (Movie): the panel opens on Picture.
    struct Case {
        const char* name;
        std::vector<std::pair<UINT, UINT>> keys; // message, key; then the modifiers go up
        int expectedMode;                        // -1: no change, the panel hidden
        bool released = true;                    // the modifiers let go at the end
    };
    const Case cases[] = {
        {"released at once", {}, 2},
        {"the shortcut again cycles", {{WM_SYSKEYDOWN, VK_F8}, {WM_SYSKEYDOWN, VK_F8}}, 0},
        {"a held-down repeat does not cycle", {}, 3},
        {"arrows move both ways",
         {{WM_KEYDOWN, VK_RIGHT},
          {WM_KEYDOWN, VK_LEFT},
          {WM_KEYDOWN, VK_LEFT},
          {WM_KEYDOWN, VK_LEFT}},
         0},
        {"left from the first wraps",
         {{WM_KEYDOWN, VK_LEFT}, {WM_KEYDOWN, VK_LEFT}, {WM_KEYDOWN, VK_LEFT}},
         3},
        {"a digit sets at once", {{WM_SYSKEYDOWN, '4'}}, 3, false},
        {"a keypad digit sets at once", {{WM_KEYDOWN, VK_NUMPAD1}}, 0, false},
        {"Enter sets at once", {{WM_KEYDOWN, VK_DOWN}, {WM_KEYDOWN, VK_RETURN}}, 3, false},
        {"Esc closes without a change",
         {{WM_KEYDOWN, VK_RIGHT}, {WM_KEYDOWN, VK_ESCAPE}},
         -1,
         false},
    };
    SetAll();
    CreateFrame();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetEngineMode(1);
        Send(WM_APP_SET_MODE, kSetModeQuiet, 1);
        Pump();
        MainDisplay& panel = m_frame->Panel();
        if (std::string(c.name) == "released at once") {
            Press(kHotkeyPanelSlot); // no modifier down when the panel appears: a tap
            Pump();
        } else {
            HoldAndShowPanel();
            ASSERT_TRUE(panel.InKeyboardMode());
            EXPECT_EQ(panel.KeyboardTile(), 2);
            EXPECT_EQ(::GetFocus(), panel.TileWindow(2));
            EXPECT_EQ(FocusName(), L"Picture");
            if (std::string(c.name) == "a held-down repeat does not cycle") {
                ::SendMessageW(::GetFocus(), WM_SYSKEYDOWN, VK_F8, 1);
                ::SendMessageW(::GetFocus(), WM_SYSKEYDOWN, VK_F8, 0x40000001); // repeat
                EXPECT_EQ(panel.KeyboardTile(), 3);
            }
            for (auto [message, vk] : c.keys)
                Key(message, vk);
            if (c.released)
                Release();
        }
        Pump();
        EXPECT_FALSE(panel.InKeyboardMode());
        if (c.expectedMode < 0) {
            EXPECT_EQ(EngineMode(), 1u);
            EXPECT_FALSE(::IsWindowVisible(Panel()));
        } else {
            EXPECT_EQ(EngineMode(), static_cast<DWORD>(c.expectedMode));
            // As after a click: shown, with the set tile selected, hidden by the timer.
            EXPECT_TRUE(::IsWindowVisible(Panel()));
            EXPECT_EQ(panel.TileStateOf(c.expectedMode), TILE_SELECTED);
            if (c.released || !c.keys.empty()) {
                // The screen reader hears the mode set, on the tile that has the focus.
                EXPECT_EQ(::GetFocus(), panel.TileWindow(c.expectedMode));
                const wchar_t* names[] = {L"Normal", L"Movie", L"Picture", L"Music"};
                EXPECT_EQ(FocusName(), std::wstring(L"Tavilo - ") + names[c.expectedMode]);
            }
        }
    }
}

TEST_F(Keyboard, AClickElsewhereClosesThePanelWithoutAChange) {
    SetAll();
    SetEngineMode(0);
    CreateFrame();
    HoldAndShowPanel();
    ASSERT_TRUE(m_frame->Panel().InKeyboardMode());
    Key(WM_KEYDOWN, VK_RIGHT);
    HWND other = ::CreateWindowExW(0, L"STATIC", L"elsewhere", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50,
                                   nullptr, nullptr, nullptr, nullptr);
    ::SetForegroundWindow(other);
    ::SetActiveWindow(other);
    Pump();
    EXPECT_FALSE(m_frame->Panel().InKeyboardMode());
    EXPECT_FALSE(::IsWindowVisible(Panel()));
    // Released afterwards, over another window: nothing is set.
    g_down[VK_CONTROL] = g_down[VK_MENU] = false;
    Pump();
    EXPECT_EQ(EngineMode(), 0u);
    ::DestroyWindow(other);
}

TEST_F(Keyboard, AClickOnATileWhileHeldSetsItsModeAndOneBesideTheTilesChangesNothing) {
    SetAll();
    SetEngineMode(0);
    CreateFrame();
    HoldAndShowPanel();
    ASSERT_TRUE(m_frame->Panel().InKeyboardMode());
    HWND panel = Panel();
    // Between Movie and Picture, below the tiles: no tile.
    ::SendMessageW(panel, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(400, 195));
    Pump();
    EXPECT_TRUE(m_frame->Panel().InKeyboardMode());
    EXPECT_EQ(EngineMode(), 0u);
    // On Music.
    ::SendMessageW(panel, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(700, 100));
    Pump();
    EXPECT_FALSE(m_frame->Panel().InKeyboardMode());
    EXPECT_EQ(EngineMode(), 3u);
    EXPECT_TRUE(::IsWindowVisible(panel));
    // The keys let go afterwards change nothing more.
    Release();
    EXPECT_EQ(EngineMode(), 3u);
}

TEST_F(Keyboard, AModeShortcutWhileThePanelIsHeldSetsThatMode) {
    SetAll();
    SetEngineMode(0);
    CreateFrame();
    HoldAndShowPanel();
    Press(HotkeyModeSlot(3));
    Pump();
    EXPECT_FALSE(m_frame->Panel().InKeyboardMode());
    EXPECT_EQ(EngineMode(), 3u);
}

TEST_F(Keyboard, ACombinationHeldElsewhereIsNoticedOnceAndTheRestStillApply) {
    // Held by a window of this test before the frame starts.
    HWND holder = ::CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                    nullptr, nullptr);
    ASSERT_TRUE(::RegisterHotKey(holder, 1, MOD_CONTROL | MOD_ALT, VK_F9 + 2));
    SetAll();
    CreateFrame();
    EXPECT_EQ(m_frame->Hotkeys().StatusOf(HotkeyModeSlot(2)).error,
              static_cast<DWORD>(ERROR_HOTKEY_ALREADY_REGISTERED));
    EXPECT_FALSE(m_frame->Hotkeys().StatusOf(HotkeyModeSlot(2)).registered);
    EXPECT_TRUE(m_frame->Hotkeys().StatusOf(HotkeyModeSlot(3)).registered);
    EXPECT_TRUE(m_frame->Hotkeys().StatusOf(kHotkeyPanelSlot).registered);
    auto notices = [&] {
        int count = 0;
        for (const ShellCall& call : s_calls)
            if (call.message == NIM_MODIFY && (call.data.uFlags & NIF_INFO))
                ++count;
        return count;
    };
    ASSERT_EQ(notices(), 1);
    for (const ShellCall& call : s_calls)
        if (call.data.uFlags & NIF_INFO) {
            EXPECT_NE(std::wstring(call.data.szInfo).find(L"F11"), std::wstring::npos)
                << "the notice names the combination";
            EXPECT_TRUE(call.data.dwInfoFlags & NIIF_NOSOUND);
        }
    // Renewed after waking and after unlocking: still failing, so no second notice.
    Send(WM_POWERBROADCAST, PBT_APMRESUMEAUTOMATIC);
    Send(WM_WTSSESSION_CHANGE, 0x8 /* WTS_SESSION_UNLOCK */);
    EXPECT_EQ(notices(), 1);
    // Let go elsewhere, the next renewal takes it.
    ::UnregisterHotKey(holder, 1);
    Send(WM_WTSSESSION_CHANGE, 0x8);
    EXPECT_TRUE(m_frame->Hotkeys().StatusOf(HotkeyModeSlot(2)).registered);
    EXPECT_FALSE(Free(ModeWord(2)));
    ::DestroyWindow(holder);
}

TEST_F(Keyboard, RenewedAfterWakingWhenTheSystemDroppedTheRegistration) {
    SetAll();
    CreateFrame();
    // As if the registration were lost while the machine slept.
    ::UnregisterHotKey(m_frame->m_hWnd, kHotkeyIdBase + kHotkeyPanelSlot);
    EXPECT_TRUE(Free(kPanelWord));
    Send(WM_POWERBROADCAST, PBT_APMRESUMESUSPEND);
    EXPECT_FALSE(Free(kPanelWord));
    ::UnregisterHotKey(m_frame->m_hWnd, kHotkeyIdBase + kHotkeyPanelSlot);
    Send(WM_WTSSESSION_CHANGE, 0x8 /* WTS_SESSION_UNLOCK */);
    EXPECT_FALSE(Free(kPanelWord));
}

TEST_F(Keyboard, TheUsersWindowKeepsTheKeyboardOrGetsItBackFromThePanel) {
    SetAll();
    SetEngineMode(0);
    CreateFrame();
    // Over the whole screen, so the panel must come above it to be seen.
    HWND mine = ::CreateWindowExW(0, L"STATIC", L"the user's window", WS_POPUP | WS_VISIBLE, 0, 0,
                                  ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN),
                                  nullptr, nullptr, nullptr, nullptr);
    ::SetForegroundWindow(mine);
    Pump();
    ASSERT_EQ(::GetForegroundWindow(), mine);

    // A mode shortcut shows the panel without taking the keyboard.
    Press(HotkeyModeSlot(2));
    Pump();
    EXPECT_EQ(EngineMode(), 2u);
    EXPECT_TRUE(::IsWindowVisible(Panel()));
    EXPECT_EQ(::GetForegroundWindow(), mine) << "a mode shortcut took the keyboard";
    RECT at{};
    ::GetWindowRect(m_frame->Panel().TileWindow(1), &at);
    const HWND seen = ::WindowFromPoint(POINT{(at.left + at.right) / 2, (at.top + at.bottom) / 2});
    EXPECT_TRUE(seen == Panel() || ::GetParent(seen) == Panel()) << "the panel is under it";

    // Held, the panel has it; Shift+Tab moves back; let go, the user's window has it again
    // while the panel stays up.
    Send(WM_APP_SET_MODE, kSetModeQuiet, 0);
    Pump();
    HoldAndShowPanel();
    MainDisplay& panel = m_frame->Panel();
    ASSERT_TRUE(panel.InKeyboardMode());
    EXPECT_EQ(::GetForegroundWindow(), Panel());
    EXPECT_EQ(panel.KeyboardTile(), 1);
    Key(WM_KEYDOWN, VK_RIGHT);
    Key(WM_KEYDOWN, VK_RIGHT);
    EXPECT_EQ(panel.KeyboardTile(), 3);
    g_foregroundGiven.clear();
    Release();
    EXPECT_EQ(EngineMode(), 3u);
    EXPECT_TRUE(::IsWindowVisible(Panel()));
    EXPECT_EQ(::GetForegroundWindow(), mine) << "the panel kept the keyboard after the set";
    EXPECT_EQ(g_foregroundGiven, std::vector<HWND>{mine});

    // Esc gives it back too. (Wine activates the window below a hidden panel anyway: the
    // panel's own call is what shows it gave the keyboard back.)
    HoldAndShowPanel();
    ASSERT_TRUE(panel.InKeyboardMode());
    g_foregroundGiven.clear();
    Key(WM_KEYDOWN, VK_ESCAPE);
    Pump();
    EXPECT_FALSE(::IsWindowVisible(Panel()));
    EXPECT_EQ(::GetForegroundWindow(), mine);
    EXPECT_EQ(g_foregroundGiven, std::vector<HWND>{mine}) << "Esc kept the keyboard";
    ::DestroyWindow(mine);
}

TEST_F(Keyboard, NoWindowTheUserCannotTypeInGetsTheKeyboardBack) {
    SetAll();
    SetEngineMode(0);
    CreateFrame();
    HWND hidden = ::CreateWindowExW(0, L"STATIC", L"hidden", WS_POPUP, 0, 0, 50, 50, nullptr,
                                    nullptr, nullptr, nullptr);
    struct Case {
        const char* name;
        HWND before;
    };
    // The frame is the foreground while the icon's menu is open, and it is hidden.
    const Case cases[] = {{"the program's frame", m_frame->m_hWnd}, {"a hidden window", hidden}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ::SetForegroundWindow(c.before);
        Pump();
        ASSERT_EQ(::GetForegroundWindow(), c.before);
        g_foregroundGiven.clear();
        HoldAndShowPanel();
        ASSERT_TRUE(m_frame->Panel().InKeyboardMode());
        Release();
        EXPECT_FALSE(m_frame->Panel().InKeyboardMode());
        EXPECT_EQ(g_foregroundGiven, std::vector<HWND>{}) << "given to a window nobody sees";
        // Esc, the other way the panel lets go.
        ::SetForegroundWindow(c.before);
        Pump();
        HoldAndShowPanel();
        Key(WM_KEYDOWN, VK_ESCAPE);
        Pump();
        EXPECT_EQ(g_foregroundGiven, std::vector<HWND>{});
        LetGoEverywhere();
    }
    ::DestroyWindow(hidden);
}

TEST_F(Keyboard, TheHoldEndsWhenTheModifiersAreFoundUpThoughNoKeyUpCame) {
    SetAll();
    SetEngineMode(0);
    CreateFrame();
    ExpectNoPanelTimer();
    HoldAndShowPanel();
    Key(WM_KEYDOWN, VK_RIGHT); // Picture selected
    // Let go in another window's focus, or on the secure desktop: no key-up reaches the panel.
    g_down[VK_CONTROL] = g_down[VK_MENU] = false;
    Pump(500);
    EXPECT_FALSE(m_frame->Panel().InKeyboardMode()) << "still held with every modifier up";
    EXPECT_EQ(EngineMode(), 2u) << "found up, as a release: the selected mode is set";
    EXPECT_TRUE(::IsWindowVisible(Panel()));
    ExpectNoPanelTimer();
}

TEST_F(Keyboard, TheHoldEndsWithoutAChangeWhenTheKeysCannotBeHeardAnyMore) {
    struct Case {
        const char* name;
        std::function<void()> end;
    };
    const Case cases[] = {
        {"switched off", [this] { Send(WM_APP_ENABLE, 0); }},
        {"the session locked", [this] { Send(WM_WTSSESSION_CHANGE, WTS_SESSION_LOCK); }},
        {"seconds without a key",
         [this] {
             HWND panel = Panel();
             // Its timer runs while held; its message ends the hold.
             EXPECT_TRUE(TimerRuns(panel, MainDisplay::kKeyIdleTimer));
             ::SendMessageW(panel, WM_TIMER, MainDisplay::kKeyIdleTimer, 0);
         }},
        {"keys read up while another desktop has the input",
         [this] {
             MainDisplay::SetInputDesktopForTesting(OtherDesktop);
             g_down[VK_CONTROL] = g_down[VK_MENU] = false;
             Pump(500);
             MainDisplay::SetInputDesktopForTesting(nullptr);
         }},
    };
    SetAll();
    SetEngineMode(0);
    CreateFrame();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HoldAndShowPanel();
        ASSERT_TRUE(m_frame->Panel().InKeyboardMode());
        Key(WM_KEYDOWN, VK_RIGHT);
        c.end();
        EXPECT_FALSE(m_frame->Panel().InKeyboardMode());
        EXPECT_FALSE(::IsWindowVisible(Panel()));
        ExpectNoPanelTimer();
        // Let go afterwards: nothing is set.
        LetGoEverywhere();
        EXPECT_EQ(EngineMode(), 0u);
        Send(WM_APP_ENABLE, 1);
        Pump();
    }
}

TEST_F(Keyboard, ShiftTurnsTabBackOnlyWhenItIsNotPartOfTheShortcut) {
    // Engine mode 0: the panel opens on Movie (1); one Tab.
    struct Case {
        const char* name;
        DWORD word;
        std::vector<UINT> held; // the shortcut's modifiers, and Shift when pressed with Tab
        int expectedTile;
    };
    const Case cases[] = {
        {"Tab under Ctrl+Alt", kPanelWord, {VK_CONTROL, VK_MENU}, 2},
        {"Shift+Tab under Ctrl+Alt", kPanelWord, {VK_CONTROL, VK_MENU, VK_SHIFT}, 0},
        {"Tab under Ctrl+Shift",
         ((HOTKEYF_CONTROL | HOTKEYF_SHIFT) << 8) | VK_F8,
         {VK_CONTROL, VK_SHIFT},
         2},
        {"Tab under Alt+Shift",
         ((HOTKEYF_ALT | HOTKEYF_SHIFT) << 8) | VK_F8,
         {VK_MENU, VK_SHIFT},
         2},
    };
    SetAll();
    SetEngineMode(0);
    CreateFrame();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteValue(HKEY_CURRENT_USER, kSettingPath, L"HotkeyPanel", c.word);
        m_frame->Hotkeys().Apply(false);
        for (UINT vk : c.held)
            g_down[vk] = true;
        Press(kHotkeyPanelSlot);
        Pump();
        ASSERT_TRUE(m_frame->Panel().InKeyboardMode());
        ASSERT_EQ(m_frame->Panel().KeyboardTile(), 1);
        Key(WM_KEYDOWN, VK_TAB);
        EXPECT_EQ(m_frame->Panel().KeyboardTile(), c.expectedTile);
        Key(WM_KEYDOWN, VK_ESCAPE);
        LetGoEverywhere();
    }
}

TEST_F(Keyboard, ThePanelIsAToolWindowSoItHasNoTaskbarButtonNorSwitcherEntry) {
    CreateFrame();
    const LONG_PTR exStyle = ::GetWindowLongPtrW(Panel(), GWL_EXSTYLE);
    EXPECT_EQ(exStyle & (WS_EX_TOOLWINDOW | WS_EX_APPWINDOW), WS_EX_TOOLWINDOW);
    EXPECT_EQ(::GetWindow(Panel(), GW_OWNER), nullptr);
}

// What the panel's shortcut did while the icon's menu was open, seen from inside its loop.
struct MenuHotkeyProbe {
    HWND frame = nullptr;
    MainDisplay* panel = nullptr;
    bool opened = false, held = true, menuStillOpen = false;
};
MenuHotkeyProbe* g_menuHotkeyProbe = nullptr;

HWND OpenMenuWindow() {
    HWND menu = ::FindWindowW(L"#32768", nullptr);
    return menu != nullptr && ::IsWindowVisible(menu) ? menu : nullptr;
}

void CALLBACK PressPanelShortcutInMenu(HWND, UINT, UINT_PTR id, DWORD) {
    if (OpenMenuWindow() == nullptr)
        return; // not painted yet
    ::KillTimer(nullptr, id);
    MenuHotkeyProbe& probe = *g_menuHotkeyProbe;
    probe.opened = true;
    ::SendMessageW(probe.frame, WM_HOTKEY, kHotkeyIdBase + kHotkeyPanelSlot, 0);
    PumpMessages(100);
    probe.held = probe.panel->InKeyboardMode();
    probe.menuStillOpen = OpenMenuWindow() != nullptr;
    ::EndMenu();
}

void CALLBACK EndLeftoverMenu(HWND, UINT, UINT_PTR id, DWORD) {
    ::KillTimer(nullptr, id);
    ::EndMenu();
}

TEST_F(Keyboard, ThePanelShortcutIsIgnoredWhileTheIconsMenuIsOpen) {
    SetAll();
    SetEngineMode(0);
    CreateFrame();
    g_down[VK_CONTROL] = g_down[VK_MENU] = true;
    MenuHotkeyProbe probe;
    probe.frame = m_frame->m_hWnd;
    probe.panel = &m_frame->Panel();
    g_menuHotkeyProbe = &probe;
    UINT_PTR timer = ::SetTimer(nullptr, 0, 100, PressPanelShortcutInMenu);
    UINT_PTR fallback = ::SetTimer(nullptr, 0, 5000, EndLeftoverMenu);
    Send(WM_APP_TRAY_NOTIFY, CTray::kIconId, WM_RBUTTONDOWN); // returns when the menu closes
    ::KillTimer(nullptr, timer);
    ::KillTimer(nullptr, fallback);
    g_menuHotkeyProbe = nullptr;
    ASSERT_TRUE(probe.opened);
    EXPECT_FALSE(probe.held) << "the panel was held under the menu";
    EXPECT_TRUE(probe.menuStillOpen);
    LetGoEverywhere();
    EXPECT_FALSE(::IsWindowVisible(Panel()));
    EXPECT_EQ(EngineMode(), 0u);
}

// What the open settings window found, read from inside its modal loop.
struct DialogProbe {
    HWND frame = nullptr;
    bool opened = false, panelFree = false, modeFree = false;
    DWORD modeAfterPress = 0;
    DWORD (*engineMode)() = nullptr;
};
DialogProbe* g_dialogProbe = nullptr;

void CALLBACK ProbeOpenDialog(HWND, UINT, UINT_PTR id, DWORD) {
    HWND dialog = ::FindWindowW(L"#32770", LoadResourceString(IDS_SETTINGS_CAPTION).c_str());
    if (dialog == nullptr)
        return; // not open yet
    ::KillTimer(nullptr, id);
    DialogProbe& probe = *g_dialogProbe;
    probe.opened = true;
    // A renewal while it is open (the machine woke) tries the combinations and lets them go.
    ::SendMessageW(probe.frame, WM_POWERBROADCAST, PBT_APMRESUMEAUTOMATIC, 0);
    probe.panelFree = Free(kPanelWord);
    probe.modeFree = Free(ModeWord(2));
    // A shortcut's message that reaches the frame anyway changes nothing.
    ::SendMessageW(probe.frame, WM_HOTKEY, kHotkeyIdBase + HotkeyModeSlot(2), 0);
    probe.modeAfterPress = probe.engineMode();
    ::PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
}

TEST_F(Keyboard, NothingIsHeldWhileTheSettingsWindowIsOpenSoItsFieldsTakeTheKeys) {
    SetAll();
    SetEngineMode(1);
    CreateFrame();
    ASSERT_FALSE(Free(kPanelWord));
    DialogProbe probe;
    probe.frame = m_frame->m_hWnd;
    probe.engineMode = &Keyboard::EngineMode;
    g_dialogProbe = &probe;
    UINT_PTR timer = ::SetTimer(nullptr, 0, 50, ProbeOpenDialog);
    Send(WM_COMMAND, ID_TRAY_SETTINGS); // returns when the window is closed
    ::KillTimer(nullptr, timer);
    g_dialogProbe = nullptr;
    ASSERT_TRUE(probe.opened);
    EXPECT_TRUE(probe.panelFree) << "the panel's combination was held under the window";
    EXPECT_TRUE(probe.modeFree);
    EXPECT_EQ(probe.modeAfterPress, 1u) << "a shortcut worked under the window";
    // Closed, every combination is held again.
    EXPECT_FALSE(Free(kPanelWord));
    EXPECT_FALSE(Free(ModeWord(2)));
}

std::vector<UINT> g_registeredModifiers;
BOOL WINAPI RecordRegistration(HWND window, int id, UINT modifiers, UINT vk) {
    g_registeredModifiers.push_back(modifiers);
    return ::RegisterHotKey(window, id, modifiers, vk);
}

TEST_F(Keyboard, EveryRegistrationAsksThatAHeldKeyNotRepeat) {
    // Wine ignores MOD_NOREPEAT; Windows sends one WM_HOTKEY per press with it.
    SetAll();
    g_registeredModifiers.clear();
    auto previous = CHotkeyService::SetRegisterHotKeyForTesting(RecordRegistration);
    CreateFrame();
    Send(WM_POWERBROADCAST, PBT_APMRESUMEAUTOMATIC);
    CHotkeyService::SetRegisterHotKeyForTesting(previous);
    ASSERT_EQ(g_registeredModifiers.size(), 2u * kHotkeySlotCount);
    for (UINT modifiers : g_registeredModifiers)
        EXPECT_EQ(modifiers, static_cast<UINT>(MOD_CONTROL | MOD_ALT | MOD_NOREPEAT));
}

} // namespace
} // namespace component
