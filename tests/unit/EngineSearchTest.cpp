/*
 * Checks the ordered list of full file paths that EngineSearchPaths builds from a program folder,
 * two system folders and a PATH-style string; whole vectors are compared, so order and repeats
 * count as well as content.
 */
#include "engine/ModeEngine.h"

#include <gtest/gtest.h>

namespace {

TEST(EngineSearch, ProgramAndSystemFoldersThenAbsolutePathEntriesNeverTheCurrentDirectory) {
    auto paths = EngineSearchPaths(L"C:\\Program Files\\Tavilo", L"C:\\windows\\system32",
                                   L"C:\\windows",
                                   L".;C:\\Tools;;relative\\dir;\"D:\\Odd Dir\";\\\\server\\share\\bin;"
                                   L"C:\\Tools\\;E:",
                                   L"PirwenSdk.TAVDLL.dll");
    // Of the PATH entries, ".", the empty one, "relative\dir" and "E:" drop out, quotes are
    // stripped, and C:\Tools appears twice because repeats are kept.
    const std::vector<std::wstring> expected = {
        L"C:\\Program Files\\Tavilo\\PirwenSdk.TAVDLL.dll",
        L"C:\\windows\\system32\\PirwenSdk.TAVDLL.dll",
        L"C:\\windows\\PirwenSdk.TAVDLL.dll",
        L"C:\\Tools\\PirwenSdk.TAVDLL.dll",
        L"D:\\Odd Dir\\PirwenSdk.TAVDLL.dll",
        L"\\\\server\\share\\bin\\PirwenSdk.TAVDLL.dll",
        L"C:\\Tools\\PirwenSdk.TAVDLL.dll",
    };
    EXPECT_EQ(paths, expected);
}

TEST(EngineSearch, AFolderThatCannotBeTrustedIsLeftOut) {
    // "E:" alone means the current directory of drive E; a relative program folder is
    // no folder at all.
    EXPECT_TRUE(EngineSearchPaths(L"", L"relative", L"E:", L"E:;.;..", L"x.dll").empty());
}

} // namespace
