#include "app/Account.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<BYTE> WellKnown(WELL_KNOWN_SID_TYPE type) {
    std::vector<BYTE> sid(SECURITY_MAX_SID_SIZE);
    DWORD size = static_cast<DWORD>(sid.size());
    EXPECT_TRUE(::CreateWellKnownSid(type, nullptr, sid.data(), &size)) << type;
    return sid;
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
    EXPECT_FALSE(IsSystemAccountSid(nullptr));
}

TEST(Account, TheTestsRunAsAnOrdinaryUser) {
    // The user's own "-uninstall" path is the one every other test drives.
    EXPECT_FALSE(RunsAsSystemAccount());
}

} // namespace
