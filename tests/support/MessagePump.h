// Runs this thread's messages for a while, through the framework's dialog filter as the
// program's own loop does.
#pragma once

#include <windows.h>

#include <functional>

void PumpMessages(DWORD milliseconds);
// Runs this thread's messages until `condition` holds (true) or `milliseconds` have passed
// (false).
bool PumpMessagesUntil(const std::function<bool()>& condition, DWORD milliseconds = 5000);
