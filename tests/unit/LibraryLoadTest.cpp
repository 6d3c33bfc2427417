#include "safety/LibraryLoad.h"

#include <objbase.h>
#include <shobjidl.h>

#include <gtest/gtest.h>

namespace {

// A COM server is taken only where the machine's registration names a library right in the
// system folder; anything else could be a library someone placed.
TEST(LibraryLoad, OnlyAServerRightInTheSystemFolderIsTaken) {
    const std::wstring system = L"C:\\Windows\\System32";
    struct Case {
        const wchar_t* registered;
        const wchar_t* taken; // null: refused
    };
    const Case cases[] = {
        {L"C:\\Windows\\System32\\windows.storage.dll", L"windows.storage.dll"},
        {L"c:\\windows\\SYSTEM32\\shell32.dll", L"shell32.dll"},
        {L"\"C:\\Windows\\System32\\shell32.dll\"", L"shell32.dll"},
        {L"C:/Windows/System32/shell32.dll", nullptr}, // another spelling of the folder
        {L"shell32.dll", L"shell32.dll"},              // a bare name: looked for in System32
        {L"C:\\Users\\u\\AppData\\Local\\Temp\\shell32.dll", nullptr},
        {L"C:\\Windows\\shell32.dll", nullptr},
        {L"C:\\Windows\\System32\\..\\Temp\\x.dll", nullptr},
        {L"C:\\Windows\\System32\\sub\\x.dll", nullptr},
        {L"C:\\Windows\\System32\\shell32.dll:stream", nullptr},
        {L"C:\\Windows\\System32\\shell32.dll.", nullptr},
        {L"..\\shell32.dll", nullptr},
        {L"\\\\server\\share\\shell32.dll", nullptr},
        {L"\\\\?\\C:\\Windows\\System32\\shell32.dll", nullptr},
        {L"C:\\Windows\\System32\\", nullptr},
        {L"", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.registered)));
        std::optional<std::wstring> taken = SystemServerFileName(c.registered, system);
        if (c.taken == nullptr)
            EXPECT_FALSE(taken.has_value()) << testing::PrintToString(*taken);
        else
            EXPECT_EQ(taken.value_or(L"(refused)"), c.taken);
    }
    EXPECT_EQ(SystemServerFileName(L"C:\\Windows\\System32\\x.dll", L"C:\\Windows\\System32\\"),
              std::optional<std::wstring>(L"x.dll"))
        << "the system folder with a trailing separator";
    EXPECT_FALSE(SystemServerFileName(L"C:\\x.dll", L"").has_value()) << "no system folder";
}

// Made from the machine's registration, the object works as one CoCreateInstance makes; a
// class the machine does not register is not made.
TEST(LibraryLoad, TheShellLinkIsMadeFromTheSystemsOwnServer) {
    ASSERT_TRUE(SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    IShellLinkW* link = nullptr;
    ASSERT_EQ(CreateSystemInprocObject(CLSID_ShellLink, IID_IShellLinkW,
                                       reinterpret_cast<void**>(&link)),
              S_OK);
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->SetArguments(L"-start"), S_OK);
    wchar_t arguments[16] = {};
    EXPECT_EQ(link->GetArguments(arguments, 16), S_OK);
    EXPECT_STREQ(arguments, L"-start");
    link->Release();

    const CLSID unknown = {0x5e1a7b1c, 0x0d4f, 0x4c55, {0x9a, 0x11, 0x2b, 0x7f, 0x3a, 0x90, 0x41, 0x6d}};
    void* none = reinterpret_cast<void*>(1);
    EXPECT_EQ(CreateSystemInprocObject(unknown, IID_IUnknown, &none), REGDB_E_CLASSNOTREG);
    EXPECT_EQ(none, nullptr);
    ::CoUninitialize();
}

} // namespace
