// The settings window's "Automatic modes" page, hosted in a window of this test as the
// settings window hosts it, and driven by keys only: keys posted to the focused control go
// through the host's dialog manager (IsDialogMessage) as a user's do. The rules, the switch and
// the policy are real registry values of the test prefix; Add lists real windows of helper
// programs copied under a program's name.
#include "automode/Rules.h"
#include "engine/Hotkeys.h"
#include "engine/Settings.h"
#include "framework/Handles.h"
#include "framework/String.h"
#include "res/resource.h"
#include "settings/AutoModePage.h"
#include "support/MessagePump.h"
#include "component/WindowHostProgram.h"

#include <commctrl.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

constexpr wchar_t kAppsPath[] = L"Software\\Pirwen\\Tavilo\\Apps";
constexpr wchar_t kPolicyPath[] = L"Software\\Policies\\Pirwen\\Tavilo";
constexpr wchar_t kPolicyAppsPath[] = L"Software\\Policies\\Pirwen\\Tavilo\\Apps";
constexpr wchar_t kCoreWindow[] = L"Windows.UI.Core.CoreWindow";

void WriteWord(HKEY root, const wchar_t* path, const wchar_t* name, DWORD word) {
    ASSERT_EQ(::RegSetKeyValueW(root, path, name, REG_DWORD, &word, sizeof(word)), ERROR_SUCCESS);
}
void WriteText(HKEY root, const wchar_t* path, const wchar_t* name, const std::wstring& text) {
    ASSERT_EQ(::RegSetKeyValueW(root, path, name, REG_SZ, text.c_str(),
                                static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
}

// Every value of a key as stored: type and bytes by name.
using Values = std::map<std::wstring, std::pair<DWORD, std::vector<BYTE>>>;
Values ReadValues(HKEY root, const wchar_t* path) {
    Values values;
    UniqueRegKey key;
    if (::RegOpenKeyExW(root, path, 0, KEY_QUERY_VALUE, key.put()) != ERROR_SUCCESS)
        return values;
    for (DWORD i = 0;; ++i) {
        wchar_t name[512] = {};
        DWORD nameLength = 512, type = 0, size = 256;
        std::vector<BYTE> data(256);
        if (::RegEnumValueW(key.get(), i, name, &nameLength, nullptr, &type, data.data(), &size) !=
            ERROR_SUCCESS)
            break;
        data.resize(size);
        values[name] = {type, data};
    }
    return values;
}
std::vector<BYTE> Word(DWORD word) {
    const auto* bytes = reinterpret_cast<const BYTE*>(&word);
    return {bytes, bytes + sizeof(word)};
}

using Program = component::WindowHost;
using component::ThisProgram;

// A cell of a list view.
std::wstring Cell(HWND list, int item, int column) {
    wchar_t text[512] = {};
    LVITEMW lvi{};
    lvi.iSubItem = column;
    lvi.pszText = text;
    lvi.cchTextMax = 512;
    ::SendMessageW(list, LVM_GETITEMTEXTW, item, reinterpret_cast<LPARAM>(&lvi));
    return text;
}
int ItemCount(HWND list) {
    return static_cast<int>(::SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
}
int FindItem(HWND list, const std::wstring& name) {
    for (int i = 0; i < ItemCount(list); ++i)
        if (Cell(list, i, 0) == name)
            return i;
    return -1;
}
// Each row as "name|mode|full screen|set by".
std::vector<std::wstring> Rows(HWND list) {
    std::vector<std::wstring> rows;
    for (int i = 0; i < ItemCount(list); ++i)
        rows.push_back(Cell(list, i, 0) + L"|" + Cell(list, i, 1) + L"|" + Cell(list, i, 2) + L"|" +
                       Cell(list, i, 3));
    return rows;
}
std::wstring Row(const std::wstring& name, UINT mode, bool fullScreen, bool byPolicy) {
    return name + L"|" + LoadResourceString(mode) + L"|" +
           LoadResourceString(fullScreen ? IDS_AUTO_YES : IDS_AUTO_NO) + L"|" +
           (byPolicy ? LoadResourceString(IDS_AUTO_ADMINISTRATOR) : L"");
}

// The steps a test takes inside a modal dialog the page opens, one per tick of a thread timer.
struct ModalScript {
    std::vector<std::function<void()>> steps;
    size_t next = 0;
};
ModalScript* g_script = nullptr;
void CALLBACK StepModal(HWND, UINT, UINT_PTR, DWORD) {
    if (g_script != nullptr && g_script->next < g_script->steps.size())
        g_script->steps[g_script->next++]();
}

// The page in a top-level window of this test, as the settings window hosts it.
class AutoModePage : public testing::Test {
protected:
    static void Clear() {
        ::RegDeleteTreeW(HKEY_CURRENT_USER, kAppsPath);
        ::RegDeleteKeyValueW(HKEY_CURRENT_USER, settings::kSettingKeyPath, automode::kAutoSwitch);
        ::RegDeleteTreeW(HKEY_LOCAL_MACHINE, kPolicyPath);
    }
    void SetUp() override { Clear(); }
    void TearDown() override {
        m_page.reset();
        if (m_host != nullptr)
            ::DestroyWindow(m_host);
        Clear();
    }

    void Open() {
        ASSERT_TRUE(CAutoModePage::RegisterListControl());
        // A dialog of no controls of its own, as the settings window is: the dialog manager
        // moves the focus for a label's mnemonic by the dialog's WM_NEXTDLGCTL.
        struct alignas(DWORD) {
            DLGTEMPLATE dialog;
            WORD menu, windowClass, title;
        } host{{WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE, WS_EX_CONTROLPARENT, 0, 10, 10,
                400, 280},
               0,
               0,
               0};
        m_host = ::CreateDialogIndirectParamW(
            ::GetModuleHandleW(nullptr), &host.dialog, nullptr,
            [](HWND, UINT, WPARAM, LPARAM) -> INT_PTR { return FALSE; }, 0);
        ASSERT_NE(m_host, nullptr);
        m_page = std::make_unique<CAutoModePage>();
        ASSERT_TRUE(m_page->CreateWithParent(IDD_SETTINGS_AUTO, m_host));
        m_page->ShowWindow(SW_SHOW);
        ::SetForegroundWindow(m_host);
        // The keyboard starts on the page's first control, as the settings window puts it.
        ::SetFocus(::GetNextDlgTabItem(m_page->m_hWnd, nullptr, FALSE));
        Pump();
    }
    HWND Item(int id) const { return ::GetDlgItem(m_page->m_hWnd, id); }
    HWND List() const { return Item(IDC_AUTO_LIST); }

    // Runs the host's messages through its dialog manager, as the settings window's loop does.
    void Pump(DWORD milliseconds = 30) const {
        const DWORD start = ::GetTickCount();
        do {
            MSG msg;
            while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
                if (::IsDialogMessageW(m_host, &msg))
                    continue;
                ::TranslateMessage(&msg);
                ::DispatchMessageW(&msg);
            }
            ::Sleep(2);
        } while (::GetTickCount() - start < milliseconds);
    }
    // A key pressed and let go in the focused control of this thread.
    static void PostKey(WPARAM vk) {
        HWND focus = ::GetFocus();
        ::PostMessageW(focus, WM_KEYDOWN, vk, 1);
        ::PostMessageW(focus, WM_KEYUP, vk, 1 | (1u << 30) | (1u << 31));
    }
    void Key(WPARAM vk) const {
        PostKey(vk);
        Pump();
    }
    // Alt with a letter: a control's mnemonic.
    void Mnemonic(wchar_t letter) const {
        ::PostMessageW(::GetFocus(), WM_SYSCHAR, letter, 1 | (1u << 29));
        Pump();
    }
    // The mnemonic letter of a text ("&Add…", "追加(&A)…").
    static wchar_t MnemonicOf(UINT textId) {
        const std::wstring text = LoadResourceString(textId);
        const size_t at = text.find(L'&');
        return at != std::wstring::npos && at + 1 < text.size() ? text[at + 1] : L'\0';
    }
    // Opens a modal dialog with `open` and takes `steps` inside its loop.
    void RunModal(const std::function<void()>& open, std::vector<std::function<void()>> steps) {
        ModalScript script{std::move(steps)};
        const size_t count = script.steps.size();
        g_script = &script;
        const UINT_PTR timer = ::SetTimer(nullptr, 0, 80, StepModal);
        open();
        ::KillTimer(nullptr, timer);
        g_script = nullptr;
        EXPECT_EQ(script.next, count) << "the dialog closed before every step";
    }
    // Selects row `item` of the focused list by arrows.
    void SelectByArrows(int item) const {
        ASSERT_EQ(::GetFocus(), List());
        Key(VK_HOME);
        for (int i = 0; i < item; ++i)
            Key(VK_DOWN);
    }
    void FocusList() const {
        Mnemonic(MnemonicOf(IDS_AUTO_LIST_LABEL));
        ASSERT_EQ(::GetFocus(), List()) << "the list's label takes the keyboard to the list";
    }

    HWND m_host = nullptr;
    std::unique_ptr<CAutoModePage> m_page;
};

TEST_F(AutoModePage, ListsTheUsersRulesAndTheAdministratorsLocked) {
    WriteWord(HKEY_CURRENT_USER, kAppsPath, L"player.exe", 1 | automode::kRuleFullScreenOnly);
    WriteWord(HKEY_CURRENT_USER, kAppsPath, L"c:\\tools\\viewer.exe", 2);
    WriteText(HKEY_CURRENT_USER, kAppsPath, L"notes.exe", L"3"); // text: no rule of the user's
    WriteWord(HKEY_CURRENT_USER, kAppsPath, L"big.exe", 7);      // no mode: no rule
    WriteText(HKEY_LOCAL_MACHINE, kPolicyAppsPath, L"game.exe", L"259"); // 3 | full screen
    WriteWord(HKEY_LOCAL_MACHINE, kPolicyAppsPath, L"player.exe", 0);
    Open();
    EXPECT_EQ(Rows(List()), (std::vector<std::wstring>{
                                Row(L"game.exe", IDS_MODE_MUSIC, true, true),
                                Row(L"player.exe", IDS_MODE_NORMAL, false, true),
                                Row(L"c:\\tools\\viewer.exe", IDS_MODE_PICTURE, false, false),
                                Row(L"player.exe", IDS_MODE_MOVIE, true, false)}));
    // Every row has an icon (the generic one where no file can be read).
    for (int i = 0; i < ItemCount(List()); ++i) {
        LVITEMW lvi{};
        lvi.mask = LVIF_IMAGE;
        lvi.iItem = i;
        ::SendMessageW(List(), LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&lvi));
        EXPECT_GE(lvi.iImage, 0) << i;
    }
    FocusList();
    const Values before = ReadValues(HKEY_CURRENT_USER, kAppsPath);
    const Values policyBefore = ReadValues(HKEY_LOCAL_MACHINE, kPolicyAppsPath);
    // An administrator's rule: locked, and said so; Delete takes nothing.
    SelectByArrows(0);
    EXPECT_FALSE(::IsWindowEnabled(Item(IDC_AUTO_MODE)));
    EXPECT_FALSE(::IsWindowEnabled(Item(IDC_AUTO_FULL_SCREEN)));
    EXPECT_FALSE(::IsWindowEnabled(Item(IDC_AUTO_REMOVE)));
    wchar_t note[512] = {};
    ::GetWindowTextW(Item(IDC_AUTO_LOCKED), note, 512);
    EXPECT_EQ(note, LoadResourceString(IDS_AUTO_LOCKED));
    Key(VK_DELETE);
    EXPECT_EQ(ItemCount(List()), 4);
    // The user's: changeable, shown as it is, and no note.
    SelectByArrows(3);
    EXPECT_TRUE(::IsWindowEnabled(Item(IDC_AUTO_MODE)));
    EXPECT_TRUE(::IsWindowEnabled(Item(IDC_AUTO_REMOVE)));
    EXPECT_EQ(::SendMessageW(Item(IDC_AUTO_MODE), CB_GETCURSEL, 0, 0), 1);
    EXPECT_EQ(::IsDlgButtonChecked(m_page->m_hWnd, IDC_AUTO_FULL_SCREEN), BST_CHECKED);
    ::GetWindowTextW(Item(IDC_AUTO_LOCKED), note, 512);
    EXPECT_STREQ(note, L"");

    // Nothing changed: Apply writes nothing (that not even the same bytes are written again is
    // AutoModeUserRules.OnlyRulesNewOrChangedAreWrittenAndOnlyRulesGoneAreDeleted: Wine keeps
    // a key as it was when the same data is written).
    EXPECT_TRUE(m_page->Apply());
    EXPECT_EQ(ReadValues(HKEY_CURRENT_USER, kAppsPath), before);
    EXPECT_EQ(ReadValues(HKEY_LOCAL_MACHINE, kPolicyAppsPath), policyBefore);
    EXPECT_EQ(automode::ReadUserAutoSwitchWord(), std::nullopt) << "the switch was written";
}

TEST_F(AutoModePage, EveryControlIsReachedByTab) {
    WriteWord(HKEY_CURRENT_USER, kAppsPath, L"player.exe", 1);
    Open();
    FocusList();
    SelectByArrows(0); // a user's rule: its controls are enabled
    std::vector<int> reached;
    for (int i = 0; i < 12; ++i) {
        reached.push_back(::GetDlgCtrlID(::GetFocus()));
        Key(VK_TAB);
    }
    for (int id : {IDC_AUTO_SWITCH, IDC_AUTO_LIST, IDC_AUTO_MODE, IDC_AUTO_FULL_SCREEN,
                   IDC_AUTO_ADD, IDC_AUTO_BROWSE, IDC_AUTO_REMOVE})
        EXPECT_NE(std::find(reached.begin(), reached.end(), id), reached.end()) << id;
    // The labels before the list and the combo box name them for a screen reader.
    EXPECT_EQ(::GetNextDlgTabItem(m_page->m_hWnd, List(), TRUE), Item(IDC_AUTO_SWITCH));
    EXPECT_EQ(::GetWindow(Item(IDC_AUTO_LIST_LABEL), GW_HWNDNEXT), List());
    EXPECT_EQ(::GetWindow(Item(IDC_AUTO_MODE_LABEL), GW_HWNDNEXT), Item(IDC_AUTO_MODE));
    HWND header = reinterpret_cast<HWND>(::SendMessageW(List(), LVM_GETHEADER, 0, 0));
    EXPECT_EQ(::SendMessageW(header, HDM_GETITEMCOUNT, 0, 0), 4) << "columns with headers";
}

TEST_F(AutoModePage, AddsARunningProgramByItsFileNameAndAStoreProgramByItsOwn) {
    Program player(L"player.exe", L"TaviloTestPlayer");
    // A Store program: its frame's process, and its own window put into the frame.
    Program frame(L"ApplicationFrameHost.exe", L"ApplicationFrameWindow");
    Program notes(L"notes.exe", kCoreWindow);
    ASSERT_NE(::SetParent(notes.Window(), frame.Window()), nullptr);
    Program shell(L"explorer.exe", L"Shell_TrayWnd");
    Open();
    std::vector<std::wstring> offered;
    RunModal([&] { Mnemonic(MnemonicOf(IDS_AUTO_ADD)); }, {[&] {
                 HWND dialog =
                     ::FindWindowW(L"#32770", LoadResourceString(IDS_ADD_CAPTION).c_str());
                 ASSERT_NE(dialog, nullptr) << "Add opened no dialog";
                 HWND list = ::GetDlgItem(dialog, IDC_ADD_LIST);
                 ASSERT_EQ(::GetFocus(), list);
                 for (int i = 0; i < ItemCount(list); ++i)
                     offered.push_back(Cell(list, i, 0));
                 const int at = FindItem(list, L"player.exe");
                 ASSERT_GE(at, 0);
                 PostKey(VK_HOME);
                 for (int i = 0; i < at; ++i)
                     PostKey(VK_DOWN);
                 PostKey(VK_RETURN);
             }});
    auto has = [&](const wchar_t* name) {
        return std::find(offered.begin(), offered.end(), name) != offered.end();
    };
    EXPECT_TRUE(has(L"player.exe"));
    EXPECT_TRUE(has(L"notes.exe")) << "the Store program by its own name";
    EXPECT_FALSE(has(L"ApplicationFrameHost.exe"));
    EXPECT_FALSE(has(L"explorer.exe")) << "the shell's window";
    EXPECT_FALSE(has(ThisProgram().filename().c_str())) << "this program's own window";

    // The new rule is selected, and the keyboard is on its mode.
    ASSERT_EQ(Rows(List()),
              std::vector<std::wstring>{Row(L"player.exe", IDS_MODE_NORMAL, false, false)});
    ASSERT_EQ(::GetFocus(), Item(IDC_AUTO_MODE));
    Key(VK_DOWN);
    Key(VK_DOWN); // Picture
    Mnemonic(MnemonicOf(IDS_AUTO_FULL_SCREEN));
    EXPECT_EQ(Rows(List()),
              std::vector<std::wstring>{Row(L"player.exe", IDS_MODE_PICTURE, true, false)});
    EXPECT_EQ(ReadValues(HKEY_CURRENT_USER, kAppsPath), Values{}) << "written before Apply";
    EXPECT_TRUE(m_page->Apply());
    EXPECT_EQ(ReadValues(HKEY_CURRENT_USER, kAppsPath),
              (Values{{L"player.exe", {REG_DWORD, Word(2 | automode::kRuleFullScreenOnly)}}}));
    // Adding the same program again selects its row.
    RunModal([&] { Mnemonic(MnemonicOf(IDS_AUTO_ADD)); }, {[] {
                 HWND dialog =
                     ::FindWindowW(L"#32770", LoadResourceString(IDS_ADD_CAPTION).c_str());
                 ASSERT_NE(dialog, nullptr);
                 HWND list = ::GetDlgItem(dialog, IDC_ADD_LIST);
                 const int at = FindItem(list, L"player.exe");
                 PostKey(VK_HOME);
                 for (int i = 0; i < at; ++i)
                     PostKey(VK_DOWN);
                 PostKey(VK_RETURN);
             }});
    EXPECT_EQ(ItemCount(List()), 1);
}

TEST_F(AutoModePage, RemoveAndTheDeleteKeyDeleteOnlyThoseRules) {
    WriteWord(HKEY_CURRENT_USER, kAppsPath, L"a.exe", 1);
    WriteWord(HKEY_CURRENT_USER, kAppsPath, L"B.EXE", 2);
    WriteWord(HKEY_CURRENT_USER, kAppsPath, L"c.exe", 3);
    WriteText(HKEY_CURRENT_USER, kAppsPath, L"junk", L"not a rule");
    const Values before = ReadValues(HKEY_CURRENT_USER, kAppsPath);
    Open();
    FocusList();
    SelectByArrows(FindItem(List(), L"B.EXE"));
    Key(VK_DELETE);
    EXPECT_EQ(FindItem(List(), L"B.EXE"), -1);
    ASSERT_GE(FindItem(List(), L"a.exe"), 0);
    SelectByArrows(FindItem(List(), L"a.exe"));
    Mnemonic(MnemonicOf(IDS_AUTO_REMOVE));
    EXPECT_EQ(Rows(List()), std::vector<std::wstring>{Row(L"c.exe", IDS_MODE_MUSIC, false, false)});
    EXPECT_EQ(ReadValues(HKEY_CURRENT_USER, kAppsPath), before) << "deleted before Apply";
    EXPECT_TRUE(m_page->Apply());
    Values after = before;
    after.erase(L"a.exe");
    after.erase(L"B.EXE");
    EXPECT_EQ(ReadValues(HKEY_CURRENT_USER, kAppsPath), after);
}

TEST_F(AutoModePage, TheSwitchIsWrittenWhenChangedAndGreyedWhileThePolicyDecides) {
    // The administrator pauses it: shown paused and greyed, and nothing of the user's written.
    WriteWord(HKEY_LOCAL_MACHINE, kPolicyPath, automode::kAutoSwitch, 0);
    Open();
    EXPECT_EQ(::IsDlgButtonChecked(m_page->m_hWnd, IDC_AUTO_SWITCH), BST_UNCHECKED);
    EXPECT_FALSE(::IsWindowEnabled(Item(IDC_AUTO_SWITCH)));
    EXPECT_TRUE(m_page->Apply());
    EXPECT_EQ(automode::ReadUserAutoSwitchWord(), std::nullopt);
    // The policy lets go: the user's own (on, as no value says), changed by the keyboard.
    ::RegDeleteTreeW(HKEY_LOCAL_MACHINE, kPolicyPath);
    m_page->ShowPolicy();
    EXPECT_EQ(::IsDlgButtonChecked(m_page->m_hWnd, IDC_AUTO_SWITCH), BST_CHECKED);
    ASSERT_TRUE(::IsWindowEnabled(Item(IDC_AUTO_SWITCH)));
    ::SetFocus(Item(IDC_AUTO_SWITCH));
    Key(VK_SPACE);
    EXPECT_EQ(automode::ReadUserAutoSwitchWord(), std::nullopt) << "written before Apply";
    EXPECT_TRUE(m_page->Apply());
    EXPECT_EQ(automode::ReadUserAutoSwitchWord(), std::optional<DWORD>(0));
    // Changed back on the page, then the administrator turns it on: shown on and greyed, and
    // the user's 0 stays as it is.
    Key(VK_SPACE);
    WriteWord(HKEY_LOCAL_MACHINE, kPolicyPath, automode::kAutoSwitch, 1);
    m_page->ShowPolicy();
    EXPECT_EQ(::IsDlgButtonChecked(m_page->m_hWnd, IDC_AUTO_SWITCH), BST_CHECKED);
    EXPECT_FALSE(::IsWindowEnabled(Item(IDC_AUTO_SWITCH)));
    EXPECT_TRUE(m_page->Apply());
    EXPECT_EQ(automode::ReadUserAutoSwitchWord(), std::optional<DWORD>(0));
    EXPECT_EQ(ReadValues(HKEY_LOCAL_MACHINE, kPolicyPath),
              (Values{{automode::kAutoSwitch, {REG_DWORD, Word(1)}}}));
}

// What could not be written is said under the list, with the keyboard on the list, and OK is
// refused. Here the program's key is volatile, so no stable Setting key can be made under it
// (ERROR_CHILD_MUST_BE_VOLATILE): the switch cannot be kept.
TEST_F(AutoModePage, AWriteThatFailsIsSaidUnderTheListAndRefusesOk) {
    struct Volatile {
        Volatile() {
            ::RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Pirwen\\Tavilo");
            // The maker's key stable first: a volatile one would outlive the test and keep
            // every later stable key under it from being made.
            HKEY maker = nullptr, key = nullptr;
            ::RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Pirwen", 0, nullptr,
                              REG_OPTION_NON_VOLATILE, KEY_CREATE_SUB_KEY, nullptr, &maker,
                              nullptr);
            if (maker != nullptr) {
                ::RegCreateKeyExW(maker, L"Tavilo", 0, nullptr, REG_OPTION_VOLATILE, KEY_READ,
                                  nullptr, &key, nullptr);
                ::RegCloseKey(maker);
            }
            if (key != nullptr)
                ::RegCloseKey(key);
        }
        ~Volatile() { ::RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Pirwen\\Tavilo"); }
    } programKey;
    Open();
    wchar_t before[256] = {};
    ::GetDlgItemTextW(m_page->m_hWnd, IDC_AUTO_LOCKED, before, 256);
    EXPECT_STREQ(before, L"");
    ::SetFocus(Item(IDC_AUTO_SWITCH));
    Key(VK_SPACE);
    EXPECT_FALSE(m_page->Apply()) << "a switch that could not be written was reported kept";
    Pump();
    wchar_t said[256] = {};
    ::GetDlgItemTextW(m_page->m_hWnd, IDC_AUTO_LOCKED, said, 256);
    EXPECT_EQ(std::wstring(said), LoadResourceString(IDS_AUTO_NOT_SAVED));
    EXPECT_EQ(::GetFocus(), List());
}

TEST_F(AutoModePage, ThePolicysRulesAreShownAnewAndTheUsersKept) {
    WriteWord(HKEY_CURRENT_USER, kAppsPath, L"player.exe", 1);
    Open();
    FocusList();
    SelectByArrows(0);
    Mnemonic(MnemonicOf(IDS_AUTO_MODE_LABEL));
    ASSERT_EQ(::GetFocus(), Item(IDC_AUTO_MODE));
    Key(VK_DOWN); // Picture, not yet applied
    WriteWord(HKEY_LOCAL_MACHINE, kPolicyAppsPath, L"game.exe", 3);
    m_page->ShowPolicy();
    EXPECT_EQ(Rows(List()),
              (std::vector<std::wstring>{Row(L"game.exe", IDS_MODE_MUSIC, false, true),
                                         Row(L"player.exe", IDS_MODE_PICTURE, false, false)}));
    ::RegDeleteTreeW(HKEY_LOCAL_MACHINE, kPolicyPath);
    m_page->ShowPolicy();
    EXPECT_EQ(Rows(List()),
              std::vector<std::wstring>{Row(L"player.exe", IDS_MODE_PICTURE, false, false)});
}

TEST_F(AutoModePage, BrowseAddsTheChosenFileByItsFullPath) {
    Program player(L"player.exe", L"TaviloTestPlayer"); // a program file to choose
    const std::wstring path = player.Path().wstring();
    Open();
    RunModal([&] { Mnemonic(MnemonicOf(IDS_AUTO_BROWSE)); },
             {[] {}, // the file dialog's first tick: it may still be filling its views
              [&] {
                  // The file dialog's own window of this thread: the file's name typed in.
                  HWND dialog = ::GetActiveWindow();
                  ASSERT_NE(dialog, nullptr);
                  ASSERT_NE(dialog, m_host) << "Browse opened no dialog";
                  HWND name = ::GetDlgItem(dialog, 0x47C); // the name's combo box (cmb13)
                  if (name == nullptr)
                      name = ::GetDlgItem(dialog, 0x480); // or its edit field (edt1)
                  ASSERT_NE(name, nullptr);
                  ::SetWindowTextW(name, path.c_str());
                  ::PostMessageW(dialog, WM_COMMAND, IDOK, 0);
              }});
    EXPECT_EQ(Rows(List()), std::vector<std::wstring>{Row(path, IDS_MODE_NORMAL, false, false)});
    EXPECT_TRUE(m_page->Apply());
    EXPECT_EQ(ReadValues(HKEY_CURRENT_USER, kAppsPath), (Values{{path, {REG_DWORD, Word(0)}}}));
}

} // namespace
