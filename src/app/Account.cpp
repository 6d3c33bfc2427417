#include "app/Account.h"

#include "framework/Handles.h"

#include <utility>

namespace {

bool ProcessRunsAsSystemAccount() {
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token))
        return false;
    UniqueKernelHandle owned(token);
    std::vector<BYTE> user = TokenUserSid(token);
    return !user.empty() && IsSystemAccountSid(user.data());
}

SystemAccountQueryFn g_systemAccountQuery = ProcessRunsAsSystemAccount;

} // namespace

bool IsSystemAccountSid(PSID sid) {
    return sid != nullptr && ::IsValidSid(sid) && ::IsWellKnownSid(sid, WinLocalSystemSid);
}

std::vector<BYTE> TokenUserSid(HANDLE token) {
    DWORD size = 0;
    ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    if (size == 0)
        return {};
    std::vector<BYTE> buffer(size);
    if (!::GetTokenInformation(token, TokenUser, buffer.data(), size, &size))
        return {};
    PSID user = reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid;
    if (!::IsValidSid(user))
        return {};
    const BYTE* first = static_cast<const BYTE*>(user);
    return std::vector<BYTE>(first, first + ::GetLengthSid(user));
}

bool RunsAsSystemAccount() {
    return g_systemAccountQuery();
}

SystemAccountQueryFn SetSystemAccountQueryForTesting(SystemAccountQueryFn fn) {
    return std::exchange(g_systemAccountQuery, fn != nullptr ? fn : ProcessRunsAsSystemAccount);
}
