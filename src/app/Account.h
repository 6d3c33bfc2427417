// Which account a run of the program has. An installer's service runs the removal's
// "-uninstall" a second time as the system account, the one account that may enter every
// user's profile; that account has no desktop, no resident instance and no settings of a user.
#pragma once

#include <windows.h>

// True when `sid` is the system account (LocalSystem, S-1-5-18).
bool IsSystemAccountSid(PSID sid);
// True when this process runs as the system account. A token that cannot be read counts as
// an ordinary user's.
bool RunsAsSystemAccount();
