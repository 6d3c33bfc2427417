// Starting a test's helper program that was copied a moment before under the name it stands
// for. Wine now and then refuses such a program while the machine is busy (CreateProcess fails
// with ERROR_INTERNAL_ERROR, 1359): it is tried a few times, any other failure at once.
#pragma once

#include <windows.h>

#include <string>

// CreateProcessW of `exe` with `commandLine` in `folder` (null: this process's); the process
// and thread handles in `info`, which the caller closes. False, with the last error set, when
// it could not be started.
bool StartProgram(const std::wstring& exe, std::wstring commandLine, const wchar_t* folder,
                  PROCESS_INFORMATION& info);
