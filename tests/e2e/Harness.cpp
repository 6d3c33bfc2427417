#include "e2e/Harness.h"

#include "engine/Settings.h"
#include "EngineSim.h"
#include "protocol/Protocol.h"
#include "res/resource.h"

#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <algorithm>
#include <sstream>
#include <utility>

namespace e2e {

std::wstring BinDir() {
    wchar_t path[MAX_PATH];
    DWORD length = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring dir(path, length);
    return dir.substr(0, dir.find_last_of(L"\\/"));
}

std::wstring ProgramPath() {
    return BinDir() + L"\\TaviloStudio.exe";
}

Process::Process(Process&& other) noexcept
    : handle(std::move(other.handle)), pid(std::exchange(other.pid, 0)) {}

Process& Process::operator=(Process&& other) noexcept {
    if (this != &other) {
        End();
        handle = std::move(other.handle);
        pid = std::exchange(other.pid, 0);
    }
    return *this;
}

Process::~Process() {
    End();
}

bool Process::Running() const {
    return ::WaitForSingleObject(handle.get(), 0) == WAIT_TIMEOUT;
}

DWORD Process::ExitCode() const {
    DWORD code = STILL_ACTIVE;
    ::GetExitCodeProcess(handle.get(), &code);
    return code;
}

void Process::End() {
    if (handle && Running()) {
        ::TerminateProcess(handle.get(), 99);
        WaitExit(5000);
    }
}

bool Process::WaitExit(DWORD ms) const {
    return ::WaitForSingleObject(handle.get(), ms) == WAIT_OBJECT_0;
}

Process Start(const std::wstring& args, const std::wstring& exe) {
    std::wstring commandLine = L"\"" + exe + L"\"";
    if (!args.empty())
        commandLine += L" " + args;
    std::wstring folder = exe.substr(0, exe.find_last_of(L"\\/"));
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi{};
    Process process;
    if (!::CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                          folder.c_str(), &si, &pi)) {
        ADD_FAILURE() << "cannot start " << testing::PrintToString(exe) << ", error "
                      << ::GetLastError();
        return process;
    }
    ::CloseHandle(pi.hThread);
    process.handle.reset(pi.hProcess);
    process.pid = pi.dwProcessId;
    return process;
}

Process StartWithWineLocale(const char* locale) {
    Process process;
    using UnixName = char*(CDECL*)(const wchar_t*);
    auto unixName = reinterpret_cast<UnixName>(reinterpret_cast<void*>(
        ::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (unixName == nullptr) {
        ADD_FAILURE() << "the interface language is set through Wine's LC_ALL: run under Wine";
        return process;
    }
    char* program = unixName(ProgramPath().c_str());
    // Wine takes a child's locale from its own Unix environment, not from the Windows one, so
    // the program is started afresh from the Unix side, in the same prefix.
    std::string command = std::string("env LC_ALL=") + locale + " wine \"" + program + "\"";
    ::HeapFree(::GetProcessHeap(), 0, program);
    std::wstring wide(command.begin(), command.end());
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi{};
    if (!::CreateProcessW(L"Z:\\usr\\bin\\env", wide.data(), nullptr, nullptr, FALSE, 0, nullptr,
                          nullptr, &si, &pi)) {
        ADD_FAILURE() << "cannot start " << command;
        return process;
    }
    ::CloseHandle(pi.hThread);
    process.handle.reset(pi.hProcess);
    process.pid = pi.dwProcessId;
    return process;
}

bool WaitUntil(const std::function<bool()>& condition, DWORD ms) {
    DWORD start = ::GetTickCount();
    while (!condition()) {
        if (::GetTickCount() - start > ms)
            return condition();
        ::Sleep(25);
    }
    return true;
}

HWND FindFrame() {
    return ::FindWindowW(kMainWindowClass, nullptr);
}

int CountFrames() {
    int count = 0;
    ::EnumWindows(
        [](HWND hwnd, LPARAM param) -> BOOL {
            wchar_t cls[64] = {};
            ::GetClassNameW(hwnd, cls, 64);
            if (wcscmp(cls, kMainWindowClass) == 0)
                ++*reinterpret_cast<int*>(param);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&count));
    return count;
}

HWND WaitForFrame(DWORD ms) {
    HWND frame = nullptr;
    WaitUntil([&] { return (frame = FindFrame()) != nullptr; }, ms);
    return frame;
}

void KillResident() {
    for (int attempt = 0; attempt < 50; ++attempt) {
        HWND frame = FindFrame();
        if (frame == nullptr)
            return;
        DWORD pid = 0;
        ::GetWindowThreadProcessId(frame, &pid);
        UniqueKernelHandle process(::OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid));
        if (process) {
            ::TerminateProcess(process.get(), 99);
            ::WaitForSingleObject(process.get(), 5000);
        }
        ::Sleep(20);
    }
    ADD_FAILURE() << "the resident instance would not end";
}

std::optional<DWORD> ReadDword(const wchar_t* path, const wchar_t* name) {
    DWORD value = 0, size = sizeof(value);
    if (::RegGetValueW(HKEY_CURRENT_USER, path, name, RRF_RT_REG_DWORD, nullptr, &value, &size) !=
        ERROR_SUCCESS)
        return std::nullopt;
    return value;
}

void WriteDword(const wchar_t* path, const wchar_t* name, DWORD value) {
    ASSERT_EQ(::RegSetKeyValueW(HKEY_CURRENT_USER, path, name, REG_DWORD, &value, sizeof(value)),
              ERROR_SUCCESS);
}

void DeleteTree(const wchar_t* path) {
    ::RegDeleteTreeW(HKEY_CURRENT_USER, path);
}

std::vector<std::wstring> EngineCalls() {
    std::vector<std::wstring> calls;
    DWORD size = 0;
    if (::RegGetValueW(HKEY_CURRENT_USER, kEngineSimKeyPath, kEngineSimCallLog, RRF_RT_REG_SZ,
                       nullptr, nullptr, &size) != ERROR_SUCCESS)
        return calls;
    std::wstring text(size / sizeof(wchar_t) + 1, L'\0');
    size = static_cast<DWORD>(text.size() * sizeof(wchar_t));
    if (::RegGetValueW(HKEY_CURRENT_USER, kEngineSimKeyPath, kEngineSimCallLog, RRF_RT_REG_SZ,
                       nullptr, text.data(), &size) != ERROR_SUCCESS)
        return calls;
    text.resize(wcslen(text.c_str()));
    std::wstringstream lines(text);
    for (std::wstring line; std::getline(lines, line);)
        if (!line.empty())
            calls.push_back(line);
    return calls;
}

void ClearEngineCalls() {
    HKEY key = nullptr;
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, kEngineSimKeyPath, 0, KEY_SET_VALUE, &key) ==
        ERROR_SUCCESS) {
        ::RegDeleteValueW(key, kEngineSimCallLog);
        ::RegCloseKey(key);
    }
}

void SetEngineMode(DWORD mode) {
    WriteDword(kEngineSimKeyPath, kEngineSimMode, mode);
}

DWORD EngineMode() {
    return ReadDword(kEngineSimKeyPath, kEngineSimMode).value_or(0);
}

void SetEngineReadiness(DWORD code) {
    WriteDword(kEngineSimKeyPath, kEngineSimReady, code);
}

HWND FindPanel(HWND frame) {
    struct Search {
        HWND found = nullptr;
    } search;
    DWORD thread = ::GetWindowThreadProcessId(frame, nullptr);
    ::EnumThreadWindows(
        thread,
        [](HWND hwnd, LPARAM param) -> BOOL {
            wchar_t cls[64] = {};
            ::GetClassNameW(hwnd, cls, 64);
            RECT rc{};
            ::GetWindowRect(hwnd, &rc);
            if (wcscmp(cls, L"#32770") == 0 && rc.right - rc.left == 800 &&
                rc.bottom - rc.top == 200) {
                reinterpret_cast<Search*>(param)->found = hwnd;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

std::vector<HWND> TopLevelWindowsOf(DWORD pid) {
    struct Search {
        DWORD pid;
        std::vector<HWND> found;
    } search{pid, {}};
    ::EnumWindows(
        [](HWND hwnd, LPARAM param) -> BOOL {
            auto* s = reinterpret_cast<Search*>(param);
            DWORD owner = 0;
            ::GetWindowThreadProcessId(hwnd, &owner);
            if (owner == s->pid)
                s->found.push_back(hwnd);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

HWND FindMessageBox(DWORD pid) {
    for (HWND hwnd : TopLevelWindowsOf(pid)) {
        wchar_t cls[64] = {}, title[64] = {};
        ::GetClassNameW(hwnd, cls, 64);
        ::GetWindowTextW(hwnd, title, 64);
        if (wcscmp(cls, L"#32770") == 0 && wcscmp(title, L"Tavilo") == 0 && ::IsWindowVisible(hwnd))
            return hwnd;
    }
    return nullptr;
}

std::wstring MessageBoxText(HWND box) {
    std::wstring text;
    ::EnumChildWindows(
        box,
        [](HWND child, LPARAM param) -> BOOL {
            wchar_t cls[64] = {};
            ::GetClassNameW(child, cls, 64);
            wchar_t buffer[512] = {};
            ::GetWindowTextW(child, buffer, 512);
            if (_wcsicmp(cls, L"Static") == 0 && buffer[0] != L'\0')
                *reinterpret_cast<std::wstring*>(param) += buffer;
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&text));
    return text;
}

void WaitForEngineCallsToSettle(DWORD ms) {
    std::vector<std::wstring> earlier = EngineCalls();
    DWORD start = ::GetTickCount();
    for (int quiet = 0; quiet < 8;) {
        if (::GetTickCount() - start > ms) {
            ADD_FAILURE() << "the engine was still being called after " << ms << " ms";
            return;
        }
        ::Sleep(25);
        std::vector<std::wstring> now = EngineCalls();
        quiet = now == earlier ? quiet + 1 : 0;
        earlier = std::move(now);
    }
}

namespace {

void PostMarker(HWND frame, int markerMode, Marker marker) {
    if (marker == Marker::ModeCommand)
        ::PostMessageW(frame, WM_COMMAND, ID_MODE_NORMAL + markerMode, 0);
    else
        ::PostMessageW(frame, WM_APP_SET_MODE, kSetModeQuiet, markerMode);
}

std::vector<std::wstring> CallsBeforeMarker(int markerMode) {
    const std::wstring marker = L"SetTavMode(" + std::to_wstring(markerMode) + L")";
    std::vector<std::wstring> calls;
    bool seen = WaitUntil([&] {
        calls = EngineCalls();
        return std::find(calls.begin(), calls.end(), marker) != calls.end();
    });
    EXPECT_TRUE(seen) << "the frame never handled the marker message";
    calls.erase(std::find(calls.begin(), calls.end(), marker), calls.end());
    return calls;
}

} // namespace

std::vector<std::wstring> CallsCausedBy(HWND frame, UINT message, WPARAM wParam, LPARAM lParam,
                                        int markerMode, Marker marker) {
    // What earlier messages still cause (a marker's own refresh, say) settles first.
    WaitForEngineCallsToSettle();
    ClearEngineCalls();
    // Both go into the queue before the frame runs again: otherwise it could handle the first
    // and post its own follow-up message ahead of the marker.
    UniqueKernelHandle thread(
        ::OpenThread(THREAD_SUSPEND_RESUME, FALSE, ::GetWindowThreadProcessId(frame, nullptr)));
    EXPECT_TRUE(thread) << "cannot hold the frame's thread";
    ::SuspendThread(thread.get());
    ::PostMessageW(frame, message, wParam, lParam);
    PostMarker(frame, markerMode, marker);
    ::ResumeThread(thread.get());
    return CallsBeforeMarker(markerMode);
}

std::vector<std::wstring> CallsCausedBy(HWND frame, const std::function<void()>& action,
                                        int markerMode, Marker marker) {
    WaitForEngineCallsToSettle();
    ClearEngineCalls();
    action();
    PostMarker(frame, markerMode, marker);
    return CallsBeforeMarker(markerMode);
}

LinkContents ReadLink(const std::wstring& file) {
    LinkContents contents;
    ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    IShellLinkW* link = nullptr;
    if (FAILED(::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_ALL, IID_IShellLinkW,
                                  reinterpret_cast<void**>(&link))))
        return contents;
    IPersistFile* persist = nullptr;
    link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&persist));
    if (persist != nullptr && SUCCEEDED(persist->Load(file.c_str(), STGM_READ))) {
        wchar_t text[MAX_PATH] = {};
        link->GetPath(text, MAX_PATH, nullptr, SLGP_RAWPATH);
        contents.target = text;
        link->GetArguments(text, MAX_PATH);
        contents.arguments = text;
    }
    if (persist != nullptr)
        persist->Release();
    link->Release();
    return contents;
}

void ResidentTest::SetUp() {
    KillResident();
    // An icon the shell still shows for an ended instance would answer this test's questions.
    EXPECT_TRUE(WaitForNoProgramIcon(10000)) << "an earlier instance's icon stayed in the shell";
    DeleteTree(L"Software\\Pirwen");
    DeleteTree(kEngineSimKeyPath);
}

void ResidentTest::TearDown() {
    KillResident();
    m_resident.End();
}

HWND ResidentTest::StartResident(const std::wstring& args) {
    m_resident = Start(args);
    HWND frame = WaitForFrame();
    EXPECT_NE(frame, nullptr) << "no frame window appeared";
    if (frame != nullptr) {
        // The class name finds the frame while its creation handler still runs, and the
        // process can count as idle before that (GDI+'s own thread waits for messages from
        // the start). The handler's last step marks the window's menus as skinned.
        WaitUntil([&] { return ::GetPropW(frame, L"XPWndProp_MenuXP") != nullptr; }, 10000);
        ::WaitForInputIdle(m_resident.handle.get(), 5000);
    }
    return frame;
}

} // namespace e2e

#include <commctrl.h>

namespace e2e {

namespace {

// Memory in another process, released with it.
class RemoteBuffer {
public:
    RemoteBuffer(HANDLE process, SIZE_T size)
        : m_process(process),
          m_address(::VirtualAllocEx(process, nullptr, size, MEM_COMMIT, PAGE_READWRITE)) {}
    ~RemoteBuffer() {
        if (m_address != nullptr)
            ::VirtualFreeEx(m_process, m_address, 0, MEM_RELEASE);
    }
    RemoteBuffer(const RemoteBuffer&) = delete;
    RemoteBuffer& operator=(const RemoteBuffer&) = delete;
    BYTE* get() const { return static_cast<BYTE*>(m_address); }

private:
    HANDLE m_process;
    void* m_address;
};

void AppendToolTexts(HWND tooltips, std::vector<std::wstring>& texts) {
    DWORD pid = 0;
    ::GetWindowThreadProcessId(tooltips, &pid);
    if (pid == ::GetCurrentProcessId())
        return;
    UniqueKernelHandle process(
        ::OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, pid));
    if (!process)
        return;
    constexpr size_t kTextChars = 256;
    RemoteBuffer remote(process.get(), sizeof(TTTOOLINFOW) + kTextChars * sizeof(wchar_t));
    if (remote.get() == nullptr)
        return;
    auto* remoteInfo = remote.get();
    auto* remoteText = reinterpret_cast<wchar_t*>(remote.get() + sizeof(TTTOOLINFOW));

    // A shell that hangs must not hold the test: every question has a time limit.
    auto ask = [tooltips](UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
        DWORD_PTR answer = 0;
        if (!::SendMessageTimeoutW(tooltips, message, wParam, lParam, SMTO_ABORTIFHUNG, 2000,
                                   &answer))
            return 0;
        return static_cast<LRESULT>(answer);
    };
    LRESULT count = ask(TTM_GETTOOLCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        TTTOOLINFOW info{};
        info.cbSize = sizeof(info);
        SIZE_T done = 0;
        ::WriteProcessMemory(process.get(), remoteInfo, &info, sizeof(info), &done);
        if (!ask(TTM_ENUMTOOLSW, i, reinterpret_cast<LPARAM>(remoteInfo)))
            continue;
        ::ReadProcessMemory(process.get(), remoteInfo, &info, sizeof(info), &done);
        // Ask for the tool's text into our buffer over there.
        wchar_t empty[kTextChars] = {};
        ::WriteProcessMemory(process.get(), remoteText, empty, sizeof(empty), &done);
        info.lpszText = remoteText;
        ::WriteProcessMemory(process.get(), remoteInfo, &info, sizeof(info), &done);
        ask(TTM_GETTEXTW, kTextChars, reinterpret_cast<LPARAM>(remoteInfo));
        wchar_t text[kTextChars] = {};
        ::ReadProcessMemory(process.get(), remoteText, text, sizeof(text) - sizeof(wchar_t), &done);
        texts.emplace_back(text);
    }
}

} // namespace

std::vector<std::wstring> TrayTooltips() {
    std::vector<std::wstring> texts;
    ::EnumWindows(
        [](HWND hwnd, LPARAM param) -> BOOL {
            wchar_t cls[64] = {};
            ::GetClassNameW(hwnd, cls, 64);
            if (_wcsicmp(cls, TOOLTIPS_CLASSW) == 0)
                AppendToolTexts(hwnd, *reinterpret_cast<std::vector<std::wstring>*>(param));
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&texts));
    return texts;
}

bool WaitForTrayTooltip(const std::wstring& text, DWORD ms) {
    return WaitUntil(
        [&] {
            auto texts = TrayTooltips();
            return std::find(texts.begin(), texts.end(), text) != texts.end();
        },
        ms);
}

int CountProgramIcons() {
    std::vector<std::wstring> texts = TrayTooltips();
    return static_cast<int>(std::count_if(texts.begin(), texts.end(), [](const std::wstring& t) {
        return t.rfind(L"Tavilo", 0) == 0;
    }));
}

bool WaitForNoProgramIcon(DWORD ms) {
    return WaitUntil([] { return CountProgramIcons() == 0; }, ms);
}

} // namespace e2e
