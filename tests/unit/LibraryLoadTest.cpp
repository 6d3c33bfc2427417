#include "safety/LibraryLoad.h"

#include <objbase.h>
#include <shobjidl.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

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
    ASSERT_EQ(
        CreateSystemInprocObject(CLSID_ShellLink, IID_IShellLinkW, reinterpret_cast<void**>(&link)),
        S_OK);
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->SetArguments(L"-start"), S_OK);
    wchar_t arguments[16] = {};
    EXPECT_EQ(link->GetArguments(arguments, 16), S_OK);
    EXPECT_STREQ(arguments, L"-start");
    link->Release();

    const CLSID unknown = {
        0x5e1a7b1c, 0x0d4f, 0x4c55, {0x9a, 0x11, 0x2b, 0x7f, 0x3a, 0x90, 0x41, 0x6d}};
    void* none = reinterpret_cast<void*>(1);
    EXPECT_EQ(CreateSystemInprocObject(unknown, IID_IUnknown, &none), REGDB_E_CLASSNOTREG);
    EXPECT_EQ(none, nullptr);
    ::CoUninitialize();
}

// Every key the server's registration was looked for under, through the seam.
struct ServerKeyOpen {
    HKEY root;
    std::wstring path;
    REGSAM access;
};
std::vector<ServerKeyOpen> g_serverKeyOpens;
LSTATUS WINAPI RecordServerKeyOpen(HKEY root, const wchar_t* path, DWORD options, REGSAM access,
                                   PHKEY key) {
    g_serverKeyOpens.push_back({root, path != nullptr ? path : L"", access});
    return ::RegOpenKeyExW(root, path, options, access, key);
}

// The registration is read from the machine's own classes in the 64-bit view, and from nowhere
// else: not HKEY_CLASSES_ROOT, which puts the user's own registrations before the machine's,
// nor the user's own classes. Under Wine only the key opened shows it: Wine merges no per-user
// classes into HKEY_CLASSES_ROOT, whose CLSID key is then the machine's.
TEST(LibraryLoad, TheServersRegistrationIsReadFromTheMachinesClassesAlone) {
    ASSERT_TRUE(SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    g_serverKeyOpens.clear();
    const ServerKeyOpenFn previous = SetServerKeyOpenForTesting(RecordServerKeyOpen);
    IShellLinkW* link = nullptr;
    const HRESULT made =
        CreateSystemInprocObject(CLSID_ShellLink, IID_IShellLinkW, reinterpret_cast<void**>(&link));
    SetServerKeyOpenForTesting(previous);
    EXPECT_EQ(made, S_OK);
    if (link != nullptr)
        link->Release();
    ::CoUninitialize();
    ASSERT_EQ(g_serverKeyOpens.size(), 1u) << "the registration was not opened through the seam";
    const ServerKeyOpen& open = g_serverKeyOpens.front();
    EXPECT_EQ(open.root, HKEY_LOCAL_MACHINE)
        << (open.root == HKEY_CLASSES_ROOT   ? "HKEY_CLASSES_ROOT"
            : open.root == HKEY_CURRENT_USER ? "HKEY_CURRENT_USER"
                                             : "another root");
    EXPECT_EQ(_wcsicmp(open.path.c_str(),
                       L"Software\\Classes\\CLSID\\"
                       L"{00021401-0000-0000-C000-000000000046}\\InprocServer32"),
              0)
        << testing::PrintToString(open.path);
    EXPECT_EQ(open.access & (KEY_WOW64_64KEY | KEY_WOW64_32KEY),
              static_cast<REGSAM>(KEY_WOW64_64KEY));
}

// The machine's registration decides, and only a server in the system folder is loaded: one
// registered anywhere else is refused before anything is loaded, and a class registered only
// for the user does not exist here. (Wine keeps no per-user classes in HKEY_CLASSES_ROOT, so
// it cannot show what Windows would take from there; the code reads HKEY_LOCAL_MACHINE alone.)
TEST(LibraryLoad, AClassIsMadeOnlyFromAServerInTheSystemFolderThatTheMachineRegisters) {
    ASSERT_TRUE(SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    const CLSID planted = {
        0x7a3e52d1, 0x9c40, 0x4b8e, {0x8f, 0x21, 0x60, 0x13, 0xd4, 0x5b, 0x2e, 0x77}};
    const wchar_t* const kMachine =
        L"Software\\Classes\\CLSID\\{7A3E52D1-9C40-4B8E-8F21-6013D45B2E77}";
    wchar_t system[MAX_PATH] = {}, temp[MAX_PATH] = {};
    ASSERT_GT(::GetSystemDirectoryW(system, MAX_PATH), 0u);
    ASSERT_GT(::GetTempPathW(MAX_PATH, temp), 0u);
    // A copy of a system library outside the system folder: were it loaded, it would load.
    const std::wstring outside = std::wstring(temp) + L"tavtest-server.dll";
    ASSERT_TRUE(
        ::CopyFileW((std::wstring(system) + L"\\shell32.dll").c_str(), outside.c_str(), FALSE));
    struct Case {
        const char* name;
        HKEY root;
        std::wstring server;
        HRESULT result;
    };
    const Case cases[] = {
        {"the machine's, outside the system folder", HKEY_LOCAL_MACHINE, outside,
         REGDB_E_CLASSNOTREG},
        {"the user's own", HKEY_CURRENT_USER, std::wstring(system) + L"\\shell32.dll",
         REGDB_E_CLASSNOTREG},
        // The server is loaded and asked, and knows no such class.
        {"the machine's, in the system folder", HKEY_LOCAL_MACHINE,
         std::wstring(system) + L"\\shell32.dll", CLASS_E_CLASSNOTAVAILABLE},
    };
    const std::wstring serverKey = std::wstring(kMachine) + L"\\InprocServer32";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(::RegSetKeyValueW(c.root, serverKey.c_str(), nullptr, REG_SZ, c.server.c_str(),
                                    static_cast<DWORD>((c.server.size() + 1) * sizeof(wchar_t))),
                  ERROR_SUCCESS);
        void* object = nullptr;
        EXPECT_EQ(CreateSystemInprocObject(planted, IID_IUnknown, &object), c.result);
        EXPECT_EQ(object, nullptr);
        ::RegDeleteTreeW(c.root, kMachine);
        EXPECT_EQ(::GetModuleHandleW(outside.c_str()), nullptr) << "the copy was loaded";
    }
    ::DeleteFileW(outside.c_str());
    ::CoUninitialize();
}

} // namespace
