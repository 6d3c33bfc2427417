// Which account a run of the program has. An installer's service runs the removal's
// "-uninstall" a second time as the system account, the one account that may enter every
// user's profile; that account has no desktop, no resident instance and no settings of a user.
#pragma once

#include <windows.h>

#include <vector>

// True when `sid` is the system account (LocalSystem, S-1-5-18).
bool IsSystemAccountSid(PSID sid);
// The SID of the user `token` stands for; empty when the token cannot be read.
std::vector<BYTE> TokenUserSid(HANDLE token);
// True when this process runs as the system account. A token that cannot be read counts as
// an ordinary user's.
bool RunsAsSystemAccount();

// Where RunsAsSystemAccount gets its answer. Tests put a stand-in here; null puts back the
// look at this process's own token.
using SystemAccountQueryFn = bool (*)();
SystemAccountQueryFn SetSystemAccountQueryForTesting(SystemAccountQueryFn fn);
