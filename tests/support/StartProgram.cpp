#include "support/StartProgram.h"

bool StartProgram(const std::wstring& exe, std::wstring commandLine, const wchar_t* folder,
                  PROCESS_INFORMATION& info) {
    DWORD error = 0;
    for (int attempt = 0; attempt < 5; ++attempt) {
        STARTUPINFOW startup{};
        startup.cb = sizeof(startup);
        info = PROCESS_INFORMATION{};
        if (::CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                             folder, &startup, &info))
            return true;
        error = ::GetLastError();
        if (error != ERROR_INTERNAL_ERROR)
            break;
        ::Sleep(200);
    }
    ::SetLastError(error);
    return false;
}
