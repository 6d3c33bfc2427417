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

// True when this process runs elevated: with an administrator's full token, as an installer's
// elevated part does. A token that cannot be read counts as elevated.
bool RunsElevated();

// The SID of the owner of the open `object` (opened with READ_CONTROL); empty when unknown.
std::vector<BYTE> FileOwnerSid(HANDLE object);
// The SID of this process's user; empty when the token cannot be read.
std::vector<BYTE> ProcessUserSid();

// Whether a file may be handed to the shell for a verb. The shell starts whatever the file's
// type and contents say, with the rights of this run: so only in a run of the user's own rights
// (neither the system account nor elevated), and only for a file that user owns.
bool MayHandFileToShell(bool systemAccount, bool elevated, PSID processUser, PSID fileOwner);

// Where RunsAsSystemAccount gets its answer. Tests put a stand-in here; null puts back the
// look at this process's own token.
using SystemAccountQueryFn = bool (*)();
SystemAccountQueryFn SetSystemAccountQueryForTesting(SystemAccountQueryFn fn);
// The same for RunsElevated.
using ElevationQueryFn = bool (*)();
ElevationQueryFn SetElevationQueryForTesting(ElevationQueryFn fn);
