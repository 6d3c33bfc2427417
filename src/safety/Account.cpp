/*
 * Answers who this process runs as and who owns an open object, and turns such answers into a
 * decision about the shell. SIDs travel as byte vectors holding their own copy, and an empty
 * vector means failure, so it has to be ruled out before the bytes are used as a PSID. The two
 * yes-or-no account questions go through replaceable process-wide function pointers;
 * MayHandFileToShell queries nothing itself and judges only the four values passed in.
 */
#include "safety/Account.h"

#include "framework/Handles.h"

#include <aclapi.h>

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

bool ProcessRunsElevated() {
    HANDLE token = nullptr;
    // Failure answers true here, unlike in the system account query, because true is the answer
    // that makes MayHandFileToShell refuse.
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token))
        return true;
    UniqueKernelHandle owned(token);
    TOKEN_ELEVATION elevation{};
    DWORD size = 0;
    if (!::GetTokenInformation(token, TokenElevation, &elevation, sizeof(elevation), &size))
        return true;
    return elevation.TokenIsElevated != 0;
}

// Neither pointer is ever null: the setters put the real query back when given null, so the
// callers need no check.
SystemAccountQueryFn g_systemAccountQuery = ProcessRunsAsSystemAccount;
ElevationQueryFn g_elevationQuery = ProcessRunsElevated;

} // namespace

bool IsSystemAccountSid(PSID sid) {
    return sid != nullptr && ::IsValidSid(sid) && ::IsWellKnownSid(sid, WinLocalSystemSid);
}

std::vector<BYTE> TokenUserSid(HANDLE token) {
    DWORD size = 0;
    // Asked for its size first, which fails with ERROR_INSUFFICIENT_BUFFER and gives the size.
    if (::GetTokenInformation(token, TokenUser, nullptr, 0, &size) ||
        ::GetLastError() != ERROR_INSUFFICIENT_BUFFER || size == 0)
        return {};
    std::vector<BYTE> buffer(size);
    if (!::GetTokenInformation(token, TokenUser, buffer.data(), size, &size))
        return {};
    // The SID lies inside `buffer`, behind the TOKEN_USER that points to it, so its bytes are
    // copied out before the buffer goes.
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
    // Hands back the previous function, so a test can restore it afterwards.
    return std::exchange(g_systemAccountQuery, fn != nullptr ? fn : ProcessRunsAsSystemAccount);
}

bool RunsElevated() {
    return g_elevationQuery();
}

ElevationQueryFn SetElevationQueryForTesting(ElevationQueryFn fn) {
    return std::exchange(g_elevationQuery, fn != nullptr ? fn : ProcessRunsElevated);
}

std::vector<BYTE> ProcessUserSid() {
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token))
        return {};
    UniqueKernelHandle owned(token);
    return TokenUserSid(token);
}

std::vector<BYTE> FileOwnerSid(HANDLE object) {
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (::GetSecurityInfo(object, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr,
                          nullptr, nullptr, &descriptor) != ERROR_SUCCESS)
        return {};
    std::vector<BYTE> sid;
    // `owner` points into `descriptor`, so the copy must be made before LocalFree.
    if (owner != nullptr && ::IsValidSid(owner)) {
        const BYTE* first = static_cast<const BYTE*>(owner);
        sid.assign(first, first + ::GetLengthSid(owner));
    }
    ::LocalFree(descriptor);
    return sid;
}

bool MayHandFileToShell(bool systemAccount, bool elevated, PSID processUser, PSID fileOwner) {
    if (systemAccount || elevated)
        return false;
    // EqualSid needs two valid SIDs, so the null and validity checks come first; an unknown user
    // or owner means refusal.
    return processUser != nullptr && fileOwner != nullptr && ::IsValidSid(processUser) &&
           ::IsValidSid(fileOwner) && ::EqualSid(processUser, fileOwner);
}
