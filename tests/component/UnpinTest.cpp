// The taskbar unpin over the test prefix's real c:\Users, with the shell verb recorded.
#include "safety/Account.h"
#include "setup/Shortcuts.h"

#include <objbase.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

std::vector<std::wstring> g_verbs;
bool g_elevated = false;
bool g_asSystem = false;
// The COM apartment of the thread when the verb went to the shell (-1: none).
int g_apartment = -2;

void RecordVerb(const wchar_t* verb, const wchar_t* path) {
    g_verbs.push_back(std::wstring(verb) + L" " + path);
    APTTYPE type{};
    APTTYPEQUALIFIER qualifier{};
    g_apartment = SUCCEEDED(::CoGetApartmentType(&type, &qualifier)) ? type : -1;
}

class Unpin : public testing::Test {
protected:
    void SetUp() override {
        Clean();
        g_verbs.clear();
        m_previous = SetShellVerbForTesting(RecordVerb);
        // Wine runs every process elevated: the tests say which kind of run this is.
        g_elevated = g_asSystem = false;
        m_previousElevation = SetElevationQueryForTesting([] { return g_elevated; });
        m_previousAccount = SetSystemAccountQueryForTesting([] { return g_asSystem; });
    }
    void TearDown() override {
        SetSystemAccountQueryForTesting(m_previousAccount);
        SetElevationQueryForTesting(m_previousElevation);
        SetShellVerbForTesting(m_previous);
        RemoveAsIs(Own() / kPinnedTail / L"tAvIlO.LnK");
        Clean();
    }
    // This user's own profile folder.
    static fs::path Own() {
        wchar_t profile[MAX_PATH] = {};
        EXPECT_GT(::GetEnvironmentVariableW(L"USERPROFILE", profile, MAX_PATH), 0u);
        return profile;
    }
    static void Clean() {
        std::error_code error;
        fs::remove_all(L"c:\\Users\\tavtest-pin-a", error);
        fs::remove_all(L"c:\\Users\\tavtest-pin-b", error);
        fs::remove_all(L"c:\\Users\\tavtest-pin-c", error);
        RemoveAsIs(Pinned(L"tavtest-pin-c.") / L"Tavilo.lnk");
        for (fs::path folder = Pinned(L"tavtest-pin-c."); folder.has_relative_path();
             folder = folder.parent_path())
            ::RemoveDirectoryW(LongPath(folder.wstring()).c_str());
    }
    // A name that ends in a dot exists only in the "\\?\" form.
    static void TouchAsIs(const fs::path& file) {
        fs::path built;
        for (const fs::path& part : file.parent_path()) {
            built /= part;
            ::CreateDirectoryW(LongPath(built.wstring()).c_str(), nullptr);
        }
        HANDLE handle = ::CreateFileW(LongPath(file.wstring()).c_str(), GENERIC_WRITE, 0, nullptr,
                                      CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(handle, INVALID_HANDLE_VALUE);
        ::CloseHandle(handle);
    }
    static void RemoveAsIs(const fs::path& file) {
        ::DeleteFileW(LongPath(file.wstring()).c_str());
    }
    static bool ExistsAsIs(const fs::path& path) {
        return ::GetFileAttributesW(LongPath(path.wstring()).c_str()) != INVALID_FILE_ATTRIBUTES;
    }
    static fs::path Pinned(const wchar_t* profile) {
        return fs::path(L"c:\\Users") / profile / kPinnedTail;
    }
    static void Touch(const fs::path& file) {
        fs::create_directories(file.parent_path());
        std::ofstream(file) << "x";
    }
    ShellVerbFn m_previous = nullptr;
    ElevationQueryFn m_previousElevation = nullptr;
    SystemAccountQueryFn m_previousAccount = nullptr;
};

TEST_F(Unpin, TheUsersOwnPinnedShortcutIsUnpinnedThenDeletedWhateverItsCase) {
    const fs::path pinned = Own() / kPinnedTail;
    Touch(pinned / L"tAvIlO.LnK");
    Touch(pinned / L"Other.lnk");
    // The unpin itself must bring the apartment: the test's thread has none of its own.
    APTTYPE type{};
    APTTYPEQUALIFIER qualifier{};
    ASSERT_EQ(::CoGetApartmentType(&type, &qualifier), CO_E_NOTINITIALIZED);
    UnpinTaskbarShortcuts();
    ASSERT_EQ(g_verbs.size(), 1u);
    // The verb is carried out by a shell extension, which needs COM on the calling thread.
    EXPECT_TRUE(g_apartment == APTTYPE_STA || g_apartment == APTTYPE_MAINSTA) << g_apartment;
    const std::wstring expected = L"taskbarunpin " + (pinned / L"tAvIlO.LnK").wstring();
    EXPECT_EQ(_wcsicmp(g_verbs[0].c_str(), expected.c_str()), 0)
        << testing::PrintToString(g_verbs[0]);
    EXPECT_FALSE(fs::exists(pinned / L"tAvIlO.LnK"));
    EXPECT_TRUE(fs::exists(pinned / L"Other.lnk"));
    fs::remove(pinned / L"Other.lnk");
}

// The shell would start whatever the file's type says, with this run's rights, and the verb acts
// on the taskbar of whoever runs it: another user's shortcut, or any shortcut in an elevated run
// or one of the system account, is only deleted.
TEST_F(Unpin, OnlyTheUsersOwnShortcutInARunOfTheUsersOwnRightsGoesToTheShell) {
    struct Case {
        const char* name;
        bool own, elevated, system, verb;
    };
    const Case cases[] = {
        {"own profile, the user's rights", true, false, false, true},
        {"own profile, elevated", true, true, false, false},
        {"own profile, the system account", true, false, true, false},
        {"another profile, the user's rights", false, false, false, false},
        {"another profile, elevated", false, true, false, false},
        {"another profile, the system account", false, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_verbs.clear();
        g_elevated = c.elevated;
        g_asSystem = c.system;
        const fs::path shortcut =
            (c.own ? Own() : fs::path(L"c:\\Users\\tavtest-pin-a")) / kPinnedTail / L"Tavilo.lnk";
        Touch(shortcut);
        UnpinTaskbarShortcuts();
        EXPECT_EQ(g_verbs.size(), c.verb ? 1u : 0u) << testing::PrintToString(g_verbs);
        EXPECT_FALSE(fs::exists(shortcut)) << "the shortcut is deleted all the same";
    }
}

TEST_F(Unpin, WithoutThePinnedShortcutNoVerbRuns) {
    Touch(Pinned(L"tavtest-pin-b") / L"Other.lnk");
    // A folder under the shortcut's very name is not a shortcut.
    fs::create_directories(Pinned(L"tavtest-pin-b") / L"Tavilo.lnk");
    UnpinTaskbarShortcuts();
    EXPECT_TRUE(g_verbs.empty());
    EXPECT_TRUE(fs::is_directory(Pinned(L"tavtest-pin-b") / L"Tavilo.lnk"));
}

TEST_F(Unpin, ANameThatEndsInADotIsTakenAsItIs) {
    // "tavtest-pin-c." exists only in the "\\?\" form; its plain path would name
    // "tavtest-pin-c", another profile. Both shortcuts go, each by its own name, and neither
    // goes to the shell (neither is this user's own).
    Touch(Pinned(L"tavtest-pin-c") / L"Tavilo.lnk");
    TouchAsIs(Pinned(L"tavtest-pin-c.") / L"Tavilo.lnk");
    UnpinTaskbarShortcuts();
    EXPECT_TRUE(g_verbs.empty()) << testing::PrintToString(g_verbs);
    EXPECT_FALSE(ExistsAsIs(Pinned(L"tavtest-pin-c") / L"Tavilo.lnk"));
    EXPECT_FALSE(ExistsAsIs(Pinned(L"tavtest-pin-c.") / L"Tavilo.lnk"));
    EXPECT_TRUE(ExistsAsIs(Pinned(L"tavtest-pin-c.")));
}

} // namespace
