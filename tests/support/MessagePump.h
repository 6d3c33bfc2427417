// Runs this thread's messages for a while, through the framework's dialog filter as the
// program's own loop does.
#pragma once

#include <windows.h>

void PumpMessages(DWORD milliseconds);
