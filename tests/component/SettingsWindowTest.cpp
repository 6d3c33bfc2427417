// The settings window and its shortcuts page on the real frame in this process, driven from
// inside the window's modal loop by a timer that takes one step per tick (so the loop handles
// what a step posted before the next looks), and the shortcuts' registration order and notice
// as the frame makes them.
#include "component/FrameFixture.h"

#include "engine/Hotkeys.h"
#include "settings/SettingsWindow.h"
#include "settings/ShortcutsPage.h"
#include "framework/String.h"
#include "protocol/Protocol.h"
#include "res/resource.h"

#include <commctrl.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace component {
namespace {

constexpr wchar_t kSettingPath[] = L"Software\\Pirwen\\Tavilo\\Setting";
constexpr wchar_t kPolicyPath[] = L"Software\\Policies\\Pirwen\\Tavilo";

// Combinations nothing else here holds.
constexpr DWORD kCtrlAlt = (HOTKEYF_CONTROL | HOTKEYF_ALT) << 8;
constexpr DWORD kF5 = kCtrlAlt | VK_F5;
constexpr DWORD kF6 = kCtrlAlt | VK_F6;
constexpr DWORD kF7 = kCtrlAlt | VK_F7;
constexpr DWORD kF8 = kCtrlAlt | VK_F8;

void WriteValue(HKEY root, const wchar_t* path, const wchar_t* name, DWORD word) {
    ::RegSetKeyValueW(root, path, name, REG_DWORD, &word, sizeof(word));
}
// The user's stored word of a slot; 0 when there is none.
DWORD UserValue(int slot) {
    DWORD value = 0, size = sizeof(value);
    if (::RegGetValueW(HKEY_CURRENT_USER, kSettingPath, HotkeyValueName(slot), RRF_RT_REG_DWORD,
                       nullptr, &value, &size) != ERROR_SUCCESS)
        return 0;
    return value;
}

// The settings window of a page, or of one of its controls.
HWND Root(HWND window) {
    return ::GetAncestor(window, GA_ROOT);
}
// The window's shortcuts page: its child dialog that holds the fields.
HWND ShortcutsPageOf(HWND window) {
    for (HWND child = ::FindWindowExW(window, nullptr, L"#32770", nullptr); child != nullptr;
         child = ::FindWindowExW(window, child, L"#32770", nullptr))
        if (::GetDlgItem(child, IDC_HOTKEY) != nullptr)
            return child;
    return nullptr;
}
HWND OpenSettingsWindow() {
    return ::FindWindowW(L"#32770", LoadResourceString(IDS_SETTINGS_CAPTION).c_str());
}

HWND Field(HWND dialog, int slot) {
    return ::GetDlgItem(dialog, IDC_HOTKEY + slot);
}
DWORD FieldWord(HWND dialog, int slot) {
    return static_cast<DWORD>(::SendMessageW(Field(dialog, slot), HKM_GETHOTKEY, 0, 0));
}
std::wstring Status(HWND dialog, int slot) {
    wchar_t text[256] = {};
    ::GetDlgItemTextW(dialog, IDC_HOTKEY_STATUS + slot, text, 256);
    return text;
}
std::wstring With(UINT id, const wchar_t* name) {
    std::wstring text = LoadResourceString(id);
    text.replace(text.find(L"%1"), 2, name);
    return text;
}

// The steps a test takes inside the open window, one per tick of a thread timer; each is
// given the shortcuts page.
struct DialogScript {
    std::vector<std::function<void(HWND dialog)>> steps;
    size_t next = 0;
    bool opened = false;
    bool inStep = false; // a step that runs a modal loop of its own gets no tick meanwhile
};
DialogScript* g_script = nullptr;

void CALLBACK StepDialog(HWND, UINT, UINT_PTR id, DWORD) {
    HWND window = OpenSettingsWindow();
    HWND page = window != nullptr ? ShortcutsPageOf(window) : nullptr;
    if (page == nullptr || g_script == nullptr || g_script->inStep)
        return; // not open yet, or inside a step
    g_script->opened = true;
    if (g_script->next < g_script->steps.size()) {
        g_script->inStep = true;
        g_script->steps[g_script->next++](page);
        g_script->inStep = false;
        return;
    }
    ::KillTimer(nullptr, id);
    ::PostMessageW(window, WM_COMMAND, IDCANCEL, 0); // whatever the steps left open
}

class ShortcutsPage : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        ClearValues();
    }
    void TearDown() override {
        FrameTest::TearDown();
        ClearValues();
    }
    static void ClearValues() {
        for (int slot = 0; slot < kHotkeySlotCount; ++slot)
            ::RegDeleteKeyValueW(HKEY_CURRENT_USER, kSettingPath, HotkeyValueName(slot));
        ::RegDeleteTreeW(HKEY_LOCAL_MACHINE, kPolicyPath);
    }
    // Opens the window from the menu's command and takes the steps; returns when it closed.
    void RunDialog(std::vector<std::function<void(HWND)>> steps) {
        DialogScript script{std::move(steps)};
        g_script = &script;
        UINT_PTR timer = ::SetTimer(nullptr, 0, 60, StepDialog);
        Send(WM_COMMAND, ID_TRAY_SETTINGS);
        ::KillTimer(nullptr, timer);
        g_script = nullptr;
        ASSERT_TRUE(script.opened) << "the window did not open";
        EXPECT_EQ(script.next, script.steps.size()) << "the window closed before every step";
    }
    static void PressOk(HWND page) { ::PostMessageW(Root(page), WM_COMMAND, IDOK, 0); }
    static void FocusField(HWND page, int slot) {
        ::SendMessageW(Root(page), WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(Field(page, slot)),
                       TRUE);
    }
    static void SetField(HWND dialog, int slot, DWORD word) {
        ::SendMessageW(Field(dialog, slot), HKM_SETHOTKEY, word, 0);
    }
    void PolicyChanged() { Send(WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>(L"Policy")); }
    int Notices() const {
        int count = 0;
        for (const ShellCall& call : s_calls)
            if (call.message == NIM_MODIFY && (call.data.uFlags & NIF_INFO))
                ++count;
        return count;
    }
};

TEST(HotkeySlotName, ALabelWithoutItsMnemonic) {
    const struct {
        const wchar_t* label;
        const wchar_t* name;
    } cases[] = {
        {L"&Show the mode panel", L"Show the mode panel"},
        {L"Modus&leiste anzeigen", L"Modusleiste anzeigen"},
        {L"\u30e2\u30fc\u30c9 \u30d1\u30cd\u30eb\u3092\u8868\u793a(&P)",
         L"\u30e2\u30fc\u30c9 \u30d1\u30cd\u30eb\u3092\u8868\u793a"},
        {L"Sound && &Vision", L"Sound & Vision"},
        {L"Movie", L"Movie"},
        {L"ends in &", L"ends in "},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HotkeySlotName(c.label), c.name) << testing::PrintToString(c.label);
}

TEST_F(ShortcutsPage, AltWithADigitOrALabelsLetterStaysInTheFieldThatHasTheFocus) {
    CreateFrame();
    int focusAfter[2] = {}; // the id of the control with the focus after each press
    auto altChar = [](HWND dialog, wchar_t ch) {
        HWND field = Field(dialog, 1);
        // As the keyboard gives Alt+3: the key, then the character it makes.
        ::PostMessageW(field, WM_SYSKEYDOWN, ch, (1L << 29) | 1);
        ::PostMessageW(field, WM_SYSCHAR, ch, (1L << 29) | 1);
    };
    RunDialog({
        [](HWND dialog) { FocusField(dialog, 1); },
        [&](HWND dialog) { altChar(dialog, L'3'); }, // the mnemonic of Picture's label
        [&](HWND dialog) {
            focusAfter[0] = ::GetDlgCtrlID(::GetFocus());
            FocusField(dialog, 1);
            altChar(dialog, L's'); // the panel's label, "&Show the mode panel"
        },
        [&](HWND) { focusAfter[1] = ::GetDlgCtrlID(::GetFocus()); },
    });
    for (int focus : focusAfter)
        EXPECT_EQ(focus, IDC_HOTKEY + 1) << "the focus moved to another field";
}

TEST_F(ShortcutsPage, AKeyAloneOrWithShiftAloneBecomesCtrlShiftInAField) {
    CreateFrame();
    struct Case {
        const char* what;
        bool shift;
        DWORD word;
    };
    const Case cases[] = {
        {"a key alone", false, ((HOTKEYF_CONTROL | HOTKEYF_SHIFT) << 8) | 'Q'},
        {"Shift alone", true, ((HOTKEYF_CONTROL | HOTKEYF_SHIFT) << 8) | 'Q'},
    };
    std::vector<DWORD> seen;
    RunDialog({[&](HWND dialog) {
        HWND field = Field(dialog, 2);
        ::SetFocus(field);
        for (const Case& c : cases) {
            // The field reads the modifiers from the thread's key state.
            BYTE state[256] = {};
            state[VK_SHIFT] = c.shift ? 0x80 : 0;
            ::SetKeyboardState(state);
            ::SendMessageW(field, WM_KEYDOWN, 'Q', 1);
            ::SendMessageW(field, WM_KEYUP, 'Q', static_cast<LPARAM>(0xC0000001));
            seen.push_back(FieldWord(dialog, 2));
            BYTE none[256] = {};
            ::SetKeyboardState(none);
        }
    }});
    ASSERT_EQ(seen.size(), std::size(cases));
    for (size_t i = 0; i < seen.size(); ++i)
        EXPECT_EQ(seen[i], cases[i].word) << cases[i].what;
}

TEST_F(ShortcutsPage, ARepeatedCombinationIsRefusedWithTheNameOfTheFieldItRepeats) {
    WriteValue(HKEY_LOCAL_MACHINE, kPolicyPath, L"HotkeyMode2", kF5); // Picture, the policy's
    CreateFrame();
    std::wstring policyStatus, ownStatus, typedStatus;
    bool stillOpen[2] = {};
    RunDialog({
        [&](HWND dialog) {
            // Typed: the repeat is named as soon as the second field has it.
            for (int slot : {1, 2}) {
                ::SetFocus(Field(dialog, slot));
                ::SendMessageW(Field(dialog, slot), WM_KEYDOWN, 'Q', 1);
                ::SendMessageW(Field(dialog, slot), WM_KEYUP, 'Q', static_cast<LPARAM>(0xC0000001));
            }
            typedStatus = Status(dialog, 2);
            SetField(dialog, 2, 0);
        },
        [](HWND dialog) {
            SetField(dialog, 1, kF5); // Normal: the administrator's combination for Picture
            PressOk(dialog);
        },
        [&](HWND dialog) {
            stillOpen[0] = ::IsWindowVisible(Root(dialog)) != FALSE;
            policyStatus = Status(dialog, 1);
            SetField(dialog, 1, kF6);
            SetField(dialog, 4, kF6); // Music: the same as Normal's field
            PressOk(dialog);
        },
        [&](HWND dialog) {
            stillOpen[1] = ::IsWindowVisible(Root(dialog)) != FALSE;
            ownStatus = Status(dialog, 4);
        },
    });
    EXPECT_TRUE(stillOpen[0]);
    EXPECT_TRUE(stillOpen[1]);
    EXPECT_EQ(typedStatus, With(IDS_HOTKEYS_SAME_AS, L"Normal"));
    EXPECT_EQ(policyStatus, With(IDS_HOTKEYS_SAME_AS_POLICY, L"Picture"));
    EXPECT_EQ(ownStatus, With(IDS_HOTKEYS_SAME_AS, L"Normal"));
    for (int slot = 0; slot < kHotkeySlotCount; ++slot)
        EXPECT_EQ(UserValue(slot), 0u) << "a refused OK wrote slot " << slot;
}

TEST_F(ShortcutsPage,
       TheAdministratorsCombinationsAreRegisteredFirstAndARepeatIsNotBlamedOnOthers) {
    // Read in slot order, the user's panel value would take Music's from the policy.
    WriteValue(HKEY_CURRENT_USER, kSettingPath, L"HotkeyPanel", kF7);
    WriteValue(HKEY_LOCAL_MACHINE, kPolicyPath, L"HotkeyMode3", kF7);
    // Two of the user's own fields with one combination (written by hand, not by the dialog).
    WriteValue(HKEY_CURRENT_USER, kSettingPath, L"HotkeyMode0", kF6);
    WriteValue(HKEY_CURRENT_USER, kSettingPath, L"HotkeyMode1", kF6);
    CreateFrame();
    const auto& policy = m_frame->Hotkeys().StatusOf(HotkeyModeSlot(3));
    EXPECT_TRUE(policy.registered) << "the administrator's combination went to the user's field";
    EXPECT_EQ(policy.error, 0u);
    const auto& panel = m_frame->Hotkeys().StatusOf(kHotkeyPanelSlot);
    EXPECT_FALSE(panel.registered);
    EXPECT_EQ(panel.repeats, HotkeyModeSlot(3));
    EXPECT_EQ(panel.error, 0u) << "a repeat is not another program's";
    EXPECT_TRUE(m_frame->Hotkeys().StatusOf(HotkeyModeSlot(0)).registered);
    EXPECT_EQ(m_frame->Hotkeys().StatusOf(HotkeyModeSlot(1)).repeats, HotkeyModeSlot(0));
    EXPECT_EQ(m_frame->Hotkeys().StatusOf(HotkeyModeSlot(1)).error, 0u);
    EXPECT_EQ(Notices(), 0) << "no other program holds any of them";

    // The dialog says which each repeats.
    std::wstring statuses[kHotkeySlotCount];
    RunDialog({[&](HWND dialog) {
        for (int slot = 0; slot < kHotkeySlotCount; ++slot)
            statuses[slot] = Status(dialog, slot);
    }});
    EXPECT_EQ(statuses[kHotkeyPanelSlot], With(IDS_HOTKEYS_SAME_AS_POLICY, L"Music"));
    EXPECT_EQ(statuses[HotkeyModeSlot(1)], With(IDS_HOTKEYS_SAME_AS, L"Normal"));
    EXPECT_EQ(statuses[HotkeyModeSlot(0)], L"");
    EXPECT_EQ(statuses[HotkeyModeSlot(3)], LoadResourceString(IDS_HOTKEYS_BY_POLICY));
}

TEST_F(ShortcutsPage, APolicyThatComesOrGoesWhileItIsOpenIsShownAndItsFieldNeverWritten) {
    WriteValue(HKEY_CURRENT_USER, kSettingPath, L"HotkeyMode1", kF5);
    CreateFrame();
    struct Seen {
        BOOL enabled = TRUE;
        DWORD word = 0;
        std::wstring status;
    } arrived, gone;
    bool openAfterOk = false;
    RunDialog({
        [&](HWND) {
            // A Group Policy refresh takes Movie's field.
            WriteValue(HKEY_LOCAL_MACHINE, kPolicyPath, L"HotkeyMode1", kF6);
            PolicyChanged();
        },
        [&](HWND dialog) {
            arrived = {::IsWindowEnabled(Field(dialog, 2)), FieldWord(dialog, 2),
                       Status(dialog, 2)};
            ::RegDeleteKeyValueW(HKEY_LOCAL_MACHINE, kPolicyPath, L"HotkeyMode1");
            PolicyChanged();
        },
        [&](HWND dialog) {
            gone = {::IsWindowEnabled(Field(dialog, 2)), FieldWord(dialog, 2), Status(dialog, 2)};
            // Set with nothing announced: OK must not write the field the policy now holds.
            WriteValue(HKEY_LOCAL_MACHINE, kPolicyPath, L"HotkeyMode0", 0);
            SetField(dialog, 1, kF7);
            PressOk(dialog);
        },
        [&](HWND dialog) { openAfterOk = ::IsWindowVisible(Root(dialog)) != FALSE; },
    });
    EXPECT_FALSE(arrived.enabled);
    EXPECT_EQ(arrived.word, kF6);
    EXPECT_EQ(arrived.status, LoadResourceString(IDS_HOTKEYS_BY_POLICY));
    EXPECT_TRUE(gone.enabled);
    EXPECT_EQ(gone.word, kF5) << "the user's own value is shown again";
    EXPECT_EQ(gone.status, L"");
    EXPECT_TRUE(openAfterOk) << "the dialog must show the policy before anything is saved";
    EXPECT_EQ(UserValue(HotkeyModeSlot(0)), 0u) << "OK wrote a field the policy holds";
    EXPECT_TRUE(m_frame->Hotkeys().StatusOf(HotkeyModeSlot(0)).byPolicy);
}

TEST_F(ShortcutsPage, AWindowsKeyCombinationIsWrittenOutBesideItsFieldAndKeptOnOk) {
    constexpr DWORD kWinShiftM = kHotkeyWin | (HOTKEYF_SHIFT << 8) | 'M';
    WriteValue(HKEY_CURRENT_USER, kSettingPath, L"HotkeyMode3", kWinShiftM);
    CreateFrame();
    std::wstring status, plainStatus;
    RunDialog({[&](HWND dialog) {
        status = Status(dialog, HotkeyModeSlot(3));
        plainStatus = Status(dialog, HotkeyModeSlot(2));
        // Enter in that field, through the dialog's loop: OK, with the field as it was.
        HWND field = Field(dialog, HotkeyModeSlot(3));
        ::SetFocus(field);
        const LPARAM scan = static_cast<LPARAM>(::MapVirtualKeyW(VK_RETURN, MAPVK_VK_TO_VSC)) << 16;
        ::PostMessageW(field, WM_KEYDOWN, VK_RETURN, scan | 1);
    }});
    // The name the keyboard layout gives the left Windows key (E0 5B).
    wchar_t winName[64] = {};
    ::GetKeyNameTextW((0x5BL << 16) | (1L << 24), winName, 64);
    ASSERT_NE(winName[0], L'\0');
    EXPECT_NE(status.find(winName), std::wstring::npos) << testing::PrintToString(status);
    EXPECT_NE(status.find(L"M"), std::wstring::npos);
    EXPECT_EQ(plainStatus, L"");
    EXPECT_EQ(UserValue(HotkeyModeSlot(3)), kWinShiftM) << "OK lost the Windows key";
}

TEST_F(ShortcutsPage, AnAcceptedOkWritesNoFieldThePolicyHoldsAndTakesATypedWindowsKeyAway) {
    // Held by the policy from the start: the dialog shows it greyed and OK must leave the
    // user's own value of it alone.
    WriteValue(HKEY_LOCAL_MACHINE, kPolicyPath, L"HotkeyMode1", kF6);
    // Win+Ctrl+Shift+M, which the field shows as Ctrl+Shift+M.
    constexpr DWORD kWinCtrlShiftM = kHotkeyWin | ((HOTKEYF_CONTROL | HOTKEYF_SHIFT) << 8) | 'M';
    WriteValue(HKEY_CURRENT_USER, kSettingPath, L"HotkeyMode3", kWinCtrlShiftM);
    CreateFrame();
    RunDialog({
        [](HWND dialog) {
            SetField(dialog, HotkeyModeSlot(0), kF5);
            // Ctrl+Shift+M typed again in Music's field, through the dialog's loop as a key
            // comes: the same keys, without the Windows key.
            HWND field = Field(dialog, HotkeyModeSlot(3));
            ::SetFocus(field);
            BYTE state[256] = {};
            state[VK_CONTROL] = state[VK_SHIFT] = 0x80;
            ::SetKeyboardState(state);
            const LPARAM scan = static_cast<LPARAM>(::MapVirtualKeyW('M', MAPVK_VK_TO_VSC)) << 16;
            ::PostMessageW(field, WM_KEYDOWN, 'M', scan | 1);
            ::PostMessageW(field, WM_KEYUP, 'M', scan | static_cast<LPARAM>(0xC0000001));
        },
        [](HWND dialog) {
            BYTE none[256] = {};
            ::SetKeyboardState(none);
            PressOk(dialog);
        },
    });
    EXPECT_EQ(UserValue(HotkeyModeSlot(0)), kF5);
    EXPECT_EQ(UserValue(HotkeyModeSlot(1)), 0u) << "OK wrote the field the policy holds";
    EXPECT_EQ(UserValue(HotkeyModeSlot(3)), ((HOTKEYF_CONTROL | HOTKEYF_SHIFT) << 8) | DWORD{'M'})
        << "the Windows key stayed though the combination was typed without it";
}

// What the open menu showed while the administrator's values changed.
struct MenuTextProbe {
    HWND frame = nullptr;
    HMENU menu = nullptr;
    bool opened = false;
    std::wstring whileOpen;
};
MenuTextProbe* g_menuTextProbe = nullptr;

std::wstring MovieItemText(HMENU menu) {
    wchar_t text[128] = {};
    ::GetMenuStringW(::GetSubMenu(menu, 0), ID_MODE_MOVIE, text, 128, MF_BYCOMMAND);
    return text;
}

void CALLBACK ChangePolicyUnderTheMenu(HWND, UINT, UINT_PTR id, DWORD) {
    HWND menu = ::FindWindowW(L"#32768", nullptr);
    if (menu == nullptr || !::IsWindowVisible(menu))
        return; // not painted yet
    ::KillTimer(nullptr, id);
    MenuTextProbe& probe = *g_menuTextProbe;
    probe.opened = true;
    WriteValue(HKEY_LOCAL_MACHINE, kPolicyPath, L"HotkeyMode1", kF6);
    ::SendMessageW(probe.frame, WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>(L"Policy"));
    probe.whileOpen = MovieItemText(probe.menu);
    ::EndMenu();
}

TEST_F(ShortcutsPage, AShortcutThatChangesWhileTheMenuIsOpenReachesItsItemOnceItHasClosed) {
    CreateFrame();
    MenuTextProbe probe;
    probe.frame = m_frame->m_hWnd;
    probe.menu = m_frame->TrayMenu();
    g_menuTextProbe = &probe;
    UINT_PTR timer = ::SetTimer(nullptr, 0, 100, ChangePolicyUnderTheMenu);
    Send(WM_APP_TRAY_NOTIFY, CTray::kIconId, WM_RBUTTONDOWN); // returns when the menu closes
    ::KillTimer(nullptr, timer);
    g_menuTextProbe = nullptr;
    ASSERT_TRUE(probe.opened);
    // Measured without a shortcut, the open item keeps its text: a longer one would be cut.
    EXPECT_EQ(probe.whileOpen, LoadResourceString(IDS_MODE_MOVIE));
    const std::wstring after = MovieItemText(m_frame->TrayMenu());
    const size_t tab = after.find(L'\t');
    ASSERT_NE(tab, std::wstring::npos) << testing::PrintToString(after);
    EXPECT_NE(after.find(L"F6", tab), std::wstring::npos) << testing::PrintToString(after);
}

TEST_F(ShortcutsPage, ANoticeTheShellCouldNotTakeAtStartIsShownWhenTheIconArrives) {
    // Held by a window of this test: the frame's registration fails.
    HWND holder = ::CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                    nullptr, nullptr);
    ASSERT_TRUE(::RegisterHotKey(holder, 1, MOD_CONTROL | MOD_ALT, VK_F7));
    WriteValue(HKEY_CURRENT_USER, kSettingPath, L"HotkeyMode2", kF7);
    // Early in a logon: no notification area yet.
    s_answer[NIM_ADD] = s_answer[NIM_MODIFY] = FALSE;
    CreateFrame();
    s_answer[NIM_ADD] = s_answer[NIM_MODIFY] = TRUE;
    s_calls.clear();
    Send(CMainFrame::TaskbarCreatedMessage());
    EXPECT_EQ(Notices(), 1) << "the notice was lost";
    for (const ShellCall& call : s_calls) {
        if (call.data.uFlags & NIF_INFO) {
            EXPECT_NE(std::wstring(call.data.szInfo).find(L"F7"), std::wstring::npos);
        }
    }
    // Shown once: the shell's next restart shows no second one.
    Send(CMainFrame::TaskbarCreatedMessage());
    EXPECT_EQ(Notices(), 1);
    ::DestroyWindow(holder);
}

// ---- the window itself, on pages that only count what they are asked ----------------------

// A page that answers OK as a test tells it, on the shortcuts page's template.
class CountingPage : public CSettingsPage {
public:
    explicit CountingPage(const wchar_t* title)
        : CSettingsPage(IDD_SHORTCUTS_PAGE), m_title(title) {}
    CString Title() const override { return m_title; }
    bool Validate() override {
        ++validated;
        if (!valid)
            FocusControlWhenShown(::GetDlgItem(m_hWnd, IDC_HOTKEY + 3));
        return valid;
    }
    bool Apply() override {
        ++applied;
        return applies;
    }
    bool valid = true, applies = true;
    int validated = 0, applied = 0;

private:
    CString m_title;
};

struct WindowScript {
    CSettingsWindow* window = nullptr;
    std::vector<std::function<void(CSettingsWindow&)>> steps;
    size_t next = 0;
};
WindowScript* g_windowScript = nullptr;

void CALLBACK StepWindow(HWND, UINT, UINT_PTR id, DWORD) {
    WindowScript& script = *g_windowScript;
    if (script.window->GetSafeHwnd() == nullptr)
        return; // not open yet
    if (script.next < script.steps.size()) {
        script.steps[script.next++](*script.window);
        return;
    }
    ::KillTimer(nullptr, id);
    ::PostMessageW(script.window->GetSafeHwnd(), WM_COMMAND, IDCANCEL, 0);
}

class SettingsWindow : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(CShortcutsPage::RegisterHotkeyControl()); }
    // Three pages "A", "B" and "C", kept for the test to look at.
    CSettingsWindow& MakeWindow() {
        for (const wchar_t* title : {L"A", L"B", L"C"}) {
            auto page = std::make_unique<CountingPage>(title);
            m_pages.push_back(page.get());
            m_window.AddPage(std::move(page));
        }
        return m_window;
    }
    INT_PTR Run(std::vector<std::function<void(CSettingsWindow&)>> steps) {
        WindowScript script{&m_window, std::move(steps)};
        g_windowScript = &script;
        UINT_PTR timer = ::SetTimer(nullptr, 0, 60, StepWindow);
        const INT_PTR result = m_window.DoModal();
        ::KillTimer(nullptr, timer);
        g_windowScript = nullptr;
        EXPECT_EQ(script.next, script.steps.size()) << "the window closed before every step";
        return result;
    }
    // The key pressed where the focus is, with Ctrl (and Shift) held in the thread's state.
    static void PressWithCtrl(UINT vk, bool shift = false) {
        BYTE state[256] = {};
        state[VK_CONTROL] = 0x80;
        state[VK_SHIFT] = shift ? 0x80 : 0;
        ::SetKeyboardState(state);
        const LPARAM scan = static_cast<LPARAM>(::MapVirtualKeyW(vk, MAPVK_VK_TO_VSC)) << 16;
        ::PostMessageW(::GetFocus(), WM_KEYDOWN, vk, scan | 1);
    }
    static void Press(UINT vk) {
        BYTE none[256] = {};
        ::SetKeyboardState(none);
        const LPARAM scan = static_cast<LPARAM>(::MapVirtualKeyW(vk, MAPVK_VK_TO_VSC)) << 16;
        ::PostMessageW(::GetFocus(), WM_KEYDOWN, vk, scan | 1);
    }
    // The page shown, by the pages' windows (-1: none, -2: more than one).
    int ShownPage() const {
        int shown = -1;
        for (size_t i = 0; i < m_pages.size(); ++i)
            if (::IsWindowVisible(m_pages[i]->GetSafeHwnd()))
                shown = shown == -1 ? static_cast<int>(i) : -2;
        return shown;
    }
    HWND Tabs() const { return ::GetDlgItem(m_window.GetSafeHwnd(), IDC_SETTINGS_TABS); }

    CSettingsWindow m_window;
    std::vector<CountingPage*> m_pages;
};

TEST_F(SettingsWindow, CtrlTabAndCtrlPageDownSwitchPagesBothWaysAndRoundTheEnds) {
    MakeWindow();
    struct KeyPress {
        const char* what;
        UINT vk;
        bool shift;
        int expected;
    };
    // From the tabs, whose selection follows.
    const KeyPress presses[] = {
        {"Ctrl+Tab", VK_TAB, false, 1},
        {"Ctrl+Tab", VK_TAB, false, 2},
        {"Ctrl+Tab round the end", VK_TAB, false, 0},
        {"Ctrl+Shift+Tab round the start", VK_TAB, true, 2},
        {"Ctrl+PageUp", VK_PRIOR, false, 1},
        {"Ctrl+PageDown", VK_NEXT, false, 2},
    };
    std::vector<std::function<void(CSettingsWindow&)>> steps;
    std::vector<int> shown, selectedTab;
    steps.push_back([this](CSettingsWindow&) { ::SetFocus(Tabs()); });
    for (const KeyPress& press : presses) {
        steps.push_back([press](CSettingsWindow&) { PressWithCtrl(press.vk, press.shift); });
        steps.push_back([&, this](CSettingsWindow&) {
            shown.push_back(ShownPage());
            selectedTab.push_back(static_cast<int>(::SendMessageW(Tabs(), TCM_GETCURSEL, 0, 0)));
        });
    }
    // In a hot-key field Ctrl+PageDown is a combination to record, not a change of page;
    // Ctrl+Tab still switches, and the keyboard goes on into the page now shown.
    HWND fieldFocused = nullptr;
    int shownAfterFieldPageDown = -1, shownAfterFieldTab = -1;
    steps.push_back([&](CSettingsWindow& window) {
        ASSERT_EQ(window.SelectedPage(), 2);
        ::SetFocus(::GetDlgItem(m_pages[2]->GetSafeHwnd(), IDC_HOTKEY));
        PressWithCtrl(VK_NEXT);
    });
    steps.push_back([&](CSettingsWindow&) {
        shownAfterFieldPageDown = ShownPage();
        PressWithCtrl(VK_TAB);
    });
    steps.push_back([&](CSettingsWindow&) {
        shownAfterFieldTab = ShownPage();
        fieldFocused = ::GetParent(::GetFocus()) == m_pages[0]->GetSafeHwnd() &&
                               m_pages[0]->GetSafeHwnd() != nullptr
                           ? ::GetFocus()
                           : nullptr;
        Press(VK_CONTROL); // the state let go
    });
    Run(std::move(steps));
    ASSERT_EQ(shown.size(), std::size(presses));
    for (size_t i = 0; i < shown.size(); ++i) {
        SCOPED_TRACE(presses[i].what);
        EXPECT_EQ(shown[i], presses[i].expected);
        EXPECT_EQ(selectedTab[i], presses[i].expected);
    }
    EXPECT_EQ(shownAfterFieldPageDown, 2) << "Ctrl+PageDown in a hot-key field changed the page";
    EXPECT_EQ(shownAfterFieldTab, 0);
    EXPECT_NE(fieldFocused, nullptr) << "the focus did not go on into the page shown";
}

TEST_F(SettingsWindow, IsSizedFromItsPagesTemplateWithThePageInsideTheTabsAndTheButtonsBelow) {
    MakeWindow();
    struct Placed {
        RECT window{}, tabs{}, display{}, page{}, ok{}, cancel{};
        SIZE pageTemplate{};
    } seen;
    auto rectIn = [](HWND control, HWND window) {
        RECT rect{};
        ::GetWindowRect(control, &rect);
        ::MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&rect), 2);
        return rect;
    };
    Run({[&](CSettingsWindow& window) {
        HWND hwnd = window.GetSafeHwnd();
        ::GetClientRect(hwnd, &seen.window);
        seen.tabs = rectIn(Tabs(), hwnd);
        seen.display = seen.tabs;
        ::SendMessageW(Tabs(), TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&seen.display));
        seen.page = rectIn(m_pages[0]->GetSafeHwnd(), hwnd);
        seen.ok = rectIn(::GetDlgItem(hwnd, IDOK), hwnd);
        seen.cancel = rectIn(::GetDlgItem(hwnd, IDCANCEL), hwnd);
        // The page's template (445 x 110 dialog units) in the page's own font.
        RECT units{0, 0, 445, 110};
        ::MapDialogRect(m_pages[0]->GetSafeHwnd(), &units);
        seen.pageTemplate = {units.right, units.bottom};
    }});
    SCOPED_TRACE(testing::Message() << "at " << TestDpi() << " dots per inch");
    EXPECT_GE(seen.page.right - seen.page.left, seen.pageTemplate.cx) << "the page is cut";
    EXPECT_GE(seen.page.bottom - seen.page.top, seen.pageTemplate.cy) << "the page is cut";
    // The page over the tabs' display area, inside the tabs; the tabs inside the window.
    EXPECT_GE(seen.page.left, seen.display.left);
    EXPECT_GE(seen.page.top, seen.display.top);
    EXPECT_LE(seen.page.right, seen.display.right);
    EXPECT_LE(seen.page.bottom, seen.display.bottom);
    EXPECT_GT(seen.tabs.left, 0);
    EXPECT_LT(seen.tabs.right, seen.window.right);
    // OK before Cancel, both below the tabs and inside the window.
    for (const RECT& button : {seen.ok, seen.cancel}) {
        EXPECT_GT(button.top, seen.tabs.bottom);
        EXPECT_LT(button.bottom, seen.window.bottom);
        EXPECT_LE(button.right, seen.window.right);
    }
    EXPECT_LT(seen.ok.right, seen.cancel.left);
}

TEST_F(SettingsWindow, CtrlTabInAHotKeyFieldLeavesItsCombinationAsItWas) {
    MakeWindow();
    constexpr DWORD kCtrlAltF5 = ((HOTKEYF_CONTROL | HOTKEYF_ALT) << 8) | VK_F5;
    // The keys through the window's loop as the keyboard gives them: Ctrl down (the field
    // shows "Ctrl + "), Tab down, Tab up, Ctrl up (which would leave the field at None).
    auto key = [](UINT message, UINT vk, bool ctrl) {
        BYTE state[256] = {};
        state[VK_CONTROL] = ctrl ? 0x80 : 0;
        ::SetKeyboardState(state);
        const LPARAM scan = static_cast<LPARAM>(::MapVirtualKeyW(vk, MAPVK_VK_TO_VSC)) << 16;
        const LPARAM up = message == WM_KEYUP ? static_cast<LPARAM>(0xC0000000) : 0;
        ::PostMessageW(::GetFocus(), message, vk, scan | up | 1);
    };
    HWND field = nullptr, other = nullptr;
    LRESULT kept = -1, otherAfter = -1;
    int shown = -1;
    Run({
        [&](CSettingsWindow&) {
            field = ::GetDlgItem(m_pages[0]->GetSafeHwnd(), IDC_HOTKEY + 2);
            other = ::GetDlgItem(m_pages[1]->GetSafeHwnd(), IDC_HOTKEY);
            ::SendMessageW(field, HKM_SETHOTKEY, kCtrlAltF5, 0);
            ::SetFocus(field);
            key(WM_KEYDOWN, VK_CONTROL, true);
        },
        [&](CSettingsWindow&) { key(WM_KEYDOWN, VK_TAB, true); },
        [&](CSettingsWindow&) {
            key(WM_KEYUP, VK_TAB, true);
            key(WM_KEYUP, VK_CONTROL, false);
        },
        [&](CSettingsWindow&) {
            kept = ::SendMessageW(field, HKM_GETHOTKEY, 0, 0);
            otherAfter = ::SendMessageW(other, HKM_GETHOTKEY, 0, 0);
            shown = ShownPage();
        },
    });
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(kept, static_cast<LRESULT>(kCtrlAltF5)) << "Ctrl+Tab changed the field it left";
    EXPECT_EQ(otherAfter, 0) << "the release of Ctrl reached the field the focus went to";
}

TEST_F(SettingsWindow, TabWalksFromTheTabsIntoThePageAndOutToOkAndCancel) {
    MakeWindow();
    std::vector<int> ids;
    std::vector<HWND> parents;
    HWND firstPage = nullptr;
    std::vector<std::function<void(CSettingsWindow&)>> steps;
    steps.push_back([&, this](CSettingsWindow&) {
        firstPage = m_pages[0]->GetSafeHwnd();
        ::SetFocus(Tabs());
    });
    // The tabs, the page's five fields, OK, Cancel, and round to the tabs.
    for (int i = 0; i < 8; ++i) {
        steps.push_back([](CSettingsWindow&) { Press(VK_TAB); });
        steps.push_back([&](CSettingsWindow&) {
            ids.push_back(::GetDlgCtrlID(::GetFocus()));
            parents.push_back(::GetParent(::GetFocus()));
        });
    }
    Run(std::move(steps));
    const int expected[] = {IDC_HOTKEY,     IDC_HOTKEY + 1, IDC_HOTKEY + 2, IDC_HOTKEY + 3,
                            IDC_HOTKEY + 4, IDOK,           IDCANCEL,       IDC_SETTINGS_TABS};
    ASSERT_EQ(ids.size(), std::size(expected));
    for (size_t i = 0; i < ids.size(); ++i) {
        EXPECT_EQ(ids[i], expected[i]) << "press " << i + 1;
        if (i < 5) {
            EXPECT_EQ(parents[i], firstPage) << "press " << i + 1;
        }
    }
}

TEST_F(SettingsWindow, ARefusalKeepsTheWindowOnThatPageAndAFailedApplyCostsNoOtherPageItsChanges) {
    MakeWindow();
    m_pages[1]->valid = false;
    struct Seen {
        BOOL open = FALSE;
        int shown = -1;
        HWND focus = nullptr;
    } refused, notApplied;
    HWND named = nullptr; // the field the refusing page named
    const INT_PTR result = Run({
        [](CSettingsWindow& window) {
            window.SelectPage(2);
            ::PostMessageW(window.GetSafeHwnd(), WM_COMMAND, IDOK, 0);
        },
        [&](CSettingsWindow& window) {
            refused = {::IsWindowVisible(window.GetSafeHwnd()), ShownPage(), ::GetFocus()};
            named = ::GetDlgItem(m_pages[1]->GetSafeHwnd(), IDC_HOTKEY + 3);
            // Valid now, but the first page cannot apply what it holds.
            m_pages[1]->valid = true;
            m_pages[0]->applies = false;
            ::PostMessageW(window.GetSafeHwnd(), WM_COMMAND, IDOK, 0);
        },
        [&](CSettingsWindow& window) {
            notApplied = {::IsWindowVisible(window.GetSafeHwnd()), ShownPage(), nullptr};
            m_pages[0]->applies = true;
            ::PostMessageW(window.GetSafeHwnd(), WM_COMMAND, IDOK, 0);
        },
    });
    EXPECT_TRUE(refused.open);
    EXPECT_EQ(refused.shown, 1) << "the refusing page is not the one shown";
    ASSERT_NE(named, nullptr);
    EXPECT_EQ(refused.focus, named) << "the focus is not on the field the page named";
    EXPECT_TRUE(notApplied.open);
    EXPECT_EQ(notApplied.shown, 0);
    EXPECT_EQ(result, IDOK);
    // The first OK asked every page up to the refusing one and applied none; the second
    // applied every page although the first failed, and stayed open on that one; the third
    // applied every page again and closed.
    EXPECT_EQ(m_pages[0]->applied, 2);
    EXPECT_EQ(m_pages[1]->applied, 2) << "a page after a failing one kept nothing";
    EXPECT_EQ(m_pages[2]->applied, 2) << "a page after a failing one kept nothing";
    EXPECT_EQ(m_pages[2]->validated, 2) << "a page after the refusing one was asked";
}

TEST_F(ShortcutsPage, EscAndCancelCloseTheWindowWritingNothing) {
    CreateFrame();
    for (const char* how : {"Esc in a field", "the Cancel button"}) {
        SCOPED_TRACE(how);
        const bool esc = how[0] == 'E';
        bool closed = false;
        RunDialog({[&](HWND page) {
            SetField(page, HotkeyModeSlot(1), kF5);
            ::SetFocus(Field(page, HotkeyModeSlot(1)));
            if (esc) {
                const LPARAM scan = static_cast<LPARAM>(::MapVirtualKeyW(VK_ESCAPE, 0)) << 16;
                ::PostMessageW(::GetFocus(), WM_KEYDOWN, VK_ESCAPE, scan | 1);
            } else {
                ::PostMessageW(Root(page), WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                               reinterpret_cast<LPARAM>(::GetDlgItem(Root(page), IDCANCEL)));
            }
            closed = true;
        }});
        EXPECT_TRUE(closed);
        EXPECT_EQ(OpenSettingsWindow(), nullptr);
        EXPECT_EQ(UserValue(HotkeyModeSlot(1)), 0u) << "closed without OK, a field was written";
        EXPECT_EQ(m_frame->Hotkeys().StatusOf(HotkeyModeSlot(1)).word, 0u);
    }
}

// The menu's window holds both pages, in this order, and OK has the automatic modes' page keep
// what it holds as well as the shortcuts': the switch cleared there is the user's AutoSwitch.
// A shortcut another program held before the window opened (and it said so beside its field)
// keeps neither the window open nor the other page from keeping its changes; one typed in that
// another program holds keeps the window open once, on its field, and still costs the other
// page nothing.
TEST_F(ShortcutsPage, TheMenusWindowHasTheShortcutsThenTheAutomaticModesAndOkKeepsBoth) {
    HWND holder = ::CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                    nullptr, nullptr);
    ASSERT_TRUE(::RegisterHotKey(holder, 1, MOD_CONTROL | MOD_ALT, VK_F7));
    ASSERT_TRUE(::RegisterHotKey(holder, 2, MOD_CONTROL | MOD_ALT, VK_F8));
    WriteValue(HKEY_CURRENT_USER, kSettingPath, L"HotkeyMode2", kF7);
    CreateFrame();
    ::RegDeleteKeyValueW(HKEY_CURRENT_USER, kSettingPath, L"AutoSwitch");
    HWND autoPage = nullptr;
    bool stillOpen = true, openOnNewlyHeld = false;
    std::optional<DWORD> autoSwitchOnFirstOk;
    HWND focusOnFirstOk = nullptr, newlyHeldField = nullptr;
    RunDialog({[&](HWND page) {
                   HWND tabs = ::GetDlgItem(Root(page), IDC_SETTINGS_TABS);
                   ASSERT_EQ(::SendMessageW(tabs, TCM_GETITEMCOUNT, 0, 0), 2);
                   wchar_t title[128] = {};
                   TCITEMW item{};
                   item.mask = TCIF_TEXT;
                   item.pszText = title;
                   item.cchTextMax = 128;
                   ::SendMessageW(tabs, TCM_GETITEMW, 1, reinterpret_cast<LPARAM>(&item));
                   EXPECT_EQ(std::wstring(title), LoadResourceString(IDS_AUTO_TITLE));
                   for (HWND child = ::FindWindowExW(Root(page), nullptr, L"#32770", nullptr);
                        child != nullptr;
                        child = ::FindWindowExW(Root(page), child, L"#32770", nullptr))
                       if (::GetDlgItem(child, IDC_AUTO_SWITCH) != nullptr)
                           autoPage = child;
                   ASSERT_NE(autoPage, nullptr);
                   EXPECT_FALSE(::IsWindowVisible(autoPage)) << "the shortcuts come first";
                   // Ctrl+Tab from the shortcuts' first field.
                   FocusField(page, 0);
               },
               [&](HWND) {
                   BYTE state[256] = {};
                   state[VK_CONTROL] = 0x80;
                   ::SetKeyboardState(state);
                   const LPARAM scan = static_cast<LPARAM>(::MapVirtualKeyW(VK_TAB, 0)) << 16;
                   ::PostMessageW(::GetFocus(), WM_KEYDOWN, VK_TAB, scan | 1);
               },
               [&](HWND page) {
                   BYTE none[256] = {};
                   ::SetKeyboardState(none);
                   ASSERT_TRUE(::IsWindowVisible(autoPage));
                   HWND check = ::GetDlgItem(autoPage, IDC_AUTO_SWITCH);
                   EXPECT_EQ(::SendMessageW(check, BM_GETCHECK, 0, 0), BST_CHECKED);
                   ::SendMessageW(check, BM_CLICK, 0, 0);
                   // Movie's field, on the other page, given a combination another program
                   // holds.
                   SetField(page, HotkeyModeSlot(1), kF8);
                   newlyHeldField = Field(page, HotkeyModeSlot(1));
               },
               [&](HWND page) {
                   // Sent, so OK has run when this returns: a window it ends is hidden then.
                   HWND window = Root(page);
                   ::SendMessageW(window, WM_COMMAND, IDOK, 0);
                   openOnNewlyHeld = ::IsWindowVisible(window) != FALSE;
                   DWORD word = 0, bytes = sizeof(word);
                   if (::RegGetValueW(HKEY_CURRENT_USER, kSettingPath, L"AutoSwitch",
                                      RRF_RT_REG_DWORD, nullptr, &word, &bytes) == ERROR_SUCCESS)
                       autoSwitchOnFirstOk = word;
               },
               [&](HWND page) {
                   focusOnFirstOk = ::GetFocus();
                   HWND window = Root(page);
                   ::SendMessageW(window, WM_COMMAND, IDOK, 0);
                   stillOpen = ::IsWindowVisible(window) != FALSE;
               }});
    EXPECT_TRUE(openOnNewlyHeld) << "a combination newly found held closed the window unsaid";
    EXPECT_EQ(focusOnFirstOk, newlyHeldField) << "the keyboard is not on the held field";
    EXPECT_EQ(autoSwitchOnFirstOk, std::optional<DWORD>(0))
        << "the other page kept nothing while the shortcuts page held the window open";
    EXPECT_FALSE(stillOpen) << "OK did not close the window once the held one was said";
    EXPECT_EQ(UserValue(HotkeyModeSlot(1)), kF8);
    DWORD value = 7, size = sizeof(value);
    EXPECT_EQ(::RegGetValueW(HKEY_CURRENT_USER, kSettingPath, L"AutoSwitch", RRF_RT_REG_DWORD,
                             nullptr, &value, &size),
              ERROR_SUCCESS);
    EXPECT_EQ(value, 0u);
    EXPECT_EQ(UserValue(HotkeyModeSlot(2)), kF7) << "the held shortcut is kept";
    ::RegDeleteKeyValueW(HKEY_CURRENT_USER, kSettingPath, L"AutoSwitch");
    ::DestroyWindow(holder);
}

// The settings windows of this thread.
BOOL CALLBACK CollectSettingsWindows(HWND window, LPARAM list) {
    wchar_t cls[16] = {}, text[64] = {};
    ::GetClassNameW(window, cls, 16);
    ::GetWindowTextW(window, text, 64);
    if (::lstrcmpW(cls, L"#32770") == 0 && LoadResourceString(IDS_SETTINGS_CAPTION) == text &&
        ::GetWindowThreadProcessId(window, nullptr) == ::GetCurrentThreadId())
        reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
    return TRUE;
}
std::vector<HWND> SettingsWindows() {
    std::vector<HWND> windows;
    ::EnumWindows(CollectSettingsWindows, reinterpret_cast<LPARAM>(&windows));
    return windows;
}

// A second window, should the menu item open one, runs a modal loop of its own inside the
// first's: this closes it from there, so the test ends with its finding.
HWND g_firstWindow = nullptr;
bool g_sawSecondWindow = false;
void CALLBACK CloseASecondWindow(HWND, UINT, UINT_PTR, DWORD) {
    for (HWND window : SettingsWindows())
        if (window != g_firstWindow) {
            g_sawSecondWindow = true;
            ::PostMessageW(window, WM_COMMAND, IDCANCEL, 0);
        }
}

TEST_F(ShortcutsPage, TheMenuItemBringsTheOpenWindowToTheFrontAndOpensNoSecond) {
    CreateFrame();
    size_t windows = 0;
    HWND front = nullptr, open = nullptr;
    g_sawSecondWindow = false;
    RunDialog({
        [&](HWND page) {
            open = g_firstWindow = Root(page);
            // Something else in front, then the item again: it returns at once.
            ::SetForegroundWindow(m_frame->m_hWnd);
            UINT_PTR guard = ::SetTimer(nullptr, 0, 100, CloseASecondWindow);
            Send(WM_COMMAND, ID_TRAY_SETTINGS);
            ::KillTimer(nullptr, guard);
            front = ::GetForegroundWindow();
            windows = SettingsWindows().size();
        },
    });
    g_firstWindow = nullptr;
    EXPECT_FALSE(g_sawSecondWindow) << "a second settings window opened";
    EXPECT_EQ(windows, 1u);
    EXPECT_EQ(front, open) << "the open window was not brought to the front";
}

} // namespace
} // namespace component
