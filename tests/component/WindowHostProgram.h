// WindowHost.exe (tests/fixtures/WindowHost.cpp), the component tests' stand-in for another
// program: copied under the name of the program it stands for, started with a window of a
// class given, and driven by its private messages.
#pragma once

#include "framework/Handles.h"
#include "support/MessagePump.h"
#include "support/StartProgram.h"

#include <windows.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

namespace component {

namespace fs = std::filesystem;

// WindowHost's messages (the fixture's own list says what each does).
inline constexpr UINT kRaise = WM_APP + 1;
inline constexpr UINT kForeground = WM_APP + 2;
inline constexpr UINT kOwnChild = WM_APP + 3;
inline constexpr UINT kRaisePart = WM_APP + 4;
inline constexpr UINT kSetFullScreen = WM_APP + 6;

// This test program's own file.
inline fs::path ThisProgram() {
    wchar_t path[MAX_PATH] = {};
    const DWORD length = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    return fs::path(std::wstring(path, length));
}

// WindowHost.exe copied as `fileName` into a folder of its own and started with a window of
// `windowClass`; ended at the end.
class WindowHost {
public:
    WindowHost(const std::wstring& fileName, const std::wstring& windowClass,
               bool fullScreen = false) {
        static int s_count = 0;
        wchar_t temp[MAX_PATH] = {};
        ::GetTempPathW(MAX_PATH, temp);
        m_folder = fs::path(temp) / L"tavilo-helpers" /
                   std::to_wstring(::GetCurrentProcessId() * 100 + ++s_count);
        fs::create_directories(m_folder);
        m_path = m_folder / fileName;
        fs::copy_file(ThisProgram().parent_path() / L"fixtures" / L"WindowHost.exe", m_path,
                      fs::copy_options::overwrite_existing);
        std::wstring commandLine =
            L"\"" + m_path.wstring() + L"\" " + windowClass + (fullScreen ? L" fullscreen" : L"");
        PROCESS_INFORMATION info{};
        if (!StartProgram(m_path.wstring(), commandLine, nullptr, info)) {
            ADD_FAILURE() << "could not start " << m_path << ", error " << ::GetLastError();
            return;
        }
        ::CloseHandle(info.hThread);
        m_process.reset(info.hProcess);
        m_pid = info.dwProcessId;
        m_class = windowClass;
        EXPECT_TRUE(PumpMessagesUntil([this] { return (m_window = Find()) != nullptr; }))
            << "no window from " << m_path;
        // Found as soon as it exists; answered once its creation (which activates it) is over.
        DWORD_PTR result = 0;
        EXPECT_TRUE(m_window == nullptr ||
                    ::SendMessageTimeoutW(m_window, WM_NULL, 0, 0, SMTO_NORMAL, 5000, &result));
    }
    ~WindowHost() {
        if (m_window != nullptr)
            ::PostMessageW(m_window, WM_CLOSE, 0, 0);
        if (m_process && ::WaitForSingleObject(m_process.get(), 5000) != WAIT_OBJECT_0)
            ::TerminateProcess(m_process.get(), 1);
        if (m_process)
            ::WaitForSingleObject(m_process.get(), 5000);
        m_process.reset();
        std::error_code ignored;
        fs::remove_all(m_folder, ignored);
    }
    WindowHost(const WindowHost&) = delete;
    WindowHost& operator=(const WindowHost&) = delete;

    HWND Window() const { return m_window; }
    DWORD Pid() const { return m_pid; }
    const fs::path& Path() const { return m_path; }
    void Raise(DWORD event, int count = 1) const { ::PostMessageW(m_window, kRaise, event, count); }
    bool ComeToFront() const {
        DWORD_PTR result = 0;
        return ::SendMessageTimeoutW(m_window, kForeground, 0, 0, SMTO_ABORTIFHUNG, 5000,
                                     &result) != 0 &&
               ::GetForegroundWindow() == m_window;
    }
    HWND MakeOwnChild() const {
        DWORD_PTR result = 0;
        ::SendMessageTimeoutW(m_window, kOwnChild, 0, 0, SMTO_ABORTIFHUNG, 5000, &result);
        return reinterpret_cast<HWND>(result);
    }

private:
    HWND Find() const {
        struct Search {
            DWORD pid;
            const std::wstring* windowClass;
            HWND found;
        } search{m_pid, &m_class, nullptr};
        ::EnumWindows(
            [](HWND window, LPARAM lParam) -> BOOL {
                auto* s = reinterpret_cast<Search*>(lParam);
                DWORD pid = 0;
                ::GetWindowThreadProcessId(window, &pid);
                wchar_t name[257] = {};
                ::GetClassNameW(window, name, 257);
                if (pid == s->pid && *s->windowClass == name) {
                    s->found = window;
                    return FALSE;
                }
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&search));
        return search.found;
    }

    fs::path m_folder, m_path;
    std::wstring m_class;
    UniqueKernelHandle m_process;
    DWORD m_pid = 0;
    HWND m_window = nullptr;
};

} // namespace component
