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

} // namespace
