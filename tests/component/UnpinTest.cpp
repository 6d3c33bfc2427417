// The taskbar unpin over the test prefix's real c:\Users, with the shell verb recorded.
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
    }
    void TearDown() override {
        SetShellVerbForTesting(m_previous);
        Clean();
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
};

TEST_F(Unpin, ThePinnedShortcutIsUnpinnedThenDeletedWhateverItsCase) {
    Touch(Pinned(L"tavtest-pin-a") / L"tAvIlO.LnK");
    Touch(Pinned(L"tavtest-pin-a") / L"Other.lnk");
    // The unpin itself must bring the apartment: the test's thread has none of its own.
    APTTYPE type{};
    APTTYPEQUALIFIER qualifier{};
    ASSERT_EQ(::CoGetApartmentType(&type, &qualifier), CO_E_NOTINITIALIZED);
    UnpinTaskbarShortcuts();
    ASSERT_EQ(g_verbs.size(), 1u);
    // The verb is carried out by a shell extension, which needs COM on the calling thread.
    EXPECT_TRUE(g_apartment == APTTYPE_STA || g_apartment == APTTYPE_MAINSTA) << g_apartment;
    EXPECT_EQ(g_verbs[0].rfind(L"taskbarunpin ", 0), 0u) << testing::PrintToString(g_verbs[0]);
    EXPECT_NE(g_verbs[0].find(L"tavtest-pin-a"), std::wstring::npos);
    EXPECT_FALSE(fs::exists(Pinned(L"tavtest-pin-a") / L"tAvIlO.LnK"));
    EXPECT_TRUE(fs::exists(Pinned(L"tavtest-pin-a") / L"Other.lnk"));
}

TEST_F(Unpin, WithoutThePinnedShortcutNoVerbRuns) {
    Touch(Pinned(L"tavtest-pin-b") / L"Other.lnk");
    // A folder under the shortcut's very name is not a shortcut.
    fs::create_directories(Pinned(L"tavtest-pin-b") / L"Tavilo.lnk");
    UnpinTaskbarShortcuts();
    EXPECT_TRUE(g_verbs.empty());
    EXPECT_TRUE(fs::is_directory(Pinned(L"tavtest-pin-b") / L"Tavilo.lnk"));
}

TEST_F(Unpin, TheShellGetsOnlyAPathThatNamesTheShortcutItself) {
    // The plain path of "tavtest-pin-c." would name "tavtest-pin-c", another profile: the
    // shell gets no path for it, while the shortcut is deleted all the same.
    Touch(Pinned(L"tavtest-pin-c") / L"Tavilo.lnk");
    TouchAsIs(Pinned(L"tavtest-pin-c.") / L"Tavilo.lnk");
    UnpinTaskbarShortcuts();
    EXPECT_EQ(g_verbs,
              std::vector<std::wstring>{L"taskbarunpin " +
                                        (Pinned(L"tavtest-pin-c") / L"Tavilo.lnk").wstring()});
    EXPECT_FALSE(ExistsAsIs(Pinned(L"tavtest-pin-c") / L"Tavilo.lnk"));
    EXPECT_FALSE(ExistsAsIs(Pinned(L"tavtest-pin-c.") / L"Tavilo.lnk"));
    EXPECT_TRUE(ExistsAsIs(Pinned(L"tavtest-pin-c.")));
}

} // namespace
