// Figures of the resident program, measured from outside as a user's machine sees it: how
// fast it starts, the memory it holds, what it costs while idle (with rules set), how quickly a
// mode set by another process reaches the engine, and what the automatic mode's work costs
// once a program has settled in front and in a storm of foreground events. Each is compared with
// the floor, a minimal tray program built beside it, or with its own value before; start-up and
// memory also with the required floor, which adds exactly the work the program must do before its
// icon appears.
#include "Bench.h"

#include "automode/AutoModeMachine.h"
#include "automode/Rules.h"
#include "engine/Settings.h"
#include "EngineSim.h"
#include "framework/Handles.h"
#include "framework/WinApp.h"
#include "protocol/Protocol.h"

#include <commctrl.h>
#include <psapi.h>
#include <shellapi.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cwctype>
#include <initializer_list>

namespace bench {
namespace {

constexpr wchar_t kFloorClass[] = L"TaviloBenchFloor";
constexpr wchar_t kRequiredFloorClass[] = L"TaviloBenchRequiredFloor";
constexpr UINT kRequiredFloorShowPanel = WM_APP + 7;
constexpr wchar_t kBareClass[] = L"TaviloBenchBareWindow";
constexpr wchar_t kBareEvent[] = L"TaviloBench.BarePost";
constexpr wchar_t kCompanionClass[] = L"TaviloBenchCompanion";

// ---- processes ----------------------------------------------------------------------------

struct Child {
    HANDLE process = nullptr;
    DWORD pid = 0;
    double startedMs = 0; // just before CreateProcess

    Child() = default;
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child() {
        if (process != nullptr) {
            if (::WaitForSingleObject(process, 0) == WAIT_TIMEOUT)
                ::TerminateProcess(process, 99);
            ::CloseHandle(process);
        }
    }
    bool Running() const {
        return process != nullptr && ::WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
    }
};

bool Start(const Options& options, const wchar_t* exe, const std::wstring& args, Child& child) {
    std::wstring path = options.binDir + L"\\" + exe;
    std::wstring commandLine = L"\"" + path + L"\"" + (args.empty() ? L"" : L" " + args);
    // What the programs write (the watcher's lines) stays out of the table.
    static HANDLE nul = [] {
        SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
        return ::CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE,
                             FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0,
                             nullptr);
    }();
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = si.hStdOutput = si.hStdError = nul;
    PROCESS_INFORMATION pi{};
    child.startedMs = NowMs();
    if (!::CreateProcessW(path.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                          options.binDir.c_str(), &si, &pi))
        return false;
    ::CloseHandle(pi.hThread);
    child.process = pi.hProcess;
    child.pid = pi.dwProcessId;
    return true;
}

template <typename Condition> bool WaitFor(Condition condition, DWORD ms, DWORD stepMs = 1) {
    const double end = NowMs() + ms;
    while (!condition()) {
        if (NowMs() > end)
            return condition();
        ::Sleep(stepMs);
    }
    return true;
}

HWND WindowOf(const wchar_t* className, DWORD pid) {
    HWND hwnd = nullptr;
    while ((hwnd = ::FindWindowExW(nullptr, hwnd, className, nullptr)) != nullptr) {
        DWORD owner = 0;
        ::GetWindowThreadProcessId(hwnd, &owner);
        if (owner == pid)
            return hwnd;
    }
    return nullptr;
}

// Asks a program to end as its user would (ours: the exit command; the floor: WM_CLOSE) and
// waits for it; ends it by force when it will not.
void Stop(Child& child, const wchar_t* className, UINT message, WPARAM wParam) {
    if (!child.Running())
        return;
    if (HWND hwnd = WindowOf(className, child.pid))
        ::PostMessageW(hwnd, message, wParam, 0);
    if (::WaitForSingleObject(child.process, 10000) != WAIT_OBJECT_0)
        ::TerminateProcess(child.process, 99);
    ::WaitForSingleObject(child.process, 5000);
}

void StopOurs(Child& child) {
    Stop(child, kMainWindowClass, WM_COMMAND, ID_APP_EXIT);
}
void StopFloor(Child& child) {
    Stop(child, kFloorClass, WM_CLOSE, 0);
}
void StopRequiredFloor(Child& child) {
    Stop(child, kRequiredFloorClass, WM_CLOSE, 0);
}
void StopBare(Child& child) {
    Stop(child, kBareClass, WM_CLOSE, 0);
}
void StopBareOf(Child& child, const wchar_t* className) {
    Stop(child, className, WM_CLOSE, 0);
}

// A resident instance left over from elsewhere would take the messages meant for ours.
void EndLeftoverInstances() {
    for (int attempt = 0; attempt < 50; ++attempt) {
        HWND frame = ::FindWindowW(kMainWindowClass, nullptr);
        if (frame == nullptr)
            return;
        DWORD pid = 0;
        ::GetWindowThreadProcessId(frame, &pid);
        if (HANDLE process = ::OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid)) {
            ::TerminateProcess(process, 99);
            ::WaitForSingleObject(process, 5000);
            ::CloseHandle(process);
        }
        ::Sleep(20);
    }
}

// ---- the shell's notification area ---------------------------------------------------------

DWORD ShellPid() {
    DWORD pid = 0;
    if (HWND tray = ::FindWindowW(L"Shell_TrayWnd", nullptr))
        ::GetWindowThreadProcessId(tray, &pid);
    return pid;
}

// The shell makes one tooltip window per notification-area icon when the icon is added, and
// destroys it when the icon goes: their number is the number of icons.
int ShellTooltipCount(DWORD shellPid) {
    struct Search {
        DWORD pid;
        int count = 0;
    } search{shellPid};
    ::EnumWindows(
        [](HWND hwnd, LPARAM param) -> BOOL {
            auto* s = reinterpret_cast<Search*>(param);
            wchar_t cls[32] = {};
            ::GetClassNameW(hwnd, cls, 32);
            DWORD owner = 0;
            ::GetWindowThreadProcessId(hwnd, &owner);
            if (owner == s->pid && _wcsicmp(cls, TOOLTIPS_CLASSW) == 0)
                ++s->count;
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.count;
}

// An icon of the driver's own, present for the whole run, as a user's notification area
// always holds some: the shell then never has to show or hide its tray for ours or the floor's.
class CompanionIcon {
public:
    CompanionIcon() {
        WNDCLASSW wc{};
        wc.lpfnWndProc = ::DefWindowProcW;
        wc.hInstance = ::GetModuleHandleW(nullptr);
        wc.lpszClassName = kCompanionClass;
        ::RegisterClassW(&wc);
        m_window = ::CreateWindowExW(0, kCompanionClass, L"", WS_OVERLAPPED, 0, 0, 0, 0, nullptr,
                                     nullptr, wc.hInstance, nullptr);
        NOTIFYICONDATAW data = Data();
        data.uFlags = NIF_ICON | NIF_TIP;
        data.hIcon = ::LoadIconW(nullptr, IDI_INFORMATION);
        wcscpy_s(data.szTip, L"Benchmark");
        m_added = m_window != nullptr && ::Shell_NotifyIconW(NIM_ADD, &data);
    }
    ~CompanionIcon() {
        if (m_added) {
            NOTIFYICONDATAW data = Data();
            ::Shell_NotifyIconW(NIM_DELETE, &data);
        }
        if (m_window != nullptr)
            ::DestroyWindow(m_window);
    }
    CompanionIcon(const CompanionIcon&) = delete;
    CompanionIcon& operator=(const CompanionIcon&) = delete;

private:
    NOTIFYICONDATAW Data() const {
        NOTIFYICONDATAW data{};
        data.cbSize = sizeof(data);
        data.hWnd = m_window;
        data.uID = 1;
        return data;
    }
    HWND m_window = nullptr;
    bool m_added = false;
};

// ---- the Unix process behind a Windows one (this runs under Wine) -------------------------

std::string ReadWholeFile(const std::wstring& path) {
    std::string text;
    HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return text;
    char buffer[4096];
    DWORD read = 0;
    while (::ReadFile(file, buffer, sizeof(buffer), &read, nullptr) && read > 0)
        text.append(buffer, read);
    ::CloseHandle(file);
    return text;
}

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Under Wine a Windows process is a Unix process whose command line names the Windows
// program; ours is the one in this run's prefix whose command line does not hold `unless` and
// holds `onlyWith` (the floor, the bare window and the hooking floor are one program). 0 when
// there is none (or not under Wine).
int UnixPidOf(const wchar_t* exeName, const char* unless = nullptr,
              const char* onlyWith = nullptr) {
    char prefix[1024] = {};
    ::GetEnvironmentVariableA("WINEPREFIX", prefix, sizeof(prefix));
    std::string want;
    for (const wchar_t* c = exeName; *c; ++c)
        want += static_cast<char>(std::towlower(*c));
    int found = 0;
    WIN32_FIND_DATAW entry;
    HANDLE search = ::FindFirstFileW(L"Z:\\proc\\*", &entry);
    if (search == INVALID_HANDLE_VALUE)
        return 0;
    do {
        if (!std::iswdigit(entry.cFileName[0]))
            continue;
        std::wstring dir = std::wstring(L"Z:\\proc\\") + entry.cFileName;
        std::string commandLine = ReadWholeFile(dir + L"\\cmdline");
        std::replace(commandLine.begin(), commandLine.end(), '\0', ' ');
        if (Lower(commandLine).find(want) == std::string::npos ||
            (unless != nullptr && commandLine.find(unless) != std::string::npos) ||
            (onlyWith != nullptr && commandLine.find(onlyWith) == std::string::npos))
            continue;
        if (prefix[0] != '\0') {
            std::string environment = ReadWholeFile(dir + L"\\environ");
            std::replace(environment.begin(), environment.end(), '\0', '\n');
            if (("\n" + environment).find("\nWINEPREFIX=" + std::string(prefix) + "\n") ==
                std::string::npos)
                continue;
        }
        found = std::stoi(std::wstring(entry.cFileName));
        break;
    } while (::FindNextFileW(search, &entry));
    ::FindClose(search);
    return found;
}

struct Usage {
    bool known = false;
    double cpuMs = 0;               // time on a processor, all threads
    unsigned long long wakeups = 0; // context switches, all threads
};

// From the scheduler's own counts: nanoseconds on a processor and switches, per thread.
Usage UnixUsage(int unixPid) {
    Usage usage;
    if (unixPid == 0)
        return usage;
    std::wstring tasks = L"Z:\\proc\\" + std::to_wstring(unixPid) + L"\\task\\";
    WIN32_FIND_DATAW entry;
    HANDLE search = ::FindFirstFileW((tasks + L"*").c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE)
        return usage;
    do {
        if (!std::iswdigit(entry.cFileName[0]))
            continue;
        std::wstring dir = tasks + entry.cFileName;
        unsigned long long runNs = 0;
        if (std::sscanf(ReadWholeFile(dir + L"\\schedstat").c_str(), "%llu", &runNs) != 1)
            continue;
        usage.known = true;
        usage.cpuMs += static_cast<double>(runNs) / 1e6;
        std::string status = ReadWholeFile(dir + L"\\status");
        for (const char* field : {"voluntary_ctxt_switches:", "nonvoluntary_ctxt_switches:"}) {
            size_t at = status.find(std::string("\n") + field);
            if (at != std::string::npos)
                usage.wakeups +=
                    std::strtoull(status.c_str() + at + 1 + std::strlen(field), nullptr, 10);
        }
    } while (::FindNextFileW(search, &entry));
    ::FindClose(search);
    return usage;
}

// Processor time from Windows where the scheduler's counts are not available.
double WindowsCpuMs(HANDLE process) {
    FILETIME created, exited, kernel, user;
    if (!::GetProcessTimes(process, &created, &exited, &kernel, &user))
        return 0;
    auto ms = [](FILETIME t) {
        return static_cast<double>((static_cast<ULONGLONG>(t.dwHighDateTime) << 32) |
                                   t.dwLowDateTime) /
               1e4;
    };
    return ms(kernel) + ms(user);
}

double WorkingSetMB(HANDLE process) {
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof(counters);
    if (!::GetProcessMemoryInfo(process, &counters, sizeof(counters)))
        return 0;
    return static_cast<double>(counters.WorkingSetSize) / (1024.0 * 1024.0);
}

// ---- driving ours ----------------------------------------------------------------------------

bool SendTo(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    DWORD_PTR result = 0;
    return ::SendMessageTimeoutW(hwnd, message, wParam, lParam, SMTO_NORMAL, 10000, &result) != 0;
}

HWND PanelOf(HWND frame) {
    HWND found = nullptr;
    ::EnumThreadWindows(
        ::GetWindowThreadProcessId(frame, nullptr),
        [](HWND hwnd, LPARAM param) -> BOOL {
            wchar_t cls[16] = {};
            ::GetClassNameW(hwnd, cls, 16);
            RECT rc{};
            ::GetWindowRect(hwnd, &rc);
            if (wcscmp(cls, L"#32770") == 0 && rc.right - rc.left == 800 &&
                rc.bottom - rc.top == 200) {
                *reinterpret_cast<HWND*>(param) = hwnd;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

// Sets a mode as a click on the panel does and has the shown panel painted before returning.
bool SetModeShownAndPainted(HWND frame, HWND panel, int mode) {
    if (!SendTo(frame, WM_APP_SET_MODE, 0, mode))
        return false;
    // Painting another process's window now: its WM_PAINT is sent and waited for.
    ::UpdateWindow(panel);
    return ::IsWindowVisible(panel) != FALSE;
}

void WriteRegistryDword(const wchar_t* path, const wchar_t* name, DWORD value) {
    ::RegSetKeyValueW(HKEY_CURRENT_USER, path, name, REG_DWORD, &value, sizeof(value));
}

void Unmeasured(Row& row, const std::string& why);

// ---- the automatic mode ---------------------------------------------------------------------

constexpr wchar_t kHookFloorClass[] = L"TaviloBenchHookFloor";
constexpr wchar_t kFrontClass[] = L"TaviloBenchFront";
constexpr wchar_t kInFrontClass[] = L"TaviloBenchInFront";
constexpr wchar_t kFloorSettledEvent[] = L"TaviloBench.FloorSettled";
constexpr int kRuleCount = 100;
// The driver's own rule: Music, a mode no post of figures 5 and 10 sets by hand, so that each
// arrival of the driver's window in front and each leaving changes the engine's mode.
constexpr DWORD kDriverRuleMode = 3;

// A hundred rules, the driver's own (its file name) among them, half full paths and half file
// names, some only full screen; and automatic mode on.
void WriteRules() {
    ::RegDeleteTreeW(HKEY_CURRENT_USER, automode::kAppsKeyPath);
    for (int i = 1; i < kRuleCount; ++i) {
        const std::wstring app = L"bench-app-" + std::to_wstring(i) + L".exe";
        const std::wstring name = i % 2 ? L"C:\\Programs\\Bench\\" + app : app;
        const DWORD word =
            static_cast<DWORD>(i % 4) | (i % 3 == 0 ? automode::kRuleFullScreenOnly : 0u);
        WriteRegistryDword(automode::kAppsKeyPath, name.c_str(), word);
    }
    WriteRegistryDword(automode::kAppsKeyPath, L"tavilo_bench.exe", kDriverRuleMode);
    WriteRegistryDword(settings::kSettingKeyPath, automode::kAutoSwitch, 1);
}

// Takes the driver's own messages (its window in front is activated and deactivated) while it
// waits for `events`; the time each was set, or false when one was not set within `ms`.
bool WaitPumping(std::initializer_list<HANDLE> events, std::vector<double>& at, DWORD ms) {
    std::vector<HANDLE> waiting(events);
    at.assign(waiting.size(), 0);
    size_t left = waiting.size();
    const double end = NowMs() + ms;
    while (left > 0) {
        const double now = NowMs();
        if (now > end)
            return false;
        const DWORD got =
            ::MsgWaitForMultipleObjects(static_cast<DWORD>(waiting.size()), waiting.data(), FALSE,
                                        static_cast<DWORD>(end - now) + 1, QS_ALLINPUT);
        const double when = NowMs();
        if (got < WAIT_OBJECT_0 + waiting.size()) {
            const size_t index = got - WAIT_OBJECT_0;
            at[index] = when;
            --left;
            // A set event stays out of the wait: a handle nobody sets in its place.
            waiting[index] = ::GetCurrentProcess();
        } else if (got == WAIT_OBJECT_0 + waiting.size()) {
            MSG msg;
            while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
                ::DispatchMessageW(&msg);
        } else if (got != WAIT_TIMEOUT) {
            return false;
        }
    }
    return true;
}

void Pump(DWORD ms) {
    std::vector<double> unused;
    UniqueKernelHandle never(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    WaitPumping({never.get()}, unused, ms);
}

// A visible window of the driver's own, whose program (tavilo_bench.exe) has a rule.
class InFrontWindow {
public:
    InFrontWindow() {
        WNDCLASSW wc{};
        wc.lpfnWndProc = ::DefWindowProcW;
        wc.hInstance = ::GetModuleHandleW(nullptr);
        wc.lpszClassName = kInFrontClass;
        ::RegisterClassW(&wc);
        m_window =
            ::CreateWindowExW(0, kInFrontClass, L"in front", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 50,
                              50, 300, 200, nullptr, nullptr, wc.hInstance, nullptr);
    }
    ~InFrontWindow() {
        if (m_window != nullptr)
            ::DestroyWindow(m_window);
    }
    InFrontWindow(const InFrontWindow&) = delete;
    InFrontWindow& operator=(const InFrontWindow&) = delete;
    HWND get() const { return m_window; }

private:
    HWND m_window = nullptr;
};

constexpr UINT kFrontComeForward = WM_APP + 8;

// Puts a window in front: the driver's own by SetForegroundWindow, the floor's by asking it to
// call it on itself (under Wine a call for another process's window does not hold).
bool PutInFront(HWND window) {
    DWORD owner = 0;
    ::GetWindowThreadProcessId(window, &owner);
    if (owner == ::GetCurrentProcessId())
        ::SetForegroundWindow(window);
    else
        SendTo(window, kFrontComeForward, 0, 0);
    return ::GetForegroundWindow() == window;
}

// What Windows does when a window comes to the front, as a test program does it under Wine
// (which raises no foreground event itself): the window is put in front, then the event raised.
bool BringToFront(HWND window, DWORD event = EVENT_SYSTEM_FOREGROUND) {
    const bool inFront = PutInFront(window);
    ::NotifyWinEvent(event, window, OBJID_WINDOW, CHILDID_SELF);
    return inFront;
}

HWND WaitWindowOf(const wchar_t* className, const Child& child) {
    HWND window = nullptr;
    WaitFor(
        [&] { return (window = WindowOf(className, child.pid)) != nullptr || !child.Running(); },
        10000);
    return window;
}

// Figure 10: from the foreground event to the engine's SetTavMode once the program in front
// has settled, without the settle time: each sample is the time from a floor's own settle timer
// (another process hooking the same events, setting a timer of the same length at each and
// signalling when it fires) to the engine's call. What is left is the work: the hook's post,
// the look at the window in front, the rules' read and the mode's set. Beside it, as figure 5,
// the post of WM_APP_SET_MODE to SetTavMode, measured in between.
void MeasureSettle(const Options& options, HWND frame, HWND panel, HANDLE engineCalled,
                   HWND inFront, HWND front, HANDLE floorSettled, Row& row) {
    const int samples = Count(options, 30, 3);
    const int warmUp = 2;
    const DWORD waitMs = static_cast<DWORD>(automode::kSettleTime) + 3000;
    std::vector<double> work, total, waited, posts;
    std::vector<double> at;
    auto quiet = [&] {
        SendTo(frame, WM_NULL, 0, 0);
        ::UpdateWindow(panel);
        SendTo(frame, WM_NULL, 0, 0);
        Pump(5);
    };
    // Known ground: the floor's program in front (no rule), a mode of the user's own that the
    // driver's rule does not have.
    BringToFront(front);
    Pump(static_cast<DWORD>(automode::kSettleTime) + 300);
    SendTo(frame, WM_APP_SET_MODE, kSetModeQuiet, 2);
    Pump(100);
    for (int i = 0; i < warmUp + samples; ++i) {
        quiet();
        ::ResetEvent(engineCalled);
        const double posted = NowMs();
        ::PostMessageW(frame, WM_APP_SET_MODE, 0, 1 + i % 2);
        if (!WaitPumping({engineCalled}, at, 5000)) {
            Unmeasured(row, "the engine's SetTavMode was not reached within 5 s of the post");
            return;
        }
        const double postMs = at[0] - posted;
        // The driver's window arrives (its rule's mode), then the floor's leaves it (the
        // user's own mode back): two changes, two samples.
        for (HWND window : {inFront, front}) {
            quiet();
            ::ResetEvent(engineCalled);
            ::ResetEvent(floorSettled);
            if (!PutInFront(window)) {
                Unmeasured(row, "a window could not be put in front");
                return;
            }
            const double raised = NowMs();
            ::NotifyWinEvent(EVENT_SYSTEM_FOREGROUND, window, OBJID_WINDOW, CHILDID_SELF);
            if (!WaitPumping({engineCalled, floorSettled}, at, waitMs)) {
                Unmeasured(row, Format("within %lu ms of the event (sample %d, %s): %s", waitMs, i,
                                       window == inFront ? "arriving" : "leaving",
                                       at[0] == 0 ? "no SetTavMode" : "no floor's settle timer"));
                return;
            }
            if (i >= warmUp) {
                work.push_back((at[0] - at[1]) * 1000);
                total.push_back(at[0] - raised);
                waited.push_back(at[1] - raised);
            }
        }
        if (i >= warmUp)
            posts.push_back(postMs * 1000);
    }
    row.measured = true;
    row.ours = Median(work);
    row.baseline = Median(posts);
    row.note = Format("%d changes and %d posts; from the event %.2f ms in all, of which the "
                      "floor's settle timer %.2f ms (the settle time is %llu ms)",
                      static_cast<int>(work.size()), samples, Median(total), Median(waited),
                      automode::kSettleTime);
}

double ProcessMs(HANDLE process, int unixPid, bool& fromScheduler) {
    const Usage usage = UnixUsage(unixPid);
    fromScheduler = usage.known;
    return usage.known ? usage.cpuMs : WindowsCpuMs(process);
}

// Figure 11: the processor time a storm of foreground events costs, 10,000 of them raised as
// fast as the driver can, the two hooked events in turn, until it has settled, beside a floor
// that hooks the same two events the same way and does nothing with them. As a broken or
// hostile program raises them, for its own window in front (ruled; a program without a rule
// was in front before); with `alternate` (row 11b), each a real change of the program in
// front, between the ruled one and one without a rule, which no marking of work can merge.
void MeasureStorm(const Options& options, const Child& ours, HWND frame, const Child& hookFloor,
                  HWND hookWindow, HWND inFront, HWND front, bool alternate, Row& row) {
    const int events = Count(options, 10000, 200);
    const DWORD settleMs = static_cast<DWORD>(automode::kSettleTime) + 500;
    auto idle = [&] {
        Pump(settleMs);
        SendTo(frame, WM_NULL, 0, 0);
        SendTo(hookWindow, WM_NULL, 0, 0);
    };
    // A program without a rule in front before the first event, as after figure 10.
    BringToFront(front);
    idle();
    const int oursPid = UnixPidOf(L"TaviloStudio.exe");
    const int floorPid = UnixPidOf(L"bench_floor.exe", nullptr, "-hook");
    bool oursScheduler = false, floorScheduler = false;
    const double oursWinBefore = WindowsCpuMs(ours.process);
    const double floorWinBefore = WindowsCpuMs(hookFloor.process);
    const double oursBefore = ProcessMs(ours.process, oursPid, oursScheduler);
    const double floorBefore = ProcessMs(hookFloor.process, floorPid, floorScheduler);
    const double start = NowMs();
    int missed = 0;
    for (int i = 0; i < events; ++i) {
        if (!BringToFront(alternate && i % 2 == 0 ? front : inFront,
                          i % 4 < 2 ? EVENT_SYSTEM_FOREGROUND : EVENT_SYSTEM_MINIMIZEEND))
            ++missed;
        if (i % 64 == 0)
            Pump(0);
    }
    const double raisedMs = NowMs() - start;
    idle();
    bool oursAfterScheduler = false, floorAfterScheduler = false;
    const double oursAfter = ProcessMs(ours.process, oursPid, oursAfterScheduler);
    const double floorAfter = ProcessMs(hookFloor.process, floorPid, floorAfterScheduler);
    const double oursWin = WindowsCpuMs(ours.process) - oursWinBefore;
    const double floorWin = WindowsCpuMs(hookFloor.process) - floorWinBefore;
    const std::string what =
        Format("%d events in %.0f ms (%d of them with the window not in front), %d rules, from "
               "the first event until settled",
               events, raisedMs, missed, kRuleCount);
    if (oursScheduler && floorScheduler && oursAfterScheduler && floorAfterScheduler) {
        // Under Wine GetProcessTimes of another process does not give that process's time (it
        // gave both about the driver's own): the scheduler's count of each one's time on a
        // processor, user and kernel.
        row.ours = oursAfter - oursBefore;
        row.baseline = floorAfter - floorBefore;
        row.note = what + Format("; from the scheduler's counts (GetProcessTimes here: ours "
                                 "%.0f ms, floor %.0f ms)",
                                 oursWin, floorWin);
    } else if (oursWin > 0 && floorWin > 0) {
        row.ours = oursWin;
        row.baseline = floorWin;
        row.note = what + "; user and kernel time from GetProcessTimes";
    } else {
        Unmeasured(row, "the processor time of another process is not reported here");
        return;
    }
    row.measured = true;
}

// The stand-in engine ready and quiet, ours set to start, and the rules written.
void PrepareState() {
    WriteRegistryDword(settings::kSettingKeyPath, settings::kAutoStart, 1);
    WriteRegistryDword(kEngineSimKeyPath, kEngineSimReady, 0);
    WriteRegistryDword(kEngineSimKeyPath, kEngineSimIgnoreSet, 0);
    WriteRegistryDword(kEngineSimKeyPath, kEngineSimMode, 0);
    WriteRegistryDword(kEngineSimKeyPath, kEngineSimNoCallLog, 1);
    ::RegDeleteKeyValueW(HKEY_CURRENT_USER, kEngineSimKeyPath, kEngineSimCallLog);
    WriteRules();
}

void RestoreState() {
    ::RegDeleteKeyValueW(HKEY_CURRENT_USER, kEngineSimKeyPath, kEngineSimNoCallLog);
    ::RegDeleteTreeW(HKEY_CURRENT_USER, automode::kAppsKeyPath);
    ::RegDeleteKeyValueW(HKEY_CURRENT_USER, settings::kSettingKeyPath, automode::kAutoSwitch);
}

// A started program whose icon the shell shows.
struct Launched {
    Child child;
    double msToIcon = 0;
};

bool LaunchWithIcon(const Options& options, const wchar_t* exe, const std::wstring& args,
                    DWORD shellPid, Launched& launched, std::string& why) {
    const int before = ShellTooltipCount(shellPid);
    if (!Start(options, exe, args, launched.child)) {
        why = Format("cannot start %ls (error %lu)", exe, ::GetLastError());
        return false;
    }
    if (!WaitFor([&] { return ShellTooltipCount(shellPid) > before || !launched.child.Running(); },
                 20000) ||
        !launched.child.Running()) {
        why = Format("%ls added no notification-area icon", exe);
        return false;
    }
    launched.msToIcon = NowMs() - launched.child.startedMs;
    return true;
}

void WaitIconGone(DWORD shellPid, int count) {
    WaitFor([&] { return ShellTooltipCount(shellPid) <= count; }, 10000, 5);
}

// ---- the figures -------------------------------------------------------------------------------

enum RowIndex {
    kStartup,
    kMemory,
    kGrowth,
    kIdle,
    kLatency,
    kStartupRequired, // figures 1 and 2 again, against the required floor
    kMemoryRequired,
    kSettle, // figures 10 and 11: the automatic mode
    kStorm,
    kChanges, // figure 11 with a real change of the program in front at each event
    kRowCount
};

void Unmeasured(Row& row, const std::string& why) {
    row.measured = false;
    row.note = why;
}

// Figures 1 and 2: start-up to the icon, and the memory held after start-up and one shown
// panel, over a number of starts of ours, of the floor and of the required floor (its panel
// shown and painted once too), one after the other.
void MeasureStarts(const Options& options, DWORD shellPid, Row& startup, Row& memory,
                   Row& startupRequired, Row& memoryRequired) {
    const int starts = Count(options, 20, 2);
    std::vector<double> oursMs, floorMs, requiredMs, oursMB, floorMB, requiredMB;
    const int resting = ShellTooltipCount(shellPid);
    std::string why;
    for (int i = 0; i < starts && why.empty(); ++i) {
        {
            Launched ours;
            if (!LaunchWithIcon(options, L"TaviloStudio.exe", L"", shellPid, ours, why))
                break;
            oursMs.push_back(ours.msToIcon);
            HWND frame = WindowOf(kMainWindowClass, ours.child.pid);
            HWND panel = frame != nullptr ? PanelOf(frame) : nullptr;
            if (panel == nullptr || !SetModeShownAndPainted(frame, panel, 1 + i % 3)) {
                why = "the mode panel of TaviloStudio.exe did not show";
                break;
            }
            ::Sleep(300);
            oursMB.push_back(WorkingSetMB(ours.child.process));
            StopOurs(ours.child);
            WaitIconGone(shellPid, resting);
        }
        {
            Launched floor;
            if (!LaunchWithIcon(options, L"bench_floor.exe", L"", shellPid, floor, why))
                break;
            floorMs.push_back(floor.msToIcon);
            ::Sleep(300);
            floorMB.push_back(WorkingSetMB(floor.child.process));
            StopFloor(floor.child);
            WaitIconGone(shellPid, resting);
        }
        {
            Launched required;
            if (!LaunchWithIcon(options, L"bench_required_floor.exe", L"", shellPid, required, why))
                break;
            requiredMs.push_back(required.msToIcon);
            HWND window = WindowOf(kRequiredFloorClass, required.child.pid);
            if (window == nullptr || !SendTo(window, kRequiredFloorShowPanel, 0, 0)) {
                why = "the required floor's panel did not show";
                break;
            }
            ::Sleep(300);
            requiredMB.push_back(WorkingSetMB(required.child.process));
            StopRequiredFloor(required.child);
            WaitIconGone(shellPid, resting);
        }
    }
    if (!why.empty()) {
        for (Row* row : {&startup, &memory, &startupRequired, &memoryRequired})
            Unmeasured(*row, why);
        return;
    }
    auto fastest = [](const std::vector<double>& ms) {
        return *std::min_element(ms.begin(), ms.end());
    };
    startup.measured = startupRequired.measured = true;
    startup.ours = startupRequired.ours = Median(oursMs);
    startup.baseline = Median(floorMs);
    startupRequired.baseline = Median(requiredMs);
    startup.note = Format("%d starts each; fastest %.1f ms (ours) and %.1f ms (floor)", starts,
                          fastest(oursMs), fastest(floorMs));
    startupRequired.note =
        Format("%d starts each; fastest %.1f ms (ours) and %.1f ms (required floor)", starts,
               fastest(oursMs), fastest(requiredMs));
    memory.ours = memoryRequired.ours = Median(oursMB);
    memory.baseline = Median(floorMB);
    memoryRequired.baseline = Median(requiredMB);
    for (Row* row : {&memory, &memoryRequired}) {
        row->measured = row->baseline > 0;
        if (!row->measured)
            row->note = "the working set of another process is not reported here";
    }
}

// Figure 3: the memory held before and after many switches with the panel shown and painted.
void MeasureGrowth(const Options& options, HWND frame, HWND panel, HANDLE process, Row& growth) {
    const int switches = Count(options, 2000, 20);
    PROCESS_MEMORY_COUNTERS before{}, after{};
    before.cb = after.cb = sizeof(PROCESS_MEMORY_COUNTERS);
    ::Sleep(300);
    ::GetProcessMemoryInfo(process, &before, sizeof(before));
    const double start = NowMs();
    for (int i = 0; i < switches; ++i) {
        if (!SetModeShownAndPainted(frame, panel, i % 4)) {
            Unmeasured(growth, Format("switch %d of %d did not show the panel", i, switches));
            return;
        }
    }
    const double took = NowMs() - start;
    ::Sleep(500);
    ::GetProcessMemoryInfo(process, &after, sizeof(after));
    const double mb = 1024.0 * 1024.0;
    growth.measured = before.WorkingSetSize > 0;
    growth.ours = static_cast<double>(after.WorkingSetSize) / mb;
    growth.baseline = static_cast<double>(before.WorkingSetSize) / mb;
    growth.note = Format("%d switches in %.1f s; private commit %.2f MB before, %.2f MB after",
                         switches, took / 1000, static_cast<double>(before.PagefileUsage) / mb,
                         static_cast<double>(after.PagefileUsage) / mb);
    if (!growth.measured)
        Unmeasured(growth, "the working set of another process is not reported here");
}

// Figure 5: from another process's post of WM_APP_SET_MODE to the engine's SetTavMode, beside
// a bare window of another process receiving the same post.
void MeasureLatency(const Options& options, HWND frame, HWND panel, HANDLE engineCalled, HWND bare,
                    HANDLE bareGotPost, Row& latency) {
    const int samples = Count(options, 200, 5);
    const int warmUp = 5;
    std::vector<double> ours, baseline;
    // Before every post both receivers are idle: ours has painted its panel (which takes a
    // processor for a while) and both have handled everything sent before.
    auto settle = [&] {
        SendTo(frame, WM_NULL, 0, 0);
        ::UpdateWindow(panel);
        SendTo(frame, WM_NULL, 0, 0);
        SendTo(bare, WM_NULL, 0, 0);
        ::Sleep(5);
    };
    auto sample = [](HWND target, HANDLE reached, int mode, double& ms) {
        ::ResetEvent(reached);
        const double t0 = NowMs();
        ::PostMessageW(target, WM_APP_SET_MODE, 0, mode);
        if (::WaitForSingleObject(reached, 5000) != WAIT_OBJECT_0)
            return false;
        ms = NowMs() - t0;
        return true;
    };
    for (int i = 0; i < warmUp + samples; ++i) {
        double oursMs = 0, bareMs = 0;
        // Which goes first alternates, so neither always follows the other's work.
        for (int turn = 0; turn < 2; ++turn) {
            settle();
            if ((turn + i) % 2 == 0) {
                if (!sample(frame, engineCalled, 1 + i % 2, oursMs)) {
                    Unmeasured(latency, "the engine's SetTavMode was not reached within 5 s");
                    return;
                }
            } else if (!sample(bare, bareGotPost, 1 + i % 2, bareMs)) {
                Unmeasured(latency, "the bare window did not get the post within 5 s");
                return;
            }
        }
        if (i >= warmUp) {
            ours.push_back(oursMs * 1000);
            baseline.push_back(bareMs * 1000);
        }
    }
    latency.measured = true;
    latency.ours = Median(ours);
    latency.baseline = Median(baseline);
    latency.note = Format("%d posts each, after %d to warm up", samples, warmUp);
}

// Figure 4: processor time over an idle stretch with the panel hidden, ours and the floor
// side by side over the same stretch; and how often each woke up in it.
void MeasureIdle(const Options& options, HWND panel, const Child& ours, const Child& floor,
                 Row& idle) {
    // The hide timer ends four seconds after the last set; it must not run on after that.
    if (!WaitFor([&] { return !::IsWindowVisible(panel); }, 10000, 50)) {
        Unmeasured(idle, "the mode panel did not hide");
        return;
    }
    ::Sleep(1000);
    const int seconds = Count(options, 30, 2);
    const int oursPid = UnixPidOf(L"TaviloStudio.exe");
    const int floorPid = UnixPidOf(L"bench_floor.exe", "-bare");
    const Usage oursBefore = UnixUsage(oursPid), floorBefore = UnixUsage(floorPid);
    const double oursWinBefore = WindowsCpuMs(ours.process),
                 floorWinBefore = WindowsCpuMs(floor.process);
    ::Sleep(static_cast<DWORD>(seconds) * 1000);
    const Usage oursAfter = UnixUsage(oursPid), floorAfter = UnixUsage(floorPid);
    idle.measured = true;
    if (oursBefore.known && floorBefore.known && oursAfter.known && floorAfter.known) {
        idle.ours = oursAfter.cpuMs - oursBefore.cpuMs;
        idle.baseline = floorAfter.cpuMs - floorBefore.cpuMs;
        const auto oursWakeups = oursAfter.wakeups - oursBefore.wakeups;
        const auto floorWakeups = floorAfter.wakeups - floorBefore.wakeups;
        // A timer left running wakes the program at every period: more than the floor did.
        idle.extraWithin = oursWakeups <= floorWakeups;
        idle.note = Format("over %d s; wake-ups: ours %llu, floor %llu%s; processor time since "
                           "start: ours %.1f ms, floor %.1f ms",
                           seconds, oursWakeups, floorWakeups,
                           idle.extraWithin ? "" : " (ours woke more often)", oursAfter.cpuMs,
                           floorAfter.cpuMs);
    } else {
        idle.ours = WindowsCpuMs(ours.process) - oursWinBefore;
        idle.baseline = WindowsCpuMs(floor.process) - floorWinBefore;
        idle.note = Format("over %d s, from GetProcessTimes; wake-ups not available", seconds);
    }
}

// Figures 10 and 11, on the running instance of ours (after the idle figure: the helpers
// started here are no part of its stretch): a window of the driver's own with a rule, a window
// of the floor's program without one, the floor's settle timer, the floor that only hooks.
void MeasureAutoMode(const Options& options, const Child& ours, HWND frame, HWND panel,
                     HANDLE engineCalled, Row& settle, Row& storm, Row& changes) {
    InFrontWindow inFront;
    Child frontOwner, settleFloor, hookFloor;
    UniqueKernelHandle floorSettled(::CreateEventW(nullptr, FALSE, FALSE, kFloorSettledEvent));
    std::string why;
    HWND front = nullptr, hookWindow = nullptr;
    if (inFront.get() == nullptr)
        why = "the driver's window did not open";
    else if (!Start(options, L"bench_floor.exe", L"-front", frontOwner) ||
             (front = WaitWindowOf(kFrontClass, frontOwner)) == nullptr)
        why = "the floor's window to put in front did not open";
    if (why.empty() && options.Wants(10)) {
        if (!Start(options, L"bench_floor.exe", std::wstring(L"-settle ") + kFloorSettledEvent,
                   settleFloor) ||
            WaitWindowOf(kHookFloorClass, settleFloor) == nullptr)
            Unmeasured(settle, "the floor's settle timer did not start");
        else
            MeasureSettle(options, frame, panel, engineCalled, inFront.get(), front,
                          floorSettled.get(), settle);
        StopBareOf(settleFloor, kHookFloorClass);
    }
    if (why.empty() && options.Wants(11)) {
        if (!Start(options, L"bench_floor.exe", L"-hook", hookFloor) ||
            (hookWindow = WaitWindowOf(kHookFloorClass, hookFloor)) == nullptr) {
            Unmeasured(storm, "the hooking floor did not start");
            Unmeasured(changes, "the hooking floor did not start");
        } else {
            MeasureStorm(options, ours, frame, hookFloor, hookWindow, inFront.get(), front, false,
                         storm);
            MeasureStorm(options, ours, frame, hookFloor, hookWindow, inFront.get(), front, true,
                         changes);
        }
        StopBareOf(hookFloor, kHookFloorClass);
    }
    StopBareOf(frontOwner, kFrontClass);
    if (!why.empty())
        for (Row* row : {&settle, &storm, &changes})
            Unmeasured(*row, why);
}

} // namespace

void MeasureResidentFigures(const Options& options, Report& report) {
    Row rows[kRowCount];
    rows[kStartup] = Row{"1 start-up to icon added", "ms", 1.3};
    rows[kMemory] = Row{"2 working set after start-up and one panel", "MB", 1.5};
    rows[kGrowth] = Row{"3 working set after 2000 switches vs before", "MB", 1.01};
    rows[kIdle] = Row{"4 processor time over 30 s idle with 100 rules", "ms", 1.1};
    rows[kLatency] = Row{"5 post of WM_APP_SET_MODE to SetTavMode", "us", 1.5};
    rows[kStartupRequired] = Row{"1r start-up to icon vs the required floor", "ms", 1.1};
    rows[kMemoryRequired] = Row{"2r working set after one panel vs required floor", "MB", 1.1};
    rows[kSettle] = Row{"10 foreground event to SetTavMode less the settle wait", "us", 1.5};
    rows[kStorm] = Row{"11 processor time of 10000 foreground events", "ms", 3.0};
    rows[kChanges] = Row{"11b the same with the program in front changing at each", "ms", 3.0};
    // In the table each figure against the required floor comes right after its row against
    // the floor.
    auto finish = [&] {
        const std::pair<int, RowIndex> order[] = {{1, kStartup}, {1, kStartupRequired},
                                                  {2, kMemory},  {2, kMemoryRequired},
                                                  {3, kGrowth},  {4, kIdle},
                                                  {5, kLatency}, {10, kSettle},
                                                  {11, kStorm},  {11, kChanges}};
        for (auto [figure, index] : order) {
            if (!options.Wants(figure))
                Unmeasured(rows[index], "not asked for");
            report.rows.push_back(rows[index]);
        }
    };
    auto fail = [&](const std::string& why) {
        for (Row& row : rows)
            Unmeasured(row, why);
        finish();
    };

    EndLeftoverInstances();
    PrepareState();
    CompanionIcon companion;
    const DWORD shellPid = ShellPid();
    if (shellPid == 0 || ShellTooltipCount(shellPid) == 0) {
        fail("no notification area to add icons to");
        RestoreState();
        return;
    }

    if (options.Wants(1) || options.Wants(2))
        MeasureStarts(options, shellPid, rows[kStartup], rows[kMemory], rows[kStartupRequired],
                      rows[kMemoryRequired]);
    if (!options.Wants(3) && !options.Wants(4) && !options.Wants(5) && !options.Wants(10) &&
        !options.Wants(11)) {
        RestoreState();
        finish();
        return;
    }

    // One resident instance of ours, the floor and a bare window, for the rest.
    Launched ours, floor;
    Child bare;
    std::string why;
    UniqueKernelHandle engineCalled(::CreateEventW(nullptr, FALSE, FALSE, kEngineSimSetModeEvent));
    UniqueKernelHandle bareGotPost(::CreateEventW(nullptr, FALSE, FALSE, kBareEvent));
    if (LaunchWithIcon(options, L"TaviloStudio.exe", L"", shellPid, ours, why) &&
        LaunchWithIcon(options, L"bench_floor.exe", L"", shellPid, floor, why)) {
        Start(options, L"bench_floor.exe", std::wstring(L"-bare ") + kBareEvent, bare);
        HWND frame = WindowOf(kMainWindowClass, ours.child.pid);
        HWND panel = frame != nullptr ? PanelOf(frame) : nullptr;
        HWND bareWindow = nullptr;
        WaitFor([&] { return (bareWindow = WindowOf(kBareClass, bare.pid)) != nullptr; }, 10000);
        if (panel == nullptr || !SetModeShownAndPainted(frame, panel, 1)) {
            why = "the mode panel of TaviloStudio.exe did not show";
        } else if (bareWindow == nullptr) {
            why = "the bare window did not start";
        } else {
            if (options.Wants(3))
                MeasureGrowth(options, frame, panel, ours.child.process, rows[kGrowth]);
            if (options.Wants(5))
                MeasureLatency(options, frame, panel, engineCalled.get(), bareWindow,
                               bareGotPost.get(), rows[kLatency]);
            if (options.Wants(4))
                MeasureIdle(options, panel, ours.child, floor.child, rows[kIdle]);
            if (options.Wants(10) || options.Wants(11))
                MeasureAutoMode(options, ours.child, frame, panel, engineCalled.get(),
                                rows[kSettle], rows[kStorm], rows[kChanges]);
        }
    }
    if (!why.empty())
        for (auto [figure, index] :
             {std::pair{3, kGrowth}, std::pair{4, kIdle}, std::pair{5, kLatency},
              std::pair{10, kSettle}, std::pair{11, kStorm}, std::pair{11, kChanges}})
            if (options.Wants(figure))
                Unmeasured(rows[index], why);
    StopOurs(ours.child);
    StopFloor(floor.child);
    StopBare(bare);
    RestoreState();
    finish();
}

} // namespace bench
