// "-uninstall" run by the program's own start-up in this process, with the account it runs
// as given through the account check's seam. An installer's service runs it a second time as
// the system account, which only cleans every user's profile: the installing user's own run
// has reset that user's settings and ended the resident instance.
#include "safety/Account.h"
#include "app/TaviloStudioApp.h"
#include "engine/Settings.h"
#include "protocol/Protocol.h"
#include "setup/Shortcuts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace component {
namespace {

namespace fs = std::filesystem;

const fs::path kProfile = fs::path(kUsersRoot) / L"tavtest-account";

struct VerbCall {
    std::wstring verb, path;
};
std::vector<VerbCall> g_verbs;
bool g_asSystem = false;

void Touch(const fs::path& file) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << "x";
}

// The values of the program's Setting key, by name; empty when the key is absent.
std::vector<std::wstring> SettingNames() {
    std::vector<std::wstring> names;
    HKEY key = nullptr;
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, settings::kSettingKeyPath, 0, KEY_READ, &key) !=
        ERROR_SUCCESS)
        return names;
    wchar_t name[64];
    for (DWORD i = 0;; ++i) {
        DWORD length = 64;
        if (::RegEnumValueW(key, i, name, &length, nullptr, nullptr, nullptr, nullptr) !=
            ERROR_SUCCESS)
            break;
        names.emplace_back(name);
    }
    ::RegCloseKey(key);
    return names;
}

class Uninstall : public testing::Test {
protected:
    void SetUp() override {
        Clean();
        g_verbs.clear();
        m_previousVerb = SetShellVerbForTesting([](const wchar_t* verb, const wchar_t* path) {
            g_verbs.push_back({verb, path});
        });
        m_previousAccount = SetSystemAccountQueryForTesting([] { return g_asSystem; });
        Touch(kProfile / kProductTail / L"Tavilo.Lnk");
        Touch(kProfile / kPinnedTail / kPinnedShortcut);
    }
    void TearDown() override {
        SetSystemAccountQueryForTesting(m_previousAccount);
        SetShellVerbForTesting(m_previousVerb);
        Clean();
    }
    static void Clean() {
        std::error_code error;
        fs::remove_all(kProfile, error);
        ::RegDeleteTreeW(HKEY_CURRENT_USER, settings::kSettingKeyPath);
    }

    // Runs the program's start-up with "-uninstall", as the system account or not.
    static BOOL RunUninstall(bool asSystem) {
        g_asSystem = asSystem;
        CTaviloStudioApp app;
        app.m_lpCmdLine = L"-uninstall";
        const BOOL resident = app.InitInstance();
        app.Exit();
        return resident;
    }

    void ExpectEveryProfileCleaned() {
        EXPECT_FALSE(fs::exists(kProfile / kProductTail / L"Tavilo.Lnk"));
        EXPECT_FALSE(fs::exists(kProfile / kProductTail)) << "the emptied folder stays";
        EXPECT_FALSE(fs::exists(kProfile / kPinnedTail / kPinnedShortcut));
        // That profile is no user's of this run: its shortcut is only deleted.
        EXPECT_TRUE(g_verbs.empty()) << "a shortcut of another profile went to the shell";
    }

    ShellVerbFn m_previousVerb = nullptr;
    SystemAccountQueryFn m_previousAccount = nullptr;
};

TEST_F(Uninstall, AsTheSystemAccountItOnlyCleansEveryProfile) {
    // A resident instance as another program finds it: by its window class. Whatever is
    // posted to it waits in this thread's queue.
    WNDCLASSW wc{};
    wc.lpfnWndProc = ::DefWindowProcW;
    wc.hInstance = ::GetModuleHandleW(nullptr);
    wc.lpszClassName = kMainWindowClass;
    ::RegisterClassW(&wc); // the class may be there already, from a frame made earlier
    HWND resident = ::CreateWindowExW(0, kMainWindowClass, L"", 0, 0, 0, 0, 0, nullptr, nullptr,
                                      wc.hInstance, nullptr);
    ASSERT_NE(resident, nullptr);
    ASSERT_EQ(::FindWindowW(kMainWindowClass, nullptr), resident);

    EXPECT_FALSE(RunUninstall(true));

    ExpectEveryProfileCleaned();
    EXPECT_EQ(SettingNames(), std::vector<std::wstring>{}) << "a setting was written";
    MSG posted{};
    EXPECT_FALSE(::PeekMessageW(&posted, resident, 0, 0, PM_REMOVE))
        << "message " << posted.message << " was posted to the resident instance";
    ::DestroyWindow(resident);
}

// The same checks see the user's own run, which resets that user's settings as well.
TEST_F(Uninstall, AsTheInstallingUserItAlsoResetsTheUsersSettings) {
    ASSERT_EQ(::FindWindowW(kMainWindowClass, nullptr), nullptr) << "a frame was left running";
    EXPECT_FALSE(RunUninstall(false));

    ExpectEveryProfileCleaned();
    std::vector<std::wstring> written = SettingNames();
    std::sort(written.begin(), written.end());
    EXPECT_EQ(written, (std::vector<std::wstring>{settings::kAutoStart, settings::kErrorPopUp,
                                                  settings::kMode}));
}

} // namespace
} // namespace component
