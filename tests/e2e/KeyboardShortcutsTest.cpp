// The keyboard shortcuts of the real TaviloStudio.exe, pressed as a user would: keys sent with
// SendInput by this process, a combination this process holds first, the settings window's
// shortcuts page as the program shows it.
#include "e2e/Harness.h"

#include "engine/Settings.h"
#include "protocol/Protocol.h"
#include "res/resource.h"

#include <commctrl.h>
#include <psapi.h>

#include <string>
#include <vector>

namespace e2e {
namespace {

constexpr DWORD kCtrlAlt = (HOTKEYF_CONTROL | HOTKEYF_ALT) << 8;

void Keys(std::initializer_list<std::pair<WORD, bool>> keys) {
    std::vector<INPUT> inputs;
    for (auto [vk, down] : keys) {
        INPUT input{};
        input.type = INPUT_KEYBOARD;
        input.ki.wVk = vk;
        input.ki.wScan = static_cast<WORD>(::MapVirtualKeyW(vk, MAPVK_VK_TO_VSC));
        input.ki.dwFlags = down ? 0 : KEYEVENTF_KEYUP;
        inputs.push_back(input);
    }
    ASSERT_EQ(::SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT)),
              inputs.size());
}
void PressCtrlAlt(WORD vk) {
    Keys({{VK_CONTROL, true},
          {VK_MENU, true},
          {vk, true},
          {vk, false},
          {VK_MENU, false},
          {VK_CONTROL, false}});
}

// Whether this process can register the combination: nobody else holds it.
bool Free(UINT vk) {
    HWND probe = ::CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr,
                                   nullptr);
    const bool free = ::RegisterHotKey(probe, 7, MOD_CONTROL | MOD_ALT, vk) != FALSE;
    if (free)
        ::UnregisterHotKey(probe, 7);
    ::DestroyWindow(probe);
    return free;
}

// The shortcuts page of the resident's open settings window: the window's child dialog that
// holds the fields.
HWND FindShortcutsPage(DWORD pid) {
    for (HWND window : TopLevelWindowsOf(pid)) {
        if (!::IsWindowVisible(window))
            continue;
        for (HWND child = ::FindWindowExW(window, nullptr, L"#32770", nullptr); child != nullptr;
             child = ::FindWindowExW(window, child, L"#32770", nullptr))
            if (::GetDlgItem(child, IDC_HOTKEY) != nullptr)
                return child;
    }
    return nullptr;
}
std::wstring ItemText(HWND dialog, int id) {
    wchar_t text[128] = {};
    ::GetDlgItemTextW(dialog, id, text, 128);
    return text;
}

class KeyboardShortcuts : public ResidentTest {};

TEST_F(KeyboardShortcuts, AModeShortcutPressedInAnotherProcessSetsThatMode) {
    WriteDword(settings::kSettingKeyPath, L"HotkeyMode2", kCtrlAlt | VK_F11);
    WriteDword(settings::kSettingKeyPath, L"HotkeyMode3", kCtrlAlt | VK_F12);
    StartResident();
    PressCtrlAlt(VK_F11);
    EXPECT_TRUE(WaitUntil([] { return EngineMode() == 2; })) << EngineMode();
    PressCtrlAlt(VK_F12);
    EXPECT_TRUE(WaitUntil([] { return EngineMode() == 3; })) << EngineMode();
    EXPECT_TRUE(WaitForTrayTooltip(L"Tavilo - Music"));
}

TEST_F(KeyboardShortcuts, SwitchedOffTheProgramHoldsNoCombination) {
    WriteDword(settings::kSettingKeyPath, L"HotkeyPanel", kCtrlAlt | VK_F11);
    StartResident();
    EXPECT_FALSE(Free(VK_F11));
    Process off = Start(L"-stop");
    ASSERT_TRUE(off.WaitExit(10000));
    EXPECT_TRUE(WaitUntil([] { return Free(VK_F11); }));
    Process on = Start(L"-start");
    ASSERT_TRUE(on.WaitExit(10000));
    EXPECT_TRUE(WaitUntil([] { return !Free(VK_F11); }));
}

TEST_F(KeyboardShortcuts,
       ACombinationAnotherProcessHoldsLeavesTheProgramRunningAndTheShortcutsPageSaysSo) {
    HWND holder = ::CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                    nullptr, nullptr);
    ASSERT_TRUE(::RegisterHotKey(holder, 1, MOD_CONTROL | MOD_ALT, VK_F10));
    WriteDword(settings::kSettingKeyPath, L"HotkeyMode1", kCtrlAlt | VK_F10);
    WriteDword(settings::kSettingKeyPath, L"HotkeyMode2", kCtrlAlt | VK_F11);
    HWND frame = StartResident();
    ASSERT_TRUE(WaitForTrayTooltip(L"Tavilo - Normal"));
    // The one that could be registered works.
    PressCtrlAlt(VK_F11);
    EXPECT_TRUE(WaitUntil([] { return EngineMode() == 2; }));

    ::PostMessageW(frame, WM_COMMAND, ID_TRAY_SETTINGS, 0);
    HWND dialog = nullptr;
    ASSERT_TRUE(WaitUntil([&] { return (dialog = FindShortcutsPage(m_resident.pid)) != nullptr; }));
    EXPECT_EQ(ItemText(dialog, IDC_HOTKEY_STATUS + 2), L"Taken by another program");
    EXPECT_EQ(ItemText(dialog, IDC_HOTKEY_STATUS + 3), L"");
    EXPECT_EQ(::SendDlgItemMessageW(dialog, IDC_HOTKEY + 2, HKM_GETHOTKEY, 0, 0),
              static_cast<LRESULT>(kCtrlAlt | VK_F10));
    // The hot-key control's library: the side-by-side version 6 the manifest names, not a
    // copy from the program's folder.
    std::wstring comctl;
    {
        UniqueKernelHandle process(
            ::OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, m_resident.pid));
        HMODULE modules[512];
        DWORD bytes = 0;
        ASSERT_TRUE(::EnumProcessModulesEx(process.get(), modules, sizeof(modules), &bytes,
                                           LIST_MODULES_ALL));
        for (DWORD i = 0; i < bytes / sizeof(HMODULE); ++i) {
            wchar_t path[MAX_PATH] = {};
            ::GetModuleFileNameExW(process.get(), modules[i], path, MAX_PATH);
            std::wstring lower = path;
            for (wchar_t& ch : lower)
                ch = static_cast<wchar_t>(towlower(ch));
            if (lower.ends_with(L"\\comctl32.dll"))
                comctl = lower;
        }
    }
    RecordProperty("comctl32", std::string(comctl.begin(), comctl.end()));
    std::printf("comctl32 loaded from %ls\n", comctl.c_str());
    EXPECT_NE(comctl.find(L"\\winsxs\\"), std::wstring::npos) << comctl;
    EXPECT_NE(comctl.find(L"common-controls_6595b64144ccf1df_6."), std::wstring::npos) << comctl;

    // Let go by the other program, a second OK takes it.
    ::UnregisterHotKey(holder, 1);
    ::PostMessageW(::GetAncestor(dialog, GA_ROOT), WM_COMMAND, IDOK, 0);
    EXPECT_TRUE(WaitUntil([&] { return !::IsWindow(dialog); }));
    EXPECT_FALSE(Free(VK_F10));
    EXPECT_TRUE(m_resident.Running());
    ::DestroyWindow(holder);
}

} // namespace
} // namespace e2e
