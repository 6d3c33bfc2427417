#include "app/Account.h"

#include "framework/Handles.h"

#include <vector>

bool IsSystemAccountSid(PSID sid) {
    return sid != nullptr && ::IsValidSid(sid) && ::IsWellKnownSid(sid, WinLocalSystemSid);
}

bool RunsAsSystemAccount() {
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token))
        return false;
    UniqueKernelHandle owned(token);
    DWORD size = 0;
    ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    if (size == 0)
        return false;
    std::vector<BYTE> buffer(size);
    if (!::GetTokenInformation(token, TokenUser, buffer.data(), size, &size))
        return false;
    return IsSystemAccountSid(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid);
}
