#include "safety/Account.h"

#include <gtest/gtest.h>

#include <sddl.h>

#include <string>
#include <vector>

namespace {

std::vector<BYTE> WellKnown(WELL_KNOWN_SID_TYPE type) {
    std::vector<BYTE> sid(SECURITY_MAX_SID_SIZE);
    DWORD size = static_cast<DWORD>(sid.size());
    EXPECT_TRUE(::CreateWellKnownSid(type, nullptr, sid.data(), &size)) << type;
    return sid;
}

std::wstring Text(std::vector<BYTE> sid) {
    if (sid.empty() || !::IsValidSid(sid.data()))
        return L"(none)";
    wchar_t* text = nullptr;
    if (!::ConvertSidToStringSidW(sid.data(), &text))
        return L"(unreadable)";
    std::wstring result = text;
    ::LocalFree(text);
    return result;
}

// "-uninstall" skips the user's part only for the system account: the other service
// accounts and the administrators have profiles and desktops of their own.
TEST(Account, OnlyTheSystemAccountCountsAsIt) {
    struct Case {
        WELL_KNOWN_SID_TYPE type;
        bool system;
    };
    const Case cases[] = {
        {WinLocalSystemSid, true},     {WinLocalServiceSid, false},
        {WinNetworkServiceSid, false}, {WinBuiltinAdministratorsSid, false},
        {WinInteractiveSid, false},    {WinWorldSid, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "well-known SID " << c.type);
        std::vector<BYTE> sid = WellKnown(c.type);
        EXPECT_EQ(IsSystemAccountSid(sid.data()), c.system);
    }
    // The system account's SID as it is written, not as the platform builds it.
    PSID parsed = nullptr;
    ASSERT_TRUE(::ConvertStringSidToSidW(L"S-1-5-18", &parsed));
    EXPECT_TRUE(IsSystemAccountSid(parsed));
    ::LocalFree(parsed);
    EXPECT_FALSE(IsSystemAccountSid(nullptr));
}

// The user a token stands for is read from the token itself: this process's own token gives
// the SID the system's account database has for the user running the tests.
TEST(Account, ATokensUserIsTheAccountItWasIssuedFor) {
    wchar_t name[256] = {};
    DWORD nameLength = 256;
    ASSERT_TRUE(::GetUserNameW(name, &nameLength));
    std::vector<BYTE> looked(SECURITY_MAX_SID_SIZE);
    DWORD sidSize = static_cast<DWORD>(looked.size());
    wchar_t domain[256] = {};
    DWORD domainLength = 256;
    SID_NAME_USE use{};
    ASSERT_TRUE(
        ::LookupAccountNameW(nullptr, name, looked.data(), &sidSize, domain, &domainLength, &use))
        << "user " << testing::PrintToString(std::wstring(name));
    looked.resize(::GetLengthSid(looked.data()));

    HANDLE token = nullptr;
    ASSERT_TRUE(::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token));
    EXPECT_EQ(Text(TokenUserSid(token)), Text(looked));
    ::CloseHandle(token);

    EXPECT_TRUE(TokenUserSid(nullptr).empty()) << "no token, no user";
}

TEST(Account, AnOrdinaryUsersProcessDoesNotRunAsTheSystemAccount) {
    // The tests run as an ordinary user, so this catches an answer of "always the system
    // account". Wine runs every process, its own services too, as that one user and cannot
    // issue a system account's token: "never the system account" only shows on Windows.
    EXPECT_FALSE(RunsAsSystemAccount());
}

// The shell starts whatever a file's type and contents say, with this run's rights: only the
// user's own file, in a run of the user's own rights, may go to it.
TEST(Account, OnlyTheUsersOwnFileGoesToTheShellAndOnlyInARunOfTheUsersOwnRights) {
    std::vector<BYTE> user = ProcessUserSid();
    ASSERT_FALSE(user.empty());
    std::vector<BYTE> admins = WellKnown(WinBuiltinAdministratorsSid),
                      system = WellKnown(WinLocalSystemSid), world = WellKnown(WinWorldSid);
    struct Case {
        const char* name;
        bool systemAccount, elevated;
        PSID owner;
        bool allowed;
    };
    const Case cases[] = {
        {"the user's own file, the user's own rights", false, false, user.data(), true},
        {"the user's own file, elevated", false, true, user.data(), false},
        {"the user's own file, as the system account", true, false, user.data(), false},
        {"owned by the administrators", false, false, admins.data(), false},
        {"owned by the system account", false, false, system.data(), false},
        {"owned by everyone", false, false, world.data(), false},
        {"no owner known", false, false, nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MayHandFileToShell(c.systemAccount, c.elevated, user.data(), c.owner), c.allowed);
    }
    EXPECT_FALSE(MayHandFileToShell(false, false, nullptr, user.data())) << "no user known";
}

TEST(Account, AFileThisProcessMadeIsOwnedByItsUser) {
    wchar_t folder[MAX_PATH] = {}, file[MAX_PATH] = {};
    ASSERT_GT(::GetTempPathW(MAX_PATH, folder), 0u);
    ASSERT_NE(::GetTempFileNameW(folder, L"tav", 0, file), 0u);
    HANDLE handle = ::CreateFileW(file, READ_CONTROL, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    EXPECT_EQ(Text(FileOwnerSid(handle)), Text(ProcessUserSid()));
    ::CloseHandle(handle);
    EXPECT_TRUE(FileOwnerSid(nullptr).empty()) << "no file, no owner";
}

} // namespace
