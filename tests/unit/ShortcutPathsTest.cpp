// The path forms the shortcut maintenance works in: every name taken as it is.
#include "setup/Shortcuts.h"

#include <windows.h>

#include <string>

#include <gtest/gtest.h>

namespace {

TEST(ShortcutPaths, LongPathTakesEveryNameAsItIs) {
    struct Case {
        const wchar_t* path;
        const wchar_t* expected;
    };
    const Case cases[] = {
        {L"c:\\Users", L"\\\\?\\c:\\Users"},
        {L"C:\\Users\\bob.\\AppData", L"\\\\?\\C:\\Users\\bob.\\AppData"},
        {L"\\\\server\\share\\Users", L"\\\\?\\UNC\\server\\share\\Users"},
        {L"\\\\?\\c:\\Users", L"\\\\?\\c:\\Users"}, // already in the form
        {L"relative\\path", L"relative\\path"},     // no form for it: unchanged
        {L"", L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.path)));
        EXPECT_EQ(LongPath(c.path), c.expected);
    }
}

TEST(ShortcutPaths, PlainPathOnlyWhereItNamesTheSameObject) {
    const std::wstring tail = L"\\AppData\\x\\Tavilo.lnk";
    struct Case {
        std::wstring path;
        std::wstring expected; // empty: the shell gets no path
    };
    const Case cases[] = {
        {L"\\\\?\\c:\\Users\\bob" + tail, L"c:\\Users\\bob" + tail},
        {L"\\\\?\\UNC\\server\\share\\bob" + tail, L"\\\\server\\share\\bob" + tail},
        // The plain form would drop the dot or blank and name another profile.
        {L"\\\\?\\c:\\Users\\bob." + tail, L""},
        {L"\\\\?\\c:\\Users\\bob " + tail, L""},
        {L"\\\\?\\c:\\Users\\bob\\Tavilo.lnk.", L""},
        // Too long for the plain form; one shorter fits.
        {L"\\\\?\\c:\\" + std::wstring(MAX_PATH - 3, L'a'), L""},
        {L"\\\\?\\c:\\" + std::wstring(MAX_PATH - 4, L'a'),
         L"c:\\" + std::wstring(MAX_PATH - 4, L'a')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.path));
        EXPECT_EQ(PlainPath(c.path), c.expected);
    }
}

TEST(ShortcutPaths, OnlyAPlainFileNameNamesAFileOfThatName) {
    struct Case {
        std::wstring name;
        bool plain;
    };
    const Case cases[] = {
        {L"Tavilo.Lnk", true},
        {L"Tavílo 2.lnk", true},
        {std::wstring(255, L'n'), true},
        {std::wstring(256, L'n'), false},
        {L"Tavilo.lnk:x", false}, // a stream of "Tavilo.lnk"
        {L"Tavilo.lnk::$DATA", false},
        {L"Tavilo.lnk.", false}, // the plain form drops the dot
        {L"Tavilo.lnk ", false},
        {L"..\\Tavilo.lnk", false},
        {L"sub/Tavilo.lnk", false},
        {L"*.lnk", false},
        {L"Tav\x0001ilo.lnk", false},
        {L".", false},
        {L"..", false},
        {L"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.name));
        EXPECT_EQ(IsPlainFileName(c.name), c.plain);
    }
}

} // namespace
